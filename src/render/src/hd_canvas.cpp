/*
 * Keeps a map area enlarged by a whole factor as a plane of palette indices, with a second plane
 * of true colours that exists only once a coloured pixel has been drawn. In that second plane 0
 * means that the pixel takes its colour from the palette. reset sizes the planes and has to come
 * before drawing; put, fill, upscale and blit then take logical coordinates and clip to the area,
 * while shift and the pixel readers work in HD pixels. Colours become RGBA in to_rgba32 and
 * to_rgba32_part. A true colour is stored relative to a reference palette, so a changed palette
 * moves it by the same difference as its index.
 */
#include <vlk/render/hd_canvas.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>

namespace vlk::render {
namespace {

// Integer brightness with weights that add up to 1000, so white gives 255000. The callers compare
// two results or divide one by the other, so the factor of 1000 cancels out.
std::int64_t luma(formats::Rgb c) noexcept {
  return std::int64_t{299} * c.r + std::int64_t{587} * c.g + std::int64_t{114} * c.b;
}

std::uint8_t clamp_channel(std::int64_t v) noexcept { return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255)); }

// Moves a plane of `width` x `height` elements by (dx, dy) elements; see HdCanvas::shift.
template <typename T>
void shift_plane(T* data, std::int64_t width, std::int64_t height, std::int64_t dx, std::int64_t dy) {
  if (width <= 0 || height <= 0 || (dx == 0 && dy == 0)) return;
  // A move of a full side or more would keep no element, so the plane is left exactly as it was.
  if (dx >= width || -dx >= width || dy >= height || -dy >= height) return;
  // These bounds are the destination cells whose source lies inside the plane. With width 10 and
  // dx 3, columns 3 to 9 are written from columns 0 to 6; with dx -3, columns 0 to 6 are written
  // from 3 to 9. The strip that is uncovered keeps its old contents, and the caller must repaint
  // it.
  const std::int64_t x0 = std::max<std::int64_t>(dx, 0);
  const std::int64_t x1 = width + std::min<std::int64_t>(dx, 0);
  const std::int64_t y0 = std::max<std::int64_t>(dy, 0);
  const std::int64_t y1 = height + std::min<std::int64_t>(dy, 0);
  const auto count = static_cast<std::size_t>(x1 - x0) * sizeof(T);
  const auto move_row = [&](std::int64_t y) {
    T* dst = data + y * width + x0;
    const T* src = data + (y - dy) * width + (x0 - dx);
    // For a purely horizontal move, source and destination overlap within one row, which memcpy
    // does not allow.
    std::memmove(dst, src, count);
  };
  // A downward move reads rows above the one being written, so it has to start at the bottom. In
  // the other order a row would be overwritten before it had been read.
  if (dy > 0) {
    for (std::int64_t y = y1 - 1; y >= y0; --y) move_row(y);
  } else {
    for (std::int64_t y = y0; y < y1; ++y) move_row(y);
  }
}

// Words whose bytes in memory are red, green, blue, alpha 255.
std::uint32_t rgba_word(formats::Rgb c) noexcept {
  const std::array<std::uint8_t, 4> rgba{c.r, c.g, c.b, 255};
  std::uint32_t word = 0;
  std::memcpy(&word, rgba.data(), rgba.size());
  return word;
}

// Converts HD-pixel rectangles (already inside the canvas) of the canvas with `now`.
void convert(const HdCanvas& canvas, const formats::Palette& now, const formats::Palette& reference,
             std::span<const Rect> rects, Rgba32Image& out) {
  std::array<std::uint32_t, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = rgba_word(now.colors[i]);
  // The lookup caches values that depend on `now`, so each call builds its own. A region with
  // another palette must not reuse it.
  TrueColourLookup lookup(now, reference);
  const auto indices = canvas.indices();
  const auto colours = canvas.colours();
  const auto width = static_cast<std::size_t>(canvas.size().w);
  for (const Rect& r : rects) {
    for (std::int32_t y = r.y; y < r.y + r.h; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * width;
      std::uint8_t* dst = out.bytes.data() + row * 4;
      for (std::int32_t x = r.x; x < r.x + r.w; ++x) {
        const std::size_t i = row + static_cast<std::size_t>(x);
        const std::uint32_t tc = colours.empty() ? 0 : colours[i];
        const std::uint32_t word =
            tc == 0 ? table[indices[i]] : rgba_word(lookup.colour(indices[i], formats::unpack_true_colour(tc)));
        std::memcpy(dst + static_cast<std::size_t>(x) * 4, &word, 4);
      }
    }
  }
}

}  // namespace

void HdCanvas::reset(Rect area, std::int32_t scale, std::uint8_t fill) {
  // The products are formed in 64 bits and checked before any member changes, so a refused call
  // leaves the canvas as it was, and the 32-bit products for size_ cannot overflow. A width or
  // height of 0 is accepted and gives empty planes.
  if (scale < 1 || scale > kMaxHdScale || area.w < 0 || area.h < 0 || std::int64_t{scale} * area.w > kMaxHdSide ||
      std::int64_t{scale} * area.h > kMaxHdSide) {
    std::string message = fmt::format("HD canvas: scale {} for {}x{} (allowed scale 1..{}, at most {} pixels per side)",
                                      scale, area.w, area.h, kMaxHdScale, kMaxHdSide);
    VLK_LOG_ERROR("render", "{}", message);
    throw std::invalid_argument(message);
  }
  area_ = area;
  scale_ = scale;
  size_ = {area.w * scale, area.h * scale};
  indices_.assign(static_cast<std::size_t>(size_.w) * static_cast<std::size_t>(size_.h), fill);
  // Gives the memory back as well. An empty colour plane is the sign that no pixel has its own
  // colour, and blit creates it again when needed.
  colours_.clear();
  colours_.shrink_to_fit();
}

// Fills the half-open logical rectangle x0..x1, y0..y1 without any check, so the callers clip
// first. With area_.x 10 and scale 2, logical column 12 covers HD columns 4 and 5.
void HdCanvas::set_block(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint8_t index) {
  const std::int32_t hx0 = (x0 - area_.x) * scale_;
  const std::int32_t hx1 = (x1 - area_.x) * scale_;
  const auto n = static_cast<std::size_t>(hx1 - hx0);
  for (std::int32_t hy = (y0 - area_.y) * scale_; hy < (y1 - area_.y) * scale_; ++hy) {
    std::memset(indices_.data() + offset(hx0, hy), index, n);
    // The colour must be cleared too, because a nonzero true colour takes precedence over the
    // index when the canvas is converted.
    if (!colours_.empty()) std::fill_n(colours_.data() + offset(hx0, hy), n, 0u);
  }
}

void HdCanvas::put(Point p, std::uint8_t index) {
  if (!area_.contains(p)) return;
  set_block(p.x, p.y, p.x + 1, p.y + 1, index);
}

void HdCanvas::fill(Rect rect, std::uint8_t index) {
  const Rect c = intersect(rect, area_);
  if (c.empty()) return;
  set_block(c.x, c.y, c.x + c.w, c.y + c.h, index);
}

// The distance is in HD pixels, not logical ones. Both planes have to move together, or colours
// would end up beside the indices they belong to.
void HdCanvas::shift(Point by) {
  shift_plane(indices_.data(), size_.w, size_.h, by.x, by.y);
  if (!colours_.empty()) shift_plane(colours_.data(), size_.w, size_.h, by.x, by.y);
}

void HdCanvas::upscale(const Framebuffer8& fb, Rect rect) {
  // The frame buffer and the canvas share logical coordinates, so one rectangle can be clipped
  // against both.
  const Rect c = intersect(intersect(rect, area_), Rect{0, 0, fb.width(), fb.height()});
  if (c.empty()) return;
  for (std::int32_t y = c.y; y < c.y + c.h; ++y) {
    const auto row = fb.row(y);
    for (std::int32_t x = c.x; x < c.x + c.w; ++x) set_block(x, y, x + 1, y + 1, row[static_cast<std::size_t>(x)]);
  }
}

// Copies an image one to one with its top left corner at logical point `at`, which may lie outside
// the area. The clip rectangle is in logical pixels as well.
void HdCanvas::blit(const formats::HdImage& image, Point at, Rect clip, const BlitOptions& options) {
  if (image.width == 0 || image.height == 0) return;
  const std::size_t pixels = std::size_t{image.width} * image.height;
  // The image must have the canvas's scale because its pixels are not resampled. The size tests
  // keep the unchecked reads of both image planes below in range.
  if (image.scale != scale_ || image.indices.size() != pixels || (image.true_colour() && image.colours.size() != pixels)) {
    VLK_LOG_WARN("render", "HD blit: image {}x{} at scale {} does not fit the canvas scale {}; skipped", image.width,
                 image.height, image.scale, scale_);
    return;
  }
  const std::int64_t k = scale_;
  // The clip is cut to the area and converted to HD pixels in 64 bits, since the sum of a
  // rectangle's position and size may not fit in 32.
  const std::int64_t cx0 = (std::max<std::int64_t>(area_.x, clip.x) - area_.x) * k;
  const std::int64_t cx1 = (std::min<std::int64_t>(std::int64_t{clip.x} + clip.w, std::int64_t{area_.x} + area_.w) - area_.x) * k;
  const std::int64_t cy0 = (std::max<std::int64_t>(area_.y, clip.y) - area_.y) * k;
  const std::int64_t cy1 = (std::min<std::int64_t>(std::int64_t{clip.y} + clip.h, std::int64_t{area_.y} + area_.h) - area_.y) * k;
  if (cx0 >= cx1 || cy0 >= cy1) return;
  const std::int64_t ox = (std::int64_t{at.x} - area_.x) * k;
  const std::int64_t oy = (std::int64_t{at.y} - area_.y) * k;
  const std::int64_t height = image.height;
  const std::int64_t width = image.width;
  // max_rows counts logical rows, and a negative value means no limit. At scale 2, a limit of 5
  // keeps the first 10 rows of a 20-row image.
  const std::int64_t rows = options.max_rows >= 0 && k * options.max_rows < height ? k * options.max_rows : height;
  // r0..r1 and c0..c1 are image rows and columns as seen on the canvas. With ox -3 and cx0 0,
  // drawing starts at column 3 of the image.
  const std::int64_t r0 = std::max<std::int64_t>(cy0 - oy, 0);
  const std::int64_t r1 = std::min(rows, cy1 - oy);
  const std::int64_t c0 = std::max<std::int64_t>(cx0 - ox, 0);
  const std::int64_t c1 = std::min(width, cx1 - ox);
  if (r0 >= r1 || c0 >= c1) return;
  for (std::int64_t r = r0; r < r1; ++r) {
    for (std::int64_t c = c0; c < c1; ++c) {
      // The flip uses the full image width, not the clipped part, so an image drawn piece by piece
      // through several clips still joins up.
      const std::int64_t src_col = options.mirrored ? width - 1 - c : c;
      const auto src = static_cast<std::size_t>(r * width + src_col);
      std::uint8_t index = image.indices[src];
      std::uint32_t colour = image.true_colour() ? image.colours[src] : 0;
      // Index 0 is transparent only when the pixel has no true colour; a coloured pixel with index
      // 0 is drawn.
      if (options.transparent_zero && index == 0 && colour == 0) continue;
      if (options.remap != nullptr && options.remap[index] != index) {
        const std::uint8_t to = options.remap[index];
        // Keeps the pixel's offset from its reference colour while the index changes. If red was
        // 100 with old reference 90, a new reference of 120 gives 100 + 120 - 90 = 130.
        if (colour != 0 && options.reference != nullptr) {
          const formats::Rgb old_ref = options.reference->colors[index];
          const formats::Rgb new_ref = options.reference->colors[to];
          const formats::Rgb was = formats::unpack_true_colour(colour);
          colour = formats::pack_true_colour({clamp_channel(std::int64_t{was.r} + new_ref.r - old_ref.r),
                                              clamp_channel(std::int64_t{was.g} + new_ref.g - old_ref.g),
                                              clamp_channel(std::int64_t{was.b} + new_ref.b - old_ref.b)});
        } else {
          // Without a reference there is no offset to carry over, so the pixel falls back to the
          // plain colour of the new index.
          colour = 0;
        }
        index = to;
      }
      const std::size_t dst = offset(static_cast<std::int32_t>(ox + c), static_cast<std::int32_t>(oy + r));
      indices_[dst] = index;
      // Once the plane exists a 0 has to be written too, otherwise a palette pixel would keep the
      // true colour of what was there before.
      if (!colours_.empty()) {
        colours_[dst] = colour;
      } else if (colour != 0) {
        // The plane starts out all 0, so pixels drawn before the first coloured one stay palette
        // pixels.
        colours_.assign(indices_.size(), 0u);
        colours_[dst] = colour;
      }
    }
  }
}

std::uint8_t HdCanvas::index_at(Point hd) const {
  if (hd.x < 0 || hd.y < 0 || hd.x >= size_.w || hd.y >= size_.h) {
    throw std::out_of_range(fmt::format("HD canvas pixel ({}, {}) outside {}x{}", hd.x, hd.y, size_.w, size_.h));
  }
  return indices_[offset(hd.x, hd.y)];
}

std::uint32_t HdCanvas::colour_at(Point hd) const {
  // Called for its range check: a point outside the canvas throws even when there is no colour
  // plane.
  const std::uint8_t index = index_at(hd);
  static_cast<void>(index);
  return colours_.empty() ? 0u : colours_[offset(hd.x, hd.y)];
}

// Only the addresses are kept, so both palettes must outlive the lookup and stay unchanged while
// it is used.
TrueColourLookup::TrueColourLookup(const formats::Palette& now, const formats::Palette& reference)
    : now_(&now), ref_(&reference) {}

// Decides once per index how offsets from the reference are applied. State 1 adds them unchanged,
// when the current entry is at least as bright as the reference. State 2 shrinks them by num /
// den, so that detail fades along with a darkened entry. A black reference has den 0 and takes the
// first path, which keeps the division below from dividing by zero.
void TrueColourLookup::make(std::uint8_t index) {
  const std::int64_t num = luma(now_->colors[index]);
  const std::int64_t den = luma(ref_->colors[index]);
  if (num >= den) {
    state_[index] = 1;
    return;
  }
  state_[index] = 2;
  if (scaled_.empty()) scaled_.assign(std::size_t{256} * kSpan, 0);
  const std::size_t row = std::size_t{index} * kSpan;
  // Offsets from -255 to 255 go to slots 0 to 510 of the row. With num at half of den, an offset
  // of -31 is stored as -15, because the division rounds toward zero. Since num is below den, the
  // results fit in 16 bits.
  for (std::int64_t d = -255; d <= 255; ++d) {
    scaled_[row + static_cast<std::size_t>(d + 255)] = static_cast<std::int16_t>(d * num / den);
  }
}

// Each channel becomes the current entry plus the offset of `c` from the reference entry. In state
// 1, with c 110, reference 100 and current 120, the result is 130.
formats::Rgb TrueColourLookup::colour(std::uint8_t index, formats::Rgb c) {
  if (state_[index] == 0) make(index);
  const formats::Rgb n = now_->colors[index];
  const formats::Rgb r = ref_->colors[index];
  const auto channel = [&](std::uint8_t cv, std::uint8_t rv, std::uint8_t nv) {
    const int d = int{cv} - int{rv};
    const int add = state_[index] == 1 ? d : scaled_[std::size_t{index} * kSpan + static_cast<std::size_t>(d + 255)];
    return clamp_channel(int{nv} + add);
  };
  return {channel(c.r, r.r, n.r), channel(c.g, r.g, n.g), channel(c.b, r.b, n.b)};
}

void shift(Rgba32Image& image, Point by) {
  const std::int64_t w = image.size.w;
  const std::int64_t h = image.size.h;
  if (w <= 0 || h <= 0 || image.bytes.size() != static_cast<std::size_t>(w * h * 4)) return;
  if (by.x >= w || -std::int64_t{by.x} >= w) return;
  // The plane is moved as bytes, so the horizontal distance is multiplied by 4 to keep whole
  // pixels together, while the vertical one counts rows.
  shift_plane(image.bytes.data(), w * 4, h, std::int64_t{by.x} * 4, by.y);
}

// Picks the largest offered scale that divides the density exactly, so the art can be enlarged by
// a whole factor. Density 6 with 2, 3 and 4 on offer gives 3; without a match the result is 1.
std::int32_t choose_art_scale(std::int32_t density, std::span<const std::int32_t> available) {
  std::int32_t best = 1;
  for (const std::int32_t k : available) {
    if (k >= 2 && k <= kMaxHdScale && k <= density && density % k == 0) best = std::max(best, k);
  }
  return best;
}

// The formula of TrueColourLookup for a single pixel, without the table. Setting num and den to 1
// leaves the offset unchanged and also covers a black reference.
formats::Rgb hd_pixel_colour(formats::Rgb colour, formats::Rgb reference, formats::Rgb now) {
  if (now == reference) return colour;
  std::int64_t num = luma(now);
  std::int64_t den = luma(reference);
  if (num >= den) num = den = 1;
  const auto channel = [&](std::uint8_t c, std::uint8_t r, std::uint8_t n) {
    return clamp_channel(std::int64_t{n} + (std::int64_t{c} - r) * num / den);
  };
  return {channel(colour.r, reference.r, now.r), channel(colour.g, reference.g, now.g),
          channel(colour.b, reference.b, now.b)};
}

// Converts the whole canvas with `now`, then converts each region again with its own palette.
// Where regions overlap the last one wins, and a region without a palette keeps the colours of the
// first pass. Region rectangles are logical and are scaled here.
void to_rgba32(const HdCanvas& canvas, const formats::Palette& now, const formats::Palette& reference,
               std::span<const PaletteRegion> regions, Rgba32Image& out) {
  const Size size = canvas.size();
  out.size = size;
  out.pitch = size.w * 4;
  out.bytes.resize(static_cast<std::size_t>(size.w) * static_cast<std::size_t>(size.h) * 4);
  const Rect whole{0, 0, size.w, size.h};
  convert(canvas, now, reference, std::span<const Rect>(&whole, 1), out);
  const Rect area = canvas.area();
  const std::int64_t k = canvas.scale();
  for (const PaletteRegion& region : regions) {
    if (region.palette == nullptr) continue;
    const Rect& r = region.rect;
    const std::int64_t x0 = (std::max<std::int64_t>(area.x, r.x) - area.x) * k;
    const std::int64_t x1 = (std::min<std::int64_t>(std::int64_t{area.x} + area.w, std::int64_t{r.x} + r.w) - area.x) * k;
    const std::int64_t y0 = (std::max<std::int64_t>(area.y, r.y) - area.y) * k;
    const std::int64_t y1 = (std::min<std::int64_t>(std::int64_t{area.y} + area.h, std::int64_t{r.y} + r.h) - area.y) * k;
    if (x0 >= x1 || y0 >= y1) continue;
    const Rect hd{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), static_cast<std::int32_t>(x1 - x0),
                  static_cast<std::int32_t>(y1 - y0)};
    convert(canvas, *region.palette, reference, std::span<const Rect>(&hd, 1), out);
  }
}

// Refreshes just the given HD-pixel rectangles and relies on `out` already holding the rest of the
// picture. If its size does not match there is nothing to build on, so the whole canvas is
// converted instead.
void to_rgba32_part(const HdCanvas& canvas, const formats::Palette& now, const formats::Palette& reference,
                    std::span<const Rect> parts, Rgba32Image& out) {
  const Size size = canvas.size();
  if (out.size != size || out.bytes.size() != static_cast<std::size_t>(size.w) * static_cast<std::size_t>(size.h) * 4) {
    to_rgba32(canvas, now, reference, {}, out);
    return;
  }
  std::vector<Rect> clipped;
  for (const Rect& part : parts) {
    const Rect c = intersect(part, Rect{0, 0, size.w, size.h});
    if (!c.empty()) clipped.push_back(c);
  }
  if (!clipped.empty()) convert(canvas, now, reference, clipped, out);
}

}  // namespace vlk::render

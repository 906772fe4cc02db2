/*
 * Fills the window area around a scaled picture with a mirrored continuation of the picture's
 * edges. One lookup table per axis maps each output position to a picture column or row, so
 * painting is plain indexing. `EdgeFill::update` rebuilds the tables and bars in a `Backdrop` when
 * an input changes, and `compose_window` paints those bars under the canvas. `fill_canvas_outside`
 * uses the same axis tables at 1:1 on a palette-indexed canvas.
 */
#include <vlk/render/edge_fill.hpp>

#include <algorithm>
#include <array>
#include <cstring>

#include <vlk/core/log.hpp>

namespace vlk::render {
namespace {

// The mirrored source offset of a margin pixel. d is twice the distance of the pixel's centre
// from the canvas edge, big the d of the outermost pixel. When the band at the plain scale would
// not reach the border, the offset grows quadratically from the plain slope at the canvas edge to
// exactly the band width at the border.
std::int32_t band_offset(std::int64_t d, std::int64_t big, std::int64_t num, std::int64_t den, std::int64_t band) {
  // The curve's products can pass 64 bits for wide pictures in smooth mode.
  using Wide = __int128;
  Wide offset = 0;
  // Compares the band's width on screen with the margin. With num 2, den 1 and band 10, a 10-pixel
  // margin has big 19, and 40 is not below 19, so the plain slope serves; a 30-pixel margin has
  // big 59 and takes the curve.
  if (2 * band * num < big * den) {
    const Wide big2 = Wide{big} * big;
    offset = (Wide{d} * den * big2 + Wide{2 * band * num - big * den} * d * d) / (Wide{2} * num * big2);
  } else {
    offset = Wide{d} * den / (2 * num);
  }
  // At d == big the curve yields exactly `band`, one past the last usable offset, hence the cap.
  return static_cast<std::int32_t>(std::min<Wide>(offset, band - 1));
}

std::array<std::uint32_t, 256> colour_table(const formats::Palette& palette) {
  std::array<std::uint32_t, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const formats::Rgb& c = palette.colors[i];
    // Copying bytes rather than shifting fixes the memory order as R, G, B, A on any byte order;
    // alpha is always opaque.
    const std::array<std::uint8_t, 4> rgba{c.r, c.g, c.b, 255};
    std::memcpy(&table[i], rgba.data(), rgba.size());
  }
  return table;
}

// Pixels are later read at row * width + column without a bounds check, so the count has to match
// the size exactly.
bool picture_complete(const formats::IndexedImage& picture) {
  return picture.pixels.size() == std::size_t{picture.width} * std::size_t{picture.height};
}

void release(Backdrop& backdrop) { backdrop = Backdrop{}; }

}  // namespace

// Gives the source index for each output position: mirrored before `start`, scaled inside the
// picture, mirrored again after it. With output 14, source 4, start 3, scale 2 and band 2 the map
// is 1 0 0, then 0 0 1 1 2 2 3 3, then 3 3 2. The edge pixel itself is repeated first in both
// margins.
std::vector<std::int32_t> edge_fill_axis(std::int32_t output, std::int32_t source, std::int32_t start,
                                         ScaleRatio ratio, std::int32_t band) {
  if (output <= 0) return {};
  std::vector<std::int32_t> map(static_cast<std::size_t>(output), 0);
  if (ratio.num <= 0 || ratio.den <= 0 || source <= 0) return map;
  // Limiting the band to 1..source keeps every mirrored index inside the source.
  const std::int64_t b = band <= 0 ? 1 : std::min(band, source);
  const std::int64_t num = ratio.num;
  const std::int64_t den = ratio.den;
  // The number of output pixels the picture covers, rounded down. When the ratio is destination
  // size over source size, this is exactly the destination size.
  const std::int64_t c = std::int64_t{source} * num / den;
  const std::int64_t s = start;
  for (std::int64_t i = 0; i < output; ++i) {
    std::int64_t v = 0;
    // A picture starting at or before 0 never enters this branch, so `big` is positive whenever it
    // is used.
    if (i < s) {
      v = band_offset(2 * (s - i) - 1, 2 * s - 1, num, den, b);
    } else if (i < s + c) {
      v = std::min((i - s) * den / num, std::int64_t{source} - 1);
    } else {
      v = source - 1 - band_offset(2 * (i - s - c) + 1, 2 * (output - c - s) - 1, num, den, b);
    }
    map[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(v);
  }
  return map;
}

std::vector<std::int32_t> edge_fill_axis(std::int32_t output, std::int32_t source, std::int32_t start,
                                         std::int32_t scale, std::int32_t band) {
  return edge_fill_axis(output, source, start, ScaleRatio{scale, 1}, band);
}

// Up to four rectangles covering the window outside `dest`. The top and bottom bars span the full
// width and the side bars fill only the rows between, so none overlap. A 100x80 window with `dest`
// at 10,20 sized 60x40 gives a 100x20 bar above and below, and side bars 10 and 30 wide, both 40
// high.
std::vector<Rect> bar_rects(Size output, Rect dest) {
  const std::int64_t H = std::max(output.h, 0);
  const std::int64_t W = std::max(output.w, 0);
  const std::int64_t top = std::clamp<std::int64_t>(dest.y, 0, H);
  // The lower limit `top` keeps the height from going negative when `dest` lies outside the
  // window; the bars then cover the whole window.
  const std::int64_t bottom = std::clamp<std::int64_t>(std::int64_t{dest.y} + dest.h, top, H);
  const std::int64_t left = std::clamp<std::int64_t>(dest.x, 0, W);
  const std::int64_t right = std::clamp<std::int64_t>(std::int64_t{dest.x} + dest.w, left, W);
  const auto i32 = [](std::int64_t v) { return static_cast<std::int32_t>(v); };
  std::vector<Rect> bars;
  const auto add = [&bars, &i32](std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
    if (w > 0 && h > 0) bars.push_back({i32(x), i32(y), i32(w), i32(h)});
  };
  add(0, 0, output.w, top);
  add(0, bottom, output.w, output.h - bottom);
  add(0, top, left, bottom - top);
  add(right, top, output.w - right, bottom - top);
  return bars;
}

// Every check comes before the first write, so a false result leaves `out` as it was. A
// destination that covers the whole window leaves no bars and also returns false.
bool draw_edge_fill(const formats::IndexedImage& picture, const formats::Palette& palette, Size output,
                    const Presentation& p, EdgeBand band, Backdrop& out) {
  if (picture.width < 1 || picture.height < 1) return false;
  if (std::int64_t{picture.width} != p.logical.w || std::int64_t{picture.height} != p.logical.h) return false;
  if (p.dest.w <= 0 || p.dest.h <= 0 || band.x <= 0 || band.y <= 0) return false;
  if (output.w < 1 || output.w > kMaxFramebufferSide || output.h < 1 || output.h > kMaxFramebufferSide) return false;
  if (!picture_complete(picture)) return false;
  std::vector<Rect> bars = bar_rects(output, p.dest);
  if (bars.empty()) return false;

  const auto width = static_cast<std::int32_t>(picture.width);
  const auto height = static_cast<std::int32_t>(picture.height);
  ScaleRatio columns{p.scale, 1};
  ScaleRatio rows{p.scale, 1};
  // Without a whole-number scale the ratio comes from the destination size, separately per axis,
  // since the two can differ.
  if (p.smooth || p.scale <= 0) {
    columns = {p.dest.w, width};
    rows = {p.dest.h, height};
  }
  out.output_ = output;
  out.bars_ = std::move(bars);
  out.xs_ = edge_fill_axis(output.w, width, p.dest.x, columns, band.x);
  out.ys_ = edge_fill_axis(output.h, height, p.dest.y, rows, band.y);
  out.colours_ = colour_table(palette);
  out.width_ = picture.width;
  out.pixels_ = picture.pixels;
  return true;
}

// `dst` points at the top left pixel of `part`, not of the window, and `pitch` is in bytes.
void Backdrop::paint(Rect part, std::uint8_t* dst, std::size_t pitch) const {
  const Rect r = intersect(part, Rect{0, 0, output_.w, output_.h});
  if (r.empty() || pixels_.empty()) return;
  // Out of the part's own place: pixels cut off at the window's left or top edge are skipped.
  dst += static_cast<std::size_t>(r.y - part.y) * pitch + static_cast<std::size_t>(r.x - part.x) * 4;
  const auto row_bytes = static_cast<std::size_t>(r.w) * 4;
  const std::int32_t* column = xs_.data() + r.x;
  for (std::int32_t y = 0; y < r.h; ++y) {
    std::uint8_t* row = dst + static_cast<std::size_t>(y) * pitch;
    const auto sy = static_cast<std::size_t>(r.y + y);
    // Window rows that show the same picture row are copies of the one above.
    if (y != 0 && ys_[sy] == ys_[sy - 1]) {
      std::memcpy(row, row - pitch, row_bytes);
      continue;
    }
    const std::uint8_t* src = pixels_.data() + static_cast<std::size_t>(ys_[sy]) * width_;
    for (std::int32_t x = 0; x < r.w; ++x) std::memcpy(row + static_cast<std::size_t>(x) * 4, &colours_[src[column[x]]], 4);
  }
}

// Returns the bars, or null when none apply. Both outcomes are remembered, so repeated calls with
// equal inputs cost only the comparison. The pointer refers to a member, whose content changes at
// the next rebuild or `clear`.
const Backdrop* EdgeFill::update(const formats::IndexedImage& picture, const formats::Palette& palette, Size output,
                                 const Presentation& p, EdgeBand band) {
  if (valid_ && output == output_ && p == where_ && band == band_ && palette == palette_ &&
      picture.width == picture_w_ && picture.height == picture_h_ && picture.pixels == picture_) {
    return applies_ ? &bars_ : nullptr;
  }
  // Only decides whether to log, and has to be worked out before the remembered values are
  // overwritten below.
  const bool resized = !valid_ || output != output_ || p.logical != where_.logical || p.dest != where_.dest ||
                       p.scale != where_.scale || p.smooth != where_.smooth;
  applies_ = draw_edge_fill(picture, palette, output, p, band, bars_);
  valid_ = true;
  output_ = output;
  where_ = p;
  band_ = band;
  palette_ = palette;
  picture_w_ = picture.width;
  picture_h_ = picture.height;
  picture_ = picture.pixels;
  // Advances on every rebuild, even one that ends without bars, and stays put when the remembered
  // result is reused.
  ++generation_;
  if (resized) {
    VLK_LOG_DEBUG("render", "edge fill {} for window {}x{}, canvas {}x{} x{} at {},{}",
                  applies_ ? "drawn" : "not applicable", output.w, output.h, p.logical.w, p.logical.h, p.scale,
                  p.dest.x, p.dest.y);
  }
  if (applies_) return &bars_;
  release(bars_);
  return nullptr;
}

void EdgeFill::clear() {
  if (valid_) VLK_LOG_DEBUG("render", "edge fill released");
  valid_ = false;
  applies_ = false;
  release(bars_);
  // Swapping with an empty vector gives the memory back, which `clear()` on the vector would not
  // promise.
  std::vector<std::uint8_t>().swap(picture_);
}

// Writes only the pixels outside `area`, using `black` when there is no picture. A picture must
// have exactly the size of `area`. On false the canvas is unchanged.
bool fill_canvas_outside(const formats::IndexedImage* picture, Framebuffer8& canvas, Rect area, EdgeBand band,
                         std::uint8_t black) {
  if (area.w < 1 || area.h < 1 || area.x < 0 || area.y < 0) return false;
  if (std::int64_t{area.x} + area.w > canvas.width() || std::int64_t{area.y} + area.h > canvas.height()) return false;
  std::vector<std::int32_t> xs;
  std::vector<std::int32_t> ys;
  if (picture != nullptr) {
    if (std::int64_t{picture->width} != area.w || std::int64_t{picture->height} != area.h) return false;
    if (!picture_complete(*picture) || band.x < 1 || band.y < 1) return false;
    xs = edge_fill_axis(canvas.width(), area.w, area.x, ScaleRatio{1, 1}, band.x);
    ys = edge_fill_axis(canvas.height(), area.h, area.y, ScaleRatio{1, 1}, band.y);
  }
  for (std::int32_t y = 0; y < canvas.height(); ++y) {
    std::span<std::uint8_t> row = canvas.row(y);
    const bool in_rows = y >= area.y && y < area.y + area.h;
    for (std::int32_t x = 0; x < canvas.width(); ++x) {
      if (in_rows && x >= area.x && x < area.x + area.w) {
        // Jumps to the last column of the area, and the loop's increment then steps past it: with
        // x 10 and width 20, from 10 to 29 and on to 30.
        x = area.x + area.w - 1;
        continue;
      }
      std::uint8_t v = black;
      if (picture != nullptr) {
        v = picture->pixels[static_cast<std::size_t>(ys[static_cast<std::size_t>(y)]) * static_cast<std::size_t>(area.w) +
                            static_cast<std::size_t>(xs[static_cast<std::size_t>(x)])];
      }
      row[static_cast<std::size_t>(x)] = v;
    }
  }
  return true;
}

// Builds the window in layers: opaque black, then the backdrop's bars, then the canvas scaled to
// `dest` by nearest pixel. An unusable canvas or destination leaves the first two layers as the
// result.
void compose_window(const Backdrop* backdrop, const Rgba32Image& canvas, Size output, const Presentation& p,
                    Rgba32Image& out) {
  out.size = {std::max(output.w, 0), std::max(output.h, 0)};
  // A window beyond the frame buffer limit would ask for an unbounded allocation; it gets no picture.
  if (out.size.w > kMaxFramebufferSide || out.size.h > kMaxFramebufferSide) out.size = {};
  out.pitch = out.size.w * 4;
  const std::size_t total = static_cast<std::size_t>(out.size.w) * static_cast<std::size_t>(out.size.h) * 4;
  out.bytes.assign(total, 0);
  for (std::size_t i = 3; i < total; i += 4) out.bytes[i] = 255;
  // The bars are positions in the window they were made for; with another size they could write
  // outside `out.bytes`.
  if (backdrop != nullptr && backdrop->output() == out.size) {
    const auto pitch = static_cast<std::size_t>(out.size.w) * 4;
    for (const Rect& bar : backdrop->bars()) {
      backdrop->paint(bar, out.bytes.data() + static_cast<std::size_t>(bar.y) * pitch + static_cast<std::size_t>(bar.x) * 4,
                      pitch);
    }
  }
  if (canvas.size.w < 1 || canvas.size.h < 1 || p.dest.w < 1 || p.dest.h < 1) return;
  if (canvas.bytes.size() != static_cast<std::size_t>(canvas.size.w) * static_cast<std::size_t>(canvas.size.h) * 4) {
    return;
  }
  // Only the loop limits are clipped to the window. Source positions still count from the
  // unclipped `dest`, so a partly hidden canvas keeps its scale and place.
  const std::int64_t x0 = std::max(p.dest.x, 0);
  const std::int64_t x1 = std::min<std::int64_t>(out.size.w, std::int64_t{p.dest.x} + p.dest.w);
  const std::int64_t y0 = std::max(p.dest.y, 0);
  const std::int64_t y1 = std::min<std::int64_t>(out.size.h, std::int64_t{p.dest.y} + p.dest.h);
  const auto canvas_pitch = static_cast<std::size_t>(canvas.size.w) * 4;
  const auto out_pitch = static_cast<std::size_t>(out.size.w) * 4;
  for (std::int64_t y = y0; y < y1; ++y) {
    const std::int64_t sy = (y - p.dest.y) * canvas.size.h / p.dest.h;
    const std::uint8_t* src = canvas.bytes.data() + static_cast<std::size_t>(sy) * canvas_pitch;
    std::uint8_t* dst = out.bytes.data() + static_cast<std::size_t>(y) * out_pitch;
    for (std::int64_t x = x0; x < x1; ++x) {
      // Rounds down and stays below the canvas width: 4 columns shown over 6 pixels read 0 0 1 2 2
      // 3.
      const std::int64_t sx = (x - p.dest.x) * canvas.size.w / p.dest.w;
      std::memcpy(dst + static_cast<std::size_t>(x) * 4, src + static_cast<std::size_t>(sx) * 4, 4);
    }
  }
}

}  // namespace vlk::render

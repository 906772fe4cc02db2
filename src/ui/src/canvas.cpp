/*
 * Draws shapes, pictures and bitmap-font text as palette indices into an 8-bit frame buffer.
 * Shapes, glyphs and keyed pictures end in box() or pixel(), while opaque pictures and pixel runs
 * cut and copy row pieces themselves. With a layer map attached, the same spots also get a tag, so
 * code that writes pixels must write tags too. Two limits apply: the inclusive clip rectangle cuts
 * pixels, and the text clip accepts or drops a transparent glyph as a whole by its x. The text
 * functions move a pen along and stop at a code below 32.
 */
#include <vlk/ui/canvas.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include <vlk/core/log.hpp>
#include <vlk/ui/layers.hpp>

namespace vlk::ui {

namespace {

// The glyph of `code`, or none for codes below 32 and codes past the font.
std::optional<std::span<const std::uint8_t>> glyph_of(const formats::BitmapFont& font, std::uint8_t code) {
  if (code < formats::BitmapFont::kFirstCode) return std::nullopt;
  // The font's glyphs start at its first code: with 32 as that code, 'A' (65) is glyph 33.
  const std::size_t index = code - formats::BitmapFont::kFirstCode;
  if (index >= font.glyph_count()) return std::nullopt;
  return font.glyph(index);
}

bool large(const formats::BitmapFont& font) { return font.variant() == formats::FontVariant::large; }

// Pen step to the next character. Drawing and text8_length() share it, so a measured width matches
// what is drawn.
int text8_advance(const formats::BitmapFont& font, std::uint8_t code) {
  if (code == ' ') return large(font) ? 4 : 3;
  return large(font) ? 9 : 6;
}

// Sums such as x plus a width are made in 64 bits so that they cannot overflow; this takes them
// back to 32 bits without a range check.
std::int32_t narrow(std::int64_t v) { return static_cast<std::int32_t>(v); }

}  // namespace

// Keeps a pointer to the frame buffer, which must outlive the canvas. Both clips start as the
// whole buffer.
Canvas::Canvas(render::Framebuffer8& fb) : fb_(&fb) { reset_clip(); }

// Cuts the request to the frame buffer, which is what keeps the row accesses of the drawing
// methods in bounds. A rectangle wholly outside leaves x1 > x2 or y1 > y2, and then nothing is
// drawn. The text clip stays as it was.
void Canvas::set_clip(const ClipRect& clip) {
  clip_.x1 = std::max(clip.x1, 0);
  clip_.y1 = std::max(clip.y1, 0);
  clip_.x2 = std::min(clip.x2, fb_->width() - 1);
  clip_.y2 = std::min(clip.y2, fb_->height() - 1);
}

void Canvas::reset_clip() {
  clip_ = {0, 0, fb_->width() - 1, fb_->height() - 1};
  reset_text_clip();
}

// Not cut to the frame buffer: these bounds only decide which glyphs are let through, and their
// pixels still pass the clip rectangle.
void Canvas::set_text_clip(std::int32_t x1, std::int32_t x2) {
  text_x1_ = x1;
  text_x2_ = x2;
}

void Canvas::reset_text_clip() {
  text_x1_ = 0;
  text_x2_ = fb_->width() - 1;
}

void Canvas::pixel(std::int32_t x, std::int32_t y, std::uint8_t index) {
  if (!inside(x, y)) return;
  fb_->row(y)[static_cast<std::size_t>(x)] = index;
  if (layers_ != nullptr) layers_->set({x, y}, tag_);
}

// Copies the visible part of a one-row run. Example: 10 pixels at x = -3 with the clip starting at
// 0 give left 0 and right 6, so 7 pixels are copied, beginning with run[3].
void Canvas::pixels(std::int32_t x, std::int32_t y, std::span<const std::uint8_t> run) {
  if (y < clip_.y1 || y > clip_.y2 || run.empty()) return;
  const std::int64_t left = std::max<std::int64_t>(x, clip_.x1);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + static_cast<std::int64_t>(run.size()) - 1, clip_.x2);
  if (left > right) return;
  const auto n = static_cast<std::size_t>(right - left + 1);
  std::copy_n(run.begin() + (left - x), n, fb_->row(y).begin() + left);
  if (layers_ != nullptr) layers_->fill({narrow(left), y, static_cast<std::int32_t>(n), 1}, tag_);
}

void Canvas::line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint8_t index) {
  if (y1 == y2 || x1 == x2) {
    // Straight lines cover exactly the span between their ends: drawn as a clipped box.
    box(x1, y1, x2, y2, index);
    return;
  }
  // Cheap rejection when the bounding box misses the clip. A diagonal that passes can still miss
  // it, so the loop tests each point as well.
  if (std::max(x1, x2) < clip_.x1 || std::min(x1, x2) > clip_.x2 || std::max(y1, y2) < clip_.y1 ||
      std::min(y1, y2) > clip_.y2) {
    return;
  }
  std::int64_t x = x1;
  std::int64_t y = y1;
  const std::int64_t dx = std::llabs(std::int64_t{x2} - x1);
  const std::int64_t dy = std::llabs(std::int64_t{y2} - y1);
  const int sx = x1 < x2 ? 1 : -1;
  const int sy = y1 < y2 ? 1 : -1;
  // Bresenham's error term; one step may move x, y or both. From (0,0) to (4,2), dx = 4, dy = 2
  // and err starts at 2, which gives (0,0), (1,1), (2,1), (3,2), (4,2).
  std::int64_t err = dx - dy;
  for (;;) {
    if (inside(x, y)) pixel(narrow(x), narrow(y), index);
    if (x == x2 && y == y2) break;
    // Once the pen has left the clip in the direction it travels it never comes back.
    if ((sx > 0 && x > clip_.x2) || (sx < 0 && x < clip_.x1) || (sy > 0 && y > clip_.y2) || (sy < 0 && y < clip_.y1)) {
      break;
    }
    // Taken once before err changes: both tests below must see the same value, or diagonal steps
    // would come out wrong.
    const std::int64_t e = 2 * err;
    if (e >= -dy) {
      err -= dy;
      x += sx;
    }
    if (e <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// Corners may come in any order and both ends are included, so equal corners fill one pixel.
void Canvas::box(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint8_t index) {
  const std::int32_t left = std::max(std::min(x1, x2), clip_.x1);
  const std::int32_t right = std::min(std::max(x1, x2), clip_.x2);
  const std::int32_t top = std::max(std::min(y1, y2), clip_.y1);
  const std::int32_t bottom = std::min(std::max(y1, y2), clip_.y2);
  if (left > right || top > bottom) return;
  for (std::int32_t y = top; y <= bottom; ++y) {
    auto row = fb_->row(y);
    std::fill(row.begin() + left, row.begin() + right + 1, index);
  }
  if (layers_ != nullptr) layers_->fill({left, top, right - left + 1, bottom - top + 1}, tag_);
}

// The top and bottom rows take the corners and the sides fill only the rows between, so no pixel
// is drawn twice. For rows 20 to 23 the sides run from 21 to 22.
void Canvas::outline(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint8_t index) {
  const std::int32_t left = std::min(x1, x2);
  const std::int32_t right = std::max(x1, x2);
  const std::int32_t top = std::min(y1, y2);
  const std::int32_t bottom = std::max(y1, y2);
  line(left, top, right, top, index);
  if (top == bottom) return;
  line(left, bottom, right, bottom, index);
  // With two rows there is nothing between them; the side lines would have swapped ends and box()
  // would sort them and paint the corners again.
  if (std::int64_t{bottom} - top == 1) return;
  line(left, top + 1, left, bottom - 1, index);
  // An outline one column wide has its only side drawn already.
  if (right > left) line(right, top + 1, right, bottom - 1, index);
}

void Canvas::rect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint8_t index,
                  DrawMode mode) {
  switch (mode) {
    case DrawMode::line: line(x1, y1, x2, y2, index); break;
    case DrawMode::outline: outline(x1, y1, x2, y2, index); break;
    case DrawMode::box: box(x1, y1, x2, y2, index); break;
  }
}

// Makes the placement's tag current for the drawing that follows and returns the previous one, so
// that the caller can put it back. Without a layer map the tag stays unchanged.
std::uint16_t Canvas::tag_picture(const PicturePlacement& placement) {
  const std::uint16_t old = tag_;
  if (layers_ != nullptr) tag_ = layers_->tag_for(placement);
  return old;
}

// Call only with a layer map attached. If the map throws, the picture is still drawn, with tag 0.
std::uint16_t Canvas::register_placement(const formats::IndexedImage& image, std::int32_t x, std::int32_t y) {
  try {
    return layers_->tag_for(PicturePlacement{&image, {x, y}, {}, {}, {}});
  } catch (const std::exception& e) {
    VLK_LOG_WARN("ui", "picture placement not registered ({}); drawn untagged", e.what());
    return 0;
  }
}

void Canvas::picture(const formats::IndexedImage& image, std::int32_t x, std::int32_t y) {
  // The copy below computes its source positions from width and height, so a pixel buffer of
  // another size could be read past its end.
  if (image.pixels.size() != std::size_t{image.width} * image.height) {
    VLK_LOG_WARN("ui", "picture of {}x{} with {} pixels not drawn", image.width, image.height, image.pixels.size());
    return;
  }
  // Registered before clipping, so a picture that lies wholly outside the clip is passed to the
  // layer map too.
  const std::uint16_t tag = layers_ != nullptr ? register_placement(image, x, y) : 0;
  const std::int64_t left = std::max<std::int64_t>(x, clip_.x1);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + image.width - 1, clip_.x2);
  const std::int64_t top = std::max<std::int64_t>(y, clip_.y1);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + image.height - 1, clip_.y2);
  if (left > right || top > bottom) return;
  const auto span = static_cast<std::size_t>(right - left + 1);
  for (std::int64_t row = top; row <= bottom; ++row) {
    // Skips the rows and columns cut off at the top and left. A picture 100 wide at x = -10 with
    // the clip at 0 starts its third row at 2 * 100 + 10 = 210.
    const std::size_t src = static_cast<std::size_t>(row - y) * image.width + static_cast<std::size_t>(left - x);
    auto dst = fb_->row(narrow(row)).subspan(static_cast<std::size_t>(left), span);
    std::copy_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(src), span, dst.begin());
    if (layers_ == nullptr) continue;
    auto tags = layers_->row_from(narrow(left), narrow(row));
    tags = tags.first(std::min(tags.size(), span));
    // A row that already carries the tag is neither rewritten nor marked dirty, so drawing over it
    // with the same tag costs the layer map no update.
    if (std::any_of(tags.begin(), tags.end(), [&](std::uint16_t t) { return t != tag; })) {
      std::fill(tags.begin(), tags.end(), tag);
      layers_->mark_dirty({narrow(left), narrow(row), static_cast<std::int32_t>(tags.size()), 1});
    }
  }
}

void Canvas::picture_keyed(const formats::IndexedImage& image, std::int32_t x, std::int32_t y,
                           std::uint8_t transparent) {
  if (image.pixels.size() != std::size_t{image.width} * image.height) {
    VLK_LOG_WARN("ui", "picture of {}x{} with {} pixels not drawn", image.width, image.height, image.pixels.size());
    return;
  }
  const std::uint16_t old = tag_;
  // pixel() writes the current tag, so the picture's tag is made current for the loop and the old
  // one is restored at the end. Transparent pixels keep both the index and the tag beneath them.
  if (layers_ != nullptr) tag_ = register_placement(image, x, y);
  const std::int64_t left = std::max<std::int64_t>(x, clip_.x1);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + image.width - 1, clip_.x2);
  const std::int64_t top = std::max<std::int64_t>(y, clip_.y1);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + image.height - 1, clip_.y2);
  for (std::int64_t row = top; row <= bottom; ++row) {
    for (std::int64_t col = left; col <= right; ++col) {
      const std::uint8_t v = image.pixels[static_cast<std::size_t>(row - y) * image.width + static_cast<std::size_t>(col - x)];
      if (v != transparent) pixel(narrow(col), narrow(row), v);
    }
  }
  tag_ = old;
}

// Draws only the set bits and returns whether the glyph was let through, which can be true even if
// the clip rectangle hid every pixel.
bool Canvas::glyph_transparent(const formats::BitmapFont& font, std::uint8_t code, std::int32_t x, std::int32_t y,
                               std::uint8_t index, std::uint32_t rows) {
  // The whole glyph must fit the text clip. In a buffer 640 wide the default right bound is 639,
  // so x = 632 is the last position accepted, and its eight columns end exactly at 639.
  if (code < formats::BitmapFont::kFirstCode || x < text_x1_ || std::int64_t{x} + 6 >= text_x2_) return false;
  const auto glyph = glyph_of(font, code);
  if (!glyph) return false;
  const std::size_t count = std::min<std::size_t>(rows, glyph->size());
  if (glyph_log_ != nullptr) {
    // Logged with the clip of this moment and before any pixel is cut, so the entry describes the
    // full glyph.
    glyph_log_->push_back({&font, code, x, y, static_cast<std::uint32_t>(count), index, false, 0, clip_});
  }
  for (std::size_t r = 0; r < count; ++r) {
    const std::uint8_t bits = (*glyph)[r];
    if (bits == 0) continue;
    for (int i = 0; i < 8; ++i) {
      // The highest bit is the leftmost column.
      if (bits & (0x80 >> i)) pixel(narrow(std::int64_t{x} + i), narrow(std::int64_t{y} + static_cast<std::int64_t>(r)), index);
    }
  }
  return true;
}

// Paints a full cell 8 pixels wide, background included. The text clip is not consulted, and a
// code without a glyph still gives an empty cell and a log entry, so old content under it is
// covered.
void Canvas::glyph_inverse(const formats::BitmapFont& font, std::uint8_t code, std::int32_t x, std::int32_t y,
                           std::uint8_t background, std::uint32_t rows, std::uint8_t foreground) {
  const auto glyph = glyph_of(font, code);
  const std::size_t count = std::min<std::size_t>(rows, font.cell_height());
  if (glyph_log_ != nullptr) {
    glyph_log_->push_back({&font, code, x, y, static_cast<std::uint32_t>(count), foreground, true, background, clip_});
  }
  for (std::size_t r = 0; r < count; ++r) {
    const std::uint8_t bits = glyph && r < glyph->size() ? (*glyph)[r] : 0;
    const std::int64_t py = std::int64_t{y} + static_cast<std::int64_t>(r);
    for (int i = 0; i < 8; ++i) {
      const std::int64_t px = std::int64_t{x} + i;
      if (inside(px, py)) pixel(narrow(px), narrow(py), (bits & (0x80 >> i)) ? foreground : background);
    }
  }
}

void draw_text16(Canvas& canvas, const formats::BitmapFont& font, std::string_view text, std::int32_t x,
                 std::int32_t y, std::uint8_t index, bool stop_at_p) {
  std::int64_t pen = x;
  for (const char c : text) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code < 32 || (stop_at_p && code == 'p') || pen > canvas.text_clip_x2()) return;
    // A glyph that is refused, for instance left of the text clip, still moves the pen, so the
    // rest of the text keeps its place.
    canvas.glyph_transparent(font, code, narrow(pen), y, index, font.cell_height());
    pen += 8;
  }
}

// With fixed_pen the pen stays put and the characters are drawn over each other at x.
void draw_text8(Canvas& canvas, const formats::BitmapFont& font, std::string_view text, std::int32_t x,
                std::int32_t y, std::uint8_t index, bool fixed_pen) {
  static constexpr std::array<std::uint8_t, 3> kBases{'A', 'O', 'U'};
  std::int64_t pen = x;
  for (const char c : text) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code < 32 || pen > canvas.text_clip_x2()) return;
    const auto px = narrow(pen);
    // Codes 102 to 104 are umlauts: the base letter A, O or U with two dots two rows above the
    // cell. Code 103 draws O, with dots at columns 1 and 3, or 2 and 5 in the large font. The dots
    // are left out when the letter was refused.
    if (code >= 102 && code <= 104) {
      if (canvas.glyph_transparent(font, kBases[code - 102u], px, y, index, font.cell_height())) {
        const int a = large(font) ? 2 : 1;
        const int b = large(font) ? 5 : 3;
        canvas.pixel(narrow(pen + a), narrow(std::int64_t{y} - 2), index);
        canvas.pixel(narrow(pen + b), narrow(std::int64_t{y} - 2), index);
      }
    } else {
      canvas.glyph_transparent(font, code, px, y, index, font.cell_height());
    }
    if (!fixed_pen) pen += text8_advance(font, code);
  }
}

// Turns the text a quarter to the left so that it reads upwards: glyph row j becomes column x + j,
// and glyph column i goes up from y_bottom. A second letter after a 6-pixel advance starts at
// y_bottom - 6. Only the clip rectangle limits it.
void draw_text8_vertical(Canvas& canvas, const formats::BitmapFont& font, std::string_view text, std::int32_t x,
                         std::int32_t y_bottom, std::uint8_t index) {
  std::int64_t pen = 0;
  for (const char c : text) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code < 32) return;
    if (const auto glyph = glyph_of(font, code)) {
      for (std::size_t j = 0; j < glyph->size(); ++j) {
        for (int i = 0; i < 8; ++i) {
          if ((*glyph)[j] & (0x80 >> i)) {
            canvas.pixel(narrow(std::int64_t{x} + static_cast<std::int64_t>(j)), narrow(std::int64_t{y_bottom} - pen - i), index);
          }
        }
      }
    }
    pen += text8_advance(font, code);
  }
}

int text8_length(const formats::BitmapFont& font, std::string_view text) {
  int length = 0;
  for (const char c : text) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code < 32) break;
    length += text8_advance(font, code);
  }
  // The last column of the final advance does not count: "A B" in the small font is 6 + 3 + 6 - 1
  // = 14. Text without a printable character gives 0 rather than -1.
  return std::max(length - 1, 0);
}

// Fades an area towards the background colour by replacing each index with the palette entry
// nearest to the blended colour. The area is cut to the buffer for reading, while writes go
// through pixel() and so obey the clip and set tags.
void dim_disabled(Canvas& canvas, render::Rect area, std::uint8_t background, const formats::Palette& palette,
                  double opacity) {
  auto& fb = canvas.framebuffer();
  const render::Rect cut = render::intersect(area, {0, 0, fb.width(), fb.height()});
  if (cut.empty()) return;
  // One result per source index, so the palette search runs at most 256 times however large the
  // area is.
  std::array<std::optional<std::uint8_t>, 256> cache{};
  const formats::Rgb bg = palette.colors[background];
  const auto blend = [&](std::uint8_t c, std::uint8_t b) {
    // Adding 0.5 rounds to nearest: 200 over 100 at opacity 0.25 is 50 + 75 + 0.5, cut to 125.
    return static_cast<int>(c * opacity + b * (1.0 - opacity) + 0.5);
  };
  for (std::int32_t y = cut.y; y < cut.y + cut.h; ++y) {
    for (std::int32_t x = cut.x; x < cut.x + cut.w; ++x) {
      const std::uint8_t p = fb.row(y)[static_cast<std::size_t>(x)];
      if (!cache[p]) {
        // The background maps to itself; a search could pick a lower index that has the same
        // colour.
        if (p == background) {
          cache[p] = background;
        } else {
          const formats::Rgb c = palette.colors[p];
          const int tr = blend(c.r, bg.r);
          const int tg = blend(c.g, bg.g);
          const int tb = blend(c.b, bg.b);
          long best = -1;
          std::uint8_t best_index = 0;
          for (std::size_t i = 0; i < palette.colors.size(); ++i) {
            const formats::Rgb q = palette.colors[i];
            const long d = (q.r - tr) * (q.r - tr) + (q.g - tg) * (q.g - tg) + (q.b - tb) * (q.b - tb);
            // Squared RGB distance; on a tie the lowest index stays.
            if (best < 0 || d < best) {
              best = d;
              best_index = static_cast<std::uint8_t>(i);
            }
          }
          cache[p] = best_index;
        }
      }
      // Unchanged pixels are skipped, which leaves their layer tags as they were.
      if (*cache[p] != p) canvas.pixel(x, y, *cache[p]);
    }
  }
}

}  // namespace vlk::ui

#pragma once
// Drawing on the game's 8-bit screen: pixels, lines, boxes, pictures and bitmap-font glyphs in
// palette indices, all clipped; every written pixel is also tagged in an attached layer plane.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <vlk/formats/font.hpp>
#include <vlk/formats/indexed_image.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/render/framebuffer.hpp>

namespace vlk::ui {

class LayerPlane;
struct PicturePlacement;

// Inclusive corners.
struct ClipRect {
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;
  std::int32_t x2 = 0;
  std::int32_t y2 = 0;
  bool operator==(const ClipRect&) const = default;
};

enum class DrawMode : std::uint8_t { line = 0, outline = 1, box = 2 };

// A glyph as a glyph call put it on the canvas: the corner of its cell, the rows drawn, its ink
// and, for an opaque cell, its ground, with the clip it was drawn in.
struct DrawnGlyph {
  const formats::BitmapFont* font = nullptr;
  std::uint8_t code = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t rows = 0;
  std::uint8_t ink = 0;
  bool opaque = false;
  std::uint8_t ground = 0;
  ClipRect clip{};
};

// Draws into a frame buffer it does not own (the frame buffer must outlive it).
class Canvas {
 public:
  // A row limit that draws every row of a glyph.
  static constexpr std::uint32_t kAllRows = 0xFFFFFFFF;

  explicit Canvas(render::Framebuffer8& fb);

  render::Framebuffer8& framebuffer() const { return *fb_; }
  const ClipRect& clip() const { return clip_; }
  std::int32_t text_clip_x1() const { return text_x1_; }
  std::int32_t text_clip_x2() const { return text_x2_; }
  LayerPlane* layers() const { return layers_; }
  void set_layers(LayerPlane* plane) { layers_ = plane; }
  std::uint16_t tag() const { return tag_; }
  void set_tag(std::uint16_t tag) { tag_ = tag; }
  // Every glyph drawn from now on is added to `log`; null keeps no record.
  void set_glyph_log(std::vector<DrawnGlyph>* log) { glyph_log_ = log; }

  // Stores the rectangle cut to the frame buffer.
  void set_clip(const ClipRect& clip);
  // The whole frame buffer, and the text clip over its whole width.
  void reset_clip();
  // The first and last x at which glyphs may be drawn; stored as given.
  void set_text_clip(std::int32_t x1, std::int32_t x2);
  void reset_text_clip();

  void pixel(std::int32_t x, std::int32_t y, std::uint8_t index);
  // The pixels of `run` from (x, y) rightwards, each as `pixel` draws it: clipped, with the tag.
  void pixels(std::int32_t x, std::int32_t y, std::span<const std::uint8_t> run);
  // Bresenham line, both ends drawn; points outside the clip are skipped. A slanted line is
  // walked from its first end until it leaves the clip, so callers keep far ends within reason.
  void line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint8_t index);
  // Filled, corners in any order, inclusive.
  void box(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint8_t index);
  void outline(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint8_t index);
  // `line`, `outline` or `box` by mode; any other mode value draws nothing.
  void rect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint8_t index, DrawMode mode);

  // Makes the placement's tag the current one (when a plane is attached); returns the old tag.
  std::uint16_t tag_picture(const PicturePlacement& placement);
  // Opaque copy with the top-left corner at (x, y), tagged with the picture's own placement.
  void picture(const formats::IndexedImage& image, std::int32_t x, std::int32_t y);
  // As `picture`, pixels equal to `transparent` skipped.
  void picture_keyed(const formats::IndexedImage& image, std::int32_t x, std::int32_t y, std::uint8_t transparent);

  // The glyph's set bits in `index`, at most `rows` rows; false (nothing drawn) for a code below
  // 32 or without a glyph, or a position outside the text clip (x + 6 must lie below its end).
  bool glyph_transparent(const formats::BitmapFont& font, std::uint8_t code, std::int32_t x, std::int32_t y,
                         std::uint8_t index, std::uint32_t rows = kAllRows);
  // An opaque cell 8 pixels wide: set bits in `foreground`, clear bits in `background`.
  void glyph_inverse(const formats::BitmapFont& font, std::uint8_t code, std::int32_t x, std::int32_t y,
                     std::uint8_t background, std::uint32_t rows, std::uint8_t foreground);

 private:
  bool inside(std::int64_t x, std::int64_t y) const {
    return x >= clip_.x1 && x <= clip_.x2 && y >= clip_.y1 && y <= clip_.y2;
  }
  std::uint16_t register_placement(const formats::IndexedImage& image, std::int32_t x, std::int32_t y);

  render::Framebuffer8* fb_;
  LayerPlane* layers_ = nullptr;
  std::vector<DrawnGlyph>* glyph_log_ = nullptr;
  std::uint16_t tag_ = 0;
  ClipRect clip_{};
  std::int32_t text_x1_ = 0;
  std::int32_t text_x2_ = 0;
};

// 16-row font, 8 pixels a character. Stops at a code below 32, at "p" when `stop_at_p`, and once
// the pen has passed the text clip's end.
void draw_text16(Canvas& canvas, const formats::BitmapFont& font, std::string_view text, std::int32_t x,
                 std::int32_t y, std::uint8_t index, bool stop_at_p);
// 8-row font with the proportional pen (blank 4 or 3, other codes 9 or 6 pixels by variant);
// codes 102..104 are the capitals A, O, U with two dots above. A fixed pen draws every glyph at x.
void draw_text8(Canvas& canvas, const formats::BitmapFont& font, std::string_view text, std::int32_t x,
                std::int32_t y, std::uint8_t index, bool fixed_pen);
// 8-row font written upwards from `y_bottom`; only the clip rectangle applies.
void draw_text8_vertical(Canvas& canvas, const formats::BitmapFont& font, std::string_view text, std::int32_t x,
                         std::int32_t y_bottom, std::uint8_t index);
// The width `draw_text8` covers, minus 1, never below 0.
int text8_length(const formats::BitmapFont& font, std::string_view text);

// Greys `area` out by blending each pixel's colour toward the colour of `background`
// (opacity 1 keeps the colour) and taking the nearest palette entry.
void dim_disabled(Canvas& canvas, render::Rect area, std::uint8_t background, const formats::Palette& palette,
                  double opacity);

}  // namespace vlk::ui

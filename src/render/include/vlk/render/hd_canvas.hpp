#pragma once
// The scaled canvas for replacement art: a logical area of the 8-bit canvas held at 1 to 4 HD
// pixels per canvas pixel. Every HD pixel has a palette index and may also carry a true colour;
// true colours were painted against a reference palette and are recoloured to the current palette
// when converted, so palette changes (day, night, seasons) tint the art too.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <vlk/formats/hd_image.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/render/framebuffer.hpp>

namespace vlk::render {

inline constexpr std::int32_t kMaxHdScale = 4;
inline constexpr std::int32_t kMaxHdSide = 16384;

class HdCanvas {
 public:
  struct BlitOptions {
    bool mirrored = false;
    bool transparent_zero = false;
    // Draws only the first max_rows canvas rows of the image; negative: all rows.
    std::int32_t max_rows = -1;
    // 256 entries translating the image's indices (a vehicle's colours), or null.
    const std::uint8_t* remap = nullptr;
    // The palette the art was made against; carries true colours along with a remapped index.
    const formats::Palette* reference = nullptr;
  };

  // Throws std::invalid_argument (after an error line) for a scale outside 1..4, a negative side
  // or more than kMaxHdSide HD pixels on a side; the canvas is then unchanged.
  void reset(Rect area, std::int32_t scale, std::uint8_t fill);

  Rect area() const noexcept { return area_; }
  std::int32_t scale() const noexcept { return scale_; }
  Size size() const noexcept { return size_; }
  std::span<const std::uint8_t> indices() const noexcept { return indices_; }
  // Empty until the first true-colour pixel is drawn.
  std::span<const std::uint32_t> colours() const noexcept { return colours_; }

  // Canvas-pixel operations; points outside the area are ignored. They clear true colours.
  void put(Point p, std::uint8_t index);
  void fill(Rect rect, std::uint8_t index);
  // Moves both planes by `by` HD pixels; uncovered strips keep their old content.
  void shift(Point by);
  // Copies the frame buffer's pixels inside `rect` (canvas pixels), each as a scale x scale block.
  void upscale(const Framebuffer8& fb, Rect rect);
  // Draws art of the canvas's own scale at `at` (canvas pixels), within `clip`. Art of another
  // scale, or with a pixel count other than width x height, is refused with a warning.
  void blit(const formats::HdImage& image, Point at, Rect clip, const BlitOptions& options);

  // HD pixel coordinates; throw std::out_of_range outside the HD size.
  std::uint8_t index_at(Point hd) const;
  // 0 when the pixel has no true colour.
  std::uint32_t colour_at(Point hd) const;

 private:
  std::size_t offset(std::int32_t x, std::int32_t y) const noexcept {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(size_.w) + static_cast<std::size_t>(x);
  }
  // Sets the HD block of a canvas rectangle already inside the area.
  void set_block(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint8_t index);

  Rect area_{};
  std::int32_t scale_ = 1;
  Size size_{};
  std::vector<std::uint8_t> indices_;
  std::vector<std::uint32_t> colours_;
};

// Cached recolouring of true colours from a reference palette to the current one. Both palettes
// are kept by pointer and must outlive the lookup.
class TrueColourLookup {
 public:
  static constexpr std::int32_t kSpan = 511;

  TrueColourLookup(const formats::Palette& now, const formats::Palette& reference);
  // Equals hd_pixel_colour(c, reference[index], now[index]).
  formats::Rgb colour(std::uint8_t index, formats::Rgb c);
  const formats::Palette& now() const noexcept { return *now_; }
  const formats::Palette& reference() const noexcept { return *ref_; }

 private:
  void make(std::uint8_t index);

  const formats::Palette* now_;
  const formats::Palette* ref_;
  std::array<std::uint8_t, 256> state_{};
  std::vector<std::int16_t> scaled_;
};

// Moves an RGBA image's pixels by `by`, like HdCanvas::shift; nothing for a malformed image.
void shift(Rgba32Image& image, Point by);
// The largest offered scale k with 2 <= k <= 4 that divides the density and is at most it; else 1.
std::int32_t choose_art_scale(std::int32_t density, std::span<const std::int32_t> available);
// A true colour painted against `reference` as it shows under `now`: the difference to the
// reference added to `now`, scaled by the brightness ratio when `now` is darker.
formats::Rgb hd_pixel_colour(formats::Rgb colour, formats::Rgb reference, formats::Rgb now);
// The whole canvas through `now` (true colours recoloured from `reference`), then each region with
// a palette converted again with its own palette (later regions win).
void to_rgba32(const HdCanvas& canvas, const formats::Palette& now, const formats::Palette& reference,
               std::span<const PaletteRegion> regions, Rgba32Image& out);
// Converts only `parts` (HD pixels) when `out` already has the canvas's size, else everything.
void to_rgba32_part(const HdCanvas& canvas, const formats::Palette& now, const formats::Palette& reference,
                    std::span<const Rect> parts, Rgba32Image& out);

}  // namespace vlk::render

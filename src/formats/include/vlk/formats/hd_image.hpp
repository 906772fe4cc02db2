#pragma once
// Replacement art drawn at 2 to 4 times the game's size: a palette index for every pixel, so it
// can go through the 8-bit pipeline, and for true-colour art the colour of every pixel as well.
#include <cstdint>
#include <span>
#include <vector>

#include <vlk/formats/indexed_image.hpp>
#include <vlk/formats/palette.hpp>

namespace vlk::formats {

// The largest factor replacement art may be drawn at.
inline constexpr std::int32_t kMaxArtScale = 4;

struct HdImage {
  std::int32_t scale = 0;  // the factor the art was drawn at (1..kMaxArtScale), as the caller gave it
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> indices;  // one palette index per pixel, row after row
  // Empty for art made from an indexed picture; else per pixel 0 (transparent) or bit 24 (opaque)
  // plus red * 65536 + green * 256 + blue, so that opaque black differs from transparent.
  std::vector<std::uint32_t> colours;

  static constexpr std::uint32_t kOpaque = 1u << 24;

  bool empty() const { return indices.empty(); }
  bool true_colour() const { return !colours.empty(); }
};

// The colour word of an opaque pixel: bit 24 plus red * 65536 + green * 256 + blue.
constexpr std::uint32_t pack_true_colour(Rgb c) noexcept {
  return HdImage::kOpaque | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | std::uint32_t{c.b};
}
// The colour of a colour word (bits 16..23, 8..15 and 0..7); the opaque bit is not looked at.
constexpr Rgb unpack_true_colour(std::uint32_t word) noexcept {
  return Rgb{static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
}

// The image's pixels as the indices; no colours. Throws FormatError when the pixel count is not
// width * height.
HdImage make_hd_image(const IndexedImage& image, int scale);
// RGBA art (4 bytes a pixel): alpha 0 is transparent (index 0, colour 0), any other alpha opaque,
// with the index of the nearest entry of `reference`. Sprite art never maps an opaque pixel to
// index 0, the index sprites treat as transparent. Throws FormatError for a wrong byte count.
HdImage make_hd_image(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                      const Palette& reference, int scale, bool sprite);
// The closest entry by 2 dr^2 + 4 dg^2 + 3 db^2; among equal distances the lowest index. With
// `skip_zero` index 0 is never chosen.
std::uint8_t nearest_palette_index(const Palette& palette, Rgb c, bool skip_zero);

}  // namespace vlk::formats

#pragma once
// A strict PNG reader for the art that mods supply: indexed and greyscale pictures of 1, 2, 4 or
// 8 bits and 8-bit RGB or RGBA pictures, not interlaced. Anything else is refused with a text
// that names the problem, so that a mod's author can fix the file.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <vlk/formats/indexed_image.hpp>
#include <vlk/formats/palette.hpp>

namespace vlk::content {

// The largest width and height accepted.
inline constexpr std::uint32_t kMaxPngSide = 4096;

// What the caller expects: a width and height of 0 accept any, and width x height must not
// exceed max_pixels (0 refuses every picture).
struct PngExpect {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t max_pixels = 0;
};

struct DecodedPng {
  // Width and height always; pixels (palette index or unscaled grey level) for colour types 0
  // and 3 only.
  formats::IndexedImage image;
  std::uint8_t color_type = 0;
  std::uint8_t bit_depth = 0;
  std::vector<formats::Rgb> palette;  // the PLTE entries in file order
  std::vector<std::uint8_t> alpha;    // tRNS entries of an indexed picture
  std::vector<std::uint8_t> rgba;     // 4 bytes per pixel for colour types 2 and 6
  bool colour_key = false;            // a non-indexed picture carried tRNS (its key is not kept)

  bool true_colour() const { return color_type == 2 || color_type == 6; }
};

// Decodes a PNG file; every refusal throws formats::FormatError with a text that begins with
// `name` and ": ".
DecodedPng decode_png(std::span<const std::uint8_t> bytes, const std::string& name, const PngExpect& expect);

}  // namespace vlk::content

#pragma once
// The game's picture files: its own .256 format (a 32-byte header and raw 8-bit pixels) and IFF
// pictures (FORM ILBM with bitplanes or FORM PBM with chunky pixels, optionally ByteRun1-packed).
#include <array>
#include <cstdint>
#include <string>

#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/indexed_image.hpp>
#include <vlk/formats/palette.hpp>

namespace vlk::formats {

struct Image256 {
  static constexpr std::size_t kHeaderSize = 32;
  std::string name;  // the first 12 header bytes as they stand, NUL bytes included
  std::uint16_t flags = 0;
  std::array<std::uint8_t, kHeaderSize> raw_header{};
  IndexedImage image;
  std::uint64_t trailing_bytes = 0;  // bytes after the pixel data
};

struct Lbm {
  std::string form_type;  // "ILBM" or "PBM "
  IndexedImage image;
  Palette palette;  // from CMAP; entries it does not give stay black
  bool has_palette = false;
  std::uint32_t palette_entries = 0;
  std::uint8_t planes = 0;
  std::uint8_t masking = 0;
  std::uint8_t compression = 0;
  std::uint16_t transparent_color = 0;  // read, not applied
};

Image256 read_256(const ByteSource& source);
Lbm read_lbm(const ByteSource& source);

}  // namespace vlk::formats

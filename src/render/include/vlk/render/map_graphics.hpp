#pragma once
// What the map view draws with that comes from the game folder rather than from a map: the 512
// map sprites, the terrain masks at full and half size, the sprites' mirror table and the table
// that steers how sprites are halved. Loaded once, then only read.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include <vlk/formats/sprites.hpp>

namespace vlk::render {

inline constexpr std::size_t kMaskBytes = 18432;     // MT.X32: 18 masks of 32 x 32
inline constexpr std::size_t kTvBytes = 512;         // TV.DAT: one byte per sprite id
inline constexpr std::size_t kMask16Bytes = 4608;    // MT.X16: 18 masks of 16 x 16
inline constexpr std::size_t kWideBytes = 512;       // WIDE.DAT: one byte per sprite id
inline constexpr std::size_t kTileDatBytes = 4096;

struct MapGraphics {
  std::vector<formats::Sprite> sprites;  // exactly 512 after load, indexed by sprite id
  std::vector<std::uint8_t> masks;       // the first 18432 bytes of MT.X32
  std::vector<std::uint8_t> tv;          // the first 512 bytes of TV.DAT
  std::vector<std::uint8_t> masks16;     // the first 4608 bytes of MT.X16
  std::vector<std::uint8_t> wide;        // the first 512 bytes of WIDE.DAT

  // Reads TILE.DAT, T01.X32 .. T08.X32, MT.X32, TV.DAT, MT.X16 and WIDE.DAT from the game folder.
  // Throws vlk::formats::FormatError on the first file that is missing, too short or malformed.
  static MapGraphics load(const std::filesystem::path& folder);
};

}  // namespace vlk::render

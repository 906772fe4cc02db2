#pragma once
// The map sprites: 512 pictures 32 pixels wide, stored in eight sheet files and located through
// the directory TILE.DAT; and the half-size sprites of the zoomed-out map.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/indexed_image.hpp>

namespace vlk::formats {

inline constexpr std::uint32_t kSpriteWidth = 32;
// Sprite ids 0..511: eight sheets of 64.
inline constexpr std::uint32_t kSpriteCount = 512;
// Palette indices that win over their left neighbour when a sprite is halved.
inline constexpr std::array<std::uint8_t, 10> kHalfSizeKeepIndices{46, 47, 62, 63, 78, 79, 94, 95, 230, 231};

struct SpriteEntry {
  std::uint32_t offset = 0;    // of the first pixel row in the sheet file
  std::uint16_t y_offset = 0;  // vertical drawing offset
  std::uint16_t height = 0;    // rows; 0: the id has no picture
};

class TileDirectory {
 public:
  static constexpr std::uint64_t kFileSize = 4096;
  static constexpr std::uint32_t kSpritesPerSheet = 64;

  explicit TileDirectory(std::vector<SpriteEntry> entries) : entries_(std::move(entries)) {}
  std::size_t size() const { return entries_.size(); }
  // Throws FormatError for an id past the last row.
  const SpriteEntry& entry(std::uint32_t id) const;
  static std::uint32_t sheet_of(std::uint32_t id) { return id / kSpritesPerSheet; }
  std::size_t non_empty_count() const;

 private:
  std::vector<SpriteEntry> entries_;
};

struct Sprite {
  IndexedImage image;  // 32 wide (16 after shrink_half)
  std::uint16_t y_offset = 0;
};

// One sheet file held in memory: sheet i holds the sprite ids i * 64 to i * 64 + 63.
class SpriteSheet {
 public:
  SpriteSheet(std::uint32_t sheet_index, const ByteSource& source);

  std::uint32_t sheet_index() const { return sheet_index_; }
  const std::string& name() const { return name_; }
  std::uint64_t size() const { return pixels_.size(); }
  // Cuts the sprite `id` out of this sheet (its pixels copied).
  Sprite sprite(const TileDirectory& directory, std::uint32_t id) const;

 private:
  std::uint32_t sheet_index_;
  std::string name_;
  std::vector<std::uint8_t> pixels_;
};

// TILE.DAT: 4096 bytes, three little-endian tables of 512 rows (offsets, y offsets, heights).
TileDirectory read_tile_dat(const ByteSource& source);
// The half-size sprite of the zoomed-out map; only bit 0 of `parity` counts.
Sprite shrink_half(const Sprite& sprite, unsigned parity);

}  // namespace vlk::formats

/*
 * Reads a sprite directory and sprite sheets, cuts single sprites out of a sheet and halves their
 * size. The directory gives each id an offset, a height and a vertical offset; the offset counts
 * bytes within the sheet that the id belongs to. A sprite is therefore found by asking the
 * directory first and then checking that the right sheet is in hand. The sheet keeps its pixels in
 * memory, and each returned sprite is a copy of its part.
 */
#include <vlk/formats/sprites.hpp>

#include <algorithm>

#include <vlk/core/log.hpp>
#include <vlk/formats/entry_name.hpp>

#include "detail.hpp"

namespace vlk::formats {

namespace {

bool keeps(std::uint8_t index) {
  return std::find(kHalfSizeKeepIndices.begin(), kHalfSizeKeepIndices.end(), index) != kHalfSizeKeepIndices.end();
}

}  // namespace

const SpriteEntry& TileDirectory::entry(std::uint32_t id) const {
  if (id >= entries_.size()) {
    // The signed cast makes the upper bound read -1 for an empty directory instead of a huge
    // unsigned number.
    detail::fail("sprite id ", id, " is out of range (0..", static_cast<std::int64_t>(entries_.size()) - 1, ")");
  }
  return entries_[id];
}

// A height of 0 marks an empty entry.
std::size_t TileDirectory::non_empty_count() const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const SpriteEntry& e) { return e.height != 0; }));
}

// The file holds three parallel tables: 4-byte offsets from byte 0, 2-byte vertical offsets from
// byte 2048 and 2-byte heights from byte 3072. The exact size check comes first, so the indexing
// below needs no further tests.
TileDirectory read_tile_dat(const ByteSource& source) {
  VLK_LOG_SCOPE("read_tile_dat", "file={} size={}", printable_name(source.name()), source.size());
  if (source.size() != TileDirectory::kFileSize) {
    detail::fail(source.name(), ": TILE.DAT must be ", TileDirectory::kFileSize, " bytes, size is ", source.size());
  }
  const auto b = source.read_vector(0, TileDirectory::kFileSize);
  std::vector<SpriteEntry> entries(kSpriteCount);
  for (std::size_t i = 0; i < kSpriteCount; ++i) {
    const std::uint8_t* o = &b[i * 4];
    const std::uint8_t* y = &b[2048 + i * 2];
    const std::uint8_t* h = &b[3072 + i * 2];
    // The bytes are joined low byte first, which gives the same result on any host byte order.
    entries[i].offset = std::uint32_t{o[0]} | std::uint32_t{o[1]} << 8 | std::uint32_t{o[2]} << 16 |
                        std::uint32_t{o[3]} << 24;
    entries[i].y_offset = static_cast<std::uint16_t>(y[0] | y[1] << 8);
    entries[i].height = static_cast<std::uint16_t>(h[0] | h[1] << 8);
  }
  return TileDirectory(std::move(entries));
}

SpriteSheet::SpriteSheet(std::uint32_t sheet_index, const ByteSource& source)
    : sheet_index_(sheet_index), name_(source.name()) {
  VLK_LOG_SCOPE("SpriteSheet", "file={} sheet={} size={}", printable_name(name_), sheet_index, source.size());
  if (sheet_index > 7) detail::fail(name_, ": sheet index ", sheet_index, " is out of range (0..7)");
  if (source.size() == 0 || source.size() % kSpriteWidth != 0) {
    detail::fail(name_, ": a sprite sheet must be a non-zero multiple of ", kSpriteWidth, " bytes, size is ",
                 source.size());
  }
  pixels_ = source.read_vector(0, static_cast<std::size_t>(source.size()));
}

Sprite SpriteSheet::sprite(const TileDirectory& directory, std::uint32_t id) const {
  const SpriteEntry& e = directory.entry(id);
  if (TileDirectory::sheet_of(id) != sheet_index_) {
    detail::fail(name_, ": sprite ", id, " belongs to sheet ", TileDirectory::sheet_of(id), ", this is sheet ",
                 sheet_index_);
  }
  const std::uint64_t bytes = std::uint64_t{kSpriteWidth} * e.height;
  // Computed in 64 bits, because a large 32-bit offset plus the sprite's size could wrap and pass
  // the bounds check.
  const std::uint64_t end = std::uint64_t{e.offset} + bytes;
  if (end > pixels_.size()) {
    detail::fail(name_, ": sprite ", id, " at offset ", detail::hex(e.offset), " with height ", e.height, " ends at ",
                 detail::hex(end), ", beyond the file size ", pixels_.size());
  }
  Sprite s;
  s.image.width = kSpriteWidth;
  s.image.height = e.height;
  // A sprite of height 0 passes the checks and gives an image without pixels.
  s.image.pixels.assign(pixels_.begin() + e.offset, pixels_.begin() + static_cast<std::ptrdiff_t>(end));
  s.y_offset = e.y_offset;
  return s;
}

// Keeps every second row and one pixel of each horizontal pair. The low bit of parity selects the
// rows: even takes 1, 3, 5 and so on, odd takes 0, 2, 4.
Sprite shrink_half(const Sprite& sprite, unsigned parity) {
  const IndexedImage& in = sprite.image;
  if (in.width != kSpriteWidth || in.pixels.size() != std::size_t{kSpriteWidth} * in.height) {
    detail::fail("shrink_half needs a ", kSpriteWidth, "-pixel-wide sprite, got ", in.width, "x", in.height, " with ",
                 in.pixels.size(), " pixels");
  }
  constexpr std::uint32_t kHalf = kSpriteWidth / 2;
  Sprite out;
  out.image.width = kHalf;
  // An odd height loses a row: height 5 gives two rows, taken from 1 and 3 or from 0 and 2, so the
  // source row stays within the image.
  out.image.height = in.height / 2;
  out.image.pixels.assign(std::size_t{kHalf} * out.image.height, 0);
  // Rounds up, so an offset of 5 becomes 3.
  out.y_offset = static_cast<std::uint16_t>((sprite.y_offset + 1) / 2);
  const std::uint32_t start = (parity & 1) == 0 ? 1 : 0;
  for (std::uint32_t k = 0; k < out.image.height; ++k) {
    const std::uint32_t r = start + 2 * k;
    const std::uint8_t* row = in.pixels.data() + std::size_t{r} * kSpriteWidth;
    std::uint8_t* dst = out.image.pixels.data() + std::size_t{k} * kHalf;
    for (std::uint32_t x = 0; x < kHalf; ++x) {
      const std::uint8_t left = row[2 * x];
      const std::uint8_t right = row[2 * x + 1];
      // The left pixel normally wins. The right one replaces it if its index is in the keep list,
      // except on source rows divisible by 4, which take the left pixel regardless; those rows
      // occur only with odd parity.
      dst[x] = (r % 4 != 0 && keeps(right)) ? right : left;
    }
  }
  return out;
}

}  // namespace vlk::formats

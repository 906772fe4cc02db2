/*
 * Decodes a sprite library into separate pixel arrays. A header field leads to an offset table
 * whose first entry also reveals the number of sprites, and the entries lead to a width, a height
 * and framed pixel rows. The first value that does not fit ends the read with an error, so a
 * partly filled library is not returned.
 */
#include <cstddef>
#include <string>

#include <vlk/core/log.hpp>
#include <vlk/formats/accred.hpp>
#include <vlk/formats/entry_name.hpp>

#include "../detail.hpp"
#include "../le_bytes.hpp"

namespace vlk::formats {

SwitchLibrary read_switch_vsc(const ByteSource& source) {
  const std::uint64_t size = source.size();
  if (size < 8) detail::fail(source.name(), ": ", size, " bytes are too short for a SWITCH.VSC header");
  const std::vector<std::uint8_t> bytes = source.read_vector(0, static_cast<std::size_t>(size));
  const std::uint64_t table = detail::le16(&bytes[kVscTableField]);
  if (detail::le16(&bytes[kVscTableField + 2]) != 0 || table + 4 > size) {
    detail::fail(source.name(), ": sprite table offset ", detail::hex(table), " is outside the file (", size,
                 " bytes)");
  }
  // Two bytes lie between the table of 4-byte entries and sprite 0, so its offset gives the count:
  // 10 means (10 - 2) / 4 = 2 sprites. The smallest accepted value, 6, means one.
  const std::uint64_t first = detail::le16(&bytes[table]);
  if (first < 6 || (first - 2) % 4 != 0 || first - 2 > 4 * std::uint64_t{kMaxSprites} + 3) {
    detail::fail(source.name(), ": first sprite offset ", detail::hex(first), " at ", detail::hex(table),
                 " does not fit a sprite table");
  }
  const std::uint64_t count = (first - 2) / 4;

  SwitchLibrary library;
  library.sprites.reserve(count);
  // Of each 4-byte entry only the low 16 bits are used, as an offset from the table and not from
  // the start of the file.
  for (std::uint64_t i = 0; i < count; ++i) {
    // Sprite 0 starts past the table, so once its header is in the file every entry is too.
    const std::uint64_t at = table + detail::le16(&bytes[table + 4 * i]);
    if (at + 4 > size)
      detail::fail(source.name(), ": sprite ", i, " header at ", detail::hex(at), " is outside the file");
    const std::uint32_t w = detail::le16(&bytes[at]);
    const std::uint32_t h = detail::le16(&bytes[at + 2]);
    if (w < 1 || w > kMaxSpriteSide || h < 1 || h > kMaxSpriteSide) {
      detail::fail(source.name(), ": sprite ", i, " at ", detail::hex(at), " has the size ", w, "x", h);
    }
    // Stored rows are longer than the picture is wide; the size check uses the stored length,
    // while the copy below takes only the w pixels after the lead bytes.
    const std::uint64_t row = w + kSpriteRowFraming;
    if (at + 4 + h * row > size) {
      detail::fail(source.name(), ": sprite ", i, " (", w, "x", h, " at ", detail::hex(at),
                   ") runs past the end of the file (", size, " bytes)");
    }
    SwitchSprite sprite;
    sprite.width = w;
    sprite.height = h;
    sprite.pixels.reserve(std::size_t{w} * h);
    for (std::uint64_t r = 0; r < h; ++r) {
      const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(at + 4 + r * row + kSpriteRowLead);
      sprite.pixels.insert(sprite.pixels.end(), begin, begin + w);
    }
    library.sprites.push_back(std::move(sprite));
  }
  VLK_LOG_DEBUG("formats", "{}: {} sprites", printable_name(source.name()), count);
  return library;
}

}  // namespace vlk::formats

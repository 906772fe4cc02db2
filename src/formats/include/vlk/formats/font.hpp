#pragma once
// The game's monochrome bitmap fonts: glyphs 8 pixels wide and 16 (.M16) or 8 (.M08) rows high,
// in a large and a small variant, and a renderer for one line of game text.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/formats/byte_source.hpp>
// Whoever draws game text with these fonts also converts it: the conversions come with the header.
#include <vlk/formats/game_text.hpp>
#include <vlk/formats/indexed_image.hpp>

namespace vlk::formats {

enum class FontVariant : std::uint8_t { large = 0, small = 1 };

// Palette indices of rendered text.
struct TextColors {
  std::uint8_t foreground = 0;
  std::uint8_t background = 0;
};

// Glyphs one after the other, `cell_height` bytes each, one byte per pixel row from the top; bit 7
// is the leftmost pixel and a set bit is ink. Glyph i draws the game text code i + 32.
class BitmapFont {
 public:
  static constexpr std::uint32_t kCellWidth = 8;
  static constexpr std::uint32_t kFirstCode = 32;

  // Throws FormatError when `cell_height` is 0 or the row bytes do not fill whole glyphs.
  BitmapFont(std::string name, FontVariant variant, std::uint32_t cell_height, std::vector<std::uint8_t> rows);

  const std::string& name() const { return name_; }
  FontVariant variant() const { return variant_; }
  std::uint32_t cell_height() const { return cell_height_; }
  std::size_t glyph_count() const { return rows_.size() / cell_height_; }
  // The row bytes of glyph `index`; throws FormatError when there is no such glyph.
  std::span<const std::uint8_t> glyph(std::size_t index) const;
  bool glyph_empty(std::size_t index) const;

 private:
  std::string name_;
  FontVariant variant_;
  std::uint32_t cell_height_;
  std::vector<std::uint8_t> rows_;
};

// "S" or "s" before the last dot of a file name means the small variant; anything else large.
FontVariant font_variant_from_name(std::string_view file_name);
// The pen advance in pixels after drawing `code`: 8 in fonts of other heights than 8; in 8-row
// fonts 4 (large) or 3 (small) for a blank and 9 (large) or 6 (small) for any other code.
std::uint32_t text_advance(const BitmapFont& font, std::uint8_t code);

// .M16: records of 32 bytes holding two glyphs of 16 rows, the even glyph in the even bytes.
BitmapFont read_m16(const ByteSource& source, FontVariant variant);
// .M08: records of 8 bytes, one glyph of 8 rows each.
BitmapFont read_m08(const ByteSource& source, FontVariant variant);

// Renders game text up to its first byte below 0x20 (in fonts of other heights than 8 also up to
// the code 0x70) into a picture `cell_height` rows high. A code without a glyph is drawn blank.
IndexedImage render_text(const BitmapFont& font, std::string_view text, TextColors colors);

}  // namespace vlk::formats

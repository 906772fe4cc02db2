#pragma once
// The two files of the DOS game's identification form besides its picture: the proportional text
// font that the form program ACCRED.EXE carries inside its own bytes, and the sprites of
// SWITCH.VSC (the two positions of the form-of-address switch and the OK mark).
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <vlk/formats/byte_source.hpp>

namespace vlk::formats {

// Where the font block lies in the known ACCRED.EXE; other files are searched.
inline constexpr std::uint64_t kFontExeOffset = 210004;
inline constexpr std::uint64_t kFontHeaderSize = 8;
inline constexpr std::uint64_t kGlyphRecordSize = 10;
// SWITCH.VSC: the field holding the sprite table's offset, and each sprite row's framing bytes
// (4 before the pixels, 5 in all).
inline constexpr std::uint64_t kVscTableField = 4;
inline constexpr std::uint64_t kSpriteRowLead = 4;
inline constexpr std::uint64_t kSpriteRowFraming = 5;
inline constexpr std::uint32_t kMaxSpriteSide = 1024;
inline constexpr std::uint32_t kMaxSprites = 64;

// One character of the form font. Pixel 0 is transparent, 2 takes the text colour, any other
// value is a palette index.
struct FormGlyph {
  std::uint8_t width = 0;
  std::uint8_t height = 0;
  std::uint8_t left = 0;  // subtracted from the pen's x
  std::uint8_t top = 0;   // subtracted from the pen's y
  std::uint8_t advance = 0;
  std::vector<std::uint8_t> pixels;  // width x height, row by row; empty for a glyph without pixels
  bool operator==(const FormGlyph&) const = default;
};

struct FormFont {
  static constexpr int kSpacing = 1;  // pixels between two characters

  std::uint8_t first = 0;
  std::uint8_t last = 0;
  std::vector<FormGlyph> glyphs;  // one per code from `first` to `last`

  // The glyph of a character code; null outside first..last.
  const FormGlyph* glyph(std::uint8_t code) const;
  // The width in pixels: advance + spacing per known character, without the spacing after the
  // last one; characters outside first..last count nothing.
  int text_width(std::string_view text) const;
};

struct SwitchSprite {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width x height, row by row
  bool operator==(const SwitchSprite&) const = default;
};

struct SwitchLibrary {
  std::vector<SwitchSprite> sprites;  // in file order
};

// The form font of ACCRED.EXE: the block at kFontExeOffset when it is valid, else the first
// valid block whose header reads 01 00 20 FF. Throws FormatError when none is.
FormFont read_accred_font(const ByteSource& source);
// The sprites of SWITCH.VSC; throws FormatError for a table or sprite outside the file.
SwitchLibrary read_switch_vsc(const ByteSource& source);

}  // namespace vlk::formats

// The synthetic edition's four fonts, rasterised from bitmap fonts that Debian packages:
// Terminus 8x16 (fonts-terminus-otb) for the 16-row fonts, bold for the large one and normal for
// the small one; for the 8-row fonts the clean bold 8x8 font (xfonts-base) for the large one,
// whose pen advances 9 pixels, and the fixed 5x8 font (xfonts-base) for the small one. The 8x8
// font holds ASCII only: its other characters come from the 5x8 font, emboldened. FreeType reads
// both kinds of file.
#include "art.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <vlk/core/format.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/game_text.hpp>

namespace vlk::content::fixtures::art {

namespace {

constexpr std::string_view kTerminusBold = "/usr/share/fonts/opentype/terminus/terminus-bold.otb";
constexpr std::string_view kTerminusNormal = "/usr/share/fonts/opentype/terminus/terminus-normal.otb";
constexpr std::string_view kFixed5x8 = "/usr/share/fonts/X11/misc/5x8.pcf.gz";
constexpr std::string_view kCleanBold8x8 = "/usr/share/fonts/X11/misc/clB8x8.pcf.gz";

// The 16-row fonts hold 128 glyphs (codes 32..159), the 8-row ones every code up to the last
// character of the code page.
constexpr std::size_t kGlyphs16 = 128;
constexpr std::size_t kGlyphs8 = 0x6B - 32;

// The Unicode character of a game text code, or 0 for a code without one.
char32_t character_of(std::uint8_t code) {
  const char text[2] = {static_cast<char>(code), 0};
  const std::string utf8 = formats::game_text_to_utf8(std::string_view(text, 1));
  const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(utf8[i])); };
  char32_t c = 0;
  if (utf8.size() == 1) c = b(0);
  if (utf8.size() == 2) c = (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
  if (utf8.size() == 3) c = (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
  return c == U'\uFFFD' ? 0 : c;
}

// The symbols that the windows draw by code where the code page has no character: the storey
// mark of the office tool (0x60), the stock list's arrow of a rising price (0x6B; the list turns
// the triangle of 0x6A upside down for a falling one), the empty times of the timetable diagram
// (0x71) and the diagram's four arrows of two cells each (0x80 to 0x87: through, stop, turn,
// departure).
constexpr std::array<std::pair<std::uint8_t, char32_t>, 11> kSymbols{{{0x60, U'\u2261'},
                                                                      {0x6B, U'\u25B2'},
                                                                      {0x71, U'\u2500'},
                                                                      {0x80, U'\u2500'},
                                                                      {0x81, U'\u2192'},
                                                                      {0x82, U'\u2500'},
                                                                      {0x83, U'\u25A0'},
                                                                      {0x84, U'\u2190'},
                                                                      {0x85, U'\u2500'},
                                                                      {0x86, U'\u2550'},
                                                                      {0x87, U'\u21D2'}}};

// The character a font of `rows` rows draws for a game text code, or 0 for none; the symbols
// belong to the 16-row fonts.
char32_t glyph_character(std::uint8_t code, std::uint32_t rows) {
  for (const auto& [symbol, c] : kSymbols) {
    if (symbol == code && rows == 16) return c;
  }
  return character_of(code);
}

struct Library {
  FT_Library lib = nullptr;
  Library() {
    if (FT_Init_FreeType(&lib) != 0) throw std::runtime_error("FreeType could not be started");
  }
  ~Library() { FT_Done_FreeType(lib); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

struct Face {
  FT_Face face = nullptr;
  Face(FT_Library lib, std::string_view path, int strike_height) {
    if (!std::filesystem::exists(path)) {
      throw std::runtime_error(
          fmt::format("font {} is missing (Debian packages fonts-terminus-otb and xfonts-base)", path));
    }
    if (FT_New_Face(lib, std::string(path).c_str(), 0, &face) != 0)
      throw std::runtime_error(fmt::format("cannot read font {}", path));
    for (int i = 0; i < face->num_fixed_sizes; ++i) {
      if (face->available_sizes[i].height == strike_height) {
        FT_Select_Size(face, i);
        return;
      }
    }
    FT_Done_Face(face);
    throw std::runtime_error(fmt::format("font {} has no strike of {} rows", path, strike_height));
  }
  ~Face() { FT_Done_Face(face); }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
};

// Widens every stroke of a glyph row by one pixel to the right, except where that would close a
// one-pixel gap: the counters of "0", "4" or "A" stay open.
std::uint8_t embolden(std::uint8_t row) {
  const auto grown = static_cast<std::uint8_t>(row >> 1);
  const auto blocked = static_cast<std::uint8_t>(row << 1);  // the pixel two to the right is ink
  return static_cast<std::uint8_t>(row | (grown & ~blocked));
}

// Where a glyph comes from: the first face that has the character; `bold` emboldens its glyphs
// and `shift` moves them right by that many pixels.
struct Source {
  const Face* face;
  bool bold = false;
  int shift = 0;
};

// Glyph rows (bit 7 leftmost) of `count` glyphs from code 32, `rows` rows each; every face's
// baseline lies `ascent` rows from the top.
Bytes rasterise(std::initializer_list<Source> sources, std::uint32_t rows, std::size_t count) {
  Bytes out(rows * count, 0);
  for (std::size_t g = 0; g < count; ++g) {
    const char32_t c = glyph_character(static_cast<std::uint8_t>(g + 32), rows);
    if (c == 0 || c == U' ') continue;
    const Source* source = nullptr;
    FT_UInt index = 0;
    for (const Source& s : sources) {
      index = FT_Get_Char_Index(s.face->face, c);
      if (index != 0) {
        source = &s;
        break;
      }
    }
    if (source == nullptr) {
      throw std::runtime_error(fmt::format("font {} has no glyph for U+{:04X}",
                                           sources.begin()->face->face->family_name, static_cast<std::uint32_t>(c)));
    }
    const FT_Face face = source->face->face;
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_MONOCHROME | FT_LOAD_TARGET_MONO) != 0) {
      throw std::runtime_error(fmt::format("cannot render U+{:04X}", static_cast<std::uint32_t>(c)));
    }
    const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    for (unsigned r = 0; r < bm.rows; ++r) {
      const int y = ascent - slot->bitmap_top + static_cast<int>(r);
      if (y < 0 || y >= static_cast<int>(rows)) continue;
      for (unsigned col = 0; col < bm.width; ++col) {
        const int x = slot->bitmap_left + static_cast<int>(col) + source->shift;
        if (x < 0 || x > 7) continue;
        const unsigned char byte = bm.buffer[static_cast<std::ptrdiff_t>(r) * bm.pitch + col / 8];
        if ((byte >> (7 - col % 8) & 1) != 0)
          out[g * rows + static_cast<unsigned>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
      }
    }
    if (source->bold) {
      for (std::uint32_t r = 0; r < rows; ++r) out[g * rows + r] = embolden(out[g * rows + r]);
    }
  }
  return out;
}

// Moves every glyph of `rows`-row glyphs up by `by` rows, so that all letters keep one baseline;
// ink in the rows that leave the top (the dots of an umlaut) stays on the top row.
Bytes raised(Bytes glyphs, std::uint32_t rows, std::uint32_t by) {
  for (std::size_t g = 0; g < glyphs.size() / rows; ++g) {
    const auto first = glyphs.begin() + static_cast<std::ptrdiff_t>(g * rows);
    std::uint8_t above = 0;
    for (std::uint32_t r = 0; r < by && r < rows; ++r) above = static_cast<std::uint8_t>(above | first[r]);
    std::rotate(first, first + by, first + rows);
    std::fill(first + (rows - by), first + rows, std::uint8_t{0});
    first[0] = static_cast<std::uint8_t>(first[0] | above);
  }
  return glyphs;
}

// Moves every glyph whose top row is empty up by one row; a glyph with ink there (the dots of an
// umlaut over a capital) stays.
Bytes lifted(Bytes glyphs, std::uint32_t rows) {
  for (std::size_t g = 0; g < glyphs.size() / rows; ++g) {
    const auto first = glyphs.begin() + static_cast<std::ptrdiff_t>(g * rows);
    if (first[0] != 0) continue;
    std::rotate(first, first + 1, first + rows);
  }
  return glyphs;
}

// Moves every glyph to the left edge of its cell (no blank column before its first stroke).
Bytes left_aligned(Bytes glyphs, std::uint32_t rows) {
  for (std::size_t g = 0; g < glyphs.size() / rows; ++g) {
    const auto first = glyphs.begin() + static_cast<std::ptrdiff_t>(g * rows);
    std::uint8_t used = 0;
    for (std::uint32_t r = 0; r < rows; ++r) used = static_cast<std::uint8_t>(used | first[r]);
    if (used == 0) continue;
    while ((used & 0x80) == 0) {
      used = static_cast<std::uint8_t>(used << 1);
      for (std::uint32_t r = 0; r < rows; ++r) first[r] = static_cast<std::uint8_t>(first[r] << 1);
    }
  }
  return glyphs;
}

// The small 8-row font's digits, six rows high from the cell's corner like its capitals and,
// but for the zero and the nine, four pixels wide like them, so that a number reads as one word
// ("40", "MODEL 14"). A chart writes its scale labels two rows above the tick that points at
// them, the tick filling the last two columns of the second digit's cell: every digit leaves its
// fourth column blank on its third row, so the tick stands one pixel apart from it on its row.
// The zero and the nine, whose upright would meet the tick there, are three pixels wide, which
// also tells the zero from the O. Any two digits differ in four pixels or more. The lowest label
// of the sales bar's first stage still ends on the row above the bar's lower edge, which lies
// four rows below the chart.
Bytes with_small_digits(Bytes glyphs) {
  static constexpr std::array<std::array<std::string_view, 6>, 10> kDigits{{
      {".X..", "X.X.", "X.X.", "X.X.", "X.X.", ".X.."},
      {"..X.", ".XX.", "..X.", "..X.", "..X.", "XXXX"},
      {".XX.", "X..X", "..X.", ".X..", "X...", "XXXX"},
      {"XXX.", "...X", ".XX.", "...X", "...X", "XXX."},
      {"..X.", ".XX.", "X.X.", "XXXX", "..X.", "..X."},
      {"XXXX", "X...", "XXX.", "...X", "...X", "XXX."},
      {"..X.", ".X..", "XXX.", "X..X", "X..X", ".XX."},
      {"XXXX", "...X", "..X.", "..X.", ".X..", ".X.."},
      {".XX.", "X..X", ".XX.", "X..X", "X..X", ".XX."},
      {".X..", "X.X.", "X.X.", ".XX.", "..X.", "XX.."},
  }};
  for (std::size_t d = 0; d < kDigits.size(); ++d) {
    const auto at = glyphs.begin() + static_cast<std::ptrdiff_t>(('0' + d - 32) * 8);
    std::fill_n(at, 8, std::uint8_t{0});
    for (std::size_t r = 0; r < kDigits[d].size(); ++r) {
      for (std::size_t c = 0; c < kDigits[d][r].size(); ++c) {
        if (kDigits[d][r][c] == 'X') at[static_cast<std::ptrdiff_t>(r)] |= static_cast<std::uint8_t>(0x80 >> c);
      }
    }
  }
  return glyphs;
}

// The scroll arrows of the list windows, written as two cells each ("vw" up, "xy" down, codes
// without a character): a triangle eleven pixels wide at its base, its point in the eighth
// column of the pair, over rows 4 to 9.
Bytes with_scroll_arrows(Bytes glyphs) {
  const auto cell = [&glyphs](char code) { return glyphs.begin() + static_cast<std::ptrdiff_t>((code - 32) * 16); };
  for (const bool up : {true, false}) {
    const auto left = cell(up ? 'v' : 'x');
    const auto right = cell(up ? 'w' : 'y');
    for (int r = 0; r <= 5; ++r) {
      const int half = up ? r : 5 - r;
      std::uint16_t bits = 0;
      for (int c = 7 - half; c <= 7 + half; ++c) bits = static_cast<std::uint16_t>(bits | (0x8000 >> c));
      left[4 + r] = static_cast<std::uint8_t>(bits >> 8);
      right[4 + r] = static_cast<std::uint8_t>(bits & 0xFF);
    }
  }
  return glyphs;
}

// .M16 records: two glyphs of 16 rows side by side, the even glyph in the even bytes.
Bytes m16_file(const Bytes& rows) {
  Bytes out(rows.size());
  const std::size_t glyphs = rows.size() / 16;
  for (std::size_t g = 0; g < glyphs; ++g) {
    for (std::size_t k = 0; k < 16; ++k) out[g / 2 * 32 + g % 2 + 2 * k] = rows[g * 16 + k];
  }
  return out;
}

std::map<std::string, Bytes> make_fonts() {
  const Library lib;
  std::map<std::string, Bytes> files;
  const Face bold16(lib.lib, kTerminusBold, 16);
  const Face normal16(lib.lib, kTerminusNormal, 16);
  files["ASC16L.M16"] = m16_file(with_scroll_arrows(rasterise({{&bold16}}, 16, kGlyphs16)));
  // The small 16-row font holds its capitals and digits in the top ten rows, all that the status
  // clock shows of a glyph.
  files["ASC16S.M16"] = m16_file(raised(rasterise({{&normal16}}, 16, kGlyphs16), 16, 2));
  const Face fixed(lib.lib, kFixed5x8, 8);
  const Face clean_bold(lib.lib, kCleanBold8x8, 8);
  files["ASC08L.M08"] = rasterise({{&clean_bold}, {&fixed, true, 1}}, 8, kGlyphs8);
  // The small 8-row font holds its capitals in rows 0 to 5 from the cell's left edge, so that a
  // caption fits the six-row box drawn behind it (the program writes the dots of an umlaut above
  // the capital itself).
  files["ASC08S.M08"] = with_small_digits(left_aligned(lifted(rasterise({{&fixed}}, 8, kGlyphs8), 8), 8));
  return files;
}

}  // namespace

const std::map<std::string, Bytes>& font_files() {
  static const std::map<std::string, Bytes> files = make_fonts();
  return files;
}

formats::BitmapFont font(const std::string& name) {
  const Bytes& bytes = font_files().at(name);
  const formats::MemorySource source(name, bytes);
  const formats::FontVariant variant = formats::font_variant_from_name(name);
  return name.ends_with(".M16") ? formats::read_m16(source, variant) : formats::read_m08(source, variant);
}

}  // namespace vlk::content::fixtures::art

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
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <stdexcept>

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
    const char32_t c = character_of(static_cast<std::uint8_t>(g + 32));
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
  files["ASC16L.M16"] = m16_file(rasterise({{&bold16}}, 16, kGlyphs16));
  // The small 16-row font holds its capitals and digits in the top ten rows, all that the status
  // clock shows of a glyph.
  files["ASC16S.M16"] = m16_file(raised(rasterise({{&normal16}}, 16, kGlyphs16), 16, 2));
  const Face fixed(lib.lib, kFixed5x8, 8);
  const Face clean_bold(lib.lib, kCleanBold8x8, 8);
  files["ASC08L.M08"] = rasterise({{&clean_bold}, {&fixed, true, 1}}, 8, kGlyphs8);
  files["ASC08S.M08"] = rasterise({{&fixed}}, 8, kGlyphs8);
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

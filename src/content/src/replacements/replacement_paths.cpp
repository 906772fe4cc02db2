/*
 * Names the files that can replace a game asset, reads HD art paths back into scale and asset, and
 * judges whether a decoded PNG or a font sheet fits the game. File names go through vfs_key first,
 * so spellings that it folds together lead to the same replacement. The two PNG checks return the
 * reason for a refusal as text and nothing when the image is accepted, while the font sheet reader
 * throws ContentError. Nothing here opens a file or keeps state: callers pass in bytes or decoded
 * images.
 */
#include <vlk/content/replacement_paths.hpp>

#include <algorithm>
#include <array>
#include <set>

#include <fmt/format.h>

#include <vlk/content/edition.hpp>
#include <vlk/content/vfs.hpp>
#include <vlk/formats/game_text.hpp>

#include "checks.hpp"

namespace vlk::content {

namespace {

// File name, cell height and glyph count. The names stand in the upper-case form that vfs_key
// gives, since find_game_font compares them with such a key. Glyph 0 is code 0x20, so 68 glyphs
// cover 0x20 to 0x63.
constexpr std::array<GameFont, 4> kGameFonts = {{
    {"ASC16L.M16", 16, 128},
    {"ASC16S.M16", 16, 128},
    {"ASC08L.M08", 8, 68},
    {"ASC08S.M08", 8, 68},
}};

// parse_hd_art_path repeats these bounds as the characters '2' and '4', and replacements.cpp has
// its own pair; change them together.
constexpr std::int32_t kMinHdScale = 2;
constexpr std::int32_t kMaxHdScale = 4;
constexpr std::uint32_t kSheetWidth = 128;

// The game's 6-bit palette value of an 8-bit component.
unsigned six_bit(unsigned v) { return (v * 63 + 127) / 255; }

std::string to_utf8(std::uint8_t code) { return formats::game_text_to_utf8(std::string(1, static_cast<char>(code))); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void refuse(std::string text) { throw ContentError(std::move(text)); }

}  // namespace

namespace detail {

// The test of the entry count must stay before the palette loop, which reads the same index from
// the game palette. A palette shorter than the game's is accepted as long as its entries match and
// no pixel points past its end.
std::optional<std::string> check_indexed(const DecodedPng& png, std::uint32_t width, std::uint32_t height,
                                         const formats::Palette& palette) {
  if (png.color_type != 3) {
    return fmt::format(
        "{} PNG; pictures and sprites at the original size must be indexed (colour type 3) with the original's palette "
        "(true colour is for HD art below hd/<k>x/)",
        png.true_colour() ? "true-colour" : "greyscale");
  }
  if (png.image.width != width || png.image.height != height) {
    return fmt::format("size {} x {}, the original is {} x {}", png.image.width, png.image.height, width, height);
  }
  if (png.palette.size() > formats::Palette::kColors) {
    return fmt::format("{} palette entries, at most {}", png.palette.size(), formats::Palette::kColors);
  }
  for (std::size_t i = 0; i < png.palette.size(); ++i) {
    const formats::Rgb& p = png.palette[i];
    const formats::Rgb& g = palette.colors[i];
    // Two ways of widening 6 bits to 8 are accepted. For a game value of 255 the step is 63: 252
    // passes through 252 / 4 = 63, although six_bit(252) is 62. For a game value of 4 the step is
    // 1: 3 passes through six_bit(3) = 1, although 3 / 4 is 0.
    const auto matches = [](unsigned ours, unsigned game) {
      const unsigned want = six_bit(game);
      return ours / 4 == want || six_bit(ours) == want;
    };
    if (!matches(p.r, g.r) || !matches(p.g, g.g) || !matches(p.b, g.b)) {
      return fmt::format("palette entry {} is ({}, {}, {}), the original palette has ({}, {}, {})", i, p.r, p.g, p.b,
                         g.r, g.g, g.b);
    }
  }
  if (!png.image.pixels.empty()) {
    const unsigned top = *std::max_element(png.image.pixels.begin(), png.image.pixels.end());
    if (top >= png.palette.size()) {
      return fmt::format("a pixel uses index {}, the PNG palette has only {} entries", top, png.palette.size());
    }
  }
  return std::nullopt;
}

}  // namespace detail

std::span<const GameFont> game_fonts() { return kGameFonts; }

const GameFont* find_game_font(std::string_view file) {
  const std::string key = vfs_key(file);
  for (const GameFont& font : kGameFonts) {
    if (font.file == key) return &font;
  }
  return nullptr;
}

// A scale below 1 counts as 1. Scale 3 gives 9 * 307200 = 2764800.
std::uint64_t hd_art_pixel_budget(std::int32_t scale) {
  const auto s = static_cast<std::uint64_t>(std::max(scale, 1));
  return s * s * 307200;
}

// Sheets count from 1 and entries from 0, with 64 to a sheet: sprite 130 is sprites/T03.X32/2.png.
// parse_hd_art_path undoes this, so the two must change together.
std::string sprite_replacement_path(std::uint64_t sprite) {
  return fmt::format("sprites/T{:02}.X32/{}.png", sprite / 64 + 1, sprite % 64);
}

std::string hd_sprite_path(std::uint64_t sprite, std::int32_t scale) {
  return fmt::format("hd/{}x/{}", scale, sprite_replacement_path(sprite));
}

std::string picture_replacement_path(std::string_view file) { return fmt::format("pictures/{}.png", vfs_key(file)); }

std::string hd_picture_path(std::string_view file, std::int32_t scale) {
  return fmt::format("hd/{}x/{}", scale, picture_replacement_path(file));
}

// No bank and bank 0 are different files: the first is a PNG directly in palettes, the second is
// 0.png in a folder named after the file.
std::string palette_replacement_path(std::string_view file, std::optional<std::uint64_t> bank) {
  if (!bank) return fmt::format("palettes/{}.png", vfs_key(file));
  return fmt::format("palettes/{}/{}.png", vfs_key(file), *bank);
}

std::string font_replacement_path(std::string_view file) { return fmt::format("fonts/{}.png", vfs_key(file)); }

std::string font_metrics_path(std::string_view file) { return fmt::format("fonts/{}.json", vfs_key(file)); }

// The order is a ranking: within one layer, Replacements::candidates puts .wav before .ogg before
// .flac.
std::vector<std::string> sound_replacement_paths(std::string_view file) {
  const std::string name = vfs_key(file);
  return {fmt::format("sounds/{}.wav", name), fmt::format("sounds/{}.ogg", name), fmt::format("sounds/{}.flac", name)};
}

std::vector<std::string> music_replacement_paths(std::int32_t music) {
  // Track numbers are one above music numbers, so music 1 is TRACK02. The sum is done in 64 bits
  // because the largest int32 plus one would overflow.
  const std::int64_t track = std::int64_t{music} + 1;
  return {fmt::format("music/TRACK{:02}.wav", track), fmt::format("music/TRACK{:02}.ogg", track),
          fmt::format("music/TRACK{:02}.flac", track)};
}

// Takes apart what hd_picture_path and hd_sprite_path build, and gives nothing for a path of
// another shape. HD/2X/SPRITES/T03.X32/2.PNG yields scale 2 and sprite 2 * 64 + 2 = 130.
std::optional<HdArtPath> parse_hd_art_path(std::string_view path) {
  const std::string key = vfs_key(path);
  // The length test comes first so that the fixed positions read after it exist.
  if (key.size() <= 7 || key.compare(0, 3, "HD/") != 0 || key[3] < '2' || key[3] > '4' || key.compare(4, 2, "X/") != 0 ||
      key.compare(key.size() - 4, 4, ".PNG") != 0) {
    return std::nullopt;
  }
  HdArtPath hd;
  hd.scale = key[3] - '0';
  if (key.size() < 10) return std::nullopt;  // no room for a middle part
  const std::string_view middle = std::string_view(key).substr(6, key.size() - 10);
  constexpr std::string_view kPictures = "PICTURES/";
  constexpr std::string_view kSprites = "SPRITES/T0";
  if (middle.size() > 8 && middle.starts_with(kPictures)) {
    const std::string_view file = middle.substr(kPictures.size());
    if (file.empty() || file.find('/') != std::string_view::npos) return std::nullopt;
    hd.kind = HdArtPath::Kind::picture;
    hd.file = std::string(file);
    return hd;
  }
  // The prefix takes 10 characters, the sheet digit is at 10, .X32/ at 11 to 15 and the entry
  // starts at 16, so more than 16 characters are needed.
  if (middle.starts_with(kPictures) || middle.size() <= 16 || !middle.starts_with(kSprites)) return std::nullopt;
  const char sheet = middle[kSprites.size()];
  if (sheet < '1' || sheet > '8' || middle.substr(kSprites.size() + 1, 5) != ".X32/") return std::nullopt;
  const std::string_view entry = middle.substr(kSprites.size() + 6);
  if (entry.empty() || entry.size() > 2 || !std::all_of(entry.begin(), entry.end(), is_digit)) return std::nullopt;
  // 05 is refused because sprite_replacement_path writes 5, which keeps one spelling for a sprite.
  if (entry.size() == 2 && entry[0] == '0') return std::nullopt;
  const int number = entry.size() == 1 ? entry[0] - '0' : (entry[0] - '0') * 10 + (entry[1] - '0');
  if (number >= 64) return std::nullopt;
  hd.kind = HdArtPath::Kind::sprite;
  hd.sprite_id = static_cast<std::uint64_t>(sheet - '1') * 64 + static_cast<std::uint64_t>(number);
  return hd;
}

std::optional<std::string> check_hd_png(const DecodedPng& png, std::int32_t scale, bool sprite) {
  if (png.color_type != 2 && png.color_type != 3 && png.color_type != 6) {
    return std::string("greyscale PNG; HD art is indexed (colour type 3) with the reference palette or 8-bit RGB / RGBA");
  }
  if (png.colour_key) {
    return std::string("RGB PNG with a transparent colour (tRNS); use RGBA with alpha 0 for transparent pixels");
  }
  // Must come before the remainders below, which would divide by zero at scale 0.
  if (scale < kMinHdScale || scale > kMaxHdScale) {
    return fmt::format("scale {}, allowed {}..{}", scale, kMinHdScale, kMaxHdScale);
  }
  const auto k = static_cast<std::uint32_t>(scale);
  const std::uint32_t width = png.image.width;
  const std::uint32_t height = png.image.height;
  if (width % k != 0 || height % k != 0) {
    return fmt::format("size {} x {} is not a multiple of the scale {}", width, height, scale);
  }
  if (sprite && width != 32 * k) return fmt::format("width {}; a sprite at {}x is {} pixels wide", width, scale, 32 * k);
  if (png.true_colour()) {
    // There are four bytes to a pixel. With a width of 64, i = 70 is reported as pixel (6, 1).
    for (std::size_t i = 0; i * 4 + 3 < png.rgba.size(); ++i) {
      const std::uint8_t alpha = png.rgba[i * 4 + 3];
      if (alpha == 255 || (sprite && alpha == 0)) continue;
      return fmt::format("pixel ({}, {}) has alpha {}; {}", i % width, i / width, alpha,
                         sprite ? "only 0 (transparent) and 255 are allowed" : "pictures are opaque (alpha 255 everywhere)");
    }
    return std::nullopt;
  }
  if (!png.image.pixels.empty()) {
    const unsigned top = *std::max_element(png.image.pixels.begin(), png.image.pixels.end());
    if (top >= png.palette.size()) {
      return fmt::format("a pixel uses index {}, the PNG palette has only {} entries", top, png.palette.size());
    }
  }
  // The alpha list may be shorter than the palette, and entries beyond it are not tested. Index 0
  // of a sprite is skipped, as it is the transparent one whatever its alpha says.
  for (std::size_t i = sprite ? 1 : 0; i < png.alpha.size(); ++i) {
    if (png.alpha[i] == 255) continue;
    return fmt::format("palette index {} has alpha {}; {}", i, png.alpha[i],
                       sprite ? "only index 0 is transparent in a sprite" : "pictures are opaque");
  }
  return std::nullopt;
}

// Cuts a sheet into glyphs of one byte per pixel row, keyed by code minus 0x20. metrics may be
// null, and a refusal leaves no partial result.
FontSheet read_font_sheet(std::span<const std::uint8_t> bytes, const FontMetrics* metrics, const GameFont& font,
                          const std::string& label) {
  if (font.cell_height == 0 || font.glyph_count == 0) refuse(label + ": the font has no glyphs");
  // A metrics cell_height of 0 counts as not given.
  if (metrics != nullptr && metrics->cell_height != 0 && metrics->cell_height != font.cell_height) {
    refuse(fmt::format("metrics cell_height {}, the game's {} has {}", metrics->cell_height, font.file, font.cell_height));
  }
  // Rounded up to whole rows of 16: 68 glyphs need 5 rows, 128 need 8. It also sets the pixel
  // limit given to the decoder, 128 * 8 * 5 = 5120 for a font of 68 glyphs and height 8.
  const std::uint32_t max_rows = (font.glyph_count + 15) / 16;
  const DecodedPng png =
      decode_png(bytes, label, PngExpect{kSheetWidth, 0, std::uint64_t{kSheetWidth} * font.cell_height * max_rows});
  if (png.bit_depth != 1) refuse(fmt::format("bit depth {}; a font sheet is a 1-bit PNG", png.bit_depth));
  const std::uint32_t height = png.image.height;
  if (height == 0 || height % font.cell_height != 0 || height / font.cell_height > max_rows) {
    refuse(fmt::format("size {} x {}; a sheet of {} is {} pixels wide and 1 to {} rows of {} pixels high ({} to {} pixels)",
                       png.image.width, height, font.file, kSheetWidth, max_rows, font.cell_height, font.cell_height,
                       max_rows * font.cell_height));
  }
  const std::uint64_t cells = std::uint64_t{height / font.cell_height} * 16;
  // Cell 17 of a 16-pixel font starts at x 8, y 16. The leftmost pixel becomes the highest bit, so
  // a set pixel in column 2 adds 0x20 to its row.
  const auto cell_rows = [&](std::uint64_t cell) {
    std::vector<std::uint8_t> rows(font.cell_height, 0);
    const std::uint64_t x0 = (cell % 16) * 8;
    const std::uint64_t y0 = (cell / 16) * font.cell_height;
    for (std::uint32_t r = 0; r < font.cell_height; ++r) {
      for (std::uint32_t c = 0; c < 8; ++c) {
        if (png.image.pixels[(y0 + r) * kSheetWidth + x0 + c] != 0) rows[r] |= static_cast<std::uint8_t>(0x80u >> c);
      }
    }
    return rows;
  };
  FontSheet sheet;
  // With a character list, cell i belongs to the i-th listed character, in whatever order they
  // come. Listed characters are taken even when blank, and cells after the end of the list are
  // ignored.
  if (metrics != nullptr && metrics->glyphs) {
    const std::string& list = *metrics->glyphs;
    if (list.size() > cells) refuse(fmt::format("metrics list {} characters, the sheet has {} cells", list.size(), cells));
    for (std::size_t i = 0; i < list.size(); ++i) {
      const auto code = static_cast<std::uint8_t>(list[i]);
      if (code < 0x20 || code >= 0x20 + font.glyph_count) {
        refuse(fmt::format("metrics character {} (\"{}\") is not in the game's {} (codes 0x20 to 0x{:02X})", i + 1,
                           to_utf8(code), font.file, font.glyph_count + 31));
      }
      if (!sheet.glyphs.emplace(code - 0x20u, cell_rows(i)).second) {
        refuse(fmt::format("metrics list \"{}\" twice", to_utf8(code)));
      }
    }
    return sheet;
  }
  // Without a list, cell c is code 0x20 + c. Blank cells are left out so that the game's own glyph
  // can stay; cell 0 is the space, which is meant to be blank. Five rows have 80 cells, so the
  // glyph count ends the loop for a font of 68.
  for (std::uint64_t c = 0; c < std::min<std::uint64_t>(cells, font.glyph_count); ++c) {
    std::vector<std::uint8_t> rows = cell_rows(c);
    const bool blank = std::all_of(rows.begin(), rows.end(), [](std::uint8_t b) { return b == 0; });
    if (blank && c != 0) continue;
    sheet.glyphs.emplace(c, std::move(rows));
  }
  return sheet;
}

std::vector<std::string> missing_characters(const FontSheet& sheet, const GameFont& font) {
  std::vector<std::string> missing;
  // The bound of 224 keeps the code within one byte: 32 + 223 = 255.
  for (unsigned code = 0x20; code - 32 < font.glyph_count && code - 32 < 224; ++code) {
    const std::string text = to_utf8(static_cast<std::uint8_t>(code));
    if (text == "\xEF\xBF\xBD") continue;  // not in the code page
    if (!sheet.glyphs.contains(code - 32)) missing.push_back(text);
  }
  return missing;
}

std::vector<std::string> missing_umlauts(const FontSheet& sheet, const GameFont& font) {
  std::vector<std::string> missing;
  // These codes are glyphs 70 to 73, so a font with 68 glyphs has none of them and yields an empty
  // list.
  for (const unsigned code : {0x66u, 0x67u, 0x68u, 0x69u}) {
    if (code - 32 < font.glyph_count && !sheet.glyphs.contains(code - 32)) {
      missing.push_back(to_utf8(static_cast<std::uint8_t>(code)));
    }
  }
  return missing;
}

}  // namespace vlk::content

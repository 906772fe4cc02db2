#pragma once
// Where a mod's replacement art and sound lie, how their names follow from the game asset they
// replace, and the checks that HD art and font sheets must pass before they are used.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/content/png_decode.hpp>

namespace vlk::content {

// One font file of the game; glyph n draws the character of game code n + 32.
struct GameFont {
  std::string_view file;
  std::uint32_t cell_height = 0;
  std::uint32_t glyph_count = 0;
};

// The four game fonts.
std::span<const GameFont> game_fonts();
// The game font of that file name in any case, or null.
const GameFont* find_game_font(std::string_view file);

// What a mod's fonts/<FONT>.json says about its sheet: a cell height (0: the game font's) and,
// optionally, the characters of its cells in order, in the game's code page.
struct FontMetrics {
  std::uint32_t cell_height = 0;
  std::optional<std::string> glyphs;
};

// The glyphs cut from a font sheet: glyph index (game code - 32) -> one byte per pixel row, the
// most significant bit the leftmost pixel, a set bit ink. An absent index has no glyph.
struct FontSheet {
  std::map<std::uint64_t, std::vector<std::uint8_t>> glyphs;
};

struct HdArtPath {
  enum class Kind : std::uint8_t { picture = 0, sprite = 1 };
  Kind kind = Kind::picture;
  std::int32_t scale = 0;       // 2, 3 or 4
  std::string file;             // a picture's game file name, upper case, without ".PNG"
  std::uint64_t sprite_id = 0;  // a sprite's number (64 per sheet T01.X32 .. T08.X32)
};

// The largest HD art accepted at a scale: max(scale, 1)^2 x 640 x 480 pixels.
std::uint64_t hd_art_pixel_budget(std::int32_t scale);

// Paths below a layer's root; game file names are upper-cased.
std::string sprite_replacement_path(std::uint64_t sprite);
std::string hd_sprite_path(std::uint64_t sprite, std::int32_t scale);
std::string picture_replacement_path(std::string_view file);
std::string hd_picture_path(std::string_view file, std::int32_t scale);
std::string palette_replacement_path(std::string_view file, std::optional<std::uint64_t> bank = std::nullopt);
std::string font_replacement_path(std::string_view file);
std::string font_metrics_path(std::string_view file);
// The three candidates in the order they are tried: .wav, .ogg, .flac.
std::vector<std::string> sound_replacement_paths(std::string_view file);
// Music n is CD audio track n + 1.
std::vector<std::string> music_replacement_paths(std::int32_t music);

// An HD art path (hd/<k>x/pictures/<FILE>.png or hd/<k>x/sprites/T0<s>.X32/<n>.png), or nothing.
std::optional<HdArtPath> parse_hd_art_path(std::string_view path);

// Nothing when the PNG is acceptable HD art at that scale, else the reason.
std::optional<std::string> check_hd_png(const DecodedPng& png, std::int32_t scale, bool sprite);

// Cuts a 1-bit font sheet into glyphs. Throws ContentError for a sheet or metrics that do not fit
// the font, and the decoder's FormatError for a damaged or mis-sized PNG.
FontSheet read_font_sheet(std::span<const std::uint8_t> bytes, const FontMetrics* metrics, const GameFont& font,
                          const std::string& label);

// The characters (UTF-8, one each, in code order) that the font has and the sheet lacks.
std::vector<std::string> missing_characters(const FontSheet& sheet, const GameFont& font);
// Of Ä, Ö, Ü and ß, those that the font has and the sheet lacks.
std::vector<std::string> missing_umlauts(const FontSheet& sheet, const GameFont& font);

}  // namespace vlk::content

/*
 * Checks what check_mod_assets reports about fonts, sounds and music of a mod. Font sheets are
 * drawn with ImageMagick and sounds made with sox and oggenc, then read back as byte strings and
 * written into a folder package. The helper check reads that package and turns the results into
 * plain values, so that whole lists can be compared, order included. Two tests go around it: one
 * needs to change a file between reading the package and checking it, the other calls
 * parse_font_metrics directly.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <string>
#include <vector>

#include <vlk/content/edition.hpp>
#include <vlk/mods/asset_check.hpp>
#include <vlk/mods/package_layer.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "mod_kit.hpp"

namespace vlk::mods {
namespace {

using vlk::testing::shell_quote;
using vlk::testing::TempDir;

// Binary files are carried in strings, because that is the form in which the package helpers take
// file contents.
std::string text_of(const std::filesystem::path& path) {
  const auto bytes = vlk::testing::read_file(path);
  return {bytes.begin(), bytes.end()};
}

// A font sheet drawn by ImageMagick: 128 pixels wide, `rows` rows of `cell` pixels, one white
// (inked) pixel in every cell that `ink` takes. 1-bit unless `depth` says otherwise.
std::string sheet(const TempDir& dir, int rows, int cell, const std::function<bool(int)>& ink, int depth = 1) {
  std::string points;
  // A row has 16 cells of 8 pixels, which gives the 128 pixels of width. Cell 33 of a sheet with
  // 16 pixel cells lies in column 1, row 2, so its dot is at 1 * 8 + 1 = 9 across and 2 * 16 + 1 =
  // 33 down.
  for (int c = 0; c < rows * 16; ++c) {
    if (ink(c)) points += fmt::format("point {},{} ", (c % 16) * 8 + 1, (c / 16) * cell + 1);
  }
  const auto out = dir / "sheet.png";
  // The bit depth is forced for the 8-bit sheet, since a picture of pure black and white could
  // otherwise be stored with fewer bits and the test for the depth would miss its point.
  const std::string type = depth == 1 ? "-depth 1 -type bilevel"
                                      : "-define png:bit-depth=8 -define png:color-type=0";
  // With no inked cell the -draw option is dropped altogether, which leaves an all black sheet.
  vlk::testing::sh(fmt::format("convert -size 128x{} xc:black -fill white {} {} png:{}", rows * cell,
                               points.empty() ? "" : "-draw " + shell_quote(points), type, shell_quote(out.string())));
  return text_of(out);
}

// A sound made by sox with the given format options, as the bytes of `name` (its extension
// chooses the file type).
std::string sound(const TempDir& dir, const std::string& name, const std::string& options) {
  const auto out = dir / name;
  // -n means no input file: the sound is synthesised, a sine of 440 Hz lasting 0.2 seconds. The
  // options stand directly before the output name, so sox applies them to the file it writes.
  vlk::testing::sh(fmt::format("sox -n {} {} synth 0.2 sine 440", options, shell_quote(out.string())));
  return text_of(out);
}

// One reported problem in a form that can be compared and written as a literal in the expected
// lists.
struct Finding {
  bool warning;
  std::string file;
  std::string message;
  bool operator==(const Finding&) const = default;
};

// GoogleTest finds this function by its name and prints findings as text when a comparison fails.
void PrintTo(const Finding& f, std::ostream* os) {
  *os << (f.warning ? "warning " : "error ") << f.file << ": " << f.message;
}

// Writes the files with a manifest as a new package and returns the findings in the order
// reported. The counter gives each call a folder of its own (assets1, assets2 and so on), so files
// of an earlier call with the same TempDir cannot leak into the next package.
std::vector<Finding> check(const TempDir& dir, const kit::Files& files) {
  static int count = 0;
  kit::Files all = files;
  all.emplace_back("mod.json", kit::manifest_json("assets"));
  const Package package = kit::read(kit::write_folder_mod(dir / "mods", fmt::format("assets{}", ++count), all));
  std::vector<Finding> out;
  for (const auto& f : check_mod_assets(package, default_mod_limits())) out.push_back({f.warning, f.file, f.message});
  return out;
}

// A cell's number is the character's code less 0x20: 0x66 becomes 0x46, and 'A' (0x41) becomes
// 0x21 = 33, the cell left out of one sheet below.
constexpr std::string_view kUmlautCells = "\x46\x47\x48\x49";  // cells of the codes 0x66..0x69

// The largest sheet has 8 * 16 = 128 cells, so a cell number is at most 127 and fits a char.
bool umlaut_cell(int c) { return kUmlautCells.find(static_cast<char>(c)) != std::string_view::npos; }

TEST(CheckModAssets, FontSheetsMadeByImageMagick) {
  vlk::testing::require_tools({"convert"});
  TempDir dir;
  const std::string full = sheet(dir, 8, 16, [](int) { return true; });
  const std::string no_umlauts = sheet(dir, 8, 16, [](int c) { return !umlaut_cell(c); });
  const std::string gaps = sheet(dir, 8, 16, [](int c) { return !umlaut_cell(c) && c != 33; });  // 'A' missing
  // Five rows of 16 make 80 cells, enough to hold the umlauts in cells 70 to 73. This sheet and
  // the next differ only in bit depth, so the error for the first must come from the depth.
  const std::string deep = sheet(dir, 5, 8, [](int) { return true; }, 8);
  const std::string small = sheet(dir, 5, 8, [](int) { return true; });
  // Upper and lower case are mixed in names and extensions on purpose; such names still count as
  // fonts. The last entry has an extension but no font name before it.
  const auto findings = check(dir, {{"fonts/ASC16L.M16.png", full},
                                    {"fonts/asc16s.m16.PNG", no_umlauts},
                                    {"fonts/ASC08L.m08.png", deep},
                                    {"fonts/ASC08S.M08.png", small},
                                    {"fonts/readme.txt", "x"},
                                    {"fonts/ASC12X.M16.png", full},
                                    {"fonts/.png", full}});
  const std::string not_font =
      "not a font file of the game (expected fonts/<FONT>.png and optionally fonts/<FONT>.json, FONT = ASC16L.M16, "
      "ASC16S.M16, ASC08L.M08 or ASC08S.M08)";
  // The two complete 1-bit sheets, ASC16L and ASC08S, do not appear. A sheet lacking just the
  // umlauts gets the warning about them and no list of missing characters.
  EXPECT_EQ(findings, (std::vector<Finding>{
                          {false, "fonts/.png", not_font},
                          {false, "fonts/ASC08L.m08.png", "bit depth 8; a font sheet is a 1-bit PNG"},
                          {false, "fonts/ASC12X.M16.png", not_font},
                          {true, "fonts/asc16s.m16.PNG", "no glyphs for the umlauts Ä Ö Ü ß: German texts show the game font's"},
                          {false, "fonts/readme.txt", not_font},
                      }));
  // As soon as something besides the umlauts is missing, a second finding lists everything,
  // umlauts included: 'A' and the four of them make 5.
  const auto both = check(dir, {{"fonts/ASC16L.M16.png", gaps}});
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].message, "no glyphs for the umlauts Ä Ö Ü ß: German texts show the game font's");
  EXPECT_EQ(both[1].message, "5 of the game's characters have no glyph and keep the game font's: A Ä Ö Ü ß");
}

TEST(CheckModAssets, FontMetricsWithAndWithoutTheirSheet) {
  vlk::testing::require_tools({"convert"});
  TempDir dir;
  // A single row of 16 cells with ink in the first three, so which characters exist depends wholly
  // on the metrics file beside it.
  const std::string three = sheet(dir, 1, 16, [](int c) { return c < 3; });
  // Metrics that place A, B and C in the first cells: the blank is missing, listed as (space).
  const auto listed = check(dir, {{"fonts/ASC16L.M16.png", three}, {"fonts/asc16l.m16.json", R"({"glyphs": "ABC"})"}});
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].message, "no glyphs for the umlauts Ä Ö Ü ß: German texts show the game font's");
  // The count and the list must agree: the 69 characters named here and the three placed by the
  // metrics, A, B and C, make 72 in all.
  EXPECT_EQ(listed[1].message,
            "69 of the game's characters have no glyph and keep the game font's: (space) ! \" # $ % & ' ( ) * + , - . / "
            "0 1 2 3 4 5 6 7 8 9 : ; < = > ? @ D E F G H I J K L M N O P Q R S T U V W X Y Z [ \\ ] ^ _ ¿ ¡ ‰ Ä Ö Ü ß ▲");

  // A bad metrics file stops the sheet's examination; the error lands on the metrics file.
  const auto bad = check(dir, {{"fonts/ASC16L.M16.png", three}, {"fonts/ASC16L.M16.json", R"({"cell_height": 12})"}});
  // The sheet also lacks the umlauts, but no warning about them may appear next to the error.
  EXPECT_EQ(bad, (std::vector<Finding>{{false, "fonts/ASC16L.M16.json",
                                        R"(fonts/ASC16L.M16.json: "cell_height" is 12, allowed 8 or 16)"}}));

  // Metrics that will not be used are parsed all the same, so their author sees the mistake inside
  // them as well as the missing sheet.
  const auto alone = check(dir, {{"fonts/ASC16L.M16.json", R"({"name": 1})"}});
  EXPECT_EQ(alone, (std::vector<Finding>{
                       {true, "fonts/ASC16L.M16.json",
                        "metrics without a sheet: fonts/ASC16L.M16.png is missing, so the file is not used"},
                       {false, "fonts/ASC16L.M16.json",
                        R"(fonts/ASC16L.M16.json: unknown member "name"; allowed are "cell_height" and "glyphs")"},
                   }));
}

TEST(CheckModAssets, SoundsAndMusicMadeBySoxAndOggenc) {
  vlk::testing::require_tools({"sox", "oggenc"});
  TempDir dir;
  // Three channels: every decoder refuses them with its own text before the sound check runs, and
  // the finding carries that text.
  sound(dir, "a.wav", "-r 8000 -c 3 -b 16");
  // The Ogg file is encoded from the WAV that sox wrote just before, so that step has to come
  // first.
  vlk::testing::sh(fmt::format("oggenc -Q -o {} {}", shell_quote((dir / "a.ogg").string()),
                               shell_quote((dir / "a.wav").string())));
  const std::string three_channels = text_of(dir / "a.ogg");
  // 2000 Hz lies below the lowest rate allowed, 4000. The file decodes, so it is refused by the
  // sound check and not by a decoder.
  const std::string slow = sound(dir, "b.wav", "-r 2000 -c 1 -b 16");
  const std::string flac = sound(dir, "c.flac", "-r 44100 -c 2 -b 16");
  const std::string wav = sound(dir, "d.wav", "-r 22050 -c 1 -b 16");
  vlk::testing::sh(fmt::format("oggenc -Q -o {} {}", shell_quote((dir / "d.ogg").string()),
                               shell_quote((dir / "d.wav").string())));
  const std::string ogg = text_of(dir / "d.ogg");
  // Good files are mixed in: WHISTLE.VOC.ogg and track07.FLAC must give no finding, the latter
  // also showing that case does not matter. The entry under pictures/ holds no picture at all and
  // must be passed over.
  const auto findings = check(dir, {{"sounds/BELL.VOC.ogg", three_channels},
                                    {"sounds/HORN.CD.WAV", slow},
                                    {"sounds/WHISTLE.VOC.ogg", ogg},
                                    {"sounds/FOO.ogg", three_channels},
                                    {"sounds/BAR.txt", "x"},
                                    {"music/TRACK14.ogg", ogg},
                                    {"music/TRACK01.ogg", ogg},
                                    {"music/track07.FLAC", flac},
                                    {"music/THEME.txt", "x"},
                                    {"pictures/X.png", "not examined"}});
  // TRACK01 and TRACK14 lie just outside the range at either end. Their content is the sound
  // accepted as WHISTLE.VOC.ogg, so the number alone is at fault.
  const std::string tracks = "music files are music/TRACK02 to music/TRACK13 (the CD tracks the game plays)";
  // FOO.ogg is listed twice: a name that replaces nothing is a warning and does not stop the
  // content from being decoded, which gives the error after it.
  EXPECT_EQ(findings, (std::vector<Finding>{
                          {false, "music/THEME.txt", "not a music file (expected music/TRACK02..TRACK13 .wav, .ogg or .flac)"},
                          {false, "music/TRACK01.ogg", tracks},
                          {false, "music/TRACK14.ogg", tracks},
                          {false, "sounds/BAR.txt", "not a sound file (expected sounds/<FILE>.wav, .ogg or .flac)"},
                          {false, "sounds/BELL.VOC.ogg", "sounds/BELL.VOC.ogg: 3 channels; a sound is mono or stereo"},
                          {true, "sounds/FOO.ogg", "FOO is not a .VOC clip or a .CD message voice of the game: it replaces nothing"},
                          {false, "sounds/FOO.ogg", "sounds/FOO.ogg: 3 channels; a sound is mono or stereo"},
                          {false, "sounds/HORN.CD.WAV", "2000 Hz, allowed 4000..48000"},
                      }));
}

TEST(CheckModAssets, UnreadableAndUndecodableFiles) {
  TempDir dir;
  const auto root = kit::write_folder_mod(dir / "mods", "m", {{"mod.json", kit::manifest_json("mm")},
                                                               {"sounds/A.VOC.wav", "RIFF? not a wave"},
                                                               {"sounds/B.VOC.wav", "RIFF? not a wave"}});
  // The package is read here and not through check, because the next step has to fall between
  // reading and checking.
  const Package package = kit::read(root);
  // Both files had the same undecodable content when read. Changing one afterwards separates the
  // two failures: A reaches the decoder, B is stopped by its hash.
  dir.write("mods/m/sounds/B.VOC.wav", "changed");
  const auto findings = check_mod_assets(package, default_mod_limits());
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_FALSE(findings[0].warning);
  // Just the start is compared, as the rest of the text comes from the decoder.
  EXPECT_TRUE(findings[0].message.starts_with("sounds/A.VOC.wav")) << findings[0].message;
  EXPECT_EQ(findings[1].message, "sounds/B.VOC.wav changed since the package was scanned (hash differs)");
}

TEST(ParseFontMetrics, Texts) {
  const auto parse = [](const std::string& text) {
    return parse_font_metrics(std::vector<std::uint8_t>(text.begin(), text.end()), "fonts/F.json");
  };
  struct Row {
    std::string json;
    std::string error;
  };
  // Covers values of the wrong number, type or content, an unknown member, a file that is no
  // object and broken JSON. In the last row the comma is the second character, hence column 2.
  const std::vector<Row> rows = {
      {R"({"cell_height": 12})", R"(fonts/F.json: "cell_height" is 12, allowed 8 or 16)"},
      {R"({"cell_height": "8"})", R"(fonts/F.json: "cell_height" is "8", allowed 8 or 16)"},
      {R"({"glyphs": "Ab"})", R"(fonts/F.json: "glyphs" has characters the game's fonts do not have)"},
      {R"({"glyphs": ""})", R"(fonts/F.json: "glyphs" is "", expected a non-empty string)"},
      {R"({"name": "x"})", R"(fonts/F.json: unknown member "name"; allowed are "cell_height" and "glyphs")"},
      {"[]", "fonts/F.json: the file must hold a JSON object"},
      {"{,", "fonts/F.json: line 1, column 2: expected a quoted property name"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(vlk::testing::error_text<content::ContentError>([&] { parse(row.json); }), row.error) << row.json;
  }
  // The number may be written as 16.0, since its value counts and not its spelling. The glyphs are
  // UTF-8 in the file and come out in the game's own codes, one byte each.
  const content::FontMetrics m = parse(R"({"glyphs": "ÄB", "cell_height": 16.0})");
  EXPECT_EQ(m.cell_height, 16u);
  // The literal is split because B is a hexadecimal digit: written together, \x66B would be read
  // as one escape.
  EXPECT_EQ(m.glyphs, std::string("\x66" "B"));
  EXPECT_EQ(parse("{}").cell_height, 0u);
  // Missing glyphs leave the member unset, which differs from an empty string; that one is refused
  // in the rows above.
  EXPECT_FALSE(parse("{}").glyphs);

  std::string exact = "{}";
  // Spaces after the object are valid JSON, so the text can be padded to exactly the limit without
  // changing its meaning. One more space then makes 65537 bytes and must fail on size alone.
  exact.resize(kMaxFontMetricsBytes, ' ');
  EXPECT_NO_THROW(parse(exact));
  EXPECT_EQ(vlk::testing::error_text<content::ContentError>([&] { parse(exact + " "); }),
            "fonts/F.json: 65537 bytes, at most 65536");
}

}  // namespace
}  // namespace vlk::mods

/*
 * Builds a data folder and a mods folder in a temporary directory, scans the data into a DataSet
 * and checks what make_mod_assets and an AssetCache built on it hand out. Most tests load a file
 * unmodified, pass it through the cache's replace call and compare it with values known from the
 * fixtures. Refused replacements are counted through rejected(), so the tests check that count as
 * well as the content. The cache is given a plain pointer to the mod assets, which therefore stay
 * alive beside it.
 */
#include <vlk/viewer/mod_assets.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/formats/png.hpp>
#include <vlk/formats/wav.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>
#include <vlk/ui/fixtures.hpp>
#include <vlk/viewer/asset_cache.hpp>
#include <vlk/viewer/fixtures.hpp>
#include <vlk/viewer/selftest.hpp>

#include "mod_kit.hpp"

namespace vlk::viewer {
namespace {

namespace fs = std::filesystem;
namespace fx = vlk::viewer_fixtures;
namespace kit = vlk::mods::kit;
namespace uf = vlk::ui::fixtures;
using vlk::testing::TempDir;

// Copies the whole range, so zero bytes inside PNG or WAV data survive; the mod kit is given its
// file contents as strings.
std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The colour map of fx::pbm_file.
formats::Palette pbm_palette() {
  formats::Palette palette;
  for (unsigned i = 0; i < 256; ++i) {
    // Has to stay in step with the colour map loop of fx::pbm_file, because the PNG replacements
    // are made with this palette and the picture's own palette is compared with it.
    palette.colors[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i / 2),
                         static_cast<std::uint8_t>(255 - i)};
  }
  return palette;
}

// One value fills the whole picture, so a single pixel value tells which replacement was used.
formats::IndexedImage image_of(std::uint32_t width, std::uint32_t height, std::uint8_t value) {
  formats::IndexedImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<std::size_t>(width) * height, value);
  return image;
}

std::string png_of(std::uint32_t width, std::uint32_t height, std::uint8_t value, const formats::Palette& palette) {
  return text_of(formats::encode_png_indexed(image_of(width, height, value), palette));
}

// The label of the layer of the mod loaded first: the start of every replacement's source text.
std::string first_mod_label(const ModAssets& mods) { return mods.vfs().layer(1).label(); }

TEST(ModAssets, TextLanguageFollowsTheBestRankedEditionThatNamesOne) {
  struct Case {
    const char* what;
    std::vector<std::tuple<const char*, int, const char*>> editions;  // id, priority, language
    bool readme = false;
    const char* expected;
  };
  // The lower priority number ranks first: us-cd with 1 beats de-cd with 2. An edition with an
  // empty language is passed over, so x-cd leaves the choice to de-fd. With no editions,
  // LIESMICH.TXT decides for "de", and otherwise the result is "en".
  const std::vector<Case> cases = {
      {"us first", {{"us-cd", 1, "en"}, {"de-cd", 2, "de"}}, false, "en"},
      {"de first", {{"us-cd", 2, "en"}, {"de-cd", 1, "de"}}, false, "de"},
      {"french", {{"fr-cd", 1, "fr"}}, false, "fr"},
      {"first names none", {{"x-cd", 1, ""}, {"de-fd", 2, "de"}}, false, "de"},
      {"plain with LIESMICH.TXT", {}, true, "de"},
      {"plain without", {}, false, "en"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh folder, so editions and the LIESMICH.TXT of one case cannot influence
    // the next.
    const TempDir dir;
    for (const auto& [id, priority, language] : c.editions) {
      fx::add_edition_file(dir.path(), id, "TILE.DAT", {1}, priority, language);
    }
    if (c.readme) dir.write("LIESMICH.TXT", "Hallo");
    dir.write("README.TXT", "x");
    EXPECT_EQ(text_language(DataSet::scan(dir.path())), c.expected) << c.what;
  }
}

TEST(ModAssets, MadeOnlyWithAModsFolderAndAnEmptyListMeansTheDefault) {
  const TempDir dir;
  fx::add_edition_file(dir.path(), "de-cd", "TILE.DAT", {1});
  const fs::path mods_dir = dir / "mods";
  kit::write_folder_mod(mods_dir, "alpha", {{"mod.json", kit::manifest_json("alpha")}});
  kit::write_folder_mod(mods_dir, "beta", {{"mod.json", kit::manifest_json("beta")}});
  const DataSet set = DataSet::scan(dir.path());

  // An empty mods folder path gives no object at all, even when a mod is asked for by name.
  EXPECT_EQ(make_mod_assets(set, {}, {"alpha"}), nullptr);
  EXPECT_EQ(make_mod_assets(set, {}, {}), nullptr);

  const auto all = make_mod_assets(set, mods_dir, {});
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->mods().resolution().load_order.size(), 2u);  // no list: every usable mod
  EXPECT_EQ(all->language(), "de");
  // Layer 0 is the data folder and the mods follow from layer 1, which is what first_mod_label
  // relies on.
  EXPECT_EQ(all->vfs().size(), 3u);  // the data folder and the two mods
  EXPECT_EQ(all->rejected(), 0u);

  const auto only_beta = make_mod_assets(set, mods_dir, {"beta"});
  ASSERT_NE(only_beta, nullptr);
  EXPECT_EQ(only_beta->mods().resolution().load_order.size(), 1u);
  // Stops the test unless layer 1 exists, as the next line reads it.
  ASSERT_EQ(only_beta->vfs().size(), 2u);
  EXPECT_NE(only_beta->vfs().layer(1).label().find("beta"), std::string::npos);
}

// The replacement is checked against the picture's own colour map (not the greyscale default of a
// data set without palettes): a replaced IFF picture keeps it, and its info line names the
// replacement and then the HD art that passed; the 3x art of the wrong size is refused.
TEST(ModAssets, ReplacedPictureKeepsItsOwnPaletteAndNotesTheArt) {
  const TempDir dir;
  fx::add_edition_file(dir.path(), "de-cd", "PIC.LBM", fx::pbm_file(4, 2, 10));
  const fs::path mods_dir = dir / "mods";
  // The original is 4 x 2, so 2x art must be 8 x 4 and 3x art 12 x 6. The 3x file here is 8 x 4
  // and is refused. The values 200, 201 and 202 keep the three files apart.
  kit::write_folder_mod(mods_dir, "pics",
                        {{"mod.json", kit::manifest_json("pics")},
                         {"pictures/PIC.LBM.png", png_of(4, 2, 200, pbm_palette())},
                         {"hd/2x/pictures/PIC.LBM.png", png_of(8, 4, 201, pbm_palette())},
                         {"hd/3x/pictures/PIC.LBM.png", png_of(8, 4, 202, pbm_palette())}});
  const DataSet set = DataSet::scan(dir.path());
  const AssetFile& file = *set.find("PIC.LBM");

  // A cache without mods must leave the picture alone: the info line stays and pixel 0 is still
  // the seed, 10.
  AssetCache plain(set);
  LoadedImage untouched = load_image(file);
  const std::string info = untouched.info;
  plain.replace_image(file, untouched);
  EXPECT_EQ(untouched.info, info);
  EXPECT_EQ(untouched.image.pixels[0], 10);

  const auto mods = make_mod_assets(set, mods_dir, {});
  ASSERT_NE(mods, nullptr);
  AssetCache cache(set, mods.get());
  LoadedImage image = load_image(file);
  cache.replace_image(file, image);
  const std::string source = first_mod_label(*mods) + ": ";
  EXPECT_EQ(image.info, info + " [replaced by " + source + "pictures/PIC.LBM.png] [2x art by " + source +
                            "hd/2x/pictures/PIC.LBM.png]");
  // The pixels come from the replacement at original size (200); the 2x art (201) is only noted in
  // the info line.
  EXPECT_EQ(image.image.pixels, image_of(4, 2, 200).pixels);
  ASSERT_TRUE(image.own_palette.has_value());
  EXPECT_EQ(image.own_palette->colors, pbm_palette().colors);
  EXPECT_EQ(mods->rejected(), 1u);
  ASSERT_EQ(mods->replacements().rejections().size(), 1u);
  // The refusal is recorded with the path inside the mod, so it can be traced to the file that
  // caused it.
  EXPECT_EQ(mods->replacements().rejections()[0].source.path, "hd/3x/pictures/PIC.LBM.png");
}

TEST(ModAssets, PalettesTextsAndSoundsTakeTheModsReplacements) {
  const TempDir dir;
  fx::add_edition_file(dir.path(), "de-cd", "PLT1.COL", fx::col_file(4));
  fx::add_edition_file(dir.path(), "de-cd", "NEWS1.PAL", fx::pal_file());
  const std::string fmt_text = uf::default_fmt_text().text();
  fx::add_edition_file(dir.path(), "de-cd", "T6.FMT", {fmt_text.begin(), fmt_text.end()});
  fx::add_edition_file(dir.path(), "de-cd", "DIALH.TXT", uf::message_file({{1, "HALLO"}, {2, "WELT"}}, 82));
  // Only the signature of a sound file. The test never decodes it; it hands replace_sound a silent
  // sound of its own below.
  const std::string voc = "Creative Voice File\x1A";
  fx::add_edition_file(dir.path(), "de-cd", "BEEP.VOC", {voc.begin(), voc.end()});
  formats::PcmSound tone{22050, 1, {100, -100, 200, -200}};
  const std::string wav = text_of(formats::encode_wav(tone));
  formats::Palette red;
  for (auto& c : red.colors) c = {255, 0, 0};
  const fs::path mods_dir = dir / "mods";
  // The PNGs for palettes are a single pixel of value 0, yet colour 7 is expected to turn red:
  // what counts is the PNG's colour table, not its pixels. Text keys count from 0, so
  // "DIALH.TXT/1" replaces WELT, the second message, and "0/1" is record 1 of window 0.
  kit::write_folder_mod(mods_dir, "looks",
                        {{"mod.json", kit::manifest_json("looks")},
                         {"palettes/PLT1.COL/3.png", png_of(1, 1, 0, red)},
                         {"palettes/NEWS1.PAL.png", png_of(1, 1, 0, red)},
                         {"sounds/BEEP.VOC.wav", wav},
                         {"texts/de.json", R"({"fmt": {"0/1": "SHUT"}, "messages": {"DIALH.TXT/1": "NEUE WELT"}})"}});
  const DataSet set = DataSet::scan(dir.path());
  const auto mods = make_mod_assets(set, mods_dir, {});
  ASSERT_NE(mods, nullptr);
  AssetCache cache(set, mods.get());
  EXPECT_TRUE(cache.errors().empty());

  const auto& palettes = cache.palettes();
  EXPECT_EQ(palettes[*cache.find_palette("PLT1.COL #3")].palette.colors[7], (formats::Rgb{255, 0, 0}));
  // The file 3.png covers bank 3 alone. Bank 2 keeps its own colour 7, stored as (7, 2, 56).
  EXPECT_NE(palettes[*cache.find_palette("PLT1.COL #2")].palette.colors[7], (formats::Rgb{255, 0, 0}));
  EXPECT_EQ(palettes[*cache.find_palette("NEWS1.PAL")].palette.colors[7], (formats::Rgb{255, 0, 0}));

  const AssetFile& fmt_file = *set.find("T6.FMT");
  formats::T6Fmt fmt = load_fmt(fmt_file);
  cache.replace_texts(fmt_file, fmt);
  EXPECT_EQ(fmt.window(0).records[1].text, "SHUT");
  const AssetFile& dial_file = *set.find("DIALH.TXT");
  formats::MessageTable dial = load_messages(dial_file);
  cache.replace_texts(dial_file, dial);
  EXPECT_EQ(dial.at(1).text, "NEUE WELT");
  EXPECT_EQ(dial.at(0).text, "HALLO");

  // Unlike a picture's info line, which is added to, the note is overwritten: nothing of "own"
  // remains. Rate and samples are replaced as well, from 11025 Hz and 64 zeros to the tone's 22050
  // Hz and 4 samples.
  std::string note = "own";
  formats::PcmSound sound{11025, 1, std::vector<std::int16_t>(64, 0)};
  cache.replace_sound(*set.find("BEEP.VOC"), sound, note);
  EXPECT_EQ(note, "replaced by " + first_mod_label(*mods) + ": sounds/BEEP.VOC.wav");
  EXPECT_EQ(sound.samples, tone.samples);
  EXPECT_EQ(sound.sample_rate, 22050u);
  EXPECT_EQ(mods->rejected(), 0u);
}

// The sheet comes with a metrics file in its own layer, which only the mods' parser can read:
// without it the sheet would be refused.
TEST(ModAssets, FontsTakeTheModsSheetWithItsMetrics) {
  const TempDir dir;
  fx::add_edition_file(dir.path(), "de-cd", "ASC16L.M16", fx::font_file(16));
  // One row of 16 cells of 8 x 16 pixels; cells 1 to 15 have their row 2 inked.
  formats::IndexedImage sheet = image_of(128, 16, 0);
  // Starting at x = 8 leaves cell 0 blank. Cell 3 covers x 24 to 31, so its row 2 is fully inked
  // and reads 0xFF.
  for (std::uint32_t x = 8; x < 128; ++x) sheet.pixels[2 * 128 + x] = 1;
  const fs::path mods_dir = dir / "mods";
  kit::write_folder_mod(mods_dir, "glyphs",
                        {{"mod.json", kit::manifest_json("glyphs")},
                         {"fonts/ASC16L.M16.png", text_of(formats::encode_png_gray1(sheet))},
                         {"fonts/ASC16L.M16.json", R"({"cell_height": 16})"}});
  const DataSet set = DataSet::scan(dir.path());
  const auto mods = make_mod_assets(set, mods_dir, {});
  ASSERT_NE(mods, nullptr);
  AssetCache cache(set, mods.get());
  // The lower-case name must find the file stored as ASC16L.M16.
  const formats::BitmapFont* font = cache.font("asc16l.m16");
  ASSERT_NE(font, nullptr);
  // No byte of fx::font_file is ever 0xFF, so this value can only come from the mod's sheet.
  EXPECT_EQ(font->glyph(3)[2], 0xFF);
  EXPECT_EQ(font->glyph(20)[2], load_font(*set.find("ASC16L.M16")).glyph(20)[2]);  // past the sheet
  EXPECT_EQ(cache.font_file(*set.find("ASC16L.M16")).glyph(3)[2], 0xFF);
  EXPECT_EQ(mods->rejected(), 0u);
  // The same data set without mods still gives the file's own glyph.
  EXPECT_EQ(AssetCache(set).font("ASC16L.M16")->glyph(3)[2], load_font(*set.find("ASC16L.M16")).glyph(3)[2]);
}

TEST(ModAssets, SelfTestCountsTheModsReplacementsAndRejections) {
  const TempDir dir;
  fx::add_edition_file(dir.path(), "de-cd", "PLT1.COL", fx::col_file(4));
  fx::add_edition_file(dir.path(), "de-cd", "PIC.LBM", fx::pbm_file(4, 2));
  fx::add_edition_file(dir.path(), "de-cd", "TILE.DAT", fx::tile_dat_file(3, 4));
  fx::add_edition_file(dir.path(), "de-cd", "T01.X32", fx::sheet_file(8));
  const std::string fmt_text = uf::default_fmt_text().text();
  fx::add_edition_file(dir.path(), "de-cd", "T6.FMT", {fmt_text.begin(), fmt_text.end()});
  fx::add_edition_file(dir.path(), "de-cd", "DIALH.TXT", uf::message_file({{1, "HALLO"}}, 82));
  const DataSet set = DataSet::scan(dir.path());
  // The palette is copied by value because both temporary caches are gone at the end of the
  // statement. An index from one fits the other, as both are built from the same set.
  const formats::Palette map_palette = AssetCache(set).palettes()[AssetCache(set).default_map_palette()].palette;
  const fs::path mods_dir = dir / "mods";
  // The directory gives sprites 1 and 2 four rows each, so a replacement has to be 32 x 4. In the
  // texts, "SHUT" and "NEU" fit, while the long title does not.
  kit::write_folder_mod(mods_dir, "all",
                        {{"mod.json", kit::manifest_json("all")},
                         {"pictures/PIC.LBM.png", png_of(4, 2, 3, pbm_palette())},
                         {"sprites/T01.X32/1.png", png_of(32, 4, 5, map_palette)},
                         {"sprites/T01.X32/2.png", png_of(32, 5, 5, map_palette)},  // one row too many
                         {"texts/de.json", R"({"fmt": {"0/1": "SHUT", "0/0": "A TITLE FAR TOO LONG FOR ITS BOX"},)"
                                           R"( "messages": {"DIALH.TXT/0": "NEU"}})"}});
  const auto mods = make_mod_assets(set, mods_dir, {});
  ASSERT_NE(mods, nullptr);
  const SelfTestReport report = run_selftest(set, mods.get());
  // A refused replacement is no failure of the self-test. The streamed message is evaluated only
  // when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(report.failures.empty()) << report.failures.front();
  EXPECT_EQ(report.failed_total(), report.failures.size());
  EXPECT_EQ(report.sprites_loaded, 64u);
  // Two texts applied, the picture and sprite 1 replaced; the long title and sprite 2 refused.
  EXPECT_EQ(report.mod_replacements, 4u);
  EXPECT_EQ(report.mod_rejections, 2u);

  // The mods folder is still on disk, but without the pointer nothing of it is counted.
  const SelfTestReport without = run_selftest(set);
  EXPECT_EQ(without.mod_replacements, 0u);
  EXPECT_EQ(without.mod_rejections, 0u);
}

}  // namespace
}  // namespace vlk::viewer

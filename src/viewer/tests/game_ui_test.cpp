/*
 * Tests the loading of what the game's screens need: the layout table and fonts in GameUiData, and
 * pictures and data files in GamePictures. The two treat failure differently. GameUiData throws
 * from its constructor and names the missing file, while GamePictures returns null or an empty
 * vector and carries on.
 */
#include <vlk/viewer/game_ui.hpp>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>
#include <vlk/ui/fixtures.hpp>
#include <vlk/viewer/fixtures.hpp>

namespace vlk::viewer {
namespace {

namespace fx = vlk::viewer_fixtures;
using vlk::testing::LogCapture;
using vlk::testing::TempDir;

// One font is written under a lower-case name to show that the lookup ignores case. Passing false
// leaves out ASC08S.M08 alone, so an error must name that font.
void write_ui_files(const TempDir& dir, bool with_asc08s = true) {
  dir.write("T6.FMT", vlk::ui::fixtures::default_fmt_text().text());
  dir.write("ASC16L.M16", fx::font_file(16));
  dir.write("asc16s.m16", fx::font_file(16));
  dir.write("ASC08L.M08", fx::font_file(8));
  if (with_asc08s) dir.write("ASC08S.M08", fx::font_file(8));
}

TEST(GameUiData, LoadsTableAndFonts) {
  const TempDir dir;
  write_ui_files(dir);
  const DataSet set = DataSet::scan(dir.path());
  const GameUiData ui(set);
  EXPECT_EQ(ui.fmt.windows().size(), vlk::ui::fixtures::default_fmt_text().windows());
  // Stops here on a null font, before the lines below dereference it.
  ASSERT_NE(ui.fonts.asc16s, nullptr);
  EXPECT_EQ(ui.fonts.asc16s->variant(), formats::FontVariant::small);
  EXPECT_EQ(ui.fonts.asc08l->cell_height(), 8u);
  EXPECT_EQ(ui.fonts.asc08s->variant(), formats::FontVariant::small);
}

TEST(GameUiData, MissingPiecesFailNamingThem) {
  const TempDir dir;
  write_ui_files(dir, false);
  const DataSet set = DataSet::scan(dir.path());
  EXPECT_EQ(vlk::testing::error_text([&] { const GameUiData ui(set); }),
            "font ASC08S.M08 could not be loaded from " + dir.path().string());
  const TempDir empty;
  // The table and all the fonts are missing, and the error names T6.FMT, so the table is asked for
  // first.
  const DataSet none = DataSet::scan(empty.path());
  EXPECT_EQ(vlk::testing::error_text([&] { const GameUiData ui(none); }),
            "T6.FMT is not in the data folder " + empty.path().string());
  EXPECT_EQ(vlk::testing::error_text([&] { (void)need_file(none, "x.256"); }),
            "x.256 is not in the data folder " + empty.path().string());
}

// A repeated request in another case returns the same pointer, so the picture is decoded once and
// stays in place for its users.
TEST(GamePictures, PicturesAreCachedByUpperCaseName) {
  const TempDir dir;
  dir.write("MENUSYS1.256", fx::image256_file(4, 3, 9));
  dir.write("BROKEN.256", std::string(40, 'x'));
  dir.write("DATA.BIN", "abc");
  const DataSet set = DataSet::scan(dir.path());
  GamePictures pictures(set);
  const LogCapture log;
  const formats::IndexedImage* lower = pictures.picture("menusys1.256");
  ASSERT_NE(lower, nullptr);
  EXPECT_EQ(pictures.picture("MENUSYS1.256"), lower);
  EXPECT_EQ(lower->width, 4u);
  EXPECT_EQ(lower->pixels[0], 9);
  EXPECT_EQ(pictures.picture("NONE.256"), nullptr);
  // Covers both lookups so far: a missing picture is null without a log line, unlike a damaged
  // one, and unlike a missing data file.
  EXPECT_TRUE(log.lines().empty());
  // A damaged picture: one error, not one a frame.
  EXPECT_EQ(pictures.picture("BROKEN.256"), nullptr);
  EXPECT_EQ(pictures.picture("broken.256"), nullptr);
  EXPECT_EQ(log.count("picture BROKEN.256 failed to load: "), 1u);

  // The raw bytes are returned as they are in the file. An empty result can therefore mean a
  // missing file, which the log line tells apart.
  EXPECT_EQ(pictures.data_file("data.bin"), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
  EXPECT_TRUE(pictures.data_file("missing.bin").empty());
  EXPECT_EQ(log.count("data file missing.bin is not in the data folder"), 1u);
}

}  // namespace
}  // namespace vlk::viewer

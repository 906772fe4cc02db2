/*
 * Runs the self-test over small folders of good and damaged files and compares its report: rows of
 * loaded and failed counts per kind, failure messages and sprite totals. Each test writes its
 * files, calls run to scan and test them, and mostly compares the rows as one text from rows_text.
 */
#include <vlk/viewer/selftest.hpp>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/core/format.hpp>

#include <vlk/testing/support.hpp>
#include <vlk/ui/fixtures.hpp>
#include <vlk/viewer/fixtures.hpp>

namespace vlk::viewer {
namespace {

namespace fx = vlk::viewer_fixtures;
using vlk::testing::TempDir;

// One line per row in report order, as "kind ok/failed", so a single comparison covers order,
// counts and unexpected extra rows.
std::string rows_text(const SelfTestReport& report) {
  std::string out;
  for (const auto& r : report.rows) out += fmt::format("{} {}/{}\n", to_string(r.kind), r.ok, r.failed);
  return out;
}

SelfTestReport run(const TempDir& dir) {
  const DataSet set = DataSet::scan(dir.path());
  SelfTestReport report = run_selftest(set);
  // Holds for every report made here: the failed counts and the list of messages must agree.
  EXPECT_EQ(report.failed_total(), report.failures.size());
  return report;
}

TEST(SelfTest, EmptyDataSet) {
  const TempDir dir;
  dir.write("README", "other files are not tested");
  const SelfTestReport report = run(dir);
  EXPECT_TRUE(report.rows.empty());
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(report.sprites_loaded, 0u);
  EXPECT_EQ(report.sprites_non_empty, 0u);
  EXPECT_EQ(report.mod_replacements, 0u);
  EXPECT_EQ(report.mod_rejections, 0u);
}

TEST(SelfTest, DamagedSpriteDirectoryIsOneFailure) {
  const TempDir dir;
  // Ten bytes instead of the 4096 that fx::tile_dat_file writes. The directory fails as a whole,
  // not once per sprite.
  dir.write("TILE.DAT", std::string(10, 'x'));
  const SelfTestReport report = run(dir);
  EXPECT_EQ(rows_text(report), "sprite directory 0/1\n");
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_TRUE(report.failures[0].starts_with("TILE.DAT: ")) << report.failures[0];
  EXPECT_EQ(report.sprites_loaded, 0u);
}

TEST(SelfTest, SpritesOfPresentSheetsAreCutAndShrunk) {
  const TempDir dir;
  // Sheet 0: ids 1..9 have 4 rows each in a sheet of 40 rows; id 10 would run past it.
  dir.write("TILE.DAT", fx::tile_dat_file(11, 4));
  // 36 rows are 1152 bytes. Sprite 9 starts at 128 * 8 = 1024 and ends exactly there; sprite 10
  // would start at 1152, where no data is left.
  dir.write("T01.X32", fx::sheet_file(36));
  const SelfTestReport report = run(dir);
  // Counts what the directory describes, so sprite 10 is included although its pixels are missing.
  EXPECT_EQ(report.sprites_non_empty, 10u);
  EXPECT_EQ(report.sprites_loaded, 63u);  // every id of sheet 0 but the one past the end
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_NE(report.failures[0].find("sprite 10"), std::string::npos) << report.failures[0];
  // The missing sprite is charged to the sheet's row; the directory itself was read and stays at
  // 1/0.
  EXPECT_EQ(rows_text(report), "sprite sheet 1/1\nsprite directory 1/0\n");
}

// An unreadable palette is one failure in its own row, also when the sprite pass runs.
TEST(SelfTest, UnreadablePaletteCountsOnce) {
  const TempDir dir;
  dir.write("BAD.COL", "xyz");
  dir.write("PLT1.COL", fx::col_file(2));
  dir.write("NEWS1.PAL", fx::pal_file());
  dir.write("TILE.DAT", fx::tile_dat_file(2, 1));
  dir.write("T01.X32", fx::sheet_file(1));
  const SelfTestReport report = run(dir);
  // Rows do not follow the order of writing: the directory was written before the sheet but is
  // listed after it.
  EXPECT_EQ(rows_text(report), ".COL palette banks 1/1\n.PAL palette 1/0\nsprite sheet 1/0\nsprite directory 1/0\n");
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_TRUE(report.failures[0].starts_with("BAD.COL: ")) << report.failures[0];
}

TEST(SelfTest, EveryKindIsLoaded) {
  const TempDir dir;
  namespace uf = vlk::ui::fixtures;
  dir.write("TITLE.256", fx::image256_file(3, 3));
  dir.write("BAD.LBM", "FORM");
  dir.write("ASC16L.M16", fx::font_file(16));
  dir.write("ASC08S.M08", std::string(12, 'x'));  // not whole glyphs
  dir.write("T6.FMT", uf::default_fmt_text().text());
  const auto dial = uf::message_file({{1, "HALLO"}}, 82);
  dir.write("DIALH.TXT", dial);
  dir.write("PNAME.TXT", uf::message_file({{1, "NAME"}}, 36));
  // The text is joined from two strings because in one literal the letters of "bad" are hex digits
  // and would become part of the \x1A escape.
  dir.write("BEEP.VOC", std::string("Creative Voice File\x1A") + "bad");
  dir.write("TRACK02.FLAC", "fLaC");
  const SelfTestReport report = run(dir);
  EXPECT_EQ(rows_text(report),
            ".256 picture 1/0\nIFF picture 0/1\n16-pixel font 1/0\n8-pixel font 0/1\nwindow layout 1/0\n"
            "dialogue texts 1/0\nspeaker titles 1/0\nCreative Voice sound 0/1\nFLAC track 0/1\n");
  // One message each for the picture cut off after its tag, the 12-byte font, the sound and the
  // track.
  EXPECT_EQ(report.failures.size(), 4u);
}

}  // namespace
}  // namespace vlk::viewer

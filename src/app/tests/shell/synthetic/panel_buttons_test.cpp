// The button column of the map panel on the synthetic edition, in the build whose built-in de-cd
// manifest is the synthetic edition's (scripts/test.sh, build-synthetic/): the panel shows an
// hourglass where its fast-forward button lies, and clicks through the game's own input path
// start fast forward there, raise its multiplier and leave it with Escape; the picture button
// opens the export window, whose write button writes export/T6.BMP and keeps the window open until
// Escape.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/content/fixtures.hpp>
#include <vlk/content/png_decode.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "../velkor_run.hpp"
#include "imported_cd.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::app::shell_test::past_the_greeting;
using vlk::app::shell_test::play_synthetic_script;
using vlk::app::shell_test::ScriptPlay;
using vlk::app::shell_test::VelkorRun;

// The 640x480 map screen: the panel's button column starts at x 640 - 48; the fast-forward
// button covers x 618..632, y 403..419 (Modern), the picture button x 598..632, y 329..343.
constexpr int kHourglassX0 = 618, kHourglassX1 = 632, kHourglassY0 = 403, kHourglassY1 = 419;

constexpr const char* kScript = R"(# The first news closed, then the hourglass and the picture button.
{"do":"frames","n":3}
{"do":"key","name":"enter"}
{"do":"frames","n":2}
{"do":"key","name":"enter"}
{"do":"frames","n":2}
{"do":"expect","screen":"map","window":"vehicle_panel","fast_forward":false}
{"do":"shot","file":"panel.png"}
{"do":"click","x":625,"y":411}
{"do":"frames","n":3}
{"do":"expect","fast_forward":true,"turbo":0,"window":"fast_forward_banner"}
{"do":"click","x":625,"y":411}
{"do":"frames","n":3}
{"do":"expect","fast_forward":true,"turbo":1}
{"do":"key","name":"escape"}
{"do":"frames","n":3}
{"do":"expect","fast_forward":false,"window":"vehicle_panel"}
{"do":"click","x":615,"y":336}
{"do":"frames","n":3}
{"do":"expect","window":"bmp_export"}
{"do":"click","x":480,"y":294}
{"do":"frames","n":3}
{"do":"expect","window":"bmp_export"}
{"do":"key","name":"escape"}
{"do":"frames","n":3}
{"do":"expect","window":"vehicle_panel"}
)";

TEST(SyntheticPanelButtons, HourglassIsDrawnAndStartsFastForwardAndThePictureButtonWritesT6Bmp) {
  vlk::testing::require_tools({"xorriso", "sox"});
  vlk::testing::TempDir dir;
  const VelkorRun imported = vlk::app::shell_test::import_synthetic_with_velkor(dir.path());
  ASSERT_EQ(imported.exit_code, 0) << imported.err;

  const fs::path user = dir / "user";
  const ScriptPlay p = play_synthetic_script(dir, "panel.jsonl", kScript, "", "game_script=info,app=debug");
  const std::string& log = p.log;
  ASSERT_EQ(p.run.exit_code, 0) << p.run.err << log;
  EXPECT_TRUE(p.all_ran) << log;
  EXPECT_NE(log.find("SCHNELLGANG on"), std::string::npos) << log;
  EXPECT_NE(log.find("SCHNELLGANG: time multiplier X1.5"), std::string::npos) << log;

  // The hourglass: a button with dark ink (the glasses and boards) on a light face, where the
  // panel's ground would be one flat colour.
  const vlk::content::DecodedPng png = vlk::content::decode_png(vlk::testing::read_file(dir / "panel.png"), "panel.png",
                                                                {0, 0, std::uint64_t{4096} * 4096});
  ASSERT_EQ(png.image.width, 640u);
  ASSERT_TRUE(png.true_colour());
  std::size_t ink = 0, light = 0;
  for (int y = kHourglassY0 + 1; y < kHourglassY1; ++y) {
    for (int x = kHourglassX0 + 1; x < kHourglassX1; ++x) {
      const std::size_t at = 4 * (static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x));
      const int sum = png.rgba[at] + png.rgba[at + 1] + png.rgba[at + 2];
      if (sum < 200) ++ink;
      if (sum > 550) ++light;
    }
  }
  EXPECT_GE(ink, 40u) << "no hourglass drawn in the fast-forward button";
  EXPECT_GE(light, 40u) << "no button face behind the hourglass";

  // The picture was written with the proposed name; the window stayed open until Escape.
  const fs::path bmp = user / "export" / "T6.BMP";
  ASSERT_TRUE(fs::exists(bmp)) << log;
  EXPECT_EQ(fs::file_size(bmp), 1078u + 640u * 480u);
  EXPECT_NE(log.find("BMP export: "), std::string::npos) << log;
}

// Buttons under an open window in a 1280x800 window, as the left-bar section of docs/playing.md
// tells them: BERICHT takes no other button (neither FILIALEN beside it nor GL of the left bar); a
// tool window gives way to another left-bar button and lets the right panel's number grid work,
// while the bottom row does nothing.
const std::string kUnderWindowsScript = past_the_greeting(640, 400) + R"(# BERICHT, then FILIALEN and GL: BERICHT stays open.
{"do":"click","x":486,"y":783}
{"do":"frames","n":5}
{"do":"expect","window":"report"}
{"do":"click","x":590,"y":783}
{"do":"frames","n":5}
{"do":"expect","window":"report"}
{"do":"click","x":8,"y":82}
{"do":"frames","n":5}
{"do":"expect","window":"report"}
{"do":"key","name":"escape"}
{"do":"frames","n":5}
{"do":"expect","window":"vehicle_panel"}
# GL, then BERICHT: the tool stays open; 2 in the panel's grid chooses the second train's slot; ZA
# takes over from the tool.
{"do":"click","x":8,"y":82}
{"do":"frames","n":5}
{"do":"expect","window":"tool_rail"}
{"do":"click","x":486,"y":783}
{"do":"frames","n":5}
{"do":"expect","window":"tool_rail"}
{"do":"click","x":1157,"y":195}
{"do":"frames","n":5}
{"do":"expect","window":"tool_rail"}
{"do":"click","x":8,"y":118}
{"do":"frames","n":5}
{"do":"expect","window":"tool_train_purchase"}
)";

TEST(SyntheticPanelButtons, ButtonsUnderAnOpenWindowActAsThePlayingGuideSays) {
  vlk::testing::require_tools({"xorriso", "sox"});
  vlk::testing::TempDir dir;
  const VelkorRun imported = vlk::app::shell_test::import_synthetic_with_velkor(dir.path());
  ASSERT_EQ(imported.exit_code, 0) << imported.err;

  const ScriptPlay p =
      play_synthetic_script(dir, "under.jsonl", kUnderWindowsScript, "1280x800", "game_script=info,app=debug");
  const std::string& log = p.log;
  ASSERT_EQ(p.run.exit_code, 0) << p.run.err << log;
  EXPECT_TRUE(p.all_ran) << log;
  EXPECT_NE(log.find("window 'tool_rail': right-panel event"), std::string::npos) << log;
  EXPECT_NE(log.find("window 'tool_rail': menu click"), std::string::npos) << log;
  EXPECT_EQ(log.find("window 'report': menu click"), std::string::npos) << log;
}

// On an 800x600 screen ZUGAUSWAHL is too wide to stand beside the left bar: it stands over the
// bar's right column, keeps the bar's buttons, and a press on IN does nothing but a line in the
// log that says why; Esc closes it, and then IN opens INVENTAR.
const std::string kOverTheBarScript = past_the_greeting(400, 300) + R"(# ZA, then IN: ZUGAUSWAHL stays open.
{"do":"click","x":8,"y":118}
{"do":"frames","n":5}
{"do":"expect","window":"tool_train_purchase"}
{"do":"click","x":8,"y":100}
{"do":"frames","n":5}
{"do":"expect","window":"tool_train_purchase"}
{"do":"key","name":"escape"}
{"do":"frames","n":5}
{"do":"click","x":8,"y":100}
{"do":"frames","n":5}
{"do":"expect","window":"tool_train_placement"}
)";

TEST(SyntheticPanelButtons, WindowOverTheLeftBarKeepsItsButtonsAndTheLogSaysWhy) {
  vlk::testing::require_tools({"xorriso", "sox"});
  vlk::testing::TempDir dir;
  const VelkorRun imported = vlk::app::shell_test::import_synthetic_with_velkor(dir.path());
  ASSERT_EQ(imported.exit_code, 0) << imported.err;

  const ScriptPlay p =
      play_synthetic_script(dir, "over.jsonl", kOverTheBarScript, "800x600", "game_script=info,app=info");
  const std::string& log = p.log;
  ASSERT_EQ(p.run.exit_code, 0) << p.run.err << log;
  EXPECT_TRUE(p.all_ran) << log;
  EXPECT_NE(log.find("window 'tool_train_purchase': the left-bar button 0x101 does nothing while the window stands "
                     "over the bar (too wide to stand beside the bar on this screen); Esc closes it first"),
            std::string::npos)
      << log;
}

}  // namespace

// The UMSATZ bar on the synthetic edition, in the build whose built-in de-cd manifest is the
// synthetic edition's (scripts/test.sh, build-synthetic/): while a tool window is open, its KASSE
// shows the cash after each build and purchase, the same bar as the one drawn afresh when the
// window closes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// On the 1280x800 map screen the bar's window (stage 1) stands at x 352..991 and y 736..767, just
// above the bottom row; KASSE is its first figure.
constexpr std::size_t kWidth = 1280;
constexpr std::size_t kBarX0 = 352, kBarX1 = 991, kBarY0 = 736, kBarY1 = 767;

// Each build and the purchase as the walk-through of docs/playing.md makes them, with the bar open
// from the start: a picture while the tool is open, and one after Esc (or, for ZUGAUSWAHL, after IN
// took its place), when the map and the bar over it are drawn anew.
const std::string kScript = past_the_greeting(640, 400) + R"(# UMSATZ.
{"do":"click","x":383,"y":783}
{"do":"frames","n":3}
{"do":"expect","window":"sales_bar"}
{"do":"shot","file":"start.png"}
# GLEIS: track from town to town.
{"do":"click","x":8,"y":82}
{"do":"frames","n":3}
{"do":"expect","window":"tool_rail"}
{"do":"mark"}
{"do":"drag_cells","cell_x":33,"cell_y":45,"to_cell_x":46,"to_cell_y":20,"level":3}
{"do":"frames","n":3}
{"do":"expect","cash_change":"decrease"}
{"do":"shot","file":"track-open.png"}
{"do":"key","name":"escape"}
{"do":"frames","n":3}
{"do":"expect","window":"sales_bar"}
{"do":"shot","file":"track-closed.png"}
# BAHNHOF: a station at the northern end.
{"do":"click","x":8,"y":136}
{"do":"frames","n":3}
{"do":"expect","window":"tool_station"}
{"do":"mark"}
{"do":"click_cell","cell_x":46,"cell_y":22,"level":3}
{"do":"frames","n":3}
{"do":"expect","cash_change":"decrease"}
{"do":"shot","file":"station-open.png"}
{"do":"key","name":"escape"}
{"do":"frames","n":3}
{"do":"expect","window":"sales_bar"}
{"do":"shot","file":"station-closed.png"}
# ZUGAUSWAHL: MODEL 2, 3 under WAGEN, KAUF<OK>; then IN, which ZUGAUSWAHL gives way to.
{"do":"click","x":8,"y":118}
{"do":"frames","n":3}
{"do":"expect","window":"tool_train_purchase"}
{"do":"mark"}
{"do":"click","x":112,"y":78}
{"do":"frames","n":2}
{"do":"click","x":495,"y":205}
{"do":"frames","n":2}
{"do":"click","x":600,"y":248}
{"do":"frames","n":3}
{"do":"expect","vehicle":0,"model":2,"cash_change":"decrease"}
{"do":"shot","file":"bought-open.png"}
{"do":"click","x":8,"y":100}
{"do":"frames","n":3}
{"do":"expect","window":"tool_train_placement"}
{"do":"shot","file":"bought-closed.png"}
)";

// The bar's pixels in a picture of the 1280x800 canvas.
std::vector<std::uint8_t> bar_pixels(const fs::path& file) {
  const vlk::content::DecodedPng png =
      vlk::content::decode_png(vlk::testing::read_file(file), file.string(), {0, 0, std::uint64_t{4096} * 4096});
  if (png.image.width != kWidth || !png.true_colour()) return {};
  std::vector<std::uint8_t> out;
  for (std::size_t y = kBarY0; y <= kBarY1; ++y) {
    const std::size_t row = 4 * (y * kWidth);
    out.insert(out.end(), png.rgba.begin() + static_cast<std::ptrdiff_t>(row + 4 * kBarX0),
               png.rgba.begin() + static_cast<std::ptrdiff_t>(row + 4 * (kBarX1 + 1)));
  }
  return out;
}

TEST(SyntheticSalesBar, CashFollowsEachBuildAndPurchaseWhileTheToolIsOpen) {
  vlk::testing::require_tools({"xorriso", "sox"});
  vlk::testing::TempDir dir;
  const VelkorRun imported = vlk::app::shell_test::import_synthetic_with_velkor(dir.path());
  ASSERT_EQ(imported.exit_code, 0) << imported.err;

  const ScriptPlay p = play_synthetic_script(dir, "cash.jsonl", kScript, "1280x800", "game_script=info");
  const std::string& log = p.log;
  ASSERT_EQ(p.run.exit_code, 0) << p.run.err << log;
  ASSERT_TRUE(p.all_ran) << log;

  std::vector<std::uint8_t> before = bar_pixels(dir / "start.png");
  ASSERT_FALSE(before.empty());
  for (const char* step : {"track", "station", "bought"}) {
    SCOPED_TRACE(step);
    const std::vector<std::uint8_t> open = bar_pixels(dir / (std::string(step) + "-open.png"));
    const std::vector<std::uint8_t> closed = bar_pixels(dir / (std::string(step) + "-closed.png"));
    ASSERT_FALSE(open.empty());
    EXPECT_NE(open, before) << "the bar did not change with the cash";
    EXPECT_EQ(open, closed) << "the bar under the open window differs from the bar drawn afresh";
    before = closed;
  }
}

}  // namespace

// The synthetic edition's window table against the code that draws it: a headless game on the
// fixture map opens every window of the registry that opens on its own (the System menu's among
// them) and closes it again, and none of them misses a window, a record or a box of the table.
#include "shell/game.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/app/windows/registry.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/texts.hpp>
#include <vlk/platform/platform.hpp>
#include <vlk/testing/support.hpp>

#include "game_folder.hpp"

namespace vlk::app {
namespace {

// Rows that another window or the application opens with a request of its own (a text to edit,
// a question, a picture to export, a clicked station) or that need a bought vehicle.
const std::set<std::string_view> kNotAlone = {
    "text_input", "question", "bmp_export", "station_window", "bus_stop_window", "vehicle_panel", "tool_train_schedule",
    "tool_bus_schedule", "schedule_months", "schedule_hours", "disk_error", "bmp_write_error", "annual_report",
    // closed by the rules at the game's start
    "stock_market", "bank",
    // a picture of its own, no window of the table
    "online_codes",
    // drawn under each information page, not a window of its own
    "info_name_bar"};

// Windows that take no click of their own: banners that any input closes, panels that only show
// numbers, and windows whose code lays its own grid over them.
const std::set<std::int32_t> kNoButtons = {9, 15, 22, 23, 24, 27, 59, 73, 74, 75, 76, 77, 83, 85, 92};

// What the code logs when the table lacks what it reads.
constexpr std::array<std::string_view, 12> kMissing{"has no box",
                                                    "has no price box",
                                                    "has no readable records",
                                                    "not drawn (",
                                                    "cannot be drawn",
                                                    "has no size",
                                                    "own English label",
                                                    "has another shape",
                                                    "has no row record",
                                                    "requested but the file",
                                                    "only the window's buttons",
                                                    "not opened"};

formats::T6Fmt table() {
  const std::vector<std::uint8_t> bytes = content::fixtures::playable_game_files().at("T6.FMT");
  return formats::read_t6fmt(formats::MemorySource("T6.FMT", bytes));
}

TEST(SyntheticWindowTable, EveryClickableWindowHasHitBoxes) {
  const formats::T6Fmt fmt = table();
  ASSERT_EQ(fmt.windows().size(), 100u);
  std::set<std::int32_t> windows;
  for (const WindowEntry& row : window_registry()) {
    if (row.fmt_id >= 0 && row.fmt_id < 100) windows.insert(row.fmt_id);
  }
  for (const std::int32_t w : {5, 6, 7, 8, 9, 19, 23, 24, 28, 93}) windows.insert(w);
  for (const std::int32_t id : windows) {
    SCOPED_TRACE(id);
    const formats::FmtWindow& w = fmt.window(static_cast<std::size_t>(id));
    EXPECT_GT(w.width, 40u);
    EXPECT_LE(w.width, 640u);
    EXPECT_LE(w.height, 464u);
    const auto hits = std::count_if(w.records.begin(), w.records.end(), [](const formats::FmtRecord& r) {
      return std::string_view("ABCbcIM").find(r.type) != std::string_view::npos;
    });
    EXPECT_EQ(hits > 0, !kNoButtons.contains(id));
    for (const formats::FmtRecord& r : w.records) {
      EXPECT_TRUE(r.problem.empty()) << r.raw;
      EXPECT_NE(r.kind, formats::FmtKind::unknown) << r.raw;
    }
  }
}

TEST(SyntheticWindowTable, EveryWindowOpensWithoutAMissingRecord) {
  testing::TempDir dir;
  shell_test::GameFolder folder{dir / "data"};
  const std::array<formats::KnownExe, 1> known = folder.known();
  LoadedData data{folder.root, known};
  const UserDirs dirs = user_dirs_at(dir / "user", false);
  platform::Platform platform{platform::InitOptions{"velkor-test", true}};
  platform::Window window{[] {
    platform::WindowOptions o;
    o.size = {1280, 960};
    o.vsync = false;
    return o;
  }()};

  std::string script =
      "{\"do\":\"frames\",\"n\":3}\n{\"do\":\"key\",\"name\":\"enter\"}\n{\"do\":\"frames\",\"n\":2}\n";
  std::size_t opened = 0;
  for (const WindowEntry& row : window_registry()) {
    if (kNotAlone.contains(row.name)) continue;
    script += "{\"do\":\"open_window\",\"name\":\"" + std::string(row.name) + "\"}\n{\"do\":\"frames\",\"n\":2}\n" +
              "{\"do\":\"key\",\"name\":\"escape\"}\n{\"do\":\"frames\",\"n\":2}\n";
    ++opened;
  }
  ASSERT_GT(opened, 45u);
  Options o;
  o.data = folder.root;
  o.headless = true;
  o.no_videos = true;
  o.skip_registration = true;
  o.window = {1280, 960};
  o.new_game = "7";
  o.game_script = dir.write("windows.jsonl", script);
  Settings settings;
  settings.zoom = 2;
  settings.messages = false;

  const testing::LogSetting levels("warn", log::Level::warn);
  const testing::LogCapture log;
  Game game(o, data, dirs, settings, std::make_shared<const GameMods>());
  const int result = game.run(window);
  std::string lines;
  for (const std::string& line : log.lines()) lines += line + "\n";
  ASSERT_EQ(result, 0) << lines;
  for (const std::string& line : log.lines()) {
    for (const std::string_view missing : kMissing) EXPECT_EQ(line.find(missing), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace vlk::app

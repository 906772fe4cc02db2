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

// A rectangle of a window, corners inclusive, and what lies there.
struct Area {
  std::int32_t x1, y1, x2, y2;
  std::string what;
  bool text = false;
  std::size_t record = 0;
  bool contains(const Area& o) const { return x1 <= o.x1 && y1 <= o.y1 && o.x2 <= x2 && o.y2 <= y2; }
  bool meets(const Area& o) const { return x1 <= o.x2 && o.x1 <= x2 && y1 <= o.y2 && o.y1 <= y2; }
};

Area area(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::string what, bool text = false) {
  return {x, y, x + w - 1, y + h - 1, std::move(what), text};
}

// What a record puts on the window: a text's capitals (the rows 2..11 of a 16-row glyph, blanks at
// either end left out), a box, the four edges of an outline or the span of a line.
std::vector<Area> record_areas(const formats::FmtRecord& r) {
  const auto n = [&r](std::size_t i) { return i < r.numbers.size() ? r.numbers[i] : 0; };
  const std::string what = std::string(1, r.type) + " '" + r.text + "'";
  switch (r.kind) {
    case formats::FmtKind::text:
    case formats::FmtKind::glyphs: {
      const std::size_t first = r.text.find_first_not_of(' ');
      if (first == std::string::npos) return {};
      const std::size_t last = r.text.find_last_not_of(' ');
      const bool eight = std::string_view("567").find(r.type) != std::string_view::npos;
      const std::int32_t advance = !eight ? 8 : r.type == '6' ? 9 : 6;
      const std::int32_t blank = !eight ? 8 : r.type == '6' ? 4 : 3;
      std::int32_t x = n(0);
      for (std::size_t i = 0; i < first; ++i) x += blank;
      std::int32_t w = 0;
      for (std::size_t i = first; i <= last; ++i) w += r.text[i] == ' ' ? blank : advance;
      if (eight) return {area(x, n(1), w, 8, what, true)};
      // Texts of the small 16-row font hold their capitals in the top ten rows.
      const std::int32_t y = n(1) + (r.kind == formats::FmtKind::text ? 4 : r.type == '3' ? 0 : 2);
      return {area(x, y, w, 10, what, true)};
    }
    case formats::FmtKind::corner_box: {
      const std::int32_t x1 = std::min(n(0), n(2)), x2 = std::max(n(0), n(2));
      const std::int32_t y1 = std::min(n(1), n(3)), y2 = std::max(n(1), n(3));
      if (n(5) != 1) return {{x1, y1, x2, y2, what}};
      return {{x1, y1, x2, y1, what}, {x1, y2, x2, y2, what}, {x1, y1, x1, y2, what}, {x2, y1, x2, y2, what}};
    }
    case formats::FmtKind::picture:
    case formats::FmtKind::unknown:
      return {};
    default:
      if (n(2) <= 0 || n(3) <= 0) return {};
      return {area(n(0), n(1), n(2), n(3), what)};
  }
}

// What the windows' code writes into its windows besides the table's records (window-relative).
std::vector<std::pair<std::size_t, Area>> program_fields() {
  std::vector<std::pair<std::size_t, Area>> out;
  const auto add = [&out](std::size_t id, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                          std::string what) { out.emplace_back(id, area(x, y, w, h, "field " + what)); };
  add(11, 24, 90, 96, 17, "date");
  add(13, 8, 46, 175, 18, "main menu");
  for (std::size_t id = 70; id <= 72; ++id) {
    add(id, 136, 14, 112, 14, "cash");
    add(id, 288, 14, 112, 14, "loans");
    add(id, 448, 14, 104, 14, "tax");
    const std::int32_t rows = id == 70 ? 0 : id == 71 ? 3 : 4;
    for (std::int32_t r = 0; r < rows; ++r) {
      for (std::int32_t k = 0; k < 3; ++k) add(id, 136 + 152 * k, 38 + 19 * r, 112, 14, "sales");
    }
    add(id, 3, 8, 64, id == 70 ? 23 : id == 71 ? 87 : 119, "chart");
  }
  add(72, 8, 129, 55, 6, "chart caption");
  add(78, 16, 11, 129, 16, "list shown");
  add(78, 160, 11, 98, 16, "category shown");
  add(78, 454, 177, 56, 16, "trade label");
  for (std::int32_t r = 0; r < 7; ++r) {
    const std::int32_t y = 71 + 18 * r;
    add(78, 24, y, 88, 14, "turnover");
    add(78, 120, y, 72, 14, "profit");
    add(78, 195, y, 32, 14, "growth");
    add(78, 232, y, 96, 14, "value");
    add(78, 334, y, 80, 14, "commission");
  }
  add(79, 296, 13, 112, 14, "cash");
  add(81, 8, 52, 13, 73, "scroll track");
  for (std::int32_t r = 0; r < 6; ++r) add(81, 24, 32 + 19 * r, 240, 18, "share row");
  add(81, 168, 152, 96, 14, "shares on the market");
  add(81, 152, 171, 112, 14, "own shares");
  add(82, 80, 11, 81, 16, "company");
  add(82, 160, 38, 112, 14, "cash");
  add(82, 168, 66, 64, 14, "quantity");
  add(82, 136, 85, 96, 14, "price");
  add(82, 136, 104, 96, 14, "fee");
  add(82, 2, 31, 63, 147, "price chart");
  add(83, 168, 12, 104, 14, "cash");
  for (std::int32_t k = 0; k < 5; ++k) {
    add(83, 8, 54 + 18 * k, 96, 14, "due date");
    add(83, 149, 54 + 18 * k, 24, 14, "rate");
    add(83, 176, 54 + 18 * k, 104, 14, "loan");
  }
  add(83, 176, 153, 104, 14, "sum of loans");
  add(84, 224, 13, 32, 14, "rate");
  add(84, 72, 59, 104, 14, "credit limit");
  add(84, 72, 84, 104, 14, "amount");
  add(84, 80, 81, 95, 18, "digit cursor");
  add(84, 72, 103, 104, 14, "interest");
  add(84, 80, 122, 96, 14, "due date");
  // The timetables' vehicle grid: its title strip over ten columns, and three rows of cells; the
  // station panel (the stop's name, its figures in ten cells on three rows of the bus window and
  // two of the train window, the stop's picture and the network map) and the eight rows.
  for (const std::size_t id : {34U, 39U}) {
    add(id, 8, 32, 199, 20, "vehicle grid title");
    add(id, 8, 52, 200, 48, "vehicle grid");
    add(id, 399, 11, 161, 16, "stop name");
    for (std::int32_t r = 0; r < (id == 39U ? 3 : 2); ++r) add(id, 480, 37 + 19 * r, 80, 16, "stop figures");
    add(id, 312, 98, 257, 114, "stop picture");
    add(id, 312, 219, 255, 121, "network map");
    add(id, 24, 189, 280, 151, "timetable rows");
  }
  return out;
}

// No record of a window, nor a value that the window's code writes, covers part of another:
// the player sees every label, button and value whole. A text or value may lie inside a box (a
// title on its bar, a figure framed by its button), a record of any kind inside a larger box;
// a value the code writes must not cover a record.
TEST(SyntheticWindowTable, NoRecordOrValueCoversAnother) {
  const formats::T6Fmt fmt = table();
  const auto fields = program_fields();
  std::size_t checked = 0;
  for (std::size_t id = 0; id < fmt.windows().size(); ++id) {
    const formats::FmtWindow& w = fmt.window(id);
    std::vector<Area> records;
    for (std::size_t k = 0; k < w.records.size(); ++k) {
      for (Area& a : record_areas(w.records[k])) {
        a.record = k;
        records.push_back(std::move(a));
      }
    }
    if (records.empty()) continue;
    ++checked;
    SCOPED_TRACE("window " + std::to_string(id));
    for (const Area& a : records) {
      EXPECT_TRUE(a.x1 >= 0 && a.y1 >= 0 && a.x2 < static_cast<std::int32_t>(w.width) &&
                  a.y2 < static_cast<std::int32_t>(w.height))
          << a.what << " reaches out of the window";
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
      for (std::size_t j = i + 1; j < records.size(); ++j) {
        const Area& a = records[i];
        const Area& b = records[j];
        if (a.record == b.record || !a.meets(b)) continue;
        const bool nested = (!a.text && a.contains(b)) || (!b.text && b.contains(a));
        EXPECT_TRUE(nested) << a.what << " and " << b.what << " cover each other";
      }
    }
    for (const auto& [field_window, field] : fields) {
      if (field_window != id) continue;
      for (const Area& r : records) {
        if (r.meets(field) && !(r.contains(field) && !r.text)) {
          ADD_FAILURE() << field.what << " and " << r.what << " cover each other";
        }
      }
    }
  }
  EXPECT_GT(checked, 60u);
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

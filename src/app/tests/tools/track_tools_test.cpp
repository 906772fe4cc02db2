/*
 * Checks the track tools' windows: which factory makes which tool, the build level strip, what is
 * remembered between windows, and the drag commands. Tests open a tool on a Rig and send it button
 * events: 1000 and 1001 choose building and removing, 1002 onwards the variants, and 1032 to 1034
 * step the build level down, to ground and up. Build level 0 stands for view level 3, and this
 * offset links the strip to the view and to the height in a command. Variants and directions live
 * outside the windows, so Fresh resets them around each test that opens one.
 */
#include <vlk/app/tools/track_tools.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/tools/station_tool.hpp>
#include <vlk/texts/keymap.hpp>

#include "track_kit.hpp"

namespace vlk::app::tools {
namespace {

using sim::cmd::Reason;
using track_kit::result;
using track_kit::Rig;

// Starts each test with the tools' memory as at program start and every tool building.
struct Fresh {
  Fresh() { reset(); }
  ~Fresh() { reset(); }
  static void reset() {
    reset_track_tool_memory();
    reset_station_tool_memory();
    reset_tool_modes();
  }
};

// Needs a window that did open: a null pointer must not get here, and a window of another class
// throws std::bad_cast.
TrackToolWindow& as_track(const std::unique_ptr<GameWindow>& w) { return dynamic_cast<TrackToolWindow&>(*w); }

// Searches each hit table of the window. Entries of kind 0 do not count, even when their id
// matches.
bool has_hit_code(const GameWindow& w, int code) {
  for (const ui::HitTable& table : w.hit_tables()) {
    for (const ui::HitEntry& e : table) {
      if (e.kind != 0 && e.id == code) return true;
    }
  }
  return false;
}

bool drew_window(const GameWindow& w, std::uint32_t id) {
  for (const GameWindow::Drawn& d : w.drawn()) {
    if (d.id == id) return true;
  }
  return false;
}

TEST(TrackToolFactory, RowsGiveTheirToolsWithTheirPriceRowsAndOtherRowsTheGenericTools) {
  struct Case {
    std::uint16_t event;
    std::int32_t tool;  // -1: the generic tools
    std::int32_t price_row;
    bool track;
  };
  // For the track and station tools the tool number is the event less 256, so 261 gives 5 and 280
  // gives 24. Event 257 belongs to neither group and must not become tool 1.
  const Case cases[] = {
      {256, 0, 342, true},  {261, 5, 342, true},  {276, 20, 198, true}, {277, 21, 198, true}, {280, 24, 150, true},
      {259, 3, 254, false}, {264, 8, 254, false}, {257, -1, 0, false},  {300, -1, 0, false},
  };
  const WindowEntry& base = *find_window("tool_rail");
  for (const Case& c : cases) {
    const WindowEntry* registered = find_window(Trigger::tool, c.event);
    // An event without a registered row borrows the rail tool's row. Only its event is replaced,
    // so the factories must decide by the event.
    WindowEntry row = registered != nullptr ? *registered : base;
    row.event = c.event;
    // Each factory hands the other's rows, and rows of neither, to the generic tools.
    const std::unique_ptr<GameWindow> track = factory::track_tools(row);
    const std::unique_ptr<GameWindow> station = factory::station_tools(row);
    const auto* as_track_tool = dynamic_cast<TrackToolWindow*>(track.get());
    const auto* as_station = dynamic_cast<MapToolWindow*>(station.get());
    if (c.tool < 0) {
      EXPECT_EQ(dynamic_cast<MapToolWindow*>(track.get()), nullptr) << c.event;
      EXPECT_EQ(as_station, nullptr) << c.event;
      continue;
    }
    // Both factories get the same row. The right one must return the map tool, and the other must
    // return something that is not a map tool.
    const MapToolWindow* made = c.track ? static_cast<const MapToolWindow*>(as_track_tool) : as_station;
    ASSERT_NE(made, nullptr) << c.event;
    EXPECT_EQ(made->tool(), c.tool) << c.event;
    EXPECT_EQ(made->price_box_y(), c.price_row) << c.event;
    EXPECT_EQ(c.track ? dynamic_cast<MapToolWindow*>(station.get()) : dynamic_cast<MapToolWindow*>(track.get()),
              nullptr)
        << c.event;
  }
  // The registry names these factories in its rows.
  for (const char* name : {"tool_rail", "tool_road", "tool_tunnel", "tool_bridge", "tool_monorail"}) {
    EXPECT_EQ(find_window(name)->make, &factory::track_tools) << name;
  }
}

// The label stays three characters wide: a minus sign takes the place of the leading zero.
TEST(TrackToolLabel, BuildLevelsReadAsLAndTwoCharacters) {
  EXPECT_EQ(step_label(-3), "L-3");
  EXPECT_EQ(step_label(-1), "L-1");
  EXPECT_EQ(step_label(0), "L00");
  EXPECT_EQ(step_label(8), "L08");
}

TEST(TrackToolStrip, ModernStripStepsTheBuildLevelWithinEachToolsRange) {
  struct Case {
    const char* row;
    std::int32_t lowest;
  };
  for (const Case c : {Case{"tool_rail", -3}, Case{"tool_road", -3}, Case{"tool_bridge", 0}}) {
    const Fresh fresh;
    Rig rig;
    rig.ctx.modern = true;
    auto w = rig.open(c.row);
    ASSERT_TRUE(w) << c.row;
    TrackToolWindow& tool = as_track(w);
    ASSERT_GT(tool.strip().w, 0) << c.row;
    EXPECT_TRUE(drew_window(tool, 900)) << c.row;
    for (const int code : {1032, 1033, 1034}) EXPECT_TRUE(has_hit_code(tool, code)) << c.row;
    // The strip lies 2 pixels under the tool window, which grows down to the strip's bottom.
    EXPECT_EQ(tool.window_rect().y + tool.window_rect().h, tool.strip().y + tool.strip().h) << c.row;
    EXPECT_EQ(tool.strip().h, 52) << c.row;
    // A point inside the strip whose colour shows the state: 191 at ground level and 203 at a
    // raised level.
    const render::Point fill{tool.strip().x + 33, tool.strip().y + 28};
    EXPECT_EQ(rig.screen.fb.at(fill), 191) << c.row;
    // Five steps down are more than any of these tools allows, so the level must stop at its
    // lowest: -3 for rail and road, 0 for the bridge. The fifteen steps up likewise run past the
    // top, as 11 are enough from -3 to 8.
    for (int k = 0; k < 5; ++k) w->on_event(rig.ctx, 1032);
    EXPECT_EQ(tool.build_step(), c.lowest) << c.row;
    for (int k = 0; k < 15; ++k) w->on_event(rig.ctx, 1034);
    EXPECT_EQ(tool.build_step(), 8) << c.row;
    EXPECT_EQ(rig.screen.fb.at(fill), 203) << c.row;
    w->on_event(rig.ctx, 1033);
    EXPECT_EQ(tool.build_step(), 0) << c.row;
    EXPECT_EQ(rig.screen.fb.at(fill), 191) << c.row;
    w->close(rig.ctx);
  }
}

TEST(TrackToolStrip, HigherBuildLevelsLiftTheViewUntilTheToolCloses) {
  const Fresh fresh;
  Rig rig;
  rig.ctx.modern = true;
  rig.ctx.settings->level = 7;
  const test::AppLogLevel level("info");
  const testing::LogCapture log;
  auto w = rig.open("tool_rail");
  TrackToolWindow& tool = as_track(w);
  // Build level 2 needs view level 2 + 3 = 5, which the view at 7 already shows, so it stays.
  // Level 4 needs 7 and still fits; level 5 needs 8 and lifts the view by one.
  w->on_event(rig.ctx, 1034);
  w->on_event(rig.ctx, 1034);
  EXPECT_EQ(tool.build_step(), 2);
  EXPECT_EQ(rig.ctx.settings->level, 7);
  for (int k = 0; k < 3; ++k) w->on_event(rig.ctx, 1034);
  EXPECT_EQ(tool.build_step(), 5);
  EXPECT_EQ(rig.ctx.settings->level, 8);
  EXPECT_EQ(log.count("track tool 0: build level L04 -> L05 (view level 7 -> 8)"), 1u);
  // Closing puts back the view level from before the tool lifted it.
  w->close(rig.ctx);
  EXPECT_EQ(rig.ctx.settings->level, 7);
  EXPECT_EQ(log.count("track tool 0: closed at build level L05; view level 8 -> 7"), 1u);
}

TEST(TrackToolStrip, BelowGroundTheViewLevelChosenByThePlayerCarriesTheBuildLevel) {
  const Fresh fresh;
  Rig rig;
  rig.ctx.modern = true;
  rig.ctx.settings->level = 7;
  auto w = rig.open("tool_road");
  TrackToolWindow& tool = as_track(w);
  // Below ground the view comes down with the build level: -2 gives view level -2 + 3 = 1,
  // although the view stood at 7.
  w->on_event(rig.ctx, 1032);
  w->on_event(rig.ctx, 1032);
  EXPECT_EQ(tool.build_step(), -2);
  EXPECT_EQ(rig.ctx.settings->level, 1);
  const auto up = static_cast<std::uint16_t>(key_char(KeyAction::level_up));
  ASSERT_NE(up, 0);
  // Here the link runs the other way: the player raises the view, and the build level follows it
  // from -2 to -1 and then to 0.
  w->on_event(rig.ctx, up);
  EXPECT_EQ(rig.ctx.settings->level, 2);
  EXPECT_EQ(tool.build_step(), -1);
  w->on_event(rig.ctx, up);
  EXPECT_EQ(rig.ctx.settings->level, 3);
  EXPECT_EQ(tool.build_step(), 0);
  // The build height of the wheel steps the same level; the tunnel tool's steps the view.
  EXPECT_EQ(tool.on_build_height(rig.ctx, 0), 0);
  EXPECT_EQ(tool.on_build_height(rig.ctx, 1), 1);
  EXPECT_EQ(rig.ctx.settings->level, 4);
  w->close(rig.ctx);
  // The view goes back to 3, which the player chose with the key, and not to the 7 from before the
  // tool was opened.
  EXPECT_EQ(rig.ctx.settings->level, 3);
  auto tunnel = rig.open("tool_tunnel");
  EXPECT_EQ(as_track(tunnel).on_build_height(rig.ctx, -1), -1);
  EXPECT_EQ(rig.ctx.settings->level, 2);
  auto monorail = rig.open("tool_monorail");
  EXPECT_EQ(as_track(monorail).on_build_height(rig.ctx, 1), std::nullopt);
}

TEST(TrackToolStrip, ClassicShowsNoStripNoMirroringAndNoBuildHeight) {
  for (const char* row : {"tool_rail", "tool_road", "tool_tunnel", "tool_bridge", "tool_monorail"}) {
    const Fresh fresh;
    Rig rig;
    // Accepts nothing but drags in direction 3. In the Modern presentation such answers turn a
    // picture, so the classic one must still report -1, no mirroring, under the same conditions.
    rig.ctx.answer = [](const sim::cmd::Command& c) {
      const auto* drag = std::get_if<sim::cmd::TrackDrag>(&c);
      return result(drag != nullptr && drag->dir == 3 ? Reason::none : Reason::start_refused);
    };
    auto w = rig.open(row);
    ASSERT_TRUE(w) << row;
    TrackToolWindow& tool = as_track(w);
    EXPECT_EQ(tool.strip().w, 0) << row;
    EXPECT_FALSE(drew_window(tool, 900)) << row;
    for (const int code : {1032, 1033, 1034}) EXPECT_FALSE(has_hit_code(tool, code)) << row;
    EXPECT_EQ(tool.on_build_height(rig.ctx, 1), std::nullopt) << row;
    EXPECT_EQ(tool.mirrored(), -1) << row;
  }
  // In the Modern presentation the same answers turn the tunnel picture.
  const Fresh fresh;
  Rig rig;
  rig.ctx.modern = true;
  rig.ctx.answer = [](const sim::cmd::Command& c) {
    const auto* drag = std::get_if<sim::cmd::TrackDrag>(&c);
    return result(drag != nullptr && drag->dir == 3 ? Reason::none : Reason::start_refused);
  };
  auto w = rig.open("tool_tunnel");
  EXPECT_EQ(as_track(w).mirrored(), 2);
}

TEST(TrackToolMemory, NewWindowsStartAtGroundWithTheToolsLastVariant) {
  const Fresh fresh;
  Rig rig;
  rig.ctx.modern = true;
  auto w = rig.open("tool_rail");
  w->on_event(rig.ctx, 1034);
  w->on_event(rig.ctx, 1004);  // variant 2, a slope
  EXPECT_EQ(track_tool_variant(kRailTool), 2);
  w->close(rig.ctx);
  w = rig.open("tool_rail");
  // The build level belongs to the window and starts at 0 again, while the variant is kept outside
  // it and survives the close.
  EXPECT_EQ(as_track(w).build_step(), 0);
  EXPECT_EQ(track_tool_variant(kRailTool), 2);
  // The first two hit entries are the build and remove buttons, so variant 2 is entry 2 + 2.
  // Colour 203 at its corner marks it as chosen.
  const ui::HitEntry& chosen = w->hit_tables().front()[2 + 2];
  EXPECT_EQ(rig.screen.fb.at({chosen.x1, chosen.y1}), 203);
  w->close(rig.ctx);
  // The monorail's one icon is the rail tool's plain track.
  auto monorail = rig.open("tool_monorail");
  // The monorail tool stores its choice under the rail tool's number, so the 2 remembered there
  // becomes 0.
  monorail->on_event(rig.ctx, 1002);
  EXPECT_EQ(track_tool_variant(kRailTool), 0);
  monorail->on_event(rig.ctx, 1003);  // beyond its one icon
  EXPECT_EQ(track_tool_variant(kRailTool), 0);
  monorail->close(rig.ctx);
  // A drag remembers its direction; the reset brings variants 0 and directions 1 back.
  auto road = rig.open("tool_road");
  road->on_event(rig.ctx, 1005);
  TrackToolWindow& tool = as_track(road);
  road->on_event(rig.ctx, 1002);
  const ScreenCell a = *tool.cursor_cell();
  tool.on_press(rig.ctx, a);
  // The direction is remembered as soon as the cursor moves during a drag; no release is needed.
  tool.on_cursor(rig.ctx, step(a, 5, 3));
  EXPECT_EQ(track_tool_direction(kRoadTool), 5);
  // Variant 3 is chosen again so that the reset below has a variant as well as a direction to
  // clear.
  road->on_event(rig.ctx, 1005);
  EXPECT_EQ(track_tool_variant(kRoadTool), 3);
  reset_track_tool_memory();
  for (const std::int32_t t : {kRailTool, kRoadTool, kTunnelTool, kBridgeTool, kMonorailTool}) {
    EXPECT_EQ(track_tool_variant(t), 0) << t;
    EXPECT_EQ(track_tool_direction(t), 1) << t;
  }
}

TEST(TrackToolDragCommand, FieldsFollowToolVariantModeLevelsAndSettings) {
  struct Case {
    const char* row;
    std::int32_t variant;
    bool remove;
    bool connect;      // the auto-connect setting
    int build_clicks;  // "+" presses of the strip
    std::int32_t view;
    std::int32_t kind;
    bool odd_only;
    std::int32_t height;
    std::int32_t tunnel_level;
    std::int32_t connect_field;
  };
  // When building, the height is the build level + 3, so 2 gives 5 and 8 gives 11, while ground
  // level gives -1. Removing gives -1 even after two steps up. The tunnel level is the view level
  // capped at 11, so 12 gives 11 and 6 stays 6. The connect field is 1 just where the setting is
  // on and the tool is removing.
  const Case cases[] = {
      {"tool_rail", 0, false, true, 0, 15, 0, false, -1, 11, 0},
      {"tool_rail", 0, false, false, 2, 15, 0, false, 5, 11, 0},
      {"tool_rail", 0, true, true, 2, 15, 0, false, -1, 11, 1},
      {"tool_rail", 0, true, false, 0, 6, 0, false, -1, 6, 0},
      {"tool_road", 0, false, false, 8, 15, 1, true, 11, 11, 0},
      {"tool_road", 0, true, true, 0, 4, 1, true, -1, 4, 1},
      {"tool_tunnel", 0, false, false, 0, 12, 2, true, -1, 11, 0},
      {"tool_tunnel", 1, false, false, 0, 2, 3, true, -1, 2, 0},
      {"tool_bridge", 0, false, false, 1, 15, 4, false, 4, 11, 0},
      {"tool_bridge", 1, false, false, 0, 15, 5, true, -1, 11, 0},
      {"tool_monorail", 0, false, true, 0, 15, 6, false, -1, 11, 0},
  };
  for (const Case& c : cases) {
    const Fresh fresh;
    Rig rig;
    rig.ctx.modern = true;
    rig.ctx.settings->level = 15;
    auto w = rig.open(c.row);
    TrackToolWindow& tool = as_track(w);
    w->on_event(rig.ctx, static_cast<std::uint16_t>(1002 + c.variant));
    // The steps are made while the view is at 15, above the 11 that the highest build level needs,
    // so they do not move it. The case's own view level is set afterwards.
    for (int k = 0; k < c.build_clicks; ++k) w->on_event(rig.ctx, 1034);
    if (c.remove) w->on_event(rig.ctx, 1001);
    rig.ctx.settings->level = c.view;
    rig.services.settings_record.extras.auto_connect = c.connect;
    tool.read_extras(rig.ctx);
    const ScreenCell start{40, 60};
    // Straight up the screen: rail, rail bridge and monorail run there, the others take an axis.
    const sim::cmd::TrackDrag up = tool.drag_command(start, {40, 50}, true);
    EXPECT_EQ(up.tool, c.kind) << c.row << " " << c.variant;
    EXPECT_EQ(up.remove, c.remove ? 1 : 0) << c.row;
    EXPECT_EQ(up.x, 40);
    EXPECT_EQ(up.ys, 60);
    EXPECT_EQ(up.view_level, c.view) << c.row;
    EXPECT_EQ(up.tunnel_level, c.tunnel_level) << c.row;
    EXPECT_EQ(up.connect, c.connect_field) << c.row;
    EXPECT_EQ(up.height, c.height) << c.row;
    // Tools held to an axis must answer the straight pull with an odd direction. The others take
    // direction 0, straight up.
    EXPECT_EQ(up.dir % 2 == 1, c.odd_only) << c.row << " dir " << up.dir;
    if (!c.odd_only) {
      EXPECT_EQ(up.dir, 0) << c.row;
    }
    EXPECT_GT(up.steps, 0) << c.row;
    // A drag onto its own start has no direction.
    const sim::cmd::TrackDrag none = tool.drag_command(start, start, false);
    // Direction -1 with 0 steps marks the empty drag, even for a tool that has a remembered
    // direction.
    EXPECT_EQ(none.dir, -1) << c.row;
    EXPECT_EQ(none.steps, 0) << c.row;
  }
}

}  // namespace
}  // namespace vlk::app::tools

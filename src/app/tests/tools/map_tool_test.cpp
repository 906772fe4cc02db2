/*
 * Drives the shared behaviour of map tools, MapToolWindow, with events and pointer states, then
 * checks which hooks it calls, which pixels it leaves and which commands it issues. RecordingTool
 * notes the hook calls, while RemovingTool and PricedTool add removal by key and a record of
 * prices. Rig gives a plain map, GameRig a building site with a hotel, and PreviewContext canned
 * pictures. A typical test places the pointer, opens the tool, sends codes to on_event and calls
 * on_poll, where releases, right clicks and postponed redraws take effect. Tool modes outlive a
 * single tool, so tests that set one also call reset_tool_modes.
 */
#include <vlk/app/tools/map_tool.hpp>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/windows/map_panel.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/texts/keymap.hpp>

#include "tool_rig.hpp"

namespace vlk::app::tools {
namespace {

using render::Point;
using render::Rect;
using ui::Button;

// A tool that records what the base hands to its hooks.
class RecordingTool : public MapToolWindow {
 public:
  // `follows` is what drag_follows_mouse answers. A tool that says true still gets cells for
  // points outside the view, which the dragging test depends on.
  explicit RecordingTool(const WindowEntry& entry, bool follows = false)
      : MapToolWindow(entry), follows_(follows) {}
  // Counts redraws of the tool's own state. Tests compare exact totals, so one redraw more or less
  // in the base shows up here.
  void draw_state(WindowContext&) override { ++states; }
  void on_button(WindowContext&, std::uint16_t code) override { buttons.push_back(code); }
  void on_press(WindowContext&, ScreenCell cell) override { presses.push_back(cell); }
  void on_release(WindowContext&, std::optional<ScreenCell> cell) override { releases.push_back(cell); }
  void on_cursor(WindowContext&, std::optional<ScreenCell> cell) override { cursors.push_back(cell); }
  // Claims each step as handled. The variant test then expects that no on_button call follows for
  // the same code.
  bool cycle_variant(WindowContext&, int step) override {
    variants.push_back(step);
    return true;
  }
  bool drag_follows_mouse() const override { return follows_; }

  int states = 0;
  std::vector<std::uint16_t> buttons;
  std::vector<ScreenCell> presses;
  std::vector<std::optional<ScreenCell>> releases;
  std::vector<std::optional<ScreenCell>> cursors;
  std::vector<int> variants;

 private:
  bool follows_;
};

// Event 260 makes this tool number 4, that is 260 - 256. The mode tests and the expected log line
// use that number.
WindowEntry test_entry() {
  WindowEntry e;
  e.name = "test tool";
  e.event = 260;
  e.fmt_id = 0;
  return e;
}
const WindowEntry kEntry = test_entry();

// `ctx` takes the address of `screen.desktop`, so `screen` has to be declared first: it is then
// built before the context and destroyed after it.
struct Rig {
  test::Screen screen;
  ToolContext ctx{&screen.desktop};
  RecordingTool tool{kEntry};
  ui::InputRouter& input() { return screen.desktop.input(); }
  // The pointer is placed first because opening already reports a cursor cell, and {400, 300} lies
  // on the map, clear of the window. The function must return void for ASSERT_EQ, and a failure
  // there leaves only open(), not the calling test.
  void open() {
    input().set_position({400, 300});
    ASSERT_EQ(tool.open(ctx), Step::keep);
  }
};

// tool_mode returns something assignable and clamps its argument to 0..27: -1 lands on tool 0 and
// 40 on tool 27. Tool 26 is checked to show that the clamp does not stop one short.
TEST(ToolMode, ClampsTheToolNumberAndResets) {
  reset_tool_modes();
  tool_mode(-1) = true;
  EXPECT_TRUE(tool_mode(0));
  tool_mode(40) = true;
  EXPECT_TRUE(tool_mode(27));
  EXPECT_FALSE(tool_mode(26));
  reset_tool_modes();
  EXPECT_FALSE(tool_mode(0));
  EXPECT_FALSE(tool_mode(27));
}

// The candidate x is menu_right + 4, and each row but the first and last breaks one condition.
// With the view ending at 32 + 448 = 480, an edge of 116 gives x 120 and a window ending at 320,
// leaving exactly 160 pixels, which still fits. An edge of 117 leaves 159 and falls back to 16.
TEST(ToolPlacement, BetterMenusXFallsBackTo16WhenTheWindowDoesNotFit) {
  struct Case {
    std::int32_t menu_right, width, height, x;
  };
  const render::Size screen{640, 480};
  const Rect view{32, 16, 448, 432};
  const Case cases[] = {
      {100, 200, 100, 104},  // fits
      {12, 200, 100, 16},    // not right of the home position
      {500, 200, 100, 16},   // past the screen's right edge
      {100, 200, 470, 16},   // past the screen's bottom
      {117, 200, 100, 16},   // leaves less than 160 pixels of the view
      {116, 200, 100, 120},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(better_menus_x(c.menu_right, c.width, c.height, screen, view), c.x) << c.menu_right;
  }
  test::Screen s;
  ToolContext ctx(&s.desktop);
  // The menu edge alone changes nothing: until `better` is set, the origin stays at the home
  // position {16, 16}.
  ctx.menu_edge = 100;
  EXPECT_EQ(window_origin(ctx, {200, 100}), (Point{16, 16}));
  ctx.better = true;
  ctx.view->redraw = view;
  EXPECT_EQ(window_origin(ctx, {200, 100}), (Point{104, 16}));
}

// The map entry starts at x 216, right after the window's last column (16 + 200), and its corners
// are inclusive, hence 639 and 479. An entry of kind 0 ends the table. Opening also draws the
// state once and reports the cursor once.
TEST(MapToolWindow, OpensWithItsWindowAndAMapHitTable) {
  Rig rig;
  rig.open();
  EXPECT_EQ(rig.tool.tool(), 4);
  EXPECT_EQ(rig.tool.window_rect(), (Rect{16, 16, 200, 100}));
  ASSERT_EQ(rig.tool.hit_tables().size(), 2u);
  const ui::HitTable& map = rig.tool.hit_tables()[1];
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map[0].id, 160);
  EXPECT_EQ((std::array{map[0].x1, map[0].y1, map[0].x2, map[0].y2}), (std::array{216, 0, 639, 479}));
  EXPECT_EQ(map[1].kind, 0);
  EXPECT_EQ(rig.tool.states, 1);
  ASSERT_EQ(rig.tool.cursors.size(), 1u);
  EXPECT_TRUE(rig.tool.cursors[0].has_value());
  EXPECT_FALSE(rig.tool.passes_menu_clicks());
}

// A press lasts until a poll finds the left button up and no press left in the queue. Both
// conditions are tried separately, since releasing on the first alone would end the press while
// another is still waiting to be read.
TEST(MapToolWindow, SecondPressIsIgnoredAndReleaseWaitsForTheButtonAndQueue) {
  Rig rig;
  rig.open();
  rig.input().mouse_button(Button::left, true);
  rig.tool.on_event(rig.ctx, 160);
  rig.tool.on_event(rig.ctx, 160);
  ASSERT_EQ(rig.tool.presses.size(), 1u);
  EXPECT_EQ(rig.tool.presses[0], *rig.tool.cell_at(rig.ctx, {400, 300}));
  rig.tool.on_poll(rig.ctx);
  EXPECT_TRUE(rig.tool.releases.empty());
  rig.input().mouse_button(Button::left, false);
  rig.tool.on_poll(rig.ctx);  // a press is still queued
  EXPECT_TRUE(rig.tool.releases.empty());
  rig.input().clear_presses();
  rig.tool.on_poll(rig.ctx);
  ASSERT_EQ(rig.tool.releases.size(), 1u);
  EXPECT_EQ(rig.tool.releases[0], rig.tool.presses[0]);
  EXPECT_FALSE(rig.tool.pressed());
  // A release outside the pick area comes with no cell.
  rig.tool.on_event(rig.ctx, 160);
  // {100, 50} is inside the tool window, which covers 16..215 by 16..115. The button is already up
  // and the queue empty, so the very next poll reports the release.
  rig.input().set_position({100, 50});
  rig.tool.on_poll(rig.ctx);
  ASSERT_EQ(rig.tool.releases.size(), 2u);
  EXPECT_FALSE(rig.tool.releases[1].has_value());
}

// Code 1005 with the left button down starts a hold. Until the hold ends a further button code
// such as 1006 is dropped, yet a map press still gets through. One poll after the button is up
// ends both the hold and the press, with a single on_release call.
TEST(MapToolWindow, ButtonHeldTakesMapPressesAndIgnoresOtherCodes) {
  Rig rig;
  rig.open();
  rig.input().mouse_button(Button::left, true);
  rig.tool.on_event(rig.ctx, 1005);
  EXPECT_TRUE(rig.tool.button_held());
  rig.tool.on_event(rig.ctx, 1006);
  EXPECT_EQ(rig.tool.buttons, (std::vector<std::uint16_t>{1005}));
  rig.tool.on_event(rig.ctx, 160);
  EXPECT_EQ(rig.tool.presses.size(), 1u);
  rig.input().mouse_button(Button::left, false);
  rig.input().clear_presses();
  rig.tool.on_poll(rig.ctx);
  EXPECT_FALSE(rig.tool.button_held());
  EXPECT_EQ(rig.tool.releases.size(), 1u);
}

// Codes 1000 and 1001 are taken by the base itself: they clear or set the mode of tool 4 and
// redraw, and never reach on_button. Three states are one from opening plus one for each code.
TEST(MapToolWindow, ModeButtonsSetTheToolMode) {
  reset_tool_modes();
  Rig rig;
  rig.open();
  rig.tool.on_event(rig.ctx, 1001);
  EXPECT_TRUE(tool_mode(4));
  EXPECT_TRUE(rig.tool.remove_mode());
  EXPECT_EQ(rig.tool.mode_button(), 1001);
  rig.tool.on_event(rig.ctx, 1000);
  EXPECT_FALSE(tool_mode(4));
  EXPECT_EQ(rig.tool.states, 3);
  EXPECT_TRUE(rig.tool.buttons.empty());
  reset_tool_modes();
}

// With `modern` off the key is an ordinary code for on_button. With it on, the lower-case
// character steps forward and the upper-case one steps back.
TEST(MapToolWindow, VariantKeyCyclesInModernAndReachesOnButtonInClassic) {
  const auto ch = static_cast<std::uint16_t>(key_char(KeyAction::tool_variant));
  ASSERT_NE(ch, 0);
  Rig rig;
  rig.open();
  rig.tool.on_event(rig.ctx, ch);
  EXPECT_EQ(rig.tool.buttons, (std::vector<std::uint16_t>{ch}));
  EXPECT_TRUE(rig.tool.variants.empty());
  rig.ctx.modern = true;
  rig.tool.on_event(rig.ctx, ch);
  rig.tool.on_event(rig.ctx, static_cast<std::uint16_t>(std::toupper(ch)));
  // The key comes from the key map, so it may have no separate lower case. Its plain character
  // then equals its upper-case form, and both events count as a step back.
  EXPECT_EQ(rig.tool.variants, (std::vector<int>{ch == std::toupper(ch) ? -1 : 1, -1}));
  EXPECT_EQ(rig.tool.buttons.size(), 1u);
}

// Levels are clamped to 0..15, and the return value tells whether the level changed: 16 becomes 15
// and gives true, then 15 again gives false. Without settings there is no level to change, so the
// answer is false.
TEST(MapToolWindow, SetViewLevelClampsAndKeepsTheWindowPixels) {
  Rig rig;
  rig.open();
  const Rect w = rig.tool.window_rect();
  std::vector<std::uint8_t> before;
  // Copies the window's pixels row by row, so that the repaint of the map can be shown to leave
  // the open window untouched.
  for (std::int32_t y = w.y; y < w.y + w.h; ++y) {
    for (std::int32_t x = w.x; x < w.x + w.w; ++x) before.push_back(rig.screen.fb.at({x, y}));
  }
  EXPECT_TRUE(rig.tool.set_view_level(rig.ctx, 16));
  EXPECT_EQ(rig.ctx.settings->level, 15);
  EXPECT_FALSE(rig.tool.set_view_level(rig.ctx, 15));
  std::vector<std::uint8_t> after;
  for (std::int32_t y = w.y; y < w.y + w.h; ++y) {
    for (std::int32_t x = w.x; x < w.x + w.w; ++x) after.push_back(rig.screen.fb.at({x, y}));
  }
  EXPECT_EQ(after, before);
  EXPECT_EQ(rig.screen.fb.at({400, 300}), 77);  // the map itself was repainted
  EXPECT_TRUE(rig.tool.set_view_level(rig.ctx, -1));
  EXPECT_EQ(rig.ctx.settings->level, 0);
  rig.ctx.settings.reset();
  EXPECT_FALSE(rig.tool.set_view_level(rig.ctx, 3));
}

// The first code in 0..65535 that decodes to the wanted panel action.
std::uint16_t panel_code(PanelAction::Kind kind, std::optional<int> arg) {
  // The counter is 32 bits wide because a 16-bit one would wrap from 65535 to 0 and never end the
  // loop. An empty `arg` accepts any argument of the wanted kind.
  for (std::uint32_t c = 0; c < 65536; ++c) {
    const auto a = decode_panel_event(static_cast<std::uint16_t>(c), true, false);
    if (a && a->kind == kind && (!arg || a->arg == *arg)) return static_cast<std::uint16_t>(c);
  }
  ADD_FAILURE() << "no such panel code";
  return 0;
}

// Three kinds of panel code are told apart by what they repaint. The running count of `states`
// separates them: 1 after opening, 2 after the postponed full repaint, 3 after the rebuild, and
// still 3 after a code that touches only the map.
TEST(MapToolWindow, PanelEventsRebuildRepaintOrWaitForTheDialog) {
  using Kind = PanelAction::Kind;
  Rig rig;
  rig.open();
  const std::uint16_t dialog = panel_code(Kind::button, 150);
  rig.tool.panel_event(rig.ctx, dialog);
  EXPECT_EQ(rig.ctx.panel_codes, (std::vector<std::uint16_t>{dialog}));
  EXPECT_TRUE(rig.ctx.painted.empty());
  // The repaint is left to the next poll. It covers the whole screen and then draws the tool's
  // state again, since painting the screen also covers the tool window.
  rig.tool.on_poll(rig.ctx);
  ASSERT_FALSE(rig.ctx.painted.empty());
  EXPECT_EQ(rig.ctx.painted[0], (Rect{0, 0, 640, 480}));
  EXPECT_EQ(rig.tool.states, 2);
  const std::uint16_t stage = panel_code(Kind::stage, std::nullopt);
  rig.tool.panel_event(rig.ctx, stage);
  EXPECT_EQ(rig.ctx.flushes, 1);
  EXPECT_EQ(rig.tool.states, 3);
  EXPECT_EQ(rig.tool.hit_tables().size(), 2u);
  rig.ctx.painted.clear();
  const std::uint16_t other = panel_code(Kind::sat_map, std::nullopt);
  rig.tool.panel_event(rig.ctx, other);
  // Only the map beside the tool's column is painted: x 216 to 639 is 424 pixels wide. The window
  // was not painted over, so its state is not drawn again.
  EXPECT_EQ(rig.ctx.painted, (std::vector<Rect>{{216, 0, 424, 480}}));
  EXPECT_EQ(rig.tool.states, 3);
  EXPECT_EQ(rig.ctx.panel_codes.back(), other);
}

// With `modern` off the whole column left of x 216 is closed to picking, even below the window.
// With it on only the window itself and the overlays are cut out, so {200, 300} becomes pickable.
TEST(MapToolPicking, ClassicExcludesTheToolWindowColumnAndModernSplitsAroundOverlays) {
  Rig rig;
  rig.open();
  EXPECT_FALSE(rig.tool.in_pick_area(rig.ctx, {200, 300}));  // below the window, left of its edge
  EXPECT_TRUE(rig.tool.in_pick_area(rig.ctx, {216, 300}));
  EXPECT_FALSE(rig.tool.cell_at(rig.ctx, {200, 300}));
  rig.ctx.modern = true;
  EXPECT_TRUE(rig.tool.in_pick_area(rig.ctx, {200, 300}));
  rig.ctx.overlays = {{300, 200, 50, 50}};
  EXPECT_FALSE(rig.tool.in_pick_area(rig.ctx, {320, 220}));
  const std::vector<Rect> rects = rig.tool.pick_rects(rig.ctx);
  std::int64_t area = 0;
  for (const Rect& r : rects) {
    area += std::int64_t{r.w} * r.h;
    for (const Rect& c : rig.tool.covered_rects(rig.ctx)) {
      // Subtracting a covered rectangle gives `r` back unchanged only if the two do not overlap.
      EXPECT_TRUE(subtract_rect(r, c) == std::vector<Rect>{r});
    }
  }
  // 307200 - 2500 - 20000 = 284700 pixels. An overlap between the pick rectangles would push the
  // sum up and a gap would pull it down. The overlay and the window do not overlap, so both can be
  // subtracted in full.
  EXPECT_EQ(area, 640 * 480 - 50 * 50 - 200 * 100);
  rig.ctx.overlays.clear();
  rig.ctx.modern = false;
  // A hole strictly inside a rectangle leaves four pieces, one on each side.
  EXPECT_EQ(subtract_rect({216, 0, 424, 480}, {300, 200, 50, 50}).size(), 4u);
}

// The redraw area ends at x 516 and y 300, so {560, 400} lies beyond it both ways. Both tools
// share one context and differ only in drag_follows_mouse, which therefore decides the result.
TEST(MapToolPicking, DraggingToolKeepsFindingCellsOutsideTheView) {
  Rig rig;
  rig.ctx.view->redraw = {216, 0, 300, 300};
  RecordingTool dragging(kEntry, true);
  rig.input().set_position({400, 200});
  ASSERT_EQ(dragging.open(rig.ctx), Step::keep);
  ASSERT_EQ(rig.tool.open(rig.ctx), Step::keep);
  EXPECT_TRUE(dragging.cell_at(rig.ctx, {560, 400}).has_value());
  EXPECT_FALSE(rig.tool.cell_at(rig.ctx, {560, 400}).has_value());
}

// At factor 2 a screen point stands for the map point at half its coordinates. {600, 400} thus
// picks what {300, 200} picked without the magnifier, while {300, 200} now stands for {150, 100}.
TEST(MapToolPicking, MagnifierPicksTheSourcePoint) {
  Rig rig;
  rig.open();
  const std::optional<ScreenCell> plain = rig.tool.cell_at(rig.ctx, {300, 200});
  ASSERT_TRUE(plain);
  rig.ctx.magnifier = {{0, 0, 640, 480}, 2};
  EXPECT_EQ(rig.tool.cell_at(rig.ctx, {600, 400}), plain);
  EXPECT_NE(rig.tool.cell_at(rig.ctx, {300, 200}), plain);
}

// Runs once with the inverting outline and once with the solid one that `modern` and `ghosts`
// select. Lifting has to restore the exact bytes in both, although only the inverting one undoes
// itself when drawn twice.
TEST(MapToolOutline, DrawnAndLiftedGivesTheFrameBufferBack) {
  // The fixed seed makes a failing round repeatable. The generator is shared by both passes, so
  // the second one gets other cells than the first.
  std::mt19937 rng(20);
  std::uniform_int_distribution<std::int32_t> col(8, 16);
  std::uniform_int_distribution<std::int32_t> row(10, 40);
  for (const bool solid : {false, true}) {
    Rig rig;
    rig.ctx.modern = solid;
    rig.ctx.ghosts = solid;
    rig.open();
    const std::vector<std::uint8_t> clean = rig.screen.pixels();
    for (int round = 0; round < 20; ++round) {
      std::vector<ScreenCell> cells;
      const int n = 1 + round % 5;
      for (int k = 0; k < n; ++k) cells.push_back({col(rng), row(rng)});
      // No hide_outline between rounds: each call has to lift the previous outline itself.
      // Anything left behind in one of the 20 rounds would show in the comparison after the loop.
      // The random cells may also contain duplicates.
      rig.tool.show_outline(rig.ctx, cells);
      ASSERT_FALSE(rig.tool.outline().empty());
      EXPECT_NE(rig.screen.pixels(), clean);
      if (solid) {
        for (const Point p : rig.tool.outline()) ASSERT_EQ(rig.screen.fb.at(p), kOutlineInk);
      }
    }
    rig.tool.hide_outline(rig.ctx);
    EXPECT_EQ(rig.screen.pixels(), clean) << (solid ? "solid" : "xor");
    rig.tool.show_lines(rig.ctx, {{300, 300}, {301, 300}});
    // Lines are inverted with kLineXor in both passes, even where the outline is solid. An empty
    // list draws nothing new and lifts the old lines.
    EXPECT_EQ(rig.screen.fb.at({300, 300}), clean[300 * 640 + 300] ^ kLineXor);
    rig.tool.show_lines(rig.ctx, {});
    EXPECT_EQ(rig.screen.pixels(), clean);
  }
}

// The cells form a row that reaches from the window's column out onto the map. Pixels left of x
// 216 must be dropped one by one, while the rest of the row survives.
TEST(MapToolOutline, OutlineLeavesOutTheToolWindowInClassic) {
  Rig rig;
  rig.open();
  const std::vector<ScreenCell> cells{{4, 8}, {5, 8}, {6, 8}, {7, 8}, {8, 8}};
  const std::vector<Point> points = rig.tool.cell_pixels(rig.ctx, cells, false, std::nullopt);
  ASSERT_FALSE(points.empty());
  EXPECT_TRUE(std::all_of(points.begin(), points.end(), [](Point p) { return p.x >= 216; }));
}

// Walks one command through three outcomes: refused with a message, refused without one, and
// accepted. Only the accepted one repaints the map.
TEST(MapToolCommands, BuildLogsAndShowsTheMessageAtTheSite) {
  Rig rig;
  rig.open();
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  sim::cmd::StationTool buy;
  buy.x = 10;
  buy.ys = 20;
  buy.view_level = 2;
  const sim::cmd::Command command = buy;
  rig.ctx.issue_result.reason = sim::cmd::Reason::cannot_afford;
  rig.ctx.issue_result.message_a = 3;
  rig.ctx.issue_result.message_b = 7;
  rig.ctx.issue_result.amount = 250;
  EXPECT_EQ(rig.tool.build(rig.ctx, command).reason, sim::cmd::Reason::cannot_afford);
  // The site's row is the command's row moved down by two for each level: 20 + 2 * 2 = 24.
  EXPECT_EQ(rig.ctx.sites, (std::vector<std::array<int, 3>>{{10, 24, 2}}));
  EXPECT_EQ(rig.ctx.messages, (std::vector<std::pair<int, int>>{{3, 7}}));
  EXPECT_EQ(log.count(fmt::format("tool 4: {} -> {} (amount 250, code 0)", sim::cmd::to_string(command),
                                  sim::cmd::reason_name(sim::cmd::Reason::cannot_afford))),
            1u);
  // A pair of zeros means there is no message to show. The message count stays at 1 and the
  // refusal is only logged.
  rig.ctx.issue_result.message_a = 0;
  rig.ctx.issue_result.message_b = 0;
  rig.tool.build(rig.ctx, command);
  EXPECT_EQ(rig.ctx.messages.size(), 1u);
  EXPECT_EQ(log.count("without a message of the original"), 1u);
  EXPECT_TRUE(rig.ctx.painted.empty());
  rig.ctx.issue_result = {};
  rig.tool.build(rig.ctx, command);
  EXPECT_EQ(rig.ctx.painted, (std::vector<Rect>{{216, 0, 424, 480}}));
}

// Marking a button changes 11 to 203 and 187 to 191 inside its box, and unmarking changes them
// back. The grid has the same code as the first button but kind 3, so it must keep its colours.
// The boxes have inclusive corners, which is why four columns and two rows are filled.
TEST(MapToolCommands, MarkButtonsSwapsColoursInButtonEntriesOnly) {
  Rig rig;
  rig.open();
  // Three boxes of grey and black: a button (kind 1), a hold button (kind 2) and a grid (kind 3).
  const ui::HitTable table{ui::make_box(1, 1000, 300, 300, 303, 301, 0), ui::make_box(2, 1001, 310, 300, 313, 301, 0),
                           ui::make_box(3, 1000, 320, 300, 323, 301, 0), ui::HitEntry{}};
  rig.tool.set_hit_table(table);
  auto& fb = rig.screen.fb;
  for (const std::int32_t x0 : {300, 310, 320}) {
    for (std::int32_t x = x0; x < x0 + 4; ++x) {
      fb.put({x, 300}, 11);
      fb.put({x, 301}, 187);
    }
  }
  const std::vector<std::uint8_t> clean = rig.screen.pixels();
  rig.tool.mark_buttons(rig.ctx, 1000, 0, 99);
  EXPECT_EQ(fb.at({301, 300}), 203);
  EXPECT_EQ(fb.at({301, 301}), 191);
  EXPECT_EQ(fb.at({311, 300}), 11);
  EXPECT_EQ(fb.at({321, 300}), 11);
  EXPECT_EQ(fb.at({321, 301}), 187);
  const std::vector<std::uint8_t> once = rig.screen.pixels();
  // Marking the marked button again must change nothing. A plain exchange of the colours on every
  // call would switch the mark off here.
  rig.tool.mark_buttons(rig.ctx, 1000, 0, 99);
  EXPECT_EQ(rig.screen.pixels(), once);
  rig.tool.mark_buttons(rig.ctx, 1001, 0, 99);
  EXPECT_EQ(fb.at({301, 300}), 11);
  EXPECT_EQ(fb.at({311, 300}), 203);
  EXPECT_EQ(fb.at({311, 301}), 191);
  // Code 0 belongs to neither button, so the mark is taken off without another one being set.
  rig.tool.mark_buttons(rig.ctx, 0, 0, 1);
  EXPECT_EQ(rig.screen.pixels(), clean);
}

// A tool whose remove key removes its own objects, with a price box.
class RemovingTool : public RecordingTool {
 public:
  using RecordingTool::RecordingTool;
  // With this, holding the remove key puts the tool into remove mode without touching the stored
  // tool mode.
  bool ctrl_removes() const override { return true; }
};

// Remove mode is on, but without a game the plan has no command and its result index is -1. Such a
// plan must neither set the hover nor swallow the click, so the right press stays counted and the
// button still reads as down.
TEST(MapToolRemoval, WithoutAGameNothingIsHighlightedAndTheRightClickIsLeftAlone) {
  Rig rig;
  RemovingTool tool(kEntry);
  rig.ctx.remove_key = true;
  rig.input().set_position({400, 300});
  ASSERT_EQ(tool.open(rig.ctx), Step::keep);
  EXPECT_TRUE(tool.remove_mode());
  EXPECT_TRUE(tool.hover_removal_applies(rig.ctx));
  const sim::cmd::DemolishPlan plan = tool.removal_plan(rig.ctx, {20, 30}, sim::cmd::DemolishScope::own_buildings);
  EXPECT_FALSE(plan.command);
  EXPECT_EQ(plan.result.index, -1);
  EXPECT_FALSE(tool.category_removal(rig.ctx, {20, 30}));
  // The pointer logic falls through to the tool's own hook.
  const std::size_t cursors = tool.cursors.size();
  // The pointer moves to a new place, so the poll has a fresh cell to report and calls on_cursor
  // once more.
  rig.input().set_position({420, 320});
  rig.input().mouse_button(Button::right, true);
  tool.on_poll(rig.ctx);
  EXPECT_EQ(tool.cursors.size(), cursors + 1);
  EXPECT_FALSE(tool.hover());
  EXPECT_EQ(rig.input().right_presses(), 1u);
  EXPECT_TRUE(rig.input().right_down());
}

// Each level moves a cell up by two rows, so at level 2 row 30 is shown at 26. This is the
// opposite direction to the site row in the build test.
TEST(MapToolRemoval, PlanCellsLiftByTheLevel) {
  sim::cmd::DemolishPlan plan;
  plan.level = 2;
  plan.cells = {{5, 30}, {6, 31}};
  EXPECT_EQ(plan_cells(plan), (std::vector<ScreenCell>{{5, 26}, {6, 27}}));
}

// Until set_price_box_y is called there is nowhere to draw, and the price is silently skipped. An
// empty price draws the dash. Both pictures are compared with the clean screen pixel by pixel,
// where i / 640 is the row.
TEST(MapToolPrices, PriceAndDashAreDrawnInThePriceBoxOnly) {
  Rig rig;
  rig.open();
  ASSERT_NE(rig.screen.desktop.resources().fonts.asc16l, nullptr);
  const std::vector<std::uint8_t> clean = rig.screen.pixels();
  rig.tool.show_removal_price(rig.ctx, 250);
  EXPECT_EQ(rig.screen.pixels(), clean);  // no price box
  rig.tool.set_price_box_y(40);
  rig.tool.show_removal_price(rig.ctx, 250);
  const std::vector<std::uint8_t> price = rig.screen.pixels();
  EXPECT_NE(price, clean);
  rig.tool.show_removal_price(rig.ctx, std::nullopt);
  const std::vector<std::uint8_t> dash = rig.screen.pixels();
  EXPECT_NE(dash, price);
  // Everything drawn lies in the rows of the box.
  for (std::size_t i = 0; i < clean.size(); ++i) {
    if (dash[i] != clean[i] || price[i] != clean[i]) {
      const auto y = static_cast<std::int32_t>(i / 640);
      // With the box at y 40 the allowed rows run from 56 up to and including 73.
      ASSERT_GE(y, 40 + 2 + 16 - 2);
      ASSERT_LT(y, 40 + 2 + 16 + 16);
    }
  }
}

}  // namespace
}  // namespace vlk::app::tools

namespace vlk::app::tools {
namespace {

// A tool of `event` whose remove key removes its own objects, recording the removal prices shown.
class PricedTool : public RemovingTool {
 public:
  explicit PricedTool(const WindowEntry& entry) : RemovingTool(entry) {}
  // Records first and then calls the base, so the real drawing still takes place.
  void show_removal_price(WindowContext& ctx, std::optional<std::int32_t> price) override {
    prices.push_back(price);
    MapToolWindow::show_removal_price(ctx, price);
  }
  std::vector<std::optional<std::int32_t>> prices;
};

WindowEntry tool_entry(std::uint16_t event) {
  WindowEntry e;
  e.name = "test tool";
  e.event = event;
  e.fmt_id = 0;
  return e;
}

// A context over the building site whose checks can be made to refuse.
class RefusingContext : public GameToolContext {
 public:
  using GameToolContext::GameToolContext;
  // A set refusal answers every check, whatever the command. Once it is reset, checks go to the
  // simulation again.
  sim::cmd::Result check(const sim::cmd::Command& command) override {
    if (refusal) return *refusal;
    return GameToolContext::check(command);
  }
  std::optional<sim::cmd::Result> refusal;
};

constexpr ScreenCell kHotel{40, 40};

// A hotel of the player on the site at kHotel, and the pointer over it.
struct GameRig {
  test::Screen screen;
  RefusingContext ctx{&screen.desktop};
  // A constructor cannot use ASSERT, which returns from the function, so failures are recorded
  // with EXPECT. value_or then keeps the set-up from reading an empty position.
  GameRig() {
    EXPECT_EQ(ctx.game->sim.execute_now(sim::cmd::BuildingPlace{12, 0, 0, 0, kHotel.x, kHotel.ys, 3}, false).reason,
              sim::cmd::Reason::none);
    const std::optional<Point> p = cell_centre(ctx, kHotel);
    EXPECT_TRUE(p);
    screen.desktop.input().set_position(p.value_or(Point{}));
  }
};

// Event 268 is tool 12, the same number the hotel was placed with, so the hotel counts as this
// tool's own object. Opening with the pointer on it is enough to set the hover, the outline and
// the first price.
TEST(MapToolRemoval, OwnBuildingIsHighlightedWithItsPriceAndTheRightClickRemovesIt) {
  GameRig rig;
  PricedTool tool(tool_entry(268));
  rig.ctx.remove_key = true;
  ASSERT_EQ(tool.open(rig.ctx), Step::keep);
  ASSERT_EQ(tool.cursor_cell(), kHotel);
  ASSERT_TRUE(tool.hover());
  EXPECT_EQ(tool.hover()->tool, 12);
  const std::int32_t amount = tool.hover()->result.amount;
  ASSERT_GT(amount, 0);
  EXPECT_EQ(tool.prices, (std::vector<std::optional<std::int32_t>>{amount}));
  EXPECT_TRUE(tool.cursors.empty());  // the tool's own hook is not asked
  EXPECT_FALSE(tool.outline().empty());
  // Unaffordable: the price still shows; any other refusal shows the dash.
  rig.ctx.game->sim.state().cash = 0;
  tool.update_cursor(rig.ctx, kHotel);
  ASSERT_TRUE(tool.hover());
  EXPECT_EQ(tool.hover()->result.reason, sim::cmd::Reason::cannot_afford);
  EXPECT_EQ(tool.prices.back(), amount);
  // The refusal carries an amount of 500 to show that the reason decides: apart from
  // cannot_afford, a refusal gives the dash even when an amount is known.
  sim::cmd::Result refused;
  refused.reason = sim::cmd::Reason::building_refused;
  refused.amount = 500;
  rig.ctx.refusal = refused;
  tool.update_cursor(rig.ctx, kHotel);
  EXPECT_EQ(tool.prices.back(), std::nullopt);
  rig.ctx.refusal.reset();
  // Cash goes back to exactly kCash, which makes the later comparison with kCash - amount
  // independent of what the hotel cost to build.
  rig.ctx.game->sim.state().cash = sim::fixtures::BuildingSite::kCash;
  tool.update_cursor(rig.ctx, kHotel);
  // The right click removes the hotel through a player command and is consumed.
  ui::InputRouter& input = rig.screen.desktop.input();
  input.mouse_button(Button::right, true);
  tool.on_poll(rig.ctx);
  ASSERT_EQ(rig.ctx.issued.size(), 1u);
  EXPECT_EQ(rig.ctx.issued[0], (sim::cmd::Command{sim::cmd::BuildingDemolish{kHotel.x, kHotel.ys, 3}}));
  // The test never lets go of the button, yet both the queued press and the down state are gone.
  // The tool clears both, so nothing else acts on the same click.
  EXPECT_EQ(input.right_presses(), 0u);
  EXPECT_FALSE(input.right_down());
  EXPECT_EQ(rig.ctx.game->sim.state().cash, sim::fixtures::BuildingSite::kCash - amount);
  EXPECT_FALSE(tool.removal_plan(rig.ctx, kHotel, sim::cmd::DemolishScope::own_buildings).own);
  EXPECT_FALSE(tool.hover());
}

// Event 266 is tool 10, while the hotel belongs to tool 12. The plan is not offered: no hover, no
// price and no command, and on_cursor gets the cell as it would over bare ground.
TEST(MapToolRemoval, OwnObjectOfAnotherToolIsLeftToTheToolsHook) {
  GameRig rig;
  const test::AppLogLevel level("trace");
  const testing::LogCapture log;
  PricedTool tool(tool_entry(266));
  rig.ctx.remove_key = true;
  ASSERT_EQ(tool.open(rig.ctx), Step::keep);
  EXPECT_FALSE(tool.hover());
  EXPECT_TRUE(tool.prices.empty());
  EXPECT_EQ(tool.cursors, (std::vector<std::optional<ScreenCell>>{kHotel}));
  EXPECT_EQ(log.count("tool 10: own object of tool 12 at (40, 40) not offered for removal"), 1u);
  EXPECT_FALSE(tool.category_removal(rig.ctx, kHotel));
  // A right click is left to the rest of the program.
  rig.screen.desktop.input().mouse_button(Button::right, true);
  tool.on_poll(rig.ctx);
  EXPECT_EQ(rig.screen.desktop.input().right_presses(), 1u);
  EXPECT_TRUE(rig.ctx.issued.empty());
}

// Here remove mode comes from the stored mode of tool 12 and not from the remove key. The same
// open tool first offers nothing and then, once the mode is set, returns the plan, so the mode is
// read at each call.
TEST(MapToolRemoval, RemoveModeTakesTheOwnObjectWhateverTheVariant) {
  GameRig rig;
  reset_tool_modes();
  PricedTool tool(tool_entry(268));
  ASSERT_EQ(tool.open(rig.ctx), Step::keep);
  EXPECT_FALSE(tool.category_removal(rig.ctx, kHotel));  // build mode
  tool_mode(12) = true;
  const std::optional<sim::cmd::DemolishPlan> plan = tool.category_removal(rig.ctx, kHotel);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->command, (sim::cmd::Command{sim::cmd::BuildingDemolish{kHotel.x, kHotel.ys, 3}}));
  reset_tool_modes();
}

// A context whose map previews are canned pictures.
class PreviewContext : public ToolContext {
 public:
  using ToolContext::ToolContext;
  // Ignores the command and the area and hands out `picture` as it stands. While that is empty,
  // there is no preview.
  std::optional<MapPreview> preview_map(const sim::cmd::Command&, bool, Rect) override { return picture; }
  std::optional<MapPreview> reservation_preview(Rect) override { return reservation; }
  std::optional<MapPreview> picture;
  std::optional<MapPreview> reservation;
};

// How many pixels inside `r` differ between two screens of 640 x 480.
std::size_t changed_in(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, Rect r) {
  std::size_t n = 0;
  for (std::int32_t y = r.y; y < r.y + r.h; ++y) {
    // Each comparison adds 0 or 1. The index y * 640 + x has no bounds check, so `r` must lie
    // within the screen.
    for (std::int32_t x = r.x; x < r.x + r.w; ++x) n += a[static_cast<std::size_t>(y * 640 + x)] != b[static_cast<std::size_t>(y * 640 + x)];
  }
  return n;
}

// The ghost needs both a picture and the `ghosts` option. With the option off the same call leaves
// the screen as it was.
TEST(MapToolCommands, ShowGhostPaintsThePlannedPictureAndTheOutlineLiftsIt) {
  test::Screen screen;
  PreviewContext ctx(&screen.desktop);
  RecordingTool tool(kEntry);
  screen.desktop.input().set_position({400, 300});
  ASSERT_EQ(tool.open(ctx), Step::keep);
  const Rect area{300, 200, 40, 30};
  ctx.picture = canned_preview(area, 120);
  const sim::cmd::Command command = sim::cmd::BuildingPlace{12, 0, 0, 0, 20, 30, 3};
  const std::vector<std::uint8_t> clean = screen.pixels();
  tool.show_ghost(ctx, command, false, {{20, 30}});
  EXPECT_EQ(screen.pixels(), clean);  // the option is off
  ctx.ghosts = true;
  tool.show_ghost(ctx, command, false, {{20, 30}});
  const std::vector<std::uint8_t> ghost = screen.pixels();
  EXPECT_GT(changed_in(clean, ghost, area), 0u);
  // Equal counts for the whole screen and for the area mean that no pixel outside the area was
  // touched.
  EXPECT_EQ(changed_in(clean, ghost, {0, 0, 640, 480}), changed_in(clean, ghost, area));
  // A second ghost replaces the first rather than painting over it.
  tool.show_ghost(ctx, command, false, {{20, 30}});
  EXPECT_EQ(screen.pixels(), ghost);
  tool.hide_outline(ctx);
  EXPECT_EQ(screen.pixels(), clean);
}

// Reservations are a layer of their own, painted by show_reservations and lifted when the next
// call finds none or when the window is released.
TEST(MapToolCommands, ReservationsArePaintedFaintAndLiftedWithTheWindow) {
  test::Screen screen;
  PreviewContext ctx(&screen.desktop);
  ctx.ghosts = true;
  RecordingTool tool(kEntry);
  screen.desktop.input().set_position({400, 300});
  ASSERT_EQ(tool.open(ctx), Step::keep);
  const std::vector<std::uint8_t> clean = screen.pixels();
  tool.show_reservations(ctx);  // no reservations: nothing
  EXPECT_EQ(screen.pixels(), clean);
  const Rect area{400, 100, 30, 20};
  ctx.reservation = canned_preview(area, 130);
  tool.show_reservations(ctx);
  const std::vector<std::uint8_t> shown = screen.pixels();
  EXPECT_GT(changed_in(clean, shown, area), 0u);
  EXPECT_EQ(changed_in(clean, shown, {0, 0, 640, 480}), changed_in(clean, shown, area));
  // Painting again shows the same picture; the reservations gone, the picture is lifted.
  tool.show_reservations(ctx);
  EXPECT_EQ(screen.pixels(), shown);
  ctx.reservation.reset();
  tool.show_reservations(ctx);
  EXPECT_EQ(screen.pixels(), clean);
  ctx.reservation = canned_preview(area, 130);
  tool.show_reservations(ctx);
  tool.release_window(ctx);
  // Only the reservation's area is compared, so this says nothing about the pixels of the tool
  // window itself.
  EXPECT_EQ(changed_in(clean, screen.pixels(), area), 0u);
}

// The bounding box of a pixel list.
Rect bounds(const std::vector<Point>& points) {
  // The start values lie far outside any screen, so the first point replaces all four. The + 1
  // below counts both ends: columns 3 to 5 are 3 wide. An empty list gives a negative size, which
  // matches no expected rectangle.
  std::int32_t x0 = 1 << 20, y0 = 1 << 20, x1 = -(1 << 20), y1 = -(1 << 20);
  for (const Point p : points) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Expected positions are built from cell_screen, so they hold for any view origin. A drag without
// a view gives no pixels.
TEST(MapToolOutline, DragLinePixelsAtFullAndHalfSize) {
  Rig rig;
  rig.ctx.view->origin = {100, 40};
  rig.open();
  const ScreenCell a{6, 20};
  const ScreenCell b{10, 20};
  // A horizontal drag is one line through the cells' centres, lifted by the level.
  const Point s = *cell_screen(rig.ctx, {a.x, a.ys + 2});
  const Point e = *cell_screen(rig.ctx, {b.x, b.ys + 2});
  std::vector<Point> full = rig.tool.drag_line_pixels(rig.ctx, a, b, 1, false);
  // The centre of a cell is 16 right of and 8 below its corner, and level 1 lifts it by 16, which
  // nets to s.y - 8. The pixel count equals the width, so each column is drawn once.
  EXPECT_EQ(bounds(full), (Rect{s.x + 16, s.y - 8, e.x - s.x + 1, 1}));
  EXPECT_EQ(full.size(), static_cast<std::size_t>(e.x - s.x + 1));
  EXPECT_EQ(rig.tool.drag_line_pixels(rig.ctx, a, b, 1, true), full);  // a road has no offset across
  // A drag along a map axis is two parallel lines, three times as far apart for a road.
  const ScreenCell c = step(a, 5, 6);
  const std::vector<Point> track = rig.tool.drag_line_pixels(rig.ctx, a, c, 1, false);
  const std::vector<Point> road = rig.tool.drag_line_pixels(rig.ctx, a, c, 1, true);
  // If the spacing of the track widens the box by s, the road's widens it by 3s. A difference of 4
  // therefore means a spacing of 2 for the track and 6 for the road.
  EXPECT_EQ(bounds(road).w - bounds(track).w, 4);
  EXPECT_EQ(bounds(road).h - bounds(track).h, 4);
  // At half size the line is halved around the view's origin.
  rig.ctx.view->zoom = 2;
  const Point o = rig.ctx.view->origin;
  const std::vector<Point> half = rig.tool.drag_line_pixels(rig.ctx, a, b, 1, false);
  // The - 8 here and the + 16 in the expected rectangle net to 8, half of the 16 used at full
  // size. The 4 taken from y is likewise half of 8.
  const std::int32_t hx0 = o.x + (s.x - o.x) / 2 - 8;
  const std::int32_t hx1 = o.x + (e.x - o.x) / 2 - 8;
  EXPECT_EQ(bounds(half), (Rect{hx0 + 16, o.y + (s.y - o.y) / 2 - 4, hx1 - hx0 + 1, 1}));
  EXPECT_TRUE(rig.tool.drag_line_pixels(rig.ctx, a, b, 1, false).size() < full.size());
  rig.ctx.view.reset();
  EXPECT_TRUE(rig.tool.drag_line_pixels(rig.ctx, a, b, 1, false).empty());
}

// Four equal corners describe a rectangle of a single cell, the smallest case, in which the
// cut-off vertices matter most.
TEST(MapToolOutline, RectanglePixelsAtFullAndHalfSize) {
  Rig rig;
  rig.ctx.view->origin = {100, 40};
  rig.open();
  const ScreenCell c{8, 30};
  const Point t = *cell_screen(rig.ctx, c);
  // One cell: its 32 x 16 diamond without the vertex pixels (and their neighbours, which both
  // segments of a vertex draw as well).
  const std::vector<Point> one = rig.tool.rectangle_pixels(rig.ctx, {c, c, c, c});
  // The full diamond would span t.x to t.x + 32 and t.y to t.y + 16. Without its vertices it runs
  // from t.x + 2 to t.x + 30 and from t.y + 1 to t.y + 15: two columns less at each side and one
  // row less at top and bottom.
  EXPECT_EQ(bounds(one), (Rect{t.x + 16 - 14, t.y + 1, 29, 15}));
  for (const Point v : {Point{t.x + 16, t.y}, Point{t.x + 32, t.y + 8}, Point{t.x + 16, t.y + 16}, Point{t.x, t.y + 8}}) {
    EXPECT_EQ(std::count(one.begin(), one.end(), v), 0) << v.x << "," << v.y;
  }
  rig.ctx.view->zoom = 2;
  const Point o = rig.ctx.view->origin;
  const std::vector<Point> half = rig.tool.rectangle_pixels(rig.ctx, {c, c, c, c});
  const Point ht{o.x + (t.x + 16 - o.x) / 2, o.y + (t.y - o.y) / 2};
  // The halved diamond reaches 8 to either side of ht.x and 8 down. The same two columns and one
  // row are missing as at full size, which leaves 13 by 7 pixels.
  EXPECT_EQ(bounds(half), (Rect{ht.x - 6, ht.y + 1, 13, 7}));
  // A corner off the map gives nothing.
  EXPECT_TRUE(rig.tool.rectangle_pixels(rig.ctx, {c, c, c, ScreenCell{128, 30}}).empty());
}

}  // namespace
}  // namespace vlk::app::tools

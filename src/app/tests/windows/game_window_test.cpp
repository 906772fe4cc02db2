/*
 * Tests the behaviour that GameWindow gives to its derived windows: drawing table windows while
 * keeping their rectangles and hit tables, undoing this on close, turning wheel notches into event
 * codes, and the default answers. Two small subclasses supply what is needed, one with just an
 * open method and one that records wheel calls and replays prepared answers. Each case has its own
 * screen and context, and calls the window directly without a manager.
 */
#include <vlk/app/windows/game_window.hpp>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/core/format.hpp>
#include <vlk/testing/support.hpp>

#include "test_context.hpp"

namespace vlk::app {
namespace {

using render::Point;
using render::Rect;

// Overrides nothing but open, so everything else a test sees is the base class's own behaviour.
struct PlainWindow : GameWindow {
  Step open(WindowContext&) override { return Step::keep; }
};

TEST(GameWindow, DrawFmtKeepsTheWindowAndLogsIt) {
  test::Screen screen;
  test::ScreenContext ctx(&screen.desktop);
  // Debug output is switched on before drawing, because the test counts the lines that the draw
  // logs.
  const testing::LogSetting levels("app=debug", log::Level::debug);
  const testing::LogCapture log;
  PlainWindow w;
  EXPECT_TRUE(w.drawn_rects().empty());
  const ui::DrawnWindow drawn = w.draw_fmt(ctx, 0, {20, 30}, 5);
  EXPECT_EQ(drawn.rect, (Rect{20, 30, 200, 100}));
  ASSERT_GE(drawn.hits.size(), 2U);
  // The table ends with an entry of kind 0, which is not a box. The logged count is therefore the
  // size minus 1.
  EXPECT_EQ(drawn.hits.back().kind, 0);
  EXPECT_EQ(drawn.hits.front().id, 1005);  // 1000 + hit base for the first clickable record
  EXPECT_EQ(w.drawn(), (std::vector<GameWindow::Drawn>{{0, {20, 30}, {20, 30, 200, 100}}}));
  ASSERT_EQ(w.hit_tables().size(), 1U);
  EXPECT_EQ(w.hit_tables()[0], drawn.hits);
  EXPECT_EQ(w.drawn_rects(), std::vector<Rect>{drawn.rect});
  EXPECT_EQ(log.count(fmt::format("T6.FMT window 0 at 20,30: {} hit boxes from id 1005, 0 records skipped",
                                  drawn.hits.size() - 1)),
            1U);

  // A window built in code goes through the other overload. It is kept under its own id, 500, and
  // logged as built rather than as a table window.
  formats::FmtWindow built = screen.kit.fmt.window(7);
  built.id = 500;
  w.draw_fmt(ctx, built, {300, 40}, 0);
  EXPECT_EQ(w.drawn().back(), (GameWindow::Drawn{500, {300, 40}, {300, 40, 60, 40}}));
  EXPECT_EQ(log.count("built window 500 at 300,40: 0 hit boxes"), 1U);
}

TEST(GameWindow, DrawFmtOfAMissingWindowThrowsAndKeepsNothing) {
  test::Screen screen;
  test::ScreenContext ctx(&screen.desktop);
  PlainWindow w;
  // The failure must come before anything is recorded, or close would later handle a window that
  // was not drawn.
  EXPECT_THROW(w.draw_fmt(ctx, 999, {0, 0}, 0), formats::FormatError);
  EXPECT_TRUE(w.drawn().empty());
  EXPECT_TRUE(w.hit_tables().empty());
}

TEST(GameWindow, CloseFmtWindowsRestoresTheScreenLastFirst) {
  test::Screen screen;
  test::ScreenContext ctx(&screen.desktop);
  const std::vector<std::uint8_t> before = screen.pixels();
  PlainWindow w;
  // Overlapping windows: closing them in any other order leaves pieces of them behind.
  w.draw_fmt(ctx, 0, {20, 20}, 0);
  w.draw_fmt(ctx, 7, {60, 40}, 10);
  w.draw_fmt(ctx, 8, {80, 50}, 20);
  // A hit table without a drawn window: there are now four tables for three windows, and close has
  // to drop it as well.
  w.add_hit_table({ui::make_box(1, 77, 0, 0, 5, 5, 0), ui::HitEntry{}});
  ASSERT_EQ(w.hit_tables().size(), 4U);
  // Makes sure the windows changed the screen, since otherwise the comparison after close would
  // prove nothing.
  ASSERT_NE(screen.pixels(), before);
  w.close(ctx);  // the default close
  EXPECT_EQ(screen.pixels(), before);
  EXPECT_TRUE(w.drawn().empty());
  EXPECT_TRUE(w.hit_tables().empty());
  EXPECT_TRUE(w.drawn_rects().empty());
  // The backgrounds saved under the windows must be released too, not just copied back.
  EXPECT_EQ(screen.desktop.stack().used(), 0U);
}

// Records the codes it receives and answers the scroll questions from lists.
struct WheelWindow : GameWindow {
  Step open(WindowContext&) override { return Step::keep; }
  Step on_event(WindowContext&, std::uint16_t code) override {
    codes.push_back(code);
    // The code is recorded before the count is compared, so close_after = 2 closes on the second
    // code. With 0 it does not close, as the list holds at least one code here.
    return codes.size() == close_after ? Step::close : Step::keep;
  }
  bool wheel_can_scroll(WindowContext&, int direction) override {
    asked.push_back(direction);
    // An empty list means scrolling is possible. Otherwise each question uses up one answer.
    if (can_scroll.empty()) return true;
    const bool answer = can_scroll.front();
    can_scroll.pop_front();
    return answer;
  }
  bool wheel_select(WindowContext&, int direction) override {
    selected.push_back(direction);
    return select;
  }
  std::vector<std::uint16_t> codes;
  std::vector<int> asked;
  std::vector<int> selected;
  std::deque<bool> can_scroll;
  bool select = false;
  std::size_t close_after = 0;
};

TEST(GameWindow, WheelTable) {
  struct Case {
    const char* name;
    bool codes;
    bool classic;
    int notches;
    std::deque<bool> can_scroll;
    bool select;
    std::size_t close_after;
    Step step;
    std::vector<std::uint16_t> sent;
    std::vector<int> selected;
  };
  // Positive notches send 7 and ask with direction -1, negative ones send 9 and ask with 1. If
  // scrolling is impossible, wheel_select may take the step: with {false, true}, the first notch
  // is selected and the second sends 7. If it refuses, the turn ends: in "modern step refused" a
  // third notch would find the list empty and send another 7.
  const std::vector<Case> cases{
      {"no wheel codes", false, false, 3, {false, false, false}, true, 0, Step::keep, {}, {}},
      {"no notches", true, false, 0, {}, false, 0, Step::keep, {}, {}},
      {"classic ignores the scroll test", true, true, 3, {false, false, false}, false, 0, Step::keep, {7, 7, 7}, {}},
      {"modern step taken by select", true, false, 2, {false, true}, true, 0, Step::keep, {7}, {-1}},
      {"modern step refused", true, false, 3, {true, false}, false, 0, Step::keep, {7}, {-1}},
      {"toward the player", true, false, -2, {}, false, 0, Step::keep, {9, 9}, {}},
      {"a close stops the turn", true, true, 3, {}, false, 2, Step::close, {7, 7}, {}},
  };
  for (const Case& c : cases) {
    test::Screen screen;
    test::ScreenContext ctx(&screen.desktop);
    test::FakeServices services;
    services.settings_record.extras.classic_canvas = c.classic;
    ctx.services = &services;
    WheelWindow w;
    // Without codes the wheel does nothing at all, so not even wheel_select is called.
    if (c.codes) w.set_wheel_codes(7, 9);
    w.can_scroll = c.can_scroll;
    w.select = c.select;
    w.close_after = c.close_after;
    EXPECT_EQ(w.on_wheel(ctx, c.notches, {100, 100}), c.step) << c.name;
    EXPECT_EQ(w.codes, c.sent) << c.name;
    EXPECT_EQ(w.selected, c.selected) << c.name;
    // One question for each notch, with the direction reduced to its sign.
    if (c.notches < 0 && !c.classic) {
      EXPECT_EQ(w.asked, (std::vector<int>{1, 1})) << c.name;
    }
  }
}

TEST(GameWindow, WheelWithoutServicesUsesTheScrollTest) {
  test::Screen screen;
  test::ScreenContext ctx(&screen.desktop);
  WheelWindow w;
  w.set_wheel_codes(7, 9);
  // No services counts as the modern behaviour: the classic one would send code 7 despite this
  // answer.
  w.can_scroll = {false};
  EXPECT_EQ(w.on_wheel(ctx, 1, {0, 0}), Step::keep);
  EXPECT_TRUE(w.codes.empty());
}

TEST(GameWindow, Defaults) {
  test::Screen screen;
  test::ScreenContext ctx(&screen.desktop);
  PlainWindow w;
  EXPECT_TRUE(w.modal());
  EXPECT_TRUE(w.report_on_press());
  EXPECT_EQ(w.close_rule(), CloseRule::escape_only);
  EXPECT_FALSE(w.captures_escape());
  EXPECT_EQ(w.enter_confirm_code(), 0);
  EXPECT_FALSE(w.passes_menu_clicks() || w.passes_panel_events() || w.on_right_panel() || w.shrinks_map_view() ||
               w.follows_pick_view());
  EXPECT_EQ(w.map_view_cut(), 0);
  EXPECT_EQ(w.on_event(ctx, 1001), Step::keep);
  EXPECT_EQ(w.retrigger(ctx), Step::keep);
  EXPECT_EQ(w.on_resume(ctx), Step::keep);
  // An empty optional, unlike Step::keep, tells the caller that the window did not handle the
  // event.
  EXPECT_FALSE(w.on_level_wheel(ctx, 1).has_value());
  EXPECT_FALSE(w.on_build_height(ctx, -1).has_value());
  // By default a panel event is passed on to the context.
  w.panel_event(ctx, 502);
  EXPECT_EQ(ctx.panel_codes, std::vector<std::uint16_t>{502});
  EXPECT_EQ(w.hit_offset(), Point{});
  w.set_hit_offset({4, 5});
  EXPECT_EQ(w.hit_offset(), (Point{4, 5}));
  // add_hit_table appends, while set_hit_table replaces everything, so just the table with id 3 is
  // left.
  w.add_hit_table({ui::HitEntry{}});
  w.set_hit_table({ui::make_box(1, 3, 0, 0, 1, 1, 0), ui::HitEntry{}});
  ASSERT_EQ(w.hit_tables().size(), 1U);
  EXPECT_EQ(w.hit_tables()[0][0].id, 3);
}

}  // namespace
}  // namespace vlk::app

/*
 * Tests modal windows in three layers: the arithmetic of the slider, the drawing helpers pixel by
 * pixel, and the host that opens, feeds and closes a window. The host tests share a fixture with a
 * copy of the untouched screen. They open a window, put input into the desktop and call update,
 * which leads the event to the window's handlers; the action or flag a handler returns decides
 * whether the window stays. Several tests finish by comparing the screen with the copy, because a
 * closed window must give back the background it covered.
 */
#include <vlk/app/windows/modal_window.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/ui/fixtures.hpp>

#include "test_context.hpp"

namespace vlk::app {
namespace {

using ui::fixtures::FontSet;

// Pixels lie row by row, so (x, y) is at y * width + x. There is no range check, and a negative
// coordinate would turn into a huge index, so callers must stay inside the picture.
std::uint8_t at(const render::Framebuffer8& fb, std::int32_t x, std::int32_t y) {
  return fb.pixels()[static_cast<std::size_t>(y) * static_cast<std::size_t>(fb.size().w) + static_cast<std::size_t>(x)];
}

TEST(SliderValue, RoundsToTheNearestStep) {
  // With step 5 on a scale of 100 the border between 30 and 35 is 32.5, so 32 gives 30 and 33
  // gives 35. Pointers off the track give the nearer end. A width, maximum or step of zero or less
  // has to give 0 rather than a division by zero. In the last case 10 would round up to 12, beyond
  // the scale, so the result is 8, the largest multiple that fits.
  const std::vector<std::tuple<int, int, int, int, int, int>> cases{
      // pointer x, left, width, max, step, value
      {50, 0, 100, 10, 1, 5},  {-5, 0, 100, 10, 1, 0}, {150, 0, 100, 10, 1, 10},
      {33, 0, 100, 100, 5, 35}, {32, 0, 100, 100, 5, 30}, {70, 0, 0, 10, 1, 0},
      {60, 10, 100, 0, 1, 0},  {60, 10, 100, 10, 0, 0},  {60, 10, 100, 10, -2, 0},
      {110, 10, 100, 10, 4, 8},  // the end of a scale whose largest value is no multiple of the step
  };
  for (const auto& [x, left, w, max, step, want] : cases) {
    EXPECT_EQ(slider_value(x, left, w, max, step), want) << x << " " << left << " " << w << " " << max << " " << step;
  }
}

TEST(SliderValue, StaysOnTheScale) {
  // Tries pointers up to 20 pixels past both ends. Some steps exceed the maximum, such as 25 on a
  // scale of 10, and then 0 is the one value allowed.
  for (const int w : {1, 7, 100, 333}) {
    for (const int max : {1, 3, 10, 99, 1000}) {
      for (const int step : {1, 2, 3, 4, 7, 25}) {
        for (int x = -20; x <= w + 20; ++x) {
          // The track starts at 40, so x is the offset from its left end and the pointer itself
          // stays positive.
          const int v = slider_value(x + 40, 40, w, max, step);
          ASSERT_GE(v, 0) << w << " " << max << " " << step << " " << x;
          ASSERT_LE(v, max) << w << " " << max << " " << step << " " << x;
          ASSERT_EQ(v % step, 0) << w << " " << max << " " << step << " " << x;
        }
      }
    }
  }
}

// A small picture with canvas and fonts for the drawing tests. The canvas draws into fb, so fb has
// to be declared before it.
struct Board {
  render::Framebuffer8 fb{{320, 200}, 0};
  ui::Canvas canvas{fb};
  FontSet fonts;
  // Returns pointers to the fonts of this Board, valid as long as the Board lives.
  ui::FmtFonts set() { return {&fonts.asc16l, &fonts.asc16s, &fonts.asc08l, &fonts.asc08s}; }
};

TEST(WindowDrawing, FrameAtItsPixels) {
  Board b;
  // Width and height include the outline: 100 pixels from x 10 end at 109, and 60 from y 20 end at
  // 79.
  draw_window_frame(b.canvas, b.set(), {10, 20, 100, 60}, "AB");
  const auto& fb = b.fb;
  // Outline (10, 20)-(109, 79), corners, fill.
  EXPECT_EQ(at(fb, 10, 20), 187);
  EXPECT_EQ(at(fb, 109, 79), 187);
  EXPECT_EQ(at(fb, 110, 80), 0);
  for (const auto& [x, y] : {std::pair{11, 21}, {108, 21}, {11, 78}, {108, 78}}) EXPECT_EQ(at(fb, x, y), 144) << x << "," << y;
  // The direct neighbour of a corner already has the fill colour, so each corner mark is a single
  // pixel.
  EXPECT_EQ(at(fb, 12, 21), 15);
  EXPECT_EQ(at(fb, 108, 77), 15);
  // Title bar: box (19, 30)-(100, 40), outline (18, 29)-(101, 41).
  EXPECT_EQ(at(fb, 19, 30), 191);
  EXPECT_EQ(at(fb, 100, 40), 191);
  EXPECT_EQ(at(fb, 18, 29), 11);
  EXPECT_EQ(at(fb, 101, 41), 11);
  EXPECT_EQ(at(fb, 102, 42), 15);
  // The caption's first glyph starts at (34, 32).
  EXPECT_EQ(at(fb, 34, 32), 187);
  // The column before the glyph still shows the title box, which fixes the caption's start to the
  // pixel.
  EXPECT_EQ(at(fb, 33, 32), 191);
}

TEST(WindowDrawing, ButtonsAndBoxesAtTheirPixels) {
  Board b;
  draw_button(b.canvas, b.set(), {10, 10, 60, 20}, "OK");
  EXPECT_EQ(at(b.fb, 10, 10), 11);
  EXPECT_EQ(at(b.fb, 69, 29), 11);
  EXPECT_EQ(at(b.fb, 70, 30), 0);
  // The renderer's own centring gives the text column for two characters; the pixel before it must
  // still be the button's face.
  const std::int32_t lx = 10 + 1 + ui::FmtRenderer::centred_text_offset(60, 2);
  EXPECT_EQ(at(b.fb, lx, 14), 187);
  EXPECT_EQ(at(b.fb, lx - 1, 14), 11);

  draw_value_box(b.canvas, {100, 10, 30, 20});
  EXPECT_EQ(at(b.fb, 100, 10), 11);
  EXPECT_EQ(at(b.fb, 129, 29), 11);
  // One pixel inside the outline the fill begins, checked at two opposite corners.
  EXPECT_EQ(at(b.fb, 101, 11), 191);
  EXPECT_EQ(at(b.fb, 128, 28), 191);

  // Up: rows widen downwards from the centre (150 + 10, 60 + 5); down: they narrow.
  draw_arrow_button(b.canvas, {150, 60, 20, 16}, ButtonArrow::up);
  EXPECT_EQ(at(b.fb, 160, 65), 187);
  EXPECT_EQ(at(b.fb, 159, 65), 11);
  // Five rows below the tip the arrow reaches five pixels to each side: 160 - 5 and 160 + 5.
  EXPECT_EQ(at(b.fb, 155, 70), 187);
  EXPECT_EQ(at(b.fb, 165, 70), 187);
  draw_arrow_button(b.canvas, {200, 60, 20, 16}, ButtonArrow::down);
  EXPECT_EQ(at(b.fb, 205, 65), 187);
  // The down arrow has narrowed to its centre column 210 in this row, so 209 is the button's face
  // again.
  EXPECT_EQ(at(b.fb, 209, 70), 11);
  EXPECT_EQ(at(b.fb, 210, 70), 187);

  draw_label(b.canvas, b.set(), {20, 100}, "A");
  EXPECT_EQ(at(b.fb, 20, 100), 187);
  draw_label_right(b.canvas, b.set(), 100, 140, "AB");
  // Two glyphs of 8 pixels that end at x 100 start at 100 - 16 = 84, and the second one at 92.
  EXPECT_EQ(at(b.fb, 84, 140), 187);
  EXPECT_EQ(at(b.fb, 92, 140), 187);
  EXPECT_EQ(at(b.fb, 83, 140), 0);
  draw_label(b.canvas, {}, {20, 170}, "A");  // no font, nothing drawn
  EXPECT_EQ(at(b.fb, 20, 170), 0);
}

// Holds a screen with its desktop and a host without a window, and the helpers that feed one input
// at a time.
struct HostTest : ::testing::Test {
  test::Screen screen;
  ui::Desktop& desktop = screen.desktop;
  WindowHost host;
  // Copied before a test opens a window. It must stay below screen, since members are initialised
  // in the order of their declaration.
  std::vector<std::uint8_t> before = screen.pixels();

  // The host acts on the press, so the update comes between press and release. The release stays
  // in the input until the next update, if the test makes one.
  void click(render::Point p) {
    desktop.input().mouse_move(p);
    desktop.input().mouse_button(ui::Button::left, true);
    host.update(desktop);
    desktop.input().mouse_button(ui::Button::left, false);
  }
  // Keys without a character, such as Escape, keep ch at 0.
  void type(ui::Key key, std::uint8_t ch = 0) {
    desktop.input().key(ui::KeyInput{key, ch});
    host.update(desktop);
  }
  // The rectangle is in screen pixels, while buttons added later count from the window's corner.
  // Tests that open several windows give each its own save_id.
  static ModalWindow window(std::string name, render::Rect rect, std::int32_t save_id) {
    ModalWindow w;
    w.name = std::move(name);
    w.rect = rect;
    w.save_id = save_id;
    w.caption = "CAPTION";
    return w;
  }
};

TEST_F(HostTest, ButtonsReportTheirCodes) {
  ModalWindow w = window("w", {100, 100, 200, 120}, 7);
  // The second button covers x 200 to 259 and y 180 to 199 on the screen, so the click at {205,
  // 185} hits it.
  w.buttons = {{1000, {10, 80, 60, 20}, "OK"}, {1001, {100, 80, 60, 20}, "NO"}};
  std::vector<std::int32_t> clicks;
  std::vector<std::uint16_t> keys;
  w.on_click = [&](std::int32_t id) {
    clicks.push_back(id);
    return WindowAction::keep;
  };
  w.on_key = [&](std::uint16_t code) {
    keys.push_back(code);
    return code == 'q' ? WindowAction::close : WindowAction::keep;
  };
  host.open(desktop, std::move(w));
  EXPECT_EQ(screen.fb.pixels()[100 * 640 + 100], 187);  // the frame's corner
  // Two buttons make three entries: the table has one more entry after the buttons.
  ASSERT_EQ(host.hits().size(), 3U);
  // Hit boxes count from the window's corner and include their last pixel: 100 + 60 - 1 = 159 and
  // 80 + 20 - 1 = 99.
  EXPECT_EQ(host.hits()[1], ui::make_box(2, 1001, 100, 80, 159, 99, 0x2000));

  click({205, 185});
  click({150, 150});  // on no button
  type(ui::Key::character, 'a');
  EXPECT_EQ(clicks, std::vector<std::int32_t>{1001});
  EXPECT_EQ(keys, std::vector<std::uint16_t>{'a'});
  EXPECT_TRUE(host.is_open());
  type(ui::Key::character, 'q');
  EXPECT_FALSE(host.is_open());
  EXPECT_EQ(screen.pixels(), before);
  // Closing also has to free the place that the saved background took on the desktop's stack.
  EXPECT_EQ(desktop.stack().used(), 0U);
}

TEST_F(HostTest, ButtonWithoutClickHandlerCloses) {
  int closed = 0;
  ModalWindow w = window("w", {100, 100, 200, 120}, 7);
  w.buttons = {{1000, {10, 80, 60, 20}, "OK"}};
  w.on_closed = [&] { ++closed; };
  host.open(desktop, std::move(w));
  // An update without input returns true and leaves the window open.
  EXPECT_TRUE(host.update(desktop));
  click({115, 185});
  EXPECT_FALSE(host.is_open());
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(screen.pixels(), before);
}

TEST_F(HostTest, EscapeClosesUnlessTheWindowTakesIt) {
  int escapes = 0;
  ModalWindow w = window("w", {100, 100, 200, 120}, 7);
  // True tells the host that the window dealt with Escape itself. The first press is swallowed
  // this way; the second returns false, and the host closes the window.
  w.on_escape = [&] { return ++escapes == 1; };
  host.open(desktop, std::move(w));
  type(ui::Key::escape);
  EXPECT_TRUE(host.is_open());
  type(ui::Key::escape);
  EXPECT_EQ(escapes, 2);
  EXPECT_FALSE(host.is_open());
  EXPECT_EQ(screen.pixels(), before);
}

TEST_F(HostTest, EnterGoesToItsHandler) {
  int enters = 0;
  ModalWindow w = window("w", {100, 100, 200, 120}, 7);
  w.on_enter = [&] {
    ++enters;
    return true;
  };
  host.open(desktop, std::move(w));
  // Outside the window, so Enter cannot be meant for a button under the pointer.
  desktop.input().mouse_move({10, 10});
  type(ui::Key::enter);
  EXPECT_EQ(enters, 1);
  EXPECT_TRUE(host.is_open());
}

TEST_F(HostTest, NoticeClosesOnTheFirstEventOnly) {
  int clicks = 0;
  int wheels = 0;
  ModalWindow w = window("notice", {100, 100, 200, 120}, 7);
  // The last value marks this as a scrolling button, which the wheel could press in an ordinary
  // window.
  w.buttons = {{1000, {10, 80, 60, 20}, "OK", ButtonArrow::none, true}};
  w.any_event_closes = true;
  w.on_click = [&](std::int32_t) {
    ++clicks;
    return WindowAction::keep;
  };
  w.on_wheel = [&](int, render::Point) {
    ++wheels;
    return WindowAction::keep;
  };
  host.open(desktop, std::move(w));
  // The wheel does not count as a closing event: it is refused, reaches neither handler, and the
  // notice is still open at the next update.
  EXPECT_FALSE(host.wheel(desktop, 1, {115, 185}));
  EXPECT_TRUE(host.update(desktop));
  click({115, 185});
  EXPECT_FALSE(host.is_open());
  // The click landed on the button, yet it was used up by closing the notice and not passed on.
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(wheels, 0);
  EXPECT_EQ(screen.pixels(), before);

  ModalWindow key_notice = window("notice", {10, 10, 120, 50}, 8);
  key_notice.any_event_closes = true;
  host.open(desktop, std::move(key_notice));
  type(ui::Key::character, 'z');
  EXPECT_FALSE(host.is_open());
}

TEST_F(HostTest, SecondWindowSavesTheRestoredScreen) {
  std::vector<std::string> events;
  ModalWindow first = window("first", {100, 100, 200, 120}, 7);
  // The host must already count as closed when on_closed runs, so the handler notes is_open at
  // that moment.
  first.on_closed = [&] { events.push_back("first closed, open=" + std::to_string(host.is_open())); };
  host.open(desktop, std::move(first));
  // The two windows overlap. If the second saved its background while the first was still drawn,
  // closing it would bring back parts of the first.
  ModalWindow second = window("second", {150, 150, 200, 120}, 8);
  second.on_closed = [&] { events.push_back("second closed"); };
  host.open(desktop, std::move(second));
  EXPECT_EQ(host.window().name, "second");
  // One saved background, not two: the first window gave up its place before the second took one.
  EXPECT_EQ(desktop.stack().used(), 1U);
  host.close(desktop);
  EXPECT_EQ(events, (std::vector<std::string>{"first closed, open=0", "second closed"}));
  EXPECT_EQ(screen.pixels(), before);
}

TEST_F(HostTest, ClosedHandlerMayOpenTheNextWindow) {
  std::vector<std::string> closed;
  ModalWindow follower = window("follower", {300, 50, 120, 60}, 9);
  follower.on_closed = [&] { closed.push_back("follower"); };
  ModalWindow first = window("first", {100, 100, 200, 120}, 7);
  // The handler owns a copy of the follower, and mutable lets it move that copy into open.
  first.on_closed = [&, follower]() mutable {
    closed.push_back("first");
    host.open(desktop, std::move(follower));
  };
  host.open(desktop, std::move(first));
  host.close(desktop);
  ASSERT_TRUE(host.is_open());
  EXPECT_EQ(host.window().name, "follower");
  host.close(desktop);
  EXPECT_EQ(screen.pixels(), before);

  // Opening over a window whose on_closed opens another: that one is closed too before the new
  // window shows, so its background slot and its on_closed are not lost.
  ModalWindow again = window("follower", {300, 50, 120, 60}, 9);
  again.on_closed = [&] { closed.push_back("follower"); };
  ModalWindow opener = window("opener", {100, 100, 200, 120}, 7);
  opener.on_closed = [&, again]() mutable {
    closed.push_back("opener");
    host.open(desktop, std::move(again));
  };
  host.open(desktop, std::move(opener));
  // Opening "last" closes the opener, whose handler opens the follower; that one has to be closed
  // as well before "last" is drawn.
  host.open(desktop, window("last", {20, 20, 100, 100}, 10));
  EXPECT_EQ(host.window().name, "last");
  EXPECT_EQ(desktop.stack().used(), 1U);
  host.close(desktop);
  EXPECT_EQ(closed, (std::vector<std::string>{"first", "follower", "opener", "follower"}));
  EXPECT_EQ(desktop.stack().used(), 0U);
  EXPECT_EQ(screen.pixels(), before);
}

TEST_F(HostTest, WheelPressesTheScrollButtonAtOrRightOfThePointer) {
  std::vector<std::int32_t> clicks;
  ModalWindow w = window("list", {100, 100, 300, 200}, 7);
  // Two columns scroll up, at window x 10 and 200, and one button scrolls down. The last button
  // shows an arrow but is not marked as scrolling, so the wheel must pass it by.
  w.buttons = {{1000, {10, 20, 20, 16}, "", ButtonArrow::up, true},
               {1001, {200, 20, 20, 16}, "", ButtonArrow::up, true},
               {1002, {10, 160, 20, 16}, "", ButtonArrow::down, true},
               {1003, {250, 20, 20, 16}, "", ButtonArrow::up, false}};
  w.on_click = [&](std::int32_t id) {
    clicks.push_back(id);
    return WindowAction::keep;
  };
  host.open(desktop, std::move(w));
  EXPECT_TRUE(host.wheel(desktop, 1, {250, 150}));   // pointer at window x 150
  // Window x 250 is right above the unmarked button 1003, yet 1001 is pressed, once for each of
  // the two steps.
  EXPECT_TRUE(host.wheel(desktop, 2, {350, 150}));   // right of both: the nearer one on the left
  EXPECT_TRUE(host.wheel(desktop, -1, {250, 150}));  // only one scrolls down
  EXPECT_FALSE(host.wheel(desktop, 0, {250, 150}));
  EXPECT_EQ(clicks, (std::vector<std::int32_t>{1001, 1001, 1001, 1002}));

  host.mutable_window().on_click = nullptr;
  // A wheel turn without a click handler is refused and leaves the window open, whereas a click on
  // a button would close it.
  EXPECT_FALSE(host.wheel(desktop, 1, {250, 150}));
  std::vector<std::pair<int, render::Point>> turns;
  // With on_wheel set, the handler gets the whole turn in one call, with its sign and with the
  // pointer counted from the window's corner: {120, 130} becomes {20, 30}.
  host.mutable_window().on_wheel = [&](int n, render::Point p) {
    turns.emplace_back(n, p);
    return WindowAction::close;
  };
  EXPECT_TRUE(host.wheel(desktop, -3, {120, 130}));
  EXPECT_EQ(turns, (std::vector<std::pair<int, render::Point>>{{-3, {20, 30}}}));
  EXPECT_FALSE(host.is_open());
}

TEST_F(HostTest, HoverReportsTheEntryUnderThePointer) {
  std::vector<std::int32_t> hovers;
  ModalWindow w = window("w", {100, 100, 200, 120}, 7);
  w.buttons = {{1000, {10, 80, 60, 20}, "OK"}};
  w.on_hover = [&](std::int32_t id) {
    hovers.push_back(id);
    return WindowAction::keep;
  };
  host.open(desktop, std::move(w));
  // Off the window. The first update reports 0, which stands for no entry.
  desktop.input().mouse_move({20, 20});
  host.update(desktop);
  desktop.input().mouse_move({115, 185});
  host.update(desktop);
  // Nothing has changed since the last update, so no second report for 1000 may follow.
  host.update(desktop);
  desktop.input().mouse_move({20, 20});
  host.update(desktop);
  EXPECT_EQ(hovers, (std::vector<std::int32_t>{0, 1000, 0}));
}

TEST_F(HostTest, SliderFollowsTheDraggedPointer) {
  std::vector<int> values;
  ModalWindow w = window("slider", {100, 100, 200, 120}, 7);
  // The track counts from the window's corner: on the screen it covers x 120 to 219 and y 150 to
  // 159.
  w.slider = WindowSlider{{20, 50, 100, 10}, 10, 1, [&](int v) {
                            values.push_back(v);
                            return WindowAction::redraw;
                          }};
  host.open(desktop, std::move(w));
  ui::InputRouter& in = desktop.input();
  in.mouse_move({150, 300});  // off the track: no drag
  in.mouse_button(ui::Button::left, true);
  host.update(desktop);
  in.mouse_button(ui::Button::left, false);
  EXPECT_TRUE(values.empty());
  in.mouse_move({170, 155});  // window x 70, track x 50 of 100
  in.mouse_button(ui::Button::left, true);
  host.update(desktop);
  // Once a drag has begun the pointer may leave the track and even the window; the value stops at
  // the maximum 10.
  in.mouse_move({400, 300});  // dragged past the end, still held
  host.update(desktop);
  in.mouse_button(ui::Button::left, false);
  host.update(desktop);  // released: the last value, then the drag ends
  in.mouse_move({120, 155});
  // The button is up, so a pointer back on the track must not add a fourth value.
  host.update(desktop);
  EXPECT_EQ(values, (std::vector<int>{5, 10, 10}));
}

TEST_F(HostTest, LayoutWindowTakesItsHitsFromTheTable) {
  std::vector<std::int32_t> clicks;
  int painted = 0;
  ModalWindow w = window("layout", {100, 100, 200, 100}, 7);
  // The click areas come from this table instead of from w.buttons, which stays empty.
  w.layout = std::make_shared<const formats::T6Fmt>(ui::fixtures::default_fmt());
  w.paint = [&](ui::Canvas&, const ui::FmtFonts&, render::Point origin) {
    // The paint handler gets the window's corner in screen coordinates and has to add it to its
    // own positions.
    EXPECT_EQ(origin, (render::Point{100, 100}));
    ++painted;
  };
  w.on_click = [&](std::int32_t id) {
    clicks.push_back(id);
    return WindowAction::keep;
  };
  host.open(desktop, std::move(w));
  EXPECT_EQ(painted, 1);
  // Protects the index below: the size is unsigned, and size - 2 would wrap round for a shorter
  // table.
  ASSERT_GE(host.hits().size(), 2U);
  const ui::HitEntry& last = host.hits()[host.hits().size() - 2];
  // One pixel inside the box, moved by the window's corner. The click handler returns keep, so the
  // window stays open and last can still be read afterwards.
  click({100 + last.x1 + 1, 100 + last.y1 + 1});
  EXPECT_EQ(clicks, std::vector<std::int32_t>{last.id});
  host.close(desktop);
  EXPECT_EQ(screen.pixels(), before);
}

}  // namespace
}  // namespace vlk::app

/*
 * Feeds key and mouse events to an input router and checks the code a poll returns, where 0 means
 * nothing to report. Events wait in the router until a poll: a key that yields a code is answered
 * first, one per poll, and otherwise presses are matched against the hit tables at the pointer.
 * The poll arguments choose between reporting while held and once per press. The pointer, moved by
 * mouse or arrow keys, stays inside a range that depends on the canvas size.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <set>

#include <vlk/ui/input.hpp>

namespace vlk::ui {
namespace {

KeyInput ch(char c) { return {Key::character, static_cast<std::uint8_t>(c), false, false, false, false}; }
// k is a copy, and all four modifiers are overwritten. The bare flags in the tables below read
// left Shift, right Shift, Ctrl, Alt.
KeyInput with(KeyInput k, bool sl, bool sr, bool ctrl, bool alt) {
  k.shift_left = sl;
  k.shift_right = sr;
  k.ctrl = ctrl;
  k.alt = alt;
  return k;
}
KeyInput key(Key k) { return {k, 0, false, false, false, false}; }

struct KeyCase {
  const char* what;
  KeyInput input;
  bool fast_forward;
  std::uint16_t code;
  std::optional<std::uint16_t> scroll;
};

// A letter typed with Shift alone is taken as its capital; anything else stays queued for the poll.
TEST(InputRouter, ShiftedLetterIsTakenAsItsCapital) {
  const struct {
    const char* what;
    KeyInput input;
    std::optional<std::uint16_t> code;
  } cases[] = {
      {"shift n", with(ch('n'), true, false, false, false), 'N'},
      {"right shift j", with(ch('j'), false, true, false, false), 'J'},
      {"n", ch('n'), std::nullopt},
      {"ctrl shift n", with(ch('n'), true, false, true, false), std::nullopt},
      {"alt shift n", with(ch('n'), true, false, false, true), std::nullopt},
      {"shift 1", with(ch('1'), true, false, false, false), std::nullopt},
      {"shift enter", with(key(Key::enter), true, false, false, false), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A key that is not taken stays queued, so each case gets its own router.
    InputRouter router;
    router.key(c.input);
    EXPECT_EQ(router.take_shifted_letter(), c.code);
    EXPECT_EQ(router.queued_keys(), c.code ? 0u : 1u);
  }
}

TEST(InputRouter, KeyTable) {
  // Plain letters keep their ASCII value, and Shift with r gives 82 whether the letter comes in as
  // r or R. Ctrl or Alt gives some keys a code above 127, but not when both are held or while
  // fast_forward is set. Right Shift turns pointer keys into map scrolls, reported apart from the
  // code; left Shift with Home does not.
  const std::vector<KeyCase> cases{
      {"x", ch('x'), false, 120, {}},
      {"r", ch('r'), false, 114, {}},
      {"shift r", with(ch('r'), true, false, false, false), false, 82, {}},
      {"shift R", with(ch('R'), false, true, false, false), false, 82, {}},
      {"shift Q", with(ch('Q'), true, false, false, false), false, 0, {}},
      {"ctrl shift r", with(ch('r'), true, false, true, false), false, 0, {}},
      {"{", ch('{'), false, 0, {}},
      {"alt 1", with(ch('1'), false, false, false, true), false, 128, {}},
      {"alt 2", with(ch('2'), false, false, false, true), false, 130, {}},
      {"alt 3", with(ch('3'), false, false, false, true), false, 131, {}},
      {"alt 4", with(ch('4'), false, false, false, true), false, 137, {}},
      {"alt 9", with(ch('9'), false, false, false, true), false, 142, {}},
      {"alt s", with(ch('s'), false, false, false, true), false, 136, {}},
      {"alt x", with(ch('x'), false, false, false, true), false, 0, {}},
      {"ctrl s", with(ch('s'), false, false, true, false), false, 148, {}},
      {"ctrl s fast", with(ch('s'), false, false, true, false), true, 0, {}},
      {"alt 1 fast", with(ch('1'), false, false, false, true), true, 0, {}},
      {"ctrl alt s", with(ch('s'), false, false, true, true), false, 0, {}},
      {"esc", key(Key::escape), false, 27, {}},
      {"delete", key(Key::del), false, 27, {}},
      {"shift delete", with(key(Key::del), true, false, false, false), false, 0, {}},
      {"backspace", key(Key::backspace), false, 8, {}},
      {"f1", key(Key::f1), false, 0, {}},
      {"right shift home", with(key(Key::home), false, true, false, false), false, 0, 217},
      {"right shift up", with(key(Key::up), false, true, false, false), false, 0, 218},
      {"right shift page down", with(key(Key::page_down), false, true, false, false), false, 0, 213},
      {"left shift home", with(key(Key::home), true, false, false, false), false, 0, {}},
  };
  std::set<std::uint16_t> codes;
  for (const auto& c : cases) {
    InputRouter r;
    r.key(c.input);
    PollArgs args;
    args.fast_forward = c.fast_forward;
    const auto res = r.poll(args);
    EXPECT_EQ(res.code, c.code) << c.what;
    EXPECT_EQ(res.map_scroll, c.scroll) << c.what;
    codes.insert(res.code);
  }
  EXPECT_EQ(codes.count(129), 0u);
}

TEST(InputRouter, OneKeyPerPollAndCodeKeepsClickForNextPoll) {
  InputRouter r;
  r.set_position({50, 50});
  const HitTable t{make_box(1, 77, 40, 40, 60, 60, 0), HitEntry{}};
  const std::array<const HitTable*, 1> tables{&t};
  PollArgs args;
  args.tables = tables;
  args.report_on_press = true;
  r.key(ch('x'));
  r.key(ch('y'));
  r.mouse_button(Button::left, true);
  r.mouse_button(Button::left, false);
  EXPECT_EQ(r.poll(args).code, 120);
  // A poll that returns a key code leaves the press waiting, so the click is not lost: the third
  // poll reports it, once both keys are gone.
  EXPECT_TRUE(r.left_pressed_pending());
  EXPECT_EQ(r.poll(args).code, 121);
  EXPECT_EQ(r.poll(args).code, 77);
  EXPECT_EQ(r.poll(args).code, 0);
}

TEST(InputRouter, HoldModeReportsWhileHeldPressModeOnceAndATapOnceInBoth) {
  const HitTable t{make_box(1, 77, 40, 40, 60, 60, 0), make_box(1, 78, 0, 0, 9, 9, kFlagInvertMode), HitEntry{}};
  const std::array<const HitTable*, 1> tables{&t};
  for (const bool on_press : {false, true}) {
    InputRouter r;
    r.set_position({50, 50});
    PollArgs args;
    args.tables = tables;
    args.report_on_press = on_press;
    r.mouse_button(Button::left, true);
    EXPECT_EQ(r.poll(args).code, 77);
    // In hold mode the box is reported again by each poll until the release; in press mode the
    // first poll uses the press up.
    EXPECT_EQ(r.poll(args).code, on_press ? 0 : 77);
    EXPECT_EQ(r.poll(args).code, on_press ? 0 : 77);
    r.mouse_button(Button::left, false);
    EXPECT_EQ(r.poll(args).code, 0);
    // A click between two polls (a quick tap) is seen once in either mode.
    r.mouse_button(Button::left, true);
    r.mouse_button(Button::left, false);
    // The button is already up here, so hold mode sees the tap only because the press itself is
    // remembered until a poll.
    EXPECT_EQ(r.poll(args).code, 77);
    EXPECT_EQ(r.poll(args).code, 0);
    // Flag bit 6 inverts the mode of its entry.
    r.set_position({5, 5});
    r.mouse_button(Button::left, true);
    r.mouse_button(Button::left, false);
    const auto res = r.poll(args);
    EXPECT_EQ(res.code, 78);
    // The tap is reported in both modes; this field also tells the caller that the entry works in
    // the opposite mode.
    EXPECT_TRUE(res.entry_report_inverted);
    // A right click alone still stands for Esc.
    r.mouse_button(Button::right, true);
    r.mouse_button(Button::right, false);
    EXPECT_EQ(r.poll(args).code, 27);
  }
}

TEST(InputRouter, RightClickIsEscEvenOverButton) {
  const HitTable t{make_box(1, 77, 0, 0, 100, 100, 0), HitEntry{}};
  const std::array<const HitTable*, 1> tables{&t};
  InputRouter r;
  r.set_position({50, 50});
  PollArgs args;
  args.tables = tables;
  r.mouse_button(Button::right, true);
  r.mouse_button(Button::right, false);
  EXPECT_EQ(r.poll(args).code, 27);
  // With this set, a right press counts as a press on the box under the pointer and gives 77
  // instead of 27.
  args.right_click_is_not_esc = true;
  args.report_on_press = true;
  r.mouse_button(Button::right, true);
  r.mouse_button(Button::right, false);
  EXPECT_EQ(r.poll(args).code, 77);
}

TEST(InputRouter, EnterOverHoldButtonReportsAndAnyClick) {
  const HitTable t{make_box(1, 77, 0, 0, 100, 100, 0), HitEntry{}};
  const std::array<const HitTable*, 1> tables{&t};
  InputRouter r;
  r.set_position({50, 50});
  PollArgs args;
  args.tables = tables;
  r.key(key(Key::enter));
  const auto res = r.poll(args);
  EXPECT_EQ(res.code, 77);
  EXPECT_TRUE(res.enter);
  EXPECT_TRUE(r.take_input_flag());
  EXPECT_FALSE(r.take_input_flag());
  r.set_position({300, 300});
  args.any_left_click = true;
  args.report_on_press = true;
  r.mouse_button(Button::left, true);
  // The pointer at 300, 300 is outside the box, and any_left_click makes such a click report 65535
  // rather than 0.
  EXPECT_EQ(r.poll(args).code, 65535);
}

TEST(InputRouter, ArrowStepsAndRange) {
  InputRouter r;
  struct Case {
    render::Point from;
    Key key;
    render::Point to;
  };
  // A step is 8 pixels. Sideways it is refused at the edge: 628 goes to 636, but 630 stays, since
  // 630 + 8 = 638 is the last column, and 3 stays because 3 - 8 is below the range. Up and down it
  // is cut to the edge instead: 460 + 8 becomes 462 and 4 - 8 becomes 1.
  for (const Case& c : {Case{{628, 100}, Key::right, {636, 100}}, Case{{636, 100}, Key::right, {636, 100}},
                        Case{{630, 100}, Key::right, {630, 100}}, Case{{100, 460}, Key::down, {100, 462}},
                        Case{{100, 4}, Key::home, {92, 1}}, Case{{3, 3}, Key::left, {3, 3}},
                        Case{{620, 460}, Key::page_down, {628, 462}}}) {
    r.set_position(c.from);
    r.arrow_step(c.key);
    EXPECT_EQ(r.position(), c.to) << c.from.x << "," << c.from.y;
  }
  r.mouse_move({0, 500});
  EXPECT_EQ(r.position(), (render::Point{1, 462}));
  r.mouse_move({639, -4});
  EXPECT_EQ(r.position(), (render::Point{638, 1}));
  // Pointer keys move the pointer and the mouse part still runs.
  r.set_position({100, 100});
  r.key(key(Key::left));
  EXPECT_EQ(r.poll({}).code, 0);
  EXPECT_EQ(r.position(), (render::Point{92, 100}));
}

}  // namespace
}  // namespace vlk::ui

namespace vlk::ui {
namespace {

TEST(MouseRange, ClassicCanvasKeepsTheGameRangeLargerCanvasesTheWholeCanvas) {
  struct Case {
    render::Size canvas;
    // The last two numbers are the largest x and y, not a width and height: a 1280 wide canvas
    // gives 1279, and the pointer can reach it.
    render::Rect range;
  };
  // One side past 640 or 480 is enough to leave the classic range, as 641 by 480 shows. A height
  // of 0 gives a largest y of 0, not -1.
  const std::vector<Case> cases{
      {{640, 480}, {1, 1, 638, 462}},  {{320, 200}, {1, 1, 638, 462}}, {{0, -5}, {1, 1, 638, 462}},
      {{641, 480}, {0, 0, 640, 479}},  {{640, 481}, {0, 0, 639, 480}}, {{1280, 960}, {0, 0, 1279, 959}},
      {{1920, 0}, {0, 0, 1919, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mouse_range(c.canvas), c.range) << c.canvas.w << "x" << c.canvas.h;
  }
  InputRouter router;
  router.set_range(mouse_range({1280, 960}));
  // The position is clamped against the range set just before: 5000 becomes 1279 and -3 becomes 0.
  router.set_position({5000, -3});
  EXPECT_EQ(router.position(), (render::Point{1279, 0}));
}

}  // namespace
}  // namespace vlk::ui

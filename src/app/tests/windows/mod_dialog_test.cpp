/*
 * Exercises a mod's dialog window in three ways: its size and layout as numbers, its reaction to
 * keys, clicks and the wheel, and a full round trip from a Lua script to the message that script
 * posts. Test and window share one ModDialogState, so a test opens the window, feeds it input and
 * then reads focus, typing, chosen and the field values from that state. Typed digits wait in
 * typing until some action takes them over into the field, and many of the input tests turn on
 * that moment. Closing leaves the answer in the state, where the owner's on_closed handler has to
 * fetch it.
 */
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <mod_kit.hpp>
#include <vlk/app/gamedata/session_mods.hpp>
#include <vlk/app/mod_dialog.hpp>
#include <vlk/testing/support.hpp>

#include "program_window_kit.hpp"

namespace vlk::app {
namespace {

namespace kit = mods::kit;
using scripting::UiDialog;
using scripting::UiDialogButton;
using scripting::UiDialogField;
using Ids = std::vector<std::int32_t>;

// Screen position of the window. The builder, the wheel helper and the pixel checks all have to
// use the same point: a window x of 16 is screen x 56.
constexpr render::Point kAt{40, 20};
// With the limits of the type as field values, one more step in either direction would overflow 64
// bits.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// One paragraph that wraps into `n` lines, each one word of 40 letters: a, b, c, ...
std::string lines(int n) {
  // Two words and their space need 81 columns, more than a text line holds, so the wrap must break
  // after each word and n words give n lines. Zero gives an empty text.
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + std::string(40, static_cast<char>('a' + i % 26));
  return s;
}

// Fields are named f0, f1 and so on. The id 3 and the mod name m come back in the log line that
// the focus test counts.
UiDialog dialog(std::string text, int fields, std::vector<UiDialogButton> buttons) {
  UiDialog d;
  d.id = 3;
  d.mod = "m";
  d.title = "Title";
  d.text = std::move(text);
  for (int i = 0; i < fields; ++i) {
    // The three numbers are value, minimum and maximum, in this order.
    d.fields.push_back({"f" + std::to_string(i), "Field " + std::to_string(i), 0, 0, 50});
  }
  d.buttons = std::move(buttons);
  return d;
}

const std::vector<UiDialogButton> kYesNo{{"yes", "Yes"}, {"no", "No"}};

// A dialog's window in a real window host; input goes through the desktop.
struct Dialog {
  test::WindowScreen screen{{640, 480}};
  // Shared with the window, so focus, choice and values can still be read after the window has
  // closed.
  std::shared_ptr<ModDialogState> state = std::make_shared<ModDialogState>();
  WindowHost host;
  bool closed = false;

  // The on_closed handler holds a pointer to this object, so a Dialog must stay where it was
  // built; a moved or copied one would still set the flag of the first.
  explicit Dialog(UiDialog d, Language language = Language::en) {
    state->dialog = std::move(d);
    ModalWindow w = build_mod_dialog_window(state, language, kAt);
    w.on_closed = [this] { closed = true; };
    host.open(screen.desktop, std::move(w));
  }
  // Every character as a key press, '\b' as Backspace, one host update each.
  void keys(std::string_view text) {
    for (const char c : text) {
      if (c == '\b') {
        screen.key(ui::Key::backspace);
      } else {
        screen.typed(c);
      }
      // One update per key, so that each key meets the focus and the typed digits left by the key
      // before it.
      host.update(screen.desktop);
    }
  }
  void escape() {
    screen.key(ui::Key::escape);
    host.update(screen.desktop);
  }
  // Calls the click handler directly, without pointer or hit test, and hands the returned action
  // to the host, so that a close takes effect. Ids without a button can be passed in this way too.
  WindowAction click(std::int32_t id) {
    const WindowAction a = host.window().on_click(id);
    host.apply(screen.desktop, a);
    return a;
  }
  // The host expects screen coordinates: {200, 60} in the window becomes {240, 80}.
  void wheel(int steps, render::Point rel) { host.wheel(screen.desktop, steps, {kAt.x + rel.x, kAt.y + rel.y}); }
  Ids ids() const {
    Ids out;
    for (const WindowButton& b : host.window().buttons) out.push_back(b.id);
    return out;
  }
  const WindowButton& button(std::int32_t id) const {
    for (const WindowButton& b : host.window().buttons) {
      if (b.id == id) return b;
    }
    // Throwing ends the test with the missing id, as there is no button a reference could be
    // returned to.
    throw std::out_of_range("no button " + std::to_string(id));
  }
  std::int64_t value(int field) const { return state->dialog.fields[static_cast<std::size_t>(field)].value; }
};

TEST(ModDialogSize, FollowsTextFieldsAndScrolling) {
  struct Case {
    const char* name;
    std::string text;
    int fields;
    std::int32_t height;
  };
  // The heights add up: 34 above the text, 16 per line, 8 below it, 22 per field, 4 after the
  // fields, and 56 for hint, buttons and margin. The first case gives 34 + 48 + 8 + 44 + 4 + 56 =
  // 194. Without text or fields their gaps go too: 34 + 56 = 90. From the thirteenth line on the
  // text area stops growing, so twenty lines count as twelve: 34 + 192 + 8 + 176 + 4 + 56 = 470.
  const std::vector<Case> cases = {
      {"three lines, two fields", lines(3), 2, 194},
      {"nothing but a button", "", 0, 90},
      {"twelve lines", lines(12), 0, 290},
      {"thirteen lines scroll", lines(13), 0, 290},
      {"scrolling and eight fields", lines(20), 8, 470},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mod_dialog_size(dialog(c.text, c.fields, kYesNo)), (render::Size{480, c.height})) << c.name;
  }
}

TEST(ModDialogWindow, ButtonsFieldsAndTextAtTheirPlaces) {
  Dialog d(dialog(lines(3), 2, kYesNo));
  EXPECT_EQ(d.host.window().name, "mod_dialog");
  EXPECT_EQ(d.host.window().save_id, 2092);
  EXPECT_EQ(d.host.window().rect, (render::Rect{40, 20, 480, 194}));
  EXPECT_EQ(d.host.window().caption, "TITLE");
  // Ids carry an index: 1120 + i is minus and 1140 + i is plus for field i, 1200 + i is dialog
  // button i. The pairs of arrows come first, field by field, then the dialog buttons; the script
  // test relies on this order.
  EXPECT_EQ(d.ids(), (Ids{1120, 1140, 1121, 1141, 1200, 1201}));
  // Field 1 starts one row of 22 pixels below field 0: 90 + 22 = 112.
  EXPECT_EQ(d.button(1121).rect, (render::Rect{422, 112, 20, 20}));
  EXPECT_EQ(d.button(1121).arrow, ButtonArrow::down);
  EXPECT_EQ(d.button(1141).rect, (render::Rect{444, 112, 20, 20}));
  EXPECT_FALSE(d.button(1141).scrolls);
  // Two buttons of 64 pixels and the gap: 134 wide, centred.
  EXPECT_EQ(d.button(1200).rect, (render::Rect{173, 160, 64, 22}));
  EXPECT_EQ(d.button(1201).rect, (render::Rect{243, 160, 64, 22}));
  EXPECT_EQ(d.button(1201).label, "NO");

  EXPECT_TRUE(d.screen.label_at({kAt.x + 16, kAt.y + 34 + 32}, std::string(40, 'C')));
  EXPECT_TRUE(d.screen.label_at({kAt.x + 28, kAt.y + 90 + 22 + 3}, "FIELD 1"));
  // Values end at x 414 and a digit is 8 pixels wide, so a single digit starts at 406.
  EXPECT_TRUE(d.screen.label_at({kAt.x + 414 - 8, kAt.y + 90 + 3}, "0"));
  EXPECT_TRUE(d.screen.label_at({kAt.x + 16, kAt.y + 138}, "B/N FIELD/BUTTON, 0-9 VALUE, +/- CHANGE, SPACE CHOOSE"));
  // The focus marker on field 0, none on field 1.
  EXPECT_EQ(d.screen.at(kAt.x + 18, kAt.y + 90 + 6), 187);
  EXPECT_EQ(d.screen.at(kAt.x + 21, kAt.y + 90 + 10), 187);
  EXPECT_NE(d.screen.at(kAt.x + 18, kAt.y + 112 + 6), 187);
}

TEST(ModDialogWindow, LabelsAreCutAndButtonsSizedByTheirLabels) {
  UiDialog one = dialog("", 1, {{"ok", "OK"}});
  one.title = std::string(60, 'a');
  one.fields[0].label = "a_b" + std::string(30, 'z');  // 33 characters: whole
  Dialog d(one);
  // A caption holds 54 characters; a longer one keeps 52 and gets two dots. Field labels do the
  // same at 33 characters and button labels at 24.
  EXPECT_EQ(d.host.window().caption, std::string(52, 'A') + "..");
  // A button takes 8 pixels per character plus 24, but at least 64. "OK" would need 40, so it gets
  // 64 and stands at (480 - 64) / 2 = 208.
  EXPECT_EQ(d.button(1200).rect, (render::Rect{208, 82, 64, 22}));
  EXPECT_TRUE(d.screen.label_at({kAt.x + 28, kAt.y + 34 + 3}, "A-B" + std::string(30, 'Z')));

  UiDialog wide = dialog("", 0, {{"long", std::string(30, 'x')}});
  wide.fields = {{"f", std::string(34, 'y'), 0, 0, 1}};
  Dialog w(wide);
  EXPECT_EQ(w.button(1200).label, std::string(22, 'X') + "..");
  // The cut label has 24 characters: 24 * 8 + 24 = 216, centred at (480 - 216) / 2 = 132.
  EXPECT_EQ(w.button(1200).rect.w, 216);
  EXPECT_EQ(w.button(1200).rect.x, 132);
  EXPECT_TRUE(w.screen.label_at({kAt.x + 28, kAt.y + 34 + 3}, std::string(31, 'Y') + ".."));

  // Four wide buttons leave too little room to centre: the row starts at the margin.
  Dialog four(dialog("", 0, {{"a", std::string(16, 'a')}, {"b", std::string(16, 'b')}, {"c", "c"}, {"d", "d"}}));
  // Centring would put the row at (480 - 450) / 2 = 15, one pixel outside the margin of 16.
  EXPECT_EQ(four.button(1200).rect.x, 16);  // 152 + 152 + 64 + 64 + 18 = 450
  EXPECT_EQ(four.button(1201).rect.x, 174);
}

TEST(ModDialogWindow, LongTextScrollsTwelveLinesAtATime) {
  // 143 words of 4 letters: 13 lines of 11 words at 56 columns are too many, so the text wraps
  // again at 53 columns, 10 words a line: 15 lines.
  std::string text;
  // The three-digit number keeps the words equally long, so the words of each wrapped line can be
  // calculated.
  for (int i = 0; i < 143; ++i) text += fmt::format("{}w{:03}", i ? " " : "", i);
  // The expected text of wrapped line j, in the capitals the window draws. The last line, j = 14,
  // is short: min stops it after W142.
  const auto line = [](int j) {
    std::string out;
    for (int i = 10 * j; i < std::min(10 * j + 10, 143); ++i) out += fmt::format("{}W{:03}", i > 10 * j ? " " : "", i);
    return out;
  };
  Dialog d(dialog(text, 1, kYesNo));
  // Text that does not fit adds the two scroll arrows, in front of the field arrows.
  EXPECT_EQ(d.ids(), (Ids{1300, 1301, 1120, 1140, 1200, 1201}));
  EXPECT_EQ(d.button(1300).rect, (render::Rect{446, 34, 18, 18}));
  EXPECT_EQ(d.button(1300).arrow, ButtonArrow::up);
  // The lower arrow ends level with the twelfth line: 34 + 12 * 16 - 18 = 208.
  EXPECT_EQ(d.button(1301).rect, (render::Rect{446, 208, 18, 18}));
  EXPECT_EQ(d.button(1301).arrow, ButtonArrow::down);
  EXPECT_EQ(d.button(1120).rect.y, 234);
  EXPECT_TRUE(d.screen.label_at({kAt.x + 16, kAt.y + 34}, line(0)));
  EXPECT_TRUE(d.screen.label_at({kAt.x + 16, kAt.y + 34 + 16 * 11}, line(11)));
  EXPECT_FALSE(d.screen.label_at({kAt.x + 16, kAt.y + 34 + 16 * 12}, line(12)));

  d.click(1301);
  EXPECT_EQ(d.state->text_first, 3);  // the last 12 lines
  EXPECT_TRUE(d.screen.label_at({kAt.x + 16, kAt.y + 34}, line(3)));
  EXPECT_TRUE(d.screen.label_at({kAt.x + 16, kAt.y + 34 + 16 * 11}, line(14)));
  d.click(1301);
  EXPECT_EQ(d.state->text_first, 3);
  d.click(1300);
  EXPECT_EQ(d.state->text_first, 0);
  // Away from the fields the wheel scrolls: down by one line per step.
  d.wheel(-1, {200, 60});
  EXPECT_EQ(d.state->text_first, 1);
  EXPECT_TRUE(d.screen.label_at({kAt.x + 16, kAt.y + 34}, line(1)));
  // Extreme step counts must end at the bounds 0 and 3. The smallest int has no positive
  // counterpart in int, so simply negating the steps would overflow.
  d.wheel(std::numeric_limits<int>::max(), {200, 60});
  EXPECT_EQ(d.state->text_first, 0);
  d.wheel(std::numeric_limits<int>::min(), {200, 60});
  EXPECT_EQ(d.state->text_first, 3);
}

TEST(ModDialogWindow, TypingEditsTheFocusedField) {
  struct Case {
    std::string keys;
    std::int64_t start;
    std::string typing;  // shown with the caret
    std::int64_t value;  // the field's value afterwards
  };
  // Digits stay in typing until a key takes them over: "75" leaves the value at 0, while the n in
  // "75n" stores it, cut to the maximum 50. A new digit replaces a lone 0, and a tenth digit is
  // ignored. Backspace with nothing typed starts from the shown value, so 123 becomes "12" while
  // the field still holds 123. In "7-" the 7 is stored first and then lowered to 6.
  const std::vector<Case> cases = {
      {"75", 0, "75", 0},     {"75n", 0, "", 50},       {"04", 9, "4", 9},           {"1234567890", 0, "123456789", 0},
      {"\b", 123, "12", 123}, {"\b7", 123, "127", 123}, {"\b\b\b\b", 123, "0", 123}, {"\b", 0, "0", 0},
      {"\b", -5, "0", -5},    {"7-", 0, "", 6},         {"+", 50, "", 50},           {"=", 3, "", 4},
      {"3nb", 20, "", 3},     {"e ", 2, "", 2},
  };
  for (const Case& c : cases) {
    UiDialog d = dialog("", 1, kYesNo);
    // Lowered from 0 so that the start value -5 lies in the field's range.
    d.fields[0].min = -10;
    d.fields[0].value = c.start;
    Dialog w(d);
    w.keys(c.keys);
    EXPECT_EQ(w.state->typing, c.typing) << c.keys;
    EXPECT_EQ(w.value(0), c.value) << c.keys;
    EXPECT_FALSE(w.closed) << c.keys;
    const std::string shown = c.typing.empty() ? std::to_string(c.value) : c.typing;
    // After "75n" the focus is on a button, so the drawing checks are left out for that case.
    if (w.state->focus == 0) {
      EXPECT_TRUE(w.screen.label_at({kAt.x + 414 - 8 * static_cast<std::int32_t>(shown.size()), kAt.y + 37}, shown))
          << c.keys;
      // The caret stands just right of the value and shows while there are typed digits.
      EXPECT_EQ(w.screen.at(kAt.x + 415, kAt.y + 40) == 187, !c.typing.empty()) << c.keys;
    }
  }
}

TEST(ModDialogWindow, FieldStepsSaturateAtTheLimits) {
  struct Case {
    std::int64_t value;
    std::int64_t min;
    std::int64_t max;
    int wheel;  // steps over the field
    std::int64_t expected;
  };
  // Steps stop at the limit instead of wrapping round: kMax - 1 plus the largest int would leave
  // the 64-bit range. The last case proves that a huge count within the range is applied in full.
  const std::vector<Case> cases = {
      {kMax, kMin, kMax, 1, kMax},
      {kMax - 1, kMin, kMax, std::numeric_limits<int>::max(), kMax},
      {kMin, kMin, kMax, -1, kMin},
      {kMin + 5, kMin, kMax, std::numeric_limits<int>::min(), kMin},
      {0, kMin, kMax, -3, -3},
      {kMax, 0, kMax, std::numeric_limits<int>::min(),
       kMax + static_cast<std::int64_t>(std::numeric_limits<int>::min())},
  };
  for (const Case& c : cases) {
    UiDialog d = dialog("", 1, kYesNo);
    d.fields[0] = {"f", "F", c.value, c.min, c.max};
    Dialog w(d);
    // Without text field 0 starts at y 34, so y 39 lies inside it.
    w.wheel(c.wheel, {200, 34 + 5});
    EXPECT_EQ(w.value(0), c.expected) << c.value << " " << c.wheel;
  }
  UiDialog d = dialog("", 1, kYesNo);
  d.fields[0] = {"f", "F", kMax, kMin, kMax};
  Dialog w(d);
  w.click(1140);
  w.keys("+");
  EXPECT_EQ(w.value(0), kMax);
  w.keys("\b\b");  // the value's 19 digits without the last two
  w.keys("n");
  // Losing two digits equals dividing by 100. The remaining 17 digits are more than the nine that
  // can be typed, so that limit must not cut a number shortened by Backspace.
  EXPECT_EQ(w.value(0), kMax / 100);
}

TEST(ModDialogWindow, WheelAndArrowsStepTheFieldUnderThemAndMoveTheFocus) {
  Dialog d(dialog(lines(2), 3, kYesNo));  // fields at 74, 96, 118
  d.keys("8");                            // typed into field 0, not yet taken over
  // y 117 is the last pixel row of field 1. Moving the focus there must first store the 8 in field
  // 0; otherwise it would be lost or land in the wrong field.
  d.wheel(2, {300, 96 + 21});
  EXPECT_EQ(d.value(0), 8);
  EXPECT_EQ(d.value(1), 2);
  EXPECT_EQ(d.state->focus, 1);
  EXPECT_TRUE(d.state->typing.empty());
  d.click(1122);  // minus of field 2: already 0
  d.click(1142);
  d.click(1142);
  EXPECT_EQ(d.value(2), 2);
  EXPECT_EQ(d.state->focus, 2);
  // Left of the fields' margin and between text and fields nothing changes.
  d.wheel(1, {10, 100});
  // One pixel above field 0. Two lines of text fit the window, so the wheel has nothing to scroll
  // here either.
  d.wheel(1, {300, 73});
  EXPECT_EQ(d.value(1), 2);
  EXPECT_EQ(d.value(0), 8);
  // The id fits the plus pattern with index 3, one past the last field, and has to be ignored.
  EXPECT_EQ(d.click(1143), WindowAction::keep);  // no field 3
}

TEST(ModDialogWindow, FocusWalksFieldsAndButtonsAndChoosesWithSpace) {
  // Lets info messages of mods through, so that the capture can count the line written for the
  // chosen button.
  const testing::LogSetting levels("mods=info", log::Level::info);
  const testing::LogCapture log;
  UiDialog d = dialog("", 1, kYesNo);
  // A control character in the id: the state must keep it as it is, while the log line shows it as
  // an escape.
  d.buttons[1].id = "n\x01o";
  Dialog w(d);
  w.keys("b");
  EXPECT_EQ(w.state->focus, 0);
  w.keys("5n");
  EXPECT_EQ(w.value(0), 5);
  // The focus counts through fields and then buttons: 0 is the field, 1 is "yes", 2 is "no".
  EXPECT_EQ(w.state->focus, 1);
  // A frame around the focused button "yes" at (173, 82).
  EXPECT_EQ(w.screen.at(kAt.x + 171, kAt.y + 80), 187);
  EXPECT_EQ(w.screen.at(kAt.x + 173 + 64 + 1, kAt.y + 82 + 22 + 1), 187);
  w.keys("5+-nnn");  // digits and steps do nothing on a button; n stops at the last
  EXPECT_EQ(w.value(0), 5);
  EXPECT_EQ(w.state->focus, 2);
  EXPECT_FALSE(w.closed);
  w.keys(" ");
  EXPECT_TRUE(w.closed);
  EXPECT_FALSE(w.host.is_open());
  EXPECT_EQ(w.state->chosen, "n\x01o");
  EXPECT_EQ(log.count("dialog 3 of mod 'm': button 'n\\x01o'"), 1u);
}

TEST(ModDialogWindow, ClickOnAButtonTakesTheTypedDigitsOver) {
  Dialog d(dialog("", 2, kYesNo));
  d.keys("n42");
  // The focus is still on field 1 with "42" waiting there. The click has to store it before the
  // window closes, or the answer would carry 0.
  EXPECT_EQ(d.click(1200), WindowAction::close);
  EXPECT_EQ(d.state->chosen, "yes");
  EXPECT_EQ(d.value(1), 42);
}

TEST(ModDialogWindow, EscapeLeavesWithoutAChoiceAndWithoutTheTypedDigits) {
  Dialog d(dialog("", 1, kYesNo));
  d.keys("42");
  d.escape();
  EXPECT_TRUE(d.closed);
  // An empty chosen means that no button was pressed; the owner then puts mod_dialog_cancel_button
  // in its place, as the script test does.
  EXPECT_TRUE(d.state->chosen.empty());
  EXPECT_EQ(d.value(0), 0);
}

TEST(ModDialogCancelButton, CancelElseTheLastElseOk) {
  EXPECT_EQ(mod_dialog_cancel_button(dialog("", 0, {})), "ok");
  EXPECT_EQ(mod_dialog_cancel_button(dialog("", 0, {{"ok", "OK"}})), "ok");
  // The id "cancel" wins wherever it stands in the row.
  EXPECT_EQ(mod_dialog_cancel_button(dialog("", 0, {{"yes", "Y"}, {"cancel", "C"}, {"no", "N"}})), "cancel");
  // The comparison is case-sensitive, so "Cancel" does not count and the last button is taken.
  EXPECT_EQ(mod_dialog_cancel_button(dialog("", 0, {{"yes", "Y"}, {"Cancel", "C"}, {"no", "N"}})), "no");
  EXPECT_EQ(mod_dialog_cancel_button(dialog("", 0, kYesNo)), "no");
}

TEST(ModDialogWindow, GermanHintWithoutFieldsAndFocusClampedToTheButtons) {
  auto state = std::make_shared<ModDialogState>();
  state->dialog = dialog("", 0, {{"ok", "OK"}});
  // Set before the window is built, which is why this test does without the Dialog helper. One
  // button and no fields leave 0 as the sole valid focus.
  state->focus = 7;
  test::WindowScreen screen;
  WindowHost host;
  host.open(screen.desktop, build_mod_dialog_window(state, Language::de, kAt));
  EXPECT_EQ(state->focus, 0);
  EXPECT_TRUE(screen.label_at({kAt.x + 16, kAt.y + 34}, to_game_text("B/N KNOPF, LEER WÄHLEN, ESC ABBRECHEN")));
  // Called on the handler itself, so the returned action is checked but not carried out by the
  // host.
  EXPECT_EQ(host.window().on_key('e'), WindowAction::close);
  EXPECT_EQ(state->chosen, "ok");
}

// A mod's UI script opens a dialog; the player answers it with keys through the window host, and
// the answer reaches the script's close handler, which posts it as a message.
TEST(ModDialogPlayer, ScriptGetsTheButtonAndTheValues) {
  struct Case {
    const char* name;
    std::string keys;  // '\x1b' presses Escape
    std::string message;
  };
  // In the first case n stores 42 and moves to rate, the next n moves to "yes", and the space
  // presses it. The second raises 7 to 10 and leaves the window open for the Enter step below. In
  // the third Escape drops the typed 9, so count stays 7.
  const std::vector<Case> cases = {
      {"typed and chosen", "42nn ", "yes 42 3"},
      {"stepped and chosen with Enter", "+++", "later 10 3"},
      {"left with Escape", "9\x1b", "cancel 7 3"},
  };
  for (const Case& c : cases) {
    const testing::TempDir dir;
    // Title, text and labels are keys into texts/en.json below, while the button ids reach
    // on_close unchanged: the message says yes, not YES.
    const std::string ui =
        "vlk.ui.dialog{title = 'title', text = 'body', "
        "fields = {{id = 'count', label = 'count', min = 0, max = 50, value = 7}, "
        "{id = 'rate', label = 'rate', min = 1, max = 5, value = 3}}, "
        "buttons = {{id = 'yes', label = 'yes'}, {id = 'later', label = 'later'}, {id = 'cancel', label = 'cancel'}}, "
        "on_close = function(button, v) vlk.ui.message('answer', button, v.count, v.rate) end}";
    kit::write_folder_mod(
        dir.path(), "asker",
        {{"mod.json", kit::manifest_json("asker", R"("api":"1.0","contents":{"scripts":{"ui":"ui/main.lua"}})")},
         {"ui/main.lua", ui},
         // Mod texts are in the game's upper-case character set.
         {"texts/en.json", R"({"mod": {"title": "ASKER_MOD", "body": "HOW MANY?", "count": "COUNT", "rate": "RATE",
                                       "yes": "YES", "later": "LATER", "cancel": "CANCEL", "answer": "%1 %2 %3"}})"}});
    const GameMods mods(dir.path(), "en", {});
    const auto session = SessionMods::for_new_game(mods);
    // The script asks for its dialog as it starts, so the dialog is already queued when this call
    // returns.
    session->start_ui([](std::string_view, const sim::cmd::Command&) {}, {});
    std::vector<UiDialog> queued = session->take_dialogs();
    ASSERT_EQ(queued.size(), 1u) << c.name;

    // What the game application does with a queued dialog.
    auto state = std::make_shared<ModDialogState>();
    state->dialog = std::move(queued[0]);
    test::WindowScreen screen;
    WindowHost host;
    const render::Size size = mod_dialog_size(state->dialog);
    EXPECT_EQ(size, (render::Size{480, 162})) << c.name;
    const render::Point at{(640 - size.w) / 2, (480 - size.h) / 2};
    ModalWindow window = build_mod_dialog_window(state, Language::en, at);
    // Runs after a choice and after Escape alike. The session is captured by reference, which
    // holds because it is declared before the host and so outlives it.
    window.on_closed = [&session, state] {
      const std::string button = state->chosen.empty() ? mod_dialog_cancel_button(state->dialog) : state->chosen;
      std::vector<std::pair<std::string, std::int64_t>> values;
      for (const UiDialogField& f : state->dialog.fields) values.emplace_back(f.id, f.value);
      EXPECT_TRUE(session->ui()->close_dialog(state->dialog.id, button, values));
    };
    host.open(screen.desktop, std::move(window));
    EXPECT_EQ(host.window().caption, "ASKER-MOD");
    EXPECT_TRUE(screen.label_at({at.x + 16, at.y + 34}, "HOW MANY?"));
    for (const char k : c.keys) {
      if (k == '\x1b') {
        screen.key(ui::Key::escape);
      } else {
        screen.typed(k);
      }
      host.update(screen.desktop);
    }
    if (host.is_open()) {
      // Enter presses the button under the pointer.
      const WindowButton& later = host.window().buttons[5];
      ASSERT_EQ(later.id, 1201) << c.name;
      screen.desktop.input().mouse_move({at.x + later.rect.x + 4, at.y + later.rect.y + 4});
      screen.key(ui::Key::enter);
      host.update(screen.desktop);
    }
    EXPECT_FALSE(host.is_open()) << c.name;
    std::vector<std::string> texts;
    for (const scripting::UiMessage& m : session->take_messages()) texts.push_back(m.text);
    // Comparing the whole list also proves that the close handler posted exactly one message.
    EXPECT_EQ(texts, std::vector<std::string>{c.message}) << c.name;
  }
}

}  // namespace
}  // namespace vlk::app

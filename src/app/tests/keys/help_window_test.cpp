/*
 * Checks a keyboard help window from its text up to its behaviour on screen. The first tests cover
 * plain functions: the line list built from the key binding table, the hint texts, the small
 * font's widths and the rows a canvas allows. The window tests open a HelpWindow on a
 * WindowScreen's desktop, queue keys or presses there and call update, which acts on them. Opening
 * takes a slot of the desktop's background stack and closing frees it and puts the pixels back, so
 * several tests copy the pixels first and compare them at the end. Key overrides act outside the
 * window object: both help_hint and the closing keys follow them.
 */
#include <vlk/app/keys/help_window.hpp>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/rules/wrap_text.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/texts/keymap.hpp>

#include "../windows/program_window_kit.hpp"

namespace vlk::app {
namespace {

using Kind = HelpLine::Kind;
using test::WindowScreen;

TEST(HelpLines, GroupsHeadingsAndWrappedDescriptions) {
  for (const Language language : {Language::de, Language::en}) {
    const std::vector<HelpLine> lines = help_lines(language);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), (HelpLine{Kind::heading, {}, to_game_text(key_group_title(KeyGroup::map, language))}));
    std::size_t headings = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].kind == Kind::blank) {
        // A blank may not end the list; stopping here also keeps the read of the next line in
        // range.
        ASSERT_LT(i + 1, lines.size());
        EXPECT_EQ(lines[i + 1].kind, Kind::heading) << i;
      }
      if (lines[i].kind != Kind::heading) continue;
      ++headings;
      EXPECT_NE(lines[i].text, to_game_text(key_group_title(KeyGroup::editor, language)));
      if (i > 0) {
        EXPECT_EQ(lines[i - 1].kind, Kind::blank) << i;
        // Together with the check above, this means exactly one blank separates a heading from the
        // group before it.
        EXPECT_NE(lines[i - 2].kind, Kind::blank) << i;
      }
    }
    // Walk the table again: each listed row gives one binding line and a more line for every
    // further wrapped line; the editor's rows give none.
    std::size_t at = 0;
    std::size_t longest = 0;
    for (const KeyBinding& row : key_bindings()) {
      if (row.group == KeyGroup::editor) continue;
      while (lines[at].kind == Kind::blank || lines[at].kind == Kind::heading) ++at;
      const std::vector<std::string> wrapped =
          wrap_text(to_game_text(language == Language::de ? row.text_de : row.text_en), kHelpColumns);
      // Stops the test at the first mismatch, since at would be out of step for the rows that
      // follow.
      ASSERT_EQ(lines[at], (HelpLine{Kind::binding, to_game_text(key_label(row.action, language)), wrapped[0]}));
      for (std::size_t k = 1; k < wrapped.size(); ++k) EXPECT_EQ(lines[at + k], (HelpLine{Kind::more, {}, wrapped[k]}));
      longest = std::max(longest, wrapped.size());
      at += wrapped.size();
    }
    // The walk must use up the list: a line left over belongs to no row of the table.
    EXPECT_EQ(at, lines.size());
    // Makes sure that at least one real description wraps, otherwise the loop over the further
    // lines would have checked nothing.
    EXPECT_GE(longest, 2u);
    EXPECT_GE(headings, 5u);
  }
}

TEST(HelpLines, ThreeLineDescriptionGivesOneBindingAndTwoMore) {
  // Three lines depend on kHelpColumns being below 51: the B and C words would need 40 + 1 + 10 =
  // 51 columns to share a line.
  const std::string text = to_game_text(std::string(40, 'A') + " " + std::string(40, 'B') + " " + std::string(10, 'C'));
  EXPECT_EQ(help_text_lines(text).size(), 3u);
}

TEST(HelpHint, SecondLineNamesARebindHelpKey) {
  const test::KeyOverridesReset reset;
  EXPECT_EQ(help_hint(Language::en)[1], "CLOSE: ESC, RIGHT CLICK, F1, H OR OK");
  EXPECT_EQ(help_hint(Language::de)[0], to_small_text(to_game_text("BLÄTTERN: MAUSRAD, PFEILTASTEN, BILD AUF / AB, POS1 / ENDE")));
  // The hint is built from the current overrides on each call, so the same call now has to name
  // the new key in place of both F1 and H.
  set_key_overrides({{"help", "f2"}});
  const std::string label = key_label(KeyAction::help, Language::en);
  EXPECT_EQ(help_hint(Language::en)[1], to_small_text(to_game_text("CLOSE: ESC, RIGHT CLICK, " + label + " OR OK")));
  EXPECT_EQ(help_hint(Language::de)[1],
            to_small_text(to_game_text("SCHLIESSEN: ESC, RECHTSKLICK, " + key_label(KeyAction::help, Language::de) +
                                       " ODER OK")));
  EXPECT_EQ(help_hint(Language::en)[1].find("F1, H"), std::string::npos);
}

TEST(SmallTextWidth, BlanksCountThreeOthersSix) {
  EXPECT_EQ(small_text_width("A B"), 15);
  EXPECT_EQ(small_text_width(""), 0);
  EXPECT_EQ(small_text_width("J3/04"), 30);
}

TEST(LineRows, FitTheCanvas) {
  struct Case {
    std::size_t lines;
    std::int32_t canvas_h;
    std::size_t rows;
    std::int32_t height;
  };
  // The height is 74 + 16 * rows, and 32 pixels of the canvas stay free. On 480 that leaves 448:
  // 23 rows take 442, 24 would take 458. On 138 two rows just fit (106 + 32), on 137 they do not.
  // No lines or no canvas still give one row.
  for (const Case& c : std::vector<Case>{{100, 480, 23, 442}, {24, 480, 23, 442}, {23, 480, 23, 442},
                                         {100, 137, 1, 90}, {1, 480, 1, 90}, {2, 480, 2, 106},
                                         {100, 138, 2, 106}, {0, 480, 1, 90}, {100, 0, 1, 90}}) {
    const LineRows r = line_rows(c.lines, c.canvas_h);
    EXPECT_EQ(r.rows, c.rows) << c.lines << " lines on " << c.canvas_h;
    EXPECT_EQ(r.height, c.height) << c.lines << " lines on " << c.canvas_h;
  }
}

TEST(HelpWindow, OpensCentredDrawsAndPutsTheScreenBack) {
  WindowScreen s;
  const std::vector<std::uint8_t> before = s.pixels();
  HelpWindow help;
  ASSERT_TRUE(help.open(s.desktop, Language::en));
  // More lines than rows, so that the window has something to scroll.
  ASSERT_GT(help.line_count(), 23u);
  EXPECT_EQ(help.visible(), 23u);
  // Centred on 640 x 480: (640 - 616) / 2 = 12 and (480 - 442) / 2 = 19.
  EXPECT_EQ(help.rect(), (render::Rect{12, 19, 616, 442}));
  EXPECT_EQ(s.desktop.stack().used(), 1u);
  EXPECT_TRUE(s.desktop.stack().has(HelpWindow::kSaveId));

  const render::Rect r = help.rect();
  // The first heading centred between its rules, a binding's keys and text.
  const std::string title = help.lines()[0].text;
  // The rows span 565 pixels from x + 16 and a character is 8 wide. A title of 10 characters would
  // start (565 - 80) / 2 = 242 pixels in, the half pixel cut.
  const std::int32_t tx = r.x + 16 + (565 - 8 * static_cast<std::int32_t>(title.size())) / 2;
  EXPECT_TRUE(s.label_at({tx, r.y + 31}, title));
  EXPECT_EQ(s.at(r.x + 16, r.y + 38), 11);
  EXPECT_EQ(s.at(tx - 8, r.y + 38), 11);
  EXPECT_EQ(s.at(r.x + 581, r.y + 38), 11);
  ASSERT_EQ(help.lines()[1].kind, Kind::binding);
  // One row is 16 pixels high, so the second starts at 31 + 16 = 47; keys and description have
  // columns of their own at 16 and 184.
  EXPECT_TRUE(s.label_at({r.x + 16, r.y + 47}, help.lines()[1].keys));
  EXPECT_TRUE(s.label_at({r.x + 184, r.y + 47}, help.lines()[1].text));
  // Rule, hints and OK under the rows.
  EXPECT_EQ(s.at(r.x + 16, r.y + 16 * 23 + 33), 11);
  EXPECT_EQ(s.at(r.x + r.w - 17, r.y + 16 * 23 + 33), 11);
  EXPECT_TRUE(s.small_at({r.x + 16, r.y + 16 * 23 + 41}, help_hint(Language::en)[0]));
  EXPECT_TRUE(s.small_at({r.x + 16, r.y + 16 * 23 + 52}, help_hint(Language::en)[1]));
  EXPECT_EQ(s.at(r.x + r.w - 80, r.y + 16 * 23 + 42), 11);
  // The OK box, the arrows ahead of the end entry.
  const ui::HitTable& hits = help.hits();
  ASSERT_EQ(hits.size(), 4u);
  // Hit boxes are relative to the window, unlike the pixel checks above, which add r.x and r.y.
  // With 616 x 442 the box starts at 616 - 80 = 536 and 16 * 23 + 42 = 410.
  EXPECT_EQ(hits[0], ui::make_box(2, HelpWindow::kOk, 536, 410, 599, 431, ui::kHoverSwap));
  EXPECT_EQ(hits[1].id, HelpWindow::kScrollUp);
  EXPECT_EQ(hits[1].x1, 587);
  EXPECT_EQ(hits[1].y1, 30);
  EXPECT_EQ(hits[2].id, HelpWindow::kScrollDown);
  EXPECT_EQ(hits[2].y1, 16 * 23 + 9);
  // The end entry is a default HitEntry and counts in size(), hence four entries for three boxes.
  EXPECT_EQ(hits[3], ui::HitEntry{});

  help.close(s.desktop);
  EXPECT_FALSE(help.is_open());
  EXPECT_EQ(s.pixels(), before);
  EXPECT_EQ(s.desktop.stack().used(), 0u);
  help.close(s.desktop);  // closed: nothing
  EXPECT_EQ(s.pixels(), before);
}

TEST(HelpWindow, SmallCanvasesAndNoSmallFont) {
  WindowScreen low({640, 137}, false);
  const std::vector<std::uint8_t> before = low.pixels();
  HelpWindow help;
  ASSERT_TRUE(help.open(low.desktop, Language::de));
  EXPECT_EQ(help.visible(), 1u);
  // The odd space of 137 - 90 = 47 is halved downwards to 23.
  EXPECT_EQ(help.rect(), (render::Rect{12, 23, 616, 90}));
  // No hint lines without the small font: the area under the rule stays the window's fill.
  EXPECT_EQ(low.at(help.rect().x + 16, help.rect().y + 16 + 41), 15);
  help.close(low.desktop);
  EXPECT_EQ(low.pixels(), before);
}

TEST(HelpWindow, KeysScrollAndClose) {
  const test::KeyOverridesReset reset;
  WindowScreen s;
  HelpWindow help;
  ASSERT_TRUE(help.open(s.desktop, Language::en));
  const std::size_t v = help.visible();
  s.key(ui::Key::escape, 0, true);  // Ctrl + Escape does not close
  s.key(ui::Key::page_down, 0, true);
  // One update works through both queued keys: the refused Ctrl + Escape does not swallow the page
  // down behind it.
  help.update(s.desktop);
  EXPECT_TRUE(help.is_open());
  // A page is one line less than the visible rows, so the last line of the old page stays in view
  // as the first of the new one.
  EXPECT_EQ(help.top(), v - 1);
  s.key(ui::Key::up);
  help.update(s.desktop);
  EXPECT_EQ(help.top(), v - 2);
  s.key(ui::Key::end);
  help.update(s.desktop);
  EXPECT_EQ(help.top(), help.max_top());
  s.key(ui::Key::down);  // past the end: stays
  help.update(s.desktop);
  EXPECT_EQ(help.top(), help.max_top());
  s.key(ui::Key::home);
  help.update(s.desktop);
  EXPECT_EQ(help.top(), 0u);
  s.key(ui::Key::left);  // ignored
  s.typed('x');
  help.update(s.desktop);
  EXPECT_TRUE(help.is_open());

  // Delete closes only without modifiers; the help key closes, a rebound one with its modifier.
  s.key(ui::Key::del, 0, false, true);
  help.update(s.desktop);
  EXPECT_TRUE(help.is_open());
  set_key_overrides({{"help", "ctrl+f2"}});
  s.key(ui::Key::function, 2, true);
  s.press({5, 5});  // a click of the same frame does not reach the screen below
  help.update(s.desktop);
  EXPECT_FALSE(help.is_open());
  EXPECT_FALSE(s.desktop.input().left_pressed_pending());
  s.release();
  // Back to the default keys, which the typed H below depends on.
  set_key_overrides({});

  // A typed H closes too, while the help key is its default.
  ASSERT_TRUE(help.open(s.desktop, Language::en));
  s.typed('h');
  help.update(s.desktop);
  EXPECT_FALSE(help.is_open());
  ASSERT_TRUE(help.open(s.desktop, Language::en));
  s.key(ui::Key::del);
  help.update(s.desktop);
  EXPECT_FALSE(help.is_open());
}

TEST(HelpWindow, ClicksWheelAndArrows) {
  WindowScreen s;
  const std::vector<std::uint8_t> before = s.pixels();
  HelpWindow help;
  ASSERT_TRUE(help.open(s.desktop, Language::en));
  const render::Rect r = help.rect();
  // The down arrow on the press.
  s.press({r.x + 590, r.y + 16 * 23 + 12});
  help.update(s.desktop);
  s.release();
  EXPECT_EQ(help.top(), 1u);
  // The wheel goes straight to the window and takes effect without an update: 1 + 3 = 4.
  help.wheel(s.desktop, -3);
  EXPECT_EQ(help.top(), 4u);
  help.wheel(s.desktop, 2);  // a positive count moves towards the top
  EXPECT_EQ(help.top(), 2u);
  s.press({r.x + 590, r.y + 33});
  help.update(s.desktop);
  s.release();
  EXPECT_EQ(help.top(), 1u);
  // A click beside the boxes does nothing.
  s.press({r.x + 300, r.y + 100});
  help.update(s.desktop);
  s.release();
  EXPECT_TRUE(help.is_open());
  // OK closes on the press.
  s.press({r.x + r.w - 50, r.y + 16 * 23 + 50});
  help.update(s.desktop);
  // Checked before the release, which shows that the press alone closes.
  EXPECT_FALSE(help.is_open());
  s.release();
  EXPECT_EQ(s.pixels(), before);

  // A right click anywhere closes.
  ASSERT_TRUE(help.open(s.desktop, Language::en));
  s.press({3, 3}, ui::Button::right);
  help.update(s.desktop);
  s.release(ui::Button::right);
  EXPECT_FALSE(help.is_open());
  EXPECT_EQ(s.pixels(), before);
  help.wheel(s.desktop, 1);  // closed: nothing
  help.update(s.desktop);
  EXPECT_EQ(s.pixels(), before);
}

TEST(HelpWindow, DraggingTheThumbScrolls) {
  WindowScreen s;
  HelpWindow help;
  ASSERT_TRUE(help.open(s.desktop, Language::en));
  const render::Rect r = help.rect();
  // A press on the track below the thumb pages down.
  s.press({r.x + 590, r.y + 16 * 23 + 9 - 3});
  help.update(s.desktop);
  s.release();
  // A second update after the release must not page again; the expected top is that of a single
  // page.
  help.update(s.desktop);
  EXPECT_EQ(help.top(), help.visible() - 1);
}

TEST(HelpWindow, ReopeningAfterDropShowsTheNewScreen) {
  WindowScreen s;
  HelpWindow help;
  ASSERT_TRUE(help.open(s.desktop, Language::en));
  help.drop();  // the caller redraws the whole screen
  EXPECT_FALSE(help.is_open());
  // Paints a pattern straight into the frame buffer in place of the caller's redraw, so the
  // background saved at the first opening is now out of date.
  for (std::size_t i = 0; i < s.fb.pixels().size(); ++i) s.fb.pixels()[i] = static_cast<std::uint8_t>(i % 13);
  const std::vector<std::uint8_t> redrawn = s.pixels();
  // drop leaves the slot taken. The next open has to give it up and save the new screen, or close
  // would bring back the old pixels or leave one slot too many in use.
  const std::size_t used = s.desktop.stack().used() - 1;  // the dropped window's slot
  ASSERT_TRUE(help.open(s.desktop, Language::de));
  help.close(s.desktop);
  EXPECT_EQ(s.pixels(), redrawn);
  EXPECT_EQ(s.desktop.stack().used(), used);
}

TEST(HelpWindow, OpenWithoutAFreeSlotFails) {
  WindowScreen s;
  // Fills the stack with 20 small areas under different ids, leaving none for the window's
  // background.
  for (std::int32_t i = 0; i < 20; ++i) ASSERT_TRUE(s.desktop.stack().save(s.desktop.canvas(), 100 + i, 0, 0, 4, 4));
  const std::vector<std::uint8_t> before = s.pixels();
  const testing::LogCapture log;
  HelpWindow help;
  EXPECT_FALSE(help.open(s.desktop, Language::en));
  EXPECT_FALSE(help.is_open());
  // A refused open must not have drawn anything, as there would be no saved background to undo it
  // with.
  EXPECT_EQ(s.pixels(), before);
  EXPECT_EQ(log.count("help not opened: no free background slot (20 used)"), 1u);
}

TEST(HelpWindow, OpeningAnOpenWindowReopens) {
  WindowScreen s;
  const std::vector<std::uint8_t> before = s.pixels();
  HelpWindow help;
  ASSERT_TRUE(help.open(s.desktop, Language::en));
  // Moves away from the top so that the check for 0 below shows that reopening resets the
  // position.
  help.scroll(s.desktop, 5);
  ASSERT_TRUE(help.open(s.desktop, Language::de));
  EXPECT_EQ(help.top(), 0u);
  EXPECT_EQ(help.lines(), help_lines(Language::de));
  // The second open must not save the first window as its background: one slot stays in use, and
  // closing brings back the screen from before both.
  EXPECT_EQ(s.desktop.stack().used(), 1u);
  help.close(s.desktop);
  EXPECT_EQ(s.pixels(), before);
}

}  // namespace
}  // namespace vlk::app

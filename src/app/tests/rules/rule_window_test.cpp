/*
 * Drives the rule window the way a player does: the tests build a page over an options object and
 * a window over that page, then send canvas sizes, click ids, wheel notches and keys. The window
 * answers with an Action, and the tests read back its rows, items, offset, selection and legend,
 * or the option that was changed. Options are shared by reference, so a click shows in them at
 * once. A click id for a row is kRowFirst + 3 * row + part, with part 0 for the title, 1 for on or
 * a number's field, and 2 for off. Tests that scroll or read button boxes call fit() first.
 */
#include <vlk/app/rules/rule_window.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <vlk/testing/support.hpp>
#include <vlk/texts/keymap.hpp>

namespace vlk::app {
namespace {

using Action = RuleWindow::Action;

// Returns the index of the row with this id, or -1. The index is good only while the rows stay as
// they are: a switch that is turned on gets its number rows right after it, which moves the later
// rows down.
int find_row(const RuleWindow& window, std::string_view id) {
  const auto& rows = window.rows();
  const auto it = std::ranges::find_if(rows, [&](const RuleRow& r) { return r.id == id; });
  return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

// The order of the members matters. The page refers to the options and extras and the window to
// the page, and members are built from top to bottom and destroyed in reverse, so nothing is used
// before it exists or after it is gone.
struct TweaksWindow {
  sim::RuleOptions options;
  Extras extras;
  RulePage page{options, Language::en, false, RuleMode::tweaks, nullptr, &extras};
  RuleWindow window{page};
};

TEST(RuleWindow, SizeFollowsCanvasAndContent) {
  TweaksWindow t;
  // Fitting and scrolling leave out the last 4 units of content_height(), so the sums below use
  // the rest.
  const std::int32_t content = t.window.content_height() - 4;
  const std::int32_t chrome = t.window.chrome();
  // The window may take the canvas height less 48: 480 - 48 = 432. The content does not fit into
  // that, hence the width with the scroll column.
  EXPECT_EQ(t.window.fit({640, 480}), (render::Size{RuleWindow::kScrollWidth, 432}));
  EXPECT_TRUE(t.window.scrolls());
  EXPECT_EQ(t.window.view_height(), 432 - chrome);
  // 300 - 48 would give 252, but 340 comes back: the height has a lower bound, which holds even
  // when the canvas is smaller.
  EXPECT_EQ(t.window.size({640, 300}).h, 340);

  // All cells fit: no scroll column; one line of cells more than the view holds: a scroll column.
  const render::Size all = t.window.fit({640, content + chrome + 48});
  EXPECT_EQ(all, (render::Size{RuleWindow::kWidth, content + chrome}));
  EXPECT_FALSE(t.window.scrolls());
  EXPECT_EQ(t.window.max_offset(), 0);
  const render::Size short_one = t.window.fit({640, content + chrome + 48 - RuleWindow::kRowH});
  EXPECT_EQ(short_one.w, RuleWindow::kScrollWidth);
  EXPECT_TRUE(t.window.scrolls());
  // The view is exactly one kRowH short of the content, so that is the whole scrolling range.
  EXPECT_EQ(t.window.max_offset(), RuleWindow::kRowH);
}

TEST(RuleWindow, LayoutPlacesHeadingsAndTwoColumns) {
  TweaksWindow t;
  const auto& items = t.window.items();
  // Items run parallel to rows: item i is the place of row i. The other tests rely on this when
  // they use a row index on items().
  ASSERT_EQ(items.size(), t.window.rows().size());
  EXPECT_EQ(items[0], (RuleWindow::Item{8, 4, 392, 26, true}));
  // The heading ends at 4 + 26 = 30, where the first line of cells starts. The left cell ends at 8
  // + 194 = 202, a gap of 4 follows, and the right one ends at 206 + 194 = 400, level with the
  // heading's 8 + 392. The next line starts at 30 + 37 = 67.
  EXPECT_EQ(items[1], (RuleWindow::Item{8, 30, 194, 37, false}));
  EXPECT_EQ(items[2], (RuleWindow::Item{206, 30, 194, 37, false}));
  EXPECT_EQ(items[3].y, 67);
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].heading, t.window.rows()[i].kind == RowKind::heading);
    EXPECT_LE(items[i].y + items[i].h, t.window.content_height() - 4) << i;
  }
}

// Switching a switch that has number rows keeps every other cell where it was.
TEST(RuleWindow, NumberRowsFillTheirReservedCells) {
  std::vector<std::string_view> parents;
  for (const auto& info : sim::option_catalogue()) {
    // Several number options may name the same switch as their parent, so each parent is taken
    // once.
    if (!info.is_switch() && std::ranges::find(parents, info.parent) == parents.end()) parents.push_back(info.parent);
  }
  // A fixed count makes the test fail when a switch with numbers is added or lost, instead of
  // quietly running over another set.
  ASSERT_EQ(parents.size(), 5U);
  for (const std::string_view parent : parents) {
    SCOPED_TRACE(std::string(parent));
    TweaksWindow t;
    // Takes a copy of the places, keyed by name, because row indexes shift when number rows
    // appear. Headings have no id and go by their label.
    auto places = [&] {
      std::map<std::string, RuleWindow::Item> out;
      for (std::size_t i = 0; i < t.window.rows().size(); ++i) {
        const RuleRow& row = t.window.rows()[i];
        out[row.id.empty() ? row.label : std::string(row.id)] = t.window.items()[i];
      }
      return out;
    };
    const auto before = places();
    const std::int32_t height = t.window.content_height();
    const int row = find_row(t.window, parent);
    ASSERT_GE(row, 0);
    EXPECT_EQ(t.window.click(RuleWindow::kRowFirst + 3 * row + 1), Action::redraw);
    ASSERT_TRUE(sim::option_flag(t.options, *sim::find_option(parent)));
    const auto after = places();
    EXPECT_GT(after.size(), before.size());
    // A cell that has vanished fails here too, since at() throws for a missing key.
    for (const auto& [id, item] : before) EXPECT_EQ(after.at(id), item) << id;
    EXPECT_EQ(t.window.content_height(), height);
    // The number cells are the ones right after their switch, none overlapping another cell.
    for (const auto& [id, item] : after) {
      if (before.contains(id)) continue;
      for (const auto& [other, o] : before) {
        // Two boxes are apart when, on one axis, one ends no later than the other starts. Touching
        // edges are allowed: a cell from y 30 with height 37 ends at 67, where the next line
        // begins.
        const bool apart = item.x + item.w <= o.x || o.x + o.w <= item.x || item.y + item.h <= o.y || o.y + o.h <= item.y;
        EXPECT_TRUE(apart) << id << " overlaps " << other;
      }
    }
    // The row index found before the first click still fits, because the number rows were put in
    // after their switch and not before it.
    t.window.click(RuleWindow::kRowFirst + 3 * row + 2);
    EXPECT_EQ(places(), before);
  }
}

TEST(RuleWindow, ClicksSwitchPinAndRunButtons) {
  TweaksWindow t;
  t.window.fit({640, 480});
  const int no_tax = find_row(t.window, "tweak.no_tax");
  const std::int32_t base = RuleWindow::kRowFirst + 3 * no_tax;
  EXPECT_EQ(t.window.click(base + 1), Action::redraw);
  EXPECT_TRUE(t.options.tweak.no_tax);
  EXPECT_EQ(t.window.selected(), no_tax);
  EXPECT_EQ(t.window.click(base + 1), Action::redraw);  // the chosen side again: no change
  EXPECT_TRUE(t.options.tweak.no_tax);
  EXPECT_EQ(t.window.click(base + 2), Action::redraw);
  EXPECT_FALSE(t.options.tweak.no_tax);

  // Pinning keeps the description while the pointer moves elsewhere; a second click releases it.
  EXPECT_EQ(t.window.click(base), Action::redraw);
  EXPECT_EQ(t.window.pinned(), no_tax);
  // The window notes the hovered row even under a pin, hence the redraw, but the legend stays with
  // the pinned rule.
  EXPECT_EQ(t.window.hover(RuleWindow::kRowFirst + 3 * 1), Action::redraw);
  EXPECT_EQ(t.window.hover(RuleWindow::kRowFirst + 3 * 1 + 2), Action::keep);  // same row
  EXPECT_EQ(t.window.legend().front(), "NO TAX");
  EXPECT_EQ(t.window.click(base), Action::redraw);
  EXPECT_EQ(t.window.pinned(), -1);
  // The pin hid the hover without clearing it: once released, the legend shows row 1, where the
  // pointer went in the meantime.
  EXPECT_EQ(t.window.legend().front(), t.window.rows()[1].label);
  EXPECT_EQ(t.window.hover(1000), Action::redraw);
  // The hover was already cleared by the id before, so a heading changes nothing and no redraw is
  // needed.
  EXPECT_EQ(t.window.hover(RuleWindow::kRowFirst), Action::keep);  // a heading is no rule
  EXPECT_EQ(t.window.hovered(), -1);

  EXPECT_EQ(t.window.click(RuleWindow::kAllOn), Action::redraw);
  // One button must reach both stores, the rule options and the extras, so one field of each is
  // checked.
  EXPECT_TRUE(t.options.tweak.no_tax && t.extras.build_over);
  EXPECT_EQ(t.window.click(RuleWindow::kAllOff), Action::redraw);
  EXPECT_FALSE(t.options.tweak.no_tax || t.extras.build_over);
  EXPECT_EQ(t.window.click(RuleWindow::kOk), Action::close);
  EXPECT_EQ(t.window.click(1040), Action::keep);
  // An id that works out to a row past the last one is ignored.
  EXPECT_EQ(t.window.click(RuleWindow::kRowFirst + 3 * 500), Action::keep);

  // A number field starts typing; a click elsewhere takes the digits.
  t.options.tweak.monthly_payment = true;
  // The option was set behind the window's back, so the rows must be laid out again before the
  // amount row can be looked up.
  t.window.layout();
  const int amount = find_row(t.window, "tweak.monthly_payment.amount");
  t.window.click(RuleWindow::kRowFirst + 3 * amount + 1);
  EXPECT_TRUE(t.page.editing());
  EXPECT_EQ(t.window.key('4'), Action::redraw);
  EXPECT_EQ(t.window.key('2'), Action::redraw);
  // While typing, the value shows the digits so far with a cursor mark behind them; the option is
  // written only when the editing ends.
  EXPECT_EQ(t.window.rows()[static_cast<std::size_t>(amount)].value, "42_");
  t.window.click(RuleWindow::kScrollDown);
  EXPECT_FALSE(t.page.editing());
  // The typed 42 is stored as 4: the option holds a tenth of the number shown, without the
  // remainder.
  EXPECT_EQ(t.options.tweak.monthly_payment_amount, 4);
}

// Scroll stops are the tops of the lines of cells, so the expected offsets follow from the layout:
// 0, then 26 past the heading, then steps of 37 to 63 and 100.
TEST(RuleWindow, WheelAndKeysMoveFromStopToStop) {
  TweaksWindow t;
  t.window.fit({640, 480});
  // The steps below reach offset 100, so the range has to be longer than that or the clamping at
  // the end would spoil them.
  ASSERT_GT(t.window.max_offset(), 100);
  EXPECT_EQ(t.window.wheel(1), Action::keep);  // already at the top
  EXPECT_EQ(t.window.wheel(-1), Action::redraw);
  EXPECT_EQ(t.window.offset(), 26);  // the first line of cells under the heading
  EXPECT_EQ(t.window.wheel(-1), Action::redraw);
  EXPECT_EQ(t.window.offset(), 63);
  t.window.scroll_to(70);  // inside a cell: one notch up aligns to its top first
  EXPECT_EQ(t.window.wheel(1), Action::redraw);
  EXPECT_EQ(t.window.offset(), 63);
  EXPECT_EQ(t.window.wheel(1), Action::redraw);
  EXPECT_EQ(t.window.offset(), 26);
  t.window.scroll_to(100000);
  // A target past the end is clamped to max_offset(), and a wheel turn from there has nowhere to
  // go, even by five notches.
  EXPECT_EQ(t.window.offset(), t.window.max_offset());
  EXPECT_EQ(t.window.wheel(-5), Action::keep);

  t.window.scroll_to(0);
  EXPECT_EQ(t.window.key(key_char(KeyAction::rule_scroll_down)), Action::redraw);
  EXPECT_EQ(t.window.offset(), 100);  // three stops: 26, 63, 100
  EXPECT_EQ(t.window.key(key_char(KeyAction::rule_scroll_up)), Action::redraw);
  EXPECT_EQ(t.window.offset(), 0);

  // N selects the first rule, B from nothing the last one (shown), I pins and unpins.
  EXPECT_EQ(t.window.key(key_char(KeyAction::entry_next)), Action::redraw);
  // Row 0 is a heading and cannot be selected, so the first rule is row 1.
  EXPECT_EQ(t.window.selected(), 1);
  EXPECT_EQ(t.window.key(key_char(KeyAction::entry_next)), Action::redraw);
  EXPECT_EQ(t.window.selected(), 2);
  EXPECT_EQ(t.window.key(key_char(KeyAction::entry_prev)), Action::redraw);
  EXPECT_EQ(t.window.selected(), 1);
  EXPECT_EQ(t.window.key(key_char(KeyAction::rule_pin)), Action::redraw);
  EXPECT_EQ(t.window.pinned(), 1);
  EXPECT_EQ(t.window.key(key_char(KeyAction::rule_pin)), Action::redraw);
  EXPECT_EQ(t.window.pinned(), -1);
  EXPECT_EQ(t.window.key('#'), Action::keep);

  // The default keys as typed: "=" and "+" page down, "-" up, N and B in either case.
  t.window.scroll_to(0);
  EXPECT_EQ(t.window.key('='), Action::redraw);
  EXPECT_EQ(t.window.offset(), 100);
  EXPECT_EQ(t.window.key('+'), Action::redraw);
  // Only a lower bound is checked, as the exact stop depends on the rows further down; the minus
  // key must then lead back to 100.
  EXPECT_GT(t.window.offset(), 100);
  EXPECT_EQ(t.window.key('-'), Action::redraw);
  EXPECT_EQ(t.window.offset(), 100);
  // The selection is still row 1 from the block above, since scrolling and pinning left it alone.
  // That is why N gives 2 here and not 1.
  EXPECT_EQ(t.window.key('N'), Action::redraw);
  EXPECT_EQ(t.window.selected(), 2);
  EXPECT_EQ(t.window.key('b'), Action::redraw);
  EXPECT_EQ(t.window.selected(), 1);
  EXPECT_EQ(t.window.key('I'), Action::redraw);
  EXPECT_EQ(t.window.pinned(), 1);

  TweaksWindow u;
  u.window.fit({640, 480});
  EXPECT_EQ(u.window.key(key_char(KeyAction::entry_prev)), Action::redraw);
  const int last = static_cast<int>(u.window.rows().size()) - 1;
  EXPECT_EQ(u.window.selected(), last);
  const RuleWindow::Item& bottom = u.window.items().back();
  // The window scrolls just far enough. The offset stays 2 or more below max_offset(), because a
  // cell ends no lower than content_height() - 4.
  EXPECT_EQ(u.window.offset(), bottom.y + bottom.h - 2 - u.window.view_height());  // its cell just in view
  EXPECT_EQ(u.window.key(key_char(KeyAction::entry_next)), Action::redraw);  // nothing after the last
  EXPECT_EQ(u.window.selected(), last);

  // The pin key with nothing selected selects, shows and pins the first rule.
  TweaksWindow v;
  v.window.fit({640, 480});
  // Starts away from the top, so that the offset 26 at the end proves the window scrolled back to
  // the first rule, whose cell starts at y 30.
  v.window.scroll_to(200);
  EXPECT_EQ(v.window.key(key_char(KeyAction::rule_pin)), Action::redraw);
  EXPECT_EQ(v.window.selected(), 1);
  EXPECT_EQ(v.window.pinned(), 1);
  EXPECT_EQ(v.window.offset(), 26);
}

TEST(RuleWindow, ReadOnlyPageShowsOnlyOk) {
  sim::RuleOptions options;
  RulePage page(options, Language::de, true, RuleMode::fixes, nullptr, nullptr);
  RuleWindow window(page);
  const render::Size size = window.fit({640, 480});
  // The box starts 27 above the window's lower edge and is 18 high, which leaves 9 below it. With
  // no other button in the row, OK takes the middle place.
  EXPECT_EQ(window.button_box(RuleWindow::kOk), (render::Rect{140, size.h - 27, 128, 18}));
  // A button that is not offered has an empty box.
  EXPECT_EQ(window.button_box(RuleWindow::kAllOff), render::Rect{});
  EXPECT_EQ(window.button_box(RuleWindow::kAllOn), render::Rect{});
  EXPECT_EQ(window.button_box(RuleWindow::kScrollUp), render::Rect{});

  RulePage editable(options, Language::de, false, RuleMode::fixes, nullptr, nullptr);
  RuleWindow full(editable);
  full.fit({640, 480});
  // Three places of width 128 with a gap of 4: 8, 8 + 132 = 140 and 140 + 132 = 272.
  EXPECT_EQ(full.button_box(RuleWindow::kAllOff).x, 8);
  EXPECT_EQ(full.button_box(RuleWindow::kAllOn).x, 140);
  EXPECT_EQ(full.button_box(RuleWindow::kOk).x, 272);
}

TEST(RuleWindow, GeneralLegendAndProfileLine) {
  sim::RuleOptions options;
  FixesProfile profile = FixesProfile::none;
  RulePage page(options, Language::en, false, RuleMode::fixes, &profile, nullptr);
  RuleWindow window(page);
  const std::vector<std::string> lines = window.legend();
  ASSERT_GE(lines.size(), 4U);
  EXPECT_EQ(lines[0], "APPLIES TO THE NEXT NEW GAME");
  EXPECT_EQ(lines[1], "PROFILE: NO FIXES");
  // This line is exactly 64 characters long, the legend's full width, so the next word has to go
  // to a new line.
  EXPECT_EQ(lines[2], "POINT AT A RULE TO SEE ITS DESCRIPTION HERE. A CLICK ON A RULE'S");
  EXPECT_EQ(lines.back(), "N / B: CHANGE RULE   I: PIN   + / -: SCROLL");

  // The tweaks page explains the badge; a running game names the grey rows and no profile.
  sim::RuleOptions tweak_options;
  RulePage tweaks(tweak_options, Language::en, true, RuleMode::tweaks, &profile, nullptr);
  RuleWindow running(tweaks);
  const std::vector<std::string> t = running.legend();
  EXPECT_EQ(t.front(), "RUNNING GAME: GREYED RULES ARE LOCKED");
  EXPECT_NE(std::ranges::find(t, "NEW GAME: ACTS ONLY WHEN A NEW GAME STARTS"), t.end());
  // The profile is passed in here as well; it is the running game that keeps its line out of the
  // legend.
  EXPECT_EQ(std::ranges::count_if(t, [](const std::string& l) { return l.starts_with("PROFILE"); }), 0);

  // A locked row's description names the lock; the title notes the new-game rule.
  const int start = find_row(running, "tweak.start_capital");
  // No lock check is set on this page, so the lock named below follows from the option itself and
  // the read-only page.
  running.pin(start);
  const std::vector<std::string> d = running.legend();
  EXPECT_EQ(d[0], "START CAPITAL - NEW GAME");
  EXPECT_EQ(d[1], "LOCKED IN THE RUNNING GAME: IT ACTS ONLY WHEN A NEW GAME STARTS.");
  EXPECT_TRUE(d[2].starts_with("ORIGINAL: "));
  // Blank lines would use up the legend's limited room, so a description must not contain one.
  EXPECT_EQ(std::ranges::count(d, std::string()), 0);
}

// Every rule's description fits the legend in both languages, read-only or not, with every lock.
TEST(RuleWindow, LegendOfEveryRowFitsItsCapacity) {
  // The capture must exist before the first window is built, as the last check counts messages
  // from all of them.
  const testing::LogCapture log;
  std::vector<std::optional<Text>> locks{std::nullopt, Text::rule_lock_classic};
  for (const auto lock : {sim::cmd::RuleLock::new_game_only, sim::cmd::RuleLock::random_source,
                          sim::cmd::RuleLock::price_base, sim::cmd::RuleLock::catalogue_extended,
                          sim::cmd::RuleLock::project_planned, sim::cmd::RuleLock::money_over_cap,
                          sim::cmd::RuleLock::free_placed, sim::cmd::RuleLock::over_limit}) {
    locks.push_back(rule_lock_text(lock));
  }
  std::size_t most = 0;
  for (const RuleMode mode : {RuleMode::fixes, RuleMode::tweaks}) {
    for (const bool read_only : {false, true}) {
      for (const Language language : {Language::de, Language::en}) {
        for (const auto& lock : locks) {
          // An editable page is tried without a lock only. That leaves 1 editable and 10 read-only
          // variants for each mode and language, 44 windows in all.
          if (!read_only && lock) continue;
          sim::RuleOptions options;
          Extras extras;
          FixesProfile profile = FixesProfile::custom;
          // These switches bring in their number rows, so that those descriptions are measured
          // too.
          sim::set_option(options, "tweak.monthly_payment", true, nullptr);
          sim::set_option(options, "tweak.start_capital", true, nullptr);
          sim::set_option(options, "tweak.higher_loan_limit", true, nullptr);
          sim::set_option(options, "tweak.player_portals", true, nullptr);
          sim::set_option(options, "tweak.land_content_surcharge", true, nullptr);
          RulePage page(options, language, read_only, mode, &profile, &extras);
          // The lambda refers to the loop's lock, which lives in the vector and so outlasts the
          // page.
          if (lock) page.set_lock_check([&](const sim::OptionInfo&) { return lock; });
          RuleWindow window(page);
          EXPECT_LE(window.legend_lines(), RuleWindow::legend_capacity());
          most = std::max(most, window.legend_lines());
          window.fit({640, 480});
          for (int r = 0; r < static_cast<int>(window.rows().size()); ++r) {
            const RuleRow& row = window.rows()[static_cast<std::size_t>(r)];
            if (row.kind == RowKind::heading) continue;
            // Room for the clamping hint above a number's description.
            const std::size_t hint = row.kind == RowKind::number ? 1 : 0;
            EXPECT_LE(window.describe(r).size() + hint, window.legend_lines()) << row.id;
            window.pin(r);
            const std::vector<std::string> lines = window.legend();
            EXPECT_EQ(lines, window.describe(r)) << row.id;
            // Counts bytes, so a character stored in more than one byte would use up more than one
            // of the 64 columns.
            for (const std::string& line : lines) EXPECT_LE(line.size(), 64U) << row.id;
          }
          // With the pin released the legend falls back to the general text, which has to fit as
          // well.
          window.pin(-1);
          EXPECT_LE(window.legend().size(), window.legend_lines());
        }
      }
    }
  }
  // The longest legend must fill the capacity exactly. A longer text fails the check inside the
  // loop and a shorter one fails here, so the constant has to change along with the texts.
  EXPECT_EQ(most, RuleWindow::legend_capacity());
  EXPECT_EQ(log.count("the legend has"), 0U);
}

TEST(RuleWindow, ClampingHintStandsAboveTheDescription) {
  sim::RuleOptions options;
  // Set before the window is built, so the amount row is there from the start and no layout() call
  // is needed.
  options.tweak.monthly_payment = true;
  RulePage page(options, Language::en, false, RuleMode::tweaks, nullptr, nullptr);
  RuleWindow window(page);
  const int amount = find_row(window, "tweak.monthly_payment.amount");
  window.click(RuleWindow::kRowFirst + 3 * amount + 1);
  // A typed 1 is below the lower limit of 10 DM, which is what triggers the clamping and its hint.
  window.key('1');
  window.click(RuleWindow::kRowFirst + 3 * amount);  // finishes: clamped, hint set, pinned
  ASSERT_FALSE(page.hint().empty());
  std::vector<std::string> lines = window.legend();
  EXPECT_EQ(lines.front(), "VALUE KEPT WITHIN 10 DM TO 1,000,000,000 DM");
  EXPECT_EQ(lines[1], "AMOUNT");
  EXPECT_LE(lines.size(), window.legend_lines());
}

}  // namespace
}  // namespace vlk::app

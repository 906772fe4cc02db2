/*
 * Drives the bank window through its button ids and checks the amount, cursor and term being
 * edited, the loans in the game state and the messages queued. The bank must be made open before
 * its window is asked for, because a closed bank answers with a message instead. Amounts are held
 * in tens of DM, in nine digits, with cursor 0 on the leftmost digit and 8 on the units. Messages
 * are cleared before a click wherever the answer to that one click is counted.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/sim/bank.hpp>

#include "../audio_fixtures.hpp"
#include "game_kit.hpp"

namespace vlk::app {
namespace {

using game_kit::GameDriver;
using A = GameAppAccess;

// Opens the bank on a weekday in office hours.
void make_bank_open(GameApp& app) {
  // All three fields are set, since an event, the day type or the hour could otherwise keep the
  // bank closed in a test about something else.
  sim::GameState& st = app.session()->state();
  st.flag_bank_closed = false;
  st.day_type = 0;
  st.office_hours = 0;
}

// Calls the open window's click handler directly, without pointer or frame, so a window must be
// open when this is called.
WindowAction click(GameApp& app, std::int32_t id) { return A::windows(app).window().on_click(id); }

// One run of the window: the starting amount and cursor, the ids clicked in order, and what must
// stand there afterwards.
struct Sequence {
  const char* name;
  std::int32_t amount;
  int cursor;
  std::vector<std::int32_t> buttons;
  std::int32_t want_amount;
  int want_cursor;
  unsigned want_term;
};

TEST(GameAppBank, ButtonSequencesEditAmountCursorAndTerm) {
  // Ids 1003 and 1004 move the cursor left and right, 1005 and 1006 raise and lower the digit
  // under it. In the 1500 case three steps left go from 8 to the thousands at 5, one plus gives
  // 1000, one step right reaches the hundreds, and five pluses give 1500. The term buttons set a
  // value instead of stepping: 1002 picks 3, then 1001 picks 2.
  const std::vector<Sequence> cases = {
      {"left stops at digit 0", 5, 1, {1003, 1003, 1003}, 5, 0, 1},
      {"right stops at digit 8", 5, 7, {1004, 1004, 1004}, 5, 8, 1},
      {"plus on 9 wraps without carry", 9, 8, {1005}, 0, 8, 1},
      {"minus on 0 wraps without borrow", 0, 8, {1006}, 9, 8, 1},
      {"plus on a middle 9 keeps the other digits", 123496789, 4, {1005}, 123406789, 4, 1},
      {"minus on a middle 0 keeps the other digits", 120056789, 3, {1006}, 120956789, 3, 1},
      {"leftmost digit up and down", 0, 8, {1003, 1003, 1003, 1003, 1003, 1003, 1003, 1003, 1005, 1005},
       200000000, 0, 1},
      {"terms", 0, 8, {1002, 1001}, 0, 8, 2},
      {"1500 units", 0, 8, {1003, 1003, 1003, 1005, 1004, 1005, 1005, 1005, 1005, 1005}, 1500, 6, 1},
      {"unknown id changes nothing", 42, 8, {1010, 999}, 42, 8, 1},
  };
  for (const Sequence& c : cases) {
    SCOPED_TRACE(c.name);
    // A new game for each case, so that no amount, cursor or term is carried over from the one
    // before.
    GameDriver g;
    ASSERT_TRUE(g.started);
    GameApp& app = g.app();
    make_bank_open(app);
    A::bank_amount(app) = c.amount;
    A::bank_cursor(app) = c.cursor;
    app.open_legacy_window(LegacyWindow::bank);
    ASSERT_EQ(app.window_name(), "bank");
    // Redraw is expected even from a click that changes nothing, such as a move beyond the last
    // digit or an unknown id.
    for (const std::int32_t id : c.buttons) EXPECT_EQ(click(app, id), WindowAction::redraw);
    EXPECT_EQ(A::bank_amount(app), c.want_amount);
    EXPECT_EQ(A::bank_cursor(app), c.want_cursor);
    EXPECT_EQ(A::bank_term(app), c.want_term);
    EXPECT_EQ(click(app, 1008), WindowAction::close);
  }
}

TEST(GameAppBank, ShownFiguresKeepNineDigitsAndMarkUnknownMonths) {
  // The nine digits 000001500 are followed by a fixed 0, which turns tens of DM into DM: 15000.
  EXPECT_EQ(bank_amount_text(1500), "0000015000 DM");
  EXPECT_EQ(bank_amount_text(999999999), "9999999990 DM");
  ui::ClockNames names;
  for (std::size_t i = 0; i < 12; ++i) names.month[i] = "M" + std::to_string(i + 1);
  const std::string due = text(Text::due, Language::en);
  EXPECT_EQ(loan_row_text({100, sim::bank::pack_date(12, 4, 7), 9}, names, Language::en), due + " 012 M4 07  9 %");
  EXPECT_EQ(loan_row_text({100, sim::bank::pack_date(5, 0, 1), 9}, names, Language::en), due + " 005 ??? 01  9 %");
  EXPECT_EQ(loan_row_text({100, sim::bank::pack_date(5, 13, 1), 9}, names, Language::en), due + " 005 ??? 01  9 %");
}

TEST(GameAppBank, CreditLimitIsZeroWhenRichAndCappedInNineDigits) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  // State and rules are copied, so the cash set below does not touch the running game.
  sim::GameState st = g.session().state();
  sim::RuleOptions rules = g.session().rules();
  // Cash equal to the bound still gets the normal limit; one more makes the player rich and the
  // limit 0.
  st.cash = rules.params.bank_rich_cash;
  const std::int32_t limit = sim::bank::loan_limit(st, rules);
  EXPECT_EQ(bank_limit_shown(st, rules), limit < 0 ? 0 : std::min(limit, 999'999'999));
  // Widened to 64 bits before the addition, so that the 1 cannot overflow the type of the rule.
  st.cash = std::int64_t{rules.params.bank_rich_cash} + 1;
  EXPECT_EQ(bank_limit_shown(st, rules), 0);
}

TEST(GameAppBank, RichPlayerGetsMessageNinetyForEveryButtonButClose) {
  Settings s = game_kit::quiet_settings();
  s.messages = true;
  GameDriver g(s);
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  make_bank_open(app);
  app.open_legacy_window(LegacyWindow::bank);
  ASSERT_EQ(app.window_name(), "bank");
  sim::GameState& st = app.session()->state();
  // The cash is raised after the window has opened: the test of wealth must happen at the click,
  // not just on opening.
  st.cash = std::int64_t{app.session()->rules().params.bank_rich_cash} + 1;
  const int slots_before = st.loan_slots[0].amount;
  for (std::int32_t id = 1000; id <= 1007; ++id) {
    SCOPED_TRACE(id);
    A::notices(app).clear();
    EXPECT_EQ(click(app, id), WindowAction::redraw);
    const std::vector<ui::ResolvedMessage> m = GameAppAccess::queued_messages(app);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].title, "SPEAKER 28");
    ASSERT_FALSE(m[0].lines.empty());
    EXPECT_EQ(m[0].lines[0], "DIAL TEXT 90");
  }
  // Refused buttons must not have edited anything either: amount, cursor and term still have their
  // starting values.
  EXPECT_EQ(A::bank_amount(app), 0);
  EXPECT_EQ(A::bank_cursor(app), 8);
  EXPECT_EQ(A::bank_term(app), 1u);
  EXPECT_EQ(st.loan_slots[0].amount, slots_before);
  A::notices(app).clear();
  EXPECT_EQ(click(app, 1008), WindowAction::close);
  EXPECT_TRUE(GameAppAccess::queued_messages(app).empty());
}

TEST(GameAppBank, ClosedBankOpensNoWindowAndTellsWhy) {
  struct Case {
    const char* name;
    bool event_closed;
    std::uint8_t day_type;
    std::string title;
    std::string first_line;
  };
  const std::vector<Case> cases = {
      {"closed by an event: own text, forced", true, 0, "SPEAKER 28", ""},
      {"a holiday: the banker's message of the day type", false, 3, "SPEAKER 28", "DIAL TEXT 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s = game_kit::quiet_settings();
    // Each case gets the setting that makes it tell: off for the forced text, on for the banker's
    // message, which follows the setting.
    s.messages = !c.event_closed;  // the own text shows also with messages off
    GameDriver g(s);
    ASSERT_TRUE(g.started);
    GameApp& app = g.app();
    make_bank_open(app);
    sim::GameState& st = app.session()->state();
    st.flag_bank_closed = c.event_closed;
    st.day_type = c.day_type;
    app.open_legacy_window(LegacyWindow::bank);
    EXPECT_FALSE(A::windows(app).is_open());
    const std::vector<ui::ResolvedMessage> m = GameAppAccess::queued_messages(app);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].title, c.title);
    ASSERT_FALSE(m[0].lines.empty());
    if (c.event_closed) {
      // The box breaks a text into lines of its own, so just the first eight characters are
      // compared.
      EXPECT_EQ(m[0].lines[0].substr(0, 8), text(Text::bank_closed, Language::de).substr(0, 8));
    } else {
      EXPECT_EQ(m[0].lines[0], c.first_line);
    }
  }
}

TEST(GameAppBank, WithoutAGameNothingOpens) {
  fixtures::AppDriver d(game_kit::quiet_settings(), {640, 480}, game_kit::with_maps());
  d.frame();
  d.app().open_legacy_window(LegacyWindow::bank);
  EXPECT_NE(d.app().window_name(), "bank");
  // No message either: without a game the request is dropped before the opening hours are looked
  // at.
  EXPECT_TRUE(GameAppAccess::queued_messages(d.app()).empty());
}

// The fixture game keeps the DM rules, whose full bank answers with the program's own text.
TEST(GameAppBank, FullLoanSlotsSpeakerGrowsWithTheDigitsOwed) {
  struct Case {
    std::int32_t amount;
    std::int32_t loans;
    const char* speaker;
  };
  // Digits of amount plus loans: up to 4, 5 to 7, 8 and more; the sum passes 32 bits in the last.
  const std::vector<Case> cases = {
      {1, 9998, "SPEAKER 28"},         {1, 9999, "SPEAKER 29"},
      {5000000, 4999999, "SPEAKER 29"}, {5000000, 5000000, "SPEAKER 30"},
      {999999999, 2147483647, "SPEAKER 30"},
  };
  // Zero belongs to the lowest group, and a negative sum gets a speaker too: -12345 falls into the
  // group of 5 to 7 digits.
  EXPECT_EQ(loan_slot_speaker(0), 28);
  EXPECT_EQ(loan_slot_speaker(-12345), 29);
  for (const Case& c : cases) {
    // The last case adds up to 3147483646, more than a signed 32-bit number holds, so the sum is
    // widened here as well.
    SCOPED_TRACE(std::int64_t{c.amount} + c.loans);
    GameDriver g;
    ASSERT_TRUE(g.started);
    GameApp& app = g.app();
    make_bank_open(app);
    sim::GameState& st = app.session()->state();
    // Every slot must be taken, as one empty slot would let the loan go through instead of raising
    // the message.
    for (sim::Loan& loan : st.loan_slots) loan = {100, sim::bank::pack_date(200, 1, 1), 8};
    st.loans = c.loans;
    // Without cash the player is not rich, so the refusal for rich players cannot answer first.
    st.cash = 0;
    app.open_legacy_window(LegacyWindow::bank);
    ASSERT_EQ(app.window_name(), "bank");
    A::bank_amount(app) = c.amount;
    A::notices(app).clear();
    EXPECT_EQ(click(app, 1007), WindowAction::redraw);
    const std::vector<ui::ResolvedMessage> m = GameAppAccess::queued_messages(app);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].title, c.speaker);
    ASSERT_FALSE(m[0].lines.empty());
    EXPECT_EQ(m[0].lines[0].substr(0, 8), text(Text::no_loan_slot, Language::de).substr(0, 8));
  }
}

TEST(GameAppBank, LoanTakenShowsInTheSlotsAndOpeningPlaysTheBankSound) {
  const testing::TempDir tmp;
  const std::filesystem::path clip = tmp.path() / "ENTRBANK.VOC";
  testing::write_file(clip, audio_fixtures::voc_file(std::vector<std::uint8_t>(400, 128)));
  // The map setup is kept inside and runs first, then the clip is added to the resources it has
  // prepared.
  fixtures::AppDriver::Setup setup = [&, maps = game_kit::with_maps()](AppResources& r, AppConfig& c) {
    maps(r, c);
    r.sounds.clips["ENTRBANK.VOC"] = clip;
  };
  GameDriver g(game_kit::quiet_settings(), setup);
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  make_bank_open(app);
  sim::GameState& st = app.session()->state();
  st.cash = 1000;
  for (sim::Loan& loan : st.loan_slots) loan = {};
  st.loans = 0;
  const auto plays = [&] {
    std::size_t n = 0;
    for (const auto& call : g.d.kit().sink.calls()) n += call.op == "play" ? 1u : 0u;
    return n;
  };
  // Sounds played while the game started are already counted, so the opening is measured as a
  // difference.
  const std::size_t before = plays();
  app.open_legacy_window(LegacyWindow::bank);
  ASSERT_EQ(app.window_name(), "bank");
  EXPECT_EQ(plays(), before + 1);
  A::bank_amount(app) = 100;
  EXPECT_EQ(click(app, 1002), WindowAction::redraw);
  EXPECT_EQ(click(app, 1007), WindowAction::redraw);
  EXPECT_EQ(st.loan_slots[0].amount, 100);
  EXPECT_EQ(st.loans, 100);
  // The year stands above the lower 16 bits of a due date. Button 1002 chose three years, hence
  // the current year plus 3.
  EXPECT_EQ(st.loan_slots[0].due >> 16, std::uint32_t{st.year} + 3u);
}

// Paints the bank over a cleared canvas and tells which loan rows hold any pixel.
std::vector<bool> painted_rows(GameApp& app) {
  render::Framebuffer8& canvas = A::canvas(app);
  const ModalWindow& w = A::windows(app).window();
  // Colour 0 means untouched from here on: a pixel that differs from it was drawn by the paint
  // call below.
  canvas.fill(0);
  ui::Desktop& desk = *A::desktop(app);
  w.paint(desk.canvas(), desk.fmt().fonts(), {w.rect.x, w.rect.y});
  std::vector<bool> rows;
  for (std::int32_t k = 0; k < 5; ++k) {
    bool any = false;
    // Rows lie 18 pixels apart and 16 of them are searched: row 0 covers 170 to 185 below the
    // window's top, row 1 covers 188 to 203. The gap keeps one row's text from counting for the
    // next.
    for (std::int32_t y = w.rect.y + 170 + 18 * k; y < w.rect.y + 186 + 18 * k; ++y) {
      for (std::int32_t x = w.rect.x + 8; x < w.rect.x + w.rect.w; ++x) any = any || canvas.at({x, y}) != 0;
    }
    rows.push_back(any);
  }
  return rows;
}

TEST(GameAppBank, EmptyMiddleSlotKeepsItsRow) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  g.d.frame();  // the map screen's layout
  GameApp& app = g.app();
  make_bank_open(app);
  app.open_legacy_window(LegacyWindow::bank);
  ASSERT_EQ(app.window_name(), "bank");
  sim::GameState& st = app.session()->state();
  st.loan_slots = {};
  st.loan_slots[0] = {500, sim::bank::pack_date(120, 3, 4), 7};
  // Slot 1 stays empty between two loans. The month 13 shows that a loan with an unknown month
  // still has its row painted, and in place 2 instead of moving up.
  st.loan_slots[2] = {800, sim::bank::pack_date(121, 13, 4), 7};
  EXPECT_EQ(painted_rows(app), (std::vector<bool>{true, false, true, false, false}));
}

}  // namespace
}  // namespace vlk::app

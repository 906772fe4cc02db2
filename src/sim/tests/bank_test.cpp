/*
 * Checks the bank rules with exact integer results: opening hours, loan rate and limit, taking a
 * loan, its interest, and the service that reminds and repays. The tests fill a GameState by hand,
 * call the bank functions directly and compare both the returned outcome and the changed state.
 * Where a rule switch, currency or mod hook alters the result, the cases are set side by side.
 * Tests about due dates step through the calendar with `serve_days`.
 */
#include <gtest/gtest.h>

#include <vlk/sim/bank.hpp>
#include <vlk/sim/clock.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/rule_options.hpp>

#include "scripted_hooks.hpp"
#include "state_at.hpp"

namespace vlk::sim {
namespace {

using bank::LoanResult;
using bank::pack_date;
using bank::Refusal;

// 10 June of year 5 at 10:00, a working day with the offices open.
GameState open_hours_state() {
  GameState s = testing::state_at(5, 6, 10, 10);
  // Zero in both fields is the open case, so a test that wants the bank shut changes just the
  // field it is about.
  s.office_hours = 0;
  s.day_type = 0;
  return s;
}

TEST(SimBank, OpeningRefusals) {
  struct Case {
    const char* name;
    std::uint8_t day_type;
    std::uint8_t office_hours;
    bool closed;
    bool always_open;
    Refusal refusal;
    int text;
  };
  // The always-open tweak lifts the day and hour refusals, but not a closure by news, which wins
  // in both of its rows.
  const Case cases[] = {
      {"working day 10:00", 0, 0, false, false, Refusal::none, 0},
      {"weekday 6", 1, 0, false, false, Refusal::day_type, 1},
      {"weekday 6, always open", 1, 0, false, true, Refusal::none, 0},
      {"holiday", 2, 0, false, false, Refusal::day_type, 2},
      {"after hours", 0, 1, false, false, Refusal::after_hours, 7},
      {"before hours", 0, 2, false, false, Refusal::before_hours, 8},
      {"before hours, always open", 0, 2, false, true, Refusal::none, 0},
      {"closed by news", 0, 0, true, false, Refusal::event_closed, 0},
      {"closed by news, always open", 0, 0, true, true, Refusal::event_closed, 0},
  };
  for (const Case& c : cases) {
    GameState s = open_hours_state();
    s.day_type = c.day_type;
    s.office_hours = c.office_hours;
    s.flag_bank_closed = c.closed;
    // A marker value that the rate calculation does not give here. A refused opening has to leave
    // 99 in the state while reporting rate 0, and a successful one has to overwrite it with 7.
    s.bank_rate = 99;
    RuleOptions rules;
    rules.tweak.bank_always_open = c.always_open;
    const bank::Opening o = bank::open(s, rules);
    EXPECT_EQ(o.refusal, c.refusal) << c.name;
    EXPECT_EQ(o.text, c.text) << c.name;
    EXPECT_EQ(o.rate, c.refusal == Refusal::none ? 7 : 0) << c.name;
    EXPECT_EQ(s.bank_rate, c.refusal == Refusal::none ? 7 : 99) << c.name;
  }
}

TEST(SimBank, LoanRate) {
  RuleParams p;
  GameState s;
  const std::pair<int, int> cases[] = {{100, 7}, {220, 14}, {5, 6}, {150, 10}};
  for (const auto& [index, rate] : cases) {
    s.economy_index = static_cast<std::int16_t>(index);
    EXPECT_EQ(bank::loan_rate(s, p), rate) << index;
  }
  // Index 220 gave 14 above, so the surcharge adds 5 points and the result may exceed 14.
  s.flag_loan_surcharge = true;
  s.economy_index = 220;
  EXPECT_EQ(bank::loan_rate(s, p), 19);
  // A patch that sets the minimum above the maximum still gives a defined rate.
  p.bank_rate_min = 20;
  p.bank_rate_max = 10;
  s.flag_loan_surcharge = false;
  // Both bounds are compared with the calculated rate and are not applied in turn. Index 100 gives
  // 7, which is under the minimum and becomes 20; a second cut to the maximum would have made it
  // 10.
  s.economy_index = 100;
  EXPECT_EQ(bank::loan_rate(s, p), 20);
  s.economy_index = 400;
  EXPECT_EQ(bank::loan_rate(s, p), 10);
}

TEST(SimBank, ModFiltersOpenAndRate) {
  testing::ScriptedHooks hooks;
  // Turns the bank's verdict round, so one hook can show both directions: a closed bank opens and
  // an open one closes.
  hooks.answer(HookId::economy_bank_open, [](std::int64_t value, auto) { return 1 - value; });
  RuleOptions rules;
  rules.hooks = &hooks;
  GameState s = open_hours_state();
  s.office_hours = 1;
  bank::Opening o = bank::open(s, rules);
  EXPECT_EQ(o.refusal, Refusal::none);
  EXPECT_EQ(o.text, 0);
  EXPECT_EQ(hooks.last_args, (std::vector<std::int64_t>{0, 1, static_cast<std::int64_t>(Refusal::after_hours)}));
  // Now the bank would be open and the hook shuts it. Such a closure has no day or hour behind it,
  // so it is reported like one by news.
  s.office_hours = 0;
  o = bank::open(s, rules);
  EXPECT_EQ(o.refusal, Refusal::event_closed);
  EXPECT_EQ(o.rate, 0);

  testing::ScriptedHooks rate_hooks;
  rate_hooks.answer(HookId::economy_bank_rate, [](std::int64_t, auto) { return 150; });
  rules.hooks = &rate_hooks;
  o = bank::open(s, rules);
  EXPECT_EQ(o.rate, 7);  // out of the hook's range: the vanilla rate
  // A rate inside the range is taken over as it is and stored in the state, where loans taken
  // later read it.
  rate_hooks.answer(HookId::economy_bank_rate, [](std::int64_t, auto) { return 3; });
  o = bank::open(s, rules);
  EXPECT_EQ(o.rate, 3);
  EXPECT_EQ(s.bank_rate, 3);
}

TEST(SimBank, LoanLimit) {
  GameState s = open_hours_state();  // June: balance column 9
  RuleOptions rules;
  s.aktiva[9] = 2000000000;
  s.loan_slots[0].amount = 100000000;
  // Large assets are divided before the multiplication, as 7 x 2,000,000,000 would not fit 32
  // bits. The result is 1,400,000,000 less the open loan, so 1,300,000,000.
  EXPECT_EQ(bank::vanilla_loan_limit(s, rules), 7 * (2000000000 / 10) - 100000000);
  s.aktiva[9] = 1000005;
  // Small assets are multiplied first, which keeps the last digits: 7,000,035 / 10 = 7,000,003,
  // where dividing first would give 7,000,000. With the loan taken off, the limit is negative and
  // is not raised to zero.
  EXPECT_EQ(bank::vanilla_loan_limit(s, rules), 7 * 1000005 / 10 - 100000000);
  s.aktiva[9] = 5000000000LL;  // read as 32-bit saturated
  EXPECT_EQ(bank::vanilla_loan_limit(s, rules), 7 * (2147483647 / 10) - 100000000);
  rules.tweak.higher_loan_limit = true;
  rules.tweak.loan_limit_percent = 150;
  // The condition is true, so the expected value is 2147483647. The loan of 100,000,000 is taken
  // off before the cap; the other way round, the limit would be 2,047,483,647.
  EXPECT_EQ(bank::vanilla_loan_limit(s, rules), 7500000000LL > 2147483647 ? 2147483647 : 0);
  s.aktiva[9] = 1000000;
  EXPECT_EQ(bank::vanilla_loan_limit(s, rules), 1500000 - 100000000);
  testing::ScriptedHooks hooks;
  hooks.answer(HookId::economy_bank_limit, [](std::int64_t, auto) { return 42; });
  rules.hooks = &hooks;
  // `loan_limit` is the hooked form of `vanilla_loan_limit`. The hook is told the assets and the
  // sum of open loans, and its answer replaces the limit.
  EXPECT_EQ(bank::loan_limit(s, rules), 42);
  EXPECT_EQ(hooks.last_args, (std::vector<std::int64_t>{1000000, 100000000}));
}

TEST(SimBank, RefusalOrderFollowsTheCurrency) {
  for (const int currency : {0, 1, 2, 3}) {
    // Currencies 2 and 3 look at the amount and the free slots before the player's wealth, while 0
    // and 1 look at the wealth first.
    const bool dialog = currency >= 2;
    RuleOptions rules;
    rules.params.currency = currency;
    GameState rich = open_hours_state();
    rich.cash = 1500000000;
    rich.aktiva[9] = 10000000;
    // Two reasons to refuse hold at once, a zero amount and too much cash, so the result shows
    // which is tested first. The next check does the same with full slots.
    EXPECT_EQ(bank::take_loan(rich, 0, 1, rules).result, dialog ? LoanResult::amount_zero : LoanResult::rich);
    for (Loan& loan : rich.loan_slots) loan.amount = 1;
    EXPECT_EQ(bank::take_loan(rich, 100, 1, rules).result, dialog ? LoanResult::no_slot : LoanResult::rich);
    GameState full = open_hours_state();
    full.aktiva[9] = 10000000;
    for (Loan& loan : full.loan_slots) loan.amount = 1;
    // For a player who is not rich, both orders end in the same refusal, and comparing with this
    // copy shows that a refused loan changes nothing at all.
    const GameState before = full;
    const bank::LoanOutcome out = bank::take_loan(full, 100, 1, rules);
    EXPECT_EQ(out.result, LoanResult::no_slot);
    EXPECT_EQ(out.slot, -1);
    EXPECT_EQ(out.interest, 0);
    EXPECT_EQ(full, before);
  }
}

TEST(SimBank, TakeLoanPaysOutLessTheInterest) {
  RuleOptions rules;
  GameState s = open_hours_state();
  s.cash = 1000000;
  s.aktiva[9] = 10000000;  // limit 7,000,000
  s.bank_rate = 8;
  s.expense_loan_interest = 5;
  // An amount of 0 marks a free slot, so the two loans below must land in slots 0 and 1.
  s.loan_slots[0].amount = 0;
  s.loan_slots[1].amount = 0;
  bank::LoanOutcome out = bank::take_loan(s, 8000000, 2, rules);
  EXPECT_EQ(out.result, LoanResult::over_limit);
  out = bank::take_loan(s, 6000000, 2, rules);
  ASSERT_EQ(out.result, LoanResult::ok);
  EXPECT_EQ(out.slot, 0);
  // Rate times a hundredth of the amount times the years: 8 x 60,000 x 2 = 960,000. It is kept
  // back from the payout at once, so the cash ends at 6,040,000 although the full 6,000,000 is
  // owed.
  EXPECT_EQ(out.interest, 8 * 60000 * 2);
  EXPECT_TRUE(out.big_loan_news);  // 7 x limit / 10 = 4,900,000 < 6,000,000
  EXPECT_EQ(s.cash, 1000000 + 6000000 - 960000);
  EXPECT_EQ(s.expense_loan_interest, 5 + 960000);
  // A slot holds the amount, the due date and the rate. Two years from 10 June of year 5 make the
  // due date 10 June of year 7.
  EXPECT_EQ(s.loan_slots[0], (Loan{6000000, pack_date(7, 6, 10), 8}));
  EXPECT_EQ(s.loans, 6000000);
  out = bank::take_loan(s, 100, 1, rules);
  EXPECT_EQ(out.slot, 1);
  EXPECT_FALSE(out.big_loan_news);
  // A negative amount is refused just like zero, so a loan cannot be used to pay money in.
  EXPECT_EQ(bank::take_loan(s, -100, 1, rules).result, LoanResult::amount_zero);
}

TEST(SimBank, InterestCapDependsOnTheCurrency) {
  for (const int currency : {0, 2}) {
    RuleOptions rules;
    rules.params.currency = currency;
    GameState s = open_hours_state();
    s.cash = 0;
    // Puts the limit at 7 x 214,748,364 = 1,503,238,548, so the loan of 1,000,000,000 is granted
    // and the interest alone is under test.
    s.aktiva[9] = 2147483647;
    s.bank_rate = 99;
    const bank::LoanOutcome out = bank::take_loan(s, 1000000000, 40, rules);
    ASSERT_EQ(out.result, LoanResult::ok) << currency;
    // 99 x 10,000,000 x 40 is 39,600,000,000, far beyond 32 bits. Currency 0 caps it at
    // 999,999,999, while currency 2 keeps the low 32 bits, which makes 945,294,336.
    const std::int64_t full = 99LL * 10000000 * 40;
    EXPECT_EQ(out.interest, currency == 0 ? 999999999 : economy::wrap32(full)) << currency;
    EXPECT_EQ(bank::loan_interest(s, 1000000000, 99, 40, rules.params), out.interest) << currency;
  }
  RuleParams p;
  GameState rich;
  // One above 1,000,000,000 in cash, the default currency charges no interest. Currency 3 has no
  // such exemption and charges 10 x 1,000 x 1 = 10,000.
  rich.cash = 1000000001;
  EXPECT_EQ(bank::loan_interest(rich, 100000, 10, 1, p), 0);
  p.currency = 3;
  EXPECT_EQ(bank::loan_interest(rich, 100000, 10, 1, p), 10000);
}

TEST(SimBank, DateFourteenDaysEarlier) {
  // The pairs cross a month end in a common and a leap year, then a year end. In year 0 the step
  // back from January lands in December of year 0 again, as the year does not go below zero.
  const std::pair<unsigned, unsigned> cases[] = {
      {pack_date(5, 3, 20), pack_date(5, 3, 6)},   {pack_date(5, 3, 14), pack_date(5, 2, 28)},
      {pack_date(4, 3, 14), pack_date(4, 2, 29)},  {pack_date(5, 1, 10), pack_date(4, 12, 27)},
      {pack_date(0, 1, 1), pack_date(0, 12, 18)},  {pack_date(5, 5, 1), pack_date(5, 4, 17)},
  };
  for (const auto& [date, expected] : cases) EXPECT_EQ(bank::date_sub_14_days(date), expected) << std::hex << date;
}

TEST(SimBank, CompactLoans) {
  GameState s;
  // Slots 0 and 2 are left empty on purpose. The loans must move down in their order, the freed
  // slots must be reset, and the total must be added up afresh to 10 + 20 = 30.
  s.loan_slots[1] = Loan{10, 1, 1};
  s.loan_slots[3] = Loan{20, 2, 2};
  bank::compact_loans(s);
  EXPECT_EQ(s.loan_slots[0], (Loan{10, 1, 1}));
  EXPECT_EQ(s.loan_slots[1], (Loan{20, 2, 2}));
  EXPECT_EQ(s.loan_slots[2], Loan{});
  EXPECT_EQ(s.loan_slots[3], Loan{});
  EXPECT_EQ(s.loans, 30);
}

// Runs the 11:00 loan service on every day from the start date on for `days` days.
std::vector<std::pair<unsigned, Event>> serve_days(GameState& s, int days, const RuleOptions& rules) {
  std::vector<std::pair<unsigned, Event>> out;
  for (int i = 0; i < days; ++i) {
    // A new list for each day, so that an event is stamped with the day it came up and is not
    // collected twice.
    Events events;
    bank::process_loans_11h(s, events, rules);
    for (const Event& e : events) out.emplace_back(pack_date(s.year, s.month, s.day), e);
    // The date moves on after the day's events are stamped. The caller's state is left on the day
    // after the last one served.
    if (++s.day > days_in_month(s.year, s.month)) {
      s.day = 1;
      if (++s.month > 12) {
        s.month = 1;
        ++s.year;
      }
    }
  }
  return out;
}

TEST(SimBank, RemindsAndRepays) {
  // Thirty days from 20 December reach 18 January, so the run covers the reminder 14 days ahead,
  // the change of year and the due day itself.
  GameState s = testing::state_at(5, 12, 20);
  s.cash = 100;
  s.loans = 5000;
  s.loan_slots[2] = Loan{5000, pack_date(6, 1, 10), 9};
  testing::ScriptedHooks hooks;
  hooks.subscribe(HookId::economy_loan_repaid, true);
  hooks.subscribe(HookId::economy_loan_reminder, true);
  RuleOptions rules;
  rules.hooks = &hooks;
  const auto seen = serve_days(s, 30, rules);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, pack_date(5, 12, 27));
  // The two events order their values differently: a reminder carries the slot and then the due
  // date, a repayment the amount and then the slot.
  EXPECT_EQ(seen[0].second, (Event{EventKind::loan_reminder, 2, static_cast<std::int32_t>(pack_date(6, 1, 10))}));
  EXPECT_EQ(seen[1].first, pack_date(6, 1, 10));
  EXPECT_EQ(seen[1].second, (Event{EventKind::loan_repaid, 5000, 2}));
  EXPECT_EQ(s.cash, 100 - 5000);  // never refused
  EXPECT_EQ(s.loans, 0);
  EXPECT_EQ(s.loan_slots[2], Loan{});
  EXPECT_EQ(s.milestone_level, 17);  // the cash did not cover it
  ASSERT_EQ(hooks.queued().size(), 2u);
  EXPECT_EQ(hooks.queued()[1].id, HookId::economy_loan_repaid);
  // The hook gets the slot first and the amount second, the reverse of the repayment event above.
  EXPECT_EQ(hooks.queued()[1].args[0], 2);
  EXPECT_EQ(hooks.queued()[1].args[1], 5000);
}

TEST(SimBank, RepaymentSwitches) {
  GameState s = testing::state_at(5, 3, 1);
  // After the repayment of 1,000, cash would be -2,147,484,000, which is 352 below the 32-bit
  // minimum and wraps round to +2,147,483,296.
  s.cash = -2147483000;
  s.loan_slots[0] = Loan{1000, pack_date(5, 3, 1), 9};
  // Copied before the first run, so both rule sets start from the same cash and the same loan due
  // that day.
  GameState fixed = s;
  Events events;
  bank::process_loans_11h(s, events, RuleOptions{});
  EXPECT_EQ(s.cash, economy::wrap32(-2147484000LL));  // 32-bit wrap, as the DOS game
  EXPECT_EQ(s.milestone_level, 17);
  RuleOptions rules;
  rules.fix.saturating_cash = true;
  rules.fix.no_milestone_marker = true;
  bank::process_loans_11h(fixed, events, rules);
  // Saturation stops at -1,000,000,000, so cash that was already lower is raised to that floor.
  EXPECT_EQ(fixed.cash, -1000000000);
  EXPECT_EQ(fixed.milestone_level, 0);
}

TEST(SimBank, LeapDayLoans) {
  GameState start = testing::state_at(5, 2, 1);
  start.cash = 1000000;
  // Year 5 has no 29 February, so a service that compares the stored date with today's never meets
  // the due day.
  start.loan_slots[0] = Loan{1000, pack_date(5, 2, 29), 9};
  GameState vanilla = start;
  // Sixty days from 1 February run to 1 April, past the whole of March, so a repayment that was
  // merely late would show up.
  const auto vanilla_seen = serve_days(vanilla, 60, RuleOptions{});
  ASSERT_EQ(vanilla_seen.size(), 1u);  // reminded 14 days before the day that never comes
  EXPECT_EQ(vanilla_seen[0].first, pack_date(5, 2, 15));
  EXPECT_EQ(vanilla_seen[0].second.kind, EventKind::loan_reminder);
  EXPECT_EQ(vanilla.loan_slots[0].amount, 1000);  // never repaid
  RuleOptions rules;
  rules.fix.leap_day_loans = true;
  GameState fixed = start;
  const auto seen = serve_days(fixed, 60, rules);
  ASSERT_EQ(seen.size(), 2u);
  // The fix moves the due day to 28 February, and the reminder moves with it to 14 February. The
  // loan itself keeps its stored date, which is what the event reports.
  EXPECT_EQ(seen[0].first, pack_date(5, 2, 14));
  EXPECT_EQ(seen[0].second.b, static_cast<std::int32_t>(pack_date(5, 2, 29)));  // the stored date
  EXPECT_EQ(seen[1].first, pack_date(5, 2, 28));
  // In leap year 4 the day exists, so the fix leaves the date alone.
  EXPECT_EQ(bank::effective_due(pack_date(4, 2, 29), rules), pack_date(4, 2, 29));
}

}  // namespace
}  // namespace vlk::sim

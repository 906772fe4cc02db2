/*
 * Checks the economy rules by building a GameState for a chosen date, running an economy step on
 * it and comparing counters, cash and events with worked figures. RecordingWorld supplies prices
 * and subsidiary results and counts the calls it receives, while ScriptedHooks replaces single
 * values in the middle of a calculation. The steps share the state: daily books upkeep before its
 * last balance sheet, and the amount left in tax_due is what tax_payment_9h later takes from cash.
 * Many option switches are run both off and on, so that both behaviours are pinned.
 */
#include <gtest/gtest.h>

#include <vlk/sim/bank.hpp>
#include <vlk/sim/clock.hpp>
#include <vlk/sim/economy.hpp>
#include <vlk/sim/rng.hpp>
#include <vlk/sim/rule_options.hpp>

#include "recording_world.hpp"
#include "scripted_hooks.hpp"
#include "state_at.hpp"

namespace vlk::sim {
namespace {

using testing::RecordingWorld;

// The hour defaults to midnight, when daily runs; tests of steps tied to another hour pass their
// own.
GameState on(unsigned year, unsigned month, unsigned day, unsigned hour = 0) {
  return testing::state_at(year, month, day, hour);
}

// Drops the payload, so a comparison covers which events were raised and in what order, but not
// their amounts.
std::vector<EventKind> kinds(const Events& events) {
  std::vector<EventKind> out;
  for (const Event& e : events) out.push_back(e.kind);
  return out;
}

TEST(SimEconomy, FirstOfAprilClosesAndOpensTheFiscalYear) {
  GameState s = on(5, 4, 1);
  s.cash = 10000000;
  // The last index picks the year: 0 is the running year and 1 the one before, so the close has to
  // move this figure from 0 to 1 and leave 0 free for new bookings.
  s.income[0][2][0] = 1000000;
  s.expense[0][2][0] = 300000;
  s.interest_income = 50000;
  s.expense_fees = 20000;
  s.aktiva[3] = 5;
  s.population_history[0] = 7;
  s.population_history[1] = 8;
  s.stations[0].active = true;  // small station: upkeep 3
  RecordingWorld world;
  Events events;
  economy::daily(s, world, events, RuleOptions{});
  ASSERT_EQ(kinds(events), std::vector<EventKind>{EventKind::annual_report});
  EXPECT_EQ(events[0].a, 730000);  // 1,050,000 revenue - 320,000 expenses of the year just ended
  EXPECT_EQ(events[0].b, 0x6e);
  EXPECT_EQ(world.count("fiscal_year_close"), 1);
  // Income tax is half the profit plus 10, and wealth tax is a twentieth of the station's 120,000:
  // 365,000 + 10 + 6,000 = 371,010.
  EXPECT_EQ(s.tax_due, 730000 / 2 + 10 + 120000 / 20);  // income tax plus the station's wealth tax
  EXPECT_EQ(s.income[0][2][1], 1000000);
  EXPECT_EQ(s.interest_income, 0);
  EXPECT_EQ(s.expense_fees, 0);
  EXPECT_EQ(s.aktiva[3], 0);
  // The history moves up one place, 7 from slot 0 to 1 and 8 from slot 1 to 2. Two different
  // values are used because a copy made in the wrong direction would leave 7 in both slots.
  EXPECT_EQ(s.population_history[1], 7);
  EXPECT_EQ(s.population_history[2], 8);
  // The day's last balance sheet rewrites column 11 with the new year's counters: today's upkeep.
  EXPECT_EQ(s.revenue_col[11], 0);
  EXPECT_EQ(s.expenses_col[11], 3);
  EXPECT_EQ(s.cash, 10000000 - 3);
}

TEST(SimEconomy, AnnualReportTexts) {
  // The report text follows the result: a loss of 200 gives 0x6d, a thin profit of 50 on 1,000
  // gives 0x6f and a profit of 500 on 1,000 gives 0x6e.
  const std::tuple<std::int32_t, std::int32_t, int> cases[] = {
      {100, 300, 0x6d}, {1000, 950, 0x6f}, {1000, 500, 0x6e}};
  for (const auto& [income, expense, text] : cases) {
    GameState s = on(5, 4, 1);
    s.income[1][2][0] = income;
    s.expense[1][2][0] = expense;
    Events events;
    economy::daily(s, null_world(), events, RuleOptions{});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].a, income - expense);
    EXPECT_EQ(events[0].b, text) << income << " " << expense;
  }
}

TEST(SimEconomy, NewGameSetupSkipsReportAndMonthlyPayment) {
  RuleOptions rules;
  rules.tweak.monthly_payment = true;
  // This date starts both a fiscal year and a month, so without new_game_setup the same call would
  // raise the annual report and pay out the monthly sum.
  GameState s = on(5, 4, 1);
  s.new_game_setup = true;
  const std::int64_t cash = s.cash;
  Events events;
  RecordingWorld world;
  economy::daily(s, world, events, rules);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(world.count("fiscal_year_close"), 0);
  EXPECT_EQ(s.cash, cash);
}

TEST(SimEconomy, MonthlyPaymentTweak) {
  for (const bool on_switch : {false, true}) {
    RuleOptions rules;
    rules.tweak.monthly_payment = on_switch;
    rules.tweak.monthly_payment_amount = 777;
    GameState s = on(5, 5, 1);
    Events events;
    economy::daily(s, null_world(), events, rules);
    // A fresh state holds 12,500,000. The payment belongs to the first day of the month, which is
    // why the run for the 2nd below leaves cash alone even with the switch on.
    EXPECT_EQ(s.cash, 12500000 + (on_switch ? 777 : 0));
    GameState mid = on(5, 5, 2);
    economy::daily(mid, null_world(), events, rules);
    EXPECT_EQ(mid.cash, 12500000);
  }
}

TEST(SimEconomy, SubsidiaryMonthResultsAndSales) {
  RecordingWorld world;
  // Each pair is a subsidiary's turnover and result, in units of 100 of the booked amounts.
  // Turnover is booked as income, (10 + 5) * 100 = 1,500, and turnover less result as expense: (10
  // - 4) * 100 = 600 and (5 + 2) * 100 = 700.
  world.months = {{10, 4}, {5, -2}};
  GameState s = on(5, 5, 1);
  s.subsidiary_sales = 10;
  Events events;
  economy::daily(s, world, events, RuleOptions{});
  EXPECT_EQ(s.income[2][2][0], 1500);
  EXPECT_EQ(s.expense[2][2][0], 600 + 700);
  EXPECT_EQ(s.subsidiary_sales, 7);

  testing::ScriptedHooks hooks;
  // The second hook argument is the turnover. Returning it as the result makes turnover less
  // result zero, so no expense is booked.
  hooks.answer(HookId::economy_monthly_result, [](std::int64_t, std::span<const std::int64_t> args) { return args[1]; });
  RuleOptions rules;
  rules.hooks = &hooks;
  world.learning = true;
  GameState f = on(5, 5, 1);
  // Learning mode lowers the sales by four instead of three. Starting at 2 shows that the counter
  // stops at zero rather than going negative.
  f.subsidiary_sales = 2;
  economy::daily(f, world, events, rules);
  EXPECT_EQ(f.expense[2][2][0], 0);  // the filter made every result equal to the turnover
  EXPECT_EQ(f.subsidiary_sales, 0);
  GameState g = on(5, 5, 1);
  g.subsidiary_sales = 10;
  economy::daily(g, world, events, RuleOptions{});
  EXPECT_EQ(g.subsidiary_sales, 6);  // learning mode lowers by one more
}

TEST(SimEconomy, StationUpkeep) {
  for (const bool fix : {false, true}) {
    GameState s;
    s.cash = 1000;
    s.stations[0] = Station{true, 0x40, 0x0C30};  // large, both extensions
    s.stations[1] = Station{true, 0x00, 0};
    // Stop 3 shares its index with this station. With the switch off, the stop's size is taken
    // from the station's flags, so it costs 2 instead of 1.
    s.stations[3] = Station{false, 0x40, 0};  // inactive, but its size class is read for stop 3
    s.bus_stops[3] = BusStop{true, 0x00};
    s.bus_stops[5] = BusStop{true, 0x05};
    RuleOptions rules;
    rules.fix.stop_upkeep_size = fix;
    economy::station_upkeep(s, rules);
    // The large station with both extensions costs 11 and the small one 3; the inactive station
    // adds nothing.
    EXPECT_EQ(s.expense[0][0][0], 11 + 3);
    EXPECT_EQ(s.expense[1][0][0], (fix ? 1 : 2) + 1);
    // Stations and stops are booked under different first indices but both leave cash: 1000 - 14 -
    // 3 = 983 with the switch off, 984 with it on.
    EXPECT_EQ(s.cash, 1000 - 14 - (fix ? 2 : 3));
  }
}

TEST(SimEconomy, MonthlyValuation) {
  for (const bool fix : {false, true}) {
    GameState s = on(5, 6, 1);
    // 60,000 * 40,000 + 5 is 2,400,000,005, which overflows 32 bits. The share value is capped at
    // 2,000,000,000, while the share count of 60,001 is kept exact.
    s.shares_held[0] = 60000;
    s.share_price[0] = 40000;
    s.shares_held[1] = 1;
    s.share_price[1] = 5;
    s.stations[0] = Station{true, 0x40, 0x1000};
    s.stations[1] = Station{true, 0x00, 0x0040};
    s.bus_stops[0] = BusStop{true, 0x01};
    s.bus_stops[1] = BusStop{true, 0x30};
    s.vehicle_records[0] = VehicleSlot{5, 4};
    s.vehicle_records[7] = VehicleSlot{40, 1};
    // The discount flag stays set in both runs, so the difference in vehicle value comes from
    // vehicle_value_sell_mode alone, which makes the valuation ignore the discount.
    s.vehicle_value_discount = true;
    s.land_sum = 1234;
    s.loan_slots[1].amount = 99;
    RecordingWorld world;
    world.price = 1000;
    world.subsidiary_value = 4321;
    RuleOptions rules;
    rules.fix.vehicle_value_sell_mode = fix;
    economy::assets_monthly_valuation(s, world, rules);
    EXPECT_EQ(s.shares, 2000000000);
    EXPECT_EQ(s.shares_total, 60001);
    EXPECT_EQ(s.buildings, 720000 + 240000 + 2575 + 575);
    const std::int32_t v5 = economy::vehicle_book_value(1000, 5, 4, !fix, 4);
    const std::int32_t v40 = economy::vehicle_book_value(1000, 40, 1, !fix, 4);
    EXPECT_EQ(v5, fix ? 138694 : 83216);
    // The full value is (1000 * -1 / 6 + 1000) * 333 / 4 = 834 * 333 / 4 = 69,430, and the
    // discount leaves 60 percent of it, 41,658. Each integer division drops its remainder, so
    // regrouping the formula would shift the result.
    EXPECT_EQ(v40, fix ? 69430 : 41658);
    EXPECT_EQ(s.vehicles, v5 + v40);
    EXPECT_EQ(s.land, 1234);
    EXPECT_EQ(s.loans, 99);
    EXPECT_EQ(s.subsidiaries, 4321);
  }
  // The last argument is the final divisor. With 10 instead of 4 this gives (-100 + 600) * 333 /
  // 10 = 16,650.
  EXPECT_EQ(economy::vehicle_book_value(600, 40, 1, false, 10), (600 * -1 / 6 + 600) * 333 / 10);
}

TEST(SimEconomy, BalanceSheetWrapsOrSaturates) {
  struct Case {
    bool saturate;
    bool wide;
    std::int64_t aktiva;
    std::int64_t capital;
    std::int64_t profit;
  };
  // Assets are 2,100,000,000 + 100,000,000 = 2,200,000,000. Stored in 32 bits that wraps to
  // 2,200,000,000 - 4,294,967,296 = -2,094,967,296. In the last row cash_64bit takes precedence
  // over saturation, and the full figure is kept.
  const Case cases[] = {
      {false, false, -2094967296LL, -2099967306LL, -2099967306LL},
      {true, false, 2147483647LL, 2147483647LL, 2147483647LL},
      {true, true, 2200000000LL, 2194999990LL, 2194999990LL},
  };
  for (const Case& c : cases) {
    GameState s = on(5, 6, 3);  // June: column 9
    s.cash = 2100000000;
    s.land = 100000000;
    s.limits.saturate_all = c.saturate;
    RuleOptions rules;
    rules.tweak.cash_64bit = c.wide;
    economy::balance_sheet_update(s, rules);
    // Wealth tax is a twentieth of the land and leaves cash out. Income tax is 10 even with no
    // profit, so liabilities come to 5,000,010.
    EXPECT_EQ(s.wealth_tax, 5000000);
    EXPECT_EQ(s.income_tax, 10);
    EXPECT_EQ(s.liabilities[9], 5000010);
    EXPECT_EQ(s.aktiva[9], c.aktiva) << c.saturate << c.wide;
    // In the saturated case capital is clamped on its own from 2,194,999,990. Subtracting the
    // liabilities from the already clamped assets would give 2,142,483,637 instead.
    EXPECT_EQ(s.capital[9], c.capital) << c.saturate << c.wide;
    EXPECT_EQ(s.profit, c.profit) << c.saturate << c.wide;
    EXPECT_EQ(s.min_cash, 2100000000);
  }
  GameState bad = on(5, 6, 3);
  // A month outside the calendar has no column to write to, so the call must leave the whole state
  // untouched.
  bad.month = 13;
  const GameState before = bad;
  economy::balance_sheet_update(bad, RuleOptions{});
  EXPECT_EQ(bad, before);
}

TEST(SimEconomy, BalanceSheetYearToDate) {
  GameState s = on(5, 6, 3);
  s.cash = 1000;
  s.min_cash = 500;
  s.income[0][2][0] = 9000;
  s.income[2][2][0] = 1000;
  s.sales_gain = 500;
  s.expense[1][2][0] = 2000;
  s.expense_loan_interest = 500;
  s.loans = 300;
  s.stammkapital = 100;
  economy::balance_sheet_update(s, RuleOptions{});
  // Revenue is 9,000 + 1,000 + 500 and expenses are 2,000 + 500, which leaves 8,000. Income tax is
  // then 8,000 / 2 + 10 = 4,010, and the loans of 300 bring liabilities to 4,310.
  EXPECT_EQ(s.revenue_col[9], 10500);
  EXPECT_EQ(s.expenses_col[9], 2500);
  EXPECT_EQ(s.ytd_profit, 8000);
  EXPECT_EQ(s.income_tax, 4010);
  EXPECT_EQ(s.liabilities[9], 4310);
  EXPECT_EQ(s.capital[9], 1000 - 4310);
  // Profit here is capital less stammkapital, -3,310 - 100 = -3,410, and is separate from the
  // year-to-date result above.
  EXPECT_EQ(s.profit, 1000 - 4310 - 100);
  // min_cash keeps the lowest balance seen, so the higher cash of 1,000 does not replace 500.
  EXPECT_EQ(s.min_cash, 500);
}

TEST(SimEconomy, LandValuationRows) {
  for (const bool fix : {false, true}) {
    GameState s;
    RecordingWorld world;
    world.land_value = 1000;
    RuleOptions rules;
    rules.fix.land_last_row = fix;
    economy::land_valuation_row(s, world, rules);
    EXPECT_EQ(s.land_row, 0);  // inactive: nothing
    economy::land_valuation_start(s);
    // Each call adds one row worth 1,000. After 127 rows the run ends by itself with the switch
    // off; with land_last_row it stays active for one more row and reaches 128,000.
    for (int i = 0; i < 127; ++i) economy::land_valuation_row(s, world, rules);
    EXPECT_EQ(s.land_valuation_active, fix);
    if (fix) economy::land_valuation_row(s, world, rules);
    EXPECT_FALSE(s.land_valuation_active);
    EXPECT_EQ(s.land, fix ? 128000 : 127000);
  }
}

// The driver's order of the clock and the economy, without the world's per-tick callbacks.
void run_hours_until(GameState& s, World& world, Rng& rng, Events& events, const RuleOptions& rules,
                     const std::function<bool(const GameState&)>& done) {
  // An hour has 312 ticks, and advance returns true only when a new hour begins. The guard stops
  // after 1,000 hours of ticks, so a condition that is never met fails the later checks instead of
  // hanging the test.
  for (int guard = 0; guard < 1000 * 312 && !done(s); ++guard) {
    if (!clock::advance(s, world, events, rules)) continue;
    economy::hourly(s, world, rng, events, rules);
    if (s.hour == 0) economy::daily(s, world, events, rules);
  }
}

TEST(SimEconomy, LandValuationTakes127HoursFromThe20th) {
  GameState s = on(4, 2, 19, 23);
  // This is the last tick of the hour, so the next advance reaches midnight of the 20th.
  s.sub_tick = 311;
  RecordingWorld world;
  Rng rng(1, TermSource::game_clock);
  Events events;
  run_hours_until(s, world, rng, events, RuleOptions{}, [](const GameState& g) { return g.land_valuation_active; });
  EXPECT_EQ(s.day, 20);
  run_hours_until(s, world, rng, events, RuleOptions{}, [](const GameState& g) { return !g.land_valuation_active; });
  EXPECT_EQ(s.month, 2);
  EXPECT_EQ(s.day, 25);
  // From midnight on the 20th, 127 hours are five days and seven hours, which gives the 25th at 7.
  EXPECT_EQ(s.hour, 7);
}

TEST(SimEconomy, JuneTax) {
  struct Case {
    const char* name;
    bool no_tax, no_marker, saturating;
    std::int64_t cash;
    std::int64_t cash_after;
    unsigned milestone;
    bool event;
  };
  // Each row owes 1,000. Tax that cash cannot cover sets milestone_level to 16 unless the marker
  // is switched off. In the wrapping row -2,147,484,000 leaves the 32-bit range and comes back as
  // 2,147,483,296, while saturating_cash holds it at -1,000,000,000. With no_tax the debt is still
  // cleared, but nothing is paid and no event is raised.
  const Case cases[] = {
      {"vanilla", false, false, false, 500, -500, 16, true},
      {"no marker", false, true, false, 500, -500, 0, true},
      {"covered", false, false, false, 5000, 4000, 0, true},
      {"no tax", true, false, false, 500, 500, 0, false},
      {"wraps", false, false, false, -2147483000LL, 2147483296LL, 16, true},
      {"saturating fix", false, false, true, -2147483000LL, -1000000000LL, 16, true},
  };
  for (const Case& c : cases) {
    GameState s = on(5, 6, 1, 9);
    s.cash = c.cash;
    s.tax_due = 1000;
    RuleOptions rules;
    rules.tweak.no_tax = c.no_tax;
    rules.fix.no_milestone_marker = c.no_marker;
    rules.fix.saturating_cash = c.saturating;
    Events events;
    economy::tax_payment_9h(s, events, rules);
    EXPECT_EQ(s.cash, c.cash_after) << c.name;
    EXPECT_EQ(s.milestone_level, c.milestone) << c.name;
    EXPECT_EQ(s.tax_due, 0) << c.name;
    EXPECT_EQ(events.size(), c.event ? 1u : 0u) << c.name;
    if (c.event) {
      EXPECT_EQ(events[0], (Event{EventKind::tax_paid, 1000, 0})) << c.name;
    }
  }
  // Tax waits untouched in May. In July it is dropped without an event, so the debt does not
  // outlive the June payment date.
  GameState may = on(5, 5, 20, 9);
  may.tax_due = 10;
  Events events;
  economy::tax_payment_9h(may, events, RuleOptions{});
  EXPECT_EQ(may.tax_due, 10);
  GameState july = on(5, 7, 1, 9);
  july.tax_due = 10;
  economy::tax_payment_9h(july, events, RuleOptions{});
  EXPECT_EQ(july.tax_due, 0);
  EXPECT_TRUE(events.empty());
  testing::ScriptedHooks hooks;
  // The filter runs before cash is touched, so both the deduction and the queued economy_tax_paid
  // value are the halved 500.
  hooks.answer(HookId::economy_tax_pay, [](std::int64_t value, auto) { return value / 2; });
  RuleOptions rules;
  rules.hooks = &hooks;
  hooks.subscribe(HookId::economy_tax_paid, true);
  GameState filtered = on(5, 6, 1, 9);
  filtered.tax_due = 1000;
  economy::tax_payment_9h(filtered, events, rules);
  EXPECT_EQ(filtered.cash, 12500000 - 500);
  ASSERT_EQ(hooks.queued().size(), 1u);
  EXPECT_EQ(hooks.queued()[0].id, HookId::economy_tax_paid);
  EXPECT_EQ(hooks.queued()[0].args[0], 500);
}

TEST(SimEconomy, TaxAfterALoad) {
  // Loading keeps the tax in April and May, when it is still to be paid, and clears it in the
  // other months listed. keep_tax_on_load adds June to the months that keep it, but not July.
  const std::tuple<unsigned, bool, bool> cases[] = {
      {3, false, true}, {4, false, false}, {5, false, false}, {6, false, true},
      {6, true, false}, {7, true, true},   {10, false, true},
  };
  for (const auto& [month, fix, cleared] : cases) {
    GameState s = on(5, month, 10);
    s.tax_due = 99;
    RuleOptions rules;
    rules.fix.keep_tax_on_load = fix;
    economy::on_game_loaded(s, rules);
    EXPECT_EQ(s.tax_due, cleared ? 0 : 99) << month << " " << fix;
  }
}

TEST(SimEconomy, DepositInterest) {
  struct Case {
    bool no_bankruptcy;
    std::int64_t min_cash;
    std::int64_t interest;
    std::int32_t income_after;
    std::int32_t expense_after;
  };
  // Interest is a thousandth of min_cash, not of the current cash. A negative amount is normally
  // booked as negative income; under no_bankruptcy it becomes a positive loan-interest expense.
  // Cash changes by the same signed amount either way.
  const Case cases[] = {
      {false, 5000000, 5000, 5000, 0},
      {false, -3000000, -3000, -3000, 0},
      {true, -3000000, -3000, 0, 3000},
      {true, 5000000, 5000, 5000, 0},
  };
  for (const Case& c : cases) {
    GameState s = on(5, 6, 24, 11);
    s.cash = 100000;
    s.min_cash = c.min_cash;
    RuleOptions rules;
    rules.tweak.no_bankruptcy = c.no_bankruptcy;
    Events events;
    economy::deposit_interest(s, events, rules);
    EXPECT_EQ(s.cash, 100000 + c.interest);
    EXPECT_EQ(s.interest_income, c.income_after);
    EXPECT_EQ(s.expense_loan_interest, c.expense_after);
    // The minimum is cleared after use, so that the next interest period starts its own.
    EXPECT_EQ(s.min_cash, 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (Event{EventKind::interest_paid, static_cast<std::int32_t>(c.interest), 0}));
  }
}

TEST(SimEconomy, Dividends) {
  // The payment is shares * rate / 2, as the hooked rate below shows: 1000 * 50 / 2 = 25,000. The
  // two amounts here therefore match rates of 28 with the unsigned price change and 17 with the
  // signed one.
  const std::tuple<bool, std::int32_t> cases[] = {{false, 14000}, {true, 8500}};
  for (const auto& [fix, dividend] : cases) {
    GameState s = on(5, 7, 1, 10);
    s.shares_held[2] = 1000;
    s.share_price[2] = 100;
    s.share_price2[2] = 120;  // a fall: 65516 as unsigned, -20 signed
    s.share_price[3] = 500;   // not held: no dividend
    RuleOptions rules;
    rules.fix.dividend_signed_change = fix;
    Events events;
    economy::dividends(s, events, rules);
    EXPECT_EQ(s.cash, 12500000 + dividend) << fix;
    EXPECT_EQ(s.interest_income, dividend);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (Event{EventKind::dividends_paid, dividend, 0}));
  }
  testing::ScriptedHooks hooks;
  hooks.answer(HookId::economy_dividend_rate, [](std::int64_t, auto) { return 50; });
  RuleOptions rules;
  rules.hooks = &hooks;
  GameState s = on(5, 7, 1, 10);
  s.shares_held[2] = 1000;
  Events events;
  economy::dividends(s, events, rules);
  EXPECT_EQ(events[0].a, 25000);
  // The first hook argument is the slot of the share, here 2.
  EXPECT_EQ(hooks.last_args, (std::vector<std::int64_t>{2, 0, 0}));
}

TEST(SimEconomy, IndexDrift) {
  struct Case {
    std::uint8_t phase;
    std::int32_t threshold;
  };
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{3, 0}, Case{4, 0}, Case{7, 0}, Case{0, 100}}) {
    for (std::uint32_t seed = 1; seed < 40; ++seed) {
      GameState s = on(5, 6, 3, 22);
      s.sub_tick = 17;
      s.economy_phase = c.phase;
      RuleOptions rules;
      rules.params.index_drift_threshold = c.threshold;
      Rng rng(seed, TermSource::game_clock);
      // The copy is taken before the call so that the test can make the same draw itself.
      // Comparing the states afterwards shows that the drift consumes exactly one draw, even when
      // the threshold blocks the change.
      Rng copy = rng;
      const int r = copy.random_range(1, 100, static_cast<std::uint16_t>(22 * 312 + 17));
      int expected = 100;
      if (r > c.threshold) {
        // With a draw of 50, phases 0 and 1 step by -150, phases 2 and 3 by -50 and later phases
        // by +100. From 100 this gives -50, held at 5, then 50 and 200. A threshold of 100 blocks
        // every draw, since none exceeds 100.
        const int step = c.phase < 2 ? 3 * r - 300 : c.phase <= 3 ? r - 100 : 200 - 2 * r;
        expected = std::clamp(100 + step, 5, 220);
      }
      economy::economy_index_drift(s, rng, rules);
      EXPECT_EQ(s.economy_index, expected) << int(c.phase) << " seed " << seed;
      EXPECT_EQ(rng.state(), copy.state());
    }
  }
}

TEST(SimEconomy, HourlySchedule) {
  RecordingWorld world;
  Rng rng(1, TermSource::game_clock);
  const RuleOptions rules;
  Events events;
  GameState monday = on(5, 7, 1, 10);
  monday.weekday = 1;
  monday.shares_held[0] = 10;
  economy::hourly(monday, world, rng, events, rules);
  EXPECT_EQ(world.count("market_event"), 1);
  EXPECT_EQ(kinds(events), std::vector<EventKind>{EventKind::dividends_paid});
  events.clear();
  GameState tuesday = on(5, 7, 24, 11);
  tuesday.weekday = 2;
  tuesday.loan_slots[0] = Loan{100, bank::pack_date(5, 7, 24), 5};
  economy::hourly(tuesday, world, rng, events, rules);
  // The world is shared with the Monday run, so a count that is still 1 means Tuesday added no
  // market event.
  EXPECT_EQ(world.count("market_event"), 1);
  // The loan's packed date equals the current day, so it is repaid in this hour, after the
  // interest.
  EXPECT_EQ(kinds(events), (std::vector<EventKind>{EventKind::interest_paid, EventKind::loan_repaid}));
  GameState midnight = on(5, 12, 27, 0);
  midnight.weekday = 2;
  economy::hourly(midnight, world, rng, events, rules);
  EXPECT_EQ(midnight.day_type, 4);
}

}  // namespace
}  // namespace vlk::sim

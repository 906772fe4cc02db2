/*
 * Advances the company's money with the game clock: hourly work makes payments at fixed hours, and
 * daily work closes and opens days, months and fiscal years. Land is summed one row an hour, and
 * the monthly valuation adds buildings, vehicles and shares. balance_sheet_update turns these
 * values and the booked accounts into taxes, liabilities and capital; the April change of year
 * fixes the tax, which is paid on 1 June. All steps share one GameState, so their order within a
 * day decides which period an amount falls in.
 */
#include <vlk/sim/economy.hpp>

#include <algorithm>
#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/sim/bank.hpp>
#include <vlk/sim/clock.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/rng.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/world.hpp>

#include "hook_calls.hpp"

namespace vlk::sim::economy {
namespace {

bool bit(unsigned value, unsigned n) noexcept { return ((value >> n) & 1u) != 0; }

// cash + v for the scheduled payments: clamped under the fix or in saturating mode, else 32-bit.
std::int64_t pay(const GameState& state, std::int64_t v, const RuleOptions& rules) noexcept {
  return cash_plain(state, v, rules.fix.saturating_cash);
}

void close_fiscal_year(GameState& state, World& world, Events& events, const RuleOptions& rules) {
  balance_sheet_update(state, rules);
  const std::int64_t profit = std::int64_t{state.revenue_col[11]} - state.expenses_col[11];
  const int text = profit < 0 ? 0x6d : (profit < state.expenses_col[11] / 10 ? 0x6f : 0x6e);
  VLK_LOG_DEBUG("sim", "annual report: profit={} expenses={} text={:#x}", profit, state.expenses_col[11], text);
  detail::raise(events, rules, Event{EventKind::annual_report, sat32(profit), text});
  world.on_fiscal_year_close(state);
}

void open_fiscal_year(GameState& state, const RuleOptions& rules) {
  accounts_roll(state, 2);
  // balance_sheet_update stores liabilities as income tax plus wealth tax plus loans, so taking
  // the loans off leaves the two taxes: 5500 with loans of 5000 gives 500 due. A subscribed mod
  // may replace the result.
  const std::int64_t tax = detail::filtered(rules, HookId::economy_tax_due,
                                            wrap32(std::int64_t{state.liabilities[11]} - state.loans),
                                            {state.liabilities[11], state.loans}, state);
  state.tax_due = static_cast<std::int32_t>(tax);
  VLK_LOG_DEBUG("sim", "tax due fixed: {} (liabilities {} - loans {})", state.tax_due, state.liabilities[11], state.loans);
  // Shifts the history up by one place and drops the last entry. Copying from the back is needed
  // because the ranges overlap; slot 0 keeps its old value until it is written again.
  std::copy_backward(state.population_history.begin(), state.population_history.end() - 1,
                     state.population_history.end());
  for (std::size_t col = 0; col < 11; ++col) {
    state.revenue_col[col] = 0;
    state.liabilities[col] = 0;
    state.expenses_col[col] = 0;
    state.capital[col] = 0;
    state.aktiva[col] = 0;
  }
  // These running accounts feed revenue and expenses in balance_sheet_update, so without the reset
  // last year's amounts would count towards the new year's profit and tax.
  state.expense_loan_interest = 0;
  state.sales_gain = 0;
  state.interest_income = 0;
  state.expense_misc = 0;
  state.expense_fees = 0;
}

}  // namespace

void hourly(GameState& state, World& world, Rng& rng, Events& events, const RuleOptions& rules) {
  VLK_LOG_SCOPE("sim_hourly", "date={}-{}-{} hour={} cash={}", state.year, state.month, state.day, state.hour, state.cash);
  switch (state.hour) {
    case 0: state.day_type = clock::calendar_day_type(state, rules); break;
    case 9: tax_payment_9h(state, events, rules); break;
    case 10:
      if (state.weekday == 1) world.on_market_event(state);
      if (state.day == 1 && state.month == 7) dividends(state, events, rules);
      break;
    case 11:
      if (state.day == 24) deposit_interest(state, events, rules);
      bank::process_loans_11h(state, events, rules);
      break;
    case 22: economy_index_drift(state, rng, rules); break;
    default: break;
  }
  // Returns at once unless a sweep is active. At one row an hour, 127 rows take 5 days and 7
  // hours, so a sweep begun on the 20th is over before the next month's valuation.
  land_valuation_row(state, world, rules);
  world.on_hour(state);
}

// Runs the month's closing work before any account is rolled, then the rolls, then the new day's
// upkeep and balance sheet. During start_new_game the flag new_game_setup holds back the monthly
// payment and the annual report, as no month or year has gone by yet.
void daily(GameState& state, World& world, Events& events, const RuleOptions& rules) {
  VLK_LOG_SCOPE("sim_daily", "date={}-{}-{} cash={}", state.year, state.month, state.day, state.cash);
  const bool first = state.day == 1;
  const bool fiscal = first && state.month == 4;
  if (first) {
    if (rules.tweak.monthly_payment && !state.new_game_setup) {
      const std::int64_t before = state.cash;
      state.cash = cash_sat(state, rules.tweak.monthly_payment_amount);
      VLK_LOG_DEBUG("sim", "tweak.monthly_payment: cash {} -> {}", before, state.cash);
    }
    std::vector<SubsidiaryMonth> months;
    world.subsidiary_month_results(months);
    for (std::size_t i = 0; i < months.size(); ++i) {
      const SubsidiaryMonth& entry = months[i];
      // The booking nets to r * 100: with m = 50 and r = 20, income is 5000 and expense 3000, a
      // gain of 2000. A mod can change r but not m, so its change shows up on the expense side; r
      // above m makes the expense negative.
      const std::int64_t r = detail::filtered(rules, HookId::economy_monthly_result, entry.r,
                                              {static_cast<std::int64_t>(i), entry.m}, state);
      book_income(state, Category::subsidiaries, wrap32(std::int64_t{entry.m} * 100));
      book_expense(state, Category::subsidiaries, wrap32((entry.m - r) * 100));
    }
    // Must come before the close, because the closing balance sheet reads the asset values and
    // loans set here.
    assets_monthly_valuation(state, world, rules);
    if (fiscal && !state.new_game_setup) close_fiscal_year(state, world, events, rules);
  }
  world.on_daily_start(state);
  accounts_roll(state, 0);
  if (state.weekday == 5) world.on_weekday5(state);
  if (state.day == 20) land_valuation_start(state);
  if (first) {
    world.on_month_start(state);
    const int lowered = state.subsidiary_sales - 3 - (world.learning_mode() ? 1 : 0);
    state.subsidiary_sales = static_cast<std::int16_t>(std::max(0, lowered));
    accounts_roll(state, 1);
    if (fiscal) open_fiscal_year(state, rules);
  }
  // Upkeep is booked after the rolls, so it belongs to the day that begins, and the balance sheet
  // comes last so that it includes it.
  station_upkeep(state, rules);
  balance_sheet_update(state, rules);
}

void station_upkeep(GameState& state, const RuleOptions& rules) {
  const RuleParams& p = rules.params;
  std::int64_t station_sum = 0;
  std::int64_t stop_sum = 0;
  for (const Station& station : state.stations) {
    if (!station.active) continue;
    // Bit 6 of byte3 selects the large rate. Each surcharge below needs both of its bits set, and
    // the two add up, so a station pays zero, one or two extras.
    std::int32_t cost = bit(station.byte3, 6) ? p.upkeep_station_large : p.upkeep_station_small;
    if (bit(station.word3a, 4) && bit(station.word3a, 5)) cost += p.upkeep_station_extra;
    if (bit(station.word3a, 10) && bit(station.word3a, 11)) cost += p.upkeep_station_extra;
    book_expense(state, Category::trains, cost);
    station_sum += cost;
  }
  for (std::size_t i = 0; i < state.bus_stops.size(); ++i) {
    if (!state.bus_stops[i].active) continue;
    // The DOS game reads the size class from the station summary with the same index.
    const std::uint8_t sized = rules.fix.stop_upkeep_size ? state.bus_stops[i].byte3 : state.stations[i].byte3;
    // The size class is bits 4 to 6: 0x35 gives 3 and pays the small rate, 0x40 gives 4 and pays
    // the large one.
    const unsigned size = (sized >> 4) & 7u;
    const std::int32_t cost = size < 4 ? p.upkeep_stop_small : p.upkeep_stop_large;
    book_expense(state, Category::buses, cost);
    stop_sum += cost;
  }
  VLK_LOG_DEBUG("sim", "station_upkeep stations={} stops={} cash={}", station_sum, stop_sum, state.cash);
}

std::int32_t vehicle_book_value(std::uint16_t price, std::uint8_t model, std::uint8_t cars, bool discount,
                                std::int32_t divisor) noexcept {
  if (divisor == 0) return 0;
  const std::int64_t per_car = model <= 32 ? 3 : 6;
  // The price covers two cars and each further car adds a third of it, or a sixth for models above
  // 32; fewer than two lower it. With price 300, model 10, 5 cars and divisor 1000: 300 * 3 / 3 +
  // 300 = 600, times 333 / 1000 = 199, or 119 with the discount. Each division truncates, so their
  // order matters.
  std::int64_t v = (std::int64_t{price} * (std::int64_t{cars} - 2) / per_car + price) * 333 / divisor;
  if (discount) v = v * 6 / 10;
  return wrap32(v);
}

void assets_monthly_valuation(GameState& state, World& world, const RuleOptions& rules) {
  VLK_LOG_SCOPE("assets_monthly_valuation", "date={}-{}-{} cash={}", state.year, state.month, state.day, state.cash);
  const RuleParams& p = rules.params;
  std::int64_t shares = 0;
  std::uint16_t held = 0;
  for (std::size_t i = 0; i < state.shares_held.size(); ++i) {
    shares = std::min<std::int64_t>(shares + std::int64_t{state.shares_held[i]} * state.share_price[i], 2000000000);
    held = static_cast<std::uint16_t>(held + state.shares_held[i]);
  }
  state.shares_total = held;
  state.shares = static_cast<std::int32_t>(shares);
  state.loans = bank::loans_total(state);
  // Takes the sum of the last land sweep, which has to be finished by now; during a sweep land_sum
  // holds only the rows done so far.
  state.land = state.land_sum;

  std::int64_t buildings = 0;
  for (const Station& station : state.stations) {
    if (!station.active) continue;
    std::int64_t v = bit(station.byte3, 6) ? p.value_station_large : p.value_station_small;
    // Bit 12 is tested first, so a station with both bits counts three times its base value, not
    // six.
    if (bit(station.word3a, 12))
      v *= 3;
    else if (bit(station.word3a, 6))
      v *= 2;
    buildings = clamp9(buildings + v);
  }
  for (const BusStop& stop : state.bus_stops) {
    if (!stop.active) continue;
    buildings = clamp9(buildings + ((stop.byte3 & 15u) != 0 ? p.value_stop_built : p.value_stop_plain));
  }
  state.buildings = static_cast<std::int32_t>(buildings);

  const bool discount = state.vehicle_value_discount && !rules.fix.vehicle_value_sell_mode;
  const std::int32_t divisor = money_divisor(p);
  std::int64_t vehicles = 0;
  for (const VehicleSlot& slot : state.vehicle_records) {
    if (slot.model == 0) continue;
    vehicles = clamp9(vehicles + vehicle_book_value(world.vehicle_price(slot.model), slot.model, slot.b, discount, divisor));
  }
  state.vehicles = static_cast<std::int32_t>(vehicles);
  state.subsidiaries = world.subsidiary_value_total();
  VLK_LOG_DEBUG("sim", "assets: land={} buildings={} vehicles={} subsidiaries={} shares={} loans={} (held {})", state.land,
                state.buildings, state.vehicles, state.subsidiaries, state.shares, state.loans, state.shares_total);
}

void balance_sheet_update(GameState& state, const RuleOptions& rules) {
  VLK_LOG_SCOPE("balance_sheet_update", "date={}-{}-{} cash={}", state.year, state.month, state.day, state.cash);
  if (state.month < 1 || state.month > 12) {
    VLK_LOG_FATAL("sim", "balance_sheet_update: invalid month {} (year {} day {} cash {})", state.month, state.year,
                  state.day, state.cash);
    return;
  }
  const RuleParams& p = rules.params;
  const unsigned col = month_column(state.month);
  const bool saturate = state.limits.saturate_all;
  const bool wide = rules.tweak.cash_64bit;
  const auto cut = [saturate](std::int64_t v) { return saturate ? sat32(v) : wrap32(v); };

  std::int64_t revenue = std::int64_t{state.interest_income} + state.sales_gain;
  std::int64_t expenses = std::int64_t{state.expense_fees} + state.expense_misc + state.expense_loan_interest;
  for (std::size_t c = 0; c < 3; ++c) {
    revenue += state.income[c][2][0];
    expenses += state.expense[c][2][0];
  }
  state.revenue_col[col] = cut(revenue);
  state.expenses_col[col] = cut(expenses);
  state.ytd_profit = cut(revenue - expenses);

  std::int64_t assets = add64(state.cash, std::int64_t{state.land} + state.buildings + state.vehicles +
                                              state.subsidiaries + state.shares);
  if (!saturate) assets = wrap32(assets);
  // A loss counts as zero profit, so the minimum is still due: with divisor 2 and minimum 100, a
  // profit of 1000 is taxed 600 and a loss 100.
  const std::int64_t income_tax =
      cut(std::int64_t{std::max(state.ytd_profit, 0)} / p.tax_income_divisor + p.tax_income_minimum);
  // Removing shares, vehicles and cash leaves land, buildings and subsidiaries as the taxed
  // wealth. Loans are not deducted from it.
  const std::int64_t taxed_wealth = cut(assets - state.shares - state.vehicles - state.cash);
  const std::int64_t wealth_tax = cut(taxed_wealth / p.tax_wealth_divisor);
  const std::int64_t liabilities = cut(income_tax + wealth_tax + state.loans);
  std::int64_t capital = assets - liabilities;
  std::int64_t profit = capital - state.stammkapital;
  if (!wide) {
    // Saturation cuts profit first and rebuilds capital from it, so the two still differ by
    // stammkapital unless the second cut takes effect. Wrapping treats each value by itself.
    if (saturate) {
      profit = sat32(profit);
      capital = sat32(profit + state.stammkapital);
    } else {
      capital = wrap32(capital);
      profit = wrap32(profit);
    }
  }
  state.liabilities[col] = static_cast<std::int32_t>(liabilities);
  state.capital[col] = capital;
  state.profit = profit;
  state.aktiva[col] = (saturate && !wide) ? sat32(assets) : assets;
  state.income_tax = static_cast<std::int32_t>(income_tax);
  state.wealth_tax = static_cast<std::int32_t>(wealth_tax);
  // A min_cash of 0 means that no low is recorded yet, which is how deposit_interest leaves it.
  // Cash of 500, 300 and 400 on three days gives 300, the base of the next interest.
  if (state.min_cash == 0 || state.min_cash > state.cash) state.min_cash = state.cash;
  VLK_LOG_DEBUG("sim",
                "balance col={} revenue={} expenses={} ytd={} aktiva={} income_tax={} wealth_tax={} liabilities={} "
                "profit={} min_cash={}",
                col, state.revenue_col[col], state.expenses_col[col], state.ytd_profit, state.aktiva[col],
                state.income_tax, state.wealth_tax, state.liabilities[col], state.profit, state.min_cash);
}

void land_valuation_start(GameState& state) {
  VLK_LOG_DEBUG("sim", "land valuation starts (day {} month {} year {})", state.day, state.month, state.year);
  state.land_valuation_active = true;
  state.land_sum = 0;
  state.land_row = 0;
}

void land_valuation_row(GameState& state, World& world, const RuleOptions& rules) {
  if (!state.land_valuation_active) return;
  const std::int32_t v = world.land_row_value(state.land_row);
  state.land_sum = clamp9(std::int64_t{state.land_sum} + v);
  VLK_LOG_TRACE("sim", "land row {} value {} sum {}", state.land_row, v, state.land_sum);
  ++state.land_row;
  const unsigned rows = rules.fix.land_last_row ? 128 : 127;
  if (state.land_row >= rows) {
    state.land_valuation_active = false;
    state.land = state.land_sum;
    VLK_LOG_DEBUG("sim", "land valuation done: land={} ({}-{}-{} {}:00)", state.land, state.year, state.month, state.day,
                  state.hour);
  }
}

void tax_payment_9h(GameState& state, Events& events, const RuleOptions& rules) {
  // The amount fixed on 1 April has to live through May to be paid on 1 June, so it is cleared
  // only outside April to June.
  if (state.month < 4 || state.month > 6) {
    state.tax_due = 0;
    return;
  }
  if (state.month != 6 || state.day != 1) return;
  const std::int64_t due =
      detail::filtered(rules, HookId::economy_tax_pay, state.tax_due, {state.tax_due, state.cash}, state);
  if (rules.tweak.no_tax) {
    VLK_LOG_DEBUG("sim", "tax: tweak.no_tax, due {} not paid", due);
  } else {
    // Too little cash does not stop the payment: cash may go below zero, and level 16 marks this
    // until cash_milestones turns it back into level 4.
    if (state.cash < due && !rules.fix.no_milestone_marker) state.milestone_level = 16;
    const std::int64_t before = state.cash;
    state.cash = pay(state, -due, rules);
    VLK_LOG_DEBUG("sim", "tax paid: due={} cash {} -> {}", due, before, state.cash);
    detail::raise(events, rules, Event{EventKind::tax_paid, static_cast<std::int32_t>(due), 0});
  }
  state.tax_due = 0;
}

void on_game_loaded(GameState& state, const RuleOptions& rules) {
  // Payment falls on 1 June at 9:00, so a game loaded earlier that day keeps its debt only when
  // June counts as a valid month.
  const unsigned last_month = rules.fix.keep_tax_on_load ? 6 : 5;
  if (state.month < 4 || state.month > last_month) {
    VLK_LOG_DEBUG("sim", "game loaded in month {}: tax due {} cleared (quirk 7)", state.month, state.tax_due);
    state.tax_due = 0;
  }
}

void deposit_interest(GameState& state, Events& events, const RuleOptions& rules) {
  // Interest rests on the lowest cash recorded since the last payment, not on today's: a low of
  // 10000 with divisor 200 gives 50, and a negative low gives a charge.
  const std::int64_t interest =
      detail::filtered(rules, HookId::economy_deposit_interest, sat32(state.min_cash / rules.params.interest_divisor),
                       {state.min_cash}, state);
  VLK_LOG_DEBUG("sim", "deposit interest: min_cash={} interest={} cash={}", state.min_cash, interest, state.cash);
  state.cash = pay(state, interest, rules);
  // The charge becomes a positive expense here, while the other branch lowers revenue by it;
  // barring overflow, the profit is the same either way.
  if (interest < 0 && rules.tweak.no_bankruptcy) {
    VLK_LOG_DEBUG("sim", "overdraft interest: {} booked as interest expense", -interest);
    state.expense_loan_interest = money_add(state, state.expense_loan_interest, -interest);
  } else {
    state.interest_income = money_add(state, state.interest_income, interest);
  }
  state.min_cash = 0;
  detail::raise(events, rules, Event{EventKind::interest_paid, static_cast<std::int32_t>(interest), 0});
}

void dividends(GameState& state, Events& events, const RuleOptions& rules) {
  const RuleParams& p = rules.params;
  std::int32_t total = 0;
  for (std::size_t i = 0; i < state.shares_held.size(); ++i) {
    if (state.shares_held[i] == 0) continue;
    const int price = state.share_price[i];
    const int price2 = state.share_price2[i];
    int change = price - price2;
    // The DOS game takes the change as unsigned: a fall reads as a large rise.
    if (!rules.fix.dividend_signed_change) change = change & 0xFFFF;
    const std::int64_t vanilla_rate =
        clamp_to(std::int64_t{change} / p.dividend_divisor + p.dividend_base, p.dividend_rate_min, p.dividend_rate_max);
    // The clamp lies before the filter, so a rate returned by a mod is used as it is.
    const std::int64_t rate = detail::filtered(rules, HookId::economy_dividend_rate, vanilla_rate,
                                               {static_cast<std::int64_t>(i), price, price2}, state);
    // The product is wrapped to 32 bits before the division: 1000 shares at 5 each and rate 20
    // make 100000, then 1000.
    const std::int32_t dividend = wrap32(std::int64_t{state.shares_held[i]} * p.dividend_per_share * rate) / 100;
    VLK_LOG_TRACE("sim", "dividend company={} held={} price={} price2={} r={} -> {}", i, state.shares_held[i], price,
                  price2, rate, dividend);
    total = money_add(state, total, dividend);
  }
  VLK_LOG_DEBUG("sim", "dividends total={} cash={}", total, state.cash);
  state.cash = pay(state, total, rules);
  state.interest_income = money_add(state, state.interest_income, total);
  detail::raise(events, rules, Event{EventKind::dividends_paid, total, 0});
}

void economy_index_drift(GameState& state, Rng& rng, const RuleOptions& rules) {
  const RuleParams& p = rules.params;
  const int r = rng.random_range(1, 100, Rng::game_clock_term(state.hour, state.sub_tick));
  std::int64_t index = state.economy_index;
  if (r > p.index_drift_threshold) {
    // The step is 0 at r = 100 and grows in size as r falls. At r = 80 it is -60 for phases below
    // 2, -20 for 2 and 3, and +40 above.
    std::int64_t step = 0;
    if (state.economy_phase < 2)
      step = 3 * r - 300;
    else if (state.economy_phase <= 3)
      step = r - 100;
    else
      step = 200 - 2 * r;
    index = clamp_to(index + step, p.index_min, p.index_max);
  }
  VLK_LOG_DEBUG("sim", "economy index drift: r={} phase={} index {} -> {}", r, state.economy_phase, state.economy_index,
                index);
  state.economy_index = static_cast<std::int16_t>(index);
}

}  // namespace vlk::sim::economy

/*
 * Decides whether the game goes on, keeps the cash and track milestones, and sets up a new game.
 * check_game_end tests the win first, then takeover, year limit and bankruptcy, and only a game
 * that survives these and is not in fast forward reaches the milestone steps. start_new_game fills
 * the state from map values and runs one daily step under new_game_setup, so that the balance
 * sheet and tax exist before play begins.
 */
#include <vlk/core/log.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/economy.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/world.hpp>

#include "hook_calls.hpp"

namespace vlk::sim::economy {
namespace {

// Indexed by the reason code that check_game_end passes to lose, so the order must match.
constexpr const char* kLossReasons[3] = {"bankrupt (cash <= 0)", "year 999 rolled over (game-over bit)",
                                         "hostile takeover (news 0x17 set the game-over bit)"};

Outcome lose(GameState& state, Events& events, int reason) {
  state.fast_forward = false;
  VLK_LOG_INFO("sim", "game lost, reason {} = {}: cash {} units, Tarvo shares held {}, {:03}-{:02}-{:02} {:02}:00", reason,
               kLossReasons[reason], state.cash, state.shares_held[0], state.year, state.month, state.day, state.hour);
  // Appended directly rather than through detail::raise, so the mods' queue does not get it from
  // here.
  events.push_back(Event{EventKind::game_lost, sat32(state.cash), reason});
  return Outcome::lost;
}

void cap_cash(GameState& state, const RuleOptions& rules, bool win_ends_game) {
  // Anything above 2000000000 is set back to it; the limit applies only where reaching the win
  // cash does not end the game and cash is not 64-bit.
  if (!win_ends_game && !rules.tweak.cash_64bit && state.cash > 1999999999) state.cash = 2000000000;
}

void cash_milestones(GameState& state, Events& events, const RuleOptions& rules) {
  const RuleParams& p = rules.params;
  unsigned level = state.milestone_level;
  bool up_test = true;
  bool down_test = true;
  std::int32_t up = 0;
  std::int32_t down = 0;
  if (level > 5) {
    // The marks of an unpaid tax (16) or loan repayment (17) fall back to level 4.
    level = 4;
    state.milestone_level = 4;
    up = p.milestone_up[4];
    down = p.milestone_down[3];
  } else if (level == 5) {
    up_test = false;
    down = p.milestone_down[4];
  } else if (level == 0) {
    up = p.milestone_up[0];
    down_test = false;
  } else {
    // Level n climbs above milestone_up[n] and drops below milestone_down[n - 1]; levels 0 and 5
    // lack one side, which keeps both indices in range. A call moves one level at most, so a big
    // jump in cash takes several calls.
    up = p.milestone_up[level];
    down = p.milestone_down[level - 1];
  }
  if (up_test && state.cash > up) {
    const std::int32_t billions = kMilestoneMessages[level];
    VLK_LOG_DEBUG("sim", "milestone up: level {} -> {} (cash {}, {} billion)", level, level + 1, state.cash, billions);
    detail::raise(events, rules, Event{EventKind::milestone, billions, 0});
    state.milestone_level = static_cast<std::uint16_t>(level + 1);
  } else if (down_test && state.cash < down) {
    VLK_LOG_DEBUG("sim", "milestone down: level {} -> {} (cash {})", level, level - 1, state.cash);
    state.milestone_level = static_cast<std::uint16_t>(level - 1);
  }
}

void track_milestones(GameState& state, Events& events, const RuleOptions& rules) {
  const RuleParams& p = rules.params;
  const unsigned m = state.milestone2_level;
  const auto length = static_cast<std::int16_t>(state.track_length);
  if (m > 4) {
    // An out-of-range level is walked down by one per call, 7 to 6 to 5 to 4, and one with the top
    // bit set goes straight to 0; no length is tested on the way.
    const unsigned fixed = (m & 0x8000u) != 0 ? 0 : m - 1;
    VLK_LOG_DEBUG("sim", "track milestone: level {} out of range -> {}", m, fixed);
    state.milestone2_level = static_cast<std::uint16_t>(fixed);
    return;
  }
  if (m < 4 && length > p.milestone2_length[m]) {
    state.milestone2_level = static_cast<std::uint16_t>(m + 1);
    VLK_LOG_DEBUG("sim", "track milestone up: level {} (track length {})", m + 1, length);
    events.push_back(Event{EventKind::milestone2, static_cast<std::int32_t>(m + 1), length});
  }
  // Level 0 has nothing below it, and the index m - 1 would run out of range.
  if (m == 0) return;
  if (length < p.milestone2_down[m - 1]) {
    state.milestone2_level = static_cast<std::uint16_t>(m - 1);
    VLK_LOG_DEBUG("sim", "track milestone down: level {} -> {} (track length {})", m, m - 1, length);
  }
}

}  // namespace

Outcome check_game_end(GameState& state, Events& events, const RuleOptions& rules, World* world) {
  VLK_LOG_SCOPE("check_game_end", "cash={} level={} year_overflow={} takeover={}", state.cash, state.milestone_level,
                state.year_overflow, state.takeover);
  const TweakOptions& t = rules.tweak;
  const bool win_ends_game = currency_rules(rules.params.currency).win_ends_game;
  // With win_ends_game off, the news call repeats on each check while cash stays at or above the
  // win mark, and the loss tests still follow.
  if (state.cash >= rules.params.win_cash && !t.no_win) {
    if (win_ends_game) {
      VLK_LOG_INFO("sim", "game won: cash {} units", state.cash);
      events.push_back(Event{EventKind::game_won, sat32(state.cash), 0});
      return Outcome::won;
    }
    VLK_LOG_DEBUG("sim", "win cash reached ({} units): news 0x3A, the floppy edition plays on", state.cash);
    if (world != nullptr) world->on_win_news(state);
  }
  bool cap = false;
  if (state.takeover) {
    if (state.cash > 0) {
      if (!t.no_takeover) return lose(state, events, 2);
      cap = true;
    } else if (t.no_bankruptcy) {
      if (!t.no_takeover) return lose(state, events, 2);
    } else {
      // With cash at 0 or below, a takeover that the tweak disables still ends the game, as
      // bankruptcy (0); otherwise the takeover is the reason (2).
      return lose(state, events, t.no_takeover ? 0 : 2);
    }
  } else {
    if (state.year_overflow && !t.no_year_limit) return lose(state, events, 1);
    if (state.cash > 0)
      cap = true;
    else if (!t.no_bankruptcy)
      return lose(state, events, 0);
  }
  if (cap) cap_cash(state, rules, win_ends_game);
  if (state.fast_forward) return Outcome::running;
  cash_milestones(state, events, rules);
  track_milestones(state, events, rules);
  return Outcome::running;
}

void start_new_game(GameState& state, World& world, Events& events, const NewGameMapValues& values,
                    const RuleOptions& rules) {
  VLK_LOG_SCOPE("start_new_game", "stammkapital={} profit={} loans={} scenario={} weekday={}", values.stammkapital,
                values.profit, values.loans, values.scenario, state.weekday);
  const RuleParams& p = rules.params;
  const std::int32_t d = p.newgame_map_divisor;
  for (SuperProject& project : state.super_projects)
    if (project.state == 0) project.level = -1;
  state.cash = values.start_cash.value_or(p.newgame_cash);
  if (rules.tweak.start_capital) {
    VLK_LOG_INFO("sim", "tweak.start_capital: start cash {} units instead of {}", rules.tweak.start_capital_amount,
                 state.cash);
    state.cash = rules.tweak.start_capital_amount;
  }
  state.stammkapital = values.stammkapital / d;
  state.profit = values.profit / d;
  state.loans = values.loans / d;
  // Loan slots are scaled like the total above, because assets_monthly_valuation recomputes
  // state.loans through bank::loans_total.
  for (Loan& loan : state.loan_slots) loan.amount /= d;
  state.sales_gain = 0;
  world.on_new_game_list(state);
  const std::array<unsigned, 3> date = values.start_date.value_or(std::array<unsigned, 3>{1, 4, 1});
  state.year = static_cast<std::uint16_t>(date[0]);
  state.month = static_cast<std::uint16_t>(date[1]);
  state.day = static_cast<std::uint16_t>(date[2]);
  state.season = 0;
  state.hour = 0;
  state.sub_tick = 0;
  state.subsidiary_sales = 0;
  // The valuation reads share and vehicle prices, so this hook has to run before it.
  world.on_new_game_prices(state);
  assets_monthly_valuation(state, world, rules);
  state.new_game_setup = true;
  daily(state, world, events, rules);
  state.year_overflow = false;
  state.milestone_level = 0;
  state.takeover = false;
  state.new_game_setup = false;
  // The range test must come first, as scenario 0 would index below the table; an entry of 0
  // leaves the holding unchanged.
  if (values.scenario >= 1 && values.scenario <= 10 && p.scenario_held_shares[values.scenario - 1] != 0)
    state.shares_held[0] = scenario_share_count(values.scenario, p);
  world.on_new_game_shares(state);
  // daily has just filled this month's column, so a start in April or May owes the tax part of its
  // liabilities on 1 June. This replaces any amount that open_fiscal_year set from column 11.
  state.tax_due = (state.month == 4 || state.month == 5)
                      ? wrap32(std::int64_t{state.liabilities[month_column(state.month)]} - state.loans)
                      : 0;
  VLK_LOG_DEBUG("sim", "new game: cash {} tax due {} weekday {} held Tarvo {}", state.cash, state.tax_due, state.weekday,
                state.shares_held[0]);
}

std::uint16_t scenario_share_count(unsigned scenario, const RuleParams& params) noexcept {
  if (scenario < 1 || scenario > 10) return 0;
  return static_cast<std::uint16_t>(params.scenario_held_shares[scenario - 1] & 0xFFFF);
}

}  // namespace vlk::sim::economy

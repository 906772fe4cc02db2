/*
 * Does the arithmetic for cash and the income and expense counters. Bookings and cash adds meet in
 * add64, and the result is then fitted to the limits that apply_rule_limits has copied from the
 * rule options into the state. It therefore has to run before the first booking and again after a
 * rule change. accounts_roll closes a period by moving its figures one age back.
 */
#include <vlk/sim/money.hpp>

#include <algorithm>

#include <vlk/core/log.hpp>
#include <vlk/sim/rule_options.hpp>

namespace vlk::sim::economy {

// Saturates instead of overflowing. Overflow needs two operands of the same sign, so the sign of b
// alone tells which end was passed.
std::int64_t add64(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t out = 0;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

void apply_rule_limits(GameState& state, const RuleOptions& rules) noexcept {
  const std::int64_t max = rules.cash_max();
  state.limits.cash_max = max;
  // The lower limit may not exceed the upper one, or clamping would have no valid range: a cap of
  // 1000 with a configured minimum of 2000 gives 1000 for both.
  state.limits.cash_min = std::min<std::int64_t>(max, rules.params.cash_min);
  state.limits.saturate_all = rules.saturating_money();
}

std::int64_t cash_sat(const GameState& state, std::int64_t v) noexcept {
  return clamp_to(add64(state.cash, v), state.limits.cash_min, state.limits.cash_max);
}

std::int64_t cash_plain(const GameState& state, std::int64_t v, bool saturate) noexcept {
  // Either the caller or the rule set can ask for the limits; without both, cash_min and cash_max
  // play no part.
  if (saturate || state.limits.saturate_all) return cash_sat(state, v);
  return wrap32(add64(state.cash, v));
}

std::int32_t money_add(const GameState& state, std::int32_t a, std::int64_t v) noexcept {
  const std::int64_t sum = add64(a, v);
  return state.limits.saturate_all ? sat32(sum) : wrap32(sum);
}

void book_income(GameState& state, Category category, std::int32_t v) {
  VLK_LOG_TRACE("sim", "book_income cat={} v={} cash={}", static_cast<unsigned>(category), v, state.cash);
  state.cash = cash_sat(state, v);
  auto& counters = state.income[static_cast<std::size_t>(category)];
  for (auto& period : counters) period[0] = clamp9(std::int64_t{period[0]} + v);
}

void book_expense(GameState& state, Category category, std::int32_t v) {
  VLK_LOG_TRACE("sim", "book_expense cat={} v={} cash={}", static_cast<unsigned>(category), v, state.cash);
  // Widening comes before the minus sign, because the negative of the smallest 32-bit number does
  // not fit 32 bits.
  state.cash = cash_sat(state, -std::int64_t{v});
  auto& counters = state.expense[static_cast<std::size_t>(category)];
  for (auto& period : counters) period[0] = clamp9(std::int64_t{period[0]} + v);
}

// Valid periods are 0, 1 and 2; for others the accounts stay unchanged.
void accounts_roll(GameState& state, unsigned period) {
  if (period > 2) {
    VLK_LOG_FATAL("sim", "accounts_roll: invalid period {} (year {} month {} day {})", period, state.year, state.month,
                  state.day);
    return;
  }
  VLK_LOG_TRACE("sim", "accounts_roll period={} cash={}", period, state.cash);
  const auto shift = [](auto& ages, auto fresh) {
    // Source and target overlap, so copying has to start at the end. With ages 7, 5, 3 and fresh 0
    // the result is 0, 7, 5, and the oldest figure drops out.
    std::copy_backward(ages.begin(), ages.end() - 1, ages.end());
    ages[0] = fresh;
  };
  shift(state.cash_hist[period], state.cash);
  for (std::size_t c = 0; c < 3; ++c) {
    shift(state.income[c][period], std::int32_t{0});
    shift(state.expense[c][period], std::int32_t{0});
  }
}

}  // namespace vlk::sim::economy

#pragma once
// The bank: when the player may do business with it, at which rate, how much credit is left, and
// the five loan slots. Interest is paid in advance when a loan is taken; the whole amount is
// repaid on the due date.
#include <cstdint>

#include <vlk/sim/game_state.hpp>

namespace vlk::sim {

struct RuleOptions;
struct RuleParams;

namespace bank {

enum class Refusal : std::uint8_t { none = 0, day_type = 1, before_hours = 2, after_hours = 3, event_closed = 4 };

struct Opening {
  Refusal refusal = Refusal::none;
  int text = 0;  // the DOS game's message: the day type, 8 before hours, 7 after hours, else 0
  std::int32_t rate = 0;
  bool operator==(const Opening&) const = default;
};

enum class LoanResult : std::uint8_t { ok = 0, amount_zero = 1, rich = 2, no_slot = 3, over_limit = 4 };

struct LoanOutcome {
  LoanResult result = LoanResult::ok;
  int slot = -1;
  std::int32_t interest = 0;  // taken in advance
  bool big_loan_news = false;
  bool operator==(const LoanOutcome&) const = default;
};

// Opens the bank; sets `bank_rate` when open.
Opening open(GameState& state, const RuleOptions& rules);
std::int32_t loan_rate(const GameState& state, const RuleParams& params);
std::int32_t loans_total(const GameState& state) noexcept;
std::int32_t vanilla_loan_limit(const GameState& state, const RuleOptions& rules);
std::int32_t loan_limit(const GameState& state, const RuleOptions& rules);
std::int32_t loan_interest(const GameState& state, int amount, int rate, unsigned term, const RuleParams& params);
// Takes a loan of `amount` for `term` years at the current `bank_rate`.
LoanOutcome take_loan(GameState& state, int amount, unsigned term, const RuleOptions& rules);
void compact_loans(GameState& state) noexcept;
unsigned date_sub_14_days(unsigned packed) noexcept;
unsigned effective_due(unsigned due, const RuleOptions& rules) noexcept;
// The daily service at 11:00: reminders 14 days ahead and repayments on the due date.
void process_loans_11h(GameState& state, Events& events, const RuleOptions& rules);

constexpr unsigned pack_date(unsigned year, unsigned month, unsigned day) noexcept {
  return year << 16 | month << 8 | day;
}

}  // namespace bank
}  // namespace vlk::sim

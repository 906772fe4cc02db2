#pragma once
// Money primitives: every change of the company's money goes through these, so that the limits of
// the game state and the DOS game's 32-bit arithmetic are applied in one place.
#include <cstdint>
#include <limits>

#include <vlk/sim/game_state.hpp>

namespace vlk::sim {

struct RuleOptions;

enum class Category : std::uint8_t { trains = 0, buses = 1, subsidiaries = 2 };

namespace economy {

// Clamps to the signed 32-bit range.
constexpr std::int32_t sat32(std::int64_t v) noexcept {
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}
// Keeps the low 32 bits as a signed value, like the DOS game's 32-bit arithmetic.
constexpr std::int32_t wrap32(std::int64_t v) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}
// The range of the booked counters: -1,000,000,000..2,000,000,000.
constexpr std::int32_t clamp9(std::int64_t v) noexcept {
  if (v < -1000000000) return -1000000000;
  if (v > 2000000000) return 2000000000;
  return static_cast<std::int32_t>(v);
}
// Clamps v to lo..hi. Defined for any pair (std::clamp is not): when a rule patch sets a minimum
// above its maximum, values below the minimum give the minimum and all others the maximum.
constexpr std::int64_t clamp_to(std::int64_t v, std::int64_t lo, std::int64_t hi) noexcept {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}
// a + b in 64 bits, saturating at the ends of the 64-bit range instead of overflowing.
std::int64_t add64(std::int64_t a, std::int64_t b) noexcept;

// Balance-sheet column of a month: April 11, May 10, ..., March 0.
constexpr unsigned month_column(unsigned month) noexcept { return 11 - ((month + 8) % 12); }

void apply_rule_limits(GameState& state, const RuleOptions& rules) noexcept;
// cash + v clamped to the money limits.
std::int64_t cash_sat(const GameState& state, std::int64_t v) noexcept;
// cash + v, clamped when `saturate` or the limits say so, else cut to 32 bits.
std::int64_t cash_plain(const GameState& state, std::int64_t v, bool saturate) noexcept;
// a + v: saturated to 32 bits when the limits say so, else cut to 32 bits.
std::int32_t money_add(const GameState& state, std::int32_t a, std::int64_t v) noexcept;
void book_income(GameState& state, Category category, std::int32_t v);
void book_expense(GameState& state, Category category, std::int32_t v);
// Rolls the counters of a period (0 day, 1 month, 2 fiscal year).
void accounts_roll(GameState& state, unsigned period);

}  // namespace economy
}  // namespace vlk::sim

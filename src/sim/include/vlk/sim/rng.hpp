#pragma once
// The game's one random generator: a 32-bit linear congruential step, mixed with a counter of
// player actions and a clock term, as the DOS game draws a number in a range. The clock term
// follows the game clock, a nominal clock of simulation ticks, or real time.
#include <chrono>
#include <cstdint>
#include <vector>

namespace vlk::sim {

enum class TermSource : std::uint8_t { game_clock = 0, real_time = 1, nominal_clock = 2 };

struct RngDraw {
  std::int16_t lo = 0;
  std::int16_t hi = 0;
  std::int16_t result = 0;
  bool operator==(const RngDraw&) const = default;
};

class Rng {
 public:
  Rng(std::uint32_t seed, TermSource source) noexcept;

  // One generator step: 0..32767.
  int rand() noexcept;
  // A number in lo..hi-1 (lo when lo >= hi), mixed with the action counter and the clock term.
  std::int16_t random_range(std::int16_t lo, std::int16_t hi, std::uint16_t game_term);

  // The step of the day: hour x 312 + sub_tick.
  static std::uint16_t game_clock_term(unsigned hour, unsigned sub_tick) noexcept;
  static std::uint16_t nominal_clock_term(std::uint64_t ticks) noexcept;
  // Whole ticks of the 18.2065 Hz timer in `microseconds`, in 16 bits; exact for any span.
  static std::uint16_t real_time_ticks(std::uint64_t microseconds) noexcept;
  // real_time_ticks of the time since the generator was made.
  std::uint16_t real_time_term() const noexcept;
  std::uint16_t term(std::uint16_t game_term) const noexcept;

  void note_action() noexcept { ++action_counter_; }
  void advance_session_tick() noexcept { ++session_ticks_; }
  std::uint64_t session_ticks() const noexcept { return session_ticks_; }
  void set_session_ticks(std::uint64_t ticks) noexcept { session_ticks_ = ticks; }
  std::uint32_t state() const noexcept { return state_; }
  void set_state(std::uint32_t state) noexcept { state_ = state; }
  std::int16_t action_counter() const noexcept { return action_counter_; }
  void set_action_counter(std::int16_t counter) noexcept { action_counter_ = counter; }
  TermSource source() const noexcept { return source_; }
  void set_source(TermSource source) noexcept { source_ = source; }
  // Every random_range result is appended to `trace` while it is set (not owned).
  void set_trace(std::vector<RngDraw>* trace) noexcept { trace_ = trace; }

 private:
  std::uint32_t state_;
  std::int16_t action_counter_ = 0;
  std::uint64_t session_ticks_ = 0;
  TermSource source_;
  std::chrono::steady_clock::time_point start_;
  std::vector<RngDraw>* trace_ = nullptr;
};

}  // namespace vlk::sim

#include <vlk/sim/rng.hpp>

#include <vlk/core/log.hpp>

namespace vlk::sim {

Rng::Rng(std::uint32_t seed, TermSource source) noexcept
    : state_(seed), source_(source), start_(std::chrono::steady_clock::now()) {}

int Rng::rand() noexcept {
  state_ = state_ * 214013u + 2531011u;
  return static_cast<int>((state_ >> 16) & 0x7FFF);
}

std::uint16_t Rng::game_clock_term(unsigned hour, unsigned sub_tick) noexcept {
  return static_cast<std::uint16_t>(hour * 312u + sub_tick);
}

std::uint16_t Rng::nominal_clock_term(std::uint64_t ticks) noexcept {
  return static_cast<std::uint16_t>(ticks * 7u / 720u);
}

std::uint16_t Rng::real_time_ticks(std::uint64_t microseconds) noexcept {
  // us x 182065 / 10^10, but the product us x 182065 leaves 64 bits after about 3.2 years. Each
  // whole 10^10 us gives exactly 182065 ticks, and the rest's product stays below 2^51; both
  // parts fit 64 bits for every 64-bit span, so the count is exact before it is cut to 16 bits.
  constexpr std::uint64_t kMicrosecondsPerUnit = 10000000000u;
  constexpr std::uint64_t kTicksPerUnit = 182065u;
  const std::uint64_t units = microseconds / kMicrosecondsPerUnit;
  const std::uint64_t rest = microseconds % kMicrosecondsPerUnit;
  return static_cast<std::uint16_t>(units * kTicksPerUnit + rest * kTicksPerUnit / kMicrosecondsPerUnit);
}

std::uint16_t Rng::real_time_term() const noexcept {
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  const auto us = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
  return real_time_ticks(us);
}

std::uint16_t Rng::term(std::uint16_t game_term) const noexcept {
  switch (source_) {
    case TermSource::game_clock: return game_term;
    case TermSource::nominal_clock: return nominal_clock_term(session_ticks_);
    case TermSource::real_time: return real_time_term();
  }
  return game_term;
}

std::int16_t Rng::random_range(std::int16_t lo, std::int16_t hi, std::uint16_t game_term) {
  const int r = rand();
  const int c = action_counter_ % 100 + r % 100;  // the remainder keeps the counter's sign
  const std::uint16_t t = term(game_term);
  const auto f = static_cast<std::int16_t>(static_cast<std::uint16_t>(t + c));
  // abs() of -32768 stays -32768 in 16 bits.
  const std::int16_t v = f == INT16_MIN ? f : static_cast<std::int16_t>(f < 0 ? -f : f);
  std::int16_t result = lo;
  if (lo < hi) {
    const auto d = static_cast<std::int16_t>(static_cast<std::uint16_t>(hi - lo));
    if (d == 0 || d == -1) {
      VLK_LOG_WARN("sim", "Rng::random_range: degenerate range lo={} hi={} (diff {}), returning lo", lo, hi, d);
    } else {
      result = static_cast<std::int16_t>(lo + v % d);
    }
  }
  VLK_LOG_TRACE("sim", "random_range({}, {}) r={} counter={} term={} v={} -> {}", lo, hi, r, action_counter_, t, v,
                result);
  if (trace_ != nullptr) trace_->push_back(RngDraw{lo, hi, result});
  return result;
}

}  // namespace vlk::sim

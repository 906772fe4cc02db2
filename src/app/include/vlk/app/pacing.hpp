#pragma once

// Tick pacing of a running game: how many simulation ticks a frame's elapsed time is worth at a
// game speed and a fast-forward multiplier, and the labels of the fast-forward steps.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace vlk::app {

// The fast-forward time multipliers in tenths for the steps 0 to 5 (x1, x1.5, x2, x3, x4, x5).
inline constexpr std::array<int, 6> kTurboTenths = {10, 15, 20, 30, 40, 50};

// At most this many ticks run in one frame; the time beyond it is dropped, not caught up.
inline constexpr std::uint32_t kMaxTicksPerFrame = 2000;

// The slowest and the fastest game speed.
inline constexpr int kMinSpeed = 0;
inline constexpr int kMaxSpeed = 80;

// A game speed brought into 0..80.
constexpr int clamp_speed(int speed) noexcept { return std::clamp(speed, kMinSpeed, kMaxSpeed); }

// The multiplier of a fast-forward step in tenths: 10 below step 0, 50 above step 5.
constexpr int turbo_tenths(int step) noexcept {
  if (step < 0) return 10;
  if (step >= static_cast<int>(kTurboTenths.size())) return kTurboTenths.back();
  return kTurboTenths[static_cast<std::size_t>(step)];
}

// The length of one tick in microseconds times tenths: one tick lasts this ÷ 10 µs at the normal
// rate. 226,200 at speed 0, 2,200 at speed 80.
constexpr std::int64_t tick_period_us(int speed) noexcept {
  return static_cast<std::int64_t>(kMaxSpeed - clamp_speed(speed)) * 2800 + 2200;
}

// The multiplier text of a fast-forward step: "X1", "X1.5", "X2", "X3", "X4", "X5".
std::string turbo_label(int step);

// Turns frame times into ticks and carries the remainder of the division to the next frame.
class TickPacer {
 public:
  // The ticks due for `elapsed_us` at `speed` with a multiplier of `tenths` (never below 10),
  // at most `cap`. A negative elapsed time counts as 0; above the cap the remainder is dropped.
  std::uint32_t advance(std::int64_t elapsed_us, int speed, int tenths, std::uint32_t cap) noexcept {
    const std::int64_t elapsed = std::max<std::int64_t>(elapsed_us, 0);
    const std::int64_t mult = std::max(tenths, 10);
    // A time so long that it cannot be multiplied is far beyond any cap.
    if (elapsed > (INT64_MAX - budget_) / mult) {
      budget_ = 0;
      return cap;
    }
    const std::int64_t total = elapsed * mult + budget_;
    const std::int64_t period = tick_period_us(speed);
    const std::int64_t q = total / period;
    if (q > static_cast<std::int64_t>(cap)) {
      budget_ = 0;
      return cap;
    }
    budget_ = total % period;
    return static_cast<std::uint32_t>(q);
  }

  void reset() noexcept { budget_ = 0; }

  // The carried remainder in microseconds times tenths.
  std::int64_t budget() const noexcept { return budget_; }

 private:
  std::int64_t budget_ = 0;
};

}  // namespace vlk::app

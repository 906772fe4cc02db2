/*
 * Holds a loop to a target frame rate by sleeping until a scheduled time, and measures frame time
 * and rate. The schedule moves by whole periods, so a slightly late frame shortens the next sleep
 * instead of shifting all later ones.
 */
#include <vlk/platform/frame_pacer.hpp>

#include <SDL3/SDL_timer.h>

#include <algorithm>
#include <utility>

namespace vlk::platform {
namespace {

constexpr std::uint64_t kSecondNs = 1000000000;
constexpr std::uint64_t kMeasureWindowNs = 500000000;

std::uint64_t period_of(std::int32_t fps) noexcept {
  // 60 fps gives 16666666 ns; 0 turns pacing off.
  return fps > 0 ? kSecondNs / static_cast<std::uint64_t>(fps) : 0;
}

}  // namespace

PacerClock PacerClock::sdl() {
  return {[] { return static_cast<std::uint64_t>(SDL_GetTicksNS()); },
          [](std::uint64_t ns) { SDL_DelayPrecise(static_cast<Uint64>(ns)); }};
}

FramePacer::FramePacer(std::int32_t target_fps) : FramePacer(target_fps, PacerClock::sdl()) {}

FramePacer::FramePacer(std::int32_t target_fps, PacerClock clock)
    : clock_(std::move(clock)), target_fps_(std::max(target_fps, 0)), period_ns_(period_of(target_fps_)) {
  last_ns_ = clock_.now();
  window_start_ns_ = last_ns_;
  next_ns_ = last_ns_ + period_ns_;
}

void FramePacer::set_target_fps(std::int32_t target_fps) {
  target_fps_ = std::max(target_fps, 0);
  period_ns_ = period_of(target_fps_);
}

void FramePacer::wait() {
  std::uint64_t now = clock_.now();
  if (period_ns_ != 0) {
    if (now < next_ns_) {
      clock_.sleep(next_ns_ - now);
      ++sleeps_;
      now = clock_.now();
    }
    next_ns_ += period_ns_;
    // More than a period late, the schedule restarts: due at 100 with period 10 and now 115, next
    // would be 110, so it becomes 125.
    if (next_ns_ < now) next_ns_ = now + period_ns_;
  }
  frame_ms_ = static_cast<double>(now - last_ns_) / 1000000.0;
  last_ns_ = now;
  ++window_frames_;
  ++frames_;
  if (now - window_start_ns_ >= kMeasureWindowNs) {
    // 30 frames in 0.5 s give 60.
    fps_ = static_cast<double>(window_frames_) * 1e9 / static_cast<double>(now - window_start_ns_);
    window_start_ns_ = now;
    window_frames_ = 0;
  }
}

}  // namespace vlk::platform

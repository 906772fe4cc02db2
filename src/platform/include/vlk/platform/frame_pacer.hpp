#pragma once
// Holds a frame loop to a target rate and measures the rate reached. A frame that is late by
// less than one period keeps the schedule; a later one moves it, so late frames never cause a
// burst of frames to catch up.

#include <cstdint>
#include <functional>

namespace vlk::platform {

// Where the pacer reads the time and how it sleeps, in nanoseconds. The default is SDL's clock
// and precise delay; tests pass a clock of their own.
struct PacerClock {
  std::function<std::uint64_t()> now;
  std::function<void(std::uint64_t)> sleep;

  static PacerClock sdl();
};

class FramePacer {
 public:
  // A target of 0 or less turns waiting off (the rate is still measured).
  explicit FramePacer(std::int32_t target_fps);
  FramePacer(std::int32_t target_fps, PacerClock clock);

  // Changes the target and period only; the pending deadline and the measurements stay.
  void set_target_fps(std::int32_t target_fps);

  std::int32_t target_fps() const noexcept { return target_fps_; }
  double fps() const noexcept { return fps_; }
  double frame_ms() const noexcept { return frame_ms_; }
  std::uint64_t frames() const noexcept { return frames_; }
  // The waits that slept; never more than the frames, and none with a target of 0.
  std::uint64_t sleeps() const noexcept { return sleeps_; }
  // The clock time of the next frame deadline.
  std::uint64_t next_deadline_ns() const noexcept { return next_ns_; }

  // Sleeps until the frame's deadline, moves the deadline on and measures the frame.
  void wait();

 private:
  PacerClock clock_;
  std::int32_t target_fps_ = 0;
  std::uint64_t period_ns_ = 0;
  std::uint64_t next_ns_ = 0;
  std::uint64_t last_ns_ = 0;
  std::uint64_t window_start_ns_ = 0;
  std::uint64_t window_frames_ = 0;
  std::uint64_t frames_ = 0;
  std::uint64_t sleeps_ = 0;
  double fps_ = 0.0;
  double frame_ms_ = 0.0;
};

}  // namespace vlk::platform

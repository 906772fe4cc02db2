// Runs platform operations that need a process of their own, for the platform tests:
//   platform_probe tone              one second of 440 Hz at 22050 Hz mono to the default device
//   platform_probe restart [args]    prints its process id and arguments, then restarts itself
//                                    once with new arguments and an open file
#include <fcntl.h>
#include <unistd.h>

#include <SDL3/SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <vlk/platform/audio.hpp>
#include <vlk/platform/platform.hpp>
#include <vlk/platform/restart.hpp>

namespace {

int tone() {
  const vlk::platform::Platform platform(vlk::platform::InitOptions{"velkor-probe", false});
  vlk::platform::AudioOutput out({22050, 1});
  std::vector<std::int16_t> samples(22050);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(
        12000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / 22050.0));
  }
  std::printf("audio driver '%s', device '%s'\n", SDL_GetCurrentAudioDriver(), out.device_name().c_str());
  out.play(samples, {22050, 1});
  // The resampler holds back a few input frames until more data comes, so the queue ends
  // with a small rest rather than at 0.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (out.queued_samples() > 64 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Let the device write out its last buffers of the tone and some silence after it.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  std::printf("left %zu samples\n", out.queued_samples());
  return out.queued_samples() <= 64 ? 0 : 1;
}

int restart(const std::vector<std::string>& args) {
  std::string joined;
  for (const auto& a : args) joined += "[" + a + "]";
  std::printf("pid=%d args=%s\n", static_cast<int>(::getpid()), joined.c_str());
  if (!args.empty() && args[0] == "again") {
    const int fd = args.size() > 1 ? std::stoi(args[1]) : -1;
    std::printf("inherited=%s\n", fd >= 0 && ::fcntl(fd, F_GETFD) >= 0 ? "yes" : "no");
    return 0;
  }
  const int fd = ::open("/proc/self/exe", O_RDONLY);  // left open on purpose
  std::fflush(stdout);
  const std::vector<std::string> next{"again", std::to_string(fd), "x y", "\xC3\xA9"};
  std::string error;
  vlk::platform::restart_self(next, &error);
  std::printf("restart failed: %s\n", error.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const auto args = vlk::platform::own_arguments(argc, argv);
  if (args.empty()) return 2;
  if (args[0] == "tone") return tone();
  if (args[0] == "restart") return restart({args.begin() + 1, args.end()});
  if (args[0] == "again") return restart(args);
  return 2;
}

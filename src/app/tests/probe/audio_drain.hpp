#pragma once
// Shared by the probes that play sound through the platform sink: waiting until a clip is out.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#include "audio/platform_sink.hpp"

namespace vlk::app::probe {

// Waits until the sink's effects are out and, with SDL's disk driver, the device wrote its output
// file four more times (its last buffers of the clip and some silence after it), counted in writes
// rather than guessed as a time: a loaded machine may run the device thread late. Gives up after
// 20 s. Returns the effects samples still queued.
inline std::size_t drain_effects(const audio::PlatformAudioSink& sink) {
  using audio::Channel;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (sink.queued_samples(Channel::effects) > 64 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (const char* output = std::getenv("SDL_AUDIO_DISK_OUTPUT_FILE")) {
    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(output, error);
    int writes = 0;
    while (writes < 4 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const std::uintmax_t now = std::filesystem::file_size(output, error);
      if (!error && now > size) {
        size = now;
        ++writes;
      }
    }
  }
  return sink.queued_samples(Channel::effects);
}

}  // namespace vlk::app::probe

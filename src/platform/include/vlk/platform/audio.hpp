#pragma once
// One stream of signed 16-bit PCM samples to the default playback device. SDL converts the
// stream's input format to the device's and pulls the data on its own audio thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace vlk::platform {

struct AudioFormat {
  std::int32_t sample_rate = 22050;  // Hz, 1000..384000
  std::int32_t channels = 1;         // 1..8, interleaved
  bool operator==(const AudioFormat&) const = default;
};

// Lives within the span of a Platform; starts and stops the SDL audio subsystem for itself.
// Sample counts count int16 values, not frames.
class AudioOutput {
 public:
  // Throws PlatformError for an unsupported format or when audio or the device cannot start.
  explicit AudioOutput(AudioFormat format = {});
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;
  AudioOutput(AudioOutput&&) = delete;
  AudioOutput& operator=(AudioOutput&&) = delete;

  // Replaces whatever is queued by these samples, switching the stream to `format` first.
  // Throws PlatformError for an unsupported format (nothing stopped then) or rejected data.
  void play(std::span<const std::int16_t> samples, AudioFormat format);
  // Appends samples in the current format. There is no format check: the caller queues blocks
  // of the sound it started with `play`.
  void queue(std::span<const std::int16_t> samples);
  // Drops everything queued.
  void stop();
  // Clamped to 0..4; `volume` changes only when SDL takes the gain.
  void set_volume(float gain);
  float volume() const;
  std::size_t queued_samples() const;
  AudioFormat format() const;
  const std::string& device_name() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vlk::platform

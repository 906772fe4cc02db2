/*
 * Passes the sound board's calls on to two platform outputs, one for music and one for effects.
 * Both are created together or not at all, and without them play, queue, stop and volume calls do
 * nothing. Errors thrown by play and queue end in the log, so they do not reach the board.
 */
#include "audio/platform_sink.hpp"

#include <exception>

#include <vlk/core/log.hpp>

namespace vlk::app::audio {

PlatformAudioSink::PlatformAudioSink() {
  try {
    effects_ = std::make_unique<platform::AudioOutput>(platform::AudioFormat{22050, 1});
    music_ = std::make_unique<platform::AudioOutput>(platform::AudioFormat{44100, 2});
  } catch (const std::exception& e) {
    // If the second output fails, the first already exists; both are dropped so that the sink is
    // never half usable.
    music_.reset();
    effects_.reset();
    VLK_LOG_WARN("audio", "no audio output ({}); the game runs without sound", e.what());
  }
}

PlatformAudioSink::~PlatformAudioSink() = default;

platform::AudioOutput* PlatformAudioSink::get(Channel channel) const {
  return channel == Channel::music ? music_.get() : effects_.get();
}

void PlatformAudioSink::guarded(std::string_view operation, const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    VLK_LOG_WARN("audio", "audio {} failed: {}", operation, e.what());
  }
}

void PlatformAudioSink::play(Channel channel, std::span<const std::int16_t> samples, std::uint32_t sample_rate,
                             std::uint16_t channels) {
  platform::AudioOutput* out = get(channel);
  if (out == nullptr) return;
  guarded("play", [&] {
    out->play(samples, platform::AudioFormat{static_cast<std::int32_t>(sample_rate), channels});
  });
}

void PlatformAudioSink::queue(Channel channel, std::span<const std::int16_t> samples) {
  platform::AudioOutput* out = get(channel);
  if (out == nullptr) return;
  guarded("queue", [&] { out->queue(samples); });
}

void PlatformAudioSink::stop(Channel channel) {
  if (platform::AudioOutput* out = get(channel)) out->stop();
}

std::size_t PlatformAudioSink::queued_samples(Channel channel) const {
  const platform::AudioOutput* out = get(channel);
  // Without an output nothing is ever pending, so callers waiting for a sound to end do not wait
  // forever.
  return out == nullptr ? 0 : out->queued_samples();
}

void PlatformAudioSink::set_volume(Channel channel, float gain) {
  if (platform::AudioOutput* out = get(channel)) out->set_volume(gain);
}

}  // namespace vlk::app::audio

#pragma once
// The audio sink over the platform's outputs: effects at 22050 Hz mono, music at 44100 Hz stereo.
// Without an audio device the sink exists without outputs and every operation does nothing.
#include <functional>
#include <memory>
#include <string_view>

#include <vlk/app/audio/sound_board.hpp>
#include <vlk/platform/audio.hpp>

namespace vlk::app::audio {

class PlatformAudioSink final : public AudioSink {
 public:
  PlatformAudioSink();
  ~PlatformAudioSink() override;
  PlatformAudioSink(const PlatformAudioSink&) = delete;
  PlatformAudioSink& operator=(const PlatformAudioSink&) = delete;
  PlatformAudioSink(PlatformAudioSink&&) = delete;
  PlatformAudioSink& operator=(PlatformAudioSink&&) = delete;

  void play(Channel channel, std::span<const std::int16_t> samples, std::uint32_t sample_rate,
            std::uint16_t channels) override;
  void queue(Channel channel, std::span<const std::int16_t> samples) override;
  void stop(Channel channel) override;
  std::size_t queued_samples(Channel channel) const override;
  void set_volume(Channel channel, float gain) override;

 private:
  platform::AudioOutput* get(Channel channel) const;
  // Runs one output call; a failure is logged and has no effect.
  static void guarded(std::string_view operation, const std::function<void()>& call);

  std::unique_ptr<platform::AudioOutput> effects_;
  std::unique_ptr<platform::AudioOutput> music_;
};

}  // namespace vlk::app::audio

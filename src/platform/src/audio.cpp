/*
 * Plays int16 samples through one SDL playback stream that stays open for the object's whole life.
 * The constructor checks the format, starts the audio subsystem, opens the stream and resumes its
 * device; after that, sound is pushed in through `Impl::put`, which `play` reaches after clearing
 * the stream and `queue` reaches directly. The stored format follows the stream's input format, so
 * `play` switches the stream only when the two differ. Failures that prevent sound from starting
 * or being added throw PlatformError, while a failed clear or gain change is only logged.
 */
#include <vlk/platform/audio.hpp>

#include <SDL3/SDL.h>

#include <algorithm>
#include <limits>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/platform/platform.hpp>

namespace vlk::platform {

namespace {

constexpr std::int32_t kMinRate = 1000;
constexpr std::int32_t kMaxRate = 384000;
constexpr std::int32_t kMaxChannels = 8;
constexpr float kMaxGain = 4.0F;

// Needs no SDL call, so callers run it before they change anything: a rejected format leaves a
// playing sound untouched.
void check_format(const AudioFormat& format) {
  if (format.sample_rate >= kMinRate && format.sample_rate <= kMaxRate && format.channels >= 1 &&
      format.channels <= kMaxChannels) {
    return;
  }
  const std::string message =
      fmt::format("unsupported audio format: {} Hz, {} channels", format.sample_rate, format.channels);
  VLK_LOG_ERROR("platform", "{}", message);
  throw PlatformError("AudioOutput", "", message);
}

SDL_AudioSpec spec_of(const AudioFormat& format) {
  SDL_AudioSpec spec{};
  spec.format = SDL_AUDIO_S16;
  spec.channels = format.channels;
  spec.freq = format.sample_rate;
  return spec;
}

// SDL's name queries can return null, from which a std::string must not be built.
std::string text_or(const char* text, const char* fallback) { return text != nullptr ? text : fallback; }

}  // namespace

struct AudioOutput::Impl {
  SDL_AudioStream* stream = nullptr;
  AudioFormat format{};
  float gain = 1.0F;
  std::string device;
  // Set only once SDL_InitSubSystem has succeeded, so the destructor gives back just what was
  // started.
  bool subsystem = false;

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  // The stream goes first because it needs the audio subsystem that the second step may shut down.
  ~Impl() {
    if (stream != nullptr) SDL_DestroyAudioStream(stream);
    if (subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  void put(std::span<const std::int16_t> samples) {
    // With no samples, `play` therefore amounts to a stop plus any format switch.
    if (samples.empty()) return;
    // SDL takes the length as an int, so the size is worked out in 64 bits and checked before the
    // cast: 1073741823 samples (2147483646 bytes) pass, one more is refused.
    const std::uint64_t bytes = std::uint64_t{samples.size()} * sizeof(std::int16_t);
    if (bytes > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
      VLK_LOG_ERROR("platform", "audio buffer too large: {} samples", samples.size());
      throw PlatformError("SDL_PutAudioStreamData", "", "audio buffer too large");
    }
    if (!SDL_PutAudioStreamData(stream, samples.data(), static_cast<int>(bytes))) {
      detail::throw_sdl_error("SDL_PutAudioStreamData",
                              fmt::format("{} samples, {} Hz, {} ch", samples.size(), format.sample_rate, format.channels));
    }
  }
};

AudioOutput::AudioOutput(AudioFormat format) : impl_(std::make_unique<Impl>()) {
  VLK_LOG_SCOPE("AudioOutput::AudioOutput", "rate={} channels={}", format.sample_rate, format.channels);
  // Anything thrown below leaves through the Impl's destructor, which frees the stream and
  // stops the subsystem when this output started it.
  check_format(format);
  if (!SDL_InitSubSystem(SDL_INIT_AUDIO)) {
    const char* driver = SDL_getenv("SDL_AUDIO_DRIVER");
    detail::throw_sdl_error("SDL_InitSubSystem",
                            fmt::format("AUDIO, SDL_AUDIO_DRIVER={}",
                                        driver != nullptr ? log::untrusted(driver, 64) : std::string("(unset)")));
  }
  impl_->subsystem = true;
  impl_->format = format;
  const SDL_AudioSpec spec = spec_of(format);
  // The null callback means that SDL asks for no data; it plays what `put` has handed over.
  impl_->stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, nullptr, nullptr);
  if (impl_->stream == nullptr) {
    detail::throw_sdl_error("SDL_OpenAudioDeviceStream",
                            fmt::format("default playback, S16 {} Hz {} ch, driver {}", format.sample_rate,
                                        format.channels, text_or(SDL_GetCurrentAudioDriver(), "(none)")));
  }
  const SDL_AudioDeviceID device = SDL_GetAudioStreamDevice(impl_->stream);
  impl_->device = text_or(SDL_GetAudioDeviceName(device), "?");
  SDL_AudioSpec device_spec{};
  int frames = 0;
  if (!SDL_GetAudioDeviceFormat(device, &device_spec, &frames)) {
    detail::warn_sdl_error("SDL_GetAudioDeviceFormat", impl_->device);
    // These values serve only the log line below, so a failed query is no reason to give up; zeros
    // are logged instead.
    device_spec = SDL_AudioSpec{};
    frames = 0;
  }
  // SDL opens the device of such a stream paused, so without this call queued samples would stay
  // silent.
  if (!SDL_ResumeAudioStreamDevice(impl_->stream)) {
    detail::throw_sdl_error("SDL_ResumeAudioStreamDevice", impl_->device);
  }
  VLK_LOG_INFO("platform", "audio driver '{}', device '{}' ({} Hz, {} ch, {} frames buffer); input S16 {} Hz {} ch",
               text_or(SDL_GetCurrentAudioDriver(), "?"), log::untrusted(impl_->device, 128), device_spec.freq,
               device_spec.channels, frames, format.sample_rate, format.channels);
}

AudioOutput::~AudioOutput() = default;

void AudioOutput::play(std::span<const std::int16_t> samples, AudioFormat format) {
  VLK_LOG_SCOPE("AudioOutput::play", "samples={} rate={} channels={}", samples.size(), format.sample_rate,
                format.channels);
  check_format(format);
  // Comes after the format check and before the switch, so a failing switch leaves the old sound
  // cleared.
  stop();
  if (format != impl_->format) {
    const SDL_AudioSpec spec = spec_of(format);
    if (!SDL_SetAudioStreamFormat(impl_->stream, &spec, nullptr)) {
      detail::throw_sdl_error("SDL_SetAudioStreamFormat",
                              fmt::format("S16 {} Hz {} ch", format.sample_rate, format.channels));
    }
    // Stored only after SDL accepted it; after a failed switch the next `play` with that format
    // tries again.
    impl_->format = format;
  }
  impl_->put(samples);
  // Samples count every channel: 44100 samples in stereo at 22050 Hz give 44100 / 2 / 22050 = 1.00
  // s.
  VLK_LOG_DEBUG("platform", "playing {} samples ({:.2f} s)", samples.size(),
                static_cast<double>(samples.size()) / format.channels / format.sample_rate);
}

void AudioOutput::queue(std::span<const std::int16_t> samples) { impl_->put(samples); }

void AudioOutput::stop() {
  if (!SDL_ClearAudioStream(impl_->stream)) detail::warn_sdl_error("SDL_ClearAudioStream", impl_->device);
}

void AudioOutput::set_volume(float gain) {
  const float clamped = std::clamp(gain, 0.0F, kMaxGain);
  if (!SDL_SetAudioStreamGain(impl_->stream, clamped)) {
    detail::warn_sdl_error("SDL_SetAudioStreamGain", fmt::format("{:.2f}", clamped));
    return;
  }
  impl_->gain = clamped;
}

float AudioOutput::volume() const { return impl_->gain; }

std::size_t AudioOutput::queued_samples() const {
  const int bytes = SDL_GetAudioStreamQueued(impl_->stream);
  // SDL reports bytes, two per sample, and -1 on failure: 4410 becomes 2205, a failure 0.
  return bytes > 0 ? static_cast<std::size_t>(bytes) / 2 : 0;
}

AudioFormat AudioOutput::format() const { return impl_->format; }

const std::string& AudioOutput::device_name() const { return impl_->device; }

}  // namespace vlk::platform

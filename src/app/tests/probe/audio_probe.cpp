// Runs the game's audio sink in a process of its own, for the app tests, with the audio driver
// chosen by the environment (SDL_AUDIO_DRIVER):
//   app_audio_probe silent        builds the sink and prints what each channel holds
//   app_audio_probe clip <file>   plays the Creative Voice file through the sound board and waits
//                                 until the device has taken it
// Both print the log lines written on the way.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <vlk/app/audio/sound_board.hpp>
#include <vlk/core/log.hpp>
#include <vlk/platform/platform.hpp>

#include "audio/platform_sink.hpp"
#include "audio_drain.hpp"

namespace {

void print_log() {
  for (const std::string& line : vlk::log::recent_lines()) std::printf("log: %s\n", line.c_str());
}

int silent() {
  const vlk::platform::Platform platform(vlk::platform::InitOptions{"velkor-probe", false});
  vlk::app::audio::PlatformAudioSink sink;
  const std::vector<std::int16_t> samples(100, 1000);
  sink.play(vlk::app::audio::Channel::effects, samples, 22050, 1);
  sink.queue(vlk::app::audio::Channel::music, samples);
  sink.set_volume(vlk::app::audio::Channel::music, 0.5F);
  std::printf("queued effects=%zu music=%zu\n", sink.queued_samples(vlk::app::audio::Channel::effects),
              sink.queued_samples(vlk::app::audio::Channel::music));
  sink.stop(vlk::app::audio::Channel::effects);
  print_log();
  return 0;
}

int clip(const std::string& file) {
  const vlk::platform::Platform platform(vlk::platform::InitOptions{"velkor-probe", false});
  vlk::app::audio::PlatformAudioSink sink;
  vlk::app::audio::SoundLibrary library;
  library.clips.emplace("X.VOC", file);
  vlk::app::audio::SoundBoard board(std::move(library), &sink);
  if (!board.play_clip("x.voc")) {
    print_log();
    return 1;
  }
  // Without the disk driver there is no output file to count the device's writes in.
  vlk::app::probe::drain_effects(sink);
  if (std::getenv("SDL_AUDIO_DISK_OUTPUT_FILE") == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(400));
  print_log();
  return sink.queued_samples(vlk::app::audio::Channel::effects) <= 64 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "silent") return silent();
  if (mode == "clip" && argc > 2) return clip(argv[2]);
  return 2;
}

#pragma once
// Test doubles of the sound board's neighbours: a sink that records what it is asked to play and
// holds the samples like a device that never drains on its own, a mod-sound source with fixed
// answers, and a Creative Voice file writer.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <vlk/app/audio/sound_board.hpp>
#include <vlk/formats/media_fixtures.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::app::audio_fixtures {

using audio::Channel;

// The Creative Voice file writer of the media kit.
using formats::fixtures::voc_file;

// An AdLib song file whose one track ends at once: it has ended after the player's tail of two
// seconds of silence.
inline std::vector<std::uint8_t> short_adlib_song() {
  std::vector<std::uint8_t> b{'A', 'D', 'L', 'M', 0, 0, 0, 0};
  b.resize(62, 0);
  b[8] = 62;     // track 0 starts right after the header
  b[0x34] = 62;  // the instrument table is empty
  b.push_back(0x00);  // the end event
  return b;
}

// A CD track made by the real tools: `seconds` of a 330 Hz tone, 44100 Hz stereo, as FLAC.
inline std::filesystem::path make_cd_track(const testing::TempDir& dir, const std::string& name, int seconds = 4) {
  const std::filesystem::path wav = dir / (name + ".wav");
  const std::filesystem::path flac = dir / (name + ".flac");
  const auto r = testing::run("sox -n -r 44100 -c 2 -b 16 " + testing::shell_quote(wav.string()) + " synth " +
                              std::to_string(seconds) + " sine 330 && flac -s -f -o " +
                              testing::shell_quote(flac.string()) + " " + testing::shell_quote(wav.string()));
  if (r.exit_code != 0) throw std::runtime_error("sox or flac failed");
  return flac;
}

class RecordingSink final : public audio::AudioSink {
 public:
  struct Call {
    std::string op;  // "play", "queue" or "stop"
    Channel channel = Channel::effects;
    std::size_t samples = 0;
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
  };

  void play(Channel channel, std::span<const std::int16_t> samples, std::uint32_t sample_rate,
            std::uint16_t channels) override {
    calls.push_back({"play", channel, samples.size(), sample_rate, channels});
    held[channel] = samples.size();
    if (channel == Channel::effects) last_effects.assign(samples.begin(), samples.end());
  }
  void queue(Channel channel, std::span<const std::int16_t> samples) override {
    calls.push_back({"queue", channel, samples.size(), 0, 0});
    held[channel] += samples.size();
  }
  void stop(Channel channel) override {
    calls.push_back({"stop", channel, 0, 0, 0});
    held[channel] = 0;
  }
  std::size_t queued_samples(Channel channel) const override {
    const auto it = held.find(channel);
    return it == held.end() ? 0 : it->second;
  }
  void set_volume(Channel channel, float gain) override { gains[channel] = gain; }

  // The device has played everything of the channel.
  void drain(Channel channel) { held[channel] = 0; }
  std::size_t count(const std::string& op, Channel channel) const {
    std::size_t n = 0;
    for (const Call& c : calls) if (c.op == op && c.channel == channel) ++n;
    return n;
  }
  const Call* last(const std::string& op, Channel channel) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      if (it->op == op && it->channel == channel) return &*it;
    }
    return nullptr;
  }

  std::vector<Call> calls;
  std::map<Channel, std::size_t> held;
  std::map<Channel, float> gains;
  std::vector<std::int16_t> last_effects;
};

class FixedModSounds final : public audio::ModSounds {
 public:
  std::uint64_t sound_generation() const override { return generation; }
  std::optional<formats::PcmSound> mod_clip(std::string_view name) override {
    const auto it = clips.find(std::string(name));
    if (it == clips.end()) return std::nullopt;
    return it->second;
  }
  std::optional<content::MusicFile> mod_music(int number) override {
    ++music_asks;
    const auto it = music.find(number);
    if (it == music.end()) return std::nullopt;
    return it->second;
  }

  std::uint64_t generation = 1;
  std::map<std::string, formats::PcmSound> clips;
  std::map<int, content::MusicFile> music;
  int music_asks = 0;
};

}  // namespace vlk::app::audio_fixtures

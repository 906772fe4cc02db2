/*
 * Checks the names of the music sources in both directions and the answers AudioService gives
 * about sources when an implementation does not override them.
 */
#include <vlk/app/audio/sound_board.hpp>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vlk::app::audio {
namespace {

TEST(MusicSource, NamesRoundTripCaseSensitively) {
  const std::vector<std::pair<MusicSource, std::string>> names{
      {MusicSource::automatic, "auto"}, {MusicSource::cd, "cd"}, {MusicSource::adlib, "adlib"}, {MusicSource::mod, "mod"}};
  for (const auto& [source, name] : names) {
    EXPECT_EQ(music_source_name(source), name);
    EXPECT_EQ(parse_music_source(name), source);
  }
  // Parsing wants the exact name: other case, longer words, blanks at either end and the empty
  // string give nothing.
  for (const char* other : {"Auto", "CD", "automatic", "", " cd", "mod "}) {
    EXPECT_EQ(parse_music_source(other), std::nullopt) << other;
  }
  // Values beyond the four sources fall back to the automatic name instead of failing.
  EXPECT_EQ(music_source_name(static_cast<MusicSource>(4)), "auto");
  EXPECT_EQ(music_source_name(static_cast<MusicSource>(255)), "auto");
}

// A service that keeps the interface's own source_available.
class SilentService : public AudioService {
 public:
  // Only the functions the test needs to make the class concrete; source_available is left out on
  // purpose, as it is what the test asks.
  bool play_clip(std::string_view) override { return false; }
  void play_music(int) override {}
  void interrupt_music(int) override {}
  void restore_music() override {}
  void speak_number(std::uint32_t) override {}
  void stop_clips() override {}
  bool clip_playing() override { return false; }
};

TEST(AudioService, DefaultOffersOnlyTheAutomaticSource) {
  SilentService service;
  AudioService& api = service;
  EXPECT_TRUE(api.source_available(MusicSource::automatic));
  EXPECT_FALSE(api.source_available(MusicSource::cd));
  EXPECT_FALSE(api.source_available(MusicSource::adlib));
  EXPECT_FALSE(api.source_available(MusicSource::mod));
}

}  // namespace
}  // namespace vlk::app::audio

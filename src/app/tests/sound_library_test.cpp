/*
 * Checks how file names and a scanned DataSet become a SoundLibrary. Names give the music numbers,
 * one CD edition supplies all the tracks, and look-ups return pointers to the stored paths or
 * null. The last test covers the default has_music() of the mod sounds.
 */
#include <vlk/app/audio/sound_board.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <vlk/testing/support.hpp>
#include <vlk/viewer/data_set.hpp>
#include <vlk/viewer/fixtures.hpp>

#include "audio_fixtures.hpp"

namespace vlk::app::audio {
namespace {

namespace fx = vlk::viewer_fixtures;

// An AdLib name holds its number, 1 to 12, in one or two digits. A track name needs two or three
// digits and stands for the number below it: TRACK02 is music 1, TRACK100 is music 99. TRACK01
// therefore names no music.
TEST(MusicNumberNames, AdlibAndTrackFiles) {
  struct Case {
    const char* name;
    std::optional<int> adlib;
    std::optional<int> track;
  };
  // For an optional, {} and std::nullopt both mean no number.
  const Case cases[] = {
      {"NW1.ADD", 1, std::nullopt},       {"nw01.add", 1, std::nullopt},     {"NW12.ADD", 12, std::nullopt},
      {"NW13.ADD", std::nullopt, {}},     {"NW0.ADD", std::nullopt, {}},     {"NW123.ADD", std::nullopt, {}},
      {"NW.ADD", std::nullopt, {}},       {"NWA1.ADD", std::nullopt, {}},    {"NW1.AD", std::nullopt, {}},
      {"track02.flac", std::nullopt, 1},  {"TRACK13.FLAC", std::nullopt, 12}, {"TRACK100.FLAC", std::nullopt, 99},
      {"TRACK1.FLAC", std::nullopt, {}},  {"TRACK01.FLAC", std::nullopt, {}}, {"TRACK00.FLAC", std::nullopt, {}},
      {"TRACK1000.FLAC", std::nullopt, {}}, {"TRACK0X.FLAC", std::nullopt, {}}, {"TRACK.FLAC", std::nullopt, {}},
      {"TRACK02.WAV", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(music_number_of_adlib_file(c.name), c.adlib) << c.name;
    EXPECT_EQ(music_number_of_track_file(c.name), c.track) << c.name;
  }
}

using fx::Bytes;
// Four bytes per file are enough, since the tests compare paths and counts and decode no audio.
const Bytes kFlacBytes{'f', 'L', 'a', 'C'};
const Bytes kAdlibBytes{'A', 'D', 'L', 'M'};

TEST(SoundLibrary, TracksOfTheFirstCdEditionOnly) {
  const testing::TempDir dir;
  // The better-ranked edition has no second track, so the other edition's TRACK02 comes first.
  fx::add_edition_file(dir.path(), "en-cd", "TRACK03.FLAC", kFlacBytes, 1);
  fx::add_edition_file(dir.path(), "en-cd", "TRACK01.FLAC", kFlacBytes, 1);
  const auto de2 = fx::add_edition_file(dir.path(), "de-cd", "TRACK02.FLAC", kFlacBytes, 2);
  const auto de3 = fx::add_edition_file(dir.path(), "de-cd", "TRACK03.FLAC", kFlacBytes, 2);
  fx::add_edition_file(dir.path(), "de-cd", "NW1.ADD", kAdlibBytes, 2);
  fx::add_edition_file(dir.path(), "de-cd", "NW01.ADD", kAdlibBytes, 2);
  const auto data = viewer::DataSet::scan(dir.path());

  const testing::LogCapture log;
  const SoundLibrary library = SoundLibrary::from_data_set(data);
  // Music 2 is the German TRACK03, although the better-ranked edition has a TRACK03 too: songs of
  // two editions are not mixed. TRACK01 of en-cd adds no entry.
  EXPECT_EQ(library.tracks, (std::map<int, std::filesystem::path>{{1, de2}, {2, de3}}));
  // NW1.ADD and NW01.ADD both mean music 1, so they share one entry.
  EXPECT_EQ(library.adlib.size(), 1u);
  ASSERT_NE(library.find_adlib(1), nullptr);
  EXPECT_EQ(library.find_adlib(1)->filename(), "NW01.ADD");  // the first of the data set's order
  // The pointer leads into the library's own map, so it must not be used after the library is
  // gone.
  EXPECT_EQ(library.find_track(2), &library.tracks.at(2));
  EXPECT_EQ(library.find_track(3), nullptr);
  EXPECT_EQ(log.count("sound data: 0 clips, 2 music tracks (edition de-cd), 1 AdLib songs"), 1u);
  EXPECT_EQ(log.count("no CD-audio tracks"), 0u);
}

TEST(SoundLibrary, ClipsWithoutMusicAndCaseBlindLookup) {
  const testing::TempDir dir;
  const auto clip = fx::add_edition_file(dir.path(), "de-cd", "ENTRBANK.VOC", audio_fixtures::voc_file({128, 130}));
  fx::add_edition_file(dir.path(), "de-cd", "TRACK01.FLAC", kFlacBytes);
  const auto data = viewer::DataSet::scan(dir.path());

  const testing::LogCapture log;
  const SoundLibrary library = SoundLibrary::from_data_set(data);
  // TRACK01 alone counts as no music, so the line names no edition and the warning about missing
  // tracks follows.
  EXPECT_EQ(log.count("sound data: 1 clips, 0 music tracks, 0 AdLib songs"), 1u);
  EXPECT_EQ(log.count("no CD-audio tracks in " + dir.path().string() +
                      " (import a CD edition with audio): the game plays no music"),
            1u);
  ASSERT_NE(library.find_clip("entrbank.voc"), nullptr);
  EXPECT_EQ(*library.find_clip("entrbank.voc"), clip);
  EXPECT_EQ(library.find_clip("TURNPAGE.VOC"), nullptr);
  EXPECT_TRUE(library.tracks.empty());
}

// FixedModSounds counts the questions it gets. has_music() asks from 1 upwards and stops at the
// first hit: 12 questions without music, 3 when song 3 is there.
TEST(ModSounds, DefaultHasMusicStopsAtTheFirstNumber) {
  audio_fixtures::FixedModSounds none;
  EXPECT_FALSE(none.has_music());
  EXPECT_EQ(none.music_asks, 12);
  audio_fixtures::FixedModSounds some;
  some.music[3] = content::MusicFile{};
  EXPECT_TRUE(some.has_music());
  EXPECT_EQ(some.music_asks, 3);
}

}  // namespace
}  // namespace vlk::app::audio

// The sound board's music on CD tracks made by sox and flac, AdLib songs and mod music, with the
// decoding task on its own thread (these tests also run under ThreadSanitizer, scripts/tsan.sh).
#include <vlk/app/audio/sound_board.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vlk/sim/game_state.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "audio_fixtures.hpp"

namespace vlk::app::audio {
namespace {

using audio_fixtures::FixedModSounds;
using audio_fixtures::RecordingSink;

// Samples are counted over both channels: 44100 * 2 * 4 = 352800, so one second is 88200.
constexpr std::size_t kFourSeconds = 44100 * 2 * 4;

// The season is fixed at 3, whose season song is 4; the tests below rely on that number.
sim::GameState december(int day, int hour, int weekday) {
  sim::GameState state;
  state.year = 1950;
  state.month = 12;
  state.day = static_cast<std::uint16_t>(day);
  state.hour = static_cast<std::uint16_t>(hour);
  state.weekday = static_cast<std::uint16_t>(weekday);
  state.season = 3;
  return state;
}

// The sound files are made once per suite and shared through the static pointers, while the
// library and the sink are new for each test because gtest builds a new fixture object every time.
// AdlibPlayback inherits these statics but is a suite of its own, so the set-up and tear-down run
// again for it.
class MusicPlayback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A fatal failure in the tool check returns from the set-up here, before any file is made.
    ASSERT_NO_FATAL_FAILURE(testing::require_tools({"sox", "flac"}));
    files_ = new testing::TempDir;
    track_ = new std::filesystem::path(audio_fixtures::make_cd_track(*files_, "track", 4));
    adlib_ = new std::filesystem::path(files_->write("NW6.ADD", audio_fixtures::short_adlib_song()));
  }
  static void TearDownTestSuite() {
    delete adlib_;
    delete track_;
    delete files_;
  }

  // Fill library_ before calling this, as the tests here do. The board gets a pointer to sink_, so
  // it must not outlive the fixture; a board held in a local of the test body is gone in time.
  std::unique_ptr<SoundBoard> board() { return std::make_unique<SoundBoard>(library_, &sink_); }

  static testing::TempDir* files_;
  static std::filesystem::path* track_;
  static std::filesystem::path* adlib_;
  SoundLibrary library_;
  RecordingSink sink_;
};

testing::TempDir* MusicPlayback::files_ = nullptr;
std::filesystem::path* MusicPlayback::track_ = nullptr;
std::filesystem::path* MusicPlayback::adlib_ = nullptr;

// The layer and path set here are the text the log checks below look for. The bytes may be
// nonsense where a test asks only which source would be used.
content::MusicFile mod_file(std::vector<std::uint8_t> bytes, content::SoundFileKind kind) {
  content::MusicFile file;
  file.bytes = std::move(bytes);
  file.kind = kind;
  file.source.mod = "tunes";
  file.source.layer = "Tunes";
  file.source.path = "music/1.wav";
  return file;
}

TEST_F(MusicPlayback, SourcesOnOffer) {
  struct Case {
    bool tracks;
    bool adlib;
    bool mod_music;
    bool classic;
    std::vector<bool> available;  // automatic, cd, adlib, mod
  };
  // A source is on offer as soon as it has one song, whatever its number: the files are put in
  // under 1, 6 and 4. Automatic is on offer even with no files at all, and classic hides the mod
  // source although a mod file is there.
  const Case cases[] = {
      {false, false, false, false, {true, false, false, false}},
      {true, false, false, false, {true, true, false, false}},
      {false, true, true, false, {true, false, true, true}},
      {true, true, true, true, {true, true, true, false}},
  };
  for (const Case& c : cases) {
    SoundLibrary library;
    if (c.tracks) library.tracks[1] = *track_;
    if (c.adlib) library.adlib[6] = *adlib_;
    FixedModSounds mods;
    if (c.mod_music) mods.music[4] = mod_file({1}, content::SoundFileKind::wav);
    SoundBoard b(library, &sink_);
    b.set_mod_sounds(&mods);
    b.set_music_source(MusicSource::automatic, c.classic);
    // The loop casts 0 to 3 to MusicSource, so the columns of the table must follow the order of
    // the enum.
    for (int s = 0; s < 4; ++s) {
      EXPECT_EQ(b.source_available(static_cast<MusicSource>(s)), c.available[static_cast<std::size_t>(s)])
          << "source " << s << " tracks " << c.tracks << " adlib " << c.adlib << " mod " << c.mod_music << " classic "
          << c.classic;
    }
    // A value outside the enum must answer false.
    EXPECT_FALSE(b.source_available(static_cast<MusicSource>(7)));
  }
}

// Numbers: 1 has a CD track, 2 an AdLib song, 3 a mod file, 4 all three, 5 nothing.
TEST_F(MusicPlayback, EffectiveSourceByChoice) {
  library_.tracks = {{1, *track_}, {4, *track_}};
  library_.adlib = {{2, *adlib_}, {4, *adlib_}};
  FixedModSounds mods;
  mods.music[3] = mod_file({1}, content::SoundFileKind::wav);
  mods.music[4] = mod_file({1}, content::SoundFileKind::wav);
  constexpr auto A = MusicSource::automatic;
  constexpr auto C = MusicSource::cd;
  constexpr auto L = MusicSource::adlib;
  constexpr auto M = MusicSource::mod;
  struct Case {
    MusicSource choice;
    bool classic;
    std::vector<MusicSource> by_number;  // numbers 1..5
  };
  // The choice is a preference, settled number by number. With adlib chosen, 1 falls to its CD
  // track, 2 and 4 use AdLib, 3 falls to the mod file and 5, which has nothing, ends at cd.
  // Automatic prefers the mod file and then cd: number 2 gives cd although only an AdLib song
  // exists. Classic takes the mod source out, so 3 becomes cd.
  const Case cases[] = {
      {A, false, {C, C, M, M, C}}, {C, false, {C, C, M, C, C}}, {L, false, {C, L, M, L, C}},
      {M, false, {C, C, M, M, C}}, {M, true, {C, C, C, C, C}},  {L, true, {C, L, C, L, C}},
  };
  for (const Case& c : cases) {
    auto b = board();
    b->set_mod_sounds(&mods);
    b->set_music_source(c.choice, c.classic);
    for (int n = 1; n <= 5; ++n) {
      EXPECT_EQ(b->effective_source(n), c.by_number[static_cast<std::size_t>(n - 1)])
          << "choice " << music_source_name(c.choice) << " classic " << c.classic << " number " << n;
    }
  }
  // Without CD tracks the last resort is AdLib.
  library_.tracks.clear();
  auto b = board();
  EXPECT_EQ(b->effective_source(5), L);
}

TEST_F(MusicPlayback, TrackLoopsAndRestartsWithoutDecodingAgain) {
  library_.tracks[1] = *track_;
  auto b = board();
  const testing::LogCapture log;
  b->play_music(1);
  // Decoding runs on another thread and its result is taken over in wait_for_music(), so no track
  // counts as playing yet, however fast the decoder is.
  EXPECT_EQ(b->playing_track(), 0);  // decoding
  b->wait_for_music();
  ASSERT_EQ(b->playing_track(), 1);
  const auto* play = sink_.last("play", Channel::music);
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->samples, kFourSeconds);
  EXPECT_EQ(play->rate, 44100u);
  EXPECT_EQ(play->channels, 2);
  EXPECT_EQ(log.count("music 1: source cd (choice auto), speed 0"), 1u);
  EXPECT_EQ(log.count("music 1 decoded: 4.0 s"), 1u);

  // The refill limit is two seconds of stereo, 2 * 88200 = 176400 samples. With exactly that much
  // held nothing is queued; one sample less queues a whole further pass of the track, which is how
  // it loops.
  sink_.held[Channel::music] = 176400;
  b->update(16000);
  EXPECT_EQ(sink_.count("queue", Channel::music), 0u);
  sink_.held[Channel::music] = 176399;
  b->update(16000);
  ASSERT_EQ(sink_.count("queue", Channel::music), 1u);
  EXPECT_EQ(sink_.last("queue", Channel::music)->samples, kFourSeconds);

  // Stopping keeps the decoded samples, so playing the same number again sounds at once, without a
  // wait. The log proves it: one restart, and still one decoding.
  b->play_music(0);
  EXPECT_EQ(b->playing_track(), 0);
  b->play_music(1);
  EXPECT_EQ(b->playing_track(), 1);
  EXPECT_EQ(log.count("music 1 (CD track 2) restarted"), 1u);
  EXPECT_EQ(log.count("music 1 (CD track 2): decoding"), 1u);
}

// The file would be the same under either choice, yet a result begun under the old choice is
// dropped. The first wait takes in the stale result and drops it; the second takes in the decoding
// started in its place.
TEST_F(MusicPlayback, SourceChangeWhileDecodingDropsTheResult) {
  library_.tracks[1] = *track_;
  auto b = board();
  const testing::LogCapture log;
  b->play_music(1);
  b->set_music_source(MusicSource::cd, false);
  EXPECT_EQ(log.count("music source: cd"), 1u);
  b->wait_for_music();
  EXPECT_EQ(log.count("music 1 decoded for an older mod selection or music source; dropped"), 1u);
  EXPECT_EQ(b->playing_track(), 0);
  b->wait_for_music();  // the new decoding
  EXPECT_EQ(b->playing_track(), 1);
  EXPECT_EQ(log.count("music 1 (CD track 2): decoding"), 2u);
  // The same source again changes nothing.
  b->set_music_source(MusicSource::cd, false);
  EXPECT_EQ(log.count("music source: cd"), 1u);
}

TEST_F(MusicPlayback, BrokenModTrackFallsBackToTheCdTrack) {
  library_.tracks[1] = *track_;
  FixedModSounds mods;
  // Four bytes are the start of a WAV header with no sound behind it, so decoding fails. The
  // escape character in the path checks how file names are written to the log.
  mods.music[1] = mod_file({'R', 'I', 'F', 'F'}, content::SoundFileKind::wav);
  mods.music[1].source.path = "music/\x1b[31m1.wav";
  mods.music[2] = mod_file({'x'}, content::SoundFileKind::ogg);
  auto b = board();
  b->set_mod_sounds(&mods);
  b->set_music_source(MusicSource::mod, false);
  const testing::LogCapture log;
  b->play_music(1);
  b->wait_for_music();
  EXPECT_EQ(b->playing_track(), 1);
  EXPECT_EQ(sink_.last("play", Channel::music)->samples, kFourSeconds);
  // The lambda is called on the spot and gathers the matching warnings after playback has settled.
  // The size is asserted before warnings[0] is read.
  const auto warnings = [&] {
    std::vector<std::string> out;
    for (const auto& line : log.lines()) {
      if (line.find("the mod's track is not used") != std::string::npos) out.push_back(line);
    }
    return out;
  }();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(testing::contains_pattern(
      warnings[0], "{*}music 1: the mod's track is not used: {*}(Tunes: music/\\x1b[31m1.wav); the CD track plays"))
      << warnings[0];
  EXPECT_NE(warnings[0].find("[mods]"), std::string::npos) << warnings[0];
  EXPECT_EQ(warnings[0].find('\x1b'), std::string::npos) << "file text reaches the log escaped";

  // Number 2 has a broken mod file and no CD track, so there is nothing to fall back to. The
  // director is told as well: its current song returns to 0.
  b->play_music(2);
  b->wait_for_music();
  EXPECT_EQ(log.count("music 2: cannot decode: no CD track to fall back to; silent"), 1u);
  EXPECT_EQ(b->playing_track(), 0);
  EXPECT_EQ(b->director().current(), 0);
}

// One second of mono at 22050 Hz must reach the sink as 44100 * 2 samples, which is stereo at
// 44100 Hz. The sine is made very quiet (vol 0.05), and the log line must name the gain applied to
// it. No source is chosen: automatic takes the mod file by itself.
TEST_F(MusicPlayback, ModMusicIsConvertedAndEvenedOut) {
  ASSERT_NO_FATAL_FAILURE(testing::require_tools({"sox"}));
  const testing::TempDir dir;
  const auto wav = dir / "m.wav";
  testing::sh("sox -n -r 22050 -c 1 -b 16 " + testing::shell_quote(wav.string()) + " synth 1 sine 440 vol 0.05");
  FixedModSounds mods;
  mods.music[1] = mod_file(testing::read_file(wav), content::SoundFileKind::wav);
  auto b = board();
  b->set_mod_sounds(&mods);
  const testing::LogCapture log;
  b->play_music(1);
  b->wait_for_music();
  ASSERT_EQ(b->playing_track(), 1);
  EXPECT_EQ(sink_.last("play", Channel::music)->samples, 44100u * 2);
  std::string all;
  for (const auto& line : log.lines()) all += line + "\n";
  EXPECT_TRUE(testing::contains_pattern(all, "{*}[mods]{*}music 1: Tunes: music/1.wav (loudness gain {n}.{n})")) << all;
}

class AdlibPlayback : public MusicPlayback {
 protected:
  // Runs frames, the device taking all music each time, until the one-shot song has ended.
  void play_out(SoundBoard& b) {
    // The limit of 200 frames keeps a song that never ends from hanging the test. Draining before
    // each update makes room for new blocks, without which the song would not advance. The helper
    // watches number 6 alone.
    for (int frame = 0; frame < 200 && b.playing_track() == 6; ++frame) {
      sink_.drain(Channel::music);
      b.update(16000);
    }
  }
};

TEST_F(AdlibPlayback, OneShotSongThenTheSeasonSong) {
  // Both numbers share one file, so the log tells them apart by number and by looping or once.
  library_.adlib = {{6, *adlib_}, {4, *adlib_}};
  auto b = board();
  b->set_music_source(MusicSource::adlib, false);
  b->set_speed(30);
  const testing::LogCapture log;
  b->game_started(december(20, 10, 2), true);
  ASSERT_EQ(b->playing_track(), 4);
  EXPECT_EQ(log.count("music 4: AdLib song NW6.ADD (looping)"), 1u);
  const auto* first = sink_.last("play", Channel::music);
  EXPECT_EQ(first->rate, 49716u);
  EXPECT_EQ(first->samples, 8192u);
  b->update(16000);
  // The first block went out with play and this update adds four, so 5 * 8192 = 40960 samples are
  // queued.
  EXPECT_EQ(sink_.count("queue", Channel::music), 4u);  // at most four blocks a frame
  EXPECT_EQ(sink_.queued_samples(Channel::music), 5u * 8192);

  // A hold while AdLib plays changes nothing.
  b->set_speed(62);
  b->on_tick(december(25, 8, 2));
  EXPECT_EQ(b->playing_track(), 4);
  EXPECT_EQ(sink_.count("stop", Channel::music), 0u);

  b->set_speed(30);
  b->play_music(6);
  ASSERT_EQ(b->playing_track(), 6);
  EXPECT_EQ(log.count("music 6: AdLib song NW6.ADD (once)"), 1u);
  play_out(*b);
  EXPECT_EQ(log.count("music 6: the one-shot song ended; the season music resumes"), 1u);
  EXPECT_EQ(b->playing_track(), 4);
  EXPECT_EQ(b->director().current(), 4);
}

// The closing song is never replaced by the season song: once it has ended the music is silent,
// and the end is reported once, not in every frame.
TEST_F(AdlibPlayback, EndedClosingSongIsReportedOnce) {
  library_.adlib = {{10, *adlib_}, {4, *adlib_}};
  auto b = board();
  b->set_music_source(MusicSource::adlib, false);
  b->game_started(december(20, 10, 2), true);
  b->game_end();
  ASSERT_EQ(b->playing_track(), 10);
  // Going to the title screen must leave the closing song running.
  b->title_screen();
  ASSERT_EQ(b->playing_track(), 10);
  const testing::LogCapture log;
  for (int frame = 0; frame < 200 && b->playing_track() == 10; ++frame) {
    sink_.drain(Channel::music);
    b->update(16000);
  }
  // These further frames would repeat the report if the end were noticed afresh in each update.
  // The board is silent afterwards, but the director still holds 10, which keeps the season song
  // from coming back.
  for (int frame = 0; frame < 100; ++frame) b->update(16000);
  EXPECT_EQ(log.count("the one-shot song ended"), 1u);
  EXPECT_EQ(b->playing_track(), 0);
  EXPECT_EQ(b->director().current(), 10);
}

// The file holds four bytes and no song. Asking twice must give one log line, so a repeated
// request cannot flood the log.
TEST_F(AdlibPlayback, UnreadableSongIsReportedOnce) {
  library_.adlib = {{3, files_->write("NW3.ADD", std::string_view("ADLM"))}};
  auto b = board();
  const testing::LogCapture log;
  b->play_music(3);
  b->play_music(3);
  EXPECT_EQ(log.count("music 3: cannot read AdLib song"), 1u);
  EXPECT_EQ(b->playing_track(), 0);
  EXPECT_EQ(b->director().current(), 3);  // the second choice sets it again, silently
}

TEST_F(MusicPlayback, HoldWaitsForThePassToEnd) {
  // Track 6 is present, so it is the speed and not a missing file that keeps the Christmas song
  // from playing.
  library_.tracks = {{4, *track_}, {6, *track_}};
  auto b = board();
  b->set_speed(62);
  b->game_started(december(25, 7, 2), true);
  b->wait_for_music();
  ASSERT_EQ(b->playing_track(), 4);
  // One second left of the current pass.
  sink_.held[Channel::music] = kFourSeconds + 88200;
  b->on_tick(december(25, 8, 2));
  EXPECT_EQ(b->playing_track(), 0);
  b->update(600000);
  EXPECT_EQ(b->playing_track(), 0);
  b->update(400000);
  EXPECT_EQ(b->playing_track(), 4);
}

TEST_F(MusicPlayback, HoldWithNothingPlayingRestartsAtTheNextUpdate) {
  library_.tracks = {{4, *track_}};
  auto b = board();
  b->set_speed(62);
  b->game_started(december(25, 7, 2), true);  // decoding, nothing sounds yet
  b->on_tick(december(25, 8, 2));             // Christmas is dropped: hold
  EXPECT_EQ(b->playing_track(), 0);
  // With nothing sounding there is no pass to wait out, so song 4 plays once its decoding is in.
  b->wait_for_music();
  EXPECT_EQ(b->playing_track(), 4);
}

TEST_F(MusicPlayback, MissingTrackIsReportedOnce) {
  library_.tracks = {{1, *track_}};
  auto b = board();
  const testing::LogCapture log;
  // Other CD tracks exist, so the message names the one missing number, and the second request
  // adds no line.
  b->play_music(7);
  b->play_music(7);
  EXPECT_EQ(log.count("music 7: the cd source has no track for it; silent (no fallback to another source)"), 1u);
  EXPECT_EQ(b->playing_track(), 0);
  // A library with no tracks at all gets a different message, and the director falls back to song
  // 0.
  SoundBoard empty(SoundLibrary{}, &sink_);
  empty.play_music(2);
  EXPECT_EQ(log.count("music 2: no CD audio in the data folder; silent"), 1u);
  EXPECT_EQ(empty.director().current(), 0);
}

}  // namespace
}  // namespace vlk::app::audio

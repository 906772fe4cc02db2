/*
 * Runs a SoundBoard on a recording sink in place of an audio device and checks the calls and
 * samples that reach it. The fixture writes small clips to a temporary folder and enters them in a
 * SoundLibrary; each board is built on that library and the fixture's sink. Time moves only when a
 * test says so: update() ends a frame, and draining the sink plays the part of a device that has
 * finished its queue. Clips get different lengths, so the list of started sizes shows which ones
 * played and in what order.
 */
#include <vlk/app/audio/sound_board.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <vlk/content/sound_file.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>
#include <vlk/ui/message.hpp>

#include "audio_fixtures.hpp"

namespace vlk::app::audio {
namespace {

using audio_fixtures::FixedModSounds;
using audio_fixtures::RecordingSink;

// 8-bit samples around the middle: n samples of +-amplitude, alternating.
std::vector<std::uint8_t> square(std::size_t n, int amplitude) {
  // The amplitude has to stay within 127: 40 gives 168 and 88, while 128 would make 128 + 128 =
  // 256, which wraps to 0 in a byte.
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(128 + (i % 2 == 0 ? amplitude : -amplitude));
  return out;
}

// The 16-bit counterpart of square(), used for clips that come from a mod. The amplitude is in
// 16-bit steps here, so 5000 is 5000 / 32768 = 0.153 of full scale.
formats::PcmSound square_pcm(std::size_t n, int amplitude) {
  formats::PcmSound sound{10000, 1, {}};
  for (std::size_t i = 0; i < n; ++i) sound.samples.push_back(static_cast<std::int16_t>(i % 2 == 0 ? amplitude : -amplitude));
  return sound;
}

// Holds what a board needs but not the board itself, so that a test can fill the library first and
// then call board().
class SoundBoardTest : public ::testing::Test {
 protected:
  // A clip of the data folder; its length tells it apart in the sink's record.
  void add_clip(const std::string& name, std::size_t samples, int amplitude = 40) {
    library_.clips[name] = dir_.write(name, audio_fixtures::voc_file(square(samples, amplitude)));
  }
  // A CD track for the music number.
  void add_track(int number) {
    // A failed ASSERT returns only from the function it stands in, so callers wrap add_track in
    // ASSERT_NO_FATAL_FAILURE as well; otherwise they would go on without the track.
    ASSERT_NO_FATAL_FAILURE(testing::require_tools({"sox", "flac"}));
    library_.tracks[number] = audio_fixtures::make_cd_track(dir_, "track" + std::to_string(number), 1);
  }
  // The board gets the address of sink_, so it must not outlive the fixture.
  std::unique_ptr<SoundBoard> board() { return std::make_unique<SoundBoard>(library_, &sink_); }

  // The sizes of the effects clips started, in order.
  std::vector<std::size_t> effect_plays() const {
    // Music goes to the same sink, so its plays are left out here by channel.
    std::vector<std::size_t> sizes;
    for (const auto& c : sink_.calls) {
      if (c.op == "play" && c.channel == Channel::effects) sizes.push_back(c.samples);
    }
    return sizes;
  }

  testing::TempDir dir_;
  SoundLibrary library_;
  RecordingSink sink_;
};

// The second request, in lower case, means the same clip and still returns true, but the sink sees
// one play of 6 samples. After update() the clip may start again, even though the first play was
// never drained.
TEST_F(SoundBoardTest, ClipStartsOncePerFrame) {
  add_clip("TURNPAGE.VOC", 6);
  auto b = board();
  EXPECT_TRUE(b->play_clip(clip::turn_page));
  EXPECT_TRUE(b->play_clip("turnpage.voc"));
  EXPECT_EQ(effect_plays(), (std::vector<std::size_t>{6}));
  EXPECT_EQ(sink_.last("play", Channel::effects)->rate, 10000u);
  EXPECT_TRUE(b->clip_playing());
  b->update(16000);
  EXPECT_TRUE(b->play_clip(clip::turn_page));
  EXPECT_EQ(effect_plays(), (std::vector<std::size_t>{6, 6}));
  b->stop_clips();
  EXPECT_FALSE(b->clip_playing());
}

TEST_F(SoundBoardTest, MissingUnreadableAndSilencedClips) {
  library_.clips["BROKEN.VOC"] = dir_.write("BROKEN.VOC", std::string_view("not a voice file"));
  add_clip("EMPTY.VOC", 0);
  add_clip("TURNPAGE.VOC", 6);
  auto b = board();
  const testing::LogCapture log;
  // Asking in two frames shows that a clip that cannot be played is logged once, not once per
  // request. EMPTY.VOC is a voice file with 0 samples and counts as unreadable.
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_FALSE(b->play_clip("NOPE.VOC"));
    EXPECT_FALSE(b->play_clip("BROKEN.VOC"));
    EXPECT_FALSE(b->play_clip("EMPTY.VOC"));
    b->update(0);
  }
  EXPECT_EQ(log.count("clip NOPE.VOC is not in the data folder or cannot be read; silent"), 1u);
  EXPECT_EQ(log.count("clip BROKEN.VOC ("), 1u);
  EXPECT_EQ(log.count("clip EMPTY.VOC (" + (dir_ / "EMPTY.VOC").string() + ") cannot be read: no sound data"), 1u);
  // The second volume is that of the effects. At 0 even the readable clip is refused, so no
  // effects play is recorded in the whole test.
  b->set_volumes(100, 0);
  EXPECT_FALSE(b->play_clip(clip::turn_page));
  b->speak_number(5);
  EXPECT_TRUE(effect_plays().empty());
  EXPECT_EQ(sink_.gains[Channel::effects], 0.0F);
}

// A null sink is a valid argument: the board logs it once, and from then on calls return false, 0
// or nothing. The voice hooks must stay callable too.
TEST_F(SoundBoardTest, BoardWithoutSinkIsSilent) {
  add_clip("TURNPAGE.VOC", 6);
  const testing::LogCapture log;
  SoundBoard b(library_, nullptr);
  EXPECT_EQ(log.count("no audio output: sound and music stay silent"), 1u);
  EXPECT_FALSE(b.play_clip(clip::turn_page));
  b.speak_number(12);
  b.play_music(3);
  b.update(1000);
  EXPECT_FALSE(b.clip_playing());
  const ui::VoiceHooks hooks = b.voice_hooks();
  hooks.start("TURNPAGE.VOC");
  EXPECT_FALSE(hooks.playing());
  EXPECT_EQ(b.playing_track(), 0);
}

// Only the digits 0 and 1 have clips, of 5 and 3 samples, so the tests speak numbers made of these
// two. Song 3 is already playing when a test starts.
class SpeechTest : public SoundBoardTest {
 protected:
  // The wait is needed because play_music() only asks for the song; without it playing_track()
  // could be read before the decoding is done.
  void SetUp() override {
    add_clip("DIGIT0.VOC", 5);
    add_clip("DIGIT1.VOC", 3);
    ASSERT_NO_FATAL_FAILURE(add_track(3));
    board_ = board();
    board_->play_music(3);
    board_->wait_for_music();
    ASSERT_EQ(board_->playing_track(), 3);
  }
  // Lets the device finish the current clip and runs frames until the sequence has ended.
  void speak_out() {
    // Draining comes first, so that update() finds the channel empty and can start the next digit.
    // Ten rounds are more than enough for the longest number here, four digits, and the return of
    // the music.
    for (int frame = 0; frame < 10; ++frame) {
      sink_.drain(Channel::effects);
      board_->update(16000);
    }
  }
  // As a member of the derived class it is destroyed before sink_, which it points to.
  std::unique_ptr<SoundBoard> board_;
};

// 1000 is spoken as 1, 0, 0, 0, so the sizes are 3, 5, 5, 5. The number 0 is spoken as one digit,
// not skipped, and adds a single 5.
TEST_F(SpeechTest, NumberDigitByDigitThenTheMusicReturns) {
  const testing::LogCapture log;
  board_->speak_number(1000);
  EXPECT_EQ(board_->playing_track(), 0);  // the music makes way
  EXPECT_TRUE(board_->clip_playing());
  speak_out();
  EXPECT_EQ(effect_plays(), (std::vector<std::size_t>{3, 5, 5, 5}));
  EXPECT_EQ(board_->playing_track(), 3);
  EXPECT_EQ(log.count("music 3 (CD track 4) restarted"), 1u);
  EXPECT_FALSE(board_->clip_playing());

  board_->speak_number(0);
  speak_out();
  EXPECT_EQ(effect_plays(), (std::vector<std::size_t>{3, 5, 5, 5, 5}));
}

// Of 11 only the first 1 is heard (3); the second is dropped for the new 0 (5). The second request
// comes while the music is already silent and must not overwrite the remembered song with none.
TEST_F(SpeechTest, NewNumberReplacesTheRestAndStopKeepsTheReturn) {
  board_->speak_number(11);
  board_->speak_number(0);  // the remembered song is still 3
  speak_out();
  EXPECT_EQ(effect_plays(), (std::vector<std::size_t>{3, 5}));
  EXPECT_EQ(board_->playing_track(), 3);

  // Only the 1 of 101 has started when the clips are stopped. The 0 and the last 1 are dropped,
  // and the next update() brings the song back.
  board_->speak_number(101);
  board_->stop_clips();
  EXPECT_FALSE(board_->clip_playing());
  board_->update(16000);
  EXPECT_EQ(effect_plays(), (std::vector<std::size_t>{3, 5, 3}));
  EXPECT_EQ(board_->playing_track(), 3);
}

// Volumes are percentages, music first. At 0 the song is stopped and its queue emptied, not just
// turned down, and it starts again once the volume is above 0.
TEST_F(SpeechTest, VolumesStopAndRestartTheMusic) {
  board_->set_volumes(0, 100);
  EXPECT_EQ(board_->playing_track(), 0);
  EXPECT_EQ(sink_.queued_samples(Channel::music), 0u);
  EXPECT_EQ(sink_.gains[Channel::music], 0.0F);
  board_->play_music(3);  // the director keeps the song, but nothing sounds
  EXPECT_EQ(board_->playing_track(), 0);
  // 50 becomes a gain of 0.5; 150 is limited to 1.0.
  board_->set_volumes(50, 150);
  EXPECT_EQ(board_->playing_track(), 3);
  EXPECT_EQ(sink_.gains[Channel::music], 0.5F);
  EXPECT_EQ(sink_.gains[Channel::effects], 1.0F);
}

TEST_F(SpeechTest, TitleScreenKeepsOnlyTheClosingSong) {
  board_->title_screen();
  EXPECT_EQ(board_->playing_track(), 0);
  EXPECT_EQ(board_->director().current(), 0);

  // The second board writes to the same sink; board_ has no song by now, so the music queue
  // checked below is filled by b.
  ASSERT_NO_FATAL_FAILURE(add_track(10));
  auto b = board();
  b->play_music(3);
  b->game_end();  // the decoding of song 3 is dropped for song 10
  b->wait_for_music();
  ASSERT_EQ(b->playing_track(), 10);
  b->title_screen();
  EXPECT_EQ(b->playing_track(), 10);
  EXPECT_EQ(b->director().current(), 10);
  // The device has run dry, yet after update() samples are queued again: the closing song goes on.
  sink_.drain(Channel::music);
  b->update(16000);
  EXPECT_EQ(b->playing_track(), 10);
  EXPECT_GT(sink_.queued_samples(Channel::music), 0u);
}

TEST_F(SoundBoardTest, VoiceHooksAndVideoSound) {
  add_clip("VOICE.VOC", 8);
  auto b = board();
  const ui::VoiceHooks hooks = b->voice_hooks();
  hooks.start("voice.voc");
  EXPECT_TRUE(hooks.playing());
  sink_.drain(Channel::effects);
  EXPECT_FALSE(hooks.playing());
  // Ends the frame; without it the once-per-frame rule would keep the same clip from starting
  // again.
  b->update(0);
  hooks.start("VOICE.VOC");
  hooks.stop();
  EXPECT_FALSE(hooks.playing());
  // A clip started the ordinary way is not a voice.
  b->update(0);
  EXPECT_TRUE(b->play_clip("VOICE.VOC"));
  EXPECT_FALSE(hooks.playing());

  const testing::LogCapture log;
  b->play_video_sound(formats::PcmSound{11025, 1, std::vector<std::int16_t>(300, 7)});
  EXPECT_EQ(sink_.last("play", Channel::effects)->rate, 11025u);
  EXPECT_EQ(sink_.queued_samples(Channel::effects), 300u);
  EXPECT_EQ(log.count("video sound: 300 samples at 11025 Hz"), 1u);
  b->play_video_sound(formats::PcmSound{0, 1, std::vector<std::int16_t>(300, 7)});  // no rate: nothing
  EXPECT_EQ(sink_.queued_samples(Channel::effects), 300u);
  b->stop_video_sound();
  EXPECT_EQ(sink_.queued_samples(Channel::effects), 0u);
}

// A mod's clip is brought to the loudness of the clip it replaces, or to 0.158 without one.
TEST_F(SoundBoardTest, ModClipsFollowTheOriginalLoudness) {
  // The mod's clip comes in at 5000 / 32768 = 0.153 and has to be raised about 2.05 times to reach
  // 0.3125; NEWCLIP.VOC starts at 0.061 and needs about 2.6 times.
  add_clip("TURNPAGE.VOC", 400, 40);  // +-10240 of 32768: RMS 0.3125
  FixedModSounds mods;
  mods.clips["TURNPAGE.VOC"] = square_pcm(400, 5000);
  mods.clips["NEWCLIP.VOC"] = square_pcm(400, 2000);
  auto b = board();
  b->set_mod_sounds(&mods);
  // Measures the last effects samples the sink received, so call it right after the play in
  // question.
  const auto rms_played = [&] {
    return content::measure_loudness(formats::PcmSound{10000, 1, sink_.last_effects}).rms;
  };
  ASSERT_TRUE(b->play_clip("TURNPAGE.VOC"));
  EXPECT_NEAR(rms_played(), 0.3125, 0.005);
  ASSERT_TRUE(b->play_clip("NEWCLIP.VOC"));
  EXPECT_NEAR(rms_played(), 0.158, 0.005);
}

// Loaded clips are kept until the mods' generation number changes, and update() is where the board
// notices. A changed clip alone is not picked up. OTHER.VOC, not found at first, is found after
// the change.
TEST_F(SoundBoardTest, NewModGenerationLoadsClipsAgain) {
  add_clip("TURNPAGE.VOC", 6);
  FixedModSounds mods;
  auto b = board();
  b->set_mod_sounds(&mods);
  ASSERT_TRUE(b->play_clip("TURNPAGE.VOC"));
  EXPECT_EQ(effect_plays().back(), 6u);
  EXPECT_FALSE(b->play_clip("OTHER.VOC"));

  mods.clips["TURNPAGE.VOC"] = square_pcm(9, 3000);
  mods.clips["OTHER.VOC"] = square_pcm(11, 3000);
  // A new frame is needed for the check below: in the same frame the clip would not start again,
  // and the 6 would be left over from the first play.
  b->update(0);
  ASSERT_TRUE(b->play_clip("TURNPAGE.VOC"));
  EXPECT_EQ(effect_plays().back(), 6u) << "served from the cache while the generation stays";
  b->update(0);
  const testing::LogCapture log;
  // Two updates follow, but the log line is expected once: the board reloads on a change of the
  // number, not on each frame after it.
  ++mods.generation;
  b->update(0);
  b->update(0);
  EXPECT_EQ(log.count("mod selection changed: clips and music are loaded again"), 1u);
  ASSERT_TRUE(b->play_clip("TURNPAGE.VOC"));
  EXPECT_EQ(effect_plays().back(), 9u);
  ASSERT_TRUE(b->play_clip("OTHER.VOC"));
  EXPECT_EQ(effect_plays().back(), 11u);
}

}  // namespace
}  // namespace vlk::app::audio

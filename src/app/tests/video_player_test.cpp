/*
 * Exercises video playback in two halves: turning an event into stages of existing files, and
 * stepping a player through such stages. List names and list text are checked as pure functions;
 * the data tests then put files into a temporary folder, scan it and resolve stages through a
 * finder callback. The player tests build their MUX files in memory from a pixel formula, so each
 * expected frame can be computed instead of stored. Playing time comes only from the microseconds
 * passed to update(), so no test has to wait for a clock.
 */
#include <vlk/app/video_player.hpp>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <vlk/app/audio/sound_board.hpp>
#include <vlk/formats/media_fixtures.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/viewer/data_set.hpp>
#include <vlk/viewer/fixtures.hpp>

#include "audio_fixtures.hpp"

namespace vlk::app {
namespace {

namespace fx = vlk::viewer_fixtures;
namespace mux = vlk::formats::fixtures;
using Paths = std::vector<std::filesystem::path>;

fx::Bytes text_bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(VideoLists, NamesOfTheEvents) {
  using L = VideoListName;
  // An entry holds the list's name, the name to fall back on when the first is not found, and the
  // flag that resolve_stages() copies into the stage.
  EXPECT_EQ(video_list_names(VideoEvent::intro, false),
            (std::vector<L>{{"MUXS1.CFG", "", false}, {"MUXS2H.CFG", "", true}}));
  EXPECT_EQ(video_list_names(VideoEvent::intro, true),
            (std::vector<L>{{"MUXS1.CFG", "", false}, {"MUXS2HP.CFG", "MUXS2H.CFG", true}}));
  EXPECT_EQ(video_list_names(VideoEvent::game_lost, false), (std::vector<L>{{"MUXSLOSH.CFG", "", false}}));
  EXPECT_EQ(video_list_names(VideoEvent::game_lost, true), (std::vector<L>{{"MUXSLHP.CFG", "MUXSLOSH.CFG", false}}));
  EXPECT_EQ(video_list_names(VideoEvent::game_won, false), (std::vector<L>{{"MUXSWINH.CFG", "", false}}));
  EXPECT_EQ(video_list_names(VideoEvent::game_won, true), (std::vector<L>{{"MUXSWHP.CFG", "MUXSWINH.CFG", false}}));
  // The cast makes an event that has no lists; the answer is an empty vector, not an exception.
  EXPECT_TRUE(video_list_names(static_cast<VideoEvent>(3), true).empty());
}

TEST(VideoLists, LineEndsBlanksAndIndentation) {
  // One expected result serves three spellings of the same list: names come out in upper case, and
  // the blank inside "intro 2.mux" stays.
  const std::vector<std::string> expected{"INTRO1.MUX", "INTRO 2.MUX", "LOGO.MUX"};
  EXPECT_EQ(parse_video_list("intro1.mux\nintro 2.mux\nlogo.mux\n"), expected);
  // Tabs, vertical tabs, form feeds and blanks are cut at both ends of a line, lines left empty
  // are dropped, and the last name counts although no line end follows it.
  EXPECT_EQ(parse_video_list("  intro1.mux \t\r\n\r\n\t\v intro 2.MUX\f\r\n   \r\nLogo.mux"), expected);
  // A lone carriage return also ends a line; the doubled one only makes an empty line, which is
  // dropped.
  EXPECT_EQ(parse_video_list("intro1.mux\rintro 2.mux\r\rlogo.mux\r"), expected);
  EXPECT_TRUE(parse_video_list("").empty());
  EXPECT_TRUE(parse_video_list(" \r\n\t\n").empty());
}

class VideoData : public ::testing::Test {
 protected:
  // Returns the path the file got, which the tests compare with the resolved stages. Files of
  // different editions can share the one folder.
  std::filesystem::path add(std::string_view name, const fx::Bytes& bytes, std::string_view edition = "en-cd") {
    return fx::add_edition_file(dir_.path(), edition, name, bytes, 1, "en");
  }
  // Scans the folder anew on each call, so a test can add files between two calls and see the
  // changed result.
  std::vector<VideoStage> stages(VideoEvent event, bool dub) {
    data_ = viewer::DataSet::scan(dir_.path());
    const MediaFinder find = [this](std::string_view name) -> std::optional<std::filesystem::path> {
      const viewer::AssetFile* file = data_.find(name);
      // An absent name has to become nullopt: from that the resolver learns to try the fallback
      // list or to skip an entry.
      if (file == nullptr) return std::nullopt;
      return file->path;
    };
    return resolve_stages(event, dub, find);
  }

  testing::TempDir dir_;
  viewer::DataSet data_;
};

TEST_F(VideoData, DubFallsBackToThePlainList) {
  const auto a = add("LOSE1.MUX", mux::mux_file({}));
  const auto b = add("LOSE2.MUX", mux::mux_file({}));
  // The missing name stands between two existing ones, so the test also shows that a gap does not
  // end the list.
  const auto list = add("MUXSLOSH.CFG", text_bytes("lose1.mux\r\n  missing.mux\r\n\tlose2.mux\r\n"));
  const testing::LogCapture log;
  EXPECT_EQ(stages(VideoEvent::game_lost, true), (std::vector<VideoStage>{{false, {a, b}}}));
  EXPECT_EQ(log.count("MUXSLHP.CFG not in the data folder; using MUXSLOSH.CFG"), 1u);
  // The warning gives the list's full path and the entry in upper case, as the parser returns it.
  EXPECT_EQ(log.count(list.string() + " names MISSING.MUX, which is not in the data folder; skipped"), 1u);
  // The dubbed list wins where it exists.
  const auto c = add("LOSE3.MUX", mux::mux_file({}), "de-cd");
  add("MUXSLHP.CFG", text_bytes("LOSE3.MUX"), "de-cd");
  EXPECT_EQ(stages(VideoEvent::game_lost, true), (std::vector<VideoStage>{{false, {c}}}));
  // Without dubbing the plain list is still read, although the dubbed one now exists.
  EXPECT_EQ(stages(VideoEvent::game_lost, false), (std::vector<VideoStage>{{false, {a, b}}}));
}

TEST_F(VideoData, IntroKeepsItsFormStage) {
  const auto a = add("A.MUX", mux::mux_file({}));
  add("MUXS1.CFG", text_bytes("A.MUX\n"));
  add("MUXSWINH.CFG", text_bytes("GONE.MUX\n"));
  const testing::LogCapture log;
  // The flagged stage survives with no videos even though its list file is absent. An unflagged
  // stage with nothing left in it disappears, as the game_won case below shows.
  EXPECT_EQ(stages(VideoEvent::intro, false), (std::vector<VideoStage>{{false, {a}}, {true, {}}}));
  EXPECT_EQ(log.count("video list MUXS2H.CFG not in the data folder (an edition without videos?); skipped"), 1u);
  // A list whose every entry is missing gives no stage.
  EXPECT_TRUE(stages(VideoEvent::game_won, false).empty());
  // With an empty finder even the flagged intro stage is gone.
  EXPECT_TRUE(resolve_stages(VideoEvent::intro, false, MediaFinder()).empty());
  EXPECT_TRUE(resolve_videos(VideoEvent::intro, false, MediaFinder()).empty());
}

// Pixel (x, y) of the test frames: never 0, so that the fill around a drawn video shows.
std::uint8_t test_pixel(int x, int y, int seed) { return static_cast<std::uint8_t>(1 + (x * 7 + y * 3 + seed) % 250); }

// Stores the pixels row by row from the top, so pixel (x, y) lies at index y * width + x.
std::vector<std::uint8_t> test_frame(int width, int height, int seed) {
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels.push_back(test_pixel(x, y, seed));
  }
  return pixels;
}

// 768 bytes are 256 colours of three components each.
std::vector<std::uint8_t> grey_palette(std::uint8_t level) { return std::vector<std::uint8_t>(768, level); }

// A video of `frames` frames (frame i drawn with seed i) at 60 µs a frame, with `sound` samples
// of sound at 11025 Hz.
std::vector<std::uint8_t> video(int width, int height, int frames, std::size_t sound = 0) {
  // Palette and sound go in ahead of the frames, so both are known by the time frame 0 is shown.
  std::vector<mux::MuxChunkBytes> chunks{{0x65, grey_palette(32)}};
  if (sound > 0) chunks.push_back({0x06, std::vector<std::uint8_t>(sound, 0x90)});
  for (int i = 0; i < frames; ++i) chunks.push_back({0x64, mux::mux_raw_frame(test_frame(width, height, i))});
  return mux::mux_file({chunks}, static_cast<unsigned>(width), static_cast<unsigned>(height), 6, 11025);
}

class VideoPlayerTest : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    return dir_.write(name, bytes);
  }
  testing::TempDir dir_;
  audio_fixtures::RecordingSink sink_;
  // The board keeps a pointer to the sink, so sink_ must be declared before it: members are
  // destroyed in reverse order.
  audio::SoundBoard board_{audio::SoundLibrary{}, &sink_};
};

TEST_F(VideoPlayerTest, LongElapsedTimeDecodesEveryDueFrameAndOpensTheNextVideo) {
  const auto a = write("A.MUX", video(8, 4, 3));           // 180 µs
  const auto b = write("B.MUX", video(8, 4, 3, 1103));     // sound of 100045 µs
  VideoPlayer player({{a, b}});
  const testing::LogCapture log;
  // An elapsed time of 0 is enough to open the first video and decode its frame 0.
  ASSERT_TRUE(player.update(0, &board_));
  EXPECT_EQ(player.current_name(), a.string());
  EXPECT_EQ(player.current_frame(), 0);
  EXPECT_EQ(player.frame_size(), (render::Size{8, 4}));
  // The file's level 32 arrives as 130: palette components are widened on loading, not copied.
  EXPECT_EQ(player.palette().colors[5], (formats::Rgb{130, 130, 130}));
  // At 60 µs a frame, 130 µs make frames 1 and 2 due; one call decodes both and ends on frame 2.
  EXPECT_TRUE(player.update(130, &board_));
  EXPECT_EQ(player.current_frame(), 2);
  // A's clock would stand at 1130 µs, far beyond its 180. The surplus is not handed on: 950 µs
  // would already have taken B past its own frames, yet B starts at frame 0.
  ASSERT_TRUE(player.update(1000, &board_));  // A has ended within this call
  EXPECT_EQ(player.current_name(), b.string());
  EXPECT_EQ(player.current_frame(), 0);
  EXPECT_EQ(log.count(a.string() + " ended at frame 2"), 1u);
  // The logged length follows the sound; three frames alone last 0.18 ms and would round to 0.0 s.
  EXPECT_EQ(log.count("playing " + b.string() + ": 8x4, 3 frames, 0.1 s"), 1u);
  EXPECT_EQ(sink_.last("play", audio::Channel::effects)->samples, 1103u);
  // B's sound is longer than its frames: the last frame stays until the sound has played.
  EXPECT_TRUE(player.update(50000, &board_));
  EXPECT_EQ(player.current_frame(), 2);
  EXPECT_TRUE(player.update(50000, &board_));
  // The two calls before add up to 100000 µs, 45 short of the sound's end. Reaching 100045 exactly
  // ends the video, and with nothing left to play update() returns false.
  EXPECT_FALSE(player.update(45, &board_));
  EXPECT_TRUE(player.finished());
  EXPECT_EQ(sink_.queued_samples(audio::Channel::effects), 0u);  // stopped with the video
  EXPECT_EQ(player.palette(), formats::Palette{});
}

TEST_F(VideoPlayerTest, SkippingVideosAndLists) {
  const auto a = write("A.MUX", video(8, 4, 3));
  const auto b = write("B.MUX", video(8, 4, 3));
  const auto c = write("C.MUX", video(8, 4, 3));
  // The outer braces hold two lists, the first with two videos, so skipping a video and skipping a
  // list lead to different places.
  VideoPlayer player({{a, b}, {c}});
  // A null board is allowed: the videos then play without sound.
  ASSERT_TRUE(player.update(0, nullptr));
  player.skip_video(nullptr);
  // Skipping only leaves the current video; the next one is opened by the following update().
  ASSERT_TRUE(player.update(0, nullptr));
  EXPECT_EQ(player.current_name(), b.string());
  player.skip_list(nullptr);
  ASSERT_TRUE(player.update(0, nullptr));
  EXPECT_EQ(player.current_name(), c.string());
  const testing::LogCapture log;
  player.skip_list(nullptr);
  // Lists are counted from 1 in the log, so the second list is number 2.
  EXPECT_EQ(log.count("rest of video list 2 skipped"), 1u);
  EXPECT_TRUE(player.finished());
  EXPECT_FALSE(player.update(1000, nullptr));
  // Skipping after the end must change nothing.
  player.skip_list(nullptr);
  EXPECT_TRUE(player.finished());
}

TEST_F(VideoPlayerTest, BrokenVideosAreSkipped) {
  // The second frame starts outside the frame.
  const auto broken = write("BROKEN.MUX",
                            mux::mux_file({{{0x64, mux::mux_raw_frame(test_frame(8, 4, 0))},
                                            {0x64, mux::mux_frame_record(0, 99, 4, 1, {0, 0, 0, 0, 9})}}}));
  const auto junk = write("JUNK.MUX", {1, 2, 3});
  const auto good = write("GOOD.MUX", video(8, 4, 3));
  VideoPlayer player({{broken, junk, good}});
  const testing::LogCapture log;
  ASSERT_TRUE(player.update(0, nullptr));
  EXPECT_EQ(player.current_name(), broken.string());
  // 70 µs make frame 1 due, and its record fails to decode. The same call gives up the broken
  // video, passes over the junk file and opens the good one.
  ASSERT_TRUE(player.update(70, nullptr));
  EXPECT_EQ(player.current_name(), good.string());
  // The lines are joined because the pattern is matched against one text, which is also printed if
  // the check fails.
  std::string all;
  for (const auto& line : log.lines()) all += line + "\n";
  EXPECT_TRUE(testing::contains_pattern(
      all, "{*}" + broken.string() + " frame 1 (offset {*}): start offset 99 is outside the 32-pixel frame; the rest of the "
                                "video is skipped"))
      << all;
  // Only the start of the message is fixed; the reason after the colon is left open.
  EXPECT_EQ(log.count(junk.string() + " cannot be played: "), 1u);
}

TEST(VideoPlayer, SizesAndBlackPaletteBeforeTheFirstFrame) {
  // Of the sizes tried here only 320x200 is enlarged: to twice its size for the presentation, to
  // the full 640x480 for the canvas.
  EXPECT_EQ(VideoPlayer::drawn_size({320, 200}, VideoStretch::presentation), kDoubledLowRes);
  EXPECT_EQ(VideoPlayer::drawn_size({320, 200}, VideoStretch::canvas), kStretchedLowRes);
  EXPECT_EQ(VideoPlayer::drawn_size({640, 480}, VideoStretch::canvas), (render::Size{640, 480}));
  EXPECT_EQ(VideoPlayer::drawn_size({8, 4}, VideoStretch::presentation), (render::Size{8, 4}));
  // A player without lists is finished from the start, without any update().
  const VideoPlayer player({});
  EXPECT_EQ(player.palette(), formats::Palette{});
  EXPECT_EQ(player.frame_size(), (render::Size{0, 0}));
  EXPECT_EQ(player.current_frame(), -1);
  EXPECT_EQ(player.current_name(), "");
  EXPECT_TRUE(player.finished());
  render::Framebuffer8 canvas({4, 4}, 9);
  player.draw(canvas, VideoStretch::canvas);
  EXPECT_EQ(canvas.at({0, 0}), 9);  // nothing drawn without a frame
}

// Every pixel of the canvas: the frame scaled by nearest neighbour and centred on colour 0.
TEST_F(VideoPlayerTest, DrawScalesAndCentresTheFrame) {
  struct Case {
    int width, height;
    render::Size canvas;
    VideoStretch stretch;
    render::Size drawn;
  };
  const Case cases[] = {
      {320, 200, {640, 480}, VideoStretch::canvas, {640, 480}},
      {320, 200, {640, 480}, VideoStretch::presentation, {640, 400}},
      {8, 4, {6, 3}, VideoStretch::canvas, {8, 4}},    // larger than the canvas: cut
      {8, 4, {13, 9}, VideoStretch::canvas, {8, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " on " + std::to_string(c.canvas.w) +
                 "x" + std::to_string(c.canvas.h));
    VideoPlayer player({{write("V.MUX", video(c.width, c.height, 1))}});
    ASSERT_TRUE(player.update(0, nullptr));
    // The fill of 77 tells a border that draw() left untouched from one it cleared to 0.
    render::Framebuffer8 canvas(c.canvas, 77);
    player.draw(canvas, c.stretch);
    // Integer division cuts toward zero. For 8x4 on 6x3, x0 is -2 / 2 = -1 and y0 is -1 / 2 = 0,
    // so the canvas loses the frame's columns 0 and 7 and its bottom row 3.
    const int x0 = (c.canvas.w - c.drawn.w) / 2;
    const int y0 = (c.canvas.h - c.drawn.h) / 2;
    int wrong = 0;
    for (int y = 0; y < c.canvas.h; ++y) {
      for (int x = 0; x < c.canvas.w; ++x) {
        const int dx = x - x0;
        const int dy = y - y0;
        const bool inside = dx >= 0 && dy >= 0 && dx < c.drawn.w && dy < c.drawn.h;
        // Source positions are rounded down: with 200 rows stretched to 480, row 479 takes 479 *
        // 200 / 480 = 199, the last one.
        const std::uint8_t expected =
            inside ? test_pixel(dx * c.width / c.drawn.w, dy * c.height / c.drawn.h, 0) : std::uint8_t{0};
        // The counter grows only on a mismatch, because && stops early otherwise. Each case
        // reports three pixels at most, while the final check still sees the full count.
        if (canvas.at({x, y}) != expected && ++wrong <= 3) {
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << int{canvas.at({x, y})} << ", expected "
                        << int{expected};
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  // Spot checks of the doubling: 640x400 in the middle of 640x480.
  VideoPlayer player({{write("W.MUX", video(320, 200, 1))}});
  ASSERT_TRUE(player.update(0, nullptr));
  render::Framebuffer8 canvas({640, 480}, 77);
  player.draw(canvas, VideoStretch::presentation);
  // The border is (480 - 400) / 2 = 40 rows high, so row 39 is the last of the upper border and
  // row 440 the first of the lower. Pixel (3, 43) comes from (3 / 2, 3 / 2) = (1, 1).
  EXPECT_EQ(canvas.at({0, 39}), 0);
  EXPECT_EQ(canvas.at({0, 40}), test_pixel(0, 0, 0));
  EXPECT_EQ(canvas.at({3, 43}), test_pixel(1, 1, 0));
  EXPECT_EQ(canvas.at({639, 439}), test_pixel(319, 199, 0));
  EXPECT_EQ(canvas.at({639, 440}), 0);
}

}  // namespace
}  // namespace vlk::app

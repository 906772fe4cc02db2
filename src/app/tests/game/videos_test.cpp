#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/formats/media_fixtures.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "../accred_files.hpp"
#include "../audio_fixtures.hpp"
#include "game_kit.hpp"

namespace vlk::app {
namespace {

namespace mux = formats::fixtures;
using fixtures::AppDriver;
using A = GameAppAccess;

constexpr std::uint8_t kVideoA = 40;
constexpr std::uint8_t kVideoB = 50;
constexpr std::uint8_t kVideoC = 60;
constexpr int kClosingSong = 10;

// A two-frame 8 x 4 MUX video: frame i filled with colour + i, grey palette; at a timer of 2000
// a frame lasts about 20 ms, so the video plays across three application frames.
std::vector<std::uint8_t> two_frame_video(std::uint8_t colour) {
  std::vector<mux::MuxChunkBytes> chunks{{0x65, std::vector<std::uint8_t>(768, 32)}};
  for (std::uint8_t i = 0; i < 2; ++i) {
    chunks.push_back({0x64, mux::mux_raw_frame(std::vector<std::uint8_t>(32, static_cast<std::uint8_t>(colour + i)))});
  }
  return mux::mux_file({chunks}, 8, 4, 2000, 11025);
}

// The data folder of the videos: A.MUX and B.MUX in the intro's first and second list (the form
// stands before the second), C.MUX in the lost game's list, and the form's files when asked.
struct VideoData {
  explicit VideoData(bool form_files = true, bool lists = true) {
    dir.write("A.MUX", two_frame_video(kVideoA));
    dir.write("B.MUX", two_frame_video(kVideoB));
    dir.write("C.MUX", two_frame_video(kVideoC));
    if (lists) {
      dir.write("MUXS1.CFG", "a.mux\r\n");
      dir.write("MUXS2H.CFG", "b.mux\r\n");
      dir.write("MUXSLOSH.CFG", "a.mux\r\nc.mux\r\n");
    }
    if (form_files) write_accred_files(dir.path());
  }

  FindMediaFile finder() const {
    return [p = dir.path()](std::string_view name) -> std::optional<std::filesystem::path> {
      const std::filesystem::path f = p / std::string(name);
      return std::filesystem::exists(f) ? std::optional(f) : std::nullopt;
    };
  }

  testing::TempDir dir;
};

struct VideoSwitches {
  bool classic = false;
  bool mux_videos = true;
  bool skip_registration = false;
  bool persist = true;
  bool intro = true;
};

std::unique_ptr<AppDriver> video_driver(const VideoData& data, const VideoSwitches& s) {
  Settings settings;
  settings.extras.classic_canvas = s.classic;
  settings.mux_videos = s.mux_videos;
  return std::make_unique<AppDriver>(settings, render::Size{640, 480}, [&](AppResources& r, AppConfig& c) {
    r.find_media = data.finder();
    c.edition_language = Language::en;
    c.videos = true;
    c.intro_videos = s.intro;
    c.skip_registration = s.skip_registration;
    c.persist_settings = s.persist;
  });
}

// The colour at the middle of the canvas, where an 8 x 4 video is drawn.
std::uint8_t centre(GameApp& app) { return app.framebuffer().at({320, 240}); }

std::string current_video(GameApp& app) {
  const auto& v = A::video(app);
  return v ? std::filesystem::path(v->current_name()).filename().string() : std::string();
}

// Runs frames until the video is gone; at most `limit`.
int frames_until_no_video(AppDriver& d, int limit = 20) {
  int n = 0;
  while (A::video(d.app()) && n < limit) {
    d.frame();
    ++n;
  }
  return n;
}

// The middle of a region of the form on a 640 x 480 canvas.
render::Point form_point(int id) {
  const render::Rect r = AccredForm::regions()[static_cast<std::size_t>(id)].rect;
  return {r.x + r.w / 2, r.y + r.h / 2};
}

void click_form(AppDriver& d, int id) {
  const render::Point p = form_point(id);
  d.click(static_cast<float>(p.x), static_cast<float>(p.y));
  d.frame();
}

ui::KeyInput chr(char c) { return {ui::Key::character, static_cast<std::uint8_t>(c), false, false, false, false}; }
ui::KeyInput key(ui::Key k) { return {k, 0, false, false, false, false}; }

// Fills the form as the player does: Madame, the fifth field "HLA" (the letters of the help and
// message log keys go to the form), Enter, then OK.
void fill_form(AppDriver& d) {
  click_form(d, AccredForm::mrs);
  click_form(d, AccredForm::code);
  for (const char c : std::string("hla")) d.key(chr(c));
  d.key(key(ui::Key::enter));
  d.frame();
  click_form(d, AccredForm::ok);
}

TEST(Videos, IntroPlaysItsListsWithTheFormBetweenAndWritesNameDat) {
  const VideoData data;
  const testing::LogCapture log;
  auto d = video_driver(data, {});
  GameApp& app = d->app();
  d->frame();
  EXPECT_EQ(log.count("videos: 3 step(s), English voices"), 1u);
  ASSERT_TRUE(app.video_playing());
  EXPECT_EQ(current_video(app), "A.MUX");
  EXPECT_EQ(centre(app), kVideoA);
  ASSERT_NE(app.video_palette(), nullptr);
  EXPECT_EQ(app.video_palette()->colors[7], (formats::Rgb{130, 130, 130}));
  EXPECT_EQ(app.screen(), Screen::title);

  // The list ends and the form is on in the same frame.
  frames_until_no_video(*d);
  ASSERT_NE(A::form(app), nullptr);
  EXPECT_EQ(log.count("identification form (ACCRED)"), 1u);
  EXPECT_EQ(app.video_palette(), &A::form(app)->palette());
  EXPECT_EQ(app.framebuffer().at({200, 10}), app.framebuffer().at({201, 11}));  // the form's picture, not the video
  EXPECT_NE(centre(app), kVideoA + 1);

  fill_form(*d);
  EXPECT_FALSE(A::help(app).is_open());
  // The completed form wrote its answer and B starts in the same frame.
  EXPECT_EQ(A::form(app), nullptr);
  EXPECT_EQ(current_video(app), "B.MUX");
  EXPECT_EQ(centre(app), kVideoB);
  const std::filesystem::path name_dat = d->kit().user.path() / "NAME.DAT";
  EXPECT_EQ(log.count("wrote " + name_dat.string() + " (12 bytes)"), 1u);
  const std::filesystem::path expected = d->kit().user.path() / "expected.dat";
  testing::sh("printf 'feminin HLA\\0' > " + testing::shell_quote(expected.string()));
  testing::sh("cmp " + testing::shell_quote(expected.string()) + " " + testing::shell_quote(name_dat.string()));

  frames_until_no_video(*d);
  EXPECT_FALSE(app.video_playing());
  EXPECT_EQ(app.video_palette(), nullptr);
  EXPECT_TRUE(A::stages(app).empty());
  EXPECT_EQ(log.count("videos done"), 1u);
  EXPECT_EQ(app.screen(), Screen::title);
  EXPECT_NE(A::flow(app).state(), ui::TitleFlow::State::closed);
}

TEST(Videos, SwitchesDecideWhatPlays) {
  struct Case {
    const char* what;
    VideoSwitches s;
    bool form_files;
    bool lists;
    bool plays;
    const char* line;
  };
  const std::vector<Case> cases{
      {"switched off in Modern", {false, false}, true, true, false, "videos are switched off in Optionen"},
      {"switched off, Classic plays", {true, false}, true, true, true, "videos: 3 step(s), English voices"},
      {"only the form stage", {}, true, false, false, "no videos for this event in the data folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const VideoData data(c.form_files, c.lists);
    const testing::LogCapture log;
    auto d = video_driver(data, c.s);
    d->frame();
    EXPECT_EQ(d->app().video_playing(), c.plays);
    EXPECT_EQ(log.count(c.line), 1u);
    if (!c.plays) {
      EXPECT_EQ(d->app().video_palette(), nullptr);
    }
  }
}

TEST(Videos, SkipRegistrationSkipsTheFormAlsoInClassic) {
  for (const bool classic : {false, true}) {
    SCOPED_TRACE(classic ? "Classic" : "Modern");
    const VideoData data;
    VideoSwitches s;
    s.classic = classic;
    s.skip_registration = true;
    const testing::LogCapture log;
    auto d = video_driver(data, s);
    d->frame();
    ASSERT_EQ(current_video(d->app()), "A.MUX");
    int n = 0;
    while (current_video(d->app()) == "A.MUX" && n++ < 20) {
      d->frame();
      EXPECT_EQ(A::form(d->app()), nullptr);
    }
    EXPECT_EQ(current_video(d->app()), "B.MUX");
    EXPECT_EQ(log.count("identification form (ACCRED) skipped: --skip-registration"), 1u);
    EXPECT_FALSE(std::filesystem::exists(d->kit().user.path() / "NAME.DAT"));
  }
}

TEST(Videos, CompletedFormWithoutPersistingSettingsWritesNothing) {
  const VideoData data;
  VideoSwitches s;
  s.persist = false;
  auto d = video_driver(data, s);
  d->frame();
  frames_until_no_video(*d);
  ASSERT_NE(A::form(d->app()), nullptr);
  fill_form(*d);
  EXPECT_EQ(current_video(d->app()), "B.MUX");
  EXPECT_FALSE(std::filesystem::exists(d->kit().user.path() / "NAME.DAT"));
}

TEST(Videos, NameDatThatCannotBeWrittenWarnsAndKeepsTheOldFile) {
  const VideoData data;
  auto d = video_driver(data, {});
  d->frame();
  frames_until_no_video(*d);
  ASSERT_NE(A::form(d->app()), nullptr);
  // A link in the user folder is refused, and the file it points at keeps its bytes.
  const std::filesystem::path target = data.dir / "elsewhere.dat";
  data.dir.write("elsewhere.dat", "old");
  std::filesystem::create_symlink(target, d->kit().user.path() / "NAME.DAT");
  const testing::LogCapture log;
  fill_form(*d);
  EXPECT_EQ(log.count("cannot write " + (d->kit().user.path() / "NAME.DAT").string()), 1u);
  EXPECT_EQ(testing::read_text(target), "old");
  EXPECT_EQ(current_video(d->app()), "B.MUX");
}

TEST(Videos, PlayerInputSkipsTheVideoOrTheList) {
  // The lost game's list is A then C; a skipped list ends the videos.
  struct Case {
    const char* what;
    std::vector<ui::KeyInput> keys;
    bool click;
    const char* after;  // the video playing afterwards; empty when the list is over
  };
  const std::vector<Case> cases{
      {"Escape skips the list", {key(ui::Key::escape)}, false, ""},
      {"Space skips the video", {chr(' ')}, false, "C.MUX"},
      {"s skips the video", {chr('s')}, false, "C.MUX"},
      {"a click skips the video", {}, true, "C.MUX"},
      {"Escape with a click skips the list", {key(ui::Key::escape)}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const VideoData data;
    VideoSwitches s;
    s.intro = false;
    auto d = video_driver(data, s);
    d->frame();
    A::play_videos(d->app(), VideoEvent::game_lost);
    d->frame();
    ASSERT_EQ(current_video(d->app()), "A.MUX");
    for (const ui::KeyInput& k : c.keys) d->key(k);
    if (c.click) d->click(100, 100);
    d->frame();
    EXPECT_EQ(current_video(d->app()), c.after);
    EXPECT_EQ(d->app().video_playing(), std::string(c.after) != "");
  }
}

TEST(Videos, GameEndPlaysItsVideosAfterTheReturnToTheTitleAndThenItsSongAgain) {
  const VideoData data;
  // AdLib songs for the seasons and the closing song, so that the game's music plays.
  const testing::TempDir songs;
  const std::filesystem::path song = songs.write("NW10.ADD", audio_fixtures::short_adlib_song());
  Settings s = game_kit::quiet_settings();
  s.music_source = audio::MusicSource::adlib;
  game_kit::GameDriver g(s, [&](AppResources& r, AppConfig& c) {
    game_kit::with_maps()(r, c);
    r.find_media = data.finder();
    for (const int n : {1, 2, 3, 4, kClosingSong}) r.sounds.adlib[n] = song;
    c.edition_language = Language::en;
    c.videos = true;
  });
  ASSERT_TRUE(g.started);
  const audio::SoundBoard& board = A::audio(g.app());
  // A lost game: its closing song, the lost game's videos for the title screen; its message is
  // not shown here.
  A::end_game(g.app(), false, 0);
  A::notices(g.app()).clear();
  ASSERT_EQ(A::pending_video(g.app()), VideoEvent::game_lost);
  ASSERT_EQ(board.director().current(), kClosingSong);
  g.d.frame();
  ASSERT_EQ(g.app().screen(), Screen::title);
  EXPECT_EQ(g.app().session(), nullptr);
  EXPECT_TRUE(g.app().video_playing());
  EXPECT_EQ(board.director().current(), 0);  // the videos interrupt the music
  g.d.frame();
  EXPECT_EQ(current_video(g.app()), "A.MUX");
  frames_until_no_video(g.d, 40);
  EXPECT_FALSE(g.app().video_playing());
  EXPECT_EQ(g.app().screen(), Screen::title);
  EXPECT_NE(A::flow(g.app()).state(), ui::TitleFlow::State::closed);
  EXPECT_EQ(board.director().current(), kClosingSong);  // and the end brings it back
}

TEST(Videos, FocusViewIsTheDrawnVideoInTheModernCanvas) {
  const struct {
    std::int32_t w;
    std::int32_t h;
    bool classic;
    std::optional<render::FocusView> expected;
  } cases[] = {
      {8, 4, false, render::FocusView{{316, 238, 8, 4}, {8, 4}}},
      // A low-resolution video is drawn doubled and shown with the 640 x 480 aspect.
      {320, 200, false, render::FocusView{{0, 40, 640, 400}, {640, 480}}},
      {320, 200, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << (c.classic ? " classic" : ""));
    const VideoData data;
    std::vector<mux::MuxChunkBytes> chunks{{0x65, std::vector<std::uint8_t>(768, 32)}};
    for (int i = 0; i < 2; ++i) {
      chunks.push_back(
          {0x64, mux::mux_raw_frame(std::vector<std::uint8_t>(static_cast<std::size_t>(c.w * c.h), kVideoA))});
    }
    data.dir.write("A.MUX",
                   mux::mux_file({chunks}, static_cast<unsigned>(c.w), static_cast<unsigned>(c.h), 2000, 11025));
    auto d = video_driver(data, {.classic = c.classic});
    d->frame();
    ASSERT_EQ(current_video(d->app()), "A.MUX");
    const std::optional<render::FocusView> focus = d->app().focus_view();
    ASSERT_EQ(focus.has_value(), c.expected.has_value());
    if (focus) {
      EXPECT_EQ(focus->area, c.expected->area);
      EXPECT_EQ(focus->display, c.expected->display);
    }
  }
}

}  // namespace
}  // namespace vlk::app

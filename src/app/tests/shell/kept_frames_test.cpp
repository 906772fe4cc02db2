// The window's frames shown from the kept pictures (only the canvas parts that changed are
// converted, cropped, enlarged and uploaded) against the same run with every frame converted and
// presented whole: on every screen the frames must be equal pixel for pixel, and a frame whose
// canvas did not change uploads nothing.
#include "shell/game.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vlk/platform/platform.hpp>
#include <vlk/testing/support.hpp>

#include "game_folder.hpp"

namespace vlk::app {
namespace {

// A headless window of the screen's size over a playable game folder, with the newspaper pages
// when `news`.
struct Kit {
  Kit(render::Size size, bool news) : size_(size), news_(news) {}
  render::Size size_;
  bool news_;
  testing::TempDir dir;
  shell_test::GameFolder folder{dir / "data"};
  // Written before the data is read.
  bool news_written = [this] {
    if (!news_) return false;
    for (const auto& [name, bytes] : content::fixtures::news_page_files()) testing::write_file(folder.root / name, bytes);
    return true;
  }();
  std::array<formats::KnownExe, 1> known = folder.known();
  LoadedData data{folder.root, known};
  UserDirs dirs = user_dirs_at(dir / "user", false);
  platform::Platform platform{platform::InitOptions{"velkor-test", true}};
  platform::Window window{[this] {
    platform::WindowOptions o;
    o.title = "Velkor";
    o.size = size_;
    o.vsync = false;
    o.imgui = true;
    return o;
  }()};
};

// A step done before one frame.
using Step = std::function<void(Game&, platform::Window&)>;

Step idle() {
  return [](Game&, platform::Window&) {};
}

Step move(float x, float y) {
  return [x, y](Game& game, platform::Window& window) { game.handle(platform::MouseMotionEvent{x, y, 0, 0}, window); };
}

Step click(float x, float y) {
  return [x, y](Game& game, platform::Window& window) {
    game.handle(platform::MouseMotionEvent{x, y, 0, 0}, window);
    game.handle(platform::MouseButtonEvent{true, platform::MouseButton::left, 1, x, y}, window);
    game.handle(platform::MouseButtonEvent{false, platform::MouseButton::left, 1, x, y}, window);
  };
}

// A key pressed or let go, with the modifier bits held.
Step key(platform::Scancode scancode, platform::Keycode keycode, bool down, std::uint16_t mods = 0) {
  return [=](Game& game, platform::Window& window) {
    game.handle(platform::KeyEvent{down, false, scancode, keycode, mods}, window);
  };
}

Step close_request() {
  return [](Game& game, platform::Window&) { game.app().request_close(); };
}

// Idle frames for a quarter second and a frame more of headless frames (1/60 s each), after which
// a message or a newspaper page takes a click, then the click.
void settle_and_click(std::vector<Step>& steps, float x, float y) {
  steps.insert(steps.end(), 16, idle());
  steps.push_back(click(x, y));
}

// What the last frame shows: empty when it is the screen meant, else what it is not.
using Check = std::function<std::string(const GameApp&)>;

struct Case {
  std::string name;
  render::Size window;
  int zoom = 2;
  std::string new_game;  // empty: the title screen
  bool larger_text = false;
  std::vector<Step> steps;
  Check check;
  bool messages = true;  // off: a new game opens with its newspaper instead of the greeting
};

Check title() {
  return [](const GameApp& app) -> std::string { return app.screen() == Screen::title ? "" : "not the title"; };
}

// The greeting's message over the map, with or without the focus view.
Check greeting(bool focus) {
  return [focus](const GameApp& app) -> std::string {
    if (app.screen() != Screen::map || !app.title_message_open()) return "no message over the map";
    if (app.focus_view().has_value() != focus) return focus ? "no focus view" : "a focus view";
    return "";
  };
}

// A modal window over the map without the greeting, enlarged or not.
Check modal(bool zoomed) {
  return [zoomed](const GameApp& app) -> std::string {
    if (app.screen() != Screen::map || app.title_message_open() || !app.modal_open()) {
      return "no modal window over the map (message " + std::to_string(app.title_message_open()) + ", modal " +
             std::to_string(app.modal_open()) + ")";
    }
    if (app.dialog_zoom().has_value() != zoomed) return zoomed ? "not enlarged" : "enlarged";
    return "";
  };
}

// The opening newspaper over the map without a message, and a window over it; at zoom 1 the focus
// view crops the page to the window.
Check newspaper(bool focus) {
  return [focus](const GameApp& app) -> std::string {
    if (app.screen() != Screen::map || app.title_message_open()) return "a message, or not the map";
    if (!app.modal_open()) return "nothing over the map";
    if (app.focus_view().has_value() != focus) return focus ? "no focus view" : "a focus view";
    return "";
  };
}

// The pointer wandering over the window, then still: frames with changes, then frames without.
std::vector<Step> wander(render::Size window, std::vector<Step> before = {}) {
  std::vector<Step> steps = std::move(before);
  for (int i = 0; i < 3; ++i) steps.push_back(idle());
  for (int i = 0; i < 6; ++i) {
    steps.push_back(move(static_cast<float>(window.w) * (0.2F + 0.1F * static_cast<float>(i)),
                         static_cast<float>(window.h) * (0.3F + 0.07F * static_cast<float>(i))));
  }
  steps.push_back(move(5, 5));
  for (int i = 0; i < 4; ++i) steps.push_back(idle());
  return steps;
}

struct Shown {
  std::vector<std::uint64_t> hashes;   // of each frame's window picture, but the last
  std::vector<std::uint64_t> uploads;  // canvas pixels uploaded in each frame
  bool last_drawn = false;             // the last frame, not grabbed, drew the window
};

std::uint64_t fnv(const render::Rgba32Image& image) {
  std::uint64_t h = 1469598103934665603ULL;
  for (const std::uint8_t b : image.bytes) h = (h ^ b) * 1099511628211ULL;
  return h ^ (static_cast<std::uint64_t>(image.size.w) << 32 | static_cast<std::uint32_t>(image.size.h));
}

Shown play(Kit& kit, const Case& screen, bool whole) {
  Options o;
  o.data = kit.folder.root;
  o.headless = true;
  o.no_videos = true;
  o.skip_registration = true;
  o.window = screen.window;
  o.new_game = screen.new_game;
  Settings settings;
  settings.zoom = screen.zoom;
  settings.extras.larger_text = screen.larger_text;
  settings.messages = screen.messages;
  Game game(o, kit.data, kit.dirs, settings, std::make_shared<const GameMods>());
  game.set_whole_frames(whole);
  Shown shown;
  EXPECT_TRUE(game.begin(kit.window));
  for (std::size_t i = 0; i < screen.steps.size(); ++i) {
    screen.steps[i](game, kit.window);
    if (i + 1 < screen.steps.size()) {
      kit.window.grab_next_frame([&](const render::Rgba32Image& picture) { shown.hashes.push_back(fnv(picture)); });
    }
    EXPECT_EQ(game.frame(kit.window), Game::FrameEnd::go_on);
    shown.uploads.push_back(kit.window.last_upload_pixels());
    shown.last_drawn = kit.window.last_present_drawn();
  }
  EXPECT_EQ(screen.check(game.app()), "") << screen.name;
  EXPECT_EQ(game.finish(kit.window), 0);
  return shown;
}

class KeptFrames : public ::testing::TestWithParam<Case> {};

TEST_P(KeptFrames, EqualWholeFramesAndUnchangedFramesUploadNothing) {
  const Case& screen = GetParam();
  Kit kit(screen.window, !screen.messages);
  ASSERT_EQ(kit.window.pixel_size(), screen.window);
  const Shown whole = play(kit, screen, true);
  const Shown kept = play(kit, screen, false);
  ASSERT_EQ(kept.hashes.size(), screen.steps.size() - 1);
  ASSERT_EQ(whole.hashes.size(), screen.steps.size() - 1);
  for (std::size_t i = 0; i < kept.hashes.size(); ++i) {
    EXPECT_EQ(kept.hashes[i], whole.hashes[i]) << screen.name << ": frame " << i << " differs from the whole frame";
    EXPECT_LE(kept.uploads[i], whole.uploads[i]) << screen.name << ": frame " << i;
  }
  EXPECT_GT(whole.uploads.back(), 0U) << "the whole run uploads every frame";
  EXPECT_TRUE(whole.last_drawn);
  EXPECT_EQ(kept.uploads.back(), 0U) << screen.name << ": the last frames change nothing";
  EXPECT_EQ(kept.uploads[kept.uploads.size() - 2], 0U) << screen.name << ": nor the one before, grabbed";
  EXPECT_FALSE(kept.last_drawn) << screen.name << ": an unchanged frame leaves the window as it is";
  std::size_t changed = 0;
  for (std::size_t i = 1; i < kept.uploads.size(); ++i) changed += kept.uploads[i] > 0 ? 1U : 0U;
  EXPECT_GT(changed, 0U) << screen.name << ": the pointer's moves changed frames";
}

std::vector<Case> screens() {
  const render::Size wide{1400, 960};
  const render::Size even{1280, 960};
  const render::Size odd{1500, 1000};
  // Clicks that close the greeting's picture and message, then the window's close button.
  std::vector<Step> to_quit;
  settle_and_click(to_quit, 640, 480);
  settle_and_click(to_quit, 400, 300);
  settle_and_click(to_quit, 640, 700);
  to_quit.push_back(idle());
  to_quit.push_back(close_request());
  // The window's close button over the newspaper: the quit window opens over the page.
  const std::vector<Step> over_news{idle(), idle(), close_request()};
  // The newspaper closed with a click on its page, the view scrolled cell by cell to the right and
  // down with the right Shift held (each step moves the whole view), then the quit window, which
  // stops the game, over the map.
  std::vector<Step> scrolled;
  settle_and_click(scrolled, 640, 480);
  scrolled.insert(scrolled.end(), {idle(), idle(), key(229, 0x400000e5, true)});
  for (int i = 0; i < 6; ++i) scrolled.push_back(key(79, 0x4000004f, true, 1));
  scrolled.push_back(key(79, 0x4000004f, false, 1));
  for (int i = 0; i < 4; ++i) scrolled.push_back(key(81, 0x40000051, true, 1));
  scrolled.push_back(key(81, 0x40000051, false, 1));
  scrolled.push_back(key(229, 0x400000e5, false));
  scrolled.push_back(idle());
  scrolled.push_back(close_request());
  return {
      // The title between edge-filled bars, its canvas widened twice.
      {"title", wide, 2, "", false, wander(wide), title()},
      // The greeting over the map: at zoom 1 a focus view crops the picture show to the window
      // (widened twice, or stretched smoothly where no whole number fits), at zoom 2 the dimmed
      // map with the window palette over the box.
      {"greeting_focus", even, 1, "3", false, wander(even), greeting(true)},
      {"greeting_focus_smooth", odd, 1, "3", false, wander(odd), greeting(true)},
      {"greeting", even, 2, "3", false, wander(even), greeting(false)},
      // With messages off a new game on the fixture game opens with its newspaper over the map,
      // cropped to the window at zoom 1.
      {"newspaper", even, 2, "7", false, wander(even, over_news), newspaper(false), false},
      {"newspaper_focus", odd, 1, "7", false, wander(odd, over_news), newspaper(true), false},
      // The running map scrolled under the kept window picture, then the quit window over it.
      {"map_scrolled", even, 2, "7", false, wander(even, scrolled), modal(false), false},
      // The quit window over the map after the greeting, also enlarged by the larger text.
      {"quit_window", even, 2, "3", false, wander(even, to_quit), modal(false)},
      {"quit_window_larger_text", even, 2, "3", true, wander(even, to_quit), modal(true)},
  };
}

INSTANTIATE_TEST_SUITE_P(Screens, KeptFrames, ::testing::ValuesIn(screens()),
                         [](const ::testing::TestParamInfo<Case>& p) { return p.param.name; });

}  // namespace
}  // namespace vlk::app

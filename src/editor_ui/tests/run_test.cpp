// The editor's run loop on a real window of SDL's dummy video driver: headless frames, pictures,
// scripts, saving after the loop and the crash entries.
#include <vlk/core/files.hpp>
#include <vlk/editor_ui/shell/run.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <SDL3/SDL.h>

#include <vlk/content/png_decode.hpp>
#include <vlk/core/log.hpp>
#include <vlk/editor/catalogue.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/editor_ui/preview_set.hpp>
#include <vlk/platform/platform.hpp>
#include <vlk/platform/window.hpp>
#include <vlk/testing/support.hpp>

#include "folder_holder.hpp"
#include "map_kit.hpp"

namespace vlk::editor_ui {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Pushes a press of `key` with the modifiers `mod` onto SDL's event queue.
void push_key(SDL_Keycode key, SDL_Keymod mod, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
  SDL_Event e{};
  e.type = SDL_EVENT_KEY_DOWN;
  e.key.key = key;
  e.key.scancode = scancode;
  e.key.mod = mod;
  e.key.down = true;
  ASSERT_TRUE(SDL_PushEvent(&e)) << SDL_GetError();
}

// The preview set as the game program hands it over without game data, and a dummy window.
class RunEditor : public ::testing::Test {
 protected:
  RunEditor() : preview_(make_preview_set()) {
    res_.graphics = &preview_.graphics;
    res_.view_tables = preview_.tables;
    res_.tables = testkit::tables();
    res_.palette = preview_.palette;
    res_.preview = true;
    config_.user_root = dir_.path() / "user";
    config_.lang = Lang::en;
  }
  void SetUp() override { log::set_levels("editor=debug", nullptr); }

  int run(RunOptions options, const std::function<void()>& before = {},
          const std::function<void(platform::Window&)>& after = {}) {
    platform::Platform platform{platform::InitOptions{"velkor-test", true}};
    platform::WindowOptions wo;
    wo.title = "editor";
    wo.size = {640, 480};
    wo.vsync = false;
    wo.imgui = true;
    platform::Window window(wo);
    options.headless = !interactive_;
    if (before) before();
    const int result = run_editor(window, res_, config_, options);
    if (after) after(window);
    return result;
  }

  bool interactive_ = false;  // paced frames and no script: a user sits at the window
  testing::TempDir dir_;
  PreviewSet preview_;
  EditorResources res_;
  EditorConfig config_;
};

TEST_F(RunEditor, HeadlessFramesGiveABlankMapPicture) {
  testing::LogCapture log;
  EXPECT_TRUE(crash_info().empty());
  RunOptions o;
  o.frames = 3;
  o.shot = dir_ / "m.png";
  ASSERT_EQ(run(o), 0);
  EXPECT_EQ(log.count("editor ends after 3 frames"), 1u);
  EXPECT_EQ(log.count("stopping after 3 frames (--frames)"), 1u);
  EXPECT_TRUE(crash_info().empty());
  const content::DecodedPng png =
      content::decode_png(file_bytes(o.shot), "m.png", content::PngExpect{0, 0, 1u << 24});
  EXPECT_EQ(png.color_type, 6);
  EXPECT_EQ(png.bit_depth, 8);
  EXPECT_GE(png.image.width, 640u);
  EXPECT_GE(png.image.height, 480u);
  std::set<std::tuple<int, int, int>> colours;
  for (std::size_t i = 0; i + 3 < png.rgba.size(); i += 4)
    colours.emplace(png.rgba[i], png.rgba[i + 1], png.rgba[i + 2]);
  const std::set<std::tuple<int, int, int>> allowed = {{0, 0, 0}, {70, 120, 60}, {96, 150, 80}};
  EXPECT_TRUE(std::includes(allowed.begin(), allowed.end(), colours.begin(), colours.end()));
  EXPECT_GT(colours.size(), 1u) << "the map is drawn";
}

TEST_F(RunEditor, WindowShotOfTheOnlyFrame) {
  RunOptions o;
  o.frames = 1;
  o.window_shot = dir_ / "w.png";
  ASSERT_EQ(run(o), 0);
  const content::DecodedPng png =
      content::decode_png(file_bytes(o.window_shot), "w.png", content::PngExpect{0, 0, 1u << 24});
  EXPECT_EQ(png.image.width, 640u);
  EXPECT_EQ(png.image.height, 480u);
}

TEST_F(RunEditor, CtrlKeysStepTheUiScale) {
  std::vector<std::int32_t> stored;
  config_.ui_scale = 100;
  config_.on_ui_scale_changed = [&](std::int32_t v) { stored.push_back(v); };
  const auto key = [](SDL_Keycode k) { push_key(k, SDL_KMOD_LCTRL); };
  RunOptions o;
  o.frames = 2;
  ASSERT_EQ(run(o, [&] {
    key(SDLK_EQUALS);
    key(SDLK_KP_PLUS);
    key(SDLK_0);
  }), 0);
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_GT(stored[0], 100);
  EXPECT_GT(stored[1], stored[0]);
  EXPECT_EQ(stored[2], 0);
}

// F11 toggles full screen with or without modifiers; two presses give the window back.
TEST_F(RunEditor, F11TogglesFullScreenAlsoWithCtrl) {
  const auto f11 = [](SDL_Keymod mod) { push_key(SDLK_F11, mod, SDL_SCANCODE_F11); };
  RunOptions o;
  o.frames = 2;
  bool full = false;
  ASSERT_EQ(run(o, [&] { f11(SDL_KMOD_LCTRL); }, [&](platform::Window& w) { full = w.fullscreen(); }), 0);
  EXPECT_TRUE(full);
  ASSERT_EQ(run(o, [&] {
    f11(SDL_KMOD_NONE);
    f11(SDL_KMOD_NONE);
  }, [&](platform::Window& w) { full = w.fullscreen(); }), 0);
  EXPECT_FALSE(full);
}

TEST_F(RunEditor, ClosingTheWindowEndsTheRunNotForTheTitle) {
  testing::LogCapture log;
  bool closed = true;
  config_.can_return_to_title = true;
  RunOptions o;
  o.closed_by_user = &closed;
  o.shot = dir_ / "m.png";
  o.save_as = dir_ / "kept";
  ASSERT_EQ(run(o, [] {
    SDL_Event e{};
    e.type = SDL_EVENT_QUIT;
    ASSERT_TRUE(SDL_PushEvent(&e)) << SDL_GetError();
  }), 0);
  EXPECT_FALSE(closed);
  EXPECT_EQ(log.count("editor ends after 1 frames"), 1u);
  EXPECT_TRUE(fs::exists(o.shot)) << "the picture is still written";
  EXPECT_TRUE(fs::exists(o.save_as / "AV.DAT")) << "and the map saved";
  // The frame limit ends a run that was not left for the title screen either.
  closed = true;
  RunOptions limited;
  limited.closed_by_user = &closed;
  limited.frames = 2;
  ASSERT_EQ(run(limited), 0);
  EXPECT_FALSE(closed);
}

void push_quit() {
  SDL_Event e{};
  e.type = SDL_EVENT_QUIT;
  ASSERT_TRUE(SDL_PushEvent(&e)) << SDL_GetError();
}

// The window's close button, as the window system reports it for the editor's window.
void push_close() {
  int count = 0;
  SDL_Window** windows = SDL_GetWindows(&count);
  ASSERT_TRUE(windows != nullptr && count > 0) << SDL_GetError();
  SDL_Event e{};
  e.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
  e.window.windowID = SDL_GetWindowID(windows[0]);
  SDL_free(windows);
  ASSERT_TRUE(SDL_PushEvent(&e)) << SDL_GetError();
}

// The editor hands what it logged to the log file every frame, as the game does: the line of the
// run's new map is in the file while the editor still runs, and a quit request ends the run only
// once it was read there (or after the hang guard).
TEST_F(RunEditor, LogFileHoldsTheRunsLinesWhileTheEditorRuns) {
  const fs::path file = dir_ / "logs" / "velkor.log";
  log::Config setup;
  setup.file = file;
  setup.read_env = false;
  ASSERT_TRUE(log::init(setup, nullptr));
  std::atomic<bool> up{false};
  std::atomic<bool> ended{false};
  std::atomic<bool> seen{false};
  std::thread reader([&] {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!seen && std::chrono::steady_clock::now() < give_up) {
      if (up && testing::read_text(file).find("new blank map 'NEW MAP'") != std::string::npos) seen = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    while (!ended) {
      if (up) {
        SDL_Event e{};
        e.type = SDL_EVENT_QUIT;
        SDL_PushEvent(&e);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const auto started = [&] { up = true; };
  const auto ending = [&](platform::Window&) {
    ended = true;
    reader.join();
  };
  run(RunOptions{}, started, ending);
  log::shutdown();
  EXPECT_TRUE(seen) << testing::read_text(file);
}

// With a user at the window, closing it asks as File > Quit does: the editor that can go back to
// the title asks where to go and keeps running; one that cannot ends with a clean map. The
// system's request to quit (SIGTERM) asks nobody: it ends the run in its first frame.
TEST_F(RunEditor, ClosingTheWindowOfAnInteractiveRunAsksAsQuitDoes) {
  interactive_ = true;
  for (const bool title : {true, false}) {
    testing::LogCapture log;
    config_.can_return_to_title = title;
    bool closed = true;
    RunOptions o;
    o.frames = 5;
    o.closed_by_user = &closed;
    ASSERT_EQ(run(o, push_close), 0);
    EXPECT_EQ(log.count(title ? "editor ends after 5 frames" : "editor ends after 1 frames"), 1u) << title;
    EXPECT_EQ(log.count("leaving the editor: program"), title ? 0u : 1u);
    EXPECT_FALSE(closed);
  }
  for (const bool title : {true, false}) {
    testing::LogCapture log;
    config_.can_return_to_title = title;
    RunOptions o;
    o.frames = 5;
    ASSERT_EQ(run(o, push_quit), 0);
    EXPECT_EQ(log.count("editor ends after 1 frames"), 1u) << title;
    EXPECT_EQ(log.count("leaving the editor: program"), 0u) << title;
  }
}

// A scripted run ended by a quit request (SIGTERM, a closed window) keeps its unsaved edit in the
// autosave, or says that none was written, and fails: steps were left. A link in the place of the
// map's autosave folder is not written through: the edit goes to a free name beside it, which the
// log names. The map's name is read in the game's letters.
TEST_F(RunEditor, QuitRequestDuringAScriptAutosavesAndFails) {
  write_text(dir_ / "edit.jsonl",
             "{\"cmd\":\"set_map_name\",\"name\":\"Stra\u00DFe \u00FCber \u00D6l\"}\n"
             "{\"do\":\"frames\",\"n\":100000}\n");
  const fs::path autosaves = config_.user_root / "editor" / "autosave";
  const fs::path named = autosaves / "strasse-ueber-oel";
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directories(elsewhere);
  const struct {
    bool autosave;
    bool linked;
    fs::path folder;  // where the autosave goes; empty: nowhere
  } cases[] = {
      {true, false, named},
      {true, true, autosaves / "strasse-ueber-oel_2"},
      {false, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.string());
    testing::LogCapture log;
    config_.autosave = c.autosave;
    fs::remove_all(autosaves);
    if (c.linked) {
      fs::create_directories(autosaves);
      fs::create_directory_symlink(elsewhere, named);
    }
    RunOptions o;
    o.script = dir_ / "edit.jsonl";
    EXPECT_EQ(run(o, push_quit), 1);
    EXPECT_EQ(log.count("stopped by a quit request after 2 of 2 steps"), 1u);
    EXPECT_TRUE(fs::is_empty(elsewhere));
    const std::string closed = "editor closed with unsaved changes in 'STRA\u00DFE \u00DCBER \u00D6L'";
    if (!c.folder.empty()) {
      EXPECT_TRUE(fs::is_regular_file(c.folder / "AV.DAT"));
      EXPECT_EQ(log.count(closed + " (the autosave keeps the last state: " + log::path_str(c.folder) + ")"), 1u);
      EXPECT_EQ(log.count("goes to " + log::path_str(c.folder) + " beside it"), c.linked ? 1u : 0u);
    } else {
      EXPECT_FALSE(fs::exists(named));
      EXPECT_EQ(log.count(closed + "; they are lost: no autosave was written (this run keeps no autosave)"), 1u);
    }
  }
}

TEST_F(RunEditor, UnreadableStartFolderEndsWithoutPicture) {
  testing::LogCapture log;
  RunOptions o;
  o.open = dir_ / "missing";
  o.frames = 3;
  o.shot = dir_ / "m.png";
  EXPECT_EQ(run(o), 1);
  EXPECT_FALSE(fs::exists(o.shot));
  EXPECT_EQ(log.count("editor ends after"), 0u);
}

TEST_F(RunEditor, ScriptOfCommentsEndsBeforeTheFirstFrame) {
  write_text(dir_ / "empty.jsonl", "# nothing to do\n\n");
  testing::LogCapture log;
  RunOptions o;
  o.script = dir_ / "empty.jsonl";
  o.window_shot = dir_ / "w.png";
  EXPECT_EQ(run(o), 0);
  EXPECT_EQ(log.count("needs --frames: no window picture is written"), 1u);
  EXPECT_EQ(log.count("script ends (0 of 0 steps)"), 1u);
  EXPECT_EQ(log.count("editor ends after 0 frames"), 1u);
}

TEST_F(RunEditor, ScriptErrorsEndTheRunWithOne) {
  struct Case {
    std::string text;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"{\"do\":\"frames\"}\n{\"do\": nope}\n", "empty.jsonl: line 2: "},
      {"{\"do\":\"undo\"}\n", "-> nothing to undo"},
  };
  for (const Case& c : cases) {
    write_text(dir_ / "empty.jsonl", c.text);
    testing::LogCapture log;
    RunOptions o;
    o.script = dir_ / "empty.jsonl";
    EXPECT_EQ(run(o), 1) << c.text;
    EXPECT_EQ(log.count(c.logged), 1u) << c.text;
  }
  // A missing script and one larger than a script may be (not read: a sparse file) are refused
  // with their reasons.
  write_text(dir_ / "large.jsonl", "");
  fs::resize_file(dir_ / "large.jsonl", files::kScriptFileLimit + 1);
  for (const auto& [name, reason] : std::vector<std::pair<std::string, std::string>>{
           {"absent.jsonl", "missing"},
           {"large.jsonl", std::to_string(files::kScriptFileLimit + 1) + " bytes, more than " +
                               std::to_string(files::kScriptFileLimit)}}) {
    RunOptions o;
    o.script = dir_ / name;
    testing::LogCapture log;
    EXPECT_EQ(run(o), 1);
    EXPECT_EQ(log.count("script " + log::path_str(o.script) + " cannot be read: " + reason), 1u) << name;
  }
}

TEST_F(RunEditor, ScriptedEditIsSavedAndRepeatsExactly) {
  write_text(dir_ / "paint.jsonl",
             "{\"do\":\"tool\",\"name\":\"ground\"}\n"
             "{\"do\":\"pick\",\"list\":\"ground\",\"index\":1}\n"
             "{\"do\":\"drag\",\"x\":10,\"y\":10,\"x2\":13,\"y2\":11}\n"
             "{\"do\":\"expect\",\"dirty\":true,\"tool\":\"ground\"}\n"
             "{\"do\":\"shot\",\"file\":\"" + (dir_ / "s.png").string() + "\"}\n");
  std::vector<std::vector<std::uint8_t>> pictures;
  std::vector<std::vector<std::uint8_t>> maps;
  for (int i = 0; i < 2; ++i) {
    testing::LogCapture log;
    RunOptions o;
    o.script = dir_ / "paint.jsonl";
    o.save_as = dir_ / ("out" + std::to_string(i));
    ASSERT_EQ(run(o), 0);
    EXPECT_EQ(log.count("script ends (5 of 5 steps)"), 1u);
    // The picture is taken in the second frame after its step, then the script ends.
    EXPECT_EQ(log.count("editor ends after 2 frames"), 1u);
    pictures.push_back(file_bytes(dir_ / "s.png"));
    maps.push_back(file_bytes(o.save_as / "AV.DAT"));
    save::IoReport report;
    const auto doc = editor::Document::open(o.save_as, res_.tables, report);
    EXPECT_EQ(editor::cell_stack(doc->map(), 12, 11)[3], 0xB3);
    EXPECT_NE(editor::cell_stack(doc->map(), 12, 10)[3], 0xB3);
  }
  EXPECT_FALSE(pictures[0].empty());
  EXPECT_EQ(pictures[0], pictures[1]);
  EXPECT_EQ(maps[0], maps[1]);
  for (const fs::directory_entry& e : fs::directory_iterator(dir_ / "out0"))
    EXPECT_EQ(file_bytes(e.path()), file_bytes(dir_ / "out1" / e.path().filename())) << e.path().filename();
}

// A script whose Ctrl+S still waits for another program when its steps are done waits for it, on
// the run's own clock: the run ends with 1 and the refusal when the folder stays held, and with 0
// and the map saved once the other program lets it go.
TEST_F(RunEditor, ScriptWaitsForItsWaitingSaveAndFailsWhenItIsRefused) {
  const fs::path mine = dir_ / "mine";
  {
    const auto doc = editor::Document::create_blank(res_.tables, 1, "MINE");
    ASSERT_TRUE(doc->save(mine).ok());
  }
  write_text(dir_ / "save.jsonl",
             "{\"cmd\":\"set_map_name\",\"name\":\"HELD\"}\n{\"do\":\"key\",\"key\":\"s\",\"ctrl\":true}\n");
  for (const bool released : {false, true}) {
    SCOPED_TRACE(released ? "released" : "held");
    const auto before = testing::tree(mine);
    // Each look at the clock is a second later. The first is the open's; the other program takes
    // the folder at the second, the save's, and in one case lets it go four looks later.
    std::optional<editor::testkit::FolderHolder> holder;
    auto time = std::chrono::steady_clock::now();
    int looks = 0;
    config_.clock = [&] {
      ++looks;
      if (looks == 2) holder.emplace(mine);
      if (released && looks == 6) holder.reset();
      time += std::chrono::seconds(1);
      return time;
    };
    testing::LogCapture log;
    RunOptions o;
    o.open = mine;
    o.script = dir_ / "save.jsonl";
    EXPECT_EQ(run(o), released ? 0 : 1);
    ASSERT_GE(looks, 6);
    holder.reset();
    EXPECT_EQ(log.count("script ends (2 of 2 steps)"), 1u);
    save::IoReport report;
    const auto doc = editor::Document::open(mine, res_.tables, report);
    if (released) {
      EXPECT_EQ(doc->display_name(), "HELD");
      EXPECT_EQ(log.count("the save failed"), 0u);
    } else {
      EXPECT_EQ(log.count("-> the save failed: Save failed: " + mine.string() +
                          ": another program is writing into it; nothing was written"),
                1u);
      EXPECT_EQ(testing::tree(mine), before);
      EXPECT_EQ(doc->display_name(), "MINE");
    }
  }
  config_.clock = {};
}

}  // namespace
}  // namespace vlk::editor_ui

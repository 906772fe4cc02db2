// One game pass on a headless window over a playable game folder.
#include "shell/game.hpp"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <vlk/app/replay/replay_file.hpp>
#include <vlk/app/save_store/slot_folders.hpp>
#include <vlk/content/png_decode.hpp>
#include <vlk/core/files.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/platform/platform.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "game_folder.hpp"

namespace vlk::app {
namespace {

namespace fs = std::filesystem;

// Writes a recording's REPLAY.JSON as its `original` text with the checkpoint list `list` (as
// that text has it) replaced by a list of the given pairs.
void write_checkpoints(const fs::path& json, std::string original, std::string_view list, std::string_view pairs) {
  original.replace(original.find(list), list.size(), fmt::format("\"checkpoints\":[{}]", pairs));
  testing::write_file(json, std::vector<std::uint8_t>(original.begin(), original.end()));
}

// A headless platform and a 1280 x 960 window over a loaded game folder, with a user folder.
struct GameKit {
  testing::TempDir dir;
  shell_test::GameFolder folder{dir / "data"};
  std::array<formats::KnownExe, 1> known = folder.known();
  LoadedData data{folder.root, known};
  UserDirs dirs = user_dirs_at(dir / "user", false);
  platform::Platform platform{platform::InitOptions{"velkor-test", true}};
  platform::Window window{[] {
    platform::WindowOptions o;
    o.title = "Velkor";
    o.size = {1280, 960};
    o.vsync = false;
    o.imgui = true;
    return o;
  }()};

  Options options() const {
    Options o;
    o.data = folder.root;
    o.headless = true;
    o.no_videos = true;
    o.skip_registration = true;
    o.window = {1280, 960};
    return o;
  }
  int run(const Options& o, Settings settings = {}, int zoom = 2) {
    settings.zoom = zoom;
    Game game(o, data, dirs, std::move(settings), std::make_shared<const GameMods>());
    return game.run(window);
  }

  // A headless run that starts map `map` in the kit's own user folder (whose end records the
  // game).
  Options recording_options(std::string map) {
    std::string error;
    EXPECT_TRUE(ensure_user_dirs(dirs, &error)) << error;
    Options o = options();
    o.user_dir = dirs.root;
    o.new_game = std::move(map);
    return o;
  }
  // Runs `o` with messages off, which must end with 0, and gives the replay folders it left.
  std::vector<fs::path> run_recording(const Options& o) {
    Settings quiet;
    quiet.messages = false;
    EXPECT_EQ(run(o, quiet), 0);
    std::vector<fs::path> folders;
    for (const auto& e : fs::directory_iterator(dirs.replays_folder())) folders.push_back(e.path());
    return folders;
  }
};

TEST(Game, OneFrameStopsWithoutPressOrView) {
  GameKit kit;
  Options o = kit.options();
  o.frames = 1;
  o.press = {0x8e};
  const testing::LogCapture log;
  EXPECT_EQ(kit.run(o), 0);
  EXPECT_EQ(log.count("stopping after 1 frames (--frames)"), 1u);
  EXPECT_EQ(log.count("press 0x8e"), 0u);
}

// A start without the user folder's lock (a file system without locks) tells the player in the
// window: a message on the title screen, whole in its box, once.
TEST(Game, UnlockedUserFolderIsShownInTheWindowOnce) {
  GameKit kit;
  Options o = kit.options();
  o.frames = 20;
  o.unlocked = "the user folder cannot be locked (No locks available)";
  const testing::LogSetting levels("app=info,ui=debug", log::Level::debug);
  const testing::LogCapture log;
  EXPECT_EQ(kit.run(o), 0);
  EXPECT_EQ(log.count("shown: the user folder is not locked (" + o.unlocked + ")"), 1u);
  EXPECT_EQ(log.count("message box open: "), 1u);
  EXPECT_EQ(log.count("does not fit the box"), 0u);
}

// The press comes after three finished frames of five: before the fourth frame's ticks.
TEST(Game, PressComesInTheFourthOfFiveFrames) {
  GameKit kit;
  Options o = kit.options();
  o.frames = 5;
  o.press = {0x8e};
  const testing::LogCapture log;
  EXPECT_EQ(kit.run(o), 0);
  const std::vector<std::string> lines = log.lines();
  std::size_t press = lines.size();
  std::size_t stop = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("press 0x8e") != std::string::npos) press = i;
    if (lines[i].find("stopping after 5 frames (--frames)") != std::string::npos) stop = i;
  }
  ASSERT_LT(press, lines.size());
  EXPECT_LT(press, stop);
  EXPECT_EQ(log.count("press 0x8e"), 1u);
}

// A --view acts after F - 3 finished frames, a press after F - 2: with one frame neither, with
// two only the press, from three on both, the view before the press. The view's text is one that
// the application refuses with a log line, which shows when it was handed over.
TEST(Game, ViewComesBeforeThePressAndNeedsThreeFrames) {
  struct Case {
    std::uint64_t frames;
    std::size_t presses;
    std::size_t views;
  };
  const std::string view_line = "--view expects x,y[,zoom[,level]], got 'zz'";
  for (const Case& c : {Case{1, 0, 0}, Case{2, 1, 0}, Case{3, 1, 1}, Case{5, 1, 1}}) {
    SCOPED_TRACE(c.frames);
    GameKit kit;
    Options o = kit.options();
    o.frames = c.frames;
    o.press = {0x8e};
    o.shot_view = "zz";
    const testing::LogCapture log;
    EXPECT_EQ(kit.run(o), 0);
    EXPECT_EQ(log.count("press 0x8e"), c.presses);
    EXPECT_EQ(log.count(view_line), c.views);
    if (c.presses == 0 || c.views == 0) continue;
    const std::vector<std::string> lines = log.lines();
    const auto at = [&lines](const std::string& what) {
      return std::find_if(lines.begin(), lines.end(),
                          [&what](const std::string& line) { return line.find(what) != std::string::npos; });
    };
    EXPECT_LT(at(view_line), at("press 0x8e"));
  }
}

// A Modern game started from the command line at zoom 1 draws on a map canvas larger than the
// title's; its first picture is drawn on that canvas, so the first game's greeting stays open
// instead of being dropped with the title-sized desktop.
TEST(Game, CommandLineNewGameKeepsTheGreetingOnTheLargerMapCanvas) {
  GameKit kit;
  Options o = kit.options();
  o.new_game = "3";
  o.game_script = kit.dir.write("greeting.jsonl", "{\"do\":\"expect\",\"screen\":\"map\",\"message_open\":true}\n"
                                                  "{\"do\":\"frames\",\"n\":5}\n"
                                                  "{\"do\":\"expect\",\"message_open\":true}\n");
  const testing::LogCapture log;
  ASSERT_EQ(kit.run(o, {}, 1), 0);
  EXPECT_EQ(log.count("greeting.jsonl: all 3 steps ran"), 1u);
  EXPECT_EQ(log.count("first new game of this run: intro picture and the secretary's greeting"), 1u);
  EXPECT_EQ(log.count("canvas 1280x960 (map screen)"), 1u);
}

// The end's log line names the game's date with the hour and the tick within it ("07:144").
TEST(Game, EndLineWritesTheDateWithTheHourAndItsTick) {
  GameKit kit;
  Options o = kit.options();
  o.new_game = "3";
  o.game_script = kit.dir.write("end.jsonl", "{\"do\":\"frames\",\"n\":5}\n");
  const testing::LogCapture log;
  ASSERT_EQ(kit.run(o, {}, 1), 0);
  const std::regex end_line(R"(: end: '[^']*' \d{3}-\d\d-\d\d \d\d:\d{3}, \d+ ticks, cash -?\d+ units$)");
  std::size_t ends = 0;
  for (const std::string& line : log.lines())
    if (std::regex_search(line, end_line)) ++ends;
  EXPECT_EQ(ends, 1u) << ::testing::PrintToString(log.lines());
}

TEST(Game, UnknownNewGameMapEndsWithOne) {
  GameKit kit;
  Options o = kit.options();
  o.frames = 3;
  o.new_game = "zzz";
  o.shot = kit.dir / "never.png";
  const testing::LogCapture log;
  EXPECT_EQ(kit.run(o), 1);
  EXPECT_EQ(log.count("--new-game zzz: no such map in the data folder"), 1u);
  EXPECT_FALSE(fs::exists(o.shot)) << "no shots after a failed start";
}

TEST(Game, ShotsAreOpaqueRepeatableAndSized) {
  GameKit kit;
  Options o = kit.options();
  o.frames = 20;
  o.new_game = "3";
  std::vector<std::vector<std::uint8_t>> files;
  for (int run = 0; run < 2; ++run) {
    o.shot = kit.dir / ("a" + std::to_string(run) + ".png");
    o.window_shot = kit.dir / ("w" + std::to_string(run) + ".png");
    ASSERT_EQ(kit.run(o), 0);
    files.push_back(testing::read_file(o.shot));
    files.push_back(testing::read_file(o.window_shot));
  }
  EXPECT_EQ(files[0], files[2]);
  EXPECT_EQ(files[1], files[3]);
  const auto canvas = content::decode_png(files[0], "a.png", {0, 0, 1u << 24});
  const auto window = content::decode_png(files[1], "w.png", {0, 0, 1u << 24});
  EXPECT_EQ(canvas.image.width, 640u);
  EXPECT_EQ(canvas.image.height, 480u);
  EXPECT_EQ(window.image.width, 1280u);
  EXPECT_EQ(window.image.height, 960u);
  for (std::size_t i = 3; i < canvas.rgba.size(); i += 4) ASSERT_EQ(canvas.rgba[i], 255) << i;
}

TEST(Game, SaveSlotIsWrittenAfterTheLoop) {
  GameKit kit;
  Options o = kit.options();
  o.frames = 3;
  o.new_game = "3";
  o.save_slot = 1;
  o.user_dir = kit.dirs.root;
  std::string error;
  ASSERT_TRUE(ensure_user_dirs(kit.dirs, &error)) << error;
  EXPECT_EQ(kit.run(o), 0);
  EXPECT_TRUE(fs::exists(slot_path(kit.dirs, SlotId{SlotKind::player, 1}) / "AV.DAT"));
  // Without a running game there is nothing to save.
  o.new_game.clear();
  EXPECT_EQ(kit.run(o), 1);
}

// A failure reported during the end's wait (here the --save-slot write, into a saves folder that
// a file stands in the place of) reaches the player of a run without a window on standard error,
// once, besides the run's result.
TEST(Game, FailureReportedDuringTheEndsWaitGoesToStandardErrorWithoutAWindow) {
  GameKit kit;
  Options o = kit.options();
  o.frames = 3;
  o.new_game = "3";
  o.save_slot = 1;
  o.user_dir = kit.dirs.root;
  std::string error;
  ASSERT_TRUE(ensure_user_dirs(kit.dirs, &error)) << error;
  fs::remove_all(kit.dirs.saves);
  testing::write_file(kit.dirs.saves, std::vector<std::uint8_t>{'x'});
  ::testing::internal::CaptureStderr();
  const int result = kit.run(o);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, 1);
  const std::string told = "velkor: THE GAME COULD NOT BE SAVED. (NOT A DIRECTORY)\n";
  ASSERT_NE(err.find(told), std::string::npos) << "[" << err << "]";
  EXPECT_EQ(err.find(told), err.rfind(told)) << "told more than once: " << err;
}

// A failure whose box stands open on the screen when the run ends, or that is still queued,
// reaches standard error once when nobody can close it in the window: a run without a window
// ending after its frames, and one ended by the system's quit request. Told for a quick save
// (into a saves folder that a file stands in the place of), for the game's recording (the
// replays folder so) and for a whole-map picture (the export folder so).
TEST(Game, FailureOnTheScreenWhenTheRunEndsGoesToStandardErrorOnce) {
  enum class Kind { quick_save, recording, picture };
  struct Case {
    Kind kind;
    const char* name;
    const char* told;  // the line's start
  };
  const std::vector<Case> cases{
      {Kind::quick_save, "quick save", "velkor: THE GAME COULD NOT BE SAVED. (NOT A DIRECTORY)\n"},
      {Kind::recording, "recording", "velkor: THIS GAME IS NOT BEING RECORDED. (NOT A DIRECTORY)\n"},
      {Kind::picture, "whole-map picture", "velkor: PICTURE NOT SAVED: "},
  };
  for (const Case& c : cases) {
    for (const bool system_quit : {false, true}) {
      SCOPED_TRACE(fmt::format("{}, {}", c.name, system_quit ? "system quit" : "the frames end"));
      GameKit kit;
      Options o = kit.options();
      o.new_game = "3";
      o.user_dir = kit.dirs.root;
      std::string error;
      ASSERT_TRUE(ensure_user_dirs(kit.dirs, &error)) << error;
      const fs::path refused = c.kind == Kind::quick_save  ? kit.dirs.saves
                               : c.kind == Kind::recording ? kit.dirs.replays_folder()
                                                           : kit.dirs.root / "export";
      fs::remove_all(refused);
      testing::write_file(refused, std::vector<std::uint8_t>{'x'});
      // F5 or the panel's picture button, then the failure's box on the screen (a write fails at
      // once, the frames leave the writer thread time under any load; the picture's failure is
      // logged when its job ends); a run with a system quit waits for it there.
      std::string script = "{\"do\":\"frames\",\"n\":3}\n";
      if (c.kind == Kind::picture) {
        script += "{\"do\":\"press\",\"code\":66}\n{\"do\":\"wait_log\",\"text\":\".BMP failed: \"}\n"
                  "{\"do\":\"frames\",\"n\":3}\n";
      } else {
        script += "{\"do\":\"key\",\"name\":\"f5\"}\n{\"do\":\"frames\",\"n\":3000}\n";
      }
      script += "{\"do\":\"expect\",\"message_open\":true}\n";
      if (system_quit) script += "{\"do\":\"query\",\"of\":\"camera\"}\n{\"do\":\"frames\",\"n\":100000}\n";
      o.game_script = kit.dir.write("play.jsonl", script);
      const testing::LogCapture log;
      std::atomic<bool> done = false;
      std::thread quitter;
      if (system_quit) {
        // The system's quit request (what SIGTERM or a log-out gives) comes once the box is open.
        // Should the box never open, the script's frames end the run, and with it the thread.
        quitter = std::thread([&] {
          while (!done) {
            if (log.count("camera view 0:") > 0) {
              SDL_Event quit{};
              quit.type = SDL_EVENT_QUIT;
              (void)SDL_PushEvent(&quit);
              return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        });
      }
      // No messages of the game's own: nothing stands over the map when the failure comes. The
      // picture button draws the whole map.
      Settings quiet;
      quiet.messages = false;
      quiet.extras.better_pictures = c.kind == Kind::picture;
      ::testing::internal::CaptureStderr();
      (void)kit.run(o, quiet);
      const std::string err = ::testing::internal::GetCapturedStderr();
      done = true;
      if (quitter.joinable()) quitter.join();
      // After the system's quit request the unsaved game's rescue autosave is a write of its own,
      // into the same refused saves folder, and fails as well: two failures, each told once.
      const std::size_t failures = system_quit && c.kind == Kind::quick_save ? 2 : 1;
      std::size_t lines = 0;
      for (std::size_t at = err.find(c.told); at != std::string::npos; at = err.find(c.told, at + 1)) ++lines;
      EXPECT_EQ(lines, failures) << "[" << err << "]";
      if (system_quit) {
        EXPECT_EQ(log.count("quit requested by the system"), 1u);
      }
    }
  }
}

TEST(Game, BenchReportFollowsTheFrames) {
  GameKit kit;
  Options o = kit.options();
  o.bench_frames = 4;
  ::testing::internal::CaptureStdout();
  const int result = kit.run(o);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(out.starts_with("bench: 4 frames, canvas ")) << out;
  EXPECT_NE(out.find("part         avg ms    p95 ms    max ms\n"), std::string::npos);
  for (const char* part : {"\nsim ", "\nmap ", "\nui ", "\nconvert ", "\npresent ", "\ntotal "}) {
    EXPECT_NE(out.find(part), std::string::npos) << part;
  }
  EXPECT_TRUE(out.ends_with("HD layers: map off, pictures off, 0 canvas pixels from layers\n")) << out;
}

// A script timed with --bench-frames ends the run when its steps are over, before the frame cap,
// with the script's result and the report of the frames it ran.
TEST(GameScript, BenchFramesBeyondTheScriptEndWithTheScriptsResult) {
  GameKit kit;
  Options o = kit.options();
  o.bench_frames = 50;
  o.frames = 50;
  o.game_script =
      kit.dir.write("play.jsonl", "{\"do\":\"expect\",\"screen\":\"title\"}\n{\"do\":\"frames\",\"n\":3}\n");
  const testing::LogCapture log;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int result = kit.run(o);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, 0) << err;
  EXPECT_EQ(log.count("play.jsonl: all 2 steps ran"), 1u);
  EXPECT_TRUE(out.starts_with("bench: ")) << out;
}

// A script's shot shows the frame presented before its step: the script ends in that frame,
// before the game advances, so the shots after the loop show the same frame.
TEST(GameScript, StepsRunAndShotsShowTheLastPresentedFrame) {
  GameKit kit;
  Options o = kit.options();
  o.new_game = "3";
  o.shot = kit.dir / "after.png";
  o.window_shot = kit.dir / "after-window.png";
  o.game_script = kit.dir.write("play.jsonl", "{\"do\":\"expect\",\"screen\":\"map\"}\n"
                                              "{\"do\":\"frames\",\"n\":3}\n"
                                              "{\"do\":\"shot\",\"file\":\"" + (kit.dir / "s.png").string() + "\"}\n"
                                              "{\"do\":\"shot\",\"file\":\"" + (kit.dir / "w.png").string() +
                                              "\",\"window\":true}\n");
  const testing::LogCapture log;
  ASSERT_EQ(kit.run(o), 0);
  EXPECT_EQ(log.count("play.jsonl: all 4 steps ran"), 1u);
  EXPECT_EQ(testing::read_file(kit.dir / "s.png"), testing::read_file(o.shot));
  EXPECT_EQ(testing::read_file(kit.dir / "w.png"), testing::read_file(o.window_shot));
}

TEST(GameScript, FailingStepEndsTheRunWithOneBeforeTheNextStep) {
  GameKit kit;
  Options o = kit.options();
  o.new_game = "3";
  o.game_script = kit.dir.write("play.jsonl", "{\"do\":\"frames\",\"n\":2}\n"
                                              "\n"
                                              "{\"do\":\"expect\",\"cash\":-1}\n"
                                              "{\"do\":\"shot\",\"file\":\"" + (kit.dir / "never.png").string() +
                                              "\"}\n");
  ::testing::internal::CaptureStderr();
  const int result = kit.run(o);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(err.starts_with("velkor: game script failed: play.jsonl:3: expected cash -1, it is ")) << err;
  EXPECT_TRUE(err.ends_with("\n")) << err;
  EXPECT_FALSE(fs::exists(kit.dir / "never.png"));
}

// A question's answer keys work with and without Shift, and Enter confirms the name window
// wherever the pointer is. The save list's first row is a damaged slot: its question is answered
// no with Shift+N, which leaves it, then yes with Shift+J; the name window then takes "Karl" and
// Enter over its key X saves the slot under KARL.
TEST(GameScript, QuestionsTakeShiftedAnswersAndEnterConfirmsTheNameWindow) {
  GameKit kit;
  std::string error;
  ASSERT_TRUE(ensure_user_dirs(kit.dirs, &error)) << error;
  Options o = kit.options();
  o.user_dir = kit.dirs.root;
  o.new_game = "3";
  o.frames = 3;
  o.save_slot = 1;
  Settings quiet;
  quiet.messages = false;
  ASSERT_EQ(kit.run(o, quiet), 0);
  const fs::path slot = slot_path(kit.dirs, SlotId{SlotKind::player, 1});
  fs::remove(slot / "AV.DAT");
  fs::create_directory(slot / "AV.DAT");
  ASSERT_TRUE(read_slot_info(slot).damaged);

  const std::string open_row =
      "{\"do\":\"press\",\"code\":162}\n"
      "{\"do\":\"frames\",\"n\":2}\n"
      "{\"do\":\"click\",\"x\":450,\"y\":114}\n"
      "{\"do\":\"frames\",\"n\":2}\n"
      "{\"do\":\"expect\",\"window\":\"question\"}\n";
  o.frames = 0;
  o.save_slot = 0;
  o.game_script = kit.dir.write("answers.jsonl", "{\"do\":\"wait_days\",\"n\":1}\n" + open_row +
                                                     "{\"do\":\"type\",\"text\":\"N\"}\n"
                                                     "{\"do\":\"frames\",\"n\":2}\n"
                                                     "{\"do\":\"expect\",\"window\":\"vehicle_panel\"}\n" +
                                                     open_row +
                                                     "{\"do\":\"type\",\"text\":\"J\"}\n"
                                                     "{\"do\":\"frames\",\"n\":2}\n"
                                                     "{\"do\":\"expect\",\"window\":\"text_input\"}\n"
                                                     "{\"do\":\"type\",\"text\":\"Karl\"}\n"
                                                     "{\"do\":\"move\",\"x\":333,\"y\":238}\n"
                                                     "{\"do\":\"key\",\"name\":\"enter\"}\n"
                                                     "{\"do\":\"frames\",\"n\":3}\n"
                                                     "{\"do\":\"expect\",\"window\":\"vehicle_panel\"}\n");
  const testing::LogCapture log;
  ::testing::internal::CaptureStderr();
  const int result = kit.run(o, quiet);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(result, 0) << err;
  EXPECT_EQ(log.count("question answered: no"), 1u);
  EXPECT_EQ(log.count("question answered: yes"), 1u);
  EXPECT_EQ(log.count("text input accepted: 'KARL'"), 1u);
  EXPECT_FALSE(read_slot_info(slot).damaged);
  const std::optional<SlotMeta> meta = read_slot_meta(slot);
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(meta->label, "KARL");
}

TEST(GameScript, UnreadableOrBadScriptEndsTheRunBeforeTheFirstFrame) {
  GameKit kit;
  Options o = kit.options();
  o.shot = kit.dir / "never.png";
  const struct {
    fs::path script;
    std::string err;
  } cases[] = {
      {kit.dir.write("bad.jsonl", "# c\n{\"do\":5}\n"),
       "velkor: game script: bad.jsonl:2: an object with a \"do\" string is expected\n"},
      {kit.dir / "missing.jsonl", "velkor: cannot read the game script " + (kit.dir / "missing.jsonl").string() +
                                      ": missing\n"},
      // Larger than a script may be: refused by its size, not read (a sparse file).
      {kit.dir / "large.jsonl", "velkor: cannot read the game script " + (kit.dir / "large.jsonl").string() + ": " +
                                    std::to_string(files::kScriptFileLimit + 1) + " bytes, more than " +
                                    std::to_string(files::kScriptFileLimit) + "\n"},
  };
  kit.dir.write("large.jsonl", "");
  fs::resize_file(kit.dir / "large.jsonl", files::kScriptFileLimit + 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script.string());
    o.game_script = c.script;
    ::testing::internal::CaptureStderr();
    const int result = kit.run(o);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(err.starts_with(c.err)) << err;
    EXPECT_FALSE(fs::exists(o.shot));
  }
}

// A step that leaves the game (the title menu's editor or Classic entry) cannot be followed by the
// rest of the script: the run ends with 1 at that step instead of going on into the editor or a
// restart, where a headless run would never end.
TEST(GameScript, TitleEntriesThatLeaveTheGameFailAtTheirStep) {
  const struct {
    int code;
    std::string text;
  } cases[] = {
      {171, "velkor: game script failed: play.jsonl:2: the title menu's map editor entry (171) leaves the game"},
      {172, "velkor: game script failed: play.jsonl:2: the title menu's Classic entry (172) restarts the program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    GameKit kit;
    Options o = kit.options();
    o.game_script = kit.dir.write("play.jsonl",
                                  "{\"do\":\"frames\",\"n\":2}\n"
                                  "{\"do\":\"press\",\"code\":" +
                                      std::to_string(c.code) +
                                      "}\n"
                                      "{\"do\":\"frames\",\"n\":2}\n");
    Settings settings;
    settings.zoom = 2;
    Game game(o, kit.data, kit.dirs, settings, std::make_shared<const GameMods>());
    ::testing::internal::CaptureStderr();
    const int result = game.run(kit.window);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(err.starts_with(c.text)) << err;
  }
}

// A quit from outside (SIGTERM reaches the loop as a quit event) while a step runs fails the script
// at that step.
TEST(GameScript, QuitFromOutsideFailsTheRunningStep) {
  GameKit kit;
  Options o = kit.options();
  o.new_game = "3";
  o.game_script =
      kit.dir.write("play.jsonl", "{\"do\":\"frames\",\"n\":1}\n# long\n{\"do\":\"frames\",\"n\":100000}\n");
  Settings settings;
  settings.zoom = 2;
  Game game(o, kit.data, kit.dirs, settings, std::make_shared<const GameMods>());
  ASSERT_TRUE(game.begin(kit.window));
  for (int i = 0; i < 4; ++i) ASSERT_EQ(game.frame(kit.window), Game::FrameEnd::go_on);
  game.handle(platform::QuitEvent{}, kit.window);
  ::testing::internal::CaptureStderr();
  const int result = game.finish(kit.window);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(err,
            "velkor: game script failed: play.jsonl:3: the run was ended from outside (a signal or a quit request) "
            "before the script's end\n");
}

// The close button of a Modern game does not end the loop: the quit window asks first.
TEST(Game, CloseButtonAsksInsteadOfEndingTheGame) {
  GameKit kit;
  Options o = kit.options();
  o.new_game = "3";
  Settings settings;
  settings.zoom = 2;
  Game game(o, kit.data, kit.dirs, settings, std::make_shared<const GameMods>());
  ASSERT_TRUE(game.begin(kit.window));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(game.frame(kit.window), Game::FrameEnd::go_on);
  game.handle(platform::QuitEvent{true}, kit.window);
  EXPECT_EQ(game.frame(kit.window), Game::FrameEnd::go_on);
  EXPECT_FALSE(game.app().quit_requested());
  EXPECT_EQ(game.app().window_name(), "quit");
  EXPECT_EQ(game.finish(kit.window), 0);
}

// The application learns the display's modes and usable area when the loop starts and again after
// each display change; F11 is such a change, put in force in the next frame.
TEST(Game, DisplayFactsReachTheApplicationAtStartAndAfterTheFullscreenKey) {
  GameKit kit;
  Options o = kit.options();
  o.game_script = kit.dir.write("f11.jsonl", "{\"do\":\"key\",\"name\":\"f11\"}\n"
                                             "{\"do\":\"frames\",\"n\":2}\n");
  const render::Size usable = kit.window.usable_display_size();
  const std::string facts = "display: " + std::to_string(kit.window.fullscreen_modes().size()) +
                            " fullscreen modes, usable area " + std::to_string(usable.w) + "x" +
                            std::to_string(usable.h);
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  ASSERT_EQ(kit.run(o), 0);
  EXPECT_EQ(log.count("F11: fullscreen"), 1u);
  EXPECT_EQ(log.count("display: fullscreen at "), 1u);
  EXPECT_EQ(log.count(facts), 2u);
  // The display change comes between the two.
  const std::vector<std::string> lines = log.lines();
  std::vector<std::size_t> at;
  std::size_t change = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(facts) != std::string::npos) at.push_back(i);
    if (lines[i].find("display: fullscreen at ") != std::string::npos) change = i;
  }
  ASSERT_EQ(at.size(), 2u);
  EXPECT_LT(at[0], change);
  EXPECT_LT(change, at[1]);
}

// The settings ask for fullscreen but the window stays a window (a headless run, as where no
// window manager grants fullscreen): the settings follow the window, so that the options window
// shows it as it is and the first F11 goes fullscreen instead of asking for the window it is.
TEST(Game, FullscreenSettingFollowsAWindowThatStaysAWindowAndTheFirstF11GoesFullscreen) {
  GameKit kit;
  Options o = kit.options();
  o.game_script = kit.dir.write("f11.jsonl", "{\"do\":\"frames\",\"n\":2}\n"
                                             "{\"do\":\"key\",\"name\":\"f11\"}\n"
                                             "{\"do\":\"frames\",\"n\":2}\n");
  Settings settings;
  settings.zoom = 2;
  settings.fullscreen = true;
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  Game game(o, kit.data, kit.dirs, settings, std::make_shared<const GameMods>());
  ASSERT_TRUE(game.begin(kit.window));
  ASSERT_FALSE(kit.window.fullscreen());
  ASSERT_EQ(game.frame(kit.window), Game::FrameEnd::go_on);
  EXPECT_FALSE(game.app().settings().fullscreen);
  EXPECT_EQ(log.count("display: the window is in window mode, not fullscreen; the settings follow it"), 1u);
  for (int i = 0; i < 100 && game.frame(kit.window) == Game::FrameEnd::go_on; ++i) {
  }
  EXPECT_EQ(log.count("F11: fullscreen"), 1u);
  EXPECT_TRUE(kit.window.fullscreen());
  EXPECT_TRUE(game.app().settings().fullscreen);
  EXPECT_EQ(game.finish(kit.window), 0);
  kit.window.set_fullscreen(false);
}

// A window named by --press opens one frame before the end; an unknown name is told.
TEST(Game, PressedWindowNameOpensThatWindow) {
  GameKit kit;
  Options o = kit.options();
  o.frames = 4;
  o.new_game = "3";
  o.press_window = "speed";
  Settings settings;
  settings.zoom = 2;
  Game game(o, kit.data, kit.dirs, settings, std::make_shared<const GameMods>());
  const testing::LogCapture log;
  ASSERT_EQ(game.run(kit.window), 0);
  EXPECT_EQ(game.app().window_name(), "speed");
  o.press_window = "nowhere";
  EXPECT_EQ(kit.run(o), 0);
  EXPECT_EQ(log.count("window 'nowhere' is not registered"), 1u);
}

// A pass that saves a Modern game records it; a later pass watches that recording from the
// command line, by its name and at a date given with it; an unreadable folder ends the run with 1.
TEST(Game, ReplayOfTheCommandLineOpensTheRecordingAtItsDate) {
  GameKit kit;
  Options o = kit.recording_options("7");
  o.speed = 80;
  o.frames = 200;
  o.save_slot = 1;
  const std::vector<fs::path> folders = kit.run_recording(o);
  ASSERT_EQ(folders.size(), 1u);

  Options watch = kit.options();
  watch.user_dir = kit.dirs.root;
  // A name is a folder below the replays folder, not below the working folder.
  watch.replay = folders[0].filename();
  watch.frames = 2;
  Settings settings;
  settings.zoom = 2;
  Game game(watch, kit.data, kit.dirs, settings, std::make_shared<const GameMods>());
  const testing::LogCapture log;
  ASSERT_EQ(game.run(kit.window), 0);
  EXPECT_TRUE(game.app().replay_open());
  EXPECT_EQ(game.app().screen(), Screen::map);
  EXPECT_EQ(log.count("replay " + folders[0].string() + " opened: "), 1u);
  const std::uint16_t day = game.app().session()->state().day;

  watch.replay = folders[0];
  watch.replay_at = std::array<std::uint16_t, 3>{game.app().session()->state().year,
                                                 game.app().session()->state().month,
                                                 static_cast<std::uint16_t>(day + 1)};
  Game later(watch, kit.data, kit.dirs, settings, std::make_shared<const GameMods>());
  ASSERT_EQ(later.run(kit.window), 0);
  ASSERT_TRUE(later.app().replay_open());
  EXPECT_EQ(later.app().session()->state().day, day + 1);

  watch.replay = "no-such-replay";
  watch.replay_at.reset();
  watch.shot = kit.dir / "never.png";
  EXPECT_EQ(kit.run(watch), 1);
  EXPECT_EQ(log.count("replay " + (kit.dirs.replays_folder() / "no-such-replay").string() + " cannot be opened"), 1u);
  EXPECT_FALSE(fs::exists(watch.shot));
}

// A start that the command line asks for and that cannot happen ends the run with 1 and one line
// on standard error that says why: an empty or damaged slot, an unknown map, and a replay that is
// no recording of the replays folder (a ".." escape or an absolute path elsewhere) or none at all.
// The game's own recordings, named or given by their path, play.
TEST(Game, StartRequestsThatCannotHappenEndWithOneAndSayWhy) {
  GameKit kit;
  Options record = kit.recording_options("3");
  record.frames = 5;
  record.save_slot = 4;
  const std::vector<fs::path> folders = kit.run_recording(record);
  Settings quiet;
  quiet.messages = false;
  const fs::path slot = slot_path(kit.dirs, SlotId{SlotKind::player, 4});
  fs::remove(slot / "AV.DAT");
  fs::create_directory(slot / "AV.DAT");
  ASSERT_EQ(folders.size(), 1u);
  const fs::path outside = kit.dir / "elsewhere";
  fs::copy(folders[0], outside, fs::copy_options::recursive);
  const std::string replays = kit.dirs.replays_folder().string();
  // A link inside the replays folder: the replay list leaves it out, and so does --replay.
  fs::create_directory_symlink(outside, kit.dirs.replays_folder() / "LINKR");
  fs::create_directory_symlink(kit.dirs.replays_folder(), kit.dirs.replays_folder() / "INNER");
  // A map whose file is no file of the game cannot start a game.
  const fs::path map = kit.folder.root / "MAP07";
  fs::remove(map / "MR.DAT");
  ASSERT_EQ(::mkfifo((map / "MR.DAT").c_str(), 0600), 0);

  struct Case {
    std::string option;
    std::string value;
    int exit_code;
    std::string err;  // the start of standard error's line; empty: nothing said
  };
  const std::vector<Case> cases{
      {"--load", "7", 1, "velkor: --load 7: slot 7 is empty\n"},
      {"--load", "4", 1, "velkor: --load 4: slot 4 is damaged: "},
      {"--new-game", "zzz", 1, "velkor: --new-game zzz: no such map in the data folder\n"},
      {"--new-game", "7", 1, "velkor: --new-game 7: " + map.string() + " cannot be read: MR.DAT: a FIFO, not a regular file\n"},
      {"--replay", "../../x", 1, "velkor: --replay ../../x: not a folder below " + replays},
      {"--replay", "../" + kit.dirs.replays_folder().filename().string() + "/../elsewhere", 1,
       "velkor: --replay ../replays/../elsewhere: not a folder below " + replays},
      {"--replay", outside.string(), 1, "velkor: --replay " + outside.string() + ": not a folder below " + replays},
      {"--replay", "no-such", 1,
       "velkor: --replay no-such: replay " + (kit.dirs.replays_folder() / "no-such").string() + " cannot be opened: "},
      {"--replay", "LINKR", 1,
       "velkor: --replay LINKR: " + replays + "/LINKR is a symbolic link (links inside " + replays +
           " are not followed)\n"},
      {"--replay", "INNER/" + folders[0].filename().string(), 1,
       "velkor: --replay INNER/" + folders[0].filename().string() + ": " + replays +
           "/INNER is a symbolic link (links inside " + replays + " are not followed)\n"},
      {"--replay", folders[0].filename().string(), 0, ""},
      {"--replay", folders[0].string(), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option + " " + c.value);
    Options o = kit.options();
    o.user_dir = kit.dirs.root;
    o.frames = 2;
    o.shot = kit.dir / "shot.png";
    if (c.option == "--load") o.load_slot = static_cast<std::uint32_t>(std::stoul(c.value));
    if (c.option == "--new-game") o.new_game = c.value;
    if (c.option == "--replay") o.replay = c.value;
    fs::remove(o.shot);
    ::testing::internal::CaptureStderr();
    const int result = kit.run(o, quiet);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.exit_code) << err;
    if (c.err.empty()) {
      EXPECT_EQ(err.find("velkor: "), std::string::npos) << err;
    } else {
      EXPECT_TRUE(err.starts_with(c.err)) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    EXPECT_EQ(fs::exists(o.shot), c.exit_code == 0) << "no shots after a failed start";
  }
}

// The saves and replays folders may be links to folders elsewhere (a player who moved them): the
// game saves, loads, records and plays there, and a recording plays by its name or by its path
// in the folder the link leads to.
TEST(Game, SavesAndReplaysFoldersThatAreLinksAreFollowed) {
  GameKit kit;
  std::string error;
  ASSERT_TRUE(ensure_user_dirs(kit.dirs, &error)) << error;
  const fs::path moved = kit.dir / "moved";
  fs::create_directories(moved / "saves");
  fs::create_directories(moved / "replays");
  fs::remove(kit.dirs.saves);
  fs::create_directory_symlink(moved / "saves", kit.dirs.saves);
  fs::create_directory_symlink(moved / "replays", kit.dirs.replays_folder());

  Options record = kit.recording_options("3");
  record.frames = 5;
  record.save_slot = 4;
  const std::vector<fs::path> folders = kit.run_recording(record);
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_TRUE(fs::is_regular_file(moved / "replays" / folders[0].filename() / "REPLAY.JSON"));
  EXPECT_TRUE(fs::is_regular_file(moved / "saves" / "SAV04" / "AV.DAT"));

  Settings quiet;
  quiet.messages = false;
  for (const auto& [option, value] : std::initializer_list<std::pair<std::string, fs::path>>{
           {"--load", "4"}, {"--replay", folders[0].filename()}, {"--replay", moved / "replays" / folders[0].filename()}}) {
    SCOPED_TRACE(option + " " + value.string());
    Options o = kit.options();
    o.user_dir = kit.dirs.root;
    o.frames = 2;
    if (option == "--load") o.load_slot = 4;
    if (option == "--replay") o.replay = value;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(kit.run(o, quiet), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
}

// A table file of a data map that is a link leading nowhere is a missing file, which the map may
// lack as it may lack the file itself: the game starts on it. A link to a FIFO is refused with its
// kind, and the start fails with the reason in the log and on standard error.
TEST(Game, DataMapFileThatIsALinkToNothingPlaysAsAMissingFile) {
  GameKit kit;
  const fs::path mb = kit.folder.root / "MAP03" / "MB.DAT";
  ASSERT_TRUE(fs::is_regular_file(mb));
  ASSERT_EQ(::mkfifo((kit.dir / "pipe").c_str(), 0600), 0);
  const struct {
    const char* what;
    std::function<void()> make;
    int exit_code;
    std::string logged;
  } cases[] = {
      {"missing", [] {}, 0, "MB.DAT: file missing in "},
      {"link to nothing", [&] { fs::create_symlink(kit.dir / "nowhere", mb); }, 0, "MB.DAT: file missing in "},
      {"link to a FIFO", [&] { fs::create_symlink(kit.dir / "pipe", mb); }, 1,
       "cannot be read: MB.DAT: a symbolic link to a FIFO, not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(mb);
    c.make();
    Options o = kit.options();
    o.new_game = "3";
    o.frames = 2;
    const testing::LogCapture log;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(kit.run(o), c.exit_code);
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (c.exit_code == 0) {
      EXPECT_EQ(err, "");
    } else {
      // Standard error gives the reason the log gives.
      EXPECT_TRUE(err.starts_with("velkor: --new-game 3: " + (kit.folder.root / "MAP03").string() + " " + c.logged))
          << err;
    }
    EXPECT_GE(log.count(c.logged), 1u);
  }
}

// A headless playback ends at a desync with 1: a recording whose final hash is not the game's
// stops when its end is reached; the same recording unchanged plays to its end with 0.
TEST(Game, HeadlessPlaybackEndsWithOneAtADesync) {
  GameKit kit;
  Options o = kit.recording_options("7");
  o.speed = 80;
  o.frames = 60;
  const std::vector<fs::path> folders = kit.run_recording(o);
  ASSERT_EQ(folders.size(), 1u) << "the end of the run records the game";
  const ReplayFile recorded = read_replay(folders[0]);
  ASSERT_GT(recorded.ticks, 0u);

  Options watch = kit.options();
  watch.user_dir = kit.dirs.root;
  watch.replay = folders[0];
  // A date well after the recording's end: the start runs the whole recording.
  watch.replay_at = std::array<std::uint16_t, 3>{static_cast<std::uint16_t>(recorded.end_year + 1), 1, 1};
  watch.frames = 5;
  {
    const testing::LogCapture log;
    EXPECT_EQ(kit.run(watch), 0);
    EXPECT_EQ(log.count("headless playback stopped"), 0u);
  }
  const fs::path json = folders[0] / "REPLAY.JSON";
  std::string text = testing::read_text(json);
  const std::size_t at = text.find(recorded.final_hash);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, recorded.final_hash.size(), std::string(recorded.final_hash.size(), '0'));
  testing::write_file(json, std::vector<std::uint8_t>(text.begin(), text.end()));
  const testing::LogCapture log;
  EXPECT_EQ(kit.run(watch), 1);
  EXPECT_EQ(log.count(fmt::format("headless playback stopped: the replay desynced at tick {} (the final state hash "
                                  "differs)",
                                  recorded.ticks)),
            1u);
  EXPECT_EQ(log.count("stopping after"), 0u) << "the first frame ends the run";
}

// The frame count in "headless playback ended at the replay's end: ... (N frames)"; 0 when the
// line is missing.
std::uint64_t check_frames(const testing::LogCapture& log) {
  for (const std::string& line : log.lines()) {
    const std::size_t at = line.find("headless playback ended at the replay's end: ");
    const std::size_t open = line.rfind('(');
    if (at != std::string::npos && open != std::string::npos && open > at) {
      return std::strtoull(line.c_str() + open + 1, nullptr, 10);
    }
  }
  return 0;
}

// A headless playback without a frame count is a check: the whole recording runs at the
// simulation's speed, in steps of at least 64 ticks a frame (a viewer plays a tick or two a
// frame), and ends at its end with 0; a recording whose first weekly checkpoint is not the game's
// ends with 1 at that checkpoint's tick.
TEST(Game, HeadlessReplayWithoutFramesChecksTheWholeRecording) {
  GameKit kit;
  Options o = kit.recording_options("7");
  o.speed = 80;
  // A little over a week at speed 80, for one checkpoint.
  o.frames = 760;
  const std::vector<fs::path> folders = kit.run_recording(o);
  ASSERT_EQ(folders.size(), 1u);
  const ReplayFile recorded = read_replay(folders[0]);
  ASSERT_FALSE(recorded.checkpoints.empty()) << recorded.ticks << " ticks";

  Options check = kit.options();
  check.user_dir = kit.dirs.root;
  check.replay = folders[0];
  {
    const testing::LogCapture log;
    EXPECT_EQ(kit.run(check), 0);
    EXPECT_EQ(log.count(fmt::format("headless playback ended at the replay's end: tick {} of {}", recorded.ticks,
                                    recorded.ticks)),
              1u);
    const std::uint64_t frames = check_frames(log);
    EXPECT_GE(frames, 1u);
    EXPECT_LE(frames, recorded.ticks / 64 + 1);
    EXPECT_EQ(log.count("headless playback stopped"), 0u);
  }

  const fs::path json = folders[0] / "REPLAY.JSON";
  std::string text = testing::read_text(json);
  const ReplayCheckpoint& first = recorded.checkpoints.front();
  const std::size_t at = text.find(first.hash);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, first.hash.size(), std::string(first.hash.size(), first.hash[0] == '0' ? '1' : '0'));
  testing::write_file(json, std::vector<std::uint8_t>(text.begin(), text.end()));
  const testing::LogCapture log;
  EXPECT_EQ(kit.run(check), 1);
  EXPECT_EQ(log.count(fmt::format("headless playback stopped: the replay desynced at tick {} (a checkpoint hash "
                                  "differs)",
                                  first.tick)),
            1u);
  EXPECT_EQ(log.count("headless playback ended at the replay's end"), 0u);
}

// A check passes only what it compared: a recording without a length to check against is
// refused before it plays, one without any hash fails at its end, and one whose only hash is the
// final one passes on it; each says so on standard error or in the log.
TEST(Game, HeadlessReplayCheckEndsWithOneWhereItComparedNothing) {
  GameKit kit;
  Options o = kit.recording_options("7");
  o.speed = 80;
  o.frames = 60;
  const std::vector<fs::path> folders = kit.run_recording(o);
  ASSERT_EQ(folders.size(), 1u);
  const ReplayFile recorded = read_replay(folders[0]);
  ASSERT_GT(recorded.ticks, 0u);
  ASSERT_TRUE(recorded.checkpoints.empty()) << "less than a week";
  ASSERT_FALSE(recorded.final_hash.empty());
  const fs::path json = folders[0] / "REPLAY.JSON";
  const std::string original = testing::read_text(json);
  const auto edited = [&](const std::string& from, const std::string& to) {
    std::string text = original;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  const std::string ticks = fmt::format("\"ticks\":{},", recorded.ticks);
  const std::string hash = fmt::format("\"final_hash\":\"{}\"", recorded.final_hash);
  struct Case {
    std::string text;
    int exit_code;
    std::string err;  // standard error
    std::string logged;
  };
  const std::vector<Case> cases{
      {edited(ticks, ""), 1,
       "velkor: --replay " + folders[0].string() + ": replay " + folders[0].string() +
           " cannot be opened: the recording cannot be checked: its length is unknown: \"ticks\" is missing\n",
       "cannot be opened"},
      {edited(hash, "\"final_hash\":\"\""), 1,
       "velkor: the replay check compared no state hash: the recording has no final hash and no checkpoint at a tick "
       "where the game takes one\n",
       "headless playback ended at the replay's end"},
      {original, 0, "", "headless replay check: 1 state hash compared with the recording"},
  };
  Options check = kit.options();
  check.user_dir = kit.dirs.root;
  check.replay = folders[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    testing::write_file(json, std::vector<std::uint8_t>(c.text.begin(), c.text.end()));
    const testing::LogCapture log;
    ::testing::internal::CaptureStderr();
    const int result = kit.run(check);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.exit_code) << err;
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(log.count(c.logged), 1u);
  }
}

// The check reads a checkpoint's tick over the whole range of a tick, 0 to 2^64 - 1, and says one
// thing of each checkpoint it does not compare: why the game passed it by, or why the file gives
// none (out of range, negative, a fraction, a text).
TEST(Game, HeadlessReplayCheckNamesACheckpointOnceWithItsReason) {
  GameKit kit;
  Options o = kit.recording_options("7");
  o.speed = 80;
  o.frames = 60;
  const std::vector<fs::path> folders = kit.run_recording(o);
  ASSERT_EQ(folders.size(), 1u);
  const ReplayFile recorded = read_replay(folders[0]);
  ASSERT_TRUE(recorded.checkpoints.empty()) << "less than a week";
  const fs::path json = folders[0] / "REPLAY.JSON";
  const std::string original = testing::read_text(json);
  const std::string none = "\"checkpoints\":[]";
  ASSERT_NE(original.find(none), std::string::npos);
  const std::string off = "not compared: the game took no checkpoint at that tick";
  const std::string past = fmt::format("not compared: it lies past the recording's end at tick {}", recorded.ticks);
  const std::string refused = ", not a whole number from 0 to 18446744073709551615: left out";
  const struct {
    std::string tick;  // its JSON text
    std::string logged;
  } cases[] = {
      {"0", "replay checkpoint 1 of 1 (tick 0) " + off},
      {"1", "replay checkpoint 1 of 1 (tick 1) " + off},
      {"9223372036854775807", "replay checkpoint 1 of 1 (tick 9223372036854775807) " + past},
      {"9223372036854775808", "replay checkpoint 1 of 1 (tick 9223372036854775808) " + past},
      {"18446744073709551615", "replay checkpoint 1 of 1 (tick 18446744073709551615) " + past},
      {"18446744073709551616", "checkpoints[0] has the tick 18446744073709551616" + refused},
      {"-1", "checkpoints[0] has the tick -1" + refused},
      {"1.5", "checkpoints[0] has the tick 1.5" + refused},
      {"\"7\"", "checkpoints[0] has the tick a string" + refused},
  };
  Options check = kit.options();
  check.user_dir = kit.dirs.root;
  check.replay = folders[0];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tick);
    write_checkpoints(json, original, none, "[" + c.tick + ",\"0123456789abcdef\"]");
    const testing::LogCapture log;
    EXPECT_EQ(kit.run(check), 0) << "the final hash is compared";
    EXPECT_EQ(log.count(c.logged), 1u);
    EXPECT_EQ(log.count("not compared") + log.count("checkpoints[0]"), 1u) << "one line on the checkpoint";
    EXPECT_EQ(log.count("headless replay check: 1 state hash compared with the recording"), 1u);
  }

  // Any number of them gives a few lines with their count: here 1000 that the file gives wrongly
  // and 1000 past the end.
  std::string many;
  for (int i = 0; i < 1000; ++i) many += R"([-1,"0123456789abcdef"],[9223372036854775808,"0123456789abcdef"],)";
  many.pop_back();
  write_checkpoints(json, original, none, many);
  const testing::LogCapture log;
  EXPECT_EQ(kit.run(check), 0);
  EXPECT_EQ(log.count("checkpoints["), 3u);
  EXPECT_EQ(log.count("and 997 more elements of \"checkpoints\" left out, as they give no checkpoint"), 1u);
  EXPECT_EQ(log.count(past), 3u);
  EXPECT_EQ(log.count(fmt::format("replay: and 997 more checkpoints of 1000 not compared: 997 past the recording's "
                                  "end at tick {}",
                                  recorded.ticks)),
            1u);
  EXPECT_EQ(log.count("not compared"), 4u);
}

// The check compares every checkpoint of the recording whose tick the game reaches, whatever its
// place in the list: a second checkpoint of a tick with another hash fails at that tick, and a
// list in reverse order passes with every hash compared; no checkpoint is said to lie where the
// game took none.
TEST(Game, HeadlessReplayCheckComparesEveryCheckpointInTickOrder) {
  GameKit kit;
  Options o = kit.recording_options("7");
  o.speed = 80;
  // A little over two weeks at speed 80, for two checkpoints.
  o.frames = 1560;
  const std::vector<fs::path> folders = kit.run_recording(o);
  ASSERT_EQ(folders.size(), 1u);
  const ReplayFile recorded = read_replay(folders[0]);
  ASSERT_EQ(recorded.checkpoints.size(), 2u) << recorded.ticks << " ticks";
  const fs::path json = folders[0] / "REPLAY.JSON";
  const std::string original = testing::read_text(json);
  const auto pair = [](const ReplayCheckpoint& c) { return fmt::format("[{},\"{}\"]", c.tick, c.hash); };
  const ReplayCheckpoint& first = recorded.checkpoints[0];
  const ReplayCheckpoint& second = recorded.checkpoints[1];
  const std::string list = "\"checkpoints\":[" + pair(first) + "," + pair(second) + "]";
  ASSERT_NE(original.find(list), std::string::npos);
  const std::string wrong = "ffffffffffffffff";
  struct Case {
    std::string checkpoints;  // the list's pairs
    int exit_code;
    std::string logged;
  };
  const std::vector<Case> cases{
      {pair(first) + "," + pair({first.tick, wrong}) + "," + pair(second), 1,
       fmt::format("headless playback stopped: the replay desynced at tick {} (a checkpoint hash differs)",
                   first.tick)},
      {pair(first) + "," + pair({second.tick, wrong}) + "," + pair(second), 1,
       fmt::format("headless playback stopped: the replay desynced at tick {} (a checkpoint hash differs)",
                   second.tick)},
      {pair(second) + "," + pair(first), 0, "headless replay check: 3 state hashes compared with the recording"},
  };
  Options check = kit.options();
  check.user_dir = kit.dirs.root;
  check.replay = folders[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.checkpoints);
    write_checkpoints(json, original, list, c.checkpoints);
    const testing::LogCapture log;
    EXPECT_EQ(kit.run(check), c.exit_code);
    EXPECT_EQ(log.count(c.logged), 1u);
    EXPECT_EQ(log.count("not compared"), 0u);
  }
}

// On the title screen the window draws the pointer where it would leave the canvas, over the
// bars beside it; over the canvas's middle the game's own pointer is the only one.
TEST(Game, TitlePointerLeavingTheCanvasIsDrawnByTheWindow) {
  GameKit kit;
  kit.window.set_pixel_size({1400, 960});
  ASSERT_EQ(kit.window.pixel_size(), (render::Size{1400, 960}));
  Options o = kit.options();
  o.window = {1400, 960};
  Settings settings;
  settings.zoom = 2;
  Game game(o, kit.data, kit.dirs, settings, std::make_shared<const GameMods>());
  ASSERT_TRUE(game.begin(kit.window));
  // The 640 x 480 title canvas at scale 2 lies between bars of 60 pixels.
  const auto frame_with_pointer_at = [&](float x, float y) {
    game.handle(platform::MouseMotionEvent{x, y, 0, 0}, kit.window);
    render::Rgba32Image shown;
    kit.window.grab_next_frame([&](const render::Rgba32Image& picture) { shown = picture; });
    EXPECT_EQ(game.frame(kit.window), Game::FrameEnd::go_on);
    return shown;
  };
  (void)frame_with_pointer_at(700, 480);
  const render::Rgba32Image inside = frame_with_pointer_at(700, 480);
  const bool game_pointer = game.app().software_cursor_visible();
  const render::Rgba32Image edge = frame_with_pointer_at(60 + 2 * 630, 400);
  ASSERT_EQ(inside.size, (render::Size{1400, 960}));
  ASSERT_EQ(edge.size, inside.size);
  std::size_t changed = 0;
  for (std::int32_t y = 390; y < 440; ++y) {
    for (std::int32_t x = 1340; x < 1400; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * 1400 + static_cast<std::size_t>(x)) * 4;
      if (!std::equal(edge.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      edge.bytes.begin() + static_cast<std::ptrdiff_t>(at + 3),
                      inside.bytes.begin() + static_cast<std::ptrdiff_t>(at))) {
        ++changed;
      }
    }
  }
  EXPECT_GT(changed, 0u) << "the pointer shows in the bar";
  EXPECT_EQ(game.app().software_cursor_visible(), game_pointer) << "the game's pointer is back after the present";
  EXPECT_EQ(game.finish(kit.window), 0);
}

TEST(FindMap, NumbersAreScenariosAndTextIsPartOfTheName) {
  std::vector<MapEntry> maps(3);
  maps[0].scenario = 3;
  maps[0].name = "KLEINSTADT";
  maps[1].scenario = 7;
  maps[1].name = formats::utf8_to_game_text("M\xc3\x9cHLBACH");  // with the game's upper-case U umlaut
  maps[2].scenario = 3;
  maps[2].name = "HAFEN";
  struct Case {
    std::string text;
    std::optional<std::size_t> index;
  };
  for (const Case& c : std::vector<Case>{{"3", 0},
                                         {"7", 1},
                                         {"9", std::nullopt},
                                         {"stadt", 0},
                                         {"m\xc3\xbchl", 1},
                                         {"Hafen", 2},
                                         {"zzz", std::nullopt}}) {
    EXPECT_EQ(find_map(maps, c.text), c.index) << c.text;
  }
}

}  // namespace
}  // namespace vlk::app

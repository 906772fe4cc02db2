// The game start: mod maps, the options of later passes and the first start.
#include "shell/startup.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <mod_kit.hpp>
#include <vlk/app/gamedata/game_mods.hpp>
#include <vlk/testing/support.hpp>

#include "game_folder.hpp"
#include "shell/loaded_data.hpp"

namespace vlk::app {
namespace {

namespace fs = std::filesystem;

// A folder mod "hills" with one map, maps/Hill, made of the fixture game's map files.
void write_map_mod(const fs::path& mods_dir, const fs::path& scratch) {
  content::fixtures::write_fixture_game_map(scratch);
  mods::kit::Files files{{"mod.json", mods::kit::manifest_json("hills")},
                         {"maps/Hill/map.json", R"({"name": {"en": "HILL", "de": "HUEGEL"}, "scenario": 2})"}};
  for (const auto& entry : fs::directory_iterator(scratch)) {
    const std::vector<std::uint8_t> bytes = testing::read_file(entry.path());
    files.emplace_back("maps/Hill/" + entry.path().filename().string(), std::string(bytes.begin(), bytes.end()));
  }
  mods::kit::write_folder_mod(mods_dir, "hills", files);
}

TEST(GameStartMods, ModMapIsListedAfterTheGamesMaps) {
  const testing::TempDir dir;
  const shell_test::GameFolder folder(dir / "data");
  const auto known = folder.known();
  LoadedData data(folder.root, known);
  write_map_mod(dir / "mods", dir / "scratch");
  const GameMods mods(dir / "mods", "en", ModChoices{});
  add_mods(data, folder.root, mods);
  ASSERT_EQ(data.game.maps.size(), 3u);
  EXPECT_EQ(data.game.maps[0].scenario, 3u);
  EXPECT_EQ(data.game.maps[1].scenario, 7u);
  EXPECT_EQ(data.game.maps[2].mod, "hills");
  EXPECT_EQ(data.game.maps[2].name, "HILL");
}

TEST(GameStartMods, UnreadableModMapsAreLoggedAndLeaveTheList) {
  const testing::TempDir dir;
  const shell_test::GameFolder folder(dir / "data");
  const auto known = folder.known();
  LoadedData data(folder.root, known);
  write_map_mod(dir / "mods", dir / "scratch");
  const GameMods mods(dir / "mods", "en", ModChoices{});
  const testing::LogCapture log;
  add_mods(data, dir / "no such folder", mods);
  EXPECT_EQ(data.game.maps.size(), 2u);
  EXPECT_EQ(log.count("the maps of the mods cannot be read: "), 1u);
}

TEST(GameStartPasses, LaterPassesDropTheOneTimeActions) {
  Options o;
  o.new_game = "3";
  o.load_slot = 2;
  o.press = {0x8e};
  o.press_window = "bank";
  o.save_slot = 1;
  o.shot = "a.png";
  o.window_shot = "w.png";
  o.speed = 40;
  o.frames = 60;
  o.game_script = "s.jsonl";
  o.shot_view = "1,2";
  o.replay = "replays/r1";
  o.zoom = 3;
  const Options later = next_pass_options(o);
  EXPECT_TRUE(later.no_intro);
  EXPECT_TRUE(later.new_game.empty());
  EXPECT_EQ(later.load_slot, 0u);
  EXPECT_TRUE(later.press.empty());
  EXPECT_TRUE(later.press_window.empty());
  EXPECT_EQ(later.save_slot, 0u);
  EXPECT_TRUE(later.shot.empty());
  EXPECT_TRUE(later.window_shot.empty());
  EXPECT_FALSE(later.speed.has_value());
  EXPECT_EQ(later.frames, 0u);
  EXPECT_TRUE(later.game_script.empty());
  EXPECT_TRUE(later.shot_view.empty());
  EXPECT_EQ(later.replay, o.replay) << "everything else stays";
  EXPECT_EQ(later.zoom, 3);
}

// A first start with a window size takes DIP.DAT's choices but leaves no settings file, so the
// next start is a first start again.
TEST(GameStartFirstStart, WindowSizeWritesNoSettings) {
  const shell_test::StartKit kit;
  ASSERT_TRUE(kit.make_user_dirs());
  Options o = kit.options();
  o.frames = 2;
  AfterGame after;
  const auto known = kit.folder.known();
  const testing::LogCapture log;
  EXPECT_EQ(run_game(o, kit.dirs, true, "velkor", after, GameStartHooks{known, {}}), 0);
  EXPECT_FALSE(fs::exists(kit.dirs.config_file()));
  EXPECT_EQ(log.count("DIP.DAT " + (kit.folder.root / "DIP.DAT").string() +
                      ": messages true, Symbolleiste false, clock 12 h, day/night true"),
            1u);
  EXPECT_EQ(log.count("stopping after 2 frames (--frames)"), 1u);
  EXPECT_FALSE(after.classic_restart);
}

// A data map whose file is there but no file of the game (a FIFO, a link to a device, a table
// file of gigabytes) is not played: the new game fails with the file and what it is, where a
// missing file only costs a warning.
TEST(GameStartNewGame, MapFileThatIsNoGameFileMakesTheMapUnplayable) {
  struct Case {
    std::string name;
    std::string file;
    std::function<void(const fs::path&)> make;
    std::string said;
  };
  const std::vector<Case> cases{
      {"fifo", "MR.DAT", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "MR.DAT: a FIFO, not a regular file"},
      {"device link", "MH.DAT", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "MH.DAT: a symbolic link to a device, not a regular file"},
      {"6 GB", "AV.DAT", [](const fs::path& p) { fs::resize_file(p, 6ull << 30); },
       "AV.DAT: 6442450944 bytes, expected 7168: refused (more than 1048576 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const shell_test::StartKit kit;
    ASSERT_TRUE(kit.make_user_dirs());
    const fs::path file = kit.folder.root / "MAP07" / c.file;
    if (c.name != "6 GB") fs::remove(file);
    c.make(file);
    Options o = kit.options();
    o.new_game = "7";
    o.frames = 2;
    AfterGame after;
    const auto known = kit.folder.known();
    const testing::LogCapture log;
    EXPECT_NE(run_game(o, kit.dirs, true, "velkor", after, GameStartHooks{known, {}}), 0);
    EXPECT_EQ(log.count("new game on map 07 "), 1u);
    EXPECT_EQ(log.count(c.said), 1u) << "in the failed start";
    EXPECT_EQ(log.count(c.file + ": missing"), 0u);
  }
}

// A headless run never waits for a display: no present is held to a refresh, and without a frame
// rate (or with --fps 0) the pacer never sleeps.
TEST(GameStartPacing, HeadlessFramesWaitForNothingWithoutAFrameRate) {
  const shell_test::StartKit kit;
  ASSERT_TRUE(kit.make_user_dirs());
  const auto known = kit.folder.known();
  for (const std::optional<std::int32_t> fps : {std::optional<std::int32_t>{}, std::optional<std::int32_t>{0}}) {
    SCOPED_TRACE(fps.value_or(-1));
    Options o = kit.options();
    o.frames = 30;
    o.fps = fps;
    o.no_intro = true;
    o.skip_registration = true;
    AfterGame after;
    const testing::LogCapture log;
    EXPECT_EQ(run_game(o, kit.dirs, true, "velkor", after, GameStartHooks{known, {}}), 0);
    EXPECT_EQ(log.count("frame loop: 30 frames, 0 pacer sleeps, 0 presents held to the display's refresh"), 1u);
  }
}

// With --fps a headless run's frames follow the clock: 11 frames at 10 a second wait out the
// periods between them, so the pacer sleeps (unpaced, it never does). No present waits.
TEST(GameStartPacing, HeadlessFramesWithAFrameRateFollowTheClock) {
  const shell_test::StartKit kit;
  ASSERT_TRUE(kit.make_user_dirs());
  Options o = kit.options();
  o.frames = 11;
  o.fps = 10;
  o.no_intro = true;
  o.skip_registration = true;
  AfterGame after;
  const testing::LogCapture log;
  EXPECT_EQ(run_game(o, kit.dirs, true, "velkor", after, GameStartHooks{kit.folder.known(), {}}), 0);
  EXPECT_EQ(log.count("frame loop: 11 frames, "), 1u);
  EXPECT_EQ(log.count(", 0 presents held to the display's refresh"), 1u);
  EXPECT_EQ(log.count("frame loop: 11 frames, 0 pacer sleeps"), 0u) << "the frames did not wait for the clock";
}

TEST(GameStartEditor, EditorWithoutDataNeedsNoGame) {
  const testing::TempDir dir;
  const UserDirs dirs = user_dirs_at(dir / "user", false);
  Options o;
  o.headless = true;
  o.editor = true;
  AfterGame after;
  int calls = 0;
  GameStartHooks hooks;
  hooks.editor = [&calls](platform::Window&, const editor_ui::EditorResources& r, const editor_ui::EditorConfig& c,
                          const editor_ui::RunOptions& run) {
    ++calls;
    EXPECT_TRUE(r.preview);
    EXPECT_FALSE(c.can_return_to_title);
    EXPECT_EQ(run.closed_by_user, nullptr);
    return 0;
  };
  EXPECT_EQ(run_game(o, dirs, false, "velkor --editor", after, hooks), 0);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace vlk::app

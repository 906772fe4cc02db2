// A map made in the map editor played in the game, the way docs/editor.md tells: the editor's
// "Mod package" export into the mods folder of the user folder, then a new game on it from the
// command line (--new-game with the map's name) or from the new-game list's drive of the mod maps.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <vlk/editor/document.hpp>
#include <vlk/editor/package.hpp>
#include <vlk/editor_ui/panels/export_dialog.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/platform/platform.hpp>
#include <vlk/testing/support.hpp>

#include "game_folder.hpp"
#include "shell/game.hpp"
#include "shell/loaded_data.hpp"
#include "shell/startup.hpp"

namespace vlk::app {
namespace {

namespace fs = std::filesystem;

TEST(EditorMapPlay, PackageExportedIntoTheModsFolderStartsANewGame) {
  const testing::TempDir dir;
  const shell_test::GameFolder folder(dir / "data");
  const auto known = folder.known();
  LoadedData data(folder.root, known);
  const UserDirs dirs = user_dirs_at(dir / "user", false);
  std::string error;
  ASSERT_TRUE(ensure_user_dirs(dirs, &error)) << error;

  // The editor: a new blank map with its own name, exported as a mod package into the mods folder.
  const std::unique_ptr<editor::Document> doc =
      editor::Document::create_blank(editor::tables_from_game(data.tables), 2, "SEEBLICK");
  editor::PackageSettings settings;
  settings.version = "1.0.0";
  settings.author = "A. Player";
  settings.license = "CC0-1.0";
  const mods::OriginalFiles originals;
  editor_ui::ExportHost host;
  host.doc = doc.get();
  host.user_root = dirs.root;
  const fs::path target = editor_ui::proposed_package_target(host, doc->name());
  const editor::ExportResult exported =
      editor::export_package(*doc, target, settings, originals, editor::ExportOptions{});
  ASSERT_TRUE(exported.ok) << exported.message;

  // The game: the map follows the game's maps, and --new-game with its name starts it.
  const GameMods mods(dirs.mods, "en", ModChoices{});
  add_mods(data, folder.root, mods);
  ASSERT_EQ(data.game.maps.size(), 3u);
  EXPECT_EQ(formats::game_text_to_utf8(data.game.maps[2].name), "SEEBLICK");
  EXPECT_EQ(data.game.maps[2].scenario, 2u);

  platform::Platform platform{platform::InitOptions{"velkor-test", true}};
  platform::WindowOptions wo;
  wo.title = "Velkor";
  wo.size = {1280, 960};
  wo.vsync = false;
  wo.imgui = true;
  platform::Window window(wo);
  Options o;
  o.data = folder.root;
  o.headless = true;
  o.no_videos = true;
  o.skip_registration = true;
  o.window = {1280, 960};
  o.new_game = "Seeblick";
  o.game_script = dir.write("play.jsonl", "{\"do\":\"expect\",\"screen\":\"map\"}\n{\"do\":\"frames\",\"n\":3}\n");
  {
    const testing::LogCapture log;
    Game game(o, data, dirs, Settings{}, std::shared_ptr<const GameMods>(&mods, [](const GameMods*) {}));
    EXPECT_EQ(game.run(window), 0);
    EXPECT_EQ(log.count("no such map"), 0u);
    EXPECT_EQ(log.count("play.jsonl: all 2 steps ran"), 1u);
    EXPECT_EQ(log.count("new game with mods: "), 1u) << "the game runs on the package's map";
  }

  // The new-game list opens on the game's maps (drive D); a click on its drive box shows the mod
  // maps (drive M), whose first row starts the package's map.
  o.new_game.clear();
  o.game_script = dir.write("list.jsonl",
                            "{\"do\":\"frames\",\"n\":3}\n{\"do\":\"press\",\"code\":160}\n{\"do\":\"frames\",\"n\":3}\n"
                            "{\"do\":\"click\",\"x\":264,\"y\":62}\n{\"do\":\"click\",\"x\":400,\"y\":66}\n"
                            "{\"do\":\"frames\",\"n\":3}\n{\"do\":\"expect\",\"screen\":\"map\"}\n");
  const testing::LogSetting levels("app=debug", log::Level::debug);
  const testing::LogCapture log;
  Game game(o, data, dirs, Settings{}, std::shared_ptr<const GameMods>(&mods, [](const GameMods*) {}));
  EXPECT_EQ(game.run(window), 0);
  EXPECT_EQ(log.count("drive box: drive M: (2 of 2)"), 1u);
  EXPECT_EQ(log.count("list.jsonl: all 7 steps ran"), 1u);
  EXPECT_EQ(log.count("new game with mods: "), 1u) << "the row of drive M is the package's map";
}

}  // namespace
}  // namespace vlk::app

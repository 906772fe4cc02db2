// Names typed with small letters and umlauts read back the same from every writer: the
// command-line editor's blank map and its set_map_name step, a game on that map that saves into a
// slot under a label typed into the name window, and the replay that the save records. Each is
// read back where the player or a script meets it: map info, save info, the slot's record, the
// replay list.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <vlk/app/replay/replay_file.hpp>
#include <vlk/app/save_store/slot_folders.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/platform/platform.hpp>
#include <vlk/testing/support.hpp>

#include "game_folder.hpp"
#include "shell/game.hpp"
#include "velkor_run.hpp"

namespace vlk::app {
namespace {

namespace fs = std::filesystem;

// velkor-cli with its words; standard output, or the exit code and standard error on failure.
std::string cli(const std::string& words) {
  const fs::path program = shell_test::velkor_program().parent_path() / "velkor-cli";
  const auto r = testing::run(testing::shell_quote(program.string()) + " " + words + " 2>&1");
  EXPECT_EQ(r.exit_code, 0) << words << "\n" << r.out;
  return r.out;
}

// The text between "name '" and the next "'" of a report line.
std::string quoted_name(const std::string& report) {
  const std::size_t at = report.find("name '");
  if (at == std::string::npos) return "(no name in: " + report + ")";
  const std::size_t start = at + 6;
  return report.substr(start, report.find('\'', start) - start);
}

TEST(TypedNames, ReadBackAsTheGameShowsThemFromEveryWriter) {
  const testing::TempDir dir;
  shell_test::GameFolder folder{dir / "data"};
  dir.write("empty.jsonl", "");
  dir.write("rename.jsonl", "{\"cmd\": \"set_map_name\", \"name\": \"klein stadt\"}\n");
  const auto path = [&](const std::string& name) { return testing::shell_quote((dir / name).string()); };
  (void)cli("map edit --blank --profile 3 --name 'Mühle' --script " + path("empty.jsonl") + " --out " + path("blank"));
  (void)cli("map edit --blank --profile 3 --name Karl --script " + path("rename.jsonl") + " --out " +
            path("data/MAP03") + " --force");

  // A game on the renamed map saves into slot 1 under a label typed into the name window.
  const std::array<formats::KnownExe, 1> known = folder.known();
  LoadedData data{folder.root, known};
  const UserDirs dirs = user_dirs_at(dir / "user", false);
  std::string error;
  ASSERT_TRUE(ensure_user_dirs(dirs, &error)) << error;
  platform::Platform platform{platform::InitOptions{"velkor-test", true}};
  platform::Window window{[] {
    platform::WindowOptions o;
    o.title = "Velkor";
    o.size = {1280, 960};
    o.vsync = false;
    o.imgui = true;
    return o;
  }()};
  Options o;
  o.data = folder.root;
  o.headless = true;
  o.no_videos = true;
  o.skip_registration = true;
  o.window = {1280, 960};
  o.user_dir = dirs.root;
  o.new_game = "3";
  // The save list's first row, then the name window's key X under the pointer when Enter is pressed.
  o.game_script = dir.write("save.jsonl",
                            "{\"do\":\"wait_days\",\"n\":1}\n"
                            "{\"do\":\"press\",\"code\":162}\n"
                            "{\"do\":\"frames\",\"n\":2}\n"
                            "{\"do\":\"click\",\"x\":450,\"y\":114}\n"
                            "{\"do\":\"frames\",\"n\":2}\n"
                            "{\"do\":\"expect\",\"window\":\"text_input\"}\n"
                            "{\"do\":\"type\",\"text\":\"Karl\"}\n"
                            "{\"do\":\"move\",\"x\":333,\"y\":238}\n"
                            "{\"do\":\"key\",\"name\":\"enter\"}\n"
                            "{\"do\":\"frames\",\"n\":3}\n"
                            "{\"do\":\"expect\",\"window\":\"vehicle_panel\"}\n");
  Settings settings;
  settings.zoom = 2;
  settings.messages = false;
  {
    Game game(o, data, dirs, settings, std::make_shared<const GameMods>());
    ASSERT_EQ(game.run(window), 0);
  }
  const std::optional<SlotMeta> meta = read_slot_meta(slot_path(dirs, SlotId{SlotKind::player, 1}));
  ASSERT_TRUE(meta.has_value());
  const std::vector<ReplayInfo> replays = list_replays(dirs.replays_folder());
  ASSERT_EQ(replays.size(), 1u);

  struct Case {
    std::string writer;
    std::string read;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"map edit --name, map info", quoted_name(cli("map info " + path("blank"))), "MÜHLE"},
      {"set_map_name, map info", quoted_name(cli("map info " + path("data/MAP03"))), "KLEIN STADT"},
      {"set_map_name, save info", quoted_name(cli("save info " + path("data/MAP03"))), "KLEIN STADT"},
      {"the slot's map name", formats::game_name_to_utf8(meta->map_name), "KLEIN STADT"},
      {"the slot's label", formats::game_name_to_utf8(meta->label), "KARL"},
      {"the replay list", replays[0].map_name, "KLEIN STADT"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.read, c.expected) << c.writer;
}

}  // namespace
}  // namespace vlk::app

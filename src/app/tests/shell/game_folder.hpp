#pragma once
// A playable game folder for the shell's tests: the content kit's game files, the synthetic
// program file, DIP.DAT and two maps (MAP03, a blank map named "KLEINSTADT", and MAP07, the
// fixture game). The program file is a build the default known-builds table does not hold (in
// the normal build), so loading it needs `known()`.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <vlk/app/user_data.hpp>

#include <vlk/content/fixtures.hpp>
#include <vlk/formats/exe_layout.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/world/fixtures.hpp>

#include "shell/command_line.hpp"

namespace vlk::app::shell_test {

struct GameFolder {
  explicit GameFolder(const std::filesystem::path& folder) : root(folder) {
    content::fixtures::write_playable_game_files(root);
    testing::write_file(root / "_.EXE", exe.bytes);
    // Messages on, quick menu off, 12-hour clock, day and night on.
    std::vector<std::uint8_t> dip(16, 0);
    dip[4] = 1;
    dip[12] = 12;
    dip[14] = 1;
    testing::write_file(root / "DIP.DAT", dip);
    world::MapFiles blank = world::fixtures::blank_map_files(false);
    world::fixtures::set_info(blank, "KLEINSTADT", 1953, 1, 1, 0);
    world::fixtures::write_map_folder(root / "MAP03", blank);
    content::fixtures::write_fixture_game_map(root / "MAP07");
  }

  std::array<formats::KnownExe, 1> known() const { return {exe.known()}; }

  std::filesystem::path root;
  world::fixtures::SyntheticExe exe = content::fixtures::synthetic_exe();
};

// A game folder ("data") and a user folder ("user") in a scratch folder, for a headless start of
// the game program in a 1280 x 960 window.
struct StartKit {
  testing::TempDir dir;
  GameFolder folder{dir / "data"};
  UserDirs dirs = user_dirs_at(dir / "user", false);

  // Makes the user folder; fails with the reason.
  ::testing::AssertionResult make_user_dirs() const {
    std::string error;
    if (ensure_user_dirs(dirs, &error)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << error;
  }
  Options options() const {
    Options o;
    o.data = folder.root;
    o.headless = true;
    o.user_dir = dirs.root;
    o.window = {1280, 960};
    return o;
  }
};

}  // namespace vlk::app::shell_test

#pragma once
// A playable game folder for the shell's tests: the content kit's game files, the synthetic
// program file, DIP.DAT and two maps (MAP03, a blank map named "KLEINSTADT", and MAP07, the
// fixture game). The program file is a build the default known-builds table does not hold (in
// the normal build), so loading it needs `known()`.
#include <array>
#include <filesystem>
#include <vector>

#include <vlk/content/fixtures.hpp>
#include <vlk/formats/exe_layout.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/world/fixtures.hpp>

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

}  // namespace vlk::app::shell_test

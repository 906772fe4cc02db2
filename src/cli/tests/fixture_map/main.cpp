// velkor-fixture-map <folder>: writes the simulation kit's fixture game as a map folder, for the
// benchmark of `sim run` on a map (bench/sim_run_bench.sh) and for trying the tool without a game
// copy.
#include <cstdio>
#include <cstring>
#include <exception>

#include "fixture_map.hpp"

namespace {

constexpr const char* kUsage =
    "usage: velkor-fixture-map <folder>\n"
    "  writes a small synthetic game (track, trains and buses, a town) as a map folder,\n"
    "  for `velkor-cli map info|render` and `velkor-cli sim run --map <folder> --exe <_.EXE>`\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // A word that begins with "-" is an option this program does not know, never a folder name.
  if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
    if (argc == 2 && argv[1][0] == '-') std::fprintf(stderr, "velkor-fixture-map: unknown option '%s'\n", argv[1]);
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    vlk_cli_test::write_fixture_map(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velkor-fixture-map: %s\n", e.what());
    return 1;
  }
  return 0;
}

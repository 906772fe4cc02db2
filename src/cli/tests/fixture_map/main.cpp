// velkor-fixture-map <folder>: writes the simulation kit's fixture game as a map folder, for the
// benchmark of `sim run` on a map (bench/sim_run_bench.sh).
#include <cstdio>
#include <exception>

#include "fixture_map.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: velkor-fixture-map <folder>\n", stderr);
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

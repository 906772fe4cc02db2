/*
 * Exits with 2 below two arguments, else with both probes' summed results.
 */
#include "programs.hpp"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  return probe_plain_rename(argv[1], argv[2]) + probe_shared_remove(argv[1]);
}

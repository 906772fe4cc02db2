#pragma once
// The synthetic CD imported by velkor-cli, which stands beside the game program, for the
// end-to-end tests that start from imported data.
#include <filesystem>

#include <vlk/content/fixtures.hpp>
#include <vlk/testing/support.hpp>

#include "../velkor_run.hpp"

namespace vlk::app::shell_test {

inline std::filesystem::path cli_program() { return velkor_program().parent_path() / "velkor-cli"; }

// Makes the synthetic CD in `kit` and imports it with velkor-cli into `data`; the command's exit
// code.
inline int import_synthetic_cd(const std::filesystem::path& kit, const std::filesystem::path& data) {
  using vlk::testing::shell_quote;
  const auto cd = content::fixtures::make_synthetic_cd(kit);
  return vlk::testing::run(shell_quote(cli_program().string()) + " import --source " + shell_quote(cd.cue.string()) +
                           " --target " + shell_quote(data.string()) + " --silent >/dev/null 2>&1")
      .exit_code;
}

// Makes the synthetic CD in `dir`/kit and imports it into `dir`/D with the game program's own
// windowless import; the run, whose exit code is 0 when the data is there.
inline VelkorRun import_synthetic_with_velkor(const std::filesystem::path& dir) {
  const auto cd = content::fixtures::make_synthetic_cd(dir / "kit");
  return run_velkor({"--import", cd.iso.string(), "--data", (dir / "D").string(), "--no-audio", "--headless"}, dir);
}

}  // namespace vlk::app::shell_test

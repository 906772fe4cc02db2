#pragma once
// The synthetic CD imported by velkor-cli, which stands beside the game program, for the
// end-to-end tests that start from imported data.
#include <filesystem>
#include <string>
#include <vector>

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

// The first steps of a script on a new game: the greeting and the newspaper clicked away at the
// canvas point (x, y) (its middle), each once it has stood for more than a quarter second (20
// frames: neither takes a click before), and the map screen with the vehicle panel and no message.
inline std::string past_the_greeting(int x, int y) {
  const std::string click = "{\"do\":\"click\",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + "}\n";
  const std::string wait = "{\"do\":\"frames\",\"n\":20}\n";
  return "# The greeting and the newspaper closed.\n" + wait + click + wait + click + wait +
         "{\"do\":\"expect\",\"screen\":\"map\",\"window\":\"vehicle_panel\",\"message_open\":false}\n";
}

// A game script played headless on a new game on map 1 of the synthetic edition imported into
// `dir`/D (import_synthetic_with_velkor): the run, the log it wrote into `dir`/velkor.log, and
// whether that log says every step of the script ran.
struct ScriptPlay {
  VelkorRun run;
  std::string log;
  bool all_ran = false;
};

// Writes `script` to `dir`/`name` and plays it with the user folder `dir`/user, in a window of
// `window` ("1280x800"; empty for the program's own size) and with the log levels `levels`.
inline ScriptPlay play_synthetic_script(const vlk::testing::TempDir& dir, const std::string& name,
                                        const std::string& script, const std::string& window,
                                        const std::string& levels) {
  (void)dir.write(name, script);
  std::vector<std::string> args{"--headless", "--data", (dir / "D").string(), "--user-dir", (dir / "user").string()};
  if (!window.empty()) args.insert(args.end(), {"--window", window});
  args.insert(args.end(), {"--new-game", "1", "--game-script", name, "--log-file", (dir / "velkor.log").string(),
                           "--log-level", levels});
  ScriptPlay play;
  play.run = run_velkor(args, dir.path());
  play.log = std::filesystem::exists(dir / "velkor.log") ? vlk::testing::read_text(dir / "velkor.log") : std::string();
  play.all_ran = play.log.find(name + ": all " + std::to_string(steps_in(script)) + " steps ran") != std::string::npos;
  return play;
}

}  // namespace vlk::app::shell_test

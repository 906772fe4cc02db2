#pragma once
// Runs the real velkor program for the tests of the shell.
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <vlk/testing/support.hpp>

namespace vlk::app::shell_test {

inline std::filesystem::path velkor_program() {
  if (const char* dir = std::getenv("VELKOR_BIN_DIR")) return std::filesystem::path(dir) / "velkor";
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bin" / "velkor";
}

struct VelkorRun {
  int exit_code = -1;
  std::string out;
  std::string err;
  // The first line of standard error, without its line feed.
  std::string first_err_line() const { return err.substr(0, err.find('\n')); }
};

// Limits of a run: a file-size limit (ulimit -f, in KiB; 0: none), a time after which the
// program is killed (0: none), a limit of open files (ulimit -n; 0: none), and whether file
// permissions hold for it: run by root, the program then runs without root's right to pass over
// them (setpriv drops it), so that a folder without permissions is one it may not read.
struct RunLimits {
  unsigned file_kib = 0;
  unsigned seconds = 0;
  unsigned descriptors = 0;
  bool permissions = false;
};

// Runs velkor in `cwd` with core dumps off and SDL's dummy drivers unless `env` names others;
// `env` is a list of NAME=value words.
inline VelkorRun run_velkor(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                            const std::vector<std::string>& env = {}, const RunLimits& limits = {}) {
  using vlk::testing::shell_quote;
  const vlk::testing::TempDir scratch;
  std::string command = "cd " + shell_quote(cwd.string()) + " && ulimit -c 0";
  if (limits.file_kib > 0) command += " && ulimit -f " + std::to_string(limits.file_kib);
  command += " && exec";
  if (limits.seconds > 0) command += " timeout -s KILL " + std::to_string(limits.seconds);
  if (limits.permissions && ::geteuid() == 0) command += " setpriv --bounding-set=-dac_override,-dac_read_search";
  // The limit of open files is set after standard error's file is open, and only for the program.
  if (limits.descriptors > 0) {
    command += " sh -c " + shell_quote("ulimit -n " + std::to_string(limits.descriptors) + " && exec \"$0\" \"$@\"");
  }
  command += " env SDL_VIDEO_DRIVER=dummy SDL_AUDIO_DRIVER=dummy VELKOR_LOG=";
  for (const auto& e : env) command += " " + shell_quote(e);
  command += " " + shell_quote(velkor_program().string());
  for (const auto& a : args) command += " " + shell_quote(a);
  command += " 2>" + shell_quote((scratch / "err").string());
  const auto result = vlk::testing::run(command);
  return VelkorRun{result.exit_code, result.out, vlk::testing::read_text(scratch / "err")};
}

// The steps of a game script: its lines that start with "{".
inline std::size_t steps_in(const std::string& script) {
  std::size_t steps = 0;
  for (std::size_t at = script.find("\n{"); at != std::string::npos; at = script.find("\n{", at + 1)) ++steps;
  return steps + (script.starts_with("{") ? 1 : 0);
}

}  // namespace vlk::app::shell_test

#pragma once
// Runs the real velkor-cli program for the tests of the frame and of the commands.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <vlk/testing/support.hpp>

namespace vlk_cli_test {

inline std::filesystem::path cli_program() {
  if (const char* dir = std::getenv("VELKOR_BIN_DIR")) return std::filesystem::path(dir) / "velkor-cli";
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bin" / "velkor-cli";
}

struct CliRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs velkor-cli in `cwd` with core dumps off; `env` is a list of NAME=value words. Standard
// output is captured, or sent to `stdout_path` when one is given (then `out` stays empty).
// `file_kib` sets a file-size limit (ulimit -f) for the run; 0: none.
inline CliRun run_cli(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                      const std::vector<std::string>& env = {}, const std::filesystem::path& stdout_path = {},
                      unsigned file_kib = 0) {
  using vlk::testing::shell_quote;
  const vlk::testing::TempDir scratch;
  std::string command = "cd " + shell_quote(cwd.string()) + " && ulimit -c 0";
  if (file_kib > 0) command += " && ulimit -f " + std::to_string(file_kib);
  command += " && exec env";
  for (const auto& e : env) command += " " + shell_quote(e);
  command += " " + shell_quote(cli_program().string());
  for (const auto& a : args) command += " " + shell_quote(a);
  command += " 2>" + shell_quote((scratch / "err").string());
  if (!stdout_path.empty()) command += " >" + shell_quote(stdout_path.string());
  const auto result = vlk::testing::run(command);
  return CliRun{result.exit_code, result.out, vlk::testing::read_text(scratch / "err")};
}

}  // namespace vlk_cli_test

// velkor: the game program. Everything but the words lives in the shell library.
#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/platform/restart.hpp>

#include "shell/startup.hpp"

int main(int argc, char** argv) {
  // A file-size limit (ulimit -f) would end the program in the middle of a write; ignored, the
  // write fails with "File too large" and goes the way of every failed write: reported, with its
  // temporary file or staging folder removed and the game still running.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const std::vector<std::string> own = vlk::platform::own_arguments(argc, argv);
  std::string problem;
  const std::string own_file = vlk::platform::detail::own_executable(problem);
  const auto folder = vlk::app::program_folder(own_file, argc > 0 ? std::string_view(argv[0]) : std::string_view());
  return vlk::app::run(args, own, folder);
}

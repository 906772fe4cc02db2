// velkor-cli: the command-line tool. Everything but the words lives in the library.
#include <csignal>
#include <string_view>
#include <vector>

#include <vlk/cli/frame.hpp>

int main(int argc, char** argv) {
  // A file-size limit (ulimit -f) would end the tool in the middle of a write; ignored, the write
  // fails with "File too large" through the command's own error path, which removes what it staged.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string_view> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  return vlk::cli::run(words);
}

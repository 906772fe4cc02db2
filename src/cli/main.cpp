// velkor-cli: the command-line tool. Everything but the words lives in the library.
#include <string_view>
#include <vector>

#include <vlk/cli/frame.hpp>

int main(int argc, char** argv) {
  std::vector<std::string_view> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  return vlk::cli::run(words);
}

#include <vlk/cli/command.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace vlk::cli {
namespace {

// The errno of the first failed write of `out`; the stream's buffer is dropped on a failed flush,
// so a later flush alone would not tell why.
int g_output_error = 0;

// Made on first use, so registrations work whatever order the static initialisers run in.
std::vector<Command>& registry() {
  static std::vector<Command> commands;
  return commands;
}

bool less_by_bytes(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

}  // namespace

Registration::Registration(const Command& command) { registry().push_back(command); }

const Command* find_command(std::string_view name) {
  for (const Command& command : registry()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

std::vector<Command> commands() {
  std::vector<Command> sorted = registry();
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Command& a, const Command& b) { return less_by_bytes(a.name, b.name); });
  return sorted;
}

void out(std::string_view text) {
  const bool written = text.empty() || std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (!written && g_output_error == 0) g_output_error = errno;
  if (std::fflush(stdout) != 0 && g_output_error == 0) g_output_error = errno;
}

int output_error() noexcept { return g_output_error; }

}  // namespace vlk::cli

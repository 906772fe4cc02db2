#pragma once
// Commands of velkor-cli. Each command lives in its own source file below src/commands and
// registers itself there with one namespace-scope object:
//
//   const Registration kRegistration{{"image", "tracks|ls|cat <image> [path]",
//                                     "list tracks or files of a CD image, or extract a file", &run}};
//
// The frame finds it by its word; nothing else needs to know about it.
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace vlk::cli {

// What a command's handler receives.
struct Context {
  std::span<const std::string_view> args;  // the words after the command word
  std::filesystem::path log_file;          // --log-file, empty when not given
  std::filesystem::path crash_dir;         // the crash report folder the frame chose
};

// Returns the exit code: 0 done, 1 the work failed or found errors, 2 usage error, 3 the input
// is unusable.
using Handler = int (*)(const Context& context);

struct Command {
  std::string_view name;       // the command word, matched exactly
  std::string_view arguments;  // one line for the command list; may be empty
  std::string_view summary;    // one line for the command list
  Handler run = nullptr;
};

// Appends a command to the registry during static initialisation.
class Registration {
 public:
  explicit Registration(const Command& command);
};

// The first registered command named exactly `name`, or null.
const Command* find_command(std::string_view name);
// A copy of the registry sorted by name.
std::vector<Command> commands();

// Writes a command's result to standard output and flushes it at once. A failed write is kept
// for the frame, which checks standard output when the command has ended and turns a failure
// into exit code 1.
void out(std::string_view text);

// The errno of the first write through `out` that failed, or 0.
int output_error() noexcept;

}  // namespace vlk::cli

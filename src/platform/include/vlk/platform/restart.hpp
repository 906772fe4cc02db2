#pragma once
// Restarting the program with other arguments (the new run keeps the process id), and the
// quoting that writes an argument list as one command line the way the Windows C runtime splits
// it (used to log restart command lines).

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vlk::platform {

// argv[1] .. argv[argc - 1]; empty when argc <= 1.
std::vector<std::string> own_arguments(int argc, const char* const* argv);
// Replaces the process by a new run of its own executable with `args`; returns only on failure,
// with false and the reason in `error` (when given). The log is flushed and every descriptor
// above 2 marked close-on-exec first, so the new run inherits no open files.
bool restart_self(std::span<const std::string> args, std::string* error);
std::string quote_windows_argument(std::string_view arg);
// The program between double quotes (not escaped), then each argument quoted after a blank.
std::string windows_command_line(std::string_view program, std::span<const std::string> args);

namespace detail {
// The executable to restart: the package file named by APPIMAGE when this process runs from that
// package (APPDIR set and /proc/self/exe inside it, APPIMAGE an absolute path to a regular
// executable file), else /proc/self/exe's target. Empty, with `error` set, when neither is known.
std::string own_executable(std::string& error);
}  // namespace detail

}  // namespace vlk::platform

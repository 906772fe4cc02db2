#pragma once
// The outer frame of the game program: start-up (options, user folders, log, crash handler,
// --reset-settings), the windowless import, the game start, the Classic restart and the exit
// code.
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <vlk/app/texts.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/app/user_data.hpp>
#include <vlk/core/log.hpp>

#include "shell/command_line.hpp"

namespace vlk::app {

// What the game start reports back: whether the player asked for a Classic restart, and the
// language of the game then.
struct AfterGame {
  bool classic_restart = false;
  Language language = Language::de;
};

// The folder that holds the running program: the parent of the program's own file, else of
// argv[0] made absolute against the current folder (a start through the search path thus gives
// the current folder); empty when neither is known.
std::filesystem::path program_folder(const std::filesystem::path& own_file, std::string_view argv0);

// The whole run; returns the exit code.
int run(std::span<const std::string_view> args, std::span<const std::string> own_args,
        const std::filesystem::path& program_folder);

// --import without a window: imports into --data when given (else the user folder's data
// folder), prints
// the result as one JSON document on standard output and maps its status to the exit code.
int run_unattended_import(const Options& options, const UserDirs& dirs);

// Restarts the program with the Classic arguments. `restart` replaces the process and returns
// only on failure (false with the reason). Returns 1 after a failure, which is logged (the log is
// reopened with `log_config`), written to standard error and shown in a box unless headless.
using RestartFn = std::function<bool(std::span<const std::string>, std::string*)>;
int restart_in_classic(std::span<const std::string> own_args, const log::Config& log_config, const AfterGame& after,
                       bool headless, const RestartFn& restart);

// The language of the first-run screen: the settings' language, else German when the desktop
// prefers German, else English.
Language first_run_language(const UserDirs& dirs);

// The window's icon: `make` (the embedded icon), or no icon when that throws, with the warning
// "no window icon: {}".
render::Rgba32Image window_icon(const std::function<render::Rgba32Image()>& make);

// The game start. Until the game itself is built: the platform, the window and the first-run
// import screen; a run that gets past them ends with 1.
int run_game(const Options& options, const UserDirs& dirs, bool user_dirs_in_use, const std::string& command_line,
             AfterGame& after);

}  // namespace vlk::app

#pragma once
// The outer frame of the game program: start-up (options, user folders, log, crash handler,
// --reset-settings), the windowless import, the game start, the Classic restart and the exit
// code.
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <vlk/app/user_data.hpp>
#include <vlk/app/user_lock.hpp>
#include <vlk/core/log.hpp>
#include <vlk/editor_ui/shell/run.hpp>
#include <vlk/formats/exe_layout.hpp>
#include <vlk/platform/window.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/texts/texts.hpp>

#include "shell/command_line.hpp"

namespace vlk::app {

class GameMods;
class LoadedData;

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

// Takes the lock of the user folder for the life of `lock` (the folder is made when missing).
// False, with the reason on standard error, when the folder cannot be made, another program holds
// it (its process id is named), a folder lies under the lock file's name, or the lock file cannot
// be had (a full disk, too many open files). Only on a file system without locks does the run go
// on unlocked: true, the warning on standard error and in *unlocked (for the log and the window).
bool lock_user_folder(const std::filesystem::path& root, UserFolderLock& lock, std::string* unlocked = nullptr);
// The warning of a run without the lock, with the reason the file system gave.
std::string unlocked_text(std::string_view reason);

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
// After an import on the first-run screen, the game goes on in the language the screen ended in
// unless the settings name one: true when `settings` took it.
bool keep_first_run_language(Settings& settings, Language shown);

// The window's icon: `make` (the embedded icon), or no icon when that throws, with the warning
// "no window icon: {}".
render::Rgba32Image window_icon(const std::function<render::Rgba32Image()>& make);

// Adds the maps of the loaded mods to the game data's list, after the game's own; a failure to
// read them is logged ("the maps of the mods cannot be read: {}") and leaves the list as it was.
void add_mods(LoadedData& data, const std::filesystem::path& folder, const GameMods& mods);

// The options of the passes after a return from the map editor: back to the title screen without
// the intro, the frame limit and the one-time actions of the first command line.
Options next_pass_options(Options options);

// What tests change of the game start: the known program-file builds and the editor's entry
// (empty: the editor of the program).
struct GameStartHooks {
  std::span<const formats::KnownExe> known = formats::known_exes();
  std::function<int(platform::Window&, const editor_ui::EditorResources&, const editor_ui::EditorConfig&,
                    const editor_ui::RunOptions&)>
      editor;
};

// The game start: platform and window, the first-run import screen when no game is imported,
// the game data, the settings (created on the very first start), the mods, and the game in passes
// with the map editor between them. Returns the exit code; a Classic restart is left to `run`.
int run_game(const Options& options, const UserDirs& dirs, bool user_dirs_in_use, const std::string& command_line,
             AfterGame& after, const GameStartHooks& hooks = {});

}  // namespace vlk::app

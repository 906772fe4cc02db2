#pragma once
// The game program's support bundle: a folder below the user folder's "support" with the log
// files, crash reports and a description of the installed mods and the player's mod choices, and
// the program-drawn window that tells the player where it is or why it could not be written.
#include <filesystem>
#include <functional>
#include <string>

#include <vlk/app/gamedata/game_mods.hpp>
#include <vlk/app/user_data.hpp>
#include <vlk/app/windows/modal_window.hpp>
#include <vlk/texts/texts.hpp>

namespace vlk::app {

struct SupportBundleResult {
  std::filesystem::path folder;  // empty when nothing was written
  std::string error;             // why not; may be empty even then
};

// The folder below which bundles are written: <user folder>/support.
std::filesystem::path support_dir(const UserDirs& dirs);

// Writes a bundle with the description of the mods folder and the player's list of mods; never
// throws. `mods` may be null.
SupportBundleResult write_game_support_bundle(const UserDirs& dirs, const GameMods* mods, const ModChoices& choices);

// The window that shows the result; with a folder and `open_folder` it offers to open the folder.
ModalWindow build_support_bundle_window(const SupportBundleResult& result, Language language,
                                        std::function<bool(const std::filesystem::path&)> open_folder,
                                        render::Point at);

}  // namespace vlk::app

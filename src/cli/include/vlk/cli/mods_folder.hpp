#pragma once
#include <filesystem>

namespace vlk::cli {

// The mods folder used when no --mods-dir is given: $XDG_DATA_HOME/Velkor/mods, else
// $HOME/.local/share/Velkor/mods, else the relative userdata/mods. Neither tested nor created.
std::filesystem::path default_mods_dir();

}  // namespace vlk::cli

#pragma once
// A map the game program knows of (from the imported data or the player's folders), offered by
// the editor's open dialog and as a source of the catalogue panel.
#include <filesystem>
#include <string>

#include <vlk/editor_ui/texts.hpp>

namespace vlk::editor_ui {

struct KnownMap {
  std::string name;
  std::filesystem::path folder;
  std::string edition;  // edition id of the imported game; empty for the player's own maps
};

// "{name} - {edition label}", or the name alone without an edition label.
std::string map_label(const KnownMap& map, Lang lang);

// The label of a map folder of the player's own: the map's name from its AV.DAT (as map_label
// shows a name), or the folder's own name when no name can be read there.
std::string folder_map_label(const std::filesystem::path& folder, Lang lang);

}  // namespace vlk::editor_ui

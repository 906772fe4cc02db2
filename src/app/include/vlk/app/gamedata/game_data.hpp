#pragma once
// Where the DOS game's own files lie inside the loaded data set: the game folder, the program
// file, DIP.DAT, the playable maps and the language of the game's menus. Also the maps that
// mods bring and the explanation for a program file the system cannot read.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <vlk/content/edition.hpp>
#include <vlk/texts/texts.hpp>

namespace vlk::save {
class SaveSet;
}
namespace vlk::viewer {
class DataSet;
}
namespace vlk::mods {
struct ModMapScan;
}

namespace vlk::app {

// One playable map.
struct MapEntry {
  std::uint32_t scenario = 0;
  // The real folder of a DOS game map; for a mod map "<mod id>/maps/<folder>", which names no
  // real folder (use `files`).
  std::filesystem::path folder;
  std::string name;     // the title: AV.DAT's raw bytes, or the mod map's name in the menu language
  std::string mod;      // the mod that brings the map; empty for the DOS game's maps
  std::string edition;  // the edition that holds the map; empty in a plain folder and for mod maps
  std::shared_ptr<const save::SaveSet> files;  // the 13 map files of a mod map; null otherwise
};

struct GameData {
  std::filesystem::path root;
  std::filesystem::path game_dir;
  std::filesystem::path exe;
  std::filesystem::path dip_dat;  // recorded whether or not it exists
  std::vector<MapEntry> maps;
  Language language = Language::en;
};

// The whole text is the message for the player.
class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The 36 files a game folder must hold, in the order they are reported.
const std::vector<std::string>& required_game_files();

// Throws DataError when the data holds no game, an incomplete one, or no map.
GameData discover_game_data(const viewer::DataSet& data);

// The title in AV.DAT (bytes 32..47, trailing blanks and zeros dropped, inner zeros as blanks);
// empty when the file cannot be read.
std::string read_map_name(const std::filesystem::path& folder);

// Appends the usable maps of the scan; returns how many were added. Never throws for a bad map.
std::size_t add_mod_maps(GameData& data, const mods::ModMapScan& scan, Language language);

// The explanation for a program file that is not one of the readable builds.
std::string unsupported_exe_message(const std::filesystem::path& exe, std::span<const std::uint8_t> bytes,
                                    const content::EditionDb& editions = content::EditionDb::builtin());

}  // namespace vlk::app

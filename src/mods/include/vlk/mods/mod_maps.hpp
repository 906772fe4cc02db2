#pragma once
// Maps that mods bring: folders maps/<folder>/ with the DOS game's map files and a map.json that
// names and describes the map. Found in the game-content layers of a virtual file system; the map
// files themselves are checked by whoever turns a ModMap into a playable map.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/content/vfs.hpp>
#include <vlk/mods/package.hpp>

namespace vlk::mods {

inline constexpr std::size_t kMaxMapNameLength = 24;

struct ModMap {
  std::string mod;     // id of the layer that holds the map
  std::string layer;   // that layer's label
  std::string folder;  // as spelled in the package; passes the package path rules
  std::map<std::string, std::string> name;         // language -> name in the game's code page
  std::map<std::string, std::string> description;  // language -> description, UTF-8
  std::uint32_t scenario = 1;
  std::optional<std::int32_t> start_cash;
  std::optional<std::array<std::uint32_t, 3>> start_date;  // year, month, day
  std::map<std::string, std::vector<std::uint8_t>> files;  // upper-case name -> bytes

  // The name for `lang`, else that of the smallest language code, else the folder (game code page).
  std::string name_in(std::string_view lang) const;
};

struct MapRejection {
  std::string layer;
  std::string folder;
  std::string reason;
};

struct ModMapScan {
  std::vector<ModMap> maps;
  std::vector<MapRejection> rejected;
};

// Every maps/<folder>/map.json that a game-content layer other than the game data serves.
// `originals` (may be null) refuses folders holding copies of the DOS game's files.
ModMapScan find_mod_maps(const content::Vfs& vfs, const OriginalFiles* originals);

// Reads one map.json into `map`; the first problem as text, else nothing.
std::optional<std::string> read_map_json(std::span<const std::uint8_t> bytes, ModMap& map);

}  // namespace vlk::mods

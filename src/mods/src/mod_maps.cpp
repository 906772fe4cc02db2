/*
 * Collects the maps that mod layers bring under maps/<folder>/map.json. Each candidate folder name
 * is checked first, then the files directly in that folder are read from the layer that holds its
 * map.json, and map.json is parsed into the same ModMap. The readers return an error text, or
 * nullopt on success, and fill their target as they go, so a map with an error is only partly
 * filled and has to be dropped. One problem rejects that whole map with a logged reason, while the
 * scan goes on with the next folder.
 */
#include <vlk/mods/mod_maps.hpp>

#include <fmt/format.h>

#include <vlk/core/log.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/mods/json_value.hpp>
#include <vlk/mods/zip_reader.hpp>

namespace vlk::mods {

namespace {

constexpr std::size_t kValueLimit = 80;
// Stays below 2147483647, so a start_cash that passes the range check fits the std::int32_t it is
// cast to.
constexpr std::int64_t kMaxStartCash = 2000000000;
constexpr std::string_view kMapsPrefix = "MAPS/";
constexpr std::string_view kMapJson = "MAP.JSON";

std::string excerpt(const JsonValue& value) {
  return log::untrusted(json_excerpt(value, kValueLimit), 4 * kValueLimit);
}

// MAP and two digits in any case: the names of the DOS game's own map folders.
bool reserved_folder(std::string_view folder) {
  // The length test comes first because the later tests index folder[3] and folder[4]. "map07"
  // matches, while "map7" and "map007" do not.
  return folder.size() == 5 && content::vfs_key(folder.substr(0, 3)) == "MAP" && folder[3] >= '0' &&
         folder[3] <= '9' && folder[4] >= '0' && folder[4] <= '9';
}

// Fills `out` by language. Names are stored in the game's encoding and descriptions stay UTF-8 as
// written, so a reader of the maps must know which of the two it holds.
std::optional<std::string> read_texts(const JsonValue& value, std::string_view member, bool is_name,
                                      std::map<std::string, std::string>& out) {
  if (!value.is_object()) return fmt::format(R"("{}" must be an object with "de" and/or "en")", member);
  for (const auto& [lang, text] : value.members) {
    if (lang != "de" && lang != "en") {
      return fmt::format(R"("{}/{}": unknown language (allowed: de, en))", member, log::untrusted(lang, 32));
    }
    if (!text.is_string() || text.string.empty()) return fmt::format(R"("{}/{}" must be a non-empty string)", member, lang);
    if (!is_name) {
      out.insert_or_assign(lang, text.string);
      continue;
    }
    const std::string game = formats::utf8_to_game_text(text.string);
    const std::string shown = log::untrusted(text.string, kValueLimit);
    // A character the game's encoding lacks does not survive the way there and back, so a
    // difference between the two strings shows it.
    if (formats::game_text_to_utf8(game) != text.string) {
      return fmt::format(R"("{}/{}": "{}" has characters the game font does not have)", member, lang, shown);
    }
    // The limit counts bytes after conversion, not the UTF-8 bytes of the JSON text.
    if (game.size() > kMaxMapNameLength) {
      return fmt::format(R"("{}/{}": "{}" has {} characters, at most {})", member, lang, shown, game.size(),
                         kMaxMapNameLength);
    }
    out.insert_or_assign(lang, game);
  }
  // Reached with an empty object, which is refused for a name but accepted for a description.
  if (is_name && out.empty()) return fmt::format(R"("{}" needs "de" or "en")", member);
  return std::nullopt;
}

std::optional<std::string> read_remake_only(const JsonValue& value, ModMap& map) {
  if (!value.is_object()) return std::string(R"("remake_only" must be an object)");
  for (const auto& [key, v] : value.members) {
    if (key == "start_cash") {
      if (!v.is_integer() || v.as_integer() < 0 || v.as_integer() > kMaxStartCash) {
        return fmt::format(R"("remake_only/start_cash" is {}, expected a number 0..{})", excerpt(v), kMaxStartCash);
      }
      map.start_cash = static_cast<std::int32_t>(v.as_integer());
    } else if (key == "start_date") {
      // Built ahead because two checks below return it: a value that is no object, and a part that
      // is absent, not an integer or out of range. The doubled braces print as single ones.
      const std::string bad = fmt::format(
          R"("remake_only/start_date" is {}, expected {{"year": 1..999, "month": 1..12, "day": 1..31}})", excerpt(v));
      if (!v.is_object()) return bad;
      for (const auto& member : v.members) {
        if (member.key != "year" && member.key != "month" && member.key != "day") {
          return fmt::format(R"("remake_only/start_date" is {}: only year, month and day are allowed)", excerpt(v));
        }
      }
      std::array<std::uint32_t, 3> date{};
      // The number beside each member is its upper bound, and the lower bound is 1. Parts are
      // checked one by one against these, not together as a calendar date.
      const std::array<std::pair<std::string_view, std::int64_t>, 3> parts{{{"year", 999}, {"month", 12}, {"day", 31}}};
      for (std::size_t i = 0; i < parts.size(); ++i) {
        const JsonValue* part = v.find(parts[i].first);
        if (part == nullptr || !part->is_integer() || part->as_integer() < 1 || part->as_integer() > parts[i].second) {
          return bad;
        }
        date[i] = static_cast<std::uint32_t>(part->as_integer());
      }
      // Assigned only after the three parts passed, so the map does not get half a date.
      map.start_date = date;
    } else if (key == "dosbox_ignores") {
      // Only the type is checked; the value is not stored in the map.
      if (!v.is_bool()) return std::string(R"("remake_only/dosbox_ignores" must be true or false)");
    } else {
      return fmt::format(R"("remake_only/{}": unknown member (allowed: start_cash, start_date, dosbox_ignores))",
                         log::untrusted(key, 128));
    }
  }
  return std::nullopt;
}

}  // namespace

// Falls back from the wanted language to the first one in key order, then to the folder name. With
// "de" and "en" present, asking for "fr" gives the "de" text. A name comes back in the game's
// encoding, so convert it before showing it as UTF-8.
std::string ModMap::name_in(std::string_view lang) const {
  if (const auto it = name.find(std::string(lang)); it != name.end()) return it->second;
  if (!name.empty()) return name.begin()->second;
  return folder;
}

std::optional<std::string> read_map_json(std::span<const std::uint8_t> bytes, ModMap& map) {
  if (bytes.size() > kMaxDataFileBytes) {
    return fmt::format("map.json: {} bytes, more than the limit of {}", bytes.size(), kMaxDataFileBytes);
  }
  const auto parsed = parse_json(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!parsed.value) return "map.json: " + parsed.error;
  if (!parsed.value->is_object()) return std::string("map.json must hold a JSON object");
  // Tells an absent "name" from one that was read; read_texts already refuses a name without a
  // language. An absent "scenario" is no error and leaves map.scenario as the caller passed it.
  bool named = false;
  for (const auto& [key, value] : parsed.value->members) {
    std::optional<std::string> error;
    if (key == "name") {
      named = true;
      error = read_texts(value, "name", true, map.name);
    } else if (key == "description") {
      error = read_texts(value, "description", false, map.description);
    } else if (key == "scenario") {
      if (!value.is_integer() || value.as_integer() < 1 || value.as_integer() > 10) {
        return fmt::format(R"(map.json: "scenario" is {}, expected a number 1..10)", excerpt(value));
      }
      map.scenario = static_cast<std::uint32_t>(value.as_integer());
    } else if (key == "remake_only") {
      error = read_remake_only(value, map);
    } else {
      return fmt::format(R"(map.json: unknown member "{}" (allowed: name, description, scenario, remake_only))",
                         log::untrusted(key, 128));
    }
    if (error) return "map.json: " + *error;
  }
  if (!named) return std::string(R"(map.json: "name" is missing)");
  return std::nullopt;
}

ModMapScan find_mod_maps(const content::Vfs& vfs, const OriginalFiles* originals) {
  VLK_LOG_SCOPE("find_mod_maps", "layers={}", vfs.size());
  ModMapScan scan;
  std::vector<std::uint8_t> bytes;
  for (const auto& listed : vfs.list("maps/")) {
    const std::string key = content::vfs_key(listed.path);
    if (!key.starts_with(kMapsPrefix) || !key.ends_with(std::string("/").append(kMapJson))) continue;
    // Cuts the folder out of the path as written, using lengths taken from its key, so vfs_key
    // must keep the length. For MAPS/ISLE/MAP.JSON that is 18 - 5 - 8 - 1 = 4 characters from
    // offset 5: ISLE.
    const std::string_view middle =
        std::string_view(listed.path).substr(kMapsPrefix.size(), key.size() - kMapsPrefix.size() - kMapJson.size() - 1);
    // A slash in the middle means map.json lies deeper than one folder. Entries without a layer or
    // from the "base" layer are not mod maps.
    if (middle.find('/') != std::string_view::npos || listed.layer == nullptr || listed.layer->id() == "base") continue;

    ModMap map;
    map.mod = listed.layer->id();
    map.layer = listed.layer->label();
    map.folder = std::string(middle);
    std::optional<std::string> problem;
    // The folder name is later joined to real paths (map list, editor export, copies into a
    // DOSBox drive), so it must be a plain package path component whatever layer brought it.
    if (const auto bad = check_package_path(std::string(kMapsPrefix).append(middle))) {
      problem = fmt::format("folder name '{}' is not allowed: {}", printable_path(middle), *bad);
      // The printable form replaces the raw name because the folder goes into the log and the
      // rejected list below.
      map.folder = printable_path(middle);
    } else if (reserved_folder(middle)) {
      problem = "folder names MAP01..MAP99 are reserved for the original maps; choose another name";
    } else {
      const std::string prefix = std::string(kMapsPrefix) + content::vfs_key(middle) + "/";
      // Walks the files of this one layer instead of the whole vfs, so a folder of the same name
      // in another layer adds nothing to this map. Both sides are compared as keys, so the
      // spelling of the folder may differ between paths.
      for (const auto& path : listed.layer->files()) {
        const std::string file_key = content::vfs_key(path);
        // Takes direct children only: MAPS/ISLE/SUB/X.DAT still has a slash after the prefix and
        // is passed over.
        if (!file_key.starts_with(prefix) || file_key.find('/', prefix.size()) != std::string::npos) continue;
        const std::string name = file_key.substr(prefix.size());
        if (auto error = listed.layer->read(path, bytes)) {
          problem = std::move(error);
          break;
        }
        if (name == kMapJson) {
          if (auto error = read_map_json(bytes, map)) {
            problem = std::move(error);
            break;
          }
          // map.json is not kept in map.files and is not compared with the original files.
          continue;
        }
        // Without a table of originals this comparison is left out and the files are taken as they
        // are.
        if (originals != nullptr) {
          if (const auto* match = originals->find(bytes.size(), sha256_hex(bytes))) {
            problem = fmt::format("{} is the original game's file {} ({}); a mod may only contain its own maps",
                                  printable_path(name), match->path, match->edition);
            break;
          }
        }
        // Files are kept under their folded name. If two paths fold to the same one, the first
        // stays. The bytes are copied, as the buffer is used again for the next file.
        map.files.try_emplace(name, bytes);
      }
    }
    if (problem) {
      const std::string reason = log::untrusted(*problem, 400);
      VLK_LOG_WARN("mods", "{}: map maps/{} rejected: {}", map.layer, map.folder, reason);
      scan.rejected.push_back({map.layer, map.folder, reason});
      continue;
    }
    // name_in gives game text, hence the conversion back to UTF-8 for the log.
    VLK_LOG_INFO("mods", "{}: map maps/{} '{}' (scenario {}, {} files)", map.layer, map.folder,
                 formats::game_text_to_utf8(map.name_in("en")), map.scenario, map.files.size());
    scan.maps.push_back(std::move(map));
  }
  return scan;
}

}  // namespace vlk::mods

/*
 * Locates a copy of the game on disk and describes it as GameData: game folder, program file, menu
 * language and the list of playable maps. discover_game_data anchors everything on the folder that
 * holds T6.FMT, checks the required files there, then gathers map folders from the whole data set,
 * sorts them and drops repeats. Fatal gaps end in a DataError whose text is meant for the player.
 * add_mod_maps runs on the finished GameData and appends maps from mods, which carry their file
 * bytes in memory instead of being read from a folder. unsupported_exe_message words the refusal
 * for a program file that cannot be used.
 */
#include <vlk/app/gamedata/game_data.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <optional>
#include <system_error>
#include <tuple>
#include <utility>

#include <vlk/core/bounded_file.hpp>
#include <vlk/core/log.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/mods/mod_maps.hpp>
#include <vlk/save/new_game.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/viewer/data_set.hpp>
#include <vlk/world/map_data.hpp>

namespace vlk::app {
namespace {

namespace fs = std::filesystem;

// Changes the bytes A to Z alone, by adding 32, so the result does not depend on the locale and
// bytes above 127 pass through: "MAP01" becomes "map01".
std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return out;
}

// Uses the error_code form of status, so an unreadable path counts as absent instead of throwing.
// Any kind of entry is accepted, a directory included; whether it can be read as a file is not
// tested here.
bool present(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec) return false;
  return status.type() != fs::file_type::none && status.type() != fs::file_type::not_found;
}

// The spelling of `name` found in `folder`: as given, else all lower case; nothing when neither exists.
std::optional<fs::path> found_in(const fs::path& folder, std::string_view name) {
  // The given spelling wins when both exist. For "_.EXE.orig" the second try is "_.exe.orig"; a
  // mixed spelling such as "_.Exe.orig" is not found on a case-sensitive file system.
  if (present(folder / name)) return folder / name;
  if (const fs::path low = folder / lower(name); present(low)) return low;
  return std::nullopt;
}

bool exists_in(const fs::path& folder, std::string_view name) { return found_in(folder, name).has_value(); }

// A map file is far smaller; one above this size is not read at start.
constexpr std::uint64_t kMapFileReadLimit = 1048576;

// The whole of a map file in `folder` (as named, else in lower case): a regular file only, read
// without waiting, so that a FIFO or a device in its place cannot hold up the start.
std::optional<std::string> read_all(const fs::path& folder, std::string_view name) {
  // The lower-case name is tried only when the first is missing. A file that exists but is
  // refused, for instance for its size, keeps its own reason and is not replaced by the other
  // spelling.
  BoundedFile file = read_bounded_file(folder / name, kMapFileReadLimit);
  if (file.missing) file = read_bounded_file(folder / lower(name), kMapFileReadLimit);
  if (!file) {
    // A missing file is left to the caller without a log line, since absence can be normal; other
    // failures are logged with their reason.
    if (!file.missing) {
      VLK_LOG_WARN("app", "{} in {} cannot be read: {}", name, log::path_str(folder), file.reason);
    }
    return std::nullopt;
  }
  return std::move(file.bytes);
}

// The four terrain files joined with line feeds; nothing when one cannot be opened.
std::optional<std::string> content_key(const fs::path& folder) {
  // The names are read in a fixed order, so equal files give equal keys. AV.DAT is not part of the
  // key: two folders that differ in their title alone count as the same map.
  std::string key;
  for (const char* name : {"MA.DAT", "MB.DAT", "MH.DAT", "MR.DAT"}) {
    auto bytes = read_all(folder, name);
    if (!bytes) return std::nullopt;
    key.append(bytes->begin(), bytes->end());
    key.push_back('\n');
  }
  return key;
}

// A map folder that passed the name checks, waiting to be sorted. The first three fields are the
// sort key; edition is carried along for the map entry.
struct Found {
  std::size_t rank = 0;
  std::uint32_t number = 0;
  fs::path folder;
  std::string edition;
};

// Goes into the middle of both messages of unsupported_exe_message, so it has to stay complete
// sentences that make sense in either place.
constexpr std::string_view kExplanation =
    "Velkor reads the game's map, rule and window tables, the mouse pointer and some texts from the program "
    "file (_.EXE) and knows where they are in the builds of the German CD (Tarvonet, 1995), the US CD "
    "(Meridan) and the English floppy release only.";

}  // namespace

// The list is built on the first call and shared afterwards; the reference stays valid until the
// program ends. The program file is not in it, because discover_game_data accepts several names
// for that one and checks it separately.
const std::vector<std::string>& required_game_files() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> names = {"T6.FMT",       "ASC16L.M16",   "ASC16S.M16",   "ASC08L.M08",   "ASC08S.M08",
                                      "DIALH.TXT",    "PNAME.TXT",    "OVER05.256",   "MENUSYS2.256", "MENUTTL1.256",
                                      "MENUSYS1.256", "MENUDAY.256",  "MENUC1A.256",  "MENUC3A.256",  "MENUSAT1.256",
                                      "MENUSAT2.256", "MENUSAT3.256", "MENUSATA.256", "MENUSATB.256", "MENUSATC.256",
                                      "MENURPT.256",  "PLTI.COL",     "PLT1.COL",     "PLT2.COL",     "PLT3.COL",
                                      "TILE.DAT"};
    // The two-digit format yields T01.X32 to T08.X32.
    for (int i = 1; i <= 8; ++i) names.push_back(fmt::format("T{:02}.X32", i));
    names.emplace_back("MT.X32");
    names.emplace_back("TV.DAT");
    return names;
  }();
  return files;
}

// Gives the title in the game's own character set, not UTF-8; callers convert it for display, as
// the log line in discover_game_data does. A file that is missing or shorter than 48 bytes gives
// an empty title, and the map is still listed.
std::string read_map_name(const fs::path& folder) {
  const std::optional<std::string> av = read_all(folder, "AV.DAT");
  if (!av || av->size() < 48) return {};
  // The title fills bytes 32 to 47. In the loop below, masking out bit 0x20 leaves zero for just
  // the values 0x00 and 0x20, so one test strips trailing NULs and spaces alike.
  std::string title = av->substr(32, 16);
  while (!title.empty() && (static_cast<unsigned char>(title.back()) & ~0x20u) == 0) title.pop_back();
  // What is left can still have a NUL inside: "AB", NUL, "C" followed by padding becomes "AB C".
  // This has to come after the trimming, which keeps the text from ending in blanks.
  std::ranges::replace(title, '\0', ' ');
  return title;
}

// Throws DataError when T6.FMT, a required file, the program file or all maps are missing. The
// program file is only located, not opened, so whether its edition is supported is decided
// elsewhere.
GameData discover_game_data(const viewer::DataSet& data) {
  VLK_LOG_SCOPE("discover_game_data", "root={}", log::path_str(data.root()));
  GameData out;
  out.root = data.root();

  // A listing that failed (no free descriptor, a folder gone meanwhile) hides files that may be
  // there: that is the reason where a file is then missing, not that the folder lacks it.
  const auto listing_failed = [&data]() {
    // Returns quietly when the listing had no errors, so callers go on to throw their own, more
    // specific error. Otherwise the first listing error becomes the message.
    if (data.listing_errors().empty()) return;
    throw DataError(fmt::format("the game data in {} cannot be read: {}", log::path_str(data.root()),
                                data.listing_errors().front()));
  };
  const viewer::AssetFile* fmt_file = data.find("T6.FMT");
  if (fmt_file == nullptr) {
    listing_failed();
    throw DataError(fmt::format(
        "{} holds no game data: T6.FMT was not found. Pass the folder of an import (velkor-cli import) or the "
        "game folder of your own installation with --data.",
        log::path_str(data.root())));
  }
  // All further game files are looked up beside T6.FMT, even if the data set holds other folders
  // with files of the same names.
  out.game_dir = fmt_file->path.parent_path();
  // Names are collected instead of stopping at the first gap, so that one message tells the player
  // everything that is absent.
  std::vector<std::string> missing;
  for (const std::string& name : required_game_files()) {
    if (!exists_in(out.game_dir, name)) missing.push_back(name);
  }
  // The patcher's backup holds the unpatched program, so it wins. The spelling found is recorded,
  // since only that one opens on a case-sensitive file system.
  if (auto backup = found_in(out.game_dir, "_.EXE.orig")) {
    out.exe = *backup;
  } else if (auto upper = found_in(out.game_dir, "_.EXE.ORIG")) {
    out.exe = *upper;
  } else if (auto exe = found_in(out.game_dir, "_.EXE")) {
    out.exe = *exe;
  } else {
    missing.emplace_back("_.EXE");
  }
  if (!missing.empty()) {
    listing_failed();
    throw DataError(fmt::format("the game folder {} is incomplete; missing: {}", log::path_str(out.game_dir),
                                fmt::join(missing, ", ")));
  }
  // The path is recorded without a check, so a missing DIP.DAT does not stop the start here.
  out.dip_dat = out.game_dir / "DIP.DAT";

  std::vector<Found> found;
  // Each AV.DAT marks a possible map folder. Its folder must have a five-character name starting
  // with MAP, in any case, and a number from 1 to 10: "map07" passes, while "MAP11" and "MAPS" do
  // not.
  for (const viewer::AssetFile& file : data.files()) {
    if (file.key != "AV.DAT") continue;
    const fs::path folder = file.path.parent_path();
    const std::string folder_name = viewer::to_upper(folder.filename().string());
    if (folder_name.size() != 5 || !folder_name.starts_with("MAP")) continue;
    const unsigned number = save::scenario_from_folder_name(folder_name);
    if (number < 1 || number > 10) continue;
    found.push_back({data.edition_rank(file.edition), number, folder, file.edition});
  }
  // Rank comes before number, so MAP03 of a rank 0 edition precedes MAP01 of a rank 1 edition. The
  // order also decides which of two identical maps survives below, and the folder as last key
  // makes the result independent of the listing order.
  std::ranges::sort(found, [](const Found& a, const Found& b) {
    return std::tie(a.rank, a.number, a.folder) < std::tie(b.rank, b.number, b.folder);
  });
  std::map<std::string, fs::path> seen;
  for (const Found& candidate : found) {
    // A folder whose terrain files cannot all be read has no key. It cannot be compared, so it is
    // listed anyway and is not remembered in seen.
    if (auto key = content_key(candidate.folder)) {
      if (auto it = seen.find(*key); it != seen.end()) {
        VLK_LOG_INFO("app", "map {} is the same map as {}; listed once", log::path_str(candidate.folder),
                     log::path_str(it->second));
        continue;
      }
      seen.emplace(std::move(*key), candidate.folder);
    }
    MapEntry entry;
    entry.scenario = candidate.number;
    entry.folder = candidate.folder;
    entry.name = read_map_name(candidate.folder);
    entry.edition = candidate.edition;
    VLK_LOG_INFO("app", "map {:02}{}: '{}' in {}", entry.scenario,
                 entry.edition.empty() ? std::string() : fmt::format(" [{}]", entry.edition),
                 log::untrusted(formats::game_name_to_utf8(entry.name), 64), log::path_str(entry.folder));
    out.maps.push_back(std::move(entry));
  }
  if (out.maps.empty()) {
    throw DataError(fmt::format("no maps (folders MAP01..MAP10 with AV.DAT) were found below {}",
                                log::path_str(data.root())));
  }

  // The edition of T6.FMT decides the menu language. Without an edition name, the presence of
  // LIESMICH.TXT stands for German; with one, the prefix "de" does. Everything else gets English.
  const std::string& edition = fmt_file->edition;
  if (edition.empty()) {
    out.language = data.find("LIESMICH.TXT") != nullptr ? Language::de : Language::en;
  } else {
    out.language = edition.starts_with("de") ? Language::de : Language::en;
  }
  VLK_LOG_INFO("app", "game data: folder {}, executable {}, {} maps, edition '{}', menus {}",
               log::path_str(out.game_dir), log::path_str(out.exe.filename()), out.maps.size(), edition,
               language_code(out.language));
  return out;
}

// Returns how many maps were appended. A map that fails a check is logged and skipped, so one bad
// map does not keep the others out. Calling this twice with the same scan would list the maps
// twice, as nothing is compared with data.maps.
std::size_t add_mod_maps(GameData& data, const mods::ModMapScan& scan, Language language) {
  std::size_t added = 0;
  for (const mods::ModMap& map : scan.maps) {
    // Every map gets its own set, which the entry shares in the end; for a rejected map the partly
    // filled set is dropped with the pointer.
    auto set = std::make_shared<save::SaveSet>(save::SetKind::map);
    std::string problem;
    // Each map file must be there with exactly the size of its spec. The first violation ends the
    // check, so the log names one problem per map.
    for (const save::FileSpec& spec : save::file_specs().first(save::kMapFileCount)) {
      const auto it = map.files.find(std::string(spec.name));
      if (it == map.files.end()) {
        problem = fmt::format("{} is missing", spec.name);
        break;
      }
      if (it->second.size() != spec.size) {
        problem = fmt::format("{} has {} bytes, a map file has {}", spec.name, it->second.size(), spec.size);
        break;
      }
      set->file(spec.id) = it->second;
    }
    if (problem.empty()) {
      try {
        // A trial load: the parsed map is thrown away, and just the question whether from_files
        // throws matters. Errors in the content thus show up here and not when the player starts
        // the map.
        world::MapFiles files;
        files.mb = set->file(save::SaveFile::mb);
        files.mr = set->file(save::SaveFile::mr);
        files.mh = set->file(save::SaveFile::mh);
        files.ma = set->file(save::SaveFile::ma);
        files.db = set->file(save::SaveFile::db);
        files.dr = set->file(save::SaveFile::dr);
        files.dc = set->file(save::SaveFile::dc);
        files.av = set->file(save::SaveFile::av);
        files.at = set->file(save::SaveFile::at);
        (void)world::MapData::from_files(std::move(files), map.mod + "/maps/" + map.folder);
      } catch (const std::exception& e) {
        problem = e.what();
      }
    }
    if (!problem.empty()) {
      VLK_LOG_WARN("mods", "{}: map maps/{} rejected: {}", log::untrusted(map.layer, 200),
                   log::untrusted(map.folder, 200), log::untrusted(problem, 400));
      continue;
    }
    MapEntry entry;
    entry.scenario = map.scenario;
    // Built from the mod's id and folder name to tell entries apart; the map's bytes are in
    // entry.files.
    entry.folder = fs::path(map.mod) / "maps" / map.folder;
    entry.name = map.name_in(language_code(language));
    entry.mod = map.mod;
    entry.files = std::move(set);
    VLK_LOG_INFO("app", "mod map '{}' from {} (scenario {})", log::untrusted(entry.name, 64),
                 log::untrusted(map.layer, 200), entry.scenario);
    data.maps.push_back(std::move(entry));
    ++added;
  }
  return added;
}

// Chooses between two texts: a known edition that cannot be played yet, and a file that is not
// known at all. Both end up with size and digest, which identify the file in a report.
std::string unsupported_exe_message(const fs::path& exe, std::span<const std::uint8_t> bytes,
                                    const content::EditionDb& editions) {
  const std::string digest = sha256_hex(bytes);
  // Size and SHA-256 must both fit an entry. A match without a name is treated as unknown, because
  // the first text opens with that name.
  const auto matches = editions.find_by_exe(bytes.size(), digest);
  if (!matches.empty() && !matches.front()->name.empty()) {
    return fmt::format(
        "{} is recognised, but Velkor cannot play with it yet. {} In this edition's program file they lie at other "
        "places, so it cannot drive the game.\n\nImport one of those editions as well (it is then preferred): the "
        "maps that only this edition has are listed in the new-game list too. docs/editions.md says what each "
        "edition supports.\n\n(file {}, {} bytes, SHA-256 {})",
        matches.front()->name, kExplanation, log::path_str(exe), bytes.size(), digest);
  }
  return fmt::format(
      "{} is not a program file Velkor knows ({} bytes, SHA-256 {}). {} A program file changed by the EXE patcher "
      "(t6patch) does not work either: pass the game folder with the unpatched _.EXE or the patcher's backup "
      "_.EXE.orig next to it, or import your own copy of a supported edition.",
      log::path_str(exe), bytes.size(), digest, kExplanation);
}

}  // namespace vlk::app

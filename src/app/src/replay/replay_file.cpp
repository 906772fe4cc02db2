// Replay folders: taking the record from a running game, REPLAY.JSON with the START save set,
// writing a folder through a sibling that replaces it whole, reading it back and listing a folder
// of replays.
#include <vlk/app/replay/replay_file.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <span>
#include <system_error>

#include <fmt/format.h>

#include <vlk/core/bounded_file.hpp>
#include <vlk/core/log.hpp>
#include <vlk/core/version.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/formats/replace_folder.hpp>
#include <vlk/formats/write_file.hpp>
#include <vlk/save/command_json.hpp>
#include <vlk/save/json.hpp>
#include <vlk/app/gamedata/session_mods.hpp>
#include <vlk/save/sidecar_sections.hpp>
#include <vlk/sim/simulation.hpp>

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using save::Json;

// The folder path with `suffix` appended to its last component.
fs::path sibling(const fs::path& folder, std::string_view suffix) {
  fs::path path = folder;
  if (!path.has_filename()) path = path.parent_path();
  path.replace_filename(path.filename().native() + std::string(suffix));
  return path;
}

void remove_all_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

// The folder's entries and the renames in it reach the disk.
void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// A text that looks like the game's own 8-bit code (which has no lower-case letters of its own:
// f, g, h and i stand for umlauts there) rather than UTF-8.
bool looks_like_game_text(std::string_view text) {
  const bool high = std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  const bool lower = std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  return lower && !high;
}

save::WriteKind start_write_kind(const ReplayOrigin& start) {
  return start.from_save ? save::WriteKind::save_folder : save::WriteKind::map_folder;
}

std::string string_member(const Json& object, std::string_view key) {
  const Json* value = object.find(key);
  return value != nullptr && value->kind() == Json::Kind::string ? value->as_string() : std::string();
}

bool bool_member(const Json& object, std::string_view key, bool fallback) {
  const Json* value = object.find(key);
  return value == nullptr ? fallback : value->as_bool(fallback);
}

std::int64_t int_member(const Json& object, std::string_view key) {
  const Json* value = object.find(key);
  return value == nullptr ? 0 : value->as_int(0);
}

std::uint64_t count_of(std::int64_t value) { return value < 0 ? 0 : static_cast<std::uint64_t>(value); }

// Every member but the journal, which replay_to_json writes after them.
Json to_json(const ReplayFile& file) {
  Json root = Json::object();
  root.set("format", Json::string(std::string(kReplayFormat)));
  root.set("version", Json::number(kReplayVersion));
  root.set("release", Json::string(file.release));
  root.set("map", Json::string(file.map_name));
  root.set("modern", Json::boolean(file.modern));
  root.set("from_save", Json::boolean(file.start.from_save));
  root.set("scenario", Json::number(file.start.scenario));
  root.set("first_of_run", Json::boolean(file.start.first_of_run));
  root.set("day_night", Json::boolean(file.start.day_night));
  if (file.start.new_game_setup) root.set("new_game_setup", Json::boolean(*file.start.new_game_setup));
  root.set("rules", save::options_to_json(file.start.rules));
  root.set("ticks", Json::number(static_cast<std::int64_t>(file.ticks)));
  Json end = Json::object();
  end.set("year", Json::number(file.end_year));
  end.set("month", Json::number(file.end_month));
  end.set("day", Json::number(file.end_day));
  root.set("end", std::move(end));
  root.set("final_hash", Json::string(file.final_hash));
  Json checkpoints = Json::array();
  for (const ReplayCheckpoint& c : file.checkpoints) {
    Json pair = Json::array();
    pair.push_back(Json::number(static_cast<std::int64_t>(c.tick)));
    pair.push_back(Json::string(c.hash));
    checkpoints.push_back(std::move(pair));
  }
  root.set("checkpoints", std::move(checkpoints));
  if (!file.day_night_changes.empty()) {
    Json changes = Json::array();
    for (const DayNightChange& change : file.day_night_changes) {
      Json pair = Json::array();
      pair.push_back(Json::number(static_cast<std::int64_t>(change.tick)));
      pair.push_back(Json::boolean(change.on));
      changes.push_back(std::move(pair));
    }
    root.set("day_night_changes", std::move(changes));
  }
  if (file.mods) {
    Json mods = Json::array();
    for (const ReplayMod& mod : *file.mods) {
      Json entry = Json::object();
      entry.set("id", Json::string(mod.id));
      entry.set("version", Json::string(mod.version));
      mods.push_back(std::move(entry));
    }
    root.set("mods", std::move(mods));
  }
  return root;
}

// The members from "release" to "journal" of a parsed REPLAY.JSON.
void read_members(const Json& root, const std::string& shown, ReplayFile& file) {
  file.release = string_member(root, "release");
  file.map_name = string_member(root, "map");
  if (looks_like_game_text(file.map_name)) file.map_name = formats::game_text_to_utf8(file.map_name);
  file.modern = bool_member(root, "modern", true);
  file.start.from_save = bool_member(root, "from_save", false);
  file.start.scenario = static_cast<std::uint32_t>(int_member(root, "scenario"));
  file.start.first_of_run = bool_member(root, "first_of_run", false);
  file.start.day_night = bool_member(root, "day_night", false);
  if (const Json* setup = root.find("new_game_setup")) file.start.new_game_setup = setup->as_bool(false);
  if (const Json* rules = root.find("rules")) file.start.rules = save::options_from_json(*rules, nullptr);
  file.ticks = count_of(int_member(root, "ticks"));
  if (const Json* end = root.find("end"); end != nullptr && end->is_object()) {
    file.end_year = static_cast<std::uint16_t>(int_member(*end, "year"));
    file.end_month = static_cast<std::uint16_t>(int_member(*end, "month"));
    file.end_day = static_cast<std::uint16_t>(int_member(*end, "day"));
  }
  file.final_hash = string_member(root, "final_hash");
  if (const Json* checkpoints = root.find("checkpoints"); checkpoints != nullptr && checkpoints->is_array()) {
    for (const Json& item : checkpoints->items()) {
      if (!item.is_array() || item.items().size() != 2) continue;
      file.checkpoints.push_back(ReplayCheckpoint{count_of(item.items()[0].as_int(0)), item.items()[1].as_string()});
    }
  }
  if (const Json* changes = root.find("day_night_changes"); changes != nullptr && changes->is_array()) {
    for (const Json& item : changes->items()) {
      if (!item.is_array() || item.items().size() != 2) continue;
      file.day_night_changes.push_back(
          DayNightChange{count_of(item.items()[0].as_int(0)), item.items()[1].as_bool(false)});
    }
  }
  if (const Json* mods = root.find("mods"); mods != nullptr && mods->is_array()) {
    file.mods.emplace();
    for (const Json& item : mods->items()) {
      if (!item.is_object()) continue;
      file.mods->push_back(ReplayMod{string_member(item, "id"), string_member(item, "version")});
    }
  }
  const Json* journal = root.find("journal");
  if (journal == nullptr) throw ReplayError(fmt::format("{}: no journal", shown));
  file.commands = save::commands_from_json(*journal);
}

// The direct sub-folders of `folder` that hold a REPLAY.JSON, leaving out the siblings of a write
// in progress; listing stops at the first error.
std::vector<fs::path> replay_folders(const fs::path& folder, bool first_only) {
  std::vector<fs::path> found;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    if (name.ends_with(".tmp") || name.ends_with(".old")) continue;
    // Links are not followed in the user's folder: a linked folder or REPLAY.JSON is no replay.
    std::error_code type_ec;
    if (!it->is_directory(type_ec) || it->is_symlink(type_ec)) continue;
    if (!fs::exists(fs::symlink_status(path / kReplayFileName, type_ec))) continue;
    found.push_back(path);
    if (first_only) break;
  }
  return found;
}

// Removes what interrupted writes left in the folder of replays: a "<name>.tmp" is a recording
// that was never finished; a "<name>.old" is the previous recording of a folder that is in place
// again (removed), or the only one left when the new one never took the name (moved back).
void clean_leftovers(const fs::path& replays) {
  std::vector<fs::path> leftovers;
  std::error_code ec;
  fs::directory_iterator it(replays, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code type_ec;
    if ((name.ends_with(".tmp") || name.ends_with(".old")) && it->is_directory(type_ec) && !it->is_symlink(type_ec)) {
      leftovers.push_back(it->path());
    }
  }
  for (const fs::path& path : leftovers) {
    const std::string name = path.filename().string();
    const fs::path owner = path.parent_path() / name.substr(0, name.size() - 4);
    std::error_code owner_ec;
    if (name.ends_with(".old") && fs::symlink_status(owner, owner_ec).type() == fs::file_type::not_found) {
      std::error_code back;
      fs::rename(path, owner, back);
      if (!back) {
        VLK_LOG_WARN("app", "replay {}: an interrupted write was undone (the previous recording is back)",
                     log::path_str(owner));
        continue;
      }
    }
    remove_all_quietly(path);
    VLK_LOG_INFO("app", "replays: removed {}, left by an interrupted write", log::path_str(path));
  }
}

}  // namespace

std::vector<ReplayMod> session_replay_mods(const GameSession& session) {
  std::vector<ReplayMod> out;
  if (const SessionMods* mods = session.mods()) {
    for (const SessionMods::Active& active : mods->active()) out.push_back({active.record.id, active.record.version});
  }
  return out;
}

std::vector<std::string> replay_mod_differences(const ReplayFile& file, const std::vector<ReplayMod>& played) {
  std::vector<std::string> out;
  if (!file.mods) return out;
  const auto find = [](const std::vector<ReplayMod>& list, const std::string& id) {
    return std::ranges::find(list, id, &ReplayMod::id);
  };
  for (const ReplayMod& recorded : *file.mods) {
    const auto now = find(played, recorded.id);
    if (now == played.end()) {
      out.push_back(fmt::format("'{}' {} missing", recorded.id, recorded.version));
    } else if (now->version != recorded.version) {
      out.push_back(fmt::format("'{}' {} instead of {}", recorded.id, now->version, recorded.version));
    }
  }
  for (const ReplayMod& mod : played) {
    if (find(*file.mods, mod.id) == file.mods->end()) out.push_back(fmt::format("'{}' {} added", mod.id, mod.version));
  }
  return out;
}

ReplayFile capture_replay(GameSession& session) {
  ReplayFile file;
  file.release = std::string(version_string());
  file.map_name = formats::game_text_to_utf8(session.name());
  file.start = session.replay_origin();
  const sim::Simulation& sim = session.simulation();
  file.modern = sim.rules().modern_construction;
  file.commands = sim.journal();
  file.ticks = session.ticks();
  file.end_year = sim.state().year;
  file.end_month = sim.state().month;
  file.end_day = sim.state().day;
  file.checkpoints = session.replay_checkpoints();
  file.final_hash = session.state_hash();
  file.day_night_changes = session.day_night_changes();
  file.mods = session_replay_mods(session);
  return file;
}

// The members, then the journal last: the bare list of commands (the reader takes the wrapped list
// form as well). The journal grows with the game and is written at every autosave, so it is
// written entry by entry as text and never stands in memory as a whole JSON tree.
std::string replay_to_json(const ReplayFile& file) {
  std::string text = to_json(file).dump(false);
  text.pop_back();  // the object's closing brace
  text += ",\"journal\":";
  text += save::command_entries_text(file.commands);
  text += '}';
  return text;
}

void write_replay(const ReplayFile& file, const fs::path& folder) {
  VLK_LOG_SCOPE("write_replay", "folder={} ticks={} commands={}", log::path_str(folder), file.ticks,
                file.commands.size());
  const std::string shown = log::path_str(folder);
  const std::string text = replay_to_json(file);
  const fs::path tmp = sibling(folder, ".tmp");
  const fs::path old = sibling(folder, ".old");
  remove_all_quietly(tmp);
  {
    fs::path parent = folder;
    if (!parent.has_filename()) parent = parent.parent_path();
    // Recordings of other games that a crash interrupted are never written again under their
    // names: their leftovers go now.
    clean_leftovers(parent.parent_path().empty() ? fs::path(".") : parent.parent_path());
  }

  save::IoReport report;
  file.start.files.write(tmp / kReplayStartFolder, start_write_kind(file.start), report);
  if (!report.ok()) throw ReplayError(fmt::format("{}: the start files cannot be written: {}", shown, report.summary()));
  try {
    formats::write_file(tmp / kReplayFileName, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                        formats::Links::refuse);
  } catch (const formats::FormatError&) {
    throw ReplayError(fmt::format("{}: {} cannot be written", shown, kReplayFileName));
  }

  // The previous recording stays whole until the new one is in place.
  remove_all_quietly(old);
  fs::path former;
  try {
    former = formats::swap_in_folder(tmp, folder, old);
  } catch (const formats::FormatError& e) {
    remove_all_quietly(tmp);
    throw ReplayError(fmt::format("{} cannot be put in place: {}", shown, e.what()));
  }
  if (!former.empty()) remove_all_quietly(former);
  fs::path parent = folder;
  if (!parent.has_filename()) parent = parent.parent_path();
  sync_folder(parent.parent_path().empty() ? fs::path(".") : parent.parent_path());
  VLK_LOG_INFO("app", "replay written to {}: {} ticks, {} commands", shown, file.ticks, file.commands.size());
}

ReplayFile read_replay(const fs::path& folder) {
  VLK_LOG_SCOPE("read_replay", "folder={}", log::path_str(folder));
  const std::string shown = log::path_str(folder);
  const fs::path json_path = folder / kReplayFileName;
  const std::string json_shown = log::path_str(json_path);
  ReplayFile file;

  // The replays folder is the user's: a link there is not followed, and only a regular file of
  // the format's size is read (a FIFO or device in its place is refused, never waited on).
  const BoundedFile bytes = read_bounded_file(json_path, kReplaySizeLimit, FileLinks::refuse);
  if (bytes.missing) throw ReplayError(fmt::format("{} is not a replay: {} is missing", shown, kReplayFileName));
  if (!bytes) throw ReplayError(fmt::format("{} cannot be read: {}", json_shown, bytes.reason));
  try {
    const Json root = Json::parse(*bytes.bytes);
    const Json* format = root.is_object() ? root.find("format") : nullptr;
    if (format == nullptr || format->kind() != Json::Kind::string || format->as_string() != kReplayFormat) {
      throw ReplayError(fmt::format("{}: the format is not {}", json_shown, kReplayFormat));
    }
    const std::int64_t version = int_member(root, "version");
    if (version != kReplayVersion) {
      throw ReplayError(
          fmt::format("{}: version {} (this release reads version {})", json_shown, version, kReplayVersion));
    }
    read_members(root, json_shown, file);
  } catch (const ReplayError&) {
    throw;
  } catch (const std::exception& e) {
    throw ReplayError(fmt::format("{} cannot be read: {}", json_shown, e.what()));
  }

  const save::SetKind kind = file.start.from_save ? save::SetKind::save : save::SetKind::map;
  save::IoReport report;
  try {
    file.start.files = save::SaveSet::read(folder / kReplayStartFolder, kind, report);
  } catch (const std::exception& e) {
    throw ReplayError(fmt::format("{}: the start files cannot be read: {}", shown, e.what()));
  }
  if (report.original_failed) {
    throw ReplayError(fmt::format("{}: the start files cannot be read: {}", shown, report.summary()));
  }
  file.start.origin = folder.string();
  return file;
}

std::vector<ReplayInfo> list_replays(const fs::path& folder) {
  std::vector<fs::path> folders = replay_folders(folder, false);
  std::sort(folders.begin(), folders.end(), std::greater<>());
  std::vector<ReplayInfo> list;
  for (const fs::path& path : folders) {
    try {
      const ReplayFile file = read_replay(path);
      list.push_back(ReplayInfo{path, file.map_name, file.end_year, file.end_month, file.end_day, file.ticks});
    } catch (const std::exception& e) {
      VLK_LOG_WARN("app", "replay {} left out of the list: {}", log::path_str(path), log::untrusted(e.what(), 1024));
    }
  }
  return list;
}

bool has_replays(const fs::path& folder) { return !replay_folders(folder, true).empty(); }

}  // namespace vlk::app

// Replay folders: taking the record from a running game, REPLAY.JSON with the START save set,
// writing a folder through a sibling that replaces it whole, reading it back and listing a folder
// of replays.
#include <vlk/app/replay/replay_file.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/core/version.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/save/command_json.hpp>
#include <vlk/save/json.hpp>
#include <vlk/app/gamedata/session_mods.hpp>
#include <vlk/app/user_data.hpp>
#include <vlk/save/sidecar_sections.hpp>
#include <vlk/sim/simulation.hpp>

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using save::Json;

constexpr int kReplayNameTries = 1000;
// The charging of the budget before the recordings kept theirs.
constexpr std::int64_t kFirstBudgetCharging = 1;

// The folder path as one named entry (a trailing separator dropped).
fs::path entry_of(const fs::path& folder) {
  fs::path path = folder;
  if (!path.has_filename()) path = path.parent_path();
  return path;
}

fs::path parent_of(const fs::path& folder) {
  const fs::path parent = entry_of(folder).parent_path();
  return parent.empty() ? fs::path(".") : parent;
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

// A number written as decimal digits alone that fits in 64 unsigned bits; none for anything else
// (a sign, a fraction, an exponent, a text).
std::optional<std::uint64_t> exact_count(const Json& value) {
  if (value.kind() != Json::Kind::number || value.as_string().empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : value.as_string()) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

// What a JSON value is, for a message: its text when it is a number, else its kind.
std::string shown_value(const Json& value) {
  switch (value.kind()) {
    case Json::Kind::number: return log::untrusted(value.as_string(), 40);
    case Json::Kind::string: return "a string";
    case Json::Kind::boolean: return "a boolean";
    case Json::Kind::null: return "null";
    case Json::Kind::array: return "an array";
    case Json::Kind::object: return "an object";
  }
  return "a value";
}

constexpr std::string_view kWholeCount = "a whole number from 0 to 18446744073709551615";

// "ticks" as a check needs it, beside the lenient length of the list and the viewer.
void read_exact_ticks(const Json& root, ReplayFile& file) {
  const Json* ticks = root.find("ticks");
  if (ticks == nullptr) {
    file.ticks_problem = "\"ticks\" is missing";
    return;
  }
  file.exact_ticks = exact_count(*ticks);
  if (!file.exact_ticks) file.ticks_problem = fmt::format("\"ticks\" is {}, not {}", shown_value(*ticks), kWholeCount);
}

// The checkpoints with their ticks as written (the whole range of 64 unsigned bits); an element
// that is no [tick, hash] pair of such a tick and a string is left out and named for a check.
void read_checkpoints(const Json& checkpoints, ReplayFile& file) {
  for (std::size_t i = 0; i < checkpoints.items().size(); ++i) {
    const Json& item = checkpoints.items()[i];
    if (!item.is_array() || item.items().size() != 2) {
      file.checkpoint_problems.push_back(fmt::format("checkpoints[{}] is {}, not a [tick, hash] pair: left out", i,
                                                     item.is_array() ? fmt::format("an array of {}", item.items().size())
                                                                     : shown_value(item)));
      continue;
    }
    const Json& hash = item.items()[1];
    const std::optional<std::uint64_t> tick = exact_count(item.items()[0]);
    if (!tick) {
      file.checkpoint_problems.push_back(fmt::format("checkpoints[{}] has the tick {}, not {}: left out", i,
                                                     shown_value(item.items()[0]), kWholeCount));
    } else if (hash.kind() != Json::Kind::string) {
      file.checkpoint_problems.push_back(
          fmt::format("checkpoints[{}] has the hash {}, not a string: left out", i, shown_value(hash)));
    } else {
      file.checkpoints.push_back(ReplayCheckpoint{*tick, hash.as_string()});
    }
  }
}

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
      if (!mod.package.empty()) entry.set("package", Json::string(mod.package));
      mods.push_back(std::move(entry));
    }
    root.set("mods", std::move(mods));
  }
  root.set("budget_charging", Json::number(file.budget_charging));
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
  read_exact_ticks(root, file);
  if (const Json* end = root.find("end"); end != nullptr && end->is_object()) {
    file.end_year = static_cast<std::uint16_t>(int_member(*end, "year"));
    file.end_month = static_cast<std::uint16_t>(int_member(*end, "month"));
    file.end_day = static_cast<std::uint16_t>(int_member(*end, "day"));
  }
  file.final_hash = string_member(root, "final_hash");
  if (const Json* checkpoints = root.find("checkpoints"); checkpoints != nullptr && checkpoints->is_array()) {
    read_checkpoints(*checkpoints, file);
  }
  if (const Json* changes = root.find("day_night_changes"); changes != nullptr && changes->is_array()) {
    for (const Json& item : changes->items()) {
      if (!item.is_array() || item.items().size() != 2) continue;
      file.day_night_changes.push_back(
          DayNightChange{exact_count(item.items()[0]).value_or(0), item.items()[1].as_bool(false)});
    }
  }
  if (const Json* mods = root.find("mods"); mods != nullptr && mods->is_array()) {
    file.mods.emplace();
    for (const Json& item : mods->items()) {
      if (!item.is_object()) continue;
      file.mods->push_back(
          ReplayMod{string_member(item, "id"), string_member(item, "version"), string_member(item, "package")});
    }
  }
  file.budget_charging = kFirstBudgetCharging;
  if (const Json* charging = root.find("budget_charging")) file.budget_charging = charging->as_int(0);
  const Json* journal = root.find("journal");
  if (journal == nullptr) throw ReplayError(fmt::format("{}: no journal", shown));
  file.commands = save::commands_from_json(*journal);
}

// The direct sub-folders of `folder` that hold a REPLAY.JSON, in name order, leaving out the
// siblings of a write in progress; none when the folder cannot be listed (which is logged).
std::vector<fs::path> replay_folders(const fs::path& folder, bool first_only) {
  std::vector<fs::path> found;
  const files::Result<std::vector<files::Entry>> listed = files::try_list_folder(folder);
  if (!listed) {
    VLK_LOG_WARN("app", "replays: {}", listed.error().what());
    return found;
  }
  for (const files::Entry& entry : *listed) {
    const std::string& name = entry.name;
    // Hidden folders are the staging folders of writes; "<name>.tmp" and "<name>.old" were those
    // of earlier releases.
    if (name.starts_with('.') || name.ends_with(".tmp") || name.ends_with(".old")) continue;
    // Links are not followed in the user's folder: a linked folder or REPLAY.JSON is no replay.
    if (entry.kind != files::Kind::folder) continue;
    const fs::path path = folder / name;
    const files::Result<files::PathInfo> json = files::try_look_at(path / kReplayFileName);
    if (!json) {
      VLK_LOG_WARN("app", "replays: {} left out of the list: {}", log::path_str(path), json.error().what());
      continue;
    }
    if (json->kind == files::Kind::missing) continue;
    found.push_back(path);
    if (first_only) break;
  }
  return found;
}

// An old recording that a stopped write moved aside goes back when its place is empty: the only
// whole copy of it. All of the folder's, or those of `only`.
void restore_stranded(const fs::path& replays, const fs::path& only = {}) {
  for (const files::StrandedAside& stranded : files::stranded_asides_in(replays)) {
    if (!only.empty() && stranded.target.filename() != only.filename()) continue;
    if (files::kind_at(stranded.target) != files::Kind::missing) continue;  // an earlier one went back
    try {
      files::rename_entry(stranded.aside, stranded.target);
      VLK_LOG_WARN("app", "replay {}: an interrupted write was undone (the previous recording is back)",
                   log::path_str(stranded.target));
    } catch (const files::FileError& e) {
      VLK_LOG_WARN("app", "replay {}: the previous recording cannot be put back: {}", log::path_str(stranded.target),
                   e.reason());
    }
  }
}

void remove_leftover(const fs::path& path) {
  if (const files::Result<void> gone = files::try_remove_tree(path); gone) {
    VLK_LOG_INFO("app", "replays: removed {}, left by an interrupted write", log::path_str(path));
  } else {
    VLK_LOG_WARN("app", "replays: {}, left by an interrupted write, cannot be removed: {}", log::path_str(path),
                 gone.error().reason());
  }
}

// What stopped writes left beside the replay folder R and may be removed now: this release's
// staging folders of R whose writer is gone, and the folder "<R>.tmp" that an earlier release
// wrote a recording into (a folder only: a file or link of that name is not that release's).
std::vector<fs::path> leftovers_of(const fs::path& replay) {
  std::vector<fs::path> out = files::staging_leftovers(replay, "new");
  if (files::kind_at(replay) != files::Kind::missing) {
    const std::vector<fs::path> old = files::staging_leftovers(replay, "old");
    out.insert(out.end(), old.begin(), old.end());
  }
  fs::path tmp = replay;
  tmp += ".tmp";
  if (files::kind_at(tmp) == files::Kind::folder) out.push_back(tmp);
  return out;
}

// A package hash as a message shows it: the kind and the first 16 digits.
std::string shown_package(std::string_view package) {
  if (package.empty()) return "none";
  const std::size_t colon = package.find(':');
  const std::size_t digits = colon == std::string_view::npos ? 0 : colon + 1;
  std::string out = log::untrusted(package.substr(0, digits + 16), 64);
  if (package.size() > digits + 16) out += "...";
  return out;
}

// The sweep of a replays folder that can be listed; throws FileError for what cannot be asked.
void sweep_listed_replays(const fs::path& replays);

}  // namespace

std::vector<ReplayMod> session_replay_mods(const GameSession& session) {
  std::vector<ReplayMod> out;
  if (const SessionMods* mods = session.mods()) {
    for (const SessionMods::Active& active : mods->active()) {
      out.push_back({active.record.id, active.record.version, active.record.package});
    }
  }
  return out;
}

std::vector<ReplayModDifference> replay_mod_changes(const ReplayFile& file, const std::vector<ReplayMod>& played) {
  using Kind = ReplayModDifference::Kind;
  std::vector<ReplayModDifference> out;
  if (!file.mods) return out;
  const auto find = [](const std::vector<ReplayMod>& list, const std::string& id) {
    return std::ranges::find(list, id, &ReplayMod::id);
  };
  for (const ReplayMod& recorded : *file.mods) {
    const auto now = find(played, recorded.id);
    if (now == played.end()) {
      out.push_back({Kind::missing, recorded, {}});
    } else if (now->version != recorded.version) {
      out.push_back({Kind::other_version, recorded, *now});
    } else if (!recorded.package.empty() && now->package != recorded.package) {
      out.push_back({Kind::other_content, recorded, *now});
    }
  }
  for (const ReplayMod& mod : played) {
    if (find(*file.mods, mod.id) == file.mods->end()) out.push_back({Kind::added, {}, mod});
  }
  return out;
}

std::vector<std::string> replay_mod_differences(const ReplayFile& file, const std::vector<ReplayMod>& played) {
  using Kind = ReplayModDifference::Kind;
  std::vector<std::string> out;
  for (const ReplayModDifference& d : replay_mod_changes(file, played)) {
    switch (d.kind) {
      case Kind::missing: out.push_back(fmt::format("'{}' {} missing", d.recorded.id, d.recorded.version)); break;
      case Kind::other_version:
        out.push_back(fmt::format("'{}' {} instead of {}", d.played.id, d.played.version, d.recorded.version));
        break;
      case Kind::other_content:
        out.push_back(fmt::format("'{}' {} with other content (package {} instead of {})", d.played.id,
                                  d.played.version, shown_package(d.played.package), shown_package(d.recorded.package)));
        break;
      case Kind::added: out.push_back(fmt::format("'{}' {} added", d.played.id, d.played.version)); break;
    }
  }
  return out;
}

std::string replay_charging_note(const ReplayFile& file) {
  if (file.budget_charging == scripting::kBudgetCharging) return {};
  return fmt::format(
      "; recorded under the charging {} of the mod scripts' instruction budget, this release charges by {}",
      file.budget_charging, scripting::kBudgetCharging);
}

ReplayFile capture_replay(GameSession& session) {
  ReplayFile file;
  file.release = std::string(version_string());
  file.map_name = formats::game_name_to_utf8(session.name());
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

void write_replay(const ReplayFile& file, const fs::path& folder) { write_replay(encode_replay(file), folder); }

EncodedReplay encode_replay(const ReplayFile& file) {
  EncodedReplay out;
  out.json = replay_to_json(file);
  out.start = file.start.files.encode(start_write_kind(file.start));
  out.ticks = file.ticks;
  out.commands = file.commands.size();
  return out;
}

Sha256Digest replay_start_digest(const EncodedReplay& replay) {
  Sha256 hash;
  // Each name and its bytes with their lengths before them, so that no two sets feed the same bytes.
  const auto length = [&](std::uint64_t n) {
    std::array<std::uint8_t, 8> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(n >> (8 * i));
    hash.update(bytes);
  };
  for (const save::EncodedSet::File& file : replay.start.files) {
    length(file.name.size());
    hash.update(file.name);
    length(file.bytes.size());
    hash.update(file.bytes);
  }
  return hash.finish();
}

void write_replay(const EncodedReplay& encoded, const fs::path& folder, ReplayStart start) {
  VLK_LOG_SCOPE("write_replay", "folder={} ticks={} commands={}", log::path_str(folder), encoded.ticks,
                encoded.commands);
  const std::string shown = log::path_str(folder);
  const std::string& text = encoded.json;
  const fs::path replay = entry_of(folder);
  if (start == ReplayStart::in_place && files::kind_at(replay) == files::Kind::folder &&
      files::kind_at(replay / kReplayStartFolder) == files::Kind::folder) {
    // START stays as it is: REPLAY.JSON alone is replaced, whole or not at all.
    try {
      files::write_file(replay / kReplayFileName, text, files::Links::refuse);
    } catch (const files::FileError& e) {
      throw ReplayError(fmt::format("{}: {} cannot be written: {}", shown, kReplayFileName, e.reason()));
    }
    VLK_LOG_INFO("app", "replay written to {}: {} ticks, {} commands", shown, encoded.ticks, encoded.commands);
    return;
  }
  // What a stopped write of this replay left goes now; the previous recording that it moved aside
  // first goes back, so that it stays whole until the new one is in place.
  if (files::kind_at(replay) == files::Kind::missing) restore_stranded(parent_of(folder), replay);
  for (const fs::path& path : leftovers_of(replay)) remove_leftover(path);

  std::optional<files::FolderReplacer> replacer;
  try {
    replacer.emplace(replay);
  } catch (const files::FileError& e) {
    throw ReplayError(fmt::format("{} cannot be written: {}", shown, e.what()));
  }
  const fs::path& staging = replacer->staging();
  save::IoReport report;
  save::SaveSet::write_encoded(staging / kReplayStartFolder, encoded.start, report);
  if (!report.ok()) throw ReplayError(fmt::format("{}: the start files cannot be written: {}", shown, report.summary()));
  try {
    files::write_file(staging / kReplayFileName, text, files::Links::refuse);
  } catch (const files::FileError& e) {
    throw ReplayError(fmt::format("{}: {} cannot be written: {}", shown, kReplayFileName, e.reason()));
  }

  // The previous recording stays whole until the new one is in place.
  try {
    replacer->commit();
  } catch (const files::FileError& e) {
    throw ReplayError(fmt::format("{} cannot be put in place: {}", shown, e.reason()));
  }
  VLK_LOG_INFO("app", "replay written to {}: {} ticks, {} commands", shown, encoded.ticks, encoded.commands);
}

std::string replay_folder_name(std::string_view game_name, std::string_view utc_stamp) {
  std::string name;
  for (const char c : game_name) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter) {
      name += '_';
      continue;
    }
    // The game's letters on the codes of small letters (Ä, Ö, Ü and ß on f, g, h and i) are spelt
    // as every folder name made from a name spells them; every other letter stays itself.
    const std::string decoded = formats::game_name_to_utf8(std::string_view(&c, 1));
    const std::string spelt = formats::ascii_spelling(decoded, formats::LetterCase::upper);
    name += decoded.size() > 1 && spelt != decoded ? spelt : std::string(1, c);
  }
  if (name.empty()) name = "game";
  name += '-';
  for (const char c : utc_stamp) {
    if (c >= '0' && c <= '9') name += c;
  }
  return name;
}

fs::path claim_replay_folder(const fs::path& replays, std::string_view name) {
  try {
    files::make_folders(replays);
    for (int n = 1; n <= kReplayNameTries; ++n) {
      const fs::path folder = replays / (n == 1 ? std::string(name) : fmt::format("{}-{}", name, n));
      // Making the folder is what claims the name: of two programs only one succeeds. A folder,
      // file or link of that name: taken.
      if (files::make_new_folder(folder)) return folder;
    }
  } catch (const files::FileError& e) {
    // A link to nothing in a folder's place is not "File exists": it is named, with where it leads.
    throw ReplayError(fmt::format("{} cannot be made: {}", log::path_str(e.path()), folder_failure_reason(e)));
  }
  throw ReplayError(fmt::format("{}: no free folder name for {}", log::path_str(replays), log::untrusted(name, 64)));
}

ReplayFile read_replay(const fs::path& folder) {
  VLK_LOG_SCOPE("read_replay", "folder={}", log::path_str(folder));
  const std::string shown = log::path_str(folder);
  const fs::path json_path = folder / kReplayFileName;
  const std::string json_shown = log::path_str(json_path);
  ReplayFile file;

  // The replays folder is the user's: a link there is not followed, and only a regular file of
  // the format's size is read (a FIFO or device in its place is refused, never waited on).
  const files::Result<std::string> bytes = files::try_read_file(json_path, kReplaySizeLimit, files::Links::refuse);
  if (bytes.missing()) throw ReplayError(fmt::format("{} is not a replay: {} is missing", shown, kReplayFileName));
  if (!bytes) throw ReplayError(fmt::format("{} cannot be read: {}", json_shown, bytes.error().reason()));
  try {
    const Json root = Json::parse(*bytes);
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
  if (files::kind_at(folder / kReplayStartFolder) == files::Kind::link) {
    throw ReplayError(fmt::format("{}: the start files cannot be read: {}: {}", shown, kReplayStartFolder,
                                  files::not_regular_reason(files::Kind::link)));
  }
  try {
    // The start files lie in the user's folder of replays, where links are not followed.
    file.start.files = save::SaveSet::read(folder / kReplayStartFolder, kind, report, files::Links::refuse);
  } catch (const std::exception& e) {
    throw ReplayError(fmt::format("{}: the start files cannot be read: {}", shown, e.what()));
  }
  if (report.original_failed) {
    throw ReplayError(fmt::format("{}: the start files cannot be read: {}", shown, report.summary()));
  }
  file.start.origin = folder.string();
  return file;
}

std::string replay_check_refusal(const ReplayFile& file) {
  if (!file.exact_ticks) return fmt::format("its length is unknown: {}", file.ticks_problem);
  const std::uint64_t end = *file.exact_ticks;
  const auto past = std::ranges::find_if(file.commands, [end](const sim::cmd::Issued& c) { return c.tick > end; });
  if (past == file.commands.end()) return {};
  const auto count = std::ranges::count_if(file.commands, [end](const sim::cmd::Issued& c) { return c.tick > end; });
  const bool one = count == 1;
  return fmt::format("{} of its {} journal {} {} past its end at tick {}, {} at tick {}", count, file.commands.size(),
                     file.commands.size() == 1 ? "command" : "commands", one ? "lies" : "lie", end,
                     one ? "the one" : "the first", past->tick);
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

void sweep_replay_leftovers(const fs::path& replays) {
  // A folder that cannot be listed would be swept as an empty one, without a word.
  try {
    files::walk(replays, files::WalkOptions{}, [](const files::Entry&) { return files::Visit::stop; });
  } catch (const files::FileError& e) {
    if (e.code() != ENOENT) {
      VLK_LOG_WARN("app", "replays: what interrupted writes left is not looked for: {}", e.what());
      return;
    }
  }
  try {
    sweep_listed_replays(replays);
  } catch (const files::FileError& e) {
    // What stays is swept at a later start.
    VLK_LOG_WARN("app", "replays: what interrupted writes left is not all swept: {}", e.what());
  }
}

namespace {

void sweep_listed_replays(const fs::path& replays) {
  restore_stranded(replays);
  for (const fs::path& path : files::staging_leftovers_in(replays)) remove_leftover(path);
  // An earlier release wrote R.tmp whole, removed R and then renamed R.tmp to R: a stop between
  // the two left the whole recording under the name R.tmp alone.
  for (const files::Entry& entry : files::list_folder(replays)) {
    // A REPLAY.JSON replaced alone is written to a temporary file in its folder, which a stop
    // leaves there; a recording of a game that ended is never written again to take it away.
    if (entry.kind == files::Kind::folder && !entry.name.starts_with('.')) {
      const files::Result<std::size_t> swept = files::try_sweep_temporaries(replays / entry.name);
      if (!swept) VLK_LOG_WARN("app", "replays: {}", swept.error().what());
    }
    constexpr std::string_view kTmp = ".tmp";
    if (entry.kind != files::Kind::folder || entry.name.starts_with('.') || !entry.name.ends_with(kTmp) ||
        entry.name.size() == kTmp.size())
      continue;
    const fs::path tmp = replays / entry.name;
    const fs::path replay = replays / entry.name.substr(0, entry.name.size() - kTmp.size());
    const files::Kind there = files::kind_at(replay);
    if (there != files::Kind::missing) {
      // Beside the recording that it became; beside anything else it is not that release's.
      if (there == files::Kind::folder && files::kind_at(replay / kReplayFileName) == files::Kind::regular)
        remove_leftover(tmp);
      continue;
    }
    try {
      (void)read_replay(tmp);
    } catch (const std::exception& e) {
      // Not a whole recording (a write stopped before it was complete, or a folder of the
      // player's own): left as it is.
      VLK_LOG_DEBUG("app", "replays: {} left as it is: {}", log::path_str(tmp), log::untrusted(e.what(), 1024));
      continue;
    }
    try {
      files::rename_entry(tmp, replay);
      VLK_LOG_WARN("app", "replay {}: the recording that an interrupted write left in {} is back",
                   log::path_str(replay), log::path_str(tmp));
    } catch (const files::FileError& e) {
      VLK_LOG_WARN("app", "replay {}: the recording in {} cannot be put in place: {}", log::path_str(replay),
                   log::path_str(tmp), e.reason());
    }
  }
}

}  // namespace

}  // namespace vlk::app

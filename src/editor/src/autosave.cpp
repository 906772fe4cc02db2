#include <vlk/editor/autosave.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/save/json.hpp>

namespace vlk::editor {

namespace {

namespace fs = std::filesystem;

bool ascii_alnum(unsigned char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// How many names beside a refused autosave folder are tried.
constexpr int kFreeNameTries = 100;

// Why no autosave may lie in `folder`; empty when one may: nothing is there yet, or a folder
// that the editor wrote with no link among its files. The autosave folder is the editor's own:
// a link there could lead to any folder of the player's and is never written through.
std::string refusal(const fs::path& folder) {
  const files::Result<files::PathInfo> there = files::try_look_at(folder);
  if (!there) return fmt::format("cannot be looked at: {}", there.error().reason());
  if (there->kind == files::Kind::missing) return {};
  if (there->kind == files::Kind::link) return "is a symbolic link";
  if (there->kind != files::Kind::folder) return "is not a folder";
  const files::Result<std::vector<files::Entry>> listed = files::try_list_folder(folder);
  if (!listed) return fmt::format("cannot be listed: {}", listed.error().reason());
  const auto link = std::find_if(listed->begin(), listed->end(), [](const files::Entry& e) { return e.link; });
  if (link != listed->end()) return fmt::format("holds the symbolic link {}", log::untrusted(link->name, 256));
  return {};
}

// The most bytes an autosave's record may have; it holds a path and a hash.
constexpr std::uint64_t kRecordSizeLimit = 65536;

// A text as the record's JSON gives it back: a byte outside well-formed UTF-8 is written as
// \u00XX and read as another character, so a path is compared in this form on both sides.
std::string as_stored(const std::string& text) {
  return save::Json::parse(save::Json::string(text).dump(false)).as_string();
}

// What an autosave's record says of the map it belongs to.
struct Record {
  std::string map_folder;    // the map's folder, or empty for a blank map
  std::string saved_sha256;  // for a map with a folder: the saved state the autosave continued
  std::string blank_id;      // for a blank map: its id
};

std::string record_text(const AutosaveOwner& owner, const Document& doc) {
  save::Json record = save::Json::object();
  if (!owner.folder.empty()) {
    record.set("map_folder", save::Json::string(owner.folder.string()));
    record.set("saved_sha256", save::Json::string(doc.saved_hash()));
  } else {
    record.set("blank_map", save::Json::string(owner.blank_id));
  }
  return record.dump(true);
}

// Who an autosave folder (one that `refusal` lets pass) is to an owner.
enum class Claim : std::uint8_t {
  none,     // no autosave there
  own,      // the owner's autosave, or the owner's own folder
  legacy,   // an autosave of an earlier release, without a record
  stale,    // an autosave that is never offered again: its blank map's process has ended
  foreign,  // another map's autosave, or one whose record cannot be read
};

bool same_folder(const std::string& recorded, const fs::path& folder) {
  if (folder.empty() || recorded.empty()) return false;
  if (recorded == as_stored(folder.string())) return true;
  const files::Result<bool> same = files::try_same_entry(recorded, folder, files::Links::follow);
  return same && *same;
}

struct Look {
  Claim claim = Claim::none;
  Record record;
};

bool holds_av(const fs::path& folder) {
  const files::Result<files::PathInfo> av = files::try_look_at(folder / "AV.DAT");
  return av && av->kind == files::Kind::regular;
}

// The record of an autosave folder: none when the folder has no record (`missing` then tells:
// an autosave of an earlier release) or one that cannot be read.
std::optional<Record> read_record(const fs::path& folder, bool& missing) {
  const files::Result<std::string> text =
      files::try_read_file(folder / std::string(kAutosaveRecordFileName), kRecordSizeLimit, files::Links::refuse);
  missing = text.missing();
  if (missing) return std::nullopt;
  try {
    if (!text) throw std::runtime_error(text.error().reason());
    const save::Json json = save::Json::parse(*text);
    const auto member = [&json](std::string_view key) {
      const save::Json* value = json.find(key);
      return value != nullptr && value->kind() == save::Json::Kind::string ? value->as_string() : std::string();
    };
    return Record{member("map_folder"), member("saved_sha256"), member("blank_map")};
  } catch (const std::exception& e) {
    VLK_LOG_DEBUG("editor.io", "{}: the autosave's record cannot be read ({}): it belongs to no map",
                  log::path_str(folder), log::untrusted(e.what(), 200));
    return std::nullopt;
  }
}

Look look_at(const fs::path& folder, const AutosaveOwner& owner) {
  if (!holds_av(folder)) return {};
  if (!owner.folder.empty()) {
    const files::Result<bool> same = files::try_same_entry(folder, owner.folder, files::Links::follow);
    if (same && *same) return {Claim::own, {}};
  }
  bool missing = false;
  const std::optional<Record> read = read_record(folder, missing);
  if (missing) return {Claim::legacy, {}};
  if (!read) return {Claim::foreign, {}};
  const Record& record = *read;
  if (!record.blank_id.empty()) {
    if (owner.folder.empty() && record.blank_id == owner.blank_id) return {Claim::own, record};
    // The id begins with the stamp of the process that made the map: once that process has
    // ended, nobody has the id any more.
    const std::size_t dash = record.blank_id.rfind('-');
    if (dash == std::string::npos) return {Claim::foreign, record};
    const std::optional<files::ProcessStamp> maker = files::ProcessStamp::parse(record.blank_id.substr(0, dash));
    return {maker && !files::process_alive(*maker) ? Claim::stale : Claim::foreign, record};
  }
  // A map folder that cannot be seen now (on a drive not mounted, say) may come back: its
  // autosave stays.
  return {same_folder(record.map_folder, owner.folder) ? Claim::own : Claim::foreign, record};
}

// The modification time of a folder's AV.DAT; none when it cannot be looked at.
std::optional<std::int64_t> av_time(const fs::path& folder) {
  const files::Result<files::PathInfo> av = files::try_look_at(folder / "AV.DAT", files::Links::follow);
  if (!av || av->kind != files::Kind::regular) return std::nullopt;
  return av->mtime_ns;
}

}  // namespace

AutosaveOwner AutosaveOwner::of_folder(const fs::path& folder) {
  std::error_code ec;
  fs::path absolute = fs::absolute(folder, ec);
  return AutosaveOwner{ec ? folder : absolute.lexically_normal(), {}};
}

AutosaveOwner AutosaveOwner::new_blank() {
  static std::atomic<std::uint64_t> made{0};
  return AutosaveOwner{{}, fmt::format("{}-{}", files::this_process().text(), ++made)};
}

std::optional<AutosaveRecord> read_autosave_record(const fs::path& folder) {
  if (!holds_av(folder)) return std::nullopt;
  bool missing = false;
  const std::optional<Record> record = read_record(folder, missing);
  if (!record) return std::nullopt;
  if (!record->map_folder.empty())
    return AutosaveRecord{AutosaveOwner::of_folder(record->map_folder), record->saved_sha256};
  if (!record->blank_id.empty()) return AutosaveRecord{AutosaveOwner{{}, record->blank_id}, {}};
  return std::nullopt;
}

EditorDirs editor_dirs(const fs::path& root) {
  const fs::path editor = root / "editor";
  return EditorDirs{editor / "maps", editor / "autosave"};
}

void sweep_editor_leftovers(const EditorDirs& dirs) {
  for (const fs::path& folder : {dirs.maps, dirs.autosave}) {
    // Either folder may be a link to a folder elsewhere (the player moved it): swept there.
    const files::Result<files::PathInfo> there = files::try_look_at(folder, files::Links::follow);
    if (!there || there->kind != files::Kind::folder) continue;
    const files::Result<std::size_t> swept = files::try_sweep_staging_in(folder);
    if (!swept) VLK_LOG_WARN("editor.io", "the leftovers of interrupted writes in {} stay: {}", log::path_str(folder),
                             swept.error().what());
  }
}

std::string folder_name(std::string_view name) {
  std::string out;
  for (const char c : formats::ascii_spelling(name, formats::LetterCase::lower)) {
    if (ascii_alnum(static_cast<unsigned char>(c))) {
      out.push_back(c);
    } else if (!out.empty() && out.back() != '-') {
      out.push_back('-');
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out.empty() ? std::string("map") : out;
}

fs::path Autosaver::named_folder(const Document& doc) const {
  return dir_ / folder_name(formats::game_name_to_utf8(doc.name()));
}

fs::path Autosaver::folder_for(const Document& doc, const AutosaveOwner& owner) const {
  const fs::path named = named_folder(doc);
  std::optional<fs::path> legacy;
  std::optional<fs::path> free;
  fs::path folder = named;
  // "_" is never part of a folder name that folder_name makes: no other name's autosave lies there.
  for (int n = 1; n <= kFreeNameTries; ++n) {
    folder = named;
    if (n > 1) folder += fmt::format("_{}", n);
    if (!refusal(folder).empty()) continue;
    const Claim claim = look_at(folder, owner).claim;
    if (claim == Claim::own) return folder;
    if (claim == Claim::legacy && !owner.folder.empty() && !legacy) legacy = folder;
    if ((claim == Claim::none || claim == Claim::stale) && !free) free = folder;
  }
  if (legacy) return *legacy;
  return free ? *free : folder;
}

std::optional<fs::path> Autosaver::find(const Document& doc, const AutosaveOwner& owner) const {
  const fs::path named = named_folder(doc);
  std::vector<fs::path> folders{named};
  for (int n = 2; n <= kFreeNameTries; ++n) {
    folders.push_back(named);
    folders.back() += fmt::format("_{}", n);
  }
  // The earlier release's name, unless a name without umlauts gave both the same folder.
  if (fs::path earlier = dir_ / folder_name(doc.name()); earlier != named) folders.push_back(earlier);
  std::optional<fs::path> legacy;
  for (const fs::path& folder : folders) {
    // (Asked when a map opens and when the Open dialog opens: the refusals are debug lines.)
    if (const std::string why = refusal(folder); !why.empty()) {
      VLK_LOG_DEBUG("editor.io", "{} {}: not offered as an autosave", log::path_str(folder), why);
      continue;
    }
    const Look look = look_at(folder, owner);
    if (look.claim == Claim::own) {
      // One autosave per map: an old one is not offered, nor another in its place.
      if (look.record.map_folder.empty() || look.record.saved_sha256 == doc.saved_hash()) return folder;
      VLK_LOG_DEBUG("editor.io", "{}: the map was saved after this autosave; not offered", log::path_str(folder));
      return std::nullopt;
    }
    if (look.claim == Claim::legacy && !legacy) legacy = folder;
  }
  // An earlier release's autosave named no map: it is offered for a map of its name that was not
  // saved after it, never for a blank map, which did not exist when it was written.
  if (!legacy || owner.folder.empty()) return std::nullopt;
  const std::optional<std::int64_t> taken = av_time(*legacy);
  const std::optional<std::int64_t> saved = av_time(owner.folder);
  if (taken && saved && *taken < *saved) {
    VLK_LOG_DEBUG("editor.io", "{}: older than the map's last save; not offered", log::path_str(*legacy));
    return std::nullopt;
  }
  return legacy;
}

bool Autosaver::save_now(Document& doc, const AutosaveOwner& owner) {
  if (doc.state_hash() == last_hash_ && owner == last_owner_) return true;
  const fs::path folder = folder_for(doc, owner);
  const std::string folder_text = log::path_str(folder);
  VLK_LOG_SCOPE("Autosaver::save_now", "folder={} hash={}", folder_text, doc.state_hash());
  const std::string name = log::untrusted(formats::game_name_to_utf8(doc.name()), 64);
  if (const fs::path named = named_folder(doc); folder != named) {
    std::string why = refusal(named);
    if (why.empty()) why = "holds the autosave of another map";
    VLK_LOG_WARN("editor.io", "{} {}: the autosave of '{}' goes to {} beside it", log::path_str(named), why, name,
                 folder_text);
  }
  const std::string record = record_text(owner, doc);
  // The map's files, the journal and the record replace the earlier autosave in one write: one
  // that fails before its files take their names keeps the earlier one whole, and one stopped
  // later is finished when the folder is next written or opened, so that no map's files stay
  // paired with another's journal.
  const std::string journal = doc.journal().to_jsonl();
  const std::vector<save::NamedFile> extra = {
      {std::string(kJournalFileName), std::vector<std::uint8_t>(journal.begin(), journal.end())},
      {std::string(kAutosaveRecordFileName), std::vector<std::uint8_t>(record.begin(), record.end())}};
  // The editor's window waits for no other program: a folder that one is writing into is
  // autosaved at the next round instead.
  save::WriteOptions options;
  options.wait = std::chrono::milliseconds(0);
  const save::IoReport report = doc.write_copy(folder, extra, options);
  if (report.refused == save::IoReport::Refusal::busy) {
    VLK_LOG_INFO("editor.io", "another program is writing into {}; the autosave of '{}' tries again at its next time",
                 folder_text, name);
    return false;
  }
  if (!report.ok()) {
    VLK_LOG_WARN("editor.io", "autosave to {} failed: {}", folder_text, log::untrusted(report.summary(), 512));
    return false;
  }
  last_hash_ = doc.state_hash();
  last_owner_ = owner;
  VLK_LOG_INFO("editor.io", "autosaved '{}' to {}", name, folder_text);
  return true;
}

void Autosaver::hand_over(const Document& doc, const AutosaveOwner& blank, const AutosaveOwner& saved) {
  if (!blank.folder.empty() || saved.folder.empty()) return;
  const fs::path folder = folder_for(doc, blank);
  if (look_at(folder, blank).claim != Claim::own) return;
  save::Json record = save::Json::object();
  record.set("map_folder", save::Json::string(saved.folder.string()));
  record.set("saved_sha256", save::Json::string(std::string()));
  try {
    files::write_file(folder / std::string(kAutosaveRecordFileName), record.dump(true), files::Links::refuse);
  } catch (const std::exception& e) {
    VLK_LOG_WARN("editor.io", "the autosave in {} stays that of the unsaved map: {}", log::path_str(folder),
                 log::untrusted(e.what(), 512));
    return;
  }
  if (last_owner_ == blank) last_owner_ = saved;
  VLK_LOG_INFO("editor.io", "the autosave in {} is now that of the map in {}", log::path_str(folder),
               log::path_str(saved.folder));
}

bool Autosaver::maybe_save(Document& doc, const AutosaveOwner& owner, Clock::time_point now) {
  if (!started_) {
    started_ = true;
    last_ = now;
    return false;
  }
  if (now - last_ < interval_) return false;
  if (!doc.dirty() || (doc.state_hash() == last_hash_ && owner == last_owner_) || doc.in_transaction()) return false;
  last_ = now;
  return save_now(doc, owner);
}

}  // namespace vlk::editor

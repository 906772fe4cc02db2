// The slot lists' summary of a save folder: which files it holds, whether they can be a save of
// this program, the game's date and name from AV.DAT, and the few facts of the sidecar that the
// lists show, read without loading the game.
#include <vlk/app/save_store/slot_folders.hpp>

#include <algorithm>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/save/av_codec.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/save/sidecar.hpp>
#include <vlk/save/sidecar_sections.hpp>
#include <vlk/sim/money.hpp>

namespace vlk::app {

namespace {

// Marks the row damaged with the reason, logged once: the lists show such a slot as damaged, and
// it is neither loaded nor written over without a question.
SlotInfo& damaged(SlotInfo& row, const std::string& shown, std::string reason) {
  VLK_LOG_WARN("app", "{}: {}; slot shown as damaged", shown, log::untrusted(reason, 512));
  row.used = false;
  row.damaged = true;
  row.problem = std::move(reason);
  return row;
}

char lower_ascii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower_ascii(x) == lower_ascii(y); });
}

// The entries of a save folder, listed once, as the save-set reader finds its files: a file's
// name in any letter case, the exact name first; it takes the first of them that is a regular
// file, following links.
class SlotEntries {
 public:
  struct Entry {
    std::string name;
    files::Kind kind = files::Kind::other;  // the entry itself
    bool regular = false;                   // a regular file, links followed
  };
  struct Found {
    const Entry* taken = nullptr;  // what the reader reads
    const Entry* first = nullptr;  // the first entry of the name in any case
  };

  explicit SlotEntries(const std::filesystem::path& folder) {
    for (const files::Entry& item : files::list_folder(folder)) {
      Entry entry;
      entry.name = item.name;
      entry.kind = item.kind;
      entry.regular = item.kind == files::Kind::regular;
      if (item.kind == files::Kind::link) {
        entry.regular = files::look_at(folder / item.name, files::Links::follow).kind == files::Kind::regular;
      }
      entries_.push_back(std::move(entry));
    }
  }

  Found find(std::string_view name) const {
    Found found;
    for (const Entry& entry : entries_) {
      if (entry.name == name) {
        found.first = &entry;
        if (entry.regular) found.taken = &entry;
        break;
      }
    }
    for (const Entry& entry : entries_) {
      if (!same_name(entry.name, name)) continue;
      if (found.first == nullptr) found.first = &entry;
      if (found.taken == nullptr && entry.regular) found.taken = &entry;
    }
    return found;
  }

 private:
  std::vector<Entry> entries_;
};

// Why the file the reader would take under the name cannot be used: it is a link (which could
// lead anywhere) or there is only something else than a regular file; empty when it is usable
// or absent.
std::string entry_problem(const SlotEntries::Found& found) {
  if (found.taken != nullptr) {
    return found.taken->kind == files::Kind::link ? found.taken->name + ": a symbolic link" : std::string();
  }
  if (found.first == nullptr) return {};
  const bool link = found.first->kind == files::Kind::link;
  return found.first->name + (link ? ": a symbolic link" : ": not a regular file");
}

bool json_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The scenario a remake-only save keeps in its sidecar, as save::hidden_scenario finds it, read
// as the bytes arrive: the top-level members are stepped over without being kept (a sidecar may
// hold up to 64 MiB), and only the hiding sections are kept and parsed. None when the text is no
// plain object of that kind (a key with an escape, a hiding section above 1 MiB): the whole
// sidecar is then parsed.
class HiddenScenarioSkim {
 public:
  void feed(std::string_view chunk) {
    for (std::size_t i = 0; i < chunk.size() && state_ != State::failed;) i = step(chunk, i);
  }

  std::optional<std::uint32_t> finish() const {
    if (state_ != State::done) return std::nullopt;
    save::Sidecar hiding;
    for (const auto& [key, value] : sections_) {
      try {
        hiding.unknown.set(key, save::Json::parse(value));
      } catch (const std::exception&) {
        return std::nullopt;
      }
    }
    return save::hidden_scenario(hiding);
  }

 private:
  enum class State { start, key_or_end, key, colon, value, body, after, done, failed };
  static constexpr std::size_t kKeptLimit = 1 << 20;

  // Handles the byte at `i` (or a run of them) and returns the index of the next one.
  std::size_t step(std::string_view chunk, std::size_t i) {
    const char c = chunk[i];
    switch (state_) {
      case State::start:
        if (json_blank(c)) return i + 1;
        state_ = c == '{' ? State::key_or_end : State::failed;
        return i + 1;
      case State::key_or_end:
        if (json_blank(c)) return i + 1;
        if (c == '}' && sections_.empty() && !had_member_) {
          state_ = State::done;
          return i + 1;
        }
        state_ = c == '"' ? State::key : State::failed;
        key_.clear();
        return i + 1;
      case State::key: {
        const std::size_t stop = chunk.find_first_of("\"\\", i);
        key_.append(chunk.substr(i, stop == std::string_view::npos ? std::string_view::npos : stop - i));
        if (stop == std::string_view::npos) return chunk.size();
        if (chunk[stop] == '\\' || key_.size() > 256) {
          state_ = State::failed;
          return stop;
        }
        state_ = State::colon;
        return stop + 1;
      }
      case State::colon:
        if (json_blank(c)) return i + 1;
        state_ = c == ':' ? State::value : State::failed;
        return i + 1;
      case State::value: {
        if (json_blank(c)) return i + 1;
        const auto hiding = save::hiding_keys();
        keep_ = std::find(hiding.begin(), hiding.end(), key_) != hiding.end();
        kept_.clear();
        depth_ = 0;
        in_string_ = false;
        escape_ = false;
        state_ = State::body;
        return i;
      }
      case State::body: return body(chunk, i);
      case State::after:
        if (json_blank(c)) return i + 1;
        if (c == ',') {
          state_ = State::key_or_end;
          had_member_ = true;
          return i + 1;
        }
        state_ = c == '}' ? State::done : State::failed;
        return i + 1;
      case State::done:
        state_ = json_blank(c) ? State::done : State::failed;
        return i + 1;
      case State::failed: break;
    }
    return chunk.size();
  }

  // One piece of a member's value: a run of string bytes, or one byte outside strings.
  std::size_t body(std::string_view chunk, std::size_t i) {
    const auto keep = [&](std::string_view bytes) {
      if (!keep_) return;
      kept_.append(bytes);
      if (kept_.size() > kKeptLimit) state_ = State::failed;
    };
    if (in_string_) {
      if (escape_) {
        escape_ = false;
        keep(chunk.substr(i, 1));
        return i + 1;
      }
      const std::size_t stop = chunk.find_first_of("\"\\", i);
      if (stop == std::string_view::npos) {
        keep(chunk.substr(i));
        return chunk.size();
      }
      keep(chunk.substr(i, stop + 1 - i));
      if (chunk[stop] == '\\') {
        escape_ = true;
      } else {
        in_string_ = false;
        if (depth_ == 0) end_value();
      }
      return stop + 1;
    }
    const char c = chunk[i];
    if (depth_ == 0 && (c == ',' || c == '}' || c == ']' || json_blank(c))) {
      // The end of a number or a literal: the byte belongs to what follows.
      if (kept_.empty() && !keep_started_) {
        state_ = State::failed;
        return i;
      }
      end_value();
      return i;
    }
    keep(chunk.substr(i, 1));
    keep_started_ = true;
    if (c == '"') {
      in_string_ = true;
    } else if (c == '{' || c == '[') {
      ++depth_;
    } else if (c == '}' || c == ']') {
      if (--depth_ == 0) end_value();
    }
    return i + 1;
  }

  void end_value() {
    if (keep_) {
      std::erase_if(sections_, [&](const auto& section) { return section.first == key_; });
      sections_.emplace_back(key_, std::move(kept_));
    }
    kept_.clear();
    keep_started_ = false;
    had_member_ = true;
    if (state_ == State::body) state_ = State::after;
  }

  State state_ = State::start;
  std::string key_;
  bool keep_ = false;
  bool keep_started_ = false;
  bool had_member_ = false;
  std::string kept_;
  std::size_t depth_ = 0;
  bool in_string_ = false;
  bool escape_ = false;
  std::vector<std::pair<std::string, std::string>> sections_;  // the last of each key wins
};

// The hidden scenario of the sidecar file, read in pieces through HiddenScenarioSkim; none when it
// cannot be found that way.
std::optional<std::uint32_t> skim_hidden_scenario(const std::filesystem::path& file) {
  try {
    const files::ReadableFile sidecar = files::open_for_reading(file, files::Links::refuse);
    if (sidecar.size > save::kSidecarSizeLimit) return std::nullopt;
    HiddenScenarioSkim skim;
    std::vector<std::uint8_t> chunk(65536);
    for (std::uint64_t at = 0;;) {
      const std::size_t n = files::read_at(sidecar, chunk, at, file);
      if (n == 0) break;
      at += n;
      // The file may grow while it is read.
      if (at > save::kSidecarSizeLimit) return std::nullopt;
      skim.feed(std::string_view(reinterpret_cast<const char*>(chunk.data()), n));
    }
    return skim.finish();
  } catch (const files::FileError&) {
    return std::nullopt;
  }
}

// The sidecar's facts for the row: its mods, flags and the scenario a remake-only save hides
// there (for the lists only that scenario). A sidecar that is too large or cannot be parsed only
// loses these facts, as when loading.
void read_sidecar_facts(SlotInfo& row, const std::filesystem::path& file, const std::string& shown,
                        SlotFacts facts) {
  if (facts == SlotFacts::list && !row.used) {
    if (const std::optional<std::uint32_t> scenario = skim_hidden_scenario(file)) {
      row.scenario = *scenario;
      row.used = row.scenario != 0;
      return;
    }
  }
  const files::Result<std::string> sidecar = files::try_read_file(file, save::kSidecarSizeLimit, files::Links::refuse);
  if (!sidecar) {
    VLK_LOG_DEBUG("app", "{}: VELKOR.JSON not readable for the slot list: {}", shown, sidecar.error().reason());
    return;
  }
  try {
    const save::Sidecar parsed = save::Sidecar::from_json_text(*sidecar);
    row.modded = !parsed.mods.empty();
    row.remake_only = parsed.remake_only;
    row.vanilla = parsed.mods.empty() && !parsed.remake_only && parsed.vanilla;
    if (!row.used) {
      row.scenario = save::hidden_scenario(parsed);
      row.used = row.scenario != 0;
    }
  } catch (const std::exception& e) {
    VLK_LOG_DEBUG("app", "{}: VELKOR.JSON not readable for the slot list: {}", shown, e.what());
  }
}

// read_slot_info without its guard: what keeps the folder from being looked at, listed or read
// throws files::FileError.
SlotInfo slot_info_of(const std::filesystem::path& folder, SlotFacts facts, const std::string& shown) {
  namespace fs = std::filesystem;
  SlotInfo row;
  fs::path place = folder;
  if (!place.has_filename()) place = place.parent_path();
  const files::Kind place_kind = files::kind_at(place);
  if (place_kind == files::Kind::missing) return row;
  // A save is a folder of its own: a link in its place could lead anywhere, and a file is no save.
  if (place_kind == files::Kind::link) return damaged(row, shown, "the slot is a symbolic link");
  if (place_kind != files::Kind::folder) return damaged(row, shown, "the slot is not a folder");

  const SlotEntries entries(place);
  const SlotEntries::Found av_entry = entries.find("AV.DAT");
  if (av_entry.first == nullptr) return row;
  if (std::string problem = entry_problem(av_entry); !problem.empty()) return damaged(row, shown, std::move(problem));
  const files::Result<std::string> av = files::try_read_file(place / av_entry.taken->name, save::kAvSize, files::Links::refuse);
  if (av.missing()) return row;
  if (!av) return damaged(row, shown, fmt::format("{}: {}", av_entry.taken->name, av.error().reason()));
  if (av->size() != save::kAvSize) {
    return damaged(row, shown,
                   fmt::format("{} has {} bytes, expected {}", av_entry.taken->name, av->size(), save::kAvSize));
  }
  // The game reads every file of the slot, in any letter case: the one it takes must be a regular
  // file of at most its table size, never a link (which could lead anywhere), a folder, a device or
  // a pipe; a file that is missing leaves a hole in the game.
  std::string missing;
  for (const save::FileSpec& spec : save::file_specs()) {
    const SlotEntries::Found found = entries.find(spec.name);
    if (std::string problem = entry_problem(found); !problem.empty()) return damaged(row, shown, std::move(problem));
    if (found.taken == nullptr) {
      if (missing.empty()) missing = fmt::format("{}: missing", spec.name);
      continue;
    }
    const files::PathInfo file = files::look_at(place / found.taken->name);
    const std::uint64_t size = file.size;
    if (file.kind == files::Kind::regular && size > spec.size) {
      return damaged(row, shown, fmt::format("{} has {} bytes, expected {}", found.taken->name, size, spec.size));
    }
  }
  const SlotEntries::Found sidecar_entry = entries.find(save::kSidecarFileName);
  for (const SlotEntries::Found& found :
       {sidecar_entry, entries.find(save::kSaveMarker), entries.find(save::kMapMarker)}) {
    if (std::string problem = entry_problem(found); !problem.empty()) return damaged(row, shown, std::move(problem));
  }
  try {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(av->data()),
                                              av->size());
    const save::AvImage image = save::decode_av(bytes);
    row.scenario = image.word(0);
    row.used = row.scenario != 0;
    const sim::GameState& s = image.state;
    row.year = s.year;
    row.month = s.month;
    row.day = s.day;
    row.hour = s.hour;
    row.minute = s.sub_tick > 299 ? 0 : static_cast<std::uint16_t>(s.sub_tick / 5);
    row.name = image.name();
    row.company_value = s.capital[sim::economy::month_column(s.month)];
  } catch (const std::exception& e) {
    return damaged(row, shown, fmt::format("AV.DAT cannot be decoded ({})", e.what()));
  }
  // The lists show nothing of the sidecar but the scenario that a remake-only save keeps there:
  // they leave a sidecar of up to 64 MiB unread unless AV.DAT hides the scenario, and then parse
  // only the sections that hold it.
  const bool read_sidecar = sidecar_entry.taken != nullptr && (facts == SlotFacts::all || !row.used);
  if (read_sidecar) read_sidecar_facts(row, place / sidecar_entry.taken->name, shown, facts);
  if (row.used && !missing.empty()) return damaged(row, shown, std::move(missing));
  return row;
}

}  // namespace

SlotInfo read_slot_info(const std::filesystem::path& folder, SlotFacts facts) {
  const std::string shown = log::path_str(folder);
  // A slot that cannot be looked at, listed or read (no permission on the saves folder or on the
  // slot, no descriptor left) is listed as damaged with the system's reason: the lists go on,
  // and it is neither loaded nor written over without a question.
  SlotInfo row;
  try {
    return slot_info_of(folder, facts, shown);
  } catch (const files::FileError& e) {
    return damaged(row, shown, e.what());
  } catch (const std::exception& e) {
    return damaged(row, shown, fmt::format("cannot be read ({})", e.what()));
  }
}

ListedSlotFolder read_listed_slot(const std::filesystem::path& slot_folder) {
  ListedSlotFolder out;
  out.folder = slot_folder_to_read(slot_folder);
  out.info = read_slot_info(out.folder, SlotFacts::list);
  const files::Result<files::PathInfo> place = files::try_look_at(out.folder);
  out.real_folder = place && place->kind == files::Kind::folder;
  if (out.real_folder && (out.info.used || out.info.damaged)) out.meta = read_slot_meta(out.folder);
  return out;
}

}  // namespace vlk::app

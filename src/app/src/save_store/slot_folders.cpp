// The slot folders: their names, SLOT.JSON, THUMB.PNG, the time stamps, the atomic replacement of
// a slot folder with its repair, and the choice of the autosave folder.
#include <vlk/app/save_store/slot_folders.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include <vlk/content/png_decode.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/formats/png.hpp>
#include <vlk/save/json.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/save/sidecar.hpp>

namespace vlk::app {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kThumbFirstRow = 6;
constexpr std::size_t kThumbRgbaBytes = std::size_t{kThumbWidth} * kThumbHeight * 4;

std::string text_member(const save::Json& object, std::string_view key, std::size_t limit) {
  const save::Json* value = object.find(key);
  if (value == nullptr || value->kind() != save::Json::Kind::string) return {};
  return value->as_string().substr(0, limit);
}

std::int64_t int_member(const save::Json& object, std::string_view key) {
  const save::Json* value = object.find(key);
  return value == nullptr ? 0 : value->as_int(0);
}

// A member read over the whole unsigned 64-bit range that it is written in: decimal digits alone
// whose value fits; 0 for anything else (a negative number, a fraction, a larger number, another
// type, none).
std::uint64_t unsigned_member(const save::Json& object, std::string_view key) {
  const save::Json* value = object.find(key);
  if (value == nullptr || value->kind() != save::Json::Kind::number) return 0;
  const std::string& text = value->as_string();
  if (text.empty()) return 0;
  std::uint64_t out = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (out > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return 0;
    out = out * 10 + digit;
  }
  return out;
}

// The folder path with `suffix` appended to its last component.
fs::path sibling(const fs::path& folder, std::string_view suffix) {
  fs::path path = folder;
  if (!path.has_filename()) path = path.parent_path();
  path.replace_filename(path.filename().native() + std::string(suffix));
  return path;
}

bool fail(const fs::path& folder, const std::string& text, std::string* error) {
  VLK_LOG_ERROR("app", "save to {} failed: {}", log::path_str(folder), log::untrusted(text, 1024));
  if (error != nullptr) *error = text;
  return false;
}

// A field of digits with one optional leading minus, all of it used; -1 when it fails.
std::int64_t stamp_field(std::string_view text) {
  bool minus = false;
  if (!text.empty() && text.front() == '-') {
    minus = true;
    text.remove_prefix(1);
  }
  if (text.empty()) return -1;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return minus ? -value : value;
}

}  // namespace

fs::path slot_path(const UserDirs& dirs, SlotId id) {
  switch (id.kind) {
    case SlotKind::autosave: return dirs.autosave_folder(id.index);
    case SlotKind::quick: return dirs.quick_folder();
    case SlotKind::player: break;
  }
  return dirs.slot_folder(id.index);
}

// ---- SLOT.JSON ----

// Version 2 holds label and map name as UTF-8; version 1 (or none) held the game's own bytes
// unconverted, which read back as they are.
constexpr std::int64_t kSlotMetaVersion = 2;

std::string slot_meta_to_json(const SlotMeta& meta) {
  save::Json o = save::Json::object();
  o.set("version", save::Json::number(kSlotMetaVersion));
  o.set("label", save::Json::string(formats::game_name_to_utf8(meta.label)));
  o.set("map_name", save::Json::string(formats::game_name_to_utf8(meta.map_name)));
  o.set("company_value", save::Json::number(meta.company_value));
  o.set("saved_at", save::Json::string(meta.saved_at));
  o.set("sequence", save::Json::raw_number(fmt::format("{}", meta.sequence)));
  return o.dump(true);
}

std::optional<SlotMeta> slot_meta_from_json(std::string_view text) {
  save::Json value;
  try {
    value = save::Json::parse(text);
  } catch (const formats::FormatError& e) {
    VLK_LOG_DEBUG("app", "SLOT.JSON not readable: {}", log::untrusted(e.what(), 512));
    return std::nullopt;
  }
  if (!value.is_object()) return std::nullopt;
  SlotMeta meta;
  const bool utf8 = int_member(value, "version") >= kSlotMetaVersion;
  const auto game_text = [&](std::string_view key) {
    if (!utf8) return text_member(value, key, kSlotTextLimit);
    return formats::utf8_to_game_name(text_member(value, key, std::string::npos)).substr(0, kSlotTextLimit);
  };
  meta.label = game_text("label");
  meta.map_name = game_text("map_name");
  meta.saved_at = text_member(value, "saved_at", std::string::npos);
  meta.company_value = int_member(value, "company_value");
  meta.sequence = unsigned_member(value, "sequence");
  return meta;
}

std::optional<SlotMeta> read_slot_meta(const fs::path& folder) {
  try {
    const files::Result<std::string> file =
        files::try_read_file(folder / kSlotMetaFile, kSlotMetaSizeLimit, files::Links::refuse);
    if (file) return slot_meta_from_json(*file);
    if (file.missing()) return std::nullopt;
    if (const files::Result<files::PathInfo> info = files::try_look_at(folder / kSlotMetaFile);
        info && info->kind == files::Kind::regular && info->size > kSlotMetaSizeLimit) {
      VLK_LOG_WARN("app", "{}: SLOT.JSON has {} bytes; ignored", log::path_str(folder), info->size);
      return std::nullopt;
    }
    VLK_LOG_DEBUG("app", "{}: SLOT.JSON not read: {}", log::path_str(folder), file.error().reason());
  } catch (const std::exception& e) {
    // Out of memory for the record or its text: the slot is listed without it.
    VLK_LOG_DEBUG("app", "{}: SLOT.JSON not read: {}", log::path_str(folder), e.what());
  }
  return std::nullopt;
}

// ---- THUMB.PNG ----

std::vector<std::uint8_t> make_thumbnail_png(const ThumbColour& colour, const formats::Palette& palette) {
  if (!colour) throw std::invalid_argument("make_thumbnail_png: no colour function");
  std::vector<std::uint8_t> rgba;
  rgba.reserve(kThumbRgbaBytes);
  for (std::uint32_t r = 0; r < kThumbHeight; ++r) {
    const std::int32_t y = kThumbFirstRow + 2 * static_cast<std::int32_t>(r);
    for (std::uint32_t c = 0; c < kThumbWidth; ++c) {
      const formats::Rgb& rgb = palette.colors[colour(2 * static_cast<std::int32_t>(c), y)];
      rgba.insert(rgba.end(), {rgb.r, rgb.g, rgb.b, 255});
    }
  }
  return formats::encode_png_rgba(kThumbWidth, kThumbHeight, rgba);
}

namespace {

ThumbRgb thumbnail_of(const fs::path& folder, std::uint32_t width, std::uint32_t height) {
  ThumbRgb out;
  const fs::path path = folder / kSlotThumbFile;
  const files::Result<std::string> file = files::try_read_file(path, kThumbSizeLimit, files::Links::refuse);
  if (!file) {
    if (!file.missing()) VLK_LOG_DEBUG("app", "{}: thumbnail not readable: {}", log::path_str(folder), file.error().reason());
    return out;
  }
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file->data()),
                                            file->size());
  content::DecodedPng png;
  try {
    png = content::decode_png(bytes, log::path_str(path),
                              content::PngExpect{kThumbWidth, kThumbHeight, std::uint64_t{kThumbWidth} * kThumbHeight});
  } catch (const formats::FormatError& e) {
    VLK_LOG_DEBUG("app", "{}: thumbnail not readable: {}", log::path_str(folder), log::untrusted(e.what(), 512));
    return out;
  }
  if (!png.true_colour() || png.rgba.size() != kThumbRgbaBytes) {
    VLK_LOG_DEBUG("app", "{}: thumbnail is not a true-colour {}x{} picture; ignored", log::path_str(folder),
                  kThumbWidth, kThumbHeight);
    return out;
  }
  out.width = width;
  out.height = height;
  out.rgb.reserve(std::size_t{width} * height * 3);
  for (std::uint64_t y = 0; y < height; ++y) {
    const std::uint64_t sy = y * kThumbHeight / height;
    for (std::uint64_t x = 0; x < width; ++x) {
      const std::uint64_t sx = x * kThumbWidth / width;
      const std::size_t at = static_cast<std::size_t>((sy * kThumbWidth + sx) * 4);
      out.rgb.insert(out.rgb.end(), {png.rgba[at], png.rgba[at + 1], png.rgba[at + 2]});
    }
  }
  return out;
}

}  // namespace

ThumbRgb read_thumbnail(const fs::path& folder, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return {};
  try {
    return thumbnail_of(folder, width, height);
  } catch (const std::exception& e) {
    // Out of memory for the picture or its scaled pixels: the row goes without it.
    VLK_LOG_DEBUG("app", "{}: thumbnail not readable: {}", log::path_str(folder), e.what());
  }
  return {};
}

// ---- time stamps ----

std::string utc_timestamp() {
  namespace chr = std::chrono;
  const chr::sys_seconds now = chr::floor<chr::seconds>(chr::system_clock::now());
  const chr::sys_days today = chr::floor<chr::days>(now);
  const chr::year_month_day date{today};
  const chr::hh_mm_ss time{now - today};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count());
}

std::string local_timestamp(std::string_view utc) {
  if (utc.size() != 20 || utc[4] != '-' || utc[7] != '-' || utc[10] != 'T' || utc[13] != ':' || utc[16] != ':' ||
      utc[19] != 'Z')
    return {};
  const std::int64_t year = stamp_field(utc.substr(0, 4));
  const std::int64_t month = stamp_field(utc.substr(5, 2));
  const std::int64_t day = stamp_field(utc.substr(8, 2));
  const std::int64_t hour = stamp_field(utc.substr(11, 2));
  const std::int64_t minute = stamp_field(utc.substr(14, 2));
  const std::int64_t second = stamp_field(utc.substr(17, 2));
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 60)
    return {};
  // The proleptic Gregorian day counted from 1970-01-01; a day past the month's end counts on.
  namespace chr = std::chrono;
  const chr::sys_days first{chr::year{static_cast<int>(year)} / chr::month{static_cast<unsigned>(month)} / 1};
  const chr::sys_seconds moment = first + chr::days{day - 1} + chr::hours{hour} + chr::minutes{minute} +
                                  chr::seconds{second};
  const auto t = static_cast<std::time_t>(moment.time_since_epoch().count());
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr) return {};
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec);
}

// ---- atomic writing and repair ----
//
// A write stages the new save in a hidden sibling of the slot (files::staging_path with the word
// "new") and puts it in the slot's place through files::FolderReplacer: the two names are
// exchanged in one step or, where the file system cannot, the old save steps aside under the word
// "old" first. The writer's id and start time in the names say whose work it is: the repair
// removes or restores only the folders of writers that are gone (or its own: this process writes
// one slot at a time and repairs only between its writes), never the work of another program
// writing at the same moment.
// Earlier releases used "<slot>.new" and "<slot>.old"; those are still repaired.

namespace {

// The slot folder as one named entry (a trailing separator dropped).
fs::path slot_entry(const fs::path& folder) {
  fs::path path = folder;
  if (!path.has_filename()) path = path.parent_path();
  return path;
}

bool slot_missing(const fs::path& slot) { return files::kind_at(slot) == files::Kind::missing; }

// The old save that an interrupted write moved aside, to be put back when the slot is missing:
// a real folder (never a file or a link), the newest of this release's and the earlier name.
std::optional<fs::path> restorable_aside(const fs::path& slot) {
  std::optional<fs::path> best;
  std::int64_t best_time = 0;
  std::vector<fs::path> candidates = files::staging_leftovers(slot, "old");
  candidates.push_back(sibling(slot, ".old"));
  for (const fs::path& candidate : candidates) {
    const files::PathInfo aside = files::look_at(candidate);
    if (aside.kind != files::Kind::folder) continue;
    if (!best || aside.mtime_ns > best_time) {
      best = candidate;
      best_time = aside.mtime_ns;
    }
  }
  return best;
}

}  // namespace

fs::path slot_folder_to_read(const fs::path& folder) {
  try {
    const fs::path slot = slot_entry(folder);
    if (slot_missing(slot)) {
      if (std::optional<fs::path> aside = restorable_aside(slot)) return *aside;
    }
  } catch (const files::FileError& e) {
    // What cannot be looked at is read (and listed as damaged) under the slot's own name.
    VLK_LOG_DEBUG("app", "save slot {}: no save moved aside is looked for: {}", log::path_str(folder), e.what());
  }
  return folder;
}

namespace {

// recover_slot without its guard: what keeps the slot or its siblings from being looked at or
// listed throws files::FileError, with `repaired` telling what was done until then.
void repair_slot(const fs::path& folder, bool& repaired) {
  const fs::path slot = slot_entry(folder);
  if (slot_missing(slot)) {
    if (const std::optional<fs::path> aside = restorable_aside(slot)) {
      try {
        files::rename_entry(*aside, slot);
        VLK_LOG_WARN("app", "save slot {}: an interrupted write was undone (the previous save is back)",
                     log::path_str(folder));
        repaired = true;
      } catch (const files::FileError& e) {
        VLK_LOG_ERROR("app", "save slot {}: cannot restore {}: {}", log::path_str(folder), log::path_str(*aside),
                      e.reason());
      }
    }
  }
  // Half-written new saves, and old saves whose removal was cut short; the earlier release's
  // "<slot>.new" is one of them (a link is removed, never followed).
  std::vector<fs::path> stale = files::staging_leftovers(slot, "new");
  if (!slot_missing(slot)) {
    const std::vector<fs::path> old = files::staging_leftovers(slot, "old");
    stale.insert(stale.end(), old.begin(), old.end());
  }
  if (const fs::path legacy_new = sibling(slot, ".new"); files::kind_at(legacy_new) != files::Kind::missing) {
    stale.push_back(legacy_new);
  }
  for (const fs::path& path : stale) {
    // Only a leftover that went counts as repaired; one that stays waits for a later repair.
    if (const files::Result<void> gone = files::try_remove_tree(path); gone) {
      VLK_LOG_INFO("app", "save slot {}: a leftover half-written folder was removed", log::path_str(folder));
      repaired = true;
    } else {
      VLK_LOG_WARN("app", "save slot {}: the leftover folder {} cannot be removed: {}", log::path_str(folder),
                   log::path_str(path), gone.error().what());
    }
  }
  // The temporary files of a writer that was stopped while it wrote the slot's files in place (a
  // Classic save): a real slot folder only, never through a link.
  if (files::kind_at(slot) == files::Kind::folder) {
    const files::Result<std::size_t> swept = files::try_sweep_temporaries(slot);
    if (!swept) VLK_LOG_WARN("app", "save slot {}: {}", log::path_str(folder), swept.error().what());
    if (swept && *swept > 0) repaired = true;
  }
}

}  // namespace

bool recover_slot(const fs::path& folder) {
  bool repaired = false;
  try {
    repair_slot(folder, repaired);
  } catch (const files::FileError& e) {
    // A slot that cannot be looked at is not repaired now: its reading says why, and a later
    // repair (before its next load or write) tries again.
    VLK_LOG_WARN("app", "save slot {}: cannot be repaired: {}", log::path_str(folder), e.what());
  }
  return repaired;
}

namespace {

std::string upper_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string_view entry_word(files::Kind kind) noexcept {
  switch (kind) {
    case files::Kind::regular: return "file";
    case files::Kind::folder: return "folder";
    case files::Kind::link: return "symbolic link";
    default: return "entry";
  }
}

// The word with its article: "a file", "an entry".
std::string a_entry_word(files::Kind kind) {
  const std::string_view word = entry_word(kind);
  return fmt::format("{} {}", word.front() == 'e' ? "an" : "a", word);
}

// Whether a name (in upper case) is one of a save's own: a file of the save set (the DOS game's
// files, the marker, the sidecar) or of the program's slot (SLOT.JSON, THUMB.PNG).
bool save_own_name(std::string_view key) {
  if (key == kSlotMetaFile || key == kSlotThumbFile || key == save::kSidecarFileName || key == save::kSaveMarker ||
      key == save::kMapMarker) {
    return true;
  }
  const std::span<const save::FileSpec> specs = save::file_specs();
  return std::any_of(specs.begin(), specs.end(), [&](const save::FileSpec& spec) { return key == spec.name; });
}

// The entries of the slot that the new save does not hold again, in any letter case: what the
// player put there (notes, a link) goes with the previous save. A save's own file that the new
// save lacks (a Classic save over a Modern one has no SLOT.JSON and THUMB.PNG) is the previous
// save's and goes unnamed.
std::vector<files::Entry> entries_that_go(const fs::path& slot, const fs::path& staged) {
  std::vector<files::Entry> out;
  if (files::kind_at(slot) != files::Kind::folder) return out;
  std::vector<std::string> kept;
  for (const files::Entry& entry : files::list_folder(staged)) kept.push_back(upper_name(entry.name));
  for (files::Entry& entry : files::list_folder(slot)) {
    const std::string key = upper_name(entry.name);
    if (save_own_name(key) || std::find(kept.begin(), kept.end(), key) != kept.end()) continue;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

bool write_slot_atomic(const fs::path& folder, const SlotWriter& write, const std::optional<SlotMeta>& meta,
                       std::span<const std::uint8_t> thumbnail, std::string* error) {
  const std::optional<std::string> meta_json = meta ? std::optional(slot_meta_to_json(*meta)) : std::nullopt;
  return write_slot_files(folder, write, meta_json, thumbnail, error);
}

bool write_slot_files(const fs::path& folder, const SlotWriter& write, const std::optional<std::string>& meta_json,
                      std::span<const std::uint8_t> thumbnail, std::string* error) {
  (void)recover_slot(folder);
  const fs::path slot = slot_entry(folder);

  // Something else than a folder in the slot's place (a file, a link: a damaged slot that the
  // player agreed to write over) is replaced as it is, never written through.
  std::optional<files::FolderReplacer> replacer;
  try {
    replacer.emplace(slot, true);
  } catch (const files::FileError& e) {
    return fail(folder, fmt::format("cannot create the new save beside {}: {}", log::path_str(slot), e.reason()),
                error);
  }
  const fs::path& staged = replacer->staging();

  save::IoReport report;
  if (write) {
    report = write(staged);
  } else {
    report.issues.push_back(
        save::FileIssue{log::path_str(staged), save::IssueKind::unreadable, 0, 0, "no writer for the save", {}});
  }
  if (!report.ok()) return fail(folder, report.summary(), error);

  if (meta_json) {
    try {
      files::write_file(staged / kSlotMetaFile, *meta_json, files::Links::refuse);
    } catch (const files::FileError& e) {
      return fail(folder, fmt::format("cannot write SLOT.JSON: {}", e.reason()), error);
    }
    if (!thumbnail.empty()) {
      try {
        files::write_file(staged / kSlotThumbFile, thumbnail, files::Links::refuse);
      } catch (const files::FileError& e) {
        VLK_LOG_WARN("app", "save to {}: no thumbnail: {}", log::path_str(folder), log::untrusted(e.what(), 512));
      }
    }
  }

  // The slot never goes missing where the file system exchanges the two names at once; elsewhere
  // the old save steps aside first, which recover_slot puts back after a crash.
  const std::vector<files::Entry> going = entries_that_go(slot, staged);
  try {
    replacer->commit();
  } catch (const files::FileError& e) {
    return fail(folder, fmt::format("cannot put the new save in place: {}", e.reason()), error);
  }
  for (const files::Entry& entry : going) {
    VLK_LOG_WARN("app", "save slot {}: the {} '{}' in it is no part of a save and went with the previous save",
                 log::path_str(folder), entry_word(entry.kind), log::untrusted(entry.name, 256));
  }
  // The previous save that an earlier release left beside the slot goes with this write: the new
  // save is in place. Only a folder is that release's; anything else of that name is left alone.
  const fs::path legacy_old = sibling(slot, ".old");
  if (const files::Result<files::PathInfo> there = files::try_look_at(legacy_old);
      there && there->kind == files::Kind::folder) {
    if (const files::Result<void> gone = files::try_remove_tree(legacy_old); gone) {
      VLK_LOG_INFO("app", "save slot {}: the previous save {} that an earlier write left beside it was removed",
                   log::path_str(folder), log::path_str(legacy_old));
    } else {
      VLK_LOG_WARN("app", "save slot {}: the previous save {} that an earlier write left beside it cannot be removed: {}",
                   log::path_str(folder), log::path_str(legacy_old), gone.error().what());
    }
  }
  VLK_LOG_INFO("app", "save written atomically to {}", log::path_str(folder));
  return true;
}

void sweep_slot_leftovers(const fs::path& saves) {
  // An old save moved aside from a slot that is missing now goes back first; the repair of that
  // slot removes its other leftovers with it.
  for (const files::StrandedAside& stranded : files::stranded_asides_in(saves)) (void)recover_slot(stranded.target);
  for (const fs::path& path : files::staging_leftovers_in(saves)) {
    if (files::try_remove_tree(path)) {
      VLK_LOG_INFO("app", "saves: removed {}, left by an interrupted write", log::path_str(path));
    } else {
      VLK_LOG_WARN("app", "saves: {}, left by an interrupted write, cannot be removed", log::path_str(path));
    }
  }
  // The temporary files that a stopped writer left inside a slot folder (one written in place);
  // the slots are the real folders of the saves folder, a link there is not entered.
  for (const files::Entry& entry : files::list_folder(saves)) {
    if (entry.kind != files::Kind::folder || entry.name.starts_with('.')) continue;
    const files::Result<std::size_t> swept = files::try_sweep_temporaries(saves / entry.name);
    if (!swept) VLK_LOG_WARN("app", "saves: {}", swept.error().what());
  }
}

namespace {

constexpr std::uint64_t kTopSequence = std::numeric_limits<std::uint64_t>::max();

// The sequence of the next autosave: one more than the highest on disk. At the top of the range
// (only a record written by hand gets there: one autosave a game month never does) it stays at
// the top rather than wrap to 0, which would make the newest autosave the oldest and send every
// later one into its folder; the folders at the top are then told apart by when their records
// were written (see `older`), so the three still take their turns.
std::uint64_t next_sequence(std::uint64_t highest) noexcept { return highest == kTopSequence ? highest : highest + 1; }

struct SeenAutosave {
  std::uint32_t index = 0;
  bool free = false;
  std::uint64_t sequence = 0;
  std::int64_t written_ns = 0;  // when its SLOT.JSON was last written; 0 when that cannot be told
};

// Whether the autosave in `a` is older than the one in `b`: the lower sequence; at equal
// sequences neither (the lower number goes first), except at the top of the range, where the
// sequence no longer grows and the record written earlier is the older.
bool older(const SeenAutosave& a, const SeenAutosave& b) noexcept {
  if (a.sequence != b.sequence) return a.sequence < b.sequence;
  return a.sequence == kTopSequence && a.written_ns < b.written_ns;
}

// Whether the folder holds an AV.DAT, found in any letter case as the save-set reader finds it;
// true when the folder cannot be listed (its reading then says why it cannot be used).
bool holds_av(const fs::path& folder) {
  const files::Result<std::vector<files::Entry>> listed = files::try_list_folder(folder);
  return !listed || files::find_ignoring_case(*listed, "AV.DAT") != nullptr;
}

}  // namespace

AutosaveChoice choose_autosave(const UserDirs& dirs, const std::array<bool, 3>& avoid) {
  std::vector<SeenAutosave> usable;
  AutosaveChoice choice;
  std::uint64_t highest = 0;
  for (std::uint32_t n = 1; n <= 3; ++n) {
    const fs::path folder = dirs.autosave_folder(n);
    try {
      (void)recover_slot(folder);
      // What cannot be looked at (the saves folder may not be searched) is read as a damaged
      // slot below, which says why.
      const files::Result<files::PathInfo> place = files::try_look_at(folder);
      const files::Kind kind = place ? place->kind : files::Kind::other;
      if (place && kind != files::Kind::missing && kind != files::Kind::folder) {
        // A file, a link (never read through), a pipe: nothing an autosave may take.
        choice.passed_over.push_back(
            {n, fmt::format("AUTO{:02} is {}, not an autosave folder", n, a_entry_word(kind))});
        continue;
      }
      if (place && (kind == files::Kind::missing || !holds_av(folder))) {
        usable.push_back({n, true, 0, 0});
        continue;
      }
      // A folder that holds a save, damaged or not, counts for the sequence: the next autosave
      // must be newer than every one on disk.
      const std::optional<SlotMeta> meta = read_slot_meta(folder);
      const std::uint64_t sequence = meta ? meta->sequence : 0;
      highest = std::max(highest, sequence);
      const SlotInfo info = read_slot_info(folder, SlotFacts::list);
      if (info.damaged) {
        // Only a player who agreed writes over a damaged slot.
        choice.passed_over.push_back({n, fmt::format("AUTO{:02} is damaged: {}", n, info.problem)});
        continue;
      }
      const files::Result<files::PathInfo> record = files::try_look_at(folder / kSlotMetaFile);
      usable.push_back({n, false, sequence, record ? record->mtime_ns : 0});
    } catch (const std::exception& e) {
      // Out of memory on the way: the folder is passed over with what failed.
      choice.passed_over.push_back({n, fmt::format("AUTO{:02} cannot be read: {}", n, e.what())});
    }
  }
  // The first free folder, else the oldest autosave; a folder whose last write failed is passed
  // over while another can be had.
  const auto pick = [&](bool avoided) -> const SeenAutosave* {
    const SeenAutosave* best = nullptr;
    for (const SeenAutosave& seen : usable) {
      if (avoid[seen.index - 1] != avoided) continue;
      if (seen.free) return &seen;
      if (best == nullptr || older(seen, *best)) best = &seen;
    }
    return best;
  };
  const SeenAutosave* chosen = pick(false);
  if (chosen == nullptr) chosen = pick(true);
  if (chosen != nullptr) choice.target = AutosaveTarget{chosen->index, next_sequence(highest)};
  return choice;
}

AutosaveTarget next_autosave(const UserDirs& dirs) {
  const AutosaveChoice choice = choose_autosave(dirs);
  return choice.target.value_or(AutosaveTarget{0, 0});
}

bool autosave_due(AutosaveMode mode, std::uint32_t month) noexcept {
  switch (mode) {
    case AutosaveMode::monthly: return true;
    case AutosaveMode::quarterly: return month == 1 || month == 4 || month == 7 || month == 10;
    case AutosaveMode::off: break;
  }
  return false;
}

}  // namespace vlk::app

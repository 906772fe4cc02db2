// Save slots: folder names, SLOT.JSON, THUMB.PNG, the time stamps and the short money text, the
// atomic replacement of a slot folder with its repair, and the choice of the autosave folder.
#include <vlk/app/save_store/save_store.hpp>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include <vlk/content/png_decode.hpp>
#include <vlk/core/bounded_file.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/formats/png.hpp>
#include <vlk/formats/replace_folder.hpp>
#include <vlk/formats/write_file.hpp>
#include <vlk/save/json.hpp>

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

bool present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

void remove_all_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

// The folder's entry and the renames in it reach the disk.
void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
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

// Days from 1970-01-01 to the proleptic Gregorian date; a day past the month's end counts on.
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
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
  const std::int64_t sequence = int_member(value, "sequence");
  meta.sequence = sequence < 0 ? 0 : static_cast<std::uint64_t>(sequence);
  return meta;
}

std::optional<SlotMeta> read_slot_meta(const fs::path& folder) {
  const BoundedFile file = read_bounded_file(folder / kSlotMetaFile, kSlotMetaSizeLimit, FileLinks::refuse);
  if (file) return slot_meta_from_json(*file.bytes);
  if (file.missing) return std::nullopt;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(folder / kSlotMetaFile, ec);
  if (!ec && status.type() == fs::file_type::regular) {
    const std::uintmax_t size = fs::file_size(folder / kSlotMetaFile, ec);
    if (!ec && size > kSlotMetaSizeLimit) {
      VLK_LOG_WARN("app", "{}: SLOT.JSON has {} bytes; ignored", log::path_str(folder), size);
      return std::nullopt;
    }
  }
  VLK_LOG_DEBUG("app", "{}: SLOT.JSON not read: {}", log::path_str(folder), file.reason);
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

ThumbRgb read_thumbnail(const fs::path& folder, std::uint32_t width, std::uint32_t height) {
  ThumbRgb out;
  if (width == 0 || height == 0) return out;
  const fs::path path = folder / kSlotThumbFile;
  const BoundedFile file = read_bounded_file(path, kThumbSizeLimit, FileLinks::refuse);
  if (!file) {
    if (!file.missing) VLK_LOG_DEBUG("app", "{}: thumbnail not readable: {}", log::path_str(folder), file.reason);
    return out;
  }
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file.bytes->data()),
                                            file.bytes->size());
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

// ---- time stamps and money ----

std::string utc_timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (::gmtime_r(&now, &tm) == nullptr) return {};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec);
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
  const std::int64_t moment = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  const auto t = static_cast<std::time_t>(moment);
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr) return {};
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec);
}

std::string compact_money(std::int64_t value) {
  const double a = static_cast<double>(value) * 10.0;
  const double size = std::fabs(a);
  if (size < 10000.0) return fmt::format("{}", static_cast<std::int64_t>(a));
  if (size < 1000000.0) return fmt::format("{}K", static_cast<std::int64_t>(a / 1000.0));
  if (size < 1000000000.0) return fmt::format("{:.1f}M", a / 1000000.0);
  return fmt::format("{:.1f}B", a / 1000000000.0);
}

// ---- atomic writing and repair ----
//
// A write stages the new save in ".<slot>.new-<pid>-<n>" beside the slot and, where the file
// system cannot exchange two names, moves the old save aside to ".<slot>.old-<pid>-<n>". The
// process id in the name says whose work it is: the repair removes or restores only the folders
// of processes that are gone (or its own: no write of this process runs while it repairs), never
// the work of another program writing at the same moment. Earlier releases used "<slot>.new" and
// "<slot>.old"; those are still repaired.

namespace {

// The slot folder as one named entry (a trailing separator dropped).
fs::path slot_entry(const fs::path& folder) {
  fs::path path = folder;
  if (!path.has_filename()) path = path.parent_path();
  return path;
}

fs::path staging_name(const fs::path& slot, std::string_view word, std::uint64_t n) {
  return slot.parent_path() / fmt::format(".{}.{}-{}-{}", slot.filename().string(), word, ::getpid(), n);
}

// The process id in a staging name ".<slot>.<word>-<pid>-<n>" of this slot; 0 for other names.
pid_t staging_pid(std::string_view entry, std::string_view slot, std::string_view word) {
  const std::string prefix = fmt::format(".{}.{}-", slot, word);
  if (!entry.starts_with(prefix)) return 0;
  entry.remove_prefix(prefix.size());
  const std::size_t dash = entry.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == entry.size()) return 0;
  std::int64_t pid = 0;
  for (const char c : entry.substr(0, dash)) {
    if (c < '0' || c > '9' || pid > std::numeric_limits<pid_t>::max() / 10) return 0;
    pid = pid * 10 + (c - '0');
  }
  for (const char c : entry.substr(dash + 1)) {
    if (c < '0' || c > '9') return 0;
  }
  return pid > 0 && pid <= std::numeric_limits<pid_t>::max() ? static_cast<pid_t>(pid) : 0;
}

// Whether the staging folders of the process may be repaired: it is this process, or it is gone.
bool process_gone(pid_t pid) {
  if (pid == ::getpid()) return true;
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// The staging folders of the slot ("new" or "old") that belong to processes that are gone, in
// name order.
std::vector<fs::path> leftovers(const fs::path& slot, std::string_view word) {
  std::vector<fs::path> out;
  const std::string name = slot.filename().string();
  std::error_code ec;
  fs::directory_iterator it(slot.parent_path().empty() ? fs::path(".") : slot.parent_path(), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const pid_t pid = staging_pid(it->path().filename().string(), name, word);
    if (pid != 0 && process_gone(pid)) out.push_back(slot.parent_path() / it->path().filename());
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool real_folder(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::directory && !ec;
}

// The old save that an interrupted write moved aside, to be put back when the slot is missing:
// a real folder (never a file or a link), the newest of this release's and the earlier name.
std::optional<fs::path> restorable_aside(const fs::path& slot) {
  std::optional<fs::path> best;
  fs::file_time_type best_time{};
  std::vector<fs::path> candidates = leftovers(slot, "old");
  candidates.push_back(sibling(slot, ".old"));
  for (const fs::path& candidate : candidates) {
    if (!real_folder(candidate)) continue;
    std::error_code ec;
    const fs::file_time_type time = fs::last_write_time(candidate, ec);
    if (!best || (!ec && time > best_time)) {
      best = candidate;
      best_time = ec ? fs::file_time_type{} : time;
    }
  }
  return best;
}

bool slot_missing(const fs::path& slot) {
  std::error_code ec;
  return fs::symlink_status(slot, ec).type() == fs::file_type::not_found;
}

// Puts the staged folder in the place of the slot. A slot that is a folder, or none, goes through
// swap_in_folder; anything else in its place (a file, a link: a damaged slot that the player
// agreed to write over) is exchanged as it is, so a link is replaced and never written through.
fs::path put_in_place(const fs::path& staged, const fs::path& slot, const fs::path& aside) {
  std::error_code ec;
  const fs::file_type type = fs::symlink_status(slot, ec).type();
  if (type == fs::file_type::directory || type == fs::file_type::not_found) {
    try {
      return files::swap_in_folder(staged, slot, aside);
    } catch (const files::FileError& e) {
      throw formats::FormatError(e.what());
    }
  }
  const auto failed = [&](const std::string& reason) {
    return formats::FormatError(
        fmt::format("{}: cannot put the new folder in place: {}", slot.string(), reason));
  };
  if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, slot.c_str(), RENAME_EXCHANGE) == 0) return staged;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) throw failed(std::generic_category().message(error));
  fs::rename(slot, aside, ec);
  if (ec) throw failed(ec.message());
  fs::rename(staged, slot, ec);
  if (ec) {
    std::error_code back;
    fs::rename(aside, slot, back);
    throw failed(ec.message());
  }
  return aside;
}

}  // namespace

fs::path slot_folder_to_read(const fs::path& folder) {
  const fs::path slot = slot_entry(folder);
  if (slot_missing(slot)) {
    if (std::optional<fs::path> aside = restorable_aside(slot)) return *aside;
  }
  return folder;
}

bool recover_slot(const fs::path& folder) {
  const fs::path slot = slot_entry(folder);
  bool repaired = false;
  if (slot_missing(slot)) {
    if (const std::optional<fs::path> aside = restorable_aside(slot)) {
      std::error_code ec;
      fs::rename(*aside, slot, ec);
      if (ec) {
        VLK_LOG_ERROR("app", "save slot {}: cannot restore {}: {}", log::path_str(folder), log::path_str(*aside),
                      ec.message());
      } else {
        VLK_LOG_WARN("app", "save slot {}: an interrupted write was undone (the previous save is back)",
                     log::path_str(folder));
        repaired = true;
      }
    }
  }
  // Half-written new saves, and old saves whose removal was cut short; the earlier release's
  // "<slot>.new" is one of them (a link is removed, never followed).
  std::vector<fs::path> stale = leftovers(slot, "new");
  if (!slot_missing(slot)) {
    const std::vector<fs::path> old = leftovers(slot, "old");
    stale.insert(stale.end(), old.begin(), old.end());
  }
  const fs::path legacy_new = sibling(slot, ".new");
  if (std::error_code ec; fs::exists(fs::symlink_status(legacy_new, ec))) stale.push_back(legacy_new);
  for (const fs::path& path : stale) {
    remove_all_quietly(path);
    VLK_LOG_INFO("app", "save slot {}: a leftover half-written folder was removed", log::path_str(folder));
    repaired = true;
  }
  return repaired;
}

bool write_slot_atomic(const fs::path& folder, const SlotWriter& write, const std::optional<SlotMeta>& meta,
                       std::span<const std::uint8_t> thumbnail, std::string* error) {
  (void)recover_slot(folder);
  const fs::path slot = slot_entry(folder);

  std::error_code ec;
  if (!slot.parent_path().empty()) fs::create_directories(slot.parent_path(), ec);
  fs::path new_folder = staging_name(slot, "new", 0);
  if (!ec) {
    for (std::uint64_t n = 0; n < 1000; ++n) {
      new_folder = staging_name(slot, "new", n);
      if (fs::create_directory(new_folder, ec) || ec) break;
    }
  }
  if (ec) return fail(folder, fmt::format("cannot create {}: {}", log::path_str(new_folder), ec.message()), error);

  save::IoReport report;
  if (write) {
    report = write(new_folder);
  } else {
    report.issues.push_back(save::FileIssue{log::path_str(new_folder), save::IssueKind::unreadable, 0, 0,
                                            "no writer for the save", {}});
  }
  if (!report.ok()) {
    remove_all_quietly(new_folder);
    return fail(folder, report.summary(), error);
  }

  if (meta) {
    const std::string text = slot_meta_to_json(*meta);
    try {
      formats::write_file(new_folder / kSlotMetaFile,
                          std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                          formats::Links::refuse);
    } catch (const formats::FormatError&) {
      remove_all_quietly(new_folder);
      return fail(folder, "cannot write SLOT.JSON", error);
    }
    if (!thumbnail.empty()) {
      try {
        formats::write_file(new_folder / kSlotThumbFile, thumbnail, formats::Links::refuse);
      } catch (const formats::FormatError& e) {
        VLK_LOG_WARN("app", "save to {}: no thumbnail: {}", log::path_str(folder), log::untrusted(e.what(), 512));
      }
    }
  }

  // The slot never goes missing where the file system exchanges the two names at once; elsewhere
  // the old save steps aside first, which recover_slot puts back after a crash.
  fs::path aside = staging_name(slot, "old", 0);
  for (std::uint64_t n = 1; n < 1000 && fs::exists(fs::symlink_status(aside, ec)); ++n) {
    aside = staging_name(slot, "old", n);
  }
  fs::path former;
  try {
    former = put_in_place(new_folder, slot, aside);
  } catch (const formats::FormatError& e) {
    remove_all_quietly(new_folder);
    return fail(folder, fmt::format("cannot put the new save in place: {}", e.what()), error);
  }
  if (!former.empty()) remove_all_quietly(former);
  sync_folder(slot.parent_path().empty() ? fs::path(".") : slot.parent_path());
  VLK_LOG_INFO("app", "save written atomically to {}", log::path_str(folder));
  return true;
}

AutosaveTarget next_autosave(const UserDirs& dirs) {
  std::uint32_t chosen = 1;
  bool free_found = false;
  std::uint64_t highest = 0;
  std::uint64_t lowest = std::numeric_limits<std::uint64_t>::max();
  for (std::uint32_t n = 1; n <= 3; ++n) {
    const fs::path folder = dirs.autosave_folder(n);
    (void)recover_slot(folder);
    if (present(folder / "AV.DAT")) {
      const auto meta = read_slot_meta(folder);
      const std::uint64_t sequence = meta ? meta->sequence : 0;
      highest = std::max(highest, sequence);
      if (!free_found && sequence < lowest) {
        chosen = n;
        lowest = sequence;
      }
    } else if (!free_found) {
      chosen = n;
      free_found = true;
    }
  }
  return AutosaveTarget{chosen, highest + 1};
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

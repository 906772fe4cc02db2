// Save slots: folder names, SLOT.JSON, THUMB.PNG, the time stamps and the short money text, the
// atomic replacement of a slot folder with its repair, and the choice of the autosave folder.
#include <vlk/app/save_store/save_store.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include <vlk/content/png_decode.hpp>
#include <vlk/core/bounded_file.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>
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

std::string slot_meta_to_json(const SlotMeta& meta) {
  save::Json o = save::Json::object();
  o.set("version", save::Json::number(1));
  o.set("label", save::Json::string(meta.label));
  o.set("map_name", save::Json::string(meta.map_name));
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
  meta.label = text_member(value, "label", kSlotTextLimit);
  meta.map_name = text_member(value, "map_name", kSlotTextLimit);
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

fs::path slot_folder_to_read(const fs::path& folder) {
  const fs::path old_folder = sibling(folder, ".old");
  std::error_code ec;
  if (fs::symlink_status(folder, ec).type() == fs::file_type::not_found &&
      fs::symlink_status(old_folder, ec).type() == fs::file_type::directory) {
    return old_folder;
  }
  return folder;
}

bool recover_slot(const fs::path& folder) {
  const fs::path old_folder = sibling(folder, ".old");
  const fs::path new_folder = sibling(folder, ".new");
  bool repaired = false;
  if (!present(folder) && present(old_folder)) {
    std::error_code ec;
    fs::rename(old_folder, folder, ec);
    if (ec) {
      VLK_LOG_ERROR("app", "save slot {}: cannot restore {}: {}", log::path_str(folder), log::path_str(old_folder),
                    ec.message());
    } else {
      VLK_LOG_WARN("app", "save slot {}: an interrupted write was undone (the previous save is back)",
                   log::path_str(folder));
      repaired = true;
    }
  }
  if (present(new_folder)) {
    remove_all_quietly(new_folder);
    VLK_LOG_INFO("app", "save slot {}: a leftover half-written folder was removed", log::path_str(folder));
    repaired = true;
  }
  return repaired;
}

bool write_slot_atomic(const fs::path& folder, const SlotWriter& write, const std::optional<SlotMeta>& meta,
                       std::span<const std::uint8_t> thumbnail, std::string* error) {
  (void)recover_slot(folder);
  const fs::path new_folder = sibling(folder, ".new");
  const fs::path old_folder = sibling(folder, ".old");
  remove_all_quietly(new_folder);
  remove_all_quietly(old_folder);

  std::error_code ec;
  fs::create_directories(new_folder, ec);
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
  // the old save steps aside to ".old" first, which recover_slot puts back after a crash.
  fs::path former;
  try {
    former = formats::swap_in_folder(new_folder, folder, old_folder);
  } catch (const formats::FormatError& e) {
    remove_all_quietly(new_folder);
    return fail(folder, fmt::format("cannot put the new save in place: {}", e.what()), error);
  }
  if (!former.empty()) remove_all_quietly(former);
  fs::path parent = folder;
  if (!parent.has_filename()) parent = parent.parent_path();
  sync_folder(parent.parent_path().empty() ? fs::path(".") : parent.parent_path());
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

#include <vlk/save/save_set.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

#include <vlk/core/format.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/formats/write_file.hpp>

#include <vlk/save/folder_write.hpp>

#include "folder_io.hpp"

namespace vlk::save {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kEventFiles[] = {static_cast<std::size_t>(SaveFile::ci), static_cast<std::size_t>(SaveFile::ce)};

char lower_ascii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower_ascii);
  return out;
}

}  // namespace

namespace detail {

namespace {

// Why the entry `name` of the read folder cannot be taken; empty for a regular file, and
// "missing" also for a followed link that leads nowhere, which is no file at all.
std::string why_not(const files::FolderRead& read, const std::string& name, files::Links links) {
  const files::Result<files::PathInfo> info = read.try_look(name, links);
  if (!info) return info.error().reason();
  if (info->kind == files::Kind::missing) return files::not_regular_reason(files::Kind::missing);
  const files::Result<void> regular = files::try_check_regular(*info, read.path() / name);
  return regular ? std::string() : regular.error().reason();
}

}  // namespace

// At most `limit` bytes from the start of an open file. The buffer grows with the bytes that
// arrive, so a generous limit costs nothing for a small file.
std::vector<std::uint8_t> read_open(const files::ReadableFile& file, std::size_t limit, const fs::path& path) {
  std::vector<std::uint8_t> bytes;
  // The size the file had when it was opened, as a hint; it may still grow or shrink while read.
  bytes.reserve(std::min(limit, static_cast<std::size_t>(file.size)));
  std::array<std::uint8_t, 65536> chunk{};
  while (bytes.size() < limit) {
    const std::size_t n =
        files::read_at(file, std::span(chunk.data(), std::min(chunk.size(), limit - bytes.size())), bytes.size(), path);
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return bytes;
}

std::optional<std::string> find_file(const files::FolderRead& read, std::string_view wanted) {
  const std::string exact(wanted);
  if (why_not(read, exact, files::Links::follow).empty()) return exact;
  for (const files::Entry& entry : read.entries()) {
    if (entry.kind != files::Kind::regular || entry.name == wanted || !files::same_ignoring_case(entry.name, wanted))
      continue;
    return entry.name;
  }
  return std::nullopt;
}

Lookup look_up(const files::FolderRead& read, std::string_view wanted, files::Links links) {
  Lookup out;
  const std::string exact(wanted);
  const std::string exact_reason = why_not(read, exact, links);
  if (exact_reason.empty()) {
    out.name = exact;
    return out;
  }
  std::string first;  // the first entry under the name that cannot be taken, with its reason
  if (exact_reason != files::not_regular_reason(files::Kind::missing)) first = exact_reason;
  for (const files::Entry& entry : read.entries()) {
    if (entry.name == wanted || !files::same_ignoring_case(entry.name, wanted)) continue;
    const std::string reason = why_not(read, entry.name, links);
    if (reason.empty()) {
      out.name = entry.name;
      return out;
    }
    if (first.empty() && reason != files::not_regular_reason(files::Kind::missing)) first = entry.name + ": " + reason;
  }
  out.problem = std::move(first);
  return out;
}

// A name that became a device or pipe after it was found is refused rather than read (or
// waited on): the file layer opens regular files only.
std::optional<std::vector<std::uint8_t>> read_bytes(const files::FolderRead& read, const std::string& name,
                                                    std::size_t limit, files::Links links, std::string* why,
                                                    std::uint64_t* size) {
  const fs::path path = read.path() / name;
  try {
    const files::ReadableFile file = read.open_file(name, links);
    if (size != nullptr) *size = file.size;
    return read_open(file, limit, path);
  } catch (const files::FileError& e) {
    VLK_LOG_DEBUG("save", "{} not read: {}", log::path_str(path), e.reason());
    if (why != nullptr) *why = e.reason();
    return std::nullopt;
  }
}

std::optional<std::vector<std::uint8_t>> read_bytes(const fs::path& path, std::size_t limit, std::string* why) {
  try {
    return read_open(files::open_for_reading(path), limit, path);
  } catch (const files::FileError& e) {
    VLK_LOG_DEBUG("save", "{} not read: {}", log::path_str(path), e.reason());
    if (why != nullptr) *why = e.reason();
    return std::nullopt;
  }
}

}  // namespace detail

namespace {

using detail::find_file;
using detail::read_bytes;

// A path as the report gives it: a file of a folder still being staged under its target's name,
// the folder the player knows.
std::string shown(const fs::path& path) { return files::shown_path(path).string(); }

// The folder's own name: the last component, or its parent's for a path that ends in a separator.
std::string folder_name(const fs::path& folder) {
  const fs::path name = folder.filename();
  return name.empty() ? folder.parent_path().filename().string() : name.string();
}

void add_issue(IoReport& report, std::string file, IssueKind kind, std::size_t actual, std::size_t expected,
               std::string message, std::string reason = {}) {
  report.issues.push_back({std::move(file), kind, actual, expected, std::move(message), std::move(reason)});
}

// Whether the marker or the sidecar names the folder a map: the marker "MAP", or a sidecar whose
// section "map" is an object (the map editor writes one with every map).
bool says_map(const std::optional<std::string>& marker, const std::optional<Sidecar>& sidecar) {
  if (marker && *marker == kMapMarker) return true;
  if (!sidecar) return false;
  const Json* section = sidecar->unknown.find("map");
  return section != nullptr && section->is_object();
}

// A device, pipe or socket under the name, directly or at the end of a link. Such a file would
// be written in place (or block the writer), so it is never written.
bool names_special_file(const fs::path& path) {
  // A name the system cannot tell about (a loop of links) is written as AtomicFile finds it.
  const files::Result<files::PathInfo> info = files::try_look_at(path, files::Links::follow);
  const files::Kind kind = info ? info->kind : files::Kind::missing;
  return kind == files::Kind::fifo || kind == files::Kind::socket || kind == files::Kind::device ||
         kind == files::Kind::other;
}

// Writes one file of the folder through a temporary file and a rename; a link under the name is
// refused, never followed. On failure an issue with `message` is added and false returned.
bool write_one(const fs::path& folder, std::string_view name, std::span<const std::uint8_t> bytes,
               IoReport& report, std::string message, std::size_t expected) {
  const fs::path path = folder / name;
  if (names_special_file(path)) {
    const std::string text = fmt::format("'{}' is a device, pipe or socket; not written", shown(path));
    VLK_LOG_ERROR("save", "{}: '{}' is a device, pipe or socket; not written", name, log::path_str(path));
    add_issue(report, std::string(name), IssueKind::unreadable, 0, expected, text);
    return false;
  }
  try {
    files::write_file(path, bytes, files::Links::refuse);
    return true;
  } catch (const files::FileError& e) {
    VLK_LOG_ERROR("save", "{}: cannot write in '{}': {}", name, log::path_str(folder), log::untrusted(e.what(), 400));
    // The layer's text names the path and then the reason (a full disk, say); a reason the system
    // gave goes with the issue so that whoever reports the failure can say why.
    std::string_view text = e.what();
    const std::string prefix = shown(path) + ": ";
    if (text.starts_with(prefix)) text.remove_prefix(prefix.size());
    add_issue(report, std::string(name), IssueKind::unreadable, 0, expected,
              fmt::format("{}: {}", message, log::untrusted(text, 400)), e.code() != 0 ? e.reason() : std::string());
    return false;
  }
}

// The folder's entries must reach the disk as well as the files' contents.
void sync_folder(const fs::path& folder, IoReport& report) {
  std::string reason;
  try {
    files::sync_folder(folder);
    return;
  } catch (const files::FileError& e) {
    reason = e.reason();
  }
  VLK_LOG_ERROR("save", "cannot sync '{}': {}", log::path_str(folder), reason);
  add_issue(report, shown(folder), IssueKind::unreadable, 0, 0, fmt::format("cannot sync folder: {}", reason),
            reason);
}

std::string_view issue_word(IssueKind kind) noexcept {
  switch (kind) {
    case IssueKind::missing:
      return "missing";
    case IssueKind::unreadable:
      return "unreadable";
    case IssueKind::short_file:
      return "shorter than expected";
    case IssueKind::long_file:
      return "longer than expected";
    case IssueKind::bad_sidecar:
      return "malformed sidecar";
    case IssueKind::newer_sidecar:
      return "newer sidecar";
  }
  return "?";
}

std::uint16_t word_at_0(const std::vector<std::uint8_t>& bytes) noexcept {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

void set_word_at_0(std::vector<std::uint8_t>& bytes, std::uint16_t value) noexcept {
  bytes[0] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

std::span<const FileSpec> file_specs() noexcept { return kSpecs; }

const FileSpec& file_spec(SaveFile file) noexcept { return kSpecs[static_cast<std::size_t>(file)]; }

std::string IoReport::summary() const {
  if (issues.empty()) return "no problems";
  std::string out;
  for (const FileIssue& issue : issues) {
    if (!out.empty()) out += "; ";
    out += issue.file;
    out += ": ";
    out += issue.message.empty() ? issue_word(issue.kind) : std::string_view(issue.message);
  }
  return out;
}

SaveSet::SaveSet(SetKind kind) : is_save_(kind != SetKind::map) {
  for (const FileSpec& spec : kSpecs) files_[static_cast<std::size_t>(spec.id)].assign(spec.size, 0);
}

SaveSet SaveSet::read(const fs::path& folder, SetKind kind, IoReport& report, files::Links links) {
  SaveSet set(kind);
  set.read_into(folder, kind, report, links);
  return set;
}

SaveSet SaveSet::read(const files::FolderRead& read, SetKind kind, IoReport& report, files::Links links) {
  SaveSet set(kind);
  set.read_into(read, kind, report, links);
  return set;
}

void SaveSet::set_marker(std::string name, std::vector<std::uint8_t> data) {
  marker_name_ = std::move(name);
  marker_data_ = std::move(data);
}

void SaveSet::clear_marker() noexcept {
  marker_name_.reset();
  marker_data_.clear();
}

Sidecar& SaveSet::sidecar() {
  if (!sidecar_) sidecar_.emplace();
  return *sidecar_;
}

void SaveSet::reset_events() noexcept {
  for (const std::size_t index : kEventFiles) std::fill(files_[index].begin(), files_[index].end(), std::uint8_t{0});
  for (std::uint8_t& byte : files_[static_cast<std::size_t>(SaveFile::cj)]) byte &= 0x7F;
}

void SaveSet::read_into(const fs::path& folder, SetKind kind, IoReport& report, files::Links links) {
  // One read of the folder for all its files: its lock is held shared while they are read, so
  // that no write into it runs meanwhile, and a write stopped in it is read as finished.
  files::Result<files::FolderRead> read = files::FolderRead::try_open(folder);
  if (!read) {
    if (read.missing() || read.error().code() == ENOTDIR)
      throw formats::FormatError(fmt::format("save folder '{}' does not exist or is not a directory", folder.string()));
    throw formats::FormatError(read.error().what());
  }
  read_into(*read, kind, report, links);
}

void SaveSet::read_into(const files::FolderRead& read, SetKind kind, IoReport& report, files::Links links) {
  const fs::path& folder = read.path();
  VLK_LOG_SCOPE("SaveSet::read", "folder={} kind={}", log::path_str(folder), static_cast<int>(kind));
  report.issues.clear();
  report.original_failed = false;
  report.refused = IoReport::Refusal::none;
  report.changed = false;
  report.on_disk.clear();

  // The marker and the sidecar come first: the kind of the folder may depend on them. Their
  // issues follow those of the game's files in the report.
  IoReport sidecar_report;
  // A table file that is there but cannot be one (a FIFO, a device, a folder, a link where links
  // are refused, a file of gigabytes): the set is not what the DOS game could load.
  bool refused = false;
  const auto refuse = [&](const std::string& name, std::size_t actual, std::size_t expected, const std::string& problem) {
    add_issue(report, name, IssueKind::unreadable, actual, expected, problem);
    VLK_LOG_ERROR("save", "{}: not read in '{}': {}", name, log::path_str(folder), log::untrusted(problem, 400));
    refused = true;
  };

  clear_marker();
  for (const std::string_view marker : {kSaveMarker, kMapMarker}) {
    const detail::Lookup lookup = detail::look_up(read, marker, links);
    if (!lookup.problem.empty()) {
      // A marker that cannot be read is no marker; the game's own files decide.
      VLK_LOG_WARN("save", "{}: not read in '{}': {}", marker, log::path_str(folder), log::untrusted(lookup.problem, 400));
      continue;
    }
    const std::optional<std::string>& found = lookup.name;
    if (!found) continue;
    std::optional<std::vector<std::uint8_t>> bytes = read_bytes(read, *found, kMarkerSizeLimit + 1, links);
    if (!bytes) continue;
    if (bytes->size() > kMarkerSizeLimit) {
      VLK_LOG_WARN("save", "'{}' is larger than {} bytes; not taken as the marker", log::path_str(folder / *found),
                   kMarkerSizeLimit);
      continue;
    }
    set_marker(std::string(marker), std::move(*bytes));
    break;
  }

  sidecar_.reset();
  const detail::Lookup sidecar_lookup = detail::look_up(read, kSidecarFileName, links);
  if (!sidecar_lookup.problem.empty()) {
    // The game's own files load without it (the DOS game never reads it): an issue, not a refusal.
    add_issue(sidecar_report, std::string(kSidecarFileName), IssueKind::unreadable, 0, 0, sidecar_lookup.problem);
    VLK_LOG_ERROR("save", "VELKOR.JSON: not read in '{}': {}", log::path_str(folder),
                  log::untrusted(sidecar_lookup.problem, 400));
  }
  if (const std::optional<std::string>& found = sidecar_lookup.name) {
    const std::string name(kSidecarFileName);
    const auto too_big = [&](std::uint64_t size) {
      const std::string message =
          fmt::format("{} bytes, more than the limit of {}; ignored", size, kSidecarSizeLimit);
      VLK_LOG_WARN("save", "ignoring sidecar: {}", message);
      add_issue(sidecar_report, name, IssueKind::bad_sidecar, static_cast<std::size_t>(size), 0, message);
    };
    // The size is asked of the file opened for the read, so that a huge one is not read at all.
    std::string why;
    std::optional<std::vector<std::uint8_t>> bytes;
    std::uint64_t size = 0;
    try {
      const files::ReadableFile file = read.open_file(*found, links);
      size = file.size;
      if (size <= kSidecarSizeLimit)
        bytes = detail::read_open(file, static_cast<std::size_t>(kSidecarSizeLimit) + 1, folder / *found);
    } catch (const files::FileError& e) {
      why = e.reason();
    }
    if (size > kSidecarSizeLimit) {
      too_big(size);
    } else if (!bytes) {
      add_issue(sidecar_report, name, IssueKind::unreadable, 0, 0, "cannot read", why);
      VLK_LOG_ERROR("save", "VELKOR.JSON: cannot read '{}'", log::path_str(folder / *found));
    } else if (bytes->size() > kSidecarSizeLimit) {
      // The file grew after it was opened.
      too_big(bytes->size());
    } else {
      const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
      try {
        Sidecar parsed = Sidecar::from_json_text(text);
        if (parsed.newer_than_supported()) {
          const std::string message =
              fmt::format("written by sidecar version {} (this release knows {}); loaded, may not work correctly",
                          parsed.read_version, kSidecarVersion);
          add_issue(sidecar_report, name, IssueKind::newer_sidecar, text.size(), 0, message);
          VLK_LOG_WARN("save", "{}", message);
        }
        sidecar_ = std::move(parsed);
      } catch (const formats::FormatError& e) {
        add_issue(sidecar_report, name, IssueKind::bad_sidecar, text.size(), 0, e.what());
        VLK_LOG_WARN("save", "ignoring malformed sidecar: {}", log::untrusted(e.what(), 400));
      }
    }
  }

  if (kind == SetKind::detect) {
    // Event files make a save. Without them a folder that says it holds a map (the marker "MAP",
    // or the sidecar's map section that the map editor writes) is a map whatever its name, and
    // only a folder without such evidence is a save by the game's name rule (SAV03, save1).
    const bool save_files = find_file(read, "CI.DAT") || find_file(read, "CE.DAT") || find_file(read, "CJ.DAT");
    is_save_ = save_files || (!says_map(marker_name_, sidecar_) && lowered(folder_name(folder)).starts_with("sav"));
  } else {
    is_save_ = kind == SetKind::save;
  }
  reset_events();

  const std::size_t count = is_save_ ? kSaveFileCount : kMapFileCount;
  for (std::size_t i = 0; i < count; ++i) {
    const FileSpec& spec = kSpecs[i];
    const std::string name(spec.name);
    const detail::Lookup lookup = detail::look_up(read, spec.name, links);
    if (!lookup.problem.empty()) {
      refuse(name, 0, spec.size, lookup.problem);
      continue;
    }
    const std::optional<std::string>& found = lookup.name;
    if (!found) {
      add_issue(report, name, IssueKind::missing, 0, spec.size, "missing (buffer keeps its previous content)");
      VLK_LOG_WARN("save", "{}: file missing in '{}'", name, log::path_str(folder));
      continue;
    }
    // One byte more than the table size tells a long file without reading all of it.
    std::string why;
    std::uint64_t size = 0;
    const std::optional<std::vector<std::uint8_t>> bytes = read_bytes(read, *found, spec.size + 1, links, &why, &size);
    if (!bytes) {
      // The read's own error goes with the issue, as a failed write's does; the log keeps its line.
      const fs::path path = folder / *found;
      add_issue(report, name, IssueKind::unreadable, 0, spec.size, fmt::format("cannot read '{}'", path.string()), why);
      VLK_LOG_ERROR("save", "{}: cannot read '{}'", name, log::path_str(path));
      continue;
    }
    std::size_t n = bytes->size();
    if (n < spec.size) {
      add_issue(report, name, IssueKind::short_file, n, spec.size,
                fmt::format("{} bytes, expected {}: only the first {} bytes are overwritten", n, spec.size, n));
      VLK_LOG_WARN("save", "{}: {} bytes, expected {}", name, n, spec.size);
    } else if (n > spec.size) {
      const std::size_t on_disk = static_cast<std::size_t>(std::max<std::uint64_t>(size, n));
      if (on_disk > kTableFileLimit) {
        refuse(name, on_disk, spec.size,
               fmt::format("{} bytes, expected {}: refused (more than {} bytes)", on_disk, spec.size, kTableFileLimit));
        continue;
      }
      add_issue(report, name, IssueKind::long_file, std::max(on_disk, n), spec.size,
                fmt::format("{} bytes, expected {}: extra bytes ignored", std::max(on_disk, n), spec.size));
      VLK_LOG_WARN("save", "{}: {} bytes, expected {}", name, std::max(on_disk, n), spec.size);
    }
    std::vector<std::uint8_t>& buffer = files_[i];
    n = std::min({n, spec.size, buffer.size()});
    std::copy_n(bytes->begin(), n, buffer.begin());
  }

  const std::string_view last = is_save_ ? "CJ.DAT" : "AV.DAT";
  report.original_failed = refused || std::any_of(report.issues.begin(), report.issues.end(), [&](const FileIssue& issue) {
    return issue.file == last && (issue.kind == IssueKind::missing || issue.kind == IssueKind::unreadable);
  });

  report.issues.insert(report.issues.end(), sidecar_report.issues.begin(), sidecar_report.issues.end());

  std::vector<std::uint8_t>& av = files_[static_cast<std::size_t>(SaveFile::av)];
  if (sidecar_ && av.size() >= 2) {
    const std::uint32_t scenario = hidden_scenario(*sidecar_);
    if (scenario != 0 && word_at_0(av) == 0) {
      set_word_at_0(av, static_cast<std::uint16_t>(scenario));
      VLK_LOG_DEBUG("save", "'{}': remake-only set, scenario {} from the sidecar", log::path_str(folder), scenario);
    }
  }
  VLK_LOG_DEBUG("save", "read '{}' as {}: {} issue(s)", log::path_str(folder), is_save_ ? "save" : "map",
                report.issues.size());
}

void SaveSet::write(const fs::path& folder, WriteKind kind, IoReport& report) const {
  VLK_LOG_SCOPE("SaveSet::write", "folder={} kind={} source_is_save={}", log::path_str(folder),
                static_cast<int>(kind), is_save_);
  write_encoded(folder, encode(kind), report);
}

EncodedSet SaveSet::encode(WriteKind kind) const {
  EncodedSet out;
  std::optional<Sidecar> sidecar = sidecar_;
  if (sidecar && hides_scenario(*sidecar)) {
    // The DOS game lists such a folder as an empty slot; the scenario survives in the sidecar.
    const std::vector<std::uint8_t>& av = file(SaveFile::av);
    const std::uint16_t scenario = av.size() >= 2 ? word_at_0(av) : 0;
    for (const std::string_view key : hiding_keys()) {
      const Json* section = sidecar->unknown.find(key);
      if (section == nullptr || !section->is_object() || scenario == 0) continue;
      Json updated = *section;
      updated.set("scenario", Json::number(scenario));
      sidecar->unknown.set(std::string(key), std::move(updated));
    }
    sidecar->remake_only = true;
    out.hidden_scenario = scenario;
  }

  const std::size_t count = kind == WriteKind::save_folder ? kSaveFileCount : kMapFileCount;
  for (std::size_t i = 0; i < count; ++i) {
    const FileSpec& spec = kSpecs[i];
    EncodedSet::File entry{std::string(spec.name), written_bytes(spec.id, kind), spec.size, {}, false};
    entry.wrong_size = entry.bytes.size() != spec.size;
    out.files.push_back(std::move(entry));
  }

  std::optional<std::string_view> marker;
  std::vector<std::uint8_t> marker_bytes;
  if (kind == WriteKind::save_folder) {
    marker = kSaveMarker;
    if (marker_name_ == kSaveMarker) marker_bytes = marker_data_;
  } else if (marker_name_ == kMapMarker) {
    marker = kMapMarker;
    marker_bytes = marker_data_;
  }
  if (marker) {
    const std::size_t size = marker_bytes.size();
    out.files.push_back({std::string(*marker), std::move(marker_bytes), size, "cannot write marker file", false});
  }

  if (sidecar) {
    const std::string text = sidecar->to_json_text();
    out.files.push_back({std::string(kSidecarFileName), std::vector<std::uint8_t>(text.begin(), text.end()),
                         text.size(), "cannot write sidecar", false});
  }
  return out;
}

void SaveSet::write_encoded(const fs::path& folder, const EncodedSet& set, IoReport& report) {
  report.issues.clear();
  report.original_failed = false;

  try {
    files::make_folders(folder);
  } catch (const files::FileError& e) {
    // Something other than a folder in its place is "not a directory", with no system reason.
    const std::string reason = e.code() != 0 ? e.reason() : std::string("not a directory");
    add_issue(report, shown(folder), IssueKind::unreadable, 0, 0, fmt::format("cannot create folder: {}", reason),
              e.code() != 0 ? reason : std::string());
    report.original_failed = true;
    VLK_LOG_ERROR("save", "cannot create '{}': {}", log::path_str(folder), reason);
    return;
  }
  if (set.hidden_scenario != 0) {
    VLK_LOG_INFO("save", "'{}': remake-only set, AV.DAT written with scenario 0 (was {})", log::path_str(folder),
                 set.hidden_scenario);
  }

  for (const EncodedSet::File& entry : set.files) {
    if (entry.wrong_size) {
      add_issue(report, entry.name, IssueKind::unreadable, entry.bytes.size(), entry.expected,
                fmt::format("buffer has {} bytes, expected {}", entry.bytes.size(), entry.expected));
      VLK_LOG_ERROR("save", "{}: buffer has {} bytes, expected {}", entry.name, entry.bytes.size(), entry.expected);
      continue;
    }
    const std::string failure =
        entry.failure.empty() ? fmt::format("cannot write '{}'", shown(folder / entry.name)) : entry.failure;
    (void)write_one(folder, entry.name, entry.bytes, report, failure, entry.expected);
  }

  sync_folder(folder, report);
  report.original_failed = !report.issues.empty();
}

std::vector<std::uint8_t> SaveSet::written_bytes(SaveFile id, WriteKind kind) const {
  std::vector<std::uint8_t> bytes = file(id);
  const bool event_file = static_cast<std::size_t>(id) >= kMapFileCount;
  if (kind == WriteKind::save_folder && !is_save_ && event_file) {
    if (id == SaveFile::cj) {
      for (std::uint8_t& byte : bytes) byte &= 0x7F;
    } else {
      std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    }
  } else if (id == SaveFile::av && sidecar_ && hides_scenario(*sidecar_) && bytes.size() >= 2) {
    set_word_at_0(bytes, 0);
  }
  return bytes;
}

}  // namespace vlk::save

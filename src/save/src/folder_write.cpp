// A save set written into a folder of the user's through the file layer's write_entries, and the
// one rule of which names in such a folder are the writer's.
#include <vlk/save/folder_write.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <utility>

#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>

namespace vlk::save {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kShownText = 400;

// The event files of a save, which beside a map make the folder read as a save.
constexpr std::array<std::string_view, 3> kEventFiles = {"CI.DAT", "CE.DAT", "CJ.DAT"};

bool any_of_names(std::string_view name, std::span<const std::string_view> names) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return names_file(name, n); });
}

// The folder as the user named it, for the issues' texts.
std::string shown(const fs::path& path) { return files::shown_path(path).string(); }

void add_issue(IoReport& report, std::string file, std::string message, std::string reason) {
  report.issues.push_back(FileIssue{std::move(file), IssueKind::unreadable, 0, 0, std::move(message), std::move(reason)});
  report.original_failed = true;
}

// The name of the failed entry below the folder, for the issue's `file` (the folder itself as the
// user named it).
std::string entry_below(const fs::path& folder, const fs::path& path) {
  const fs::path relative = path.lexically_relative(folder);
  if (relative.empty() || relative == "." || relative.native().starts_with("..")) return shown(folder);
  return relative.generic_string();
}

}  // namespace

SetNames names_of(const SaveSet& set, WriteKind kind) {
  SetNames names;
  names.kind = kind;
  names.marker = kind == WriteKind::save_folder || set.marker_name() == kMapMarker;
  names.sidecar = set.has_sidecar();
  return names;
}

bool names_file(std::string_view name, std::string_view wanted) { return files::same_ignoring_case(name, wanted); }

bool set_name(std::string_view name) {
  for (const FileSpec& spec : file_specs())
    if (names_file(name, spec.name)) return true;
  return names_file(name, kSaveMarker) || names_file(name, kMapMarker) || names_file(name, kSidecarFileName);
}

EntryRole entry_role(std::string_view name, const SetNames& names) {
  const bool save = names.kind == WriteKind::save_folder;
  const std::size_t count = save ? kSaveFileCount : kMapFileCount;
  for (std::size_t i = 0; i < count; ++i)
    if (name == kSpecs[i].name) return EntryRole::written;
  const std::string_view marker = save ? kSaveMarker : kMapMarker;
  if (names.marker && name == marker) return EntryRole::written;
  if (names.sidecar && name == kSidecarFileName) return EntryRole::written;
  if (!save && (any_of_names(name, kEventFiles) || names_file(name, kSaveMarker))) return EntryRole::removed;
  if (save && names_file(name, kMapMarker)) return EntryRole::removed;
  if (!names.sidecar && names_file(name, kSidecarFileName)) return EntryRole::removed;
  return EntryRole::kept;
}

bool write_set_files(const fs::path& folder, std::span<const NamedFile> set_files, const SetNames& names,
                     IoReport& report, const WriteOptions& options) {
  VLK_LOG_SCOPE("save::write_set_files", "folder={} kind={} files={}", log::path_str(folder),
                static_cast<int>(names.kind), set_files.size());
  report.issues.clear();
  report.original_failed = false;
  report.refused = IoReport::Refusal::none;
  report.changed = false;
  report.on_disk.clear();

  std::vector<files::NewFile> entries;
  entries.reserve(set_files.size());
  for (const NamedFile& file : set_files) entries.push_back(files::NewFile{file.name, file.bytes});
  // What the rule removes, as the folder holds it under the write's lock: a second writer acts on
  // what the first one left.
  std::vector<std::string> removed;
  files::EntriesOptions entries_options;
  entries_options.wait = options.wait;
  entries_options.check = options.check;
  entries_options.judge = [&](const files::EntriesLook& look) {
    files::EntriesDecision decision;
    if (options.guard) {
      decision.refusal = options.guard(look);
      if (decision.refusal) return decision;
    }
    for (const files::Entry& entry : look.entries) {
      if (entry.kind == files::Kind::regular && entry_role(entry.name, names) == EntryRole::removed)
        decision.removals.push_back(entry.name);
    }
    removed = decision.removals;
    return decision;
  };
  const std::optional<files::EntriesFailure> failed = files::write_entries(folder, entries, entries_options);
  if (!failed) {
    for (const std::string& name : removed)
      VLK_LOG_INFO("save", "removed {}: beside this set it would be read as another", log::path_str(folder / name));
    VLK_LOG_DEBUG("save", "wrote {} files into {}", set_files.size(), log::path_str(folder));
    return true;
  }
  const files::FileError& e = failed->error;
  const std::string file = entry_below(folder, e.path());
  if (failed->refused != files::EntriesFailure::Refused::no) {
    add_issue(report, file, failed->text(folder), {});
    report.refused =
        failed->refused == files::EntriesFailure::Refused::busy ? IoReport::Refusal::busy : IoReport::Refusal::guard;
    // The caller tells the refusal (and may try again): logged here for the record only.
    VLK_LOG_DEBUG("save", "{}", log::untrusted(failed->text(folder), kShownText));
    return false;
  }
  // The issue names the file (the folder, for a failure of the folder itself); its message says
  // what failed, why and what is on disk.
  const std::string message = fmt::format("{}: {}; {}", e.action(), e.reason(), failed->on_disk());
  add_issue(report, file, message, e.code() != 0 ? e.reason() : std::string());
  report.changed = failed->placed > 0;
  report.on_disk = failed->on_disk();
  VLK_LOG_ERROR("save", "{}: {}", log::path_str(folder), log::untrusted(message, kShownText));
  return false;
}

bool write_into_folder(const SaveSet& set, const fs::path& folder, WriteKind kind, IoReport& report,
                       std::span<const NamedFile> extra, const WriteOptions& options) {
  const EncodedSet encoded = set.encode(kind);
  std::vector<NamedFile> written;
  written.reserve(encoded.files.size() + extra.size());
  for (const EncodedSet::File& file : encoded.files) {
    if (file.wrong_size) {
      report.issues.clear();
      report.issues.push_back(FileIssue{file.name,
                                        IssueKind::unreadable,
                                        file.bytes.size(),
                                        file.expected,
                                        fmt::format("buffer has {} bytes, expected {}; nothing in {} was changed",
                                                    file.bytes.size(), file.expected, shown(folder)),
                                        {}});
      report.original_failed = true;
      VLK_LOG_ERROR("save", "{}: buffer has {} bytes, expected {}", file.name, file.bytes.size(), file.expected);
      return false;
    }
    written.push_back(NamedFile{file.name, file.bytes});
  }
  written.insert(written.end(), extra.begin(), extra.end());
  if (encoded.hidden_scenario != 0) {
    VLK_LOG_INFO("save", "'{}': remake-only set, AV.DAT written with scenario 0 (was {})", log::path_str(folder),
                 encoded.hidden_scenario);
  }
  return write_set_files(folder, written, names_of(set, kind), report, options);
}

}  // namespace vlk::save

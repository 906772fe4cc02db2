// A save set written as one whole folder through the file layer's folder replacement.
#include <vlk/save/folder_write.hpp>

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>

namespace vlk::save {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kShownText = 400;

// The files of a save that a map folder must not keep from the folder it replaces (it would then
// read as a save), and the marker of a map that a save folder must not keep.
constexpr std::array<std::string_view, 4> kSaveOnlyFiles = {"CI.DAT", "CE.DAT", "CJ.DAT", "SAV"};
constexpr std::array<std::string_view, 1> kMapOnlyFiles = {"MAP"};

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Every occurrence of `from` in `text` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

void add_issue(IoReport& report, std::string file, std::string message, std::string reason) {
  report.issues.push_back(FileIssue{std::move(file), IssueKind::unreadable, 0, 0, std::move(message), std::move(reason)});
  report.original_failed = true;
}

// How a kind of entry is named where a folder or a regular file belongs.
std::string_view kind_word(files::Kind kind) {
  switch (kind) {
    case files::Kind::regular: return "a file";
    case files::Kind::folder: return "a folder";
    case files::Kind::link: return "a symbolic link";
    case files::Kind::fifo: return "a FIFO";
    case files::Kind::socket: return "a socket";
    case files::Kind::device: return "a device";
    case files::Kind::missing:
    case files::Kind::other: break;
  }
  return "no file";
}

}  // namespace

std::vector<std::string> written_names(const SaveSet& set, WriteKind kind) {
  std::vector<std::string> names;
  const std::size_t count = kind == WriteKind::save_folder ? kSaveFileCount : kMapFileCount;
  for (std::size_t i = 0; i < count; ++i) names.emplace_back(kSpecs[i].name);
  if (kind == WriteKind::save_folder) {
    names.emplace_back(kSaveMarker);
  } else if (set.marker_name() == kMapMarker) {
    names.emplace_back(kMapMarker);
  }
  if (set.has_sidecar()) names.emplace_back(kSidecarFileName);
  return names;
}

bool kept_beside(std::string_view path, WriteKind kind) {
  const std::string key = upper(path);
  if (kind == WriteKind::map_folder)
    return std::find(kSaveOnlyFiles.begin(), kSaveOnlyFiles.end(), key) == kSaveOnlyFiles.end();
  return std::find(kMapOnlyFiles.begin(), kMapOnlyFiles.end(), key) == kMapOnlyFiles.end();
}

bool write_whole_folder(const SaveSet& set, const fs::path& folder, WriteKind kind, IoReport& report,
                        const FolderWrite& options) {
  const std::string folder_text = folder.string();
  VLK_LOG_SCOPE("save::write_whole_folder", "folder={} kind={}", log::path_str(folder), static_cast<int>(kind));
  report.issues.clear();
  report.original_failed = false;

  const files::Result<files::PathInfo> there = files::try_look_at(folder);
  if (!there) {
    add_issue(report, folder_text, fmt::format("cannot replace the folder: {}", there.error().reason()),
              there.error().reason());
    VLK_LOG_ERROR("save", "{}: not replaced: {}", log::path_str(folder), there.error().reason());
    return false;
  }
  const files::Kind kind_there = there->kind;
  if (kind_there != files::Kind::missing && kind_there != files::Kind::folder) {
    const std::string reason = fmt::format("{}, not a folder", kind_word(kind_there));
    add_issue(report, folder_text, fmt::format("cannot replace the folder: {}", reason), reason);
    VLK_LOG_ERROR("save", "{}: not replaced: {}", log::path_str(folder), reason);
    return false;
  }
  const std::vector<std::string> names = written_names(set, kind);
  if (kind_there == files::Kind::folder) {
    // A folder under a written name would be dropped with everything it holds. A link or a
    // special file under a written name is replaced itself (what a link names is never touched).
    const files::Result<std::optional<files::LostEntry>> lost = files::find_lost_entry(folder, names);
    if (!lost) {
      const std::string& reason = lost.error().reason();
      add_issue(report, folder_text, fmt::format("cannot replace the folder: {}", reason), reason);
      VLK_LOG_ERROR("save", "{}: not replaced: {}", log::path_str(folder), reason);
      return false;
    }
    if (*lost) {
      const files::LostEntry& entry = **lost;
      const std::string name = entry.path.filename().string();
      const std::string reason = fmt::format("{}, not a regular file", kind_word(entry.kind));
      add_issue(report, name, fmt::format("cannot replace '{}': {}", entry.path.string(), reason), reason);
      VLK_LOG_ERROR("save", "{}: not replaced: {} is {}", log::path_str(folder), log::untrusted(name, 200),
                    kind_word(entry.kind));
      return false;
    }
  }

  std::string staging_text;
  // What the layer and the set's writer say of the staging folder is said of the target.
  const auto of_target = [&](std::string text) { return replaced(std::move(text), staging_text, folder_text); };
  try {
    files::FolderReplacer replacer(folder);
    staging_text = replacer.staging().string();
    set.write(replacer.staging(), kind, report);
    if (!report.ok()) {
      for (FileIssue& issue : report.issues) {
        issue.file = of_target(std::move(issue.file));
        issue.message = of_target(std::move(issue.message));
      }
      report.original_failed = true;
      VLK_LOG_ERROR("save", "{}: not replaced: {}", log::path_str(folder), log::untrusted(report.summary(), kShownText));
      return false;
    }
    if (options.extra) {
      try {
        options.extra(replacer.staging());
      } catch (const files::FileError&) {
        throw;
      } catch (const std::exception& e) {
        add_issue(report, folder_text, of_target(e.what()), {});
        VLK_LOG_ERROR("save", "{}: not replaced: {}", log::path_str(folder), log::untrusted(of_target(e.what()), kShownText));
        return false;
      }
    }
    if (options.keep) replacer.carry_over(options.keep);
    if (options.check && !options.check(replacer.staging())) {
      VLK_LOG_INFO("save", "{}: not replaced: the new folder was refused", log::path_str(folder));
      return false;
    }
    replacer.commit();
  } catch (const files::FileError& e) {
    std::string message = of_target(e.what());
    // The layer names the folder without a trailing separator.
    const fs::path named = folder.has_filename() ? folder : folder.parent_path();
    const std::string prefix = named.string() + ": ";
    if (message.starts_with(prefix)) message.erase(0, prefix.size());
    add_issue(report, folder_text, message, e.reason());
    VLK_LOG_ERROR("save", "{}: not replaced: {}", log::path_str(folder), log::untrusted(message, kShownText));
    return false;
  }
  VLK_LOG_DEBUG("save", "wrote {} as a whole folder", log::path_str(folder));
  return true;
}

}  // namespace vlk::save

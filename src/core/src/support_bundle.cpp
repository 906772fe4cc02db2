// Support bundles: a folder with copies of the log files, the crash reports and files the caller
// names, plus a manifest, with the user's home folder hidden in every text copy. The bundle is
// private (folders 0700, files 0600) until the user decides to send it, and is written through
// the file layer: a staging folder beside its place, put there whole.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include <vlk/core/crash.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/core/version.hpp>

#include "crash_internal.hpp"

namespace vlk::crash {

namespace fs = std::filesystem;

std::string home_folder() {
  const char* env = std::getenv("HOME");
  if (env == nullptr) return {};
  const fs::path home(env);
  if (home.relative_path().empty()) return {};
  std::string text = log::path_str(home);
  while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
  return text;
}

namespace {

bool continues_name(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

std::string replace_home(std::string_view text, std::string_view form) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (;;) {
    const std::size_t hit = text.find(form, pos);
    if (hit == std::string_view::npos) {
      out.append(text.substr(pos));
      return out;
    }
    out.append(text.substr(pos, hit - pos));
    const std::size_t after = hit + form.size();
    if (after < text.size() && continues_name(text[after])) {
      // "/home/user.bak" or "/home/users": another name that only starts like the home folder.
      out += text[hit];
      pos = hit + 1;
    } else {
      out += '~';
      pos = after;
    }
  }
}

}  // namespace

std::string hide_home_folder(std::string_view text, std::string_view home) {
  if (home.empty()) return std::string(text);
  std::string forward(home);
  std::replace(forward.begin(), forward.end(), '\\', '/');
  std::string backward(home);
  std::replace(backward.begin(), backward.end(), '/', '\\');
  std::string doubled;
  for (const char c : backward) {
    doubled += c;
    if (c == '\\') doubled += '\\';
  }
  std::string result = replace_home(text, doubled);
  result = replace_home(result, backward);
  return replace_home(result, forward);
}

namespace {

// A file of the bundle is at most this large (logs rotate far below it; a crash dump stays far
// below it too).
constexpr std::uint64_t kCopyLimit = std::uint64_t{1} << 30;

// The reason of a failed read as the manifest says it: the system's words for a missing file too.
std::string reason_of(const files::FileError& e) {
  return e.code() == ENOENT ? files::system_reason(ENOENT) : e.reason();
}

// A whole regular file. With `follow` false a symbolic link is refused rather than followed.
// Pipes and devices are refused without waiting on them. Throws files::FileError.
std::string read_whole(const fs::path& path, bool follow) {
  const files::ReadableFile file = files::open_for_reading(path, follow ? files::Links::follow : files::Links::refuse);
  if (file.size > kCopyLimit) throw files::FileError(path, "cannot read", fmt::format("{} bytes, more than {}", file.size, kCopyLimit));
  std::string content(static_cast<std::size_t>(file.size), '\0');
  const std::size_t n = files::read_at(
      file, std::span(reinterpret_cast<std::uint8_t*>(content.data()), content.size()), 0, path);
  content.resize(n);
  return content;
}

// Writes a file readable by the owner alone (bundles hold logs, paths and command lines), whole
// or not at all. Throws files::FileError.
void write_private(const fs::path& path, std::string_view content) {
  files::AtomicFile file(path, files::Links::refuse);
  file.set_permissions(0600);
  file.write(content);
  file.commit();
}

class BundleWriter {
 public:
  BundleWriter(fs::path folder, std::string home) : folder_(std::move(folder)), home_(std::move(home)) {}

  // Copies the file into the subfolder. Files the caller named are followed through links; the
  // files found in the crash folder (`follow` false) never are. A file that cannot be read (a
  // FIFO, a device, a missing file) is a note of the manifest; one that cannot be written into
  // the bundle (a full disk, a file-size limit) fails the bundle: `failure` says why.
  void copy_into(const fs::path& source, std::string_view subfolder, std::string_view prefix, bool follow) {
    if (!failure_.empty()) return;
    const fs::path target_dir = folder_ / subfolder;
    const std::string name = std::string(prefix) + source.filename().native();
    std::string content;
    try {
      content = read_whole(source, follow);
    } catch (const files::FileError& e) {
      ++missing_;
      manifest_ += fmt::format("missing: {} ({})\n", log::path_str(source), reason_of(e));
      VLK_LOG_WARN("core", "support bundle: cannot copy '{}' into the bundle: {}", log::path_str(source), e.what());
      return;
    }
    const fs::path extension = source.extension();
    if (extension == ".txt" || extension == ".log") content = hide_home_folder(content, home_);
    try {
      files::make_private_folder(target_dir);
      write_private(target_dir / name, content);
    } catch (const files::FileError& e) {
      // Named as it would lie in the bundle, not in the staging folder that holds it meanwhile.
      failure_ = fmt::format("cannot copy '{}' into the bundle as {}/{}: {}", log::path_str(source), subfolder,
                             log::path_str(fs::path(name)), e.reason());
      return;
    }
    ++copied_;
    manifest_ += fmt::format("{}/{}\n", subfolder, log::path_str(fs::path(name)));
  }

  // Why the bundle cannot be whole; empty while it can.
  const std::string& failure() const { return failure_; }

  std::string& manifest() { return manifest_; }
  const std::string& home() const { return home_; }
  std::size_t copied() const { return copied_; }
  std::size_t missing() const { return missing_; }

 private:
  fs::path folder_;
  std::string home_;
  std::string manifest_;
  std::size_t copied_ = 0;
  std::size_t missing_ = 0;
  std::string failure_;
};

bool is_crash_report(const fs::path& path) {
  const std::string name = path.filename().native();
  const fs::path extension = path.extension();
  return name.rfind("crash-", 0) == 0 && (extension == ".txt" || extension == ".dmp");
}

// The name of a new bundle folder: "velkor-support-STAMP", then "-1" to "-99" when that exists
// already, so that a second bundle of the same second never replaces the first.
fs::path free_bundle_name(const fs::path& out_dir) {
  const std::string base = "velkor-support-" + detail::utc_stamp();
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    fs::path folder = out_dir / (attempt == 0 ? base : fmt::format("{}-{}", base, attempt));
    if (files::kind_at(folder) == files::Kind::missing) return folder;
  }
  throw files::FileError(out_dir / base, {}, "no free name for a new bundle");
}

}  // namespace

fs::path write_support_bundle(const fs::path& out_dir, std::span<const fs::path> extra_files, std::string* error,
                              const AppInfo& extra_info) {
  VLK_LOG_SCOPE("SupportBundle", "out={} extra_files={} extra_info={}", log::path_str(out_dir), extra_files.size(),
                extra_info.size());
  // The bundle is written into a private staging folder beside its place and put there whole: a
  // write that fails (a full disk) leaves no half bundle, and one that a kill stopped is removed
  // by the next bundle written here. A bundle that fails also takes back the output folders it
  // made, so that nothing of it stays.
  fs::path folder = out_dir / ("velkor-support-" + detail::utc_stamp());
  std::optional<files::FolderReplacer> replacer;
  fs::path made;  // the highest output folder that this bundle made
  auto fail = [&](const std::string& message) {
    VLK_LOG_ERROR("core", "{}", message);
    if (error != nullptr) *error = message;
    replacer.reset();
    files::remove_made_folders(out_dir, made);
    return fs::path();
  };
  log::flush();

  try {
    made = files::make_missing_folders(out_dir);
    for (const fs::path& leftover : files::staging_leftovers_in(out_dir)) files::remove_all(leftover);
    folder = free_bundle_name(out_dir);
    replacer.emplace(folder);
    files::make_private_folder(replacer->staging());
  } catch (const files::FileError& e) {
    return fail(fmt::format("cannot create support bundle folder '{}': {}", log::path_str(folder), e.reason()));
  }

  BundleWriter bundle(replacer->staging(), home_folder());
  // The calendar time in UTC (the time point formatter of this fmt version uses local time).
  const std::tm created = fmt::gmtime(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
  bundle.manifest() +=
      fmt::format("Velkor support bundle\nversion: {}\ncreated: {:%F %T} UTC\n", version_string(), created);

  bundle.manifest() += "\n[logs]\n";
  for (const fs::path& file : log::log_files()) bundle.copy_into(file, "logs", "", true);

  bundle.manifest() += "\n[crash reports]\n";
  const fs::path reports = report_dir();
  if (reports.empty()) {
    bundle.manifest() += "(no crash report folder)\n";
  } else {
    std::vector<fs::path> found;
    std::vector<fs::path> links;
    std::string list_error;
    std::vector<files::Entry> entries;
    try {
      entries = files::Folder::open(reports).entries();
    } catch (const files::FileError& e) {
      list_error = e.reason();
    }
    for (const files::Entry& entry : entries) {
      const fs::path path = reports / entry.name;
      if (!is_crash_report(path)) continue;
      // A link here could point at any file of the user's: it is named, not followed.
      if (entry.kind == files::Kind::link) {
        links.push_back(path);
      } else if (entry.kind == files::Kind::regular) {
        found.push_back(path);
      }
    }
    for (const fs::path& report : found) bundle.copy_into(report, "crash", "", false);
    for (const fs::path& link : links) bundle.manifest() += fmt::format("skipped: {} (symbolic link)\n", log::path_str(link));
    if (!list_error.empty()) {
      bundle.manifest() += fmt::format("(cannot list '{}': {})\n", log::path_str(reports), list_error);
    }
  }

  bundle.manifest() += "\n[app info]\n";
  if (const AppInfoProvider provider = installed_app_info()) {
    try {
      for (const auto& [key, value] : provider()) bundle.manifest() += fmt::format("{}: {}\n", key, value);
    } catch (const std::exception& e) {
      bundle.manifest() += fmt::format("(app info provider failed: {})\n", e.what());
      VLK_LOG_WARN("core", "support bundle: app info provider failed: {}", e.what());
    }
  } else if (extra_info.empty()) {
    bundle.manifest() += "(no provider installed)\n";
  }
  for (const auto& [key, value] : extra_info) bundle.manifest() += fmt::format("{}: {}\n", key, value);

  bundle.manifest() += "\n[extra files]\n";
  for (std::size_t i = 0; i < extra_files.size(); ++i) {
    bundle.copy_into(extra_files[i], "extra", fmt::format("{}-", i + 1), true);
  }
  bundle.manifest() += "\nZip archives are planned; for now send this whole folder.\n";

  // A copy that the bundle could not take leaves no bundle: the staging folder goes with the
  // replacer.
  if (!bundle.failure().empty()) return fail(fmt::format("support bundle not written: {}", bundle.failure()));
  const std::string manifest = hide_home_folder(bundle.manifest(), bundle.home());
  try {
    write_private(replacer->staging() / "manifest.txt", manifest);
  } catch (const files::FileError& e) {
    // Without its manifest the folder is not a usable bundle: report the failure.
    return fail(fmt::format("support bundle: cannot write '{}': {}", log::path_str(folder / "manifest.txt"), e.reason()));
  }
  try {
    replacer->commit();
  } catch (const files::FileError& e) {
    return fail(fmt::format("support bundle: cannot put '{}' in place: {}", log::path_str(folder), e.reason()));
  }
  VLK_LOG_INFO("core", "support bundle written to '{}': {} files copied, {} missing", log::path_str(folder),
               bundle.copied(), bundle.missing());
  return folder;
}

}  // namespace vlk::crash

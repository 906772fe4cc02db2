// Support bundles: a folder with copies of the log files, the crash reports and files the caller
// names, plus a manifest, with the user's home folder hidden in every text copy. The bundle is
// private (folders 0700, files 0600) until the user decides to send it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

#include <vlk/core/crash.hpp>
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

// Reads a whole regular file. With `follow` false a symbolic link is refused (ELOOP) rather than
// followed. Pipes and devices are refused without blocking on them.
bool read_whole(const fs::path& path, bool follow, std::string& content, std::error_code& ec) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    ec = std::error_code(errno, std::generic_category());
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ec = S_ISDIR(info.st_mode) ? std::make_error_code(std::errc::is_a_directory)
                               : std::make_error_code(std::errc::no_such_file_or_directory);
    ::close(fd);
    return false;
  }
  content.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ec = std::error_code(errno, std::generic_category());
    if (n <= 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return !ec;
}

// Writes a new file readable by the owner alone: bundles hold logs, paths and command lines.
bool write_private(const fs::path& path, std::string_view content, std::error_code& ec) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    ec = std::error_code(errno, std::generic_category());
    return false;
  }
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ec = n < 0 ? std::error_code(errno, std::generic_category()) : std::make_error_code(std::errc::io_error);
      break;
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0 && !ec) ec = std::error_code(errno, std::generic_category());
  return !ec;
}

// A folder of the bundle, private to the owner; one that exists already is used as it is.
bool make_private_folder(const fs::path& path, std::error_code& ec) {
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) ec = std::error_code(errno, std::generic_category());
  return false;
}

class BundleWriter {
 public:
  BundleWriter(fs::path folder, std::string home) : folder_(std::move(folder)), home_(std::move(home)) {}

  // Copies the file into the subfolder. Files the caller named are followed through links; the
  // files found in the crash folder (`follow` false) never are.
  void copy_into(const fs::path& source, std::string_view subfolder, std::string_view prefix, bool follow) {
    const fs::path target_dir = folder_ / subfolder;
    const fs::path target = target_dir / (std::string(prefix) + source.filename().native());
    std::error_code ec;
    std::string content;
    make_private_folder(target_dir, ec);
    if (!ec && read_whole(source, follow, content, ec)) {
      const fs::path extension = source.extension();
      if (extension == ".txt" || extension == ".log") content = hide_home_folder(content, home_);
      write_private(target, content, ec);
    }
    if (ec) {
      ++missing_;
      manifest_ += fmt::format("missing: {} ({})\n", log::path_str(source), ec.message());
      VLK_LOG_WARN("core", "support bundle: cannot copy '{}' to '{}': {}", log::path_str(source),
                   log::path_str(target), ec.message());
      return;
    }
    ++copied_;
    manifest_ += fmt::format("{}/{}\n", subfolder, log::path_str(target.filename()));
  }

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
};

bool is_crash_report(const fs::path& path) {
  const std::string name = path.filename().native();
  const fs::path extension = path.extension();
  return name.rfind("crash-", 0) == 0 && (extension == ".txt" || extension == ".dmp");
}

// A new bundle folder: "velkor-support-STAMP", then "-1" to "-99" when that exists already, so
// that a second bundle of the same second never overwrites the first.
fs::path create_bundle_folder(const fs::path& out_dir, std::error_code& ec) {
  const std::string base = "velkor-support-" + detail::utc_stamp();
  fs::create_directories(out_dir, ec);
  if (ec) return out_dir / base;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    fs::path folder = out_dir / (attempt == 0 ? base : fmt::format("{}-{}", base, attempt));
    if (make_private_folder(folder, ec)) return folder;
    if (ec) return folder;
  }
  ec = std::make_error_code(std::errc::file_exists);
  return out_dir / base;
}

}  // namespace

fs::path write_support_bundle(const fs::path& out_dir, std::span<const fs::path> extra_files, std::string* error,
                              const AppInfo& extra_info) {
  VLK_LOG_SCOPE("SupportBundle", "out={} extra_files={} extra_info={}", log::path_str(out_dir), extra_files.size(),
                extra_info.size());
  auto fail = [&](const std::string& message) {
    VLK_LOG_ERROR("core", "{}", message);
    if (error != nullptr) *error = message;
    return fs::path();
  };
  log::flush();

  std::error_code ec;
  const fs::path folder = create_bundle_folder(out_dir, ec);
  if (ec) {
    return fail(fmt::format("cannot create support bundle folder '{}': {}", log::path_str(folder), ec.message()));
  }

  BundleWriter bundle(folder, home_folder());
  // The calendar time in UTC (the time point formatter of this fmt version uses local time).
  const std::tm created = fmt::gmtime(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
  bundle.manifest() +=
      fmt::format("Velkor support bundle\nversion: {}\ncreated: {:%F %T} UTC\n", version_string(), created);

  bundle.manifest() += "\n[logs]\n";
  for (const fs::path& file : log::log_files()) bundle.copy_into(file, "logs", "", true);

  bundle.manifest() += "\n[crash reports]\n";
  const fs::path reports = report_dir();
  if (reports.empty()) {
    bundle.manifest() += "(crash handler not installed)\n";
  } else {
    std::vector<fs::path> found;
    std::vector<fs::path> links;
    std::error_code list_error;
    for (fs::directory_iterator it(reports, list_error), end; !list_error && it != end; it.increment(list_error)) {
      if (!is_crash_report(it->path())) continue;
      // A link here could point at any file of the user's: it is named, not followed.
      std::error_code type_error;
      const fs::file_status status = it->symlink_status(type_error);
      if (fs::is_symlink(status)) {
        links.push_back(it->path());
      } else if (fs::is_regular_file(status)) {
        found.push_back(it->path());
      }
    }
    std::sort(found.begin(), found.end());
    std::sort(links.begin(), links.end());
    for (const fs::path& report : found) bundle.copy_into(report, "crash", "", false);
    for (const fs::path& link : links) bundle.manifest() += fmt::format("skipped: {} (symbolic link)\n", log::path_str(link));
    if (list_error) {
      bundle.manifest() += fmt::format("(cannot list '{}': {})\n", log::path_str(reports), list_error.message());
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

  const fs::path manifest_path = folder / "manifest.txt";
  const std::string manifest = hide_home_folder(bundle.manifest(), bundle.home());
  std::error_code manifest_error;
  if (!write_private(manifest_path, manifest, manifest_error)) {
    // Without its manifest the folder is not a usable bundle: report the failure.
    return fail(fmt::format("support bundle: cannot write '{}'", log::path_str(manifest_path)));
  }
  VLK_LOG_INFO("core", "support bundle written to '{}': {} files copied, {} missing", log::path_str(folder),
               bundle.copied(), bundle.missing());
  return folder;
}

}  // namespace vlk::crash

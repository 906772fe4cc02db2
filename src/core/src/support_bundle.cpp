// Support bundles: a folder with copies of the log files, the crash reports and files the caller
// names, plus a manifest, with the user's home folder hidden in every text copy.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <iterator>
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

class BundleWriter {
 public:
  BundleWriter(fs::path folder, std::string home) : folder_(std::move(folder)), home_(std::move(home)) {}

  void copy_into(const fs::path& source, std::string_view subfolder, std::string_view prefix) {
    const fs::path target_dir = folder_ / subfolder;
    const fs::path target = target_dir / (std::string(prefix) + source.filename().native());
    std::error_code ec;
    fs::create_directories(target_dir, ec);
    if (!ec) {
      const fs::path extension = source.extension();
      if (extension == ".txt" || extension == ".log") {
        const fs::file_status status = fs::status(source, ec);
        if (!ec && !fs::is_regular_file(status)) ec = std::make_error_code(std::errc::no_such_file_or_directory);
        if (!ec) copy_text(source, target, ec);
      } else {
        fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
      }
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
  void copy_text(const fs::path& source, const fs::path& target, std::error_code& ec) const {
    std::string content;
    {
      std::ifstream in(source, std::ios::binary);
      content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (!in.is_open() || in.bad()) {
        ec = std::make_error_code(std::errc::io_error);
        return;
      }
    }
    const std::string hidden = hide_home_folder(content, home_);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(hidden.data(), static_cast<std::streamsize>(hidden.size()));
    out.flush();
    if (!out) ec = std::make_error_code(std::errc::io_error);
  }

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
    if (fs::create_directory(folder, ec)) return folder;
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
  for (const fs::path& file : log::log_files()) bundle.copy_into(file, "logs", "");

  bundle.manifest() += "\n[crash reports]\n";
  const fs::path reports = report_dir();
  if (reports.empty()) {
    bundle.manifest() += "(crash handler not installed)\n";
  } else {
    std::vector<fs::path> found;
    std::error_code list_error;
    for (fs::directory_iterator it(reports, list_error), end; !list_error && it != end; it.increment(list_error)) {
      std::error_code type_error;
      if (it->is_regular_file(type_error) && is_crash_report(it->path())) found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    for (const fs::path& report : found) bundle.copy_into(report, "crash", "");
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
    bundle.copy_into(extra_files[i], "extra", fmt::format("{}-", i + 1));
  }
  bundle.manifest() += "\nZip archives are planned; for now send this whole folder.\n";

  const fs::path manifest_path = folder / "manifest.txt";
  const std::string manifest = hide_home_folder(bundle.manifest(), bundle.home());
  std::ofstream out(manifest_path, std::ios::binary | std::ios::trunc);
  out.write(manifest.data(), static_cast<std::streamsize>(manifest.size()));
  out.close();
  if (!out) {
    // Without its manifest the folder is not a usable bundle: report the failure.
    return fail(fmt::format("support bundle: cannot write '{}'", log::path_str(manifest_path)));
  }
  VLK_LOG_INFO("core", "support bundle written to '{}': {} files copied, {} missing", log::path_str(folder),
               bundle.copied(), bundle.missing());
  return folder;
}

}  // namespace vlk::crash

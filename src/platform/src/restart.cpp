/*
 * Starts the program anew by replacing the current process image, and separately builds Windows
 * command lines as plain text. restart_self picks the file to run, flushes the log, keeps
 * descriptors from leaking into the new image and calls execv, which returns only on failure.
 */
#include <vlk/platform/restart.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>

namespace vlk::platform {

namespace {

std::string errno_text(int error) { return std::strerror(error); }

// /proc/self/exe's target, or empty with `error` set.
std::string proc_self_exe(std::string& error) {
  const files::Result<std::filesystem::path> target = files::try_link_target("/proc/self/exe");
  if (!target || target->empty()) {
    error = fmt::format("readlink /proc/self/exe failed: {}", target ? "empty" : target.error().reason());
    return {};
  }
  return target->string();
}

// Whether `path` lies inside the folder `dir` (both taken lexically, made absolute).
bool inside(const std::filesystem::path& path, const std::filesystem::path& dir) {
  const auto p = path.lexically_normal();
  const auto d = dir.lexically_normal();
  auto pi = p.begin();
  for (auto di = d.begin(); di != d.end(); ++di, ++pi) {
    if (di->empty()) continue;  // a trailing separator
    // Compared name by name, so /tmp/app2/x does not count as inside /tmp/app, as a plain text
    // prefix would.
    if (pi == p.end() || *pi != *di) return false;
  }
  return true;
}

bool regular_executable(const std::string& path) {
  const files::PathInfo info = files::look_at(path, files::Links::follow);
  return info.kind == files::Kind::regular && info.may_execute;
}

// Marks every descriptor above 2 close-on-exec.
void close_on_exec_above_stderr() {
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // Kernels before 5.11: each open descriptor by itself.
  std::vector<int> fds;
  for (const files::Entry& entry : files::list_folder("/proc/self/fd")) {
    const std::string& name = entry.name;
    char* end = nullptr;
    const long fd = std::strtol(name.c_str(), &end, 10);
    // The whole name must be a number, and the upper bound keeps the cast to int in range.
    if (end != name.c_str() && *end == '\0' && fd > 2 && fd < 1L << 30) fds.push_back(static_cast<int>(fd));
  }
  for (const int fd : fds) {
    const int flags = ::fcntl(fd, F_GETFD);
    // A descriptor closed since the listing makes F_GETFD fail and is passed over.
    if (flags >= 0) (void)::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

}  // namespace

std::vector<std::string> own_arguments(int argc, const char* const* argv) {
  std::vector<std::string> out;
  // The program name is left out because restart_self puts its own first.
  for (int i = 1; i < argc; ++i) out.emplace_back(argv[i] != nullptr ? argv[i] : "");
  return out;
}

namespace detail {

std::string own_executable(std::string& error) {
  const std::string exe = proc_self_exe(error);
  const char* appimage = std::getenv("APPIMAGE");
  const char* appdir = std::getenv("APPDIR");
  if (appimage != nullptr && *appimage != '\0') {
    const std::filesystem::path image(appimage);
    // Child processes inherit these variables, so they may describe another package that launched
    // this program. They count only when the running executable lies inside APPDIR.
    const bool ours = appdir != nullptr && *appdir != '\0' && !exe.empty() &&
                      std::filesystem::path(appdir).is_absolute() && inside(exe, appdir);
    if (ours && image.is_absolute() && regular_executable(appimage)) return appimage;
    VLK_LOG_WARN("platform", "APPIMAGE={} is not the package this program runs from; restarting {}",
                 log::path_str(image), log::path_str(exe));
  }
  return exe;
}

}  // namespace detail

bool restart_self(std::span<const std::string> args, std::string* error) {
  std::string local;
  std::string& err = error != nullptr ? *error : local;
  const std::string exe = detail::own_executable(err);
  if (exe.empty()) return false;
  std::vector<char*> argv;
  // Room for the program name and the closing null. The entries point into exe and args, which
  // must outlive the execv call.
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  VLK_LOG_INFO("platform", "restarting {} with {} arguments", log::path_str(exe), args.size());
  // A successful execv runs no destructors or exit handlers, so buffered log lines would be lost.
  log::flush();
  close_on_exec_above_stderr();
  ::execv(exe.c_str(), argv.data());
  // Saved at once, because formatting and logging may change errno.
  const int saved = errno;
  err = fmt::format("cannot start {}: {}", exe, errno_text(saved));
  VLK_LOG_ERROR("platform", "cannot start {}: {}", log::path_str(exe), errno_text(saved));
  return false;
}

std::string quote_windows_argument(std::string_view arg) {
  // Without the quotes an empty argument would vanish from the command line.
  if (arg.empty()) return "\"\"";
  if (arg.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(arg);
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Backslashes before a quote are doubled and one more escapes the quote itself: one
      // backslash and a quote become three backslashes and a quote.
      out.append(2 * backslashes + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    out += c;
    backslashes = 0;
  }
  // A trailing run is doubled so that its last backslash does not escape the closing quote.
  out.append(2 * backslashes, '\\');
  out += '"';
  return out;
}

std::string windows_command_line(std::string_view program, std::span<const std::string> args) {
  std::string out = "\"";
  // The program name is quoted without escapes, since Windows reads no backslash escapes there and
  // its paths cannot contain quotes.
  out += program;
  out += '"';
  for (const std::string& a : args) {
    out += ' ';
    out += quote_windows_argument(a);
  }
  return out;
}

}  // namespace vlk::platform

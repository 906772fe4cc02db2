// The crash report file. Written bit by bit with raw write calls as it is produced, so that
// whatever was written before a later fault stays on disk. The sections up to the last log lines
// need no heap; the symbolised trace and the app info come last because they do.
#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <exception>

#include <vlk/core/crash.hpp>
#include <vlk/core/log.hpp>
#include <vlk/core/version.hpp>

#include "crash_internal.hpp"
#include "stack_trace.hpp"

namespace vlk::crash {
namespace detail {
namespace {

#define VLK_CRASH_STR2(x) #x
#define VLK_CRASH_STR(x) VLK_CRASH_STR2(x)

constexpr std::string_view kPlatform = "Linux";
#if defined(__clang__)
constexpr std::string_view kCompiler = "clang " __clang_version__;
#elif defined(__GNUC__)
constexpr std::string_view kCompiler = "GCC " VLK_CRASH_STR(__GNUC__) "." VLK_CRASH_STR(__GNUC_MINOR__) "." VLK_CRASH_STR(
    __GNUC_PATCHLEVEL__);
#else
constexpr std::string_view kCompiler = "unknown compiler";
#endif
#ifdef NDEBUG
constexpr std::string_view kBuild = "release";
#else
constexpr std::string_view kBuild = "debug";
#endif

// Scratch space of the report writer; only the thread that owns the report uses it.
std::uintptr_t g_frames[kMaxFrames];
bool g_frame_exact[kMaxFrames];
ObjectFrame g_object_frame;

// A file written with raw write calls that remembers the first failure: after it nothing more is
// written, so that the report can say it is incomplete instead of claiming to be written.
struct Sink {
  int fd = -1;
  int error = 0;  // errno of the first failed write or close; 0 while all went well
  std::uint64_t written = 0;
};

void write_all(Sink& sink, std::string_view text) noexcept {
  while (!text.empty() && sink.fd >= 0 && sink.error == 0) {
    const ssize_t n = ::write(sink.fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      sink.error = n < 0 ? errno : EIO;
      return;
    }
    sink.written += static_cast<std::uint64_t>(n);
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

class RawFile {
 public:
  RawFile() = default;
  RawFile(const RawFile&) = delete;
  RawFile& operator=(const RawFile&) = delete;
  ~RawFile() { close(); }

  // A new file `name` in the open folder `dir_fd` only: never an existing one, never through a
  // symbolic link, readable by the owner alone (reports hold command lines, paths and log lines).
  // False with the reason in error() when it cannot be created.
  bool create_new(int dir_fd, const char* name) noexcept {
    close();
    sink_ = Sink{};
    sink_.fd = ::openat(dir_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (sink_.fd < 0) sink_.error = errno;
    return sink_.fd >= 0;
  }
  // Standard error, for a report that has no folder.
  void use_stderr() noexcept {
    close();
    sink_ = Sink{};
    sink_.fd = 2;
    owned_ = false;
  }
  bool is_open() const noexcept { return sink_.fd >= 0; }
  // A failed close counts as a failed write (a network file system may report it only there).
  void close() noexcept {
    if (sink_.fd >= 0 && owned_ && ::close(sink_.fd) != 0 && sink_.error == 0) sink_.error = errno;
    sink_.fd = -1;
    owned_ = true;
  }
  int error() const noexcept { return sink_.error; }
  std::uint64_t written() const noexcept { return sink_.written; }
  log::internal::RawOut out() noexcept {
    return log::internal::RawOut{&sink_, [](void* context, std::string_view text) {
                                   write_all(*static_cast<Sink*>(context), text);
                                 }};
  }

 private:
  Sink sink_;
  bool owned_ = true;
};

// The cause of a failed write in words, without the C library's message tables (which may
// allocate or take locks, so are not safe in a signal handler).
void append_error(Text& text, int error) noexcept {
  switch (error) {
    case ENOSPC: text.append("no space left on device"); return;
    case EDQUOT: text.append("disk quota exceeded"); return;
    case EFBIG: text.append("file too large"); return;
    case EIO: text.append("input/output error"); return;
    case EROFS: text.append("read-only file system"); return;
    case EACCES: text.append("permission denied"); return;
    case EPERM: text.append("operation not permitted"); return;
    case ENOENT: text.append("no such file or directory"); return;
    case ENOTDIR: text.append("not a directory"); return;
    case ELOOP: text.append("too many levels of symbolic links"); return;
    case EMFILE: text.append("too many open files"); return;
    default:
      text.append("error ");
      text.append_dec(static_cast<std::uint64_t>(error));
  }
}

void write_raw_frames(const log::internal::RawOut& out, std::size_t& captured) noexcept {
  captured = 0;
  if (!can_capture_in_signal_handler()) {
    out("(signal-safe unwinding not available on this platform; see the symbolized trace)\n");
    return;
  }
  captured = capture_frames(g_frames, g_frame_exact, kMaxFrames);
  log::internal::NumberBuffer number;
  for (std::size_t i = 0; i < captured; ++i) {
    out("#");
    out(log::internal::to_dec(i, number));
    out(" ");
    out(log::internal::to_hex(g_frames[i], number));
    if (object_frame(g_frames[i], g_object_frame)) {
      out(" ");
      out(std::string_view(g_object_frame.path, ::strnlen(g_object_frame.path, 4097)));
      out("+");
      out(log::internal::to_hex(g_object_frame.offset, number));
    }
    out("\n");
  }
}

void write_symbolized(const log::internal::RawOut& out, std::size_t captured) noexcept {
  try {
    std::string text;
    if (captured > 0) {
      text = symbolize(g_frames, g_frame_exact, captured);
    } else {
      std::uintptr_t pcs[kMaxFrames];
      bool exact[kMaxFrames];
      text = symbolize(pcs, exact, capture_frames(pcs, exact, kMaxFrames));
    }
    out(text);
    out("\n");
  } catch (const std::exception& e) {
    out("(symbolization failed: ");
    out(e.what());
    out(")\n");
  } catch (...) {
    out("(symbolization failed)\n");
  }
}

void write_app_info(const log::internal::RawOut& out) noexcept {
  const AppInfoProvider& provider = state().options.app_info;
  if (!provider) {
    out("(no provider installed)\n");
    return;
  }
  try {
    const AppInfo info = provider();
    for (const auto& [key, value] : info) {
      out(key);
      out(": ");
      out(value);
      out("\n");
    }
  } catch (const std::exception& e) {
    out("(app info provider failed: ");
    out(e.what());
    out(")\n");
  } catch (...) {
    out("(app info provider failed)\n");
  }
}

void write_body(const log::internal::RawOut& out, std::string_view reason) noexcept {
  log::internal::NumberBuffer number;
  out("Velkor crash report\n===================\nversion:  ");
  out(version_string());
  out("\ntime:     ");
  Text when;
  append_readable(when, utc_now());
  out(when.view());
  out("\nprocess:  ");
  out(log::internal::to_dec(static_cast<std::uint64_t>(::getpid()), number));
  out("\nthread:   t");
  out(log::internal::to_dec(log::internal::os_thread_id(), number));
  out("\nplatform: ");
  out(kPlatform);
  out(", ");
  out(kCompiler);
  out(", ");
  out(kBuild);
  out("\nreason:   ");
  out(reason);
  out("\n\n== Active scopes (VLK_LOG_SCOPE, outermost first) ==\n");
  log::internal::write_all_scopes(out);
  out("\n== Stack trace (raw addresses, innermost first; the top frames are the crash handler) ==\n");
  std::size_t captured = 0;
  write_raw_frames(out, captured);
  out("\n== Last log lines (oldest first) ==\n");
  if (log::internal::write_recent_lines(out) == 0) out("(none)\n");
  out("\n== Stack trace (symbolized) ==\n");
  write_symbolized(out, captured);
  out("\n== App info ==\n");
  write_app_info(out);
  out("\n== End of report ==\n");
}

// The report of a crash that has no file of its own: the line on standard error that says why
// (written by the caller, without its end) ends, and the whole report follows it there.
void write_to_stderr(RawFile& file, std::string_view reason) noexcept {
  write_stderr("; the crash report follows here\n");
  file.use_stderr();
  write_body(file.out(), reason);
}

}  // namespace

UtcTime utc_from_seconds(std::int64_t seconds) noexcept {
  // Floor division, so that times before 1970 fall on the right day.
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Civil date from a count of days (proleptic Gregorian calendar, eras of 400 years).
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  UtcTime t;
  t.year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  t.month = static_cast<unsigned>(month);
  t.day = static_cast<unsigned>(day);
  t.hour = static_cast<unsigned>(rest / 3600);
  t.minute = static_cast<unsigned>(rest % 3600 / 60);
  t.second = static_cast<unsigned>(rest % 60);
  return t;
}

UtcTime utc_now() noexcept { return utc_from_seconds(static_cast<std::int64_t>(::time(nullptr))); }

std::string utc_stamp() {
  FixedString<64> stamp;
  append_stamp(stamp, utc_now());
  return std::string(stamp.view());
}

bool write_report_file(std::string_view reason, FixedString<64>& name) noexcept {
  const State& s = state();
  if (!s.installed.load()) {
    write_stderr("velkor: crash before vlk::crash::install(); no report written. Reason: ");
    write_stderr(reason);
    write_stderr("\n");
    return false;
  }
  RawFile file;
  const int dir_fd = s.dir_fd.load();
  if (dir_fd < 0) {
    write_stderr("velkor: ");
    write_stderr(s.refusal.view());
    write_to_stderr(file, reason);
    return false;
  }
  const UtcTime when = utc_now();
  FixedString<64> file_name;
  for (unsigned attempt = 0; attempt < 100 && !file.is_open(); ++attempt) {
    name.clear();
    name.append("crash-");
    append_stamp(name, when);
    if (attempt > 0) {
      name.append("-");
      name.append_dec(attempt);
    }
    file_name.clear();
    file_name.append(name.view());
    file_name.append(".txt");
    if (!file.create_new(dir_fd, file_name.c_str()) && file.error() != EEXIST) break;
  }
  if (!file.is_open()) {
    // The folder install opened may have been removed since (the descriptor then names a folder
    // in which nothing can be made), or it refuses new files: the report goes to standard error.
    Text cause;
    if (file.error() == ENOENT) {
      cause.append("the folder is gone");
    } else {
      append_error(cause, file.error());
    }
    write_stderr("velkor: cannot create a crash report in ");
    write_stderr(s.dir_utf8.view());
    write_stderr(" (");
    write_stderr(cause.view());
    write_stderr(")");
    write_to_stderr(file, reason);
    return false;
  }
  write_body(file.out(), reason);
  file.close();
  if (file.error() == 0) return true;
  // A full disk, a quota or an I/O error: say so rather than announce a report that is not all
  // there. A file of which nothing could be written is removed instead of left empty.
  Text cause;
  append_error(cause, file.error());
  if (file.written() == 0) {
    // Nothing of it is anywhere: the report goes to standard error, as without a folder.
    ::unlinkat(dir_fd, file_name.c_str(), 0);
    write_stderr("velkor: cannot write a crash report in ");
    write_stderr(s.dir_utf8.view());
    write_stderr(" (");
    write_stderr(cause.view());
    write_stderr(")");
    write_to_stderr(file, reason);
    return false;
  }
  write_stderr("velkor: crash report ");
  write_stderr(s.dir_utf8.view());
  write_stderr("/");
  write_stderr(name.view());
  write_stderr(".txt is incomplete (");
  write_stderr(cause.view());
  write_stderr("). Reason: ");
  write_stderr(reason);
  write_stderr("\n");
  return false;
}

}  // namespace detail

std::filesystem::path write_report(std::string_view reason) {
  if (!detail::begin_report(false)) {
    VLK_LOG_ERROR("core", "crash report not written (another report is in progress), reason: {}", reason);
    return {};
  }
  log::flush();
  detail::FixedString<64> name;
  const bool written = detail::write_report_file(reason, name);
  detail::end_report();
  if (!written) {
    VLK_LOG_ERROR("core", "crash report not written to '{}', reason: {}", log::path_str(report_dir()), reason);
    return {};
  }
  std::filesystem::path path = report_dir() / (std::string(name.view()) + ".txt");
  VLK_LOG_INFO("core", "report written to '{}' (reason: {})", log::path_str(path), reason);
  return path;
}

}  // namespace vlk::crash

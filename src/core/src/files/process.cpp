// Processes as a later run can recognise them: the id with the start time in clock ticks since
// boot (the 22nd field of /proc/<pid>/stat) and a mark of the boot (from the kernel's boot id), so
// that an id that the system has given to another program since is not taken for the first.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <ctime>
#include <limits>

#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>

#include "internal.hpp"

namespace vlk::files {

namespace {

// The first eight hexadecimal digits of the boot id: enough to tell two boots apart.
std::uint32_t boot_mark() {
  static const std::uint32_t mark = [] {
    const Result<std::string> id = try_read_file("/proc/sys/kernel/random/boot_id", 128, Links::follow);
    std::uint32_t value = 0;
    int digits = 0;
    if (id) {
      for (const char c : *id) {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (v < 0) continue;
        value = value * 16 + static_cast<std::uint32_t>(v);
        if (++digits == 8) break;
      }
    }
    return digits == 8 && value != 0 ? value : 1u;
  }();
  return mark;
}

// The start time of the process in clock ticks since boot; nullopt when it is gone.
std::optional<std::uint64_t> start_ticks(pid_t pid) {
  const Result<std::string> stat = try_read_file(fmt::format("/proc/{}/stat", pid), 4096, Links::follow);
  if (!stat) return std::nullopt;
  // The name in parentheses may hold blanks and parentheses: the fields count from the last ')'.
  const std::string& text = *stat;
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::size_t at = close + 1;
  // Field 3 (the state) follows; the start time is field 22.
  for (int field = 3; field < 22; ++field) {
    at = text.find(' ', at + 1);
    if (at == std::string::npos) return std::nullopt;
  }
  std::uint64_t value = 0;
  const char* first = text.data() + at + 1;
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
  if (error != std::errc{} || end == first) return std::nullopt;
  return value;
}

template <typename T>
bool parse_number(std::string_view text, T& out, int base = 10) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return error == std::errc{} && end == text.data() + text.size();
}

}  // namespace

std::string ProcessStamp::text() const { return fmt::format("{}.{}.{:x}", pid, start, boot); }

std::optional<ProcessStamp> ProcessStamp::parse(std::string_view text) {
  const std::size_t first = text.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = text.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  ProcessStamp stamp;
  if (!parse_number(text.substr(0, first), stamp.pid) || stamp.pid <= 0) return std::nullopt;
  if (!parse_number(text.substr(first + 1, second - first - 1), stamp.start)) return std::nullopt;
  if (!parse_number(text.substr(second + 1), stamp.boot, 16)) return std::nullopt;
  return stamp;
}

namespace {

// The stamp of the process with this id as /proc shows it now.
ProcessStamp stamp_now(pid_t pid) {
  ProcessStamp stamp;
  stamp.pid = pid;
  stamp.start = start_ticks(pid).value_or(0);
  stamp.boot = boot_mark();
  return stamp;
}

}  // namespace

ProcessStamp this_process() {
  static const ProcessStamp self = stamp_now(::getpid());
  // A forked child has an id of its own.
  return self.pid == ::getpid() ? self : stamp_now(::getpid());
}

bool process_alive(pid_t pid) noexcept {
  if (pid <= 0) return false;
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool process_alive(const ProcessStamp& stamp) {
  if (!process_alive(stamp.pid)) return false;
  if (stamp.boot != 0 && stamp.boot != boot_mark()) return false;
  if (stamp.start != 0) {
    const std::optional<std::uint64_t> now = start_ticks(stamp.pid);
    if (now && *now != stamp.start) return false;
  }
  return true;
}

std::optional<std::int64_t> process_started_at(pid_t pid) {
  const std::optional<std::uint64_t> ticks = start_ticks(pid);
  if (!ticks) return std::nullopt;
  const long per_second = ::sysconf(_SC_CLK_TCK);
  struct timespec since_boot {};
  if (per_second <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &since_boot) != 0) return std::nullopt;
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  const std::int64_t boot = now - static_cast<std::int64_t>(since_boot.tv_sec);
  return boot + static_cast<std::int64_t>(*ticks / static_cast<std::uint64_t>(per_second));
}

}  // namespace vlk::files

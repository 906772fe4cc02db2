#pragma once
// Internals of the crash handler, the crash report writer and the support bundle. Everything used
// on the crash path allocates nothing: texts live in fixed buffers, numbers go through the number
// buffers of the logging core and files are written with raw write calls.
#include <signal.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <vlk/core/crash.hpp>
#include <vlk/core/files.hpp>

#include "log_internal.hpp"

namespace vlk::crash::detail {

// A text of at most N - 1 characters in a fixed buffer, always NUL-terminated. Appending past
// the capacity drops the rest silently.
template <std::size_t N>
class FixedString {
 public:
  void append(std::string_view text) noexcept {
    for (const char c : text) {
      if (length_ + 1 >= N) break;
      buffer_[length_++] = c;
    }
    buffer_[length_] = '\0';
  }
  void append_ascii(std::string_view text) noexcept { append(text); }
  void append_dec(std::uint64_t value) noexcept {
    log::internal::NumberBuffer number;
    append(log::internal::to_dec(value, number));
  }
  void append_hex(std::uint64_t value) noexcept {
    log::internal::NumberBuffer number;
    append(log::internal::to_hex(value, number));
  }
  void clear() noexcept {
    length_ = 0;
    buffer_[0] = '\0';
  }
  std::string_view view() const noexcept { return std::string_view(buffer_.data(), length_); }
  const char* c_str() const noexcept { return buffer_.data(); }
  bool full() const noexcept { return length_ + 1 >= N; }

 private:
  std::array<char, N> buffer_{};
  std::size_t length_ = 0;
};

using Text = FixedString<512>;

// Appends the value in decimal with at least two digits.
template <std::size_t N>
void append_2(FixedString<N>& text, std::uint64_t value) noexcept {
  if (value < 10) text.append("0");
  text.append_dec(value);
}

struct UtcTime {
  std::int64_t year = 1970;
  unsigned month = 1;
  unsigned day = 1;
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
};

// Calendar time of a count of seconds since 1970-01-01 00:00:00 UTC, without any library time
// function (safe in a signal handler).
UtcTime utc_from_seconds(std::int64_t seconds) noexcept;
UtcTime utc_now() noexcept;

// The year in decimal without leading zeros.
template <std::size_t N>
void append_year(FixedString<N>& text, std::int64_t year) noexcept {
  if (year < 0) {
    text.append("-");
    text.append_dec(static_cast<std::uint64_t>(-year));
  } else {
    text.append_dec(static_cast<std::uint64_t>(year));
  }
}

// "20250314T153012Z"
template <std::size_t N>
void append_stamp(FixedString<N>& text, const UtcTime& t) noexcept {
  append_year(text, t.year);
  append_2(text, t.month);
  append_2(text, t.day);
  text.append("T");
  append_2(text, t.hour);
  append_2(text, t.minute);
  append_2(text, t.second);
  text.append("Z");
}

// "2025-03-14 15:30:12 UTC"
template <std::size_t N>
void append_readable(FixedString<N>& text, const UtcTime& t) noexcept {
  append_year(text, t.year);
  text.append("-");
  append_2(text, t.month);
  text.append("-");
  append_2(text, t.day);
  text.append(" ");
  append_2(text, t.hour);
  text.append(":");
  append_2(text, t.minute);
  text.append(":");
  append_2(text, t.second);
  text.append(" UTC");
}

// The stamp of the present moment, as used in report and bundle names.
std::string utc_stamp();

struct State {
  std::mutex mutex;
  Options options;
  // The report folder, opened by install without following a link: reports are made in it by its
  // descriptor, so that a link put in its place later leads nowhere. -1 while there is none.
  std::optional<files::Folder> folder;
  std::atomic<int> dir_fd{-1};
  FixedString<4096> dir_utf8;
  // Why the folder named to install was refused, while there is no folder: a report then goes to
  // standard error after this line.
  FixedString<4352> refusal;
  std::atomic<bool> installed{false};
};

// The one state of the process. Never destroyed, so that a crash in a destructor at exit still
// finds it intact.
State& state();

// Report ownership: exactly one thread writes a report at a time. A crashing thread waits a
// bounded time for another owner (retrying, since an on-demand report releases ownership); the
// on-demand writer does not wait. Fails at once when the caller already owns the report.
bool begin_report(bool wait_for_others) noexcept;
void end_report() noexcept;

// "SIGSEGV (invalid memory access)" ... or "signal".
std::string_view signal_name(int signal_number) noexcept;
// The reason line of a fatal signal: the name, and for signals other than SIGABRT the fault
// address with, for SIGSEGV, whether the address was mapped.
void build_signal_reason(int signal_number, const siginfo_t* info, Text& reason) noexcept;

// Writes a whole report for the reason into the installed folder. True with the file's base name
// (without ".txt") in `name` when every byte of it was written; false after a message on standard
// error that says what went wrong (no handler, no file, or a write that failed part-way). A report
// that has no file (the folder named was refused, the folder opened is gone or takes no new file,
// or not one byte could be written) goes whole to standard error, after that line.
bool write_report_file(std::string_view reason, FixedString<64>& name) noexcept;

std::string describe_current_exception();

// One write of the text to standard error, result ignored.
void write_stderr(std::string_view text) noexcept;

// Shortens the crash path's time limits (the wait for another thread's report and the time a
// crash report may take before the process is ended anyway); for tests.
void set_time_limits_for_testing(unsigned wait_milliseconds, unsigned report_seconds) noexcept;

}  // namespace vlk::crash::detail

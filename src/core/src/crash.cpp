// The crash handler: installation, the signal and terminate handlers, report ownership and the
// per-thread alternate signal stacks.
#include <vlk/core/crash.hpp>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <typeinfo>

#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>

#include "crash_internal.hpp"
#include "stack_trace.hpp"

namespace vlk::crash {
namespace detail {
namespace {

constexpr std::size_t kAltStackBytes = 1048576;
constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS};

std::atomic<std::uint64_t> g_report_owner{0};
alignas(16) char g_alt_stack[kAltStackBytes];

// How long a crashing thread waits for another thread's report, and how long a crash report may
// take before the process is ended by its signal anyway (symbolising or the app-info provider
// may block on a lock that the crashed code held).
std::atomic<unsigned> g_wait_milliseconds{40000};
std::atomic<unsigned> g_report_seconds{30};
// The signal the reporting thread dies of; the watchdog raises it when the report takes too long.
std::atomic<int> g_crash_signal{0};

void sleep_milliseconds(unsigned milliseconds) noexcept {
  timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void set_default_action(int signal_number) noexcept {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

// SIGALRM while a crash report is written: the report hangs, so end the process by its cause.
void on_report_timeout(int) {
  const int signal_number = g_crash_signal.load();
  write_stderr("velkor: crash report took too long; giving up\n");
  set_default_action(signal_number);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal_number);
}

void arm_report_watchdog(int signal_number) noexcept {
  g_crash_signal.store(signal_number);
  struct sigaction action {};
  action.sa_handler = on_report_timeout;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK;
  ::sigaction(SIGALRM, &action, nullptr);
  ::alarm(g_report_seconds.load());
}

void report_crash(std::string_view reason, int signal_number) noexcept {
  if (!begin_report(true)) return;
  arm_report_watchdog(signal_number);
  FixedString<64> name;
  if (write_report_file(reason, name)) {
    const State& s = state();
    write_stderr("velkor: crashed (");
    write_stderr(reason);
    write_stderr("); report written to ");
    write_stderr(s.dir_utf8.view());
    write_stderr("/");
    write_stderr(name.view());
    write_stderr(".txt\n");
  }
  ::alarm(0);
  // Ownership stays taken: the caller ends the process.
}

void signal_handler(int signal_number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  Text reason;
  build_signal_reason(signal_number, info, reason);
  report_crash(reason.view(), signal_number);
  set_default_action(signal_number);
  ::raise(signal_number);
  errno = saved_errno;
}

[[noreturn]] void on_terminate() {
  std::string reason;
  try {
    reason = describe_current_exception();
  } catch (...) {
    reason = "std::terminate (could not describe the exception)";
  }
  report_crash(reason, SIGABRT);
  std::abort();
}

}  // namespace

State& state() {
  static State* const s = new State();
  return *s;
}

bool begin_report(bool wait_for_others) noexcept {
  const std::uint64_t self = log::internal::os_thread_id();
  std::uint64_t expected = 0;
  if (g_report_owner.compare_exchange_strong(expected, self)) return true;
  if (expected == self || !wait_for_others) return false;
  constexpr unsigned kStep = 10;
  const unsigned limit = g_wait_milliseconds.load();
  for (unsigned waited = 0; waited < limit; waited += kStep) {
    sleep_milliseconds(kStep);
    expected = 0;
    if (g_report_owner.compare_exchange_strong(expected, self)) return true;
  }
  return false;
}

void end_report() noexcept { g_report_owner.store(0); }

std::string_view signal_name(int signal_number) noexcept {
  switch (signal_number) {
    case SIGSEGV: return "SIGSEGV (invalid memory access)";
    case SIGABRT: return "SIGABRT (abort() called)";
    case SIGFPE: return "SIGFPE (arithmetic error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGBUS: return "SIGBUS (bus error)";
    default: return "signal";
  }
}

void build_signal_reason(int signal_number, const siginfo_t* info, Text& reason) noexcept {
  reason.clear();
  reason.append(signal_name(signal_number));
  if (signal_number == SIGABRT || info == nullptr) return;
  reason.append(" at address ");
  reason.append_hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
  if (signal_number == SIGSEGV) {
    if (info->si_code == SEGV_MAPERR) reason.append(" (address not mapped)");
    if (info->si_code == SEGV_ACCERR) reason.append(" (access not permitted)");
  }
}

std::string describe_current_exception() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return "std::terminate called without an active exception";
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    const char* mangled = typeid(e).name();
    if (*mangled == '*') ++mangled;
    // The text may quote anything (a file name, a line of a file): escaped for the report and
    // the line on standard error.
    const std::string_view what = e.what();
    return "unhandled C++ exception " + demangle(mangled) + ": " + log::untrusted(what, what.size());
  } catch (...) {
    return "unhandled C++ exception of a type not derived from std::exception";
  }
}

void write_stderr(std::string_view text) noexcept {
  if (::write(2, text.data(), text.size()) < 0) {
    // Nothing left to tell anybody.
  }
}

void set_time_limits_for_testing(unsigned wait_milliseconds, unsigned report_seconds) noexcept {
  g_wait_milliseconds.store(wait_milliseconds);
  g_report_seconds.store(report_seconds);
}

}  // namespace detail

bool install(const Options& options, std::string* error) {
  VLK_LOG_SCOPE("CrashInstall", "dir={}", log::path_str(options.report_dir));
  namespace fs = std::filesystem;
  std::string failure;
  fs::path absolute;
  std::optional<files::Folder> folder;
  std::error_code ec;
  if (options.report_dir.empty()) {
    failure = "empty or too long";
  } else {
    absolute = fs::absolute(options.report_dir, ec);
    if (ec) {
      failure = ec.message();
    } else if (absolute.native().size() + 64 > 4095) {
      failure = "empty or too long";
    } else {
      // Never a link, and made for the user alone when missing (reports hold command lines and
      // paths); a folder that is there keeps its mode. The reports are made through the
      // descriptor opened here, so that a link put in the folder's place later is not followed.
      try {
        const files::Kind kind = files::look_at(absolute).kind;
        if (kind == files::Kind::link) {
          failure = "a symbolic link";
        } else {
          if (kind == files::Kind::missing) files::make_private_folder(absolute);
          folder = files::Folder::open(absolute, files::Links::refuse);
        }
      } catch (const files::FileError& e) {
        failure = e.reason();
      }
    }
  }

  std::string message;
  if (!failure.empty()) {
    message = fmt::format("cannot use crash report folder '{}': {}", log::path_str(options.report_dir), failure);
    VLK_LOG_ERROR("core", "{}", message);
    if (error != nullptr) *error = message;
  }

  detail::State& s = detail::state();
  std::unique_lock lock(s.mutex);
  if (!failure.empty()) {
    // A folder installed before stays; without one, reports go to standard error with the reason.
    if (s.folder) return false;
    s.options = options;
    s.options.report_dir.clear();
    s.refusal.clear();
    s.refusal.append(message);
  } else {
    s.options = options;
    s.options.report_dir = absolute;
    s.dir_utf8.clear();
    s.dir_utf8.append(log::path_str(absolute));
    s.dir_fd.store(folder->fd());
    s.folder = std::move(folder);
  }
  if (!s.installed.load()) {
    detail::prepare_stack_traces();
    std::set_terminate(detail::on_terminate);
    stack_t stack{};
    stack.ss_sp = detail::g_alt_stack;
    stack.ss_size = detail::kAltStackBytes;
    stack.ss_flags = 0;
    if (::sigaltstack(&stack, nullptr) != 0) {
      VLK_LOG_WARN("core", "crash handler: sigaltstack failed (errno {}); stack overflows will not be reported", errno);
    }
    for (const int signal_number : detail::kSignals) {
      struct sigaction action {};
      action.sa_sigaction = detail::signal_handler;
      sigemptyset(&action.sa_mask);
      // No SA_RESETHAND: the disposition is shared by all threads, and a one-shot handler would
      // let a second thread's fault kill the process in the middle of the first thread's report.
      // The handler resets the default itself before it raises the signal again.
      action.sa_flags = SA_SIGINFO | SA_ONSTACK;
      if (::sigaction(signal_number, &action, nullptr) != 0) {
        VLK_LOG_WARN("core", "crash handler: sigaction({}) failed (errno {})", signal_number, errno);
      }
    }
    s.installed.store(true);
  }
  lock.unlock();
  if (!failure.empty()) return false;
  VLK_LOG_DEBUG("core", "crash handler installed, reports go to '{}'", log::path_str(absolute));
  return true;
}

std::filesystem::path report_dir() {
  detail::State& s = detail::state();
  std::lock_guard lock(s.mutex);
  return s.folder ? s.options.report_dir : std::filesystem::path();
}

AppInfoProvider installed_app_info() {
  detail::State& s = detail::state();
  std::lock_guard lock(s.mutex);
  return s.installed.load() ? s.options.app_info : AppInfoProvider();
}

namespace {

// The alternate stack of a thread that asked for one; released when the thread ends.
struct ThreadAltStack {
  void* mapping = nullptr;
  std::size_t bytes = 0;
  ~ThreadAltStack() {
    if (mapping == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(mapping, bytes);
  }
};

}  // namespace

bool use_alternate_signal_stack() noexcept {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return true;
  thread_local ThreadAltStack owned;
  if (owned.mapping != nullptr) return true;
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t bytes = detail::kAltStackBytes + page;
  void* mapping = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED) return false;
  // The lowest page stays inaccessible, so overflowing the alternate stack itself faults at once.
  ::mprotect(mapping, page, PROT_NONE);
  stack_t stack{};
  stack.ss_sp = static_cast<char*>(mapping) + page;
  stack.ss_size = detail::kAltStackBytes;
  if (::sigaltstack(&stack, nullptr) != 0) {
    ::munmap(mapping, bytes);
    return false;
  }
  owned.mapping = mapping;
  owned.bytes = bytes;
  return true;
}

std::filesystem::path private_temp_folder(std::string_view name, std::string* error) {
  namespace fs = std::filesystem;
  auto refuse = [&](std::string message) {
    if (error != nullptr) *error = std::move(message);
    return fs::path();
  };
  // The temporary folder that the environment names (as the C++ library reads it), else /tmp: a
  // folder, also at the end of a link.
  fs::path temp = "/tmp";
  for (const char* variable : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
      temp = value;
      break;
    }
  }
  const files::Result<files::PathInfo> there = files::try_look_at(temp, files::Links::follow);
  if (!there || there->kind != files::Kind::folder) {
    const std::string why = !there                                  ? there.error().reason()
                            : there->kind == files::Kind::missing ? files::system_reason(ENOENT)
                                                                  : files::system_reason(ENOTDIR);
    return refuse(fmt::format("cannot determine the temporary folder: {}", why));
  }
  const fs::path folder = temp / fmt::format("{}-{}", name, ::geteuid());
  const std::string shown = log::path_str(folder);
  try {
    files::make_private_folder(folder);
  } catch (const files::FileError& e) {
    const std::string what = e.what();
    if (what.find(": cannot create folder: ") != std::string::npos) {
      return refuse(fmt::format("cannot create '{}': {}", shown, e.reason()));
    }
    if (e.code() == ELOOP || e.code() == ENOTDIR) return refuse(fmt::format("'{}' is not a folder of its own", shown));
    if (e.reason() == "it belongs to another user") return refuse(fmt::format("'{}' belongs to another user", shown));
    if (what.find(": cannot make it private: ") != std::string::npos) {
      return refuse(fmt::format("cannot make '{}' private: {}", shown, e.reason()));
    }
    return refuse(fmt::format("cannot open '{}': {}", shown, e.reason()));
  }
  return folder;
}

}  // namespace vlk::crash

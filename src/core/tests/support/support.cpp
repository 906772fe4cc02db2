/*
 * Gives tests temporary folders, whole-file reads and writes, child processes with a deadline,
 * text patterns, shell commands and captured log lines. `run_in_child` carries the process tests:
 * it forks, collects the child's standard error through a pipe and turns the wait status into a
 * ChildResult. `run_with_write_stop` sets its limit inside such a child just before the body, so
 * the limit ends with the child. The log helpers work on the logger's shared state: LogCapture
 * finds its own mark among the recent lines and returns what follows it.
 */
#include <vlk/testing/support.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include <vlk/core/log.hpp>

namespace vlk::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  // The process id keeps test programs running side by side apart, the counter the folders within
  // one process.
  path_ = fs::temp_directory_path() /
          ("vlk-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
  // Process ids come round again, so a run that was killed may have left a folder of this name
  // behind.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  // Errors go into `ec` because an exception leaving a destructor would end the test program.
  std::error_code ec;
  // Make everything removable again (tests may take permissions away).
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Done before the iterator steps on, since stepping is what opens this entry if it is a
    // folder; one left with mode 0 could not be entered otherwise.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

fs::path TempDir::write(const fs::path& name, const std::vector<std::uint8_t>& bytes) const {
  const fs::path p = path_ / name;
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  write_file(p, bytes);
  return p;
}

fs::path TempDir::write(const fs::path& name, std::string_view text) const {
  return write(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_text(const fs::path& path) {
  const auto bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<fs::path> files_in(const fs::path& dir, std::string_view prefix, std::string_view suffix) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The length test comes first: it keeps the subtraction below from wrapping and stops prefix
    // and suffix from sharing characters. With "log." and ".txt", the name "log.txt" has 7
    // characters where 8 are needed, so it is left out.
    if (name.size() >= prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      found.push_back(it->path());
    }
  }
  // Directory iteration has no defined order; sorting lets tests compare the result directly.
  std::sort(found.begin(), found.end());
  return found;
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::map<std::string, std::string> tree(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  // No error code here, unlike in `files_in`: a root that is missing or cannot be read throws
  // instead of giving an empty map.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(root).generic_string();
    const fs::file_status status = fs::symlink_status(it->path());
    if (fs::is_symlink(status)) {
      out[rel] = "-> " + fs::read_symlink(it->path()).string();
    } else if (fs::is_directory(status)) {
      out[rel] = "<dir>";
    } else if (fs::is_fifo(status)) {
      out[rel] = "<fifo>";
    } else if (fs::is_regular_file(status)) {
      out[rel] = read_text(it->path());
    } else {
      out[rel] = "<other>";
    }
  }
  return out;
}

const char* write_stop_name(WriteStop stop) {
  return stop == WriteStop::file_size_limit ? "file size limit" : "full disk";
}

const char* write_stop_reason(WriteStop stop) {
  return stop == WriteStop::file_size_limit ? "File too large" : "No space left on device";
}

namespace {

// A private mount namespace in which `folder` is a tmpfs of `bytes` bytes holding what the folder
// held. As root the namespace needs nothing else; otherwise a user namespace maps the user to
// root in it. False when neither works.
bool mount_small_folder(const std::filesystem::path& folder, std::uint64_t bytes) {
  namespace fs = std::filesystem;
  // Read before `unshare`: in a new user namespace without a mapping yet, these calls would return
  // the overflow ids instead of the real ones.
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWNS) != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    const auto put = [](const char* file, const std::string& text) {
      const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
      if (fd < 0) return false;
      // The kernel takes an id map in a single write, so a short write counts as failure and is
      // not continued.
      const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      ::close(fd);
      return ok;
    };
    (void)put("/proc/self/setgroups", "deny");
    // Maps one id, so user 1000 writes "0 1000 1" and is root inside. The "deny" above has to come
    // first: without it the kernel refuses a group map from an unprivileged process.
    if (!put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return false;
  }
  // Cuts mount propagation, so that the tmpfs mounted below does not show up in the namespace the
  // child came from.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  // The fixture's files, reached through a descriptor of the folder under the new mount, are
  // copied into the new file system; the folder itself stays as it was outside the child.
  const int under = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (under < 0) return false;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
  std::error_code ec;
  // Through "." below the descriptor's link: the link itself would be copied as a link (and
  // refused over a folder), not the folder it stands for.
  fs::copy(fs::path("/proc/self/fd") / std::to_string(under) / ".", folder,
           fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  ::close(under);
  return !ec;
}

}  // namespace

StoppedWrite run_with_write_stop(WriteStop stop, const std::filesystem::path& folder, std::uint64_t bytes,
                                 const std::function<void()>& body, int timeout_seconds) {
  StoppedWrite out;
  out.child = run_in_child(
      [&] {
        if (stop == WriteStop::full_disk) {
          // 77 is reserved as the sign that the mount failed; a body that ended the child with 77
          // itself would be reported as unsupported too.
          if (!mount_small_folder(folder, bytes)) ::_exit(77);
        } else {
          // Hard and soft limit are equal, so a body without privileges cannot raise the limit
          // again.
          const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
          if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit");
        }
        body();
      },
      timeout_seconds);
  out.supported = !(out.child.exited && out.child.exit_code == 77);
  return out;
}

ChildResult run_in_child(const std::function<void()>& body, int timeout_seconds) {
  ChildResult result;
  // Standard error goes through a pipe, not a file: a child that limits its file sizes (to test
  // a full disk) can still say what happened.
  int err_pipe[2];
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Text still buffered at the fork would exist in both processes and come out twice, as the child
  // flushes its own copy before it ends.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::dup2(err_pipe[1], 2);
    int code = 0;
    try {
      body();
    } catch (...) {
      code = 3;
    }
    // `_exit` skips exit handlers and static destructors, which belong to the test process, and
    // also the flushing of stdio; hence the flush by hand.
    std::fflush(nullptr);
    ::_exit(code);
  }
  ::close(err_pipe[1]);
  ::fcntl(err_pipe[0], F_SETFL, O_NONBLOCK);
  // Takes what the pipe holds now and returns: the read end is non-blocking, so an empty pipe
  // gives -1 and a closed one 0, and both end the loop.
  auto drain = [&] {
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(err_pipe[0], buffer, sizeof buffer)) > 0) result.err.append(buffer, static_cast<std::size_t>(n));
  };
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  for (;;) {
    // Emptied on every round, because a child that fills the pipe would block in its write and run
    // into the time limit.
    drain();
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      // SIGKILL cannot be caught, so the blocking wait above ends and leaves no zombie. The status
      // is still decoded below, so `signal` is normally set along with `timed_out`.
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Fetches what the child wrote between the last round's read and its end.
  drain();
  ::close(err_pipe[0]);
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

namespace {

// Matches `pattern` at the start of `text` by recursion on the rest of both; `whole` matters only
// once the pattern is used up, when it decides whether text may be left over.
bool match_here(std::string_view text, std::string_view pattern, bool whole) {
  if (pattern.empty()) return !whole || text.empty();
  if (pattern.substr(0, 3) == "{n}") {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // Tries the longest run of digits first and gives back one at a time: "{n}5" on "125" fails
    // with three digits taken, then matches with "12". Without a digit the loop does not run.
    for (std::size_t n = digits; n >= 1; --n) {
      if (match_here(text.substr(n), pattern.substr(3), whole)) return true;
    }
    return false;
  }
  if (pattern.substr(0, 3) == "{*}") {
    for (std::size_t n = 0;; ++n) {
      // The rest is tried before the newline test, so "{*}\n" can stop right in front of a line's
      // end while the wildcard itself does not cross it.
      if (match_here(text.substr(n), pattern.substr(3), whole)) return true;
      if (n >= text.size() || text[n] == '\n') return false;
    }
  }
  return !text.empty() && text.front() == pattern.front() && match_here(text.substr(1), pattern.substr(1), whole);
}

}  // namespace

bool matches_pattern(std::string_view text, std::string_view pattern) { return match_here(text, pattern, true); }

bool contains_pattern(std::string_view text, std::string_view pattern) {
  for (std::size_t start = 0;;) {
    if (match_here(text.substr(start), pattern, false)) return true;
    const std::size_t line_end = text.find('\n', start);
    if (line_end == std::string_view::npos) return false;
    // After a final newline `start` equals the text's size, which `substr` still accepts, giving
    // an empty last line.
    start = line_end + 1;
  }
}

CommandResult run(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  // `exit_code` keeps its -1 here, which tells a shell that could not be started from a command
  // that failed.
  if (pipe == nullptr) return result;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
  const int status = ::pclose(pipe);
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // Follows the shell's convention: an end by SIGSEGV (11) gives 139.
    result.exit_code = 128 + WTERMSIG(status);
  }
  return result;
}

std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // A single quote cannot be escaped inside single quotes, so the text is closed, an escaped
      // quote added and the text reopened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += "'";
  return out;
}

bool have_tool(std::string_view program) {
  return run("command -v " + shell_quote(program) + " >/dev/null 2>&1").exit_code == 0;
}

LogCapture::LogCapture() {
  static std::atomic<unsigned> counter{0};
  // The closing bracket belongs to the mark: a search for "[log capture 1]" does not hit "[log
  // capture 10]".
  marker_ = "[log capture " + std::to_string(counter.fetch_add(1)) + "]";
  VLK_LOG_WARN("test", "{}", marker_);
}

std::vector<std::string> LogCapture::lines() const {
  const auto all = vlk::log::recent_lines();
  auto it = std::find_if(all.rbegin(), all.rend(),
                         [&](const std::string& line) { return line.find(marker_) != std::string::npos; });
  if (it == all.rend()) return all;
  // `base()` of a reverse iterator points one past the line found, so the mark itself is left out.
  return std::vector<std::string>(it.base(), all.end());
}

std::size_t LogCapture::count(std::string_view text) const {
  const auto captured = lines();
  // Counts lines, not occurrences: a line that holds `text` twice adds one.
  return static_cast<std::size_t>(std::count_if(captured.begin(), captured.end(), [&](const std::string& line) {
    return line.find(text) != std::string::npos;
  }));
}

LogSetting::LogSetting(const char* levels, log::Level ring_level) {
  log::Config config;
  config.levels = levels;
  config.recent_level = ring_level;
  // Keeps the environment of whoever runs the tests from changing the levels a test asked for.
  config.read_env = false;
  // When this throws, the object was never complete and its destructor does not run.
  if (!log::init(config, nullptr)) throw std::runtime_error(std::string("log levels refused: ") + levels);
}

LogSetting::~LogSetting() {
  // Goes back to the defaults, not to what was set before; with nested settings the outer one is
  // no longer in force after the inner one ends.
  log::Config config;
  config.read_env = false;
  log::init(config, nullptr);
}

}  // namespace vlk::testing

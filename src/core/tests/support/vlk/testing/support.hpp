#pragma once
// Helpers shared by the test programs of every module: temporary folders, whole-file reads and
// writes, and running the real tools (sha256sum, xorriso, mtools, sox ...) that tests compare to.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/core/log.hpp>

namespace vlk::testing {

// A fresh folder below the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
  // Writes the bytes to `name` below the folder (creating parent folders) and returns the path.
  std::filesystem::path write(const std::filesystem::path& name, const std::vector<std::uint8_t>& bytes) const;
  std::filesystem::path write(const std::filesystem::path& name, std::string_view text) const;

 private:
  std::filesystem::path path_;
};

std::vector<std::uint8_t> read_file(const std::filesystem::path& path);
std::string read_text(const std::filesystem::path& path);
// The files directly in `dir` whose names start with `prefix` and end with `suffix`, sorted;
// empty when the folder does not exist.
std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir, std::string_view prefix,
                                            std::string_view suffix);
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
// Every entry below `root` (the path relative to it, '/' between folders) with what it holds: a
// file's bytes, "-> <target>" for a link (never followed), "<dir>" for a folder, "<fifo>" for a
// FIFO (never opened), "<other>" for anything else. For checking that a failed write left a tree
// as it was.
std::map<std::string, std::string> tree(const std::filesystem::path& root);

struct CommandResult {
  int exit_code = -1;  // the exit status, or 128 + signal number
  std::string out;     // standard output
};

// How a child process of run_in_child ended.
struct ChildResult {
  bool exited = false;     // ended through exit; exit_code holds the code
  int exit_code = -1;
  int signal = 0;          // the signal that ended it, when it did not exit
  bool timed_out = false;  // killed after the time limit
  std::string err;         // everything the child wrote to standard error
};

// Runs `body` in a forked child process with core dumps off and its standard error captured.
// The child exits with 0 when `body` returns and with 3 when it throws; a child still running
// after `timeout_seconds` is killed. For crash tests and for state that must not leak into the
// test process (signal handlers, resource limits).
ChildResult run_in_child(const std::function<void()>& body, int timeout_seconds = 60);

// The ways a write can be stopped part way, for tables of writers: a file-size limit (the
// process's RLIMIT_FSIZE; SIGXFSZ keeps whatever handling the program gives it) and a small file
// system that fills up (a tmpfs of a few kilobytes mounted in a private mount namespace).
enum class WriteStop { file_size_limit, full_disk };
const char* write_stop_name(WriteStop stop);
// The system's text that the stop gives ("File too large", "No space left on device").
const char* write_stop_reason(WriteStop stop);

// Runs `body` in a child process (as run_in_child) with the write stop in force: `folder`, made
// by the caller, becomes a file system of `bytes` bytes for full_disk (its content before the
// child starts is copied in, so fixtures laid out there stay), and no file may grow beyond
// `bytes` for file_size_limit. The full disk lasts only as long as the child: the checks on what
// the write left belong in `body` (which throws, after saying why on stderr, when one fails).
// `supported` is false (and `body` not run) where this machine
// cannot mount a private file system.
struct StoppedWrite {
  bool supported = true;
  ChildResult child;
};
StoppedWrite run_with_write_stop(WriteStop stop, const std::filesystem::path& folder, std::uint64_t bytes,
                                 const std::function<void()>& body, int timeout_seconds = 60);

// Simple text patterns for checking reports and logs: "{n}" matches one or more digits, "{*}"
// any run of characters within one line, every other character itself.
// matches_pattern: the whole text matches. contains_pattern: a match starts at some line start.
bool matches_pattern(std::string_view text, std::string_view pattern);
bool contains_pattern(std::string_view text, std::string_view pattern);

// Runs a shell command line; standard error goes to the test's standard error.
CommandResult run(const std::string& command);
// Quotes a text for the shell (single quotes).
std::string shell_quote(std::string_view text);
// True when the named program is on PATH.
bool have_tool(std::string_view program);

// The text of the exception of type E that `f` throws, or "<no error>" when it throws none.
template <typename E = std::exception, typename F>
std::string error_text(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  }
  return "<no error>";
}

// Collects the log lines written while it lives, through the ring of recent lines. Its mark is a
// warning, so that it reaches the ring whatever the ring's level.
class LogCapture {
 public:
  LogCapture();
  // The lines after the mark (all recent lines when the mark has left the ring).
  std::vector<std::string> lines() const;
  // The number of captured lines that contain `text`.
  std::size_t count(std::string_view text) const;

 private:
  std::string marker_;
};

// Sets the module levels and the level of the ring of recent lines (what LogCapture reads) for
// one test, and the default set-up back when it goes. Throws std::runtime_error when `levels` is
// not a level spec.
class LogSetting {
 public:
  LogSetting(const char* levels, log::Level ring_level);
  ~LogSetting();
  LogSetting(const LogSetting&) = delete;
  LogSetting& operator=(const LogSetting&) = delete;
};

}  // namespace vlk::testing

#pragma once
// How logging treats its file (Config::file), for the programs that set logging up.
//
// The program's own log file is a regular file: it is opened without waiting (a FIFO is refused,
// never waited on) and never through a symbolic link in its last component; it rotates at
// Config::max_file_bytes into Config::max_files copies ("velkor.1.log" ..). A log file the user
// named (`FileHandling::named`) may also be a link (the file at its end is written and rotated
// in its own folder), a FIFO that another program reads or a device such as /dev/stdout (written
// in place, never rotated); a FIFO that no program reads is refused at once, never waited on.
#include <functional>
#include <string>

#include <vlk/core/log.hpp>

namespace vlk::log {

struct FileHandling {
  // When set, a log file that cannot be opened is said once (through `problem`) and logging goes
  // on without it; otherwise it is one of init's problems.
  bool optional = false;
  // Says a problem of the log file once: that it cannot be opened (when optional), or the first
  // write or rotation that fails. Called with a lock of logging held, so it must not log. Empty:
  // the text goes to standard error as it is.
  std::function<void(const std::string& problem)> problem;
  // The file is one the user named (--log-file), not one of the program's own folders.
  bool named = false;
};

// `init` of log.hpp with the log file handled as `file` says.
bool init(const Config& config, std::string* problems, const FileHandling& file);

}  // namespace vlk::log

#pragma once
// What the file layer's sources share and its tests reach, outside its public header.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <vlk/core/files.hpp>

namespace vlk::files {

// open_for_reading relative to an open folder: `name` is one entry of that folder, never followed
// when it is a link; `shown` is the path for messages. Throws FileError as open_for_reading.
ReadableFile open_for_reading_at(int folder_fd, const std::string& name, const std::filesystem::path& shown);
// The same with `links` for the last component (Links::follow: a link there is followed, as
// open_for_reading does).
ReadableFile open_for_reading_at(int folder_fd, const std::string& name, const std::filesystem::path& shown,
                                 Links links);

// try_look_at for the entry `name` of the open folder `dir`, `shown` being its path for messages.
Result<PathInfo> try_look_at_in(int dir, const std::string& name, const std::filesystem::path& shown, Links links);

// The start of a running process in seconds since the epoch (for staging names of an earlier
// release, which carry no start time).
std::optional<std::int64_t> process_started_at(pid_t pid);

}  // namespace vlk::files

// The syncs of the file layer: every file and folder that the layer syncs goes through `sync_fd`,
// so that each result is checked in one way, and a test can watch the syncs a write makes (or make
// one fail) through `sync_hook`.
namespace vlk::files::detail {

// Syncs the open file or folder; 0 or the errno of the failure. A folder whose file system cannot
// sync folders (EINVAL) counts as synced: its entries are as durable as that file system makes them.
int sync_fd(int fd) noexcept;

// Writes all of `bytes` to the open file: 0, or the errno of the failure (ENOSPC for a write that
// takes nothing).
int write_fully(int fd, std::span<const std::uint8_t> bytes) noexcept;

// When set, called for each sync in place of the system's, with the same contract (0 or an errno).
using SyncHook = int (*)(int fd);
extern SyncHook sync_hook;

// When set, called before each step of write_entries and of the settling of its leftovers with
// the step's name ("create", "write", "folder", "plan", "place", "remove", "finish"): 0 lets the
// step run, an errno makes it fail as the system would. For tests that stop or fail a write at
// every step, or write beside it.
using EntriesHook = int (*)(std::string_view step);
extern EntriesHook entries_hook;

// An entries_hook for tests of a writer held part way: the process stops itself (SIGSTOP) once,
// before the first file of its write takes its name, with the folder's lock held.
int stop_before_first_place(std::string_view step);

// A temporary file that a terminating signal removes (SIGINT, SIGTERM, SIGHUP): its entry in the
// handler's list, or -1 when the list is full (the file then goes without that cleanup). The
// folder's descriptor must stay open until the entry is given back.
int register_temporary(int dir_fd, const std::string& name);
void unregister_temporary(int index) noexcept;
// For a target that is missing: the newest folder of this user's that an earlier release's writer,
// which replaced folders whole, moved aside before it was killed (the only whole copy) goes back
// under the target's name, never replacing what another program put there meanwhile. The parent
// is listed once, and only when the target is missing. True when a folder went back.
bool restore_moved_aside(const std::filesystem::path& target);

// A wait that a terminating signal ends: while one runs, SIGINT, SIGTERM and SIGHUP (where the
// program does not handle them itself) are noted instead of ending the program, and `ended` tells
// the one that came (0: none), so that the waiter can say that nothing was written, and the
// program ends after it.
class EndableWait {
 public:
  EndableWait();
  ~EndableWait();
  EndableWait(const EndableWait&) = delete;
  EndableWait& operator=(const EndableWait&) = delete;
  static int ended() noexcept;
};

// SIGXFSZ ignored (where the program does not handle it), so that a write past the size limit
// fails with "File too large" instead of ending the program.
void ignore_file_size_signal();

}  // namespace vlk::files::detail

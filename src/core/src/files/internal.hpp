#pragma once
// What the file layer's sources share and its tests reach, outside its public header.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <vlk/core/files.hpp>

namespace vlk::files {

// open_for_reading relative to an open folder: `name` is one entry of that folder, never followed
// when it is a link; `shown` is the path for messages. Throws FileError as open_for_reading.
ReadableFile open_for_reading_at(int folder_fd, const std::string& name, const std::filesystem::path& shown);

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

// When set, called for each sync in place of the system's, with the same contract (0 or an errno).
using SyncHook = int (*)(int fd);
extern SyncHook sync_hook;

}  // namespace vlk::files::detail

#pragma once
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

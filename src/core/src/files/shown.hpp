#pragma once
// Inside the file layer: the staging folders whose paths messages give with their target's name
// (files::shown_path).
#include <filesystem>

namespace vlk::files::detail {

// From now on, paths in or below `staging` are shown as the same paths below `target`.
void show_as(const std::filesystem::path& staging, const std::filesystem::path& target);
// Ends that (the staging folder is put in place or removed).
void stop_showing(const std::filesystem::path& staging) noexcept;
// Whether the path is in or below a staging folder that is still being written: the syncs of what
// is written there wait for the replacer's commit, which syncs every file and folder once.
bool in_staging(const std::filesystem::path& path);

}  // namespace vlk::files::detail

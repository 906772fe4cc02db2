#pragma once
// Inside the file layer: the staging folders whose paths messages give with their target's name
// (files::shown_path).
#include <filesystem>

namespace vlk::files::detail {

// From now on, paths in or below `staging` are shown as the same paths below `target`.
void show_as(const std::filesystem::path& staging, const std::filesystem::path& target);
// Ends that (the staging folder is put in place or removed).
void stop_showing(const std::filesystem::path& staging) noexcept;

}  // namespace vlk::files::detail

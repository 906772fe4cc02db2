#pragma once
// The first run without game data: whether a data folder holds an imported game.
#include <filesystem>

namespace vlk::app {

// True when the folder holds "import.json" as a regular file and "editions" as a folder; false
// for an empty path and on any file-system error.
bool has_imported_data(const std::filesystem::path& folder) noexcept;

}  // namespace vlk::app

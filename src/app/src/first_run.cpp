// The first run without game data.
#include <vlk/app/first_run.hpp>

#include <system_error>

namespace vlk::app {

bool has_imported_data(const std::filesystem::path& folder) noexcept {
  if (folder.empty()) return false;
  std::error_code ec;
  const bool summary = std::filesystem::is_regular_file(folder / "import.json", ec);
  if (ec) return false;
  const bool editions = std::filesystem::is_directory(folder / "editions", ec);
  return !ec && summary && editions;
}

}  // namespace vlk::app

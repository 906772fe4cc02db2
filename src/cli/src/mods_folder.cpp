/*
 * Builds the default mods path from XDG_DATA_HOME, then HOME, then a path relative to the working
 * directory; nothing is created or looked up on disk.
 */
#include <vlk/cli/mods_folder.hpp>

#include <cstdlib>
#include <string>

namespace vlk::cli {
namespace {

// The variable's value; unset and empty are the same.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  // getenv returns null for an unset name, and std::string must not be built from null.
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

std::filesystem::path default_mods_dir() {
  if (const std::string data = env("XDG_DATA_HOME"); !data.empty()) {
    return std::filesystem::path(data) / "Velkor" / "mods";
  }
  if (const std::string home = env("HOME"); !home.empty()) {
    return std::filesystem::path(home) / ".local" / "share" / "Velkor" / "mods";
  }
  return std::filesystem::path("userdata") / "mods";
}

}  // namespace vlk::cli

// The names that messages give to paths inside a folder still being staged: the target's, which
// is the name the player knows (the slot, the map folder, the bundle), not the hidden staging
// folder's.
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include <vlk/core/files.hpp>

#include "files/shown.hpp"

namespace vlk::files {

namespace {

namespace fs = std::filesystem;

struct Shown {
  fs::path staging;
  fs::path target;
};

std::mutex g_shown_mutex;
std::vector<Shown> g_shown;              // guarded by g_shown_mutex
std::atomic<std::size_t> g_shown_count{0};  // read without the lock: most messages find none

}  // namespace

namespace detail {

void show_as(const fs::path& staging, const fs::path& target) {
  const std::lock_guard lock(g_shown_mutex);
  g_shown.push_back({staging, target});
  g_shown_count.store(g_shown.size(), std::memory_order_release);
}

void stop_showing(const fs::path& staging) noexcept {
  const std::lock_guard lock(g_shown_mutex);
  std::erase_if(g_shown, [&](const Shown& s) { return s.staging == staging; });
  g_shown_count.store(g_shown.size(), std::memory_order_release);
}

}  // namespace detail

fs::path shown_path(const fs::path& path) {
  if (g_shown_count.load(std::memory_order_acquire) == 0) return path;
  const std::lock_guard lock(g_shown_mutex);
  for (const Shown& s : g_shown) {
    // Compared by components: ".SAV01.new-1" is no prefix of ".SAV01.new-12".
    auto at = path.begin();
    auto part = s.staging.begin();
    for (; part != s.staging.end() && at != path.end() && *part == *at; ++part, ++at) {
    }
    if (part != s.staging.end()) continue;
    fs::path out = s.target;
    for (; at != path.end(); ++at) out /= *at;
    return out;
  }
  return path;
}

}  // namespace vlk::files

// The names that messages give to paths inside a folder still being staged: the target's, which
// is the name the player knows (the slot, the map folder, the bundle), not the hidden staging
// folder's.
#include <algorithm>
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

namespace {

// Whether `path` is `folder` or lies below it, compared by components: ".SAV01.new-1" is no
// prefix of ".SAV01.new-12". Gives where the rest of `path` begins.
bool below(const fs::path& path, const fs::path& folder, fs::path::iterator& rest) {
  rest = path.begin();
  auto part = folder.begin();
  for (; part != folder.end() && rest != path.end() && *part == *rest; ++part, ++rest) {
  }
  return part == folder.end();
}

}  // namespace

bool detail::in_staging(const fs::path& path) {
  if (g_shown_count.load(std::memory_order_acquire) == 0) return false;
  const std::lock_guard lock(g_shown_mutex);
  fs::path::iterator rest;
  return std::any_of(g_shown.begin(), g_shown.end(), [&](const Shown& s) { return below(path, s.staging, rest); });
}

fs::path shown_path(const fs::path& path) {
  if (g_shown_count.load(std::memory_order_acquire) == 0) return path;
  const std::lock_guard lock(g_shown_mutex);
  for (const Shown& s : g_shown) {
    fs::path::iterator at;
    if (!below(path, s.staging, at)) continue;
    fs::path out = s.target;
    for (; at != path.end(); ++at) out /= *at;
    return out;
  }
  return path;
}

}  // namespace vlk::files

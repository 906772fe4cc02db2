/*
 * Keeps byte copies of fixed data-segment ranges, with a loaded bit for each byte. Ranges, bytes
 * and bits share the index w, and a byte's position is its offset minus the range's begin. Loading
 * fills every window it overlaps, while lookups and single stores use the first match.
 */
#include <vlk/sim/ds_windows.hpp>

#include <algorithm>

namespace vlk::sim {

DsWindows::DsWindows(std::span<const DsRange> ranges) : ranges_(ranges) {
  for (const DsRange& range : ranges) {
    windows_.emplace_back(static_cast<std::size_t>(range.end - range.begin), std::uint8_t{0});
    loaded_.emplace_back(static_cast<std::size_t>(range.end - range.begin), false);
  }
}

void DsWindows::load(std::uint16_t ds, std::span<const std::uint8_t> bytes) {
  const std::uint64_t first = ds;
  // 64-bit sums keep the end from wrapping: ds 65530 with 10 bytes ends at 65540. Bytes outside
  // the windows are dropped.
  const std::uint64_t last = first + bytes.size();  // exclusive
  for (std::size_t w = 0; w < ranges_.size(); ++w) {
    const std::uint64_t begin = std::max<std::uint64_t>(first, ranges_[w].begin);
    const std::uint64_t end = std::min<std::uint64_t>(last, ranges_[w].end);
    for (std::uint64_t offset = begin; offset < end; ++offset) {
      const auto at = static_cast<std::size_t>(offset - ranges_[w].begin);
      windows_[w][at] = bytes[static_cast<std::size_t>(offset - first)];
      loaded_[w][at] = true;
    }
  }
}

bool DsWindows::fully_loaded() const noexcept {
  return std::all_of(loaded_.begin(), loaded_.end(),
                     [](const std::vector<bool>& bits) { return std::find(bits.begin(), bits.end(), false) == bits.end(); });
}

const std::uint8_t* DsWindows::find(unsigned ds) const noexcept {
  for (std::size_t w = 0; w < ranges_.size(); ++w)
    if (ds >= ranges_[w].begin && ds < ranges_[w].end) return &windows_[w][ds - ranges_[w].begin];
  return nullptr;
}

std::span<const std::uint8_t> DsWindows::run(unsigned begin, unsigned end) const noexcept {
  if (begin >= end) return {};
  for (std::size_t w = 0; w < ranges_.size(); ++w) {
    // With one window 100..200, a run 150..160 succeeds, but 190..210 returns empty rather than a
    // shortened span.
    if (end <= ranges_[w].begin || begin >= ranges_[w].end) continue;
    // The first window that holds any of the bytes: the one `find` answers for each of them.
    if (begin < ranges_[w].begin || end > ranges_[w].end) return {};
    return std::span<const std::uint8_t>(windows_[w]).subspan(begin - ranges_[w].begin, end - begin);
  }
  return {};
}

bool DsWindows::store(unsigned ds, std::uint8_t v, bool mark_loaded) noexcept {
  for (std::size_t w = 0; w < ranges_.size(); ++w) {
    if (ds < ranges_[w].begin || ds >= ranges_[w].end) continue;
    windows_[w][ds - ranges_[w].begin] = v;
    // Without mark_loaded the byte changes but its bit stays, so fully_loaded does not count it as
    // loaded.
    if (mark_loaded) loaded_[w][ds - ranges_[w].begin] = true;
    return true;
  }
  return false;
}

void load_windows(DsWindows& view, std::span<const world::DgroupWindow> windows) {
  for (const world::DgroupWindow& window : windows) view.load(window.ds, window.bytes);
}

}  // namespace vlk::sim

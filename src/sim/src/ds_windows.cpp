#include "ds_windows.hpp"

namespace vlk::sim::detail {

void init_windows(std::span<const DsRange> ranges, WindowBytes& bytes, WindowBits& loaded) {
  bytes.clear();
  loaded.clear();
  for (const DsRange& range : ranges) {
    bytes.emplace_back(static_cast<std::size_t>(range.end - range.begin), std::uint8_t{0});
    loaded.emplace_back(static_cast<std::size_t>(range.end - range.begin), false);
  }
}

void load_windows(std::span<const DsRange> ranges, WindowBytes& bytes, WindowBits& loaded, std::uint16_t ds,
                  std::span<const std::uint8_t> data) {
  const std::uint64_t first = ds;
  const std::uint64_t last = first + data.size();  // exclusive; 64-bit so it never wraps
  for (std::size_t w = 0; w < ranges.size(); ++w) {
    const std::uint64_t begin = std::max<std::uint64_t>(first, ranges[w].begin);
    const std::uint64_t end = std::min<std::uint64_t>(last, ranges[w].end);
    for (std::uint64_t offset = begin; offset < end; ++offset) {
      const std::size_t at = static_cast<std::size_t>(offset - ranges[w].begin);
      bytes[w][at] = data[static_cast<std::size_t>(offset - first)];
      loaded[w][at] = true;
    }
  }
}

bool all_loaded(const WindowBits& loaded) noexcept {
  for (const auto& bits : loaded)
    for (const bool bit : bits)
      if (!bit) return false;
  return true;
}

bool locate(std::span<const DsRange> ranges, unsigned ds, std::size_t& window, std::size_t& at) noexcept {
  for (std::size_t w = 0; w < ranges.size(); ++w) {
    if (ds >= ranges[w].begin && ds < ranges[w].end) {
      window = w;
      at = ds - ranges[w].begin;
      return true;
    }
  }
  return false;
}

}  // namespace vlk::sim::detail

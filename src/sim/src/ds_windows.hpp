#pragma once
// Shared work of the data-segment views: copies of fixed windows with a loaded bit per byte.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include <vlk/sim/ds_range.hpp>

namespace vlk::sim::detail {

using WindowBytes = std::vector<std::vector<std::uint8_t>>;
using WindowBits = std::vector<std::vector<bool>>;

void init_windows(std::span<const DsRange> ranges, WindowBytes& bytes, WindowBits& loaded);
void load_windows(std::span<const DsRange> ranges, WindowBytes& bytes, WindowBits& loaded, std::uint16_t ds,
                  std::span<const std::uint8_t> data);
bool all_loaded(const WindowBits& loaded) noexcept;
// The first window holding ds: its index and the byte's position, or false.
bool locate(std::span<const DsRange> ranges, unsigned ds, std::size_t& window, std::size_t& at) noexcept;

}  // namespace vlk::sim::detail

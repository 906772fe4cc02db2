#pragma once
// Copies of fixed windows of the DOS game's data segment, addressed by data-segment offset, with
// a loaded bit per byte. The transport and city table views build on it.
#include <cstdint>
#include <span>
#include <vector>

#include <vlk/world/game_tables.hpp>

namespace vlk::sim {

// A window of offsets in the DOS game's data segment; `end` is exclusive. The views keep the
// windows that the program-file reader copies.
using DsRange = world::DsRange;

class DsWindows {
 public:
  // Copies the bytes that fall into a window; byte i belongs to offset ds + i (never wraps).
  void load(std::uint16_t ds, std::span<const std::uint8_t> bytes);
  // Every byte of every window was loaded (or written, where the view marks writes).
  bool fully_loaded() const noexcept;

  bool operator==(const DsWindows& other) const { return windows_ == other.windows_ && loaded_ == other.loaded_; }

  // The bytes of window `w`, in the order of the view's ranges: for readers on a hot path that
  // locate their offsets themselves.
  std::span<const std::uint8_t> window(std::size_t w) const noexcept { return windows_[w]; }
  // The bytes at ds begin..end - 1 when one window holds them all (the bytes reading them one by
  // one finds); empty otherwise, and the caller reads byte by byte.
  std::span<const std::uint8_t> run(unsigned begin, unsigned end) const noexcept;

 protected:
  explicit DsWindows(std::span<const DsRange> ranges);
  // The byte at ds in the first window holding it, or null outside every window.
  const std::uint8_t* find(unsigned ds) const noexcept;
  // Writes into the first window holding ds; false outside every window.
  bool store(unsigned ds, std::uint8_t v, bool mark_loaded) noexcept;

 private:
  std::span<const DsRange> ranges_;
  std::vector<std::vector<std::uint8_t>> windows_;
  std::vector<std::vector<bool>> loaded_;
};

// Feeds the windows that the program-file reader copied into a view.
void load_windows(DsWindows& view, std::span<const world::DgroupWindow> windows);

}  // namespace vlk::sim

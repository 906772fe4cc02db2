#pragma once
// The building tools' choices that a game keeps with its save (in AV.DAT, through the game
// session): the variant of building tools 10 to 17 (entries 0 to 7), the office row (entry 8),
// entry 9 (no tool), and the office group.
#include <array>
#include <cstdint>

namespace vlk::app {

struct ToolChoices {
  std::array<std::int32_t, 10> variants{};
  std::int32_t tower_group = 0;
  bool operator==(const ToolChoices&) const = default;
};

}  // namespace vlk::app

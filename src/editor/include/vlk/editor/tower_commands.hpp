/*
 * Plain values that carry a tower edit to the detail::run_tower executors; no range is checked
 * here.
 */
#pragma once
// The tower commands: set a tower with its storeys, remove one.
#include <cstdint>
#include <string_view>
#include <tuple>

#include <vlk/editor/command_fields.hpp>

namespace vlk::editor {

// built and target count storeys from 0, as the MA byte does: target 4 means five storeys, and
// clamp_tower keeps built within 0..target.
struct SetTower {
  static constexpr std::string_view kName = "set_tower";
  std::int32_t x = 0;
  std::int32_t y = 0;
  // 152 is 0x98, the first tower sprite after the two fixed-storey landmarks.
  std::int32_t sprite = 152;
  std::int32_t built = 0;
  std::int32_t target = 0;
  std::int32_t growing = 1;
  std::int32_t protect = 0;
  static constexpr auto fields() {
    return std::tuple{field("x", &SetTower::x),           field("y", &SetTower::y),
                      field("sprite", &SetTower::sprite), field("built", &SetTower::built),
                      field("target", &SetTower::target), field("growing", &SetTower::growing),
                      field("protect", &SetTower::protect)};
  }
  bool operator==(const SetTower&) const = default;
};

// Names only the cell, so the tower's level has to be looked up in the stack.
struct RemoveTower {
  static constexpr std::string_view kName = "remove_tower";
  std::int32_t x = 0;
  std::int32_t y = 0;
  static constexpr auto fields() { return std::tuple{field("x", &RemoveTower::x), field("y", &RemoveTower::y)}; }
  bool operator==(const RemoveTower&) const = default;
};

}  // namespace vlk::editor

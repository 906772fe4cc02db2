#pragma once
// Towers in the editor: single-cell buildings drawn from one tower sprite (0x96..0xA7) in a
// cell's stack, with the cell's MA byte holding the built and target storeys, whether the tower
// still grows and whether the player protects it. A protected tower is backed by one entry of its
// category in the player's subsidiary table. Here: the MA byte's packing, the storeys a sprite
// allows, a consistency report, and the executors of the set and remove commands.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <vlk/editor/result.hpp>
#include <vlk/editor/tower_commands.hpp>
#include <vlk/editor/transport_tools.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/transport/map_layers.hpp>

namespace vlk::editor {

// The subsidiary categories of tower sprites, in the order entries are dropped.
inline constexpr std::array<int, 5> kTowerCategories = {12, 13, 18, 19, 20};

// The MA byte of a tower: bits 0..2 built storeys - 1, bit 3 protect, bits 4..6 target storeys - 1,
// bit 7 growing.
struct TowerState {
  std::int32_t built = 0;
  std::int32_t target = 0;
  bool growing = false;
  bool protect = false;
  bool operator==(const TowerState&) const = default;
};

// The storeys (1..8, counted from 1) a sprite allows; `fixed` when min = max by nature.
struct TowerStoreys {
  std::int32_t min = 1;
  std::int32_t max = 8;
  bool fixed = false;
  bool operator==(const TowerStoreys&) const = default;
};

constexpr bool is_tower_sprite(int sprite) noexcept { return sprite >= 0x96 && sprite <= 0xA7; }
// 0x96 and 0x97: their storeys are fixed.
constexpr bool is_landmark(int sprite) noexcept { return sprite == 0x96 || sprite == 0x97; }
// 0xA2..0xA6 cover extra cells: the building tool places them.
constexpr bool is_multi_cell_tower(int sprite) noexcept { return sprite >= 0xA2 && sprite <= 0xA6; }

TowerState tower_state(std::uint8_t ma) noexcept;
std::uint8_t tower_ma(const TowerState& state) noexcept;
// The subsidiary category of a tower sprite (negative when it has none); -1 for other sprites.
int tower_category(int sprite) noexcept;
TowerStoreys tower_storeys(const sim::city::City& city, int sprite, Strictness strictness);
// The command with `target` brought into the sprite's range and `built` into 0..target (both
// max - 1 for a fixed range); the other fields unchanged.
SetTower clamp_tower(const sim::city::City& city, SetTower command, Strictness strictness);
// The lowest level 0..15 holding a tower sprite.
std::optional<int> tower_level(const sim::transport::MapLayers& layers, int x, int y);
// At most 20 texts about towers, MA bytes and tower subsidiary entries that disagree.
std::vector<std::string> tower_problems(const sim::transport::MapLayers& layers,
                                        const sim::city::Subsidiaries& subs);

namespace detail {

// Every check runs before the first change; a refusal leaves the map, the MA layer and the
// subsidiary table as they were.
Result run_tower(const SetTower& command, sim::city::City& city);
Result run_tower(const RemoveTower& command, sim::city::City& city);

}  // namespace detail

}  // namespace vlk::editor

/*
 * Places, removes and checks the towers of a city. A tower is kept in three stores that must
 * agree: a sprite on one level of the cell's stack, the cell's MA byte with storeys and flags,
 * and, if protected, an entry in the subsidiary table. Both run_tower overloads do their checks
 * first, then write the stack, which can still be refused, and only then touch the entries and MA.
 * tower_problems reads the same stores and reports where they disagree. The storey limits of
 * tower_storeys are applied by clamp_tower alone; run_tower does not enforce them.
 */
#include <vlk/editor/tower.hpp>

#include <algorithm>
#include <cstddef>

#include <vlk/core/format.hpp>
#include <vlk/editor/catalogue.hpp>
#include <vlk/sim/city/buildings.hpp>

namespace vlk::editor {

namespace {

using sim::city::Subsidiaries;
using sim::transport::MapLayers;

constexpr int kTrackLevels = static_cast<int>(MapLayers::kDrLevels);
constexpr int kCellLevels = static_cast<int>(MapLayers::kDbLevels);
// The highest level a tower's base may reach with its storeys: the roof then lies on level 15.
constexpr int kTopBase = 13;
constexpr std::size_t kMostProblems = 20;
constexpr std::uint8_t kOpenLand = 0x00;
constexpr std::uint8_t kOwnLand = 0x01;
constexpr std::uint8_t kProtectBit = 0x08;

bool on_map(int x, int y) noexcept { return MapLayers::inside(x, y); }

// What a tower may be built over: open land and the other plain grounds, a tower, a field,
// apartments, houses, or nothing.
bool buildable_under_tower(std::uint8_t sprite) noexcept {
  return sprite <= 0x06 || is_tower_sprite(sprite) || sprite == 0xB3 || sprite == 0xBC || sprite == 0xBD ||
         sprite == MapLayers::kNoSprite;
}

// The entry number (within its category) of the first entry of `category` at the cell.
int entry_at(const Subsidiaries& subs, int category, int x, int y) {
  // A negative category gives -1, so the result of tower_category can be passed in unchecked. The
  // map test must come before the casts: x = 256 would otherwise wrap to 0 and find another cell's
  // entry.
  if (category < 0 || !on_map(x, y)) return -1;
  return subs.find(static_cast<unsigned>(category), static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y));
}

// The number of tower categories with an entry at the cell.
int tower_entries(const Subsidiaries& subs, int x, int y) {
  // Several entries of one category count once. That is the same number drop_entries would remove
  // from the cell with a `keep` of -1.
  return static_cast<int>(std::count_if(kTowerCategories.begin(), kTowerCategories.end(),
                                        [&](int c) { return entry_at(subs, c, x, y) >= 0; }));
}

// Removes the first entry of each tower category other than `keep` at the cell.
void drop_entries(sim::city::City& city, int x, int y, int keep) {
  // A `keep` of -1 matches no category, so every tower category is searched.
  Subsidiaries& subs = city.state.subs;
  for (const int category : kTowerCategories) {
    if (category == keep) continue;
    const int k = entry_at(subs, category, x, y);
    if (k >= 0) subs.remove(static_cast<unsigned>(category), static_cast<unsigned>(k), city.net->map);
  }
}

}  // namespace

// Bits 0..2 hold built, bit 3 protect, bits 4..6 target and bit 7 growing. MA 0xB9 gives built 1,
// target 3, growing and protected.
TowerState tower_state(std::uint8_t ma) noexcept {
  return TowerState{ma & 7, (ma >> 4) & 7, (ma & 0x80) != 0, (ma & kProtectBit) != 0};
}

// The inverse of tower_state. Numbers above 7 are masked, not refused (built 8 would be stored as
// 0), so callers check the range first.
std::uint8_t tower_ma(const TowerState& state) noexcept {
  return static_cast<std::uint8_t>((state.built & 7) | (state.protect ? kProtectBit : 0) | (state.target & 7) << 4 |
                                   (state.growing ? 0x80 : 0));
}

int tower_category(int sprite) noexcept { return is_tower_sprite(sprite) ? sim::city::building_category(sprite) : -1; }

// Counts storeys from 1, while MA and the commands store one less: a maximum of 8 storeys is a
// stored 7, the most three bits can hold.
TowerStoreys tower_storeys(const sim::city::City& city, int sprite, Strictness strictness) {
  if (is_landmark(sprite)) {
    int n = sim::city::tower_table_storeys(city, sprite);
    // A table value outside 1..8 is replaced by a fixed height, so a landmark always gets a usable
    // count.
    if (n < 1 || n > 8) n = sprite == 0x96 ? 5 : 3;
    return TowerStoreys{n, n, true};
  }
  // The height limit is asked for only under the game's rules and with a network present;
  // otherwise the full range of the format applies.
  if (strictness == Strictness::format_only || city.net == nullptr) return TowerStoreys{1, 8, false};
  int most = sim::city::tower_height_limit(city, sprite);
  // For these sprites the flag can raise the limit but never lower it.
  if (sprite >= 0x98 && sprite <= 0x9F) most = std::max(most, static_cast<int>(city.tables.tower_flag(sprite)));
  // An unusable limit opens the full range instead of going to the nearest bound: 0 becomes 8, not
  // 1.
  if (most < 1 || most > 8) most = 8;
  return TowerStoreys{1, most, false};
}

// With a range of 1..5 storeys, target 6 and built 5 both become 4. Target is clamped first
// because it is the upper bound for built; with min at least 1 it cannot fall below 0, which keeps
// the second clamp valid.
SetTower clamp_tower(const sim::city::City& city, SetTower command, Strictness strictness) {
  const TowerStoreys range = tower_storeys(city, command.sprite, strictness);
  if (range.fixed) {
    // A landmark has one height, so it is set as complete, whatever numbers the command had.
    command.built = command.target = range.max - 1;
    return command;
  }
  command.target = std::clamp(command.target, range.min - 1, range.max - 1);
  command.built = std::clamp(command.built, 0, command.target);
  return command;
}

std::optional<int> tower_level(const MapLayers& layers, int x, int y) {
  for (int level = 0; level < kCellLevels; ++level)
    if (is_tower_sprite(layers.cell_sprite(x, y, level))) return level;
  return std::nullopt;
}

// Works in two passes: from the map to the table, then from the table to the map. The second finds
// entries on cells without a tower, which the first skips.
std::vector<std::string> tower_problems(const MapLayers& layers, const Subsidiaries& subs) {
  std::vector<std::string> problems;
  const auto report = [&problems](std::string text) {
    // Problems past the limit are dropped without a note, so a full list may be incomplete.
    if (problems.size() < kMostProblems) problems.push_back(std::move(text));
  };
  for (int y = 0; y < MapLayers::kSide; ++y) {
    for (int x = 0; x < MapLayers::kSide; ++x) {
      const std::optional<int> level = tower_level(layers, x, y);
      if (!level) continue;
      const std::uint8_t m = layers.ma[MapLayers::index(x, y)];
      const int c = tower_category(layers.cell_sprite(x, y, *level));
      const int n = tower_entries(subs, x, y);
      if ((m & kProtectBit) != 0) {
        // The entry must be of the tower's own category; one of another tower category does not
        // satisfy the protect bit.
        if (entry_at(subs, c, x, y) >= 0) {
          if (n != 1) report(fmt::format("({}, {}): {} tower subsidiary entries on one cell", x, y, n));
        } else {
          report(fmt::format("({}, {}): MA 0x{:02x} protected but no subsidiary entry of category {}", x, y, m, c));
        }
      } else if (n > 0) {
        report(fmt::format("({}, {}): MA 0x{:02x} not protected but {} subsidiary entries", x, y, m, n));
      }
    }
  }
  for (const int category : {18, 19, 20}) {
    const auto c = static_cast<unsigned>(category);
    const unsigned first = subs.first(c);
    // The count comes from the table itself, so the end is capped to keep the index inside the
    // arrays.
    const unsigned end = std::min<unsigned>(first + subs.count[c], static_cast<unsigned>(Subsidiaries::kEntries));
    for (unsigned i = first; i < end; ++i) {
      const int x = subs.x[i];
      const int y = subs.y[i];
      // The coordinates are raw bytes and may lie off the map, so they are tested before the
      // layers are read.
      const std::optional<int> level = on_map(x, y) ? tower_level(layers, x, y) : std::nullopt;
      if (level && tower_category(layers.cell_sprite(x, y, *level)) == category) continue;
      report(fmt::format("subsidiary category {} at ({}, {}) has no tower of that category", category, x, y));
    }
  }
  return problems;
}

namespace detail {

// Needs city.net to be set. All checks that can be made beforehand precede the first write.
Result run_tower(const SetTower& command, sim::city::City& city) {
  const auto [x, y, sprite, built, target, growing, protect] = command;
  const auto refuse_field = [&](std::string_view reason) {
    return refuse(Refusal::invalid_argument,
                  fmt::format("set_tower ({}, {}) sprite {:#04x} built {} target {} growing {} protect {}: {}", x, y,
                              sprite, built, target, growing, protect, reason));
  };
  const auto flag = [](std::int32_t v) { return v == 0 || v == 1; };
  if (!on_map(x, y)) return refuse_field("outside the map");
  if (!is_tower_sprite(sprite)) return refuse_field("sprite outside 0x96..0xA7");
  if (is_multi_cell_tower(sprite)) return refuse_field("sprites 0xA2..0xA6 cover extra cells: use the building tool");
  if (built < 0 || built > 7 || target < 0 || target > 7 || !flag(growing) || !flag(protect))
    return refuse_field("built and target are 0..7, growing and protect 0 or 1");
  if (built > target)
    return refuse_field("built exceeds the target (rule B-TOWER-GROWTH: the hourly scan would never grow it)");
  const int category = tower_category(sprite);
  if (protect == 1 && category < 0) return refuse_field("this sprite has no subsidiary category, so it cannot be protected");

  MapLayers& map = city.net->map;
  for (int level = 0; level < kTrackLevels; ++level) {
    if (map.track_sprite(x, y, level) != MapLayers::kNoSprite)
      return refuse(Refusal::occupied, fmt::format("set_tower ({}, {}): the cell has track level {}", x, y, level));
  }
  // An existing tower is replaced on its own level; otherwise the new one starts at ground level.
  const int base = tower_level(map, x, y).value_or(map.ground_level(x, y));
  Stack stack = cell_stack(map, x, y);
  for (int level = base; level < kCellLevels; ++level) {
    const std::uint8_t s = stack[static_cast<std::size_t>(level)];
    // Only the base level may hold something replaceable; all levels above it must be empty.
    if (level == base ? buildable_under_tower(s) : s == MapLayers::kNoSprite) continue;
    return refuse(Refusal::occupied,
                  fmt::format("set_tower ({}, {}): sprite {:#04x} at level {} is in the way", x, y, s, level));
  }
  const int storeys = std::max(built, target);
  if (base + storeys > kTopBase) return refuse_field(fmt::format("the roof would reach level {} (max 15)", base + storeys + 1));

  Subsidiaries& subs = city.state.subs;
  // An entry of the same category is reused and keeps its counter and last values.
  const bool new_entry = protect == 1 && entry_at(subs, category, x, y) < 0;
  const auto total = static_cast<int>(subs.total());
  // Entries of other tower categories on this cell are about to be dropped, so they count as room:
  // a full table still accepts a protected tower that replaces one of another category.
  if (new_entry && total - tower_entries(subs, x, y) >= static_cast<int>(Subsidiaries::kEntries)) {
    return refuse(Refusal::table_full, fmt::format("set_tower ({}, {}): the subsidiary table is full ({} of {})", x, y,
                                                   total, Subsidiaries::kEntries));
  }
  stack[static_cast<std::size_t>(base)] = static_cast<std::uint8_t>(sprite);
  if (!set_cell_stack(map, x, y, stack))
    return refuse(Refusal::catalogue_full, catalogue_full_message(map, fmt::format("set_tower ({}, {})", x, y)));
  // Runs before alloc so that the freed room is available to it. An unprotected tower keeps no
  // entry.
  drop_entries(city, x, y, protect == 1 ? category : -1);
  if (new_entry) {
    const int entry = subs.alloc(static_cast<unsigned>(category), static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y));
    if (entry >= 0) {
      subs.counter[static_cast<std::size_t>(entry)] = 2;
      subs.last[static_cast<std::size_t>(entry)] = 100;
    }
  }
  map.ma[MapLayers::index(x, y)] = tower_ma(TowerState{built, target, growing == 1, protect == 1});
  return {};
}

Result run_tower(const RemoveTower& command, sim::city::City& city) {
  const auto [x, y] = command;
  if (!on_map(x, y)) return refuse(Refusal::invalid_argument, fmt::format("remove_tower ({}, {}): outside the map", x, y));
  MapLayers& map = city.net->map;
  const std::optional<int> level = tower_level(map, x, y);
  if (!level) return refuse(Refusal::invalid_argument, fmt::format("remove_tower ({}, {}): no tower here", x, y));
  Stack stack = cell_stack(map, x, y);
  if (is_multi_cell_tower(stack[static_cast<std::size_t>(*level)])) {
    return refuse(Refusal::invalid_argument,
                  fmt::format("remove_tower ({}, {}): sprites 0xA2..0xA6 cover extra cells: use the building tool", x, y));
  }
  std::uint8_t& ma = map.ma[MapLayers::index(x, y)];
  // The protect bit decides what ground is left behind, so MA must be read here, before it is
  // cleared below.
  stack[static_cast<std::size_t>(*level)] = (ma & kProtectBit) != 0 ? kOwnLand : kOpenLand;
  // A refusal returns before the entries and MA are touched.
  if (!set_cell_stack(map, x, y, stack))
    return refuse(Refusal::catalogue_full, catalogue_full_message(map, fmt::format("remove_tower ({}, {})", x, y)));
  drop_entries(city, x, y, -1);
  ma = 0;
  return {};
}

}  // namespace detail

}  // namespace vlk::editor

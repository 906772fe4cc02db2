/*
 * Turns editor brushes into commands and carries out the commands that touch cell stacks, crop
 * stages, material piles and the subsidiary table. paint_commands and site_commands only read the
 * city or its map and return commands, while the run_catalogue overloads change the city. Each
 * overload checks its arguments first and answers with a refusal or, after writing, with an empty
 * Result. Stacks go through set_cell_stack so that the row counts follow, whereas the crop stage
 * is written straight into the MR word.
 */
#include <algorithm>
#include <array>

#include <vlk/core/format.hpp>
#include <vlk/editor/catalogue.hpp>
#include <vlk/editor/terrain.hpp>
#include <vlk/sim/transport/route.hpp>

namespace vlk::editor {

namespace {

using sim::city::BuildingClass;
using sim::city::Subsidiaries;
using sim::transport::MapLayers;

constexpr int kRowDirection = 5;
constexpr int kColumnDirection = 3;
constexpr std::uint8_t kFactorySmall = 0x38;
constexpr std::uint8_t kFactoryLarge = 0x3B;
// Both ends belong to the range; the SetCellStack check compares with >= and <=.
constexpr std::uint8_t kTowerFirst = 0x96;
constexpr std::uint8_t kTowerLast = 0xA7;
constexpr int kTopLevel = 15;
constexpr int kTrackLevels = static_cast<int>(MapLayers::kDrLevels);
constexpr int kCategories = static_cast<int>(Subsidiaries::kCategories);

// Building tools in the order the building brush lists them.
constexpr std::array<int, 11> kBuildingTools = {10, 11, 12, 13, 14, 15, 16, 17, 18, 22, 23};

bool on_map(int x, int y) noexcept { return MapLayers::inside(x, y); }

std::int32_t crop_stage(const MapLayers& layers, int x, int y) {
  // The stage is the top two bits of the 16-bit MR word, so it runs from 0 to 3: 0x8005 >> 14 = 2.
  return static_cast<std::int32_t>(layers.mr[MapLayers::index(x, y)] >> 14);
}

// The cells of a square walked from (x, y): rows in `row_direction`, cells of a row in
// `column_direction`, row by row.
std::vector<sim::transport::Cell> site_cells(const sim::city::City& city, int x, int y, int n, int row_direction,
                                             int column_direction) {
  std::vector<sim::transport::Cell> cells;
  sim::transport::Cell row_start{x, y};
  for (int i = 0; i < n; ++i) {
    sim::transport::Cell cell = row_start;
    for (int k = 0; k < n; ++k) {
      cells.push_back(cell);
      cell = sim::transport::neighbour(city.net->tables, cell.x, cell.y, column_direction);
    }
    // The row start moves only after a full row, so the result has n * n cells and index / n is
    // the row number. The ski case of site_commands relies on that order.
    row_start = sim::transport::neighbour(city.net->tables, row_start.x, row_start.y, row_direction);
  }
  return cells;
}

}  // namespace

// Asks building_kind about each combination of tool, group and variant and keeps those that have a
// class. Only the office tool is tried with three groups; the snap is looked up without the group,
// so it is the same for all of them.
std::vector<BuildingChoice> building_choices(const sim::city::City& city) {
  std::vector<BuildingChoice> choices;
  for (const int tool : kBuildingTools) {
    const int groups = tool == sim::city::kToolOffice ? 3 : 1;
    for (int group = 0; group < groups; ++group) {
      for (int variant = 0; variant < 16; ++variant) {
        const sim::city::BuildingKind kind = sim::city::building_kind(city, tool, variant, group);
        if (kind.cls == BuildingClass::none) continue;
        choices.push_back(
            BuildingChoice{tool, variant, group, kind.id, kind.cls, sim::city::cursor_snap(city, tool, variant)});
      }
    }
  }
  return choices;
}

std::int32_t site_level(const BuildingChoice& choice) noexcept { return choice.cls == BuildingClass::ski ? 5 : 3; }

// Lists the terrain edits that shape the ground for a building at (x, y). A class without a case
// of its own gets an empty list.
std::vector<Command> site_commands(const sim::city::City& city, const BuildingChoice& choice, int x, int y) {
  std::vector<Command> commands;
  // Side of the square of water cells: 2, 3 or 4 leads to 4, 9 or 16 edits.
  int water = 0;
  switch (choice.cls) {
    case BuildingClass::water_small:
      water = 2;
      break;
    case BuildingClass::port:
      water = 3;
      break;
    case BuildingClass::water_large:
      water = 4;
      break;
    case BuildingClass::ski: {
      // Only ids 0 and 1 have a slope direction here. Id 1 swaps the row and column directions, so
      // the slope falls along the other axis.
      if (choice.id != 0 && choice.id != 1) return commands;
      const int rows = choice.id == 0 ? kRowDirection : kColumnDirection;
      const int columns = choice.id == 0 ? kColumnDirection : kRowDirection;
      const std::vector<sim::transport::Cell> cells = site_cells(city, x, y, 4, rows, columns);
      for (std::size_t n = 0; n < cells.size(); ++n) {
        // The edit is given the grid point of the cell's corner 0, not the cell's own coordinates.
        const terrain::GridPoint top = terrain::cell_corners(cells[n].x, cells[n].y)[0];
        TerrainEdit edit;
        edit.tool = "set";
        edit.x = top.x;
        edit.y = top.y;
        // n / 4 is the row within the square, so the four rows get heights 24, 20, 16 and 12; cell
        // n = 5 lies in row 1 and gets 20.
        edit.height = 24 - 4 * static_cast<std::int32_t>(n / 4);
        commands.emplace_back(std::move(edit));
      }
      return commands;
    }
    default:
      return commands;
  }
  for (const sim::transport::Cell& cell : site_cells(city, x, y, water, kRowDirection, kColumnDirection)) {
    TerrainEdit edit;
    edit.tool = "water";
    edit.x = cell.x;
    edit.y = cell.y;
    edit.height = 8;
    commands.emplace_back(std::move(edit));
  }
  return commands;
}

// Only builds the commands for one cell; the map stays as it is until they are run. A cell off the
// map gives an empty list. `level` replaces the default level for buildings and piles and has no
// effect on the other brushes.
std::vector<Command> paint_commands(const Brush& brush, const MapLayers& layers, int x, int y,
                                    std::optional<int> level) {
  std::vector<Command> commands;
  if (!on_map(x, y)) return commands;
  const int ground = layers.ground_level(x, y);
  const std::int32_t at = level.value_or(ground);
  switch (brush.kind) {
    case Brush::Kind::stack:
      // A stack brush gives up to two commands, and none for a cell that already matches, so
      // painting over it again adds nothing. A negative crop leaves the stage alone.
      if (cell_stack(layers, x, y) != brush.stack) commands.emplace_back(SetCellStack{x, y, stack_to_hex(brush.stack)});
      if (brush.crop >= 0 && brush.crop != crop_stage(layers, x, y)) commands.emplace_back(SetCropStage{x, y, brush.crop});
      break;
    case Brush::Kind::building: {
      const BuildingClass cls = brush.building.cls;
      const bool water_side =
          cls == BuildingClass::water_small || cls == BuildingClass::water_large || cls == BuildingClass::port;
      // An explicit level wins, then the water level for the waterside classes, then the ground
      // level.
      const std::int32_t view = level ? *level : (water_side ? kWaterLevel : ground);
      // The cursor moves by two in y for each view level before it snaps: y = 40 at level 3
      // becomes 34.
      const sim::transport::Cell cursor = sim::city::snap_cursor(x, y - 2 * view, brush.building.snap);
      commands.emplace_back(SimCommand{sim::cmd::BuildingPlace{brush.building.tool, brush.building.variant,
                                                               brush.building.group, brush.storeys, cursor.x, cursor.y,
                                                               view}});
      break;
    }
    case Brush::Kind::factory:
      commands.emplace_back(PlaceFactory{x, y, brush.large ? 1 : 0});
      break;
    case Brush::Kind::pile:
      commands.emplace_back(SetMaterialPile{x, y, at, brush.units});
      break;
    case Brush::Kind::subsidiary_add:
      commands.emplace_back(AddSubsidiary{brush.category, x, y});
      break;
    case Brush::Kind::subsidiary_remove:
      commands.emplace_back(RemoveSubsidiary{brush.category, x, y});
      break;
    case Brush::Kind::tower: {
      // The command carries the storeys minus one, so a brush value of 10 is clamped to 8 and sent
      // as 7.
      const std::int32_t storeys = std::clamp(brush.storeys, 1, 8);
      commands.emplace_back(SetTower{x, y, brush.sprite, storeys - 1, storeys - 1, 1, 0});
      break;
    }
  }
  return commands;
}

namespace detail {

Result run_catalogue(const SetCropStage& command, sim::city::City& city) {
  const auto [x, y, stage] = command;
  if (!on_map(x, y) || stage < 0 || stage > 3) {
    return refuse(Refusal::invalid_argument,
                  fmt::format("set_crop_stage ({}, {}) = {}: outside the map or stage outside 0..3", x, y, stage));
  }
  std::uint16_t& word = city.net->map.mr[MapLayers::index(x, y)];
  // 0x3FFF keeps the low 14 bits, which include the DR row number. Stage 2 on the word 0x4005
  // gives 0x0005 | 0x8000 = 0x8005.
  word = static_cast<std::uint16_t>((word & 0x3FFFu) | (static_cast<unsigned>(stage) << 14));
  return {};
}

// Allows one entry per category and cell. The byte casts come after the map check, since a
// coordinate that doesn't fit a byte would wrap to another cell.
Result run_catalogue(const AddSubsidiary& command, sim::city::City& city) {
  const auto [category, x, y] = command;
  if (!on_map(x, y) || category < 0 || category >= kCategories) {
    return refuse(Refusal::invalid_argument,
                  fmt::format("add_subsidiary {} at ({}, {}): outside the map or category outside 0..20", category, x, y));
  }
  Subsidiaries& subs = city.state.subs;
  const auto c = static_cast<unsigned>(category);
  const auto cx = static_cast<std::uint8_t>(x);
  const auto cy = static_cast<std::uint8_t>(y);
  if (subs.find(c, cx, cy) >= 0) {
    return refuse(Refusal::invalid_argument,
                  fmt::format("add_subsidiary {} at ({}, {}): the cell already has an entry of this category", category,
                              x, y));
  }
  // A refused can_alloc and a failed alloc both end as a negative entry, which must be turned away
  // before it is used as an index below.
  const int entry = subs.can_alloc(c) ? subs.alloc(c, cx, cy) : -1;
  if (entry < 0) {
    return refuse(Refusal::table_full, fmt::format("add_subsidiary {} at ({}, {}): the subsidiary table is full ({} of {} "
                                                   "entries)",
                                                   category, x, y, subs.total(), Subsidiaries::kEntries));
  }
  // The new entry starts from zero, whatever its slot held before.
  subs.counter[static_cast<std::size_t>(entry)] = 0;
  subs.last[static_cast<std::size_t>(entry)] = 0;
  return {};
}

Result run_catalogue(const RemoveSubsidiary& command, sim::city::City& city) {
  const auto [category, x, y] = command;
  if (category < 0 || category >= kCategories) {
    return refuse(Refusal::invalid_argument,
                  fmt::format("remove_subsidiary {} at ({}, {}): category outside 0..20", category, x, y));
  }
  // Built up front because three checks share it: a cell off the map, no entry found and a failed
  // removal give the caller the same answer.
  const Result missing =
      refuse(Refusal::invalid_argument, fmt::format("remove_subsidiary {} at ({}, {}): no such entry", category, x, y));
  // Entries hold their cell as bytes: a cell off the map would otherwise find another cell's entry.
  if (!on_map(x, y)) return missing;
  Subsidiaries& subs = city.state.subs;
  const auto c = static_cast<unsigned>(category);
  const int k = subs.find(c, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y));
  if (k < 0 || !subs.remove(c, static_cast<unsigned>(k), city.net->map)) return missing;
  return {};
}

Result run_catalogue(const SetMaterialPile& command, sim::city::City& city) {
  const auto [x, y, level, units] = command;
  if (!on_map(x, y) || level < 0 || level >= kTrackLevels || units < 0 || units > 4) {
    return refuse(Refusal::invalid_argument,
                  fmt::format("set_material_pile ({}, {}) L{} = {} units: outside the map, levels 0..11 or units 0..4",
                              x, y, level, units));
  }
  MapLayers& map = city.net->map;
  const std::uint8_t ground = map.cell_sprite(x, y, level);
  if (ground != 0x01 && ground != 0x0B) {
    return refuse(Refusal::invalid_argument,
                  fmt::format("set_material_pile ({}, {}) L{}: piles lie only on sprite 0x01 or 0x0B (here {:#04x})", x,
                              y, level, ground));
  }
  const std::uint8_t track = map.track_sprite(x, y, level);
  // Values above 0xFA stand for piles and for a level without track, so an existing pile can be
  // replaced or cleared, while a real track sprite blocks the command.
  if (track <= 0xFA) {
    return refuse(Refusal::invalid_argument,
                  fmt::format("set_material_pile ({}, {}) L{}: the level holds track sprite {:#04x}", x, y, level, track));
  }
  // One to four units become 0xFB to 0xFE, because units - 6 wraps as a byte: 3 - 6 = -3 is 0xFD.
  // Zero units write 0xFF, which takes the pile away.
  const auto pile = static_cast<std::uint8_t>(units == 0 ? 0xFF : units - 6);
  if (!map.set_track_sprite(x, y, level, pile)) {
    return refuse(Refusal::catalogue_full,
                  fmt::format("set_material_pile ({}, {}) L{}: the track catalogue is full ({} of {} entries in use, DR "
                              "{} rows)",
                              x, y, level, catalogue_usage(map).dr_used, kUsableTrackRows, MapLayers::kDrEntries));
  }
  return {};
}

Result run_catalogue(const SetCellStack& command, sim::city::City& city) {
  const int x = command.x;
  const int y = command.y;
  const std::optional<Stack> stack = stack_from_hex(command.stack);
  if (!on_map(x, y) || !stack) {
    return refuse(Refusal::invalid_argument,
                  fmt::format("set_cell_stack ({}, {}) \"{}\": outside the map or not 32 hex digits", x, y, command.stack));
  }
  MapLayers& map = city.net->map;
  // plan_row would match this stack to row 0 and the cell would become void, so it is refused
  // unless the cell already has type 0.
  if (*stack == row_stack(map, 0) && map.cell_type(x, y) != 0) {
    return refuse(Refusal::invalid_argument, fmt::format("set_cell_stack ({}, {}): the stack equals the void row 0", x, y));
  }
  const auto is_tower = [](std::uint8_t s) { return s >= kTowerFirst && s <= kTowerLast; };
  // Finds the lowest tower sprite. The loop below refuses any sprite above it, so an accepted
  // stack holds at most one.
  const auto tower = std::find_if(stack->begin(), stack->end(), is_tower);
  if (tower != stack->end()) {
    const int tower_level = static_cast<int>(tower - stack->begin());
    // The storeys aren't part of the stack: the low three bits of MA hold the number minus one, so
    // a value of 4 means 5 storeys.
    const int storeys = (map.ma[MapLayers::index(x, y)] & 7) + 1;
    const auto range = [&](int level) {
      return refuse(Refusal::invalid_argument,
                    fmt::format("set_cell_stack ({}, {}): a tower at level {} with the cell's {} storeys would put the "
                                "roof at level {} (F-TOWER-RANGE, max 15)",
                                x, y, level, storeys, level + storeys));
    };
    if (tower_level == kTopLevel) return range(kTopLevel);
    for (int level = tower_level + 1; level <= kTopLevel; ++level) {
      const std::uint8_t above = (*stack)[static_cast<std::size_t>(level)];
      if (above == MapLayers::kNoSprite) continue;
      return refuse(Refusal::invalid_argument,
                    fmt::format("set_cell_stack ({}, {}): sprite {:#04x} at level {} above the tower sprite {:#04x} at "
                                "level {} (F-TOWER-STACK)",
                                x, y, above, level, *tower, tower_level));
    }
    if (tower_level + storeys + 1 > kTopLevel) return range(tower_level);
  }
  // This is the only write, so a refusal further up leaves the map as it was.
  if (!set_cell_stack(map, x, y, *stack)) {
    return refuse(Refusal::catalogue_full,
                  catalogue_full_message(map, fmt::format("set_cell_stack ({}, {}) {}", x, y, describe_stack(*stack))));
  }
  return {};
}

// The order of steps matters: room in the table, no entry for this cell yet, then the sprite, and
// last the entry. A refusal at any of the first three steps leaves the subsidiary table unchanged.
Result run_catalogue(const PlaceFactory& command, sim::city::City& city) {
  const auto [x, y, large] = command;
  if (!on_map(x, y) || (large != 0 && large != 1)) {
    return refuse(Refusal::invalid_argument,
                  fmt::format("place_factory ({}, {}) large={}: outside the map or large not 0/1", x, y, large));
  }
  Subsidiaries& subs = city.state.subs;
  // The entry is checked before the sprite is written: the map never gets a factory without one.
  if (subs.total() >= Subsidiaries::kEntries || !subs.can_alloc(0)) {
    return refuse(Refusal::table_full, fmt::format("place_factory ({}, {}): the subsidiary table is full ({} of {} entries)",
                                                   x, y, subs.total(), Subsidiaries::kEntries));
  }
  const auto cx = static_cast<std::uint8_t>(x);
  const auto cy = static_cast<std::uint8_t>(y);
  // Factories are the entries of category 0; a second one on the same cell is refused.
  if (subs.find(0, cx, cy) >= 0) {
    return refuse(Refusal::invalid_argument,
                  fmt::format("place_factory ({}, {}): the cell already has a factory entry", x, y));
  }
  MapLayers& map = city.net->map;
  // Works on a copy, because other cells may share the catalogue row. set_cell_stack finds or
  // fills a row for the changed stack, and those cells keep theirs. Only the sprite at ground
  // level is replaced.
  Stack stack = cell_stack(map, x, y);
  stack[static_cast<std::size_t>(map.ground_level(x, y))] = large == 1 ? kFactoryLarge : kFactorySmall;
  if (!set_cell_stack(map, x, y, stack))
    return refuse(Refusal::catalogue_full, catalogue_full_message(map, fmt::format("place_factory ({}, {})", x, y)));
  const int entry = subs.alloc(0, cx, cy);
  if (entry >= 0) {
    subs.counter[static_cast<std::size_t>(entry)] = 0;
    subs.last[static_cast<std::size_t>(entry)] = 0;
  }
  return {};
}

}  // namespace detail

}  // namespace vlk::editor

#pragma once
// The cell-stack catalogue as the editor works on it. A map cell does not hold its sprites: it
// names a catalogue row, a stack of 16 sprites (one per level, 0xFF meaning nothing), and cells
// that look alike share a row. DB.DAT holds 512 rows (row 0 is the void row), so a map of the
// game shows at most 511 different stacks; DC counts the cells of every row.
//
// Editing one cell means finding or making the row that holds the wanted stack and moving the
// cell to it with the counts kept right (`set_cell_stack`). On top of that sit the catalogue
// brushes that turn one stroke into edit commands, and the executors of the six catalogue
// commands.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/editor/catalogue_commands.hpp>
#include <vlk/editor/commands.hpp>
#include <vlk/editor/result.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/sim/city/buildings.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/city/footprints.hpp>
#include <vlk/sim/transport/map_layers.hpp>

namespace vlk::editor {

// The 16 sprites of one cell, level 0 (lowest) first; 0xFF: nothing on that level.
using Stack = std::array<std::uint8_t, 16>;

inline constexpr std::size_t kUsableStacks = 511;
inline constexpr std::size_t kUsableTrackRows = 1023;
inline constexpr std::size_t kMaxCatalogueRows = 32768;

struct CatalogueUsage {
  std::uint32_t db_used = 0;  // DB rows from 1 up in use
  std::uint32_t dr_used = 0;  // DR rows 1..1023 in use
  bool operator==(const CatalogueUsage&) const = default;
};

struct CatalogueEntry {
  std::uint16_t row = 0;
  Stack sprites{};
  std::uint16_t count = 0;
  bool operator==(const CatalogueEntry&) const = default;
};

struct CellPos {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const CellPos&) const = default;
};

// How the catalogue panel groups a sprite's looks.
enum class SpriteVariant : std::uint8_t { none = 0, scatter = 1, coordinate = 2, crop = 3, multi_cell = 4 };

// 32 upper-case hexadecimal digits, level 0 first.
std::string stack_to_hex(const Stack& stack);
// Exactly 32 hexadecimal digits of either case; none for anything else.
std::optional<Stack> stack_from_hex(std::string_view text);
// The stack of a DB row; sixteen 0xFF for a row the catalogue does not have.
Stack row_stack(const sim::transport::MapLayers& layers, std::size_t row);
// The stack of the cell's row (the cell on the map).
Stack cell_stack(const sim::transport::MapLayers& layers, int x, int y);
CatalogueUsage catalogue_usage(const sim::transport::MapLayers& layers);
// The cells on the row, y outer, x inner.
std::vector<CellPos> cells_using(const sim::transport::MapLayers& layers, std::uint16_t row);
// The row that would hold `stack`: an equal row in use (row 0 always compared), else the first
// free row from 1, else with the unlimited catalogue a new row at the end; none when the catalogue
// is full. `fresh` (when given) tells whether the row must be filled with the stack.
std::optional<std::size_t> plan_row(const sim::transport::MapLayers& layers, const Stack& stack, bool* fresh);
// Gives the cell the stack with the counts kept right; false with nothing changed when the cell
// is off the map, its row is outside the catalogue or no row is left.
bool set_cell_stack(sim::transport::MapLayers& layers, int x, int y, const Stack& stack);
// Every row from 1 up in use, in row order.
std::vector<CatalogueEntry> catalogue_entries(const sim::transport::MapLayers& layers);
// The catalogue entries of the map or save in another folder; empty (logged) when its layers
// cannot be loaded. File problems go into `report`; an unreadable folder throws.
std::vector<CatalogueEntry> read_catalogue(const std::filesystem::path& folder, save::IoReport& report);
// "L3 00  L2 36  L1 36  L0 36": the non-empty levels from the top; "empty" for none.
std::string describe_stack(const Stack& stack);
// At most 20 texts about cells outside the rows and use counts that differ from a recount.
std::vector<std::string> catalogue_problems(const sim::transport::MapLayers& layers);
// The refusal text for an attempt (`what`) that found no catalogue row.
std::string catalogue_full_message(const sim::transport::MapLayers& layers, std::string_view what);
SpriteVariant sprite_variant(std::uint8_t sprite) noexcept;
// "scatter", "by coordinates", "forest stage", "multi-cell"; empty for none.
std::string_view variant_name(SpriteVariant variant) noexcept;

// ---- brushes ----

// The view level of water and port buildings when no level is given.
inline constexpr std::int32_t kWaterLevel = 3;

// One placeable player building of the game's building tools.
struct BuildingChoice {
  std::int32_t tool = 10;
  std::int32_t variant = 0;
  std::int32_t group = 0;
  std::int32_t id = -1;
  sim::city::BuildingClass cls = sim::city::BuildingClass::none;
  sim::city::CursorSnap snap{};
  bool operator==(const BuildingChoice&) const = default;
};

// What one catalogue click paints.
struct Brush {
  enum class Kind : std::uint8_t {
    stack = 0,
    building = 1,
    factory = 2,
    pile = 3,
    subsidiary_add = 4,
    subsidiary_remove = 5,
    tower = 6,
  };
  Kind kind = Kind::stack;
  Stack stack{};
  std::int32_t crop = -1;  // negative: the crop stage stays
  BuildingChoice building{};
  std::int32_t storeys = 0;
  bool large = false;
  std::int32_t units = 4;
  std::int32_t category = 0;
  std::int32_t sprite = 0x98;
  bool operator==(const Brush&) const = default;
};

// The buildings of tools 10..18, 22 and 23 (tool 18 in its three groups) that the city's tables
// place, in that order.
std::vector<BuildingChoice> building_choices(const sim::city::City& city);
// The level a building site lies on: 5 for a ski slope, 3 otherwise.
std::int32_t site_level(const BuildingChoice& choice) noexcept;
// The terrain commands that prepare the ground of a water, port or ski building at (x, y).
std::vector<Command> site_commands(const sim::city::City& city, const BuildingChoice& choice, int x, int y);
// The commands of one brush stroke on cell (x, y); `level` replaces the cell's ground level where
// the brush needs one. Empty off the map.
std::vector<Command> paint_commands(const Brush& brush, const sim::transport::MapLayers& layers, int x, int y,
                                    std::optional<int> level);

namespace detail {

// The executors of the catalogue commands on the city and its network's map. Every check runs
// before the first change; a refusal changes nothing.
Result run_catalogue(const SetCropStage& command, sim::city::City& city);
Result run_catalogue(const AddSubsidiary& command, sim::city::City& city);
Result run_catalogue(const RemoveSubsidiary& command, sim::city::City& city);
Result run_catalogue(const SetMaterialPile& command, sim::city::City& city);
Result run_catalogue(const SetCellStack& command, sim::city::City& city);
Result run_catalogue(const PlaceFactory& command, sim::city::City& city);

}  // namespace detail

}  // namespace vlk::editor

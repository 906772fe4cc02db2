#pragma once
// Terrain editing: one brush step of the terrain tool (`TerrainEdit`) raises, lowers, levels,
// smooths, sets or floods the height grid around a point. Every cell keeps the corner rule (its
// four corners at most 4 quarter levels apart), track and buildings are never moved, and the
// ground sprites of cells whose slope changed are repainted afterwards.
//
// Heights are the low 6 bits of the MH layer, in quarter levels (0..63); the top two bits are
// flags that editing keeps. The grid is staggered: point (x, y) lies 2x + (y & 1) half columns
// from the left. `plan` computes an edit without changing anything; `apply` plans and writes.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <vlk/editor/command_fields.hpp>
#include <vlk/sim/transport/map_layers.hpp>

namespace vlk::editor {

// `tool` is one of "raise", "lower", "level", "smooth", "set" and "water"; the executor checks it.
struct TerrainEdit {
  static constexpr std::string_view kName = "terrain";
  std::string tool = "raise";
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t radius = 0;
  std::int32_t strength = 4;
  std::int32_t height = 12;
  std::int32_t smooth = 0;
  static constexpr auto fields() {
    return std::tuple{field("tool", &TerrainEdit::tool),         field("x", &TerrainEdit::x),
                      field("y", &TerrainEdit::y),               field("radius", &TerrainEdit::radius),
                      field("strength", &TerrainEdit::strength), field("height", &TerrainEdit::height),
                      field("smooth", &TerrainEdit::smooth)};
  }
  bool operator==(const TerrainEdit&) const = default;
};

enum class TerrainOp : std::uint8_t { raise = 0, lower = 1, level = 2, smooth = 3, set = 4, water = 5 };

// "raise", "lower", "level", "smooth", "set", "water"; "?" for other values.
std::string_view terrain_op_name(TerrainOp op) noexcept;
// The operation of exactly that name (case-sensitive).
std::optional<TerrainOp> terrain_op_from_name(std::string_view name) noexcept;

struct CellInfo;

namespace terrain {

// A grid point or a cell.
struct GridPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const GridPoint&) const = default;
};

enum class Outcome : std::uint8_t { ok = 0, invalid_argument = 1, occupied = 2, catalogue_full = 3, conflict = 4 };

struct HeightChange {
  GridPoint point;
  std::uint8_t before = 0;
  std::uint8_t after = 0;
  bool operator==(const HeightChange&) const = default;
};

struct Plan {
  Outcome outcome = Outcome::ok;
  std::string message;                  // empty when ok
  std::vector<HeightChange> changes;    // grid-index order
  std::vector<GridPoint> blocked;       // cells with track or buildings that stop the edit
  std::vector<GridPoint> water_cells;   // cells that get the water sprite
  bool ok() const noexcept { return outcome == Outcome::ok; }
};

inline constexpr int kMaxRadius = 8;
inline constexpr int kMaxStrength = 16;
inline constexpr int kMaxHeight = 63;
inline constexpr int kMaxWaterHeight = 11;
// The widest corner spread the game draws.
inline constexpr int kMaxSpread = 4;

// Top (x + (y & 1), y - 1), left (x, y), right (x + 1, y), bottom (x + (y & 1), y + 1), each
// coordinate clamped to 0..127.
std::array<GridPoint, 4> cell_corners(int x, int y) noexcept;
// Highest minus lowest corner height of the cell.
int cell_spread(const sim::transport::MapLayers& layers, int x, int y);
// The cells whose spread is above 4, y outer, x inner.
std::vector<GridPoint> spread_violations(const sim::transport::MapLayers& layers);
// Whether an edit must leave the cell's corners alone: an MA byte, track, or a sprite outside the
// ground, scatter, water and surface sprites.
bool cell_occupied(const sim::transport::MapLayers& layers, int x, int y);
// The grid points of the circular brush (radius clamped to 0..8) inside the map, row by row.
std::vector<GridPoint> brush(int x, int y, int radius);
// The edit's height changes, blocked cells and water cells; the layers are not changed.
Plan plan(const sim::transport::MapLayers& layers, const TerrainEdit& edit);
// Plans and, when the plan is ok, writes the heights, lays water and repaints the touched cells.
Plan apply(sim::transport::MapLayers& layers, const TerrainEdit& edit);
// Repaints one cell's ground after its corners moved; `before` is the cell as it was. A full
// catalogue leaves it partly repainted (logged).
void adapt_ground(sim::transport::MapLayers& layers, GridPoint cell, const CellInfo& before);

}  // namespace terrain

}  // namespace vlk::editor

#pragma once
// Where the player's buildings lie and what they write into the map: the cells a building covers
// (footprints, piece sprites, tower cells, water and ski templates), the level the building tools
// pick under the cursor, the cursor grid, recognising a building at a cell, and the map writes of
// building and removing (cell sprites, tower MA bytes, the MR bits of woods and the piece layer of
// buildings placed off their grid).
//
// Rectangles run from their anchor: rows along direction 5, cells along direction 3, row by row.
#include <cstdint>
#include <vector>

#include <vlk/sim/city/buildings.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/transport/route.hpp>

namespace vlk::sim::city {

// Sprites the building code writes or looks for.
inline constexpr std::uint8_t kOwnLand = 1;
inline constexpr std::uint8_t kWater = 52;

// A building's rectangle from its footprint byte (DS 13932 + id): `rows` along direction 5 (the
// low nibble, the map's u diagonal), `cells` of a row along direction 3 (the high nibble, v);
// `first` is the index of its first piece word (the cells of the ids 168 .. id - 1).
struct Footprint {
  int rows = 0;
  int cells = 0;
  int first = 0;
  bool operator==(const Footprint&) const = default;
};

struct AreaSize {
  int rows = 1;
  int cells = 1;
  bool operator==(const AreaSize&) const = default;
};

// Steps the cursor snaps to along the two diagonals; {1, 1} means no snapping.
struct CursorSnap {
  std::int32_t u = 1;
  std::int32_t v = 1;
  bool operator==(const CursorSnap&) const = default;
};

Footprint footprint(const City& city, int id);
// The piece sprite of cell n (row by row) of a building with piece sprites.
std::uint8_t piece_sprite(const City& city, int id, int n);
// c moved |a| steps in direction 3 (a > 0) or 7, then |b| steps in direction 5 (b > 0) or 1.
transport::Cell offset(const City& city, transport::Cell c, int a, int b);

// ---- level pickers (screen cell x, ys; view level) ----
// The topmost level from min(view, 11) down whose cell holds track, a sprite, or lies below the
// ground; -1 when none (or for a negative view).
int ground_pick(const City& city, int x, int ys, int view);
// The ground_pick level when the cell there is open land (occupancy 128, 130..133 or 254), else -1.
int ground_pick_land(const City& city, int x, int ys, int view);
// The ground_pick level when the cell there is water (occupancy 129), else -1.
int ground_pick_water(const City& city, int x, int ys, int view);
// As ground_pick from min(view, 15), against the ground level of (x, ys).
int top_level(const City& city, int x, int ys, int view);
// The occupancy class of the sprite at a cell and level; 254 for class 0 below the ground.
int occupancy_at(const City& city, transport::Cell c, int level);

// ---- geometry ----
AreaSize area_size(const City& city, BuildingKind kind);
// The building's cells from anchor c: its rectangle (footprint and pieces) or c, then a tower's
// tower cells.
std::vector<transport::Cell> area_cells(const City& city, BuildingKind kind, transport::Cell c);
std::vector<transport::Cell> tower_cells(const City& city, int id, transport::Cell c);
// Whether none of n cells from c in direction d shows one of the sprites a shore may not hold.
bool land_line(const City& city, transport::Cell c, int level, int d, int n);
// The number t + 1 of the first template of a water class matching the cells from c; 0 when none.
int water_match(const City& city, BuildingClass cls, transport::Cell c, int level);
// Whether the ground from c is a ski slope falling in direction d (3 or 5): three rows along d,
// each level across, each a level below the one before.
bool ski_slope(const City& city, transport::Cell c, int d);
// Tests (and with `write` writes) the four ski cells from c: 0, or -13 (building) / -12 (removing).
int ski_cells(City& city, transport::Cell c, int level, int id, bool remove, bool write);
// Recognises the player's building at a map cell: fills `out`'s tool, variant and group.
bool building_at(const City& city, int x, int y, int level, BuildingRequest& out);
// Every cell of the whole footprint building covering the cell, anchor first; empty when none.
std::vector<transport::Cell> footprint_cells(const City& city, int x, int y, int level);

// ---- cursor ----
CursorSnap cursor_snap(const City& city, int tool, int variant);
// The screen cell (x, ys) rounded down to the snap steps along the two diagonals.
transport::Cell snap_cursor(int x, int ys, CursorSnap snap);
// Buildings may stand off their grid: Modern construction with tweak.free_building_placement.
bool free_placement(const City& city);
// The screen cell the building tool works at for a cursor cell: snapped to the tool's grid, except
// for footprint buildings under free placement, which are placed at the cursor cell and removed
// from the anchor of the building found under the cursor (the snapped cell when none is found).
transport::Cell tool_cursor(const City& city, int tool, int variant, bool remove, int x, int ys, int view);

// ---- map writes ----
// Writes a sprite when it differs; woods (tool 15, variants 4 and 5) also mark the MR word.
void write_cell(City& city, const BuildingRequest& req, transport::Cell c, int level, std::uint8_t sprite);
// Writes the rectangle of a building (own land when removing); building adds news numbers.
void write_footprint(City& city, const BuildingRequest& req, int id, bool pieces, transport::Cell c, int level,
                     std::vector<int>& news);
// An MA write that skips cells off the map with a warning.
void set_ma(City& city, transport::Cell c, std::uint8_t value);
// The map writes of building `kind` at anchor c and level (side: the water template matched).
void build_map(City& city, const BuildingRequest& req, BuildingKind kind, transport::Cell c, int level, int side,
               std::vector<int>& news);
void remove_map(City& city, const BuildingRequest& req, BuildingKind kind, transport::Cell c, int level);
// Water back under a removed water building: template t's cells become sprite 52.
void restore_water(City& city, BuildingClass cls, int t, transport::Cell c, int level);
// With free placement, every cell of the building's rectangle gets the anchor's piece entry.
void record_pieces(City& city, int id, transport::Cell c, int level);

}  // namespace vlk::sim::city

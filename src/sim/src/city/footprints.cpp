/*
 * Maps buildings to cells: how large a footprint is, which cells it covers, which building stands
 * on a cell, where the cursor snaps, and how a building is written to or taken off the map. Shapes
 * and sprites come from the city tables, and the map layers of city.net hold the result. A
 * position is either a map cell or a screen row ys, and the two differ by two rows per level, y =
 * ys + 2 * level. Rectangles are listed row by row, and piece sprites, water templates and anchor
 * searches depend on that order. Checks such as land_line, water_match and ski_slope only read the
 * map; build_map, remove_map and restore_water change it.
 */
#include <vlk/sim/city/footprints.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>

#include <vlk/core/log.hpp>
#include <vlk/core/building_geometry.hpp>
#include <vlk/sim/city/map_access.hpp>

namespace vlk::sim::city {
namespace {

using transport::Cell;
using transport::MapLayers;

// City tables.
constexpr unsigned kFootprintBytes = 13932;  // byte per id
constexpr unsigned kPieceWords = 13660;      // word per piece, ids 168.. in order
constexpr int kFirstPieceId = 168;
constexpr unsigned kLandExclusions = 15916;  // 14 words
constexpr unsigned kLandExclusionCount = 14;
constexpr unsigned kSkiDirections = 15944;  // 4 words per slope id
constexpr unsigned kSkiSprites = 15960;     // 4 words per slope id
constexpr unsigned kTowerCellWords = 15976;
constexpr unsigned kSnapCounts = 15226;  // word per tool
constexpr unsigned kSnapPairs = 15262;   // v, u per variant
constexpr unsigned kOfficeStoreys = 4066;  // default storeys word per office group and variant
// Transport tables.
constexpr unsigned kOccupancy = 7218;  // byte per cell sprite

constexpr std::uint16_t kNoStep = 0x8000;  // a direction word with bit 15 set does not move

// A set of count templates, each n by n sprite words, stored one after another from base. A count
// of 0 marks a class without templates, so loops over it do nothing.
struct WaterTemplates {
  unsigned base = 0;
  int n = 0;
  int count = 0;
};

WaterTemplates templates_of(BuildingClass cls) noexcept {
  switch (cls) {
    case BuildingClass::water_small:
      // This base lies inside the piece words, 32 words past kPieceWords, which is why build_map
      // can write the class through the pieces path.
      return {13724, 2, 1};
    case BuildingClass::water_large:
      return {15450, 4, 4};
    case BuildingClass::port:
      return {15578, 3, 4};
    default:
      return {};
  }
}

// Word (t, i, j) of a water class's templates.
std::uint16_t template_word(const City& city, const WaterTemplates& w, int t, int i, int j) {
  // Templates are stored row by row. For the port, template 1, row 2, cell 0 is word 15, at 15578
  // + 30 = 15608.
  const int at = t * w.n * w.n + i * w.n + j;
  return city.tables.u16(w.base + 2 * static_cast<unsigned>(at));
}

std::uint8_t low_byte(std::uint16_t word) noexcept { return static_cast<std::uint8_t>(word & 0xFFu); }

const MapLayers& layers(const City& city) noexcept { return city.net->map; }
MapLayers& layers(City& city) noexcept { return city.net->map; }

Cell step(const City& city, Cell c, int d) { return transport::neighbour(city.net->tables, c.x, c.y, d); }

// The rows x cells rectangle from c, row by row.
std::vector<Cell> rectangle(const City& city, Cell c, int rows, int cells) {
  std::vector<Cell> out;
  if (rows <= 0 || cells <= 0) return out;
  out.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cells));
  Cell row = c;
  for (int i = 0; i < rows; ++i) {
    Cell at = row;
    for (int j = 0; j < cells; ++j) {
      out.push_back(at);
      // Direction 3 runs along a row and 5 leads to the next row, so cell (i, j) has index i *
      // cells + j. Nothing is clipped here: a rectangle near the edge may list cells outside the
      // map, and callers must test them where it matters.
      at = step(city, at, 3);
    }
    row = step(city, row, 5);
  }
  return out;
}

bool has_cells(const Footprint& fp) noexcept { return fp.rows > 0 && fp.cells > 0; }

void put_sprite(City& city, Cell c, int level, std::uint8_t sprite) {
  if (sprite_at(layers(city), c.x, c.y, level) != sprite) set_sprite(layers(city), c.x, c.y, level, sprite);
}

bool holds_one(const City& city, int category) {
  // True only while the count is exactly 1, which limits the news tied to it to a single holding
  // in the category.
  return category >= 0 && city.state.subs.count[static_cast<std::size_t>(category)] == 1;
}

// Class 254 is what occupancy_at returns for a cell with class 0 below ground level. Class 129 is
// left out and is accepted by ground_pick_water instead.
bool is_open_land(int cls) noexcept { return cls == 128 || (cls >= 130 && cls <= 133) || cls == 254; }

// The storey byte b of a tower: its MA byte and the MA byte of its tower cells derive from it.
int tower_storeys_built(const City& city, const BuildingRequest& req, int id) {
  // Other towers take their storeys from the table. An office uses the requested number, or, if
  // that is zero or less, the default for its group and variant: five words per group, so group 2,
  // variant 3 reads 4066 + 20 + 6 = 4092. The height limit applies in both office cases, and the
  // result is one less than the storeys because the MA formulas count from 0.
  if (req.tool != kToolOffice) return tower_table_storeys(city, id) - 1;
  int storeys = req.storeys;
  if (storeys <= 0 && req.group >= 0 && req.group <= 2 && req.variant >= 0 && req.variant <= 4)
    storeys = city.tables.u16(kOfficeStoreys + 10 * static_cast<unsigned>(req.group) +
                              2 * static_cast<unsigned>(req.variant));
  return std::min(storeys, tower_height_limit(city, id)) - 1;
}

std::uint8_t ma_byte(int value) noexcept { return static_cast<std::uint8_t>(value & 0xFF); }

}  // namespace

Footprint footprint(const City& city, int id) {
  if (id < 0) return {};
  const auto e = core::pieces::footprint_extent(city.tables.u8(kFootprintBytes + static_cast<unsigned>(id)));
  Footprint fp{e.u, e.v, 0};
  // The index of the building's first piece is the summed area of the ids from 168 up to the one
  // before it, so id 170 starts after the pieces of 168 and 169. Ids up to 168 get 0.
  for (int k = kFirstPieceId; k < id; ++k) {
    const auto before = core::pieces::footprint_extent(city.tables.u8(kFootprintBytes + static_cast<unsigned>(k)));
    fp.first += before.u * before.v;
  }
  return fp;
}

std::uint8_t piece_sprite(const City& city, int id, int n) {
  const int at = footprint(city, id).first + n;
  if (at < 0) return transport::kNoSprite;
  // n counts cells in the order of rectangle(). The table holds words, but a map sprite is a byte,
  // so only the low byte is used.
  return low_byte(city.tables.u16(kPieceWords + 2 * static_cast<unsigned>(at)));
}

Cell offset(const City& city, Cell c, int a, int b) {
  // Positive a walks in direction 3 and negative in 7; positive b walks in 5 and negative in 1.
  // Offsets of -j and -i therefore lead from cell (i, j) of a rectangle back to its anchor.
  for (int i = 0; i < std::abs(a); ++i) c = step(city, c, a > 0 ? 3 : 7);
  for (int i = 0; i < std::abs(b); ++i) c = step(city, c, b > 0 ? 5 : 1);
  return c;
}

// ---- level pickers ----

int ground_pick(const City& city, int x, int ys, int view) {
  if (view < 0) return -1;
  const MapLayers& map = layers(city);
  // Searches from the highest visible level down, so the topmost thing drawn at this screen
  // position wins. A level counts as hit if it has a track, has a cell sprite or lies below the
  // ground.
  for (int l = std::min(view, 11); l >= 0; --l) {
    const int y = ys + 2 * l;
    // Each level moves the matching map row down by two. With ys at 120, level 4 would be row 128
    // and is skipped, while level 3 tests row 126.
    if (y > 127) continue;
    if (track_at(map, x, y, l) != transport::kNoSprite || sprite_at(map, x, y, l) != transport::kNoSprite ||
        l < detail::ground_level(map, x, y))
      return l;
  }
  return -1;
}

int ground_pick_land(const City& city, int x, int ys, int view) {
  const int l = ground_pick(city, x, ys, view);
  if (l < 0) return -1;
  // Only the topmost hit is judged. If it is not open land the pick fails, even if a lower level
  // would qualify.
  return is_open_land(occupancy_at(city, {x, ys + 2 * l}, l)) ? l : -1;
}

int ground_pick_water(const City& city, int x, int ys, int view) {
  const int l = ground_pick(city, x, ys, view);
  if (l < 0) return -1;
  return occupancy_at(city, {x, ys + 2 * l}, l) == 129 ? l : -1;
}

int top_level(const City& city, int x, int ys, int view) {
  if (view < 0) return -1;
  const MapLayers& map = layers(city);
  // The ground level is read once, at (x, ys), and the search starts at level 15, whereas
  // ground_pick starts at 11 and reads the ground at each cell it tests.
  const int ground = detail::ground_level(map, x, ys);
  for (int l = std::min(view, 15); l >= 0; --l) {
    const int y = ys + 2 * l;
    if (y > 127) continue;
    if (track_at(map, x, y, l) != transport::kNoSprite || sprite_at(map, x, y, l) != transport::kNoSprite ||
        l < ground)
      return l;
  }
  return -1;
}

int occupancy_at(const City& city, Cell c, int level) {
  const MapLayers& map = layers(city);
  const int cls = city.net->tables.u8(kOccupancy + sprite_at(map, c.x, c.y, level));
  // A cell of class 0 that is below the ground counts as solid earth, reported as 254, so it can
  // be told apart from class 0 in the open.
  if (cls == 0 && level < detail::ground_level(map, c.x, c.y)) return 254;
  return cls;
}

// ---- geometry ----

AreaSize area_size(const City& city, BuildingKind kind) {
  switch (kind.cls) {
    case BuildingClass::footprint:
    case BuildingClass::pieces: {
      const Footprint fp = footprint(city, kind.id);
      return {fp.rows, fp.cells};
    }
    case BuildingClass::water_small:
      return {2, 2};
    case BuildingClass::water_large:
      return {4, 4};
    case BuildingClass::port:
      return {3, 3};
    default:
      return {1, 1};
  }
}

std::vector<Cell> area_cells(const City& city, BuildingKind kind, Cell c) {
  std::vector<Cell> out;
  if (kind.cls == BuildingClass::footprint || kind.cls == BuildingClass::pieces) {
    const Footprint fp = footprint(city, kind.id);
    out = rectangle(city, c, fp.rows, fp.cells);
  } else {
    out.push_back(c);
  }
  // Towers with extra cells add them after the anchor. Classes other than footprints, pieces and
  // towers contribute c alone, although area_size gives the water classes a full square.
  if (kind.cls == BuildingClass::tower) {
    const auto more = tower_cells(city, kind.id, c);
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

std::vector<Cell> tower_cells(const City& city, int id, Cell c) {
  int j = 7;
  int m = 1;
  // Picks the step words for the id: 162 to 164 use words 0 to 2, 165 uses 3 and 4, 166 uses 5 and
  // 6, and other ids use word 7. For 165 that means the words at 15982 and 15984.
  if (id >= 162 && id <= 164) {
    j = id - 162;
  } else if (id == 165) {
    j = 3;
    m = 2;
  } else if (id == 166) {
    j = 5;
    m = 2;
  }
  std::vector<Cell> out;
  Cell at = c;
  for (int k = 0; k < m; ++k) {
    const std::uint16_t word = city.tables.u16(kTowerCellWords + 2 * static_cast<unsigned>(j + k));
    // Steps chain, so a second cell starts from the first one. A word that does not move still
    // adds a cell, which then repeats the previous position.
    if ((word & kNoStep) == 0) at = step(city, at, word);
    out.push_back(at);
  }
  return out;
}

bool land_line(const City& city, Cell c, int level, int d, int n) {
  const MapLayers& map = layers(city);
  // Tests n cells from c in direction d and fails on the first whose sprite is among the excluded
  // words. With n at zero or less nothing is tested and the line passes.
  for (int i = 0; i < n; ++i) {
    const std::uint8_t s = sprite_at(map, c.x, c.y, level);
    for (unsigned k = 0; k < kLandExclusionCount; ++k)
      if (city.tables.u16(kLandExclusions + 2 * k) == s) return false;
    c = step(city, c, d);
  }
  return true;
}

int water_match(const City& city, BuildingClass cls, Cell c, int level) {
  const WaterTemplates w = templates_of(cls);
  const MapLayers& map = layers(city);
  const auto cells = rectangle(city, c, w.n, w.n);
  for (int t = 0; t < w.count; ++t) {
    bool match = true;
    for (int i = 0; i < w.n && match; ++i) {
      for (int j = 0; j < w.n && match; ++j) {
        const std::uint16_t word = template_word(city, w, t, i, j);
        const Cell at = cells[static_cast<std::size_t>(i * w.n + j)];
        // A template word equal to kNoSprite matches anything, so only the cells the building
        // really occupies are compared.
        if (word != transport::kNoSprite && sprite_at(map, at.x, at.y, level) != word) match = false;
      }
    }
    // The result is counted from 1, because 0 means no match. build_map and restore_water number
    // templates from 0. If several templates fit, the lowest one is returned.
    if (match) return t + 1;
  }
  return 0;
}

bool ski_slope(const City& city, Cell c, int d) {
  if (d != 3 && d != 5) return false;
  const MapLayers& map = layers(city);
  const int across = d == 3 ? 5 : 3;
  Cell row = c;
  for (int r = 0; r < 3; ++r) {
    Cell at = row;
    // Within each of the three rows across the slope the north corner must keep the same height,
    // so the slope does not tilt sideways. Rows may differ from each other.
    const int first = detail::corners(map, at.x, at.y)[0];
    for (int k = 1; k < 3; ++k) {
      at = step(city, at, across);
      if (detail::corners(map, at.x, at.y)[0] != first) return false;
    }
    row = step(city, row, d);
  }
  // The corner the slope falls towards, index d / 2 (the west corner along 3, which runs down and
  // to the left; the east corner along 5, down and to the right), lies one level below the north
  // corner.
  const std::size_t downhill = static_cast<std::size_t>(d / 2);
  // Corner heights count four units to a level, hence the 4. The drop is tested on the first two
  // cells along d.
  for (const Cell at : {c, step(city, c, d)}) {
    const auto h = detail::corners(map, at.x, at.y);
    if (h[downhill] + 4 != h[0]) return false;
  }
  return true;
}

int ski_cells(City& city, Cell c, int level, int id, bool remove, bool write) {
  // The refusal code tells the caller which action failed: -12 for removal, -13 for building.
  // Success is 0.
  const int refused = remove ? -12 : -13;
  if (id < 0 || id > 1) return refused;
  const auto slope = static_cast<unsigned>(id);
  const Cell far = offset(city, c, id == 1 ? 2 : 0, id == 1 ? 0 : 2);
  const auto h = detail::corners(layers(city), far.x, far.y);
  // The level is converted to corner units, four to a level, and must not lie below corner 0 or
  // the side corner of the far cell: corner 2 for id 1, corner 1 for id 0.
  const int top = level * 4;
  if (top < h[0] || top < h[static_cast<std::size_t>(1 + (id == 1 ? 1 : 0))]) return refused;

  const auto walk = [&](bool writing) {
    Cell at = c;
    for (int n = 3; n >= 0; --n) {
      const auto k = static_cast<unsigned>(n);
      // The walk starts at c with table entry 3 and goes down to 0, so the first two cells lie one
      // level above the last two: with level 5 the levels are 6, 6, 5, 5.
      const int l = level + n / 2;
      const std::uint16_t dir = city.tables.u16(kSkiDirections + 8 * slope + 2 * k);
      const std::uint16_t sprite = city.tables.u16(kSkiSprites + 8 * slope + 2 * k);
      if (writing) {
        put_sprite(city, at, l, remove ? transport::kNoSprite : low_byte(sprite));
      } else {
        const std::uint8_t s = sprite_at(layers(city), at.x, at.y, l);
        // Removal needs the exact slope sprites in place, while building accepts empty cells or
        // water.
        const bool ok = remove ? s == sprite : (s == 0 || s == transport::kNoSprite || s == kWater);
        if (!ok) return false;
      }
      if ((dir & kNoStep) == 0) at = step(city, at, dir);
    }
    return true;
  };
  // A first pass only checks all four cells, so a refusal never leaves half a slope on the map.
  // With write false the function is a pure test.
  if (!walk(false)) return refused;
  if (write) walk(true);
  return 0;
}

bool building_at(const City& city, int x, int y, int level, BuildingRequest& out) {
  const std::uint8_t s = sprite_at(layers(city), x, y, level);
  if (s == transport::kNoSprite) return false;
  for (const int tool : {10, 11, 12, 13, 14, 15, 16, 17, 22}) {
    // The airport is tried with variant 0 only, and other tools with at most 16 variants. The
    // first match in the tool order wins, and out is left untouched if nothing matches.
    const int count = tool == kToolAirport ? 1 : std::min(variant_count(city, tool), 16);
    for (int v = 0; v < count; ++v) {
      const BuildingKind kind = building_kind(city, tool, v, 0);
      bool match = false;
      switch (kind.cls) {
        case BuildingClass::single:
        case BuildingClass::tower:
        case BuildingClass::footprint:
          match = kind.id == s;
          break;
        case BuildingClass::pieces:
          // Only the first piece is compared, so such a building is recognised at its anchor cell
          // and not at its other cells.
          match = piece_sprite(city, kind.id, 0) == s;
          break;
        default:
          break;
      }
      if (match) {
        out.tool = tool;
        out.variant = v;
        out.group = 0;
        return true;
      }
    }
  }
  // Office sprites come in groups of five: 163 is 11 past the first, which gives group 2, variant
  // 1.
  if (s >= 152 && s <= 166) {
    out.tool = kToolOffice;
    out.group = (s - 152) / 5;
    out.variant = (s - 152) % 5;
    return true;
  }
  return false;
}

std::vector<Cell> footprint_cells(const City& city, int x, int y, int level) {
  BuildingRequest req;
  if (!building_at(city, x, y, level, req)) return {};
  const BuildingKind kind = building_kind(city, req.tool, req.variant, 0);
  const MapLayers& map = layers(city);
  const std::uint8_t s = sprite_at(map, x, y, level);
  // Only buildings that show the same sprite in all their cells can be traced here; a class made
  // of pieces returns an empty list.
  if (kind.cls != BuildingClass::footprint || kind.id != s) return {};
  const Footprint fp = footprint(city, kind.id);
  const std::uint16_t entry = map.piece_entry(x, y, level);
  const CursorSnap snap = cursor_snap(city, req.tool, req.variant);
  for (int i = 0; has_cells(fp) && i < fp.rows; ++i) {
    for (int j = 0; j < fp.cells; ++j) {
      // Treats the given cell as position (i, j) of the footprint and steps back to the anchor
      // that would imply. Every position is tried until one holds up.
      const Cell anchor = offset(city, {x, y}, -j, -i);
      if (!MapLayers::inside(anchor.x, anchor.y)) continue;
      const int ays = anchor.y - 2 * level;
      // Equal buildings side by side share a sprite, so the anchor needs further proof. An entry
      // of 0 means the anchor must lie on the cursor grid; any other entry must equal the one
      // record_pieces stored for that anchor.
      if (entry == 0) {
        if (snap_cursor(anchor.x, ays, snap) != Cell{anchor.x, ays}) continue;
      } else if (core::pieces::anchor_entry(anchor.x, ays, level, fp.rows, fp.cells) != entry) {
        continue;
      }
      auto cells = rectangle(city, anchor, fp.rows, fp.cells);
      const bool whole = std::all_of(cells.begin(), cells.end(), [&](const Cell& c) {
        return MapLayers::inside(c.x, c.y) && sprite_at(map, c.x, c.y, level) == s &&
               map.piece_entry(c.x, c.y, level) == entry;
      });
      if (whole) return cells;
    }
  }
  VLK_LOG_DEBUG("city", "footprint_cells: no whole building {:#04x} covers ({}, {}) L{}", kind.id, x, y, level);
  return {};
}

// ---- cursor ----

CursorSnap cursor_snap(const City& city, int tool, int variant) {
  const bool plain = variant < 0 || tool <= kToolFactory || tool > kToolApartments ||
                     (tool == kToolAmusement && variant == 3) ||
                     (tool == kToolLeisure && variant >= 2 && variant <= 4) || (tool == kToolGreen && variant <= 3);
  if (plain) return {};
  const auto count_of = [&](int t) {
    return static_cast<long>(static_cast<std::int16_t>(city.tables.u16(kSnapCounts + 2 * static_cast<unsigned>(t))));
  };
  long index = 0;
  // Each variant has a pair of words, so the tools before this one take up 2 * count words each.
  // If they have 5 variants in total, variant 2 starts at 15262 + 20 + 8 = 15290.
  for (int t = kToolFactory; t < tool; ++t) index += 2 * count_of(t);
  if (variant >= count_of(tool)) return {};
  const long at = static_cast<long>(kSnapPairs) + 2 * index + 4L * variant;
  if (at < 0 || at + 3 > 0xFFFF) return {};
  const auto word = [&](long ds) {
    const auto w = static_cast<std::int16_t>(city.tables.u16(static_cast<unsigned>(ds)));
    // A zero step is turned into 1, meaning no snapping on that axis.
    return w == 0 ? 1 : static_cast<std::int32_t>(w);
  };
  // The pair is stored with v first, so u is read from the second word.
  return {word(at + 2), word(at)};
}

Cell snap_cursor(int x, int ys, CursorSnap snap) {
  if (snap.u <= 1 && snap.v <= 1) return {x, ys};
  // Screen coordinates are turned into footprint axes, rounded there and turned back. With 2 by 2
  // steps, (11, 20) gives u = 21 and v = -1, which round to 20 and 0 and return as (10, 20). v is
  // rounded towards zero, so a negative v moves up. The wide type keeps the sums from overflowing.
  long long u = static_cast<long long>(x) + ys - ys / 2;
  long long v = ys - u;
  if (snap.u > 1) u = u / snap.u * snap.u;
  if (snap.v > 0) v -= v % snap.v;
  const long long ys2 = u + v;
  return {static_cast<int>(ys2 / 2 - v), static_cast<int>(ys2)};
}

bool free_placement(const City& city) {
  return city.net != nullptr && city.net->rules.modern_construction && city.net->rules.tweak.free_building_placement;
}

Cell tool_cursor(const City& city, int tool, int variant, bool remove, int x, int ys, int view) {
  const BuildingKind kind = building_kind(city, tool, variant, 0);
  if (free_placement(city) && kind.cls == BuildingClass::footprint) {
    // With free placement a new footprint building goes exactly where the cursor is. For removal
    // the cursor jumps to the anchor of the building under it, converted back to a screen row; if
    // none is found, the normal grid applies.
    if (!remove) return {x, ys};
    const int l = top_level(city, x, ys, view);
    if (l >= 0 && sprite_at(layers(city), x, ys + 2 * l, l) == kind.id) {
      const auto cells = footprint_cells(city, x, ys + 2 * l, l);
      if (!cells.empty()) return {cells.front().x, cells.front().y - 2 * l};
    }
  }
  return snap_cursor(x, ys, cursor_snap(city, tool, variant));
}

// ---- map writes ----

void write_cell(City& city, const BuildingRequest& req, Cell c, int level, std::uint8_t sprite) {
  put_sprite(city, c, level, sprite);
  const bool woods = req.tool == kToolGreen && (req.variant == 4 || req.variant == 5);
  if (!woods || !MapLayers::inside(c.x, c.y)) return;
  std::uint16_t& word = layers(city).mr[MapLayers::index(c.x, c.y)];
  // The top two bits of the MR word mark woods: variant 4 stores 0, variant 5 stores 3, and
  // removal clears them. The lower 14 bits stay, so 0x1234 becomes 0xD234 for variant 5.
  const unsigned mark = req.remove ? 0u : 3u * static_cast<unsigned>(req.variant - 4);
  word = static_cast<std::uint16_t>((word & 0x3FFFu) | (mark << 14));
}

void write_footprint(City& city, const BuildingRequest& req, int id, bool pieces, Cell c, int level,
                     std::vector<int>& news) {
  const Footprint fp = footprint(city, id);
  const auto cells = rectangle(city, c, fp.rows, fp.cells);
  for (std::size_t n = 0; n < cells.size(); ++n) {
    // Removal leaves owned land in each cell. When building, a pieces class gets a different table
    // entry per cell, while a plain footprint repeats its id.
    const std::uint8_t sprite = req.remove ? kOwnLand
                                : pieces   ? piece_sprite(city, id, static_cast<int>(n))
                                           : static_cast<std::uint8_t>(id);
    write_cell(city, req, cells[n], level, sprite);
  }
  // News belongs to construction only. The numbers are collected for the caller to raise; several
  // ids report only while their category holds exactly one building.
  if (req.remove) return;
  if (id == 191) news.push_back(61);
  if (id == 178 && holds_one(city, 14)) news.push_back(102);
  if (id >= 180 && id <= 183) news.push_back(98);
  if (id == 172 && holds_one(city, 2)) news.push_back(39);
  if (id == 173 && holds_one(city, 3)) news.push_back(131);
  if ((id == 170 || id == 171) && holds_one(city, 1)) news.push_back(83);
}

void set_ma(City& city, Cell c, std::uint8_t value) {
  // Tower cells are found by stepping from the anchor and can fall outside the map, so the write
  // is checked here and skipped with a warning.
  if (!MapLayers::inside(c.x, c.y)) {
    VLK_LOG_WARN("city", "building tool: MA write at ({}, {}) outside the map skipped", c.x, c.y);
    return;
  }
  ma_write(city, c.x, c.y, value);
}

void build_map(City& city, const BuildingRequest& req, BuildingKind kind, Cell c, int level, int side,
               std::vector<int>& news) {
  switch (kind.cls) {
    case BuildingClass::footprint:
      write_footprint(city, req, kind.id, false, c, level, news);
      record_pieces(city, kind.id, c, level);
      break;
    case BuildingClass::pieces:
    case BuildingClass::water_small:
      write_footprint(city, req, kind.id, true, c, level, news);
      break;
    case BuildingClass::single:
      write_cell(city, req, c, level, static_cast<std::uint8_t>(kind.id));
      break;
    case BuildingClass::tower: {
      const int b = tower_storeys_built(city, req, kind.id);
      // With b = 3, an office stores 0xB8 and another tower 0xBB: the high nibble is b + 8 in
      // both, and the low nibble stays 8 for offices but follows b for the rest. The extra cells
      // of a tower store 0xB0.
      set_ma(city, c, ma_byte(req.tool == kToolOffice ? 0x88 + 0x10 * b : 0x88 + 0x11 * b));
      write_cell(city, req, c, level, static_cast<std::uint8_t>(kind.id));
      if (kind.id >= 162 && kind.id <= 166) {
        for (const Cell t : tower_cells(city, kind.id, c)) {
          set_ma(city, t, ma_byte((b + 8) * 16));
          write_cell(city, req, t, level, static_cast<std::uint8_t>(kind.id));
        }
      }
      break;
    }
    case BuildingClass::ski:
      // The result is not passed on, so a refusal here leaves the map as it was without telling
      // the caller.
      ski_cells(city, c, level, kind.id, false, true);
      break;
    case BuildingClass::water_large:
    case BuildingClass::port: {
      const WaterTemplates w = templates_of(kind.cls);
      // side counts templates from 0. An index outside the set would read words belonging to other
      // tables, so nothing is written.
      if (side < 0 || side >= w.count) {
        VLK_LOG_ERROR("city", "build_map: water template {} outside 0..{}", side, w.count - 1);
        return;
      }
      const auto cells = rectangle(city, c, w.n, w.n);
      for (int i = 0; i < w.n; ++i) {
        for (int j = 0; j < w.n; ++j) {
          const std::uint16_t word = template_word(city, w, side, i, j);
          // Cells the template leaves open keep whatever they show now.
          if (word != transport::kNoSprite)
            write_cell(city, req, cells[static_cast<std::size_t>(i * w.n + j)], level, low_byte(word));
        }
      }
      if (kind.cls == BuildingClass::water_large && holds_one(city, 11)) news.push_back(69);
      if (kind.cls == BuildingClass::port && city.state.stats.ports == 1) news.push_back(132);
      break;
    }
    case BuildingClass::none:
      break;
  }
}

void remove_map(City& city, const BuildingRequest& req, BuildingKind kind, Cell c, int level) {
  BuildingRequest removing = req;
  removing.remove = true;
  // write_footprint requires a news list but adds nothing to it when removing. The pieces flag
  // does not matter either, since owned land is written in both cases.
  std::vector<int> no_news;
  switch (kind.cls) {
    case BuildingClass::footprint:
    case BuildingClass::pieces:
      write_footprint(city, removing, kind.id, false, c, level, no_news);
      break;
    case BuildingClass::single:
      write_cell(city, removing, c, level, kOwnLand);
      break;
    case BuildingClass::tower:
      // The storey byte is cleared together with the sprite, on the anchor and on the extra cells,
      // so no height remains on land without a tower.
      set_ma(city, c, 0);
      write_cell(city, removing, c, level, kOwnLand);
      if (kind.id >= 162 && kind.id <= 166) {
        for (const Cell t : tower_cells(city, kind.id, c)) {
          set_ma(city, t, 0);
          write_cell(city, removing, t, level, kOwnLand);
        }
      }
      break;
    case BuildingClass::ski:
      ski_cells(city, c, level, kind.id, true, true);
      break;
    default:
      break;  // water comes back through restore_water
  }
}

void restore_water(City& city, BuildingClass cls, int t, Cell c, int level) {
  const WaterTemplates w = templates_of(cls);
  // t is counted from 0. Only the cells the template covered become water again; its open cells
  // were never part of the building.
  if (t < 0 || t >= w.count) return;
  const auto cells = rectangle(city, c, w.n, w.n);
  for (int i = 0; i < w.n; ++i)
    for (int j = 0; j < w.n; ++j)
      if (template_word(city, w, t, i, j) != transport::kNoSprite)
        put_sprite(city, cells[static_cast<std::size_t>(i * w.n + j)], level, kWater);
}

void record_pieces(City& city, int id, Cell c, int level) {
  if (!free_placement(city)) return;
  const Footprint fp = footprint(city, id);
  // The entry is computed from the anchor's screen row and stored in every cell on the map, which
  // lets footprint_cells trace any of them back. An entry of 0 is stored too, replacing whatever
  // an earlier building left there.
  const std::uint16_t entry = core::pieces::anchor_entry(c.x, c.y - 2 * level, level, fp.rows, fp.cells);
  for (const Cell at : rectangle(city, c, fp.rows, fp.cells))
    if (MapLayers::inside(at.x, at.y)) layers(city).set_piece_entry(at.x, at.y, entry);
  if (entry != 0)
    VLK_LOG_DEBUG("city", "free placement: building {:#04x} at ({}, {}) L{} off the grid, piece entry {:#06x}", id,
                  c.x, c.y, level, entry);
}

}  // namespace vlk::sim::city

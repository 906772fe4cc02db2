/*
 * Changes the height of grid points with a brush and fits the ground sprites to the new shape.
 * plan() works out every moved point, water cell and obstacle without touching the map; apply()
 * runs the plan, writes water sprites first, then heights, and last adapts each cell that has a
 * moved corner. Points under the brush get their wanted height, and the points around them are
 * pulled along until the corners of a cell differ by no more than the allowed spread. Heights and
 * cells share one row-by-row index, which also addresses the neighbour graph used by the planning.
 */
#include <vlk/editor/terrain.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/editor/catalogue.hpp>
#include <vlk/editor/ground.hpp>

namespace vlk::editor {

namespace {

// The position is the enumerator's value in both lookups, so the order must match TerrainOp.
constexpr std::array<std::string_view, 6> kOpNames = {"raise", "lower", "level", "smooth", "set", "water"};

}  // namespace

std::string_view terrain_op_name(TerrainOp op) noexcept {
  const auto index = static_cast<std::size_t>(op);
  return index < kOpNames.size() ? kOpNames[index] : "?";
}

std::optional<TerrainOp> terrain_op_from_name(std::string_view name) noexcept {
  for (std::size_t i = 0; i < kOpNames.size(); ++i) {
    if (kOpNames[i] == name) return static_cast<TerrainOp>(i);
  }
  return std::nullopt;
}

namespace terrain {

namespace {

using sim::transport::MapLayers;

constexpr int kSide = MapLayers::kSide;
constexpr std::size_t kPoints = MapLayers::kCells;
// Caps the work of one bound search in plan().
constexpr std::size_t kMaxPops = 1048576;
// Caps the passes that even out a smooth raise or lower.
constexpr int kMaxRelaxPasses = 256;
constexpr std::uint8_t kWaterSprite = 0x34;
constexpr std::uint8_t kSlopeSprite = 0x36;

// For every grid point, the other corners of the cells it is a corner of, and those cells.
struct Graph {
  std::vector<std::vector<std::uint16_t>> neighbours = std::vector<std::vector<std::uint16_t>>(kPoints);
  std::vector<std::vector<std::uint16_t>> cells_of = std::vector<std::vector<std::uint16_t>>(kPoints);
};

std::uint16_t index_of(const GridPoint& p) noexcept { return static_cast<std::uint16_t>(p.y * kSide + p.x); }

// Cells that share an edge name the same pair of points, and clamped corners repeat at the map
// edge; without this test the lists would hold duplicates.
void add_once(std::vector<std::uint16_t>& list, std::uint16_t value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// Built at the first call and kept. It depends only on the grid's shape and not on any map, so
// edits never make it stale.
const Graph& graph() {
  static const Graph built = [] {
    Graph g;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const std::uint16_t cell = static_cast<std::uint16_t>(y * kSide + x);
        const std::array<GridPoint, 4> corners = cell_corners(x, y);
        for (const GridPoint& c : corners) {
          const std::uint16_t ci = index_of(c);
          add_once(g.cells_of[ci], cell);
          for (const GridPoint& d : corners) {
            const std::uint16_t di = index_of(d);
            // At the map edge two corners can clamp to the same point, which must not become its
            // own neighbour.
            if (di != ci) add_once(g.neighbours[ci], di);
          }
        }
      }
    }
    return g;
  }();
  return built;
}

// The whole part of the root, 3 for 10. The floating-point value is only a first guess; the two
// loops correct it, so the result does not depend on rounding.
std::int64_t isqrt(std::int64_t value) {
  if (value <= 0) return 0;
  auto root = static_cast<std::int64_t>(std::sqrt(static_cast<long double>(value)));
  while (root * root > value) --root;
  while ((root + 1) * (root + 1) <= value) ++root;
  return root;
}

std::string describe(const TerrainEdit& edit) {
  return fmt::format("terrain {} at ({}, {}) radius {} strength {} height {}{}", edit.tool, edit.x, edit.y,
                     edit.radius, edit.strength, edit.height, edit.smooth != 0 ? " smooth" : "");
}

// The same measure as cell_spread, but on a list of planned or old heights instead of the map.
int spread_of(const std::array<GridPoint, 4>& corners, const std::vector<int>& heights) {
  int lo = 64;
  int hi = -1;
  for (const GridPoint& c : corners) {
    const int h = heights[index_of(c)];
    lo = std::min(lo, h);
    hi = std::max(hi, h);
  }
  return hi - lo;
}

// The free set: ground, scatter, water, fill and surface sprites that an edit may tilt.
bool free_sprite(std::uint8_t sprite) noexcept {
  return sprite <= 0x06 || (sprite >= 0x30 && sprite <= 0x32) || (sprite >= 0x34 && sprite <= 0x36) ||
         (sprite >= 0x70 && sprite <= 0x77) || sprite == 0xB3 || sprite == 0xB8 || sprite == 0xBC || sprite == 0xBD ||
         sprite == 0xFF;
}

// An empty level counts as ground here, so adapt_ground may both fill it and clear it.
bool ground_sprite(std::uint8_t sprite) noexcept {
  return sprite == MapLayers::kNoSprite || sprite == kSlopeSprite || surface_of_sprite(sprite).has_value();
}

}  // namespace

// Odd rows are shifted half a cell to the right. Cell (10, 4) has corners (10, 3), (10, 4), (11,
// 4) and (10, 5); cell (10, 5) has (11, 4), (10, 5), (11, 5) and (11, 6). Points beyond the map
// are clamped to its edge, so a border cell can list one point twice.
std::array<GridPoint, 4> cell_corners(int x, int y) noexcept {
  const auto clamp = [](int v) { return std::clamp(v, 0, kSide - 1); };
  const int odd = y & 1;
  return {GridPoint{clamp(x + odd), clamp(y - 1)}, GridPoint{clamp(x), clamp(y)}, GridPoint{clamp(x + 1), clamp(y)},
          GridPoint{clamp(x + odd), clamp(y + 1)}};
}

int cell_spread(const MapLayers& layers, int x, int y) {
  // A height is six bits, 0..63, so 64 and -1 are replaced by the first corner. The mask drops the
  // two upper bits of the byte, which are not height.
  int lo = 64;
  int hi = -1;
  for (const GridPoint& c : cell_corners(x, y)) {
    const int h = layers.mh[index_of(c)] & 0x3F;
    lo = std::min(lo, h);
    hi = std::max(hi, h);
  }
  return hi - lo;
}

std::vector<GridPoint> spread_violations(const MapLayers& layers) {
  std::vector<GridPoint> cells;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      if (cell_spread(layers, x, y) > kMaxSpread) cells.push_back({x, y});
    }
  }
  return cells;
}

// An entry in `ma`, a track on some level, or a sprite outside the free set in the cell stack each
// make the cell occupied.
bool cell_occupied(const MapLayers& layers, int x, int y) {
  if (layers.ma[MapLayers::index(x, y)] != 0) return true;
  for (int level = 0; level < static_cast<int>(MapLayers::kDrLevels); ++level) {
    if (layers.track_sprite(x, y, level) != MapLayers::kNoSprite) return true;
  }
  const Stack stack = cell_stack(layers, x, y);
  return !std::all_of(stack.begin(), stack.end(), free_sprite);
}

// Distances are counted in rows and half columns, so a radius spans 2r of each. Radius 0 gives the
// centre alone. Radius 1 at (10, 4) gives nine points: three in row 4, two each in rows 3 and 5,
// one each in rows 2 and 6. Points off the map are left out.
std::vector<GridPoint> brush(int x, int y, int radius) {
  const int r = std::clamp(radius, 0, kMaxRadius);
  std::vector<GridPoint> points;
  for (int i = y - 2 * r; i <= y + 2 * r; ++i) {
    // One column more on each side, because a row of the other parity is shifted by half a column;
    // the distance test drops the surplus.
    for (int px = x - r - 1; px <= x + r + 1; ++px) {
      if (px < 0 || px >= kSide || i < 0 || i >= kSide) continue;
      const int du = 2 * (px - x) + (i & 1) - (y & 1);
      if ((i - y) * (i - y) + du * du <= 4 * r * r) points.push_back({px, i});
    }
  }
  return points;
}

// Works in stages: check the arguments, set the heights under the brush (the seeds), pull the
// surroundings along, then collect the changes and test the cells they affect. A refused plan can
// still carry its changes and blocked cells, so callers must look at the outcome before using
// them.
Plan plan(const MapLayers& layers, const TerrainEdit& edit) {
  Plan out;
  const std::optional<TerrainOp> op = terrain_op_from_name(edit.tool);
  if (!op) {
    out.outcome = Outcome::invalid_argument;
    out.message = fmt::format("terrain: unknown tool '{}' (raise, lower, level, smooth, set, water)", edit.tool);
    return out;
  }
  const int limit = *op == TerrainOp::water ? kMaxWaterHeight : kMaxHeight;
  // All the fields are checked for every tool, including those the tool does not use: strength 0
  // is refused for `set` as well.
  if (!MapLayers::inside(edit.x, edit.y) || edit.radius < 0 || edit.radius > kMaxRadius || edit.strength < 1 ||
      edit.strength > kMaxStrength || edit.height < 0 || edit.height > limit || (edit.smooth != 0 && edit.smooth != 1)) {
    out.outcome = Outcome::invalid_argument;
    out.message = fmt::format(
        "{}: centre outside the map, radius outside 0..{}, strength outside 1..{} or height outside 0..{} or smooth "
        "not 0/1",
        describe(edit), kMaxRadius, kMaxStrength, limit);
    return out;
  }
  const Graph& g = graph();
  std::vector<int> old(kPoints);
  for (std::size_t i = 0; i < kPoints; ++i) old[i] = layers.mh[i] & 0x3F;
  std::vector<int> target = old;
  std::vector<std::uint8_t> seeded(kPoints, 0);
  std::vector<std::uint16_t> seeds;
  // Fixes the height of a point. A point seeded again takes the new value but is listed once, and
  // the bounds below never move it.
  const auto seed = [&](std::uint16_t p, int value) {
    target[p] = std::clamp(value, 0, kMaxHeight);
    if (seeded[p] == 0) {
      seeded[p] = 1;
      seeds.push_back(p);
    }
  };
  const std::vector<GridPoint> points = brush(edit.x, edit.y, edit.radius);

  if (*op == TerrainOp::water) {
    // For water the brush points are taken as cells, and their four corners are seeded.
    for (const GridPoint& cell : points) {
      // Cells that already show water need no sprite, but their corners are still lowered.
      if (layers.cell_sprite(cell.x, cell.y, 3) != kWaterSprite) out.water_cells.push_back(cell);
      for (const GridPoint& c : cell_corners(cell.x, cell.y)) {
        const std::uint16_t ci = index_of(c);
        // Water only lowers: a corner below the wanted height stays. Taking `old` and not `target`
        // gives a corner shared by several cells the same value each time.
        seed(ci, std::min(old[ci], edit.height));
      }
    }
  } else if ((*op == TerrainOp::raise || *op == TerrainOp::lower) && edit.smooth == 1) {
    const int sign = *op == TerrainOp::raise ? 1 : -1;
    const std::int64_t u0 = 2 * edit.x + (edit.y & 1);
    std::vector<std::uint16_t> dome;
    std::vector<std::uint8_t> in_dome(kPoints, 0);
    for (const GridPoint& p : points) {
      const std::int64_t du = 2 * p.x + (p.y & 1) - u0;
      const std::int64_t dv = p.y - edit.y;
      // The distance times 64, as 64 * 64 = 4096; the factor keeps fractions in whole-number
      // arithmetic.
      const std::int64_t s = isqrt(4096 * (du * du + dv * dv));
      // The distance as a share of the brush, where 1024 is the full width. The divisor is radius
      // + 1, so points on the rim still move a little if the strength allows it.
      const std::int64_t t = std::min<std::int64_t>(8 * s / (edit.radius + 1), 1024);
      // The curve 3t^2 - 2t^3 in steps of 1/1024: flat at the centre and at the rim, steepest
      // between. t = 512 gives 256 * 1024 >> 9 = 512, one half.
      const std::int64_t w = (((t * t) >> 10) * (1536 - t)) >> 9;
      // Rounds to the nearest step. With strength 2 the centre moves by (2048 + 512) / 1024 = 2,
      // and a point at w = 512 by (1024 + 512) / 1024 = 1.
      const std::int64_t delta = ((1024 - w) * edit.strength + 512) / 1024;
      const std::uint16_t pi = index_of(p);
      target[pi] = std::clamp(old[pi] + sign * static_cast<int>(delta), 0, kMaxHeight);
      dome.push_back(pi);
      in_dome[pi] = 1;
    }
    // Evens out neighbours inside the dome that ended too far apart. It repeats, since correcting
    // one pair can upset another, and stops after a pass without a change.
    for (int pass = 0; pass < kMaxRelaxPasses; ++pass) {
      bool changed = false;
      for (const std::uint16_t p : dome) {
        for (const std::uint16_t n : g.neighbours[p]) {
          // Handles only the case where p is the higher point; the opposite case comes up when n
          // has its turn as p.
          if (in_dome[n] == 0 || target[p] - target[n] <= kMaxSpread) continue;
          // A raised point gives way downwards. Otherwise the lower neighbour is brought up, which
          // makes a hollow shallower and not wider.
          if (target[p] > old[p]) {
            target[p] = target[n] + kMaxSpread;
          } else {
            target[n] = target[p] - kMaxSpread;
          }
          changed = true;
        }
      }
      if (!changed) break;
    }
    // Seeded only now, because the bounds below take seeds as final. Dome points that did not move
    // become seeds too.
    for (const std::uint16_t p : dome) seed(p, target[p]);
  } else {
    for (const GridPoint& p : points) {
      const std::uint16_t pi = index_of(p);
      const int h = old[pi];
      switch (*op) {
        case TerrainOp::raise:
          seed(pi, h + edit.strength);
          break;
        case TerrainOp::lower:
          seed(pi, h - edit.strength);
          break;
        case TerrainOp::smooth: {
          int lo = h;
          int hi = h;
          for (const std::uint16_t n : g.neighbours[pi]) {
            lo = std::min(lo, old[n]);
            hi = std::max(hi, old[n]);
          }
          // Moves towards the middle of the lowest and highest height around, by at most the
          // strength. With h = 4 and neighbours up to 9 the middle is (4 + 9 + 1) / 2 = 7, and
          // strength 1 stops at 5. Reading old heights makes the order of the points irrelevant.
          seed(pi, std::clamp((lo + hi + 1) / 2, h - edit.strength, h + edit.strength));
          break;
        }
        default:  // level and set
          seed(pi, edit.height);
          break;
      }
    }
  }

  // Bounds that pull the points around the seeds within the corner rule, where they break it.
  std::vector<int> upper(kPoints, 32767);
  std::vector<int> lower(kPoints, -32768);
  // A seed's bounds both equal its target, and the two searches spread outwards from there.
  for (const std::uint16_t p : seeds) upper[p] = lower[p] = target[p];
  // Each step away from a seed loosens the bound by the allowed spread. A point is queued again
  // when a shorter or stricter path reaches it.
  const auto spread_bound = [&](std::vector<int>& bound, int step) {
    std::deque<std::uint16_t> queue(seeds.begin(), seeds.end());
    for (std::size_t pops = 0; pops < kMaxPops && !queue.empty(); ++pops) {
      const std::uint16_t i = queue.front();
      queue.pop_front();
      const int c = bound[i] + step;
      for (const std::uint16_t e : g.neighbours[i]) {
        if (seeded[e] != 0) continue;
        // Goes on only where the bound really moves the point's old height. Where the old ground
        // already fits, the search ends, so distant terrain is left alone.
        const bool tighter = step > 0 ? (c < bound[e] && c < old[e]) : (c > bound[e] && c > old[e]);
        if (!tighter) continue;
        bound[e] = c;
        queue.push_back(e);
      }
    }
  };
  spread_bound(upper, kMaxSpread);
  spread_bound(lower, -kMaxSpread);
  for (std::size_t i = 0; i < kPoints; ++i) {
    // Moves a point just as far as its bounds demand; if the two bounds contradict each other, the
    // lower one wins.
    if (seeded[i] == 0) target[i] = std::max(std::min(old[i], upper[i]), lower[i]);
  }

  std::vector<std::uint8_t> affected(kPoints, 0);
  for (std::size_t i = 0; i < kPoints; ++i) {
    if (target[i] == old[i]) continue;
    out.changes.push_back(HeightChange{GridPoint{static_cast<int>(i % kSide), static_cast<int>(i / kSide)},
                                       static_cast<std::uint8_t>(old[i]), static_cast<std::uint8_t>(target[i])});
    // Every cell with a moved corner changes its shape, even one well outside the brush, so all of
    // them have to be tested.
    for (const std::uint16_t cell : g.cells_of[i]) affected[cell] = 1;
  }
  // A water cell gets a new sprite even if none of its corners move.
  for (const GridPoint& cell : out.water_cells) affected[index_of(cell)] = 1;
  const std::string description = describe(edit);
  for (std::size_t i = 0; i < kPoints; ++i) {
    if (affected[i] == 0) continue;
    const int x = static_cast<int>(i % kSide);
    const int y = static_cast<int>(i / kSide);
    if (cell_occupied(layers, x, y)) {
      out.blocked.push_back({x, y});
      continue;
    }
    const std::array<GridPoint, 4> corners = cell_corners(x, y);
    const int spread_new = spread_of(corners, target);
    // Ground that already breaks the rule does not stop an edit by itself; only a cell that would
    // become worse than before does.
    if (spread_new > kMaxSpread && spread_new > spread_of(corners, old)) {
      out.outcome = Outcome::conflict;
      out.message = fmt::format(
          "{}: cell ({}, {}) would get corners {} quarters apart (max {}; the map breaks the corner rule near the "
          "brush already)",
          description, x, y, spread_new, kMaxSpread);
    }
  }
  // Set after the loop, so an occupied cell takes precedence over a corner conflict as the
  // reported outcome.
  if (!out.blocked.empty()) {
    out.outcome = Outcome::occupied;
    out.message = fmt::format("{}: cell ({}, {}) has a track or building ({} cells blocked); clear it first", description,
                              out.blocked.front().x, out.blocked.front().y, out.blocked.size());
  }
  VLK_LOG_TRACE("editor.terrain", "{}: {} points move, {} water cells, {} blocked", description, out.changes.size(),
                out.water_cells.size(), out.blocked.size());
  return out;
}

// Returns a failed plan without changing the map. A success returns the plan as carried out.
Plan apply(MapLayers& layers, const TerrainEdit& edit) {
  Plan result = plan(layers, edit);
  if (!result.ok()) return result;
  if (!result.water_cells.empty()) {
    // A cell type can run out halfway through the water cells; restoring the copy takes back the
    // ones already set. The heights are not written until this step has succeeded.
    const MapLayers kept = layers;
    for (const GridPoint& cell : result.water_cells) {
      if (layers.set_cell_sprite(cell.x, cell.y, 3, kWaterSprite)) continue;
      layers = kept;
      Plan full;
      full.outcome = Outcome::catalogue_full;
      full.message = fmt::format("{}: the cell catalogue is full ({} of 511 types in use) at cell ({}, {})",
                                 describe(edit), layers.used_cell_types(), cell.x, cell.y);
      return full;
    }
  }
  // The cells with a moved corner, in the order they are first found; `seen` keeps the lookup
  // constant for brushes of hundreds of points.
  std::vector<GridPoint> touched;
  std::vector<bool> seen(MapLayers::kCells, false);
  for (const HeightChange& change : result.changes) {
    // A cell's corners lie at most one column and one row from the cell itself, so these nine
    // cells include every one that uses the moved point.
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const GridPoint cell{change.point.x + dx, change.point.y + dy};
        if (!MapLayers::inside(cell.x, cell.y) || seen[index_of(cell)]) continue;
        const std::array<GridPoint, 4> corners = cell_corners(cell.x, cell.y);
        if (std::find(corners.begin(), corners.end(), change.point) == corners.end()) continue;
        seen[index_of(cell)] = true;
        touched.push_back(cell);
      }
    }
  }
  std::vector<CellInfo> before;
  before.reserve(touched.size());
  // Read before the heights change, because adapt_ground needs the old level and kind of each
  // cell. The water sprites are already in place by now.
  for (const GridPoint& cell : touched) before.push_back(describe_cell(layers, cell.x, cell.y));
  for (const HeightChange& change : result.changes) {
    std::uint8_t& byte = layers.mh[index_of(change.point)];
    // Replaces the six height bits and keeps the upper two: 0xC5 with a new height of 7 becomes
    // 0xC7.
    byte = static_cast<std::uint8_t>((byte & 0xC0) | change.after);
  }
  // Runs only after all heights are written, since a cell's shape depends on four corners that may
  // move together.
  for (std::size_t i = 0; i < touched.size(); ++i) adapt_ground(layers, touched[i], before[i]);
  return result;
}

// Fits one cell's stack to its new corner heights. It leaves alone a cell that had something above
// its ground, a track, or a sprite that is neither slope nor surface.
void adapt_ground(MapLayers& layers, GridPoint cell, const CellInfo& before) {
  if (before.level != before.top || before.track) return;
  if (before.kind != CellKind::slope && !surface_of_sprite(before.sprite)) return;
  const CellInfo now = describe_cell(layers, cell.x, cell.y);
  const int ground = now.level;
  if (ground <= 2) return;
  std::uint8_t sprite = before.sprite;
  // A tilted cell shows the slope sprite. One that was a slope and is now flat becomes open land,
  // as its earlier surface is not remembered; a cell that stays flat keeps its own surface.
  if (!now.flat) {
    sprite = kSlopeSprite;
  } else if (before.kind == CellKind::slope) {
    sprite = surface_sprite(Surface::open_land);
  }
  const Stack old_stack = cell_stack(layers, cell.x, cell.y);
  Stack stack = old_stack;
  const auto level_of = [](int level) { return static_cast<std::size_t>(level); };
  // Removes ground left above the new level when the cell has sunk; other sprites there stay.
  for (int level = ground + 1; level < 16; ++level) {
    if (ground_sprite(stack[level_of(level)])) stack[level_of(level)] = MapLayers::kNoSprite;
  }
  // Something other than ground stands at the new level. Nothing has been written yet, so the cell
  // keeps its old stack.
  if (!ground_sprite(old_stack[level_of(ground)])) return;
  stack[level_of(ground)] = sprite;
  // Fills the levels under the ground with slope. If flat ground rises from level 4 to 6, its
  // surface goes to 6 and levels 3, 4 and 5 become slope.
  for (int level = 3; level < ground; ++level) {
    if (ground_sprite(stack[level_of(level)])) stack[level_of(level)] = kSlopeSprite;
  }
  for (int level = 0; level < 16; ++level) {
    const std::uint8_t wanted = stack[level_of(level)];
    // Writes only the levels that differ, as a write can fail when the cell catalogue has no room.
    if (wanted == old_stack[level_of(level)]) continue;
    if (!layers.set_cell_sprite(cell.x, cell.y, level, wanted)) {
      VLK_LOG_WARN("editor.terrain", "ground at ({}, {}) not adapted: the cell catalogue is full", cell.x, cell.y);
      return;
    }
  }
}

}  // namespace terrain

}  // namespace vlk::editor

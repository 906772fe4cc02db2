/*
 * Turns one drag of a track tool into a start level, a line of cells, a price and, when applied,
 * new pieces on the map. plan_drag finds the level, checks the start cell, measures a tunnel's two
 * ends and prices the line without changing the network. track_drag then tests the cash and writes
 * cell by cell, so each piece is chosen from a map that already holds the earlier ones. Directions
 * run from 0 to 7 with (d + 4) & 7 as the opposite, and -1 stands for none. Junction records are
 * kept in step with the pieces written.
 */
#include <vlk/sim/transport/track_drag.hpp>

#include <algorithm>

#include <vlk/core/log.hpp>
#include <vlk/sim/transport/vehicles.hpp>

#include "table_reads.hpp"

namespace vlk::sim::transport {
namespace {

// Differs from 0, the kind of an empty level, so that start_level can report a level chosen
// without track; plan_drag and tunnel_preview turn it into 0 before the checks.
constexpr int kNoTrackKind = -100;
// The four starts lie 8 apart because each table holds one piece byte per direction, read by
// straight_piece.
constexpr unsigned kStraightRail = 19246;
constexpr unsigned kStraightBridgeRail = 19254;
constexpr unsigned kStraightRoad = 19262;
constexpr unsigned kStraightMonorail = 19270;
constexpr Message kLevelRange{20, 57};
constexpr Message kNothingToRemove{20, 40};
constexpr Message kNoRoom{20, 78};
constexpr Message kCannotJoin{20, 79};
constexpr Message kPlatformRow{23, 97};

// The kind of a piece, 0 for an empty level.
int piece_kind(const Tables& tables, std::uint8_t piece) { return piece == kNoSprite ? 0 : track_kind(tables, piece); }

std::uint8_t piece_at(const Network& net, Cell c, int level) { return net.map.track_sprite(c.x, c.y, level); }

// The cell under the cursor moves 2 in y for each level: with ys 40 it is y 46 at level 3. The
// result can lie outside the map, so test it before reading a layer there.
Cell cursor_cell(const DragRequest& req, int level) { return Cell{req.x, req.ys + 2 * level}; }

// Keeps the tunnel walks at least 8 cells away from the low edges and at 120 or below on both
// axes.
bool inside_band(Cell c) { return c.x >= 8 && c.x <= 120 && c.y >= 8 && c.y <= 120; }

// The level is -1 when none was found; the kind may still describe the last piece looked at.
struct StartLevel {
  int level = -1;
  int kind = kNoTrackKind;
};

// The end is the last cell reached and count the steps to it. When found is false the walk gave up
// at the band's edge or at its limit, and the end is no tunnel mouth.
struct ExtentWalk {
  Cell end;
  int count = 0;
  bool found = false;
};

// Both walks begin at the same cell and go opposite ways, so their counts add up to the length of
// the tunnel line.
struct TunnelLine {
  bool entered = false;
  ExtentWalk ahead;
  ExtentWalk back;
};

// The steps are the moves between cells, so a walk of 4 steps covers 5 cells and one of 0 steps
// covers its start.
struct Walk {
  Cell start;
  int dir = -1;
  int steps = 0;
};

// The kinds of ending matter to track_drag: start_refused leaves drag_cells untouched, while
// refused and nothing reset it on an applied drag; walk goes on to the cash test and the cells.
enum class DragPlan : std::uint8_t { start_refused, refused, nothing, walk };

}  // namespace

// Track search, mode 3: the level of the tool's own track under the cursor, or -1, and the piece
// last looked at.
std::pair<int, std::uint8_t> detail::track_search(const Network& net, const DragRequest& req) {
  const ToolKinds k = tool_kinds(req.tool);
  std::uint8_t last = kNoSprite;
  if (req.view_level < 0) return {-1, last};
  for (int l = std::min(req.view_level, 11); l >= 0; --l) {
    const Cell c = cursor_cell(req, l);
    if (!MapLayers::inside(c.x, c.y)) continue;
    last = piece_at(net, c, l);
    const int kind = piece_kind(net.tables, last);
    // Height flags of 0 let a slope piece count as the tool's own track at this level; a slope
    // under flags 3 is handled below as belonging to the level above it.
    const unsigned flags = net.map.height_flags(c.x, c.y);
    if (kind != 0 && (kind == k.main || kind == k.second || kind == k.third || kind == 10 || kind == 11 ||
                      (kind == k.slope && flags == 0)))
      return {l, last};
    // The first piece met from above ends the search even when it belongs to another tool, so
    // track hidden below it is not picked.
    if (kind != 0 || l == 0) return {-1, last};
    // An empty level directly above a slope of the tool counts as found, because the upper end of
    // that slope is joined at this level. The piece returned is then the empty one.
    if (piece_kind(net.tables, piece_at(net, c, l - 1)) == k.slope && flags == 3) return {l, last};
  }
  return {-1, last};
}

// Matches the piece one level above each cursor cell but returns the lower level. Unlike
// track_search it passes over foreign pieces and goes on down.
std::pair<int, std::uint8_t> detail::track_search_above(const Network& net, const DragRequest& req) {
  const ToolKinds k = tool_kinds(req.tool);
  if (req.view_level < 0) return {-1, kNoSprite};
  for (int l = std::min(req.view_level, 11); l >= 0; --l) {
    const Cell c = cursor_cell(req, l);
    if (!MapLayers::inside(c.x, c.y)) continue;
    const std::uint8_t above = piece_at(net, c, l + 1);
    const int kind = piece_kind(net.tables, above);
    if (kind != 0 && (kind == k.main || kind == k.second || kind == k.third || kind == 10 || kind == 11 ||
                      (kind == k.slope && net.map.height_flags(c.x, c.y) == 0)))
      return {l, above};
  }
  return {-1, kNoSprite};
}

int detail::top_track_level(const Network& net, int x, int ys, int view_level) {
  if (view_level < 0) return -1;
  for (int l = std::min(view_level, 11); l >= 0; --l) {
    const int y = ys + 2 * l;
    if (!MapLayers::inside(x, y)) continue;
    const std::uint8_t piece = net.map.track_sprite(x, y, l);
    // The topmost piece decides. If its kind is 0 or less the answer is -1, even with track
    // further down.
    if (piece != kNoSprite) return track_kind(net.tables, piece) > 0 ? l : -1;
  }
  return -1;
}

namespace {

// Weighs three sources for the level: a surface or tunnel level, the tool's own track, and the
// height chosen by the player. With a surface at 2, track found at 3 wins and gives 3; track at 1
// loses, and without a chosen height the result is level 2 with kNoTrackKind.
StartLevel start_level(const Network& net, const DragRequest& req) {
  int candidate = -1;
  int floor = 0;
  // A tunnel takes its level from the request, except that flexible tunnels seen from view level
  // 12 or above search for a surface like the other tools.
  if (is_tunnel(req.tool) && !(flexible_tunnels_on(net.rules) && req.view_level >= 12)) {
    candidate = req.tunnel_level;
    floor = std::max(req.tunnel_level, 0);
  } else if (req.view_level >= 0) {
    for (int l = std::min(req.view_level, 11); l >= 0; --l) {
      const Cell c = cursor_cell(req, l);
      if (!MapLayers::inside(c.x, c.y)) continue;
      const std::uint8_t s = net.map.cell_sprite(c.x, c.y, l);
      // Goes on down through empty air. Below the ground level even an empty cell stops the
      // search.
      if (piece_at(net, c, l) == kNoSprite && s == kNoSprite && l >= net.map.ground_level(c.x, c.y)) continue;
      const int occ = occupancy(net, c.x, c.y, l);
      // Just these occupancies offer a surface to start from. Any other one still ends the search
      // but leaves the candidate at -1.
      if ((occ == 128 || (occ >= 130 && occ <= 133) || occ == 254) && s != kNoSprite) candidate = floor = l;
      break;
    }
  }
  const auto [found, piece] = detail::track_search(net, req);
  // The chosen height is consulted when no own track lies at or above the floor, so starting on
  // existing track keeps that track's level.
  if (found < floor) {
    const int h = chosen_build_height(net.rules, req);
    if (h >= 0) {
      const Cell c = cursor_cell(req, h);
      if (MapLayers::inside(c.x, c.y) && h >= net.map.ground_level(c.x, c.y))
        return {h, piece_kind(net.tables, piece_at(net, c, h))};
      VLK_LOG_DEBUG("transport", "build height {} at ({}, {}): outside the map or inside the terrain", h, c.x, c.y);
      return {-1, kNoTrackKind};
    }
    if (found < candidate) return {candidate, kNoTrackKind};
  }
  return {found, piece_kind(net.tables, piece)};
}

// Returns an empty message when the drag may start. The order decides which message is shown when
// several rules fail, and the removal rules come before the range test so that a cell without
// track reports that first.
Message start_checks(const Network& net, const DragRequest& req, int level, int kind) {
  const ToolKinds k = tool_kinds(req.tool);
  // The unsigned cast makes a level of -1 very large, so one comparison rejects both ends of the
  // range 0 to 11.
  const bool level_ok = static_cast<unsigned>(level) <= 11u;
  const Cell c = cursor_cell(req, level);
  if (req.remove && (req.tool == TrackTool::rail || req.tool == TrackTool::road)) {
    if (kind == 12 || kind == 13) return level_ok ? Message{} : kLevelRange;
    if (kind == 5 || kind == 7) return kNothingToRemove;
  }
  if (is_tunnel(req.tool)) {
    if (req.remove && kind != 5 && kind != 7) return kNothingToRemove;
    if (!level_ok) return kLevelRange;
    // Corner heights count 4 to a level: a tunnel at level 2 needs a highest corner of at least 8
    // here. Flexible tunnels skip this because tunnel_line looks for the terrain along the drag.
    if (!flexible_tunnels_on(net.rules) &&
        (!MapLayers::inside(c.x, c.y) || net.map.max_corner(c.x, c.y) < 4 * level))
      return kLevelRange;
    return {};
  }
  if (req.remove && kind != k.main && kind != k.second && kind != k.third) return kNothingToRemove;
  if (!level_ok) return kLevelRange;
  if (kind != 0 && kind != kNoTrackKind) {
    if (req.tool == TrackTool::monorail) {
      if (kind != 2 && kind != 11) return kCannotJoin;
      // A monorail may start on kind 2 or 11. On a station it needs the cell with kind 2 and index
      // 4, which is row 7 in platform_lookup, unless the rule for other platforms is on.
      const PlatformCell p = platform_lookup(net, c.x, c.y, level);
      if (p.station >= 0) {
        if (!(p.kind == 2 && p.index == 4) && !monorail_any_platform_on(net.rules)) return kPlatformRow;
      } else if (kind != 2) {
        return kNoRoom;
      }
    } else if (req.tool == TrackTool::road || req.tool == TrackTool::bridge_road) {
      if (kind == 1 || kind == 2 || kind == 4 || kind == 5) return kCannotJoin;
    } else if (kind == 2 || kind == 6 || kind == 7 || kind == 8) {
      return kCannotJoin;
    }
  }
  // Applies to removal too, with a different message. A clearance of 0 means that the start cell
  // is itself occupied at this level.
  if ((is_bridge(req.tool) || req.tool == TrackTool::monorail) &&
      (level < 4 || clearance(net, c.x, c.y, level) <= 0))
    return req.remove ? kNothingToRemove : kNoRoom;
  return {};
}

// Steps from the start until the terrain no longer rises above the level. A start already in the
// open returns found with 0 steps and itself as the end, which is how plan_drag sees a tunnel
// without length.
ExtentWalk extent_walk(const Network& net, Cell c, int level, int dir, int tests) {
  ExtentWalk w{c, 0, false};
  // The clamp keeps the height read on the map when the start lies outside it.
  while (net.map.max_corner(std::clamp(w.end.x, 0, 127), std::clamp(w.end.y, 0, 127)) > 4 * level) {
    w.end = neighbour(net.tables, w.end.x, w.end.y, dir);
    ++w.count;
    // Tested before the height of the new cell, so with 32 tests the farthest end that can be
    // found is 31 steps away.
    if (!inside_band(w.end) || w.count >= tests) return w;
  }
  w.found = true;
  return w;
}

// Finds the tunnel's ends on both sides of one cell. By default that is the cursor cell with 32
// tests each way; flexible tunnels start from the first dragged cell inside the terrain and allow
// 128. For them entered stays false if the drag meets no terrain.
TunnelLine tunnel_line(const Network& net, const DragRequest& req, int level) {
  Cell start = cursor_cell(req, level);
  int tests = 32;
  if (flexible_tunnels_on(net.rules)) {
    bool in_terrain = false;
    Cell c = start;
    for (int i = 0; i <= req.steps && inside_band(c); ++i) {
      if (net.map.max_corner(c.x, c.y) > 4 * level) {
        in_terrain = true;
        break;
      }
      c = neighbour(net.tables, c.x, c.y, req.dir);
    }
    if (!in_terrain) {
      VLK_LOG_DEBUG("transport",
                    "flexible tunnel: the drag from ({}, {}) d {} over {} cells never enters the terrain at level {}",
                    start.x, start.y, req.dir, req.steps + 1, level);
      return {};
    }
    start = c;
    tests = 128;
  }
  return TunnelLine{true, extent_walk(net, start, level, req.dir, tests),
                    extent_walk(net, start, level, (req.dir + 4) & 7, tests)};
}

// Gives steps + 1 cells, start included, and none for negative steps. The cells are not checked
// against the map.
std::vector<Cell> walk_cells(const Tables& tables, const Walk& w) {
  std::vector<Cell> cells;
  Cell c = w.start;
  for (int i = 0; i <= w.steps; ++i) {
    cells.push_back(c);
    c = neighbour(tables, c.x, c.y, w.dir);
  }
  return cells;
}

DragPrice line_price(const Network& net, const GameState& state, const DragRequest& req, const Walk& w, int level) {
  std::int64_t land = 0;
  // Summed in 64 bits and capped afterwards, so a long line cannot overflow the 32-bit amount that
  // drag_price takes.
  for (const Cell c : walk_cells(net.tables, w)) land += cell_free(net, c.x, c.y, level, 1, 1, 0, req.view_level);
  const bool even = w.dir >= 0 && (w.dir & 1) == 0;
  const auto land32 = static_cast<std::int32_t>(std::min<std::int64_t>(land, INT32_MAX));
  DragPrice p = drag_price(req.tool, req.remove, w.steps, land32, level, even, net.rules.fix.drag_price_overflow,
                           net.rules.params);
  const std::int32_t total =
      filtered_price(net, state, original_tool(req.tool), w.steps + 1, level, req.remove, p.shown());
  // The filter works on the whole price, so the cost is what remains after the land: a filtered
  // total of 500 with land 120 leaves a cost of 380. The clamp keeps an extreme difference within
  // 32 bits.
  p.cost = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{total} - p.land, INT32_MIN, INT32_MAX));
  return p;
}

// Fills the result and the walk together. The level is stored before the checks, so a refused
// start still reports it; the price is set later and stays at its default if the start is refused.
DragPlan plan_drag(const Network& net, const GameState& state, const DragRequest& req, DragResult& r, Walk& w) {
  const StartLevel sl = start_level(net, req);
  r.level = sl.level;
  const Cell c = cursor_cell(req, sl.level);
  const int kind = sl.kind == kNoTrackKind ? 0 : sl.kind;
  r.refusal = start_checks(net, req, sl.level, MapLayers::inside(c.x, c.y) ? kind : 0);
  if (!r.refusal.none()) {
    VLK_LOG_DEBUG("transport", "drag refused at the start: ({:#x}, {:#x}) level {} kind {}", r.refusal.a, r.refusal.b,
                  sl.level, sl.kind);
    return DragPlan::start_refused;
  }
  w = Walk{c, req.dir, req.steps};
  r.start_x = c.x;
  r.start_y = c.y;
  r.dir = req.dir;
  r.steps = req.steps;
  // Without a direction there is a single cell. Building it is priced but not carried out, while
  // removing it goes on as a walk of 0 steps; a tunnel needs a direction in both cases.
  if (req.dir < 0) {
    if (is_tunnel(req.tool)) {
      r.refusal = kNothingToRemove;
      return DragPlan::refused;
    }
    w = Walk{c, -1, 0};
    r.steps = 0;
    if (!req.remove) {
      r.price = line_price(net, state, req, w, sl.level);
      return DragPlan::nothing;
    }
  } else if (is_tunnel(req.tool)) {
    const TunnelLine line = tunnel_line(net, req, sl.level);
    if (!line.entered) {
      r.refusal = kNothingToRemove;
      return DragPlan::refused;
    }
    // The walk is turned round to run from the far end back through the cursor: 3 steps ahead and
    // 2 back make 5 steps, or 6 cells. The result reports this start and direction, not those of
    // the request.
    w = Walk{line.ahead.end, (req.dir + 4) & 7, line.ahead.count + line.back.count};
    r.start_x = w.start.x;
    r.start_y = w.start.y;
    r.dir = w.dir;
    r.steps = w.steps;
    // Both ends must be found and must differ. Equal ends mean that the start was already in the
    // open. The line is still priced so that the refusal can show an amount.
    if (!(line.ahead.found && line.back.found && !(line.ahead.end == line.back.end))) {
      r.refusal = kNothingToRemove;
      r.price = line_price(net, state, req, w, sl.level);
      return DragPlan::refused;
    }
  }
  r.price = line_price(net, state, req, w, sl.level);
  return DragPlan::walk;
}

int count_dirs(const DirList& d) { return static_cast<int>(std::count_if(d.begin(), d.end(), [](int v) { return v >= 0; })); }
void sort3(DirList& d) { std::sort(d.begin(), d.begin() + 3); }

// The piece a building drag makes of an existing piece with the drag's sides added.
std::uint8_t combine(const Network& net, TrackTool tool, std::uint8_t old, Cell c, int level, int d1, int d2) {
  // Begins with the sides that really meet track, so open ends of the old piece drop out of the
  // new one.
  DirList dirs = connected(net, tool, old, c.x, c.y, level);
  add_direction(dirs, d1);
  add_direction(dirs, d2);
  const int n = count_dirs(dirs);
  if (tool == TrackTool::monorail && n > 2) return old;
  if (tool_kinds(tool).cls == 1 && n > 2) return kRoadJunctionPiece;
  if (n > 3) return old;
  sort3(dirs);
  const bool rail = tool == TrackTool::rail || tool == TrackTool::bridge_rail;
  // A lone side gets its opposite, making a straight piece. Two rail sides one step apart would be
  // too sharp: sides 2 and 3 with d1 = 3 gain 7 and become a three-way piece. The mask also
  // catches the pair 0 and 7.
  if (n == 1 || (rail && n == 2 && (((dirs[1] - dirs[2]) & 7) == 1 || ((dirs[2] - dirs[1]) & 7) == 1)))
    add_direction(dirs, (d1 + 4) & 7);
  // Sorted again because lookup_set compares in order and the side just added may have landed in
  // any free slot.
  sort3(dirs);
  const int row = lookup_set(net, tool, dirs);
  return row < 0 ? old : static_cast<std::uint8_t>(piece_of_set(tool, row));
}

// The new piece of a removal, or nullopt when the cell is passed over. `crossing` tells that a
// crossing rule chose it.
std::optional<std::uint8_t> uncombine(const Network& net, TrackTool tool, std::uint8_t old, int kind, Cell c, int level,
                                      int dir, int d1, int d2, bool& crossing) {
  const ToolKinds k = tool_kinds(tool);
  const bool pair57 = (k.second == 5 && kind == 7) || (k.second == 7 && kind == 5);
  if (pair57 || (!is_tunnel(tool) && kind == k.main) || kind == k.second || kind == k.third) {
    DirList dirs = connected(net, tool, old, c.x, c.y, level);
    remove_direction(dirs, d1);
    if (d2 >= 0) remove_direction(dirs, d2);
    sort3(dirs);
    const int row = lookup_set(net, tool, dirs);
    // Kinds 5 and 7 go as a whole whichever sides remain, and so does a piece whose remaining
    // sides form no set.
    if (kind == 5 || kind == 7 || row < 0) return kEraseTrack;
    return static_cast<std::uint8_t>(piece_of_set(tool, row));
  }
  if (kind == 12 || kind == 13) {
    if (dir < 0) return std::nullopt;
    crossing = true;
    // Opposite directions share an axis: 3 and 7 both give 3. Each pair here undoes a crossing
    // rule of track_drag: rail built along axis 3 turns 0x8C into 0x87, and removing it brings
    // 0x8C back.
    const int axis = dir & 3;
    if (k.main == 1) {
      if ((old == 0x87 || old == 0x8B) && axis == 3) return std::uint8_t{0x8C};
      if ((old == 0x85 || old == 0x89) && axis == 1) return std::uint8_t{0x8D};
    } else if (k.main == 6) {
      if ((old == 0x85 || old == 0x89) && axis == 3) return std::uint8_t{0x41};
      if ((old == 0x87 || old == 0x8B) && axis == 1) return std::uint8_t{0x43};
    }
    return std::nullopt;
  }
  if (kind == 5 || kind == 7) return kEraseTrack;
  return std::nullopt;
}

bool junction_piece(std::uint8_t piece) { return is_switch_piece(piece) || piece == kRoadJunctionPiece; }

}  // namespace

// Tunnel pieces come from bit 1 of the direction: for rail, 1 and 5 give 0x45, 3 and 7 give 0x47.
// The other tools read a table, where kNoSprite makes the drag pass over the cell.
std::uint8_t straight_piece(const Tables& tables, TrackTool tool, int dir) {
  const unsigned d = static_cast<unsigned>(dir) & 7u;
  switch (tool) {
    case TrackTool::tunnel_rail: return static_cast<std::uint8_t>(0x45 + (dir & 2));
    case TrackTool::tunnel_road: return static_cast<std::uint8_t>(0x79 + (dir & 2));
    case TrackTool::rail: return detail::ds_u8(tables, kStraightRail + d, detail::ReadKind::track_piece);
    case TrackTool::bridge_rail: return detail::ds_u8(tables, kStraightBridgeRail + d, detail::ReadKind::track_piece);
    case TrackTool::road:
    case TrackTool::bridge_road: return detail::ds_u8(tables, kStraightRoad + d, detail::ReadKind::track_piece);
    case TrackTool::monorail: return detail::ds_u8(tables, kStraightMonorail + d, detail::ReadKind::track_piece);
  }
  return kNoSprite;
}

// Returns -1 when the height does not apply: removal, tunnels, monorail, the rule switched off, a
// height outside 4 to 11 or one above the view level.
int chosen_build_height(const RuleOptions& rules, const DragRequest& req) noexcept {
  const bool tool_ok = req.tool == TrackTool::rail || req.tool == TrackTool::road || is_bridge(req.tool);
  if (!rules.modern_construction || !tool_ok || req.remove) return -1;
  return req.height >= 4 && req.height <= 11 && req.height <= req.view_level ? req.height : -1;
}

bool monorail_any_platform_on(const RuleOptions& rules) noexcept {
  return rules.modern_construction && rules.tweak.monorail_any_platform;
}

bool flexible_tunnels_on(const RuleOptions& rules) noexcept {
  return rules.modern_construction && rules.tweak.flexible_tunnels;
}

DragResult track_drag(Network& net, GameState& state, const DragRequest& req, bool free, bool apply) {
  VLK_LOG_SCOPE("track_drag", "tool={} remove={} cursor=({}, {}) view={} dir={} steps={} free={} apply={}",
                static_cast<unsigned>(req.tool), req.remove, req.x, req.ys, req.view_level, req.dir, req.steps, free,
                apply);
  DragResult r;
  if (apply) net.tool_variant = 0;
  Walk w;
  const DragPlan plan = plan_drag(net, state, req, r, w);
  if (plan == DragPlan::start_refused) return r;
  if (apply) net.drag_cells = 0;
  if (plan != DragPlan::walk) return r;
  const int level = r.level;
  // Taken before the first write, since writing can change it. It decides for the whole drag
  // whether crossings may be made.
  const int clearance0 = clearance(net, w.start.x, w.start.y, level);
  const std::int32_t shown = r.price.shown();
  // Tested before the apply check, so a trial run reports missing cash as well.
  if (!free && !can_afford(state, shown)) {
    r.refused_cash = true;
    VLK_LOG_DEBUG("transport", "drag refused: cash {} < price {}", state.cash, shown);
    return r;
  }
  if (!apply) return r;

  const ToolKinds k = tool_kinds(req.tool);
  const std::vector<Cell> cells = w.steps < 0 ? std::vector<Cell>{} : walk_cells(net.tables, w);
  bool catalogue_reported = false;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Cell c = cells[i];
    ++r.visited;
    // Counted before the cell can be skipped, because supports uses the number to space bridge
    // pillars; skipped cells therefore keep the rhythm. Removal leaves it at 0.
    if (!req.remove) ++net.drag_cells;
    // The first cell joins forward, the last one backward and those between both ways. A walk of
    // one cell counts as the first.
    const bool last = i > 0 && i + 1 == cells.size();
    const int d1 = last ? (w.dir + 4) & 7 : w.dir;
    const int d2 = i > 0 && !last ? (w.dir + 4) & 7 : -1;
    if (vehicle_at(net, c.x, c.y, level, static_cast<unsigned>(kVehicleSlots)) >= 0) continue;
    const std::uint8_t old = piece_at(net, c, level);
    const int kind = piece_kind(net.tables, old);
    std::optional<std::uint8_t> piece;
    bool crossing = false;
    if (!req.remove) {
      if (kind == 0) {
        if (req.tool == TrackTool::monorail && net.map.cell_sprite(c.x, c.y, level) != kNoSprite) continue;
        const std::uint8_t s = straight_piece(net.tables, req.tool, w.dir);
        if (s == kNoSprite) continue;
        piece = s;
      } else if (req.tool == TrackTool::monorail && (kind == 10 || kind == 11) &&
                 net.map.cell_sprite(c.x, c.y, level) == kNoSprite) {
        const PlatformCell p = platform_lookup(net, c.x, c.y, level);
        if (p.station < 0 || p.kind != 2) continue;
        const unsigned o = net.stations.byte(static_cast<std::size_t>(p.station), 3) & 15u;
        // Platform rows run along orientation + 2, so the drag must share that axis: orientation 2
        // accepts directions 0 and 4.
        const bool along = ((static_cast<int>(o) + 2 - w.dir) % 4) == 0;
        if (p.index == 4) {
          piece = static_cast<std::uint8_t>(old == 0x80 ? 0x61 : 0x63);
        } else if (monorail_any_platform_on(net.rules) && along) {
          piece = static_cast<std::uint8_t>(old == 0x80 || old == 0x81 ? 0x61 : 0x63);
          net.monorail_station_track_used = true;
        } else {
          continue;
        }
      } else if (!is_tunnel(req.tool) && (kind == k.main || kind == k.third)) {
        piece = combine(net, req.tool, old, c, level, d1, d2);
      } else if (clearance0 == 0) {
        const int axis = w.dir & 3;
        crossing = true;
        if (k.main == 1 && old == 0x8C && axis == 3) piece = std::uint8_t{0x87};
        else if (k.main == 1 && old == 0x8D && axis == 1) piece = std::uint8_t{0x85};
        else if (k.main == 6 && old == 0x41 && axis == 3) piece = std::uint8_t{0x85};
        else if (k.main == 6 && old == 0x43 && axis == 1) piece = std::uint8_t{0x87};
        else continue;
      } else {
        continue;
      }
    } else {
      piece = uncombine(net, req.tool, old, kind, c, level, w.dir, d1, d2, crossing);
      if (!piece) continue;
    }
    const std::uint8_t fresh = *piece;
    bool inserted = false;
    if (!crossing && junction_piece(fresh)) {
      const bool road = fresh == kRoadJunctionPiece;
      // The record is made before the piece is written, so a full table leaves the map unchanged.
      // An existing record means that the cell is already a junction, and it is passed over.
      const RecordInsert ins = junction_insert(net, road, c.x, c.y, level);
      if (ins == RecordInsert::full) {
        r.messages.push_back(Message{23, static_cast<std::uint8_t>(51 + k.cls)});
        continue;
      }
      if (ins == RecordInsert::exists) continue;
      inserted = true;
    }
    // Track may not lie right above a slope piece, so the record just made is taken back.
    if (level > 0 && is_slope_kind(piece_kind(net.tables, piece_at(net, c, level - 1)))) {
      if (inserted) junction_delete(net, fresh == kRoadJunctionPiece, c.x, c.y, level);
      continue;
    }
    const int written = write_piece(net, state, req.tool, c.x, c.y, level, fresh, req.view_level);
    if (written != kPieceWritten) {
      // The records follow the map: a record made for a piece that was not written goes again.
      if (inserted) junction_delete(net, fresh == kRoadJunctionPiece, c.x, c.y, level);
      if (written == kPieceCatalogueFull && !catalogue_reported) {
        r.messages.push_back(kTrackCatalogueFull);
        catalogue_reported = true;
      }
      continue;
    }
    // Done after a successful write, so a failed one leaves the old junction with its record.
    if (!crossing && fresh != old && junction_piece(old)) junction_delete(net, old == kRoadJunctionPiece, c.x, c.y, level);
    ++r.built;
  }
  // Runs after the loop because the neighbours' open ends appear once the cells are gone.
  if (req.remove && req.connect && (req.tool == TrackTool::rail || req.tool == TrackTool::road))
    r.cleaned = clean_open_ends(net, state, req.tool, w.start, w.dir, w.steps, level, req.view_level);
  // Nothing is booked when no cell changed; otherwise the booking takes both the cells built and
  // the cells visited into account.
  if (r.built > 0 && !free) {
    r.booked = drag_booking(shown, r.built, r.visited);
    book_drag(state, req.tool, shown, r.built, r.visited);
  }
  VLK_LOG_DEBUG("transport", "drag tool {} {} from ({}, {}) L{} dir {} steps {}: built {} of {} cells, price {} + {}, booked {}",
                static_cast<unsigned>(req.tool), req.remove ? "remove" : "build", w.start.x, w.start.y, level, w.dir,
                w.steps, r.built, r.visited, r.price.cost, r.price.land, r.booked);
  return r;
}

// Looks at the eight neighbours of each walked cell and takes from their pieces the side that
// faces the cell but joins nothing. Returns the number of pieces changed, and works on the map as
// it is after the drag.
int clean_open_ends(Network& net, const GameState& state, TrackTool tool, Cell from, int dir, int steps, int level,
                    int view_level) {
  const ToolKinds k = tool_kinds(tool);
  int changed = 0;
  const std::vector<Cell> cells = steps < 0 ? std::vector<Cell>{} : walk_cells(net.tables, Walk{from, dir, steps});
  for (const Cell c : cells) {
    for (int e = 0; e < 8; ++e) {
      const Cell n = neighbour(net.tables, c.x, c.y, e);
      if (!MapLayers::inside(n.x, n.y) || vehicle_at(net, n.x, n.y, level, static_cast<unsigned>(kVehicleSlots)) >= 0)
        continue;
      const std::uint8_t piece = piece_at(net, n, level);
      if (piece == kRoadJunctionPiece || piece_kind(net.tables, piece) != k.main || set_index(tool, piece) < 0) continue;
      // Seen from the neighbour, the walked cell lies the opposite way: for e = 2 it is side 6.
      const int u = (e + 4) & 7;
      DirList own = piece_sides(net, tool, piece);
      if (std::find(own.begin(), own.begin() + 3, u) == own.begin() + 3) continue;
      const DirList meeting = connected(net, tool, piece, n.x, n.y, level);
      if (std::find(meeting.begin(), meeting.end(), u) != meeting.end()) continue;
      // Taken from the piece's full sides, not from the connected ones, so its other open ends
      // stay for their own turn or remain.
      remove_direction(own, u);
      sort3(own);
      const int row = lookup_set(net, tool, own);
      if (row < 0) continue;
      const auto reduced = static_cast<std::uint8_t>(piece_of_set(tool, row));
      if (reduced == piece) continue;
      if (level >= 1 && is_slope_kind(piece_kind(net.tables, piece_at(net, n, level - 1)))) continue;
      if (write_piece(net, state, tool, n.x, n.y, level, reduced, view_level) != kPieceWritten) continue;
      // Only the rail table needs this, since the road junction piece was passed over above.
      if (is_switch_piece(piece)) junction_delete(net, false, n.x, n.y, level);
      ++changed;
      VLK_LOG_DEBUG("transport", "auto-connect: piece {:#x} at ({}, {}) L{} loses the open side {} -> {:#x}", piece, n.x,
                    n.y, level, u, reduced);
    }
  }
  return changed;
}

// Follows the level search, checks and measuring of plan_drag, so the preview shows the line a
// drag would use, but without a price. The last value tells whether both ends were found and
// differ.
std::optional<TunnelPreview> tunnel_preview(const Network& net, const DragRequest& req) {
  if (!is_tunnel(req.tool) || req.dir < 0) return std::nullopt;
  const StartLevel sl = start_level(net, req);
  const Cell c = cursor_cell(req, sl.level);
  const int kind = sl.kind == kNoTrackKind ? 0 : sl.kind;
  if (!start_checks(net, req, sl.level, MapLayers::inside(c.x, c.y) ? kind : 0).none()) return std::nullopt;
  const TunnelLine line = tunnel_line(net, req, sl.level);
  if (!line.entered) {
    // Without terrain on the way the preview spans the plain drag from the cursor and is marked as
    // not buildable.
    Cell ahead = c;
    for (int i = 0; i < req.steps; ++i) ahead = neighbour(net.tables, ahead.x, ahead.y, req.dir);
    return TunnelPreview{sl.level, ahead, c, false};
  }
  return TunnelPreview{sl.level, line.ahead.end, line.back.end,
                       line.ahead.found && line.back.found && !(line.ahead.end == line.back.end)};
}

}  // namespace vlk::sim::transport

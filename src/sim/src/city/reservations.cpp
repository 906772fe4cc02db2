/*
 * Keeps a list of planned buildings and draws them, or one still being placed, as sketches.
 * reserve_building tries the request with the building tool on a trial city and state, checks its
 * cells against own land and the other reservations, and then stores the request with its level
 * and cells. Lookup, removal and the overlap test search those stored cells, while
 * sketch_reservations replays the stored requests through the tool. building_sketch changes the
 * very city and state it is given, clearing town buildings from the site before it draws.
 */
#include <vlk/sim/city/reservations.hpp>

#include <algorithm>
#include <utility>

#include <vlk/core/log.hpp>
#include <vlk/sim/city/footprints.hpp>
#include <vlk/sim/city/map_access.hpp>

namespace vlk::sim::city {
namespace {

using transport::Cell;
using transport::MapLayers;

// The kinds a reservation or a sketch can hold: buildings standing on land cells of their own.
bool reservable(BuildingClass cls) noexcept {
  return cls == BuildingClass::footprint || cls == BuildingClass::single || cls == BuildingClass::tower ||
         cls == BuildingClass::pieces;
}

bool holds(const Reservation& r, Cell c) { return std::find(r.cells.begin(), r.cells.end(), c) != r.cells.end(); }

// Whether a sketch clears the cell before drawing: a town building (neither empty, own land,
// open ground nor water).
bool in_the_way(const City& city, Cell c, int level) {
  if (!MapLayers::inside(c.x, c.y)) return false;
  const std::uint8_t s = sprite_at(city.net->map, c.x, c.y, level);
  if (s == transport::kNoSprite || s == kOwnLand) return false;
  const int occupancy = occupancy_at(city, c, level);
  return (occupancy < 128 || occupancy > 133) && occupancy != 254;
}

// Clears the town buildings on the cells: a whole footprint building at once, other cells one by
// one (a tower's storeys with them). The number of cells cleared.
int clear_site(City& city, const std::vector<Cell>& cells, int level) {
  MapLayers& map = city.net->map;
  int cleared = 0;
  for (const Cell c : cells) {
    if (!in_the_way(city, c, level)) continue;
    const auto whole = footprint_cells(city, c.x, c.y, level);
    if (!whole.empty()) {
      // Once changed, the other cells of this footprint read as own land, so in_the_way skips them
      // when the outer loop reaches them and they are not counted twice.
      for (const Cell w : whole)
        if (sprite_at(map, w.x, w.y, level) != kOwnLand && set_sprite(map, w.x, w.y, level, kOwnLand)) ++cleared;
      continue;
    }
    // Read before set_sprite replaces it, since the old sprite decides below whether the cell's ma
    // value goes back to 0.
    const std::uint8_t s = sprite_at(map, c.x, c.y, level);
    if (set_sprite(map, c.x, c.y, level, kOwnLand)) ++cleared;
    if (s >= 150 && s <= 161) set_ma(city, c, 0);
  }
  return cleared;
}

}  // namespace

BuildingResult reserve_building(City& city, GameState& state, const BuildingRequest& req, bool apply) {
  const BuildingKind kind = building_kind(city, req.tool, req.variant, req.group);
  if (kind.cls == BuildingClass::none || req.remove || !reservable(kind.cls)) {
    BuildingResult r;
    r.code = kind.cls == BuildingClass::none ? kBuildNothing : kBuildNotReservable;
    r.message = building_message(r.code);
    r.id = kind.id;
    r.cls = kind.cls;
    return r;
  }
  BuildingResult r;
  {
    // The tool runs on the trial so that its changes stay out of the real city; the trial ends
    // with this block and just the result survives.
    const auto trial = make_trial(city, state);
    r = building_tool(trial->city, trial->state, req, true, false);
  }
  if (!r.valid) return r;

  // The cells are taken at r.x and r.y, the map cell the tool settled on; req.ys still lacks the
  // shift of 2 rows per level.
  const auto cells = area_cells(city, kind, {r.x, r.y});
  // A clash with another reservation is reported ahead of land that is not the player's own. If
  // neither applies, a code the trial left in r still leads to the refusal below.
  if (overlapping_reservation(city, cells, r.level) >= 0) {
    r.code = kBuildReserved;
  } else {
    const bool own = std::all_of(cells.begin(), cells.end(), [&](const Cell c) {
      return MapLayers::inside(c.x, c.y) && sprite_at(city.net->map, c.x, c.y, r.level) == kOwnLand;
    });
    if (!own) r.code = kBuildNotOwnLand;
  }
  if (r.code != 0) {
    r.message = building_message(r.code);
    VLK_LOG_DEBUG("city", "reservation of tool {} variant {} at ({}, {}) L{}: refused with {}", req.tool, req.variant,
                  r.x, r.y, r.level, r.code);
    return r;
  }
  r.build = 0;
  r.land = 0;
  r.materials = 0;
  r.booked = 0;
  if (apply) {
    // The request is kept as it came, with ys and view_level, because sketch_reservations feeds it
    // to the tool again; level and cells serve the searches.
    city.state.reservations.push_back(
        {req.tool, req.variant, req.group, req.storeys, req.x, req.ys, req.view_level, r.level, cells});
    city.state.reservations_used = true;
    VLK_LOG_INFO("city", "reserved tool {} variant {} id {:#04x} at ({}, {}) L{}: {} cells", req.tool, req.variant,
                 kind.id, r.x, r.y, r.level, cells.size());
  }
  return r;
}

int find_reservation(const City& city, int x, int ys) {
  const auto& list = city.state.reservations;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // ys carries no height, so the row depends on the level of the reservation being tested: ys 40
    // means row 46 at level 3 and row 48 at level 4. The 64-bit sum keeps an extreme ys from
    // overflowing before the range test. The first match in list order wins.
    const std::int64_t y = std::int64_t{ys} + 2 * std::int64_t{list[i].level};
    if (y >= 0 && y <= 127 && holds(list[i], {x, static_cast<int>(y)})) return static_cast<int>(i);
  }
  return -1;
}

bool unreserve_at(City& city, int x, int ys) {
  const int i = find_reservation(city, x, ys);
  if (i < 0) return false;
  auto& list = city.state.reservations;
  const Reservation& r = list[static_cast<std::size_t>(i)];
  // Logged before the erase, because r refers into the list and is not valid afterwards.
  VLK_LOG_INFO("city", "reservation of tool {} variant {} at ({}, {}) L{} removed", r.tool, r.variant, x, ys, r.level);
  list.erase(list.begin() + i);
  return true;
}

int overlapping_reservation(const City& city, const std::vector<Cell>& cells, int level) {
  const auto& list = city.state.reservations;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].level != level) continue;
    if (std::any_of(cells.begin(), cells.end(), [&](const Cell c) { return holds(list[i], c); }))
      return static_cast<int>(i);
  }
  return -1;
}

void sketch_reservations(Trial& trial) {
  City& city = trial.city;
  // The list is out of the state while the buildings are drawn, so that none of them finds its
  // own reservation in the way or consumes it.
  struct PutBack {
    // The destructor puts the entries back however the function is left, an exception included,
    // and overwrites whatever the tool entered in the list meanwhile.
    std::vector<Reservation>& slot;
    std::vector<Reservation> list;
    ~PutBack() { slot = std::move(list); }
  } held{city.state.reservations, std::move(city.state.reservations)};
  // A moved-from vector has no promised contents, so it is emptied explicitly.
  city.state.reservations.clear();
  for (const Reservation& r : held.list) {
    BuildingRequest req;
    req.tool = r.tool;
    req.variant = r.variant;
    req.group = r.group;
    req.storeys = r.storeys;
    req.remove = false;
    req.x = r.x;
    req.ys = r.ys;
    req.view_level = r.view_level;
    const BuildingResult res = building_tool(city, trial.state, req, true, true);
    if (!res.ok())
      VLK_LOG_DEBUG("city", "reservation sketch of tool {} at ({}, {}) refused with {}", r.tool, r.x, r.ys, res.code);
  }
}

BuildingResult building_sketch(City& city, GameState& state, const BuildingRequest& req) {
  const BuildingKind kind = building_kind(city, req.tool, req.variant, req.group);
  int level = -1;
  int cleared = 0;
  if (reservable(kind.cls) && !req.remove && near_map(req)) {
    // Ground below level 3 is not cleared. The tool below runs in either case and its code is what
    // the caller gets.
    level = ground_pick(city, req.x, req.ys, req.view_level);
    if (level >= 3) cleared = clear_site(city, area_cells(city, kind, {req.x, req.ys + 2 * level}), level);
  }
  BuildingResult r = building_tool(city, state, req, true, true);
  VLK_LOG_TRACE("city", "building sketch: tool {} variant {} at ({}, {}) L{}: {} cell(s) cleared, code {}", req.tool,
                req.variant, req.x, req.ys, level, cleared, r.code);
  return r;
}

BuildingResult building_sketch(Trial& trial, const BuildingRequest& req) {
  return building_sketch(trial.city, trial.state, req);
}

}  // namespace vlk::sim::city

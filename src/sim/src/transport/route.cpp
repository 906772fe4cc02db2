/*
 * Moves vehicles along the track: from a position and direction it finds the next cell, level and
 * direction, or the reason there is none. follow_with reads the track piece ahead, settles slopes
 * and level changes, tests for other vehicles and only then asks route_next for the new direction,
 * with switches settled by the choices stored in the ap and pb records. Stops are found either by
 * walking the station and bus stop records or through MoveIndex, which caches stop cells and
 * counts cars per cell. The index must be brought up to date through vehicle_changed or refresh
 * after changes, or its quick answers go stale. The last part picks the sprite code of each car
 * and turns whole vehicles round.
 */
#include <vlk/sim/transport/route.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <tuple>

#include <vlk/core/log.hpp>

#include "route_internal.hpp"
#include "table_reads.hpp"

namespace vlk::sim::transport {
namespace {

using detail::ReadKind;

constexpr unsigned kSegAp = 31052;
constexpr unsigned kLastAtByteBeforeSlot0 = 35351;

// Each row has eight signed bytes, one for each direction; -1 in the table means no way through.
int route_row(const Tables& tables, unsigned base, int row, int d) {
  // Rows below the table's base do not exist in the DOS game's data; they read 0 like any other
  // byte outside the tables.
  const long at = static_cast<long>(base) + 8L * row + (d & 7);
  if (at < 0) return 0;
  return detail::ds_i8(tables, static_cast<unsigned>(at), ReadKind::route);
}

std::uint8_t code_table(const Tables& tables, long at) {
  return at < 0 ? 0 : detail::ds_u8(tables, static_cast<unsigned>(at), ReadKind::sprite_code);
}

}  // namespace

using KindTable = detail::FixedTable<2, kTrackKinds, kTrackKinds + 255>;
using DxTable = detail::FixedTable<0, kNeighbourDx, kNeighbourDx + 18 + 15>;
using DyTable = detail::FixedTable<0, kNeighbourDy, kNeighbourDy + 15>;

int track_kind(const Tables& tables, std::uint8_t sprite) {
  // The byte is signed, so 0xFF reads as -1, the kind that follow_with takes as being off the
  // track.
  return static_cast<std::int8_t>(KindTable::u8(tables, kTrackKinds + sprite));
}

int Tables::track_kind(std::uint8_t sprite) const { return transport::track_kind(*this, sprite); }

bool is_slope_kind(int kind) noexcept { return kind == 4 || kind == 8; }

namespace {

// `neighbour`, inlined where every move or every refresh of the move index asks it.
inline Cell step_to(const Tables& tables, int x, int y, int d) noexcept {
  // Masking lets callers pass d + 4 or d - 2 without wrapping it first. The row parity picks the x
  // offsets, while the y offsets are shared.
  const unsigned dir = static_cast<unsigned>(d) & 7u;
  const unsigned row = static_cast<unsigned>(y) & 1u;
  const auto dx = static_cast<std::int16_t>(DxTable::u16(tables, kNeighbourDx + 18 * row + 2 * dir));
  const auto dy = static_cast<std::int16_t>(DyTable::u16(tables, kNeighbourDy + 2 * dir));
  return Cell{x + dx, y + dy};
}

}  // namespace

Cell neighbour(const Tables& tables, int x, int y, int d) { return step_to(tables, x, y, d); }

// Returns -1 when this class cannot use the piece in direction d. Otherwise the low three bits are
// the new direction, and values 32 to 47 mark a switch where follow_with still has to choose.
int route_next(const Tables& tables, int vehicle_class, std::uint8_t t, int d) {
  const int k = track_kind(tables, t);
  const int ti = t;
  if (vehicle_class < 0 || vehicle_class > 3) return -1;
  // Crossings serve rail and road classes alike, so they are settled before the split by class;
  // only class 2 is kept out.
  if (k == 12 || k == 13) {
    if (vehicle_class == 2) return -1;
    // Two sprites share a row. Division rounds towards zero, so sprite 131 also lands on row 0,
    // together with 132 and 133.
    if (k == 12) return ti > 130 ? route_row(tables, kRouteCrossingOpen, (ti - 132) / 2, d) : -1;
    return ti >= 135 ? route_row(tables, kRouteCrossingClosed, (ti - 136) / 2, d) : -1;
  }
  switch (vehicle_class) {
    case 0:
    case 3:
      if (k == 1 || k == 5) return route_row(tables, kRouteRail, ti, d);
      if (k == 10 || k == 11) return route_row(tables, kRouteStation, ti, d);
      // Class 3 stops here: it gets the same plain rail and station rows as class 0, but no slopes
      // and no kind 9.
      if (vehicle_class == 3) return -1;
      if (k == 4) return ti > 110 ? route_row(tables, kRouteSlope, (ti - 112) / 2, d) : -1;
      if (k == 9) return route_row(tables, kRouteRail2, ti, d);
      return -1;
    case 1:
      if (k == 7) return route_row(tables, kRouteRoad2, ti, d);
      if (k == 8) return ti > 114 ? route_row(tables, kRouteSlope, (ti - 116) / 2, d) : -1;
      if (k == 6) return route_row(tables, kRouteRoad, ti, d);
      return -1;
    default:
      return k == 2 ? route_row(tables, kRouteMonorail, ti, d) : -1;
  }
}

int slope_sign(const Tables& tables, int kind, std::uint8_t sprite, int d) {
  // Four bytes for each sprite, one for each pair of directions: sprite 112 with d 3 reads offset
  // 449.
  const unsigned at = 4u * sprite + (static_cast<unsigned>(d) & 7u) / 2;
  if (kind == 4) return detail::ds_i8(tables, kSlopeSignRail + at, ReadKind::slope_sign);
  if (kind == 8) return detail::ds_i8(tables, kSlopeSignRoad + at, ReadKind::slope_sign);
  return 0;
}

// Tells whether a road vehicle standing at x, y could go on in direction d. follow_with uses it to
// avoid turning a bus into a dead end at a junction.
bool road_can_enter(const Network& net, int x, int y, int level, int d, int vehicle_class) {
  const Cell n = neighbour(net.tables, x, y, d);
  const std::uint8_t t = net.map.track_sprite(n.x, n.y, level);
  const int k = track_kind(net.tables, t);
  if (k == 6 || k == 7 || k == 12 || k == 13) return route_next(net.tables, vehicle_class, t, d) != -1;
  const bool inside = MapLayers::inside(n.x, n.y);
  if (k == 8 && (!inside || net.map.height_raw(n.x, n.y) < 64)) return route_next(net.tables, vehicle_class, t, d) != -1;
  // A road slope with height flags, or anything else: only from above, onto a road slope.
  if (level < 1 || !inside || net.map.height_raw(n.x, n.y) < 192) return false;
  const std::uint8_t lower = net.map.track_sprite(n.x, n.y, level - 1);
  if (track_kind(net.tables, lower) != 8) return false;
  return route_next(net.tables, vehicle_class, lower, d) != -1;
}

int follow(const Network& net, unsigned slot, Position& pos, FollowMode mode) {
  // Without an index each occupancy test scans all vehicles; the result is the same.
  return detail::follow_with(net, slot, pos, mode, nullptr);
}

namespace detail {

// Advances pos by one cell. pos is written only when the result is kFollowOk or kCrossingAhead,
// and kFollowOk can also leave it as it was, so on any refusal the caller still holds the old
// position.
int follow_with(const Network& net, unsigned slot, Position& pos, FollowMode mode, const MoveIndex* index) {
  if (slot >= kVehicleSlots) return kNoWay;
  const Vehicle& v = net.vehicles[slot];
  const Tables& tb = net.tables;
  const MapLayers& map = net.map;
  const std::uint8_t b = pos.level;
  // The low four bits of the level byte are the level and the high ones the phase on a slope: 0x43
  // is level 3, phase 4, the top of a slope.
  const int l = b & 15;
  const int d = pos.d & 7;
  const std::uint8_t t = map.track_sprite(pos.x, pos.y, l);
  const int k = track_kind(tb, t);

  if (k == -1 && (v.flags & Vehicle::kInPortal) == 0) {
    // No track under the position: it is the vehicle's own tail when the whole train has run
    // into the cell off the track, which is how a vehicle drains into a map-edge portal.
    Car tail;
    if (v.cars_n == 0) {
      // The DOS game compares the three bytes before car 0 of the AT.DAT record.
      const std::uint8_t before = slot == 0 ? net.far_byte(kLastAtByteBeforeSlot0) : net.vehicles[slot - 1].name.back();
      tail = Car{before, v.flags, v.model};
    } else {
      tail = v.cars[v.n() - 1];
    }
    // The head is on the same cell as the tail, so every car has run off the track and the vehicle
    // has drained into the portal.
    if (pos.x == tail.x && pos.y == tail.y && b == tail.level) return kPortal;
    return kFollowOk;
  }

  const Cell next = step_to(tb, pos.x, pos.y, d);
  int phase = b / 16;
  int read_level = l;
  // From phase 2 on, the vehicle counts as being on the next level when it rolls onto flat track.
  int new_level = b >= 32 ? l + 1 : l;
  bool from_above = false;
  std::uint8_t t2 = 0;

  // Looks for a slope one level down in the next cell. When there is one, the vehicle enters it
  // from the top, which is why 64, phase 4, is added to the level further down.
  auto try_descend = [&] {
    if (l == 0 || !MapLayers::inside(next.x, next.y) || map.height_raw(next.x, next.y) <= 191) return;
    const std::uint8_t lower = map.track_sprite(next.x, next.y, l - 1);
    if (!is_slope_kind(track_kind(tb, lower))) return;
    t2 = lower;
    new_level = l - 1;
    from_above = true;
  };

  if (!is_slope_kind(k)) {
    if (track_kind(tb, map.track_sprite(next.x, next.y, l)) == 0) try_descend();
  } else {
    const int s = slope_sign(tb, k, t, d);
    // At the top of a rising slope the next piece lies one level up, so it is read there and the
    // phase starts again at 0.
    if (s > 0 && phase == 4) {
      read_level = new_level = l + 1;  // leaving the top of the slope
      phase = 0;
    } else {
      const std::uint8_t tn = map.track_sprite(next.x, next.y, l);
      const int kn = track_kind(tb, tn);
      // Two slopes in a row must run the same way; a rise straight into a fall is no way through.
      if (kn != 0 && is_slope_kind(kn) && slope_sign(tb, kn, tn, d) != s) return kNoWay;
      if (kn == 0) try_descend();
    }
  }

  // try_descend has already put the lower slope into t2, so reading it again here would overwrite
  // it.
  if (!from_above) t2 = map.track_sprite(next.x, next.y, read_level);
  const int k2 = track_kind(tb, t2);
  std::uint8_t level_byte = 0;
  if (!is_slope_kind(k2) || from_above) {
    level_byte = static_cast<std::uint8_t>(std::min(new_level, 11) + (from_above ? 64 : 0));
    if (k2 == -1) {
      // Off the track: the vehicle runs into a map-edge portal.
      pos = Position{next.x, next.y, level_byte, d};
      return kFollowOk;
    }
    // Kind 0 and other negative kinds cannot be entered; only -1 above means an exit to a portal.
    if (k2 <= 0) return kNoWay;
  } else {
    // One step along a slope changes the phase by the slope's sign. Level 4, phase 1, going down
    // gives 0, so the byte becomes level 3, phase 4 (0x43); phase 4 going up gives 5, so it
    // becomes the next level at phase 1.
    const int a = phase + slope_sign(tb, k2, t2, d);
    int lvl = read_level;
    int part = 16;
    if (a <= 0) {
      part = 64;
      lvl = read_level - 1;
    } else if (a <= 4) {
      part = 16 * a;
    } else {
      lvl = read_level + 1;
    }
    level_byte = static_cast<std::uint8_t>(std::clamp(lvl, 0, 11) + part);
  }

  // Looking ahead ends at crossing pieces 132 to 135 before the test for other vehicles, and the
  // direction is kept as it was.
  if (mode == FollowMode::look_ahead && t2 >= 132 && t2 <= 135) {
    pos = Position{next.x, next.y, level_byte, d};
    return kCrossingAhead;
  }
  // Crossing pieces 136 to 139 hold up buses only, and only on a real move; trains pass.
  if (mode == FollowMode::move && is_bus_slot(slot) && t2 >= 136 && t2 <= 139) return kBlocked;
  // kVehicleSlots matches no slot, so without the fix a vehicle can be blocked by its own cars.
  const unsigned skip = net.rules.fix.no_self_block ? slot : static_cast<unsigned>(kVehicleSlots);
  const int other =
      index == nullptr || index->maybe_occupied(next.x, next.y) ? vehicle_at(net, next.x, next.y, level_byte & 15, skip) : -1;
  if (other >= 0) {
    // Blocked by waiting means the other vehicle is itself blocked and this one is not yet. Once
    // both are blocked, the result is plain kBlocked.
    const bool other_waits = net.vehicles[static_cast<std::size_t>(other)].state == VehicleState::blocked;
    return (!other_waits || v.state == VehicleState::blocked) ? kBlocked : kBlockedByWaiting;
  }

  const int vclass = vehicle_class(v.model);
  const int route = route_next(tb, vclass, t2, d);
  if (route == -1) return kNoWay;
  int new_d = route & 7;
  if (route >= 32 && route <= 47) {
    const int lvl = level_byte & 15;
    if (is_bus_slot(slot)) {
      // A bus takes two bits from the pb record of this cell, picked by its direction: 1 turns by
      // +2, 2 by -2, anything else goes straight on. With route 34 the shift is 2 and the straight
      // direction 2, so choice 1 leads to 4.
      int choice = 0;
      for (unsigned rec = 0; rec < kPbRecords; ++rec) {
        const std::uint8_t* r = &net.pb[rec * kPbStride];
        // A zero first byte ends the records.
        if (r[0] == 0) break;
        if (r[0] == next.x && r[1] == next.y && r[2] == lvl) {
          choice = (pb_field_byte(net, rec, slot) >> (route & 6)) & 3;
          break;
        }
      }
      const int wanted = (route & 7) + (choice == 1 ? 2 : choice == 2 ? -2 : 0);
      // The wish comes first, then straight on and both turns. If none can be entered, new_d keeps
      // the straight direction and the next move finds the obstacle.
      for (const int c : {wanted, route, route + 2, route - 2}) {
        if (road_can_enter(net, next.x, next.y, lvl, c & 7, vclass)) {
          new_d = c & 7;
          break;
        }
      }
    } else if (ap_choice(net, next.x, next.y, lvl, slot) == 1) {
      // A train turns by a single step, and the sprite tells which way: pieces below 88 turn by
      // +1, the others by -1. Without a record, or with choice 0, it goes straight on.
      new_d = t2 < 88 ? (route + 1) & 7 : (route - 1) & 7;
    }
  }
  pos = Position{next.x, next.y, level_byte, new_d};
  return kFollowOk;
}

}  // namespace detail

// Returns the lowest slot with a car on the cell, or -1. The phase bits are masked off, so a car
// part-way up a slope still occupies its level. A skip_slot outside the slot range skips nobody.
int vehicle_at(const Network& net, int x, int y, int level, unsigned skip_slot) {
  for (unsigned s = 0; s < kVehicleSlots; ++s) {
    if (s == skip_slot) continue;
    const Vehicle& v = net.vehicles[s];
    if (!v.on_map()) continue;
    const unsigned n = v.n();
    for (unsigned i = 0; i < n; ++i) {
      const Car& c = v.cars[i];
      if (c.x == x && c.y == y && (c.level & 15) == level) return static_cast<int>(s);
    }
  }
  return -1;
}

// Returns the stored choice bit, 0 or 1, or -1 when the cell has no record or the slot is out of
// range.
int ap_choice(const Network& net, int x, int y, int level, unsigned slot) {
  if (slot >= kVehicleSlots) return -1;
  for (unsigned rec = 0; rec < kApRecords; ++rec) {
    const std::uint8_t* r = &net.ap[rec * kApStride];
    if (r[0] == 0) break;
    if (r[0] == x && r[1] == y && r[2] == level) {
      // One bit for each slot after the three place bytes: slot 10 reads byte 4 of the record, bit
      // 2. The cast keeps the address within 16 bits.
      const std::uint8_t bits = net.far_byte(static_cast<std::uint16_t>(kSegAp + kApStride * rec + 3 + slot / 8));
      return (bits >> (slot % 8)) & 1;
    }
  }
  return -1;
}

namespace {

// Stop cells hold map coordinates in bytes: a platform running off the map has no cell there.
bool on_map(Cell c) { return c.x >= 0 && c.x <= 255 && c.y >= 0 && c.y <= 255; }

StopCell stop_cell(Cell c, const std::uint8_t* record, std::size_t stop) {
  return StopCell{static_cast<std::uint8_t>(c.x), static_cast<std::uint8_t>(c.y), record[2],
                  static_cast<std::uint8_t>(stop)};
}

// Calls `visit` with every platform cell of the stations (or every bus-stop cell) on the map, in
// table order, until it returns true; allocates nothing, so the timetable machine can ask it.
template <typename Visit>
void visit_station_cells(const Network& net, Visit&& visit) {
  const auto raw = net.stations.raw();
  const std::size_t stride = net.stations.stride();
  const bool masked = net.rules.fix.station_track_field;
  for (std::size_t at = 0; at + stride <= raw.size() && raw[at] != 0; at += stride) {
    const std::uint8_t* r = &raw[at];
    // The platform field of each of the seven cells after the anchor: 0 ends the platform, 3 is
    // no platform cell. The DOS game shifts by one bit a cell; the fix reads two-bit fields.
    Cell c{r[0], r[1]};
    for (unsigned j = 0; j < 7; ++j) {
      const unsigned h = r[58 + j / 4];
      const unsigned field = masked ? (h >> (2 * (j % 4))) & 3u : h >> (j % 4);
      if (field == 0) break;
      // The step is taken even for field 3, so a gap in a platform does not shift the cells after
      // it.
      c = neighbour(net.tables, c.x, c.y, r[3] & 7);
      // Returning from here ends the walk over all stations, not just over this platform.
      if (field != 3 && on_map(c) && visit(stop_cell(c, r, at / stride))) return;
    }
  }
}

template <typename Visit>
void visit_bus_stop_cells(const Network& net, Visit&& visit) {
  const auto raw = net.bus_stops.raw();
  const std::size_t stride = net.bus_stops.stride();
  for (std::size_t at = 0; at + stride <= raw.size() && raw[at] != 0; at += stride) {
    const std::uint8_t* r = &raw[at];
    // A bus stop has a single cell, one step from its anchor in the record's direction.
    const Cell c = neighbour(net.tables, r[0], r[1], r[3] & 7);
    if (on_map(c) && visit(stop_cell(c, r, at / stride))) return;
  }
}

// The first stop whose cell lies under the car; -1 when there is none.
template <typename VisitCells>
int first_stop_at(const Network& net, const Car& car, VisitCells&& visit_cells) {
  int found = -1;
  visit_cells(net, [&](const StopCell& s) {
    // The whole level byte is compared, phase bits included, so a car on a slope does not match a
    // stop on the bare level.
    if (s.x != car.x || s.y != car.y || s.level != car.level) return false;
    found = s.stop;
    return true;
  });
  return found;
}

}  // namespace

std::vector<StopCell> station_cells(const Network& net) {
  std::vector<StopCell> cells;
  visit_station_cells(net, [&](const StopCell& s) {
    cells.push_back(s);
    return false;
  });
  return cells;
}

std::vector<StopCell> bus_stop_cells(const Network& net) {
  std::vector<StopCell> cells;
  visit_bus_stop_cells(net, [&](const StopCell& s) {
    cells.push_back(s);
    return false;
  });
  return cells;
}

int train_station_at(const Network& net, const Car& car) {
  return first_stop_at(net, car, [](const Network& n, auto&& visit) { visit_station_cells(n, visit); });
}

int bus_stop_at(const Network& net, const Car& car) {
  return first_stop_at(net, car, [](const Network& n, auto&& visit) { visit_bus_stop_cells(n, visit); });
}

// ---- MoveIndex ----

namespace {

// Stop comes last in the order, so among the stops of one cell the lowest index is found first.
bool by_cell(const StopCell& a, const StopCell& b) noexcept {
  return std::tie(a.y, a.x, a.stop) < std::tie(b.y, b.x, b.stop);
}

std::vector<StopCell> by_cell_order(std::vector<StopCell> cells) {
  std::sort(cells.begin(), cells.end(), by_cell);
  return cells;
}

// The lowest stop with a cell under the car, from cells ordered by cell and stop.
int lowest_stop_at(const std::vector<StopCell>& cells, const Car& car) noexcept {
  // Stop 0 is the smallest there is, so the search lands on the first entry of this cell.
  const StopCell key{car.x, car.y, 0, 0};
  auto it = std::lower_bound(cells.begin(), cells.end(), key, by_cell);
  // One cell can hold stops on several levels, so the walk goes on until the level fits too.
  // Taking the lowest index gives the same answer as the first hit in table order in
  // first_stop_at.
  for (; it != cells.end() && it->x == car.x && it->y == car.y; ++it)
    if (it->level == car.level) return it->stop;
  return -1;
}

// Everything the stop cells are made of: the switch that reads the platform fields, the direction
// offsets and the bytes of the stop records that place their cells (anchor, level, orientation and,
// for stations, the platform field), up to the first empty record of each table, where the cells
// end. Kept as one byte string; `refresh` compares it before every move, so the comparison walks
// the records directly.
constexpr std::array<std::size_t, 6> kStationPlaceBytes{0, 1, 2, 3, 58, 59};
constexpr std::array<std::size_t, 4> kBusStopPlaceBytes{0, 1, 2, 3};
// same_place_key compares these bytes as two fixed runs, 0 to 3 and 58 to 59. If the list changes,
// that function must change with it.
static_assert(kStationPlaceBytes == std::array<std::size_t, 6>{0, 1, 2, 3, 58, 59});

// Calls `visit` with each byte of the key in order until it returns false; false then.
template <typename Visit>
bool walk_place_key(const Network& net, Visit&& visit) {
  if (!visit(static_cast<std::uint8_t>(net.rules.fix.station_track_field ? 1 : 0))) return false;
  for (int row = 0; row < 2; ++row) {
    for (int d = 0; d < 8; ++d) {
      // Row 0 and row 1 cover both parities, so a change in any direction offset shows up in the
      // key.
      const Cell c = neighbour(net.tables, 0, row, d);
      if (!visit(static_cast<std::uint8_t>(c.x)) || !visit(static_cast<std::uint8_t>(c.y))) return false;
    }
  }
  const auto table = [&](const StopTable& stops, const auto& bytes) {
    const auto raw = stops.raw();
    for (std::size_t at = 0; at + stops.stride() <= raw.size(); at += stops.stride()) {
      for (const std::size_t b : bytes)
        if (!visit(raw[at + b])) return false;
      // The break comes after the bytes were visited, so the empty record that ends the table is
      // part of the key, and filling it with a new stop changes the key.
      if (raw[at] == 0) break;
    }
    return true;
  };
  return table(net.stations, kStationPlaceBytes) && table(net.bus_stops, kBusStopPlaceBytes);
}

std::vector<std::uint8_t> place_key(const Network& net) {
  std::vector<std::uint8_t> key;
  walk_place_key(net, [&](std::uint8_t v) {
    key.push_back(v);
    return true;
  });
  return key;
}

// The same answer as comparing `place_key (net)` with `key`, without making the key: the
// records' place bytes are compared in runs, and the direction table only once they all match.
bool same_place_key(const Network& net, const std::vector<std::uint8_t>& key) {
  // Two rows of eight directions with two bytes each, 32 in all, after the single switch byte.
  constexpr std::size_t kDirectionBytes = 2 * 8 * 2;
  if (key.size() < 1 + kDirectionBytes || key[0] != (net.rules.fix.station_track_field ? 1 : 0)) return false;
  // Both place runs of a record start at its bytes 0 and 58: compare each run with memcmp.
  const std::uint8_t* k = key.data() + 1 + kDirectionBytes;
  const std::uint8_t* const end = key.data() + key.size();
  const auto same_runs = [&k, end](const StopTable& stops, std::size_t first_run, std::size_t second_at,
                                   std::size_t second_run) {
    const auto raw = stops.raw();
    for (std::size_t at = 0; at + stops.stride() <= raw.size(); at += stops.stride()) {
      // Checked before each memcmp, so a key shorter than the tables is refused instead of being
      // read past its end.
      if (static_cast<std::size_t>(end - k) < first_run + second_run) return false;
      if (std::memcmp(raw.data() + at, k, first_run) != 0) return false;
      k += first_run;
      if (second_run != 0) {
        if (std::memcmp(raw.data() + at + second_at, k, second_run) != 0) return false;
        k += second_run;
      }
      if (raw[at] == 0) break;  // the key ends its table here too: its byte 0 matched
    }
    return true;
  };
  // Bytes left over in the key mean the tables have shrunk, so k must end exactly at the end.
  if (!same_runs(net.stations, 4, 58, 2) || !same_runs(net.bus_stops, 4, 0, 0) || k != end) return false;
  std::size_t i = 1;
  for (int row = 0; row < 2; ++row) {
    for (int d = 0; d < 8; ++d) {
      const Cell c = step_to(net.tables, 0, row, d);
      if (key[i] != static_cast<std::uint8_t>(c.x) || key[i + 1] != static_cast<std::uint8_t>(c.y)) return false;
      i += 2;
    }
  }
  return true;
}

}  // namespace

// Stop cells are sorted because lowest_stop_at searches them by halving. Both kinds of stop share
// one stop_here_ flag for each cell.
MoveIndex::MoveIndex(const Network& net)
    : stations_(by_cell_order(station_cells(net))),
      bus_stops_(by_cell_order(bus_stop_cells(net))),
      place_key_(place_key(net)) {
  for (const auto* cells : {&stations_, &bus_stops_})
    for (const StopCell& c : *cells)
      if (MapLayers::inside(c.x, c.y)) stop_here_[MapLayers::index(c.x, c.y)] = true;
  for (unsigned slot = 0; slot < kVehicleSlots; ++slot) vehicle_changed(net, slot);
}

// Has to follow every change to a vehicle's cars; until then maybe_occupied still answers for the
// old cells. Slots out of range are ignored.
void MoveIndex::vehicle_changed(const Network& net, unsigned slot) {
  if (slot < kVehicleSlots && moved(net.vehicles[slot], slot)) recount(net.vehicles[slot], slot);
}

void MoveIndex::recount(const Vehicle& v, unsigned slot) {
  const std::uint8_t cars = cars_on_map(v);
  auto count = [this](const Car& c, int change) {
    if (MapLayers::inside(c.x, c.y)) {
      std::uint16_t& n = cars_on_cell_[MapLayers::index(c.x, c.y)];
      n = static_cast<std::uint16_t>(n + change);
    }
  };
  // The old cars are taken off from the stored copy, not from the vehicle, whose cars have already
  // moved. Adding and removing the same copy keeps the counts balanced, so they do not drop below
  // zero.
  for (unsigned i = 0; i < counted_n_[slot]; ++i) count(counted_[slot][i], -1);
  counted_n_[slot] = cars;
  counted_[slot] = v.cars;
  for (unsigned i = 0; i < counted_n_[slot]; ++i) count(counted_[slot][i], +1);
}

void MoveIndex::refresh(const Network& net) {
  stale_ = false;
  // Changed stops, directions or switches make the whole index new; otherwise only the slots whose
  // cars moved are counted again.
  if (!same_place_key(net, place_key_)) {
    *this = MoveIndex(net);
    return;
  }
  for (unsigned slot = 0; slot < kVehicleSlots; ++slot)
    if (moved(net.vehicles[slot], slot)) recount(net.vehicles[slot], slot);
}

// stale_ is left out, so two indexes with the same contents are equal even when one is marked
// stale.
bool MoveIndex::operator==(const MoveIndex& other) const {
  return std::tie(cars_on_cell_, counted_, counted_n_, stations_, bus_stops_, stop_here_, place_key_) ==
         std::tie(other.cars_on_cell_, other.counted_, other.counted_n_, other.stations_, other.bus_stops_,
                  other.stop_here_, other.place_key_);
}

// False rules out any counted car on the cell. True only means that vehicle_at has to look, since
// levels are not told apart and cells off the map are not counted.
bool MoveIndex::maybe_occupied(int x, int y) const noexcept {
  return !MapLayers::inside(x, y) || cars_on_cell_[MapLayers::index(x, y)] != 0;
}

int MoveIndex::train_station_at(const Car& car) const noexcept {
  // The flag rejects cells without any stop before the search. It is set for bus stops too, so a
  // set flag proves nothing yet, and cells off the map have no flag and go straight to the search.
  if (MapLayers::inside(car.x, car.y) && !stop_here_[MapLayers::index(car.x, car.y)]) return -1;
  return lowest_stop_at(stations_, car);
}

int MoveIndex::bus_stop_at(const Car& car) const noexcept {
  if (MapLayers::inside(car.x, car.y) && !stop_here_[MapLayers::index(car.x, car.y)]) return -1;
  return lowest_stop_at(bus_stops_, car);
}

std::uint8_t car_sprite_code(const Network& net, unsigned slot, unsigned j, bool after_reversal) {
  if (slot >= kVehicleSlots || j >= kCarsMax) return 0;
  const Vehicle& v = net.vehicles[slot];
  const Tables& tb = net.tables;
  const Car& car = v.cars[j];
  // After a reversal the level byte is used with its phase bits, so a car on a slope looks up a
  // different level than it would otherwise.
  const int lvl = after_reversal ? car.level : car.level & 15;
  const std::uint8_t t = net.map.track_sprite(car.x, car.y, lvl);
  const int e = (v.dirs[j] + 1) & 7;
  const int vclass = vehicle_class(v.model);
  const int route = route_next(tb, vclass, t, e);
  int code = 0;
  if (route != -1) {
    const int u = route / 16;
    if (t == 142) {
      code = code_table(tb, long{kT40} + (e + v.dirs[0]) / 2) + 16;
    } else {
      // Pieces 80 to 95 are switches; their code depends on the way taken and is set further down,
      // so the branches by class only choose the base for them.
      const bool is_switch = t >= 80 && t <= 95;
      const long q = t < 88 ? kT74 + (t & 7) : kT7C + (t & 7);
      int base = 0;
      if (v.model > 52) {
        if (!is_switch) code = code_table(tb, long{kT60} + route / 2 + 4L * j) + 80;
        base = 48;
      } else if (vclass == 1) {
        if (!is_switch) {
          if (t > 139)
            code = code_table(tb, kTC4 + t) + 16;
          else if (t < 132)
            code = code_table(tb, kT58 + (t & 3)) + 16;
          else
            code = code_table(tb, kT5C + (t & 3)) + 16;
        }
        base = 16;
      } else if (vclass == 2) {
        if (!is_switch) code = code_table(tb, kT40 + (t & 15)) + 64;
        base = 32;
      } else {
        if (!is_switch) code = t > 119 ? code_table(tb, kT40 + (t & 6) + 1) : code_table(tb, kT40 + (t & 15));
        base = 0;
      }
      if (is_switch) {
        if (u == 1) {
          code = code_table(tb, q) + base;
        } else if (u == 2) {
          const bool turned = (j == 0 && ap_choice(net, car.x, car.y, lvl & 15, slot) == 1) || (j > 0 && e != v.dirs[j]);
          code = turned ? code_table(tb, q) + base : code_table(tb, kT40 + (t & 7)) + base;
        } else if (u == 0) {
          code = (vclass != 0) ? code_table(tb, long{kT40} + route) + 16 : code_table(tb, kT40 + (t & 7));
        } else {
          VLK_LOG_WARN("transport", "car_sprite_code: switch {:#04x} gave route value {} (slot {} car {})", t, route, slot,
                       j);
          code = 0;
        }
      }
    }
    // Cut to a byte before the tests, because an added base can take the value past 255; 255 then
    // stands for no code and becomes 0.
    code &= 0xFF;
    if (is_goods_model(v.model)) {
      // Counts cars from the engine, which is the last car while the vehicle runs reversed. The
      // engine keeps its code, and wagons up to the load get 48, the rest 32: with load 2, wagons
      // 1 and 2 show as loaded and wagon 3 as empty.
      const unsigned g = (v.flags & Vehicle::kReversed) ? v.n() - j - 1 : j;
      if (g != 0) code = (code & 15) | (g <= v.load ? 48 : 32);
      else if (code == 255) code = 0;
    } else if (code == 255) {
      code = 0;
    }
  }
  // On a slope the low half of the code is replaced by the slope piece: code 0x10, slot 5 and
  // piece 112 give 0x14 + 8 = 0x1C.
  if (!after_reversal && car.level >= 16) code = ((code & 0xF0) | (slot < 30 ? 4 : 0)) + t - 104;
  return static_cast<std::uint8_t>(code);
}

void update_sprite_codes(Network& net, unsigned slot, bool after_reversal) {
  if (slot >= kVehicleSlots) return;
  const unsigned n = net.vehicles[slot].n();
  // Codes past the last car keep their old values.
  for (unsigned j = 0; j < n; ++j) {
    const std::uint8_t code = car_sprite_code(net, slot, j, after_reversal);
    net.vehicles[slot].sprite_codes[j] = code;
  }
}

void reverse(Network& net, unsigned slot) {
  if (slot >= kVehicleSlots) return;
  Vehicle& v = net.vehicles[slot];
  const unsigned n = v.n();
  std::reverse(v.cars.begin(), v.cars.begin() + n);
  // There is one more direction than there are cars, hence n + 1. Each is then turned by 4, half a
  // circle: with two cars, 2, 2, 4 becomes 0, 6, 6.
  std::reverse(v.dirs.begin(), v.dirs.begin() + n + 1);
  for (auto& d : v.dirs) d = static_cast<std::uint8_t>((d + 4) & 7);
  // Must come before the sprite codes are set, since the count of wagons from the engine depends
  // on this flag.
  v.flags ^= Vehicle::kReversed;
  update_sprite_codes(net, slot, !net.rules.fix.reversal_sprites);
  ++net.counters.reversals;
}

// The position follow starts from: the cell and level of car 0 with the first direction. It is a
// copy, so advancing it does not move the vehicle.
Position head_position(const Vehicle& vehicle) noexcept {
  return Position{vehicle.cars[0].x, vehicle.cars[0].y, vehicle.cars[0].level, vehicle.dirs[0]};
}

}  // namespace vlk::sim::transport

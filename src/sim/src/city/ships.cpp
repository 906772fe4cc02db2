/*
 * Moves the city's one sailing ship between the map's edge and the docks, a step at a time
 * whenever ships_tick meets sub-tick 7. The Ships state holds the dock records, the index of the
 * one being served, the phase, and the ship's three cells with their previous positions. A waiting
 * ship sets out at hour 14 on a freshly planned route and goes through approach, docking, docked,
 * undocking and leaving until it is off the map. Sea decides what counts as water, Voyage moves
 * and draws the ship, and the lane functions find the cells that pillars must not block.
 */
#include <vlk/sim/city/ships.hpp>

#include <algorithm>
#include <array>
#include <utility>

#include <vlk/core/log.hpp>
#include <vlk/sim/city/map_access.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/transport/project_lines.hpp>

namespace vlk::sim::city {
namespace {

using transport::Cell;
using transport::MapLayers;
using transport::Network;

constexpr int kLevel = 3;  // the water level the ships sail and are drawn on
constexpr int kMaxWalk = 128;
constexpr std::uint16_t kTradeSubTick = 7;
constexpr std::uint16_t kDepartureHour = 14;
constexpr std::int16_t kDockedSteps = 24;
constexpr int kTradeRadius = 12;
constexpr int kTradeTarget = 1;  // the cell sprite material is put down on
constexpr int kLoadIncome = 90;  // per unit loaded

// The mask wraps negative directions too: dir8(-2) is 6.
int dir8(int d) noexcept { return d & 7; }

std::int16_t i16(int v) noexcept { return static_cast<std::int16_t>(v); }

Cell cell_of(ShipCell c) noexcept { return Cell{c.x, c.y}; }
ShipCell ship_cell(Cell c) noexcept { return ShipCell{i16(c.x), i16(c.y)}; }

// The sea test over the network; `pillars_water` lets super-project pillars count as water.
class Sea {
 public:
  Sea(const Network& net, bool pillars_water) : net_(net), pillars_water_(pillars_water) {}

  std::uint8_t at(int x, int y) const {
    // Beyond these limits everything is sea, so a ship can sail off the map and a walk towards the
    // edge is not stopped in the border cells.
    if (x < 1 || x > 126 || y < 1 || y > 125) return kSeaSprite;
    const std::uint8_t s = sprite_at(net_.map, x, y, kLevel);
    if (s != kSeaSprite) return s;
    const std::uint8_t t = track_at(net_.map, x, y, kLevel);
    if (t != transport::kNoSprite && (!pillars_water_ || !transport::project_pillar(net_, x, y))) return t;
    return kSeaSprite;
  }
  bool water(Cell c) const { return at(c.x, c.y) == kSeaSprite; }
  Cell step(Cell c, int d) const { return transport::neighbour(net_.tables, c.x, c.y, d); }

  // Water from c on in direction d up to the map's edge (or for 128 steps).
  bool open(int d, Cell c) const {
    for (int steps = 0;;) {
      if (!water(c)) return false;
      c = step(c, d);
      ++steps;
      if (!MapLayers::inside(c.x, c.y) || steps >= kMaxWalk) return true;
    }
  }

  // Looks for a straight way out to the sea, first along the row one cell out from the dock, then
  // the dock's own row, then two cells out, trying both sides of each. The result packs the
  // incoming heading in the low three bits and k (1, 0 or 2 for those rows) from bit 4 up. The
  // ship comes from the open side, so its heading is the opposite: with d = 1 and direction 3 open
  // from a, the result is 7 + 16 = 23. -1 means no way out.
  int route(int x, int y, int d) const {
    const int u = dir8(d + 2);
    const int w = dir8(d - 2);
    const Cell dock{x, y};
    const Cell a = step(dock, d);
    const Cell b = step(a, d);
    if (open(u, a)) return w + 16;
    if (open(w, a)) return u + 16;
    if (open(u, dock)) return w;
    if (open(w, dock)) return u;
    if (open(u, b)) return w + 32;
    if (open(w, b)) return u + 32;
    return -1;
  }

  // The cells from c (exclusive) in direction d up to the map's edge, at most 128.
  void to_edge(Cell c, int d, std::vector<Cell>& out) const {
    for (int i = 0; i < kMaxWalk; ++i) {
      c = step(c, d);
      if (!MapLayers::inside(c.x, c.y)) return;
      out.push_back(c);
    }
  }

 private:
  const Network& net_;
  bool pillars_water_;
};

// The sailing ship with the record it serves.
class Voyage {
 public:
  Voyage(City& city, GameState& state, ShipRecord& record)
      : city_(city), state_(state), ships_(state.ships), record_(record), sea_(*city.net, false) {}

  // Must run before the cells change: draw erases those previous cells that the ship no longer
  // covers.
  void save_previous() {
    ships_.prev_mid = ships_.mid;
    ships_.prev_head = ships_.head;
    ships_.prev_tail = ships_.tail;
  }

  // Moves forward, or sideways past an obstacle keeping the heading; waits when blocked.
  void cruise() {
    save_previous();
    const Cell head = cell_of(ships_.head);
    const Cell ahead = sea_.step(head, ships_.dir);
    if (sea_.water(ahead)) {
      place(ahead);
      return;
    }
    // Going straight on, mid and tail move up into cells the ship already held, so testing one
    // cell was enough; a sidestep puts the whole ship on new cells and needs all three free.
    for (const int turn : {1, -1}) {
      const Cell side = sea_.step(head, ships_.dir + turn);
      if (clear_behind(side)) {
        place(side);
        return;
      }
    }
    VLK_LOG_TRACE("city", "ship {}: blocked at ({}, {}) heading {}", ships_.current, head.x, head.y, ships_.dir);
  }

  // Moves the ship one cell in d keeping its heading; false (nothing moved) when the water is not
  // free there.
  bool shift(int d) {
    const Cell to = sea_.step(cell_of(ships_.head), d);
    if (!clear_behind(to)) return false;
    place(to);
    return true;
  }

  void turn_to(int heading) {
    if (dir8(heading) == dir8(ships_.dir)) return;
    ships_.dir = i16(dir8(heading));
    std::swap(ships_.head, ships_.tail);
  }

  // A failed shift: give up on the dock and leave.
  void give_up() {
    ships_.phase = static_cast<std::int16_t>(ShipPhase::leaving);
    // While docking the ship still has in_dir and is turned round here; after the docked phase it
    // already has the opposite heading and turn_to changes nothing.
    turn_to(record_.in_dir + 4);
  }

  void draw() {
    static constexpr std::array<std::array<std::uint8_t, 3>, 4> kSprites{{
        {18, 19, 20},  // heading 1
        {26, 25, 24},  // heading 3
        {20, 19, 18},  // heading 5
        {24, 25, 26},  // heading 7
    }};
    if (ships_.phase < 1 || ships_.phase > 5) return;
    const int h = ships_.dir;
    if (h != 1 && h != 3 && h != 5 && h != 7) {
      VLK_LOG_ERROR("city", "ship {}: heading {} is not 1, 3, 5 or 7; not drawn (phase {}, mid ({}, {}))",
                    ships_.current, h, ships_.phase, ships_.mid.x, ships_.mid.y);
      return;
    }
    MapLayers& map = city_.net->map;
    const std::array<ShipCell, 3> now{ships_.head, ships_.mid, ships_.tail};
    for (const ShipCell prev : {ships_.prev_head, ships_.prev_mid, ships_.prev_tail}) {
      if (std::find(now.begin(), now.end(), prev) == now.end())
        set_track(map, prev.x, prev.y, kLevel, transport::kNoSprite);
    }
    // Headings 1, 3, 5 and 7 give rows 0 to 3. The head sprite rises by 3 with fewer than two
    // units aboard, the tail sprite with none: heading 1 draws 21, 19, 20 with one unit and 21,
    // 19, 23 when empty.
    const auto& s = kSprites[static_cast<std::size_t>(h / 2)];
    const int cargo = ships_.cargo;
    set_track(map, ships_.head.x, ships_.head.y, kLevel, static_cast<std::uint8_t>(s[0] + (cargo < 2 ? 3 : 0)));
    set_track(map, ships_.mid.x, ships_.mid.y, kLevel, s[1]);
    set_track(map, ships_.tail.x, ships_.tail.y, kLevel, static_cast<std::uint8_t>(s[2] + (cargo == 0 ? 3 : 0)));
  }

  // Unloads what the ship brings, or loads material from around the dock.
  void trade() {
    const int x = record_.dock.x;
    const int y = record_.dock.y;
    if (ships_.cargo > 0) {
      const int on_board = ships_.cargo;
      const int left = detail::material_ring(city_, x, y, kLevel, on_board, false, kTradeRadius, kTradeTarget);
      const std::int64_t fee = currency_rules(city_.net->rules.params.currency).ship_unload;
      // left is what found no place. The fee counts from 2 because start_voyage puts two units
      // aboard for a record cargo of 1: with one left over, one fee is booked and one unit stays
      // on the ship.
      economy::book_expense(state_, Category::subsidiaries, economy::sat32((2 - std::int64_t{left}) * fee));
      VLK_LOG_DEBUG("city", "ship {}: unloaded {} of {} unit(s) at ({}, {})", ships_.current, on_board - left,
                    on_board, x, y);
      ships_.cargo = i16(left);
      // Decides this dock's next trip: it brings material again if at least one unit was put down,
      // and comes empty if there was no room for any.
      record_.cargo = left != 2 ? 1 : 0;
    } else {
      const int left = detail::material_ring(city_, x, y, kLevel, 2, true, kTradeRadius, kTradeTarget);
      economy::book_income(state_, Category::trains, economy::sat32((2 - std::int64_t{left}) * kLoadIncome));
      ships_.cargo = i16(2 - left);
      // After a successful load the next trip comes empty to fetch more; with nothing found to
      // load it brings material instead.
      record_.cargo = left == 2 ? 1 : 0;
      VLK_LOG_DEBUG("city", "ship {}: loaded {} unit(s) at ({}, {})", ships_.current, 2 - left, x, y);
    }
  }

  bool mid_at(ShipCell c) const { return ships_.mid == c; }

  // Whether mid stands on the dock or on one of the three cells beyond it out to sea.
  bool at_dock_line() const {
    Cell c = cell_of(record_.dock);
    // The entry cell lies one to three cells out from the dock (1 + k, with k from 0 to 2 in
    // route), so these four cells cover each possible lane.
    for (int i = 0; i < 4; ++i) {
      if (mid_at(ship_cell(c))) return true;
      c = sea_.step(c, record_.dir);
    }
    return false;
  }

 private:
  // The cell and the two behind it (against the heading) are water.
  bool clear_behind(Cell c) const {
    const int back = ships_.dir + 4;
    const Cell b1 = sea_.step(c, back);
    return sea_.water(c) && sea_.water(b1) && sea_.water(sea_.step(b1, back));
  }

  void place(Cell head) {
    const int back = ships_.dir + 4;
    const Cell mid = sea_.step(head, back);
    ships_.head = ship_cell(head);
    ships_.mid = ship_cell(mid);
    ships_.tail = ship_cell(sea_.step(mid, back));
  }

  City& city_;
  GameState& state_;
  Ships& ships_;
  ShipRecord& record_;
  Sea sea_;
};

// Sets out with the next active record after `current`; stays idle when none can sail.
void start_voyage(City& city, Ships& ships) {
  const auto n = static_cast<long>(ships.records.size());
  long next = -1;
  for (long i = 1; i <= n && next < 0; ++i) {
    // Goes round from the record after current; i reaches n, so a lone active record is taken
    // again. The extra + n keeps a negative current in range: with three records, current = -1
    // starts at 0 and current = 2 tries 0, 1, 2. Without records the loop does not run, so nothing
    // is divided by zero.
    const long k = ((static_cast<long>(ships.current) + i) % n + n) % n;
    if (ships.records[static_cast<std::size_t>(k)].active != 0) next = k;
  }
  if (next < 0) {
    ships.phase = -1;
    return;
  }
  // Set before planning, so that a dock without a route is passed over next time instead of
  // holding up the others.
  ships.current = i16(static_cast<int>(next));
  ShipRecord& record = ships.records[static_cast<std::size_t>(next)];
  // Has to come before ship_plan, which takes pillars for obstacles.
  if (city.net->rules.modern_construction) clear_ship_lane(*city.net, record.dock.x, record.dock.y, record.dir);
  // The DOS game took the edge's row as the plan's result and a negative row as "no trip", so a
  // dock whose ships enter above row 0 never sailed; here every dock with a route is served.
  if (ship_plan(city, record) < 0) {
    VLK_LOG_DEBUG("city", "ship {}: no trip (dock ({}, {}), edge ({}, {}))", next, record.dock.x, record.dock.y,
                  record.edge.x, record.edge.y);
    return;
  }
  ships.phase = static_cast<std::int16_t>(ShipPhase::approach);
  ships.hours = 0;
  // The three cells start stacked on the edge; the first placement spreads them out along the
  // heading.
  ships.mid = ships.head = ships.tail = record.edge;
  ships.prev_mid = ships.prev_head = ships.prev_tail = record.edge;
  ships.dir = record.in_dir;
  ships.cargo = i16(2 * record.cargo);
  VLK_LOG_DEBUG("city", "ship {}: sets out from ({}, {}) heading {} to dock ({}, {}) with {} unit(s)", next,
                record.edge.x, record.edge.y, ships.dir, record.dock.x, record.dock.y, ships.cargo);
}

}  // namespace

int shore_direction(int side) noexcept {
  static constexpr std::array<int, 4> kDirections{5, 3, 7, 1};
  return kDirections[static_cast<std::size_t>(side & 3)];
}

std::uint8_t sea_sprite(const City& city, int x, int y) { return Sea(*city.net, false).at(x, y); }

bool open_sea(const City& city, int d, int x, int y) { return Sea(*city.net, false).open(d, Cell{x, y}); }

int ship_route(const City& city, int x, int y, int d) { return Sea(*city.net, false).route(x, y, d); }

// Fills in_dir, entry and edge from the dock and its direction; without a route the record keeps
// its old values. With r = 23 the heading is 7, the entry lies 1 + 1 = 2 cells out from the dock,
// and the edge is sought from there in direction 3, against the heading, up to the first cell
// outside the map.
int ship_plan(const City& city, ShipRecord& record) {
  const Sea sea(*city.net, false);
  const int r = sea.route(record.dock.x, record.dock.y, record.dir);
  if (r < 0) return -1;
  record.in_dir = i16(r & 7);
  Cell entry = sea.step(cell_of(record.dock), record.dir);
  for (int k = r >> 4; k > 0; --k) entry = sea.step(entry, record.dir);
  record.entry = ship_cell(entry);
  Cell edge = entry;
  for (int i = 0; i < kMaxWalk && MapLayers::inside(edge.x, edge.y); ++i) edge = sea.step(edge, r + 4);
  record.edge = ship_cell(edge);
  return r;
}

// Reuses the first inactive record. A new one is added only with the more_ports tweak and below
// kMaxShipRecords; otherwise the port gets no ship and the result is -1.
int ship_add(const City& city, GameState& state, int x, int y, int d) {
  std::vector<ShipRecord>& records = state.ships.records;
  auto free = std::find_if(records.begin(), records.end(), [](const ShipRecord& r) { return r.active == 0; });
  std::size_t index = static_cast<std::size_t>(free - records.begin());
  if (free == records.end()) {
    if (!city.net->rules.tweak.more_ports || records.size() >= kMaxShipRecords) {
      VLK_LOG_DEBUG("city", "port at dock ({}, {}): all {} ship records in use, no ship", x, y, records.size());
      return -1;
    }
    ShipRecord fresh;
    fresh.cargo = 1;
    records.push_back(fresh);
    index = records.size() - 1;
  }
  ShipRecord& record = records[index];
  record.dock = ShipCell{i16(x), i16(y)};
  record.active = 1;
  record.cargo = 1;
  record.dir = i16(d);
  // The result is not needed: a dock without a route keeps its active record, and start_voyage
  // plans anew at each departure.
  ship_plan(city, record);
  VLK_LOG_DEBUG("city", "ship record {}: dock ({}, {}) direction {}, entry ({}, {}), edge ({}, {})", index, x, y, d,
                record.entry.x, record.entry.y, record.edge.x, record.edge.y);
  return static_cast<int>(index);
}

void ships_remove(GameState& state, int x, int y) {
  Ships& ships = state.ships;
  const bool sailing = ships.phase >= 1 && ships.phase <= 5;
  const ShipCell dock{i16(x), i16(y)};
  for (std::size_t i = 0; i < ships.records.size(); ++i) {
    ShipRecord& record = ships.records[i];
    if (record.dock != dock) continue;
    record.active = 0;
    // The ship serving this dock is not taken off the map; it turns towards the side it came from
    // and leaves.
    if (!sailing || static_cast<long>(i) != ships.current) continue;
    ships.phase = static_cast<std::int16_t>(ShipPhase::leaving);
    const int away = dir8(record.in_dir + 4);
    if (away != ships.dir) {
      ships.dir = i16(away);
      std::swap(ships.head, ships.tail);
    }
  }
  // Records are cut from the back alone, so the indexes of the rest still hold. The sailing ship's
  // record stays although inactive, since ships_tick reads it until the trip ends.
  while (ships.records.size() > kShipRecords && ships.records.back().active == 0 &&
         !(sailing && static_cast<long>(ships.records.size()) - 1 == ships.current))
    ships.records.pop_back();
}

// Lists the lane as rows 0 to k + 1 out from the dock, three cells wide, of which row k (the one
// route found open) and row k + 1 (the entry's) go on to the edge. With r = 23 those are rows 1
// and 2. Pillars count as water here, otherwise a pillar could divert or block the very lane it
// stands on. Cells can occur twice.
std::vector<Cell> ship_lane(const Network& net, int x, int y, int d) {
  const Sea sea(net, true);
  std::vector<Cell> cells;
  const int r = sea.route(x, y, d);
  if (r < 0) return cells;
  const int h = r & 7;
  const int o = dir8(h + 4);
  const int k = r >> 4;
  Cell at{x, y};
  for (int n = 0; n <= k + 1; ++n) {
    if (n == k) sea.to_edge(at, o, cells);
    cells.push_back(sea.step(at, h));
    cells.push_back(at);
    cells.push_back(sea.step(at, o));
    if (n == k + 1)
      sea.to_edge(at, o, cells);
    else
      at = sea.step(at, d);
  }
  // Rows near the border step outside the map, and ship_lanes uses the cells as indexes.
  std::erase_if(cells, [](Cell c) { return !MapLayers::inside(c.x, c.y); });
  return cells;
}

std::vector<bool> ship_lanes(const Network& net, const Ships& ships) {
  std::vector<bool> flags(MapLayers::kCells, false);
  for (const ShipRecord& record : ships.records) {
    if (record.active == 0) continue;
    for (const Cell c : ship_lane(net, record.dock.x, record.dock.y, record.dir)) flags[MapLayers::index(c.x, c.y)] = true;
  }
  return flags;
}

int clear_ship_lane(Network& net, int x, int y, int d) {
  int removed = 0;
  for (const Cell c : ship_lane(net, x, y, d))
    if (transport::remove_project_pillar(net, c.x, c.y)) ++removed;
  if (removed > 0) {
    VLK_LOG_INFO("city", "port at dock ({}, {}): {} Super Project pillar(s) on the ship lane removed (Modern)", x, y,
                 removed);
  }
  return removed;
}

void ships_tick(City& city, GameState& state) {
  if (state.sub_tick != kTradeSubTick) return;
  Ships& ships = state.ships;
  if (ships.phase <= 0) {
    if (state.hour == kDepartureHour) start_voyage(city, ships);
    return;
  }
  if (ships.current < 0 || static_cast<std::size_t>(ships.current) >= ships.records.size()) {
    VLK_LOG_ERROR("city", "ship record index {} outside 0..{} (phase {}); the ship stops", ships.current,
                  static_cast<long>(ships.records.size()) - 1, ships.phase);
    return;
  }
  if (ships.phase > 5) return;
  ShipRecord& record = ships.records[static_cast<std::size_t>(ships.current)];
  Voyage voyage(city, state, record);
  switch (static_cast<ShipPhase>(ships.phase)) {
    case ShipPhase::approach:
      voyage.cruise();
      voyage.draw();
      if (voyage.at_dock_line()) {
        ships.phase = static_cast<std::int16_t>(ShipPhase::docking);
        ships.hours = 0;
      }
      break;
    case ShipPhase::docking:
      voyage.save_previous();
      // Tested before moving, so the step that finds mid on the dock ends the phase without a
      // shift. Until then the ship slides towards the dock, against record.dir, with its heading
      // unchanged.
      if (voyage.mid_at(record.dock)) {
        ships.phase = static_cast<std::int16_t>(ShipPhase::docked);
        ships.hours = 0;
      } else if (!voyage.shift(record.dir + 4)) {
        voyage.give_up();
      }
      voyage.draw();
      break;
    case ShipPhase::docked:
      // The first docked step turns the ship for the way out and trades once. hours then runs from
      // 1 until it reaches 25, which makes 25 docked steps in all. The turn keeps the same three
      // cells, so no previous cells have to be saved.
      if (ships.hours == 0) {
        ships.dir = i16(dir8(ships.dir + 4));
        std::swap(ships.head, ships.tail);
        voyage.trade();
        voyage.draw();
        ships.hours = 1;
      } else if (++ships.hours > kDockedSteps) {
        ships.phase = static_cast<std::int16_t>(ShipPhase::undocking);
        ships.hours = 0;
      }
      break;
    case ShipPhase::undocking:
      voyage.save_previous();
      // The entry is the cell from which ship_plan walked to the edge, so a straight course leads
      // out from here.
      if (voyage.mid_at(record.entry)) {
        ships.phase = static_cast<std::int16_t>(ShipPhase::leaving);
        ships.hours = 0;
      } else if (!voyage.shift(record.dir)) {
        voyage.give_up();
      }
      voyage.draw();
      break;
    case ShipPhase::leaving:
      voyage.cruise();
      voyage.draw();
      break;
    case ShipPhase::idle:
      break;
  }
  // The trip ends when mid is two or more cells off the map on either axis; one cell outside is
  // still allowed, which leaves room for a ship just setting out.
  if (ships.mid.x < -1 || ships.mid.x > 128 || ships.mid.y < -1 || ships.mid.y > 128) {
    ships.phase = static_cast<std::int16_t>(ShipPhase::idle);
    ships.hours = 0;
  }
}

}  // namespace vlk::sim::city

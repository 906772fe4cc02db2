/*
 * Runs the vehicles turn by turn: a vehicle waits out its stop or speed countdown, looks ahead,
 * moves its head one cell with the cars following, and then may reach a stop or a portal. A stop
 * unloads first and boards passengers later, when its countdown has run down to three, with the
 * number taken from the demand of the city block and the hour. Goods trains instead trade with
 * stockpiles around the station, which are stored as track sprites in the map. Money goes through
 * vehicle_book_income and vehicle_book_expense, so the economy and the vehicle's daily totals move
 * together. The daily, monthly and weekly functions reset what the steps build up.
 */
#include <vlk/sim/transport/movement.hpp>

#include <algorithm>
#include <cstdlib>

#include <vlk/core/log.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/hooks.hpp>

#include "hook_calls.hpp"
#include "route_internal.hpp"
#include "table_reads.hpp"

namespace vlk::sim::transport {
namespace {

using detail::ReadKind;

constexpr std::size_t kStatUnits = 4;      // units moved (passengers count double)
// Byte offsets into a stop record. monthly_reset clears from here to the end of kStatFreight in
// one run, so these fields must stay next to each other.
constexpr std::size_t kStatPassengers = 6;
constexpr std::size_t kStatRevenue = 8;
constexpr std::size_t kStatFreight = 10;
constexpr std::size_t kLastBoarding = 33;  // game hour of the last boarding today

bool is_rail_model(unsigned model) noexcept { return (model >= 1 && model <= 30) || is_goods_model(model); }

// A stop number means nothing without its table: the slot decides whether it counts bus stops or
// stations.
StopTable& stop_table(Network& net, unsigned slot) noexcept { return is_bus_slot(slot) ? net.bus_stops : net.stations; }

using CapacityTable = detail::FixedTable<0, kCapacity, kCapacity + 255>;
using DistanceTable = detail::FixedTable<5, kDistanceFactor, kDistanceFactor + 24>;
using ProfileTable = detail::FixedTable<3, kProfile1, kProfile2 + 23>;

// The mask keeps the lookup within the table's 256 entries.
std::uint8_t capacity(const Network& net, unsigned model) {
  return CapacityTable::u8(net.tables, kCapacity + (model & 0xFFu));
}

std::uint16_t fare(const Network& net, unsigned model) {
  return detail::ds_u16(net.tables, kFare + 2 * model, ReadKind::fare);
}

// The distance factor R of a trip of `distance` cells.
int distance_factor(const Network& net, int distance) {
  const int entry = distance <= 95 ? distance / 4 : 24;
  return DistanceTable::u8(net.tables, kDistanceFactor + static_cast<unsigned>(entry));
}

// (economy index / 10 + 13) x (demand / 4) as the DOS game's signed 16-bit product.
std::int16_t demand_product(const Network& net, const GameState& state, int x, int y) {
  return static_cast<std::int16_t>((state.economy_index / 10 + 13) * (demand_sum(net, state, x, y) / 4));
}

bool exact_cap(const Network& net) noexcept { return net.rules.fix.station_stat_cap; }

std::uint16_t stat_cap(const Network& net) noexcept {
  return static_cast<std::uint16_t>(std::clamp<std::int32_t>(net.rules.params.station_stat_cap, 0, 65535));
}

void add_stop_stat(Network& net, StopTable& table, unsigned stop, std::size_t k, std::uint32_t v) {
  table.add_stat(stop, k, v, exact_cap(net), stat_cap(net));
}

// Called from step while the vehicle stands at v.station, after the arriving load has been
// cleared. The load is counted in tens of passengers.
void board(Network& net, GameState& state, unsigned slot) {
  Vehicle& v = net.vehicles[slot];
  StopTable& table = stop_table(net, slot);
  const unsigned stop = v.station;
  if (stop >= table.count()) {
    VLK_LOG_ERROR("transport", "slot {} boards at stop {} but the table has {} records; skipped", slot, stop,
                  table.count());
    return;
  }
  const bool bus = is_bus_slot(slot);
  const bool signed_demand = net.rules.fix.signed_demand;
  // Demand is taken at the leading car, not at the stop's own cell.
  const std::int16_t big_v = demand_product(net, state, v.cars[0].x, v.cars[0].y);
  int w = big_v / 20;
  if (bus) {
    // Buses draw half the demand of trains. With signed_demand a negative product counts as no
    // demand; without it the value wraps, so -100 gives a bus 65531 / 2 = 32765 and the vehicle's
    // room becomes the limit.
    if (signed_demand)
      w = big_v < -39 ? 0 : big_v / 40;
    else
      w = static_cast<std::uint16_t>(w) / 2;
  } else if (signed_demand && big_v < -19) {
    w = 0;
  }

  const std::uint8_t last = table.byte(stop, kLastBoarding);
  unsigned f = 12;
  // The pool of waiting passengers grows with the hours since the last boarding, from 2 up to 12
  // twelfths. Zero means no boarding yet today and gives the full 12; a boarding in hour 0 stores
  // the same zero.
  if (last != 0) f = std::clamp<unsigned>(static_cast<std::uint16_t>(state.hour - last), 2, 12);
  table.set_byte(stop, kLastBoarding, static_cast<std::uint8_t>(state.hour));

  // For a train with w 200 and a last boarding three hours ago: 3 x 200 / 12 = 50 passengers, a
  // load of 5 if there is room.
  const unsigned wanted = static_cast<std::uint16_t>(f * static_cast<unsigned>(w)) / 12u;
  const unsigned room = static_cast<std::uint16_t>(capacity(net, v.model) * v.cars_n * 2u);
  unsigned l = std::min(wanted, room);
  l = static_cast<unsigned>(std::min<std::int64_t>(l, std::max<std::int32_t>(net.rules.params.max_passengers, 0)));
  v.load = static_cast<std::uint8_t>(l / 10);

  // Integer division makes loads below 10 (100 passengers) free; a load of 25 costs 2 x 2 = 4
  // before the currency divisor.
  const std::int32_t cost = (v.load / 10) * 2 / money_divisor(net.rules.params);
  const Category category = bus && net.rules.fix.boarding_cost_category ? Category::buses : Category::trains;
  vehicle_book_expense(net, state, slot, category, cost);
  add_stop_stat(net, table, stop, kStatPassengers, v.load);
  ++net.counters.boardings;
  VLK_LOG_TRACE("transport", "slot {} boards at stop {}: demand {} f {} -> load {}", slot, stop, w, f, v.load);
}

// Passengers leave at a stop and pay their fare; returns the revenue booked.
std::int64_t unload_passengers(Network& net, GameState& state, unsigned slot, unsigned stop, int r, int f) {
  Vehicle& v = net.vehicles[slot];
  StopTable& table = stop_table(net, slot);
  const bool bus = is_bus_slot(slot);
  const unsigned u = v.load;
  add_stop_stat(net, table, stop, kStatUnits, 2 * u);
  add_stop_stat(net, table, stop, kStatPassengers, u);
  // The fare multiplier steps up slowly with distance: r 40 gives 8 / 4 = 2 and r 60 gives 3. The
  // fixed 1 below 40 keeps short trips from paying nothing, as r 15 would work out at 0.
  const std::int64_t m = r > 39 ? (r / 5) / 4 : 1;
  const CurrencyRules& money = currency_rules(net.rules.params.currency);
  const std::int64_t divisor = bus ? money.bus_revenue_divisor : 100;
  // For a train with fare 150, multiplier 3 and load 20: 9000 / 100 = 90. The outer maximum guards
  // against a division by zero.
  std::int64_t revenue = std::int64_t{fare(net, v.model)} * m * u / std::max<std::int64_t>(divisor, 1);
  revenue = sim::detail::filtered(net.rules, HookId::vehicle_revenue, revenue, {slot, stop, u}, state);
  std::int64_t booked = revenue;
  if (bus) {
    vehicle_book_income(net, state, slot, Category::buses, static_cast<std::int32_t>(revenue));
    add_stop_stat(net, table, stop, kStatRevenue, static_cast<std::uint32_t>(revenue));
  } else {
    // Trains are converted to the currency only here, so the hook above sees their amount before
    // conversion, while the bus divisor has already been applied.
    booked = revenue / std::max(money.divisor, 1);
    vehicle_book_income(net, state, slot, Category::trains, static_cast<std::int32_t>(booked));
    add_stop_stat(net, table, stop, kStatRevenue,
                  static_cast<std::uint32_t>(net.rules.fix.station_revenue_stat ? booked : revenue));
  }
  VLK_LOG_TRACE("transport", "slot {} unloads {} tens at stop {} (f {}): revenue {}", slot, u, stop, f, revenue);
  // The load is cleared only after fare and statistics have used it.
  v.load = 0;
  return booked;
}

// Goods trains at a station: deliver the load or take new goods; returns the revenue booked.
std::int64_t exchange_freight(Network& net, GameState& state, unsigned slot, unsigned stop, int f) {
  Vehicle& v = net.vehicles[slot];
  StopTable& table = net.stations;
  const bool control = net.rules.tweak.freight_stop_control;
  const int capacity_units = static_cast<int>(v.n()) - 1;  // the locomotive carries nothing
  // The search for stockpiles starts from the cell that the station faces, not from the station
  // itself.
  const Cell at = neighbour(net.tables, table.x(stop), table.y(stop), static_cast<int>(table.orientation(stop)));
  const int level = v.cars[0].level;
  FreightStops::Origin* origin = slot < net.freight.origin.size() ? &net.freight.origin[slot] : nullptr;
  const int before = v.load;
  int after = before;

  // Per-stop settings count only with freight_stop_control on; otherwise the value 0 lets the
  // train both load and unload.
  const std::uint8_t setting = control && origin != nullptr && stop < kStations ? net.freight.blocked[slot][stop] : 0;
  // With the control off, a pick-up place remembered from before must not price a later delivery.
  if (!control && origin != nullptr) *origin = FreightStops::Origin{};
  // A train that may not unload here can still top up. With room for 4, a load of 1 and one unit
  // not found, the result is 1 + 3 - 1 = 3.
  if (before > 0 && (setting & FreightStops::kNoUnload) != 0) {
    if ((setting & FreightStops::kNoLoad) == 0 && before < capacity_units) {
      const int want = capacity_units - before;
      after = before + want - material_exchange(net, at.x, at.y, level, want, true);
    }
    VLK_LOG_TRACE("transport", "slot {} at station {}: freight setting {} (load {} -> {})", slot, stop, setting, before,
                  after);
  } else if (before == 0 && (setting & FreightStops::kNoLoad) != 0) {
    VLK_LOG_TRACE("transport", "slot {} at station {}: freight setting {} (load {} -> {})", slot, stop, setting, before,
                  after);
  } else if (before > 0) {
    // material_exchange returns what it could not place, which is exactly what stays on the train.
    after = material_exchange(net, at.x, at.y, level, before, false);
  } else {
    after = capacity_units - material_exchange(net, at.x, at.y, level, capacity_units, true);
  }
  v.load = static_cast<std::uint8_t>(std::max(after, 0));
  after = v.load;

  std::int64_t booked = 0;
  const std::int32_t divisor = money_divisor(net.rules.params);
  if (after > before) {
    const int gain = after - before;
    vehicle_book_expense(net, state, slot, Category::trains, gain * 2 / divisor);
    // Only the first pick-up is remembered, so topping up elsewhere does not move the point from
    // which the delivery is paid.
    if (control && origin != nullptr && !origin->set) *origin = FreightStops::Origin{table.x(stop), table.y(stop), true};
  } else if (after < before) {
    const int delivered = before - after;
    int factor = f;
    // A train may call at stations in between without unloading, and f covers only the last leg.
    // Pay is therefore based on the distance from the pick-up.
    if (control && origin != nullptr && origin->set) {
      const int distance = std::abs(origin->x - table.x(stop)) + std::abs(origin->y - table.y(stop));
      factor = distance_factor(net, distance) / 5;
      VLK_LOG_TRACE("transport", "slot {}: delivery paid from the pick-up ({}, {}): f {} instead of {}", slot, origin->x,
                    origin->y, factor, f);
    }
    const std::int64_t product = std::int64_t{factor} * delivered * fare(net, v.model);
    // Without freight_income the product is cut to 16 bits: 70000 becomes 4464 and pays 29 instead
    // of 466, before the currency divisor.
    const std::uint64_t paid = net.rules.fix.freight_income ? static_cast<std::uint64_t>(std::max<std::int64_t>(product, 0))
                                                            : static_cast<std::uint16_t>(product);
    std::int64_t revenue = static_cast<std::int64_t>(paid / 150 / static_cast<std::uint64_t>(std::max(divisor, 1)));
    revenue = sim::detail::filtered(net.rules, HookId::vehicle_revenue, revenue, {slot, stop, delivered}, state);
    vehicle_book_income(net, state, slot, Category::trains, static_cast<std::int32_t>(revenue));
    booked = revenue;
    // After a partial delivery the origin stays, so the rest is still paid from the same place.
    if (after == 0 && origin != nullptr) *origin = FreightStops::Origin{};
  }
  if (after != before) {
    const auto moved = static_cast<std::uint32_t>(std::abs(after - before));
    add_stop_stat(net, table, stop, kStatFreight, moved);
    add_stop_stat(net, table, stop, kStatUnits, moved);
    ++net.counters.freight_transfers;
  } else {
    add_stop_stat(net, table, stop, kStatRevenue, 0);
  }
  return booked;
}

// A vehicle stops at stop `stop` (found under it); false when its timetable passes the stop.
bool station_stop(Network& net, GameState& state, unsigned slot, unsigned stop, bool cost_booked) {
  Vehicle& v = net.vehicles[slot];
  const bool bus = is_bus_slot(slot);
  StopTable& table = stop_table(net, slot);
  const StopFields fields = stop_fields(net, slot, stop);
  int length = 0;
  if (fields.nibble == 15) {
    VLK_LOG_TRACE("transport", "slot {} passes stop {}", slot, stop);
    return false;
  }
  if (fields.nibble <= 11) {
    // Nibbles 0 to 11 are a departure hour, with pm adding twelve, in turns of six per hour.
    // Nibble 9 with pm is turn 126; at hour 20 with sub_tick 104 the clock reads 122, so the stop
    // lasts 4 turns. A departure due right now waits for the next day.
    const int target = static_cast<int>((fields.nibble + 12 * fields.pm) * 6);
    const int now = state.hour * 6 + state.sub_tick / 52;
    length = target - now;
    if (target <= now) length += static_cast<int>(kDayTurns);
  } else if (fields.nibble == 14 || net.rules.fix.schedule_12_13) {
    length = 6;
  } else {
    // Nibbles 12 and 13 leave the DOS game's stop length unset: it uses what its register held.
    length = cost_booked ? 231 : v.cars[0].level >> 4;
    VLK_LOG_DEBUG("transport", "slot {} at stop {}: schedule nibble {} leaves the stop length open, stale value {}",
                  slot, stop, fields.nibble, length);
  }

  // The trip is measured from the previous stop, as steps in x plus steps in y, so last_x and
  // last_y may be overwritten only after this.
  const int distance = std::abs(v.last_x - table.x(stop)) + std::abs(v.last_y - table.y(stop));
  const int r = distance_factor(net, distance);
  const int f = r / 5;
  v.last_x = table.x(stop);
  v.last_y = table.y(stop);
  v.state = length > 6 ? VehicleState::stop_long : VehicleState::stop_short;
  v.countdown = static_cast<std::uint8_t>(length);
  v.station = static_cast<std::uint8_t>(stop);
  ++net.counters.arrivals;

  // Saved for the event, since the exchange below changes the load.
  const std::uint8_t arrived_load = v.load;
  const std::int64_t revenue =
      is_goods_model(v.model) ? exchange_freight(net, state, slot, stop, f) : unload_passengers(net, state, slot, stop, r, f);
  if (sim::detail::hooked(net.rules, HookId::vehicle_arrived))
    hooks::queue_event(*net.rules.hooks, HookId::vehicle_arrived, {slot, stop, arrived_load, revenue});
  VLK_LOG_DEBUG("transport", "slot {} stops at {} {} for {} turns (d {} f {}, turn {})", slot,
                bus ? "bus stop" : "station", stop, length, distance <= 95 ? distance / 4 : 24, f, fields.turn);

  if (fields.turn != 0) {
    reverse(net, slot);
  } else if (!bus) {
    const unsigned n = v.n();
    // A train that is not told to turn is tested for a dead end. The probe starts two cells ahead
    // of the head for two cars, one cell for three or four, and at the head for other lengths; if
    // there is no way on, the train turns round now and leaves the other way.
    const int ahead = n == 2 ? 2 : (n == 3 || n == 4) ? 1 : 0;
    Position p = head_position(v);
    for (int i = 0; i < ahead; ++i) {
      const Cell c = neighbour(net.tables, p.x, p.y, p.d);
      p.x = c.x;
      p.y = c.y;
    }
    if (follow(net, slot, p, FollowMode::look_ahead) == kNoWay) reverse(net, slot);
  }
  return true;
}

void portal_arrival(Network& net, GameState& state, unsigned slot) {
  // Turning comes first so that the head read below is the one that will lead the vehicle back
  // out.
  reverse(net, slot);
  Vehicle& v = net.vehicles[slot];
  const Position head = head_position(v);
  if (is_goods_model(v.model) && (v.flags & Vehicle::kGoods) != 0) {
    // A goods train swaps its state beyond the portal: a loaded one comes back empty and an empty
    // one comes back full.
    v.load = v.load == 0 ? static_cast<std::uint8_t>(v.n() - 1) : 0;
    if (slot < net.freight.origin.size()) {
      auto& origin = net.freight.origin[slot];
      origin = FreightStops::Origin{};
      if (net.rules.tweak.freight_stop_control && v.load > 0)
        origin = FreightStops::Origin{static_cast<std::uint8_t>(head.x), static_cast<std::uint8_t>(head.y), true};
    }
  } else {
    const int cap = capacity(net, v.model);
    // Bigger cities fill the vehicle more. Product 400, size class 2 and capacity 50 give 20 x 2 x
    // 2 + 50 = 130 passengers, a load of 13 if the limits below allow it.
    int l = demand_product(net, state, head.x, head.y) / 20 * net.city.size_class * 2 + cap;
    if (l < 0 && net.rules.fix.signed_demand) l = 0;
    unsigned u = static_cast<std::uint16_t>(l);
    u = std::min(u, static_cast<unsigned>(static_cast<std::uint16_t>(cap * v.cars_n * 2)));
    u = std::min(u, static_cast<unsigned>(static_cast<std::uint16_t>(net.rules.params.max_passengers)));
    v.load = static_cast<std::uint8_t>(u / 10);
  }
  // The next trip is measured from the portal.
  v.last_x = static_cast<std::uint8_t>(head.x);
  v.last_y = static_cast<std::uint8_t>(head.y);
  // Time away shrinks with city size: class 0 gives 255, the most a byte can hold, and class 3
  // gives 159.
  v.countdown = static_cast<std::uint8_t>(128 / (net.city.size_class + 1) + 127);
  // While this is set, step neither boards passengers nor reports a departure; the next ordinary
  // move clears it.
  v.flags |= Vehicle::kInPortal;
  ++net.counters.portal_arrivals;
  VLK_LOG_DEBUG("transport", "slot {} drained into portal ({}, {}): load {} countdown {}", slot, head.x, head.y, v.load,
                v.countdown);
}

// The first look-ahead step of a rail vehicle: the same work as its move, which may reuse it
// when the look-ahead changed no track on the way.
struct FirstStep {
  Position pos;
  int result = kNoWay;
  bool reusable = false;
};

FirstStep close_crossings_ahead(Network& net, unsigned slot, const MoveIndex& index) {
  FirstStep first;
  bool changed = false;
  Position p = head_position(net.vehicles[slot]);
  // Looks up to four cells ahead and ends early where the track does not go on; a crossing does
  // not end the search.
  for (int i = 0; i < 4; ++i) {
    const int r = detail::follow_with(net, slot, p, FollowMode::look_ahead, &index);
    if (i == 0) {
      first.pos = p;
      first.result = r;
    }
    if (r == kCrossingAhead) {
      const int level = p.level & 15;
      const std::uint8_t t = net.map.track_sprite(p.x, p.y, level);
      // Matches the open sprites 0x85 and 0x87 and turns them into 0x89 and 0x8B. The two low bits
      // are kept so that step can restore the same sprite later.
      if ((t & 0xFD) == 0x85) {
        VLK_LOG_TRACE("transport", "slot {} closes crossing ({}, {}) L{}", slot, p.x, p.y, level);
        changed |= net.map.set_track_sprite(p.x, p.y, level, static_cast<std::uint8_t>((t & 3) | 0x88));
      }
    }
    if (r != kFollowOk && r != kCrossingAhead) break;
  }
  // A crossing ahead reads differently when moving; a changed track may lie on the first cell.
  first.reusable = first.result != kCrossingAhead && !changed;
  return first;
}

// The cost depends on the number of cars. The train rate is multiplied by four and converted to
// the currency; the bus rate is used as it is.
void book_running_cost(Network& net, GameState& state, unsigned slot) {
  Vehicle& v = net.vehicles[slot];
  const RuleParams& params = net.rules.params;
  const bool bus = is_bus_slot(slot);
  std::int64_t cost = bus ? std::int64_t{v.cars_n} * params.running_cost_bus
                          : std::int64_t{v.cars_n} * params.running_cost_train * 4 / money_divisor(params);
  cost = sim::detail::filtered(net.rules, HookId::vehicle_running_cost, cost, {slot, v.cars_n}, state);
  vehicle_book_expense(net, state, slot, bus ? Category::buses : Category::trains, static_cast<std::int32_t>(cost));
}

}  // namespace

int demand_sum(const Network& net, const GameState& state, int x, int y) {
  const int cx = std::clamp(x, 0, MapLayers::kSide - 1);
  const int cy = std::clamp(y, 0, MapLayers::kSide - 1);
  // City data is kept in 16 x 16 blocks of 8 x 8 cells: cell (20, 9) lies in block 1 x 16 + 2 =
  // 18. Cells off the map use the nearest block at the edge.
  const std::size_t block = static_cast<std::size_t>(cy / 8) * 16 + static_cast<std::size_t>(cx / 8);
  const int big_a = net.city.a[block];
  const int big_b = net.city.b[block];
  const unsigned h = std::min<unsigned>(state.hour, 23);
  const int p = static_cast<std::int8_t>(ProfileTable::u8(net.tables, kProfile1 + h));
  const int q = static_cast<std::int8_t>(ProfileTable::u8(net.tables, kProfile2 + h));
  const int e = p * ((big_b & 15) + (big_b >> 4));
  const int g = q * (big_a & 15);
  const int a = big_a >> 4;
  // The day type decides which part counts in full. With p 2, q 3, a 8, e 6 and g 6, a non-zero
  // day type gives 40 + 1 + 1 = 42 and day type 0 gives 3 + 4 + 6 + 6 = 19. Each term is divided
  // on its own, so merging them would change the rounding.
  if (state.day_type != 0) return (p + q) * a + e / 5 + g / 5;
  return a * p / 5 + a * q / 5 + e + g;
}

std::int16_t demand(const Network& net, const GameState& state, int x, int y) {
  return static_cast<std::int16_t>(demand_product(net, state, x, y) / 20);
}

// Leaves out the divisions by 4 and 20, so it is about 80 times as fine as demand and shows
// differences that demand rounds away: 23 x 50 = 1150 against 13.
std::int32_t demand_fine(const Network& net, const GameState& state, int x, int y) {
  return (state.economy_index / 10 + 13) * static_cast<std::int16_t>(demand_sum(net, state, x, y));
}

// A slot outside the vehicle table still books to the economy, just without a vehicle total. The
// daily total has 16 bits and wraps.
void vehicle_book_income(Network& net, GameState& state, unsigned slot, Category category, std::int32_t value) {
  economy::book_income(state, category, value);
  if (slot < kVehicleSlots) {
    Vehicle& v = net.vehicles[slot];
    v.income_today = static_cast<std::uint16_t>(v.income_today + static_cast<std::uint32_t>(value));
  }
}

void vehicle_book_expense(Network& net, GameState& state, unsigned slot, Category category, std::int32_t value) {
  economy::book_expense(state, category, value);
  if (slot < kVehicleSlots) {
    Vehicle& v = net.vehicles[slot];
    v.cost_today = static_cast<std::uint16_t>(v.cost_today + static_cast<std::uint32_t>(value));
  }
}

namespace {

// One turn of the vehicle in `slot` (0..61), with its lookups answered by the index, which is
// brought up to date only once the vehicle is about to move.
void step(Network& net, GameState& state, unsigned slot, MoveIndex& index) {
  Vehicle& v = net.vehicles[slot];
  if (v.model == 0 || !v.on_map()) return;
  // A set bit means the vehicle rests in that month, with bit 2 for March. Its countdowns stand
  // still too, so a stop resumes where it left off.
  if (state.month >= 1 && state.month <= 12 && ((unsigned{v.month_mask} >> (state.month - 1)) & 1u) != 0) return;

  // The turn on which the countdown reaches 0 is still spent standing; movement can start on the
  // next one.
  if (v.countdown != 0) {
    --v.countdown;
    const bool in_portal = (v.flags & Vehicle::kInPortal) != 0;
    if (v.countdown == 0) {
      if (!in_portal && sim::detail::hooked(net.rules, HookId::vehicle_departed))
        hooks::queue_event(*net.rules.hooks, HookId::vehicle_departed, {slot, v.station, v.load});
    } else if (v.countdown == 3 && !is_goods_model(v.model) && !in_portal) {
      // Boarding happens once per stop, three turns before the end. A countdown that starts at
      // three or less does not pass through this branch.
      board(net, state, slot);
    }
    return;
  }
  if (v.speed_countdown != 0) {
    --v.speed_countdown;
    return;
  }
  // A delay of 2 lets the vehicle act on every third turn. It is set before the way is checked, so
  // a blocked vehicle also waits before it tries again.
  v.speed_countdown = v.speed_delay;
  index.catch_up(net);

  const bool rail = is_rail_model(v.model);
  FirstStep first;
  if (rail) first = close_crossings_ahead(net, slot, index);

  Position p = head_position(v);
  int r = first.result;
  // Saves a second lookup when the look-ahead result still holds; buses have no first step and
  // take the other branch.
  if (first.reusable)
    p = first.pos;
  else
    r = detail::follow_with(net, slot, p, FollowMode::move, &index);
  // Turning round at a dead end uses up the turn.
  if (r == kNoWay) {
    reverse(net, slot);
    return;
  }
  if (r != kFollowOk && r != kPortal) {
    // The news item goes out only for a vehicle blocked during hour 8, and then not again until
    // news_weekly has cleared the flag.
    if (state.hour == 8 && !net.news3_shown) {
      sim::detail::raise(net.news, net.rules, Event{EventKind::transport_news, 3, static_cast<std::int32_t>(slot)});
      net.news3_shown = true;
      net.news3_countdown = kNews3Countdown;
    }
    v.state = VehicleState::blocked;
    ++net.counters.blocked_turns;
    VLK_LOG_TRACE("transport", "slot {} blocked ({}) at ({}, {})", slot, r, v.cars[0].x, v.cars[0].y);
    return;
  }

  bool cost_booked = false;
  ++v.run_counter;
  // The interval counts completed moves, not turns, so standing or blocked vehicles do not add to
  // it.
  if (v.run_counter == net.rules.params.running_cost_interval) {
    v.run_counter = 0;
    book_running_cost(net, state, slot);
    cost_booked = true;
  }

  const unsigned n = v.n();
  // The tail car has to be copied before the shift overwrites it; its cell is needed at the end to
  // reopen a crossing.
  const Car left = v.cars[n - 1];
  // The ranges overlap and move towards the end, so the copy must run backwards. Cars and
  // directions shift together to keep their indices matched.
  std::copy_backward(v.cars.begin(), v.cars.end() - 1, v.cars.end());
  std::copy_backward(v.dirs.begin(), v.dirs.end() - 1, v.dirs.end());
  v.cars[0] = Car{static_cast<std::uint8_t>(p.x), static_cast<std::uint8_t>(p.y), p.level};
  v.dirs[0] = static_cast<std::uint8_t>(p.d);
  v.state = VehicleState::running;
  ++net.counters.moves;

  if (r == kPortal) {
    portal_arrival(net, state, slot);
  } else {
    v.flags &= static_cast<std::uint8_t>(~Vehicle::kInPortal);
    int stop = -1;
    if (is_bus_slot(slot)) {
      // Buses stop only when heading in an odd direction.
      if ((v.dirs[0] & 1u) != 0) stop = index.bus_stop_at(v.cars[0]);
    } else {
      // A train stops when all its cars point the same odd way and its middle car is on the
      // station: car 1 of four, car 2 of five.
      const unsigned middle = (n - 1) / 2;
      const std::uint8_t d = v.dirs[middle];
      const bool straight = std::all_of(v.dirs.begin(), v.dirs.begin() + n, [d](std::uint8_t x) { return x == d; });
      if (straight && (d & 1u) != 0) stop = index.train_station_at(v.cars[middle]);
    }
    if (stop >= 0) station_stop(net, state, slot, static_cast<unsigned>(stop), cost_booked);
  }

  // Comes after the arrival code, which may have reversed the vehicle.
  update_sprite_codes(net, slot, false);
  if (rail) {
    const int level = left.level & 15;
    const std::uint8_t t = net.map.track_sprite(left.x, left.y, level);
    // The tail has just left this cell. 0x89 goes back to 0x85 and 0x8B to 0x87, undoing
    // close_crossings_ahead.
    if (track_kind(net.tables, t) == 13) {
      VLK_LOG_TRACE("transport", "slot {} reopens crossing ({}, {}) L{}", slot, left.x, left.y, level);
      net.map.set_track_sprite(left.x, left.y, level, static_cast<std::uint8_t>((t & 3) | 0x84));
    }
  }
}

}  // namespace

// The index is told about the vehicle even if it did not move, so later vehicles that share the
// index see its current state.
void vehicle_step(Network& net, GameState& state, unsigned slot, MoveIndex& index) {
  if (slot >= kVehicleSlots) {
    VLK_LOG_ERROR("transport", "vehicle_step: slot {} outside 0..61", slot);
    return;
  }
  step(net, state, slot, index);
  index.vehicle_changed(net, slot);
}

// Builds a whole index for one step; to step many vehicles, share one through the other overload.
void vehicle_step(Network& net, GameState& state, unsigned slot) {
  MoveIndex index(net);
  vehicle_step(net, state, slot, index);
}

void daily_reset(Network& net) {
  for (Vehicle& v : net.vehicles) {
    v.income_today = 0;
    v.cost_today = 0;
  }
  // Zero is what board reads as no boarding yet today, so each stop starts the day with its full
  // share of passengers.
  for (StopTable* table : {&net.stations, &net.bus_stops})
    for (std::size_t i = 0; i < table->count(); ++i) table->set_byte(i, kLastBoarding, 0);
}

void monthly_reset(Network& net) {
  for (StopTable* table : {&net.stations, &net.bus_stops})
    for (std::size_t i = 0; i < table->count(); ++i)
      for (std::size_t b = kStatPassengers; b < kStatFreight + 2; ++b) table->set_byte(i, b, 0);
}

// Counts down while the news item is marked as shown and allows it again on the step from 1 to 0.
void news_weekly(Network& net) {
  if (!net.news3_shown || net.news3_countdown == 0) return;
  const std::uint8_t was = net.news3_countdown--;
  if (was == 1) net.news3_shown = false;
}

void sync_economy(const Network& net, GameState& state) {
  for (std::size_t i = 0; i < state.stations.size() && i < net.stations.count(); ++i) {
    auto& s = state.stations[i];
    s.active = net.stations.active(i);
    s.byte3 = net.stations.byte(i, 3);
    s.word3a = static_cast<std::uint16_t>(net.stations.byte(i, 58) | net.stations.byte(i, 59) << 8);
  }
  for (std::size_t i = 0; i < state.bus_stops.size() && i < net.bus_stops.count(); ++i) {
    state.bus_stops[i].active = net.bus_stops.active(i);
    state.bus_stops[i].byte3 = net.bus_stops.byte(i, 3);
  }
  // Records are packed: the two project slots are skipped, so from the first of them on a record's
  // index is lower than its slot number.
  std::size_t entry = 0;
  for (std::size_t s = 0; s < kVehicleSlots && entry < state.vehicle_records.size(); ++s) {
    if (s == kProjectSlot[0] || s == kProjectSlot[1]) continue;
    state.vehicle_records[entry++] = VehicleSlot{net.vehicles[s].model, net.vehicles[s].cars_n};
  }
}

// Returns how much of q is left over, so q itself means that nothing happened. Sprites 251 to 254
// are piles of 1 to 4 units.
int stock_level(Network& net, int x, int y, int level, int q, bool take) {
  if (!MapLayers::inside(x, y) || level < 0 || level >= static_cast<int>(MapLayers::kDrLevels)) return q;
  const std::uint8_t cell = net.map.cell_sprite(x, y, level);
  const std::uint8_t t = net.map.track_sprite(x, y, level);
  const bool pile = t >= 251 && t <= 254;
  std::uint8_t next = t;
  int rest = q;
  if (take) {
    if ((cell != 1 && cell != 11) || !pile) return q;
    const int s = t - 250;
    // Taking 2 from a pile of 3 leaves sprite 251 and nothing over; taking 4 removes the pile and
    // leaves 1 over. An exact match also removes it, so sprite 250 is not written.
    if (s > q) {
      next = static_cast<std::uint8_t>(250 + s - q);
      rest = 0;
    } else {
      next = MapLayers::kNoSprite;
      rest = q - s;
    }
  } else {
    if (cell != 1) return q;
    if (t == MapLayers::kNoSprite) {
      next = static_cast<std::uint8_t>(250 + std::min(q, 4));
      rest = q - std::min(q, 4);
    } else if (pile) {
      // A pile holds at most 4: adding 4 to a pile of 3 gives sprite 254 and 3 left over.
      const int total = t - 250 + q;
      next = static_cast<std::uint8_t>(250 + std::min(total, 4));
      rest = total - std::min(total, 4);
    } else {
      return q;
    }
  }
  // The map can refuse the change when the track catalogue is full; reporting all of q as left
  // over keeps the units with the caller.
  if (!net.map.set_track_sprite(x, y, level, next)) return q;
  return rest;
}

// Returns the part of amount that found no pile to take from or no room to be put down, after
// searching outwards so that near cells are used first.
int material_exchange(Network& net, int x, int y, int level, int amount, bool take) {
  Cell c{x, y};
  int dir = 1;
  // The path is a square spiral with legs of 1, 1, 2, 2 and so on up to 18, turning a quarter
  // after each. That makes at most 342 cells, and the starting cell itself is not tested. Steps
  // off the map are still walked, which keeps the spiral in shape.
  for (int len = 1; len <= 18; ++len) {
    for (int leg = 0; leg < 2; ++leg) {
      for (int s = 0; s < len; ++s) {
        c = neighbour(net.tables, c.x, c.y, dir);
        if (!MapLayers::inside(c.x, c.y)) continue;
        const int part = std::min(amount, 4);
        // A station above level 2 works with piles on the ground and on level 2, a lower one with
        // its own level and the next.
        const int first = level > 2 ? net.map.ground_level(c.x, c.y) : level;
        const int second = level > 2 ? 2 : level + 1;
        int left = stock_level(net, c.x, c.y, first, part, take);
        if (left > 0) left = stock_level(net, c.x, c.y, second, left, take);
        // Only what the two levels really handled is subtracted; the rest carries on to the next
        // cell.
        amount -= part - left;
        if (amount <= 0) return amount;
      }
      dir = (dir + 2) & 7;
    }
  }
  return amount;
}

}  // namespace vlk::sim::transport

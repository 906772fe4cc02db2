/*
 * Steps vehicles through vehicle_step one turn at a time and checks what each turn does to
 * positions, loads, money, statistics, news and hook events. Most tests lay out track, stops and
 * vehicles on the line fixture, build a Network from it and then step a chosen slot. Order
 * matters: paint and records must be in place before the network is built, while rule flags, hooks
 * and table edits belong on the built network. Expected amounts follow integer arithmetic, so
 * divisions drop their remainders. The last test runs a whole busy day and compares two ways of
 * following the track.
 */
#include <gtest/gtest.h>

#include <vlk/sim/hooks.hpp>
#include <vlk/sim/transport/movement.hpp>
#include <vlk/sim/transport_fixtures.hpp>

#include <vlk/testing/support.hpp>
#include "transport/route_internal.hpp"
#include "transport/table_reads.hpp"

namespace vlk::sim::transport {
namespace {

using fixtures::saw;

namespace fx = fixtures;
namespace sp = fixtures::sprite;

// First index into the income and expense arrays. A booking under the wrong category would not
// show in cash alone, so several tests check both.
constexpr std::size_t kTrains = 0;
constexpr std::size_t kBuses = 1;

// City data is held per block of 8 x 8 cells, 16 blocks to a row: cell (30, 31) falls in block 3 x
// 16 + 3 = 51. The division must come first, as 31 / 8 x 16 is 48 and not 62.
std::size_t block_of(Cell c) { return static_cast<std::size_t>(c.y / 8) * 16 + static_cast<std::size_t>(c.x / 8); }

// Car coordinates are bytes, so the cell has to lie within 0..255 for the car to stand where the
// test wants it.
Car car_on(Cell c, std::uint8_t level = 0) {
  return Car{static_cast<std::uint8_t>(c.x), static_cast<std::uint8_t>(c.y), level};
}

// Car 0 leads, also after a reversal, when the old tail becomes car 0.
Cell head_cell(const Network& net, unsigned slot) {
  return Cell{net.vehicles[slot].cars[0].x, net.vehicles[slot].cars[0].y};
}

// A working day at 10:00.
GameState working_day() {
  GameState s;
  s.hour = 10;
  return s;
}

// Bookings add up in this entry, so tests with several cases start each one from a new GameState
// or expect running totals.
std::int32_t income(const GameState& s, std::size_t category) { return s.income[category][0][0]; }
std::int32_t expense(const GameState& s, std::size_t category) { return s.expense[category][0][0]; }

// A mod runtime for tests: filters multiply by a factor, events are only queued.
class ScriptedHooks : public ModHooks {
 public:
  // With 1, filtered values pass unchanged, so tests that only watch events can leave it alone.
  std::int64_t factor = 1;
  std::int64_t run_filter(HookId, std::int64_t value, std::span<const std::int64_t>, const GameState&) override {
    return value * factor;
  }
  // Empty because the tests look at queued() right after a step instead of letting events act.
  void run_event(const HookEvent&, const GameState&, EffectSink&) override {}
};

class TransportMovement : public ::testing::Test {
 protected:
  // Steps `slot` `turns` times.
  void steps(unsigned slot, int turns) {
    for (int i = 0; i < turns; ++i) vehicle_step(net, state, slot);
  }
  // Replaces the whole network: rule flags, hook pointers and vehicle edits made earlier are lost,
  // and records added to the line later stay out until the next call.
  void load() { net = line.network(); }

  fx::Line line;
  Network net;
  GameState state = working_day();
};

// The train starts with its head on cell 10 and its tail on cell 8. The platform is cell 22;
// twelve steps bring the head there without an arrival, because the middle car is the one that has
// to reach it.
TEST_F(TransportMovement, TrainRunsCellByCellStopsAndEarnsItsFare) {
  line.train(0, 10, 3);
  load();
  Vehicle& v = net.vehicles[0];
  v.load = 30;
  v.last_x = static_cast<std::uint8_t>(line.cells[5].x);  // came from station A
  v.last_y = static_cast<std::uint8_t>(line.cells[5].y);
  const std::int64_t cash = state.cash;

  for (unsigned i = 1; i <= 12; ++i) {
    vehicle_step(net, state, 0);
    ASSERT_EQ(head_cell(net, 0), line.cells[10 + i]) << i;
    EXPECT_EQ((Cell{v.cars[2].x, v.cars[2].y}), line.cells[8 + i]) << i;
    EXPECT_EQ(v.dirs[0], 3);
    EXPECT_EQ(v.state, VehicleState::running);
  }
  EXPECT_EQ(net.counters.arrivals, 0u);
  // The 13th move brings the middle car onto station B's platform.
  vehicle_step(net, state, 0);
  EXPECT_EQ(head_cell(net, 0), line.cells[23]);
  EXPECT_EQ(v.state, VehicleState::stop_short);
  EXPECT_EQ(v.countdown, 6);
  EXPECT_EQ(v.station, 1);
  EXPECT_EQ(net.counters.arrivals, 1u);
  EXPECT_EQ(net.counters.moves, 13u);
  // The last stop is stored as station B's anchor, cell 21, from which the next fare is measured.
  EXPECT_EQ(v.last_x, line.cells[21].x);
  EXPECT_EQ(v.last_y, line.cells[21].y);
  // From A's anchor (22, 15) to B's (30, 31): 24 cells, factor entry 6 = 68, m = 68 / 5 / 4 = 3.
  // Revenue 100 x 3 x 30 / 100 = 90, booked 90 / 4 = 22; B's revenue statistic takes the 90.
  EXPECT_EQ(v.load, 0);
  EXPECT_EQ(income(state, kTrains), 22);
  EXPECT_EQ(expense(state, kTrains), 3);  // the tenth move booked the running cost of 3 cars
  EXPECT_EQ(state.cash, cash + 22 - 3);
  EXPECT_EQ(v.income_today, 22);
  // A load of 30 adds 60 at offset 4 but 30 at offset 6, so a mix-up of the two would show.
  EXPECT_EQ(net.stations.stat(1, 4), 60);
  EXPECT_EQ(net.stations.stat(1, 6), 30);
  EXPECT_EQ(net.stations.stat(1, 8), 90);

  // Six turns at the stop (boarding at 3, nobody lives here), then on.
  steps(0, 6);
  EXPECT_EQ(head_cell(net, 0), line.cells[23]);
  EXPECT_EQ(v.countdown, 0);
  EXPECT_EQ(net.counters.boardings, 1u);
  // Byte 33 keeps the hour of the last boarding, even if nobody got on; the next boarding counts
  // its hours from there.
  EXPECT_EQ(net.stations.byte(1, 33), 10);
  // The countdown reached 0 on the sixth turn with the train still standing. Only a turn that
  // begins at 0 moves it.
  vehicle_step(net, state, 0);
  EXPECT_EQ(head_cell(net, 0), line.cells[24]);
}

// From cell 22 the first step is the arrival. The trip earns 90 and books 90 / 4 = 22; with the
// flag set, the stop's revenue statistic takes the booked 22 instead of the 90.
TEST_F(TransportMovement, StationRevenueStatisticFix) {
  line.train(0, 22, 3);
  load();
  net.rules.fix.station_revenue_stat = true;
  net.vehicles[0].load = 30;
  net.vehicles[0].last_x = static_cast<std::uint8_t>(line.cells[5].x);
  net.vehicles[0].last_y = static_cast<std::uint8_t>(line.cells[5].y);
  vehicle_step(net, state, 0);
  EXPECT_EQ(income(state, kTrains), 22);
  EXPECT_EQ(net.stations.stat(1, 8), 22);
}

// An hour of waiting is 6 turns: it has 312 sub-ticks and a slot gets one turn in 52. Nibble 3 at
// 10:104 means 3:00 the next day, so 17 x 6 = 102 turns less 104 / 52 = 2 gives 100. At 10:311 the
// wait for 11:00 is 6 - 5 = 1. The pm bit adds twelve hours, so 5 with pm at 5:00 waits 12 x 6 =
// 72.
TEST_F(TransportMovement, StopLengthsFollowTheTimetable) {
  struct Case {
    int nibble;
    int pm;
    std::uint16_t hour;
    std::uint16_t sub_tick;
    bool cost_this_turn;
    bool fix;
    int countdown;
    VehicleState state;
  };
  // Nibble 14 names no hour and gives the plain stop of 6 turns. The rows for 12 and 13 appear
  // without the flag and with it; with it both get the same 6 turns as 14.
  const std::vector<Case> cases{
      {14, 0, 10, 0, false, false, 6, VehicleState::stop_short},
      {5, 0, 5, 0, false, false, 144, VehicleState::stop_long},  // the time is now: a whole day
      {5, 1, 5, 0, false, false, 72, VehicleState::stop_long},
      {3, 0, 10, 104, false, false, 100, VehicleState::stop_long},
      {11, 0, 10, 311, false, false, 1, VehicleState::stop_short},
      {13, 0, 10, 0, true, false, 231, VehicleState::stop_long},
      {12, 0, 10, 0, false, false, 0, VehicleState::stop_short},
      {13, 0, 10, 0, true, true, 6, VehicleState::stop_short},
      {12, 0, 10, 0, false, true, 6, VehicleState::stop_short},
  };
  for (const Case& c : cases) {
    fx::Line l;
    l.train(0, 22, 3);
    Network n = l.network();
    n.rules.fix.schedule_12_13 = c.fix;
    // After the stop come turn, nibble and pm, whereas StopFields lists turn, pm and nibble.
    // Swapped integers would still compile.
    ASSERT_TRUE(set_stop_fields(n, 0, 1, 0, c.nibble, c.pm));
    // A counter of 9 makes the arriving move the tenth, so running costs are booked in the same
    // turn that sets the countdown.
    if (c.cost_this_turn) n.vehicles[0].run_counter = 9;
    GameState s = working_day();
    s.hour = c.hour;
    s.sub_tick = c.sub_tick;
    vehicle_step(n, s, 0);
    EXPECT_EQ(n.vehicles[0].countdown, c.countdown) << c.nibble << " at " << c.hour << ":" << c.sub_tick;
    EXPECT_EQ(n.vehicles[0].state, c.state) << c.nibble << " at " << c.hour << ":" << c.sub_tick;
    EXPECT_EQ(n.counters.arrivals, 1u);
  }
  // Nibble 15: the train passes.
  line.train(0, 22, 3);
  load();
  ASSERT_TRUE(set_stop_fields(net, 0, 1, 0, 15, 0));
  // The load shows that passing exchanges nothing; an arrival would have set it to 0.
  net.vehicles[0].load = 30;
  vehicle_step(net, state, 0);
  EXPECT_EQ(net.counters.arrivals, 0u);
  EXPECT_EQ(net.vehicles[0].state, VehicleState::running);
  EXPECT_EQ(net.vehicles[0].load, 30);
}

// Boarding replaces the load instead of adding to it, which is why the train drops from 20 units
// to 7 at its second boarding. One unit stands for ten passengers: 200 make 20 units, 71 make 7.
TEST_F(TransportMovement, BoardingTakesTheDemandSinceTheLastBoarding) {
  line.train(0, 23, 5);
  load();
  const Cell head = head_cell(net, 0);
  // Demand is looked up for the block of the given cell, so both city bytes must be filled in the
  // head's own block.
  net.city.a[block_of(head)] = 0xFF;
  net.city.b[block_of(head)] = 0xFF;
  // sum = 15 x 40 / 5 + 15 x 10 / 5 + 40 x 30 + 10 x 15 = 1500; V = 23 x 375 = 8625; W = 431.
  EXPECT_EQ(demand_sum(net, state, head.x, head.y), 1500);
  // The sum is scaled in steps: 1500 / 4 = 375, times 23 is 8625, and 8625 / 20 = 431. demand_fine
  // leaves the divisions out and gives 34500.
  EXPECT_EQ(demand(net, state, head.x, head.y), 431);
  EXPECT_EQ(demand_fine(net, state, head.x, head.y), 23 * 1500);
  Vehicle& v = net.vehicles[0];
  auto board_now = [&] {
    // Boarding happens on the turn that takes the countdown from 4 to 3, so one step is enough.
    // The station has to be set by hand because no arrival has done it.
    v.countdown = 4;
    v.station = 1;
    vehicle_step(net, state, 0);
    EXPECT_EQ(v.countdown, 3);
  };
  board_now();  // F = 12: min(431, 20 x 5 x 2 = 200) = 200 passengers
  EXPECT_EQ(v.load, 20);
  EXPECT_EQ(expense(state, kTrains), 1);  // 2 x 2 / 4
  EXPECT_EQ(v.cost_today, 1);
  EXPECT_EQ(net.stations.byte(1, 33), 10);
  EXPECT_EQ(net.stations.stat(1, 6), 20);
  board_now();  // the same hour: F = 2, 2 x 431 / 12 = 71
  EXPECT_EQ(v.load, 7);
  EXPECT_EQ(net.counters.boardings, 2u);
  state.hour = 15;
  board_now();  // five hours: 5 x 431 / 12 = 179
  EXPECT_EQ(v.load, 17);
  // Clearing the stored hour lets the next boarding fill the train to 20 again, although the last
  // one was in this same hour.
  daily_reset(net);
  EXPECT_EQ(net.stations.byte(1, 33), 0);
  EXPECT_EQ(v.cost_today, 0);
  board_now();
  EXPECT_EQ(v.load, 20);
  // On a holiday the profile weighs the other way: (40 + 10) x 15 + 1200 / 5 + 150 / 5 = 1020.
  state.day_type = 2;
  EXPECT_EQ(demand_sum(net, state, head.x, head.y), 1020);
  // A stop number beyond the table is refused.
  v.countdown = 4;
  v.station = 70;
  vlk::testing::LogCapture log;
  vehicle_step(net, state, 0);
  EXPECT_TRUE(saw(log, "slot 0 boards at stop 70 but the table has 60 records; skipped"));
  // Four boardings came before; the refused turn must not be counted.
  EXPECT_EQ(net.counters.boardings, 4u);
}

TEST_F(TransportMovement, NegativeDemandBoardsNobodyOnlyWithTheFix) {
  struct Case {
    unsigned slot;
    bool fix;
    int load;
  };
  // V = 23 x (-3120 / 4) = -17940: a train reads 12 x (-897) as 54772 and fills up; a bus reads
  // -897 as 64639, halves it and still fills its 12 places.
  for (const Case& c : std::vector<Case>{{0, false, 20}, {0, true, 0}, {30, false, 1}, {30, true, 0}}) {
    fx::Line l;
    if (c.slot == 0) l.train(0, 23, 5);
    else l.records.vehicle(30, fx::model::kBus, {l.cells[23]}, 3);
    Network n = l.network();
    n.rules.fix.signed_demand = c.fix;
    // The profile byte is read as signed, and -100 takes the place of the 40 used above: 15 x -100
    // / 5 + 30 - 100 x 30 + 150 = -3120.
    n.tables.set_u8(kProfile1 + 10, static_cast<std::uint8_t>(-100));
    const Cell head = head_cell(n, c.slot);
    n.city.a[block_of(head)] = 0xFF;
    n.city.b[block_of(head)] = 0xFF;
    GameState s = working_day();
    ASSERT_EQ(demand_sum(n, s, head.x, head.y), -3120);
    n.vehicles[c.slot].countdown = 4;
    vehicle_step(n, s, c.slot);
    // A full train carries 200 passengers, 20 units. The 12 places of the bus give 12 / 10 = 1
    // unit.
    EXPECT_EQ(n.vehicles[c.slot].load, c.load) << c.slot << (c.fix ? " fixed" : "");
  }
}

TEST_F(TransportMovement, BusBoardingCostCategory) {
  for (const bool fix : {false, true}) {
    fx::Line l;
    l.records.vehicle(30, fx::model::kBus, {l.cells[23]}, 3);
    Network n = l.network();
    n.rules.fix.boarding_cost_category = fix;
    // The higher capacity makes demand the limit. With the usual 12 places the load would be 1
    // unit instead of 21.
    n.tables.set_u8(kCapacity + fx::model::kBus, 200);
    const Cell head = head_cell(n, 30);
    n.city.a[block_of(head)] = 0xFF;
    n.city.b[block_of(head)] = 0xFF;
    n.vehicles[30].countdown = 4;
    GameState s = working_day();
    vehicle_step(n, s, 30);
    EXPECT_EQ(n.vehicles[30].load, 21);  // 431 halved: 215 passengers
    // The cost of 1 changes category with the flag. Checking both sides shows that it is booked
    // exactly once.
    EXPECT_EQ(expense(s, kTrains), fix ? 0 : 1);
    EXPECT_EQ(expense(s, kBuses), fix ? 1 : 0);
  }
}

TEST_F(TransportMovement, BusesEarnAtTheirStops) {
  fx::TrackPainter paint(line.files);
  const auto road = fx::run({60, 40}, 3, 10);
  for (const Cell& c : road) paint.put(c, 0, sp::kRoad);
  line.records.bus_stop(0, road[5], 0, 3);  // the stop cell is road[6]
  line.records.vehicle(30, fx::model::kBus, {road[5]}, 3);
  load();
  Vehicle& bus = net.vehicles[30];
  bus.load = 30;
  // Distance is the sum of both axis differences, 8 + 16 = 24, the same as between stations A and
  // B, so m is 3 here too.
  bus.last_x = static_cast<std::uint8_t>(road[5].x - 8);  // 24 cells from the stop's anchor
  bus.last_y = static_cast<std::uint8_t>(road[5].y - 16);
  vehicle_step(net, state, 30);
  EXPECT_EQ(bus.station, 0);
  EXPECT_EQ(bus.countdown, 6);
  // Fare 40 x m 3 x 30 / 100 (the bus revenue divisor) = 36, booked in full.
  EXPECT_EQ(income(state, kBuses), 36);
  EXPECT_EQ(bus.income_today, 36);
  // Buses book the whole fare while trains book a quarter, so here the statistic equals the
  // income.
  EXPECT_EQ(net.bus_stops.stat(0, 8), 36);
  EXPECT_EQ(net.bus_stops.stat(0, 6), 30);
}

TEST_F(TransportMovement, StationStatisticCapFix) {
  for (const bool fix : {false, true}) {
    fx::Line l;
    l.train(0, 22, 3);
    Network n = l.network();
    n.rules.fix.station_stat_cap = fix;
    // 32760 is above the cap of 30000 but still positive in 16 bits; the 60 added for a load of 30
    // carry it past 32767.
    n.stations.set_stat(1, 4, 32760);
    n.vehicles[0].load = 30;
    GameState s = working_day();
    vehicle_step(n, s, 0);
    // 32760 + 60 = 32820, negative in 16 bits: the DOS game stores 0x81 0x34.
    EXPECT_EQ(n.stations.stat(1, 4), fix ? 30000 : 0x8134);
  }
}

// Trains 1 and 3 are never stepped, so trains 0 and 2 stay blocked throughout. Each blocked turn
// is counted, but news needs hour 8 and news3_shown unset; raising it sets that flag until
// news_weekly clears it.
TEST_F(TransportMovement, BlockedTrainsRaiseOneNewsAWeekAtEight) {
  line.train(0, 10, 3);
  line.train(1, 13, 3);  // its tail stands on cell 11
  line.train(2, 18, 2);
  line.train(3, 20, 2);  // its tail stands on cell 19
  load();
  ScriptedHooks hooks;
  hooks.subscribe(HookId::vehicle_blocked, true);
  // The network holds a plain pointer, so hooks must outlive every step taken with it.
  net.rules.hooks = &hooks;
  state.hour = 8;
  vehicle_step(net, state, 0);
  EXPECT_EQ(net.vehicles[0].state, VehicleState::blocked);
  EXPECT_EQ(head_cell(net, 0), line.cells[10]);
  EXPECT_EQ(net.counters.blocked_turns, 1u);
  ASSERT_EQ(net.news.size(), 1u);
  EXPECT_EQ(net.news[0], (Event{EventKind::transport_news, 3, 0}));
  ASSERT_EQ(hooks.queued().size(), 1u);
  EXPECT_EQ(hooks.queued()[0].args[0], 0);
  EXPECT_TRUE(net.news3_shown);
  vehicle_step(net, state, 0);
  // A different train, yet no second item: the flag belongs to the network, not to a vehicle.
  vehicle_step(net, state, 2);
  EXPECT_EQ(net.news.size(), 1u);
  EXPECT_EQ(net.counters.blocked_turns, 3u);
  // A week later the next blocked train makes news again, but only at eight.
  news_weekly(net);
  EXPECT_FALSE(net.news3_shown);
  state.hour = 9;
  vehicle_step(net, state, 2);
  EXPECT_EQ(net.news.size(), 1u);
  state.hour = 8;
  vehicle_step(net, state, 2);
  ASSERT_EQ(net.news.size(), 2u);
  EXPECT_EQ(net.news[1].b, 2);
}

TEST_F(TransportMovement, TrainsReverseAtBuffersStopsAndDeadEnds) {
  // At the buffer the train turns round without moving.
  line.train(0, 28, 2);
  // A two-car train stopping two cells before the buffer's neighbour looks ahead and turns.
  line.records.station(2, line.cells[25], 0, 3, 0x0001);
  line.train(1, 25, 2);
  load();
  vehicle_step(net, state, 0);
  const Vehicle& v = net.vehicles[0];
  // Reversing swaps the order of the cars, so the head goes from cell 28 to 27 although no car has
  // moved and the move counter stays 0. The opposite direction is four further on: 3 becomes 7.
  EXPECT_EQ(head_cell(net, 0), line.cells[27]);
  EXPECT_EQ((Cell{v.cars[1].x, v.cars[1].y}), line.cells[28]);
  EXPECT_EQ(v.dirs[0], 7);
  EXPECT_EQ(v.flags & Vehicle::kReversed, Vehicle::kReversed);
  EXPECT_EQ(net.counters.moves, 0u);
  vehicle_step(net, state, 0);
  EXPECT_EQ(head_cell(net, 0), line.cells[26]);

  // With its flags cleared train 0 is off the map, and its cars on cells 26 and 27 no longer block
  // train 1.
  net.vehicles[0].flags = 0;  // out of the way
  vehicle_step(net, state, 1);
  EXPECT_EQ(net.vehicles[1].station, 2);
  EXPECT_EQ(head_cell(net, 1), line.cells[25]);  // reversed at once: the old tail leads
  EXPECT_EQ(net.vehicles[1].dirs[0], 7);
  EXPECT_EQ(net.counters.reversals, 2u);
}

TEST_F(TransportMovement, TurnBitReversesAtTheStop) {
  line.train(0, 22, 3);
  load();
  // Sets the turn bit only; the two -1 arguments leave nibble and pm as they are.
  ASSERT_TRUE(set_stop_fields(net, 0, 1, 1, -1, -1));
  vehicle_step(net, state, 0);
  EXPECT_EQ(net.counters.arrivals, 1u);
  EXPECT_EQ(net.counters.reversals, 1u);
  // The move puts the cars on 23, 22 and 21, then the swap leaves the old tail on 21 in front.
  EXPECT_EQ(head_cell(net, 0), line.cells[21]);
  EXPECT_EQ(net.vehicles[0].dirs[0], 7);
}

// Costs are booked on every tenth move, when run_counter returns from 9 to 0. Train 0 makes 12
// moves in all and ends with its head on cell 22, one short of its arrival at station B, so no
// stop or fare disturbs the sums.
TEST_F(TransportMovement, RunningCostsEveryTenMoves) {
  line.train(0, 10, 3);
  fx::TrackPainter paint(line.files);
  const auto road = fx::run({60, 40}, 3, 10);
  for (const Cell& c : road) paint.put(c, 0, sp::kRoad);
  line.records.vehicle(30, fx::model::kBus, {road[1]}, 3);
  load();
  net.vehicles[30].run_counter = 9;
  vehicle_step(net, state, 30);
  EXPECT_EQ(expense(state, kBuses), 4);  // 1 car x 4
  EXPECT_EQ(net.vehicles[30].cost_today, 4);
  net.vehicles[0].run_counter = 9;
  vehicle_step(net, state, 0);
  EXPECT_EQ(net.vehicles[0].run_counter, 0);
  EXPECT_EQ(expense(state, kTrains), 3);  // 3 cars x 1 x 4 / 4
  EXPECT_EQ(net.vehicles[0].cost_today, 3);
  steps(0, 9);
  EXPECT_EQ(expense(state, kTrains), 3);
  vehicle_step(net, state, 0);
  EXPECT_EQ(expense(state, kTrains), 6);

  ScriptedHooks hooks;
  hooks.factor = 10;
  hooks.subscribe(HookId::vehicle_running_cost, true);
  net.rules.hooks = &hooks;
  net.vehicles[0].run_counter = 9;
  vehicle_step(net, state, 0);
  // The filter turns the new booking of 3 into 30; the 6 already booked stay as they are.
  EXPECT_EQ(expense(state, kTrains), 36);
}

TEST_F(TransportMovement, TrainsCloseCrossingsAheadAndReopenThemBehind) {
  fx::TrackPainter paint(line.files);
  paint.put(line.cells[14], 0, sp::kCrossingOpen);
  line.train(0, 11, 2);
  load();
  auto crossing = [&] { return net.map.track_sprite(line.cells[14].x, line.cells[14].y, 0); };
  vehicle_step(net, state, 0);  // looks three cells ahead
  EXPECT_EQ(crossing(), sp::kCrossingClosed);
  // The two cars now stand on 15 and 14, so the crossing has to be closed still. It may open only
  // when the tail reaches 15.
  steps(0, 3);  // head on cell 15, the last car on the crossing
  EXPECT_EQ(crossing(), sp::kCrossingClosed);
  vehicle_step(net, state, 0);  // the last car leaves it
  EXPECT_EQ(crossing(), sp::kCrossingOpen);
  EXPECT_EQ(head_cell(net, 0), line.cells[16]);
}

TEST_F(TransportMovement, VehiclesDrainIntoPortalsAndComeBack) {
  fx::TrackPainter paint(line.files);
  // Without its buffer sprite cell 29 acts as a portal: the train runs off the map there instead
  // of turning round on cell 28.
  paint.put(line.cells[29], 0, sp::kNone);
  line.train(0, 27, 2);
  line.train(1, 3, 3, fx::model::kGoods);
  load();
  ScriptedHooks hooks;
  hooks.subscribe(HookId::vehicle_departed, true);
  net.rules.hooks = &hooks;
  Vehicle& v = net.vehicles[0];
  steps(0, 2);  // head onto the portal cell
  EXPECT_EQ(head_cell(net, 0), line.cells[29]);
  EXPECT_EQ(net.counters.portal_arrivals, 0u);
  steps(0, 2);  // the last car follows, then the train is gone
  EXPECT_EQ(net.counters.portal_arrivals, 1u);
  EXPECT_EQ(v.flags & Vehicle::kInPortal, Vehicle::kInPortal);
  // The longest wait a byte can hold. Size class 1 would give 128 / 2 + 127 = 191.
  EXPECT_EQ(v.countdown, 255);  // 128 / (size class 0 + 1) + 127
  EXPECT_EQ(v.load, 2);         // nobody lives here: the capacity 20 / 10
  EXPECT_EQ(v.last_x, line.cells[29].x);
  EXPECT_EQ(v.dirs[0], 7);
  // The countdown passes 3 and reaches 0 on the way, the turns that board and depart at an
  // ordinary stop, so both must be seen not to happen.
  steps(0, 255);  // no boarding, no departure inside the portal
  EXPECT_EQ(v.countdown, 0);
  EXPECT_EQ(net.counters.boardings, 0u);
  EXPECT_TRUE(hooks.queued().empty());
  vehicle_step(net, state, 0);
  EXPECT_EQ(head_cell(net, 0), line.cells[28]);
  EXPECT_EQ(v.flags & Vehicle::kInPortal, 0);

  // Goods trains swap their load in a portal, without money.
  const std::int64_t cash = state.cash;
  Vehicle& goods = net.vehicles[1];
  goods.flags |= Vehicle::kGoods;
  // All three cars stand on the portal cell, so the next step takes the train in at once.
  goods.cars = {car_on(line.cells[29]), car_on(line.cells[29]), car_on(line.cells[29])};
  goods.load = 0;
  net.vehicles[0].flags = 0;
  vehicle_step(net, state, 1);
  EXPECT_EQ(goods.load, 2);
  // Undoing the portal state by hand, with direction 3 leading off the line, makes the same train
  // arrive again without the long wait. This time it comes loaded and leaves with 0.
  goods.flags &= static_cast<std::uint8_t>(~Vehicle::kInPortal);
  goods.countdown = 0;
  goods.dirs.fill(3);
  vehicle_step(net, state, 1);
  EXPECT_EQ(goods.load, 0);
  EXPECT_EQ(state.cash, cash);
  EXPECT_EQ(net.counters.portal_arrivals, 3u);
}

// SetUp fills only the files and records, so a test can still paint piles before arrive() builds
// the network from them.
class TransportFreight : public TransportMovement {
 protected:
  // A goods train of four cars (three wagons) one move before station B; piles around the
  // platform on the two first cells of the spiral.
  void SetUp() override {
    world::fixtures::set_db_sprite(line.files, 9, 0, 1);  // cell row 9: sprite 1 at level 0
    pile_a = fx::step(line.cells[fx::Line::kPlatformB], 1);
    pile_b = fx::step(pile_a, 3);  // the spiral's second cell
    for (const Cell& c : {pile_a, pile_b}) world::fixtures::set_cell_type(line.files, c.x, c.y, 9);
    line.train(0, 22, 4, fx::model::kGoods);
  }
  // Each call builds a new network, which puts the piles back to what the files hold and drops
  // flags, table edits and pick-up records; set those afterwards. The money in state is kept. The
  // last stop is shifted along y alone from station B's anchor, so the argument is the whole
  // distance.
  void arrive(int load, int last_distance_cells = 0) {
    net = line.network();
    Vehicle& v = net.vehicles[0];
    v.flags |= Vehicle::kGoods;
    v.load = static_cast<std::uint8_t>(load);
    v.last_x = static_cast<std::uint8_t>(line.cells[21].x);
    v.last_y = static_cast<std::uint8_t>(line.cells[21].y - last_distance_cells);
  }
  // Sprites 251 to 254 stand for one to four units and 255 for an empty cell.
  std::uint8_t pile(Cell c) const { return net.map.track_sprite(c.x, c.y, 0); }

  Cell pile_a;
  Cell pile_b;
};

TEST_F(TransportFreight, EmptyTrainLoadsFromThePiles) {
  fx::TrackPainter paint(line.files);
  paint.put(pile_a, 0, 252);  // 2 units
  paint.put(pile_b, 0, 254);  // 4 units
  arrive(0);
  vehicle_step(net, state, 0);
  // Three wagons hold one unit each. The first pile gives its 2 and is gone; the second gives 1
  // and drops from 4 units to 3, sprite 253.
  EXPECT_EQ(net.vehicles[0].load, 3);
  EXPECT_EQ(pile(pile_a), 255);
  EXPECT_EQ(pile(pile_b), 253);
  EXPECT_EQ(expense(state, kTrains), 1);  // 3 x 2 / 4
  EXPECT_EQ(net.stations.stat(1, 10), 3);
  EXPECT_EQ(net.stations.stat(1, 4), 3);
  EXPECT_EQ(net.counters.freight_transfers, 1u);
}

// The product is divided by 150 and then by 4: 11700 / 150 = 78, 78 / 4 = 19. At a fare of 300 it
// stays below 65536, so the flag changes nothing there.
TEST_F(TransportFreight, DeliveriesPayByDistanceAndTheFreightIncomeFix) {
  struct Case {
    std::uint16_t fare;
    bool fix;
    std::int32_t paid;
  };
  // Distance 24: f = 68 / 5 = 13. 13 x 3 x 300 = 11700 -> 78 -> 19; with a fare of 2000 the
  // product 78000 wraps to 12464 -> 83 -> 20 unless fixed: 520 -> 130.
  for (const Case& c : std::vector<Case>{{300, false, 19}, {300, true, 19}, {2000, false, 20}, {2000, true, 130}}) {
    arrive(3, 24);
    net.rules.fix.freight_income = c.fix;
    // Fares are 16-bit words, hence two bytes per model.
    net.tables.set_u16(kFare + 2 * fx::model::kGoods, c.fare);
    state = working_day();
    vehicle_step(net, state, 0);
    EXPECT_EQ(net.vehicles[0].load, 0);
    EXPECT_EQ(pile(pile_a), 253);  // three units put down
    EXPECT_EQ(income(state, kTrains), c.paid) << c.fare << (c.fix ? " fixed" : "");
  }
  // Nothing exchanged: the revenue statistic gets 0 added, which the DOS arithmetic caps.
  arrive(0);
  // 31000 is still positive in 16 bits, so even adding 0 brings it down to the cap.
  net.stations.set_stat(1, 8, 31000);
  vehicle_step(net, state, 0);
  EXPECT_EQ(net.vehicles[0].load, 0);
  EXPECT_EQ(net.stations.stat(1, 8), 30000);
}

TEST_F(TransportFreight, StopControlKeepsLoadsAndPaysFromThePickUp) {
  fx::TrackPainter paint(line.files);
  paint.put(pile_a, 0, 254);
  auto controlled_stop = [&](int load, std::uint8_t setting) {
    arrive(load);
    net.rules.tweak.freight_stop_control = true;
    // Indexed by slot, then station: train 0 at station B.
    net.freight.blocked[0][1] = setting;
    vehicle_step(net, state, 0);
  };
  // Unloading barred: the train keeps its load and tops it up.
  controlled_stop(1, FreightStops::kNoUnload);
  EXPECT_EQ(net.vehicles[0].load, 3);
  // One wagon is already full, so only 3 - 1 = 2 units leave the pile of 4.
  EXPECT_EQ(pile(pile_a), 252);
  // Loading barred and empty: nothing happens.
  controlled_stop(0, FreightStops::kNoLoad);
  EXPECT_EQ(net.vehicles[0].load, 0);
  EXPECT_EQ(pile(pile_a), 254);
  EXPECT_EQ(net.counters.freight_transfers, 0u);
  // Loading records the pick-up; a delivery elsewhere is paid from there (24 cells: f 13), not
  // from the last stop (0 cells: f 4).
  controlled_stop(0, 0);
  ASSERT_TRUE(net.freight.origin[0].set);
  EXPECT_EQ(net.freight.origin[0].x, line.cells[21].x);
  for (const bool control : {false, true}) {
    arrive(3);
    net.rules.tweak.freight_stop_control = control;
    // The new network has no pick-up record, so it is written by hand. The delivery clears it in
    // both runs, even when the fare was measured from the last stop.
    net.freight.origin[0] = {static_cast<std::uint8_t>(line.cells[21].x),
                             static_cast<std::uint8_t>(line.cells[21].y - 24), true};
    state = working_day();
    vehicle_step(net, state, 0);
    EXPECT_EQ(income(state, kTrains), control ? 19 : 6) << control;  // 13 or 4 x 3 x 300 / 150 / 4
    EXPECT_FALSE(net.freight.origin[0].set);
  }
}

// stock_level returns the units it could not move. Putting 3 on a pile of 2 fills it to 4 and
// returns 1; taking 3 from 2 empties it and returns 1. Cell sprite 11 gives units up but starts no
// new pile, sprite 5 gives none, and a track sprite outside the pile range, such as 10, stays
// untouched.
TEST(TransportPiles, StockLevelsOfOnePile) {
  struct Case {
    std::uint8_t cell;
    std::uint8_t track;
    int q;
    bool take;
    int rest;
    std::uint8_t after;
  };
  const std::vector<Case> cases{
      {1, 255, 3, false, 0, 253},  {1, 252, 3, false, 1, 254},  {1, 254, 1, false, 1, 254},
      {1, 10, 2, false, 2, 10},    {11, 255, 2, false, 2, 255}, {1, 254, 3, true, 0, 251},
      {11, 252, 3, true, 1, 255},  {1, 251, 1, true, 0, 255},   {1, 255, 2, true, 2, 255},
      {5, 254, 2, true, 2, 254},
  };
  for (const Case& c : cases) {
    fx::Line line;
    world::fixtures::set_db_sprite(line.files, 9, 0, c.cell);
    world::fixtures::set_cell_type(line.files, 50, 50, 9);
    fx::TrackPainter(line.files).put({50, 50}, 0, c.track);
    Network net = line.network();
    EXPECT_EQ(stock_level(net, 50, 50, 0, c.q, c.take), c.rest) << int{c.track} << " " << c.q << " " << c.take;
    EXPECT_EQ(net.map.track_sprite(50, 50, 0), c.after) << int{c.track} << " " << c.q << " " << c.take;
  }
  fx::Line line;
  Network net = line.network();
  EXPECT_EQ(stock_level(net, 50, 50, 12, 2, false), 2);
  EXPECT_EQ(material_exchange(net, 50, 50, 0, 5, true), 5);  // no pile anywhere
}

TEST_F(TransportMovement, HooksSeeArrivalsDeparturesAndFilterRevenue) {
  line.train(0, 22, 3);
  load();
  ScriptedHooks hooks;
  hooks.factor = 10;
  for (const HookId id : {HookId::vehicle_arrived, HookId::vehicle_departed, HookId::vehicle_revenue})
    hooks.subscribe(id, true);
  net.rules.hooks = &hooks;
  net.vehicles[0].load = 30;
  net.vehicles[0].last_x = static_cast<std::uint8_t>(line.cells[5].x);
  net.vehicles[0].last_y = static_cast<std::uint8_t>(line.cells[5].y);
  vehicle_step(net, state, 0);
  EXPECT_EQ(income(state, kTrains), 225);  // the filter makes 900 of the 90, booked / 4
  ASSERT_EQ(hooks.queued().size(), 1u);
  EXPECT_EQ(hooks.queued()[0].id, HookId::vehicle_arrived);
  // Slot, stop, the load before it was dropped, and the booked amount after filter and division.
  EXPECT_EQ(hooks.queued()[0].args, (std::array<std::int64_t, 4>{0, 1, 30, 225}));
  // The departure is queued as the countdown reaches 0, one turn before the train moves.
  steps(0, 6);
  ASSERT_EQ(hooks.queued().size(), 2u);
  EXPECT_EQ(hooks.queued()[1].id, HookId::vehicle_departed);
  EXPECT_EQ(hooks.queued()[1].args[1], 1);
}

TEST_F(TransportMovement, StandstillMonthsSlotsAndExtraBuses) {
  line.train(0, 10, 3);
  load();
  // Bit m - 1 holds the vehicle in month m, so in month 5 it runs again.
  net.vehicles[0].month_mask = 1u << 3;  // April
  vehicle_step(net, state, 0);
  EXPECT_EQ(head_cell(net, 0), line.cells[10]);
  state.month = 5;
  vehicle_step(net, state, 0);
  EXPECT_EQ(head_cell(net, 0), line.cells[11]);

  vlk::testing::LogCapture log;
  vehicle_step(net, state, 62);
  EXPECT_TRUE(saw(log, "vehicle_step: slot 62 outside 0..61"));

  // An extra bus keeps its timetable in the extra-bus rows.
  fx::TrackPainter paint(line.files);
  const auto road = fx::run({60, 10}, 3, 10);
  for (const Cell& c : road) paint.put(c, 0, sp::kRoad);
  line.records.bus_stop(0, road[5], 0, 3);
  load();
  Vehicle& extra = net.vehicles[52];
  extra.flags = Vehicle::kOnMap;
  extra.model = fx::model::kBus;
  extra.cars_n = 1;
  extra.cars[0] = car_on(road[5]);
  extra.dirs.fill(3);
  // Rows go by stop and columns by slot minus 52. Nibble 15 lets the bus pass, as it does for
  // trains.
  net.extra_buses.nibble[0][0] = 15;
  // The copy lets both timetables start from the same cell; stepping net itself would already have
  // carried the bus past the stop.
  Network passing = net;
  vehicle_step(passing, state, 52);
  EXPECT_EQ(passing.counters.arrivals, 0u);
  net.extra_buses.nibble[0][0] = 2;  // 14:00 with the pm bit: four hours on
  net.extra_buses.pm[0][0] = 1;
  vehicle_step(net, state, 52);
  // Four hours at 6 turns each.
  EXPECT_EQ(net.vehicles[52].countdown, 24);
}

TEST_F(TransportMovement, ResetsAndTheEconomyView) {
  line.train(0, 10, 3);
  line.records.vehicle(40, fx::model::kBus, {line.cells[2]}, 3);
  load();
  net.vehicles[0].income_today = 5;
  net.vehicles[55].model = 44;
  net.vehicles[55].cars_n = 1;
  net.stations.set_stat(0, 6, 1);
  net.stations.set_stat(0, 10, 2);
  net.stations.set_stat(0, 4, 3);
  net.bus_stops.set_stat(7, 8, 4);
  daily_reset(net);
  EXPECT_EQ(net.vehicles[0].income_today, 0);
  // Offset 4 runs on across months, while station statistics 6 and 10 and bus stop statistic 8
  // start again from 0.
  monthly_reset(net);
  EXPECT_EQ(net.stations.stat(0, 6), 0);
  EXPECT_EQ(net.stations.stat(0, 10), 0);
  EXPECT_EQ(net.stations.stat(0, 4), 3);
  EXPECT_EQ(net.bus_stops.stat(7, 8), 0);

  sync_economy(net, state);
  EXPECT_TRUE(state.stations[1].active);
  EXPECT_EQ(state.stations[1].byte3, 3);
  EXPECT_EQ(state.stations[1].word3a, 1);
  EXPECT_FALSE(state.stations[2].active);
  EXPECT_EQ(state.vehicle_records[0], (VehicleSlot{fx::model::kTrain, 3}));
  EXPECT_EQ(state.vehicle_records[40], (VehicleSlot{fx::model::kBus, 1}));
  EXPECT_EQ(state.vehicle_records[53], (VehicleSlot{44, 1}));  // slot 55 after the two project slots

  net.news3_shown = true;
  // Each weekly call takes one off, so a 2 keeps the news silent through the first call and frees
  // it at the second.
  net.news3_countdown = 2;
  news_weekly(net);
  EXPECT_TRUE(net.news3_shown);
  news_weekly(net);
  EXPECT_FALSE(net.news3_shown);
}

TEST_F(TransportMovement, UnknownModelsFareIsLoggedOnce) {
  line.train(0, 22, 3, 230);  // fare word 344 + 460 lies past the loaded tables
  load();
  // Warnings already given are remembered outside the network, so an earlier test could have used
  // this one up.
  detail::reset_read_warnings();
  vlk::testing::LogCapture log;
  for (int i = 0; i < 50; ++i) {
    Vehicle& v = net.vehicles[0];
    // Back to one move before the arrival, with the countdown at 0, so every step is an arrival
    // and reads the fare: 50 reads, one warning.
    v.cars = {car_on(line.cells[22]), car_on(line.cells[21]), car_on(line.cells[20])};
    v.countdown = 0;
    v.load = 10;
    vehicle_step(net, state, 0);
  }
  EXPECT_EQ(net.counters.arrivals, 50u);
  EXPECT_EQ(income(state, kTrains), 0);
  EXPECT_EQ(log.count("fare read at DGROUP offset 0x0324"), 1u);
  EXPECT_FALSE(saw(log, "Tables: DGROUP offset"));
}

// The day has 24 x 312 = 7488 ticks with one slot's turn in each, so slots 0 to 51 get 144 turns
// apiece. The comparison runs every 101 ticks; 101 shares no factor with 52, so it falls at
// different points of the round.
TEST(TransportBusyNetwork, DayOfTurnsKeepsEveryVehicleBusyAndTheCellFilterExact) {
  Network net = fx::busy_network();
  GameState state = working_day();
  vlk::testing::LogCapture log;
  for (unsigned tick = 0; tick < 24 * 312; ++tick) {
    state.hour = static_cast<std::uint16_t>(tick / 312);
    if (tick % 101 == 0) {
      // The movement code tests occupied cells through a filter around the head; it must give
      // what the full scan of every vehicle gives.
      for (unsigned slot = 0; slot < kVehicleSlots; ++slot) {
        if (!net.vehicles[slot].on_map()) continue;
        const Position head = head_position(net.vehicles[slot]);
        // Built from the network as it stands now; after another vehicle_step the occupied cells
        // may differ.
        const MoveIndex occupied(net);
        for (const FollowMode mode : {FollowMode::move, FollowMode::look_ahead}) {
          // Each call advances its own position, and the two are compared after every cell, so a
          // difference shows where it begins.
          Position filtered = head;
          Position plain = head;
          for (int i = 0; i < 4; ++i) {
            const int a = detail::follow_with(net, slot, filtered, mode, &occupied);
            ASSERT_EQ(a, follow(net, slot, plain, mode)) << slot << " tick " << tick;
            ASSERT_EQ(filtered, plain) << slot << " tick " << tick;
            if (a != kFollowOk) break;
          }
        }
      }
    }
    vehicle_step(net, state, tick % 52);
  }
  // Four fifths of the turns must be moves: 7488 x 8 / 10 = 5990. These limits are floors that
  // catch a stalled network, not exact results.
  EXPECT_GT(net.counters.moves, 24u * 312u * 8u / 10u);
  EXPECT_GT(net.counters.arrivals, 150u);
  EXPECT_GT(net.counters.boardings, 150u);
  EXPECT_GT(net.counters.reversals, 50u);
  EXPECT_GT(net.counters.freight_transfers, 5u);
  EXPECT_GT(state.income[0][0][0], 0);
  EXPECT_GT(state.income[1][0][0], 0);
  // The floors could be met despite a few blocked turns or failed reads, so these counts must be
  // exactly 0.
  EXPECT_EQ(net.counters.blocked_turns, 0u);
  EXPECT_EQ(log.count("DGROUP offset"), 0u);
  EXPECT_EQ(log.count("boards at stop"), 0u);
}

}  // namespace
}  // namespace vlk::sim::transport

/*
 * Takes trains and buses through buying, placing on the map, removing and selling, and checks the
 * money booked at each stage. A purchase fills a slot in the network and a record in the game
 * state; placing lays the cars on the yard's track, and removal returns the vehicle to its bought
 * state. Slots 0..29 hold trains, 30..49 and 52..61 hold buses, and slot 50 holds a project train
 * in the last test. Refusals go through expect_refused, which demands that network and state stay
 * exactly as they were. The fix and tweak rules are switched on inside single tests to compare
 * both behaviours.
 */
#include <gtest/gtest.h>

#include <string>

#include <vlk/sim/transport/vehicles.hpp>
#include <vlk/sim/transport_fixtures.hpp>

#include <vlk/testing/support.hpp>

namespace vlk::sim::transport {
namespace {

using fixtures::saw;

namespace fx = fixtures;
namespace md = fixtures::model;

// The German CD currency of a default game divides prices by 4.
constexpr std::int32_t kDivisor = 4;

// Reads up to the first zero byte, so the name array has to contain a terminator.
std::string name_of(const Vehicle& v) { return std::string(reinterpret_cast<const char*>(v.name.data())); }

class TransportVehicles : public ::testing::Test {
 protected:
  // The network is built from the yard's records at this moment. A test that adds a record later
  // has to build it again.
  void SetUp() override { net = yard.network(); }

  // Runs `op` and checks that it refused with `reason`, changing neither network nor state.
  template <typename Op>
  void expect_refused(Refusal reason, Op op) {
    // Copies are taken before the single call of op. The callable must work on the fixture's own
    // net and state, captured by reference, or the comparisons would prove nothing.
    const Network before = net;
    const GameState state_before = state;
    const ActionResult r = op();
    EXPECT_EQ(r.refusal, reason) << to_string(r.refusal);
    EXPECT_EQ(r.amount, 0);
    EXPECT_TRUE(fx::same_network(net, before));
    EXPECT_EQ(state, state_before);
  }

  fx::Yard yard;
  Network net;
  GameState state;
};

TEST_F(TransportVehicles, PricesFollowTheModelWord) {
  EXPECT_EQ(net.tables.price(md::kTrain), 6000);
  EXPECT_EQ(net.tables.speed_delay(md::kGoods), 3);
  EXPECT_EQ(net.tables.slot_flag(7), 0);
  // (6000 x (3 - 2) / 3 + 6000) x 333 / 4; sold at 6/10 of that.
  EXPECT_EQ(train_price(net.tables, md::kTrain, 3, false, net.rules.params), 666000);
  EXPECT_EQ(train_price(net.tables, md::kTrain, 3, true, net.rules.params), 399600);
  // Goods trains add a sixth of the price per car beyond two.
  EXPECT_EQ(train_price(net.tables, md::kGoods, 5, false, net.rules.params), (9000 * 3 / 6 + 9000) * 333 / kDivisor);
  // 1200 x 25 / 4 = 7500 to buy and 1200 x 15 / 4 = 4500 to sell; later tests use these results as
  // plain numbers.
  EXPECT_EQ(bus_price(net.tables, md::kBus, net.rules.params), 1200 * 25 / kDivisor);
  EXPECT_EQ(bus_sale_value(net.tables, md::kBus, net.rules.params), 1200 * 15 / kDivisor);
  ASSERT_EQ(buy_train(net, state, 2, md::kTrain, 3).refusal, Refusal::none);
  // The fee is a fiftieth of the model price per car, 120 x 3 = 360, or 720 when doubled. It is
  // not yet divided by the currency divisor; placing and removing do that when they book it. Slot
  // 62 stands for no vehicle and costs nothing.
  EXPECT_EQ(place_fee(net, 2, false), 6000 / 50 * 3);
  EXPECT_EQ(place_fee(net, 2, true), 6000 / 50 * 3 * 2);
  EXPECT_EQ(place_fee(net, 62, true), 0);
  // The limit is inclusive: a price equal to the cash can be paid.
  EXPECT_TRUE(can_afford(state, state.cash));
  EXPECT_FALSE(can_afford(state, state.cash + 1));
}

TEST_F(TransportVehicles, BuyTrainRefusesBadArgumentsAndBooksThePrice) {
  struct Case {
    unsigned slot, model, cars;
  };
  // Each row breaks a single limit: too few cars, a bus model, model 0, a bus slot, too many cars.
  for (const Case c : {Case{0, md::kTrain, 1}, Case{0, 43, 3}, Case{0, 0, 3}, Case{30, md::kTrain, 3},
                       Case{0, md::kTrain, 6}}) {
    vlk::testing::LogCapture log;
    expect_refused(Refusal::invalid_argument, [&] { return buy_train(net, state, c.slot, c.model, c.cars); });
    EXPECT_TRUE(saw(log, "(0..29, 1..42, 2..5)")) << c.slot << " " << c.model << " " << c.cars;
  }

  const std::int64_t cash = state.cash;
  // Two zeros at characters 6 and 7, counted from 0, receive the digits of the slot number plus
  // one: slot 11 gives 12.
  net.tables.train_name_template = "ZUG   00";
  const ActionResult r = buy_train(net, state, 11, md::kGoods, 4);
  // Two cars beyond the second add 9000 x 2 / 6 = 3000, so the price is 12000 x 333 / 4 = 999000.
  const std::int32_t price = (9000 * 2 / 6 + 9000) * 333 / kDivisor;
  EXPECT_EQ(r, (ActionResult{Refusal::none, price, 11}));
  EXPECT_EQ(state.cash, cash - price);
  EXPECT_EQ(state.expense[0][0][0], price);
  const Vehicle& v = net.vehicles[11];
  EXPECT_EQ(v.flags, Vehicle::kGoods);
  EXPECT_EQ(v.model, md::kGoods);
  EXPECT_EQ(v.cars_n, 4);
  EXPECT_EQ(v.state, VehicleState::bought);
  EXPECT_EQ(v.speed_delay, 3);
  EXPECT_EQ(name_of(v), "ZUG   12");
  // The game state keeps its own record of model and car count, which has to match the vehicle in
  // the network.
  EXPECT_EQ(state.vehicle_records[11], (VehicleSlot{md::kGoods, 4}));

  // The slot number is added to characters 6 and 7 whatever they hold; a short template stays.
  net.tables.train_name_template = "TRAIN    00";
  ASSERT_EQ(buy_train(net, state, 0, md::kTrain, 2).refusal, Refusal::none);
  // Characters 6 and 7 are spaces in this template. Slot 0 is number 01, so the first space gains
  // 0 and the second gains 1, which turns it into an exclamation mark. The zeros further right are
  // not touched.
  EXPECT_EQ(name_of(net.vehicles[0]), "TRAIN  ! 00");
  net.tables.train_name_template = "LOK";
  ASSERT_EQ(buy_train(net, state, 1, md::kTrain, 2).refusal, Refusal::none);
  EXPECT_EQ(name_of(net.vehicles[1]), "LOK");

  expect_refused(Refusal::slot_occupied, [&] { return buy_train(net, state, 11, md::kTrain, 2); });
  // One unit below the price of a three-car train.
  state.cash = 666000 - 1;
  expect_refused(Refusal::cannot_afford, [&] { return buy_train(net, state, 12, md::kTrain, 3); });
}

TEST_F(TransportVehicles, BuyBusNamesTheBusAndNeedsTheTweakForExtraSlots) {
  {
    vlk::testing::LogCapture log;
    expect_refused(Refusal::invalid_argument, [&] { return buy_bus(net, state, 52, md::kBus); });
    EXPECT_TRUE(saw(log, "buy_bus: slot 52 is bus 21, which needs tweak.more_buses"));
  }
  // One row per limit: slot 50 lies in the gap between the bus ranges, model 42 is the last train
  // model, and slot 62 is past the end.
  for (const auto& [slot, model] : {std::pair{50u, 43u}, std::pair{30u, 42u}, std::pair{62u, 43u}}) {
    vlk::testing::LogCapture log;
    expect_refused(Refusal::invalid_argument, [&] { return buy_bus(net, state, slot, model); });
    EXPECT_TRUE(saw(log, "(30..49 or 52..61, 43..52)")) << slot;
  }
  net.rules.tweak.more_buses = true;
  EXPECT_EQ(buy_bus(net, state, 52, md::kBus), (ActionResult{Refusal::none, 7500, 52}));
  // Bus numbers skip the two slots in the gap: slot 49 is bus 20 and slot 52 is bus 21. Slot 30 is
  // bus 1.
  EXPECT_EQ(name_of(net.vehicles[52]), "BUS 21");
  EXPECT_EQ(buy_bus(net, state, 30, md::kBus).refusal, Refusal::none);
  EXPECT_EQ(name_of(net.vehicles[30]), "BUS 01");
  EXPECT_EQ(net.vehicles[30].cars_n, 1);
  EXPECT_EQ(net.vehicles[30].speed_delay, 1);
  EXPECT_EQ(state.expense[1][0][0], 2 * 7500);
}

TEST_F(TransportVehicles, SellingNeedsAnEmptyMapPlaceAndBooksTheValue) {
  expect_refused(Refusal::slot_empty, [&] { return sell_train(net, state, 3); });
  expect_refused(Refusal::invalid_argument, [&] { return sell_train(net, state, 30); });
  expect_refused(Refusal::invalid_argument, [&] { return sell_bus(net, state, 50); });
  ASSERT_EQ(buy_train(net, state, 3, md::kTrain, 3).refusal, Refusal::none);
  // Leaves a freight setting on the slot, so that the empty check after the sale shows it was
  // cleared. Otherwise the next train bought into slot 3 would inherit it.
  net.freight.blocked[3][5] = FreightStops::kNoLoad;
  // Setting the flag by hand is enough to get the refusal; no cars need to be on the track.
  net.vehicles[3].flags |= Vehicle::kOnMap;
  expect_refused(Refusal::on_map, [&] { return sell_train(net, state, 3); });
  // The complement is computed as int, so the cast brings it back to the width of the flags.
  net.vehicles[3].flags &= static_cast<std::uint8_t>(~Vehicle::kOnMap);
  const std::int64_t cash = state.cash;
  EXPECT_EQ(sell_train(net, state, 3), (ActionResult{Refusal::none, 399600, 3}));
  EXPECT_EQ(state.cash, cash + 399600);
  EXPECT_EQ(net.vehicles[3], Vehicle{});
  EXPECT_TRUE(net.freight.empty());
}

TEST_F(TransportVehicles, BusSaleNeedsCashAboveItsValueUnlessFixed) {
  ASSERT_EQ(buy_bus(net, state, 31, md::kBus).refusal, Refusal::none);
  // One less than the sale value of 4500. Without the fix the sale is refused for lack of cash
  // although it would bring money in; with it the cash becomes 4499 + 4500 = 8999.
  state.cash = 4500 - 1;
  expect_refused(Refusal::cannot_afford, [&] { return sell_bus(net, state, 31); });
  net.rules.fix.bus_sale = true;
  EXPECT_EQ(sell_bus(net, state, 31), (ActionResult{Refusal::none, 4500, 31}));
  EXPECT_EQ(state.cash, 4500 - 1 + 4500);
  EXPECT_EQ(net.vehicles[31].model, 0);
}

TEST_F(TransportVehicles, PlacingLaysTheCarsOutAndStepsOnce) {
  ASSERT_EQ(buy_train(net, state, 4, md::kTrain, 3).refusal, Refusal::none);
  const std::int64_t cash = state.cash;
  const Cell at = yard.rail[2];
  const ActionResult r = place_vehicle(net, state, 4, at.x, at.y, 0, false);
  // The undoubled fee of 360 is divided by 4, so 90 is booked.
  EXPECT_EQ(r, (ActionResult{Refusal::none, 6000 / 50 * 3 / kDivisor, 4}));
  EXPECT_EQ(state.cash, cash - r.amount);
  const Vehicle& v = net.vehicles[4];
  EXPECT_TRUE(v.on_map());
  EXPECT_EQ(v.flags & Vehicle::kReversed, 0);
  EXPECT_EQ(v.state, VehicleState::running);
  EXPECT_EQ(v.diagram_id, 255);
  EXPECT_EQ(v.speed_delay, 2);
  // Laid out over cells 3..5 heading back (direction 7), then moved one cell onto the placement cell.
  for (unsigned i = 0; i < 3; ++i) {
    // The first car ends on the chosen cell and the others behind it, so three cars placed at
    // rail[2] cover rail[2], rail[3] and rail[4].
    EXPECT_EQ(v.cars[i], (Car{static_cast<std::uint8_t>(yard.rail[2 + i].x), static_cast<std::uint8_t>(yard.rail[2 + i].y), 0}))
        << i;
    EXPECT_EQ(v.dirs[i], 7) << i;
  }
  // A vehicle that is already on the map cannot be placed again, and the same call now counts as
  // an invalid argument.
  expect_refused(Refusal::invalid_argument, [&] { return place_vehicle(net, state, 4, at.x, at.y, 0, false); });
}

TEST_F(TransportVehicles, PlacingRefusesEveryBadRequestWithoutChanges) {
  ASSERT_EQ(buy_train(net, state, 4, md::kTrain, 3).refusal, Refusal::none);
  ASSERT_EQ(buy_train(net, state, 5, md::kMonorail, 2).refusal, Refusal::none);
  ASSERT_EQ(buy_bus(net, state, 30, md::kBus).refusal, Refusal::none);
  ASSERT_EQ(buy_train(net, state, 6, md::kTrain, 2).refusal, Refusal::none);
  // This train provides the occupied cell for the cell_occupied case; slot 7 is left unbought for
  // slot_empty.
  ASSERT_EQ(place_vehicle(net, state, 6, yard.rail[1].x, yard.rail[1].y, 0, false).refusal, Refusal::none);
  const Cell rail = yard.rail[2];
  const Cell road = yard.road[3];
  struct Case {
    unsigned slot;
    Cell cell;
    int level;
    bool bus;
    Refusal reason;
  };
  // The reason can depend on the tool: the bare cell (5, 5) gives no_track for a train but
  // wrong_piece for a bus. A case added here should be wrong in one point only, or its result will
  // rest on the order of the checks.
  const std::vector<Case> cases{
      {62, rail, 0, false, Refusal::invalid_argument},
      {50, rail, 0, false, Refusal::invalid_argument},
      {30, rail, 0, false, Refusal::invalid_argument},  // a bus in the train tool
      {4, rail, 0, true, Refusal::invalid_argument},
      {4, Cell{128, 3}, 0, false, Refusal::invalid_argument},
      {4, rail, 12, false, Refusal::invalid_argument},
      {7, rail, 0, false, Refusal::slot_empty},
      {4, yard.rail[fx::Yard::kSwitch], 0, false, Refusal::slope_or_switch},
      {4, yard.rail[fx::Yard::kSlope], 0, false, Refusal::slope_or_switch},
      {4, Cell{5, 5}, 0, false, Refusal::no_track},
      {4, road, 0, false, Refusal::wrong_piece},
      {5, rail, 0, false, Refusal::wrong_piece},  // monorail model on rail
      {30, rail, 0, true, Refusal::wrong_piece},
      {30, Cell{5, 5}, 0, true, Refusal::wrong_piece},
      {4, yard.rail[1], 0, false, Refusal::cell_occupied},
      {4, yard.rail[0], 0, false, Refusal::layout_failed},  // a buffer has no way
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, since the checks inside expect_refused report the same
    // source lines for all rows.
    SCOPED_TRACE(::testing::Message() << c.slot << " (" << c.cell.x << ", " << c.cell.y << ") " << c.level);
    expect_refused(c.reason, [&] { return place_vehicle(net, state, c.slot, c.cell.x, c.cell.y, c.level, c.bus); });
  }
  // The cars reach the buffer before all three are laid out.
  expect_refused(Refusal::layout_failed,
                 [&] { return place_vehicle(net, state, 4, yard.rail[9].x, yard.rail[9].y, 0, false); });
  EXPECT_EQ(net.vehicles[4].state, VehicleState::bought);
  EXPECT_FALSE(net.vehicles[4].on_map());
}

TEST_F(TransportVehicles, BusesAndMonorailsGoOnTheirOwnTrack) {
  ASSERT_EQ(buy_bus(net, state, 30, md::kBus).refusal, Refusal::none);
  ASSERT_EQ(buy_train(net, state, 5, md::kMonorail, 2).refusal, Refusal::none);
  EXPECT_EQ(place_vehicle(net, state, 30, yard.road[2].x, yard.road[2].y, 0, true),
            (ActionResult{Refusal::none, 1200 / 50 / kDivisor, 30}));
  EXPECT_EQ(place_vehicle(net, state, 5, yard.monorail[2].x, yard.monorail[2].y, 0, false).refusal, Refusal::none);
  EXPECT_EQ(state.expense[1][0][0], 7500 + 6);
  // A bus on monorail track passes the piece test as in the DOS game (and then finds no way along
  // it); the fix refuses it as the wrong piece.
  ASSERT_EQ(buy_bus(net, state, 31, md::kBus).refusal, Refusal::none);
  const Cell mono = yard.monorail[5];
  expect_refused(Refusal::layout_failed, [&] { return place_vehicle(net, state, 31, mono.x, mono.y, 0, true); });
  // The bus in slot 31 can be reused because the refused placement before this left it unplaced.
  net.rules.fix.bus_on_monorail = true;
  expect_refused(Refusal::wrong_piece, [&] { return place_vehicle(net, state, 31, mono.x, mono.y, 0, true); });
}

TEST_F(TransportVehicles, RemovingChargesTheSelectedVehiclesDoubledFeeUnlessFixed) {
  ASSERT_EQ(buy_train(net, state, 4, md::kTrain, 3).refusal, Refusal::none);
  ASSERT_EQ(buy_bus(net, state, 33, md::kBus).refusal, Refusal::none);
  ASSERT_EQ(place_vehicle(net, state, 4, yard.rail[2].x, yard.rail[2].y, 0, false).refusal, Refusal::none);
  ASSERT_EQ(place_vehicle(net, state, 33, yard.road[2].x, yard.road[2].y, 0, true).refusal, Refusal::none);
  // Snapshot with both vehicles on the map, so removal can be repeated with another selected slot
  // or rule.
  const Network placed = net;
  const GameState placed_state = state;

  // This is the middle of the three cars: pointing at one car is enough to find the whole train.
  const Cell car = yard.rail[3];
  expect_refused(Refusal::train_in_bus_tool, [&] { return remove_vehicle(net, state, car.x, car.y, 0, true, 4); });
  expect_refused(Refusal::bus_in_train_tool,
                 [&] { return remove_vehicle(net, state, yard.road[2].x, yard.road[2].y, 0, false, 4); });
  expect_refused(Refusal::no_vehicle,
                 [&] { return remove_vehicle(net, state, yard.rail[7].x, yard.rail[7].y, 0, false, 4); });
  expect_refused(Refusal::wrong_piece,
                 [&] { return remove_vehicle(net, state, yard.rail[fx::Yard::kSlope].x, yard.rail[fx::Yard::kSlope].y, 0, false, 4); });
  expect_refused(Refusal::wrong_piece, [&] { return remove_vehicle(net, state, 5, 5, 0, false, 4); });
  expect_refused(Refusal::invalid_argument, [&] { return remove_vehicle(net, state, -1, 5, 0, false, 4); });

  // The bus in slot 33 is selected: its fee (1200 / 50 x 1) doubled, divided by 4.
  const Vehicle train = net.vehicles[4];
  const ActionResult r = remove_vehicle(net, state, car.x, car.y, 0, false, 33);
  // The train in slot 4 is removed, but the selected bus sets the charge: 24 x 2 / 4 = 12. The
  // amount still goes to the train expenses.
  EXPECT_EQ(r, (ActionResult{Refusal::none, 1200 / 50 * 2 / kDivisor, 4}));
  Vehicle off;
  off.model = train.model;
  off.cars_n = train.cars_n;
  off.speed_delay = train.speed_delay;
  off.name = train.name;
  off.state = VehicleState::bought;
  EXPECT_EQ(net.vehicles[4], off);
  EXPECT_EQ(state.expense[0][0][0] - placed_state.expense[0][0][0], 12);

  net = placed;
  state = placed_state;
  // With slot 62 selected there is no vehicle to take a fee from, so removal is free.
  EXPECT_EQ(remove_vehicle(net, state, car.x, car.y, 0, false, 62).amount, 0);
  net = placed;
  net.rules.fix.removal_fee = true;
  // Under the fix the removed train's own fee counts, without doubling: 360 / 4 = 90, whichever
  // slot is selected.
  EXPECT_EQ(remove_vehicle(net, state, car.x, car.y, 0, false, 33).amount, 6000 / 50 * 3 / kDivisor);
}

TEST_F(TransportVehicles, TrainToolRefusesTheProjectTrains) {
  yard.records.vehicle(50, md::kProject, {yard.rail[3]}, 3);
  // Rebuilt because SetUp made the network before the project train was added to the records.
  net = yard.network();
  expect_refused(Refusal::project_train,
                 [&] { return remove_vehicle(net, state, yard.rail[3].x, yard.rail[3].y, 0, false, 62); });
}

}  // namespace
}  // namespace vlk::sim::transport

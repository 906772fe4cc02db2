/*
 * Runs the commands for buying, placing, turning, naming and scheduling vehicles on a yard and on
 * a two-station line, and mostly compares whole Results, so a stray message or index fails a case
 * just as a wrong reason does. Vehicles holds network, state and rules, and the two derived games
 * fill it from fixtures. Vehicle slots carry state from call to call: a train has to be bought
 * before it can be placed, and placed before it can be reversed. Several tests send input that is
 * wrong in two ways to pin which check answers first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <vlk/sim/commands/execute.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport_fixtures.hpp>

#include "command_check.hpp"

namespace vlk::sim::cmd {
namespace {

namespace fx = fixtures;
namespace md = fx::model;
using transport::Network;

// For refusals that come with the tool's message pair and a slot. An index of -1 stands for a
// refusal that names no vehicle.
Result with_message(Reason reason, std::int32_t a, std::int32_t b, std::int32_t index) {
  Result r = refused(reason);
  r.message_a = a;
  r.message_b = b;
  r.index = index;
  return r;
}

// Leaves the reason and the messages at their defaults, so comparing with it demands success, no
// message and exactly this amount; without a second argument nothing may be booked.
Result done(std::int32_t index, std::int32_t amount = 0) {
  Result r;
  r.index = index;
  r.amount = amount;
  return r;
}

// A network with its game state and rules, without a city.
struct Vehicles {
  explicit Vehicles(Network network) : net(std::move(network)) {
    state.cash = 100'000'000;
    // Lets the tests buy buses in slots from 52 up; the test of the bus messages switches it off
    // again to see the refusal.
    net.rules.tweak.more_buses = true;
  }
  Target target() { return Target{&state, &rules, &net}; }

  Network net;
  GameState state;
  RuleOptions rules;
};

// The yard's rail, road and monorail lines.
struct YardGame : Vehicles {
  // The base is built before the member yard, so the network has to come from a temporary Yard.
  // The member is a second one, kept for looking up the cells of the lines.
  YardGame() : Vehicles(fx::Yard{}.network()) {}
  fx::Yard yard;
};

TEST(CommandVehicles, ProjectSlotsAreRefusedByEveryVehicleCommand) {
  YardGame g;
  g.net.vehicles[50].model = md::kProject;
  // Slot 50 is on the map and slot 51 is not, so the refusal is shown not to depend on where the
  // project stands.
  g.net.vehicles[50].flags = transport::Vehicle::kOnMap;
  g.net.vehicles[51].model = md::kProject;
  for (const std::int32_t slot : {50, 51, 62, -1}) {
    const Command commands[] = {
        VehicleBuy{slot, md::kBus, 2},
        VehicleSell{slot},
        VehiclePlace{slot, 20, 12, 0},
        VehicleRemove{20, 12, 0, 0, slot},
        VehicleReverse{slot},
        VehicleRename{slot, make_name_text("Express")},
        ScheduleSet{slot, 0, 14, 0, 0},
        ScheduleMonths{slot, 7},
        ScheduleStop{slot, 0, 0, 0, -1},
        FreightStop{slot, 0, 0, 1},
    };
    for (const Command& c : commands) {
      // Taken once per command and compared after both the paid and the free attempt, so a write
      // by either of them is caught.
      const testing::TargetSnapshot before(g.target());
      for (const bool free : {false, true}) {
        EXPECT_EQ(apply(c, g.target(), free), refused(Reason::invalid_argument)) << to_string(c);
      }
      EXPECT_EQ(before.differs(g.target()), "") << to_string(c);
    }
  }
}

TEST(CommandVehicles, EveryCommandNeedsTheNetwork) {
  YardGame g;
  // State and rules are present and only the network pointer is left out, which makes it the one
  // possible cause of the refusal.
  const Target bare{&g.state, &g.rules};
  const Command commands[] = {VehicleBuy{},     VehicleSell{},    VehiclePlace{},   VehicleRemove{},  VehicleReverse{},
                              VehicleRename{},  ScheduleSet{},    ScheduleMonths{}, ScheduleStop{},   FreightStop{}};
  for (const Command& c : commands) EXPECT_EQ(apply(c, bare, false), refused(Reason::unavailable)) << to_string(c);
}

// A purchase never refuses for a slope or a missing vehicle; the placement and the removal show
// which message pair a bus slot or the bus tool gets.
TEST(CommandVehicles, BusSlotsCarryTheBusMessages) {
  YardGame g;
  ASSERT_EQ(apply(VehicleBuy{52, md::kBus, 1}, g.target(), false).reason, Reason::none);
  EXPECT_EQ(g.net.vehicles[52].model, md::kBus);
  ASSERT_EQ(apply(VehicleBuy{29, md::kTrain, 2}, g.target(), false).reason, Reason::none);
  const transport::Cell slope = g.yard.rail[fx::Yard::kSlope];
  // Both vehicles try the same slope cell and get the same reason; only the second message
  // differs, 56 for the bus slot and 55 for the train slot.
  EXPECT_EQ(apply(VehiclePlace{52, slope.x, slope.y, 0}, g.target(), false),
            with_message(Reason::slope_or_switch, 0, 56, 52));
  EXPECT_EQ(apply(VehiclePlace{29, slope.x, slope.y, 0}, g.target(), false),
            with_message(Reason::slope_or_switch, 0, 55, 29));
  const transport::Cell road = g.yard.road[3];
  const transport::Cell rail = g.yard.rail[3];
  // The fourth field selects the bus tool here and the rail tool in the next call, giving 71 and
  // 70. Nothing is found on the cell, so the index is -1 even though a slot was sent.
  EXPECT_EQ(apply(VehicleRemove{road.x, road.y, 0, 1, 52}, g.target(), false),
            with_message(Reason::no_vehicle, 35, 71, -1));
  EXPECT_EQ(apply(VehicleRemove{rail.x, rail.y, 0, 0, 29}, g.target(), false),
            with_message(Reason::no_vehicle, 35, 70, -1));
  // Slot 52 needs the option of more buses.
  g.net.rules.tweak.more_buses = false;
  // Slot 53 is tried because 52 already holds the bus bought above, and an occupied slot could be
  // refused for that instead.
  EXPECT_EQ(apply(VehicleBuy{53, md::kBus, 1}, g.target(), false).reason, Reason::invalid_argument);
}

TEST(CommandVehicles, FieldsAreCheckedBeforeTheTransportTool) {
  YardGame g;
  const struct {
    // No row fills slot 3, so it stays empty for the whole table. ScheduleStop with a second field
    // of 7 therefore shows the order of checks: the bad field wins over the empty slot. Reversing
    // an empty slot answers invalid_argument, where renaming it answers slot_empty.
    Command command;
    Reason reason;
  } cases[] = {
      {VehicleBuy{3, -1, 2}, Reason::invalid_argument},
      {VehicleBuy{3, md::kTrain, -1}, Reason::invalid_argument},
      {VehicleRemove{20, 12, 0, 2, 0}, Reason::invalid_argument},
      {VehicleRemove{128, 12, 0, 0, 0}, Reason::invalid_argument},
      {VehicleRemove{20, -1, 0, 0, 0}, Reason::invalid_argument},
      {VehicleRemove{20, 12, 12, 0, 0}, Reason::invalid_argument},
      {VehicleReverse{3}, Reason::invalid_argument},  // an empty slot
      {VehicleRename{3, make_name_text("Express")}, Reason::slot_empty},
      {ScheduleMonths{3, 7}, Reason::slot_empty},
      {ScheduleStop{3, 0, 0, 0, -1}, Reason::slot_empty},
      {ScheduleStop{3, 7, 0, 0, -1}, Reason::invalid_argument},
      {ScheduleStop{3, 0, 28, 0, -1}, Reason::invalid_argument},
      {ScheduleStop{3, -1, 0, 0, -1}, Reason::invalid_argument},
  };
  for (const auto& c : cases) EXPECT_EQ(apply(c.command, g.target(), false), refused(c.reason)) << to_string(c.command);
  // The placement passes the cell to the tool unchecked.
  ASSERT_EQ(apply(VehicleBuy{3, md::kTrain, 2}, g.target(), false).reason, Reason::none);
  // The reason is the same as for a failed field check, but the index 3 shows that the answer came
  // by way of the tool.
  EXPECT_EQ(apply(VehiclePlace{3, 300, -4, 99}, g.target(), false), with_message(Reason::invalid_argument, 0, 0, 3));
}

TEST(CommandVehicles, FreeTradesCostNothingAndPaidTrainTradesSetTheDiscountFlag) {
  YardGame g;
  const std::int64_t cash = g.state.cash;
  // Set by hand so that a free purchase touching the flag would show; a paid train purchase clears
  // it.
  g.state.vehicle_value_discount = true;
  const Result free = apply(VehicleBuy{4, md::kTrain, 3}, g.target(), true);
  EXPECT_EQ(free, done(4));
  EXPECT_EQ(g.net.vehicles[4].model, md::kTrain);
  EXPECT_EQ(g.state.cash, cash);
  EXPECT_TRUE(g.state.vehicle_value_discount);

  const Result placed = apply(VehiclePlace{4, g.yard.rail[2].x, g.yard.rail[2].y, 0}, g.target(), true);
  EXPECT_EQ(placed, done(4));
  EXPECT_TRUE(g.net.vehicles[4].on_map());
  EXPECT_EQ(g.state.cash, cash);

  const Result bought = apply(VehicleBuy{5, md::kTrain, 2}, g.target(), false);
  EXPECT_EQ(bought.reason, Reason::none);
  EXPECT_GT(bought.amount, 0);
  EXPECT_EQ(g.state.cash, cash - bought.amount);
  EXPECT_FALSE(g.state.vehicle_value_discount);
  // Selling a train for money sets the flag again, the opposite of what the purchase did.
  const Result sold = apply(VehicleSell{5}, g.target(), false);
  EXPECT_EQ(sold.reason, Reason::none);
  EXPECT_TRUE(g.state.vehicle_value_discount);

  // Buses leave the flag alone; a refused train purchase keeps the flag it wrote.
  ASSERT_EQ(apply(VehicleBuy{30, md::kBus, 1}, g.target(), false).reason, Reason::none);
  ASSERT_EQ(apply(VehicleSell{30}, g.target(), false).reason, Reason::none);
  EXPECT_TRUE(g.state.vehicle_value_discount);
  // Slot 4 still holds the free train, so the purchase fails, yet the flag has been cleared by
  // then. A refusal of this command can thus change the state.
  EXPECT_EQ(apply(VehicleBuy{4, md::kTrain, 2}, g.target(), false), with_message(Reason::slot_occupied, 25, 60, 4));
  EXPECT_FALSE(g.state.vehicle_value_discount);
}

TEST(CommandVehicles, ReverseTurnsOnlyAVehicleOnTheMap) {
  YardGame g;
  ASSERT_EQ(apply(VehicleBuy{4, md::kTrain, 3}, g.target(), true).reason, Reason::none);
  // The train is owned but not yet placed, and that gets the same answer as an empty slot.
  EXPECT_EQ(apply(VehicleReverse{4}, g.target(), false), refused(Reason::invalid_argument));
  ASSERT_EQ(apply(VehiclePlace{4, g.yard.rail[2].x, g.yard.rail[2].y, 0}, g.target(), true).reason, Reason::none);
  // Copies, because the turn overwrites the array. With three cars, entries 0 and 2 trade places.
  const transport::Car head = g.net.vehicles[4].cars[0];
  const transport::Car tail = g.net.vehicles[4].cars[2];
  EXPECT_EQ(apply(VehicleReverse{4}, g.target(), false), done(4));
  EXPECT_EQ(g.net.vehicles[4].cars[0], tail);
  EXPECT_EQ(g.net.vehicles[4].cars[2], head);
  EXPECT_NE(g.net.vehicles[4].flags & transport::Vehicle::kReversed, 0);
}

TEST(CommandVehicles, RenameWritesOnlyAPrintableName) {
  YardGame g;
  ASSERT_EQ(apply(VehicleBuy{31, md::kBus, 1}, g.target(), true).reason, Reason::none);
  const auto name = g.net.vehicles[31].name;
  // The brace comes right after z in ASCII, so it probes the upper end of the accepted characters;
  // the empty name is refused too.
  EXPECT_EQ(apply(VehicleRename{31, make_name_text("ab{")}, g.target(), false), refused(Reason::invalid_argument));
  EXPECT_EQ(apply(VehicleRename{31, NameText{}}, g.target(), false), refused(Reason::invalid_argument));
  EXPECT_EQ(g.net.vehicles[31].name, name);
  EXPECT_EQ(apply(VehicleRename{31, make_name_text("Night Bus")}, g.target(), false), done(31));
  // The explicit length of 10 keeps the zero after the nine characters, so the terminator is
  // compared as well.
  EXPECT_EQ(std::string(g.net.vehicles[31].name.begin(), g.net.vehicles[31].name.begin() + 10),
            std::string("Night Bus\0", 10));
}

// The line's stations 0 and 1 with a train in slot 0 and a goods train in slot 3.
struct LineGame : Vehicles {
  // Static because it supplies the argument for the base constructor, at a time when no part of
  // the object exists yet.
  static fx::Line make() {
    fx::Line line;
    line.train(0, 12, 3);
    line.train(3, 20, 2, md::kGoods);
    return line;
  }
  LineGame() : Vehicles(make().network()) {}
};

TEST(CommandScheduleSet, AcceptsDepartures0To11And14And15) {
  LineGame g;
  const struct {
    std::int32_t departure;
    bool ok;
  } cases[] = {{-1, false}, {0, true}, {11, true}, {12, false}, {13, false}, {14, true}, {15, true}, {16, false}};
  for (const auto& c : cases) {
    const Result r = apply(ScheduleSet{0, 1, c.departure, 1, 1}, g.target(), false);
    EXPECT_EQ(r, c.ok ? done(0) : refused(Reason::invalid_argument)) << c.departure;
    if (c.ok) {
      // Each accepted value overwrites the same stop, so reading it back shows that this very
      // departure was written, along with the two 1s.
      EXPECT_EQ(transport::stop_fields(g.net, 0, 1),
                (transport::StopFields{1, 1, static_cast<std::uint32_t>(c.departure)}));
    }
  }
  EXPECT_EQ(apply(ScheduleSet{0, 1, 14, 2, 0}, g.target(), false), refused(Reason::invalid_argument));
  EXPECT_EQ(apply(ScheduleSet{0, 1, 14, 0, -1}, g.target(), false), refused(Reason::invalid_argument));
  EXPECT_EQ(apply(ScheduleSet{0, 2, 14, 0, 0}, g.target(), false), refused(Reason::invalid_argument));  // not in use
  EXPECT_EQ(apply(ScheduleSet{0, 60, 14, 0, 0}, g.target(), false), refused(Reason::invalid_argument));
  EXPECT_EQ(apply(ScheduleSet{30, 0, 14, 0, 0}, g.target(), false), refused(Reason::invalid_argument));  // no bus stop
  // Station 0 is in use and the other fields are valid, which leaves the empty slot 1 as the
  // reason.
  EXPECT_EQ(apply(ScheduleSet{1, 0, 14, 0, 0}, g.target(), false), refused(Reason::slot_empty));
}

TEST(CommandScheduleMonths, AcceptsMasks0To4095) {
  LineGame g;
  // The mask has twelve bits, one per month: 4095 sets them all and 4096 is the first value
  // beyond. An empty mask is accepted as well.
  EXPECT_EQ(apply(ScheduleMonths{0, 4096}, g.target(), false), refused(Reason::invalid_argument));
  EXPECT_EQ(apply(ScheduleMonths{0, -1}, g.target(), false), refused(Reason::invalid_argument));
  EXPECT_EQ(apply(ScheduleMonths{0, 4095}, g.target(), false), done(0));
  EXPECT_EQ(g.net.vehicles[0].month_mask, 4095);
  EXPECT_EQ(apply(ScheduleMonths{0, 0}, g.target(), false), done(0));
  EXPECT_EQ(g.net.vehicles[0].month_mask, 0);
}

TEST(CommandScheduleStop, ReportsADoneARefusedAndAnIdleEdit) {
  // A platform edit on a station with one platform does nothing.
  LineGame g;
  // A full copy, so that an edit without effect can be shown to have changed nothing anywhere in
  // the network.
  const Network before = g.net;
  EXPECT_EQ(apply(ScheduleStop{0, 4, 0, 0, -1}, g.target(), false), refused(Reason::no_effect));
  EXPECT_TRUE(fx::same_network(g.net, before));

  // A bus routed to a stop that lies on no road is refused with the edit's message.
  fx::Road road;
  road.bus(30, 3, 0x04);
  // Stop 3 gets a record at (100, 100) but no road beneath it, which is what makes routing the bus
  // there fail.
  road.records.bus_stop(3, transport::Cell{100, 100}, 0, 3);
  Vehicles bus(road.network());
  const Result refused_edit = apply(ScheduleStop{30, 6, 0, 3, -1}, bus.target(), false);
  EXPECT_EQ(refused_edit.reason, Reason::schedule_refused);
  EXPECT_NE(refused_edit.message_a, 0);
  EXPECT_EQ(refused_edit.index, 30);
  // Routed to stop 2 instead, the edit is done.
  Vehicles other(road.network());
  EXPECT_EQ(apply(ScheduleStop{30, 6, 0, 2, -1}, other.target(), false), done(30));
}

TEST(CommandFreightStop, NeedsTheOptionAFreightTrainAndAStationInUse) {
  LineGame g;
  EXPECT_EQ(apply(FreightStop{3, 0, 0, 1}, g.target(), false), refused(Reason::unavailable));
  EXPECT_EQ(apply(FreightStop{7, 0, 0, 1}, g.target(), false), refused(Reason::unavailable));  // even when empty
  // The option is still off, yet bad fields get invalid_argument. Together with the empty slot 7
  // above, this fixes the order as fields, then option, then slot.
  EXPECT_EQ(apply(FreightStop{30, 0, 0, 1}, g.target(), false), refused(Reason::invalid_argument));
  EXPECT_EQ(apply(FreightStop{3, 60, 0, 1}, g.target(), false), refused(Reason::invalid_argument));
  EXPECT_EQ(apply(FreightStop{3, 0, 2, 1}, g.target(), false), refused(Reason::invalid_argument));
  g.net.rules.tweak.freight_stop_control = true;
  EXPECT_EQ(apply(FreightStop{7, 0, 0, 1}, g.target(), false), refused(Reason::slot_empty));
  EXPECT_EQ(apply(FreightStop{0, 0, 0, 1}, g.target(), false), refused(Reason::invalid_argument));  // passengers
  EXPECT_EQ(apply(FreightStop{3, 5, 0, 1}, g.target(), false), refused(Reason::invalid_argument));  // not in use
  // The last two fields permit loading and unloading. Both are permitted to begin with, so asking
  // for 1, 1 changes nothing.
  EXPECT_EQ(apply(FreightStop{3, 1, 1, 1}, g.target(), false), refused(Reason::no_effect));
  EXPECT_EQ(apply(FreightStop{3, 1, 0, 0}, g.target(), false), done(3));
  // 0, 0 sets both bits, and asking again has no effect. The later 1, 0 permits loading again,
  // which clears kNoLoad and leaves only kNoUnload.
  EXPECT_EQ(g.net.freight.blocked[3][1], transport::FreightStops::kNoLoad | transport::FreightStops::kNoUnload);
  EXPECT_EQ(apply(FreightStop{3, 1, 0, 0}, g.target(), false), refused(Reason::no_effect));
  EXPECT_EQ(apply(FreightStop{3, 1, 1, 0}, g.target(), true), done(3));
  EXPECT_EQ(g.net.freight.blocked[3][1], transport::FreightStops::kNoUnload);
}

TEST(CommandVehicleFamily, ValidateAnswersAsApply) {
  const Command commands[] = {
      VehicleBuy{4, md::kTrain, 3}, VehiclePlace{4, 20, 12, 0},       VehicleReverse{4},
      ScheduleSet{4, 0, 14, 1, 0},  ScheduleMonths{4, 9},             ScheduleStop{4, 4, 0, 0, -1},
      VehicleRename{4, make_name_text("Stopper")}, FreightStop{3, 0, 0, 1}, VehicleRemove{20, 12, 0, 0, 4},
      VehicleSell{4},               VehicleBuy{52, md::kBus, 1},      VehicleSell{0},
  };
  for (const bool free : {false, true}) {
    // A new game for each payment mode, so the free pass does not inherit vehicles from the paid
    // one.
    LineGame g;
    // Without the option the freight command would stop at unavailable and its later checks would
    // go uncompared.
    g.net.rules.tweak.freight_stop_control = true;
    for (const Command& c : commands) EXPECT_TRUE(testing::validate_matches_apply(c, g.target(), free));
  }
}

}  // namespace
}  // namespace vlk::sim::cmd

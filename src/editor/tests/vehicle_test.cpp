/*
 * These tests drive the vehicle editing functions against a small network that yard() builds
 * afresh for each test, so a test may alter its own copy freely. The query tests compare returned
 * values for slots, cells, schedules and junction rows. The command tests send SetJunctionChoice
 * and SetVehicleName through detail::run_vehicle and then look at the raw bytes of the network.
 * Refusal tests copy the network first, and expect the exact message and an unchanged network
 * afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include <vlk/editor/vehicle_tools.hpp>
#include <vlk/sim/transport_fixtures.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::editor {
namespace {

namespace fx = sim::fixtures;
using sim::transport::Network;

// The three slots cover different storage: a train is one bit in an AP record, a bus is one byte
// in a PB record, and the extra bus has its byte in a separate row indexed from slot 52. Changing
// a number here also changes the byte offsets and message texts expected below.
constexpr int kTrain = 3;
constexpr int kBus = 33;
constexpr int kExtraBus = 55;

// A train in slot 3 (two cars at (20, 10) and (21, 10) on L2), a bus in slot 33 at (60, 10) L0,
// the project train in slot 50 at (70, 70) L4, an extra bus in slot 55; AP records at (30, 30) L1
// and (31, 30) L1, a stale one behind the terminator; PB records at (40, 40) L0 and (41, 40) L0.
Network yard() {
  fx::Records records;
  records.vehicle(kTrain, fx::model::kTrain, {{20, 10}, {21, 10}}, 3, 2);
  records.vehicle(kBus, fx::model::kBus, {{60, 10}}, 3, 0);
  records.vehicle(50, fx::model::kProject, {{70, 70}}, 3, 4);
  records.rail_junction(0, {30, 30}, 1, 0);
  // The last argument holds the train bits: 0x08 has bit 3 set, so the train in slot 3 starts with
  // choice 1 here and with 0 at record 0.
  records.rail_junction(1, {31, 30}, 1, 0x0000'0008);
  // Index 2 is left unwritten, which ends the list before this record. Lookups must therefore not
  // find (32, 30).
  records.rail_junction(3, {32, 30}, 1, 0);
  // 0x01 gives the bus value 1 in field 0 and 0 in the other three; the byte tests below build on
  // this start value.
  records.road_junction(0, {40, 40}, 0, kBus, 0x01);
  records.road_junction(1, {41, 40}, 0, kBus, 0x00);
  Network net = fx::make_network(world::fixtures::blank_map_files(), records);
  // Setting the model is all that is done for this slot, and it is enough for the slot to count as
  // occupied. The vehicle gets no cell.
  net.vehicles[kExtraBus].model = fx::model::kBus;
  return net;
}

TEST(VehicleEditing, SlotsAndModelRanges) {
  // The rows sit on both sides of every boundary: 29/30 from trains to buses, 49/50 and 51/52
  // around the project trains, and -1 and 62 outside. A slot that is not editable yields the range
  // {0, 0}.
  for (const auto& [slot, editable, bus, range] : std::vector<std::tuple<int, bool, bool, std::pair<int, int>>>{
           {-1, false, false, {0, 0}},
           {0, true, false, {1, 42}},
           {29, true, false, {1, 42}},
           {30, true, true, {43, 52}},
           {49, true, true, {43, 52}},
           {50, false, false, {0, 0}},
           {51, false, false, {0, 0}},
           {52, true, true, {43, 52}},
           {61, true, true, {43, 52}},
           {62, false, false, {0, 0}}}) {
    EXPECT_EQ(editable_slot(slot), editable) << slot;
    EXPECT_EQ(bus_slot(slot), bus) << slot;
    EXPECT_EQ(model_range(slot), range) << slot;
  }
}

TEST(VehicleEditing, ClickLevelsVehiclesAndTheirCommands) {
  Network net = yard();
  // Two track pieces on one cell show that, without an explicit level, the higher one (7) wins;
  // the bare cell (9, 9) falls back to its ground level.
  ASSERT_TRUE(net.map.set_track_sprite(5, 5, 2, 0x41));
  ASSERT_TRUE(net.map.set_track_sprite(5, 5, 7, 0x41));
  const int ground = net.map.ground_level(9, 9);
  EXPECT_EQ(vehicle_level(net.map, {5, 5}, std::nullopt), 7);
  EXPECT_EQ(vehicle_level(net.map, {9, 9}, std::nullopt), ground);
  // An explicit level overrides the track and is clamped to 0..11, so 14 becomes 11 and -3 becomes
  // 0. A cell outside the map is clamped as well: x = -40 answers like x = 0.
  EXPECT_EQ(vehicle_level(net.map, {5, 5}, 14), 11);
  EXPECT_EQ(vehicle_level(net.map, {5, 5}, -3), 0);
  EXPECT_EQ(vehicle_level(net.map, {-40, 5}, std::nullopt), vehicle_level(net.map, {0, 5}, std::nullopt));

  struct Case {
    MapCell cell;
    int level;
    std::optional<int> slot;
  };
  // A hit needs both cell and level to match, and either car of the train counts. The project
  // train is found too, although the commands below refuse it.
  for (const Case& c : std::vector<Case>{{{21, 10}, 2, kTrain},
                                         {{20, 10}, 2, kTrain},
                                         {{21, 10}, 3, std::nullopt},
                                         {{60, 10}, 0, kBus},
                                         {{70, 70}, 4, 50},
                                         {{70, 70}, 12, std::nullopt},
                                         {{128, 10}, 2, std::nullopt}})
    EXPECT_EQ(vehicle_at(net, c.cell, c.level), c.slot) << c.cell.x << " " << c.level;

  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(place_command(7, {1, 2}, 3), (sim::cmd::VehiclePlace{7, 1, 2, 3}));
  // The fourth field separates the kinds: 0 for a train, 1 for a bus. The slot comes from the
  // vehicle found at the cell.
  EXPECT_EQ(remove_command(net, {21, 10}, 2), (sim::cmd::VehicleRemove{21, 10, 2, 0, kTrain}));
  EXPECT_EQ(remove_command(net, {60, 10}, 0), (sim::cmd::VehicleRemove{60, 10, 0, 1, kBus}));
  EXPECT_EQ(reverse_command(net, {60, 10}, 0), (sim::cmd::VehicleReverse{kBus}));
  // The project train is not the editor's.
  EXPECT_FALSE(remove_command(net, {70, 70}, 4));
  EXPECT_FALSE(reverse_command(net, {70, 70}, 4));
  EXPECT_FALSE(remove_command(net, {9, 9}, 0));
}

TEST(VehicleEditing, ScheduleEntriesByStopTable) {
  Network net = yard();
  ASSERT_TRUE(sim::transport::set_stop_fields(net, kTrain, 4, 1, 5, 1));
  ASSERT_TRUE(sim::transport::set_stop_fields(net, kBus, 39, 0, 9, 1));
  EXPECT_EQ(schedule_entry(net, kTrain, 4), (ScheduleEntry{5, true, true}));
  EXPECT_EQ(schedule_entry(net, kBus, 39), (ScheduleEntry{9, true, false}));
  // {14, false, false} is the fallback entry. It is returned for the project train and for stop
  // indexes the vehicle's table does not have, such as 40 for a bus, where 39 still works.
  EXPECT_EQ(schedule_entry(net, 50, 4), (ScheduleEntry{14, false, false}));
  EXPECT_EQ(schedule_entry(net, kTrain, 60), (ScheduleEntry{14, false, false}));
  EXPECT_EQ(schedule_entry(net, kBus, 40), (ScheduleEntry{14, false, false}));
  EXPECT_EQ(schedule_entry(net, kBus, -1), (ScheduleEntry{14, false, false}));
}

TEST(VehicleEditing, JunctionChoiceRowsUpToTheTerminator) {
  Network net = yard();
  // Only the second junction gets a track piece, so its row reports 0x52 while the first, with no
  // track under it, reports 0xFF.
  ASSERT_TRUE(net.map.set_track_sprite(31, 30, 1, 0x52));
  const std::vector<JunctionChoiceRow> train = junction_choices(net, kTrain);
  // This has to be an ASSERT, because the next lines index into the vector.
  ASSERT_EQ(train.size(), 2u);
  EXPECT_EQ(train[1], (JunctionChoiceRow{1, {31, 30}, 1, 0x52, {1, 0, 0, 0}}));
  EXPECT_EQ(train[0].values[0], 0);
  EXPECT_EQ(train[0].piece, 0xFF);
  // A bus byte packs four two-bit fields, lowest first: 11 10 01 00 reads as 0, 1, 2, 3. Slot 33
  // lies at byte 3 + 33 - 30 = 6 of the first record.
  net.pb[3 + kBus - 30] = 0b11'10'01'00;
  const std::vector<JunctionChoiceRow> bus = junction_choices(net, kBus);
  ASSERT_EQ(bus.size(), 2u);
  EXPECT_EQ(bus[0].values, (std::array<std::int32_t, 4>{0, 1, 2, 3}));
  EXPECT_EQ(bus[1].cell, (MapCell{41, 40}));
  EXPECT_TRUE(junction_choices(net, 50).empty());
  EXPECT_TRUE(junction_choices(net, 62).empty());
}

TEST(VehicleEditing, JunctionChoiceRefusalsChangeNothing) {
  const std::string slots = ": outside the map, levels 0..11 or slots 0..49 / 52..61 (50/51 are the Super Project trains)";
  const std::string fields = " (trains: field 0, value 0..1; buses: field 0..3, value 0..3)";
  const std::string build = " (build the junction with the track tools or run repair_junctions)";
  // The command fields are x, y, level, slot, field and value. The last three rows have valid
  // slots and values but no matching record: one behind the terminator, one on the wrong level,
  // and one where a bus asks at a cell that holds only an AP record.
  const std::vector<std::pair<SetJunctionChoice, std::string>> cases = {
      {{30, 30, 1, 50, 0, 1}, "set_junction_choice (30, 30) L1 slot 50" + slots},
      {{30, 30, 1, 51, 0, 1}, "set_junction_choice (30, 30) L1 slot 51" + slots},
      {{30, 30, 1, 62, 0, 1}, "set_junction_choice (30, 30) L1 slot 62" + slots},
      {{30, 30, 12, kTrain, 0, 1}, "set_junction_choice (30, 30) L12 slot 3" + slots},
      {{30, 128, 1, kTrain, 0, 1}, "set_junction_choice (30, 128) L1 slot 3" + slots},
      {{30, 30, 1, 4, 0, 1}, "set_junction_choice slot 4: the slot is empty (choices only for vehicles that exist)"},
      {{30, 30, 1, kTrain, 0, 2}, "set_junction_choice slot 3: field 0 value 2" + fields},
      {{30, 30, 1, kTrain, 1, 1}, "set_junction_choice slot 3: field 1 value 1" + fields},
      {{40, 40, 0, kBus, 4, 0}, "set_junction_choice slot 33: field 4 value 0" + fields},
      {{40, 40, 0, kBus, 0, -1}, "set_junction_choice slot 33: field 0 value -1" + fields},
      {{32, 30, 1, kTrain, 0, 1}, "set_junction_choice (32, 30) L1: no AP record there" + build},
      {{30, 30, 2, kTrain, 0, 1}, "set_junction_choice (30, 30) L2: no AP record there" + build},
      {{30, 30, 1, kBus, 0, 1}, "set_junction_choice (30, 30) L1: no PB record there" + build},
  };
  for (const auto& [command, message] : cases) {
    // Each case starts from a new network, so a change made by one cannot hide in the next.
    Network net = yard();
    const Network before = net;
    const Result result = detail::run_vehicle(command, net);
    EXPECT_EQ(result.refusal, Refusal::invalid_argument) << message;
    EXPECT_EQ(result.message, message);
    EXPECT_TRUE(fx::same_network(net, before)) << message;
  }
}

TEST(VehicleEditing, JunctionChoicesLandInTheirBytes) {
  Network net = yard();
  // Train slot 3: bit 3 of byte 3 of the AP record.
  ASSERT_TRUE(detail::run_vehicle(SetJunctionChoice{30, 30, 1, kTrain, 0, 1}, net).ok());
  // 1 << 3 = 0x08.
  EXPECT_EQ(net.ap[3], 0x08);
  ASSERT_TRUE(detail::run_vehicle(SetJunctionChoice{31, 30, 1, kTrain, 0, 0}, net).ok());
  // The second AP record starts 7 bytes on. Its bit was set by yard(), so this checks clearing.
  EXPECT_EQ(net.ap[7 + 3], 0x00);
  // Bus slot 33, field 3 value 3: the two top bits of its byte; the other fields stay.
  ASSERT_TRUE(detail::run_vehicle(SetJunctionChoice{40, 40, 0, kBus, 3, 3}, net).ok());
  // 3 << 6 = 0xC0, joined with the 0x01 already in field 0.
  EXPECT_EQ(net.pb[3 + kBus - 30], 0xC1);
  ASSERT_TRUE(detail::run_vehicle(SetJunctionChoice{40, 40, 0, kBus, 0, 2}, net).ok());
  // Field 0 goes from 1 to 2, so its old bits must be cleared first; merely OR-ing them in would
  // give 0xC3.
  EXPECT_EQ(net.pb[3 + kBus - 30], 0xC2);
  // An extra bus writes the record's extra-bus row, not the record.
  const std::vector<std::uint8_t> pb = net.pb;
  ASSERT_TRUE(detail::run_vehicle(SetJunctionChoice{41, 40, 0, kExtraBus, 1, 2}, net).ok());
  EXPECT_EQ(net.pb, pb);
  // Row 1 is the record at (41, 40), column 55 - 52 = 3, and value 2 in field 1 is 2 << 2 = 0x08.
  EXPECT_EQ(net.extra_buses.pb[1][kExtraBus - 52], 0x08);
}

TEST(VehicleEditing, VehicleNamesThroughTheRenameCommand) {
  Network net = yard();
  sim::GameState state;
  sim::RuleOptions rules;
  sim::cmd::Target target;
  // The target holds pointers to these locals, so they must outlive every call that uses it.
  target.state = &state;
  target.rules = &rules;
  target.net = &net;

  ASSERT_TRUE(detail::run_vehicle(SetVehicleName{kTrain, "Velmari Kurierzug"}, target).ok());
  // The name is stored in upper case. Its 17 characters are the longest allowed, and the
  // zero-filled array also requires the 18th byte to be 0.
  std::array<std::uint8_t, 18> expected{};
  const std::string stored = "VELMARI KURIERZUG";
  std::copy(stored.begin(), stored.end(), expected.begin());
  EXPECT_EQ(net.vehicles[kTrain].name, expected);
  EXPECT_TRUE(detail::run_vehicle(SetVehicleName{kBus, "Linie 7?"}, target).ok());

  const std::string font = ": 1..17 characters of the game font (letters, digits, punctuation, umlauts)";
  // The first name has 18 characters, one too many; the third contains a character outside the
  // game font.
  const std::vector<std::pair<SetVehicleName, std::string>> cases = {
      {{kTrain, "Velmari Kurierzug!"}, "set_vehicle_name \"Velmari Kurierzug!\"" + font},
      {{kTrain, ""}, "set_vehicle_name \"\"" + font},
      {{kTrain, "Zug \xE2\x82\xAC"}, "set_vehicle_name \"Zug \xE2\x82\xAC\"" + font},
      {{50, "Blitz"}, "set_vehicle_name slot 50: the editor edits slots 0..49 and 52..61 (50/51 are the Super Project "
                      "trains)"},
      {{62, "Blitz"}, "set_vehicle_name slot 62: the editor edits slots 0..49 and 52..61 (50/51 are the Super Project "
                      "trains)"},
      {{4, "Blitz"}, "set_vehicle_name slot 4: the slot is empty"},
  };
  for (const auto& [command, message] : cases) {
    // The copy is taken per case because the network already carries the names set above.
    const Network before = net;
    const Result result = detail::run_vehicle(command, target);
    EXPECT_EQ(result.refusal, Refusal::invalid_argument) << message;
    EXPECT_EQ(result.message, message);
    EXPECT_TRUE(fx::same_network(net, before)) << message;
  }

  // The game's own refusal comes back with its result; the name reaches the log escaped.
  sim::cmd::Target no_network = target;
  // Without a network, a valid name gets as far as the game's command and is refused there, while
  // a bad name is still stopped earlier by the editor's own check.
  no_network.net = nullptr;
  testing::LogCapture log;
  const Result refused = detail::run_vehicle(SetVehicleName{kTrain, "Blitz\x1B[2J"}, no_network);
  EXPECT_EQ(refused.refusal, Refusal::invalid_argument);
  const Result game = detail::run_vehicle(SetVehicleName{kTrain, "Blitz"}, no_network);
  EXPECT_EQ(game.refusal, Refusal::sim_refused);
  EXPECT_EQ(game.sim.reason, sim::cmd::Reason::unavailable);
  // The prefix quotes the name as typed; the game command inside the message carries the
  // upper-case form.
  EXPECT_EQ(game.message,
            "set_vehicle_name \"Blitz\": " +
                sim::cmd::to_string(sim::cmd::VehicleRename{kTrain, sim::cmd::make_name_text("BLITZ")}) +
                " refused (unavailable)");
  EXPECT_EQ(log.count("Blitz\\x1b[2J"), 1u);
  // No raw escape byte may reach the log, since a terminal showing it would act on the sequence.
  EXPECT_EQ(log.count("\x1B"), 0u);
}

}  // namespace
}  // namespace vlk::editor

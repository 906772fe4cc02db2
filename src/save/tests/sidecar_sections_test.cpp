/*
 * Checks the converters that keep, as JSON sections, game values for which AV.DAT has no room.
 * Reading tests apply a section to a prepared state, then compare the number of values taken, the
 * exact problem texts and the state left behind. Round trips fill a state, turn it into JSON,
 * apply that to a second state set up as the plain file would leave it, and expect both to be
 * equal. The order matters: a section is checked against what the state already holds, so AV.DAT's
 * values must be in place before it is applied. The problem list is optional and may be null.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vlk/core/format.hpp>
#include <vlk/save/sidecar_sections.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::save {
namespace {

using Problems = std::vector<std::string>;
using sim::GameState;
using sim::transport::FreightStops;
using sim::transport::Network;

Json parse(std::string_view text) { return Json::parse(text); }

// A ship or plane record as a JSON list of `count` numbers, all `value`.
std::string words(std::size_t count, int value) {
  // The comma goes before each item but the first, so words(3, 7) gives "[7,7,7]" and a count of 0
  // gives "[]".
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) out += fmt::format("{}{}", i ? "," : "", value);
  return out + "]";
}

// The item is pasted in as raw JSON text, so it may be a list itself: list_of(2, words(10, 1))
// gives two records of ten numbers.
std::string list_of(std::size_t count, const std::string& item) {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) out += (i ? "," : "") + item;
  return out + "]";
}

// ---- money64 ----

TEST(SidecarMoney64, CashIsTakenOnlyWhereAvDatAgrees) {
  // A 64-bit value is believed when cutting it to 32 bits gives what AV.DAT holds. 3000000000
  // saturates to 2147483647, so the first row takes it, while the second row holds 1000 and keeps
  // it. In the third row the value agrees but is then limited to 999999999999999, which still
  // counts as taken. The last row does the same at the negative end.
  struct Case {
    std::int64_t av_cash;
    std::string section;
    std::int64_t cash;
    std::size_t taken;
  };
  const Case cases[] = {
      {2147483647, R"({"cash": 3000000000})", 3000000000, 1},
      {1000, R"({"cash": 3000000000})", 1000, 0},
      {2147483647, R"({"cash": 5000000000000000})", 999999999999999, 1},
      {-2147483648, R"({"cash": -3000000000})", -3000000000, 1},
  };
  for (const Case& c : cases) {
    GameState state;
    state.cash = c.av_cash;
    vlk::testing::LogCapture log;
    Problems problems;
    EXPECT_EQ(apply_money64(parse(c.section), state, &problems), c.taken) << c.section;
    EXPECT_EQ(state.cash, c.cash) << c.section;
    // A disagreement with AV.DAT goes to the log and not to the problem list, so the list stays
    // empty in the refused row too.
    EXPECT_TRUE(problems.empty()) << c.section;
    if (c.taken == 0) {
      EXPECT_EQ(log.count("does not match AV.DAT (1000); AV.DAT's value is kept"), 1u);
    }
  }
}

TEST(SidecarMoney64, BadArraysKeepAvDatValues) {
  GameState state;
  // Every entry starts at the saturated value, so each 3000000000 in the section would agree by
  // itself. The array can then be refused just for having 11 entries instead of 12.
  state.aktiva.fill(2147483647);
  // The eleven fives of the section agree with this fill, which leaves the "x" at index 3 as the
  // one entry skipped. That is where the result of 11 comes from: a wrong length refuses the whole
  // array, a wrong entry costs only itself.
  state.capital.fill(5);
  Problems problems;
  const std::string eleven = list_of(11, "3000000000");
  const std::string capital = R"([5,5,5,"x",5,5,5,5,5,5,5,5])";
  EXPECT_EQ(apply_money64(parse(fmt::format(R"({{"aktiva": {}, "capital": {}, "cash_hist": [[1]]}})", eleven, capital)),
                          state, &problems),
            11u);
  // The order of the problems is the order in which the members are applied, not that of the text:
  // cash_hist stands last in the section but is reported first.
  EXPECT_EQ(problems, (Problems{"money64.cash_hist is not an array of 3 arrays; AV.DAT's values are kept",
                                "money64.aktiva is not an array of 12 numbers; AV.DAT's values are kept",
                                "money64.capital[3] is not a number; AV.DAT's value is kept"}));
  for (const std::int64_t v : state.aktiva) EXPECT_EQ(v, 2147483647);

  Problems not_object;
  EXPECT_EQ(apply_money64(parse("[]"), state, &not_object), 0u);
  EXPECT_EQ(not_object, (Problems{"money64 is not an object; ignored"}));
  // A default Json stands for an absent section and is passed over silently, so the list still
  // holds the one problem from the array above.
  EXPECT_EQ(apply_money64(Json(), state, &not_object), 0u);
  EXPECT_EQ(not_object.size(), 1u);
}

TEST(SidecarMoney64, WrittenOnlyBeyondI32AndReadBack) {
  GameState state;
  // Nothing in a new state goes beyond 32 bits, so null is returned and there is no section to
  // write.
  EXPECT_EQ(money64_to_json(state).kind(), Json::Kind::null);
  state.cash = 3000000000;
  // This value and capital[11] would fit AV.DAT, yet both end up in the section: once it is
  // written, small values go along with the large ones.
  state.min_cash = -5;
  state.cash_hist[1][4] = -4000000000;
  state.aktiva[2] = 1999999999999;
  state.capital[11] = -7;
  state.profit = 2200000000;
  const Json section = money64_to_json(state);
  ASSERT_TRUE(section.is_object());
  EXPECT_EQ(section.keys(), (std::vector<std::string>{"cash", "min_cash", "cash_hist", "aktiva", "capital", "profit"}));

  // What AV.DAT holds: every value saturated to 32 bits.
  GameState read;
  read.cash = 2147483647;
  read.min_cash = -5;
  read.cash_hist[1][4] = -2147483648;
  read.aktiva[2] = 2147483647;
  read.capital[11] = -7;
  read.profit = 2147483647;
  // Whole arrays are counted, not just the entries that were cut: cash and min_cash, 3 times 12
  // for cash_hist, 12 each for aktiva and capital, and profit, 63 in all.
  EXPECT_EQ(apply_money64(section, read, nullptr), 2u + 36 + 24 + 1);
  EXPECT_EQ(read, state);
}

// ---- count_limits ----

TEST(SidecarCountLimits, FurtherShipsNeedMoreThanFivePorts) {
  // Seven records on top of the five that a new state already has make the 12 expected below.
  const Json section = parse(fmt::format(R"({{"ships": {}}})", list_of(7, words(10, 3))));
  // Five and six ports are the two sides of the limit: at five the further ships are refused, at
  // six all are taken.
  for (const std::uint16_t ports : {std::uint16_t{5}, std::uint16_t{6}}) {
    GameState state;
    vlk::testing::LogCapture log;
    const std::size_t taken = apply_count_limits(section, ports, 0, state, nullptr);
    EXPECT_EQ(taken, ports == 6 ? 7u : 0u);
    EXPECT_EQ(state.ships.records.size(), ports == 6 ? 12u : 5u);
    if (ports == 5) {
      EXPECT_EQ(log.count("AV.DAT counts 5 ports; the further ship records are not taken"), 1u);
    }
  }
  GameState state;
  Problems problems;
  // 40000 is above the i16 maximum of 32767, so the first record is skipped whole. The second ends
  // in -32768, the lowest i16, and is still taken: a bad record does not stop those after it.
  EXPECT_EQ(apply_count_limits(parse(R"({"ships": [[1,2,3,4,5,6,7,8,9,40000], [1,2,3,4,5,6,7,8,9,-32768]]})"), 6, 0,
                               state, &problems),
            1u);
  EXPECT_EQ(problems, (Problems{"ship record [1,2,3,4,5,6,7,8,9,40000] is not 10 i16 numbers (or too many); skipped"}));
  EXPECT_EQ(state.ships.records.back().cargo, -32768);
}

TEST(SidecarCountLimits, ShipCurrentNeedsAvDatsFourAndAFurtherRecord) {
  struct Case {
    std::size_t items;  // further ship records in the section
    std::int16_t av_current;
    std::int16_t current;
    std::size_t problems;
  };
  // Ship numbers count from 0 and the first five belong to AV.DAT. One further record reaches
  // index 5, so 6 is refused with a problem; two reach index 6 and it is taken. In the last row
  // AV.DAT holds 2 instead of 4, so its value stands and no problem is reported.
  const Case cases[] = {{1, 4, 4, 1}, {2, 4, 6, 0}, {2, 2, 2, 0}};
  for (const Case& c : cases) {
    GameState state;
    state.ships.current = c.av_current;
    Problems problems;
    apply_count_limits(parse(fmt::format(R"({{"ships": {}, "ship_current": 6}})", list_of(c.items, words(10, 1)))), 6,
                       0, state, &problems);
    EXPECT_EQ(state.ships.current, c.current) << c.items << " " << c.av_current;
    EXPECT_EQ(problems.size(), c.problems);
    if (c.problems != 0) {
      EXPECT_EQ(problems[0], "ship_current 6 is not one of the further records; AV.DAT's value is kept");
    }
  }
}

TEST(SidecarCountLimits, PlanesComeInPairsAndNeedAnAirport) {
  GameState state;
  Problems problems;
  // Three records cannot be split into pairs, so the member is refused as a whole and not just its
  // last record.
  EXPECT_EQ(apply_count_limits(parse(fmt::format(R"({{"planes": {}}})", list_of(3, words(24, 1)))), 0, 1, state,
                               &problems),
            0u);
  EXPECT_EQ(problems, (Problems{"\"planes\" is not an array of plane pairs; ignored"}));

  problems.clear();
  // The second record is one number short, which costs its good partner as well, since pairs are
  // taken or skipped together. The differing fill values show which records arrive: 3 and 4 follow
  // the two planes a new state has.
  const std::string four = fmt::format("[{},{},{},{}]", words(24, 1), words(23, 2), words(24, 3), words(24, 4));
  EXPECT_EQ(apply_count_limits(parse(fmt::format(R"({{"planes": {}}})", four)), 0, 1, state, &problems), 2u);
  EXPECT_EQ(problems, (Problems{"plane pair 0 is not two records of 24 i16 numbers (or too many); skipped"}));
  ASSERT_EQ(state.planes.records.size(), 4u);
  EXPECT_EQ(state.planes.records[2].active, 3);
  EXPECT_EQ(state.planes.records[3].spare[1], 4);

  GameState no_airport;
  // The same four records with an airport count of 0 add nothing, and the two planes of a new
  // state remain.
  EXPECT_EQ(apply_count_limits(parse(fmt::format(R"({{"planes": {}}})", four)), 0, 0, no_airport, nullptr), 0u);
  EXPECT_EQ(no_airport.planes.records.size(), 2u);
}

TEST(SidecarCountLimits, WrittenOnlyBeyondTheFileAndReadBack) {
  GameState state;
  EXPECT_EQ(count_limits_to_json(state).kind(), Json::Kind::null);
  // Each ship gets its own dock and cargo values, so records read back in another order would not
  // compare equal. With the first five this makes eight, and the current ship 7 below is the last
  // of them.
  for (std::int16_t i = 0; i < 3; ++i) {
    sim::ShipRecord ship;
    ship.active = 1;
    ship.dock = {static_cast<std::int16_t>(10 + i), -3};
    ship.cargo = static_cast<std::int16_t>(-100 - i);
    state.ships.records.push_back(ship);
  }
  state.ships.current = 7;
  for (std::int16_t i = 0; i < 2; ++i) {
    sim::PlaneRecord plane;
    plane.pos = {static_cast<std::int16_t>(i), 5, 6};
    plane.entry.level = 9;
    plane.spare = {-1, static_cast<std::int16_t>(i)};
    state.planes.records.push_back(plane);
  }
  const Json section = count_limits_to_json(state);
  ASSERT_TRUE(section.is_object());
  EXPECT_EQ(section.keys(), (std::vector<std::string>{"ships", "ship_current", "planes"}));

  GameState read;
  read.ships.current = 4;  // what AV.DAT holds with more than five records
  // Three ships and two planes make 5. Taking ship_current does not add to the count.
  EXPECT_EQ(apply_count_limits(section, 6, 1, read, nullptr), 5u);
  EXPECT_EQ(read.ships, state.ships);
  EXPECT_EQ(read.planes, state.planes);
}

// ---- freight_stops ----

TEST(SidecarFreightStops, EntriesOutsideTheTablesAreSkipped) {
  FreightStops stops;
  stops.blocked[3][4] = 1;  // cleared by any application
  Problems problems;
  // Slot 29, station 59 and bits 3 are the highest accepted values; slot 30 and x 128 are each one
  // too high. One good stop and one good origin give the result of 2.
  EXPECT_EQ(apply_freight_stops(parse(R"({"stops": [[29, 59, 3], [30, 0, 1]], "origins": [[0, 128, 1], [2, 5, 6]]})"),
                                stops, &problems),
            2u);
  EXPECT_EQ(problems, (Problems{"stop entry [30,0,1] is not [train slot 0..29, station 0..59, bits 0..3]; skipped",
                                "origin entry [0,128,1] is not [train slot 0..29, x 0..127, y 0..127]; skipped"}));
  EXPECT_EQ(stops.blocked[29][59], 3);
  EXPECT_EQ(stops.blocked[3][4], 0);
  EXPECT_EQ(stops.origin[2], (FreightStops::Origin{5, 6, true}));

  // Applying replaces the whole table, so an absent section leaves it empty instead of keeping the
  // entries read before.
  apply_freight_stops(Json(), stops, nullptr);
  EXPECT_TRUE(stops.empty());
}

TEST(SidecarFreightStops, RoundTrip) {
  FreightStops stops;
  EXPECT_EQ(freight_stops_to_json(stops).kind(), Json::Kind::null);
  stops.blocked[0][0] = FreightStops::kNoLoad;
  stops.blocked[29][12] = FreightStops::kMask;
  stops.origin[7] = {127, 0, true};
  const Json section = freight_stops_to_json(stops);
  // Entries are written as slot, station, bits and as slot, x, y; places without a value are left
  // out. The origin's flag has no number of its own, as the presence of an entry sets it again on
  // reading.
  EXPECT_EQ(section.dump(false), R"({"stops":[[0,0,1],[29,12,3]],"origins":[[7,127,0]]})");
  FreightStops read;
  EXPECT_EQ(apply_freight_stops(section, read, nullptr), 3u);
  EXPECT_EQ(read, stops);
}

// ---- extra_buses ----

// A network whose bus stop 2 and road junction 4 are in use.
Network bus_network() {
  // Stop and junction entries are refused unless their target is in use, so writer and reader
  // tests both start from this network. The PB records lie one after another in a flat array, so
  // record 4 starts at 4 times the stride.
  Network net;
  net.bus_stops.set_byte(2, 0, 30);
  net.pb[4 * sim::transport::kPbStride] = 9;
  return net;
}

TEST(SidecarExtraBuses, RoundTrip) {
  Network net = bus_network();
  EXPECT_EQ(extra_buses_to_json(net).kind(), Json::Kind::null);
  net.vehicles[55].model = 44;
  net.vehicles[55].flags = sim::transport::Vehicle::kOnMap;
  net.vehicles[55].name = {'B', 'u', 's'};
  // The second index counts from vehicle slot 52: index 3 belongs to slot 55, and index 9 in the
  // junction line to slot 61. The JSON holds the slot number, as the two dumps below show.
  net.extra_buses.turn[2][3] = 1;
  net.extra_buses.nibble[2][3] = 5;
  net.extra_buses.pb[4][9] = 77;
  net.extra_buses.diagram_vehicle = 55;
  const Json section = extra_buses_to_json(net);
  ASSERT_TRUE(section.is_object());
  EXPECT_EQ(section.keys(), (std::vector<std::string>{"vehicles", "stops", "junctions", "diagram_vehicle"}));
  EXPECT_EQ(section.find("stops")->dump(false), "[[2,55,1,0,5]]");
  EXPECT_EQ(section.find("junctions")->dump(false), "[[4,61,77]]");

  Network read = bus_network();
  // One vehicle, one stop entry, one junction entry and the diagram vehicle make 4; unlike
  // ship_current, the single number counts here.
  EXPECT_EQ(apply_extra_buses(section, read, nullptr), 4u);
  EXPECT_EQ(read.vehicles[55], net.vehicles[55]);
  EXPECT_EQ(read.extra_buses, net.extra_buses);
}

TEST(SidecarExtraBuses, UnusableEntriesAreSkipped) {
  // Builds a list of 64 numbers in slot 52 that the reader refuses. Its text is long, so the first
  // problem is compared by its beginning.
  std::string record = "[0,42";
  for (int i = 2; i < 64; ++i) record += ",0";
  record += "]";
  // Every entry fails for its own reason: stop 3 and junction 5 are not in use, nibble 16 does not
  // fit four bits although stop 2 is in use, and 51 is one below the first slot.
  const Json section = parse(fmt::format(
      R"({{"vehicles": [[52, {}]], "stops": [[3, 52, 1, 0, 5], [2, 52, 1, 0, 16]], "junctions": [[5, 52, 1]],
           "diagram_vehicle": 51}})",
      record));
  Network net = bus_network();
  // The network is not blank, so a copy is needed to show that the refused entries changed neither
  // vehicles nor bus data.
  const Network before = net;
  Problems problems;
  EXPECT_EQ(apply_extra_buses(section, net, &problems), 0u);
  ASSERT_EQ(problems.size(), 5u);
  EXPECT_TRUE(problems[0].starts_with("vehicle [52,[0,42,")) << problems[0];
  EXPECT_EQ(problems[1], "stop entry [3,52,1,0,5] is not [bus stop in use, slot 52..61, turn, pm, nibble]; skipped");
  EXPECT_EQ(problems[2], "stop entry [2,52,1,0,16] is not [bus stop in use, slot 52..61, turn, pm, nibble]; skipped");
  EXPECT_EQ(problems[3], "junction entry [5,52,1] is not [PB record in use, slot 52..61, byte]; skipped");
  EXPECT_EQ(problems[4], "diagram_vehicle 51 is not a slot 52..61; ignored");
  EXPECT_EQ(net.vehicles, before.vehicles);
  EXPECT_EQ(net.extra_buses, before.extra_buses);
}

// ---- options ----

TEST(SidecarOptions, ReadWithOldRetiredAndBadMembers) {
  // The unprefixed "no_tax" still switches on the tweak, and the cash_floor and higher_cash_cap
  // members pass without a problem. A switch and its amount are judged apart: both amounts are
  // refused, yet both switches stay on, and the start capital keeps its default amount.
  Problems problems;
  const sim::RuleOptions options = options_from_json(
      parse(R"({"no_tax": true, "tweak.cash_floor": true, "tweak.higher_cash_cap": true, "tweak.bank_always_open": 1,
                "tweak.warp_drive": true, "tweak.monthly_payment": true, "tweak.monthly_payment.amount": "5",
                "tweak.start_capital": true, "tweak.start_capital.amount": 99999999999})"),
      &problems);
  EXPECT_TRUE(options.tweak.no_tax);
  EXPECT_FALSE(options.tweak.bank_always_open);
  EXPECT_TRUE(options.tweak.monthly_payment);
  EXPECT_TRUE(options.tweak.start_capital);
  EXPECT_EQ(options.tweak.start_capital_amount, sim::RuleOptions{}.tweak.start_capital_amount);
  ASSERT_EQ(problems.size(), 4u);
  EXPECT_EQ(problems[0], "rule option 'tweak.bank_always_open' must be true or false; ignored");
  EXPECT_EQ(problems[1], "unknown rule option 'tweak.warp_drive' (written by a newer release?) is ignored");
  EXPECT_EQ(problems[2], "rule option 'tweak.monthly_payment.amount' must be a number; ignored");
  EXPECT_TRUE(problems[3].starts_with("rule option 'tweak.start_capital.amount' = 99999999999 is outside")) << problems[3];

  Problems not_object;
  EXPECT_EQ(options_from_json(parse("[]"), &not_object), sim::RuleOptions{});
  EXPECT_EQ(not_object, (Problems{"\"options\" is not an object; no rule options are used"}));
}

TEST(SidecarOptions, RoundTripAndRetiredCashCap) {
  // Options at their defaults are not written, so a default set gives an empty object.
  EXPECT_EQ(options_to_json(sim::RuleOptions{}).dump(false), "{}");
  sim::RuleOptions options;
  // Each set call is asserted, since a refused one would leave a default value and the round trip
  // would pass without testing it.
  ASSERT_TRUE(sim::set_option(options, "tweak.monthly_payment", true, nullptr));
  ASSERT_TRUE(sim::set_option_number(options, "tweak.monthly_payment.amount", 7000000, nullptr));
  ASSERT_TRUE(sim::set_option(options, "fix.economy.keep_tax_on_load", true, nullptr));
  const Json json = options_to_json(options);
  EXPECT_EQ(json.find("tweak.monthly_payment.amount")->as_int(0), 7000000);
  EXPECT_EQ(json.find("fix.economy.keep_tax_on_load")->kind(), Json::Kind::boolean);
  Problems problems;
  EXPECT_EQ(options_from_json(json, &problems), options);
  EXPECT_TRUE(problems.empty());

  EXPECT_TRUE(options_had_retired_cash_cap(parse(R"({"tweak.higher_cash_cap": true})")));
  // The member counts when it is the boolean true; a 1 is not taken for it, and a list is answered
  // with false instead of an error.
  EXPECT_FALSE(options_had_retired_cash_cap(parse(R"({"tweak.higher_cash_cap": 1})")));
  EXPECT_FALSE(options_had_retired_cash_cap(parse("[]")));
}

}  // namespace
}  // namespace vlk::save

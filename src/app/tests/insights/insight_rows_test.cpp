/*
 * Checks how rows for the statistics tables are derived from raw network records and then sorted
 * and labelled. vehicle_rows joins each vehicle with its ledger from Insights, and station_rows
 * decodes the byte records of stations and bus stops. The sort tests use hand-made rows, first
 * with fixed orders and then with random ones checked against a separately written comparison.
 * Both sorts share one rule: equal keys fall back to a base order that does not turn round with
 * the direction, which is the slot for vehicles and station before bus stop, then index, for
 * stops.
 */
#include <vlk/app/insights/insights.hpp>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/sim/transport/movement.hpp>

#include "insight_kit.hpp"

namespace vlk::app {
namespace {

using sim::transport::Network;
using sim::transport::Vehicle;
using sim::transport::VehicleState;
using insight_kit::date;
using insight_kit::models_network;

// Puts a vehicle into a slot and returns it for further changes. The slot is reset first, so
// nothing of an earlier occupant remains. A name longer than the field is cut, and one that fills
// it has no terminator, which is the case the reading code has to handle.
Vehicle& put(Network& net, unsigned slot, std::uint8_t model, std::string_view name = {}) {
  Vehicle& v = net.vehicles[slot];
  v = {};
  v.model = model;
  std::copy_n(name.begin(), std::min(name.size(), v.name.size()), v.name.begin());
  return v;
}

std::vector<std::size_t> slots(const std::vector<VehicleRow>& rows) {
  std::vector<std::size_t> out;
  for (const VehicleRow& r : rows) out.push_back(r.slot);
  return out;
}

TEST(VehicleRows, FromNetworkAndLedgers) {
  Network net = models_network();
  // Ledgers: slot 3 matches; slot 31 belongs to another model; slot 40 was started after now and
  // holds no load sample; slot 7's vehicle is gone.
  const Insights insights = Insights::from_json(save::Json::parse(R"({"vehicles":[
      [3,1,3,4,900,300,-50,25,7000,9],
      [31,1,3,4,900,300,0,0,10,1],
      [40,43,6,1,0,0,0,0,0,0],
      [7,1,3,4,900,300,0,0,10,1]]})"));
  Vehicle& train = put(net, 3, 1, "EXPRESS 1");
  // This flag decides where the position comes from. With it set the row takes the first car's
  // cell (40, 50), and its level byte 0x23 gives level 3; the last_x value is a decoy. The bus
  // below lacks the flag, so its last cell is used and its car data is ignored.
  train.flags = Vehicle::kOnMap;
  train.state = VehicleState::running;
  train.cars[0] = {40, 50, 0x23};
  train.last_x = 1;
  // The name starts with a control byte, which ends it at once: the expected row has an empty
  // name. Such a byte further in would cut the name at that point.
  Vehicle& bus = put(net, 31, 43, "\x01HIDDEN");
  bus.last_x = 12;
  bus.last_y = 34;
  bus.cars[0] = {9, 9, 9};
  bus.state = VehicleState::bought;
  put(net, 40, 43, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");  // 18 bytes kept of the field
  // The literal is split because B and A are hex digits and would be taken into the escape. The
  // byte above 0x7F must come through unchanged and not be treated as an end of the name.
  put(net, 50, 53, "\xC4" "BAHN");
  put(net, 52, 43);
  const auto rows = vehicle_rows(insights, date(5, 2), net);
  // Rows come in slot order. A ledger alone makes no row, as slot 7 shows, and a vehicle without a
  // ledger still gets one, as slots 50 and 52 do.
  ASSERT_EQ(slots(rows), (std::vector<std::size_t>{3, 31, 40, 50, 52}));

  VehicleRow expected;
  expected.slot = 3;
  expected.name = "EXPRESS 1";
  expected.model = 1;
  // Age counts whole months between two dates written as year * 12 + month: 62 - 40 = 22. The
  // other figures follow from the ledger as well: 900 - 300 = 600 for this year, -50 - 25 = -75
  // for the last, and 7000 / 9 = 777 with the fraction dropped.
  expected.age_months = 5 * 12 + 2 - (3 * 12 + 4);
  expected.profit_year = 600;
  expected.profit_last = -75;
  expected.load_permille = 777;
  expected.state = VehicleState::running;
  expected.on_map = true;
  expected.x = 40;
  expected.y = 50;
  expected.level = 3;
  EXPECT_EQ(rows[0], expected);

  // Everything not set below keeps its default. A ledger is used only if its model matches the
  // vehicle's, otherwise a new vehicle would inherit the figures of the one that held the slot
  // before.
  expected = {};
  expected.slot = 31;
  expected.bus = true;
  expected.model = 43;
  expected.state = VehicleState::bought;
  expected.x = 12;
  expected.y = 34;
  EXPECT_EQ(rows[1], expected);  // another model's ledger: no figures, the last cell at level 0

  EXPECT_EQ(rows[2].name, "ABCDEFGHIJKLMNOPQR");
  // The ledger starts in month 1 of year 6, after the current date, and the age stops at 0 instead
  // of going negative. With no samples the load is -1, which means "no figure" and avoids a
  // division by zero.
  EXPECT_EQ(rows[2].age_months, 0);
  EXPECT_EQ(rows[2].load_permille, -1);
  EXPECT_EQ(rows[3].name, "\xC4" "BAHN");
  EXPECT_FALSE(rows[3].bus);  // a super-project train
  EXPECT_TRUE(rows[4].bus);   // an extra bus

  EXPECT_TRUE(vehicle_rows(Insights{}, date(5, 2), models_network()).empty());
  // A ledger with impossible sums read from a file still gives a share of the full load.
  const Insights odd = Insights::from_json(save::Json::parse(R"({"vehicles":[[3,1,3,4,0,0,0,0,9000000000000,2]]})"));
  // The average would be 4,500,000,000,000, far beyond a 32-bit value. It is limited to 1000, the
  // full load, so the large sum has to be handled before narrowing.
  EXPECT_EQ(vehicle_rows(odd, date(5, 2), net)[0].load_permille, 1000);
}

TEST(StationRows, FromTheStopRecords) {
  Network net = models_network();
  // The city layers are filled so that demand around the stops is not zero. On an empty map the
  // catchment checks would pass even if the value were never set.
  net.city.a.fill(0x35);
  net.city.b.fill(0x21);
  // Writes a raw record: position in bytes 0 to 2 and the name from byte 16. The stride check
  // stops a long name from running into the next record.
  auto stop = [](sim::transport::StopTable& t, std::size_t i, std::uint8_t x, std::uint8_t y, std::uint8_t level,
                 std::string_view name) {
    t.set_byte(i, 0, x);
    t.set_byte(i, 1, y);
    t.set_byte(i, 2, level);
    for (std::size_t k = 0; k < name.size() && 16 + k < t.stride(); ++k)
      t.set_byte(i, 16 + k, static_cast<std::uint8_t>(name[k]));
  };
  stop(net.stations, 0, 10, 20, 0x13, "NORD");
  // The three statistics use different scales. Passengers count in tens, 0x0102 = 258 giving 2580;
  // freight counts in twos, 300 giving 600; revenue is a signed 16-bit value, so 0xFFFE reads as
  // -2.
  net.stations.set_stat(0, 6, 0x0102);
  net.stations.set_stat(0, 8, 0xFFFE);
  net.stations.set_stat(0, 10, 300);
  stop(net.stations, 1, 70, 90, 3, "ABCDEFGHIJKLMNOPQRSTU");
  // A record with a position but no name still makes a row, so an empty name does not mark the end
  // of the table. The untouched record 3 does.
  stop(net.stations, 2, 1, 1, 3, "");
  stop(net.stations, 4, 5, 5, 3, "LATER");  // after the free record 3: no row
  stop(net.bus_stops, 0, 30, 40, 3, "MARKT\x1FX");
  // Given a value although bus stops report no freight, so that the zero expected later comes from
  // the kind of stop and not from an empty field.
  net.bus_stops.set_stat(0, 10, 500);
  net.bus_stops.set_stat(0, 8, 0x7FFF);
  const sim::GameState state = date(3, 4);
  const auto rows = station_rows(state, net);
  ASSERT_EQ(rows.size(), 4u);

  StationRow expected;
  expected.name = "NORD";
  expected.passengers = 0x0102 * 10;
  expected.freight = 600;
  expected.revenue = -2;
  expected.catchment = sim::transport::demand(net, state, 10, 20);
  expected.x = 10;
  expected.y = 20;
  expected.level = 3;
  EXPECT_EQ(rows[0], expected);
  EXPECT_NE(expected.catchment, 0);
  EXPECT_EQ(rows[1].name, "ABCDEFGHIJKLMNOPQ");  // offsets 16..32
  EXPECT_EQ(rows[2].index, 2u);
  EXPECT_EQ(rows[2].name, "");

  EXPECT_TRUE(rows[3].bus);
  // The index counts within its own table, so it starts again at 0 for bus stops. Together with
  // the bus flag it identifies the stop.
  EXPECT_EQ(rows[3].index, 0u);
  EXPECT_EQ(rows[3].name, "MARKT");
  EXPECT_EQ(rows[3].freight, 0);  // a bus stop carries no freight, whatever its record holds
  EXPECT_EQ(rows[3].revenue, 32767);
  EXPECT_EQ(rows[3].catchment, sim::transport::demand(net, state, 30, 40));
}

// Makes a row with just the fields the sort looks at. The bus flag is derived from the slot, so
// type and number cannot contradict each other. The default load of -1 stands for a vehicle
// without a figure.
VehicleRow vrow(std::size_t slot, std::int64_t profit_year, std::int32_t load = -1,
                VehicleState state = VehicleState::running, bool on_map = true) {
  VehicleRow r;
  r.slot = slot;
  r.bus = sim::transport::is_bus_slot(static_cast<unsigned>(slot));
  r.profit_year = profit_year;
  r.load_permille = load;
  r.state = state;
  r.on_map = on_map;
  return r;
}

StationRow srow(bool bus, std::size_t index, std::string name) {
  StationRow r;
  r.bus = bus;
  r.index = index;
  r.name = std::move(name);
  return r;
}

std::vector<std::string> names(const std::vector<StationRow>& rows) {
  std::vector<std::string> out;
  for (const StationRow& r : rows) out.push_back(r.name);
  return out;
}

TEST(InsightSorting, VehicleCases) {
  struct Case {
    const char* name;
    VehicleColumn column;
    bool descending;
    std::vector<std::size_t> order;
  };
  // Slots 12, 3 and 7 share the year's profit; 40 has no load figure.
  const std::vector<VehicleRow> rows{vrow(12, 50, 300), vrow(40, 90, -1), vrow(3, 50, 0), vrow(7, 50, 1000),
                                     vrow(31, -5, 20)};
  // Ties are the point of these cases. Slots 3, 7 and 12 stay in ascending order in both
  // directions, so reversing an ascending result would not do. A missing load sorts as -1, below a
  // real load of 0. A column value outside the enumeration leaves slot order and ignores the
  // direction.
  const std::vector<Case> cases{
      {"equal profits in slot order, ascending", VehicleColumn::profit_year, false, {31, 3, 7, 12, 40}},
      {"equal profits in slot order, descending", VehicleColumn::profit_year, true, {40, 3, 7, 12, 31}},
      {"no load first ascending", VehicleColumn::load, false, {40, 3, 31, 12, 7}},
      {"no load last descending", VehicleColumn::load, true, {7, 12, 31, 3, 40}},
      {"number descending", VehicleColumn::number, true, {40, 31, 12, 7, 3}},
      {"trains before buses", VehicleColumn::type, false, {3, 7, 12, 31, 40}},
      {"outside the columns: slot order", static_cast<VehicleColumn>(7), true, {3, 7, 12, 31, 40}},
  };
  for (const Case& c : cases) {
    auto sorted = rows;
    sort_vehicle_rows(sorted, c.column, c.descending);
    EXPECT_EQ(slots(sorted), c.order) << c.name;
  }
  // READY and IN DEPOT are both `bought`: together, in slot order.
  std::vector<VehicleRow> states{vrow(9, 0, -1, VehicleState::blocked), vrow(8, 0, -1, VehicleState::bought, false),
                                 vrow(2, 0, -1, VehicleState::running), vrow(5, 0, -1, VehicleState::bought, true)};
  sort_vehicle_rows(states, VehicleColumn::status, false);
  EXPECT_EQ(slots(states), (std::vector<std::size_t>{5, 8, 2, 9}));
  std::vector<VehicleRow> none;
  sort_vehicle_rows(none, VehicleColumn::age, true);
  EXPECT_TRUE(none.empty());
}

TEST(InsightSorting, StationCases) {
  const std::vector<StationRow> rows{srow(true, 1, "ABCD"), srow(false, 2, "\x80" "ST"), srow(false, 0, "ABCD"),
                                     srow(true, 0, "ZOO"), srow(false, 1, "ABC")};
  auto sorted = rows;
  sort_station_rows(sorted, StationColumn::name, false);
  // A name that is the beginning of another sorts before it. Bytes compare as 0 to 255, so 0x80
  // follows Z; compared as signed characters it would be negative and come first.
  EXPECT_EQ(names(sorted), (std::vector<std::string>{"ABC", "ABCD", "ABCD", "ZOO", "\x80" "ST"}));
  EXPECT_FALSE(sorted[1].bus);  // equal names: the station before the bus stop
  sort_station_rows(sorted, StationColumn::type, true);
  // The input is already sorted by name, yet equal types come out by index. The base order must
  // therefore be made by the sort itself and not taken over from the order the rows arrive in.
  EXPECT_EQ(names(sorted), (std::vector<std::string>{"ZOO", "ABCD", "ABCD", "ABC", "\x80" "ST"}));
  EXPECT_TRUE(sorted[0].bus && sorted[1].bus && !sorted[2].bus);
  sort_station_rows(sorted, static_cast<StationColumn>(9), false);
  EXPECT_EQ(names(sorted), (std::vector<std::string>{"ABCD", "ABC", "\x80" "ST", "ZOO", "ABCD"}));
}

// Random rows: for every column and direction the result is ordered by the column's key, and rows
// with equal keys keep the base order.
TEST(InsightSorting, RandomRowsOrderedByKeyThenBase) {
  // The fixed seed makes a failing round repeatable with the same standard library.
  std::mt19937 rng(22);
  auto pick = [&](unsigned n) { return static_cast<int>(rng() % n); };
  for (int round = 0; round < 40; ++round) {
    std::vector<VehicleRow> vehicles;
    std::vector<std::size_t> free_slots(sim::transport::kVehicleSlots);
    for (std::size_t i = 0; i < free_slots.size(); ++i) free_slots[i] = i;
    // Drawing slots from a shuffled list gives each row a different one. The strict check on ties
    // needs that, as two rows with the same slot would fail it.
    std::shuffle(free_slots.begin(), free_slots.end(), rng);
    // The limit is drawn again before each pass, so lists are often short, but the first pass
    // always happens and there are at most 40 rows. The value ranges are small on purpose, so that
    // many rows tie.
    for (int i = 0; i < 1 + pick(40); ++i) {
      VehicleRow r = vrow(free_slots[static_cast<std::size_t>(i)], pick(5) - 2, pick(4) - 1,
                          static_cast<VehicleState>(pick(7)), pick(2) == 0);
      r.age_months = pick(3);
      // Multiples of 10^12 do not fit into 32 bits, so a comparison that narrows the values or
      // their difference would give a wrong order here.
      r.profit_last = pick(3) * 1000000000000LL;
      vehicles.push_back(r);
    }
    for (int column = 0; column <= 6; ++column) {
      for (const bool descending : {false, true}) {
        auto sorted = vehicles;
        sort_vehicle_rows(sorted, static_cast<VehicleColumn>(column), descending);
        ASSERT_EQ(sorted.size(), vehicles.size());
        // States the expected key of each column independently of the sort. The column numbers
        // must match the order of VehicleColumn; the default branch is column 6, the status.
        auto key = [&](const VehicleRow& r) -> std::int64_t {
          switch (column) {
            case 0: return static_cast<std::int64_t>(r.slot);
            case 1: return r.bus;
            case 2: return r.age_months;
            case 3: return r.profit_year;
            case 4: return r.profit_last;
            case 5: return r.load_permille;
            default: return static_cast<std::int64_t>(r.state);
          }
        };
        // Comparing neighbours is enough, since the order carries over along the list. With equal
        // keys the slot has to rise strictly, whichever direction was asked for.
        for (std::size_t i = 1; i < sorted.size(); ++i) {
          const auto a = key(sorted[i - 1]);
          const auto b = key(sorted[i]);
          EXPECT_TRUE(descending ? a >= b : a <= b) << column << " " << descending;
          if (a == b) {
            EXPECT_LT(sorted[i - 1].slot, sorted[i].slot) << column << " " << descending;
          }
        }
      }
    }

    std::vector<StationRow> stops;
    for (int i = 0; i < pick(30); ++i) {
      std::string name;
      for (int k = 0; k < pick(3); ++k) name += static_cast<char>(pick(2) ? 'A' + pick(2) : 0x80 + pick(2));
      // Alternating types with half the counter as index gives unique pairs: i = 5 is bus stop 2
      // and i = 4 is station 2. The shuffle afterwards keeps the input from already being in base
      // order. This list may be empty, and then the checks below do nothing.
      StationRow r = srow(i % 2 == 1, static_cast<std::size_t>(i / 2), name);
      r.passengers = pick(3) * 10;
      r.freight = pick(3) * 2;
      r.revenue = pick(5) - 2;
      r.catchment = pick(3) - 1;
      stops.push_back(r);
    }
    std::shuffle(stops.begin(), stops.end(), rng);
    for (int column = 0; column <= 5; ++column) {
      for (const bool descending : {false, true}) {
        auto sorted = stops;
        sort_station_rows(sorted, static_cast<StationColumn>(column), descending);
        auto cmp = [&](const StationRow& a, const StationRow& b) -> int {
          auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
          switch (column) {
            case 0: {
              // Bytes taken as 0..255: compared through unsigned vectors.
              const std::vector<unsigned char> x(a.name.begin(), a.name.end());
              const std::vector<unsigned char> y(b.name.begin(), b.name.end());
              return sign(x, y);
            }
            case 1: return sign(a.bus, b.bus);
            case 2: return sign(a.passengers, b.passengers);
            case 3: return sign(a.freight, b.freight);
            case 4: return sign(a.revenue, b.revenue);
            default: return sign(a.catchment, b.catchment);
          }
        };
        for (std::size_t i = 1; i < sorted.size(); ++i) {
          const int order = cmp(sorted[i - 1], sorted[i]);
          EXPECT_TRUE(descending ? order >= 0 : order <= 0) << column << " " << descending;
          if (order == 0) {
            // Pairs compare the type first and then the index, with false before true, which puts
            // stations ahead of bus stops.
            const auto base = [](const StationRow& r) { return std::pair(r.bus, r.index); };
            EXPECT_LT(base(sorted[i - 1]), base(sorted[i])) << column << " " << descending;
          }
        }
      }
    }
  }
}

TEST(VehicleStatusText, Words) {
  struct Case {
    VehicleState state;
    bool on_map;
    const char* german;
    const char* english;
  };
  // Only a bought vehicle has two wordings, chosen by whether it is on the map; a running one off
  // the map still reads as running. Both kinds of stop share one word. The value `none` and one
  // that has no name here give a dash, so odd data still yields a printable text.
  const std::vector<Case> cases{
      {VehicleState::bought, true, "BEREIT", "READY"},
      {VehicleState::bought, false, "IM DEPOT", "IN DEPOT"},
      {VehicleState::running, false, "FAEHRT", "RUNNING"},
      {VehicleState::stop_short, true, "HALT", "STOPPED"},
      {VehicleState::stop_long, true, "HALT", "STOPPED"},
      {VehicleState::blocked, true, "BLOCKIERT", "BLOCKED"},
      {VehicleState::none, true, "-", "-"},
      {static_cast<VehicleState>(5), true, "-", "-"},
  };
  for (const Case& c : cases) {
    const VehicleRow r = vrow(0, 0, -1, c.state, c.on_map);
    EXPECT_EQ(vehicle_status_text(r, true), c.german) << static_cast<int>(c.state);
    EXPECT_EQ(vehicle_status_text(r, false), c.english) << static_cast<int>(c.state);
  }
}

}  // namespace
}  // namespace vlk::app

/*
 * Checks the byte layout of vehicle, stop and junction records and the ways a Network loads,
 * addresses and edits them. Random record files go in through load_records and must come out
 * unchanged; single fields are then set and looked for at their exact byte and bit. The tables
 * also answer to offsets in one data segment, where they lie next to each other, so a field that
 * runs past its record reaches into the next one. Refused calls are tested for leaving the data as
 * it was.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport_fixtures.hpp>

#include <vlk/testing/support.hpp>
#include "transport/table_reads.hpp"

namespace vlk::sim::transport {
namespace {

using fixtures::saw;

using Bytes = std::vector<std::uint8_t>;

using fixtures::random_bytes;

// The sizes are whole tables: AT 52 x 64, AS 60 x 60, SB 40 x 52 and PB 150 x 23 bytes. A
// different seed for each keeps one table from passing for another.
struct RecordFiles {
  Bytes at = random_bytes(3328, 1);
  Bytes as = random_bytes(3600, 2);
  Bytes sb = random_bytes(2080, 3);
  Bytes ap = random_bytes(700, 4);
  Bytes pb = random_bytes(3450, 5);

  bool load_into(Network& net) const { return net.load_records(at, as, sb, ap, pb); }
};

TEST(TransportVehicle, RandomRecordsRoundTripAndMoneyIsHighByteFirst) {
  std::mt19937 gen(77);
  // Random bytes include car counts and flags no real vehicle has; they too must survive, so
  // from_bytes may not tidy anything up.
  for (int i = 0; i < 500; ++i) {
    std::array<std::uint8_t, 64> r{};
    for (auto& b : r) b = static_cast<std::uint8_t>(gen());
    EXPECT_EQ(Vehicle::from_bytes(r).to_bytes(), r);
  }
  Vehicle v;
  v.income_today = 0x1234;
  v.cost_today = 0xABCD;
  v.month_mask = 0x1234;
  v.cars[4] = Car{7, 8, 9};
  v.name[17] = 'Z';
  const auto b = v.to_bytes();
  // The two money words put the high byte first, but month_mask puts the low byte first. Cars
  // start at byte 2 with three bytes each, so car 4 is at 2 + 4 x 3 = 14.
  EXPECT_EQ(b[31], 0x12);
  EXPECT_EQ(b[32], 0x34);
  EXPECT_EQ(b[33], 0xAB);
  EXPECT_EQ(b[34], 0xCD);
  EXPECT_EQ(b[35], 0x34);
  EXPECT_EQ(b[36], 0x12);
  EXPECT_EQ((Bytes{b[14], b[15], b[16]}), (Bytes{7, 8, 9}));
  EXPECT_EQ(b[63], 'Z');
}

TEST(TransportVehicle, CarsInUseAndClasses) {
  // A stored count is held to 1..5 when used, so 0 still means one car and 255 means five. The
  // stored byte itself is not changed.
  for (const auto& [stored, n] : std::vector<std::pair<int, unsigned>>{{0, 1}, {1, 1}, {3, 3}, {5, 5}, {9, 5}, {255, 5}}) {
    Vehicle v;
    v.cars_n = static_cast<std::uint8_t>(stored);
    EXPECT_EQ(v.n(), n) << stored;
  }
  EXPECT_EQ(vehicle_class(1), 0);
  EXPECT_EQ(vehicle_class(31), 2);
  EXPECT_EQ(vehicle_class(33), 0);
  EXPECT_EQ(vehicle_class(43), 1);
  EXPECT_EQ(vehicle_class(52), 1);
  EXPECT_EQ(vehicle_class(53), 3);
  EXPECT_EQ(vehicle_class(200), 3);
}

TEST(TransportNetwork, RecordsRoundTripByteForByte) {
  const RecordFiles files;
  Network net;
  // The files hold slots 0 to 51 only. Slot 55 and the extra-bus rows are filled first to show
  // that loading clears them, while the freight settings stay.
  net.vehicles[55].model = 44;
  net.extra_buses.nibble[0][0] = 3;
  net.freight.blocked[2][3] = FreightStops::kNoLoad;
  ASSERT_TRUE(files.load_into(net));
  EXPECT_EQ(net.at_bytes(), files.at);
  EXPECT_EQ(Bytes(net.stations.raw().begin(), net.stations.raw().end()), files.as);
  EXPECT_EQ(Bytes(net.bus_stops.raw().begin(), net.bus_stops.raw().end()), files.sb);
  EXPECT_EQ(net.ap, files.ap);
  EXPECT_EQ(net.pb, files.pb);
  EXPECT_EQ(net.vehicles[1].model, files.at[65]);
  EXPECT_EQ(net.vehicles[55], Vehicle{});
  EXPECT_FALSE(net.extra_buses_used());
  EXPECT_TRUE(net.extra_buses.fresh());
  EXPECT_EQ(net.freight.blocked[2][3], FreightStops::kNoLoad);  // restored from the sidecar later, kept here
}

TEST(TransportNetwork, WrongRecordSizesChangeNothing) {
  struct Case {
    Bytes RecordFiles::*file;
    std::size_t size;
    const char* message;
  };
  const std::vector<Case> cases{
      {&RecordFiles::at, 3327, "Network: AT has 3327 bytes, expected 3328"},
      {&RecordFiles::as, 3660, "Network: AS has 3660 bytes, expected 3600"},
      {&RecordFiles::sb, 0, "Network: SB has 0 bytes, expected 2080"},
      {&RecordFiles::ap, 701, "Network: AP has 701 bytes, expected 700"},
      {&RecordFiles::pb, 3449, "Network: PB has 3449 bytes, expected 3450"},
  };
  Network loaded;
  ASSERT_TRUE(RecordFiles{}.load_into(loaded));
  loaded.vehicles[60].model = 50;
  for (const Case& c : cases) {
    Network net = loaded;
    RecordFiles files;
    // Every file is filled with 0xEE and only one has a wrong size, so a table copied before all
    // sizes were checked would show up.
    for (auto* f : {&files.at, &files.as, &files.sb, &files.ap, &files.pb}) std::fill(f->begin(), f->end(), 0xEE);
    (files.*c.file).resize(c.size);
    vlk::testing::LogCapture log;
    EXPECT_FALSE(files.load_into(net)) << c.message;
    EXPECT_EQ(log.count(c.message), 1u) << c.message;
    EXPECT_EQ(net.at_bytes(), loaded.at_bytes()) << c.message;
    // Compared separately, because at_bytes() covers 52 slots and slot 60 is not among them.
    EXPECT_EQ(net.vehicles[60], loaded.vehicles[60]) << c.message;
    EXPECT_EQ(net.stations, loaded.stations) << c.message;
    EXPECT_EQ(net.bus_stops, loaded.bus_stops) << c.message;
    EXPECT_EQ(net.ap, loaded.ap) << c.message;
    EXPECT_EQ(net.pb, loaded.pb) << c.message;
  }
}

TEST(TransportStopTable, AccessorsAndBounds) {
  StopTable t(40, 52);
  t.set_byte(2, 0, 9);
  t.set_byte(2, 1, 10);
  t.set_byte(2, 2, 3);
  // 0x4D is 0100 1101; its low three bits give the orientation 5.
  t.set_byte(2, 3, 0x4D);
  EXPECT_TRUE(t.active(2));
  EXPECT_FALSE(t.active(1));
  EXPECT_EQ(t.x(2), 9);
  EXPECT_EQ(t.y(2), 10);
  EXPECT_EQ(t.level(2), 3);
  EXPECT_EQ(t.orientation(2), 5u);
  EXPECT_EQ(t.size_class(2), 1u);
  t.set_stat(2, 8, 0x1234);
  EXPECT_EQ(t.byte(2, 8), 0x12);
  EXPECT_EQ(t.byte(2, 9), 0x34);
  EXPECT_EQ(t.stat(2, 8), 0x1234);
  EXPECT_EQ(t.raw().size(), 2080u);
  EXPECT_THROW((void)t.byte(40, 0), std::out_of_range);
  EXPECT_THROW(t.set_byte(39, 52, 1), std::out_of_range);
  // A statistic takes two bytes, and the second would be byte 52 of a 52-byte record. Both must be
  // checked before the first is written.
  EXPECT_THROW(t.set_stat(39, 51, 1), std::out_of_range);
  EXPECT_EQ(t.byte(39, 51), 0);  // the refused word wrote neither byte
}

TEST(TransportStopTable, AddingToAStatistic) {
  struct Case {
    std::uint16_t old;
    std::uint32_t add;
    bool exact;
    std::uint8_t high;
    std::uint8_t low;
  };
  // Without exact, the sum is a signed 16-bit number and its high byte comes from a division that
  // rounds towards zero. 35000 becomes -30536, and -30536 / 256 is -119, or 0x89, where the plain
  // high byte is 0x88. Being negative, it also escapes the cap. With exact the full sum is capped:
  // 66000 gives 30000.
  const std::vector<Case> cases{
      {29990, 20, false, 0x75, 0x30},   // capped at 30000
      {30000, 5000, false, 0x89, 0xB8},  // 35000 is negative in 16 bits: the high byte ends one too large
      {30000, 5000, true, 0x75, 0x30},
      {100, 156, false, 0x01, 0x00},
      {65000, 1000, false, 0x01, 0xD0},  // 16-bit wrap to 464
      {65000, 1000, true, 0x75, 0x30},
      {32768, 0, false, 0x80, 0x00},     // -32768 divides evenly
      {40000, 0, true, 0x75, 0x30},
  };
  for (const Case& c : cases) {
    StopTable t(60, 60);
    t.set_stat(5, 4, c.old);
    t.add_stat(5, 4, c.add, c.exact);
    EXPECT_EQ(t.byte(5, 4), c.high) << c.old << " + " << c.add << (c.exact ? " exact" : "");
    EXPECT_EQ(t.byte(5, 5), c.low) << c.old << " + " << c.add << (c.exact ? " exact" : "");
  }
}

// SB, PB, AP, AS and AT are tested at their edges: SB starts at 1220 and, with 2080 bytes, ends at
// 3299, just before PB. Words in dc are stored low byte first, so entry 3 has 0xC2 at + 6 and 0xC1
// at + 7.
TEST(TransportNetwork, DataSegmentMapsEveryRecordTable) {
  Network net;
  ASSERT_TRUE(RecordFiles{}.load_into(net));
  net.map.db.assign(net.map.db.size(), 0);
  net.map.db[100] = 0xDB;
  net.map.dc[3] = 0xC1C2;
  net.map.dr[12287] = 0xD7;
  net.vehicles[1].income_today = 0xA1B2;
  const auto at = net.at_bytes();
  struct Case {
    std::uint16_t offset;
    std::uint8_t expected;
  };
  const std::vector<Case> cases{
      {1220, net.bus_stops.raw()[0]},
      {3299, net.bus_stops.raw()[2079]},
      {3300, net.pb[0]},
      {6749, net.pb[3449]},
      {7494 + 100, 0xDB},
      {15686 + 6, 0xC2},
      {15686 + 7, 0xC1},
      {31045, 0xD7},
      {31052, net.ap[0]},
      {31752 + 3599, net.stations.raw()[3599]},
      {35352 + 64 + 31, 0xA1},
      {38679, at[3327]},
  };
  for (const Case& c : cases) EXPECT_EQ(net.far_byte(c.offset), c.expected) << c.offset;

  detail::reset_read_warnings();
  vlk::testing::LogCapture log;
  EXPECT_EQ(net.far_byte(7000), 0);
  EXPECT_EQ(net.far_byte(31050), 0);
  EXPECT_EQ(net.far_byte(38680), 0);
  EXPECT_EQ(log.count("far_byte: 5c31:1B58 is not modelled (outside the transport buffers), reading 0"), 1u);
  EXPECT_EQ(log.count("is not modelled"), 1u);  // once, not on every read

  // Writing works only inside AT, 35352 to 38679; here it is byte 1, the model, of slot 2.
  EXPECT_TRUE(net.set_far_byte(35352 + 64 * 2 + 1, 0x2A));
  EXPECT_EQ(net.vehicles[2].model, 0x2A);
  const Bytes stations(net.stations.raw().begin(), net.stations.raw().end());
  EXPECT_FALSE(net.set_far_byte(31752, 1));
  EXPECT_TRUE(saw(log, "set_far_byte: 5c31:7C08 is not in AT, write of 0x01 skipped"));
  EXPECT_EQ(Bytes(net.stations.raw().begin(), net.stations.raw().end()), stations);
}

// For k, the slot or the slot minus 30 for buses, the turn bit is bit k % 8 of byte 34 + k / 8, pm
// the same from byte 38, and the nibble is in byte 42 + k / 2, the high half for odd k. Train 9
// gives 35, 39 and 46. Only the low four bits of 0x1B are kept.
TEST(TransportNetwork, TimetableFieldsOfTrainsBusesAndExtraBuses) {
  Network net;
  // Train 9 at station 4: turn bit 1 of byte 35, pm bit 1 of byte 39, nibble high half of byte 46.
  EXPECT_TRUE(set_stop_fields(net, 9, 4, 1, 0x1B, 1));
  EXPECT_EQ(net.stations.byte(4, 35), 0x02);
  EXPECT_EQ(net.stations.byte(4, 39), 0x02);
  EXPECT_EQ(net.stations.byte(4, 46), 0xB0);
  EXPECT_EQ(stop_fields(net, 9, 4), (StopFields{1, 1, 11}));
  // Negative arguments leave their fields alone.
  EXPECT_TRUE(set_stop_fields(net, 9, 4, -1, 5, -1));
  EXPECT_EQ(stop_fields(net, 9, 4), (StopFields{1, 1, 5}));
  EXPECT_TRUE(set_stop_fields(net, 9, 4, 0, -1, 0));
  EXPECT_EQ(stop_fields(net, 9, 4), (StopFields{0, 0, 5}));
  // Bus 30 + 4 at bus stop 2: k = 4.
  EXPECT_TRUE(set_stop_fields(net, 34, 2, 1, 7, 0));
  EXPECT_EQ(net.bus_stops.byte(2, 34), 0x10);
  EXPECT_EQ(net.bus_stops.byte(2, 44), 0x07);
  EXPECT_EQ(stop_fields(net, 34, 2), (StopFields{1, 0, 7}));
  // Extra bus 57 at bus stop 39 lives in the extra-bus arrays.
  EXPECT_EQ(stop_fields(net, 57, 39), (StopFields{0, 0, 14}));
  EXPECT_TRUE(set_stop_fields(net, 57, 39, 1, 3, 1));
  EXPECT_EQ(net.extra_buses.nibble[39][5], 3);
  EXPECT_EQ(stop_fields(net, 57, 39), (StopFields{1, 1, 3}));
  // Stops beyond the tables and slots beyond 61.
  EXPECT_EQ(stop_fields(net, 57, 40), StopFields{});
  EXPECT_FALSE(set_stop_fields(net, 57, 40, 1, 1, 1));
  EXPECT_FALSE(set_stop_fields(net, 3, 60, 1, 1, 1));
  EXPECT_FALSE(set_stop_fields(net, 62, 0, 1, 1, 1));
  EXPECT_EQ(stop_fields(net, 62, 0), StopFields{});
}

TEST(TransportNetwork, SuperProjectSlotsReachIntoTheNextRecord) {
  Network net;
  // Slot 50's nibble is byte 42 + 25 = 67: byte 7 of the next station record.
  EXPECT_TRUE(set_stop_fields(net, 50, 3, -1, 9, -1));
  EXPECT_EQ(net.stations.byte(4, 7), 0x09);
  EXPECT_EQ(stop_fields(net, 50, 3).nibble, 9u);
  // At the last station the nibble lies in AT.DAT: it is read from there but never written.
  net.vehicles[0].cars[1].level = 0x0C;  // AT byte 7
  EXPECT_EQ(stop_fields(net, 50, 59).nibble, 0x0Cu);
  const auto at = net.at_bytes();
  vlk::testing::LogCapture log;
  EXPECT_FALSE(set_stop_fields(net, 50, 59, -1, 1, -1));
  EXPECT_TRUE(saw(log, "set_stop_fields: slot 50 at stop 59 lies past the end of its table; nothing written"));
  EXPECT_EQ(net.at_bytes(), at);
  EXPECT_TRUE(set_stop_fields(net, 51, 59, 1, -1, 1));  // turn and pm stay inside the record
  EXPECT_EQ(net.stations.byte(59, 40), 0x08);
}

TEST(TransportNetwork, RoadJunctionBytes) {
  Network net;
  set_pb_field_byte(net, 2, 31, 0x5A);
  // A junction record has 23 bytes, and the field of bus slot s is byte 3 + s - 30. Slots from 52
  // on use the extra-bus array instead.
  EXPECT_EQ(net.pb[2 * 23 + 3 + 1], 0x5A);
  EXPECT_EQ(pb_field_byte(net, 2, 31), 0x5A);
  set_pb_field_byte(net, 149, 61, 0x21);
  EXPECT_EQ(net.extra_buses.pb[149][9], 0x21);
  EXPECT_EQ(pb_field_byte(net, 149, 61), 0x21);
  const auto pb = net.pb;
  vlk::testing::LogCapture log;
  set_pb_field_byte(net, 150, 31, 1);
  set_pb_field_byte(net, 0, 50, 1);
  EXPECT_EQ(log.count("not written (no bus or outside the table)"), 2u);
  EXPECT_TRUE(saw(log, "PB field of slot 31 in record 150 not written"));
  EXPECT_EQ(net.pb, pb);
  EXPECT_EQ(pb_field_byte(net, 150, 31), 0);
  EXPECT_EQ(pb_field_byte(net, 0, 10), 0);
}

TEST(TransportNetwork, FreightStopsAndExtraBusRowsFollowTheirTables) {
  FreightStops f;
  EXPECT_TRUE(f.empty());
  // The values run from 1 to 3 and never 0, so the cleared entry at the end stands out after the
  // others move down by one.
  for (unsigned i = 0; i < kStations; ++i) f.blocked[3][i] = static_cast<std::uint8_t>(i % 3 + 1);
  f.origin[3] = {5, 6, true};
  f.station_deleted(10);
  EXPECT_EQ(f.blocked[3][10], 11 % 3 + 1);
  EXPECT_EQ(f.blocked[3][58], 59 % 3 + 1);
  EXPECT_EQ(f.blocked[3][59], 0);
  f.station_created(0);
  EXPECT_EQ(f.blocked[3][0], 0);
  f.station_deleted(60);  // ignored
  f.clear_slot(3);
  EXPECT_TRUE(f.empty());

  ExtraBuses e;
  EXPECT_TRUE(e.fresh());
  for (unsigned r = 0; r < kBusStops; ++r) e.nibble[r][0] = static_cast<std::uint8_t>(r % 16);
  e.turn[39][1] = 1;
  // Rows 4 to 39 move down by one and the last is refilled with the fresh nibble, not 0.
  e.stop_deleted(3, 39);
  EXPECT_EQ(e.nibble[3][0], 4);
  EXPECT_EQ(e.nibble[38][0], 39 % 16);
  EXPECT_EQ(e.nibble[39][0], ExtraBuses::kFreshNibble);
  EXPECT_EQ(e.turn[38][1], 1);
  EXPECT_EQ(e.turn[39][1], 0);
  const ExtraBuses before = e;
  // The deleted stop lies beyond the last one, so nothing may move.
  e.stop_deleted(5, 3);
  EXPECT_EQ(e, before);
  e.pb[7][2] = 9;
  e.pb[8][2] = 8;
  e.junction_deleted(7, 8);
  EXPECT_EQ(e.pb[7][2], 8);
  EXPECT_EQ(e.pb[8][2], 0);
  e.junction_created(7);
  e.stop_created(4);
  EXPECT_FALSE(e.fresh());

  Network net;
  EXPECT_FALSE(net.extra_buses_used());
  net.vehicles[61].model = 45;
  EXPECT_TRUE(net.extra_buses_used());
}

}  // namespace
}  // namespace vlk::sim::transport

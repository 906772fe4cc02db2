/*
 * Checks how the round of a train or bus is traced into a list of stops, and how edits of that
 * list are written back as stop fields, switch settings and junction choices. Tests build a small
 * track from a fixture, take a Network from it, and compare what stop_list reports with the result
 * of stop_edit or schedule_diagram. Some drive Machine directly; there trace or start_here has to
 * run before route_to, which searches on from where the vehicle has got to. Lists that are
 * compared must use the same hour and sub tick, because their rows carry times. The replaced
 * allocation operators count for the whole program, and one test reads the counter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include <vlk/sim/transport/timetable.hpp>
#include <vlk/sim/transport_fixtures.hpp>

#include <vlk/testing/support.hpp>
#include "transport/timetable_machine.hpp"

// Counts heap allocations, so that the timetable machine can be shown to work without any. GCC
// pairs the replaced operators with the built-in ones when it inlines library code here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Relaxed order is enough for this counter, because it guards no other data and the test that
// reads it needs only the difference between two loads.
std::atomic<std::size_t> g_allocations{0};
}  // namespace

// Has to stand at global scope to replace the library's operator. Nothing in here may itself use
// new, or the call would recurse.
void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like a failure here, while operator new has to
  // return a non-null pointer even for size 0. Hence the one byte.
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// Memory now comes from malloc, so both the plain and the sized form have to be replaced with
// free. Which one runs depends on the delete expression and the compiler settings.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace vlk::sim::transport {
namespace {

using detail::Machine;
using fixtures::saw;

namespace fx = fixtures;

constexpr unsigned kA = 0;  // the line's stations
constexpr unsigned kB = 1;

std::vector<unsigned> stations_of(const StopList& list) {
  std::vector<unsigned> out;
  for (int i = 0; i < list.count; ++i) out.push_back(list.rows[static_cast<std::size_t>(i)].station);
  return out;
}

// The two -1 arguments leave the departure nibble and the pm bit as they are, so a fresh stop
// keeps nibble 14. A failed ASSERT returns from this helper only; the calling test runs on with
// the failure recorded.
void set_turn(Network& net, unsigned slot, unsigned stop, int turn) { ASSERT_TRUE(set_stop_fields(net, slot, stop, turn, -1, -1)); }

TEST(TransportTimetable, PlatformCodesFollowTheFieldByteAsTheDosGameShiftsIt) {
  StopTable stations(kStations, kStationStride);
  // 0x0C is binary 1100. Without the fix, cell j reads byte >> j, which gives 12, 6, 3, 1. With
  // it, each cell has two bits of its own, (byte >> 2j) & 3, so cell 1 reads 3 and the others 0.
  stations.set_byte(0, 58, 0x0C);
  const std::array<unsigned, 4> dos{12, 6, 3, 1};
  const std::array<unsigned, 4> fixed{0, 3, 0, 0};
  for (unsigned j = 0; j < 4; ++j) {
    EXPECT_EQ(detail::platform_cell_code(stations, 0, j, false), dos[j]) << j;
    EXPECT_EQ(detail::platform_cell_code(stations, 0, j, true), fixed[j]) << j;
  }
  // Seven cells share five platforms: cells 2 and 3 both belong to platform 2, cells 5 and 6 both
  // to platform 4.
  const std::array<int, 7> platforms{0, 1, 2, 2, 3, 4, 4};
  for (unsigned j = 0; j < 7; ++j) EXPECT_EQ(detail::platform_of_cell(j), platforms[j]) << j;
  // 0x41 is binary 01 00 00 01, so the bit pairs of cells 0 and 3 hold code 1. Cell 0 is platform
  // 0 and cell 3 is platform 2, while cell 1 reads 0 and leaves platform 1 absent. No cell maps to
  // platform 5.
  stations.set_byte(0, 58, 0x41);
  EXPECT_TRUE(detail::platform_exists(stations, 0, 0));
  EXPECT_FALSE(detail::platform_exists(stations, 0, 1));
  EXPECT_TRUE(detail::platform_exists(stations, 0, 2));
  EXPECT_FALSE(detail::platform_exists(stations, 0, 5));
}

// The arguments are departure nibble, pm bit, current hour and sub tick; 52 sub ticks make a sixth
// of an hour. Nibble 8 with pm means 20:00, so at 19:00 the wait is 6, and at 19:00 plus 52 sub
// ticks it is 5. At 20:00 sharp the departure counts as missed and a full day, 144, follows.
// Nibble 14 waits one hour whatever the time, and 12, 13 and 15 do not wait.
TEST(TransportTimetable, WaitCountsSixthsToTheDepartureHour) {
  EXPECT_EQ(detail::wait_sixths(8, 1, 19, 0), 6);
  EXPECT_EQ(detail::wait_sixths(8, 1, 20, 0), 144);
  EXPECT_EQ(detail::wait_sixths(8, 1, 19, 52), 5);
  EXPECT_EQ(detail::wait_sixths(0, 0, 23, 5 * 52), 1);
  EXPECT_EQ(detail::wait_sixths(14, 0, 5, 0), 6);
  for (const unsigned passing : {12u, 13u, 15u}) EXPECT_EQ(detail::wait_sixths(passing, 1, 5, 0), 0) << passing;
}

// A 3-car train on the line whose middle car stands on platform cell j of station A.
struct PlatformCase {
  std::uint16_t field;
  unsigned j;
  bool fix;
  int stop;      // -1: no stop
  int platform;
};

TEST(TransportTimetable, StopTestFindsThePlatformOfTheMiddleCar) {
  // 0x000C separates the two readings. At cell 1 it gives 12 >> 1 = 6 without the fix, which
  // counts as platform 1, but code 3 with it, which is no platform. At cell 2 the unfixed shift
  // gives 3, so there is no stop either.
  const std::vector<PlatformCase> cases{
      {0x01FF, 4, false, 0, 3},  {0x01FF, 4, true, 0, 3},   {0x1FFF, 6, false, 0, 4}, {0x1FFF, 6, true, 0, 4},
      {0x000C, 1, false, 0, 1},  {0x000C, 1, true, -1, -1},  // the fixed scan ends at cell 0
      {0x000C, 2, false, -1, -1},                            // code 3: a cell without platform
  };
  for (const PlatformCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.field << std::dec << " j " << c.j << " fix " << c.fix);
    fx::Line line;
    line.records.station(kA, line.cells[fx::Line::kPlatformA - 1], 0, 3, c.field);
    // The head is placed one cell beyond cell j, which puts the middle one of the three cars on
    // cell j itself.
    line.train(0, fx::Line::kPlatformA + c.j + 1, 3);
    Network net = line.network();
    net.rules.fix.station_track_field = c.fix;
    // No network to write to is given, since the stop test only has to look at the train where it
    // stands.
    Machine m(net, nullptr, 0, 10, 0);
    const int wait = m.stop_test();
    EXPECT_EQ(m.hit(), c.stop);
    EXPECT_EQ(m.hit_platform(), c.platform);
    EXPECT_EQ(wait, c.stop < 0 ? -1 : 6);  // fresh stops hold nibble 14
  }
}

TEST(TransportTimetable, RoundWithoutAStopListsNothing) {
  fx::Loop loop;
  loop.train(0, 5, 2);
  const Network net = loop.network();
  const StopList list = stop_list(net, 0, 8, 0);
  EXPECT_EQ(list.result, -1);
  EXPECT_EQ(list.count, 0);
  // Comparing with a default list shows that a round without stops leaves no half-filled rows
  // behind.
  EXPECT_EQ(list.rows, StopList{}.rows);
}

TEST(TransportTimetable, TwoStationRoundClosesInRunningOrder) {
  fx::Line line;
  line.train(0, 12, 3);
  Network net = line.network();
  set_turn(net, 0, kA, 1);
  set_turn(net, 0, kB, 1);
  const StopList list = stop_list(net, 0, 8, 0);
  EXPECT_EQ(list.result, 0);
  EXPECT_EQ(list.error, 0);
  EXPECT_FALSE(list.start_lost);
  // The train meets B first, turns there, serves A, and is back at B where the round closed.
  EXPECT_EQ(stations_of(list), (std::vector<unsigned>{kB, kA, kB}));
  EXPECT_EQ(list.rows[0].flags, 2 | 4);
  // Rows 0 and 1 carry opposite directions, 7 and 3, because the train turns at both ends of the
  // round.
  EXPECT_EQ(list.rows[0].dir, 7);
  EXPECT_EQ(list.rows[1].dir, 3);
  EXPECT_LT(list.rows[0].hour, list.rows[1].hour);
  // Nibble 14, which a fresh stop holds, means leaving one hour after arrival. The modulo covers
  // an arrival at 23, which leaves at 0.
  EXPECT_EQ(list.rows[0].departure, (list.rows[0].hour + 1) % 24);
}

TEST(TransportTimetable, DiagramStartOnTheRoundLeadsTheListElseItIsDropped) {
  fx::Line line;
  line.train(0, 12, 3);
  Network net = line.network();
  set_turn(net, 0, kA, 1);
  set_turn(net, 0, kB, 1);
  // The start needs both the station and the direction to match a row of the round. A with
  // direction 3 is on it, as row 1 of the undiagrammed list, so the list is rotated to begin
  // there.
  net.vehicles[0].diagram_id = kA;
  net.vehicles[0].diagram_link = 3;
  const StopList kept = stop_list(net, 0, 8, 0);
  EXPECT_FALSE(kept.start_lost);
  EXPECT_EQ(stations_of(kept), (std::vector<unsigned>{kA, kB, kA}));
  EXPECT_EQ(kept.rows[0].flags, 2 | 4 | 8);

  // A start the round never reaches (A facing 5) is dropped: the list is traced once more.
  net.vehicles[0].diagram_link = 5;
  const StopList lost = stop_list(net, 0, 8, 0);
  EXPECT_TRUE(lost.start_lost);
  EXPECT_EQ(lost.result, 0);
  EXPECT_GT(lost.count, 0);
  EXPECT_EQ(lost.rows[0].flags & 8, 0);
  // An edit drops it from the vehicle too.
  StopEditRequest req;
  // Row 30 lies beyond the list, so the edit itself is not done. The unreachable start is cleared
  // from the vehicle all the same, which means that done being false does not prove the network
  // unchanged.
  req.row = 30;
  req.hour = 8;
  const StopEditResult r = stop_edit(net, req);
  EXPECT_FALSE(r.done);
  EXPECT_EQ(net.vehicles[0].diagram_id, kNoStop);
  EXPECT_FALSE(stop_list(net, 0, 8, 0).start_lost);
}

TEST(TransportTimetable, SlotsWithoutAVehicleOnTheMapListNothing) {
  fx::Line line;
  line.train(0, 12, 3);
  Network net = line.network();
  net.vehicles[0].flags &= static_cast<std::uint8_t>(~Vehicle::kOnMap);
  const StopList off = stop_list(net, 0, 8, 0);
  EXPECT_EQ(off.result, -2);
  EXPECT_EQ(off.error, 7);
  // Slot 3 is a valid number without a vehicle and gives error 6, as against 7 for a vehicle that
  // is off the map. The slots in the loop below lie outside 0..49 and 52..61.
  const StopList empty = stop_list(net, 3, 8, 0);
  EXPECT_EQ(empty.result, -2);
  EXPECT_EQ(empty.error, 6);
  for (const unsigned slot : {50u, 51u, 62u, 1000u}) {
    const StopList bad = stop_list(net, slot, 8, 0);
    EXPECT_EQ(bad.result, -2) << slot;
    EXPECT_EQ(bad.count, 0) << slot;
  }
}

TEST(TransportTimetable, SearchFindsATargetAtItsStartWithoutStepping) {
  fx::Line line;
  line.train(0, 12, 3);
  Network net = line.network();
  Machine m(net, &net, 0, 8, 0);
  // The trace leaves the machine at the stop that closed the round, which is also its last row.
  // Asking for that same station, platform and direction is therefore met at once: the clock must
  // not advance and no switch may be written.
  ASSERT_EQ(m.trace(), 0);
  const Network before = net;
  const std::uint16_t time = m.time();
  const StopRow last = m.rows()[static_cast<std::size_t>(m.rows_n() - 1)];
  EXPECT_EQ(m.route_to(last.station, last.platform, last.dir, 1), 0);
  EXPECT_EQ(m.time(), time);
  EXPECT_TRUE(fx::same_network(net, before));
}

TEST(TransportTimetable, RoutingGivesUpAfterTwelveAttempts) {
  fx::Line line;
  line.train(0, 12, 3);
  line.records.station(2, Cell{90, 90}, 0, 3, 0x0001);  // a station off the line
  Network net = line.network();
  {
    // Each mode gets a machine of its own, so that neither the error nor the position left by one
    // failed search can affect the next. The arguments of route_to are station, platform,
    // direction and mode.
    Machine m(net, &net, 0, 8, 0);
    ASSERT_NE(m.start_here(), 2);
    // Mode 2 widens down to "any platform" and then 254, 253, ...: the attempts run out.
    EXPECT_EQ(m.route_to(2, 0, 3, 2), -2);
    EXPECT_EQ(m.error(), 4);
  }
  {
    Machine m(net, &net, 0, 8, 0);
    ASSERT_NE(m.start_here(), 2);
    // Mode 1 finds no platform above 0.
    EXPECT_EQ(m.route_to(2, 0, 3, 1), -1);
  }
  {
    Machine m(net, &net, 0, 8, 0);
    ASSERT_NE(m.start_here(), 2);
    // No platform: the direction is widened once, then there is no way.
    EXPECT_EQ(m.route_to(2, 255, 3, 0), -2);
    EXPECT_EQ(m.error(), 4);
  }
}

// The first stop of a bus entering the junction in direction 3 with its stored choice.
struct JunctionCase {
  // Bits 2 and 3 hold the exit for entering in direction 3, so 0x04, 0x08 and 0x0C stand for the
  // stored values 1, 2 and 3.
  std::uint8_t choice;
  bool branch5_open;
  bool branch1_open;
  int first_stop;
  int error;
};

TEST(TransportTimetable, BusAtAJunctionTakesItsStoredExit) {
  const std::vector<JunctionCase> cases{
      {0x00, true, true, 0, 0},   // straight on to the road end, back to stop 0
      {0x04, true, true, 1, 0},   // exit 1: direction 5
      {0x08, true, true, 2, 0},   // exit 2: direction 1
      {0x0C, true, true, 1, 0},   // 3 tries exit 1 first ...
      {0x0C, false, true, 2, 0},  // ... then exit 2
      {0x0C, false, false, 0, 3},  // and never straight on: no exit, the bus keeps its way
      {0x04, false, false, 0, 0},  // 1 tries 1, 2 and then 0
  };
  for (const JunctionCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.choice} << " " << c.branch5_open << c.branch1_open);
    fx::Road road;
    road.bus(30, 3, c.choice);
    fx::TrackPainter paint(road.files);
    // Clearing the first cell of a branch is enough to close that exit. This has to happen before
    // network() is called, since the machine works on the Network taken from the files.
    if (!c.branch5_open) paint.put(road.branch5[0], 0, fx::sprite::kNone);
    if (!c.branch1_open) paint.put(road.branch1[0], 0, fx::sprite::kNone);
    const Network net = road.network();
    const StopList list = stop_list(net, 30, 8, 0);
    // The result stays 0 even where error is 3: a junction without a usable exit is reported, but
    // the round still closes and lists its stops.
    EXPECT_EQ(list.result, 0);
    ASSERT_GT(list.count, 0);
    EXPECT_EQ(list.rows[0].station, c.first_stop);
    EXPECT_EQ(list.error, c.error);
  }
}

TEST(TransportTimetable, LastRowAndInsertingRows) {
  StopList list;
  // The last row is never reported below 8, even for an empty list or one with three stops. Only a
  // used row further down raises it, as row 20 does here.
  EXPECT_EQ(stop_list_last(list), 8);
  for (std::uint8_t i = 0; i < 3; ++i) list.rows[i].station = i;
  EXPECT_EQ(stop_list_last(list), 8);
  list.rows[20].station = 7;
  EXPECT_EQ(stop_list_last(list), 20);

  StopList six;
  for (std::uint8_t i = 0; i < 6; ++i) six.rows[i] = StopRow{i, 1, i, i, 0, 3};
  StopList grown = six;
  // Rows from 3 on move down by one, so old row 3 is now row 4, and row 3 loses only its station.
  // The loop runs to 9 to show that the empty rows behind the six stops have moved along as well.
  EXPECT_TRUE(stop_list_extend(grown, 3));
  EXPECT_EQ(grown.rows[3].station, kNoStop);
  EXPECT_EQ(grown.rows[3].hour, 3);  // the other bytes keep the moved row's values
  for (std::size_t i = 4; i <= 9; ++i) EXPECT_EQ(grown.rows[i], six.rows[i - 1]) << i;
  EXPECT_FALSE(stop_list_extend(grown, 3));  // now empty
  StopList full = six;
  // Row 27 is the last one, and inserting would push its stop off the end, so the call is refused.
  // Rows 28 and -1 are outside the table.
  full.rows[27].station = 9;
  EXPECT_FALSE(stop_list_extend(full, 1));
  EXPECT_FALSE(stop_list_extend(six, 28));
  EXPECT_FALSE(stop_list_extend(six, -1));
}

// Gives each test the line with both stations turning, whose list at hour 8 is B, A, B. Row 1 is
// therefore A in the edits below, until a diagram start moves it.
class TransportStopEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    line.train(0, 12, 3);
    net = line.network();
    set_turn(net, 0, kA, 1);
    set_turn(net, 0, kB, 1);
  }
  StopEditResult edit(StopEdit e, int row, int value) {
    StopEditRequest req;
    req.slot = 0;
    req.edit = e;
    req.row = row;
    req.value = value;
    req.hour = 8;
    return stop_edit(net, req);
  }
  fx::Line line;
  Network net;
};

TEST_F(TransportStopEdit, ActionOnAPassingRowStopsAndReverses) {
  // Nibble 15 with no turn makes the train pass A. The row is still listed, with flags 0, which is
  // what lets a later edit address it.
  ASSERT_TRUE(set_stop_fields(net, 0, kA, 0, 15, -1));
  ASSERT_EQ(stop_list(net, 0, 8, 0).rows[1].flags, 0);
  const StopEditResult r = edit(StopEdit::action, 1, 2);
  EXPECT_TRUE(r.done);
  EXPECT_FALSE(r.refused);
  EXPECT_EQ(stop_fields(net, 0, kA), (StopFields{1, 0, 14}));
  EXPECT_EQ(r.list, stop_list(net, 0, 8, 0));
}

TEST_F(TransportStopEdit, ActionOneFixesTheDepartureAtHourZero) {
  // Action 1 clears the turn and stores nibble 0 without pm. Flag 1 marks a fixed departure, where
  // flag 2 marks the one-hour stop of nibble 14.
  const StopEditResult r = edit(StopEdit::action, 1, 1);
  EXPECT_TRUE(r.done);
  EXPECT_EQ(stop_fields(net, 0, kA), (StopFields{0, 0, 0}));
  EXPECT_EQ(r.list.rows[1].flags, 1);
}

TEST_F(TransportStopEdit, TimeEditWritesNibbleAndPmAndKeepsTheTurn) {
  // 17 is stored as pm plus nibble 5, since 12 + 5 = 17. Flag 4 shows that the turn set up by the
  // fixture has survived.
  const StopEditResult r = edit(StopEdit::time, 1, 17);
  EXPECT_TRUE(r.done);
  EXPECT_EQ(stop_fields(net, 0, kA), (StopFields{1, 1, 5}));
  EXPECT_EQ(r.list.rows[1].departure, 17);
  EXPECT_EQ(r.list.rows[1].flags, 1 | 4);
}

TEST_F(TransportStopEdit, RowBeyondTheListChangesNothing) {
  const Network before = net;
  const StopEditResult r = edit(StopEdit::time, 30, 5);
  EXPECT_FALSE(r.done);
  EXPECT_FALSE(r.refused);
  EXPECT_EQ(r.list, stop_list(net, 0, 8, 0));
  EXPECT_TRUE(fx::same_network(net, before));
}

TEST_F(TransportStopEdit, EveryEditOfTrainOffMapIsRefused) {
  net.vehicles[0].flags &= static_cast<std::uint8_t>(~Vehicle::kOnMap);
  // A vehicle that exists but is off the map is refused with two message numbers, whichever edit
  // is asked for. The bad slots of the next test instead give a wholly default result without a
  // refusal.
  for (int e = 0; e <= 6; ++e) {
    SCOPED_TRACE(e);
    const StopEditResult r = edit(static_cast<StopEdit>(e), 0, 1);
    EXPECT_TRUE(r.refused);
    EXPECT_EQ(r.message_a, 23);
    EXPECT_EQ(r.message_b, 134);
    EXPECT_EQ(r.list.result, -2);
  }
}

TEST_F(TransportStopEdit, BadSlotsGiveTheEmptyResult) {
  for (const unsigned slot : {3u, 50u, 62u, 4000u}) {
    StopEditRequest req;
    req.slot = slot;
    EXPECT_EQ(stop_edit(net, req), StopEditResult{}) << slot;
  }
}

TEST_F(TransportStopEdit, FreshListShowsEveryAcceptedEdit) {
  struct Case {
    StopEdit edit;
    int row;
    int value;
    std::uint8_t flags;      // of the edited row afterwards
    std::uint8_t departure;  // 255: not checked
  };
  // The cases build on each other in one network, so their order matters. Passing A comes last
  // because it changes the shape of the list that the earlier row numbers rely on.
  const std::vector<Case> cases{
      {StopEdit::time, 0, 9, 1 | 4, 9},   {StopEdit::action, 1, 4, 2 | 4, 255},
      {StopEdit::time, 1, 23, 1 | 4, 23}, {StopEdit::time_all, 0, 6, 1 | 4, 6},
      {StopEdit::action, 1, 0, 0, 15},  // A is passed now, both ways
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.edit) << " row " << c.row << " value " << c.value);
    const StopEditResult r = edit(c.edit, c.row, c.value);
    ASSERT_TRUE(r.done);
    EXPECT_FALSE(r.refused);
    const StopList fresh = stop_list(net, 0, 8, 0);
    EXPECT_EQ(r.list, fresh);
    EXPECT_EQ(fresh.rows[static_cast<std::size_t>(c.row)].flags, c.flags);
    if (c.departure != 255) {
      EXPECT_EQ(fresh.rows[static_cast<std::size_t>(c.row)].departure, c.departure);
    }
  }
}

TEST_F(TransportStopEdit, DiagramStartMarksItsRow) {
  // The value 3 is the action that sets the diagram start, not a direction. The link stored below
  // is also 3 because that is the direction of row 1.
  const StopEditResult r = edit(StopEdit::action, 1, 3);
  EXPECT_TRUE(r.done);
  EXPECT_EQ(net.vehicles[0].diagram_id, kA);
  EXPECT_EQ(net.vehicles[0].diagram_link, 3);
  // The list now starts at A, the row with flag 8.
  EXPECT_EQ(r.list.rows[0].station, kA);
  EXPECT_EQ(r.list.rows[0].flags & 8, 8);
  EXPECT_FALSE(r.list.start_lost);
}

// Serves the tests outside the fixture above. The hour is fixed at 8 so that the returned list can
// be compared with stop_list(net, slot, 8, 0).
StopEditRequest request(unsigned slot, StopEdit e, int row, int value) {
  StopEditRequest req;
  req.slot = slot;
  req.edit = e;
  req.row = row;
  req.value = value;
  req.hour = 8;
  return req;
}

TEST(TransportReroute, BusStopChangeWritesTheJunctionChoice) {
  fx::Road road;
  road.bus(30, 3, 0x04);  // exit 1 (direction 5) when entering in direction 3
  Network net = road.network();
  const StopList before = stop_list(net, 30, 8, 0);
  ASSERT_EQ(before.result, 0);
  ASSERT_EQ(before.rows[0].station, 1);

  // Row 0 is the first stop, so the search starts from where the bus stands and has to pass the
  // junction. Reaching stop 2 instead of 1 means changing the stored exit from 1 to 2, that is
  // 0x04 to 0x08 under the mask 0x0C.
  const StopEditResult r = stop_edit(net, request(30, StopEdit::station, 0, 2));
  EXPECT_TRUE(r.done);
  EXPECT_FALSE(r.refused);
  // Exit 2 (direction 1) is now stored for entering in direction 3.
  EXPECT_EQ(pb_field_byte(net, 0, 30) & 0x0C, 0x08);
  EXPECT_EQ(r.list, stop_list(net, 30, 8, 0));
  EXPECT_EQ(r.list.rows[0].station, 2);
  EXPECT_EQ(r.list.result, 0);
  // The same edit once more changes nothing: the row already shows that stop.
  const Network edited = net;
  const StopEditResult again = stop_edit(net, request(30, StopEdit::station, 0, 2));
  EXPECT_FALSE(again.done);
  EXPECT_TRUE(fx::same_network(net, edited));
}

TEST(TransportReroute, TrainStationChangeSetsTheSwitch) {
  fx::Loop loop;
  loop.stations();
  loop.train(0, 5, 1);
  Network net = loop.network();
  const StopList before = stop_list(net, 0, 8, 0);
  ASSERT_EQ(before.result, 0);
  ASSERT_EQ(before.rows[0].station, 0);
  ASSERT_EQ(ap_choice(net, loop.cells[fx::Loop::kSwitch].x, loop.cells[fx::Loop::kSwitch].y, 0, 0), 0);

  // Row 1 is routed from row 0, so station 0 has to stay first while the switch goes from 0 to 1.
  // Checking both rows shows that the leg before the edited one is kept.
  const StopEditResult r = stop_edit(net, request(0, StopEdit::station, 1, 1));
  EXPECT_TRUE(r.done);
  EXPECT_FALSE(r.refused);
  EXPECT_EQ(ap_choice(net, loop.cells[fx::Loop::kSwitch].x, loop.cells[fx::Loop::kSwitch].y, 0, 0), 1);
  EXPECT_EQ(r.list, stop_list(net, 0, 8, 0));
  EXPECT_EQ(r.list.rows[0].station, 0);
  EXPECT_EQ(r.list.rows[1].station, 1);
}

// The row that moves up is routed to from the row before it (or from where the vehicle stands).
TEST(TransportReroute, RemovingARowReroutesAndListsTheResult) {
  struct Case {
    int which;  // 0 the road, 1 the loop after routing into the spur
    int row;
  };
  for (const Case c : {Case{0, 0}, Case{0, 1}, Case{1, 1}, Case{1, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.which << " row " << c.row);
    Network net;
    unsigned slot = 0;
    if (c.which == 0) {
      // The fixture ends with this branch while net is used after it, so a Network must not refer
      // back to the fixture that made it.
      fx::Road road;
      road.bus(30, 3, 0x04);
      net = road.network();
      slot = 30;
    } else {
      fx::Loop loop;
      loop.stations();
      loop.train(0, 5, 1);
      net = loop.network();
      // The loop first needs a second station in its list, so the spur is routed in by an edit.
      // The assertion keeps a failure there from being taken for one of the removal.
      ASSERT_TRUE(stop_edit(net, request(0, StopEdit::station, 1, 1)).done);
    }
    const StopEditResult r = stop_edit(net, request(slot, StopEdit::remove, c.row, 0));
    EXPECT_TRUE(r.done);
    EXPECT_FALSE(r.refused);
    EXPECT_EQ(r.list, stop_list(net, slot, 8, 0));
    EXPECT_EQ(r.list.result, 0);
    EXPECT_GT(r.list.count, 0);
  }
}

TEST(TransportReroute, PlatformEditsNeedAnotherPlatform) {
  fx::Line line;
  line.train(0, 12, 3);
  Network net = line.network();
  const Network before = net;
  for (const StopEdit e : {StopEdit::platform_down, StopEdit::platform_up}) {
    const StopEditResult r = stop_edit(net, request(0, e, 0, 0));
    EXPECT_FALSE(r.done);
    EXPECT_FALSE(r.refused);
  }
  EXPECT_TRUE(fx::same_network(net, before));
  // Buses have no platforms.
  fx::Road road;
  road.bus(30, 3, 0x04);
  Network bus_net = road.network();
  EXPECT_FALSE(stop_edit(bus_net, request(30, StopEdit::platform_up, 0, 0)).done);
}

TEST(TransportReroute, FailedLegKeepsTheWritesOfTheLegBefore) {
  fx::Road road;
  road.bus(30, 3, 0x04);
  road.records.bus_stop(3, Cell{100, 100}, 0, 3);  // a stop on no road
  Network net = road.network();
  Machine m(net, &net, 30, 8, 0);
  ASSERT_NE(m.start_here(), 2);
  // The first leg succeeds and stores exit 2. The second starts where the first ended and finds no
  // way to stop 3; the writes are not rolled back as a whole, so a caller that needs all or
  // nothing has to keep a copy.
  ASSERT_GE(m.route_to(2, 0, 255, 0), 0);
  EXPECT_EQ(pb_field_byte(net, 0, 30) & 0x0C, 0x08);
  const Network written = net;
  EXPECT_EQ(m.route_to(3, 0, 255, 0), -2);
  EXPECT_EQ(m.error(), 4);
  EXPECT_TRUE(fx::same_network(net, written));
}

TEST(TransportReroute, StationOutsideTheTableOrUnusedIsNoEdit) {
  fx::Loop loop;
  loop.stations();
  loop.train(0, 5, 1);
  Network net = loop.network();
  const Network before = net;
  // 0 is the station that row 0 already shows, so a usable value can be no edit too. In all four
  // cases done and refused both stay false.
  for (const int value : {-1, 2, 60, 0}) {
    const StopEditResult r = stop_edit(net, request(0, StopEdit::station, 0, value));
    EXPECT_FALSE(r.done) << value;
    EXPECT_FALSE(r.refused) << value;
  }
  EXPECT_TRUE(fx::same_network(net, before));
}

TEST(TransportTimetable, MachineWorksWithoutAllocating) {
  fx::Road road;
  road.bus(30, 3, 0x04);
  Network net = road.network();
  int traced = 0;
  int routed = 0;
  // The road and the network are built before this load because their own allocations must not
  // count. The checks wait until after the second load, as the test library may allocate.
  const std::size_t before = g_allocations.load();
  {
    Machine m(net, &net, 30, 8, 0);
    traced = m.trace();
    routed = m.route_to(2, 0, 255, 0);
  }
  const StopList list = stop_list(net, 30, 8, 0);
  const std::size_t after = g_allocations.load();
  EXPECT_EQ(after, before);
  EXPECT_EQ(traced, 0);
  EXPECT_GE(routed, 0);
  EXPECT_EQ(list.result, 0);
  static_assert(sizeof(Machine) <= 28 * 1024, "the machine lives on the caller's stack");
}

TEST(TransportTimetable, DamagedRecordsAndRequestsNeverThrow) {
  fx::Road road;
  road.bus(30, 3, 0x0C);
  fx::Loop loop;
  loop.stations();
  loop.train(0, 5, 3);
  const std::array<Network, 2> bases{road.network(), loop.network()};
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE(seed);
    // Odd seeds damage the loop with its train in slot 0, even seeds the road with its bus in slot
    // 30. The slot chosen below has to follow the same rule.
    Network net = bases[seed % 2];
    const auto bytes = fx::random_bytes(8192, seed);
    const unsigned slot = seed % 2 == 0 ? 30 : 0;
    auto record = net.vehicles[slot].to_bytes();
    // Keep the vehicle on the map with a model; everything else from the damage.
    for (std::size_t i = 2; i < 46; ++i)
      if (bytes[i] % 3 == 0) record[i] = bytes[i + 100];
    net.vehicles[slot] = Vehicle::from_bytes(record);
    auto stations = net.stations.raw();
    for (std::size_t i = 0; i < 600; ++i) stations[i] = bytes[1000 + i];
    auto stops = net.bus_stops.raw();
    for (std::size_t i = 0; i < 300; ++i) stops[i] = bytes[2000 + i];
    for (std::size_t i = 0; i < 60; ++i) net.ap[i] = bytes[3000 + i];
    for (std::size_t i = 0; i < 100; ++i) net.pb[i] = bytes[4000 + i];

    StopEditRequest req;
    req.slot = slot;
    req.edit = static_cast<StopEdit>(bytes[5000] % 8);
    // The signed cast makes the row run from -39 to 39 and the value from -128 to 127, so both
    // ends of the table are overrun.
    req.row = static_cast<std::int8_t>(bytes[5001]) % 40;
    req.value = static_cast<std::int8_t>(bytes[5002]);
    req.extend = static_cast<std::uint32_t>(bytes[5003] | bytes[5004] << 8 | bytes[5005] << 16 | bytes[5006] << 24);
    // Hours reach 29 and sub ticks 765, past the 23 hours and the 312 sub ticks (6 times 52) of
    // regular time.
    req.hour = bytes[5007] % 30;
    req.sub_tick = bytes[5008] * 3;
    // The order matters: the list is traced from the damaged records first, and the diagram then
    // runs on whatever the edit has left behind.
    EXPECT_NO_THROW({
      const StopList list = stop_list(net, slot, req.hour, req.sub_tick);
      EXPECT_LE(list.count, 28);
      stop_edit(net, req);
      schedule_diagram(net, req.hour, req.sub_tick, slot);
    });
  }
}

TEST(TransportDiagram, NoVehicleSlotsGiveStatusMinusTwo) {
  const Network net = fx::Line{}.network();
  for (const unsigned slot : {50u, 51u, 62u}) {
    // A new capture for each slot keeps the message of an earlier round from satisfying the check.
    // It has to exist before the call that logs.
    vlk::testing::LogCapture log;
    const Diagram d = schedule_diagram(net, 8, 0, slot);
    EXPECT_EQ(d.status, -2);
    EXPECT_TRUE(d.rows.empty());
    EXPECT_EQ(d.error, 0);
    EXPECT_TRUE(saw(log, "schedule_diagram: slot " + std::to_string(slot) + " is not a train or bus (0..49, 52..61)"));
  }
}

TEST(TransportDiagram, RowsFollowTheStopList) {
  // Fourteen stations on the line, turning at the last: a round of 28 rows.
  fx::Line line;
  // The stations take the odd cells 1, 3, up to 27. The 28 rows of this round fill the stop list
  // to its last row, so the copy into the diagram is checked at full length.
  for (unsigned i = 0; i < 14; ++i) line.records.station(i, line.cells[2 * i + 1], 0, 3, 0x0001);
  line.train(0, 1, 1);
  Network net = line.network();
  set_turn(net, 0, 13, 1);
  const StopList list = stop_list(net, 0, 6, 0);
  ASSERT_EQ(list.result, 0);
  ASSERT_EQ(list.count, 28);
  const Diagram d = schedule_diagram(net, 6, 0, 0);
  EXPECT_EQ(d.status, 0);
  ASSERT_EQ(d.rows.size(), 28u);
  for (std::size_t i = 0; i < d.rows.size(); ++i) {
    const StopRow& r = list.rows[i];
    EXPECT_EQ(d.rows[i], (DiagramRow{r.station, r.flags, r.hour, r.departure, r.platform, r.dir})) << i;
  }
}

}  // namespace
}  // namespace vlk::sim::transport

/*
 * Applies track, slope, station and portal commands to small fixture maps and compares the
 * returned Result with the cash and the network afterwards. Tests that need no city wrap a network
 * in Works, whose Target points into that same object, so each command in a test meets the ground
 * and the cash that the earlier ones left. Fields out of range answer invalid_argument ahead of
 * rule switches, ground and cash, which answer with reasons of their own. The last test runs the
 * family through the helper that compares validate with apply, with and without payment.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <vlk/sim/commands/execute.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/portals.hpp>
#include <vlk/sim/transport/station_tool.hpp>
#include <vlk/sim/transport_fixtures.hpp>

#include "command_check.hpp"

namespace vlk::sim::cmd {
namespace {

namespace fx = fixtures;
using transport::Cell;
using transport::Network;

// Ample for each purchase below, so a test that wants cannot_afford has to lower state.cash itself
// and put it back before it builds.
constexpr std::int64_t kRich = 100'000'000;

// A network with its game state and rules, without a city.
struct Works {
  explicit Works(Network network) : net(std::move(network)) { state.cash = kRich; }
  // The pointers lead into this object, so the Works has to outlive the target, and a change to
  // cash or rules between two calls counts in the next apply.
  Target target() { return Target{&state, &rules, &net}; }

  Network net;
  GameState state;
  RuleOptions rules;
};

// Open ground on every cell at level 0.
Network grass() {
  Network net = fx::make_network(world::fixtures::blank_map_files(), fx::Records{});
  net.map.db[0] = fx::cell::kGrass;
  return net;
}

// Fields not set here, such as connect, height and tunnel_level, keep the defaults of TrackDrag; a
// remove of 1 turns the drag into a removal.
TrackDrag drag(std::int32_t tool, Cell from, std::int32_t dir, std::int32_t steps, std::int32_t remove = 0) {
  TrackDrag d;
  d.tool = tool;
  d.x = from.x;
  d.ys = from.y;
  d.view_level = 15;
  d.dir = dir;
  d.steps = steps;
  d.remove = remove;
  return d;
}

TEST(CommandTrackDrag, FieldsOutsideTheirRangesAreRefused) {
  Works w(grass());
  TrackDrag base = drag(0, {20, 20}, 3, 3);
  // Each row starts from a fresh copy of the valid base, so a refusal can only come from the
  // fields that the row itself changes.
  const auto with = [&](auto change) {
    TrackDrag d = base;
    change(d);
    return d;
  };
  // The values sit just past the ends of the ranges: a ys of -31 is refused here while -30 passes
  // in the list further down. Direction rows for tools 1, 2, 3 and 5 set the tool as well, because
  // the even directions they use are fine for other tools.
  const TrackDrag bad[] = {
      with([](TrackDrag& d) { d.tool = 7; }),         with([](TrackDrag& d) { d.tool = -1; }),
      with([](TrackDrag& d) { d.remove = 2; }),       with([](TrackDrag& d) { d.connect = -1; }),
      with([](TrackDrag& d) { d.dir = 8; }),          with([](TrackDrag& d) { d.dir = -2; }),
      with([](TrackDrag& d) { d.tool = 1, d.dir = 2; }),  // roads run only along odd directions
      with([](TrackDrag& d) { d.tool = 2, d.dir = 0; }),  with([](TrackDrag& d) { d.tool = 3, d.dir = 4; }),
      with([](TrackDrag& d) { d.tool = 5, d.dir = 6; }),  with([](TrackDrag& d) { d.steps = 128; }),
      with([](TrackDrag& d) { d.steps = -1; }),       with([](TrackDrag& d) { d.view_level = 16; }),
      with([](TrackDrag& d) { d.tunnel_level = 12; }), with([](TrackDrag& d) { d.x = 128; }),
      with([](TrackDrag& d) { d.ys = -31; }),         with([](TrackDrag& d) { d.ys = 128; }),
      with([](TrackDrag& d) { d.height = 12; }),      with([](TrackDrag& d) { d.height = -2; }),
  };
  for (const TrackDrag& d : bad) EXPECT_EQ(apply(d, w.target(), false), refused(Reason::invalid_argument)) << to_string(d);
  // The drag is valid, but this target carries no network, so the answer is unavailable and not
  // invalid_argument.
  EXPECT_EQ(apply(base, Target{&w.state, &w.rules}, false), refused(Reason::unavailable));
  // These reach the tool.
  const TrackDrag reach[] = {
      with([](TrackDrag& d) { d.tool = 1, d.dir = 3; }),  with([](TrackDrag& d) { d.tool = 1, d.dir = -1; }),
      with([](TrackDrag& d) { d.tool = 4, d.dir = 2; }),  with([](TrackDrag& d) { d.tool = 6, d.dir = 0; }),
      with([](TrackDrag& d) { d.height = -1, d.ys = -30; }),
  };
  // Only invalid_argument is ruled out, since the tool may still refuse the ground. The drags
  // share one network, and running them free keeps cash out of the answer.
  for (const TrackDrag& d : reach) EXPECT_NE(apply(d, w.target(), true).reason, Reason::invalid_argument) << to_string(d);
}

TEST(CommandTrackDrag, ReportsCellsBookingLevelAndPriceInEveryOutcome) {
  Works w(grass());
  const Result built = apply(drag(0, {20, 20}, 3, 3), w.target(), false);
  EXPECT_EQ(built.reason, Reason::none);
  // code counts cells, not steps: the start cell plus 3 steps makes 4.
  EXPECT_EQ(built.code, 4);
  EXPECT_EQ(built.index, 0);
  EXPECT_GT(built.price, 0);
  EXPECT_EQ(built.amount, built.price);
  EXPECT_EQ(w.state.cash, kRich - built.amount);

  // Nothing to remove: refused before it starts, with the tool's message and no level.
  const Result nothing = apply(drag(0, {60, 60}, 3, 3, 1), w.target(), false);
  EXPECT_EQ(nothing.reason, Reason::start_refused);
  EXPECT_EQ(nothing.message_a, 20);
  EXPECT_EQ(nothing.message_b, 40);
  EXPECT_EQ(nothing.index, -1);
  EXPECT_EQ(nothing.code, 0);
  EXPECT_EQ(nothing.amount, 0);

  // Short of cash: the level is reported and so is the price the drag would cost.
  w.state.cash = 1;
  // Fresh cells on the same flat ground, with the same tool and length as the first drag, so the
  // price must equal built.price.
  const Result poor = apply(drag(0, {40, 40}, 3, 3), w.target(), false);
  // The whole Result is compared, so the fields not set here must keep their defaults. In
  // particular amount stays unset because nothing was booked, while price still names the cost.
  Result want = refused(Reason::cannot_afford);
  want.message_b = 12;
  want.index = 0;
  want.price = built.price;
  EXPECT_EQ(poor, want);
  EXPECT_EQ(w.state.cash, 1);

  // Free: built and nothing booked.
  const Result free = apply(drag(0, {40, 40}, 3, 3), w.target(), true);
  EXPECT_EQ(free.reason, Reason::none);
  EXPECT_EQ(free.amount, 0);
  EXPECT_EQ(free.price, built.price);
  EXPECT_EQ(w.state.cash, 1);
}

// A slope site as the slope tool wants it: open ground and a rail piece at the low end of a
// variant-1 slope whose cursor is at (40, 40).
Network slope_site() {
  Network net = grass();
  Cell low = fx::step({40, 40}, 1);
  for (int i = 0; i < 5; ++i) low = fx::step(low, 5);
  net.map.set_track_sprite(low.x, low.y, 0, fx::sprite::kRailSouthEast);
  return net;
}

TEST(CommandTrackSlope, ChecksTheFieldsAndReportsTheCellsWritten) {
  Works w(slope_site());
  // Each bad row below differs from this one in a single field. The second field is refused at 0
  // and at 5, and the last one at 2.
  const TrackSlope ok{0, 1, 0, 40, 40, 15, 0};
  for (const TrackSlope bad : {TrackSlope{2, 1, 0, 40, 40, 15, 0}, TrackSlope{0, 0, 0, 40, 40, 15, 0},
                               TrackSlope{0, 5, 0, 40, 40, 15, 0}, TrackSlope{0, 1, -1, 40, 40, 15, 0},
                               TrackSlope{0, 1, 0, 40, 40, 15, 2}, TrackSlope{0, 1, 0, 40, -31, 15, 0},
                               TrackSlope{0, 1, 0, 40, 40, 16, 0}, TrackSlope{0, 1, 0, -1, 40, 15, 0}}) {
    EXPECT_EQ(apply(bad, w.target(), false), refused(Reason::invalid_argument)) << to_string(bad);
  }
  w.state.cash = 1;
  // Unlike a drag short of cash, a slope reports neither level nor price; the message is the only
  // addition to the plain refusal.
  Result poor = refused(Reason::cannot_afford);
  poor.message_b = 12;
  EXPECT_EQ(apply(ok, w.target(), false), poor);
  // The refused attempt must have left the site as it was, because the same command has to succeed
  // now.
  w.state.cash = kRich;
  const Result built = apply(ok, w.target(), false);
  EXPECT_EQ(built.reason, Reason::none);
  EXPECT_EQ(built.code, 4);
  EXPECT_GT(built.amount, 0);
  EXPECT_EQ(built.index, -1);  // no connecting asked
  EXPECT_EQ(w.state.cash, kRich - built.amount);
  // The same slope once more cannot start.
  const Result again = apply(ok, w.target(), false);
  EXPECT_EQ(again.reason, Reason::start_refused);
  EXPECT_NE(again.message_a, 0);
  EXPECT_EQ(again.index, -1);
}

StationTool station_at(const fx::StationSite& site, std::int32_t type = 0) {
  StationTool s;
  s.type = type;
  s.x = site.cursor.x;
  s.ys = site.cursor.y;
  s.view_level = 15;
  return s;
}

// The city's building prices replace the program file's price words when the city has any.
TEST(CommandStationTool, PricesComeFromTheCityWhenItHasAny) {
  const fx::StationSite site{0};
  const StationTool build = station_at(site);
  // Every call sets up its own town, since a station built by one run would stand in the way of
  // the next. The flags pick three price sources: no city, a city whose prices are all 0, and a
  // city with 3000 in each entry.
  const auto booked = [&](bool with_city, bool zero_prices) {
    testing::CommandTown t(site.files);
    t.state.cash = kRich;
    t.city.state.building_prices.fill(zero_prices ? 0 : 3000);
    Target target = t.target();
    // Only the city pointer is dropped; state, rules and network stay, so the price source is the
    // one thing that differs between the runs.
    if (!with_city) target.city = nullptr;
    const Result r = apply(build, target, false);
    EXPECT_EQ(r.reason, Reason::none) << with_city << zero_prices;
    EXPECT_EQ(r.index, 0);
    EXPECT_EQ(r.code, 1);  // the first stage
    return r.amount;
  };
  const std::int32_t program = booked(false, false);
  EXPECT_GT(program, 0);
  // A table of zeros counts as having no prices, so the amount falls back to the one booked
  // without a city.
  EXPECT_EQ(booked(true, true), program);
  EXPECT_NE(booked(true, false), program);
}

TEST(CommandStationTool, RefusalsNameThePositionOrTheCash) {
  const fx::StationSite site{0};
  Works w(site.network());
  for (const StationTool bad : {StationTool{2, 0, 0, 40, 40, 15, 0}, StationTool{0, 8, 0, 40, 40, 15, 0},
                                StationTool{0, 0, 2, 40, 40, 15, 0}, StationTool{0, 0, 0, 40, 40, 15, 2},
                                StationTool{0, 0, 0, 128, 40, 15, 0}, StationTool{0, 0, 0, 40, 40, -1, 0}}) {
    EXPECT_EQ(apply(bad, w.target(), false), refused(Reason::invalid_argument)) << to_string(bad);
  }
  StationTool nothing = station_at(site);
  // Removal on a site where nothing was built yet gets past the field checks and is turned down by
  // the tool, whose own code is passed on in the result.
  nothing.remove = 1;
  Result none_there = refused(Reason::position_refused);
  none_there.code = transport::kStationNoStation;
  EXPECT_EQ(apply(nothing, w.target(), false), none_there);
  w.state.cash = 1;
  Result poor = refused(Reason::cannot_afford);
  poor.message_b = 12;
  EXPECT_EQ(apply(station_at(site), w.target(), false), poor);
  // The refusal for cash must come before the station record is written, or slot 0 would be left
  // in use without having been paid for.
  EXPECT_FALSE(w.net.stations.active(0));
}

TEST(CommandStationStage, ChecksTheFieldsAndReportsTheStation) {
  const fx::StationSite site{0};
  Works w(site.network());
  // The stage commands below act on station 0, so the test stops here if it could not be built.
  ASSERT_EQ(apply(station_at(site), w.target(), false).reason, Reason::none);
  for (const StationStage bad : {StationStage{60, 1, 3}, StationStage{-1, 1, 3}, StationStage{0, 2, 3},
                                 StationStage{0, 1, 16}}) {
    EXPECT_EQ(apply(bad, w.target(), false), refused(Reason::invalid_argument)) << to_string(bad);
  }
  const Result expanded = apply(StationStage{0, 1, 15}, w.target(), false);
  EXPECT_EQ(expanded.reason, Reason::none);
  EXPECT_EQ(expanded.index, 0);
  EXPECT_GT(expanded.amount, 0);
  // Slot 5 lies inside the range but holds no station. The exact reason is left open; what counts
  // is that the result still names the station asked for.
  const Result unused = apply(StationStage{5, 1, 15}, w.target(), false);
  EXPECT_NE(unused.reason, Reason::none);
  EXPECT_EQ(unused.index, 5);
}

TEST(CommandStationRename, WritesOnlyARecordInUseWithAPrintableName) {
  fx::Line line;
  Works w(line.network());
  const auto name_bytes = [&](const transport::StopTable& table, std::size_t i) {
    std::string s;
    // The name takes bytes 16 to 33 of a record, 18 in all. The zero bytes are kept, so leftovers
    // behind a shorter name would show up in the comparison.
    for (std::size_t k = 16; k < 34; ++k) s.push_back(static_cast<char>(table.byte(i, k)));
    return s;
  };
  const std::string before = name_bytes(w.net.stations, 1);
  for (const StationRename bad : {StationRename{0, 2, make_name_text("Harbour")},
                                  StationRename{1, 0, make_name_text("Harbour")},
                                  StationRename{2, 1, make_name_text("Harbour")},
                                  StationRename{0, 60, make_name_text("Harbour")},
                                  StationRename{0, -1, make_name_text("Harbour")},
                                  StationRename{0, 1, make_name_text("Har\x1f")}, StationRename{0, 1, NameText{}}}) {
    EXPECT_EQ(apply(bad, w.target(), false), refused(Reason::invalid_argument)) << to_string(bad);
  }
  // Several refused rows name station 1 or come close to it, so its bytes are compared before any
  // valid rename is tried.
  EXPECT_EQ(name_bytes(w.net.stations, 1), before);
  // Comparing with an otherwise default Result also pins that a rename books no money, although it
  // is not run free.
  Result done;
  done.index = 1;
  EXPECT_EQ(apply(StationRename{0, 1, make_name_text("Harbour")}, w.target(), false), done);
  // 7 letters and 11 zeros fill the 18 bytes, so the rename has to clear the tail of the old name
  // too.
  EXPECT_EQ(name_bytes(w.net.stations, 1), std::string("Harbour") + std::string(11, '\0'));
  EXPECT_EQ(w.net.stations.x(1), line.records.as[60]);  // the rest of the record stays
}

// Straight rail at the map's edge, a vehicle on a second edge cell.
Network portal_site() {
  fx::Records rec;
  rec.vehicle(0, fx::model::kTrain, {{60, 1}}, 1);
  Network net = fx::make_network(world::fixtures::blank_map_files(), rec);
  net.map.set_track_sprite(50, 1, 0, 0x41);
  net.map.set_track_sprite(60, 1, 0, 0x41);
  // Rail at the edge as well, but in a piece that a portal does not accept; it serves the
  // wrong_piece case.
  net.map.set_track_sprite(62, 1, 0, fx::sprite::kRail);
  return net;
}

TEST(CommandPortalBuild, FieldsFirstThenTheSwitchThenTheTool) {
  Works w(portal_site());
  // Player portals are still switched off here, so invalid_argument shows that the fields are
  // looked at before the switch.
  for (const PortalBuild bad : {PortalBuild{50, 1, 0, 2}, PortalBuild{128, 1, 0, 0}, PortalBuild{50, -1, 0, 0},
                                PortalBuild{50, 1, 12, 0}, PortalBuild{50, 1, -1, 0}}) {
    EXPECT_EQ(apply(bad, w.target(), false), refused(Reason::invalid_argument)) << to_string(bad);
  }
  EXPECT_EQ(apply(PortalBuild{50, 1, 0, 0}, w.target(), false), refused(Reason::unavailable));
  // One switch is not enough: the answer stays unavailable until modern_construction is set as
  // well.
  w.net.rules.tweak.player_portals = true;
  EXPECT_EQ(apply(PortalBuild{50, 1, 0, 0}, w.target(), false), refused(Reason::unavailable));  // Classic rules
  w.net.rules.modern_construction = true;

  Result vehicle = refused(Reason::cell_occupied);
  vehicle.message_a = 20;
  vehicle.message_b = 99;
  vehicle.code = 6;
  EXPECT_EQ(apply(PortalBuild{60, 1, 0, 0}, w.target(), false), vehicle);
  Result crooked = refused(Reason::wrong_piece);
  crooked.message_a = 20;
  crooked.message_b = 79;
  crooked.code = 3;
  EXPECT_EQ(apply(PortalBuild{62, 1, 0, 0}, w.target(), false), crooked);

  w.state.cash = 0;
  const Result poor = apply(PortalBuild{50, 1, 0, 0}, w.target(), false);
  EXPECT_EQ(poor.reason, Reason::cannot_afford);
  EXPECT_EQ(poor.message_b, 12);
  // A portal refused for cash names its fee in amount although nothing was booked, so amount alone
  // does not prove a payment.
  EXPECT_EQ(poor.amount, transport::portal_fee(w.net.rules, w.net.city.size_class));
  EXPECT_EQ(poor.index, -1);
  w.state.cash = kRich;
  const Result built = apply(PortalBuild{50, 1, 0, 0}, w.target(), false);
  EXPECT_EQ(built.reason, Reason::none);
  EXPECT_EQ(built.amount, poor.amount);
  EXPECT_EQ(built.index, 0);
  EXPECT_EQ(w.net.map.track_sprite(50, 1, 0), transport::kPortalPiece);
}

TEST(CommandTrackFamily, ValidateAnswersAsApply) {
  const fx::StationSite site{0};
  const Command commands[] = {
      drag(0, {20, 20}, 3, 3),    drag(0, {20, 20}, 3, 3, 1), TrackSlope{0, 1, 0, 40, 40, 15, 1},
      station_at(site),           StationStage{0, 1, 15},     StationStage{0, 0, 15},
      StationRename{0, 0, make_name_text("Quay")},            PortalBuild{50, 1, 0, 0},
  };
  for (const bool free : {false, true}) {
    testing::CommandTown t(site.files);
    // Both switches are needed, and the rail at (50, 1) too, or the portal command would end at a
    // refusal before reaching the build.
    t.net.rules.modern_construction = true;
    t.net.rules.tweak.player_portals = true;
    t.net.map.set_track_sprite(50, 1, 0, 0x41);
    t.state.cash = kRich;
    for (const Command& c : commands) EXPECT_TRUE(testing::validate_matches_apply(c, t.target(), free));
  }
}

}  // namespace
}  // namespace vlk::sim::cmd

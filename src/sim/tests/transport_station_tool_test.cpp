/*
 * Runs station_tool on small fixture sites and checks the price it quotes, the cash it books, the
 * map cells it draws and the record it writes. A test makes a StationSite, turns it into a
 * Network, builds a request for the site's cursor with at(), and compares the StationResult with
 * the changed Network and GameState. The tool's last argument separates a quote (false) from a
 * real build (true); where the argument before it is true, builds succeed on a state that was
 * given no cash. A MoveIndex made before a station is built has to be made again afterwards.
 */
#include <vlk/sim/transport/station_tool.hpp>

#include <string>

#include <gtest/gtest.h>

#include <vlk/sim/currency.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/transport/movement.hpp>
#include <vlk/sim/transport/prices.hpp>
#include <vlk/sim/transport/station_stages.hpp>
#include <vlk/sim/transport/track_drag.hpp>
#include <vlk/sim/transport_fixtures.hpp>

#include "scripted_hooks.hpp"

namespace vlk::sim::transport {
namespace {

namespace fx = fixtures;
namespace st = fx::station;

constexpr std::int64_t kRich = 100000000;

StationRequest at(const fx::StationSite& site, int type = 0) {
  StationRequest r;
  r.type = type;
  r.x = site.cursor.x;
  r.ys = site.cursor.y;
  return r;
}

// Reads at most 16 bytes, 16 to 31 of record i, and stops at the first zero: "STATION  01" takes
// 11 bytes, so byte 27 ends it.
std::string name_of(const StopTable& table, std::size_t i) {
  std::string s;
  for (std::size_t k = 16; k < 32 && table.byte(i, k) != 0; ++k) s.push_back(static_cast<char>(table.byte(i, k)));
  return s;
}

TEST(TopTrackLevel, StartsAtLevel11AndStopsAtTheFirstPiece) {
  Network net = fx::make_network(world::fixtures::blank_map_files(), fx::Records{});
  // A level lies two rows further down the map per step: with the cursor at row 30, level 11 is
  // looked up at row 30 + 22, level 5 at 30 + 10 and level 2 at 30 + 4.
  ASSERT_TRUE(net.map.set_track_sprite(30, 30 + 22, 11, fx::sprite::kRail));
  // A start level of 14 is cut to 11, where the search begins; a start of -1 leaves nothing to
  // search and gives -1.
  EXPECT_EQ(detail::top_track_level(net, 30, 30, 14), 11);
  EXPECT_EQ(detail::top_track_level(net, 30, 30, -1), -1);
  ASSERT_TRUE(net.map.set_track_sprite(31, 30 + 10, 5, 0x30));  // a piece of kind 0
  ASSERT_TRUE(net.map.set_track_sprite(31, 30 + 4, 2, fx::sprite::kRail));
  // From 12 the search comes down to the kind 0 piece at level 5 and ends there with -1, although
  // rail lies below it. From 4 it begins under that piece and finds the rail at level 2.
  EXPECT_EQ(detail::top_track_level(net, 31, 30, 12), -1);
  EXPECT_EQ(detail::top_track_level(net, 31, 30, 4), 2);
}

TEST(StationTool, BuildsAStationOnStraightRailAtGroundLevel) {
  // v picks the variant of the site and, through at(), also the station type, so the loop covers
  // four pairs and not all sixteen combinations.
  for (const int v : {0, 1, 2, 3}) {
    fx::StationSite site{v};
    Network net = site.network();
    GameState state;
    state.cash = kRich;
    const StationRequest req = at(site, v);
    const StationResult r = station_tool(net, state, req, false, true);
    ASSERT_TRUE(r.ok()) << v << " code " << r.code;
    EXPECT_EQ(r.level, 0);
    EXPECT_EQ(r.record, 0);
    EXPECT_EQ(r.stage, 1);
    EXPECT_EQ(r.anchor_x, site.building[2].x);
    EXPECT_EQ(r.anchor_y, site.building[2].y);
    EXPECT_FALSE(r.on_monorail);
    const StopTable& s = net.stations;
    // Byte 3 holds the type times 16 plus a value for the site's variant: type 3 on site 3 gives
    // 48 + kD2[3]. The bus stop test, with type 6 on site 2, shows which part comes from where.
    EXPECT_EQ(s.byte(0, 3), v * 16 + st::kD2[static_cast<std::size_t>(v)]);
    for (std::size_t k = 42; k < 58; ++k) EXPECT_EQ(s.byte(0, k), 0xEE) << k;
    EXPECT_EQ(s.byte(0, 58), 1);
    EXPECT_EQ(name_of(s, 0), "STATION  01");
    for (const Cell c : site.track)
      EXPECT_EQ(net.map.track_sprite(c.x, c.y, 0), st::kTrack[static_cast<std::size_t>(v)]);
    EXPECT_EQ(net.tool_variant, v);
    // The price: the tool's price word x 1000 over the money divisor, plus the land.
    const std::int32_t md = money_divisor(net.rules.params);
    // The multiplication comes before the integer division, so only the final quotient is cut: a
    // price word of 7 and a divisor of 3 give 2333, where dividing first would give 2000.
    EXPECT_EQ(r.price, st::kSmallPrice * 1000 / md);
    EXPECT_EQ(r.booked, r.price + r.land);
    EXPECT_EQ(state.cash, kRich - r.booked);
    EXPECT_TRUE(state.stations[0].active);  // the economy sees the new station
  }
}

TEST(StationTool, ModsFilterTheWholePriceOnceAndTheLandStaysApart) {
  fx::StationSite site{0};
  Network net = site.network();
  std::vector<std::int64_t> seen;
  std::int64_t unfiltered = 0;
  vlk::sim::testing::ScriptedHooks hooks;
  hooks.answer(HookId::construction_price, [&](std::int64_t price, std::span<const std::int64_t> args) {
    // The arguments are copied into seen because the span only views values that belong to the
    // caller.
    unfiltered = price;
    seen.assign(args.begin(), args.end());
    return std::int64_t{90000};
  });
  net.rules.hooks = &hooks;
  GameState state;
  state.cash = kRich;
  const StationResult r = station_tool(net, state, at(site), false, true);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(seen, (std::vector<std::int64_t>{3, 5, 0, 0}));  // station tool, five cells, level 0, building
  EXPECT_EQ(unfiltered, st::kSmallPrice * 1000 / money_divisor(net.rules.params) + r.land);
  // The hook's answer replaces the sum of price and land, and price is what remains after the land
  // is taken off: with land at 1500, 90000 is reported as 88500 + 1500. That keeps booked equal to
  // price + land.
  EXPECT_EQ(r.booked, 90000);
  EXPECT_EQ(r.price, 90000 - r.land);
}

TEST(StationTool, MonorailNeedsModernConstruction) {
  for (const bool modern : {false, true}) {
    fx::StationSite site{0};
    Network net = site.network();
    net.rules.modern_construction = modern;
    // All five cells get the monorail piece, so the setting alone decides: with it off the tool
    // reports no track, with it on it builds and sets monorail_station_track_used.
    for (const Cell c : site.track) ASSERT_TRUE(net.map.set_track_sprite(c.x, c.y, 0, st::kMonorail[0]));
    GameState state;
    const StationResult r = station_tool(net, state, at(site), true, true);
    EXPECT_EQ(r.code, modern ? 0 : kStationNoTrack);
    EXPECT_EQ(r.on_monorail, modern);
    EXPECT_EQ(net.monorail_station_track_used, modern);
  }
}

TEST(StationTool, RefusalsBeforeBookingChangeNothing) {
  struct Case {
    const char* what;
    void (*spoil)(const fx::StationSite&, Network&, StationRequest&);
    int code;
  };
  const Case cases[] = {
      {"no track",
       [](const fx::StationSite& s, Network& n, StationRequest&) {
         for (const Cell c : s.track) n.map.set_track_sprite(c.x, c.y, 0, kNoSprite);
       },
       kStationNoLevel},
      {"foreign piece",
       [](const fx::StationSite& s, Network& n, StationRequest&) {
         n.map.set_track_sprite(s.track[3].x, s.track[3].y, 0, fx::sprite::kRailSouth);
       },
       kStationWrongTrack},
      {"mixed",
       [](const fx::StationSite& s, Network& n, StationRequest&) {
         // Modern construction is switched on so that monorail is an accepted piece by itself; the
         // refusal then comes from mixing it with rail.
         n.rules.modern_construction = true;
         n.map.set_track_sprite(s.track[4].x, s.track[4].y, 0, st::kMonorail[0]);
       },
       kStationWrongTrack},
      {"road",
       [](const fx::StationSite& s, Network& n, StationRequest&) {
         n.map.set_track_sprite(s.track[1].x, s.track[1].y, 0, fx::sprite::kRoadStraight);
       },
       kStationWrongTrack},
      {"building row",
       [](const fx::StationSite& s, Network& n, StationRequest&) {
         n.map.set_cell_sprite(s.building[4].x, s.building[4].y, 0, fx::cell::kHouse);
       },
       kStationBuildingRow},
      {"below the ground",
       [](const fx::StationSite&, Network& n, StationRequest&) {
         // The ground moves up to level 1 while the rails stay at level 0, which leaves a type 0
         // station under the surface.
         std::fill(n.map.mh.begin(), n.map.mh.end(), std::uint8_t{4});
         n.map.db[0] = 0;
       },
       kStationBelowGround},
      {"nothing to remove",
       [](const fx::StationSite& s, Network& n, StationRequest& r) {
         // With the rails gone, removing finds nothing at the cursor. The next case keeps the
         // rails but has no record, which gives a different code.
         for (const Cell c : s.track) n.map.set_track_sprite(c.x, c.y, 0, kNoSprite);
         r.remove = true;
       },
       kStationNothingHere},
      {"no station", [](const fx::StationSite&, Network&, StationRequest& r) { r.remove = true; }, kStationNoStation},
      {"no bus stop",
       [](const fx::StationSite&, Network&, StationRequest& r) {
         r.remove = true;
         r.bus = true;
       },
       kStationNoBusStop},
      {"no road", [](const fx::StationSite&, Network&, StationRequest& r) { r.bus = true; }, kStationNoTrack},
  };
  for (const Case& c : cases) {
    fx::StationSite site{0};
    Network net = site.network();
    StationRequest req = at(site);
    c.spoil(site, net, req);
    net.tool_variant = 3;
    GameState state;
    state.cash = kRich;
    // The copies are taken after the case has spoiled the site, so the comparison shows only what
    // station_tool itself changed.
    const Network before = net;
    const GameState state_before = state;
    const StationResult r = station_tool(net, state, req, false, true);
    EXPECT_EQ(r.code, c.code) << c.what;
    EXPECT_EQ(r.booked, 0) << c.what;
    EXPECT_TRUE(fx::same_network(net, before)) << c.what;
    EXPECT_EQ(state, state_before) << c.what;
  }
}

TEST(StationTool, LargeStationsGoUnderTheGroundWithShaftsUpToIt) {
  fx::StationSite site{0};
  Network net = site.network();
  std::fill(net.map.mh.begin(), net.map.mh.end(), std::uint8_t{4});  // ground level 1
  net.map.db[0] = 0;                                                 // earth at level 0
  GameState state;
  EXPECT_EQ(station_tool(net, state, at(site, 0), true, true).code, kStationBelowGround);
  // The house goes into a copy, since net has to stay free of it for the build that must succeed.
  // It stands on the surface above the middle building cell, where a shaft would come up.
  Network blocked = net;
  const Cell a = site.building[2];
  ASSERT_TRUE(blocked.map.set_cell_sprite(a.x, a.y, 1, fx::cell::kHouse));
  EXPECT_EQ(station_tool(blocked, state, at(site, 4), true, true).code, kStationShaftBlocked);

  const StationResult r = station_tool(net, state, at(site, 4), true, true);
  ASSERT_TRUE(r.ok()) << r.code;
  EXPECT_EQ(r.stage, 1);
  // The building row's cells whose sprites take a shaft (0xCC..0xCF) reach the surface.
  const std::array<std::uint8_t, 5> row0{204, 203, 205, 203, 204};
  for (std::size_t j = 0; j < 5; ++j) {
    const Cell c = site.building[j];
    EXPECT_EQ(net.map.cell_sprite(c.x, c.y, 0), row0[j]) << j;
    // Cells 1 and 3 hold sprite 203, just below 0xCC (204), and get no shaft. Cells 0, 2 and 4
    // hold 204, 205 and 204 and show sprite 30 on level 1.
    EXPECT_EQ(net.map.cell_sprite(c.x, c.y, 1), j == 1 || j == 3 ? kNoSprite : 30) << j;
  }
  StationRequest req = at(site, 4);
  req.remove = true;
  ASSERT_TRUE(station_tool(net, state, req, true, true).ok());
  for (std::size_t j = 0; j < 5; j += 2)
    EXPECT_EQ(net.map.cell_sprite(site.building[j].x, site.building[j].y, 1), 1) << j;
}

TEST(StationTool, FullTableBooksThePriceUnlessTheFixRefundsIt) {
  for (const bool fix : {false, true}) {
    fx::StationSite site{0};
    // Fills the kStations slots with records on different cells of row 100, so the build fails for
    // lack of a slot and not because a record already stands at the anchor.
    for (unsigned i = 0; i < kStations; ++i) site.records.station(i, {1 + static_cast<int>(i), 100}, 0, 3, 1);
    Network net = site.network();
    net.rules.fix.station_price = fix;
    GameState state;
    state.cash = kRich;
    vlk::testing::LogCapture log;
    const StationResult r = station_tool(net, state, at(site), false, true);
    // Code 0 means that the site itself passed. The failure shows in message, in record -1 and in
    // ok(), so a caller that looks at code alone would take this for a built station.
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.message, kStationRecordFailed);
    EXPECT_EQ(r.record, -1);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.booked, fix ? 0 : r.price + r.land);
    EXPECT_EQ(state.cash, kRich - r.booked);
    EXPECT_TRUE(fx::saw(log, "AS record for"));
    for (const Cell c : site.track) EXPECT_EQ(net.map.track_sprite(c.x, c.y, 0), st::kRail[0]);  // nothing drawn
  }
}

TEST(StationTool, OneRecordPerCellAndLevel) {
  fx::StationSite site{0};
  site.station(0, 0);  // a record at the anchor whose rows were never drawn
  Network net = site.network();
  GameState state;
  const StationResult r = station_tool(net, state, at(site), true, true);
  // The value -2 tells a record already on this cell and level from a full table, which gives -1.
  // Slot 1 is free and must stay unused.
  EXPECT_EQ(r.record, -2);
  EXPECT_EQ(r.message, kStationRecordFailed);
  EXPECT_FALSE(net.stations.active(1));
}

TEST(StationTool, NamesTakeTheFirstFreeNumber) {
  fx::StationSite site{0};
  for (unsigned i = 0; i < 30; ++i) {
    site.records.station(i, {1 + static_cast<int>(i), 100}, 0, 3, 1);
    // Two digits are written for i + 1: i = 8 gives "09" and i = 9 gives "10", so 01 to 30 are
    // taken and 31 is the first free number.
    const std::string name = "STATION  " + std::to_string((i + 1) / 10) + std::to_string((i + 1) % 10);
    std::copy(name.begin(), name.end(), site.records.as.begin() + i * kStationStride + 16);
  }
  Network net = site.network();
  GameState state;
  const StationResult r = station_tool(net, state, at(site), true, true);
  ASSERT_EQ(r.record, 30);
  EXPECT_EQ(name_of(net.stations, 30), "STATION  31");

  // A longer template keeps its first 15 characters: the name's zero and the boarding hour stay.
  net.tables.station_name_template = "HAUPTSTAT00 NORD-WEST";
  StationRequest req = at(site);
  req.remove = true;
  ASSERT_TRUE(station_tool(net, state, req, true, true).ok());
  // Removal freed slot 30, so the station returns to it. No record has a name from the new
  // template, so its numbers begin at 01 although the old names still hold 01 to 30.
  ASSERT_EQ(station_tool(net, state, at(site), true, true).record, 30);
  EXPECT_EQ(name_of(net.stations, 30), "HAUPTSTAT01 NOR");
  // The name fills bytes 16 to 30, fifteen characters, and byte 31 is its closing zero; a longer
  // copy would run on into 32 and 33.
  for (std::size_t k = 31; k < 34; ++k) EXPECT_EQ(net.stations.byte(30, k), 0) << k;
}

TEST(StationTool, PreviewChangesNothingAlsoWithRails) {
  for (const bool rails : {false, true}) {
    fx::StationSite site{0};
    Network net = site.network();
    if (rails)
      for (const Cell c : site.track) net.map.set_track_sprite(c.x, c.y, 0, kNoSprite);
    // The request has type 0, so a preview that stored its type would turn this 2 into 0.
    net.tool_variant = 2;
    GameState state;
    state.cash = kRich;
    const Network before = net;
    const GameState state_before = state;
    StationRequest req = at(site);
    req.rails = rails;
    const StationResult r = station_tool(net, state, req, false, false);
    EXPECT_TRUE(r.ok()) << rails << " code " << r.code;
    EXPECT_GT(r.price, 0);
    EXPECT_EQ(r.rails_built, rails ? 5 : 0);
    EXPECT_TRUE(fx::same_network(net, before)) << rails;
    EXPECT_EQ(net.tool_variant, 2);
    EXPECT_EQ(state, state_before) << rails;
  }
}

TEST(StationTool, RailsAreLaidThenTheStationBuiltAndBothPaid) {
  fx::StationSite site{1};
  Network net = site.network();
  for (const Cell c : site.track) net.map.set_track_sprite(c.x, c.y, 0, kNoSprite);
  GameState state;
  state.cash = kRich;
  StationRequest req = at(site, 1);
  req.rails = true;
  const StationResult r = station_tool(net, state, req, false, true);
  ASSERT_TRUE(r.ok()) << r.code;
  EXPECT_EQ(r.rails_built, 5);
  EXPECT_GT(r.rails_cost, 0);
  EXPECT_EQ(r.booked, r.price + r.land + r.rails_cost);
  EXPECT_EQ(state.cash, kRich - r.booked);
  for (const Cell c : site.track) EXPECT_EQ(net.map.track_sprite(c.x, c.y, 0), st::kTrack[1]);
  EXPECT_EQ(net.stations.byte(0, 58), 1);
  EXPECT_EQ(net.tool_variant, 1);

  // Rails that cannot be paid leave everything as it was.
  fx::StationSite poor_site{1};
  Network poor = poor_site.network();
  for (const Cell c : poor_site.track) poor.map.set_track_sprite(c.x, c.y, 0, kNoSprite);
  GameState broke;
  broke.cash = 1;
  const Network before = poor;
  // The earlier request fits here because both sites are made from the same variant and share the
  // cursor. The level found is still reported after the refusal, but record stays -1.
  const StationResult refused = station_tool(poor, broke, req, false, true);
  EXPECT_TRUE(refused.refused_cash);
  EXPECT_EQ(refused.level, 0);
  EXPECT_EQ(refused.record, -1);
  EXPECT_TRUE(fx::same_network(poor, before));
  EXPECT_EQ(broke.cash, 1);
}

TEST(StationTool, WithoutTheFixTheCashTestUsesThePriceOverTheMoneyDivisor) {
  for (const bool fix : {false, true}) {
    fx::StationSite site{0};
    Network net = site.network();
    net.rules.fix.station_price = fix;
    GameState state;
    const StationResult quote = station_tool(net, state, at(site), true, false);
    // One unit short of the full sum. With a quote of 5000 + 300 the cash is 5299: the fix refuses
    // it, while without the fix the weaker test passes and booking 5300 leaves -1.
    state.cash = quote.price + quote.land - 1;
    const StationResult r = station_tool(net, state, at(site), false, true);
    EXPECT_EQ(r.refused_cash, fix);
    EXPECT_EQ(net.stations.active(0), !fix);
    if (!fix) {
      EXPECT_EQ(state.cash, -1);
    }
  }
}

TEST(StationTool, NearlyFullCellCatalogueIsRefusedWithoutBooking) {
  fx::StationSite site{0};
  Network net = site.network();
  // Takes catalogue entries 1 to 508 before the build. The refusal is then read from message, with
  // nothing booked.
  for (unsigned t = 1; t < 509; ++t) net.map.dc[t] = 1;
  GameState state;
  state.cash = kRich;
  const StationResult r = station_tool(net, state, at(site), false, true);
  EXPECT_EQ(r.message, (Message{35, 209}));
  EXPECT_EQ(r.booked, 0);
  EXPECT_EQ(state.cash, kRich);
  EXPECT_FALSE(net.stations.active(0));
}

TEST(StationTool, RemovingErasesTheStationAndMovesLaterRecordsUp) {
  fx::StationSite site{0};
  Network net = site.network();
  GameState state;
  state.cash = kRich;
  ASSERT_TRUE(station_tool(net, state, at(site), true, true).ok());
  // A second station on another site of the same map.
  fx::StationSite other{0, {40, 70}};
  for (const Cell c : other.track) net.map.set_track_sprite(c.x, c.y, 0, st::kRail[0]);
  ASSERT_TRUE(station_tool(net, state, at(other), true, true).ok());
  // The second index is the station's slot: the entry set for slot 1 has to be found at slot 0
  // once the first station is gone.
  net.freight.blocked[3][1] = FreightStops::kNoLoad;
  const auto second = std::vector<std::uint8_t>(net.stations.raw().begin() + kStationStride,
                                                net.stations.raw().begin() + 2 * kStationStride);
  StationRequest req = at(site);
  req.remove = true;
  const std::int64_t cash = state.cash;
  const StationResult r = station_tool(net, state, req, false, true);
  ASSERT_TRUE(r.ok()) << r.code;
  // This is the slot the removed station had. After the call it belongs to the second station, so
  // the number no longer leads to the removed one.
  EXPECT_EQ(r.record, 0);
  EXPECT_EQ(r.stage, 2);
  EXPECT_EQ(r.land, 0);
  // Removal divides the already cut building price again: 7 x 1000 / 3 is 2333, and a
  // remove_divisor of 2 makes it 1166.
  EXPECT_EQ(r.price, st::kSmallPrice * 1000 / money_divisor(net.rules.params) / net.rules.params.remove_divisor);
  EXPECT_EQ(state.cash, cash - r.booked);
  EXPECT_TRUE(std::equal(second.begin(), second.end(), net.stations.raw().begin()));
  EXPECT_FALSE(net.stations.active(1));
  EXPECT_EQ(net.freight.blocked[3][0], FreightStops::kNoLoad);
  for (const Cell c : site.track) EXPECT_EQ(net.map.track_sprite(c.x, c.y, 0), st::kRail[0]);
  EXPECT_EQ(net.map.cell_sprite(site.building[2].x, site.building[2].y, 0), 1);
}

TEST(StationTool, BusStopsStandBesideTheRoad) {
  fx::StationSite site{2};
  Network net = site.network();
  const Cell road = site.track[0];
  net.map.set_track_sprite(road.x, road.y, 0, fx::sprite::kRoadStraight);
  GameState state;
  state.cash = kRich;
  StationRequest req = at(site, 6);
  req.bus = true;
  const StationResult r = station_tool(net, state, req, false, true);
  ASSERT_TRUE(r.ok()) << r.code;
  EXPECT_EQ(r.record, 0);
  EXPECT_EQ(r.anchor_x, site.cursor.x);
  EXPECT_EQ(r.booked, r.price + r.land);
  EXPECT_EQ(r.price, st::kBusStopPrice * 1000 / money_divisor(net.rules.params));
  EXPECT_EQ(state.expense[static_cast<std::size_t>(Category::buses)][0][0], r.booked);
  EXPECT_EQ(net.bus_stops.byte(0, 3), 6 * 16 + st::kD2[2]);
  // A bus stop record has ten fill bytes, 42 to 51, where a train station has sixteen.
  for (std::size_t k = 42; k < 52; ++k) EXPECT_EQ(net.bus_stops.byte(0, k), 0xEE) << k;
  EXPECT_EQ(name_of(net.bus_stops, 0), "BUS STOP 01");
  EXPECT_EQ(net.map.cell_sprite(site.cursor.x, site.cursor.y, 0), st::kBusStop + 2);
  // Buses stop on the road cell beside the anchor.
  EXPECT_EQ(bus_stop_cells(net),
            (std::vector<StopCell>{{static_cast<std::uint8_t>(road.x), static_cast<std::uint8_t>(road.y), 0, 0}}));
  req.remove = true;
  ASSERT_TRUE(station_tool(net, state, req, false, true).ok());
  EXPECT_FALSE(net.bus_stops.active(0));
  EXPECT_EQ(net.map.cell_sprite(site.cursor.x, site.cursor.y, 0), 1);
}

TEST(StationTool, TrainStopsAtNewStationOnceMoveIndexIsRebuilt) {
  fx::StationSite site{0, {40, 40}, 8};
  site.train(0, 3, 3);
  Network net = site.network();
  GameState state;
  MoveIndex stale(net);
  ASSERT_TRUE(station_tool(net, state, at(site), true, true).ok());
  // The stations' cells changed: the index is rebuilt, as every caller that keeps one does.
  MoveIndex index(net);
  Network fresh = net;  // stepped without a kept index: a new one every turn
  GameState fresh_state = state;
  // Three networks start from the same state and differ only in their index: kept up to date, made
  // anew for the turn, and out of date.
  Network old = net;
  GameState old_state = state;
  for (int turn = 0; turn < 12; ++turn) {
    vehicle_step(net, state, 0, index);
    vehicle_step(fresh, fresh_state, 0);
    vehicle_step(old, old_state, 0, stale);
    ASSERT_TRUE(fx::same_network(net, fresh)) << turn;
    // vehicle_step has to update the kept index as the train moves, so that it equals one built
    // from the network after the turn.
    EXPECT_EQ(index, MoveIndex(net)) << turn;
  }
  EXPECT_EQ(net.counters.arrivals, 1u);
  EXPECT_EQ(net.vehicles[0].station, 0);
  EXPECT_EQ(net.vehicles[0].cars[1].x, site.track[2].x);
  EXPECT_EQ(net.vehicles[0].cars[1].y, site.track[2].y);
  EXPECT_EQ(old.counters.arrivals, 0u);  // an index from before the station misses it
}

}  // namespace
}  // namespace vlk::sim::transport

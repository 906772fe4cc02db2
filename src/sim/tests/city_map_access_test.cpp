/*
 * Checks how map accessors behave at and beyond the edges of the 128 x 128 layers. A cell becomes
 * the offset y * 128 + x, so an off-map read can land in another row, layer or variable, while an
 * off-map write goes to a modelled target or is logged and dropped. The later cases cover helpers
 * for news flags, random draws, material piles and corner heights. Each test builds fresh state,
 * and a LogCapture has to exist before the call whose message it checks.
 */
#include <gtest/gtest.h>

#include <vlk/sim/city/map_access.hpp>
#include <vlk/sim/city_fixtures.hpp>

#include <vlk/testing/support.hpp>

namespace vlk::sim::city {
namespace {

using fixtures::saw;
using fixtures::Town;
using transport::MapLayers;

TEST(CityMapAccess, MaReadFollowsTheDataSegmentAroundMa) {
  Town town;
  town.net.vehicles[50].cars[0].level = 0x37;  // 5c31:969C, byte 4 of record 50
  town.net.map.ma[MapLayers::index(127, 127)] = 0x5E;
  town.net.map.ma[MapLayers::index(4, 2)] = 0x11;
  // MA starts at offset 0x971C, so (0, -1) is 0x971C - 128 = 0x969C = 38556, the byte that holds
  // the vehicle level set above.
  EXPECT_EQ(ma_read(town.net, 0, -1), town.net.far_byte(38556));
  EXPECT_EQ(ma_read(town.net, 0, -1), 0x37);
  struct Case {
    int x, y;
    std::uint8_t want;
  };
  // Row 128 starts 16384 bytes after the start of MA, at 0xD71C, so (3, 128) reads 0xD71F; (-1, 0)
  // reads 0x971B, just before MA.
  for (const Case& c : {Case{127, 127, 0x5E}, Case{4, 2, 0x11}, Case{-1, 0, 0xE4}, Case{-4, 0, 0x00},
                        Case{0, 128, 0x00}, Case{3, 128, 0xE0}, Case{7, 128, 0xEC}}) {
    EXPECT_EQ(ma_read(town.net, c.x, c.y), c.want) << c.x << ", " << c.y;
  }
  vlk::testing::LogCapture log;
  EXPECT_EQ(ma_read(town.net, 40, 128), 0);
  EXPECT_TRUE(saw(log, "MA read of (40, 128) at 5c31:D744 is not modelled, reading 0"));
  town.city.state.market.outside_holder = 0xBEEF;
  // The holder is a little-endian word at 0xD728, so x = 12 gives its low byte and x = 13 its high
  // byte. The Network overload has no city state to read it from and returns 0.
  EXPECT_EQ(ma_read(town.city, 12, 128), 0xEF);
  EXPECT_EQ(ma_read(town.city, 13, 128), 0xBE);
  EXPECT_EQ(ma_read(town.net, 12, 128), 0x00);
}

TEST(CityMapAccess, MaWriteReachesOnlyMaTheVehiclesAndTheOutsideHolder) {
  Town town;
  town.city.state.market.outside_holder = 0x1234;
  {
    vlk::testing::LogCapture log;
    // Only the low byte is replaced: 0x1234 becomes 0x1299, logged in decimal as 4660 -> 4761.
    ma_write(town.city, 12, 128, 0x99);
    EXPECT_EQ(town.city.state.market.outside_holder, 0x1299);
    EXPECT_TRUE(saw(log, "MA write 0x99 of (12, 128) lands in the outside Tarvo holder 5c31:D728: 4660 -> 4761"));
  }
  ma_write(town.city, 13, 128, 0x77);
  EXPECT_EQ(town.city.state.market.outside_holder, 0x7799);

  ma_write(town.city, 0, -1, 0x21);
  EXPECT_EQ(town.net.vehicles[50].cars[0].level, 0x21);
  ma_write(town.net, 9, 9, 0x44);
  EXPECT_EQ(town.net.map.ma[MapLayers::index(9, 9)], 0x44);

  struct Case {
    int x, y;
    const char* target;
  };
  for (const Case& c : {Case{12, 128, "an unmodelled variable"}, Case{-1, 0, "the MR far pointer"},
                        Case{2, 128, "the MB / MH far pointer"}, Case{28, 128, "the BIOS tick base of the random term"},
                        Case{100, 128, "the DIP.DAT buffer (options, no simulation effect)"},
                        Case{0, -30, "an unmodelled variable"}}) {
    // Comparing with a full copy catches a stray change anywhere in the map or the vehicles.
    const transport::Network before = town.net;
    vlk::testing::LogCapture log;
    ma_write(town.net, c.x, c.y, 0x5A);
    EXPECT_TRUE(saw(log, std::string("would change ") + c.target + " in the original; skipped")) << c.target;
    EXPECT_TRUE(town.net.map == before.map && town.net.vehicles == before.vehicles) << c.target;
  }
  vlk::testing::LogCapture log;
  ma_write(town.net, 12, 128, 0x5A);
  EXPECT_TRUE(saw(log, "MA write 0x5a of (12, 128) at 5c31:D728 would change an unmodelled variable"));
}

TEST(CityMapAccess, FrameReadsCrossFromOneLayerIntoTheNext) {
  MapLayers map;
  // The layers form one 64 KiB frame: MB at 0, the MR words from 0x4000 and MH from 0xC000 to
  // 0xFFFF. Running off one layer yields the bytes of the next, and past the frame reads give 0.
  map.mr[0] = 0xA1B2;
  map.mr[1] = 0x3000 | 0x0C05;
  map.mh[0] = 0x2C;
  map.mh[1] = 0x0D;
  map.mb[MapLayers::index(5, 6)] = 0x44;
  EXPECT_EQ(mb_read(map, 5, 6), 0x44);
  EXPECT_EQ(mb_read(map, 0, 128), 0xB2);  // the low byte of the first MR word
  EXPECT_EQ(mb_read(map, 1, 128), 0xA1);
  EXPECT_EQ(frame_byte(map, 0xC001), 0x0D);
  EXPECT_EQ(frame_byte(map, 0x10000), 0);
  EXPECT_EQ(mr_read(map, 1, 0), map.mr[1]);
  // mr_read counts in words: (0, 128) is word 16384, so frame byte 0x4000 + 32768 = 0xC000. (0,
  // 192) is word 24576, which starts at 0x10000, past the end.
  EXPECT_EQ(mr_read(map, 0, 128), 0x0D2C);  // the MH bytes as a word
  EXPECT_EQ(mr_read(map, 0, 192), 0);
  // The land class is bits 10 and 11 of the MR word; 0x3C05 holds 3 there.
  EXPECT_EQ(landclass_at(map, 1, 0), 3);
  EXPECT_EQ(landclass_at(map, 0, 128), (0x0D >> 2) & 3);
  EXPECT_EQ(landclass_at(map, 0, 192), 0);
  map.mb[1] = 0x07;
  EXPECT_EQ(type_read(map, 1, 0), 0x07u + 256u * 3u);
}

TEST(CityMapAccess, SpriteAndTrackReadsAliasOffTheMap) {
  MapLayers map;
  map.dc[0] = 0x1234;
  // Reads past the 8192 bytes of DB continue into the DC words, low byte first, and from 11264
  // into the 12288 bytes of DR. After that they return 255.
  EXPECT_EQ(db_read(map, 8192), 0x34);
  EXPECT_EQ(db_read(map, 8193), 0x12);
  map.dr[5] = 0x66;
  EXPECT_EQ(db_read(map, 11264 + 5), 0x66);
  EXPECT_EQ(db_read(map, 11264 + 12288), 255);

  // (-1, 5) is cell 639 of MB: the last cell of row 4, which the DOS reading takes as its type.
  map.mb[MapLayers::index(127, 4)] = 3;
  map.db[16 * 3 + 2] = 0x2A;
  EXPECT_EQ(sprite_at(map, -1, 5, 2), 0x2A);
  EXPECT_EQ(sprite_at(map, 127, 4, 2), 0x2A);
  EXPECT_EQ(sprite_at(map, 127, 4, 16), 255);
  vlk::testing::LogCapture log;
  // Reads of (-1, 5) alias to (127, 4), but the setters refuse and return false, so an off-map
  // cell cannot alter a real one.
  EXPECT_FALSE(set_sprite(map, -1, 5, 0, 9));
  EXPECT_TRUE(saw(log, "set_sprite: cell (-1, 5) level 0 outside the map; refused like the original"));
  EXPECT_FALSE(set_track(map, 3, 128, 0, 9));
  EXPECT_TRUE(saw(log, "set_track: cell (3, 128) outside the map; refused like the original"));

  ASSERT_TRUE(map.set_track_sprite(4, 4, 1, 48));
  EXPECT_EQ(track_at(map, 4, 4, 1), 48);
  EXPECT_EQ(track_at(map, 4, 4, 12), 255);
  EXPECT_TRUE(set_sprite(map, 4, 4, 3, 17));
  EXPECT_EQ(sprite_at(map, 4, 4, 3), 17);
}

TEST(CityMapAccess, NewsFlagsMapOntoTheStateAndTheNewsArray) {
  Town town;
  town.city.state.news.flag[3] = 1;
  // The flag index is the address minus 0x253D, so 0x2540 is 3 and 0x2559 is 28. The flag at
  // 0x253F is kept in GameState as flag_bank_closed.
  EXPECT_TRUE(detail::flag(town.city, town.state, 0x2540));
  detail::set_flag(town.city, town.state, 0x253F, true);
  EXPECT_TRUE(town.state.flag_bank_closed);
  detail::set_flag(town.city, town.state, 0x2547, true);
  EXPECT_TRUE(detail::flag(town.city, town.state, 0x2547));
  detail::set_flag(town.city, town.state, 0x2559, true);
  EXPECT_EQ(town.city.state.news.flag[28], 1);
  const CityState before = town.city.state;
  vlk::testing::LogCapture log;
  EXPECT_FALSE(detail::flag(town.city, town.state, 0x255A));
  detail::set_flag(town.city, town.state, 0x253C, true);
  EXPECT_TRUE(saw(log, "news flag DS:0x255a outside 0x253D..0x2559"));
  EXPECT_TRUE(saw(log, "news flag DS:0x253c outside 0x253D..0x2559"));
  EXPECT_EQ(town.city.state, before);
}

TEST(CityMapAccess, RrDrawsWithTheClockTermAndReportsAMissingGeneratorOnce) {
  Town town;
  town.state.hour = 3;
  town.state.sub_tick = 17;
  // A copy of the generator predicts the result with the clock term 3 * 312 + 17 = 953. Equal
  // states afterwards show that rr advanced the generator just as one random_range call does.
  Rng copy = town.rng;
  const std::int16_t want = copy.random_range(5, 50, static_cast<std::uint16_t>(3 * 312 + 17));
  EXPECT_EQ(detail::rr(town.city, town.state, 5, 50), want);
  EXPECT_EQ(town.rng.state(), copy.state());

  // The report is issued once and then suppressed, so its memory is cleared first; otherwise an
  // earlier report could hide this one.
  detail::reset_reports();
  town.city.rng = nullptr;
  vlk::testing::LogCapture log;
  EXPECT_EQ(detail::rr(town.city, town.state, 7, 9), 7);
  EXPECT_EQ(detail::rr(town.city, town.state, 8, 9), 8);
  EXPECT_EQ(log.count("without an attached Rng (City::rng); returning lo, no draw"), 1u);
  EXPECT_TRUE(saw(log, "random_range(7, 9) without an attached Rng"));
}

// A pile cell: ground sprite `ground` at levels 0 and 1, track `t0` at level 0 and `t1` at level 1.
void pile(Town& town, int x, int y, std::uint8_t ground, std::uint8_t t0, std::uint8_t t1 = 255) {
  town.sprite(x, y, 0, ground);
  town.sprite(x, y, 1, ground);
  if (t0 != 255) town.track(x, y, 0, t0);
  if (t1 != 255) town.track(x, y, 1, t1);
}

TEST(CityMapAccess, MaterialCellTakesAndPutsUnits) {
  struct Case {
    bool take;
    int amount;
    std::uint8_t ground, t0, t1;
    int moved;
    std::uint8_t after0, after1;
  };
  // Track sprites 251 to 254 stand for 1 to 4 units and 255 for none, so taking all 4 from 254
  // gives 255, not 250. Level 0 is used first, and level 1 only for what remains.
  const std::vector<Case> cases{
      {true, 3, 1, 254, 255, 3, 251, 255},   // 4 units, take 3
      {true, 4, 11, 254, 255, 4, 255, 255},  // take all 4
      {true, 4, 1, 252, 253, 4, 255, 251},   // 2 on level 0, 2 of 3 on level 1
      {true, 2, 7, 254, 255, 0, 254, 255},   // ground 7 gives no material
      {false, 2, 9, 255, 255, 2, 252, 255},  // empty cell, target 9
      {false, 3, 9, 253, 255, 1, 254, 255},  // a pile of 3 takes 1 more; level 1 has other ground
  };
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    Town town;
    pile(town, 10, 10, c.ground, c.t0, c.t1);
    if (n == cases.size() - 1) town.sprite(10, 10, 1, 3);  // the second level offers nothing
    EXPECT_EQ(detail::material_cell(town.city, 10, 10, 0, c.amount, c.take, 9, false), c.moved) << n;
    EXPECT_EQ(town.net.map.track_sprite(10, 10, 0), c.after0) << n;
    EXPECT_EQ(town.net.map.track_sprite(10, 10, 1), c.after1) << n;
  }
}

TEST(CityMapAccess, MaterialCellRefusesReservedCellsAndOffMapCells) {
  Town town;
  pile(town, 10, 10, 9, 255);
  // The table above shows an empty cell with ground 9 accepting 2 units, so the 0 below comes from
  // the reservation.
  town.city.state.reservations.push_back(Reservation{.cells = {{10, 10}}});
  EXPECT_EQ(detail::material_cell(town.city, 10, 10, 0, 2, false, 9, false), 0);
  EXPECT_EQ(town.net.map.track_sprite(10, 10, 0), 255);
  EXPECT_EQ(detail::material_cell(town.city, -1, 10, 0, 2, true, 9, false), 0);
  EXPECT_EQ(detail::material_cell(town.city, 10, 10, 0, 0, true, 9, false), 0);
}

TEST(CityMapAccess, MaterialRingDryRunCountsWithoutWriting) {
  Town town;
  // Two piles of 2 units in the first ring around (20, 20).
  const transport::Cell a = fixtures::step({20, 20}, 1);
  const transport::Cell b = fixtures::step(a, 3);
  pile(town, a.x, a.y, 1, 252);
  pile(town, b.x, b.y, 1, 252);
  const MapLayers before = town.net.map;
  // A negative amount is a dry run, and the result is the shortfall: 6 wanted from 4 available
  // leaves 2. The positive call takes 3, both units of the first pile and one of the second.
  EXPECT_EQ(detail::material_ring(town.city, 20, 20, 0, -6, true, 3, 255), 2);
  EXPECT_TRUE(town.net.map == before);
  EXPECT_EQ(detail::material_ring(town.city, 20, 20, 0, -4, true, 3, 255), 0);
  EXPECT_TRUE(town.net.map == before);
  EXPECT_EQ(detail::material_ring(town.city, 20, 20, 0, 3, true, 3, 255), 0);
  EXPECT_EQ(town.net.map.track_sprite(a.x, a.y, 0), 255);
  EXPECT_EQ(town.net.map.track_sprite(b.x, b.y, 0), 251);
}

TEST(CityMapAccess, CornersAndGroundLevel) {
  MapLayers map;
  map.mh[MapLayers::index(5, 5)] = 0x40 | 9;  // flag bits above the height are masked
  const auto c = detail::corners(map, 5, 5);
  EXPECT_EQ(c[1], 9);
  EXPECT_EQ(detail::ground_level(map, 5, 5), 9 / 4);  // the other corners stand at 12
  EXPECT_FALSE(detail::flat(map, 5, 5));
  EXPECT_TRUE(detail::flat(map, 50, 50));
  // Off-map coordinates are clamped per axis here, (-3, 200) to (0, 127), whereas lin returns no
  // value for them.
  EXPECT_EQ(detail::ground_level(map, -3, 200), map.ground_level(0, 127));
  EXPECT_EQ(detail::lin(127, 127), 16383);
  EXPECT_FALSE(detail::lin(0, 128).has_value());
  EXPECT_FALSE(detail::lin(-1, 0).has_value());
}

}  // namespace
}  // namespace vlk::sim::city

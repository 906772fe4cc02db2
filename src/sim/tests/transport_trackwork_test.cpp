/*
 * Checks the cell-level operations of track building: turning pieces into set rows and directions,
 * writing or erasing a piece with its supports, keeping the junction tables, and looking up
 * platforms, occupancy and clearance. The tests begin with an otherwise blank network and add just
 * the sprites, heights or records they need. Several refusals copy the map first and compare it
 * whole afterwards, because a refused write must leave no half-built support stack. write_piece
 * also reads state from outside its arguments, namely the drag cell counter in the network and the
 * project levels in the game state.
 */
#include <vlk/sim/transport/trackwork.hpp>

#include <gtest/gtest.h>

#include <vlk/sim/transport/project_lines.hpp>
#include <vlk/sim/transport_fixtures.hpp>

namespace vlk::sim::transport {
namespace {

namespace fx = fixtures;
namespace sp = fx::sprite;

Network blank() { return fx::make_network(world::fixtures::blank_map_files(), fx::Records{}); }

// The same last argument goes to all write_piece calls here, so differences between their results
// come from the other inputs.
constexpr int kFullView = 12;

TEST(TrackPieceSets, IndexAndPieceFollowTheTool) {
  struct Case {
    TrackTool tool;
    std::uint8_t piece;
    int row;
  };
  // For rail-type pieces the row is the offset from a base: 0x41 - 0x40 = 1 for rail and 0x61 -
  // 0x60 = 1 for monorail. Bridge piece 0x7B gives 59 in the same way, but the next value, 0x7C,
  // maps to row 0 and not to 60. The road tunnel uses the rail numbering.
  const Case cases[] = {{TrackTool::rail, 0x41, 1},         {TrackTool::road, 0x8E, 34},
                        {TrackTool::monorail, 0x61, 1},     {TrackTool::bridge_rail, 0x7C, 0},
                        {TrackTool::bridge_rail, 0x7B, 59}, {TrackTool::tunnel_road, 0x41, 1}};
  for (const Case& c : cases) EXPECT_EQ(set_index(c.tool, c.piece), c.row) << int{c.piece};
  // The way back depends on the tool as well: row 1 is 0x61 for monorail but 0x41 for a rail
  // tunnel.
  EXPECT_EQ(piece_of_set(TrackTool::bridge_road, 34), 0x8E);
  EXPECT_EQ(piece_of_set(TrackTool::monorail, 1), 0x61);
  EXPECT_EQ(piece_of_set(TrackTool::tunnel_rail, 1), 0x41);
}

TEST(TrackPieceSets, LookupSearchesTheToolClassRows) {
  const Network net = blank();
  EXPECT_EQ(lookup_set(net, TrackTool::rail, {-1, 3, 7, -1, -1}), 1);
  EXPECT_EQ(lookup_set(net, TrackTool::road, {-1, 3, 7, -1, -1}), 32);  // road rows start at 32
  EXPECT_EQ(lookup_set(net, TrackTool::road, {3, 5, 7, -1, -1}), 34);
  // Sides 3, 5 and 7 do have a row, 34, but it belongs to the road, and a rail search must not
  // stray into road rows.
  EXPECT_EQ(lookup_set(net, TrackTool::rail, {3, 5, 7, -1, -1}), -1);
}

TEST(TrackPieceSets, ConnectedKeepsSidesThatMeetTrack) {
  Network net = blank();
  const Cell c{30, 30};
  const Cell east = fx::step(c, 3);
  ASSERT_TRUE(net.map.set_track_sprite(east.x, east.y, 1, sp::kRail));
  // A side without matching track becomes -1 in its own slot and the others do not move up: of
  // {-1, 3, 7} only the 3 is left, still in slot 1.
  EXPECT_EQ(connected(net, TrackTool::rail, sp::kRailStraight, c.x, c.y, 1), (DirList{-1, 3, -1, -1, -1}));
  // Road track does not meet rail.
  EXPECT_EQ(connected(net, TrackTool::road, sp::kRoadStraight, c.x, c.y, 1), kNoDirections);
  EXPECT_EQ(connected(net, TrackTool::rail, sp::kRail, c.x, c.y, 1), kNoDirections);  // no set row
}

TEST(TrackPieceSets, DirectionListsAddOnceAndRemoveTheFirst) {
  // Adding skips duplicates and -1, and a full list silently drops a sixth direction. Removing
  // leaves a hole of -1 in place, so code reading a list must not stop at the first -1.
  DirList d = kNoDirections;
  add_direction(d, 3);
  add_direction(d, 3);
  add_direction(d, -1);
  add_direction(d, 5);
  EXPECT_EQ(d, (DirList{3, 5, -1, -1, -1}));
  remove_direction(d, 3);
  EXPECT_EQ(d, (DirList{-1, 5, -1, -1, -1}));
  DirList full{1, 2, 3, 4, 5};
  add_direction(full, 6);
  EXPECT_EQ(full, (DirList{1, 2, 3, 4, 5}));
}

TEST(WritePiece, BridgesLeaveOutEveryThirdCellsSupports) {
  Network net = blank();
  const GameState state;
  for (std::uint16_t k = 0; k < 6; ++k) {
    // The support pattern follows this counter and not the coordinates, so the test sets it by
    // hand. Counts 2 and 5 satisfy k % 3 == 2 and leave levels 0 and 1 empty under the bridge.
    net.drag_cells = k;
    const int x = 20 + k;
    ASSERT_EQ(write_piece(net, state, TrackTool::bridge_rail, x, 20, 2, sp::kBridgeRail, kFullView), kPieceWritten);
    EXPECT_EQ(net.map.track_sprite(x, 20, 2), sp::kBridgeRail);
    const std::uint8_t support = k % 3 == 2 ? kNoSprite : 0x3D;
    EXPECT_EQ(net.map.track_sprite(x, 20, 0), support) << k;
    EXPECT_EQ(net.map.track_sprite(x, 20, 1), support) << k;
  }
}

TEST(WritePiece, SupportStackStopsAtOccupancy130) {
  Network net = blank();
  const GameState state;
  ASSERT_TRUE(net.map.set_cell_sprite(40, 40, 1, fx::cell::kFloor));
  ASSERT_EQ(write_piece(net, state, TrackTool::rail, 40, 40, 2, sp::kRailStraight, kFullView), kPieceWritten);
  EXPECT_EQ(net.map.track_sprite(40, 40, 2), sp::kRailStraight);
  // The stack is filled downwards from the track. The floor at level 1 ends it with a stop piece,
  // and level 0 below stays empty.
  EXPECT_EQ(net.map.track_sprite(40, 40, 1), kSupportStop);
  EXPECT_EQ(net.map.track_sprite(40, 40, 0), kNoSprite);
  // Without the floor the stack reaches the ground.
  ASSERT_EQ(write_piece(net, state, TrackTool::rail, 42, 40, 2, sp::kRailStraight, kFullView), kPieceWritten);
  EXPECT_EQ(net.map.track_sprite(42, 40, 1), 0x3F);
  EXPECT_EQ(net.map.track_sprite(42, 40, 0), 0x3F);
}

TEST(WritePiece, RailAboveLevel2OverLowGroundIsRefused) {
  Network net = blank();
  const GameState state;
  const MapLayers before = net.map;
  // The refused write comes first so that the map can be compared before the bridge, which may
  // stand at level 3 on the same cell, changes it.
  EXPECT_EQ(write_piece(net, state, TrackTool::rail, 40, 40, 3, sp::kRailStraight, kFullView), kPieceRefused);
  EXPECT_TRUE(net.map == before);
  EXPECT_EQ(write_piece(net, state, TrackTool::bridge_rail, 40, 40, 3, sp::kBridgeRail, kFullView), kPieceWritten);
}

TEST(WritePiece, ErasingTakesTheSupportsAway) {
  Network net = blank();
  const GameState state;
  ASSERT_EQ(write_piece(net, state, TrackTool::bridge_road, 50, 50, 3, sp::kRoadStraight, kFullView), kPieceWritten);
  // Proves that a pillar stood at the bottom before erasing; without it the loop below could pass
  // on a cell that never had supports.
  ASSERT_EQ(net.map.track_sprite(50, 50, 0), sp::kPillar);
  ASSERT_EQ(write_piece(net, state, TrackTool::bridge_road, 50, 50, 3, kEraseTrack, kFullView), kPieceWritten);
  for (int l = 0; l < 4; ++l) EXPECT_EQ(net.map.track_sprite(50, 50, l), kNoSprite) << l;
}

TEST(WritePiece, RefusesProjectLinesAndCellsThatAreNotFree) {
  Network net = blank();
  GameState state;
  state.super_projects[0].level = 2;
  // The project rail lies at level 2, directly under the bridge asked for at level 3, where a
  // support would have to go. The target level itself is free.
  ASSERT_TRUE(net.map.set_track_sprite(60, 60, 2, sp::kProjectRail));
  const MapLayers before = net.map;
  EXPECT_EQ(write_piece(net, state, TrackTool::bridge_rail, 60, 60, 3, sp::kBridgeRail, kFullView), kPieceRefused);
  // A house at the level.
  ASSERT_TRUE(net.map.set_cell_sprite(61, 60, 0, fx::cell::kHouse));
  // A second copy is needed because placing the house has changed the map since the first one.
  const MapLayers with_house = net.map;
  EXPECT_EQ(write_piece(net, state, TrackTool::rail, 61, 60, 0, sp::kRailStraight, kFullView), kPieceRefused);
  EXPECT_TRUE(net.map == with_house);
  // Column 128 is off the map, so the write is refused.
  EXPECT_EQ(write_piece(net, state, TrackTool::rail, 128, 60, 0, sp::kRailStraight, kFullView), kPieceRefused);
}

TEST(WritePiece, SlopePiecesSetTheCellSpritesAroundThem) {
  Network net = blank();
  const GameState state;
  ASSERT_TRUE(net.map.set_cell_sprite(70, 70, 0, 0));
  ASSERT_TRUE(net.map.set_cell_sprite(70, 70, 1, 54));
  ASSERT_EQ(write_piece(net, state, TrackTool::rail, 70, 70, 0, 0x70, kFullView), kPieceWritten);
  // The slope changes two cell sprites: level 0 goes from 0 to 1, and the 54 above it is cleared.
  // Erasing the track has to bring the 54 back.
  EXPECT_EQ(net.map.cell_sprite(70, 70, 0), 1);
  EXPECT_EQ(net.map.cell_sprite(70, 70, 1), kNoSprite);
  ASSERT_EQ(write_piece(net, state, TrackTool::rail, 70, 70, 0, kEraseTrack, kFullView), kPieceWritten);
  EXPECT_EQ(net.map.cell_sprite(70, 70, 1), 54);
  EXPECT_EQ(net.map.track_sprite(70, 70, 0), kNoSprite);
}

// Every track entry in use with a stack of its own: no entry is free for a changed stack.
void fill_track_catalogue(Network& net) {
  for (std::size_t e = 1; e < MapLayers::kDrEntries; ++e) {
    // The entry number is split over the first two levels to make each stack different: e = 300
    // gives 44 and 1. Equal stacks could share an entry, which would spoil the full-catalogue
    // case.
    net.map.dr[e * MapLayers::kDrLevels] = static_cast<std::uint8_t>(e & 0xFF);
    net.map.dr[e * MapLayers::kDrLevels + 1] = static_cast<std::uint8_t>(e >> 8);
    // A non-zero count marks the entry as used; the counts for track stacks follow the kDbRows
    // counts in the same array.
    net.map.dc[MapLayers::kDbRows + e] = 1;
  }
}

TEST(WritePiece, FullTrackCatalogueChangesNothingAndSaysSo) {
  vlk::testing::LogCapture log;
  Network net = blank();
  const GameState state;
  fill_track_catalogue(net);
  EXPECT_TRUE(detail::track_catalogue_nearly_full(net, 1));
  const MapLayers before = net.map;
  // Its own result code lets a caller tell a full catalogue from a refused cell.
  EXPECT_EQ(write_piece(net, state, TrackTool::rail, 80, 80, 2, sp::kRailStraight, kFullView), kPieceCatalogueFull);
  EXPECT_TRUE(net.map == before);
  EXPECT_TRUE(fx::saw(log, "write_piece (80, 80) L2 = 0x41: track catalogue full, cell left as it was"));
}

TEST(TrackCatalogue, NearlyFullCountsEntriesInUsePlusCells) {
  Network net = blank();
  for (std::size_t e = 1; e <= 1000; ++e) net.map.dc[MapLayers::kDbRows + e] = 1;
  // The answer turns true when used entries plus cells reach 1024: 1000 + 23 = 1023 still passes,
  // 1000 + 24 does not.
  EXPECT_FALSE(detail::track_catalogue_nearly_full(net, 23));
  EXPECT_TRUE(detail::track_catalogue_nearly_full(net, 24));
}

TEST(JunctionRecords, InsertFindsTheFirstFreeRecord) {
  vlk::testing::LogCapture log;
  Network net = blank();
  EXPECT_EQ(junction_insert(net, false, 5, 6, 1), RecordInsert::inserted);
  EXPECT_EQ(junction_insert(net, false, 5, 6, 1), RecordInsert::exists);
  // The level is part of the key, so the same x and y at level 2 get a second record, with the
  // level in byte 2.
  EXPECT_EQ(junction_insert(net, false, 5, 6, 2), RecordInsert::inserted);
  EXPECT_EQ(net.ap[kApStride + 2], 2);
  // Two records exist already, so i starts at 2 and fills exactly the rest. The y of 1 keeps (9,
  // 9) unused, which makes the next insert report full and not exists.
  for (int i = 2; i < static_cast<int>(kApRecords); ++i) ASSERT_EQ(junction_insert(net, false, i, 1, 0), RecordInsert::inserted);
  const auto full = net.ap;
  EXPECT_EQ(junction_insert(net, false, 9, 9, 0), RecordInsert::full);
  EXPECT_EQ(net.ap, full);
  EXPECT_TRUE(fx::saw(log, "AP table full: no record for (9, 9) L0"));
}

TEST(JunctionRecords, DeletingTheFirstOfThreeMovesTheOthersUp) {
  Network net = blank();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(junction_insert(net, true, 10 + i, 20, 0), RecordInsert::inserted);
  // Marker in the second record, to show that deletion moves whole records and not just the
  // coordinates. The extra bus rows run parallel to the table and must shift with it, or they
  // would belong to the wrong junction.
  net.pb[kPbStride + 5] = 0x55;
  net.extra_buses.pb[1][0] = 11;
  net.extra_buses.pb[2][0] = 22;
  ASSERT_TRUE(junction_delete(net, true, 10, 20, 0));
  EXPECT_EQ(net.pb[0], 11);
  EXPECT_EQ(net.pb[5], 0x55);
  EXPECT_EQ(net.pb[kPbStride], 12);
  EXPECT_EQ(net.pb[2 * kPbStride], 0);
  EXPECT_EQ(net.extra_buses.pb[0][0], 11);
  EXPECT_EQ(net.extra_buses.pb[1][0], 22);
  EXPECT_EQ(net.extra_buses.pb[2][0], 0);
  EXPECT_FALSE(junction_delete(net, true, 10, 20, 0));
}

TEST(PlatformLookup, RowsFollowTheStageBytes) {
  struct Case {
    std::uint8_t b58;
    std::uint8_t b59;
    int rows;
  };
  const Case cases[] = {{0, 0, 2}, {0x10, 0, 5}, {0, 0x20, 5}, {0x30, 0x10, 8}};
  for (const Case& c : cases) {
    fx::Records rec;
    rec.station(0, {40, 40}, 1, 3, 0);
    rec.as[58] = c.b58;
    rec.as[59] = c.b59;
    const Network net = fx::make_network(world::fixtures::blank_map_files(), rec);
    // Row 0 starts two steps from the station in direction 1; further rows follow in direction 3,
    // and the cells of a row run in direction 5.
    Cell row = fx::step(fx::step({40, 40}, 1), 1);
    for (int r = 0; r < 9; ++r) {
      const Cell cell = fx::step(fx::step(row, 5), 5);  // the row's third cell
      const PlatformCell p = platform_lookup(net, cell.x, cell.y, 1);
      if (r >= c.rows) {
        EXPECT_EQ(p.station, -1) << r;
      } else {
        EXPECT_EQ(p.station, 0) << r;
        // After row 0, each third row is kind 1 and the two between are kind 2, numbered
        // separately. Row 3 is kind 1 index 1, row 4 is kind 2 index 2 x 1 + 0 = 2, and row 5 is
        // kind 2 index 3.
        const int kind = r == 0 ? 0 : (r % 3 == 0 ? 1 : 2);
        const int index = r == 0 ? 0 : (r % 3 == 0 ? r / 3 : 2 * (r / 3) + (r % 3 == 2 ? 1 : 0));
        EXPECT_EQ(p.kind, kind) << r;
        EXPECT_EQ(p.index, index) << r;
      }
      row = fx::step(row, 3);
    }
    EXPECT_EQ(platform_lookup(net, 40, 40, 0).station, -1);
  }
}

TEST(Occupancy, EmptyBelowTheGroundReads254AndClearanceFindsTheNextOccupiedLevel) {
  Network net = blank();
  for (const Cell c : {Cell{10, 10}, Cell{11, 10}, Cell{10, 9}, Cell{10, 11}}) net.map.mh[MapLayers::index(c.x, c.y)] = 8;
  // Height 8 is two levels, so level 1 lies inside the ground and level 2 is the first free one.
  EXPECT_EQ(occupancy(net, 10, 10, 1), 254);
  EXPECT_EQ(occupancy(net, 10, 10, 2), 0);
  ASSERT_TRUE(net.map.set_cell_sprite(12, 10, 1, fx::cell::kHouse));
  EXPECT_EQ(occupancy(net, 12, 10, 1), 7);
  // Clearance is the distance down to the next occupied level. With the house at level 1, level 4
  // gives 4 - 1 = 3. If nothing is found the count runs to one below level 0, so 4 gives 5. Ground
  // counts as occupied: 5 - 1 = 4.
  EXPECT_EQ(clearance(net, 12, 10, 4), 3);
  EXPECT_EQ(clearance(net, 14, 10, 4), 5);
  EXPECT_EQ(clearance(net, 10, 10, 5), 4);
}

}  // namespace
}  // namespace vlk::sim::transport

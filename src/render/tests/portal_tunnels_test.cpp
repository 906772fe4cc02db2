/*
 * Checks how the tunnel behind a track portal is worked out from map data and how a drawn view
 * shows it. Small maps are built with a portal and one neighbouring track piece, put first to the
 * lookups (map_neighbour, portal_tunnel, portal_tunnel_cells) and then to a Scene, whose recorded
 * sprites per cell show what the renderer placed and in which order. A Scene keeps state from draw
 * to draw, so the later tests also check that it follows track changes and which portals it
 * searches.
 */
#include <vlk/render/portal_tunnels.hpp>

#include <gtest/gtest.h>

#include <vector>

#include "map_scene.hpp"

namespace vlk::render {
namespace {

using testing_scene::Scene;
namespace wf = world::fixtures;

// A portal piece (8) at (x, y) level 4 with `neighbour` piece in direction `d`, on ground at level 3.
world::MapFiles portal_map(int x, int y, int d, std::uint8_t neighbour) {
  auto f = fixtures::flat_map_files(12);
  wf::set_dr_sprite(f, 1, 4, 8);
  wf::set_dr_sprite(f, 2, 4, neighbour);
  // A cell holds an entry number, and the piece is found through that entry and the level. The
  // portal uses entry 1 and its neighbour entry 2, so either can change without the other.
  wf::set_track_entry(f, x, y, 1);
  const Point n = map_neighbour(x, y, d);
  wf::set_track_entry(f, n.x, n.y, 2);
  return f;
}

const TrackKinds& kinds() {
  static const TrackKinds k = fixtures::render_tables().view.track_kind;
  return k;
}

TEST(PortalTunnelsTest, NeighboursFollowTheRowParity) {
  // Direction 1 leads to the row above: from even row 4 the column drops by one, from odd row 5 it
  // stays. Direction 9 gives the same cell as 1, and direction 0 moves two rows, which keeps the
  // parity.
  EXPECT_EQ(map_neighbour(10, 4, 1), (Point{9, 3}));
  EXPECT_EQ(map_neighbour(10, 5, 1), (Point{10, 4}));
  EXPECT_EQ(map_neighbour(10, 5, 9), (Point{10, 4}));
  EXPECT_EQ(map_neighbour(10, 4, 0), (Point{10, 2}));
  EXPECT_EQ(map_neighbour(10, 5, 6), (Point{11, 5}));
  EXPECT_EQ(map_neighbour(10, 4, 5), (Point{10, 5}));
  EXPECT_EQ(map_neighbour(10, 5, 3), (Point{10, 6}));
  EXPECT_TRUE(world_visible(1, 60, 4));
  EXPECT_FALSE(world_visible(0, 60, 4));
  EXPECT_FALSE(world_visible(10, 7, 4));
  EXPECT_FALSE(world_visible(10, 123, 4));
}

TEST(PortalTunnelsTest, PortalPieceChoosesBackAndMouthByDirection) {
  struct Case {
    int d;
    PortalTunnel tunnel;
  };
  // Piece 64 + (d & 3) at the neighbour: 66 in directions 6 and 2; 65 in 1 and 5; 67 in 3 and 7.
  const std::vector<Case> cases{{6, {66, 69, 2}}, {2, {66, 71, -1}}, {1, {68, 69, -1}}, {3, {70, 71, -1}}};
  for (const auto& c : cases) {
    const auto f = portal_map(1, 60, c.d, static_cast<std::uint8_t>(64 + (c.d & 3)));
    EXPECT_EQ(portal_tunnel(f, kinds(), 1, 60, 4), c.tunnel) << "direction " << c.d;
    EXPECT_EQ(portal_tunnel_piece(f, kinds(), 1, 60, 4), c.tunnel.mouth);
  }
  const auto f = portal_map(1, 60, 6, 66);
  // The track lies in direction 6, at (2, 60), so the tunnel runs the opposite way, out to column
  // 0. From column 2 it covers two cells, listed outward from the portal.
  EXPECT_EQ(portal_tunnel_cells(f, kinds(), 1, 60, 4), (std::vector<Point>{{0, 60}}));
  EXPECT_EQ(portal_tunnel(f, kinds(), 1, 60, 12), PortalTunnel{});
  EXPECT_TRUE(portal_tunnel_cells(f, kinds(), 1, 60, 12).empty());
  const auto far = portal_map(2, 60, 6, 66);
  EXPECT_EQ(portal_tunnel_cells(far, kinds(), 2, 60, 4), (std::vector<Point>{{1, 60}, {0, 60}}));
}

TEST(PortalTunnelsTest, ChainOfPortalsHasNoExitAndOrdinaryTrackLeadsTheWay) {
  const auto chain = portal_map(1, 60, 5, 8);
  EXPECT_EQ(portal_tunnel(chain, kinds(), 1, 60, 4), (PortalTunnel{68, 69, -1}));
  // Back and mouth are still chosen from direction 5 when the neighbour is itself a portal, but
  // the cell list is empty: a filled PortalTunnel does not imply cells to cover.
  EXPECT_TRUE(portal_tunnel_cells(chain, kinds(), 1, 60, 4).empty());
  const auto track = portal_map(1, 60, 7, 2);
  EXPECT_EQ(portal_tunnel(track, kinds(), 1, 60, 4), (PortalTunnel{70, 71, 3}));
  EXPECT_EQ(portal_tunnel(portal_map(1, 60, 6, 30), kinds(), 1, 60, 4), PortalTunnel{}) << "piece 30 lies in direction 6";
}

TEST(PortalTunnelsTest, ShortMrDatFindsNoTunnels) {
  auto f = portal_map(1, 60, 6, 66);
  // A full table has 128 x 128 cells of two bytes, 32768 in all, so this cuts off just the last
  // cell. map_piece still reads (1, 60) and answers 255 for (127, 127), while the tunnel lookups
  // refuse the short table as a whole.
  f.mr.resize(32766);
  EXPECT_EQ(portal_tunnel(f, kinds(), 1, 60, 4), PortalTunnel{});
  EXPECT_TRUE(portal_tunnel_cells(f, kinds(), 1, 60, 4).empty());
  EXPECT_EQ(map_piece(f, 127, 127, 4), 255);
  EXPECT_EQ(map_piece(f, 1, 60, 4), 8);
}

TEST(PortalTunnelsTest, ViewDrawsTheTunnelOverItsCellsAndTheMouthOverThePortal) {
  Scene s;
  MapViewport v = Scene::view(2, 60);
  v.portal_tunnels = true;
  auto files = portal_map(1, 60, 6, 66);
  wf::set_vehicle(files, 0, 0, {{1, 60, 4, 0}});
  s.draw(files, v);
  auto ids = [&](int x, int y) {
    std::vector<std::uint16_t> out;
    for (const auto& c : s.sprites_of(x, y)) out.push_back(c.id);
    return out;
  };
  EXPECT_EQ(ids(0, 60), (std::vector<std::uint16_t>{66, 69}));
  // Order counts here: the back 66 comes before vehicle sprite 320 and the mouth 69 after it, so
  // the vehicle is drawn inside the tunnel.
  EXPECT_EQ(ids(1, 60), (std::vector<std::uint16_t>{66, 320, 69}));
  EXPECT_EQ(ids(2, 60), (std::vector<std::uint16_t>{65, 66}));
  v.portal_tunnels = false;
  s.draw(files, v);
  EXPECT_TRUE(ids(0, 60).empty());
  EXPECT_EQ(ids(1, 60), (std::vector<std::uint16_t>{8, 320})) << "a plain piece without tunnels";
}

// The renderer keeps the tunnels it found between draws: a draw after the track changed shows
// the tunnels of the new track, and one after it changed back those of the old.
TEST(PortalTunnelsTest, KeptTunnelsFollowTheTrackOfEachDraw) {
  Scene s;
  MapViewport v = Scene::view(2, 60);
  v.portal_tunnels = true;
  const auto with = portal_map(1, 60, 6, 66);
  auto without = with;
  // Entry 0 removes the portal and leaves its neighbour. Tunnels reused without regard to this
  // cell would still show 66 and 69 in the second draw.
  wf::set_track_entry(without, 1, 60, 0);
  auto ids = [&](int x, int y) {
    std::vector<std::uint16_t> out;
    for (const auto& c : s.sprites_of(x, y)) out.push_back(c.id);
    return out;
  };
  s.draw(with, v);
  EXPECT_EQ(ids(0, 60), (std::vector<std::uint16_t>{66, 69}));
  s.draw(without, v);
  EXPECT_TRUE(ids(0, 60).empty()) << "no portal, no tunnel";
  s.draw(with, v);
  EXPECT_EQ(ids(0, 60), (std::vector<std::uint16_t>{66, 69}));
}

TEST(PortalTunnelsTest, PortalsInsideTheMiddleRowsAreNotSearched) {
  Scene s;
  MapViewport v = Scene::view(2, 60);
  v.portal_tunnels = true;
  const auto files = portal_map(2, 60, 6, 66);
  // The lookup does give two cells for this portal, so the empty cells after the draw come from
  // the renderer's search, which passes over column 2 in row 60.
  ASSERT_EQ(portal_tunnel_cells(files, kinds(), 2, 60, 4).size(), 2u);
  s.draw(files, v);
  EXPECT_TRUE(s.sprites_of(1, 60).empty());
  EXPECT_TRUE(s.sprites_of(0, 60).empty());
  std::vector<std::uint16_t> portal;
  for (const auto& c : s.sprites_of(2, 60)) portal.push_back(c.id);
  EXPECT_EQ(portal, (std::vector<std::uint16_t>{66, 69})) << "the portal itself still shows its mouth";
  // Outside rows 24..112 every column is searched.
  const auto top = portal_map(10, 9, 4, 64);
  // The track lies in direction 4, two rows down, so the tunnel climbs two rows at a time and ends
  // at row 1; the next step would leave the map.
  ASSERT_EQ(portal_tunnel_cells(top, kinds(), 10, 9, 4), (std::vector<Point>{{10, 7}, {10, 5}, {10, 3}, {10, 1}}));
  MapViewport tv = Scene::view(10, 10);
  tv.portal_tunnels = true;
  s.draw(top, tv);
  std::vector<std::uint16_t> tube;
  for (const auto& c : s.sprites_of(10, 7)) tube.push_back(c.id);
  EXPECT_EQ(tube, (std::vector<std::uint16_t>{64, 69}));
}

}  // namespace
}  // namespace vlk::render

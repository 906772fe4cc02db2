#include <gtest/gtest.h>

#include <vector>

#include <vlk/formats/error.hpp>
#include <vlk/render/satellite.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/world/fixtures.hpp>

namespace vlk::render {
namespace {

namespace wf = world::fixtures;

// Stage 1: step 2, thumb 3 left and 3 right; stage 2: step 1, 2 and 4; stage 3: step 4, 5 and 5.
// Colour n for sprite n, except the sprites 200..209, which have none.
world::SatelliteTables tables() {
  world::SatelliteTables t;
  for (std::size_t i = 0; i < 256; ++i) t.colour[i] = static_cast<std::uint8_t>(i);
  for (std::size_t i = 200; i < 210; ++i) t.colour[i] = 0;
  t.thumb_step = {2, 1, 4};
  t.thumb_left = {3, 2, 5};
  t.thumb_right = {3, 4, 5};
  t.panel_width = {48, 96, 160};
  return t;
}

// Cell type x + 1 in column x, whose ground sprite at level 3 is x + 11 (and at level 10 x + 100).
world::MapFiles column_map_files() {
  auto f = wf::blank_map_files();
  for (int x = 0; x < 128; ++x) {
    const auto type = static_cast<unsigned>(x + 1);
    wf::set_db_sprite(f, type, 3, static_cast<std::uint8_t>(x + 11));
    wf::set_db_sprite(f, type, 10, static_cast<std::uint8_t>(x + 100));
    for (int y = 0; y < 128; ++y) wf::set_cell_type(f, x, y, type);
  }
  return f;
}

SatelliteGeometry box_10_40() {
  SatelliteGeometry g;
  g.stage = 1;
  g.x1 = 10;
  g.x2 = 40;
  g.y1 = 100;
  g.y2 = 160;
  g.bar_y1 = 170;
  g.bar_y2 = 177;
  return g;
}

TEST(SatelliteGeometry, StagesAndTheWideBox) {
  const SatelliteGeometry g = satellite_geometry(0, {592, 16}, false);
  EXPECT_EQ(g, (SatelliteGeometry{1, 610, 627, 23, 143, 145, 152, 12, false}));
  const SatelliteGeometry wide = satellite_geometry(3, {480, 16}, true);
  EXPECT_EQ(wide.x2, 624);
  EXPECT_EQ(wide.columns, 63);
  EXPECT_TRUE(wide.wide);
  const SatelliteGeometry two = satellite_geometry(2, {544, 16}, true);
  EXPECT_EQ(two.x2, 544 + 75);
  EXPECT_EQ(two.columns, 28);
  EXPECT_FALSE(two.wide);
  EXPECT_EQ(satellite_geometry(7, {0, 0}, false).columns, 60);
  EXPECT_TRUE(satellite_in_box(g, {610, 23}));
  EXPECT_FALSE(satellite_in_box(g, {628, 23}));
  EXPECT_TRUE(satellite_in_bar(g, {627, 152}));
  EXPECT_FALSE(satellite_in_bar(g, {627, 144}));
}

TEST(SatelliteThumb, KeptInsideTheBox) {
  const auto t = tables();
  const SatelliteGeometry g = box_10_40();
  EXPECT_EQ(satellite_thumb(g, t, 0), (SatelliteThumb{10, 16, 0}));
  EXPECT_EQ(satellite_thumb(g, t, 5), (SatelliteThumb{15, 21, 5}));
  EXPECT_EQ(satellite_thumb(g, t, 100), (SatelliteThumb{34, 40, 24}));
  EXPECT_EQ(satellite_thumb(g, t, -50), (SatelliteThumb{10, 16, 0}));
  EXPECT_EQ(satellite_scroll_at(g, t, 18), 5);
  EXPECT_EQ(satellite_scroll_at(g, t, 2), 0);
  EXPECT_EQ(satellite_scroll_at(g, t, 500), 24);
  auto zero = t;
  zero.thumb_step[0] = 0;  // counts as 1 where the geometry is used without a satellite map
  EXPECT_EQ(satellite_thumb(g, zero, 5).x0, 10 + 10 + 3 - 3);
}

TEST(SatelliteBands, HoverMarkerAndClick) {
  const auto t = tables();
  const SatelliteGeometry g = box_10_40();
  // A 320 x 160 view: half width 10, half height 10 at zoom 1.
  const Rect view{32, 16, 320, 160};
  EXPECT_EQ(satellite_hover(g, {25, 130}, view, 1), (SatelliteRect{14, 120, 34, 140}));
  // Snapped to even columns of the box: a band from 17 lies 7 right of 10 and moves one left.
  EXPECT_EQ(satellite_hover(g, {27, 130}, view, 1), (SatelliteRect{16, 120, 36, 140}));
  // Pushed in from the left and from the top.
  EXPECT_EQ(satellite_hover(g, {12, 95}, view, 1), (SatelliteRect{10, 100, 30, 120}));
  // From the right and the bottom.
  EXPECT_EQ(satellite_hover(g, {40, 158}, view, 1), (SatelliteRect{20, 140, 40, 160}));
  // Wider than the box: the box, centred on it.
  EXPECT_EQ(satellite_hover(g, {12, 130}, view, 2), (SatelliteRect{10, 110, 40, 150}));
  EXPECT_EQ(satellite_click_camera(g, 0, {12, 130}, view, 2, 0), (Point{(25 - 10 - 20) / 2, 130 - 100 - 20}));
  EXPECT_EQ(satellite_click_camera(g, 30, {25, 130}, view, 1, 2), (Point{30 + (24 - 10 - 10) / 2 - 2, 20}));

  EXPECT_EQ(satellite_bar_hover(g, t, {25, 172}), (SatelliteRect{22, 170, 28, 177}));
  EXPECT_EQ(satellite_bar_hover(g, t, {11, 176}), (SatelliteRect{10, 170, 16, 177}));

  // Camera (20, 30), scroll 4, view at x 32 (one column in), 320 x 160: 10 columns, 10 rows.
  EXPECT_EQ(satellite_marker(g, 4, {20, 30}, view, 1), (SatelliteRect{10 + 40 - 8, 130, 10 + 40 - 8 + 20, 150}));
  EXPECT_EQ(satellite_marker(g, 4, {20, 30}, {128, 16, 320, 160}, 2),
            (SatelliteRect{10 + 40 - 8 + 12, 130, 10 + 40 - 8 + 12 + 40, 170}));
}

TEST(SatelliteMap, ZeroThumbStepIsRefused) {
  auto t = tables();
  t.thumb_step[1] = 0;
  EXPECT_EQ(testing::error_text<formats::FormatError>([&] { SatelliteMap m(t); }),
            "satellite stage 2: thumb step is 0 (DS:0x489A)");
  t.thumb_step[0] = 0;
  EXPECT_EQ(testing::error_text<formats::FormatError>([&] { SatelliteMap m(t); }),
            "satellite stage 1: thumb step is 0 (DS:0x4899)");
}

TEST(SatelliteMap, CellAndRouteColours) {
  const SatelliteMap sat(tables());
  auto f = column_map_files();
  wf::set_track_entry(f, 5, 20, 7);
  wf::set_dr_sprite(f, 7, 2, 60);
  wf::set_dr_sprite(f, 7, 9, 70);
  wf::set_dr_sprite(f, 7, 11, 205);  // no colour: skipped
  wf::set_track_entry(f, 6, 20, 8);
  wf::set_dr_sprite(f, 8, 4, 201);  // only uncoloured track: the ground shows
  wf::set_track_entry(f, 7, 20, 9);
  wf::set_dr_sprite(f, 9, 0, 255);
  wf::set_dr_sprite(f, 9, 1, 212);
  wf::set_cell_type(f, 8, 20, 0);
  wf::set_cell_type(f, 9, 20, 600);  // beyond the 512 types of DB.DAT
  for (const int x : {10, 11, 12, 13}) wf::set_height(f, x, 30, 40);  // vertices of cell (10, 30) and its row
  for (const int x : {10, 11}) wf::set_height(f, x, 29, 40);
  for (const int x : {10, 11}) wf::set_height(f, x, 31, 40);
  wf::set_db_sprite(f, 13, 3, 211);  // column 12's ground is the route map's ground colour
  const auto map = world::MapData::from_files(f, "satellite");

  EXPECT_EQ(sat.cell_colour(map, 5, 20), 70);
  EXPECT_EQ(sat.cell_colour(map, 6, 20), 6 + 11);
  EXPECT_EQ(sat.cell_colour(map, 7, 20), 212);
  EXPECT_EQ(sat.cell_colour(map, 8, 20), 195);
  EXPECT_EQ(sat.cell_colour(map, 9, 20), 195);
  EXPECT_EQ(sat.cell_colour(map, 10, 30), 10 + 100);  // lowest corner 40: level 10
  EXPECT_EQ(sat.cell_colour(map, 10, 40), 10 + 11);
  EXPECT_EQ(sat.route_colour(map, 7, 20, true), 213);
  EXPECT_EQ(sat.route_colour(map, 7, 20, false), 212);
  EXPECT_EQ(sat.route_colour(map, 5, 20, true), 70);
  EXPECT_EQ(sat.route_colour(map, 8, 20, false), 178);
  EXPECT_EQ(sat.route_colour(map, 12, 20, false), 211);
  EXPECT_EQ(sat.route_colour(map, 13, 20, false), 0);

  auto g = tables();
  g.colour[60] = 255;
  g.colour[70] = 0;
  const SatelliteMap remapped(g);
  EXPECT_EQ(remapped.route_colour(map, 5, 20, true), 226);
  g.colour[60] = 213;
  EXPECT_EQ(SatelliteMap(g).route_colour(map, 5, 20, true), 235);
}

TEST(SatelliteMap, RowsInGroupsOfFourWithShiftedOddRows) {
  const SatelliteMap sat(tables());
  const auto map = world::MapData::from_files(column_map_files(), "satellite");
  const SatelliteGeometry g = satellite_geometry(1, {592, 16}, false);
  Framebuffer8 fb({640, 480}, 0);
  sat.draw_rows(fb, map, g, 0, 0, 200);
  const auto row = [&](int y, int x0, int n) {
    std::vector<int> out;
    for (int x = x0; x < x0 + n; ++x) out.push_back(fb.at({x, y}));
    return out;
  };
  // Row 6 (even) at y1: cells 0..3 doubled, the two leftmost pixels the frame.
  EXPECT_EQ(row(g.y1, g.x1, 8), (std::vector<int>{191, 187, 12, 12, 13, 13, 14, 14}));
  // Row 7 (odd): the second group starts with the first group's last cell.
  EXPECT_EQ(row(g.y1 + 1, g.x1 + 8, 8), (std::vector<int>{14, 15, 15, 16, 16, 17, 17, 18}));
  EXPECT_EQ(row(g.y1 + 1, g.x1, 3), (std::vector<int>{191, 187, 11}));
  // Stage 1's last group: two pixels of cell 8, then the right frame.
  EXPECT_EQ(row(g.y1, g.x1 + 16, 8), (std::vector<int>{19, 19, 187, 191, 191, 191, 187, 187}));
  EXPECT_EQ(fb.at({g.x1 + 24, g.y1}), 0);
  // Rows 6..126 only.
  EXPECT_EQ(fb.at({g.x1 + 3, g.y1 - 1}), 0);
  EXPECT_EQ(fb.at({g.x1 + 3, g.y1 + 120}), 12);
  EXPECT_EQ(fb.at({g.x1 + 3, g.y1 + 121}), 0);

  // Columns past the map's edge have no colour; a wide box stops at its right edge.
  Framebuffer8 wide({640, 480}, 0);
  const SatelliteGeometry w = satellite_geometry(3, {480, 16}, true);
  sat.draw_rows(wide, map, w, 100, 10, 11);
  EXPECT_EQ(wide.at({w.x1 + 2, w.y1 + 4}), 101 + 11);  // even row: c0 c0 c1 ...
  EXPECT_EQ(wide.at({w.x1 + 2 * 27 + 1, w.y1 + 4}), 127 + 11);
  EXPECT_EQ(wide.at({w.x1 + 2 * 28, w.y1 + 4}), 195);
  EXPECT_EQ(wide.at({w.x2, w.y1 + 4}), 195);
  EXPECT_EQ(wide.at({w.x2 + 1, w.y1 + 4}), 0);
  EXPECT_EQ(wide.at({w.x1 + 2, w.y1 + 3}), 0);  // only row 10
  // A negative scroll shows no colour left of the map rather than failing.
  Framebuffer8 left({640, 480}, 0);
  sat.draw_rows(left, map, g, -2, 6, 7);
  EXPECT_EQ(left.at({g.x1 + 2, g.y1}), 195);
  EXPECT_EQ(left.at({g.x1 + 4, g.y1}), 11);
}

TEST(SatelliteMap, BarRouteMapAndXorRectangles) {
  const SatelliteMap sat(tables());
  const SatelliteGeometry g = satellite_geometry(2, {544, 16}, false);
  Framebuffer8 fb({640, 480}, 0);
  // Stage 2: step 1, left 2, right 4; a scroll past the end comes back clamped.
  EXPECT_EQ(sat.draw_bar(fb, g, 1000), (g.x2 - 4 - 2 - g.x1) / 2);
  EXPECT_EQ(fb.at({g.x1, g.bar_y1}), 15);
  EXPECT_EQ(fb.at({g.x2, g.bar_y2}), 144);
  EXPECT_EQ(fb.at({g.x2 - 6, g.bar_y1}), 144);
  EXPECT_EQ(fb.at({g.x2 - 7, g.bar_y1}), 15);
  EXPECT_EQ(fb.at({g.x2 - 3, g.bar_y1 + 1}), 191);
  EXPECT_EQ(fb.at({g.x2 - 3, g.bar_y2 + 1}), 0);

  auto f = column_map_files();
  wf::set_db_sprite(f, 4, 3, 211);  // column 3: the route ground colour
  wf::set_track_entry(f, 127, 7, 5);
  wf::set_dr_sprite(f, 5, 0, 99);
  const auto map = world::MapData::from_files(f, "route");
  Framebuffer8 route({300, 200}, 7);
  sat.draw_route_map(route, map, {10, 20});
  EXPECT_EQ(route.at({10 + 6, 20}), 211);  // row 6, cell 3
  EXPECT_EQ(route.at({10 + 5, 20}), 0);
  EXPECT_EQ(route.at({10 + 255, 20}), 0);
  EXPECT_EQ(route.at({10 + 256, 20}), 7);
  EXPECT_EQ(route.at({10 + 255, 21}), 99);  // row 7's last pixel: the track at column 127
  // Row 9's lead pixel repeats the last cell of row 7 (the track at column 127).
  EXPECT_EQ(route.at({10, 20 + 1}), 0);
  EXPECT_EQ(route.at({10, 20 + 3}), 99);
  EXPECT_EQ(route.at({10, 20 + 120}), 0);
  EXPECT_EQ(route.at({10, 20 + 121}), 7);

  Framebuffer8 pic({64, 48}, 0);
  for (std::size_t i = 0; i < pic.pixels().size(); ++i) pic.pixels()[i] = static_cast<std::uint8_t>(i * 13);
  const auto before = std::vector<std::uint8_t>(pic.pixels().begin(), pic.pixels().end());
  const SatelliteRect clip{0, 0, 40, 30};
  SatelliteMap::xor_rect(pic, clip, {5, 6, 50, 20}, 0x55);
  EXPECT_EQ(pic.at({10, 6}), static_cast<std::uint8_t>(before[6 * 64 + 10] ^ 0x55));
  EXPECT_EQ(pic.at({5, 6}), before[6 * 64 + 5]);  // a corner: twice
  EXPECT_EQ(pic.at({5, 10}), static_cast<std::uint8_t>(before[10 * 64 + 5] ^ 0x55));
  EXPECT_EQ(pic.at({41, 6}), before[6 * 64 + 41]);  // outside the clip
  EXPECT_EQ(pic.at({10, 7}), before[7 * 64 + 10]);
  SatelliteMap::xor_rect(pic, clip, {5, 6, 50, 20}, 0x55);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), pic.pixels().begin()));
  SatelliteMap::xor_rect(pic, clip, {9, 9, 9, 9}, 0xFF);
  SatelliteMap::xor_rect(pic, {-100, -100, 1000, 1000}, {-5, -5, 70, 60}, 0xFF);  // off the frame buffer
  SatelliteMap::xor_rect(pic, {-100, -100, 1000, 1000}, {-5, -5, 70, 60}, 0xFF);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), pic.pixels().begin()));
  Framebuffer8 boxed({640, 480}, 0);
  const SatelliteGeometry one = satellite_geometry(1, {592, 16}, false);
  SatelliteMap::xor_rect(boxed, one, {one.x1 - 3, one.y1 + 2, one.x1 + 3, one.y1 + 8});
  EXPECT_EQ(boxed.at({one.x1 + 1, one.y1 + 2}), 15);
  EXPECT_EQ(boxed.at({one.x1 - 3, one.y1 + 5}), 0);
}

}  // namespace
}  // namespace vlk::render

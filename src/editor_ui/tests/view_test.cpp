/*
 * Exercises the editor's map view from camera handling through to painted pixels. A view keeps its
 * area, camera, zoom and rotation, clamps the camera to bounds derived from them, and hands out a
 * viewport that the overlay builder, the cell picker and the map renderer all take. Overlay tests
 * project map cells through that same viewport and compare diamonds, so they check placement
 * without fixed pixel coordinates. The map data tests turn a document into renderer input, which
 * the last test paints into two differently coloured canvases.
 */
#include <vlk/editor_ui/view.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/editor/document.hpp>
#include <vlk/render/camera.hpp>
#include <vlk/render/picking.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/testing/support.hpp>

#include "map_kit.hpp"

namespace vlk::editor_ui {
namespace {

using render::Camera;
using render::Point;
using render::Rect;

// One raw height per map cell, 128 * 128 = 16384, stored row by row, so cell (x, y) sits at y *
// 128 + x.
std::vector<std::uint8_t> flat_heights(std::uint8_t raw) { return std::vector<std::uint8_t>(16384, raw); }

// Flattens a diamond into eight numbers because std::array brings the lexicographic order that a
// std::map key needs.
std::array<std::int32_t, 8> corners(const render::Diamond& d) {
  return {d.corner[0].x, d.corner[0].y, d.corner[1].x, d.corner[1].y,
          d.corner[2].x, d.corner[2].y, d.corner[3].x, d.corner[3].y};
}

// The cells of the shapes of one kind, found by their diamonds (unique on a flat map); (-1, -1)
// for a diamond of no cell.
std::vector<Point> cells_of(const std::vector<OverlayShape>& shapes, OverlayKind kind, const render::MapViewport& vp,
                            const std::vector<std::uint8_t>& heights) {
  // A reverse index from diamond to cell. It must be built with the same viewport and heights as
  // the shapes, and it projects without a working level, so shapes laid flat at a level may find
  // no match. Should two cells share a diamond, the later one in row order would replace the
  // earlier.
  std::map<std::array<std::int32_t, 8>, Point> cell_of;
  for (std::int32_t y = 0; y < 128; ++y) {
    for (std::int32_t x = 0; x < 128; ++x)
      cell_of[corners(render::cell_diamond(vp, heights, {x, y}, std::nullopt))] = {x, y};
  }
  std::vector<Point> out;
  for (const OverlayShape& s : shapes) {
    if (s.kind != kind) continue;
    const auto it = cell_of.find(corners(s.diamond));
    // The result keeps the order and the duplicates of the shapes, so callers can compare draw
    // order as well as the set of cells.
    out.push_back(it == cell_of.end() ? Point{-1, -1} : it->second);
  }
  return out;
}

// Later tests build on these defaults: a plain MapView has its centre pixel at (320, 240) and
// draws at zoom 1, unrotated.
TEST(MapView, StartsAtTheEditorsDefaults) {
  const MapView view;
  EXPECT_EQ(view.area(), (Rect{0, 0, 640, 480}));
  EXPECT_EQ(view.camera(), (Camera{8, 0, {0, 0}}));
  EXPECT_EQ(view.zoom(), 1);
  EXPECT_EQ(view.deepest_level(), 15);
  EXPECT_FALSE(view.rotated());
}

TEST(MapView, SetAreaRaisesTinyAreasAndClampsTheCamera) {
  MapView view;
  // The size is raised to 32 by 16 while the origin (7, 9) stays as given.
  view.set_area({7, 9, 10, 5});
  EXPECT_EQ(view.area(), (Rect{7, 9, 32, 16}));

  view.set_area({0, 0, 640, 480});
  // Cell 500 lies beyond the 128 by 128 map, so the camera must land on the upper bound in both
  // directions.
  view.set_camera({500, 500, {0, 0}});
  // A copy by value, so the old bounds survive the set_area call below and can be compared with
  // the new ones.
  const render::CameraBounds small = view.bounds();
  EXPECT_EQ(view.camera(), (Camera{small.max.x, small.max.y, {0, 0}}));
  // A larger area lowers the bounds; the camera follows at once.
  view.set_area({0, 0, 1280, 960});
  const render::CameraBounds large = view.bounds();
  EXPECT_LT(large.max.x, small.max.x);
  EXPECT_EQ(view.camera(), (Camera{large.max.x, large.max.y, {0, 0}}));
}

TEST(MapView, BoundsNeverInvertAndAllowOddRows) {
  MapView view;
  view.set_area({0, 0, 8000, 6000});  // far more cells than the map holds
  // At 32 pixels a column, 8000 pixels would show 250 columns of a 128 column map. A plain map
  // size minus view size would go negative here, so the maximum must be held at or above the
  // minimum.
  const render::CameraBounds b = view.bounds();
  EXPECT_GE(b.max.x, b.min.x);
  EXPECT_GE(b.max.y, b.min.y);
  EXPECT_FALSE(b.even_rows);
  view.set_camera({-40, -40, {0, 0}});
  EXPECT_EQ(view.camera(), (Camera{b.min.x, b.min.y, {0, 0}}));

  view.set_area({0, 0, 640, 480});
  // Row 31 is odd and must not be rounded to an even row. The camera is inside the bounds, so its
  // pixel offset (5, 3) survives too.
  view.set_camera({20, 31, {5, 3}});
  EXPECT_EQ(view.camera(), (Camera{20, 31, {5, 3}}));
}

TEST(MapView, ZoomTakesTwoOrOne) {
  struct Case {
    int arg;
    int zoom;
  };
  for (const Case c : {Case{3, 1}, Case{0, 1}, Case{-2, 1}, Case{2, 2}, Case{1, 1}}) {
    MapView view;
    // Starting from 2 tells a fallback from an ignored call: an argument of 3 must bring the zoom
    // back to 1, not leave it at 2.
    view.set_zoom(2);
    view.set_zoom(c.arg);
    EXPECT_EQ(view.zoom(), c.zoom) << c.arg;
  }
}

TEST(MapView, ZoomMovesTheCameraIntoTheNewBounds) {
  MapView view;
  view.set_camera({500, 500, {0, 0}});
  // The camera rests on the zoom 1 maximum here. The two checks at the end together fail if
  // set_zoom changes the scale but leaves the camera where it was.
  const Camera at_normal = view.camera();
  view.set_zoom(2);
  const render::CameraBounds b = view.bounds();
  EXPECT_EQ(view.camera(), (Camera{b.max.x, b.max.y, {0, 0}}));
  EXPECT_NE(view.camera(), at_normal);
}

TEST(MapView, DeepestLevelIsClampedAndLeavesTheCamera) {
  struct Case {
    int arg;
    int level;
  };
  for (const Case c : {Case{-4, 0}, Case{20, 15}, Case{7, 7}, Case{0, 0}, Case{15, 15}}) {
    MapView view;
    // A camera with a pixel offset is used so that a needless reset of the offset would show as
    // well as a moved cell.
    view.set_camera({30, 40, {3, 1}});
    view.set_deepest_level(c.arg);
    EXPECT_EQ(view.deepest_level(), c.level) << c.arg;
    EXPECT_EQ(view.camera(), (Camera{30, 40, {3, 1}}));
  }
}

TEST(MapView, ScrollsByCellsAndPixels) {
  MapView view;
  view.set_camera({30, 40, {0, 0}});
  view.scroll_cells(render::ScrollDir::right, 2);
  EXPECT_EQ(view.camera(), (Camera{32, 40, {0, 0}}));
  view.scroll_cells(render::ScrollDir::down, 1);  // a cell height is two rows
  EXPECT_EQ(view.camera(), (Camera{32, 42, {0, 0}}));
  view.scroll_cells(render::ScrollDir::up_left, 0);  // a step of 0 counts as 1
  EXPECT_EQ(view.camera(), (Camera{31, 40, {0, 0}}));
  // A column is 32 pixels wide, so the view's left edge goes from 31 * 32 = 992 to 952, which is
  // column 29 with 24 pixels left over. The offset stays non-negative by borrowing a whole column;
  // the 3 pixels down are less than a row and stay as an offset.
  view.scroll_pixels({-40, 3});
  EXPECT_EQ(view.camera(), (Camera{29, 40, {24, 3}}));
  // Scrolling far past the edge stops at the minimum and drops the pixel offset, since a leftover
  // offset would belong to a position outside the bounds.
  view.scroll_pixels({-100000, -100000});
  EXPECT_EQ(view.camera(), (Camera{view.bounds().min.x, view.bounds().min.y, {0, 0}}));
}

TEST(MapView, SetRotatedKeepsTheCamera) {
  MapView view;
  view.set_camera({30, 40, {0, 0}});
  view.set_rotated(true);
  EXPECT_TRUE(view.rotated());
  EXPECT_EQ(view.camera(), (Camera{30, 40, {0, 0}}));
}

TEST(MapView, ViewportDrawsTheAreaClippedPerPixel) {
  MapView view;
  view.set_area({16, 24, 400, 300});
  view.set_camera({20, 30, {7, 5}});
  const render::MapViewport vp = view.viewport();
  EXPECT_EQ(vp.cell_x, 20);
  EXPECT_EQ(vp.cell_y, 30);
  EXPECT_EQ(vp.origin, (Point{16, 24}));
  EXPECT_EQ(vp.redraw, (Rect{16, 24, 400, 300}));
  EXPECT_EQ(vp.scroll, (Point{7, 5}));
  EXPECT_EQ(vp.deepest_level, 15);
  EXPECT_EQ(vp.zoom, 1);
  EXPECT_FALSE(vp.rotated);
  EXPECT_TRUE(vp.pixel_clip);
  EXPECT_FALSE(vp.world_edge);

  // Rotated, the renderer gets the turned camera; the stored one stays unrotated.
  view.set_rotated(true);
  const render::MapViewport turned = view.viewport();
  // Calls the conversion with the view's own area, zoom and bounds, so this checks that viewport()
  // passes the right values on, not the conversion's arithmetic.
  const Camera expected = render::rotated_camera({20, 30, {7, 5}}, view.area(), 1, view.bounds());
  EXPECT_TRUE(turned.rotated);
  EXPECT_EQ(turned.cell_x, expected.cell_x);
  EXPECT_EQ(turned.cell_y, expected.cell_y);
  EXPECT_TRUE(turned.pixel_clip);
  // Asking for a rotated viewport must not write the turned camera back, or a second call would
  // turn it again.
  EXPECT_EQ(view.camera(), (Camera{20, 30, {7, 5}}));
}

TEST(MapView, CentreOnPutsTheCellUnderTheAreasCentre) {
  const std::vector<std::uint8_t> heights = flat_heights(0);
  const Point centre{320, 240};
  struct Case {
    Point cell;
    bool rotated;
  };
  // Odd rows lie half a cell to the right, and a rotated view mirrors the rows and with them that
  // shift: the cell's middle may lie half a cell beside the centre, and the cell under the centre
  // pixel may be its neighbour.
  const std::vector<Case> cases{{{60, 70}, false}, {{61, 71}, false}, {{60, 70}, true},
                                {{40, 90}, true},  {{85, 53}, true},  {{20, 80}, true}};
  for (const Case& c : cases) {
    MapView view;
    // The camera starts far from the target cells, so centre_on has to move it for the checks to
    // hold.
    view.set_camera({1, 0, {0, 0}});
    view.set_rotated(c.rotated);
    view.centre_on(c.cell);
    const render::MapViewport vp = view.viewport();
    const render::Diamond d = render::cell_diamond(vp, heights, c.cell, std::nullopt);
    // The middle comes from opposite corners: 1 and 2 give x, 0 and 3 give y.
    const Point mid{(d.corner[1].x + d.corner[2].x) / 2, (d.corner[0].y + d.corner[3].y) / 2};
    // 16 pixels is half of a 32 pixel cell, the most that the row shift can cost sideways.
    // Vertically no slack is allowed.
    EXPECT_LE(std::abs(mid.x - centre.x), 16) << c.cell.x << "," << c.cell.y << " rotated " << c.rotated;
    EXPECT_EQ(mid.y, centre.y) << c.cell.x << "," << c.cell.y << " rotated " << c.rotated;
    const auto pick = render::pick_cell(vp, heights, centre, std::nullopt);
    // Stops the test before the optional is dereferenced below.
    ASSERT_TRUE(pick.has_value());
    // The two distances are added, so for cell (60, 70) a pick of (59, 70) or (60, 71) passes but
    // the diagonal (59, 71) does not.
    EXPECT_LE(std::abs(pick->cell.x - c.cell.x) + std::abs(pick->cell.y - c.cell.y), 1)
        << c.cell.x << "," << c.cell.y << " rotated " << c.rotated;
  }
}

TEST(MapView, CentreOnStopsAtTheMapsEdge) {
  for (const bool rotated : {false, true}) {
    MapView view;
    view.set_camera({40, 40, {0, 0}});
    view.set_rotated(rotated);
    // Half of the 640 pixel area is ten columns, so centring column 0 would want a camera near
    // column -10; the bounds decide the result instead.
    view.centre_on({0, 0});
    const render::CameraBounds b = view.bounds();
    const render::MapViewport vp = view.viewport();
    // Map cell (0, 0) lies in the unrotated view's near corner and in the rotated view's far one.
    // (The turned camera's conversion stops one row short of the lowest row.)
    if (rotated) {
      EXPECT_EQ(vp.cell_x, b.max.x);
      EXPECT_GE(vp.cell_y, b.max.y - 1);
    } else {
      EXPECT_EQ((Point{vp.cell_x, vp.cell_y}), b.min);
    }
  }
}

TEST(BrushCells, SquareAroundTheCentreInsideTheMap) {
  struct Case {
    Point centre;
    int size;
    std::size_t count;
    Point first;
    Point last;
  };
  // Sizes below 1 count as 1 and sizes above 9 as 9. An even size reaches one cell further right
  // and down: size 4 at 10 covers 9 to 12. Clipping drops cells and does not shift the square, so
  // size 3 at (127, 0) spans columns 126 to 128 and rows -1 to 1 and keeps 2 * 2 = 4 cells.
  const std::vector<Case> cases{
      {{10, 10}, 1, 1, {10, 10}, {10, 10}},  {{10, 10}, 0, 1, {10, 10}, {10, 10}},
      {{10, 10}, -3, 1, {10, 10}, {10, 10}}, {{10, 10}, 3, 9, {9, 9}, {11, 11}},
      {{10, 10}, 4, 16, {9, 9}, {12, 12}},   {{10, 10}, 9, 81, {6, 6}, {14, 14}},
      {{10, 10}, 12, 81, {6, 6}, {14, 14}},  {{127, 127}, 2, 1, {127, 127}, {127, 127}},
      {{127, 0}, 3, 4, {126, 0}, {127, 1}},
  };
  for (const Case& c : cases) {
    // Cells come row by row with x running fastest, so the first and last entries are the square's
    // opposite corners and, with the count, pin down its extent.
    const std::vector<Point> cells = brush_cells(c.centre, c.size);
    ASSERT_EQ(cells.size(), c.count) << c.size;
    EXPECT_EQ(cells.front(), c.first) << c.size;
    EXPECT_EQ(cells.back(), c.last) << c.size;
  }
  EXPECT_EQ(brush_cells({0, 0}, 3), (std::vector<Point>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  // Rows outside, columns inside.
  EXPECT_EQ(brush_cells({5, 5}, 2), (std::vector<Point>{{5, 5}, {6, 5}, {5, 6}, {6, 6}}));
}

TEST(BuildOverlays, OrderOfMarkersSelectionBrushAndCursor) {
  const std::vector<std::uint8_t> heights = flat_heights(12);
  MapView view;
  view.set_camera({40, 40, {0, 0}});
  const render::MapViewport vp = view.viewport();
  const std::vector<Point> markers{{50, 60}, {48, 58}};
  OverlayInput input;
  input.cursor = Point{52, 62};
  input.selection = Point{47, 61};
  input.brush = 2;
  input.show_brush = true;
  input.markers = markers;
  const std::vector<OverlayShape> shapes = build_overlays(vp, heights, OverlayOptions{}, input);
  std::vector<OverlayKind> kinds;
  for (const OverlayShape& s : shapes) kinds.push_back(s.kind);
  // Two markers, one selection, 2 * 2 brush cells, then the cursor. The whole list is compared, so
  // a change in the order of the groups fails even if the counts stay right.
  EXPECT_EQ(kinds, (std::vector<OverlayKind>{OverlayKind::marker, OverlayKind::marker, OverlayKind::selection,
                                             OverlayKind::brush, OverlayKind::brush, OverlayKind::brush,
                                             OverlayKind::brush, OverlayKind::cursor}));
  // Markers keep the order of the input: (50, 60) was given first and comes first although (48,
  // 58) lies in an earlier row.
  EXPECT_EQ(shapes[0].diamond, render::cell_diamond(vp, heights, {50, 60}, std::nullopt));
  EXPECT_EQ(cells_of(shapes, OverlayKind::brush, vp, heights),
            (std::vector<Point>{{52, 62}, {53, 62}, {52, 63}, {53, 63}}));
  // The cursor cell is also the first brush cell, so its diamond appears twice, once as each kind.
  EXPECT_EQ(shapes.back().diamond, render::cell_diamond(vp, heights, {52, 62}, std::nullopt));
}

TEST(BuildOverlays, OptionsAndInputSwitchShapesOff) {
  const std::vector<std::uint8_t> heights = flat_heights(12);
  const render::MapViewport vp = MapView{}.viewport();
  const std::vector<Point> markers{{20, 20}};
  OverlayInput input;
  input.cursor = Point{12, 14};
  input.selection = Point{13, 15};
  input.brush = 3;
  input.show_brush = true;
  input.markers = markers;
  // Rebuilds the full overlay list on each call and counts one kind, so each check varies a single
  // switch against the same input.
  const auto count = [&](const OverlayOptions& o, const OverlayInput& in, OverlayKind kind) {
    const auto shapes = build_overlays(vp, heights, o, in);
    return std::count_if(shapes.begin(), shapes.end(), [&](const OverlayShape& s) { return s.kind == kind; });
  };

  // The main switch wins over the others, even over a grid that is explicitly asked for.
  EXPECT_TRUE(build_overlays(vp, heights, {.enabled = false, .grid = true}, input).empty());
  EXPECT_EQ(count({}, input, OverlayKind::brush), 9);
  EXPECT_EQ(count({.brush = false}, input, OverlayKind::brush), 0);
  EXPECT_EQ(count({.cursor = false}, input, OverlayKind::cursor), 0);
  EXPECT_EQ(count({.markers = false}, input, OverlayKind::marker), 0);
  // The selection has no switch of its own.
  EXPECT_EQ(count({.cursor = false, .brush = false, .markers = false}, input, OverlayKind::selection), 1);

  // A brush of one cell covers just the cursor's own cell, so no brush shapes are made and the
  // cursor alone marks it.
  OverlayInput single = input;
  single.brush = 1;
  EXPECT_EQ(count({}, single, OverlayKind::brush), 0);
  EXPECT_EQ(count({}, single, OverlayKind::cursor), 1);
  OverlayInput no_brush_tool = input;
  no_brush_tool.show_brush = false;
  EXPECT_EQ(count({}, no_brush_tool, OverlayKind::brush), 0);
  OverlayInput no_cursor = input;
  // The brush is laid around the cursor, so without a cursor both disappear even though show_brush
  // is still set.
  no_cursor.cursor.reset();
  EXPECT_EQ(count({}, no_cursor, OverlayKind::brush), 0);
  EXPECT_EQ(count({}, no_cursor, OverlayKind::cursor), 0);
}

TEST(BuildOverlays, WorkingLevelPlacesDiamondsFlat) {
  std::vector<std::uint8_t> heights = flat_heights(12);
  // Index 62 * 128 + 52 is cell (52, 62), the cursor's cell.
  heights[62 * 128 + 52] = 30;  // a raised corner under the cursor
  const render::MapViewport vp = MapView{}.viewport();
  OverlayInput input;
  input.cursor = Point{52, 62};
  input.working_level = 6;
  const std::vector<OverlayShape> shapes = build_overlays(vp, heights, OverlayOptions{}, input);
  // With default options and input there is no grid, brush, marker or selection, so the single
  // shape is the cursor.
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0].diamond, render::cell_diamond(vp, heights, {52, 62}, 6));
  // Proves that the terrain placement really differs here; otherwise the check above would pass
  // even if the working level were ignored.
  EXPECT_NE(shapes[0].diamond, render::cell_diamond(vp, heights, {52, 62}, std::nullopt));
}

TEST(BuildOverlays, GridCoversTheRedrawCellsButNeverTheLastRowOrColumn) {
  const std::vector<std::uint8_t> heights = flat_heights(0);
  for (const bool rotated : {false, true}) {
    MapView view;
    view.set_rotated(rotated);
    // The view's far corner, where view column and row 127 show: the rotated view's camera is
    // turned, so its stored camera lies in the near corner.
    view.set_camera(rotated ? Camera{0, 0, {0, 0}} : Camera{500, 500, {0, 0}});
    const render::MapViewport vp = view.viewport();
    const std::vector<OverlayShape> shapes = build_overlays(vp, heights, {.grid = true}, OverlayInput{});
    // The cell range is half open and may run past the map. Capping its end at 127 leaves out row
    // and column 127: columns 110 up to 130 would give 127 - 110 = 17 grid columns.
    const render::CellRange r = render::redraw_cells(vp);
    const auto expected =
        static_cast<std::size_t>((std::min(r.y1, 127) - std::max(r.y0, 0)) * (std::min(r.x1, 127) - std::max(r.x0, 0)));
    ASSERT_EQ(shapes.size(), expected) << rotated;
    // Translates the grid's diamonds back to map cells, because the rotated view shows view column
    // v as map column 127 - v.
    const std::vector<Point> cells = cells_of(shapes, OverlayKind::grid, vp, heights);
    // The last view column and row are map cell 127 unrotated and map cell 0 rotated.
    const std::int32_t edge = rotated ? 0 : 127;
    EXPECT_TRUE(std::none_of(cells.begin(), cells.end(), [&](Point c) { return c.x == edge || c.y == edge; }))
        << rotated;
    // The neighbour of the excluded edge must be present. Without this the none_of check could
    // pass on a view that never came near the edge.
    const std::int32_t inner = rotated ? 1 : 126;
    EXPECT_TRUE(std::any_of(cells.begin(), cells.end(), [&](Point c) { return c.x == inner; })) << rotated;
    EXPECT_TRUE(std::any_of(cells.begin(), cells.end(), [&](Point c) { return c.y == inner; })) << rotated;
    // cells_of reports (-1, -1) for a diamond it can't match, so this also shows that no grid
    // shape lies off the map.
    EXPECT_TRUE(std::none_of(cells.begin(), cells.end(), [](Point c) { return c.x < 0; })) << rotated;
  }
}

TEST(BuildOverlays, LogsTheShapeCount) {
  // Trace logging and the capture are both set up before the overlays are built, as the message is
  // expected from that call.
  testing::LogSetting levels("editor.ui=trace", log::Level::trace);
  testing::LogCapture log;
  const std::vector<std::uint8_t> heights = flat_heights(12);
  OverlayInput input;
  input.cursor = Point{12, 14};
  (void)build_overlays(MapView{}.viewport(), heights, OverlayOptions{}, input);
  EXPECT_EQ(log.count("overlays: 1 shapes"), 1u);
}

// ---- map data ----

TEST(MapData, CopiesTheDocumentsFileImage) {
  const std::unique_ptr<editor::Document> doc = testkit::blank_document("PLAIN");
  const world::MapData map = map_data(*doc);
  const world::MapFiles& f = map.files();
  // The document's file list is indexed by the numeric value of SaveFile, so the enum's order and
  // the list's order have to agree.
  const auto slot = [&](save::SaveFile file) { return doc->files()[static_cast<std::size_t>(file)]; };
  EXPECT_EQ(f.mb, slot(save::SaveFile::mb));
  EXPECT_EQ(f.mr, slot(save::SaveFile::mr));
  EXPECT_EQ(f.mh, slot(save::SaveFile::mh));
  EXPECT_EQ(f.ma, slot(save::SaveFile::ma));
  EXPECT_EQ(f.db, slot(save::SaveFile::db));
  EXPECT_EQ(f.dr, slot(save::SaveFile::dr));
  EXPECT_EQ(f.dc, slot(save::SaveFile::dc));
  EXPECT_EQ(f.av, slot(save::SaveFile::av));
  EXPECT_EQ(f.at, slot(save::SaveFile::at));
  EXPECT_EQ(f.pieces, doc->map().pieces);
  // A blank document has neither the extended layer nor extra buses, and both are passed on as
  // empty vectors.
  EXPECT_TRUE(f.mx.empty());
  EXPECT_TRUE(f.at_extra.empty());
  EXPECT_EQ(map.info().name, "PLAIN");
}

TEST(MapData, FollowsTheDocumentsEdits) {
  const std::unique_ptr<editor::Document> doc = testkit::blank_document();
  // If the edit were refused the height would stay unchanged, so the test stops here with the real
  // cause.
  ASSERT_EQ(doc->execute(editor::SetHeight{40, 50, 20}).refusal, editor::Refusal::none);
  const world::MapData map = map_data(*doc);
  EXPECT_EQ(map.height_raw(40, 50), 20);
}

TEST(MapData, AppendsTheExtraBuses) {
  testing::TempDir dir;
  const std::unique_ptr<editor::Document> doc = testkit::extra_bus_document(55, dir / "buses");
  ASSERT_TRUE(doc->network().extra_buses_used());
  const world::MapData map = map_data(*doc);
  const std::vector<std::uint8_t>& extra = map.files().at_extra;
  // Ten vehicle slots, 52 to 61, of 64 bytes each.
  ASSERT_EQ(extra.size(), 640u);
  for (std::size_t slot = 52; slot < 62; ++slot) {
    // Records are packed in slot order: slot 55 starts at byte (55 - 52) * 64 = 192.
    const auto record = doc->network().vehicles[slot].to_bytes();
    EXPECT_TRUE(std::equal(record.begin(), record.end(), extra.begin() + static_cast<std::ptrdiff_t>((slot - 52) * 64)))
        << slot;
  }
  // Two neighbouring slots must differ, or the loop above could not tell a misplaced record from a
  // correct one.
  EXPECT_NE(doc->network().vehicles[55].to_bytes(), doc->network().vehicles[54].to_bytes());
}

TEST(MapData, TakesTheExtendedCataloguesLayers) {
  testing::TempDir dir;
  const std::unique_ptr<editor::Document> doc = testkit::extended_document(dir / "wide");
  ASSERT_TRUE(doc->remake_only_catalogue());
  const world::MapData map = map_data(*doc);
  EXPECT_EQ(map.files().db, doc->map().db);
  // 600 rows of 16 bytes, 9600 bytes in all.
  EXPECT_EQ(map.files().db.size(), 600u * 16u);
  EXPECT_EQ(map.files().mx, doc->map().mx);
  // Cell (80, 4) uses row 4 * 128 + 80, which only the extended catalogue holds.
  EXPECT_EQ(map.cell_type(80, 4), 592u);
  // 592 is 0x250, so its low byte is 0x50.
  EXPECT_EQ(map.db_sprite(592, 1), 0x50);  // the row number's low byte
}

TEST(DrawMapPicture, PaintsTheWholeRedrawRectangleAndNothingElse) {
  testkit::Painter painter;
  const std::unique_ptr<editor::Document> doc = testkit::blank_document();
  const world::MapData map = map_data(*doc);
  MapView view;
  // Covers x from 100 to 299 and y from 50 to 149, well inside the canvas, so overdraw on any side
  // would be seen.
  view.set_area({100, 50, 200, 100});
  std::vector<render::MapDrawCall> trace;
  painter.renderer.set_trace(&trace);
  // Two canvases of different colours: inside the area both must come out equal (every pixel
  // cleared or drawn), outside each keeps its colour.
  render::Framebuffer8 a({640, 480}, 77);
  render::Framebuffer8 b({640, 480}, 78);
  draw_map_picture(painter.renderer, a, map, view.viewport(), painter.state);
  // Shows that cells were really drawn; equal pixels alone could come from clearing the area.
  EXPECT_FALSE(trace.empty());
  draw_map_picture(painter.renderer, b, map, view.viewport(), painter.state);
  for (std::int32_t y = 0; y < 480; ++y) {
    for (std::int32_t x = 0; x < 640; ++x) {
      if (view.area().contains({x, y})) {
        // The colour itself does not matter. A pixel that was skipped would still hold 77 in one
        // canvas and 78 in the other.
        ASSERT_EQ(a.at({x, y}), b.at({x, y})) << x << "," << y;
      } else {
        ASSERT_EQ(a.at({x, y}), 77) << x << "," << y;
        ASSERT_EQ(b.at({x, y}), 78) << x << "," << y;
      }
    }
  }
  // Where no cell reaches, the area is left cleared to index 0.
  render::MapViewport below = view.viewport();
  // Set on the viewport directly because the view would clamp such a camera. Row 400 is far below
  // the 128 map rows.
  below.cell_y = 400;
  draw_map_picture(painter.renderer, a, map, below, painter.state);
  // Canvas a still holds the first picture, so index 0 at the area's first and last pixel means
  // the old content was cleared. The pixel just left of the area keeps 77.
  EXPECT_EQ(a.at({100, 50}), 0);
  EXPECT_EQ(a.at({299, 149}), 0);
  EXPECT_EQ(a.at({99, 50}), 77);
}

}  // namespace
}  // namespace vlk::editor_ui

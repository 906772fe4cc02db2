/*
 * Checks the logic behind the map's side panels, from the code of a click to the pixels on the
 * screen. A code is decoded into an action with a view number and an argument, and the stage and
 * step rules apply such arguments to a MapWindowView. The geometry tests work out where panels,
 * boxes and followed cells lie. The last part draws the satellite map: a SatelliteView must draw
 * once before its marker and hover band do anything, and it must be able to take both away again
 * without a trace. Partial updates are compared with a whole drawing made from scratch.
 */
#include <vlk/app/windows/map_panel.hpp>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/ui/fixtures.hpp>
#include <vlk/world/fixtures.hpp>

namespace vlk::app {
namespace {

using Kind = PanelAction::Kind;
using render::Point;
using render::Rect;

// Which flag a code's panel needs.
enum class Needs : std::uint8_t { nothing, dual, triple };

// One range of codes with the same meaning. The offsets bring the second and third panels' codes
// back to the first's: 200 - 53 and 1939 - 1792 are both 147, 211 - 162 and 1841 - 1792 both 49.
struct Row {
  int first;
  int last;
  Needs needs;
  Kind kind;
  int window;
  int arg_offset;  // arg = code + offset
  bool fixed_arg;  // arg = arg_offset whatever the code
};

// The decoding table, row by row, with the third panel's codes written out.
const std::vector<Row>& rows() {
  // The codes that would come out as buttons 154 and 155, which are 207 and 208 on the second
  // panel and 1946 and 1947 on the third, move the split instead and so have rows of their own.
  static const std::vector<Row> table{
      {147, 149, Needs::nothing, Kind::stage, 0, 0, false},
      {150, 156, Needs::nothing, Kind::button, 0, 0, false},
      {157, 157, Needs::nothing, Kind::sat_map, 0, 0, true},
      {158, 158, Needs::nothing, Kind::sat_bar, 0, 0, true},
      {49, 57, Needs::nothing, Kind::pad, 0, 0, false},
      {230, 230, Needs::nothing, Kind::step, 0, 1, true},
      {231, 231, Needs::nothing, Kind::step, 0, -1, true},
      {200, 202, Needs::dual, Kind::stage, 1, -53, false},
      {203, 206, Needs::dual, Kind::button, 1, -53, false},
      {209, 209, Needs::dual, Kind::button, 1, -53, false},
      {207, 207, Needs::dual, Kind::split, 1, -1, true},
      {208, 208, Needs::dual, Kind::split, 1, 1, true},
      {210, 210, Needs::dual, Kind::sat_map, 1, 0, true},
      {229, 229, Needs::dual, Kind::sat_bar, 1, 0, true},
      {211, 219, Needs::dual, Kind::pad, 1, -162, false},
      {232, 232, Needs::dual, Kind::step, 1, 1, true},
      {233, 233, Needs::dual, Kind::step, 1, -1, true},
      {1946, 1946, Needs::triple, Kind::split, 2, -1, true},
      {1947, 1947, Needs::triple, Kind::split, 2, 1, true},
      {1939, 1941, Needs::triple, Kind::stage, 2, -1792, false},
      {1942, 1945, Needs::triple, Kind::button, 2, -1792, false},
      {1948, 1948, Needs::triple, Kind::button, 2, -1792, false},
      {1949, 1949, Needs::triple, Kind::sat_map, 2, 0, true},
      {1950, 1950, Needs::triple, Kind::sat_bar, 2, 0, true},
      {1841, 1849, Needs::triple, Kind::pad, 2, -1792, false},
      {2022, 2022, Needs::triple, Kind::step, 2, 1, true},
      {2023, 2023, Needs::triple, Kind::step, 2, -1, true},
  };
  return table;
}

std::optional<PanelAction> expected(int code, bool dual, bool triple) {
  for (const Row& r : rows()) {
    if (code < r.first || code > r.last) continue;
    // A code whose panel is not shown decodes to nothing. The search can stop here because no two
    // rows share a code.
    if ((r.needs == Needs::dual && !dual) || (r.needs == Needs::triple && !triple)) return std::nullopt;
    return PanelAction{r.kind, r.window, r.fixed_arg ? r.arg_offset : code + r.arg_offset};
  }
  return std::nullopt;
}

std::string shown(const std::optional<PanelAction>& a) {
  if (!a) return "nothing";
  return "kind " + std::to_string(static_cast<int>(a->kind)) + " window " + std::to_string(a->window) + " arg " +
         std::to_string(a->arg);
}

TEST(PanelEvents, EveryCodeUnderEveryFlagPairDecodesAsTheTableSays) {
  std::size_t decoded = 0;
  for (const bool dual : {false, true}) {
    for (const bool triple : {false, true}) {
      for (int code = 0; code <= 0xFFFF; ++code) {
        const auto got = decode_panel_event(static_cast<std::uint16_t>(code), dual, triple);
        const auto want = expected(code, dual, triple);
        ASSERT_EQ(got, want) << code << " dual " << dual << " triple " << triple << ": " << shown(got);
        // Since `got` equals `want` by now, the count checks the table above rather than the
        // decoder: a row with a mistyped range would change the total.
        decoded += got ? 1u : 0u;
      }
    }
  }
  // 23 codes of each panel: the first's always, the second's with dual, the third's with triple.
  EXPECT_EQ(decoded, 4u * 23 + 2u * 23 + 2u * 23);
}

TEST(PanelEvents, CodesThatNeedCare) {
  EXPECT_EQ(decode_panel_event(1946, false, true), (PanelAction{Kind::split, 2, -1}));
  EXPECT_EQ(decode_panel_event(154, false, true), (PanelAction{Kind::button, 0, 154}));
  EXPECT_EQ(decode_panel_event(1946, false, false), std::nullopt);
  // The argument is the first panel's code, 1939 - 1792 = 147, so the stage rules need to know one
  // set of codes only.
  EXPECT_EQ(decode_panel_event(1939, false, true), (PanelAction{Kind::stage, 2, 147}));
  EXPECT_EQ(decode_panel_event(1939, true, false), std::nullopt);
  for (const bool dual : {false, true}) {
    for (const bool triple : {false, true}) {
      // No box sends 53 (the pad's centre), but it decodes.
      EXPECT_EQ(decode_panel_event(53, dual, triple), (PanelAction{Kind::pad, 0, 53}));
      // The second panel's codes never reach the third panel.
      EXPECT_EQ(decode_panel_event(1792 + 207, dual, triple), std::nullopt);
    }
  }
}

TEST(PanelRules, StageChanges) {
  struct Case {
    int stage;
    int last;
    int code;
    bool changed;
    int stage_after;
    int last_after;
  };
  // 147 goes a stage down and 149 a stage up, both within 1 to 3, and both make the new stage the
  // last one. 148 switches between stage 1 and the last stage and leaves the last stage alone;
  // when that is 1 as well, it goes to 3. A raw 200 is refused, as it has to be decoded first.
  const std::vector<Case> cases{
      {1, 1, 148, true, 3, 1},  {1, 2, 148, true, 2, 2},  {2, 2, 148, true, 1, 2},  {3, 3, 148, true, 1, 3},
      {3, 3, 149, false, 3, 3}, {2, 1, 149, true, 3, 3},  {1, 3, 149, true, 2, 2},  {1, 3, 147, false, 1, 3},
      {3, 1, 147, true, 2, 2},  {2, 2, 150, false, 2, 2}, {2, 2, 200, false, 2, 2},
  };
  for (const Case& c : cases) {
    MapWindowView view;
    view.stage = c.stage;
    view.last_stage = c.last;
    EXPECT_EQ(apply_stage_event(view, c.code), c.changed) << c.stage << "/" << c.last << " " << c.code;
    EXPECT_EQ(view.stage, c.stage_after) << c.stage << "/" << c.last << " " << c.code;
    EXPECT_EQ(view.last_stage, c.last_after) << c.stage << "/" << c.last << " " << c.code;
  }
  // Switching away from 1 and back returns to the stage left.
  MapWindowView view;
  view.stage = view.last_stage = 2;
  // The first press goes from 2 to 1 and keeps 2 as the last stage; the second press reads it
  // back.
  ASSERT_TRUE(apply_stage_event(view, 148));
  ASSERT_TRUE(apply_stage_event(view, 148));
  EXPECT_EQ(view.stage, 2);
}

TEST(PanelRules, StepChanges) {
  struct Case {
    int step;
    int delta;
    bool changed;
    int after;
  };
  // The step stays within 1 to 99. A sum outside that range is cut to the limit and reported as no
  // change, even where the step does move, as from 50 to 99 in the last case. That case also
  // overflows an int if the two are simply added.
  const std::vector<Case> cases{
      {99, 1, false, 99}, {1, -5, false, 1},  {1, -1, false, 1},           {98, 1, true, 99},
      {2, -1, true, 1},   {50, 10, true, 60}, {50, 2147483647, false, 99},
  };
  for (const Case& c : cases) {
    MapWindowView view;
    view.step = c.step;
    EXPECT_EQ(apply_step_event(view, c.delta), c.changed) << c.step << " " << c.delta;
    EXPECT_EQ(view.step, c.after) << c.step << " " << c.delta;
  }
}

TEST(PanelRules, TripleSplit) {
  // The two panels take 320 of the 1760 pixels and leave 1440, so each view is 480 wide: a panel
  // from 480 to 640, a view to 1120, a panel to 1280 and the last view to 1760.
  EXPECT_EQ(triple_split(0, 1760, 160, 160), (TripleSplit{480, 640, 1120, 1280}));
  EXPECT_EQ(triple_split(0, 1279, 160, 160), std::nullopt);  // 959 free
  // The narrowest width that can be split: 960 free pixels, 320 for each view.
  EXPECT_EQ(triple_split(0, 1280, 160, 160), (TripleSplit{320, 480, 800, 960}));
  // Panels of different widths: the second view's panel comes first.
  EXPECT_EQ(triple_split(100, 1400, 100, 200),
            (TripleSplit{100 + 333, 100 + 333 + 200, 100 + 666 + 200, 100 + 666 + 200 + 100}));
}

TEST(PanelRules, FollowCell) {
  struct Case {
    Rect view;
    std::int32_t rows_h;
    int zoom;
    Point site;
    int level;
    Point cell;
  };
  // In the first case the column is 100 - 448 / 64 - 1 = 92 and the row 80 - 432 / 16 = 53. Zoom 2
  // doubles the 7 columns and the 27 rows. The level takes off two rows for each of its steps,
  // counted modulo 16: 17 gives 2 rows, and -1 counts as 15 and gives 30.
  const std::vector<Case> cases{
      {{32, 16, 448, 432}, 432, 1, {100, 80}, 0, {92, 53}},
      // (32 - 160) / 32 = -4 columns of a view further right; level 17 counts as 1.
      {{160, 16, 448, 432}, 432, 2, {100, 80}, 17, {100 - 8 - 14 - 1, 80 - 2 - 54}},
      // Divisions truncate toward zero: (32 - 50) / 32 is 0, not -1.
      {{50, 16, 448, 432}, 432, 1, {100, 80}, 0, {92, 53}},
      {{0, 0, 60, 20}, 20, 1, {0, 0}, -1, {0 + 1 - 0 - 1, 0 - 30 - 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(follow_cell(c.view, c.rows_h, c.zoom, c.site.x, c.site.y, c.level), c.cell)
        << c.view.x << " zoom " << c.zoom << " level " << c.level;
  }
}

// Both corners belong to the box. The id is the code a click sends; the kind is 1 for each box
// made here.
ui::HitEntry box(std::int32_t id, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                 std::uint16_t flags) {
  return ui::make_box(1, id, x1, y1, x2, y2, flags);
}

TEST(PanelHits, ViewZeroBoxes) {
  // S = 600, C = 590, stage 2.
  const ui::HitTable want{
      box(147, 602, 22, 616, 44, 12),   box(148, 602, 45, 616, 130, 12),  box(149, 602, 131, 616, 153, 12),
      box(157, 618, 23, 675, 143, 0),   box(158, 618, 145, 675, 152, 0),  box(55, 597, 184, 606, 206, 12),
      box(56, 609, 184, 618, 206, 12),  box(57, 622, 184, 631, 206, 12),  box(52, 597, 209, 606, 230, 12),
      box(54, 622, 209, 631, 230, 12),  box(49, 597, 233, 606, 253, 12),  box(50, 609, 233, 618, 253, 12),
      box(51, 622, 233, 631, 253, 12),  box(150, 596, 358, 612, 374, 12), box(151, 596, 376, 612, 392, 12),
      box(152, 596, 394, 612, 410, 12), box(153, 596, 412, 612, 428, 12), box(154, 616, 367, 630, 383, 12),
      box(155, 616, 385, 630, 401, 12), box(156, 615, 403, 630, 419, 12), box(230, 596, 280, 611, 294, 12),
      box(231, 615, 280, 630, 294, 12), box(66, 596, 329, 630, 343, 11),  ui::HitEntry{},
  };
  // Comparing the whole table also settles the order of the boxes, which the next test relies on
  // when it picks entries by index. The empty entry at the end is the end marker.
  EXPECT_EQ(panel_hit_table(0, PanelGeometry{600, 590, 2, false, false, false}), want);
}

TEST(PanelHits, OtherViewsAndOptions) {
  const PanelGeometry g{600, 590, 2, false, false, false};
  const ui::HitTable zero = panel_hit_table(0, g);
  const ui::HitTable one = panel_hit_table(1, g);
  const ui::HitTable two = panel_hit_table(2, g);
  // The other views have the same boxes with their own codes, and no picture-export box.
  ASSERT_EQ(one.size(), zero.size() - 1);
  ASSERT_EQ(two.size(), zero.size() - 1);
  const std::vector<std::int32_t> ids1{200, 201, 202, 210, 229, 217, 218, 219, 214, 216, 211, 212,
                                       213, 203, 204, 205, 206, 207, 208, 209, 232, 233, 0};
  const std::vector<std::int32_t> ids2{1939, 1940, 1941, 1949, 1950, 1847, 1848, 1849, 1844, 1846, 1841, 1842,
                                       1843, 1942, 1943, 1944, 1945, 1946, 1947, 1948, 2022, 2023, 0};
  for (std::size_t i = 0; i < one.size(); ++i) {
    EXPECT_EQ(one[i].id, ids1[i]) << i;
    EXPECT_EQ(two[i].id, ids2[i]) << i;
    // View 0 has the picture-export box at index 22, just before its end marker. The other tables
    // lack it, so their last entry is compared with the last entry of view 0 instead of the one at
    // the same index.
    ui::HitEntry same = zero[i < one.size() - 1 ? i : zero.size() - 1];
    // With the id taken over, the comparison covers everything else: kind, edges and flags.
    same.id = one[i].id;
    EXPECT_EQ(one[i], same) << i;
  }
  // Every code of a panel decodes to that panel's view (with all panels shown).
  for (int w = 0; w < 3; ++w) {
    for (const ui::HitEntry& e : panel_hit_table(w, g)) {
      // The end marker and the export box carry no panel code, so there is nothing to decode.
      if (e.kind == 0 || e.id == kPictureExportCode) continue;
      const auto action = decode_panel_event(static_cast<std::uint16_t>(e.id), true, true);
      ASSERT_TRUE(action) << e.id;
      EXPECT_EQ(action->window, w) << e.id;
    }
  }
  // The picture-export box on another view with `bmp`.
  PanelGeometry bmp = g;
  bmp.bmp = true;
  // View 0 has this box without the flag; here it takes the same index 22, before the end marker.
  EXPECT_EQ(panel_hit_table(2, bmp)[22], box(66, 596, 329, 630, 343, 11));
  // The trimmed fast-forward edge.
  PanelGeometry trim = g;
  trim.trim_fast_edge = true;
  EXPECT_EQ(panel_hit_table(0, trim)[19], box(156, 616, 403, 630, 419, 12));
  // The satellite box's right edge by stage, and the wide box at stage 3 only.
  struct Edge {
    int stage;
    bool wide;
    std::int32_t right;
  };
  // Entries 3 and 4 are the satellite box and its bar, which share their right edge. Stages 0 and
  // 1 have the same width, as do 3 and 4, and the wide flag counts at stage 3 alone: 144 instead
  // of 138.
  for (const Edge& e : std::vector<Edge>{
           {0, false, 35}, {1, false, 35}, {2, true, 75}, {3, false, 138}, {3, true, 144}, {4, true, 138}}) {
    PanelGeometry s = g;
    s.stage = e.stage;
    s.wide_box = e.wide;
    const ui::HitTable t = panel_hit_table(1, s);
    EXPECT_EQ(t[3].x2, 600 + e.right) << e.stage << " " << e.wide;
    EXPECT_EQ(t[4].x2, 600 + e.right) << e.stage << " " << e.wide;
  }
}

TEST(PanelDrawing, MovementIndexByPixels) {
  const formats::BitmapFont font = ui::fixtures::font8();
  for (const int value : {7, 42}) {
    render::Framebuffer8 fb({640, 480}, 0);
    ui::Canvas canvas(fb);
    const std::int32_t right = 400;
    draw_movement_index(canvas, font, right, value);
    // A single digit gets a blank in front, so it stands in the right cell and the left cell is
    // still painted.
    const std::string digits = value < 10 ? " " + std::to_string(value) : std::to_string(value);
    for (std::int32_t y = 290; y < 320; ++y) {
      for (std::int32_t x = right - 40; x < right; ++x) {
        std::uint8_t want = 0;
        // A filled box from 372 to 386 across and 300 to 312 down. The scan reaches beyond it on
        // all sides, so a stray pixel outside is found as well.
        if (x >= right - 28 && x <= right - 14 && y >= 300 && y <= 312) want = 12;
        const std::int32_t cell = x >= right - 20 && x < right - 12 ? 1 : x >= right - 28 && x < right - 20 ? 0 : -1;
        // The two 8 x 8 character cells start one row above the box, and the right one ends one
        // column past it, at 387. They are tested after the box and override its colour.
        if (cell >= 0 && y >= 299 && y < 307) {
          const std::int32_t left = cell == 1 ? right - 20 : right - 28;
          const std::uint8_t bits = ui::fixtures::glyph_row(
              static_cast<std::uint8_t>(digits[static_cast<std::size_t>(cell)]), static_cast<std::uint32_t>(y - 299));
          // The highest bit of a glyph row is its leftmost pixel. Clear bits are painted too, with
          // the box's colour 12.
          want = (bits & (0x80 >> (x - left))) != 0 ? 14 : 12;
        }
        ASSERT_EQ(fb.at({x, y}), want) << value << " at " << x << "," << y;
      }
    }
  }
}

// Stage 1: step 2, thumb 3 left and 3 right; stage 2: step 1, 2 and 4; stage 3: step 4, 5 and 5.
world::SatelliteTables sat_tables() {
  // The arrays are indexed by stage - 1. The colour table maps each value to itself, so a wrong
  // colour on the screen can be read back directly.
  world::SatelliteTables t;
  for (std::size_t i = 0; i < 256; ++i) t.colour[i] = static_cast<std::uint8_t>(i);
  t.thumb_step = {2, 1, 4};
  t.thumb_left = {3, 2, 5};
  t.thumb_right = {3, 4, 5};
  t.panel_width = {48, 96, 160};
  return t;
}

// The files of a map whose columns differ, so that the satellite rows are not one colour.
world::MapFiles column_map_files() {
  namespace wf = world::fixtures;
  auto f = wf::blank_map_files();
  // Forty cell types repeat across the 128 columns, each with its own sprite number from 11 to 50,
  // so a drawing shifted by one column differs from the right one.
  for (int x = 0; x < 128; ++x) {
    const auto type = static_cast<unsigned>(x % 40 + 1);
    wf::set_db_sprite(f, type, 3, static_cast<std::uint8_t>(x % 40 + 11));
    for (int y = 0; y < 128; ++y) wf::set_cell_type(f, x, y, type);
  }
  return f;
}

world::MapData column_map() { return world::MapData::from_files(column_map_files(), "column map"); }

std::vector<std::uint8_t> pixels(const render::Framebuffer8& fb) { return {fb.pixels().begin(), fb.pixels().end()}; }

render::Framebuffer8 patterned() {
  render::Framebuffer8 fb({640, 480}, 0);
  auto px = fb.pixels();
  // One row adds 640 * 7 = 4480, which is 128 modulo 256, so without the row number the pattern
  // would repeat every second row and could hide a row restored at the wrong place.
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>((i * 7 + i / 640) & 0xFF);
  return fb;
}

TEST(SatelliteView, NothingIsDrawnBeforeTheFirstDraw) {
  render::Framebuffer8 fb = patterned();
  const auto before = pixels(fb);
  // Not drawn yet, the view knows neither its geometry nor the pixels below it. Its calls must
  // then leave the buffer alone, even with valid tables and a pointer that could hit something.
  SatelliteView sat;
  const auto tables = sat_tables();
  sat.move_marker(fb, {10, 10}, 0, 1, {32, 16, 448, 432});
  EXPECT_FALSE(sat.hover(fb, Point{20, 60}, 1, {32, 16, 448, 432}, &tables));
  sat.clear_hover(fb);
  EXPECT_EQ(pixels(fb), before);
  EXPECT_FALSE(sat.marker());
}

TEST(SatelliteView, MarkerAndHoverGiveTheFrameBufferBackByteForByte) {
  const auto tables = sat_tables();
  const render::SatelliteMap satellite(tables);
  const world::MapData map = column_map();
  // A fixed seed, so that a failing round comes up again on the next run.
  std::mt19937 rng(20260);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 24; ++round) {
    render::Framebuffer8 fb = patterned();
    // The 24 rounds go through each stage eight times. The view's width changes along with the
    // stage, while zoom and the wide flag alternate from round to round.
    const int stage = 1 + round % 3;
    const render::SatelliteGeometry g = render::satellite_geometry(stage, {pick(400, 480), 16}, round % 2 == 0);
    const Rect view_rect{32, 16, 448 - 64 * (round % 3), 432};
    MapWindowView view;
    view.zoom = 1 + round % 2;
    view.sat_scroll = pick(0, 80);
    const Point camera{pick(0, 100), pick(0, 110)};
    SatelliteView sat;
    sat.draw(fb, satellite, map, g, view, camera, view_rect);
    ASSERT_TRUE(sat.drawn());
    ASSERT_TRUE(sat.marker());
    EXPECT_EQ(sat.marker(), render::satellite_marker(g, view.sat_scroll, camera, view_rect, view.zoom));
    // The state to come back to, with the marker at its first place and no band.
    const auto drawn = pixels(fb);

    for (int step = 0; step < 60; ++step) {
      const auto before = pixels(fb);
      switch (pick(0, 3)) {
        // The camera may lie a few cells off the map here, so markers that are cut at the edge of
        // the satellite box are tried too.
        case 0: sat.move_marker(fb, {pick(-5, 127), pick(-5, 127)}, pick(0, 90), pick(1, 2), view_rect); break;
        case 1: {
          // In the box, on the bar, or anywhere on the screen.
          const Point p = pick(0, 2) == 0   ? Point{pick(g.x1, g.x2), pick(g.y1, g.y2)}
                          : pick(0, 1) == 0 ? Point{pick(g.x1, g.x2), pick(g.bar_y1, g.bar_y2)}
                                            : Point{pick(0, 639), pick(0, 479)};
          const auto old_hover = sat.hover_rect();
          const bool old_bar = sat.hover_in_bar();
          const bool changed = sat.hover(fb, p, view.zoom, view_rect, &tables);
          // The return value must be true exactly when the band moved, appeared or vanished, or
          // when the pointer changed between box and bar.
          EXPECT_EQ(changed, sat.hover_rect() != old_hover || sat.hover_in_bar() != old_bar);
          if (!changed) {
            EXPECT_EQ(pixels(fb), before);
          }
          // The same pointer again changes nothing.
          const auto after = pixels(fb);
          EXPECT_FALSE(sat.hover(fb, p, view.zoom, view_rect, &tables));
          EXPECT_EQ(pixels(fb), after);
          break;
        }
        case 2:
          sat.hover(fb, std::nullopt, view.zoom, view_rect, &tables);
          EXPECT_FALSE(sat.hover_rect());
          break;
        default: sat.clear_hover(fb); break;
      }
      // Only the satellite box and its bar are ever touched.
      const auto now = pixels(fb);
      for (std::int32_t y = 0; y < 480; y += 3) {
        for (std::int32_t x = 0; x < 640; ++x) {
          const bool inside = x >= g.x1 && x <= g.x2 && y >= g.y1 && y <= g.bar_y2;
          const auto i = static_cast<std::size_t>(y * 640 + x);
          if (!inside) {
            ASSERT_EQ(now[i], drawn[i]) << x << "," << y;
          }
        }
      }
    }
    // With the band off and the marker back at the first camera, scroll and zoom, each byte must
    // be as it was after the drawing, whatever the 60 random steps did.
    sat.clear_hover(fb);
    sat.move_marker(fb, camera, view.sat_scroll, view.zoom, view_rect);
    ASSERT_EQ(pixels(fb), drawn) << "round " << round;
  }
}

// After a change of the map, drawing only the rows whose colours changed gives the pixels of a
// whole drawing, the marker included, at every stage and several scrolls; an unchanged map gives
// no new colours.
TEST(SatelliteView, ChangedRowsDrawnAgainEqualAWholeDrawing) {
  namespace wf = world::fixtures;
  const auto tables = sat_tables();
  const render::SatelliteMap satellite(tables);
  const world::MapData before = column_map();
  world::MapFiles files = column_map_files();
  // Cells of other colours in a few rows, near the marker and away from it.
  for (const auto& [x, y] : {std::pair{4, 20}, std::pair{5, 20}, std::pair{30, 21}, std::pair{60, 90}, std::pair{2, 7}}) {
    // Type 39 belongs to columns 38, 78 and 118, so each of these cells really gets another type
    // than its column had.
    wf::set_cell_type(files, x, y, 39);
  }
  const world::MapData after = world::MapData::from_files(std::move(files), "changed map");
  for (int stage = 1; stage <= 3; ++stage) {
    for (const int scroll : {0, 3, 40}) {
      SCOPED_TRACE(::testing::Message() << "stage " << stage << ", scroll " << scroll);
      const render::SatelliteGeometry g = render::satellite_geometry(stage, {470, 16}, stage == 3);
      const Rect view_rect{32, 16, 448, 432};
      const Point camera{2, 15};
      MapWindowView view;
      view.sat_scroll = scroll;
      render::Framebuffer8 kept = patterned();
      SatelliteView sat;
      sat.draw(kept, satellite, before, g, view, camera, view_rect);
      // Nothing, rather than an empty list, says that the colours already match the map.
      EXPECT_FALSE(sat.changed_colours(satellite, before));
      std::optional<std::vector<std::uint8_t>> colours = sat.changed_colours(satellite, after);
      ASSERT_TRUE(colours);
      const auto drawn_before = pixels(kept);
      // The new colours are moved into the view, which from then on compares against them; the
      // next check, with the same map, therefore finds no change.
      sat.draw_changed_rows(kept, satellite, after, std::move(*colours));
      EXPECT_FALSE(sat.changed_colours(satellite, after));

      // Starts from the same background as `kept`, so the two buffers can be compared in full and
      // not just inside the satellite box.
      render::Framebuffer8 whole = patterned();
      MapWindowView whole_view;
      whole_view.sat_scroll = scroll;
      SatelliteView fresh;
      fresh.draw(whole, satellite, after, g, whole_view, camera, view_rect);
      EXPECT_EQ(pixels(kept), pixels(whole));
      EXPECT_EQ(sat.marker(), fresh.marker());
      // Tested without scrolling only, since the changed columns may lie outside the shown part at
      // the other scrolls.
      if (scroll == 0) {
        EXPECT_NE(pixels(kept), drawn_before) << "the changed cells lie in the shown columns";
      }
    }
  }
}

// Colours brought up to date from those of the map before equal the colours worked out whole, for
// each kind of change a colour reads, a lowered corner height changing the cells around it too.
TEST(OverviewColours, UpdatedColoursEqualTheWholeOnes) {
  namespace wf = world::fixtures;
  const auto tables = sat_tables();
  const render::SatelliteMap satellite(tables);
  // High ground (level 10 sprites), a track entry on one cell.
  world::MapFiles base = column_map_files();
  // Gives the forty types sprites 101 to 140 at level 10, so that the raised ground still has a
  // different colour from column to column.
  for (unsigned type = 1; type <= 40; ++type) wf::set_db_sprite(base, type, 10, static_cast<std::uint8_t>(100 + type));
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) wf::set_height(base, x, y, 40);
  }
  wf::set_dr_sprite(base, 8, 1, 77);
  wf::set_track_entry(base, 70, 80, 8);
  const world::MapData before = world::MapData::from_files(base, "before");
  struct Change {
    const char* change;
    std::function<void(world::MapFiles&)> apply;
  };
  // Each entry changes a different part of the map files that the colours are worked out from. The
  // first changes nothing and checks that an update can leave the colours as they are.
  const Change rows[] = {
      {"nothing", [](world::MapFiles&) {}},
      {"a cell type", [](world::MapFiles& f) { wf::set_cell_type(f, 10, 20, 39); }},
      {"a lowered corner", [](world::MapFiles& f) { wf::set_height(f, 30, 41, 12); }},
      {"a catalogue row", [](world::MapFiles& f) { wf::set_db_sprite(f, 5, 10, 99); }},
      {"a new track entry", [](world::MapFiles& f) {
         wf::set_dr_sprite(f, 7, 2, 200);
         wf::set_track_entry(f, 50, 60, 7);
       }},
      {"a track entry's sprite", [](world::MapFiles& f) { wf::set_dr_sprite(f, 8, 1, 78); }},
      {"the type bits of MR", [](world::MapFiles& f) { wf::set_mr_word(f, 90, 3, 0x1000); }},
  };
  const std::vector<std::uint8_t> was = overview_colours(satellite, before);
  for (const Change& row : rows) {
    SCOPED_TRACE(row.change);
    // A new copy for each entry, so the changes don't pile up and a failure points to one of them.
    world::MapFiles files = base;
    row.apply(files);
    const world::MapData after = world::MapData::from_files(std::move(files), "after");
    const std::vector<std::uint8_t> whole = overview_colours(satellite, after);
    // The update works in place on the colours of the map before. Starting from anything else
    // would leave the cells it skips wrong.
    std::vector<std::uint8_t> colours = was;
    update_overview_colours(satellite, before, after, colours);
    EXPECT_EQ(colours, whole);
    // Guards the test itself: if a change did not show in the whole colours, the comparison above
    // would pass even with an update that does nothing.
    EXPECT_EQ(whole != was, std::string_view(row.change) != "nothing") << "the change shows in the colours";
  }
  // A lowered corner changes the colour of each cell that has it as a corner.
  world::MapFiles lowered = base;
  wf::set_height(lowered, 30, 41, 12);
  const std::vector<std::uint8_t> now = overview_colours(satellite, world::MapData::from_files(std::move(lowered), "l"));
  int changed = 0;
  // Counts the cells that differ from the unchanged map. More than one must, or an update of the
  // single cell at (30, 41) would be enough.
  for (std::size_t i = 0; i < now.size(); ++i) changed += now[i] != was[i] ? 1 : 0;
  EXPECT_GT(changed, 1);
}

TEST(SatelliteView, HoverColoursAndForget) {
  const auto tables = sat_tables();
  const render::SatelliteMap satellite(tables);
  const world::MapData map = column_map();
  render::Framebuffer8 fb = patterned();
  const render::SatelliteGeometry g = render::satellite_geometry(2, {480, 16}, false);
  const Rect view_rect{32, 16, 448, 432};
  MapWindowView view;
  SatelliteView sat;
  // The marker far from the pointer's bands.
  sat.draw(fb, satellite, map, g, view, {120, 120}, view_rect);
  const auto drawn = pixels(fb);
  const auto at = [&](const std::vector<std::uint8_t>& p, std::int32_t x, std::int32_t y) {
    return p[static_cast<std::size_t>(y * 640 + x)];
  };
  ASSERT_TRUE(sat.hover(fb, Point{g.x1 + 12, g.y1 + 20}, view.zoom, view_rect, &tables));
  const render::SatelliteRect box = *sat.hover_rect();
  EXPECT_FALSE(sat.hover_in_bar());
  const std::int32_t mid = (box.x0 + box.x1) / 2;
  // The band is drawn by exclusive or with 191, so drawing it a second time gives the old pixel
  // back. The middle of the top edge is probed, away from the corners.
  EXPECT_EQ(at(pixels(fb), mid, box.y0), at(drawn, mid, box.y0) ^ 191);
  // Over the bar without tables: no band.
  EXPECT_TRUE(sat.hover(fb, Point{g.x1 + 5, g.bar_y1 + 2}, view.zoom, view_rect, nullptr));
  EXPECT_FALSE(sat.hover_rect());
  EXPECT_EQ(pixels(fb), drawn);
  ASSERT_TRUE(sat.hover(fb, Point{g.x1 + 5, g.bar_y1 + 2}, view.zoom, view_rect, &tables));
  EXPECT_TRUE(sat.hover_in_bar());
  const render::SatelliteRect bar = *sat.hover_rect();
  const std::int32_t bar_mid = (bar.x0 + bar.x1) / 2;
  // The bar's band uses 15 instead of 191, which keeps the two apart on the screen.
  EXPECT_EQ(at(pixels(fb), bar_mid, g.bar_y1), at(drawn, bar_mid, g.bar_y1) ^ 15);
  // Forgotten, the view draws nothing more; the band stays where it was on the screen.
  sat.forget();
  const auto left = pixels(fb);
  sat.clear_hover(fb);
  sat.move_marker(fb, {0, 0}, 0, 1, view_rect);
  // A pointer that gave a band before gives none now: after forget the view is in the same state
  // as before its first drawing.
  EXPECT_FALSE(sat.hover(fb, Point{g.x1 + 12, g.y1 + 20}, 1, view_rect, &tables));
  EXPECT_EQ(pixels(fb), left);
  EXPECT_FALSE(sat.drawn());
}

}  // namespace
}  // namespace vlk::app

/*
 * Tests the map screen from its clickable boxes to its painted pixels. Most tests start a game or
 * a bare application through a driver, change private state through GameAppAccess, call one
 * drawing step and compare pixels, layer tags, hit tables or recorded viewports with the expected
 * ones. Areas are often filled beforehand with a marker value, so that a pixel left alone can be
 * told from a painted one. The kit's own painter shows as 77 on the canvas, while PatternPainter
 * gives colours that depend on position, for tests that must know which source pixel arrived
 * where. Starting a GameScreen already draws once, so tests that count viewports clear the record
 * first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <vlk/app/other_texts.hpp>
#include <vlk/render/magnifier.hpp>
#include <vlk/ui/map_screen.hpp>

#include "game_kit.hpp"

namespace vlk::app {
namespace {

using game_kit::GameDriver;

// Draws a pattern that tells every map pixel apart from its neighbours, over the redraw rectangle.
class PatternPainter final : public MapPainter {
 public:
  // The result lies between 1 and 199, so a pattern pixel never equals the 0 of a cleared view.
  // One step in x changes the value by 1 and one step in y by 7, both modulo 199; (3, 2) gives 1 +
  // (3 + 14) % 199 = 18. The unsigned casts make negative coordinates wrap instead of overflowing.
  static std::uint8_t colour(std::int32_t x, std::int32_t y) {
    return static_cast<std::uint8_t>(1 + (static_cast<std::uint32_t>(x) + 7u * static_cast<std::uint32_t>(y)) % 199u);
  }
  // The viewport is recorded before clipping, so tests see exactly what the application passed.
  // Colours follow the coordinates of the buffer drawn into: for a magnified view these are
  // positions in the small picture, not on the canvas.
  void draw(render::Framebuffer8& fb, const world::MapData&, const render::MapViewport& viewport) override {
    viewports.push_back(viewport);
    const render::Rect r = render::intersect(viewport.redraw, {0, 0, fb.width(), fb.height()});
    for (std::int32_t y = r.y; y < r.y + r.h; ++y) {
      for (std::int32_t x = r.x; x < r.x + r.w; ++x) fb.put({x, y}, colour(x, y));
    }
  }
  // In call order, one entry for each draw.
  std::vector<render::MapViewport> viewports;
};

// with_maps runs first and the painter is replaced afterwards, so the given painter is the one
// that stays. The raw pointer is kept by the application, so the painter must outlive it; the
// tests declare the painter before the GameScreen.
fixtures::AppDriver::Setup with_painter(MapPainter* painter) {
  return [painter](AppResources& r, AppConfig& c) {
    game_kit::with_maps()(r, c);
    r.painter = painter;
  };
}

// A running game on a canvas of that size, drawn once completely.
struct GameScreen {
  // A null painter keeps the one that with_maps provides, which is the recording painter in the
  // driver's kit.
  explicit GameScreen(bool classic = false, render::Size canvas = {640, 480}, MapPainter* painter = nullptr)
      : g(game_kit::quiet_settings(classic), painter != nullptr ? with_painter(painter) : game_kit::with_maps()) {
    // The size is set before the first frame, so that the first full drawing already uses the
    // layout for this canvas.
    g.d.set_canvas_size(canvas);
    g.d.frame();
  }
  GameApp& app() { return g.app(); }
  // Sets the view count and draws the screen again.
  void views(int count) {
    // Three views need both flags: a count of 3 sets dual and triple, 2 sets dual alone, 1 clears
    // both.
    GameAppAccess::dual(app()) = count >= 2;
    GameAppAccess::triple(app()) = count >= 3;
    // Draws directly instead of running a frame.
    GameAppAccess::draw_full_map_screen(app());
  }
  std::uint8_t pixel(std::int32_t x, std::int32_t y) { return GameAppAccess::canvas(app()).at({x, y}); }

  GameDriver g;
};

// A table ends with a default entry, and no earlier entry may have kind 0, or the table would seem
// to end there. A failing ASSERT leaves this helper but not the calling test.
void expect_terminated(const ui::HitTable& table) {
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(table.back(), ui::HitEntry{});
  for (std::size_t i = 0; i + 1 < table.size(); ++i) EXPECT_NE(table[i].kind, 0) << "entry " << i;
}

// make_box takes both corners as inclusive, hence the - 1: a rectangle at x = 10 with w = 100 ends
// at 109.
ui::HitEntry box(std::int32_t id, render::Rect r, std::uint16_t flags = 0) {
  return ui::make_box(1, id, r.x, r.y, r.x + r.w - 1, r.y + r.h - 1, flags);
}

// The order is fixed: system area, bottom bar, left panel, the window's own panel, and the map
// last.
TEST(MapTables, ClassicOneViewHasFiveTerminatedTables) {
  GameScreen s(true);
  ASSERT_TRUE(s.g.started);
  GameApp& app = s.app();
  const ui::MapScreenLayout& l = app.layout();
  const std::vector<ui::HitTable> tables = app.map_tables();
  ASSERT_EQ(tables.size(), 5u);
  for (const ui::HitTable& t : tables) expect_terminated(t);
  // The tables stored by the drawing must match freshly built ones, or clicks would be tested
  // against an outdated layout.
  EXPECT_EQ(GameAppAccess::map_hits(app), tables);

  const std::int32_t a = l.system.x;
  EXPECT_EQ(tables[0], (ui::HitTable{ui::make_box(1, 136, a + 2, 4, a + 141, 12, 11), {}}));

  ASSERT_EQ(tables[1].size(), 7u);
  const render::Point b = l.bottom_bar.at;
  // Offsets from the bar's left edge, both ends inclusive. The fourth button is 96 pixels wide
  // (325 to 420) and the others 95, so the right edges are listed instead of computed.
  const std::int32_t first[] = {16, 119, 222, 325, 428, 531};
  const std::int32_t last[] = {110, 213, 316, 420, 522, 625};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(tables[1][i], ui::make_box(1, static_cast<std::int32_t>(137 + i), b.x + first[i], b.y + 3,
                                         b.x + last[i], b.y + 28, 11));
  }
  EXPECT_EQ(tables[2], ui::left_panel_hits(l, false, false, false));
  EXPECT_EQ(tables[3], panel_hit_table(0, app.panel_geometry(0)));
  EXPECT_EQ(tables[4], (ui::HitTable{box(160, l.map_view), {}}));
}

TEST(MapTables, ModernThreeViewsHaveSevenTablesAndThreeMapBoxes) {
  GameScreen s(false, {1600, 900});
  s.views(3);
  GameApp& app = s.app();
  // The two flags ask for three views; this makes sure the canvas is large enough to really get
  // them before the tables are counted.
  ASSERT_EQ(app.map_views(), 3);
  const ui::MapScreenLayout& l = app.layout();
  const std::vector<ui::HitTable> tables = app.map_tables();
  // Three common tables, one panel table for each of the three windows, and one shared map table.
  ASSERT_EQ(tables.size(), 7u);
  for (const ui::HitTable& t : tables) expect_terminated(t);
  EXPECT_EQ(GameAppAccess::map_hits(app), tables);

  const std::int32_t a = l.system.x;
  ASSERT_EQ(tables[0].size(), 3u);
  // The second entry is a larger copy with flags 0: 144 pixels wide from a, and up to the screen's
  // top row.
  EXPECT_EQ(tables[0][1], ui::make_box(1, 136, a, 0, a + 143, 15, 0));

  // The hover-less copies of the bottom buttons reach the bar's edges.
  const render::Point b = l.bottom_bar.at;
  // Six buttons, their six copies and the terminator. The copy of button id sits at 6 + (id -
  // 137), so id 140 is entry 9.
  ASSERT_EQ(tables[1].size(), 13u);
  // With a gap to the left of the bar the first copy starts at canvas column 0, otherwise at the
  // bar itself.
  const std::int32_t left = l.bottom_left_gap.w < 1 ? b.x : 0;
  EXPECT_EQ(tables[1][6], ui::make_box(1, 137, left, b.y + 3, b.x + 110, b.y + 31, 0));
  EXPECT_EQ(tables[1][9], ui::make_box(1, 140, b.x + 325, b.y + 3, b.x + 420, b.y + 31, 0));
  EXPECT_EQ(tables[1][11],
            ui::make_box(1, 142, b.x + 531, b.y + 3, b.x + 639 + l.bottom_bar.extra.w, b.y + 31, 0));

  EXPECT_EQ(tables[2], ui::left_panel_hits(l, false, true, true));
  for (int w = 0; w < 3; ++w) EXPECT_EQ(tables[3 + static_cast<std::size_t>(w)], panel_hit_table(w, app.panel_geometry(w)));
  EXPECT_EQ(tables[6], (ui::HitTable{box(160, app.window_rect(0)), box(160, app.window_rect(1)),
                                     box(160, app.window_rect(2)), {}}));
  // The main view's rectangle is window 0's.
  EXPECT_EQ(l.map_view, app.window_rect(0));
}

// Three common tables, two panel tables and the map table make six. The map table holds window 1's
// box and no box for window 0.
TEST(MapTables, ClassicDualViewTakesMapClicksInWindowOneOnly) {
  GameScreen s(true);
  s.views(2);
  GameApp& app = s.app();
  const std::vector<ui::HitTable> tables = app.map_tables();
  ASSERT_EQ(tables.size(), 6u);
  EXPECT_EQ(tables[4], panel_hit_table(1, app.panel_geometry(1)));
  EXPECT_EQ(tables[5], (ui::HitTable{box(160, app.window_rect(1)), {}}));
}

TEST(FrameState, WithoutGameShowsFirstOfJanuaryOfYearOne) {
  fixtures::AppDriver d;
  d.frame();
  const ui::MapFrameState s = d.app().frame_state();
  EXPECT_EQ(s.time.weekday, 0);
  EXPECT_EQ(s.time.day, 1);
  EXPECT_EQ(s.time.month, 1);
  EXPECT_EQ(s.time.year, 1);
  EXPECT_EQ(s.time.hour, 0);
  EXPECT_FALSE(s.upper_submenu);
  EXPECT_FALSE(s.lower_submenu);
}

TEST(FrameState, FollowsGameClockSettingsAndCanvas) {
  struct Case {
    bool classic;
    bool quick;
    bool hour12;
    bool lower_project;
  };
  // Between them the two cases give every flag both values, so a field stuck at either one is
  // noticed.
  for (const Case& c : {Case{true, false, false, false}, Case{false, true, true, true}}) {
    SCOPED_TRACE(c.classic);
    Settings settings = game_kit::quiet_settings(c.classic);
    settings.quick_menu = c.quick;
    settings.hour12 = c.hour12;
    GameDriver g(settings);
    ASSERT_TRUE(g.started);
    GameApp& app = g.app();
    GameAppAccess::lower_project(app) = c.lower_project;
    GameAppAccess::views(app)[0].stage = 2;
    sim::GameState& st = g.session().state();
    // Outside 0 to 6 on purpose: the frame state reduces it to 9 % 7 = 2. The state is read
    // without running a frame, so the clock can't move in between.
    st.weekday = 9;
    st.day = 17;
    st.month = 11;
    st.year = 1913;
    st.hour = 21;
    const ui::MapFrameState s = app.frame_state();
    EXPECT_EQ(s.satellite_stage, 2);
    EXPECT_EQ(s.quick_panel, c.quick);
    EXPECT_EQ(s.hour12, c.hour12);
    EXPECT_EQ(s.lower_alt, c.lower_project);
    EXPECT_EQ(s.demolish_tool, !c.classic);
    EXPECT_EQ(s.time.weekday, 2);
    EXPECT_EQ(s.time.day, 17);
    EXPECT_EQ(s.time.month, 11);
    EXPECT_EQ(s.time.year, 1913);
    EXPECT_EQ(s.time.hour, 21);
  }
}

TEST(MapScreen, FullDrawOfRunningGameOpensVehiclePanelOnce) {
  GameScreen s;
  GameApp& app = s.app();
  WindowManager& windows = GameAppAccess::game_windows(app);
  // Asks for the names anew on each call, because windows open and close between the checks.
  const auto panels = [&] {
    const std::vector<std::string_view> names = windows.names();
    return std::count(names.begin(), names.end(), std::string_view{"vehicle_panel"});
  };
  EXPECT_EQ(panels(), 1);
  EXPECT_FALSE(GameAppAccess::full_redraw(app));
  EXPECT_FALSE(GameAppAccess::map_dirty(app));
  // The drawing notes the tick and hour it showed; no tick has passed since, so both equal the
  // session's.
  EXPECT_EQ(GameAppAccess::drawn_ticks(app), s.g.session().ticks());
  EXPECT_EQ(GameAppAccess::drawn_hour(app), s.g.session().state().hour);

  // Drawn again with the panel open: still one.
  GameAppAccess::draw_full_map_screen(app);
  EXPECT_EQ(panels(), 1);

  // Closed by the player, it comes back with the next full drawing.
  ASSERT_TRUE(windows.close(app.window_context(), "vehicle_panel"));
  EXPECT_EQ(panels(), 0);
  // Raises the request by hand; the next frame carries out the full drawing and clears it again.
  GameAppAccess::full_redraw_flag(app) = true;
  s.g.d.frame();
  EXPECT_EQ(panels(), 1);
  EXPECT_FALSE(GameAppAccess::full_redraw(app));
  // The panel of the main view is drawn with its satellite map and its marker; the other views'
  // overview maps are not on the screen.
  const std::array<SatelliteView, 3>& sats = GameAppAccess::sats(app);
  EXPECT_TRUE(sats[0].drawn());
  EXPECT_EQ(sats[0].geometry().stage, 3);
  EXPECT_TRUE(sats[0].marker().has_value());
  for (std::size_t w = 1; w < 3; ++w) {
    EXPECT_FALSE(sats[w].drawn());
    // The geometry is set up for the hidden views too, so a stage of 3 alone doesn't mean that a
    // satellite map was drawn.
    EXPECT_EQ(sats[w].geometry().stage, 3);
    EXPECT_FALSE(sats[w].marker().has_value());
  }
}

TEST(MapScreen, FullDrawWithoutGameOpensNoVehiclePanel) {
  fixtures::AppDriver d;
  d.frame();
  GameApp& app = d.app();
  // There is no session to lead to the map screen, so the screen is set directly and the open flow
  // is closed before drawing.
  GameAppAccess::screen(app) = Screen::map;
  GameAppAccess::flow(app).close(*GameAppAccess::desktop(app));
  GameAppAccess::draw_full_map_screen(app);
  EXPECT_FALSE(GameAppAccess::game_windows(app).contains("vehicle_panel"));
  EXPECT_EQ(GameAppAccess::drawn_ticks(app), 0u);
  EXPECT_EQ(GameAppAccess::drawn_hour(app), 0);
  // Without a game the map view is cleared and nothing is painted.
  const render::Rect v = app.layout().map_view;
  EXPECT_EQ(GameAppAccess::canvas(app).at({v.x + v.w / 2, v.y + v.h / 2}), 0);
  EXPECT_TRUE(d.kit().painter.viewports().empty());
}

TEST(PaintMapView, OtherFrameBufferGetsTheMapAloneAndLeavesLayersAlone) {
  GameScreen s;
  GameApp& app = s.app();
  const render::Rect v = app.layout().map_view;
  const render::Size size = GameAppAccess::canvas(app).size();
  GameAppAccess::hd_on(app) = true;
  ui::LayerPlane& layers = GameAppAccess::layers(app);
  // After the reset every tag is 0, so any other value later comes from painting.
  layers.reset(size);

  // Filled with 5, so that pixels outside the map view show whether they were touched.
  render::Framebuffer8 other(size, 5);
  GameAppAccess::paint_map_view(app, other);
  EXPECT_EQ(other.at({v.x + 10, v.y + 10}), 77);
  EXPECT_EQ(other.at({v.x - 1, v.y}), 5);
  EXPECT_TRUE(std::all_of(layers.tags().begin(), layers.tags().end(), [](std::uint16_t t) { return t == 0; }));

  // The same call with the application's own canvas does tag the layer plane, right into the
  // view's far corner, but not one pixel beyond its left edge.
  GameAppAccess::paint_map_view(app, GameAppAccess::canvas(app));
  EXPECT_EQ(layers.tag_at({v.x, v.y}), 1);
  EXPECT_EQ(layers.tag_at({v.x + v.w - 1, v.y + v.h - 1}), 1);
  EXPECT_EQ(layers.tag_at({v.x - 1, v.y}), 0);
}

TEST(PaintMapView, DualViewPaintsEachWindowWithItsViewport) {
  GameScreen s(false, {1280, 960});
  s.views(2);
  GameApp& app = s.app();
  fixtures::RecordingPainter& painter = s.g.d.kit().painter;
  GameAppAccess::hd_on(app) = true;
  ui::LayerPlane& layers = GameAppAccess::layers(app);
  layers.reset(GameAppAccess::canvas(app).size());
  // Filled with 9 so that the 0 in window 1 is proved to be written and not left over from the
  // reset. The panel beside it keeps its 9.
  layers.fill({0, 0, 1280, 960}, 9);
  painter.clear();

  GameAppAccess::paint_map_view(app, GameAppAccess::canvas(app));
  ASSERT_EQ(painter.viewports().size(), 2u);
  EXPECT_EQ(painter.viewports()[0], app.map_viewport());
  EXPECT_EQ(painter.viewports()[1], app.window_viewport(1));
  const render::Rect w0 = app.window_rect(0);
  const render::Rect w1 = app.window_rect(1);
  EXPECT_EQ(layers.tag_at({w0.x + 5, w0.y + 5}), 1);
  EXPECT_EQ(layers.tag_at({w1.x + 5, w1.y + 5}), 0);
  EXPECT_EQ(layers.tag_at({w1.x + w1.w, w1.y + 5}), 9);  // window 1's panel
  EXPECT_EQ(s.pixel(w1.x + 5, w1.y + 5), 77);
}

TEST(PaintMapView, MagnifiedViewIsDrawnSmallAndEnlarged) {
  PatternPainter pattern;
  for (const bool classic : {true, false}) {
    SCOPED_TRACE(classic);
    GameScreen s(classic, {640, 480}, &pattern);
    GameApp& app = s.app();
    // Set after the first drawing, so the explicit paint below is the first one with
    // magnification.
    GameAppAccess::zoom_level(app).magnify = 2;
    const render::Rect v = app.layout().map_view;
    const render::Magnifier m{v, 2};
    const render::MapViewport view = app.map_viewport();
    // The magnified view is drawn into a small picture of its own, so its redraw rectangle starts
    // at 0,0 and not at the view's place on the canvas.
    EXPECT_EQ(view.redraw, (render::Rect{0, 0, m.source_size().w, m.source_size().h}));
    EXPECT_EQ(view.deepest_level, GameAppAccess::views(app)[0].level);
    EXPECT_FALSE(view.rotated);
    EXPECT_EQ(view.world_edge, !classic);
    EXPECT_EQ(view.portal_tunnels, !classic);
    EXPECT_EQ(view.pixel_clip, !classic);

    pattern.viewports.clear();
    GameAppAccess::paint_map_view(app, GameAppAccess::canvas(app));
    ASSERT_EQ(pattern.viewports.size(), 1u);
    EXPECT_EQ(pattern.viewports[0], view);
    // First pixel, one inside and the last one; the last would show a wrong edge if the view's
    // size doesn't divide evenly.
    for (const render::Point p : {render::Point{v.x, v.y}, render::Point{v.x + 101, v.y + 57},
                                  render::Point{v.x + v.w - 1, v.y + v.h - 1}}) {
      // A canvas pixel must carry the colour of the small picture's pixel it was enlarged from, so
      // the pattern is evaluated at the source position.
      const render::Point src = m.to_source(p);
      EXPECT_EQ(s.pixel(p.x, p.y), PatternPainter::colour(src.x, src.y)) << p.x << "," << p.y;
    }
  }
}

TEST(PaintMapPart, RepaintsOnlyThePartOfTheMainView) {
  PatternPainter pattern;
  GameScreen s(false, {640, 480}, &pattern);
  GameApp& app = s.app();
  const render::Rect v = app.layout().map_view;
  render::Framebuffer8& canvas = GameAppAccess::canvas(app);
  canvas.fill_rect(v, 3);
  GameAppAccess::hd_on(app) = true;
  ui::LayerPlane& layers = GameAppAccess::layers(app);
  layers.reset(canvas.size());
  pattern.viewports.clear();

  const render::Rect part{v.x + 100, v.y + 60, 40, 30};
  GameAppAccess::paint_map_part(app, part);
  ASSERT_EQ(pattern.viewports.size(), 1u);
  render::MapViewport expected = app.map_viewport();
  // Only the redraw rectangle may differ from the full view's viewport; any other change could
  // shift the repainted part against the map around it.
  expected.redraw = part;
  EXPECT_EQ(pattern.viewports[0], expected);
  EXPECT_EQ(s.pixel(part.x, part.y), PatternPainter::colour(part.x, part.y));
  // The part is 40 by 30, so +39 and +29 are its last column and row, while +40 and +30 below
  // already lie outside.
  EXPECT_EQ(s.pixel(part.x + 39, part.y + 29), PatternPainter::colour(part.x + 39, part.y + 29));
  EXPECT_EQ(s.pixel(part.x - 1, part.y), 3);
  EXPECT_EQ(s.pixel(part.x + 40, part.y), 3);
  EXPECT_EQ(s.pixel(part.x, part.y + 30), 3);
  EXPECT_EQ(layers.tag_at({part.x, part.y}), 1);
  EXPECT_EQ(layers.tag_at({part.x - 1, part.y}), 0);
}

TEST(PaintMapPart, MagnifiedPartTakesTheEnlargedPixels) {
  PatternPainter pattern;
  GameScreen s(false, {640, 480}, &pattern);
  GameApp& app = s.app();
  GameAppAccess::zoom_level(app).magnify = 3;
  const render::Rect v = app.layout().map_view;
  const render::Magnifier m{v, 3};
  render::Framebuffer8& canvas = GameAppAccess::canvas(app);
  canvas.fill_rect(v, 3);
  // Width 20 and height 11 are not multiples of 3, so the part must cut through enlarged pixels at
  // some edge. Each pixel inside is checked, as a start at the wrong source pixel would shift the
  // pattern.
  const render::Rect part{v.x + 31, v.y + 17, 20, 11};
  GameAppAccess::paint_map_part(app, part);
  for (std::int32_t y = part.y; y < part.y + part.h; ++y) {
    for (std::int32_t x = part.x; x < part.x + part.w; ++x) {
      const render::Point src = m.to_source({x, y});
      ASSERT_EQ(s.pixel(x, y), PatternPainter::colour(src.x, src.y)) << x << "," << y;
    }
  }
  EXPECT_EQ(s.pixel(part.x - 1, part.y), 3);
  EXPECT_EQ(s.pixel(part.x + part.w, part.y + part.h - 1), 3);
}

TEST(PaintMapPart, WithoutGameClearsThePart) {
  fixtures::AppDriver d;
  d.frame();
  GameApp& app = d.app();
  GameAppAccess::screen(app) = Screen::map;
  GameAppAccess::flow(app).close(*GameAppAccess::desktop(app));
  GameAppAccess::draw_full_map_screen(app);
  const render::Rect v = app.layout().map_view;
  render::Framebuffer8& canvas = GameAppAccess::canvas(app);
  canvas.fill_rect(v, 3);
  // Covers +4 to +11 in both directions, so +12 must keep the 3.
  GameAppAccess::paint_map_part(app, {v.x + 4, v.y + 4, 8, 8});
  EXPECT_EQ(canvas.at({v.x + 4, v.y + 4}), 0);
  EXPECT_EQ(canvas.at({v.x + 11, v.y + 11}), 0);
  EXPECT_EQ(canvas.at({v.x + 12, v.y + 4}), 3);
  EXPECT_TRUE(d.kit().painter.viewports().empty());
}

TEST(RedrawMapView, DrawsBottomBarAgainOnlyWhenViewReachesBelowBottomRow) {
  for (const bool below : {false, true}) {
    SCOPED_TRACE(below);
    GameScreen s;
    GameApp& app = s.app();
    // A reference to the application's own layout: changing the height here changes what
    // redraw_map_view works with.
    ui::MapScreenLayout& l = GameAppAccess::layout(app);
    render::Framebuffer8& canvas = GameAppAccess::canvas(app);
    // A copy taken before the bottom row is overwritten, to compare a redrawn bar with.
    const render::Framebuffer8 drawn = canvas;
    const render::Point at{l.bottom_bar.at.x + 60, l.bottom_bar.at.y + 16};
    // The sample must not already have the map's colour, or a bar covered by the map would look
    // like one drawn again.
    ASSERT_NE(drawn.at(at), 77);
    // The map view ends at the top of the bottom row, or reaches to the canvas's bottom.
    l.map_view.h = (below ? canvas.height() : l.bottom_row.y) - l.map_view.y;
    canvas.fill_rect(l.bottom_row, 200);
    GameAppAccess::map_dirty(app) = true;
    GameAppAccess::redraw_map_view(app);
    EXPECT_FALSE(GameAppAccess::map_dirty(app));
    // When the view reaches below, painting it covers the bar, so the bar must come back as first
    // drawn. Otherwise the 200 stays, which shows that the bar was not drawn again.
    EXPECT_EQ(canvas.at(at), below ? drawn.at(at) : 200);
    EXPECT_EQ(canvas.at({l.map_view.x + 3, l.map_view.y + 3}), 77);
  }
}

TEST(RedrawMapView, EachTickRepaintsTheViewsAndTimesThePainting) {
  Settings settings = game_kit::quiet_settings();
  settings.speed = 80;
  GameDriver g(settings);
  ASSERT_TRUE(g.started);
  g.d.frame();
  fixtures::RecordingPainter& painter = g.d.kit().painter;
  painter.clear();
  const std::uint64_t before = g.session().ticks();
  // Enough frames at this speed for ticks to pass; the assertion below guards that premise.
  g.d.frames(120);
  const std::uint64_t ticks = g.session().ticks();
  ASSERT_GT(ticks, before);
  // The last painting is up to date with the session, with no tick left undrawn.
  EXPECT_EQ(GameAppAccess::drawn_ticks(g.app()), ticks);
  EXPECT_GE(painter.viewports().size(), 1u);
  EXPECT_EQ(painter.viewports().back(), g.app().map_viewport());
  // The last frame ran ticks and so painted the map.
  EXPECT_GT(g.app().frame_times().map_ns, 0);
  EXPECT_LE(g.app().frame_times().map_ns, g.app().frame_times().total_ns);
}

TEST(MapUiOverlayRects, ModernMapScreenOnly) {
  {
    // The block ends this application before the next one is built.
    GameScreen classic(true);
    EXPECT_TRUE(classic.app().map_ui_overlay_rects().empty());
  }
  fixtures::AppDriver title;
  title.frame();
  EXPECT_TRUE(title.app().map_ui_overlay_rects().empty());

  GameScreen s;
  GameApp& app = s.app();
  const std::vector<render::Rect> rects = app.map_ui_overlay_rects();
  EXPECT_FALSE(rects.empty());
  // The open windows' rectangles go into the expected list, so it depends on what is open at this
  // moment.
  EXPECT_EQ(rects, ui::map_ui_rects(app.layout(), 32, GameAppAccess::game_windows(app).rects()));
}

TEST(StatusClock, HourlyRedrawUsesTheClockNamesOfTheLanguageInForce) {
  fixtures::AppKit texts_kit;
  OriginalTexts english;
  english.language = Language::en;
  english.source = TextSource::own_labels;
  english.fmt = game_kit::game_fmt();
  // One entry for each window of fmt, so fmt must be assigned first.
  english.windows.assign(english.fmt.windows().size(), false);
  ui::ClockNames names;
  // Made-up names: a clock drawn with any other names would leave different pixels.
  names.weekday.fill("WDX");
  names.month.fill("MNX");
  names.english_order = true;
  english.clock = names;
  Settings settings = game_kit::quiet_settings();
  settings.language = Language::en;
  GameDriver g(settings, [&](AppResources& r, AppConfig& c) {
    game_kit::with_maps()(r, c);
    // The application keeps a pointer to english, which is therefore declared before the driver
    // and outlives it.
    r.other_texts = &english;
  });
  ASSERT_TRUE(g.started);
  g.d.frame();
  GameApp& app = g.app();
  sim::GameState& st = g.session().state();
  // Always a different hour and still within 0 to 23, for example 21 becomes 2, so the next frame
  // has to draw the clock again.
  st.hour = static_cast<std::uint16_t>((st.hour + 5) % 24);
  g.d.frame();
  ASSERT_EQ(GameAppAccess::drawn_hour(app), g.session().state().hour);

  // Drawing the clock once more with the English names changes nothing.
  const formats::BitmapFont* font = GameAppAccess::ui(app).fonts.asc16s;
  ASSERT_NE(font, nullptr);
  // Draws on a copy, so the application's canvas stays as the frame left it. Equal pixels over the
  // whole picture mean that the hourly redraw used the same names, time and place.
  render::Framebuffer8 again = GameAppAccess::canvas(app);
  ui::Canvas canvas(again);
  ui::draw_status_clock(canvas, *font, names, app.frame_state().time, false, true, 0, app.layout().clock_dx);
  EXPECT_TRUE(std::equal(again.pixels().begin(), again.pixels().end(), GameAppAccess::canvas(app).pixels().begin()));
}

}  // namespace
}  // namespace vlk::app

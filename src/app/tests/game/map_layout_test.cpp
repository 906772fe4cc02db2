/*
 * Checks how the map screen is divided between one, two or three map windows and their panels, and
 * how camera limits, viewports and hit tests follow from that. Each test builds a MapScreen, which
 * puts the application on the map screen with chosen panel stages and view count, then changes
 * state through GameAppAccess and reads the resulting rectangles. A new canvas size or view cut
 * reaches the stored layout through relayout_map_windows. Side by side, the windows lie from left
 * to right as 2, 1, 0.
 */
#include <gtest/gtest.h>

#include <vlk/app/app_fixtures.hpp>

namespace vlk::app {
namespace {

using fixtures::AppDriver;

// An application on the map screen of a canvas of that size (the title flow closed), with the
// given panel stages of windows 0, 1 and 2 and the view count.
struct MapScreen {
  // The first frame runs before the switch to the map screen; the stages and view flags are
  // written after it, so that the closing re-layout works from all of them.
  MapScreen(render::Size canvas, int views, std::array<int, 3> stages = {3, 1, 1}, bool classic = false)
      : d(settings(classic), canvas) {
    d.frame();
    GameApp& app = d.app();
    GameAppAccess::screen(app) = Screen::map;
    GameAppAccess::flow(app).close(*GameAppAccess::desktop(app));
    for (std::size_t i = 0; i < 3; ++i) GameAppAccess::views(app)[i].stage = GameAppAccess::views(app)[i].last_stage = stages[i];
    GameAppAccess::dual(app) = views >= 2;
    GameAppAccess::triple(app) = views >= 3;
    app.relayout_map_windows();
  }
  // Static because the constructor calls it to initialise d, before the object is complete.
  static Settings settings(bool classic) {
    Settings s;
    s.extras.classic_canvas = classic;
    return s;
  }
  GameApp& app() { return d.app(); }
  AppDriver d;
};

TEST(MapLayout, ThreeViewsNeed960PixelsAndGiveWindowZeroTheRest) {
  // Panels 160 (window 0), 48 and 48: the map windows get the canvas width less 32 + 160 + 96.
  struct Case {
    std::int32_t canvas_w;
    std::int32_t pixels;
    bool fits;
    std::int32_t w2, w1, w0;
  };
  const std::vector<Case> cases{
      {1247, 959, false, 0, 0, 0},
      {1248, 960, true, 320, 320, 320},
      {1249, 961, true, 320, 320, 321},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.canvas_w);
    // For 1248 window 0's panel starts at 1248 - 160 = 1088, and 1088 - 32 - 48 - 48 leaves 960
    // pixels, 320 for each window. At 1249 the odd pixel goes to window 0; at 1247 there is no
    // split and two views remain.
    EXPECT_EQ(triple_split(32, c.canvas_w - 160, 48, 48).has_value(), c.fits);
    MapScreen s({c.canvas_w, 800}, 3);
    GameApp& app = s.app();
    EXPECT_EQ(app.map_views(), c.fits ? 3 : 2);
    if (!c.fits) continue;
    const std::optional<TripleSplit> t = app.triple_layout();
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(app.window_rect(2), (render::Rect{32, 16, c.w2, app.layout().map_view.h}));
    // At 1248 window 2 covers 32 to 352 and its panel ends at split2 = 400; window 1 covers 400 to
    // 720 and its panel ends at split1 = 768, where window 0 starts.
    EXPECT_EQ(app.window_rect(1).x, t->split2);
    EXPECT_EQ(app.window_rect(1).w, c.w1);
    EXPECT_EQ(app.window_rect(0).x, t->split1);
    EXPECT_EQ(app.window_rect(0).w, c.w0);
    EXPECT_EQ(app.split(), t->split1);
    EXPECT_EQ(app.window_right_edge(2), t->split2);
    EXPECT_EQ(app.panel_geometry(1).x_sat, t->panel1);
    EXPECT_EQ(app.panel_geometry(2).x_sat, t->panel2);
    EXPECT_EQ(app.window_right_edge(0), c.canvas_w);
    EXPECT_EQ(app.column_shift(1), t->split2 - 32);
  }
}

TEST(MapLayout, ModernDualSplitFollowsTheFractionWithinItsLimits) {
  MapScreen s({1280, 960}, 2, {3, 2, 1});
  GameApp& app = s.app();
  const std::int32_t sat = app.layout().satellite_x;
  ASSERT_EQ(sat, 1120);
  const std::int32_t w = 96;
  struct Case {
    double fraction;
    std::int32_t panel_x;
  };
  // The fraction places the centre of window 1's panel between 32 and 1120: 0.5 gives 576, so the
  // 96-pixel panel starts at 528. The ends are limited so that each window keeps 128 pixels: the
  // panel starts at 160 at the least and at 1120 - 128 - 96 = 896 at the most.
  const std::vector<Case> cases{
      {0.0, 160},
      {1.0, sat - 128 - w},
      {0.5, static_cast<std::int32_t>(std::lround((sat - 32) * 0.5 + 32.0)) - w / 2},
  };
  for (const Case& c : cases) {
    GameAppAccess::wide_split(app) = c.fraction;
    app.relayout_map_windows();
    EXPECT_EQ(app.panel_geometry(1).x_sat, c.panel_x) << c.fraction;
    EXPECT_EQ(app.split(), c.panel_x + w);
    EXPECT_EQ(app.window_rect(1), (render::Rect{32, 16, c.panel_x - 32, app.layout().map_view.h}));
    EXPECT_EQ(app.window_rect(0).x, c.panel_x + w);
    EXPECT_EQ(app.window_rect(0).x + app.window_rect(0).w, sat);
    EXPECT_EQ(app.layout().map_view, app.window_rect(0));
  }
  const PanelGeometry g = app.panel_geometry(1);
  EXPECT_EQ(g.column, app.split() - 48);
  EXPECT_EQ(g.stage, 2);
  EXPECT_TRUE(g.trim_fast_edge && g.bmp && g.wide_box);
  EXPECT_EQ(app.column_shift(0), g.x_sat + kSatBoxRight[1]);
  EXPECT_EQ(app.column_shift(2), std::nullopt);
}

TEST(MapLayout, NarrowModernDualCentresWindowOnesPanel) {
  MapScreen s({1280, 960}, 2, {3, 3, 1});
  GameApp& app = s.app();
  // A map area too narrow for two windows of 128 pixels beside a 160-pixel panel.
  GameAppAccess::layout(app).satellite_x = 400;
  // From 32 to 400 there are 368 pixels; less the panel, 208 remain, under the 256 that two
  // windows need. Each gets 104 whatever the fraction, and the split is 32 + 160 + 104 = 296.
  for (const double fraction : {0.0, 0.3, 1.0}) {
    GameAppAccess::wide_split(app) = fraction;
    EXPECT_EQ(app.split(), 32 + 160 + (368 - 160) / 2) << fraction;
  }
}

TEST(MapLayout, ClassicSplitIsFixedAndWindowOneFollowsWindowTwosStage) {
  MapScreen s({640, 480}, 2, {1, 1, 1}, true);
  GameApp& app = s.app();
  EXPECT_EQ(app.split(), 352);
  EXPECT_FALSE(app.triple_layout().has_value());
  const PanelGeometry g = app.panel_geometry(0);
  EXPECT_FALSE(g.trim_fast_edge || g.bmp || g.wide_box);
  GameAppAccess::triple(app) = true;
  for (const auto& [stage, left] : std::vector<std::pair<int, std::int32_t>>{{1, 80}, {2, 128}, {3, 192}}) {
    // No re-layout follows: the rectangles are worked out from the current stage. Window 2 has no
    // map width at any stage (80 - 32 - 48 = 0), so window 1 starts right after window 2's panel.
    GameAppAccess::views(app)[2].stage = stage;
    EXPECT_EQ(app.window_rect(1).x, left) << stage;
    EXPECT_EQ(app.window_right_edge(2), left);
    EXPECT_EQ(app.window_rect(2), (render::Rect{32, 16, left - 32 - (stage == 1 ? 48 : stage == 2 ? 96 : 160),
                                                 app.layout().map_view.h}));
  }
  const render::MapViewport v = app.window_viewport(1);
  EXPECT_FALSE(v.pixel_clip || v.world_edge || v.portal_tunnels);
}

TEST(MapLayout, CameraLimitsCutAtTheBottomRowButTheDrawingRectangleStaysWhole) {
  MapScreen s({1280, 960}, 1);
  GameApp& app = s.app();
  const ui::MapScreenLayout& l = app.layout();
  const render::Rect r = app.window_rect(0);
  ASSERT_GT(r.y + r.h, l.bottom_row.y) << "the map view reaches below the bottom row on wide canvases";
  const render::Rect cut = app.limit_rect(r);
  EXPECT_EQ(cut, (render::Rect{r.x, r.y, r.w, l.bottom_row.y - r.y}));
  // A rectangle that starts below the bottom row gets height 0, not a negative one.
  EXPECT_EQ(app.limit_rect({0, l.bottom_row.y + 5, 10, 10}).h, 0);
  EXPECT_EQ(app.limit_rect({0, 0, 10, 10}), (render::Rect{0, 0, 10, 10}));

  EXPECT_EQ(app.bounds(), render::camera_bounds({cut.w, cut.h}, 1));
  EXPECT_EQ(app.window_bounds(0), render::camera_limits(cut, 1, {true, std::nullopt}));
  const render::MapViewport v = app.window_viewport(0);
  EXPECT_EQ(v.redraw, r);
  EXPECT_EQ(v.origin, (render::Point{32, r.y}));
  EXPECT_TRUE(v.pixel_clip && v.world_edge && v.portal_tunnels);
  EXPECT_EQ(app.map_window_viewport(0), v);
  EXPECT_EQ(app.map_window_rect(0), r);
}

TEST(MapLayout, ViewAtSkipsTheBottomBarAndWindowColumnsAreOnlyForSecondaryWindows) {
  MapScreen s({1280, 960}, 2);
  GameApp& app = s.app();
  const ui::MapScreenLayout& l = app.layout();
  const render::Rect r0 = app.window_rect(0);
  const render::Rect r1 = app.window_rect(1);
  EXPECT_EQ(app.view_at({r0.x + 5, l.bottom_row.y + 2}), std::nullopt);
  EXPECT_EQ(app.view_at({r0.x + 5, r0.y + 5}), 0);
  EXPECT_EQ(app.view_at({r1.x + 5, r1.y + 5}), 1);
  EXPECT_EQ(app.view_at({5, 100}), std::nullopt);
  EXPECT_EQ(app.window_column(0), (render::Rect{0, 0, 0, 0}));
  EXPECT_EQ(app.window_column(2), (render::Rect{0, 0, 0, 0}));
  const PanelGeometry g = app.panel_geometry(1);
  // The column spans window 1's panel, from its left edge to the split, and runs from y = 16 down
  // to the canvas bottom.
  EXPECT_EQ(app.window_column(1), (render::Rect{g.x_sat, 16, app.split() - g.x_sat, 960 - 16}));
}

TEST(MapLayout, ThirdViewThatNoLongerFitsClosesOnceAndTheViewsMoveRight) {
  const testing::LogSetting levels("app=info", log::Level::info);
  MapScreen s({1600, 900}, 3);
  GameApp& app = s.app();
  ASSERT_EQ(app.map_views(), 3);
  auto& views = GameAppAccess::views(app);
  views[0].step = 7;
  views[1] = MapWindowView{{10, 20, {4, 2}}, 2, true, 9, 1, 2, 5, 3};
  views[2] = MapWindowView{{30, 40, {}}, 1, false, 4, 1, 1, 6, 11};
  GameAppAccess::zoom_level(app) = {1, 2};
  auto& overlays = GameAppAccess::overlays(app);
  overlays[0].set_kind(render::OverlayKind::demand);
  overlays[1].set_kind(render::OverlayKind::catchment);
  overlays[2].set_kind(render::OverlayKind::material);

  const testing::LogCapture log;
  // The canvas changes without a frame, whose full drawing would fit the views itself.
  s.d.set_canvas_size({1200, 900});
  app.set_canvas({1200, 900});
  app.relayout_map_windows();
  app.relayout_map_windows();
  // 1008 is 1200 less the left edge 32 and window 0's panel 160. The panels of windows 1 and 2
  // still come off that, which leaves less than the required 960. The second re-layout finds two
  // views and logs nothing more.
  EXPECT_EQ(log.count("three map views no longer fit (1008 pixels for the map views): the rightmost closes"), 1u);
  EXPECT_EQ(app.map_views(), 2);
  EXPECT_TRUE(GameAppAccess::full_redraw(app));
  // Window 0 takes over view 1 except for the last value: it keeps its own step 7 instead of 3.
  MapWindowView moved{{10, 20, {4, 2}}, 2, true, 9, 1, 2, 5, 7};
  EXPECT_EQ(views[0], moved);
  // Window 1's camera is clamped into its new bounds by the re-layout.
  const MapWindowView third{{30, 40, {}}, 1, false, 4, 1, 1, 6, 11};
  EXPECT_EQ(views[1].camera, render::clamp_camera(third.camera, app.window_bounds(1)));
  // Put back unclamped so that the remaining members can be compared in one go.
  views[1].camera = third.camera;
  EXPECT_EQ(views[1], third);
  EXPECT_EQ(GameAppAccess::zoom_level(app), (ui::MapZoom{2, 1}));
  EXPECT_EQ(app.map_zoom(), 2);
  EXPECT_EQ(app.map_magnify(), 1);
  // Window 0's camera in use is held apart from views[0]: this one is clamped, while views[0]
  // still has the camera as it was moved.
  EXPECT_EQ(GameAppAccess::camera(app), render::clamp_camera(moved.camera, app.bounds()));
  // The overlays move with their windows.
  EXPECT_EQ(overlays[0].kind(), render::OverlayKind::catchment);
  EXPECT_EQ(overlays[1].kind(), render::OverlayKind::material);
}

TEST(MapLayout, ViewCutShortensTheMapViewAboveTheBottomRow) {
  MapScreen s({640, 480}, 1);
  GameApp& app = s.app();
  const std::int32_t h = app.layout().map_view.h;
  GameAppAccess::view_cut(app) = 40;
  app.relayout_map_windows();
  EXPECT_EQ(app.layout().map_view.h, h - 40);
  // A cut larger than the view stops at height 0.
  GameAppAccess::view_cut(app) = 10000;
  EXPECT_EQ(app.compute_layout().map_view.h, 0);
}

TEST(MapLayout, CameraChangedClampsTheWindowsCameraAndMarksTheMap) {
  MapScreen s({1280, 960}, 2);
  GameApp& app = s.app();
  GameAppAccess::views(app)[1].camera = {500, 500, {}};
  app.camera_changed(1, false);
  EXPECT_EQ(GameAppAccess::views(app)[1].camera, render::clamp_camera({500, 500, {}}, app.window_bounds(1)));
  GameAppAccess::camera(app) = {-20, -20, {}};
  app.camera_changed(0, true);
  EXPECT_EQ(GameAppAccess::camera(app), render::clamp_camera({-20, -20, {}}, app.bounds()));
  EXPECT_EQ(code::overlay, 502);
}

}  // namespace
}  // namespace vlk::app

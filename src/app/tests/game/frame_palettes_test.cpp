/*
 * Checks two things the app derives for a frame: which palettes apply to which canvas areas, and
 * which canvas point a pointer position in the window stands for. The palette tests run one frame
 * so that the desktop and the title flow exist, then write private state through GameAppAccess and
 * ask palette_layers() again, with no further frame in between. The mapping tests need no app:
 * they fill a PointerMapping by hand and compare window_to_canvas() with fixed points or with the
 * render functions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include <vlk/app/app_fixtures.hpp>

namespace vlk::app {
namespace {

using fixtures::AppDriver;

// Dereferences the desktop pointer unchecked, so a frame must have run on the driver before this
// is called.
ui::Desktop& desk(GameApp& app) { return *GameAppAccess::desktop(app); }

ui::ResolvedMessage some_message() {
  ui::ResolvedMessage m;
  m.title = "SPEAKER 33";
  m.lines = {"A LINE"};
  return m;
}

TEST(FramePalettes, TitleScreenShowsTheTitlePaletteWithoutWindow) {
  AppDriver d;
  d.frame();
  const GameApp::PaletteLayers layers = d.app().palette_layers();
  EXPECT_EQ(layers.screen, (PaletteChoice{"PLTI.COL", 3}));
  EXPECT_FALSE(layers.window.has_value());
  EXPECT_FALSE(layers.window_palette.has_value());
  EXPECT_TRUE(layers.window_areas.empty());
  EXPECT_EQ(layers.outside_percent, 100);
  EXPECT_EQ(d.app().palette(), (PaletteChoice{"PLTI.COL", 3}));
}

TEST(FramePalettes, OverrideAddsTheDialogAreaAndDimsTheRest) {
  AppDriver d(Settings{}, {1280, 960});
  d.frame();
  GameApp& app = d.app();
  const PaletteChoice news{"NEWS0007.PAL", PaletteChoice::kPalFile};
  // The accessor gives a reference into the app; palette_layers() reads the override when called,
  // so no frame is needed for it to count.
  GameAppAccess::palette_override(app) = news;
  GameApp::PaletteLayers layers = app.palette_layers();
  EXPECT_EQ(layers.screen, (PaletteChoice{"PLTI.COL", 3}));
  EXPECT_EQ(layers.window, news);
  // On the title screen the dialog area starts at the origin with the classic size, although this
  // canvas is 1280x960.
  EXPECT_EQ(layers.window_areas, (std::vector<render::Rect>{{0, 0, 640, 480}}));
  EXPECT_EQ(layers.outside_percent, 50);
  EXPECT_EQ(app.palette(), news);

  // On the map screen the dialog area is the layout's.
  GameAppAccess::screen(app) = Screen::map;
  // Writing the screen field alone leaves the layout as it was; the dialog area has to be computed
  // for the map screen. It comes out centred: (1280 - 640) / 2 = 320 and (960 - 480) / 2 = 240.
  app.relayout_map_windows();
  layers = app.palette_layers();
  EXPECT_EQ(layers.window_areas, (std::vector<render::Rect>{app.layout().dialog_area}));
  EXPECT_EQ(app.layout().dialog_area, (render::Rect{320, 240, 640, 480}));

  // The intro's cover: with an edge fill the whole canvas joins, without one the rest goes black.
  GameAppAccess::intro_outside(app) = true;
  GameAppAccess::outside_edge_fill(app) = true;
  layers = app.palette_layers();
  // Stops the test here on a wrong count, because the next check indexes the vector.
  ASSERT_EQ(layers.window_areas.size(), 2u);
  EXPECT_EQ(layers.window_areas[0], (render::Rect{0, 0, 1280, 960}));
  EXPECT_EQ(layers.outside_percent, 50);
  GameAppAccess::outside_edge_fill(app) = false;
  layers = app.palette_layers();
  EXPECT_EQ(layers.window_areas.size(), 1u);
  EXPECT_EQ(layers.outside_percent, 0);
}

TEST(FramePalettes, TitleMessageBoxAddsWindow24sRectangle) {
  AppDriver d;
  d.frame();
  GameApp& app = d.app();
  GameAppAccess::flow(app).show_message(desk(app), some_message());
  ASSERT_TRUE(GameAppAccess::flow(app).message_open());
  GameAppAccess::palette_override(app) = PaletteChoice{"NEWS0007.PAL", PaletteChoice::kPalFile};
  const render::Point at = GameAppAccess::flow(app).message_origin();
  const GameApp::PaletteLayers layers = app.palette_layers();
  // The vectors compare in order: the dialog area comes first, the message box second, placed at
  // the origin the flow reports.
  EXPECT_EQ(layers.window_areas,
            (std::vector<render::Rect>{{0, 0, 640, 480},
                                       {at.x, at.y, static_cast<std::int32_t>(ui::fixtures::kMessageWindowWidth),
                                        static_cast<std::int32_t>(ui::fixtures::kMessageWindowHeight)}}));
}

TEST(FramePalettes, TableWithoutTheMessageBoxKeepsItsAreaInTheScreenPalette) {
  const testing::LogSetting levels("app=debug", log::Level::debug);
  AppDriver d;
  d.frame();
  GameApp& app = d.app();
  GameAppAccess::flow(app).show_message(desk(app), some_message());
  ASSERT_TRUE(GameAppAccess::flow(app).message_open());
  // The open box stays; the table in force from now on ends before window 24.
  ui::fixtures::FmtText short_text;
  short_text.pad_to(10);
  const formats::T6Fmt short_fmt = short_text.read();
  // The table is passed by address, so short_fmt is a named local that lives through the query
  // below.
  desk(app).set_texts(&short_fmt, &d.kit().dial, &d.kit().pname);
  GameAppAccess::palette_override(app) = PaletteChoice{"NEWS0007.PAL", PaletteChoice::kPalFile};
  // Capturing starts after the box is open and the table swapped, so the counts cover
  // palette_layers() alone.
  const testing::LogCapture log;
  const GameApp::PaletteLayers layers = app.palette_layers();
  EXPECT_EQ(layers.window_areas, (std::vector<render::Rect>{{0, 0, 640, 480}}));
  EXPECT_EQ(log.count("message box size unknown ("), 1u);
  EXPECT_EQ(log.count("): its area keeps the screen palette"), 1u);
}

// Builds a mapping without zoom or focus view. The scale is an integer division of the widths,
// 1280 / 640 = 2, with max() keeping a zero width from dividing by zero. The height is not looked
// at, so dest must be the same multiple of logical on both axes.
PointerMapping plain(render::Size logical, render::Rect dest) {
  PointerMapping m;
  m.where = {logical, dest, dest.w / std::max(logical.w, 1), false};
  return m;
}

TEST(WindowToCanvas, MapsFloorsAndClampsWindowPositions) {
  const PointerMapping m = plain({640, 480}, {0, 0, 640, 480});
  const PointerMapping scaled = plain({640, 480}, {100, 50, 1280, 960});
  // Converting NaN or a float beyond the 32-bit range to an integer is undefined in C++, so the
  // last cases require the mapping to deal with such values before any cast.
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    const PointerMapping* mapping;
    float x;
    float y;
    render::Point canvas;
  };
  // The doubled cases floor first, then take off the offset and halve: 53.9 becomes 53, less 50 is
  // 3, which gives row 1. For the last pixel 1379 - 100 = 1279 gives column 639, and 1009 - 50 =
  // 959 gives row 479.
  const std::vector<Case> cases{
      {"inside", &m, 10.7f, 20.2f, {10, 20}},
      {"minus a half floors to -1, column 0", &m, -0.5f, 5.0f, {0, 5}},
      {"beyond the canvas", &m, 700.0f, 481.0f, {639, 479}},
      {"doubled with an offset", &scaled, 101.0f, 53.9f, {0, 1}},
      {"doubled, last pixel", &scaled, 1379.9f, 1009.9f, {639, 479}},
      {"left of and above a doubled canvas", &scaled, 99.9f, 0.0f, {0, 0}},
      {"beyond the 32-bit range", &m, 1e20f, -1e20f, {639, 0}},
      {"infinite", &m, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), {0, 479}},
      {"NaN", &m, nan, nan, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(window_to_canvas(*c.mapping, c.x, c.y), c.canvas) << c.what;
  }
}

TEST(WindowToCanvas, DialogZoomMapsTheEnlargedCopyBackToItsSource) {
  PointerMapping m = plain({1280, 960}, {0, 0, 1280, 960});
  // Source rectangle, enlarged copy, factor. The point (260, 185) lies 10 pixels into the copy on
  // both axes, so 5 into the source: (305, 205). The copy's last pixel (449, 274) comes back to
  // the source's last pixel (399, 249).
  m.dialog_zoom = render::DialogZoom{{300, 200, 100, 50}, {250, 175, 200, 100}, 2};
  EXPECT_EQ(window_to_canvas(m, 260.0f, 185.0f), (render::Point{305, 205}));
  EXPECT_EQ(window_to_canvas(m, 449.0f, 274.0f), (render::Point{399, 249}));
  // Outside the enlarged copy a point stays where it is.
  EXPECT_EQ(window_to_canvas(m, 100.0f, 100.0f), (render::Point{100, 100}));
}

TEST(WindowToCanvas, FocusViewGoesThroughTheFocusPresentation) {
  PointerMapping m = plain({1280, 960}, {0, 0, 1280, 960});
  const render::FocusView view{{320, 240, 640, 480}, {640, 480}};
  m.focus_view = view;
  m.focus = render::focus_presentation({1280, 960}, view);
  // A zoom is set together with the focus view, yet the expected points come from
  // focus_to_canvas() alone.
  m.dialog_zoom = render::DialogZoom{{0, 0, 10, 10}, {0, 0, 20, 20}, 2};
  for (const render::Point p : {render::Point{0, 0}, render::Point{640, 480}, render::Point{1279, 959},
                                render::Point{-40, 2000}}) {
    EXPECT_EQ(window_to_canvas(m, static_cast<float>(p.x), static_cast<float>(p.y)),
              render::focus_to_canvas(m.focus, view, p));
  }
  // The 640x480 view fills the 1280x960 window at factor 2, so 640 / 2 + 320 = 640 and 480 / 2 +
  // 240 = 480: the centre maps to itself, and the window's origin to the view's corner.
  EXPECT_EQ(window_to_canvas(m, 640.0f, 480.0f), (render::Point{640, 480}));
  EXPECT_EQ(window_to_canvas(m, 0.0f, 0.0f), (render::Point{320, 240}));
}

TEST(WindowToCanvas, AnyPresentationMapsPointsInsideItsDestinationLikeThePresentation) {
  // The fixed seed repeats the same cases on each run, so the case number in a failure message can
  // be reached again.
  std::mt19937 rng(20261217);
  std::uniform_int_distribution<int> scale_of(1, 4);
  std::uniform_int_distribution<int> side(1, 700);
  std::uniform_int_distribution<int> offset(-300, 300);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int i = 0; i < 500; ++i) {
    const int k = scale_of(rng);
    const render::Size logical{side(rng), side(rng)};
    // A whole multiple of the logical size on both axes, so that the division in plain() gives
    // back k.
    const render::Rect dest{offset(rng), offset(rng), logical.w * k, logical.h * k};
    const PointerMapping m = plain(logical, dest);
    const float x = static_cast<float>(dest.x) + unit(rng) * static_cast<float>(dest.w);
    const float y = static_cast<float>(dest.y) + unit(rng) * static_cast<float>(dest.h);
    // Offsets may be negative, so this has to floor: -10.5 belongs to pixel -11, while a cast
    // alone would give -10.
    const render::Point window{static_cast<std::int32_t>(std::floor(x)), static_cast<std::int32_t>(std::floor(y))};
    // Float rounding can bring x up to dest.x + dest.w, one past the last column, hence the clamp
    // on the expected point.
    const render::Point expected = render::clamp_to_logical(m.where, render::window_to_logical(m.where, window));
    ASSERT_EQ(window_to_canvas(m, x, y), expected) << "case " << i << " scale " << k << " at " << x << "," << y;
    ASSERT_GE(expected.x, 0);
    ASSERT_LT(expected.x, logical.w);
  }
}

}  // namespace
}  // namespace vlk::app

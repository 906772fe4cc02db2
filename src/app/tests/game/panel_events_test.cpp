/*
 * Drives the side panels of the map screen with numeric button codes and checks the state, the
 * windows and the pixels that result. A test sets up a PanelScreen with a canvas size and a number
 * of views, sends codes through panel_event, and reads the app back through GameAppAccess. Each
 * window has its own codes for the same button: 147 for window 0 is 200 for window 1 and 1939 for
 * window 2, offsets of 53 and 1792 that the other panel buttons share. What a code does also
 * depends on the classic or modern layout and on how many views fit. The last tests call
 * draw_panel directly and look at single columns.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include <vlk/ui/map_screen.hpp>

#include "game_kit.hpp"

namespace vlk::app {
namespace {

// The map screen with its views, its canvas's pixels and the panel stages.
struct PanelScreen : game_kit::ViewsScreen {
  using ViewsScreen::ViewsScreen;
  // Returns the app's own framebuffer and not a copy, so tests can paint marker colours into it
  // before a redraw.
  render::Framebuffer8& canvas() { return GameAppAccess::canvas(app()); }
  // Copies the canvas row by row into one vector, which stays unchanged when the app draws again
  // and can be compared with a later copy.
  std::vector<std::uint8_t> pixels() {
    std::vector<std::uint8_t> out;
    for (std::int32_t y = 0; y < canvas().height(); ++y) {
      const auto row = canvas().row(y);
      out.insert(out.end(), row.begin(), row.end());
    }
    return out;
  }
  // The panel stage of a window, with the screen drawn anew.
  void set_stage(int w, int stage) {
    // Both fields are set so that no earlier stage is remembered. The redraw has to follow, or a
    // snapshot taken afterwards would still show the old stage.
    view(w).stage = view(w).last_stage = stage;
    GameAppAccess::draw_full_map_screen(app());
  }
  bool menu_open() { return GameAppAccess::game_windows(app()).contains("overlay_menu"); }
};

// Three views fit beside three large panels from 1472 pixels on.
constexpr render::Size kWide{1600, 900};

// Stages run from 1 to 3. 147, 200 and 1939 go one down, 149, 202 and 1941 one up, and a click at
// the bound is still accepted but changes nothing.
TEST(PanelEvent, StageClicksChangeOnlyWithinTheirBounds) {
  struct Case {
    int window;
    std::uint16_t code;
    int stage;
    int after;
  };
  const std::vector<Case> cases{
      {0, 147, 1, 1}, {0, 149, 3, 3}, {0, 147, 3, 2},     {1, 200, 1, 1},     {1, 202, 3, 3},
      {1, 200, 3, 2}, {2, 1939, 1, 1}, {2, 1941, 3, 3},   {2, 1941, 1, 2},    {1, 201, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "window " << c.window << " code " << c.code << " stage " << c.stage);
    PanelScreen s(kWide, 3);
    s.set_stage(c.window, c.stage);
    ASSERT_EQ(s.app().map_views(), 3);
    const std::vector<std::uint8_t> before = s.pixels();
    EXPECT_TRUE(s.app().panel_event(c.code));
    EXPECT_EQ(s.view(c.window).stage, c.after);
    const bool changed = c.after != c.stage;
    // Window 0's stage moves the whole layout; the other panels are drawn again at once.
    EXPECT_EQ(GameAppAccess::full_redraw(s.app()), changed && c.window == 0);
    // Window 0 only raises the flag for a full redraw, so its pixels are still the old ones here;
    // the panels of windows 1 and 2 have already been painted by the event.
    EXPECT_EQ(s.pixels() != before, changed && c.window != 0);
  }
}

// In the modern layout 154 switches between one and two views and 155 opens the overlay menu. In
// the classic layout 154 means two views and 155 means one, so a repeated click leaves the count
// as it is.
TEST(PanelEvent, ViewButtonsFollowTheCanvas) {
  struct Case {
    bool classic;
    int views;
    std::uint16_t code;
    int views_after;
    bool overlay_menu;
  };
  const std::vector<Case> cases{
      {false, 1, 154, 2, false}, {false, 2, 154, 1, false}, {false, 1, 155, 1, true}, {false, 2, 155, 2, true},
      {true, 1, 154, 2, false},  {true, 2, 154, 2, false},  {true, 2, 155, 1, false}, {true, 1, 155, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "classic " << c.classic << " views " << c.views << " code " << c.code);
    PanelScreen s({640, 480}, c.views, c.classic);
    ASSERT_EQ(s.app().map_views(), c.views);
    EXPECT_TRUE(s.app().panel_event(c.code));
    EXPECT_EQ(s.app().map_views(), c.views_after);
    EXPECT_EQ(s.menu_open(), c.overlay_menu);
  }
}

TEST(PanelEvent, WindowButtonsOpenTheirWindowForThatPanel) {
  struct Case {
    std::uint16_t code;
    const char* window;
    int panel_window;
  };
  const std::vector<Case> cases{
      {150, "display_mode", 0}, {204, "view_rotate", 1}, {1944, "view_level", 2}, {206, "online_codes", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    PanelScreen s(kWide, 3);
    formats::IndexedImage online;
    online.width = 100;
    online.height = 50;
    online.pixels.assign(100u * 50u, 9);
    s.g.d.kit().pictures.add("ONLINE.256", online);
    // The 9 is a value that none of the three panels has. It shows whether the event stored its
    // window: 204 turns it into 1, while 206 must leave it alone.
    GameAppAccess::panel_window(s.app()) = 9;
    EXPECT_TRUE(s.app().panel_event(c.code));
    EXPECT_TRUE(GameAppAccess::game_windows(s.app()).contains(c.window));
    EXPECT_EQ(GameAppAccess::panel_window(s.app()), c.panel_window);
  }
}

// Both loops work on the same screen. The split climbs from 352 until 448 holds it, and the way
// down starts from there and ends at 320.
TEST(PanelEvent, ClassicSplitMovesBy32Within320To448) {
  PanelScreen s({640, 480}, 2, true);
  GameApp& app = s.app();
  ASSERT_EQ(app.split(), 352);
  for (const std::int32_t expected : {384, 416, 448, 448}) {
    EXPECT_TRUE(app.panel_event(208));
    EXPECT_EQ(app.split(), expected);
  }
  for (const std::int32_t expected : {416, 384, 352, 320, 320}) {
    EXPECT_TRUE(app.panel_event(207));
    EXPECT_EQ(app.split(), expected);
  }
  // The split is one border seen from both sides: the left edge of window 0 and the right edge of
  // window 1.
  EXPECT_EQ(app.window_rect(0).x, 320);
  EXPECT_EQ(app.window_right_edge(1), 320);
}

// The modern layout reads the same codes by what fits. With three views 207 closes the third, with
// two it opens one if there is room, and otherwise it shifts the panel. 208 opens the overlay menu
// here, where the classic layout moves the split.
TEST(PanelEvent, ModernSplitButtonsOpenAndCloseTheThirdViewOrMoveThePanel) {
  {
    SCOPED_TRACE("three views: window 1's and window 2's -1 close the third");
    for (const std::uint16_t code : {std::uint16_t{207}, std::uint16_t{1946}}) {
      // A new screen for each code, because the first one has already closed the third view.
      PanelScreen s(kWide, 3);
      ASSERT_EQ(s.app().map_views(), 3);
      EXPECT_TRUE(s.app().panel_event(code));
      EXPECT_EQ(s.app().map_views(), 2);
    }
  }
  {
    SCOPED_TRACE("two views where three fit: the third opens");
    PanelScreen s(kWide, 2);
    EXPECT_TRUE(s.app().panel_event(207));
    EXPECT_EQ(s.app().map_views(), 3);
  }
  {
    SCOPED_TRACE("two views where three do not fit: window 1's panel moves 32 pixels left");
    PanelScreen s({1024, 768}, 2);
    const std::int32_t x = s.app().panel_geometry(1).x_sat;
    const std::int32_t split = s.app().split();
    EXPECT_TRUE(s.app().panel_event(207));
    EXPECT_EQ(s.app().map_views(), 2);
    EXPECT_EQ(s.app().panel_geometry(1).x_sat, x - 32);
    // The split has to move along with the panel, or a gap or an overlap of 32 pixels would appear
    // between the views.
    EXPECT_EQ(s.app().window_rect(0).x, split - 32);
  }
  {
    SCOPED_TRACE("+1 opens the overlay menu of that window");
    PanelScreen s({1024, 768}, 2);
    EXPECT_TRUE(s.app().panel_event(208));
    EXPECT_TRUE(s.menu_open());
    EXPECT_EQ(GameAppAccess::panel_window(s.app()), 1);
    EXPECT_EQ(s.app().map_views(), 2);
  }
}

// A click to the right adds the step to cell_x, a click up takes twice the step from cell_y. With
// step 3 the camera goes from (20, 40) to (23, 40) and then to (23, 34); the centre button leaves
// it there.
TEST(PanelEvent, PadMovesEachWindowByItsStep) {
  struct Case {
    int window;
    std::uint16_t step_up;
    std::uint16_t right;
    std::uint16_t up;
    std::uint16_t centre;
  };
  const std::vector<Case> cases{
      {0, 230, 54, 56, 53},
      {1, 232, 216, 218, 215},
      {2, 2022, 1846, 1848, 1845},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    PanelScreen s(kWide, 3);
    GameApp& app = s.app();
    // Step 1 -> 3 with the window's own step buttons.
    EXPECT_TRUE(app.panel_event(c.step_up));
    EXPECT_TRUE(app.panel_event(c.step_up));
    ASSERT_EQ(s.view(c.window).step, 3);
    // A reference to the live camera, so the checks below see each move. Window 0 keeps its camera
    // in the app itself, the other windows keep theirs in their view.
    render::Camera& camera =
        c.window == 0 ? GameAppAccess::camera(app) : GameAppAccess::views(app)[static_cast<std::size_t>(c.window)].camera;
    camera = render::Camera{};
    camera.cell_x = 20;
    camera.cell_y = 40;
    app.camera_changed(c.window, false);
    // Copied after camera_changed, which may adjust the position. The two asserts make sure that
    // there is room for the moves, so that an edge of the map can't shorten them.
    const render::Camera start = camera;
    ASSERT_EQ(start.cell_x, 20);
    ASSERT_GE(start.cell_y, 6);
    // Returns the cameras by value, with the window number as index. The copy taken before the
    // moves is therefore independent of them.
    const auto cameras = [&] {
      return std::array<render::Camera, 3>{GameAppAccess::camera(app), s.view(1).camera, s.view(2).camera};
    };
    const std::array<render::Camera, 3> others = cameras();

    EXPECT_TRUE(app.panel_event(c.right));
    EXPECT_EQ(camera.cell_x, start.cell_x + 3);
    EXPECT_EQ(camera.cell_y, start.cell_y);
    EXPECT_TRUE(app.panel_event(c.up));
    EXPECT_EQ(camera.cell_x, start.cell_x + 3);
    EXPECT_EQ(camera.cell_y, start.cell_y - 6);
    EXPECT_TRUE(app.panel_event(c.centre));
    EXPECT_EQ(camera.cell_x, start.cell_x + 3);
    EXPECT_EQ(camera.cell_y, start.cell_y - 6);
    // The other windows stayed where they were.
    const std::array<render::Camera, 3> now = cameras();
    for (std::size_t w = 0; w < 3; ++w) {
      if (static_cast<int>(w) != c.window) {
        EXPECT_EQ(now[w], others[w]) << "window " << w;
      }
    }
  }
}

TEST(PanelEvent, StepsStayWithin1To99AndTheirNumberIsRedrawnOnChange) {
  struct Case {
    int window;
    std::uint16_t code;
    int step;
    int after;
  };
  const std::vector<Case> cases{
      {0, 231, 1, 1},     {0, 230, 99, 99},   {0, 230, 5, 6},     {1, 233, 1, 1}, {1, 232, 99, 99},
      {1, 233, 5, 4},     {2, 2023, 1, 1},    {2, 2022, 99, 99},  {2, 2022, 98, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "window " << c.window << " code " << c.code << " step " << c.step);
    PanelScreen s(kWide, 3);
    GameApp& app = s.app();
    // The step is written without a redraw, so the box still shows the number drawn before. If a
    // click at 99 redrew it, the pixels would change; equal pixels thus prove that nothing was
    // drawn.
    s.view(c.window).step = c.step;
    const std::int32_t right = app.window_right_edge(c.window);
    // The 15 x 13 pixels in which the step number of the panel stands, measured from the right
    // edge of the window.
    const render::Rect box{right - 28, 300, 15, 13};
    std::vector<std::uint8_t> before;
    for (std::int32_t y = box.y; y < box.y + box.h; ++y) {
      for (std::int32_t x = box.x; x < box.x + box.w; ++x) before.push_back(s.canvas().at({x, y}));
    }
    EXPECT_TRUE(app.panel_event(c.code));
    EXPECT_EQ(s.view(c.window).step, c.after);
    std::vector<std::uint8_t> after;
    for (std::int32_t y = box.y; y < box.y + box.h; ++y) {
      for (std::int32_t x = box.x; x < box.x + box.w; ++x) after.push_back(s.canvas().at({x, y}));
    }
    EXPECT_EQ(after != before, c.after != c.step);
    // Window 0's pad scrolls by its step: the scroll options take it even at a bound.
    if (c.window == 0) {
      EXPECT_EQ(GameAppAccess::scroll_options(app).step, c.after);
    }
  }
}

// The same code is sent before and after the screen is switched by hand, so the refusal comes from
// the screen and not from the code. 300 belongs to no button and is refused on the map as well.
TEST(PanelEvent, PictureButtonIsAPanelEventOnlyOnTheMapScreen) {
  PanelScreen s({640, 480});
  GameApp& app = s.app();
  EXPECT_TRUE(app.panel_event(66));
  GameAppAccess::screen(app) = Screen::title;
  EXPECT_FALSE(app.panel_event(66));
  EXPECT_FALSE(app.panel_event(147));
  GameAppAccess::screen(app) = Screen::map;
  EXPECT_FALSE(app.panel_event(300));
  // Window 1's codes mean nothing without the dual view.
  EXPECT_FALSE(app.panel_event(200));
}

// Walks through the codes up to 2099, past the highest one used in this program part, 2023. Each
// of the three windows must have 23 codes that can be decoded, 69 in all; a new button changes
// that number.
TEST(ToolPanel, AcceptsEveryPanelCodeButFastForward) {
  PanelScreen s(kWide, 3);
  GameApp& app = s.app();
  int decodable = 0;
  for (std::uint32_t code = 1; code < 2100; ++code) {
    const auto c = static_cast<std::uint16_t>(code);
    const std::optional<PanelAction> action = decode_panel_event(c, true, true);
    if (!action) {
      // Codes of an open window's panel part (the vehicle panel's) are accepted too.
      const bool reported = GameAppAccess::game_windows(app).panel_reports(c);
      EXPECT_EQ(app.tool_panel_accepts(c), c == code::overlay || reported) << code;
      continue;
    }
    ++decodable;
    // 209 and 1948 are the same button in windows 1 and 2, at the usual offsets from 156. They are
    // checked once more by number below, in case decoding and acceptance went wrong together.
    const bool fast_forward = action->kind == PanelAction::Kind::button && action->arg == 156;
    EXPECT_EQ(app.tool_panel_accepts(c), !fast_forward) << code;
  }
  EXPECT_EQ(decodable, 3 * 23);
  for (const std::uint16_t ff : {std::uint16_t{156}, std::uint16_t{209}, std::uint16_t{1948}}) {
    EXPECT_FALSE(app.tool_panel_accepts(ff)) << ff;
  }

  // A forwarded fast-forward button starts nothing; another forwarded code is carried out.
  app.window_context().tool_panel_event(156);
  EXPECT_FALSE(app.fast_forward());
  app.window_context().tool_panel_event(1946);
  EXPECT_EQ(app.map_views(), 2);

  GameAppAccess::screen(app) = Screen::title;
  EXPECT_FALSE(app.tool_panel_accepts(147));
}

// The lower panel pictures with each row in its own colour (row + 1), so that stretching shows.
void stripe_lower_panels(fixtures::AppKit& kit) {
  const std::array<std::pair<const char*, std::uint32_t>, 3> pictures{
      {{"MENUSATA.256", 48}, {"MENUSATB.256", 96}, {"MENUSATC.256", 160}}};
  for (const auto& [name, width] : pictures) {
    formats::IndexedImage image;
    image.width = width;
    image.height = 216;
    image.pixels.resize(width * 216u);
    for (std::uint32_t y = 0; y < 216; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) image.pixels[y * width + x] = static_cast<std::uint8_t>(y + 1);
    }
    kit.pictures.add(name, std::move(image));
  }
}

// The lower picture starts at y = 232 and its 216 rows end at 447. On a canvas 900 high the rows
// from 448 to 899 have to be filled, and they must hold the last row's value 216.
TEST(DrawPanel, ModernSecondaryLowerPicturesReachTheCanvasBottom) {
  PanelScreen s(kWide, 3);
  GameApp& app = s.app();
  stripe_lower_panels(s.g.d.kit());
  const ui::MapScreenLayout& layout = app.layout();
  const std::int32_t bar = layout.bottom_row.y;
  // Without rows between the picture's end and the bar, the check of window 0 at the end would
  // have nothing to look at.
  ASSERT_GT(bar, 448);
  const formats::IndexedImage* bar_picture = s.g.d.kit().pictures.picture("MENURPT.256");
  ASSERT_NE(bar_picture, nullptr);
  const render::Point bar_at = layout.bottom_bar.at;
  // The bar must not be widened, since the expected colour is looked up with x - bar_at.x directly
  // in its picture.
  ASSERT_EQ(layout.bottom_bar.extra.w, 0);
  int under_bar = 0;
  for (const int w : {1, 2}) {
    SCOPED_TRACE(w);
    GameAppAccess::draw_panel(app, w, true, false);
    const std::int32_t x = app.panel_geometry(w).x_sat + 5;
    EXPECT_EQ(s.canvas().at({x, 232}), 1);
    EXPECT_EQ(s.canvas().at({x, 232 + 215}), 216);
    // Rows inserted at 216 repeat row 215 down to the canvas bottom; where the bar lies, it is
    // drawn again over the panel's column.
    const bool bar_column = x >= bar_at.x && x < bar_at.x + static_cast<std::int32_t>(bar_picture->width);
    under_bar += bar_column ? 1 : 0;
    for (std::int32_t y = 448; y < layout.screen.h; ++y) {
      const std::uint8_t expected =
          bar_column && y >= bar_at.y
              ? bar_picture->pixels[static_cast<std::size_t>(y - bar_at.y) * bar_picture->width +
                                    static_cast<std::size_t>(x - bar_at.x)]
              : std::uint8_t{216};
      ASSERT_EQ(s.canvas().at({x, y}), expected) << y;
    }
  }
  // One of the two panels stands over the bar, the other beside it.
  EXPECT_EQ(under_bar, 1);
  // Window 0's lower picture keeps its natural height.
  const std::int32_t x0 = app.panel_geometry(0).x_sat + 5;
  // 250 does not occur in the stripes, so a 250 left at y = 448 shows that the picture stopped at
  // 447.
  s.canvas().fill_rect({x0, 448, 1, bar - 448}, 250);
  GameAppAccess::draw_panel(app, 0, true, false);
  EXPECT_EQ(s.canvas().at({x0, 232 + 215}), 216);
  EXPECT_EQ(s.canvas().at({x0, 448}), 250);
}

// The column is painted with 250 down to the canvas bottom first; a stretched picture would
// overwrite it with 216.
TEST(DrawPanel, ClassicSecondaryLowerPictureIsNotStretched) {
  PanelScreen s({640, 480}, 2, true);
  GameApp& app = s.app();
  stripe_lower_panels(s.g.d.kit());
  const std::int32_t x = app.panel_geometry(1).x_sat + 5;
  s.canvas().fill_rect({x, 448, 1, 32}, 250);
  GameAppAccess::draw_panel(app, 1, true, false);
  EXPECT_EQ(s.canvas().at({x, 232 + 215}), 216);
  for (std::int32_t y = 448; y < 480; ++y) EXPECT_EQ(s.canvas().at({x, y}), 250) << y;
}

// With two views the third satellite map must stay undrawn, although the array has a place for it.
TEST(DrawPanel, SatelliteMapIsDrawnWithItsMarker) {
  PanelScreen s({1024, 768}, 2);
  const std::array<SatelliteView, 3>& sats = GameAppAccess::sats(s.app());
  for (const int w : {0, 1}) {
    SCOPED_TRACE(w);
    EXPECT_TRUE(sats[static_cast<std::size_t>(w)].drawn());
    EXPECT_TRUE(sats[static_cast<std::size_t>(w)].marker().has_value());
  }
  EXPECT_FALSE(sats[2].drawn());
}

}  // namespace
}  // namespace vlk::app

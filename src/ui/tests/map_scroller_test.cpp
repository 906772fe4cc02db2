#include <vlk/ui/map_scroller.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vlk::ui {
namespace {

using render::Camera;
using render::CameraBounds;
using render::Point;
using render::ScrollDir;

const CameraBounds kWide{{-1000, -1000}, {1000, 1000}, false};
const CameraBounds kEvenWide{{-1000, -1000}, {1000, 1000}, true};

MapScroller scroller_with(ScrollOptions o) {
  MapScroller s;
  s.set_options(o);
  return s;
}

ScrollOptions smooth() {
  ScrollOptions o = ScrollOptions::classic();
  o.smooth = true;
  return o;
}

TEST(MapScrollerTest, OptionsStartClassic) {
  const ScrollOptions o = ScrollOptions::classic();
  EXPECT_EQ(o, (ScrollOptions{false, false, false, false, 1, 480, 125, 2}));
  EXPECT_FALSE(o.any_extra());
  ScrollOptions wheel = o;
  wheel.wheel = true;
  EXPECT_TRUE(wheel.any_extra());
  ScrollOptions big = o;
  big.step = 500;
  EXPECT_EQ(scroller_with(big).options().step, 99);
  big.step = -4;
  EXPECT_EQ(scroller_with(big).options().step, 1);
}

TEST(MapScrollerTest, ScrollCodesStepOrOnlyClamp) {
  MapScroller classic;
  Camera c{10, 10, {0, 0}};
  EXPECT_TRUE(classic.scroll_code(c, 53, kEvenWide)) << "the centre key answers true without moving";
  EXPECT_EQ(c, (Camera{10, 10, {0, 0}}));
  c = {10, 11, {3, 0}};
  EXPECT_TRUE(classic.scroll_code(c, 215, kEvenWide));
  EXPECT_EQ(c, (Camera{10, 10, {3, 0}}));
  EXPECT_TRUE(classic.scroll_code(c, 216, kEvenWide));
  EXPECT_EQ(c, (Camera{11, 10, {3, 0}}));
  EXPECT_TRUE(classic.scroll_code(c, 50, kEvenWide));
  EXPECT_EQ(c, (Camera{11, 12, {3, 0}}));
  EXPECT_FALSE(classic.scroll_code(c, 210, kEvenWide));
  Camera edge{1000, 0, {0, 0}};
  EXPECT_FALSE(classic.scroll_code(edge, 216, kEvenWide)) << "at the edge";

  ScrollOptions o = smooth();
  o.step = 3;
  const MapScroller s = scroller_with(o);
  c = {10, 11, {3, 0}};
  EXPECT_FALSE(s.scroll_code(c, 218, kEvenWide)) << "held keys move the map";
  EXPECT_EQ(c, (Camera{10, 11, {3, 0}}));
  EXPECT_TRUE(s.scroll_code(c, 56, kEvenWide));
  EXPECT_EQ(c, (Camera{10, 5, {3, 0}})) << "three cell heights up, odd rows kept";
  c = {10, 11, {3, 0}};
  EXPECT_TRUE(s.scroll_code(c, 215, kEvenWide));
  EXPECT_EQ(c, (Camera{10, 11, {3, 0}}));
}

TEST(MapScrollerTest, MovementIndexCodesChangeTheStepWithinLimits) {
  struct Case {
    std::int32_t step;
    std::uint16_t code;
    int window;
    bool taken;
    std::int32_t after;
  };
  const std::vector<Case> cases{{99, 230, 0, true, 99}, {5, 230, 1, false, 5}, {1, 233, 1, true, 1},
                                {5, 231, 0, true, 4},   {5, 232, 3, true, 6},  {5, 232, 0, false, 5}};
  for (const auto& c : cases) {
    ScrollOptions o;
    o.step = c.step;
    MapScroller s = scroller_with(o);
    EXPECT_EQ(s.movement_index_code(c.code, c.window), c.taken) << c.code << " window " << c.window;
    EXPECT_EQ(s.options().step, c.after) << c.code << " window " << c.window;
  }
}

TEST(MapScrollerTest, HeldKeysCountOnlyWithSmoothScrolling) {
  MapScroller classic;
  classic.set_key_held(ScrollDir::up, true);
  EXPECT_EQ(classic.held_direction(), (Point{0, 0}));
  MapScroller s = scroller_with(smooth());
  s.set_key_held(ScrollDir::up, true);
  s.set_key_held(ScrollDir::up_right, true);
  EXPECT_EQ(s.held_direction(), (Point{1, -1}));
  s.set_key_held(ScrollDir::left, true);
  EXPECT_EQ(s.held_direction(), (Point{0, -1}));
  s.set_key_held(static_cast<ScrollDir>(9), true);
  s.release_keys();
  EXPECT_EQ(s.held_direction(), (Point{0, 0}));
  s.set_key_held(ScrollDir::down, true);
  s.set_options(ScrollOptions::classic());
  EXPECT_EQ(s.held_direction(), (Point{0, 0})) << "switching smooth scrolling off releases the keys";
}

TEST(MapScrollerTest, KeyTappedBetweenTwoUpdatesStillMovesTheMapOnce) {
  MapScroller s = scroller_with(smooth());
  Camera cam{10, 10, {0, 0}};
  s.set_key_held(ScrollDir::right, true);
  s.set_key_held(ScrollDir::right, false);
  EXPECT_EQ(s.held_direction(), (Point{0, 0}));
  EXPECT_TRUE(s.update(cam, 100, {320, 240}, true, {640, 480}, kEvenWide));
  const Camera after_tap = cam;
  EXPECT_FALSE(s.update(cam, 100, {320, 240}, true, {640, 480}, kEvenWide));
  EXPECT_EQ(cam, after_tap);
  // A focus loss in between forgets the tap.
  s.set_key_held(ScrollDir::right, true);
  s.release_keys();
  EXPECT_FALSE(s.update(cam, 100, {320, 240}, true, {640, 480}, kEvenWide));
}

TEST(MapScrollerTest, SmoothMovementFollowsSpeedAndTime) {
  struct Case {
    Point dir;
    std::int64_t ms;
    std::int32_t magnify;
    Point moved;
  };
  const std::vector<Case> cases{{{1, 0}, 100, 1, {48, 0}},   {{0, 1}, 100, 1, {0, 24}}, {{1, 0}, 600, 1, {120, 0}},
                                {{-1, 0}, 100, 2, {-24, 0}}, {{1, 1}, -5, 1, {0, 0}},   {{7, -3}, 100, 1, {48, -24}}};
  for (const auto& c : cases) {
    MapScroller s = scroller_with(smooth());
    s.set_magnify(c.magnify);
    Camera cam{10, 10, {0, 0}};
    const bool moved = s.move_smooth(cam, c.dir, c.ms, kEvenWide);
    EXPECT_EQ(cam.pixel(), (Point{320 + c.moved.x, 80 + c.moved.y})) << c.ms;
    EXPECT_EQ(moved, c.moved != Point{}) << c.ms;
  }
  // Thousandths of a pixel carry over between frames.
  ScrollOptions slow = smooth();
  slow.speed = 100;
  MapScroller s = scroller_with(slow);
  Camera cam{10, 10, {0, 0}};
  EXPECT_TRUE(s.move_smooth(cam, {1, 0}, 15, kWide));
  EXPECT_EQ(s.remainder(), (Point{500, 0}));
  s.move_smooth(cam, {1, 0}, 15, kWide);
  EXPECT_EQ(cam.pixel().x, 323);
  EXPECT_EQ(s.remainder(), (Point{0, 0}));
  s.move_smooth(cam, {1, 0}, 5, kWide);
  EXPECT_FALSE(s.move_smooth(cam, {0, 0}, 15, kWide));
  EXPECT_EQ(s.remainder(), (Point{0, 0}));
}

TEST(MapScrollerTest, WheelStepsOnWholeNotchesOrScrollsPixels) {
  MapScroller off;
  Camera cam{10, 10, {0, 0}};
  EXPECT_FALSE(off.wheel(cam, 5, 5, false, kEvenWide));

  ScrollOptions o;
  o.wheel = true;
  MapScroller s = scroller_with(o);
  EXPECT_FALSE(s.wheel(cam, 0, -0.4f, false, kEvenWide));
  EXPECT_FALSE(s.wheel(cam, 0, -0.4f, false, kEvenWide));
  EXPECT_TRUE(s.wheel(cam, 0, -0.4f, false, kEvenWide));
  EXPECT_EQ(cam, (Camera{10, 12, {0, 0}}));
  EXPECT_TRUE(s.wheel(cam, 0, 1, true, kEvenWide)) << "with shift the wheel scrolls sideways";
  EXPECT_EQ(cam, (Camera{9, 12, {0, 0}}));
  EXPECT_TRUE(s.wheel(cam, 2.5f, 0, false, kEvenWide));
  EXPECT_EQ(cam, (Camera{11, 12, {0, 0}}));
  const float bad = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(s.wheel(cam, bad, std::numeric_limits<float>::infinity(), false, kEvenWide));
  EXPECT_TRUE(s.wheel(cam, 0.5f, 0, false, kEvenWide)) << "the half notch left over completes one";
  EXPECT_EQ(cam, (Camera{12, 12, {0, 0}}));

  o.smooth = true;
  o.step = 2;
  s = scroller_with(o);
  cam = {10, 10, {0, 0}};
  EXPECT_TRUE(s.wheel(cam, 0.5f, 0.25f, false, kEvenWide));
  EXPECT_EQ(cam.pixel(), (Point{320 + 32, 80 - 8}));
}

TEST(MapScrollerTest, DraggingFollowsThePointerInStepsOrPixels) {
  MapScroller none;
  none.drag_begin({100, 100});
  EXPECT_FALSE(none.dragging());

  ScrollOptions o = smooth();
  o.drag = true;
  MapScroller s = scroller_with(o);
  s.set_magnify(2);
  Camera cam{10, 10, {0, 0}};
  s.drag_begin({100, 100});
  EXPECT_TRUE(s.drag_move(cam, {95, 100}, kEvenWide));
  EXPECT_EQ(cam.pixel(), (Point{322, 80}));
  EXPECT_EQ(s.drag_fine(), (Point{1, 0}));
  s.drag_move(cam, {94, 100}, kEvenWide);
  EXPECT_EQ(cam.pixel(), (Point{323, 80}));
  EXPECT_EQ(s.drag_fine(), (Point{0, 0}));

  o.smooth = false;
  s = scroller_with(o);
  cam = {10, 10, {0, 0}};
  s.drag_begin({100, 100});
  EXPECT_FALSE(s.drag_move(cam, {80, 90}, kEvenWide));
  EXPECT_TRUE(s.drag_move(cam, {68, 84}, kEvenWide));
  EXPECT_EQ(cam, (Camera{11, 12, {0, 0}})) << "32 pixels left and 16 up are one step each right and down";
  o.drag = false;
  s.set_options(o);
  EXPECT_FALSE(s.dragging());
  EXPECT_FALSE(s.drag_move(cam, {0, 0}, kEvenWide));
}

TEST(MapScrollerTest, EdgeDirectionHasAMarginZone) {
  struct Case {
    std::int32_t x;
    std::int32_t margin;
    std::int32_t want;
  };
  const std::vector<Case> cases{{2, 2, -1}, {3, 2, 0}, {637, 2, 1}, {636, 2, 0}, {0, -5, -1}, {1, -5, 0}, {639, -5, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(MapScroller::edge_direction({c.x, 200}, {640, 480}, c.margin), (Point{c.want, 0})) << c.x;
  }
  EXPECT_EQ(MapScroller::edge_direction({320, 478}, {640, 480}, 2), (Point{0, 1}));
}

TEST(MapScrollerTest, EdgeScrollingRepeatsAtItsInterval) {
  ScrollOptions o;
  o.edge = true;
  MapScroller s = scroller_with(o);
  Camera cam{50, 50, {0, 0}};
  std::vector<int> steps;
  for (int frame = 1; frame <= 12; ++frame) {
    if (s.update(cam, 50, {0, 200}, true, {640, 480}, kEvenWide)) steps.push_back(frame);
  }
  EXPECT_EQ(steps, (std::vector<int>{1, 4, 6, 9, 11}));
  EXPECT_EQ(cam.cell_x, 45);
  EXPECT_FALSE(s.update(cam, 50, {300, 200}, true, {640, 480}, kEvenWide));
  EXPECT_TRUE(s.update(cam, 50, {639, 479}, true, {640, 480}, kEvenWide)) << "entering the zone steps at once";
  EXPECT_EQ(cam, (Camera{46, 52, {0, 0}}));
  EXPECT_FALSE(s.update(cam, 50, {0, 200}, false, {640, 480}, kEvenWide)) << "a pointer outside the canvas";
}

TEST(MapScrollerTest, UpdateSnapsAfterSmoothScrollingAndMovesHeldKeys) {
  ScrollOptions o = smooth();
  o.edge = true;
  MapScroller s = scroller_with(o);
  Camera cam{10, 11, {5, 3}};
  s.set_key_held(ScrollDir::right, true);
  EXPECT_TRUE(s.update(cam, 100, {639, 200}, true, {640, 480}, kEvenWide));
  EXPECT_EQ(cam.pixel(), (Point{325 + 48, 91})) << "the key and the edge together still move at one speed";
  s.set_options(ScrollOptions::classic());
  EXPECT_TRUE(s.update(cam, 100, {300, 200}, true, {640, 480}, kEvenWide));
  EXPECT_EQ(cam, (Camera{11, 10, {0, 0}}));
  EXPECT_FALSE(s.update(cam, 100, {300, 200}, true, {640, 480}, kEvenWide));
}

TEST(MapScrollerTest, ZoomLadderStepsAndStops) {
  struct Case {
    MapZoom from;
    std::int32_t notches;
    std::int32_t max;
    MapZoom want;
  };
  const std::vector<Case> cases{{{2, 1}, 1, 3, {1, 1}}, {{1, 3}, 1, 3, {1, 3}},  {{1, 1}, -1, 3, {2, 1}},
                                {{1, 3}, 0, 2, {1, 2}}, {{1, 1}, 2, 3, {1, 3}},  {{2, 1}, -5, 3, {2, 1}},
                                {{1, 0}, 1, 9, {1, 2}}, {{1, 2}, 100, 0, {1, 1}}};
  for (const auto& c : cases) {
    EXPECT_EQ(step_map_zoom(c.from, c.notches, c.max), c.want) << c.from.zoom << "/" << c.from.magnify << " " << c.notches;
  }
}

TEST(MapScrollerTest, WheelNotchesKeepTheirFraction) {
  float rest = 0;
  EXPECT_EQ(take_wheel_notches(rest, 0.75f), 0);
  EXPECT_EQ(take_wheel_notches(rest, 0.75f), 1);
  EXPECT_FLOAT_EQ(rest, 0.5f);
  EXPECT_EQ(take_wheel_notches(rest, -2.0f), -1);
  EXPECT_FLOAT_EQ(rest, -0.5f);
  EXPECT_EQ(take_wheel_notches(rest, std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(rest, 0.0f);
  EXPECT_EQ(take_wheel_notches(rest, 1e30f), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(take_wheel_notches(rest, 16777216.0f), 16777216);
}

TEST(MapScrollerTest, ZoomKeepsThePointUnderTheAnchor) {
  const CameraBounds b = render::camera_bounds({512, 352}, 1);
  const Camera c{20, 20, {0, 0}};
  // Normal to x2 about (256, 176): the map point there moves to the view's corner by half.
  EXPECT_EQ(zoom_camera(c, {256, 176}, {1, 1}, {1, 2}, b, false), (Camera{24, 30, {0, 0}}));
  EXPECT_EQ(zoom_camera(c, {256, 176}, {1, 1}, {1, 2}, b, true), (Camera{24, 31, {0, 0}}));
  EXPECT_EQ(zoom_camera(c, {100, 30}, {1, 1}, {1, 3}, b, true), (Camera{22, 22, {3, 4}}));
  // Half size back to normal.
  EXPECT_EQ(zoom_camera(c, {256, 176}, {2, 1}, {1, 1}, b, false), (Camera{28, 42, {0, 0}}));
}

TEST(MapScrollerTest, ExtremePlatformValuesGiveValidCameras) {
  constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
  ScrollOptions o = smooth();
  o.drag = true;
  o.wheel = true;
  o.edge = true;
  o.speed = hi;
  o.repeat_ms = lo;
  o.edge_margin = hi;
  const CameraBounds b = render::camera_bounds({512, 352}, 1);
  const auto valid = [&](const Camera& c) {
    return c.cell_x >= b.min.x && c.cell_x <= b.max.x && c.cell_y >= b.min.y && c.cell_y <= b.max.y;
  };
  for (const bool smooth_on : {true, false}) {
    o.smooth = smooth_on;
    MapScroller s = scroller_with(o);
    s.set_magnify(hi);
    Camera cam{lo, hi, {lo, hi}};
    s.drag_begin({lo, lo});
    s.drag_move(cam, {hi, hi}, b);
    EXPECT_TRUE(valid(cam));
    s.drag_move(cam, {lo, hi}, b);
    s.wheel(cam, 3e38f, -3e38f, false, b);
    s.wheel(cam, -3e38f, 3e38f, true, b);
    EXPECT_TRUE(valid(cam));
    s.drag_end();
    s.set_key_held(ScrollDir::down_left, true);
    s.update(cam, std::numeric_limits<std::int64_t>::max(), {lo, hi}, true, {lo, lo}, b);
    s.update(cam, std::numeric_limits<std::int64_t>::min(), {hi, lo}, true, {hi, hi}, b);
    s.move_smooth(cam, {lo, hi}, std::numeric_limits<std::int64_t>::max(), b);
    EXPECT_TRUE(valid(cam));
    cam = zoom_camera(cam, {hi, lo}, {lo, lo}, {hi, hi}, b, smooth_on);
    EXPECT_TRUE(valid(cam));
  }
}

}  // namespace
}  // namespace vlk::ui

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vlk/testing/support.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/fixtures.hpp>
#include <vlk/ui/layers.hpp>
#include <vlk/ui/map_screen.hpp>

namespace vlk::ui {
namespace {

using render::Framebuffer8;
using render::Point;
using render::Rect;

std::uint8_t picture_pixel(std::uint8_t seed, int x, int y) { return static_cast<std::uint8_t>(seed + x + 3 * y); }

struct Rig {
  fixtures::DesktopKit kit;
  Framebuffer8 fb;
  LayerPlane plane;
  Desktop desktop;
  ClockNames names;
  explicit Rig(render::Size size, bool pictures = true)
      : fb(size, 99), desktop(fb, kit.resources(), fixtures::cursor_image()) {
    if (pictures) fixtures::add_map_frame_pictures(kit.pictures);
    plane.reset(size);
    desktop.canvas().set_layers(&plane);
    for (std::size_t i = 0; i < 7; ++i) names.weekday[i] = "Day";
    for (std::size_t i = 0; i < 12; ++i) names.month[i] = "Mon";
  }
};

TEST(MapScreenLayout, ClassicCanvasAndSmallerOnesGiveTheClassicPlaces) {
  const MapScreenLayout l = compute_map_screen_layout({640, 480}, 1);
  EXPECT_EQ(l.screen, (render::Size{640, 480}));
  EXPECT_EQ(l.system, (Point{248, 0}));
  EXPECT_EQ(l.date.at, (Point{392, 0}));
  EXPECT_EQ(l.date.extra, (render::Size{0, 0}));
  EXPECT_EQ(l.title.extra, (render::Size{0, 0}));
  EXPECT_EQ(l.date_gap.w, 0);
  EXPECT_EQ(l.clock_dx, 0);
  EXPECT_EQ(l.satellite_x, 592);
  EXPECT_EQ(l.lower_panel.at, (Point{0, 232}));
  EXPECT_EQ(l.lower_panel.extra, (render::Size{0, 0}));
  EXPECT_EQ(l.train_panel.at, (Point{592, 232}));
  EXPECT_EQ(l.bottom_row, (Rect{0, 448, 640, 32}));
  EXPECT_EQ(l.bottom_bar.at, (Point{0, 448}));
  EXPECT_EQ(l.bottom_left_frame, (Rect{-2, 448, 0, 32}));
  EXPECT_EQ(l.map_view, (Rect{32, 16, 560, 432}));
  EXPECT_EQ(l.dialog_area, (Rect{0, 0, 640, 480}));
  EXPECT_EQ(l.message_box, (Point{224, 336}));
  EXPECT_EQ(compute_map_screen_layout({640, 480}, 2).satellite_x, 544);
  EXPECT_EQ(compute_map_screen_layout({640, 480}, 3).satellite_x, 480);
  EXPECT_EQ(compute_map_screen_layout({320, 200}, 1), l);
  EXPECT_EQ(compute_map_screen_layout({-5, 0}, 1), l);
}

TEST(MapScreenLayout, WideCanvasStretchesTitleDateAndPanels) {
  const MapScreenLayout l = compute_map_screen_layout({1280, 720}, 1);
  EXPECT_EQ(l.system, (Point{568, 0}));
  EXPECT_EQ(l.title.extra, (render::Size{320, 0}));
  EXPECT_EQ(l.date.at, (Point{979, 0}));
  EXPECT_EQ(l.date.extra, (render::Size{53, 0}));
  EXPECT_EQ(l.date_gap, (Rect{712, 0, 267, 16}));
  EXPECT_EQ(l.clock_dx, 587);
  EXPECT_EQ(l.lower_panel.extra.h, 272);
  EXPECT_EQ(l.quick_panel.extra.h, 272);
  EXPECT_EQ(l.satellite_x, 1232);
  EXPECT_EQ(l.train_panel.extra.h, 272);
  EXPECT_EQ(l.bottom_bar.at, (Point{320, 688}));
  EXPECT_EQ(l.bottom_bar.extra.w, 0);
  EXPECT_EQ(l.bottom_left_frame, (Rect{318, 688, 2, 32}));
  EXPECT_EQ(l.sales_bar_x, 352);
  EXPECT_EQ(l.map_view, (Rect{32, 16, 1200, 704}));
  EXPECT_EQ(l.dialog_area, (Rect{320, 120, 640, 480}));
  EXPECT_EQ(l.message_box, (Point{864, 576}));
  EXPECT_EQ(compute_map_screen_layout({800, 600}, 1).lower_panel.extra.h, 152);
}

TEST(MapScreenLayout, NarrowCanvasCentresAndExtendsTheBar) {
  const MapScreenLayout l = compute_map_screen_layout({700, 500}, 1);
  EXPECT_EQ(l.bottom_bar.at, (Point{30, 468}));
  EXPECT_EQ(l.bottom_bar.extra.w, 30);
  EXPECT_EQ(l.bottom_left_gap, (Rect{0, 468, 30, 32}));
  EXPECT_EQ(l.bottom_left_frame.w, 0);
  EXPECT_EQ(l.map_view.h, 452);
  EXPECT_EQ(l.lower_panel.extra.h, 20);
  // Wide from 704, frame columns only from 708.
  EXPECT_EQ(compute_map_screen_layout({706, 500}, 1).bottom_left_frame.w, 0);
  EXPECT_EQ(compute_map_screen_layout({706, 500}, 1).map_view.h, 484);
  EXPECT_EQ(compute_map_screen_layout({708, 500}, 1).bottom_left_frame, (Rect{32, 468, 2, 32}));
}

TEST(MapScreenLayout, ExtensionSourceRepeatsTheSourceInsideTheInsertedSpan) {
  const std::vector<std::pair<int, int>> cases{{1, 1}, {3, 1}, {6, 3}, {12, 9}, {14, -1}};
  for (const auto& [d, want] : cases) EXPECT_EQ(extension_source(d, 10, 3, 2, 1), want) << d;
}

TEST(MapScreenLayout, UiRectsKeepOrderAndDropEmptyOnes) {
  const MapScreenLayout l = compute_map_screen_layout({1280, 720}, 1);
  const auto rects = map_ui_rects(l, 0, {{5, 5, 10, 10}, {1, 1, 0, 3}});
  const std::vector<Rect> want{{0, 0, 1280, 16}, {1232, 0, 48, 720}, {318, 688, 642, 32}, {5, 5, 10, 10}};
  EXPECT_EQ(rects, want);
  const auto classic = map_ui_rects(compute_map_screen_layout({700, 500}, 1), 32, {});
  const std::vector<Rect> want_classic{
      {0, 0, 700, 16}, {0, 0, 32, 500}, {652, 0, 48, 500}, {30, 468, 670, 32}, {0, 468, 30, 32}};
  EXPECT_EQ(classic, want_classic);
}

TEST(MapScreenLayout, LeftPanelHitsGiveTheButtonCodes) {
  const MapScreenLayout l = compute_map_screen_layout({800, 600}, 1);
  const auto hit = [](const HitTable& t, Point p) {
    const HitTable* tables[] = {&t};
    const auto r = hit_test(tables, p, {});
    return r ? r->id : 0;
  };
  const HitTable full = left_panel_hits(l, false, true, false);
  ASSERT_EQ(full.size(), 4u);
  EXPECT_EQ(full.back(), HitEntry{});
  EXPECT_EQ(hit(full, {0, 16}), 128);
  EXPECT_EQ(hit(full, {15, 300}), 130);
  EXPECT_EQ(hit(full, {3, 447 + 152}), 131);
  EXPECT_EQ(hit(full, {3, 448 + 152}), 0);
  EXPECT_EQ(hit(full, {3, 231}), 0);
  const HitTable inset = left_panel_hits(l, false, false, false);
  EXPECT_EQ(hit(inset, {1, 100}), 0);
  EXPECT_EQ(hit(inset, {2, 100}), 128);

  const HitTable quick = left_panel_hits(l, true, false, false);
  EXPECT_EQ(quick.size(), 5u);
  EXPECT_EQ(hit(quick, {1, 73}), 256);
  EXPECT_EQ(hit(quick, {15, 73 + 4 * 18 + 16}), 260);
  EXPECT_EQ(hit(quick, {5, 73 + 17}), 0);  // the one-row gap
  EXPECT_EQ(hit(quick, {16, 77 + 18}), 262);
  EXPECT_EQ(hit(quick, {1, 178 + 9 * 18}), 275);
  EXPECT_EQ(hit(quick, {29, 183 + 6 * 18}), 282);
  EXPECT_EQ(hit(quick, {16, 309}), 0);
  const HitTable demolish = left_panel_hits(l, true, false, true);
  EXPECT_EQ(demolish.size(), 6u);
  EXPECT_EQ(hit(demolish, {16, 309}), 283);
  EXPECT_TRUE(demolish_row_fits(l));
  EXPECT_FALSE(demolish_row_fits(compute_map_screen_layout({640, 494}, 1)));
  EXPECT_TRUE(demolish_row_fits(compute_map_screen_layout({640, 495}, 1)));
}

TEST(MapScreenFrame, WideFrameStretchesPicturesAndFillsGaps) {
  Rig rig({1280, 720});
  rig.desktop.show_cursor();
  const MapScreenLayout l = compute_map_screen_layout({1280, 720}, 1);
  MapFrameState s;
  s.time = {2, 5, 6, 1850, 13};
  int views = 0;
  int satellites = 0;
  draw_map_screen(
      rig.desktop, l, s, rig.names,
      [&](Canvas& c) {
        ++views;
        c.box(l.map_view.x, l.map_view.y, l.map_view.x + l.map_view.w - 1, l.map_view.y + l.map_view.h - 1, 77);
      },
      [&](Canvas&) { ++satellites; });
  EXPECT_EQ(views, 1);
  EXPECT_EQ(satellites, 1);
  EXPECT_TRUE(rig.desktop.cursor().visible());
  const auto at = [&](int x, int y) { return rig.fb.at({x, y}); };
  // Title (seed 1): columns 245..564 repeat picture column 244, then the rest follows.
  EXPECT_EQ(at(244, 3), picture_pixel(1, 244, 3));
  EXPECT_EQ(at(400, 3), picture_pixel(1, 244, 3));
  EXPECT_EQ(at(565, 3), picture_pixel(1, 245, 3));
  // The stretched title pixel is tagged with its placement and maps back to its source.
  const auto tag = rig.plane.tag_at({400, 3});
  EXPECT_EQ(rig.plane.source_pixel(tag, {400, 3}), (Point{244, 3}));
  // System menu (seed 2) at 568.
  EXPECT_EQ(at(568, 5), picture_pixel(2, 0, 5));
  // Date gap from MENUDAY.256 (seed 3): column 0 then column 1 up to the date picture, whose own
  // first column stays.
  EXPECT_EQ(at(712, 4), picture_pixel(3, 0, 4));
  EXPECT_EQ(at(713, 4), picture_pixel(3, 1, 4));
  EXPECT_EQ(at(978, 4), picture_pixel(3, 1, 4));
  EXPECT_EQ(at(979, 4), picture_pixel(3, 0, 4));
  // Lower panel (MENUC3A.256, seed 6): rows from 214 repeat row 213 for 272 rows.
  EXPECT_EQ(at(5, 232 + 300), picture_pixel(6, 5, 213));
  EXPECT_EQ(at(5, 232 + 214 + 272), picture_pixel(6, 5, 214));
  // Upper panel, map view, satellite panel and train panel.
  EXPECT_EQ(at(7, 20), picture_pixel(4, 7, 4));
  EXPECT_EQ(at(600, 300), 77);
  EXPECT_EQ(at(1240, 16), picture_pixel(11, 8, 0));
  EXPECT_EQ(at(1240, 232 + 400), picture_pixel(14, 8, 215));
  // Report bar (seed 17) at 320; its two rightmost columns mirrored into 318 and 319.
  EXPECT_EQ(at(320, 700), picture_pixel(17, 0, 12));
  EXPECT_EQ(at(318, 700), picture_pixel(17, 639, 12));
  EXPECT_EQ(at(319, 700), picture_pixel(17, 638, 12));
  EXPECT_EQ(at(317, 700), 77);  // the map view reaches the bottom on wide canvases
  // The status clock in its cells (background 12) shifted by clock_dx.
  EXPECT_EQ(at(597 + 587 + 7, 3), 12);
}

TEST(MapScreenFrame, NarrowFrameFillsTheGapLeftOfTheBarAndChoosesPanels) {
  Rig rig({700, 500});
  const MapScreenLayout l = compute_map_screen_layout({700, 500}, 3);
  MapFrameState s;
  s.satellite_stage = 3;
  s.upper_submenu = true;
  s.lower_alt = true;
  s.lower_submenu = true;
  draw_map_screen(rig.desktop, l, s, rig.names, {}, {});
  const auto at = [&](int x, int y) { return rig.fb.at({x, y}); };
  EXPECT_EQ(at(0, 470), picture_pixel(17, 0, 2));
  EXPECT_EQ(at(29, 470), picture_pixel(17, 0, 2));
  EXPECT_EQ(at(30, 470), picture_pixel(17, 0, 2));
  EXPECT_EQ(at(31, 470), picture_pixel(17, 1, 2));
  EXPECT_EQ(at(30 + 650, 470), picture_pixel(17, 637, 2));  // 30 more columns of column 637
  EXPECT_EQ(at(699, 470), picture_pixel(17, 639, 2));
  EXPECT_EQ(at(3, 20), picture_pixel(5, 3, 4));        // MENUC1B
  EXPECT_EQ(at(3, 240), picture_pixel(9, 3, 8));       // MENUC4B
  EXPECT_EQ(at(540 + 3, 20), picture_pixel(13, 3, 4)); // MENUSAT3
  EXPECT_EQ(at(540 + 3, 240), picture_pixel(16, 3, 8));  // MENUSATC
  EXPECT_EQ(at(300, 200), 99);  // no map view painter: untouched

  Rig quick({640, 480});
  MapFrameState q;
  q.quick_panel = true;
  draw_map_frame(quick.desktop, q, quick.names, {});
  EXPECT_EQ(quick.fb.at({3, 400}), picture_pixel(10, 3, 384));  // MENUQK from row 16
}

TEST(MapScreenFrame, MissingPicturesAreSkippedWithAnError) {
  Rig rig({640, 480}, false);
  rig.desktop.show_cursor();
  const testing::LogCapture log;
  draw_map_frame(rig.desktop, {}, rig.names, {});
  EXPECT_EQ(log.count("picture MENUTTL1.256 is not available (map screen frame)"), 1u);
  EXPECT_EQ(log.count("picture MENURPT.256 is not available (map screen frame)"), 1u);
  EXPECT_EQ(log.count("picture MENUSATA.256 is not available (map screen frame)"), 1u);
  EXPECT_TRUE(rig.desktop.cursor().visible());
  EXPECT_EQ(rig.fb.at({300, 470}), 99);
}

TEST(MapScreenFrame, CursorComesBackWhenAStepThrows) {
  Rig rig({640, 480});
  rig.desktop.show_cursor();
  MapFrameState s;
  s.time.month = 13;  // the clock refuses it
  EXPECT_THROW(draw_map_frame(rig.desktop, s, rig.names, {}), std::out_of_range);
  EXPECT_TRUE(rig.desktop.cursor().visible());
}

TEST(MenuLabel, WidthIsInkWidthsPlusGaps) {
  // D 7, e 6, m 10, o 6, l 4, i 4, s 6, h 8 ink columns.
  EXPECT_EQ(menu_label_width("Demolish"), 7 + 6 + 10 + 6 + 4 + 4 + 6 + 8 + 7);
  // A 8, b 7, r 7, e 6, i 4, sharp s 5, e 6, n 8.
  EXPECT_EQ(menu_label_width("Abrei\xC3\x9F" "en"), 8 + 7 + 7 + 6 + 4 + 5 + 6 + 8 + 7);
  EXPECT_EQ(menu_label_width("D?"), 7 + 1 + 4);
  EXPECT_EQ(menu_label_width("?D"), 4 + 7);
  EXPECT_EQ(menu_label_width("\xE2\x82\xAC"), 12);  // three stray bytes: three blanks
  EXPECT_EQ(menu_label_width("\xC3"), 4);            // a lead byte at the end
  EXPECT_EQ(menu_label_width(""), 0);
}

TEST(MenuLabel, DrawsInkFromTheFirstInkColumn) {
  Framebuffer8 fb({40, 20}, 0);
  Canvas canvas(fb);
  draw_menu_label(canvas, "?il", 2, 3, 10);
  // 'i' starts at 2 + 4 and is 4 wide; 'l' follows at 11.
  EXPECT_EQ(fb.at({7, 3}), 10);   // i row 0 ".##."
  EXPECT_EQ(fb.at({6, 3}), 0);
  EXPECT_EQ(fb.at({6, 9}), 10);   // i row 6 "####"
  EXPECT_EQ(fb.at({9, 9}), 10);
  EXPECT_EQ(fb.at({10, 9}), 0);   // the gap
  EXPECT_EQ(fb.at({11, 3}), 10);  // l row 0 "###."
  EXPECT_EQ(fb.at({2, 3}), 0);    // nothing for the missing glyph
  std::size_t ink = 0;
  for (const auto v : fb.pixels()) ink += v == 10;
  EXPECT_EQ(ink, 15u + 17u);
}

TEST(DemolishControls, RowFromTheBuildingMenuWithCentredLabel) {
  Framebuffer8 fb({640, 480}, 0);
  Canvas canvas(fb);
  const auto menu = fixtures::pattern_image(128, 216, 18);
  draw_demolish_row(canvas, menu, "Demolish");
  EXPECT_EQ(fb.at({0, 439}), picture_pixel(18, 0, 188));
  EXPECT_EQ(fb.at({127, 460}), picture_pixel(18, 127, 209));
  EXPECT_EQ(fb.at({0, 461}), 0);
  EXPECT_EQ(fb.at({22, 441}), 11);
  EXPECT_EQ(fb.at({121, 456}), 252);
  // Width 58: the label starts at 22 + 12 = 34 with D's top-left ink pixel.
  EXPECT_EQ(fb.at({34, 445}), 10);
  EXPECT_EQ(fb.at({33, 445}), 11);
  EXPECT_EQ(fb.at({109, 441}), 10);  // icon row 0 "..##"
  EXPECT_EQ(fb.at({107, 441}), 252);

  Framebuffer8 small({640, 480}, 0);
  Canvas small_canvas(small);
  const testing::LogCapture log;
  draw_demolish_row(small_canvas, fixtures::pattern_image(121, 216), "Demolish");
  draw_demolish_row(small_canvas, fixtures::pattern_image(128, 209), "Demolish");
  EXPECT_EQ(log.count("BAUEN picture is 121x216; the demolish row is not drawn"), 1u);
  EXPECT_EQ(log.count("BAUEN picture is 128x209; the demolish row is not drawn"), 1u);
  for (const auto v : small.pixels()) ASSERT_EQ(v, 0);
}

TEST(DemolishControls, QuickPanelMovesTheButtonsDown) {
  Framebuffer8 fb({640, 480}, 0);
  for (std::int32_t y = 0; y < 480; ++y) {
    for (std::int32_t x = 0; x < 640; ++x) fb.put({x, y}, static_cast<std::uint8_t>(x + 5 * y));
  }
  Canvas canvas(fb);
  draw_quick_demolish(canvas);
  for (const std::int32_t row : {309, 350, 405}) {
    for (const std::int32_t x : {16, 30}) {
      EXPECT_EQ(fb.at({x, row + 18}), static_cast<std::uint8_t>(x + 5 * row)) << x << "," << row;
    }
  }
  EXPECT_EQ(fb.at({31, 327}), static_cast<std::uint8_t>(31 + 5 * 327));  // column 31 stays
  EXPECT_EQ(fb.at({16, 309}), 252);
  EXPECT_EQ(fb.at({15, 308}), 242);
  EXPECT_EQ(fb.at({30, 326}), 242);
  EXPECT_EQ(fb.at({19, 311}), 10);
  // On a short canvas only the rows that fit are moved.
  Framebuffer8 short_fb({640, 400}, 0);
  for (std::int32_t y = 0; y < 400; ++y) short_fb.put({20, y}, static_cast<std::uint8_t>(y));
  Canvas short_canvas(short_fb);
  draw_quick_demolish(short_canvas);
  EXPECT_EQ(short_fb.at({20, 399}), static_cast<std::uint8_t>(381));
  EXPECT_EQ(short_fb.at({20, 327}), static_cast<std::uint8_t>(309));
}

}  // namespace
}  // namespace vlk::ui

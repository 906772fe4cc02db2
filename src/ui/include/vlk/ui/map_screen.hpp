#pragma once
// The map screen's frame: the title row, the left panels, the satellite column with the train
// panel and the report bar, laid out for any canvas of at least 640 x 480 by stretching the game's
// 640 x 480 pictures, drawn into the desktop's canvas, with the left panels' hit tables and the
// demolish controls and their small bitmap labels.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include <vlk/formats/indexed_image.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/ui/canvas.hpp>
#include <vlk/ui/cursor.hpp>
#include <vlk/ui/hit.hpp>

namespace vlk::ui {

class Desktop;

// How a picture is drawn stretched: `extra` columns (w) and rows (h) are inserted from the target
// column and row `split`, repeating the picture's column and row `source`; 0 or less inserts none.
struct Extension {
  render::Point at{};
  render::Size extra{};
  render::Point split{};
  render::Point source{};
  bool operator==(const Extension&) const = default;
};

// Every place of the map screen in canvas pixels; fields not used by a layout stay 0.
struct MapScreenLayout {
  render::Size screen{};  // at least 640 x 480
  Extension title{};
  render::Point system{};
  Extension date{};
  render::Rect date_gap{};  // between the System menu picture and the date picture
  std::int32_t clock_dx = 0;  // the status clock's shift against its 640 x 480 place
  render::Point upper_panel{};
  Extension lower_panel{};
  Extension quick_panel{};  // replaces both left panels
  std::int32_t satellite_x = 0;
  render::Point satellite_panel{};
  Extension train_panel{};
  render::Rect bottom_row{};
  Extension bottom_bar{};
  render::Rect bottom_left_gap{};    // the bottom row left of the bar
  render::Rect bottom_left_frame{};  // the frame columns just left of the bar
  std::int32_t sales_bar_x = 0;      // the bar's content starts here
  render::Rect map_view{};
  render::Rect dialog_area{};  // the 640 x 480 area the game's dialogs are placed in
  render::Point message_box{};
  bool operator==(const MapScreenLayout&) const = default;
};

// What the frame shows.
struct MapFrameState {
  std::int32_t satellite_stage = 1;  // 1, 2 or 3: the satellite panel's width
  bool upper_submenu = false;
  bool lower_alt = false;
  bool lower_submenu = false;
  bool quick_panel = false;
  bool demolish_tool = false;
  ClockTime time{};
  bool hour12 = false;
};

// A letter of the small menu labels: 7 rows, "#" ink and "." blank, top row first. Rows may differ
// in length; the ink columns run from the first to the last column with ink in any row.
struct MenuGlyph {
  char32_t ch = 0;
  std::array<std::string_view, 7> rows{};
};

// The letters of the demolish label in both languages.
inline constexpr std::array<MenuGlyph, 13> kMenuGlyphs{{
    {U'A', {"...##...", "..####..", "..#.##..", ".##..##.", ".######.", ".##..##.", "###..###"}},
    {U'D', {"#####..", ".##.##.", ".##..##", ".##..##", ".##..##", ".##.##.", "#####.."}},
    {U'b', {"###....", ".##....", ".#####.", ".##..##", ".##..##", ".##..##", "######."}},
    {U'e', {"......", "......", ".####.", "##..##", "######", "##....", ".#####"}},
    {U'h', {"###.....", ".##.....", ".#####..", ".##..##.", ".##..##.", ".##..##.", "###..###"}},
    {U'i', {".##.", "....", "###.", ".##.", ".##.", ".##.", "####"}},
    {U'l', {"###.", ".##.", ".##.", ".##.", ".##.", ".##.", "####"}},
    {U'm', {"..........", "..........", "########..", ".##.##.##.", ".##.##.##.", ".##.##.##.", "###.##.###"}},
    {U'n', {"........", "........", "###.##..", ".###.##.", ".##..##.", ".##..##.", "###..###"}},
    {U'o', {"......", "......", ".####.", "##..##", "##..##", "##..##", ".####."}},
    {U'r', {".......", ".......", "###.##.", ".###.##", ".##....", ".##....", "####..."}},
    {U's', {"......", "......", ".#####", "##....", ".####.", "....##", "#####."}},
    {U'\u00DF', {".###..", "##.##.", "##.##.", "##.#..", "##..#.", "##.##.", "##.#.."}},
}};

// The demolish icon, 12 x 12, in the same notation.
inline constexpr std::array<std::string_view, 12> kDemolishIcon{
    "..##........", ".#.#.#......", ".#.#..##....", ".#.#....##..", ".#.#......#.", "...#...#####",
    ".##....#.#.#", "####...#####", "####...#####", ".##..#######", ".....#.....#", ".....#######"};

// Draws into the canvas (the map view, the satellite rows).
using CanvasPainter = std::function<void(Canvas&)>;

// The layout for a canvas (smaller sides count as 640 x 480) and a satellite stage.
MapScreenLayout compute_map_screen_layout(render::Size canvas, int satellite_stage);

// The picture, stretched by `ext`, tagged with its placement when the canvas has a layer plane.
// Nothing for an image holding fewer than width x height pixels.
void draw_picture_extended(Canvas& canvas, const formats::IndexedImage& image, const Extension& ext);
// Each row of `area` (at most the picture's height) filled with the picture's pixel in `column`.
void fill_from_column(Canvas& canvas, const formats::IndexedImage& image, int column, render::Rect area);

// The whole frame; either painter may be empty. Pictures the source lacks are skipped (logged).
// The software cursor is hidden meanwhile and shown again afterwards if it was shown.
void draw_map_screen(Desktop& desktop, const MapScreenLayout& l, const MapFrameState& s, const ClockNames& names,
                     const CanvasPainter& draw_map_view, const CanvasPainter& draw_satellite);
// The 640 x 480 frame without the satellite rows.
void draw_map_frame(Desktop& desktop, const MapFrameState& s, const ClockNames& names,
                    const CanvasPainter& draw_map_view);
void draw_left_panels(Desktop& desktop, const MapScreenLayout& l, const MapFrameState& s);
void draw_bottom_bar(Desktop& desktop, const MapScreenLayout& l);

// The canvas rectangles the frame covers, then `windows`; empty rectangles are left out.
std::vector<render::Rect> map_ui_rects(const MapScreenLayout& l, std::int32_t left_panel_right,
                                       const std::vector<render::Rect>& windows);
// The left panels' hit table, ending with an all-zero entry.
HitTable left_panel_hits(const MapScreenLayout& l, bool quick, bool full_edge, bool demolish);

// Whether the lower panel is tall enough for the demolish row.
bool demolish_row_fits(const MapScreenLayout& l);
void draw_demolish_icon(Canvas& canvas, std::int32_t x, std::int32_t y, std::uint8_t ink);
// Moves the lower quick-panel buttons down and draws the demolish button in the gap.
void draw_quick_demolish(Canvas& canvas);
// The demolish row under the building menu, from the building menu picture; a picture smaller
// than 122 x 210 is logged and nothing is drawn.
void draw_demolish_row(Canvas& canvas, const formats::IndexedImage& menu, std::string_view label);

// Width of a UTF-8 label in the menu glyphs: ink widths, one-pixel gaps, 4 for a missing glyph.
int menu_label_width(std::string_view utf8);
void draw_menu_label(Canvas& canvas, std::string_view utf8, std::int32_t x, std::int32_t y, std::uint8_t ink);

}  // namespace vlk::ui

// The map views' side panels: event codes, hit tables, stage and step rules, the three-view split,
// the satellite view's marker and hover, and the follow cell.
#include <vlk/app/windows/map_panel.hpp>

#include <algorithm>
#include <cstddef>
#include <string>

#include <vlk/render/map_view_cache.hpp>
#include <vlk/ui/numbers.hpp>

namespace vlk::app {
namespace {

using Kind = PanelAction::Kind;

// The codes of one view's panel.
struct PanelCodes {
  std::int32_t stage_smaller;
  std::int32_t stage_switch;
  std::int32_t stage_larger;
  std::int32_t sat_map;
  std::int32_t sat_bar;
  std::int32_t pad_base;  // pad 1; pad n is base + n - 1
  std::int32_t buttons;   // the four buttons from here up
  std::int32_t button5;
  std::int32_t button6;
  std::int32_t button7;
  std::int32_t step_up;
  std::int32_t step_down;
};

// One row per window, in the field order above. The third row is the first plus 1792 throughout,
// and the codes have to agree with the ranges in decode_first and decode_second, or a box would
// report an event that decodes to something else.
constexpr std::array<PanelCodes, 3> kPanelCodes{{
    {147, 148, 149, 157, 158, 49, 150, 154, 155, 156, 230, 231},
    {200, 201, 202, 210, 229, 211, 203, 207, 208, 209, 232, 233},
    {1939, 1940, 1941, 1949, 1950, 1841, 1942, 1946, 1947, 1948, 2022, 2023},
}};

PanelAction action(Kind kind, int window, int arg) { return {kind, window, arg}; }

// Stage, button and pad actions carry the code itself as their argument; a step carries 1 or -1.
// The other panels are reduced to these same arguments, so a handler needs to know only the first
// panel's codes.
std::optional<PanelAction> decode_first(std::uint16_t c) noexcept {
  if (c >= 147 && c <= 149) return action(Kind::stage, 0, c);
  if (c >= 150 && c <= 156) return action(Kind::button, 0, c);
  if (c == 157) return action(Kind::sat_map, 0, 0);
  if (c == 158) return action(Kind::sat_bar, 0, 0);
  if (c >= 49 && c <= 57) return action(Kind::pad, 0, c);
  if (c == 230 || c == 231) return action(Kind::step, 0, c == 230 ? 1 : -1);
  return std::nullopt;
}

std::optional<PanelAction> decode_second(std::uint16_t c) noexcept {
  // Shifts the code to its first-panel twin: 200 becomes 147, which is what apply_stage_event
  // expects. The pad below has its own distance, 211 - 162 = 49.
  if (c >= 200 && c <= 202) return action(Kind::stage, 1, c - 53);
  // Leaves out 207 and 208, which sit where the first panel has buttons 5 and 6 but move the split
  // here.
  if ((c >= 203 && c <= 206) || c == 209) return action(Kind::button, 1, c - 53);
  if (c == 207 || c == 208) return action(Kind::split, 1, c == 207 ? -1 : 1);
  if (c == 210) return action(Kind::sat_map, 1, 0);
  if (c == 229) return action(Kind::sat_bar, 1, 0);
  if (c >= 211 && c <= 219) return action(Kind::pad, 1, c - 162);
  if (c == 232 || c == 233) return action(Kind::step, 1, c == 232 ? 1 : -1);
  return std::nullopt;
}

// A stage outside 1 to 3 is held to the nearest end, which keeps the index into kSatBoxRight
// within its three entries.
std::int32_t sat_box_right(const PanelGeometry& g) noexcept {
  if (g.wide_box && g.stage == 3) return 144;
  if (g.stage < 1) return kSatBoxRight[0];
  if (g.stage > 3) return kSatBoxRight[2];
  return kSatBoxRight[static_cast<std::size_t>(g.stage - 1)];
}

}  // namespace

std::optional<PanelAction> decode_panel_event(std::uint16_t code, bool dual, bool triple) noexcept {
  if (code >= kThirdPanelOffset) {
    if (!triple) return std::nullopt;
    // Has to come before decode_first, which would take these two for the plain buttons 154 and
    // 155.
    if (code == 1946 || code == 1947) return action(Kind::split, 2, code == 1946 ? -1 : 1);
    std::optional<PanelAction> first = decode_first(static_cast<std::uint16_t>(code - kThirdPanelOffset));
    // decode_first fills in window 0, so the window is corrected afterwards.
    if (first) first->window = 2;
    return first;
  }
  if (std::optional<PanelAction> first = decode_first(code)) return first;
  return dual ? decode_second(code) : std::nullopt;
}

// Returns whether the stage changed. Stepping up or down also records the new stage in last_stage,
// which the switch, code 148, uses to find its way back.
bool apply_stage_event(MapWindowView& view, int code) noexcept {
  const int s = view.stage;
  switch (code) {
    case 149:
      if (s > 2) return false;
      view.stage = view.last_stage = s + 1;
      return true;
    case 147:
      if (s <= 1) return false;
      view.stage = view.last_stage = s - 1;
      return true;
    case 148:
      // The switch goes to stage 1 and back without touching last_stage: from 3 it gives 1, then 3
      // again. If stage 1 was reached by stepping down, last_stage is 1 as well and the switch
      // goes to 3.
      if (s == 1) {
        view.stage = view.last_stage == 1 ? 3 : view.last_stage;
      } else {
        view.stage = 1;
      }
      return true;
    default: return false;
  }
}

// Keeps the step within 1 to 99, adding in 64 bits so that a large delta cannot overflow. False
// means the limit was hit, not that nothing was written: step 95 with delta 10 becomes 99 and
// returns false.
bool apply_step_event(MapWindowView& view, int delta) noexcept {
  const std::int64_t n = std::int64_t{view.step} + delta;
  if (n <= 0) {
    view.step = 1;
    return false;
  }
  if (n > 99) {
    view.step = 99;
    return false;
  }
  view.step = static_cast<int>(n);
  return true;
}

std::int32_t satellite_panel_width(int stage) noexcept {
  if (stage <= 1) return 48;
  if (stage == 2) return 96;
  return 160;
}

// Shares the width left over by the two panels among three views, and gives nothing when a view
// would get less than 320. With left 0, right 1168, width1 160 and width2 48, free is 960 and b is
// 320: the first panel spans 320 to 368, the second 688 to 848, and the last view runs on to 1168.
// A remainder of the division falls to the last view.
std::optional<TripleSplit> triple_split(std::int32_t left, std::int32_t right, std::int32_t width1,
                                        std::int32_t width2) noexcept {
  const std::int64_t free = std::int64_t{right} - left - width1 - width2;
  if (free < 960) return std::nullopt;
  const std::int64_t b = free / 3;
  return TripleSplit{static_cast<std::int32_t>(left + b), static_cast<std::int32_t>(left + b + width2),
                     static_cast<std::int32_t>(left + 2 * b + width2),
                     static_cast<std::int32_t>(left + 2 * b + width2 + width1)};
}

void draw_movement_index(ui::Canvas& canvas, const formats::BitmapFont& font, std::int32_t right, int value) {
  canvas.box(right - 28, 300, right - 14, 312, 12);
  const std::string text = ui::number_cells(value, 2, ui::number_format::count);
  // Counts from the end of the text, so the last digit stays in the right cell and a missing digit
  // becomes a blank instead of a read before the start.
  const auto cell = [&](std::size_t from_end) {
    return text.size() > from_end ? static_cast<std::uint8_t>(text[text.size() - 1 - from_end]) : std::uint8_t{' '};
  };
  canvas.glyph_inverse(font, cell(0), right - 20, 299, 12, ui::Canvas::kAllRows, 14);
  canvas.glyph_inverse(font, cell(1), right - 28, 299, 12, ui::Canvas::kAllRows, 14);
}

// The stage and satellite boxes are placed from x_sat, all others from column, so the two parts of
// the panel can move apart. A window number outside 0 to 2 is held to the nearest row of codes.
ui::HitTable panel_hit_table(int window, const PanelGeometry& g) {
  const PanelCodes& codes = kPanelCodes[static_cast<std::size_t>(window < 0 ? 0 : window > 2 ? 2 : window)];
  const std::int32_t s = g.x_sat;
  const std::int32_t c = g.column;
  const std::int32_t x = sat_box_right(g);
  ui::HitTable table;
  const auto box = [&](std::int32_t id, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                       std::uint16_t flags) { table.push_back(ui::make_box(1, id, x1, y1, x2, y2, flags)); };
  box(codes.stage_smaller, s + 2, 22, s + 16, 44, kHoverInvert);
  box(codes.stage_switch, s + 2, 45, s + 16, 130, kHoverInvert);
  box(codes.stage_larger, s + 2, 131, s + 16, 153, kHoverInvert);
  box(codes.sat_map, s + 18, 23, s + x, 143, 0);
  box(codes.sat_bar, s + 18, 145, s + x, 152, 0);
  // The direction pad's columns; 5, the centre, has no box.
  constexpr std::array<std::int32_t, 3> kPadLeft{7, 19, 32};
  // The pad is numbered like a numeric keypad: 7, 8 and 9 in the top row, 1, 2 and 3 at the
  // bottom. In the first window the top row reports 55, 56 and 57.
  for (std::size_t i = 0; i < 3; ++i) {
    const auto n = static_cast<std::int32_t>(i);
    box(codes.pad_base + 6 + n, c + kPadLeft[i], 184, c + kPadLeft[i] + 9, 206, kHoverInvert);
  }
  box(codes.pad_base + 3, c + kPadLeft[0], 209, c + kPadLeft[0] + 9, 230, kHoverInvert);
  box(codes.pad_base + 5, c + kPadLeft[2], 209, c + kPadLeft[2] + 9, 230, kHoverInvert);
  for (std::size_t i = 0; i < 3; ++i) {
    box(codes.pad_base + static_cast<std::int32_t>(i), c + kPadLeft[i], 233, c + kPadLeft[i] + 9, 253, kHoverInvert);
  }
  for (std::int32_t i = 0; i < 4; ++i) {
    const std::int32_t y = 358 + 18 * i;
    box(codes.buttons + i, c + 6, y, c + 22, y + 16, kHoverInvert);
  }
  box(codes.button5, c + 26, 367, c + 40, 383, kHoverInvert);
  box(codes.button6, c + 26, 385, c + 40, 401, kHoverInvert);
  box(codes.button7, c + (g.trim_fast_edge ? 26 : 25), 403, c + 40, 419, kHoverInvert);
  box(codes.step_up, c + 6, 280, c + 21, 294, kHoverInvert);
  box(codes.step_down, c + 25, 280, c + 40, 294, kHoverInvert);
  // The export code is the same for all windows, so the event does not tell which panel it came
  // from.
  if (window == 0 || g.bmp) box(kPictureExportCode, c + 6, 329, c + 40, 343, kHoverBmp);
  // The empty entry closes the table and has to stay last.
  table.push_back(ui::HitEntry{});
  return table;
}

// Works out the camera cell that brings cell x, y near the middle of the view. With a 640 wide
// view at x 0, rows_h 480, zoom 1, level 2 and cell 50, 60 it gives 50 + 1 - 10 - 1 = 40 and 60 -
// 4 - 30 = 26. The result is not held to the map's edges, so it can be negative.
render::Point follow_cell(const render::Rect& view, std::int32_t rows_h, int zoom, std::int32_t x, std::int32_t y,
                          int level) noexcept {
  const std::int64_t z = zoom;
  const std::int64_t cx = x + z * ((32 - std::int64_t{view.x}) / 32) - (z * (view.w / 32)) / 2 - 1;
  const std::int64_t cy = y - 2 * (level & 15) - (z * (rows_h / 8)) / 2;
  return {static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy)};
}

namespace {

// The map's side in cells: the overview colours hold a row of this many for each map row.
constexpr int kSide = 128;
constexpr std::size_t kCells = std::size_t{kSide} * kSide;

}  // namespace

// Stores the cells row by row: x 3, y 2 is at 2 * 128 + 3 = 259.
std::vector<std::uint8_t> overview_colours(const render::SatelliteMap& satellite, const world::MapData& map) {
  std::vector<std::uint8_t> out(kCells);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      out[static_cast<std::size_t>(y) * kSide + static_cast<std::size_t>(x)] = satellite.cell_colour(map, x, y);
    }
  }
  return out;
}

// Expects colours to belong to the map `was`, since cells that did not change keep the entry they
// have. A vector of another size is rebuilt from `now`.
void update_overview_colours(const render::SatelliteMap& satellite, const world::MapData& was,
                             const world::MapData& now, std::vector<std::uint8_t>& colours) {
  if (colours.size() != kCells) {
    colours = overview_colours(satellite, now);
    return;
  }
  // A colour reads no more than what the cell paints: its type, track entry, corner heights and
  // their sprite-table rows.
  std::vector<std::uint8_t> changed(kCells, 0);
  if (!render::mark_changed_cells(was.files(), now.files(), changed, 1)) return;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * kSide + static_cast<std::size_t>(x);
      if (changed[i] != 0) colours[i] = satellite.cell_colour(now, x, y);
    }
  }
}

void SatelliteView::draw(render::Framebuffer8& fb, const render::SatelliteMap& satellite, const world::MapData& map,
                         const render::SatelliteGeometry& geometry, MapWindowView& view, render::Point camera,
                         const render::Rect& view_rect) {
  geometry_ = geometry;
  // The bar comes first because it returns the scroll position actually used, which the rows and
  // the marker need and which is written back to the view.
  const int scroll = satellite.draw_bar(fb, geometry, view.sat_scroll);
  view.sat_scroll = scroll;
  scroll_ = scroll;
  satellite.draw_rows(fb, map, geometry, scroll, 6, 127);
  marker_ = render::satellite_marker(geometry, scroll, camera, view_rect, view.zoom);
  // The marker is XORed over the finished rows; drawing it again at the same place takes it away.
  render::SatelliteMap::xor_rect(fb, geometry, *marker_);
  // The old hover is only forgotten, since XORing it out of freshly drawn pixels would leave a
  // mark.
  hover_.reset();
  hover_bar_ = false;
  drawn_ = true;
  colours_ = overview_colours(satellite, map);
}

// Does the full comparison and drops the colours. A caller that goes on to repaint can call
// changed_colours itself and hand the result to draw_changed_rows.
bool SatelliteView::stale(const render::SatelliteMap& satellite, const world::MapData& map) const {
  return changed_colours(satellite, map).has_value();
}

// An empty result means either that nothing was drawn yet or that no colour differs.
std::optional<std::vector<std::uint8_t>> SatelliteView::changed_colours(const render::SatelliteMap& satellite,
                                                                        const world::MapData& map) const {
  if (!drawn_) return std::nullopt;
  std::vector<std::uint8_t> now = overview_colours(satellite, map);
  if (now == colours_) return std::nullopt;
  return now;
}

void SatelliteView::draw_changed_rows(render::Framebuffer8& fb, const render::SatelliteMap& satellite,
                                      const world::MapData& map, std::vector<std::uint8_t> colours) {
  // The row comparison below reads both vectors over the same range, so their sizes have to match.
  if (!drawn_ || colours.size() != colours_.size()) return;
  // Each map row is one row of pixels, drawn from that row's colours alone.
  if (marker_) render::SatelliteMap::xor_rect(fb, geometry_, *marker_);
  for (int row = 0; row < kSide; ++row) {
    const std::ptrdiff_t first = std::ptrdiff_t{row} * kSide;
    if (std::equal(colours.begin() + first, colours.begin() + first + kSide, colours_.begin() + first)) continue;
    satellite.draw_rows(fb, map, geometry_, scroll_, row, row + 1);
  }
  // Rows drawn anew have lost the marker and the others have not, so it is lifted before the loop
  // and put back after it over all rows alike.
  if (marker_) render::SatelliteMap::xor_rect(fb, geometry_, *marker_);
  colours_ = std::move(colours);
}

void SatelliteView::move_marker(render::Framebuffer8& fb, render::Point camera, int scroll, int zoom,
                                const render::Rect& view_rect) {
  if (!drawn_) return;
  const render::SatelliteRect next = render::satellite_marker(geometry_, scroll, camera, view_rect, zoom);
  // An unchanged marker is left alone, which saves two XOR passes and the flicker they could
  // cause.
  if (marker_ == next) return;
  if (marker_) render::SatelliteMap::xor_rect(fb, geometry_, *marker_);
  render::SatelliteMap::xor_rect(fb, geometry_, next);
  marker_ = next;
}

// Toggles the hover on the screen and changes no state, so a second call with the same hover_ and
// hover_bar_ undoes the first. hover_bar_ selects both the clipping area and the XOR value.
void SatelliteView::xor_hover(render::Framebuffer8& fb) const {
  if (!hover_) return;
  if (hover_bar_) {
    render::SatelliteMap::xor_rect(fb, {geometry_.x1, geometry_.bar_y1, geometry_.x2, geometry_.bar_y2}, *hover_, 15);
  } else {
    render::SatelliteMap::xor_rect(fb, {geometry_.x1, geometry_.y1, geometry_.x2, geometry_.y2}, *hover_, 191);
  }
}

void SatelliteView::clear_hover(render::Framebuffer8& fb) {
  // The pixels have to be restored before hover_ is reset, as the rectangle is needed to find
  // them.
  if (drawn_) xor_hover(fb);
  hover_.reset();
  hover_bar_ = false;
}

// Returns whether the screen was changed. Without a pointer, or with one outside both areas, next
// stays empty and an old hover is taken away. The bar answers only when tables are given.
bool SatelliteView::hover(render::Framebuffer8& fb, std::optional<render::Point> pointer, int zoom,
                          const render::Rect& view_rect, const world::SatelliteTables* tables) {
  if (!drawn_) return false;
  std::optional<render::SatelliteRect> next;
  bool bar = false;
  if (pointer && render::satellite_in_box(geometry_, *pointer)) {
    next = render::satellite_hover(geometry_, *pointer, view_rect, zoom);
  } else if (pointer && tables != nullptr && render::satellite_in_bar(geometry_, *pointer)) {
    next = render::satellite_bar_hover(geometry_, *tables, *pointer);
    bar = true;
  }
  if (!next && !hover_) return false;
  // The area is compared too, because the same rectangle is drawn differently in the bar and in
  // the map box.
  if (next == hover_ && bar == hover_bar_) return false;
  // Takes the old hover away while hover_ and hover_bar_ still describe it; the second call draws
  // the new one.
  xor_hover(fb);
  hover_ = next;
  hover_bar_ = bar;
  xor_hover(fb);
  return true;
}

}  // namespace vlk::app

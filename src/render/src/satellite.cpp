/*
 * Draws a small overview of the map with a scroll bar below it, and converts between cursor
 * positions, scroll values and camera cells. satellite_geometry fixes the box and bar for a stage,
 * and nearly all other functions take their coordinates from it. A map column is two pixels wide
 * and a map row one pixel high, with odd rows shifted one pixel right. SatelliteMap picks a colour
 * for each cell, track before ground, and paints rows, bar and route map; xor_rect lays outlines
 * over the picture.
 */
#include <vlk/render/satellite.hpp>

#include <algorithm>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>

namespace vlk::render {

namespace {

constexpr int kFirstRow = 6;     // map rows 0..5 are never shown
constexpr int kEndRow = 127;     // nor row 127
constexpr int kMapColumns = 128;
constexpr std::uint8_t kNoColour = 195;
constexpr std::uint8_t kRouteEmpty = 178;
constexpr std::uint8_t kRouteGround = 211;
constexpr std::uint8_t kEmptySprite = 255;
constexpr std::uint8_t kBarColour = 15;
constexpr std::uint8_t kThumbEdge = 144;
constexpr std::uint8_t kThumbInside = 191;

std::int32_t clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Clamped, so a geometry with an odd stage value still indexes one of the three table entries.
std::size_t stage_index(const SatelliteGeometry& g) { return static_cast<std::size_t>(std::clamp(g.stage, 1, 3) - 1); }

std::int64_t thumb_step(const SatelliteGeometry& g, const world::SatelliteTables& t) {
  const std::uint8_t step = t.thumb_step[stage_index(g)];
  // The step is used as a divisor, and these helpers take tables that need not have passed the
  // SatelliteMap constructor's check.
  return step == 0 ? 1 : step;
}

// The thumb whose anchor column is c, kept inside the box.
SatelliteThumb thumb_at(const SatelliteGeometry& g, const world::SatelliteTables& t, std::int64_t c) {
  // The right edge is corrected first and the left edge last, so in a box that is too narrow the
  // thumb starts at x1 with scroll 0. The scroll is the thumb's pixel offset times step / 2, the
  // reverse of satellite_thumb: with step 4, scroll 10 gives offset 5 and 5 gives 10 again, but
  // scroll 11 also comes back as 10.
  const std::size_t s = stage_index(g);
  const std::int64_t left = t.thumb_left[s];
  const std::int64_t right = t.thumb_right[s];
  const std::int64_t cx = c + right > g.x2 ? g.x2 - right : c;
  if (cx - left < g.x1) return {g.x1, clamp32(std::int64_t{g.x1} + left + right), 0};
  return {clamp32(cx - left), clamp32(cx + right), clamp32(((cx - left - g.x1) * thumb_step(g, t)) >> 1)};
}

// A band around `c` reaching `left`, `right`, `up` and `down`, optionally snapped to even
// columns of the box, moved (or, when wider, stretched) into the box.
struct Band {
  // cx and cy move along with the edges, so callers can read the corrected centre as well as the
  // rectangle.
  std::int64_t x0, y0, x1, y1, cx, cy;
};

Band rubber_band(Point c, std::int64_t left, std::int64_t right, std::int64_t up, std::int64_t down, bool snap,
                 const SatelliteRect& box) {
  Band b{c.x - left, c.y - up, c.x + right, c.y + down, c.x, c.y};
  if (snap) {
    // The remainder may be -1 left of the box; subtracting it still leaves an even offset.
    const std::int64_t o = (b.x0 - box.x0) % 2;
    b.x0 -= o;
    b.x1 -= o;
    b.cx -= o;
  }
  // Too wide to be moved inside: the band takes the box's full width, and its centre becomes the
  // box's middle.
  if (std::int64_t{box.x1} - box.x0 < b.x1 - b.x0) {
    b.x0 = box.x0;
    b.x1 = box.x1;
    b.cx = box.x0 + (std::int64_t{box.x1} - box.x0) / 2;
  } else {
    if (b.x0 < box.x0) {
      const std::int64_t d = box.x0 - b.x0;
      b.x0 += d;
      b.x1 += d;
      b.cx += d;
    }
    if (b.x1 > box.x1) {
      const std::int64_t d = b.x1 - box.x1;
      b.x0 -= d;
      b.x1 -= d;
      b.cx -= d;
    }
  }
  if (b.y0 < box.y0) {
    b.y0 = box.y0;
    b.y1 = box.y0 + up + down;
    b.cy = box.y0 + up;
  }
  // Runs after the top correction, so the bottom edge decides when both apply.
  if (b.y1 > box.y1) {
    const std::int64_t d = b.y1 - box.y1;
    b.y0 -= d;
    b.y1 -= d;
    b.cy -= d;
  }
  return b;
}

SatelliteRect to_rect(const Band& b) { return {clamp32(b.x0), clamp32(b.y0), clamp32(b.x1), clamp32(b.y1)}; }

std::int64_t zoom_factor(int zoom) { return zoom == 2 ? 2 : 1; }

// Eight pixels of a group of four cells: even rows c0 c0 c1 c1 c2 c2 c3 c3, odd rows shifted one
// pixel right behind the lead colour p.
std::array<std::uint8_t, 8> group_pixels(const std::array<std::uint8_t, 4>& c, bool odd, std::uint8_t p) {
  // An odd row has room for only one pixel of c[3]; the caller passes it on as the next group's
  // lead, which gives the second one.
  if (odd) return {p, c[0], c[0], c[1], c[1], c[2], c[2], c[3]};
  return {c[0], c[0], c[1], c[1], c[2], c[2], c[3], c[3]};
}

}  // namespace

SatelliteGeometry satellite_geometry(int stage, Point panel, bool wide_box) {
  SatelliteGeometry g;
  g.stage = std::clamp(stage, 1, 3);
  const std::int32_t right = kBoxRight[static_cast<std::size_t>(g.stage - 1)];
  g.x1 = panel.x + 18;
  g.x2 = panel.x + right;
  g.y1 = panel.y + 7;
  g.y2 = panel.y + 127;
  g.bar_y1 = panel.y + 129;
  g.bar_y2 = panel.y + 136;
  // Two pixels per column. Stage 1 gets four extra columns, one more group, most of which
  // draw_rows replaces with the right frame.
  g.columns = (right - 18) / 2 + (g.stage == 1 ? 4 : 0);
  if (g.stage == 3 && wide_box) {
    g.x2 = panel.x + 144;
    // The box is 127 pixels wide with both ends counted, so 63 columns fill 126 of them and
    // draw_rows cuts off what passes x2.
    g.columns = 63;
    g.wide = true;
  }
  return g;
}

bool satellite_in_box(const SatelliteGeometry& g, Point p) {
  return g.x1 <= p.x && p.x <= g.x2 && g.y1 <= p.y && p.y <= g.y2;
}

bool satellite_in_bar(const SatelliteGeometry& g, Point p) {
  return g.x1 <= p.x && p.x <= g.x2 && g.bar_y1 <= p.y && p.y <= g.bar_y2;
}

// The result can stand for another scroll than the one passed in, through rounding or the box's
// edges; the thumb's own scroll field tells which.
SatelliteThumb satellite_thumb(const SatelliteGeometry& g, const world::SatelliteTables& tables, int scroll) {
  const std::int64_t anchor = g.x1 + (2 * std::int64_t{scroll}) / thumb_step(g, tables) + tables.thumb_left[stage_index(g)];
  return thumb_at(g, tables, anchor);
}

// Treats x as the thumb's anchor column, so positions near the ends of the bar give the same
// scroll as the furthest thumb position.
int satellite_scroll_at(const SatelliteGeometry& g, const world::SatelliteTables& tables, std::int32_t x) {
  return thumb_at(g, tables, x).scroll;
}

// Doubles horizontal cell counts for the two-pixel columns. A view 640 wide is 20 cells, so 40
// pixels, or 80 at zoom 2. The result is not limited to the box; the clip in xor_rect does that
// when drawing.
SatelliteRect satellite_marker(const SatelliteGeometry& g, int scroll, Point camera, Rect view, int zoom) {
  const std::int64_t z = zoom_factor(zoom);
  const std::int64_t b = z * (view.w / 32);
  const std::int64_t x0 = g.x1 + 2 * std::int64_t{camera.x} - 2 * std::int64_t{scroll} + 2 * z * (view.x / 32 - 1);
  const std::int64_t y0 = std::int64_t{g.y1} + camera.y;
  return {clamp32(x0), clamp32(y0), clamp32(x0 + 2 * b), clamp32(y0 + 2 * z * (view.h / 16))};
}

// Half extents on either side of the cursor give the same size as satellite_marker, but this band
// is kept inside the box.
SatelliteRect satellite_hover(const SatelliteGeometry& g, Point cursor, Rect view, int zoom) {
  const std::int64_t z = zoom_factor(zoom);
  const std::int64_t hw = z * (view.w / 32);
  const std::int64_t hh = z * (view.h / 16);
  return to_rect(rubber_band(cursor, hw, hw, hh, hh, true, {g.x1, g.y1, g.x2, g.y2}));
}

SatelliteRect satellite_bar_hover(const SatelliteGeometry& g, const world::SatelliteTables& tables, Point cursor) {
  const std::size_t s = stage_index(g);
  // Reaching 3 up and 4 down spans the bar's whole height (129 to 136 in the panel), so after
  // correction the band fills it wherever in the bar the cursor is.
  return to_rect(rubber_band(cursor, tables.thumb_left[s], tables.thumb_right[s], 3, 4, false,
                             {g.x1, g.bar_y1, g.x2, g.bar_y2}));
}

// Uses the same band as satellite_hover, so a click goes where the outline was shown. Its left
// edge is turned back into columns: for a cursor 100 pixels into the box, hw = 20 and scroll 10,
// the column is 10 + (100 - 20) / 2 = 50 before column_adjust, as long as the band did not have to
// move.
Point satellite_click_camera(const SatelliteGeometry& g, int scroll, Point cursor, Rect view, int zoom,
                             int column_adjust) {
  const std::int64_t z = zoom_factor(zoom);
  const std::int64_t hw = z * (view.w / 32);
  const std::int64_t hh = z * (view.h / 16);
  const Band b = rubber_band(cursor, hw, hw, hh, hh, true, {g.x1, g.y1, g.x2, g.y2});
  return {clamp32(scroll + (b.cx - g.x1 - hw) / 2 - column_adjust), clamp32(b.cy - g.y1 - hh)};
}

SatelliteMap::SatelliteMap(const world::SatelliteTables& tables) : tables_(tables) {
  for (std::size_t s = 0; s < 3; ++s) {
    if (tables_.thumb_step[s] == 0) {
      throw formats::FormatError(fmt::format("satellite stage {}: thumb step is 0 (DS:0x{:04X})", s + 1,
                                             kThumbStepAddress + s));
    }
  }
}

// Searches from the highest level down, so the topmost piece that has a colour wins. Colour 0 in
// the table means look further down, and a result of 0 means no track colour.
std::uint8_t SatelliteMap::track_colour(const world::MapData& map, int x, int y) const {
  const std::uint16_t entry = map.track_entry(x, y);
  if (entry == 0) return 0;
  for (int level = static_cast<int>(world::kDrLevels) - 1; level >= 0; --level) {
    const std::uint8_t sprite = map.dr_sprite(entry, static_cast<unsigned>(level));
    if (sprite != kEmptySprite && tables_.colour[sprite] != 0) return tables_.colour[sprite];
  }
  return 0;
}

int SatelliteMap::ground_colour(const world::MapData& map, int x, int y) const {
  const unsigned type = map.cell_type(x, y);
  // -1 marks a cell without usable ground, apart from colour 0; route_colour treats the two
  // differently.
  if (type == 0 || type >= map.cell_types()) return -1;
  const int h = map.corners(x, y).min();
  // Heights up to 15 all share level 3; above that there is one level per four units, so 16 gives
  // 4 and 40 gives 10.
  const int level = h <= 15 ? 3 : std::min(h / 4, 15);
  return tables_.colour[map.db_sprite(type, static_cast<unsigned>(level))];
}

std::uint8_t SatelliteMap::cell_colour(const world::MapData& map, int x, int y) const {
  if (const std::uint8_t track = track_colour(map, x, y); track != 0) return track;
  const int ground = ground_colour(map, x, y);
  return ground <= 0 ? kNoColour : static_cast<std::uint8_t>(ground);
}

std::uint8_t SatelliteMap::route_colour(const world::MapData& map, int x, int y, bool remap) const {
  if (const std::uint8_t track = track_colour(map, x, y); track != 0) {
    if (!remap) return track;
    // Each colour is replaced once: 212 becomes 213 and is not turned further into 235.
    switch (track) {
      case 213: return 235;
      case 255: return 226;
      case 212: return 213;
      default: return track;
    }
  }
  const int ground = ground_colour(map, x, y);
  if (ground < 0) return kRouteEmpty;
  return ground == kRouteGround ? kRouteGround : 0;
}

// The column is 64 bits wide so that scroll plus offset cannot wrap; it is narrowed only after the
// range check.
std::uint8_t SatelliteMap::shown_colour(const world::MapData& map, std::int64_t column, int row) const {
  // Columns past the map's edge (or before it, for a negative scroll) have no colour.
  if (column < 0 || column >= kMapColumns) return kNoColour;
  return cell_colour(map, static_cast<int>(column), row);
}

void SatelliteMap::draw_rows(Framebuffer8& fb, const world::MapData& map, const SatelliteGeometry& g, int scroll,
                             int row_begin, int row_end) const {
  // Limiting the range here lets a caller ask for any rows; each row keeps its own y, so a partial
  // redraw lands in the right place.
  const int first = std::max(row_begin, kFirstRow);
  const int end = std::min(row_end, kEndRow);
  // Rounded up to whole groups of four cells: 63 columns give 16 groups.
  const std::int64_t groups = g.columns > 0 ? (std::int64_t{g.columns} + 3) / 4 : 0;
  for (int r = first; r < end; ++r) {
    const std::int32_t y = clamp32(std::int64_t{g.y1} + r - kFirstRow);
    const bool odd = (r & 1) != 0;
    // Starts afresh on each row, so a row looks the same whether drawn alone or with others.
    std::uint8_t lead = 0;
    for (std::int64_t k = 0; k < groups; ++k) {
      std::array<std::uint8_t, 4> c{};
      for (std::size_t i = 0; i < 4; ++i) c[i] = shown_colour(map, scroll + 4 * k + static_cast<std::int64_t>(i), r);
      const auto px = group_pixels(c, odd, lead);
      lead = c[3];
      const std::int64_t gx = std::int64_t{g.x1} + 8 * k;
      const bool last_of_stage1 = g.stage == 1 && k == groups - 1;
      for (std::size_t i = 0; i < 8; ++i) {
        const std::int64_t x = gx + static_cast<std::int64_t>(i);
        if (g.wide && x > g.x2) break;
        // In stage 1 the last group shows only its first two pixels of map; the other six come
        // from kRightFrame.
        const std::uint8_t v = last_of_stage1 && i >= 2 ? kRightFrame[i - 2] : px[i];
        fb.put({clamp32(x), y}, v);
      }
    }
    // The left border goes over the first two pixels after the groups, which also hides the lead 0
    // of odd rows.
    fb.put({g.x1, y}, 191);
    fb.put({clamp32(std::int64_t{g.x1} + 1), y}, 187);
  }
}

int SatelliteMap::draw_bar(Framebuffer8& fb, const SatelliteGeometry& g, int scroll) const {
  // Both ends belong to the box and bar, hence the + 1 in widths and heights.
  fb.fill_rect({g.x1, g.bar_y1, g.x2 - g.x1 + 1, g.bar_y2 - g.bar_y1 + 1}, kBarColour);
  const SatelliteThumb thumb = satellite_thumb(g, tables_, scroll);
  fb.fill_rect({thumb.x0, g.bar_y1, thumb.x1 - thumb.x0 + 1, g.bar_y2 - g.bar_y1 + 1}, kThumbEdge);
  fb.fill_rect({thumb.x0 + 1, g.bar_y1 + 1, thumb.x1 - thumb.x0 - 1, g.bar_y2 - g.bar_y1 - 1}, kThumbInside);
  VLK_LOG_TRACE("render", "satellite stage {}: thumb {}..{}, scroll {} -> {}", g.stage, thumb.x0, thumb.x1, scroll,
                thumb.scroll);
  // Returns the scroll that the drawn thumb stands for, which may differ from the argument.
  return thumb.scroll;
}

void SatelliteMap::draw_route_map(Framebuffer8& fb, const world::MapData& map, Point at) const {
  std::uint8_t lead = 0;  // carried from odd row to odd row over the whole picture
  for (int r = kFirstRow; r < kEndRow; ++r) {
    const std::int32_t y = clamp32(std::int64_t{at.y} + r - kFirstRow);
    const bool odd = (r & 1) != 0;
    for (int k = 0; k < kMapColumns / 4; ++k) {
      std::array<std::uint8_t, 4> c{};
      for (std::size_t i = 0; i < 4; ++i) c[i] = route_colour(map, 4 * k + static_cast<int>(i), r, false);
      const auto px = group_pixels(c, odd, lead);
      // Row 9 therefore begins with the colour of column 127 in row 7; resetting this per row, as
      // draw_rows does, would change the left edge.
      if (odd) lead = c[3];
      for (std::size_t i = 0; i < 8; ++i) {
        fb.put({clamp32(std::int64_t{at.x} + 8 * k + static_cast<std::int64_t>(i)), y}, px[i]);
      }
    }
  }
}

// Drawing the same outline twice restores the picture. The corners belong to both loops, so they
// are flipped twice and stay unchanged, as does an edge whose opposite edge coincides with it.
void SatelliteMap::xor_rect(Framebuffer8& fb, const SatelliteRect& clip, const SatelliteRect& r, std::uint8_t colour) {
  const auto flip = [&](std::int64_t x, std::int64_t y) {
    // Still needed with the limited loops: they bound only the running coordinate, while the fixed
    // one, such as r.y0, may lie outside.
    if (x < clip.x0 || x > clip.x1 || y < clip.y0 || y > clip.y1) return;
    if (x < 0 || y < 0 || x >= fb.width() || y >= fb.height()) return;
    auto& px = fb.row(static_cast<std::int32_t>(y))[static_cast<std::size_t>(x)];
    px = static_cast<std::uint8_t>(px ^ colour);
  };
  // Only the part of each edge inside the clip and the frame buffer can change.
  const std::int64_t xa = std::max<std::int64_t>({r.x0, clip.x0, 0});
  const std::int64_t xb = std::min<std::int64_t>({r.x1, clip.x1, fb.width() - 1});
  const std::int64_t ya = std::max<std::int64_t>({r.y0, clip.y0, 0});
  const std::int64_t yb = std::min<std::int64_t>({r.y1, clip.y1, fb.height() - 1});
  for (std::int64_t x = xa; x <= xb; ++x) {
    flip(x, r.y0);
    flip(x, r.y1);
  }
  for (std::int64_t y = ya; y <= yb; ++y) {
    flip(r.x0, y);
    flip(r.x1, y);
  }
}

void SatelliteMap::xor_rect(Framebuffer8& fb, const SatelliteGeometry& g, const SatelliteRect& r) {
  xor_rect(fb, {g.x1, g.y1, g.x2, g.y2}, r, 15);
}

}  // namespace vlk::render

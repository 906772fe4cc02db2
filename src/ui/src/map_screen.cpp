/*
 * Computes where the parts of the map screen go for a given canvas size and draws them.
 * compute_map_screen_layout is the one source of positions, and the drawing, hit table and
 * interface rectangles read their places from it, apart from some fixed panel coordinates.
 * Pictures made for 640x480 are stretched by repeating one row or column. draw_map_screen paints
 * in a fixed order, because later parts cover the edges of earlier ones. The rest adds a demolish
 * entry to the menus and writes its label with a small built-in glyph set.
 */
#include <vlk/ui/map_screen.hpp>

#include <algorithm>
#include <optional>
#include <string>

#include <vlk/core/log.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/layers.hpp>

namespace vlk::ui {

namespace {

constexpr std::int32_t kClassicW = 640;
constexpr std::int32_t kClassicH = 480;
constexpr std::int32_t kTopRow = 16;
constexpr std::int32_t kBottomRowH = 32;
constexpr std::int32_t kSystemW = 144;
constexpr std::int32_t kPictureW = 248;  // title and date pictures
constexpr std::int32_t kWideFrom = 704;
constexpr std::int32_t kFrameColumnsFrom = 708;
constexpr std::int32_t kClearFrom = 642;
constexpr std::uint16_t kPanelHitFlags = 11;
constexpr std::uint8_t kDemolishInk = 10;
constexpr std::uint8_t kDemolishBox = 252;
constexpr std::uint8_t kDemolishOutline = 242;
constexpr std::uint8_t kLabelBox = 11;

std::int32_t narrow(std::int64_t v) { return static_cast<std::int32_t>(v); }

// Must hold before image_pixel is used, which does no bounds check of its own.
bool whole(const formats::IndexedImage& image) {
  return image.pixels.size() >= std::size_t{image.width} * image.height;
}

std::uint8_t image_pixel(const formats::IndexedImage& image, int x, int y) {
  return image.pixels[static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)];
}

// A missing picture is logged and returned as null; callers leave that part undrawn and carry on.
const formats::IndexedImage* frame_picture(Desktop& desktop, std::string_view name) {
  PictureSource* source = desktop.resources().pictures;
  const formats::IndexedImage* image = source != nullptr ? source->picture(name) : nullptr;
  if (image == nullptr) VLK_LOG_ERROR("ui", "picture {} is not available (map screen frame)", name);
  return image;
}

void draw_named_extended(Desktop& desktop, std::string_view name, const Extension& ext) {
  if (const auto* image = frame_picture(desktop, name)) draw_picture_extended(desktop.canvas(), *image, ext);
}

// One UTF-8 character of a label: a byte below 0x80, a two-byte sequence, or a blank that stands
// for anything else (and consumes one byte).
char32_t next_char(std::string_view s, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  if (lead >= 0xC0 && lead <= 0xDF && i + 1 < s.size()) {
    const auto next = static_cast<unsigned char>(s[i + 1]);
    i += 2;
    // Five bits come from the lead byte and six from the next: 0xC3 0xBC gives 3 * 64 + 0x3C =
    // 0xFC. The second byte is not checked for being a continuation byte.
    return static_cast<char32_t>(((lead & 0x1Fu) << 6) | (next & 0x3Fu));
  }
  // One byte per call, so a three-byte character turns into three blanks.
  ++i;
  return U' ';
}

const MenuGlyph* find_glyph(char32_t ch) {
  for (const auto& g : kMenuGlyphs) {
    if (g.ch == ch) return &g;
  }
  return nullptr;
}

struct InkColumns {
  int first = 0;
  int width = 0;  // 0 for a glyph without ink
};

// Finds the leftmost and rightmost '#' over the rows of a glyph, which makes the spacing
// proportional. A glyph with '#' in columns 1 to 4 gives first 1 and width 4.
InkColumns ink_columns(const MenuGlyph& g) {
  int first = -1;
  int last = -1;
  for (const auto row : g.rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (row[c] != '#') continue;
      const int col = static_cast<int>(c);
      if (first < 0 || col < first) first = col;
      last = std::max(last, col);
    }
  }
  if (first < 0) return {};
  return {first, last - first + 1};
}

}  // namespace

MapScreenLayout compute_map_screen_layout(render::Size canvas, int satellite_stage) {
  // A canvas smaller than 640x480 is laid out as if it had that size, so parts of the layout may
  // lie outside it.
  const std::int32_t w = std::max(canvas.w, kClassicW);
  const std::int32_t h = std::max(canvas.h, kClassicH);
  MapScreenLayout l;
  l.screen = {w, h};
  const std::int32_t sys_x = (w - kSystemW) >> 1;
  l.system = {sys_x, 0};

  // The date picture starts 301 pixels from the right edge unless the system panel reaches
  // further. At width 1024 the system panel covers 440 to 583, the date starts at 723 and is
  // stretched by 53, and a gap of 139 pixels remains between them. At 640 the date starts at 392
  // with no stretch and no gap.
  const std::int32_t date_x = std::max(sys_x + kSystemW, w - 301);
  // The stretch fills the space up to the centred system panel: at width 1024 that is 440 - 248 =
  // 192 repeated columns.
  l.title = {{0, 0}, {sys_x - kPictureW, 0}, {245, 0}, {244, 0}};
  l.date = {{date_x, 0}, {w - date_x - kPictureW, 0}, {246, 0}, {245, 0}};
  l.date_gap = {sys_x + kSystemW, 0, date_x - sys_x - kSystemW, kTopRow};
  l.clock_dx = date_x - 392;

  l.upper_panel = {0, kTopRow};
  // Stages below 1 count as 1 and those above 3 as 3, matching the clamp in draw_map_screen.
  l.satellite_x = satellite_stage <= 1 ? w - 48 : satellite_stage == 2 ? w - 96 : w - 160;
  l.satellite_panel = {l.satellite_x, kTopRow};

  // The bottom bar is centred at its 640-pixel width; the same x also places the sales bar and the
  // dialog area.
  const std::int32_t bar_x = (w - kClassicW) >> 1;
  const bool wide = w >= kWideFrom;
  // True when the satellite column begins right of the bar's last pixel, so both can reach the
  // bottom of the screen. In stage 1 at width 704 the bar ends at 671 and the column starts at
  // 656, so it is false; at 1024 they are 831 and 976.
  const bool clear = w >= kClearFrom && l.satellite_x > bar_x + kClassicW - 1;

  // On a wide screen the left panels run down beside the bar, 32 rows further than when they must
  // stop above it.
  const std::int32_t panel_extra = wide ? h - 448 : h - kClassicH;
  l.lower_panel = {{0, 232}, {0, panel_extra}, {0, 214}, {0, 213}};
  l.quick_panel = {{0, kTopRow}, {0, panel_extra}, {0, 430}, {0, 429}};
  l.train_panel = {{l.satellite_x, 232}, {0, clear ? h - 448 : h - kClassicH}, {0, 216}, {0, 215}};

  l.bottom_row = {0, h - kBottomRowH, w, kBottomRowH};
  // If the satellite column is in the way, it stops above the bar and the bar is stretched to the
  // right screen edge instead.
  l.bottom_bar = {{bar_x, h - kBottomRowH}, {clear ? 0 : w - bar_x - kClassicW, 0}, {638, 0}, {637, 0}};

  std::int32_t view_h = 0;
  if (wide) {
    l.bottom_left_gap = {0, h - kBottomRowH, 0, kBottomRowH};
    // From width 708 on, the two frame columns left of the bar start at x 32 or later and so clear
    // the left panels.
    l.bottom_left_frame = {bar_x - 2, h - kBottomRowH, w >= kFrameColumnsFrom ? 2 : 0, kBottomRowH};
    view_h = h - kTopRow;
  } else {
    l.bottom_left_gap = {0, h - kBottomRowH, bar_x, kBottomRowH};
    l.bottom_left_frame = {bar_x - 2, h - kBottomRowH, 0, kBottomRowH};
    view_h = clear ? h - kTopRow : h - 48;
  }
  l.sales_bar_x = bar_x + 32;
  // The view begins after the 32-pixel left panels. On a wide screen it extends behind the bottom
  // bar, which is drawn afterwards.
  l.map_view = {32, kTopRow, l.satellite_x - 32, view_h};
  l.dialog_area = {bar_x, (h - kClassicH) >> 1, kClassicW, kClassicH};
  l.message_box = {w - 416, h - 144};
  return l;
}

void draw_picture_extended(Canvas& canvas, const formats::IndexedImage& image, const Extension& ext) {
  if (!whole(image)) return;
  const auto w = static_cast<int>(image.width);
  const auto h = static_cast<int>(image.height);
  // The current tag is put back at the end, so callers can draw within a tag of their own.
  const std::uint16_t old_tag = canvas.tag();
  try {
    (void)canvas.tag_picture(PicturePlacement{&image, ext.at, ext.extra, ext.split, ext.source});
  } catch (const std::exception& e) {
    VLK_LOG_WARN("ui", "stretched picture placement not registered ({}); drawn untagged", e.what());
    // Registration is not needed for the pixels themselves, so a failure costs just the tag.
    canvas.set_tag(0);
  }
  // A negative extension counts as none, in agreement with extension_source.
  const int cols = w + std::max(0, ext.extra.w);
  const int rows = h + std::max(0, ext.extra.h);
  std::vector<int> source_cols(static_cast<std::size_t>(std::max(0, cols)));
  for (int dx = 0; dx < cols; ++dx) {
    // The column mapping is the same for every row, so it is worked out once.
    // LayerPlane::source_pixel uses the same function, which keeps lookups consistent with what is
    // drawn here.
    source_cols[static_cast<std::size_t>(dx)] = extension_source(dx, w, ext.extra.w, ext.split.x, ext.source.x);
  }
  // Row by row, in runs of the columns that have a source.
  std::vector<std::uint8_t> run;
  run.reserve(static_cast<std::size_t>(std::max(0, cols)));
  for (int dy = 0; dy < rows; ++dy) {
    const int sy = extension_source(dy, h, ext.extra.h, ext.split.y, ext.source.y);
    if (sy < 0) continue;
    const std::int32_t y = narrow(std::int64_t{ext.at.y} + dy);
    int start = 0;
    run.clear();
    // Goes one step past the last column: the extra -1 flushes a run that reaches the right edge.
    for (int dx = 0; dx <= cols; ++dx) {
      const int sx = dx < cols ? source_cols[static_cast<std::size_t>(dx)] : -1;
      if (sx >= 0) {
        if (run.empty()) start = dx;
        run.push_back(image_pixel(image, sx, sy));
        continue;
      }
      if (!run.empty()) canvas.pixels(narrow(std::int64_t{ext.at.x} + start), y, run);
      run.clear();
    }
  }
  canvas.set_tag(old_tag);
}

// Spreads one picture column sideways over the area, row by row. Rows below the picture's height
// are left untouched.
void fill_from_column(Canvas& canvas, const formats::IndexedImage& image, int column, render::Rect area) {
  if (column < 0 || std::uint32_t(column) >= image.width || !whole(image) || area.w <= 0) return;
  const std::int64_t rows = std::min<std::int64_t>(area.h, image.height);
  for (std::int64_t dy = 0; dy < rows; ++dy) {
    const std::int32_t y = narrow(area.y + dy);
    canvas.box(area.x, y, narrow(std::int64_t{area.x} + area.w - 1), y,
               image_pixel(image, column, static_cast<int>(dy)));
  }
}

void draw_left_panels(Desktop& desktop, const MapScreenLayout& l, const MapFrameState& s) {
  // The quick panel takes the place of both other panels. The demolish button has to follow the
  // panel picture, because it moves pixels that are already on screen.
  if (s.quick_panel) {
    draw_named_extended(desktop, "MENUQK.256", l.quick_panel);
    if (s.demolish_tool) draw_quick_demolish(desktop.canvas());
    return;
  }
  (void)desktop.draw_picture(s.upper_submenu ? "MENUC1B.256" : "MENUC1A.256", l.upper_panel.x, l.upper_panel.y, -1);
  // Two independent choices give four pictures: the digit comes from lower_alt and the letter from
  // lower_submenu.
  std::string lower = s.lower_alt ? "MENUC4" : "MENUC3";
  lower += s.lower_submenu ? "B.256" : "A.256";
  draw_named_extended(desktop, lower, l.lower_panel);
}

void draw_bottom_bar(Desktop& desktop, const MapScreenLayout& l) {
  const auto* bar = frame_picture(desktop, "MENURPT.256");
  if (bar == nullptr) return;
  const CursorPause pause(desktop);
  Canvas& canvas = desktop.canvas();
  fill_from_column(canvas, *bar, 0, l.bottom_left_gap);
  draw_picture_extended(canvas, *bar, l.bottom_bar);
  // The bar's right edge mirrored into the frame columns left of it.
  const auto w = static_cast<std::int64_t>(bar->width);
  for (std::int32_t i = 0; i < l.bottom_left_frame.w; ++i) {
    // For a bar 640 pixels wide, the frame's first column shows column 639 and the second 638.
    const std::int64_t column = w - 1 - i;
    if (column < 0) break;
    fill_from_column(canvas, *bar, static_cast<int>(column),
                     {l.bottom_left_frame.x + i, l.bottom_left_frame.y, 1, l.bottom_left_frame.h});
  }
}

void draw_map_screen(Desktop& desktop, const MapScreenLayout& l, const MapFrameState& s, const ClockNames& names,
                     const CanvasPainter& draw_map_view, const CanvasPainter& draw_satellite) {
  VLK_LOG_SCOPE("draw_map_screen", "screen={}x{} stage={}", l.screen.w, l.screen.h, s.satellite_stage);
  const CursorPause pause(desktop);
  Canvas& canvas = desktop.canvas();
  desktop.hover().clear(canvas);

  draw_named_extended(desktop, "MENUTTL1.256", l.title);
  (void)desktop.draw_picture("MENUSYS1.256", l.system.x, l.system.y, -1);
  if (const auto* day = frame_picture(desktop, "MENUDAY.256")) {
    draw_picture_extended(canvas, *day, l.date);
    if (l.date_gap.w > 0) {
      // Column 0 opens the gap and column 1 runs up to the date picture (whose own first column
      // stays as drawn).
      fill_from_column(canvas, *day, 0, {l.date_gap.x, l.date_gap.y, 1, l.date_gap.h});
      fill_from_column(canvas, *day, 1, {l.date_gap.x + 1, l.date_gap.y, l.date_gap.w - 1, l.date_gap.h});
    }
  }
  draw_left_panels(desktop, l, s);
  // The map is drawn before the satellite column and the bottom bar, since the view can reach
  // beneath the bar. Either painter may be empty.
  if (draw_map_view) draw_map_view(canvas);

  const int stage = std::clamp(s.satellite_stage, 1, 3);
  static constexpr std::array<std::string_view, 3> kPanels{"MENUSAT1.256", "MENUSAT2.256", "MENUSAT3.256"};
  static constexpr std::array<std::string_view, 3> kTrains{"MENUSATA.256", "MENUSATB.256", "MENUSATC.256"};
  const auto si = static_cast<std::size_t>(stage - 1);
  (void)desktop.draw_picture(kPanels[si], l.satellite_panel.x, l.satellite_panel.y, -1);
  draw_named_extended(desktop, kTrains[si], l.train_panel);
  if (draw_satellite) draw_satellite(canvas);

  draw_bottom_bar(desktop, l);
  if (const auto* font = desktop.resources().fonts.asc16s) {
    // Comes last so that it lies on top of the date picture, and is shifted by as much as that
    // picture has moved from x 392.
    draw_status_clock(canvas, *font, names, s.time, s.hour12, true, 0, l.clock_dx);
  }
}

void draw_map_frame(Desktop& desktop, const MapFrameState& s, const ClockNames& names,
                    const CanvasPainter& draw_map_view) {
  // The classic 640x480 frame; no satellite painter is passed, so that area shows its panel
  // picture alone.
  const MapScreenLayout l = compute_map_screen_layout({kClassicW, kClassicH}, s.satellite_stage);
  draw_map_screen(desktop, l, s, names, draw_map_view, {});
}

// Lists the screen areas covered by interface parts, followed by the given windows. The rectangles
// may overlap, for instance in the top corners, so their areas must not be added up.
std::vector<render::Rect> map_ui_rects(const MapScreenLayout& l, std::int32_t left_panel_right,
                                       const std::vector<render::Rect>& windows) {
  const std::int32_t x0 = l.bottom_left_frame.w > 0 ? l.bottom_left_frame.x : l.bottom_bar.at.x;
  // Width from x0 to the bar's right end. At width 1024 with the frame at 190 this is 192 + 640 -
  // 190 = 642.
  const std::int64_t bar_w = std::int64_t{l.bottom_bar.at.x} + std::max(0, l.bottom_bar.extra.w) + kClassicW - x0;
  std::vector<render::Rect> out{
      {0, 0, l.screen.w, kTopRow},
      {0, 0, left_panel_right, l.screen.h},
      {l.satellite_x, 0, l.screen.w - l.satellite_x, l.screen.h},
      {x0, l.bottom_row.y, narrow(bar_w), l.bottom_row.h},
      l.bottom_left_gap,
  };
  out.insert(out.end(), windows.begin(), windows.end());
  // Parts a layout does not use have zero width and are removed here.
  std::erase_if(out, [](const render::Rect& r) { return r.w <= 0 || r.h <= 0; });
  return out;
}

HitTable left_panel_hits(const MapScreenLayout& l, bool quick, bool full_edge, bool demolish) {
  HitTable table;
  if (!quick) {
    const std::int32_t x1 = full_edge ? 0 : 2;
    table.push_back(make_box(1, 128, x1, 16, 15, 230, kPanelHitFlags));
    table.push_back(make_box(1, 130, x1, 232, 15, 335, kPanelHitFlags));
    // This box grows with the stretched panel, so the added rows react to the mouse too.
    table.push_back(make_box(1, 131, x1, 337, 15, 447 + l.lower_panel.extra.h, kPanelHitFlags));
  } else {
    struct Grid {
      std::int32_t kind, w, rows, left, top;
    };
    static constexpr std::array<Grid, 5> kGrids{{
        {10, 15, 5, 1, 73}, {15, 14, 5, 16, 77}, {20, 15, 10, 1, 178}, {30, 14, 7, 16, 183}, {37, 14, 1, 16, 309}}};
    constexpr std::int32_t kCellH = 17;
    for (const Grid& g : kGrids) {
      // Without the demolish button the last cell must not react.
      if (g.kind == 37 && !demolish) continue;
      HitEntry e;
      e.kind = g.kind;
      e.id = g.kind + 246;
      e.x1 = g.left;
      e.y1 = g.top;
      e.x2 = g.left + g.w - 1;
      // Rows are 17 pixels high with a gap of 1, and the gap after the last row is not included.
      // Five rows from 73 end at 161, where the fifth covers 145 to 161.
      e.y2 = g.top + g.rows * (kCellH + 1) - 2;
      e.flags = kPanelHitFlags;
      e.columns = 1;
      e.cell_w = g.w;
      e.gap_x = 0;
      e.rows = g.rows;
      e.cell_h = kCellH;
      e.gap_y = 1;
      e.x0 = g.left;
      e.y0 = g.top;
      table.push_back(e);
    }
  }
  // A default entry closes the table; add_scroll_column_hits inserts in front of a last entry of
  // kind 0.
  table.push_back(HitEntry{});
  return table;
}

// The row drawn by draw_demolish_row ends at y 460. With the least accepted extension, 15, the
// lower panel's hit box ends at 462.
bool demolish_row_fits(const MapScreenLayout& l) { return l.lower_panel.extra.h > 14; }

void draw_demolish_icon(Canvas& canvas, std::int32_t x, std::int32_t y, std::uint8_t ink) {
  for (std::size_t row = 0; row < kDemolishIcon.size(); ++row) {
    for (std::size_t col = 0; col < kDemolishIcon[row].size(); ++col) {
      if (kDemolishIcon[row][col] == '#') {
        canvas.pixel(narrow(std::int64_t{x} + static_cast<std::int64_t>(col)),
                     narrow(std::int64_t{y} + static_cast<std::int64_t>(row)), ink);
      }
    }
  }
}

// Makes room in the quick panel by moving part of the right column down 18 pixels, then draws the
// button in the gap. It must run once per freshly drawn panel: a second call would move the button
// itself down and draw another.
void draw_quick_demolish(Canvas& canvas) {
  render::Framebuffer8& fb = canvas.framebuffer();
  constexpr std::int32_t kFirstRow = 309;
  constexpr std::int32_t kLastRow = 405;
  constexpr std::int32_t kShift = 18;
  constexpr std::int32_t kLeft = 16;
  constexpr std::int32_t kRight = 30;
  const std::int32_t right = std::min(kRight, fb.width() - 1);
  if (right >= kLeft) {
    const auto span = static_cast<std::size_t>(right - kLeft + 1);
    // Runs from the bottom up because source and target overlap. From the top, row 309 would
    // overwrite row 327 before that one had been copied.
    for (std::int32_t row = kLastRow; row >= kFirstRow; --row) {
      const std::int32_t to = row + kShift;
      if (row >= fb.height() || to >= fb.height()) continue;
      const auto src = fb.row(row).subspan(static_cast<std::size_t>(kLeft), span);
      std::copy(src.begin(), src.end(), fb.row(to).begin() + kLeft);
    }
  }
  // Same rectangle as the last grid in left_panel_hits, so the two must be changed together.
  canvas.box(16, 309, 29, 325, kDemolishBox);
  canvas.outline(15, 308, 30, 326, kDemolishOutline);
  draw_demolish_icon(canvas, 17, 311, kDemolishInk);
}

void draw_demolish_row(Canvas& canvas, const formats::IndexedImage& menu, std::string_view label) {
  // Row 209 is the last one read and x 121 the last one painted over, hence the minimum of 122 by
  // 210.
  if (menu.width < 122 || menu.height < 210 || !whole(menu)) {
    VLK_LOG_WARN("ui", "BAUEN picture is {}x{}; the demolish row is not drawn", menu.width, menu.height);
    return;
  }
  for (int row = 188; row <= 209; ++row) {
    for (std::uint32_t col = 0; col < menu.width; ++col) {
      canvas.pixel(narrow(col), 439 + (row - 188), image_pixel(menu, static_cast<int>(col), row));
    }
  }
  canvas.box(22, 441, 103, 454, kLabelBox);
  canvas.box(105, 439, 121, 456, kDemolishBox);
  const int width = menu_label_width(label);
  // The label box is 82 pixels wide from x 22. A width of 50 leaves 32, so the text starts at 38;
  // a label of 81 or more starts at the left edge and may run past the right one.
  const std::int32_t x = 82 - width > 1 ? 22 + (82 - width) / 2 : 22;
  draw_menu_label(canvas, label, x, 445, kDemolishInk);
  draw_demolish_icon(canvas, 107, 441, kDemolishInk);
}

// Has to advance exactly as draw_menu_label does, or centred labels would be off. Unknown
// characters count 4 pixels.
int menu_label_width(std::string_view utf8) {
  int width = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const char32_t ch = next_char(utf8, i);
    const MenuGlyph* g = find_glyph(ch);
    if (g == nullptr) {
      width += 4;
      continue;
    }
    // One pixel separates characters and none follows the last: two glyphs 5 and 3 wide measure 9.
    width += ink_columns(*g).width + (i < utf8.size() ? 1 : 0);
  }
  return width;
}

void draw_menu_label(Canvas& canvas, std::string_view utf8, std::int32_t x, std::int32_t y, std::uint8_t ink) {
  std::int64_t pen = x;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const char32_t ch = next_char(utf8, i);
    const MenuGlyph* g = find_glyph(ch);
    if (g == nullptr) {
      VLK_LOG_TRACE("ui", "menu label: no glyph for U+{:04X}", static_cast<std::uint32_t>(ch));
      pen += 4;
      continue;
    }
    const InkColumns ink_cols = ink_columns(*g);
    for (std::size_t row = 0; row < g->rows.size(); ++row) {
      const auto text = g->rows[row];
      for (std::size_t c = 0; c < text.size(); ++c) {
        if (text[c] != '#') continue;
        // Subtracting the first ink column puts the glyph's leftmost ink exactly at the pen,
        // without its blank left margin.
        canvas.pixel(narrow(pen + static_cast<std::int64_t>(c) - ink_cols.first),
                     narrow(std::int64_t{y} + static_cast<std::int64_t>(row)), ink);
      }
    }
    pen += ink_cols.width + 1;
  }
}

}  // namespace vlk::ui

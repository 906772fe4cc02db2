// The synthetic edition's pictures: flat drawings in the edition's palette that carry their own
// file name and what they are for, written in the edition's fonts, so that a screenshot tells
// which picture stands where.
#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include <vlk/core/format.hpp>
#include <vlk/ui/system_menu.hpp>

#include "art.hpp"
#include "draw.hpp"

namespace vlk::content::fixtures::art {

namespace {

struct Fonts {
  formats::BitmapFont large16 = font("ASC16L.M16");
  formats::BitmapFont small16 = font("ASC16S.M16");
  formats::BitmapFont large8 = font("ASC08L.M08");
  formats::BitmapFont small8 = font("ASC08S.M08");
};

const Fonts& fonts() {
  static const Fonts f;
  return f;
}

// Text centred on column `cx`.
void centred(Canvas& c, const formats::BitmapFont& f, int cx, int y, std::string_view text, std::uint8_t ink,
             int scale = 1) {
  c.text(f, cx - Canvas::text_width(f, text, scale) / 2, y, text, ink, scale);
}

// Characters one under the other, for pictures narrower than their name.
void vertical(Canvas& c, int x, int y, std::string_view text, std::uint8_t ink) {
  for (const char ch : text) {
    if (y + 8 > c.h()) return;
    c.text(fonts().small8, x, y, std::string_view(&ch, 1), ink);
    y += 9;
  }
}

// A flat panel: background, a frame and the picture's name and purpose.
formats::IndexedImage labelled(std::string_view name, std::string_view purpose, int w, int h, std::uint8_t bg,
                               std::uint8_t ink) {
  Canvas c(w, h, bg);
  c.frame_rect(0, 0, w, h, ink);
  const Fonts& f = fonts();
  if (w < 64) {
    vertical(c, 3, 4, name, ink);
    vertical(c, w - 9, 4, purpose, ink);
  } else if (h < 24) {
    const std::string line = fmt::format("{} {}", name, purpose);
    const auto& font = Canvas::text_width(f.large8, line) <= w - 4 ? f.large8 : f.small8;
    centred(c, font, w / 2, (h - 8) / 2, line, ink);
  } else if (h < 40) {
    centred(c, f.large16, w / 2, (h - 16) / 2, fmt::format("{} - {}", name, purpose), ink);
  } else {
    const auto& big = Canvas::text_width(f.large16, name) <= w - 4 ? f.large16 : f.large8;
    centred(c, big, w / 2, 6, name, ink);
    // The purpose word by word on as many lines as it needs.
    std::vector<std::string> lines{""};
    std::string_view rest = purpose;
    while (!rest.empty()) {
      const std::size_t space = rest.find(' ');
      const std::string_view word = rest.substr(0, space);
      const std::string next = lines.back().empty() ? std::string(word) : lines.back() + " " + std::string(word);
      if (Canvas::text_width(f.small8, next) > w - 6 && !lines.back().empty()) {
        lines.emplace_back(word);
      } else {
        lines.back() = next;
      }
      rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    }
    for (std::size_t i = 0; i < lines.size(); ++i)
      centred(c, f.small8, w / 2, 28 + 10 * static_cast<int>(i), lines[i], ink);
  }
  return c.image();
}

// The title: a landscape with a railway under a sky, the edition's name and the file's name.
formats::IndexedImage title_picture() {
  Canvas c(640, 480, 88);
  for (int y = 0; y < 300; ++y) c.fill_rect(0, y, 640, 1, static_cast<std::uint8_t>(93 - std::min(y / 60, 5)));
  c.fill_poly({{0, 300}, {120, 220}, {260, 290}, {400, 200}, {560, 280}, {640, 240}, {640, 480}, {0, 480}},
              colour::kSlopeFirst + 6);
  c.fill_poly({{0, 360}, {200, 320}, {420, 350}, {640, 310}, {640, 480}, {0, 480}}, colour::kGrass);
  c.fill_rect(0, 400, 640, 10, colour::kTrackGrey);
  for (int x = 0; x < 640; x += 8) c.fill_rect(x, 400, 3, 10, colour::kSleeper);
  c.fill_rect(0, 402, 640, 1, colour::kRailLight);
  c.fill_rect(0, 407, 640, 1, colour::kRailLight);
  // A train: a locomotive and two cars.
  for (int k = 0; k < 3; ++k) {
    const int x = 360 + 70 * k;
    c.fill_rect(x, 364, 64, 36, k == 0 ? 17 : 237);
    c.frame_rect(x, 364, 64, 36, colour::kInk);
    for (int wdx = 6; wdx < 58; wdx += 14) c.fill_rect(x + wdx, 370, 9, 10, 94);
    c.fill_circle(x + 12, 400, 5, colour::kInk);
    c.fill_circle(x + 52, 400, 5, colour::kInk);
  }
  for (int i = 0; i < 5; ++i) {
    c.fill_rect(60 + 50 * i, 330 - 6 * i, 30, 40, static_cast<std::uint8_t>(130 + i));
    c.fill_poly({{57.0 + 50 * i, 330.0 - 6 * i}, {75.0 + 50 * i, 314.0 - 6 * i}, {93.0 + 50 * i, 330.0 - 6 * i}},
                static_cast<std::uint8_t>(66 + i));
  }
  const Fonts& f = fonts();
  centred(c, f.large16, 320, 40, "VELKOR", colour::kWhite, 4);
  centred(c, f.large16, 320, 120, "SYNTHETIC EDITION", 228, 2);
  centred(c, f.small16, 320, 170, "MADE-UP DATA FOR TESTS - NO GAME DATA", colour::kWhite);
  c.fill_rect(0, 440, 640, 40, 242);
  centred(c, f.large16, 320, 444, "OVER05.256 - TITLE PICTURE", colour::kWhite);
  centred(c, f.small8, 320, 464, "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 \x66\x67\x68\x69 \x62\x63\x65\x6A $%&/()=?",
          247);
  return c.image();
}

// Letters of a menu label drawn as the game's System menu picture has them: the 13 text rows of
// each 16-row glyph (rows 1 to 13), letters packed one column apart, words 5 apart, so that the
// program can cut its letters out of the picture.
void menu_label(Canvas& c, std::string_view label, int x, int top, std::uint8_t ink) {
  const formats::BitmapFont& f = fonts().large16;
  for (const char ch : label) {
    if (ch == ' ') {
      x += 4;
      continue;
    }
    const auto rows = f.glyph(static_cast<std::uint8_t>(ch) - 32u);
    std::uint8_t used = 0;
    for (int r = 1; r <= 13; ++r) used |= rows[static_cast<std::size_t>(r)];
    int first = 0, last = 7;
    while (first < 8 && (used >> (7 - first) & 1) == 0) ++first;
    while (last >= 0 && (used >> (7 - last) & 1) == 0) --last;
    if (first > last) continue;
    for (int r = 1; r <= 13; ++r) {
      for (int b = first; b <= last; ++b) {
        if ((rows[static_cast<std::size_t>(r)] >> (7 - b) & 1) != 0) c.put(x + b - first, top + r - 1, ink);
      }
    }
    x += last - first + 2;
  }
}

// The System menu: a 13-row top band, eight 20-row item bands with the German labels on buttons
// of colour 11 (the colour the menu lights up under the pointer) and a 19-row bottom band.
formats::IndexedImage system_menu_picture() {
  Canvas c(144, 192, 244);
  c.fill_rect(0, 0, 144, 13, 242);
  centred(c, fonts().small8, 72, 3, "MENUSYS2.256", colour::kWhite);
  const auto labels = ui::german_menu_labels();
  for (int k = 0; k < 8; ++k) {
    const int b = 13 + 20 * k;
    c.fill_rect(8, b + 1, 128, 18, 11);
    c.frame_rect(7, b, 130, 20, 242);
    if (static_cast<std::size_t>(k) < labels.size()) menu_label(c, labels[static_cast<std::size_t>(k)], 12, b + 3, 187);
  }
  c.fill_rect(0, 173, 144, 19, 242);
  centred(c, fonts().small8, 72, 178, "SYSTEM MENU", colour::kWhite);
  return c.image();
}

struct Panel {
  std::string_view name;
  int w;
  int h;
  std::string_view purpose;
};

constexpr std::array<Panel, 4> kPanels{{
    {"MENUSAT1.256", 48, 216, "SATELLITE 1"},
    {"MENUSAT2.256", 96, 216, "SATELLITE PANEL 2"},
    {"MENUSAT3.256", 160, 216, "SATELLITE PANEL 3"},
    {"BAUEN.256", 128, 216, "BUILDING MENU"},
}};

// The tools of the left panels in the order of their event codes (256 on): the name a submenu
// row shows and the two letters of the quick panel's cell and of the row's icon box.
struct Tool {
  std::string_view name;
  std::string_view code;
};
constexpr std::array<Tool, 28> kTools{{
    {"GLEIS", "GL"},       {"INVENTAR", "IN"},    {"ZUGAUSWAHL", "ZA"},  {"BAHNHOF", "BH"},     {"ZUG-FAHRPLAN", "ZF"},
    {"FAHRBAHN", "FB"},    {"FAHRZEUGE", "FZ"},   {"BUSAUSWAHL", "BA"},  {"HALTESTELLE", "HS"}, {"BUS-FAHRPLAN", "BF"},
    {"FABRIK", "FA"},      {"VERGNUEGUNG", "VG"}, {"HOTEL", "HO"},       {"KAUFHAUS", "KH"},    {"GOLFCLUB", "GC"},
    {"STADTPARK", "SP"},   {"WAHRZEICHEN", "WZ"}, {"WOHNUNGEN", "WO"},   {"BUEROHAUS", "BU"},   {"BAULAND", "BL"},
    {"TUNNEL", "TU"},      {"BRUECKE", "BR"},     {"FLUGHAFEN", "FH"},   {"HAFEN", "HA"},       {"S-BAHN", "SB"},
    {"HGV", "HG"},         {"SCHWEBEBAHN", "SW"}, {"ABREISSEN", "AB"},
}};

// Panel colours: the ground, the button face (the colour the hover lights up), the button frame
// and ink, and the face of an open tab.
constexpr std::uint8_t kPanelGround = 243;
constexpr std::uint8_t kButtonFace = 11;
constexpr std::uint8_t kButtonInk = 187;
constexpr std::uint8_t kOpenTab = 184;

// A button over the picture's pixels (x0, y0)..(x1, y1), corners inclusive.
void face(Canvas& c, int x0, int y0, int x1, int y1, std::uint8_t fill) {
  c.fill_rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1, fill);
  c.frame_rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1, kButtonInk);
}

// A quick panel cell: the tool's two letters on a button.
void quick_cell(Canvas& c, int x0, int y0, int x1, int y1, int tool) {
  face(c, x0, y0, x1, y1, kButtonFace);
  c.text(fonts().small8, x0 + 2, (y0 + y1) / 2 - 3, kTools[static_cast<std::size_t>(tool)].code, kButtonInk);
}

// A submenu row of 101 x 18 from (x0, y0): the tool's name on a button and its two letters in the
// icon box at the right end, as the program draws its demolish row.
void submenu_cell(Canvas& c, int x0, int y0, int tool) {
  const Tool& t = kTools[static_cast<std::size_t>(tool)];
  face(c, x0, y0, x0 + 83, y0 + 17, kButtonFace);
  face(c, x0 + 84, y0, x0 + 100, y0 + 17, 12);
  const Fonts& f = fonts();
  const auto& font = Canvas::text_width(f.large8, t.name) <= 80 ? f.large8 : f.small8;
  centred(c, font, x0 + 42, y0 + 5, t.name, kButtonInk);
  centred(c, f.small8, x0 + 93, y0 + 5, t.code, kButtonInk);
}

// A tab of the left edge: a button from x 2 to 15 over the rows y0..y1 with its name written
// downwards; an open tab is lit.
void tab(Canvas& c, int y0, int y1, std::string_view name, bool open) {
  face(c, 2, y0, 15, y1, open ? kOpenTab : kButtonFace);
  const int height = 9 * static_cast<int>(name.size());
  int y = (y0 + y1 + 1 - height) / 2;
  for (const char ch : name) {
    centred(c, fonts().small8, 9, y, std::string_view(&ch, 1), kButtonInk);
    y += 9;
  }
}

// The closed panels (32 x 216): the upper one has its tab over the whole height, the lower ones
// their BAUEN tab over the rows 0..103 and PROJEKT from row 105 (the rows from 214 stretch
// with the screen). Right of the tabs the panel is bare: no click lands there.
formats::IndexedImage closed_panel(bool upper) {
  Canvas c(32, 216, kPanelGround);
  if (upper) {
    tab(c, 0, 214, "ZUEGE+BUSSE", false);
  } else {
    tab(c, 0, 103, "BAUEN", false);
    tab(c, 105, 215, "PROJEKT", false);
  }
  return c.image();
}

// The open submenus (128 x 216): the tabs at the left edge and one button for each tool row of
// the panel, where the panel's hit table has its cells (101 x 18 from x 21; the upper panel's
// rows from picture row 10, 19 apart; BAUEN's from row 17, 19 apart; PROJEKT's five from row 17
// and two from row 144, 21 apart).
formats::IndexedImage open_panel(int which) {
  Canvas c(128, 216, kPanelGround);
  c.frame_rect(0, 0, 128, 216, 242);
  if (which == 0) {
    tab(c, 0, 214, "ZUEGE+BUSSE", true);
    for (int k = 0; k < 10; ++k) submenu_cell(c, 21, 10 + 19 * k, k);
  } else if (which == 1) {
    tab(c, 0, 103, "BAUEN", true);
    tab(c, 105, 215, "PROJEKT", false);
    for (int k = 0; k < 10; ++k) submenu_cell(c, 21, 17 + 19 * k, 10 + k);
  } else {
    tab(c, 0, 103, "BAUEN", false);
    tab(c, 105, 215, "PROJEKT", true);
    for (int k = 0; k < 5; ++k) submenu_cell(c, 21, 17 + 21 * k, 20 + k);
    for (int k = 0; k < 2; ++k) submenu_cell(c, 21, 144 + 21 * k, 25 + k);
  }
  return c.image();
}

// The quick panel (32 x 432, drawn from screen row 16): four columns of cells 17 rows high and 18
// apart, as its hit table lays them: the train tools at x 1..15 from row 57, the bus tools at
// x 16..29 from row 61, the buildings at x 1..15 from row 162 and the projects at x 16..29 from
// row 167; the demolish cell, which the program draws, goes under the projects. Headings written
// downwards name the transport columns; a rule parts them from the building tools.
formats::IndexedImage quick_panel() {
  Canvas c(32, 432, kPanelGround);
  c.frame_rect(0, 0, 32, 432, 242);
  vertical(c, 6, 24, "ZUG", colour::kWhite);
  vertical(c, 20, 28, "BUS", colour::kWhite);
  c.fill_rect(2, 154, 28, 1, colour::kWhite);
  for (int k = 0; k < 5; ++k) quick_cell(c, 1, 57 + 18 * k, 15, 73 + 18 * k, k);
  for (int k = 0; k < 5; ++k) quick_cell(c, 16, 61 + 18 * k, 29, 77 + 18 * k, 5 + k);
  for (int k = 0; k < 10; ++k) quick_cell(c, 1, 162 + 18 * k, 15, 178 + 18 * k, 10 + k);
  for (int k = 0; k < 7; ++k) quick_cell(c, 16, 167 + 18 * k, 29, 183 + 18 * k, 20 + k);
  return c.image();
}

// The date bar (248 x 16): one long field of the clock's ground colour where the program writes
// the weekday, day, month, year and hour in either order, with nothing under it.
formats::IndexedImage date_bar() {
  Canvas c(248, 16, kPanelGround);
  c.fill_rect(0, 0, 248, 1, 242);
  c.fill_rect(0, 15, 248, 1, 242);
  c.fill_rect(5, 1, 238, 13, 12);
  c.frame_rect(5, 1, 238, 13, 242);
  return c.image();
}

// The title bar left of the System button: a plain bar, stretched to the window's width.
formats::IndexedImage title_bar() {
  Canvas c(248, 16, kPanelGround);
  c.fill_rect(0, 0, 248, 1, 242);
  c.fill_rect(0, 15, 248, 1, 242);
  return c.image();
}

// The System button (its click spot runs over x 2..141, y 4..12, the whole picture in Modern).
formats::IndexedImage system_button() {
  Canvas c(144, 16, kPanelGround);
  face(c, 2, 4, 141, 12, kButtonFace);
  centred(c, fonts().small8, 72, 5, "SYSTEM", kButtonInk);
  return c.image();
}

// The report bar: its six buttons (click spots at y 3..28, columns as the bar's hit table has
// them), each naming the window it opens.
formats::IndexedImage report_bar() {
  struct Button {
    int first;
    int last;
    std::string_view label;
  };
  static constexpr std::array<Button, 6> kButtons{{{16, 110, "UMSATZ"},
                                                   {119, 213, "BERICHT"},
                                                   {222, 316, "FILIALEN"},
                                                   {325, 420, "WACHSTUM"},
                                                   {428, 522, "BOERSE"},
                                                   {531, 625, "BANK"}}};
  Canvas c(640, 32, kPanelGround);
  c.fill_rect(0, 0, 640, 1, 242);
  c.fill_rect(0, 31, 640, 1, 242);
  for (const Button& b : kButtons) {
    face(c, b.first, 3, b.last, 28, kButtonFace);
    centred(c, fonts().large8, (b.first + b.last + 1) / 2, 12, b.label, kButtonInk);
  }
  return c.image();
}

// The button column of a map window's panel, at the places of the panel's hit boxes (screen
// rows; the column's x is the panel's right edge - 48), for a picture whose left edge is the
// column's x - `dx` and whose first row is screen row `top`: the scroll pad, the step buttons,
// the picture button (whose label the program writes), the display, rotation, level and code
// buttons, the second and third view and the hourglass of fast forward. Each button shows what
// it does as a small drawing.
void button_column(Canvas& c, int dx, int top) {
  const auto box = [&](int x0, int y0, int x1, int y1) {
    face(c, dx + x0, y0 - top, dx + x1, y1 - top, kButtonFace);
  };
  const auto ink_line = [&](double x0, double y0, double x1, double y1) {
    c.line({dx + x0, y0 - top}, {dx + x1, y1 - top}, kButtonInk);
  };
  // The pad: arrows towards the eight directions around its empty middle.
  struct Pad {
    int x0, x1, y0, y1, ax, ay;
  };
  static constexpr std::array<Pad, 8> kPad{{{7, 16, 184, 206, -1, -1},
                                            {19, 28, 184, 206, 0, -1},
                                            {32, 41, 184, 206, 1, -1},
                                            {7, 16, 209, 230, -1, 0},
                                            {32, 41, 209, 230, 1, 0},
                                            {7, 16, 233, 253, -1, 1},
                                            {19, 28, 233, 253, 0, 1},
                                            {32, 41, 233, 253, 1, 1}}};
  for (const Pad& p : kPad) {
    if (p.y1 < top || p.y0 >= top + c.h()) continue;
    box(p.x0, p.y0, p.x1, p.y1);
    const double cx = (p.x0 + p.x1 + 1) / 2.0, cy = (p.y0 + p.y1 + 1) / 2.0;
    const double tx = cx + 3 * p.ax, ty = cy + 4 * p.ay;
    ink_line(cx - 3 * p.ax, cy - 4 * p.ay, tx, ty);
    // The head: two strokes back from the tip, turned by 45 degrees either way.
    const double bx = -p.ax, by = -p.ay;
    ink_line(tx, ty, tx + 2 * (bx - by), ty + 2 * (by + bx));
    ink_line(tx, ty, tx + 2 * (bx + by), ty + 2 * (by - bx));
  }
  if (top + c.h() <= 280) return;
  // The step buttons: one more, one less.
  box(6, 280, 21, 294);
  ink_line(10, 287, 17, 287);
  ink_line(13.5, 284, 13.5, 291);
  box(25, 280, 40, 294);
  ink_line(29, 287, 36, 287);
  // The picture button's face; the program writes its format on it.
  box(6, 329, 40, 343);
  // Display (a screen on its foot), rotation (half turn arrows), level (three layers) and codes (#).
  box(6, 358, 22, 374);
  c.frame_rect(dx + 9, 361 - top, 11, 8, kButtonInk);
  ink_line(14, 369, 14, 371);
  ink_line(11, 371, 17, 371);
  box(6, 376, 22, 392);
  ink_line(10, 380, 18, 380);
  ink_line(10, 388, 18, 388);
  ink_line(18, 380, 18, 386);
  ink_line(10, 388, 10, 382);
  ink_line(16, 386, 18, 388);
  ink_line(12, 382, 10, 380);
  box(6, 394, 22, 410);
  for (const int y : {398, 402, 406}) ink_line(9, y, 19, y);
  box(6, 412, 22, 428);
  ink_line(12, 415, 11, 425);
  ink_line(17, 415, 16, 425);
  ink_line(9, 418, 19, 418);
  ink_line(8, 422, 18, 422);
  // The second view (a window split in two) and the third (in three).
  box(26, 367, 40, 383);
  c.frame_rect(dx + 29, 370 - top, 9, 11, kButtonInk);
  ink_line(33, 370, 33, 380);
  box(26, 385, 40, 401);
  c.frame_rect(dx + 29, 388 - top, 10, 11, kButtonInk);
  ink_line(32, 388, 32, 398);
  ink_line(35, 388, 35, 398);
  // The hourglass: two glasses meeting at the waist between a top and a bottom board, the sand
  // run half way.
  box(25, 403, 40, 419);
  ink_line(28, 406, 37, 406);
  ink_line(28, 416, 37, 416);
  c.fill_poly({{dx + 29.0, 407.0 - top}, {dx + 37.0, 407.0 - top}, {dx + 33.0, 411.5 - top}}, kButtonInk);
  c.fill_poly({{dx + 33.0, 411.0 - top}, {dx + 37.0, 416.0 - top}, {dx + 29.0, 416.0 - top}}, kButtonInk);
  c.fill_poly({{dx + 30.5, 407.5 - top}, {dx + 35.5, 407.5 - top}, {dx + 33.0, 410.5 - top}}, kButtonFace);
  c.fill_poly({{dx + 33.0, 413.0 - top}, {dx + 35.0, 415.5 - top}, {dx + 31.0, 415.5 - top}}, 228);
}

// A portrait for the message box: a face on the speaker's own colour, the file name above it and
// the speaker's number under it. Variants differ in the mouth and the shade behind.
formats::IndexedImage portrait(unsigned number, unsigned variant) {
  const auto bg = static_cast<std::uint8_t>(80 + (number * 5 + variant) % 12);
  Canvas c(80, 96, bg);
  c.fill_poly({{10, 96}, {20, 70}, {60, 70}, {70, 96}}, static_cast<std::uint8_t>(64 + number % 12));
  c.fill_circle(40, 50, 20, colour::kInk);
  c.fill_circle(40, 50, 19, 133);
  c.fill_rect(20, 28, 40, 8, static_cast<std::uint8_t>(48 + number % 8));
  c.fill_circle(33, 48, 2.2, colour::kInk);
  c.fill_circle(47, 48, 2.2, colour::kInk);
  if (variant % 2 == 0) {
    c.line({32, 60}, {48, 60}, 64);
  } else {
    c.fill_circle(40, 60, 3.5, 64);
  }
  const std::string name = fmt::format("F{:02}{}.256", number, variant);
  c.fill_rect(0, 0, 80, 10, 242);
  centred(c, fonts().small8, 40, 1, name, colour::kWhite);
  c.fill_rect(0, 86, 80, 10, 242);
  centred(c, fonts().small8, 40, 87, fmt::format("PORTRAIT {}", number), colour::kWhite);
  c.frame_rect(0, 0, 80, 96, colour::kInk);
  return c.image();
}

// The news page that the game composes with a headline (at 17, 111) and a photo (at 17, 243).
formats::IndexedImage journal(unsigned variant) {
  Canvas c(640, 480, 29);
  const Fonts& f = fonts();
  c.frame_rect(8, 8, 624, 464, colour::kInk, 2);
  centred(c, f.large16, 320, 24, "THE SYNTHETIC GAZETTE", colour::kInk, 3);
  c.fill_rect(16, 80, 608, 2, colour::kInk);
  centred(c, f.small16, 320, 86, fmt::format("JOURNAL{}.256 - NEWS PAGE", variant), colour::kInk);
  for (int y = 150; y < 460; y += 8) {
    c.fill_rect(17, y, 606, 1, y < 240 ? 29 : 26);
  }
  for (int y = 250; y < 460; y += 8) c.fill_rect(160, y, 463, 3, 26);
  return c.image();
}

formats::IndexedImage headline(unsigned n) {
  Canvas c(606, 24, 29);
  centred(c, fonts().large16, 303, 4, fmt::format("TITRE{}.256 - HEADLINE OF NEWS {}", n, n), colour::kInk);
  return c.image();
}

formats::IndexedImage photo(unsigned n) {
  Canvas c(128, 96, 92);
  c.fill_rect(0, 60, 128, 36, colour::kGrass);
  if (n % 3 == 0) {
    c.fill_rect(30, 40, 50, 24, 130);
    c.fill_poly({{26, 40}, {55, 22}, {84, 40}}, 66);
  } else if (n % 3 == 1) {
    c.fill_rect(0, 72, 128, 4, colour::kTrackGrey);
    c.fill_rect(20, 52, 60, 20, 17);
    c.fill_rect(84, 56, 40, 16, 237);
  } else {
    c.fill_rect(40, 20, 24, 44, 146);
    c.fill_rect(70, 32, 24, 32, 144);
  }
  c.frame_rect(0, 0, 128, 96, colour::kInk);
  c.fill_rect(1, 85, 126, 10, 242);
  centred(c, fonts().small8, 64, 86, fmt::format("PHOTO{}.256", n), colour::kWhite);
  return c.image();
}

// A vehicle in side view inside (x, y, w, h): kind 0 a passenger train, 1 a freight train, 2 a bus.
void vehicle(Canvas& c, int x, int y, int w, int h, int kind) {
  const int wheel = std::max(2, h / 6);
  const int body = h - wheel;
  if (kind == 2) {
    c.fill_rect(x, y + body / 5, w, body - body / 5, 228);
    c.frame_rect(x, y + body / 5, w, body - body / 5, colour::kInk);
    for (int wx = x + 3; wx + 5 < x + w - 2; wx += 8) c.fill_rect(wx, y + body / 5 + 3, 5, body / 3, 94);
    c.fill_circle(x + w / 5.0, y + body, wheel, colour::kInk);
    c.fill_circle(x + w - w / 5.0, y + body, wheel, colour::kInk);
    return;
  }
  // A locomotive of a quarter of the width, then a car.
  const int loco = std::max(10, w / 4);
  c.fill_rect(x, y + body / 3, loco, body - body / 3, 17);
  c.fill_rect(x + loco / 2, y, loco / 2, body / 3 + 1, 17);
  c.frame_rect(x, y + body / 3, loco, body - body / 3, colour::kInk);
  const int car_x = x + loco + 2;
  const int car_w = x + w - car_x;
  if (kind == 0) {
    c.fill_rect(car_x, y + body / 4, car_w, body - body / 4, 237);
    for (int wx = car_x + 3; wx + 4 < car_x + car_w - 2; wx += 7) c.fill_rect(wx, y + body / 4 + 2, 4, body / 3, 94);
  } else {
    c.fill_rect(car_x, y + body / 3, car_w, body - body / 3, 52);
    c.line({static_cast<double>(car_x), static_cast<double>(y + body / 3)},
           {static_cast<double>(car_x + car_w - 1), static_cast<double>(y + body - 1)}, 48);
  }
  c.frame_rect(car_x, y + body / 4, car_w, body - body / 4, colour::kInk);
  for (const int wx : {x + 3, x + loco - 4, car_x + 3, car_x + car_w - 4})
    c.fill_circle(wx, y + body, wheel / 1.5, colour::kInk);
}

// Models 1..32 carry passengers, 33..42 freight, 43..52 are buses.
int model_kind(int model) { return model <= 32 ? 0 : model <= 42 ? 1 : 2; }

// A model row of the purchase window's model pictures: the vehicle, the model number and, where
// it fits, the picture's file name.
void model_row(Canvas& c, int x, int y, int w, int model, std::string_view file) {
  const Fonts& f = fonts();
  c.fill_rect(x, y, w, 18, model % 2 == 0 ? 246 : 245);
  vehicle(c, x + 3, y + 3, 34, 13, model_kind(model));
  const std::string label = fmt::format("MODEL {}", model);
  const int pen = c.text(f.small8, x + 41, y + 5, label, colour::kInk);
  const std::string name(file.substr(0, file.find('.')));
  if (x + 41 + pen + 6 + Canvas::text_width(f.small8, name) <= x + w - 2)
    c.text(f.small8, x + w - 2 - Canvas::text_width(f.small8, name), y + 5, name, 243);
}

// The purchase window's model pictures: SYARYO1..3 hold ten rows each (models 1..30 in columns
// at 9, 145 and 281), SYARYO4 the two single rows (models 31, 32) over two columns of five rows
// (33..37 left, 38..42 right). Rows are 19 pixels apart, as the window's model rows are.
formats::IndexedImage model_column(unsigned n) {
  const std::string file = fmt::format("SYARYO{}.256", n);
  if (n <= 3) {
    const int w = n == 3 ? 134 : 135;
    Canvas c(w, 190, 244);
    for (int r = 0; r < 10; ++r) model_row(c, 0, 19 * r, w, static_cast<int>(10 * (n - 1)) + r + 1, file);
    return c.image();
  }
  Canvas c(246, 116, 244);
  model_row(c, 0, 0, 123, 31, file);
  model_row(c, 123, 0, 123, 32, file);
  for (int r = 0; r < 5; ++r) {
    model_row(c, 0, 21 + 19 * r, 123, 33 + r, file);
    model_row(c, 123, 21 + 19 * r, 123, 38 + r, file);
  }
  return c.image();
}

// The card of one model in the purchase window (above its data): the vehicle, the file name and
// what the model is.
formats::IndexedImage model_card(int model) {
  constexpr std::array<std::string_view, 3> kKinds{"PASSENGER TRAIN", "FREIGHT TRAIN", "BUS"};
  Canvas c(216, 44, 12);
  c.frame_rect(0, 0, 216, 44, 187);
  vehicle(c, 6, 9, 72, 26, model_kind(model));
  const Fonts& f = fonts();
  c.text(f.large16, 86, 3, fmt::format("TCARD{:02}.256", model - 1), 187);
  c.text(f.small8, 86, 21, fmt::format("MODEL {} CARD", model), 187);
  c.text(f.small8, 86, 32, kKinds[static_cast<std::size_t>(model_kind(model))], 191);
  return c.image();
}

// A button drawn into a picture where the window's hit table has one.
void picture_button(Canvas& c, int x0, int y0, int x1, int y1, std::string_view label) {
  c.fill_rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1, 11);
  c.frame_rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1, 187);
  centred(c, fonts().large8, (x0 + x1 + 1) / 2, (y0 + y1 + 1) / 2 - 4, label, 187);
}

// The stock exchange's backdrop (640 x 480, under the share list at (32, 100) and the trade form
// at (304, 100)): a title band, a price chart behind the windows and a ticker band.
formats::IndexedImage stock_picture() {
  Canvas c(640, 480, 88);
  const Fonts& f = fonts();
  for (int y = 0; y < 480; y += 24) c.fill_rect(0, y, 640, 1, 86);
  for (int x = 0; x < 640; x += 32) c.fill_rect(x, 0, 1, 480, 86);
  std::vector<Pt> rise;
  for (int x = 0; x <= 640; x += 16) rise.push_back({static_cast<double>(x), 420.0 - x * 0.45 - 24 * ((x / 16) % 3)});
  for (std::size_t i = 1; i < rise.size(); ++i) {
    for (int t = 0; t < 3; ++t) c.line({rise[i - 1].x, rise[i - 1].y + t}, {rise[i].x, rise[i].y + t}, 228);
  }
  c.fill_rect(0, 0, 640, 92, 242);
  centred(c, f.large16, 320, 14, "STOCK.256", colour::kWhite, 2);
  centred(c, f.large16, 320, 56, "STOCK EXCHANGE - SHARE LIST AND TRADE FORM", 228);
  c.fill_rect(0, 444, 640, 36, 242);
  centred(c, f.large16, 320, 454, "STOCK.256 - STOCK EXCHANGE BACKDROP", colour::kWhite);
  return c.image();
}

// The online codes screen (drawn at (170, 150)): the I.D. field at (167, 77), the code field that
// SELECT.256 covers at (83, 143), the two speak buttons and the close button of the window's hit
// table.
formats::IndexedImage online_picture() {
  Canvas c(360, 240, 244);
  const Fonts& f = fonts();
  c.frame_rect(0, 0, 360, 240, 240, 2);
  c.fill_rect(2, 2, 356, 30, 242);
  centred(c, f.large16, 180, 9, "ONLINE.256 - ONLINE CODES", colour::kWhite);
  c.text(f.large16, 24, 77, "I.D.", 187);
  c.fill_rect(160, 73, 56, 24, 11);
  c.frame_rect(160, 73, 56, 24, 187);
  c.text(f.large16, 24, 149, "CODE", 187);
  c.fill_rect(83, 143, 192, 28, 11);
  picture_button(c, 292, 74, 345, 96, "SPEAK");
  picture_button(c, 292, 142, 345, 164, "SPEAK");
  picture_button(c, 143, 206, 223, 227, "CLOSE");
  return c.image();
}

// The field of the online code (drawn at (253, 293); the code is written at (77, 6) of it).
formats::IndexedImage select_picture() {
  Canvas c(192, 28, 11);
  c.frame_rect(0, 0, 192, 28, 187);
  c.fill_rect(1, 1, 72, 26, 243);
  c.text(fonts().small8, 5, 5, "SELECT.256", colour::kWhite);
  c.text(fonts().small8, 5, 15, "CODE FIELD", colour::kWhite);
  return c.image();
}

std::map<std::string, Bytes> make_pictures() {
  std::map<std::string, Bytes> files;
  files["OVER05.256"] = image256(title_picture());
  files["MENUSYS2.256"] = image256(system_menu_picture());
  files["MENUDAY.256"] = image256(date_bar());
  files["MENUTTL1.256"] = image256(title_bar());
  files["MENUSYS1.256"] = image256(system_button());
  files["MENURPT.256"] = image256(report_bar());
  files["MENUQK.256"] = image256(quick_panel());
  files["MENUC1A.256"] = image256(closed_panel(true));
  files["MENUC3A.256"] = image256(closed_panel(false));
  files["MENUC4A.256"] = image256(closed_panel(false));
  files["MENUC1B.256"] = image256(open_panel(0));
  files["MENUC3B.256"] = image256(open_panel(1));
  files["MENUC4B.256"] = image256(open_panel(2));
  // The train panels under the vehicle grid and the vehicle's figures, which the program writes
  // over most of them: a plain ground, so that nothing of the picture shows between the figures,
  // and the button column at their right edge.
  for (const auto& [name, w] : {std::pair{"MENUSATA.256", 48}, std::pair{"MENUSATB.256", 96},
                                std::pair{"MENUSATC.256", 160}}) {
    Canvas c(w, 216, 244);
    c.frame_rect(0, 0, w, 216, 240);
    button_column(c, w - 48, 232);
    files[name] = image256(c.image());
  }
  int n = 0;
  for (const Panel& p : kPanels) {
    const auto bg = static_cast<std::uint8_t>(n++ % 2 == 0 ? 245 : 244);
    formats::IndexedImage image = labelled(p.name, p.purpose, p.w, p.h, bg, 240);
    if (p.name.starts_with("MENUSAT")) {
      // The overview panels carry the upper rows of the scroll pad.
      Canvas c(p.w, p.h);
      for (int y = 0; y < p.h; ++y) {
        for (int x = 0; x < p.w; ++x) c.put(x, y, image.pixels[static_cast<std::size_t>(y * p.w + x)]);
      }
      button_column(c, p.w - 48, 16);
      image = c.image();
    }
    files[std::string(p.name)] = image256(image);
  }
  // Portraits 0..9 in the variants 0 and 1, the ones the edition's message tables name.
  for (unsigned number = 0; number < 10; ++number) {
    for (unsigned variant = 0; variant < 2; ++variant) {
      files[fmt::format("F{:02}{}.256", number, variant)] = image256(portrait(number, variant));
    }
  }
  // News pages are composed from a page, a headline and a photo for each of the 149 news.
  for (unsigned v = 0; v < 2; ++v) files[fmt::format("JOURNAL{}.256", v)] = image256(journal(v));
  for (unsigned news = 1; news <= 149; ++news) {
    files[fmt::format("TITRE{}.256", news)] = image256(headline(news));
    files[fmt::format("PHOTO{}.256", news)] = image256(photo(news));
  }
  // The windows' own pictures: the stock exchange, the online codes and the purchase windows'
  // model rows and cards (TCARD00 for model 1 .. TCARD51 for model 52).
  files["STOCK.256"] = image256(stock_picture());
  files["ONLINE.256"] = image256(online_picture());
  files["SELECT.256"] = image256(select_picture());
  for (unsigned column = 1; column <= 4; ++column)
    files[fmt::format("SYARYO{}.256", column)] = image256(model_column(column));
  for (int model = 1; model <= 52; ++model)
    files[fmt::format("TCARD{:02}.256", model - 1)] = image256(model_card(model));
  return files;
}

}  // namespace

Bytes image256(const formats::IndexedImage& image) {
  Bytes bytes(32 + image.pixels.size(), 0);
  const std::string_view name = "PICTURE";
  std::copy(name.begin(), name.end(), bytes.begin());
  bytes[24] = 0x34;
  bytes[25] = 0x12;
  bytes[26] = static_cast<std::uint8_t>(image.height & 0xFF);
  bytes[27] = static_cast<std::uint8_t>(image.height >> 8);
  bytes[28] = static_cast<std::uint8_t>(image.width & 0xFF);
  bytes[29] = static_cast<std::uint8_t>(image.width >> 8);
  std::copy(image.pixels.begin(), image.pixels.end(), bytes.begin() + 32);
  return bytes;
}

const std::map<std::string, Bytes>& picture_files() {
  static const std::map<std::string, Bytes> files = make_pictures();
  return files;
}

}  // namespace vlk::content::fixtures::art

#include "window_table.hpp"

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/core/format.hpp>
#include <vlk/ui/fixtures.hpp>

namespace vlk::content::fixtures {
namespace {

// Builds the table window by window in id order; a gap is filled with empty windows. Each window
// counts its records, so that a window whose code reads records by position can check them.
class Table {
 public:
  Table& window(unsigned id, unsigned width, unsigned height) {
    if (id < text_.windows()) throw std::logic_error(fmt::format("window {} written out of order", id));
    text_.pad_to(id);
    text_.window(id, width, height);
    records_ = 0;
    id_ = id;
    return *this;
  }
  Table& record(char type, const std::vector<int>& numbers, std::string_view text = {}) {
    text_.record(type, numbers, text);
    ++records_;
    return *this;
  }
  // Invisible text records up to position `index`, so that the next record lands there.
  Table& fill_to(std::size_t index) {
    while (records_ < index) record('0', {0, 0}, "");
    return *this;
  }
  // The next record must be record `index` of its window.
  Table& at(std::size_t index) {
    if (records_ != index) {
      throw std::logic_error(fmt::format("window {}: record {} expected, {} written", id_, index, records_));
    }
    return *this;
  }
  Table& title(int x, int y, int w, std::string_view text) { return record('D', {x, y, w, 20}, text); }
  Table& button(int x, int y, int w, int h, std::string_view text) { return record('B', {x, y, w, h}, text); }
  Table& label(int x, int y, std::string_view text) { return record('0', {x, y}, text); }
  std::string finish(std::size_t count) {
    text_.pad_to(count);
    return text_.text();
  }

 private:
  ui::fixtures::FmtText text_;
  std::size_t records_ = 0;
  unsigned id_ = 0;
};

// The save and load lists of the title flow, as the ui kit's list windows; the drive box holds
// no text of its own, so that the drive letter drawn into it reads alone.
void list_windows(Table& t) {
  namespace uf = ui::fixtures;
  for (unsigned id = 0; id < 3; ++id) {
    t.window(id, uf::kListWindowWidth, uf::kListWindowHeight)
        .record('D', {8, 2, 284, 16}, "LIST " + std::to_string(id))
        .record('B', {8, 24, 32, 18}, "");
    for (int k = 0; k < 10; ++k) t.record('b', {uf::kListRowX, uf::kListRowY + 19 * k, uf::kListRowW, 18}, "");
  }
}

// The INFORMATION menu (5), its three pages (6 to 8) and the name bar under a page (9). The
// overview and the line map draw their map down to y 307 and end where the name bar begins, at
// y 316; the diagram draws its table down to y 335 and its slot grids at x 448..546, y 48..289.
// A page with its name bar, like the diagram page, reaches down to y 351: on the 640 x 480
// screen that is the row above the bottom bar, so a page opened over the sales bar covers the
// bar whole instead of leaving the lower rows of its figures below its edge.
void info_windows(Table& t) {
  t.window(5, 144, 96).title(8, 6, 128, "INFORMATION").record('L', {4, 28, 139, 91, 0, 1});
  t.at(2).button(12, 32, 120, 18, "GESAMTPLAN").button(12, 52, 120, 18, "LINIEN").button(12, 72, 120, 18, "FAHRPLAENE");

  t.window(6, 576, 316).title(8, 4, 200, "GESAMTPLAN").title(360, 4, 88, "MASSSTAB");
  t.record('C', {452, 4, 24, 20}, "8").record('C', {480, 4, 24, 20}, "4");
  t.record('C', {508, 4, 64, 20}, "BMP").record('L', {8, 28, 567, 283, 0, 1});

  t.window(7, 576, 316).title(8, 4, 160, "LINIEN").title(176, 4, 80, "ZEIGEN");
  t.record('C', {264, 4, 72, 20}, "ZUEGE").record('C', {344, 4, 72, 20}, "BUSSE");
  t.record('C', {448, 4, 120, 20}, "BMP SICHERN");

  t.window(8, 576, 352).title(8, 4, 160, "DIAGRAMM").title(176, 4, 136, "FAHRZEUGTYP");
  t.record('L', {4, 26, 571, 342, 0, 1});
  t.record('C', {448, 4, 120, 20}, "BMP SICHERN");
  t.button(552, 30, 18, 18, "-").button(552, 318, 18, 18, "+");
  for (int k = 0; k < 5; ++k) t.record('L', {120, 48 + 40 * k, 550, 48 + 40 * k, 2, 0});
  t.at(11).record('5', {448, 300}, "FAHRPLAN");

  // The name bar: the city's name written from x 118, the company's from x 409, at y 14, on the
  // line of the two titles' texts.
  t.window(9, 576, 36).title(4, 10, 80, "STADT").record('L', {100, 10, 100, 29, 0, 0}).title(296, 10, 104, "BAHN-NAME");
}

// The System menu's windows: speed (10), timer pause (11), quit (13) and the pause banner (15).
void system_windows(Table& t) {
  t.window(10, 240, 64).title(8, 4, 224, "GESCHWINDIGKEIT");
  t.button(8, 28, 24, 17, "-").button(208, 28, 24, 17, "+");

  t.window(11, 200, 120).title(8, 4, 184, "PAUSE");
  t.record('C', {8, 30, 88, 20}, "AUS").record('C', {104, 30, 88, 20}, "EIN");
  t.button(8, 60, 40, 20, "<").button(52, 60, 40, 20, ">").button(104, 60, 40, 20, "+").button(148, 60, 40, 20, "-");
  t.label(128, 90, "DATUM");

  t.window(13, 192, 64).title(8, 4, 176, "BEENDEN");
  t.button(8, 25, 84, 18, "ENDE").button(100, 25, 84, 18, "MENUE");

  t.window(15, 448, 40).title(8, 10, 432, "ZEITGEBER-PAUSE");
}

// The name entry: OK, delete left, delete right and the text field; the letter grid (13 x 5
// cells of 13 x 18 from (10, 40)) is the window's own.
void text_input_window(Table& t) {
  t.window(19, 240, 136).label(8, 12, "NAME");
  t.button(186, 40, 48, 18, "OK").button(186, 62, 48, 18, "<-").button(186, 84, 48, 18, "ENTF");
  t.record('M', {62, 10, 168, 20});
}

// The map view's options below the side panel: display (20), rotation (21) and level (22).
void view_windows(Table& t) {
  t.window(20, 240, 64).title(8, 4, 224, "ANZEIGE");
  t.button(8, 32, 108, 20, "NORMAL").button(124, 32, 108, 20, "ZOOM");
  t.window(21, 224, 64).title(8, 4, 208, "180 GRAD");
  t.button(8, 32, 64, 20, "0").button(80, 32, 64, 20, "180").button(152, 32, 64, 20, "<>");
  t.window(22, 96, 176).title(8, 4, 80, "EBENE");
}

// The departure hour (23) and month (28) choosers of the timetable; the hour grid is the window's
// own, the months are buttons 0 to 11.
void chooser_windows(Table& t, unsigned id) {
  if (id == 23) {
    t.window(23, 368, 130).title(8, 4, 352, "FAHRPLAN");
    return;
  }
  static constexpr std::array<std::string_view, 12> kMonths{"JAN", "FEB", "MAR", "APR", "MAI", "JUN",
                                                            "JUL", "AUG", "SEP", "OKT", "NOV", "DEZ"};
  t.window(28, 368, 84);
  for (int m = 0; m < 12; ++m)
    t.button(8 + 58 * (m % 6), 32 + 22 * (m / 6), 56, 18, kMonths[static_cast<std::size_t>(m)]);
  t.title(8, 4, 352, "SPEZIAL");
}

// The BMP export window (29): rename, write and leave; the file name is written at (64, 13).
void bmp_window(Table& t) {
  t.window(29, 153, 80).button(8, 10, 52, 18, "NAME");
  t.button(8, 52, 64, 20, "SCHREIB").button(80, 52, 64, 20, "ZURUECK");
}

// A map tool's frame: 128 wide, its title, the build and remove buttons (hits 0 and 1).
void tool_head(Table& t, unsigned id, unsigned height, std::string_view name) {
  t.window(id, 128, height).title(6, 6, 116, name);
  t.button(8, 30, 54, 18, "BAU").button(66, 30, 54, 18, "ABRISS");
}

// The y below `count` variant buttons.
int icons_end(int count) { return 54 + 40 * ((count + 1) / 2); }

// `count` variant buttons (hits 2 on) in two columns from y 54.
void icons(Table& t, int count) {
  for (int k = 0; k < count; ++k) t.button(8 + 58 * (k % 2), 54 + 40 * (k / 2), 54, 36, std::to_string(k + 1));
}

// The price: a label and the empty title box the tools draw their price into.
void price_box(Table& t, int y) {
  t.label(8, y - 18, "PREIS");
  t.record('D', {6, y, 116, 22}, "");
}

// The track tools: rail (30), road (35), tunnel (50), bridge (51) and monorail (54), with their
// price rows where the tools draw them.
void track_tool(Table& t, unsigned id, std::string_view name, int icon_count, int price_y) {
  tool_head(t, id, static_cast<unsigned>(price_y + 30), name);
  icons(t, icon_count);
  price_box(t, price_y);
}

// The station and bus-stop tools (33, 38): eight type buttons, the price field at y 254.
void station_tool(Table& t, unsigned id, std::string_view name) {
  tool_head(t, id, 284, name);
  icons(t, 8);
  price_box(t, 254);
}

// The vehicle placement tools (31, 36): the slot grid (from (6, 33)), the load box, the two
// information frames ('P' 6 and 7), the build and remove buttons and the fee box at y 382.
void placement_tool(Table& t, unsigned id, std::string_view name) {
  t.window(id, 112, 410).title(6, 6, 100, name);
  t.button(6, 340, 48, 18, "BAU").button(58, 340, 48, 18, "WEG");
  t.record('P', {6, 178, 6}).record('P', {6, 235, 7});
  t.label(8, 364, "GEBUEHR");
  t.record('D', {6, 382, 100, 22}, "");
}

// The purchase windows: buy, sell, (trains: 2 to 5 cars), OK as hits 0 on; the model rows, slot
// grid, card and price are drawn by the window at its own places; 'P' 10 to 13 are the model
// pictures.
void purchase_windows(Table& t, unsigned id) {
  if (id == 32) {
    t.window(32, 608, 352).title(8, 6, 400, "ZUGAUSWAHL");
    t.button(421, 160, 48, 18, "KAUF").button(473, 160, 48, 18, "VERK");
    for (int c = 2; c <= 5; ++c) t.button(421 + 26 * (c - 2), 180, 24, 18, std::to_string(c));
    t.button(528, 222, 72, 20, "");
    t.label(528, 180, "WAGEN");
    t.record('P', {9, 34, 10}).record('P', {145, 34, 11}).record('P', {281, 34, 12}).record('P', {9, 226, 13});
    return;
  }
  t.window(37, 232, 352).title(8, 6, 216, "BUSAUSWAHL");
  t.button(117, 180, 54, 18, "KAUF").button(175, 180, 54, 18, "VERK");
  t.button(117, 204, 112, 20, "");
  // No model picture holds the buses: their ten rows (the window outlines them from (8, 32), 19
  // pixels apart) are named by title boxes.
  for (int r = 0; r < 10; ++r) t.record('d', {8, 32 + 19 * r, 104, 19}, " BUS" + std::to_string(43 + r));
}

// The timetables (34, 39): hits from 1001 (hit base 1) in the order of the window's codes.
void schedule_window(Table& t, unsigned id, std::string_view name) {
  t.window(id, 592, 362).title(112, 6, 188, name);
  // The vehicle grid (ten columns from x 8, its title strip at y 32) takes the left of the rows
  // below the title; the name button stands right of it.
  // The code draws the station panel at the top right: the stop's name at x 399 to 559 and y 11
  // to 26, its figures in ten cells at x 480 to 559 on the rows from y 37, 56 and 75; the edit
  // buttons stand left of them. The four stop kinds stand under the timetable's rows.
  t.button(216, 32, 88, 18, "NAME").button(312, 32, 80, 18, "SPEZIAL");
  t.record('M', {107, 107, 196, 18});
  t.button(396, 32, 80, 18, "ANHANG").button(312, 54, 80, 18, "LOESCHEN");
  int x = 8;
  for (const std::string_view s : {"DURCH", "HALT", "WENDE", "ABFAHRT"}) {
    t.button(x, 343, 70, 16, s);
    x += 74;
  }
  t.button(396, 54, 80, 18, "SETZEN").button(312, 76, 164, 18, "ALLE SETZEN");
  t.button(8, 189, 13, 18, "-").record('M', {8, 208, 13, 112}).button(8, 322, 13, 18, "+");
  t.record('M', {304, 189, 6, 152});
  t.button(312, 343, 60, 16, "GL+").button(376, 343, 60, 16, "GL-").button(440, 343, 60, 16, "1 STD");
}

// The building tools (40 to 47, 52, 53): `count` variant buttons; the price box follows them.
void building_tool(Table& t, unsigned id, std::string_view name, int count) {
  const int below = icons_end(count);
  tool_head(t, id, static_cast<unsigned>(below + 56), name);
  icons(t, count);
  price_box(t, below + 26);
}

// The office tool (48): five rows of an office picture (hits 2 to 6) with its storey button
// (hits 7 to 11), where the tool writes the storey counts, and the three groups (hits 12 to 14).
void office_tool(Table& t) {
  tool_head(t, 48, 380, "BUEROHAUS");
  for (int r = 0; r < 5; ++r) t.record('I', {8, 100 + 47 * r, 76, 44});
  for (int r = 0; r < 5; ++r) t.button(86, 100 + 47 * r, 34, 44, "");
  for (int g = 0; g < 3; ++g) t.button(8 + 38 * g, 54 + 20 * 0, 36, 18, std::to_string(g + 1));
  t.label(8, 78, "ETAGEN");
  price_box(t, 350);
}

// The land tool (49): four counts (the tool writes them at x 112, y 55 on), the build and
// remove buttons below them and the price box.
void land_tool(Table& t) {
  t.window(49, 128, 176).title(6, 6, 116, "BAULAND");
  for (int i = 0; i < 4; ++i) {
    static constexpr std::array<std::string_view, 4> kRows{"EIGEN", "FREI", "HANG", "FELD"};
    t.label(8, 39 + 19 * i - 2, kRows[static_cast<std::size_t>(i)]);
  }
  t.button(8, 112, 54, 18, "BAU").button(66, 112, 54, 18, "ABRISS");
  price_box(t, 146);
}

// The super projects (55, 56): left, right and accept as hits 0 to 2 below the project's map,
// cost lines and labels, which the window draws.
void super_project(Table& t, unsigned id, std::string_view name) {
  t.window(id, 296, 382).title(8, 6, 280, name);
  t.button(24, 356, 40, 18, "<").button(72, 356, 40, 18, ">").button(200, 356, 80, 18, "OK");
  t.label(24, 219, "KOSTEN");
}

// The report panels (73 to 77): the layouts of the ui kit's economy windows, whose windows' tests
// pin them, four rows taller: the chart ends three rows above the kit's lower edge, where the
// lowest scale label would stand on the edge.
void kit_economy(Table& t, const formats::T6Fmt& kit, unsigned id) {
  const formats::FmtWindow& w = kit.window(id);
  t.window(id, w.width, w.height + 4);
  for (const formats::FmtRecord& r : w.records) t.record(r.type, r.numbers, r.text);
}

// The sales bar's stages (70 to 72): series buttons (hits from 1000) framing the figures the bar
// writes in cells 14 rows high (cash, loans and tax due at y 14; at stage 2 the income, expenses
// and result of trains, buses and subsidiaries at y 38, 57 and 76, at stage 3 their sums at y 95;
// columns x 136..247, 288..399 and 440..551), the period buttons of stage 3 (hits 1013 to 1015)
// and the labels left of and above them; the chart takes the left end up to x 66.
void sales_windows(Table& t, unsigned id) {
  static constexpr std::array<int, 3> kHeight{32, 96, 144};
  const unsigned stage = id - 69;
  t.window(id, 640, static_cast<unsigned>(kHeight[stage - 1]));
  t.record('6', {72, 3}, "UMSATZ");
  t.record('6', {136, 3}, "KASSE").record('6', {288, 3}, "KREDITE").record('6', {448, 3}, "STEUER");
  t.button(134, 12, 116, 18, "");
  if (stage == 1) return;
  static constexpr std::array<std::string_view, 4> kRows{"ZUEGE", "BUSSE", "FILIAL", "SUMME"};
  const int rows = stage == 2 ? 3 : 4;
  for (int r = 0; r < rows; ++r) {
    const int y = 38 + 19 * r;
    t.record('6', {72, y + 3}, kRows[static_cast<std::size_t>(r)]);
    for (int k = 0; k < 3; ++k) t.button(134 + 152 * k, y - 2, 116, 18, "");
  }
  if (stage == 3) {
    static constexpr std::array<std::string_view, 3> kPeriods{"TAGE", "MONATE", "JAHRE"};
    for (int p = 0; p < 3; ++p) t.button(120 + 64 * p, 114, 60, 18, kPeriods[static_cast<std::size_t>(p)]);
  }
}

// The stock exchange: the share list (81: up, the scroll bar's track as a spare hit, down, six
// rows from 1003) and the trade form (82, hits from 1009: buy, sell, digit left, right, up,
// down and trade). The list writes each company's row inside its row button and the two totals
// from x 152 at y 152 and 171, over the track at x 8..20, y 52..124; the form draws the
// company's name at x 80..160, y 11..26, the cash at x 160..271, y 38..51, the quantity, price
// and fee up to x 231 at y 66, 85 and 104, and the price chart over x 2..64, y 31..177. The
// chart's scale labels begin at the form's left edge (x 0): beside them the form leaves its edge
// blank, so that the list's edge alone parts the two windows there and no digit lies on a line.
void stock_windows(Table& t) {
  t.window(81, 272, 196).title(24, 6, 240, "AKTIEN");
  t.button(8, 32, 13, 18, "U").record('M', {8, 52, 13, 73}).button(8, 127, 13, 18, "D");
  for (int r = 0; r < 6; ++r) t.record('b', {24, 32 + 19 * r, 244, 18}, "");
  t.label(24, 150, "GESAMT").label(24, 169, "EIGENE");

  t.window(82, 304, 196).record('L', {0, 31, 0, 178, 8, 2}).label(8, 8, "FIRMA");
  t.button(72, 30, 40, 18, "KAUF").button(114, 30, 44, 18, "VERK");
  t.button(238, 64, 16, 16, "<").button(258, 64, 16, 16, ">");
  t.button(238, 84, 16, 16, "+").button(258, 84, 16, 16, "-");
  t.button(200, 150, 60, 18, "OK");
  t.record('6', {160, 28}, "KASSE").record('6', {72, 69}, "STUECK");
  t.record('6', {72, 88}, "PREIS").record('6', {72, 107}, "GEBUEHR");
}

// The row labels of the balance report's panels (73 to 77), after the kit's records: each left
// of the figure the report draws in its row (14 cells ending at x 208, from y = the row's y; a
// label record draws its text two rows below its y).
void report_labels(Table& t, unsigned id) {
  struct Row {
    int y;
    std::string_view text;
  };
  static constexpr std::array<std::array<Row, 7>, 5> kRows{{
      {{{35, "KASSE"}, {63, "GRUNDSTUECK"}, {82, "GEBAEUDE"}, {101, "FAHRZEUGE"}, {148, "FILIALEN"}, {167, "AKTIEN"}}},
      {{{35, "ZUEGE"},
        {54, "BUSSE"},
        {73, "FILIALEN"},
        {111, "SONSTIGES"},
        {130, "GEBUEHREN"},
        {168, "ZINSEN"},
        {206, "GEWINN"}}},
      {{{35, "KREDITE"}, {73, "EINK.STEUER"}, {111, "VERM.STEUER"}}},
      {{{54, "EINLAGEN"}, {73, "RUECKLAGEN"}}},
      {{{35, "ZUEGE"}, {54, "BUSSE"}, {92, "FILIALEN"}, {130, "VERKAEUFE"}, {168, "ZINSEN"}}},
  }};
  for (const Row& r : kRows[id - 73]) {
    if (!r.text.empty()) t.label(8, r.y - 2, r.text);
  }
}

// The subsidiaries' list (78, hit base 27: up, the scroll track, down, the two views, go to site,
// trade) and choice window (79: own and market list, then 21 category rows), with their texts
// where the own English labels expect them. The list writes which list and category it shows in
// two boxes at y 11..26, seven rows of figures 18 apart from y 71 in five columns ending at x 111,
// 191, 226, 327 and 413 (under the two-line column headings, inside the frame), its scroll bar
// over x 8..20, y 87..172, the preview of the chosen entry over x 424..551, y 49..174 (below the
// view buttons) and its trade label inside the OK button.
void subsidiary_windows(Table& t) {
  t.window(78, 576, 196).title(264, 4, 120, "FILIALEN").record('L', {22, 64, 419, 195, 0, 1});
  static constexpr std::array<std::string_view, 10> kTexts{" GESAMT", " UMSATZ", " JAHRES", " GEWINN", "ZUWACHS",
                                                           "(%)",     "SCHAETZ", "WERT",    "MAKLER",  "GEBUEHR"};
  static constexpr std::array<int, 5> kColumns{32, 120, 188, 264, 344};
  static constexpr std::array<int, 10> kOffsets{0, 0, 0, 0, 0, 12, 0, 0, 0, 0};
  for (std::size_t i = 0; i < kTexts.size(); ++i) {
    t.label(kColumns[i / 2] + kOffsets[i], 30 + 16 * static_cast<int>(i % 2), kTexts[i]);
  }
  t.at(12).button(8, 68, 13, 18, "U").button(8, 87, 13, 86, "").button(8, 174, 13, 18, "D");
  t.fill_to(18).record('C', {424, 4, 72, 18}, "FLAECHE").record('C', {500, 4, 72, 18}, "PUNKT");
  t.record('C', {424, 26, 148, 18}, "HINGEHEN").button(452, 176, 60, 18, "");

  // The choice window writes the cash at x 296..407, y 13..26, right of its label.
  t.window(79, 576, 168).record('d', {140, 4, 92, 20}, " FILIALE");
  t.record('C', {8, 8, 60, 18}, "EIGEN").record('C', {72, 8, 60, 18}, "MARKT");
  t.record('d', {236, 4, 56, 20}, "KASSE");
  for (int i = 0; i < 21; ++i) t.record('b', {9 + 136 * (i / 7), 32 + 19 * (i % 7), 134, 18}, "");
  t.fill_to(36).record('5', {420, 150}, "21 ARTEN");
}

// The growth window (80): the city and the company field as hits 0 and 1, the texts where the
// own English labels expect them. The window writes the size and type right of their labels
// (x 88 and 48, y 35 and 54), the population and four counts up to x 135 and six counts up to
// x 383 on the rows from y 54, 73, 92, 111, 130 and 149 (14 rows high), the population chart over
// x 146..230, y 53..164 (its scale left of it), and the distribution's cross and diamond over
// x 394..474, y 43..123: its title stands above the chart, its caption below it and the
// distribution's legend right of the diamond.
void growth_window(Table& t) {
  t.window(80, 576, 176).title(8, 11, 64, "STADT").record('b', {78, 11, 144, 16}, "");
  const auto text = [&t](std::size_t index, int x, int y, std::string_view s) { t.fill_to(index).label(x, y, s); };
  text(2, 8, 33, "GROESSE");
  text(4, 8, 52, "TYP");
  text(6, 8, 71, "LEUTE");
  text(8, 8, 90, "TUNNEL");
  text(10, 8, 109, "BRUECKEN");
  text(12, 8, 128, "FLUGHAFEN");
  text(14, 8, 147, "HAEFEN");
  t.fill_to(16).title(150, 30, 84, "WACHSTUM");
  t.fill_to(19).record('5', {171, 167}, "18 JAHRE");
  t.fill_to(20).record('b', {246, 30, 128, 16}, "").title(246, 8, 136, "FIRMA");
  text(22, 246, 52, "BAHNHOEFE");
  text(24, 246, 71, "ZUEGE");
  text(26, 246, 90, "GLEISE");
  text(28, 246, 109, "HALTE");
  text(30, 246, 128, "BUSSE");
  text(32, 246, 147, "STRECKEN");
  t.fill_to(34).title(400, 8, 168, "VERTEILUNG");
  text(48, 480, 45, "ROHSTOFF");
  text(50, 480, 64, "WOHNEN");
  text(52, 480, 83, "INDUSTRIE");
  text(54, 480, 102, "DIENSTE");
}

// The bank's loan list (83, no buttons) and loan form (84: three terms 'C' at y 33, digit left,
// right, up, down and take), the texts where the own English labels expect them. The window
// writes the cash right of the list's title (x 168..279, y 12..25), named by its own label, one
// loan a row from y 54 (due date from x 8, rate up to x 172, amount from x 176; 14 rows high, 18
// apart) inside the frame and the sum at y 153; on the form the rate from x 224 at y 13, the
// credit limit, amount, interest and due date from x 72 (the date from x 80) at y 59, 84, 103 and
// 122, with the digit cursor over rows 81..98. Every label lies left of or above its value.
void bank_windows(Table& t) {
  t.window(83, 288, 176).record('d', {8, 4, 96, 20}, " KREDITE").record('L', {4, 51, 283, 143, 0, 1});
  t.record('E', {8, 30, 96, 20}, "FAELLIG")
      .record('E', {108, 30, 64, 20}, "ZINS")
      .record('E', {176, 30, 104, 20}, "BETRAG");
  t.label(112, 10, "KASSE");
  t.fill_to(11).label(8, 152, "SUMME");

  t.window(84, 288, 176).record('d', {8, 4, 176, 20}, " NEUER KREDIT").label(190, 13, "ZINS");
  t.title(204, 33, 80, "LAUFZEIT");
  t.record('C', {8, 33, 56, 18}, "1 JAHR")
      .record('C', {68, 33, 64, 18}, "2 JAHRE")
      .record('C', {136, 33, 64, 18}, "3 JAHRE");
  t.label(8, 58, "MAX");
  t.record('5', {8, 73}, "  =  VERMOEGEN * 70%");
  t.label(8, 92, "");
  t.record('e', {6, 82, 62, 18}, " BETRAG")
      .record('e', {6, 101, 62, 18}, " ZINSEN")
      .record('e', {6, 120, 70, 18}, " FAELLIG");
  t.button(200, 136, 18, 18, "<")
      .button(220, 136, 18, 18, ">")
      .button(240, 136, 18, 18, "+")
      .button(260, 136, 18, 18, "-");
  t.button(200, 156, 60, 18, "OK");
  t.fill_to(26).title(8, 142, 184, "KREDIT NEHMEN?");
}

// The station windows: a country station (85: no choices), a station (86: rename, reduce,
// expand) and a bus stop (87: rename); the name field and the numbers are the window's own.
void station_windows(Table& t) {
  static constexpr std::array<std::string_view, 3> kRows{"PASSAGIERE", "FRACHT", "RANG"};
  const auto rows = [&t](int count) {
    for (int i = 0; i < count; ++i) t.label(8, 38 + 19 * i, kRows[static_cast<std::size_t>(i)]);
  };
  t.window(85, 256, 100).label(8, 13, "BAHNHOF");
  rows(3);
  t.window(86, 256, 156).button(8, 12, 76, 18, "NAME");
  rows(3);
  t.label(8, 112, "KOSTEN").button(80, 110, 72, 18, "KLEINER").button(164, 110, 72, 18, "GROESSER");
  t.window(87, 256, 80).button(8, 12, 76, 18, "NAME").label(8, 38, "PASSAGIERE").label(8, 57, "RANG");
}

// The options window (93, 408 x 200): clock, music (none and the four seasons), grid, quick
// menu, messages and day and night, each a title box, its name and its choices.
void options_window(Table& t) {
  t.window(93, 408, 200);
  const auto group = [&t](int x, int y, int w, std::string_view name, int name_x) {
    t.record('D', {x, y, w, 13}, "").record('6', {name_x, y + 3}, name);
  };
  group(8, 9, 256, "ZEITANZEIGE", 24);
  t.button(136, 27, 128, 18, "12 ST.").button(8, 27, 127, 18, "24 ST.");
  group(8, 57, 256, "MUSIK", 24);
  t.button(8, 153, 255, 36, "").record('4', {113, 164}, "OHNE");
  t.button(8, 75, 127, 38, "").record('4', {47, 86}, "FRUEHLING");
  t.button(8, 114, 127, 38, "").record('4', {47, 125}, "SOMMER");
  t.button(136, 75, 127, 38, "").record('4', {175, 86}, "HERBST");
  t.button(136, 114, 127, 38, "").record('4', {175, 125}, "WINTER");
  const auto on_off = [&t](int y, std::string_view name, int name_x) {
    t.record('D', {272, y, 128, 13}, "").record('6', {name_x, y + 3}, name);
    t.button(336, y + 18, 64, 18, "AUS").button(272, y + 18, 63, 18, "EIN");
  };
  on_off(9, "RASTER", 288);
  on_off(57, "SYMBOLLEISTE", 277);
  on_off(105, "NACHRICHT", 288);
  on_off(153, "TAG/NACHT", 288);
}

}  // namespace

std::string synthetic_window_table() {
  Table t;
  list_windows(t);
  info_windows(t);
  system_windows(t);
  text_input_window(t);
  view_windows(t);
  chooser_windows(t, 23);
  t.window(24, ui::fixtures::kMessageWindowWidth, ui::fixtures::kMessageWindowHeight);
  t.window(27, 352, 100).title(8, 10, 336, "SCHNELLGANG");
  chooser_windows(t, 28);
  bmp_window(t);
  track_tool(t, 30, "GLEIS", 5, 342);
  placement_tool(t, 31, "INVENTAR");
  purchase_windows(t, 32);
  station_tool(t, 33, "BAHNHOF");
  schedule_window(t, 34, "ZUG-FAHRPLAN");
  track_tool(t, 35, "FAHRBAHN", 5, 342);
  placement_tool(t, 36, "FAHRZEUGE");
  purchase_windows(t, 37);
  station_tool(t, 38, "HALTESTELLE");
  schedule_window(t, 39, "BUS-FAHRPLAN");
  static constexpr std::array<std::string_view, 8> kBuildings{"FABRIK",   "VERGNUEGUNG", "HOTEL",       "KAUFHAUS",
                                                              "GOLFCLUB", "STADTPARK",   "WAHRZEICHEN", "WOHNUNGEN"};
  static constexpr std::array<int, 8> kVariants{2, 4, 9, 6, 5, 8, 3, 9};
  for (unsigned i = 0; i < kBuildings.size(); ++i) building_tool(t, 40 + i, kBuildings[i], kVariants[i]);
  office_tool(t);
  land_tool(t);
  track_tool(t, 50, "TUNNEL", 2, 198);
  track_tool(t, 51, "BRUECKE", 2, 198);
  building_tool(t, 52, "FLUGHAFEN", 0);
  building_tool(t, 53, "HAFEN", 0);
  track_tool(t, 54, "S-BAHN", 1, 150);
  super_project(t, 55, "HGV");
  super_project(t, 56, "SCHWEBEBAHN");
  t.window(59, 520, 40).title(8, 10, 504, "SCHREIBFEHLER");
  const formats::T6Fmt kit = ui::fixtures::game_fmt();
  for (unsigned id = 70; id <= 72; ++id) sales_windows(t, id);
  for (unsigned id = 73; id <= 77; ++id) {
    kit_economy(t, kit, id);
    report_labels(t, id);
  }
  subsidiary_windows(t);
  growth_window(t);
  stock_windows(t);
  bank_windows(t);
  station_windows(t);
  t.window(92, 432, 40).title(8, 10, 416, "BMP-SCHREIBFEHLER");
  options_window(t);
  return t.finish(100);
}

}  // namespace vlk::content::fixtures

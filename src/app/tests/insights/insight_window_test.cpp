/*
 * Drives the insight window on a simulated screen: the tests build a small network or history,
 * open a table or the graph, send keys, clicks and wheel steps, and read back the window's state
 * and single pixels. InsightKit keeps the screen, the window and its inputs together; its helpers
 * send one input and run one update, which returns the jump that a row click asks for. Positions
 * are offsets inside the window's rectangle, because that rectangle moves with the canvas size and
 * the row count. Closing must put the covered background back, so several tests compare the whole
 * screen with an earlier copy.
 */
#include <vlk/app/insights/insight_window.hpp>

#include <vlk/app/keys/help_window.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>

#include "../windows/program_window_kit.hpp"
#include "insight_kit.hpp"

namespace vlk::app {
namespace {

using sim::transport::Network;
using sim::transport::VehicleState;
using test::WindowScreen;

// A network with `n` trains in slots 0.. (states cycling), named after their slot except slot 1.
Network trains(std::size_t n) {
  Network net = insight_kit::models_network();
  for (std::size_t slot = 0; slot < n; ++slot) {
    sim::transport::Vehicle& v = net.vehicles[slot];
    v.model = 1;
    v.state = static_cast<VehicleState>(slot % 3);
    // x and y differ from each other and from slot to slot, so a jump shows which vehicle it came
    // from and that the two were not swapped: slot 12 lies at 12, 13.
    v.last_x = static_cast<std::uint8_t>(slot);
    v.last_y = static_cast<std::uint8_t>(slot + 1);
    // The row of slot 1 has to fall back to its slot number plus one, "2". The other names count
    // down, T100 for slot 0 and T98 for slot 2, so an order by text differs from an order by slot.
    if (slot != 1) {
      const std::string name = "T" + std::to_string(100 - slot);
      std::copy(name.begin(), name.end(), v.name.begin());
    }
  }
  return net;
}

Network stations() {
  Network net = insight_kit::models_network();
  // Writes raw record bytes. Bytes 0 to 2 come back as the last three numbers of a jump, 30, 20, 3
  // for MARKT. The name starts at byte 16 and gets no terminator, so it relies on what the kit
  // left in the bytes after it.
  const auto stop = [](sim::transport::StopTable& t, std::size_t i, std::uint8_t x, std::string_view name) {
    t.set_byte(i, 0, x);
    t.set_byte(i, 1, 20);
    t.set_byte(i, 2, 3);
    for (std::size_t k = 0; k < name.size(); ++k) t.set_byte(i, 16 + k, static_cast<std::uint8_t>(name[k]));
  };
  // The names are out of alphabetical order and split over two tables; a list by name has to merge
  // them into MARKT, NORD, SUED.
  stop(net.stations, 0, 10, "SUED");
  stop(net.stations, 1, 11, "NORD");
  stop(net.bus_stops, 0, 30, "MARKT");
  return net;
}

// samples is a bare list of rows: year, month, cash, profit, population, share price. Money is in
// tens of the unit, so a cash of 500 is shown as 5000. A malformed row would be dropped by the
// loader without failing here.
Insights history(const std::string& samples) {
  return Insights::from_json(save::Json::parse(R"({"version":1,"samples":[)" + samples + "]}"));
}

// Members are destroyed in reverse order, so the window goes before the screen it was opened on. A
// test may replace insights and call open again to see the new data.
struct InsightKit {
  test::KeyOverridesReset reset;
  WindowScreen s;
  InsightWindow window;
  Insights insights;
  sim::GameState state = insight_kit::date(5, 2);

  explicit InsightKit(render::Size size = {640, 480}) : s(size) {}
  // net may be null: the graph needs no network, and the tables then show their empty text.
  bool open(InsightKind kind, const Network* net, Language language = Language::en,
            sim::Currency currency = sim::Currency::dm) {
    return window.open(s.desktop, language, kind, state, net, insights, currency);
  }
  // p is relative to the window. The screen position is worked out before update, which may close
  // the window, and the button is released afterwards so that the next click is a new press.
  std::optional<InsightJump> click(render::Point p, ui::Button button = ui::Button::left) {
    s.press({window.rect().x + p.x, window.rect().y + p.y}, button);
    const auto jump = window.update(s.desktop);
    s.release(button);
    return jump;
  }
  // The ctrl flag is passed along because digits act only without it.
  std::optional<InsightJump> typed(char c, bool ctrl = false) {
    s.key(ui::Key::character, static_cast<std::uint8_t>(c), ctrl);
    return window.update(s.desktop);
  }
  std::optional<InsightJump> key(ui::Key k, bool ctrl = false) {
    s.key(k, 0, ctrl);
    return window.update(s.desktop);
  }
};

TEST(InsightCells, VehicleAndStationCells) {
  // Money is in tens: 12345 means 123450 and reads 123K, -150000 means -1500000 and reads -1.5M.
  // 37 months split into 3 years and 1 month, and 575 permille is cut to 57%, not rounded up.
  VehicleRow v;
  v.slot = 0;
  v.age_months = 37;
  v.profit_year = 12345;
  v.profit_last = -150000;
  v.load_permille = 575;
  const std::vector<std::string> en = insight_cells(v, Language::en);
  EXPECT_EQ(en, (std::vector<std::string>{"1", "TRAIN", "3Y 1M", "123K", "-1.5M", "57%",
                                          std::string(vehicle_status_text(v, false))}));
  const std::vector<std::string> de = insight_cells(v, Language::de);
  EXPECT_EQ(de[0], "1");
  EXPECT_EQ(de[1], "ZUG");
  EXPECT_EQ(de[2], "3J 1M");
  EXPECT_EQ(de[3], "123T");
  EXPECT_EQ(de[4], "-1,5MIO");
  // A name replaces the number in the first column, and a load of -1 is shown as a dash instead of
  // a percentage.
  v.bus = true;
  v.slot = 41;
  v.name = "LINIE 4";
  v.load_permille = -1;
  EXPECT_EQ(insight_cells(v, Language::de)[0], "LINIE 4");
  EXPECT_EQ(insight_cells(v, Language::de)[1], "BUS");
  EXPECT_EQ(insight_cells(v, Language::de)[5], "-");

  StationRow stop;
  stop.bus = true;
  stop.name = "MARKT";
  // Freight is set although this is a bus stop: its cell must still be a dash. The same 999
  // appears once the row is a station.
  stop.freight = 999;
  stop.passengers = 12000;
  EXPECT_EQ(insight_cells(stop, Language::en), (std::vector<std::string>{"MARKT", "STOP", "12K", "-", "0", "0"}));
  stop.bus = false;
  EXPECT_EQ(insight_cells(stop, Language::de)[1], "BAHNHOF");
  EXPECT_EQ(insight_cells(stop, Language::de)[3], "999");
}

TEST(InsightHints, CurrencyWords) {
  using sim::Currency;
  EXPECT_EQ(insight_hint_lines(InsightKind::vehicles, Language::en, Currency::usd)[1],
            "PROFIT: REVENUE LESS RUNNING COSTS OF THE FISCAL YEAR (FROM APRIL), IN DOLLARS.");
  EXPECT_EQ(insight_hint_lines(InsightKind::vehicles, Language::de, Currency::usd)[1],
            "GEWINN: EINNAHMEN MINUS LAUFENDE KOSTEN IM GESCHAEFTSJAHR (AB APRIL), IN DOLLAR.");
  EXPECT_EQ(insight_hint_lines(InsightKind::history, Language::en, Currency::gbp)[1],
            "MONEY IN POUNDS. TIME IS THE GAME YEAR / MONTH.");
  EXPECT_EQ(insight_hint_lines(InsightKind::history, Language::de, Currency::gbp)[1],
            "GELD IN PFUND. DIE ZEIT IST DAS SPIELJAHR / DER SPIELMONAT.");
  // Both DM variants share one wording.
  for (const Currency c : {Currency::dm, Currency::dm_floppy}) {
    EXPECT_EQ(insight_hint_lines(InsightKind::history, Language::en, c)[1], "MONEY IN DM. TIME IS THE GAME YEAR / MONTH.");
  }
  EXPECT_EQ(insight_hint_lines(InsightKind::stations, Language::en, Currency::usd)[0],
            "CLICK A HEADING OR PRESS 1-6 TO SORT. CLICK A ROW TO GO TO THE STATION.");
  EXPECT_EQ(insight_key_action(InsightKind::vehicles), KeyAction::vehicle_list);
  EXPECT_EQ(insight_key_action(InsightKind::stations), KeyAction::station_list);
  EXPECT_EQ(insight_key_action(InsightKind::history), KeyAction::history_graph);
}

TEST(InsightWindow, GeometryByRowsAndCanvas) {
  struct Case {
    std::size_t vehicles;
    render::Size canvas;
    std::size_t rows;
    render::Rect rect;
  };
  // The height is 98 plus 16 a row: 21 rows give 434, and three vehicles still get six rows, 194.
  // The last two canvases lie on either side of a limit: two rows take 130 and need 32 lines to
  // spare, so 162 shows two and 161 only one. The window is centred with half lines dropped: (161
  // - 114) / 2 is 23.
  for (const Case& c : std::vector<Case>{{30, {640, 480}, 21, {12, 23, 616, 434}},
                                         {3, {640, 480}, 6, {12, 143, 616, 194}},
                                         {30, {640, 161}, 1, {12, 23, 616, 114}},
                                         {30, {640, 162}, 2, {12, 16, 616, 130}}}) {
    InsightKit k(c.canvas);
    const Network net = trains(c.vehicles);
    const std::vector<std::uint8_t> before = k.s.pixels();
    ASSERT_TRUE(k.open(InsightKind::vehicles, &net));
    EXPECT_EQ(k.window.visible(), c.rows) << c.vehicles << " on " << c.canvas.h;
    EXPECT_EQ(k.window.rect(), c.rect) << c.vehicles << " on " << c.canvas.h;
    EXPECT_EQ(k.window.row_count(), c.vehicles);
    k.window.close(k.s.desktop);
    // Closing returns the covered pixels and also the slot that held them; a slot left behind
    // would be missing for later windows.
    EXPECT_EQ(k.s.pixels(), before);
    EXPECT_EQ(k.s.desktop.stack().used(), 0u);
  }
  InsightKit k;
  // The graph has no rows, so both counts are zero even though the window is open.
  ASSERT_TRUE(k.open(InsightKind::history, nullptr));
  EXPECT_EQ(k.window.rect(), (render::Rect{12, 68, 616, 344}));
  EXPECT_EQ(k.window.visible(), 0u);
  EXPECT_EQ(k.window.row_count(), 0u);
}

TEST(InsightWindow, VehicleTableDrawsHeadersRowsAndBoxes) {
  InsightKit k;
  const Network net = trains(30);
  ASSERT_TRUE(k.open(InsightKind::vehicles, &net, Language::de));
  const render::Rect r = k.window.rect();
  // The sorted column is a value box with its caption and an upward arrow.
  EXPECT_EQ(k.s.at(r.x + 16 + 1, r.y + 31), 191);
  EXPECT_TRUE(k.s.label_at({r.x + 20, r.y + 32}, "NR"));
  // Centre of the arrow: column 0 starts at 16, is 88 wide, and the arrow sits 9 in from its right
  // edge. Pointing up, it is narrow at y + 38 and wide at y + 41, which the pixel 3 to the left
  // tells apart.
  const std::int32_t cx = r.x + 16 + 88 - 9;
  EXPECT_EQ(k.s.at(cx, r.y + 38), 187);
  EXPECT_EQ(k.s.at(cx - 3, r.y + 41), 187);
  EXPECT_EQ(k.s.at(cx - 3, r.y + 38), 191);
  EXPECT_EQ(k.s.at(r.x + 109, r.y + 31), 11);  // another header: a button
  // Row 0: slot 0 named, row 1 unnamed shows its slot + 1; a right-aligned cell ends at its edge.
  EXPECT_TRUE(k.s.label_at({r.x + 16, r.y + 55}, "T100"));
  EXPECT_TRUE(k.s.label_at({r.x + 16, r.y + 71}, "2"));
  EXPECT_TRUE(k.s.label_at({r.x + 108, r.y + 55}, "ZUG"));
  // This column spans 244 to 340. One digit is 8 wide, so right alignment puts it at 332.
  EXPECT_TRUE(k.s.label_at({r.x + 244 + 96 - 8, r.y + 55}, "0"));
  const ui::HitTable& hits = k.window.hits();
  EXPECT_EQ(*test::hit(hits, InsightWindow::kHeaderFirst + 6),
            ui::make_box(2, InsightWindow::kHeaderFirst + 6, 496, 30, 571, 49, ui::kHoverSwap));
  // Rows are 16 apart from y 54, so the last of the 21 visible rows starts at 54 + 20 * 16 = 374.
  // Row ids count visible rows, not vehicles: kRowFirst + 21 must not exist although 30 trains are
  // listed.
  EXPECT_EQ(*test::hit(hits, InsightWindow::kRowFirst + 20),
            ui::make_box(2, InsightWindow::kRowFirst + 20, 16, 54 + 320, 580, 69 + 320, ui::kHoverSwap));
  EXPECT_EQ(test::hit(hits, InsightWindow::kRowFirst + 21), nullptr);
  EXPECT_EQ(*test::hit(hits, InsightWindow::kOk), ui::make_box(2, InsightWindow::kOk, 536, 402, 599, 423, ui::kHoverSwap));
  EXPECT_EQ(test::hit(hits, InsightWindow::kScrollUp)->y1, 54);
  EXPECT_EQ(test::hit(hits, InsightWindow::kScrollDown)->y1, 16 * 21 + 33);
  // A default entry closes the table, so its size is one more than the number of boxes.
  EXPECT_EQ(hits.back(), ui::HitEntry{});
  EXPECT_EQ(k.s.at(r.x + 16, r.y + r.h - 41), 11);
  EXPECT_TRUE(k.s.small_at({r.x + 16, r.y + r.h - 33}, insight_hint_lines(InsightKind::vehicles, Language::de, sim::Currency::dm)[0]));
}

TEST(InsightWindow, HeaderClicksFlipAndSort) {
  InsightKit k;
  const Network net = trains(30);
  ASSERT_TRUE(k.open(InsightKind::vehicles, &net));
  // Scrolled down first, so that the sort below has to bring the list back to its top row.
  k.window.scroll(k.s.desktop, 4);
  const render::Rect r = k.window.rect();
  const std::int32_t cx = r.x + 16 + 88 - 9;
  k.click({20, 35});
  EXPECT_TRUE(k.window.sort_descending());
  EXPECT_EQ(k.window.top(), 0u);
  // Slot 29 in front shows that the order goes by slot; an order by text would put T98 first.
  EXPECT_EQ(k.window.vehicles().front().slot, 29u);
  EXPECT_EQ(k.s.at(cx - 3, r.y + 38), 187);  // the arrow points down
  EXPECT_EQ(k.s.at(cx - 3, r.y + 41), 191);
  EXPECT_EQ(k.s.at(cx, r.y + 41), 187);
  k.click({200, 35});  // the age column
  EXPECT_EQ(k.window.sort_column(), 2u);
  // A newly chosen column starts ascending; the descending flag of the previous column is not
  // carried over.
  EXPECT_FALSE(k.window.sort_descending());
  EXPECT_EQ(k.s.at(r.x + 17, r.y + 31), 11);  // the number column is a button again
  const std::int32_t age_cx = r.x + 168 + 72 - 9;
  EXPECT_EQ(k.s.at(age_cx, r.y + 38), 187);
  EXPECT_EQ(k.s.at(age_cx - 3, r.y + 41), 187);

  // Keys: "7" sorts by status; with Ctrl a digit does nothing and Escape does not close.
  k.typed('7');
  EXPECT_EQ(k.window.sort_column(), 6u);
  // The window's rows are copied and sorted again by the same rule. If they were already in that
  // order, nothing moves.
  std::vector<VehicleRow> expected = k.window.vehicles();
  sort_vehicle_rows(expected, VehicleColumn::status, false);
  EXPECT_EQ(k.window.vehicles(), expected);
  k.typed('1', true);
  EXPECT_EQ(k.window.sort_column(), 6u);
  k.key(ui::Key::escape, true);
  EXPECT_TRUE(k.window.is_open());
  // Ctrl does not stop the page keys. A full page of 21 would pass the end, so top stops at 30 -
  // 21 = 9. A positive wheel step moves back up, 9 - 5 = 4.
  k.key(ui::Key::page_down, true);
  EXPECT_EQ(k.window.top(), 9u);  // 30 rows, 21 shown
  k.window.wheel(k.s.desktop, 5);
  EXPECT_EQ(k.window.top(), 4u);
  k.typed('8');  // no eighth column
  EXPECT_EQ(k.window.sort_column(), 6u);
  k.typed('v');  // its own key closes
  EXPECT_FALSE(k.window.is_open());
}

TEST(InsightWindow, StationTableKeysAndEmptyTables) {
  InsightKit k;
  const Network net = stations();
  ASSERT_TRUE(k.open(InsightKind::stations, &net));
  ASSERT_EQ(k.window.row_count(), 3u);
  EXPECT_EQ(k.window.column_count(), 6u);
  EXPECT_EQ(k.window.stations()[0].name, "MARKT");  // by name
  EXPECT_EQ(k.window.stations()[2].name, "SUED");
  const render::Rect r = k.window.rect();
  EXPECT_TRUE(k.s.label_at({r.x + 172, r.y + 55}, "STOP"));
  EXPECT_TRUE(k.s.label_at({r.x + 332 + 88 - 8, r.y + 55}, "-"));  // the bus stop's freight
  // Stations have six columns, so 7 must neither choose a column nor flip the current one.
  k.typed('7');
  EXPECT_EQ(k.window.sort_column(), 0u);
  EXPECT_FALSE(k.window.sort_descending());
  k.typed('2');
  EXPECT_EQ(k.window.sort_column(), 1u);
  k.typed('t');
  EXPECT_FALSE(k.window.is_open());

  // Without a network the window still opens, keeps six blank rows and registers no row for
  // clicks. The next open runs while this window is still up and must replace it, kind and
  // language included.
  ASSERT_TRUE(k.open(InsightKind::stations, nullptr, Language::de));
  EXPECT_TRUE(k.s.label_at({k.window.rect().x + 16, k.window.rect().y + 56}, "KEINE STATIONEN"));
  EXPECT_EQ(k.window.visible(), 6u);
  EXPECT_EQ(test::hit(k.window.hits(), InsightWindow::kRowFirst), nullptr);
  ASSERT_TRUE(k.open(InsightKind::vehicles, nullptr));
  EXPECT_TRUE(k.s.label_at({k.window.rect().x + 16, k.window.rect().y + 56}, "NO VEHICLES"));
  // The click lands where the first row would be; with no row there it gives no jump and does not
  // close the window.
  EXPECT_FALSE(k.click({100, 60}).has_value());
  EXPECT_TRUE(k.window.is_open());
}

TEST(InsightWindow, RowClickClosesThenJumps) {
  InsightKit k;
  const Network net = trains(40);
  const std::vector<std::uint8_t> before = k.s.pixels();
  ASSERT_TRUE(k.open(InsightKind::vehicles, &net));
  k.window.scroll(k.s.desktop, 10);
  ASSERT_EQ(k.window.top(), 10u);
  // Rows start at 54 and are 16 high, so this hits the third one. With top at 10 that is list
  // index 12, which in slot order is slot 12.
  const auto jump = k.click({300, 54 + 32 + 4});
  ASSERT_TRUE(jump.has_value());
  EXPECT_EQ(*jump, (InsightJump{InsightJump::Target::vehicle, 12, 12, 13, 0}));
  EXPECT_FALSE(k.window.is_open());
  // The background is already back when the caller receives the jump.
  EXPECT_EQ(k.s.pixels(), before);
  // A closed window takes no input: neither update nor a direct row id gives a second jump.
  EXPECT_FALSE(k.window.update(k.s.desktop).has_value());
  EXPECT_FALSE(k.window.activate(k.s.desktop, InsightWindow::kRowFirst).has_value());

  const Network stops = stations();
  ASSERT_TRUE(k.open(InsightKind::stations, &stops));
  const auto bus = k.window.activate(k.s.desktop, InsightWindow::kRowFirst);  // MARKT
  ASSERT_TRUE(bus.has_value());
  EXPECT_EQ(*bus, (InsightJump{InsightJump::Target::bus_stop, 0, 30, 20, 3}));
  ASSERT_TRUE(k.open(InsightKind::stations, &stops));
  // The table has six row places for three stops, so an id can lie inside the window and still
  // past the list. It is ignored.
  EXPECT_FALSE(k.window.activate(k.s.desktop, InsightWindow::kRowFirst + 3).has_value());  // past the list
  EXPECT_TRUE(k.window.is_open());
  // The right button closes without a jump, even away from rows and buttons.
  EXPECT_FALSE(k.click({5, 5}, ui::Button::right).has_value());
  EXPECT_FALSE(k.window.is_open());
  EXPECT_EQ(k.s.pixels(), before);
}

TEST(InsightWindow, GraphChoicesByKeyAndClick) {
  InsightKit k;
  std::string samples;
  // 70 months from January of year 3: m = 69 gives year 3 + 69 / 12 = 8 and month 69 % 12 + 1 =
  // 10.
  for (int m = 0; m < 70; ++m) samples += (m ? "," : "") + fmt::format("[{},{},{},{},{},{}]", 3 + m / 12, m % 12 + 1, m * 10, -m, m, 5);
  k.insights = history(samples);
  ASSERT_TRUE(k.open(InsightKind::history, nullptr));
  EXPECT_EQ(k.window.series(), HistorySeries::cash);
  EXPECT_EQ(k.window.range(), HistoryRange::all);
  // Digits count the four series first and then the three ranges, so 2 is profit and 6 is the
  // second range; 8 and 9 match nothing.
  k.typed('8');
  k.typed('9');
  EXPECT_EQ(k.window.series(), HistorySeries::cash);
  EXPECT_EQ(k.window.range(), HistoryRange::all);
  k.typed('2');
  EXPECT_EQ(k.window.series(), HistorySeries::profit);
  k.typed('6');
  EXPECT_EQ(k.window.range(), HistoryRange::years_5);
  k.typed('4', true);  // with Ctrl: nothing
  EXPECT_EQ(k.window.series(), HistorySeries::profit);
  // Series buttons are 144 apart, so this is the third one. The range buttons below them are 108
  // apart.
  k.click({16 + 144 * 2 + 10, 40});
  EXPECT_EQ(k.window.series(), HistorySeries::population);
  k.click({16 + 5, 65});
  EXPECT_EQ(k.window.range(), HistoryRange::year_1);
  const render::Rect r = k.window.rect();
  EXPECT_EQ(k.s.at(r.x + 16 + 1, r.y + 61), 191);  // the chosen range is a value box
  EXPECT_EQ(k.s.at(r.x + 16 + 108 + 1, r.y + 61), 11);
  k.window.wheel(k.s.desktop, 3);  // nothing to scroll
  EXPECT_EQ(k.window.top(), 0u);
  EXPECT_EQ(k.window.hits().size(), 9u);  // four series, three ranges, OK, end
  // The time labels of the last year: first at x + 88, last ending at x + 592.
  EXPECT_TRUE(k.s.small_at({r.x + 88, r.y + 272}, "Y7/11"));
  EXPECT_TRUE(k.s.small_at({r.x + 592 - small_text_width("Y8/10"), r.y + 272}, "Y8/10"));
  k.typed('g');
  EXPECT_FALSE(k.window.is_open());
}

TEST(InsightWindow, GraphPoints) {
  InsightKit k;
  // One month: its point in the middle, its level across the plot, an axis around it whose three
  // labels differ (tens of the unit), and the month once.
  k.insights = history("[3,4,500,0,0,0]");
  ASSERT_TRUE(k.open(InsightKind::history, nullptr));
  render::Rect r = k.window.rect();
  // The marker covers three lines and three columns; the level line checked below is found at y +
  // 180 and y + 181.
  for (std::int32_t dy = -1; dy <= 1; ++dy) {
    for (std::int32_t dx = -1; dx <= 1; ++dx) EXPECT_EQ(k.s.at(r.x + 340 + dx, r.y + 180 + dy), 187);
  }
  for (const std::int32_t px : {92, 200, 587}) {
    EXPECT_EQ(k.s.at(r.x + px, r.y + 180), 187);
    EXPECT_EQ(k.s.at(r.x + px, r.y + 181), 187);
    EXPECT_EQ(k.s.at(r.x + px, r.y + 178), 191);
  }
  // The plot runs from y + 96 to y + 263, a span of 167. The rules lie at quarters counted from
  // the top: 96 + 167 / 4 = 137 and 96 + 167 * 3 / 4 = 221.
  EXPECT_EQ(k.s.at(r.x + 92, r.y + 137), 11);  // grid rules
  EXPECT_EQ(k.s.at(r.x + 587, r.y + 221), 11);
  EXPECT_TRUE(k.s.small_at({r.x + 84 - small_text_width("5600"), r.y + 92}, "5600"));
  EXPECT_TRUE(k.s.small_at({r.x + 84 - small_text_width("5000"), r.y + 176}, "5000"));
  EXPECT_TRUE(k.s.small_at({r.x + 84 - small_text_width("4400"), r.y + 260}, "4400"));
  EXPECT_TRUE(k.s.small_at({r.x + 88, r.y + 272}, "Y3/04"));
  // The only month is labelled at the left end; a second copy at the right must not appear.
  EXPECT_FALSE(k.s.small_at({r.x + 592 - small_text_width("Y3/04"), r.y + 272}, "Y3/04"));

  // Values whose labels would all read the same at the data's own ends: the axis takes the
  // labels' step (125.0M to 125.2M), and the curve rises from the bottom to below the middle.
  k.insights = history("[3,4,12500000,0,0,0],[3,5,12505000,0,0,0]");
  ASSERT_TRUE(k.open(InsightKind::history, nullptr));
  EXPECT_TRUE(k.s.small_at({r.x + 84 - small_text_width("125.2M"), r.y + 92}, "125.2M"));
  EXPECT_TRUE(k.s.small_at({r.x + 84 - small_text_width("125.1M"), r.y + 176}, "125.1M"));
  EXPECT_TRUE(k.s.small_at({r.x + 84 - small_text_width("125.0M"), r.y + 260}, "125.0M"));
  EXPECT_EQ(k.s.at(r.x + 92, r.y + 263), 187);
  // 12505000 is 125.05M, a quarter of the way from 125.0M to 125.2M, and 167 / 4 gives 41 lines
  // above the bottom.
  EXPECT_EQ(k.s.at(r.x + 587, r.y + 263 - 41), 187);

  // From -100 to 300: the zero rule at y + 222, the ends at y + 96 and y + 263.
  k.insights = history("[3,4,-10,0,0,0],[3,5,30,0,0,0]");
  ASSERT_TRUE(k.open(InsightKind::history, nullptr));
  r = k.window.rect();
  // Zero lies 100 of 400 above the lower end: 167 * 100 / 400 = 41, and 263 - 41 = 222.
  EXPECT_EQ(k.s.at(r.x + 300, r.y + 222), 144);
  EXPECT_EQ(k.s.at(r.x + 92, r.y + 263), 187);
  EXPECT_EQ(k.s.at(r.x + 92, r.y + 264), 187);
  EXPECT_EQ(k.s.at(r.x + 587, r.y + 96), 187);
  EXPECT_TRUE(k.s.small_at({r.x + 84 - small_text_width("-100"), r.y + 260}, "-100"));
  EXPECT_TRUE(k.s.small_at({r.x + 84 - small_text_width("300"), r.y + 92}, "300"));
  EXPECT_TRUE(k.s.small_at({r.x + 84 - small_text_width("100"), r.y + 176}, "100"));

  // Two equal values lie on y + 180; no samples show the empty text.
  k.insights = history("[3,4,7,0,0,0],[3,5,7,0,0,0]");
  // Equal values have a spread of zero, which cannot serve as a divisor; the curve has to land in
  // the middle as it does for a single month.
  ASSERT_TRUE(k.open(InsightKind::history, nullptr));
  EXPECT_EQ(k.s.at(r.x + 300, r.y + 180), 187);
  k.insights = Insights{};
  ASSERT_TRUE(k.open(InsightKind::history, nullptr, Language::de));
  EXPECT_TRUE(k.s.label_at({r.x + 100, r.y + 172}, "NOCH KEINE MESSWERTE"));
}

TEST(InsightWindow, OpenWithoutAFreeSlotAndAfterDrop) {
  InsightKit k;
  const Network net = trains(3);
  ASSERT_TRUE(k.open(InsightKind::vehicles, &net));
  // drop forgets the window without closing it. The screen then gets a new pattern, and the next
  // open and close must bring back that pattern, not the background from before the drop.
  k.window.drop();
  for (std::size_t i = 0; i < k.s.fb.pixels().size(); ++i) k.s.fb.pixels()[i] = static_cast<std::uint8_t>(i % 23);
  const std::vector<std::uint8_t> redrawn = k.s.pixels();
  ASSERT_TRUE(k.open(InsightKind::history, nullptr));
  k.window.close(k.s.desktop);
  EXPECT_EQ(k.s.pixels(), redrawn);
  EXPECT_EQ(k.s.desktop.stack().used(), 0u);

  // Twenty small saves use up the background stack. With nowhere to keep the background, open has
  // to fail without a trace on the screen: the window stays closed, the pixels stay the same and
  // one line is logged.
  for (std::int32_t i = 0; i < 20; ++i) ASSERT_TRUE(k.s.desktop.stack().save(k.s.desktop.canvas(), 100 + i, 0, 0, 4, 4));
  const testing::LogCapture log;
  EXPECT_FALSE(k.open(InsightKind::vehicles, &net));
  EXPECT_FALSE(k.window.is_open());
  EXPECT_EQ(k.s.pixels(), redrawn);
  EXPECT_EQ(log.count("insight window not opened: no free background slot (20 used)"), 1u);
}

}  // namespace
}  // namespace vlk::app

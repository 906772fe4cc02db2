/*
 * Tests the info menu, its overview, lines and diagram pages, and the picture export, by opening
 * windows on a test screen and reading back pixels, hit tables, logs and recorded calls. Most
 * window cases go through Info, which builds a window from its table row, feeds it event codes and
 * reads pixels. Sessions start as a new game, with the network swapped for a small line where a
 * timetable is needed. The export test drives a window manager with mouse and key input instead.
 * An event code can mean different things on the menu and on a page, so the order of sends
 * matters.
 */
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/windows/bmp_export.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/text_input.hpp>
#include <vlk/app/windows/window_manager.hpp>
#include <vlk/render/satellite.hpp>
#include <vlk/sim/transport/timetable.hpp>
#include <vlk/sim/transport_fixtures.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>
#include <vlk/texts/texts.hpp>

#include "../session/session_kit.hpp"
#include "info_kit.hpp"
#include "windows/diagram_text.hpp"
#include "windows/info_menu.hpp"

namespace vlk::app {
namespace {

namespace fx = sim::fixtures;
namespace transport = sim::transport;

// Screen corner of the classic menu. The widened menu does not use it, because its place comes
// from the services.
constexpr render::Point kMenuAt{240, 112};
// Screen corner of the pages. The pixel helpers add it, so coordinates in the tests count from the
// page's own corner.
constexpr render::Point kPageAt{32, 96};

// The member order matters: ctx takes the address of screen.desktop, so screen has to come first,
// and window is destroyed before both.
struct Info {
  test::InfoScreen screen;
  test::InfoContext ctx{&screen.desktop};
  std::unique_ptr<GameWindow> window;

  explicit Info(render::Size size = {640, 480}) : screen(size) {}
  // The row must exist in the window table, since the lookup result is dereferenced at once. A
  // second call replaces the window object without calling close on the old one, so a test that
  // wants a clean screen closes first.
  Step open(std::string_view row) {
    window = factory::info(*find_window(row));
    return window->open(ctx);
  }
  Step send(std::uint16_t code) { return window->on_event(ctx, code); }
  std::uint8_t at(std::int32_t x, std::int32_t y) const { return screen.fb.at({kPageAt.x + x, kPageAt.y + y}); }
  // The scroll thumb's left edge on the overview page plus 174: the thumb position.
  std::int32_t thumb() const {
    // Scans one line of the scroll strip for the first pixel in the thumb's colour. A left edge at
    // x = 9 gives 9 + 174 = 183, the leftmost position. A full strip has another colour there, so
    // the result is then -1.
    for (std::int32_t x = 9; x <= 550; ++x) {
      if (at(x, 300) == 144) return x + 174;
    }
    return -1;
  }
  // The top of the diagram's scroll thumb.
  std::int32_t diagram_thumb_top() const {
    // Column 18 runs through the strip, whose lines are 69 to 315. The first thumb pixel from
    // above is the top edge, and -1 means no thumb was found.
    for (std::int32_t y = 69; y <= 315; ++y) {
      if (at(18, y) == 144) return y;
    }
    return -1;
  }
  // Marks a pixel that every repaint of an overview or lines page draws over.
  void mark() { screen.fb.put({kPageAt.x + 10, kPageAt.y + 41}, 77); }
  // Meaningful only after mark(): the marker colour still being there proves that no repaint took
  // place.
  bool repainted() const { return at(10, 41) != 77; }
};

// A session on the fixture game whose network is replaced by `net`.
std::unique_ptr<GameSession> session_with(const transport::Network& net) {
  // Only the network is replaced. Hour and sub-tick stay those of the new game, and the timetable
  // rows are computed from them.
  auto session = session_kit::new_game();
  *session->network() = net;
  return session;
}

// The line network with `stations` stations and a train in `slot` that turns at the last.
transport::Network line_network(unsigned stations, unsigned slot = 0) {
  // Stations go on every second cell: station 0 on cell 1, station 1 on cell 3, station 2 on cell
  // 5. The count must be at least 1, because stations - 1 is unsigned and names the stop where the
  // train turns.
  fx::Line line;
  for (unsigned i = 0; i < stations; ++i) line.records.station(i, line.cells[2 * i + 1], 0, 3, 0x0001);
  line.train(slot, 1, 1);
  transport::Network net = line.network();
  EXPECT_TRUE(transport::set_stop_fields(net, slot, stations - 1, 1, -1, -1));
  return net;
}

std::size_t diagram_rows(const GameSession& s, unsigned slot) {
  // Asks the simulation for the row count, so the tests can first confirm the size their thumb
  // arithmetic relies on. In these networks each station yields two rows, one for each direction
  // of travel or stop order along the line.
  return transport::schedule_diagram(*s.network(), s.state().hour, s.state().sub_tick, slot).rows.size();
}

TEST(InfoMenuBuild, WidensButtonsAndAppendsOnePerLabel) {
  const formats::T6Fmt table = test::info_fmt_text().read();
  const formats::FmtWindow& menu = table.window(5);
  // Short labels keep the width: 8 x 12 + 8 = 104 is below the buttons' 112.
  const auto same = info_menu::build(menu, {"MESSAGE LOG", "VEHICLE LIST", "STATION LIST", "HISTORY"});
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(same->width, 144u);
  EXPECT_EQ(same->height, 96u + 4 * 22);
  ASSERT_EQ(same->records.size(), 8u);
  // The k-th added button lies at y = 72 + 22 * k, so the fourth is at 160. The four template
  // records come first, which puts the added labels at indices 4 to 7.
  EXPECT_EQ(same->records[7].numbers, (std::vector<int>{16, 72 + 4 * 22, 112, 18}));
  EXPECT_EQ(same->records[4].text, "MESSAGE LOG");
  EXPECT_EQ(same->records[4].kind, formats::FmtKind::button);
  EXPECT_EQ(same->records[0].numbers, menu.records[0].numbers);

  // A label of 15 characters needs 128: everything of width 112 grows by 16, the title moves 8.
  const auto wide = info_menu::build(menu, {"NACHRICHTEN-LOG", "X"});
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(wide->width, 160u);
  // Height depends on the number of labels alone: two of them give 96 + 44 = 140, whatever the
  // width.
  EXPECT_EQ(wide->height, 96u + 2 * 22);
  EXPECT_EQ(wide->records[0].numbers, (std::vector<int>{16, 4, 128, 16}));
  EXPECT_EQ(wide->records[1].numbers, (std::vector<int>{16, 28, 128, 18}));
  EXPECT_EQ(wide->records[5].numbers, (std::vector<int>{16, 72 + 44, 128, 18}));

  // Each refusal starts from a fresh copy of the template, so exactly one deviation is tested at a
  // time: a different height, a missing record, and a record with too few numbers. In each case
  // build returns an empty optional.
  formats::FmtWindow other = menu;
  other.height = 97;
  EXPECT_FALSE(info_menu::build(other, {"A"}).has_value());
  other = menu;
  other.records.pop_back();
  EXPECT_FALSE(info_menu::build(other, {"A"}).has_value());
  other = menu;
  other.records[2].numbers.resize(3);
  EXPECT_FALSE(info_menu::build(other, {"A"}).has_value());
}

TEST(InfoDiagramText, SmallRules) {
  // Spaces are dropped, a 'p' or a NUL ends the text, and the result is padded to 7 characters.
  // Eight characters without a space stay 8 long, as the third case shows.
  EXPECT_EQ(diagram_text::model_type("ABC DpXY"), "ABCD   ");
  EXPECT_EQ(diagram_text::model_type("ICE 12345678"), "ICE1234");  // 8 characters looked at
  EXPECT_EQ(diagram_text::model_type("ABCDEFGHIJ"), "ABCDEFGH");
  // The explicit length keeps the embedded NUL in the string. Without it the literal would end
  // after "AB" and the case would not test the cut.
  EXPECT_EQ(diagram_text::model_type(std::string("AB\0CD", 5)), "AB     ");
  EXPECT_EQ(diagram_text::model_type(""), "       ");
  EXPECT_EQ(diagram_text::hour_cells(7), "07:00");
  EXPECT_EQ(diagram_text::hour_cells(23), "23:00");
  EXPECT_EQ(diagram_text::name_x(18), 194 + 48);
  // The highest bit of the low four decides: 8 gives kind 4, 4 gives kind 3, 1 or 2 gives kind 2,
  // none gives kind 1. Higher bits are ignored, so f = 21 counts as 5 and gives 3.
  const int arrows[16] = {1, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
  for (int f = 0; f < 32; ++f) EXPECT_EQ(diagram_text::arrow_kind(static_cast<std::uint8_t>(f)), arrows[f % 16]) << f;
}

TEST(InfoWindows, FactoryRoutesByWindowNumber) {
  Info info;
  for (const char* row : {"info", "info_overview", "info_lines", "info_diagram"}) {
    EXPECT_EQ(info.open(row), Step::keep) << row;
    // Closing gives the screen back before the next open replaces the window object.
    info.window->close(info.ctx);
  }
  EXPECT_EQ(info.open("info_name_bar"), Step::close);
  ASSERT_EQ(info.ctx.own_messages.size(), 1u);  // the stub's notice
  // The request outlives a single window, so one left by another test would change what the next
  // open does.
  factory::reset_bmp_export_request();
  EXPECT_EQ(info.open("bmp_export"), Step::close);  // no request: the silent window
  EXPECT_EQ(info.open("bmp_write_error"), Step::keep);
  EXPECT_EQ(info.window->close_rule(), CloseRule::any_event);
  const WindowEntry other{"other", Trigger::child, 0, 12, "X", std::nullopt, &factory::info};
  EXPECT_EQ(factory::info(other)->open(info.ctx), Step::close);
  // The count goes from 1 to exactly 2: the entry without a matching window added a message, and
  // the two picture windows before it added none.
  EXPECT_EQ(info.ctx.own_messages.size(), 2u);
}

TEST(InfoWindows, ClassicMenuKeepsThreeButtonsAndTheToolCodesDoNothing) {
  for (const bool modern : {false, true}) {
    Info info;
    info.ctx.modern = modern;  // modern without system services stays classic too
    ASSERT_EQ(info.open("info"), Step::keep);
    ASSERT_EQ(info.window->drawn().size(), 1u);
    EXPECT_EQ(info.window->drawn()[0].rect, (render::Rect{240, 112, 144, 96}));
    EXPECT_FALSE(info.window->captures_escape());
    // 1003 to 1006 are the codes that open tools on the widened menu. Here they must neither close
    // the menu nor change what is drawn.
    for (const int code : {1003, 1004, 1005, 1006, 1234})
      EXPECT_EQ(info.send(static_cast<std::uint16_t>(code)), Step::keep) << code;
    EXPECT_EQ(info.window->drawn()[0].id, 5u);
  }
}

TEST(InfoWindows, WidenedMenuOpensTheInformationTools) {
  for (int tool = 0; tool < 4; ++tool) {
    Info info;
    test::InfoServices services;
    info.ctx.services = &services;
    info.ctx.modern = true;
    info.ctx.lang = Language::de;
    ASSERT_EQ(info.open("info"), Step::keep);
    // The size follows from the German labels: 160 wide for one of 15 characters, and 96 + 4 * 22
    // = 184 high. The clamp limits below keep that size on a 640 x 480 screen: 640 - 160 = 480 and
    // 480 - 184 = 296.
    const render::Point at = services.menu_window_position(164, {160, 184});
    EXPECT_EQ(info.window->drawn()[0].rect,
              (render::Rect{std::clamp(at.x - 8, 0, 480), std::clamp(at.y, 0, 296), 160, 184}));
    EXPECT_EQ(services.covers, 1);
    // The tool number is the code minus 1003, so 1005 opens tool 2. The menu closes itself on
    // this, which is why each pass builds a new Info.
    EXPECT_EQ(info.send(static_cast<std::uint16_t>(1003 + tool)), Step::close);
    EXPECT_EQ(services.tools, std::vector<int>{tool});
  }
}

TEST(InfoWindows, LinesPageOpenedDirectlyEscapesToTheMenuThenCloses) {
  test::MusicLog music;
  Info info;
  info.ctx.music = &music;
  ASSERT_EQ(info.open("info_lines"), Step::keep);
  EXPECT_TRUE(info.window->captures_escape());
  // A page consists of two drawn windows, the page itself and a bar below it, 316 lines further
  // down.
  ASSERT_EQ(info.window->drawn().size(), 2u);
  EXPECT_EQ(info.window->drawn()[0].id, 7u);
  EXPECT_EQ(info.window->drawn()[0].at, kPageAt);
  EXPECT_EQ(info.window->drawn()[1].at, (render::Point{32, 96 + 316}));
  EXPECT_EQ(info.at(10, 300), 191);  // the full scroll strip of the lines page
  // 27 is the escape code. A page answers it by going back to the menu, even when it was opened
  // without passing through the menu.
  EXPECT_EQ(info.send(27), Step::keep);
  ASSERT_EQ(info.window->drawn().size(), 1u);
  EXPECT_EQ(info.window->drawn()[0].id, 5u);
  EXPECT_EQ(info.window->drawn()[0].at, kMenuAt);
  // The hit offset has to move along with the drawing, or clicks would be matched against the
  // page's corner.
  EXPECT_EQ(info.window->hit_offset(), kMenuAt);
  EXPECT_FALSE(info.window->captures_escape());
  info.window->close(info.ctx);
  // One pair for the whole visit: changing from page to menu neither interrupts nor restores the
  // music again.
  EXPECT_EQ(music.calls, (std::vector<std::string>{"interrupt 7", "restore"}));
}

TEST(InfoWindows, TableWithoutTheMenuClosesWithAnErrorAndRestoresTheMusic) {
  test::MusicLog music;
  Info info;
  // This table holds window 0 and not the menu's window 5, so the draw fails on the lookup.
  info.screen.kit.fmt = ui::fixtures::FmtText().window(0, 40, 30).read();
  info.ctx.music = &music;
  const testing::LogCapture log;
  EXPECT_EQ(info.open("info"), Step::close);
  EXPECT_EQ(log.count("window 'info' (T6.FMT 5) cannot be drawn: "), 1u);
  EXPECT_EQ(info.open("info_diagram"), Step::close);
  // The message names window 5 although a diagram was asked for, so the pages depend on the menu's
  // table entry too.
  EXPECT_EQ(log.count("window 'info_diagram' (T6.FMT 5) cannot be drawn: "), 1u);
  // Each failed open undoes its own interruption, so the music is not left stopped when a window
  // closes at once.
  EXPECT_EQ(music.calls, (std::vector<std::string>{"interrupt 7", "restore", "interrupt 7", "restore"}));
}

TEST(InfoWindows, OverviewThumbStepsAndScaleMarker) {
  Info info;
  ASSERT_EQ(info.open("info"), Step::keep);
  // On the menu, 1000 opens the overview. Once the overview is open, the same code changes the
  // scale, as used further down.
  ASSERT_EQ(info.send(1000), Step::keep);
  EXPECT_EQ(info.thumb(), 183);
  EXPECT_EQ(info.at(497, 9), 203);  // scale 4 is marked
  EXPECT_NE(info.at(441, 9), 203);

  info.mark();
  info.send(214);  // at the left end: nothing moves, nothing is drawn
  EXPECT_FALSE(info.repainted());
  // One step to the right moves the thumb 5 pixels here, from 183 to 188.
  info.send(216);
  EXPECT_TRUE(info.repainted());
  EXPECT_EQ(info.thumb(), 188);
  info.send(214);
  EXPECT_EQ(info.thumb(), 183);

  // The pointer lies far to the right of the strip, so the dragged thumb must stop at its right
  // limit, 440.
  info.screen.desktop.input().set_position({kPageAt.x + 900, kPageAt.y + 300});
  info.send(2033);
  EXPECT_EQ(info.thumb(), 440);
  info.send(216);
  // Stepping has its own last position, 438. A step to the right from the dragged 440 therefore
  // lands 2 pixels back, and a further step changes and draws nothing.
  EXPECT_EQ(info.thumb(), 438);
  info.mark();
  info.send(216);
  EXPECT_EQ(info.thumb(), 438);
  EXPECT_FALSE(info.repainted());
  info.screen.desktop.input().set_position({kPageAt.x + 200, kPageAt.y + 300});
  info.send(2033);
  // Position 232 is a left edge of 232 - 174 = 58, which is 142 pixels left of the pointer at 200.
  EXPECT_EQ(info.thumb(), 232);  // the pointer under the thumb's middle

  // Scale 8: the strip is full and the marker stays on scale 4 until the page opens again.
  info.send(1000);
  EXPECT_EQ(info.at(300, 300), 191);
  EXPECT_EQ(info.at(497, 9), 203);
  info.send(2033);  // no thumb at scale 8
  // Escape and a second 1000 reopen the page. The scale chosen before survives the trip through
  // the menu, and the marker now moves to scale 8.
  info.send(27);
  info.send(1000);
  EXPECT_EQ(info.at(441, 9), 203);
  EXPECT_NE(info.at(497, 9), 203);
}

TEST(InfoWindows, OverviewDrawsTheMapInTilesAndBands) {
  auto session = session_kit::new_game();
  Info info;
  info.ctx.game = session.get();
  info.ctx.use_render_kit();
  ASSERT_EQ(info.open("info_overview"), Step::keep);
  // Four tiles across with six bands each. The bands of a tile come one after another, so view 5
  // is the lowest band of the first tile and view 23 the lowest of the last.
  ASSERT_EQ(info.ctx.views.size(), 4u * 6u);
  const render::MapViewport& first = info.ctx.views[0];
  EXPECT_EQ(first.cell_x, 1);
  EXPECT_EQ(first.cell_y, -59);
  EXPECT_EQ(first.zoom, 1);
  EXPECT_EQ(first.origin, (render::Point{32, 16}));
  // Drawing goes to lines from 480 on, below the visible 640 x 480 area. A band is 22 map rows of
  // 8 pixels, hence 176 lines.
  EXPECT_EQ(first.redraw, (render::Rect{0, 480, 640, 176}));
  EXPECT_EQ(info.ctx.views[5].cell_y, -59 + 5 * 22);
  EXPECT_EQ(info.ctx.views[23].cell_x, 61);
  // A full tile holds 640 / 32 = 20 cells, so the fourth starts at 1 + 3 * 20 = 61. It is cut to
  // the remaining 6 cells.
  EXPECT_EQ(info.ctx.views[23].redraw, (render::Rect{0, 480, 6 * 32, 176}));

  // Emptied before each repaint, so that index 0 is the first view of the new drawing.
  info.ctx.views.clear();
  info.send(216);
  EXPECT_EQ(info.ctx.views.at(0).cell_x, 2);
  info.ctx.views.clear();
  EXPECT_EQ(info.send(1000), Step::keep);
  ASSERT_EQ(info.ctx.views.size(), 8u * 6u);
  EXPECT_EQ(info.ctx.views[0].zoom, 2);
  EXPECT_EQ(info.ctx.views[0].cell_y, -119);
  EXPECT_EQ(info.ctx.views[0].redraw, (render::Rect{32, 480, 256, 88}));
  EXPECT_EQ(info.ctx.views[47].cell_x, 113);
  // At this zoom a cell is 16 pixels wide and a tile 16 cells. The eighth tile starts at 1 + 7 *
  // 16 = 113 and keeps 14 cells.
  EXPECT_EQ(info.ctx.views[47].redraw, (render::Rect{32, 480, 14 * 16, 88}));
  // Names on the name bar: the city's at (118, 330).
  const std::string city = [&] {
    std::string s(session->state().city_name.begin(), session->state().city_name.end());
    // The name sits in a fixed-size array and is cut at the first NUL. If there is none, find
    // returns npos and the whole array is used.
    return s.substr(0, s.find('\0'));
  }();
  // An empty name or one with a leading space puts no pixel into the first character cell, so
  // there would be nothing to find.
  if (!city.empty() && city[0] != ' ') {
    bool drawn = false;
    for (int x = 118; x < 126; ++x) {
      for (int y = 330; y < 346; ++y) drawn = drawn || info.at(x, y) == 187;
    }
    EXPECT_TRUE(drawn);
  }
}

TEST(InfoWindows, LinesPageShowsRowsSixTo126WithOddRowsShifted) {
  auto session = session_kit::new_game();
  Info info;
  info.ctx.game = session.get();
  info.ctx.tables = &session_kit::tables();
  const testing::LogCapture log;
  ASSERT_EQ(info.open("info_lines"), Step::keep);
  // The page stays open even when the map could not be drawn, so the log is checked before pixels
  // are compared.
  ASSERT_EQ(log.count("Spielinfo line map not drawn"), 0u);
  const render::SatelliteMap satellite(session_kit::tables().satellite);
  const world::MapData map = session->map_data();
  const auto colour = [&](int column, int row) { return satellite.route_colour(map, column, row, false); };
  // A map cell covers 4 x 2 pixels: x = 24 + 4 * column and y = 48 + 2 * (row - 6). Column 127
  // thus ends at x = 535, and row 126 starts at y = 288.
  EXPECT_EQ(info.at(24, 48), colour(0, 6));
  EXPECT_EQ(info.at(27, 49), colour(0, 6));
  EXPECT_EQ(info.at(535, 48), colour(127, 6));
  EXPECT_EQ(info.at(24, 50), 0);  // row 7 begins with colour 0
  // Odd rows start 2 pixels further right, so column 0 begins at x = 26 and just the left half of
  // column 127 fits before the edge.
  EXPECT_EQ(info.at(26, 50), colour(0, 7));
  EXPECT_EQ(info.at(534, 51), colour(127, 7));
  EXPECT_EQ(info.at(24, 54), colour(127, 7));  // row 9 begins with row 7's last column
  EXPECT_EQ(info.at(24, 288), colour(0, 126));
  EXPECT_EQ(info.at(24, 290), 11);  // below row 126: the grid
  EXPECT_EQ(info.at(24, 47), 11);
  EXPECT_EQ(info.at(536, 60), 11);
}

TEST(InfoDiagram, RowsEndRowAndThumb) {
  struct Case {
    unsigned stations;
    std::size_t rows;
  };
  // Two rows a station: 7 stations fill the 14 lines of a page exactly, while 3 leave room for the
  // end row.
  for (const Case c : {Case{7, 14}, Case{3, 6}}) {
    auto session = session_with(line_network(c.stations));
    ASSERT_EQ(diagram_rows(*session, 0), c.rows);
    Info info;
    info.ctx.game = session.get();
    ASSERT_EQ(info.open("info_diagram"), Step::keep);
    // Both timetables fit on one page, so the thumb covers the whole strip from 69 to 315.
    EXPECT_EQ(info.diagram_thumb_top(), 69);
    EXPECT_EQ(info.at(18, 315), 144);
    const std::int32_t r = static_cast<std::int32_t>(c.rows);
    if (c.rows < 14) {
      // The end row's white cells turn grey; the rows after it stay white.
      EXPECT_EQ(info.at(40, 80 + 19 * r), 144) << c.stations;
      EXPECT_EQ(info.at(40, 80 + 19 * (r + 1)), 15) << c.stations;
    } else {
      for (int k = 0; k < 14; ++k) EXPECT_NE(info.at(40, 80 + 19 * k), 144) << k;
    }
  }
}

TEST(InfoDiagram, ScrollingStopsAtTheLastFullPage) {
  auto session = session_with(line_network(10));
  ASSERT_EQ(diagram_rows(*session, 0), 20u);
  Info info;
  info.ctx.game = session.get();
  ASSERT_EQ(info.open("info_diagram"), Step::keep);
  EXPECT_EQ(info.diagram_thumb_top(), 69);
  for (int i = 0; i < 10; ++i) info.send(1002);
  // The thumb is 14 * 246 / 20 = 172 high, so its top is 143. At the last page it is placed from
  // the bottom: counting from the top would give 69 + 6 * 246 / 20 = 142.
  EXPECT_EQ(info.diagram_thumb_top(), 315 - 3444 / 20);  // first row 6
  info.window->on_wheel(info.ctx, 1, {0, 0});
  // One notch up makes row 5 the first: 69 + 1230 / 20 = 130, with the fraction dropped.
  EXPECT_EQ(info.diagram_thumb_top(), 69 + 5 * 246 / 20);
  // Nine notches with five rows left must stop at row 0.
  info.window->on_wheel(info.ctx, 9, {0, 0});
  EXPECT_EQ(info.diagram_thumb_top(), 69);

  auto longer = session_with(line_network(14));
  ASSERT_EQ(diagram_rows(*longer, 0), 28u);
  info.ctx.game = longer.get();
  // Escape returns to the menu, where 1002 opens the diagram for the new session. From then on
  // 1002 scrolls down one row, and 14 steps reach the last page, since 28 - 14 = 14.
  info.send(27);
  info.send(1002);
  for (int i = 0; i < 14; ++i) info.send(1002);
  EXPECT_EQ(info.diagram_thumb_top(), 315 - 123);
}

TEST(InfoDiagram, SlotsChooseTheVehicleAndExtraBusesNeedTheirTweak) {
  for (const bool more : {false, true}) {
    transport::Network net = line_network(3);
    net.rules.tweak.more_buses = more;
    auto session = session_with(net);
    Info info;
    info.ctx.game = session.get();
    ASSERT_EQ(info.open("info_diagram"), Step::keep);
    const ui::HitTable& slots = info.window->hit_tables().back();
    // 30 train cells, 30 or 20 bus cells, and one closing entry.
    EXPECT_EQ(slots.size(), more ? 61u : 51u);
    EXPECT_EQ(slots[0].flags, 0x2000);
    // Cells are 20 x 16 and lie five to a line, so index 6 is the second cell of the second line.
    EXPECT_EQ(slots[6].x1, 448 + 20);
    EXPECT_EQ(slots[6].y1, 70 + 16);
    info.send(310);
    EXPECT_EQ(session->diagram_vehicle(), 4);
    info.send(356 + 19);
    EXPECT_EQ(session->diagram_vehicle(), 49);
    // Bus cells count from code 356. Code 375 is index 19 and gives 30 + 19 = 49, but 380 is index
    // 24 and gives 32 + 24 = 56. Without the tweak the code has no effect, and 49 stays chosen.
    info.send(380);
    EXPECT_EQ(session->diagram_vehicle(), more ? 56 : 49);
    // Bus cells 21 to 30 without the tweak: a short line and no number.
    const std::int32_t x = 448 + 20 * 1;
    const std::int32_t y = 194 + 16 * 4;  // cell 22
    EXPECT_EQ(info.at(x + 6, y + 6) == 13, !more);
  }
}

TEST(InfoDiagram, SlotNumbersPlaceTheirSecondDigit) {
  Info info;
  ASSERT_EQ(info.open("info_diagram"), Step::keep);
  // The pixels of the glyph at (dx, 3) in the train cell of number n.
  const auto glyph = [&](int n, int dx) {
    // Reduces an 8 x 8 area to text colour or not, so differences in the background do not count.
    std::vector<std::uint8_t> out;
    const std::int32_t x = 448 + 20 * ((n - 1) % 5) + dx;
    const std::int32_t y = 70 + 16 * ((n - 1) / 5) + 3;
    for (int r = 0; r < 8; ++r) {
      for (int c = 0; c < 8; ++c) out.push_back(info.at(x + c, y + r) == 15 ? 1 : 0);
    }
    return out;
  };
  // A lone digit is drawn at 6, which gives the reference shape. The second digit sits at 9 in 10,
  // 12 and 19, but at 10 in 11, 21 and 30.
  EXPECT_EQ(glyph(12, 9), glyph(2, 6));
  EXPECT_EQ(glyph(19, 9), glyph(9, 6));
  EXPECT_EQ(glyph(11, 10), glyph(1, 6));
  EXPECT_EQ(glyph(21, 10), glyph(1, 6));
  EXPECT_EQ(glyph(10, 9), glyph(30, 10));  // both a '0'
  // Rules out blank cells, with which the equalities above would hold without any digit drawn.
  EXPECT_NE(glyph(2, 6), std::vector<std::uint8_t>(64, 0));
}

TEST(InfoDiagram, LastTrainSlotShowsNoPlatform) {
  for (const unsigned slot : {28U, 29U}) {
    auto session = session_with(line_network(3, slot));
    session->set_diagram_vehicle(static_cast<int>(slot));
    Info info;
    info.ctx.game = session.get();
    ASSERT_EQ(info.open("info_diagram"), Step::keep);
    const auto d =
        transport::schedule_diagram(*session->network(), session->state().hour, session->state().sub_tick, slot);
    ASSERT_FALSE(d.rows.empty());
    // Looks for the first row with flags set, as that is where the platform column is compared.
    std::size_t row = 0;
    while (row < d.rows.size() && d.rows[row].flags == 0) ++row;
    ASSERT_LT(row, d.rows.size());
    // 80 + 19 * row is the middle of a line, and 8 pixels higher is the top of its text.
    const std::int32_t y = 80 + 19 * static_cast<std::int32_t>(row) - 8;
    int black = 0;
    int grey = 0;
    for (int dy = 0; dy < 14; ++dy) {
      for (int dx = 0; dx < 8; ++dx) {
        black += info.at(204 + dx, y + dy) == 0;
        grey += info.at(204 + dx, y + dy) == 11;
      }
    }
    EXPECT_EQ(black > 0, slot == 28) << slot;  // the inverse digits of the platform
    EXPECT_EQ(grey > 0, slot == 29) << slot;   // "-"
  }
}

// The picture export of a page, driven through the window manager by clicks and keys.
TEST(InfoExport, OverviewPageBecomesABmpThatRealToolsRead) {
  testing::require_tools({"file", "identify", "python3"});
  const testing::TempDir dir;
  auto session = session_kit::new_game();
  test::InfoScreen screen;
  test::InfoContext ctx(&screen.desktop);
  WindowManager wm;
  // The export and text input windows are opened as children through this manager.
  ctx.manager = &wm;
  ctx.game = session.get();
  ctx.use_render_kit();
  ctx.folder = dir / "pictures";
  ctx.palette = render::fixtures::palette();
  factory::reset_bmp_export_request();
  factory::reset_text_input_request();

  ui::InputRouter& input = screen.desktop.input();
  // Press and release are both queued before the single update, which then lets the manager handle
  // the whole click.
  const auto click = [&](render::Point p) {
    input.mouse_move(p);
    input.mouse_button(ui::Button::left, true);
    input.mouse_button(ui::Button::left, false);
    wm.update(ctx);
  };
  ASSERT_TRUE(wm.open(ctx, *find_window(Trigger::system_menu, 164)));
  click({kMenuAt.x + 20, kMenuAt.y + 32});   // GESAMTPLAN
  click({kPageAt.x + 305, kPageAt.y + 12});  // BMP
  ASSERT_EQ(wm.top_name(), "bmp_export");
  const render::Point at{kPageAt.x + 408, kPageAt.y - 80};
  click({at.x + 12, at.y + 55});  // rename
  ASSERT_EQ(wm.top_name(), "text_input");
  for (int i = 0; i < 2; ++i) {
    input.key(ui::KeyInput{ui::Key::backspace});
    wm.update(ctx);
  }
  for (const char c : std::string("map.1")) {
    input.key(ui::KeyInput{ui::Key::character, static_cast<std::uint8_t>(c)});
    wm.update(ctx);
  }
  click({at.x - 88 + 15, at.y + 80 + 115});  // OK of the edit window
  ASSERT_EQ(wm.top_name(), "bmp_export");
  // Taken after the edit window has closed and before writing, so it holds the page as it stands
  // when the export starts.
  const std::vector<std::uint8_t> page = [&] {
    std::vector<std::uint8_t> out;
    for (std::int32_t y = 0; y < 352; ++y) {
      for (std::int32_t x = 0; x < 560; ++x) out.push_back(screen.fb.at({kPageAt.x + x, kPageAt.y + y}));
    }
    return out;
  }();
  click({at.x + 60, at.y + 55});  // write
  EXPECT_EQ(wm.top_name(), "bmp_export");
  // The typed "map.1" comes out in capitals, with the dot replaced by '@'.
  const auto file = ctx.folder / "MAP@1.BMP";
  ASSERT_TRUE(std::filesystem::exists(file));
  // 560 * 352 = 197120 pixel bytes plus 54 header bytes and a 1024-byte palette. The width is a
  // multiple of 4, so rows need no padding.
  EXPECT_EQ(std::filesystem::file_size(file), 198198u);

  const std::string q = testing::shell_quote(file.string());
  EXPECT_NE(testing::sh("file -b " + q).find("PC bitmap, Windows 3.x format, 560 x 352 x 8"), std::string::npos);
  EXPECT_EQ(testing::sh("identify -format '%m %w %h %z\\n' " + q), "BMP3 560 352 8\n");
  testing::write_file(dir / "page.raw", page);
  const std::string python =
      testing::run("python3 -c 'import PIL' 2>/dev/null").exit_code == 0 ? "python3" : "/usr/bin/python3";
  // By now the name, size and format are already checked, and only the pixel comparison is
  // skipped.
  if (testing::run(python + " -c 'import PIL' 2>/dev/null").exit_code != 0) GTEST_SKIP() << "no python with PIL";
  // Mode P means palette indices, so the bytes can be compared with the raw screen values. Pillow
  // returns rows from the top, whatever order the file stores them in.
  EXPECT_EQ(
      testing::sh(python + " -c " +
                  testing::shell_quote("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                                       "print(im.mode, im.size, im.tobytes() == open(sys.argv[2], 'rb').read())") +
                  " " + q + " " + testing::shell_quote((dir / "page.raw").string())),
      "P (560, 352) True\n");
  wm.close_all(ctx);
}

}  // namespace
}  // namespace vlk::app

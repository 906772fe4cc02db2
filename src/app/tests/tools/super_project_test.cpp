/*
 * Drives the super project window on an off-screen desktop against the simulation kit and checks
 * it by the commands it issues, the messages and log lines it causes, and the exact pixels it
 * draws. Tests build a rig, open the window by its row name, place the pointer, then poll or send
 * event codes; picks and starts reach the simulation, so the project record can be read back
 * afterwards. Expected pictures are drawn on a second, fresh screen or taken from a snapshot made
 * earlier in the test. Order matters: records, map blocks and option flags are set before opening,
 * because the window draws from them as it opens.
 */
#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/tools/tool_geometry.hpp>
#include <vlk/app/tools/vehicle_draw.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/render/ghost.hpp>
#include <vlk/render/satellite.hpp>
#include <vlk/sim/city/land_tool.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/transport/super_projects.hpp>
#include <vlk/sim/transport_fixtures.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/texts/keymap.hpp>
#include <vlk/ui/numbers.hpp>

#include "../session/session_kit.hpp"
#include "sim_context.hpp"

namespace vlk::app {
namespace {

using render::Point;
using render::Rect;
using sim::cmd::Command;
using sim::cmd::Reason;
using sim::transport::Cell;

constexpr int kPickX = 40;  // flag 1 from (40, 0): the line crosses the building site
constexpr int kLevel = 3;
constexpr std::uint8_t kTownHotel = 241;
// Where the context paints the picture of a previewed network. It has 8 * 8 = 64 pixels, so a tint
// on every other pixel gives a count of 32 and one on every fourth pixel a count of 16.
const Rect kPicture{500, 420, 8, 8};
constexpr std::uint8_t kDitherRed = 187;  // the refused tint of a ghost drawn without a palette

// The building site of the simulation kit (plenty of cash, flat land around (20..70, 20..70)) with
// both projects turned to direction 1, on a screen with the super project windows and a main map.
struct Rig {
  // The order of these three members matters: ctx is initialised last and keeps pointers into
  // screen and site, so both must be declared before it. Copying a rig would leave the copy's
  // context pointing at the old one.
  test::Screen screen;
  sim::fixtures::BuildingSite site;
  test::SimContext ctx{&screen.desktop, {&site.net, &site.state, &site.city}};

  Rig() {
    screen.kit.fmt = test::vehicle_fmt_text().read();
    // Starting from an all-zero framebuffer gives the pixel counts and before/after comparisons a
    // known ground.
    std::fill(screen.fb.pixels().begin(), screen.fb.pixels().end(), std::uint8_t{0});
    for (auto& p : site.state.super_projects) p.flag = 1;
    ctx.view = render::MapViewport{.cell_x = 30, .cell_y = 0, .origin = {0, 0}, .redraw = {0, 0, 640, 480}};
  }
  sim::SuperProject& record(int p) { return site.state.super_projects[static_cast<std::size_t>(p)]; }
  std::vector<Cell> line() const { return sim::transport::project_cells(site.net.tables, 1, kPickX, 0); }
  // A wrong step is reported with the row name but doesn't stop the test, and the window is
  // returned either way. The caller owns it and closes it while the rig is still alive.
  std::unique_ptr<GameWindow> open(std::string_view row, Step expected = Step::keep) {
    std::unique_ptr<GameWindow> w = factory::super_project(*find_window(row));
    EXPECT_EQ(w->open(ctx), expected) << row;
    return w;
  }
  void point(Point p) { screen.desktop.input().set_position(p); }
  // The pointer on the reduced map at (u, w); the map's corner is (25, 70) for a window at x 16.
  void reduced(int u, int w) { point({25 + u, 70 + w}); }
  // Clicks at the current pointer position, which the caller sets first. The window gets two
  // polls, one with the button up and one with it down, so the press arrives as a change; the
  // first poll also runs the hover for that position. The last input poll takes up the release so
  // that it doesn't leak into a later step.
  void click(GameWindow& w) {
    ui::InputRouter& input = screen.desktop.input();
    w.on_poll(ctx);  // button up
    input.mouse_button(ui::Button::left, true);
    w.on_poll(ctx);
    input.mouse_button(ui::Button::left, false);
    (void)input.poll({});
  }
  // A point of the main map, outside the window, whose cell lies on the line of pick (x, y).
  Point map_point(int px, int py, Rect window) {
    // Scans the screen from the top left in steps of 8 by 4 pixels and takes the first point whose
    // map cell leads back to the wanted pick. Several cells share one line, so the point found
    // need not lie at the pick itself.
    for (std::int32_t y = 0; y < 480; y += 4) {
      for (std::int32_t x = 0; x < 640; x += 8) {
        if (window.contains({x, y})) continue;
        const auto cell = tools::map_cell_at(ctx, {x, y}, 4);
        if (!cell) continue;
        const auto p = sim::transport::pick_through_cell(site.net.tables, 1, cell->x, cell->y);
        if (p && p->x == px && p->y == py) return {x, y};
      }
    }
    // Reported as a non-fatal failure; the test then goes on with the point (0, 0), so later
    // failures in the same test may just follow from this one.
    ADD_FAILURE() << "no map point on the line of " << px << "," << py;
    return {};
  }
  // Compares one area pixel by pixel at the same position on both screens, so a reference must be
  // drawn at the window's own coordinates. Right and bottom edges are exclusive.
  bool same(const test::Screen& other, Rect area) const {
    for (std::int32_t y = area.y; y < area.y + area.h; ++y) {
      for (std::int32_t x = area.x; x < area.x + area.w; ++x) {
        if (screen.fb.at({x, y}) != other.fb.at({x, y})) return false;
      }
    }
    return true;
  }
  // Draws the number on a fresh screen and compares the whole field, not just the digits. The
  // field is 13 characters of 8 pixels, and at.x is the left edge of the last one: for x 264 it
  // spans 168 to 271. Digits left over from a longer number therefore fail the check.
  bool shows_number(std::int64_t value, Point at) const {
    test::Screen ref;
    ui::draw_number(ref.desktop.canvas(), ref.kit.fonts.asc16l, value, at.x, at.y, 13, ui::number_format::grey_signed,
                    14);
    return same(ref, {at.x - 8 * 12, at.y, 8 * 13, 14});
  }
  int count_in(Rect area, std::uint8_t colour) const {
    int n = 0;
    for (std::int32_t y = area.y; y < area.y + area.h; ++y) {
      for (std::int32_t x = area.x; x < area.x + area.w; ++x) n += screen.fb.at({x, y}) == colour ? 1 : 0;
    }
    return n;
  }
};

// Whether p is a pixel of a line on the reduced map of a window at x 16: one per row, from
// (25 + sx, 70 + sy) towards ex.
bool on_line(const sim::transport::ReducedLine& l, Point p) {
  // k is the row within the line, and x moves one pixel per row, right or left depending on which
  // end is further right. With sx 80, sy 0 and a larger ex, row y 90 gives k = 20 and the pixel x
  // = 25 + 80 + 20 = 125.
  const std::int32_t k = p.y - 70 - l.sy;
  return k >= 0 && k <= l.ey - l.sy && p.x - 25 == l.sx + (l.sx <= l.ex ? k : -k);
}

// The expected pick command for direction 1, the direction the rig gives both projects. The last
// argument is 1 when the pick is made with the build-over option on.
Command pick(int project, int x, int y, int over = 0) { return sim::cmd::SuperProjectPick{project, 1, x, y, over}; }

TEST(SuperProjectWindow, RowChoosesTheProject) {
  for (const auto& [row, project] : {std::pair{"tool_hgv", 0}, {"tool_maglev", 1}}) {
    Rig rig;
    auto w = rig.open(row);
    w->on_event(rig.ctx, 1002);
    ASSERT_EQ(rig.ctx.issued.size(), 1U);
    EXPECT_EQ(rig.ctx.issued[0], Command(sim::cmd::SuperProjectStart{project, 0})) << row;
    EXPECT_EQ(rig.ctx.messages, (std::vector<std::pair<int, int>>{{22, 57}}));  // nothing picked yet
    w->close(rig.ctx);
  }
}

TEST(SuperProjectWindow, WithoutAGameItCloses) {
  test::Screen screen;
  // An empty target stands for no running game; opening must then ask to be closed and log the
  // reason once.
  test::SimContext ctx(&screen.desktop, {});
  const testing::LogCapture log;
  auto w = factory::super_project(*find_window("tool_hgv"));
  EXPECT_EQ(w->open(ctx), Step::close);
  EXPECT_EQ(log.count("window 'tool_hgv': no game running"), 1U);
}

TEST(SuperProjectWindow, FinishedProjectShowsLabelsAndIgnoresButtons) {
  Rig rig;
  rig.ctx.lang = Language::de;
  // State 2 is a finished project and state 1, used further down, one under construction. The
  // labels depend on the state and on the language.
  rig.record(1).state = 2;
  rig.record(1).level = 3;
  auto w = rig.open("tool_maglev");
  // Rebuilds a label on a fresh screen: filled box, outline, then text centred over 256 pixels
  // from x 24. "PROJEKT FERTIG" has 14 characters, 112 pixels, so it starts at 24 + (256 - 112) /
  // 2 = 96.
  const auto label_ok = [&](Rect box, std::string_view text) {
    test::Screen ref;
    ui::Canvas& c = ref.desktop.canvas();
    c.box(box.x, box.y, box.x + box.w - 1, box.y + box.h - 1, 191);
    c.outline(box.x, box.y, box.x + box.w - 1, box.y + box.h - 1, 11);
    ui::draw_text16(c, ref.kit.fonts.asc16l, text, 24 + (256 - 8 * static_cast<std::int32_t>(text.size())) / 2,
                    box.y + 4, 187, false);
    return rig.same(ref, box);
  };
  EXPECT_TRUE(label_ok({24, 49, 256, 20}, "FERTIGE STRECKE"));
  EXPECT_TRUE(label_ok({24, 331, 256, 20}, "PROJEKT FERTIG"));
  const auto pixels = rig.screen.pixels();
  for (const std::uint16_t code : {std::uint16_t{1000}, std::uint16_t{1001}, std::uint16_t{1002}}) {
    w->on_event(rig.ctx, code);
  }
  EXPECT_TRUE(rig.ctx.issued.empty());
  EXPECT_EQ(rig.screen.pixels(), pixels);
  rig.record(1).state = 1;
  rig.ctx.lang = Language::en;
  // A second window is opened so that the labels are drawn anew with the changed state and
  // language.
  auto planned = rig.open("tool_maglev");
  EXPECT_TRUE(label_ok({24, 49, 256, 20}, "PLANNED ROUTE"));
  EXPECT_TRUE(label_ok({24, 331, 256, 20}, "UNDER CONSTRUCTION"));
}

TEST(SuperProjectWindow, HoverLineIsXoredOnceAndErasedExactly) {
  Rig rig;
  auto w = rig.open("tool_hgv");
  const auto before = rig.screen.pixels();
  const auto line = sim::transport::reduced_line(1, 100, 30);
  ASSERT_TRUE(line);
  rig.reduced(100, 30);
  for (int i = 0; i < 3; ++i) w->on_poll(rig.ctx);
  int changed = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (rig.screen.fb.pixels()[i] != before[i]) {
      ++changed;
      // XOR with 144 is its own inverse, which is how the window can erase the hover without
      // keeping a copy of the pixels below it.
      EXPECT_EQ(rig.screen.fb.pixels()[i], before[i] ^ 144);
    }
  }
  // The line has one pixel per row with both ends included, hence the + 1.
  EXPECT_EQ(changed, line->ey - line->sy + 1);
  // Further along the same line: nothing is drawn again.
  const auto hovered = rig.screen.pixels();
  rig.reduced(101, 31);
  // A second XOR here would wipe the line out, so an unchanged screen proves that the window
  // compares lines and not pointer positions.
  w->on_poll(rig.ctx);
  EXPECT_EQ(rig.screen.pixels(), hovered);
  rig.reduced(100, 30);
  // The snapshot index is built from row 70 without sy, so it fits just a line that starts in the
  // top row of the reduced map.
  EXPECT_EQ(rig.screen.fb.at({25 + line->sx, 70 + line->sy}), before[static_cast<std::size_t>(70 * 640 + 25 + line->sx)] ^ 144);
  // Points off the reduced map find no line: the hover goes and every pixel comes back.
  for (const auto& [u, w2] : {std::pair{255, 10}, {100, 121}, {100, -1}}) {
    rig.reduced(u, w2);
    w->on_poll(rig.ctx);
    EXPECT_EQ(rig.screen.pixels(), before) << u << "," << w2;
    // Brings the hover back, so that the next point off the map has a line to erase again.
    rig.reduced(100, 30);
    w->on_poll(rig.ctx);
  }
  w->close(rig.ctx);
}

TEST(SuperProjectWindow, ReducedMapShowsTheRouteMapOfTheSessionUnderThePickedLine) {
  const std::unique_ptr<GameSession> session = session_kit::new_game();
  const world::MapData map = session->map_data();
  const Rect area{25, 70, 256, 121};  // 128 columns of two pixels, map rows 6..126
  render::Framebuffer8 route({640, 480}, 0);
  const render::SatelliteMap satellite(session_kit::tables().satellite);
  // The reference picture is drawn straight from the session's map at the window's own place, so
  // the two framebuffers can be compared at equal coordinates.
  satellite.draw_route_map(route, map, {area.x, area.y});
  std::set<std::uint8_t> colours;
  for (std::int32_t y = area.y; y < area.y + area.h; ++y) {
    for (std::int32_t x = area.x; x < area.x + area.w; ++x) colours.insert(route.at({x, y}));
  }
  ASSERT_GE(colours.size(), 2U);  // the fixture map shows more than one colour
  Rig rig;
  rig.ctx.game_session = session.get();
  rig.ctx.tables = &session_kit::tables();
  auto w = rig.open("tool_hgv");
  rig.reduced(2 * kPickX, 0);
  rig.click(*w);
  // A level above 0 means that the pick was accepted and stored; a refused one leaves -1.
  ASSERT_GT(rig.record(0).level, 0);
  const auto line = sim::transport::reduced_line(1, 2 * kPickX, 0);
  ASSERT_TRUE(line);
  int mismatches = 0;
  int line_pixels = 0;
  for (std::int32_t y = area.y; y < area.y + area.h; ++y) {
    for (std::int32_t x = area.x; x < area.x + area.w; ++x) {
      if (on_line(*line, {x, y})) {
        ++line_pixels;
        // 183 is the colour of the picked line. A hover still lying over it would show 183 ^ 144 =
        // 39, so this also checks that the click leaves no XOR behind.
        mismatches += rig.screen.fb.at({x, y}) == 183 ? 0 : 1;
      } else {
        mismatches += rig.screen.fb.at({x, y}) == route.at({x, y}) ? 0 : 1;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(line_pixels, line->ey - line->sy + 1);
  w->close(rig.ctx);
}

TEST(SuperProjectWindow, RouteMapThatCannotBeDrawnIsLoggedAndTheLineStillDrawn) {
  const std::unique_ptr<GameSession> session = session_kit::new_game();
  // A copy is changed, since the kit's tables are shared with other tests.
  world::GameTables broken = session_kit::tables();
  broken.satellite.thumb_step = {0, 0, 0};  // the satellite map refuses these tables
  Rig rig;
  rig.ctx.game_session = session.get();
  rig.ctx.tables = &broken;
  // The record is filled in by hand instead of by a click, so the line must come from the drawing
  // done while the window opens.
  rig.record(0).level = 3;
  rig.record(0).px = kPickX;
  rig.record(0).py = 0;
  const testing::LogCapture log;
  auto w = rig.open("tool_hgv");
  EXPECT_EQ(log.count("super project: reduced map not drawn ("), 1U);
  const auto line = sim::transport::reduced_line(1, 2 * kPickX, 0);
  ASSERT_TRUE(line);
  int line_pixels = 0;
  for (std::int32_t y = 70; y < 70 + 121; ++y) {
    for (std::int32_t x = 25; x < 25 + 256; ++x) {
      if (on_line(*line, {x, y})) line_pixels += rig.screen.fb.at({x, y}) == 183 ? 1 : 0;
    }
  }
  EXPECT_EQ(line_pixels, line->ey - line->sy + 1);
  w->close(rig.ctx);
}

TEST(SuperProjectWindow, PickPointTakesHalfTheStartColumn) {
  // The reduced map has two pixels per map column, so the start column is halved and rounded down:
  // 26 / 2 and 27 / 2 both give 13.
  for (const int column : {26, 27}) {
    Rig rig;
    auto w = rig.open("tool_hgv");
    rig.reduced(column, 0);
    const testing::LogCapture log;
    rig.click(*w);
    ASSERT_EQ(rig.ctx.issued.size(), 1U);
    EXPECT_EQ(rig.ctx.issued[0], pick(0, 13, 0)) << column;
    // The text stops before the amount, so the check doesn't depend on the price.
    EXPECT_EQ(log.count("super project 0: pick P (13, 0) -> ok (total "), 1U);
    EXPECT_EQ(rig.record(0).px, 13);
    EXPECT_GT(rig.record(0).level, 0);
  }
}

TEST(SuperProjectWindow, PickStoresTheLineAndAcceptStartsIt) {
  Rig rig;
  auto w = rig.open("tool_hgv");
  rig.reduced(2 * kPickX, 0);
  rig.click(*w);
  ASSERT_EQ(rig.ctx.issued.size(), 1U);
  EXPECT_EQ(rig.ctx.issued[0], pick(0, kPickX, 0));
  // A copy taken before the start, so the prices are compared with what the pick stored.
  const sim::SuperProject rec = rig.record(0);
  ASSERT_GT(rec.level, 0);
  // The price lines show the record, times the currency's multiplier.
  const std::int32_t m = sim::transport::project_multiplier(0, sim::Currency::dm);
  for (int i = 0; i < 5; ++i) {
    // The five price lines stand 19 pixels apart, at y 219, 238, 257, 276 and 295; the total
    // follows at 315.
    EXPECT_TRUE(rig.shows_number(rec.lines[static_cast<std::size_t>(i)] * m, {264, 219 + 19 * i})) << i;
  }
  EXPECT_TRUE(rig.shows_number(sim::transport::project_total(0, rec, false, sim::Currency::dm), {264, 315}));
  const std::int64_t cash = rig.site.state.cash;
  const testing::LogCapture log;
  w->on_event(rig.ctx, 1002);
  EXPECT_EQ(rig.ctx.issued.back(), Command(sim::cmd::SuperProjectStart{0, 0}));
  EXPECT_EQ(rig.record(0).state, 1);
  EXPECT_LT(rig.site.state.cash, cash);
  EXPECT_EQ(log.count("super project 0: ACCEPT -> ok (amount "), 1U);
  // Started: the direction buttons do nothing any more.
  w->on_event(rig.ctx, 1000);
  // The two commands are the pick and the start; the direction button must not add a third.
  EXPECT_EQ(rig.ctx.issued.size(), 2U);
  w->close(rig.ctx);
}

TEST(SuperProjectWindow, RefusedPickKeepsItsLineAndShowsTheMessage) {
  Rig rig;
  const Cell block = rig.line()[14];
  // A rail at level 4 on the line's fifteenth cell is enough to have this pick refused.
  ASSERT_TRUE(rig.site.net.map.set_track_sprite(block.x, block.y, 4, sim::fixtures::sprite::kRail));
  auto w = rig.open("tool_hgv");
  rig.reduced(2 * kPickX, 0);
  rig.click(*w);
  EXPECT_EQ(rig.ctx.messages, (std::vector<std::pair<int, int>>{{22, 57}}));
  EXPECT_EQ(rig.record(0).level, -1);
  const auto line = sim::transport::reduced_line(1, 2 * kPickX, 0);
  ASSERT_TRUE(line);
  for (int k = 0; k <= line->ey - line->sy; k += 20) {
    // Samples every twentieth row. Adding k to both coordinates works because this line runs down
    // to the right.
    EXPECT_EQ(rig.screen.fb.at({25 + line->sx + k, 70 + line->sy + k}), 183) << k;
  }
  w->close(rig.ctx);
}

TEST(SuperProjectWindow, DirectionButtonsAndTurnKey) {
  Rig rig;
  auto w = rig.open("tool_hgv");
  w->on_event(rig.ctx, 1000);
  // A direction button sends a pick with x -1 and the new direction, so the change of flag goes
  // through the simulation like a real pick.
  EXPECT_EQ(rig.ctx.issued.back(), Command(sim::cmd::SuperProjectPick{0, 0, -1, 0, 0}));
  EXPECT_EQ(rig.record(0).flag, 0);
  const Rect left = [&] {
    const ui::HitEntry& e = w->hit_tables().front()[0];
    // The hit entry's far corner is inclusive, so width and height need + 1.
    return Rect{e.x1, e.y1, e.x2 - e.x1 + 1, e.y2 - e.y1 + 1};
  }();
  // Two pixels in from the corner lies on the button's face: 203 while this direction is chosen,
  // 11 while the other one is.
  EXPECT_EQ(rig.screen.fb.at({left.x + 2, left.y + 2}), 203);
  w->on_event(rig.ctx, 1001);
  EXPECT_EQ(rig.record(0).flag, 1);
  EXPECT_EQ(rig.screen.fb.at({left.x + 2, left.y + 2}), 11);
  // The turn key turns the line only with "Project on map".
  const std::uint8_t key = key_char(KeyAction::super_project_turn);
  ASSERT_NE(key, 0);
  w->on_event(rig.ctx, key);
  EXPECT_EQ(rig.ctx.issued.size(), 2U);
  rig.ctx.project_map = true;
  // The second press is sent in upper case, so the key has to work in both cases.
  w->on_event(rig.ctx, static_cast<std::uint16_t>(std::toupper(key)));
  EXPECT_EQ(rig.ctx.issued.back(), Command(sim::cmd::SuperProjectPick{0, 0, -1, 0, 0}));
  EXPECT_EQ(rig.record(0).flag, 0);
  w->close(rig.ctx);
}

TEST(SuperProjectWindow, ProjectOnMapPicksOnlyOutsideTheWindowAndPanel) {
  Rig rig;
  rig.ctx.project_map = true;
  rig.ctx.project_build_over = true;
  rig.ctx.ghosts = true;
  auto w = rig.open("tool_hgv");
  const Rect window = w->drawn().front().rect;
  // The buy-out panel hangs below the window and is 63 pixels high; both together hide the main
  // map from picks.
  const Rect covered{window.x, window.y, window.w, window.h + 63};
  // Over the window (off its reduced map) and over the panel: no main-map pick, no ghost.
  for (const Point p : {Point{window.x + 300, window.y + 300}, Point{window.x + 100, window.y + window.h + 30}}) {
    ASSERT_TRUE(covered.contains(p));
    // Makes sure that a map cell lies under the point; otherwise the missing ghost would prove
    // nothing.
    ASSERT_TRUE(tools::map_cell_at(rig.ctx, p, 4));
    rig.point(p);
    w->on_poll(rig.ctx);
    EXPECT_EQ(rig.ctx.network_previews, 0) << p.x << "," << p.y;
  }
  rig.point(rig.map_point(kPickX, 0, covered));
  w->on_poll(rig.ctx);
  EXPECT_EQ(rig.ctx.network_previews, 1);
  rig.click(*w);
  EXPECT_EQ(rig.ctx.issued.back(), pick(0, kPickX, 0, 1));
  w->close(rig.ctx);
}

TEST(SuperProjectWindow, PanelIsSavedAndRestored) {
  Rig rig;
  rig.ctx.project_build_over = true;
  const auto before = rig.screen.pixels();
  auto w = rig.open("tool_hgv");
  const Rect window = w->drawn().front().rect;
  EXPECT_EQ(window.h, 370);
  EXPECT_EQ(rig.screen.fb.at({window.x, window.y + window.h}), 11);  // the panel's frame
  EXPECT_EQ(rig.screen.fb.at({window.x + 2, window.y + window.h + 2}), 191);
  // Two saved backgrounds: the window's and the panel's. They are separate entries, so closing has
  // to give back both.
  EXPECT_EQ(rig.screen.desktop.stack().used(), 2U);
  w->close(rig.ctx);
  EXPECT_EQ(rig.screen.pixels(), before);
  EXPECT_EQ(rig.screen.desktop.stack().used(), 0U);

  // A full background stack: a warning and no panel.
  Rig full;
  full.ctx.project_build_over = true;
  ui::Desktop& d = full.screen.desktop;
  // Nineteen small saves leave room for the window's background but not for the panel's.
  for (int i = 0; i < 19; ++i) ASSERT_TRUE(d.stack().save(d.canvas(), 900 + i, 0, 0, 4, 4));
  const auto plain = full.screen.pixels();
  const testing::LogCapture log;
  auto v = full.open("tool_hgv");
  EXPECT_EQ(log.count("super project 0: buy-out panel at (16, 386) not drawn (background not saved)"), 1U);
  // This is the spot two pixels inside the panel that would be 191 if it had been drawn. The
  // window starts at y 16 and is 370 high, so the panel would begin at 386.
  EXPECT_EQ(full.screen.fb.at({18, 388}), plain[388 * 640 + 18]);
  v->close(full.ctx);
}

TEST(SuperProjectWindow, EstimateEqualsWhatThePickStores) {
  for (int currency = 0; currency < 4; ++currency) {
    Rig rig;
    rig.ctx.project_map = true;
    rig.site.net.rules.params.currency = currency;
    auto w = rig.open("tool_hgv");
    const Rect window = w->drawn().front().rect;
    // The window has to be left out of the search, because a point over it isn't a pick on the
    // main map.
    rig.point(rig.map_point(kPickX, 0, window));
    w->on_poll(rig.ctx);
    // The same pick through the simulation stores the line words the window estimated.
    ASSERT_EQ(sim::cmd::apply(pick(0, kPickX, 0), rig.ctx.target(), false).reason, Reason::none);
    const sim::Currency id = sim::currency_rules(currency).id;
    const std::int32_t m = sim::transport::project_multiplier(0, id);
    for (int i = 0; i < 5; ++i) {
      const std::int64_t word = rig.record(0).lines[static_cast<std::size_t>(i)];
      EXPECT_TRUE(rig.shows_number(static_cast<std::int32_t>(word * m), {264, 219 + 19 * i})) << currency << " " << i;
    }
    EXPECT_TRUE(rig.shows_number(sim::transport::project_total(0, rig.record(0), false, id), {264, 315})) << currency;
    w->close(rig.ctx);
  }
}

TEST(SuperProjectWindow, UnbuildableMapLineShowsNoEstimate) {
  Rig rig;
  rig.ctx.project_map = true;
  // Recognisable amounts put in before opening: if the window showed an estimate for the blocked
  // line, they would be gone.
  rig.record(0).lines = {10, 20, 30, 40, 50};
  const Cell block = rig.line()[14];
  for (const int level : {3, 4}) {
    ASSERT_TRUE(rig.site.net.map.set_track_sprite(block.x, block.y, level, sim::fixtures::sprite::kRail));
  }
  // Confirms the setup: with both levels blocked the line has no level it could be built at.
  ASSERT_LT(sim::transport::project_level(rig.site.net, 1, kPickX, 6), 0);
  auto w = rig.open("tool_hgv");
  const std::int32_t m = sim::transport::project_multiplier(0, sim::Currency::dm);
  rig.point(rig.map_point(kPickX, 0, w->drawn().front().rect));
  w->on_poll(rig.ctx);
  // The record's amounts must still stand, times the multiplier; the third line, for example,
  // shows 30 * m.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(rig.shows_number((i + 1) * 10 * m, {264, 219 + 19 * i})) << i;
  w->close(rig.ctx);
}

TEST(SuperProjectGhosts, SamePicksPlanOnce) {
  Rig rig;
  rig.ctx.ghosts = true;
  rig.ctx.network_picture = kPicture;
  auto w = rig.open("tool_hgv");
  rig.reduced(2 * kPickX, 0);
  w->on_poll(rig.ctx);
  w->on_poll(rig.ctx);
  EXPECT_EQ(rig.ctx.network_previews, 1);
  // Two polls on one spot cost one check and one preview, so the plan is kept for as long as the
  // pick stays the same.
  EXPECT_EQ(rig.ctx.checks, 1);
  EXPECT_EQ(rig.count_in(kPicture, 100), 32);  // the place style: every other pixel
  // The previewed network holds the finished line.
  ASSERT_TRUE(rig.ctx.previewed);
  // The preview works on a network of its own; the live map must not contain the planned line.
  EXPECT_NE(rig.ctx.previewed->map, rig.site.net.map);
  w->close(rig.ctx);
  EXPECT_EQ(rig.count_in(kPicture, 100), 0);
}

TEST(SuperProjectGhosts, HoverOfTheStoredPickShowsOneGhost) {
  Rig rig;
  rig.ctx.ghosts = true;
  ASSERT_EQ(sim::cmd::apply(pick(0, kPickX, 0), rig.ctx.target(), false).reason, Reason::none);
  auto w = rig.open("tool_hgv");
  rig.reduced(2 * kPickX, 0);
  w->on_poll(rig.ctx);
  // The stored pick and the hover are the same line here, so one ghost serves for both.
  EXPECT_EQ(rig.ctx.network_previews, 1);
  w->close(rig.ctx);
}

TEST(SuperProjectGhosts, NewPickWhileHoveringMakesTheHoverGhostFaint) {
  Rig rig;
  rig.ctx.ghosts = true;
  rig.ctx.network_picture = kPicture;
  auto w = rig.open("tool_hgv");
  rig.reduced(2 * 30, 0);  // hover the line of P (30, 0)
  w->on_poll(rig.ctx);
  EXPECT_EQ(rig.ctx.network_previews, 1);
  // Applied behind the window's back, so the window has to notice the changed record at its next
  // poll.
  ASSERT_EQ(sim::cmd::apply(pick(0, kPickX, 0), rig.ctx.target(), false).reason, Reason::none);
  w->on_poll(rig.ctx);  // the stored pick is planned, the hover planned again
  EXPECT_EQ(rig.ctx.network_previews, 3);
  // The pictures of successive previews lie 10 pixels apart, at x 500, 510 and 520. At 8 pixels
  // wide they don't overlap, so each ghost can be counted by itself.
  const Rect stored{kPicture.x + 10, kPicture.y, kPicture.w, kPicture.h};
  const Rect hover{kPicture.x + 20, kPicture.y, kPicture.w, kPicture.h};
  EXPECT_EQ(rig.count_in(stored, 100), 32);
  EXPECT_EQ(rig.count_in(hover, 100), 16);  // faint: one pixel in four
  EXPECT_EQ(rig.count_in(kPicture, 100), 0);  // the first hover ghost is gone
  w->close(rig.ctx);
}

TEST(SuperProjectGhosts, RefusedLineIsTintedRed) {
  Rig rig;
  rig.ctx.ghosts = true;
  rig.ctx.network_picture = kPicture;
  const Cell block = rig.line()[14];
  ASSERT_TRUE(rig.site.net.map.set_track_sprite(block.x, block.y, 4, sim::fixtures::sprite::kRail));
  ASSERT_TRUE(rig.site.net.map.set_track_sprite(block.x, block.y, 3, sim::fixtures::sprite::kRail));
  const auto initial = rig.screen.pixels();
  auto w = rig.open("tool_hgv");
  // Taken after opening, whereas the earlier snapshot was taken before it: this one separates
  // ghost pixels from the window's, the other checks what closing restores.
  const auto before = rig.screen.pixels();
  rig.reduced(2 * kPickX, 0);
  w->on_poll(rig.ctx);
  EXPECT_EQ(rig.count_in(kPicture, kDitherRed), 32);  // the refused style
  int red = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    // Pixels that were already this colour don't count, since the window's own label text uses 187
    // too.
    red += rig.screen.fb.pixels()[i] == kDitherRed && before[i] != kDitherRed ? 1 : 0;
  }
  EXPECT_GT(red, 32);  // the blocked cell is tinted as well
  w->close(rig.ctx);
  EXPECT_EQ(rig.screen.pixels(), initial);
}

TEST(SuperProjectGhosts, BuildOverPreviewsWithoutTheBuyableBuildings) {
  Rig rig;
  rig.ctx.ghosts = true;
  rig.ctx.project_build_over = true;
  rig.ctx.network_picture = kPicture;
  const Cell hotel = rig.line()[30];
  rig.site.sprite(hotel.x, hotel.y, kLevel, kTownHotel);
  const sim::city::LineBuyOut buy = sim::city::project_line_buy_out(rig.site.city, rig.site.state, 1, kPickX, 0);
  // Confirms that the hotel is in the way and can be bought; without this the preview might
  // succeed for another reason.
  ASSERT_EQ(buy.replaced.size(), 1U);
  auto w = rig.open("tool_hgv");
  rig.reduced(2 * kPickX, 0);
  w->on_poll(rig.ctx);
  ASSERT_TRUE(rig.ctx.previewed);
  EXPECT_NE(rig.ctx.previewed->map.cell_sprite(hotel.x, hotel.y, kLevel), kTownHotel);
  // The hotel is missing from the previewed network but must stay on the live map, as hovering
  // buys nothing.
  EXPECT_EQ(rig.site.net.map.cell_sprite(hotel.x, hotel.y, kLevel), kTownHotel);
  EXPECT_EQ(rig.count_in(kPicture, 100), 32);  // placed, not refused
  EXPECT_EQ(rig.count_in(kPicture, kDitherRed), 0);
  w->close(rig.ctx);
}

}  // namespace
}  // namespace vlk::app

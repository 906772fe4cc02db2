#include <vlk/app/windows/station_window.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/tools/tool_geometry.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/text_input.hpp>
#include <vlk/render/picking.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/transport/prices.hpp>
#include <vlk/sim/transport/station_stages.hpp>
#include <vlk/sim/transport_fixtures.hpp>
#include <vlk/ui/numbers.hpp>
#include <vlk/world/fixtures.hpp>

#include <vlk/app/windows/window_manager.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/sim/transport/trackwork.hpp>

#include "../game/game_kit.hpp"
#include "../session/session_kit.hpp"
#include "test_context.hpp"

namespace vlk::app {
namespace {

using render::Point;
using render::Rect;
using sim::cmd::Reason;
namespace fx = sim::fixtures;
using Cell = sim::transport::Cell;

constexpr std::uint8_t kPlatformSprite = 204;  // occupancy 0xF0 in these tests
constexpr std::uint8_t kStopSprite = 220;      // occupancy 0xF1
constexpr std::uint8_t kHouse = fx::cell::kHouse;

// Window 85 (a name button only), 86 (name, reduce, expand) and 87 (name) after the kit's table.
formats::T6Fmt station_fmt() {
  ui::fixtures::FmtText t = ui::fixtures::default_fmt_text();
  t.pad_to(85);
  t.window(85, 260, 100).record('B', {90, 12, 140, 18}, "N");
  t.window(86, 260, 160)
      .record('B', {90, 12, 140, 18}, "N")
      .record('B', {20, 110, 100, 18}, "-")
      .record('B', {140, 110, 100, 18}, "+");
  t.window(87, 260, 100).record('B', {90, 12, 140, 18}, "N");
  return t.read();
}

// A map with two stations (0 large, 1 a country station) and bus stops, each shown by a cell
// sprite on its cell; every other cell is empty.
struct Stops {
  world::MapFiles files = world::fixtures::blank_map_files();
  fx::Records records;
  unsigned next_type = 1;
  static constexpr Cell kLarge{40, 40};
  static constexpr Cell kCountry{70, 40};

  // Cell sprites at (cell, level).
  void show(Cell c, std::vector<std::pair<int, std::uint8_t>> sprites) {
    const unsigned type = next_type++;
    world::fixtures::set_cell_type(files, c.x, c.y, type);
    for (const auto& [level, sprite] : sprites) {
      world::fixtures::set_db_sprite(files, type, static_cast<unsigned>(level), sprite);
    }
  }
  // The first cell of a station's platform row: two steps from the anchor against its sides.
  static Cell platform(Cell anchor, int o) { return fx::step(fx::step(anchor, (o - 2) & 7), (o - 2) & 7); }
  void station(unsigned i, Cell anchor, bool large) {
    records.station(i, anchor, 0, 3, 0x0075);
    if (large) records.as.at(i * 60 + 3) |= 0x40;
    show(platform(anchor, 3), {{0, kPlatformSprite}});
  }
  void bus_stop(unsigned i, Cell at, std::int16_t revenue) {
    records.bus_stop(i, at, 0, 3);
    records.sb.at(i * 52 + 8) = static_cast<std::uint8_t>(static_cast<std::uint16_t>(revenue) >> 8);
    records.sb.at(i * 52 + 9) = static_cast<std::uint8_t>(revenue & 0xFF);
    show(at, {{0, kStopSprite}});
  }
  Stops() {
    station(0, kLarge, true);
    station(1, kCountry, false);
  }
  sim::transport::Network network() const {
    sim::transport::Network net = fx::make_network(files, records);
    net.tables.set_u8(fx::kOccupancyTable + kPlatformSprite, 0xF0);
    net.tables.set_u8(fx::kOccupancyTable + kStopSprite, 0xF1);
    net.tables.set_u8(fx::kOccupancyTable + 30, 0xF0);
    return net;
  }
};

// A context over a network and a full-screen map view; `issue` answers from `answer` when set
// and runs the command on the network otherwise.
class StationContext : public test::ScreenContext {
 public:
  using ScreenContext::ScreenContext;
  const sim::transport::Network* network() override { return net ? &*net : nullptr; }
  std::optional<render::MapViewport> map_viewport() override { return view; }
  bool modern_rules() override { return modern; }
  bool ghost_preview() override { return ghosts; }
  sim::cmd::Result issue(const sim::cmd::Command& command) override {
    issued.push_back(command);
    if (answer) return *answer;
    if (!net) return refusal_result();
    return sim::cmd::apply(command, sim::cmd::Target{&state, &net->rules, &*net}, false);
  }
  std::optional<MapPreview> preview_map(const sim::cmd::Command& command, bool, Rect) override {
    const auto* stage = std::get_if<sim::cmd::StationStage>(&command);
    if (stage == nullptr) return std::nullopt;
    MapPreview p;
    p.area = stage->expand != 0 ? Rect{10, 10, 20, 20} : Rect{40, 10, 20, 20};
    p.before = render::Framebuffer8({20, 20}, 40);
    p.after = render::Framebuffer8({20, 20}, 100);
    p.result.index = 0;
    return p;
  }

  std::optional<sim::transport::Network> net;
  sim::GameState state;
  std::optional<render::MapViewport> view =
      render::MapViewport{.cell_x = 30, .cell_y = 20, .origin = {0, 0}, .redraw = {0, 0, 640, 480}};
  bool modern = false;
  bool ghosts = false;
  std::optional<sim::cmd::Result> answer;
};

struct Rig {
  test::Screen screen;
  StationContext ctx{&screen.desktop};
  Stops stops;
  Rig() {
    screen.kit.fmt = station_fmt();
    ctx.state.cash = 100'000'000;
  }
  void use_network() { ctx.net = stops.network(); }
  // Points the mouse at the cell that shows map cell (x, n) of level L, `dy` pixels below the
  // diamond's centre; the view moves so that this point lies at canvas row `row` when given.
  Point point_at(Cell c, int level, std::optional<std::int32_t> row = std::nullopt) {
    const Point picked{c.x, c.y + 6 - 2 * level};
    // The view's reference cell is the picked cell, laid out at (300, row or 300).
    ctx.view->cell_x = picked.x;
    ctx.view->cell_y = picked.y;
    ctx.view->origin = {300, 300};
    const auto centre = [&] {
      const render::Diamond d = render::cell_diamond(*ctx.view, tools::flat_heights(), picked, tools::kPlaneLevel);
      Point sum{};
      for (const Point& k : d.corner) sum = {sum.x + k.x, sum.y + k.y};
      return Point{sum.x / 4, sum.y / 4};
    };
    Point p = centre();
    if (row) {
      ctx.view->origin.y += *row - p.y;
      p = centre();
    }
    const std::optional<render::Pick> pick = render::pick_cell(*ctx.view, tools::flat_heights(), p, tools::kPlaneLevel);
    EXPECT_TRUE(pick && pick->cell == picked) << c.x << "," << c.y;
    screen.desktop.input().set_position(p);
    return p;
  }
  std::unique_ptr<GameWindow> make(std::string_view row = "station_window") {
    return factory::station_window(*find_window(row));
  }
  // The window over the cell, opened; null when it closed at once.
  std::unique_ptr<GameWindow> open_at(Cell c, int level = 0) {
    point_at(c, level);
    std::unique_ptr<GameWindow> w = make();
    if (w->open(ctx) != Step::keep) return nullptr;
    return w;
  }
};

std::uint32_t window_of(const GameWindow& w) { return w.drawn().empty() ? 0 : w.drawn().front().id; }

TEST(StationWindow, RecordNameStopsAtAControlByteOrAfterSeventeenCharacters) {
  sim::transport::StopTable table(2, 60);
  const std::string long_name = "ABCDEFGHIJKLMNOPQRSTUVW";
  for (std::size_t k = 0; k < long_name.size(); ++k) table.set_byte(0, 16 + k, static_cast<std::uint8_t>(long_name[k]));
  EXPECT_EQ(record_name(table, 0), "ABCDEFGHIJKLMNOPQ");
  const std::string cut = "NORD\x05XYZ";
  for (std::size_t k = 0; k < cut.size(); ++k) table.set_byte(1, 16 + k, static_cast<std::uint8_t>(cut[k]));
  EXPECT_EQ(record_name(table, 1), "NORD");
  sim::transport::StopTable narrow(1, 20);
  for (std::size_t k = 16; k < 20; ++k) narrow.set_byte(0, k, 'Q');
  EXPECT_EQ(record_name(narrow, 0), "QQQQ");
}

TEST(StationWindow, OpensBelowAClickInTheUpperPartAndAboveOneInTheLowerPart) {
  for (const auto& [row, y] : {std::pair{197, 198}, std::pair{198, 16}}) {
    Rig rig;
    rig.use_network();
    rig.point_at(Stops::platform(Stops::kLarge, 3), 0, row);
    auto w = rig.make();
    ASSERT_EQ(w->open(rig.ctx), Step::keep) << row;
    EXPECT_EQ(window_of(*w), 86U);
    EXPECT_EQ(w->drawn().front().at, (Point{128, y})) << row;
    EXPECT_EQ(w->hit_offset(), (Point{128, y}));
    w->close(rig.ctx);
  }
}

TEST(StationWindow, WithoutModelOrViewOrUnderAnEmptyCellNothingOpens) {
  Rig rig;
  rig.point_at(Stops::platform(Stops::kLarge, 3), 0);
  EXPECT_EQ(rig.make()->open(rig.ctx), Step::close);  // no network
  rig.use_network();
  rig.ctx.view.reset();
  EXPECT_EQ(rig.make()->open(rig.ctx), Step::close);
  Rig empty;
  empty.use_network();
  const std::vector<std::uint8_t> before = empty.screen.pixels();
  EXPECT_EQ(empty.open_at({20, 90}), nullptr);
  EXPECT_EQ(empty.screen.pixels(), before);
}

TEST(StationWindow, LevelScanStartsAtElevenInADeeperView) {
  Rig rig;
  const Cell p = Stops::platform(Stops::kLarge, 3);
  // A house at level 12 where a scan from level 15 would look before it reached the station.
  rig.stops.show({p.x, p.y + 24}, {{12, kHouse}});
  rig.use_network();
  for (const int deepest : {15, 12, 11}) {
    rig.ctx.view->deepest_level = deepest;
    auto w = rig.open_at(p);
    ASSERT_NE(w, nullptr) << deepest;
    EXPECT_EQ(window_of(*w), 86U);
    w->close(rig.ctx);
  }
  // A view cut above the station's level finds nothing.
  rig.stops.show({p.x, p.y + 2}, {{1, kHouse}});
  rig.use_network();
  EXPECT_EQ(rig.open_at(p), nullptr);
}

// The station's other cells open it too: a roof stacked over its building (a sprite one level up
// in the same cell) and a platform cell behind the building, both with another occupancy code. A
// house over a station cell with nothing between them opens nothing.
TEST(StationWindow, RoofAndPlatformCellsOpenTheirStation) {
  constexpr std::uint8_t kRoof = 205;
  constexpr std::uint8_t kBarePlatform = 206;
  const Cell front = Stops::platform(Stops::kLarge, 3);
  const Cell behind = fx::step(front, 3);
  Rig rig;
  rig.stops.show(front, {{0, kPlatformSprite}, {1, kRoof}, {2, kRoof}});
  rig.stops.show(behind, {{0, kBarePlatform}});
  rig.use_network();
  rig.ctx.net->tables.set_u8(fx::kOccupancyTable + kRoof, 0x80);
  rig.ctx.net->tables.set_u8(fx::kOccupancyTable + kBarePlatform, 0x80);
  ASSERT_EQ(sim::transport::platform_lookup(*rig.ctx.net, behind.x, behind.y, 0).station, 0);
  for (const auto& [cell, level] : {std::pair{front, 2}, std::pair{behind, 0}}) {
    SCOPED_TRACE(::testing::Message() << cell.x << "," << cell.y << " L" << level);
    auto w = rig.open_at(cell, level);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(window_of(*w), 86U);
    w->close(rig.ctx);
  }
  Rig apart;
  apart.stops.show(front, {{0, kPlatformSprite}, {2, kRoof}});
  apart.use_network();
  apart.ctx.net->tables.set_u8(fx::kOccupancyTable + kRoof, 0x80);
  EXPECT_EQ(apart.open_at(front, 2), nullptr);
}

TEST(StationWindow, CountryStationOpensWindowEightyFiveUnlessTheTweakIsOn) {
  Rig rig;
  rig.use_network();
  auto plain = rig.open_at(Stops::platform(Stops::kCountry, 3));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(window_of(*plain), 85U);
  // No rename in window 85.
  EXPECT_EQ(plain->on_event(rig.ctx, 1000), Step::keep);
  EXPECT_EQ(plain->on_event(rig.ctx, 1002), Step::keep);
  EXPECT_TRUE(rig.ctx.opened.empty());
  EXPECT_TRUE(rig.ctx.issued.empty());
  plain->close(rig.ctx);

  rig.ctx.net->rules.tweak.larger_country_station = true;
  auto larger = rig.open_at(Stops::platform(Stops::kCountry, 3));
  ASSERT_NE(larger, nullptr);
  EXPECT_EQ(window_of(*larger), 86U);
}

TEST(StationWindow, SpriteThirtyOverABusStopOpensTheStop) {
  Rig rig;
  const Cell stop{90, 60};
  rig.stops.records.bus_stop(0, stop, 0, 3);
  rig.stops.show(stop, {{0, kStopSprite}, {1, 30}});
  rig.use_network();
  auto w = rig.open_at(stop, 1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(window_of(*w), 87U);
  w->close(rig.ctx);
  auto direct = rig.open_at(stop, 0);  // the stop's own cell below
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(window_of(*direct), 87U);

  Rig bare;  // sprite 30 with nothing of a stop below
  bare.stops.show(stop, {{0, kHouse}, {1, 30}});
  bare.use_network();
  EXPECT_EQ(bare.open_at(stop, 1), nullptr);
}

TEST(StationWindow, StopSpriteWithoutItsRecordOpensNothing) {
  const test::AppLogLevel level("debug");
  Rig rig;
  const Cell stop{90, 60};
  rig.stops.show(stop, {{0, kStopSprite}});
  // The stop's record lies behind an empty record: the scan stops before it.
  rig.stops.records.bus_stop(1, stop, 0, 3);
  rig.use_network();
  const testing::LogCapture log;
  EXPECT_EQ(rig.open_at(stop), nullptr);
  EXPECT_EQ(log.count("stop sprite 0xdc without a bus-stop record"), 1U);
}

// The pixels of `cells` number cells ending at x (each 8 wide, 14 rows) from row y.
std::vector<std::uint8_t> number_area(const render::Framebuffer8& fb, std::int32_t x, std::int32_t y, int cells) {
  std::vector<std::uint8_t> out;
  for (std::int32_t r = y; r < y + 14; ++r) {
    for (std::int32_t c = x - 8 * (cells - 1); c < x + 8; ++c) out.push_back(fb.at({c, r}));
  }
  return out;
}

std::vector<std::uint8_t> drawn_number(const test::Screen& screen, std::int64_t value, std::int32_t x, std::int32_t y,
                                       int cells, ui::NumberFormat format) {
  render::Framebuffer8 fb({640, 480}, 0);
  ui::Canvas canvas(fb);
  ui::draw_number(canvas, screen.kit.fonts.asc16l, value, x, y, cells, format, 14);
  return number_area(fb, x, y, cells);
}

TEST(StationWindow, BusStopsWithEqualRevenueShareARank) {
  Rig rig;
  const std::vector<Cell> at{{90, 60}, {96, 60}, {102, 60}};
  const std::vector<std::int16_t> revenue{-5, 80, 80};
  for (unsigned i = 0; i < 3; ++i) rig.stops.bus_stop(i, at[i], revenue[i]);
  rig.use_network();
  rig.ctx.net->bus_stops.set_stat(0, 6, 12);  // passengers, shown times 10
  const std::vector<int> rank{3, 1, 1};
  for (unsigned i = 0; i < 3; ++i) {
    rig.point_at(at[i], 0, 100);
    auto w = rig.make();
    ASSERT_EQ(w->open(rig.ctx), Step::keep);
    const Point o = w->drawn().front().at;
    EXPECT_EQ(number_area(rig.screen.fb, o.x + 228, o.y + 57, 5),
              drawn_number(rig.screen, rank[i], o.x + 228, o.y + 57, 5, ui::number_format::count))
        << i;
    if (i == 0) {
      EXPECT_EQ(number_area(rig.screen.fb, o.x + 228, o.y + 38, 10),
                drawn_number(rig.screen, 120, o.x + 228, o.y + 38, 10, ui::number_format::count));
    }
    w->close(rig.ctx);
  }
}

TEST(StationWindow, StationFiguresNameAndPrices) {
  Rig rig;
  rig.use_network();
  sim::transport::StopTable& st = rig.ctx.net->stations;
  const std::string name = "HAUPTBAHNHOF";
  for (std::size_t k = 0; k < 17; ++k) st.set_byte(0, 16 + k, k < name.size() ? static_cast<std::uint8_t>(name[k]) : 0);
  st.set_stat(0, 6, 7);
  st.set_stat(0, 10, 30);
  auto w = rig.open_at(Stops::platform(Stops::kLarge, 3));
  ASSERT_NE(w, nullptr);
  const Point o = w->drawn().front().at;
  const render::Framebuffer8& fb = rig.screen.fb;
  EXPECT_EQ(fb.at({o.x + 96, o.y + 13}), 187);                 // the name's first glyph
  EXPECT_EQ(fb.at({o.x + 91, o.y + 13}), 11);                  // the cleared field
  EXPECT_EQ(fb.at({o.x + 96 + 8 * 12, o.y + 13}), 11);         // nothing after the name
  EXPECT_EQ(number_area(fb, o.x + 228, o.y + 38, 10), drawn_number(rig.screen, 70, o.x + 228, o.y + 38, 10, ui::number_format::count));
  EXPECT_EQ(number_area(fb, o.x + 228, o.y + 57, 10), drawn_number(rig.screen, 60, o.x + 228, o.y + 57, 10, ui::number_format::count));
  const sim::transport::Network& net = *rig.ctx.net;
  const std::int32_t d = sim::money_divisor(net.rules.params);
  const std::int32_t expand = sim::transport::station_expand_price(net, 0, sim::transport::station_land(net, 0)) / d;
  const std::int32_t reduce = sim::transport::station_reduce_price(net, 0) / d;
  EXPECT_GT(expand, 0);
  EXPECT_EQ(number_area(fb, o.x + 236, o.y + 132, 10),
            drawn_number(rig.screen, expand, o.x + 236, o.y + 132, 10, ui::number_format::box_signed));
  EXPECT_EQ(number_area(fb, o.x + 149, o.y + 132, 10),
            drawn_number(rig.screen, reduce, o.x + 149, o.y + 132, 10, ui::number_format::box_signed));
}

TEST(StationWindow, RenameGoesThroughTheTextInputWindow) {
  Rig rig;
  rig.use_network();
  auto w = rig.open_at(Stops::platform(Stops::kLarge, 3));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->on_resume(rig.ctx), Step::keep);  // nothing pending: nothing issued
  EXPECT_TRUE(rig.ctx.issued.empty());
  EXPECT_EQ(w->on_event(rig.ctx, 1000), Step::keep);
  EXPECT_EQ(rig.ctx.opened, (std::vector<std::string>{"text_input"}));
  auto input = factory::text_input(*find_window("text_input"));
  ASSERT_EQ(input->open(rig.ctx), Step::keep);
  for (const char c : std::string("OST")) input->on_event(rig.ctx, static_cast<std::uint16_t>(c));
  EXPECT_EQ(input->on_event(rig.ctx, 1000), Step::close);
  input->close(rig.ctx);
  EXPECT_EQ(w->on_resume(rig.ctx), Step::keep);
  ASSERT_EQ(rig.ctx.issued.size(), 1U);
  const auto& rename = std::get<sim::cmd::StationRename>(rig.ctx.issued[0]);
  EXPECT_EQ(rename.bus, 0);
  EXPECT_EQ(rename.station, 0);
  EXPECT_EQ(record_name(rig.ctx.net->stations, 0).substr(0, 3), "OST");
  EXPECT_EQ(w->on_resume(rig.ctx), Step::keep);  // issued once
  EXPECT_EQ(rig.ctx.issued.size(), 1U);
}

// A bus stop's name typed with a sharp s keeps it as the game's letter: the record holds it and
// the window shows it in the game's font.
TEST(StationWindow, BusStopNameTypedWithASharpSKeepsIt) {
  Rig rig;
  const Cell stop{90, 60};
  rig.stops.bus_stop(0, stop, 0);
  rig.use_network();
  auto w = rig.open_at(stop);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(window_of(*w), 87U);
  EXPECT_EQ(w->on_event(rig.ctx, 1000), Step::keep);
  auto input = factory::text_input(*find_window("text_input"));
  ASSERT_EQ(input->open(rig.ctx), Step::keep);
  for (int i = 0; i < 18; ++i) input->on_event(rig.ctx, 1001);
  EXPECT_TRUE(input->on_text(rig.ctx, "Stra\u00dfe"));
  EXPECT_EQ(input->on_event(rig.ctx, 1000), Step::close);
  input->close(rig.ctx);
  EXPECT_EQ(w->on_resume(rig.ctx), Step::keep);
  ASSERT_EQ(rig.ctx.issued.size(), 1U);
  EXPECT_EQ(std::get<sim::cmd::StationRename>(rig.ctx.issued[0]).bus, 1);
  EXPECT_EQ(record_name(rig.ctx.net->bus_stops, 0), "STRA\x69" "E");

  // The field as the window shows it now: the game's ß among the capitals, drawn in the game's font
  // (ink 187 at (96, 13) on the grey field).
  const Point o = w->drawn().front().at;
  render::Framebuffer8 expected({640, 480}, 0);
  ui::Canvas canvas(expected);
  canvas.box(o.x + 90, o.y + 12, o.x + 229, o.y + 29, 11);
  ui::draw_text16(canvas, rig.screen.kit.fonts.asc16l, "STRA\x69" "E", o.x + 96, o.y + 13, 187, false);
  for (std::int32_t y = o.y + 12; y <= o.y + 29; ++y) {
    for (std::int32_t x = o.x + 90; x <= o.x + 229; ++x) {
      ASSERT_EQ(rig.screen.fb.at({x, y}), expected.at({x, y})) << x - o.x << "," << y - o.y;
    }
  }
}

TEST(StationWindow, StageChangeClosesOnSuccessAndShowsTheRefusal) {
  struct Case {
    Reason reason;
    int a;
    int b;
    bool modern;
    std::vector<std::pair<int, int>> shown;
    Step step;
  };
  const std::vector<Case> cases{
      {Reason::none, 0, 0, false, {}, Step::close},
      {Reason::cannot_afford, 20, 12, false, {{20, 12}}, Step::keep},
      {Reason::rebuild_failed, 0, 0, true, {{20, 57}}, Step::keep},
      {Reason::rebuild_failed, 0, 0, false, {}, Step::keep},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.use_network();
    rig.ctx.modern = c.modern;
    rig.ctx.view->deepest_level = 9;
    auto w = rig.open_at(Stops::platform(Stops::kLarge, 3));
    ASSERT_NE(w, nullptr);
    sim::cmd::Result r;
    r.reason = c.reason;
    r.message_a = c.a;
    r.message_b = c.b;
    rig.ctx.answer = r;
    EXPECT_EQ(w->on_event(rig.ctx, 1002), c.step);
    ASSERT_EQ(rig.ctx.issued.size(), 1U);
    EXPECT_EQ(std::get<sim::cmd::StationStage>(rig.ctx.issued[0]), (sim::cmd::StationStage{0, 1, 9}));
    EXPECT_EQ(rig.ctx.messages, c.shown);
    EXPECT_EQ(w->on_event(rig.ctx, 1001), c.step);
    EXPECT_EQ(std::get<sim::cmd::StationStage>(rig.ctx.issued[1]), (sim::cmd::StationStage{0, 0, 9}));
  }
}

TEST(StationWindow, GhostFollowsTheStageButtons) {
  Rig rig;
  rig.use_network();
  rig.ctx.ghosts = true;
  const Point click = rig.point_at(Stops::platform(Stops::kLarge, 3), 0, 100);
  auto w = rig.make();
  ASSERT_EQ(w->open(rig.ctx), Step::keep);
  const Point o = w->drawn().front().at;
  ASSERT_EQ(o, (Point{128, 198}));
  const std::vector<std::uint8_t> shown = rig.screen.pixels();
  const auto painted = [&](Rect area) {
    for (std::int32_t y = area.y; y < area.y + area.h; ++y) {
      for (std::int32_t x = area.x; x < area.x + area.w; ++x) {
        if (rig.screen.fb.at({x, y}) != shown[static_cast<std::size_t>(y * 640 + x)]) return true;
      }
    }
    return false;
  };
  const Rect expand_area{10, 10, 20, 20};
  const Rect reduce_area{40, 10, 20, 20};
  ui::InputRouter& input = rig.screen.desktop.input();
  input.set_position({o.x + 150, o.y + 115});  // expand
  w->on_poll(rig.ctx);
  EXPECT_TRUE(painted(expand_area));
  EXPECT_FALSE(painted(reduce_area));
  w->on_poll(rig.ctx);  // still there: painted once
  EXPECT_TRUE(painted(expand_area));
  input.set_position({o.x + 30, o.y + 115});  // reduce
  w->on_poll(rig.ctx);
  EXPECT_FALSE(painted(expand_area));
  EXPECT_TRUE(painted(reduce_area));
  input.set_position(click);  // off both
  w->on_poll(rig.ctx);
  EXPECT_FALSE(painted(expand_area));
  EXPECT_FALSE(painted(reduce_area));
  input.set_position({o.x + 150, o.y + 115});
  w->on_poll(rig.ctx);
  w->close(rig.ctx);  // closing lifts it too
  EXPECT_FALSE(painted(expand_area));

  rig.ctx.ghosts = false;
  input.set_position(click);
  auto plain = rig.make();
  ASSERT_EQ(plain->open(rig.ctx), Step::keep);
  const std::vector<std::uint8_t> before = rig.screen.pixels();
  plain->on_poll(rig.ctx);
  EXPECT_EQ(rig.screen.pixels(), before);
}

// ---- the player's way: a running game, the screen's input and the window manager ----

// A context over a running fixture game whose windows the manager opens; commands run on the
// game's simulation at once.
class GameContext : public test::ScreenContext {
 public:
  using ScreenContext::ScreenContext;
  GameSession* session() override { return game.get(); }
  std::optional<render::MapViewport> map_viewport() override { return view; }
  bool modern_ui() override { return true; }
  sim::cmd::Result issue(const sim::cmd::Command& command) override {
    issued.push_back(command);
    return game->simulation().execute_now(command, false);
  }
  bool open_window(std::string_view name) override {
    opened.emplace_back(name);
    const WindowEntry* row = find_window(name);
    return row != nullptr && manager->open(*this, *row);
  }

  std::unique_ptr<GameSession> game;
  WindowManager* manager = nullptr;
  render::MapViewport view{.cell_x = 0, .cell_y = 0, .origin = {300, 240}, .redraw = {0, 16, 640, 432}};
};

// A press and release of the left button at `p`, each followed by `after`.
template <typename After>
void click(ui::InputRouter& input, Point p, After after) {
  input.set_position(p);
  input.mouse_button(ui::Button::left, true);
  after();
  input.mouse_button(ui::Button::left, false);
  after();
}

// The sim kit's open station site (straight rail on open ground) as a game of its own, with a
// large station built on it by the station tool; the sprites of the station's building row
// count as station cells.
std::unique_ptr<GameSession> site_game() {
  std::unique_ptr<GameSession> game = session_kit::new_game({}, session_kit::station_site_set());
  EXPECT_TRUE(game_kit::build_site_station(*game).has_value());
  return game;
}

TEST(StationWindow, PlayerRenamesAndExpandsAStationOfARunningGame) {
  test::Screen screen;
  screen.kit.fmt = station_fmt();
  WindowManager manager;
  GameContext ctx(&screen.desktop);
  ctx.manager = &manager;
  ctx.game = site_game();
  sim::transport::Network& net = *ctx.game->network();

  // A cell of the station's platform rows that shows a station sprite.
  constexpr int kLevel = 0;
  const std::size_t s = 0;
  ASSERT_TRUE(net.stations.active(s));
  ASSERT_NE(net.stations.byte(s, 3) & 0x40, 0);
  const Cell anchor{net.stations.x(s), net.stations.y(s)};
  std::optional<Cell> cell;
  for (int dy = -6; dy <= 6 && !cell; ++dy) {
    for (int dx = -6; dx <= 6 && !cell; ++dx) {
      const Cell c{anchor.x + dx, anchor.y + dy};
      if (sim::transport::platform_lookup(net, c.x, c.y, kLevel).station == static_cast<int>(s) &&
          sim::transport::occupancy(net, c.x, c.y, kLevel) == 0xF0) {
        cell = c;
      }
    }
  }
  ASSERT_TRUE(cell);
  const Point picked{cell->x, cell->y + 6 - 2 * kLevel};
  ctx.view.cell_x = picked.x;
  ctx.view.cell_y = picked.y;
  const Point p =
      game_kit::diamond_middle(render::cell_diamond(ctx.view, tools::flat_heights(), picked, tools::kPlaneLevel));

  // The map click reaches the screen's map area as code 160, which the registry turns into the
  // station window.
  const ui::HitTable map_area{ui::make_box(1, 160, 0, 16, 639, 447, 0), ui::HitEntry{}};
  const std::vector<const ui::HitTable*> tables{&map_area};
  ui::InputRouter& input = screen.desktop.input();
  std::uint16_t code = 0;
  click(input, p, [&] {
    ui::PollArgs args;
    args.tables = tables;
    code = std::max(code, screen.desktop.poll(args).code);
  });
  ASSERT_EQ(code, 160);
  const WindowEntry* row = find_window(Trigger::map_click, code);
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(manager.open(ctx, *row));
  ASSERT_EQ(manager.top_name(), "station_window");
  const Point origin = p.y < 198 ? Point{128, 198} : Point{128, 16};

  // The name field opens the text input; the new name is typed and confirmed with Enter.
  click(input, {origin.x + 100, origin.y + 15}, [&] { manager.update(ctx); });
  ASSERT_EQ(manager.top_name(), "text_input");
  const auto key = [&](ui::Key k, char ch = 0) {
    input.key(ui::KeyInput{.key = k, .ch = static_cast<std::uint8_t>(ch)});
    manager.update(ctx);
  };
  for (int i = 0; i < 18; ++i) key(ui::Key::backspace);
  for (const char c : std::string("WEST")) key(ui::Key::character, c);
  key(ui::Key::enter);
  ASSERT_EQ(manager.top_name(), "station_window");
  EXPECT_EQ(record_name(net.stations, s), "WEST");

  // Expanding by one stage closes the window; the save holds the grown station.
  const std::uint16_t before = static_cast<std::uint16_t>(net.stations.byte(s, 58) | net.stations.byte(s, 59) << 8);
  click(input, {origin.x + 150, origin.y + 115}, [&] { manager.update(ctx); });
  EXPECT_FALSE(manager.contains("station_window"));
  ASSERT_FALSE(ctx.issued.empty());
  EXPECT_TRUE(std::holds_alternative<sim::cmd::StationStage>(ctx.issued.back()));
  const testing::TempDir dir;
  ASSERT_TRUE(ctx.game->save(dir.path()).ok());
  const std::vector<std::uint8_t> as = testing::read_file(dir / "AS.DAT");
  ASSERT_GE(as.size(), 60 * (s + 1));
  const auto record = as.begin() + static_cast<std::ptrdiff_t>(60 * s);
  const std::uint16_t after = static_cast<std::uint16_t>(record[58] | record[59] << 8);
  EXPECT_NE(after, before);
  EXPECT_EQ(after, static_cast<std::uint16_t>(net.stations.byte(s, 58) | net.stations.byte(s, 59) << 8));
  EXPECT_EQ(std::string(record + 16, record + 20), "WEST");
}

}  // namespace
}  // namespace vlk::app

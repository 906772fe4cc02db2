#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/tools/vehicle_draw.hpp>
#include <vlk/app/windows/month_chart.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/text_input.hpp>
#include <vlk/render/satellite.hpp>
#include <vlk/sim/game_fixtures.hpp>
#include <vlk/sim/transport/portals.hpp>
#include <vlk/sim/transport/timetable.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/texts/texts.hpp>

#include "../session/session_kit.hpp"
#include "../windows/test_context.hpp"

namespace vlk::app::tools {
namespace {

using render::Point;
using sim::cmd::Command;
using sim::cmd::Reason;
using sim::transport::Vehicle;

// A context over the fixture game (or a bare network), whose simulation runs the commands unless a
// canned answer is given.
class ScheduleContext : public test::ScreenContext {
 public:
  explicit ScheduleContext(ui::Desktop* desktop) : ScreenContext(desktop) {}
  const sim::transport::Network* network() override {
    if (game) return &game->net;
    return bare ? &*bare : nullptr;
  }
  bool modern_ui() override { return modern; }
  GameSession* session() override { return game_session; }
  const world::GameTables* game_tables() override { return tables; }
  sim::cmd::Result issue(const sim::cmd::Command& command) override {
    issued.push_back(command);
    if (answer) return *answer;
    if (game) return game->simulation().execute_now(command, false);
    return {};
  }
  bool open_window(std::string_view name) override {
    opened.emplace_back(name);
    return true;
  }
  void draw_map_preview(render::Rect rect, render::Point camera, render::Point) override {
    previews.push_back({rect, camera});
  }

  std::unique_ptr<sim::fixtures::FixtureGame> game;
  std::optional<sim::transport::Network> bare;
  std::optional<sim::cmd::Result> answer;
  bool modern = false;
  // Only the network map is drawn from the session; everything else reads `game`.
  GameSession* game_session = nullptr;
  const world::GameTables* tables = nullptr;
  std::vector<std::pair<render::Rect, render::Point>> previews;
};

// The window table with the schedule windows (34 trains, 39 buses), the months window (28: twelve
// month buttons) and the hours window (23).
formats::T6Fmt schedule_fmt() {
  ui::fixtures::FmtText t = ui::fixtures::default_fmt_text();
  t.pad_to(23);
  t.window(23, 380, 110);
  t.pad_to(28);
  t.window(28, 200, 100);
  for (int m = 0; m < 12; ++m) t.record('B', {4 + 32 * (m % 6), 20 + 30 * (m / 6), 30, 20});
  t.pad_to(34);
  t.window(34, 610, 360);
  t.pad_to(39);
  t.window(39, 610, 360);
  return t.read();
}

struct Rig {
  test::Screen screen;
  ScheduleContext ctx{&screen.desktop};
  std::unique_ptr<GameWindow> window;
  explicit Rig(bool with_game = true) {
    screen.kit.fmt = schedule_fmt();
    reset_vehicle_ui_memory();
    if (with_game) ctx.game = sim::fixtures::make_fixture_game(3);
  }
  ~Rig() { reset_vehicle_ui_memory(); }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;
  std::unique_ptr<GameWindow> make(std::string_view name) {
    const WindowEntry* row = find_window(name);
    EXPECT_NE(row, nullptr) << name;
    return row->make(*row);
  }
  Step open(std::string_view name) {
    window = make(name);
    return window->open(ctx);
  }
  Step send(std::uint16_t code) { return window->on_event(ctx, code); }
  const sim::transport::Network& net() { return *ctx.network(); }
};

TEST(ScheduleWindow, WithoutAUsableBusNothingOpens) {
  Rig rig(false);
  rig.ctx.bare.emplace();
  const testing::LogCapture log;
  EXPECT_EQ(rig.open("tool_bus_schedule"), Step::close);
  EXPECT_EQ(log.count("schedule window 39: no bus bought, nothing opens"), 1u);
  // A bus bought but not on the map: the line tells it apart from none bought.
  rig.ctx.bare->vehicles[30].model = 45;
  EXPECT_EQ(rig.open("tool_bus_schedule"), Step::close);
  EXPECT_EQ(log.count("schedule window 39: bus bought but not yet placed, nothing opens"), 1u);
  EXPECT_EQ(log.count("schedule window 39: no bus bought, nothing opens"), 1u);
  // A train with a place on the map opens the train window in the Classic presentation only.
  rig.ctx.bare->vehicles[3].model = 1;
  rig.ctx.bare->vehicles[3].cars[0] = {10, 12, 3};
  rig.ctx.modern = true;
  EXPECT_EQ(rig.open("tool_train_schedule"), Step::close);
  EXPECT_EQ(log.count("schedule window 34: train bought but not yet placed, nothing opens"), 1u);
  rig.ctx.modern = false;
  EXPECT_EQ(rig.open("tool_train_schedule"), Step::keep);
  EXPECT_EQ(schedule_selection().slot, 3);
}

TEST(ScheduleWindow, SetNeedsAStationAndSetAllHandsTheTopRow) {
  Rig rig;
  ASSERT_EQ(rig.open("tool_train_schedule"), Step::keep);
  const sim::transport::StopList list = sim::transport::stop_list(rig.net(), 0, 0, 0);
  ASSERT_GT(list.count, 0);
  ASSERT_LT(list.count, 8);
  // The rows report 256 + row; the freight toggles report nothing while the tweak is off.
  std::vector<const ui::HitTable*> tables;
  for (const ui::HitTable& t : rig.window->hit_tables()) tables.push_back(&t);
  EXPECT_EQ(ui::hit_test(tables, {45, 205 + 19 * 2 + 3}, {0, 0})->id, 258);
  EXPECT_EQ(ui::hit_test(tables, {133, 205 + 3}, {0, 0})->id, 256);
  EXPECT_EQ(ui::hit_test(tables, {330, 240}, {0, 0})->id, 0x7E00);
  rig.send(static_cast<std::uint16_t>(256 + list.count));  // the first empty row
  EXPECT_EQ(schedule_selection().row, list.count);
  rig.send(1010);
  EXPECT_TRUE(rig.ctx.opened.empty());
  rig.send(256);
  rig.send(1010);
  EXPECT_EQ(rig.ctx.opened, (std::vector<std::string>{"schedule_hours"}));
  EXPECT_EQ(schedule_selection().edit, 1);
  EXPECT_EQ(schedule_selection().edit_row, 0);
  EXPECT_EQ(schedule_selection().target_slot, 0);
  rig.send(static_cast<std::uint16_t>(256 + list.count));
  rig.send(1011);
  EXPECT_EQ(rig.ctx.opened.size(), 2u);
  EXPECT_EQ(schedule_selection().edit, 2);
  EXPECT_EQ(schedule_selection().edit_row, schedule_selection().first_row);
}

TEST(ScheduleWindow, FreightTogglesActOnGoodsTrainsWithTheTweakOnly) {
  Rig rig;
  ASSERT_EQ(rig.open("tool_train_schedule"), Step::keep);
  rig.send(0x7F00 + 2 * 1);  // tweak off: the row is chosen
  EXPECT_EQ(schedule_selection().row, 1);
  EXPECT_TRUE(rig.ctx.issued.empty());
  rig.ctx.game->net.rules.tweak.freight_stop_control = true;
  rig.send(0x7F00 + 1);  // a passenger train: the row
  EXPECT_EQ(schedule_selection().row, 0);
  EXPECT_TRUE(rig.ctx.issued.empty());
  ASSERT_EQ(rig.net().vehicles[7].model, 33);
  rig.send(306 + 7);  // the goods train
  ASSERT_EQ(schedule_selection().slot, 7);
  const sim::transport::StopList list = sim::transport::stop_list(rig.net(), 7, 0, 0);
  ASSERT_NE(list.rows[1].station, 255);
  ASSERT_NE(list.rows[1].flags, 0);
  rig.send(0x7F00 + 2 * 1 + 1);  // unloading at the station of row 1
  ASSERT_EQ(rig.ctx.issued.size(), 1u);
  EXPECT_EQ(rig.ctx.issued[0], (Command{sim::cmd::FreightStop{7, list.rows[1].station, 1, 0}}));
  EXPECT_EQ(schedule_selection().row, 1);
  // The bus window only chooses rows.
  rig.window->close(rig.ctx);
  ASSERT_EQ(rig.open("tool_bus_schedule"), Step::keep);
  rig.send(0x7F00 + 2 * 2);
  EXPECT_EQ(schedule_selection().row, 2);
  EXPECT_EQ(rig.ctx.issued.size(), 1u);
}

TEST(ScheduleWindow, FifthExtraRowIsNotKeptAndEditsDropThePendingRows) {
  Rig rig;
  ASSERT_EQ(rig.open("tool_train_schedule"), Step::keep);
  const testing::LogCapture log;
  for (int k = 0; k < 5; ++k) {
    rig.send(static_cast<std::uint16_t>(256 + k));  // the first used row, pushed down by the rows before
    rig.send(1004);
  }
  EXPECT_EQ(schedule_selection().extend, 0x03020100u);
  EXPECT_EQ(log.count("schedule: more than four VERLÄNGERN rows before an edit; row 4 not kept"), 1u);
  // An edit without effect keeps them, any other drops them.
  sim::cmd::Result none;
  none.reason = Reason::no_effect;
  rig.ctx.answer = none;
  rig.send(1018);
  EXPECT_EQ(std::get<sim::cmd::ScheduleStop>(rig.ctx.issued.back()).extend, 0x03020100);
  EXPECT_EQ(schedule_selection().extend, 0x03020100u);
  rig.ctx.answer = sim::cmd::Result{};
  rig.send(1018);
  EXPECT_EQ(schedule_selection().extend, 0xFFFFFFFFu);
}

TEST(ScheduleWindow, NetworkMapClickTakesTheNearestActiveStop) {
  Rig rig(false);
  rig.ctx.bare.emplace();
  sim::transport::Network& net = *rig.ctx.bare;
  net.vehicles[0].model = 1;
  net.vehicles[0].cars[0] = {5, 5, 3};
  ASSERT_EQ(rig.open("tool_train_schedule"), Step::keep);
  const auto place = [&](std::size_t stop, std::uint8_t x, std::uint8_t y) {
    net.stations.raw()[stop * net.stations.stride()] = x;
    net.stations.raw()[stop * net.stations.stride() + 1] = y;
  };
  rig.screen.desktop.input().set_position({328 + 24, 229 + 10});  // column 12, line 10
  rig.send(0x7E00);
  EXPECT_TRUE(rig.ctx.issued.empty());  // no active stop
  place(5, 14, 10);
  place(2, 10, 10);
  place(7, 30, 30);
  rig.send(0x7E00);
  ASSERT_EQ(rig.ctx.issued.size(), 1u);
  EXPECT_EQ(rig.ctx.issued[0], (Command{sim::cmd::ScheduleStop{0, 6, 0, 2, -1}}));
}

TEST(ScheduleChoosers, HourClickWithoutATargetOnlyClosesAndAMonthClickFlipsItsBit) {
  Rig rig;
  schedule_selection().target_slot = -1;
  ASSERT_EQ(rig.open("schedule_hours"), Step::keep);
  EXPECT_EQ(rig.send(100), Step::keep);
  EXPECT_EQ(rig.send(256 + 5), Step::close);
  EXPECT_TRUE(rig.ctx.issued.empty());
  schedule_selection().target_slot = 2;
  schedule_selection().edit = 1;
  schedule_selection().edit_row = 1;
  ASSERT_EQ(rig.open("schedule_hours"), Step::keep);
  EXPECT_EQ(rig.send(256 + 5), Step::close);
  EXPECT_EQ(rig.ctx.issued, (std::vector<Command>{sim::cmd::ScheduleStop{2, 1, 1, 5, -1}}));
  EXPECT_TRUE(schedule_selection().changed);

  const std::uint16_t mask = rig.net().vehicles[2].month_mask;
  ASSERT_EQ(rig.open("schedule_months"), Step::keep);
  rig.send(1003);
  ASSERT_EQ(rig.ctx.issued.size(), 2u);
  EXPECT_EQ(rig.ctx.issued[1], (Command{sim::cmd::ScheduleMonths{2, (mask & 0xFFF) ^ 8}}));
  EXPECT_EQ(rig.net().vehicles[2].month_mask & 0xFFF, (mask & 0xFFF) ^ 8);
  // The month's box shows the new state: chosen while its bit is clear.
  const ui::HitEntry& box = rig.window->hit_tables().front()[3];
  const bool chosen = (rig.net().vehicles[2].month_mask & 8) == 0;
  EXPECT_EQ(rig.screen.fb.at({box.x1 + 1, box.y1 + 1}), chosen ? 203 : 11);
  schedule_selection().target_slot = 60;  // no vehicle there
  rig.send(1004);
  EXPECT_EQ(rig.ctx.issued.size(), 2u);
}

TEST(ScheduleWindow, RenameGoesThroughTextInputAndIsIssuedOnResume) {
  Rig rig;
  ASSERT_EQ(rig.open("tool_train_schedule"), Step::keep);
  rig.send(1001);
  EXPECT_EQ(rig.ctx.opened, (std::vector<std::string>{"text_input"}));
  const std::unique_ptr<GameWindow> input = rig.make("text_input");
  ASSERT_EQ(input->open(rig.ctx), Step::keep);
  for (int k = 0; k < 20; ++k) input->on_event(rig.ctx, 'B');
  EXPECT_EQ(input->on_event(rig.ctx, 1000), Step::close);
  EXPECT_TRUE(rig.ctx.issued.empty());
  rig.window->on_resume(rig.ctx);
  ASSERT_EQ(rig.ctx.issued.size(), 1u);
  const auto& rename = std::get<sim::cmd::VehicleRename>(rig.ctx.issued[0]);
  EXPECT_EQ(rename.slot, 0);
  EXPECT_EQ(vehicle_name(rig.net().vehicles[0]).size(), 17u);
  rig.window->on_resume(rig.ctx);
  EXPECT_EQ(rig.ctx.issued.size(), 1u);
}

// The pixels of a box of the screen.
std::vector<std::uint8_t> region(const test::Screen& s, render::Rect r) {
  std::vector<std::uint8_t> out;
  for (std::int32_t y = r.y; y < r.y + r.h; ++y)
    for (std::int32_t x = r.x; x < r.x + r.w; ++x) out.push_back(s.fb.at({x, y}));
  return out;
}

// The same box of a blank screen filled with `bg` after `texts` were written in colour 187.
std::vector<std::uint8_t> expected(const test::Screen& s, render::Rect r, std::uint8_t bg,
                                   const std::vector<std::pair<std::string, Point>>& texts) {
  render::Framebuffer8 fb({640, 480}, 0);
  ui::Canvas canvas(fb);
  canvas.box(r.x, r.y, r.x + r.w - 1, r.y + r.h - 1, bg);
  for (const auto& [t, at] : texts) ui::draw_text16(canvas, s.kit.fonts.asc16l, t, at.x, at.y, 187, false);
  std::vector<std::uint8_t> out;
  for (std::int32_t y = r.y; y < r.y + r.h; ++y)
    for (std::int32_t x = r.x; x < r.x + r.w; ++x) out.push_back(fb.at({x, y}));
  return out;
}

TEST(ScheduleDrawing, RowsShowNumbersOfNamelessStationsAndTheHours) {
  Rig rig;
  ASSERT_EQ(rig.open("tool_train_schedule"), Step::keep);
  const sim::transport::StopList list = sim::transport::stop_list(rig.net(), 0, 0, 0);
  const sim::transport::StopRow& row = list.rows[1];  // row 0 is marked as chosen
  ASSERT_TRUE(stop_name(rig.net().stations, row.station).empty());
  const std::int32_t y = 205 + 19;
  EXPECT_EQ(region(rig.screen, {40, y, 112, 18}),
            expected(rig.screen, {40, y, 112, 18}, 11, {{fmt::format("{:02}", row.station), {48, y + 3}}}));
  ASSERT_EQ(row.flags, 2);
  EXPECT_EQ(region(rig.screen, {256, y, 64, 18}), expected(rig.screen, {256, y, 64, 18}, 11, {{"1HR", {264, y + 3}}, {"t", {306, y + 1}}}));
  // The scroll thumb of a list of 8 rows at the top fills 225 to 335.
  ASSERT_EQ(sim::transport::stop_list_last(list), 8);
  EXPECT_EQ(rig.screen.fb.at({30, 225}), 144);
  EXPECT_EQ(rig.screen.fb.at({30, 300}), 191);
  EXPECT_EQ(rig.screen.fb.at({30, 335}), 144);
  // The chosen station's cross on the network map.
  const std::span<const std::uint8_t> station =
      rig.net().stations.raw().subspan(list.rows[0].station * rig.net().stations.stride(), 3);
  const std::int32_t cross_y = station[1] <= 6 ? 235 + station[1] : 229 + station[1];
  EXPECT_EQ(rig.screen.fb.at({328 + 250, cross_y}), 183);
  EXPECT_EQ(rig.screen.fb.at({328 + 2 * station[0], 235 + 119}), 183);
}

// Writes a name into bytes 16..31 of a stop record.
void name_stop(sim::transport::StopTable& table, std::size_t stop, std::string_view name) {
  std::span<std::uint8_t> rec = table.raw().subspan(stop * table.stride(), table.stride());
  std::fill(rec.begin() + 16, rec.begin() + 32, std::uint8_t{0});
  std::copy(name.begin(), name.end(), rec.begin() + 16);
}

TEST(ScheduleDrawing, LongNamesAreCutAndPassingOrDiagramStartRowsShowNoHours) {
  Rig rig;
  const sim::transport::StopList list = sim::transport::stop_list(rig.net(), 0, 0, 0);
  name_stop(rig.ctx.game->net.stations, list.rows[1].station, "ABCDEFGHIJKLMNO");
  ASSERT_EQ(rig.open("tool_train_schedule"), Step::keep);
  const std::int32_t y = 205 + 19;
  EXPECT_EQ(region(rig.screen, {40, y, 112, 18}), expected(rig.screen, {40, y, 112, 18}, 11, {{"ABCDEFGHIJKL", {48, y + 3}}}));
  // A row that the train passes shows the placeholders instead of hours.
  rig.send(257);
  rig.send(1006);
  ASSERT_EQ(sim::transport::stop_list(rig.net(), 0, 0, 0).rows[1].flags, 0);
  rig.send(256);  // row 1 unmarked again
  EXPECT_EQ(region(rig.screen, {192, y, 63, 18}), expected(rig.screen, {192, y, 63, 18}, 11, {{"qq qq", {200, y + 1}}}));
  // The row where the diagram starts (flag 8), now the list's first, shows no arrival hour.
  rig.send(257);
  rig.send(1009);
  ASSERT_GT(sim::transport::stop_list(rig.net(), 0, 0, 0).rows[0].flags, 7);
  rig.send(257);  // row 0 unmarked
  EXPECT_EQ(region(rig.screen, {192, 205, 47, 18}), expected(rig.screen, {192, 205, 47, 18}, 11, {{"--:--", {200, 208}}}));
  // The goods train with the freight tweak: eleven characters from x 42.
  const sim::transport::StopList goods = sim::transport::stop_list(rig.net(), 7, 0, 0);
  name_stop(rig.ctx.game->net.stations, goods.rows[1].station, "ABCDEFGHIJKLMNO");
  rig.ctx.game->net.rules.tweak.freight_stop_control = true;
  rig.send(306 + 7);
  EXPECT_EQ(region(rig.screen, {40, y, 90, 18}), expected(rig.screen, {40, y, 90, 18}, 11, {{"ABCDEFGHIJK", {42, y + 3}}}));
}

TEST(ScheduleDrawing, StationPanelCrossPictureAndOutsideNote) {
  Rig rig;
  rig.ctx.modern = true;
  // A train that waits at the end of its line stands on the map: the window is drawn as for a
  // train that runs.
  {
    Rig running;
    running.ctx.modern = true;
    ASSERT_EQ(running.open("tool_train_schedule"), Step::keep);
    Rig line_end;
    line_end.ctx.modern = true;
    line_end.ctx.game->net.vehicles[0].flags |= Vehicle::kInPortal;
    ASSERT_EQ(line_end.open("tool_train_schedule"), Step::keep);
    EXPECT_EQ(line_end.screen.pixels(), running.screen.pixels());
  }
  // One that drained through a map-edge portal waits outside the map: its head stands on the
  // portal piece.
  Vehicle& train = rig.ctx.game->net.vehicles[0];
  train.flags |= Vehicle::kInPortal;
  ASSERT_TRUE(rig.ctx.game->net.map.set_track_sprite(train.cars[0].x, train.cars[0].y, train.cars[0].level & 15,
                                                     sim::transport::kPortalPiece));
  set_text_overrides(Language::en, {{Text::train_outside, std::string(31, 'W')}});
  ASSERT_EQ(rig.open("tool_train_schedule"), Step::keep);
  set_text_overrides(Language::en, {});
  // The note is cut to 30 characters and drawn 248 wide from x 331.
  EXPECT_EQ(rig.screen.fb.at({331, 237}), 11);
  EXPECT_EQ(rig.screen.fb.at({331 + 247, 256}), 11);
  EXPECT_EQ(rig.screen.fb.at({333, 239}), 191);
  EXPECT_NE(rig.screen.fb.at({331 + 248, 250}), 191);
  // The station's picture and its cross: map row 6 at y 241, row 7 at y 236.
  const sim::transport::StopList list = sim::transport::stop_list(rig.net(), 0, 0, 0);
  std::span<std::uint8_t> station = rig.ctx.game->net.stations.raw().subspan(
      list.rows[0].station * rig.ctx.game->net.stations.stride(), 3);
  ASSERT_FALSE(rig.ctx.previews.empty());
  EXPECT_EQ(rig.ctx.previews.back(),
            (std::pair{render::Rect{328, 114, 256, 113}, Point{station[0] - 13, station[1] - station[2] - 25}}));
  rig.ctx.game->net.vehicles[0].flags &= static_cast<std::uint8_t>(~Vehicle::kInPortal);  // no note over the cross
  for (const auto& [row, y] : {std::pair{6, 241}, std::pair{7, 236}}) {
    station[1] = static_cast<std::uint8_t>(row);
    rig.send(256);
    EXPECT_EQ(rig.screen.fb.at({328 + 200, y}), 183) << row;
  }
}

TEST(ScheduleDrawing, NetworkMapOfTheSessionUnderTheStationCross) {
  const std::unique_ptr<GameSession> session = session_kit::new_game();
  const render::Rect area{328, 235, 256, 121};
  render::Framebuffer8 route({640, 480}, 0);
  render::SatelliteMap(session_kit::tables().satellite).draw_route_map(route, session->map_data(), {area.x, area.y});
  Rig rig;
  rig.ctx.game_session = session.get();
  rig.ctx.tables = &session_kit::tables();
  ASSERT_EQ(rig.open("tool_train_schedule"), Step::keep);
  const sim::transport::StopList list = sim::transport::stop_list(rig.net(), 0, 0, 0);
  const std::span<const std::uint8_t> station =
      rig.net().stations.raw().subspan(list.rows[0].station * rig.net().stations.stride(), 3);
  const std::int32_t cross_x = 328 + 2 * station[0];
  const std::int32_t cross_y = station[1] <= 6 ? 235 + station[1] : 229 + station[1];
  int mismatches = 0;
  std::set<std::uint8_t> colours;
  for (std::int32_t y = area.y; y < area.y + area.h; ++y) {
    for (std::int32_t x = area.x; x < area.x + area.w; ++x) {
      const bool cross = (y == cross_y && x < area.x + 255) || x == cross_x;
      colours.insert(route.at({x, y}));
      mismatches += rig.screen.fb.at({x, y}) == (cross ? std::uint8_t{183} : route.at({x, y})) ? 0 : 1;
    }
  }
  EXPECT_GE(colours.size(), 2U);
  EXPECT_EQ(mismatches, 0);

  // Tables the satellite map refuses: the failure is logged and the cross left out.
  world::GameTables broken = session_kit::tables();
  broken.satellite.thumb_step = {0, 0, 0};
  Rig refused;
  refused.ctx.game_session = session.get();
  refused.ctx.tables = &broken;
  const testing::LogCapture log;
  ASSERT_EQ(refused.open("tool_train_schedule"), Step::keep);
  EXPECT_GE(log.count("schedule: network map not drawn ("), 1U);
  int crossed = 0;
  for (std::int32_t y = area.y; y < area.y + area.h; ++y) crossed += refused.screen.fb.at({cross_x, y}) == 183 ? 1 : 0;
  for (std::int32_t x = area.x; x < area.x + 255; ++x) crossed += refused.screen.fb.at({x, cross_y}) == 183 ? 1 : 0;
  EXPECT_EQ(crossed, 0);
}

TEST(MonthChart, GridOfTheScheduleScrollBar) {
  // Series 9: 3 bars, 28 rows, no major lines: four columns and 29 rows, all in colour 11.
  const std::vector<chart::Call> calls = chart::grid_calls(24, 224, 9, 0);
  ASSERT_EQ(calls.size(), 4u + 29u);
  for (const chart::Call& c : calls) EXPECT_EQ(c.colour, 11);
  EXPECT_EQ(calls[0], (chart::Call{chart::Call::Kind::rect, 24, 224, 24, 336, 11, ui::DrawMode::line, ""}));
  EXPECT_EQ(calls[4], (chart::Call{chart::Call::Kind::rect, 24, 336, 36, 336, 11, ui::DrawMode::line, ""}));
  // Series 12 draws every fifth line from the left and the last one, and every fifth row, in 203.
  const std::vector<chart::Call> price = chart::grid_calls(0, 0, 12, 0);
  std::vector<std::int32_t> majors;
  for (const chart::Call& c : price)
    if (c.colour == 203 && c.x1 == c.x2) majors.push_back(c.x1);
  EXPECT_EQ(majors, (std::vector<std::int32_t>{0, 20, 40, 52}));
  EXPECT_TRUE(chart::grid_calls(0, 0, 14, 0).empty());
  test::Screen screen;
  chart::draw_grid(screen.desktop.canvas(), 24, 224, 9);
  EXPECT_EQ(screen.fb.at({28, 300}), 11);
  EXPECT_EQ(screen.fb.at({25, 228}), 11);
}

}  // namespace
}  // namespace vlk::app::tools

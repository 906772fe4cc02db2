/*
 * Drives the purchase and placement windows by event codes and polls, then checks the commands
 * they issue, the network those commands change and the pixels shown. A Rig joins a screen, a
 * small yard network, a game state and a context that records issued commands; PlaceRig adds a map
 * view and presses on map cells. What the user chose lives in selections and the tool modes,
 * outside any window, so it survives closing one and the rig resets it first. Tests set a
 * selection after building the rig and before opening the window that reads it.
 */
#include <vlk/app/tools/vehicle_tools.hpp>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/tools/map_tool.hpp>
#include <vlk/app/tools/vehicle_draw.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/transport/movement.hpp>
#include <vlk/sim/transport/vehicles.hpp>
#include <vlk/sim/transport_fixtures.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/ui/numbers.hpp>

#include "sim_context.hpp"

namespace vlk::app::tools {
namespace {

using render::Point;
using render::Rect;
using sim::cmd::Command;
namespace md = sim::fixtures::model;

VehicleTexts loaded_texts() {
  VehicleTexts t;
  for (std::size_t i = 0; i < t.model_name.size(); ++i) t.model_name[i] = "M" + std::to_string(i);
  for (std::size_t i = 0; i < t.type_name.size(); ++i) t.type_name[i] = "T" + std::to_string(i);
  for (std::size_t i = 0; i < t.label.size(); ++i) t.label[i] = "L" + std::to_string(i);
  for (std::size_t i = 0; i < t.kind_title.size(); ++i) t.kind_title[i] = "K" + std::to_string(i);
  return t;
}

// The yard's network with a game state and plenty of cash, over a screen with the vehicle windows.
struct Rig {
  test::Screen screen;
  sim::fixtures::Yard yard;
  sim::transport::Network net = yard.network();
  sim::GameState state;
  // The context gets pointers to the desktop, the network and the state, so these are declared,
  // and therefore built, before it.
  test::SimContext ctx{&screen.desktop, {&net, &state, nullptr}};

  Rig() {
    screen.kit.fmt = test::vehicle_fmt_text().read();
    state.cash = 100'000'000;
    net.rules.tweak.more_buses = true;
    // Without the two resets, a slot, a sell flag or a remove mode chosen in an earlier test of
    // the same process would carry over into this one.
    reset_vehicle_ui_memory();
    reset_tool_modes();
  }
  std::unique_ptr<GameWindow> open(std::string_view row) {
    // The lookup is dereferenced unchecked, so `row` must name a known window. A window that fails
    // to open is reported but still returned.
    std::unique_ptr<GameWindow> w = factory::vehicle_tools(*find_window(row));
    EXPECT_EQ(w->open(ctx), Step::keep) << row;
    return w;
  }
  std::uint8_t px(Point p) const { return screen.fb.at(p); }
  // Whether the pixels of `area` equal those of another screen.
  bool same(const test::Screen& other, Rect area) const {
    for (std::int32_t y = area.y; y < area.y + area.h; ++y) {
      for (std::int32_t x = area.x; x < area.x + area.w; ++x) {
        if (screen.fb.at({x, y}) != other.fb.at({x, y})) return false;
      }
    }
    return true;
  }
  // Whether the screen shows `value` as `draw_number` draws it with its last cell at (x, y).
  bool shows_number(std::int64_t value, Point at, std::int32_t cells, ui::NumberFormat format) const {
    test::Screen ref;
    ui::draw_number(ref.desktop.canvas(), ref.kit.fonts.asc16l, value, at.x, at.y, cells, format, 14);
    // `at` is the last cell, so the compared strip starts cells - 1 steps of 8 to the left: 11
    // cells ending at x 520 cover 440 to 527.
    return same(ref, {at.x - 8 * (cells - 1), at.y, 8 * cells, 14});
  }
};

// The hit box of window `window`'s button `index` on the screen, from the drawn window.
Rect button(const GameWindow& w, std::size_t index) {
  const ui::HitEntry& e = w.hit_tables().front().at(index);
  // The entry's corners are both inside the button, hence the + 1 in width and height.
  return {e.x1, e.y1, e.x2 - e.x1 + 1, e.y2 - e.y1 + 1};
}

// Whether a button shows `label` as the purchase window's OK button draws it.
bool shows_ok(const Rig& rig, Rect b, std::string_view label) {
  test::Screen ref;
  ui::Canvas& c = ref.desktop.canvas();
  c.box(b.x + 1, b.y + 1, b.x + b.w - 2, b.y + b.h - 2, 11);
  ui::draw_text16(c, ref.kit.fonts.asc16l, label, b.x + 1 + ui::FmtRenderer::centred_text_offset(b.w, label.size()),
                  b.y + 4, 187, false);
  // The one-pixel border is left out, so the comparison covers the label and the ground but not
  // the button's frame.
  return rig.same(ref, {b.x + 1, b.y + 1, b.w - 2, b.h - 2});
}

const Point kTrainAt{16, 16};

TEST(VehiclePurchase, OkBuysAndSellsTheChosenSlot) {
  Rig rig;
  auto trains = rig.open("tool_train_purchase");
  // Codes count up from a base: 306 + index picks a grid cell and 456 + n picks train model n + 1.
  // The choices are only stored; nothing is issued until OK, which is 1006 here and 1002 in the
  // bus window.
  trains->on_event(rig.ctx, 306 + 4);  // slot 4
  trains->on_event(rig.ctx, 456 + 4);  // model 5
  trains->on_event(rig.ctx, 1003);     // 3 cars
  trains->on_event(rig.ctx, 1006);
  ASSERT_EQ(rig.ctx.issued.size(), 1U);
  EXPECT_EQ(rig.ctx.issued.back(), Command(sim::cmd::VehicleBuy{4, 5, 3}));
  EXPECT_EQ(rig.net.vehicles[4].model, 5);
  EXPECT_EQ(rig.net.vehicles[4].cars_n, 3);
  trains->on_event(rig.ctx, 1001);  // sell mode
  EXPECT_TRUE(selections().sell_mode);
  trains->on_event(rig.ctx, 1006);
  EXPECT_EQ(rig.ctx.issued.back(), Command(sim::cmd::VehicleSell{4}));
  EXPECT_EQ(rig.net.vehicles[4].model, 0);
  EXPECT_EQ(selections().buy_slot, 4);

  auto buses = rig.open("tool_bus_purchase");
  // The rig turns on the larger bus count, so index 21 exists. Slots 50 and 51 are skipped, which
  // makes it 52 + 1 = 53. The window was opened after the train window went into sell mode and
  // still buys.
  buses->on_event(rig.ctx, 306 + 21);  // index 21 of 30 bus slots: slot 53
  buses->on_event(rig.ctx, 1002);
  EXPECT_EQ(rig.ctx.issued.back(), Command(sim::cmd::VehicleBuy{53, md::kBus, 1}));
  EXPECT_EQ(rig.net.vehicles[53].model, md::kBus);
  EXPECT_FALSE(selections().bus_sell_mode);  // the classes keep their own sell flags
}

TEST(VehiclePurchase, RefusedPurchaseShowsTheGamesMessage) {
  Rig rig;
  rig.net.vehicles[0].model = md::kTrain;
  auto w = rig.open("tool_train_purchase");
  // Slot 0 and 2 cars are the start values, so choosing the model is enough to aim at the occupied
  // slot.
  w->on_event(rig.ctx, 456);
  const testing::LogCapture log;
  w->on_event(rig.ctx, 1006);
  EXPECT_EQ(rig.ctx.messages, (std::vector<std::pair<int, int>>{{25, 60}}));  // slot occupied
  EXPECT_EQ(log.count("vehicle purchase: vehicle_buy slot=0 model=1 cars=2 -> slot_occupied (amount 0)"), 1U);
}

TEST(VehiclePurchase, CtrlSellsOnlyWhileHeld) {
  Rig rig;
  rig.net.vehicles[2].model = md::kTrain;
  rig.net.vehicles[2].cars_n = 4;
  // The vehicle has 4 cars while the purchase choice is still 2. The two prices therefore differ
  // in car count as well as in kind, and showing the wrong one is noticed.
  selections().buy_slot = 2;
  auto w = rig.open("tool_train_purchase");
  const Rect ok = button(*w, 6);
  const Rect sell = button(*w, 1);
  const Point price{kTrainAt.x + 504, kTrainAt.y + 199};
  const std::int32_t buy_price =
      sim::transport::train_price(rig.net.tables, md::kTrain, 2, false, rig.net.rules.params);
  EXPECT_TRUE(shows_ok(rig, ok, "BUY<OK>"));
  EXPECT_TRUE(rig.shows_number(buy_price, price, 11, ui::number_format::box));
  EXPECT_EQ(rig.px({sell.x + 2, sell.y + 2}), 11);

  rig.ctx.remove_key = true;
  // The held key is read at the poll, not through an event. It changes the label, the mark and the
  // price for as long as it is down but leaves sell_mode false, so the next poll after release can
  // restore the buying view.
  w->on_poll(rig.ctx);
  EXPECT_TRUE(shows_ok(rig, ok, "SELL<OK>"));
  EXPECT_EQ(rig.px({sell.x + 2, sell.y + 2}), 203);
  const std::int32_t sale = sim::transport::train_price(rig.net.tables, md::kTrain, 4, true, rig.net.rules.params);
  EXPECT_TRUE(rig.shows_number(sale, price, 11, ui::number_format::box));
  EXPECT_FALSE(selections().sell_mode);

  rig.ctx.remove_key = false;
  w->on_poll(rig.ctx);
  EXPECT_TRUE(shows_ok(rig, ok, "BUY<OK>"));
  EXPECT_EQ(rig.px({sell.x + 2, sell.y + 2}), 11);
  EXPECT_TRUE(rig.shows_number(buy_price, price, 11, ui::number_format::box));
  EXPECT_FALSE(selections().sell_mode);
  rig.ctx.lang = Language::de;
  w->on_event(rig.ctx, 1001);
  EXPECT_TRUE(shows_ok(rig, ok, "VERK<OK>"));
}

TEST(VehiclePurchase, ForeignEventsChangeNothing) {
  struct Case {
    std::string_view row;
    std::uint16_t code;
  };
  // These codes mean something elsewhere: 498 is a bus model, 456 a train model and 1003 a car
  // count. 306 + 30 is one past the last of the 30 bus cells, 0 to 29.
  for (const Case c : {Case{"tool_train_purchase", 498}, {"tool_bus_purchase", 456}, {"tool_bus_purchase", 1003},
                       {"tool_bus_purchase", 306 + 30}}) {
    Rig rig;
    auto w = rig.open(c.row);
    const auto pixels = rig.screen.pixels();
    const VehicleSelections before = selections();
    // The most detailed level is set so that a logged line would reach the capture and the count
    // of 0 means something.
    const test::AppLogLevel level("trace");
    const testing::LogCapture log;
    EXPECT_EQ(w->on_event(rig.ctx, c.code), Step::keep);
    EXPECT_EQ(rig.screen.pixels(), pixels) << c.code;
    EXPECT_EQ(selections().buy_model, before.buy_model);
    EXPECT_EQ(selections().buy_bus_model, before.buy_bus_model);
    EXPECT_EQ(selections().buy_bus_slot, before.buy_bus_slot);
    EXPECT_EQ(selections().buy_cars, before.buy_cars);
    EXPECT_EQ(log.count("vehicle purchase"), 0U) << c.code;
    EXPECT_TRUE(rig.ctx.issued.empty());
  }
}

TEST(VehiclePurchase, ModernPreselectsTheFirstFreeSlot) {
  Rig rig;
  rig.ctx.modern = true;
  for (const int s : {30, 31, 33}) rig.net.vehicles[static_cast<std::size_t>(s)].model = md::kBus;
  // The remembered slot 33 is taken, and so are 30 and 31, so the search from the start of the
  // class finds 32 rather than a slot after 33.
  selections().buy_bus_slot = 33;
  const test::AppLogLevel level("debug");
  {
    const testing::LogCapture log;
    rig.open("tool_bus_purchase");
    EXPECT_EQ(selections().buy_bus_slot, 32);
    EXPECT_EQ(log.count("vehicle purchase 37: first free slot 32 preselected"), 1U);
  }
  // With every bus slot taken there is nothing to preselect, and the remembered 45 stays.
  for (const int s : class_slots(&rig.net, true)) rig.net.vehicles[static_cast<std::size_t>(s)].model = md::kBus;
  selections().buy_bus_slot = 45;
  rig.open("tool_bus_purchase");
  EXPECT_EQ(selections().buy_bus_slot, 45);
  // The Classic interface keeps the remembered slot even when it is taken.
  rig.ctx.modern = false;
  selections().buy_slot = 0;
  rig.net.vehicles[0].model = md::kTrain;
  rig.open("tool_train_purchase");
  EXPECT_EQ(selections().buy_slot, 0);
  // Sell mode keeps the slot and shows its vehicle's model.
  rig.ctx.modern = true;
  selections().sell_mode = true;
  rig.net.vehicles[0].model = md::kGoods;
  rig.open("tool_train_purchase");
  EXPECT_EQ(selections().buy_slot, 0);
  EXPECT_EQ(selections().buy_model, md::kGoods);
}

TEST(VehiclePurchase, PassesMenuClicksOnlyRightOfTheClassicPlace) {
  class MenuContext : public test::SimContext {
   public:
    using SimContext::SimContext;
    bool better_menus() override { return true; }
    std::int32_t menu_right() override { return edge; }
    std::int32_t edge = 0;
  };
  // The window stands 4 pixels right of the menu but not left of its classic x of 16. An edge of
  // 12 gives exactly 16 and passes no clicks; 13 gives 17 and does.
  for (const auto& [edge, passes] : {std::pair{12, false}, {13, true}}) {
    Rig rig;
    MenuContext ctx(&rig.screen.desktop, {&rig.net, &rig.state, nullptr});
    ctx.view = render::MapViewport{.cell_x = 10, .cell_y = 0, .origin = {0, 0}, .redraw = {0, 0, 640, 480}};
    ctx.edge = edge;
    auto w = factory::vehicle_tools(*find_window("tool_bus_purchase"));
    ASSERT_EQ(w->open(ctx), Step::keep);
    EXPECT_EQ(w->drawn().front().at.x, edge + 4 == 16 ? 16 : 17);
    EXPECT_EQ(w->passes_menu_clicks(), passes) << edge;
  }
}

TEST(VehiclePurchase, PicturesComeFromThePictureSource) {
  Rig rig;
  rig.screen.kit.pictures.add("SYARYO1.256", ui::fixtures::pattern_image(8, 8, 50));
  rig.screen.kit.pictures.add("TCARD00.256", ui::fixtures::pattern_image(8, 8, 90));
  const testing::LogCapture log;
  auto w = rig.open("tool_train_purchase");
  // `asked` is a reference to the live list, so the request made by the later event appears in it
  // too. A missing picture is logged and the window still opens.
  const auto& asked = rig.screen.kit.pictures.requests();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "SYARYO1.256"), 1);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "SYARYO4.256"), 1);
  EXPECT_EQ(rig.px({kTrainAt.x + 300, kTrainAt.y + 10}), 50);
  EXPECT_EQ(rig.px({kTrainAt.x + 264, kTrainAt.y + 240}), 90);  // the card of model 1
  EXPECT_EQ(log.count("vehicle purchase: model picture SYARYO4.256 of window 32 not drawn"), 1U);
  EXPECT_EQ(log.count("vehicle purchase: model picture SYARYO1.256"), 0U);
  // Card files count from 00 while models count from 1, so model 42 asks for TCARD41 and model 1
  // for TCARD00.
  w->on_event(rig.ctx, 456 + 41);  // model 42
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "TCARD41.256"), 1);
  EXPECT_EQ(log.count("vehicle purchase: TCARD picture of model 42 not drawn"), 1U);
}

TEST(VehiclePurchase, ModelFramesAndData) {
  Rig rig;
  rig.ctx.texts = loaded_texts();
  auto w = rig.open("tool_bus_purchase");
  // Bus models start at 43, so 498 + 2 is model 45. Its row lies 2 * 19 = 38 pixels below the
  // first.
  w->on_event(rig.ctx, 498 + 2);  // model 45
  EXPECT_EQ(selections().buy_bus_model, 45);
  const Point at{16, 16};
  EXPECT_EQ(rig.px({at.x + 8, at.y + 32 + 38}), 204);  // row 2 marked
  EXPECT_EQ(rig.px({at.x + 8, at.y + 32}), 15);
  w->on_event(rig.ctx, 498);  // model 43: the kit's bus
  test::Screen ref;
  test::SimContext ref_ctx(&ref.desktop, {});
  draw_cells(ref_ctx, "M43", at.x + 16, at.y + 286, 191, 0);
  draw_cells(ref_ctx, "T43", at.x + 88, at.y + 286, 191, 0);
  const std::int32_t cap = rig.net.tables.u8(sim::transport::kCapacity + 43);
  // Capacities take one byte per model and fares two, so model 43 has its fare at byte offset 86.
  // The fare is divided by the currency's divisor before it is shown.
  const std::int32_t fare = rig.net.tables.u16(sim::transport::kFare + 86) / sim::money_divisor(rig.net.rules.params);
  const auto five = [](std::int32_t v) {
    std::string t = ui::number_cells(v, 5, ui::number_format::count);
    return std::string(5 - t.size(), ' ') + t;
  };
  draw_cells(ref_ctx, five(cap), at.x + 120, at.y + 305, 191, 0);
  draw_cells(ref_ctx, five(fare), at.x + 120, at.y + 324, 191, 0);
  EXPECT_TRUE(rig.same(ref, {at.x + 16, at.y + 286, 24, 14}));
  EXPECT_TRUE(rig.same(ref, {at.x + 88, at.y + 286, 24, 14}));
  EXPECT_TRUE(rig.same(ref, {at.x + 120, at.y + 305, 40, 14}));
  EXPECT_TRUE(rig.same(ref, {at.x + 120, at.y + 324, 40, 14}));
  // Values above zero rule out that the fields match merely because nothing was looked up.
  EXPECT_GT(cap, 0);
  EXPECT_GT(fare, 0);
}

TEST(VehiclePurchase, PriceShownIsWhatTheCommandBooks) {
  for (int currency = 0; currency < 4; ++currency) {
    for (const bool bus : {false, true}) {
      Rig rig;
      rig.net.rules.params.currency = currency;
      auto w = rig.open(bus ? "tool_bus_purchase" : "tool_train_purchase");
      if (!bus) {
        w->on_event(rig.ctx, 456);   // model 1
        w->on_event(rig.ctx, 1003);  // 3 cars
      }
      // Cash is read after the choices and directly before OK, so the difference is what the
      // purchase alone booked.
      const std::int64_t cash = rig.state.cash;
      w->on_event(rig.ctx, bus ? 1002 : 1006);
      const std::int64_t booked = cash - rig.state.cash;
      ASSERT_GT(booked, 0) << currency << bus;
      const Point at = bus ? Point{16 + 200, 16 + 157} : Point{16 + 504, 16 + 199};
      // The purchase changed the slot, not the price: the price of the next purchase is shown.
      EXPECT_TRUE(rig.shows_number(booked, at, 11, ui::number_format::box)) << currency << " bus " << bus;
    }
  }
}

TEST(VehiclePurchase, UndrawableWindowCloses) {
  Rig rig;
  // This replaces the window descriptions that the rig loaded, so window 37 cannot be drawn. The
  // window is made by hand because Rig::open expects a successful open.
  rig.screen.kit.fmt = ui::fixtures::default_fmt();
  const testing::LogCapture log;
  auto w = factory::vehicle_tools(*find_window("tool_bus_purchase"));
  EXPECT_EQ(w->open(rig.ctx), Step::close);
  EXPECT_EQ(log.count("vehicle purchase: T6.FMT window 37 not drawn ("), 1U);
}

// ---- placement ----

TEST(VehiclePlacement, ClickCellTakesTheHighestLevel) {
  Rig rig;
  sim::transport::Network& net = rig.net;
  const int ground = net.map.ground_level(10, 40);
  ASSERT_LT(ground, 5);
  // A cell is drawn two screen rows higher per level, so rail at map row 30 on level 5 appears at
  // 30 - 2 * 5 = 20. Screen cell (10, 20) also covers ground further up the map, and the higher
  // rail wins. Column 11 has no such rail and falls back to 20 + 2 * ground.
  ASSERT_TRUE(net.map.set_track_sprite(10, 30, 5, sim::fixtures::sprite::kRail));
  EXPECT_EQ(click_cell(net, {10, 20}), (MapClick{10, 30, 5}));
  EXPECT_EQ(click_cell(net, {11, 20}), (MapClick{11, 20 + 2 * ground, ground}));
  for (const ScreenCell c : {ScreenCell{10, -23}, {10, 128}, {-1, 40}, {128, 40}}) {
    EXPECT_EQ(click_cell(net, c), std::nullopt) << c.x << "," << c.ys;
  }
}

TEST(VehiclePlacement, ClassSlots) {
  sim::transport::Network net;
  EXPECT_EQ(class_slots(&net, false).size(), 30U);
  const std::vector<int> buses = class_slots(&net, true);
  EXPECT_EQ(buses.size(), 20U);
  EXPECT_EQ(buses.back(), 49);
  net.rules.tweak.more_buses = true;
  const std::vector<int> more = class_slots(&net, true);
  ASSERT_EQ(more.size(), 30U);
  EXPECT_EQ(more[20], 52);
  EXPECT_EQ(more.back(), 61);
}

// The placement rig: a map view whose cells lie right of the tool window, the pointer on a cell.
struct PlaceRig : Rig {
  PlaceRig() {
    ctx.view = render::MapViewport{.cell_x = 10, .cell_y = 0, .origin = {0, 0}, .redraw = {0, 0, 640, 480}};
  }
  // A point of the map view where the tool picks the cell.
  Point centre(GameWindow& w, ScreenCell c) {
    // Searches a coarse raster from x 150, right of the tool window, and returns the first point
    // that picks the cell, which need not be its middle. If none does, the failure is recorded and
    // the test goes on with (0, 0).
    const auto& tool = dynamic_cast<const MapToolWindow&>(w);
    for (std::int32_t y = 0; y < 480; y += 4) {
      for (std::int32_t x = 150; x < 640; x += 8) {
        if (tool.cell_at(ctx, {x, y}) == c) return {x, y};
      }
    }
    ADD_FAILURE() << "no point picks " << c.x << "," << c.ys;
    return {};
  }
  void press(GameWindow& w, ScreenCell c) {
    screen.desktop.input().set_position(centre(w, c));
    w.on_event(ctx, 160);
    // The button is up before the poll, so the tool sees a finished press, and a following press
    // on the same cell counts as a new one.
    screen.desktop.input().mouse_button(ui::Button::left, false);
    w.on_poll(ctx);
  }
  // A train of three cars bought into `slot` and placed on the yard's rail.
  void placed_train(int slot) {
    // The commands are applied directly and not through the context, so ctx.issued stays empty and
    // a test can count just what the window issues. A failing ASSERT leaves this helper, not the
    // calling test.
    const sim::cmd::Target t = ctx.target();
    ASSERT_EQ(sim::cmd::apply(sim::cmd::VehicleBuy{slot, md::kTrain, 3}, t, true).reason, sim::cmd::Reason::none);
    ASSERT_EQ(sim::cmd::apply(sim::cmd::VehiclePlace{slot, yard.rail[2].x, yard.rail[2].y, 0}, t, true).reason,
              sim::cmd::Reason::none);
  }
};

TEST(VehiclePlacement, PressPlacesTheChosenSlotEvenWhenEmpty) {
  PlaceRig rig;
  auto w = rig.open("tool_train_placement");
  const ScreenCell cell{rig.yard.rail[4].x, rig.yard.rail[4].y};
  rig.press(*w, cell);
  ASSERT_EQ(rig.ctx.issued.size(), 1U);
  EXPECT_EQ(rig.ctx.issued[0], Command(sim::cmd::VehiclePlace{0, cell.x, cell.ys, 0}));
  // A bought vehicle goes on the map.
  ASSERT_EQ(sim::cmd::apply(sim::cmd::VehicleBuy{7, md::kTrain, 2}, rig.ctx.target(), true).reason,
            sim::cmd::Reason::none);
  w->on_event(rig.ctx, 306 + 7);
  EXPECT_EQ(selections().place_train, 7);
  rig.press(*w, cell);
  EXPECT_EQ(rig.ctx.issued.back(), Command(sim::cmd::VehiclePlace{7, cell.x, cell.ys, 0}));
  EXPECT_TRUE(rig.net.vehicles[7].on_map());
  // Remove mode takes it off again with the chosen slot named.
  w->on_event(rig.ctx, 1001);
  // The same press now means removal. The command names the cell and, as its last value, the
  // chosen slot 7.
  rig.press(*w, cell);
  EXPECT_EQ(rig.ctx.issued.back(), Command(sim::cmd::VehicleRemove{cell.x, cell.ys, 0, 0, 7}));
  EXPECT_FALSE(rig.net.vehicles[7].on_map());
  w->close(rig.ctx);
}

TEST(VehiclePlacement, CarPressesMarkForReversalAndCloseReverses) {
  PlaceRig rig;
  rig.placed_train(3);
  selections().place_train = 3;
  selections().reverse_marks[9] = true;  // a new tool forgets old marks
  auto w = rig.open("tool_train_placement");
  EXPECT_FALSE(selections().reverse_marks[9]);
  // Both cars are copied before the reversal, because afterwards they have changed places in the
  // array. A car's level is the low four bits of `level`, and two rows per level lead from its map
  // row to the screen row.
  const sim::transport::Car tail = rig.net.vehicles[3].cars[2];
  const sim::transport::Car head = rig.net.vehicles[3].cars[0];
  const ScreenCell on_car{tail.x, tail.y - 2 * (tail.level & 15)};
  const testing::LogCapture log;
  rig.press(*w, on_car);
  EXPECT_TRUE(selections().reverse_marks[3]);
  rig.press(*w, on_car);
  EXPECT_FALSE(selections().reverse_marks[3]);
  EXPECT_EQ(log.count("tool 1: reversal mark of slot 3 set"), 1U);
  EXPECT_EQ(log.count("tool 1: reversal mark of slot 3 cleared"), 1U);
  rig.press(*w, {rig.yard.rail[9].x, rig.yard.rail[9].y});  // beside the train: nothing
  // This is the third press on the train: set, cleared, set again. No command goes out while the
  // tool is open; closing it turns the remaining mark into one reversal.
  rig.press(*w, on_car);
  EXPECT_TRUE(rig.ctx.issued.empty());
  w->close(rig.ctx);
  ASSERT_EQ(rig.ctx.issued.size(), 1U);
  EXPECT_EQ(rig.ctx.issued[0], Command(sim::cmd::VehicleReverse{3}));
  EXPECT_EQ(log.count("tool 1: reversal mark of slot 3 -> ok"), 1U);
  EXPECT_EQ(rig.net.vehicles[3].cars[0], tail);
  EXPECT_EQ(rig.net.vehicles[3].cars[2], head);
  EXPECT_FALSE(selections().reverse_marks[3]);
}

TEST(VehiclePlacement, FeeIsThePlacingFeeTwiceWhileRemoving) {
  for (const int currency : {0, 1}) {
    PlaceRig rig;
    rig.net.rules.params.currency = currency;
    rig.placed_train(5);
    selections().place_train = 5;
    auto w = rig.open("tool_train_placement");
    const std::int32_t divisor = sim::money_divisor(rig.net.rules.params);
    const std::int32_t fee = sim::transport::place_fee(rig.net, 5, false);
    ASSERT_GT(fee / divisor, 0);
    const Point at{104, 382 + 4 + 16};
    EXPECT_TRUE(rig.shows_number(fee / divisor, at, 10, ui::number_format::box));
    w->on_event(rig.ctx, 1001);
    EXPECT_EQ(sim::transport::place_fee(rig.net, 5, true), 2 * fee);
    // The fee is doubled before the division. With a fee of 5 and a divisor of 2 that shows 5,
    // whereas doubling the rounded fee would show 4.
    EXPECT_TRUE(rig.shows_number(2 * fee / divisor, at, 10, ui::number_format::box));
    w->close(rig.ctx);
  }
}

TEST(VehiclePlacement, CtrlOverACarOutlinesAllItsCarsWithTheRemovalGhost) {
  PlaceRig rig;
  rig.ctx.ghosts = true;
  rig.placed_train(2);
  MapPreview picture;
  picture.area = {560, 440, 8, 8};
  picture.after = render::Framebuffer8({8, 8}, 50);
  picture.before = render::Framebuffer8({8, 8}, 40);
  rig.ctx.preview_picture = picture;
  auto w = rig.open("tool_train_placement");
  auto* tool = dynamic_cast<MapToolWindow*>(w.get());
  ASSERT_NE(tool, nullptr);
  const sim::transport::Vehicle& v = rig.net.vehicles[2];
  std::vector<ScreenCell> cars;
  for (unsigned i = 0; i < v.n(); ++i) cars.push_back({v.cars[i].x, v.cars[i].y - 2 * (v.cars[i].level & 15)});
  // With the key held, the poll looks for the car under the pointer and takes in its whole train,
  // although the pointer is on the middle car.
  rig.ctx.remove_key = true;
  rig.screen.desktop.input().set_position(rig.centre(*w, cars[1]));
  w->on_poll(rig.ctx);
  EXPECT_EQ(tool->outline(), tool->cell_pixels(rig.ctx, cars, false, std::nullopt));
  ASSERT_FALSE(rig.ctx.map_previews.empty());
  // The last value is the slot chosen in the window, still 0, while the train is in slot 2. The
  // cell decides what is removed.
  EXPECT_EQ(rig.ctx.map_previews.back(), Command(sim::cmd::VehicleRemove{cars[1].x, cars[1].ys, 0, 0, 0}));
  // The removal ghost is the green one (without a palette: green dither on every other pixel).
  for (std::int32_t y = 440; y < 448; ++y) {
    // The start column alternates by row, 561 on row 440 and 560 on row 441, which makes a
    // checkerboard.
    for (std::int32_t x = 560 + (y + 1) % 2; x < 568; x += 2) EXPECT_EQ(rig.px({x, y}), 203) << x << "," << y;
  }
  // Over a cell without a car only that cell is outlined.
  const ScreenCell empty{rig.yard.rail[10].x, rig.yard.rail[10].y};
  rig.screen.desktop.input().set_position(rig.centre(*w, empty));
  w->on_poll(rig.ctx);
  EXPECT_EQ(tool->outline(), tool->cell_pixels(rig.ctx, {empty}, false, std::nullopt));
  // With the key held a press removes.
  rig.press(*w, cars[0]);
  EXPECT_EQ(rig.ctx.issued.back(), Command(sim::cmd::VehicleRemove{cars[0].x, cars[0].ys, 0, 0, 0}));
  EXPECT_FALSE(rig.net.vehicles[2].on_map());
  w->close(rig.ctx);
}

TEST(VehiclePlacement, ModernPreselectsTheFirstUnplacedVehicleButNotInRemoveMode) {
  PlaceRig rig;
  rig.ctx.modern = true;
  rig.placed_train(1);
  // Slots 30 to 33 hold no vehicle and 34 is already on the map, so 35 is the first one that can
  // be placed.
  rig.net.vehicles[34].model = md::kBus;
  rig.net.vehicles[35].model = md::kBus;
  rig.net.vehicles[34].flags = sim::transport::Vehicle::kOnMap;
  {
    auto w = rig.open("tool_bus_placement");
    EXPECT_EQ(selections().place_bus, 35);
    w->close(rig.ctx);
  }
  selections().place_bus = 30;
  // In remove mode a vehicle that is not yet placed is of no use, so the remembered slot 30 stays.
  tool_mode(6) = true;
  auto w = rig.open("tool_bus_placement");
  EXPECT_EQ(selections().place_bus, 30);
  w->close(rig.ctx);
}

TEST(VehiclePlacement, GridStaysClickableAfterTheWindowIsDrawnAgain) {
  PlaceRig rig;
  auto w = rig.open("tool_bus_placement");
  const auto grid_tables = [&] {
    int n = 0;
    for (const ui::HitTable& t : w->hit_tables()) {
      for (const ui::HitEntry& e : t) n += e.kind == 60 ? 1 : 0;
    }
    return n;
  };
  EXPECT_EQ(grid_tables(), 1);
  // A side-panel event takes the window down and draws it again.
  auto* tool = dynamic_cast<MapToolWindow*>(w.get());
  ASSERT_NE(tool, nullptr);
  // Drawing the window again builds its hit tables anew, and the grid has to be added to them
  // again. The count must stay at 1: with 0 the slots could not be clicked, and with 2 the grid
  // would have been added twice.
  tool->release_window(rig.ctx);
  tool->redo_window(rig.ctx);
  EXPECT_EQ(grid_tables(), 1);
  w->on_event(rig.ctx, 306 + 3);
  EXPECT_EQ(selections().place_bus, 33);
  w->close(rig.ctx);
}

}  // namespace
}  // namespace vlk::app::tools

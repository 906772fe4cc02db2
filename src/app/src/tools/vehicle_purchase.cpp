// The train and bus purchase windows: the slot grid, the model rows with their pictures, the card
// and data of the shown model, the price and the OK button. Every choice goes straight into the
// remembered selections, so a reopened window shows the last ones; purchases and sales are player
// commands.
#include <algorithm>
#include <array>
#include <exception>
#include <span>
#include <string>

#include <fmt/format.h>

#include <vlk/app/tools/vehicle_draw.hpp>
#include <vlk/app/tools/vehicle_tools.hpp>
#include <vlk/app/tools/map_tool.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/transport/movement.hpp>
#include <vlk/sim/transport/vehicles.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/numbers.hpp>

#include "draw_pause.hpp"

namespace vlk::app::tools {
namespace {

using render::Point;
using render::Rect;

constexpr std::uint16_t kBuy = 1000;
constexpr std::uint16_t kSell = 1001;
// 1002 has two meanings: two cars in the train window and OK in the bus window. on_event()
// therefore has to check bus_ along with the code.
constexpr std::uint16_t kCars2 = 1002;
constexpr std::uint16_t kCars5 = 1005;
constexpr std::uint16_t kTrainOk = 1006;
constexpr std::uint16_t kBusOk = 1002;
// Model events are the model number plus 455: trains run from 456 (model 1) to 497 (model 42),
// buses from 498 (model 43) to 507 (model 52).
constexpr std::uint16_t kFirstModelEvent = 456;
constexpr std::uint16_t kFirstBusModelEvent = 498;
constexpr std::uint16_t kLastTrainModelEvent = 497;
constexpr std::uint16_t kLastBusModelEvent = 507;
constexpr std::uint32_t kTrainWindow = 32;
constexpr std::uint8_t kModelFrame = 15;
constexpr std::uint8_t kModelMark = 204;
constexpr int kFirstBusModel = 43;
constexpr int kLastModel = 52;
constexpr Point kTrainCardRel{264, 240};
constexpr Point kBusCardRel{8, 240};
constexpr Point kTrainGridRel{421, 33};
constexpr Point kBusGridRel{117, 33};
constexpr std::uint8_t kFieldBack = 191;
constexpr std::uint8_t kOkFill = 11;
constexpr std::uint8_t kOkInk = 187;

// One column of clickable model rows; row r reports kind + 246 + r, the event of model r + ...
struct ModelColumn {
  int kind;
  int dx;
  int dy;
  int w;
  int rows;
};

// The kinds must run on without a gap or overlap, because the event decides the model. Kind 210
// starts at event 456, model 1; 240 and 241 are the single rows of models 31 and 32; 242 covers 33
// to 37 and 247 covers 38 to 42.
constexpr std::array<ModelColumn, 7> kTrainColumns{{{210, 9, 34, 135, 10},
                                                     {220, 145, 34, 135, 10},
                                                     {230, 281, 34, 134, 10},
                                                     {240, 9, 226, 123, 1},
                                                     {241, 133, 226, 122, 1},
                                                     {242, 9, 247, 123, 5},
                                                     {247, 133, 247, 122, 5}}};
// Kind 252 starts at event 498, so the ten rows are models 43 to 52.
constexpr std::array<ModelColumn, 1> kBusColumns{{{252, 9, 33, 102, 10}}};

// The outline of one model row, relative to the window's corner, corners included.
struct ModelFrame {
  int x0;
  int y0;
  int x1;
  int y1;
};

// The order of the frames has to follow the model numbers, since draw_state() finds the marked one
// by index. Trains give 30 + 2 + 10 = 42 frames, buses 10.
std::vector<ModelFrame> model_frames(bool buses) {
  std::vector<ModelFrame> frames;
  if (buses) {
    // The step of 19 equals the frame height, so neighbours share a line: row 0 ends at 51, where
    // row 1 begins.
    for (int r = 0; r < 10; ++r) frames.push_back({8, 32 + 19 * r, 111, 51 + 19 * r});
    return frames;
  }
  for (int k = 0; k < 3; ++k) {
    // k / 2 is an integer division giving 0, 0 and 1. Only the third column's right edge moves in
    // by one, to 415, matching its narrower rows of 134.
    for (int r = 0; r < 10; ++r) frames.push_back({8 + 136 * k, 33 + 19 * r, 144 + 136 * k - k / 2, 52 + 19 * r});
  }
  frames.push_back({8, 225, 132, 244});
  frames.push_back({132, 225, 255, 244});
  for (int c = 0; c < 2; ++c) {
    const int x0 = c == 0 ? 8 : 132;
    const int x1 = c == 0 ? 132 : 255;
    for (int r = 0; r < 5; ++r) frames.push_back({x0, 246 + 19 * r, x1, 265 + 19 * r});
  }
  return frames;
}

// Events change the remembered selections and then redraw everything through draw_state(), so no
// drawing method needs to know what has changed. Only confirm() issues commands.
class PurchaseWindow : public GameWindow {
 public:
  explicit PurchaseWindow(const WindowEntry& row)
      : bus_(row.fmt_id != static_cast<std::int32_t>(kTrainWindow)),
        fmt_id_(static_cast<std::uint32_t>(row.fmt_id)),
        grid_{{0, 0}, 5, 6, bus_, 20} {}

  Step open(WindowContext& ctx) override;
  Step on_event(WindowContext& ctx, std::uint16_t code) override;
  void on_poll(WindowContext& ctx) override;
  // at_ starts at x 16, so this is false until open() has placed the window farther right.
  bool passes_menu_clicks() const override { return at_.x > 16; }

 private:
  // Trains and buses each remember their own mode, slot and model. These accessors return
  // references, so assigning through them changes the remembered value.
  bool& sell_flag() const { return bus_ ? selections().bus_sell_mode : selections().sell_mode; }
  // Ctrl sells only while it is held and does not touch the remembered flag, so releasing it
  // returns to the mode chosen by button.
  bool selling() const { return sell_flag() || ctrl_; }
  int& chosen_slot() const { return bus_ ? selections().buy_bus_slot : selections().buy_slot; }
  int& buy_model() const { return bus_ ? selections().buy_bus_model : selections().buy_model; }
  // The model on the card: the chosen slot's vehicle's while selling, else the purchase model.
  int shown_model(WindowContext& ctx) const;
  // Gives 0 when there is no network, or when selling from an empty slot.
  std::int32_t price(WindowContext& ctx) const;
  // Looks up a button by its position in the first hit table. That is not the table open() builds,
  // whose first entry is the slot grid.
  Rect box(std::size_t index) const;
  void draw_model_pictures(WindowContext& ctx);
  void draw_state(WindowContext& ctx);
  void draw_card(WindowContext& ctx, int model);
  void draw_price(WindowContext& ctx);
  void draw_ok(WindowContext& ctx);
  void draw_data(WindowContext& ctx, int model);
  void confirm(WindowContext& ctx);
  static void draw_field(WindowContext& ctx, std::int32_t value, std::int32_t x, std::int32_t y);

  bool bus_;
  bool ctrl_ = false;
  std::uint32_t fmt_id_;
  VehicleGrid grid_;
  Point at_{16, 16};
};

Step PurchaseWindow::open(WindowContext& ctx) {
  VLK_LOG_SCOPE("PurchaseWindow::open", "window={}", fmt_id_);
  try {
    // The origin comes first, because the grid, the pictures and the hit areas below are all
    // placed relative to it.
    at_ = window_origin(ctx, fmt_window_size(ctx, fmt_id_));
    const Point rel = bus_ ? kBusGridRel : kTrainGridRel;
    grid_.at = {at_.x + rel.x, at_.y + rel.y};
    grid_.bus_count = bus_slots(ctx.network());
    draw_fmt(ctx, fmt_id_, at_, 0);
    draw_model_pictures(ctx);
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("app", "vehicle purchase: T6.FMT window {} not drawn ({})", fmt_id_, e.what());
    // A window that could not be drawn closes before its hit table is added or any selection is
    // changed.
    return Step::close;
  }
  ui::HitTable table{grid_.hit_entry()};
  const std::span<const ModelColumn> columns =
      bus_ ? std::span<const ModelColumn>(kBusColumns) : std::span<const ModelColumn>(kTrainColumns);
  for (const ModelColumn& c : columns) {
    ui::HitEntry e;
    e.kind = c.kind;
    e.flags = 0x1007;
    e.columns = 1;
    e.cell_w = c.w;
    e.gap_x = 1;
    e.rows = c.rows;
    // Height 18 plus gap 1 gives the same step of 19 as the frames. Row 1 of the first train
    // column covers y 53 to 70, just inside its frame from 52 to 71.
    e.cell_h = 18;
    e.gap_y = 1;
    e.x0 = at_.x + c.dx;
    e.y0 = at_.y + c.dy;
    table.push_back(e);
  }
  table.push_back(ui::HitEntry{});
  add_hit_table(std::move(table));

  const sim::transport::Network* net = ctx.network();
  // Chooses the first empty slot for the next purchase. When all slots are taken, the remembered
  // one stays.
  if (ctx.modern_ui() && !selling() && net != nullptr) {
    for (const int slot : class_slots(net, bus_)) {
      if (net->vehicles[static_cast<std::size_t>(slot)].model == 0) {
        chosen_slot() = slot;
        VLK_LOG_DEBUG("app", "vehicle purchase {}: first free slot {} preselected", fmt_id_, slot);
        break;
      }
    }
  }
  // Ctrl has not been polled yet, so this is the remembered sell mode. Taking over the vehicle's
  // model makes the marked row agree with the card.
  if (selling()) {
    const sim::transport::Vehicle* v = vehicle(ctx, chosen_slot());
    if (v != nullptr && v->model != 0) buy_model() = v->model;
  }
  draw_state(ctx);
  return Step::keep;
}

void PurchaseWindow::draw_model_pictures(WindowContext& ctx) {
  const formats::T6Fmt* table = ctx.desktop().resources().fmt;
  if (table == nullptr) return;
  for (const formats::FmtRecord& r : table->window(fmt_id_).records) {
    // The size is checked before the third number is read. Values 10 to 13 select SYARYO1 to
    // SYARYO4, and the first two numbers are the offset from the window's corner.
    if (r.type != 'P' || r.numbers.size() < 3 || r.numbers[2] < 10 || r.numbers[2] > 13) continue;
    const std::string name = fmt::format("SYARYO{}.256", r.numbers[2] - 9);
    // A missing picture is only logged; the window still opens and works without it.
    if (!ctx.desktop().draw_picture(name, at_.x + r.numbers[0], at_.y + r.numbers[1], -1)) {
      VLK_LOG_WARN("app", "vehicle purchase: model picture {} of window {} not drawn", name, fmt_id_);
    }
  }
}

// Codes that match no branch return without a redraw. The others, OK included, end in
// draw_state(), so the grid, card and price show the state after the command.
Step PurchaseWindow::on_event(WindowContext& ctx, std::uint16_t code) {
  if (code == kBuy || code == kSell) {
    sell_flag() = code == kSell;
  } else if (bus_ && code == kBusOk) {
    confirm(ctx);
  } else if (!bus_ && code >= kCars2 && code <= kCars5) {
    selections().buy_cars = code - 1000;
  } else if (!bus_ && code == kTrainOk) {
    confirm(ctx);
  } else if (const std::optional<int> slot = grid_.slot_of(code)) {
    chosen_slot() = *slot;
  } else if (bus_ && code >= kFirstBusModelEvent && code <= kLastBusModelEvent) {
    // For example, event 500 is model 45.
    selections().buy_bus_model = code - 455;
  } else if (!bus_ && code >= kFirstModelEvent && code <= kLastTrainModelEvent) {
    selections().buy_model = code - 455;
  } else {
    return Step::keep;
  }
  VLK_LOG_DEBUG("app", "vehicle purchase {:#x}: mode {} slot {} model {} cars {}", code, selling() ? "sell" : "buy",
                chosen_slot(), buy_model(), selections().buy_cars);
  draw_state(ctx);
  return Step::keep;
}

void PurchaseWindow::on_poll(WindowContext& ctx) {
  const bool held = ctx.remove_key_held();
  // Redraws only when the key changes, not on each poll.
  if (held == ctrl_) return;
  ctrl_ = held;
  VLK_LOG_DEBUG("app", "vehicle purchase {}: Ctrl {}: {} mode", fmt_id_, held ? "held" : "released",
                selling() ? "sell" : "buy");
  draw_state(ctx);
}

void PurchaseWindow::confirm(WindowContext& ctx) {
  sim::cmd::Command command;
  if (selling()) {
    command = sim::cmd::VehicleSell{chosen_slot()};
  } else {
    // A bus is always ordered with one car; the remembered car count applies to trains only.
    command = sim::cmd::VehicleBuy{chosen_slot(), buy_model(), bus_ ? 1 : selections().buy_cars};
  }
  const sim::cmd::Result r = ctx.issue(command);
  VLK_LOG_INFO("app", "vehicle purchase: {} -> {} (amount {})", sim::cmd::to_string(command),
               sim::cmd::reason_name(r.reason), r.amount);
  // The messages alone decide whether the player is told something; the reason goes only to the
  // log.
  if (r.message_a != 0 || r.message_b != 0) ctx.message(r.message_a, r.message_b);
}

// Returns 0 for an empty slot while selling; draw_card() and draw_data() draw nothing for that
// value.
int PurchaseWindow::shown_model(WindowContext& ctx) const {
  if (!selling()) return buy_model();
  const sim::transport::Vehicle* v = vehicle(ctx, chosen_slot());
  return v != nullptr ? v->model : 0;
}

std::int32_t PurchaseWindow::price(WindowContext& ctx) const {
  const sim::transport::Network* net = ctx.network();
  if (net == nullptr) return 0;
  const sim::RuleParams& params = net->rules.params;
  if (selling()) {
    const sim::transport::Vehicle* v = vehicle(ctx, chosen_slot());
    if (v == nullptr || v->model == 0) return 0;
    if (bus_) return sim::transport::bus_sale_value(net->tables, v->model, params);
    // A sale is valued by the cars the train really has, not by the count chosen for buying.
    return sim::transport::train_price(net->tables, v->model, v->cars_n, true, params);
  }
  if (bus_) return sim::transport::bus_price(net->tables, static_cast<unsigned>(selections().buy_bus_model), params);
  return sim::transport::train_price(net->tables, static_cast<unsigned>(selections().buy_model),
                                     static_cast<unsigned>(selections().buy_cars), false, params);
}

Rect PurchaseWindow::box(std::size_t index) const {
  // An entry of kind 0 closes the table and is not a box. The empty rectangle returned here makes
  // draw_ok() skip its drawing.
  if (tables_.empty() || index >= tables_.front().size() || tables_.front()[index].kind == 0) {
    VLK_LOG_WARN("app", "vehicle purchase: window {} has no box {}", fmt_id_, index);
    return {};
  }
  const ui::HitEntry& e = tables_.front()[index];
  // The corners are inclusive, hence the + 1: x1 10 and x2 29 make a width of 20.
  return {e.x1, e.y1, e.x2 - e.x1 + 1, e.y2 - e.y1 + 1};
}

void PurchaseWindow::draw_state(WindowContext& ctx) {
  ui::Desktop& desktop = ctx.desktop();
  const DrawPause pause(desktop);
  const bool sell = selling();
  mark_box(ctx, box(0), !sell);
  mark_box(ctx, box(1), sell);
  if (!bus_) {
    // The box index is also the car count: event 1004 sets four cars and marks box 4.
    for (std::size_t i = 2; i <= 5; ++i) mark_box(ctx, box(i), selections().buy_cars == static_cast<int>(i));
  }
  draw_vehicle_grid(ctx, grid_, chosen_slot());

  ui::Canvas& canvas = desktop.canvas();
  const std::vector<ModelFrame> frames = model_frames(bus_);
  // All frames are drawn plain first, which also wipes the old mark. The marked frame must come
  // last, as neighbours share lines and a later plain frame would paint over its edge.
  for (const ModelFrame& f : frames) {
    canvas.outline(at_.x + f.x0, at_.y + f.y0, at_.x + f.x1, at_.y + f.y1, kModelFrame);
  }
  // Turns the model into a frame index: bus model 45 is index 2, train model 1 is index 0. A value
  // outside the window's list leaves no row marked.
  const int marked = bus_ ? selections().buy_bus_model - kFirstBusModel : selections().buy_model - 1;
  if (marked >= 0 && static_cast<std::size_t>(marked) < frames.size()) {
    const ModelFrame& f = frames[static_cast<std::size_t>(marked)];
    canvas.outline(at_.x + f.x0, at_.y + f.y0, at_.x + f.x1, at_.y + f.y1, kModelMark);
  }
  const int model = shown_model(ctx);
  draw_card(ctx, model);
  draw_price(ctx);
  draw_ok(ctx);
  draw_data(ctx, model);
}

void PurchaseWindow::draw_card(WindowContext& ctx, int model) {
  if (model < 1 || model > kLastModel) return;
  const Point rel = bus_ ? kBusCardRel : kTrainCardRel;
  // Picture numbers start at zero: model 1 uses TCARD00 and model 52 uses TCARD51.
  const std::string name = fmt::format("TCARD{:02}.256", model - 1);
  if (!ctx.desktop().draw_picture(name, at_.x + rel.x, at_.y + rel.y, -1)) {
    VLK_LOG_WARN("app", "vehicle purchase: TCARD picture of model {} not drawn", model);
  }
}

void PurchaseWindow::draw_price(WindowContext& ctx) {
  ui::Desktop& desktop = ctx.desktop();
  const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
  if (font == nullptr) return;
  const Point at = bus_ ? Point{at_.x + 200, at_.y + 157} : Point{at_.x + 504, at_.y + 199};
  ui::draw_number(desktop.canvas(), *font, price(ctx), at.x, at.y, 11, ui::number_format::box, 14);
}

void PurchaseWindow::draw_ok(WindowContext& ctx) {
  // The OK box sits at the index of its event minus 1000: 2 for buses, 6 for trains.
  const Rect b = box(bus_ ? 2 : 6);
  if (b.w <= 2 || b.h <= 2) return;
  ui::Desktop& desktop = ctx.desktop();
  ui::Canvas& canvas = desktop.canvas();
  // The fill stays one pixel inside the box, so its border survives. It also covers the old label,
  // which changes between buying and selling.
  canvas.box(b.x + 1, b.y + 1, b.x + b.w - 2, b.y + b.h - 2, kOkFill);
  const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
  if (font == nullptr) return;
  const std::int64_t id = fmt_id_;
  const std::string label =
      selling() ? ui_text(ctx, id, "VERK<OK>", "SELL<OK>") : ui_text(ctx, id, "KAUF<OK>", "BUY<OK>");
  const std::int32_t width = bus_ ? b.w - 4 : b.w;
  const std::int32_t x = b.x + 1 + ui::FmtRenderer::centred_text_offset(width, label.size());
  ui::draw_text16(canvas, *font, label, x, b.y + 4, kOkInk, false);
}

void PurchaseWindow::draw_data(WindowContext& ctx, int model) {
  const sim::transport::Network* net = ctx.network();
  // The range check protects the lookups below, which use the model number directly as index,
  // unlike the picture names that count from zero.
  if (ctx.desktop().resources().fonts.asc16l == nullptr || net == nullptr || model < 1 || model > kLastModel) return;
  const Point o = bus_ ? Point{at_.x + 8, at_.y} : Point{at_.x + 264, at_.y};
  const VehicleTexts& texts = ctx.vehicle_texts();
  const auto m = static_cast<std::size_t>(model);
  if (texts.loaded()) {
    draw_cells(ctx, texts.model_name[m], o.x + 8, o.y + 286, kFieldBack, 0);
    draw_cells(ctx, texts.type_name[m], o.x + 80, o.y + 286, kFieldBack, 0);
  }
  // Freight models show a dash in place of a passenger capacity.
  if (freight_model(model)) {
    draw_cells(ctx, "    -", o.x + 112, o.y + 305, kFieldBack, 0);
  } else {
    draw_field(ctx, net->tables.u8(sim::transport::kCapacity + static_cast<unsigned>(model)), o.x + 144, o.y + 305);
  }
  // Capacities take one byte per model but fares take two, so the offset is doubled: model 10 is
  // read at kFare + 20.
  const std::int32_t fare = net->tables.u16(sim::transport::kFare + 2 * static_cast<unsigned>(model));
  draw_field(ctx, fare / sim::money_divisor(net->rules.params), o.x + 144, o.y + 324);
}

void PurchaseWindow::draw_field(WindowContext& ctx, std::int32_t value, std::int32_t x, std::int32_t y) {
  std::string text = ui::number_cells(value, 5, ui::number_format::count);
  // Padding on the left keeps the last digit in the same cell and overwrites a longer old number:
  // 42 becomes three spaces and the two digits. The start at x - 32 turns 144 into 112, where the
  // freight dash text begins as well.
  if (text.size() < 5) text.insert(0, 5 - text.size(), ' ');
  draw_cells(ctx, text, x - 32, y, kFieldBack, 0);
}

}  // namespace

// Lists a class's slots in ascending order, which makes "first free" and "first unplaced" mean the
// lowest number. Callers use the results as indexes into the vehicles without a further check, so
// each must be a valid slot.
std::vector<int> class_slots(const sim::transport::Network* net, bool buses) {
  std::vector<int> slots;
  if (!buses) {
    for (int s = 0; s < kTrainSlots; ++s) slots.push_back(s);
    return slots;
  }
  // Buses have slots 30 to 49 and, only when bus_slots() gives 30, those from 52 on. Slots 50 and
  // 51 are never listed.
  for (int s = 30; s < 50; ++s) slots.push_back(s);
  if (bus_slots(net) == 30) {
    for (int s = 52; s < kVehicleSlots; ++s) slots.push_back(s);
  }
  return slots;
}

std::unique_ptr<GameWindow> make_purchase_window(const WindowEntry& row) { return std::make_unique<PurchaseWindow>(row); }

}  // namespace vlk::app::tools

namespace vlk::app::factory {

std::unique_ptr<GameWindow> vehicle_tools(const WindowEntry& row) {
  // Events 257 and 262 open the placement tool; any other event sent here gets a purchase window.
  if (row.event == 257 || row.event == 262) return tools::make_placement_tool(row);
  return tools::make_purchase_window(row);
}

}  // namespace vlk::app::factory

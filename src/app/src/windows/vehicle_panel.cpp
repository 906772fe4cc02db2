// The vehicle chooser of the right-hand panel: a grid of numbered train or bus slots with a
// Trains/Buses toggle, drawn straight into the canvas. A slot's number shows whether the vehicle
// stands on the map, a bar its model's colour; clicking a slot chooses the vehicle and moves the
// view to it. With split views the same chooser stands in up to two further panels, each with a
// choice of its own.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <vlk/app/tools/vehicle_draw.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/map_screen.hpp>

#include "../tools/draw_pause.hpp"

namespace vlk::app {
namespace {

using render::Rect;

constexpr std::uint8_t kCellBg = 11;
constexpr std::uint8_t kOnMapText = 187;
constexpr std::uint8_t kOffMapText = 15;
constexpr std::uint8_t kPanelBg = 12;
constexpr std::uint8_t kNoSlotText = 13;
constexpr int kEvTrains = 220;
constexpr int kEvBuses = 221;
constexpr int kEvInfo = 223;
constexpr int kEvLastChoice = 224;
// Hit-entry kinds of the three grids. With kGridCode added, panel 0 gets train codes 356 to 385,
// bus codes 386 to 405, and codes from 3046 on for buses past the twentieth.
constexpr int kTrainKind = 110;
constexpr int kBusKind = 140;
constexpr int kExtraBusKind = 2800;
constexpr int kGridCode = 246;  // a grid cell reports its kind + 246 + index
constexpr std::int32_t kButtonY1 = 167;
constexpr std::int32_t kButtonY2 = 184;
constexpr std::int32_t kGridY = 188;
constexpr std::int32_t kCellW = 19;
constexpr std::int32_t kCellH = 15;
constexpr std::int32_t kInfoY1 = 289;
constexpr std::int32_t kInfoY2 = 306;
constexpr int kTrainSlots = 30;
constexpr int kBusSlots = 20;
constexpr int kGridRows = 6;
constexpr int kRightColumn = 48;
constexpr unsigned kToggleBlockedScenario = 1;
constexpr int kPanels = 3;
// Added per panel to the button codes: 220 to 224 for panel 0, 225 to 229 for panel 1 and 2012 to
// 2016 for panel 2. on_event hands a code to the panels in turn, so their ranges must not overlap.
constexpr std::array<int, kPanels> kButtonOffset{0, 5, 1792};
// Added per panel to the grid kinds. Panel 1 has its trains from code 406, straight after panel
// 0's last bus code 405, and its extra buses from 3096, which leaves panel 0 room for 50 extra
// buses.
constexpr std::array<int, kPanels> kGridOffset{0, 50, 1500};

// Train and bus are kept apart, so switching the list and back finds the earlier slot again. Both
// count from 1.
struct Choice {
  bool buses = false;
  int train = 1;
  int bus = 1;
};

// At stage 1 columns stays 0 and the panel has neither picture nor hit table; rebuild and paint
// leave at stages below 2, before they divide by columns. Text whose x is at or past clip is left
// out.
struct Geometry {
  std::int32_t x = 0;
  int stage = 1;
  int columns = 0;
  std::int32_t clip = 0;
};

// The network vehicle of train or bus n (1-based).
std::size_t vehicle_index(bool buses, int n) {
  // Trains 1 to 30 take indices 0 to 29 and buses 1 to 20 take 30 to 49. Bus 21 goes to index 52,
  // so 50 and 51 are never given out here.
  if (!buses) return static_cast<std::size_t>(n - 1);
  return static_cast<std::size_t>(n <= kBusSlots ? n + 29 : n + 31);
}

// The cell size plus the gap of 1 gives steps of 20 and 16 pixels, the same steps paint uses;
// change both together or clicks land on the wrong slot.
ui::HitEntry grid_entry(int kind, const Geometry& g, int rows, std::int32_t y) {
  ui::HitEntry e;
  e.kind = kind;
  e.flags = ui::kHoverSwap;
  e.columns = g.columns;
  e.cell_w = kCellW;
  e.gap_x = 1;
  e.rows = rows;
  e.cell_h = kCellH;
  e.gap_y = 1;
  e.x0 = g.x + 8 + 1000;  // absolute
  e.y0 = y + 1000;
  return e;
}

class VehiclePanel final : public GameWindow {
 public:
  Step open(WindowContext& ctx) override;
  Step on_event(WindowContext& ctx, std::uint16_t code) override;
  void on_screen_redraw(WindowContext& ctx) override;
  bool modal() const override { return false; }
  bool on_right_panel() const override { return true; }
  void on_panel_redraw(WindowContext& ctx, int view) override;
  // The game went on: the panels are painted again when what they show changed (a vehicle bought,
  // placed or sold, the chosen one's state, load and takings).
  void on_map_redrawn(WindowContext& ctx) override;

 private:
  // What the panels show, as numbers: two equal lists mean two equal pictures.
  std::vector<std::int64_t> shown_facts(WindowContext& ctx) const;
  std::optional<Geometry> geometry(WindowContext& ctx, int panel) const;
  void rebuild(WindowContext& ctx);
  void paint(WindowContext& ctx, int panel);
  // Handles the code when it is the panel's; false otherwise.
  bool handle(WindowContext& ctx, int panel, const Geometry& g, int code);
  void follow(WindowContext& ctx, int panel);

  std::array<Choice, kPanels> choice_{};
  std::vector<std::int64_t> shown_;  // the facts of the last painting
};

// Panel 0 takes its place from the screen layout and has a geometry at each stage; panels 1 and 2
// have one only while split_panel gives them a place. Stage 2 means 2 columns, stage 3 means 5.
std::optional<Geometry> VehiclePanel::geometry(WindowContext& ctx, int panel) const {
  if (panel == 0) {
    const int s = ctx.satellite_stage();
    const render::Size size = ctx.desktop().canvas().framebuffer().size();
    const ui::MapScreenLayout layout = ui::compute_map_screen_layout(size, std::clamp(s, 1, 3));
    Geometry g{layout.satellite_x, 1, 0, size.w - kRightColumn};
    if (s >= 3) {
      g.stage = 3;
      g.columns = 5;
    } else if (s == 2) {
      g.stage = 2;
      g.columns = 2;
    }
    return g;
  }
  const std::optional<WindowContext::PanelPlace> place = ctx.split_panel(panel);
  if (!place) return std::nullopt;
  const std::int32_t x = place->x_sat;
  if (place->stage >= 3) return Geometry{x, 3, 5, x + 112};
  if (place->stage == 2) return Geometry{x, 2, 2, x + 48};
  return Geometry{x, 1, 0, x};
}

// Builds the tables of all panels, not just the changed one, from geometry and choice_. It must
// run whenever a list is switched, as the grid's codes and row count can differ between trains and
// buses.
void VehiclePanel::rebuild(WindowContext& ctx) {
  close_fmt_windows(ctx);
  const int bus_slots = tools::bus_slots(ctx.network());
  for (int p = 0; p < kPanels; ++p) {
    const std::optional<Geometry> g = geometry(ctx, p);
    if (!g || g->stage < 2) continue;
    const int b = kButtonOffset[static_cast<std::size_t>(p)];
    const int k = kGridOffset[static_cast<std::size_t>(p)];
    const std::int32_t x = g->x;
    ui::HitTable table;
    // At stage 2 this narrower box is the only button, and handle takes its code as a flip of the
    // list.
    table.push_back(ui::make_box(1, b + kEvTrains, x + 8, kButtonY1, g->stage == 3 ? x + 56 : x + 46, kButtonY2, 0));
    if (g->stage == 3) {
      table.push_back(ui::make_box(1, b + kEvBuses, x + 58, kButtonY1, x + 106, kButtonY2, 0));
      table.push_back(ui::make_box(1, b + kEvInfo, x + 58, kInfoY1, x + 106, kInfoY2, 0));
    }
    const bool buses = choice_[static_cast<std::size_t>(p)].buses;
    // Rounded up: 30 trains in 5 columns want 6 rows, 20 buses want 4. In 2 columns 30 trains want
    // 15 rows and are cut to 6, so 12 trains can be clicked.
    const int wanted = ((buses ? kBusSlots : kTrainSlots) + g->columns - 1) / g->columns;
    const int rows = std::min(kGridRows, wanted);
    table.push_back(grid_entry(k + (buses ? kBusKind : kTrainKind), *g, rows, kGridY));
    // More than 20 buses: the rest in a second grid below the first, as far as the rows reach.
    if (buses && bus_slots > kBusSlots && wanted < kGridRows) {
      // With 23 buses in 5 columns, rows is 4 and extra is min(2, 1) = 1, at y 188 + 64 = 252.
      // That row has five cells, and handle turns down the two without a bus.
      const int extra = std::min(kGridRows - rows, (bus_slots - kBusSlots + g->columns - 1) / g->columns);
      table.push_back(grid_entry(k + kExtraBusKind, *g, extra, kGridY + 16 * rows));
    }
    table.push_back(ui::HitEntry{});
    add_hit_table(std::move(table));
  }
}

void VehiclePanel::paint(WindowContext& ctx, int panel) {
  const std::optional<Geometry> g = geometry(ctx, panel);
  if (!g || g->stage < 2) return;
  ui::Desktop& desktop = ctx.desktop();
  const tools::DrawPause pause(desktop);
  ui::Canvas& canvas = desktop.canvas();
  const sim::transport::Network* net = ctx.network();
  const formats::BitmapFont* small = desktop.resources().fonts.asc08l;
  const Choice& c = choice_[static_cast<std::size_t>(panel)];
  const int slots = c.buses ? tools::bus_slots(net) : kTrainSlots;
  const VehicleTexts& texts = ctx.vehicle_texts();
  const auto text = [&](char ch, std::int32_t x, std::int32_t y, std::uint8_t colour) {
    if (small != nullptr && x < g->clip) canvas.glyph_transparent(*small, static_cast<std::uint8_t>(ch), x, y, colour);
  };
  for (int row = 0; row < kGridRows; ++row) {
    for (int col = 0; col < g->columns; ++col) {
      const int n = row * g->columns + col + 1;
      const std::int32_t x = g->x + 8 + 20 * col;
      const std::int32_t y = kGridY + 16 * row;
      canvas.box(x, y, x + kCellW - 1, y + kCellH - 1, kCellBg);
      if (n > slots) {
        text('-', x + 6, y + 3, kNoSlotText);
        continue;
      }
      const sim::transport::Vehicle* v = net != nullptr ? &net->vehicles.at(vehicle_index(c.buses, n)) : nullptr;
      const std::uint8_t colour = v != nullptr && v->on_map() ? kOnMapText : kOffMapText;
      if (n < 10) {
        text(static_cast<char>('0' + n), x + 6, y + 3, colour);
      } else {
        text(static_cast<char>('0' + n / 10), x + 1, y + 3, colour);
        text(static_cast<char>('0' + n % 10), x + (n == 11 || n >= 20 ? 10 : 9), y + 3, colour);
      }
      // Model numbers outside 1 to 52 get no bar and are not used as an index into model_colour.
      // The bar covers the bottom three pixel rows of the cell, y + 12 to y + 14.
      if (v != nullptr && v->model >= 1 && v->model <= 52) {
        canvas.box(x, y + kCellH - 3, x + kCellW - 1, y + kCellH - 1, texts.model_colour[v->model]);
      }
    }
  }
  // mark_box takes a width and height where make_box took corners: 49 is 106 - 58 + 1, 39 is 46 -
  // 8 + 1 and 18 is 184 - 167 + 1.
  tools::mark_box(ctx, {g->x + 8, kButtonY1, g->stage == 3 ? 49 : 39, 18}, !c.buses);
  if (g->stage == 3) tools::mark_box(ctx, {g->x + 58, kButtonY1, 49, 18}, c.buses);
  const int chosen = (c.buses ? c.bus : c.train) - 1;
  // A chosen slot below the last row gets no mark: train 13 in 2 columns has index 12 and so row
  // 6, past rows 0 to 5.
  if (chosen >= 0 && chosen < slots && chosen / g->columns < kGridRows) {
    const std::int32_t x = g->x + 8 + 20 * (chosen % g->columns);
    const std::int32_t y = kGridY + 16 * (chosen / g->columns);
    tools::mark_box(ctx, {x, y, kCellW, kCellH}, true);
  }
  if (g->stage == 3 && desktop.resources().fonts.asc16l != nullptr && texts.loaded() && net != nullptr) {
    const sim::transport::Vehicle* v = &net->vehicles.at(vehicle_index(c.buses, c.buses ? c.bus : c.train));
    tools::draw_vehicle_values(ctx, v, 0, g->x + 7, 288, kPanelBg, true);
    tools::draw_vehicle_values(ctx, v, 1, g->x + 7, 348, kPanelBg, true);
  }
}

// True can also mean that the code is used up without a change, as for the info button; false lets
// on_event try the next panel.
bool VehiclePanel::handle(WindowContext& ctx, int panel, const Geometry& g, int code) {
  const int b = kButtonOffset[static_cast<std::size_t>(panel)];
  const int k = kGridOffset[static_cast<std::size_t>(panel)];
  const int bus_slots = tools::bus_slots(ctx.network());
  Choice& c = choice_[static_cast<std::size_t>(panel)];
  bool cell = false;
  if (code >= b + kEvTrains && code <= b + kEvLastChoice) {
    if (code != b + kEvTrains && code != b + kEvBuses) return true;  // info and the spare codes
    if (g.stage >= 3) {
      c.buses = code == b + kEvBuses;
    } else if (!ctx.modern_ui() && ctx.scenario() == kToggleBlockedScenario) {
      VLK_LOG_DEBUG("app", "vehicle panel {}: the toggle is blocked in scenario 1 (3df6:13c4)", panel);
      return true;
    } else {
      c.buses = !c.buses;
    }
  } else if (const int t = code - (k + kTrainKind + kGridCode); t >= 0 && t < kTrainSlots) {
    // In panel 1 the train codes start at 50 + 110 + 246 = 406, so code 410 gives t = 4 and train
    // 5.
    c.buses = false;
    c.train = t + 1;
    cell = true;
  } else if (const int s = code - (k + kBusKind + kGridCode); s >= 0 && s < std::min(bus_slots, kBusSlots)) {
    c.buses = true;
    c.bus = s + 1;
    cell = true;
  } else if (const int e = code - (k + kExtraBusKind + kGridCode); e >= 0 && e < bus_slots - kBusSlots) {
    c.buses = true;
    c.bus = kBusSlots + e + 1;
    cell = true;
  } else {
    return false;
  }
  VLK_LOG_DEBUG("app", "vehicle panel {} event {:#x}: {} {}", panel, code, c.buses ? "bus" : "train",
                c.buses ? c.bus : c.train);
  rebuild(ctx);
  paint(ctx, panel);
  // Kept now so that the next on_map_redrawn does not paint this choice a second time.
  shown_ = shown_facts(ctx);
  // Switching the list leaves the view where it is; a click on a cell calls follow, also when that
  // slot was chosen already.
  if (cell) follow(ctx, panel);
  return true;
}

void VehiclePanel::follow(WindowContext& ctx, int panel) {
  const sim::transport::Network* net = ctx.network();
  if (net == nullptr) return;
  const Choice& c = choice_[static_cast<std::size_t>(panel)];
  const std::size_t index = vehicle_index(c.buses, c.buses ? c.bus : c.train);
  const sim::transport::Vehicle& v = net->vehicles.at(index);
  if (!v.on_map()) return;
  if (ctx.modern_ui() && (v.flags & sim::transport::Vehicle::kInPortal) != 0) {
    VLK_LOG_DEBUG("app", "vehicle panel {}: slot {} waits outside the map, the view stays", panel, index);
    return;
  }
  // The first car stands for the whole vehicle, and only the low four bits of its level are passed
  // on.
  ctx.follow_vehicle_in(panel, v.cars[0].x, v.cars[0].y, v.cars[0].level & 15);
}

Step VehiclePanel::open(WindowContext& ctx) {
  // Without a network the window asks to be closed, and WindowManager::open then takes it off the
  // list again.
  if (ctx.network() == nullptr) return Step::close;
  on_screen_redraw(ctx);
  return Step::keep;
}

Step VehiclePanel::on_event(WindowContext& ctx, std::uint16_t code) {
  for (int p = 0; p < kPanels; ++p) {
    const std::optional<Geometry> g = geometry(ctx, p);
    if (g && handle(ctx, p, *g, code)) break;
  }
  return Step::keep;
}

void VehiclePanel::on_screen_redraw(WindowContext& ctx) {
  rebuild(ctx);
  for (int p = 0; p < kPanels; ++p) paint(ctx, p);
  shown_ = shown_facts(ctx);
}

void VehiclePanel::on_panel_redraw(WindowContext& ctx, int view) {
  rebuild(ctx);
  paint(ctx, view);
  shown_ = shown_facts(ctx);
}

void VehiclePanel::on_map_redrawn(WindowContext& ctx) {
  if (shown_facts(ctx) == shown_) return;
  VLK_LOG_DEBUG("app", "vehicle panel: its vehicles changed; painted again");
  on_screen_redraw(ctx);
}

// on_map_redrawn notices only changes in these numbers, so anything new that paint draws from the
// network needs its number here. With trains in all three panels the list holds 1 + 3 * (1 + 30 *
// 2 + 5) = 199 numbers; without a network it is empty.
std::vector<std::int64_t> VehiclePanel::shown_facts(WindowContext& ctx) const {
  std::vector<std::int64_t> facts;
  const sim::transport::Network* net = ctx.network();
  if (net == nullptr) return facts;
  facts.push_back(tools::bus_slots(net));
  for (const Choice& c : choice_) {
    facts.push_back(c.buses ? 1 : 0);
    const int slots = c.buses ? tools::bus_slots(net) : kTrainSlots;
    for (int n = 1; n <= slots; ++n) {
      const sim::transport::Vehicle& v = net->vehicles.at(vehicle_index(c.buses, n));
      facts.push_back(v.on_map() ? 1 : 0);
      facts.push_back(v.model);
    }
    const sim::transport::Vehicle& v = net->vehicles.at(vehicle_index(c.buses, c.buses ? c.bus : c.train));
    for (const std::int64_t f : {std::int64_t{v.speed_delay}, static_cast<std::int64_t>(v.state), std::int64_t{v.load},
                                 std::int64_t{v.cost_today}, std::int64_t{v.income_today}}) {
      facts.push_back(f);
    }
  }
  return facts;
}

}  // namespace

namespace factory {

std::unique_ptr<GameWindow> vehicle_panel(const WindowEntry&) { return std::make_unique<VehiclePanel>(); }

}  // namespace factory
}  // namespace vlk::app

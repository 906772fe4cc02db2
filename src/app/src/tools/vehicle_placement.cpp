// The train and bus placement tools: the slot grid of their class, the information block of the
// chosen vehicle and the fee of placing or removing it. A press on the map places the chosen
// vehicle, takes a vehicle off (remove mode or Ctrl) or, when the chosen vehicle already stands
// there, marks it for reversal; the marks are carried out when the tool closes.
#include <vlk/app/tools/map_tool.hpp>
#include <vlk/app/tools/vehicle_draw.hpp>
#include <vlk/app/tools/vehicle_tools.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/transport/vehicles.hpp>

#include "draw_pause.hpp"

namespace vlk::app::tools {
namespace {

using render::Point;

// The Rel points and kInfoRelX are added to the window's origin. The two info rows go to
// draw_vehicle_info() as they stand, without the origin's y.
constexpr Point kPlaceGridRel{6, 33};
constexpr Point kLoadBoxRel{15, 157};
constexpr std::int32_t kInfoRelX = 7;
constexpr std::int32_t kInfoRow0 = 197;
constexpr std::int32_t kInfoRow1 = 254;
constexpr std::int32_t kFeeBoxY = 382;
constexpr std::int32_t kFeeCells = 10;
constexpr std::int32_t kFeeX = 104;
constexpr std::int32_t kFeeDy = 4;
// Must equal the kind that grid_.hit_entry() reports. With another value grid_in_tables() would
// never find the grid, and its table would be added again after a redraw.
constexpr int kGridKind = 60;

// The car of the vehicle that stands at the click, if any.
bool has_car_at(const sim::transport::Vehicle& v, const MapClick& click) {
  for (unsigned i = 0; i < v.n(); ++i) {
    const sim::transport::Car& car = v.cars[i];
    // Only the low four bits of a car's level hold the height, so they are masked out before
    // comparing: a stored 35 is height 3.
    if (car.x == click.x && car.y == click.y && (car.level & 15) == click.level) return true;
  }
  return false;
}

// The chosen slot and the reversal marks live in selections(), outside the window. The class
// itself keeps only the grid and whether its hit table is in place.
class PlacementTool : public MapToolWindow {
 public:
  // bus_ is declared before grid_, and members are initialised in that order. Swapping the two
  // declarations would build the grid from an unset bus_.
  explicit PlacementTool(const WindowEntry& row)
      : MapToolWindow(row), bus_(tool() == 6), grid_{{0, 0}, 5, 6, bus_, 20} {
    set_price_box_y(kFeeBoxY);
    set_price_cell(kFeeX, kFeeDy);
    // close() issues a command for every mark it finds, so a new tool has to start without marks
    // left from before.
    selections().reverse_marks.fill(false);
  }

  void close(WindowContext& ctx) override;
  bool placeable() const override { return true; }
  void on_window_drawn(WindowContext& ctx) override;
  void draw_state(WindowContext& ctx) override;
  void on_button(WindowContext& ctx, std::uint16_t code) override;
  // Runs the cursor code again for the cell under the pointer, so the outline follows a mode
  // change without a mouse move.
  void on_mode(WindowContext& ctx) override { on_cursor(ctx, cursor_cell()); }
  void on_press(WindowContext& ctx, ScreenCell cell) override;
  void on_cursor(WindowContext& ctx, std::optional<ScreenCell> cell) override;
  bool ctrl_switches_mode() const override { return true; }

 private:
  // Returns a reference into the shared selections: assigning to selected() changes the choice
  // itself, even though the method is const.
  int& selected() const { return bus_ ? selections().place_bus : selections().place_train; }
  // Both the press and the preview take their command from here, so the ghost shows the same
  // removal that a press would issue.
  sim::cmd::VehicleRemove removal(const MapClick& click) const {
    return {click.x, click.y, click.level, bus_ ? 1 : 0, selected()};
  }
  void toggle_mark(int slot, const sim::transport::Vehicle& v, const MapClick& click);
  std::vector<ScreenCell> ctrl_removal_cells(WindowContext& ctx, ScreenCell cell) const;
  void show_removal_marker(WindowContext& ctx, ScreenCell cell, const std::vector<ScreenCell>& cells);
  bool grid_in_tables() const;

  bool bus_;
  VehicleGrid grid_;
  // True while the grid's entry is among the hit tables. draw_state() sets it, and
  // on_window_drawn() clears it once the entry is gone.
  bool grid_table_added_ = false;
};

bool PlacementTool::grid_in_tables() const {
  for (const ui::HitTable& table : hit_tables()) {
    for (const ui::HitEntry& e : table) {
      if (e.kind == kGridKind) return true;
    }
  }
  return false;
}

void PlacementTool::on_window_drawn(WindowContext& ctx) {
  const sim::transport::Network* net = ctx.network();
  // Takes the first slot of the class that holds a vehicle not yet on the map. If there is none,
  // the earlier selection stays, and in remove mode it is left alone.
  if (ctx.modern_ui() && !remove_mode() && net != nullptr) {
    for (const int slot : class_slots(net, bus_)) {
      const sim::transport::Vehicle& v = net->vehicles[static_cast<std::size_t>(slot)];
      if (v.model != 0 && !v.on_map()) {
        selected() = slot;
        VLK_LOG_DEBUG("app", "tool {}: first unplaced vehicle slot {} preselected", tool(), slot);
        break;
      }
    }
  }
  // draw_state() takes both the hit entry and the picture from the grid, so its position and bus
  // count are renewed whenever the window is drawn.
  grid_.at = {origin().x + kPlaceGridRel.x, origin().y + kPlaceGridRel.y};
  grid_.bus_count = bus_slots(net);
  // A window drawn again (after a side-panel event) has lost its hit tables with the old window.
  if (grid_table_added_ && !grid_in_tables()) grid_table_added_ = false;
}

void PlacementTool::draw_state(WindowContext& ctx) {
  // This runs after every slot choice, placement and removal; without the flag each run would add
  // another copy of the grid's table. The empty entry closes the table.
  if (!grid_table_added_) {
    add_hit_table({grid_.hit_entry(), ui::HitEntry{}});
    grid_table_added_ = true;
  }
  ui::Desktop& desktop = ctx.desktop();
  const DrawPause pause(desktop);
  mark_buttons(ctx, mode_button(), 0, 1);
  draw_vehicle_grid(ctx, grid_, selected());
  const sim::transport::Vehicle* v = vehicle(ctx, selected());
  // The frame number is derived from the tool: bus tool 6 gives 36.
  draw_info_frames(ctx, static_cast<std::uint32_t>(tool() + 30), origin());
  draw_load_box(ctx, v, {origin().x + kLoadBoxRel.x, origin().y + kLoadBoxRel.y});
  draw_vehicle_info(ctx, v, origin().x + kInfoRelX, kInfoRow0, kInfoRow1);
  if (const sim::transport::Network* net = ctx.network()) {
    // The fee depends on the mode as well as the slot. It is divided only for display.
    const std::int32_t fee = sim::transport::place_fee(*net, static_cast<unsigned>(selected()), remove_mode());
    show_price(ctx, fee / sim::money_divisor(net->rules.params), kFeeCells, std::nullopt);
  }
}

void PlacementTool::on_button(WindowContext& ctx, std::uint16_t code) {
  const std::optional<int> slot = grid_.slot_of(code);
  if (!slot) return;
  selected() = *slot;
  VLK_LOG_DEBUG("app", "tool {}: vehicle slot {} selected", tool(), *slot);
  draw_state(ctx);
}

void PlacementTool::on_press(WindowContext& ctx, ScreenCell cell) {
  const sim::transport::Network* net = ctx.network();
  if (net == nullptr) return;
  const std::optional<MapClick> click = click_cell(*net, cell);
  if (!click) {
    VLK_LOG_DEBUG("app", "tool {}: click at screen cell ({}, {}) is off the map", tool(), cell.x, cell.ys);
    return;
  }
  // Removal is tested first, so with Ctrl held a press on the chosen vehicle takes it off instead
  // of marking it.
  if (remove_mode() || ctx.remove_key_held()) {
    build(ctx, removal(*click));
    draw_state(ctx);
    return;
  }
  const int slot = selected();
  const sim::transport::Vehicle* v = vehicle(ctx, slot);
  // An empty slot also goes out as a place command. Past this test v is not null and stands on the
  // map, which toggle_mark() relies on.
  if (v == nullptr || v->model == 0 || !v->on_map()) {
    build(ctx, sim::cmd::VehiclePlace{slot, click->x, click->y, click->level});
    draw_state(ctx);
    return;
  }
  toggle_mark(slot, *v, *click);
}

void PlacementTool::toggle_mark(int slot, const sim::transport::Vehicle& v, const MapClick& click) {
  if (!has_car_at(v, click)) {
    VLK_LOG_DEBUG("app", "tool {}: slot {} is on the map; the click is not on one of its cars", tool(), slot);
    return;
  }
  // A second press on the vehicle clears the mark again, so an even number of presses leaves
  // nothing to issue at closing.
  bool& mark = selections().reverse_marks[static_cast<std::size_t>(slot)];
  mark = !mark;
  VLK_LOG_INFO("app", "tool {}: reversal mark of slot {} {}", tool(), slot, mark ? "set" : "cleared");
}

// An empty result means that Ctrl is up, the cell is off the map or no vehicle of this class has a
// car there; on_cursor() then outlines just the single cell.
std::vector<ScreenCell> PlacementTool::ctrl_removal_cells(WindowContext& ctx, ScreenCell cell) const {
  const sim::transport::Network* net = ctx.network();
  if (!ctx.remove_key_held() || net == nullptr) return {};
  const std::optional<MapClick> click = click_cell(*net, cell);
  if (!click) return {};
  for (const int slot : class_slots(net, bus_)) {
    const sim::transport::Vehicle& v = net->vehicles[static_cast<std::size_t>(slot)];
    if (v.model == 0 || !v.on_map() || !has_car_at(v, *click)) continue;
    std::vector<ScreenCell> cells;
    for (unsigned i = 0; i < v.n(); ++i) {
      const sim::transport::Car& car = v.cars[i];
      // Reverses the shift in click_cell(): a car at y 50 on level 3 appears in screen row 44.
      cells.push_back({car.x, car.y - 2 * (car.level & 15)});
    }
    return cells;
  }
  return {};
}

void PlacementTool::show_removal_marker(WindowContext& ctx, ScreenCell cell, const std::vector<ScreenCell>& cells) {
  show_outline(ctx, cells);
  const sim::transport::Network* net = ctx.network();
  if (net == nullptr) return;
  const std::optional<MapClick> click = click_cell(*net, cell);
  if (!click) return;
  // The green setting outlasts the call, so it is switched on only around this ghost. The early
  // returns above come before it and cannot leave it on.
  set_green_removal(true);
  show_ghost(ctx, removal(*click), true, cells);
  set_green_removal(false);
}

void PlacementTool::on_cursor(WindowContext& ctx, std::optional<ScreenCell> cell) {
  if (!cell) {
    show_outline(ctx, {});
    show_lines(ctx, {});
    return;
  }
  const std::vector<ScreenCell> cells = ctrl_removal_cells(ctx, *cell);
  if (!cells.empty()) {
    show_removal_marker(ctx, *cell, cells);
  } else {
    show_outline(ctx, {*cell});
  }
}

void PlacementTool::close(WindowContext& ctx) {
  auto& marks = selections().reverse_marks;
  // Commands go out in slot order. A mark is cleared whatever the result, and a refusal is only
  // logged, not shown to the player.
  for (std::size_t slot = 0; slot < marks.size(); ++slot) {
    if (!marks[slot]) continue;
    const sim::cmd::Result r = ctx.issue(sim::cmd::VehicleReverse{static_cast<std::int32_t>(slot)});
    VLK_LOG_INFO("app", "tool {}: reversal mark of slot {} -> {}", tool(), slot, sim::cmd::reason_name(r.reason));
    marks[slot] = false;
  }
  MapToolWindow::close(ctx);
}

}  // namespace

// Finds the map cell seen at a screen cell. Each level is shown two rows higher than the one
// below, so one screen row can stand for up to twelve map cells.
std::optional<MapClick> click_cell(const sim::transport::Network& net, ScreenCell cell) {
  if (cell.x < 0 || cell.x > 127) return std::nullopt;
  // The highest level is tried first, so a raised track wins over the ground behind it. For screen
  // row 40 the tests run from y 62 on level 11 down to y 40 on level 0. Row -4 can still hit:
  // level 2 gives y 0, while levels 1 and 0 fall outside and are skipped.
  for (std::int32_t level = 11; level >= 0; --level) {
    const std::int32_t y = cell.ys + 2 * level;
    if (y < 0 || y > 127) continue;
    // A level counts when it has a track sprite, meaning a value other than 255, or when the
    // ground lies exactly at that height.
    if (net.map.track_sprite(cell.x, y, level) != 255 || net.map.ground_level(cell.x, y) == level) {
      return MapClick{cell.x, y, level};
    }
  }
  return std::nullopt;
}

std::unique_ptr<GameWindow> make_placement_tool(const WindowEntry& row) { return std::make_unique<PlacementTool>(row); }

}  // namespace vlk::app::tools

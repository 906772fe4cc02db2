// The demolish tool: removes what stands under the pointer (own buildings, stations, bus stops,
// track, slopes) and moves goods piles to a free cell nearby or deletes them. Its small window is
// drawn by the program: a title and a price box.
#include <vlk/app/tools/building_tools.hpp>

#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/texts.hpp>
#include <vlk/texts/texts.hpp>

namespace vlk::app::tools {
namespace {

using sim::cmd::DemolishKind;
using sim::cmd::DemolishPlan;
using sim::cmd::DemolishScope;
using sim::cmd::Reason;

constexpr std::int32_t kWidth = 112;
constexpr std::int32_t kHeight = 62;
// Used both for the record that draws the box and for set_price_y, so that the price lands inside
// the box.
constexpr std::int32_t kPriceY = 33;

// kind is derived from the same letter as type, so the two agree. The second number is y, as
// locate_price_box reads it.
formats::FmtRecord title_record(std::vector<int> numbers, std::string text) {
  formats::FmtRecord r;
  r.type = 'D';
  r.kind = formats::fmt_kind_of('D');
  r.numbers = std::move(numbers);
  r.text = std::move(text);
  return r;
}

// Preview and press both start from removal_plan with the same scope, so they agree on the target.
// Goods piles are the special case: remove mode deletes them, the other mode moves them.
class DemolishToolWindow final : public BuildToolWindow {
 public:
  explicit DemolishToolWindow(const WindowEntry& row) : BuildToolWindow(row, 3), id_(row.fmt_id) {
    set_green_removal(true);
  }

  ui::DrawnWindow draw_window(WindowContext& ctx) override;
  bool placeable() const override { return true; }
  render::Size window_size(WindowContext&) override { return {kWidth, kHeight}; }
  bool ctrl_switches_mode() const override { return true; }
  void draw_state(WindowContext& ctx) override { show_price_or_dash(ctx, std::nullopt); }
  void on_button(WindowContext&, std::uint16_t id) override {
    VLK_LOG_TRACE("app", "demolish tool: button {:#x} ignored", id);
  }
  void on_mode(WindowContext& ctx) override { on_cursor(ctx, cursor_cell()); }
  void on_press(WindowContext& ctx, ScreenCell cell) override;
  void on_cursor(WindowContext& ctx, std::optional<ScreenCell> cell) override;

 private:
  std::int32_t id_;
};

ui::DrawnWindow DemolishToolWindow::draw_window(WindowContext& ctx) {
  formats::FmtWindow window;
  window.id = static_cast<std::uint32_t>(id_);
  window.width = kWidth;
  window.height = kHeight;
  window.records.push_back(title_record({6, 9, 99, 20}, text(Text::demolish, ctx.language())));
  window.records.push_back(title_record({6, kPriceY, 99, 20}, {}));
  // draw_state does not search for the box as the building tools do, so the height has to be set
  // here.
  set_price_y(kPriceY);
  return draw_fmt(ctx, window, {dx() + 16, 16}, 0);
}

void DemolishToolWindow::on_cursor(WindowContext& ctx, std::optional<ScreenCell> cell) {
  if (!cell) {
    show_no_cell(ctx);
    return;
  }
  const std::int32_t level = view_level(ctx);
  const DemolishPlan plan = removal_plan(ctx, *cell, DemolishScope::everything);
  std::vector<ScreenCell> cells = plan_cells(plan);
  // With nothing to remove, the pointed cell is outlined. This also keeps cells.front() below
  // valid.
  if (cells.empty()) cells.push_back(*cell);
  if (plan.kind == DemolishKind::goods) {
    if (remove_mode()) {
      show_outline(ctx, cells);
      show_price_or_dash(ctx, 0);
    } else if (plan.goods_target && plan.command) {
      // The target's y becomes a screen row by taking off two per level: y 20 at level 3 gives 14.
      // It is added last, so the pile's own cells stay in front.
      cells.push_back({plan.goods_target->x, plan.goods_target->y - 2 * plan.level});
      show_outline(ctx, cells);
      show_price_or_dash(ctx, 0);
      show_ghost(ctx, *plan.command, false, cells);
    } else {
      show_outline(ctx, cells);
      show_price_or_dash(ctx, std::nullopt);
      // Without a free cell the ghost is that of a removal at the pile's first cell.
      show_ghost(ctx, sim::cmd::BuildingDemolish{cells.front().x, cells.front().ys, level}, true, cells);
    }
    return;
  }
  show_outline(ctx, cells);
  const sim::cmd::Result& r = plan.result;
  // A price the player cannot afford is shown only when it is above 0, and a plan without a
  // command shows the dash.
  const bool priced =
      plan.command && (r.reason == Reason::none || (r.reason == Reason::cannot_afford && r.amount > 0));
  show_price_or_dash(ctx, priced ? std::optional<std::int32_t>(r.amount) : std::nullopt);
  // show_ghost takes a command, so a plain demolish of the pointed cell fills in when the plan has
  // none.
  const sim::cmd::Command ghost =
      plan.command ? *plan.command : sim::cmd::Command{sim::cmd::BuildingDemolish{cell->x, cell->ys, level}};
  show_ghost(ctx, ghost, true, cells);
}

void DemolishToolWindow::on_press(WindowContext& ctx, ScreenCell cell) {
  const DemolishPlan plan = removal_plan(ctx, cell, DemolishScope::everything);
  if (plan.kind == DemolishKind::goods) {
    // Remove mode tries the delete first; a plan without one goes on to its command, as in the
    // other mode. With neither, the player is told that there is no room.
    if (remove_mode() && plan.goods_delete) {
      build(ctx, *plan.goods_delete);
    } else if (plan.command) {
      build(ctx, *plan.command);
    } else {
      VLK_LOG_INFO("app", "demolish tool at ({}, {}): no free cell for the goods", cell.x, cell.ys);
      ctx.own_message(text(Text::goods_no_room, ctx.language()));
    }
  } else if (plan.command) {
    build(ctx, *plan.command);
  } else {
    const sim::cmd::Result& r = plan.result;
    VLK_LOG_INFO("app", "demolish tool at ({}, {}): nothing to remove ({}; message {:#x}, {:#x})", cell.x, cell.ys,
                 sim::cmd::reason_name(r.reason), r.message_a, r.message_b);
    // When both message numbers are 0, the log line is the only trace of the press.
    if (r.message_a != 0 || r.message_b != 0) ctx.message(r.message_a, r.message_b);
  }
  // What stood under the pointer may be gone, so the plan is made afresh.
  on_cursor(ctx, cursor_cell());
}

}  // namespace

std::unique_ptr<GameWindow> make_demolish_tool(const WindowEntry& row) {
  return std::make_unique<DemolishToolWindow>(row);
}

}  // namespace vlk::app::tools

// The ghosts of the super project window: the stored pick's line and the line under the pointer,
// each built into a copy of the network and blended over the main map, with the cells that block
// the line tinted red and those where it would stall amber. Plans are made only when a pick
// changes, so polling with the same picks costs nothing.
#include <vlk/app/tools/tool_geometry.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/city/build_over.hpp>
#include <vlk/ui/desktop.hpp>

#include "super_project.hpp"

namespace vlk::app::factory::super_project_window {

void SuperProjectWindow::show_ghosts(WindowContext& ctx, OptionalPick chosen, OptionalPick hovered) {
  if (!ctx.ghost_preview()) return;
  // A hovered line equal to the stored one needs no second ghost on top of the first.
  if (hovered == chosen) hovered.reset();
  if (chosen == chosen_pick_ && hovered == ghost_pick_) return;
  const ui::CursorPause pause(ctx.desktop());
  // The hover ghost is painted last, so it is lifted first; the two pictures come off in the
  // reverse of the order they went on.
  hover_ghost_.lift_picture(ctx);
  bool replanned = false;
  if (chosen != chosen_pick_) {
    ghost_.lift_picture(ctx);
    ghost_.set(chosen ? plan_ghost(ctx, *chosen, false) : std::nullopt);
    chosen_pick_ = chosen;
    replanned = true;
  }
  // A new chosen pick also forces a new plan for an unchanged hovered line, because its faint
  // style depends on whether a chosen line exists.
  if (hovered != ghost_pick_ || (hovered && replanned)) {
    hover_ghost_.set(hovered ? plan_ghost(ctx, *hovered, chosen.has_value()) : std::nullopt);
    ghost_pick_ = hovered;
  }
  ghost_.paint_picture(ctx);
  hover_ghost_.paint_picture(ctx);
}

std::optional<tools::GhostPlan> SuperProjectWindow::plan_ghost(WindowContext& ctx, const LinePick& pick,
                                                                bool faint) const {
  const sim::transport::Network* net = ctx.network();
  const render::Rect view = tools::map_view_rect(ctx);
  if (net == nullptr || view.w < 1 || view.h < 1) return std::nullopt;
  // The check only tells whether the pick would be refused, which decides the style below; nothing
  // is issued.
  const sim::cmd::Result check = ctx.check(sim::cmd::SuperProjectPick{project_, pick.flag, pick.p.x, pick.p.y, over(ctx)});
  const std::optional<sim::city::LineBuyOut> buy = buy_out(ctx, pick);
  sim::transport::PickPreview pv;
  // Buildings that would be bought out must not count as obstacles. They are cleared in a copy of
  // the network, so the preview sees free cells while the running game stays untouched.
  if (buy && !buy->replaced.empty()) {
    sim::transport::Network cleared = *net;
    sim::city::clear_bought(cleared.map, buy->replaced);
    pv = sim::transport::project_preview(cleared, project_, pick.flag, pick.p.x, pick.p.y);
  } else {
    pv = sim::transport::project_preview(*net, project_, pick.flag, pick.p.x, pick.p.y);
  }
  const sim::GameState* state = ctx.game_state();
  const sim::Ships* ships = state != nullptr ? &state->ships : nullptr;
  const int project = project_;
  const int level = pv.cell_level;
  // Runs on the copy that preview_network hands in. The buy-out comes first so that the finished
  // line is laid over cells already cleared.
  const WindowContext::NetworkChange change = [&](sim::transport::Network& copy) {
    if (buy) sim::city::apply_buy_out(copy.map, *buy);
    sim::transport::project_finished_line(copy, project, pick.flag, pick.p.x, pick.p.y, level, ships);
  };
  std::optional<MapPreview> picture = ctx.preview_network(change, view);

  std::vector<render::Point> red;
  std::vector<render::Point> amber;
  for (const sim::transport::PreviewCell& c : pv.cells) {
    // Blocked wins over stalling: a cell with both flags is tinted red only.
    if (c.blocked_l || c.blocked_l1) {
      red.push_back({c.x, c.y});
    } else if (c.stall) {
      amber.push_back({c.x, c.y});
    }
  }
  tools::GhostPlan plan;
  if (picture) plan.preview = std::move(*picture);
  // A refusal outranks faintness, so a hovered line that cannot be picked looks refused even
  // beside a chosen one.
  if (check.reason != sim::cmd::Reason::none) {
    plan.style = render::GhostStyle::place_refused;
  } else {
    plan.style = faint ? render::GhostStyle::place_faint : render::GhostStyle::place;
  }
  plan.tint = tools::map_cell_pixels(ctx, red, pv.cell_level + 1, true, view);
  plan.warn = tools::map_cell_pixels(ctx, amber, pv.cell_level + 1, true, view);
  plan.clip = view;
  // Keeps the ghost from being painted over the window and its buy-out panel.
  plan.exclude = covered();
  VLK_LOG_TRACE("app", "super project {}: ghost flag {} P ({}, {}) L {} -> {}, {} red / {} amber cells", project_,
                pick.flag, pick.p.x, pick.p.y, pv.level, sim::cmd::reason_name(check.reason), red.size(),
                amber.size());
  return plan;
}

}  // namespace vlk::app::factory::super_project_window

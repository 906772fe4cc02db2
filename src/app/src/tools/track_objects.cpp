// What the track tools do besides a straight drag: the rail and road tools' slope variants place
// a four-cell ramp with one click; in remove mode the tunnel, bridge and slope tools take the whole
// object under the pointer and the rail tool a map-edge portal; and a rail drag that reaches the
// map edge may be followed by the offer of a portal to the outside, asked with a yes/no question.
#include <vlk/app/tools/track_tools.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <vlk/app/windows/question.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/commands/demolition_plan.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/portals.hpp>
#include <vlk/sim/transport/route.hpp>
#include <vlk/texts/texts.hpp>
#include <vlk/ui/desktop.hpp>

namespace vlk::app::tools {

using sim::cmd::Reason;

// Gives 0 for a straight run as well as for tools without slopes. The tool is tested first because
// a tunnel or bridge may also hold variant 1, where it selects a track kind.
std::int32_t TrackToolWindow::slope_variant() const {
  if (tool() != kRailTool && tool() != kRoadTool) return 0;
  const std::int32_t v = variant();
  return v >= 1 && v <= 4 ? v : 0;
}

// Variants 1 to 4 stand for directions 1, 3, 5 and 7, and the four cells are listed in that
// direction. The pointer's cell is the uppermost on screen in each case, so it comes last for 1
// and 4, which run upwards, and first for 2 and 3.
std::vector<ScreenCell> TrackToolWindow::slope_cells(ScreenCell cell) const {
  const std::int32_t v = slope_variant();
  if (v == 0) return {cell};
  const std::int32_t d = 2 * v - 1;
  if (v == 1 || v == 4) return {step(cell, d + 4, 3), step(cell, d + 4, 2), step(cell, d + 4, 1), cell};
  return {cell, step(cell, d, 1), step(cell, d, 2), step(cell, d, 3)};
}

// Reads view_ and connect_ as last stored, so read_extras has to run before it. Joining to
// neighbouring track is requested for building only.
sim::cmd::TrackSlope TrackToolWindow::slope_command(ScreenCell cell) const {
  sim::cmd::TrackSlope c;
  c.road = tool() == kRoadTool ? 1 : 0;
  c.variant = slope_variant();
  c.remove = removing() ? 1 : 0;
  c.x = cell.x;
  c.ys = cell.ys;
  c.view_level = view_;
  c.connect = connect_ && !removing() ? 1 : 0;
  return c;
}

void TrackToolWindow::slope_hover(WindowContext& ctx, ScreenCell cell) {
  const sim::cmd::TrackSlope c = slope_command(cell);
  std::vector<ScreenCell> cells = slope_cells(cell);
  const sim::cmd::Result r = ctx.check(c);
  if (r.reason != Reason::none) {
    show_outline(ctx, cells);
    show_price_dash(ctx, kSlopeLastCell, kSlopePriceWidth);
  } else {
    const std::int32_t d = 2 * c.variant - 1;
    // For an accepted slope the result's index is a pair of flags: bit 0 adds a cell before the
    // first, bit 1 one after the last. An index of 3 therefore outlines six cells, keeping them in
    // direction order.
    if (connect_ && r.index > 0) {
      if ((r.index & 1) != 0) cells.insert(cells.begin(), step(cells.front(), d + 4, 1));
      if ((r.index & 2) != 0) cells.push_back(step(cells.back(), d, 1));
    }
    show_outline(ctx, cells);
    show_price(ctx, r.amount, kSlopePriceWidth, kSlopeLastCell);
  }
  show_ghost(ctx, c, removing(), cells);
}

// An empty result sends the caller on to its ordinary hover or press handling. Rail and road take
// part only with a slope variant chosen.
std::optional<sim::cmd::DemolishPlan> TrackToolWindow::object_removal(WindowContext& ctx, ScreenCell cell) const {
  if (!removing() || !ctx.hover_removal()) return std::nullopt;
  sim::cmd::RemovalObject object{};
  if (tool() == kTunnelTool) {
    object = sim::cmd::RemovalObject::tunnel;
  } else if (tool() == kBridgeTool) {
    object = sim::cmd::RemovalObject::bridge;
  } else if (slope_variant() > 0) {
    object = sim::cmd::RemovalObject::ramp;
  } else {
    return std::nullopt;
  }
  const sim::transport::Network* net = ctx.network();
  const sim::GameState* state = ctx.game_state();
  if (net == nullptr || state == nullptr) return std::nullopt;
  const sim::cmd::CommandCheck check = [&ctx](const sim::cmd::Command& c) { return ctx.check(c); };
  sim::cmd::DemolishPlan plan =
      sim::cmd::plan_object_removal(*net, *state, cell.x, cell.ys, view_level(ctx), object, check);
  // Callers dereference the plan's command without testing it, so a plan without one must not
  // leave here.
  if (!plan.command) return std::nullopt;
  VLK_LOG_TRACE("app", "track tool {}: remove mode takes the own object at ({}, {}) whatever the variant: {}", tool(),
                cell.x, cell.ys, sim::cmd::to_string(*plan.command));
  return plan;
}

void TrackToolWindow::show_object_removal(WindowContext& ctx, const sim::cmd::DemolishPlan& plan, ScreenCell cell) {
  std::vector<ScreenCell> cells = plan_cells(plan);
  // A plan that names no cells still gets an outline, on the cell under the pointer.
  if (cells.empty()) cells.push_back(cell);
  show_outline(ctx, cells);
  // A ramp's cost is read from amount and shown at the slope position, other objects' cost from
  // price at the drag position. A refused plan shows a dash.
  if (plan.result.reason != Reason::none) {
    show_price_dash(ctx, kSlopeLastCell, kSlopePriceWidth);
  } else if (std::holds_alternative<sim::cmd::TrackSlope>(*plan.command)) {
    show_price(ctx, plan.result.amount, kSlopePriceWidth, kSlopeLastCell);
  } else {
    show_price(ctx, plan.result.price, kDragPriceWidth, std::nullopt);
  }
  show_ghost(ctx, *plan.command, true, cells);
}

void TrackToolWindow::removal_ghost(WindowContext& ctx, ScreenCell cell) {
  // The portal is tried before the drag, as in build_drag, so the ghost matches what a click would
  // remove.
  if (const std::optional<sim::cmd::PortalBuild> portal = portal_removal(ctx, cell)) {
    show_ghost(ctx, *portal, true, {cell});
  } else {
    show_ghost(ctx, drag_command(cell, cell, false), true, {cell});
  }
}

std::optional<sim::cmd::PortalBuild> TrackToolWindow::portal_removal(WindowContext& ctx, ScreenCell cell) const {
  if (tool() != kRailTool || !removing() || view_ < 0) return std::nullopt;
  const sim::transport::Network* net = ctx.network();
  if (net == nullptr || !sim::transport::player_portals_on(net->rules)) return std::nullopt;
  // Searches downwards from the view level. A cell seen at one screen row lies two map rows
  // further on per level: row 10 at level 3 is map row 16. The first portal wins, while a piece
  // with a non-zero track kind hides whatever is below it and ends the search.
  for (std::int32_t level = std::min(view_, kMaxTrackLevel); level >= 0; --level) {
    const std::int32_t y = cell.ys + 2 * level;
    if (cell.x < 0 || cell.x > 127 || y < 0 || y > 127) continue;
    const std::uint8_t piece = net->map.track_sprite(cell.x, y, level);
    if (piece == sim::transport::kPortalPiece) return sim::cmd::PortalBuild{cell.x, y, level, 1};
    if (piece == sim::transport::kNoSprite) continue;
    if (net->tables.u8(sim::transport::kTrackKinds + piece) != 0) return std::nullopt;
  }
  return std::nullopt;
}

// Called after a successful build, whose result index is the level the track was laid on. Returns
// true only when the question window has opened; the answer is then handled in on_resume.
bool TrackToolWindow::offer_portal(WindowContext& ctx, const sim::cmd::TrackDrag& drag, const sim::cmd::Result& built) {
  if (tool() != kRailTool || removing()) return false;
  const sim::transport::Network* net = ctx.network();
  if (net == nullptr || !sim::transport::player_portals_on(net->rules)) return false;
  const std::int32_t level = built.index;
  if (level < 0 || level > kMaxTrackLevel) return false;
  const ScreenCell start{drag.x, drag.ys};
  const ScreenCell end = drag.dir < 0 ? start : step(start, drag.dir, drag.steps);
  const std::optional<sim::transport::PortalSite> site =
      sim::transport::drag_portal_site(*net, {start.x, start.ys + 2 * level}, {end.x, end.ys + 2 * level}, level);
  if (!site) return false;
  // The largest fees the rules allow reach 500,000,000 units; ten times that needs 64 bits.
  const std::int64_t fee = sim::transport::portal_fee(net->rules, net->city.size_class);
  VLK_LOG_INFO("app", "rail tool: drag reached the map edge at ({}, {}) L{}; asking for a portal ({} units)", site->x,
               site->y, site->level, fee);
  // Stored before the window opens because on_resume uses it to tell a portal question from other
  // interruptions. The failure path below clears it again, so a later resume builds nothing.
  portal_site_ = site;
  *portal_yes_ = false;
  const Language lang = ctx.language();
  QuestionRequest question;
  question.lines = {std::string(text_utf8(Text::portal_question, lang)),
                    fill_text(text_utf8(Text::portal_cost, lang), {format_dm(fee * 10, lang)})};
  // The callback holds its own copy of the pointer to the answer rather than a reference to this
  // window.
  question.on_answer = [answer = portal_yes_](bool yes) { *answer = yes; };
  request_question(std::move(question));
  if (ctx.open_window("question")) return true;
  VLK_LOG_WARN("app", "rail tool: the question window did not open; no portal");
  portal_site_.reset();
  return false;
}

Step TrackToolWindow::on_resume(WindowContext& ctx) {
  const ui::InputRouter& input = ctx.desktop().input();
  // A button still held, or a press still waiting, belongs to the window that was just open.
  // Without this mark on_press would take it as the start of a new drag.
  skip_click_ = input.left_down() || input.left_pressed_pending();
  if (portal_site_) {
    const sim::transport::PortalSite site = *portal_site_;
    // Site and answer are both cleared before building, so one yes builds one portal.
    portal_site_.reset();
    if (std::exchange(*portal_yes_, false)) build(ctx, sim::cmd::PortalBuild{site.x, site.y, site.level, 0});
  } else {
    *portal_yes_ = false;
  }
  on_cursor(ctx, cursor_cell());
  return Step::keep;
}

}  // namespace vlk::app::tools

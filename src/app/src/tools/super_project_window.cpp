// The super project window: direction buttons, the reduced map with the picked line and the line
// under the pointer, the price lines of the record or of the estimated line, the buy-out panel
// and the labels of a started or finished project. Picks and starts are player commands; the
// simulation decides and prices them.
#include <exception>

#include <vlk/app/tools/map_tool.hpp>
#include <vlk/app/tools/tool_geometry.hpp>
#include <vlk/app/tools/vehicle_draw.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/city/build_over.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/texts/keymap.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/numbers.hpp>

#include "super_project.hpp"

namespace vlk::app::factory {
namespace super_project_window {
namespace {

using render::Point;
using render::Rect;
using sim::transport::ReducedLine;

// The rule switch of the wide cost lines and the game's currency; false and DM without a game.
struct CostRules {
  bool wide = false;
  sim::Currency currency = sim::Currency::dm;
};

CostRules cost_rules(WindowContext& ctx) {
  const sim::transport::Network* net = ctx.network();
  if (net == nullptr) return {};
  return {net->rules.fix.super_project_cost, sim::currency_rules(net->rules.params.currency).id};
}

// Calls `put` for every pixel of a line on the reduced map whose corner is `at`, row by row.
template <typename Put>
void walk_line(const ReducedLine& line, Point at, Put&& put) {
  // The line is a diagonal with one pixel per row; ex only gives the sideways direction. From (10,
  // 4) to (7, 7) the step is -1 and the pixels are (10, 4), (9, 5), (8, 6) and (7, 7), each moved
  // by `at`. If ey is above sy nothing is drawn.
  const int s = line.sx <= line.ex ? 1 : -1;
  for (int k = 0; k <= line.ey - line.sy; ++k) put(Point{at.x + line.sx + k * s, at.y + line.sy + k});
}

void draw_grey_number(ui::Canvas& canvas, const formats::BitmapFont& font, std::int64_t value, std::int32_t x,
                      std::int32_t y) {
  ui::draw_number(canvas, font, value, x, y, kNumberCells, ui::number_format::grey_signed, 14);
}

}  // namespace

const sim::SuperProject* SuperProjectWindow::record(WindowContext& ctx) const {
  const sim::GameState* state = ctx.game_state();
  return state != nullptr ? &state->super_projects[static_cast<std::size_t>(project_)] : nullptr;
}

std::int32_t SuperProjectWindow::over(WindowContext& ctx) const { return ctx.super_project_build_over() ? 1 : 0; }

Rect SuperProjectWindow::covered() const {
  Rect r = window_.rect;
  // The panel hangs directly below the window, so the height is stretched to the panel's lower
  // edge. With a window at y 20 of height 340 and the panel at 360, 360 + 63 - 20 gives 403. Map
  // picks and ghosts both rely on this area.
  if (panel_.w > 0 && panel_.h > 0) r.h = panel_.y + panel_.h - r.y;
  return r;
}

std::optional<sim::city::LineBuyOut> SuperProjectWindow::buy_out(WindowContext& ctx, const LinePick& pick) const {
  const sim::city::City* city = ctx.city_model();
  const sim::GameState* state = ctx.game_state();
  // Nullopt means that no buy-out applies, either because building over is switched off or because
  // no game is there. Callers then work with the network as it is and with zero buy-out costs.
  if (!ctx.super_project_build_over() || city == nullptr || state == nullptr) return std::nullopt;
  return sim::city::project_line_buy_out(*city, *state, pick.flag, pick.p.x, pick.p.y);
}

OptionalPick SuperProjectWindow::stored_pick(WindowContext& ctx) const {
  const sim::SuperProject* rec = record(ctx);
  // A level of 0 or less marks a record without a picked line, whatever its px and py hold.
  if (rec == nullptr || rec->level <= 0) return std::nullopt;
  return LinePick{rec->flag, {rec->px, rec->py}};
}

// The order matters: the origin sets dx_, drawing the window sets window_.rect, the panel is
// placed from that rectangle, and only then can the content fill the panel. The map with the
// stored line comes last.
Step SuperProjectWindow::open(WindowContext& ctx) {
  const sim::SuperProject* rec = record(ctx);
  if (rec == nullptr) {
    VLK_LOG_WARN("app", "window '{}': no game running", entry_->name);
    return Step::close;
  }
  VLK_LOG_SCOPE("SuperProjectWindow::open", "project={} state={} flag={} L={} P=({}, {}) H=({}, {})", project_,
                rec->state, rec->flag, rec->level, rec->px, rec->py, rec->hx, rec->hy);
  const auto fmt_id = static_cast<std::uint32_t>(entry_->fmt_id);
  render::Size size = tools::fmt_window_size(ctx, fmt_id);
  // Only the size used for placing grows by the panel, so window and panel are positioned as one
  // block. draw_fmt below still draws the window alone.
  if (ctx.super_project_build_over() && rec->state == 0) size.h += kPanelH;
  const Point at = tools::window_origin(ctx, size);
  // The layout constants are written for a window whose left edge is at 16, and dx_ is the shift
  // from there. A window at x 200 gives 184, which puts the map at 184 + 25 = 209. There is no
  // matching shift for y.
  dx_ = at.x - 16;
  try {
    window_ = draw_fmt(ctx, fmt_id, at, 0);
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("app", "window '{}' (T6.FMT {}) cannot be drawn: {}", entry_->name, fmt_id, e.what());
    return Step::close;
  }
  open_panel(ctx, *rec);
  draw_content(ctx);
  // The reduced map counts two columns for each cell in x and one row for each in y, so the stored
  // px is doubled. on_poll halves sx for the way back.
  draw_map_and_pick(ctx, rec->px * 2, rec->py);
  return Step::keep;
}

void SuperProjectWindow::open_panel(WindowContext& ctx, const sim::SuperProject& rec) {
  // Without a panel panel_ stays empty, and covered(), draw_panel() and close() take the zero size
  // as "no panel".
  if (!ctx.super_project_build_over() || rec.state != 0) return;
  const Rect w = window_.rect;
  panel_ = {w.x, w.y + w.h, w.w, kPanelH};
  ui::Desktop& desktop = ctx.desktop();
  const ui::CursorPause pause(desktop);
  if (!desktop.stack().save(desktop.canvas(), kPanelSaveId, panel_.x, panel_.y, panel_.w, panel_.h)) {
    VLK_LOG_WARN("app", "super project {}: buy-out panel at ({}, {}) not drawn (background not saved)", project_,
                 panel_.x, panel_.y);
    // Without a saved background close() could not take the panel away again, so it is given up
    // altogether and draw_panel() skips it.
    panel_ = {};
  }
}

void SuperProjectWindow::label(WindowContext& ctx, Rect box, std::string_view de, std::string_view en) {
  ui::Desktop& desktop = ctx.desktop();
  ui::Canvas& canvas = desktop.canvas();
  const std::int32_t x = dx_ + box.x;
  canvas.box(x, box.y, x + box.w - 1, box.y + box.h - 1, kLabelFill);
  canvas.outline(x, box.y, x + box.w - 1, box.y + box.h - 1, kLabelFrame);
  const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
  if (font == nullptr) return;
  const std::string text = tools::ui_text(ctx, entry_->fmt_id, de, en);
  // Centres the text in the 256 pixel box at 8 pixels a character. "FINISHED ROUTE" has 14
  // characters, or 112 pixels, so it starts (256 - 112) / 2 = 72 pixels into the box.
  const std::int32_t tx = dx_ + 24 + (256 - 8 * static_cast<std::int32_t>(text.size())) / 2;
  ui::draw_text16(canvas, *font, text, tx, box.y + 4, 187, false);
}

void SuperProjectWindow::mark_direction(WindowContext& ctx, int flag) {
  // Two passes: the first unmarks both direction buttons, the second marks the chosen one. Marking
  // thus comes last, whatever order the hit entries have.
  for (const bool on : {false, true}) {
    for (const ui::HitEntry& e : window_.hits) {
      if (e.kind == 0 || (e.id != kDirLeft && e.id != kDirRight)) continue;
      // Flag 0 belongs to kDirLeft (1000) and flag 1 to kDirRight (1001).
      if (on && e.id != kDirLeft + flag) continue;
      tools::mark_box(ctx, {e.x1, e.y1, e.x2 - e.x1 + 1, e.y2 - e.y1 + 1}, on);
    }
  }
}

void SuperProjectWindow::draw_content(WindowContext& ctx) {
  // The record's numbers are about to replace any estimate on screen. If the old estimate were
  // kept, show_estimate() would take the same pick for already shown and not draw it.
  estimate_.reset();
  const sim::SuperProject* rec = record(ctx);
  if (rec == nullptr) return;
  const ui::CursorPause pause(ctx.desktop());
  if (rec->state == 1 || rec->state == 2) {
    const bool done = rec->state == 2;
    label(ctx, kLabelTop, done ? "FERTIGE STRECKE" : "GEPLANTE STRECKE", done ? "FINISHED ROUTE" : "PLANNED ROUTE");
    label(ctx, kLabelBottom, done ? "PROJEKT FERTIG" : "DERZEIT IN BAU",
          done ? "PROJECT COMPLETE" : "UNDER CONSTRUCTION");
  } else {
    mark_direction(ctx, rec->flag);
  }
  draw_numbers(ctx, *rec, stored_pick(ctx));
}

// `rec` need not be the game's record: show_estimate() passes a copy with estimated lines. `pick`
// must be the line these numbers belong to, since the panel works out its buy-out from it.
void SuperProjectWindow::draw_numbers(WindowContext& ctx, const sim::SuperProject& rec, const OptionalPick& pick) {
  ui::Desktop& desktop = ctx.desktop();
  const ui::CursorPause pause(desktop);
  const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
  if (font == nullptr) {
    VLK_LOG_ERROR("app", "super project window: ASC16L missing, cost lines not drawn");
    return;
  }
  const CostRules rules = cost_rules(ctx);
  const std::int32_t multiplier = sim::transport::project_multiplier(project_, rules.currency);
  ui::Canvas& canvas = desktop.canvas();
  for (std::size_t i = 0; i < rec.lines.size(); ++i) {
    const std::int64_t product =
        static_cast<std::int64_t>(sim::transport::project_line_value(rec.lines[i], rules.wide)) * multiplier;
    draw_grey_number(canvas, *font, static_cast<std::int32_t>(product), dx_ + kNumberX,
                     kNumberY + kNumberPitch * static_cast<std::int32_t>(i));
  }
  const std::int32_t total = sim::transport::project_total(project_, rec, rules.wide, rules.currency);
  draw_grey_number(canvas, *font, total, dx_ + kNumberX, kTotalY);
  draw_panel(ctx, rec, total, rules.wide, pick);
}

void SuperProjectWindow::draw_panel(WindowContext& ctx, const sim::SuperProject& rec, std::int32_t total, bool wide,
                                    const OptionalPick& pick) {
  ui::Desktop& desktop = ctx.desktop();
  const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
  if (panel_.w <= 0 || panel_.h <= 0 || rec.state != 0 || font == nullptr) return;
  std::int32_t buildings = 0;
  std::int32_t land = 0;
  std::int64_t buy_total = 0;
  bool bought = false;
  // Without a pick, or without a buy-out for it, the panel is still drawn, with zeros for
  // buildings and land, so old figures do not stay behind.
  if (pick) {
    if (const std::optional<sim::city::LineBuyOut> b = buy_out(ctx, *pick)) {
      buildings = b->buildings;
      land = b->land.price;
      buy_total = b->total;
      // Land alone counts as bought too, even if no building has to go.
      bought = !b->replaced.empty() || !b->land.cells.empty();
    }
  }
  const std::int64_t amount =
      sim::transport::project_charge(total, wide, bought, buy_total).value_or(static_cast<std::int64_t>(total) + buy_total);
  ui::Canvas& canvas = desktop.canvas();
  const std::int32_t x2 = panel_.x + panel_.w - 1;
  const std::int32_t y2 = panel_.y + panel_.h - 1;
  canvas.box(panel_.x, panel_.y, x2, y2, kLabelFill);
  canvas.outline(panel_.x, panel_.y, x2, y2, kLabelFrame);
  const std::int64_t id = entry_->fmt_id;
  const std::int32_t tx = panel_.x + 8;
  ui::draw_text16(canvas, *font, tools::ui_text(ctx, id, "ABLÖSE", "BUY-OUT"), tx, panel_.y + 6, 187, false);
  ui::draw_text16(canvas, *font, tools::ui_text(ctx, id, "GRUNDSTÜCKE", "LAND"), tx, panel_.y + 25, 187, false);
  ui::draw_text16(canvas, *font, tools::ui_text(ctx, id, "MIT ABLÖSE", "WITH BUY-OUT"), tx, panel_.y + 44, 187, false);
  draw_grey_number(canvas, *font, buildings, dx_ + kNumberX, panel_.y + 4);
  draw_grey_number(canvas, *font, land, dx_ + kNumberX, panel_.y + 23);
  draw_grey_number(canvas, *font, amount, dx_ + kNumberX, panel_.y + 42);
}

// Drawing and erasing are the same operation, as a second XOR brings the old pixel back: 10 ^ 144
// is 154, and 154 ^ 144 is 10 again. This holds only if nothing else has painted those pixels in
// between.
void SuperProjectWindow::xor_line(WindowContext& ctx, const ReducedLine& line) {
  render::Framebuffer8& fb = ctx.desktop().canvas().framebuffer();
  const Rect all{0, 0, fb.size().w, fb.size().h};
  walk_line(line, map_at(), [&](Point p) {
    // Pixels outside the framebuffer are skipped in both directions, so drawing and erasing still
    // match at the screen edge.
    if (all.contains(p)) fb.put(p, static_cast<std::uint8_t>(fb.at(p) ^ kHoverXor));
  });
}

void SuperProjectWindow::erase_hover(WindowContext& ctx) {
  if (!hover_) return;
  const ui::CursorPause pause(ctx.desktop());
  xor_line(ctx, *hover_);
  hover_.reset();
}

// `u` and `w` are reduced-map coordinates, not cells. The line is painted in a solid colour and
// cannot be undone like the hover line; it goes when the map is drawn afresh. A hover line must be
// erased before this call.
void SuperProjectWindow::draw_map_and_pick(WindowContext& ctx, int u, int w) {
  const sim::SuperProject* rec = record(ctx);
  if (rec == nullptr) return;
  ui::Desktop& desktop = ctx.desktop();
  const ui::CursorPause pause(desktop);
  try {
    tools::draw_route_map(ctx, map_at());
  } catch (const std::exception& e) {
    // A map that cannot be drawn is only logged; the picked line is still painted below.
    VLK_LOG_WARN("app", "super project: reduced map not drawn ({})", e.what());
  }
  const std::optional<ReducedLine> line = sim::transport::reduced_line(rec->flag, u, w);
  if (!line) return;
  render::Framebuffer8& fb = desktop.canvas().framebuffer();
  const Rect all{0, 0, fb.size().w, fb.size().h};
  walk_line(*line, map_at(), [&](Point p) {
    if (all.contains(p)) fb.put(p, kPickColour);
  });
}

void SuperProjectWindow::show_message(WindowContext& ctx, const sim::cmd::Result& r) {
  if (r.message_a != 0 || r.message_b != 0) ctx.message(r.message_a, r.message_b);
}

Step SuperProjectWindow::on_event(WindowContext& ctx, std::uint16_t code) {
  const sim::SuperProject* rec = record(ctx);
  // Once the project has been started, neither the direction nor the accept button has any effect.
  if (rec == nullptr || rec->state != 0) return Step::keep;
  std::optional<int> direction;
  if (ctx.super_project_map() && key_code_matches(KeyAction::super_project_turn, code)) {
    // Swaps the two directions: flag 0 becomes 1 and 1 becomes 0.
    direction = 1 - rec->flag;
  } else if (code == kDirLeft || code == kDirRight) {
    direction = code - kDirLeft;
  }
  if (direction) {
    // A turn sends -1 and 0 in place of a pick point.
    const sim::cmd::Result r = ctx.issue(sim::cmd::SuperProjectPick{project_, *direction, -1, 0, over(ctx)});
    if (r.reason == sim::cmd::Reason::none) {
      const ui::CursorPause pause(ctx.desktop());
      // The mark follows the record as it stands after the command, not the direction asked for.
      mark_direction(ctx, record(ctx)->flag);
    }
    return Step::keep;
  }
  if (code == kAccept) {
    const sim::cmd::Result r = ctx.issue(sim::cmd::SuperProjectStart{project_, over(ctx)});
    VLK_LOG_INFO("app", "super project {}: ACCEPT -> {} (amount {})", project_, sim::cmd::reason_name(r.reason),
                 r.amount);
    show_message(ctx, r);
    // The record has changed with the start, so the content is drawn from it anew; a refused start
    // leaves the picture alone.
    if (r.reason == sim::cmd::Reason::none) draw_content(ctx);
  }
  return Step::keep;
}

OptionalPick SuperProjectWindow::map_pick(WindowContext& ctx, int flag) const {
  const sim::transport::Network* net = ctx.network();
  if (net == nullptr) return std::nullopt;
  const std::optional<Point> cell = tools::map_cell_at(ctx, ctx.desktop().input().position(), kMapPickLevel);
  if (!cell) return std::nullopt;
  const std::optional<sim::transport::Cell> p = sim::transport::pick_through_cell(net->tables, flag, cell->x, cell->y);
  if (!p) return std::nullopt;
  return LinePick{flag, *p};
}

// Finds the line under the pointer, first on the reduced map and then through the main map. A new
// press picks it; otherwise it is only shown, as hover line, estimate and ghost.
void SuperProjectWindow::on_poll(WindowContext& ctx) {
  const ui::InputRouter& input = ctx.desktop().input();
  const bool down = input.left_down() || input.left_pressed_pending();
  // A press counts only on the change from up to down, so holding the button does not pick again
  // at each poll. was_down_ starts as true, so a button still held from opening the window picks
  // nothing.
  const bool press = down && !was_down_;
  was_down_ = down;
  const sim::SuperProject* rec = record(ctx);
  if (rec == nullptr) return;
  if (rec->state != 0) {
    show_ghosts(ctx, std::nullopt, std::nullopt);
    return;
  }
  const Point pointer = input.position();
  // Pointer position relative to the map's corner: a pointer at x = dx_ + 125 and y = 100 gives u
  // = 100 and w = 30.
  int u = pointer.x - dx_ - kMapAt.x;
  int w = pointer.y - kMapAt.y;
  std::optional<ReducedLine> line = sim::transport::reduced_line(rec->flag, u, w);
  bool from_map = false;
  // The main map is asked only when the pointer is off the window and panel, as the cells beneath
  // them are hidden.
  if (!line && ctx.super_project_map() && !covered().contains(pointer)) {
    if (const OptionalPick through = map_pick(ctx, rec->flag)) {
      u = through->p.x * 2;
      w = through->p.y;
      line = sim::transport::reduced_line(rec->flag, u, w);
      from_map = true;
    }
  }
  if (!line) {
    erase_hover(ctx);
    show_estimate(ctx, std::nullopt);
    show_ghosts(ctx, stored_pick(ctx), std::nullopt);
    return;
  }
  // The pick is taken from the start of the line, not from the pointer, and sx is halved to get
  // back to cells: a start at (40, 12) gives P (20, 12).
  const LinePick pick{rec->flag, {line->sx / 2, line->sy}};
  if (press) {
    // The hover line has to go before the map is redrawn. Erased afterwards, its XOR would leave a
    // line on the fresh map instead of removing one.
    erase_hover(ctx);
    draw_map_and_pick(ctx, u, w);
    const sim::cmd::Result r =
        ctx.issue(sim::cmd::SuperProjectPick{project_, rec->flag, pick.p.x, pick.p.y, over(ctx)});
    VLK_LOG_INFO("app", "super project {}: pick P ({}, {}) -> {} (total {})", project_, pick.p.x, pick.p.y,
                 sim::cmd::reason_name(r.reason), r.amount);
    show_message(ctx, r);
    // Only an accepted pick changes the numbers shown. The ghosts follow at the next poll, when
    // stored_pick() returns the new line.
    if (r.reason == sim::cmd::Reason::none) draw_content(ctx);
    return;
  }
  // The line is touched only when its start moves; redrawing it at each poll would make it
  // flicker.
  if (!hover_ || hover_->sx != line->sx || hover_->sy != line->sy) {
    const ui::CursorPause pause(ctx.desktop());
    if (hover_) xor_line(ctx, *hover_);
    xor_line(ctx, *line);
    hover_ = line;
  }
  // Estimates are for lines found through the main map. Over the reduced map the price lines stay
  // those of the record.
  show_estimate(ctx, from_map ? OptionalPick(pick) : std::nullopt);
  show_ghosts(ctx, stored_pick(ctx), pick);
}

void SuperProjectWindow::show_estimate(WindowContext& ctx, OptionalPick pick) {
  const sim::transport::Network* net = ctx.network();
  if (net == nullptr) pick.reset();
  if (pick) {
    const std::optional<sim::city::LineBuyOut> b = buy_out(ctx, *pick);
    int level = 0;
    // As with the ghosts, the level is looked for with the bought buildings cleared from a copy,
    // so they do not rule the line out.
    if (b && !b->replaced.empty()) {
      sim::transport::Network cleared = *net;
      sim::city::clear_bought(cleared.map, b->replaced);
      level = sim::transport::project_level(cleared, pick->flag, pick->p.x, pick->p.y + 6);
    } else {
      level = sim::transport::project_level(*net, pick->flag, pick->p.x, pick->p.y + 6);
    }
    // A negative level means there is no usable line here, and the record's numbers are shown
    // instead of an estimate.
    if (level < 0) pick.reset();
  }
  // Called at each poll, so an unchanged estimate must end here without drawing.
  if (pick == estimate_) return;
  estimate_ = pick;
  if (!pick) {
    draw_content(ctx);
    return;
  }
  const sim::SuperProject* rec = record(ctx);
  if (rec == nullptr) return;
  // Only the lines of a copy are replaced; the game's record keeps its own until a pick is
  // accepted.
  sim::SuperProject copy = *rec;
  const sim::transport::ProjectSurvey survey = sim::transport::project_survey(*net, pick->flag, pick->p.x, pick->p.y);
  // The lines are asked for in DM because draw_numbers() applies the multiplier of the game's
  // currency itself.
  copy.lines = sim::transport::project_cost(project_, survey, cost_rules(ctx).wide, sim::Currency::dm).lines;
  draw_numbers(ctx, copy, pick);
  VLK_LOG_TRACE("app", "super project {}: estimate for P ({}, {}) flag {}", project_, pick->p.x, pick->p.y,
                pick->flag);
}

// Takes things down in reverse: hover line and ghosts first, then the panel, whose background was
// saved after the window was drawn, and the window last.
void SuperProjectWindow::close(WindowContext& ctx) {
  erase_hover(ctx);
  show_ghosts(ctx, std::nullopt, std::nullopt);
  if (panel_.w > 0 && panel_.h > 0) {
    ui::Desktop& desktop = ctx.desktop();
    const ui::CursorPause pause(desktop);
    (void)desktop.stack().restore(desktop.canvas(), kPanelSaveId, panel_.x, panel_.y);
    panel_ = {};
  }
  close_fmt_windows(ctx);
}

}  // namespace super_project_window

// One factory serves both projects: the constructor takes project 1 for a row whose fmt_id is 56
// and project 0 for any other.
std::unique_ptr<GameWindow> super_project(const WindowEntry& row) {
  return std::make_unique<super_project_window::SuperProjectWindow>(row);
}

}  // namespace vlk::app::factory

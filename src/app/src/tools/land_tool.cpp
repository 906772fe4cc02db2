// The land tool: a click or a drag spans a rectangle of map cells whose land the company buys, or
// sells in remove mode. A press starts the rectangle; a release on another cell finishes it (a
// drag), and after a release on the start cell the next click finishes it (two clicks).
#include <vlk/app/tools/building_tools.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>

#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/city/land_tool.hpp>
#include <vlk/sim/city/trading.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/numbers.hpp>

namespace vlk::app::tools {
namespace {

using sim::cmd::Command;

// The x is relative to the window shift dx(), and the four rows are 19 pixels apart: 55, 74, 93
// and 112.
constexpr std::int32_t kCountX = 112;
constexpr std::int32_t kCountY = 55;
constexpr std::int32_t kCountWidth = 6;
// Distance between the ys of a screen cell and the map row, the same 6 that map_tool.cpp adds in
// cell_pixels and subtracts in cell_at.
constexpr std::int32_t kPlaneYShift = 6;

// The position of a screen cell along the two map axes.
struct Axes {
  std::int32_t u = 0;
  std::int32_t v = 0;
};

// Rows are staggered, so x moves half a cell per row. For cell (10, 4), t is 10, u is 10 + 10 - 5
// = 15 and v is 10 - 15 = -5.
Axes axes_of(ScreenCell c) {
  const std::int32_t t = c.ys + kPlaneYShift;
  const std::int32_t u = c.x + t - t / 2;
  return {u, t - u};
}

// Exact inverse of axes_of, because u + v gives back t and is halved with the same rounding: (15,
// -5) has the sum 10, so x is 15 - 5 = 10 and ys is 4.
ScreenCell cell_of(std::int32_t u, std::int32_t v) { return {u - ((u + v) - (u + v) / 2), u + v - kPlaneYShift}; }

// Moves between three states: no start_, a start_ with the button still down, and a start_ with
// released_ set, waiting for the second click.
class LandToolWindow final : public BuildToolWindow {
 public:
  explicit LandToolWindow(const WindowEntry& row) : BuildToolWindow(row, 2) {}

  bool placeable() const override { return true; }
  bool ctrl_switches_mode() const override { return true; }
  void draw_state(WindowContext& ctx) override;
  void on_button(WindowContext&, std::uint16_t id) override {
    VLK_LOG_TRACE("app", "land tool: button {:#x} ignored", id);
  }
  void on_level(WindowContext& ctx) override { drop(ctx); }
  // The mode decides between buying and selling, so an open rectangle is dropped and the cell
  // under the pointer is previewed anew.
  void on_mode(WindowContext& ctx) override {
    drop(ctx);
    on_cursor(ctx, cursor_cell());
  }
  void on_press(WindowContext& ctx, ScreenCell cell) override;
  void on_release(WindowContext& ctx, std::optional<ScreenCell> cell) override;
  void on_cursor(WindowContext& ctx, std::optional<ScreenCell> cell) override;

 private:
  Command command(WindowContext& ctx, ScreenCell from, ScreenCell to);
  void preview(WindowContext& ctx, ScreenCell c);
  void finish(WindowContext& ctx, ScreenCell cell);
  void drop(WindowContext& ctx);
  void draw_counts(WindowContext& ctx);

  std::optional<ScreenCell> start_;
  // Has a meaning only while start_ is set; drop, finish and a first press all clear it.
  bool released_ = false;
};

Command LandToolWindow::command(WindowContext& ctx, ScreenCell from, ScreenCell to) {
  const std::int32_t level = view_level(ctx);
  if (remove_mode()) return sim::cmd::LandSell{from.x, from.ys, to.x, to.ys, level};
  return sim::cmd::LandBuy{from.x, from.ys, to.x, to.ys, level};
}

// Without a start the hovered cell is both corners, so a rectangle of one cell is checked and
// outlined. With a start, lines replace the outline.
void LandToolWindow::preview(WindowContext& ctx, ScreenCell c) {
  const ScreenCell s = start_.value_or(c);
  const Axes as = axes_of(s);
  const Axes ac = axes_of(c);
  const std::vector<ScreenCell> cells = land_rectangle_cells(s, c);
  if (!start_) {
    show_lines(ctx, {});
    show_outline(ctx, cells);
  } else {
    show_outline(ctx, {});
    // The two missing corners mix the axes of the given ones: u of one with v of the other.
    show_lines(ctx, rectangle_pixels(ctx, {s, c, cell_of(as.u, ac.v), cell_of(ac.u, as.v)}));
  }
  const Command cmd = command(ctx, s, c);
  const sim::cmd::Result r = ctx.check(cmd);
  std::optional<std::int32_t> price;
  if (r.reason == sim::cmd::Reason::none && r.code >= 1) price = std::abs(r.amount);
  // Hovering in the classic interface shows another price than the check. When buying it comes
  // from land_hover_price, even if the check refused the cell.
  if (!start_ && !ctx.modern_ui()) {
    const sim::city::City* city = ctx.city_model();
    if (city != nullptr && !remove_mode()) {
      price = sim::city::land_hover_price(*city, c.x, c.ys, view_level(ctx));
    } else if (price) {
      // The division comes before the doubling, so the result is even: 100 gives 404 / 5 = 80,
      // then 160.
      price = static_cast<std::int32_t>((4u * static_cast<std::uint32_t>(*price) + 4u) / 5u * 2u);
    }
  }
  show_price_or_dash(ctx, price);
  // Has to follow show_outline, which forgets the ghost it finds.
  show_ghost(ctx, cmd, remove_mode(), cells);
}

void LandToolWindow::drop(WindowContext& ctx) {
  start_.reset();
  released_ = false;
  show_outline(ctx, {});
  show_lines(ctx, {});
}

// Needs start_ to be set, as both callers check. The command is made before the reset, and the
// reset comes before the preview, which then hovers again instead of spanning from the old corner.
void LandToolWindow::finish(WindowContext& ctx, ScreenCell cell) {
  const Command cmd = command(ctx, *start_, cell);
  start_.reset();
  released_ = false;
  if (build(ctx, cmd).reason == sim::cmd::Reason::none) draw_counts(ctx);
  if (cursor_cell()) {
    preview(ctx, *cursor_cell());
  } else {
    show_no_cell(ctx);
  }
}

void LandToolWindow::on_press(WindowContext& ctx, ScreenCell cell) {
  if (!start_) {
    start_ = cell;
    released_ = false;
    preview(ctx, cell);
    return;
  }
  // Until the release has been seen, another press does not count as the second click.
  if (!released_) return;
  finish(ctx, cell);
}

void LandToolWindow::on_release(WindowContext& ctx, std::optional<ScreenCell> cell) {
  if (!start_ || released_) return;
  // A release off the map has no cell and is handled like one on the start cell: the rectangle
  // stays open for a second click.
  if (cell && *cell != *start_) {
    finish(ctx, *cell);
    return;
  }
  released_ = true;
}

void LandToolWindow::on_cursor(WindowContext& ctx, std::optional<ScreenCell> cell) {
  if (cell) {
    // If the pointer leaves the map while a rectangle is open, neither branch runs and the last
    // preview stays visible.
    preview(ctx, *cell);
  } else if (!start_) {
    show_no_cell(ctx);
  }
}

void LandToolWindow::draw_state(WindowContext& ctx) {
  locate_price_box(ctx);
  mark_buttons(ctx, mode_button(), 0, 1);
  draw_counts(ctx);
  show_price_or_dash(ctx, std::nullopt);
}

void LandToolWindow::draw_counts(WindowContext& ctx) {
  const sim::city::City* city = ctx.city_model();
  ui::Desktop& desktop = ctx.desktop();
  const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
  if (city == nullptr || font == nullptr) return;
  const sim::city::LandOverview o = sim::city::land_overview(*city);
  const std::array<std::int32_t, 4> counts{o.own, o.open, o.hills, o.farmland};
  const ui::CursorPause pause(desktop);
  for (std::size_t i = 0; i < counts.size(); ++i) {
    ui::draw_number(desktop.canvas(), *font, counts[i], dx() + kCountX, kCountY + 19 * static_cast<std::int32_t>(i),
                    kCountWidth, ui::number_format::count, 14);
  }
}

}  // namespace

// Returns the border only, each cell once, whichever corners are given. A span of 3 by 3 gives 8
// cells, and equal corners give one.
std::vector<ScreenCell> land_rectangle_cells(ScreenCell start, ScreenCell end) {
  const Axes a = axes_of(start);
  const Axes b = axes_of(end);
  const std::int32_t u0 = std::min(a.u, b.u);
  const std::int32_t u1 = std::max(a.u, b.u);
  const std::int32_t v0 = std::min(a.v, b.v);
  const std::int32_t v1 = std::max(a.v, b.v);
  std::vector<ScreenCell> cells;
  for (std::int32_t u = u0; u <= u1; ++u) {
    for (std::int32_t v = v0; v <= v1; ++v) {
      if (u == u0 || u == u1 || v == v0 || v == v1) cells.push_back(cell_of(u, v));
    }
  }
  return cells;
}

std::unique_ptr<GameWindow> make_land_tool(const WindowEntry& row) { return std::make_unique<LandToolWindow>(row); }

}  // namespace vlk::app::tools

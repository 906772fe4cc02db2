// The track tools' window, build level and drag. A drag lays one straight run of track from its
// start cell: press and release on two cells, or press and release on one cell and press again on
// another. While it runs, every cursor step checks the run and shows its line, price and ghost.
// Slopes, whole-object removal and portals are in track_objects.cpp.
#include <vlk/app/tools/track_tools.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/system_services.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/commands/demolition_plan.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/route.hpp>
#include <vlk/sim/transport/track_drag.hpp>
#include <vlk/texts/texts.hpp>
#include <vlk/ui/canvas.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/fmt_renderer.hpp>

#include "draw_pause.hpp"

namespace vlk::app::tools {
namespace {

using render::Point;
using sim::cmd::Reason;

constexpr std::int32_t kPriceRowDy = 4;
constexpr std::uint16_t kFirstIcon = 1002;
constexpr std::int32_t kStripHitBase = 32;
constexpr std::uint16_t kStripDown = 1032;
constexpr std::uint16_t kStripReset = 1033;
constexpr std::uint16_t kStripUp = 1034;
constexpr std::uint32_t kStripWindowId = 900;
constexpr std::int32_t kStripGap = 2;
constexpr std::int32_t kStripHeight = 52;
constexpr std::int32_t kStripRowY = 27;
constexpr std::int32_t kStripButtonW = 24;
constexpr std::uint8_t kChosenFill = 203;
constexpr std::uint8_t kPlainFill = 191;
constexpr std::uint8_t kLabelInk = 187;
// Build step 0 corresponds to view level 3, so steps -3 to 8 cover levels 0 to 11.
constexpr std::int32_t kGroundLevel = 3;
constexpr std::int32_t kLowestBuildStep = -3;
constexpr std::int32_t kHighestBuildStep = 8;
constexpr std::int32_t kFirstHoverDir = 1;
constexpr int kSiteManager = 20;
constexpr int kTunnelAboveGround = 57;
constexpr int kStartPlatform = 78;
constexpr int kStartElevated = 79;

// Kept in a function-local static instead of the window, so the last variant and direction outlive
// a closed tool until reset_track_tool_memory. Rail and monorail share a variant slot but have
// separate directions.
struct Memory {
  std::array<std::int32_t, 4> variants{};  // rail (and monorail), road, tunnel, bridge
  std::array<std::int32_t, 5> dirs{kFirstHoverDir, kFirstHoverDir, kFirstHoverDir, kFirstHoverDir, kFirstHoverDir};
};

Memory& memory() {
  static Memory m;
  return m;
}

std::int32_t& variant_of(std::int32_t tool) {
  switch (tool) {
    case kRoadTool: return memory().variants[1];
    case kTunnelTool: return memory().variants[2];
    case kBridgeTool: return memory().variants[3];
    default: return memory().variants[0];
  }
}

std::int32_t& last_dir_of(std::int32_t tool) {
  switch (tool) {
    case kRoadTool: return memory().dirs[1];
    case kTunnelTool: return memory().dirs[2];
    case kBridgeTool: return memory().dirs[3];
    case kMonorailTool: return memory().dirs[4];
    default: return memory().dirs[0];
  }
}

bool is_track_tool(std::int32_t tool) {
  return tool == kRailTool || tool == kRoadTool || tool == kTunnelTool || tool == kBridgeTool || tool == kMonorailTool;
}

std::int32_t price_row_of(std::int32_t tool) {
  switch (tool) {
    case kTunnelTool:
    case kBridgeTool: return 198;
    case kMonorailTool: return 150;
    default: return 342;
  }
}

formats::FmtRecord strip_record(char type, std::vector<int> numbers, std::string text) {
  formats::FmtRecord r;
  r.type = type;
  r.kind = formats::fmt_kind_of(type);
  r.numbers = std::move(numbers);
  r.text = std::move(text);
  return r;
}

// Steps between two directions around the eight.
int turn_distance(int a, int b) {
  // The shorter way round counts: 7 and 0 differ by 7 but are one step apart.
  const int d = std::abs(a - b) % 8;
  return std::min(d, 8 - d);
}

}  // namespace

// Step -2 reads "L-2" and 3 reads "L03"; the remainders keep the label to three characters.
std::string step_label(std::int32_t step) {
  if (step < 0) return fmt::format("L-{}", -step % 10);
  return fmt::format("L{:02}", step % 100);
}

std::int32_t track_tool_variant(std::int32_t tool) { return variant_of(tool); }
std::int32_t track_tool_direction(std::int32_t tool) { return last_dir_of(tool); }

void reset_track_tool_memory() { memory() = Memory{}; }

TrackToolWindow::TrackToolWindow(const WindowEntry& entry) : MapToolWindow(entry) {
  set_price_box_y(price_row_of(tool()));
  set_price_cell(108, kPriceRowDy);
}

// ---------------------------------------------------------------------------------------------
// Window, strip and state

bool TrackToolWindow::has_build_level() const {
  // The tunnel tool is left out because its depth comes straight from the view level.
  return tool() == kRailTool || tool() == kRoadTool || tool() == kBridgeTool;
}

// True where a drag may use just the odd directions, those that follow the cell edges. For bridges
// this depends on the chosen variant.
bool TrackToolWindow::axis_only() const {
  return tool() == kTunnelTool || tool() == kRoadTool || (tool() == kBridgeTool && variant() == 1);
}

std::int32_t TrackToolWindow::icon_count() const {
  switch (tool()) {
    case kRailTool:
    case kRoadTool: return 5;
    case kTunnelTool:
    case kBridgeTool: return 2;
    default: return 1;
  }
}

std::int32_t TrackToolWindow::variant() const { return variant_of(tool()); }

std::int32_t TrackToolWindow::track_kind() const {
  using sim::transport::TrackTool;
  // The variant is added to the first enumerator of a pair, so rail must be directly followed by
  // its partner in TrackTool. Clamping to 0 or 1 keeps the sum inside that pair.
  const std::int32_t v = std::clamp(variant(), 0, 1);
  switch (tool()) {
    case kRoadTool: return static_cast<std::int32_t>(TrackTool::road);
    case kTunnelTool: return static_cast<std::int32_t>(TrackTool::tunnel_rail) + v;
    case kBridgeTool: return static_cast<std::int32_t>(TrackTool::bridge_rail) + v;
    case kMonorailTool: return static_cast<std::int32_t>(TrackTool::monorail);
    default: return static_cast<std::int32_t>(TrackTool::rail);
  }
}

ui::DrawnWindow TrackToolWindow::draw_window(WindowContext& ctx) {
  ui::DrawnWindow drawn = MapToolWindow::draw_window(ctx);
  // A zero width tells draw_build_step that there is no strip, so it has to be cleared before the
  // early return.
  strip_ = {};
  if (!ctx.modern_ui() || !has_build_level() || drawn.rect.w <= 0) return drawn;
  const int w = drawn.rect.w;
  strip_layout_ = formats::FmtWindow{};
  strip_layout_.id = kStripWindowId;
  strip_layout_.width = static_cast<std::uint32_t>(w);
  strip_layout_.height = static_cast<std::uint32_t>(kStripHeight);
  strip_layout_.records = {
      strip_record('D', {6, 5, w - 12, 20}, text(Text::build_level, ctx.language())),
      strip_record('C', {6, kStripRowY, kStripButtonW, 20}, "-"),
      strip_record('D', {32, kStripRowY, w - 64, 20}, ""),
      strip_record('M', {32, kStripRowY, w - 64, 20}, ""),
      strip_record('C', {w - 30, kStripRowY, kStripButtonW, 20}, "+"),
  };
  const ui::DrawnWindow strip =
      draw_fmt(ctx, strip_layout_, {drawn.rect.x, drawn.rect.y + drawn.rect.h + kStripGap}, kStripHitBase);
  strip_ = strip.rect;
  // The reported rectangle grows to take in the gap and the strip. window_size adds the same 54
  // pixels, and the two must stay in step.
  drawn.rect.h = strip_.y + strip_.h - drawn.rect.y;
  return drawn;
}

render::Size TrackToolWindow::window_size(WindowContext& ctx) {
  render::Size size = MapToolWindow::window_size(ctx);
  if (ctx.modern_ui() && has_build_level() && size.h > 0) size.h += kStripHeight + kStripGap;
  return size;
}

// A fresh drawing holds the icons unflipped. Keeping the old index would make tunnel_picture
// believe an icon is still mirrored.
void TrackToolWindow::on_window_drawn(WindowContext&) { mirrored_ = -1; }

void TrackToolWindow::mark_state(WindowContext& ctx) {
  mark_buttons(ctx, mode_button(), 0, 1);
  const auto chosen = static_cast<std::uint16_t>(kFirstIcon + variant());
  if (tool() == kTunnelTool || tool() == kBridgeTool) {
    mark_buttons(ctx, chosen, 2, 3);
  } else if (tool() == kRailTool || tool() == kRoadTool) {
    mark_buttons(ctx, chosen, 2, 6);
    // A slope has no price until the pointer is over a cell, so the dash stands in for it.
    if (slope_variant() > 0) show_price_dash(ctx, kSlopeLastCell, kSlopePriceWidth);
  }
}

void TrackToolWindow::draw_state(WindowContext& ctx) {
  mark_state(ctx);
  draw_build_step(ctx);
}

void TrackToolWindow::draw_build_step(WindowContext& ctx) {
  if (strip_.w <= 0) return;
  ui::Desktop& desktop = ctx.desktop();
  const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
  if (font == nullptr) return;
  const DrawPause pause(desktop);
  ui::Canvas& canvas = desktop.canvas();
  const std::int32_t w = strip_.w;
  canvas.box(strip_.x + 33, strip_.y + 28, strip_.x + w - 34, strip_.y + 45,
             build_step_ != 0 ? kChosenFill : kPlainFill);
  const std::string label = step_label(build_step_);
  const std::int32_t x = strip_.x + 33 + ui::FmtRenderer::centred_text_offset(w - 64, label.size());
  ui::draw_text16(canvas, *font, label, x, strip_.y + 31, kLabelInk, false);
}

void TrackToolWindow::on_button(WindowContext& ctx, std::uint16_t code) {
  if (code == kStripDown) {
    set_build_step(ctx, build_step_ - 1);
  } else if (code == kStripReset) {
    set_build_step(ctx, 0);
  } else if (code == kStripUp) {
    // The step is passed on unchecked, since set_build_step clamps it and ignores a press at
    // either limit.
    set_build_step(ctx, build_step_ + 1);
  } else if (code >= kFirstIcon && code < kFirstIcon + icon_count()) {
    choose_variant(ctx, code - kFirstIcon);
  } else {
    VLK_LOG_TRACE("app", "track tool {}: button {:#x} ignored", tool(), code);
  }
}

// The mirrored icon must be flipped back while mirrored_ still names the old variant's entry,
// before the buttons are marked anew. The axis chosen for a cell belongs to the old variant and
// goes too. The closing on_cursor rebuilds the preview with the new one.
void TrackToolWindow::choose_variant(WindowContext& ctx, std::int32_t n) {
  cancel(ctx);
  axis_override_.reset();
  axis_override_cell_.reset();
  if (mirrored_ >= 0) {
    flip_entry(ctx, mirrored_);
    mirrored_ = -1;
  }
  variant_of(tool()) = n;
  VLK_LOG_DEBUG("app", "track tool {}: variant {}", tool(), n);
  mark_state(ctx);
  draw_build_step(ctx);
  on_cursor(ctx, cursor_cell());
}

void TrackToolWindow::set_build_step(WindowContext& ctx, std::int32_t step) {
  if (!has_build_level()) return;
  step = std::clamp(step, tool() == kBridgeTool ? 0 : kLowestBuildStep, kHighestBuildStep);
  // Returning before cancel means that a press at the limit does not throw away a running drag.
  if (step == build_step_) return;
  cancel(ctx);
  const std::int32_t old = build_step_;
  build_step_ = step;
  const std::int32_t v = view_level(ctx);
  std::optional<std::int32_t> shown;
  // Below ground the view goes to exactly the build level; above ground it is raised only if it is
  // too low; step 0 brings back the saved view. From view 5, step 1 needs level 4 and moves
  // nothing, step 3 moves to 6 and saves 5, and step 0 returns to 5.
  if (step < 0) {
    shown = step + kGroundLevel;
  } else if (step > 0) {
    if (v < step + kGroundLevel) shown = step + kGroundLevel;
  } else if (view_before_) {
    shown = *view_before_;
  }
  VLK_LOG_INFO("app", "track tool {}: build level {} -> {} (view level {}{})", tool(), step_label(old),
               step_label(step), v, shown ? fmt::format(" -> {}", *shown) : std::string{});
  if (shown && *shown != v) {
    // Only the first move saves the level, so further steps do not replace the player's own view
    // with one set here.
    if (!view_before_) view_before_ = v;
    // on_level reads this flag to tell a view change made here from one made by the player.
    moving_view_ = true;
    set_view_level(ctx, *shown);
    moving_view_ = false;
  }
  // Cleared last, because the branch for step 0 above still needs the saved level.
  if (step == 0) view_before_.reset();
  draw_build_step(ctx);
  on_cursor(ctx, cursor_cell());
}

// Carries out what on_level noted: the player changed the view while building below ground. View 1
// becomes step -2, and view 3 or higher becomes step 0. The saved level is dropped, so close
// leaves the player's choice in place.
void TrackToolWindow::follow_view(WindowContext& ctx) {
  if (!follow_view_) return;
  follow_view_ = false;
  view_before_.reset();
  const std::int32_t v = view_level(ctx);
  build_step_ = v < kGroundLevel + 1 ? v - kGroundLevel : 0;
  VLK_LOG_DEBUG("app", "track tool {}: view level {} set by the player; build level {}", tool(), v,
                step_label(build_step_));
  draw_build_step(ctx);
}

// Returns the height relative to ground after the change, or nothing for a tool without one. A
// delta of 0 merely reads it. The tunnel tool moves the view itself.
std::optional<int> TrackToolWindow::step_build_height(WindowContext& ctx, int delta) {
  if (!ctx.modern_ui()) return std::nullopt;
  if (tool() == kTunnelTool) {
    if (delta != 0) set_view_level(ctx, view_level(ctx) + delta);
    return view_level(ctx) - kGroundLevel;
  }
  if (!has_build_level()) return std::nullopt;
  // A view change by the player that is still pending must be taken in first, or delta would be
  // added to an outdated step.
  follow_view(ctx);
  if (delta != 0) set_build_step(ctx, build_step_ + delta);
  return build_step_;
}

void TrackToolWindow::on_level(WindowContext& ctx) {
  cancel(ctx);
  // Only a step below ground is tied to an exact view level, so at other steps the view may change
  // without touching the build level. The work itself waits for follow_view.
  follow_view_ = !moving_view_ && build_step_ < 0;
}

// Ends a drag without building, and does no harm when none is running. It also clears the hover
// drawing, so choose_variant, set_build_step and on_mode call on_cursor afterwards.
void TrackToolWindow::cancel(WindowContext& ctx) {
  start_.reset();
  drag_axis_.reset();
  released_ = false;
  show_outline(ctx, {});
  show_lines(ctx, {});
}

void TrackToolWindow::on_mode(WindowContext& ctx) {
  cancel(ctx);
  on_cursor(ctx, cursor_cell());
}

void TrackToolWindow::close(WindowContext& ctx) {
  MapToolWindow::close(ctx);
  // A saved level means the tool itself moved the view, so the map window is put back to the level
  // it had before.
  if (view_before_) {
    const int window = ctx.pick_window();
    if (std::optional<WindowContext::MapViewSettings> s = ctx.map_view_settings(window)) {
      VLK_LOG_INFO("app", "track tool {}: closed at build level {}; view level {} -> {}", tool(),
                   step_label(build_step_), s->level, *view_before_);
      s->level = *view_before_;
      ctx.set_map_view_settings(window, *s);
    }
  }
  view_before_.reset();
}

// Keeps the tunnel icon in line with the direction about to be built: as drawn for axis 1,
// mirrored otherwise. mirrored_ holds the entry that is flipped on screen, or -1. Flipping twice
// restores the picture, so each flip has to be recorded there, and a change of entry undoes the
// old one first.
void TrackToolWindow::tunnel_picture(WindowContext& ctx, std::optional<ScreenCell> cell) {
  if (!ctx.modern_ui() || tool() != kTunnelTool) return;
  if (removing()) {
    if (mirrored_ >= 0) flip_entry(ctx, mirrored_);
    mirrored_ = -1;
    return;
  }
  int axis = 0;
  // During a drag the axis is the one preview last stored; while hovering it is the one the start
  // ghost uses. Opposite directions share an axis, so 5 counts as 1 and 7 as 3.
  if (start_) {
    axis = last_dir_of(kTunnelTool) % 4;
  } else if (cell) {
    axis = hover_dir(ctx, *cell) % 4;
  } else {
    return;
  }
  const int e = 2 + variant_of(kTunnelTool);
  if (mirrored_ < 0) {
    if (axis != 1) {
      flip_entry(ctx, e);
      mirrored_ = e;
    }
  } else if (axis == 1) {
    flip_entry(ctx, mirrored_);
    mirrored_ = -1;
  } else if (mirrored_ != e) {
    flip_entry(ctx, mirrored_);
    flip_entry(ctx, e);
    mirrored_ = e;
  }
}

// Mirrors the pixels on the canvas in place by swapping from both ends of each row: columns 10 to
// 13 swap 10 with 13 and 11 with 12. An odd middle column stays. The area is limited to the
// framebuffer, and an index without an entry does nothing.
void TrackToolWindow::flip_entry(WindowContext& ctx, int index) {
  if (tables_.empty() || index < 0 || static_cast<std::size_t>(index) >= tables_.front().size()) return;
  const ui::HitEntry& e = tables_.front()[static_cast<std::size_t>(index)];
  ui::Desktop& desktop = ctx.desktop();
  const DrawPause pause(desktop);
  render::Framebuffer8& fb = desktop.canvas().framebuffer();
  const render::Size size = fb.size();
  for (std::int32_t y = std::max(e.y1, 0); y <= e.y2 && y < size.h; ++y) {
    for (std::int32_t a = std::max(e.x1, 0), b = std::min(e.x2, size.w - 1); a < b; ++a, --b) {
      const std::uint8_t left = fb.at({a, y});
      fb.put({a, y}, fb.at({b, y}));
      fb.put({b, y}, left);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Drag, preview and commit

void TrackToolWindow::read_extras(WindowContext& ctx) {
  // view_ and connect_ are copies read by drag_command, slope_command and the removal lookups, so
  // events refresh them here first. Without system services, joining is off.
  view_ = view_level(ctx);
  SystemServices* services = ctx.system();
  connect_ = services != nullptr && services->settings().extras.auto_connect;
}

// Builds the command used for check, ghost and build alike, so the preview and the final drag
// cannot differ in how their fields are derived. It depends on view_, connect_, the build step and
// the drag axis at the time of the call.
sim::cmd::TrackDrag TrackToolWindow::drag_command(ScreenCell start, ScreenCell target, bool nearest) const {
  DragLine line = drag_line(start, target, axis_only(), nearest);
  const bool tunnel = tool() == kTunnelTool;
  // A tunnel drag without length is marked as having no direction, which preview and build_drag
  // test for.
  if (tunnel && line.steps == 0) line.dir = -1;
  if (nearest && drag_axis_ && line.dir != -1 && (tunnel || tool() == kBridgeTool)) {
    const int e = *drag_axis_ % 4;
    // An axis picked before the drag overrides the computed direction, keeping the end that is
    // nearer to it. With axis 1 and direction 6, 5 is one turn away and 1 is three, so 5 is used.
    // A tie keeps the lower end. The step count is unchanged.
    line.dir = turn_distance(line.dir, e + 4) < turn_distance(line.dir, e) ? e + 4 : e;
  }
  const bool remove = removing();
  sim::cmd::TrackDrag c;
  c.tool = track_kind();
  c.remove = remove ? 1 : 0;
  c.x = start.x;
  c.ys = start.ys;
  c.view_level = view_;
  c.tunnel_level = std::min(view_, kMaxTrackLevel);
  c.dir = line.dir;
  c.steps = line.steps;
  // Drags ask for joining when removing, the reverse of slope_command.
  c.connect = connect_ && remove ? 1 : 0;
  // Step 2 asks for level 5. At ground level, below it and when removing, -1 is sent and the view
  // level stands alone.
  c.height = has_build_level() && !remove && build_step_ > 0 ? build_step_ + kGroundLevel : -1;
  return c;
}

// Chooses the direction shown before a drag has one. An axis picked for this very cell wins;
// otherwise axes are tried from the last used one onwards, both ends each, and the first the game
// accepts is taken. From base 3 with odd directions only, the order is 3, 7, 1, 5. If none is
// accepted the base is returned.
std::int32_t TrackToolWindow::hover_dir(WindowContext& ctx, ScreenCell cell) {
  std::int32_t base = last_dir_of(tool());
  if (axis_only() && base % 2 == 0) base = kFirstHoverDir;
  const bool turning = tool() == kTunnelTool || tool() == kBridgeTool;
  if (!ctx.modern_ui() || !turning || removing()) return base;
  if (axis_override_ && axis_override_cell_ == cell) return *axis_override_;
  const bool odd_only = tool() == kTunnelTool || (tool() == kBridgeTool && variant() == 1);
  sim::cmd::TrackDrag probe = drag_command(cell, cell, false);
  probe.steps = 0;
  for (int k = 0; k < 4; ++k) {
    const int a = (base % 4 + k) % 4;
    if (odd_only && a % 2 == 0) continue;
    for (const int d : {a, a + 4}) {
      probe.dir = d;
      if (ctx.check(probe).reason == Reason::none) return d;
    }
  }
  return base;
}

// Turns the preview of a tunnel or bridge before a drag starts, and returns false when there is
// nothing to turn. Where only odd directions are allowed it switches between axes 1 and 3;
// otherwise it moves through all four, adding 3 to go back so that the remainder stays positive.
bool TrackToolWindow::cycle_variant(WindowContext& ctx, int delta) {
  const bool turning = tool() == kTunnelTool || tool() == kBridgeTool;
  if (!ctx.modern_ui() || !turning || start_ || removing() || !cursor_cell()) return false;
  const ScreenCell cell = *cursor_cell();
  const int current = axis_override_ && axis_override_cell_ == cell ? *axis_override_ % 4 : hover_dir(ctx, cell) % 4;
  int next = 0;
  if (tool() == kTunnelTool || variant() == 1) {
    next = current != 1 ? 1 : 3;
  } else {
    next = delta >= 0 ? (current + 1) % 4 : (current + 3) % 4;
  }
  axis_override_ = next;
  // The choice holds for this cell alone: cursor_body drops it once the pointer is elsewhere.
  axis_override_cell_ = cell;
  VLK_LOG_DEBUG("app", "track tool {}: preview axis {} -> {} at ({}, {})", tool(), current, next, cell.x, cell.ys);
  on_cursor(ctx, cell);
  return true;
}

void TrackToolWindow::on_cursor(WindowContext& ctx, std::optional<ScreenCell> cell) {
  // The build step has to be current before cursor_body builds commands from it. The tunnel
  // picture comes last because it relies on the direction and axis choice that cursor_body has
  // just updated.
  follow_view(ctx);
  cursor_body(ctx, cell);
  tunnel_picture(ctx, cell);
}

void TrackToolWindow::cursor_body(WindowContext& ctx, std::optional<ScreenCell> cell) {
  // If the release was never delivered, the mark is dropped here once the button is up, so it
  // cannot swallow a later click.
  if (skip_click_ && !ctx.desktop().input().left_down()) skip_click_ = false;
  read_extras(ctx);
  if (axis_override_ && axis_override_cell_ != cell) {
    axis_override_.reset();
    axis_override_cell_.reset();
  }
  if (start_) {
    // With the pointer off the map, a running drag keeps its last preview.
    if (cell) preview(ctx, *cell);
    return;
  }
  if (!cell) {
    show_outline(ctx, {});
    show_lines(ctx, {});
    if (slope_variant() > 0) show_price_dash(ctx, kSlopeLastCell, kSlopePriceWidth);
    return;
  }
  // Whole objects come before slopes, so a slope variant in remove mode takes the ramp under the
  // pointer if one is found and otherwise falls back to its own four cells.
  if (const std::optional<sim::cmd::DemolishPlan> plan = object_removal(ctx, *cell)) {
    show_object_removal(ctx, *plan, *cell);
    return;
  }
  if (slope_variant() > 0) {
    slope_hover(ctx, *cell);
    return;
  }
  show_outline(ctx, {});
  show_lines(ctx, {});
  if (removing()) {
    removal_ghost(ctx, *cell);
  } else {
    show_start_ghost(ctx, *cell);
  }
}

void TrackToolWindow::on_press(WindowContext& ctx, ScreenCell cell) {
  if (skip_click_) return;
  read_extras(ctx);
  if (!start_) {
    if (const std::optional<sim::cmd::DemolishPlan> plan = object_removal(ctx, cell)) {
      build(ctx, *plan->command);
      // The build may have changed what lies under the pointer, so the hover is worked out again
      // at once.
      on_cursor(ctx, cursor_cell());
      return;
    }
    if (slope_variant() > 0) {
      build(ctx, slope_command(cell));
      on_cursor(ctx, cursor_cell());
      return;
    }
  }
  if (start_) {
    // A second press ends a drag whose first click was released on its start cell. While the
    // button has not been released, another press is ignored.
    if (released_) commit(ctx, cell);
    return;
  }
  drag_axis_.reset();
  if (ctx.modern_ui() && (tool() == kTunnelTool || tool() == kBridgeTool) && !removing() && axis_override_ &&
      axis_override_cell_ == cell) {
    // Fixed for the whole drag, because the override itself is dropped as soon as the pointer
    // leaves the cell.
    drag_axis_ = *axis_override_ % 4;
  }
  start_ = cell;
  released_ = false;
  // preview leaves the price box alone for most refusals, so a dash is set first to remove an
  // older price.
  show_drag_dash(ctx);
  preview(ctx, cell);
}

void TrackToolWindow::on_release(WindowContext& ctx, std::optional<ScreenCell> cell) {
  // Swallows the release that belongs to a skipped press, and clears the mark with it.
  if (std::exchange(skip_click_, false)) return;
  if (!start_ || released_) return;
  if (cell && *cell != *start_) {
    commit(ctx, *cell);
    return;
  }
  // Released on the start cell or off the map: the drag stays open and waits for a second press.
  released_ = true;
}

void TrackToolWindow::preview(WindowContext& ctx, ScreenCell target) {
  view_ = view_level(ctx);
  const sim::cmd::TrackDrag drag = drag_command(*start_, target, ctx.modern_ui());
  // Remembered while dragging, so the next hover ghost and the tunnel icon start from this
  // direction.
  if (drag.dir >= 0) last_dir_of(tool()) = drag.dir;
  std::vector<ScreenCell> footprint{*start_};
  if (drag.dir >= 0) {
    // Includes the start cell, so a drag of 3 steps covers four cells.
    for (std::int32_t n = 1; n <= drag.steps; ++n) footprint.push_back(step(*start_, drag.dir, n));
  }
  const sim::cmd::Result r = ctx.check(drag);
  show_outline(ctx, {});
  // A direction without a track piece gets neither a line nor a price: nothing would be laid.
  const bool empty = lays_nothing(ctx, drag, r);
  std::vector<Point> line;
  if (tool() == kTunnelTool) {
    line = tunnel_line_pixels(ctx, drag);
  } else if (r.reason != Reason::start_refused && drag.dir != -1 && r.index >= 0 && !empty) {
    line = drag_line_pixels(ctx, *start_, footprint.back(), r.index, tool() == kRoadTool);
  }
  show_lines(ctx, std::move(line));
  // A drag that is merely too expensive still shows its price, and so does a tunnel whose start is
  // refused but priced. Other refusals leave the box as it was.
  if (empty) {
    show_drag_dash(ctx);
  } else if (r.reason == Reason::none || r.reason == Reason::cannot_afford ||
             (tool() == kTunnelTool && r.reason == Reason::start_refused && r.price > 0)) {
    show_price(ctx, r.price, kDragPriceWidth, std::nullopt);
  }
  // Back on the start cell there is no direction to draw, so the ghost falls back to the hover
  // direction. Removal keeps the plain command.
  if (drag.dir < 0 && !removing()) {
    show_start_ghost(ctx, *start_);
  } else {
    show_ghost(ctx, drag, removing(), footprint);
  }
}

// A tunnel's line comes from tunnel_preview, which gives both ends, and not from the drag's
// footprint. It is drawn for a refused extent as well.
std::vector<Point> TrackToolWindow::tunnel_line_pixels(WindowContext& ctx, const sim::cmd::TrackDrag& drag) const {
  const sim::transport::Network* net = ctx.network();
  if (net == nullptr) return {};
  if (view_ > kMaxTrackLevel && !sim::transport::flexible_tunnels_on(net->rules)) return {};
  sim::transport::DragRequest req;
  req.tool = static_cast<sim::transport::TrackTool>(drag.tool);
  req.remove = drag.remove != 0;
  req.x = drag.x;
  req.ys = drag.ys;
  req.view_level = drag.view_level;
  req.tunnel_level = drag.tunnel_level;
  req.dir = drag.dir;
  req.steps = drag.steps;
  req.connect = false;
  req.height = -1;
  const std::optional<sim::transport::TunnelPreview> p = sim::transport::tunnel_preview(*net, req);
  if (!p) return {};
  VLK_LOG_TRACE("app", "tunnel tool: line L {} from ({}, {}) to ({}, {}), extent {}", p->level, p->ahead.x, p->ahead.y,
                p->back.x, p->back.y, p->valid ? "valid" : "refused");
  // The ends are in map rows, so two rows per level are taken off to get screen rows: row 16 at
  // level 3 becomes 10.
  return drag_line_pixels(ctx, {p->ahead.x, p->ahead.y - 2 * p->level}, {p->back.x, p->back.y - 2 * p->level}, p->level,
                          false);
}

void TrackToolWindow::show_start_ghost(WindowContext& ctx, ScreenCell cell) {
  if (!ctx.ghost_preview()) return;
  // No ghost is shown where the rules would refuse the tunnel anyway, matching the test made in
  // tunnel_above_ground.
  if (tool() == kTunnelTool && view_ > kMaxTrackLevel) {
    const sim::transport::Network* net = ctx.network();
    if (net == nullptr || !sim::transport::flexible_tunnels_on(net->rules)) return;
  }
  sim::cmd::TrackDrag c = drag_command(cell, cell, false);
  // A drag onto its own cell has no useful direction, so the hover direction replaces it, with no
  // steps.
  c.dir = hover_dir(ctx, cell);
  c.steps = 0;
  show_ghost(ctx, c, false, {cell});
}

bool TrackToolWindow::tunnel_above_ground(WindowContext& ctx) const {
  if (view_ <= kMaxTrackLevel) return false;
  const sim::transport::Network* net = ctx.network();
  // Without a network the rules cannot be read, and the tunnel counts as refused.
  return net == nullptr || !sim::transport::flexible_tunnels_on(net->rules);
}

// Detects a drag that the game would accept, or refuse for its cost alone, although no track would
// result. The check's index is the level, and it also shifts the cells to their map rows. A single
// cell that already has track is enough to return false.
bool TrackToolWindow::lays_nothing(WindowContext& ctx, const sim::cmd::TrackDrag& drag,
                                   const sim::cmd::Result& checked) const {
  if (!ctx.modern_ui() || drag.remove != 0 || drag.dir < 0 || tool() == kTunnelTool) return false;
  if ((checked.reason != Reason::none && checked.reason != Reason::cannot_afford) || checked.index < 0) return false;
  const sim::transport::Network* net = ctx.network();
  if (net == nullptr) return false;
  const auto kind = static_cast<sim::transport::TrackTool>(drag.tool);
  if (sim::transport::straight_piece(net->tables, kind, drag.dir) != sim::transport::kNoSprite) return false;
  // Without a piece of its own the drag can only join track already on its cells.
  const ScreenCell start{drag.x, drag.ys};
  for (std::int32_t n = 0; n <= drag.steps; ++n) {
    const ScreenCell c = step(start, drag.dir, n);
    const int y = c.ys + 2 * checked.index;
    // The bounds are tested first so that the sprite lookup does not see a cell outside the map.
    if (sim::transport::MapLayers::inside(c.x, y) &&
        net->map.track_sprite(c.x, y, checked.index) != sim::transport::kNoSprite) {
      return false;
    }
  }
  return true;
}

// Handles two particular refusals and returns true once the tool's own text has been shown, so
// that build_drag does not add a second explanation. Other refusals return false and follow the
// normal path.
bool TrackToolWindow::explain_monorail_start(WindowContext& ctx, const sim::cmd::TrackDrag& drag) {
  const sim::cmd::Result r = ctx.check(drag);
  if (r.reason != Reason::start_refused || r.message_a != kSiteManager ||
      (r.message_b != kStartPlatform && r.message_b != kStartElevated)) {
    return false;
  }
  VLK_LOG_INFO("app", "monorail tool: start ({}, {}) refused ({:#x}, {:#x}); explained", drag.x, drag.ys, kSiteManager,
               r.message_b);
  const sim::transport::Network* net = ctx.network();
  const bool any = net != nullptr && sim::transport::monorail_any_platform_on(net->rules);
  ctx.own_message_as(kSiteManager, text(any ? Text::monorail_start_any : Text::monorail_start, ctx.language()));
  return true;
}

// The same test as for the monorail, limited to one of the two refusal numbers.
bool TrackToolWindow::explain_bridge_start(WindowContext& ctx, const sim::cmd::TrackDrag& drag) {
  const sim::cmd::Result r = ctx.check(drag);
  if (r.reason != Reason::start_refused || r.message_a != kSiteManager || r.message_b != kStartPlatform) {
    return false;
  }
  VLK_LOG_INFO("app", "bridge tool: start ({}, {}) at view level {} refused ({:#x}, {:#x}); explained", drag.x, drag.ys,
               drag.view_level, kSiteManager, kStartPlatform);
  ctx.own_message(text(Text::bridge_start, ctx.language()));
  return true;
}

void TrackToolWindow::commit(WindowContext& ctx, ScreenCell target) {
  view_ = view_level(ctx);
  // The start is copied and cleared before building, so the drag is over whatever the outcome, and
  // build_drag gets the copy.
  const ScreenCell s = *start_;
  start_.reset();
  released_ = false;
  show_drag_dash(ctx);
  const sim::cmd::TrackDrag drag = drag_command(s, target, ctx.modern_ui());
  // True means the portal question is open, and on_resume will refresh the cursor once it closes.
  if (build_drag(ctx, s, drag)) return;
  on_cursor(ctx, cursor_cell());
}

// Takes the cases in order of priority: nothing to build, tunnel above ground, portal removal, a
// refusal explained in the tool's own words, then the plain build. Returns true only if a portal
// question was opened.
bool TrackToolWindow::build_drag(WindowContext& ctx, ScreenCell start, const sim::cmd::TrackDrag& drag) {
  const bool building = !removing();
  // Tunnels are let through because drag_command gives a tunnel without length direction -1, and
  // that command is still sent.
  if (drag.dir < 0 && building && tool() != kTunnelTool) {
    VLK_LOG_DEBUG("app", "track tool {}: drag ended on its start cell; nothing to build", tool());
    return false;
  }
  if (tool() == kTunnelTool && tunnel_above_ground(ctx)) {
    VLK_LOG_INFO("app", "tunnel tool: view level {} is above ground; refused", view_);
    ctx.message(kSiteManager, kTunnelAboveGround);
    return false;
  }
  // Looks at the start cell alone, so in remove mode a rail drag that begins on a portal takes the
  // portal and not the track along the drag.
  if (const std::optional<sim::cmd::PortalBuild> portal = portal_removal(ctx, start)) {
    build(ctx, *portal);
    return false;
  }
  bool explained = building && ctx.modern_rules() &&
                   ((tool() == kMonorailTool && explain_monorail_start(ctx, drag)) ||
                    (tool() == kBridgeTool && explain_bridge_start(ctx, drag)));
  // Skipped once a start refusal has been explained, which keeps the player from getting two
  // messages for one drag.
  if (!explained && lays_nothing(ctx, drag, ctx.check(drag))) {
    VLK_LOG_INFO("app", "track tool {}: no track piece runs in direction {}; nothing laid, explained", tool(),
                 drag.dir);
    ctx.own_message(text(Text::ghost_refused, ctx.language()) + " " + text(Text::track_no_piece, ctx.language()));
    explained = true;
  }
  if (explained) {
    // The tool's own words stand for the game's message, and the drag still goes to the game,
    // which refuses it or lays and books nothing: like every drag it sets the tool variant back,
    // from which a later station expansion takes the axis of the land it prices.
    const sim::cmd::Result r = ctx.issue(drag);
    VLK_LOG_DEBUG("app", "track tool {}: explained drag issued -> {} (code {})", tool(), sim::cmd::reason_name(r.reason),
                  r.code);
    return false;
  }
  const sim::cmd::Result r = build(ctx, drag);
  // The short circuit matters: without a successful build the result's index is not a level where
  // track was laid, and no portal may be offered.
  return r.reason == Reason::none && offer_portal(ctx, drag, r);
}

}  // namespace vlk::app::tools

namespace vlk::app::factory {

std::unique_ptr<GameWindow> track_tools(const WindowEntry& row) {
  // The tool number is the row's event less 256. Rows for tools outside this group go on to
  // tool_session.
  if (tools::is_track_tool(static_cast<std::int32_t>(row.event) - 256)) {
    return std::make_unique<tools::TrackToolWindow>(row);
  }
  return tool_session(row);
}

}  // namespace vlk::app::factory

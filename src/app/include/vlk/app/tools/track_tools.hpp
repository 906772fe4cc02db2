#pragma once
// The five track tools (rail, road, tunnel, bridge, monorail): one map tool class that lays and
// removes straight runs of track by dragging, slopes by one click, whole tunnels, bridges and
// ramps in remove mode, and map-edge portals. The Modern presentation adds a build-level strip
// under the rail, road and bridge windows, turns the tunnel and bridge start towards an
// orientation the game accepts, and offers a portal to the outside after a rail drag that
// reaches the map edge. The factory lives with the registry's other factories
// (`factory::track_tools`).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <vlk/app/tools/map_tool.hpp>
#include <vlk/formats/texts.hpp>
#include <vlk/sim/transport/portals.hpp>

namespace vlk::app::tools {

inline constexpr std::int32_t kRailTool = 0;
inline constexpr std::int32_t kRoadTool = 5;
inline constexpr std::int32_t kTunnelTool = 20;
inline constexpr std::int32_t kBridgeTool = 21;
inline constexpr std::int32_t kMonorailTool = 24;
// The highest level that track is built on.
inline constexpr std::int32_t kMaxTrackLevel = 11;
// Prices of drags: 11 digit cells ending at the price row's default last cell; of slopes: 10
// cells ending at x 104.
inline constexpr std::int32_t kDragPriceWidth = 11;
inline constexpr std::int32_t kSlopePriceWidth = 10;
inline constexpr std::int32_t kSlopeLastCell = 104;

// "L-3", "L00", "L08": the label of a build level relative to the ground.
std::string step_label(std::int32_t step);
// The variant a tool's next window starts with, and the direction of its last drag; both last for
// the program run. The monorail shares the rail tool's variant.
std::int32_t track_tool_variant(std::int32_t tool);
std::int32_t track_tool_direction(std::int32_t tool);
// Every variant back to 0 and every direction back to 1.
void reset_track_tool_memory();

class TrackToolWindow final : public MapToolWindow {
 public:
  explicit TrackToolWindow(const WindowEntry& entry);

  Step on_resume(WindowContext& ctx) override;
  void close(WindowContext& ctx) override;

  ui::DrawnWindow draw_window(WindowContext& ctx) override;
  bool placeable() const override { return true; }
  render::Size window_size(WindowContext& ctx) override;
  bool cycle_variant(WindowContext& ctx, int delta) override;
  std::optional<int> step_build_height(WindowContext& ctx, int delta) override;
  void on_level(WindowContext& ctx) override;
  void on_window_drawn(WindowContext& ctx) override;
  void draw_state(WindowContext& ctx) override;
  void on_button(WindowContext& ctx, std::uint16_t code) override;
  void on_mode(WindowContext& ctx) override;
  void on_press(WindowContext& ctx, ScreenCell cell) override;
  void on_release(WindowContext& ctx, std::optional<ScreenCell> cell) override;
  void on_cursor(WindowContext& ctx, std::optional<ScreenCell> cell) override;
  bool drag_follows_mouse() const override { return start_.has_value(); }
  bool ctrl_removes() const override { return true; }
  bool hover_removal_allowed() const override { return !start_.has_value(); }

  // The build level relative to the ground (-3..8) and its strip; an empty rectangle without one.
  std::int32_t build_step() const { return build_step_; }
  const render::Rect& strip() const { return strip_; }
  // The start cell of the drag in progress, and whether its button went up on that cell.
  const std::optional<ScreenCell>& drag_start() const { return start_; }
  bool released() const { return released_; }
  // The hit entry whose picture shows mirrored; -1 for none.
  int mirrored() const { return mirrored_; }
  const std::optional<int>& preview_axis() const { return axis_override_; }
  const std::optional<sim::transport::PortalSite>& portal_site() const { return portal_site_; }

  // The view level and the auto-connect setting, as the commands below read them.
  void read_extras(WindowContext& ctx);
  // The kind of track built (`TrackTool` value) and the chosen variant.
  std::int32_t track_kind() const;
  std::int32_t variant() const;
  // The drag from start towards target as a player command.
  sim::cmd::TrackDrag drag_command(ScreenCell start, ScreenCell target, bool nearest) const;
  // The direction a piece would take at a cell before any drag.
  std::int32_t hover_dir(WindowContext& ctx, ScreenCell cell);
  // The slope variant (1..4) of the rail and road tools, else 0; its four cells and command.
  std::int32_t slope_variant() const;
  std::vector<ScreenCell> slope_cells(ScreenCell cell) const;
  sim::cmd::TrackSlope slope_command(ScreenCell cell) const;
  // The removal of the whole tunnel, bridge or ramp under a cell in remove mode.
  std::optional<sim::cmd::DemolishPlan> object_removal(WindowContext& ctx, ScreenCell cell) const;
  // The removal of the map-edge portal under a cell (rail tool, remove mode).
  std::optional<sim::cmd::PortalBuild> portal_removal(WindowContext& ctx, ScreenCell cell) const;

 private:
  bool has_build_level() const;
  bool axis_only() const;
  bool removing() const { return remove_mode(); }
  std::int32_t icon_count() const;
  void choose_variant(WindowContext& ctx, std::int32_t n);
  void mark_state(WindowContext& ctx);
  void draw_build_step(WindowContext& ctx);
  void set_build_step(WindowContext& ctx, std::int32_t step);
  void follow_view(WindowContext& ctx);
  void cancel(WindowContext& ctx);
  void tunnel_picture(WindowContext& ctx, std::optional<ScreenCell> cell);
  void flip_entry(WindowContext& ctx, int index);
  void cursor_body(WindowContext& ctx, std::optional<ScreenCell> cell);
  void preview(WindowContext& ctx, ScreenCell target);
  void commit(WindowContext& ctx, ScreenCell target);
  // Builds, refuses or explains the committed drag; true when the portal question opened.
  bool build_drag(WindowContext& ctx, ScreenCell start, const sim::cmd::TrackDrag& drag);
  std::vector<render::Point> tunnel_line_pixels(WindowContext& ctx, const sim::cmd::TrackDrag& drag) const;
  void show_start_ghost(WindowContext& ctx, ScreenCell cell);
  void show_drag_dash(WindowContext& ctx) { show_price_dash(ctx, 108, 11); }
  bool tunnel_above_ground(WindowContext& ctx) const;
  // Modern: a building drag whose start the game accepts (`checked` is its check), in a direction
  // for which the tool has no track piece, over cells that hold no track at its level: it would
  // pass over every one of them.
  bool lays_nothing(WindowContext& ctx, const sim::cmd::TrackDrag& drag, const sim::cmd::Result& checked) const;
  bool explain_monorail_start(WindowContext& ctx, const sim::cmd::TrackDrag& drag);
  bool explain_bridge_start(WindowContext& ctx, const sim::cmd::TrackDrag& drag);
  void show_object_removal(WindowContext& ctx, const sim::cmd::DemolishPlan& plan, ScreenCell cell);
  void slope_hover(WindowContext& ctx, ScreenCell cell);
  void removal_ghost(WindowContext& ctx, ScreenCell cell);
  bool offer_portal(WindowContext& ctx, const sim::cmd::TrackDrag& drag, const sim::cmd::Result& built);

  std::optional<ScreenCell> start_;
  std::optional<int> axis_override_;
  std::optional<ScreenCell> axis_override_cell_;
  std::optional<int> drag_axis_;
  int mirrored_ = -1;
  bool released_ = false;
  bool skip_click_ = false;
  std::optional<sim::transport::PortalSite> portal_site_;
  std::shared_ptr<bool> portal_yes_ = std::make_shared<bool>(false);
  std::int32_t view_ = kDeepestLevel;
  bool connect_ = false;
  std::int32_t build_step_ = 0;
  std::optional<std::int32_t> view_before_;
  bool moving_view_ = false;
  bool follow_view_ = false;
  render::Rect strip_{};
  // The strip's window record; the drawn window's cached pictures key on it, so it stays here.
  formats::FmtWindow strip_layout_;
};

}  // namespace vlk::app::tools

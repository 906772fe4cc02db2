#pragma once
// The window of a super project (project 0: the high-speed railway, project 1: the suspended
// railway). Before the project starts the player turns its direction, picks its line on the
// window's reduced map (or through a cell of the main map), sees the price lines of the picked
// line and of the line under the pointer, the buy-out of buildings in a panel below the window
// and ghosts of both lines on the main map, and accepts it. Once started or finished the window
// shows labels. Defined in super_project_window.cpp and (the ghosts) super_project_ghosts.cpp.
#include <cstdint>
#include <optional>
#include <string_view>

#include <vlk/app/tools/ghost.hpp>
#include <vlk/app/windows/game_window.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/sim/city/land_tool.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport/super_projects.hpp>
#include <vlk/ui/fmt_renderer.hpp>

namespace vlk::app::factory::super_project_window {

// A picked line: the direction flag and the pick point P as the simulation numbers it.
struct LinePick {
  int flag = 0;
  sim::transport::Cell p;
  bool operator==(const LinePick&) const = default;
};
using OptionalPick = std::optional<LinePick>;

inline constexpr render::Point kMapAt{25, 70};
inline constexpr std::uint16_t kDirLeft = 1000;
inline constexpr std::uint16_t kDirRight = 1001;
inline constexpr std::uint16_t kAccept = 1002;
inline constexpr std::uint8_t kHoverXor = 144;
inline constexpr std::uint8_t kPickColour = 183;
inline constexpr std::int32_t kNumberX = 264;
inline constexpr std::int32_t kNumberY = 219;
inline constexpr std::int32_t kNumberPitch = 19;
inline constexpr std::int32_t kTotalY = 315;
inline constexpr std::int32_t kNumberCells = 13;
inline constexpr render::Rect kLabelTop{24, 49, 256, 20};
inline constexpr render::Rect kLabelBottom{24, 331, 256, 20};
inline constexpr std::uint8_t kLabelFill = 191;
inline constexpr std::uint8_t kLabelFrame = 11;
inline constexpr std::int32_t kMapPickLevel = 4;
inline constexpr std::int32_t kPanelRows = 3;
inline constexpr std::int32_t kPanelH = 63;
inline constexpr std::int32_t kPanelSaveId = 21328;

class SuperProjectWindow : public GameWindow {
 public:
  explicit SuperProjectWindow(const WindowEntry& row) : entry_(&row), project_(row.fmt_id == 56 ? 1 : 0) {}

  Step open(WindowContext& ctx) override;
  Step on_event(WindowContext& ctx, std::uint16_t code) override;
  void on_poll(WindowContext& ctx) override;
  void close(WindowContext& ctx) override;
  bool passes_menu_clicks() const override { return dx_ > 0; }

 private:
  render::Point map_at() const { return {dx_ + kMapAt.x, kMapAt.y}; }
  // The game state's record of the project; null without a game.
  const sim::SuperProject* record(WindowContext& ctx) const;
  std::int32_t over(WindowContext& ctx) const;
  render::Rect covered() const;
  std::optional<sim::city::LineBuyOut> buy_out(WindowContext& ctx, const LinePick& pick) const;
  void open_panel(WindowContext& ctx, const sim::SuperProject& rec);
  void draw_panel(WindowContext& ctx, const sim::SuperProject& rec, std::int32_t total, bool wide,
                  const OptionalPick& pick);
  OptionalPick map_pick(WindowContext& ctx, int flag) const;
  OptionalPick stored_pick(WindowContext& ctx) const;
  void show_estimate(WindowContext& ctx, OptionalPick pick);
  void show_message(WindowContext& ctx, const sim::cmd::Result& r);
  void xor_line(WindowContext& ctx, const sim::transport::ReducedLine& line);
  void erase_hover(WindowContext& ctx);
  void draw_map_and_pick(WindowContext& ctx, int u, int w);
  void mark_direction(WindowContext& ctx, int flag);
  void label(WindowContext& ctx, render::Rect box, std::string_view de, std::string_view en);
  void draw_content(WindowContext& ctx);
  void draw_numbers(WindowContext& ctx, const sim::SuperProject& rec, const OptionalPick& pick);
  // Ghosts.
  void show_ghosts(WindowContext& ctx, OptionalPick chosen, OptionalPick hovered);
  std::optional<tools::GhostPlan> plan_ghost(WindowContext& ctx, const LinePick& pick, bool faint) const;

  const WindowEntry* entry_;
  int project_;
  ui::DrawnWindow window_;
  std::int32_t dx_ = 0;
  std::optional<sim::transport::ReducedLine> hover_;
  bool was_down_ = true;
  tools::GhostOverlay ghost_;
  tools::GhostOverlay hover_ghost_;
  OptionalPick chosen_pick_;
  OptionalPick ghost_pick_;
  render::Rect panel_{};
  OptionalPick estimate_;
};

}  // namespace vlk::app::factory::super_project_window

#pragma once
// The base of every map tool: a small window of the game's window table at the top left, and the
// map view as its working surface. The base follows the cell under the pointer, takes presses and
// releases on the map, the remove key, the variant and level keys and the side panels' codes, and
// keeps the outline and drag lines on the canvas; the tools fill in the hooks.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/app/tools/ghost.hpp>
#include <vlk/app/tools/tool_geometry.hpp>
#include <vlk/app/windows/game_window.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/render/ghost.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/commands/demolition_plan.hpp>
#include <vlk/sim/commands/execute.hpp>
#include <vlk/texts/texts.hpp>

namespace vlk::app::tools {

inline constexpr std::int32_t kToolCount = 28;
// The view level assumed when no map view exists.
inline constexpr std::int32_t kDeepestLevel = 15;

// The build-or-remove flag of tool k, k forced into 0..27; it outlives the tool windows.
bool& tool_mode(std::int32_t k);
void reset_tool_modes();

// The size of window `id` of the window table; 0 x 0 without a table or for an unknown window.
render::Size fmt_window_size(WindowContext& ctx, std::uint32_t id);
// The x of a tool window placed right of the main menu; 16 when it would not fit.
std::int32_t better_menus_x(std::int32_t menu_right, std::int32_t width, std::int32_t height, render::Size screen,
                            render::Rect view);
// The screen cells of a removal plan's map cells, lifted by its level.
std::vector<ScreenCell> plan_cells(const sim::cmd::DemolishPlan& plan);
// Where a tool window of `size` is drawn.
render::Point window_origin(WindowContext& ctx, render::Size size);
// Draws the route map of the running game's map data, coloured by the game tables' satellite
// tables, with its top-left corner at `at`. False, with nothing drawn, without game tables or a
// game session; throws what building the map data or the satellite map throws.
bool draw_route_map(WindowContext& ctx, render::Point at);

class MapToolWindow : public GameWindow {
 public:
  explicit MapToolWindow(const WindowEntry& entry);

  Step open(WindowContext& ctx) override;
  Step on_event(WindowContext& ctx, std::uint16_t code) override;
  std::optional<int> on_level_wheel(WindowContext& ctx, int direction) override;
  std::optional<int> on_build_height(WindowContext& ctx, int direction) override;
  void on_poll(WindowContext& ctx) override;
  void close(WindowContext& ctx) override;
  bool report_on_press() const override { return false; }
  bool passes_menu_clicks() const override { return dx_ > 0; }
  bool passes_panel_events() const override { return true; }
  void panel_event(WindowContext& ctx, std::uint16_t code) override;
  void on_pick_view_changed(WindowContext& ctx) override;
  bool follows_pick_view() const override { return true; }

  // Hooks of the tools.
  virtual ui::DrawnWindow draw_window(WindowContext& ctx);
  virtual bool placeable() const { return false; }
  virtual render::Size window_size(WindowContext& ctx) { return fmt_window_size(ctx, window_id_); }
  virtual bool cycle_variant(WindowContext& ctx, int step);
  virtual std::optional<int> step_build_height(WindowContext& ctx, int step);
  virtual void on_level(WindowContext& ctx);
  virtual void on_window_drawn(WindowContext& ctx);
  virtual void draw_state(WindowContext& ctx) = 0;
  virtual void on_button(WindowContext& ctx, std::uint16_t code) = 0;
  virtual void on_ctrl(WindowContext& ctx, bool held, std::optional<ScreenCell> cell);
  virtual void on_mode(WindowContext& ctx);
  virtual void on_press(WindowContext& ctx, ScreenCell cell) = 0;
  virtual void on_release(WindowContext& ctx, std::optional<ScreenCell> cell);
  virtual void on_cursor(WindowContext& ctx, std::optional<ScreenCell> cell) = 0;
  virtual bool drag_follows_mouse() const { return false; }
  virtual bool ctrl_removes() const { return false; }
  virtual bool ctrl_switches_mode() const { return ctrl_removes(); }
  virtual bool supports_build_over() const { return false; }
  virtual bool hover_removal_allowed() const { return true; }
  virtual void show_removal_price(WindowContext& ctx, std::optional<std::int32_t> price);

  std::int32_t tool() const { return tool_; }
  std::int32_t dx() const { return dx_; }
  render::Point origin() const { return {16 + dx_, 16}; }
  const render::Rect& window_rect() const { return window_rect_; }
  const std::optional<ScreenCell>& cursor_cell() const { return cursor_; }
  bool remove_mode() const { return tool_mode(tool_) || remove_held_; }
  std::uint16_t mode_button() const {
    return tool_mode(tool_) ? std::uint16_t{1001} : static_cast<std::uint16_t>(1000 + (remove_held_ ? 1 : 0));
  }
  std::int32_t price_box_y() const { return price_box_y_; }
  void set_price_box_y(std::int32_t y) { price_box_y_ = y; }
  void set_price_cell(std::int32_t x, std::int32_t dy) {
    price_x_ = x;
    price_dy_ = dy;
  }
  void set_green_removal(bool on) { green_removal_ = on; }
  bool pressed() const { return pressed_; }
  bool button_held() const { return button_held_; }
  const std::vector<render::Point>& outline() const { return outline_; }
  const std::vector<render::Point>& lines() const { return lines_; }
  // The ghost of the planned construction under the pointer.
  const GhostOverlay& ghost() const { return ghost_; }

  // Window life.
  bool build_window(WindowContext& ctx);
  void redo_window(WindowContext& ctx);
  void release_window(WindowContext& ctx);

  // View level.
  std::int32_t view_level(WindowContext& ctx) const;
  bool set_view_level(WindowContext& ctx, std::int32_t target);
  bool step_level(WindowContext& ctx, int direction);

  // Picking.
  render::Rect view_clip(WindowContext& ctx) const;
  render::Rect map_clip(WindowContext& ctx) const;
  std::vector<render::Rect> covered_rects(WindowContext& ctx) const;
  std::vector<render::Rect> pick_rects(WindowContext& ctx) const;
  bool in_pick_area(WindowContext& ctx, render::Point p) const;
  void drop_covered(WindowContext& ctx, std::vector<render::Point>& points) const;
  std::optional<ScreenCell> cell_at(WindowContext& ctx, render::Point p) const;

  // Outlines and lines.
  std::vector<render::Point> cell_pixels(WindowContext& ctx, const std::vector<ScreenCell>& cells, bool fill,
                                         std::optional<render::Rect> clip) const;
  std::vector<render::Point> drag_line_pixels(WindowContext& ctx, ScreenCell start, ScreenCell end,
                                              std::int32_t level, bool road) const;
  std::vector<render::Point> rectangle_pixels(WindowContext& ctx, const std::array<ScreenCell, 4>& corners) const;
  void show_outline(WindowContext& ctx, const std::vector<ScreenCell>& cells);
  void hide_outline(WindowContext& ctx) { show_outline(ctx, {}); }
  void show_lines(WindowContext& ctx, std::vector<render::Point> points);
  void xor_outline(WindowContext& ctx);
  void xor_lines(WindowContext& ctx) const;

  // Commands.
  sim::cmd::Result build(WindowContext& ctx, const sim::cmd::Command& command);
  // A click where nothing can be built and the original has no message for: the Modern interface
  // says so ("NOT POSSIBLE HERE."), as its ghost preview shows it, followed by `why` where the
  // tool knows the reason; Classic stays silent.
  void say_not_possible(WindowContext& ctx, const sim::cmd::Result& refused,
                        std::optional<Text> why = std::nullopt) const;
  // The same with the reason as a ready text in the player's language; `reason` names it in the log.
  void say_not_possible_text(WindowContext& ctx, const sim::cmd::Result& refused, std::string_view reason,
                             const std::string& why) const;
  void show_ghost(WindowContext& ctx, const sim::cmd::Command& command, bool remove,
                  const std::vector<ScreenCell>& footprint);
  void show_reservations(WindowContext& ctx);
  sim::cmd::DemolishPlan removal_plan(WindowContext& ctx, ScreenCell cell, sim::cmd::DemolishScope scope) const;
  std::optional<sim::cmd::DemolishPlan> category_removal(WindowContext& ctx, ScreenCell cell) const;
  bool hover_removal_applies(WindowContext& ctx) const;
  void update_cursor(WindowContext& ctx, std::optional<ScreenCell> cell);
  bool right_click_removal(WindowContext& ctx);
  void show_price(WindowContext& ctx, std::int32_t value, std::int32_t width, std::optional<std::int32_t> last_cell);
  void show_price_dash(WindowContext& ctx, std::int32_t last_cell, std::int32_t cells);
  const std::optional<sim::cmd::DemolishPlan>& hover() const { return hover_; }
  void mark_buttons(WindowContext& ctx, std::uint16_t selected, std::size_t first, std::size_t last);

 private:
  void clear_marks(WindowContext& ctx);
  render::Point pointer(WindowContext& ctx) const;

  std::int32_t tool_ = 0;
  std::uint32_t window_id_ = 0;
  render::Rect window_rect_{};
  std::int32_t dx_ = 0;
  std::int32_t price_box_y_ = -1;
  std::int32_t price_x_ = 108;
  std::int32_t price_dy_ = 2;
  std::optional<ScreenCell> cursor_;
  bool build_over_ = false;
  bool remove_held_ = false;
  bool ctrl_seen_ = false;
  bool refresh_ = false;
  std::optional<sim::cmd::DemolishPlan> hover_;
  bool green_removal_ = false;
  bool dialog_pending_ = false;
  bool pressed_ = false;
  bool button_held_ = false;
  std::vector<render::Point> outline_;
  std::vector<render::Point> lines_;
  render::SavedPixels outline_saved_;
  GhostOverlay ghost_;
  GhostOverlay reserved_;
};

}  // namespace vlk::app::tools

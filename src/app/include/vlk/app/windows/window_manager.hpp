#pragma once
// The open game windows of the map screen, in opening order, and where the screen's input goes:
// the topmost modal window owns the input (polled every frame, closed by Escape, letting clicks on
// the left menu or the side panels through when it says so); non-modal windows (panels, bars,
// banners) answer only the codes of their own hit tables. Closing a window also closes every
// window opened after it, and the window that comes back on top is told that it resumed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <vlk/app/windows/game_window.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/ui/hit.hpp>

namespace vlk::app {

// Whether an entry of the table, read up to its end marker (kind 0), reports the code: boxes
// (kinds 1 and 2) their id, grids (kind 10 and up) the codes kind + 246 to kind + 246 +
// rows x columns - 1; kinds 3 to 9 nothing.
bool table_reports(const ui::HitTable& table, std::uint16_t code);

class WindowManager {
 public:
  struct Open {
    const WindowEntry* entry = nullptr;  // never null
    std::unique_ptr<GameWindow> window;
    bool wait_release = false;  // opened while the left button was down: waits for that press to end
    bool panel_down = false;    // a side-panel event ran for the current press
    std::uint64_t stamp = 0;    // the desktop stamp taken at opening
  };
  using TableList = WindowContext::TableList;

  WindowManager() = default;
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  WindowManager(WindowManager&&) = default;
  WindowManager& operator=(WindowManager&&) = default;
  ~WindowManager() = default;

  // Opens the window of a registry row; true when a window of the row is open afterwards.
  bool open(WindowContext& ctx, const WindowEntry& row);
  // Closes the first window of that name and every window above it; false when none has the name.
  bool close(WindowContext& ctx, std::string_view name);
  // Closes only the first window of that name; the windows above it stay open.
  bool close_one(WindowContext& ctx, std::string_view name);
  void close_top(WindowContext& ctx);
  void close_all(WindowContext& ctx);
  // Closes the windows from the top down to and including `index`, then asks for a map redraw.
  void close_at(WindowContext& ctx, std::size_t index);
  // Forgets the open windows without closing them.
  void drop();

  // Polls the screen for the top modal window and acts on the result.
  void update(WindowContext& ctx);
  // Hands a map-screen code to the topmost non-modal window whose tables report it.
  bool offer(WindowContext& ctx, std::uint16_t code);
  // The same among the non-modal windows on the right side panel.
  bool offer_panel(WindowContext& ctx, std::uint16_t code);
  // Typed text for the top modal window; true when it took the text.
  bool text(WindowContext& ctx, std::string_view text);
  // A wheel turn for the top modal window; false when none is open.
  bool wheel(WindowContext& ctx, int notches, render::Point pointer);
  std::optional<int> level_wheel(WindowContext& ctx, int direction);
  std::optional<int> build_height(WindowContext& ctx, int direction);

  void collect_tables(TableList& tables) const;
  void collect_menu_tables(TableList& tables) const;
  void collect_panel_tables(TableList& tables) const;
  bool panel_reports(std::uint16_t code) const;

  bool modal_open() const;
  // The desktop stamp of the top modal window; 0 when none is open.
  std::uint64_t modal_stamp() const;
  bool empty() const { return open_.empty(); }
  std::size_t size() const { return open_.size(); }
  std::string_view top_name() const;
  std::vector<std::string_view> names() const;
  // The window's index, or `size()` when it is not open.
  std::size_t index_of(const GameWindow* window) const;
  bool contains(std::string_view name) const;
  // The open window at `index` (opening order); null past the end.
  GameWindow* window_at(std::size_t index) const {
    return index < open_.size() ? open_[index].window.get() : nullptr;
  }
  bool top_follows_pick_view() const;
  bool top_passes_panel_events() const;
  std::int32_t map_view_cut() const;
  std::vector<render::Rect> rects() const;

  void day(WindowContext& ctx);
  void hour(WindowContext& ctx);
  // Tells the windows that a player command has run; a window that a later one covers in part is
  // left alone, so as not to draw over it (it is drawn anew with the map when that one closes).
  void command_done(WindowContext& ctx);
  void map_redrawn(WindowContext& ctx);
  void map_part_redrawn(WindowContext& ctx, render::Rect part);
  void screen_redrawn(WindowContext& ctx);
  void layout_changed(WindowContext& ctx);
  void panel_redrawn(WindowContext& ctx, int view);
  void pick_view_changed(WindowContext& ctx);

 private:
  std::optional<std::size_t> top_modal() const;
  std::size_t find(std::string_view name) const;
  bool offer_to(WindowContext& ctx, std::uint16_t code, bool panel_only);
  // Logs that a press on a left-bar button did nothing because the top window `w` keeps the bar's
  // presses; a press on `w` itself is not logged.
  void note_bar_press(WindowContext& ctx, const GameWindow& w, std::string_view name) const;
  template <typename Call>
  void each(WindowContext& ctx, bool non_modal_only, Call call);

  std::vector<Open> open_;
};

}  // namespace vlk::app

#pragma once
// Whether the system's mouse pointer shows over the game window.
namespace vlk::app {

struct CursorSituation {
  bool focused = true;
  bool in_window = false;
  bool over_overlay = false;  // the immediate-mode GUI wants the mouse
  bool relative = false;      // relative mouse mode
};

// Never in relative mode; always when the window lacks focus or the mouse is outside it; over
// the window only where the GUI overlay takes the mouse (the game draws its own pointer).
constexpr bool system_cursor_visible(const CursorSituation& s) noexcept {
  if (s.relative) return false;
  if (!s.focused || !s.in_window) return true;
  return s.over_overlay;
}

}  // namespace vlk::app

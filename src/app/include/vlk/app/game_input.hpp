#pragma once
// Turns the platform's events into input of the game application: keys with the left and right
// modifier keys, the pointer from window to canvas positions, buttons, middle-button drags, the
// wheel and the window's focus. Game scripts feed their events through the same path.
#include <optional>

#include <vlk/app/game_app.hpp>
#include <vlk/platform/window.hpp>
#include <vlk/render/framebuffer.hpp>

namespace vlk::app {

// What the window's immediate-mode GUI claims this frame.
struct InputGates {
  bool ui_wants_mouse = false;
  bool ui_wants_keyboard = false;
};

struct InputEffects {
  bool quit = false;            // the system asks the program to end (a signal): it ends at once
  bool close = false;           // the window's close button: the application's quit path decides
  bool toggle_overlay = false;  // the diagnostics window is to be switched
};

class GameInput {
 public:
  explicit GameInput(GameApp& app) : app_(app) {}

  InputEffects handle(const platform::Event& event, const PointerMapping& mapping, InputGates gates);
  // An event that comes while a write is waited for (a load of a slot in flight, the end), when
  // no frame runs: a press, typed text and the wheel do nothing, but what lets go (a key, a
  // button), the pointer's motion and the window's focus reach the input state as always, so that
  // after the wait the keys and buttons are as the player's hands are and the pointer where the
  // mouse is. A quit or close request is passed on.
  InputEffects handle_waiting(const platform::Event& event, const PointerMapping& mapping);
  void key(const platform::KeyEvent& event, InputGates gates, InputEffects& effects);
  // Called once a frame with the frame's mapping: when the canvas or its place in the window
  // changed since the last pointer event, the game's pointer follows to where the window's
  // pointer, which did not move, now lies on the canvas.
  void follow_mapping(const PointerMapping& mapping);

  bool focused() const noexcept { return focused_; }
  bool mouse_inside() const noexcept { return mouse_inside_; }
  // The last pointer position in the presentation's logical space.
  const std::optional<render::Point>& raw_pointer() const noexcept { return raw_pointer_; }
  bool ctrl_alt_held() const noexcept { return (ctrl_left_ || ctrl_right_) && (alt_left_ || alt_right_); }
  bool shift_held() const noexcept { return shift_left_ || shift_right_; }

 private:
  void mouse_left();

  struct WindowPointer {
    float x = 0;
    float y = 0;
  };

  GameApp& app_;
  std::optional<render::Point> raw_pointer_;
  std::optional<WindowPointer> window_pointer_;     // the last pointer position in window pixels
  std::optional<render::Presentation> shown_;       // the mapping the game's pointer was placed with
  bool mouse_inside_ = false;
  bool focused_ = true;
  bool shift_left_ = false;
  bool shift_right_ = false;
  bool ctrl_left_ = false;
  bool ctrl_right_ = false;
  bool alt_left_ = false;
  bool alt_right_ = false;
};

}  // namespace vlk::app

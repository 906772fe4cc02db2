// Platform events to game input, and the mouse confinement.
#include <vlk/app/game_input.hpp>

#include <cmath>
#include <type_traits>
#include <variant>

#include <vlk/app/keys/keymap.hpp>
#include <vlk/app/mouse_confine.hpp>
#include <vlk/core/log.hpp>
#include <vlk/render/presentation.hpp>
#include <vlk/viewer/keys.hpp>

namespace vlk::app {
namespace {

// The platform's scan codes of the six modifier keys.
constexpr platform::Scancode kCtrlLeft = 224;
constexpr platform::Scancode kShiftLeft = 225;
constexpr platform::Scancode kAltLeft = 226;
constexpr platform::Scancode kCtrlRight = 228;
constexpr platform::Scancode kShiftRight = 229;
constexpr platform::Scancode kAltRight = 230;

std::int32_t whole(float v) { return static_cast<std::int32_t>(std::floor(v)); }

}  // namespace

InputEffects GameInput::handle(const platform::Event& event, const PointerMapping& mapping, InputGates gates) {
  InputEffects effects;
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, platform::QuitEvent>) {
          effects.quit = true;
        } else if constexpr (std::is_same_v<T, platform::KeyEvent>) {
          key(e, gates, effects);
        } else if constexpr (std::is_same_v<T, platform::MouseMotionEvent>) {
          mouse_inside_ = true;
          raw_pointer_ = render::window_to_logical(mapping.where, {whole(e.x), whole(e.y)});
          app_.input().mouse_move(window_to_canvas(mapping, e.x, e.y));
        } else if constexpr (std::is_same_v<T, platform::MouseButtonEvent>) {
          if (e.down && gates.ui_wants_mouse) return;
          const render::Point at = window_to_canvas(mapping, e.x, e.y);
          if (e.button != platform::MouseButton::left && e.button != platform::MouseButton::right) return;
          app_.input().mouse_move(at);
          app_.input().mouse_button(e.button == platform::MouseButton::left ? ui::Button::left : ui::Button::right,
                                    e.down);
        } else if constexpr (std::is_same_v<T, platform::MouseWheelEvent>) {
          if (gates.ui_wants_mouse) return;
          wheel_event(app_, mapping, e.dx, e.dy, e.x, e.y, shift_held());
        } else if constexpr (std::is_same_v<T, platform::WindowEvent>) {
          using Kind = platform::WindowEvent::Kind;
          switch (e.kind) {
            case Kind::focus_lost:
              focused_ = false;
              shift_left_ = shift_right_ = ctrl_left_ = ctrl_right_ = alt_left_ = alt_right_ = false;
              app_.set_shift_held(false);
              app_.set_ctrl_held(false);
              app_.set_alt_held(false);
              mouse_left();
              break;
            case Kind::focus_gained: focused_ = true; break;
            case Kind::mouse_left: mouse_left(); break;
            case Kind::mouse_entered: mouse_inside_ = true; break;
            default: break;
          }
        }
      },
      event);
  return effects;
}

void GameInput::mouse_left() { mouse_inside_ = false; }

void GameInput::key(const platform::KeyEvent& event, InputGates gates, InputEffects& effects) {
  switch (event.scancode) {
    case kCtrlLeft:
    case kCtrlRight:
      (event.scancode == kCtrlLeft ? ctrl_left_ : ctrl_right_) = event.down;
      app_.set_ctrl_held(ctrl_left_ || ctrl_right_);
      break;
    case kAltLeft:
    case kAltRight:
      (event.scancode == kAltLeft ? alt_left_ : alt_right_) = event.down;
      app_.set_alt_held(alt_left_ || alt_right_);
      break;
    case kShiftLeft:
    case kShiftRight:
      // Shift keys are modifier state only and never reach the key router.
      (event.scancode == kShiftLeft ? shift_left_ : shift_right_) = event.down;
      app_.set_shift_held(shift_held());
      return;
    default: break;
  }
  const ui::KeyInput input = viewer::translate_key(event, shift_left_, shift_right_);
  if (!event.down) return;
  if (!app_.keybind_capturing() && key_matches(KeyAction::diagnostics, input)) {
    effects.toggle_overlay = true;
    return;
  }
  if (!gates.ui_wants_keyboard) app_.key(input);
}

MouseConfine::~MouseConfine() { update(ConfineSituation{false, true, false, false, false}); }

void MouseConfine::update(const ConfineSituation& s) {
  const bool wish = s.wanted && s.focused && !s.dialog_open && !s.ctrl_alt_held && !s.exclusive_fullscreen;
  if (wish == wish_) return;
  wish_ = wish;
  if (grabber_.set_grab(wish)) {
    grabbed_ = wish;
    VLK_LOG_DEBUG("app", "mouse confine {} (setting {}, focused {}, dialog {}, Ctrl+Alt {})", wish ? "on" : "off",
                  s.wanted, s.focused, s.dialog_open, s.ctrl_alt_held);
  } else {
    VLK_LOG_WARN("app", "mouse confine {} refused by the platform", wish ? "on" : "off");
  }
}

}  // namespace vlk::app

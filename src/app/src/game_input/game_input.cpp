// Platform events to game input, and the mouse confinement.
#include <vlk/app/game_input.hpp>

#include <array>
#include <cmath>
#include <utility>
#include <type_traits>
#include <variant>

#include <vlk/app/mouse_confine.hpp>
#include <vlk/core/log.hpp>
#include <vlk/render/presentation.hpp>
#include <vlk/texts/keymap.hpp>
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

// The key-table actions of the arrow keys, in the order they are asked.
constexpr std::array<std::pair<KeyAction, render::ScrollDir>, 4> kArrowActions{{
    {KeyAction::map_arrow_up, render::ScrollDir::up},
    {KeyAction::map_arrow_down, render::ScrollDir::down},
    {KeyAction::map_arrow_left, render::ScrollDir::left},
    {KeyAction::map_arrow_right, render::ScrollDir::right},
}};

// The keys that scroll while right Shift is held.
constexpr std::array<std::pair<ui::Key, render::ScrollDir>, 8> kScrollKeys{{
    {ui::Key::up, render::ScrollDir::up},
    {ui::Key::down, render::ScrollDir::down},
    {ui::Key::left, render::ScrollDir::left},
    {ui::Key::right, render::ScrollDir::right},
    {ui::Key::home, render::ScrollDir::up_left},
    {ui::Key::end, render::ScrollDir::down_left},
    {ui::Key::page_up, render::ScrollDir::up_right},
    {ui::Key::page_down, render::ScrollDir::down_right},
}};

}  // namespace

InputEffects GameInput::handle(const platform::Event& event, const PointerMapping& mapping, InputGates gates) {
  InputEffects effects;
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, platform::QuitEvent>) {
          (e.close_button ? effects.close : effects.quit) = true;
        } else if constexpr (std::is_same_v<T, platform::KeyEvent>) {
          key(e, gates, effects);
        } else if constexpr (std::is_same_v<T, platform::TextInputEvent>) {
          if (!gates.ui_wants_keyboard) app_.typed_text(e.text);
        } else if constexpr (std::is_same_v<T, platform::MouseMotionEvent>) {
          mouse_inside_ = true;
          window_pointer_ = WindowPointer{e.x, e.y};
          shown_ = mapping.where;
          raw_pointer_ = render::window_to_logical(mapping.where, {whole(e.x), whole(e.y)});
          const render::Point at = window_to_canvas(mapping, e.x, e.y);
          app_.input().mouse_move(at);
          app_.drag_move(at);
        } else if constexpr (std::is_same_v<T, platform::MouseButtonEvent>) {
          if (e.down && gates.ui_wants_mouse) return;
          window_pointer_ = WindowPointer{e.x, e.y};
          shown_ = mapping.where;
          const render::Point at = window_to_canvas(mapping, e.x, e.y);
          if (e.button == platform::MouseButton::middle) {
            if (e.down) {
              app_.drag_begin(at);
            } else {
              app_.drag_end();
            }
            return;
          }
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

InputEffects GameInput::handle_waiting(const platform::Event& event, const PointerMapping& mapping) {
  const bool passed = std::visit(
      [](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, platform::KeyEvent> || std::is_same_v<T, platform::MouseButtonEvent>) {
          return !e.down;
        } else {
          return std::is_same_v<T, platform::QuitEvent> || std::is_same_v<T, platform::MouseMotionEvent> ||
                 std::is_same_v<T, platform::WindowEvent>;
        }
      },
      event);
  // The window's own interface takes nothing during the wait: no gate holds a release back.
  return passed ? handle(event, mapping, InputGates{}) : InputEffects{};
}

void GameInput::follow_mapping(const PointerMapping& mapping) {
  const std::optional<render::Presentation> before = std::exchange(shown_, mapping.where);
  if (!before || *before == mapping.where || !window_pointer_ || !mouse_inside_) return;
  // The pointer stands still in the window while the canvas under it changed (the title's 640x480
  // became the map screen's canvas, say): the game's pointer goes where the window's pointer now
  // lies on the canvas, so that a key that acts at the pointer (Enter as a click) finds it there.
  raw_pointer_ = render::window_to_logical(mapping.where, {whole(window_pointer_->x), whole(window_pointer_->y)});
  const render::Point at = window_to_canvas(mapping, window_pointer_->x, window_pointer_->y);
  VLK_LOG_DEBUG("app", "canvas {}x{} under a resting pointer: the pointer is at ({}, {}) now", mapping.where.logical.w,
                mapping.where.logical.h, at.x, at.y);
  app_.input().mouse_move(at);
}

void GameInput::mouse_left() {
  mouse_inside_ = false;
  app_.release_scroll_keys();
}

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
      // Shift keys are modifier state only and never reach the key router; letting go of right
      // Shift ends the scrolling it held.
      (event.scancode == kShiftLeft ? shift_left_ : shift_right_) = event.down;
      app_.set_shift_held(shift_held());
      if (event.scancode == kShiftRight && !event.down) app_.release_scroll_keys();
      return;
    default: break;
  }
  const ui::KeyInput input = viewer::translate_key(event, shift_left_, shift_right_);
  // While a name is typed, a character key is its text, which arrives as a text event with the
  // letter as the keyboard layout made it (Shift+B a capital B); the key itself is no chord then.
  if (input.key == ui::Key::character && !input.ctrl && !input.alt && app_.typing()) return;
  for (const auto& [action, dir] : kArrowActions) {
    if (key_matches(action, input) && app_.arrow_scroll(dir, event.down, event.repeat)) return;
  }
  if (!event.repeat) {
    for (const auto& [key, dir] : kScrollKeys) {
      if (input.key == key) {
        app_.scroll_key_held(dir, event.down && shift_right_);
        break;
      }
    }
  }
  if (!event.down) return;
  // While the rebinding window waits for a key, these keys are keys like any other, so that they
  // can be bound.
  if (!app_.keybind_capturing()) {
    if (key_matches(KeyAction::fullscreen, input)) {
      app_.toggle_fullscreen();
      return;
    }
    if (key_matches(KeyAction::diagnostics, input)) {
      effects.toggle_overlay = true;
      return;
    }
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

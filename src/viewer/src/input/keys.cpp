// Platform key events to the toolkit's key input.
#include <vlk/viewer/keys.hpp>

#include <SDL3/SDL_keycode.h>

namespace vlk::viewer {

// Modifiers are filled in before the key is looked up, so each return path carries them. Ctrl and
// Alt are read from bits of event.mods, while the two Shift flags are passed in by the caller.
ui::KeyInput translate_key(const platform::KeyEvent& event, bool shift_left, bool shift_right) {
  ui::KeyInput input;
  input.shift_left = shift_left;
  input.shift_right = shift_right;
  input.ctrl = (event.mods & 2u) != 0;
  input.alt = (event.mods & 4u) != 0;
  const platform::Keycode code = event.keycode;
  switch (code) {
    case SDLK_RETURN: input.key = ui::Key::enter; return input;
    case SDLK_BACKSPACE: input.key = ui::Key::backspace; return input;
    case SDLK_ESCAPE: input.key = ui::Key::escape; return input;
    case SDLK_DELETE: input.key = ui::Key::del; return input;
    case SDLK_F1: input.key = ui::Key::f1; return input;
    case SDLK_F11: input.key = ui::Key::f11; return input;
    // F2 to F10 and F12 share Key::function and are told apart by the number in ch. F1 and F11
    // have Key values of their own and leave ch alone.
    case SDLK_F12:
      input.key = ui::Key::function;
      input.ch = 12;
      return input;
    case SDLK_INSERT: input.key = ui::Key::insert; return input;
    case SDLK_HOME: input.key = ui::Key::home; return input;
    case SDLK_PAGEUP: input.key = ui::Key::page_up; return input;
    case SDLK_END: input.key = ui::Key::end; return input;
    case SDLK_PAGEDOWN: input.key = ui::Key::page_down; return input;
    case SDLK_RIGHT: input.key = ui::Key::right; return input;
    case SDLK_LEFT: input.key = ui::Key::left; return input;
    case SDLK_DOWN: input.key = ui::Key::down; return input;
    case SDLK_UP: input.key = ui::Key::up; return input;
    default: break;
  }
  // SDL numbers F2 to F10 consecutively, so F5 gives 3 + 2 = 5 in ch.
  if (code >= SDLK_F2 && code <= SDLK_F10) {
    input.key = ui::Key::function;
    input.ch = static_cast<std::uint8_t>(code - SDLK_F2 + 2);
    return input;
  }
  if (code >= 32 && code <= 126) {
    input.key = ui::Key::character;
    const auto c = static_cast<std::uint8_t>(code);
    // Letters are reported in lower case whether Shift is held or not: 'A' becomes 'a'. A receiver
    // that needs capitals has to look at the Shift flags.
    input.ch = (c >= 'A' && c <= 'Z') ? static_cast<std::uint8_t>(c - 'A' + 'a') : c;
    return input;
  }
  input.key = ui::Key::other;  // Tab and the other control codes, and every other key
  return input;
}

}  // namespace vlk::viewer

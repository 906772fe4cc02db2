#pragma once
// The platform's key events as the screen toolkit's key input (library vlk::viewer_input, which
// links the platform layer).
#include <vlk/platform/window.hpp>
#include <vlk/ui/input.hpp>

namespace vlk::viewer {

// Printable keys give `character` with the lower-case character; F2..F10 and F12 give `function`
// with the key's number; Ctrl and Alt come from the event's modifier bits.
ui::KeyInput translate_key(const platform::KeyEvent& event, bool shift_left, bool shift_right);

}  // namespace vlk::viewer

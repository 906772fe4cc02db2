/*
 * Turns queued keys and mouse state into one result per poll. poll takes at most one key; if
 * poll_key finishes an event with it, the mouse waits for the next poll. Otherwise the pointer
 * position is tested against the hit tables and the buttons decide whether that box is reported.
 * Enter and Insert stand in for a left click at the pointer.
 */
#include <vlk/ui/input.hpp>

#include <algorithm>

#include <vlk/core/log.hpp>

namespace vlk::ui {

namespace {

bool any_modifier(const KeyInput& k) { return k.shift_left || k.shift_right || k.ctrl || k.alt; }

// Relies on the pointer keys being one unbroken run in Key, from up to page_down.
bool is_pointer_key(Key k) { return k >= Key::up && k <= Key::page_down; }

// The map-scroll code of a pointer key held with the right Shift.
std::uint16_t map_scroll_code(Key k) {
  switch (k) {
    case Key::up: return 218;
    case Key::down: return 212;
    case Key::left: return 214;
    case Key::right: return 216;
    case Key::home: return 217;
    case Key::end: return 211;
    case Key::page_up: return 219;
    default: return 213;  // page down
  }
}

// The Alt menu code of a character; 0 for none.
std::uint16_t alt_code(std::uint8_t ch) {
  if (ch == '1') return 128;
  if (ch == '2') return 130;
  if (ch == '3') return 131;
  // '4' is 52 and gives 137; '9' gives 142.
  if (ch >= '4' && ch <= '9') return static_cast<std::uint16_t>(ch + 85);
  if (ch == 's') return 136;
  return 0;
}

}  // namespace

// Presses are counted apart from the button state, so a click pressed and released between two
// polls is not lost.
void InputRouter::mouse_button(Button button, bool down) {
  if (button == Button::left) {
    left_down_ = down;
    if (down) ++left_presses_;
  } else {
    right_down_ = down;
    if (down) ++right_presses_;
  }
}

// The w and h of the result are the largest coordinates, not sizes, which is how
// InputRouter::clamp reads them: 800 by 600 gives 799 and 599. Canvases up to 640 by 480 share the
// default range.
render::Rect mouse_range(render::Size canvas) noexcept {
  const std::int32_t w = std::max(canvas.w, 1);
  const std::int32_t h = std::max(canvas.h, 1);
  if (w <= 640 && h <= 480) return InputRouter::kDefaultRange;
  return {0, 0, w - 1, h - 1};
}

render::Point InputRouter::clamp(render::Point p) const {
  // std::clamp needs an upper bound no smaller than the lower one, which the inner max guarantees.
  return {std::clamp(p.x, range_.x, std::max(range_.x, range_.w)), std::clamp(p.y, range_.y, std::max(range_.y, range_.h))};
}

bool InputRouter::take_input_flag() {
  const bool flag = input_flag_;
  input_flag_ = false;
  return flag;
}

std::optional<KeyInput> InputRouter::take_key() {
  if (keys_.empty()) return std::nullopt;
  KeyInput k = keys_.front();
  keys_.pop_front();
  return k;
}

// Looks at the front key and removes it just on a match, so another key stays queued for poll.
// Shift with 'g' gives 71, the capital.
std::optional<std::uint16_t> InputRouter::take_shifted_letter() {
  if (keys_.empty()) return std::nullopt;
  const KeyInput& k = keys_.front();
  const bool shifted = (k.shift_left || k.shift_right) && !k.ctrl && !k.alt;
  if (k.key != Key::character || !shifted) return std::nullopt;
  std::uint8_t ch = k.ch;
  if (ch >= 'a' && ch <= 'z') ch = static_cast<std::uint8_t>(ch - 'a' + 'A');
  if (ch < 'A' || ch > 'Z') return std::nullopt;
  keys_.pop_front();
  return std::uint16_t{ch};
}

void InputRouter::arrow_step(Key key) {
  render::Point p = position_;
  const bool left = key == Key::left || key == Key::home || key == Key::end;
  const bool right = key == Key::right || key == Key::page_up || key == Key::page_down;
  const bool up = key == Key::up || key == Key::home || key == Key::page_up;
  const bool down = key == Key::down || key == Key::end || key == Key::page_down;
  // The limits are tested before the step: at 628 the pointer goes on to 636, at 629 it stays. The
  // clamp then handles a step past the range, such as 4 to -4.
  if (left && p.x > 3) p.x -= 8;
  if (right && p.x <= 628) p.x += 8;
  if (up && p.y > 3) p.y -= 8;
  if (down && p.y <= 468) p.y += 8;
  position_ = clamp(p);
}

// True means the event is complete, in out.code or out.map_scroll, and poll returns at once. False
// sends poll on to the mouse, with left_from_key set when the key acts as a click.
bool InputRouter::poll_key(const KeyInput& k, const PollArgs& args, PollResult& out, bool& left_from_key) {
  const auto code = [&](std::uint16_t c) {
    out.code = c;
    return true;
  };
  switch (k.key) {
    case Key::character:
      if (k.alt && !k.ctrl) {
        if (args.fast_forward) return false;
        const std::uint16_t c = alt_code(k.ch);
        return c != 0 ? code(c) : false;
      }
      if (k.ctrl && !k.alt) {
        if (args.fast_forward) return false;
        return k.ch == 's' ? code(148) : false;
      }
      // Shift with R has to be let through ahead of the modifier test, which refuses the other
      // shifted characters.
      if ((k.ch == 'r' || k.ch == 'R') && (k.shift_left || k.shift_right) && !k.ctrl && !k.alt) return code(82);
      if (any_modifier(k) || k.ch < 32 || k.ch > 122) return false;
      if (k.ch == ' ') input_flag_ = true;
      return code(k.ch);
    case Key::enter:
      if (any_modifier(k)) return false;
      input_flag_ = true;
      out.enter = true;
      left_from_key = true;
      return false;
    case Key::insert:
      if (any_modifier(k)) return false;
      input_flag_ = true;
      left_from_key = true;
      return false;
    case Key::escape:
    case Key::del:
      if (any_modifier(k)) return false;
      input_flag_ = true;
      return code(kCodeEsc);
    case Key::backspace:
      return any_modifier(k) ? false : code(8);
    default:
      break;
  }
  if (!is_pointer_key(k.key)) return false;
  if (!any_modifier(k)) {
    arrow_step(k.key);
    return false;
  }
  if (k.shift_right && !k.shift_left && !k.ctrl && !k.alt) {
    out.map_scroll = map_scroll_code(k.key);
    return true;
  }
  return false;
}

PollResult InputRouter::poll(const PollArgs& args) {
  PollResult out;
  bool left_from_key = false;
  if (auto k = take_key()) {
    if (poll_key(*k, args, out, left_from_key)) return out;
  }

  const bool l = left_presses_ > 0 || left_from_key;
  const bool r = right_presses_ > 0;
  // The counts are reset after the key's early return, so presses survive a poll that ends with a
  // key.
  left_presses_ = right_presses_ = 0;
  out.hover = hit_test(args.tables, position_, {args.dx, args.dy});
  if (r && !l && !args.right_click_is_not_esc) {
    out.code = kCodeEsc;
    return out;
  }
  const bool inverted = out.hover && (out.hover->flags & kFlagInvertMode) != 0;
  // A box with kFlagInvertMode swaps the caller's choice for itself. Press mode reports a new
  // press once; hold mode reports on each poll while the left button is down.
  const bool press_mode = args.report_on_press != inverted;
  bool report = false;
  if (left_down_) {
    report = press_mode ? (l || r) : true;
  } else if (right_down_) {
    if (press_mode) {
      report = l || r;
    } else if (args.right_click_is_not_esc || l) {
      report = true;
    } else {
      out.code = kCodeEsc;
      VLK_LOG_TRACE("ui", "event {:#x} at {},{} (press mode {})", out.code, position_.x, position_.y, press_mode);
      return out;
    }
  } else {
    // A left click pressed and let go again since the last poll (a quick tap on a touchpad, or a
    // short click in a slow frame) is reported once in hold mode too, as a press that was held.
    report = press_mode ? (l || r) : (left_from_key || l);
  }
  if (report) {
    out.entry_report_inverted = inverted;
    // A press outside the boxes leaves the code at 0, which any_left_click can then turn into
    // kCodeAnyClick.
    out.code = out.hover ? static_cast<std::uint16_t>(out.hover->id & 0xFFFF) : 0;
  }
  if (out.code == 0 && args.any_left_click && l) out.code = kCodeAnyClick;
  if (out.code != 0) {
    VLK_LOG_TRACE("ui", "event {:#x} at {},{} (press mode {})", out.code, position_.x, position_.y, press_mode);
  }
  return out;
}

}  // namespace vlk::ui

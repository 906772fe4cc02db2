#pragma once
// Turns queued keys and the mouse state into the game's 16-bit event codes, one per poll,
// together with the hit-table entry under the pointer.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include <vlk/render/framebuffer.hpp>
#include <vlk/ui/hit.hpp>

namespace vlk::ui {

enum class Key : std::uint8_t {
  character = 0,
  enter = 1,
  escape = 2,
  backspace = 3,
  insert = 4,
  del = 5,
  up = 6,
  down = 7,
  left = 8,
  right = 9,
  home = 10,
  end = 11,
  page_up = 12,
  page_down = 13,
  f1 = 14,
  f11 = 15,
  function = 16,  // another function key, its number in `ch`
  other = 17,
};

struct KeyInput {
  Key key = Key::other;
  std::uint8_t ch = 0;  // the typed character in the game's code page
  bool shift_left = false;
  bool shift_right = false;
  bool ctrl = false;
  bool alt = false;
};

enum class Button : std::uint8_t { left = 0, right = 1 };

struct PollArgs {
  std::int32_t dx = 0;  // offset of kind-2 boxes and relative grids
  std::int32_t dy = 0;
  bool report_on_press = false;
  bool right_click_is_not_esc = false;
  bool fast_forward = false;  // the Alt and Ctrl menu keys are ignored
  bool any_left_click = false;  // a left click on nothing reports 65535
  std::span<const HitTable* const> tables;
};

struct PollResult {
  std::uint16_t code = 0;
  std::optional<std::uint16_t> map_scroll;
  std::optional<HitResult> hover;
  bool entry_report_inverted = false;
  bool enter = false;
};

inline constexpr std::uint16_t kCodeEsc = 27;

// The pointer range of a canvas in the router's min/max form: the DOS game's (1, 1) to
// (638, 462) on a canvas of at most 640 x 480, else the whole canvas, (0, 0) to (w - 1, h - 1),
// with sides below 1 counted as 1.
render::Rect mouse_range(render::Size canvas) noexcept;
inline constexpr std::uint16_t kCodeAnyClick = 65535;

class InputRouter {
 public:
  // Minimum x, minimum y, maximum x, maximum y (not a size).
  static constexpr render::Rect kDefaultRange{1, 1, 638, 462};

  void key(const KeyInput& input) { keys_.push_back(input); }
  void mouse_move(render::Point position) { position_ = clamp(position); }
  void mouse_button(Button button, bool down);
  render::Point clamp(render::Point p) const;
  bool take_input_flag();
  std::optional<KeyInput> take_key();
  std::optional<KeyInput> peek_key() const {
    return keys_.empty() ? std::nullopt : std::optional<KeyInput>(keys_.front());
  }
  // The keyboard pointer steps of the game's 640 x 480 screen.
  void arrow_step(Key key);
  // When the next queued key is a letter typed with Shift alone, takes it and returns its
  // capital's code ('N' for Shift+N); else leaves the queue as it is. A poll passes such a key as
  // no code at all: a question or message box that answers to letters asks here first, so that
  // its keys work with and without Shift.
  std::optional<std::uint16_t> take_shifted_letter();
  PollResult poll(const PollArgs& args);

  render::Point position() const { return position_; }
  void set_position(render::Point p) { position_ = clamp(p); }
  const render::Rect& range() const { return range_; }
  void set_range(const render::Rect& range) { range_ = range; }
  bool button_down(Button b) const { return b == Button::left ? left_down_ : right_down_; }
  bool left_down() const { return left_down_; }
  bool right_down() const { return right_down_; }
  bool left_pressed_pending() const { return left_presses_ > 0; }
  bool right_pressed_pending() const { return right_presses_ > 0; }
  std::uint32_t left_presses() const { return left_presses_; }
  std::uint32_t right_presses() const { return right_presses_; }
  void consume_right_click() { right_presses_ = 0; }
  void clear_presses() { left_presses_ = right_presses_ = 0; }
  std::size_t queued_keys() const { return keys_.size(); }

 private:
  // The key part of a poll; true when the key ended the poll.
  bool poll_key(const KeyInput& k, const PollArgs& args, PollResult& out, bool& left_from_key);

  std::deque<KeyInput> keys_;
  render::Point position_{};
  render::Rect range_ = kDefaultRange;
  std::uint32_t left_presses_ = 0;
  std::uint32_t right_presses_ = 0;
  bool left_down_ = false;
  bool right_down_ = false;
  bool input_flag_ = false;
};

}  // namespace vlk::ui

#pragma once
// The key-rebinding window of the Modern presentation: every action of the key table, the map
// editor's included, under the titles of the contexts where their keys act, with the keys in
// force. A click on a row of a rebindable action waits for the next key and stores it as the
// user's binding in the settings; changed keys get a reset button, and one button resets all.
// Every accepted change is reported through a callback that stores the settings.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/app/user_data.hpp>
#include <vlk/app/windows/program_window.hpp>
#include <vlk/texts/keymap.hpp>
#include <vlk/texts/texts.hpp>

namespace vlk::ui {
class Desktop;
}  // namespace vlk::ui

namespace vlk::app {

struct KeybindLine {
  enum class Kind : std::uint8_t { heading = 0, binding = 1, more = 2, blank = 3 };
  Kind kind = Kind::blank;
  std::size_t row = 0;  // the key-table row of binding and more lines
  std::string text;     // game text: a context title or one wrapped line of a description
  bool operator==(const KeybindLine&) const = default;
};

// What the status line says in place of the first hint line.
enum class KeybindStatus : std::uint8_t {
  none = 0,
  waiting = 1,
  fixed_row = 2,
  bad_key = 3,
  bad_char_key = 4,
  conflict = 5,
  saved = 6,
};

// The columns at which the window wraps descriptions.
inline constexpr std::size_t kKeybindColumns = 40;

// Throws std::out_of_range for a context outside the 19. UTF-8.
std::string_view key_context_title(KeyContext context, Language language);
// The list: for each context in order, a heading (a blank line before every heading but the
// first) and the rows of that context in the key table's order, wrapped at 40 columns.
std::vector<KeybindLine> keybind_lines(Language language);
// The two hint lines in small-font text.
std::vector<std::string> keybind_hint(Language language);
// The status line in game text; empty for `none`. A conflict names the first 40 columns of the
// description of `shown`, when given.
std::string keybind_status_text(KeybindStatus status, Language language, std::optional<KeyAction> shown);

class KeybindWindow : public ProgramWindow {
 public:
  static constexpr std::int32_t kSaveId = 2212;
  static constexpr std::int32_t kWidth = 624;
  static constexpr std::uint16_t kScrollUp = 1200;
  static constexpr std::uint16_t kScrollDown = 1201;
  static constexpr std::uint16_t kOk = 1202;
  static constexpr std::uint16_t kResetAll = 1203;
  // Row box of key-table row r: kRowFirst + r; its reset button: kResetFirst + r.
  static constexpr std::uint16_t kRowFirst = 3000;
  static constexpr std::uint16_t kResetFirst = 3200;
  static constexpr std::size_t kLabelColumns = 20;

  using Changed = std::function<void()>;

  KeybindWindow() : ProgramWindow(kSaveId, "keybindings") {}

  // Lists the key table and draws the window; `settings` must outlive the window and its key
  // overrides are changed in place; `changed` runs after every accepted change. An open window is
  // closed first. False when no background slot is free.
  bool open(ui::Desktop& desktop, Language language, Settings& settings, Changed changed);
  // Puts the screen back and ends a capture; nothing when closed.
  void close(ui::Desktop& desktop) override;
  // One frame of input: the queued keys (a key drops the clicks of its frame), a drag on the
  // scroll track, clicks.
  void update(ui::Desktop& desktop);
  // Selects the action's row and waits for its key, as a click on its row does; false for an
  // action whose key is fixed.
  bool begin_capture(ui::Desktop& desktop, KeyAction action);
  // One key: scrolls or closes while idle; during a capture cancels (Escape) or offers the key.
  void key_pressed(ui::Desktop& desktop, const ui::KeyInput& key);
  // Sets the status and the action a conflict names, and draws.
  void apply(ui::Desktop& desktop, KeybindStatus status, std::optional<KeyAction> shown);
  // The box of the action's first line while it is shown, relative to the window's corner:
  // x 16, y 30 + 16 i, 573 x 16; all zero otherwise.
  render::Rect row_box(KeyAction action) const;
  void draw(ui::Desktop& desktop) override;

  std::size_t line_count() const noexcept { return lines_.size(); }
  const std::vector<KeybindLine>& lines() const noexcept { return lines_; }
  KeybindStatus status() const noexcept { return status_; }
  bool capturing() const noexcept { return capture_.has_value(); }
  std::optional<KeyAction> capture() const noexcept { return capture_; }
  std::optional<KeyAction> selected() const noexcept { return selected_; }
  std::optional<KeyAction> shown() const noexcept { return shown_; }

 private:
  std::size_t item_count() const override { return lines_.size(); }
  // Ends a capture with no status and draws.
  void cancel_capture(ui::Desktop& desktop);
  // After an accepted key or a reset: the capture ends, the change is reported, "saved".
  void report_change(ui::Desktop& desktop);
  void click_row(ui::Desktop& desktop, std::size_t row);

  Language language_ = Language::de;
  std::vector<KeybindLine> lines_;
  Settings* settings_ = nullptr;
  Changed changed_;
  std::optional<KeyAction> capture_;
  std::optional<KeyAction> shown_;
  std::optional<KeyAction> selected_;
  KeybindStatus status_ = KeybindStatus::none;
};

}  // namespace vlk::app

#pragma once
// The editor's input vocabulary: the table of its twelve tools, the actions its keys and menus
// run, a key press as the editor sees it (a chord), what a chord means in a tool, and how a mouse
// button or a wheel turn with modifiers is understood. The keys themselves live in the game's key
// table, so the player's own bindings apply in the editor too.
#include <cstdint>
#include <optional>
#include <span>

#include <vlk/editor_ui/texts.hpp>
#include <vlk/editor_ui/tools/tool.hpp>
#include <vlk/texts/keymap.hpp>

namespace vlk::editor_ui {

struct ToolInfo {
  Tool tool = Tool::select;
  Str name{};
  char key = 0;  // only shown; the key that selects the tool is its key-table row's chord
  bool available = true;
};

enum class Action : std::uint8_t {
  none = 0,
  undo = 1,
  redo = 2,
  save = 3,
  save_as = 4,
  open = 5,
  new_blank = 6,
  select_tool = 7,
  toggle_half_size = 8,
  toggle_rotated = 9,
  toggle_mesh = 10,
  cut_down = 11,
  cut_up = 12,
  toggle_overlays = 13,
  toggle_grid = 14,
  level_up = 15,
  level_down = 16,
  brush_smaller = 17,
  brush_larger = 18,
  cancel = 19,
  rotate = 20,
  rotate_back = 21,
  toggle_expert = 22,
  toggle_help = 23,
};

// One key press: upper-case letters and digits as their character codes, the rest as `Key`.
struct Chord {
  enum Key : std::uint16_t {
    left_bracket = 91,
    right_bracket = 93,
    f1 = 257,
    f2 = 258,
    f5 = 261,
    f6 = 262,
    f7 = 263,
    f8 = 264,
    f9 = 265,
    page_up = 288,
    page_down = 289,
    escape = 304,
  };
  std::uint16_t key = 0;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

struct Shortcut {
  Action action = Action::none;
  Tool tool = Tool::select;  // for `select_tool`
  bool legacy = false;       // one of the editor's old keys, no longer the game's
  bool operator==(const Shortcut&) const = default;
};

enum class Button : std::uint8_t { left = 0, right = 1 };

struct Modifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

struct ClickIntent {
  bool secondary = false;  // removes, lowers or picks up instead of building
  bool over = false;       // builds over what stands there
  bool legacy = false;     // the old right-click way
  bool operator==(const ClickIntent&) const = default;
};

enum class WheelUse : std::uint8_t { zoom = 0, level = 1, legacy_level = 2 };

std::span<const ToolInfo> tools() noexcept;
// The select tool's record for a value outside the table.
const ToolInfo& tool_info(Tool tool) noexcept;
// The key-table row that selects the tool.
app::KeyAction tool_key(Tool tool) noexcept;

// The key input a chord stands for in the game's key table; nothing for a code the editor does
// not report.
std::optional<ui::KeyInput> key_input(const Chord& chord) noexcept;
// What the chord means while `active` is the tool; nothing when it means nothing.
std::optional<Shortcut> shortcut(const Chord& chord, Tool active) noexcept;
ClickIntent click_intent(Button button, Modifiers mods) noexcept;
WheelUse wheel_use(Modifiers mods) noexcept;

}  // namespace vlk::editor_ui

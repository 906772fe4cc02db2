// The editor's tool table and the meaning of its chords, clicks and wheel turns.
#include <vlk/editor_ui/shell/input.hpp>

#include <array>
#include <utility>

namespace vlk::editor_ui {
namespace {

using app::KeyAction;

// Turns chords, clicks and wheel turns into editor meanings and keeps no state of its own. A chord
// is first translated by key_input into the form the key bindings are matched in, then shortcut
// tests it in a fixed order and returns the first match; mouse input is judged from the button and
// the modifiers alone. A Tool value serves directly as an index into kTools and kToolKeys, so both
// tables must follow the order of the enum.
constexpr std::array<ToolInfo, 12> kTools{{
    {Tool::select, Str::tool_select, 'S', true},
    {Tool::height, Str::tool_height, 'H', true},
    {Tool::ground, Str::tool_ground, 'G', true},
    {Tool::building, Str::tool_building, 'B', true},
    {Tool::tower, Str::tool_tower, 'T', true},
    {Tool::rail, Str::tool_rail, 'R', true},
    {Tool::road, Str::tool_road, 'W', true},
    {Tool::station, Str::tool_station, 'A', true},
    {Tool::demolish, Str::tool_demolish, 'D', true},
    {Tool::vehicle, Str::tool_vehicle, 'V', true},
    {Tool::super_project, Str::tool_super_project, 'P', true},
    {Tool::scenario, Str::tool_scenario, 'C', true},
}};

// Runs parallel to kTools: entry i is the key action of kTools[i]. A tool added at one place here
// and at another there would answer to its neighbour's key.
constexpr std::array<KeyAction, 12> kToolKeys{
    KeyAction::editor_tool_select,   KeyAction::editor_tool_height,   KeyAction::editor_tool_ground,
    KeyAction::editor_tool_building, KeyAction::editor_tool_tower,    KeyAction::editor_tool_rail,
    KeyAction::editor_tool_road,     KeyAction::editor_tool_station,  KeyAction::editor_tool_demolish,
    KeyAction::editor_tool_vehicle,  KeyAction::editor_tool_super_project, KeyAction::editor_tool_scenario,
};

// The editor actions with a key-table row, in the order they are tried.
constexpr std::array<std::pair<KeyAction, Action>, 20> kBound{{
    {KeyAction::editor_undo, Action::undo},
    {KeyAction::editor_redo, Action::redo},
    {KeyAction::editor_save, Action::save},
    {KeyAction::editor_save_as, Action::save_as},
    {KeyAction::editor_open, Action::open},
    {KeyAction::editor_new, Action::new_blank},
    {KeyAction::editor_expert, Action::toggle_expert},
    {KeyAction::editor_overlays, Action::toggle_overlays},
    {KeyAction::editor_grid, Action::toggle_grid},
    {KeyAction::editor_half_size, Action::toggle_half_size},
    {KeyAction::editor_rotated, Action::toggle_rotated},
    {KeyAction::editor_mesh, Action::toggle_mesh},
    {KeyAction::editor_cut_down, Action::cut_down},
    {KeyAction::editor_cut_up, Action::cut_up},
    {KeyAction::editor_level_up, Action::level_up},
    {KeyAction::editor_level_down, Action::level_down},
    {KeyAction::editor_brush_smaller, Action::brush_smaller},
    {KeyAction::editor_brush_larger, Action::brush_larger},
    {KeyAction::editor_cancel, Action::cancel},
    {KeyAction::editor_help, Action::toggle_help},
}};

}  // namespace

std::span<const ToolInfo> tools() noexcept { return kTools; }

// A value past the table falls back to the first entry, select, so the reference can be used
// without a check.
const ToolInfo& tool_info(Tool tool) noexcept {
  const auto i = static_cast<std::size_t>(tool);
  return i < kTools.size() ? kTools[i] : kTools[0];
}

app::KeyAction tool_key(Tool tool) noexcept {
  const auto i = static_cast<std::size_t>(tool);
  return i < kToolKeys.size() ? kToolKeys[i] : kToolKeys[0];
}

// A key outside these branches gives nullopt, and shortcut then has nothing to match.
std::optional<ui::KeyInput> key_input(const Chord& chord) noexcept {
  ui::KeyInput in;
  // The chord has one shift flag, so it is reported as the left key and the right one stays up.
  in.shift_left = chord.shift;
  in.shift_right = false;
  in.ctrl = chord.ctrl;
  in.alt = chord.alt;
  const std::uint16_t k = chord.key;
  if (k >= 'A' && k <= 'Z') {
    in.key = ui::Key::character;
    // Letters go out in lower case even with Shift held, which the flag alone tells: 'S' is 83 -
    // 65 + 97 = 115, 's'.
    in.ch = static_cast<std::uint8_t>(k - 'A' + 'a');
  } else if ((k >= '0' && k <= '9') || k == Chord::left_bracket || k == Chord::right_bracket) {
    in.key = ui::Key::character;
    in.ch = static_cast<std::uint8_t>(k);
  } else if (k == Chord::f1) {
    in.key = ui::Key::f1;
  } else if (k == Chord::f2 || (k >= Chord::f5 && k <= Chord::f9)) {
    in.key = ui::Key::function;
    // F2 stands outside the run from F5 to F9, where the number is the distance from f5 plus 5: F7
    // gives 2 + 5 = 7.
    in.ch = static_cast<std::uint8_t>(k == Chord::f2 ? 2 : k - Chord::f5 + 5);
  } else if (k == Chord::page_up) {
    in.key = ui::Key::page_up;
  } else if (k == Chord::page_down) {
    in.key = ui::Key::page_down;
  } else if (k == Chord::escape) {
    in.key = ui::Key::escape;
  } else {
    return std::nullopt;
  }
  return in;
}

std::optional<Shortcut> shortcut(const Chord& chord, Tool active) noexcept {
  // Redo on Ctrl + Shift + Z is fixed, whatever the player bound.
  if (chord.ctrl && chord.shift && chord.key == 'Z') return Shortcut{Action::redo, Tool::select, false};
  const std::optional<ui::KeyInput> in = key_input(chord);
  if (!in) return std::nullopt;
  // The turn chords go before the general bindings, so with the station tool active they win over
  // an action on the same chord. The row's two chords turn opposite ways, hence the separate
  // tests.
  if (active == Tool::station) {
    const auto turn = app::effective_chords(KeyAction::editor_station_turn);
    if (turn[0].kind != app::ChordKind::none && app::chord_matches(turn[0], *in))
      return Shortcut{Action::rotate, Tool::select, false};
    if (turn[1].kind != app::ChordKind::none && app::chord_matches(turn[1], *in))
      return Shortcut{Action::rotate_back, Tool::select, false};
  }
  for (const auto& [key, action] : kBound)
    if (app::key_matches(key, *in)) return Shortcut{action, Tool::select, false};
  // A tool is matched on the first chord of its row alone, and after the actions in kBound.
  for (std::size_t i = 0; i < kTools.size(); ++i) {
    if (!kTools[i].available) continue;
    const app::KeyChord first = app::effective_chords(kToolKeys[i])[0];
    if (first.kind != app::ChordKind::none && app::chord_matches(first, *in))
      return Shortcut{Action::select_tool, kTools[i].tool, false};
  }
  // Reached only when no binding claimed the key. The true in the last field sets these two apart
  // from every other shortcut returned here.
  if (!chord.ctrl && !chord.shift && !chord.alt) {
    if (chord.key == Chord::page_up) return Shortcut{Action::level_up, Tool::select, true};
    if (chord.key == Chord::page_down) return Shortcut{Action::level_down, Tool::select, true};
  }
  return std::nullopt;
}

// Ctrl is tested first, so Ctrl + right click is an ordinary removal and not marked as legacy.
// Shift counts only for a left click without Ctrl.
ClickIntent click_intent(Button button, Modifiers mods) noexcept {
  if (mods.ctrl) return {true, false, false};
  if (button == Button::right) return {true, false, true};
  return {false, mods.shift, false};
}

// Alt wins when Ctrl is held too.
WheelUse wheel_use(Modifiers mods) noexcept {
  if (mods.alt) return WheelUse::level;
  if (mods.ctrl) return WheelUse::legacy_level;
  return WheelUse::zoom;
}

}  // namespace vlk::editor_ui

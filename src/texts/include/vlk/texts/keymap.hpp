#pragma once
// The key table: one row for every key and pointer gesture that the game program and its map
// editor react to, with the help group, the context where it acts, the German and English key
// texts and descriptions, and up to four default chords. Over the constant table lie the user's
// own bindings (overrides), parsed from the settings' map of action id to chord text; matching
// asks the bindings in force. The matching functions never allocate: they run on every key press.
// The table belongs to the texts library (vlk::texts, no SDL), so that the map editor's
// interface shares it without depending on the game application.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <vlk/texts/texts.hpp>
#include <vlk/ui/input.hpp>

namespace vlk::app {

enum class KeyAction : std::uint8_t {
  map_scroll_keys,
  map_scroll_digits,
  map_arrow_up,
  map_arrow_down,
  map_arrow_left,
  map_arrow_right,
  satellite,
  wheel_map,
  wheel_sideways,
  drag_map,
  edge_scroll,
  split_drag,
  level_wheel,
  tool_drag,
  tool_end,
  tool_variant,
  super_project_turn,
  remove_held,
  remove_click,
  build_over,
  reserve_click,
  level_up,
  level_down,
  build_level_wheel,
  menu_left,
  menu_bottom,
  menu_system,
  cancel,
  left_click_key,
  right_click_key,
  pointer_keys,
  message_close,
  text_type,
  question_answer,
  entry_next,
  entry_prev,
  rule_pin,
  rule_scroll_down,
  rule_scroll_up,
  volume_effects,
  mod_toggle,
  mod_move,
  mod_buttons,
  mod_back,
  mods_nav,
  volume_music,
  video_skip,
  fast_forward,
  turbo,
  fast_forward_end,
  speed_wheel_menu,
  speed_wheel_window,
  help,
  help_scroll,
  fullscreen,
  diagnostics,
  free_mouse,
  list_wheel,
  form_skip,
  editor_tool_select,
  editor_tool_height,
  editor_tool_ground,
  editor_tool_building,
  editor_tool_tower,
  editor_tool_rail,
  editor_tool_road,
  editor_tool_station,
  editor_tool_demolish,
  editor_tool_vehicle,
  editor_tool_super_project,
  editor_tool_scenario,
  editor_undo,
  editor_redo,
  editor_save,
  editor_save_as,
  editor_open,
  editor_new,
  editor_expert,
  editor_overlays,
  editor_grid,
  editor_half_size,
  editor_rotated,
  editor_mesh,
  editor_cut_down,
  editor_cut_up,
  editor_level_up,
  editor_level_down,
  editor_brush_smaller,
  editor_brush_larger,
  editor_cancel,
  editor_help,
  editor_station_turn,
  editor_remove,
  editor_build_over,
  editor_level_wheel,
  editor_zoom_wheel,
  editor_pan,
  quick_save,
  quick_load,
  message_log,
  map_overlay,
  vehicle_list,
  station_list,
  history_graph,
  info_menu,
};

inline constexpr std::size_t kKeyActionCount = 105;

// The headings of the key help.
enum class KeyGroup : std::uint8_t { map = 0, tools = 1, windows = 2, speed = 3, extras = 4, editor = 5 };

// Where an action acts; it decides which bindings can clash. `editor` and `editor_station` form the
// editor side, all others the game side.
enum class KeyContext : std::uint8_t {
  anywhere = 0,
  map_screen = 1,
  tools = 2,
  super_project = 3,
  windows = 4,
  lists = 5,
  rule_pages = 6,
  mods = 7,
  options = 8,
  question = 9,
  text_entry = 10,
  fast_forward = 11,
  speed_row = 12,
  speed_window = 13,
  video = 14,
  form = 15,
  help = 16,
  editor = 17,
  editor_station = 18,
};

enum class ChordKind : std::uint8_t {
  none = 0,
  key = 1,         // one named key
  characters = 2,  // a typed character or an inclusive range of them
  arrows = 3,      // any of up, down, left, right, home, end, page up, page down
  any_key = 4,
  held = 5,     // modifier keys held down
  pointer = 6,  // a mouse gesture
};

enum class Pointer : std::uint8_t {
  none = 0,
  left_click = 1,
  right_click = 2,
  left_drag = 3,
  middle_drag = 4,
  wheel = 5,
  edge = 6,
};

// Modifier bits of a chord.
inline constexpr std::uint8_t kModShift = 1;       // either Shift key
inline constexpr std::uint8_t kModRightShift = 2;  // right Shift only (used alone)
inline constexpr std::uint8_t kModCtrl = 4;
inline constexpr std::uint8_t kModAlt = 8;

struct KeyChord {
  ChordKind kind = ChordKind::none;
  ui::Key key = ui::Key::other;  // kind `key` only
  std::uint8_t ch = 0;           // the (first) character, or a `function` key's number
  std::uint8_t ch_last = 0;      // a range's last character; 0 for one character
  std::uint8_t mods = 0;
  Pointer pointer = Pointer::none;
  bool operator==(const KeyChord&) const = default;
};

struct KeyBinding {
  KeyAction action{};
  KeyGroup group{};
  KeyContext context{};
  bool modern_only = false;
  std::string_view keys_de;  // how the default keys read (UTF-8, upper case)
  std::string_view keys_en;
  std::string_view text_de;  // what the action does
  std::string_view text_en;
  std::array<KeyChord, 4> chords{};  // used ones first
};

// ---------------------------------------------------------------------------------------------
// The table

// The 105 rows in display order (not the enumerator order).
std::span<const KeyBinding> key_bindings() noexcept;
// The first row of the action.
const KeyBinding& key_binding(KeyAction action) noexcept;
// Throws std::out_of_range for a group above 5.
std::string_view key_group_title(KeyGroup group, Language language);
// The action's id (its enumerator name), the key of the user's overrides. Throws std::out_of_range
// above 104.
std::string_view key_action_id(KeyAction action);
// The action whose id equals the text exactly.
std::optional<KeyAction> key_action_from_id(std::string_view id) noexcept;
// Whether the user may give the action a key of their own.
bool key_rebindable(KeyAction action) noexcept;
// Whether the action's own key can only be a plain character.
bool key_char_only(KeyAction action) noexcept;

// ---------------------------------------------------------------------------------------------
// Chords, bindings in force and rebinding

enum class RebindResult : std::uint8_t { ok = 0, not_rebindable = 1, bad_key = 2, conflict = 3 };

struct RebindOutcome {
  RebindResult result = RebindResult::ok;
  KeyAction other{};  // with `conflict`: the action that has the chord
  bool operator==(const RebindOutcome&) const = default;
};

// The user's map: action id -> chord text.
using KeyOverrides = std::map<std::string, std::string>;

// "ctrl+s", "shift+alt+f5", "pageup", "space", "+": modifiers each followed by "+", then one key.
std::optional<KeyChord> chord_from_text(std::string_view text) noexcept;
std::string chord_to_text(const KeyChord& chord);
// "STRG + S" / "CTRL + S".
std::string chord_label(const KeyChord& chord, Language language);
// The label of the user's binding, else the row's keys text. Throws std::out_of_range above 104.
std::string key_label(KeyAction action, Language language);

// The chord a key press would bind (right Shift binds as plain Shift), or nothing.
std::optional<KeyChord> chord_from_input(const ui::KeyInput& input) noexcept;
bool chord_matches(const KeyChord& chord, const ui::KeyInput& input) noexcept;
// The four chords in force. Throws std::out_of_range above 104.
std::array<KeyChord, 4> effective_chords(KeyAction action);
bool key_matches(KeyAction action, const ui::KeyInput& input) noexcept;
// Whether a typed character of the game's screen code (below 128, compared in lower case) is
// covered by a character chord in force without Ctrl or Alt.
bool key_code_matches(KeyAction action, std::uint16_t code) noexcept;
// The first character chord's character in force, 0 when there is none.
std::uint8_t key_char(KeyAction action) noexcept;
// Throws std::out_of_range above 104.
bool key_overridden(KeyAction action);

// Replaces all bindings in force by the valid entries of the map; invalid entries are logged and
// skipped. Classic runs hand an empty map.
void set_key_overrides(const KeyOverrides& overrides);
// The first other action whose chords in force clash with the chord in the action's context.
std::optional<KeyAction> key_conflict(KeyAction action, const KeyChord& chord) noexcept;
// Binds the pressed key to the action in the map and applies the map; refusals change nothing.
RebindOutcome rebind_key(KeyOverrides& overrides, KeyAction action, const ui::KeyInput& input);
// Throws std::out_of_range above 104.
void reset_key(KeyOverrides& overrides, KeyAction action);
void reset_all_keys(KeyOverrides& overrides);

}  // namespace vlk::app

// Chord texts and labels, matching against the bindings in force, the user's overrides and
// rebinding with the clash check.
#include <vlk/texts/keymap.hpp>

#include <stdexcept>

#include <vlk/core/log.hpp>

namespace vlk::app {
namespace {

using ui::Key;

// Setting texts reach the log cut to this length.
constexpr std::size_t kLogLimit = 80;

// One named key in three spellings: `text` is what the settings store and `parse_key_part`
// compares exactly, `de` and `en` are only shown to the user. Changing a `text` makes bindings
// already saved with the old word unreadable.
struct KeyName {
  Key key;
  std::string_view text;
  std::string_view de;
  std::string_view en;
};

// Searched in both directions: by `text` when a setting is parsed, by `key` when a chord is
// written or labelled. The function keys and the blank are missing here on purpose of the code
// around it, since the parser and both writers handle them in branches of their own.
constexpr std::array<KeyName, 13> kKeyNames{{
    {Key::enter, "enter", "EINGABE", "ENTER"},
    {Key::escape, "escape", "ESC", "ESC"},
    {Key::backspace, "backspace", "RÜCK", "BACKSPACE"},
    {Key::insert, "insert", "EINFG", "INSERT"},
    {Key::del, "delete", "ENTF", "DELETE"},
    {Key::up, "up", "PFEIL HOCH", "UP"},
    {Key::down, "down", "PFEIL RUNTER", "DOWN"},
    {Key::left, "left", "PFEIL LINKS", "LEFT"},
    {Key::right, "right", "PFEIL RECHTS", "RIGHT"},
    {Key::home, "home", "POS1", "HOME"},
    {Key::end, "end", "ENDE", "END"},
    {Key::page_up, "pageup", "BILD AUF", "PAGE UP"},
    {Key::page_down, "pagedown", "BILD AB", "PAGE DOWN"},
}};

// The user's bindings in force, by action value; empty: the table's defaults hold.
std::array<std::optional<KeyChord>, kKeyActionCount> g_override{};

// Null for a key without a row, such as the function keys; callers then add no key name to their
// text.
const KeyName* find_key_name(Key key) noexcept {
  for (const KeyName& name : kKeyNames) {
    if (name.key == key) return &name;
  }
  return nullptr;
}

// The eight keys that a chord of kind `arrows` stands for. `chord_matches` and `chords_clash` both
// ask here, so what such a chord reacts to and what it collides with stay the same set.
bool is_navigation(Key key) noexcept {
  switch (key) {
    case Key::up:
    case Key::down:
    case Key::left:
    case Key::right:
    case Key::home:
    case Key::end:
    case Key::page_up:
    case Key::page_down: return true;
    default: return false;
  }
}

bool is_upper(std::uint8_t c) noexcept { return c >= 'A' && c <= 'Z'; }

// Right Shift sets two bits, the general Shift bit and its own, so that a chord can ask for either
// Shift or for the right one alone. With both Shift keys held the left one wins and the right bit
// stays clear.
std::uint8_t input_mods(const ui::KeyInput& input) noexcept {
  std::uint8_t bits = 0;
  if (input.ctrl) bits |= kModCtrl;
  if (input.alt) bits |= kModAlt;
  if (input.shift_left) {
    bits |= kModShift;
  } else if (input.shift_right) {
    bits |= kModShift | kModRightShift;
  }
  return bits;
}

// Right Shift counts as plain Shift.
std::uint8_t plain_mods(std::uint8_t mods) noexcept {
  // Sets the Shift bit as it clears the right one, so a chord that carries only `kModRightShift`
  // still compares as a Shift chord.
  return (mods & kModRightShift) != 0 ? static_cast<std::uint8_t>((mods & ~kModRightShift) | kModShift) : mods;
}

// A `ch_last` of 0 marks a single character, which then counts as a range of length one. Range
// tests can so treat both forms alike.
std::uint8_t range_last(const KeyChord& chord) noexcept { return chord.ch_last != 0 ? chord.ch_last : chord.ch; }

// Indexes `g_override` without a check, so callers must have tested `value` against
// `kKeyActionCount`. An override replaces the whole row of defaults: an action with two default
// chords answers to just the one the user chose. Slots left over stay default-built.
std::array<KeyChord, 4> chords_in_force(std::size_t value) noexcept {
  const KeyAction action = static_cast<KeyAction>(value);
  if (const std::optional<KeyChord>& own = g_override[value]) {
    std::array<KeyChord, 4> chords{};
    chords[0] = *own;
    // `set_key_overrides` takes only chords without modifiers for these actions, so the Shift form
    // is added here. An override of `k` then reacts to `k` and to Shift with `k`.
    if (key_char_only(action)) {
      chords[1] = *own;
      chords[1].mods = kModShift;
    }
    return chords;
  }
  return key_binding(action).chords;
}

bool is_editor_side(KeyContext context) noexcept {
  return context == KeyContext::editor || context == KeyContext::editor_station;
}

// Game and editor bindings never meet; `anywhere` meets every game context. Typing a name takes
// every letter and digit while the keys that act anywhere step aside, so the text entry meets no
// other context (else no letter could ever be given to an action that acts anywhere).
bool contexts_meet(KeyContext a, KeyContext b) noexcept {
  if (is_editor_side(a) != is_editor_side(b)) return false;
  if ((a == KeyContext::text_entry) != (b == KeyContext::text_entry)) return false;
  return a == KeyContext::anywhere || b == KeyContext::anywhere || a == b;
}

// Tells whether one key press could satisfy both chords. Left and right Shift are treated as one,
// so a right-Shift chord also clashes with a plain Shift chord on the same key. The test is
// symmetric in its two arguments.
bool chords_clash(const KeyChord& a, const KeyChord& b) noexcept {
  const auto comparable = [](ChordKind k) {
    return k == ChordKind::key || k == ChordKind::characters || k == ChordKind::arrows;
  };
  // Unused slots of a chord array end here too, so two empty slots are never taken for a clash.
  if (!comparable(a.kind) || !comparable(b.kind)) return false;
  if (plain_mods(a.mods) != plain_mods(b.mods)) return false;
  if (a.kind == ChordKind::arrows && b.kind == ChordKind::arrows) return true;
  if (a.kind == ChordKind::arrows && b.kind == ChordKind::key) return is_navigation(b.key);
  if (a.kind == ChordKind::key && b.kind == ChordKind::arrows) return is_navigation(a.key);
  if (a.kind == ChordKind::key && b.kind == ChordKind::key) {
    // Function keys other than F1 and F11 share `Key::function` and differ only in the number held
    // in `ch`. Without the second test F5 and F6 would count as the same key.
    return a.key == b.key && (a.key != Key::function || a.ch == b.ch);
  }
  if (a.kind == ChordKind::characters && b.kind == ChordKind::characters) {
    // Two closed ranges overlap when each begins no later than the other ends. A range `1` to `9`
    // against the single `5` gives `1` <= `5` and `5` <= `9`, a clash; against `0` the first test
    // fails, as `0` ends before `1` begins.
    return a.ch <= range_last(b) && b.ch <= range_last(a);
  }
  return false;
}

// A printable character other than the blank and not an upper-case letter, without modifiers.
bool is_plain_character(const KeyChord& chord) noexcept {
  return chord.kind == ChordKind::characters && chord.mods == 0 && chord.ch_last == 0 && chord.ch > ' ' &&
         chord.ch <= '~' && !is_upper(chord.ch);
}

// The throwing bounds check, for `effective_chords`. The `noexcept` queries below test the range
// themselves and answer false or 0 instead.
std::size_t checked(KeyAction action) {
  const auto value = static_cast<std::size_t>(action);
  if (value >= kKeyActionCount) throw std::out_of_range("key action " + std::to_string(value) + " out of range");
  return value;
}

// Reads the part after the modifiers and leaves `mods` at its default, which `chord_from_text`
// then overwrites. `part` must not be empty, because `part[0]` is read without a test of its own.
std::optional<KeyChord> parse_key_part(std::string_view part) noexcept {
  KeyChord chord;
  if (part == "space") {
    chord.kind = ChordKind::characters;
    chord.ch = ' ';
    return chord;
  }
  if (part.size() == 1) {
    const auto c = static_cast<std::uint8_t>(part[0]);
    // Upper-case letters are refused, so a letter has one spelling and Shift must be written as a
    // modifier. The blank is refused as well and has to be given as `space`.
    if (c < '!' || c > '~' || is_upper(c)) return std::nullopt;
    chord.kind = ChordKind::characters;
    chord.ch = c;
    return chord;
  }
  for (const KeyName& name : kKeyNames) {
    if (name.text == part) {
      chord.kind = ChordKind::key;
      chord.key = name.key;
      return chord;
    }
  }
  // A lone `f` was already taken as a character above, so at least one more character follows
  // here. Three characters at most also keep `number` at two digits.
  if (part.size() <= 3 && part[0] == 'f') {
    int number = 0;
    for (const char c : part.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      number = number * 10 + (c - '0');
    }
    if (number < 1 || number > 12) return std::nullopt;
    chord.kind = ChordKind::key;
    // F1 and F11 have key values of their own; the rest become `Key::function` with the number in
    // `ch`. So `f5` gives `Key::function` with 5, while `f11` gives `Key::f11` with 0.
    chord.key = number == 1 ? Key::f1 : number == 11 ? Key::f11 : Key::function;
    chord.ch = chord.key == Key::function ? static_cast<std::uint8_t>(number) : 0;
    return chord;
  }
  return std::nullopt;
}

}  // namespace

// Peels modifiers off the front, in any order, until no separating plus is left. `ctrl+shift+a`
// yields both bits and then the part `a`. Spelling is exact: blanks or capitals in a modifier make
// the whole text invalid.
std::optional<KeyChord> chord_from_text(std::string_view text) noexcept {
  std::uint8_t mods = 0;
  for (;;) {
    const std::size_t plus = text.find('+');
    // A plus at the very start or end is not a separator, which keeps the plus key itself usable.
    // In `ctrl++` the first plus ends the modifier, and the one left over stands at position 0 and
    // is parsed as the character.
    if (plus == std::string_view::npos || plus == 0 || plus + 1 == text.size()) break;
    const std::string_view modifier = text.substr(0, plus);
    if (modifier == "ctrl") {
      mods |= kModCtrl;
    } else if (modifier == "alt") {
      mods |= kModAlt;
    } else if (modifier == "shift") {
      mods |= kModShift;
    } else {
      return std::nullopt;
    }
    text.remove_prefix(plus + 1);
  }
  if (text.empty()) return std::nullopt;
  std::optional<KeyChord> chord = parse_key_part(text);
  if (chord) chord->mods = mods;
  return chord;
}

// The counterpart of `chord_from_text`, with the modifiers in a fixed order. Right Shift is
// written as plain `shift`, so the difference is lost in the text, and a chord of kind `arrows`
// yields no key part at all.
std::string chord_to_text(const KeyChord& chord) {
  std::string text;
  if ((chord.mods & kModCtrl) != 0) text += "ctrl+";
  if ((chord.mods & kModAlt) != 0) text += "alt+";
  if ((chord.mods & (kModShift | kModRightShift)) != 0) text += "shift+";
  if (chord.kind == ChordKind::key) {
    if (chord.key == Key::f1) {
      text += "f1";
    } else if (chord.key == Key::f11) {
      text += "f11";
    } else if (chord.key == Key::function) {
      text += "f" + std::to_string(chord.ch);
    } else if (const KeyName* name = find_key_name(chord.key)) {
      text += name->text;
    }
  } else if (chord.kind == ChordKind::characters) {
    if (chord.ch == ' ') {
      text += "space";
    } else {
      text += static_cast<char>(chord.ch);
    }
  }
  return text;
}

std::string chord_label(const KeyChord& chord, Language language) {
  const bool de = language == Language::de;
  std::string label;
  if ((chord.mods & kModCtrl) != 0) label += de ? "STRG + " : "CTRL + ";
  if ((chord.mods & kModAlt) != 0) label += "ALT + ";
  if ((chord.mods & (kModShift | kModRightShift)) != 0) label += de ? "UMSCHALT + " : "SHIFT + ";
  if (chord.kind == ChordKind::characters) {
    if (chord.ch == ' ') {
      label += de ? "LEERTASTE" : "SPACE";
    } else {
      const std::uint8_t c = chord.ch;
      // Only a to z are shifted to capitals, by plain arithmetic and without the locale; digits
      // and signs appear as they are.
      label += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
  } else if (chord.kind == ChordKind::key) {
    if (chord.key == Key::f1) {
      label += "F1";
    } else if (chord.key == Key::f11) {
      label += "F11";
    } else if (chord.key == Key::function) {
      label += "F" + std::to_string(chord.ch);
    } else if (const KeyName* name = find_key_name(chord.key)) {
      label += de ? name->de : name->en;
    }
  }
  return label;
}

// An override has a label built from its chord, while the defaults use the wording of the table
// row, which can describe several chords at once. An action out of range throws through `at`.
std::string key_label(KeyAction action, Language language) {
  if (const std::optional<KeyChord>& own = g_override.at(static_cast<std::size_t>(action))) {
    return chord_label(*own, language);
  }
  const KeyBinding& row = key_binding(action);
  return std::string(language == Language::de ? row.keys_de : row.keys_en);
}

// Turns a key press into a chord that can be stored. Characters outside printable ASCII and keys
// reported as `other` give nothing, since the text form has no spelling for them.
std::optional<KeyChord> chord_from_input(const ui::KeyInput& input) noexcept {
  KeyChord chord;
  if (input.key == Key::character) {
    if (input.ch < ' ' || input.ch > '~') return std::nullopt;
    chord.kind = ChordKind::characters;
    chord.ch = input.ch;
  } else if (input.key == Key::other) {
    return std::nullopt;
  } else {
    chord.kind = ChordKind::key;
    chord.key = input.key;
    if (input.key == Key::function) chord.ch = input.ch;
  }
  // Dropping the right-Shift bit leaves the general one, so a key recorded with right Shift later
  // works with either Shift key.
  chord.mods = static_cast<std::uint8_t>(input_mods(input) & ~kModRightShift);
  return chord;
}

// Modifiers must match exactly: a chord for `a` does not react to Ctrl with `a`.
bool chord_matches(const KeyChord& chord, const ui::KeyInput& input) noexcept {
  std::uint8_t bits = input_mods(input);
  // Right Shift arrives with both bits set, so one is removed to suit the chord. A chord that asks
  // for right Shift keeps only that bit and thus must not carry `kModShift` itself; other chords
  // keep only the general bit and accept either side.
  bits &= (chord.mods & kModRightShift) != 0 ? static_cast<std::uint8_t>(~kModShift)
                                             : static_cast<std::uint8_t>(~kModRightShift);
  if (bits != chord.mods) return false;
  switch (chord.kind) {
    case ChordKind::key: return input.key == chord.key && (chord.key != Key::function || input.ch == chord.ch);
    case ChordKind::characters: {
      if (input.key != Key::character) return false;
      const auto c = static_cast<std::int8_t>(input.ch);
      return static_cast<std::int8_t>(chord.ch) <= c && c <= static_cast<std::int8_t>(range_last(chord));
    }
    case ChordKind::arrows: return is_navigation(input.key);
    default: return false;
  }
}

std::array<KeyChord, 4> effective_chords(KeyAction action) { return chords_in_force(checked(action)); }

bool key_matches(KeyAction action, const ui::KeyInput& input) noexcept {
  const auto value = static_cast<std::size_t>(action);
  if (value >= kKeyActionCount) return false;
  for (const KeyChord& chord : chords_in_force(value)) {
    if (chord_matches(chord, input)) return true;
  }
  return false;
}

// For callers that have a bare character code and no modifier state. Chords with Ctrl or Alt are
// passed over because the code could not confirm them, while plain and Shift chords count alike.
// Capitals are folded first, so code 75 (`K`) matches a chord on `k`.
bool key_code_matches(KeyAction action, std::uint16_t code) noexcept {
  const auto value = static_cast<std::size_t>(action);
  if (value >= kKeyActionCount || code >= 128) return false;
  const std::uint16_t lower = code >= 'A' && code <= 'Z' ? static_cast<std::uint16_t>(code - 'A' + 'a') : code;
  for (const KeyChord& chord : chords_in_force(value)) {
    if (chord.kind != ChordKind::characters || (chord.mods != 0 && chord.mods != kModShift)) continue;
    if (chord.ch <= lower && lower <= range_last(chord)) return true;
  }
  return false;
}

// The first character among the chords in force, or 0 if the action has none or is out of range.
// For a range this is its first character.
std::uint8_t key_char(KeyAction action) noexcept {
  const auto value = static_cast<std::size_t>(action);
  if (value >= kKeyActionCount) return 0;
  for (const KeyChord& chord : chords_in_force(value)) {
    if (chord.kind == ChordKind::characters) return chord.ch;
  }
  return 0;
}

bool key_overridden(KeyAction action) { return g_override.at(static_cast<std::size_t>(action)).has_value(); }

// Rebuilds the whole table from the map, so an action missing from it falls back to its defaults.
// A bad entry is logged and skipped without affecting the others, and it stays in the caller's
// map.
void set_key_overrides(const KeyOverrides& overrides) {
  g_override.fill(std::nullopt);
  for (const auto& [id, text] : overrides) {
    const std::optional<KeyAction> action = key_action_from_id(id);
    if (!action || !key_rebindable(*action)) {
      VLK_LOG_WARN("app", "key binding '{}' ignored: not a rebindable action", log::untrusted(id, kLogLimit));
      continue;
    }
    const std::optional<KeyChord> chord = chord_from_text(text);
    if (!chord || (key_char_only(*action) && (chord->kind != ChordKind::characters || chord->mods != 0))) {
      VLK_LOG_WARN("app", "key binding '{}' = '{}' ignored: not a key this action can take", id,
                   log::untrusted(text, kLogLimit));
      continue;
    }
    g_override[static_cast<std::size_t>(*action)] = *chord;
  }
}

// Gives the first action in table order whose chords in force collide with `chord`. Overrides
// count here, so a default key that its action has given up is free for others. The action itself
// is left out, which lets it take its own key again.
std::optional<KeyAction> key_conflict(KeyAction action, const KeyChord& chord) noexcept {
  if (chord.kind != ChordKind::key && chord.kind != ChordKind::characters && chord.kind != ChordKind::arrows) {
    return std::nullopt;
  }
  const KeyContext context = key_binding(action).context;
  for (const KeyBinding& row : key_bindings()) {
    if (row.action == action || !contexts_meet(context, row.context)) continue;
    for (const KeyChord& other : chords_in_force(static_cast<std::size_t>(row.action))) {
      if (chords_clash(chord, other)) return row.action;
    }
  }
  return std::nullopt;
}

// Each refusal returns before `overrides` is touched, so the map changes only on `ok`. The clash
// check reads the bindings last set through `set_key_overrides`, not the map passed in; the two
// must agree before the call.
RebindOutcome rebind_key(KeyOverrides& overrides, KeyAction action, const ui::KeyInput& input) {
  if (!key_rebindable(action)) return {RebindResult::not_rebindable, {}};
  const std::optional<KeyChord> chord = chord_from_input(input);
  // Escape is refused with any modifiers, as only the key is compared.
  if (!chord || (chord->kind == ChordKind::key && chord->key == Key::escape)) return {RebindResult::bad_key, {}};
  if (key_char_only(action) && !is_plain_character(*chord)) return {RebindResult::bad_key, {}};
  const std::string text = chord_to_text(*chord);
  const std::string_view id = key_action_id(action);
  if (const std::optional<KeyAction> other = key_conflict(action, *chord)) {
    VLK_LOG_INFO("app", "key {} refused for {}: taken by {}", text, id, key_action_id(*other));
    return {RebindResult::conflict, *other};
  }
  const KeyBinding& row = key_binding(action);
  std::size_t defaults = 0;
  for (const KeyChord& c : row.chords) defaults += c.kind != ChordKind::none ? 1 : 0;
  // Back on the default, the entry is removed rather than stored. With several default chords that
  // would be wrong for the user's choice: picking the first of two means that one alone, whereas
  // removing the entry would bring both back.
  if (*chord == row.chords[0] && (key_char_only(action) || defaults == 1)) {
    overrides.erase(std::string(id));
  } else {
    overrides.insert_or_assign(std::string(id), text);
  }
  set_key_overrides(overrides);
  VLK_LOG_INFO("app", "key of {} is now {}", id, text);
  return {RebindResult::ok, {}};
}

// Removes the entry and applies the map again. No clash check runs, although another action may
// have taken the default key in the meantime.
void reset_key(KeyOverrides& overrides, KeyAction action) {
  overrides.erase(std::string(key_action_id(action)));
  set_key_overrides(overrides);
}

void reset_all_keys(KeyOverrides& overrides) {
  overrides.clear();
  set_key_overrides(overrides);
}

}  // namespace vlk::app

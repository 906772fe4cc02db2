/*
 * Checks the key table and the rules built on it: the contents of the rows, the text form and
 * labels of chords, matching an input to an action, overrides, and rebinding with its conflicts.
 * Small helpers build the inputs and the expected chords, and many tests run a list of cases
 * through one function. The KeyTable and KeyChordText tests only read, while the KeyBindings tests
 * change the overrides in force, which are shared by the whole process. Their fixture therefore
 * puts the defaults back after each test.
 */
#include <vlk/texts/keymap.hpp>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>
#include <vlk/texts/keys_reference.hpp>

namespace vlk::app {
namespace {

using ui::Key;
using ui::KeyInput;
using vlk::testing::LogCapture;

// An action value outside the table, used for the range checks. It has to stay at or above
// kKeyActionCount, so it must be raised if the table grows past it.
constexpr KeyAction kBeyond = static_cast<KeyAction>(105);

// Held modifiers of a test input.
struct Held {
  // The two Shift keys are kept apart because map_scroll_keys accepts only the right one, while
  // other actions take either.
  bool shift_left = false;
  bool shift_right = false;
  bool ctrl = false;
  bool alt = false;
};

KeyInput typed(char c, Held held = {}) {
  // The cast to an unsigned byte turns the char 0xe4 into 228, also where char is signed.
  return {Key::character, static_cast<std::uint8_t>(c), held.shift_left, held.shift_right, held.ctrl, held.alt};
}
// The number is used with Key::function and travels in the field that otherwise carries the
// character. F1 and F11 have Key values of their own and leave it at 0.
KeyInput pressed(Key key, Held held = {}, std::uint8_t number = 0) {
  return {key, number, held.shift_left, held.shift_right, held.ctrl, held.alt};
}

// Fields not set here keep their defaults. The tests compare whole chords, so a stray value in an
// unused field would make them unequal.
KeyChord char_chord(char c, std::uint8_t mods = 0) {
  KeyChord chord;
  chord.kind = ChordKind::characters;
  chord.ch = static_cast<std::uint8_t>(c);
  chord.mods = mods;
  return chord;
}
// For Key::function the number goes into ch, so F5 is stored as the value 5 and not as the
// character '5'.
KeyChord key_chord(Key key, std::uint8_t mods = 0, std::uint8_t number = 0) {
  KeyChord chord;
  chord.kind = ChordKind::key;
  chord.key = key;
  chord.ch = number;
  chord.mods = mods;
  return chord;
}

// Every test leaves the defaults in force.
class KeyBindings : public ::testing::Test {
 protected:
  // The overrides outlive the test object, and without this a test would start with the keys of
  // the one before. TearDown also runs after a failed ASSERT.
  void TearDown() override { set_key_overrides({}); }
};

// The rows have an order of their own, apart from the numeric values of the actions, so the test
// proves that each action has exactly one row and that the lookup finds it.
TEST(KeyTable, RowsHoldEachActionOnce) {
  const auto rows = key_bindings();
  ASSERT_EQ(rows.size(), kKeyActionCount);
  std::vector<int> seen(kKeyActionCount, 0);
  for (const KeyBinding& row : rows) {
    // Has to stop the test here, because the value is used as an index into the counters next.
    ASSERT_LT(static_cast<std::size_t>(row.action), kKeyActionCount);
    ++seen[static_cast<std::size_t>(row.action)];
    // Comparing addresses shows that the lookup returns the table's own row and not merely an
    // equal one.
    EXPECT_EQ(&key_binding(row.action), &row) << key_action_id(row.action);
  }
  EXPECT_TRUE(std::ranges::all_of(seen, [](int n) { return n == 1; }));
  // Pins the difference between value and position: map_overlay has the value 100 but stands in
  // row 7.
  EXPECT_EQ(static_cast<int>(KeyAction::map_overlay), 100);
  EXPECT_EQ(&key_binding(KeyAction::map_overlay), &rows[7]);
  EXPECT_EQ(rows.front().action, KeyAction::map_scroll_keys);
  EXPECT_EQ(rows.back().action, KeyAction::editor_pan);
  EXPECT_EQ(key_binding(KeyAction::editor_save_as).keys_de, "STRG + UMSCHALT + S");
  EXPECT_EQ(key_binding(KeyAction::help).text_en, "OPEN AND CLOSE THIS HELP (H NOT WHILE TYPING A NAME)");
}

// Splits the actions into fixed ones, ones that take only a character and ones that take any key.
// The sets nest, as each char-only action must also be rebindable.
TEST(KeyTable, RebindableAndCharOnlySets) {
  std::set<KeyAction> any_key;
  int rebindable = 0;
  int char_only = 0;
  for (const KeyBinding& row : key_bindings()) {
    rebindable += key_rebindable(row.action) ? 1 : 0;
    char_only += key_char_only(row.action) ? 1 : 0;
    if (key_char_only(row.action)) {
      EXPECT_TRUE(key_rebindable(row.action)) << key_action_id(row.action);
    }
    if (key_rebindable(row.action) && !key_char_only(row.action)) any_key.insert(row.action);
  }
  // The totals have to be adjusted when a rebindable action is added. 57 rebindable less 50
  // char-only leaves the seven actions listed below.
  EXPECT_EQ(rebindable, 57);
  EXPECT_EQ(char_only, 50);
  const std::set<KeyAction> expected{KeyAction::map_arrow_up,    KeyAction::map_arrow_down, KeyAction::map_arrow_left,
                                     KeyAction::map_arrow_right, KeyAction::help,           KeyAction::fullscreen,
                                     KeyAction::diagnostics};
  EXPECT_EQ(any_key, expected);
  EXPECT_FALSE(key_rebindable(KeyAction::cancel));
  EXPECT_FALSE(key_rebindable(KeyAction::wheel_map));
  EXPECT_FALSE(key_rebindable(KeyAction::editor_remove));  // just past the editor's command keys
  EXPECT_TRUE(key_char_only(KeyAction::editor_station_turn));
  // quick_save has F5 as its default and still accepts only a character as a replacement.
  EXPECT_TRUE(key_char_only(KeyAction::quick_save));
  EXPECT_TRUE(key_char_only(KeyAction::editor_tool_select));
}

// A row has four chord slots, filled from the front without gaps, so code may stop at the first
// empty one.
TEST(KeyTable, ChordsArePackedFromTheFirstSlot) {
  std::set<KeyAction> four;
  for (const KeyBinding& row : key_bindings()) {
    std::size_t used = 0;
    while (used < 4 && row.chords[used].kind != ChordKind::none) ++used;
    // Slots behind the first empty one must equal a default chord in every field. A chord placed
    // after a gap would fail here.
    for (std::size_t i = used; i < 4; ++i) EXPECT_EQ(row.chords[i], KeyChord{}) << key_action_id(row.action);
    EXPECT_GE(used, 1u) << key_action_id(row.action);
    if (used == 4) four.insert(row.action);
  }
  // These rows use all four slots, so another default chord would not fit in them.
  EXPECT_EQ(four, (std::set<KeyAction>{KeyAction::mod_buttons, KeyAction::mods_nav, KeyAction::video_skip}));
  // A few rows read back as the chords they stand for.
  const auto& scroll = key_binding(KeyAction::map_scroll_keys).chords[0];
  EXPECT_EQ(scroll.kind, ChordKind::arrows);
  // Right Shift has its own modifier bit, separate from the general Shift bit.
  EXPECT_EQ(scroll.mods, kModRightShift);
  const auto& digits = key_binding(KeyAction::map_scroll_digits).chords[0];
  // One chord can cover a range of characters, here from ch to ch_last with both ends included.
  EXPECT_EQ(digits.ch, '1');
  EXPECT_EQ(digits.ch_last, '9');
  EXPECT_EQ(key_binding(KeyAction::quick_save).chords[0], key_chord(Key::function, 0, 5));
  EXPECT_EQ(key_binding(KeyAction::free_mouse).chords[0].mods, kModCtrl | kModAlt);
  EXPECT_EQ(key_binding(KeyAction::remove_click).chords[0].pointer, Pointer::right_click);
}

// The round trip also proves that the ids are unique: if two actions shared one, the lookup would
// return the wrong action for one of them.
TEST(KeyTable, IdsAndGroupTitles) {
  for (std::size_t i = 0; i < kKeyActionCount; ++i) {
    const auto action = static_cast<KeyAction>(i);
    EXPECT_EQ(key_action_from_id(key_action_id(action)), action) << i;
  }
  EXPECT_EQ(key_action_id(KeyAction::map_overlay), "map_overlay");
  // Ids are matched exactly, so a trailing space, another case or a mere prefix finds nothing.
  for (const std::string_view id : {"map_overlay ", "", "Map_overlay", "MAP_OVERLAY", "map"}) {
    EXPECT_EQ(key_action_from_id(id), std::nullopt) << '"' << id << '"';
  }
  EXPECT_EQ(key_group_title(KeyGroup::extras, Language::de), "MODERN-EXTRAS");
  EXPECT_EQ(key_group_title(KeyGroup::extras, Language::en), "MODERN EXTRAS");
  EXPECT_EQ(key_group_title(KeyGroup::windows, Language::de), "MENÜS UND FENSTER");
  EXPECT_THROW((void)key_group_title(static_cast<KeyGroup>(6), Language::en), std::out_of_range);
  EXPECT_THROW((void)key_action_id(kBeyond), std::out_of_range);
}

// The key pages mark the keys of the Modern interface; the map editor has no other, so its page
// marks none, though its rows count as Modern ones.
TEST(KeyTable, KeyPagesMarkModernKeysOnlyWhereThereIsAChoice) {
  // Counts the Modern rows of a group. Both assertions on the count matter, since a page without
  // such rows would lack the mark for a trivial reason.
  const auto modern_rows = [](KeyGroup group) {
    return std::count_if(key_bindings().begin(), key_bindings().end(),
                         [&](const KeyBinding& row) { return row.group == group && row.modern_only; });
  };
  ASSERT_GT(modern_rows(KeyGroup::editor), 0);
  EXPECT_EQ(key_group_markdown(KeyGroup::editor).find("Modern"), std::string::npos);
  ASSERT_GT(modern_rows(KeyGroup::map), 0);
  EXPECT_NE(key_group_markdown(KeyGroup::map).find("(Modern only)"), std::string::npos);
}

TEST(KeyChordText, ParseCases) {
  struct Case {
    std::string_view text;
    std::optional<KeyChord> chord;
  };
  // Modifiers may come in any order and may repeat, but everything is lower case and without
  // spaces. The last part is the key, so "ctrl++" means Ctrl with plus, while "ctrl+" has no key
  // and fails. A lone "f" is the letter, and a number after it makes a function key from 1 to 12.
  const std::vector<Case> cases{
      {"ctrl+s", char_chord('s', kModCtrl)},
      {"shift+alt+f5", key_chord(Key::function, kModShift | kModAlt, 5)},
      {"ctrl++", char_chord('+', kModCtrl)},
      {"+", char_chord('+')},
      {"space", char_chord(' ')},
      {"f", char_chord('f')},
      {"f1", key_chord(Key::f1)},
      {"f11", key_chord(Key::f11)},
      {"f12", key_chord(Key::function, 0, 12)},
      {"f2", key_chord(Key::function, 0, 2)},
      {"pageup", key_chord(Key::page_up)},
      {"delete", key_chord(Key::del)},
      {"alt+ctrl+alt+escape", key_chord(Key::escape, kModCtrl | kModAlt)},
      {"shift+~", char_chord('~', kModShift)},
      {"f0", std::nullopt},
      {"f13", std::nullopt},
      {"f123", std::nullopt},
      {"ctrl+S", std::nullopt},
      {"S", std::nullopt},
      {"Ctrl+s", std::nullopt},
      {"ctrl + s", std::nullopt},
      {"page_up", std::nullopt},
      {"ctrl+", std::nullopt},
      {"", std::nullopt},
      {"meta+s", std::nullopt},
      {"ctrl+space+s", std::nullopt},
      {"del", std::nullopt},
      {"\x7f", std::nullopt},
      {"\xe4", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(chord_from_text(c.text), c.chord) << '"' << c.text << '"';
}

// Compares chords and not texts, because the printed form is normalized: "alt+alt+x" reads as a
// single Alt, and the modifiers are printed in a fixed order.
TEST(KeyChordText, EveryParsableChordPrintsBackToItself) {
  std::vector<std::string> keys{"space", "f1",   "f11",  "enter", "escape", "backspace", "insert", "delete",
                                "up",    "down", "left", "right", "home",   "end",       "pageup", "pagedown"};
  for (int n = 2; n <= 12; ++n) {
    // F1 and F11 are in the list above already. A second F11 would be counted twice and break the
    // total at the end.
    if (n != 11) keys.push_back("f" + std::to_string(n));
  }
  for (int c = '!'; c <= '~'; ++c) {
    // Capital letters are left out because the parser refuses them; Shift is written as a modifier
    // instead.
    if (c < 'A' || c > 'Z') keys.emplace_back(1, static_cast<char>(c));
  }
  const std::vector<std::string> modifier_sets{
      "",           "ctrl+",           "alt+",     "shift+",           "ctrl+alt+", "shift+ctrl+",
      "alt+shift+", "shift+alt+ctrl+", "alt+alt+", "shift+ctrl+shift+"};
  std::size_t checked = 0;
  for (const std::string& mods : modifier_sets) {
    for (const std::string& key : keys) {
      const std::optional<KeyChord> chord = chord_from_text(mods + key);
      // Has to end the test on failure, since the chord is dereferenced in the next statement.
      ASSERT_TRUE(chord) << mods + key;
      const std::string printed = chord_to_text(*chord);
      EXPECT_EQ(chord_from_text(printed), chord) << mods + key << " printed as " << printed;
      ++checked;
    }
  }
  // Guards against loops that silently skip keys: 16 named keys, 10 function keys and 94 - 26 = 68
  // characters make 94 per modifier set, or 940 for the ten sets.
  EXPECT_EQ(checked, modifier_sets.size() * (16 + 10 + 94 - 26));
}

TEST(KeyChordText, PrintCases) {
  EXPECT_EQ(chord_to_text(char_chord('s', kModCtrl | kModShift)), "ctrl+shift+s");
  // A range prints only its first character, so this text reads back as the single key 1 and not
  // as the range.
  EXPECT_EQ(chord_to_text(key_binding(KeyAction::map_scroll_digits).chords[0]), "1");
  // A chord without a single key prints just its modifiers, and right Shift prints like any Shift.
  // Such a text does not parse back.
  EXPECT_EQ(chord_to_text(key_binding(KeyAction::map_scroll_keys).chords[0]), "shift+");
  EXPECT_EQ(chord_to_text(key_binding(KeyAction::diagnostics).chords[0]), "ctrl+f1");
  EXPECT_EQ(chord_to_text(key_chord(Key::function, kModAlt, 10)), "alt+f10");
  EXPECT_EQ(chord_to_text(key_chord(Key::page_down)), "pagedown");
  EXPECT_EQ(chord_to_text(char_chord(' ')), "space");
  EXPECT_EQ(chord_to_text(key_binding(KeyAction::wheel_sideways).chords[0]), "shift+");
}

// Labels are meant for display: letters are capitals, the parts are joined with spaces around the
// plus, and key names follow the language. Function keys and signs look the same in both.
TEST(KeyChordText, Labels) {
  struct Case {
    KeyChord chord;
    std::string_view de;
    std::string_view en;
  };
  const std::vector<Case> cases{
      {char_chord('s', kModCtrl | kModShift), "STRG + UMSCHALT + S", "CTRL + SHIFT + S"},
      {key_chord(Key::function, 0, 5), "F5", "F5"},
      {key_chord(Key::f11, kModAlt), "ALT + F11", "ALT + F11"},
      {key_chord(Key::del), "ENTF", "DELETE"},
      {key_chord(Key::home), "POS1", "HOME"},
      {char_chord(' '), "LEERTASTE", "SPACE"},
      {char_chord('['), "[", "["},
      {key_binding(KeyAction::map_scroll_keys).chords[0], "UMSCHALT + ", "SHIFT + "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chord_label(c.chord, Language::de), c.de) << chord_to_text(c.chord);
    EXPECT_EQ(chord_label(c.chord, Language::en), c.en) << chord_to_text(c.chord);
  }
}

TEST_F(KeyBindings, MatchingTable) {
  struct Case {
    KeyAction action;
    KeyInput input;
    bool matches;
  };
  // Modifiers have to match exactly, so an extra Alt or a missing Ctrl is a mismatch. The scroll
  // keys need right Shift alone, and holding both Shift keys fails as well. For a range the
  // character has to lie inside it: 5 matches the scroll digits, 0 does not.
  const std::vector<Case> cases{
      {KeyAction::map_scroll_keys, pressed(Key::up, {.shift_right = true}), true},
      {KeyAction::map_scroll_keys, pressed(Key::page_down, {.shift_right = true}), true},
      {KeyAction::map_scroll_keys, pressed(Key::up, {.shift_left = true}), false},
      {KeyAction::map_scroll_keys, pressed(Key::up, {.shift_left = true, .shift_right = true}), false},
      {KeyAction::map_scroll_keys, pressed(Key::up), false},
      {KeyAction::map_scroll_keys, pressed(Key::enter, {.shift_right = true}), false},
      {KeyAction::satellite, typed('s'), false},
      {KeyAction::satellite, typed('s', {.ctrl = true}), true},
      {KeyAction::satellite, typed('s', {.ctrl = true, .alt = true}), false},
      {KeyAction::tool_variant, typed('r', {.shift_right = true}), true},  // right Shift counts as Shift
      {KeyAction::map_scroll_digits, typed('5'), true},
      {KeyAction::map_scroll_digits, typed('0'), false},
      {KeyAction::quick_save, pressed(Key::function, {}, 5), true},
      {KeyAction::quick_save, pressed(Key::function, {}, 6), false},
      {KeyAction::diagnostics, pressed(Key::f1, {.ctrl = true}), true},
      {KeyAction::help, pressed(Key::f1, {.ctrl = true}), false},
      {KeyAction::pointer_keys, pressed(Key::home), true},
      {KeyAction::message_close, pressed(Key::enter), false},  // any-key rows are the caller's
      {KeyAction::text_type, typed(static_cast<char>(0xe4)), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key_matches(c.action, c.input), c.matches)
        << key_action_id(c.action) << " key " << static_cast<int>(c.input.key) << " ch " << int{c.input.ch};
  }
  // An action outside the table simply does not match. The functions that return chords or labels
  // throw instead.
  EXPECT_FALSE(key_matches(kBeyond, typed('s')));
}

TEST_F(KeyBindings, CodeMatchingAndCharacters) {
  struct Case {
    KeyAction action;
    std::uint16_t code;
    bool matches;
  };
  // Codes carry no modifiers, so satellite, which needs Ctrl, does not match a plain 's', while
  // letters match in either case. The code 'r' + 256 checks that the value is not cut to eight
  // bits, which would turn it into 'r' again.
  const std::vector<Case> cases{
      {KeyAction::tool_variant, 'r', true},      {KeyAction::tool_variant, 'R', true},
      {KeyAction::tool_variant, 200, false},     {KeyAction::tool_variant, 'r' + 256, false},
      {KeyAction::map_scroll_digits, '5', true}, {KeyAction::satellite, 's', false},
      {KeyAction::menu_left, '1', false},        {KeyAction::text_type, 'Q', true},
      {KeyAction::quick_save, 'f', false},       {KeyAction::rule_scroll_down, '=', true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(key_code_matches(c.action, c.code), c.matches) << key_action_id(c.action) << " " << c.code;
  // Help has both F1 and H, and the character is found although it is not the only key. A range
  // answers with its first character, and 0 means that the action has no plain character or is not
  // in the table.
  EXPECT_EQ(key_char(KeyAction::help), 'h');
  EXPECT_EQ(key_char(KeyAction::text_type), 'a');
  EXPECT_EQ(key_char(KeyAction::quick_save), 0);
  EXPECT_EQ(key_char(kBeyond), 0);
}

TEST_F(KeyBindings, OverridesReplaceTheDefaults) {
  // The capture has to exist before the overrides are set, because the messages counted below are
  // logged during that call.
  const LogCapture log;
  // Three of the seven entries are usable. The other four name an unknown or fixed action or a key
  // the action cannot take, and each is skipped on its own without spoiling the rest.
  set_key_overrides({{"help", "f2"},
                     {"cancel", "x"},
                     {"quick_save", "f6"},
                     {"level_up", "ctrl+e"},
                     {"no_such_action", "k"},
                     {"message_log", "k"},
                     {"map_overlay", "space"}});
  EXPECT_TRUE(key_matches(KeyAction::help, pressed(Key::function, {}, 2)));
  // An override replaces all the defaults of an action, so both F1 and H stop working for help.
  EXPECT_FALSE(key_matches(KeyAction::help, pressed(Key::f1)));
  EXPECT_FALSE(key_matches(KeyAction::help, typed('h')));
  EXPECT_TRUE(key_overridden(KeyAction::help));
  EXPECT_EQ(key_label(KeyAction::help, Language::en), "F2");
  EXPECT_EQ(log.count("key binding 'cancel' ignored: not a rebindable action"), 1u);
  EXPECT_EQ(log.count("key binding 'no_such_action' ignored: not a rebindable action"), 1u);
  EXPECT_EQ(log.count("key binding 'quick_save' = 'f6' ignored: not a key this action can take"), 1u);
  EXPECT_EQ(log.count("key binding 'level_up' = 'ctrl+e' ignored: not a key this action can take"), 1u);
  EXPECT_FALSE(key_overridden(KeyAction::cancel));
  EXPECT_FALSE(key_overridden(KeyAction::quick_save));
  // A refused entry leaves the action on its default key.
  EXPECT_TRUE(key_matches(KeyAction::quick_save, pressed(Key::function, {}, 5)));
  EXPECT_TRUE(key_matches(KeyAction::level_up, typed('e')));
  // A char-only action's own letter also works with Shift held.
  EXPECT_TRUE(key_matches(KeyAction::message_log, typed('k')));
  EXPECT_TRUE(key_matches(KeyAction::message_log, typed('k', {.shift_left = true})));
  EXPECT_FALSE(key_matches(KeyAction::message_log, typed('k', {.ctrl = true})));
  EXPECT_FALSE(key_matches(KeyAction::message_log, typed('l')));
  EXPECT_TRUE(key_code_matches(KeyAction::message_log, 'K'));
  // For a char-only action one override letter is stored as two chords, plain and with Shift,
  // which is why both inputs above match.
  EXPECT_EQ(effective_chords(KeyAction::message_log),
            (std::array<KeyChord, 4>{char_chord('k'), char_chord('k', kModShift), KeyChord{}, KeyChord{}}));
  // Help can take any key, so its override stays a single chord without a Shift twin. The slots
  // not named here are default chords.
  EXPECT_EQ(effective_chords(KeyAction::help), (std::array<KeyChord, 4>{key_chord(Key::function, 0, 2)}));
  EXPECT_EQ(key_label(KeyAction::map_overlay, Language::de), "LEERTASTE");
  EXPECT_EQ(key_label(KeyAction::vehicle_list, Language::en), "V");
  // A new map replaces the whole set.
  set_key_overrides({});
  EXPECT_FALSE(key_overridden(KeyAction::help));
  EXPECT_TRUE(key_matches(KeyAction::help, pressed(Key::f1)));
}

// These functions have no neutral answer for an unknown action and throw, where key_matches gives
// false and key_char gives 0.
TEST_F(KeyBindings, ActionsOutsideTheTableAreRangeErrors) {
  KeyOverrides map;
  EXPECT_THROW((void)effective_chords(kBeyond), std::out_of_range);
  EXPECT_THROW((void)key_overridden(kBeyond), std::out_of_range);
  EXPECT_THROW((void)key_label(kBeyond, Language::de), std::out_of_range);
  EXPECT_THROW(reset_key(map, kBeyond), std::out_of_range);
}

TEST_F(KeyBindings, RebindTable) {
  struct Case {
    KeyAction action;
    KeyInput input;
    RebindOutcome outcome;
    std::optional<std::string> stored;  // the map's entry afterwards
  };
  // Every case starts from this map: level_up and fullscreen have keys of their own.
  const KeyOverrides start{{"level_up", "x"}, {"fullscreen", "f12"}};
  // Choosing the only default key again removes the entry, as e does for level_up. Help has two
  // defaults, so F1 alone differs from them and is stored. A refused key leaves the old entry, so
  // level_up keeps x after q turns out to be taken.
  const std::vector<Case> cases{
      {KeyAction::level_up, typed('e'), {RebindResult::ok, {}}, std::nullopt},  // the default again
      {KeyAction::level_up, typed('q'), {RebindResult::conflict, KeyAction::level_down}, "x"},
      {KeyAction::help, typed('v'), {RebindResult::conflict, KeyAction::vehicle_list}, std::nullopt},
      {KeyAction::editor_tool_ground, typed('l'), {RebindResult::ok, {}}, "l"},  // message_log is the game's
      {KeyAction::fullscreen, pressed(Key::escape), {RebindResult::bad_key, {}}, "f12"},
      {KeyAction::fullscreen, pressed(Key::escape, {.ctrl = true}), {RebindResult::bad_key, {}}, "f12"},
      {KeyAction::quick_save, pressed(Key::function, {}, 6), {RebindResult::bad_key, {}}, std::nullopt},
      {KeyAction::quick_save, typed(' '), {RebindResult::bad_key, {}}, std::nullopt},
      {KeyAction::quick_save, typed('K', {.shift_left = true}), {RebindResult::bad_key, {}}, std::nullopt},
      {KeyAction::cancel, typed('x'), {RebindResult::not_rebindable, {}}, std::nullopt},
      {KeyAction::diagnostics, pressed(Key::other), {RebindResult::bad_key, {}}, std::nullopt},
      {KeyAction::diagnostics, pressed(Key::function, {.shift_right = true}, 3), {RebindResult::ok, {}}, "shift+f3"},
      {KeyAction::help, pressed(Key::f1), {RebindResult::ok, {}}, "f1"},  // two defaults: the entry stays
      {KeyAction::fullscreen, pressed(Key::f11), {RebindResult::ok, {}}, std::nullopt},
      {KeyAction::map_arrow_left, pressed(Key::up), {RebindResult::conflict, KeyAction::map_arrow_up}, std::nullopt},
      {KeyAction::editor_station_turn, typed('h'), {RebindResult::ok, {}}, "h"},  // editor contexts never meet
  };
  // Lives across the whole loop, so the counts at the end cover every case.
  const LogCapture log;
  for (const Case& c : cases) {
    const std::string id(key_action_id(c.action));
    KeyOverrides map = start;
    // Puts the fresh map in force before the call, so that a key bound by an earlier case cannot
    // cause a conflict in this one.
    set_key_overrides(map);
    EXPECT_EQ(rebind_key(map, c.action, c.input), c.outcome) << id;
    const auto entry = map.find(id);
    EXPECT_EQ(entry == map.end() ? std::nullopt : std::optional<std::string>(entry->second), c.stored) << id;
    if (c.outcome.result != RebindResult::ok) {
      // A refusal must not touch any entry, including those of other actions.
      EXPECT_EQ(map, start) << id;
    } else {
      // After a success the action counts as overridden exactly when the map has an entry for it,
      // so going back to the default clears the flag too.
      EXPECT_EQ(key_overridden(c.action), c.stored.has_value()) << id;  // the map is in force
    }
  }
  EXPECT_EQ(log.count("key q refused for level_up: taken by level_down"), 1u);
  EXPECT_EQ(log.count("key v refused for help: taken by vehicle_list"), 1u);
  EXPECT_EQ(log.count("key of editor_tool_ground is now l"), 1u);
}

// Follows one map through a series of changes. Each step builds on the one before, so the order
// matters.
TEST_F(KeyBindings, RebindAndResetChangeTheBindingsInForce) {
  KeyOverrides map;
  ASSERT_EQ(rebind_key(map, KeyAction::map_arrow_up, typed('w')).result, RebindResult::ok);
  EXPECT_EQ(map, (KeyOverrides{{"map_arrow_up", "w"}}));
  EXPECT_TRUE(key_matches(KeyAction::map_arrow_up, typed('w')));
  EXPECT_FALSE(key_matches(KeyAction::map_arrow_up, pressed(Key::up)));
  // The new key is now taken in the map screen's context.
  EXPECT_EQ(key_conflict(KeyAction::vehicle_list, char_chord('w')), KeyAction::map_arrow_up);
  // A second override is needed to show that resetting one action leaves the others alone.
  ASSERT_EQ(rebind_key(map, KeyAction::message_log, typed('k')).result, RebindResult::ok);
  // Removes the entry from the map and also puts the shortened map in force, so no separate call
  // to set_key_overrides is needed.
  reset_key(map, KeyAction::map_arrow_up);
  EXPECT_EQ(map, (KeyOverrides{{"message_log", "k"}}));
  EXPECT_TRUE(key_matches(KeyAction::map_arrow_up, pressed(Key::up)));
  EXPECT_TRUE(key_overridden(KeyAction::message_log));
  reset_all_keys(map);
  EXPECT_TRUE(map.empty());
  EXPECT_FALSE(key_overridden(KeyAction::message_log));
  // The default L is back at once, without a new override map being set.
  EXPECT_TRUE(key_matches(KeyAction::message_log, typed('l')));
}

// key_conflict names the action that already holds a chord in a context where both could be
// active, or nullopt if the chord is free.
TEST_F(KeyBindings, ConflictRules) {
  // Pointer, held and any-key chords never clash.
  EXPECT_EQ(key_conflict(KeyAction::help, key_binding(KeyAction::remove_held).chords[0]), std::nullopt);
  // `anywhere` meets every game context, but not the editor.
  EXPECT_EQ(key_conflict(KeyAction::fullscreen, char_chord('r')), KeyAction::tool_variant);
  // The editor has its own set of keys: Q belongs to editor_level_down here, while on the game
  // side it belongs to level_down.
  EXPECT_EQ(key_conflict(KeyAction::editor_tool_rail, char_chord('q')), KeyAction::editor_level_down);
  EXPECT_EQ(key_conflict(KeyAction::editor_help, char_chord('i')), std::nullopt);
  // The text entry's letters and digits leave every letter free for the actions that act anywhere.
  EXPECT_EQ(key_conflict(KeyAction::quick_save, char_chord('k')), std::nullopt);
  // J is held by question_answer itself, so it stays taken although the letters of the text entry
  // do not count.
  EXPECT_EQ(key_conflict(KeyAction::quick_load, char_chord('j')), KeyAction::question_answer);
  // Ranges overlap; right Shift compares as Shift; arrows meet the navigation keys.
  EXPECT_EQ(key_conflict(KeyAction::map_overlay, char_chord('7')), KeyAction::map_scroll_digits);
  // End with Shift meets the scroll keys because these cover the navigation keys as well as the
  // arrows. Enter is not among them and stays free in the next check.
  EXPECT_EQ(key_conflict(KeyAction::map_arrow_down, key_chord(Key::end, kModShift)), KeyAction::map_scroll_keys);
  EXPECT_EQ(key_conflict(KeyAction::map_arrow_down, key_chord(Key::enter, kModShift)), std::nullopt);
  // Another context of the game side does not meet the map screen.
  EXPECT_EQ(key_conflict(KeyAction::vehicle_list, char_chord('u')), std::nullopt);
  // A key chord and a character chord never clash.
  EXPECT_EQ(key_conflict(KeyAction::help, key_chord(Key::function, 0, 5)), KeyAction::quick_save);
  // The kind has to be compared along with ch and the modifiers: F5 is held by quick_save, while
  // the character 5 with Alt belongs to menu_bottom.
  EXPECT_EQ(key_conflict(KeyAction::help, char_chord('5', kModAlt)), KeyAction::menu_bottom);
}

}  // namespace
}  // namespace vlk::app

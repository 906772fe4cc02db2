#pragma once
// The program's own texts: a closed list of text ids with a German and an English text each,
// the two override layers above them (the mods' texts per language and one language pack), and
// the conversions that bring UTF-8 into the game's 8-bit upper-case code page ("game text"),
// so that every text can be drawn with the game's bitmap fonts.
//
// `text` may be called from any thread: the override maps are immutable once in force and are
// swapped as shared pointers under one mutex; a reader copies the pointer and searches outside
// the lock.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlk::app {

enum class Language : std::uint8_t { de = 0, en = 1 };

// The ids of the own texts; their names are the keys of language packs and of the mods' remake
// texts, so the order and the names are part of the file formats.
enum class Text : std::uint8_t {
  options, speed, pause, pause_hint, info, not_implemented, ok, close, on, off,
  messages, clock, clock_24, clock_12, day_night, language, language_name, classic_canvas, smooth_scrolling,
  edge_scrolling,
  mouse_wheel, wheel_zoom, wheel_scroll, drag_scrolling, mux_videos, music_volume, effects_volume, slow, fast, sales,
  report, subsidiaries, growth, stocks, bank, trains_buses, build, project, rate, credit_limit,
  amount, term, year_one, years, interest, loans, due, balance_sheet, cash, land,
  buildings, vehicles, shares, total_assets, income_tax, wealth_tax, liabilities, share_capital, retained_profit,
  equity,
  revenue_ytd, expenses_ytd, profit_ytd, tax_due, bank_closed, no_loan_slot, game_won, game_lost, game_lost_bankrupt,
  game_lost_year,
  game_lost_takeover, load_failed, save_failed, slot_empty, classic_save_refused, bug_fixes, gameplay_tweaks,
  fixes_profile_all, fixes_profile_none, fixes_profile_custom,
  rules_hint_new, rules_hint_running, all_off, modified_rules, original_rules, info_map, info_date, info_rules,
  map_editor, classic_restart,
  rules_hint_keys, mods, mods_later, mods_changed, main_menu, main_menu_unsaved, mod_suspended, mod_cause_errors,
  mod_cause_budget, mod_cause_memory,
  mod_cannot_start, mod_not_loaded, ghost_preview, ghost_refused, one_click_messages, right_click_menu,
  news_animations, demolish, demolish_row, monorail_start,
  better_menus, rule_clamped, all_on, rule_new_game_only, rules_legend_usage, rules_badge_note, rule_locked,
  rule_lock_new_game, rule_lock_random, rule_lock_saved,
  rule_lock_project, rule_lock_prices, picture_format, picture_saved, picture_failed, portal_question, portal_cost,
  answer_yes, answer_no, rule_lock_money,
  rule_lock_classic, texts_missing, mouse_confine, graphics, fullscreen, windowed, display_format, resolution,
  keep_display, train_outside,
  bus_outside, bridge_start, monorail_start_any, rule_lock_free_placed, autosave, autosave_off, autosave_monthly,
  autosave_quarterly, quick_load_question, quick_load_unsaved,
  no_quicksave, slot_quick, slot_autosave, vehicle_list, station_list, history_graph, auto_pause, colour_blind,
  language_pack, larger_text,
  replay_view, replay_none, replay_hud, replay_desync, replay_end, replay_keys, record_replays, music_source,
  music_auto, music_cd,
  music_adlib, music_mod, quick_saved_note, quick_loaded_note, no_quicksave_note, rule_lock_over_limit, goods_no_room,
  build_level,
  slot_damaged, slot_damaged_load, slot_damaged_overwrite, replay_mods, replay_mods_on, replay_mods_off,
  replay_mods_install,
  station_no_track, stop_no_road, station_wrong_track, station_cells_taken, station_above_ground,
  station_below_ground, station_shaft_blocked, station_none, stop_none, user_folder_unlocked, track_no_piece,
  replay_not_recorded, quick_load_older, name_char_missing, name_full, load_save_failed, load_autosave_taken,
  load_question, replay_recorded_again, saving_at_end, settings_not_saved, load_waits_for_save,
  count_,
};

inline constexpr std::size_t kTextCount = static_cast<std::size_t>(Text::count_);

// An override map: texts already in game text.
using TextMap = std::map<Text, std::string>;

// The text in force: the mods' override of that language, else the language pack, else the
// built-in text converted with `to_game_text`. Throws std::out_of_range for an id past the list.
std::string text(Text id, Language language);
// The built-in UTF-8 text, without any override. The two are the same; `text_utf8` is for
// windows that draw with a UTF-8 font. Throw std::out_of_range for an id past the list.
std::string_view builtin_text(Text id, Language language);
std::string_view text_utf8(Text id, Language language);

// The id's name; empty for a value past the list.
std::string_view text_id_name(Text id);
// The id whose name equals `name` byte for byte.
std::optional<Text> parse_text_id(std::string_view name);
// The 43 texts shown in the game's message box.
bool is_message_text(Text id);

std::string_view language_code(Language language);
// "de" or "en" exactly; anything else is none.
std::optional<Language> parse_language(std::string_view code);

// UTF-8 to game text: ASCII upper-cased, Ä Ö Ü (either case) to the game's codes 0x66..0x68, ß to
// "SS", any other character to one '?' (also a broken sequence). The output holds only bytes
// below 0x80 and 0x66..0x68 for the umlauts; applied twice it is not neutral.
std::string to_game_text(std::string_view utf8);
// Game text for the 8-pixel fonts, which lack the sharp s: the code 0x69 becomes "SS".
std::string to_small_text(std::string_view game_text);
// Replaces %1..%9 by the values (by nothing when there are fewer); "%0", a '%' before anything
// else and a '%' at the end stay. Values are not scanned again.
std::string fill_text(std::string_view text, const std::vector<std::string>& values);
// The digits of the placeholders %1..%9 in the text, once each, ascending ("12").
std::string text_placeholders(std::string_view text);
// Thousands grouped with "." (German) or "," (English); a leading '-' for negative numbers.
std::string format_count(std::int64_t value, Language language);
// format_count followed by " DM".
std::string format_dm(std::int64_t amount, Language language);
// A value for the game's message texts: game text limited to A-Z, 0-9 and " .,:;-+()/!?'&%"
// (everything else '-'), cut to `max_bytes` ("..." at the end when `max_bytes` is 4 or more).
std::string to_message_value(std::string_view utf8, std::size_t max_bytes);

// None when `proposed` (game text) may stand for the id, else the reason in one English line.
// Throws std::out_of_range for an id past the list.
std::optional<std::string> check_text_override(Text id, std::string_view proposed);

// Put override maps in force (an empty map removes the layer). The maps are taken over.
void set_text_overrides(Language language, TextMap texts);
void set_language_pack_texts(TextMap texts);
// Removes both languages' mod overrides; the language pack stays.
void clear_text_overrides();

}  // namespace vlk::app

// Own texts: lookup through the override layers, the conversion to game text, placeholders,
// number formats and the check of override texts.
#include <vlk/texts/texts.hpp>

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include <vlk/core/format.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/ui/message.hpp>

#include "text_table.hpp"

namespace vlk::app {
namespace {

using detail::kNames;
using detail::kTexts;

using SharedMap = std::shared_ptr<const TextMap>;

// The override layers. Writers build a map first and only swap the pointer under the mutex;
// readers copy the pointer under it and search after unlocking, so a reader keeps the map it
// started with while a writer replaces it.
struct Overrides {
  // Guards the pointers below, not the maps they point to, which stay constant once they are
  // published.
  std::mutex mutex;
  // One slot per language, indexed by the numeric value of Language. Null means that no mod
  // overrides that language.
  std::array<SharedMap, 2> mods;
  // A single map for both languages. text() asks it after the mods whatever language the caller
  // wants.
  SharedMap pack;
};

// The state is built on the first call, and C++ makes that initialization thread-safe, so callers
// need no set-up step.
Overrides& overrides_state() {
  static Overrides state;
  return state;
}

// Returns a copy of the pointer, which keeps the map alive after the lock is released. A language
// value without a slot makes at() throw std::out_of_range.
SharedMap mod_overrides(Language language) {
  Overrides& state = overrides_state();
  const std::lock_guard lock(state.mutex);
  return state.mods.at(static_cast<std::size_t>(language));
}

SharedMap language_pack_table() {
  Overrides& state = overrides_state();
  const std::lock_guard lock(state.mutex);
  return state.pack;
}

// An empty map becomes a null pointer, so readers skip the layer without a search and a setter
// called with {} removes it.
SharedMap share(TextMap texts) {
  if (texts.empty()) return nullptr;
  return std::make_shared<const TextMap>(std::move(texts));
}

// Throws std::out_of_range for an id outside the table, unlike text_id_name, which answers with an
// empty view.
const detail::Entry& entry(Text id) { return kTexts.at(static_cast<std::size_t>(id)); }

// Selects the limits check_text_override applies: caption only the length of the built-in text,
// message only the message box, message_with_values both.
enum class Fit : std::uint8_t { caption = 0, message = 1, message_with_values = 2 };

// The ids listed here are message texts as well, so they have to be picked out before
// is_message_text is asked. Otherwise they would count as plain messages and lose the length
// limit.
Fit fit_of(Text id) {
  switch (id) {
    case Text::game_lost_takeover:
    case Text::mods_changed:
    case Text::mod_suspended:
    case Text::mod_cannot_start:
    case Text::mod_not_loaded:
    case Text::picture_saved:
    case Text::picture_failed:
    case Text::replay_mods_on:
    case Text::replay_mods_off:
    case Text::replay_mods_install: return Fit::message_with_values;
    default: break;
  }
  return is_message_text(id) ? Fit::message : Fit::caption;
}

// Bit d set for every placeholder %d in the text.
unsigned placeholder_bits(std::string_view text) {
  // Digits 1 to 9 map to bits 1 to 9 and bit 0 stays clear: "%1 OF %3" gives 2 + 8 = 10.
  unsigned bits = 0;
  std::size_t i = 0;
  // Comparing i + 1 with the size leaves out a lone '%' at the end and also holds for an empty
  // text.
  while (i + 1 < text.size()) {
    if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9') {
      bits |= 1u << (text[i + 1] - '0');
      // Only one digit belongs to a placeholder: "%12" is placeholder 1 followed by a plain 2.
      i += 2;
    } else {
      ++i;
    }
  }
  return bits;
}

// Lists each set digit once in rising order, so "%2 %1 %2" ends up as "12".
std::string digits_of(unsigned bits) {
  std::string digits;
  for (char d = '1'; d <= '9'; ++d) {
    if ((bits & (1u << (d - '0'))) != 0) digits += d;
  }
  return digits;
}

// Expects text that went through to_game_text, so it has no lower-case range. The umlaut codes
// 0x66 to 0x68 fall outside the set and are rejected.
bool message_value_char(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view(" .,:;-+()/!?'&%").find(c) != std::string_view::npos;
}

}  // namespace

// The first layer that has the id wins: mods, then language pack, then the built-in table.
// Override maps already hold game text and are returned as they are; only the built-in UTF-8 is
// converted. The string is copied out while the local pointer still holds the map.
std::string text(Text id, Language language) {
  if (const SharedMap mods = mod_overrides(language)) {
    if (const auto it = mods->find(id); it != mods->end()) return it->second;
  }
  if (const SharedMap pack = language_pack_table()) {
    if (const auto it = pack->find(id); it != pack->end()) return it->second;
  }
  return to_game_text(builtin_text(id, language));
}

std::string_view builtin_text(Text id, Language language) {
  const detail::Entry& e = entry(id);
  return language == Language::de ? e.de : e.en;
}

std::string_view text_utf8(Text id, Language language) { return builtin_text(id, language); }

// Gives an empty view for an id outside the table instead of throwing.
std::string_view text_id_name(Text id) {
  const auto index = static_cast<std::size_t>(id);
  return index < kNames.size() ? kNames[index] : std::string_view{};
}

// Exact, case-sensitive linear search. The index found is the id itself, so kNames has to stay in
// the order of the Text values.
std::optional<Text> parse_text_id(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<Text>(i);
  }
  return std::nullopt;
}

// Decides which texts are held to the message box limits and which are marked in the generated
// reference. An id that is not listed counts as a caption.
bool is_message_text(Text id) {
  switch (id) {
    case Text::not_implemented:
    case Text::bank_closed:
    case Text::no_loan_slot:
    case Text::game_won:
    case Text::game_lost:
    case Text::game_lost_bankrupt:
    case Text::game_lost_year:
    case Text::game_lost_takeover:
    case Text::load_failed:
    case Text::save_failed:
    case Text::slot_empty:
    case Text::slot_damaged_load:
    case Text::classic_save_refused:
    case Text::mods_later:
    case Text::mods_changed:
    case Text::mod_suspended:
    case Text::mod_cannot_start:
    case Text::mod_not_loaded:
    case Text::ghost_refused:
    case Text::monorail_start:
    case Text::picture_saved:
    case Text::picture_failed:
    case Text::bridge_start:
    case Text::monorail_start_any:
    case Text::no_quicksave:
    case Text::goods_no_room:
    case Text::replay_mods:
    case Text::replay_mods_on:
    case Text::replay_mods_off:
    case Text::replay_mods_install:
    case Text::station_no_track:
    case Text::stop_no_road:
    case Text::station_wrong_track:
    case Text::station_cells_taken:
    case Text::station_above_ground:
    case Text::station_below_ground:
    case Text::station_shaft_blocked:
    case Text::station_none:
    case Text::stop_none:
    case Text::user_folder_unlocked:
    case Text::track_no_piece:
    case Text::replay_not_recorded:
    case Text::settings_not_saved: return true;
    default: return false;
  }
}

std::string_view language_code(Language language) { return language == Language::de ? "de" : "en"; }

std::optional<Language> parse_language(std::string_view code) {
  if (code == "de") return Language::de;
  if (code == "en") return Language::en;
  return std::nullopt;
}

// Turns UTF-8 into the one-byte codes of the game: "Größe" becomes G, R, 0x67, S, S, E. Do not run
// it on its own result, since the code 0x66 would be read as the letter f and become F.
std::string to_game_text(std::string_view utf8) {
  std::string out;
  // No branch writes more bytes than it reads, so this capacity is enough.
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      // Capitalizing every ASCII letter keeps the lower-case codes free, so 0x66 to 0x68 in the
      // result can only mean umlauts.
      out += (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - 'a' + 'A') : static_cast<char>(byte);
      ++i;
      continue;
    }
    if (byte == 0xC3) {
      // A lead byte at the very end has no second byte to read and becomes a single '?'.
      if (i + 1 >= utf8.size()) {
        out += '?';
        ++i;
        continue;
      }
      switch (static_cast<unsigned char>(utf8[i + 1])) {
        case 0x84:
        case 0xA4: out += '\x66'; break;
        case 0x96:
        case 0xB6: out += '\x67'; break;
        case 0x9C:
        case 0xBC: out += '\x68'; break;
        case 0x9F: out += "SS"; break;
        default: out += '?'; break;
      }
      i += 2;
      continue;
    }
    // Any other character: one '?' for the lead byte and its continuation bytes.
    out += '?';
    ++i;
    while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
  }
  return out;
}

// The result can be longer than the input, as one byte 0x69 turns into two letters. to_game_text
// does not emit that code; it writes SS straight away.
std::string to_small_text(std::string_view game_text) {
  std::string out;
  out.reserve(game_text.size());
  for (const char c : game_text) {
    if (c == '\x69') {
      out += "SS";
    } else {
      out += c;
    }
  }
  return out;
}

// Works in one pass and does not scan inserted values again, so a value that contains "%1" is
// printed literally.
std::string fill_text(std::string_view text, const std::vector<std::string>& values) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      const auto index = static_cast<std::size_t>(text[i + 1] - '1');
      // A placeholder without a value disappears: "%1 OF %3" with the single value "A" gives "A OF
      // ".
      if (index < values.size()) out += values[index];
      i += 2;
    } else {
      out += text[i];
      ++i;
    }
  }
  return out;
}

std::string text_placeholders(std::string_view text) { return digits_of(placeholder_bits(text)); }

std::string format_count(std::int64_t value, Language language) {
  // The magnitude as unsigned, so that the most negative value does not overflow.
  const std::uint64_t magnitude =
      value < 0 ? static_cast<std::uint64_t>(-(value + 1)) + 1u : static_cast<std::uint64_t>(value);
  const std::string digits = fmt::format("{}", magnitude);
  const char separator = language == Language::de ? '.' : ',';
  std::string out;
  // The sign is written apart from the digits, so it does not count in the grouping and -123 gets
  // no separator.
  if (value < 0) out += '-';
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator goes in wherever a multiple of three digits remains: 1234567 gets one at i = 1
    // (six left) and i = 4 (three left). The test i > 0 prevents a leading one for 123.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

std::string format_dm(std::int64_t amount, Language language) { return format_count(amount, language) + " DM"; }

// The limit counts bytes after the conversion, so an umlaut is one byte here and not two.
std::string to_message_value(std::string_view utf8, std::size_t max_bytes) {
  std::string value = to_game_text(utf8);
  for (char& c : value) {
    // Umlauts end up as '-' too: "Müller" becomes "M-LLER".
    if (!message_value_char(c)) c = '-';
  }
  if (value.size() > max_bytes) {
    // Below four bytes the dots would leave no room for a character of the value, so it is just
    // cut. With a limit of 10, seven characters are kept in front of the dots.
    if (max_bytes < 4) {
      value.resize(max_bytes);
    } else {
      value.resize(max_bytes - 3);
      value += "...";
    }
  }
  return value;
}

// Takes text already converted to game codes and returns the first problem found, or nullopt if
// the text is accepted.
std::optional<std::string> check_text_override(Text id, std::string_view proposed) {
  // Both built-in texts are converted first so that the lengths below are compared in the same
  // one-byte codes as the proposed text.
  const std::string de = to_game_text(builtin_text(id, Language::de));
  const std::string en = to_game_text(builtin_text(id, Language::en));
  // A placeholder that occurs in either language is allowed in both.
  const unsigned allowed = placeholder_bits(de) | placeholder_bits(en);
  const unsigned used = placeholder_bits(proposed);
  for (unsigned d = 1; d <= 9; ++d) {
    // Only an extra placeholder is refused; leaving one out is accepted. The lowest extra number
    // is the one reported.
    if ((used & (1u << d)) == 0 || (allowed & (1u << d)) != 0) continue;
    std::string has = "it has none";
    if (allowed != 0) {
      has = "it has";
      for (const char digit : digits_of(allowed)) has += fmt::format(" %{}", digit);
    }
    return fmt::format("placeholder %{} is not filled in for this text ({})", d, has);
  }
  const Fit fit = fit_of(id);
  if (fit != Fit::caption && !ui::message_text_fits(proposed)) {
    return fmt::format("\"{}\" does not fit the message box (at most {} lines of {} characters)",
                       formats::game_text_to_utf8(proposed), 3, 32);
  }
  // The box check above sees the placeholders unfilled, so a text with values is also held to the
  // built-in length.
  if (fit != Fit::message) {
    // The longer of the two languages sets the limit, so an English replacement may be as long as
    // the German text.
    const std::size_t longest = std::max(de.size(), en.size());
    if (proposed.size() > longest) {
      return fmt::format("\"{}\" has {} characters, the built-in text at most {}", formats::game_text_to_utf8(proposed),
                         proposed.size(), longest);
    }
  }
  return std::nullopt;
}

void set_text_overrides(Language language, TextMap texts) {
  // The new map replaces the language's layer as a whole and is not merged with the old one. It is
  // built before the lock is taken, which keeps the allocation out of the locked section.
  SharedMap shared = share(std::move(texts));
  SharedMap old;
  {
    Overrides& state = overrides_state();
    const std::lock_guard lock(state.mutex);
    old = std::exchange(state.mods.at(static_cast<std::size_t>(language)), std::move(shared));
  }
  // `old` is freed here, outside the lock, when no reader holds it any more.
}

void set_language_pack_texts(TextMap texts) {
  SharedMap shared = share(std::move(texts));
  // Declared outside the block so that the old map is destroyed after the mutex is released.
  SharedMap old;
  {
    Overrides& state = overrides_state();
    const std::lock_guard lock(state.mutex);
    old = std::exchange(state.pack, std::move(shared));
  }
}

// Drops the mod layers of both languages. The language pack stays in force.
void clear_text_overrides() {
  std::array<SharedMap, 2> old;
  {
    Overrides& state = overrides_state();
    const std::lock_guard lock(state.mutex);
    old = std::exchange(state.mods, {});
  }
}

}  // namespace vlk::app

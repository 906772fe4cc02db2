#pragma once
// The game's own 8-bit code page ("game text"): printable ASCII from the blank to the underscore
// plus eight characters on codes above it; no lower-case letters. Neither conversion fails: what
// cannot be converted is replaced and reported on a debug line.
#include <cstdint>
#include <string>
#include <string_view>

namespace vlk::formats {

// Game text to UTF-8; a byte without a character becomes U+FFFD.
std::string game_text_to_utf8(std::string_view game_text);
// UTF-8 to game text, one byte per decoded character: lower-case letters become capitals, a
// character the code page lacks (or a broken UTF-8 byte) becomes '?'.
std::string utf8_to_game_text(std::string_view utf8);
// A name in game text (a map's, a game's) to UTF-8 for logs and file names: as game_text_to_utf8,
// but a printable ASCII byte the code page lacks (a lower-case letter of a name that was not
// typed through the game) stays itself.
std::string game_name_to_utf8(std::string_view game_text);
// The inverse of game_name_to_utf8: printable ASCII stays itself, the code page's other characters
// (ä, ö and ü as their capitals) become their codes, anything else '?'. A name read back from
// game_name_to_utf8 is the name again, bytes without a character apart.
std::string utf8_to_game_name(std::string_view utf8);
// The case of the letters that ascii_spelling writes.
enum class LetterCase : std::uint8_t { lower, upper };
// A name in UTF-8 (game_name_to_utf8 of a map's or a game's name, or a typed name) with its
// letters spelt in ASCII as a folder name spells them: ASCII letters in the case asked, Ä, Ö and
// Ü (either case) as AE, OE and UE and ß as SS, in that case too ("STRASSE", "strasse"); digits
// and every other byte stay as they are. The one spelling of the folder names that the programs
// make from a name (the map editor's maps, autosaves and exports, the game's replays): a name
// with an umlaut gets the same letters in each.
std::string ascii_spelling(std::string_view utf8, LetterCase letter_case);
// One character as the code page holds it: itself, or its capital for a lower-case letter (ä, ö
// and ü included); 0 when the code page lacks it.
char32_t game_text_char(char32_t c) noexcept;

// Typed text turned into game text as the game's own name input turns it: a to z and ä, ö, ü
// become their capitals, every other character of the code page (ß, ¿, ¡, ‰, ▲ included) its code.
// A character the code page lacks is left out; `refused` is the first one (in UTF-8; a broken
// UTF-8 byte counts as U+FFFD), empty when every character was taken. The map name's writers (the
// editor's name field, set_map_name, a new map's name) and the game's name window take typed text
// through it; any writer of a typed name belongs here too, so that a name reads the same wherever
// it is shown, stored and read back.
struct TypedGameText {
  std::string text;     // in the game's code page
  std::string refused;  // UTF-8; empty: nothing was left out
  bool complete() const noexcept { return refused.empty(); }
};
TypedGameText typed_to_game_text(std::string_view utf8);

}  // namespace vlk::formats

#pragma once
// The small text helpers of the mods manager: German and English pairs, joining, and the
// conversion of every shown text into the DOS game's character set.
#include <string>
#include <string_view>
#include <vector>

#include <vlk/texts/texts.hpp>

namespace vlk::app::mods_text {

struct Tr {
  std::string_view de;
  std::string_view en;
};

inline std::string tr(Language language, const Tr& text) {
  return std::string(language == Language::de ? text.de : text.en);
}

// The items with `separator` before every item that follows some text.
inline std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

// UTF-8 in the DOS game's upper-case character set, every "_" shown as "-".
inline std::string game_text(std::string_view utf8) {
  std::string out = to_game_text(utf8);
  for (char& c : out) {
    if (c == '_') c = '-';
  }
  return out;
}

}  // namespace vlk::app::mods_text

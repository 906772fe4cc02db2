#pragma once
// Word wrapping for the program-drawn windows that show running text in a fixed-width font.
#include <string>
#include <string_view>
#include <vector>

namespace vlk::app {

// Cuts `text` into lines of at most `columns` bytes. A line break (10) ends a paragraph and an
// empty line separates paragraphs; words are cut at single blanks (two blanks in a row give an
// empty word) and a word longer than `columns` stands alone, uncut. Every paragraph gives at
// least one line, so an empty text gives one empty line. Lengths count bytes: callers pass game
// text, one byte per character.
std::vector<std::string> wrap_text(std::string_view text, std::size_t columns);

}  // namespace vlk::app

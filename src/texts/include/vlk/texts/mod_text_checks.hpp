#pragma once
// The mods' texts as the program's own texts use them: the checks that refuse overrides which do
// not fit (a remake text that names no own text, or does not fit its place; a message record that
// does not fit the message box), and the remake texts as an override map for `set_text_overrides`.
#include <cstddef>

#include <vlk/mods/mod_texts.hpp>
#include <vlk/texts/texts.hpp>

namespace vlk::app {

// Removes the mods' remake and message texts that cannot be used and records each with its
// reason among the texts' rejections; the number removed.
std::size_t check_mod_texts(mods::ModTexts& texts);

// The remake texts whose key names an own text, in game text; other keys are skipped.
TextMap remake_overrides(const mods::ModTexts& texts);

}  // namespace vlk::app

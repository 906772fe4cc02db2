#pragma once
// The keys of the game program as a Markdown reference for players, written
// from the key table so that the document and the program cannot tell different keys.
#include <string>

#include <vlk/texts/keymap.hpp>

namespace vlk::app {

// The rows of one help group as a Markdown table: the default keys in English and German and what
// they do; rows of the Modern presentation only are marked.
std::string key_group_markdown(KeyGroup group);
// The game's keys: every help group but the editor's, under its English title.
std::string game_keys_markdown();

}  // namespace vlk::app

#pragma once
// The DOS game's edit window for a short name: a grid of character cells to click, a text field
// with a cursor, and buttons for OK, backspace and delete; typed text works as well, taken as
// `formats::typed_to_game_text` takes it (small letters as capitals, ä, ö, ü and ß as the game's
// letters) when the game's font shows it. A typed character that the game's letters or font lack,
// and a character past the longest text, is left out with a line in the window that says why.
// Code that needs a text hands a request to `request_text_input` and opens the registry row
// "text_input", whose window takes the pending request and hands the accepted text to its callback.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <vlk/render/framebuffer.hpp>

namespace vlk::app {

struct TextInputRequest {
  render::Point at{};            // the window's top left on the canvas
  std::string text;              // the starting text, game text
  std::uint64_t max_length = 0;  // the window allows at most 20
  std::function<void(const std::string&)> on_accept;  // may be empty
};

// Makes the request the pending one; a request still pending is dropped without its callback.
void request_text_input(TextInputRequest request);

// The game-text byte of a grid cell; 0 for an empty cell or one outside 0..64.
char text_input_char(int cell);
// The cell of a game-text byte; -1 for the byte 0 and for bytes not in the grid.
int text_input_cell(char c);

namespace factory {
// Drops the pending text-input request, if any.
void reset_text_input_request();
}  // namespace factory

}  // namespace vlk::app

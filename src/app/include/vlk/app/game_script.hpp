#pragma once
// Game scripts: text files of JSON lines, each line one step ({"do": "key", ...}) that a headless
// run of the game plays through the real input path. This header holds the parsed form; what a
// step's fields mean is decided when the step runs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/save/json.hpp>

namespace vlk::app {

struct GameScriptStep {
  // The step's line in the file, counting from 1; blank and comment lines count.
  std::uint64_t line = 0;
  // The whole object of the line, "do" member included.
  save::Json json;
};

struct GameScript {
  // The file-name part of the script's path; every message about a step starts with it.
  std::string name;
  std::vector<GameScriptStep> steps;
};

// Reads a whole script file. Blank lines and lines whose first non-blank character is "#" are
// skipped; every other line must be one JSON object with a "do" string (a comment after the
// object is not allowed). Lines may end in LF or CR LF. On the first bad line the result is empty
// and `error` holds "{name}:{line}: {message}"; on success `error` is left alone. The "do" value
// and the other members are not looked at here.
std::optional<GameScript> parse_game_script(std::string_view text, const std::string& name, std::string& error);

}  // namespace vlk::app

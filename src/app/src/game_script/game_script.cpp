/*
 * Turns script text into numbered steps, one JSON object to a line. Blank lines and lines whose
 * first visible character is # give no step but still count, so a step or an error names the line
 * an editor shows. The first bad line ends the parse with the error text set and no script
 * returned, while empty text gives a script without steps.
 */
#include <vlk/app/game_script.hpp>

#include <exception>

#include <vlk/core/format.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/save/json_unique.hpp>

namespace vlk::app {

std::optional<GameScript> parse_game_script(std::string_view text, const std::string& name, std::string& error) {
  GameScript script;
  script.name = name;
  std::uint64_t line_no = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? text.size() : end + 1;
    ++line_no;
    const std::size_t last = line.find_last_not_of(" \t\r");
    if (last == std::string_view::npos) continue;
    line = line.substr(0, last + 1);
    // The trimmed line still ends in a visible character, so this search finds one too.
    line.remove_prefix(line.find_first_not_of(" \t"));
    if (line.front() == '#') continue;
    save::Json value;
    try {
      value = save::parse_unique_members(line);
    } catch (const formats::FormatError& e) {
      error = fmt::format("{}:{}: {}", name, line_no, e.what());
      return std::nullopt;
    }
    const save::Json* kind = value.find("do");
    if (!value.is_object() || kind == nullptr || kind->kind() != save::Json::Kind::string) {
      error = fmt::format("{}:{}: an object with a \"do\" string is expected", name, line_no);
      return std::nullopt;
    }
    script.steps.push_back(GameScriptStep{line_no, std::move(value)});
  }
  return script;
}

}  // namespace vlk::app

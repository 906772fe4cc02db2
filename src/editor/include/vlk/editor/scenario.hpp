#pragma once
// The remake-only scenario options of a map: a start cash and a start date that replace the
// scenario's own when a game starts on the map, and a German and an English description. They
// live in the map's map.json object under "remake_only" and "description", each marked
// "dosbox_ignores": true, since only this program reads them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <vlk/save/json.hpp>

namespace vlk::editor {

struct ScenarioOptions {
  // The largest start cash a map may set.
  static constexpr std::int32_t kMaxCash = 2000000000;

  std::optional<std::int32_t> start_cash;                   // 0..kMaxCash when read from a file
  std::optional<std::array<std::uint32_t, 3>> start_date;   // year, month, day
  std::string description_de;                               // UTF-8; empty when absent
  std::string description_en;

  bool empty() const noexcept {
    return !start_cash && !start_date && description_de.empty() && description_en.empty();
  }
  bool operator==(const ScenarioOptions&) const = default;
};

// A copy of the map.json object with "remake_only" and "description" rebuilt from the options:
// the other members first, in their order; a member with nothing to hold is left out.
save::Json scenario_options_to_json(save::Json info, const ScenarioOptions& options);

// The "remake_only" object of the options (start cash, start date, "dosbox_ignores"), or nothing
// when neither start value is set.
std::optional<save::Json> remake_only_json(const ScenarioOptions& options);

// The options of a map.json value. Never fails: a bad option is left unset, and its note goes to
// the log (warning, "editor.scenario") and, when given, to `problems`.
ScenarioOptions scenario_options_from_json(const save::Json& info, std::vector<std::string>* problems = nullptr);

// The first problem of the options (a start cash out of range, a start date that the game state
// refuses), or nothing.
std::optional<std::string> check_scenario_options(const ScenarioOptions& options);

}  // namespace vlk::editor

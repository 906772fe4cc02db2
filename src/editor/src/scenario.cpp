/*
 * Carries a scenario's start cash, start date and two descriptions between ScenarioOptions and a
 * JSON info object. Writing rebuilds the object around its other members, so repeated saves
 * replace the two option blocks instead of piling them up. Reading is lenient: a bad cash or date
 * value is dropped with a note and the rest still loads. The range and calendar check is a
 * separate step that works on the options alone, so a caller that takes options from elsewhere has
 * to run it itself.
 */
#include <vlk/editor/scenario.hpp>

#include <algorithm>
#include <string_view>
#include <utility>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/game_state.hpp>

namespace vlk::editor {
namespace {

using save::Json;

// The writer replaces the members under these two names and the reader looks them up, so a changed
// spelling would orphan the blocks in files already saved.
constexpr std::string_view kRemakeOnly = "remake_only";
constexpr std::string_view kDescription = "description";
// The largest value of a 16-bit word, the width that check_scenario_options casts each date part
// to.
constexpr std::int64_t kMaxDatePart = 65535;

// Logs first, because the text is moved into the list afterwards. The list may be null; the
// warning is then the only trace.
void note(std::vector<std::string>* problems, std::string text) {
  VLK_LOG_WARN("editor.scenario", "{}", text);
  if (problems != nullptr) problems->push_back(std::move(text));
}

// A member that is a number written as a plain decimal integer in lo..hi.
std::optional<std::int64_t> integer_in(const Json& object, std::string_view key, std::int64_t lo, std::int64_t hi) {
  const Json* value = object.find(key);
  if (value == nullptr) return std::nullopt;
  // Every value outside lo..hi serves as the fallback for "not an integer".
  const std::int64_t number = value->as_int(lo - 1);
  // With lo = 0 the fallback is -1, so a string or a fraction fails here just like a number out of
  // range.
  if (number < lo || number > hi) return std::nullopt;
  return number;
}

// All or nothing: a date without its month gives no date at all, not one with a zero month. Only
// the width is tested here, so month 13 passes and is left to check_scenario_options.
std::optional<std::array<std::uint32_t, 3>> date_of(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  std::array<std::uint32_t, 3> date{};
  const std::array<std::string_view, 3> keys = {"year", "month", "day"};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::optional<std::int64_t> part = integer_in(value, keys[i], 0, kMaxDatePart);
    if (!part) return std::nullopt;
    date[i] = static_cast<std::uint32_t>(*part);
  }
  return date;
}

}  // namespace

// Gives nothing when neither option is set, so that the caller leaves the block out instead of
// writing an empty one.
std::optional<Json> remake_only_json(const ScenarioOptions& options) {
  if (!options.start_cash && !options.start_date) return std::nullopt;
  Json remake = Json::object();
  if (options.start_cash) remake.set("start_cash", Json::number(*options.start_cash));
  if (options.start_date) {
    Json date = Json::object();
    date.set("year", Json::number((*options.start_date)[0]));
    date.set("month", Json::number((*options.start_date)[1]));
    date.set("day", Json::number((*options.start_date)[2]));
    remake.set("start_date", std::move(date));
  }
  remake.set("dosbox_ignores", Json::boolean(true));
  return remake;
}

Json scenario_options_to_json(Json info, const ScenarioOptions& options) {
  Json out = Json::object();
  const std::vector<std::string>& keys = info.keys();
  const std::vector<Json>& items = info.items();
  for (std::size_t i = 0; i < keys.size() && i < items.size(); ++i) {
    // Both old blocks are skipped even when the options hold nothing to replace them; that is how
    // clearing an option removes it from the file.
    if (keys[i] == kRemakeOnly || keys[i] == kDescription) continue;
    out.set(keys[i], items[i]);
  }
  if (std::optional<Json> remake = remake_only_json(options)) out.set(std::string(kRemakeOnly), std::move(*remake));
  // One filled language is enough to write both members; the other is then stored as an empty
  // string and reads back as empty.
  if (!options.description_de.empty() || !options.description_en.empty()) {
    Json description = Json::object();
    description.set("de", Json::string(options.description_de));
    description.set("en", Json::string(options.description_en));
    description.set("dosbox_ignores", Json::boolean(true));
    out.set(std::string(kDescription), std::move(description));
  }
  return out;
}

ScenarioOptions scenario_options_from_json(const Json& info, std::vector<std::string>* problems) {
  ScenarioOptions options;
  const Json* remake = info.find(kRemakeOnly);
  if (remake != nullptr && remake->is_object()) {
    // The separate lookup tells a missing member, which is normal and silent, from a present but
    // unusable one, which is reported.
    if (remake->find("start_cash") != nullptr) {
      if (const std::optional<std::int64_t> cash = integer_in(*remake, "start_cash", 0, ScenarioOptions::kMaxCash)) {
        options.start_cash = static_cast<std::int32_t>(*cash);
      } else {
        note(problems, fmt::format("remake_only.start_cash is not a number in 0..{}; ignored", ScenarioOptions::kMaxCash));
      }
    }
    if (const Json* date = remake->find("start_date")) {
      options.start_date = date_of(*date);
      if (!options.start_date) note(problems, "remake_only.start_date needs integer year, month and day; ignored");
    }
  }
  const Json* description = info.find(kDescription);
  if (description != nullptr && description->is_object()) {
    const Json* de = description->find("de");
    // A member of another kind leaves the description empty, without a note.
    if (de != nullptr && de->kind() == Json::Kind::string) options.description_de = de->as_string();
    const Json* en = description->find("en");
    if (en != nullptr && en->kind() == Json::Kind::string) options.description_en = en->as_string();
  }
  return options;
}

std::optional<std::string> check_scenario_options(const ScenarioOptions& options) {
  if (options.start_cash && (*options.start_cash < 0 || *options.start_cash > ScenarioOptions::kMaxCash))
    return fmt::format("start cash {} outside 0..{}", *options.start_cash, ScenarioOptions::kMaxCash);
  if (options.start_date) {
    // Clamps before narrowing: a plain cast would wrap 65537 to 1 and could turn a wrong month
    // into a valid one. The message below still shows the unclamped parts.
    const auto clamped = [](std::uint32_t part) {
      return static_cast<std::uint16_t>(std::min<std::uint32_t>(part, static_cast<std::uint32_t>(kMaxDatePart)));
    };
    const auto& [year, month, day] = *options.start_date;
    // The date is judged by the game state's own validation, on a default state where just these
    // three fields are set.
    sim::GameState state;
    state.year = clamped(year);
    state.month = clamped(month);
    state.day = clamped(day);
    if (const std::optional<std::string> problem = state.validate())
      return fmt::format("start date {}-{}-{}: {}", year, month, day, *problem);
  }
  return std::nullopt;
}

}  // namespace vlk::editor

/*
 * Turns a loaded set into the first state of a new game, and gives the figures that differ between
 * scenarios. start_new_game checks its input, clears the set's events, decodes AV.DAT and the
 * network into one state, lets the load rules and the simulation work on it, and stores it back in
 * the set. The order matters, since each step builds on the state the one before it left. The
 * smaller functions describe a scenario for display or find its number in a folder name.
 */
#include <vlk/save/new_game.hpp>

#include <algorithm>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/sim/clock.hpp>
#include <vlk/sim/economy.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/rule_options.hpp>

namespace vlk::save {

namespace {

// Indexed by scenario - 1: scenario 3 has 3000 shares, and scenarios from 5 up take the value
// below.
constexpr std::array<std::uint16_t, 4> kOutsideHolder{0, 2000, 3000, 2000};
constexpr std::uint16_t kOutsideHolderElse = 4000;
constexpr std::array<std::uint32_t, 4> kVolumeDivisor{2, 2, 3, 7};  // scenarios 2..5
constexpr std::uint32_t kVolumeDivisorElse = 5;
constexpr unsigned kNewsOffScenario = 5;

// AV.DAT words that only a new game writes.
constexpr std::size_t kScenarioOffset = 0;
constexpr std::size_t kSessionWordOffset = 20;
constexpr std::size_t kOutsideHolderOffset = 22;
constexpr std::size_t kStartWordOffset = 24;

// The table starts at scenario 2, so scenario 5 reads index 3 and gets 7, while scenario 1 falls
// to the general 5.
std::uint32_t volume_divisor(unsigned scenario) noexcept {
  return scenario >= 2 && scenario <= 5 ? kVolumeDivisor[scenario - 2] : kVolumeDivisorElse;
}

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

// Does not throw: 0 or a number above the table gets the general value.
std::uint16_t scenario_outside_holder(unsigned scenario) noexcept {
  return scenario >= 1 && scenario <= kOutsideHolder.size() ? kOutsideHolder[scenario - 1] : kOutsideHolderElse;
}

// Asks the simulation with default rule parameters, not those of a running game; its 0 stands for
// an unknown scenario and becomes an exception.
std::uint16_t scenario_share_count(unsigned scenario) {
  const std::uint16_t count = sim::economy::scenario_share_count(scenario, sim::RuleParams{});
  if (count == 0) throw formats::FormatError(fmt::format("scenario {} outside 1..10", scenario));
  return count;
}

// Throws for a slot outside 1..10, through scenario_share_count.
ScenarioProfile scenario_profile(unsigned slot) {
  ScenarioProfile profile;
  profile.slot = slot;
  profile.outside_holder = scenario_outside_holder(slot);
  profile.t6_shares = scenario_share_count(slot);
  profile.volume_divisor = volume_divisor(slot);
  profile.news_10_34_off = slot == kNewsOffScenario;
  return profile;
}

std::vector<std::string> describe_profile(const ScenarioProfile& profile) {
  std::vector<std::string> lines{
      fmt::format("outside Tarvo holder: {} shares", profile.outside_holder),
      fmt::format("Tarvo shares held at the start: {}", profile.t6_shares),
      fmt::format("volume divisor: {}", profile.volume_divisor),
  };
  if (profile.news_10_34_off) lines.emplace_back("news 10 and 34 are switched off");
  return lines;
}

// Reads the last two characters as a number, after any trailing separators: "SAV03/" gives 3,
// "SAV10" gives 10, and "save1" gives 0, as its e is no digit. The result may be anything up to
// 99, so the caller has to check the range.
unsigned scenario_from_folder_name(const std::string& name) {
  std::string_view text = name;
  while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.remove_suffix(1);
  if (text.size() < 2) return 0;
  const char tens = text[text.size() - 2];
  const char ones = text.back();
  if (!is_digit(tens) || !is_digit(ones)) return 0;
  return static_cast<unsigned>(tens - '0') * 10 + static_cast<unsigned>(ones - '0');
}

// Changes `set` and `world` in place. Scenario and start date are checked before the set is
// touched, so a bad one throws and leaves it as it was.
NewGameResult start_new_game(SaveSet& set, unsigned scenario, sim::World& world, const LoadHooks& hooks,
                             const sim::RuleOptions& rules, const StartOverrides& start) {
  VLK_LOG_SCOPE("start_new_game", "scenario={}", scenario);
  if (scenario < 1 || scenario > kScenarioCount) {
    throw formats::FormatError(fmt::format("new game: scenario {} outside 1..10", scenario));
  }
  if (start.date) {
    const auto& [year, month, day] = *start.date;
    sim::GameState check;
    // Clamped rather than just cast: a month of 65537 would wrap to 1 and pass the check. The
    // message shows the numbers as they were given.
    check.year = static_cast<std::uint16_t>(std::min<std::uint32_t>(year, 65535));
    check.month = static_cast<std::uint16_t>(std::min<std::uint32_t>(month, 65535));
    check.day = static_cast<std::uint16_t>(std::min<std::uint32_t>(day, 65535));
    if (const std::optional<std::string> problem = check.validate()) {
      throw formats::FormatError(fmt::format("new game: start date {}-{}-{}: {}", year, month, day, *problem));
    }
  }
  set.reset_events();
  NewGameResult result{set.av(), {}};
  // A reference into result.av, so what the steps below change in the state goes out with set_av.
  sim::GameState& state = result.av.state;
  set.read_network(state);
  apply_load_rules(result.av, hooks, true, world, rules);

  result.av.set_word(kScenarioOffset, static_cast<std::uint16_t>(scenario));
  result.av.set_word(kOutsideHolderOffset, scenario_outside_holder(scenario));
  result.av.set_word(kSessionWordOffset, 0);
  result.av.set_word(kStartWordOffset, 0);

  // Gathered after the load rules have run and before the simulation's start_new_game gets the
  // same state to work on.
  sim::economy::NewGameMapValues values;
  values.stammkapital = state.stammkapital;
  values.profit = sim::economy::sat32(state.profit);
  values.loans = state.loans;
  values.scenario = scenario;
  values.start_cash = start.cash;
  if (start.date) values.start_date = std::array<unsigned, 3>{(*start.date)[0], (*start.date)[1], (*start.date)[2]};
  sim::economy::start_new_game(state, world, result.events, values, rules);
  // Computed after the start, from the state that the simulation left.
  state.day_type = sim::clock::calendar_day_type(state, rules);

  // Puts the state back where it came from: AV.DAT through set_av, the network through
  // write_network, the counterpart of read_network above. The events go to the caller in the
  // result and are not stored in the set here.
  set.set_save(true);
  set.set_av(result.av, AvWriteMode::canonical);
  set.write_network(state);
  VLK_LOG_INFO("save", "new game: scenario {} '{}' cash {} date {}-{:02}-{:02}", scenario,
               log::untrusted(formats::game_name_to_utf8(result.av.name()), 64), state.cash, state.year, state.month,
               state.day);
  return result;
}

}  // namespace vlk::save

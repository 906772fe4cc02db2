#pragma once
// A new game: one of the DOS game's ten scenarios started on the save set of a map, written back
// into the set as a save; and the fixed values of each scenario (its profile) for display.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <vlk/save/av_codec.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/sim/game_state.hpp>

namespace vlk::sim {
class World;
struct RuleOptions;
}  // namespace vlk::sim

namespace vlk::save {

inline constexpr unsigned kScenarioCount = 10;

struct ScenarioProfile {
  std::uint32_t slot = 0;              // 1..10
  std::uint16_t outside_holder = 0;    // shares of the company that the outside holder owns at the start
  std::uint16_t t6_shares = 0;         // shares of the company that the player holds at the start
  std::uint32_t volume_divisor = 0;
  bool news_10_34_off = false;         // news 10 and 34 never come in this scenario
  bool operator==(const ScenarioProfile&) const = default;
};

// A map's own start values, which replace the rules' when set.
struct StartOverrides {
  std::optional<std::int32_t> cash;
  std::optional<std::array<std::uint32_t, 3>> date;  // year, month, day
};

struct NewGameResult {
  AvImage av;           // the started game, state and bytes
  sim::Events events;   // raised while the game was set up, in order
};

// The outside holder's shares at the start: 4000 for any number outside 1..4.
std::uint16_t scenario_outside_holder(unsigned scenario) noexcept;
// The player's shares at the start under the default rules. Throws vlk::formats::FormatError
// "scenario {} outside 1..10" for any other number.
std::uint16_t scenario_share_count(unsigned scenario);
// Throws like scenario_share_count.
ScenarioProfile scenario_profile(unsigned slot);
// Three lines, a fourth when news 10 and 34 are off.
std::vector<std::string> describe_profile(const ScenarioProfile& profile);
// The number that a folder name ends in (MAP07 gives 7), after trailing slashes and backslashes;
// 0 unless its last two characters are digits. No range is checked.
unsigned scenario_from_folder_name(const std::string& name);

// Starts the scenario on the set, which must hold a loaded map or save; on success the set holds
// the new game as a save (AV.DAT written canonically). Throws vlk::formats::FormatError for a
// scenario outside 1..10 or a start date that the state check refuses, before anything of the
// set has changed; errors of the set and the simulation pass through.
NewGameResult start_new_game(SaveSet& set, unsigned scenario, sim::World& world, const LoadHooks& hooks,
                             const sim::RuleOptions& rules, const StartOverrides& start = {});

}  // namespace vlk::save

#pragma once
// The company's books the DOS game's way: scheduled hourly and daily work (tax, interest,
// dividends, economy index, land valuation, upkeep, monthly valuation, balance sheet), the check
// that ends a game and the economy of a new game.
#include <array>
#include <cstdint>
#include <optional>

#include <vlk/sim/game_state.hpp>
#include <vlk/sim/money.hpp>

namespace vlk::sim {

class World;
class Rng;
struct RuleOptions;
struct RuleParams;

enum class Outcome : std::uint8_t { running = 0, won = 1, lost = 2, invalid_state = 3 };

namespace economy {

// Billions named by the cash milestone news when the level rises from level k.
inline constexpr std::array<std::int32_t, 5> kMilestoneMessages{1, 5, 10, 15, 17};

struct NewGameMapValues {
  std::int32_t stammkapital = 0;  // in the map's stored scale
  std::int32_t profit = 0;
  std::int32_t loans = 0;
  unsigned scenario = 0;  // 0 free game, 1..10 a scenario
  std::optional<std::int32_t> start_cash;
  std::optional<std::array<unsigned, 3>> start_date;  // year, month, day
};

// After every clock step that began a new hour.
void hourly(GameState& state, World& world, Rng& rng, Events& events, const RuleOptions& rules);
// At 0:00, after `hourly`.
void daily(GameState& state, World& world, Events& events, const RuleOptions& rules);

void station_upkeep(GameState& state, const RuleOptions& rules);
void assets_monthly_valuation(GameState& state, World& world, const RuleOptions& rules);
void balance_sheet_update(GameState& state, const RuleOptions& rules);
void land_valuation_start(GameState& state);
void land_valuation_row(GameState& state, World& world, const RuleOptions& rules);
void tax_payment_9h(GameState& state, Events& events, const RuleOptions& rules);
void deposit_interest(GameState& state, Events& events, const RuleOptions& rules);
void dividends(GameState& state, Events& events, const RuleOptions& rules);
void economy_index_drift(GameState& state, Rng& rng, const RuleOptions& rules);
std::int32_t vehicle_book_value(std::uint16_t price, std::uint8_t model, std::uint8_t cars, bool discount,
                                std::int32_t divisor) noexcept;
// The tax rule after a load.
void on_game_loaded(GameState& state, const RuleOptions& rules);

// Once per game hour: won, lost or running; also moves the cash and track milestones.
Outcome check_game_end(GameState& state, Events& events, const RuleOptions& rules, World* world);
void start_new_game(GameState& state, World& world, Events& events, const NewGameMapValues& values,
                    const RuleOptions& rules);
std::uint16_t scenario_share_count(unsigned scenario, const RuleParams& params) noexcept;

}  // namespace economy
}  // namespace vlk::sim

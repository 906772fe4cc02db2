#pragma once
// The city's link in the chain of world callbacks (city world, transport world, null world). The
// simulation calls this world; for every operation it decides whether the city acts, whether the
// call goes on to the inner world (the transport world) and in which order. It also hands the
// transport model's news requests on to the city's events and news, and remembers the last game
// state it saw for the valuation queries, which are asked without one.
#include <cstdint>
#include <vector>

#include <vlk/sim/city/city.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/world.hpp>

namespace vlk::sim::city {

class CityWorld final : public World {
 public:
  // Neither is owned; both must outlive the world. A null inner world acts as the null world.
  explicit CityWorld(City& city, World* inner = nullptr) noexcept : city_(&city), inner_(inner) {}

  City& city() noexcept { return *city_; }
  const City& city() const noexcept { return *city_; }
  // The inner world: the one given, or the null world when none was.
  World& inner() const noexcept;
  // The state the valuation queries use until another operation brings one (null: none yet).
  const GameState* last_state() const noexcept { return last_state_; }
  // Gives the world the simulation's game state before any operation has run.
  void bind_state(const GameState& state) noexcept { last_state_ = &state; }

  std::int32_t land_row_value(unsigned row) override;
  std::uint16_t vehicle_price(std::uint8_t model) override;
  std::int32_t subsidiary_value_total() override;
  void subsidiary_month_results(std::vector<SubsidiaryMonth>& out) override;
  void on_weekly(GameState& state) override;
  void on_new_month(GameState& state) override;
  void on_season_changed(GameState& state) override;
  void on_year_frozen(GameState& state) override;
  void on_win_news(GameState& state) override;
  bool learning_mode() const override;
  void on_hour(GameState& state) override;
  void on_market_event(GameState& state) override;
  void on_daily_start(GameState& state) override;
  void on_weekday5(GameState& state) override;
  void on_month_start(GameState& state) override;
  void on_fiscal_year_close(GameState& state) override;
  void on_vehicle_step(GameState& state, unsigned slot) override;
  void on_planes(GameState& state) override;
  void on_ships(GameState& state) override;
  void on_super_projects(GameState& state) override;
  void on_town_growth(GameState& state) override;
  void on_new_game_list(GameState& state) override;
  void on_new_game_prices(GameState& state) override;
  void on_new_game_shares(GameState& state) override;

 private:
  // The bound state, or a default state (logged as an error) when none was bound yet.
  const GameState& bound_state() const;
  void record(const GameState& state) noexcept { last_state_ = &state; }

  City* city_;
  World* inner_;
  const GameState* last_state_ = nullptr;
};

// The news a closed fiscal year brings from the last column's revenue r and expenses e: 116 for
// a loss, 54 for a profit of at least a tenth of the expenses, else 0. r - e wraps in 32 bits.
int fiscal_year_news(std::int32_t revenue, std::int32_t expenses) noexcept;

}  // namespace vlk::sim::city

#pragma once
// The callbacks through which the clock, the economy and the simulation driver reach the
// transport and city models without knowing them. Worlds form a chain (city world, transport
// world, null world); each decides per operation whether it acts and whether it passes the call
// on. Every operation has a harmless default, so a world overrides only what it models.
#include <cstdint>
#include <vector>

#include <vlk/sim/game_state.hpp>

namespace vlk::sim {

// One subsidiary's month: turnover and result, both in hundreds of money units.
struct SubsidiaryMonth {
  std::int32_t m = 0;
  std::int32_t r = 0;
  bool operator==(const SubsidiaryMonth&) const = default;
};

class World {
 public:
  virtual ~World() = default;

  virtual std::int32_t land_row_value(unsigned row);
  virtual std::uint16_t vehicle_price(std::uint8_t model);
  virtual std::int32_t subsidiary_value_total();
  virtual void subsidiary_month_results(std::vector<SubsidiaryMonth>& out);
  virtual void on_weekly(GameState& state);
  virtual void on_new_month(GameState& state);
  virtual void on_season_changed(GameState& state);
  virtual void on_year_frozen(GameState& state);
  virtual void on_win_news(GameState& state);
  virtual bool learning_mode() const;
  virtual void on_hour(GameState& state);
  virtual void on_market_event(GameState& state);
  virtual void on_daily_start(GameState& state);
  virtual void on_weekday5(GameState& state);
  virtual void on_month_start(GameState& state);
  virtual void on_fiscal_year_close(GameState& state);
  virtual void on_vehicle_step(GameState& state, unsigned slot);
  virtual void on_planes(GameState& state);
  virtual void on_ships(GameState& state);
  virtual void on_super_projects(GameState& state);
  virtual void on_town_growth(GameState& state);
  virtual void on_new_game_list(GameState& state);
  virtual void on_new_game_prices(GameState& state);
  virtual void on_new_game_shares(GameState& state);
};

// The world with every default; it ends every chain. One per process, made on first use.
World& null_world();

}  // namespace vlk::sim

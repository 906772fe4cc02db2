#pragma once
// The transport network's link in the chain of world callbacks (city world, transport world, null
// world). It resets the vehicles' and stops' counters at the start of a day and a month, counts
// down the blocked-train news once a week, steps the vehicle slot of each tick (and the extra bus
// of a bus slot 30..39), runs the super projects' daily construction and answers the vehicle
// prices from the program file's table. Everything else goes on to the next world. Planes and
// ships are the city world's business and never reach this one.
#include <cstdint>
#include <vector>

#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/route.hpp>
#include <vlk/sim/world.hpp>

namespace vlk::sim::transport {

class TransportWorld final : public World {
 public:
  // Neither is owned; both must outlive the world.
  TransportWorld(Network& network, World& next) : net_(&network), next_(&next), index_(network) {}

  Network& network() noexcept { return *net_; }
  const Network& network() const noexcept { return *net_; }

  std::int32_t land_row_value(unsigned row) override;
  // The model's purchase price word (DGROUP 234 + 2 x model).
  std::uint16_t vehicle_price(std::uint8_t model) override;
  std::int32_t subsidiary_value_total() override;
  void subsidiary_month_results(std::vector<SubsidiaryMonth>& out) override;
  void on_weekly(GameState& state) override;
  void on_new_month(GameState& state) override;
  void on_season_changed(GameState& state) override;
  void on_year_frozen(GameState& state) override;
  void on_hour(GameState& state) override;
  void on_market_event(GameState& state) override;
  void on_daily_start(GameState& state) override;
  void on_weekday5(GameState& state) override;
  void on_month_start(GameState& state) override;
  void on_fiscal_year_close(GameState& state) override;
  void on_vehicle_step(GameState& state, unsigned slot) override;
  void on_super_projects(GameState& state) override;
  void on_town_growth(GameState& state) override;

 private:
  Network* net_;
  World* next_;
  // What the vehicle steps look up, marked stale before each step so that changes made elsewhere
  // (commands, tools, loading) are always seen by a vehicle that moves.
  MoveIndex index_;
};

}  // namespace vlk::sim::transport

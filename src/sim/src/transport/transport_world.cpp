/*
 * Connects the time-driven hooks and value queries of the simulation with the transport network,
 * and passes on what the network does not handle. The weekly, daily-start and month-start hooks
 * run the network's own job first and then forward to `next_`. Vehicle steps, super projects and
 * vehicle prices are served from `net_` and do not reach `next_`.
 */
#include <vlk/sim/transport/transport_world.hpp>

#include <vlk/sim/transport/movement.hpp>
#include <vlk/sim/transport/super_projects.hpp>

namespace vlk::sim::transport {
namespace {

// Bus slots 30..39 share their tick with the extra buses 52..61.
constexpr unsigned kExtraBusFirstSlot = 30;
constexpr unsigned kExtraBusLastSlot = 39;
constexpr unsigned kExtraBusOffset = 22;

}  // namespace

std::int32_t TransportWorld::land_row_value(unsigned row) { return next_->land_row_value(row); }

std::uint16_t TransportWorld::vehicle_price(std::uint8_t model) { return net_->tables.price(model); }

std::int32_t TransportWorld::subsidiary_value_total() { return next_->subsidiary_value_total(); }

void TransportWorld::subsidiary_month_results(std::vector<SubsidiaryMonth>& out) {
  next_->subsidiary_month_results(out);
}

void TransportWorld::on_weekly(GameState& state) {
  news_weekly(*net_);
  next_->on_weekly(state);
}

void TransportWorld::on_new_month(GameState& state) { next_->on_new_month(state); }

void TransportWorld::on_season_changed(GameState& state) { next_->on_season_changed(state); }

void TransportWorld::on_year_frozen(GameState& state) { next_->on_year_frozen(state); }

void TransportWorld::on_hour(GameState& state) { next_->on_hour(state); }

void TransportWorld::on_market_event(GameState& state) { next_->on_market_event(state); }

void TransportWorld::on_daily_start(GameState& state) {
  daily_reset(*net_);
  next_->on_daily_start(state);
}

void TransportWorld::on_weekday5(GameState& state) { next_->on_weekday5(state); }

void TransportWorld::on_month_start(GameState& state) {
  monthly_reset(*net_);
  next_->on_month_start(state);
}

void TransportWorld::on_fiscal_year_close(GameState& state) { next_->on_fiscal_year_close(state); }

void TransportWorld::on_vehicle_step(GameState& state, unsigned slot) {
  // Buying, selling, placing and removing change the network without being handed this index, so
  // it is marked stale on each call before the step uses it.
  index_.mark_stale();
  vehicle_step(*net_, state, slot, index_);
  if (slot < kExtraBusFirstSlot || slot > kExtraBusLastSlot) return;
  // Slot 30 brings in slot 52 and slot 39 brings in slot 61. The partner is stepped after the main
  // bus and just when its record holds a model, since model 0 marks an empty slot.
  const unsigned extra = slot + kExtraBusOffset;
  if (net_->vehicles[extra].model != 0) vehicle_step(*net_, state, extra, index_);
}

void TransportWorld::on_super_projects(GameState& state) { project_tick(*net_, state); }

void TransportWorld::on_town_growth(GameState& state) { next_->on_town_growth(state); }

}  // namespace vlk::sim::transport

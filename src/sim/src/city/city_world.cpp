/*
 * Runs the city side of the simulation hooks and passes many of them on to an inner World, or to
 * null_world() when none is set. The hooks work on the shared city_ object: stock market, news,
 * city blocks, towers, planes, ships and subsidiaries. The valuation queries take no GameState, so
 * they use the last bound one through bound_state. The order of calls within a hook matters,
 * because later steps see what earlier ones left in the city and the game state.
 */
#include <vlk/sim/city/city_world.hpp>

#include <algorithm>
#include <utility>

#include <vlk/core/log.hpp>
#include <vlk/sim/city/blocks.hpp>
#include <vlk/sim/city/growth.hpp>
#include <vlk/sim/city/land.hpp>
#include <vlk/sim/city/market.hpp>
#include <vlk/sim/city/news.hpp>
#include <vlk/sim/city/planes.hpp>
#include <vlk/sim/city/ships.hpp>
#include <vlk/sim/city/subsidiaries.hpp>
#include <vlk/sim/hooks.hpp>

#include "hook_calls.hpp"

namespace vlk::sim::city {
namespace {

constexpr int kNewsWin = 58;
constexpr int kNewsGoodYear = 54;
constexpr int kNewsLossYear = 116;
constexpr std::uint16_t kFrozenYear = 999;

// The state of the valuation queries before any state was bound: built once, on first need (a
// function-local static, so its construction is thread-safe), and kept until exit.
const GameState& default_state() {
  static const GameState state;
  return state;
}

}  // namespace

int fiscal_year_news(std::int32_t revenue, std::int32_t expenses) noexcept {
  // The DOS game subtracts in 32 bits: the difference wraps instead of overflowing.
  const auto result = static_cast<std::int32_t>(static_cast<std::uint32_t>(revenue) - static_cast<std::uint32_t>(expenses));
  if (result < 0) return kNewsLossYear;
  // The margin is a tenth of expenses in whole numbers. With expenses of 500, a result of 50 gives
  // 54 and a result of 20 gives 0, no news. Expenses from 0 to 9 make the threshold 0, so breaking
  // even already counts as a good year.
  if (result >= expenses / 10) return kNewsGoodYear;
  return 0;
}

World& CityWorld::inner() const noexcept { return inner_ != nullptr ? *inner_ : null_world(); }

const GameState& CityWorld::bound_state() const {
  if (last_state_ != nullptr) return *last_state_;
  VLK_LOG_ERROR("city", "CityWorld: a valuation hook ran before any GameState was bound; using defaults");
  return default_state();
}

std::int32_t CityWorld::land_row_value(unsigned row) {
  // A row beyond the int range stays out of range (and is reported) rather than wrapping onto the map.
  return city::land_row_value(*city_, static_cast<int>(std::min(row, 0x7FFFFFFFu)));
}

std::uint16_t CityWorld::vehicle_price(std::uint8_t model) { return inner().vehicle_price(model); }

std::int32_t CityWorld::subsidiary_value_total() { return value_total(*city_, bound_state()); }

void CityWorld::subsidiary_month_results(std::vector<SubsidiaryMonth>& out) {
  month_results(*city_, bound_state(), out);
}

void CityWorld::on_weekly(GameState& state) {
  record(state);
  VLK_LOG_SCOPE("city_weekly", "date={}-{}-{}", state.year, state.month, state.day);
  inner().on_weekly(state);
  stock_weekly(*city_, state);
  const RuleOptions& rules = city_->net->rules;
  // The event is queued after stock_weekly, so the market's weekly update is done by then. The
  // hooked() test comes first because rules.hooks is dereferenced here.
  if (sim::detail::hooked(rules, HookId::market_weekly)) hooks::queue_event(*rules.hooks, HookId::market_weekly, {});
  news_countdown(*city_, state);
  news_random(*city_, state);
}

void CityWorld::on_new_month(GameState& state) {
  record(state);
  news_new_month(*city_, state);
}

void CityWorld::on_season_changed(GameState& state) { record(state); }

void CityWorld::on_year_frozen(GameState& state) {
  record(state);
  inner().on_year_frozen(state);
  std::uint16_t& june_year = city_->state.news.june_year;
  // While the year stands still, a due year beyond 999 would never arrive, so each frozen year
  // brings it one closer: 1001 becomes 1000, then 999, where it stops. The reference writes
  // straight into the city's news state.
  if (june_year > kFrozenYear) {
    --june_year;
    VLK_LOG_DEBUG("city", "year frozen at 999: news 0x28 now due in June of year {}", june_year);
  }
}

void CityWorld::on_win_news(GameState& state) {
  record(state);
  inner().on_win_news(state);
  news_event(*city_, state, kNewsWin);
}

// The city:: qualifier is needed because the member of the same name hides the free function.
bool CityWorld::learning_mode() const { return city::learning_mode(*city_); }

void CityWorld::on_hour(GameState& state) {
  record(state);
  // Prices move once a day, at hour 4, and only when day_type is 0. They run before the rest of
  // the hour's work, and the news comes last.
  if (state.hour == 4 && state.day_type == 0) stock_prices_daily(*city_, state);
  tower_storeys_hourly(*city_);
  // Odd hours stage first and then update the blocks; even hours only update them. Factories
  // produce at the odd hours from 9 to 19, so six times a day: hour 9 runs all three steps, hour
  // 10 just the block update.
  if (state.hour % 2 == 1) {
    stage_odd_hour(*city_);
    city_block_update_hourly(*city_, state);
    if (state.hour >= 9 && state.hour <= 19) factory_production(*city_, state);
  } else {
    city_block_update_hourly(*city_, state);
  }
  news_hourly(*city_, state);
}

void CityWorld::on_market_event(GameState& state) {
  record(state);
  stock_broker_event(*city_, state);
}

void CityWorld::on_daily_start(GameState& state) { inner().on_daily_start(state); }

void CityWorld::on_weekday5(GameState& state) {
  record(state);
  stock_history_shift(state);
}

void CityWorld::on_month_start(GameState& state) { inner().on_month_start(state); }

void CityWorld::on_fiscal_year_close(GameState& state) {
  record(state);
  fiscal_year_close(*city_);
  // The news is chosen from column 11 after the city's own closing but before the inner world's,
  // so nothing the inner world does at the close can affect the choice.
  if (const int n = fiscal_year_news(state.revenue_col[11], state.expenses_col[11]); n != 0)
    news_event(*city_, state, n);
  inner().on_fiscal_year_close(state);
}

void CityWorld::on_vehicle_step(GameState& state, unsigned slot) {
  record(state);
  inner().on_vehicle_step(state, slot);
  Events& requests = city_->net->news;
  if (requests.empty()) return;
  // The inner step may have left requests in the network. They are moved out before the loop, so a
  // request added while news_event runs cannot disturb the iteration; it waits in the emptied list
  // for the next vehicle step. Each request is forwarded to the city's events, and transport news
  // with a positive number also raises that news item.
  const Events taken = std::exchange(requests, Events{});
  for (const Event& event : taken) {
    city_->events.push_back(event);
    if (event.kind == EventKind::transport_news && event.a > 0) news_event(*city_, state, event.a);
  }
}

void CityWorld::on_planes(GameState& state) {
  record(state);
  planes_tick(*city_, state);
  inner().on_planes(state);
}

void CityWorld::on_ships(GameState& state) {
  record(state);
  ships_tick(*city_, state);
  inner().on_ships(state);
}

void CityWorld::on_super_projects(GameState& state) { inner().on_super_projects(state); }

void CityWorld::on_town_growth(GameState& state) {
  record(state);
  town_growth_tick(*city_, state);
}

void CityWorld::on_new_game_list(GameState& state) {
  record(state);
  subsidiary_market_list(*city_, state);
}

void CityWorld::on_new_game_prices(GameState& state) {
  record(state);
  stock_prices_daily(*city_, state);
}

void CityWorld::on_new_game_shares(GameState& state) {
  record(state);
  Market& market = city_->state.market;
  const unsigned scenario = city_->state.scenario;
  // The outside holder depends on the scenario and is set before stock_weekly, so the first weekly
  // pass already runs with it. stock_on_load follows once that pass has finished.
  market.outside_holder = scenario_outside_holder(scenario, city_->net->rules.params);
  stock_weekly(*city_, state);
  stock_on_load(*city_);
  VLK_LOG_DEBUG("city", "new game: outside holder {} Tarvo volume {} (scenario {})", market.outside_holder,
                market.volume[0], scenario);
}

}  // namespace vlk::sim::city

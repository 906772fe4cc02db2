/*
 * Provides a World that simulates nothing: queries return 0 or false, the results list is emptied,
 * and hooks leave the game state untouched. Jobs still to be modelled write a trace line naming
 * the job, while hooks with an empty body stay silent. `null_world` hands out one shared instance
 * for callers that need a World to call.
 */
#include <vlk/sim/world.hpp>

#include <vlk/core/log.hpp>

namespace vlk::sim {
namespace {

// Trace level keeps frequent hooks, such as the hourly and vehicle-step ones, out of the higher
// log levels.
void not_modelled(const char* what) { VLK_LOG_TRACE("sim", "World: TODO({}) not modelled yet", what); }

}  // namespace

std::int32_t World::land_row_value(unsigned) {
  not_modelled("land_row_value M3");
  return 0;
}

std::uint16_t World::vehicle_price(std::uint8_t) {
  not_modelled("vehicle_price M6");
  return 0;
}

std::int32_t World::subsidiary_value_total() {
  not_modelled("subsidiary_value_total M7");
  return 0;
}

void World::subsidiary_month_results(std::vector<SubsidiaryMonth>& out) {
  not_modelled("subsidiary_month_results M7");
  // The vector belongs to the caller and may be reused, so results left from an earlier call must
  // not pass for this month's.
  out.clear();
}

void World::on_weekly(GameState&) { not_modelled("weekly jobs M7"); }
void World::on_new_month(GameState&) { not_modelled("new month news M7"); }
void World::on_season_changed(GameState&) { not_modelled("season change M3"); }
void World::on_year_frozen(GameState&) {}
void World::on_win_news(GameState&) {}
bool World::learning_mode() const { return false; }
void World::on_hour(GameState&) { not_modelled("hourly map/city/stock jobs M3/M7"); }
void World::on_market_event(GameState&) { not_modelled("market event M7"); }
void World::on_daily_start(GameState&) { not_modelled("clear vehicle daily counters M6"); }
void World::on_weekday5(GameState&) { not_modelled("stock weekly job M7"); }
void World::on_month_start(GameState&) { not_modelled("clear monthly station counters M6"); }
void World::on_fiscal_year_close(GameState&) { not_modelled("subsidiary year counters M7"); }
void World::on_vehicle_step(GameState&, unsigned) { not_modelled("vehicle_step M6"); }
void World::on_planes(GameState&) {}
void World::on_ships(GameState&) {}
void World::on_super_projects(GameState&) {}
void World::on_town_growth(GameState&) { not_modelled("town growth M3"); }
void World::on_new_game_list(GameState&) { not_modelled("new game: subsidiary market list M7"); }
void World::on_new_game_prices(GameState&) { not_modelled("new game: first stock prices M7"); }
void World::on_new_game_shares(GameState&) { not_modelled("new game: outside holder and volume step M7"); }

// All callers get the same mutable object, so state added to World would be shared between them.
World& null_world() {
  // A function-local static: its first use is initialised thread-safely, and it lives until exit.
  static World world;
  return world;
}

}  // namespace vlk::sim

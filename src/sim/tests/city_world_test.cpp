/*
 * Checks CityWorld, the layer between the simulation and an inner world. It does the city's share
 * of an operation, passes some operations on to the inner world and remembers the game state for
 * queries that receive none. Most tests put a TracingWorld inside; it records the calls, and its
 * observer looks at the city at the moment of a call, which shows whether the city's work comes
 * before or after the inner world's. Further tests cover the yearly news, running without state or
 * inner world, and the ticks on which the simulation calls for town growth.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include <vlk/sim/city/city_world.hpp>
#include <vlk/sim/city/land.hpp>
#include <vlk/sim/city/market.hpp>
#include <vlk/sim/city/planes.hpp>
#include <vlk/sim/city/subsidiaries.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/simulation.hpp>

#include "recording_world.hpp"

namespace vlk::sim::city {
namespace {

using fixtures::saw;
using fixtures::Town;
using testing::TracingWorld;

// Counts news that has fired, not requests: a transport_news event with the same number does not
// match.
bool has_news(const Events& events, int n) {
  return std::any_of(events.begin(), events.end(),
                     [n](const Event& e) { return e.kind == EventKind::news && e.a == n; });
}

// A town whose news memory is blank (no news marked as fired) behind a city world over a
// recording inner world.
struct Chain {
  Chain() { std::fill(town.city.state.news.mem.begin(), town.city.state.news.mem.end(), std::uint8_t{0}); }
  Town town;
  TracingWorld inner;
  // Declared last because members are built in the order of declaration and the world takes the
  // city and the address of inner. It is also the first to be destroyed.
  CityWorld world{town.city, &inner};
};

TEST(CityWorld, EachOperationRecordsAndPassesOnAsItsRoleSays) {
  struct Case {
    const char* name;
    std::function<void(CityWorld&, GameState&)> call;
    std::vector<std::string> inner_calls;
    // Whether the operation makes the state it was given the one returned by last_state.
    bool records;
  };
  // Must outlive the table below, whose subsidiary_month_results entry captures it by reference.
  std::vector<SubsidiaryMonth> months;
  const std::vector<Case> cases{
      {"land_row_value", [](CityWorld& w, GameState&) { w.land_row_value(3); }, {}, false},
      {"vehicle_price", [](CityWorld& w, GameState&) { w.vehicle_price(7); }, {"vehicle_price 7"}, false},
      {"subsidiary_value_total", [](CityWorld& w, GameState&) { w.subsidiary_value_total(); }, {}, false},
      {"subsidiary_month_results", [&](CityWorld& w, GameState&) { w.subsidiary_month_results(months); }, {}, false},
      {"on_weekly", [](CityWorld& w, GameState& s) { w.on_weekly(s); }, {"on_weekly"}, true},
      {"on_new_month", [](CityWorld& w, GameState& s) { w.on_new_month(s); }, {}, true},
      {"on_season_changed", [](CityWorld& w, GameState& s) { w.on_season_changed(s); }, {}, true},
      {"on_year_frozen", [](CityWorld& w, GameState& s) { w.on_year_frozen(s); }, {"on_year_frozen"}, true},
      {"on_win_news", [](CityWorld& w, GameState& s) { w.on_win_news(s); }, {"on_win_news"}, true},
      {"learning_mode", [](CityWorld& w, GameState&) { w.learning_mode(); }, {}, false},
      {"on_hour", [](CityWorld& w, GameState& s) { w.on_hour(s); }, {}, true},
      {"on_market_event", [](CityWorld& w, GameState& s) { w.on_market_event(s); }, {}, true},
      {"on_daily_start", [](CityWorld& w, GameState& s) { w.on_daily_start(s); }, {"on_daily_start"}, false},
      {"on_weekday5", [](CityWorld& w, GameState& s) { w.on_weekday5(s); }, {}, true},
      {"on_month_start", [](CityWorld& w, GameState& s) { w.on_month_start(s); }, {"on_month_start"}, false},
      {"on_fiscal_year_close", [](CityWorld& w, GameState& s) { w.on_fiscal_year_close(s); }, {"on_fiscal_year_close"},
       true},
      {"on_vehicle_step", [](CityWorld& w, GameState& s) { w.on_vehicle_step(s, 35); }, {"on_vehicle_step 35"}, true},
      {"on_planes", [](CityWorld& w, GameState& s) { w.on_planes(s); }, {"on_planes"}, true},
      {"on_ships", [](CityWorld& w, GameState& s) { w.on_ships(s); }, {"on_ships"}, true},
      {"on_super_projects", [](CityWorld& w, GameState& s) { w.on_super_projects(s); }, {"on_super_projects"}, false},
      {"on_town_growth", [](CityWorld& w, GameState& s) { w.on_town_growth(s); }, {}, true},
      {"on_new_game_list", [](CityWorld& w, GameState& s) { w.on_new_game_list(s); }, {}, true},
      {"on_new_game_prices", [](CityWorld& w, GameState& s) { w.on_new_game_prices(s); }, {}, true},
      {"on_new_game_shares", [](CityWorld& w, GameState& s) { w.on_new_game_shares(s); }, {}, true},
  };
  // A row lost while editing the table would otherwise go unnoticed.
  ASSERT_EQ(cases.size(), 24u);
  for (const Case& c : cases) {
    // A new chain for every row, since the inner world collects its calls and the city keeps what
    // earlier operations changed.
    Chain chain;
    GameState other;
    // Binding a second state first makes both results visible: a recording operation replaces it
    // with the town's state, any other leaves it in place. Addresses are compared, not contents.
    chain.world.bind_state(other);
    c.call(chain.world, chain.town.state);
    EXPECT_EQ(chain.inner.calls, c.inner_calls) << c.name;
    EXPECT_EQ(chain.world.last_state(), c.records ? &chain.town.state : &other) << c.name;
  }
}

TEST(CityWorld, QueriesAnswerFromTheCityOrTheInnerWorld) {
  Chain chain;
  // The inner world gets answers the city would not give, so each result shows who was asked.
  chain.inner.price = 4321;
  chain.inner.learning = true;
  chain.inner.land_value = 777;
  chain.world.bind_state(chain.town.state);
  EXPECT_EQ(chain.world.vehicle_price(1), 4321);
  EXPECT_FALSE(chain.world.learning_mode());  // the city's own answer, not the inner world's
  EXPECT_EQ(chain.world.land_row_value(5), land_row_value(chain.town.city, 5));
  // Filled beforehand to show that the hook replaces the contents, as month_results does.
  std::vector<SubsidiaryMonth> months{{1, 2}, {3, 4}};
  chain.world.subsidiary_month_results(months);
  std::vector<SubsidiaryMonth> direct;
  // A second walk over the same city. Just the lists are compared, because each walk also advances
  // the counters of owned entries.
  month_results(chain.town.city, chain.town.state, direct);
  EXPECT_EQ(months, direct);
  EXPECT_EQ(chain.inner.learning_queries, 0);
}

TEST(CityWorld, PlanesMoveBeforeTheInnerWorldSeesTheCall) {
  Chain chain;
  chain.town.city.state.stats.airport = 1;
  planes_place(chain.town.city, chain.town.state, 40, 60);
  const std::int16_t before = chain.town.state.planes.countdown;
  // Starts at the old countdown, so the test also fails if the inner world is never called.
  std::int16_t seen = before;
  chain.inner.observer = [&](const std::string& call) {
    if (call == "on_planes") seen = chain.town.state.planes.countdown;
  };
  chain.world.on_planes(chain.town.state);
  EXPECT_NE(seen, before);
  // Together with the check above this means the whole move happens before the inner call and
  // nothing is moved after it.
  EXPECT_EQ(seen, chain.town.state.planes.countdown);
}

TEST(CityWorld, FiscalYearCloseMovesTheCountersBeforeTheInnerWorld) {
  Chain chain;
  // The town owns nothing, so no count covers entry 3; closing the year moves its counter all the
  // same.
  chain.town.city.state.subs.counter[3] = 55;
  std::uint16_t last_seen = 0;
  chain.inner.observer = [&](const std::string& call) {
    if (call == "on_fiscal_year_close") last_seen = chain.town.city.state.subs.last[3];
  };
  chain.world.on_fiscal_year_close(chain.town.state);
  // The inner world already finds the closed year, 55 in last. The initial 0 would remain if it
  // were not called.
  EXPECT_EQ(last_seen, 55);
  EXPECT_EQ(chain.town.city.state.subs.counter[3], 0);
}

TEST(CityWorld, FiscalYearNewsFollowsTheYearsResult) {
  struct Case {
    std::int32_t revenue;
    std::int32_t expenses;
    int news;
  };
  const Case cases[] = {
      {1099, 1000, 0},  // 99 is below a tenth of the expenses
      {1100, 1000, 54},
      {999, 1000, 116},
      {0, 0, 54},
      // r - e wraps in 32 bits: a huge loss reads as a profit, a huge profit as a loss.
      {INT32_MIN, 1, 54},
      {INT32_MAX, -1, 116},
  };
  for (const Case& c : cases) {
    // News 54 needs a profit of at least a tenth of the expenses: 1100 - 1000 = 100 is just
    // enough. Any loss gives 116, and the range between gives 0. With 0 and 0 the profit 0 reaches
    // the tenth 0, hence 54.
    EXPECT_EQ(fiscal_year_news(c.revenue, c.expenses), c.news) << c.revenue << " " << c.expenses;
    // Leaves out the INT32_MAX row, which is checked through fiscal_year_news alone. INT32_MIN
    // does run through the world.
    if (c.revenue > 2000) continue;
    Chain chain;
    // The year's result is taken from entry 11 of the two columns.
    chain.town.state.revenue_col[11] = c.revenue;
    chain.town.state.expenses_col[11] = c.expenses;
    chain.world.on_fiscal_year_close(chain.town.state);
    // Both numbers are tested in each row, so a result of 0 must produce neither and the other
    // results exactly their own.
    EXPECT_EQ(has_news(chain.town.city.events, 54), c.news == 54) << c.revenue;
    EXPECT_EQ(has_news(chain.town.city.events, 116), c.news == 116) << c.revenue;
  }
}

TEST(CityWorld, VehicleStepHandsTheTransportNewsOnAfterTheInnerStep) {
  Chain chain;
  // The inner world stands in for the transport world: its step asks for news.
  chain.inner.observer = [&](const std::string& call) {
    // The recorded text includes the argument, as in on_vehicle_step 3, so just its beginning is
    // compared.
    if (call.rfind("on_vehicle_step", 0) != 0) return;
    chain.town.net.news.push_back(Event{EventKind::transport_news, 0, 0});
    chain.town.net.news.push_back(Event{EventKind::transport_news, 8, 0});
  };
  chain.world.on_vehicle_step(chain.town.state, 3);
  // The requests are moved to the city's events and not copied; left here, they would be handed on
  // again at the next step.
  EXPECT_TRUE(chain.town.net.news.empty());
  const Events& events = chain.town.city.events;
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], (Event{EventKind::transport_news, 0, 0}));  // handed on, no news for a = 0
  EXPECT_EQ(events[1], (Event{EventKind::transport_news, 8, 0}));
  EXPECT_EQ(events[2].kind, EventKind::news);  // news 8 fires right after its request
  EXPECT_EQ(events[2].a, 8);
}

TEST(CityWorld, YearFrozenPullsTheJuneNewsBackBelowYear1000) {
  vlk::testing::LogCapture log;
  Chain chain;
  // The first year above 999, the last year the clock reaches. Left at 1000, the June news would
  // never come due.
  chain.town.city.state.news.june_year = 1000;
  chain.world.on_year_frozen(chain.town.state);
  EXPECT_EQ(chain.town.city.state.news.june_year, 999);
  EXPECT_TRUE(saw(log, "year frozen at 999: news 0x28 now due in June of year 999"));
  // At 999 there is nothing left to pull back, so the year stays. The inner world is still told
  // both times.
  chain.world.on_year_frozen(chain.town.state);
  EXPECT_EQ(chain.town.city.state.news.june_year, 999);
  EXPECT_EQ(chain.inner.count("on_year_frozen"), 2);
}

TEST(CityWorld, WinNewsFiresNews58AfterTheInnerWorld) {
  Chain chain;
  // Starts as true, so the test also fails if the inner world is not called at all.
  bool fired_before_inner = true;
  chain.inner.observer = [&](const std::string&) { fired_before_inner = has_news(chain.town.city.events, 58); };
  chain.world.on_win_news(chain.town.state);
  EXPECT_FALSE(fired_before_inner);
  EXPECT_TRUE(has_news(chain.town.city.events, 58));
}

TEST(CityWorld, NewGameSharesSetsTheScenariosOutsideHolder) {
  Chain chain;
  chain.town.city.state.scenario = 2;
  // The same steps by hand on a copy: the holder of the scenario, then a weekly step and the load
  // step of the volumes.
  const auto trial = make_trial(chain.town.city, chain.town.state);
  trial->city.state.market.outside_holder = scenario_outside_holder(2, chain.town.net.rules.params);
  // The order matters: the weekly step has to see the new holder, and the volumes are set up from
  // its outcome.
  stock_weekly(trial->city, trial->state);
  stock_on_load(trial->city);
  chain.world.on_new_game_shares(chain.town.state);
  EXPECT_EQ(chain.town.city.state.market, trial->city.state.market);
  EXPECT_EQ(chain.town.state, trial->state);
}

TEST(CityWorld, ValuationBeforeAnyStateUsesDefaultsAndSaysSoEachTime) {
  vlk::testing::LogCapture log;
  Town town;
  // No state is bound on purpose: both valuation calls below have to do without one.
  CityWorld world(town.city);
  const GameState defaults;
  EXPECT_EQ(world.subsidiary_value_total(), value_total(town.city, defaults));
  std::vector<SubsidiaryMonth> months;
  world.subsidiary_month_results(months);
  // Two calls, two messages: the warning is not limited to the first time.
  EXPECT_EQ(log.count("CityWorld: a valuation hook ran before any GameState was bound; using defaults"), 2);
  world.bind_state(town.state);
  world.subsidiary_value_total();
  // This shorter text also matches the two earlier messages, so a count of 2 means that the call
  // after binding added none.
  EXPECT_EQ(log.count("CityWorld: a valuation hook ran before any GameState was bound"), 2);
  EXPECT_EQ(world.last_state(), &town.state);
}

TEST(CityWorld, WithoutAnInnerWorldActsAsOverTheNullWorld) {
  Town town;
  CityWorld world(town.city, nullptr);
  // The address is compared: a null pointer is replaced by the shared null world, so the
  // operations can call the inner world without testing for null.
  EXPECT_EQ(&world.inner(), &null_world());
  EXPECT_EQ(world.vehicle_price(1), 0);
  // Every operation runs; the city still acts.
  world.on_weekly(town.state);
  world.on_daily_start(town.state);
  world.on_month_start(town.state);
  world.on_fiscal_year_close(town.state);
  world.on_vehicle_step(town.state, 0);
  world.on_planes(town.state);
  world.on_ships(town.state);
  world.on_super_projects(town.state);
  world.on_year_frozen(town.state);
  world.on_win_news(town.state);
  // on_win_news fires this news itself and does not depend on an inner world.
  EXPECT_TRUE(has_news(town.city.events, 58));
  EXPECT_EQ(world.last_state(), &town.state);
}

TEST(CityWorld, TownGrowthRunsOnSubTicks0_78_156_234OfEveryHour) {
  Town town;
  // Handed to the simulation directly, without a CityWorld, because the subject here is when the
  // simulation calls and not what the city does.
  TracingWorld world;
  Simulation sim(town.state, world, *town.city.rng, town.net.rules);
  std::vector<unsigned> sub_ticks;
  world.observer = [&](const std::string& call) {
    if (call == "on_town_growth") sub_ticks.push_back(sim.state().sub_tick);
  };
  // An hour has 312 sub-ticks, so this runs two hours, with four growth calls in each at a
  // distance of 78.
  ASSERT_EQ(sim.run_ticks(2 * 312), Outcome::running);
  // The first tick moves the clock from sub-tick 0 to 1; growth follows the clock's sub-tick.
  EXPECT_EQ(sub_ticks, (std::vector<unsigned>{78, 156, 234, 0, 78, 156, 234, 0}));
  // Planes are called on every tick, 624 times in all, which confirms the number of ticks that
  // ran.
  EXPECT_EQ(world.count("on_planes"), 2 * 312);
}

}  // namespace
}  // namespace vlk::sim::city

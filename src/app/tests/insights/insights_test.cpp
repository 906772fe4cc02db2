/*
 * Checks how statistics are gathered from the running game, stored as JSON, read back and cut down
 * for the graph. An observe call takes the game state and an optional network: the first one in a
 * month adds a history sample, up to a limit, and occupied vehicle slots get a ledger that adds up
 * daily money counters and load figures. What a counter adds depends on the observation before it,
 * so the order of dates in these tests is part of their input. On loading, bad rows are dropped or
 * clamped, and the number dropped is reported in a list of problems.
 */
#include <vlk/app/insights/insights.hpp>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/sim/game_fixtures.hpp>
#include <vlk/testing/support.hpp>

#include "insight_kit.hpp"

namespace vlk::app {
namespace {

using save::Json;
using sim::transport::Network;
using sim::transport::Vehicle;
using sim::transport::VehicleState;
namespace model = sim::fixtures::model;
using insight_kit::date;
using insight_kit::models_network;

// A running vehicle on the map with one car.
Vehicle& put(Network& net, unsigned slot, std::uint8_t m) {
  // The slot is cleared first, so the counters and load of an earlier vehicle are gone. The
  // reference points into net, and a later put on the same slot resets the same object.
  Vehicle& v = net.vehicles[slot];
  v = {};
  v.model = m;
  v.flags = Vehicle::kOnMap;
  v.state = VehicleState::running;
  v.cars_n = 1;
  return v;
}

Json parse(std::string_view text) { return Json::parse(text); }

TEST(InsightsObserve, InvalidDateChangesNothing) {
  Network net = models_network();
  put(net, 0, model::kTrain).income_today = 5;
  Insights insights;
  insights.observe(date(5, 3, 2), &net);
  net.vehicles[0].income_today = 90;
  const Insights before = insights;
  // Months 0 and 13 and year 0 lie outside the calendar. Day 9 differs from the valid
  // observation's day, so a date kept by mistake would show below.
  for (const auto& [year, month] : std::vector<std::pair<unsigned, unsigned>>{{5, 0}, {5, 13}, {0, 3}}) {
    insights.observe(date(year, month, 9), &net);
    EXPECT_EQ(insights, before) << year << "/" << month;
  }
  // The last date stayed: a later observation on the same day adds the growth, not the counter.
  insights.observe(date(5, 3, 2), &net);
  // 90 - 5 = 85. If a bad date had been kept, this would count as a new day and add 90; if the
  // counter had become the new baseline, it would add 0.
  EXPECT_EQ(insights.ledger(0).income_year, 85);
}

TEST(InsightsObserve, OneSampleAMonthFromTheState) {
  Insights insights;
  sim::GameState s = date(3, 5, 4);
  // Needs more than 32 bits, so a narrowed cash field would show.
  s.cash = -123456789012;
  s.profit = 77;
  // Only entry 0 of the population and share price arrays goes into a sample; entry 1 holds
  // another value to expose a wrong index.
  s.population_history[0] = 4100;
  s.population_history[1] = 9;
  s.share_price[0] = 2000;
  s.share_price[1] = 3;
  insights.observe(s, nullptr);
  // A second look at the same month neither adds a sample nor updates the stored one, so May keeps
  // its first cash value. The 1 appears only with June.
  s.cash = 1;
  s.day = 20;
  insights.observe(s, nullptr);
  s.month = 6;
  insights.observe(s, nullptr);
  ASSERT_EQ(insights.samples().size(), 2u);
  EXPECT_EQ(insights.samples()[0], (HistorySample{3, 5, -123456789012, 77, 4100, 2000}));
  EXPECT_EQ(insights.samples()[1], (HistorySample{3, 6, 1, 77, 4100, 2000}));
  EXPECT_FALSE(insights.empty());
  // Without a network the ledgers are left alone.
  EXPECT_FALSE(insights.ledger(0).used);
}

TEST(InsightsObserve, DailyMoneyFromBaselineAndGrowth) {
  Network net = models_network();
  Vehicle& v = put(net, 4, model::kTrain);
  Insights insights;
  v.income_today = 30;
  v.cost_today = 7;
  insights.observe(date(2, 6, 1), &net);  // baseline only
  EXPECT_EQ(insights.ledger(4).income_year, 0);
  v.income_today = 100;
  v.cost_today = 10;
  insights.observe(date(2, 6, 2), &net);  // a new day: the whole counter
  EXPECT_EQ(insights.ledger(4).income_year, 100);
  EXPECT_EQ(insights.ledger(4).cost_year, 10);
  v.income_today = 250;
  v.cost_today = 15;
  insights.observe(date(2, 6, 2), &net);  // the same day: the growth
  // 100 + (250 - 100) = 250. Adding the whole counter again would give 350.
  EXPECT_EQ(insights.ledger(4).income_year, 250);
  EXPECT_EQ(insights.ledger(4).cost_year, 15);
  // This step brings the year to 65530. The 16-bit counter then wraps, and (4 - 65530) mod 65536
  // is 10; a plain subtraction would take 65526 off the income.
  v.income_today = 65530;
  insights.observe(date(2, 6, 2), &net);
  v.income_today = 4;  // taken modulo 2^16: 10 more
  insights.observe(date(2, 6, 2), &net);
  EXPECT_EQ(insights.ledger(4).income_year, 65530 + 10);
}

TEST(InsightsObserve, LedgerFollowsTheVehicleInTheSlot) {
  Network net = models_network();
  Insights insights;
  // The first look only sets the baseline of 10; the next one on the same day adds 60 - 10 = 50.
  put(net, 9, model::kTrain).income_today = 10;
  insights.observe(date(4, 7, 1), &net);
  net.vehicles[9].income_today = 60;
  insights.observe(date(4, 7, 1), &net);
  ASSERT_TRUE(insights.ledger(9).used);
  EXPECT_EQ(insights.ledger(9).income_year, 50);
  EXPECT_EQ(insights.ledger(9).born_year, 4);
  EXPECT_EQ(insights.ledger(9).born_month, 7);

  // Sold and the same model bought again between two observations: the ledger stays.
  put(net, 9, model::kTrain).income_today = 80;
  // The date is a new day, so the whole 80 is added: 50 + 80 = 130. Between two observations only
  // the model tells one vehicle from another, so the birth date stays as well.
  insights.observe(date(4, 9, 3), &net);
  EXPECT_EQ(insights.ledger(9).income_year, 130);
  EXPECT_EQ(insights.ledger(9).born_month, 7);

  // Another model: a new ledger born now, whose first observation is its baseline.
  put(net, 9, model::kMonorail).income_today = 40;
  insights.observe(date(5, 2, 3), &net);
  // The 40 is not booked. The last two numbers are a load sum of 0 and one load sample: the
  // vehicle is running but empty, and an empty run counts.
  EXPECT_EQ(insights.ledger(9), (VehicleLedger{true, model::kMonorail, 5, 2, 0, 0, 0, 0, 0, 1}));

  // Sold: cleared at the next observation, and a new vehicle starts from a fresh baseline.
  net.vehicles[9] = {};
  // The empty slot has to be observed once. Without this call the next monorail would look like
  // the same vehicle and carry on the old ledger.
  insights.observe(date(5, 2, 4), &net);
  EXPECT_EQ(insights.ledger(9), VehicleLedger{});
  put(net, 9, model::kMonorail).income_today = 40;
  insights.observe(date(5, 2, 4), &net);
  EXPECT_EQ(insights.ledger(9).income_year, 0);
  EXPECT_EQ(insights.ledger(9).born_month, 2);
}

TEST(InsightsObserve, FiscalYearRollsOverAtTheNextApril) {
  Network net = models_network();
  Vehicle& v = put(net, 0, model::kBus);
  Insights insights;
  v.income_today = 0;
  insights.observe(date(1, 4, 1), &net);  // a game started on 1 April: no roll-over
  v.income_today = 40;
  v.cost_today = 4;
  // The same day books the growth, 40 - 0. The new day after it books the whole 40 again, which
  // makes 80, and 8 for the cost.
  insights.observe(date(1, 4, 1), &net);
  insights.observe(date(1, 4, 2), &net);  // +40 +4 on a new day
  EXPECT_EQ(insights.samples().size(), 1u);
  EXPECT_EQ(insights.ledger(0).income_year, 80);
  EXPECT_EQ(insights.ledger(0).income_last, 0);
  // One observation on the first of each month up to March, eleven in all, books 11 * 40 = 440
  // more. The change of calendar year in January moves nothing to last year.
  for (unsigned month : {5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u}) insights.observe(date(1, month, 1), &net);
  for (unsigned month : {1u, 2u, 3u}) insights.observe(date(2, month, 1), &net);
  EXPECT_EQ(insights.ledger(0).income_year, 80 + 11 * 40);
  // With zero counters on 1 April the new year starts at 0, and the sum collected so far appears
  // unchanged as last year's.
  v.income_today = 0;
  v.cost_today = 0;
  insights.observe(date(2, 4, 1), &net);
  EXPECT_EQ(insights.ledger(0).income_last, 80 + 11 * 40);
  EXPECT_EQ(insights.ledger(0).cost_last, 8 + 11 * 4);
  EXPECT_EQ(insights.ledger(0).income_year, 0);
  EXPECT_EQ(insights.ledger(0).cost_year, 0);
  // Further April observations do not roll over again.
  v.income_today = 5;
  insights.observe(date(2, 4, 2), &net);
  insights.observe(date(2, 4, 30), &net);
  EXPECT_EQ(insights.ledger(0).income_last, 80 + 11 * 40);
  // Two later April days with a counter of 5 make 10.
  EXPECT_EQ(insights.ledger(0).income_year, 10);
  // April to April inclusive is 13 months with one sample each.
  EXPECT_EQ(insights.samples().size(), 13u);
}

TEST(InsightsObserve, LoadedGameRollsOverOnlyFromAnEarlierMonth) {
  struct Case {
    unsigned last_month;
    bool rolls;
  };
  // Only the month of the last stored sample differs, and it decides: a game saved in April has
  // its year change behind it, while one saved in March gets it at the observation on 10 April.
  for (const Case c : {Case{4, false}, Case{3, true}}) {
    const Json stored = parse(R"({"version":1,"samples":[[3,)" + std::to_string(c.last_month) +
                              R"(,100,0,5,6]],"vehicles":[[0,1,2,5,500,50,0,0,0,0]]})");
    Insights insights = Insights::from_json(stored);
    Network net = models_network();
    // The 70 becomes a baseline, since the stored row does not tell how much of it was already
    // booked.
    put(net, 0, model::kTrain).income_today = 70;
    insights.observe(date(3, 4, 10), &net);
    const VehicleLedger& l = insights.ledger(0);
    // The first observation after a load adds nothing.
    EXPECT_EQ(l.income_year, c.rolls ? 0 : 500) << c.last_month;
    EXPECT_EQ(l.income_last, c.rolls ? 500 : 0) << c.last_month;
    EXPECT_EQ(l.cost_last, c.rolls ? 50 : 0) << c.last_month;
    // April gets a sample only if it is not stored yet.
    EXPECT_EQ(insights.samples().size(), c.rolls ? 2u : 1u) << c.last_month;
  }
}

TEST(InsightsObserve, HistoryStopsAt12000WhileLedgersCount) {
  Network net = models_network();
  // Load 2 makes 500 permille with the kit's figures for this model.
  put(net, 0, model::kTrain).load = 2;
  Insights insights;
  std::uint64_t observations = 0;
  // 12005 months with two observations each make 24010. The samples end at the limit while the
  // ledger counts on, and its load figures are not cleared at the year changes on the way.
  for (unsigned m = 0; m < kHistoryLimit + 5; ++m) {
    for (unsigned day : {1u, 15u}) {
      insights.observe(date(1 + m / 12, 1 + m % 12, day), &net);
      ++observations;
    }
  }
  ASSERT_EQ(insights.samples().size(), kHistoryLimit);
  EXPECT_EQ(insights.samples().back().year, 1000);  // month 12000 is December of year 1000
  EXPECT_EQ(insights.samples().back().month, 12);
  EXPECT_EQ(insights.ledger(0).load_samples, observations);
  EXPECT_EQ(insights.ledger(0).load_sum, observations * 500);
}

TEST(InsightsObserve, LoadSamples) {
  struct Case {
    const char* name;
    std::uint8_t model;
    std::uint8_t flags;
    VehicleState state;
    std::uint8_t cars;
    std::uint8_t load;
    std::uint8_t capacity;  // set for model 2; the kit's figures for the others
    std::uint64_t sample;   // 2000: no sample
  };
  // Lies above the cap of 1000 permille, so it cannot be mistaken for a real figure.
  constexpr std::uint64_t kNone = 2000;
  // A full load above 9 is divided by 5 before the load is compared with it: full 10 gives 2, so
  // load 1 is 500. Up to 9, load 1 already counts as full, so full 9 gives 1000. Results are
  // capped at 1000, and an empty vehicle is a sample of 0, not a missing one. The bus has no cars
  // and still has a full load of 6.
  const std::vector<Case> cases{
      {"train, 3 of 4", model::kTrain, Vehicle::kOnMap, VehicleState::running, 1, 3, 0, 750},
      {"two cars", model::kTrain, Vehicle::kOnMap, VehicleState::stop_short, 2, 4, 0, 500},
      {"over full", model::kTrain, Vehicle::kOnMap, VehicleState::stop_long, 1, 30, 0, 1000},
      {"blocked, empty", model::kTrain, Vehicle::kOnMap, VehicleState::blocked, 1, 0, 0, 0},
      {"bus, full 6", model::kBus, Vehicle::kOnMap, VehicleState::running, 0, 1, 0, 1000},
      {"full 9, any load", 2, Vehicle::kOnMap, VehicleState::running, 1, 1, 9, 1000},
      {"full 10", 2, Vehicle::kOnMap, VehicleState::running, 1, 1, 10, 500},
      {"capacity 0", 2, Vehicle::kOnMap, VehicleState::running, 1, 3, 0, kNone},
      {"model 55", 55, Vehicle::kOnMap, VehicleState::running, 1, 3, 0, kNone},
      {"off the map", model::kTrain, 0, VehicleState::running, 1, 3, 0, kNone},
      {"counts in cars", model::kGoods, Vehicle::kOnMap | Vehicle::kGoods, VehicleState::running, 1, 3, 0, kNone},
      {"bought", model::kTrain, Vehicle::kOnMap, VehicleState::bought, 1, 3, 0, kNone},
      {"state 5", model::kTrain, Vehicle::kOnMap, static_cast<VehicleState>(5), 1, 3, 0, kNone},
  };
  for (const Case& c : cases) {
    Network net = models_network();
    // Written in each case, but it matters only for the cases that use model 2.
    net.tables.set_u8(454 + 2, c.capacity);
    Vehicle& v = put(net, 1, c.model);
    v.flags = c.flags;
    v.state = c.state;
    v.cars_n = c.cars;
    v.load = c.load;
    Insights insights;
    insights.observe(date(1, 1), &net);
    const VehicleLedger& l = insights.ledger(1);
    // The ledger is opened in each case, even off the map or just bought; only the load sample
    // depends on place, state, model and flags.
    EXPECT_TRUE(l.used) << c.name;
    EXPECT_EQ(l.load_samples, c.sample == kNone ? 0u : 1u) << c.name;
    EXPECT_EQ(l.load_sum, c.sample == kNone ? 0u : c.sample) << c.name;
  }
}

// Every load of every full load against the rule's integer division.
TEST(InsightsObserve, LoadSamplesOfEveryFullLoad) {
  Network net = models_network();
  Insights insights;
  std::array<std::uint64_t, sim::transport::kVehicleSlots> sums{};
  // Capacities 1 to 255 with 1 to 5 cars give full loads up to 1275. There are 62 slots, so loads
  // 0 to 255 go in five batches; the last starts at 248 and repeats 255 in the slots left over.
  for (unsigned capacity = 1; capacity <= 255; ++capacity) {
    net.tables.set_u8(454 + 2, static_cast<std::uint8_t>(capacity));
    for (std::uint8_t cars = 1; cars <= 5; ++cars) {
      for (unsigned first = 0; first < 256; first += sim::transport::kVehicleSlots) {
        for (unsigned slot = 0; slot < sim::transport::kVehicleSlots; ++slot) {
          Vehicle& v = put(net, slot, 2);
          v.cars_n = cars;
          v.load = static_cast<std::uint8_t>(std::min(first + slot, 255u));
          const std::uint64_t full = capacity * cars;
          std::uint64_t expected = std::uint64_t{v.load} * 1000;
          // full / 5 is cut to a whole number before it divides: full 14 gives 2, so load 1 is
          // 500, while 5000 / 14 would be 357. Rearranging the formula would change such results.
          if (full > 9) expected /= full / 5;
          sums[slot] += std::min<std::uint64_t>(expected, 1000);
        }
        // The date never changes here: a load sample is taken at each call, not once a day.
        insights.observe(date(1, 1), &net);
      }
    }
  }
  for (unsigned slot = 0; slot < sim::transport::kVehicleSlots; ++slot)
    EXPECT_EQ(insights.ledger(slot).load_sum, sums[slot]) << slot;
}

// The fixture game played for 40 days with an observation after every tick: each vehicle's ledger
// holds the sum of its daily counters as they stood at the end of each day, less the counter of
// the very first observation (the baseline).
TEST(InsightsObserve, FixtureGameLedgersSumTheDays) {
  auto game = sim::fixtures::make_fixture_game(7);
  sim::Simulation& sim = game->simulation();
  Insights insights;
  std::map<std::size_t, std::int64_t> expected;
  std::array<std::uint16_t, sim::transport::kVehicleSlots> day_end{};
  insights.observe(sim.state(), &game->net);
  // Starts at minus the baseline. With a counter of 30 at first, 50 at the end of that day and 20
  // now, -30 + 50 + 20 = 40, which is the growth of 20 plus the new day's 20.
  for (std::size_t slot = 0; slot < day_end.size(); ++slot) {
    day_end[slot] = game->net.vehicles[slot].income_today;
    expected[slot] = -std::int64_t{day_end[slot]};
  }
  const auto first_month = sim.state().month;
  std::uint32_t day = date_key(sim.state());
  for (std::int64_t t = 0; t < 40LL * 24 * 312; ++t) {
    ASSERT_EQ(sim.tick(), sim::Outcome::running);
    // When the date changes, day_end still holds the counters from the tick before, the final ones
    // of the old day. They have to be added before the loop below refreshes them.
    if (date_key(sim.state()) != day) {
      for (std::size_t slot = 0; slot < day_end.size(); ++slot) expected[slot] += day_end[slot];
      day = date_key(sim.state());
    }
    for (std::size_t slot = 0; slot < day_end.size(); ++slot) day_end[slot] = game->net.vehicles[slot].income_today;
    insights.observe(sim.state(), &game->net);
  }
  std::size_t used = 0;
  std::int64_t total = 0;
  for (std::size_t slot = 0; slot < day_end.size(); ++slot) {
    const VehicleLedger& l = insights.ledger(slot);
    if (game->net.vehicles[slot].model == 0) {
      EXPECT_FALSE(l.used) << slot;
      continue;
    }
    ++used;
    // Both years are summed because an April inside the run would move part of the income to last
    // year. day_end is the unfinished day, which is not in expected yet.
    EXPECT_EQ(l.income_year + l.income_last, expected[slot] + day_end[slot]) << slot;
    // Vehicles that count their load in cars take no load sample.
    if ((game->net.vehicles[slot].flags & Vehicle::kGoods) != 0) {
      EXPECT_EQ(l.load_samples, 0u) << slot;
    } else {
      EXPECT_GT(l.load_samples, 0u) << slot;
    }
    total += l.income_year + l.income_last;
  }
  // Guards against a game in which nothing runs, where the comparisons above would hold with
  // zeros.
  EXPECT_GT(used, 2u);
  EXPECT_GT(total, 0);
  // 40 days reach into at least one further month.
  EXPECT_GE(insights.samples().size(), 2u);
  EXPECT_EQ(insights.samples().front().month, first_month);
}

TEST(InsightsStoredForm, EmptyStatistics) {
  const Insights insights;
  EXPECT_TRUE(insights.empty());
  // The exact text fixes the order of the keys and shows that empty lists are written, not left
  // out.
  EXPECT_EQ(insights.to_json().dump(false), R"({"version":1,"samples":[],"vehicles":[]})");
  std::vector<std::string> problems;
  EXPECT_TRUE(Insights::from_json(insights.to_json(), &problems).empty());
  EXPECT_TRUE(problems.empty());
}

TEST(InsightsStoredForm, NotAnObjectIsIgnored) {
  const vlk::testing::LogCapture log;
  std::vector<std::string> problems;
  // The row sits in a bare array without the surrounding object, so it is not read although it has
  // a valid shape. The message goes to the caller's list and to the log.
  const Insights insights = Insights::from_json(parse(R"([[3,4,1,2,3,4]])"), &problems);
  EXPECT_TRUE(insights.empty());
  EXPECT_EQ(problems, std::vector<std::string>{"sidecar 'history': not an object; ignored"});
  EXPECT_EQ(log.count("sidecar 'history': not an object; ignored"), 1u);
}

TEST(InsightsStoredForm, SampleRowsAreCheckedAndClamped) {
  // Three of fourteen rows are kept. The first is clamped: cash of 2^53 becomes 2^52, population
  // -5 becomes 0 and the share price 2^31 becomes 2^30. A wrong length, a text, a fraction or an
  // integer at the edge of 64 bits drops the whole row, as does a year outside 1 to 999 or a month
  // outside 1 to 12. The missing version and vehicles keys cause no problem entry.
  const Json stored = parse(R"({"samples":[
      [3,4,9007199254740992,-9007199254740992,-5,2147483648],
      [3,4,1,2,3],
      [3,4,1,2,3,4,5],
      [3,4,1,"2",3,4],
      [3,4,1,1.5,3,4],
      [3,4,1,-9223372036854775808,3,4],
      [3,4,1,9223372036854775808,3,4],
      [0,4,1,2,3,4],
      [1000,4,1,2,3,4],
      [3,13,1,2,3,4],
      [3,0,1,2,3,4],
      7,
      [999,12,-1,1,1073741824,0],
      [1,1,0,0,0,0]]})");
  std::vector<std::string> problems;
  const Insights insights = Insights::from_json(stored, &problems);
  const std::int64_t limit = std::int64_t{1} << 52;
  ASSERT_EQ(insights.samples().size(), 3u);
  EXPECT_EQ(insights.samples()[0], (HistorySample{3, 4, limit, -limit, 0, 1 << 30}));
  // Kept rows stay in document order. Year 1 after year 999 is accepted, so the loader does not
  // sort or compare dates.
  EXPECT_EQ(insights.samples()[1], (HistorySample{999, 12, -1, 1, 1 << 30, 0}));
  EXPECT_EQ(insights.samples()[2], (HistorySample{1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(problems, std::vector<std::string>{"sidecar 'history': 11 sample(s) dropped (malformed or too many)"});
}

TEST(InsightsStoredForm, At12000SamplesTheRestIsDropped) {
  std::string text = R"({"samples":[)";
  // The loop writes 12001 equal rows. A repeated month is no reason to drop a row, so only the
  // count decides, and one row is over.
  for (int i = 0; i <= 12000; ++i) text += (i ? "," : "") + std::string("[5,6,1,2,3,4]");
  text += "]}";
  std::vector<std::string> problems;
  const Insights insights = Insights::from_json(parse(text), &problems);
  EXPECT_EQ(insights.samples().size(), 12000u);
  EXPECT_EQ(problems,
            std::vector<std::string>{"sidecar 'history': 1 sample(s) dropped (malformed or too many)"});
}

TEST(InsightsStoredForm, VehicleRowsAreCheckedAndClamped) {
  // A row holds slot, model, birth year and month, this year's income and cost, last year's two
  // figures, load sum and load samples. Slots 0 to 61 and models 1 to 54 pass. A birth date of 0/0
  // passes too, unlike the date of a sample. Money is clamped to 2^52 either way, while a negative
  // load figure drops the row.
  const Json stored = parse(R"({"vehicles":[
      [62,1,1,1,0,0,0,0,0,0],
      [-1,1,1,1,0,0,0,0,0,0],
      [3,0,1,1,0,0,0,0,0,0],
      [3,55,1,1,0,0,0,0,0,0],
      [3,1,1000,1,0,0,0,0,0,0],
      [3,1,1,13,0,0,0,0,0,0],
      [3,1,1,1,0,0,0,0,-1,0],
      [3,1,1,1,0,0,0,0,0,-1],
      [3,1,1,1,0,0,0,0,0],
      [61,54,0,0,9007199254740993,-9007199254740993,1,-1,640000,1000],
      [5,1,2,3,10,20,30,40,50,60],
      [5,43,4,5,11,21,31,41,51,61]]})");
  std::vector<std::string> problems;
  const Insights insights = Insights::from_json(stored, &problems);
  const std::int64_t limit = std::int64_t{1} << 52;
  EXPECT_EQ(insights.ledger(61), (VehicleLedger{true, 54, 0, 0, limit, -limit, 1, -1, 640000, 1000}));
  // Slot 5 appears twice: the later row replaces the earlier one, which is not counted as dropped.
  EXPECT_EQ(insights.ledger(5), (VehicleLedger{true, 43, 4, 5, 11, 21, 31, 41, 51, 61}));
  EXPECT_FALSE(insights.ledger(3).used);
  EXPECT_FALSE(insights.empty());
  EXPECT_EQ(problems, std::vector<std::string>{"sidecar 'history': 9 vehicle record(s) dropped (malformed)"});
  EXPECT_THROW((void)insights.ledger(62), std::out_of_range);
}

// Random observation runs: the stored form read back and written again is the same document.
TEST(InsightsStoredForm, RoundTripAfterRandomRuns) {
  // Model 0 is an empty slot, so vehicles are also sold during a run.
  const std::array<std::uint8_t, 6> models{0, model::kTrain, model::kMonorail, model::kGoods, model::kBus, 2};
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    // The standard fixes the output of mt19937 for a seed, and pick uses a plain remainder rather
    // than a library distribution, whose results may differ. A failing seed can therefore be
    // repeated.
    std::mt19937 rng(seed);
    auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
    Network net = models_network();
    sim::GameState s = date(1 + pick(5), 1 + pick(12), 1 + pick(28));
    Insights insights;
    for (int step = 0; step < 3000; ++step) {
      // Day and month wrap without moving the larger unit, and the year grows only in some January
      // steps, so the dates also step backwards.
      if (pick(10) == 0) s.day = static_cast<std::uint16_t>(s.day % 28 + 1);
      if (pick(40) == 0) s.month = static_cast<std::uint16_t>(s.month % 12 + 1);
      if (s.month == 1 && pick(3) == 0) s.year = static_cast<std::uint16_t>(s.year + 1);
      // Runs from about -275 to 799 thousand million, well inside the 2^52 limit, so reading back
      // clamps nothing.
      s.cash = static_cast<std::int64_t>(rng() % (1u << 30)) * 1000 - (std::int64_t{1} << 38);
      s.profit = static_cast<std::int64_t>(pick(100000)) - 50000;
      s.population_history[0] = static_cast<std::uint16_t>(rng());
      s.share_price[0] = static_cast<std::uint16_t>(rng());
      const unsigned slot = pick(sim::transport::kVehicleSlots);
      Vehicle& v = net.vehicles[slot];
      if (pick(20) == 0) v.model = models[pick(models.size())];
      v.flags = static_cast<std::uint8_t>(pick(2) ? Vehicle::kOnMap : 0);
      v.state = static_cast<VehicleState>(pick(7));
      v.cars_n = static_cast<std::uint8_t>(pick(6));
      v.load = static_cast<std::uint8_t>(pick(40));
      // The cast lets the counters wrap at 2^16. They are not reset on a new day as the daily name
      // suggests, so both kinds of booking meet large values.
      v.income_today = static_cast<std::uint16_t>(v.income_today + pick(300));
      v.cost_today = static_cast<std::uint16_t>(v.cost_today + pick(100));
      insights.observe(s, &net);
    }
    ASSERT_FALSE(insights.empty());
    const Json stored = insights.to_json();
    std::vector<std::string> problems;
    const Insights back = Insights::from_json(Json::parse(stored.dump(true)), &problems);
    EXPECT_TRUE(problems.empty()) << seed;
    EXPECT_EQ(back.samples(), insights.samples()) << seed;
    // The documents are compared and not the objects, because a loaded ledger starts with a fresh
    // baseline that the stored form does not carry.
    EXPECT_EQ(back.to_json(), stored) << seed;
  }
}

TEST(InsightsHistory, WindowAndValues) {
  const auto samples_of = [](std::size_t n) {
    std::vector<HistorySample> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back({static_cast<std::uint16_t>(i + 1), 1, 0, 0, 0, 0});
    return out;
  };
  struct Case {
    std::size_t stored;
    HistoryRange range;
    std::size_t shown;
  };
  // Ranges count samples, not dates: these samples lie a year apart, and year_1 still shows 12 of
  // them. The 13th and the 61st push out the oldest, a shorter history is shown whole, and an
  // unknown range falls back to the full history.
  for (const Case c : {Case{12, HistoryRange::year_1, 12}, Case{13, HistoryRange::year_1, 12},
                       Case{60, HistoryRange::years_5, 60}, Case{61, HistoryRange::years_5, 60},
                       Case{61, HistoryRange::all, 61}, Case{0, HistoryRange::year_1, 0},
                       Case{70, static_cast<HistoryRange>(7), 70}}) {
    const auto samples = samples_of(c.stored);
    const auto shown = history_window(samples, c.range);
    ASSERT_EQ(shown.size(), c.shown) << c.stored;
    if (c.shown > 0) {
      EXPECT_EQ(&shown.back(), &samples.back()) << c.stored;  // a view of the newest
    }
  }
  const HistorySample s{3, 4, -7, 8, 9, 10};
  EXPECT_EQ(history_value(s, HistorySeries::cash), -7);
  EXPECT_EQ(history_value(s, HistorySeries::profit), 8);
  EXPECT_EQ(history_value(s, HistorySeries::population), 9);
  EXPECT_EQ(history_value(s, HistorySeries::share_price), 10);
  // A series outside the enum gives 0 and does not read another field.
  EXPECT_EQ(history_value(s, static_cast<HistorySeries>(4)), 0);
}

}  // namespace
}  // namespace vlk::app

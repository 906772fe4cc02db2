/*
 * Tests the commands that open, pick and start a super project on a prepared building site. A pick
 * stores direction, point, level and price in the project's record in the game state without
 * booking anything; a start reads that record, checks it, books the price and sets the project's
 * state to 1, after which the line is fixed. With build over, both also price the town buildings
 * and land on the line, and the start buys them. Wanted amounts come from the simulation's own
 * price functions and are read before a start, because the start changes the map and the books.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <vlk/sim/city/build_over.hpp>
#include <vlk/sim/city/footprints.hpp>
#include <vlk/sim/city/land_tool.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/commands/execute.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/transport/super_projects.hpp>

#include <vlk/testing/support.hpp>

#include "command_check.hpp"

namespace vlk::sim::cmd {
namespace {

using transport::Cell;

// The height of the site's flat land, so sprites placed at this level stand on the ground the line
// crosses.
constexpr int kLevel = 3;
// Stands on the line as the building in the way: it blocks a plain pick and is what a build-over
// start has to buy.
constexpr std::uint8_t kTownHotel = 241;
constexpr std::uint8_t kOpenTown = 0;  // town land a line claims
constexpr std::int32_t kPickX = 40;    // flag 0 from (40, 0): the line runs down and to the left across the site
constexpr std::int32_t kFlag = 0;

// The building kit's site (flat own land at level 3 around (20..70, 20..70), plenty of cash) with rules.
struct Site : fixtures::BuildingSite {
  RuleOptions rules;
  // Controls and editable rules stay null; the commands tested here work without them.
  Target target() { return Target{&state, &rules, &net, &city, nullptr, nullptr}; }
  // A reference into the live state, so tests can put a record into a condition that no pick would
  // produce.
  SuperProject& project(int p) { return state.super_projects[static_cast<std::size_t>(p)]; }
  // The line of a pick at kPickX with kFlag.
  std::vector<Cell> line() const { return transport::project_cells(net.tables, kFlag, kPickX, 0); }
  // The price of the line alone, without any buy-out. The cost fix is read from the network's
  // rules, not from `rules` above, so a test that wants the fix has to set it there.
  std::int32_t total(int p) const {
    return transport::project_total(p, state.super_projects[static_cast<std::size_t>(p)],
                                    net.rules.fix.super_project_cost, Currency::dm);
  }
  // Picks project p's line at kPickX with kFlag through the command.
  void pick(int p, std::int32_t build_over = 0) {
    // Results are read from the record afterwards. A failing ASSERT ends only this helper, not the
    // test that called it.
    const Result r = apply(SuperProjectPick{p, kFlag, kPickX, 0, build_over}, target(), false);
    ASSERT_EQ(r.reason, Reason::none) << reason_name(r.reason);
  }
  std::int32_t trains_expense() const { return state.expense[static_cast<std::size_t>(Category::trains)][0][0]; }
  // The news number of the city's last event, 0 without one.
  std::int32_t last_news() const { return city.events.empty() ? 0 : city.events.back().a; }
};

// A refusal with its message pair; the other fields stay as `refused` sets them, so comparing with
// it also checks that no amount or index is reported.
Result refusal(Reason reason, std::int32_t a, std::int32_t b) {
  Result r = refused(reason);
  r.message_a = a;
  r.message_b = b;
  return r;
}

// One answer for several causes: a blocked line, a line equal to the other project's, a level
// below 1, and a charge that would credit the cash.
const Result kNotHere = refusal(Reason::position_refused, 22, 57);

TEST(CommandSuperProjectOpen, RaisesTheHighSpeedNewsOfAStartedOrFinishedProject) {
  struct Case {
    std::int32_t project;
    std::int16_t state;
    std::int32_t news;  // 0: none
  };
  // Only project 0 has news: 45 when started, 85 when finished. Project 1 opens without any in
  // each state.
  for (const Case c : {Case{0, 0, 0}, Case{0, 1, 45}, Case{0, 2, 85}, Case{1, 0, 0}, Case{1, 1, 0}, Case{1, 2, 0}}) {
    Site s;
    s.project(c.project).state = c.state;
    Result want;
    // The state is handed back as the code, so a caller can tell an unstarted, a started and a
    // finished project apart.
    want.code = c.state;
    want.news = c.news != 0;
    EXPECT_EQ(apply(SuperProjectOpen{c.project}, s.target(), false), want) << c.project << " " << c.state;
    EXPECT_EQ(s.last_news(), c.news) << c.project << " " << c.state;
  }
  // There are two projects, 0 and 1; -1 and 2 are the nearest numbers outside.
  Site s;
  for (const std::int32_t p : {-1, 2})
    EXPECT_EQ(apply(SuperProjectOpen{p}, s.target(), false), refused(Reason::invalid_argument));
  // Without a city the news cannot be raised.
  s.project(0).state = 1;
  vlk::testing::LogCapture log;
  // The command still succeeds with code 1 and only `news` stays false. The log shows the number
  // in hex: 0x2d is 2 * 16 + 13 = 45.
  Result started;
  started.code = 1;
  EXPECT_EQ(apply(SuperProjectOpen{0}, Target{&s.state, &s.rules}, false), started);
  EXPECT_EQ(log.count("super project news 0x2d skipped: no city model attached"), 1U);
}

TEST(CommandSuperProjectPick, ChecksItsFieldsInOrder) {
  Site s;
  // Has a network, which is enough for a plain pick, but not the city that build over needs.
  const Target no_city{&s.state, &s.rules, &s.net};
  struct Case {
    SuperProjectPick pick;
    Target target;
    bool free;
    Reason reason;
  };
  // The first row has valid fields, so the missing network alone makes it `unavailable`. The
  // build-over rows show three separate limits: a value other than 0 or 1, use in a free action,
  // and use without a city.
  const Case cases[] = {
      {{0, kFlag, kPickX, 0, 0}, Target{&s.state, &s.rules}, false, Reason::unavailable},
      {{2, kFlag, kPickX, 0, 0}, s.target(), false, Reason::invalid_argument},
      {{0, 2, kPickX, 0, 0}, s.target(), false, Reason::invalid_argument},
      {{0, 0, 0, 60, 0}, s.target(), false, Reason::invalid_argument},  // not on the top row nor column 127
      {{0, 1, 128, 0, 0}, s.target(), false, Reason::invalid_argument},
      {{0, kFlag, kPickX, 0, 2}, s.target(), false, Reason::invalid_argument},
      {{0, kFlag, kPickX, 0, 1}, s.target(), true, Reason::invalid_argument},
      {{0, kFlag, kPickX, 0, 1}, no_city, false, Reason::unavailable},
  };
  for (const Case& c : cases) {
    // Taken from the site's full target even where the command gets a smaller one, so a write to a
    // part the command was not given would be seen too.
    const testing::TargetSnapshot before(s.target());
    EXPECT_EQ(apply(c.pick, c.target, c.free), refused(c.reason)) << to_string(c.pick);
    EXPECT_EQ(before.differs(s.target()), "") << to_string(c.pick);
  }

  // x below 0 sets only the direction; the point is not looked at.
  EXPECT_EQ(apply(SuperProjectPick{0, 1, -1, 999, 0}, s.target(), false), Result{});
  EXPECT_EQ(s.project(0).flag, 1);
  // Level -1 means that no line is picked yet; a direction alone does not make the project ready
  // to start.
  EXPECT_EQ(s.project(0).level, -1);
  // A started project keeps its line.
  s.project(0).state = 1;
  // Asks for direction 0 while the record holds 1, so the check after it can tell a kept line from
  // one that was overwritten.
  EXPECT_EQ(apply(SuperProjectPick{0, 0, -1, 0, 0}, s.target(), false), refused(Reason::no_effect));
  EXPECT_EQ(s.project(0).flag, 1);
}

TEST(CommandSuperProjectPick, PricesTheLineAndReportsItsLevel) {
  for (const bool fix : {false, true}) {
    Site s;
    // Set on the network, where the price is read. The wanted amount uses the same setting, so
    // each round compares like with like.
    s.net.rules.fix.super_project_cost = fix;
    const Result r = apply(SuperProjectPick{0, kFlag, kPickX, 0, 0}, s.target(), false);
    const SuperProject& p = s.project(0);
    ASSERT_EQ(r.reason, Reason::none) << fix;
    // The site's land is at level 3, so the line cannot run lower than that.
    EXPECT_GE(p.level, 3);
    EXPECT_EQ(r.code, p.level);
    // A pick reports its level as the code and leaves the index at -1; it is the start that
    // reports the project number there.
    EXPECT_EQ(r.index, -1);
    EXPECT_EQ((std::pair{p.px, p.py}), (std::pair<std::int16_t, std::int16_t>{kPickX, 0}));
    EXPECT_GT(r.amount, 0);
    EXPECT_EQ(r.amount, s.total(0)) << fix;
    EXPECT_EQ(s.state.cash, fixtures::BuildingSite::kCash);  // a pick books nothing
  }
  // A line blocked at the upper guideway level cannot be built.
  Site s;
  // Cell 14 of the line gets a rail one level above the ground. The ASSERT makes sure that the
  // rail is there, since the pick would otherwise succeed and the test would blame the wrong code.
  const Cell block = s.line()[14];
  ASSERT_TRUE(s.net.map.set_track_sprite(block.x, block.y, 4, fixtures::sprite::kRail));
  EXPECT_EQ(apply(SuperProjectPick{0, kFlag, kPickX, 0, 0}, s.target(), false), kNotHere);
  // The refused pick leaves no level behind, so the record does not pass for a picked line.
  EXPECT_EQ(s.project(0).level, -1);
}

// With build over, the town buildings and land on the line are priced with it, and the line's
// level is judged as if the buildings were gone; the pick itself leaves them standing.
TEST(CommandSuperProjectPick, BuildOverAddsTheBuyOut) {
  Site s;
  const std::vector<Cell> line = s.line();
  // Building and land sit on different cells of the same line, so the buy-out has a part of each
  // kind.
  s.sprite(line[30].x, line[30].y, kLevel, kTownHotel);
  s.sprite(line[34].x, line[34].y, kLevel, kOpenTown);
  const city::LineBuyOut buy_out = city::project_line_buy_out(s.city, s.state, kFlag, kPickX, 0);
  ASSERT_EQ(buy_out.replaced.size(), 1U);
  ASSERT_FALSE(buy_out.land.cells.empty());
  // Copied after the sprites are placed, to show further down that pricing a line does not clear
  // it.
  const transport::MapLayers map = s.net.map;
  EXPECT_EQ(apply(SuperProjectPick{0, kFlag, kPickX, 0, 0}, s.target(), false), kNotHere);  // the hotel is in the way

  const Result r = apply(SuperProjectPick{0, kFlag, kPickX, 0, 1}, s.target(), false);
  ASSERT_EQ(r.reason, Reason::none);
  // `total` is read after the pick, because the pick is what writes the price into the record.
  EXPECT_EQ(r.amount, s.total(0) + buy_out.total);
  EXPECT_EQ(s.net.map, map);
  EXPECT_EQ(s.state.cash, fixtures::BuildingSite::kCash);
}

TEST(CommandSuperProjectStart, RefusalsComeInOrderAndChangeNothing) {
  struct Case {
    const char* name;
    SuperProjectStart start;
    bool free;
    void (*setup)(Site&);
    Result result;
  };
  // Project 1 elsewhere, so that project 0 is no duplicate of it.
  const auto apart = [](Site& s) { s.project(1).px = 90; };
  // An unpicked project 0 whose record asks a price.
  const auto unpicked = [](Site& s) {
    // Level 0 is one below the lowest level that may be built. The price of 1000 matters only to
    // the rows without cash, where it cannot be paid.
    s.project(1).px = 90;
    s.project(0).lines = {1000, 0, 0, 0, 0};
    s.project(0).level = 0;
  };
  // The same, with no cash.
  const auto unpicked_poor = [](Site& s) {
    s.project(1).px = 90;
    s.project(0).lines = {1000, 0, 0, 0, 0};
    s.project(0).level = 0;
    s.state.cash = 0;
  };
  const Result poor = refusal(Reason::cannot_afford, 0, 12);
  // The rows fix the order of the checks. "started" keeps the duplicate line and still answers
  // `no_effect`, so the state is checked before the line. At level 0, a player with cash gets the
  // position refusal and one without gets `cannot_afford`, so cash is checked before the level. A
  // free start skips the cash check and reaches the level.
  const Case cases[] = {
      {"project 2", {2, 0}, false, apart, refused(Reason::invalid_argument)},
      {"build over 2", {0, 2}, false, apart, refused(Reason::invalid_argument)},
      {"build over free", {0, 1}, true, apart, refused(Reason::invalid_argument)},
      {"started", {0, 0}, false, [](Site& s) { s.project(0).state = 1; }, refused(Reason::no_effect)},
      {"duplicate", {0, 0}, false, [](Site&) {}, kNotHere},  // two unpicked records are the same line
      {"below level 1, free", {0, 0}, true, unpicked, kNotHere},
      {"below level 1, paid", {0, 0}, false, unpicked, kNotHere},
      {"below level 1, poor", {0, 0}, false, unpicked_poor, poor},
      {"below level 1, poor, build over", {0, 1}, false, unpicked_poor, poor},
  };
  for (const Case& c : cases) {
    Site s;
    c.setup(s);
    const testing::TargetSnapshot before(s.target());
    EXPECT_EQ(apply(c.start, s.target(), c.free), c.result) << c.name;
    // The snapshot guards against a start that books or marks something before a later check
    // refuses it.
    EXPECT_EQ(before.differs(s.target()), "") << c.name;
    EXPECT_TRUE(s.city.events.empty()) << c.name;
  }
  Site s;
  // Build over needs the city for its prices, so a target without one is refused although a
  // network is there.
  EXPECT_EQ(apply(SuperProjectStart{0, 1}, Target{&s.state, &s.rules, &s.net}, false), refused(Reason::unavailable));
}

TEST(CommandSuperProjectStart, PaidStartBooksTheTotalAndRaisesTheHighSpeedNews) {
  for (const int p : {0, 1}) {
    Site s;
    s.pick(p);
    // Read while the project is still unstarted, as the amount the start has to charge.
    const std::int32_t total = s.total(p);
    ASSERT_GT(total, 0);
    const Result r = apply(SuperProjectStart{p, 0}, s.target(), false);
    Result want;
    want.amount = total;
    want.index = p;
    want.news = p == 0;
    EXPECT_EQ(r, want) << p;
    EXPECT_EQ(s.project(p).state, 1);
    EXPECT_EQ(s.state.cash, fixtures::BuildingSite::kCash - total);
    EXPECT_EQ(s.trains_expense(), total);
    // 45 is the same news that opening the started project 0 raises; project 1 starts without any.
    EXPECT_EQ(s.last_news(), p == 0 ? 45 : 0);
    EXPECT_EQ(apply(SuperProjectStart{p, 0}, s.target(), false), refused(Reason::no_effect));
  }
  // Exactly the price in cash is enough; one unit less is not.
  Site s;
  s.pick(0);
  // One unit short is refused. The refusal must leave the picked record as it was, because the
  // next start uses it once the missing unit is added, and then cash ends at exactly 0.
  s.state.cash = s.total(0) - 1;
  EXPECT_EQ(apply(SuperProjectStart{0, 0}, s.target(), false), refusal(Reason::cannot_afford, 0, 12));
  s.state.cash += 1;
  EXPECT_EQ(apply(SuperProjectStart{0, 0}, s.target(), false).reason, Reason::none);
  EXPECT_EQ(s.state.cash, 0);
}

TEST(CommandSuperProjectStart, FreeStartReportsThePriceAndBooksNothing) {
  Site s;
  s.pick(0);
  // With no cash at all, success shows that a free start does not ask for money, while the result
  // still names the price.
  s.state.cash = 0;
  const std::int32_t total = s.total(0);
  const Result r = apply(SuperProjectStart{0, 0}, s.target(), true);
  EXPECT_EQ(r.reason, Reason::none);
  EXPECT_EQ(r.amount, total);
  EXPECT_EQ(r.index, 0);
  EXPECT_EQ(s.project(0).state, 1);
  EXPECT_EQ(s.state.cash, 0);
  EXPECT_EQ(s.trains_expense(), 0);
}

TEST(CommandSuperProjectStart, BuildOverBuysTheTownOnTheLine) {
  Site s;
  const std::vector<Cell> line = s.line();
  s.sprite(line[30].x, line[30].y, kLevel, kTownHotel);
  s.sprite(line[34].x, line[34].y, kLevel, kOpenTown);
  // The pick needs build over as well; without it the hotel blocks the line and there is nothing
  // to start.
  s.pick(0, 1);
  // Worked out before the start, which turns these cells into own land and leaves nothing to
  // price.
  const city::LineBuyOut buy_out = city::project_line_buy_out(s.city, s.state, kFlag, kPickX, 0);
  ASSERT_EQ(buy_out.replaced.size(), 1U);
  ASSERT_GT(buy_out.land.price, 0);
  const std::int32_t total = s.total(0);
  const std::int64_t land = s.state.land;

  vlk::testing::LogCapture log;
  const Result r = apply(SuperProjectStart{0, 1}, s.target(), false);
  ASSERT_EQ(r.reason, Reason::none);
  EXPECT_EQ(r.amount, total + buy_out.total);
  EXPECT_EQ(s.state.cash, fixtures::BuildingSite::kCash - total - buy_out.total);
  // The charge is split over the books: the line's price goes to trains, the commission to fees,
  // and the price of the land is added to the land value. Cash alone falls by the full sum.
  EXPECT_EQ(s.trains_expense(), total);
  EXPECT_EQ(s.state.expense_fees, buy_out.replaced[0].commission);
  EXPECT_EQ(s.state.land, land + buy_out.land.price);
  // The building's cell and the bare town cell both end as the player's own land.
  EXPECT_EQ(s.at(line[30]), city::kOwnLand);
  EXPECT_EQ(s.at(line[34]), city::kOwnLand);
  EXPECT_TRUE(s.city.state.sp_build_over_used);
  // The line carries the counts and each part of the price, so the wanted text is put together
  // from the buy-out computed before the start.
  EXPECT_EQ(
      log.count("super project 0 ACCEPT with build over: 1 building(s) bought, purchase " +
                std::to_string(buy_out.purchase) + ", removal " + std::to_string(buy_out.removal) + "; " +
                std::to_string(buy_out.land.cells.size()) + " land cell(s), " + std::to_string(buy_out.land.price)),
      1U);

  // Nothing left to buy: a build-over start of project 1 on another line buys nothing.
  Site plain;
  plain.pick(1);
  const Result r1 = apply(SuperProjectStart{1, 1}, plain.target(), false);
  ASSERT_EQ(r1.reason, Reason::none);
  EXPECT_EQ(r1.amount, plain.total(1));
  // The mark records that something was bought, not that build over was asked for.
  EXPECT_FALSE(plain.city.state.sp_build_over_used);
}

// A record whose total reads below zero with a buy-out would pay the player for the project.
TEST(CommandSuperProjectStart, ChargeThatWouldCreditTheCashIsRefused) {
  Site s;
  const std::vector<Cell> line = s.line();
  s.sprite(line[30].x, line[30].y, kLevel, kTownHotel);
  s.pick(0, 1);
  // Set after the pick, which would overwrite it with the proper price. Cash is plentiful here, so
  // the cash check cannot be what refuses.
  s.project(0).lines = {-100, 0, 0, 0, 0};
  ASSERT_LT(s.total(0), 0);
  const testing::TargetSnapshot before(s.target());
  vlk::testing::LogCapture log;
  // The buy-out is not allowed to hide the negative price, and nothing is bought before the
  // refusal.
  EXPECT_EQ(apply(SuperProjectStart{0, 1}, s.target(), false), kNotHere);
  EXPECT_EQ(before.differs(s.target()), "");
  // The text stops before the buy-out sum, which is not spelled out here; the next check picks the
  // line up again behind it.
  EXPECT_EQ(log.count("super project 0 ACCEPT refused: total " + std::to_string(s.total(0)) +
                      " (cost fix false) with buy-out "),
            1U);
  EXPECT_EQ(log.count("of 1 building(s) and 0 land cell(s) would credit the cash"), 1U);
}

TEST(CommandSuperProjectFamily, ValidateAnswersAsApply) {
  // Project 1 is picked from (127, 10), on the right-hand column and not on the top row, the other
  // edge a line may start from. In the free round the build-over commands are refused, so refusals
  // are compared as well.
  const Command commands[] = {
      SuperProjectOpen{0},
      SuperProjectPick{0, kFlag, kPickX, 0, 1},
      SuperProjectPick{1, 0, 127, 10, 0},
      SuperProjectStart{1, 0},
      SuperProjectStart{0, 1},
      SuperProjectOpen{0},
      SuperProjectPick{0, 0, -1, 0, 0},
  };
  for (const bool free : {false, true}) {
    Site s;
    // Gives the build-over commands a building to buy, so the comparison covers that path too.
    s.sprite(s.line()[30].x, s.line()[30].y, kLevel, kTownHotel);
    for (const Command& c : commands) EXPECT_TRUE(testing::validate_matches_apply(c, s.target(), free));
  }
}

}  // namespace
}  // namespace vlk::sim::cmd

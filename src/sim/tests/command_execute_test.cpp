/*
 * Tests how commands run against a game and how their outcomes are reported. A test builds a
 * `Game`, passes a `Target` of raw pointers into it to `apply`, `validate` or `preview`, and
 * compares the returned `Result` and the live game with the values from before the call. Previews
 * work on a copy of the target, so their tests write through the copy and then look for changes in
 * the live game. The later tests call the helpers directly: the converters from transport,
 * building and trade outcomes to a `Result`, the free-purchase wrapper, the name writer and the
 * rule locks.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/commands/execute.hpp>
#include <vlk/sim/transport_fixtures.hpp>

#include <vlk/testing/support.hpp>

#include "command_check.hpp"
#include "scripted_hooks.hpp"

namespace vlk::sim::cmd {
namespace {

using fixtures::Town;

// Every command with its default fields, in alternative order.
std::vector<Command> every_command() {
  // Built from `command_names()` and not from a list kept here, so a command added there joins the
  // sweeps below without a change to the tests.
  std::vector<Command> all;
  for (const std::string_view n : command_names()) {
    std::string error;
    // The result is dereferenced without a check and `error` is not read, so `from_record` has to
    // accept an empty field list for each name; a command with a mandatory field would break this
    // helper.
    all.push_back(*from_record(CommandRecord{std::string(n), {}}, error));
  }
  return all;
}

// A town with rules, controls and editable rules, wired as the simulation wires them.
struct Game : Town {
  RuleOptions rules;
  // 55 and paused are marks: the preview test looks for them in the copy's controls, then sets the
  // copy's speed to 0 and checks that the live controls did not change.
  Controls controls = [] {
    Controls c;
    c.speed = 55;
    c.paused = true;
    return c;
  }();
  // `rules` is passed twice, as the rules in force and as the editable rules, so an edit takes
  // effect at once. The pointers lead into this object, so a target must not outlive its `Game`.
  Target target() { return Target{&state, &rules, &net, &city, &controls, &rules}; }
};

TEST(CommandApply, TargetWithoutStateOrRulesIsUnavailableAndLoggedOnce) {
  Game g;
  // One target lacks the state and the other the rules; either gap alone must be enough for the
  // refusal.
  for (const Target t : {Target{nullptr, &g.rules}, Target{&g.state, nullptr}}) {
    // A new capture in each round, so the count of exactly one log line holds per target and not
    // for both together.
    vlk::testing::LogCapture log;
    EXPECT_EQ(apply(VehicleBuy{}, t, false), refused(Reason::unavailable));
    EXPECT_EQ(log.count("command vehicle_buy without a game state or rules; refused"), 1U);
    EXPECT_EQ(validate(VehicleBuy{}, t, false), refused(Reason::unavailable));
    // Stays 0: with no state or rules there is nothing to copy, so a preview refuses without
    // calling the callback.
    int calls = 0;
    EXPECT_EQ(preview(VehicleBuy{}, t, false, [&](const Target&) { ++calls; }), refused(Reason::unavailable));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(log.count("without a game state or rules"), 1U);  // the copy modes stay silent
  }
  // -1 stands for "no index", because 0 is a valid one: starting super project 0 reports index 0.
  EXPECT_EQ(refused(Reason::unavailable).index, -1);
}

// Every row has its handler: none answers `not_specified`, the reason no handler gives.
TEST(CommandDispatch, EveryRowHasAHandler) {
  // The names allowed to answer `not_specified`. The list is empty, so a single such answer fails
  // the comparison at the end, which prints the names it found.
  const std::vector<std::string_view> open;
  Game g;
  std::vector<std::string_view> refused_open;
  for (const Command& c : every_command()) {
    // The commands share one game, so each meets whatever the earlier ones left behind. Other
    // refusals are fine here, since default fields often make no sensible order; only
    // `not_specified` counts.
    const Result r = apply(c, g.target(), false);
    if (r.reason == Reason::not_specified) {
      // The whole `Result` is compared, so this answer must not carry an amount, a message or an
      // index either.
      EXPECT_EQ(r, refused(Reason::not_specified)) << name(c);
      refused_open.push_back(name(c));
    }
  }
  EXPECT_EQ(refused_open, open);
}

TEST(CommandValidate, AnswersAsApplyAndLeavesTheGameAsItWas) {
  // Paid and free runs get a new game each, so that nothing a paid run does can colour the free
  // one.
  for (const bool free : {false, true}) {
    Game g;
    for (const Command& c : every_command()) EXPECT_TRUE(testing::validate_matches_apply(c, g.target(), free));
  }
}

// The copy a preview hands to `inspect` shares nothing with the live game: writing through every
// pointer of the copy's target leaves the live state, rules, network, city, generator and
// controls untouched.
TEST(CommandPreview, InspectsAPrivateCopyOnceAlsoForARefusal) {
  Game g;
  // Marks that the copy must show. The callback overwrites them with 1 and 10, so a pointer shared
  // with the live game would show up in the comparisons after the preview.
  g.state.cash = 4321;
  g.net.map.mb[5] = 9;
  const Target live = g.target();
  const testing::TargetSnapshot before(live);
  // Rules and generator state are kept apart from the snapshot and compared on their own at the
  // end.
  const RuleOptions rules_before = g.rules;
  const std::uint32_t rng_before = g.rng.state();
  int calls = 0;
  // A failing ASSERT inside the lambda leaves only the lambda; the test then goes on with the
  // checks after the preview.
  const Result r = preview(BankOpen{}, live, false, [&](const Target& copy) {
    ++calls;
    EXPECT_NE(copy.state, live.state);
    EXPECT_NE(copy.rules, live.rules);
    EXPECT_NE(copy.net, live.net);
    EXPECT_NE(copy.city, live.city);
    EXPECT_NE(copy.controls, live.controls);
    EXPECT_EQ(copy.edit_rules, copy.rules);  // a rule change in a preview changes the copy's rules in force
    // The city holds its own pointers to a network and a generator. They must be redirected to the
    // copy's parts, or a command working through the city would write into the live game although
    // `copy.net` is private.
    ASSERT_EQ(copy.city->net, copy.net);
    ASSERT_NE(copy.city->rng, nullptr);
    EXPECT_NE(copy.city->rng, &g.rng);
    // The copied generator starts at the live one's state, so a preview draws the same numbers the
    // live command would draw next.
    EXPECT_EQ(copy.city->rng->state(), rng_before);
    EXPECT_EQ(copy.state->cash, 4321);
    EXPECT_EQ(copy.net->map.mb[5], 9);
    EXPECT_EQ(copy.controls->speed, 55);
    EXPECT_TRUE(copy.controls->paused);

    copy.state->cash = 1;
    copy.edit_rules->tweak.cash_64bit = true;
    copy.net->map.mb[5] = 10;
    copy.city->state.counters.news = 99;
    // Advances the copy's generator; the live one must still stand at `rng_before` afterwards, or
    // a preview would change later random events.
    copy.city->rng->rand();
    copy.controls->speed = 0;
  });
  EXPECT_EQ(r.reason, Reason::bank_closed);  // before office hours
  // The command was refused, and the callback still ran exactly once: a refusal for a reason
  // inside the game is inspected like a success, unlike the missing state above.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(before.differs(live), "");
  EXPECT_EQ(g.rules, rules_before);
  EXPECT_EQ(g.rng.state(), rng_before);
  // The same answer a second time also shows that the first preview left nothing behind that
  // changes the outcome.
  EXPECT_EQ(preview(BankOpen{}, live, false, {}), r);  // an empty callback is not called
}

TEST(CommandPreview, CopyWithoutPartsKeepsThemAbsent) {
  Game g;
  // Network, city, controls and editable rules are left out. A copy must keep them null and not
  // fill in defaults, so that a command sees the same gaps in a preview as in the live target.
  const Target bare{&g.state, &g.rules};
  int calls = 0;
  preview(SetPause{}, bare, false, [&](const Target& copy) {
    ++calls;
    EXPECT_NE(copy.state, nullptr);
    EXPECT_NE(copy.rules, nullptr);
    EXPECT_EQ(copy.net, nullptr);
    EXPECT_EQ(copy.city, nullptr);
    EXPECT_EQ(copy.controls, nullptr);
    EXPECT_EQ(copy.edit_rules, nullptr);
  });
  EXPECT_EQ(calls, 1);
}

// A target with a city but no network: the copy copies the network the city lives on as well, so
// the live network stays byte for byte as it was.
TEST(CommandPreview, CityWithoutNetworkCopiesTheCitysNetwork) {
  Game g;
  // The third field, the network, is null, yet `g.city` still points at `g.net`. Copying only the
  // parts named in the target would leave the copied city writing to the live network.
  const Target live{&g.state, &g.rules, nullptr, &g.city, nullptr, nullptr};
  const transport::Network net_before = g.net;
  preview(Demolish{}, live, false, [&](const Target& copy) {
    // The copied network is reachable through the city alone; the target's own field stays null as
    // in the live target.
    EXPECT_EQ(copy.net, nullptr);
    ASSERT_NE(copy.city, nullptr);
    ASSERT_NE(copy.city->net, nullptr);
    EXPECT_NE(copy.city->net, &g.net);
    copy.city->net->map.mb[7] = 3;
    // A vehicle is changed as well as a map byte, so both kinds of network data are covered by the
    // comparison below.
    copy.city->net->vehicles[0].model = fixtures::model::kTrain;
  });
  EXPECT_TRUE(fixtures::same_network(g.net, net_before));
  EXPECT_EQ(g.net.map.mb, net_before.map.mb);
}

// The copy shares the live mod hooks through its rules (and the network's); while it lives they
// are muted, so nothing run on it queues events into the live game, whoever calls.
TEST(CommandPreview, MutesTheLiveHooksWhileTheCopyLives) {
  Game g;
  testing::ScriptedHooks hooks;
  // A second hooks object, because the game's rules and the network's rules each hold a hooks
  // pointer and both have to be muted.
  testing::ScriptedHooks net_hooks;
  g.rules.hooks = &hooks;
  g.net.rules.hooks = &net_hooks;
  preview(BankOpen{}, g.target(), false, [&](const Target& copy) {
    // The pointer is the live one, not a copy. Muting is therefore what keeps the two `queue`
    // calls below from reaching the live game.
    EXPECT_EQ(copy.rules->hooks, &hooks);
    EXPECT_TRUE(hooks.muted());
    EXPECT_TRUE(net_hooks.muted());
    copy.rules->hooks->queue(HookEvent{});
    copy.net->rules.hooks->queue(HookEvent{});
  });
  EXPECT_FALSE(hooks.muted());
  EXPECT_FALSE(net_hooks.muted());
  // Checked after unmuting: events queued while muted are dropped, not held back and delivered
  // later.
  EXPECT_FALSE(hooks.pending());
  EXPECT_FALSE(net_hooks.pending());
  {
    // The mute belongs to the lifetime of `TargetCopy`, not to `preview`. The inner block ends
    // that lifetime, so the check after it sees the hooks unmuted again.
    const TargetCopy trial(g.target());  // the building replacement's trial
    EXPECT_TRUE(hooks.muted());
  }
  EXPECT_FALSE(hooks.muted());
}

TEST(CommandNames, ReasonsAndLocks) {
  // Numbers are written out instead of enumerators, so inserting a reason in the middle shifts the
  // names and fails here. 48 is the highest named value; 49 and 255 must give "unknown" and not
  // read past a table.
  const struct {
    int value;
    std::string_view reason;
  } reasons[] = {{0, "ok"},          {1, "invalid_argument"}, {3, "not_specified"}, {10, "cannot_afford"},
                 {23, "catalogue_full"}, {45, "rule_locked"},  {47, "replay_locked"}, {48, "no_goods_room"},
                 {49, "unknown"},    {255, "unknown"}};
  for (const auto& c : reasons) EXPECT_EQ(reason_name(static_cast<Reason>(c.value)), c.reason) << c.value;
  // The same for locks: 8 is the highest named value, 9 and 200 are outside.
  const struct {
    int value;
    std::string_view lock;
  } locks[] = {{0, "none"}, {2, "random_source"}, {4, "catalogue_extended"}, {6, "money_over_cap"},
               {8, "over_limit"}, {9, "unknown"}, {200, "unknown"}};
  for (const auto& c : locks) EXPECT_EQ(rule_lock_name(static_cast<RuleLock>(c.value)), c.lock) << c.value;
}

// Builds the wanted `Result` from the fields a transport action can fill; `code` and `news` keep
// their defaults and so are checked to be untouched.
Result make(Reason reason, std::int32_t a, std::int32_t b, std::int32_t amount, std::int32_t index) {
  Result r;
  r.reason = reason;
  r.message_a = a;
  r.message_b = b;
  r.amount = amount;
  r.index = index;
  return r;
}

TEST(CommandFromTransport, KeepsTheSlotAndMapsTheRefusal) {
  using transport::Refusal;
  // The `bus` flag changes only the message, not the reason: `slope_or_switch` gives 55 for a
  // train and 56 for a bus, `no_vehicle` 70 and 71.
  const struct {
    Refusal refusal;
    bool bus;
    Result want;
  } cases[] = {
      {Refusal::none, false, make(Reason::none, 0, 0, 5000, 7)},
      {Refusal::slot_occupied, false, make(Reason::slot_occupied, 25, 60, 0, 7)},
      {Refusal::cannot_afford, false, make(Reason::cannot_afford, 0, 12, 0, 7)},
      {Refusal::slope_or_switch, false, make(Reason::slope_or_switch, 0, 55, 0, 7)},
      {Refusal::slope_or_switch, true, make(Reason::slope_or_switch, 0, 56, 0, 7)},
      {Refusal::no_vehicle, false, make(Reason::no_vehicle, 35, 70, 0, 7)},
      {Refusal::no_vehicle, true, make(Reason::no_vehicle, 35, 71, 0, 7)},
      {Refusal::catalogue_full, false, make(Reason::catalogue_full, 35, 209, 0, 7)},
      {Refusal::no_track, false, make(Reason::no_track, 0, 63, 0, 7)},
      {Refusal::stage_refused, true, make(Reason::stage_refused, 0, 0, 0, 7)},
  };
  for (const auto& c : cases) {
    // Each action carries amount 5000 and index 7. Index 7 survives in each row, but the amount
    // only with `Refusal::none`; a refusal reports 0, since nothing was paid.
    EXPECT_EQ(from_transport(transport::ActionResult{c.refusal, 5000, 7}, c.bus), c.want)
        << transport::to_string(c.refusal) << " bus " << c.bus;
  }
}

TEST(CommandFromBuilding, DecidesTheReasonAndThePriceNotPaid) {
  Game g;
  // Land 300 and build 700 make 1000, the price reported for some refusals where nothing was
  // booked. Subsidiary 4 must come back as the result's index.
  const auto result = [](bool cash, std::uint8_t a, std::uint8_t b, int code, std::int32_t booked) {
    city::BuildingResult r;
    r.refused_cash = cash;
    r.message = {a, b};
    r.code = code;
    r.booked = booked;
    r.land = 300;
    r.build = 700;
    r.subsidiary = 4;
    return r;
  };
  // Lack of cash wins over the message: (35, 209) becomes `cannot_afford` with message 12. Without
  // it, message 209 means `catalogue_full` and (20, 37) `no_materials`, both with the price of
  // 1000 while the code is 0. With code -3 the amount stays as booked, here 0. Another message is
  // refused only by a negative code: (35, 40) with code 0 is a success.
  const struct {
    city::BuildingResult in;
    Reason reason;
    std::int32_t message_b;
    std::int32_t amount;
  } cases[] = {
      {result(true, 35, 209, 0, 0), Reason::cannot_afford, 12, 1000},
      {result(false, 35, 209, 0, 0), Reason::catalogue_full, 209, 1000},
      {result(false, 35, 209, -3, 0), Reason::catalogue_full, 209, 0},  // a code keeps the amount
      {result(false, 35, 40, -3, 0), Reason::building_refused, 40, 0},
      {result(false, 35, 40, 0, 0), Reason::none, 40, 0},
      {result(false, 20, 37, 0, 0), Reason::no_materials, 37, 1000},
      {result(false, 0, 0, 0, 800), Reason::none, 0, 800},
      {result(false, 0, 0, -1, 0), Reason::building_refused, 0, 0},
  };
  for (const auto& c : cases) {
    const Result r = from_building(c.in, g.city, g.state, true);
    EXPECT_EQ(r.reason, c.reason) << reason_name(c.reason);
    // Only the second message number is replaced for lack of cash; the first is passed on as it
    // came.
    EXPECT_EQ(r.message_a, c.in.message.a);
    EXPECT_EQ(r.message_b, c.message_b) << reason_name(c.reason);
    EXPECT_EQ(r.amount, c.amount) << reason_name(c.reason);
    EXPECT_EQ(r.code, c.in.code);
    EXPECT_EQ(r.index, 4);
    EXPECT_FALSE(r.news);
  }
}

// A town whose news memory is all zero: news 8 fires every time, news 12 never.
struct NewsGame : Game {
  NewsGame() { city.state.news.mem.assign(city::News::kMemBytes, 0); }
};

TEST(CommandFromBuilding, RaisesTheNewsOnlyWhenNotFree) {
  NewsGame g;
  city::BuildingResult in;
  // Two numbers, of which only 8 can fire with this memory. One that fires is enough for `news` to
  // be true, and the counter rises by one, not two.
  in.news = {12, 8};
  // A free action must not even try the news: the counter is checked too, as raising it would
  // change the city.
  EXPECT_TRUE(from_building(in, g.city, g.state, true).news == false);
  EXPECT_EQ(g.city.state.counters.news, 0U);
  EXPECT_TRUE(from_building(in, g.city, g.state, false).news);
  EXPECT_EQ(g.city.state.counters.news, 1U);
  in.news = {12};
  EXPECT_FALSE(from_building(in, g.city, g.state, false).news);
}

TEST(CommandHgvNews, RaisesThroughTheCityOrLogsWithoutOne) {
  NewsGame g;
  EXPECT_TRUE(hgv_news(g.target(), 8));
  EXPECT_FALSE(hgv_news(g.target(), 12));
  EXPECT_EQ(g.city.state.counters.news, 1U);
  vlk::testing::LogCapture log;
  // Without a city the call answers false and logs, and the number appears in hex. The counter
  // stays at the 1 left by news 8 above.
  EXPECT_FALSE(hgv_news(Target{&g.state, &g.rules}, 8));
  EXPECT_EQ(log.count("super project news 0x8 skipped: no city model attached"), 1U);
  EXPECT_EQ(g.city.state.counters.news, 1U);
}

TEST(CommandFromTrade, MapsEveryTradeResult) {
  using city::TradeResult;
  // The last row casts 77, which is not a named result. It must end as `invalid_argument` and
  // never pass for a completed trade.
  const struct {
    TradeResult in;
    Reason want;
  } cases[] = {{TradeResult::ok, Reason::none},
               {TradeResult::closed, Reason::market_closed},
               {TradeResult::invalid, Reason::invalid_argument},
               {TradeResult::over_volume, Reason::over_volume},
               {TradeResult::no_cash, Reason::no_cash},
               {TradeResult::over_held, Reason::over_held},
               {static_cast<TradeResult>(77), Reason::invalid_argument}};
  for (const auto& c : cases) EXPECT_EQ(from_trade(c.in), refused(c.want)) << reason_name(c.want);
}

TEST(CommandWithMoney, FreePurchaseRestoresTheBooksAndKeepsTheVehicle) {
  Game g;
  g.state.cash = 1000;  // a train costs more
  // The fields get different values, so one that is not restored, or restored from its neighbour,
  // shows up.
  g.state.income[2][1][3] = 17;
  g.state.expense[1][2][4] = 23;
  g.state.sales_gain = 1;
  g.state.interest_income = 2;
  g.state.expense_misc = 3;
  g.state.expense_fees = 4;
  g.state.expense_loan_interest = 5;
  const GameState before = g.state;

  // Used twice on the same slot: the paid try is refused because 1000 is too little, which leaves
  // slot 0 free for the free try.
  const auto buy = [&] { return transport::buy_train(g.net, g.state, 0, fixtures::model::kTrain, 2); };
  EXPECT_EQ(with_money(g.state, false, buy).refusal, transport::Refusal::cannot_afford);
  const transport::ActionResult bought = with_money(g.state, true, buy);
  ASSERT_EQ(bought.refusal, transport::Refusal::none);
  // The price is still reported although the books are put back. Being above 1000, it also shows
  // that the purchase went through on money the player does not have.
  EXPECT_GT(bought.amount, 1000);
  EXPECT_EQ(g.net.vehicles[0].model, fixtures::model::kTrain);
  EXPECT_EQ(g.state.cash, before.cash);
  EXPECT_EQ(g.state.income, before.income);
  EXPECT_EQ(g.state.expense, before.expense);
  EXPECT_EQ(g.state.sales_gain, 1);
  EXPECT_EQ(g.state.interest_income, 2);
  EXPECT_EQ(g.state.expense_misc, 3);
  EXPECT_EQ(g.state.expense_fees, 4);
  EXPECT_EQ(g.state.expense_loan_interest, 5);

  std::int64_t cash_inside = 0;
  // The books must be restored on an exception as well. The body sets cash to 0 first, so there is
  // something to undo.
  EXPECT_THROW(with_money(g.state, true,
                          [&]() -> int {
                            // Read inside the body because `kFreeCash` is in the books only while
                            // the body runs.
                            cash_inside = g.state.cash;
                            g.state.cash = 0;
                            throw std::runtime_error("body failed");
                          }),
               std::runtime_error);
  EXPECT_EQ(cash_inside, kFreeCash);
  EXPECT_EQ(g.state.cash, before.cash);
}

TEST(CommandWriteName, AcceptsOnlyPrintableNamesOf1To17Bytes) {
  // Filled with 'x' so that a refused call that writes even one byte is noticed.
  const std::array<std::uint8_t, 18> filled = [] {
    std::array<std::uint8_t, 18> f{};
    f.fill('x');
    return f;
  }();
  NameText too_long = make_name_text("abc");
  // Only the length is wrong here. The field has 18 bytes and the last one is kept for a closing
  // zero, so 17 is the longest name.
  too_long.length = 18;
  NameText high = make_name_text("ab{");  // 123
  NameText low = make_name_text("a\tb");
  for (const NameText& bad : {NameText{}, too_long, high, low}) {
    std::array<std::uint8_t, 18> field = filled;
    EXPECT_FALSE(write_name(field, bad));
    EXPECT_EQ(field, filled);
  }
  std::array<std::uint8_t, 18> field = filled;
  // Both limits at once: the full 17 bytes, and the space as an accepted character even when the
  // name holds nothing else.
  ASSERT_TRUE(write_name(field, make_name_text(std::string(17, ' '))));
  for (std::size_t i = 0; i < 17; ++i) EXPECT_EQ(field[i], ' ');
  EXPECT_EQ(field[17], 0);
  ASSERT_TRUE(write_name(field, make_name_text("Oak")));
  // The length 4 is given so that the zero belongs to the comparison. The field still held 17
  // spaces, so the zero at index 3 must come from this call.
  EXPECT_EQ(std::string(field.begin(), field.begin() + 4), std::string("Oak\0", 4));
  EXPECT_EQ(field[17], 0);
}

TEST(CommandRuleLock, DecidesByTheOptionsClassAndTheGame) {
  struct Case {
    std::string what;
    std::string option;
    std::int32_t value;
    // A plain function pointer, so the setups below cannot capture anything and work on the `Game`
    // they are given.
    void (*setup)(Game&);
    RuleLock want;
  };
  // The key, the wanted value and the game decide together. Some options are locked whatever the
  // game holds, such as the random source for both 1 and 0. Others are locked only when switching
  // off would strand something already in the game, so the same setup with value 1 gives `none`.
  const Case cases[] = {
      {"unknown key", "no.such.option", 1, [](Game&) {}, RuleLock::none},
      {"stock base prices", "fix.market.stock_base_prices", 1, [](Game&) {}, RuleLock::price_base},
      {"start capital", "tweak.start_capital", 1, [](Game&) {}, RuleLock::new_game_only},
      {"random source on", "tweak.real_time_rng", 1, [](Game&) {}, RuleLock::random_source},
      {"random source off", "tweak.real_time_rng", 0, [](Game&) {}, RuleLock::random_source},
      {"catalogue of 512 rows", "tweak.unlimited_catalogue", 0,
       [](Game& g) { g.rules.tweak.unlimited_catalogue = true; }, RuleLock::none},
      {"catalogue of 513 rows", "tweak.unlimited_catalogue", 0,
       [](Game& g) {
         g.rules.tweak.unlimited_catalogue = true;
         // The layer holds `kDbLevels` entries per row, so this makes 513 rows, one more than the
         // 512 that may still be switched off.
         g.net.map.db.resize(513 * transport::MapLayers::kDbLevels, 0);
       },
       RuleLock::catalogue_extended},
      {"extended rows", "tweak.unlimited_catalogue", 0,
       [](Game& g) { g.net.map.dcx.push_back(1); }, RuleLock::catalogue_extended},
      {"catalogue kept on", "tweak.unlimited_catalogue", 1,
       [](Game& g) { g.net.map.dcx.push_back(1); }, RuleLock::none},
      {"project picked", "fix.construction.super_project_cost", 1,
       [](Game& g) {
         // Level 0 already counts as picked; the next row sets -1, which does not.
         g.state.super_projects[1].state = 0;
         g.state.super_projects[1].level = 0;
       },
       RuleLock::project_planned},
      {"project not picked", "fix.construction.super_project_cost", 1,
       [](Game& g) { g.state.super_projects[1].level = -1; }, RuleLock::none},
      {"pieces placed", "tweak.free_building_placement", 0,
       [](Game& g) { g.net.map.pieces.assign(4, 1); }, RuleLock::free_placed},
      {"pieces, kept on", "tweak.free_building_placement", 1,
       [](Game& g) { g.net.map.pieces.assign(4, 1); }, RuleLock::none},
      {"extra bus", "tweak.more_buses", 0,
       [](Game& g) { g.net.vehicles[transport::kAtSlots].model = fixtures::model::kBus; }, RuleLock::over_limit},
      {"cap below the cash", "tweak.cash_64bit", 0,
       [](Game& g) {
         g.rules.tweak.cash_64bit = true;
         // 3,000,000,000 is over the cap that returns when the option goes off, so the switch is
         // locked; the next row's 1,000 fits below it.
         g.state.cash = 3'000'000'000;
       },
       RuleLock::money_over_cap},
      {"cap above the cash", "tweak.cash_64bit", 0,
       [](Game& g) {
         g.rules.tweak.cash_64bit = true;
         g.state.cash = 1000;
       },
       RuleLock::none},
  };
  for (const Case& c : cases) {
    Game g;
    c.setup(g);
    EXPECT_EQ(rule_lock(make_set_rule(c.option, c.value), g.target()), c.want) << c.what;
  }
  Game g;
  // The table gives `random_source` for this same option and value, so here the missing rules
  // alone decide.
  EXPECT_EQ(rule_lock(make_set_rule("tweak.real_time_rng", 1), Target{&g.state, nullptr}), RuleLock::none);
}

}  // namespace
}  // namespace vlk::sim::cmd

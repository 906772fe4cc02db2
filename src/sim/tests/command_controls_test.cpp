/*
 * These tests cover the commands that change no building or track: speed, pause, fast forward,
 * view level, names and rule options. Tables of cases fix which reason wins when several apply,
 * and a refusal must leave the game as it was. Cases are also run through
 * `validate_matches_apply`, which applies the command, so a fresh game is used where the effect or
 * the starting value matters afterwards. The remaining tests read the changed fields, including
 * the copies of the rules that the network keeps.
 */
#include <gtest/gtest.h>

#include <string>

#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/commands/execute.hpp>
#include <vlk/sim/rule_options.hpp>

#include <vlk/testing/support.hpp>

#include "command_check.hpp"

namespace vlk::sim::cmd {
namespace {

// A Modern game on the kit's town, with controls and editable rules, as the simulation builds its
// target.
struct ControlGame : fixtures::Town {
  // The Target uses this one object both as the rules in force and as the rules to edit, so a rule
  // change takes effect in the place where it is checked.
  RuleOptions rules;
  Controls controls;
  Target t;

  // The flag must be set before the rules are copied into the network, or the two would start out
  // different. The Target points at this object's own members, so a copied ControlGame would still
  // refer to the first one.
  ControlGame() {
    rules.modern_construction = true;
    net.rules = rules;
    t = Target{&state, &rules, &net, &city, &controls, &rules};
  }
};

TEST(CommandControls, ControlsAndViewChecksComeInOrder) {
  struct Case {
    Command command;
    Reason reason;
    // These two flags say whether the Target keeps its controls and its city; clearing one sets
    // that pointer to null.
    bool controls = true;
    bool city = true;
  };
  // A missing part of the Target outranks a bad value: speed 81 is invalid_argument with controls
  // but unavailable without them. Fast forward succeeds with neither controls nor city, because
  // its flag lives in the game state.
  const Case cases[] = {
      {SetSpeed{80}, Reason::none},
      {SetSpeed{0}, Reason::none},
      {SetSpeed{81}, Reason::invalid_argument},
      {SetSpeed{-1}, Reason::invalid_argument},
      {SetSpeed{81}, Reason::unavailable, false},
      {SetPause{1}, Reason::none},
      {SetPause{2}, Reason::invalid_argument},
      {SetPause{2}, Reason::unavailable, false},
      {SetFastForward{1}, Reason::none, false, false},
      {SetFastForward{2}, Reason::invalid_argument},
      {SetFastForward{-1}, Reason::invalid_argument},
      {SetViewLevel{15}, Reason::none},
      {SetViewLevel{16}, Reason::invalid_argument},
      {SetViewLevel{-1}, Reason::invalid_argument},
      {SetViewLevel{16}, Reason::unavailable, true, false},
  };
  for (const Case& c : cases) {
    ControlGame g;
    if (!c.controls) g.t.controls = nullptr;
    if (!c.city) g.t.city = nullptr;
    EXPECT_TRUE(testing::validate_matches_apply(c.command, g.t, false));
    // The helper above has already applied the command once, so the snapshot is taken here, and
    // for a refused command the second run must not change anything either.
    const testing::TargetSnapshot before(g.t);
    const Result r = apply(c.command, g.t, true);  // free changes nothing for these commands
    EXPECT_EQ(r.reason, c.reason) << to_string(c.command);
    EXPECT_EQ(r.index, -1);
    if (c.reason != Reason::none) {
      EXPECT_EQ(before.differs(g.t), "") << to_string(c.command);
    }
  }
}

TEST(CommandControls, ControlsChangeWhatTheyName) {
  ControlGame g;
  const std::int64_t cash = g.state.cash;
  EXPECT_EQ(apply(SetSpeed{12}, g.t, false), Result{});
  EXPECT_EQ(g.controls.speed, 12);
  EXPECT_EQ(apply(SetPause{1}, g.t, false), Result{});
  EXPECT_TRUE(g.controls.paused);
  EXPECT_EQ(apply(SetPause{0}, g.t, false), Result{});
  EXPECT_FALSE(g.controls.paused);
  EXPECT_EQ(apply(SetFastForward{1}, g.t, false), Result{});
  EXPECT_TRUE(g.state.fast_forward);
  EXPECT_EQ(apply(SetFastForward{0}, g.t, false), Result{});
  EXPECT_FALSE(g.state.fast_forward);
  EXPECT_EQ(apply(SetViewLevel{7}, g.t, false), Result{});
  EXPECT_EQ(g.city.view_level, 7);
  // None of these settings costs money, so cash must be the same after the whole series.
  EXPECT_EQ(g.state.cash, cash);
}

TEST(CommandControls, SetNameWritesTheWholeField) {
  struct Case {
    SetName command;
    Reason reason;
  };
  // The builder yields a consistent record, so the invalid ones are made by overwriting a single
  // field afterwards: a length of 17 for a 16-character limit, a length of 0, and a company flag
  // of 2.
  SetName long_name = make_set_name(true, "ABCDEFGHIJKLMNOP");
  long_name.length = 17;
  SetName zero_length = make_set_name(true, "A");
  zero_length.length = 0;
  SetName bad_company = make_set_name(true, "Abc");
  bad_company.company = 2;
  // The name " z" holds both ends of the accepted range, the space (32) and the letter z (122).
  // The refused bytes 31 and 123 lie directly outside it.
  const Case cases[] = {
      {make_set_name(true, "ABCDEFGHIJKLMNOP"), Reason::none},
      {make_set_name(true, " z"), Reason::none},
      {long_name, Reason::invalid_argument},
      {zero_length, Reason::invalid_argument},
      {bad_company, Reason::invalid_argument},
      {make_set_name(true, "ab{"), Reason::invalid_argument},   // byte 123
      {make_set_name(false, "a\x1f"), Reason::invalid_argument},  // byte 31
  };
  for (const Case& c : cases) {
    ControlGame g;
    EXPECT_TRUE(testing::validate_matches_apply(c.command, g.t, false));
    // The helper has changed the first game, so the reason is checked on a new one.
    ControlGame h;
    EXPECT_EQ(apply(c.command, h.t, false).reason, c.reason) << to_string(c.command);
  }

  ControlGame g;
  // Filling the names first makes leftovers visible: if a short name were written without clearing
  // the rest of the field, an x would remain behind "Abc".
  g.state.company_name.fill('x');
  g.state.city_name.fill('y');
  EXPECT_EQ(apply(make_set_name(true, "Abc"), g.t, false), Result{});
  // The empty braces zero all 20 bytes, so the comparison covers the cleared tail as well as the
  // three letters.
  std::array<std::uint8_t, 20> company{};
  company[0] = 'A';
  company[1] = 'b';
  company[2] = 'c';
  EXPECT_EQ(g.state.company_name, company);
  EXPECT_EQ(g.state.city_name[0], 'y');
  EXPECT_EQ(apply(make_set_name(false, "Zet"), g.t, false), Result{});
  EXPECT_EQ(g.state.city_name[0], 'Z');
  EXPECT_EQ(g.state.city_name[3], 0);
  EXPECT_EQ(g.state.city_name[19], 0);
}

TEST(CommandControls, SetRuleChecksComeInOrder) {
  // The key is computed from a name that no option has, which gives a well-formed command whose
  // option cannot be found.
  const std::int32_t unknown = option_key("tweak.no_such_option");
  const OptionInfo* percent = find_option("tweak.higher_loan_limit.percent");
  ASSERT_NE(percent, nullptr);
  struct Case {
    const char* name;
    SetRule command;
    Reason reason;
    std::int32_t code = 0;
    bool classic = false;
    bool edit_rules = true;
  };
  // The cases follow the order of the checks: rules to edit, Classic rules, unknown option, value
  // range, value already in force, lock. So setting start_capital to its present 0 gives
  // no_effect, and only a real change to 1 meets the lock. The percentage refuses 0 and 1001 and
  // accepts 1000.
  const Case cases[] = {
      {"no rules to edit", make_set_rule("tweak.no_tax", 1), Reason::unavailable, 0, true, false},
      {"classic before unknown", SetRule{unknown, 1}, Reason::rules_classic, 0, true},
      {"classic", make_set_rule("tweak.no_tax", 1), Reason::rules_classic, 0, true},
      {"unknown", SetRule{unknown, 1}, Reason::unknown_option},
      {"flag 2", make_set_rule("tweak.no_tax", 2), Reason::option_value},
      {"number below", make_set_rule("tweak.higher_loan_limit.percent", 0), Reason::option_value},
      {"number above", make_set_rule("tweak.higher_loan_limit.percent", 1001), Reason::option_value},
      {"in force", make_set_rule("tweak.no_tax", 0), Reason::no_effect},
      {"in force though locked", make_set_rule("tweak.start_capital", 0), Reason::no_effect},
      {"locked", make_set_rule("tweak.start_capital", 1), Reason::rule_locked, 1},
      {"locked number", make_set_rule("tweak.start_capital.amount", 5), Reason::rule_locked, 1},
      {"random source", make_set_rule("tweak.real_time_rng", 1), Reason::rule_locked, 2},
      {"switch", make_set_rule("tweak.no_tax", 1), Reason::none},
      {"number", make_set_rule("tweak.higher_loan_limit.percent", 1000), Reason::none},
  };
  for (const Case& c : cases) {
    ControlGame g;
    if (c.classic) g.rules.modern_construction = false;
    if (!c.edit_rules) g.t.edit_rules = nullptr;
    EXPECT_TRUE(testing::validate_matches_apply(c.command, g.t, false)) << c.name;
    ControlGame h;
    // Only the target's rules turn Classic here while the network's copy stays Modern, and that is
    // enough for the refusal.
    if (c.classic) h.rules.modern_construction = false;
    if (!c.edit_rules) h.t.edit_rules = nullptr;
    const RuleOptions before = h.rules;
    const Result r = apply(c.command, h.t, false);
    EXPECT_EQ(r.reason, c.reason) << c.name;
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_EQ(r.index, -1) << c.name;
    if (c.reason != Reason::none) {
      EXPECT_EQ(h.rules, before) << c.name;
    }
  }
}

TEST(CommandControls, SetRuleReachesTheNetworkAndTheMoneyLimits) {
  ControlGame g;
  // A rule change copies options into the network's rules. The value 5 exists only there, so it
  // would be lost if the whole rules object were overwritten.
  g.net.rules.params.win_cash = 5;  // the network's own parameters stay
  vlk::testing::LogCapture log;
  EXPECT_EQ(apply(make_set_rule("tweak.cash_64bit", 1), g.t, false), Result{});
  EXPECT_TRUE(g.rules.tweak.cash_64bit);
  EXPECT_TRUE(g.net.rules.tweak.cash_64bit);
  EXPECT_EQ(g.net.rules.params.win_cash, 5);
  // The money limit is a value derived from the rules and stored in the state, so it has to be
  // refreshed together with the option. Above 2'000'000'000 it shows the effect of the 64-bit
  // switch.
  EXPECT_EQ(g.state.limits.cash_max, g.rules.cash_max());
  EXPECT_GT(g.state.limits.cash_max, 2'000'000'000);
  EXPECT_EQ(log.count("rule option tweak.cash_64bit = 1 (was 0) at "), 1u);

  EXPECT_EQ(apply(make_set_rule("tweak.unlimited_catalogue", 1), g.t, false), Result{});
  // This option is also kept as a flag on the map, so the change has to reach a third place
  // besides the two rules objects.
  EXPECT_TRUE(g.net.map.unlimited_catalogue);
  EXPECT_EQ(apply(make_set_rule("fix.market.sell_fee", 1), g.t, false), Result{});
  EXPECT_TRUE(g.net.rules.fix.sell_fee);
  EXPECT_EQ(apply(make_set_rule("tweak.higher_loan_limit.percent", 321), g.t, false), Result{});
  EXPECT_EQ(g.rules.tweak.loan_limit_percent, 321);
  EXPECT_EQ(g.net.rules.tweak.loan_limit_percent, 321);
}

}  // namespace
}  // namespace vlk::sim::cmd

/*
 * Checks the rule options from catalogue to use: the rows and their order, lookup by id and by
 * key, setting from text or by value, and the rules derived from the switches. A row found by its
 * id leads through its accessor to one field of RuleOptions, and active_options turns the set
 * fields back into ids and id=number texts. Further tests cover which options may change in
 * mid-game and what equality compares. Tests start from default RuleOptions, so they also rest on
 * the default values.
 */
#include <gtest/gtest.h>

#include <set>

#include <vlk/sim/hooks.hpp>
#include <vlk/sim/rule_options.hpp>

namespace vlk::sim {
namespace {

// The fixed counts make an added or removed row fail here until they are updated: 71 switches and
// 7 numbers make the 78 rows.
TEST(SimRuleOptions, CatalogueShape) {
  const auto rows = option_catalogue();
  ASSERT_EQ(rows.size(), 78u);
  int fixes = 0, switches = 0, numbers = 0;
  // Lookup by key can return only one row, so no two ids may hash alike. The set must end with as
  // many keys as there are rows.
  std::set<std::int32_t> keys;
  std::string_view last_switch;
  for (const OptionInfo& row : rows) {
    keys.insert(option_key(row.id));
    if (row.kind == OptionKind::fix) ++fixes;
    if (row.is_switch()) {
      ++switches;
      last_switch = row.id;
      EXPECT_TRUE(row.parent.empty());
      EXPECT_EQ(row.number, nullptr);
    } else {
      ++numbers;
      // Catalogue order matters: a number row comes after its switch with no other switch between
      // them. Several numbers may follow one switch.
      EXPECT_EQ(row.parent, last_switch) << row.id;
      EXPECT_LT(row.min, row.max);
    }
    EXPECT_FALSE(row.summary.empty()) << row.id;
  }
  EXPECT_EQ(fixes, 46);
  EXPECT_EQ(switches, 71);
  EXPECT_EQ(numbers, 7);
  EXPECT_EQ(keys.size(), 78u);
  EXPECT_EQ(rows.front().id, "fix.economy.saturating_cash");
  EXPECT_EQ(rows.back().id, "tweak.more_buses");
  // The parent can't be had by cutting the last part off the id: that would give
  // "tweak.player_portals.class", while the switch is "tweak.player_portals".
  const OptionInfo* portals = find_option("tweak.player_portals.class.amount");
  ASSERT_NE(portals, nullptr);
  EXPECT_EQ(portals->parent, "tweak.player_portals");
  // Ids are matched with case, and an unknown one gives null.
  EXPECT_EQ(find_option("Fix.economy.saturating_cash"), nullptr);
}

TEST(SimRuleOptions, AccessorsReachTheirFields) {
  RuleOptions o;
  const OptionInfo* row = find_option("fix.land.last_row");
  ASSERT_NE(row, nullptr);
  // The accessor gives a reference into the options passed in, so the assignment sets the field
  // itself.
  row->flag(o) = true;
  EXPECT_TRUE(o.fix.land_last_row);
  EXPECT_TRUE(option_flag(o, *row));
  const OptionInfo* pct = find_option("tweak.higher_loan_limit.percent");
  pct->number(o) = 250;
  EXPECT_EQ(o.tweak.loan_limit_percent, 250);
  EXPECT_EQ(option_number(o, *pct), 250);
  // A switch row has no number accessor. Reading an option as the wrong kind must give 0 or false
  // instead of calling through a null one.
  EXPECT_EQ(option_number(o, *row), 0);
  EXPECT_FALSE(option_flag(o, *pct));
}

TEST(SimRuleOptions, KeysAreFnv1aOfTheIds) {
  // FNV-1a 32 of "a" is 0xe40c292c; of the empty text the offset basis.
  EXPECT_EQ(option_key("a"), static_cast<std::int32_t>(0xe40c292cu));
  // Keys are signed 32-bit values, so a hash with the top bit set becomes negative: 2166136261 is
  // kept as -2128831035.
  EXPECT_EQ(option_key(""), static_cast<std::int32_t>(2166136261u));
  const std::int32_t key = option_key("tweak.no_tax");
  const OptionInfo* row = find_option_key(key);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->id, "tweak.no_tax");
  EXPECT_EQ(find_option_key(option_key("tweak.no_such_thing")), nullptr);
}

TEST(SimRuleOptions, ParseOptionTexts) {
  struct Case {
    std::string text;
    bool ok;
    std::string error;
  };
  // A bare switch id means on, and on/off words are read without regard to case. The text is split
  // at the first '=', so "on=off" is one value. Numbers allow a leading minus but no plus, blank
  // or exponent. 9223372036854775807 still fits 64 bits and fails on the range, while
  // 99999999999999999999 doesn't fit and is reported as not a whole number.
  const Case cases[] = {
      {"fix.economy.saturating_cash", true, ""},
      {"fix.economy.saturating_cash=OFF", true, ""},
      {"fix.economy.saturating_cash=True", true, ""},
      {"fix.economy.saturating_cash=2", false, "rule option 'fix.economy.saturating_cash': '2' is not on/off"},
      {"fix.economy.saturating_cash=", false, "rule option 'fix.economy.saturating_cash': '' is not on/off"},
      {"tweak.monthly_payment.amount=0", false, "rule option 'tweak.monthly_payment.amount' = 0 is outside 1..100000000"},
      {"tweak.monthly_payment.amount=-5", false,
       "rule option 'tweak.monthly_payment.amount' = -5 is outside 1..100000000"},
      {"tweak.monthly_payment.amount=5e3", false, "rule option 'tweak.monthly_payment.amount': '5e3' is not a whole number"},
      {"tweak.monthly_payment.amount=+5", false, "rule option 'tweak.monthly_payment.amount': '+5' is not a whole number"},
      {"tweak.monthly_payment.amount= 5", false, "rule option 'tweak.monthly_payment.amount': ' 5' is not a whole number"},
      {"tweak.monthly_payment.amount=", false, "rule option 'tweak.monthly_payment.amount': '' is not a whole number"},
      {"tweak.monthly_payment.amount=-", false, "rule option 'tweak.monthly_payment.amount': '-' is not a whole number"},
      {"tweak.monthly_payment.amount=99999999999999999999", false,
       "rule option 'tweak.monthly_payment.amount': '99999999999999999999' is not a whole number"},
      {"tweak.monthly_payment.amount=9223372036854775807", false,
       "rule option 'tweak.monthly_payment.amount' = 9223372036854775807 is outside 1..100000000"},
      {"tweak.monthly_payment.amount", false, "rule option 'tweak.monthly_payment.amount' takes a number (1..100000000)"},
      {"tweak.monthly_payment.amount=7000", true, ""},
      {"Fix.economy.saturating_cash", false, "unknown rule option 'Fix.economy.saturating_cash'"},
      {"", false, "unknown rule option ''"},
      {"nope=on", false, "unknown rule option 'nope'"},
      {"fix.economy.saturating_cash=on=off", false,
       "rule option 'fix.economy.saturating_cash': 'on=off' is not on/off"},
      // Texts from a save or a mod are quoted escaped and cut, never as terminal controls.
      {"evil\x1b]0;title\x07=on", false, "unknown rule option 'evil\\x1b]0;title\\x07'"},
      {"fix.economy.saturating_cash=\x1b[2J\xe2\x80\xae", false,
       "rule option 'fix.economy.saturating_cash': '\\x1b[2J\\xe2\\x80\\xae' is not on/off"},
      {"tweak.monthly_payment.amount=1\r\n", false,
       "rule option 'tweak.monthly_payment.amount': '1\\x0d\\x0a' is not a whole number"},
      {std::string(100, 'x'), false, "unknown rule option '" + std::string(80, 'x') + "...(100 bytes)'"},
  };
  for (const Case& c : cases) {
    // Fresh options for each case, so that an accepted text can't affect the cases after it.
    RuleOptions o;
    const RuleOptions before = o;
    // The preset text shows that a successful parse leaves the caller's error string alone.
    std::string error = "untouched";
    EXPECT_EQ(parse_option(o, c.text, &error), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(error, "untouched") << c.text;
    } else {
      EXPECT_EQ(error, c.error) << c.text;
      // A refused text must leave all the compared options as they were, not half set.
      EXPECT_TRUE(o == before) << c.text;
      EXPECT_EQ(o.tweak.monthly_payment_amount, 5000000);
    }
  }
  // The table checks only that good texts are accepted. Here their effect is checked, on one
  // object so that OFF has something to clear.
  RuleOptions o;
  EXPECT_TRUE(parse_option(o, "fix.economy.saturating_cash", nullptr));
  EXPECT_TRUE(o.fix.saturating_cash);
  EXPECT_TRUE(parse_option(o, "fix.economy.saturating_cash=OFF", nullptr));
  EXPECT_FALSE(o.fix.saturating_cash);
  EXPECT_FALSE(parse_option(o, "bad", nullptr));  // no error text wanted
}

// A set function refuses an option of the other kind and says what it takes instead. The upper end
// of the range is itself allowed, as 1000000000 shows.
TEST(SimRuleOptions, SetFunctionsRefuseTheWrongKind) {
  RuleOptions o;
  std::string error;
  EXPECT_FALSE(set_option_number(o, "tweak.no_tax", 1, &error));
  EXPECT_EQ(error, "rule option 'tweak.no_tax' is a switch (on/off), not a number");
  EXPECT_FALSE(set_option(o, "tweak.start_capital.amount", true, &error));
  EXPECT_EQ(error, "rule option 'tweak.start_capital.amount' takes a number (1..1000000000)");
  EXPECT_FALSE(set_option(o, "x", true, &error));
  EXPECT_EQ(error, "unknown rule option 'x'");
  EXPECT_TRUE(set_option_number(o, "tweak.start_capital.amount", 1000000000, &error));
  EXPECT_EQ(o.tweak.start_capital_amount, 1000000000);
}

TEST(SimRuleOptions, ActiveOptionsAndVanilla) {
  RuleOptions o;
  EXPECT_TRUE(o.vanilla());
  EXPECT_TRUE(active_options(o).empty());
  // A number has no effect without its switch, so it neither ends vanilla nor appears in the list.
  o.tweak.monthly_payment_amount = 42;  // a number whose switch is off
  EXPECT_TRUE(o.vanilla());
  EXPECT_TRUE(active_options(o).empty());
  o.tweak.land_content_surcharge = true;
  o.fix.leap_day_loans = true;
  o.tweak.monthly_payment = true;
  EXPECT_FALSE(o.vanilla());
  // The list doesn't follow the order of setting: the surcharge was switched on first but comes
  // last. Each switch is followed by its numbers, here the 42 set earlier and the untouched
  // defaults 25 and 50.
  EXPECT_EQ(active_options(o), (std::vector<std::string>{
                                   "fix.economy.leap_day_loans", "tweak.monthly_payment",
                                   "tweak.monthly_payment.amount=42", "tweak.land_content_surcharge",
                                   "tweak.land_content_surcharge.field.percent=25",
                                   "tweak.land_content_surcharge.house.percent=50"}));
}

TEST(SimRuleOptions, MoneyRulesAndEndlessGame) {
  RuleOptions o;
  EXPECT_FALSE(o.saturating_money());
  EXPECT_EQ(o.cash_max(), 2000000000);
  o.params.cash_max = 1500000000;
  EXPECT_EQ(o.cash_max(), 1500000000);
  // This switch alone doesn't turn on saturation for all money; that takes one of the tweaks
  // below.
  o.fix.saturating_cash = true;
  EXPECT_FALSE(o.saturating_money());
  for (const char* id : {"tweak.no_win", "tweak.no_bankruptcy", "tweak.no_takeover", "tweak.no_year_limit",
                         "tweak.cash_64bit"}) {
    // New options each time, to show that each tweak is enough by itself.
    RuleOptions one;
    ASSERT_TRUE(set_option(one, id, true, nullptr));
    EXPECT_TRUE(one.saturating_money()) << id;
  }
  o.tweak.cash_64bit = true;
  // The 64-bit maximum takes precedence over the 1500000000 set in the parameters.
  EXPECT_EQ(o.cash_max(), 999999999999999LL);
  RuleOptions e;
  EXPECT_FALSE(endless_game(e));
  set_endless_game(e, true);
  EXPECT_TRUE(endless_game(e));
  EXPECT_EQ(active_options(e).size(), 4u);
  // The endless game is a group of four switches and counts as on only when complete. With one
  // cleared it is off, and turning it off must still clear the three that remain.
  e.tweak.no_takeover = false;
  EXPECT_FALSE(endless_game(e));
  set_endless_game(e, false);
  EXPECT_TRUE(e.vanilla());
}

TEST(SimRuleOptions, MidGameClasses) {
  EXPECT_EQ(option_mid_game("tweak.start_capital.amount"), MidGame::new_game_only);
  EXPECT_EQ(option_mid_game("tweak.real_time_rng"), MidGame::random_source);
  EXPECT_EQ(option_mid_game("fix.market.stock_base_prices"), MidGame::price_base);
  EXPECT_EQ(option_mid_game("tweak.more_buses"), MidGame::unless_over_limit);
  EXPECT_EQ(option_mid_game("tweak.cash_64bit"), MidGame::unless_over_cap);
  EXPECT_EQ(option_mid_game("tweak.no_tax"), MidGame::allowed);
  // An unknown id is not held back here; refusing it is left to the functions that set options.
  EXPECT_EQ(option_mid_game("unknown"), MidGame::allowed);
  // Locked covers the classes that refuse outright. One that depends on a condition, such as
  // unless_planned, is not locked.
  EXPECT_TRUE(mid_game_locked(MidGame::price_base));
  EXPECT_FALSE(mid_game_locked(MidGame::unless_planned));
  EXPECT_EQ(mid_game_note(MidGame::random_source), "no: the random source is fixed for the whole run");
  // A value with no note of its own still gets a plain refusal.
  EXPECT_EQ(mid_game_note(static_cast<MidGame>(9)), "no");
}

// Passes values through and ignores events. It serves only to give a non-null hooks pointer.
class NoHooks : public ModHooks {
 public:
  std::int64_t run_filter(HookId, std::int64_t v, std::span<const std::int64_t>, const GameState&) override { return v; }
  void run_event(const HookEvent&, const GameState&, EffectSink&) override {}
};

TEST(SimRuleOptions, EqualityIgnoresHooksAndPresentation) {
  NoHooks hooks;
  RuleOptions a;
  RuleOptions b;
  b.hooks = &hooks;
  b.modern_construction = true;
  EXPECT_TRUE(a == b);
  b.params.volatility[35] = 11;
  EXPECT_FALSE(a == b);
  // Put back first, so that the last check depends on the fee alone.
  b.params.volatility[35] = a.params.volatility[35];
  // Equality compares numbers even when no switch is on, so options can be vanilla and still
  // differ.
  b.tweak.portal_class_fee = 1;
  EXPECT_FALSE(a == b);
}

}  // namespace
}  // namespace vlk::sim

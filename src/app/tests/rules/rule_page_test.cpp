/*
 * Checks how RulePage turns a set of rule options into rows and writes clicks and typed digits
 * back into them. The usual round is to set up options, ask page.rows() for a list, find a row by
 * id, hand it to activate, and then compare the option with a freshly built list. Options, profile
 * and extras belong to the test and are changed through the page, so both sides can be inspected.
 * The third constructor argument stands for a running game, in which some rows are locked and the
 * bulk operations do nothing. The last test calls the free functions for lock texts and extra ids
 * directly.
 */
#include <vlk/app/rules/rule_page.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <vlk/app/rules/rule_texts.hpp>

namespace vlk::app {
namespace {

struct Counts {
  int headings = 0, switches = 0, numbers = 0, extras = 0, presets = 0;
};

// Each row is held against every category separately, so one row may raise several tallies. A
// switch is an option row that carries catalogue info, while extras are told by their pointer; the
// tweaks page therefore counts 25 switches with or without its six extras.
Counts count(const std::vector<RuleRow>& rows) {
  Counts c;
  for (const RuleRow& row : rows) {
    if (row.kind == RowKind::heading) ++c.headings;
    if (row.kind == RowKind::number) ++c.numbers;
    if (row.kind == RowKind::option && row.info != nullptr) ++c.switches;
    if (row.extra != nullptr) ++c.extras;
    if (row.preset) ++c.presets;
  }
  return c;
}

// The result refers into the given list. When page.rows() is passed as a temporary, the row lives
// only until the end of the full expression, so callers use it at once, copy it, or keep the list
// in a variable. An unknown id throws, which fails the test instead of dereferencing end().
const RuleRow& row_of(const std::vector<RuleRow>& rows, std::string_view id) {
  const auto it = std::ranges::find_if(rows, [&](const RuleRow& r) { return r.id == id; });
  if (it == rows.end()) throw std::runtime_error("no row " + std::string(id));
  return *it;
}

bool has_row(const std::vector<RuleRow>& rows, std::string_view id) {
  return std::ranges::any_of(rows, [&](const RuleRow& r) { return r.id == id; });
}

// Drops the result of key; a test that needs to know whether a key was taken calls key itself.
void type(RulePage& page, std::string_view digits) {
  for (const char c : digits) page.key(c);
}

TEST(RulePage, FixesPageHasEightGroupsOfSwitches) {
  sim::RuleOptions options;
  FixesProfile profile = FixesProfile::none;
  RulePage page(options, Language::en, false, RuleMode::fixes, &profile, nullptr);
  const std::vector<RuleRow> rows = page.rows();
  const Counts c = count(rows);
  EXPECT_EQ(c.headings, 8);
  EXPECT_EQ(c.switches, 46);
  // The tallies cannot be negative, so a sum of zero proves that all three are zero.
  EXPECT_EQ(c.numbers + c.extras + c.presets, 0);
  EXPECT_EQ(rows[0].label, "ECONOMY");
  EXPECT_EQ(rows[1].id, "fix.economy.saturating_cash");
  EXPECT_EQ(rows[1].label, "CASH NEVER WRAPS");
  EXPECT_EQ(rows[1].value, text(Text::off, Language::en));
  EXPECT_EQ(rows[1].indent, 1);
  EXPECT_TRUE(rows[1].editable);
  // Every fix stands under the heading of its area.
  std::string area;
  // area holds the id prefix of the latest heading. After ECONOMY it is "fix.economy.", with which
  // "fix.economy.saturating_cash" begins; the closing dot keeps a longer area name from passing.
  // The list opens with a heading, so area is set before the first switch is compared.
  for (const RuleRow& row : rows) {
    if (row.kind == RowKind::heading) {
      // The group is found through its label. This works because the page is English and g.en goes
      // through to_game_text before the comparison.
      const auto group = std::ranges::find_if(rule_groups(), [&](const RuleGroup& g) { return to_game_text(g.en) == row.label; });
      ASSERT_NE(group, rule_groups().end());
      area = std::string("fix.") + std::string(group->area) + ".";
    } else {
      EXPECT_TRUE(row.id.starts_with(area)) << row.id;
    }
  }

  // A single switch makes the profile custom and shows on.
  page.activate(rows[1]);
  EXPECT_TRUE(options.fix.saturating_cash);
  EXPECT_EQ(profile, FixesProfile::custom);
  // rows was built before the click and keeps its old values, so the new one has to come from a
  // second page.rows() call.
  EXPECT_EQ(page.rows()[1].value, text(Text::on, Language::en));
}

TEST(RulePage, TweaksPageRowsFollowSwitchesAndExtras) {
  sim::RuleOptions options;
  Extras extras;
  RulePage page(options, Language::de, false, RuleMode::tweaks, nullptr, &extras);
  Counts c = count(page.rows());
  EXPECT_EQ(c.headings, 6);
  EXPECT_EQ(c.switches, 25);
  EXPECT_EQ(c.extras, 6);
  EXPECT_EQ(c.presets, 1);
  EXPECT_EQ(c.numbers, 0);

  // Number rows follow their switch only while it is on, in catalogue order.
  options.tweak.player_portals = true;
  options.tweak.monthly_payment = true;
  const std::vector<RuleRow> rows = page.rows();
  EXPECT_EQ(count(rows).numbers, 3);
  const auto portals = std::ranges::find_if(rows, [](const RuleRow& r) { return r.id == "tweak.player_portals"; });
  ASSERT_NE(portals, rows.end());
  EXPECT_EQ((portals + 1)->id, "tweak.player_portals.amount");
  EXPECT_EQ((portals + 2)->id, "tweak.player_portals.class.amount");
  EXPECT_EQ((portals + 1)->indent, 2);
  EXPECT_EQ((portals + 1)->kind, RowKind::number);
  EXPECT_EQ(row_of(rows, "tweak.monthly_payment.amount").label, "BETRAG");

  // Extras toggle the settings' bool and are never locked.
  const RuleRow& auto_connect = row_of(rows, kExtraAutoConnect);
  EXPECT_EQ(auto_connect.extra, &extras.auto_connect);
  page.activate(auto_connect);
  EXPECT_TRUE(extras.auto_connect);
  EXPECT_TRUE(page.on(row_of(page.rows(), kExtraAutoConnect)));

  // Without extras there are no extra rows.
  RulePage bare(options, Language::de, false, RuleMode::tweaks, nullptr, nullptr);
  const std::vector<RuleRow> bare_rows = bare.rows();
  EXPECT_EQ(count(bare_rows).extras, 0);
  EXPECT_FALSE(has_row(bare_rows, kExtraAutoConnect));
  EXPECT_EQ(count(bare_rows).switches, 25);
  // The fixes page ignores given extras.
  RulePage fixes(options, Language::de, false, RuleMode::fixes, nullptr, &extras);
  EXPECT_EQ(count(fixes.rows()).extras, 0);
}

// Amounts are typed in DM but stored in tens of DM, while a percentage is stored as typed.
// finish_edit converts and clamps the entry, and a clamped entry leaves a hint that names both
// limits in the typed unit.
TEST(RulePage, TypedNumbersAreClampedIntoTheirLimits) {
  sim::RuleOptions options;
  options.tweak.monthly_payment = true;
  options.tweak.start_capital = true;
  RulePage page(options, Language::en, false, RuleMode::tweaks, nullptr, nullptr);

  page.activate(row_of(page.rows(), "tweak.monthly_payment.amount"));
  ASSERT_TRUE(page.editing());
  type(page, "5");
  // While the edit is open, the row shows the raw digits and an underscore in place of the stored
  // value with its unit.
  EXPECT_EQ(row_of(page.rows(), "tweak.monthly_payment.amount").value, "5_");
  page.finish_edit();
  EXPECT_FALSE(page.editing());
  // 5 DM lies below the minimum of 10 DM, so the lowest stored value, 1, is written.
  EXPECT_EQ(options.tweak.monthly_payment_amount, 1);
  EXPECT_EQ(page.hint(), "VALUE KEPT WITHIN 10 DM TO 1,000,000,000 DM");

  page.activate(row_of(page.rows(), "tweak.start_capital.amount"));
  EXPECT_EQ(page.hint(), "");  // a new edit clears the hint
  type(page, "1234567");
  page.finish_edit();
  // The last digit is lost in the conversion: 1234567 DM becomes 123456 tens, which the row then
  // shows as 1,234,560 DM.
  EXPECT_EQ(options.tweak.start_capital_amount, 123456);
  EXPECT_EQ(row_of(page.rows(), "tweak.start_capital.amount").value, "1,234,560 DM");
  EXPECT_EQ(page.hint(), "");

  // Eleven nines are clamped without overflow; a twelfth digit and letters are refused.
  page.activate(row_of(page.rows(), "tweak.start_capital.amount"));
  EXPECT_TRUE(page.key(8));  // backspace with nothing typed
  // 99,999,999,999 does not fit into 32 bits, and even a tenth of it, 9,999,999,999, is above the
  // stored limit of 1,000,000,000 that stands for 10,000,000,000 DM.
  for (int i = 0; i < 11; ++i) EXPECT_TRUE(page.key('9'));
  EXPECT_FALSE(page.key('9'));
  EXPECT_FALSE(page.key('A'));
  EXPECT_EQ(row_of(page.rows(), "tweak.start_capital.amount").value, std::string(11, '9') + "_");
  page.finish_edit();
  EXPECT_EQ(options.tweak.start_capital_amount, 1000000000);
  EXPECT_EQ(page.hint(), "VALUE KEPT WITHIN 10 DM TO 10,000,000,000 DM");

  // Nothing typed leaves the option and the hint; cancel drops the digits.
  page.activate(row_of(page.rows(), "tweak.monthly_payment.amount"));
  const std::string hint = page.hint();
  // The option is already 1, so its value alone could not tell an empty entry from a 0 clamped to
  // 1. The unchanged hint can, because clamping would have set one.
  page.finish_edit();
  EXPECT_EQ(options.tweak.monthly_payment_amount, 1);
  EXPECT_EQ(page.hint(), hint);
  page.activate(row_of(page.rows(), "tweak.monthly_payment.amount"));
  type(page, "77");
  page.cancel_edit();
  EXPECT_FALSE(page.editing());
  EXPECT_EQ(options.tweak.monthly_payment_amount, 1);
  EXPECT_FALSE(page.key('1'));

  // A percentage keeps its number and shows " %".
  options.tweak.higher_loan_limit = true;
  page.activate(row_of(page.rows(), "tweak.higher_loan_limit.percent"));
  type(page, "0");
  page.finish_edit();
  EXPECT_EQ(options.tweak.loan_limit_percent, 1);
  EXPECT_EQ(page.hint(), "VALUE KEPT WITHIN 1 % TO 1000 %");
  EXPECT_EQ(row_of(page.rows(), "tweak.higher_loan_limit.percent").value, "1 %");
}

// The preset is derived from four options: with no_win alone it reads off. A click on a preset
// that is on clears all four, and a click on one that is off sets whatever is still missing.
TEST(RulePage, PresetSwitchesTheFourGameEnds) {
  sim::RuleOptions options;
  RulePage page(options, Language::en, false, RuleMode::tweaks, nullptr, nullptr);
  // The lambda returns a copy, so the row outlives the temporary list it was found in. Each call
  // builds a new list and thus shows the current state.
  auto preset = [&] { return row_of(page.rows(), kPresetEndless); };
  sim::set_endless_game(options, true);
  EXPECT_EQ(preset().value, text(Text::on, Language::en));
  page.activate(preset());
  EXPECT_FALSE(options.tweak.no_win || options.tweak.no_bankruptcy || options.tweak.no_takeover ||
               options.tweak.no_year_limit);
  options.tweak.no_win = true;
  EXPECT_EQ(preset().value, text(Text::off, Language::en));
  EXPECT_FALSE(page.on(preset()));
  page.activate(preset());
  EXPECT_TRUE(sim::endless_game(options));

  sim::RuleOptions running;
  RulePage read_only(running, Language::en, true, RuleMode::tweaks, nullptr, nullptr);
  const RuleRow row = row_of(read_only.rows(), kPresetEndless);
  EXPECT_FALSE(row.editable);
  // The page itself refuses the click; the row's editable flag is not the only barrier.
  read_only.activate(row);
  EXPECT_FALSE(sim::endless_game(running));
}

TEST(RulePage, BulkOperationsAndProfile) {
  sim::RuleOptions options;
  FixesProfile profile = FixesProfile::custom;
  RulePage fixes(options, Language::en, false, RuleMode::fixes, &profile, nullptr);
  fixes.all_on();
  EXPECT_EQ(profile, FixesProfile::all);
  EXPECT_TRUE(options.fix.bus_sale);
  EXPECT_FALSE(options.tweak.no_tax);  // the other kind stays
  fixes.clear_all();
  EXPECT_EQ(profile, FixesProfile::none);
  EXPECT_FALSE(options.fix.bus_sale);
  fixes.fix_all();
  EXPECT_EQ(profile, FixesProfile::all);

  Extras extras;
  RulePage tweaks(options, Language::en, false, RuleMode::tweaks, &profile, &extras);
  // This number serves two checks: all_on must leave it as it is, while clear_all later returns it
  // to the value of a fresh RuleOptions.
  options.tweak.monthly_payment_amount = 4242;
  tweaks.all_on();
  EXPECT_TRUE(options.tweak.no_tax);
  EXPECT_TRUE(extras.reserve_buildings && extras.auto_connect && extras.project_map);
  EXPECT_EQ(options.tweak.monthly_payment_amount, 4242);  // numbers kept
  EXPECT_EQ(profile, FixesProfile::all);                  // the tweaks page leaves the profile
  tweaks.fix_all();                                       // nothing on the tweaks page
  tweaks.clear_all();
  EXPECT_FALSE(options.tweak.no_tax);
  EXPECT_FALSE(extras.reserve_buildings || extras.build_over || extras.station_rails);
  EXPECT_EQ(options.tweak.monthly_payment_amount, sim::RuleOptions{}.tweak.monthly_payment_amount);
  EXPECT_TRUE(options.fix.bus_sale);  // fixes stay
  EXPECT_EQ(profile, FixesProfile::all);

  // A running game refuses the bulk operations.
  sim::RuleOptions running;
  RulePage read_only(running, Language::en, true, RuleMode::fixes, &profile, nullptr);
  read_only.all_on();
  read_only.fix_all();
  EXPECT_FALSE(running.fix.bus_sale);
  // Set directly, past the page, so that clear_all would have something to remove. Had it run, the
  // fix would be off and the profile none.
  running.fix.bus_sale = true;
  read_only.clear_all();
  EXPECT_TRUE(running.fix.bus_sale);
  EXPECT_EQ(profile, FixesProfile::all);
}

TEST(RulePage, LocksOfARunningGame) {
  sim::RuleOptions options;
  // The amount row is listed only while its switch is on, so without this line its lock would go
  // unchecked.
  options.tweak.start_capital = true;
  FixesProfile profile = FixesProfile::none;
  Extras extras;
  for (const RuleMode mode : {RuleMode::fixes, RuleMode::tweaks}) {
    RulePage page(options, Language::en, true, mode, &profile, &extras);
    for (const RuleRow& row : page.rows()) {
      std::optional<Text> lock;
      // Rows without catalogue info skip the lookup and must therefore come out unlocked.
      if (row.info != nullptr) lock = page.lock_reason(*row.info);
      if (row.id == "tweak.start_capital" || row.id == "tweak.start_capital.amount") {
        EXPECT_EQ(lock, Text::rule_lock_new_game) << row.id;
      } else if (row.id == "tweak.real_time_rng") {
        EXPECT_EQ(lock, Text::rule_lock_random);
      } else if (row.id == "fix.market.stock_base_prices") {
        EXPECT_EQ(lock, Text::rule_lock_prices);
      } else {
        EXPECT_EQ(lock, std::nullopt) << row.id;
      }
      EXPECT_EQ(row.locked, lock.has_value()) << row.id;
      // Headings and the preset are left out. In a running game the preset is not locked and yet
      // not editable, so the rule below does not hold for it.
      if (row.kind != RowKind::heading && !row.preset) {
        EXPECT_EQ(row.editable, !row.locked) << row.id;
      }
    }
  }
  // A locked row ignores clicks, typing and single switching; an unlocked one still switches.
  RulePage page(options, Language::en, true, RuleMode::tweaks, nullptr, nullptr);
  page.activate(row_of(page.rows(), "tweak.start_capital"));
  EXPECT_TRUE(options.tweak.start_capital);
  page.activate(row_of(page.rows(), "tweak.start_capital.amount"));
  EXPECT_FALSE(page.editing());
  page.activate(row_of(page.rows(), "tweak.no_tax"));
  EXPECT_TRUE(options.tweak.no_tax);

  // An installed check replaces the classes; nothing is locked before a new game.
  page.set_lock_check([](const sim::OptionInfo& info) -> std::optional<Text> {
    // The text is wrapped in std::optional because a plain Text and std::nullopt have no common
    // type for the conditional.
    return info.id == "tweak.no_tax" ? std::optional(Text::rule_lock_classic) : std::nullopt;
  });
  EXPECT_TRUE(page.locked(*sim::find_option("tweak.no_tax")));
  EXPECT_FALSE(page.locked(*sim::find_option("tweak.start_capital")));
  RulePage editable(options, Language::en, false, RuleMode::tweaks, nullptr, nullptr);
  EXPECT_FALSE(editable.locked(*sim::find_option("tweak.start_capital")));
}

TEST(RulePage, LockTextsAndExtraIds) {
  using sim::cmd::RuleLock;
  EXPECT_EQ(rule_lock_text(RuleLock::none), std::nullopt);
  EXPECT_EQ(rule_lock_text(RuleLock::catalogue_extended), Text::rule_lock_saved);
  EXPECT_EQ(rule_lock_text(RuleLock::over_limit), Text::rule_lock_over_limit);
  EXPECT_EQ(rule_lock_text(RuleLock::money_over_cap), Text::rule_lock_money);
  EXPECT_EQ(rule_lock_text(sim::MidGame::unless_planned), std::nullopt);
  EXPECT_EQ(rule_lock_text(sim::MidGame::price_base), Text::rule_lock_prices);
  Extras extras;
  // rule_extra gives the address of the field inside the given extras. It compares whole ids, so
  // one dot too many already yields nullptr.
  EXPECT_EQ(rule_extra(extras, "extra.sp_build_over"), &extras.sp_build_over);
  EXPECT_EQ(rule_extra(extras, "extra.sp_build_over."), nullptr);
  EXPECT_EQ(rule_extra(extras, "extra.ghost_preview"), nullptr);
  EXPECT_TRUE(rule_acts_at_new_game_only("tweak.start_capital"));
  // real_time_rng is locked in a running game as well, but for a different reason, so it is not a
  // new-game-only rule.
  EXPECT_FALSE(rule_acts_at_new_game_only("tweak.real_time_rng"));
  EXPECT_FALSE(rule_acts_at_new_game_only(kExtraBuildOver));
}

}  // namespace
}  // namespace vlk::app

/*
 * Pins the rule row of each currency and the lookups keyed by currency or layout id. Rows can be
 * asked for by enum or by number; a number outside 0 to 3 gets the DM row and a warning that is
 * logged once per process, which is why the warning test cannot demand an exact count at first.
 */
#include <gtest/gtest.h>

#include <vlk/sim/currency.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/testing/support.hpp>


namespace vlk::sim {
namespace {

TEST(SimCurrency, RowsDifferInTheirRules) {
  EXPECT_EQ(currency_rules(Currency::dm).divisor, 4);
  EXPECT_EQ(currency_rules(Currency::usd).divisor, 6);
  EXPECT_EQ(currency_rules(Currency::gbp).divisor, 10);
  EXPECT_TRUE(currency_rules(Currency::dm).interest_cap);
  EXPECT_FALSE(currency_rules(Currency::gbp).interest_cap);
  EXPECT_TRUE(currency_rules(Currency::dm_floppy).loan_slot_dialog);
  EXPECT_FALSE(currency_rules(Currency::usd).new_year_rest);
  EXPECT_FALSE(currency_rules(Currency::gbp).win_ends_game);
  EXPECT_EQ(currency_rules(Currency::gbp).bus_revenue_divisor, 130);
  EXPECT_EQ(currency_rules(Currency::dm_floppy).subsidiary_growth, 150);
  EXPECT_EQ(currency_rules(Currency::dm_floppy).learning_tool_line, 121);
  EXPECT_EQ(to_string(Currency::usd), "dollars (US CD Meridan)");
  // Each row must carry its own position as its id, so reordering the table fails here.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(static_cast<int>(currency_rules(c).id), c);
  RuleParams params;
  params.currency = 2;
  EXPECT_EQ(money_divisor(params), 10);
}

TEST(SimCurrency, OutOfRangeValueUsesDmAndWarnsOnce) {
  vlk::testing::LogCapture watch;
  EXPECT_EQ(currency_rules(7).id, Currency::dm);
  EXPECT_EQ(currency_rules(-1).id, Currency::dm);
  RuleParams params;
  params.currency = 9;
  EXPECT_EQ(money_divisor(params), 4);
  // Once per process: at most this one line, and none when an earlier test already warned.
  EXPECT_LE(watch.count("is not 0 (DM), 1 (dollars), 2 (pounds) or 3 (DM, German floppy); DM is used"), 1u);
  // The warning is certainly spent by now, so a second capture must stay empty even for a new bad
  // value.
  vlk::testing::LogCapture again;
  currency_rules(42);
  EXPECT_EQ(again.count("DM is used"), 0u);
}

TEST(SimCurrency, LayoutIds) {
  EXPECT_EQ(currency_of_layout("us-cd"), Currency::usd);
  EXPECT_EQ(currency_of_layout("en-floppy"), Currency::gbp);
  EXPECT_EQ(currency_of_layout("de-floppy"), Currency::dm_floppy);
  // Ids are matched exactly: upper case or a trailing space already falls back to DM.
  EXPECT_EQ(currency_of_layout("US-CD"), Currency::dm);
  EXPECT_EQ(currency_of_layout("us-cd "), Currency::dm);
  EXPECT_EQ(currency_of_layout("de-cd"), Currency::dm);
}

TEST(SimCurrency, NewsCashAndCurrencyKeys) {
  EXPECT_EQ(news_event_cash(2, 121), -50000);
  EXPECT_EQ(news_event_cash(1, 6), 0);
  EXPECT_EQ(news_event_cash(3, 1), -125000);
  EXPECT_EQ(news_event_cash(0, 100), 12500);
  EXPECT_EQ(news_event_cash(11, 100), 12500);  // out of range: the DM row
  EXPECT_TRUE(currency_key_values(Currency::dm).empty());
  ASSERT_EQ(currency_key_values(Currency::dm_floppy).size(), 1u);
  // The value is the number of the currency itself, 3 for the German floppy row.
  EXPECT_EQ(currency_key_values(Currency::dm_floppy)[0].value, 3);
  const auto usd = currency_key_values(Currency::usd);
  ASSERT_EQ(usd.size(), 11u);
  EXPECT_EQ(usd[1].key, "economy.newgame.cash");
  EXPECT_EQ(usd[1].value, 8333333);
}

TEST(SimCurrency, LearningRefusals) {
  EXPECT_EQ(learning_refusal(2, 1, 262), 120);
  EXPECT_EQ(learning_refusal(2, 2, 262), 0);
  EXPECT_EQ(learning_refusal(0, 1, 262), 0);
  EXPECT_EQ(learning_refusal(3, 1, 152), 121);
  EXPECT_EQ(learning_refusal(3, 1, 280), 121);
  // The same last argument, 280, gives 121 for currency 3 but 122 for pounds.
  EXPECT_EQ(learning_refusal(2, 1, 280), 122);
  EXPECT_EQ(learning_refusal(2, 1, 266), 0);
  // 99 is the caller's own line: it comes back unchanged for 277, while 226 replaces it with 120.
  EXPECT_EQ(learning_refusal_line(277, 99), 99);
  EXPECT_EQ(learning_refusal_line(226, 99), 120);
}

}  // namespace
}  // namespace vlk::sim

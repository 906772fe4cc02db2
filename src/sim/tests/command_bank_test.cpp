/*
 * Runs the bank, share, subsidiary and window commands through apply on a small town and checks
 * both the returned Result and the state left behind. The town fixtures build on one another:
 * money and silent news memory first, then a tradable company or a subsidiary offer. A Target
 * carries pointers to the state, rules, net, city and controls, and tests leave out the city or
 * the controls to see how a command copes. The last argument of apply marks a free command, which
 * leaves the player's cash alone. The closing test holds validate to the same answers as apply.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include <vlk/sim/bank.hpp>
#include <vlk/sim/city/market.hpp>
#include <vlk/sim/city/subsidiaries.hpp>
#include <vlk/sim/city/trading.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/commands/execute.hpp>
#include <vlk/sim/economy.hpp>

#include <vlk/testing/support.hpp>

#include "command_check.hpp"

namespace vlk::sim::cmd {
namespace {

using testing::CommandTown;

// Builds the complete expected refusal, so a test can compare one whole Result, message pair
// included, and notice a field that should have kept its default.
Result with_message(Reason reason, std::int32_t a, std::int32_t b) {
  Result r = refused(reason);
  r.message_a = a;
  r.message_b = b;
  return r;
}

// A town whose news memory is all zero (every news that is not marked fires) and whose bank lends
// up to 7,000,000.
struct BankTown : CommandTown {
  BankTown() {
    city.state.news.mem.assign(city::News::kMemBytes, 0);
    state.aktiva.fill(10'000'000);
  }
};

// The bank is closed here, so invalid_argument can only come back if the fields are checked first.
// Amounts must lie in 0 to 999,999,999 and terms in 1 to bank_max_term; a zero amount passes this
// check and is refused later as amount_zero.
TEST(CommandLoanTake, FieldsAreCheckedBeforeTheBank) {
  BankTown t;
  t.state.office_hours = 2;  // before office hours
  const std::int32_t longest = t.rules.params.bank_max_term;
  for (const LoanTake bad : {LoanTake{1000, 0}, LoanTake{1000, longest + 1}, LoanTake{1'000'000'000, 1},
                             LoanTake{-1, 1}}) {
    EXPECT_EQ(apply(bad, t.target(), false), refused(Reason::invalid_argument)) << to_string(bad);
  }
  // The largest amount and term that are allowed get past the field check and meet the closed
  // bank.
  EXPECT_EQ(apply(LoanTake{999'999'999, longest}, t.target(), false), with_message(Reason::bank_closed, 28, 8));
}

// Each cause has its own message pair: the closed flag gives 0 and 1028, day type 3 gives 28 and
// 3. Once both are cleared the opening succeeds and returns the rate it has just stored in the
// state; no loan slot is involved, so index stays -1.
TEST(CommandBankOpen, NamesWhyTheBankIsClosedAndReportsTheRate) {
  BankTown t;
  t.state.flag_bank_closed = true;
  EXPECT_EQ(apply(BankOpen{}, t.target(), false), with_message(Reason::bank_closed, 0, 1028));
  t.state.flag_bank_closed = false;
  t.state.day_type = 3;
  EXPECT_EQ(apply(BankOpen{}, t.target(), false), with_message(Reason::bank_closed, 28, 3));
  t.state.day_type = 0;
  t.state.economy_index = 100;
  const Result r = apply(BankOpen{}, t.target(), false);
  EXPECT_EQ(r.reason, Reason::none);
  EXPECT_GT(r.code, 0);
  EXPECT_EQ(r.code, t.state.bank_rate);
  EXPECT_EQ(r.index, -1);
}

// The speaker of the loan messages follows the digits of the amount plus the loans, counted in 64
// bits: a loan on top of loans near the 32-bit limit neither wraps nor overflows.
TEST(CommandLoanTake, DigitMessageFollowsTheDigitsOfAmountPlusLoans) {
  // Field d is the first message number: 28 up to four digits, 29 for five to seven, 30 from
  // eight. 1000 on top of 8999 is 9999 and gives 28, while on top of 9000 it is 10000 and gives
  // 29. The last row sums to 3,147,483,646, which would turn negative in 32 bits.
  const struct {
    std::int32_t amount;
    std::int32_t loans;
    std::int32_t d;
  } cases[] = {{9999, 0, 28},     {10000, 0, 29},     {9'999'999, 0, 29}, {10'000'000, 0, 30},
               {1000, 9000, 29},  {1000, 8999, 28},   {999'999'999, 2'147'483'647, 30}};
  for (const auto& c : cases) {
    CommandTown t;  // no credit: every loan is over the limit
    t.state.loans = c.loans;
    EXPECT_EQ(apply(LoanTake{c.amount, 1}, t.target(), false), with_message(Reason::over_limit, c.d, 88))
        << c.amount << " + " << c.loans;
  }
}

TEST(CommandLoanTake, RefusalsCarryTheirMessagesAndChangeNoMoney) {
  BankTown t;
  t.state.cash = 2'000'000'000;  // rich
  // Copied before the command so that the comparison covers the whole state, not just the cash.
  GameState before = t.state;
  EXPECT_EQ(apply(LoanTake{1000, 1}, t.target(), false), with_message(Reason::rich, 28, 90));
  before.bank_rate = t.state.bank_rate;  // the bank's opening sets its rate
  EXPECT_EQ(t.state, before);
  // Cash has to drop first, or the refusal for a rich player could hide the ones tested below.
  t.state.cash = 1000;
  EXPECT_EQ(apply(LoanTake{0, 1}, t.target(), false), with_message(Reason::amount_zero, 28, 89));
  // There are five slots, so one unit in each agrees with the total of 5 set below.
  for (Loan& loan : t.state.loan_slots) loan.amount = 1;
  t.state.loans = 5;
  EXPECT_EQ(apply(LoanTake{1000, 1}, t.target(), false), with_message(Reason::no_loan_slot, 0, 1028));
  t.rules.params.currency = 2;  // an edition that asks in a loan slot dialog
  // This is the same message pair as for a rich player, so callers must tell the two apart by the
  // reason and not by the message.
  EXPECT_EQ(apply(LoanTake{1000, 1}, t.target(), false), with_message(Reason::no_loan_slot, 28, 90));
}

TEST(CommandLoanTake, FreeLoanStaysInItsSlotButPaysAndBooksNothing) {
  BankTown t;
  // Slots 0 and 1 are free: the new loan takes slot 0, and compaction then moves this one from
  // slot 2 to slot 1.
  t.state.loan_slots[2] = Loan{500, 1, 5};  // compacted to the front with the new loan
  t.state.loans = 500;
  const GameState before = t.state;
  const Result r = apply(LoanTake{6'000'000, 2}, t.target(), true);
  EXPECT_EQ(r.reason, Reason::none);
  EXPECT_EQ(r.amount, 0);
  EXPECT_EQ(r.index, 0);
  // Six million out of a limit of seven million would make big loan news if it were paid out; a
  // free loan must not.
  EXPECT_FALSE(r.news);
  EXPECT_EQ(t.state.cash, before.cash);
  EXPECT_EQ(t.state.expense_loan_interest, before.expense_loan_interest);
  EXPECT_EQ(t.state.expense, before.expense);
  EXPECT_EQ(t.state.loan_slots[0].amount, 6'000'000);
  EXPECT_EQ(t.state.loan_slots[1].amount, 500);
  // The debt counts towards the total even though no cash was paid: 6,000,000 + 500.
  EXPECT_EQ(t.state.loans, 6'000'500);
  EXPECT_EQ(t.city.state.counters.news, 0U);
}

TEST(CommandLoanTake, PaidLoanReportsTheInterestAndRaisesTheBigLoanNews) {
  BankTown t;
  const std::int64_t cash = t.state.cash;
  const Result small = apply(LoanTake{100'000, 1}, t.target(), false);
  ASSERT_EQ(small.reason, Reason::none);
  EXPECT_GT(small.amount, 0);
  // Interest for one unit of term is the rate in percent of the amount, taken off at payout. At a
  // rate of 5 that would be 5000, leaving the player 95,000 richer.
  EXPECT_EQ(small.amount, 100'000 / 100 * t.state.bank_rate);
  EXPECT_FALSE(small.news);
  EXPECT_EQ(t.state.cash, cash + 100'000 - small.amount);
  // Above 7/10 of the limit left: the news of a big loan, also reported without a city.
  const Target no_city{&t.state, &t.rules, &t.net, nullptr, &t.controls, &t.rules};
  // With 100,000 already borrowed, 6,900,000 of the limit is left and 7/10 of it is 4,830,000, so
  // five million counts as big. The Result says so, but without a city no news is counted.
  const Result big = apply(LoanTake{5'000'000, 1}, no_city, false);
  ASSERT_EQ(big.reason, Reason::none);
  EXPECT_EQ(big.index, 1);
  EXPECT_TRUE(big.news);
  EXPECT_EQ(t.city.state.counters.news, 0U);
  // A second loan of five million would not fit beside the first under the limit, so the first is
  // taken out again before the command is repeated with the city.
  t.state.loan_slots[1] = Loan{};
  bank::compact_loans(t.state);
  EXPECT_TRUE(apply(LoanTake{5'000'000, 1}, t.target(), false).news);
  EXPECT_EQ(t.city.state.counters.news, 1U);
}

// The checks run in a fixed order: slot range 0 to 4, then whether the command is free, then
// whether the slot holds a loan. That is why empty slot 4 answers no_early_repayment for a paid
// command and invalid_argument for a free one.
TEST(CommandLoanRepay, OnlyAFreeCommandRemovesALoan) {
  BankTown t;
  t.state.loan_slots[0] = Loan{700, 1, 4};
  t.state.loan_slots[1] = Loan{300, 2, 4};
  t.state.loans = 1000;
  EXPECT_EQ(apply(LoanRepay{5}, t.target(), false), refused(Reason::invalid_argument));
  EXPECT_EQ(apply(LoanRepay{-1}, t.target(), true), refused(Reason::invalid_argument));
  EXPECT_EQ(apply(LoanRepay{0}, t.target(), false), refused(Reason::no_early_repayment));
  EXPECT_EQ(apply(LoanRepay{4}, t.target(), false), refused(Reason::no_early_repayment));  // even when empty
  EXPECT_EQ(apply(LoanRepay{4}, t.target(), true), refused(Reason::invalid_argument));
  const std::int64_t cash = t.state.cash;
  Result done;
  // Only the index is set: no amount is reported, because the loan vanishes without any cash
  // moving.
  done.index = 0;
  EXPECT_EQ(apply(LoanRepay{0}, t.target(), true), done);
  // The loan behind the removed one moves up, so slot numbers held from before the command no
  // longer fit. The total falls from 1000 to 300.
  EXPECT_EQ(t.state.loan_slots[0], (Loan{300, 2, 4}));
  EXPECT_EQ(t.state.loan_slots[1], Loan{});
  EXPECT_EQ(t.state.loans, 300);
  EXPECT_EQ(t.state.cash, cash);
}

// Company 7 trades at 250 a share with 1000 shares on offer this week.
struct ShareTown : BankTown {
  static constexpr std::int32_t kCompany = 7;
  ShareTown() {
    state.share_price[kCompany] = 250;
    city.state.market.volume[kCompany] = 1000;
    // Entries are two bytes wide, so company 7 is found at 0x1AD0.
    city.tables.set_u16(0x1AC2 + 2 * kCompany, 10000);  // shares outstanding: no majority in reach
  }
};

TEST(CommandShares, ChecksTheFieldsAndNeedsTheCity) {
  ShareTown t;
  // The members left out keep their defaults, so this target has no city.
  const Target no_city{&t.state, &t.rules, &t.net};
  // Company 36 is invalid as well, yet the answer is unavailable: the missing city is noticed
  // before the fields.
  EXPECT_EQ(apply(SharesBuy{36, 1}, no_city, false), refused(Reason::unavailable));
  // A quantity of 65536 would become 0 if it were cut to 16 bits, so it has to be refused before
  // any narrowing.
  for (const SharesBuy bad : {SharesBuy{36, 1}, SharesBuy{-1, 1}, SharesBuy{7, 0}, SharesBuy{7, 65536}}) {
    EXPECT_EQ(apply(bad, t.target(), false), refused(Reason::invalid_argument)) << to_string(bad);
    EXPECT_EQ(apply(SharesSell{bad.company, bad.quantity}, t.target(), false), refused(Reason::invalid_argument));
  }
}

TEST(CommandShares, AmountIsTheCashMovedAndIndexTheCompany) {
  ShareTown t;
  const std::int64_t cash = t.state.cash;
  const Result bought = apply(SharesBuy{ShareTown::kCompany, 400}, t.target(), false);
  EXPECT_EQ(bought.reason, Reason::none);
  // 400 shares at 250 cost 100,000, and the fee adds 1000, one percent.
  EXPECT_EQ(bought.amount, 100'000 + 1000);  // cost and fee
  EXPECT_EQ(bought.index, ShareTown::kCompany);
  EXPECT_EQ(t.state.cash, cash - bought.amount);
  const Result sold = apply(SharesSell{ShareTown::kCompany, 200}, t.target(), false);
  EXPECT_EQ(sold.reason, Reason::none);
  // The sign gives the direction of the cash: positive was paid by the player, negative was
  // received. Subtracting the amount from the cash is therefore right for both purchase and sale.
  EXPECT_LT(sold.amount, 0);
  EXPECT_EQ(t.state.cash, cash - bought.amount - sold.amount);

  const Result free = apply(SharesBuy{ShareTown::kCompany, 100}, t.target(), true);
  EXPECT_EQ(free.reason, Reason::none);
  EXPECT_EQ(free.amount, 0);
  EXPECT_EQ(free.index, ShareTown::kCompany);
  // 400 bought, 200 sold and 100 received free leave 300. The free shares are held like the others
  // but cost neither price nor fee.
  EXPECT_EQ(t.state.shares_held[ShareTown::kCompany], 300);
  EXPECT_EQ(t.state.cash, cash - bought.amount - sold.amount);

  Result over_held = refused(Reason::over_held);
  over_held.index = ShareTown::kCompany;
  // One share more than is held. Refusals from the trade itself still name the company in index,
  // unlike the field checks above.
  EXPECT_EQ(apply(SharesSell{ShareTown::kCompany, 301}, t.target(), false), over_held);
  t.state.day_type = 2;
  Result closed = refused(Reason::market_closed);
  closed.index = ShareTown::kCompany;
  // Being free does not open the market: the closed day refuses this purchase too.
  EXPECT_EQ(apply(SharesBuy{ShareTown::kCompany, 1}, t.target(), true), closed);
}

TEST(CommandStockOpen, RefusedOutsideTradingTimeUnlessTheMarketIsAlwaysOpen) {
  ShareTown t;
  t.state.day_type = 3;
  EXPECT_EQ(apply(StockOpen{}, t.target(), false), with_message(Reason::market_closed, 32, 3));
  t.state.day_type = 0;
  t.state.office_hours = 1;
  EXPECT_EQ(apply(StockOpen{}, t.target(), false), with_message(Reason::market_closed, 32, 7));
  // A refused opening must not keep a total, or a later close could compare against it.
  EXPECT_FALSE(t.controls.shares_at_open);
  // Office hours are still 1 as well, so the tweak has to override both causes of closing.
  t.state.day_type = 3;
  t.rules.tweak.bank_always_open = true;
  t.state.shares_held[ShareTown::kCompany] = 40;
  const Result r = apply(StockOpen{}, t.target(), false);
  EXPECT_EQ(r.reason, Reason::none);
  // The code is the value of the holdings, 40 shares at 250 or 10,000, while the controls keep the
  // number of shares, 40.
  EXPECT_EQ(r.code, 40 * 250);
  EXPECT_EQ(r.code, t.state.shares);
  EXPECT_EQ(t.controls.shares_at_open, 40);
}

// More than 5000 shares sold while the window was open make news 38. The record's claim of the
// total held at the opening counts only up to the total the game kept then; without controls (the
// map editor) the claim counts as given.
TEST(CommandStockClose, RaisesNews38ForMoreThan5000SharesSold) {
  // Every case ends with 1000 shares held, and the sale is the opening total less those. A claim
  // of 6001 gives 5001 sold and makes news, 6000 gives exactly 5000 and does not. A claim of
  // 100,000 against a kept 1000 is cut to 1000, so nothing counts as sold; with no opening kept,
  // the claim counts for nothing.
  const struct {
    const char* what;
    bool controls;
    std::optional<std::int32_t> kept;
    std::int32_t claimed;
    bool news;
  } cases[] = {
      {"editor, 5001 sold", false, std::nullopt, 6001, true},
      {"editor, 5000 sold", false, std::nullopt, 6000, false},
      {"5001 sold", true, 7000, 6001, true},
      {"5000 sold", true, 7000, 6000, false},
      {"claim beyond the kept total", true, 1000, 100'000, false},
      {"kept total beyond the claim", true, 100'000, 6000, false},
      {"no opening kept", true, std::nullopt, 100'000, false},
  };
  for (const auto& c : cases) {
    ShareTown t;
    t.state.shares_held[ShareTown::kCompany] = 1000;
    t.controls.shares_at_open = c.kept;
    Target target = t.target();
    // Only the controls go; the city stays in the target, so the news counter can still rise.
    if (!c.controls) target.controls = nullptr;
    const Result r = apply(StockClose{c.claimed, 0}, target, false);
    EXPECT_EQ(r.reason, Reason::none) << c.what;
    EXPECT_EQ(r.code, 1000) << c.what;
    EXPECT_EQ(r.news, c.news) << c.what;
    EXPECT_EQ(t.city.state.counters.news, c.news ? 1U : 0U) << c.what;
    EXPECT_FALSE(t.controls.shares_at_open && c.controls) << c.what << ": the kept total is cleared on close";
  }
}

TEST(CommandStockClose, OpenThenCloseComparesWithTheKeptTotal) {
  ShareTown t;
  t.state.shares_held[ShareTown::kCompany] = 7000;
  ASSERT_EQ(apply(StockOpen{}, t.target(), false).reason, Reason::none);
  // Stands in for selling 6000 shares while the window is open, without going through the sell
  // command.
  t.state.shares_held[ShareTown::kCompany] = 1000;
  EXPECT_TRUE(apply(StockClose{6001, 0}, t.target(), false).news);
  EXPECT_FALSE(t.controls.shares_at_open);
  EXPECT_FALSE(apply(StockClose{6001, 0}, t.target(), false).news);  // a second close claims nothing
}

// The city is needed only when the second field is set: the same close with 0 there succeeds
// without one.
TEST(CommandStockClose, TrendKeySetsTheMarketTrendAndNeedsTheCity) {
  ShareTown t;
  t.city.state.market.trend = 3;
  EXPECT_EQ(apply(StockClose{0, 1}, Target{&t.state, &t.rules, &t.net}, false), refused(Reason::unavailable));
  EXPECT_EQ(apply(StockClose{0, 0}, Target{&t.state, &t.rules, &t.net}, false).reason, Reason::none);
  // Must exist before the command runs, or the line it logs would not be captured.
  vlk::testing::LogCapture log;
  EXPECT_EQ(apply(StockClose{0, 1}, t.target(), false).reason, Reason::none);
  EXPECT_EQ(t.city.state.market.trend, 8);
  EXPECT_EQ(log.count("stock window key 0x40: market trend 3 -> 8"), 1U);
}

// A town with value byte 10 and margin 40 % for every subsidiary category and one offer of
// category 4.
struct SubsidiaryTown : BankTown {
  SubsidiaryTown() {
    // Categories run from 0 to 20 and their table entries are two bytes apart, hence the factor 2;
    // only the byte at each entry's start is written.
    for (unsigned c = 0; c <= 20; ++c) {
      city.tables.set_u8(city::kCategoryValueDs + 2 * c, 10);
      city.tables.set_u8(city::kMarginPercentDs + 2 * c, 40);
    }
    city::SubsidiaryMarket& m = city.state.offers;
    // The count must match the filled entries: with 1, slot 0 is on offer and slot 1 is empty,
    // which the trade test relies on.
    m.count[4] = 1;
    m.offers[4][0] = city::MarketOffer{500, 7, 10, 12, 13};
  }
};

TEST(CommandSubsidiary, TradesAnOfferAndNamesARefusal) {
  SubsidiaryTown t;
  EXPECT_EQ(apply(SubsidiaryBuy{4, 0}, Target{&t.state, &t.rules, &t.net}, false), refused(Reason::unavailable));
  for (const SubsidiaryBuy bad : {SubsidiaryBuy{21, 0}, SubsidiaryBuy{4, 512}, SubsidiaryBuy{-1, 0}}) {
    EXPECT_EQ(apply(bad, t.target(), false), refused(Reason::invalid_argument)) << to_string(bad);
  }
  // The slot number is within range but has no offer behind it, so the reason is slot_empty and
  // not invalid_argument.
  EXPECT_EQ(apply(SubsidiaryBuy{4, 1}, t.target(), false), with_message(Reason::slot_empty, 0, 0));
  t.state.cash = 0;
  // The expected numbers are taken from trade_message, so the test checks that the command passes
  // them on and does not fix their values.
  const city::TradeMessage poor = city::trade_message(city::TradeOutcome::no_cash);
  EXPECT_EQ(apply(SubsidiaryBuy{4, 0}, t.target(), false), with_message(Reason::no_cash, poor.a, poor.b));

  const Result free = apply(SubsidiaryBuy{4, 0}, t.target(), true);
  EXPECT_EQ(free.reason, Reason::none);
  // Differs from free loans and free shares, which report an amount of 0.
  EXPECT_GT(free.amount, 0);  // the deal's amount, though nothing was paid
  EXPECT_EQ(free.index, 0);
  EXPECT_EQ(t.state.cash, 0);
  EXPECT_EQ(t.city.state.subs.count[4], 1);
  const city::TradeMessage none = city::trade_message(city::TradeOutcome::none_owned);
  // A free command still cannot sell what is not owned.
  EXPECT_EQ(apply(SubsidiarySell{5, 0}, t.target(), true), with_message(Reason::none_owned, none.a, none.b));
}

TEST(CommandWindowOpenings, ReportGrowthAndOffersUpdateTheGame) {
  CommandTown t;
  // A marker value that the growth window has to overwrite with the city's population.
  t.state.population_history[0] = 777;
  const Target no_city{&t.state, &t.rules, &t.net};
  EXPECT_EQ(apply(GrowthOpen{}, no_city, false), refused(Reason::unavailable));
  EXPECT_EQ(apply(SubsidiaryMarketOpen{}, no_city, false), refused(Reason::unavailable));
  t.city.state.stats.population = 1234;
  EXPECT_EQ(apply(GrowthOpen{}, t.target(), false), Result{});
  EXPECT_EQ(t.state.population_history[0], t.city.state.stats.population);
  EXPECT_NE(t.state.population_history[0], 777);

  // The expected state is worked out on a copy before the command runs. Opening the report must do
  // exactly this one update and needs no city for it.
  GameState expected = t.state;
  economy::balance_sheet_update(expected, t.rules);
  EXPECT_EQ(apply(ReportOpen{}, no_city, false), Result{});
  EXPECT_EQ(t.state, expected);

  const Result offers = apply(SubsidiaryMarketOpen{}, t.target(), false);
  EXPECT_EQ(offers.reason, Reason::none);
  // Summed after the command, because opening the market may itself change the offers; the code
  // has to match the lists as they stand afterwards.
  std::int32_t listed = 0;
  for (const std::uint16_t n : t.city.state.offers.count) listed += n;
  EXPECT_EQ(offers.code, listed);
}

TEST(CommandBankFamily, ValidateAnswersAsApply) {
  // The list mixes commands that can succeed with ones that are refused, such as a loan of 0, so
  // that agreement is tested on both kinds of answer.
  const Command commands[] = {BankOpen{},        LoanTake{6'000'000, 2},  LoanTake{0, 1},    LoanRepay{0},
                              SharesBuy{7, 400}, SharesSell{7, 1},        StockOpen{},       StockClose{9000, 1},
                              ReportOpen{},      SubsidiaryMarketOpen{},  GrowthOpen{},      SubsidiaryBuy{4, 0},
                              SubsidiarySell{4, 0}};
  for (const bool free : {false, true}) {
    // A new town for each value of free, so that the paid round leaves nothing behind for the free
    // one. The lines below give the share and repay commands something to work on.
    SubsidiaryTown t;
    t.state.share_price[7] = 250;
    t.city.state.market.volume[7] = 1000;
    t.state.loan_slots[0] = Loan{100, 1, 1};
    for (const Command& c : commands) EXPECT_TRUE(testing::validate_matches_apply(c, t.target(), free));
  }
}

}  // namespace
}  // namespace vlk::sim::cmd

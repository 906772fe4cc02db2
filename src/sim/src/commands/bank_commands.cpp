/*
 * Checks the arguments of the money windows' commands, passes the work to the bank, city and
 * economy code, and turns the outcome into a Result. Share and subsidiary deals go through two
 * templates whose flag picks buying or selling, with with_money around the deal for free commands;
 * a free loan is undone through MoneyFields instead. StockOpen keeps the share total that
 * StockClose compares with and then clears, so the two work as a pair.
 */
#include "bank_commands.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include <vlk/core/log.hpp>
#include <vlk/sim/bank.hpp>
#include <vlk/sim/city/blocks.hpp>
#include <vlk/sim/city/market.hpp>
#include <vlk/sim/city/news.hpp>
#include <vlk/sim/city/trading.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/economy.hpp>

namespace vlk::sim::cmd {
namespace {

// A player who sold more than this many shares while the stock market window was open makes the
// news.
constexpr std::int32_t kDumpedShares = 5000;
constexpr int kNewsSharesDumped = 38;
constexpr int kNewsBigLoan = 50;
constexpr std::uint16_t kTrendKeyTrend = 8;

// A closing by event has only the second message number; the other refusals pair speaker 28 with
// the text the bank chose.
Result bank_closed(const bank::Opening& opening) {
  Result r = refused(Reason::bank_closed);
  if (opening.refusal == bank::Refusal::event_closed) {
    r.message_b = 1028;
  } else {
    r.message_a = 28;
    r.message_b = opening.text;
  }
  return r;
}

// The speaker of the loan messages grows with the number of digits of the sum the player would
// owe: 28 up to 4 digits, 29 up to 7, 30 above. The sum is taken in 64 bits, since a loan on top
// of large loans can pass the 32-bit range.
std::int32_t digit_message(std::int32_t amount, std::int32_t loans) noexcept {
  // The sign does not count, only the size: 9999 has four digits and gives 28, 10000 gives 29, and
  // 0 counts as one digit.
  std::uint64_t v = static_cast<std::uint64_t>(std::llabs(std::int64_t{amount} + std::int64_t{loans}));
  int digits = 1;
  while (v >= 10) {
    v /= 10;
    ++digits;
  }
  return digits <= 4 ? 28 : digits <= 7 ? 29 : 30;
}

// The money fields a free loan gives back: the loan stays in its slot, but the company receives
// nothing and nothing is booked.
struct MoneyFields {
  std::int64_t cash;
  Counters32 income;
  Counters32 expense;
  std::int32_t sales_gain;
  std::int32_t interest_income;
  std::int32_t expense_misc;
  std::int32_t expense_fees;
  std::int32_t expense_loan_interest;

  // Must be taken before the loan, as restore can only put back what was copied here. A further
  // field to be given back has to be added to the members, this constructor and restore alike.
  explicit MoneyFields(const GameState& s)
      : cash(s.cash),
        income(s.income),
        expense(s.expense),
        sales_gain(s.sales_gain),
        interest_income(s.interest_income),
        expense_misc(s.expense_misc),
        expense_fees(s.expense_fees),
        expense_loan_interest(s.expense_loan_interest) {}

  void restore(GameState& s) const {
    s.cash = cash;
    s.income = income;
    s.expense = expense;
    s.sales_gain = sales_gain;
    s.interest_income = interest_income;
    s.expense_misc = expense_misc;
    s.expense_fees = expense_fees;
    s.expense_loan_interest = expense_loan_interest;
  }
};

// The opening and the closing of the stock market both count through this sum over all companies,
// which keeps their totals comparable.
std::int32_t shares_held(const GameState& state) noexcept {
  std::int32_t held = 0;
  for (const std::uint16_t n : state.shares_held) held += n;
  return held;
}

template <bool kBuy>
Result trade(const Target& target, bool free, std::int32_t company, std::int32_t quantity) {
  if (target.city == nullptr) return refused(Reason::unavailable);
  if (company < 0 || company >= static_cast<std::int32_t>(city::kCompanies) || quantity < 1 || quantity > 65535) {
    return refused(Reason::invalid_argument);
  }
  city::City& city = *target.city;
  GameState& state = *target.state;
  // Taken before the trade, since news is recognised only by the counter having moved.
  const std::uint64_t news_before = city.state.counters.news;
  const std::int64_t cash_before = state.cash;
  // Loses nothing, because the check above keeps the quantity within 1 to 65535.
  const auto count = static_cast<std::uint16_t>(quantity);
  const auto which = static_cast<unsigned>(company);
  const city::TradeResult traded = with_money(state, free, [&] {
    return kBuy ? city::buy_shares(city, state, which, count) : city::sell_shares(city, state, which, count);
  });
  Result r = from_trade(traded);
  if (r.reason == Reason::none) {
    // Paid is positive, received negative; a free trade gets its cash back and reports 0.
    r.amount = static_cast<std::int32_t>(cash_before - state.cash);
    r.news = city.state.counters.news != news_before;
  }
  // Set for refused trades too, so the answer still names the company; only the early argument
  // refusals come without it.
  r.index = company;
  return r;
}

Reason deal_reason(city::TradeOutcome outcome) noexcept {
  using city::TradeOutcome;
  switch (outcome) {
    case TradeOutcome::ok: return Reason::none;
    case TradeOutcome::no_entry: return Reason::slot_empty;
    case TradeOutcome::no_cash: return Reason::no_cash;
    case TradeOutcome::table_full: return Reason::subsidiary_table_full;
    case TradeOutcome::category_refused: return Reason::category_refused;
    case TradeOutcome::none_owned: return Reason::none_owned;
    case TradeOutcome::sales_limit: return Reason::sales_limit;
    case TradeOutcome::under_construction: return Reason::under_construction;
  }
  // Reached only by a value outside the listed outcomes.
  return Reason::invalid_argument;
}

template <bool kBuy>
Result subsidiary_trade(const Target& target, bool free, std::int32_t category, std::int32_t entry) {
  if (target.city == nullptr) return refused(Reason::unavailable);
  // Only a coarse bound on the entry. The exact one depends on the category's count and is tested
  // by the buy or sell function, which answers no_entry.
  if (category < 0 || category > 20 || entry < 0 || entry > 511) return refused(Reason::invalid_argument);
  city::City& city = *target.city;
  GameState& state = *target.state;
  const auto c = static_cast<unsigned>(category);
  const auto e = static_cast<unsigned>(entry);
  const city::SubsidiaryDeal deal = with_money(state, free, [&] {
    return kBuy ? city::buy_subsidiary(city, state, c, e) : city::sell_subsidiary(city, state, c, e);
  });
  const Reason reason = deal_reason(deal.outcome);
  if (reason != Reason::none) {
    Result r = refused(reason);
    const city::TradeMessage message = city::trade_message(deal.outcome);
    r.message_a = message.a;
    r.message_b = message.b;
    return r;
  }
  Result r;
  // Positive for a purchase and for a sale alike, unlike the share trades, where money received is
  // negative.
  r.amount = deal.amount;
  // The index in the table of owned subsidiaries, not the entry number the command gave.
  r.index = deal.index;
  return r;
}

}  // namespace

Result run(const BankOpen&, const Target& target, bool) {
  const bank::Opening opening = bank::open(*target.state, *target.rules);
  if (opening.refusal != bank::Refusal::none) return bank_closed(opening);
  Result r;
  // An open bank answers with its current rate.
  r.code = target.state->bank_rate;
  return r;
}

// The term is in years, as the bank counts it.
Result run(const LoanTake& command, const Target& target, bool free) {
  GameState& state = *target.state;
  const RuleOptions& rules = *target.rules;
  if (command.term <= 0 || command.term > rules.params.bank_max_term) return refused(Reason::invalid_argument);
  if (command.amount < 0 || command.amount > 999'999'999) return refused(Reason::invalid_argument);
  const bank::Opening opening = bank::open(state, rules);
  if (opening.refusal != bank::Refusal::none) return bank_closed(opening);

  // Worked out before take_loan, while the loans do not yet include the new sum. Asking 400000 on
  // top of 700000 makes 1100000, seven digits, so speaker 29.
  const std::int32_t d = digit_message(command.amount, state.loans);
  const MoneyFields money(state);
  // The cast to unsigned relies on the check above, which has turned away terms of 0 and below.
  const bank::LoanOutcome loan = bank::take_loan(state, command.amount, static_cast<unsigned>(command.term), rules);
  const auto refusal = [](Reason reason, std::int32_t a, std::int32_t b) {
    Result r = refused(reason);
    r.message_a = a;
    r.message_b = b;
    return r;
  };
  switch (loan.result) {
    case bank::LoanResult::ok: break;
    case bank::LoanResult::amount_zero: return refusal(Reason::amount_zero, d, 89);
    case bank::LoanResult::rich: return refusal(Reason::rich, d, 90);
    case bank::LoanResult::no_slot:
      // The currency's rules decide whether a full loan table is told by the speaker with text 90
      // or by message 1028 alone.
      return currency_rules(rules.params.currency).loan_slot_dialog ? refusal(Reason::no_loan_slot, d, 90)
                                                                      : refusal(Reason::no_loan_slot, 0, 1028);
    case bank::LoanResult::over_limit: return refusal(Reason::over_limit, d, 88);
  }

  Result r;
  // The slot as take_loan gave it, read before compact_loans runs.
  r.index = loan.slot;
  if (free) {
    // Only the money goes back; the loan itself stays. The result therefore reports amount 0, and
    // the news of a big loan is passed over.
    money.restore(state);
    bank::compact_loans(state);
    return r;
  }
  bank::compact_loans(state);
  r.amount = loan.interest;
  if (loan.big_loan_news) {
    if (target.city != nullptr) city::news_event(*target.city, state, kNewsBigLoan);
    r.news = true;
  }
  return r;
}

// A player cannot repay a loan early: the bank collects it on its due date. Only a free command
// (the map editor) removes one.
Result run(const LoanRepay& command, const Target& target, bool free) {
  if (command.slot < 0 || command.slot > 4) return refused(Reason::invalid_argument);
  // Comes after the slot check, so a slot outside 0 to 4 is an invalid argument for a player as
  // well.
  if (!free) return refused(Reason::no_early_repayment);
  GameState& state = *target.state;
  Loan& loan = state.loan_slots[static_cast<std::size_t>(command.slot)];
  if (loan.amount == 0) return refused(Reason::invalid_argument);
  // An amount of 0 marks an empty slot, so clearing the record is what removes the loan. No cash
  // is taken here.
  loan = Loan{};
  bank::compact_loans(state);
  Result r;
  r.index = command.slot;
  return r;
}

Result run(const SharesBuy& command, const Target& target, bool free) {
  return trade<true>(target, free, command.company, command.quantity);
}

Result run(const SharesSell& command, const Target& target, bool free) {
  return trade<false>(target, free, command.company, command.quantity);
}

Result run(const StockOpen&, const Target& target, bool) {
  GameState& state = *target.state;
  if (!target.rules->tweak.bank_always_open) {
    Result r = refused(Reason::market_closed);
    r.message_a = 32;
    // The day is tested before the hour, so on a day of rest the message names the day type even
    // outside office hours. Office hours 1 and 2 become messages 7 and 8.
    if (state.day_type != 0) {
      r.message_b = state.day_type;
      return r;
    }
    if (state.office_hours != 0) {
      r.message_b = state.office_hours + 6;
      return r;
    }
  }
  // Runs before the code is read, so the window gets the share figure as it stands after the
  // update.
  city::shares_value_update(state);
  if (target.controls != nullptr) target.controls->shares_at_open = shares_held(state);
  Result r;
  r.code = state.shares;
  return r;
}

// Mods may send this record too, so its claim of what the player held at the opening is checked
// against the total the game kept when the market opened: the news of a share dump compares with
// the smaller of the two, and without a kept total (no opening) there is no news. Without game
// controls (the map editor) the record's figure is taken as given.
Result run(const StockClose& command, const Target& target, bool) {
  GameState& state = *target.state;
  if (command.trend_key != 0) {
    // Refuses before anything has changed, so the total kept at the opening is still there.
    if (target.city == nullptr) return refused(Reason::unavailable);
    std::uint16_t& trend = target.city->state.market.trend;
    VLK_LOG_INFO("cmd", "stock window key 0x40: market trend {} -> {}", trend, kTrendKeyTrend);
    trend = kTrendKeyTrend;
  }
  const std::int32_t held = shares_held(state);
  std::optional<std::int32_t> at_open = command.held_at_open;
  if (target.controls != nullptr) {
    const std::optional<std::int32_t> kept = target.controls->shares_at_open;
    at_open = kept ? std::optional{std::min(*kept, command.held_at_open)} : std::nullopt;
  }
  Result r;
  // Strictly more than 5000 shares must be gone: from 9000 at the opening, 3999 left raises the
  // news and 4000 does not.
  if (at_open && held + kDumpedShares < *at_open) {
    if (target.city == nullptr) return refused(Reason::unavailable);
    const std::uint64_t before = target.city->state.counters.news;
    city::news_event(*target.city, state, kNewsSharesDumped);
    r.news = target.city->state.counters.news != before;
  }
  // Clears the total so that a second close without a new opening raises no news.
  if (target.controls != nullptr) target.controls->shares_at_open.reset();
  r.code = held;
  return r;
}

Result run(const ReportOpen&, const Target& target, bool) {
  economy::balance_sheet_update(*target.state, *target.rules);
  return Result{};
}

Result run(const SubsidiaryMarketOpen&, const Target& target, bool) {
  if (target.city == nullptr) return refused(Reason::unavailable);
  Result r;
  r.code = static_cast<std::int32_t>(city::subsidiary_market_list(*target.city, *target.state));
  return r;
}

Result run(const SubsidiaryBuy& command, const Target& target, bool free) {
  return subsidiary_trade<true>(target, free, command.category, command.entry);
}

Result run(const SubsidiarySell& command, const Target& target, bool free) {
  return subsidiary_trade<false>(target, free, command.category, command.entry);
}

Result run(const GrowthOpen&, const Target& target, bool) {
  if (target.city == nullptr) return refused(Reason::unavailable);
  // The rebuild comes first, so that the population put into history slot 0 is the one that holds
  // after it.
  city::rebuild_on_load(*target.city, *target.state);
  target.state->population_history[0] = target.city->state.stats.population;
  return Result{};
}

}  // namespace vlk::sim::cmd

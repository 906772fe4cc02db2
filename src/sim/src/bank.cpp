/*
 * Lends to the player: decides whether the bank is open and at what rate, how much more may be
 * borrowed, books a new loan and collects it on its due date. A successful opening stores its rate
 * in the game state and a new loan is charged at that stored rate, so the opening has to come
 * first. A loan slot with amount 0 is free, and the stored loan total is brought up to date
 * whenever a slot is filled or cleared. Mods can filter the opening, the rate and the limit
 * through hooks.
 */
#include <vlk/sim/bank.hpp>

#include <algorithm>

#include <vlk/core/log.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/rule_options.hpp>

#include "hook_calls.hpp"

namespace vlk::sim::bank {
namespace {

int free_slot(const GameState& state) noexcept {
  for (std::size_t k = 0; k < state.loan_slots.size(); ++k)
    if (state.loan_slots[k].amount == 0) return static_cast<int>(k);
  return -1;
}

}  // namespace

// The surcharge is added after the clamp, so a surcharged rate may lie above bank_rate_max. An
// index of 150 with a factor of 4 gives 150 * 4 / 100 = 6 before clamping.
std::int32_t loan_rate(const GameState& state, const RuleParams& params) {
  const std::int64_t base = std::int64_t{state.economy_index} * params.bank_rate_factor / 100;
  std::int64_t rate = economy::clamp_to(base, params.bank_rate_min, params.bank_rate_max);
  if (state.flag_loan_surcharge) rate += params.bank_rate_surcharge;
  return economy::wrap32(rate);
}

Opening open(GameState& state, const RuleOptions& rules) {
  VLK_LOG_SCOPE("bank::open", "weekday={} hour={} day_type={} office_hours={}", state.weekday, state.hour,
                state.day_type, state.office_hours);
  Opening result;
  // The order decides which reason wins. An event closure is tested first, so bank_always_open
  // does not lift it; that tweak skips only the day and hour checks.
  if (state.flag_bank_closed) {
    result.refusal = Refusal::event_closed;
  } else if (rules.tweak.bank_always_open) {
    result.refusal = Refusal::none;
  } else if (state.day_type != 0) {
    result.refusal = Refusal::day_type;
    result.text = state.day_type;
  } else if (state.office_hours == 1) {
    result.refusal = Refusal::after_hours;
    result.text = 7;
  } else if (state.office_hours == 2) {
    result.refusal = Refusal::before_hours;
    result.text = 8;
  }
  // The filter is given 1 for open and 0 for closed. Only an answer that contradicts the rules
  // changes the result: nonzero wipes the refusal and its text, while 0 closes an open bank as if
  // by an event.
  if (detail::hooked(rules, HookId::economy_bank_open)) {
    const bool open_now = result.refusal == Refusal::none;
    const std::int64_t answer =
        detail::filtered(rules, HookId::economy_bank_open, open_now ? 1 : 0,
                         {state.day_type, state.office_hours, static_cast<std::int64_t>(result.refusal)}, state);
    if (!open_now && answer != 0) {
      result = Opening{};
    } else if (open_now && answer == 0) {
      result.refusal = Refusal::event_closed;
      result.text = 0;
    }
  }
  if (result.refusal == Refusal::none) {
    const std::int64_t rate = detail::filtered(rules, HookId::economy_bank_rate, loan_rate(state, rules.params),
                                               {state.economy_index, state.flag_loan_surcharge ? 1 : 0}, state);
    result.rate = static_cast<std::int32_t>(rate);
    // Not reached on a refusal, so the state then keeps the rate of the last successful opening.
    state.bank_rate = result.rate;
  }
  VLK_LOG_DEBUG("sim", "bank::open refusal={} text={} rate={} (index {} surcharge {})",
                static_cast<unsigned>(result.refusal), result.text, result.rate, state.economy_index,
                state.flag_loan_surcharge);
  return result;
}

std::int32_t loans_total(const GameState& state) noexcept {
  std::uint32_t sum = 0;  // 32-bit like the DOS game's sum
  for (const Loan& loan : state.loan_slots) sum += static_cast<std::uint32_t>(loan.amount);
  return static_cast<std::int32_t>(sum);
}

// Takes a share of this month's aktiva and subtracts the running loans. With a fraction of 2/3,
// aktiva of 900 and loans of 100 the result is 600 - 100 = 500. It turns negative once the loans
// exceed the share.
std::int32_t vanilla_loan_limit(const GameState& state, const RuleOptions& rules) {
  const std::int64_t aktiva = state.aktiva[economy::month_column(state.month)];
  const std::int64_t loans = loans_total(state);
  if (rules.tweak.higher_loan_limit) return economy::sat32(aktiva * rules.tweak.loan_limit_percent / 100 - loans);
  // Multiplying first keeps the division exact to one unit. With a numerator of 2 this holds for
  // aktiva below 1073741823; from there on the division goes first, so the product stays small at
  // the cost of the remainder.
  const std::int64_t a = economy::sat32(aktiva);
  const std::int64_t n = rules.params.bank_limit_numerator;
  const std::int64_t q = rules.params.bank_limit_denominator;
  // Split the product when it could leave 32 bits.
  const std::int64_t limit = a < 2147483647 / std::max<std::int64_t>(n, 1) ? economy::wrap32(n * a) / q
                                                                            : economy::wrap32(n * (a / q));
  return economy::wrap32(limit - loans);
}

std::int32_t loan_limit(const GameState& state, const RuleOptions& rules) {
  const std::int32_t limit = vanilla_loan_limit(state, rules);
  return static_cast<std::int32_t>(detail::filtered(rules, HookId::economy_bank_limit, limit,
                                                    {state.aktiva[economy::month_column(state.month)], loans_total(state)},
                                                    state));
}

// The amount counts in whole hundreds: 12345 at rate 5 for a term of 2 costs 123 * 5 * 2 = 1230.
// Under the interest cap a player with more than bank_rich_cash is quoted 0.
std::int32_t loan_interest(const GameState& state, int amount, int rate, unsigned term, const RuleParams& params) {
  const std::int64_t interest = std::int64_t{rate} * (amount / 100) * std::int64_t{term};
  if (!currency_rules(params.currency).interest_cap) return economy::wrap32(interest);
  if (state.cash > params.bank_rich_cash) return 0;
  return static_cast<std::int32_t>(std::min<std::int64_t>(interest, params.bank_max_interest));
}

LoanOutcome take_loan(GameState& state, int amount, unsigned term, const RuleOptions& rules) {
  VLK_LOG_SCOPE("bank::take_loan", "amount={} term={} rate={} cash={}", amount, term, state.bank_rate, state.cash);
  const RuleParams& p = rules.params;
  const CurrencyRules& money = currency_rules(p.currency);
  const bool rich = state.cash > p.bank_rich_cash;
  // A negative amount is refused like an empty one: it would book a loan that pays the player.
  const bool no_amount = amount <= 0;
  const int slot = free_slot(state);
  LoanOutcome refused;
  refused.slot = -1;
  // Both branches refuse the same loans and differ only in which reason is reported when several
  // apply: wealth comes first without the slot dialog and last with it.
  if (!money.loan_slot_dialog) {
    if (rich)
      refused.result = LoanResult::rich;
    else if (no_amount)
      refused.result = LoanResult::amount_zero;
    else if (slot < 0)
      refused.result = LoanResult::no_slot;
  } else {
    if (no_amount)
      refused.result = LoanResult::amount_zero;
    else if (slot < 0)
      refused.result = LoanResult::no_slot;
    else if (rich)
      refused.result = LoanResult::rich;
  }
  // The credit limit runs the mods' filter, which may keep state: it is asked exactly once per
  // loan that passes the checks above, and never for a log line, so that every log setting plays
  // the same game.
  if (refused.result != LoanResult::ok) {
    VLK_LOG_DEBUG("sim", "bank::take_loan result={} slot={} interest={} big_news={} cash={} loans={}",
                  static_cast<unsigned>(refused.result), -1, 0, false, state.cash, state.loans);
    return refused;
  }
  const std::int32_t limit = loan_limit(state, rules);
  if (limit < amount) {
    refused.result = LoanResult::over_limit;
    VLK_LOG_DEBUG("sim", "bank::take_loan result={} slot={} interest={} big_news={} limit={} cash={} loans={}",
                  static_cast<unsigned>(refused.result), -1, 0, false, limit, state.cash, state.loans);
    return refused;
  }
  LoanOutcome out;
  out.slot = slot;
  // Measured against the credit left before this loan is booked. With a fraction of 1/2 and a
  // limit of 1000, a loan of 501 makes the news and one of 500 does not.
  out.big_loan_news = std::int64_t{p.bank_big_loan_numerator} * limit / p.bank_big_loan_denominator < amount;
  const std::int64_t interest = std::int64_t{state.bank_rate} * (amount / 100) * std::int64_t{term};
  std::int64_t charged = 0;
  if (!money.interest_cap)
    charged = economy::wrap32(interest);
  else if (!rich)
    charged = std::min<std::int64_t>(interest, p.bank_max_interest);
  out.interest = economy::wrap32(charged);
  Loan& loan = state.loan_slots[static_cast<std::size_t>(slot)];
  loan.amount = amount;
  // Due on the same day and month, term years on. That can be 29 February of a year without one,
  // which effective_due deals with.
  loan.due = pack_date(state.year + term, state.month, state.day);
  loan.rate = static_cast<std::uint16_t>(state.bank_rate);
  // The interest is paid up front for the whole term: a loan of 10000 with 1000 interest adds 9000
  // to the cash, yet the full 10000 is collected when it falls due.
  state.cash = economy::cash_sat(state, std::int64_t{amount} - charged);
  state.expense_loan_interest = economy::money_add(state, state.expense_loan_interest, charged);
  state.loans = loans_total(state);
  VLK_LOG_DEBUG("sim", "bank::take_loan result={} slot={} interest={} big_news={} limit={} cash={} loans={}",
                static_cast<unsigned>(out.result), out.slot, out.interest, out.big_loan_news, limit, state.cash,
                state.loans);
  return out;
}

// Closes the gaps left by repaid loans and keeps the order: slots holding A, empty, B become A, B,
// empty.
void compact_loans(GameState& state) noexcept {
  std::size_t next = 0;
  for (std::size_t k = 0; k < state.loan_slots.size(); ++k) {
    if (state.loan_slots[k].amount == 0) continue;
    // A loan already in its place must be skipped, because clearing the source slot after the copy
    // would delete it.
    if (k != next) {
      state.loan_slots[next] = state.loan_slots[k];
      state.loan_slots[k] = Loan{};
    }
    ++next;
  }
  state.loans = loans_total(state);
}

unsigned date_sub_14_days(unsigned packed) noexcept {
  const unsigned year = packed >> 16;
  const unsigned month = (packed >> 8) & 0xFF;
  const unsigned day = packed & 0xFF;
  if (day > 14) return pack_date(year, month, day - 14);
  // The subtraction may wrap below zero in unsigned arithmetic, and adding the month's length
  // brings it back. 5 March in a year with a 28-day February gives 5 - 14 + 28 = 19 February; day
  // 14 gives the last day of the month before.
  if (month >= 2 && month <= 12) return pack_date(year, month - 1, day - 14 + days_in_month(year, month - 1));
  return pack_date(year == 0 ? 0 : year - 1, 12, day - 14 + 31);
}

// A due date of 29 February in a year without that day would never equal today's date. With the
// fix on, it counts as the 28th.
unsigned effective_due(unsigned due, const RuleOptions& rules) noexcept {
  if (!rules.fix.leap_day_loans) return due;
  const unsigned year = due >> 16;
  if ((due & 0xFFFF) == (2u << 8 | 29u) && days_in_month(year, 2) != 29) return pack_date(year, 2, 28);
  return due;
}

// Reminder and repayment both test for the exact day, so this has to run once on each day. A
// second run on the same day would repeat the reminder, but not the repayment, whose slot is empty
// by then.
void process_loans_11h(GameState& state, Events& events, const RuleOptions& rules) {
  VLK_LOG_SCOPE("bank::process_loans_11h", "date={}-{}-{} cash={} loans={}", state.year, state.month, state.day,
                state.cash, state.loans);
  const unsigned today = pack_date(state.year, state.month, state.day);
  for (std::size_t k = 0; k < state.loan_slots.size(); ++k) {
    Loan& loan = state.loan_slots[k];
    if (loan.amount == 0) continue;
    const unsigned due = effective_due(loan.due, rules);
    const auto slot = static_cast<std::int32_t>(k);
    if (today == date_sub_14_days(due)) {
      VLK_LOG_DEBUG("sim", "loan {} due {:#x}: 14-day reminder (amount {})", k, due, loan.amount);
      // The event carries the stored due date, not the one moved to 28 February.
      detail::raise(events, rules, Event{EventKind::loan_reminder, slot, static_cast<std::int32_t>(loan.due)});
    }
    if (today == due) {
      const std::int32_t amount = loan.amount;
      if (state.cash < amount && !rules.fix.no_milestone_marker) state.milestone_level = 17;
      const std::int64_t before = state.cash;
      state.cash = economy::cash_plain(state, -std::int64_t{amount}, rules.fix.saturating_cash);
      VLK_LOG_DEBUG("sim", "loan {} repaid: amount {} cash {} -> {}", k, amount, before, state.cash);
      state.loans = economy::wrap32(std::int64_t{state.loans} - amount);
      detail::raise(events, rules, Event{EventKind::loan_repaid, amount, slot});
      // Cleared in place without moving later loans down, so the slot numbers in the events still
      // match during the loop.
      loan = Loan{};
    }
  }
}

}  // namespace vlk::sim::bank

/*
 * Holds the fixed table of hooks that mods can attach to and the helpers through which the
 * simulation reaches them. A filter runs at once: hooks::run_filter passes a value to the ModHooks
 * object, checks the answer against the table's range and falls back to the given value if the
 * check fails. An event goes one way: post_event turns a simulation event into a hook id, drops it
 * if nobody subscribed, and queues it until take_queue collects the batch. Ids double as table
 * indexes and as bit positions in the subscription mask, so the numbering of HookId ties all these
 * parts together.
 */
#include <vlk/sim/hooks.hpp>

#include <limits>
#include <utility>

#include <vlk/core/log.hpp>

namespace vlk::sim {
namespace {

// Both limits are held in 64 bits because filter results are 64-bit too; a result of 2147483648 is
// therefore seen as one too high instead of being cut first.
constexpr std::int64_t kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr auto F = HookKind::filter;
constexpr auto E = HookKind::event;
using A = std::array<std::string_view, 4>;

// A row's position must equal the numeric value of its HookId, because hook_info and to_string
// index the table directly. Event rows carry 0, 0 as their range, which only matters to filters:
// run_filter with an event id would reject any result except 0.
constexpr std::array<HookInfo, kHookCount> kCatalogue{{
    {HookId::time_hour, "time.hour", E, A{"year", "month", "day", "hour"}, 0, 0},
    {HookId::time_day, "time.day", E, A{"year", "month", "day", "weekday"}, 0, 0},
    {HookId::time_week, "time.week", E, A{"year", "month", "day"}, 0, 0},
    {HookId::time_month, "time.month", E, A{"year", "month"}, 0, 0},
    {HookId::time_fiscal_year, "time.fiscal_year", E, A{"year"}, 0, 0},
    {HookId::time_season, "time.season", E, A{"season"}, 0, 0},
    {HookId::economy_tax_due, "economy.tax.due", F, A{"liabilities", "loans"}, kI32Min, kI32Max},
    {HookId::economy_tax_pay, "economy.tax.pay", F, A{"due", "cash"}, kI32Min, kI32Max},
    {HookId::economy_tax_paid, "economy.tax_paid", E, A{"amount"}, 0, 0},
    {HookId::economy_bank_open, "economy.bank.open", F, A{"day_type", "office_hours", "refusal"}, 0, 1},
    {HookId::economy_bank_rate, "economy.bank.rate", F, A{"economy_index", "surcharge"}, 0, 99},
    {HookId::economy_bank_limit, "economy.bank.limit", F, A{"aktiva", "loans"}, kI32Min, kI32Max},
    {HookId::economy_loan_taken, "economy.loan_taken", E, A{"slot", "amount", "interest"}, 0, 0},
    {HookId::economy_loan_repaid, "economy.loan_repaid", E, A{"slot", "amount"}, 0, 0},
    {HookId::economy_loan_reminder, "economy.loan_reminder", E, A{"slot", "due"}, 0, 0},
    {HookId::economy_deposit_interest, "economy.deposit_interest", F, A{"min_cash"}, kI32Min, kI32Max},
    {HookId::economy_dividend_rate, "economy.dividend_rate", F, A{"company", "price", "last_price"}, 0, 100},
    {HookId::economy_interest_paid, "economy.interest_paid", E, A{"amount"}, 0, 0},
    {HookId::economy_dividends_paid, "economy.dividends_paid", E, A{"amount"}, 0, 0},
    {HookId::economy_annual_report, "economy.annual_report", E, A{"profit", "text"}, 0, 0},
    {HookId::economy_milestone, "economy.milestone", E, A{"billions"}, 0, 0},
    {HookId::economy_monthly_result, "economy.monthly_result", F, A{"subsidiary", "turnover"}, kI32Min, kI32Max},
    {HookId::game_end_check, "game.end_check", F, A{"cash", "year_overflow"}, 0, 2},
    {HookId::game_won, "game.won", E, A{"cash"}, 0, 0},
    {HookId::game_lost, "game.lost", E, A{"cash", "reason"}, 0, 0},
    {HookId::vehicle_revenue, "vehicle.revenue", F, A{"slot", "station", "load"}, 0, 999999999},
    {HookId::vehicle_running_cost, "vehicle.running_cost", F, A{"slot", "cars"}, 0, 999999999},
    {HookId::vehicle_arrived, "vehicle.arrived", E, A{"slot", "station", "unloaded", "revenue"}, 0, 0},
    {HookId::vehicle_departed, "vehicle.departed", E, A{"slot", "station", "load"}, 0, 0},
    {HookId::vehicle_blocked, "vehicle.blocked", E, A{"slot"}, 0, 0},
    {HookId::vehicle_bought, "vehicle.bought", E, A{"slot", "model", "price"}, 0, 0},
    {HookId::vehicle_sold, "vehicle.sold", E, A{"slot", "price"}, 0, 0},
    {HookId::construction_built, "construction.built", E, A{"command", "x", "y", "cost"}, 0, 0},
    {HookId::construction_removed, "construction.removed", E, A{"command", "x", "y", "cost"}, 0, 0},
    {HookId::city_grew, "city.grew", E, A{"x", "y", "level", "building"}, 0, 0},
    {HookId::market_prices, "market.prices", F, A{"company", "old_price"}, 0, 65535},
    {HookId::market_weekly, "market.weekly", E, A{}, 0, 0},
    {HookId::market_broker_event, "market.broker_event", E, A{"text"}, 0, 0},
    {HookId::news_fire, "news.fire", F, A{"news"}, 0, 149},
    {HookId::news_fired, "news.fired", E, A{"news"}, 0, 0},
    {HookId::mod_event, "mod.event", E, A{}, 0, 0},
    {HookId::construction_price, "construction.price", F, A{"tool", "cells", "level", "remove"}, 0, 999999999},
}};

// The one is widened before the shift, since a 32-bit one could not reach ids from 32 up. An id of
// 64 or more would make the shift undefined, so both callers compare the id with kHookCount first,
// and this scheme has room for 64 hooks at most.
constexpr std::uint64_t bit(HookId id) noexcept { return std::uint64_t{1} << static_cast<unsigned>(id); }

}  // namespace

// One bit per hook means that subscriptions are not counted: after two calls with on = true, a
// single call with false ends the subscription. An id outside the table is ignored without a
// report.
void ModHooks::subscribe(HookId id, bool on) noexcept {
  if (static_cast<std::size_t>(id) >= kHookCount) return;
  if (on)
    mask_ |= bit(id);
  else
    mask_ &= ~bit(id);
}

// The range test stands first so that && skips bit() for an id that is too large; such an id
// counts as not subscribed.
bool ModHooks::subscribed(HookId id) const noexcept {
  return static_cast<std::size_t>(id) < kHookCount && (mask_ & bit(id)) != 0;
}

// Events that arrive while muted_ is above zero are lost, not held back for later.
void ModHooks::queue(HookEvent event) {
  if (muted_ > 0) return;
  queue_.push_back(std::move(event));
}

// Swapping with an empty vector hands over the whole batch and leaves the queue empty. Events
// queued while the caller works through the batch go into the next one and cannot invalidate its
// iterators.
std::vector<HookEvent> ModHooks::take_queue() {
  std::vector<HookEvent> out;
  out.swap(queue_);
  return out;
}

std::vector<ModMessage> ModHooks::take_messages() {
  std::vector<ModMessage> out;
  out.swap(messages_);
  return out;
}

std::span<const HookInfo> hook_catalogue() noexcept { return kCatalogue; }

// An id outside the table yields row 0, so the reference can be used for every value of id.
// to_string answers the same case with "?" instead.
const HookInfo& hook_info(HookId id) noexcept {
  const auto index = static_cast<std::size_t>(id);
  return kCatalogue[index < kHookCount ? index : 0];
}

// The name must match exactly, including case. The pointer refers to the static table and stays
// valid for the whole run; an unknown name gives nullptr.
const HookInfo* find_hook(std::string_view name) noexcept {
  for (const HookInfo& info : kCatalogue)
    if (info.name == name) return &info;
  return nullptr;
}

std::string_view to_string(HookId id) noexcept {
  const auto index = static_cast<std::size_t>(id);
  return index < kHookCount ? kCatalogue[index].name : std::string_view("?");
}

namespace hooks {

std::int64_t run_filter(ModHooks& hooks, HookId id, std::int64_t value, std::initializer_list<std::int64_t> args,
                        const GameState& state) {
  const HookInfo& info = hook_info(id);
  // The span only borrows the caller's argument list, which lives until the full call expression
  // ends. Both filter calls below may read it, but it must not be kept for later.
  const std::span<const std::int64_t> list(args.begin(), args.size());
  const std::int64_t r = hooks.run_filter(id, value, list, state);
  // The bounds are inclusive, and a result outside them is discarded, not clamped: if
  // economy.bank.rate (0..99) returns 120, the caller gets the value it passed in, not 99.
  if (r < info.min || r > info.max) {
    VLK_LOG_ERROR("mods", "filter {}: result {} outside [{}, {}] (vanilla {}); the vanilla value is used", info.name,
                  r, info.min, info.max, value);
    return value;
  }
  // In this mode the filter runs again with the same inputs, which exposes one that depends on its
  // own state or on chance. r2 needs no range check, since it has to equal r, which already
  // passed.
  if (hooks.verify_filters()) {
    const std::int64_t r2 = hooks.run_filter(id, value, list, state);
    if (r2 != r) {
      VLK_LOG_ERROR("mods", "filter {} is not pure: two calls with value {} returned {} and {}; the vanilla value is used",
                    info.name, value, r, r2);
      return value;
    }
  }
  if (r == value) return value;
  VLK_LOG_DEBUG("mods", "filter {}: {} -> {} ({}-{}-{} {}:{:03})", info.name, value, r, state.year, state.month, state.day,
                state.hour, state.sub_tick);
  return r;
}

// Arguments beyond the capacity of event.args are dropped, and places without an argument keep
// what a new HookEvent holds. Subscription is not tested here, so post_event does that before it
// calls.
void queue_event(ModHooks& hooks, HookId id, std::initializer_list<std::int64_t> args) {
  HookEvent event;
  event.id = id;
  std::size_t i = 0;
  for (const std::int64_t v : args) {
    if (i == event.args.size()) break;
    event.args[i++] = v;
  }
  hooks.queue(std::move(event));
}

// An empty result means that the event kind has no hook, and post_event then drops it. A kind
// added here also needs a look at the argument order in post_event.
std::optional<HookId> hook_of(EventKind kind) noexcept {
  switch (kind) {
    case EventKind::loan_reminder: return HookId::economy_loan_reminder;
    case EventKind::loan_repaid: return HookId::economy_loan_repaid;
    case EventKind::tax_paid: return HookId::economy_tax_paid;
    case EventKind::interest_paid: return HookId::economy_interest_paid;
    case EventKind::dividends_paid: return HookId::economy_dividends_paid;
    case EventKind::annual_report: return HookId::economy_annual_report;
    case EventKind::milestone: return HookId::economy_milestone;
    case EventKind::transport_news: return HookId::vehicle_blocked;
    case EventKind::news: return HookId::news_fired;
    case EventKind::market_message: return HookId::market_broker_event;
    default: return std::nullopt;
  }
}

void post_event(ModHooks& hooks, const Event& event) {
  const std::optional<HookId> id = hook_of(event.kind);
  if (!id || !hooks.subscribed(*id)) return;
  // The order of a and b in an event does not always follow the argument names in kCatalogue, so
  // some kinds are rearranged. economy.loan_repaid names slot, then amount: an event with a = 5000
  // and b = 2 is queued as 2, 5000.
  switch (event.kind) {
    case EventKind::transport_news: queue_event(hooks, *id, {event.b}); break;
    case EventKind::news: queue_event(hooks, *id, {event.a}); break;
    case EventKind::loan_repaid: queue_event(hooks, *id, {event.b, event.a}); break;
    // Both fields are passed even where the table names one argument, as for economy.tax_paid.
    default: queue_event(hooks, *id, {event.a, event.b}); break;
  }
}

}  // namespace hooks
}  // namespace vlk::sim

/*
 * Checks the hook catalogue, the event queue, the subscription mask, the guarded filter call and
 * the mapping from game events to hooks. ScriptedHooks stands in for the mods: it returns prepared
 * filter answers and records the calls it gets. Subscription is looked at when a game event is
 * posted, whereas queue_event puts an event in the queue without it, unless a Mute is alive. A
 * filter's answer counts only if it lies in the range given by its catalogue row; otherwise the
 * caller keeps the value it passed in.
 */
#include <gtest/gtest.h>

#include <set>

#include <vlk/sim/hooks.hpp>
#include <vlk/testing/support.hpp>

#include "scripted_hooks.hpp"

namespace vlk::sim {
namespace {

using FakeHooks = testing::ScriptedHooks;

TEST(SimHooks, CatalogueHas42NamedRowsInIdOrder) {
  const auto catalogue = hook_catalogue();
  ASSERT_EQ(catalogue.size(), 42u);
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    // A row's position must equal its hook id, so a new hook has to be added at the same place in
    // both the enum and the catalogue.
    EXPECT_EQ(static_cast<std::size_t>(catalogue[i].id), i);
    names.insert(catalogue[i].name);
    if (catalogue[i].kind == HookKind::event) {
      EXPECT_EQ(catalogue[i].min, 0);
      EXPECT_EQ(catalogue[i].max, 0);
    }
  }
  // The set drops duplicates, so 42 entries mean that no two hooks share a name.
  EXPECT_EQ(names.size(), 42u);
  EXPECT_EQ(hook_info(HookId::economy_bank_rate).max, 99);
  EXPECT_EQ(hook_info(HookId::economy_tax_due).min, -2147483648LL);
  EXPECT_EQ(hook_info(HookId::construction_price).args[3], "remove");
  EXPECT_EQ(to_string(HookId::time_hour), "time.hour");
  // Ids run from 0 to 41, so 42 is the first one without a row and yields "?" instead of a name.
  EXPECT_EQ(to_string(static_cast<HookId>(42)), "?");
}

TEST(SimHooks, FindHookMatchesExactNames) {
  const HookInfo* tax = find_hook("economy.tax.due");
  ASSERT_NE(tax, nullptr);
  EXPECT_EQ(tax->id, HookId::economy_tax_due);
  EXPECT_EQ(find_hook("economy.tax_due"), nullptr);
  EXPECT_EQ(find_hook("Economy.tax.due"), nullptr);
  EXPECT_EQ(find_hook(""), nullptr);
}

TEST(SimHooks, QueueKeepsFourArgumentsAndHonoursNestedMutes) {
  FakeHooks hooks;
  // The fifth argument is cut off, since an event holds four; the shorter list further down is
  // filled up with zeros.
  hooks::queue_event(hooks, HookId::vehicle_arrived, {1, 2, 3, 4, 5});
  ASSERT_EQ(hooks.queued().size(), 1u);
  EXPECT_EQ(hooks.queued()[0].args, (std::array<std::int64_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(hooks.queued()[0].depth, 0u);
  hooks::queue_event(hooks, HookId::time_season, {2});
  EXPECT_EQ(hooks.queued()[1].args, (std::array<std::int64_t, 4>{2, 0, 0, 0}));
  {
    ModHooks::Mute outer(&hooks);
    {
      ModHooks::Mute inner(&hooks);
      hooks::queue_event(hooks, HookId::time_hour, {});
    }
    // The inner guard is gone but the outer one still mutes, so mutes have to be counted and not
    // just switched on and off. The direct queue call is held back as well.
    hooks.queue(HookEvent{});
    EXPECT_EQ(hooks.queued().size(), 2u);
  }
  hooks::queue_event(hooks, HookId::time_hour, {});
  EXPECT_EQ(hooks.queued().size(), 3u);
  ModHooks::Mute none(nullptr);  // a null guard is harmless
  const auto taken = hooks.take_queue();
  EXPECT_EQ(taken.size(), 3u);
  EXPECT_FALSE(hooks.pending());
}

TEST(SimHooks, SubscriptionMask) {
  FakeHooks hooks;
  hooks.subscribe(HookId::construction_price, true);
  hooks.subscribe(HookId::time_hour, true);
  // Each hook owns the bit of its id: construction_price is 41 and time_hour is 0. The 42 ids fit
  // into one 64-bit mask.
  EXPECT_EQ(hooks.mask(), (1ULL << 41) | 1ULL);
  hooks.subscribe(HookId::time_hour, false);
  EXPECT_FALSE(hooks.subscribed(HookId::time_hour));
  EXPECT_TRUE(hooks.subscribed(HookId::construction_price));
}

TEST(SimHooks, GuardedFilterRefusesOutOfRangeAndImpureAnswers) {
  const GameState state;
  {
    FakeHooks hooks;
    // 150 lies above the maximum of 99, so the filter falls back to the 9 passed in; it does not
    // clamp to 99.
    hooks.answers = {150};
    vlk::testing::LogCapture watch;
    EXPECT_EQ(hooks::run_filter(hooks, HookId::economy_bank_rate, 9, {100, 0}, state), 9);
    EXPECT_EQ(watch.count("filter economy.bank.rate: result 150 outside [0, 99] (vanilla 9); the vanilla value is used"), 1u);
    EXPECT_EQ(hooks.last_args, (std::vector<std::int64_t>{100, 0}));
  }
  {
    FakeHooks hooks;
    hooks.answers = {12};
    EXPECT_EQ(hooks::run_filter(hooks, HookId::economy_bank_rate, 9, {100, 0}, state), 12);
    EXPECT_EQ(hooks.calls, 1u);
  }
  {
    FakeHooks hooks;
    // With verification on, the filter is called twice with the same input. The answers 12 and 13
    // are both in range, but as they differ neither is used.
    hooks.set_verify_filters(true);
    hooks.answers = {12, 13};
    vlk::testing::LogCapture watch;
    EXPECT_EQ(hooks::run_filter(hooks, HookId::economy_bank_rate, 9, {}, state), 9);
    EXPECT_EQ(watch.count("filter economy.bank.rate is not pure: two calls with value 9 returned 12 and 13"), 1u);
  }
  {
    FakeHooks hooks;
    hooks.set_verify_filters(true);
    hooks.answers = {12, 12};
    EXPECT_EQ(hooks::run_filter(hooks, HookId::economy_bank_rate, 9, {}, state), 12);
    // The second call is the price of verification; the unverified case above makes do with one.
    EXPECT_EQ(hooks.calls, 2u);
  }
}

TEST(SimHooks, PostEventMapsGameEventsToHooks) {
  struct Case {
    EventKind kind;
    std::optional<HookId> hook;
    std::array<std::int64_t, 4> args;
  };
  const Case cases[] = {
      {EventKind::loan_repaid, HookId::economy_loan_repaid, {3, 1000, 0, 0}},
      {EventKind::loan_reminder, HookId::economy_loan_reminder, {1000, 3, 0, 0}},
      {EventKind::transport_news, HookId::vehicle_blocked, {3, 0, 0, 0}},
      {EventKind::news, HookId::news_fired, {1000, 0, 0, 0}},
      {EventKind::market_message, HookId::market_broker_event, {1000, 3, 0, 0}},
      {EventKind::annual_report, HookId::economy_annual_report, {1000, 3, 0, 0}},
      {EventKind::season_changed, std::nullopt, {}},
      {EventKind::game_lost, std::nullopt, {}},
      {EventKind::holiday_greeting, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    FakeHooks hooks;
    // Subscribing to all hooks leaves a missing mapping as the one reason for an empty queue in
    // the cases without a hook.
    for (std::size_t id = 0; id < kHookCount; ++id) hooks.subscribe(static_cast<HookId>(id), true);
    EXPECT_EQ(hooks::hook_of(c.kind), c.hook);
    // Every case posts the same 1000 and 3, so the expected arguments show the order for each
    // kind: loan_repaid swaps them to {3, 1000}, while transport_news passes on just the 3 and
    // news just the 1000.
    hooks::post_event(hooks, Event{c.kind, 1000, 3});
    if (!c.hook) {
      EXPECT_FALSE(hooks.pending()) << static_cast<int>(c.kind);
      continue;
    }
    ASSERT_EQ(hooks.queued().size(), 1u);
    EXPECT_EQ(hooks.queued()[0].id, *c.hook);
    EXPECT_EQ(hooks.queued()[0].args, c.args) << static_cast<int>(c.kind);
  }
  // With no subscription the posted event is discarded at once and never reaches the queue.
  FakeHooks unsubscribed;
  hooks::post_event(unsubscribed, Event{EventKind::tax_paid, 5, 0});
  EXPECT_FALSE(unsubscribed.pending());
}

}  // namespace
}  // namespace vlk::sim

/*
 * Checks how effects returned by mod handlers are applied and how a flush works through the event
 * queue. The HookEffects tests pass lists straight to apply_effects, which checks a whole list
 * before it changes anything and gives a refusal text if one entry is bad. The HookFlush tests
 * queue events, let a scripted handler commit such lists and then flush. Emitted events, and
 * events that the effects cause, join the same queue one level deeper, until the depth limit of 8
 * or the cap of 4096 events stops them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vlk/sim/city/news.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/hooks.hpp>
#include <vlk/sim/rule_options.hpp>

#include <vlk/testing/support.hpp>

#include "log_setting.hpp"
#include "scripted_hooks.hpp"

namespace vlk::sim {
namespace {

using fixtures::Town;

// The fourth argument stays 0. The name serves as the event name of an emit and as the text key of
// a message.
Effect effect(EffectKind kind, std::int64_t a0 = 0, std::int64_t a1 = 0, std::int64_t a2 = 0, std::string name = {}) {
  Effect e;
  e.kind = kind;
  e.args = {a0, a1, a2, 0};
  e.name = std::move(name);
  return e;
}
// Kind 0 is income and 1 is expense; the amount itself is not negative, so the direction comes
// from the kind alone.
Effect book(std::int64_t category, std::int64_t kind, std::int64_t amount) {
  return effect(EffectKind::book, category, kind, amount);
}
Effect emit(std::string name, std::int64_t a0 = 0) { return effect(EffectKind::emit, a0, 0, 0, std::move(name)); }
Effect message(std::string key) { return effect(EffectKind::message, 0, 0, 0, std::move(key)); }

// A town with two growth sites (station 3, bus stop 0), a quiet news memory (news 8 always fires)
// and an outbox, and the game's parts as effect targets.
struct EffectGame : Town {
  RuleOptions rules;
  std::vector<ModMessage> outbox;
  std::vector<HookEvent> emitted;
  // Holds the addresses of this object's own net, city and outbox. A copied EffectGame would still
  // apply its effects to the original's parts.
  EffectTargets targets;

  EffectGame() {
    city.state.news.mem.assign(city::News::kMemBytes, 0);
    // Sites below 60 are stations and the rest are bus stops, counted from 60. Their budgets of
    // 100 and 200 are the starting values for the growth_budget cases.
    site(3, {40, 40}, 3, 100);
    site(60, {50, 50}, 3, 200);
    targets = EffectTargets{&net, &city, &outbox};
  }

  // apply_effects as the mod `m` at `depth`; the refusal text, empty when applied.
  std::string apply(const std::vector<Effect>& effects, unsigned depth = 0) {
    std::string error;
    const bool ok = hooks::apply_effects(state, rules, "m", effects, depth, emitted, error, targets);
    // Ties the two results together on each call: true comes with an empty text, false with a
    // reason. Callers therefore need to compare just the text.
    EXPECT_EQ(ok, error.empty()) << error;
    return error;
  }
};

TEST(HookEffects, ListLimitsRefuseTheWholeList) {
  struct Case {
    std::vector<Effect> effects;
    std::string error;
  };
  const std::vector<Effect> books256(256, book(0, 0, 1));
  std::vector<Effect> books257 = books256;
  books257.push_back(book(0, 0, 1));
  // The booking goes in front of the surplus emits, so a list applied entry by entry up to the
  // limit would show up as changed cash.
  std::vector<Effect> emits17(17, emit("m.go"));
  emits17.insert(emits17.begin(), book(0, 0, 5));
  std::vector<Effect> messages5(5, message("k"));
  messages5.insert(messages5.begin(), book(0, 1, 5));
  // Sits exactly on both smaller limits: 1 booking, 16 emits and 4 messages make 21 effects, well
  // under 256.
  std::vector<Effect> fine{book(0, 0, 5)};
  for (int i = 0; i < 16; ++i) fine.push_back(emit("m.go"));
  for (int i = 0; i < 4; ++i) fine.push_back(message("k"));
  const Case cases[] = {
      {{}, ""},
      {books256, ""},
      {books257, "257 effects in one handler call, at most 256"},
      {emits17, "17 emits in one handler call, at most 16"},
      {messages5, "5 messages in one handler call, at most 4"},
      {fine, ""},
  };
  for (const Case& c : cases) {
    EffectGame g;
    const GameState before = g.state;
    EXPECT_EQ(g.apply(c.effects), c.error);
    if (c.error.empty()) continue;
    EXPECT_EQ(g.state, before) << c.error;
    EXPECT_TRUE(g.emitted.empty());
    EXPECT_TRUE(g.outbox.empty());
  }
  // The loop stops early for accepted lists, so this shows that a full list is really applied: 256
  // incomes of 1 raise cash by 256.
  EffectGame g;
  const std::int64_t cash = g.state.cash;
  EXPECT_EQ(g.apply(books256), "");
  EXPECT_EQ(g.state.cash, cash + 256);
}

TEST(HookEffects, EachEffectIsCheckedBeforeAnyIsApplied) {
  struct Case {
    Effect effect;
    unsigned depth;
    std::string error;
  };
  // Most limits appear as a pair, the last accepted value and the first refused one. An emit at
  // depth 7 makes an event of depth 8 and passes, while one at depth 8 is refused. The 128
  // characters include the "m." prefix, so 126 letters fit and 127 do not. Site 61 is bus stop 1,
  // which the fixture never sets up.
  const Case cases[] = {
      {book(0, 0, 0), 0, ""},
      {book(2, 1, 999'999'999), 0, ""},
      {book(3, 0, 1), 0, "book: category 3 not 0..2"},
      {book(-1, 0, 1), 0, "book: category -1 not 0..2"},
      {book(0, 2, 1), 0, "book: kind 2 not 0 (income) / 1 (expense)"},
      {book(0, 0, 1'000'000'000), 0, "book: amount 1000000000 outside 0..999999999"},
      {book(0, 0, -1), 0, "book: amount -1 outside 0..999999999"},
      {effect(EffectKind::set_economy_index, 2147483647), 0, ""},
      {effect(EffectKind::set_economy_index, 2147483648), 0, "set_economy_index: 2147483648 not an i32"},
      {effect(EffectKind::set_bank_closed, 2), 0, "set_bank_closed: 2 not 0 / 1"},
      {emit("m.x"), 0, ""},
      {emit("m.x"), 7, ""},
      {emit("m.x"), 8, "emit: 'm.x' exceeds the emit depth 8 of one flush; dropped"},
      {emit("m."), 0, "emit: event name 'm.' must be 'm.<name>' (at most 128 characters)"},
      {emit("mx.a"), 0, "emit: event name 'mx.a' must be 'm.<name>' (at most 128 characters)"},
      {emit("m.\x01"), 0, ""},
      {emit("n.\x01"), 0, "emit: event name 'n.\\x01' must be 'm.<name>' (at most 128 characters)"},
      {emit("m." + std::string(126, 'a')), 0, ""},
      {emit("m." + std::string(127, 'a')), 0,
       "emit: event name 'm." + std::string(127, 'a') + "' must be 'm.<name>' (at most 128 characters)"},
      {message(std::string(64, 'k')), 0, ""},
      {message(""), 0, "message: text key '' must have 1..64 characters"},
      {message(std::string(65, 'k')), 0, "message: text key '" + std::string(65, 'k') + "' must have 1..64 characters"},
      {effect(EffectKind::news_fire, 149), 0, ""},
      {effect(EffectKind::news_fire, 0), 0, "news_fire: news id 0 outside 1..149"},
      {effect(EffectKind::news_fire, 150), 0, "news_fire: news id 150 outside 1..149"},
      {effect(EffectKind::growth_budget, 3, -30000), 0, ""},
      {effect(EffectKind::growth_budget, 100, 1), 0, "growth_budget: site 100 outside 0..99"},
      {effect(EffectKind::growth_budget, -1, 1), 0, "growth_budget: site -1 outside 0..99"},
      {effect(EffectKind::growth_budget, 3, 30001), 0, "growth_budget: amount 30001 outside -30000..30000"},
      {effect(EffectKind::growth_budget, 4, 1), 0, "growth_budget: site 4 has no station"},
      {effect(EffectKind::growth_budget, 61, 1), 0, "growth_budget: site 61 has no bus stop"},
      {effect(static_cast<EffectKind>(7)), 0, "unknown effect kind 7"},
  };
  for (const Case& c : cases) {
    EffectGame g;
    const GameState before = g.state;
    const std::uint16_t budget = g.budget(3);
    // A valid booking ahead of the checked effect is applied only with it.
    EXPECT_EQ(g.apply({book(0, 0, 7), c.effect}, c.depth), c.error);
    // Unequal is enough here because the accepted cases differ in their sum: the leading booking
    // adds 7, but the case with an expense of 999999999 ends far below the start.
    if (c.error.empty()) {
      EXPECT_NE(g.state.cash, before.cash);
      continue;
    }
    EXPECT_EQ(g.state, before) << c.error;
    EXPECT_EQ(g.budget(3), budget);
    EXPECT_TRUE(g.emitted.empty());
    EXPECT_EQ(g.city.state.counters.news, 0u);
  }
}

TEST(HookEffects, MissingTargetsRefuseTheirEffects) {
  EffectGame g;
  // Drops the network, city and outbox pointers, so an effect that needs one of them meets a null
  // target.
  g.targets = EffectTargets{};
  EXPECT_EQ(g.apply({effect(EffectKind::news_fire, 8)}), "news_fire: no city model attached");
  EXPECT_EQ(g.apply({effect(EffectKind::growth_budget, 3, 1)}), "growth_budget: no transport network attached");
  // Without an outbox a message is logged and dropped, not refused.
  EXPECT_EQ(g.apply({message("hello"), book(0, 0, 1)}), "");
  EXPECT_TRUE(g.outbox.empty());
}

TEST(HookEffects, AppliedEffectsChangeTheGame) {
  EffectGame g;
  g.state.economy_index = 100;
  const std::int64_t cash = g.state.cash;
  // Applied at depth 3, so the emitted event carries depth 4. The bookings give 500 - 200 = 300,
  // and the index 2147483647 passes the check as a valid i32 but is then held to index_max.
  EXPECT_EQ(g.apply({book(1, 0, 500), book(2, 1, 200), effect(EffectKind::set_economy_index, 2147483647),
                     effect(EffectKind::set_bank_closed, 1), emit("m.a", 4), message("hi"),
                     effect(EffectKind::news_fire, 8), effect(EffectKind::growth_budget, 60, 30000),
                     effect(EffectKind::growth_budget, 3, -500)},
                    3),
            "");
  EXPECT_EQ(g.state.cash, cash + 300);
  EXPECT_EQ(g.state.economy_index, g.rules.params.index_max);
  EXPECT_TRUE(g.state.flag_bank_closed);
  ASSERT_EQ(g.emitted.size(), 1u);
  EXPECT_EQ(g.emitted[0].id, HookId::mod_event);
  EXPECT_EQ(g.emitted[0].name, "m.a");
  EXPECT_EQ(g.emitted[0].args[0], 4);
  EXPECT_EQ(g.emitted[0].depth, 4u);
  EXPECT_EQ(g.outbox, (std::vector<ModMessage>{{"m", "hi", {}}}));
  EXPECT_EQ(g.city.state.counters.news, 1u);
  EXPECT_EQ(g.budget(60), 30000);  // 200 + 30000 stops at the bound
  EXPECT_EQ(g.budget(3), 0);       // 100 - 500 stops at 0

  // The lower side works the same way: -7 is accepted and stored as index_min.
  EXPECT_EQ(g.apply({effect(EffectKind::set_economy_index, -7), effect(EffectKind::set_bank_closed, 0)}), "");
  EXPECT_EQ(g.state.economy_index, g.rules.params.index_min);
  EXPECT_FALSE(g.state.flag_bank_closed);
}

TEST(HookEffects, WaitingMessageBeyond32IsDroppedWithWarning) {
  EffectGame g;
  // One call may carry at most 4 messages, so the outbox is filled in steps: 7 * 4 = 28, then 3
  // more make 31. Just one place is left for the two messages of the last call.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(g.apply({message("a"), message("b"), message("c"), message("d")}), "");
  EXPECT_EQ(g.apply({message("m29"), message("m30"), message("m31")}), "");
  vlk::testing::LogCapture log;
  // A full outbox is no reason to refuse: m33 is dropped with a warning, yet the call still
  // reports success.
  EXPECT_EQ(g.apply({message("m32"), message("m33"), book(0, 0, 1)}), "");
  ASSERT_EQ(g.outbox.size(), 32u);
  EXPECT_EQ(g.outbox.back().key, "m32");
  EXPECT_EQ(log.count("effect by m: message 'm33' dropped: 32 messages already wait for the player"), 1u);
}

// A flush over the effect game with scripted mods.
struct FlushGame : EffectGame {
  testing::ScriptedHooks hooks;
  FlushGame() {
    // Both rule sets point at the one hooks member, so events raised through either end up in the
    // queue that flush() empties. The pointers also tie this object to its address.
    rules.hooks = &hooks;
    net.rules.hooks = &hooks;
    targets.messages = nullptr;  // the hooks' own outbox
  }
  std::size_t flush() { return hooks::flush(hooks, state, rules, targets); }
};

TEST(HookFlush, EventsRunBreadthFirstWithTheirDepth) {
  FlushGame g;
  hooks::queue_event(g.hooks, HookId::time_hour, {1, 2, 3, 4});
  hooks::queue_event(g.hooks, HookId::time_day, {1});
  g.hooks.on_event = [&](const HookEvent& e, const GameState&, EffectSink& sink) {
    if (e.id == HookId::time_hour) g.hooks.commit(sink, "m", {emit("m.a"), emit("m.b"), message("seen")});
    // m.a runs before m.b, but the m.c it emits goes to the back of the queue and is handled after
    // m.b. That makes 5 events: two queued, two emitted at depth 1 and one at depth 2.
    if (e.name == "m.a") g.hooks.commit(sink, "m", {emit("m.c")});
  };
  EXPECT_EQ(g.flush(), 5u);
  std::vector<std::string> order;
  std::vector<unsigned> depths;
  for (const HookEvent& e : g.hooks.seen) {
    order.push_back(e.name.empty() ? std::string(to_string(e.id)) : e.name);
    depths.push_back(e.depth);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"time.hour", "time.day", "m.a", "m.b", "m.c"}));
  EXPECT_EQ(depths, (std::vector<unsigned>{0, 0, 1, 1, 2}));
  EXPECT_FALSE(g.hooks.pending());
  EXPECT_EQ(g.hooks.take_messages(), (std::vector<ModMessage>{{"m", "seen", {}}}));
}

TEST(HookFlush, EmitDepthStopsAChainAtDepth8) {
  FlushGame g;
  hooks::queue_event(g.hooks, HookId::time_hour, {});
  // The handler answers each event without a condition, so nothing but the depth limit ends the
  // chain. The booking beside the emit counts the accepted lists.
  g.hooks.on_event = [&](const HookEvent&, const GameState&, EffectSink& sink) {
    g.hooks.commit(sink, "m", {emit("m.again"), book(0, 0, 1)});
  };
  const std::int64_t cash = g.state.cash;
  EXPECT_EQ(g.flush(), 9u);  // depths 0..8
  EXPECT_EQ(g.hooks.seen.back().depth, 8u);
  EXPECT_EQ(g.hooks.refusals, (std::vector<std::string>{"emit: 'm.again' exceeds the emit depth 8 of one flush; dropped"}));
  EXPECT_EQ(g.state.cash, cash + 8);  // the refused list at depth 8 booked nothing
}

TEST(HookFlush, EndlessEmitterStopsAt4096EventsWithOneErrorLine) {
  FlushGame g;
  hooks::queue_event(g.hooks, HookId::time_hour, {});
  g.hooks.on_event = [&](const HookEvent& e, const GameState&, EffectSink& sink) {
    // A wide tree: 16 emits per event, four levels deep, far beyond the cap.
    if (e.depth < 4) g.hooks.commit(sink, "m", std::vector<Effect>(16, emit("m.wide")));
  };
  const testing::LogSetting quiet("info", log::Level::info);  // no line per emit
  vlk::testing::LogCapture log;
  EXPECT_EQ(g.flush(), hooks::kMaxFlushEvents);
  EXPECT_EQ(log.count("flush: mod event 'm.wide' and later emits dropped: 4096 events in one flush"), 1u);
  // The shorter text would also match a line that names another event, so this proves that the
  // whole flush logs the drop once.
  EXPECT_EQ(log.count("and later emits dropped"), 1u);
  // Every handled event emitted 16; all but the 4095 that found room were dropped and counted.
  EXPECT_EQ(g.hooks.dropped_events(), 16u * hooks::kMaxFlushEvents - (hooks::kMaxFlushEvents - 1));
  EXPECT_TRUE(g.hooks.refusals.empty());
}

TEST(HookFlush, CausedEventsCountAsOneLevelDeeper) {
  // A handler that answers every fired news by firing news 8 again: the news.fired events the
  // simulation raises are handled in the same flush, one level deeper each, until the depth limit.
  FlushGame g;
  g.hooks.subscribe(HookId::news_fired, true);
  // Fires the first news outside a flush, so its event waits in the queue at depth 0. Without the
  // subscription above nothing would be queued and the flush would have no work.
  ASSERT_EQ(city::news_event(g.city, g.state, 8), 8);
  ASSERT_EQ(g.hooks.queued().size(), 1u);
  g.hooks.on_event = [&](const HookEvent& e, const GameState&, EffectSink& sink) {
    // The news is listed before the emit, yet the expected order has m.after ahead of the caused
    // event: a list's own emits are queued first.
    if (e.id == HookId::news_fired) g.hooks.commit(sink, "m", {effect(EffectKind::news_fire, 8), emit("m.after")});
  };
  vlk::testing::LogCapture log;
  const std::size_t handled = g.flush();
  EXPECT_TRUE(g.hooks.refusals.size() == 1u && g.hooks.refusals[0].starts_with("emit: 'm.after' exceeds"));
  // Per news.fired at depths 0..7: the emit and the caused news.fired; at depth 8 the list is refused.
  std::vector<std::string> firsts;
  for (std::size_t i = 0; i < 5; ++i) firsts.push_back(g.hooks.seen[i].name.empty() ? "fired" : g.hooks.seen[i].name);
  EXPECT_EQ(firsts, (std::vector<std::string>{"fired", "m.after", "fired", "m.after", "fired"}));
  // The first event plus two for each of the depths 0 to 7: 1 + 8 * 2 = 17. At depth 8 the emit is
  // too deep, and as a list is refused whole, its news does not fire either.
  EXPECT_EQ(handled, 17u);
  EXPECT_EQ(g.hooks.seen.back().depth, 8u);
  EXPECT_FALSE(g.hooks.pending());
  EXPECT_EQ(log.count("caused at depth"), 0u);  // the depth-8 list was refused: nothing was caused
}

TEST(HookFlush, CausedEventsCountTowardsTheCap) {
  FlushGame g;
  g.hooks.subscribe(HookId::news_fired, true);
  ASSERT_EQ(city::news_event(g.city, g.state, 8), 8);
  g.hooks.on_event = [&](const HookEvent& e, const GameState&, EffectSink& sink) {
    // The first event fires 256 news, and each of the 256 events these cause fires 256 more.
    // Breadth-first order handles all 257 of these events long before the cap, so the cap cuts
    // events and not effects.
    if (e.depth < 2) g.hooks.commit(sink, "m", std::vector<Effect>(256, effect(EffectKind::news_fire, 8)));
  };
  const testing::LogSetting quiet("info", log::Level::info);
  vlk::testing::LogCapture log;
  EXPECT_EQ(g.flush(), hooks::kMaxFlushEvents);
  EXPECT_EQ(log.count("flush: mod event 'news.fired' and later emits dropped: 4096 events in one flush"), 1u);
  EXPECT_EQ(log.count("and later emits dropped"), 1u);
  EXPECT_EQ(g.city.state.counters.news, 1u + 256u + 256u * 256u);  // the effects stay applied
  // 256 + 65536 = 65792 events were caused and 4095 of them fitted after the first, which leaves
  // 61697 dropped.
  EXPECT_EQ(g.hooks.dropped_events(), 256u + 256u * 256u - (hooks::kMaxFlushEvents - 1));
  EXPECT_FALSE(g.hooks.pending());
}

TEST(HookFlush, CausedEventsBeyondTheDepthAreDroppedWithOneErrorLine) {
  // A news fired by an effect at depth 8 still fires (the list is valid), but the event it causes
  // would be at depth 9: it is dropped.
  FlushGame g;
  g.hooks.subscribe(HookId::news_fired, true);
  HookEvent deep;
  deep.id = HookId::mod_event;
  deep.name = "m.deep";
  deep.depth = 8;
  // Queued directly, the event keeps the depth it was given, so no chain is needed to reach level
  // 8. Two of them are queued to show that two drops still log a single line.
  g.hooks.queue(deep);
  g.hooks.queue(deep);
  g.hooks.on_event = [&](const HookEvent& e, const GameState&, EffectSink& sink) {
    if (e.name == "m.deep") g.hooks.commit(sink, "m", {effect(EffectKind::news_fire, 8)});
  };
  vlk::testing::LogCapture log;
  EXPECT_EQ(g.flush(), 2u);
  EXPECT_EQ(g.city.state.counters.news, 2u);
  EXPECT_EQ(log.count("flush: event 'news.fired' caused at depth 9 dropped: beyond the emit depth 8 of one flush"), 1u);
  EXPECT_FALSE(g.hooks.pending());
}

}  // namespace
}  // namespace vlk::sim

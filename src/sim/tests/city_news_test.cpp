/*
 * Checks how city news fires, runs its course and is picked at random. news_event fires one id and
 * applies its effects, news_countdown moves the weekly counters on, and news_pick chooses a pool
 * record for a group and starts its cooldown. They share one block of bytes in which pool records,
 * follow-ups and durations partly overlap, so the tests write single offsets and read them back
 * through the accessors. Several tests run with a rule flag off and on to pin both results. Fired
 * news is read from the city's event list, which reading empties.
 */
#include <gtest/gtest.h>

#include <set>

#include <vlk/sim/city/news.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/currency.hpp>

#include <vlk/testing/support.hpp>

#include "scripted_hooks.hpp"

namespace vlk::sim::city {
namespace {

using fixtures::saw;
using fixtures::Town;

// A town whose news memory is all zero: no pool records, no follow-ups, no durations.
struct NewsTown : Town {
  // Zeroing drops the tables that Town loaded, so news comes just from the records and bytes a
  // test writes itself.
  NewsTown() { city.state.news.mem.assign(News::kMemBytes, 0); }
  News& news() { return city.state.news; }
  // A record has three bytes: mask, event id, and the group in the top two bits above a six-bit
  // cooldown. Group 1 gives 0x40, group 2 gives 0x80, and the cooldown starts at 0.
  void record(unsigned r, std::uint8_t mask, std::uint8_t event, unsigned group) {
    news().pool(r, 0) = mask;
    news().pool(r, 1) = event;
    news().pool(r, 2) = static_cast<std::uint8_t>(group << 6);
  }
  // Reading takes the events out of the city, so a second call sees just what fired since. Events
  // of other kinds are dropped with them.
  std::vector<int> fired() {
    std::vector<int> ids;
    for (const Event& e : city.take_events())
      if (e.kind == EventKind::news) ids.push_back(e.a);
    return ids;
  }
};

TEST(CityNews, PoolRecord62LiesOnTheFollowUpBytesOfEvents1To3) {
  NewsTown t;
  // Neighbouring bytes differ by 7, so a read that is off by one place cannot match by chance.
  for (std::size_t i = 0; i < News::kMemBytes; ++i) t.news().at(i) = static_cast<std::uint8_t>(i * 7 + 1);
  for (std::size_t k = 0; k < 3; ++k) {
    // Record r starts at byte 3r, so record 62 starts at 186, which is also a(1) at 185 + 1. A
    // write through one view changes the other.
    EXPECT_EQ(t.news().pool(62, k), t.news().at(186 + k));
    EXPECT_EQ(t.news().pool(62, k), t.news().a(1 + k));
  }
  EXPECT_THROW(t.news().at(News::kMemBytes), std::out_of_range);
}

TEST(CityNews, IdOutsideTheRangeIsLoggedAndRefused) {
  NewsTown t;
  vlk::testing::LogCapture log;
  EXPECT_EQ(news_event(t.city, t.state, 150), 0);
  EXPECT_EQ(news_event(t.city, t.state, 0), 0);
  EXPECT_TRUE(saw(log, "news_event: id 150 outside 1..149"));
  EXPECT_TRUE(saw(log, "news_event: id 0 outside 1..149"));
  // Id 12 is inside the range and still returns 0. In scenario 5 id 34 does the same, and neither
  // adds to the news counter.
  EXPECT_EQ(news_event(t.city, t.state, 12), 0);  // never fires
  t.city.state.scenario = 5;
  EXPECT_EQ(news_event(t.city, t.state, 34), 0);
  EXPECT_TRUE(t.fired().empty());
  EXPECT_EQ(t.city.state.counters.news, 0u);
}

// Firing copies the duration from byte 335 + id into ce and sets bit 0x80 of cj as the mark. That
// mark blocks the second news 20, while news 8 fires again, so three of the four calls count.
TEST(CityNews, MarkedEventsAreRefusedExceptNews8) {
  NewsTown t;
  t.news().at(335 + 8) = 3;   // ce_init: three weeks of effect, which marks the event
  t.news().at(335 + 20) = 3;
  EXPECT_EQ(news_event(t.city, t.state, 8), 8);
  EXPECT_EQ(news_event(t.city, t.state, 8), 8);
  EXPECT_EQ(news_event(t.city, t.state, 20), 20);
  EXPECT_EQ(news_event(t.city, t.state, 20), 0);
  EXPECT_EQ(t.fired(), (std::vector<int>{8, 8, 20}));
  EXPECT_EQ(t.news().cj(20) & 0x80, 0x80);
  EXPECT_EQ(t.news().ce(20), 3);
  EXPECT_EQ(t.city.state.counters.news, 3u);
}

// No duration is set for news 64, so it gets no mark and can fire repeatedly: 100, 110, 121.
TEST(CityNews, News64RaisesBuildingPricesByATenthButNotScenario3) {
  NewsTown t;
  t.city.state.building_prices[0] = 100;
  t.city.state.building_prices[80] = -100;
  t.city.state.scenario = 3;
  EXPECT_EQ(news_event(t.city, t.state, 64), 64);
  EXPECT_EQ(t.city.state.building_prices[0], 110);
  EXPECT_EQ(t.city.state.building_prices[80], -110);
  EXPECT_EQ(news_event(t.city, t.state, 64), 64);
  EXPECT_EQ(t.city.state.building_prices[0], 121);
  EXPECT_EQ(t.city.state.scenario, 3);
  // Price 81 reads the same number as the scenario, so the raise reaches it too. Scenario 3
  // survives because 3.3 is cut to 3, but 20 becomes 22 unless keep_scenario is set.
  EXPECT_EQ(t.city.state.building_prices[81], 3);

  t.city.state.scenario = 20;
  t.net.rules.fix.keep_scenario = true;
  news_event(t.city, t.state, 64);
  EXPECT_EQ(t.city.state.scenario, 20);
  t.net.rules.fix.keep_scenario = false;
  news_event(t.city, t.state, 64);
  EXPECT_EQ(t.city.state.scenario, 22);
  EXPECT_EQ(t.city.state.building_prices[81], 22);
}

// The news itself fires either way; no_takeover just holds back the two state flags that end the
// game.
TEST(CityNews, TakeoverNewsEndsTheGameUnlessTweaked) {
  for (const bool tweak : {false, true}) {
    NewsTown t;
    t.net.rules.tweak.no_takeover = tweak;
    vlk::testing::LogCapture log;
    EXPECT_EQ(news_event(t.city, t.state, 0x17), 0x17);
    EXPECT_EQ(t.state.takeover, !tweak);
    EXPECT_EQ(t.state.year_overflow, !tweak);
    EXPECT_TRUE(saw(log, tweak ? "news 0x17 with tweak.no_takeover: no game-over bit"
                               : "news 0x17: hostile takeover, game over"));
    EXPECT_EQ(t.fired(), std::vector<int>{0x17});
  }
}

TEST(CityNews, PhaseAndPriceOpsFollowTheEventByte) {
  struct Case {
    // The low bits choose the phase step and bits 0x20 and 0x40 the price step, so 0x62 does both.
    // Bit 0x80 stays clear in these cases, as a marked event would be refused.
    std::uint8_t cj;
    std::uint8_t phase;
    std::uint16_t price;
    bool fix;
    std::uint8_t want_phase;
    std::uint16_t want_price;
  };
  // In the uncapped overflow case, 20000 x 7 = 140000 wraps to 8928, and a fifth of that is 1785.
  // With price_op_overflow set the same price gives 28000, and 60000 x 7 / 5 = 84000 is held at
  // 65535.
  for (const Case& c : {Case{0x04, 4, 1000, false, 5, 1000},            // p + 2, limited to 5
                        Case{0x03, 1, 1000, false, 0, 1000},            // p - 2, limited to 0
                        Case{0x20, 0, 1000, false, 0, 800},             // fall x 4 / 5
                        Case{0x40, 2, 1000, false, 2, 1200},            // rise x 6 / 5
                        Case{0x60, 4, 20000, false, 4, 1785},           // (140000 mod 65536) / 5
                        Case{0x60, 4, 20000, true, 4, 28000},           // capped 32-bit form
                        Case{0x62, 4, 60000, true, 5, 65535}}) {        // phase 5, then x 7 / 5 capped
    NewsTown t;
    t.net.rules.fix.price_op_overflow = c.fix;
    t.news().cj(20) = c.cj;
    t.state.economy_phase = c.phase;
    t.state.share_price[0] = c.price;
    news_event(t.city, t.state, 20);
    EXPECT_EQ(t.state.economy_phase, c.want_phase) << int(c.cj);
    EXPECT_EQ(t.state.share_price[0], c.want_price) << int(c.cj);
  }
}

TEST(CityNews, EffectsSetFlagsPricesAndFollowUps) {
  NewsTown t;
  // The low bits of 0x45 are the weeks, 5, and they arrive in ci(18) when news 32 schedules its
  // follow-up.
  t.news().at(185 + 18) = 0x45;  // a (18): five weeks, keeps its mark
  t.state.share_price[9] = 65500;
  news_event(t.city, t.state, 32);  // bank closed, follow-up 18
  EXPECT_TRUE(t.state.flag_bank_closed);
  EXPECT_EQ(t.news().ci(18), 5);
  news_event(t.city, t.state, 48);  // variant 48 or 73 by the draw
  const bool was48 = t.fired().back() == 48;
  if (was48) {
    // The price is 16 bits wide and wraps here: 65500 + 500 = 66000 becomes 464.
    EXPECT_EQ(t.state.share_price[9], static_cast<std::uint16_t>(65500 + 500));
  } else {
    EXPECT_EQ(t.state.share_price[9], 20);
  }
  t.state.share_price[24] = 7;
  t.state.share_price[8] = 0;
  // News 137 adds 200 to prices 8 and 24; price 0 is saved to show that it stays untouched.
  const std::uint16_t own = t.state.share_price[0];
  news_event(t.city, t.state, 137);
  EXPECT_EQ(t.state.share_price[24], 207);
  EXPECT_EQ(t.state.share_price[8], 200);
  EXPECT_EQ(t.state.share_price[0], own);
}

// The first countdown takes ci(17) from 1 to 0 and fires news 17, while news 32 still has a week
// left. The second ends news 32, which reopens the bank and clears the mark.
TEST(CityNews, CountdownFiresFollowUpsAndEndsEffects) {
  NewsTown t;
  t.news().at(335 + 32) = 2;    // news 32 runs two weeks
  t.news().at(185 + 17) = 0x01;  // follow-up 17 after one week
  t.news().ci(17) = 1;
  news_event(t.city, t.state, 32);
  ASSERT_TRUE(t.state.flag_bank_closed);
  // Discards news 32 itself, so that the next check sees the countdown's news alone.
  t.fired();
  news_countdown(t.city, t.state);
  EXPECT_EQ(t.fired(), std::vector<int>{17});
  EXPECT_TRUE(t.state.flag_bank_closed);
  news_countdown(t.city, t.state);
  EXPECT_FALSE(t.state.flag_bank_closed);
  EXPECT_EQ(t.news().cj(32) & 0x80, 0);
  // An event that stands in the first 63 bytes keeps its mark at the end of its effect.
  t.news().at(335 + 33) = 1;
  // Byte 40 is 3 x 13 + 1, the event byte of pool record 13. For such an event the mark is lifted
  // when the record's cooldown ends, as the next test shows.
  t.news().at(40) = 33;
  news_event(t.city, t.state, 33);
  news_countdown(t.city, t.state);
  EXPECT_EQ(t.news().cj(33) & 0x80, 0x80);
}

// When the last week runs out, 0x41 becomes 0x40: the cooldown is gone and the group bits stay.
// The group counter drops by one and goes from 0 to -1 unless group_counter_floor holds it at 0.
TEST(CityNews, PoolCooldownEndLowersTheGroupAndClearsTheMark) {
  for (const bool floor : {false, true}) {
    NewsTown t;
    t.net.rules.fix.group_counter_floor = floor;
    t.news().pool(4, 1) = 20;
    t.news().pool(4, 2) = 0x40 | 1;  // group 1, one week left
    t.news().cj(20) = 0x80;
    t.news().group[0] = 0;
    news_countdown(t.city, t.state);
    EXPECT_EQ(t.news().pool(4, 2), 0x40);
    EXPECT_EQ(t.news().cj(20), 0);
    EXPECT_EQ(t.news().group[0], floor ? 0 : -1);
  }
}

TEST(CityNews, NoRandomNewsInSeason1WithoutTheSummerMaskFix) {
  for (const bool fix : {false, true}) {
    NewsTown t;
    t.net.rules.fix.summer_mask = fix;
    t.state.season = 1;
    t.state.economy_phase = 0;
    // Mask 0xFF accepts every bit and a chance of 100 lets the pick through, so the result depends
    // on the season rule alone.
    t.record(0, 0xFF, 20, 1);
    EXPECT_EQ(news_pick(t.city, t.state, 1, 100), fix);
    EXPECT_EQ(t.fired().size(), fix ? 1u : 0u);
  }
}

TEST(CityNews, SingleCandidateFiresPoolRecord0UnlessFixed) {
  for (const bool fix : {false, true}) {
    NewsTown t;
    t.net.rules.fix.pick_any_candidate = fix;
    t.record(0, 0xFF, 25, 2);  // another group: no candidate for group 1
    t.record(5, 0xFF, 20, 1);
    EXPECT_TRUE(news_pick(t.city, t.state, 1, 100));
    EXPECT_EQ(t.fired(), std::vector<int>{fix ? 20 : 25});
    // The counter belongs to the group that was asked for, even when the record that fired is from
    // group 2.
    EXPECT_EQ(t.news().group[0], 1);
    const unsigned chosen = fix ? 5 : 0;
    EXPECT_EQ(t.news().pool(chosen, 2) & 0x3F, 13);  // group 1's cooldown ORed in
  }
}

// Pool record 0 taken for a single candidate may hold no news: nothing fires and nothing is
// logged as an error, while the pick counts as it does for a news.
TEST(CityNews, SingleCandidateWithEmptyPoolRecord0FiresNoNews) {
  NewsTown t;
  // Record 0 stays empty. It still receives the cooldown of 13 weeks, and record 5, the real
  // candidate, gets none.
  t.record(5, 0xFF, 20, 1);
  const std::uint64_t news_before = t.city.state.counters.news;
  vlk::testing::LogCapture log;
  EXPECT_TRUE(news_pick(t.city, t.state, 1, 100));
  EXPECT_TRUE(t.fired().empty());
  EXPECT_EQ(t.city.state.counters.news, news_before);
  EXPECT_FALSE(saw(log, "outside 1..149"));
  EXPECT_EQ(t.news().group[0], 1);
  EXPECT_EQ(t.news().pool(0, 2) & 0x3F, 13);
  EXPECT_EQ(t.news().pool(5, 2) & 0x3F, 0);
}

// The index is drawn as 1 plus a remainder by n - 1, counting from 0. With two candidates the
// remainder is by 1, so index 1, record 7, comes up for each seed. With pick_any_candidate set,
// forty seeds are enough to see both.
TEST(CityNews, TwoCandidatesNeverChooseTheFirstUnlessFixed) {
  for (const bool fix : {false, true}) {
    std::set<int> seen;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
      NewsTown t;
      t.rng = Rng{seed, TermSource::game_clock};
      t.net.rules.fix.pick_any_candidate = fix;
      t.record(3, 0xFF, 20, 1);
      t.record(7, 0xFF, 21, 1);
      ASSERT_TRUE(news_pick(t.city, t.state, 1, 100));
      for (const int id : t.fired()) seen.insert(id);
    }
    EXPECT_EQ(seen, fix ? (std::set<int>{20, 21}) : (std::set<int>{21}));
  }
}

TEST(CityNews, PickGatesByGroupCounterAndChance) {
  NewsTown t;
  t.record(0, 0xFF, 20, 1);
  // group is indexed by group number minus one, so group[0] is group 1 and group[2] is group 3.
  t.news().group[0] = 1;
  EXPECT_TRUE(news_pick(t.city, t.state, 1, 100));  // counts as done, nothing fires
  EXPECT_TRUE(t.fired().empty());
  t.news().group[2] = 3;
  EXPECT_FALSE(news_pick(t.city, t.state, 3, 100));
  vlk::testing::LogCapture log;
  EXPECT_FALSE(news_pick(t.city, t.state, 4, 100));
  EXPECT_TRUE(saw(log, "news_pick: group 4 outside 1..3"));
  t.news().group[0] = 0;
  EXPECT_FALSE(news_pick(t.city, t.state, 1, -1));  // no draw is below 0
}

// With a clock term other than the game clock the draw can come out negative; the pick then
// reads its record from the byte before the end of the news memory.
TEST(CityNews, NegativePickIndexReadsInsideTheNewsMemory) {
  NewsTown t;
  t.rng = Rng{777, TermSource::nominal_clock};
  for (unsigned r = 0; r < 4; ++r) t.record(r + 1, 0xFF, static_cast<std::uint8_t>(20 + r), 1);
  // Record 9 is in group 3 and so is no candidate for group 1. Its news 60 can fire here just
  // through the index that points before the list.
  t.record(9, 0xFF, 60, 3);
  t.news().at(News::kMemBytes - 1) = 9;
  // The second draw (the pick) must see the term 32768 - c, so that |term + c| stays -32768.
  Rng probe = t.rng;
  // The probe is a copy, so t.rng does not advance. Its first draw stands for the chance check and
  // the second for the pick.
  probe.rand();
  const int c = probe.rand() % 100;
  const auto term = static_cast<std::uint64_t>(32768 - c);
  // Rounds up so that the conversion from ticks back to a clock term lands on term and not one
  // below; the assertion after it confirms this.
  t.rng.set_session_ticks((term * 720 + 6) / 7);
  ASSERT_EQ(Rng::nominal_clock_term(t.rng.session_ticks()), term);
  vlk::testing::LogCapture log;
  // 32768 is 3 x 10922 + 2, and the remainder keeps the sign of the dividend: 1 - 2 = -1.
  ASSERT_TRUE(news_pick(t.city, t.state, 1, 100));  // rr(1, 4) = 1 + (-32768 % 3) = -1
  EXPECT_EQ(t.fired(), std::vector<int>{60});
  EXPECT_TRUE(saw(log, "random news: pick index -1 reads DS:0x57c7 = pool record 9"));
}

TEST(CityNews, RandomPickRespectsPrerequisites) {
  NewsTown t;
  t.record(2, 0xFF, 66, 1);  // needs a ski resort
  EXPECT_FALSE(news_pick(t.city, t.state, 1, 100));
  t.city.state.subs.count[10] = 1;
  // Just the return value is checked, because a single candidate can hand over to pool record 0,
  // which is empty here.
  EXPECT_TRUE(news_pick(t.city, t.state, 1, 100));
}

// At hour 8 on the first day of month 1 the news comes before the greeting and the group counters
// return to 0. An hour later nothing may repeat.
TEST(CityNews, CalendarNewsAndGreetings) {
  NewsTown t;
  t.state.hour = 8;
  t.state.month = 1;
  t.state.day = 1;
  t.news().group = {4, 5, 6};
  t.news().flag[28] = 1;  // 0x2559: portrait bit 3
  news_hourly(t.city, t.state);
  const Events events = t.city.take_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (Event{EventKind::news, 115, 8}));
  EXPECT_EQ(events[1], (Event{EventKind::holiday_greeting, 3, 8}));
  EXPECT_EQ(t.news().group, (std::array<std::int8_t, 3>{0, 0, 0}));
  t.state.hour = 9;
  news_hourly(t.city, t.state);
  EXPECT_TRUE(t.city.take_events().empty());

  t.state.month = 6;
  t.state.year = 7;
  // June news is due when june_year equals the current year. Firing sets it back to 0, and either
  // of the two ids is accepted.
  t.news().june_year = 7;
  news_new_month(t.city, t.state);
  const std::vector<int> june = t.fired();
  ASSERT_EQ(june.size(), 1u);
  EXPECT_TRUE(june[0] == 40 || june[0] == 76);
  EXPECT_EQ(t.news().june_year, 0);
}

TEST(CityNews, ResetClearsTheNewsStateAndSetsTheStartPrice) {
  NewsTown t;
  t.news().ci(5) = 3;
  t.news().ce(6) = 2;
  t.news().cj(7) = 0x85;
  t.news().pool(10, 2) = 0x85;
  t.news().group = {1, 2, 3};
  t.news().flag[3] = 1;
  t.news().june_year = 9;
  t.state.economy_phase = 4;
  t.state.flag_bank_closed = true;
  news_reset(t.city, t.state);
  EXPECT_EQ(t.news().ci(5), 0);
  EXPECT_EQ(t.news().ce(6), 0);
  // Reset removes the mark but keeps the phase and price bits of cj, since they describe the
  // event. In the same way 0x85 in the pool loses its 5 weeks and keeps group 2.
  EXPECT_EQ(t.news().cj(7), 0x05);
  EXPECT_EQ(t.news().pool(10, 2), 0x80);
  EXPECT_EQ(t.news().group, (std::array<std::int8_t, 3>{0, 0, 0}));
  EXPECT_EQ(t.news().flag[3], 0);
  EXPECT_EQ(t.news().june_year, 0);
  EXPECT_EQ(t.state.economy_phase, 1);
  EXPECT_FALSE(t.state.flag_bank_closed);
  EXPECT_EQ(t.state.share_price[0], currency_rules(Currency::dm).share_price_start);
}

// The pool records in this file carry mask 0xFF, so the exact bits for phase and season are pinned
// here.
TEST(CityNews, MaskCombinesPhaseClassAndSeason) {
  GameState s;
  s.economy_phase = 0;
  s.season = 1;
  EXPECT_EQ(news_mask(s), 0x83);
  s.economy_phase = 3;
  s.season = 2;
  EXPECT_EQ(news_mask(s), 0x15);
  s.economy_phase = 5;
  s.season = 7;
  EXPECT_EQ(news_mask(s), 0x09);
}

TEST(CityNews, ModFilterCancelsButCannotReplaceANews) {
  NewsTown t;
  testing::ScriptedHooks hooks;
  t.net.rules.hooks = &hooks;
  // The hook answers 0 for news 20, which cancels it, and 22 for news 21. That second answer is
  // logged and ignored, so 21 fires under its own id.
  hooks.answer(HookId::news_fire, [](std::int64_t v, std::span<const std::int64_t>) { return v == 20 ? 0 : v + 1; });
  vlk::testing::LogCapture log;
  EXPECT_EQ(news_event(t.city, t.state, 20), 0);
  EXPECT_TRUE(saw(log, "news 0x14 cancelled by news.fire"));
  EXPECT_EQ(news_event(t.city, t.state, 21), 21);
  EXPECT_TRUE(saw(log, "news.fire returned 22 for news 21: only 0 (cancel) or the id itself are allowed; the news fires"));
  EXPECT_EQ(t.fired(), std::vector<int>{21});
  EXPECT_EQ(hooks.last_args, std::vector<std::int64_t>{21});
}

}  // namespace
}  // namespace vlk::sim::city

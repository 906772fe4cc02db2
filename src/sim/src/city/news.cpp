/*
 * Fires the city's news, applies their effects and chooses random ones. news_event is the common
 * path: it settles the variant, tests the mark, changes the economy phase and share price, starts
 * the running time and applies the effect. Fixed dates, random picks and follow-ups all lead to
 * it. news_countdown then fires delayed news, ends running ones and lowers the cooldowns, which
 * frees pool events for news_pick. Per-event bytes, pool records and group counters are shared
 * through city.state.news.
 */
#include <vlk/sim/city/news.hpp>

#include <algorithm>
#include <array>
#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/sim/city/map_access.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/money.hpp>

#include "hook_calls.hpp"

namespace vlk::sim::city {
namespace {

constexpr std::uint8_t kMarked = 0x80;     // cj bit 7: fired, may not fire again
constexpr std::uint8_t kKeepMark = 0x40;   // a bit 6: the mark stays after the effect
constexpr std::uint8_t kCooldownBits = 0x3F;
// Byte 2 of a pool record packs both values: 0x85 is group 2 with a cooldown of 5.
constexpr std::uint8_t kGroupBits = 0xC0;

// Bytes of the news memory searched for a pool event before an effect's mark is cleared.
constexpr std::size_t kPoolScanBytes = 63;

// Numbers that news_event turns away before any draw, mark or hook.
constexpr std::array<int, 26> kDisabled{12,  30,  35,  36,  37,  47,  52,  53,  59,  74,  75,  78,  86,
                                        101, 104, 107, 108, 109, 110, 111, 112, 118, 123, 126, 129, 130};

struct FlagOf {
  int event;
  unsigned ds;
};
// Some events share a flag, such as 25 and 33, so the end of one event can matter to another.
// effect() searches this table only for events 11 to 114, which has to be widened if an entry
// outside that range is added.
constexpr std::array<FlagOf, 29> kFlagOf{{{11, 0x253D}, {13, 0x253E}, {18, 0x2559}, {19, 0x2558}, {25, 0x2556},
                                          {32, 0x253F}, {33, 0x2556}, {34, 0x2540}, {40, 0x2544}, {43, 0x2557},
                                          {51, 0x2545}, {61, 0x2546}, {65, 0x2547}, {66, 0x2548}, {67, 0x2549},
                                          {68, 0x254A}, {72, 0x254B}, {76, 0x254C}, {87, 0x254D}, {89, 0x254E},
                                          {90, 0x254F}, {91, 0x2550}, {92, 0x2551}, {93, 0x2552}, {94, 0x2553},
                                          {95, 0x2554}, {96, 0x2555}, {113, 0x2559}, {114, 0x2558}}};

// Events of kFlagOf that are missing here, such as 61, leave their flag set when they end.
constexpr std::array<int, 20> kClearsFlagAtEnd{11, 13, 32, 34, 40, 51, 66, 67, 68, 72,
                                               76, 87, 89, 90, 91, 92, 93, 94, 95, 96};

struct FollowUp {
  int event;
  int next;
};
// When the first event fires, the second starts its countdown. Entries can chain: 27 leads to 17,
// then 32, then 18. effect() looks here only for events 3 to 124.
constexpr std::array<FollowUp, 23> kFollowUp{{{3, 80},   {4, 81},   {5, 105},  {7, 122},  {14, 16},  {15, 25},
                                              {16, 22},  {17, 32},  {20, 28},  {27, 17},  {28, 19},  {29, 15},
                                              {32, 18},  {44, 72},  {67, 91},  {80, 120}, {81, 46},  {87, 92},
                                              {91, 70},  {92, 84},  {99, 124}, {105, 106}, {124, 125}}};

// Companies whose price rises by 200 with events 133..149 (rows of 7 bytes ended by 255).
constexpr std::array<std::array<std::uint8_t, 7>, 17> kBooms{{{1, 12, 22, 29, 32, 255, 255},
                                                               {4, 18, 19, 26, 33, 255, 255},
                                                               {8, 10, 28, 35, 255, 255, 255},
                                                               {24, 29, 255, 255, 255, 255, 255},
                                                               {8, 10, 13, 24, 28, 35, 255},
                                                               {8, 27, 32, 35, 255, 255, 255},
                                                               {12, 32, 255, 255, 255, 255, 255},
                                                               {30, 34, 255, 255, 255, 255, 255},
                                                               {3, 31, 34, 255, 255, 255, 255},
                                                               {11, 14, 17, 21, 24, 255, 255},
                                                               {7, 9, 27, 255, 255, 255, 255},
                                                               {5, 23, 255, 255, 255, 255, 255},
                                                               {8, 14, 16, 20, 22, 35, 255},
                                                               {14, 35, 255, 255, 255, 255, 255},
                                                               {15, 16, 20, 255, 255, 255, 255},
                                                               {2, 3, 21, 31, 255, 255, 255},
                                                               {6, 15, 16, 20, 30, 255, 255}}};

// Subsidiary categories the news refer to.
constexpr unsigned kCatAmusement = 1;
constexpr unsigned kCatStadium = 2;
constexpr unsigned kCatAquarium = 3;
constexpr unsigned kCatMotel = 6;
constexpr unsigned kCatGolf = 9;
constexpr unsigned kCatSki = 10;
constexpr unsigned kCatMarina = 11;
constexpr unsigned kCatMonuments = 13;
constexpr unsigned kCatExhibit = 14;

constexpr unsigned kFlagProfits = 0x2546;  // set by news 61: the June and October news

// First DS offset after the news memory: the pick list of the DOS game ends here.
constexpr unsigned kNewsMemEnd = News::kMemDs + News::kMemBytes;

const RuleOptions& rules_of(const City& city) { return city.net->rules; }

std::uint16_t u16(long v) noexcept { return static_cast<std::uint16_t>(static_cast<unsigned long>(v) & 0xFFFFu); }

bool owns(const City& city, unsigned category) { return city.state.subs.count[category] != 0; }

std::size_t idx(int n) noexcept { return static_cast<std::size_t>(n); }

// Change of the player's share price by the economy phase.
void price_op(City& city, GameState& state, std::uint8_t op) {
  const unsigned phase = state.economy_phase;
  unsigned num = 0;
  unsigned den = 1;
  // 0x20 lowers the price and any other value raises it. In phase 2 a price of 1000 becomes 940 or
  // 1200.
  if (op == 0x20) {
    if (phase <= 1) { num = 4; den = 5; }
    else if (phase <= 3) { num = 47; den = 50; }
    else { num = 24; den = 25; }
  } else {
    if (phase <= 1) { num = 21; den = 20; }
    else if (phase <= 3) { num = 6; den = 5; }
    else { num = 7; den = 5; }
  }
  const std::uint32_t p = state.share_price[0];
  // Lowering 2000 in phase 2 gives 1880 with the option; without it the product 94000 is cut to
  // 28464 and the result is 569.
  if (rules_of(city).fix.price_op_overflow) {
    state.share_price[0] = static_cast<std::uint16_t>(std::min<std::uint32_t>(p * num / den, 0xFFFFu));
  } else {
    state.share_price[0] = static_cast<std::uint16_t>(((p * num) & 0xFFFFu) / den);
  }
}

void add_price(GameState& state, unsigned company, int amount) {
  state.share_price[company] = u16(state.share_price[company] + amount);
}

// Effect of news 7 and 10 while they run: the month's train income falls to nothing.
void effect_running(GameState& state) {
  std::int32_t v = state.income[0][0][0];
  // Dividing by 5 brings any 32-bit amount to 0 within 14 rounds, so thirty are more than enough.
  for (int i = 0; i < 30; ++i) v /= 5;
  state.income[0][0][0] = v;
}

// Applies what is special to one event, after news_event has already changed the phase and the
// share price. Flags, cash and follow-ups come from tables, the rest from the switch.
void effect(City& city, GameState& state, int b) {
  const RuleOptions& rules = rules_of(city);
  if (b >= 11 && b <= 114) {
    for (const FlagOf& f : kFlagOf)
      if (f.event == b) detail::set_flag(city, state, f.ds, true);
  }
  if (const int amount = news_event_cash(rules.params.currency, static_cast<unsigned>(b)); amount != 0)
    state.cash = economy::cash_plain(state, amount, false);
  if (b >= 3 && b <= 124) {
    for (const FollowUp& f : kFollowUp) {
      if (f.event != b) continue;
      News& news = city.state.news;
      // The low five bits of a are the delay in calls of news_countdown: 0x43 gives 3. A countdown
      // already running is not restarted, and a delay of 0 means that the follow-up does not come.
      if (news.ci(idx(f.next)) == 0) news.ci(idx(f.next)) = static_cast<std::uint8_t>(news.a(idx(f.next)) & 0x1F);
    }
  }
  switch (b) {
    case 7:
    case 10: effect_running(state); break;
    case 23:
      if (rules.tweak.no_takeover) {
        VLK_LOG_INFO("city", "news 0x17 with tweak.no_takeover: no game-over bit");
      } else {
        state.year_overflow = true;
        state.takeover = true;
        VLK_LOG_INFO("city", "news 0x17: hostile takeover, game over");
      }
      break;
    // Books news 40 for June of next year; news_new_month compares this year number.
    case 39: city.state.news.june_year = static_cast<std::uint16_t>(state.year + 1); break;
    case 41: price_op(city, state, 0x20); break;
    case 48:
      for (const unsigned c : {9u, 23u, 27u}) add_price(state, c, 500);
      break;
    case 56:
      // Overrides the phase and price that news_event set just before, because the effect runs
      // last.
      state.economy_phase = 1;
      state.share_price[0] = 2000;
      break;
    case 63:
      for (unsigned c = 0; c < state.share_price.size(); ++c) add_price(state, c, 100);
      break;
    case 64: {
      auto& prices = city.state.building_prices;
      // Adds a tenth, rounded down: 155 becomes 170.
      for (unsigned i = 0; i < 81; ++i)
        prices[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(prices[i] + prices[i] / 10));
      // The slot after the 81 prices mirrors the scenario number, which without the option grows
      // by a tenth too. Below 10 that tenth is 0 and the scenario stays the same; 10 would become
      // 11.
      if (!rules.fix.keep_scenario) {
        const std::uint16_t s = city.state.scenario;
        city.state.scenario = static_cast<std::uint16_t>(s + s / 10);
        prices[81] = static_cast<std::int16_t>(city.state.scenario);
      }
      break;
    }
    case 73:
      // The same three companies that news 48 raises by 500 are set to fixed low prices here;
      // news_variant picks one of the two events.
      state.share_price[23] = 30;
      state.share_price[27] = 60;
      state.share_price[9] = 20;
      break;
    default:
      // Event 133 uses the first row and 149 the last; the value 255 ends a row early.
      if (b >= 133 && b <= 149) {
        for (const std::uint8_t c : kBooms[idx(b - 133)]) {
          if (c == 255) break;
          add_price(state, c, 200);
        }
      }
      break;
  }
}

bool in(int n, const auto& list) { return std::find(list.begin(), list.end(), n) != list.end(); }

// The event's flag goes back, and its mark is cleared unless the pool or bit 6 keeps it.
void effect_end(City& city, GameState& state, int n) {
  News& news = city.state.news;
  if (in(n, kClearsFlagAtEnd)) {
    for (const FlagOf& f : kFlagOf)
      if (f.event == n) detail::set_flag(city, state, f.ds, false);
  }
  // An event found in the pool keeps its mark here, because news_countdown clears it when the
  // record's cooldown runs out. That stops news_pick from choosing it again too early.
  for (std::size_t i = 0; i < kPoolScanBytes; ++i)
    if (news.at(i) == n) return;
  if ((news.a(idx(n)) & kKeepMark) != 0) return;
  news.cj(idx(n)) = static_cast<std::uint8_t>(news.cj(idx(n)) & ~kMarked);
}

// Asked only by news_pick, so news fired by date or as a follow-up come without these conditions.
bool prerequisite(const City& city, int e) {
  switch (e) {
    case 4: return city.state.stats.airport != 0;
    case 66:
    case 95: return owns(city, kCatSki);
    case 67:
    case 90: return owns(city, kCatAquarium);
    case 44:
    case 68: return owns(city, kCatStadium);
    case 93: return owns(city, kCatMotel);
    case 82: return owns(city, kCatMarina);
    case 103: return owns(city, kCatMonuments);
    case 102: return owns(city, kCatExhibit);
    case 94: return owns(city, kCatGolf);
    case 87: return owns(city, kCatAmusement);
    default: return true;
  }
}

// The number 2 stands for Christmas and 3 for New Year; the portrait bits go along as the event's
// last value.
void greeting(City& city, const GameState& state, int which) {
  const Event event{EventKind::holiday_greeting, which, static_cast<std::int32_t>(news_portrait_flags(city))};
  sim::detail::raise(city.events, rules_of(city), event);
  VLK_LOG_INFO("city", "{} greeting ({}-{}-{} 8:00)", which == 2 ? "Christmas" : "New Year", state.year, state.month,
               state.day);
}

void clear_groups(City& city) { city.state.news.group.fill(0); }

}  // namespace

bool news_disabled(int n) noexcept { return n != 0 && in(n, kDisabled); }

std::uint32_t news_portrait_flags(const City& city) noexcept {
  std::uint32_t bits = 0;
  // Flags 25 to 28 become bits 0 to 3: with 25 and 27 set the result is 5.
  for (unsigned i = 0; i < 4; ++i)
    if (city.state.news.flag[25 + i] != 0) bits |= 1u << i;
  return bits;
}

// Builds the bits a pool record must have: bit 0 in every case, one bit of 1 to 3 for the phase
// and one bit of 4 to 7 for the season. Phase 2 in season 1 gives 0x85.
std::uint8_t news_mask(const GameState& state) noexcept {
  const unsigned phase = state.economy_phase;
  unsigned m = phase <= 1 ? 3u : phase <= 3 ? 5u : 9u;
  switch (state.season) {
    case 0: m += 0x40; break;
    case 1: m += 0x80; break;
    case 2: m += 0x10; break;
    case 3: m += 0x20; break;
    default: break;
  }
  return static_cast<std::uint8_t>(m);
}

// Either number of a pair leads to the same draw, so it does not matter which one the caller or a
// table names. A result of 0 means that no news comes, which is the usual outcome for 105.
int news_variant(City& city, const GameState& state, int n) {
  auto draw = [&] { return detail::rr(city, state, 0, 10); };
  switch (n) {
    case 18:
    case 24: return draw() < 8 ? 24 : 18;
    case 19:
    case 26: return draw() < 8 ? 26 : 19;
    case 40:
    case 76:
      // Clears the booking made by news 39, whichever of the two is drawn, so the June check does
      // not match again.
      city.state.news.june_year = 0;
      return draw() < 7 ? 76 : 40;
    case 41:
    case 46: return draw() < 7 ? 46 : 41;
    case 48:
    case 73: return draw() < 7 ? 48 : 73;
    case 70:
    case 119: return draw() < 8 ? 70 : 119;
    case 72:
    // Decided by the number of subsidiaries instead of a draw: from five on it is news 89.
    case 89: return city.state.subs.count[kCatStadium] >= 5 ? 89 : 72;
    case 79:
    case 84: return draw() < 6 ? 84 : 79;
    case 105: return draw() < 8 ? 0 : 105;
    case 120:
    case 121: return draw() < 8 ? 120 : 121;
    default: return n;
  }
}

// Returns the number of the event that fired, which may be the variant rather than n, or 0 if
// nothing fired.
int news_event(City& city, GameState& state, int n) {
  if (n < 1 || n > static_cast<int>(kNewsEvents)) {
    VLK_LOG_ERROR("city", "news_event: id {} outside 1..149", n);
    return 0;
  }
  if ((n == 10 || n == 34) && city.state.scenario == 5) return 0;
  if (news_disabled(n)) return 0;
  // Chosen before the hook and the mark are consulted, so both apply to the event that would
  // really appear.
  const int b = news_variant(city, state, n);
  if (b == 0) return 0;
  const RuleOptions& rules = rules_of(city);
  if (sim::detail::hooked(rules, HookId::news_fire)) {
    const std::int64_t r = hooks::run_filter(*rules.hooks, HookId::news_fire, b, {b}, state);
    // A hook can cancel the news but not replace it: any other number is logged and b still fires.
    if (r == 0) {
      VLK_LOG_DEBUG("city", "news {:#04x} cancelled by news.fire", b);
      return 0;
    }
    if (r != b) {
      VLK_LOG_ERROR("mods",
                    "news.fire returned {} for news {}: only 0 (cancel) or the id itself are allowed; the news fires",
                    r, b);
    }
  }
  News& news = city.state.news;
  const std::size_t e = idx(b);
  // News 8 is exempt, since buy_shares raises it for each company in which the player gains a
  // majority.
  if (b != 8 && (news.cj(e) & kMarked) != 0) return 0;
  // Only events with a running time or the keep bit are marked; the others may fire again at once.
  if ((news.a(e) & kKeepMark) != 0 || news.ce_init(e) != 0) news.cj(e) = static_cast<std::uint8_t>(news.cj(e) | kMarked);

  const int p = state.economy_phase;
  int phase = p;
  // The low three bits of cj choose the phase change, to an end of the scale or by one or two
  // steps. The clamp holds the result in 0 to 5, so two steps down from phase 1 end at 0.
  switch (news.cj(e) & 0x07) {
    case 1: phase = 0; break;
    case 2: phase = 5; break;
    case 3: phase = p - 2; break;
    case 4: phase = p + 2; break;
    case 5: phase = p - 1; break;
    case 6: phase = p + 1; break;
    default: break;
  }
  state.economy_phase = static_cast<std::uint8_t>(std::clamp(phase, 0, 5));
  // Bits 5 and 6 of cj choose the price change. It comes after the phase is stored because
  // price_op reads the new phase.
  if (const std::uint8_t op = static_cast<std::uint8_t>(news.cj(e) & 0x60); op != 0) price_op(city, state, op);

  news.ce(e) = news.ce_init(e);
  ++city.state.counters.news;
  // Raised before effect(), so listeners are told of the news before its effects are applied, and
  // the portrait bits are those from before.
  sim::detail::raise(city.events, rules, Event{EventKind::news, b, static_cast<std::int32_t>(news_portrait_flags(city))});
  VLK_LOG_DEBUG("city", "news {:#04x} ({}-{}-{} {}:00): phase {} Tarvo price {} cash {}", b, state.year, state.month,
                state.day, state.hour, state.economy_phase, state.share_price[0], state.cash);
  effect(city, state, b);
  return b;
}

// Makes one step of all timers: first delays and running times per event, then cooldowns per pool
// record.
void news_countdown(City& city, GameState& state) {
  News& news = city.state.news;
  for (int n = 1; n <= static_cast<int>(kNewsEvents); ++n) {
    const std::size_t e = idx(n);
    if (news.ci(e) != 0) {
      news.ci(e) = static_cast<std::uint8_t>(news.ci(e) - 1);
      // Firing sets the running time, which the next test counts down in the same pass, so an
      // event with a running time of 3 is left with 2. A follow-up with a higher number is also
      // reached later in this loop and loses one step of its delay at once.
      if (news.ci(e) == 0) news_event(city, state, n);
    }
    if (news.ce(e) != 0) {
      news.ce(e) = static_cast<std::uint8_t>(news.ce(e) - 1);
      // News 7 and 10 wipe out the income again at each step while they run, since new income may
      // have been added in between.
      if (news.ce(e) > 0) {
        if (n == 7 || n == 10) effect_running(state);
        continue;
      }
      effect_end(city, state, n);
    }
  }
  const bool floor = rules_of(city).fix.group_counter_floor;
  for (unsigned r = 0; r < kNewsPoolRecords; ++r) {
    const std::uint8_t cooldown = news.pool(r, 2) & kCooldownBits;
    if (cooldown == 0) continue;
    // The cooldown is not 0 here, so subtracting 1 cannot borrow from the group bits above it:
    // 0x81 becomes 0x80.
    news.pool(r, 2) = static_cast<std::uint8_t>(news.pool(r, 2) - 1);
    // The rest runs once, at the step where the cooldown reaches 0: the group gets its place back
    // and the event may be picked again.
    if (cooldown != 1) continue;
    const unsigned g = news.pool(r, 2) >> 6;
    if (g != 0) {
      std::int8_t& counter = news.group[g - 1];
      // clear_groups can zero the counter while cooldowns still run, so it can fall below 0 unless
      // the option holds it.
      if (!floor || counter > 0) counter = static_cast<std::int8_t>(counter - 1);
    }
    const int ev = news.pool(r, 1);
    if (ev >= 1 && ev <= static_cast<int>(kNewsEvents) && (news.a(idx(ev)) & kKeepMark) == 0)
      news.cj(idx(ev)) = static_cast<std::uint8_t>(news.cj(idx(ev)) & ~kMarked);
  }
}

// Returns true when the pick counts, not when news appeared: the caller then tries no further
// group. The group counter limits how many picks can be open at a time.
bool news_pick(City& city, GameState& state, int group, int percent) {
  if (group < 1 || group > 3) {
    VLK_LOG_ERROR("city", "news_pick: group {} outside 1..3", group);
    return false;
  }
  News& news = city.state.news;
  const std::int8_t counter = news.group[idx(group - 1)];
  // A group 1 pick still open counts as done, so nothing new is drawn. Group 2 accepts picks up to
  // a counter of 5 and group 3 up to 2, which allows six and three open ones.
  if (group == 1 && counter != 0) return true;
  if (group == 2 && counter > 5) return false;
  if (group == 3 && counter > 2) return false;
  if (detail::rr(city, state, 0, 100) > percent) return false;

  const RuleOptions& rules = rules_of(city);
  const std::uint8_t mask8 = news_mask(state);
  // In season 1 the mask has bit 7 set, and without the option sign extension fills the upper
  // byte. No record can meet those bits, so no candidate is found in that season; with the option
  // only the low byte counts.
  const std::uint16_t m = rules.fix.summer_mask ? mask8 : static_cast<std::uint16_t>(static_cast<std::int8_t>(mask8));
  std::vector<unsigned> candidates;
  for (unsigned r = 0; r < kNewsPoolRecords; ++r) {
    const int e = news.pool(r, 1);
    if (e < 1 || e > static_cast<int>(kNewsEvents)) continue;
    if ((news.cj(idx(e)) & kMarked) != 0) continue;
    if ((news.pool(r, 2) >> 6) != group) continue;
    // Rejects a record that lacks any bit of the mask: 0x85 needs bits 0, 2 and 7 in its byte 0,
    // and further bits do no harm.
    if ((m & static_cast<std::uint16_t>(~news.pool(r, 0))) != 0) continue;
    if (!prerequisite(city, e)) continue;
    candidates.push_back(r);
  }
  if (candidates.empty()) return false;
  // Counted before the record is known, and taken back by news_countdown when a cooldown in this
  // group ends.
  news.group[idx(group - 1)] = static_cast<std::int8_t>(counter + 1);
  const auto count = static_cast<int>(candidates.size());
  candidates.push_back(0);  // the DOS game's list ends with a 0, which a single candidate reads

  unsigned record = candidates[0];
  if (rules.fix.pick_any_candidate) {
    if (count > 1) {
      const int d = detail::rr(city, state, 0, count);
      record = d >= 0 ? candidates[idx(d)] : candidates[0];
    }
  } else if (count == 1) {
    record = candidates[1];
  } else {
    // The draw starts at 1, so with several candidates the first in the list is passed over.
    const int d = detail::rr(city, state, 1, count);
    if (d >= 0) {
      record = candidates[idx(d)];
    } else {
      // Only a clock term other than the game clock can give a negative index: the DOS game then
      // reads the byte before its list; only a place inside the news memory is followed.
      const long at = static_cast<long>(News::kMemBytes) + d;
      if (at >= 0) {
        record = news.at(static_cast<std::size_t>(at));
        VLK_LOG_DEBUG("city", "random news: pick index {} reads DS:{:#06x} = pool record {}", d,
                      static_cast<long>(kNewsMemEnd) + d, record);
      }
    }
  }
  const std::uint8_t cooldown = static_cast<std::uint8_t>(rules.params.news_cooldown[idx(group - 1)]);
  std::uint8_t& byte2 = news.pool(record, 2);
  // Over an old byte of 0x81 a cooldown of 6 gives 0x86 when it replaces the old one, but 0x87
  // when the bits are merged.
  byte2 = rules.fix.cooldown_replace ? static_cast<std::uint8_t>((byte2 & kGroupBits) | (cooldown & kCooldownBits))
                                     : static_cast<std::uint8_t>(byte2 | cooldown);
  const int ev = news.pool(record, 1);
  VLK_LOG_DEBUG("city", "random news: group {} candidates {} -> pool record {} (event {:#04x})", group, count, record,
                ev);
  // The record taken in place of a single candidate (pool record 0) or read from before the list
  // need not hold a news: an event byte of 0 (or past the last news) means that no news fires.
  // The pick still counts, with its cooldown and group counter as set above.
  if (ev >= 1 && ev <= static_cast<int>(kNewsEvents)) news_event(city, state, ev);
  return true;
}

// Cash decides which groups are tried and how likely they are. A group that returns true ends the
// chain, so at most one pick is made per call.
void news_random(City& city, GameState& state) {
  if (state.cash <= 100000000) {
    news_pick(city, state, 1, 30);
  } else if (state.cash <= 1000000000) {
    if (!news_pick(city, state, 3, 2) && !news_pick(city, state, 2, 5)) news_pick(city, state, 3, 30);
  } else {
    if (!news_pick(city, state, 3, 5) && !news_pick(city, state, 2, 10)) news_pick(city, state, 1, 30);
  }
  // Read after the picks, so a phase raised by news fired just above already counts.
  if (state.economy_phase > 3) {
    state.flag_loan_surcharge = false;
    if (state.cash > 100000000 && !owns(city, kCatGolf)) news_event(city, state, 71);
  }
}

void news_hourly(City& city, GameState& state) {
  // Restricts the date checks to one hour, so an hourly call fires them once a day.
  if (state.hour != 8) return;
  if (state.month == 12 && state.day == 25) {
    news_event(city, state, 55);
    greeting(city, state, 2);
  }
  // Weekday 1 with a day up to 7 matches a single day, the first such weekday of October.
  if (state.month == 10 && state.weekday == 1 && state.day <= 7 && detail::flag(city, state, kFlagProfits))
    news_event(city, state, 99);
  if (state.month == 1 && state.day == 1) {
    // Cleared before the news so that the new year starts with free groups; July does the same in
    // news_new_month.
    clear_groups(city);
    news_event(city, state, 115);
    greeting(city, state, 3);
  }
}

void news_new_month(City& city, GameState& state) {
  switch (state.month) {
    case 6:
      if (detail::flag(city, state, kFlagProfits)) news_event(city, state, 100);
      // Matches only in the year booked by news 39. The variant step may turn 40 into 76 and
      // clears the booking either way.
      if (city.state.news.june_year == state.year) news_event(city, state, 40);
      break;
    case 7: clear_groups(city); break;
    case 10: news_event(city, state, 88); break;
    case 12: news_event(city, state, 6); break;
    default: break;
  }
}

// Returns the news state to its start without reloading tables: the lower bits of cj, which hold
// the phase and price codes, and the group bits of the pool are kept because they are data, not
// progress.
void news_reset(City& city, GameState& state) {
  News& news = city.state.news;
  for (std::size_t n = 1; n <= kNewsEvents; ++n) {
    news.ce(n) = 0;
    news.ci(n) = 0;
    news.cj(n) = static_cast<std::uint8_t>(news.cj(n) & ~kMarked);
  }
  for (unsigned r = 0; r < kNewsPoolRecords; ++r)
    news.pool(r, 2) = static_cast<std::uint8_t>(news.pool(r, 2) & kGroupBits);
  news.group.fill(0);
  news.flag.fill(0);
  news.june_year = 0;
  state.economy_phase = 1;
  state.flag_bank_closed = false;
  state.flag_loan_surcharge = false;
  // The starting price depends on the currency, so params.currency has to be set before this runs.
  state.share_price[0] = static_cast<std::uint16_t>(currency_rules(rules_of(city).params.currency).share_price_start);
}

}  // namespace vlk::sim::city

/*
 * Moves share prices once a day, sets weekly trading volumes, carries out share trades and lists
 * subsidiaries on offer. Base prices come from palette bytes or a table, both filled by
 * set_base_inputs, and effective_bases chooses between them. The daily step pulls prices towards
 * these bases while the trend number in city.state.market pushes them up or down.
 * stock_history_shift stores the prices that the daily step then uses as its weekly reference, and
 * stock_weekly sets the volume that buy_shares draws from. Rule options switch between wrapping
 * and wider arithmetic, so the width and order of the calculations matter.
 */
#include <vlk/sim/city/market.hpp>

#include <algorithm>

#include <vlk/core/log.hpp>
#include <vlk/sim/city/map_access.hpp>
#include <vlk/sim/city/news.hpp>
#include <vlk/sim/city/subsidiaries.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/money.hpp>

#include "hook_calls.hpp"

namespace vlk::sim::city {
namespace {

constexpr std::size_t kPaletteBytes = 6144;  // 8 banks of 768
constexpr std::size_t kBankBytes = 768;
// 68 bytes are 34 little-endian words, which serve companies 2 to 35; effective_bases fills
// companies 0 and 1 from elsewhere.
constexpr std::size_t kBankPrefix = 68;
constexpr std::uint8_t kDayBank = 3;

// Rows are chosen by season_row and columns by the hour; the value is the palette bank whose bytes
// serve as base prices.
constexpr std::array<std::array<std::uint8_t, 24>, 3> kBankByHour{{
    {7, 0, 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 5, 6, 6},
    {7, 0, 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 5, 6},
    {7, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 3, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7},
}};

// Market phases.
constexpr std::uint16_t kBoom = 4;
// A boom runs through trends 4, 5 and 6 and a crash through 8, 9 and 10. A finished run returns to
// 0, where move_company leaves prices alone.
constexpr std::uint16_t kCrash = 8;

constexpr std::int32_t kBrokerSpeaker = 31;
// 23 in decimal, the number whose case in effect() of news.cpp sets the takeover flag.
constexpr int kTakeoverNews = 0x17;
constexpr int kMajorityNews = 8;
// Below the largest signed 32-bit value (2147483647), so the capped sum can be stored in
// state.shares without overflow.
constexpr std::int64_t kShareValueCap = 2000000000;
constexpr unsigned kMaxOffers = 63;

// Keeps the low 16 bits, so a negative value wraps: -1 becomes 65535.
std::uint16_t u16(std::int64_t v) noexcept { return static_cast<std::uint16_t>(static_cast<std::uint64_t>(v) & 0xFFFFu); }

// Seasons 0 and 1 share row 0, season 2 has row 1 and any higher number falls into row 2, so the
// result is a valid row for any input.
unsigned season_row(unsigned season) noexcept { return season <= 1 ? 0u : season == 2 ? 1u : 2u; }

const RuleOptions& rules_of(const City& city) { return city.net->rules; }

std::int32_t rr(City& city, const GameState& state, int lo, int hi) { return detail::rr(city, state, lo, hi); }

// Prices far above the bases: the market is ripe for a crash.
bool crash_zone(const Averages& avg) noexcept {
  // The zone begins at about 3.33 times the average base. With a base of 300 the left side is
  // 1200: a price of 1000 gives 1200 and is outside, 1001 gives 1201 and is inside.
  return 4ull * avg.base < static_cast<std::uint64_t>(avg.price) * 120u / 100u;
}

// Steps the trend once per daily run. A boom or crash under way only advances or waits, without a
// look at prices; new ones start from the averages and the economy index. The middle trends 5 and
// 9 last a single step, while the others stay on when the draw is above 74.
std::uint16_t trend_step(City& city, const GameState& state, std::uint16_t t, const Averages& avg) {
  switch (t) {
    case 4:
    case 8: return rr(city, state, 0, 100) <= 74 ? static_cast<std::uint16_t>(t + 1) : t;
    case 5:
    case 9: return static_cast<std::uint16_t>(t + 1);
    case 6:
    case 10: return rr(city, state, 0, 100) <= 74 ? std::uint16_t{0} : t;
    default: break;
  }
  // Positive when the economy index stands above the market's reference index; a gap of more than
  // 15 either way can start a boom or a crash below.
  const int rise = state.economy_index - city.state.market.ref_index;
  if (crash_zone(avg)) {
    if (rr(city, state, 0, 20) == 1) return kCrash;
  } else if (rise > 15 && rr(city, state, 0, 4) == 1) {
    return kBoom;
  }
  // True while the average price is below about 1.875 times the base: with a base of 400 the limit
  // is 600, which a price of 749 (599) passes and 750 (600) does not. Such a cheap market returns
  // here, so a fallen economy index cannot start a crash in it.
  if (static_cast<std::uint64_t>(avg.price) * 20u / 25u < static_cast<std::uint64_t>(avg.base) + avg.base / 2) {
    return rr(city, state, 0, 20) == 1 ? kBoom : t;
  }
  if (-rise > 15 && rr(city, state, 0, 4) == 1) return kCrash;
  return t;
}

// Returns the price after the trend's push and before the pull to the base, noise and limits that
// stock_prices_daily adds. The outer trends 4 and 8 move by up to a tenth, the middle ones can
// jump further, and 6 and 10 leave an unlucky company's price unchanged.
std::uint16_t move_company(City& city, const GameState& state, std::uint16_t trend, std::uint16_t p, std::uint16_t b,
                           std::int32_t volatility) {
  const bool wide = rules_of(city).fix.percent_overflow;
  auto step = [&](int lo, int hi, std::uint16_t x) {
    return percent(static_cast<std::uint16_t>(rr(city, state, lo, hi)), x, wide);
  };
  // A volatility of 20 succeeds on draws below 50. In the conditions below lucky() stands first,
  // so its draw is taken even when the price test fails; swapping the operands would change the
  // sequence of random draws.
  auto lucky = [&] {
    const auto d = static_cast<std::int16_t>(rr(city, state, 0, 100));
    return d < static_cast<std::int16_t>(volatility + 30);
  };
  // Bases up to 16383 fit when multiplied by four; above that the low 16 bits count.
  const std::uint16_t four_b = u16(4 * b);
  switch (trend) {
    case 4: return step(100, 110, p);
    case 5: return lucky() && p < four_b ? step(120, 140, p) : step(100, 110, p);
    case 6: return lucky() && p < four_b ? step(105, 130, p) : p;
    case 8: return step(90, 100, p);
    case 9: return lucky() && (b & 0x7FFF) < p ? step(60, 80, p) : step(90, 100, p);
    case 10: return lucky() && (b & 0x7FFF) < p ? step(70, 95, p) : p;
    default: return p;
  }
}

void message(City& city, std::int32_t number, std::uint16_t trend) {
  sim::detail::raise(city.events, rules_of(city), Event{EventKind::market_message, number, kBrokerSpeaker});
  VLK_LOG_DEBUG("city", "broker message {:#04x} (trend {})", number, trend);
}

// 64-bit or 32-bit (wrapping) money arithmetic of a share trade.
std::int64_t trade_width(bool wide, std::int64_t v) noexcept { return wide ? v : economy::wrap32(v); }

// Guards the array accesses of both trade functions, so it has to run before the company number is
// used as an index. A quantity of 0 is refused as well.
bool valid_trade(const char* what, unsigned company, std::uint16_t quantity) {
  if (company < kCompanies && quantity != 0) return true;
  VLK_LOG_ERROR("city", "{}: company {} / quantity {} invalid", what, company, quantity);
  return false;
}

// Trading needs day_type 0 and office_hours 0 unless the tweak lifts both conditions.
bool exchange_open(const City& city, const GameState& state) {
  return rules_of(city).tweak.bank_always_open || (state.day_type == 0 && state.office_hours == 0);
}

}  // namespace

// Takes q percent of x, rounded down. For 110 percent of 1000 the wide form gives 1100; the narrow
// form first cuts 110000 to its low 16 bits, 44464, and returns 444. Both agree while the product
// stays below 65536, and the wide form stops at 65535.
std::uint16_t percent(std::uint32_t q, std::uint32_t x, bool wide) noexcept {
  if (wide) return static_cast<std::uint16_t>(std::min<std::uint64_t>(std::uint64_t{q} * x / 100, 0xFFFFu));
  return static_cast<std::uint16_t>(((q * x) & 0xFFFFu) / 100);
}

std::uint16_t percent16(std::uint32_t q, std::uint32_t x) noexcept { return percent(q, x, false); }

std::uint8_t palette_bank(unsigned season, unsigned hour) noexcept {
  return kBankByHour[season_row(season)][hour % 24];
}

// Returns how many of the three palettes had the expected size. A palette of any other size leaves
// its banks zeroed, which later means base prices of 0 and no pull for the companies read from it.
// base_dat may be short: missing words stay 0 and an odd last byte is ignored.
unsigned set_base_inputs(BasePriceSource& source, std::span<const std::uint8_t> palette0,
                         std::span<const std::uint8_t> palette1, std::span<const std::uint8_t> palette2,
                         std::span<const std::uint8_t> base_dat) {
  unsigned usable = 0;
  const std::array<std::span<const std::uint8_t>, 3> files{palette0, palette1, palette2};
  for (std::size_t f = 0; f < files.size(); ++f) {
    auto& banks = source.palette[f];
    if (files[f].size() != kPaletteBytes) {
      for (auto& bank : banks) bank.fill(0);
      continue;
    }
    // Copies just the start of each bank, so bank 3 is taken from bytes 2304 to 2371 of the
    // palette.
    for (std::size_t k = 0; k < banks.size(); ++k)
      std::copy_n(files[f].begin() + static_cast<std::ptrdiff_t>(k * kBankBytes), kBankPrefix, banks[k].begin());
    ++usable;
  }
  source.base_dat.fill(0);
  // Words are little-endian: the bytes 0x34 0x12 become 0x1234.
  const std::size_t words = std::min<std::size_t>(kCompanies, base_dat.size() / 2);
  for (std::size_t i = 0; i < words; ++i)
    source.base_dat[i] = static_cast<std::uint16_t>(base_dat[2 * i] | (base_dat[2 * i + 1] << 8));
  return usable;
}

// Gives the base prices valid at this moment. From the palettes they change with the season and,
// with day_night set, with the hour, so two calls on the same day can differ; the table from
// base_dat is constant.
Bases effective_bases(const City& city, const GameState& state) {
  const BasePriceSource& src = city.bases;
  if (rules_of(city).fix.stock_base_prices) return src.base_dat;
  const unsigned row = season_row(state.season);
  const std::uint8_t bank = src.day_night ? kBankByHour[row][state.hour % 24] : kDayBank;
  const auto& bytes = src.palette[row][bank];
  Bases out{};
  // The first two companies take these stored values, and the palette words start with company 2:
  // company 5 reads bytes 6 and 7.
  out[0] = src.pointer_offset;
  out[1] = src.pointer_segment;
  for (std::size_t i = 2; i < kCompanies; ++i)
    out[i] = static_cast<std::uint16_t>(bytes[2 * (i - 2)] | (bytes[2 * (i - 2) + 1] << 8));
  return out;
}

// Plain means over all companies, rounded down; a company with base 0 still counts and lowers the
// base average.
Averages averages(const GameState& state, const Bases& bases) noexcept {
  std::uint32_t price = 0;
  std::uint32_t base = 0;
  for (std::size_t i = 0; i < kCompanies; ++i) {
    price += state.share_price[i];
    base += bases[i];
  }
  return {price / kCompanies, base / kCompanies};
}

// Takes each company through trend, pull to the base, noise, absolute limits and weekly limits, in
// that order, and then offers the result to the hook. Random draws happen along the way and some
// only when a limit is hit, so moving a step changes later draws too.
void stock_prices_daily(City& city, GameState& state) {
  const Bases bases = effective_bases(city, state);
  // Averaged before any price changes, so the trend is decided on the prices of the previous run
  // and is the same for all companies.
  const Averages avg = averages(state, bases);
  const RuleOptions& rules = rules_of(city);
  const RuleParams& params = rules.params;
  const CurrencyRules& money = currency_rules(params.currency);
  Market& market = city.state.market;
  const std::uint16_t old_trend = market.trend;
  // Stepped before the loop, so a boom or crash that starts now already moves today's prices.
  market.trend = trend_step(city, state, old_trend, avg);
  for (unsigned i = 0; i < kCompanies; ++i) {
    const std::uint16_t p = state.share_price[i];
    const std::uint16_t b = bases[i];
    const std::int32_t v = params.volatility[i];
    std::uint16_t q = move_company(city, state, market.trend, p, b, v);
    // A company without a base price is not pulled towards it.
    if (b != 0) {
      const bool wide = rules.fix.percent_overflow;
      // With a base of 400, prices above 1600 lose 1 to 15 percent and prices below 600 gain 1 to
      // 15 percent; between the two there is no pull.
      if (q > u16(4 * b)) {
        q = percent(static_cast<std::uint16_t>(rr(city, state, 85, 99)), q, wide);
      } else if (q < u16(b + b / 2)) {
        q = percent(static_cast<std::uint16_t>(rr(city, state, 101, 115)), q, wide);
      }
    }
    const std::int32_t d1 = rr(city, state, 0, 100);
    // The economy adds a sixteenth or an eighth of its distance from 120, and volatile companies
    // get the eighth more often. An index of 200 gives 5 or 10. The shift rounds downwards, so an
    // index of 100 gives -2 or -3.
    std::int32_t s = (state.economy_index - 120) >> (v < d1 ? 4 : 3);
    // Caps the gain only; a weak economy has no matching lower bound here.
    s = std::min(s, 30);
    const std::int32_t d2 = rr(city, state, 0, b / 10);
    // Subtracting b / 20 centres the draw of up to b / 10: a base of 1000 gives noise from -50 to
    // about +50.
    std::uint16_t n = u16(std::int64_t{q} - b / 20 + d2 + s);
    const std::uint16_t p2 = state.share_price2[i];
    // The floor is soft: a price below it is set to the floor less a random amount, so companies
    // at the bottom do not share one price. The ceiling mirrors this upwards. Neither draws when
    // the price is within range.
    auto floor = [&] {
      if (n < params.price_floor) n = u16(params.price_floor - rr(city, state, 0, money.price_floor_random));
    };
    auto ceiling = [&] {
      if (n > params.price_ceiling) n = u16(params.price_ceiling + rr(city, state, 0, money.price_ceiling_random));
    };
    floor();
    ceiling();
    // Limits the move against share_price2, which stays fixed between calls of
    // stock_history_shift, so the allowance covers all days since then together. With a reference
    // of 1000 and an allowance of 300, a price of 1450 becomes 1300 plus a small draw.
    if (n > p2 + params.price_week_up)
      n = u16(std::int64_t{p2} + params.price_week_up + rr(city, state, 0, money.price_week_random));
    if (n + params.price_week_down < p2)
      n = u16(std::int64_t{p2} - params.price_week_down + rr(city, state, 0, money.price_week_random));
    // Repeated because the weekly limits may have pushed the price out of the absolute range
    // again.
    floor();
    ceiling();
    state.share_price[i] = n;
    // The hook runs after the limits and its result is stored without another check, only cut to
    // 16 bits. It receives the new price, the company and the old price.
    if (sim::detail::hooked(rules, HookId::market_prices))
      state.share_price[i] = u16(hooks::run_filter(*rules.hooks, HookId::market_prices, n, {i, p}, state));
  }
  VLK_LOG_DEBUG("city", "stock prices {}-{}-{}: trend {} -> {}, S {} Bavg {}, Tarvo {}", state.year, state.month,
                state.day, old_trend, market.trend, avg.price, avg.base, state.share_price[0]);
}

// Moves each history one place back, dropping the oldest entry, and puts the old reference at the
// front. The copy runs from the end because the ranges overlap, and share_price2 must be saved
// before it is overwritten with the current price.
void stock_history_shift(GameState& state) {
  for (unsigned i = 0; i < kCompanies; ++i) {
    auto& h = state.share_history[i];
    std::copy_backward(h.begin(), h.end() - 1, h.end());
    h[0] = state.share_price2[i];
    state.share_price2[i] = state.share_price[i];
  }
}

// Sets what can be bought until the next call, lets the outside holder of company 0 buy or sell,
// and then tests for a takeover. The order matters: the holder trades out of the volume just
// drawn, and the test uses the holding after that trade.
void stock_weekly(City& city, GameState& state) {
  const RuleOptions& rules = rules_of(city);
  const bool full = rules.tweak.full_share_volume;
  Market& market = city.state.market;
  // For 7 percent of 10000 the full form gives 700, while the other cuts 70000 to 4464 first and
  // gives 44.
  auto part = [&](std::uint32_t d, std::uint32_t of) {
    return full ? static_cast<std::uint16_t>(std::min<std::uint32_t>(d * of / 100, 0xFFFFu))
                : static_cast<std::uint16_t>(((d * of) & 0xFFFFu) / 100);
  };
  for (unsigned i = 0; i < kCompanies; ++i) {
    const std::uint16_t total = city.tables.outstanding(i);
    std::uint16_t available = u16(std::int64_t{total} - state.shares_held[i]);
    if (i == 0) {
      // The holder can own no more than the player leaves, so its stake shrinks when the player
      // has bought into it. Nothing is then left to trade.
      if (market.outside_holder >= available) {
        market.outside_holder = available;
        market.volume[0] = 0;
        continue;
      }
      available = static_cast<std::uint16_t>(available - market.outside_holder);
    } else if (available == 0) {
      market.volume[i] = 0;
      continue;
    }
    // Drawn afresh from the total rather than added to the old volume, and limited to the shares
    // nobody holds.
    const auto d = static_cast<std::uint32_t>(rr(city, state, 4, 10));
    market.volume[i] = std::min(available, part(d, total));
  }
  if (market.volume[0] != 0) {
    const unsigned phase = state.economy_phase;
    // In phases 0 to 3 the holder buys from the volume, more heavily in the lowest two. In phases
    // 4 and 5 it gives back a twentieth of its stake: 10000 shares return 500.
    if (phase <= 3) {
      const auto d = static_cast<std::uint32_t>(phase <= 1 ? rr(city, state, 30, 55) : rr(city, state, 0, 30));
      const std::uint16_t moved = part(d, market.volume[0]);
      market.outside_holder = static_cast<std::uint16_t>(market.outside_holder + moved);
      market.volume[0] = static_cast<std::uint16_t>(market.volume[0] - moved);
    } else if (phase <= 5) {
      const auto moved = static_cast<std::uint16_t>(((5u * market.outside_holder) & 0xFFFFu) / 100);
      market.volume[0] = static_cast<std::uint16_t>(market.volume[0] + moved);
      market.outside_holder = static_cast<std::uint16_t>(market.outside_holder - moved);
    }
  }
  // With no volume left in company 0 the takeover test is skipped, unless the option asks for it.
  if (market.volume[0] == 0 && !rules.fix.takeover_check) return;
  const std::uint16_t outstanding = city.tables.outstanding(0);
  const std::uint16_t half = static_cast<std::uint16_t>(outstanding / 2);
  const std::uint16_t held = state.shares_held[0];
  const std::uint16_t outside = market.outside_holder;
  VLK_LOG_DEBUG("city", "weekly stock volume {}-{:02}-{:02}: phase {} Tarvo volume {} outside holder {} (half {}) held {}",
                state.year, state.month, state.day, state.economy_phase, market.volume[0], outside, half, held);
  const Event warning{EventKind::takeover_warning, outside, half};
  if (outside <= half) {
    // A player with at least half of the shares gets no warning.
    if (held >= half) return;
    const std::int64_t margin = rules.params.takeover_warning_margin;
    // The options differ when the margin exceeds half: a half of 1000 and a margin of 1500 give
    // -500 with the option, so a warning follows, but 65036 without it, which a stake of at most
    // half cannot exceed.
    const std::int64_t threshold =
        rules.fix.takeover_warning ? std::int64_t{half} - margin : std::int64_t{u16(std::int64_t{half} - margin)};
    if (outside > threshold) {
      VLK_LOG_INFO("city", "takeover warning: outside holder {} of {} Tarvo shares (takeover above {}; player holds {})",
                   outside, outstanding, half, held);
      sim::detail::raise(city.events, rules, warning);
    }
    return;
  }
  if (rules.tweak.no_takeover) {
    VLK_LOG_INFO("city",
                 "takeover off (tweak.no_takeover): outside holder {} > half {} of the {} Tarvo shares (player holds {}) "
                 "-> warning only",
                 outside, half, outstanding, held);
    sim::detail::raise(city.events, rules, warning);
    return;
  }
  VLK_LOG_INFO("city",
               "takeover: outside holder {} > half {} of the {} Tarvo shares (player holds {}, phase {}, Tarvo volume "
               "left {}) -> news 0x17, game over",
               outside, half, outstanding, held, state.economy_phase, market.volume[0]);
  news_event(city, state, kTakeoverNews);
}

// During a boom or crash the broker's message follows directly from the trend. Otherwise a draw
// decides whether anything is said, and a weak economy goes before overpriced shares, which go
// before a strong economy.
void stock_broker_event(City& city, GameState& state) {
  const std::uint16_t trend = city.state.market.trend;
  switch (trend) {
    case 4: message(city, 0x15, trend); return;
    case 5: message(city, 0x1B, trend); return;
    case 6: message(city, 0x17, trend); return;
    case 8: message(city, 0x18, trend); return;
    case 9: message(city, 0x1D, trend); return;
    case 10: message(city, 0x1A, trend); return;
    default: break;
  }
  if (rr(city, state, 0, 3) != 1) return;
  if (state.economy_index <= 69) {
    message(city, 0x19, trend);
  } else if (crash_zone(averages(state, effective_bases(city, state)))) {
    message(city, 0x1C, trend);
  } else if (state.economy_index > 130) {
    news_event(city, state, 9);
  }
}

// Scenarios 1 to 10 use the table, shifted by one; any other number gives 4000.
std::uint16_t scenario_outside_holder(unsigned scenario, const RuleParams& params) noexcept {
  if (scenario >= 1 && scenario <= 10) return u16(params.scenario_outside_holder[scenario - 1]);
  return 4000;
}

// Divides the stored volumes by a number that depends on the scenario, so 1000 shares become 142
// in scenario 5. Each call divides again, so it should run once per load.
void stock_on_load(City& city) {
  const unsigned s = city.state.scenario;
  const unsigned divisor = (s == 2 || s == 3) ? 2 : s == 4 ? 3 : s == 5 ? 7 : 5;
  for (std::uint16_t& v : city.state.market.volume) v = static_cast<std::uint16_t>(v / divisor);
}

void shares_value_update(GameState& state) {
  std::int64_t sum = 0;
  unsigned held = 0;
  for (unsigned i = 0; i < kCompanies; ++i) {
    // Capped after every addition, so the running sum stays within the limit whatever the
    // remaining companies add.
    sum = std::min<std::int64_t>(sum + std::int64_t{state.shares_held[i]} * state.share_price[i], kShareValueCap);
    held += state.shares_held[i];
  }
  state.shares = static_cast<std::int32_t>(sum);
  state.shares_total = static_cast<std::uint16_t>(held);
}

// Makes all its checks before the first change, so a refused purchase leaves cash, holdings and
// volume as they were.
TradeResult buy_shares(City& city, GameState& state, unsigned company, std::uint16_t quantity) {
  VLK_LOG_SCOPE("buy_shares", "company={} quantity={} cash={}", company, quantity, state.cash);
  if (!exchange_open(city, state)) return TradeResult::closed;
  if (!valid_trade("buy_shares", company, quantity)) return TradeResult::invalid;
  Market& market = city.state.market;
  if (market.volume[company] < quantity) return TradeResult::over_volume;
  const RuleOptions& rules = rules_of(city);
  const bool wide = rules.tweak.cash_64bit;
  const std::int64_t cost = trade_width(wide, std::int64_t{quantity} * state.share_price[company]);
  const std::int64_t fee = rules.params.fee_divisor != 0 ? cost / rules.params.fee_divisor : 0;
  const std::int64_t total = trade_width(wide, cost + fee);
  if (wide) {
    if (state.cash < total) return TradeResult::no_cash;
  } else {
    // Reads the wrapped 32-bit total as unsigned: a cost of 3000000000 is held as -1294967296 and
    // becomes 3000000000 again here.
    const std::uint32_t need = static_cast<std::uint32_t>(total);
    const bool short_of_cash = state.limits.saturate_all
                                   ? std::int64_t{need} > state.cash
                                   : static_cast<std::uint32_t>(static_cast<std::uint64_t>(state.cash)) < need;
    if (short_of_cash) return TradeResult::no_cash;
  }
  state.cash = economy::cash_plain(state, -total, false);
  // Only the fee is booked as an expense; the price of the shares leaves cash without an entry
  // here.
  state.expense_fees = economy::money_add(state, state.expense_fees, fee);
  const std::uint16_t before = state.shares_held[company];
  state.shares_held[company] = static_cast<std::uint16_t>(before + quantity);
  market.volume[company] = static_cast<std::uint16_t>(market.volume[company] - quantity);
  const std::uint16_t half = static_cast<std::uint16_t>(city.tables.outstanding(company) / 2);
  // Fires only on the purchase that crosses the half: with 10000 shares outstanding, going from
  // 4900 to 5100 counts, while adding to 5100 does not.
  if (company != 0 && before <= half && state.shares_held[company] > half) {
    if (company >= 32) {
      news_event(city, state, kMajorityNews);
    } else {
      // Company 20 uses bit 4 of majority_b. sell_shares leaves the bit set, so buying back a
      // majority brings no second news; companies from 32 on have no bit and report each crossing.
      std::uint16_t& bits = company < 16 ? market.majority_a : market.majority_b;
      const auto bit = static_cast<std::uint16_t>(1u << (company % 16));
      if ((bits & bit) == 0) {
        bits = static_cast<std::uint16_t>(bits | bit);
        news_event(city, state, kMajorityNews);
      }
    }
  }
  // Runs after the news, so a share price changed by the news is included in the value.
  shares_value_update(state);
  VLK_LOG_DEBUG("city", "bought {} shares of company {} for {} (held {})", quantity, company, total,
                state.shares_held[company]);
  return TradeResult::ok;
}

// Sold shares are not put back into market.volume; they become available when stock_weekly next
// counts what the player holds.
TradeResult sell_shares(City& city, GameState& state, unsigned company, std::uint16_t quantity) {
  VLK_LOG_SCOPE("sell_shares", "company={} quantity={} cash={}", company, quantity, state.cash);
  if (!exchange_open(city, state)) return TradeResult::closed;
  if (!valid_trade("sell_shares", company, quantity)) return TradeResult::invalid;
  if (state.shares_held[company] < quantity) return TradeResult::over_held;
  const RuleOptions& rules = rules_of(city);
  const RuleParams& params = rules.params;
  const bool wide = rules.tweak.cash_64bit;
  const std::int64_t value = trade_width(wide, std::int64_t{quantity} * state.share_price[company]);
  const std::int64_t fee = params.fee_divisor != 0 ? value / params.fee_divisor : 0;
  const std::int64_t proceeds = trade_width(wide, value - fee);
  // Cash is reduced by fee, while the expense entry uses booked; without fix.sell_fee that is a
  // separate fraction of the sale value, so the two amounts can differ.
  std::int64_t booked = fee;
  if (!rules.fix.sell_fee && params.sell_fee_denominator != 0)
    booked = trade_width(wide, value * params.sell_fee_numerator) / params.sell_fee_denominator;
  state.cash = economy::cash_plain(state, proceeds, false);
  state.expense_fees = economy::money_add(state, state.expense_fees, booked);
  state.shares_held[company] = static_cast<std::uint16_t>(state.shares_held[company] - quantity);
  shares_value_update(state);
  VLK_LOG_DEBUG("city", "sold {} shares of company {} for {} (held {})", quantity, company, proceeds,
                state.shares_held[company]);
  return TradeResult::ok;
}

// Rebuilds the offers from scratch by visiting map tiles in a scattered order and keeping those
// for which turnover() reports a category and a value that is not negative.
std::uint32_t subsidiary_market_list(City& city, GameState& state) {
  VLK_LOG_SCOPE("subsidiary_market_list", "date={}-{}-{} {}:{}", state.year, state.month, state.day, state.hour,
                state.sub_tick);
  SubsidiaryMarket& offers = city.state.offers;
  const Subsidiaries& subs = city.state.subs;
  offers.count.fill(0);
  // Counts months from April: April gives 1, January 10 and March 12.
  const std::int32_t months = static_cast<std::int32_t>((state.month + 8) % 12 + 1);
  const int ox = rr(city, state, 0, 127);
  const int oy = rr(city, state, 0, 127);
  // Entries of a category lie next to each other from subs.first(c), and the coordinates are
  // compared as signed bytes.
  auto owned_at = [&](unsigned c, int x, int y) {
    const unsigned start = subs.first(c);
    for (unsigned k = 0; k < subs.count[c] && start + k < Subsidiaries::kEntries; ++k) {
      const unsigned i = start + k;
      if (static_cast<std::int8_t>(subs.x[i]) == x && static_cast<std::int8_t>(subs.y[i]) == y) return true;
    }
    return false;
  };
  std::uint32_t listed = 0;
  for (int px = 0; px < 16; ++px)
    for (int py = 0; py < 16; ++py)
      for (int ix = 0; ix < 8; ++ix)
        for (int iy = 0; iy < 8; ++iy) {
          // The four loops reach each of the 128 by 128 tiles once, in steps of 16 from a random
          // origin. Because a category stops at 63 offers, this order spreads them over the map
          // instead of filling up from one corner.
          const int x = (ox + px + 16 * ix) % 128;
          const int y = (oy + py + 16 * iy) % 128;
          if (rr(city, state, 0, 60) < 2) continue;
          std::int32_t c = -1;
          const std::int32_t t = turnover(city, state, x, y, c);
          if (c < 0 || c > 20 || t < 0) continue;
          const auto cat = static_cast<unsigned>(c);
          if (offers.count[cat] >= kMaxOffers || owned_at(cat, x, y)) continue;
          MarketOffer& o = offers.offers[cat][offers.count[cat]];
          o.x = static_cast<std::uint8_t>(x);
          o.y = static_cast<std::uint8_t>(y);
          // The part of the turnover that falls to the months so far: 1200 in June, month 3, gives
          // 300.
          o.counter = static_cast<std::int16_t>(u16(economy::wrap32(std::int64_t{months} * t) / 12));
          o.last = static_cast<std::int16_t>(u16(std::int64_t{rr(city, state, 45, 145)} * t));
          ++offers.count[cat];
          ++listed;
        }
  // Ratings are drawn for unused slots too, so the number of draws here does not depend on how
  // many offers were listed.
  for (auto& category : offers.offers)
    for (MarketOffer& o : category) o.rating = static_cast<std::uint8_t>(rr(city, state, 0, 20));
  for (std::uint8_t& r : offers.owned_rating) r = static_cast<std::uint8_t>(rr(city, state, 0, 20));
  VLK_LOG_DEBUG("city", "subsidiary market list: origin ({}, {}), {} entries", ox, oy, listed);
  return listed;
}

}  // namespace vlk::sim::city

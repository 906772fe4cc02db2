/*
 * Prices the subsidiaries on offer or owned, carries out their purchase and sale, and counts the
 * map's cells by land class. In both deals offer_figures prices the entry while it is still in its
 * table, then the tables change, and the money is booked last. The owned ratings run parallel to
 * the Subsidiaries arrays, so an entry that enters or leaves one must shift the other at the same
 * index. Prices are kept in units of 100, which the bookings multiply back.
 */
#include <vlk/sim/city/trading.hpp>

#include <algorithm>

#include <vlk/core/log.hpp>
#include <vlk/sim/city/map_access.hpp>
#include <vlk/sim/city/subsidiaries.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/transport/route.hpp>

namespace vlk::sim::city {
namespace {

using economy::wrap32;

constexpr unsigned kLastCategory = 20;
constexpr unsigned kOfferSlots = 64;
constexpr unsigned kLastOffer = 62;  // the highest offer a purchase takes
constexpr unsigned kEntries = static_cast<unsigned>(Subsidiaries::kEntries);
constexpr std::uint8_t kSubsidiaryMark = 0x08;
constexpr std::uint8_t kSmallFactory = 0x38;

// The cells a factory covers, as steps from its cell: -1 the current cell, a direction steps to
// the neighbour first, 0 ends the list.
constexpr std::array<std::int8_t, 10> kSmallFactoryCells{-1, 3, 3, 5, 7, 7, 0, 0, 0, 0};
// Nine cells where the small factory has six; the first six steps are the same in both lists.
constexpr std::array<std::int8_t, 10> kLargeFactoryCells{-1, 3, 3, 5, 7, 7, 5, 3, 3, 0};

std::int32_t divisor(const City& city) { return money_divisor(city.net->rules.params); }

// A counter of 0 counts as 1 throughout, while a negative one counts as 1 for turnover and value
// but keeps its sign in the margin. Growth is the counter in percent of last, capped at 999:
// counter 50 against last 20 gives 5000 / 20 = 250. The casts keep the intermediate results in 16
// bits, so a product past 32767 wraps.
OfferFigures figures(const City& city, const GameState& state, unsigned c, std::int16_t counter, std::int16_t last) {
  const std::int32_t d = divisor(city);
  const std::int16_t r = counter > 0 ? counter : std::int16_t{1};
  const auto g = static_cast<std::int16_t>(static_cast<std::uint16_t>(r * 100));
  const std::int32_t counter1 = counter == 0 ? 1 : counter;
  const auto margin = static_cast<std::int16_t>(
      static_cast<std::uint16_t>(wrap32(std::int64_t{margin_percent(city, c)} * counter1) / 100));
  const std::int16_t l1 = last > 0 ? last : std::int16_t{1};
  const std::int32_t v =
      phase_adjusted(state, value(city, state, static_cast<std::int32_t>(c), r, l1));
  OfferFigures f;
  f.turnover = r / d;
  f.profit = margin * 10 / d;
  f.growth = std::min(g / l1, 999);
  // The fee is a twentieth of the price before the divisor applies. With v 1999 and d 10 the
  // commission is 99 / 10 = 9 and the value 199.
  f.commission = v / 20 / d;
  f.value = v / d;
  return f;
}

// Compares bits 0 to 2 with bits 4 to 6: 0x33 is finished, 0x31 is not. Bit 3 takes no part, so
// kSubsidiaryMark does not change the answer.
bool finished(std::uint8_t ma) { return (ma & 7) == ((ma >> 4) & 7); }

SubsidiaryDeal refused(TradeOutcome outcome) { return {outcome, 0, -1}; }

void demolish_factory(City& city, int x, int y) {
  transport::MapLayers& map = city.net->map;
  const int cx = x & 127;
  const int cy = y & 127;
  const int level = detail::ground_level(map, cx, cy);
  // Read before the loop, which sets this very sprite to 0. Any sprite but kSmallFactory takes the
  // nine-cell footprint.
  const bool large = sprite_at(map, cx, cy, level) != kSmallFactory;
  VLK_LOG_DEBUG("city", "sold factory at ({}, {}) level {}: footprint {}", cx, cy, level, large);
  transport::Cell cell{cx, cy};
  // The cell carries over between rounds, so each direction is taken from the cell cleared last,
  // not from the starting cell.
  for (const std::int8_t step : large ? kLargeFactoryCells : kSmallFactoryCells) {
    if (step == 0) break;
    if (step > 0) cell = transport::neighbour(city.net->tables, cell.x, cell.y, step);
    set_sprite(map, cell.x, cell.y, level, 0);
    set_track(map, cell.x, cell.y, level, 255);
  }
}

}  // namespace

// Market offers have no earlier figure, so last is passed as 1 and growth reaches its cap of 999
// from a counter of 10 on. Owned entries bring both numbers from the table. Arguments out of range
// are logged and give default figures; whether the slot is in use is left to the caller.
OfferFigures offer_figures(const City& city, const GameState& state, TradeList list, unsigned category,
                           unsigned entry) {
  if (entry >= kOfferSlots || category > kLastCategory) {
    VLK_LOG_ERROR("city", "offer_figures: category {} entry {} out of range", category, entry);
    return {};
  }
  if (list == TradeList::market)
    return figures(city, state, category, city.state.offers.offers[category][entry].counter, 1);
  const Subsidiaries& subs = city.state.subs;
  // The categories share one table, so an entry below 64 can still land past its end once the
  // category's start is added.
  const unsigned i = subs.first(category) + entry;
  if (i >= kEntries) {
    VLK_LOG_ERROR("city", "offer_figures: owned entry {} of category {} beyond the table", i, category);
    return {};
  }
  return figures(city, state, category, static_cast<std::int16_t>(subs.counter[i]),
                 static_cast<std::int16_t>(subs.last[i]));
}

OfferFigures cell_offer_figures(const City& city, const GameState& state, int x, int y, unsigned category) {
  if (category > kLastCategory) {
    VLK_LOG_ERROR("city", "cell_offer_figures: category {} out of range", category);
    return {};
  }
  std::int32_t found = -1;
  std::int32_t t = turnover(city, state, x, y, found);
  // A cell of another category, or a negative turnover, goes on as 0, which figures then raises to
  // 1.
  if (found != static_cast<std::int32_t>(category) || t < 0) {
    VLK_LOG_DEBUG("city", "cell_offer_figures ({}, {}): turnover {} of category {}, wanted {}; counted as 0", x, y, t,
                  found, category);
    t = 0;
  }
  // Counts months from April: April gives 1 and March 12. The yearly turnover is scaled to that
  // share, so 1200 in June becomes 1200 * 3 / 12 = 300.
  const std::int32_t months = static_cast<std::int32_t>((state.month + 8) % 12 + 1);
  const auto counter = static_cast<std::int16_t>(static_cast<std::uint16_t>(wrap32(std::int64_t{t} * months) / 12));
  return figures(city, state, category, counter, 1);
}

TradeMessage trade_message(TradeOutcome outcome) noexcept {
  switch (outcome) {
    case TradeOutcome::no_cash: return {0x1F, 0x0C};
    case TradeOutcome::table_full: return {0x1F, 0x0F};
    case TradeOutcome::category_refused: return {0x23, 0xCF};
    case TradeOutcome::none_owned: return {0x1F, 0x10};
    case TradeOutcome::sales_limit: return {0x23, 0x13};
    case TradeOutcome::under_construction: return {0x23, 0xCE};
    // Both give the empty message, so a caller must look at the outcome to tell success from a
    // missing entry.
    case TradeOutcome::ok:
    case TradeOutcome::no_entry: break;
  }
  return {};
}

// Refusals leave the ownership tables and the money untouched. After alloc succeeds nothing can
// refuse any more, and the rating, counters, mark and bookings must all follow.
SubsidiaryDeal buy_subsidiary(City& city, GameState& state, unsigned category, unsigned offer) {
  VLK_LOG_SCOPE("buy_subsidiary", "category={} entry={} cash={}", category, offer, state.cash);
  if (category == 11 || category == 20) return refused(TradeOutcome::category_refused);
  SubsidiaryMarket& market = city.state.offers;
  if (category > kLastCategory || offer >= market.count[category] || offer > kLastOffer)
    return refused(TradeOutcome::no_entry);
  MarketOffer& o = market.offers[category][offer];
  // Written to the market slot itself, so the owned entry also starts with at least 1, and the
  // change stays if the purchase is then refused.
  if (o.counter == 0) o.counter = 1;
  const OfferFigures f = offer_figures(city, state, TradeList::market, category, offer);
  // The cash must cover price and fee together: value 50 with commission 2 needs 5200.
  if (state.cash < wrap32(100 * (std::int64_t{f.value} + f.commission))) return refused(TradeOutcome::no_cash);
  Subsidiaries& subs = city.state.subs;
  const int e = subs.alloc(category, o.x, o.y);
  if (e < 0) return refused(TradeOutcome::table_full);
  const auto at = static_cast<std::size_t>(e);
  auto& ratings = market.owned_rating;
  // Opens a gap at the new entry's index by moving the later ratings up one place. The ranges
  // overlap, hence the copy from the back; the last rating drops out.
  std::copy_backward(ratings.begin() + static_cast<std::ptrdiff_t>(at), ratings.end() - 1, ratings.end());
  static_cast<void>(detail::rr(city, state, 0, 20));  // drawn by the DOS game, value unused
  ratings[at] = o.rating;
  subs.counter[at] = static_cast<std::uint16_t>(o.counter);
  subs.last[at] = static_cast<std::uint16_t>(o.last);
  if (category > 17) ma_write(city, o.x, o.y, static_cast<std::uint8_t>(ma_read(city, o.x, o.y) | kSubsidiaryMark));
  // A copy, because o refers to the slot that the next shift overwrites and the log still needs
  // its coordinates.
  const MarketOffer bought = o;
  auto& list = market.offers[category];
  // Closes the gap in the offers: taking offer 60 moves slots 61 and 62 to 60 and 61, and taking
  // 62 moves nothing.
  std::copy(list.begin() + offer + 1, list.begin() + kLastOffer + 1, list.begin() + offer);
  --market.count[category];

  const std::int64_t commission = 100 * std::int64_t{f.commission};
  state.expense_fees = economy::money_add(state, state.expense_fees, commission);
  state.cash = economy::cash_plain(state, -commission, false);
  economy::book_expense(state, Category::subsidiaries, wrap32(100 * (std::int64_t{f.value} - f.commission)));
  VLK_LOG_DEBUG("city", "bought subsidiary: category {} at ({}, {}) -> entry {}, value {} commission {}", category,
                bought.x, bought.y, e, f.value, f.commission);
  return {TradeOutcome::ok, wrap32(100 * std::int64_t{f.value}), e};
}

SubsidiaryDeal sell_subsidiary(City& city, GameState& state, unsigned category, unsigned entry) {
  VLK_LOG_SCOPE("sell_subsidiary", "category={} entry={} cash={} sales={}", category, entry, state.cash,
                state.subsidiary_sales);
  Subsidiaries& subs = city.state.subs;
  if (category > kLastCategory) return refused(TradeOutcome::no_entry);
  if (subs.count[category] == 0) return refused(TradeOutcome::none_owned);
  if (entry >= subs.count[category]) return refused(TradeOutcome::no_entry);
  const unsigned i = subs.first(category) + entry;
  // Checked before the sale counts or a factory comes down: a damaged count table can place the
  // entry past the table, where the removal would fail.
  if (i >= kEntries) {
    VLK_LOG_ERROR("city", "sell_subsidiary: entry {} of category {} lies beyond the table", entry, category);
    return refused(TradeOutcome::no_entry);
  }
  // The limit rises with the economy: an index of 30 gives 20. The counter is compared before this
  // sale is added, so a sale at exactly 20 still goes through.
  if (static_cast<std::int16_t>(state.economy_index / 3 + 10) < state.subsidiary_sales)
    return refused(TradeOutcome::sales_limit);
  const int x = static_cast<std::int8_t>(subs.x[i]);
  const int y = static_cast<std::int8_t>(subs.y[i]);
  if (!finished(ma_read(city, x, y))) return refused(TradeOutcome::under_construction);

  state.subsidiary_sales = static_cast<std::int16_t>(state.subsidiary_sales + 1);
  if (category == 0) demolish_factory(city, x, y);
  // Must come before the removal, since it reads the counters at the index that remove gives up.
  const OfferFigures f = offer_figures(city, state, TradeList::owned, category, entry);
  if (!subs.remove(category, entry, city.net->map)) return refused(TradeOutcome::no_entry);
  auto& ratings = city.state.offers.owned_rating;
  // The reverse of the shift in buy_subsidiary: later ratings move down over the sold one, so they
  // stay in step with the table.
  std::copy(ratings.begin() + i + 1, ratings.end() - 1, ratings.begin() + i);

  state.sales_gain = economy::money_add(state, state.sales_gain, 100 * std::int64_t{f.value});
  state.expense_fees = economy::money_add(state, state.expense_fees, 100 * std::int64_t{f.commission});
  // The player receives the price less the fee, while the two books above record them apart: value
  // 50 and commission 2 pay 4800.
  const std::int32_t paid = wrap32(100 * (std::int64_t{f.value} - f.commission));
  state.cash = economy::cash_sat(state, paid);
  VLK_LOG_DEBUG("city", "sold subsidiary: category {} entry {}, value {} commission {}, sales counter {}", category,
                entry, f.value, f.commission, state.subsidiary_sales);
  return {TradeOutcome::ok, paid, static_cast<std::int32_t>(i)};
}

// Sorts the 128 by 128 cells row by row. A cell with sprite 255, or with a sprite that no branch
// names, takes the class of the cell before it, even across the end of a row, so the scan order
// affects the result.
std::array<std::int32_t, 4> land_counts(const City& city) {
  enum Kind : std::size_t { own = 0, open = 1, hills = 2, farmland = 3 };
  const transport::MapLayers& map = city.net->map;
  std::array<std::int32_t, 4> counts{};
  Kind running = own;
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      if (!detail::flat(map, x, y)) {
        running = hills;
      } else {
        const int level = detail::ground_level(map, x, y);
        const std::uint8_t s = sprite_at(map, x, y, level);
        if (s == 255) {
          // keeps the running class
        } else if (track_at(map, x, y, level) != 255 || s == 1 || s == 5) {
          running = own;
        } else if (s == 0 || s == 4 || s == 184 || (s >= 224 && s <= 248 && (s & 7) >= 6)) {
          // The range test picks the last two of each group of eight: 230, 231, 238, 239, 246 and
          // 247.
          running = open;
        } else if (s == 179) {
          running = farmland;
        }
      }
      ++counts[running];
    }
  }
  if (city.state.scenario == 5) counts[hills] = 0;
  return counts;
}

}  // namespace vlk::sim::city

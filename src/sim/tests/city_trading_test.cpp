/*
 * Checks buying and selling of subsidiaries and the figures shown for an offer. A purchase moves
 * an entry from the market offers of its category to the owned table and takes cash; a sale goes
 * the other way for the cash and may also change the map. The tests compare deals with
 * offer_figures, whose amounts are in units of 100 of cash. Refused deals matter as much as
 * successful ones: several tests compare the whole state before and after, or choose inputs that
 * break two rules at once and so fix which check comes first.
 */
#include <gtest/gtest.h>

#include <numeric>

#include <vlk/sim/city/map_access.hpp>
#include <vlk/sim/city/subsidiaries.hpp>
#include <vlk/sim/city/trading.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/currency.hpp>

#include <vlk/testing/support.hpp>

namespace vlk::sim::city {
namespace {

using fixtures::saw;
using fixtures::Town;
using transport::MapLayers;

// A town with value byte 10 and margin 40 % for every category and a few offers.
struct TradeTown : Town {
  // Both tables have two bytes per category; the first one is set here.
  TradeTown() {
    for (unsigned c = 0; c <= 20; ++c) {
      city.tables.set_u8(kCategoryValueDs + 2 * c, 10);
      city.tables.set_u8(kMarginPercentDs + 2 * c, 40);
    }
  }
  // Writes entry k directly and raises the category's count to at least k + 1 without ever
  // lowering it, so entries can be placed in any order. The 7 is the offer's last counter and the
  // 13 its rating; both can be found again in the owned table after a purchase.
  MarketOffer& offer(unsigned c, unsigned k, std::int16_t counter, int x, int y) {
    auto& m = city.state.offers;
    m.count[c] = static_cast<std::uint16_t>(std::max<unsigned>(m.count[c], k + 1));
    MarketOffer& o = m.offers[c][k];
    o = MarketOffer{counter, 7, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 13};
    return o;
  }
  std::uint8_t& ma(int x, int y) { return net.map.ma[MapLayers::index(x, y)]; }
};

TEST(CityTrading, BuyingNeedsValueAndCommissionButTakesOnlyTheValue) {
  TradeTown t;
  t.offer(4, 0, 500, 10, 12);
  const OfferFigures f = offer_figures(t.city, t.state, TradeList::market, 4, 0);
  ASSERT_GT(f.commission, 0);
  // One unit short of value plus commission, to hit the exact limit: with one unit more the same
  // purchase goes through.
  t.state.cash = 100 * (f.value + f.commission) - 1;
  const GameState poor = t.state;
  EXPECT_EQ(buy_subsidiary(t.city, t.state, 4, 0), (SubsidiaryDeal{TradeOutcome::no_cash, 0, -1}));
  // A refusal must leave the complete game state alone, not just the cash.
  EXPECT_TRUE(t.state == poor);
  EXPECT_EQ(t.city.state.subs.total(), 0u);

  t.state.cash += 1;
  const std::int64_t cash = t.state.cash;
  const SubsidiaryDeal deal = buy_subsidiary(t.city, t.state, 4, 0);
  EXPECT_EQ(deal, (SubsidiaryDeal{TradeOutcome::ok, 100 * f.value, 0}));
  // The commission has to be affordable, but cash falls by the value alone; the commission is
  // booked in expense_fees.
  EXPECT_EQ(t.state.cash, cash - 100 * f.value);
  EXPECT_EQ(t.state.expense_fees, 100 * f.commission);
  const Subsidiaries& subs = t.city.state.subs;
  EXPECT_EQ(subs.count[4], 1);
  EXPECT_EQ(subs.x[0], 10);
  EXPECT_EQ(subs.y[0], 12);
  // Counter, last and rating travel with the purchase, so the new owner continues the offer's year
  // instead of starting at 0.
  EXPECT_EQ(subs.counter[0], 500);
  EXPECT_EQ(subs.last[0], 7);
  EXPECT_EQ(t.city.state.offers.owned_rating[0], 13);
  EXPECT_EQ(t.city.state.offers.count[4], 0);
}

TEST(CityTrading, FiguresOfAnOfferFollowTheValueRules) {
  TradeTown t;
  t.offer(4, 0, 0, 10, 12);
  const OfferFigures zero = offer_figures(t.city, t.state, TradeList::market, 4, 0);
  EXPECT_EQ(zero.turnover, 0);  // 1 / 4
  EXPECT_EQ(zero.growth, 100);
  EXPECT_EQ(zero.profit, 0 * 10 / 4);  // 40 x 1 / 100 = 0
  t.state.cash = 0;
  EXPECT_EQ(buy_subsidiary(t.city, t.state, 4, 0).outcome, TradeOutcome::no_cash);
  // The offer itself now holds 1 where it was created with 0, although the purchase was refused.
  EXPECT_EQ(t.city.state.offers.offers[4][0].counter, 1);

  t.offer(4, 1, 900, 10, 13);
  const OfferFigures f = offer_figures(t.city, t.state, TradeList::market, 4, 1);
  EXPECT_EQ(f.turnover, 900 / 4);
  // 900 x 40 / 100 = 360 is the profit before it is scaled by 10 and divided by the currency
  // divisor 4, which gives 900.
  EXPECT_EQ(f.profit, 360 * 10 / 4);
  EXPECT_EQ(f.growth, 999);  // 90000 as 16 bits is 24464, over 999
  // The offer's last is 7, but passing 1 gives the same value, because value only asks whether
  // last is positive.
  const std::int32_t v = phase_adjusted(t.state, value(t.city, t.state, 4, 900, 1));
  EXPECT_EQ(f.value, v / 4);
  // The commission is a twentieth of the value before the currency divisor, not of the rounded
  // f.value.
  EXPECT_EQ(f.commission, v / 20 / 4);

  vlk::testing::LogCapture log;
  // Categories run from 0 to 20 and owned entries of a category from 0 to 63, so 21 and 64 are the
  // first numbers outside.
  EXPECT_EQ(offer_figures(t.city, t.state, TradeList::market, 21, 0), OfferFigures{});
  EXPECT_EQ(offer_figures(t.city, t.state, TradeList::owned, 4, 64), OfferFigures{});
  EXPECT_TRUE(saw(log, "offer_figures: category 21 entry 0 out of range"));
  // An entry's place is found by adding up the counts of the lower categories. The 600 would put
  // category 4 behind the table; the sum is held at 512, the number that appears in the log.
  t.city.state.subs.count[0] = 600;  // a damaged table
  EXPECT_EQ(offer_figures(t.city, t.state, TradeList::owned, 4, 0), OfferFigures{});
  EXPECT_TRUE(saw(log, "offer_figures: owned entry 512 of category 4 beyond the table"));
}

TEST(CityTrading, BuyingATowerMarksItsCellOnlyAbove17) {
  for (const unsigned c : {17u, 19u}) {
    TradeTown t;
    t.state.cash = 1000000000;
    t.offer(c, 0, 50, 30, 31);
    t.ma(30, 31) = 0x33;
    ASSERT_EQ(buy_subsidiary(t.city, t.state, c, 0).outcome, TradeOutcome::ok);
    // For category 19 the purchase sets bit 3 of the cell's byte (0x33 becomes 0x3B), which leaves
    // both stage digits readable; category 17 does not touch the map.
    EXPECT_EQ(t.ma(30, 31), c == 19 ? 0x3B : 0x33) << c;
  }
}

TEST(CityTrading, Offer62CanBeBoughtButNot63) {
  TradeTown t;
  t.state.cash = 1000000000;
  // Counter 100 + k identifies each offer, so the checks can tell which one ended up where.
  for (unsigned k = 0; k < 64; ++k) t.offer(5, k, static_cast<std::int16_t>(100 + k), 1, static_cast<int>(k));
  EXPECT_EQ(buy_subsidiary(t.city, t.state, 5, 63).outcome, TradeOutcome::no_entry);
  EXPECT_EQ(buy_subsidiary(t.city, t.state, 5, 62).outcome, TradeOutcome::ok);
  EXPECT_EQ(t.city.state.subs.counter[0], 162);
  EXPECT_EQ(t.city.state.offers.count[5], 63);
  // Entry 63 is not copied down into the gap, otherwise 163 would stand here.
  EXPECT_EQ(t.city.state.offers.offers[5][62].counter, 162);  // the last offer keeps its values
  ASSERT_EQ(buy_subsidiary(t.city, t.state, 5, 0).outcome, TradeOutcome::ok);
  EXPECT_EQ(t.city.state.offers.offers[5][0].counter, 101);  // the rest moved down
  // Categories 11 and 20 have no offers in this town, yet the answer is category_refused: the
  // category is judged before the entry is looked up.
  EXPECT_EQ(buy_subsidiary(t.city, t.state, 11, 0).outcome, TradeOutcome::category_refused);
  EXPECT_EQ(buy_subsidiary(t.city, t.state, 20, 0).outcome, TradeOutcome::category_refused);
  EXPECT_EQ(buy_subsidiary(t.city, t.state, 21, 0).outcome, TradeOutcome::no_entry);
}

TEST(CityTrading, SalesAreLimitedByTheEconomyIndex) {
  TradeTown t;
  t.state.economy_index = 60;  // 60 / 3 + 10 = 30
  // Exactly at the limit a sale is still allowed. It raises the number to 31, and the next one is
  // refused.
  t.state.subsidiary_sales = 30;
  for (int i = 0; i < 3; ++i) ASSERT_GE(t.city.state.subs.alloc(4, 5, static_cast<std::uint8_t>(i)), 0);
  const std::int64_t cash = t.state.cash;
  const OfferFigures f = offer_figures(t.city, t.state, TradeList::owned, 4, 0);
  const SubsidiaryDeal sold = sell_subsidiary(t.city, t.state, 4, 0);
  EXPECT_EQ(sold, (SubsidiaryDeal{TradeOutcome::ok, 100 * (f.value - f.commission), 0}));
  EXPECT_EQ(t.state.cash, cash + 100 * (f.value - f.commission));
  // The full value is booked as gain while cash receives the value less the commission.
  EXPECT_EQ(t.state.sales_gain, 100 * f.value);
  EXPECT_EQ(t.state.subsidiary_sales, 31);
  EXPECT_EQ(t.city.state.subs.count[4], 2);
  EXPECT_EQ(sell_subsidiary(t.city, t.state, 4, 0).outcome, TradeOutcome::sales_limit);
  EXPECT_EQ(t.city.state.subs.count[4], 2);
  // The sales limit is already exceeded here, so these answers show that ownership and entry
  // number are checked before it.
  EXPECT_EQ(sell_subsidiary(t.city, t.state, 6, 0).outcome, TradeOutcome::none_owned);
  EXPECT_EQ(sell_subsidiary(t.city, t.state, 4, 2).outcome, TradeOutcome::no_entry);
}

TEST(CityTrading, TowerUnderConstructionCannotBeSold) {
  TradeTown t;
  ASSERT_GE(t.city.state.subs.alloc(18, 50, 50), 0);
  // The low digit B is the mark 8 plus stage 3. The stage has to be read without the mark, or 11
  // would pass for a finished tower.
  t.ma(50, 50) = 0x5B;  // stage 3 of 5, marked
  EXPECT_EQ(sell_subsidiary(t.city, t.state, 18, 0).outcome, TradeOutcome::under_construction);
  EXPECT_EQ(t.state.subsidiary_sales, 0);
  t.ma(50, 50) = 0x5D;
  EXPECT_EQ(sell_subsidiary(t.city, t.state, 18, 0).outcome, TradeOutcome::ok);
  EXPECT_EQ(t.ma(50, 50), 0x55);  // the mark goes with the sale
}

TEST(CityTrading, SellingAFactoryTearsDownItsFootprint) {
  TradeTown t;
  const transport::Cell at{60, 60};
  std::vector<transport::Cell> cells{at};
  // Five steps from (60, 60) give the six cells of the footprint.
  for (const int d : {3, 3, 5, 7, 7}) cells.push_back(fixtures::step(cells.back(), d));
  for (const transport::Cell& c : cells) {
    t.sprite(c.x, c.y, 0, fixtures::city_sprite::kFactoryA);
    t.track(c.x, c.y, 0, fixtures::sprite::kRail);
  }
  // The walk above fits this sprite; with another factory sprite the expected cells would be
  // wrong, so the test stops here.
  ASSERT_EQ(fixtures::city_sprite::kFactoryA, 0x38);  // the small factory
  // A seventh cell with the same sprite right next to the last one. It must survive, which shows
  // that the sale clears a fixed shape and does not spread over equal neighbours.
  const transport::Cell beyond = fixtures::step(cells.back(), 5);
  t.sprite(beyond.x, beyond.y, 0, fixtures::city_sprite::kFactoryA);
  ASSERT_GE(t.city.state.subs.alloc(0, 60, 60), 0);
  ASSERT_EQ(sell_subsidiary(t.city, t.state, 0, 0).outcome, TradeOutcome::ok);
  for (const transport::Cell& c : cells) {
    EXPECT_EQ(sprite_at(t.net.map, c.x, c.y, 0), 0) << c.x << ", " << c.y;
    // 255 is the value of a cell without track; the rails go together with the factory.
    EXPECT_EQ(track_at(t.net.map, c.x, c.y, 0), 255) << c.x << ", " << c.y;
  }
  EXPECT_EQ(sprite_at(t.net.map, beyond.x, beyond.y, 0), fixtures::city_sprite::kFactoryA);
}

// A sale is checked in full before the sales counter moves or a factory comes down.
TEST(CityTrading, DamagedCountsRefuseTheSaleBeforeAnythingChanges) {
  TradeTown t;
  t.sprite(60, 60, 0, fixtures::city_sprite::kFactoryA);
  auto& subs = t.city.state.subs;
  // The 600 entries of category 0 push the one entry of category 3 beyond the 512 of the table.
  subs.count[0] = 600;
  subs.count[3] = 1;
  // Both copies are taken after the counts were changed, so a difference could come from the sale
  // alone.
  const CityState city_before = t.city.state;
  const GameState before = t.state;
  EXPECT_EQ(sell_subsidiary(t.city, t.state, 3, 0).outcome, TradeOutcome::no_entry);
  EXPECT_TRUE(t.state == before);
  EXPECT_TRUE(t.city.state == city_before);
  subs.count[0] = 1;
  subs.x[0] = 60;
  subs.y[0] = 60;
  ASSERT_EQ(sell_subsidiary(t.city, t.state, 0, 0).outcome, TradeOutcome::ok);
  EXPECT_EQ(sprite_at(t.net.map, 60, 60, 0), 0);
}

TEST(CityTrading, RefusalsGiveTheirMessagePairs) {
  struct Case {
    TradeOutcome outcome;
    TradeMessage message;
  };
  // The pair {0, 0} stands for no message: a successful deal and a missing entry have none of
  // their own.
  for (const Case& c : {Case{TradeOutcome::no_cash, {31, 12}}, Case{TradeOutcome::table_full, {31, 15}},
                        Case{TradeOutcome::category_refused, {35, 207}}, Case{TradeOutcome::none_owned, {31, 16}},
                        Case{TradeOutcome::sales_limit, {35, 19}}, Case{TradeOutcome::under_construction, {35, 206}},
                        Case{TradeOutcome::ok, {0, 0}}, Case{TradeOutcome::no_entry, {0, 0}}}) {
    EXPECT_EQ(trade_message(c.outcome), c.message) << static_cast<int>(c.outcome);
  }
}

TEST(CityTrading, CellOfferFiguresCountOnlyTheAskedCategory) {
  TradeTown t;
  constexpr std::size_t kBlock = 5 * 16 + 5;
  t.net.city.a[kBlock] = 0xF0;
  t.net.city.c[kBlock] = 0x50;
  t.net.city.size_class = 3;
  for (unsigned c = 0; c <= 20; ++c) t.city.tables.set_u8(kTurnoverWeightDs + c, 10);
  // 840 / 8 = 105, and divided by the currency divisor 4 that is 26 for a year.
  t.sprite(40, 40, 3, 240);  // hotel: turnover 840 / 8 / 4 = 26
  t.state.month = 7;         // fourth month of the fiscal year
  const OfferFigures f = cell_offer_figures(t.city, t.state, 40, 40, 4);
  // Four of twelve months have run: 26 x 4 / 12 = 8, and offer figures divide by 4 once more,
  // giving 2.
  EXPECT_EQ(f.turnover, 26 * 4 / 12 / 4);
  vlk::testing::LogCapture log;
  const OfferFigures other = cell_offer_figures(t.city, t.state, 40, 40, 5);
  EXPECT_EQ(other.turnover, 0);
  EXPECT_EQ(other.growth, 100);
  EXPECT_TRUE(saw(log, "cell_offer_figures (40, 40): turnover 26 of category 4, wanted 5; counted as 0"));
}

TEST(CityTrading, LandCountsCoverTheMapAndDropHillsInScenario5) {
  TradeTown t;
  t.net.map.mh[MapLayers::index(70, 70)] = 8;  // one raised corner: the cells around it slope
  const auto counts = land_counts(t.city);
  // Each cell falls into exactly one of the classes, so the counts add up to the whole map, 16384
  // cells.
  EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), 128 * 128);
  EXPECT_GT(counts[2], 0);
  t.city.state.scenario = 5;
  const auto flat = land_counts(t.city);
  EXPECT_EQ(flat[2], 0);
  // Sloping cells are left out in scenario 5 and not moved to another class, so the sum shrinks by
  // counts[2].
  EXPECT_EQ(flat[0] + flat[1] + flat[3], counts[0] + counts[1] + counts[3]);
}

}  // namespace
}  // namespace vlk::sim::city

/*
 * Exercises the share market: base prices feed the daily price step, the weekly step sets how many
 * shares can be bought, and trades move cash, holdings and that volume. Switches in rules.fix
 * select between 16-bit arithmetic or older bookkeeping and the alternative, so several cases run
 * both ways. Recorded random draws serve as a yardstick, because the number and order of draws are
 * part of the expected behaviour. The daily step is also compared with a Python transcription fed
 * the same inputs as text. The last case covers the list of subsidiaries on offer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <vlk/sim/city/map_access.hpp>
#include <vlk/sim/city/market.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/currency.hpp>

#include <vlk/testing/support.hpp>

namespace vlk::sim::city {
namespace {

using fixtures::saw;
using fixtures::Town;
using transport::MapLayers;

// Data segment offset of a table with one 16-bit word per company; company 35 is at 0x1AC2 + 70.
constexpr unsigned kOutstandingDs = 0x1AC2;

// A town whose exchange is open, with every company's shares outstanding set to `shares`.
struct MarketTown : Town {
  explicit MarketTown(std::uint16_t shares = 10000) {
    state.office_hours = 0;
    state.day_type = 0;
    city.state.news.mem.assign(News::kMemBytes, 0);
    for (unsigned i = 0; i < kCompanies; ++i) outstanding(i, shares);
  }
  void outstanding(unsigned i, std::uint16_t n) { city.tables.set_u16(kOutstandingDs + 2 * i, n); }
  int news_fired() {
    int n = 0;
    // Taking the events empties the queue, so each call counts the news since the last take and
    // discards events of other kinds.
    for (const Event& e : city.take_events())
      if (e.kind == EventKind::news && e.a == 8) ++n;
    return n;
  }
};

TEST(CityMarket, PercentStepCutsTheProductTo16BitsUnlessFixed) {
  EXPECT_EQ(percent16(110, 700), 114);  // 77000 mod 65536 = 11464
  EXPECT_EQ(percent(110, 700, false), 114);
  // The wide form keeps the full product but caps the result: 140% of 60000 is 84000, which
  // becomes 65535.
  EXPECT_EQ(percent(110, 700, true), 770);
  EXPECT_EQ(percent(140, 60000, true), 65535);
}

TEST(CityMarket, OutstandingSharesJoinTheCityView) {
  MarketTown t;
  t.outstanding(35, 4321);
  EXPECT_EQ(t.city.tables.outstanding(35), 4321);
  EXPECT_EQ(t.city.tables.u16(0x1AC2 + 70), 4321);
  EXPECT_EQ(t.city.tables.outstanding(36), 0);
}

TEST(CityMarket, PaletteBasesKeepThePointerWordsWithoutTheFix) {
  MarketTown t;
  // Filling the banks alike makes season, hour and day or night irrelevant. Words 0 and 1 still
  // come out as 0 and 30249, so palette data shows only from word 2 on.
  for (auto& file : t.city.bases.palette)
    for (auto& bank : file) bank.fill(0x77);
  t.city.bases.base_dat.fill(11);
  const Bases cycle = effective_bases(t.city, t.state);
  EXPECT_EQ(cycle[0], 0);
  EXPECT_EQ(cycle[1], 30249);
  EXPECT_EQ(cycle[2], 0x7777);
  t.net.rules.fix.stock_base_prices = true;
  EXPECT_EQ(effective_bases(t.city, t.state)[0], 11);
  EXPECT_EQ(palette_bank(2, 45), 4);  // hour mod 24
}

// A base of 0 is never pulled towards, and its drift draw comes from the empty range (0).
TEST(CityMarket, CompanyWithBase0GetsNoPullAndNoDrift) {
  MarketTown t;
  t.net.rules.fix.stock_base_prices = true;
  t.state.share_price.fill(500);
  t.state.share_price2.fill(500);
  t.city.state.market.trend = 5;  // goes on to 6 without a draw; each company then draws once
  std::vector<RngDraw> trace;
  t.rng.set_trace(&trace);
  stock_prices_daily(t.city, t.state);
  t.rng.set_trace(nullptr);
  EXPECT_EQ(t.city.state.market.trend, 6);
  ASSERT_EQ(trace.size(), 3u * kCompanies);  // lucky, d1 and d2 per company; no pull draw
  for (unsigned i = 0; i < kCompanies; ++i) {
    // Entry 3 * i + 2 is the drift draw d2. It is still made with both bounds 0, which keeps the
    // draw count at three per company.
    EXPECT_EQ(trace[3 * i + 2], (RngDraw{0, 0, 0})) << i;
    EXPECT_TRUE(t.state.share_price[i] == 497 || t.state.share_price[i] == 498) << i;
  }
}

// One daily step from a fixed seed: the town and the transcription's input line.
struct DailyCase {
  // The city reaches the town's generator through a pointer, so the town stays on the heap, where
  // moving a DailyCase into a vector does not change its address.
  std::unique_ptr<MarketTown> town = std::make_unique<MarketTown>();
  std::string line;
  std::vector<RngDraw> trace;
};

DailyCase daily_case(std::uint32_t seed, std::uint16_t trend, bool wide, std::int16_t index, std::int16_t ref) {
  DailyCase dc;
  MarketTown& t = *dc.town;
  t.net.rules.fix.stock_base_prices = true;
  t.net.rules.fix.percent_overflow = wide;
  t.rng = Rng{seed, TermSource::game_clock};
  t.rng.set_action_counter(static_cast<std::int16_t>(seed % 7));
  t.state.hour = static_cast<std::uint16_t>(seed % 24);
  // The clock inputs follow from the seed, so they vary by case but repeat in each run. The
  // remainder keeps sub_tick below 312: seed 10 gives 370 mod 312 = 58.
  t.state.sub_tick = static_cast<std::uint16_t>(seed * 37 % 312);
  t.state.economy_index = index;
  t.city.state.market.ref_index = ref;
  t.city.state.market.trend = trend;
  // A second generator supplies the prices and bases, so that making them does not advance the one
  // under test.
  Rng values{seed * 7919u, TermSource::game_clock};
  auto& bases = t.city.bases.base_dat;
  for (unsigned i = 0; i < kCompanies; ++i) {
    t.state.share_price[i] = static_cast<std::uint16_t>(values.rand() % 2200);
    t.state.share_price2[i] = static_cast<std::uint16_t>(values.rand() % 2200);
    // Kind 0 gives a base without pull, and kind 1 a large base whose percentage product exceeds
    // 16 bits; the other kinds stay below 900.
    const int kind = values.rand() % 8;
    bases[i] = static_cast<std::uint16_t>(kind == 0 ? 0 : kind == 1 ? 20000 + values.rand() : values.rand() % 900);
  }
  const RuleParams& p = t.net.rules.params;
  const CurrencyRules& money = currency_rules(p.currency);
  // The line has to be built before the step, which changes the prices, trend and generator state
  // recorded in it.
  dc.line = fmt::format(
      "seed={} counter={} hour={} sub_tick={} index={} ref={} trend={} wide={} floor={} ceiling={} week_up={} "
      "week_down={} floor_rand={} ceiling_rand={} week_rand={} price={} price2={} base={} vol={}",
      t.rng.state(), t.rng.action_counter(), t.state.hour, t.state.sub_tick, index, ref, trend, wide ? 1 : 0,
      p.price_floor, p.price_ceiling, p.price_week_up, p.price_week_down, money.price_floor_random,
      money.price_ceiling_random, money.price_week_random, fmt::join(t.state.share_price, ","),
      fmt::join(t.state.share_price2, ","), fmt::join(bases, ","), fmt::join(p.volatility, ","));
  t.rng.set_trace(&dc.trace);
  stock_prices_daily(t.city, t.state);
  // The trace pointer refers to a member of a local object, so it is detached before that object
  // is returned and possibly moved.
  t.rng.set_trace(nullptr);
  return dc;
}

TEST(CityMarket, DailyPricesMatchThePythonTranscriptionDrawForDraw) {
  std::vector<DailyCase> cases;
  std::uint32_t seed = 1;
  // 8 trends, 2 widths and 3 indexes give 48 cases with seeds 1 to 48; their order must match the
  // case numbers that Python prints.
  for (const int trend : {0, 4, 5, 6, 8, 9, 10, 3})
    for (const bool wide : {false, true})
      for (const int index : {100, 140, 60})
        cases.push_back(daily_case(seed++, static_cast<std::uint16_t>(trend), wide, static_cast<std::int16_t>(index), 100));
  vlk::testing::TempDir dir;
  std::string input;
  for (const DailyCase& c : cases) input += c.line + "\n";
  const auto in_file = dir.write("cases.txt", input);
  const vlk::testing::CommandResult py = vlk::testing::run(fmt::format(
      "python3 '{}/stock_market.py' daily < {}", VLK_SIM_TRANSCRIPTIONS, vlk::testing::shell_quote(in_file.string())));
  ASSERT_EQ(py.exit_code, 0);

  std::istringstream lines(py.out);
  std::string what;
  const DailyCase* c = nullptr;
  std::size_t k = 0;
  std::size_t draws = 0;
  unsigned prices = 0;
  // Runs when the next case begins and once after the last. Checks on single lines cannot notice a
  // transcription that draws less or omits a company, so the totals are compared here.
  auto finish = [&] {
    if (c == nullptr) return;
    EXPECT_EQ(draws, c->trace.size()) << "case " << k;
    EXPECT_EQ(prices, kCompanies) << "case " << k;
  };
  while (lines >> what) {
    if (what == "case") {
      finish();
      lines >> k;
      ASSERT_LT(k, cases.size());
      c = &cases[k];
      draws = 0;
      prices = 0;
    } else if (what == "draw") {
      int lo, hi, r;
      lines >> lo >> hi >> r;
      ASSERT_LT(draws, c->trace.size()) << "python draws more; case " << k;
      // Stops at the first difference, because later draws would tend to be out of step too.
      ASSERT_EQ(c->trace[draws], (RngDraw{static_cast<std::int16_t>(lo), static_cast<std::int16_t>(hi),
                                          static_cast<std::int16_t>(r)}))
          << "draw " << draws << " case " << k;
      ++draws;
    } else if (what == "trend") {
      int want;
      lines >> want;
      EXPECT_EQ(c->town->city.state.market.trend, want) << "case " << k;
    } else if (what == "price") {
      unsigned i, want;
      lines >> i >> want;
      EXPECT_EQ(c->town->state.share_price[i], want) << "company " << i << " case " << k;
      ++prices;
    }
  }
  finish();
  // The last case number must be 47; a smaller one means the output ended early.
  EXPECT_EQ(k + 1, cases.size());
}

TEST(CityMarket, BaseInputsFromPythonMadeFilesGiveThePythonWords) {
  vlk::testing::TempDir dir;
  const vlk::testing::CommandResult py = vlk::testing::run(
      fmt::format("python3 '{}/stock_market.py' palettes {}", VLK_SIM_TRANSCRIPTIONS, vlk::testing::shell_quote(dir.path().string())));
  ASSERT_EQ(py.exit_code, 0);
  MarketTown t;
  const auto p0 = vlk::testing::read_file(dir / "pal0.bin");
  const auto p1 = vlk::testing::read_file(dir / "pal1.bin");
  const auto p2 = vlk::testing::read_file(dir / "pal2.bin");
  const auto base = vlk::testing::read_file(dir / "base.dat");
  EXPECT_EQ(set_base_inputs(t.city.bases, p0, p1, p2, base), 3u);
  std::istringstream lines(py.out);
  std::string line;
  int checked = 0;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string what;
    in >> what;
    Bases want{};
    // A "bases" row is a palette lookup and needs stock_base_prices off; the remaining row holds
    // the BASE.DAT words and needs it on.
    if (what == "bases") {
      unsigned season, hour, day_night;
      in >> season >> hour >> day_night;
      for (auto& w : want) in >> w;
      t.net.rules.fix.stock_base_prices = false;
      t.state.season = static_cast<std::uint16_t>(season);
      t.state.hour = static_cast<std::uint16_t>(hour);
      t.city.bases.day_night = day_night != 0;
    } else {
      for (auto& w : want) in >> w;
      t.net.rules.fix.stock_base_prices = true;
    }
    EXPECT_EQ(effective_bases(t.city, t.state), want) << line;
    ++checked;
  }
  EXPECT_EQ(checked, 5 * 6 * 2 + 1);

  // A short palette and a short BASE.DAT leave zeros.
  const std::vector<std::uint8_t> odd(5, 0xAB);
  // The count covers complete palettes only, here just p0. Five bytes make two whole words, so
  // base_dat[1] is 0xABAB, while the unpaired fifth byte leaves base_dat[2] at 0.
  EXPECT_EQ(set_base_inputs(t.city.bases, p0, std::span<const std::uint8_t>{}, odd, odd), 1u);
  EXPECT_EQ(t.city.bases.palette[1][3][0], 0);
  EXPECT_EQ(t.city.bases.base_dat[1], 0xABAB);
  EXPECT_EQ(t.city.bases.base_dat[2], 0);
}

TEST(CityMarket, OutsideHolderIsCutToTheFreeSharesAndTheTakeoverTestWaits) {
  for (const bool check : {false, true}) {
    MarketTown t;
    t.net.rules.fix.takeover_check = check;
    // With 4000 of 10000 shares held, 6000 are free, so the outside holder's 7000 is cut to 6000
    // and no volume is left.
    t.state.shares_held[0] = 4000;
    t.city.state.market.outside_holder = 7000;
    stock_weekly(t.city, t.state);
    EXPECT_EQ(t.city.state.market.outside_holder, 6000);
    EXPECT_EQ(t.city.state.market.volume[0], 0);
    EXPECT_EQ(t.state.takeover, check);  // 6000 > half 5000
  }
}

TEST(CityMarket, TakeoverWarningThresholdWrapsWithoutTheFix) {
  for (const bool fix : {false, true}) {
    // 2000 - 2405 is -405, which wraps to 65131 in unsigned 16 bits, a threshold that 1500 cannot
    // pass. With takeover_warning on, the event carries the holding and the half.
    MarketTown t(4000);  // half 2000, below the warning margin 2405
    t.net.rules.fix.takeover_warning = fix;
    t.state.economy_phase = 6;  // the outside investor sits still
    t.city.state.market.outside_holder = 1500;
    stock_weekly(t.city, t.state);
    ASSERT_NE(t.city.state.market.volume[0], 0);
    const Events events = t.city.take_events();
    EXPECT_EQ(events.size(), fix ? 1u : 0u);
    if (fix) {
      EXPECT_EQ(events[0], (Event{EventKind::takeover_warning, 1500, 2000}));
    }
  }
}

TEST(CityMarket, WeeklyVolumesFollowTheFreeShares) {
  MarketTown t;
  t.state.economy_phase = 6;
  t.state.shares_held[3] = 10000;  // nothing free: no draw
  std::vector<RngDraw> trace;
  t.rng.set_trace(&trace);
  stock_weekly(t.city, t.state);
  t.rng.set_trace(nullptr);
  // Company 3 takes no draw, so trace[3] belongs to company 4. The product is cut to 16 bits
  // before the division: a draw of 10 would give 100000 mod 65536 = 34464, hence 344.
  ASSERT_EQ(trace.size(), kCompanies - 1);
  EXPECT_EQ(t.city.state.market.volume[3], 0);
  EXPECT_EQ(t.city.state.market.volume[4], static_cast<std::uint16_t>(((trace[3].result * 10000) & 0xFFFF) / 100));
  t.city.state.scenario = 5;
  // Saved first, because loading in scenario 5 replaces the volume with a seventh of it.
  const std::uint16_t v = t.city.state.market.volume[4];
  stock_on_load(t.city);
  EXPECT_EQ(t.city.state.market.volume[4], v / 7);
}

TEST(CityMarket, MajorityNewsFiresOnceForCompany5AndEachTimeFor33) {
  for (const unsigned company : {5u, 33u}) {
    MarketTown t(1000);
    t.state.cash = 100000000;
    t.state.share_price[company] = 100;
    t.city.state.market.volume[company] = 5000;
    int fired = 0;
    for (int round = 0; round < 2; ++round) {
      // Holding 600 of 1000 shares crosses the half at 500, and the sale brings the holding back
      // to 0, so round two crosses it again. The volume of 5000 covers both purchases, as sales do
      // not refill it.
      ASSERT_EQ(buy_shares(t.city, t.state, company, 600), TradeResult::ok);
      fired += t.news_fired();
      ASSERT_EQ(sell_shares(t.city, t.state, company, 600), TradeResult::ok);
    }
    EXPECT_EQ(fired, company == 5 ? 1 : 2) << company;
  }
}

TEST(CityMarket, BuyingTakesCostAndFeeAndSellingBooksTheSaleFee) {
  MarketTown t;
  t.state.cash = 1000000;
  t.state.share_price[7] = 250;
  t.city.state.market.volume[7] = 1000;
  ASSERT_EQ(buy_shares(t.city, t.state, 7, 400), TradeResult::ok);
  EXPECT_EQ(t.state.cash, 1000000 - 100000 - 1000);
  EXPECT_EQ(t.state.expense_fees, 1000);
  EXPECT_EQ(t.city.state.market.volume[7], 600);
  EXPECT_EQ(t.state.shares, 100000);
  EXPECT_EQ(t.state.shares_total, 400);
  for (const bool fix : {false, true}) {
    t.net.rules.fix.sell_fee = fix;
    const std::int64_t cash = t.state.cash;
    const std::int32_t fees = t.state.expense_fees;
    ASSERT_EQ(sell_shares(t.city, t.state, 7, 200), TradeResult::ok);
    // 200 shares at 250 bring 50000 less a 1% fee of 500, whatever sell_fee says. The switch
    // changes only the booked expense: 500 when on, 17500 when off.
    EXPECT_EQ(t.state.cash, cash + 50000 - 500);
    EXPECT_EQ(t.state.expense_fees - fees, fix ? 500 : 50000 * 35 / 100);
  }
  EXPECT_EQ(t.city.state.market.volume[7], 600);  // sales do not refill the week's volume
}

TEST(CityMarket, TradesAreRefusedWithTheirReason) {
  MarketTown t;
  t.state.cash = 1000;
  t.state.share_price[2] = 100;
  t.city.state.market.volume[2] = 50;
  const GameState before = t.state;
  vlk::testing::LogCapture log;
  EXPECT_EQ(buy_shares(t.city, t.state, 36, 1), TradeResult::invalid);
  EXPECT_TRUE(saw(log, "buy_shares: company 36 / quantity 1 invalid"));
  EXPECT_EQ(buy_shares(t.city, t.state, 2, 0), TradeResult::invalid);
  // 51 shares would also cost more than the cash, so this result shows that volume is tested
  // before cash.
  EXPECT_EQ(buy_shares(t.city, t.state, 2, 51), TradeResult::over_volume);
  EXPECT_EQ(buy_shares(t.city, t.state, 2, 10), TradeResult::no_cash);  // 1000 + 10 fee
  EXPECT_EQ(sell_shares(t.city, t.state, 2, 1), TradeResult::over_held);
  EXPECT_TRUE(t.state == before);
  t.state.office_hours = 2;
  EXPECT_EQ(buy_shares(t.city, t.state, 2, 1), TradeResult::closed);
  EXPECT_EQ(t.state.cash, 1000);
  t.net.rules.tweak.bank_always_open = true;
  // The tweak overrides the closed office, and 900 plus a fee of 9 fits the cash of 1000.
  EXPECT_EQ(buy_shares(t.city, t.state, 2, 9), TradeResult::ok);
}

TEST(CityMarket, BrokerSpeaksByTrend) {
  MarketTown t;
  t.city.state.market.trend = 9;
  stock_broker_event(t.city, t.state);
  EXPECT_EQ(t.city.take_events(), (Events{Event{EventKind::market_message, 0x1D, 31}}));
}

TEST(CityMarket, HistoryShareValueAndStartHolding) {
  GameState s;
  s.share_price[1] = 70;
  s.share_price2[1] = 60;
  s.share_history[1][0] = 50;
  s.share_history[1][9] = 9;
  // The history moves one place towards the older end, share_price2 enters at the front, and only
  // then may the current price overwrite share_price2, or the 60 would be lost.
  stock_history_shift(s);
  EXPECT_EQ(s.share_history[1][0], 60);
  EXPECT_EQ(s.share_history[1][1], 50);
  EXPECT_EQ(s.share_history[1][10], 9);
  EXPECT_EQ(s.share_price2[1], 70);
  s.shares_held.fill(60000);
  s.share_price.fill(60000);
  shares_value_update(s);
  // 36 * 60000 * 60000 is 129.6 billion and is capped at 2000000000, while the share count of
  // 2160000 is cut to 16 bits, giving 62848.
  EXPECT_EQ(s.shares, 2000000000);
  EXPECT_EQ(s.shares_total, static_cast<std::uint16_t>(36u * 60000u));
  RuleParams p;
  EXPECT_EQ(scenario_outside_holder(2, p), 2000);
  EXPECT_EQ(scenario_outside_holder(11, p), 4000);
}

TEST(CityMarket, SubsidiaryListOffersTownBuildingsButNotOwnedOnes) {
  MarketTown t;
  // Blocks are 8 cells wide and 16 to a row, so 40 / 8 = 5 on both axes gives 85.
  constexpr std::size_t kBlock = 5 * 16 + 5;  // the block of (40, 40)
  t.net.city.b[kBlock] = 0x06;
  t.net.city.c[kBlock] = 0x50;
  t.net.city.size_class = 3;
  t.city.tables.set_u8(0x1630 + 18, 10);
  t.sprite(40, 40, 3, 152);
  t.net.map.ma[MapLayers::index(40, 40)] = 0x55;
  t.state.month = 6;  // the third month of the fiscal year
  t.rng = Rng{99, TermSource::game_clock};  // a seed whose draw at (40, 40) lets the cell be asked
  std::vector<RngDraw> trace;
  t.rng.set_trace(&trace);
  EXPECT_EQ(subsidiary_market_list(t.city, t.state), 1u);
  t.rng.set_trace(nullptr);
  const SubsidiaryMarket& offers = t.city.state.offers;
  ASSERT_EQ(offers.count[18], 1);
  const MarketOffer& o = offers.offers[18][0];
  EXPECT_EQ(o.x, 40);
  EXPECT_EQ(o.y, 40);
  const std::int16_t turnover = 74 / 4;  // see the subsidiary tests
  // Turnover is 74 / 4 = 18, so the counter is 3 * 18 / 12 = 4, and last lies from 810 to 2609.
  EXPECT_EQ(o.counter, 3 * turnover / 12);
  EXPECT_GE(o.last, 45 * turnover);
  EXPECT_LT(o.last, 145 * turnover);
  // origin, one draw per cell, the offer's last, 21 x 64 ratings and 512 owned ratings
  EXPECT_EQ(trace.size(), 2u + 16384u + 1u + 21u * 64u + 512u);

  ASSERT_GE(t.city.state.subs.alloc(18, 40, 40), 0);
  // With another seed an empty list might only mean that the draw passed the cell over; repeating
  // it ties the 0 to the subsidiary just allocated there. The reference offers then shows the new
  // list.
  t.rng = Rng{99, TermSource::game_clock};  // the same draws: the cell is asked again
  EXPECT_EQ(subsidiary_market_list(t.city, t.state), 0u);
  EXPECT_EQ(offers.count[18], 0);
}

}  // namespace
}  // namespace vlk::sim::city

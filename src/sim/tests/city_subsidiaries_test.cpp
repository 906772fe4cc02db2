/*
 * Checks the subsidiary code on a small prepared town: how a cell's sprite becomes a category and
 * factor, how these lead to a turnover, and how turnovers feed the monthly results, the counters
 * and the values. SubsTown fixes the land figures of one block, so the expected amounts can be
 * worked out by hand. Expected turnovers keep the order of the divisions, because whole-number
 * division drops a remainder at each step. Later tests overfill the owned table, switch scenarios
 * and find a large building's origin through the piece layer.
 */
#include <gtest/gtest.h>

#include <string>

#include <vlk/sim/city/map_access.hpp>
#include <vlk/sim/city/subsidiaries.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/currency.hpp>

#include <vlk/testing/support.hpp>

namespace vlk::sim::city {
namespace {

using fixtures::saw;
using fixtures::Town;
using transport::MapLayers;

constexpr int kX = 40;
constexpr int kY = 40;
// One entry covers 8 x 8 cells and a row holds 16 entries, so (40, 40) gives 5 x 16 + 5 = 85.
constexpr std::size_t kBlock = (kY / 8) * 16 + kX / 8;

// A town whose block around (40, 40) has highC 5, lowB 6, highA 3 and size class 3, with
// turnover weight 10 for every category (k = 5 + 15 x 10 / 4 = 42, B = 42 x 8 / 6 x 50 = 2800).
struct SubsTown : Town {
  SubsTown() {
    net.city.a[kBlock] = 0x30;
    net.city.b[kBlock] = 0x06;
    net.city.c[kBlock] = 0x50;
    net.city.size_class = 3;
    state.economy_index = 100;
    for (unsigned c = 0; c <= 20; ++c) city.tables.set_u8(kTurnoverWeightDs + c, 10);
  }
  void ma(int x, int y, std::uint8_t v) { net.map.ma[MapLayers::index(x, y)] = v; }
  // Every building kind 1 x 1 cell, kind k's piece word `piece`.
  void piece(unsigned kind, std::uint16_t word) {
    // The kinds' words lie one after another, one word per cell of the building. With all 24 kinds
    // at 1 x 1, kind k's word is simply number 6830 + k, and the factor 2 makes that a byte
    // offset.
    for (unsigned k = 0; k < 24; ++k) city.tables.set_u8(14100 + k, 0x11);
    city.tables.set_u16(2 * (6830 + kind), word);
  }
  // Read from the rules at each call, so a test that changes the currency gets the new divisor in
  // its later expectations.
  int divisor() const { return currency_rules(net.rules.params.currency).divisor; }
};

TEST(CitySubsidiaries, ClassifyFindsTheSpriteRowAndFactor) {
  SubsTown t;
  t.sprite(kX, kY, 3, 154);
  EXPECT_EQ(classify(t.city, kX, kY), (CategoryInfo{18, 107}));
  t.sprite(kX, kY, 3, 12);
  EXPECT_EQ(classify(t.city, kX, kY), CategoryInfo{});
  t.sprite(kX, kY, 3, 172);  // a stadium: its piece word must match
  EXPECT_EQ(classify(t.city, kX, kY), CategoryInfo{});
  // Kind 172 - 168 = 4 now has the word 0x1EC, which turns the same sprite from no category into
  // category 2.
  t.piece(172 - 168, 0x1EC);
  EXPECT_EQ(classify(t.city, kX, kY), (CategoryInfo{2, 100}));
}

TEST(CitySubsidiaries, TowerTurnsOverOnlyWhenFinished) {
  SubsTown t;
  t.sprite(kX, kY, 3, 152);
  // Starts at neither 18 nor -1, so the checks below prove that turnover writes the category even
  // when it returns 0.
  std::int32_t category = -5;
  t.ma(kX, kY, 0x53);  // stage 3 of 5
  EXPECT_EQ(turnover(t.city, t.state, kX, kY, category), 0);
  EXPECT_EQ(category, 18);
  t.ma(kX, kY, 0x55);
  // A = V = 56: (6 x 56) / 12 x 8 / 3 = 74, factor 100.
  EXPECT_EQ(turnover(t.city, t.state, kX, kY, category), 74 / t.divisor());
  // With this flag, number 8 in the array, the expected amount drops from 74 to 7, a tenth rounded
  // down.
  t.city.state.news.flag[0x2545 - 0x253D] = 1;
  EXPECT_EQ(turnover(t.city, t.state, kX, kY, category), 7 / t.divisor());

  // Sprite 1 belongs to no category: the turnover is 0 and the 18 left from the previous cell is
  // overwritten with -1.
  t.sprite(kX + 1, kY, 3, 1);
  EXPECT_EQ(turnover(t.city, t.state, kX + 1, kY, category), 0);
  EXPECT_EQ(category, -1);
}

TEST(CitySubsidiaries, CategoryTermsFollowTheNewsFlags) {
  SubsTown t;
  t.net.city.a[kBlock] = 0xF0;  // highA 15: H = 15 x 56 = 840
  t.sprite(kX, kY, 3, 240);     // hotel, factor 100
  std::int32_t c = 0;
  EXPECT_EQ(turnover(t.city, t.state, kX, kY, c), 840 / 8 / t.divisor());
  // Flag 21 doubles 840 / 8 = 105 to 210 before the currency divisor is applied.
  t.city.state.news.flag[0x2552 - 0x253D] = 1;
  EXPECT_EQ(turnover(t.city, t.state, kX, kY, c), 840 / 8 * 2 / t.divisor());
  // The factor is a percentage and works on the doubled amount: 210 x 130 / 100 = 273, then the
  // divisor.
  t.sprite(kX, kY, 3, 242);  // factor 130
  EXPECT_EQ(turnover(t.city, t.state, kX, kY, c), 210 * 130 / 100 / t.divisor());
}

TEST(CitySubsidiaries, MonthResultsSkipANegativeStadium) {
  SubsTown t;
  t.net.city.a[kBlock] = 0xF0;
  t.sprite(kX, kY, 3, 172);
  t.piece(172 - 168, 0x1EC);
  ASSERT_GE(t.city.state.subs.alloc(2, kX, kY), 0);
  // The margin table has two bytes per category, so category 2 starts at offset 4.
  t.city.tables.set_u8(kMarginPercentDs + 4, 50);
  // The old entry must be gone afterwards: month_results replaces the contents of out and does not
  // append.
  std::vector<SubsidiaryMonth> out{{9, 9}};
  month_results(t.city, t.state, out);
  // T = H / 4 = 210: t = 210 / 4 = 52, m = 4, r = 2.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], (SubsidiaryMonth{52 / 12, 52 / 12 * 50 / 100}));
  // The counter gains the month's turnover plus 1, here 4 + 1 = 5.
  EXPECT_EQ(t.city.state.subs.counter[0], 52 / 12 + 1);

  t.city.state.news.flag[0x254B - 0x253D] = 1;  // stadium closed: T - 100000
  std::int32_t c = 0;
  EXPECT_LT(turnover(t.city, t.state, kX, kY, c), 0);
  // A negative turnover gives no result and leaves the counter at 5; even the usual 1 is not
  // added.
  month_results(t.city, t.state, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(t.city.state.subs.counter[0], 52 / 12 + 1);
}

TEST(CitySubsidiaries, ValueCountsAPositiveLastOneStepHigher) {
  SubsTown t;
  t.city.tables.set_u8(kCategoryValueDs + 2 * 4, 10);
  // u = 10 x 11 / 5 = 22, U = 11000, g = 16 (+1): h = 11000 + g x 3015 / 16.
  EXPECT_EQ(value(t.city, t.state, 4, 100, 0), (11000 + 16 * 3015 / 16) / 3);
  // A last of -3 counts like 0. With 1, g is 17 and 17 x 3015 / 16 = 3203, so the value is 14203 /
  // 3 = 4734 instead of 14015 / 3 = 4671.
  EXPECT_EQ(value(t.city, t.state, 4, 100, -3), (11000 + 16 * 3015 / 16) / 3);
  EXPECT_EQ(value(t.city, t.state, 4, 100, 1), (11000 + 17 * 3015 / 16) / 3);
  EXPECT_EQ(value(t.city, t.state, 4, -7, 0), value(t.city, t.state, 4, 1, 0));
  t.city.tables.set_u8(kCategoryValueDs + 2 * 16, 10);
  EXPECT_EQ(value(t.city, t.state, 16, 100, 0), 22 * 10 * 100 / t.divisor() / 3);
  vlk::testing::LogCapture log;
  EXPECT_EQ(value(t.city, t.state, -1, 100, 0), 0);
  EXPECT_TRUE(saw(log, "subsidiary value: category -1 is negative; value 0"));
}

TEST(CitySubsidiaries, ValueTotalStopsAt2000000000) {
  SubsTown t;
  t.city.tables.set_u8(kCategoryValueDs + 2 * 4, 10);
  t.state.economy_phase = 4;
  auto& subs = t.city.state.subs;
  for (int i = 0; i < 2; ++i) ASSERT_GE(subs.alloc(4, 1, 1), 0);
  // A fresh entry is valued with counter 0 and last 0. The phase adjustment comes before the
  // factor 25, so the expectation has to round in the same order.
  const std::int32_t one = phase_adjusted(t.state, value(t.city, t.state, 4, 0, 0)) * 25;
  EXPECT_EQ(value_total(t.city, t.state), 2 * one);
  // 500 entries with high counters push the sum past the limit, which still fits a signed 32-bit
  // result (at most 2147483647).
  subs.count[4] = 500;
  subs.counter.fill(30000);
  EXPECT_EQ(value_total(t.city, t.state), 2000000000);
}

TEST(CitySubsidiaries, WalksStayInsideTheTableWhateverTheCounts) {
  SubsTown t;
  auto& subs = t.city.state.subs;
  // The counts add up to 66135 while the table has 512 entries, so the walks have to end at the
  // table and not at the counts.
  subs.count[1] = 600;
  subs.count[5] = 65535;
  std::vector<SubsidiaryMonth> out;
  month_results(t.city, t.state, out);
  EXPECT_EQ(out.size(), 512u);
  EXPECT_EQ(subs.counter[511], 1);  // every walked entry grew by the month's 0 + 1
  static_cast<void>(value_total(t.city, t.state));
  fiscal_year_close(t.city);
  EXPECT_EQ(subs.last[511], 1);
  EXPECT_EQ(subs.counter[511], 0);
}

TEST(CitySubsidiaries, FixedTurnoverOfTheMarinaAndTheBigBuilding) {
  SubsTown t;
  // P = 336; V' = 56 x 50 / 50 = 56; marina: 3 x 56 / 8 = 21.
  EXPECT_EQ(turnover_fixed(t.city, t.state, kX, kY, 11), 21 / t.divisor());
  t.ma(kX, kY, 0x21);
  EXPECT_EQ(turnover_fixed(t.city, t.state, kX, kY, 20), 0);
  // Both digits are 2 now, so the building is finished: 336 / 8 = 42, x 5 / 8 = 26, x 492 / 100 =
  // 127, then the divisor.
  t.ma(kX, kY, 0x22);
  EXPECT_EQ(turnover_fixed(t.city, t.state, kX, kY, 20), 6 * 56 / 8 * 5 / 8 * 492 / 100 / t.divisor());
  t.net.rules.params.currency = 2;  // an edition with the learning scenario
  // Learning mode needs this scenario as well as the currency. It raises V' from 56 to 56 x 12 /
  // 10 = 67, so the marina gives 3 x 67 / 8 = 25 before the divisor.
  t.city.state.scenario = 1;
  EXPECT_TRUE(learning_mode(t.city));
  EXPECT_EQ(turnover_fixed(t.city, t.state, kX, kY, 11), 3 * (56 * 12 / 10) / 8 / t.divisor());
  t.city.state.scenario = 2;
  EXPECT_FALSE(learning_mode(t.city));
}

TEST(CitySubsidiaries, LongMessageTextChangesNothing) {
  for (const bool fix : {false, true}) {
    SubsTown t;
    t.net.rules.fix.message_overflow = fix;
    const CityState before = t.city.state;
    vlk::testing::LogCapture log;
    // With either setting the call returns 0 and leaves state and events alone. The setting
    // decides just whether the log line appears, which is why saw is compared with the flag
    // itself.
    EXPECT_EQ(write_message_buffer(t.city, std::string(200, 'x'), t.net.rules), 0);
    EXPECT_EQ(write_message_buffer(t.city, "short", t.net.rules), 0);
    EXPECT_TRUE(t.city.state == before);
    EXPECT_TRUE(t.city.events.empty());
    EXPECT_EQ(saw(log, "fix.ui.message_overflow: message text of 200 bytes kept inside its buffer"), fix);
  }
}

// A large building's cell finds its origin through the piece layer; an entry of another level
// leaves the cell's own coordinates, whose piece word then differs.
TEST(CitySubsidiaries, ClassifyFollowsThePieceEntryOfItsOwnLevel) {
  SubsTown t;
  for (unsigned k = 0; k < 24; ++k) t.city.tables.set_u8(14100 + k, 0x11);
  t.city.tables.set_u8(14100 + 4, 0x22);  // the stadium kind: 2 x 2 cells, after four 1 x 1 kinds
  // Kinds 0 to 3 take one word each, so the stadium's four words start here, row by row: row 1,
  // column 0 is word 2.
  constexpr unsigned kWords = 6830 + 4;
  t.city.tables.set_u16(2 * (kWords + 0), 0x1234);  // (41, 40) at level 3: row 0, column 0
  t.city.tables.set_u16(2 * (kWords + 2), 0x1EC);   // its origin (41, 39): row 1, column 0
  t.sprite(41, 40, 3, 172);
  // The 3 names the level the entry belongs to, and the 1 leads from (41, 40) back to the origin
  // (41, 39).
  ASSERT_TRUE(t.net.map.set_piece_entry(41, 40, 0x8000 | (3 << 8) | (1 << 4) | 0));
  EXPECT_EQ(classify(t.city, 41, 40), (CategoryInfo{2, 100}));
  // Level 4 does not match the sprite's level 3, so the cell's own word 0x1234 is compared and no
  // category is found.
  ASSERT_TRUE(t.net.map.set_piece_entry(41, 40, 0x8000 | (4 << 8) | (1 << 4) | 0));
  EXPECT_EQ(classify(t.city, 41, 40), CategoryInfo{});
}

}  // namespace
}  // namespace vlk::sim::city

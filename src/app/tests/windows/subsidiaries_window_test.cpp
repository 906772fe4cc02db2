// The subsidiaries window on a real desktop over a fixture game session: the saved choice, the
// closed market categories, scrolling and its thumb, trading through the window manager, and
// going to an entry on the map.
#include <cstdint>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/sim/city/city.hpp>
#include <vlk/testing/support.hpp>

#include "session_context.hpp"

namespace vlk::app::test {
namespace {

namespace cmd = sim::cmd;

constexpr std::uint16_t kCode = 139;
constexpr std::uint16_t kMarketList = 1001;
// Category c has the click code 1002 + c, so category 11 is 1013 and category 20 is 1022.
constexpr std::uint16_t kFirstCategory = 1002;
constexpr std::uint16_t kScrollDown = 1029;
constexpr std::uint16_t kGoTo = 1032;
constexpr std::uint16_t kTrade = 1033;

class SubsidiariesWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(rig.session->city(), nullptr);
    rig.state().cash = 900000000;
  }
  sim::city::City& city() { return *rig.session->city(); }
  // n own entries, all of `category`, at cells (10 + i, 20).
  void own(unsigned category, unsigned n) {
    // The coordinates of all categories share one flat array, placed by the counts before them.
    // Clearing the other counts makes this category start at index 0, where the loop writes.
    sim::city::Subsidiaries& subs = city().state.subs;
    subs.count.fill(0);
    subs.count[category] = static_cast<std::uint16_t>(n);
    for (unsigned i = 0; i < n; ++i) {
      subs.x[i] = static_cast<std::uint8_t>(10 + i);
      subs.y[i] = 20;
    }
  }
  // Unlike the owned entries, offers have a separate array for each category. Offer e lies at (12
  // + e, 30), and the other categories keep their counts.
  void offers(unsigned category, unsigned n) {
    sim::city::SubsidiaryMarket& m = city().state.offers;
    m.count[category] = static_cast<std::uint16_t>(n);
    for (unsigned e = 0; e < n; ++e) {
      m.offers[category][e].x = static_cast<std::uint8_t>(12 + e);
      m.offers[category][e].y = 30;
    }
  }
  // A click on list row r (the window's own grid of rows).
  void click_row(int r) {
    const GameWindow* w = rig.top();
    // A fatal assertion in a helper leaves just the helper; the test itself runs on.
    ASSERT_NE(w, nullptr);
    // Rows are 18 pixels high and start 69 below the window's origin; the extra 8 aims at the
    // middle. Row 2 is thus clicked at 69 + 36 + 8 = 113.
    rig.click_at({w->hit_offset().x + 24 + 100, w->hit_offset().y + 69 + 18 * r + 8});
  }

  EconomyRig rig;
};

// Out-of-range values are pulled to the nearest end: category 25 becomes 20, and row 9 becomes 6,
// the last of the seven visible rows. View 2 is the one that goes to the map, so it is not taken
// up again on opening.
TEST_F(SubsidiariesWindowTest, SavedChoiceIsLimitedAndViewTwoBecomesZero) {
  rig.state().subsidiary_view = 2;
  rig.state().subsidiary_category = 25;
  rig.state().subsidiary_row = 9;
  rig.state().subsidiary_list = 1;
  ASSERT_TRUE(rig.open_code(kCode));
  EXPECT_EQ(rig.state().subsidiary_view, 0);
  EXPECT_EQ(rig.state().subsidiary_category, 20);
  EXPECT_EQ(rig.state().subsidiary_row, 6);
  EXPECT_EQ(rig.state().subsidiary_list, 1);
  ASSERT_FALSE(rig.ctx.issued.empty());
  EXPECT_TRUE(std::holds_alternative<cmd::SubsidiaryMarketOpen>(rig.ctx.issued.front()));
}

TEST_F(SubsidiariesWindowTest, MarinaAndSkyscraperAreClosedOnTheMarket) {
  rig.state().subsidiary_category = 3;
  ASSERT_TRUE(rig.open_code(kCode));
  rig.click(kMarketList);
  // Each closed category answers with its own message and leaves category 3 chosen, though the
  // list has already changed to the market.
  for (const unsigned category : {11U, 20U}) rig.click(static_cast<std::uint16_t>(kFirstCategory + category));
  EXPECT_EQ(rig.ctx.messages, (std::vector<std::pair<int, int>>{{35, 207}, {35, 207}}));
  EXPECT_EQ(rig.state().subsidiary_category, 3);
  EXPECT_EQ(rig.state().subsidiary_list, 1);
  // The own list has both.
  rig.click(1000);
  rig.click(static_cast<std::uint16_t>(kFirstCategory + 11));
  EXPECT_EQ(rig.state().subsidiary_category, 11);
  EXPECT_EQ(rig.ctx.messages.size(), 2u);
}

TEST_F(SubsidiariesWindowTest, FiveEntriesDoNotScrollAndTheEmptyRowsShowDashes) {
  own(2, 5);
  rig.state().subsidiary_category = 2;
  ASSERT_TRUE(rig.open_code(kCode));
  // Entries fill rows 0 to 4, so this marks the first empty row. An empty row can be chosen like
  // any other.
  click_row(5);
  EXPECT_EQ(rig.state().subsidiary_row, 5);
  const std::vector<std::uint8_t> before = rig.screen.pixels();
  rig.click(kScrollDown);
  EXPECT_EQ(rig.screen.pixels(), before);
  // The preview of the missing entry is a plain box; the row's first field starts with "-".
  for (const render::Point p : {render::Point{456, 129}, render::Point{583, 254}, render::Point{500, 200}}) {
    EXPECT_EQ(rig.screen.fb.at(p), 15) << p.x << "," << p.y;
  }
  // Row 6 is read because row 5 is marked by the click above.
  EXPECT_EQ(rig.screen.fb.at({136 - 80, 151 + 18 * 6}), 144);  // "-" ink, unmarked row 6
}

TEST_F(SubsidiariesWindowTest, TwentyEntriesScrollToThirteenWithAThirtyRowThumb) {
  own(4, 20);
  rig.state().subsidiary_category = 4;
  ASSERT_TRUE(rig.open_code(kCode));
  // The list stops with entry 13 on top, since 20 entries less 7 visible rows leave 13 steps; the
  // other 7 clicks change nothing.
  for (int i = 0; i < 20; ++i) rig.click(kScrollDown);
  const render::Framebuffer8& fb = rig.screen.fb;
  // 602 / 20 is 30 in whole numbers, which puts the thumb's top at 253 - 30 = 223.
  EXPECT_EQ(fb.at({46, 223}), 144);  // the thumb's top row: 253 - 602 / 20
  EXPECT_EQ(fb.at({46, 240}), 191);
  EXPECT_EQ(fb.at({46, 253}), 144);
  EXPECT_EQ(fb.at({46, 221}), 15);  // the bar's grid above it
  EXPECT_EQ(fb.at({44, 221}), 11);
}

TEST_F(SubsidiariesWindowTest, ViewTwoOnAnEntryCentresTheMapAndCloses) {
  own(1, 5);
  rig.state().subsidiary_category = 1;
  ASSERT_TRUE(rig.open_code(kCode));
  click_row(6);  // no entry there: view 2 only redraws
  rig.click(kGoTo);
  EXPECT_TRUE(rig.ctx.centred.empty());
  EXPECT_EQ(rig.wm.top_name(), "subsidiaries");
  rig.click(1030);
  click_row(2);
  rig.click(kGoTo);
  ASSERT_EQ(rig.ctx.centred.size(), 1u);
  // Row 2 of an unscrolled list is entry 2, which own() placed at x 10 + 2 and y 20.
  EXPECT_EQ(rig.ctx.centred[0][0], 12);
  EXPECT_EQ(rig.ctx.centred[0][1], 20);
  EXPECT_GE(rig.ctx.centred[0][2], 3);
  EXPECT_TRUE(rig.wm.empty());
}

TEST_F(SubsidiariesWindowTest, PlayerBuysAnOfferThatTheSessionJournalsAndSaves) {
  // Empties every category, so the purchase below is the only entry owned.
  own(0, 0);
  ASSERT_TRUE(rig.open_code(kCode));
  // Placed after the opening, because opening issues a market command of its own that could change
  // the offers.
  offers(1, 3);
  rig.click(kMarketList);
  rig.click(kFirstCategory + 1);
  click_row(1);
  rig.click(kTrade);
  EXPECT_EQ(rig.session->simulation().journal().back().command, (cmd::Command{cmd::SubsidiaryBuy{1, 1}}));
  EXPECT_TRUE(rig.ctx.messages.empty());
  ASSERT_EQ(city().state.subs.count[1], 1);
  // Offer 1 lay at x 12 + 1 = 13, and the bought entry keeps that place.
  EXPECT_EQ(city().state.subs.x[city().state.subs.first(1)], 13);
  EXPECT_EQ(rig.ctx.redraws, 1);

  const testing::TempDir dir;
  ASSERT_TRUE(rig.session->save(dir.path() / "SAVE").ok());
  const auto loaded = session_kit::load(dir.path() / "SAVE");
  ASSERT_NE(loaded->city(), nullptr);
  EXPECT_EQ(loaded->city()->state.subs.count[1], 1);
  EXPECT_EQ(loaded->state().subsidiary_list, 1);
  EXPECT_EQ(loaded->state().subsidiary_category, 1);
}

TEST_F(SubsidiariesWindowTest, SellingTheLastEntryPullsTheListBack) {
  own(3, 10);
  rig.state().subsidiary_category = 3;
  ASSERT_TRUE(rig.open_code(kCode));
  for (int i = 0; i < 3; ++i) rig.click(kScrollDown);  // entries 3..9
  // Three steps down put entry 3 in row 0, so row 6 holds entry 9, the last of the ten.
  click_row(6);
  rig.click(kTrade);
  ASSERT_EQ(rig.session->simulation().journal().back().command, (cmd::Command{cmd::SubsidiarySell{3, 9}}));
  ASSERT_EQ(city().state.subs.count[3], 9);
  // Nine entries: the list shows 2..8, the thumb at the bottom.
  EXPECT_EQ(rig.screen.fb.at({46, 253}), 144);
  // With nine entries the thumb is 602 / 9 = 66 long, so its top lies at 253 - 66 = 187. The first
  // visible entry has to drop from 3 to 2, or the last row would be empty.
  EXPECT_EQ(rig.screen.fb.at({46, 253 - 602 / 9}), 144);
}

}  // namespace
}  // namespace vlk::app::test

// The sales bar on a real desktop over a fixture game session: its three stages from the bottom
// bar's button, the series and period buttons, the figures, and keeping up with map redraws.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/windows/month_chart.hpp>
#include <vlk/testing/support.hpp>

#include "session_context.hpp"

namespace vlk::app::test {
namespace {

namespace nf = ui::number_format;

constexpr std::uint16_t kCode = 137;
// With the satellite view at stage 1 the map view reaches x 591 on the 640 x 480 canvas; the bar
// starts at x 32 and rises from the bottom row at y 448.
constexpr std::int32_t kX = 32;
constexpr std::int32_t kBottom = 448;

class SalesBarTest : public ::testing::Test {
 protected:
  void SetUp() override { rig.ctx.stage = 1; }
  // The colour of the top-left pixel of the bar's button for `code`.
  std::uint8_t button(std::uint16_t code) const {
    const std::optional<render::Point> p = rig.point_of(code);
    if (!p) return 0;
    for (const ui::HitTable& t : rig.top()->hit_tables()) {
      for (const ui::HitEntry& e : t) {
        if (e.kind == 2 && e.id == code) return rig.screen.fb.at({e.x1, e.y1});
      }
    }
    return 0;
  }
  bool chart_shows(const std::vector<chart::Call>& calls) const { return test::chart_shows(rig.screen, calls); }


  EconomyRig rig;
};

TEST_F(SalesBarTest, ButtonGrowsTheBarThroughThreeStagesAndThenClosesIt) {
  const std::vector<std::uint8_t> before = rig.screen.pixels();
  ASSERT_TRUE(rig.open_code(kCode));
  EXPECT_FALSE(rig.wm.modal_open());
  EXPECT_EQ(rig.wm.map_view_cut(), 32);
  EXPECT_EQ(rig.top()->drawn_rects(), (std::vector<render::Rect>{{kX, kBottom - 32, 560, 32}}));
  ASSERT_TRUE(rig.open_code(kCode));
  EXPECT_EQ(rig.wm.map_view_cut(), 96);
  ASSERT_TRUE(rig.open_code(kCode));
  EXPECT_EQ(rig.wm.map_view_cut(), 144);
  EXPECT_FALSE(rig.open_code(kCode));
  EXPECT_TRUE(rig.wm.empty());
  EXPECT_EQ(rig.ctx.sounds, std::vector<std::string>(4, "TURNPAGE.VOC"));
  EXPECT_EQ(rig.screen.pixels(), before);
}

TEST_F(SalesBarTest, StagesTakeOnlyTheirOwnSeriesAndStageThreeThePeriods) {
  ASSERT_TRUE(rig.open_code(kCode));
  EXPECT_EQ(button(1000), 203);
  EXPECT_EQ(rig.top()->on_event(rig.ctx, 1001), Step::keep);
  EXPECT_EQ(button(1000), 203);
  ASSERT_TRUE(rig.open_code(kCode));
  rig.offer_click(1005);
  EXPECT_EQ(button(1005), 203);
  EXPECT_EQ(button(1000), 11);
  for (std::uint16_t code = 1010; code <= 1015; ++code) rig.top()->on_event(rig.ctx, code);
  EXPECT_EQ(button(1005), 203);
  // Growing keeps the series; stage 3 marks the period too.
  ASSERT_TRUE(rig.open_code(kCode));
  EXPECT_EQ(button(1005), 203);
  EXPECT_EQ(button(1013), 203);
  rig.offer_click(1015);
  EXPECT_EQ(button(1015), 203);
  EXPECT_EQ(button(1013), 11);
}

TEST_F(SalesBarTest, FiguresShowCashLoansAndNoNegativeTax) {
  rig.state().cash = 123456;
  rig.state().loans = 7000;
  rig.state().tax_due = -500;
  ASSERT_TRUE(rig.open_code(kCode));
  const std::int32_t gy = kBottom - 32;
  EXPECT_TRUE(shows_number(rig.screen, 123456, kX + 240, gy + 14, 14, nf::grey_signed));
  EXPECT_TRUE(shows_number(rig.screen, 7000, kX + 392, gy + 14, 14, nf::grey_signed));
  EXPECT_TRUE(shows_number(rig.screen, 0, kX + 544, gy + 14, 13, nf::grey_signed));
}

TEST_F(SalesBarTest, YearsOfAllThreeCategoriesChartIncomeMinusExpenses) {
  sim::GameState& s = rig.state();
  std::vector<std::int32_t> expected(12, 0);
  for (std::size_t c = 0; c < 3; ++c) {
    for (std::size_t i = 0; i < 12; ++i) {
      s.income[c][2][i] = static_cast<std::int32_t>(10 * (c + 1) + i);
      s.expense[c][2][i] = static_cast<std::int32_t>(3 * i);
      expected[i] += s.income[c][2][i] - s.expense[c][2][i];
    }
  }
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(rig.open_code(kCode));
  rig.offer_click(1015);  // 12 years
  rig.offer_click(1012);  // all three, income minus expenses
  const std::int32_t gy = kBottom - 144;
  EXPECT_TRUE(chart_shows(chart::chart_calls(kX + 18, gy + 11, 2, expected)));
  EXPECT_TRUE(shows_number(rig.screen, expected[0], kX + 544, gy + 95, 14, nf::grey_signed));
}

TEST_F(SalesBarTest, MapRedrawsUnderTheBarRepaintItAndOthersDoNot) {
  ASSERT_TRUE(rig.open_code(kCode));
  const render::Point inside{100, kBottom - 20};
  rig.screen.fb.put(inside, 77);
  rig.wm.map_part_redrawn(rig.ctx, {40, 40, 100, 100});
  EXPECT_EQ(rig.screen.fb.at(inside), 77);
  rig.wm.map_part_redrawn(rig.ctx, {90, kBottom - 40, 30, 30});
  EXPECT_NE(rig.screen.fb.at(inside), 77);
  rig.screen.fb.put(inside, 77);
  rig.wm.map_redrawn(rig.ctx);
  EXPECT_NE(rig.screen.fb.at(inside), 77);
  // Closing paints back what lay under the bar when it was last drawn.
  rig.wm.close_all(rig.ctx);
  EXPECT_TRUE(rig.wm.empty());
}

}  // namespace
}  // namespace vlk::app::test

// The report window on a real desktop over a fixture game session: the month column, the
// scaled charts, the signed rows, and the two registry rows that share it.
#include <cstdint>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/windows/month_chart.hpp>
#include <vlk/testing/support.hpp>

#include "session_context.hpp"

namespace vlk::app::test {
namespace {

namespace cmd = sim::cmd;
namespace nf = ui::number_format;

// Panel 1 lies at (32, 16) with the bottom bar at (0, 0).
constexpr render::Point kPanel1{32, 16};

class ReportWindowTest : public ::testing::Test {
 protected:
  // Opens the report by its factory: the row's opening command would recompute the balance sheet.
  void open_plain() {
    const WindowEntry* row = find_window("report");
    ASSERT_NE(row, nullptr);
    window = row->make(*row);
    ASSERT_EQ(window->open(rig.ctx), Step::keep);
  }
  // Whether every rectangle of the chart calls shows its colour at its corners.
  bool chart_shows(const std::vector<chart::Call>& calls) const { return test::chart_shows(rig.screen, calls); }


  EconomyRig rig;
  std::unique_ptr<GameWindow> window;
};

TEST_F(ReportWindowTest, MonthValueIsTheColumnOfTheMonth) {
  rig.state().aktiva.fill(0);
  rig.state().aktiva[11] = 777;
  rig.state().aktiva[0] = 555;
  rig.state().month = 4;
  open_plain();
  EXPECT_TRUE(shows_number(rig.screen, 777, kPanel1.x + 200, kPanel1.y + 13, 14, nf::box_signed));
  window->close(rig.ctx);
  rig.state().month = 3;
  open_plain();
  EXPECT_TRUE(shows_number(rig.screen, 555, kPanel1.x + 200, kPanel1.y + 13, 14, nf::box_signed));
}

TEST_F(ReportWindowTest, NegativeCashPrintsWithItsSign) {
  rig.state().cash = -4321;
  open_plain();
  EXPECT_TRUE(shows_number(rig.screen, -4321, kPanel1.x + 200, kPanel1.y + 35, 14, nf::grey_signed));
  // The second panel's loan interest row is unsigned.
  rig.state().expense_loan_interest = 99;
  window->close(rig.ctx);
  open_plain();
  EXPECT_TRUE(shows_number(rig.screen, 99, 32 + 200, 216 + 168, 14, nf::grey));
}

TEST_F(ReportWindowTest, ChartsAreScaledOnlyWhenAValueLeavesThirtyTwoBits) {
  rig.state().aktiva.fill(0);
  rig.state().aktiva[0] = 30;
  rig.state().aktiva[1] = 12;
  open_plain();
  EXPECT_TRUE(chart_shows(chart::chart_calls(kPanel1.x + 228, kPanel1.y + 20, 3, std::vector<std::int32_t>{30, 12})));
  window->close(rig.ctx);

  rig.state().aktiva[0] = 5000000000;
  rig.state().aktiva[1] = 2000000000;
  open_plain();
  EXPECT_TRUE(chart_shows(
      chart::chart_calls(kPanel1.x + 228, kPanel1.y + 20, 3, std::vector<std::int32_t>{500000000, 200000000})));
}

TEST_F(ReportWindowTest, BothRowsShowTheFivePanelsAndOnlyTheReportIssuesItsCommand) {
  ASSERT_TRUE(rig.open_name("annual_report"));
  EXPECT_TRUE(rig.ctx.issued.empty());
  const std::vector<GameWindow::Drawn> drawn = rig.top()->drawn();
  ASSERT_EQ(drawn.size(), 5u);
  EXPECT_EQ(drawn[4].id, 77u);
  EXPECT_EQ(drawn[4].at, (render::Point{312, 256}));
  rig.key(ui::Key::escape);
  EXPECT_TRUE(rig.wm.empty());

  ASSERT_TRUE(rig.open_code(138));
  ASSERT_EQ(rig.ctx.issued.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<cmd::ReportOpen>(rig.ctx.issued[0]));
  EXPECT_EQ(rig.top()->drawn().size(), 5u);
}

TEST(ReportWindow, WithoutASessionItClosesAndWarns) {
  GameScreen screen;
  SessionContext ctx(screen.desktop, nullptr);
  const testing::LogCapture log;
  const WindowEntry* row = find_window("annual_report");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->make(*row)->open(ctx), Step::close);
  EXPECT_EQ(log.count("window 'annual_report': no game running, nothing to report"), 1u);
}

}  // namespace
}  // namespace vlk::app::test

/*
 * Checks the balance sheet, the information window and the stock base prices, from the plain
 * functions that compute the values up to the painted window. The window tests open a LegacyWindow
 * in a running game, take the ModalWindow from the window host and paint it onto a cleared canvas,
 * so that single pixels tell what was drawn. Clicks go the way the host handles them: on_click
 * returns an action, and the host then applies it. The price test feeds made-up files to the app's
 * picture source and reads back what was loaded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/session/game_session.hpp>

#include "game_kit.hpp"

namespace vlk::app {
namespace {

using game_kit::GameDriver;
using A = GameAppAccess;

// The columns run backwards through a year that ends in March. All five cases fit (15 - month) mod
// 12: March gives 12 mod 12 = 0, January 14 mod 12 = 2 and April 11.
TEST(BalanceSheet, FiscalColumnFollowsTheMonth) {
  struct Case {
    unsigned month;
    int column;
  };
  for (const Case c : {Case{4, 11}, Case{5, 10}, Case{3, 0}, Case{1, 2}, Case{12, 3}}) {
    EXPECT_EQ(balance_column(c.month), c.column) << c.month;
  }
}

TEST(BalanceSheet, RowsTakeTheColumnAndShowNoNegativeTaxDue) {
  sim::GameState st;
  st.month = 5;
  st.cash = -7;
  // Every array has its own hundred and every column its own last digits, so a value tells both
  // where it came from. Month 5 reads column 10, hence 110, 210, 310, 410 and 510 below.
  for (std::size_t i = 0; i < 12; ++i) {
    st.aktiva[i] = 100 + static_cast<std::int64_t>(i);
    st.liabilities[i] = 200 + static_cast<std::int32_t>(i);
    st.capital[i] = 300 + static_cast<std::int64_t>(i);
    st.revenue_col[i] = 400 + static_cast<std::int32_t>(i);
    st.expenses_col[i] = 500 + static_cast<std::int32_t>(i);
  }
  // Too large for 32 bits, so the profit row shows whether the value stays 64 bits wide on its way
  // through.
  st.profit = 5'000'000'000;
  st.tax_due = -3;
  const std::vector<BalanceRow> rows = balance_rows(st);
  ASSERT_EQ(rows.size(), 18u);
  EXPECT_EQ(rows[0].label, Text::cash);
  EXPECT_EQ(rows[0].value, -7);  // other negative values stay
  EXPECT_EQ(rows[6].value, 110);
  EXPECT_EQ(rows[10].value, 210);
  EXPECT_EQ(rows[12].value, 5'000'000'000);
  EXPECT_EQ(rows[13].value, 310);
  EXPECT_EQ(rows[14].value, 410);
  EXPECT_EQ(rows[15].value, 510);
  EXPECT_EQ(rows[17].label, Text::tax_due);
  // Only the tax row is cut off at zero: -3 becomes 0, while 12 passes unchanged below.
  EXPECT_EQ(rows[17].value, 0);
  st.tax_due = 12;
  EXPECT_EQ(balance_rows(st)[17].value, 12);
  // Collects the indices of the rows with a rule under them, so a rule too many fails the test
  // just as a missing one does.
  std::vector<std::size_t> ruled;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].rule_below) ruled.push_back(i);
  }
  EXPECT_EQ(ruled, (std::vector<std::size_t>{6, 10, 13}));
}

TEST(BalanceSheet, RulesLieBelowTotalsWithRowsSeventeenOrTwentyThreeApart) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  g.d.frame();  // the map screen's layout
  GameApp& app = g.app();
  app.open_legacy_window(LegacyWindow::report);
  ASSERT_EQ(app.window_name(), "report");
  const ModalWindow& w = A::windows(app).window();
  EXPECT_EQ(w.save_id, 2002);
  EXPECT_EQ(w.rect.w, 480);
  EXPECT_EQ(w.rect.h, 392);
  render::Framebuffer8& canvas = A::canvas(app);
  // The canvas is cleared and the window painted directly at its own place, so that nothing else
  // on the map screen can leave a pixel in the scanned column.
  canvas.fill(0);
  ui::Desktop& desk = *A::desktop(app);
  w.paint(desk.canvas(), desk.fmt().fonts(), {w.rect.x, w.rect.y});
  // Column 300 is clear of the labels and the right-aligned values: only the rules cross it.
  std::vector<std::int32_t> lines;
  // Scans the full height of the window and notes each y that has the rules' colour. The sums
  // below come to 153, 227 and 284; a rule two pixels thick would show up as extra entries.
  for (std::int32_t y = 0; y < w.rect.h; ++y) {
    if (canvas.at({w.rect.x + 300, w.rect.y + y}) == 11) lines.push_back(y);
  }
  // Rows 1 to 7 at 32 + 17 k, a rule 19 below row 7, then 23 to the next row.
  EXPECT_EQ(lines, (std::vector<std::int32_t>{32 + 6 * 17 + 19, 32 + 6 * 17 + 23 + 3 * 17 + 19,
                                              32 + 6 * 17 + 23 + 3 * 17 + 23 + 2 * 17 + 19}));
  // The OK button closes through the host.
  EXPECT_EQ(w.buttons.size(), 1u);
  EXPECT_FALSE(static_cast<bool>(w.on_click));
}

TEST(BalanceSheet, WithoutAGameNothingOpens) {
  fixtures::AppDriver d(game_kit::quiet_settings(), {640, 480}, game_kit::with_maps());
  d.frame();
  d.app().open_legacy_window(LegacyWindow::report);
  EXPECT_NE(d.app().window_name(), "report");
}

// Whether the modified-rules box shows in the open information window.
bool modified_box(GameApp& app) {
  const ModalWindow& w = A::windows(app).window();
  render::Framebuffer8& canvas = A::canvas(app);
  // Clearing first matters because the function is called repeatedly on the same canvas: a box
  // from an earlier paint would otherwise still be there.
  canvas.fill(0);
  ui::Desktop& desk = *A::desktop(app);
  w.paint(desk.canvas(), desk.fmt().fonts(), {w.rect.x, w.rect.y});
  // A single pixel decides, counted from the window's corner, so moving the box or changing its
  // colour means changing this line too.
  return canvas.at({w.rect.x + 445, w.rect.y + 105}) == 183;
}

TEST(InformationWindow, ModifiedRulesBoxOnlyWhenTheRulesAreNotVanilla) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  g.d.frame();  // the map screen's layout
  GameApp& app = g.app();
  app.open_legacy_window(LegacyWindow::info);
  ASSERT_EQ(app.window_name(), "info");
  EXPECT_EQ(A::windows(app).window().save_id, 2008);
  // The starting state is read and not assumed, and the checks below are written relative to it.
  const bool vanilla = g.session().rules().vanilla();
  EXPECT_EQ(modified_box(app), !vanilla);
  // Switch a fix that the running game allows; the open window keeps its texts.
  const sim::OptionInfo* changed = nullptr;
  // Flips the first switch that the session accepts in a running game. A refused change gives a
  // reason other than none, and the search goes on with the next option.
  for (const sim::OptionInfo& info : sim::option_catalogue()) {
    if (!info.is_switch()) continue;
    const bool on = sim::option_flag(g.session().rules(), info);
    if (g.session().change_rule(info, on ? 0 : 1).reason == sim::cmd::Reason::none) {
      changed = &info;
      break;
    }
  }
  ASSERT_NE(changed, nullptr);
  ASSERT_NE(g.session().rules().vanilla(), vanilla);
  // Painting again does not ask the rules again: the box still shows the state from when the
  // window was opened. Only closing and opening it, as below, brings the new state.
  EXPECT_EQ(modified_box(app), !vanilla);
  A::windows(app).close(*A::desktop(app));
  app.open_legacy_window(LegacyWindow::info);
  EXPECT_EQ(modified_box(app), vanilla);
}

TEST(InformationWindow, ButtonsCloseAndLeadToTheirRulePage) {
  struct Case {
    std::int32_t button;
    bool rules;
    // Compared only when rules is true; for button 1001 the value is a filler.
    RuleMode mode;
  };
  for (const Case c : {Case{1000, true, RuleMode::fixes}, Case{1002, true, RuleMode::tweaks},
                       Case{1001, false, RuleMode::fixes}}) {
    SCOPED_TRACE(c.button);
    GameDriver g;
    ASSERT_TRUE(g.started);
    GameApp& app = g.app();
    app.open_legacy_window(LegacyWindow::info);
    ASSERT_EQ(app.window_name(), "info");
    WindowHost& host = A::windows(app);
    // The click itself returns close for all three buttons. What differs is seen after the host
    // has applied it: two buttons leave the rules window open on their page, the third leaves
    // nothing.
    const WindowAction action = host.window().on_click(c.button);
    EXPECT_EQ(action, WindowAction::close);
    host.apply(*A::desktop(app), action);
    if (c.rules) {
      EXPECT_EQ(app.window_name(), "rules");
      EXPECT_EQ(A::rules_page(app)->mode(), c.mode);
    } else {
      EXPECT_FALSE(host.is_open());
    }
  }
}

// Without a session the same call ends in a note window with another name, and the log line is
// what tells this apart from a real information window.
TEST(InformationWindow, WithoutAGameTheNoteOpens) {
  fixtures::AppDriver d(game_kit::quiet_settings(), {640, 480}, game_kit::with_maps());
  d.frame();
  const testing::LogCapture log;
  d.app().open_legacy_window(LegacyWindow::info);
  EXPECT_EQ(d.app().window_name(), "GAME INFO");
  EXPECT_EQ(log.count("window 'GAME INFO' is not implemented yet"), 1u);
}

TEST(StockBases, MissingPaletteFileWarnsAndLeavesZeros) {
  // Fills a file with seed + 1 upwards, starting over every 200 bytes. With the seeds used here
  // the sum stays below 256 and no byte is 0, so a zero in the result can only mean that nothing
  // was read.
  const auto bytes = [](std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i % 200 + 1);
    return v;
  };
  fixtures::AppDriver::Setup setup = game_kit::with_maps();
  Settings s = game_kit::quiet_settings();
  s.day_night = true;
  fixtures::AppDriver d(s, {640, 480}, setup);
  d.kit().pictures.add_data("PLT1.COL", bytes(6144, 10));
  d.kit().pictures.add_data("PLT3.COL", bytes(6144, 30));
  d.kit().pictures.add_data("BASE.DAT", bytes(72, 50));
  const testing::LogCapture log;
  const sim::city::BasePriceSource b = A::stock_bases(d.app());
  EXPECT_EQ(log.count("stock base prices: 2 of 3 palette files and 72 bytes of BASE.DAT (72 expected); the rest "
                      "stays 0"),
            1u);
  EXPECT_EQ(b.pointer_offset, 0);
  EXPECT_EQ(b.pointer_segment, sim::city::City::kDefaultPointerSegment);
  EXPECT_TRUE(b.day_night);
  EXPECT_EQ(b.palette[0][0][0], 11);
  // The third file keeps its own place although the second is missing; the gap stays at index 1
  // and is all zeros.
  EXPECT_EQ(b.palette[2][0][0], 31);
  for (const auto& bank : b.palette[1]) {
    EXPECT_TRUE(std::all_of(bank.begin(), bank.end(), [](std::uint8_t v) { return v == 0; }));
  }
  // Two bytes make one value, low byte first: 51 + 52 * 256 = 13363.
  EXPECT_EQ(b.base_dat[0], 51 | (52 << 8));

  // With the third palette file present the same call reads everything anew: no warning is logged,
  // and the first entry is 20 + 0 + 1 = 21.
  d.kit().pictures.add_data("PLT2.COL", bytes(6144, 20));
  const testing::LogCapture quiet;
  const sim::city::BasePriceSource full = A::stock_bases(d.app());
  EXPECT_EQ(quiet.count("stock base prices"), 0u);
  EXPECT_EQ(full.palette[1][0][0], 21);
}

}  // namespace
}  // namespace vlk::app

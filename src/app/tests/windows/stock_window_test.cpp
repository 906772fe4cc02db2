// The stock market window on a real desktop over a fixture game session: the player's share
// purchase through the window manager, the list and its holdings, scrolling, the quantity field,
// the broker's refusals and closing.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/windows/economy.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/testing/support.hpp>

#include "session_context.hpp"

namespace vlk::app::test {
namespace {

namespace cmd = sim::cmd;

// The window is opened by this code, and the values from 1000 up are the click codes that the rig
// sends to the open window. List rows have codes as well: 1004 is the second row.
constexpr std::uint16_t kStockCode = 141;
constexpr std::uint16_t kScrollUp = 1000;
constexpr std::uint16_t kScrollDown = 1002;
constexpr std::uint16_t kBuyMode = 1009;
constexpr std::uint16_t kSellMode = 1010;
constexpr std::uint16_t kDigitLeft = 1011;
constexpr std::uint16_t kDigitUp = 1013;
constexpr std::uint16_t kDigitDown = 1014;
constexpr std::uint16_t kTrade = 1015;

// Builds a name table of 9-byte records that start as zeros, so a short name is followed by zero
// bytes. 324 bytes give 36 names, CO0 to CO35, the longest taking 4 of its 9 bytes.
std::vector<std::uint8_t> brand_dat(std::size_t size) {
  std::vector<std::uint8_t> bytes(size, 0);
  // Record k is written only if its first 8 bytes fit. With 100 bytes the last one is k = 10 (90 +
  // 8 = 98), while k = 11 would need 107.
  for (std::size_t k = 0; k * 9 + 8 <= size; ++k) {
    const std::string name = "CO" + std::to_string(k);
    std::copy(name.begin(), name.end(), bytes.begin() + static_cast<std::ptrdiff_t>(k * 9));
  }
  return bytes;
}

class StockWindowTest : public ::testing::Test {
 protected:
  // Holdings and offered volumes start at zero, so a test sets just the numbers it trades with.
  // Zero office hours let the window open; the last test sets 1 to have it refused. The stock
  // memory lies outside the rig and is reset here, so that no test starts from what an earlier one
  // left.
  void SetUp() override {
    factory::reset_stock_memory();
    sim::GameState& s = rig.state();
    s.day_type = 0;
    s.office_hours = 0;
    s.cash = 5000000;
    s.shares_held.fill(0);
    s.share_price[1] = 120;
    s.share_price2[1] = 100;
    // A fatal failure in SetUp skips the test body, so the tests and city() can dereference the
    // pointer without checking it again.
    ASSERT_NE(rig.session->city(), nullptr);
    rig.session->city()->state.market.volume.fill(0);
    rig.screen.kit.pictures.add("STOCK.256", ui::fixtures::pattern_image(640, 480, 9));
    rig.screen.kit.pictures.add_data("BRAND.DAT", brand_dat(324));
  }
  sim::city::City& city() { return *rig.session->city(); }
  void clicks(std::uint16_t code, int times) {
    for (int i = 0; i < times; ++i) rig.click(code);
  }
  // Walks the issued commands from the newest back and returns the latest one of type C, or null
  // if there is none. The pointer leads into the context's own list, so read it before further
  // clicks issue more commands.
  template <typename C>
  const C* last() const {
    for (auto it = rig.ctx.issued.rbegin(); it != rig.ctx.issued.rend(); ++it) {
      if (const C* c = std::get_if<C>(&*it)) return c;
    }
    return nullptr;
  }

  EconomyRig rig;
};

TEST_F(StockWindowTest, PlayerBuysSharesThatTheSessionJournalsAndSaves) {
  city().state.market.volume[1] = 40;
  ASSERT_TRUE(rig.open_code(kStockCode));
  rig.click(1004);  // the second row: company 1
  EXPECT_EQ(rig.wm.top_name(), "stock_market");
  EXPECT_EQ(rig.ctx.sounds, std::vector<std::string>{"STOCK.VOC"});
  ASSERT_FALSE(rig.ctx.palettes.empty());
  EXPECT_EQ(rig.ctx.palettes.back(), (PaletteChoice{"PLTJ.COL", 2}));
  // Buy mode offers the whole volume: 40 -> 49 -> 48 on the units, then 38 on the tens.
  rig.click(kDigitDown);
  // A digit wraps on its own without borrowing from the next: 40 became 49, not 39. The field may
  // thus stand above the volume on offer, and no command goes out until the trade click.
  rig.click(kDigitDown);
  EXPECT_EQ(last<cmd::SharesBuy>(), nullptr);
  rig.click(kDigitLeft);  // tens: 4 -> 3
  rig.click(kDigitDown);
  rig.click(kTrade);
  ASSERT_NE(last<cmd::SharesBuy>(), nullptr);
  EXPECT_EQ(*last<cmd::SharesBuy>(), (cmd::SharesBuy{1, 38}));
  EXPECT_EQ(rig.state().shares_held[1], 38);
  EXPECT_EQ(rig.session->simulation().journal().back().command, (cmd::Command{cmd::SharesBuy{1, 38}}));
  EXPECT_TRUE(rig.ctx.messages.empty());

  const testing::TempDir dir;
  ASSERT_TRUE(rig.session->save(dir.path() / "SAVE").ok());
  save::IoReport report;
  // Reads the written set directly instead of loading a session from it, so the check covers what
  // save() put on disk.
  const save::SaveSet saved = save::SaveSet::read(dir.path() / "SAVE", save::SetKind::save, report);
  EXPECT_EQ(saved.av().state.shares_held[1], 38);
}

TEST_F(StockWindowTest, ShortBrandFileWarnsAndLeavesTheMissingNamesEmpty) {
  // Replaces the full table from SetUp. The window must still open, with one warning that names
  // the real size and the expected 36 names of 9 bytes.
  rig.screen.kit.pictures.add_data("BRAND.DAT", brand_dat(100));
  const testing::LogCapture log;
  ASSERT_TRUE(rig.open_code(kStockCode));
  EXPECT_EQ(log.count("BRAND.DAT has 100 bytes (36 names of 9 expected); company names missing"), 1u);
}

TEST_F(StockWindowTest, HoldingsAboveAHundredPrintInHundredsWithK) {
  // 250 is shown as 2 and a K, the remaining 50 being dropped. The 100 of company 2 lies just on
  // the limit and still prints in full.
  rig.state().shares_held[1] = 250;
  rig.state().shares_held[2] = 100;
  ASSERT_TRUE(rig.open_code(kStockCode));
  const render::Framebuffer8& fb = rig.screen.fb;
  // Row 1: "2" in the fifth cell, "K" drawn in the last one (fixture glyphs set their top-left
  // pixel: ink 0 in the opaque cells, 187 for the K).
  EXPECT_EQ(fb.at({280, 154}), 0);
  EXPECT_EQ(fb.at({288, 154}), 187);
  EXPECT_EQ(fb.at({295, 159}), 15);
  // Row 2: 100 as it is, "1,000" with its units cell.
  EXPECT_EQ(fb.at({288, 173}), 0);
  EXPECT_EQ(fb.at({256, 173}), 0);
}

TEST_F(StockWindowTest, ScrollingStopsAtBothEndsAndClearsTheQuantities) {
  rig.state().shares_held[1] = 7;
  rig.state().shares_held[2] = 5;
  ASSERT_TRUE(rig.open_code(kStockCode));
  const std::vector<std::uint8_t> before = rig.screen.pixels();
  rig.click(kScrollUp);  // at the top already
  EXPECT_EQ(rig.screen.pixels(), before);
  rig.click(kScrollDown);  // company 1
  rig.click(kSellMode);
  rig.click(kDigitDown);  // 7 -> 6
  // The edited 6 must not travel along: company 2 starts from its own holding of 5, which the sale
  // below then carries.
  rig.click(kScrollDown);  // company 2: the quantity is its holding again
  rig.click(kTrade);
  ASSERT_NE(last<cmd::SharesSell>(), nullptr);
  EXPECT_EQ(*last<cmd::SharesSell>(), (cmd::SharesSell{2, 5}));
  // More clicks than the 36 names of the table, so the list has reached its end wherever it stood,
  // and the surplus clicks must do nothing.
  clicks(kScrollDown, 40);
  // The thumb sits at the bottom of its bar.
  EXPECT_EQ(rig.screen.fb.at({46, 217}), 191);
  EXPECT_EQ(rig.screen.fb.at({40, 212}), 144);
}

// The two modes treat an edited quantity differently. The sell field is still 20 after a visit to
// buy mode, so 30 - 20 leaves 10 held. The 13 typed in buy mode is dropped on leaving it, and the
// later purchase takes the volume of 12, which may be bought whole.
TEST_F(StockWindowTest, SellQuantitySurvivesBuyModeWhileTheBuyQuantityIsTheVolumeAgain) {
  rig.state().shares_held[0] = 30;
  city().state.market.volume[0] = 12;
  ASSERT_TRUE(rig.open_code(kStockCode));
  rig.click(kSellMode);
  rig.click(kDigitLeft);
  rig.click(kDigitDown);  // 30 -> 20
  rig.click(kBuyMode);
  rig.click(kDigitUp);  // 12 -> 13
  rig.click(kSellMode);
  rig.click(kTrade);
  ASSERT_NE(last<cmd::SharesSell>(), nullptr);
  EXPECT_EQ(*last<cmd::SharesSell>(), (cmd::SharesSell{0, 20}));
  EXPECT_EQ(rig.state().shares_held[0], 10);
  rig.click(kBuyMode);
  rig.click(kTrade);
  ASSERT_NE(last<cmd::SharesBuy>(), nullptr);
  EXPECT_EQ(*last<cmd::SharesBuy>(), (cmd::SharesBuy{0, 12}));
  EXPECT_TRUE(rig.ctx.messages.empty());
}

TEST_F(StockWindowTest, BrokerRefusalsShowTheirMessages) {
  ASSERT_TRUE(rig.open_code(kStockCode));
  rig.click(kTrade);  // nothing offered: quantity 0
  // The first message's speaker depends on the state's share count: 9999 still gives 31, 10000
  // gives 32. It is read from the fixture's state because the test does not set that count.
  const int speaker = rig.state().shares <= 9999 ? 31 : 32;
  rig.click(kDigitUp);
  rig.click(kTrade);  // 1 share, none offered
  rig.click(kSellMode);
  rig.click(kDigitLeft);  // no holding: the field does not move
  rig.key(ui::Key::escape);

  // The window is closed before volume and cash change, so it reopens with 50 shares on offer.
  // With a valid quantity, the refusal can then come only from the empty cash. Buy mode is clicked
  // again because the window was left in sell mode.
  city().state.market.volume[0] = 50;
  rig.state().cash = 0;
  ASSERT_TRUE(rig.open_code(kStockCode));
  rig.click(kBuyMode);
  rig.click(kTrade);
  EXPECT_EQ(rig.ctx.messages,
            (std::vector<std::pair<int, int>>{{speaker, 89}, {31, 13}, {31, 11}, {33, 12}}));
  EXPECT_EQ(rig.state().shares_held[0], 0);
}

TEST_F(StockWindowTest, SmallHoldingKeepsTheCursorOnTheUnits) {
  rig.state().shares_held[0] = 7;
  ASSERT_TRUE(rig.open_code(kStockCode));
  rig.click(kSellMode);
  // A holding of 7 has one digit, so the cursor has no tens to move to. Had it moved, the next
  // click would have changed the tens instead of making 6.
  rig.click(kDigitLeft);
  rig.click(kDigitDown);  // 7 -> 6 on the units
  rig.click(kTrade);
  ASSERT_NE(last<cmd::SharesSell>(), nullptr);
  EXPECT_EQ(*last<cmd::SharesSell>(), (cmd::SharesSell{0, 6}));
  EXPECT_EQ(rig.state().shares_held[0], 1);
  // The field holds the new holding; raised to 9 it is more than held.
  clicks(kDigitUp, 8);
  // The one share left plus eight steps makes 9. The field accepts that, and the trade is what
  // refuses it, leaving the holding at 1.
  rig.click(kTrade);
  EXPECT_EQ(rig.ctx.messages, (std::vector<std::pair<int, int>>{{31, 91}}));
  EXPECT_EQ(rig.state().shares_held[0], 1);
}

TEST_F(StockWindowTest, ClosingTellsTheMarketAndRestoresScreenAndPalette) {
  rig.state().shares_total = 17;
  const std::vector<std::uint8_t> before = rig.screen.pixels();
  ASSERT_TRUE(rig.open_code(kStockCode));
  EXPECT_NE(rig.screen.pixels(), before);
  rig.key(ui::Key::character, '@');  // the trend key
  rig.key(ui::Key::escape);
  EXPECT_TRUE(rig.wm.empty());
  ASSERT_NE(last<cmd::StockClose>(), nullptr);
  // The first value is the state's shares_total as set above, and the 1 follows the single press
  // of the trend key.
  EXPECT_EQ(*last<cmd::StockClose>(), (cmd::StockClose{17, 1}));
  // Closing adds an empty palette choice after the one made on opening, which gives the window's
  // palette up.
  EXPECT_EQ(rig.ctx.palettes.back(), std::nullopt);
  EXPECT_EQ(rig.screen.pixels(), before);
}

TEST_F(StockWindowTest, RefusedOpeningShowsTheMessageAndCloses) {
  rig.state().office_hours = 1;
  EXPECT_FALSE(rig.open_code(kStockCode));
  EXPECT_EQ(rig.ctx.messages, (std::vector<std::pair<int, int>>{{32, 7}}));
  // A refused opening stops before a palette is chosen, and since the market was never entered, no
  // closing command follows.
  EXPECT_EQ(last<cmd::StockClose>(), nullptr);
  EXPECT_TRUE(rig.ctx.palettes.empty());
}

}  // namespace
}  // namespace vlk::app::test

/*
 * Works the demolish tool (event 283) and the land tool (event 275) on a small building site and
 * checks the commands, prices, log lines and messages that result. Rig holds the screen, the
 * context and the open tool; a test points at a cell, sends a press, and lets a poll deliver the
 * release or the pointer's move. Prices can be steered through the context's canned answer while
 * the simulation behind it stays real. Tool modes are shared between windows, so the rig resets
 * them when it is built and when it goes.
 */
#include <vlk/app/tools/building_tools.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/sim/city/land_tool.hpp>
#include <vlk/sim/city/trading.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/texts/texts.hpp>

#include "tool_rig.hpp"

namespace vlk::app::tools {
namespace {

using render::Point;
using sim::cmd::Command;
using sim::cmd::Reason;

// A context over the building site whose checks can be made to give a canned answer.
class CannedContext : public GameToolContext {
 public:
  using GameToolContext::GameToolContext;
  // The real check runs even when a canned answer is set, so whatever the base class does during a
  // check still happens. Only the returned result is replaced.
  sim::cmd::Result check(const sim::cmd::Command& command) override {
    const sim::cmd::Result real = GameToolContext::check(command);
    return answer ? *answer : real;
  }
  // When empty, real results pass through. Once set, it answers every check until it is reset,
  // including those a press makes.
  std::optional<sim::cmd::Result> answer;
};

// The member order matters: the context keeps a pointer to the screen's desktop, so the screen is
// built first, and the tool is declared last so that it is destroyed before both. That pointer is
// also why the rig can't be copied.
struct Rig {
  test::Screen screen;
  CannedContext ctx{&screen.desktop};
  explicit Rig(ScreenCell at, std::int32_t view_level = 3) {
    screen.kit.fmt = tool_fmt();
    reset_tool_modes();
    // Set before point_at, which turns a cell into a pixel through this context and its view.
    ctx.view->deepest_level = view_level;
    point_at(at);
  }
  ~Rig() { reset_tool_modes(); }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;
  void point_at(ScreenCell c) {
    // A failed assertion here only leaves point_at, not the test that called it. The pointer then
    // stays where it was and the failure is still reported.
    const std::optional<Point> p = cell_centre(ctx, c);
    ASSERT_TRUE(p);
    ASSERT_TRUE((render::Rect{0, 0, 640, 480}.contains(*p))) << c.x << "," << c.ys;
    screen.desktop.input().set_position(*p);
  }
  // Sends the map press event only. It does not mark the mouse button as held, so a test that
  // drags must set the button state itself.
  void press() { tool->on_event(ctx, 160); }
  // A release has no event of its own: the tool notices on its next poll that the button is up.
  void release() { tool->on_poll(ctx); }
  // Moves the pointer to a cell and lets the tool follow it.
  void hover(ScreenCell c) {
    point_at(c);
    tool->on_poll(ctx);
  }
  // The pointer must already be on the wanted cell, because the tool shows that cell's outline and
  // price as soon as it opens.
  void open(std::uint16_t event) {
    tool = make_tool(event);
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(tool->open(ctx), Step::keep);
  }
  sim::fixtures::BuildingSite& site() { return ctx.game->site; }
  std::unique_ptr<BuildToolWindow> tool;
};

constexpr std::int32_t kFullView = 15;
constexpr ScreenCell kEmpty{44, 50};  // own land with nothing on it
// The site's material pile as the pointer meets it in the full view.
constexpr ScreenCell kPileCell{sim::fixtures::BuildingSite::kPile.x, sim::fixtures::BuildingSite::kPile.y - 6};

// ---- demolish ----

TEST(DemolishTool, WindowIsDrawnByTheProgramWithItsTitleAndPriceBox) {
  for (const Language lang : {Language::en, Language::de}) {
    Rig rig(kEmpty);
    rig.ctx.lang = lang;
    rig.open(283);
    EXPECT_EQ(rig.tool->window_rect(), (render::Rect{16, 16, 112, 62}));
    EXPECT_EQ(rig.tool->price_y(), 33);
    EXPECT_TRUE(rig.tool->hit_tables().front().front().kind == 0);  // no buttons
    // The same window drawn from its records shows the same pixels.
    test::Screen reference;
    test::BareContext bare(&reference.desktop);
    // The smallest concrete window, there only to lend its draw_fmt to the reference picture.
    struct Plain : GameWindow {
      Step open(WindowContext&) override { return Step::keep; }
    } plain;
    formats::FmtWindow w;
    w.width = 112;
    w.height = 62;
    // Two boxes of the same size: the title at y 9 and the empty price box at y 33.
    for (const auto& [y, t] : {std::pair{9, text(Text::demolish, lang)}, std::pair{33, std::string{}}}) {
      formats::FmtRecord r;
      r.type = 'D';
      r.kind = formats::fmt_kind_of('D');
      r.numbers = {6, y, 99, 20};
      r.text = t;
      w.records.push_back(r);
    }
    plain.draw_fmt(bare, w, {16, 16}, 0);
    // Only the 33 rows above the price box are compared. The tool has already written a price or a
    // dash into the box, while the reference leaves it empty.
    for (std::int32_t y = 16; y < 16 + 33; ++y)
      for (std::int32_t x = 16; x < 128; ++x) ASSERT_EQ(rig.screen.fb.at({x, y}), reference.fb.at({x, y})) << x << "," << y;
  }
  EXPECT_EQ(text(Text::demolish, Language::en), "DEMOLISH");
  EXPECT_EQ(text(Text::demolish, Language::de), "ABREISSEN");
}

TEST(DemolishTool, RemovesTheOwnBuildingUnderThePointerAndShowsItsPrice) {
  Rig rig({40, 40});
  // Placed directly in the simulation and not through the context, so the list of issued commands
  // is still empty when the tool is pressed.
  ASSERT_EQ(rig.ctx.game->sim.execute_now(sim::cmd::BuildingPlace{12, 0, 0, 0, 40, 40, 3}, false).reason, Reason::none);
  rig.open(283);
  const sim::cmd::DemolishPlan plan = rig.tool->removal_plan(rig.ctx, {40, 40}, sim::cmd::DemolishScope::everything);
  ASSERT_TRUE(plan.command);
  EXPECT_TRUE(shows_as(rig.screen, [&] { rig.tool->show_price_or_dash(rig.ctx, plan.result.amount); }));
  // Unaffordable: the price while there is one, else the dash.
  for (const std::int32_t amount : {0, 250}) {
    sim::cmd::Result poor;
    poor.reason = Reason::cannot_afford;
    poor.amount = amount;
    rig.ctx.answer = poor;
    rig.tool->update_cursor(rig.ctx, ScreenCell{40, 40});
    // An amount of 0 becomes no value and shows the dash; 250 shows as 250 although the check
    // refuses.
    const std::optional<std::int32_t> shown = amount > 0 ? std::optional<std::int32_t>(amount) : std::nullopt;
    EXPECT_TRUE(shows_as(rig.screen, [&] { rig.tool->show_price_or_dash(rig.ctx, shown); })) << amount;
  }
  // Without this the press would still get the canned refusal.
  rig.ctx.answer.reset();
  const std::int64_t cash = rig.ctx.game->sim.state().cash;
  rig.press();
  rig.release();
  ASSERT_EQ(rig.ctx.issued.size(), 1u);
  EXPECT_EQ(rig.ctx.issued[0], *plan.command);
  EXPECT_EQ(rig.ctx.game->sim.state().cash, cash - plan.result.amount);
  EXPECT_FALSE(rig.tool->removal_plan(rig.ctx, {40, 40}, sim::cmd::DemolishScope::everything).own);
}

TEST(DemolishTool, EmptyCellLogsNothingToRemoveAndStillOutlinesTheCell) {
  Rig rig(kEmpty);
  // The expected line must pass the log level to be captured, so the level is set before the tool
  // opens.
  const test::AppLogLevel level("info");
  const testing::LogCapture log;
  rig.open(283);
  EXPECT_FALSE(rig.tool->outline().empty());
  rig.press();
  rig.release();
  EXPECT_TRUE(rig.ctx.issued.empty());
  EXPECT_EQ(log.count("demolish tool at (44, 50): nothing to remove ("), 1u);
}

TEST(DemolishTool, GoodsWithoutAFreeCellShowTheDashAndCtrlDeletesThem) {
  Rig rig(kPileCell, kFullView);
  rig.ctx.game->sim.set_modern_construction(true);  // goods piles are removed in Modern construction only
  const sim::transport::Cell pile = sim::fixtures::BuildingSite::kPile;
  // Lays track on a block 15 cells wide and 25 tall, leaving out only the pile's own cell. The
  // goods then have nowhere to be moved to, which leaves the plan without a target.
  for (int y = pile.y - 12; y <= pile.y + 12; ++y)
    for (int x = pile.x - 7; x <= pile.x + 7; ++x)
      if (sim::transport::Cell{x, y} != pile) rig.site().track(x, y, 3, sim::fixtures::sprite::kRail);
  rig.open(283);
  const sim::cmd::DemolishPlan plan = rig.tool->removal_plan(rig.ctx, kPileCell, sim::cmd::DemolishScope::everything);
  ASSERT_EQ(plan.kind, sim::cmd::DemolishKind::goods);
  ASSERT_FALSE(plan.goods_target);
  EXPECT_TRUE(shows_as(rig.screen, [&] { rig.tool->show_price_or_dash(rig.ctx, std::nullopt); }));
  rig.press();
  rig.release();
  EXPECT_TRUE(rig.ctx.issued.empty());
  EXPECT_EQ(rig.ctx.own_messages, (std::vector<std::string>{text(Text::goods_no_room, Language::en)}));
  EXPECT_EQ(text(Text::goods_no_room, Language::en), "NO FREE CELL NEARBY. CTRL + CLICK DELETES THE GOODS.");
  // With the remove key the pile is deleted, at no price.
  rig.ctx.remove_key = true;
  // The poll makes the tool take up the key and refresh its price, here to 0 and no longer the
  // dash.
  rig.tool->on_poll(rig.ctx);
  EXPECT_TRUE(shows_as(rig.screen, [&] { rig.tool->show_price_or_dash(rig.ctx, 0); }));
  rig.press();
  rig.release();
  ASSERT_EQ(rig.ctx.issued.size(), 1u);
  // The plan made before the key was pressed already held the delete command next to the missing
  // target.
  EXPECT_EQ(rig.ctx.issued[0], *plan.goods_delete);

  EXPECT_NE(rig.site().pile(), 254);  // the pile is gone
  // Still the one message from the refused press; deleting adds none.
  EXPECT_EQ(rig.ctx.own_messages.size(), 1u);
}

// ---- land ----

TEST(LandTool, RectangleListsItsBorderCells) {
  // When both corners are the same cell, it is listed once and not once per side.
  const std::vector<ScreenCell> one = land_rectangle_cells({40, 40}, {40, 40});
  EXPECT_EQ(one, (std::vector<ScreenCell>{{40, 40}}));
  // Three cells along one axis: every cell.
  const ScreenCell end = step({40, 40}, 3, 2);
  std::vector<ScreenCell> row = land_rectangle_cells({40, 40}, end);
  EXPECT_EQ(row.size(), 3u);
  EXPECT_NE(std::find(row.begin(), row.end(), step({40, 40}, 3, 1)), row.end());
  // Three by three: the border without the middle.
  const ScreenCell far = step(step({40, 40}, 3, 2), 5, 2);
  const std::vector<ScreenCell> square = land_rectangle_cells({40, 40}, far);
  // Two steps along each of the directions 3 and 5 span 3 by 3 cells: 9 less the middle leaves 8.
  // Swapping the corners must give the same count.
  EXPECT_EQ(square.size(), 8u);
  const ScreenCell middle = step(step({40, 40}, 3, 1), 5, 1);
  EXPECT_EQ(std::find(square.begin(), square.end(), middle), square.end());
  EXPECT_EQ(land_rectangle_cells(far, {40, 40}).size(), 8u);
}

TEST(LandTool, PressAndReleaseOnOneCellThenAClickElsewhereSellsOnce) {
  Rig rig({40, 40});
  // Tool 19 is the land tool, and true is its remove mode, in which a finished rectangle sells.
  tool_mode(19) = true;
  rig.open(275);
  const std::int32_t own = sim::city::land_overview(rig.site().city).own;
  const ScreenCell far = step(step({40, 40}, 3, 2), 5, 2);
  // A press and release on one cell sets the first corner and leaves the rectangle open; moving
  // the pointer afterwards issues nothing.
  rig.press();
  rig.release();
  EXPECT_TRUE(rig.ctx.issued.empty());
  rig.hover(far);
  EXPECT_TRUE(rig.ctx.issued.empty());
  rig.press();
  rig.release();
  ASSERT_EQ(rig.ctx.issued.size(), 1u);
  EXPECT_EQ(rig.ctx.issued[0], (Command{sim::cmd::LandSell{40, 40, far.x, far.ys, 3}}));
  // All 9 cells of the rectangle are sold, including the middle one that the border list leaves
  // out.
  EXPECT_EQ(sim::city::land_overview(rig.site().city).own, own - 9);
  // A click after that starts a new rectangle.
  rig.press();
  rig.release();
  // That click only set a first corner, so no second command follows.
  EXPECT_EQ(rig.ctx.issued.size(), 1u);
}

TEST(LandTool, DragFinishesAtTheRelease) {
  Rig rig({40, 40});
  rig.open(275);
  const ScreenCell other = step({40, 40}, 3, 1);
  // Holds the button down for the polls that follow; otherwise the first poll would count as the
  // release.
  rig.screen.desktop.input().mouse_button(ui::Button::left, true);
  rig.press();
  rig.hover(other);  // the button is still down
  EXPECT_TRUE(rig.ctx.issued.empty());
  EXPECT_FALSE(rig.tool->lines().empty());  // the rectangle is drawn as lines while it is spanned
  rig.screen.desktop.input().mouse_button(ui::Button::left, false);
  // Waiting presses are dropped as well, so the poll meets nothing but the raised button.
  rig.screen.desktop.input().clear_presses();
  rig.release();
  ASSERT_EQ(rig.ctx.issued.size(), 1u);
  EXPECT_EQ(rig.ctx.issued[0], (Command{sim::cmd::LandBuy{40, 40, other.x, other.ys, 3}}));
  EXPECT_TRUE(rig.tool->lines().empty());
}

TEST(LandTool, LevelOrModeChangeDropsTheRectangle) {
  Rig rig({40, 40});
  rig.open(275);
  const ScreenCell other = step({40, 40}, 5, 2);
  rig.press();
  rig.release();
  rig.tool->on_event(rig.ctx, 1001);  // remove mode drops the rectangle
  rig.hover(other);
  // Had the first corner survived the mode change, this click would have closed the rectangle and
  // issued a command. It sets a new first corner instead.
  rig.press();
  rig.release();
  EXPECT_TRUE(rig.ctx.issued.empty());
  // The new corner is dropped in turn by the level change, so the click at (40, 40) starts over
  // once more.
  ASSERT_TRUE(rig.tool->set_view_level(rig.ctx, 5));
  rig.hover({40, 40});
  rig.press();
  rig.release();
  EXPECT_TRUE(rig.ctx.issued.empty());
  rig.hover(other);
  rig.press();
  // The second corner issues its command on the press, before any release. It is a sale because
  // the remove mode outlasted the level change.
  ASSERT_EQ(rig.ctx.issued.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<sim::cmd::LandSell>(rig.ctx.issued[0]));
}

TEST(LandTool, HoverPriceInClassicAndModern) {
  Rig rig({40, 40});
  rig.open(275);
  EXPECT_EQ(rig.tool->price_y(), kLandPriceY);
  sim::cmd::Result checked;
  checked.reason = Reason::none;
  checked.code = 1;
  checked.amount = -100;
  rig.ctx.answer = checked;
  // Classic build mode: the game's hover price of the cell, whatever the check says.
  rig.tool->update_cursor(rig.ctx, ScreenCell{40, 40});
  const std::optional<std::int32_t> hover = sim::city::land_hover_price(rig.site().city, 40, 40, 3);
  // Makes sure the hover price differs from the canned 100; otherwise the next line could not tell
  // which of the two was shown.
  EXPECT_NE(hover, 100);
  EXPECT_TRUE(shows_as(rig.screen, [&] { rig.tool->show_price_or_dash(rig.ctx, hover); }));
  // Classic remove mode: the checked amount of 100 shows 160.
  tool_mode(19) = true;
  rig.tool->update_cursor(rig.ctx, ScreenCell{40, 40});
  EXPECT_TRUE(shows_as(rig.screen, [&] { rig.tool->show_price_or_dash(rig.ctx, 160); }));
  // Modern: the checked amount, or the dash when the check refuses.
  rig.ctx.modern = true;
  // The canned amount is -100 and the box shows 100, so the sign is dropped for display.
  rig.tool->update_cursor(rig.ctx, ScreenCell{40, 40});
  EXPECT_TRUE(shows_as(rig.screen, [&] { rig.tool->show_price_or_dash(rig.ctx, 100); }));
  checked.reason = Reason::cannot_afford;
  // The context holds a copy of the result, so the changed reason has to be assigned again.
  rig.ctx.answer = checked;
  rig.tool->update_cursor(rig.ctx, ScreenCell{40, 40});
  EXPECT_TRUE(shows_as(rig.screen, [&] { rig.tool->show_price_or_dash(rig.ctx, std::nullopt); }));
}

}  // namespace
}  // namespace vlk::app::tools

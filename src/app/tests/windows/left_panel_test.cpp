/*
 * Drives the map screen's left panels through the window registry: code 128 opens the upper panel,
 * 130 and 131 the two tabs of the lower one. PanelRig holds the pictures, the frame buffer and the
 * desktop; its open method finds the row, makes the window and opens it on the rig's context. The
 * tests set the context's flags before opening, then look at the hit table, send codes to on_event
 * and probe single pixels. A pattern picture has the value seed + x + 3 * y modulo 256 at each
 * pixel, so one probe tells which picture was drawn and at what offset.
 */
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/windows/registry.hpp>
#include <vlk/ui/map_screen.hpp>

#include "test_context.hpp"

namespace vlk::app {
namespace {

using render::Point;

class PanelContext : public test::ScreenContext {
 public:
  using ScreenContext::ScreenContext;
  bool full_edge_hits() override { return full_edge; }
  bool demolish_tool() override { return demolish; }
  bool full_edge = false;
  bool demolish = false;
};

// A map screen of any size with the frame pictures of the screen kit; the open pictures of the
// submenus are 128 x 216, as the demolish row needs.
struct PanelRig {
  ui::fixtures::DesktopKit kit;
  render::Framebuffer8 fb;
  std::unique_ptr<ui::Desktop> desktop;
  // Starts without a desktop, because the desktop is made in the constructor's body once the
  // pictures are in the kit. The assignment there replaces the whole context, so flags must be set
  // after the rig is built.
  PanelContext ctx{nullptr};
  explicit PanelRig(render::Size size = {640, 480}) : fb(size, 0) {
    ui::fixtures::add_map_frame_pictures(kit.pictures);
    kit.pictures.add("MENUC1B.256", ui::fixtures::pattern_image(128, 216, 61));
    kit.pictures.add("MENUC3B.256", ui::fixtures::pattern_image(128, 216, 71));
    kit.pictures.add("MENUC4B.256", ui::fixtures::pattern_image(128, 216, 81));
    desktop = std::make_unique<ui::Desktop>(fb, kit.resources(), ui::fixtures::cursor_image());
    ctx = PanelContext(desktop.get());
  }
  // Gives back a window that is already open and drawn. The caller calls close when it wants the
  // closed picture back on the screen.
  std::unique_ptr<GameWindow> open(std::uint16_t event) {
    const WindowEntry* row = find_window(Trigger::left_panel, event);
    EXPECT_NE(row, nullptr);
    std::unique_ptr<GameWindow> w = row->make(*row);
    EXPECT_EQ(w->open(ctx), Step::keep);
    return w;
  }
  // The id of the box under `p`, which is the code a click there sends, or nothing between the
  // boxes. It is not the same number as the box's kind, which has_kind looks for.
  std::optional<int> code_at(const GameWindow& w, Point p) const {
    const std::optional<ui::HitResult> hit = test::window_hit(w, p);
    if (!hit) return std::nullopt;
    return hit->id;
  }
};

const ui::HitTable& table(const GameWindow& w) { return w.hit_tables().at(0); }

bool has_kind(const GameWindow& w, int kind) {
  for (const ui::HitEntry& e : table(w)) {
    if (e.kind == kind) return true;
  }
  return false;
}

TEST(LeftPanel, TabBoxesStartAtTwoOrAtZeroWithFullEdgeHits) {
  for (const bool full : {false, true}) {
    PanelRig rig;
    rig.ctx.full_edge = full;
    auto upper = rig.open(128);
    auto lower = rig.open(130);
    EXPECT_EQ(table(*upper).at(0).x1, full ? 0 : 2);
    EXPECT_EQ(table(*lower).at(0).x1, full ? 0 : 2);
    EXPECT_EQ(table(*lower).at(1).x1, full ? 0 : 2);
    EXPECT_EQ(table(*upper).at(0).flags, 11);
    EXPECT_EQ(table(*upper).back().kind, 0);
  }
}

TEST(LeftPanel, ProjectTabGrowsWithTheLowerPanel) {
  for (const std::int32_t h : {480, 520}) {
    PanelRig rig({640, h});
    // The height the layout adds to the lower panel on this screen. The tab's bottom edge moves
    // down by as much from row 447, and that edge row still belongs to the box.
    const std::int32_t extra = ui::compute_map_screen_layout({640, h}, 1).lower_panel.extra.h;
    auto lower = rig.open(131);
    EXPECT_EQ(table(*lower).at(1).id, 131);
    EXPECT_EQ(table(*lower).at(1).y2, extra + 447) << h;
    EXPECT_EQ(rig.code_at(*lower, {8, extra + 447}), 131);
  }
}

TEST(LeftPanel, CellsOpenTheirToolRows) {
  PanelRig rig;
  auto upper = rig.open(128);
  EXPECT_EQ(rig.code_at(*upper, {21, 26}), 256);
  // Ten cells 19 rows apart, each 18 high, so this is the last row of the last cell: 26 + 171 + 17
  // = 214, code 256 + 9 = 265.
  EXPECT_EQ(rig.code_at(*upper, {121, 26 + 19 * 9 + 17}), 265);
  EXPECT_EQ(rig.code_at(*upper, {21, 26 + 18}), std::nullopt);  // the row gap
  auto build = rig.open(130);
  EXPECT_EQ(rig.code_at(*build, {30, 249 + 19 * 3 + 2}), 269);
  auto project = rig.open(131);
  EXPECT_EQ(rig.code_at(*project, {30, 249 + 21 * 4 + 2}), 280);
  EXPECT_EQ(rig.code_at(*project, {30, 376 + 21 + 2}), 282);
  // The upper panel is sent all 28 tool codes, including those of cells it doesn't show. Each must
  // open exactly one window, so the list holds 1 name after 256 and 28 after 283.
  for (std::uint16_t code = 256; code <= 283; ++code) {
    EXPECT_EQ(upper->on_event(rig.ctx, code), Step::keep);
    ASSERT_EQ(rig.ctx.opened.size(), code - 255U);
    EXPECT_EQ(rig.ctx.opened.back(), find_window(Trigger::tool, code)->name);
  }
  EXPECT_EQ(rig.ctx.opened.front(), "tool_rail");
  EXPECT_EQ(rig.ctx.opened.back(), "tool_demolish");
}

TEST(LeftPanel, DemolishCellOnlyInBauenWithTheSettingAndRoom) {
  struct Case {
    std::int32_t h;
    bool setting;
    std::uint16_t event;
    bool offered;
  };
  // The first case has everything the cell needs; each of the others takes away one condition: the
  // setting, the room or the right tab.
  const std::vector<Case> cases{{500, true, 130, true},
                                {500, false, 130, false},
                                {480, true, 130, false},
                                {500, true, 131, false},
                                {500, true, 128, false}};
  for (const Case& c : cases) {
    PanelRig rig({640, c.h});
    rig.ctx.demolish = c.setting;
    auto w = rig.open(c.event);
    EXPECT_EQ(has_kind(*w, 37), c.offered) << c.h << " " << c.setting << " " << c.event;
    EXPECT_EQ(rig.code_at(*w, {30, 445}) == 283, c.offered) << c.h << " " << c.setting << " " << c.event;
    // The demolish row is drawn from rows 188.. of the BAUEN picture into rows 439..
    const std::uint8_t row_pixel = rig.fb.at({2, 440});
    // Screen row 440 is picture row 189, so at x = 2 the value is 71 + 2 + 567 = 640, which is 128
    // modulo 256.
    const std::uint8_t picture_pixel = static_cast<std::uint8_t>((71 + 2 + 3 * 189) % 256);
    if (c.offered) {
      EXPECT_EQ(row_pixel, picture_pixel);
    }
  }
}

TEST(LeftPanel, OwnTabClosesAndTheOtherLowerTabSwitchesInPlace) {
  PanelRig rig;
  auto lower = rig.open(130);
  EXPECT_EQ(lower->drawn_rects(), (std::vector<render::Rect>{{0, 232, 128, 216}}));
  EXPECT_EQ(rig.fb.at({40, 240}), (71 + 40 + 3 * 8) % 256);  // MENUC3B.256
  // The same window object takes on the other tab: it stays open, asks for one redraw and replaces
  // its hit table instead of adding a second.
  EXPECT_EQ(lower->on_event(rig.ctx, 131), Step::keep);
  EXPECT_EQ(rig.ctx.redraws, 1);
  EXPECT_EQ(rig.fb.at({40, 240}), (81 + 40 + 3 * 8) % 256);  // MENUC4B.256
  EXPECT_TRUE(has_kind(*lower, 30) && has_kind(*lower, 35));
  EXPECT_FALSE(has_kind(*lower, 20));
  EXPECT_EQ(lower->hit_tables().size(), 1U);
  EXPECT_EQ(lower->on_event(rig.ctx, 130), Step::keep);
  EXPECT_EQ(rig.ctx.redraws, 2);
  EXPECT_EQ(lower->on_event(rig.ctx, 999), Step::keep);
  EXPECT_EQ(lower->on_event(rig.ctx, 128), Step::keep);
  // After the switch back, 130 is the window's own tab again and closes it, whereas the unknown
  // 999 and the upper panel's 128 left it open.
  EXPECT_EQ(lower->on_event(rig.ctx, 130), Step::close);
  lower->close(rig.ctx);
  EXPECT_EQ(rig.fb.at({5, 240}), (6 + 5 + 3 * 8) % 256);  // the closed MENUC3A.256 is back
  EXPECT_FALSE(lower->modal());
  EXPECT_TRUE(lower->shrinks_map_view());
}

TEST(LeftPanel, UpperPanelClosesOnItsTabOnly) {
  PanelRig rig;
  auto upper = rig.open(128);
  EXPECT_EQ(rig.fb.at({40, 20}), (61 + 40 + 3 * 4) % 256);
  // The lower panel's codes do nothing here, not even a redraw.
  EXPECT_EQ(upper->on_event(rig.ctx, 130), Step::keep);
  EXPECT_EQ(upper->on_event(rig.ctx, 131), Step::keep);
  EXPECT_EQ(rig.ctx.redraws, 0);
  EXPECT_EQ(upper->on_event(rig.ctx, 128), Step::close);
  upper->close(rig.ctx);
  EXPECT_EQ(rig.fb.at({5, 20}), (4 + 5 + 3 * 4) % 256);  // MENUC1A.256
}

TEST(LeftPanel, RepaintsAfterAMapRedraw) {
  PanelRig rig;
  auto upper = rig.open(128);
  const std::vector<std::uint8_t> shown(rig.fb.pixels().begin(), rig.fb.pixels().end());
  // Wipes the panel off the screen, as a map redraw may do, so the pixel below can only match if
  // the panel paints itself again.
  rig.fb.fill(3);
  upper->on_map_redrawn(rig.ctx);
  EXPECT_EQ(rig.fb.at({40, 20}), shown[20 * 640 + 40]);
}

TEST(LeftPanel, MissingPictureIsLoggedAndLeavesTheBoxEmpty) {
  const test::AppLogLevel level("error");
  PanelRig rig;
  // Emptied after the desktop was built: the panel looks its picture up when it opens, so it finds
  // none.
  rig.kit.pictures = ui::fixtures::FakePictures{};
  const testing::LogCapture log;
  auto upper = rig.open(128);
  EXPECT_EQ(log.count("left panel: picture MENUC1B.256 is not available"), 1U);
  // The list still has one entry, an empty rectangle.
  EXPECT_EQ(upper->drawn_rects(), (std::vector<render::Rect>{{}}));
  EXPECT_EQ(table(*upper).size(), 3U);  // the tab, the cells and the end marker all the same
}

}  // namespace
}  // namespace vlk::app

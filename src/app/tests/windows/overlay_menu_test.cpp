/*
 * Tests the menu that picks a map overlay: where it opens, what it draws and when the choice takes
 * effect. A context made for these tests stands in for the application and holds the game, the
 * current overlay, the panel edge and the palette, all of which a test sets before opening the
 * menu. An event only notes the choice; closing the menu hands it to the context, which counts the
 * calls. So the tests open, send an event, close, and then read the context.
 */
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/map_overlay.hpp>
#include <vlk/app/windows/registry.hpp>

#include "../session/session_kit.hpp"
#include "test_context.hpp"

namespace vlk::app {
namespace {

using render::OverlayKind;

// A context over a running fixture game with one map window whose overlay the menu changes.
class OverlayContext : public test::ScreenContext {
 public:
  using ScreenContext::ScreenContext;
  // Gives null once a test resets the game, which is how the case without a running game is made.
  GameSession* session() override { return game.get(); }
  OverlayKind overlay_kind() override { return kind; }
  void set_overlay_kind(OverlayKind k) override {
    kind = k;
    // Counting the calls shows a needless one that sets the same kind again, which the value alone
    // would hide.
    ++sets;
  }
  std::int32_t panel_right_edge(int) override { return edge; }
  const formats::Palette* screen_palette() override { return palette ? &*palette : nullptr; }

  std::unique_ptr<GameSession> game;
  OverlayKind kind = OverlayKind::none;
  int sets = 0;
  std::int32_t edge = 640;
  std::optional<formats::Palette> palette;
};

// Entries 0..99 black, entry 100 + 5k + j the colour of level j of kind k.
formats::Palette swatch_palette() {
  // Each pair of kind and level gets its own entry, from 106 for kind 1 level 1 to 130 for kind 5
  // level 5, so a drawn pixel tells which swatch it belongs to.
  formats::Palette p;
  for (int k = 1; k <= 5; ++k) {
    for (int j = 1; j <= 5; ++j) p.colors.at(static_cast<std::size_t>(100 + 5 * k + j)) =
        render::overlay_colour(static_cast<OverlayKind>(k), j);
  }
  return p;
}

// The members are built in this order, and ctx takes the address of the desktop inside screen, so
// screen has to come first.
struct MenuRig {
  test::Screen screen;
  OverlayContext ctx{&screen.desktop};
  std::unique_ptr<GameWindow> menu = factory::overlay_menu(*find_window("overlay_menu"));
  MenuRig() { ctx.game = session_kit::new_game(); }
  // Usable only after the menu has opened, since it reads the first thing drawn.
  render::Point at() const { return menu->drawn().at(0).at; }
};

TEST(OverlayMenu, OverlayNamesIdsAndCycle) {
  EXPECT_EQ(overlay_id(OverlayKind::material), "material");
  // A value beyond the known kinds is treated as material.
  EXPECT_EQ(overlay_id(static_cast<OverlayKind>(7)), "material");
  EXPECT_EQ(overlay_name(OverlayKind::population, Language::de), "BEVÖLKERUNGSDICHTE");
  EXPECT_EQ(overlay_name(OverlayKind::none, Language::en), "OFF");
  EXPECT_EQ(overlay_short_name(OverlayKind::demand, Language::en), "DEM");
  // Material is the last kind, so the cycle goes back to none.
  EXPECT_EQ(next_overlay(OverlayKind::material), OverlayKind::none);
  EXPECT_EQ(next_overlay(OverlayKind::none), OverlayKind::land_value);
}

TEST(OverlayMenu, OpensBesideThePanelEdgeAndNeverLeftOfTheScreen) {
  // The menu starts 246 pixels left of the edge: 640 gives 394 and 300 gives 54. An edge of 245
  // would give -1 and is held at 0.
  for (const auto& [edge, x] : {std::pair{640, 394}, std::pair{300, 54}, std::pair{245, 0}}) {
    MenuRig rig;
    rig.ctx.edge = edge;
    ASSERT_EQ(rig.menu->open(rig.ctx), Step::keep);
    EXPECT_EQ(rig.at(), (render::Point{x, 282})) << edge;
    EXPECT_EQ(rig.menu->hit_offset(), rig.at());
    rig.menu->close(rig.ctx);
  }
}

TEST(OverlayMenu, WithoutARunningGameItDoesNotOpen) {
  MenuRig rig;
  rig.ctx.game.reset();
  const std::vector<std::uint8_t> before = rig.screen.pixels();
  EXPECT_EQ(rig.menu->open(rig.ctx), Step::close);
  EXPECT_EQ(rig.screen.pixels(), before);
}

TEST(OverlayMenu, MarksTheCurrentOverlayOnly) {
  MenuRig rig;
  rig.ctx.kind = OverlayKind::demand;
  ASSERT_EQ(rig.menu->open(rig.ctx), Step::keep);
  for (int k = 0; k < 6; ++k) {
    // Rows are 18 pixels apart, one for each of the six kinds, and 203 is the colour of the marked
    // one.
    const std::uint8_t corner = rig.screen.fb.at({rig.at().x + 40, rig.at().y + 6 + 18 * k});
    EXPECT_EQ(corner == 203, k == 3) << k;
  }
}

TEST(OverlayMenu, SwatchesShowFiveLevelsPerRealOverlay) {
  MenuRig rig;
  rig.ctx.palette = swatch_palette();
  ASSERT_EQ(rig.menu->open(rig.ctx), Step::keep);
  const render::Point a = rig.at();
  for (int k = 1; k <= 5; ++k) {
    for (int j = 1; j <= 5; ++j) {
      const auto ink = static_cast<std::uint8_t>(100 + 5 * k + j);
      EXPECT_EQ(rig.screen.fb.at({a.x + 6 * j, a.y + 18 * k + 8}), ink) << k << "," << j;
      // Together with the sample above this covers two opposite corners of a swatch 6 pixels wide
      // and 13 high.
      EXPECT_EQ(rig.screen.fb.at({a.x + 6 * j + 5, a.y + 18 * k + 20}), ink) << k << "," << j;
    }
  }
  // The "off" row has no swatches: the window's own background stays.
  EXPECT_LT(rig.screen.fb.at({a.x + 6, a.y + 8}), 100);
  // Swatch entries start at 106, so a value below 100 cannot be one.
  EXPECT_LT(rig.screen.fb.at({a.x + 30, a.y + 20}), 100);
}

TEST(OverlayMenu, WithoutAScreenPaletteNoSwatchesAreDrawn) {
  MenuRig with;
  with.ctx.palette = swatch_palette();
  ASSERT_EQ(with.menu->open(with.ctx), Step::keep);
  MenuRig without;
  ASSERT_EQ(without.menu->open(without.ctx), Step::keep);
  const render::Point a = without.at();
  EXPECT_NE(with.screen.fb.at({a.x + 6, a.y + 26}), without.screen.fb.at({a.x + 6, a.y + 26}));
  // Column 2 lies left of the first swatch, which starts at column 6. Equal colours mean that the
  // background runs through.
  EXPECT_EQ(without.screen.fb.at({a.x + 6, a.y + 26}), without.screen.fb.at({a.x + 2, a.y + 26}));
}

TEST(OverlayMenu, EntryChoosesTheOverlayWhenTheMenuCloses) {
  const test::AppLogLevel level("info");
  MenuRig rig;
  rig.ctx.kind = OverlayKind::land_value;
  ASSERT_EQ(rig.menu->open(rig.ctx), Step::keep);
  const testing::LogCapture log;
  // Entry codes are 1000 plus the kind, so 1000 chooses none.
  EXPECT_EQ(rig.menu->on_event(rig.ctx, 1000), Step::close);
  EXPECT_EQ(rig.ctx.sets, 0);  // not before closing
  rig.menu->close(rig.ctx);
  EXPECT_EQ(rig.ctx.kind, OverlayKind::none);
  EXPECT_EQ(rig.ctx.sets, 1);
  EXPECT_EQ(log.count("overlay menu: none"), 1U);
}

TEST(OverlayMenu, MarkedEntryOrNoChoiceChangesNothing) {
  const test::AppLogLevel level("info");
  MenuRig rig;
  rig.ctx.kind = OverlayKind::catchment;
  const std::vector<std::uint8_t> before = rig.screen.pixels();
  ASSERT_EQ(rig.menu->open(rig.ctx), Step::keep);
  const testing::LogCapture log;
  // 999 and 1006 lie just outside the six entry codes. Neither they nor the other two codes may
  // close the menu.
  for (const int code : {999, 1006, 27, 160}) EXPECT_EQ(rig.menu->on_event(rig.ctx, static_cast<std::uint16_t>(code)), Step::keep);
  // 1004 is the entry already marked: it closes the menu, but the overlay must not be set again.
  EXPECT_EQ(rig.menu->on_event(rig.ctx, 1004), Step::close);
  rig.menu->close(rig.ctx);
  EXPECT_EQ(rig.ctx.sets, 0);
  EXPECT_EQ(log.count("overlay menu"), 0U);
  EXPECT_EQ(rig.screen.pixels(), before);  // the background is back

  MenuRig quiet;
  ASSERT_EQ(quiet.menu->open(quiet.ctx), Step::keep);
  // Closed without any event, the menu has no choice to hand over.
  quiet.menu->close(quiet.ctx);
  EXPECT_EQ(quiet.ctx.sets, 0);
}

}  // namespace
}  // namespace vlk::app

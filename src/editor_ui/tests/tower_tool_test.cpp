/*
 * Checks the tower tool from its settings through to the commands, the preview and the panel. The
 * first tests set the settings directly and compare the clamped values, the packed MA byte and the
 * commands built from them. The preview tests run a real renderer and pass in their own draw step,
 * to record the traced sprites or to fail on purpose. The panel tests draw headless frames in
 * which the rules run before the panel, so a click changes the settings and the next frame clamps
 * them.
 */
#include <vlk/editor_ui/tools/tower.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/editor/document.hpp>

#include "imgui_labels.hpp"
#include "map_kit.hpp"

namespace vlk::editor_ui {
namespace {

using editor::Strictness;

// A tower sprite whose category is not one of the subsidiary table's.
constexpr int kNoCategorySprite = 0xA7;

// One function takes both kinds of choice: 1 and 2 pick a settlement and leave the sprite alone,
// while a sprite number also sets town back to 0. That is why 0x9A is still there after the two
// settlement choices.
TEST(TowerTool, ChooseSettlementKeepsTheSprite) {
  TowerTool tool;
  tool.choose(0x9A);
  EXPECT_EQ(tool.settings().town, 0);
  EXPECT_EQ(tool.settings().sprite, 0x9A);
  EXPECT_FALSE(tool.town_surface().has_value());
  tool.choose(2);
  EXPECT_EQ(tool.settings().town, 2);
  EXPECT_EQ(tool.settings().sprite, 0x9A);
  EXPECT_EQ(tool.town_surface(), editor::Surface::apartments);
  tool.choose(1);
  EXPECT_EQ(tool.town_surface(), editor::Surface::houses);
  tool.choose(0x9A);
  EXPECT_EQ(tool.settings().town, 0);
  EXPECT_FALSE(tool.town_surface().has_value());
}

// A negative category means none. 0x9D has one and keeps the flag, which shows that it is the
// missing category, and not just any new sprite, that clears it.
TEST(TowerTool, ChooseSpriteWithoutCategoryClearsProtect) {
  ASSERT_LT(editor::tower_category(kNoCategorySprite), 0);
  TowerTool tool;
  tool.settings().protect = true;
  tool.choose(0x9D);
  EXPECT_TRUE(tool.settings().protect);
  tool.choose(kNoCategorySprite);
  EXPECT_FALSE(tool.settings().protect);
}

// Storeys count from 0 in the settings, so the range {1, 8} allows 0 to 7 and a target of 9
// becomes 7. With the fixed flag set, both values go to the one height: {3, 3} turns 7 and 7 into
// 2 and 2.
TEST(TowerTool, ApplyRulesClampsStoreys) {
  auto doc = testkit::blank_document();
  struct Case {
    int sprite, built, target;
    Strictness strictness;
    int want_built, want_target;
    editor::TowerStoreys want_storeys;
  };
  const Case cases[] = {
      {0x98, 5, 2, Strictness::format_only, 2, 2, {1, 8, false}},  // built never above the target
      {0x98, 1, 9, Strictness::format_only, 1, 7, {1, 8, false}},
      {0x98, -3, -1, Strictness::game_rules, 0, 0, {1, 8, false}},
      {0x96, 0, 0, Strictness::game_rules, 4, 4, {5, 5, true}},  // a landmark keeps its height
      {0x97, 7, 7, Strictness::format_only, 2, 2, {3, 3, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "sprite " << c.sprite << " built " << c.built << " target " << c.target);
    TowerTool tool;
    tool.settings().sprite = c.sprite;
    tool.settings().built = c.built;
    tool.settings().target = c.target;
    // The two flags get opposite values so that the checks below would notice if the rules set or
    // cleared either of them.
    tool.settings().growing = false;
    tool.settings().protect = true;
    tool.apply_rules(doc->city(), c.strictness);
    EXPECT_EQ(tool.settings().built, c.want_built);
    EXPECT_EQ(tool.settings().target, c.want_target);
    EXPECT_EQ(tool.storeys(), c.want_storeys);
    EXPECT_FALSE(tool.settings().growing);
    EXPECT_TRUE(tool.settings().protect);
  }
}

// The byte packs built in bits 0 to 2, protect in bit 3, target in bits 4 to 6 and growing in bit
// 7. Here 2 + 8 + 5 * 16 + 128 = 218 = 0xDA; without the two flags 2 + 80 = 82 = 0x52 is left.
TEST(TowerTool, MaByteAndCommands) {
  TowerTool tool;
  tool.settings() = {0, 0x9B, 2, 5, true, true};
  EXPECT_EQ(tool.ma(), 0xDA);
  EXPECT_EQ(tool.place_command({12, 34}), (editor::SetTower{12, 34, 0x9B, 2, 5, 1, 1}));
  EXPECT_EQ(tool.remove_command({12, 34}), (editor::RemoveTower{12, 34}));
  tool.settings().growing = false;
  tool.settings().protect = false;
  EXPECT_EQ(tool.ma(), 0x52);
  EXPECT_EQ(tool.place_command({0, 1}), (editor::SetTower{0, 1, 0x9B, 2, 5, 0, 0}));
}

// The preview cell lies in row 46, and its column is picked so that column + row leaves the same
// remainder by 99 as x + y. For (10, 36) the sum is 46, and 99 + 46 = 145 leaves 46 too. Columns 2
// to 100 are 99 values in a row, so one column fits each remainder.
TEST(TowerTool, PreviewColumnKeepsTheRemainder) {
  EXPECT_EQ(tower_preview_column(0, 0), 53);
  EXPECT_EQ(tower_preview_column(10, 36), 99);
  EXPECT_EQ(tower_preview_column(11, 36), 100);
  for (int x = 0; x < 128; x += 7) {
    for (int y = 0; y < 128; y += 5) {
      const int c = tower_preview_column(x, y);
      EXPECT_GE(c, 2);
      EXPECT_LE(c, 100);
      EXPECT_EQ((c + 46) % 99, (x + y) % 99) << x << ", " << y;
    }
  }
}

// Draws through the renderer and keeps a copy of everything it traced.
struct RecordingDraw {
  void operator()(render::MapRenderer& r, render::Framebuffer8& fb, const world::MapData& map,
                  const render::MapViewport& vp, const render::MapViewState& state) const {
    r.draw(fb, map, vp, state);
    // Copied during the draw, because the trace is detached from the renderer by the time the
    // preview returns.
    if (r.trace() != nullptr) *all = *r.trace();
  }
  std::vector<render::MapDrawCall>* all;
};

TEST(TowerTool, PreviewListsTheCellsSpritesInDrawingOrder) {
  testkit::Painter painter;
  std::vector<render::MapDrawCall> all;
  const std::uint8_t ma = editor::tower_ma({2, 5, true, false});
  // Cell (10, 36) is drawn at column 99, row 46, which is why the filter below looks for that
  // cell.
  const std::vector<TowerPart> parts = preview_tower(painter.renderer, 0x98, ma, 10, 36, RecordingDraw{&all});
  EXPECT_EQ(painter.renderer.trace(), nullptr);

  std::vector<TowerPart> want;
  for (const render::MapDrawCall& call : all) {
    if (call.kind == render::MapDrawCall::Kind::sprite && call.cell_x == 99 && call.cell_y == 46) {
      want.push_back({call.level, call.id});
    }
  }
  EXPECT_EQ(parts, want);
  // The ground (sprite 11), one sprite per built storey from level 3 up, and the roof of a tower
  // still growing at built + 4.
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_EQ(parts.front(), (TowerPart{3, 11}));
  // With built = 2 the parts after the ground lie on levels 3, 4, 5 and 6: three storeys and the
  // roof at 2 + 4.
  for (std::size_t i = 1; i < parts.size(); ++i) EXPECT_EQ(parts[i].level, static_cast<int>(i) + 2);

  // The plain overload draws the same; more storeys give more parts.
  EXPECT_EQ(preview_tower(painter.renderer, 0x98, ma, 10, 36), parts);
  // Built 4 gives the ground, five storeys and the roof, so seven parts.
  EXPECT_EQ(preview_tower(painter.renderer, 0x98, editor::tower_ma({4, 5, true, false}), 0, 0).size(), 7u);
}

TEST(TowerTool, PreviewDetachesTheTraceWhenTheDrawThrows) {
  testkit::Painter painter;
  const auto failing = [](render::MapRenderer& r, render::Framebuffer8& fb, const world::MapData& map,
                          const render::MapViewport& vp, const render::MapViewState& state) {
    // Draws first and throws afterwards, so the error strikes while the trace is attached. The
    // renderer outlives the call and must not keep it.
    r.draw(fb, map, vp, state);
    throw std::runtime_error("draw failed");
  };
  EXPECT_THROW(preview_tower(painter.renderer, 0x98, 0x22, 4, 4, failing), std::runtime_error);
  EXPECT_EQ(painter.renderer.trace(), nullptr);
}

// ---- panel ----

// The town panel in a headless frame, drawn after the rules as the shell does.
struct TownPanel {
  explicit TownPanel(Lang l = Lang::en, bool x = false) : lang(l), expert(x) {}
  void frame() {
    kit.frame([&] {
      tool.apply_rules(doc->city(), editor::Strictness::game_rules);
      tool.ui_panel(lang, parts, nullptr, expert);
    });
  }
  bool click(std::string_view text) {
    return testkit::click_text(kit, text, [&] { frame(); });
  }
  // Two frames, so that a value changed while the first is being drawn is on screen in the second.
  bool shows(std::string_view text) {
    frame();
    frame();
    return testkit::shows(text);
  }
  testkit::ImGuiKit kit;
  std::unique_ptr<editor::Document> doc = testkit::blank_document("TOWN");
  TowerTool tool;
  std::vector<TowerPart> parts;
  Lang lang;
  bool expert;
};

TEST(TowerPanel, PictureChoiceSwitchesBetweenSettlementAndTower) {
  TownPanel panel;
  EXPECT_TRUE(panel.shows("Storeys now"));
  ASSERT_TRUE(panel.click("Apartment"));
  EXPECT_EQ(panel.tool.settings().town, 2);
  EXPECT_EQ(panel.tool.settings().sprite, 0x98);
  EXPECT_TRUE(panel.shows("(a settlement)"));
  EXPECT_FALSE(panel.shows("Storeys now"));
  // The first tile of the high buildings.
  ASSERT_TRUE(panel.click("High"));
  EXPECT_EQ(panel.tool.settings().town, 0);
  EXPECT_EQ(panel.tool.settings().sprite, 0x9D);
  EXPECT_TRUE(panel.shows("Grows up to (storeys)"));
  EXPECT_TRUE(panel.shows("right button removes it."));
}

// The click on the disabled box still finds its text, but the flag stays off. The last click shows
// that the rest of the panel keeps working.
TEST(TowerPanel, ProtectIsOnlyOfferedForSpritesWithACategory) {
  TownPanel panel;
  ASSERT_TRUE(panel.click("Owned by the player's company"));
  EXPECT_TRUE(panel.tool.settings().protect);
  panel.tool.choose(kNoCategorySprite);
  ASSERT_TRUE(panel.click("Owned by the player's company"));
  EXPECT_FALSE(panel.tool.settings().protect) << "disabled";
  ASSERT_TRUE(panel.click("Keeps growing"));
  EXPECT_FALSE(panel.tool.settings().growing);
}

TEST(TowerPanel, LandmarkShowsItsFixedHeight) {
  TownPanel panel;
  // The choice is followed by a frame in which the rules set both heights to 4, shown as 5 storeys
  // because the count starts at 0.
  panel.tool.choose(0x96);
  EXPECT_TRUE(panel.shows("Fixed landmark height: 5 storeys"));
  EXPECT_FALSE(panel.shows("Storeys now"));
  EXPECT_EQ(panel.tool.settings().built, 4);
  EXPECT_EQ(panel.tool.settings().target, 4);
}

// The rules cut built down to the target, so the slider has to raise the target as well; otherwise
// the next frame would pull built back to 1.
TEST(TowerPanel, BuiltSliderRaisesTheTarget) {
  TownPanel panel;
  panel.tool.settings().built = 0;
  panel.tool.settings().target = 1;
  panel.frame();
  panel.frame();
  // The right end of the slider's frame, just left of its label: the most storeys.
  const auto label = testkit::text_boxes("Storeys now");
  ASSERT_EQ(label.size(), 1u);
  // ImGui puts the label one inner spacing to the right of the frame, so two spacings to the left
  // of it is a point just inside the frame.
  panel.kit.mouse_at(ImVec2(label[0].Min.x - 2.0f * ImGui::GetStyle().ItemInnerSpacing.x, label[0].GetCenter().y));
  panel.frame();
  panel.kit.mouse_button(true);
  panel.frame();
  panel.kit.mouse_button(false);
  panel.frame();
  const TowerSettings& s = panel.tool.settings();
  EXPECT_EQ(s.built, 7);
  EXPECT_EQ(s.target, 7);
}

TEST(TowerPanel, ExpertListsTheMaByteAndTheDrawnParts) {
  TownPanel panel(Lang::de, true);
  panel.tool.settings() = {0, 0x98, 2, 5, true, true};
  panel.parts = {{3, 11}, {3, 0x1C8}, {4, 0x1C9}, {5, 0x1CA}, {6, 0x115}};
  EXPECT_TRUE(panel.shows("MA 0xDA"));
  EXPECT_TRUE(panel.shows("Stockwerke gebaut"));
  EXPECT_TRUE(panel.shows("Geschützt, im Besitz (Bit 3)"));
  const auto roof = testkit::text_boxes("L6  0x115  Dach");
  const auto storey = testkit::text_boxes("L4  0x1C9  Stockwerk");
  const auto ground = testkit::text_boxes("L3  0x00B  Boden");
  ASSERT_EQ(roof.size(), 1u);
  ASSERT_EQ(storey.size(), 1u);
  ASSERT_EQ(ground.size(), 1u);
  // From the last part to the first.
  EXPECT_LT(roof[0].Min.y, storey[0].Min.y);
  EXPECT_LT(storey[0].Min.y, ground[0].Min.y);
  // The top part is a roof only at built + 4.
  panel.tool.settings().built = 1;
  // With built = 1 a roof would be on level 5, so the unchanged part on level 6 now counts as a
  // storey.
  EXPECT_TRUE(panel.shows("L6  0x115  Stockwerk"));
}

}  // namespace
}  // namespace vlk::editor_ui

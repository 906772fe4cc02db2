/*
 * Checks terrain editing from the mouse stroke to the planned change of heights. A stroke is
 * opened with start, asked with next for one edit per new cell and closed with finish, while
 * edit_at builds an edit from the settings and preview plans it to sort the cells into brush,
 * followers and blocked ones. An open stroke carries its own state, such as the swapped operation
 * and the start height, which holds until finish. Heights count quarter levels from 0 to 63, so
 * four units make one level.
 */
#include <vlk/editor_ui/tools/terrain.hpp>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/editor/document.hpp>
#include <vlk/editor/tower_commands.hpp>

#include "imgui_labels.hpp"
#include "map_kit.hpp"

namespace vlk::editor_ui {
namespace {

using editor::TerrainOp;
using render::Point;

// Reads the height of a grid point from the low six bits of its entry, with 128 entries to a row:
// (40, 40) is entry 40 * 128 + 40 = 5160. There is no bounds check, so p has to lie on the map.
int height_at(const editor::Document& doc, Point p) {
  return doc.map().mh[static_cast<std::size_t>(p.y) * 128 + static_cast<std::size_t>(p.x)] & 0x3F;
}

// A blank map with one grid point raised by a level above its neighbours.
struct TerrainScene {
  TerrainScene() {
    // Read before the point is raised, so base is the untouched height and base + 4 the height of
    // the hill.
    base = height_at(*doc, kHill);
    EXPECT_TRUE(doc->execute(editor::SetHeight{kHill.x, kHill.y, base + 4}).ok());
  }
  static constexpr Point kHill{40, 40};
  // Far enough from the hill to serve as a stroke start on land that the raise did not touch.
  static constexpr Point kFlat{90, 90};
  std::unique_ptr<editor::Document> doc = testkit::blank_document("TERRAIN");
  int base = 0;
};

// The right button (true in start) turns raise into lower and lower into raise; the other four
// operations ignore it. The label and the tool name of the edit must both follow the swap, or the
// undo history would name the wrong operation.
TEST(TerrainTool, SecondaryStrokeSwapsOnlyRaiseAndLower) {
  struct Case {
    TerrainOp op;
    const char* label;
    const char* tool;
  };
  // The op column is the setting, the other two columns are what a right-button stroke makes of
  // it.
  const Case cases[] = {
      {TerrainOp::raise, "terrain lower", "lower"},  {TerrainOp::lower, "terrain raise", "raise"},
      {TerrainOp::smooth, "terrain smooth", "smooth"}, {TerrainOp::level, "terrain level", "level"},
      {TerrainOp::set, "terrain set", "set"},        {TerrainOp::water, "terrain water", "water"},
  };
  auto doc = testkit::blank_document();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TerrainTool tool;
    tool.settings().op = c.op;
    tool.start(*doc, {10, 10}, true);
    EXPECT_EQ(tool.stroke_label(), c.label);
    const auto edit = tool.next({10, 10}, 1);
    ASSERT_TRUE(edit.has_value());
    EXPECT_EQ(edit->tool, c.tool);
    tool.finish();
    // Without the right button the operation is the setting.
    EXPECT_EQ(tool.effective_op(), c.op);
  }
}

// The swap changes the operation only. The height still comes from the setting, not from the land
// under the start point.
TEST(TerrainTool, SecondaryRaiseUsesTheHeightSetting) {
  auto doc = testkit::blank_document();
  TerrainTool tool;
  tool.settings().height = 20;
  tool.start(*doc, {10, 10}, true);
  EXPECT_EQ(tool.next({10, 10}, 0)->height, 20);
}

// A stroke remembers all the cells it has visited, not just the last one: after (5, 5) and (6, 5),
// going back to (5, 5) gives nothing. Without this, a pointer resting on or crossing a cell again
// would raise it over and over. The next stroke starts with an empty memory.
TEST(TerrainTool, StrokeEditsEachCellOnce) {
  auto doc = testkit::blank_document();
  TerrainTool tool;
  EXPECT_FALSE(tool.next({5, 5}, 1).has_value()) << "no stroke runs";
  tool.start(*doc, {5, 5}, false);
  EXPECT_TRUE(tool.in_stroke());
  EXPECT_TRUE(tool.next({5, 5}, 1).has_value());
  EXPECT_TRUE(tool.next({6, 5}, 1).has_value());
  EXPECT_FALSE(tool.next({5, 5}, 1).has_value());
  tool.finish();
  EXPECT_FALSE(tool.in_stroke());
  tool.start(*doc, {5, 5}, false);
  const auto again = tool.next({5, 5}, 1);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->x, 5);
  EXPECT_EQ(again->y, 5);
}

// edit_at forces strength into 1..16 and radius into 0..8. Strength 0 becomes 1 and 17 becomes 16,
// radius 12 becomes 8 and -1 becomes 0, while 4 and 3 pass unchanged.
TEST(TerrainTool, EditClampsRadiusAndStrength) {
  struct Case {
    int strength, radius, want_strength, want_radius;
  };
  const Case cases[] = {{0, 12, 1, 8}, {17, -1, 16, 0}, {4, 3, 4, 3}};
  for (const Case& c : cases) {
    TerrainTool tool;
    tool.settings().strength = c.strength;
    const editor::TerrainEdit edit = tool.edit_at({7, 9}, c.radius);
    EXPECT_EQ(edit.strength, c.want_strength) << c.strength;
    EXPECT_EQ(edit.radius, c.want_radius) << c.radius;
    EXPECT_EQ(edit.x, 7);
    EXPECT_EQ(edit.y, 9);
  }
}

// smooth_slopes is on for each case, but the edit carries it only for the two operations that
// build or cut a hill. The setting may therefore stay on while the user switches operations.
TEST(TerrainTool, SmoothHillOnlyForRaiseAndLower) {
  struct Case {
    TerrainOp op;
    int smooth;
    int height;
  };
  // Heights: the setting (20) for raise, lower, smooth and set, the water height (5) for water,
  // the level height (12 before any stroke) for level.
  const Case cases[] = {{TerrainOp::raise, 1, 20},  {TerrainOp::lower, 1, 20}, {TerrainOp::level, 0, 12},
                        {TerrainOp::smooth, 0, 20}, {TerrainOp::set, 0, 20},   {TerrainOp::water, 0, 5}};
  for (const Case& c : cases) {
    TerrainTool tool;
    tool.settings().op = c.op;
    tool.settings().smooth_slopes = true;
    tool.settings().height = 20;
    tool.settings().water_height = 5;
    const editor::TerrainEdit edit = tool.edit_at({3, 3}, 2);
    EXPECT_EQ(edit.smooth, c.smooth) << edit.tool;
    EXPECT_EQ(edit.height, c.height) << edit.tool;
  }
}

// The target height is sampled once, at start. Were it read anew at each cell, levelling would set
// every point to the height it already has. The second stroke takes a new sample, so no height is
// left over from the first.
TEST(TerrainTool, LevelStrokeKeepsTheStartHeight) {
  TerrainScene scene;
  TerrainTool tool;
  tool.settings().op = TerrainOp::level;
  tool.start(*scene.doc, TerrainScene::kHill, false);
  EXPECT_EQ(tool.next(TerrainScene::kFlat, 2)->height, scene.base + 4);
  EXPECT_EQ(tool.next({3, 4}, 2)->height, scene.base + 4);
  tool.finish();

  tool.start(*scene.doc, TerrainScene::kFlat, false);
  EXPECT_EQ(tool.next(TerrainScene::kHill, 2)->height, height_at(*scene.doc, TerrainScene::kFlat));
}

// Outside a stroke there is no start height yet, so the preview takes the height under the
// pointer, which is what a stroke started there would use.
TEST(TerrainTool, LevelHoverUsesTheHoveredHeight) {
  TerrainScene scene;
  TerrainTool tool;
  tool.settings().op = TerrainOp::level;
  // Hovering the raised point levels it to its own height: nothing moves.
  const TerrainPreview hover = tool.preview(*scene.doc, TerrainScene::kHill, 0);
  EXPECT_TRUE(hover.ok) << hover.message;
  EXPECT_TRUE(hover.follow.empty());
  // In a stroke started on flat land the same point is lowered: the cells around it follow.
  tool.start(*scene.doc, TerrainScene::kFlat, false);
  const TerrainPreview stroke = tool.preview(*scene.doc, TerrainScene::kHill, 0);
  EXPECT_TRUE(stroke.ok) << stroke.message;
  EXPECT_FALSE(stroke.follow.empty());
}

// An off-map start has no height to sample, so the stroke falls back to 12, which is level 3 of
// four units each.
TEST(TerrainTool, StartOutsideTheMapLevelsToNormalLand) {
  auto doc = testkit::blank_document();
  ASSERT_TRUE(doc->execute(editor::SetHeight{0, 5, height_at(*doc, {0, 5}) + 4}).ok());
  const int edge = height_at(*doc, {0, 5});
  // Keeps the two cases apart. If the edge point were at 12 itself, taking its height for a start
  // at (-1, 5) would look the same as the fallback.
  ASSERT_NE(edge, 12);
  TerrainTool tool;
  tool.settings().op = TerrainOp::level;
  tool.start(*doc, {-1, 5}, false);
  EXPECT_EQ(tool.next({20, 20}, 0)->height, 12);
  tool.finish();
  tool.start(*doc, {0, 5}, false);
  EXPECT_EQ(tool.next({20, 20}, 0)->height, edge);
}

// The brush lists the points under the tool, follow the further cells whose shape changes with
// them. A follower appears once, is neither in the brush nor blocked, and has at least one corner
// among the points the plan changes.
TEST(TerrainTool, PreviewListsBrushAndFollowers) {
  auto doc = testkit::blank_document();
  const Point centre{60, 60};
  TerrainTool tool;
  tool.settings().strength = 4;
  // A reference suffices here, since no second preview call follows that could replace the result.
  const TerrainPreview& p = tool.preview(*doc, centre, 1);
  EXPECT_TRUE(p.ok) << p.message;
  EXPECT_TRUE(p.blocked.empty());
  std::vector<Point> want_brush;
  for (const auto& g : editor::terrain::brush(centre.x, centre.y, 1)) want_brush.push_back({g.x, g.y});
  EXPECT_EQ(p.brush, want_brush);
  ASSERT_FALSE(p.follow.empty());

  const editor::TerrainEdit edit = tool.edit_at(centre, 1);
  // Plans the same edit again outside the tool, so the followers are checked against the planner's
  // own changes.
  const editor::terrain::Plan plan = editor::terrain::plan(doc->map(), edit);
  for (const Point& f : p.follow) {
    SCOPED_TRACE(::testing::Message() << "(" << f.x << ", " << f.y << ")");
    EXPECT_EQ(std::count(p.follow.begin(), p.follow.end(), f), 1);
    EXPECT_EQ(std::find(p.brush.begin(), p.brush.end(), f), p.brush.end());
    EXPECT_EQ(std::find(p.blocked.begin(), p.blocked.end(), f), p.blocked.end());
    const auto corners = editor::terrain::cell_corners(f.x, f.y);
    const bool moved = std::any_of(plan.changes.begin(), plan.changes.end(), [&](const auto& c) {
      return std::find(corners.begin(), corners.end(), c.point) != corners.end();
    });
    EXPECT_TRUE(moved);
  }
}

// A refusal still fills the lists: the brush keeps its full size and the blocked cell is named in
// the message, so the user sees what is in the way.
TEST(TerrainTool, PreviewOverABuildingIsRefusedWithItsBlockedPoint) {
  auto doc = testkit::blank_document();
  ASSERT_TRUE(doc->execute(editor::SetTower{61, 60, 0x98, 0, 0, 1, 0}).ok());
  TerrainTool tool;
  const TerrainPreview& p = tool.preview(*doc, {60, 60}, 1);
  EXPECT_FALSE(p.ok);
  EXPECT_NE(p.message.find("(61, 60)"), std::string::npos) << p.message;
  EXPECT_EQ(p.blocked, (std::vector<Point>{{61, 60}}));
  EXPECT_EQ(p.brush.size(), editor::terrain::brush(60, 60, 1).size());
}

// edit_at does not clamp the height as it does strength and radius. 64 is one above what six bits
// can hold, so it reaches the planner and is refused there.
TEST(TerrainTool, RefusedPlanShowsItsMessage) {
  auto doc = testkit::blank_document();
  TerrainTool tool;
  tool.settings().op = TerrainOp::set;
  tool.settings().height = 64;
  const TerrainPreview& p = tool.preview(*doc, {30, 30}, 0);
  EXPECT_FALSE(p.ok);
  EXPECT_NE(p.message.find("height outside 0..63"), std::string::npos) << p.message;
}

// preview_plans counts real planning runs. A hit needs the same document state and the same edit,
// and returns the very same object.
TEST(TerrainTool, PreviewIsCachedOnStateAndEdit) {
  TerrainScene scene;
  TerrainTool tool;
  const TerrainPreview* first = &tool.preview(*scene.doc, {20, 20}, 2);
  const std::vector<Point> brush = first->brush;
  EXPECT_EQ(&tool.preview(*scene.doc, {20, 20}, 2), first);
  EXPECT_EQ(tool.preview_plans(), 1);
  // Another radius, or the same edit after the document changed, plans again.
  tool.preview(*scene.doc, {20, 20}, 3);
  EXPECT_EQ(tool.preview_plans(), 2);
  // The point lies far from the brush at (20, 20), yet the preview is planned anew: the key is the
  // state of the whole document, not the cells near the brush.
  ASSERT_TRUE(scene.doc->execute(editor::SetHeight{100, 100, 16}).ok());
  EXPECT_EQ(tool.preview(*scene.doc, {20, 20}, 3).brush.size(), editor::terrain::brush(20, 20, 3).size());
  EXPECT_EQ(tool.preview_plans(), 3);
  // A stroke does not reset the cache.
  tool.start(*scene.doc, {20, 20}, false);
  tool.preview(*scene.doc, {20, 20}, 3);
  EXPECT_EQ(tool.preview_plans(), 3);
}

// Levels 0 to 3 have names of their own. From 4 on the hill number is the level minus 3, so the
// top level 15 is Hill 12.
TEST(TerrainTool, LevelNames) {
  struct Case {
    int level;
    const char* de;
    const char* en;
  };
  const Case cases[] = {{0, "Meeresgrund", "Sea floor"},   {1, "Tiefes Ufer", "Deep shore"}, {2, "Ufer", "Shore"},
                        {3, "Normales Land", "Normal land"}, {4, "Hügel 1", "Hill 1"},        {15, "Hügel 12", "Hill 12"}};
  for (const Case& c : cases) {
    EXPECT_EQ(terrain_level_name(c.level, Lang::de), c.de);
    EXPECT_EQ(terrain_level_name(c.level, Lang::en), c.en);
  }
}

// ---- panel ----

TEST(TerrainPanel, SimpleSetHeightChoosesALevelByName) {
  testkit::ImGuiKit kit;
  TerrainTool tool;
  tool.settings().op = TerrainOp::set;
  tool.settings().height = 30;
  const auto frame = [&] { kit.frame([&] { tool.ui_panel(Lang::en, false); }); };
  frame();
  frame();
  EXPECT_TRUE(testkit::shows("Hill 4"));
  EXPECT_TRUE(testkit::shows("Normal land is level 3."));
  // The first click opens the list, and the second picks an entry from it.
  ASSERT_TRUE(testkit::click_text(kit, "Hill 4", frame));
  ASSERT_TRUE(testkit::click_text(kit, "Shore", frame));
  EXPECT_EQ(tool.settings().height, 8);
  EXPECT_TRUE(testkit::shows("Shore"));
}

// The order of clicks matters: the hill toggle has to be used before Smooth is chosen, because
// that operation hides it.
TEST(TerrainPanel, SimpleChoicesSetOperationStrengthAndWater) {
  testkit::ImGuiKit kit;
  TerrainTool tool;
  const auto frame = [&] { kit.frame([&] { tool.ui_panel(Lang::en, false); }); };
  ASSERT_TRUE(testkit::click_text(kit, "strong", frame));
  // Eight units are two whole levels.
  EXPECT_EQ(tool.settings().strength, 8);
  ASSERT_TRUE(testkit::click_text(kit, "Smooth hill", frame));
  EXPECT_TRUE(tool.settings().smooth_slopes);

  ASSERT_TRUE(testkit::click_text(kit, "Smooth", frame));
  EXPECT_EQ(tool.settings().op, TerrainOp::smooth);
  EXPECT_FALSE(testkit::shows("Smooth hill")) << "smoothing has no hill toggle";

  ASSERT_TRUE(testkit::click_text(kit, "Water", frame));
  EXPECT_EQ(tool.settings().op, TerrainOp::water);
  EXPECT_TRUE(testkit::shows("Lake / sea"));
  ASSERT_TRUE(testkit::click_text(kit, "very deep", frame));
  EXPECT_EQ(tool.settings().water_height, 0);
  EXPECT_TRUE(testkit::shows("Cells with tracks or buildings keep their heights (red)."));
}

// Each operation shows at most one of the three controls, and raise and smooth share the strength
// control. Checking all three per case also proves that the others are absent.
TEST(TerrainPanel, ExpertShowsTheControlOfTheOperation) {
  struct Case {
    TerrainOp op;
    const char* shown;  // nullptr: no control
  };
  const Case cases[] = {{TerrainOp::set, "Höhe (Viertelebenen)"},
                        {TerrainOp::water, "Wassertiefe: Eckhöhe"},
                        {TerrainOp::raise, "Stärke (Viertelebenen)"},
                        {TerrainOp::smooth, "Stärke (Viertelebenen)"},
                        {TerrainOp::level, nullptr}};
  const char* controls[] = {"Höhe (Viertelebenen)", "Wassertiefe: Eckhöhe", "Stärke (Viertelebenen)"};
  testkit::ImGuiKit kit;
  for (const Case& c : cases) {
    TerrainTool tool;
    tool.settings().op = c.op;
    kit.frame([&] { tool.ui_panel(Lang::de, true); });
    // A second frame lets the panel settle after the change of tool, as the ImGui context is
    // shared by all cases.
    kit.frame([&] { tool.ui_panel(Lang::de, true); });
    for (const char* control : controls) {
      // The null check must come first, since comparing a std::string with a null pointer is
      // undefined.
      EXPECT_EQ(testkit::shows(control), c.shown != nullptr && std::string(control) == c.shown)
          << terrain_op_name(c.op) << ": " << control;
    }
    EXPECT_EQ(testkit::shows("Hügel glätten"), c.op == TerrainOp::raise) << terrain_op_name(c.op);
    EXPECT_TRUE(testkit::shows("Ein Strich ist ein Rückgängig-Schritt."));
  }
}

}  // namespace
}  // namespace vlk::editor_ui

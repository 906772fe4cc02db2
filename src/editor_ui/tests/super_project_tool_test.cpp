/*
 * Checks how a super project is placed on a map through the mouse tool and through its panel.
 * SuperProjectTool turns its settings and a cell into a preview or a list of commands; the tests
 * execute those commands themselves, and the next click or panel frame then finds the result in
 * the document's record of that project. The panel tests drive the same tool by clicking ImGui
 * labels and keep the command the panel hands back.
 */
#include <vlk/editor_ui/tools/super_project.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <memory>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <vlk/editor/document.hpp>
#include <vlk/editor/super_project.hpp>
#include <vlk/editor_ui/plain.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/transport/super_projects.hpp>

#include "editor_kit.hpp"
#include "imgui_labels.hpp"

namespace vlk::editor_ui {
namespace {

using render::Point;

// A blank map on the synthetic edition's tables (their direction table walks the lines).
std::unique_ptr<editor::Document> blank() {
  return editor::Document::create_blank(editor::testkit::game_tables(), 1, "PROJECTS");
}

bool contains(const std::vector<Point>& cells, Point p) { return std::find(cells.begin(), cells.end(), p) != cells.end(); }

// Without a line both levels are -1 and all three cell lists are empty, and a click yields an
// empty command list. On a real line the levels are set, as the sorting test shows with 4 and 5.
TEST(SuperProjectTool, CellWithoutLineGivesNothing) {
  auto doc = blank();
  SuperProjectTool tool;
  // Rows 3 and 5 lie above the first row a line may start in (6), row 127 below the last; (-1, 40)
  // is off the map.
  for (const auto& [cell, flag] : {std::pair{Point{40, 3}, 1}, std::pair{Point{40, 127}, 1}, std::pair{Point{122, 5}, 0},
                                  std::pair{Point{-1, 40}, 1}}) {
    SCOPED_TRACE(::testing::Message() << "(" << cell.x << ", " << cell.y << ") flag " << flag);
    tool.settings().flag = flag;
    const SuperProjectPreview p = tool.preview(*doc, cell);
    EXPECT_EQ(p.level, -1);
    EXPECT_EQ(p.track_level, -1);
    EXPECT_TRUE(p.free.empty());
    EXPECT_TRUE(p.blocked.empty());
    EXPECT_TRUE(p.stall.empty());
    EXPECT_TRUE(tool.click_commands(*doc, cell, false).empty());
  }
}

// Passing true asks for removal, which does not depend on a line. (40, 3) has none and neither
// project is set on the blank map, yet each cell gives exactly one clear command for the project
// chosen in the settings.
TEST(SuperProjectTool, RightClickClearsWhateverTheCell) {
  auto doc = blank();
  SuperProjectTool tool;
  for (int project : {0, 1}) {
    tool.settings().project = project;
    for (Point cell : {Point{40, 3}, Point{64, 64}}) {
      EXPECT_EQ(tool.click_commands(*doc, cell, true), (std::vector<editor::Command>{editor::ClearSuperProject{project}}));
    }
  }
}

// The pick counts rows from the first row a start may have, the command stores map rows. Here the
// pick's row 0 becomes 0 + 6 = 6, while x is passed on unchanged.
TEST(SuperProjectTool, ClickStoresTheStartRowWithSixAddedBack) {
  auto doc = blank();
  SuperProjectTool tool;
  // Project 0, flag 1, state 2 and a fourth value 9. They come back in the command in this order,
  // with the start cell inserted after the flag.
  tool.settings() = {0, 1, 2, 9};
  // The line through (64, 20) runs up to row 6.
  const std::vector<editor::Command> commands = tool.click_commands(*doc, {64, 20}, false);
  ASSERT_EQ(commands.size(), 1u);
  // get_if returns null for any other kind of command, so the assertion has to stop the test
  // before set is dereferenced.
  const auto* set = std::get_if<editor::SetSuperProject>(&commands[0]);
  ASSERT_NE(set, nullptr);
  const auto pick = sim::transport::pick_through_cell(doc->network().tables, 1, 64, 20);
  ASSERT_TRUE(pick.has_value());
  EXPECT_EQ(pick->y, 0);
  EXPECT_EQ(*set, (editor::SetSuperProject{0, 1, pick->x, 6, 2, 9}));
  // Takes the map row 6 of the command, not the pick's row 0.
  EXPECT_TRUE(editor::allowed_project_start(1, set->x, set->y));
  EXPECT_TRUE(doc->try_command(commands[0]).result.ok());
}

// A project has one record, so moving it means clearing the old start and then setting the new
// one. In the reverse order the clear would remove the start just set. The default settings choose
// project 1.
TEST(SuperProjectTool, ClickOnAProjectAlreadySetClearsFirst) {
  auto doc = blank();
  SuperProjectTool tool;
  const std::vector<editor::Command> first = tool.click_commands(*doc, {64, 64}, false);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_TRUE(doc->execute(first[0]).ok());
  // The default stage is not 0, so a non-zero state proves that the record was written. It is no
  // general sign of a set project: the expert panel test below stores one with state 0.
  ASSERT_NE(doc->av().state.super_projects[1].state, 0);

  const std::vector<editor::Command> again = tool.click_commands(*doc, {64, 20}, false);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0], editor::Command{editor::ClearSuperProject{1}});
  EXPECT_TRUE(std::holds_alternative<editor::SetSuperProject>(again[1]));
  // The other project is not on the map: one command.
  tool.settings().project = 0;
  EXPECT_EQ(tool.click_commands(*doc, {64, 20}, false).size(), 1u);
}

// The three lists split the cells of one line, so a cell may not appear in two of them and none
// may get lost.
TEST(SuperProjectTool, PreviewSortsTheLineCells) {
  auto doc = blank();
  SuperProjectTool tool;
  const SuperProjectPreview open = tool.preview(*doc, {64, 20});
  EXPECT_EQ(open.level, 4);
  EXPECT_EQ(open.track_level, 5);
  EXPECT_TRUE(contains(open.free, {64, 20}));
  EXPECT_TRUE(open.blocked.empty());
  EXPECT_TRUE(open.stall.empty());

  // Track on the guideway's levels blocks a cell; a building stalls it.
  // (62, 17) and (63, 19) lie on the line, three and one steps up-left (direction 1) of (64, 20).
  ASSERT_TRUE(doc->execute(editor::SetTrackSprite{62, 17, 4, 0x40}).ok());
  ASSERT_TRUE(doc->execute(editor::SetTower{63, 19, 0x98, 0, 0, 1, 0}).ok());
  const SuperProjectPreview p = tool.preview(*doc, {64, 20});
  EXPECT_EQ(p.blocked, (std::vector<Point>{{62, 17}}));
  EXPECT_EQ(p.stall, (std::vector<Point>{{63, 19}}));
  EXPECT_FALSE(contains(p.free, {62, 17}));
  EXPECT_FALSE(contains(p.free, {63, 19}));
  // On the blank map the whole line was free, so open.free.size() is its length. The track and the
  // building take two cells out of free and put one each into blocked and stall, which leaves the
  // sum unchanged.
  EXPECT_EQ(p.free.size() + p.blocked.size() + p.stall.size(), open.free.size());
}

// ---- panel ----

struct ProjectPanel {
  // Without with_doc the pointer stays null, and ui_panel is then drawn with a null document.
  explicit ProjectPanel(bool with_doc, Lang l = Lang::en, bool x = false) : lang(l), expert(x) {
    if (with_doc) doc = blank();
  }
  void frame() {
    kit.frame([&] {
      auto c = tool.ui_panel(lang, doc.get(), expert, nullptr);
      // A button reports its click in a single frame, while the press and release take several.
      // Storing only a filled result keeps a later empty frame from wiping the command.
      if (c) returned = std::move(c);
    });
  }
  bool click(std::string_view text) {
    return testkit::click_text(kit, text, [&] { frame(); });
  }
  // Draws two frames before looking. A value changed late in one ImGui frame reaches text drawn
  // above it only in the next.
  bool shows(std::string_view text) {
    frame();
    frame();
    return testkit::shows(text);
  }
  testkit::ImGuiKit kit;
  std::unique_ptr<editor::Document> doc;
  SuperProjectTool tool;
  std::optional<editor::Command> returned;
  Lang lang;
  bool expert;
};

// expert is false, yet the direction is offered as the text "d = 3": the pictures of simple mode
// come only with a document.
TEST(SuperProjectPanel, WithoutDocumentOnlyTheChoices) {
  ProjectPanel panel(false);
  ASSERT_TRUE(panel.click("High-speed rail"));
  EXPECT_EQ(panel.tool.settings().project, 0);
  ASSERT_TRUE(panel.click("d = 3"));
  EXPECT_EQ(panel.tool.settings().flag, 0);
  ASSERT_TRUE(panel.click("finished"));
  EXPECT_EQ(panel.tool.settings().state, 2);
  EXPECT_FALSE(panel.shows("Cells built"));
  EXPECT_FALSE(panel.shows("Remove project"));
  EXPECT_FALSE(panel.shows("TOTAL"));
  EXPECT_FALSE(panel.returned.has_value());
}

TEST(SuperProjectPanel, SimplePicturesAndRecordState) {
  ProjectPanel panel(true);
  EXPECT_TRUE(panel.shows("Not set on this map yet."));
  EXPECT_TRUE(panel.shows("Cells built"));
  EXPECT_FALSE(panel.shows("d = 3")) << "simple mode shows pictures";
  ASSERT_TRUE(panel.click("High-speed"));
  EXPECT_EQ(panel.tool.settings().project, 0);
  ASSERT_TRUE(panel.click("lower left"));
  EXPECT_EQ(panel.tool.settings().flag, 0);
  ASSERT_TRUE(panel.click("planned"));
  EXPECT_EQ(panel.tool.settings().state, 0);
  EXPECT_FALSE(panel.shows("Cells built"));

  panel.tool.settings() = {1, 1, 1, 5};
  // front() is the set command because project 1 has no record yet. With one already on the map it
  // would be the clear command.
  ASSERT_TRUE(panel.doc->execute(panel.tool.click_commands(*panel.doc, {64, 20}, false).front()).ok());
  EXPECT_TRUE(panel.shows("Set on this map."));
}

TEST(SuperProjectPanel, ExpertShowsTheRecordAndRemoves) {
  ProjectPanel panel(true, Lang::en, true);
  ASSERT_TRUE(panel.doc->execute(editor::SetSuperProject{1, 1, 71, 6, 0, 0}).ok());
  // A reference into the document, so the panel is compared with the level and H cell held there
  // and not with constants.
  const sim::SuperProject& rec = panel.doc->av().state.super_projects[1];
  ASSERT_GT(rec.level, 0);
  EXPECT_TRUE(panel.shows(fmt::format("state 0  L {}  S (71, 6)  H ({}, {})", rec.level, rec.hx, rec.hy)));
  const std::int64_t total = sim::transport::project_total(1, rec, false, sim::Currency::dm);
  EXPECT_TRUE(panel.shows("TOTAL " + money_text(total, Lang::en)));
  const editor::ProjectLine line = editor::project_line_cells(panel.doc->network(), 1, rec.flag, 71, 6);
  ASSERT_GT(line.cells, 0);
  EXPECT_TRUE(panel.shows(fmt::format("{} cells to the edge", line.cells)));
  EXPECT_TRUE(panel.shows("Stage (0 picked, 1 building, 2 finished)"));
  EXPECT_FALSE(panel.returned.has_value());
  ASSERT_TRUE(panel.click("Remove project"));
  // The button only hands the command back; the record stays until somebody executes it.
  EXPECT_EQ(panel.returned, editor::Command{editor::ClearSuperProject{1}});
}

}  // namespace
}  // namespace vlk::editor_ui

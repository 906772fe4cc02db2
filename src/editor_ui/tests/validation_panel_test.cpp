/*
 * Drives the validation panel through a small ImGui harness and checks which findings it shows and
 * which cell a click selects. The findings are cached under the document's state hash: asking for
 * the title, refreshing or drawing runs the validator when that hash is out of date, except that
 * an open stroke keeps older findings. The test struct owns this state and the panel reaches it by
 * pointers in a context, so the effects of a call are read back from the struct.
 */
#include <vlk/editor_ui/panels/validation.hpp>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/editor/document.hpp>
#include <vlk/editor/validate.hpp>
#include <vlk/testing/support.hpp>

#include "imgui_kit.hpp"
#include "imgui_labels.hpp"
#include "map_kit.hpp"

namespace vlk::editor_ui {
namespace {

using editor::Finding;
using editor::Severity;
using render::Point;

// The panel's state as the shell keeps it, with a context over it.
struct Panel {
  explicit Panel(const editor::Document* d) : doc(d) {}

  // The context points into this struct, so it must not outlive it. Flags such as stroke_open are
  // copied at the call, which is why draw builds a new context for each frame.
  ValidationContext context() {
    ValidationContext c;
    c.doc = doc;
    c.stroke_open = stroke_open;
    c.lang = lang;
    c.findings = &findings;
    c.findings_hash = &hash;
    c.fix_cursor = &cursor;
    c.blocking = blocking;
    c.markers = markers;
    c.selection = &selection;
    c.view = &view;
    c.status = &status;
    return c;
  }
  void draw(testkit::ImGuiKit& kit) {
    kit.frame([this] {
      ValidationContext c = context();
      ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
      ImGui::SetNextWindowSize(ImVec2(900.0f, 600.0f));
      draw_validation_panel(c);
    });
  }
  // Findings that stand for the document's current state, so the validator does not replace them.
  void hold(std::vector<Finding> list) {
    findings = std::move(list);
    // Needs a document. The matching hash makes the list count as up to date, so invented findings
    // survive the next draw.
    hash = doc->state_hash();
  }

  const editor::Document* doc;
  bool stroke_open = false;
  Lang lang = Lang::en;
  std::vector<Finding> findings;
  std::string hash;
  std::size_t cursor = 0;
  std::vector<Finding> blocking;
  std::vector<MarkerLine> markers;
  std::optional<Point> selection;
  MapView view;
  std::string status;
};

// The filled rectangles drawn in the header colour (group headers and selected lines) in the
// findings region of the last frame.
int header_fills() {
  const ImU32 header = ImGui::GetColorU32(ImGuiCol_Header);
  int vertices = 0;
  for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (std::string(w->Name).find("##findings") == std::string::npos || w->DrawList == nullptr) continue;
    for (const ImDrawVert& v : w->DrawList->VtxBuffer) vertices += v.col == header ? 1 : 0;
  }
  // A filled rectangle without rounding has four vertices of one colour.
  return vertices / 4;
}

// The error has -1 as its cell, so it is listed and counted but cannot be jumped to.
const std::vector<Finding> kThree = {
    {"F-AV-SCENARIO", Severity::error, -1, -1, "scenario number 0 (1..10)"},
    {"B-WARN", Severity::warning, 1, 2, "warned here"},
    {"R-NOTE", Severity::info, 5, 5, "noted here"},
};

TEST(ValidationPanel, BlankMapPassesTheChecks) {
  const auto doc = testkit::blank_document("CLEAN");
  ASSERT_TRUE(editor::validate(*doc).empty());
  Panel p(doc.get());
  ValidationContext c = p.context();
  // Building the title runs the check and fills the struct's findings and hash. In the title ImGui
  // takes the id from ### onwards, so changing counts do not make a new window.
  const std::string title = validation_title(c);
  EXPECT_EQ(title, "Validation (0|0|0)###validation");
  EXPECT_EQ(p.hash, doc->state_hash());
  testkit::ImGuiKit kit;
  p.draw(kit);
  p.draw(kit);
  EXPECT_TRUE(testkit::shows("No messages. The map passes the checks."));
  for (const char* count : {"Errors 0", "Warnings 0", "Notes 0"}) EXPECT_TRUE(testkit::shows(count)) << count;
  EXPECT_FALSE(testkit::shows("Errors (")) << "no group headers";
  // "Fix next" is disabled: a click changes nothing.
  EXPECT_TRUE(testkit::click_text(kit, "Fix next", [&] { p.draw(kit); }));
  EXPECT_FALSE(p.selection.has_value());
  EXPECT_TRUE(p.status.empty());
}

TEST(ValidationPanel, NoDocumentShowsEmptyCountsAndMarkers) {
  Panel p(nullptr);
  // Leftovers of a closed document: the refresh has to drop both the list and its hash.
  p.findings = kThree;
  p.hash = "old";
  p.markers = {{{3, 4}, "marked"}};
  ValidationContext c = p.context();
  EXPECT_EQ(validation_title(c), "Validation###validation");
  refresh_findings(c);
  EXPECT_TRUE(p.findings.empty());
  EXPECT_TRUE(p.hash.empty());
  EXPECT_FALSE(fix_next_finding(c));
  testkit::ImGuiKit kit;
  p.draw(kit);
  p.draw(kit);
  EXPECT_TRUE(testkit::shows("Errors 0"));
  EXPECT_TRUE(testkit::shows("No messages. The map passes the checks."));
  // The markers do not depend on a document, so they can still be clicked.
  EXPECT_TRUE(testkit::click_text(kit, "(3, 4)  marked", [&] { p.draw(kit); }));
  EXPECT_EQ(p.selection, (Point{3, 4}));
}

TEST(ValidationPanel, RealErrorWithoutCellIsCounted) {
  testkit::ImGuiKit kit;
  testing::TempDir dir;
  save::SaveSet set = testkit::blank_set("ZERO");
  // Zeroing the first byte of this file breaks the scenario number, so the error comes from the
  // real validator after loading.
  set.file(save::SaveFile::av)[0] = 0;
  const auto doc = testkit::open_folder(set, dir / "ZERO");
  Panel p(doc.get());
  ValidationContext c = p.context();
  // rfind from position 0 tests the prefix only, leaving the number of notes open. The call also
  // fills p.findings for the lines below.
  EXPECT_EQ(validation_title(c).rfind("Validation (1|0|", 0), 0u);
  ASSERT_EQ(editor::count_severity(p.findings, Severity::error), 1u);
  const auto error = std::find_if(p.findings.begin(), p.findings.end(),
                                  [](const Finding& f) { return f.severity == Severity::error; });
  EXPECT_EQ(error->rule, "F-AV-SCENARIO");
  EXPECT_FALSE(error->has_cell());
  p.draw(kit);
  p.draw(kit);
  EXPECT_TRUE(testkit::shows("Errors (1)"));
  EXPECT_TRUE(testkit::shows("[F-AV-SCENARIO] scenario number 0 (1..10)"));
  EXPECT_TRUE(testkit::shows("Click a finding to jump to its cell."));
  // Hovering the finding tells it has no cell; clicking it selects nothing.
  const auto boxes = testkit::text_boxes("[F-AV-SCENARIO]");
  ASSERT_FALSE(boxes.empty());
  kit.mouse_at(boxes.front().GetCenter());
  p.draw(kit);
  p.draw(kit);
  EXPECT_TRUE(testkit::shows("This finding has no cell."));
  const auto camera = p.view.camera();
  EXPECT_TRUE(testkit::click_text(kit, "[F-AV-SCENARIO]", [&] { p.draw(kit); }));
  EXPECT_FALSE(p.selection.has_value());
  EXPECT_EQ(p.view.camera(), camera);
}

TEST(ValidationPanel, FixNextStepsThroughFindingsWithCells) {
  const auto doc = testkit::blank_document("THREE");
  Panel p(doc.get());
  // In any list order: the error has no cell, so the warning comes first.
  p.hold({kThree[2], kThree[0], kThree[1]});
  ValidationContext c = p.context();
  EXPECT_EQ(validation_title(c), "Validation (1|1|1)###validation");
  const struct {
    Point cell;
    const char* status;
  } steps[] = {{{1, 2}, "[B-WARN] warned here"}, {{5, 5}, "[R-NOTE] noted here"}, {{1, 2}, "[B-WARN] warned here"}};
  for (const auto& step : steps) {
    // The third step wraps around to the warning. The cursor lives in the struct, so the button
    // below goes on from there to the note.
    ASSERT_TRUE(fix_next_finding(c));
    EXPECT_EQ(p.selection, step.cell);
    EXPECT_EQ(p.status, step.status);
  }
  // The map view centres on the cell: centring there again moves nothing.
  p.selection.reset();
  testkit::ImGuiKit kit;
  ASSERT_TRUE(testkit::click_text(kit, "Fix next", [&] { p.draw(kit); }));
  EXPECT_EQ(p.selection, (Point{5, 5}));
  const auto camera = p.view.camera();
  p.view.centre_on({5, 5});
  EXPECT_EQ(p.view.camera(), camera);
}

TEST(ValidationPanel, ClickSelectsAndTwoFindingsOnOneCellShowSelected) {
  const auto doc = testkit::blank_document("SAME");
  Panel p(doc.get());
  p.hold({{"B-ONE", Severity::warning, 7, 9, "first"},
          {"B-ONE", Severity::warning, 7, 9, "first"},
          {"R-TWO", Severity::info, 7, 9, "second"}});
  testkit::ImGuiKit kit;
  p.draw(kit);
  p.draw(kit);
  // The same rule, message and cell: still two lines.
  EXPECT_EQ(testkit::text_boxes("(7, 9)  [B-ONE] first").size(), 2u);
  EXPECT_TRUE(testkit::shows("Warnings (2)"));
  EXPECT_TRUE(testkit::shows("Notes (1)"));
  // The group headers are already in this count, so only the difference tells about selected
  // lines.
  const int unselected = header_fills();
  ASSERT_TRUE(testkit::click_text(kit, "[R-TWO] second", [&] { p.draw(kit); }));
  EXPECT_EQ(p.selection, (Point{7, 9}));
  // A hovered line is filled in the hover colour and would be missing from the count.
  kit.mouse_at(ImVec2(-100.0f, -100.0f));
  p.draw(kit);
  // Every line of that cell is drawn selected.
  EXPECT_EQ(header_fills(), unselected + 3);
}

TEST(ValidationPanel, StrokeHoldsBackTheValidator) {
  // The check is counted by its log line, which needs the debug level to appear.
  testing::LogSetting debug("editor=debug", log::Level::debug);
  auto doc = testkit::blank_document("STROKE");
  Panel p(doc.get());
  ValidationContext c = p.context();
  refresh_findings(c);
  const std::string before = p.hash;
  p.findings = kThree;  // stands for the findings of the state before the stroke
  p.stroke_open = true;
  ASSERT_TRUE(doc->execute(editor::SetHeight{61, 41, 20}).ok());
  // Without a new hash the panel would have no reason to check, and the test would prove nothing.
  ASSERT_NE(doc->state_hash(), before);
  testkit::ImGuiKit kit;
  testing::LogCapture log;
  p.draw(kit);
  p.draw(kit);
  EXPECT_EQ(p.findings, kThree) << "the counts stay during the stroke";
  EXPECT_EQ(p.hash, before);
  EXPECT_TRUE(testkit::shows("re-checked after the stroke"));
  EXPECT_EQ(log.count("live check"), 0u);
  // The first frame after the stroke validates once.
  p.stroke_open = false;
  // Two frames, but one log line: the first stores the new hash and the second finds it current.
  p.draw(kit);
  p.draw(kit);
  EXPECT_EQ(p.hash, doc->state_hash());
  EXPECT_EQ(log.count("live check: "), 1u);
  EXPECT_FALSE(testkit::shows("re-checked after the stroke"));
}

TEST(ValidationPanel, StrokeOnANeverCheckedDocumentValidatesAtOnce) {
  const auto doc = testkit::blank_document("FIRST");
  Panel p(doc.get());
  // The hash is still empty, so there are no earlier findings to keep and the stroke does not
  // delay the check.
  p.stroke_open = true;
  ValidationContext c = p.context();
  refresh_findings(c);
  EXPECT_EQ(p.hash, doc->state_hash());
}

TEST(ValidationPanel, BlockingExportHidesTheMarkers) {
  const auto doc = testkit::blank_document("BLOCK");
  Panel p(doc.get());
  p.markers = {{{4, 6}, "[B-X] marked cell"}};
  // While this list is not empty it takes the markers' place; the count of 2 comes from its
  // length, not from the document.
  p.blocking = {kThree[0], {"F-TWO", Severity::error, 4, 6, "x"}};
  testkit::ImGuiKit kit;
  p.draw(kit);
  p.draw(kit);
  EXPECT_TRUE(testkit::shows("Export blocked by errors: 2"));
  EXPECT_FALSE(testkit::shows("[B-X] marked cell"));
  p.blocking.clear();
  p.draw(kit);
  p.draw(kit);
  EXPECT_FALSE(testkit::shows("Export blocked by errors:"));
  EXPECT_TRUE(testkit::shows("(4, 6)  [B-X] marked cell"));
}

TEST(ValidationPanel, GermanTexts) {
  const auto doc = testkit::blank_document("DE");
  Panel p(doc.get());
  p.lang = Lang::de;
  ValidationContext c = p.context();
  // The id after ### is the same as in English, so switching the language keeps the window.
  EXPECT_EQ(validation_title(c), "Prüfung (0|0|0)###validation");
}

}  // namespace
}  // namespace vlk::editor_ui

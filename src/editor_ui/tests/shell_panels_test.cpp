// The editor shell's dock windows and dialogs in headless Dear ImGui frames: validation findings
// and Fix next through the shell, the export dialog from the File menu and the export results,
// the Tools window with its toolbar, the catalogue search and the map picture's redraws.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <vlk/editor/catalogue.hpp>
#include <vlk/editor/validate.hpp>
#include <vlk/editor_ui/shell/shell.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/testing/support.hpp>

#include "imgui_labels.hpp"
#include "map_kit.hpp"
#include "shell_kit.hpp"

namespace vlk::editor_ui {
namespace {

namespace fs = std::filesystem;
using shell_kit::Gui;
using shell_kit::popup_open;
using shell_kit::resources;

// English is forced whatever the caller's config says, because the tests find buttons and messages
// by their English texts. A test for another language has to build its EditorShell directly.
std::unique_ptr<EditorShell> make_shell(EditorConfig config = {}) {
  config.lang = Lang::en;
  return std::make_unique<EditorShell>(resources(), std::move(config));
}

// The name of the window with the fixed id, after the last frame; empty when there is none.
std::string window_name(const char* id) {
  // The context keeps windows that were drawn once and are no longer submitted, so a name found
  // here does not prove that the window is on screen; check its Active flag for that.
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    const std::string_view name = w->Name;
    // The title before the id changes with the counts, so only the end of the name is compared:
    // "Validation (0|0|0)###validation" matches "###validation". The size test comes first because
    // the subtraction would wrap for a name shorter than the id, and substr would then throw.
    if (name.size() >= std::string_view(id).size() && name.substr(name.size() - std::string_view(id).size()) == id)
      return std::string(name);
  }
  return {};
}

// The alpha of the first glyph of the text's last appearance in the last frame; -1 when it is not
// drawn. Disabled items are drawn with the style's disabled alpha.
int text_alpha(std::string_view text) {
  // The last appearance is the one Gui::click would hit, so the alpha read here belongs to the
  // item that a click on the same text reaches.
  const std::vector<ImRect> boxes = testkit::text_boxes(text);
  if (boxes.empty()) return -1;
  // The glyph is found by a vertex that lies exactly on the box's upper left corner. Its packed
  // colour is shifted down to the alpha byte, so opaque text gives 255. When no vertex lies there
  // the result is -1, as for text that is not drawn.
  for (const ImDrawList* list : ImGui::GetDrawData()->CmdLists)
    for (const ImDrawVert& v : list->VtxBuffer)
      if (v.pos.x == boxes.back().Min.x && v.pos.y == boxes.back().Min.y) return static_cast<int>(v.col >> IM_COL32_A_SHIFT);
  return -1;
}

// A height far off its neighbours: the validator reports the cell.
const editor::Command kSpike = editor::SetHeight{61, 41, 40};

TEST(ShellValidation, BlankMapTitleCountsAndNoMessages) {
  // The Gui is declared before the shell and so destroyed after it: the ImGui context still exists
  // while the shell is torn down.
  Gui gui;
  const auto shell = make_shell();
  shell->new_blank(1);
  // The first frame lays out the dock windows; the checks read what the second one drew.
  gui.frame(*shell);
  gui.frame(*shell);
  EXPECT_EQ(window_name("###validation"), "Validation (0|0|0)###validation");
  EXPECT_TRUE(testkit::shows("No messages. The map passes the checks."));
  // With nothing to fix the call reports false and must leave the selection empty.
  EXPECT_FALSE(shell->fix_next());
  EXPECT_FALSE(shell->selection().has_value());
}

TEST(ShellValidation, FixNextSelectsTheCellAndNamesTheFinding) {
  // No Gui is made here: the findings, the selection and the status must be right without a single
  // frame drawn.
  const auto shell = make_shell();
  shell->new_blank(1);
  ASSERT_TRUE(shell->run_panel_command(kSpike, "spike")) << shell->status();
  const std::vector<editor::Finding>& findings = shell->findings();
  const auto with_cell = std::find_if(findings.begin(), findings.end(), [](const editor::Finding& f) {
    return f.has_cell();
  });
  ASSERT_NE(with_cell, findings.end());
  // A copy, so that the expected cell and message do not depend on what fix_next does to the list
  // behind the reference.
  const editor::Finding first = *with_cell;
  ASSERT_TRUE(shell->fix_next());
  EXPECT_EQ(shell->selection(), (render::Point{first.x, first.y}));
  EXPECT_EQ(shell->status(), fmt::format("[{}] {}", first.rule, first.message));
  // Findings without a cell are left out of the count, since there is nothing to select for them.
  // The assertion above guarantees at least one with a cell, so the modulo below never divides by
  // zero.
  const auto cells = static_cast<std::size_t>(
      std::count_if(findings.begin(), findings.end(), [](const editor::Finding& f) { return f.has_cell(); }));
  // The cursor moves on by one and wraps at the number of findings with a cell: with a single one
  // it is back at 1 % 1 = 0, with three it stands at 1.
  EXPECT_EQ(shell->fix_cursor(), 1u % cells);
}

TEST(ShellValidation, StrokeKeepsTheCountsUntilItEnds) {
  // The editor's debug lines are let through, so that a count of 0 during the stroke means no
  // check ran and not that its line was filtered out.
  testing::LogSetting debug("editor=debug", log::Level::debug);
  Gui gui;
  const auto shell = make_shell();
  shell->new_blank(1);
  shell->set_tool(Tool::height);
  gui.frame(*shell);
  const std::string checked = window_name("###validation");
  ASSERT_EQ(checked, "Validation (0|0|0)###validation");
  // The left button held on the map raises the terrain in one stroke.
  testing::LogCapture log;
  ImGuiIO& io = ImGui::GetIO();
  // The move gets a frame of its own before the button goes down, so that the press finds the
  // pointer already over the map.
  io.AddMousePosEvent(640.0f, 300.0f);
  gui.frame(*shell);
  io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
  gui.frame(*shell);
  ASSERT_TRUE(shell->stroke_open());
  // The pointer is at 640, 656 and 672 in turn: one frame holds still, the next two drag the brush
  // on.
  for (int i = 0; i < 3; ++i) {
    io.AddMousePosEvent(640.0f + 16.0f * static_cast<float>(i), 300.0f);
    gui.frame(*shell);
  }
  // The map must really have changed by now, otherwise the unchanged counts below would prove
  // nothing.
  ASSERT_NE(shell->document()->state_hash(), shell->document()->saved_hash());
  EXPECT_EQ(window_name("###validation"), checked) << "the counts stay during the stroke";
  EXPECT_TRUE(testkit::shows("re-checked after the stroke"));
  // The shorter text without the colon is searched here, so that any line about the live check
  // would fail the test, not just the one counted at the end.
  EXPECT_EQ(log.count("live check"), 0u);
  io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
  gui.frame(*shell);
  EXPECT_FALSE(shell->stroke_open());
  // Exactly one line after the release frame and one more frame shows that the whole stroke costs
  // one check and that it is not repeated while the map stays as it is.
  gui.frame(*shell);
  EXPECT_EQ(log.count("live check: "), 1u);
  EXPECT_FALSE(testkit::shows("re-checked after the stroke"));
}

TEST(ShellExport, MenuEntryOpensTheDialogWithTheProposedTarget) {
  testing::TempDir dir;
  Gui gui;
  EditorConfig config;
  // The user root lies in the temporary folder, so the proposed target and the exported files stay
  // inside it.
  config.user_root = dir.path();
  const auto shell = make_shell(config);
  // The number 7 comes back in the proposed folder name, padded to two digits: MAP07.
  shell->new_blank(7);
  // The menus are opened level by level, as each entry is drawn only once its parent is open. Each
  // click draws up to three frames while it waits for its text.
  ASSERT_TRUE(gui.click(*shell, "File"));
  ASSERT_TRUE(gui.click(*shell, "Export"));
  ASSERT_TRUE(gui.click(*shell, "MAPnn map folder ..."));
  gui.frame(*shell);
  ASSERT_TRUE(popup_open("###export"));
  const fs::path target = dir.path() / "editor" / "export" / "MAP07";
  EXPECT_EQ(shell->export_dialog().path(), target.string());
  EXPECT_EQ(shell->export_dialog().kind(), ExportKind::map_folder);
  ASSERT_TRUE(gui.click(*shell, "OK"));
  EXPECT_FALSE(popup_open("###export"));
  // rfind with position 0 can match at the start alone, so this tests the prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(shell->status().rfind("Exported: ", 0), 0u) << shell->status();
  EXPECT_TRUE(fs::exists(target / "AV.DAT"));
}

TEST(ShellExport, PackageEntryIsDisabledForADerivedMap) {
  testing::TempDir dir;
  save::IoReport report;
  testkit::blank_set("ORIG").write(dir / "MAP01", save::WriteKind::map_folder, report);
  // Without this file the opened map no longer counts as a blank one. The assertion on the origin
  // below secures that precondition before the menu is looked at.
  fs::remove(dir / "MAP01" / "VELKOR.JSON");
  Gui gui;
  const auto shell = make_shell();
  ASSERT_TRUE(shell->open(dir / "MAP01"));
  ASSERT_NE(shell->document()->provenance().origin, editor::Origin::blank);
  ASSERT_TRUE(gui.click(*shell, "File"));
  ASSERT_TRUE(gui.click(*shell, "Export"));
  // The entry is hovered and not clicked, because the reason for the refusal stands in its
  // tooltip.
  ASSERT_TRUE(gui.hover(*shell, "Mod package ..."));
  EXPECT_TRUE(testkit::shows("Maps derived from original maps stay local: no mod package."));
  EXPECT_LT(text_alpha("Mod package ..."), 128) << "drawn disabled";
  // The neighbouring entry in the same frame has full alpha, so the dimming belongs to the package
  // entry and not to the menu as a whole.
  EXPECT_EQ(text_alpha("MAPnn map folder ..."), 255);
}

TEST(ShellExport, RefusedExportMarksTheCellsAndTheValidationShowsTheBlockingLine) {
  testing::TempDir dir;
  Gui gui;
  EditorConfig config;
  config.user_root = dir.path();
  const auto shell = make_shell(config);
  shell->new_blank(1);
  ASSERT_TRUE(shell->run_panel_command(kSpike, "spike"));
  EXPECT_FALSE(shell->export_map(dir / "out", false));
  ASSERT_FALSE(shell->blocking().empty());
  EXPECT_EQ(shell->status().rfind("Export refused: ", 0), 0u) << shell->status();
  // Markers are expected in the order of the blocking findings, one for each that has a cell. A
  // finding without a cell still counts in the blocking line but gets no marker.
  std::vector<render::Point> cells;
  for (const editor::Finding& f : shell->blocking())
    if (f.has_cell()) cells.push_back({f.x, f.y});
  ASSERT_EQ(shell->markers().size(), cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(shell->markers()[i].cell, cells[i]);
  gui.frame(*shell);
  gui.frame(*shell);
  EXPECT_TRUE(testkit::shows("Export blocked by errors: " + std::to_string(shell->blocking().size())));
  // A marker line starts like the finding's line; only the finding is listed.
  const std::string line = fmt::format("({}, {})  [{}]", cells[0].x, cells[0].y, shell->blocking()[0].rule);
  EXPECT_EQ(testkit::text_boxes(line).size(), 1u);
}

// A map whose start views have zoom 0 is refused; the scenario panel's edit stores zoom 1, and
// the blocking line follows: it counts what is left and goes when nothing is.
TEST(ShellExport, BlockingLineFollowsTheMendsOfTheScenarioPanel) {
  testing::TempDir dir;
  Gui gui;
  EditorConfig config;
  config.user_root = dir.path();
  save::SaveSet set = testkit::blank_set("ZOOM");
  // A reference into the set, so the bytes changed here are the ones that write() puts into the
  // folder.
  std::vector<std::uint8_t>& av = set.file(save::SaveFile::av);
  // Zeroing these four bytes gives two F-AV-ZOOM findings, which is the count expected once the
  // spike is undone.
  for (const std::size_t at : {84u, 85u, 86u, 87u}) av[at] = 0;
  save::IoReport report;
  set.write(dir / "zoom", save::WriteKind::map_folder, report);
  ASSERT_TRUE(report.ok()) << report.summary();
  const auto shell = make_shell(config);
  ASSERT_TRUE(shell->open(dir / "zoom")) << shell->status();
  ASSERT_TRUE(shell->run_panel_command(kSpike, "spike"));
  EXPECT_FALSE(shell->export_map(dir / "out", false));
  // The number is stored before the undo, as the list shrinks afterwards. At least 3 are needed,
  // two for the zoom and one or more for the spike, so that the drop to 2 is a visible change.
  const std::size_t refused = shell->blocking().size();
  ASSERT_GE(refused, 3u);
  gui.frame(*shell);
  gui.frame(*shell);
  EXPECT_TRUE(testkit::shows("Export blocked by errors: " + std::to_string(refused)));

  ASSERT_TRUE(shell->undo());  // the spike
  // No second export is tried here: drawing frames after the undo must be enough to bring the
  // blocking list down to what still holds.
  gui.frame(*shell);
  gui.frame(*shell);
  ASSERT_EQ(shell->blocking().size(), 2u);
  for (const editor::Finding& f : shell->blocking()) EXPECT_EQ(f.rule, "F-AV-ZOOM");
  EXPECT_TRUE(testkit::shows("Export blocked by errors: 2"));

  shell->set_tool(Tool::scenario);
  gui.frame(*shell);
  const ScenarioTool& tool = shell->scenario_tool();
  // Nothing is typed into the panel. Applying the tool's own edited state over its base is enough
  // to mend both zoom findings.
  ASSERT_TRUE(shell->apply_scenario(scenario_edit(tool.base(), tool.edited()))) << shell->status();
  gui.frame(*shell);
  gui.frame(*shell);
  EXPECT_TRUE(shell->blocking().empty());
  EXPECT_FALSE(testkit::shows("Export blocked by errors"));
  // The call is the same as the refused one, target included, so only the mended map can make the
  // difference.
  EXPECT_TRUE(shell->export_map(dir / "out", false)) << shell->status();
}

// A name typed into the Scenario tool's field and confirmed with Enter reaches the map without
// "Apply": the menu bar names it, the history holds the step, and the package export proposes
// the mods folder of that name.
TEST(ShellTools, MapNameTypedAndEnteredReachesTheMap) {
  testing::TempDir dir;
  Gui gui;
  EditorConfig config;
  config.user_root = dir.path();
  const auto shell = make_shell(config);
  shell->new_blank(1);
  shell->set_tool(Tool::scenario);
  // The field, once the panels are laid out, is drawn before the menu bar's name.
  gui.frame(*shell);
  gui.frame(*shell);
  // hover takes the first appearance of the name, which is the field, while click would take the
  // last one in the menu bar. That is why the button is pressed by hand below.
  ASSERT_TRUE(gui.hover(*shell, "NEW MAP"));
  ImGuiIO& io = ImGui::GetIO();
  io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
  gui.frame(*shell);
  io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
  gui.frame(*shell);
  // Press and release fall into separate frames so that the field sees a full keystroke. Ctrl goes
  // down before the key and comes up after it, so it is held for as long as the key is.
  const auto tap = [&](ImGuiKey key, bool ctrl = false) {
    if (ctrl) io.AddKeyEvent(ImGuiMod_Ctrl, true);
    io.AddKeyEvent(key, true);
    gui.frame(*shell);
    io.AddKeyEvent(key, false);
    if (ctrl) io.AddKeyEvent(ImGuiMod_Ctrl, false);
    gui.frame(*shell);
  };
  // Selecting everything first makes the typed text replace the old name; otherwise it would be
  // inserted into "NEW MAP".
  tap(ImGuiKey_A, true);
  io.AddInputCharactersUTF8("Seeblick");
  gui.frame(*shell);
  EXPECT_EQ(shell->document()->name(), "NEW MAP") << "not taken while the field is being typed in";
  tap(ImGuiKey_Enter);
  gui.frame(*shell);
  // The map stores the name in capitals, whatever was typed. The proposed mods folder below has
  // the same name in small letters.
  EXPECT_EQ(shell->document()->name(), "SEEBLICK");
  EXPECT_EQ(shell->document()->history().cursor(), 1u);
  EXPECT_TRUE(shell->document()->dirty());
  EXPECT_TRUE(testkit::shows("SEEBLICK"));
  // The whole frame is searched, so both the field and the menu bar must have dropped the old
  // name.
  EXPECT_FALSE(testkit::shows("NEW MAP"));

  ASSERT_TRUE(gui.click(*shell, "File"));
  ASSERT_TRUE(gui.click(*shell, "Export"));
  ASSERT_TRUE(gui.click(*shell, "Mod package ..."));
  gui.frame(*shell);
  EXPECT_EQ(shell->export_dialog().path(), (dir.path() / "mods" / "seeblick").string());
}

TEST(ShellExport, DosboxCopyWithoutDriveIsRefused) {
  testing::TempDir dir;
  EditorConfig config;
  config.user_root = dir.path();
  const auto shell = make_shell(config);
  // Without a document the call fails silently and leaves the status empty; the message about the
  // drive appears only once there is a map to copy.
  EXPECT_FALSE(shell->copy_to_dosbox(1, false)) << "no document";
  EXPECT_TRUE(shell->status().empty());
  shell->new_blank(1);
  EXPECT_FALSE(shell->copy_to_dosbox(1, false));
  EXPECT_EQ(shell->status(), "Export refused: set the DOSBox drive C folder first");
  // The refusal has to come before anything is written: not even the working folder may be left
  // behind.
  EXPECT_FALSE(fs::exists(dir / "editor" / "dosbox"));
}

TEST(ShellTools, SurfaceBoxSetsLevelThreeAndShowsTheSlider) {
  Gui gui;
  const auto shell = make_shell();
  shell->new_blank(1);
  shell->set_tool(Tool::rail);
  gui.frame(*shell);
  EXPECT_FALSE(testkit::shows("Working level"));
  // The box starts ticked, with no working level set. Unticking it sets level 3 and brings the
  // slider; ticking it again clears the level to nullopt, which is different from level 0.
  ASSERT_TRUE(gui.click(*shell, "Surface"));
  EXPECT_EQ(shell->working_level(), 3);
  EXPECT_TRUE(testkit::shows("Working level"));
  ASSERT_TRUE(gui.click(*shell, "Surface"));
  EXPECT_EQ(shell->working_level(), std::nullopt);
}

TEST(ShellTools, ToolLineClickSelectsTheTool) {
  Gui gui;
  const auto shell = make_shell();
  shell->new_blank(1);
  ASSERT_TRUE(gui.click(*shell, "Terrain (H)"));
  EXPECT_EQ(shell->tool(), Tool::height);
  // click ends with the frame that handles the release, so the hint and the brush options must be
  // visible in that same frame.
  EXPECT_TRUE(testkit::shows("Raise, lower, level, smooth, set height and water with the round brush."));
  EXPECT_TRUE(testkit::shows("Brush size"));
}

TEST(ShellTools, UndoButtonFollowsTheHistoryAndIsDisabledDuringAStroke) {
  Gui gui;
  const auto shell = make_shell();
  shell->new_blank(1);
  // The key's text is asked from the shell, so the test does not depend on which key is bound to
  // undo.
  const std::string key = shell->key_text(app::KeyAction::editor_undo);
  ASSERT_TRUE(gui.hover(*shell, "Undo"));
  EXPECT_TRUE(testkit::shows("Nothing to undo (" + key + ")"));
  EXPECT_TRUE(testkit::shows("0 / 0 steps"));
  ASSERT_TRUE(shell->run_panel_command(editor::SetMapName{"X"}, "rename"));
  ASSERT_TRUE(gui.hover(*shell, "Undo"));
  EXPECT_TRUE(testkit::shows(": rename (" + key + ")"));
  EXPECT_TRUE(testkit::shows("1 / 1 steps"));
  // The left button held on the map: a stroke is open and the button is disabled.
  shell->set_tool(Tool::height);
  ImGuiIO& io = ImGui::GetIO();
  io.AddMousePosEvent(640.0f, 300.0f);
  gui.frame(*shell);
  io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
  gui.frame(*shell);
  // The stroke opens in the frame before; this one makes sure that the toolbar is drawn with the
  // stroke already open.
  gui.frame(*shell);
  ASSERT_TRUE(shell->stroke_open());
  EXPECT_LT(text_alpha("Undo"), 128);
  io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
  gui.frame(*shell);
  gui.frame(*shell);
  EXPECT_FALSE(shell->stroke_open());
  EXPECT_EQ(text_alpha("Undo"), 255);
  // The stroke counts as one step however many frames it lasted: the rename and the stroke make 2
  // of 2. One undo then takes the whole stroke back and leaves the cursor at 1.
  EXPECT_TRUE(testkit::shows("2 / 2 steps"));
  ASSERT_TRUE(gui.click(*shell, "Undo"));
  EXPECT_EQ(shell->document()->history().cursor(), 1u);
}

// Clicks a toolbar button after moving the pointer away, so that its label shows once (the
// tooltip of a hovered button repeats the word).
bool press(Gui& gui, EditorShell& shell, std::string_view label) {
  // The frame after the move lets the tooltip go before click looks for the label. click takes the
  // last appearance, which could otherwise be the word in the tooltip instead of the button.
  ImGui::GetIO().AddMousePosEvent(-100.0f, -100.0f);
  gui.frame(shell);
  return gui.click(shell, label);
}

TEST(ShellTools, UndoAndRedoButtonsWalkToBothEndsOfTheHistoryAndStopThere) {
  Gui gui;
  const auto shell = make_shell();
  shell->new_blank(1);
  ASSERT_TRUE(shell->run_panel_command(editor::SetMapName{"A"}, "first"));
  ASSERT_TRUE(shell->run_panel_command(editor::SetMapName{"B"}, "second"));
  const editor::History& history = shell->document()->history();
  // The tooltip of the hovered button is drawn right after each click, for the new position.
  for (int round = 0; round < 3; ++round) {
    // A round moves the cursor from 2 to 1, 0, 0, 1, 2 and 2. The third click in each direction
    // must change nothing, and as the round ends where it began, the next one can expect the same
    // numbers.
    ASSERT_TRUE(press(gui, *shell, "Undo"));
    EXPECT_EQ(history.cursor(), 1u);
    EXPECT_TRUE(testkit::shows(": first ("));
    ASSERT_TRUE(press(gui, *shell, "Undo"));
    EXPECT_EQ(history.cursor(), 0u);
    EXPECT_TRUE(testkit::shows("Nothing to undo ("));
    ASSERT_TRUE(press(gui, *shell, "Undo"));
    EXPECT_EQ(history.cursor(), 0u);
    ASSERT_TRUE(press(gui, *shell, "Redo"));
    EXPECT_EQ(history.cursor(), 1u);
    EXPECT_TRUE(testkit::shows(": second ("));
    ASSERT_TRUE(press(gui, *shell, "Redo"));
    EXPECT_EQ(history.cursor(), 2u);
    EXPECT_TRUE(testkit::shows("Nothing to redo ("));
    ASSERT_TRUE(press(gui, *shell, "Redo"));
    EXPECT_EQ(history.cursor(), 2u);
  }
  // After the last round both renames are in force again, so the later name stands.
  EXPECT_EQ(shell->document()->display_name(), "B");
}

TEST(ShellTools, TowerPreviewWithoutCursorUsesTheDefaultCell) {
  Gui gui;
  const auto shell = make_shell();
  shell->new_blank(1);
  shell->set_tool(Tool::tower);
  shell->tower_tool().choose(0x9A);
  gui.frame(*shell);
  // A renderer of the test's own over the same graphics and tables, so the expected parts are
  // worked out apart from the shell's.
  render::MapRenderer renderer(*resources().graphics, resources().view_tables);
  const std::vector<TowerPart> expected =
      preview_tower(renderer, shell->tower_tool().settings().sprite, shell->tower_tool().ma(), 10, 46);
  // Rules out that the comparison below passes with two empty lists.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(shell->tower_parts(), expected);
}

TEST(ShellTools, TowerPreviewThatThrowsShowsNoPartsAndTheEditorGoesOn) {
  Gui gui;
  const auto shell = make_shell();
  shell->new_blank(1);
  shell->set_tool(Tool::tower);
  shell->tower_tool().choose(0x9A);
  int draws = 0;
  // The replacement counts each attempt and then fails, which tells a preview that is tried again
  // from one that is left alone.
  shell->set_tower_draw([&](render::MapRenderer&, render::Framebuffer8&, const world::MapData&,
                            const render::MapViewport&, const render::MapViewState&) {
    ++draws;
    throw formats::FormatError("sprite table damaged");
  });
  // Two frames but one attempt: the failure is kept as the result for this tower and cell, so a
  // damaged sprite does not cost a draw in every frame.
  gui.frame(*shell);
  gui.frame(*shell);
  EXPECT_TRUE(shell->tower_parts().empty());
  EXPECT_EQ(draws, 1) << "tried again only when the tower or the cell changes";
  EXPECT_TRUE(shell_kit::logged("tower preview failed: sprite table damaged"));
  // A new cell makes the kept result outdated, so exactly one further attempt follows.
  shell->set_cursor(render::Point{20, 30});
  gui.frame(*shell);
  EXPECT_EQ(draws, 2);
  // The renderer's own draw again: the next change brings the parts back.
  shell->set_tower_draw({});
  // The cell has to change once more, from column 20 to 21, because the failed result for the old
  // cell would otherwise stay.
  shell->set_cursor(render::Point{21, 30});
  gui.frame(*shell);
  EXPECT_FALSE(shell->tower_parts().empty());
}

TEST(ShellTools, GermanHistoryShowsTheStepsInGerman) {
  Gui gui;
  EditorConfig config;
  config.lang = Lang::de;
  // Built directly, since make_shell would set the language back to English.
  const auto shell = std::make_unique<EditorShell>(resources(), config);
  shell->new_blank(1);
  const editor::Command rename = editor::SetMapName{"NEU"};
  // The step is recorded under the command's internal name. The history and the tooltip must show
  // its German text instead, and the last check makes sure the raw name appears nowhere.
  ASSERT_TRUE(shell->run_panel_command(rename, std::string(editor::name(rename))));
  ASSERT_TRUE(gui.hover(*shell, "Rückgängig"));
  EXPECT_TRUE(testkit::shows("1. Kartenname setzen (1)"));
  EXPECT_TRUE(testkit::shows(": Kartenname setzen ("));
  EXPECT_FALSE(testkit::shows("set_map_name"));
}

TEST(ShellCatalogue, SearchMarksTheCellsFound) {
  Gui gui;
  EditorConfig config;
  config.expert = true;
  const auto shell = make_shell(config);
  shell->new_blank(1);
  // One new stack on three cells.
  for (const render::Point c : {render::Point{5, 5}, render::Point{6, 9}, render::Point{70, 3}})
    ASSERT_TRUE(shell->run_panel_command(editor::SetCellSprite{c.x, c.y, 5, 0x41}, "stack")) << shell->status();
  // The entries are counted from the map itself. The new stack is recognised by its count of 3, so
  // this relies on the stack being the first entry with exactly three cells.
  const auto entries = editor::catalogue_entries(shell->document()->map());
  const auto entry = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.count == 3; });
  ASSERT_NE(entry, entries.end());
  shell->catalogue().select_stack(entry->sprites, entry->row);
  ASSERT_TRUE(gui.click(*shell, "Find cells using entry"));
  EXPECT_EQ(shell->status(), "cells found: 3");
  ASSERT_EQ(shell->markers().size(), 3u);
  // The expected text is built from the marker's own cell, so the test fixes the format, for
  // example "(5, 5)", but not the order in which cells are found.
  EXPECT_EQ(shell->markers()[0].text, "(" + std::to_string(shell->markers()[0].cell.x) + ", " +
                                          std::to_string(shell->markers()[0].cell.y) + ")");
}

TEST(ShellCatalogue, UnlimitedSwitchReachesTheDocumentAndOnlyInExpertMode) {
  Gui gui;
  EditorConfig config;
  config.expert = true;
  const auto shell = make_shell(config);
  shell->new_blank(1);
  ASSERT_TRUE(gui.click(*shell, "Unlimited catalogue (remake-only)"));
  EXPECT_TRUE(shell->document()->unlimited_catalogue());
  EXPECT_EQ(shell->status(), "Unlimited catalogue on (remake-only)");
  ASSERT_TRUE(gui.click(*shell, "Unlimited catalogue (remake-only)"));
  EXPECT_FALSE(shell->document()->unlimited_catalogue());
  EXPECT_EQ(shell->status(), "Unlimited catalogue off");
  shell->set_expert(false);
  gui.frame(*shell);
  gui.frame(*shell);
  EXPECT_EQ(window_name("###catalogue"), "Catalogue###catalogue") << "known from before";
  // ImGui keeps a window's record after it is no longer submitted, so the name is still found.
  // Active tells whether the window was part of the last frame.
  EXPECT_FALSE(ImGui::FindWindowByName("Catalogue###catalogue")->Active) << "not drawn in simple mode";
}

TEST(ShellPicture, ScrollRedrawsAndAPointerMoveDrawsNothing) {
  Gui gui;
  const auto shell = make_shell();
  shell->new_blank(1);
  gui.frame(*shell);
  gui.frame(*shell);
  // The baseline is taken after two frames, so that the first layout's draws are not counted
  // against the pointer moves.
  const std::uint64_t drawn = shell->pictures_drawn();
  ASSERT_GT(drawn, 0u);
  ImGui::GetIO().AddMousePosEvent(640.0f, 400.0f);
  gui.frame(*shell);
  ImGui::GetIO().AddMousePosEvent(660.0f, 420.0f);
  gui.frame(*shell);
  EXPECT_EQ(shell->pictures_drawn(), drawn);
  shell->view().scroll_cells(render::ScrollDir::down, 2);
  gui.frame(*shell);
  // Scrolling by two cells costs one new picture, not one for each cell.
  EXPECT_EQ(shell->pictures_drawn(), drawn + 1);
  // A change of the document draws it again too.
  ASSERT_TRUE(shell->run_panel_command(kSpike, "spike"));
  gui.frame(*shell);
  // One picture for the scroll and one for the spike: the edit, too, is drawn just once.
  EXPECT_EQ(shell->pictures_drawn(), drawn + 2);
}

}  // namespace
}  // namespace vlk::editor_ui

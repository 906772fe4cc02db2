// The editor shell's map input through synthetic mouse, wheel and key events in headless Dear
// ImGui frames: drags and clicks of the transport tools, the ground tool's buttons, the wheel in
// the station tool, keys while an item is in use, the refused building's cursor and reasons in
// both languages, placing over a building, the red cells of refused transport previews, and the
// dock layout the user rearranged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include <vlk/editor/ground.hpp>
#include <vlk/editor/journal.hpp>
#include <vlk/editor_ui/choices.hpp>
#include <vlk/editor_ui/shell/shell.hpp>
#include <vlk/render/picking.hpp>
#include <vlk/testing/support.hpp>

#include "editor_kit.hpp"
#include "imgui_labels.hpp"
#include "map_kit.hpp"
#include "shell_kit.hpp"

namespace vlk::editor_ui {
namespace {

using render::Point;
using shell_kit::game_resources;
using shell_kit::Gui;
using shell_kit::logged;
using shell_kit::resources;

// Every shell from here starts with the same blank map in English. The twin comparisons rely on
// the equal start, and several tests on the English status texts.
std::unique_ptr<EditorShell> make_shell() {
  EditorConfig config;
  config.lang = Lang::en;
  auto shell = std::make_unique<EditorShell>(game_resources(), std::move(config));
  shell->new_blank(1);
  return shell;
}

// Moves the pointer to a window point and draws a frame; the cell under the pointer.
std::optional<Point> move_to(Gui& gui, EditorShell& shell, ImVec2 at) {
  // ImGui queues input events and applies them when a frame begins, so the cursor is read only
  // after the frame.
  ImGui::GetIO().AddMousePosEvent(at.x, at.y);
  gui.frame(shell);
  return shell.cursor();
}

// One event per frame: the press and the release are seen in different frames, as with a real
// mouse, and a test can look at the state between them.
void button(Gui& gui, EditorShell& shell, ImGuiMouseButton b, bool down) {
  ImGui::GetIO().AddMouseButtonEvent(b, down);
  gui.frame(shell);
}

// Modifiers go through here too, as ImGuiMod_Ctrl or ImGuiMod_Alt. They stay held until the
// matching call with down = false.
void key(Gui& gui, EditorShell& shell, ImGuiKey k, bool down) {
  ImGui::GetIO().AddKeyEvent(k, down);
  gui.frame(shell);
}

// The window point in the middle of a map cell as the shell shows it.
ImVec2 cell_point(const Gui& gui, const EditorShell& shell, Point cell) {
  // The diamond depends on the view, the heights and the working level. A point worked out before
  // one of these changes can lie on another cell afterwards, so callers ask again.
  const render::Diamond d =
      render::cell_diamond(shell.view().viewport(), shell.document()->map().mh, cell, shell.working_level());
  // The mean of the four corners is the middle of the diamond in canvas pixels; to_points then
  // turns it into window points.
  int x = 0;
  int y = 0;
  for (const Point& c : d.corner) {
    x += c.x;
    y += c.y;
  }
  const auto [px, py] = EditorShell::to_points(gui.presentation, Point{x / 4, y / 4});
  return ImVec2(px + 1.0f, py + 1.0f);
}

// The cell under the middle of the map area and two more of its row, a few cells further.
struct Cells {
  Point a, b, c;
};

Cells row_cells(Gui& gui, EditorShell& shell) {
  ImGui::GetIO().AddMousePosEvent(640.0f, 300.0f);
  gui.frame(shell);
  // If no cell lies under the pointer, (40,40) is used, which gives the cells (40,40), (42,40) and
  // (44,40). Tests that then point at these cells assert that the cursor really reaches them.
  const Point a = shell.cursor().value_or(Point{40, 40});
  return Cells{a, Point{a.x + 2, a.y}, Point{a.x + 4, a.y}};
}

// The commands the document ran, as text (refused ones included).
std::vector<editor::JournalEntry> commands(const EditorShell& shell) {
  std::vector<editor::JournalEntry> out;
  // The journal is read and not the history, because a refused command leaves no history step.
  // Entries of other kinds are left out, so the size is the number of commands tried.
  for (const editor::JournalEntry& e : shell.document()->journal().entries())
    if (e.op == editor::JournalOp::command) out.push_back(e);
  return out;
}

// The commands a fresh shell runs for `act`.
template <class Act>
std::vector<editor::JournalEntry> twin_commands(Tool tool, Act&& act) {
  // The expected commands are not written out by hand: the same action is called directly on a
  // second shell, and its journal is compared with what the mouse events caused. This holds only
  // while both shells start alike, so a test that changes the level or a setting first must do the
  // same inside act.
  const auto twin = make_shell();
  twin->set_tool(tool);
  act(*twin);
  return commands(*twin);
}

// A shell with the first frames drawn and the map area known.
struct Scene {
  // The frames come first, because the map area gets its place only when the layout is drawn;
  // after that a window point can be turned into a cell.
  Scene() : shell(make_shell()) {
    gui.frame(*shell);
    gui.frame(*shell);
    const Cells cells = row_cells(gui, *shell);
    kA = cells.a;
    kB = cells.b;
    kC = cells.c;
  }
  Gui gui;
  std::unique_ptr<EditorShell> shell;
  Point kA, kB, kC;
};

TEST(ShellMapInput, SuperProjectClickStatusIsInTheChosenLanguage) {
  const auto shell = make_shell();
  shell->set_tool(Tool::super_project);
  shell->super_project_tool().settings() = {0, 1, 2, 9};
  // The status names the step in words in either language; the command's text form shows in
  // expert mode only.
  shell->set_language(Lang::de);
  // The last argument chooses between placing (false) and removing (true). The calls alternate so
  // that the site is free again before each placement.
  ASSERT_TRUE(shell->super_project_click(Point{64, 20}, false)) << shell->status();
  EXPECT_EQ(shell->status(), "Superprojekt setzen");
  ASSERT_TRUE(shell->super_project_click(Point{64, 20}, true)) << shell->status();
  EXPECT_EQ(shell->status(), "Superprojekt entfernen");
  shell->set_language(Lang::en);
  ASSERT_TRUE(shell->super_project_click(Point{64, 20}, false)) << shell->status();
  EXPECT_EQ(shell->status(), "set super project");
  ASSERT_TRUE(shell->super_project_click(Point{64, 20}, true)) << shell->status();
  shell->set_expert(true);
  ASSERT_TRUE(shell->super_project_click(Point{64, 20}, false)) << shell->status();
  // In expert mode the command's arguments follow the name, so only the beginning is compared.
  EXPECT_EQ(shell->status().rfind("set_super_project ", 0), 0u) << shell->status();
}

TEST(ShellMapInput, RailPressAndReleaseOnTwoCellsDragFromThePressCell) {
  Scene s;
  s.shell->set_tool(Tool::rail);
  // The cell is kept and checked below: if the pointer missed kA, the comparison with the twin
  // would be about another drag.
  const std::optional<Point> a = move_to(s.gui, *s.shell, cell_point(s.gui, *s.shell, s.kA));
  button(s.gui, *s.shell, ImGuiMouseButton_Left, true);
  const std::optional<Point> b = move_to(s.gui, *s.shell, cell_point(s.gui, *s.shell, s.kB));
  ASSERT_EQ(a, s.kA);
  ASSERT_EQ(b, s.kB);
  EXPECT_TRUE(commands(*s.shell).empty()) << "nothing before the release";
  // The release runs the command. Press and move alone leave the journal empty.
  button(s.gui, *s.shell, ImGuiMouseButton_Left, false);
  const auto ran = commands(*s.shell);
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran, twin_commands(Tool::rail, [&](EditorShell& t) { t.transport_drag(s.kA, s.kB, false); }));
  // The counter-check: a drag that took its start from the pointer at the release would run from
  // kB to kB. It has to differ from the expected one, or the line above would prove little.
  EXPECT_NE(ran, twin_commands(Tool::rail, [&](EditorShell& t) { t.transport_drag(s.kB, s.kB, false); }));
  EXPECT_EQ(s.shell->status(), "rail") << "the status names the step, not the command's text form";
}

TEST(ShellMapInput, StationActsOnThePressCell) {
  Scene s;
  s.shell->set_tool(Tool::station);
  const std::optional<Point> a = move_to(s.gui, *s.shell, cell_point(s.gui, *s.shell, s.kA));
  button(s.gui, *s.shell, ImGuiMouseButton_Left, true);
  // The pointer leaves the cell while the button is down. The station must still go to kA, where
  // the press was, and not to kB, where the release comes.
  const std::optional<Point> b = move_to(s.gui, *s.shell, cell_point(s.gui, *s.shell, s.kB));
  ASSERT_EQ(a, s.kA);
  ASSERT_EQ(b, s.kB);
  button(s.gui, *s.shell, ImGuiMouseButton_Left, false);
  const auto ran = commands(*s.shell);
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran, twin_commands(Tool::station, [&](EditorShell& t) { t.transport_click(s.kA, false); }));
  EXPECT_NE(ran, twin_commands(Tool::station, [&](EditorShell& t) { t.transport_click(s.kB, false); }));
}

TEST(ShellMapInput, RightPressDuringALeftRailDragIsIgnored) {
  Scene s;
  s.shell->set_tool(Tool::rail);
  const std::optional<Point> a = move_to(s.gui, *s.shell, cell_point(s.gui, *s.shell, s.kA));
  button(s.gui, *s.shell, ImGuiMouseButton_Left, true);
  move_to(s.gui, *s.shell, cell_point(s.gui, *s.shell, s.kB));
  // A full right click in the middle of the left drag. It must run nothing, and it must neither
  // end the drag nor move its start, which is checked right after.
  button(s.gui, *s.shell, ImGuiMouseButton_Right, true);
  button(s.gui, *s.shell, ImGuiMouseButton_Right, false);
  EXPECT_TRUE(commands(*s.shell).empty());
  EXPECT_EQ(s.shell->drag_start(), a);
  const std::optional<Point> c = move_to(s.gui, *s.shell, cell_point(s.gui, *s.shell, s.kC));
  ASSERT_EQ(a, s.kA);
  ASSERT_EQ(c, s.kC);
  // The left drag goes on as if the right button had not been touched: a single line from kA to
  // kC, built and not removed.
  button(s.gui, *s.shell, ImGuiMouseButton_Left, false);
  EXPECT_EQ(commands(*s.shell),
            twin_commands(Tool::rail, [&](EditorShell& t) { t.transport_drag(s.kA, s.kC, false); }));
}

TEST(ShellMapInput, GroundToolRightClickTakesTheGroundWithTheOldKeyLine) {
  // The line about the old key is looked for at debug level, so that level is switched on for
  // editor.ui before the scene is made.
  testing::LogSetting debug("editor.ui=debug", log::Level::debug);
  Scene s;
  s.shell->set_tool(Tool::ground);
  // The blank map shows open land at kA. With field chosen first, a change to open land can only
  // come from taking the ground under the pointer.
  s.shell->catalogue().set_ground_surface(editor::Surface::field, 3);
  move_to(s.gui, *s.shell, cell_point(s.gui, *s.shell, s.kA));
  {
    // The inner block ends this capture, so the line logged for the right click is not counted
    // again in the second half.
    testing::LogCapture log;
    button(s.gui, *s.shell, ImGuiMouseButton_Right, true);
    button(s.gui, *s.shell, ImGuiMouseButton_Right, false);
    EXPECT_EQ(s.shell->catalogue().ground_surface(), editor::Surface::open_land);
    EXPECT_EQ(s.shell->status().rfind("Ground type taken: ", 0), 0u) << s.shell->status();
    EXPECT_EQ(log.count("old editor key used: right click removes"), 1u);
  }
  // Back to field, since otherwise the choice left by the right click would satisfy the next check
  // by itself.
  s.shell->catalogue().set_ground_surface(editor::Surface::field, 3);
  testing::LogCapture log;
  // Ctrl with the left button takes the ground as well, but is no old key, so no such line may
  // appear. Ctrl is held from before the press until after the release.
  key(s.gui, *s.shell, ImGuiMod_Ctrl, true);
  button(s.gui, *s.shell, ImGuiMouseButton_Left, true);
  button(s.gui, *s.shell, ImGuiMouseButton_Left, false);
  key(s.gui, *s.shell, ImGuiMod_Ctrl, false);
  EXPECT_EQ(s.shell->catalogue().ground_surface(), editor::Surface::open_land);
  EXPECT_EQ(log.count("old editor key used"), 0u);
  EXPECT_EQ(s.shell->document()->history().cursor(), 0u) << "taking the ground changes no cell";
}

TEST(ShellMapInput, StationToolWheelTurnsTheTypeAndAltWheelTheLevel) {
  Scene s;
  s.shell->set_tool(Tool::station);
  move_to(s.gui, *s.shell, cell_point(s.gui, *s.shell, s.kA));
  // The type is remembered and not spelled out; the test only needs to see whether the wheel
  // changes it.
  const std::int32_t type = s.shell->transport_tool().settings().station_type;
  ImGuiIO& io = ImGui::GetIO();
  // Alt goes down in a frame of its own, so it is already held when the wheel event arrives, and
  // it is up again before the plain wheel turn.
  key(s.gui, *s.shell, ImGuiMod_Alt, true);
  io.AddMouseWheelEvent(0.0f, 1.0f);
  s.gui.frame(*s.shell);
  key(s.gui, *s.shell, ImGuiMod_Alt, false);
  EXPECT_EQ(s.shell->working_level(), 0) << "from the surface to level 0, as E";
  EXPECT_EQ(s.shell->transport_tool().settings().station_type, type);
  io.AddMouseWheelEvent(0.0f, 1.0f);
  s.gui.frame(*s.shell);
  // In this tool the plain wheel belongs to the station type, so both the zoom and the working
  // level must stay where they were.
  EXPECT_NE(s.shell->transport_tool().settings().station_type, type);
  EXPECT_EQ(s.shell->working_level(), 0);
  EXPECT_EQ(s.shell->view().zoom(), 1);
}

// Down and up in separate frames make exactly one key press per call, which the counts of E below
// rely on.
void press(Gui& gui, EditorShell& shell, ImGuiKey k) {
  key(gui, shell, k, true);
  key(gui, shell, k, false);
}

// E from the surface gives level 0 whatever the ground under the pointer (flat land of level 3
// or a hill of level 6), and every further E one level more; 15 stays 15.
TEST(ShellMapInput, KeyEFromTheSurfaceGivesLevelZeroAndThenOneUpEach) {
  Scene s;
  s.shell->set_tool(Tool::rail);
  // A hill of level 6 under kC: the four corners of the cell at 24 quarter levels.
  const std::int32_t xs = s.kC.x + (s.kC.y & 1);
  for (const Point corner : {s.kC, Point{s.kC.x + 1, s.kC.y}, Point{xs, s.kC.y - 1}, Point{xs, s.kC.y + 1}})
    ASSERT_TRUE(s.shell->run_panel_command(editor::SetHeight{corner.x, corner.y, 24}, "hill"));
  const sim::transport::MapLayers& map = s.shell->document()->map();
  // These two levels make the cases meaningful: with E tied to the ground, the first press would
  // give a value near 3 or 6 and not 0.
  ASSERT_EQ(map.ground_level(s.kA.x, s.kA.y), 3);
  ASSERT_EQ(map.ground_level(s.kC.x, s.kC.y), 6);
  struct Case {
    Point at;
    std::optional<std::int32_t> shown;
    std::vector<std::int32_t> want;  // after each E
  };
  // From the surface the first press gives 0 on flat land and on the hill alike. From level 2 two
  // presses give 3 and 4. From 14 the first gives 15 and the second leaves it there, the highest
  // level.
  const Case cases[] = {{s.kA, std::nullopt, {0, 1, 2, 3, 4}},
                        {s.kC, std::nullopt, {0, 1}},
                        {s.kC, 2, {3, 4}},
                        {s.kA, 14, {15, 15}}};
  for (const Case& c : cases) {
    s.shell->set_working_level(c.shown);
    // The point is worked out after the level was set, because the level shifts where a cell is
    // shown in the window.
    ASSERT_EQ(move_to(s.gui, *s.shell, cell_point(s.gui, *s.shell, c.at)), c.at);
    std::vector<std::int32_t> got;
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      press(s.gui, *s.shell, ImGuiKey_E);
      // The surface is recorded as -1, so a press that did nothing cannot be mistaken for level 0.
      got.push_back(s.shell->working_level().value_or(-1));
    }
    EXPECT_EQ(got, c.want) << "from " << (c.shown ? std::to_string(*c.shown) : "the surface") << " at ("
                           << c.at.x << ", " << c.at.y << ")";
  }
}

// The level above flat ground of level g (the top of a ramp that climbs from it) is g + 1, which
// g + 2 presses of E reach from the surface; the drag after them runs at that level, not on the
// ground.
TEST(ShellMapInput, DragAfterKeyELaysTrackAtTheLevelReached) {
  Scene s;
  s.shell->set_tool(Tool::rail);
  ASSERT_EQ(move_to(s.gui, *s.shell, cell_point(s.gui, *s.shell, s.kA)), s.kA);
  const std::int32_t ground = s.shell->document()->map().ground_level(s.kA.x, s.kA.y);
  // The first press only leaves the surface for level 0, which is why it takes ground + 2 of them.
  // On flat land of level 3 five presses give 0, 1, 2, 3 and 4, and 4 is ground + 1.
  for (std::int32_t i = 0; i < ground + 2; ++i) press(s.gui, *s.shell, ImGuiKey_E);
  ASSERT_EQ(s.shell->working_level(), ground + 1);
  // The same cell now stands at another window point, since the map is picked at the new level;
  // without this move the press could start on a neighbour.
  ASSERT_EQ(move_to(s.gui, *s.shell, cell_point(s.gui, *s.shell, s.kA)), s.kA);
  button(s.gui, *s.shell, ImGuiMouseButton_Left, true);
  ASSERT_EQ(move_to(s.gui, *s.shell, cell_point(s.gui, *s.shell, s.kC)), s.kC);
  button(s.gui, *s.shell, ImGuiMouseButton_Left, false);
  // The twin needs the level set before its drag, because a fresh shell works on the surface.
  const auto at = [&](std::optional<std::int32_t> level) {
    return twin_commands(Tool::rail, [&](EditorShell& t) {
      t.set_working_level(level);
      t.transport_drag(s.kA, s.kC, false);
    });
  };
  const auto ran = commands(*s.shell);
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran, at(ground + 1));
  // If the level made no difference to the command, the equality above would say nothing about it.
  EXPECT_NE(ran, at(std::nullopt)) << "not on the ground";
}

// The lines the last frame drew in the windows whose names hold `id`, as text: glyphs outside
// ASCII as '?', a blank where two glyphs of a row stand apart.
std::vector<std::string> drawn_lines(std::string_view id) {
  // Text is read back from the vertices ImGui drew: each glyph is a rectangle whose texture
  // corners are looked up in the font, then the glyphs are put in reading order and joined to
  // lines.
  const ImGuiStyle& style = ImGui::GetStyle();
  // The glyph table belongs to one font size, the current style's. Text drawn in another size
  // matches nothing here and is left out.
  ImFontBaked* baked =
      ImGui::GetDefaultFont()->GetFontBaked(style.FontSizeBase * style.FontScaleMain * style.FontScaleDpi);
  struct Glyph {
    float x0, x1, y;
    char c;
  };
  std::vector<Glyph> glyphs;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    // The draw list of a window that was not shown may be out of date, so only windows active in
    // the last frame count. The id is searched inside the name, since names also carry the visible
    // title.
    if (!w->WasActive || std::string_view(w->Name).find(id) == std::string_view::npos) continue;
    const ImVector<ImDrawVert>& v = w->DrawList->VtxBuffer;
    // A glyph takes four vertices, with v[i] at its top left and v[i + 2] at its bottom right.
    // Lines and frames lie between the glyphs with other vertex counts, so without a match the
    // search moves on by one vertex and not by four.
    for (int i = 0; i + 3 < v.Size; ++i) {
      for (const ImFontGlyph& g : baked->Glyphs) {
        // Glyphs without width in the texture are skipped. Plain shapes use one texture point for
        // all their vertices and could otherwise be taken for such a glyph.
        if (g.U0 == v[i].uv.x && g.V0 == v[i].uv.y && g.U1 == v[i + 2].uv.x && g.V1 == v[i + 2].uv.y && g.U1 != g.U0) {
          // Glyphs start at different heights within a line. Taking away the glyph's own offset
          // gives the top of the line, and rounding makes that value equal for the whole row.
          glyphs.push_back({v[i].pos.x, v[i + 2].pos.x, std::round(v[i].pos.y - g.Y0),
                            g.Codepoint < 128 ? static_cast<char>(g.Codepoint) : '?'});
          // With the loop's own increment this passes the four vertices of the glyph.
          i += 3;
          break;
        }
      }
    }
  }
  // Drawing order need not be reading order, so the glyphs are sorted by row and then from left to
  // right. The exact comparison of y works because the values were rounded.
  std::sort(glyphs.begin(), glyphs.end(),
            [](const Glyph& a, const Glyph& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; });
  std::vector<std::string> lines;
  // A distance of more than half the font size becomes a single blank, however wide it is: at a
  // size of 16, anything above 8.
  const float gap = 0.5f * ImGui::GetFontSize();
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (i == 0 || glyphs[i].y != glyphs[i - 1].y) {
      lines.emplace_back();
    } else if (glyphs[i].x0 - glyphs[i - 1].x1 > gap) {
      lines.back() += ' ';
    }
    lines.back() += glyphs[i].c;
  }
  return lines;
}

// The words of a text in lower case: runs of ASCII letters of three or more.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  // The added blank closes the last word; without it a text that ends in a letter would lose that
  // word.
  for (const char ch : std::string(text) + " ") {
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
      // Setting this bit turns an ASCII capital into its small letter and leaves small letters
      // alone.
      word += static_cast<char>(ch | 0x20);
      continue;
    }
    // Any other character ends a word, also the bytes of an umlaut. "Brücke" gives "br", which is
    // too short, and "cke". The '?' that drawn_lines puts for the umlaut splits it at the same
    // place, so texts from the table and from the screen stay comparable.
    if (word.size() >= 3) out.push_back(word);
    word.clear();
  }
  return out;
}

// The German editor names its steps and results in German: after the steps of every tool, the
// History rows, the menu bar and each status line hold no word that only the editor's English
// texts (its table and the English names of the steps taken) use.
TEST(ShellGermanTexts, HistoryMenuBarAndStatusShowNoEnglishWordOfTheEditor) {
  // Built here and not by make_shell, which gives an English shell: every step below has to run
  // with German already chosen.
  EditorConfig config;
  config.lang = Lang::de;
  EditorShell shell(game_resources(), std::move(config));
  shell.new_blank(1);
  Gui gui;
  std::vector<std::string> statuses;
  // Ending the stroke closes the step before the next tool starts. The status is noted at once,
  // because the next step replaces it.
  const auto act = [&](Tool tool, auto&& step) {
    shell.set_tool(tool);
    step();
    shell.end_stroke();
    statuses.push_back(shell.status());
  };
  act(Tool::scenario, [&] { shell.run_panel_command(editor::SetMapName{"BERGDORF"}, "set_map_name"); });
  act(Tool::rail, [&] { shell.transport_drag({40, 40}, {44, 49}, false); });
  // The same line once more, now removed, so that the status for removing is among the texts
  // checked.
  act(Tool::rail, [&] { shell.transport_drag({40, 40}, {44, 49}, true); });
  act(Tool::road, [&] { shell.transport_drag({60, 40}, {64, 49}, false); });
  act(Tool::rail, [&] {
    shell.transport_tool().settings().rail = TrackMode::slope;
    shell.transport_click({30, 70}, false);
  });
  act(Tool::station, [&] { shell.transport_click({90, 90}, false); });
  act(Tool::height, [&] { shell.stroke_height({20, 20}, 1); });
  act(Tool::ground, [&] { shell.paint({24, 24}, false); });
  act(Tool::tower, [&] { shell.tower_click({80, 80}, false); });
  act(Tool::super_project, [&] {
    shell.super_project_tool().settings() = {0, 1, 2, 9};
    shell.super_project_click({64, 20}, false);
  });
  act(Tool::vehicle, [&] {
    shell.run_panel_command(editor::SimCommand{sim::cmd::VehicleBuy{0, 18, 3}}, "vehicle_buy");
  });
  act(Tool::demolish, [&] { shell.transport_click({80, 80}, false); });
  // Twelve steps are tried and at least eight must be in the history. A refused one is no loss,
  // since its status line is checked as well.
  ASSERT_GE(shell.document()->history().steps().size(), 8u) << "the steps ran";

  std::vector<std::string> german;
  std::vector<std::string> english;
  // Walks the whole text table up to its end marker, so a new text is covered without a change
  // here.
  for (int i = 0; i < static_cast<int>(Str::count_); ++i) {
    for (std::string& w : words_of(tr(static_cast<Str>(i), Lang::de))) german.push_back(std::move(w));
    for (std::string& w : words_of(tr(static_cast<Str>(i), Lang::en))) english.push_back(std::move(w));
  }
  // The labels kept in the history are the English names of the steps, so their words join the
  // English side; a row that showed the bare label would then be caught.
  for (const editor::Step& step : shell.document()->history().steps())
    for (std::string& w : words_of(step.label)) english.push_back(std::move(w));
  // A word counts only if the English side has it and the German table does not. Words shared by
  // both languages pass, and so does a word in neither, such as the map's name.
  const auto english_only = [&](const std::string& w) {
    return std::find(english.begin(), english.end(), w) != english.end() &&
           std::find(german.begin(), german.end(), w) == german.end();
  };

  // drawn_lines sees only what the last frame drew, so the frames must come after the steps.
  for (int f = 0; f < 4; ++f) gui.frame(shell);
  std::vector<std::string> shown = drawn_lines("###history");
  // Without rows the loop over the words would pass with nothing to look at.
  ASSERT_GE(shown.size(), 8u) << "the History shows its rows";
  for (std::string& line : drawn_lines("##MainMenuBar")) shown.push_back(std::move(line));
  for (std::string& line : statuses) shown.push_back(std::move(line));
  for (const std::string& line : shown)
    for (const std::string& w : words_of(line)) EXPECT_FALSE(english_only(w)) << "'" << w << "' in: " << line;
}

TEST(ShellKeys, LettersInATextFieldSwitchNoToolWhileCtrlSSaves) {
  Scene s;
  // One step to undo, which a Ctrl+Z meant for the field must not take back.
  ScenarioEdit edit;
  // The step on which the later check of Ctrl+Z depends: with an empty history an undo would
  // change nothing and go unnoticed.
  edit.commands = {editor::SetScenarioProfile{2}};
  ASSERT_TRUE(s.shell->apply_scenario(edit));
  s.shell->set_tool(Tool::scenario);
  s.gui.frame(*s.shell);
  s.gui.frame(*s.shell);
  // The field is found through the text drawn beside it, so the test needs no fixed coordinates.
  const std::vector<ImRect> label = testkit::text_boxes("Map name");
  ASSERT_FALSE(label.empty());
  // The field stands left of its label.
  move_to(s.gui, *s.shell, ImVec2(label.back().Min.x - 20.0f, label.back().GetCenter().y));
  button(s.gui, *s.shell, ImGuiMouseButton_Left, true);
  button(s.gui, *s.shell, ImGuiMouseButton_Left, false);
  // Shows that the click landed in the field. If it had missed, the keys below would go to the map
  // and test something else.
  ASSERT_TRUE(ImGui::GetIO().WantTextInput);
  // A keyboard delivers both a character and a key event. The character is for the field, and the
  // key is what could switch the tool, so both are sent.
  ImGui::GetIO().AddInputCharacter('r');
  key(s.gui, *s.shell, ImGuiKey_R, true);
  key(s.gui, *s.shell, ImGuiKey_R, false);
  EXPECT_EQ(s.shell->tool(), Tool::scenario);
  EXPECT_TRUE(testkit::shows("NEW MAPR")) << "the map name takes the letter as a capital";
  // Ctrl chords pass while the field takes the letters: Ctrl+S saves. Ctrl+Z stays with the field.
  ASSERT_TRUE(ImGui::GetIO().WantTextInput);
  testing::LogCapture log;
  // Taken while the field is active, so the comparison after Ctrl+Z leaves out whatever came
  // before.
  const std::size_t steps = s.shell->document()->history().cursor();
  // Ctrl stays held over both chords: Z must stay with the field, and S must still reach the
  // shell.
  key(s.gui, *s.shell, ImGuiMod_Ctrl, true);
  key(s.gui, *s.shell, ImGuiKey_Z, true);
  key(s.gui, *s.shell, ImGuiKey_Z, false);
  EXPECT_EQ(s.shell->document()->history().cursor(), steps) << "Ctrl+Z in a field undoes nothing of the map";
  key(s.gui, *s.shell, ImGuiKey_S, true);
  key(s.gui, *s.shell, ImGuiKey_S, false);
  key(s.gui, *s.shell, ImGuiMod_Ctrl, false);
  // The blank map has no folder, so a save ends in this log line. Exactly one shows that the chord
  // arrived and was handled once.
  EXPECT_EQ(log.count("save: new map - Save as needed"), 1u) << "Ctrl+S saves while the field is active";
  EXPECT_EQ(s.shell->tool(), Tool::scenario);
}

TEST(ShellKeys, CtrlChordsPassWhileASliderIsHeld) {
  Scene s;
  s.shell->set_tool(Tool::height);
  s.gui.frame(*s.shell);
  const std::vector<ImRect> label = testkit::text_boxes("Brush size");
  ASSERT_FALSE(label.empty());
  // A point left of the label lies on the slider. The button stays down, so the slider is the
  // active item while the keys arrive.
  move_to(s.gui, *s.shell, ImVec2(label.front().Min.x - 40.0f, label.front().GetCenter().y));
  button(s.gui, *s.shell, ImGuiMouseButton_Left, true);
  ASSERT_TRUE(ImGui::IsAnyItemActive());
  key(s.gui, *s.shell, ImGuiKey_R, true);
  key(s.gui, *s.shell, ImGuiKey_R, false);
  EXPECT_EQ(s.shell->tool(), Tool::height) << "a plain letter does not reach the tools";
  testing::LogCapture log;
  // The same chord as in the text field, now with the mouse holding an item: the item keeps plain
  // letters from the tools but not Ctrl chords.
  key(s.gui, *s.shell, ImGuiMod_Ctrl, true);
  key(s.gui, *s.shell, ImGuiKey_S, true);
  key(s.gui, *s.shell, ImGuiKey_S, false);
  key(s.gui, *s.shell, ImGuiMod_Ctrl, false);
  EXPECT_EQ(log.count("save: new map - Save as needed"), 1u) << "Ctrl+S saves; a new map asks for a name";
  button(s.gui, *s.shell, ImGuiMouseButton_Left, false);
}

// The first building entry accepted on the blank map at `at`, and the first one refused there.
struct BuildingPair {
  std::optional<std::pair<int, int>> accepted;
  std::optional<std::pair<int, int>> refused;
};

// Tries every entry through the preview, which tells whether it would be accepted without placing
// it, so the map stays as it is. The catalogue is left on the last entry picked, so callers choose
// their own afterwards.
BuildingPair building_pair(EditorShell& shell, Point at) {
  BuildingPair out;
  const std::vector<ChoiceGroup> groups =
      building_groups(shell.document()->city(), shell.transport_tool().settings().strictness, Lang::en);
  for (int g = 0; g < static_cast<int>(groups.size()); ++g) {
    for (int i = 0; i < static_cast<int>(groups[static_cast<std::size_t>(g)].choices.size()); ++i) {
      if (!shell.catalogue().pick_building(groups, g, i)) continue;
      const EditorShell::BuildPreview& p = shell.building_preview(at);
      // Without a command there is nothing to place, so the entry is neither accepted nor refused.
      if (!p.command) continue;
      auto& slot = p.ok ? out.accepted : out.refused;
      // Only the first entry of each kind is kept; later ones find the slot taken.
      if (!slot) slot = std::pair{g, i};
    }
  }
  return out;
}

void pick(EditorShell& shell, std::pair<int, int> entry) {
  // The positions count only in groups built from the same city, strictness and language as in
  // building_pair, so the list is made in the same way again.
  const std::vector<ChoiceGroup> groups =
      building_groups(shell.document()->city(), shell.transport_tool().settings().strictness, Lang::en);
  // A failed ASSERT leaves only this helper and not the test that called it; the test is marked as
  // failed but goes on.
  ASSERT_TRUE(shell.catalogue().pick_building(groups, entry.first, entry.second));
}

TEST(ShellOverlays, RefusedBuildingGivesARedCursorAndItsReason) {
  Scene s;
  s.shell->set_tool(Tool::building);
  // The last cell of the map, in its corner.
  const Point cell{127, 127};
  const BuildingPair pair = building_pair(*s.shell, cell);
  ASSERT_TRUE(pair.refused.has_value());
  pick(*s.shell, *pair.refused);
  // The cursor is set directly, so no frame and no pointer position is involved.
  s.shell->set_cursor(cell);
  const std::string reason = s.shell->pointer_reason();
  ASSERT_FALSE(reason.empty());
  const std::vector<OverlayShape> shapes = s.shell->overlay_shapes();
  // Worked out on the ground, without a level, and compared corner by corner with the red markers.
  const render::Diamond at = render::cell_diamond(s.shell->view().viewport(), s.shell->document()->map().mh, cell,
                                                  std::nullopt);
  EXPECT_TRUE(std::any_of(shapes.begin(), shapes.end(), [&](const OverlayShape& o) {
    return o.kind == OverlayKind::marker && o.diamond == at;
  }));
  // The language is part of the cached reason's key.
  s.shell->set_language(Lang::de);
  // The reason must be made anew after the switch. A text cached for the cell alone would come
  // back in English here.
  const std::string german = s.shell->pointer_reason();
  EXPECT_FALSE(german.empty());
  EXPECT_NE(german, reason);
  s.shell->set_language(Lang::en);
  EXPECT_EQ(s.shell->pointer_reason(), reason);
}

TEST(ShellOverlays, RefusedBuildingReasonShowsAsTooltipOverTheMap) {
  Scene s;
  s.shell->set_tool(Tool::building);
  const BuildingPair pair = building_pair(*s.shell, Point{40, 40});
  ASSERT_TRUE(pair.accepted.has_value());
  pick(*s.shell, *pair.accepted);
  const std::optional<Point> cell = move_to(s.gui, *s.shell, cell_point(s.gui, *s.shell, s.kA));
  ASSERT_TRUE(cell.has_value());
  // No building stands on water.
  ASSERT_TRUE(s.shell->run_panel_command(editor::SetCellSprite{cell->x, cell->y, 3, 0x34}, "water"));
  s.gui.frame(*s.shell);
  s.gui.frame(*s.shell);
  ASSERT_EQ(s.shell->cursor(), cell);
  const std::string reason = s.shell->pointer_reason();
  ASSERT_FALSE(reason.empty());
  // A reason can have several lines, and only the first is looked for on the screen. Without a
  // line break the whole text is used.
  EXPECT_TRUE(testkit::shows(reason.substr(0, reason.find('\n'))));
}

// The planned building is painted over the map picture as a ghost while the overlays are on;
// with them off the canvas shows the bare picture again.
TEST(ShellOverlays, GhostOfAnAcceptedBuildingOnlyWithOverlaysOn) {
  Scene s;
  s.shell->set_tool(Tool::building);
  const BuildingPair pair = building_pair(*s.shell, s.kA);
  ASSERT_TRUE(pair.accepted.has_value());
  pick(*s.shell, *pair.accepted);
  // The pixels are copied, because the next render_map draws into the framebuffer again and a view
  // of it would change along with it.
  const auto canvas = [&] {
    s.shell->render_map();
    const auto pixels = s.shell->framebuffer().pixels();
    return std::vector<std::uint8_t>(pixels.begin(), pixels.end());
  };
  // Without a cursor no building is planned, so this picture is the measure for the two below.
  s.shell->set_cursor(std::nullopt);
  const std::vector<std::uint8_t> bare = canvas();
  ASSERT_FALSE(bare.empty());
  s.shell->set_cursor(s.kA);
  EXPECT_NE(canvas(), bare) << "the ghost shows the building";
  s.shell->overlays().enabled = false;
  // Equal in every byte: with the overlays off nothing of the ghost may remain, although the
  // cursor is still on the cell.
  EXPECT_EQ(canvas(), bare);
  EXPECT_TRUE(s.shell->overlay_shapes().empty());
  EXPECT_TRUE(s.shell->pointer_reason().empty());
}

TEST(ShellOverlays, TownReasonFollowsTheLanguage) {
  Scene s;
  s.shell->set_tool(Tool::tower);
  const Point cell{30, 30};
  ASSERT_TRUE(s.shell->run_panel_command(editor::SetCellSprite{cell.x, cell.y, 3, 0x34}, "water"));
  // The water is laid before the cursor is set, so the first reason asked for is already the
  // refusal.
  s.shell->set_cursor(cell);
  const std::string english = s.shell->pointer_reason();
  ASSERT_FALSE(english.empty()) << "no tower stands on water";
  s.shell->set_language(Lang::de);
  const std::string german = s.shell->pointer_reason();
  EXPECT_FALSE(german.empty());
  EXPECT_NE(german, english);
}

TEST(ShellStrokes, ShiftPlaceDemolishesFirstAlsoWhenThePlacementIsRefused) {
  const auto shell = make_shell();
  shell->set_tool(Tool::building);
  const Point cell{127, 127};
  const BuildingPair pair = building_pair(*shell, cell);
  ASSERT_TRUE(pair.refused.has_value());
  pick(*shell, *pair.refused);
  // The command is copied out before paint runs, because painting changes the map and the preview
  // may be worked out again.
  const editor::Command placing = *shell->building_preview(cell).command;
  shell->paint(cell, false);
  std::vector<editor::JournalEntry> ran = commands(*shell);
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0].command, placing);
  // With Shift two more commands run, the demolition and then the same placement, which makes
  // three in all. The refused placement is in the journal each time.
  shell->paint(cell, true);
  ran = commands(*shell);
  ASSERT_EQ(ran.size(), 3u);
  const int ground = shell->document()->map().ground_level(cell.x, cell.y);
  EXPECT_EQ(ran[1].command, (editor::Command{editor::SimCommand{sim::cmd::Demolish{cell.x, cell.y, ground}}}));
  EXPECT_EQ(ran[2].command, placing);
  // The status belongs to the last command, so it tells of the refused placement and not of the
  // demolition before it.
  EXPECT_EQ(shell->status().rfind("Refused: ", 0), 0u) << shell->status();
}

// At `at` on the blank map: the first building entry placed there that the game's demolition
// takes away again, and the first entry refused there.
BuildingPair demolishable_pair(Point at) {
  BuildingPair out;
  const auto probe = make_shell();
  const std::vector<ChoiceGroup> groups =
      building_groups(probe->document()->city(), probe->transport_tool().settings().strictness, Lang::en);
  for (int g = 0; g < static_cast<int>(groups.size()); ++g) {
    for (int i = 0; i < static_cast<int>(groups[static_cast<std::size_t>(g)].choices.size()); ++i) {
      // Each entry gets a fresh shell, since a building placed for one would change the answer for
      // the next. All of them start with the same blank map as probe, so its groups fit them too.
      const auto twin = make_shell();
      twin->set_tool(Tool::building);
      if (!twin->catalogue().pick_building(groups, g, i) || !twin->building_preview(at).command) continue;
      if (!twin->building_preview(at).ok) {
        if (!out.refused) out.refused = std::pair{g, i};
        continue;
      }
      // One accepted entry is enough, but the loop goes on, since the refused one may still be
      // missing.
      if (out.accepted) continue;
      twin->paint(at, false);
      const int ground = twin->document()->map().ground_level(at.x, at.y);
      // Being placed is not enough: the test that uses this pair needs a building that Demolish
      // can take away, so the demolition is really tried.
      if (twin->document()->try_command(editor::SimCommand{sim::cmd::Demolish{at.x, at.y, ground}}).result.ok())
        out.accepted = std::pair{g, i};
    }
  }
  return out;
}

TEST(ShellStrokes, ShiftPlaceOverABuildingLeavesItDemolishedWhenThePlacementIsRefused) {
  const auto shell = make_shell();
  shell->set_tool(Tool::building);
  const Point cell{0, 0};
  const BuildingPair pair = demolishable_pair(cell);
  ASSERT_TRUE(pair.accepted.has_value());
  ASSERT_TRUE(pair.refused.has_value());
  // Three states of the cell are compared: bare, built and after. The test needs them to be
  // distinct where the building comes or goes.
  const editor::CellInfo bare = editor::describe_cell(shell->document()->map(), cell.x, cell.y);
  pick(*shell, *pair.accepted);
  shell->paint(cell, false);
  const editor::CellInfo built = editor::describe_cell(shell->document()->map(), cell.x, cell.y);
  ASSERT_NE(built, bare) << "the accepted building stands on the cell";
  const std::size_t steps = shell->document()->history().cursor();

  pick(*shell, *pair.refused);
  ASSERT_FALSE(shell->building_preview(cell).ok);
  // The demolition runs first and stands by itself, although the placement after it is refused.
  // Only the demolition changes the map, so the history grows by one step and not by two.
  shell->paint(cell, true);
  EXPECT_EQ(shell->status().rfind("Refused: ", 0), 0u) << shell->status();
  const editor::CellInfo after = editor::describe_cell(shell->document()->map(), cell.x, cell.y);
  EXPECT_NE(after, built) << "the old building is gone although the new one was refused";
  EXPECT_NE(after.kind, built.kind);
  EXPECT_EQ(shell->document()->history().cursor(), steps + 1) << "the demolition is one undo step";
  // One undo brings the old building back, and the part without Shift needs it standing again.
  ASSERT_TRUE(shell->undo());
  EXPECT_EQ(editor::describe_cell(shell->document()->map(), cell.x, cell.y), built);

  // Without Shift the refused placement leaves the building standing.
  shell->paint(cell, false);
  EXPECT_EQ(editor::describe_cell(shell->document()->map(), cell.x, cell.y), built);
  EXPECT_EQ(shell->document()->history().cursor(), steps);
}

// Whether the shapes hold a red marker over the cell at the level.
bool marked(const std::vector<OverlayShape>& shapes, const EditorShell& shell, Point cell,
            std::optional<std::int32_t> level) {
  // A marker is recognised by its diamond, so the shapes must come from the same view, heights and
  // level as the ones used here; otherwise a marker on the right cell would not match.
  const render::Diamond at = render::cell_diamond(shell.view().viewport(), shell.document()->map().mh, cell, level);
  return std::any_of(shapes.begin(), shapes.end(),
                     [&](const OverlayShape& o) { return o.kind == OverlayKind::marker && o.diamond == at; });
}

// Brush shapes show cells that can be worked on, in contrast to the markers of refused ones, so a
// refused preview must have none.
bool any_brush(const std::vector<OverlayShape>& shapes) {
  return std::any_of(shapes.begin(), shapes.end(), [](const OverlayShape& o) { return o.kind == OverlayKind::brush; });
}

// The terrain brush works on the ground at every working level: its outline lies under the
// pointer, on the cells whose heights the click then changes.
TEST(ShellOverlays, TerrainBrushShowsTheCellsTheClickChangesAtEveryWorkingLevel) {
  // The flat ground lies at level 3, so one of the two levels is below it and the other above.
  for (const std::int32_t level : {0, 6}) {
    SCOPED_TRACE(level);
    Scene s;
    s.shell->set_tool(Tool::height);
    s.shell->set_brush(3);
    s.shell->set_working_level(level);
    const render::MapViewport vp = s.shell->view().viewport();
    // A copy, since the click changes the heights. The outline and the changed cells are both
    // worked out on the heights before the click, and only then can their diamonds be equal.
    const std::vector<std::uint8_t> before = s.shell->document()->map().mh;
    // The pointer in the middle of cell A as the map shows it, on the ground.
    const render::Diamond ground = render::cell_diamond(vp, before, s.kA, std::nullopt);
    // Corners 1 and 2 give the middle from side to side, corners 0 and 3 the middle from top to
    // bottom.
    const Point centre{(ground.corner[1].x + ground.corner[2].x) / 2, (ground.corner[0].y + ground.corner[3].y) / 2};
    const auto [px, py] = EditorShell::to_points(s.gui.presentation, centre);
    ASSERT_EQ(move_to(s.gui, *s.shell, ImVec2(px + 0.5f, py + 0.5f)), s.kA);
    std::vector<render::Diamond> shown;
    for (const OverlayShape& shape : s.shell->overlay_shapes())
      if (shape.kind == OverlayKind::brush) shown.push_back(shape.diamond);
    const auto under_pointer = [&](const render::Diamond& d) { return render::diamond_contains(d, centre); };
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), under_pointer)) << "the outline lies under the pointer";

    button(s.gui, *s.shell, ImGuiMouseButton_Left, true);
    button(s.gui, *s.shell, ImGuiMouseButton_Left, false);
    const std::vector<std::uint8_t>& after = s.shell->document()->map().mh;
    std::vector<render::Diamond> changed;
    // Heights are stored row by row with 128 cells each, so cell (5,2) is at 2 * 128 + 5 = 261.
    for (std::int32_t y = 0; y < 128; ++y)
      for (std::int32_t x = 0; x < 128; ++x)
        if (after[static_cast<std::size_t>(y * 128 + x)] != before[static_cast<std::size_t>(y * 128 + x)])
          changed.push_back(render::cell_diamond(vp, before, Point{x, y}, std::nullopt));
    ASSERT_FALSE(changed.empty()) << s.shell->status();
    // An equal number together with no changed cell outside the outline means that the two sets
    // agree: the outline shows neither too few cells nor too many.
    EXPECT_EQ(shown.size(), changed.size());
    const auto outside = std::count_if(changed.begin(), changed.end(), [&](const render::Diamond& d) {
      return std::find(shown.begin(), shown.end(), d) == shown.end();
    });
    EXPECT_EQ(outside, 0) << "changed cells that the outline does not show";
  }
}

TEST(ShellOverlays, RefusedRailDragShowsItsCellsAndTheStartCellRed) {
  Scene s;
  // The game's track drag passes cells it cannot build on and refuses a line only at its start: a
  // monorail line has no room to start on the open ground of the blank map.
  s.shell->set_working_level(5);
  s.shell->set_tool(Tool::rail);
  s.shell->transport_tool().settings().rail = TrackMode::monorail;
  ASSERT_EQ(move_to(s.gui, *s.shell, cell_point(s.gui, *s.shell, s.kA)), s.kA);
  button(s.gui, *s.shell, ImGuiMouseButton_Left, true);
  ASSERT_EQ(move_to(s.gui, *s.shell, cell_point(s.gui, *s.shell, s.kC)), s.kC);
  // The button is still down here, so the overlays read below are those of a drag in progress.
  ASSERT_EQ(s.shell->drag_start(), s.kA);

  const TransportPreview& preview = s.shell->transport_tool().preview(*s.shell->document(), Tool::rail, s.kA, s.kC,
                                                                      s.shell->transport_level(s.kA), false);
  ASSERT_FALSE(preview.ok) << preview.message;
  // The cells are copied, because preview is a reference into the tool, which may work it out
  // again when overlay_shapes asks.
  const std::vector<render::Point> cells = preview.cells;
  const std::vector<OverlayShape> shapes = s.shell->overlay_shapes();
  for (const render::Point c : cells) EXPECT_TRUE(marked(shapes, *s.shell, c, s.shell->working_level()));
  // Checked apart from the loop, which would pass without looking at anything if the preview had
  // no cells.
  EXPECT_TRUE(marked(shapes, *s.shell, s.kA, s.shell->working_level())) << "the start cell is red";
  EXPECT_FALSE(marked(shapes, *s.shell, s.kC, s.shell->working_level())) << "the pointer cell is not a preview cell";
  EXPECT_FALSE(any_brush(shapes)) << "nothing of a refused line shows as buildable";
  EXPECT_FALSE(s.shell->pointer_reason().empty());

  const std::size_t steps = s.shell->document()->history().cursor();
  button(s.gui, *s.shell, ImGuiMouseButton_Left, false);
  // The release tries the command, and the refusal shows in the status but leaves no step to undo.
  EXPECT_EQ(s.shell->document()->history().cursor(), steps);
  EXPECT_EQ(s.shell->status().rfind("Refused: ", 0), 0u) << s.shell->status();
}

TEST(ShellOverlays, RefusedStationShowsItsFootprintAndTheStartCellRed) {
  Scene s;
  s.shell->set_tool(Tool::station);
  s.shell->transport_tool().settings().station_type = 4;
  const Point cell{60, 60};
  s.shell->set_cursor(cell);
  // For a station start and end are the same cell, as with a click.
  const TransportPreview& preview = s.shell->transport_tool().preview(*s.shell->document(), Tool::station, cell, cell,
                                                                      s.shell->transport_level(cell), false);
  ASSERT_FALSE(preview.ok);
  const std::vector<render::Point> cells = preview.cells;
  // More than the start cell alone: the footprint must be known for a refused station too, or the
  // loop below would check hardly anything.
  ASSERT_GT(cells.size(), 1u) << "the refused station still has its footprint";
  const std::vector<OverlayShape> shapes = s.shell->overlay_shapes();
  for (const render::Point c : cells) EXPECT_TRUE(marked(shapes, *s.shell, c, s.shell->working_level()));
  EXPECT_TRUE(marked(shapes, *s.shell, cell, s.shell->working_level()));
  EXPECT_FALSE(any_brush(shapes));
}

TEST(ShellDock, UserArrangementStaysUntilTheWorkAreaChanges) {
  Gui gui;
  const auto shell = make_shell();
  gui.frame(*shell);
  gui.frame(*shell);
  ImGuiWindow* history = ImGui::FindWindowByName("History###history");
  ASSERT_NE(history, nullptr);
  // The shell's own layout has docked the window. Without this the drag could not show that it was
  // taken out.
  ASSERT_NE(history->DockNode, nullptr);
  // Drag the History tab onto the map: the window floats where the user left it.
  const std::vector<ImRect> tab = testkit::text_boxes("History");
  ASSERT_FALSE(tab.empty());
  const ImVec2 from = tab.front().GetCenter();
  move_to(gui, *shell, from);
  button(gui, *shell, ImGuiMouseButton_Left, true);
  // The pointer goes in eight equal steps of one frame each, and with i = 8 it is exactly at
  // (640,300). Moving over several frames lets ImGui see a drag and not a single jump.
  for (int i = 1; i <= 8; ++i)
    move_to(gui, *shell, ImVec2(from.x + (640.0f - from.x) * static_cast<float>(i) / 8.0f,
                                from.y + (300.0f - from.y) * static_cast<float>(i) / 8.0f));
  button(gui, *shell, ImGuiMouseButton_Left, false);
  gui.frame(*shell);
  ASSERT_EQ(history->DockNode, nullptr) << "undocked by the drag";
  // The position is copied, while history points to the live window, whose place later frames may
  // change.
  const ImVec2 left_at = history->Pos;
  // More frames with the same work area: the shell must not build its layout again on each of
  // them, or the window would jump back into its dock.
  for (int i = 0; i < 3; ++i) gui.frame(*shell);
  EXPECT_EQ(history->DockNode, nullptr);
  EXPECT_EQ(history->Pos.x, left_at.x);
  EXPECT_EQ(history->Pos.y, left_at.y);
  // A work area two points smaller builds the layout again: History is docked once more.
  ImGui::GetIO().DisplaySize = ImVec2(1278.0f, 800.0f);
  gui.frame(*shell);
  gui.frame(*shell);
  EXPECT_NE(history->DockNode, nullptr);
}

}  // namespace
}  // namespace vlk::editor_ui

// Editor scripts: parsing the JSON lines and running steps through a shell with a recording host.
#include <vlk/editor_ui/shell/script.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <vlk/editor/catalogue.hpp>
#include <vlk/editor_ui/shell/shell.hpp>
#include <vlk/testing/support.hpp>

#include "shell_kit.hpp"

namespace vlk::editor_ui {
namespace {

// Both calls return at once and only record, so a test can read afterwards how many frames a
// script asked for and which picture paths it named.
struct Host final : ScriptHost {
  void wait_frames(std::uint64_t n) override { waited += n; }
  // A window shot is refused while windows is false, and the refused path is not recorded. The
  // step then fails with "screenshot w.png cannot be taken here".
  bool shot(const std::filesystem::path& path, bool window) override {
    if (window && !windows) return false;
    shots.push_back(path);
    return true;
  }
  std::uint64_t waited = 0;
  bool windows = false;
  std::vector<std::filesystem::path> shots;
};

struct Steps {
  // Each Steps owns a shell with a new blank map and its own host, so nothing one table row does
  // can reach the next.
  Steps() : shell(std::make_unique<EditorShell>(shell_kit::resources(), EditorConfig{})) { shell->new_blank(1); }
  // Gives the empty string for a step that passed and the message otherwise. The JSON is parsed
  // here directly and not by parse_script, so the line number is fixed at 1.
  std::string step(const std::string& json) {
    return run_script_step(*shell, host, ScriptStep{1, save::Json::parse(json)});
  }
  std::unique_ptr<EditorShell> shell;
  Host host;
};

TEST(ScriptParse, CommentsAndBlankLinesGiveNoSteps) {
  std::string error;
  // The blank line holds spaces and a tab, and the last comment is indented and ends in a carriage
  // return: all of these must be stripped before a line is judged.
  const auto script = parse_script("# a comment\n\n   \t\n  # indented comment\r\n", error);
  ASSERT_TRUE(script.has_value()) << error;
  EXPECT_TRUE(script->steps.empty());
  // An empty text is a valid script without steps, not a failure.
  const auto empty = parse_script("", error);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->steps.empty());
}

TEST(ScriptParse, StepsKeepTheirFileLines) {
  std::string error;
  const auto script = parse_script("# first\n{\"do\":\"undo\"}\r\n\n  {\"cmd\":\"set_map_name\",\"name\":\"A\"}  \n", error);
  ASSERT_TRUE(script.has_value()) << error;
  ASSERT_EQ(script->steps.size(), 2u);
  EXPECT_EQ(script->steps[0].line, 2u);
  EXPECT_EQ(script->steps[1].line, 4u);
  EXPECT_EQ(script->steps[1].json.find("name")->as_string(), "A");
}

TEST(ScriptParse, BadLinesNameTheirNumber) {
  struct Case {
    std::string text;
    std::string error_start;
  };
  const std::vector<Case> cases = {
      {"{\"do\":\"undo\"}\n# fine\n{\"do\": }\n", "line 3: "},
      {"[1, 2]\n", "line 1: an object with \"do\" or \"cmd\" is expected"},
      {"\n{\"what\":1}\n", "line 2: an object with \"do\" or \"cmd\" is expected"},
      {"{\"do\":\"undo\"}\n{\"do\":\"frames\",\"n\":5,\"n\":7}\n", "line 2: JSON 1:22: member \"n\" is repeated"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_script(c.text, error).has_value()) << c.text;
    // A search from position 0 backwards can match only at the start, so this asks whether the
    // error begins with the text; an error left empty fails.
    EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << error;
  }
}

TEST(ScriptSteps, Messages) {
  struct Case {
    const char* json;
    std::string want;
  };
  // An empty text means that the step passes. Cells run from 0 to 127, so x = 128 is the first one
  // outside. With allow_refusal the steps that the editor turns down pass: nothing to undo, a key
  // without binding, an index without entry.
  const std::vector<Case> cases = {
      {R"({"do":"tool","name":"town"})", ""},
      {R"({"do":"tool","name":"tower"})", "unknown tool \"tower\""},
      {R"({"do":"tool"})", "field \"name\" is missing"},
      {R"({"do":"tool","name":3})", "field \"name\" has the wrong type"},
      {R"({"do":"wheel","delta":0})", "\"delta\" must be +1 (up) or -1 (down)"},
      {R"({"do":"click","x":128,"y":0})", "cell (128, 0) is outside the map"},
      {R"({"do":"click","x":1,"y":1,"button":"middle"})", "button must be left or right, got \"middle\""},
      {R"({"do":"drag","x":1,"y":1})", "field \"x2\" is missing"},
      {R"({"do":"key","key":"f1"})",
       "unknown key \"f1\" (a letter or digit, F1..F9, PageUp, PageDown, Escape, [ ])"},
      {R"({"do":"key","key":"F3"})", "key F3 has no binding"},
      {R"({"do":"key","key":"F3","allow_refusal":true})", ""},
      {R"({"do":"undo"})", "nothing to undo"},
      {R"({"do":"undo","allow_refusal":true})", ""},
      {R"({"do":"redo"})", "nothing to redo"},
      {R"({"do":"level"})", "field \"level\" is missing"},
      {R"({"do":"lang","lang":"fr"})", "lang must be de or en, got \"fr\""},
      {R"({"do":"panel","name":"Tools"})",
       "unknown panel \"Tools\" (tools, inspector, catalogue, validation, history)"},
      {R"({"do":"pick","list":"colour","index":0})",
       "unknown list \"colour\" (ground, stage, building, town, station, stop, slope, piece, project, direction)"},
      {R"({"do":"pick","list":"ground","index":999})", "list \"ground\" index 999: no such entry"},
      {R"({"do":"pick","list":"ground","index":999,"allow_refusal":true})", ""},
      {R"({"do":"brush","size":"big"})", "field \"size\" has the wrong type"},
      {R"({"do":"shot","file":"w.png","window":true})", "screenshot w.png cannot be taken here"},
      {R"({"do":"jump"})", "unknown step \"jump\""},
      {R"({"do":"save_as"})", "field \"folder\" is missing"},
      {R"({"do":"save_as","folder":""})", "field \"folder\" is empty: it names the folder to save into"},
      {R"({"cmd":"set_scenario_profile","slot":99,"allow_refusal":true})", ""},
  };
  for (const Case& c : cases) {
    // A fresh shell per row matters: "nothing to undo" holds only on a map without steps.
    Steps r;
    EXPECT_EQ(r.step(c.json), c.want) << c.json;
  }
}

// A save asked for by a key on a map without a folder saves nothing: the window opens the
// Save-as dialog for a name, as it does for a person, and the step fails, since no script answers
// the dialog; a step that allows refusals passes.
TEST(ScriptSteps, SaveThatNeedsANameFailsTheStepAndStillOpensTheDialog) {
  for (const bool allow : {false, true}) {
    SCOPED_TRACE(allow);
    Steps r;
    // A new map is not dirty. The rename makes it so, and the check at the end can then tell that
    // no save cleared the mark.
    ASSERT_EQ(r.step(R"({"cmd":"set_map_name","name":"NEW"})"), "");
    const std::string want = allow ? "" : "the save needs a name: the new map has no folder yet, Save as asks for one "
                                          "(a \"save_as\" step with a \"folder\" saves it)";
    // The closing brace comes with the suffix, since allow_refusal has to go inside the object.
    EXPECT_EQ(r.step(std::string(R"({"do":"key","key":"s","ctrl":true)") + (allow ? R"(,"allow_refusal":true})" : "}")),
              want);
    EXPECT_TRUE(r.shell->save_dialog_requested());
    // A save that lacks a name is counted apart from a save that failed: one of the first kind,
    // none of the second.
    EXPECT_EQ(r.shell->unnamed_saves(), 1u);
    EXPECT_EQ(r.shell->failed_saves(), 0u);
    EXPECT_TRUE(r.shell->document()->dirty()) << "nothing was saved";
  }
}

TEST(ScriptSteps, ToolBrushLevelAndFrames) {
  Steps r;
  // Scripts call this tool "town" although the enumerator is Tool::tower; the name "tower" is
  // refused as unknown.
  EXPECT_EQ(r.step(R"({"do":"tool","name":"town"})"), "");
  EXPECT_EQ(r.shell->tool(), Tool::tower);
  EXPECT_EQ(r.step(R"({"do":"brush","size":4})"), "");
  EXPECT_EQ(r.shell->brush(), 4);
  EXPECT_EQ(r.step(R"({"do":"level","level":5})"), "");
  EXPECT_EQ(r.shell->working_level(), 5);
  // An explicit null returns to the surface. Leaving the field out is an error instead, so a
  // forgotten level cannot reset the view.
  EXPECT_EQ(r.step(R"({"do":"level","level":null})"), "");
  EXPECT_EQ(r.shell->working_level(), std::nullopt);
  // Without "n" the step waits one frame.
  EXPECT_EQ(r.step(R"({"do":"frames"})"), "");
  EXPECT_EQ(r.host.waited, 1u);
  // A negative count waits for no frame. The host takes an unsigned number, in which -5 would
  // become a huge wait. The total stays 1, and the next 3 frames make it 4.
  EXPECT_EQ(r.step(R"({"do":"frames","n":-5})"), "");
  EXPECT_EQ(r.host.waited, 1u);
  EXPECT_EQ(r.step(R"({"do":"frames","n":3})"), "");
  EXPECT_EQ(r.host.waited, 4u);
  EXPECT_EQ(r.step(R"({"do":"shot","file":"m.png"})"), "");
  EXPECT_EQ(r.host.shots, std::vector<std::filesystem::path>{"m.png"});
}

TEST(ScriptSteps, WheelTurnsOneStepWhateverTheDelta) {
  Steps r;
  // Only the sign counts: -7 takes the zoom from 1 to 2, a single step, and +5 takes it back to 1.
  EXPECT_EQ(r.step(R"({"do":"wheel","delta":-7})"), "");
  EXPECT_EQ(r.shell->view().zoom(), 2);
  EXPECT_EQ(r.step(R"({"do":"wheel","delta":5})"), "");
  EXPECT_EQ(r.shell->view().zoom(), 1);
  // With Alt the wheel moves the working level, and the first step up from the surface gives level
  // 0.
  EXPECT_EQ(r.step(R"({"do":"wheel","delta":1,"alt":true})"), "");
  EXPECT_EQ(r.shell->working_level(), 0);
}

TEST(ScriptSteps, CommandStepRunsAsCommandAlsoWithDo) {
  Steps r;
  // "cmd" wins over "do": an undo on this new map would have answered "nothing to undo".
  EXPECT_EQ(r.step(R"({"cmd":"set_map_name","name":"SCRIPTED","do":"undo"})"), "");
  EXPECT_EQ(r.shell->document()->name(), "SCRIPTED");
  ASSERT_EQ(r.shell->document()->history().cursor(), 1u);
  EXPECT_EQ(r.shell->document()->history().steps()[0].label, "script set_map_name");
  // A refused command hands back the text of the status line, and neither it nor an unknown
  // command adds a step, so the cursor stays at 1.
  const std::string refused = r.step(R"({"cmd":"set_scenario_profile","slot":99})");
  EXPECT_FALSE(refused.empty());
  EXPECT_EQ(refused, r.shell->status());
  EXPECT_FALSE(r.step(R"({"cmd":"no_such_command"})").empty());
  EXPECT_EQ(r.shell->document()->history().cursor(), 1u);
}

TEST(ScriptSteps, ScenarioToolHasNoMapClick) {
  Steps r;
  EXPECT_EQ(r.step(R"({"do":"tool","name":"scenario"})"), "");
  EXPECT_EQ(r.step(R"({"do":"click","x":3,"y":3})"), "the scenario tool has no map click");
  // The missing map click counts as a refusal, so a step that allows refusals passes.
  EXPECT_EQ(r.step(R"({"do":"click","x":3,"y":3,"allow_refusal":true})"), "");
}

TEST(ScriptSteps, GroundDragPaintsTheLineInOneStroke) {
  Steps r;
  EXPECT_EQ(r.step(R"({"do":"tool","name":"ground"})"), "");
  EXPECT_EQ(r.step(R"({"do":"pick","list":"ground","index":1})"), "");
  // The byte expected in the painted cells belongs to this surface, so the pick has to be right
  // before the drag means anything.
  ASSERT_EQ(r.shell->catalogue().ground_surface(), editor::Surface::field);
  // Reads the map at the moment of the call, so it serves for the cells after the drag as well.
  const auto before = [&](int x, int y) { return editor::cell_stack(r.shell->document()->map(), x, y); };
  const editor::Stack untouched = before(12, 10);
  EXPECT_EQ(r.step(R"({"do":"drag","x":10,"y":10,"x2":13,"y2":11})"), "");
  const editor::History& h = r.shell->document()->history();
  ASSERT_EQ(h.cursor(), 1u);
  EXPECT_EQ(h.steps()[0].label, "paint");
  // From (10,10) to (13,11) the line takes one cell per column and changes row between x = 11 and
  // x = 12. Cell (12,10) is inside the rectangle but off the line, so it must stay as it was.
  for (const render::Point c : {render::Point{10, 10}, render::Point{11, 10}, render::Point{12, 11},
                                render::Point{13, 11}})
    EXPECT_EQ(before(c.x, c.y)[3], 0xB3) << c.x << "," << c.y;
  EXPECT_EQ(before(12, 10), untouched);
  EXPECT_EQ(r.step(R"({"do":"drag","x":10,"y":10,"x2":13,"y2":11,"ctrl":true})"),
            "a drag with this tool needs a brush choice and the left button");
}

TEST(ScriptExpect, Messages) {
  struct Case {
    const char* json;
    std::string want;
  };
  // The first row states the values of a fresh shell and shows that one step can check several
  // fields. The last row shows that allow_refusal does not excuse a field of the wrong type.
  const std::vector<Case> cases = {
      {R"({"do":"expect","tool":"select","brush":1,"dirty":false,"zoom":1,"level":null,"help":false})", ""},
      {R"({"do":"expect","tool":"rail"})", "expected tool rail, the current tool is select"},
      {R"({"do":"expect","tool":"tower"})", "expected tool tower, the current tool is select"},
      {R"({"do":"expect","brush":3})", "expected brush 3, it is 1"},
      {R"({"do":"expect","dirty":true})", "expected dirty=true, it is false"},
      {R"({"do":"expect","zoom":2})", "expected zoom 2, it is 1"},
      {R"({"do":"expect","level":4})", "expected working level 4, it is surface"},
      {R"({"do":"expect","help":true})", "expected help open=true, it is false"},
      {R"({"do":"expect","tooltip":"rail","contains":"Rail"})", ""},
      {R"({"do":"expect","tooltip":"rail","contains":"Boats"})", "the tooltip of rail is \""},
      {R"({"do":"expect","tooltip":"tower"})", "unknown tool \"tower\" for the tooltip"},
      {R"({"do":"expect","status":"Saved"})", "expected status containing \"Saved\", it is \""},
      {R"({"do":"expect","brush":"one"})", "field \"brush\" has the wrong type"},
      {R"({"do":"expect","brush":"one","allow_refusal":true})", "field \"brush\" has the wrong type"},
  };
  for (const Case& c : cases) {
    Steps r;
    const std::string got = r.step(c.json);
    // Some texts end before a part that may vary, so only the beginning is compared. For an empty
    // text the whole answer is taken: cut to length 0, any message would look like a pass.
    EXPECT_EQ(got.substr(0, c.want.empty() ? std::string::npos : c.want.size()), c.want) << c.json;
  }
}

}  // namespace
}  // namespace vlk::editor_ui

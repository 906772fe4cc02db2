// The game-script runner against the game application on the fixture game: steps run through a
// host that records the injected events with the frame they came in, the checks and queries read
// the running game, and day waits count the game's date changes.
#include <vlk/app/game_script.hpp>

#include <gtest/gtest.h>

#include <thread>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/game_script_host.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/core/log.hpp>
#include <vlk/render/picking.hpp>
#include <vlk/render/zoom.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/transport/network.hpp>

#include "game_kit.hpp"
#include "save_kit.hpp"
#include "game_script/script_game.hpp"

namespace vlk::app {
namespace {

using State = GameScriptRunner::State;

// The map screen of a new game on the fixture map, with its first frame drawn (which lays out
// the map views).
struct GameDriver : game_kit::GameDriver {
  // The base constructor draws its one frame on the title screen and then starts the game, so this
  // is the first frame with the map screen up. The cell tests read view rectangles and viewports
  // right after construction and rely on it.
  GameDriver() { d.frame(); }
};

// A 640 x 480 canvas shown at twice its size at the window's corner: canvas pixel x is window
// pixel 2x + 1 (the middle of its 2 x 2 area).
PointerMapping doubled_mapping() {
  // Canvas size, window area and scale must agree: 640 x 2 = 1280 and 480 x 2 = 960. The expected
  // events below are worked out from this, for example canvas (10, 20) becomes window (21, 41).
  PointerMapping m;
  m.where.logical = {640, 480};
  m.where.dest = {0, 0, 1280, 960};
  m.where.scale = 2;
  return m;
}

// An event together with the host's frame number at the moment of injection, so that a test can
// tell a press and a release in one frame from a pair spread over two.
struct Injected {
  int frame = 0;
  platform::Event event;
};

// The host passes nothing on: injected events end in a list and do not reach the application. What
// a script changes in the game in these tests comes from steps that the runner carries out on the
// application itself, such as speed, open_window, save and load.
class RecordingHost final : public GameScriptHost {
 public:
  void inject(const platform::Event& event) override { events.push_back({frame, event}); }
  PointerMapping mapping() const override { return map; }
  // Notes the request and writes no picture. The returned text is the step's failure, so the empty
  // default of `shot_error` lets a shot step pass.
  std::string shot(const std::filesystem::path& path, bool window) override {
    shots.emplace_back(path.string(), window);
    return shot_error;
  }

  // Set by Play::run before it pumps. Tests that drive the runner by hand leave it at 0.
  int frame = 0;
  PointerMapping map = doubled_mapping();
  std::vector<Injected> events;
  std::vector<std::pair<std::string, bool>> shots;
  // A test sets this before it runs the script to make the shot step fail with that text.
  std::string shot_error;
};

// Parses a script under the name "s.jsonl", the prefix of the runner's errors ("s.jsonl:2: ...").
// A parse error marks the test as failed but does not stop it: the caller goes on with a script
// that has no steps.
GameScript script_of(const std::string& text) {
  std::string error;
  std::optional<GameScript> script = parse_game_script(text, "s.jsonl", error);
  if (!script) ADD_FAILURE() << error;
  return script ? std::move(*script) : GameScript{};
}

// A runner over the driver's application that plays frames as the frame loop does: pump, the
// application's frame, frame_done.
struct Play {
  // The runner is given the driver's application and this object's host, so `host` has to stay
  // declared before `runner`: members are built in the order of their declaration, not of this
  // list.
  Play(fixtures::AppDriver& driver, const std::string& text)
      : d(driver), runner(script_of(text), driver.app(), host) {}

  // Frames until the script ends (at most `limit`); returns the frames that ran.
  int run(int limit = 2000) {
    int frames = 0;
    while (frames < limit) {
      // Set before pump(), so that events injected by that pump carry the number of the frame
      // about to be drawn.
      host.frame = frames;
      // The pump that finds the script over draws no frame and is not counted. A script whose
      // steps take no time, or one that fails on its first step, therefore returns 0.
      if (runner.pump() != State::running) break;
      d.frame();
      runner.frame_done();
      ++frames;
    }
    // Equals `limit` when the script was cut off while still running, which is why the tests look
    // at the runner's state or error as well.
    return frames;
  }

  fixtures::AppDriver& d;
  RecordingHost host;
  GameScriptRunner runner;
};

// A driver on the title screen, one frame drawn.
struct TitleDriver {
  // No game is started here, so session-dependent steps can be shown to fail. The canvas is the
  // 640 x 480 that the recording host's mapping assumes.
  TitleDriver() : d(game_kit::quiet_settings(), {640, 480}, game_kit::with_maps()) { d.frame(); }
  fixtures::AppDriver d;
};

// Writes a key event as "scancode down|up modifiers". The modifiers are a sum of bits; in the
// cases below Shift is 1, Ctrl 2 and Alt 4, so Ctrl with Shift reads 3.
std::string key_text(const platform::Event& e) {
  const auto* k = std::get_if<platform::KeyEvent>(&e);
  if (k == nullptr) return "not a key";
  return std::to_string(k->scancode) + (k->down ? " down " : " up ") + std::to_string(k->mods);
}

// Writes a pointer event as text, with fractions of window coordinates cut off by the casts.
// Whatever is no pointer event goes on to key_text, so one expected list can mix modifier keys
// with mouse events.
std::string pointer_text(const platform::Event& e) {
  if (const auto* m = std::get_if<platform::MouseMotionEvent>(&e)) {
    return "move " + std::to_string(static_cast<int>(m->x)) + "," + std::to_string(static_cast<int>(m->y));
  }
  if (const auto* b = std::get_if<platform::MouseButtonEvent>(&e)) {
    return std::string(b->down ? "down " : "up ") + std::to_string(static_cast<int>(b->button)) + " " +
           std::to_string(static_cast<int>(b->x)) + "," + std::to_string(static_cast<int>(b->y));
  }
  if (const auto* w = std::get_if<platform::MouseWheelEvent>(&e)) {
    return "wheel " + std::to_string(static_cast<int>(w->dx)) + "," + std::to_string(static_cast<int>(w->dy)) + " at " +
           std::to_string(static_cast<int>(w->x)) + "," + std::to_string(static_cast<int>(w->y));
  }
  return key_text(e);
}

// A blank line and a comment line give no steps. The first pump already reports the end, no frame
// is needed, and the closing log line counts 0 steps.
TEST(GameScriptRunner, ScriptWithoutStepsEndsAtOnce) {
  TitleDriver t;
  // Created before the runner, so that a line logged at any point of its life is captured.
  const testing::LogCapture log;
  Play play(t.d, "\n# nothing\n");
  EXPECT_EQ(play.runner.pump(), State::done);
  EXPECT_EQ(play.runner.state(), State::done);
  EXPECT_EQ(log.count("s.jsonl: all 0 steps ran"), 1u);
}

// Each step alone on a running game: the failure text (empty: the step passes) and, for steps
// that pass, the frames until the script is done.
TEST(GameScriptRunner, StepFieldsFailWithFileLineAndText) {
  // Where a step has several faults, its row also fixes which one is reported. With "name":7 and
  // "action":3 it is the name; with the unknown fields "b" and "a" it is "b", the first in the
  // text and not in the alphabet; a click_cell with canvas pixels is told so before its wrong
  // button or its unknown field is mentioned.
  const struct {
    const char* step;
    std::string error;
    // Compared for passing steps only; the 0 in the failing rows is a filler. A step skipped for
    // its canvas size passes with 0 frames, whereas the same step for 640x480 takes its 2.
    int frames;
  } cases[] = {
      {R"({"do":"jump"})",
       "unknown step \"jump\" (key, type, click, drag, move, click_cell, drag_cells, move_cell, wheel, frames, wait_days, "
       "wait_log, speed, press, open_window, shot, save, load, mark, query, expect)",
       0},
      {R"({"do":"Key","name":"a"})",
       "unknown step \"Key\" (key, type, click, drag, move, click_cell, drag_cells, move_cell, "
       "wheel, frames, wait_days, wait_log, speed, press, open_window, shot, save, load, mark, "
       "query, expect)",
       0},
      {R"({"do":"key","name":"F5"})", "", 2},
      {R"({"do":"key","name":"f13"})", "unknown key \"f13\"", 0},
      {R"({"do":"key","name":"f0"})", "unknown key \"f0\"", 0},
      {R"({"do":"key","name":"+"})", "unknown key \"+\"", 0},
      {R"({"do":"key","name":"a","action":"hold"})", "unknown action \"hold\" (tap, down, up)", 0},
      {R"({"do":"key","name":"a","mods":["Ctrl"]})", "unknown modifier \"Ctrl\" (ctrl, shift, alt)", 0},
      {R"({"do":"key"})", "field \"name\" is missing", 0},
      {R"({"do":"key","name":7,"action":3})", "field \"name\" has the wrong type", 0},
      {R"({"do":"click","x":10})", "give \"x\" and \"y\", or \"cell_x\" and \"cell_y\"", 0},
      {R"({"do":"click","cell_x":3})", "give both \"cell_x\" and \"cell_y\"", 0},
      {R"({"do":"click","x":1,"y":2,"cell_x":3,"cell_y":4})", "give \"x\" and \"y\", or \"cell_x\" and \"cell_y\"", 0},
      {R"({"do":"click","button":"left"})", "a position is missing (\"x\"/\"y\" or \"cell_x\"/\"cell_y\")", 0},
      {R"({"do":"click","x":1,"y":2,"button":"side"})", "unknown button \"side\" (left, right, middle)", 0},
      {R"({"do":"drag","x":1,"y":2})", "the drag end is missing (\"to_x\"/\"to_y\" or \"to_cell_x\"/\"to_cell_y\")", 0},
      {R"({"do":"drag","x":1,"y":2,"to_x":3,"to_y":4,"steps":0})", "\"steps\" must be 1..1000", 0},
      {R"({"do":"click_cell","x":1,"y":2,"button":7,"bogus":1})",
       "this step takes map cells (\"cell_x\", \"cell_y\"), not canvas pixels", 0},
      {R"({"do":"frames","n":2.5})", "field \"n\" must be a whole number, not 2.5", 0},
      {R"({"do":"speed","value":4.5e1})", "field \"value\" must be a whole number, not 4.5e1", 0},
      {R"({"do":"click","x":4294967401,"y":10})", "field \"x\" is out of range: 4294967401", 0},
      {R"({"do":"frames","n":"3"})", "field \"n\" has the wrong type", 0},
      {R"({"do":"frames","n":10000001})", "\"n\" must be 0..10000000", 0},
      {R"({"do":"mark","n":1})", "unknown field \"n\"", 0},
      {R"({"do":"mark","b":1,"a":2})", "unknown field \"b\"", 0},
      {R"({"do":"speed","value":100})", "\"value\" must be 0..99", 0},
      {R"({"do":"press","code":0})", "\"code\" must be an event code 1..65535", 0},
      {R"({"do":"save","slot":41})", "\"slot\" must be 1..40", 0},
      {R"({"do":"wait_days","n":-1})", "\"n\" must be 0..100000", 0},
      {R"({"do":"wait_log","text":""})", "wait_log: \"text\" must not be empty", 0},
      {R"({"do":"wait_log","text":"x","n":1})", "unknown field \"n\"", 0},
      {R"({"do":"open_window","name":"no_such\u001b[window"})", "window \"no_such\x1b[window\" cannot be opened", 0},
      {R"({"do":"query","of":"nothing"})", "\"of\" is camera, cell, vehicle or pieces, not \"nothing\"", 0},
      // A step for another canvas than the host's 640x480 is skipped, one for this canvas runs.
      {R"({"do":"frames","n":2,"canvas":"640x480"})", "", 2},
      {R"({"do":"frames","n":2,"canvas":"1280x800"})", "", 0},
      {R"({"do":"click","x":1,"y":2,"canvas":"960x540"})", "", 0},
      {R"({"do":"frames","n":2,"canvas":"640X480"})", "field \"canvas\" must be a size such as \"1280x800\"", 0},
      {R"({"do":"frames","n":2,"canvas":"640x"})", "field \"canvas\" must be a size such as \"1280x800\"", 0},
      {R"({"do":"frames","n":2,"canvas":640})", "field \"canvas\" must be a size such as \"1280x800\"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    // A new game for each row, so that a step that passes cannot change what a later row meets.
    GameDriver g;
    ASSERT_TRUE(g.started);
    // Starts after the game is up, so the count below covers the script's run and not the start of
    // the game.
    const testing::LogCapture log;
    Play play(g.d, std::string("# one step\n") + c.step + "\n");
    const int frames = play.run();
    if (c.error.empty()) {
      EXPECT_EQ(play.runner.state(), State::done) << play.runner.error();
      EXPECT_EQ(frames, c.frames);
      continue;
    }
    EXPECT_EQ(play.runner.state(), State::failed);
    const std::string full = "s.jsonl:2: " + c.error;
    EXPECT_EQ(play.runner.error(), full);
    // The log gets the text with the script's control bytes escaped.
    EXPECT_EQ(log.count(log::untrusted(full, 4096)), 1u);
    // A step has to be checked in full before its first event goes out. Otherwise a click with a
    // bad field could leave the pointer moved or a modifier held down.
    EXPECT_TRUE(play.host.events.empty()) << "a failing step injects nothing";
  }
}

// Key names ignore case and a leading zero in the number of a function key. Step names and
// modifier names are stricter: the table above refuses "Key" and "Ctrl".
TEST(GameScriptRunner, KeyNamesOfOneKeyInjectTheSameEvents) {
  std::vector<std::string> seen;
  for (const char* name : {"F5", "f5", "f05"}) {
    GameDriver g;
    Play play(g.d, std::string(R"({"do":"key","name":")") + name + "\"}");
    play.run();
    // A tap is one press and one release. The size is asserted because both entries are read by
    // index below.
    ASSERT_EQ(play.host.events.size(), 2u);
    seen.push_back(key_text(play.host.events[0].event) + "/" + key_text(play.host.events[1].event));
  }
  EXPECT_EQ(seen, std::vector<std::string>(3, "62 down 0/62 up 0"));
}

// Both presses of modifiers and the key's own press fall into frame 0, all releases into frame 1,
// so the application gets one drawn frame with the whole combination held.
TEST(GameScriptRunner, KeyWithModifiersPressesAndReleasesThemAroundIt) {
  GameDriver g;
  Play play(g.d, R"({"do":"key","name":"s","mods":["ctrl","shift"]})");
  EXPECT_EQ(play.run(), 2);
  std::vector<std::string> got;
  for (const Injected& i : play.host.events) got.push_back(std::to_string(i.frame) + ": " + key_text(i.event));
  // An event carries the modifier state that holds after it: Ctrl down gives 2, Shift down 2 + 1 =
  // 3. The releases run in reverse order, so Shift up leaves 2 and Ctrl up leaves 0.
  EXPECT_EQ(got, (std::vector<std::string>{"0: 224 down 2", "0: 225 down 3", "0: 22 down 3", "1: 22 up 3",
                                           "1: 225 up 2", "1: 224 up 0"}));
}

// "type" types as a keyboard does: a capital's key with Shift held, each character's text in the
// frame its key went down, a character without a key of its own as text only.
TEST(GameScriptRunner, TypeSendsKeysWithShiftAndTheirText) {
  GameDriver g;
  // The doubled backslash hands the JSON escape to the script parser, which turns it into one
  // character; the event carries its two UTF-8 bytes, c3 a4.
  Play play(g.d, "{\"do\":\"type\",\"text\":\"Ab \\u00e4\"}");
  // Four characters take a frame each, and one more frame ends the step even though the last
  // character has no key to release: 4 + 1 = 5.
  EXPECT_EQ(play.run(), 5);
  std::vector<std::string> got;
  for (const Injected& i : play.host.events) {
    const auto* text = std::get_if<platform::TextInputEvent>(&i.event);
    got.push_back(std::to_string(i.frame) + ": " + (text != nullptr ? "text " + text->text : key_text(i.event)));
  }
  // A key is released in the frame in which the next character goes down, and its release comes
  // first. In frame 1 the "a" key and Shift go up before "b" goes down; in the other order "b"
  // would arrive with Shift still held.
  EXPECT_EQ(got, (std::vector<std::string>{"0: 225 down 1", "0: 4 down 1", "0: text A", "1: 4 up 1", "1: 225 up 0",
                                           "1: 5 down 0", "1: text b", "2: 5 up 0", "2: 44 down 0", "2: text  ",
                                           "3: 44 up 0", "3: text \xc3\xa4"}));
}

TEST(GameScriptRunner, StepsTakeTheirFramesAndInjectTheirEvents) {
  // A drag takes its steps plus three frames: move to the start, press, the moves, release.
  // Without "steps" there are four moves. The points between are reckoned in window pixels with
  // whole-number division: from 101 to 21 in 3 steps the first is 101 - 80 / 3 = 101 - 26 = 75 and
  // the second 101 - 160 / 3 = 101 - 53 = 48. A wheel step without a position goes to the middle
  // of the canvas, (320, 240), which is window (641, 481).
  const struct {
    const char* script;
    int frames;
    // The exact events in their order, empty for steps that send none. Frame numbers are left out
    // here; the key and type tests above check those.
    std::vector<std::string> events;
  } cases[] = {
      {R"({"do":"key","name":"a","action":"down"})", 1, {"4 down 0"}},
      {R"({"do":"key","name":"a","action":"up","mods":["alt"]})", 1, {"4 up 4"}},
      {R"({"do":"click","x":10,"y":20,"button":"right"})", 3, {"move 21,41", "down 3 21,41", "up 3 21,41"}},
      {R"({"do":"move","x":639,"y":479})", 1, {"move 1279,959"}},
      {R"({"do":"drag","x":10,"y":20,"to_x":50,"to_y":60,"steps":1})",
       4,
       {"move 21,41", "down 1 21,41", "move 101,121", "up 1 101,121"}},
      {R"({"do":"drag","x":10,"y":20,"to_x":50,"to_y":60})",
       7,
       {"move 21,41", "down 1 21,41", "move 41,61", "move 61,81", "move 81,101", "move 101,121", "up 1 101,121"}},
      {R"({"do":"drag","x":50,"y":60,"to_x":10,"to_y":20,"steps":3,"button":"middle"})",
       6,
       {"move 101,121", "down 2 101,121", "move 75,95", "move 48,68", "move 21,41", "up 2 21,41"}},
      {R"({"do":"wheel","dy":-2})", 2, {"move 641,481", "wheel 0,-2 at 641,481"}},
      {R"({"do":"wheel","x":3,"y":4,"dx":1,"mods":["shift"]})",
       2,
       {"225 down 1", "move 7,9", "wheel 1,0 at 7,9", "225 up 0"}},
      {R"({"do":"frames","n":5})", 5, {}},
      {R"({"do":"frames","n":0})", 0, {}},
      {R"({"do":"press","code":500})", 1, {}},
      {R"({"do":"open_window","name":"tool_rail"})", 1, {}},
      {"{\"do\":\"save\",\"slot\":1}\n{\"do\":\"load\",\"slot\":1}", 2, {}},
      {R"({"do":"speed","value":10})", 0, {}},
      {R"({"do":"shot","file":"a.png"})", 0, {}},
      {R"({"do":"mark"})", 0, {}},
      {R"({"do":"query","of":"camera"})", 0, {}},
      {R"({"do":"expect","screen":"map"})", 0, {}},
      {"{\"do\":\"frames\",\"n\":0}\n{\"do\":\"expect\"}\n{\"do\":\"mark\"}", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    GameDriver g;
    ASSERT_TRUE(g.started);
    Play play(g.d, c.script);
    EXPECT_EQ(play.run(), c.frames);
    EXPECT_EQ(play.runner.state(), State::done) << play.runner.error();
    std::vector<std::string> got;
    for (const Injected& i : play.host.events) got.push_back(pointer_text(i.event));
    // Compared as a whole list, so an extra event fails too. This also shows that press,
    // open_window, save and load work without any injected input.
    EXPECT_EQ(got, c.events);
  }
}

// A script's load step of a slot being written waits for the write in place: when it lands the
// game runs from what the slot holds; when it fails the step fails naming that failure (a script
// cannot answer the question a player gets) and the game stays. A load of an empty slot fails.
TEST(GameScriptRunner, LoadStepWaitsForTheSlotsWriteAndFailsNamingAFailedOne) {
  // The loop takes the failing write first on purpose: slot 3 then still holds "ALT", the older
  // save that the step must refuse to load. The write that lands comes second and replaces it.
  GameDriver g;
  ASSERT_TRUE(g.started);
  // Puts a finished save into the slot. Without it the failing pass would meet an empty slot,
  // which is a different error.
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(3, "ALT")));
  for (const bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "the write fails" : "the write lands");
    g.d.frames(3);
    // Has to exist before save_slot below, so that the write is caught and still under way when
    // the script reaches its load step.
    save_kit::WriterHold hold(g.app());
    if (fails) hold.fail("SAV03");
    ASSERT_TRUE(g.app().save_slot(3, "NEU"));
    ASSERT_TRUE(hold.wait_held());
    const GameSession* running = &g.session();
    // The load step waits in place and so blocks this thread inside play.run(); the release has to
    // come from another one. Put no ASSERT between here and the join: it would return early, and
    // destroying a thread that was not joined ends the program.
    std::thread release([&] { hold.release(); });
    Play play(g.d, R"({"do":"load","slot":3})");
    play.run();
    release.join();
    // The result is an optional, and an empty one equals neither true nor false. The comparison
    // therefore also demands that a write has finished.
    EXPECT_EQ(g.app().last_save_landed(), !fails);
    if (fails) {
      EXPECT_EQ(play.runner.state(), State::failed);
      EXPECT_NE(play.runner.error().find("load of slot 3 failed: the save into slot 3 failed (the test's disk refuses "
                                         "SAV03), so it holds the older save"),
                std::string::npos)
          << play.runner.error();
      // The address of the session tells whether the game was replaced: a refused load has to
      // leave the very same object running.
      EXPECT_EQ(&g.session(), running) << "the older save replaced the game without a word";
    } else {
      EXPECT_EQ(play.runner.state(), State::done) << play.runner.error();
      EXPECT_NE(&g.session(), running) << "the step passed without a load";
    }
  }
  // Slot 9 was not written in this test, so there is no write to wait for and the step fails on
  // the empty slot itself.
  Play empty(g.d, R"({"do":"load","slot":9})");
  empty.run();
  EXPECT_EQ(empty.runner.state(), State::failed);
  EXPECT_NE(empty.runner.error().find("load of slot 9 failed"), std::string::npos) << empty.runner.error();
}

// These steps act on the application and not through injected input. The expect step in the middle
// of the script reads what the steps before it have done, so the order of the lines matters.
TEST(GameScriptRunner, ControlStepsActOnTheGame) {
  GameDriver g;
  Play play(g.d,
            "{\"do\":\"speed\",\"value\":90}\n"
            "{\"do\":\"open_window\",\"name\":\"tool_rail\"}\n"
            "{\"do\":\"expect\",\"speed\":80,\"window\":\"tool_rail\"}\n"
            "{\"do\":\"shot\",\"file\":\"w.png\",\"window\":true}\n"
            "{\"do\":\"save\",\"slot\":2}\n");
  play.run();
  EXPECT_EQ(play.runner.state(), State::done) << play.runner.error();
  // The step accepts 0..99, but the application settles on its own value: 90 is asked for and 80
  // is held, which the script's expect step sees as well.
  EXPECT_EQ(g.app().settings().speed, 80);
  EXPECT_EQ(play.host.shots, (std::vector<std::pair<std::string, bool>>{{"w.png", true}}));
  // There is no finish_saves before this check, so the file has to be on the disk by the time the
  // script is over.
  EXPECT_TRUE(std::filesystem::exists(g.d.kit().config().dirs.slot_folder(2) / "AV.DAT"));
}

// In each block the step fails for a reason that comes from outside the script: the host's answer,
// an empty slot, or no running game.
TEST(GameScriptRunner, FailingShotAndSlotStepsFailTheScript) {
  {
    GameDriver g;
    Play play(g.d, R"({"do":"shot","file":"x.png"})");
    // Set between building the player and running it, which is early enough because steps are
    // carried out by pump() and not by the constructor.
    play.host.shot_error = "cannot write x.png";
    play.run();
    EXPECT_EQ(play.runner.error(), "s.jsonl:1: cannot write x.png");
  }
  {
    GameDriver g;
    Play play(g.d, R"({"do":"load","slot":9})");
    play.run();
    EXPECT_EQ(play.runner.error(), "s.jsonl:1: load of slot 9 failed: slot 9 is empty");
  }
  {
    // On the title screen there is no game to save.
    TitleDriver t;
    Play play(t.d, R"({"do":"save","slot":1})");
    play.run();
    EXPECT_EQ(play.runner.error(), "s.jsonl:1: save of slot 1 failed (see the log)");
  }
}

TEST(GameScriptToWindow, ConvertsThePixelsOfTheCanvasOnly) {
  // A 640x480 picture in the middle of a 1280x800 canvas, shown over the whole 1280x800 window.
  PointerMapping focus = doubled_mapping();
  // The picture is centred: (1280 - 640) / 2 = 320 and (800 - 480) / 2 = 160. Its last pixel is
  // (959, 639), one before 320 + 640 and 160 + 480. With a focus view up this area sets the
  // limits, so (640, 400) is valid although it lies outside the 640 x 480 of the plain mapping.
  focus.focus_view = render::FocusView{{320, 160, 640, 480}, {4, 3}};
  focus.focus = render::focus_presentation({1280, 800}, *focus.focus_view);
  PointerMapping empty = doubled_mapping();
  // A window area without width has nothing to convert into and must give an error instead of a
  // point.
  empty.where.dest.w = 0;
  PointerMapping offset = doubled_mapping();
  // The area has the canvas's own size here while `scale` keeps its 2. The expected point (105,
  // 56) follows from the area alone: the middle of pixel 5 is 100 + 5.5, cut to 105.
  offset.where.dest = {100, 50, 640, 480};
  const struct {
    const char* label;
    PointerMapping mapping;
    render::Point pixel;
    game_script::WindowPoint point;
    std::string error;
  } cases[] = {
      {"last column", doubled_mapping(), {639, 479}, {1279, 959}, ""},
      {"first pixel", doubled_mapping(), {0, 0}, {1, 1}, ""},
      {"offset 1:1", offset, {5, 6}, {105, 56}, ""},
      {"at the width", doubled_mapping(), {640, 0}, {}, "canvas pixel (640, 0) is outside the 640x480 canvas"},
      {"above", doubled_mapping(), {0, -1}, {}, "canvas pixel (0, -1) is outside the 640x480 canvas"},
      {"left of a focus view", focus, {319, 200}, {},
       "a full-screen picture or video is up and canvas pixel (319, 200) lies outside its area 640x480 at (320, 160)"},
      {"below a focus view", focus, {400, 640}, {},
       "a full-screen picture or video is up and canvas pixel (400, 640) lies outside its area 640x480 at (320, 160)"},
      {"no area", empty, {1, 1}, {}, "the window has no canvas area"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    game_script::WindowPoint out;
    EXPECT_EQ(game_script::to_window(c.mapping, c.pixel, out), c.error);
    // The point is compared only after a success; the test makes no demand on what `out` holds
    // after an error.
    if (c.error.empty()) {
      EXPECT_EQ(out, c.point);
    }
  }
  // Inside a focus view a canvas pixel goes to the window point that the pointer maps back to it.
  for (const render::Point pixel : {render::Point{320, 160}, render::Point{640, 400}, render::Point{959, 639}}) {
    game_script::WindowPoint out;
    ASSERT_EQ(game_script::to_window(focus, pixel, out), "");
    // Sends the window point back through the pointer's own conversion, so the two directions are
    // held together without fixed window numbers. The first, a middle and the last pixel of the
    // area are tried.
    EXPECT_EQ(render::focus_to_canvas(focus.focus, *focus.focus_view, {out.x, out.y}), pixel)
        << pixel.x << "," << pixel.y;
  }
  // A step whose pixel is not on the canvas fails before it injects anything.
  GameDriver g;
  // The Ctrl modifier makes the check sharper: if it were pressed before the position was
  // converted, the failed step would leave a key event behind.
  Play play(g.d, R"({"do":"click","x":640,"y":3,"mods":["ctrl"]})");
  play.run();
  EXPECT_EQ(play.runner.error(), "s.jsonl:1: canvas pixel (640, 3) is outside the 640x480 canvas");
  EXPECT_TRUE(play.host.events.empty());
}

// Checks the conversion from cell to pixel against render::pick_cell, which goes the other way.
// With no level given, the pixel has to lie on the cell as the ground's height places it, since
// picking uses the height map.
TEST(GameScriptCells, CellCentreLiesOnThatCellInItsView) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  // Read once: no frame is drawn in the loops, so the camera stays where it is for all cells.
  const render::MapViewport viewport = g.app().map_window_viewport(0);
  const render::Rect r = g.app().map_window_rect(0);
  int inside = 0;
  // Every third column and row gives 43 x 43 = 1849 cells spread over the map.
  for (int y = 0; y < 128; y += 3) {
    for (int x = 0; x < 128; x += 3) {
      render::Point pixel;
      bool visible = false;
      // With a `visible` pointer a cell outside the view is no error: the call succeeds and the
      // flag tells.
      ASSERT_EQ(game_script::cell_to_canvas(g.app(), x, y, std::nullopt, 0, pixel, &visible), "");
      render::Point strict;
      // Without that pointer the same cell is an error that names the view and its camera. For a
      // visible cell both forms must give the same pixel.
      const std::string error = game_script::cell_to_canvas(g.app(), x, y, std::nullopt, 0, strict, nullptr);
      if (!visible) {
        EXPECT_EQ(error, fmt::format("cell ({}, {}) is not in view 0 (camera {}, {})", x, y, viewport.cell_x,
                                     viewport.cell_y));
        continue;
      }
      ++inside;
      EXPECT_EQ(error, "");
      EXPECT_EQ(strict, pixel);
      // The right and bottom edges are excluded: x runs from r.x to r.x + r.w - 1.
      EXPECT_TRUE(pixel.x >= r.x && pixel.x < r.x + r.w && pixel.y >= r.y && pixel.y < r.y + r.h);
      const std::optional<render::Pick> pick =
          render::pick_cell(viewport, g.session().network()->map.mh, pixel, std::nullopt);
      ASSERT_TRUE(pick.has_value());
      EXPECT_EQ(pick->cell, (render::Point{x, y}));
    }
  }
  // Keeps the loop from passing for nothing: a conversion that called every cell invisible would
  // skip all the checks on pixels.
  EXPECT_GT(inside, 10);
}

// A cell drawn on the canvas but outside its map view: a drag may end there, a click may not.
TEST(GameScriptCells, DragMayEndOutsideTheViewAClickMayNot) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  std::optional<render::Point> inside;
  std::optional<render::Point> outside;
  render::Point outside_pixel;
  // Walks the map row by row until one cell of each kind is found; i = 300 is x = 300 % 128 = 44,
  // y = 300 / 128 = 2.
  for (int i = 0; i < 128 * 128 && !(inside && outside); ++i) {
    const int x = i % 128;
    const int y = i / 128;
    render::Point pixel;
    bool visible = false;
    // Level 3 has to match the "level":3 in the two scripts below. At another level the same cell
    // has another pixel, and the expected release point would be wrong.
    ASSERT_EQ(game_script::cell_to_canvas(g.app(), x, y, 3, 0, pixel, &visible), "");
    if (visible && !inside) inside = render::Point{x, y};
    const bool on_canvas = pixel.x >= 0 && pixel.x < 640 && pixel.y >= 0 && pixel.y < 480;
    // The cell wanted here lies outside the map view but still on the 640 x 480 canvas. A pixel
    // off the canvas would fail in the conversion to the window, whatever the rule for drags.
    if (!visible && on_canvas && !outside) {
      outside = render::Point{x, y};
      outside_pixel = pixel;
    }
  }
  ASSERT_TRUE(inside && outside);
  const std::string to = ",\"to_cell_x\":" + std::to_string(outside->x) + ",\"to_cell_y\":" +
                         std::to_string(outside->y) + ",\"level\":3,\"steps\":1}";
  Play drag(g.d, "{\"do\":\"drag_cells\",\"cell_x\":" + std::to_string(inside->x) + ",\"cell_y\":" +
                     std::to_string(inside->y) + to);
  drag.run();
  EXPECT_EQ(drag.runner.state(), State::done) << drag.runner.error();
  // Stops the test here when nothing was injected, because back() on an empty vector is undefined.
  ASSERT_FALSE(drag.host.events.empty());
  // The release is the last event of the drag and must land on the outside cell's own pixel, not
  // on one pulled back to the edge of the view.
  EXPECT_EQ(pointer_text(drag.host.events.back().event),
            "up 1 " + std::to_string(2 * outside_pixel.x + 1) + "," + std::to_string(2 * outside_pixel.y + 1));
  // The click gets a game of its own, and the camera in its expected message is read from that
  // game and not from the one the drag ran on.
  GameDriver other;
  const std::string click = "{\"do\":\"click_cell\",\"cell_x\":" + std::to_string(outside->x) +
                            ",\"cell_y\":" + std::to_string(outside->y) + ",\"level\":3}";
  Play play(other.d, click);
  play.run();
  const render::MapViewport viewport = other.app().map_window_viewport(0);
  EXPECT_EQ(play.runner.error(), fmt::format("s.jsonl:1: cell ({}, {}) is not in view 0 (camera {}, {})", outside->x,
                                             outside->y, viewport.cell_x, viewport.cell_y));
  EXPECT_TRUE(play.host.events.empty());
}

TEST(GameScriptCells, ConversionRefusesWhatCannotBeShown) {
  GameDriver g;
  render::Point p;
  // The map has 128 columns, 0..127, so 128 is the first one outside.
  EXPECT_EQ(game_script::cell_to_canvas(g.app(), 128, 0, std::nullopt, 0, p, nullptr), "cell (128, 0) is outside the map");
  EXPECT_EQ(game_script::cell_to_canvas(g.app(), 5, 5, std::nullopt, 1, p, nullptr),
            "view 1: only 1 map view(s) are shown");
  EXPECT_EQ(game_script::cell_to_canvas(g.app(), 5, 5, 16, 0, p, nullptr), "level 16 is outside 0..15");
  // Stays in force for `g`, so checks that need the normal magnification belong above this line.
  GameAppAccess::zoom_level(g.app()).magnify = 2;
  EXPECT_EQ(game_script::cell_to_canvas(g.app(), 5, 5, std::nullopt, 0, p, nullptr),
            "cell positions need the map at magnification 1");
  TitleDriver t;
  EXPECT_EQ(game_script::cell_to_canvas(t.d.app(), 5, 5, std::nullopt, 0, p, nullptr), "no game is running");
}

// Runs the script to its end and returns the runner's error (empty when it passed).
std::string outcome(fixtures::AppDriver& d, const std::string& script) {
  // Meant for scripts that end within the 2000 frames of Play::run: one still running after them
  // leaves an empty error too.
  Play play(d, script);
  play.run();
  return play.runner.error();
}

TEST(GameScriptChecks, TitleScreenChecks) {
  // Some rows fix the order of the checks. An unknown rule without a game is reported as the
  // missing game, while a vehicle field without a slot is reported as the missing slot. Speaking
  // of views is allowed on the title screen, where their number is 1.
  const struct {
    const char* step;
    std::string error;
  } cases[] = {
      {R"({"do":"expect"})", ""},
      {R"({"do":"expect","screen":"title","views":1,"message_open":false,"fast_forward":false})", ""},
      {R"({"do":"expect","screen":"map"})", "expected the map screen, it is the title screen"},
      {R"({"do":"expect","screen":"menu"})", "\"screen\" is title or map"},
      {R"({"do":"expect","cash":100})", "no game is running"},
      {R"({"do":"expect","rule":"nope"})", "no game is running"},
      {R"({"do":"expect","model":3})", "a vehicle check needs \"vehicle\" (the slot 0..61)"},
      {R"({"do":"expect","view":1})", "view 1: only 1 map view(s) are shown"},
      {R"({"do":"expect","window":"tool_rail"})", "expected window \"tool_rail\", the open window is \"\""},
      {R"({"do":"wait_days","n":1})", "no game is running"},
      {R"({"do":"mark"})", "no game is running"},
      {R"({"do":"query","of":"vehicle","slot":1})", "no game with a transport model is running"},
      {R"({"do":"query","of":"cell","cell_x":1,"cell_y":1})", "no game is running"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    TitleDriver t;
    EXPECT_EQ(outcome(t.d, c.step), c.error.empty() ? "" : "s.jsonl:1: " + c.error);
  }
}

TEST(GameScriptChecks, RunningGameChecks) {
  // This game only supplies the expected numbers: cash, date and rule values. The cases run in new
  // games of their own, so the test relies on every new fixture game starting alike.
  GameDriver probe;
  ASSERT_TRUE(probe.started);
  ASSERT_NE(probe.session().network(), nullptr);
  const sim::GameState& s = probe.session().state();
  const std::string cash = std::to_string(s.cash);
  // A rule without a flag pointer holds a number, one with it is a switch. Taking the first of
  // each kind from the catalogue keeps the test independent of the names of the rules.
  const sim::OptionInfo& number_rule = *std::find_if(sim::option_catalogue().begin(), sim::option_catalogue().end(),
                                                     [](const sim::OptionInfo& o) { return o.flag == nullptr; });
  const sim::OptionInfo& switch_rule = *std::find_if(sim::option_catalogue().begin(), sim::option_catalogue().end(),
                                                     [](const sim::OptionInfo& o) { return o.flag != nullptr; });
  const sim::RuleOptions& rules = probe.session().simulation().rules();
  // The present value, from which the rows build a check that passes and, with number + 1, one
  // that fails.
  const std::int32_t number = sim::option_number(rules, number_rule);
  const bool on = sim::option_flag(rules, switch_rule);
  const std::string number_id(number_rule.id);
  const std::string switch_id(switch_rule.id);

  // The cell rows rest on the one piece placed in the loop below. The area 3x3 from (4, 5) covers
  // x 4..6 and y 5..7 and so counts it once; at level 7 the count is 0. Piece 255 is what a cell
  // without track reports. Slot 50 holds no vehicle and reads as model 0 without stops. Switch
  // rules are given as true or false but reported as 1 or 0.
  const struct {
    std::string script;
    std::string error;
  } cases[] = {
      {R"({"do":"expect"})", ""},
      {"{\"do\":\"expect\",\"screen\":\"map\",\"cash\":" + cash + ",\"year\":" + std::to_string(s.year) +
           ",\"month\":" + std::to_string(s.month) + ",\"day\":" + std::to_string(s.day) + "}",
       ""},
      {"{\"do\":\"expect\",\"cash\":" + std::to_string(s.cash + 1) + "}",
       "expected cash " + std::to_string(s.cash + 1) + ", it is " + cash},
      {R"({"do":"expect","screen":"title"})", "expected the title screen, it is the map screen"},
      {R"({"do":"expect","view":1})", "view 1: only 1 map view(s) are shown"},
      {R"({"do":"expect","cash_delta":0})", "\"cash_delta\" needs a {\"do\":\"mark\"} step before"},
      {"{\"do\":\"mark\"}\n{\"do\":\"expect\",\"cash_delta\":0,\"cash_change\":\"none\"}", ""},
      {"{\"do\":\"mark\"}\n{\"do\":\"expect\",\"cash_delta\":{\"max\":-1}}",
       "expected a cash change of -..-1, it was 0 (" + cash + " -> " + cash + ")"},
      {"{\"do\":\"mark\"}\n{\"do\":\"expect\",\"cash_delta\":{\"min\":5,\"step\":1}}",
       "\"cash_delta\": unknown field \"step\" (min, max)"},
      {"{\"do\":\"mark\"}\n{\"do\":\"expect\",\"cash_delta\":{}}", "\"cash_delta\" needs \"min\" and/or \"max\""},
      {"{\"do\":\"mark\"}\n{\"do\":\"expect\",\"cash_delta\":{\"min\":\"1\"}}", "\"cash_delta\": min and max are numbers"},
      {"{\"do\":\"mark\"}\n{\"do\":\"expect\",\"cash_delta\":\"1\"}",
       "\"cash_delta\" is a number (exact) or {\"min\":..,\"max\":..}"},
      {"{\"do\":\"mark\"}\n{\"do\":\"expect\",\"cash_change\":\"decrease\"}",
       "expected cash to decrease, it went " + cash + " -> " + cash + " (none)"},
      {"{\"do\":\"mark\"}\n{\"do\":\"expect\",\"cash_change\":\"less\"}",
       "\"cash_change\" is decrease, increase or none, not \"less\""},
      {R"({"do":"expect","x":5,"y":6,"level":6,"piece":16,"piece_not":255})", ""},
      {R"({"do":"expect","x":5,"y":6,"level":6,"piece":255})", "cell (5, 6) level 6: expected piece 255, it is 16"},
      {R"({"do":"expect","x":5,"y":6,"level":6,"piece_not":16})", "cell (5, 6) level 6: the piece is 16, which was not expected"},
      {R"({"do":"expect","x":5,"y":6,"level":7,"piece":255,"sprite_not":0})", ""},
      {R"({"do":"expect","x":5,"y":6,"level":12,"piece":255})", ""},
      {R"({"do":"expect","x":5,"y":6,"piece":255})", "a cell check needs \"x\", \"y\" and \"level\""},
      {R"({"do":"expect","x":128,"y":6,"level":1,"piece":255})", "cell (128, 6) is outside the map"},
      {R"({"do":"expect","x":5,"y":6,"level":7,"pieces":1,"pieces_min":1})", "expected pieces in 1x1 cells from (5, 6) 1, there are 0:"},
      {R"({"do":"expect","x":4,"y":5,"w":3,"h":3,"level":6,"pieces":1})", ""},
      {R"({"do":"expect","x":4,"y":5,"w":3,"h":3,"level":6,"pieces_min":2})",
       "expected at least 2 pieces in 3x3 cells from (4, 5), there are 1: (5, 6) level 6 piece 16;"},
      {R"({"do":"expect","pieces":0,"x":0,"y":0,"w":129})", "\"w\" and \"h\" must be 1..128"},
      {R"({"do":"expect","pieces":0,"x":0,"y":0,"w":0})", "\"w\" and \"h\" must be 1..128"},
      {R"({"do":"expect","pieces":0})", "a pieces check needs \"x\" and \"y\" (the first map cell; \"w\", \"h\" size the area)"},
      {R"({"do":"expect","water":true})", "a cell check needs \"x\" and \"y\""},
      {R"({"do":"expect","vehicle":62})", "vehicle slot 62 is outside 0..61"},
      {R"({"do":"expect","vehicle":50,"stops":[]})", ""},
      {R"({"do":"expect","vehicle":50,"stops":[3]})", "vehicle 50: the schedule's stops differ [vehicle 50: empty slot]"},
      {R"({"do":"expect","vehicle":50,"stops":3})", "\"stops\" is an array of station numbers"},
      {R"({"do":"expect","vehicle":50,"model":1})", "expected vehicle 50 model 1, it is 0 [vehicle 50: empty slot]"},
      {R"({"do":"expect","vehicle":50,"on_map":true})",
       "expected vehicle 50 on_map true, it is false [vehicle 50: empty slot]"},
      {R"({"do":"expect","rule":"nope","value":1})", "unknown rule \"nope\""},
      {"{\"do\":\"expect\",\"rule\":\"" + number_id + "\"}", "a rule check needs \"value\""},
      {"{\"do\":\"expect\",\"rule\":\"" + number_id + "\",\"value\":" + std::to_string(number) + "}", ""},
      {"{\"do\":\"expect\",\"rule\":\"" + number_id + "\",\"value\":" + std::to_string(number + 1) + "}",
       "expected rule " + number_id + " = " + std::to_string(number + 1) + ", it is " + std::to_string(number)},
      {"{\"do\":\"expect\",\"rule\":\"" + switch_id + "\",\"value\":" + (on ? "true" : "false") + "}", ""},
      {"{\"do\":\"expect\",\"rule\":\"" + switch_id + "\",\"value\":" + (on ? "false" : "true") + "}",
       "expected rule " + switch_id + " = " + (on ? "0" : "1") + ", it is " + (on ? "1" : "0")},
      {R"({"do":"expect","turbo":0,"fast_forward":false,"magnify":1,"picked_view":0})", ""},
      {R"({"do":"expect","fast_forward":true})", "expected fast_forward true, it is false"},
      {R"({"do":"expect","pixel_x":1})", "a pixel check needs \"cell_x\" and \"cell_y\" (and optional \"level\", \"view\")"},
      {R"({"do":"query","of":"nothing","w":0})", "\"w\" and \"h\" must be 1..128"},
      {R"({"do":"query","of":"camera","view":2})", "view 2: only 1 map view(s) are shown"},
      {R"({"do":"query","of":"vehicle"})", "a vehicle query needs \"slot\" 0..61"},
      {R"({"do":"query","of":"pieces","cell_x":1})", "a pieces query needs \"cell_x\" and \"cell_y\" (the first map cell)"},
      {R"({"do":"query","of":"cell","cell_y":1})", "a cell query needs \"cell_x\" and \"cell_y\""},
      {R"({"do":"query","of":"cell","cell_x":1,"cell_y":1,"bogus":1})", "unknown field \"bogus\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    // Asserted, since the rows on cell (5, 6) would otherwise fail for the wrong reason.
    GameDriver g;
    // One track piece at cell (5, 6) on level 6, where the fixture map has none.
    ASSERT_TRUE(g.session().network()->map.set_track_sprite(5, 6, 6, 16));
    const std::size_t lines = static_cast<std::size_t>(std::count(c.script.begin(), c.script.end(), '\n')) + 1;
    EXPECT_EQ(outcome(g.d, c.script), c.error.empty() ? "" : "s.jsonl:" + std::to_string(lines) + ": " + c.error);
  }
}

TEST(GameScriptChecks, PixelChecksFollowTheCellConversion) {
  GameDriver g;
  const render::MapViewport viewport = g.app().map_window_viewport(0);
  // The first cell that the view shows at level 0.
  render::Point p;
  // A negative x stands for "none found yet"; it also keeps the loop going.
  render::Point at{-1, -1};
  for (int i = 0; i < 128 * 128 && at.x < 0; ++i) {
    bool visible = false;
    ASSERT_EQ(game_script::cell_to_canvas(g.app(), i % 128, i / 128, 0, 0, p, &visible), "");
    // The loop ends right after this, so `p` still holds the pixel of the cell in `at`.
    if (visible) at = {i % 128, i / 128};
  }
  ASSERT_GE(at.x, 0);
  // Shared by the checks and the click, so that all of them convert the same cell at level 0, the
  // level used in the search above.
  const std::string cell =
      "\"cell_x\":" + std::to_string(at.x) + ",\"cell_y\":" + std::to_string(at.y) + ",\"level\":0";
  const std::string subject = "cell (" + std::to_string(at.x) + ", " + std::to_string(at.y) + ") in view 0";
  EXPECT_EQ(outcome(g.d, "{\"do\":\"expect\"," + cell + ",\"pixel_x\":" + std::to_string(p.x) +
                             ",\"pixel_y\":" + std::to_string(p.y) + ",\"visible\":true,\"camera_x\":" +
                             std::to_string(viewport.cell_x) + ",\"camera_y\":" + std::to_string(viewport.cell_y) + "}"),
            "");
  // One pixel off must fail: the comparison is exact, without any tolerance.
  EXPECT_EQ(outcome(g.d, "{\"do\":\"expect\"," + cell + ",\"pixel_x\":" + std::to_string(p.x + 1) + "}"),
            "s.jsonl:1: expected " + subject + " pixel_x " + std::to_string(p.x + 1) + ", it is " + std::to_string(p.x));
  // The message adds the pixel where the cell was found, which a plain true or false would not
  // tell.
  EXPECT_EQ(outcome(g.d, "{\"do\":\"expect\"," + cell + ",\"visible\":false}"),
            "s.jsonl:1: expected " + subject + " visible false, it is true (pixel " + std::to_string(p.x) + ", " +
                std::to_string(p.y) + ")");
  // A click on that cell goes to the middle of its pixel in the window.
  Play play(g.d, "{\"do\":\"click_cell\"," + cell + "}");
  play.run();
  // Move, press and release. The first is read by index below, hence the assertion.
  ASSERT_EQ(play.host.events.size(), 3u);
  EXPECT_EQ(pointer_text(play.host.events[0].event),
            "move " + std::to_string(2 * p.x + 1) + "," + std::to_string(2 * p.y + 1));
  // Magnified, neither checks nor queries convert cells.
  GameAppAccess::zoom_level(g.app()).magnify = 2;
  EXPECT_EQ(outcome(g.d, R"({"do":"query","of":"cell","cell_x":5,"cell_y":5})"),
            "s.jsonl:1: cell positions need the map at magnification 1");
}

TEST(GameScriptChecks, QueriesWriteTheirFactsToTheLog) {
  GameDriver g;
  // The query for pieces covers x 4..5 and y 5..6, so this piece sits in the far corner of its
  // area: an area counted one cell too small would miss it.
  ASSERT_TRUE(g.session().network()->map.set_track_sprite(5, 6, 6, 16));
  const testing::LogCapture log;
  const render::MapViewport viewport = g.app().map_window_viewport(0);
  EXPECT_EQ(outcome(g.d,
                    "{\"do\":\"query\",\"of\":\"camera\"}\n"
                    "{\"do\":\"query\",\"of\":\"pieces\",\"cell_x\":4,\"cell_y\":5,\"w\":2,\"h\":2,\"level\":6}\n"
                    "{\"do\":\"query\",\"of\":\"vehicle\",\"slot\":61}\n"
                    "{\"do\":\"query\",\"of\":\"cell\",\"cell_x\":0,\"cell_y\":127}"),
            "");
  std::vector<std::string> lines;
  for (const std::string& line : log.lines()) {
    // Keeps the lines that carry both the runner's name and the INFO level, so that other lines
    // with similar words cannot satisfy the checks.
    if (line.find("game_script") != std::string::npos && line.find("INFO") != std::string::npos) lines.push_back(line);
  }
  const auto has = [&](const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(has(fmt::format("camera view 0: cell ({}, {}) offset ({}, {}) zoom {} magnify 1 views 1 picked 0",
                              viewport.cell_x, viewport.cell_y, viewport.scroll.x, viewport.scroll.y,
                              g.app().map_zoom())))
      << ::testing::PrintToString(lines);
  EXPECT_TRUE(has("pieces in 2x2 cells from (4, 5): 1 (5, 6) level 6 piece 16;")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(has("vehicle 61: ")) << ::testing::PrintToString(lines);
  // Only the start of this line is fixed, since the pixel depends on the view.
  EXPECT_TRUE(has("cell (0, 127) in view 0: canvas pixel (")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(has(" water ")) << ::testing::PrintToString(lines);
}

// The record is written by hand and read back by expect steps. These take no frame, so the
// simulation does not run and cannot move or change the vehicle between the checks.
TEST(GameScriptChecks, VehicleChecksReadTheSlotsRecord) {
  GameDriver g;
  sim::transport::Vehicle& v = g.session().network()->vehicles[7];
  v.model = 3;
  // 0x19 is 0x10 + 0x08 + 0x01. The three bits are what on_map, outside and reversed read as true,
  // while freight stays false in the failure text below.
  v.flags = 0x19;
  // The head is at (40, 41). Its level is checked as 2, the low hex digit of 0x12, so the high
  // digit must not leak into the level.
  v.cars[0] = {40, 41, 0x12};
  v.cars_n = 2;
  v.load = 5;
  v.last_x = 9;
  v.last_y = 10;
  v.station = 4;
  v.income_today = 44;
  EXPECT_EQ(outcome(g.d, R"({"do":"expect","vehicle":7,"model":3,"on_map":true,"outside":true,"reversed":true,)"
                         R"("head_x":40,"head_y":41,"head_level":2,"cars":2,"load":5,"last_x":9,"last_y":10,)"
                         R"("vehicle_station":4,"income":44,"income_min":44})"),
            "");
  // The day's fares: exact, or at least a figure.
  EXPECT_TRUE(outcome(g.d, R"({"do":"expect","vehicle":7,"income":43})")
                  .starts_with("s.jsonl:1: expected vehicle 7 income 43, it is 44 [vehicle 7: "));
  // The lower bound is inclusive: 44 passes for 44 in the script above, and 45 fails here.
  EXPECT_TRUE(outcome(g.d, R"({"do":"expect","vehicle":7,"income_min":45})")
                  .starts_with("s.jsonl:1: expected vehicle 7 income of at least 45, it is 44 [vehicle 7: "));
  EXPECT_EQ(outcome(g.d, R"({"do":"expect","income_min":1})"), "s.jsonl:1: a vehicle check needs \"vehicle\" (the slot 0..61)");
  const std::string failed = outcome(g.d, R"({"do":"expect","vehicle":7,"head_level":3})");
  // Beginning and end are compared apart because the state text between them is not fixed by this
  // test. A failed vehicle check prints the whole record, so that the log alone can explain it.
  EXPECT_TRUE(failed.starts_with("s.jsonl:1: expected vehicle 7 head_level 3, it is 2 [vehicle 7: model 3 flags 0x19 "
                                 "(on_map true outside true reversed true freight false) head (40, 41, level 2) cars 2 "
                                 "load 5 countdown 0 last stop (9, 10) state "))
      << failed;
  EXPECT_TRUE(failed.ends_with("]]")) << failed;
}

// A log wait ends at the first line logged after the step that holds its text: not at one before
// it, nor at the step's own line, which quotes the text.
TEST(GameScriptLog, WaitEndsAtALineLoggedAfterTheStep) {
  GameDriver g;
  // The runner is driven by hand and the application draws no frames, so the test decides which
  // lines are logged between two pumps.
  RecordingHost host;
  // Holds the wanted text but is logged before the step starts, so it must not end the wait.
  VLK_LOG_INFO("test", "quick save written");
  GameScriptRunner runner(script_of("{\"do\":\"wait_log\",\"text\":\"quick save written\"}\n"
                                    "{\"do\":\"key\",\"name\":\"f5\"}"),
                          g.app(), host);
  EXPECT_EQ(runner.pump(), State::running);
  for (int i = 0; i < 3; ++i) {
    // Shares only the beginning of the wanted text. The wait has to go on, and the key step behind
    // it must not start.
    VLK_LOG_INFO("test", "quick save");
    runner.frame_done();
    EXPECT_EQ(runner.pump(), State::running);
    EXPECT_FALSE(runner.all_steps_over());
  }
  EXPECT_TRUE(host.events.empty()) << "the step after the wait ran early";
  // The text stands in the middle of a longer line of DEBUG level: a part of the line is enough,
  // and the level does not matter.
  VLK_LOG_DEBUG("test", "the quick save written to the disk");
  runner.frame_done();
  // The wait is over, but the key step has begun and needs another frame for its release, so the
  // script is still running.
  EXPECT_EQ(runner.pump(), State::running) << runner.error();
  EXPECT_EQ(host.events.size(), 1u) << "the key after the wait goes down in the next frame";
}

TEST(GameScriptLog, WaitWithoutTheLineFailsAfterItsFrames) {
  GameDriver g;
  RecordingHost host;
  GameScriptRunner runner(script_of("# wait\n{\"do\":\"wait_log\",\"text\":\"never \\u001b logged\"}"), g.app(),
                          host);
  EXPECT_EQ(runner.pump(), State::running);
  // The limit is inclusive: after exactly kLogWaitFrames frames the wait still holds, and one more
  // makes it fail. Pumping after the loop and again after the extra frame catches both sides of
  // that edge.
  for (std::uint64_t i = 0; i < GameScriptRunner::kLogWaitFrames; ++i) runner.frame_done();
  EXPECT_EQ(runner.pump(), State::running);
  runner.frame_done();
  EXPECT_EQ(runner.pump(), State::failed);
  EXPECT_EQ(runner.error(), "s.jsonl:2: wait_log: no line with \"never \x1b logged\" after 36000 frames");
}

TEST(GameScriptDays, WaitEndsAfterDateChanges) {
  GameDriver g;
  GameScriptRunner::State state{};
  RecordingHost host;
  GameScriptRunner runner(script_of("{\"do\":\"wait_days\",\"n\":2}"), g.app(), host);
  EXPECT_EQ(runner.pump(), State::running);
  // No application frame runs in this test, so the date changes only where the test writes it.
  sim::GameState& s = g.session().state();
  runner.frame_done();
  EXPECT_EQ(runner.pump(), State::running);
  // Picks a day that surely differs from the present one. This is the first of the two changes, so
  // the wait goes on.
  s.day = static_cast<std::uint16_t>(s.day == 1 ? 2 : 1);
  runner.frame_done();
  EXPECT_EQ(runner.pump(), State::running);
  // A frame with an unchanged date counts for nothing.
  runner.frame_done();
  EXPECT_EQ(runner.pump(), State::running);
  // The day number stays as it is and only the month changes; that is a date change too and
  // completes the two days.
  s.month = static_cast<std::uint16_t>(s.month == 1 ? 2 : 1);
  runner.frame_done();
  state = runner.pump();
  EXPECT_EQ(state, State::done) << runner.error();
}

TEST(GameScriptDays, WaitWithoutAGameEndsSilently) {
  GameDriver g;
  RecordingHost host;
  GameScriptRunner runner(script_of("{\"do\":\"wait_days\",\"n\":5}"), g.app(), host);
  EXPECT_EQ(runner.pump(), State::running);
  // Takes the game away during the wait. With no date left to watch, the step ends as passed and
  // not as an error.
  GameAppAccess::session(g.app()).reset();
  runner.frame_done();
  EXPECT_EQ(runner.pump(), State::done);
}

TEST(GameScriptDays, StillDateFailsTheWaitAfterTwoMillionFrames) {
  GameDriver g;
  // The speed shows up in the failure text. The date stands still because the application draws no
  // frames, not because of this setting: speed 0 is no pause.
  g.app().set_speed(0);
  RecordingHost host;
  GameScriptRunner runner(script_of("# wait\n{\"do\":\"wait_days\",\"n\":3}"), g.app(), host);
  EXPECT_EQ(runner.pump(), State::running);
  // As with the log wait, the limit itself is still allowed and the frame after it fails.
  for (std::uint64_t i = 0; i < GameScriptRunner::kDayWaitFrames; ++i) runner.frame_done();
  EXPECT_EQ(runner.pump(), State::running);
  runner.frame_done();
  EXPECT_EQ(runner.pump(), State::failed);
  EXPECT_EQ(runner.error(), "s.jsonl:2: wait_days: 3 day(s) still to go after 2000000 frames (speed 0)");
}

// The slowest game speed is no pause: the date moves on, one tick every 22.62 ms of game time, so
// a day wait there is no blocked wait and ends when the day turns.
TEST(GameScriptDays, SlowestSpeedStillTurnsTheDay) {
  GameDriver g;
  g.app().set_speed(0);
  // Makes sure that nothing holds the date. Otherwise the wait would fail at once, and the test
  // would say nothing about the speed.
  ASSERT_EQ(g.app().date_blocker(), "");
  sim::GameState& s = g.session().state();
  s.hour = 23;
  s.sub_tick = 300;  // 12 ticks before midnight
  const std::uint16_t day = s.day;
  Play play(g.d, "{\"do\":\"wait_days\",\"n\":1}\n");
  // Twelve ticks take 12 x 22.62 = 271 ms, about 16 frames of 1/60 s. The 200 frames leave ample
  // room, and the bound of ten below shows that the day did not turn early.
  const int frames = play.run(200);
  EXPECT_EQ(play.runner.state(), State::done) << play.runner.error();
  EXPECT_NE(g.session().state().day, day);
  // Twelve ticks of 22.62 ms take more than ten frames of 1/60 s.
  EXPECT_GT(frames, 10);
}

// Nothing closes a message box or window while a script waits for days, so a wait that such a
// thing blocks fails at once, naming it, instead of after two million frames.
TEST(GameScriptDays, WaitThatCannotEndFailsAtOnceNamingTheBlocker) {
  {
    GameDriver g;
    Play play(g.d, "{\"do\":\"open_window\",\"name\":\"pause_banner\"}\n{\"do\":\"wait_days\",\"n\":2}\n");
    // The one frame belongs to open_window; the wait then fails in the next pump without taking a
    // frame.
    EXPECT_EQ(play.run(), 1);
    EXPECT_EQ(play.runner.error(),
              "s.jsonl:2: wait_days: 2 day(s) still to go, but the game date cannot advance: "
              "window \"pause_banner\" is open");
  }
  {
    // A window that opens during the wait (as the automatic pause after a message does).
    GameDriver g;
    RecordingHost host;
    GameScriptRunner runner(script_of("{\"do\":\"wait_days\",\"n\":3}"), g.app(), host);
    EXPECT_EQ(runner.pump(), State::running);
    runner.frame_done();
    EXPECT_EQ(runner.pump(), State::running);
    // The wait has already started without a blocker, so this shows that it looks for one again on
    // later frames and not just at its start.
    ASSERT_TRUE(g.app().open_game_window("pause_banner"));
    runner.frame_done();
    EXPECT_EQ(runner.pump(), State::failed);
    EXPECT_EQ(runner.error(),
              "s.jsonl:1: wait_days: 3 day(s) still to go, but the game date cannot advance: "
              "window \"pause_banner\" is open");
  }
  {
    // A message box of the advisor, shown by the map screen's next update.
    GameDriver g;
    // This only queues the message; the frame after it brings up the box, and the assertion makes
    // sure it is there before the script starts.
    g.app().notify(Text::slot_empty);
    g.d.frame();
    ASSERT_TRUE(g.app().title_message_open());
    Play play(g.d, "{\"do\":\"wait_days\",\"n\":1}\n");
    EXPECT_EQ(play.run(), 0);
    EXPECT_EQ(play.runner.error(),
              "s.jsonl:1: wait_days: 1 day(s) still to go, but the game date cannot advance: a message box is open");
  }
  {
    // A wait for no days waits for nothing, whatever is open.
    GameDriver g;
    // The same window as in the first block, but with zero days the step has nothing left to wait
    // for and must pass before any blocker counts.
    Play play(g.d, "{\"do\":\"open_window\",\"name\":\"pause_banner\"}\n{\"do\":\"wait_days\",\"n\":0}\n");
    play.run();
    EXPECT_EQ(play.runner.state(), State::done) << play.runner.error();
  }
}

}  // namespace
}  // namespace vlk::app

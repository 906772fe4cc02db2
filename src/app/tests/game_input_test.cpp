// Platform events to the game application's input, the mouse confinement and the system pointer.
#include <vlk/app/game_input.hpp>

#include <gtest/gtest.h>

#include <SDL3/SDL_keycode.h>

#include <utility>
#include <vector>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/cursor_policy.hpp>
#include <vlk/app/mouse_confine.hpp>
#include <vlk/app/windows/text_input.hpp>
#include <vlk/testing/support.hpp>

#include "game/game_kit.hpp"

namespace vlk::app {
namespace {

using platform::KeyEvent;
using platform::MouseButton;
using platform::MouseButtonEvent;
using platform::WindowEvent;

constexpr InputGates kOpen{false, false};
constexpr InputGates kGuiMouse{true, false};
constexpr InputGates kGuiKeys{false, true};

KeyEvent key(platform::Scancode scancode, platform::Keycode keycode, bool down, std::uint16_t mods = 0) {
  return KeyEvent{down, false, scancode, keycode, mods};
}

struct InputKit {
  fixtures::AppDriver driver;
  GameInput input{driver.app()};
  PointerMapping mapping;

  explicit InputKit(Settings settings = {}) : driver(std::move(settings)) {
    driver.frame();
    mapping.where = render::Presentation{{640, 480}, {0, 0, 1280, 960}, 2, false};
  }
  InputEffects send(const platform::Event& e, InputGates gates = kOpen) { return input.handle(e, mapping, gates); }
  ui::InputRouter& router() { return driver.app().input(); }
};

TEST(GameInput, PressClaimedByTheGuiIsDroppedItsReleaseDelivered) {
  InputKit kit;
  kit.send(MouseButtonEvent{true, MouseButton::left, 1, 200, 100}, kGuiMouse);
  EXPECT_EQ(kit.router().left_presses(), 0u);
  EXPECT_FALSE(kit.router().left_down());
  kit.send(MouseButtonEvent{true, MouseButton::left, 1, 200, 100});
  EXPECT_EQ(kit.router().left_presses(), 1u);
  EXPECT_TRUE(kit.router().left_down());
  EXPECT_EQ(kit.router().position(), (render::Point{100, 50}));
  kit.send(MouseButtonEvent{false, MouseButton::left, 1, 200, 100}, kGuiMouse);
  EXPECT_FALSE(kit.router().left_down());
}

TEST(GameInput, MotionMapsTheWindowToTheCanvas) {
  InputKit kit;
  EXPECT_FALSE(kit.input.mouse_inside());
  kit.send(platform::MouseMotionEvent{401.7F, 301.2F, 0, 0});
  EXPECT_TRUE(kit.input.mouse_inside());
  ASSERT_TRUE(kit.input.raw_pointer().has_value());
  EXPECT_EQ(*kit.input.raw_pointer(), (render::Point{200, 150}));
  EXPECT_EQ(kit.router().position(), (render::Point{200, 150}));
  kit.send(WindowEvent{WindowEvent::Kind::mouse_left, 0, 0});
  EXPECT_FALSE(kit.input.mouse_inside());
  kit.send(WindowEvent{WindowEvent::Kind::mouse_entered, 0, 0});
  EXPECT_TRUE(kit.input.mouse_inside());
}

// A click on the title's canvas, shown at scale 2, starts a game whose map screen is shown at
// scale 1: the pointer rests in the window, and the game's pointer follows to where it now lies on
// the canvas (an Enter then acts there, as a click would). A pointer outside the window stays put.
TEST(GameInput, RestingPointerFollowsACanvasChange) {
  InputKit kit;
  kit.send(platform::MouseMotionEvent{400, 226, 0, 0});
  kit.send(MouseButtonEvent{true, MouseButton::left, 1, 400, 226});
  kit.send(MouseButtonEvent{false, MouseButton::left, 1, 400, 226});
  EXPECT_EQ(kit.router().position(), (render::Point{200, 113}));
  kit.input.follow_mapping(kit.mapping);
  EXPECT_EQ(kit.router().position(), (render::Point{200, 113}));
  PointerMapping map_screen;
  map_screen.where = render::Presentation{{640, 480}, {0, 0, 640, 480}, 1, false};
  kit.input.follow_mapping(map_screen);
  EXPECT_EQ(kit.router().position(), (render::Point{400, 226}));
  ASSERT_TRUE(kit.input.raw_pointer().has_value());
  EXPECT_EQ(*kit.input.raw_pointer(), (render::Point{400, 226}));

  kit.send(WindowEvent{WindowEvent::Kind::mouse_left, 0, 0});
  kit.input.follow_mapping(kit.mapping);
  EXPECT_EQ(kit.router().position(), (render::Point{400, 226}));
}

// Each Ctrl and Alt key is let go by a focus loss: a key of the other side pressed afterwards is
// held alone. Both Shift keys are let go as well: one pressed and released again leaves no Shift
// held.
TEST(GameInput, FocusLossClearsEveryModifier) {
  struct Modifier {
    platform::Scancode scancode;
    platform::Keycode keycode;
  };
  struct Case {
    Modifier ctrl, alt, other_ctrl, other_alt;
  };
  const Modifier lctrl{224, SDLK_LCTRL}, rctrl{228, SDLK_RCTRL}, lalt{226, SDLK_LALT}, ralt{230, SDLK_RALT};
  const Modifier lshift{225, SDLK_LSHIFT}, rshift{229, SDLK_RSHIFT};
  for (const Case& c : {Case{lctrl, ralt, rctrl, lalt}, Case{rctrl, lalt, lctrl, ralt}}) {
    SCOPED_TRACE(c.ctrl.scancode);
    InputKit kit;
    GameApp& app = kit.driver.app();
    const auto press = [&kit](const Modifier& m, bool down) { kit.send(key(m.scancode, m.keycode, down)); };
    for (const Modifier& m : {c.ctrl, c.alt, lshift, rshift}) press(m, true);
    EXPECT_TRUE(app.ctrl_held());
    EXPECT_TRUE(app.alt_held());
    EXPECT_TRUE(app.shift_held());
    EXPECT_TRUE(kit.input.ctrl_alt_held());
    kit.send(WindowEvent{WindowEvent::Kind::focus_lost, 0, 0});
    EXPECT_FALSE(kit.input.focused());
    EXPECT_FALSE(kit.input.shift_held());
    EXPECT_FALSE(kit.input.ctrl_alt_held());
    EXPECT_FALSE(app.ctrl_held());
    EXPECT_FALSE(app.alt_held());
    EXPECT_FALSE(app.shift_held());

    press(c.other_alt, true);
    EXPECT_TRUE(app.alt_held());
    EXPECT_FALSE(kit.input.ctrl_alt_held()) << "the Ctrl key held before the loss";
    press(c.other_alt, false);
    press(c.other_ctrl, true);
    EXPECT_TRUE(app.ctrl_held());
    EXPECT_FALSE(kit.input.ctrl_alt_held()) << "the Alt key held before the loss";
    press(c.other_ctrl, false);
    EXPECT_FALSE(app.ctrl_held());
    EXPECT_FALSE(app.alt_held());
    for (const Modifier& shift : {lshift, rshift}) {
      press(shift, true);
      press(shift, false);
      EXPECT_FALSE(app.shift_held()) << shift.scancode << ": the other Shift key held before the loss";
    }
    kit.send(WindowEvent{WindowEvent::Kind::focus_gained, 0, 0});
    EXPECT_TRUE(kit.input.focused());
  }
}

TEST(GameInput, KeysReachTheGameUnlessTheGuiTakesThem) {
  InputKit kit;
  const std::size_t before = kit.router().queued_keys();
  kit.send(key(225, SDLK_LSHIFT, true));
  kit.send(key(225, SDLK_LSHIFT, false));
  EXPECT_EQ(kit.router().queued_keys(), before) << "Shift is modifier state only";
  kit.send(key(27, 'x', true), kGuiKeys);
  EXPECT_EQ(kit.router().queued_keys(), before);
  kit.send(key(27, 'x', false));
  EXPECT_EQ(kit.router().queued_keys(), before) << "releases end in the input";
  kit.send(key(27, 'x', true));
  EXPECT_EQ(kit.router().queued_keys(), before + 1);
}

// A name typed as the platform delivers it: each key goes down (a capital with Shift held) and
// its character follows as text. The text window takes the text, capitals included, and no
// character key acts as a chord meanwhile (H, bound to the help, opens nothing); Enter still
// confirms. Without a text window typed text goes nowhere.
TEST(GameInput, TextWindowTakesTypedTextWithCapitals) {
  game_kit::GameDriver g;
  ASSERT_TRUE(g.started);
  GameInput input{g.app()};
  PointerMapping mapping;
  mapping.where = render::Presentation{{640, 480}, {0, 0, 640, 480}, 1, false};
  const auto send = [&](const platform::Event& e) { (void)input.handle(e, mapping, kOpen); };
  const auto type = [&](const std::string& text) {
    for (const char c : text) {
      const bool capital = c >= 'A' && c <= 'Z';
      const auto lower = static_cast<platform::Keycode>(capital ? c - 'A' + 'a' : c);
      const platform::Scancode code = c == ' ' ? 44 : 4 + static_cast<platform::Scancode>(lower - 'a');
      if (capital) send(key(225, SDLK_LSHIFT, true, 1));
      send(key(code, lower, true, capital ? 1 : 0));
      send(platform::TextInputEvent{std::string(1, c)});
      send(key(code, lower, false, capital ? 1 : 0));
      if (capital) send(key(225, SDLK_LSHIFT, false));
    }
  };
  g.app().typed_text("Lost");  // no text window yet
  std::string accepted;
  request_text_input(TextInputRequest{{100, 100}, "", 20, [&](const std::string& t) { accepted = t; }});
  ASSERT_TRUE(g.app().window_context().open_window("text_input"));
  EXPECT_TRUE(g.app().typing());
  type("Bahn Zwei hat");
  send(platform::TextInputEvent{"\xc3\xa4\xc3\x9c"});  // ä Ü
  g.d.frame();
  EXPECT_FALSE(GameAppAccess::help(g.app()).is_open()) << "the h of the name opened the help";
  send(key(40, SDLK_RETURN, true));
  send(key(40, SDLK_RETURN, false));
  g.d.frames(2);
  EXPECT_EQ(accepted, "BAHN ZWEI HAT\x66\x68");
  EXPECT_FALSE(g.app().typing());
}

TEST(GameInput, CtrlF1SwitchesTheDiagnosticsAndQuitCloses) {
  InputKit kit;
  EXPECT_FALSE(kit.send(key(58, SDLK_F1, true)).toggle_overlay);
  kit.send(key(224, SDLK_LCTRL, true));
  const std::size_t after_ctrl = kit.router().queued_keys();
  EXPECT_TRUE(kit.send(key(58, SDLK_F1, true, 2)).toggle_overlay);
  EXPECT_EQ(kit.router().queued_keys(), after_ctrl) << "not passed on";
  EXPECT_TRUE(kit.send(platform::QuitEvent{}).quit);
}

// F11 switches between fullscreen and a window at once and is not passed on; releases do nothing.
TEST(GameInput, F11SwitchesFullscreenWithoutReachingTheGame) {
  InputKit kit;
  GameApp& app = kit.driver.app();
  const bool before = app.settings().fullscreen;
  const std::size_t keys = kit.router().queued_keys();
  const InputEffects effects = kit.send(key(68, SDLK_F11, true));
  EXPECT_FALSE(effects.toggle_overlay);
  EXPECT_EQ(app.settings().fullscreen, !before);
  kit.send(key(68, SDLK_F11, false));
  EXPECT_EQ(app.settings().fullscreen, !before);
  kit.send(key(68, SDLK_F11, true));
  EXPECT_EQ(app.settings().fullscreen, before);
  EXPECT_EQ(kit.router().queued_keys(), keys) << "not passed on";
}

// While the rebinding window waits for a key, F11 and Ctrl+F1 are keys like any other: they reach
// the game (and so the window) instead of switching the display or the diagnostics.
TEST(GameInput, F11AndCtrlF1ReachTheGameWhileARebindingWaitsForAKey) {
  const struct {
    const char* name;
    KeyAction action;
    platform::Scancode scancode;
    platform::Keycode keycode;
    bool ctrl;
  } cases[] = {
      {"F11", KeyAction::fullscreen, 68, SDLK_F11, false},
      {"Ctrl+F1", KeyAction::diagnostics, 58, SDLK_F1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InputKit kit;
    GameApp& app = kit.driver.app();
    ui::Desktop& desk = *GameAppAccess::desktop(app);
    KeybindWindow& window = GameAppAccess::keybind(app);
    ASSERT_TRUE(window.open(desk, Language::en, GameAppAccess::settings(app), [] {}));
    ASSERT_TRUE(window.begin_capture(desk, c.action));
    ASSERT_TRUE(app.keybind_capturing());
    if (c.ctrl) kit.send(key(224, SDLK_LCTRL, true));
    const bool fullscreen = app.settings().fullscreen;
    const std::size_t before = kit.router().queued_keys();
    EXPECT_FALSE(kit.send(key(c.scancode, c.keycode, true, c.ctrl ? 2 : 0)).toggle_overlay);
    EXPECT_EQ(kit.router().queued_keys(), before + 1);
    EXPECT_EQ(app.settings().fullscreen, fullscreen);
  }
}

// Keys held with right Shift scroll until the key or right Shift is let go or the mouse leaves;
// a repeat changes nothing, and without right Shift a key holds nothing.
TEST(GameInput, RightShiftHoldsScrollKeysUntilEitherIsReleasedOrTheMouseLeaves) {
  Settings smooth;
  smooth.extras.smooth_scrolling = true;
  InputKit kit(smooth);
  ui::MapScroller& scroller = GameAppAccess::scroller(kit.driver.app());
  const render::Point none{0, 0};
  struct Key {
    platform::Scancode scancode;
    platform::Keycode keycode;
  };
  const Key home{74, SDLK_HOME};
  const Key up{82, SDLK_UP};
  kit.send(key(home.scancode, home.keycode, true));
  EXPECT_EQ(scroller.held_direction(), none) << "not without right Shift";
  kit.send(key(home.scancode, home.keycode, false));

  struct Ending {
    const char* name;
    std::vector<platform::Event> events;
  };
  const std::vector<Ending> endings{
      {"key let go", {key(home.scancode, home.keycode, false)}},
      {"right Shift let go", {key(229, SDLK_RSHIFT, false)}},
      {"mouse left", {WindowEvent{WindowEvent::Kind::mouse_left}}},
      {"focus lost", {WindowEvent{WindowEvent::Kind::focus_lost}}},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    kit.send(key(229, SDLK_RSHIFT, true));
    kit.send(key(home.scancode, home.keycode, true));
    const render::Point held = scroller.held_direction();
    EXPECT_EQ(held, (render::Point{-1, -1}));
    for (const platform::Event& e : ending.events) kit.send(e);
    EXPECT_EQ(scroller.held_direction(), none);
    // A repeat of the key neither holds nor lets go.
    kit.send(KeyEvent{true, true, home.scancode, home.keycode, 0});
    EXPECT_EQ(scroller.held_direction(), none);
    kit.send(key(229, SDLK_RSHIFT, false));
    kit.send(key(home.scancode, home.keycode, false));
  }
  // Off the map the arrow keys are not the map's: right Shift holds them as scroll keys.
  kit.send(key(229, SDLK_RSHIFT, true));
  kit.send(key(up.scancode, up.keycode, true));
  EXPECT_EQ(scroller.held_direction(), (render::Point{0, -1}));
  kit.send(KeyEvent{true, true, up.scancode, up.keycode, 0});
  EXPECT_EQ(scroller.held_direction(), (render::Point{0, -1})) << "a repeat keeps the key held";
  kit.send(key(up.scancode, up.keycode, false));
  EXPECT_EQ(scroller.held_direction(), none);
}

// The middle button drags the map: pressed it starts a drag at its canvas point, the pointer's
// moves scroll, let go it ends.
TEST(GameInput, MiddleButtonDragsTheMap) {
  Settings settings = game_kit::quiet_settings();
  settings.extras.drag_scrolling = true;
  game_kit::GameDriver g(settings);
  ASSERT_TRUE(g.started);
  GameInput input(g.app());
  PointerMapping mapping;
  mapping.where = render::Presentation{{640, 480}, {0, 0, 640, 480}, 1, false};
  const ui::MapScroller& scroller = GameAppAccess::scroller(g.app());
  const render::Point camera = GameAppAccess::camera(g.app()).pixel();
  input.handle(MouseButtonEvent{true, MouseButton::middle, 1, 300, 200}, mapping, kOpen);
  EXPECT_TRUE(scroller.dragging());
  input.handle(platform::MouseMotionEvent{200, 150, -100, -50}, mapping, kOpen);
  EXPECT_NE(GameAppAccess::camera(g.app()).pixel(), camera);
  input.handle(MouseButtonEvent{false, MouseButton::middle, 1, 200, 150}, mapping, kOpen);
  EXPECT_FALSE(scroller.dragging());
}

class FakeGrabber final : public MouseGrabber {
 public:
  bool set_grab(bool on) override {
    calls.push_back(on);
    return accept;
  }
  std::vector<bool> calls;
  bool accept = true;
};

TEST(MouseConfine, SituationsBecomeGrabCalls) {
  FakeGrabber grabber;
  {
    MouseConfine confine(grabber);
    const ConfineSituation wanted{true, true, false, false, false};
    confine.update(wanted);
    confine.update(wanted);
    EXPECT_EQ(grabber.calls, (std::vector<bool>{true}));
    EXPECT_TRUE(confine.grabbed());
    struct Case {
      ConfineSituation s;
      bool grab;
    };
    for (const Case& c : {Case{{true, true, false, true, false}, false},  // Ctrl+Alt lets the mouse out
                          Case{wanted, true},
                          Case{{true, false, false, false, false}, false},  // focus lost
                          Case{wanted, true},
                          Case{{true, true, true, false, false}, false},  // a dialog
                          Case{wanted, true},
                          Case{{true, true, false, false, true}, false},  // exclusive fullscreen
                          Case{wanted, true},
                          Case{{false, true, false, false, false}, false}}) {
      grabber.calls.clear();
      confine.update(c.s);
      EXPECT_EQ(grabber.calls, std::vector<bool>{c.grab});
      EXPECT_EQ(confine.grabbed(), c.grab);
    }
    confine.update(wanted);
    grabber.calls.clear();
  }
  EXPECT_EQ(grabber.calls, std::vector<bool>{false}) << "destruction releases the grab";
}

TEST(MouseConfine, RefusalWarnsOnceWithoutRetry) {
  FakeGrabber grabber;
  grabber.accept = false;
  MouseConfine confine(grabber);
  const testing::LogCapture log;
  for (int i = 0; i < 3; ++i) confine.update({true, true, false, false, false});
  EXPECT_EQ(grabber.calls, std::vector<bool>{true});
  EXPECT_FALSE(confine.grabbed());
  EXPECT_EQ(log.count("mouse confine on refused by the platform"), 1u);
}

TEST(CursorPolicy, SystemPointerShowsOutsideTheGameOnly) {
  struct Case {
    CursorSituation s;
    bool visible;
  };
  for (const Case& c : {Case{{true, true, false, false}, false}, Case{{true, true, true, false}, true},
                        Case{{false, true, false, false}, true}, Case{{true, false, false, false}, true},
                        Case{{false, false, true, true}, false}}) {
    EXPECT_EQ(system_cursor_visible(c.s), c.visible)
        << c.s.focused << c.s.in_window << c.s.over_overlay << c.s.relative;
  }
}

}  // namespace
}  // namespace vlk::app

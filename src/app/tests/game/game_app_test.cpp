/*
 * Runs GameApp frame by frame and checks what holds across frames: canvas, input, windows, queued
 * requests and process-wide settings. Most tests use AppDriver, whose first frame builds the
 * desktop and enters the title screen, and then reach private state through GameAppAccess; tests
 * that need an app without a canvas build one straight from AppKit. A new canvas size makes the
 * app rebuild, and several tests check what a rebuild keeps, drops or opens again. The probe
 * window takes the place of real game windows, so these tests depend on no window's own content.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/render/overlay.hpp>
#include <vlk/texts/keymap.hpp>
#include <vlk/ui/numbers.hpp>

namespace vlk::app {
namespace {

using fixtures::AppDriver;
using fixtures::AppKit;

// The desktop is null until the app has a canvas, so this may be called only after a driver frame
// or set_canvas().
ui::Desktop& desk(GameApp& app) { return *GameAppAccess::desktop(app); }

// The pixel of the kit's title picture (a pattern with seed 5) at (x, y).
std::uint8_t title_pixel(std::int32_t x, std::int32_t y) { return static_cast<std::uint8_t>((5 + x + 3 * y) % 256); }

TEST(GameApp, FrameBeforeSetCanvasTouchesNoScreenWindowOrGame) {
  // AppDriver would hand the app a canvas, so the app is built straight from the kit here.
  AppKit kit;
  GameApp app(kit.resources(), kit.config(), Settings{});
  for (int i = 0; i < 3; ++i) app.frame(AppDriver::kFrameUs, true);
  EXPECT_EQ(GameAppAccess::desktop(app), nullptr);
  EXPECT_EQ(app.framebuffer().size(), (render::Size{0, 0}));
  EXPECT_TRUE(std::all_of(app.framebuffer().pixels().begin(), app.framebuffer().pixels().end(),
                          [](std::uint8_t p) { return p == 0; }));
  EXPECT_EQ(app.screen(), Screen::title);
  EXPECT_EQ(app.session(), nullptr);
  EXPECT_TRUE(app.window_name().empty());
  EXPECT_EQ(GameAppAccess::flow(app).state(), ui::TitleFlow::State::closed);
  // No picture was even asked for, so loading waits for the canvas as well.
  EXPECT_TRUE(kit.pictures.requests().empty());
  EXPECT_FALSE(app.quit_requested());
}

TEST(GameApp, SetCanvasRaisesToClassicSizeBuildsOnceAndEntersTheTitleScreen) {
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  AppDriver d(Settings{}, {320, 200});
  d.frame();
  GameApp& app = d.app();
  // Both sides were too small, 320 and 200, and each is raised to its classic minimum.
  EXPECT_EQ(app.framebuffer().size(), (render::Size{640, 480}));
  EXPECT_EQ(log.count("canvas 640x480 (title)"), 1u);
  EXPECT_EQ(log.count("title screen"), 1u);
  // The title picture lies under the System menu (at x 248 and right of it).
  EXPECT_EQ(app.framebuffer().at({10, 300}), title_pixel(10, 300));
  // Here the pattern gives 5 + 600 + 3 * 470 = 2015, which is 223 modulo 256.
  EXPECT_EQ(app.framebuffer().at({600, 470}), title_pixel(600, 470));
  EXPECT_EQ(GameAppAccess::flow(app).state(), ui::TitleFlow::State::menu);

  ui::Desktop* first = GameAppAccess::desktop(app);
  // Handing over the size already in force must be a no-op: the desktop stays the same object and
  // neither log line appears a second time.
  app.set_canvas({640, 480});
  d.frame();
  EXPECT_EQ(GameAppAccess::desktop(app), first);
  EXPECT_EQ(log.count("canvas "), 1u);
  EXPECT_EQ(log.count("title screen"), 1u);
  EXPECT_TRUE(app.wants_classic_canvas());
  EXPECT_FALSE(app.classic_menu());

  // Any size the shell hands over gives a canvas.
  app.set_canvas({100000, 500});
  // The width is cut to the framebuffer's limit, while 500 lies within the range and stays.
  EXPECT_EQ(app.framebuffer().size(), (render::Size{render::kMaxFramebufferSide, 500}));
}

TEST(GameApp, PointerRangeFollowsTheCanvasAndARebuildKeepsThePointerInside) {
  struct Case {
    render::Size canvas;
    render::Point far;
    render::Point near;
  };
  // At the classic size the pointer keeps a margin to the canvas edge, widest at the bottom, where
  // it stops at 462 of 479. On a larger canvas it reaches the outermost pixels.
  const std::vector<Case> cases{
      {{640, 480}, {1, 1}, {638, 462}},
      {{1280, 960}, {0, 0}, {1279, 959}},
  };
  for (const Case& c : cases) {
    AppDriver d(Settings{}, c.canvas);
    d.frame();
    ui::InputRouter& in = d.app().input();
    // The app's router is the desktop's own. The rebuild checks below therefore ask for input()
    // anew each time and hold no reference across a size change.
    EXPECT_EQ(&in, &desk(d.app()).input());
    in.set_position({-50, -50});
    EXPECT_EQ(in.position(), c.far) << c.canvas.w;
    in.set_position({5000, 5000});
    EXPECT_EQ(in.position(), c.near) << c.canvas.w;
  }
  // On the map screen a rebuild keeps the pointer where it was, clamped into the new range (the
  // title screen places it anew).
  AppDriver d(Settings{}, {1280, 960});
  d.frame();
  GameAppAccess::screen(d.app()) = Screen::map;
  // With the screen set to map and the flow closed, the rebuild does not go through the title
  // screen, which would move the pointer.
  GameAppAccess::flow(d.app()).close(desk(d.app()));
  d.app().input().set_position({1200, 900});
  d.set_canvas_size({640, 480});
  d.frame();
  // (1200, 900) lies outside the smaller canvas and lands on the limit of the classic range.
  EXPECT_EQ(d.app().input().position(), (render::Point{638, 462}));
  d.app().input().set_position({300, 200});
  d.set_canvas_size({1024, 768});
  d.frame();
  EXPECT_EQ(d.app().input().position(), (render::Point{300, 200}));
}

TEST(GameApp, InputWithoutDesktopIsTheIdleRouter) {
  AppKit kit;
  GameApp app(kit.resources(), kit.config(), Settings{});
  ui::InputRouter& idle = app.input();
  idle.key({ui::Key::escape});
  // Without a desktop keys still have a place to go: the idle router queues them.
  EXPECT_EQ(idle.queued_keys(), 1u);
  app.set_canvas({640, 480});
  // Once a canvas exists input() returns another router, so a reference taken earlier no longer
  // reaches the app's input.
  EXPECT_NE(&app.input(), &idle);
}

TEST(GameApp, QuitStaysSetOnceTheFlowAskedForIt) {
  AppDriver d;
  d.frame();
  EXPECT_FALSE(d.app().quit_requested());
  // The request is made on the flow; the app takes it over during the next frame.
  GameAppAccess::flow(d.app()).request_quit();
  d.frame();
  EXPECT_TRUE(d.app().quit_requested());
  // A rebuild replaces the flow; the application keeps its flag.
  d.set_canvas_size({800, 600});
  d.frames(2);
  // Shows that this is a new flow that has not been asked to quit, so the flag checked next is the
  // application's own.
  EXPECT_FALSE(GameAppAccess::flow(d.app()).quit_requested());
  EXPECT_TRUE(d.app().quit_requested());
}

TEST(GameApp, DriverClickThroughAScaledPresentationReachesTheSystemMenusQuitItem) {
  AppDriver d;
  d.frame();
  ui::TitleFlow& flow = GameAppAccess::flow(d.app());
  std::optional<render::Point> quit_item;
  // Looks for the item by asking the flow point by point, so the test does not depend on the
  // menu's exact layout. Both loops end at the first hit, and the 2 pixels added move the click
  // off the item's corner.
  for (std::int32_t y = 0; y < 480 && !quit_item; ++y) {
    for (std::int32_t x = 248; x < 392 && !quit_item; ++x) {
      if (flow.menu_item_at({x, y}) == 167) quit_item = render::Point{x + 2, y + 2};
    }
  }
  ASSERT_TRUE(quit_item.has_value());
  // The canvas shown twice as large, 40 pixels from the window's left and 20 from its top.
  d.mapping_follows_canvas = false;
  d.mapping.where = {{640, 480}, {40, 20, 1280, 960}, 2, false};
  // Inverts the mapping by hand. Each canvas pixel covers 2x2 window pixels, so the extra 1.5 and
  // 0.5 stay within the same one: for column 300 the click is at 641.5, which floors to 641, and
  // (641 - 40) / 2 is 300 again.
  d.click(static_cast<float>(40 + 2 * quit_item->x) + 1.5f, static_cast<float>(20 + 2 * quit_item->y) + 0.5f);
  d.frames(2);
  EXPECT_EQ(d.app().input().position(), *quit_item);
  // The quit item opens the quit window rather than ending the program at once.
  EXPECT_EQ(d.app().window_name(), "quit");
  EXPECT_FALSE(d.app().quit_requested());
}

// A game window that stays open and owns the input.
class ModalProbe final : public GameWindow {
 public:
  Step open(WindowContext&) override { return Step::keep; }
  bool modal() const override { return true; }
};
// Ignores the entry, so one window class can serve under different names; the name a test sees
// comes from the WindowEntry it opened.
std::unique_ptr<GameWindow> make_modal_probe(const WindowEntry&) { return std::make_unique<ModalProbe>(); }
const WindowEntry kModalProbe{"modal_probe", Trigger::child, 0, -1, "PROBE", std::nullopt, &make_modal_probe};

TEST(GameApp, ModalOpenHoldsForEachOfItsConditions) {
  struct Case {
    const char* what;
    std::function<void(GameApp&)> make;
  };
  // Each entry brings about one condition on an otherwise quiet app, so a condition left out of
  // modal_open() fails under its own name.
  const std::vector<Case> cases{
      {"help window", [](GameApp& app) { ASSERT_TRUE(GameAppAccess::help(app).open(desk(app), Language::de)); }},
      {"title flow", [](GameApp& app) { GameAppAccess::flow(app).open_menu(desk(app)); }},
      {"program-drawn window",
       [](GameApp& app) {
         ModalWindow w;
         w.name = "probe";
         w.save_id = 2001;
         w.rect = {100, 100, 200, 100};
         GameAppAccess::windows(app).open(desk(app), std::move(w));
       }},
      {"modal game window",
       [](GameApp& app) { ASSERT_TRUE(GameAppAccess::game_windows(app).open(app.window_context(), kModalProbe)); }},
      {"queued notice", [](GameApp& app) { GameAppAccess::notices(app).emplace_back(); }},
      {"picture show",
       [](GameApp& app) {
         // Static, so that the picture outlives the lambda: the show opened with it is still open
         // when modal_open() is asked.
         static const formats::IndexedImage picture = ui::fixtures::pattern_image(640, 480, 9);
         GameAppAccess::picture_show(app)->open(desk(app), picture, {0, 0}, nullptr, ui::PictureShow::Options{});
       }},
      {"queued mod dialog", [](GameApp& app) { GameAppAccess::mod_dialogs(app).emplace_back(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppDriver d;
    d.frame();
    GameApp& app = d.app();
    // The title menu is itself one of the conditions and is open after the first frame. It has to
    // go first, or every case would pass without its own condition.
    GameAppAccess::flow(app).close(desk(app));
    ASSERT_FALSE(app.modal_open());
    // A failed ASSERT inside the lambda leaves only the lambda, so the check below still runs.
    c.make(app);
    EXPECT_TRUE(app.modal_open());
  }
}

TEST(GameApp, WindowNameIsTheProgramDrawnWindowFirstThenTheTopGameWindow) {
  AppDriver d;
  d.frame();
  GameApp& app = d.app();
  // The title menu is open at this point, but it does not give a window name.
  EXPECT_TRUE(app.window_name().empty());
  ASSERT_TRUE(GameAppAccess::game_windows(app).open(app.window_context(), kModalProbe));
  EXPECT_EQ(app.window_name(), "modal_probe");
  ModalWindow w;
  w.name = "bank";
  w.save_id = 2001;
  w.rect = {100, 100, 200, 100};
  // The game window stays open beneath; the program-drawn window takes precedence for the name.
  GameAppAccess::windows(app).open(desk(app), std::move(w));
  EXPECT_EQ(app.window_name(), "bank");
}

// A replay request and a confirmed quick load present in the same frame are both served, the
// replay first.
TEST(GameApp, ReplayRequestAndConfirmedQuickLoadOfOneFrameAreBothServedReplayFirst) {
  const testing::LogSetting levels("app=debug", log::Level::debug);
  AppDriver d;
  d.frame();
  GameApp& app = d.app();
  // Both requests are in place before the single frame below, so their order is the app's choice
  // and not that of two frames.
  GameAppAccess::confirm_load(app, SlotId{SlotKind::quick, 1});
  GameAppAccess::pending_replay(app) = "/replays/one";
  const testing::LogCapture log;
  d.frame();
  EXPECT_FALSE(GameAppAccess::load_due(app));
  EXPECT_FALSE(GameAppAccess::pending_replay(app).has_value());
  const std::vector<std::string> lines = log.lines();
  const auto find = [&](std::string_view text) {
    // Gives the first line containing the text. The lines are in the order they were logged, so
    // comparing positions compares times.
    return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  const auto replay = find("replay /replays/one cannot be opened");
  const auto load = find("load: quick save (");
  // Both lines must exist before their order means anything: a missing load line would be
  // lines.end(), and any replay line would count as earlier.
  ASSERT_NE(replay, lines.end());
  ASSERT_NE(load, lines.end());
  EXPECT_LT(replay, load);
  // Neither request can succeed here, and each is reported once; the failed replay does not keep
  // the load from being served.
  EXPECT_EQ(log.count("cannot be opened"), 1u);
  EXPECT_EQ(log.count("is empty"), 1u);
}

TEST(GameApp, DestructionResetsTheProcessWideSettings) {
  Settings s;
  s.key_overrides = {{"message_log", "k"}};
  s.extras.colour_blind = true;
  {
    // The driver lives only in this block, so the app is destroyed before the checks that follow
    // it.
    AppDriver d(s);
    d.frame();
    // Set while the app is alive and not through its settings, yet destruction has to clear it
    // too.
    set_language_pack_texts({{Text::ok, "JA"}});
    EXPECT_TRUE(key_overridden(KeyAction::message_log));
    EXPECT_TRUE(render::overlay_colour_blind());
    EXPECT_EQ(ui::compact_money(), &ui::kMoneySuffixesDe);
    EXPECT_EQ(text(Text::ok, Language::de), "JA");
  }
  EXPECT_FALSE(key_overridden(KeyAction::message_log));
  EXPECT_FALSE(render::overlay_colour_blind());
  EXPECT_EQ(ui::compact_money(), nullptr);
  EXPECT_NE(text(Text::ok, Language::de), "JA");
}

TEST(GameApp, ClassicCanvasKeepsTheGameKeysStandardOverlaysAndNoCompactMoney) {
  Settings s;
  // The classic canvas wins over the colour and key settings below, which are set on purpose so
  // that ignoring them shows.
  s.extras.classic_canvas = true;
  s.extras.colour_blind = true;
  s.key_overrides = {{"message_log", "k"}};
  s.language = Language::en;
  AppDriver d(s);
  d.frame();
  EXPECT_FALSE(key_overridden(KeyAction::message_log));
  EXPECT_FALSE(render::overlay_colour_blind());
  EXPECT_EQ(ui::compact_money(), nullptr);
  // The language is not among the settings the classic canvas suppresses.
  EXPECT_EQ(d.app().language(), Language::en);
}

TEST(GameApp, LanguageIsTheSettingElseTheEdition) {
  AppKit kit;
  AppConfig config = kit.config();
  config.edition_language = Language::en;
  // The default settings name no language, so the edition's applies.
  GameApp edition(kit.resources(), config, Settings{});
  EXPECT_EQ(edition.language(), Language::en);
  Settings s;
  s.language = Language::de;
  GameApp chosen(kit.resources(), kit.config(), s);
  EXPECT_EQ(chosen.language(), Language::de);
}


// A minimal program-drawn window; the zoom tests vary nothing but its rectangle.
ModalWindow dialog(render::Rect rect) {
  ModalWindow w;
  w.name = "dialog";
  w.save_id = 2001;
  w.rect = rect;
  return w;
}

TEST(GameApp, DialogZoomDoublesTheWindowsOpenedSinceTheLastQuietFrame) {
  Settings s;
  s.extras.larger_text = true;
  AppDriver d(s, {1280, 960});
  ASSERT_TRUE(d.enter_quiet_map_screen());
  GameApp& app = d.app();
  EXPECT_FALSE(app.dialog_zoom().has_value()) << "nothing modal";
  // The base marks where the window stack stood in the last frame with nothing modal; windows
  // opened later count towards the zoom.
  const std::uint64_t base = GameAppAccess::modal_base(app);
  EXPECT_GT(base, 1u);

  GameAppAccess::windows(app).open(desk(app), dialog({400, 300, 200, 100}));
  // One window was opened since the base, so the footprint is exactly its rectangle.
  const render::Rect area = desk(app).stack().footprint_since(base);
  EXPECT_EQ(area, (render::Rect{400, 300, 200, 100}));
  const std::optional<render::DialogZoom> zoom = app.dialog_zoom();
  ASSERT_TRUE(zoom.has_value());
  EXPECT_EQ(zoom->k, 2);
  // The plan must be the renderer's own for this area; the size checks then pin the doubling,
  // 200x100 to 400x200.
  EXPECT_EQ(zoom, render::plan_dialog_zoom({1280, 960}, area, 2));
  EXPECT_EQ(zoom->dest.w, 400);
  EXPECT_EQ(zoom->dest.h, 200);
  // A modal frame keeps the base, so the plan stays over the same windows.
  d.frame();
  EXPECT_EQ(GameAppAccess::modal_base(app), base);
  EXPECT_EQ(app.dialog_zoom(), zoom);
}

TEST(GameApp, DialogZoomIsNoneWhereItDoesNotApply) {
  struct Case {
    const char* what;
    bool larger_text;
    bool classic;
    bool map_screen;
    render::Rect window;
  };
  // Each case breaks a condition of the zoom. In the last one the doubled window would be 1400
  // wide on a canvas of 1280.
  const std::vector<Case> cases{
      {"larger text off", false, false, true, {400, 300, 200, 100}},
      {"classic canvas", true, true, true, {100, 100, 200, 100}},
      {"title screen", true, false, false, {400, 300, 200, 100}},
      {"doubling does not fit", true, false, true, {100, 100, 700, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings s;
    s.extras.larger_text = c.larger_text;
    s.extras.classic_canvas = c.classic;
    AppDriver d(s, c.classic ? render::Size{640, 480} : render::Size{1280, 960});
    if (c.map_screen) {
      ASSERT_TRUE(d.enter_quiet_map_screen());
    } else {
      d.frame();
    }
    GameAppAccess::windows(d.app()).open(desk(d.app()), dialog(c.window));
    // Makes sure that a modal window is open, so that a missing zoom comes from the case's own
    // condition.
    EXPECT_TRUE(d.app().modal_open());
    EXPECT_FALSE(d.app().dialog_zoom().has_value());
  }
}

TEST(GameApp, EdgeFillIsTheTitlePictureOnlyOnAModern640x480TitleScreen) {
  struct Case {
    const char* what;
    bool classic;
    render::Size canvas;
    bool override_set;
    bool fills;
  };
  // The fill needs all three at once: no classic canvas, a canvas of exactly 640x480 and no
  // palette override.
  const std::vector<Case> cases{
      {"modern 640x480", false, {640, 480}, false, true},
      {"modern 1280x960", false, {1280, 960}, false, false},
      {"classic", true, {640, 480}, false, false},
      {"palette override", false, {640, 480}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings s;
    s.extras.classic_canvas = c.classic;
    AppDriver d(s, c.canvas);
    d.frame();
    // Set after the frame and read when edge_fill_picture() is called, so it needs no further
    // frame.
    if (c.override_set) GameAppAccess::palette_override(d.app()) = PaletteChoice{"NEWS0001.PAL", PaletteChoice::kPalFile};
    const formats::IndexedImage* picture = d.app().edge_fill_picture();
    if (c.fills) {
      ASSERT_NE(picture, nullptr);
      // Compares addresses: the app hands out the very picture held by the kit's store, not a
      // copy.
      EXPECT_EQ(picture, d.kit().pictures.picture("OVER05.256"));
    } else {
      EXPECT_EQ(picture, nullptr);
    }
  }
}

TEST(GameApp, RebuildWithAPictureShowOpenShowsItsMessageNextAndRestoresTheSavedOverride) {
  AppDriver d(Settings{}, {1280, 960});
  ASSERT_TRUE(d.enter_quiet_map_screen());
  GameApp& app = d.app();
  static const formats::IndexedImage picture = ui::fixtures::pattern_image(640, 480, 9);
  GameAppAccess::picture_show(app)->open(desk(app), picture, {320, 240}, nullptr, ui::PictureShow::Options{});
  // Together with the next lines this sets up a show in progress: its palette is in force, the
  // earlier one is saved, and a message waits for its end.
  GameAppAccess::palette_override(app) = PaletteChoice{"NEWS0001.PAL", PaletteChoice::kPalFile};
  GameAppAccess::picture_saved_override(app) = PaletteChoice{"PLT2.COL", 1};
  ui::ResolvedMessage message;
  message.title = "NEWS";
  GameAppAccess::picture_message(app) = message;
  // A notice already in the queue makes the order visible: the show's message has to get ahead of
  // it.
  GameAppAccess::notices(app).emplace_back();
  GameAppAccess::notices(app).back().picture = "LATER.256";

  d.set_canvas_size({1024, 768});
  d.frame();
  EXPECT_FALSE(GameAppAccess::picture_show(app)->is_open());
  // The rebuild ends the show as if it had closed normally, so the saved palette returns and the
  // saved copy is cleared.
  EXPECT_EQ(GameAppAccess::palette_override(app), (PaletteChoice{"PLT2.COL", 1}));
  EXPECT_FALSE(GameAppAccess::picture_saved_override(app).has_value());
  EXPECT_FALSE(GameAppAccess::picture_message(app).has_value());
  // The message went to the front of the queue; the same frame's map-screen update took it and
  // opened its box, and the picture notice waits behind it.
  EXPECT_TRUE(GameAppAccess::flow(app).message_open());
  ASSERT_EQ(GameAppAccess::notices(app).size(), 1u);
  EXPECT_EQ(GameAppAccess::notices(app).front().picture, "LATER.256");
}

TEST(GameApp, RebuildOnTheMapScreenKeepsTheScreenAndAsksForTheOptionsAgain) {
  AppDriver d(Settings{}, {1280, 960});
  ASSERT_TRUE(d.enter_quiet_map_screen());
  GameApp& app = d.app();
  // Differs from kModalProbe only in its two strings; the window behind it is the same probe.
  static const WindowEntry options{"options", Trigger::child, 0, -1, "OPTIONEN", std::nullopt, &make_modal_probe};
  ASSERT_TRUE(GameAppAccess::game_windows(app).open(app.window_context(), options));
  // Tells the driver the new size first, then rebuilds directly without a frame, so the state
  // between rebuild and update can be checked. With the old size left in the driver, the next
  // frame would hand that back to the app.
  d.set_canvas_size({1024, 768});
  app.set_canvas({1024, 768});
  EXPECT_EQ(app.screen(), Screen::map);
  EXPECT_TRUE(GameAppAccess::full_redraw(app));
  // The rebuild closes the game windows and only notes what to open again; the opening itself is
  // left to the next update.
  EXPECT_EQ(GameAppAccess::reopen(app), GameApp::Reopen::options);
  EXPECT_TRUE(GameAppAccess::game_windows(app).empty());
  EXPECT_EQ(GameAppAccess::flow(app).state(), ui::TitleFlow::State::closed);
  // The next map-screen update draws the whole screen in the new size and opens the options of
  // the registry again, once.
  d.frame();
  EXPECT_FALSE(GameAppAccess::full_redraw(app));
  EXPECT_EQ(app.layout(), app.compute_layout());
  EXPECT_EQ(app.layout().screen, (render::Size{1024, 768}));
  EXPECT_EQ(GameAppAccess::reopen(app), GameApp::Reopen::none);
  EXPECT_EQ(app.window_name(), "options");
}

TEST(GameApp, SettingsPageAfterARebuildStaysClosedWhenAnotherWindowTookTheScreen) {
  AppDriver d(Settings{}, {1280, 960});
  ASSERT_TRUE(d.enter_quiet_map_screen());
  GameApp& app = d.app();
  static const WindowEntry options{"options", Trigger::child, 0, -1, "OPTIONEN", std::nullopt, &make_modal_probe};
  ASSERT_TRUE(GameAppAccess::game_windows(app).open(app.window_context(), options));
  d.set_canvas_size({1024, 768});
  app.set_canvas({1024, 768});
  ASSERT_EQ(GameAppAccess::reopen(app), GameApp::Reopen::options);
  // Opened between the rebuild and the next update, while the request for the options is still
  // pending.
  ASSERT_TRUE(GameAppAccess::game_windows(app).open(app.window_context(), kModalProbe));
  const testing::LogSetting levels("app=debug", log::Level::debug);
  const testing::LogCapture log;
  d.frame();
  // The request is dropped, not put off, so the options do not appear later when the other window
  // closes.
  EXPECT_EQ(GameAppAccess::reopen(app), GameApp::Reopen::none);
  EXPECT_EQ(app.window_name(), "modal_probe");
  EXPECT_EQ(log.count("canvas changed: the settings page stays closed (another window took the screen)"), 1u);
}

}  // namespace
}  // namespace vlk::app

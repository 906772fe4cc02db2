// The waits for the writer with the window answering: what the player's hands do meanwhile, a
// system quit during a load's wait, a wait cut short by an exception; the end's rescue autosave
// across the autosave folders; and what a killed settings write left, swept at the next start.
#include <gtest/gtest.h>

#include <SDL3/SDL_keycode.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/game_input.hpp>
#include <vlk/app/save_store/slot_folders.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/testing/tools.hpp>

#include "game_kit.hpp"
#include "save_kit.hpp"

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using game_kit::GameDriver;
using platform::MouseButton;
using platform::MouseButtonEvent;
using platform::MouseMotionEvent;
using namespace save_kit;

constexpr std::uint16_t kLoadList = 161;
constexpr std::uint16_t kFirstRow = 1001;
constexpr std::uint16_t kNoButton = 1001;
constexpr platform::Scancode kRightScancode = 79;

// The platform's input of a window that shows the 640 x 480 canvas at scale 1.
struct Hands {
  explicit Hands(GameApp& app) : input(app) { mapping.where = render::Presentation{{640, 480}, {0, 0, 640, 480}, 1, false}; }
  void frame(const platform::Event& e) { (void)input.handle(e, mapping, InputGates{}); }
  void waiting(const platform::Event& e) { (void)input.handle_waiting(e, mapping); }
  GameInput input;
  PointerMapping mapping;
};

// A load list row acts on its press, so the press's release comes while the load waits for the
// slot's write: it reaches the input, and so does the pointer's motion (the hourglass follows it),
// while presses during the wait do nothing. The next question, F9's after the load, then answers a
// key and a click at once.
TEST(GameAppWait, ReleaseDuringALoadsWaitLeavesTheNextQuestionAnsweringAtOnce) {
  for (const bool click : {false, true}) {
    SCOPED_TRACE(click ? "a click on NEIN" : "the key N");
    GameDriver g(game_kit::english());
    ASSERT_TRUE(g.started);
    ASSERT_TRUE(game_kit::landed(g.app(), g.app().quick_save()));
    const std::unique_ptr<WriterHold> held = newer_save_held(g, false);
    ASSERT_NE(held, nullptr);
    g.app().press(kLoadList);
    // The list on the player's screen for a while: a press there is the player's choice.
    g.d.frames_for(ui::Desktop::kEarlyPressUs);
    const std::optional<render::Point> row = list_point(g.app(), kFirstRow);
    ASSERT_TRUE(row.has_value());
    Hands hands(g.app());
    const auto x = static_cast<float>(row->x);
    const auto y = static_cast<float>(row->y);
    hands.frame(MouseMotionEvent{x, y, 0, 0});
    hands.frame(MouseButtonEvent{true, MouseButton::left, 1, x, y});
    ui::Desktop& desk = *GameAppAccess::desktop(g.app());
    const ui::CursorImage arrow = desk.cursor().image();
    const render::Point away{row->x + 40, row->y + 30};
    int steps = 0;
    g.app().set_saving_shown([&] {
      if (++steps == 1) {
        hands.waiting(MouseButtonEvent{false, MouseButton::left, 1, x, y});
        hands.waiting(MouseMotionEvent{static_cast<float>(away.x), static_cast<float>(away.y), 0, 0});
        hands.waiting(MouseButtonEvent{true, MouseButton::right, 1, x, y});
        hands.waiting(platform::KeyEvent{true, false, 41, SDLK_ESCAPE, 0});
        hands.waiting(platform::TextInputEvent{"n"});
      }
      g.app().follow_pointer();
      EXPECT_EQ(desk.cursor().position(), away) << "the hourglass did not follow the mouse";
      EXPECT_EQ(g.app().pointer_image(), ui::hourglass_cursor(arrow));
      held->release();
      return true;
    });
    const GameSession* running = &g.session();
    g.d.frame();
    g.app().set_saving_shown({});
    ASSERT_GE(steps, 1) << "the load did not wait";
    ASSERT_NE(&g.session(), running) << "the row's press did not load";
    EXPECT_FALSE(g.app().input().left_down());
    EXPECT_EQ(g.app().input().right_presses(), 0u) << "a press during the wait was kept";
    EXPECT_EQ(g.app().input().queued_keys(), 0u) << "a key pressed during the wait was kept";
    EXPECT_EQ(desk.cursor().position(), away);
    EXPECT_EQ(g.app().pointer_image(), arrow);

    g.d.frames(3);
    ASSERT_TRUE(g.app().quick_load());
    ASSERT_EQ(g.app().window_name(), "question");
    if (click) {
      g.d.frames_for(ui::Desktop::kEarlyPressUs);
      const std::optional<render::Point> no = window_point(g.app(), "question", kNoButton);
      ASSERT_TRUE(no.has_value());
      g.d.click(static_cast<float>(no->x), static_cast<float>(no->y));
    } else {
      g.d.key({ui::Key::character, 'n'});
    }
    g.d.frames(2);
    EXPECT_NE(g.app().window_name(), "question") << "the question took no answer";
  }
}

// With smooth scrolling an arrow key held when a wait begins and let go during it stops the map's
// scrolling with the wait.
TEST(GameAppWait, ArrowKeyLetGoDuringTheWaitStopsTheScrolling) {
  Settings settings = game_kit::english();
  settings.extras.smooth_scrolling = true;
  GameDriver g(settings);
  ASSERT_TRUE(g.started);
  g.d.frames(2);
  Hands hands(g.app());
  const render::Camera start = g.app().camera();
  hands.frame(platform::KeyEvent{true, false, kRightScancode, SDLK_RIGHT, 0});
  g.d.frames(5);
  ASSERT_FALSE(g.app().camera() == start) << "the held arrow key did not scroll";
  WriterHold hold(g.app());
  ASSERT_TRUE(g.app().quick_save());
  ASSERT_TRUE(hold.wait_held());
  g.app().set_saving_shown([&] {
    hands.waiting(platform::KeyEvent{false, false, kRightScancode, SDLK_RIGHT, 0});
    hold.release();
    return true;
  });
  g.app().finish_saves();
  g.app().set_saving_shown({});
  const render::Camera after = g.app().camera();
  g.d.frames(10);
  EXPECT_TRUE(g.app().camera() == after) << "the map went on scrolling after the wait";
}

// The system's quit request ends a load's wait at its step, with the write still running: the
// load is not made, the pointer is the game's again, and the write lands later all the same.
TEST(GameAppWait, SystemQuitEndsALoadsWaitWithoutTheLoad) {
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  GameDriver g(game_kit::english());
  ASSERT_TRUE(g.started);
  const std::unique_ptr<WriterHold> held = newer_save_held(g, false);
  ASSERT_NE(held, nullptr);
  const ui::CursorImage arrow = g.app().pointer_image();
  int steps = 0;
  g.app().set_saving_shown([&] {
    ++steps;
    return false;
  });
  const GameSession* running = &g.session();
  std::string failure;
  EXPECT_FALSE(g.app().load_slot(3, &failure));
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(&g.session(), running);
  EXPECT_EQ(g.app().pointer_image(), arrow);
  EXPECT_NE(failure.find("asked to end"), std::string::npos) << failure;
  EXPECT_EQ(g.app().saves_pending(), 2u) << "the slot's write and its recording go on";
  g.app().set_saving_shown({});
  held->release();
  g.app().finish_saves();
  EXPECT_EQ(g.app().last_save_landed(), true);
  EXPECT_EQ(log.count("the program is asked to end while the load waits"), 1u);
}

// The end's wait for the writes shows the hourglass in both canvases while it waits, and the
// player's pointer again once the writes are done.
TEST(GameAppWait, EndsWaitShowsTheHourglassInBothCanvases) {
  for (const bool classic : {false, true}) {
    SCOPED_TRACE(classic ? "Classic" : "Modern");
    GameDriver g(game_kit::english(classic));
    ASSERT_TRUE(g.started);
    g.d.frames(3);
    WriterGate gate(g.app());
    ASSERT_TRUE(g.app().save_slot(2, "ZWEI"));
    const ui::CursorImage pointer = g.app().pointer_image();
    const ui::CursorImage glass = ui::hourglass_cursor(pointer);
    int steps = 0;
    g.app().set_saving_shown([&] {
      ++steps;
      EXPECT_EQ(g.app().pointer_image(), glass) << "step " << steps;
      if (steps == 2) gate.open();
      return true;
    });
    g.app().finish_saves();
    g.app().set_saving_shown({});
    EXPECT_GE(steps, 2);
    EXPECT_EQ(g.app().saves_pending(), 0u);
    EXPECT_EQ(g.app().pointer_image(), pointer) << "the hourglass stayed after the wait";
  }
}

// A wait that an exception ends (the shell's step throws) puts the pointer and the screen under
// the note back, and forgets the waiting load's record, before and after the write's later report.
TEST(GameAppWait, WaitEndedByAnExceptionPutsEverythingBack) {
  GameDriver g(game_kit::english());
  ASSERT_TRUE(g.started);
  const std::unique_ptr<WriterHold> held = newer_save_held(g, true);
  ASSERT_NE(held, nullptr);
  g.d.frame();
  ui::Desktop& desk = *GameAppAccess::desktop(g.app());
  const ui::CursorImage arrow = desk.cursor().image();
  const std::vector<std::uint8_t> before(desk.canvas().framebuffer().pixels().begin(),
                                         desk.canvas().framebuffer().pixels().end());
  g.app().set_saving_shown([]() -> bool { throw std::runtime_error("the window went"); });
  EXPECT_THROW((void)g.app().load_slot(3), std::runtime_error);
  EXPECT_FALSE(GameAppAccess::load_waiting(g.app())) << "the waiting load's record outlasted its wait";
  EXPECT_EQ(g.app().pointer_image(), arrow);
  const std::vector<std::uint8_t> after(desk.canvas().framebuffer().pixels().begin(),
                                        desk.canvas().framebuffer().pixels().end());
  EXPECT_EQ(after, before) << "the note or the hourglass stayed on the canvas";
  g.app().set_saving_shown({});
  held->release();
  g.app().finish_saves();
  g.d.frames(2);
  EXPECT_EQ(g.app().last_save_landed(), false);
  EXPECT_FALSE(GameAppAccess::load_waiting(g.app()));
}

// The end's rescue autosave of an unsaved game, into three autosave folders of which AUTO01 holds
// the oldest: a folder that cannot take it passes it on to the next in the choice's order
// (lowest sequence first), nothing told; only when none can is the failure told, once.
TEST(GameAppRescueAutosave, FoldersThatCannotTakeItPassItToTheNext) {
  struct Case {
    std::set<std::string> failing;
    std::uint32_t lands_in;  // 0: none
  };
  const std::vector<Case> cases = {
      {{"AUTO01"}, 2},
      {{"AUTO01", "AUTO02"}, 3},
      {{"AUTO01", "AUTO02", "AUTO03"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} failing", c.failing.size()));
    const testing::LogSetting levels("app=info", log::Level::info);
    const testing::LogCapture log;
    GameDriver g(game_kit::english());
    ASSERT_TRUE(g.started);
    ASSERT_TRUE(fill_autosave_folders(g));
    g.d.frames(3);
    ASSERT_TRUE(g.app().game_unsaved());
    WriterHold hold(g.app(), false);
    for (const std::string& folder : c.failing) hold.fail(folder);
    g.app().end_run(true);
    const std::string failed = text(Text::save_failed, Language::en).substr(0, 12);
    const UserDirs dirs = dirs_of(g);
    if (c.lands_in == 0) {
      EXPECT_EQ(g.app().last_save_landed(), false);
      EXPECT_EQ(notices_holding(g.app(), failed), 1u);
      EXPECT_EQ(notices_holding(g.app(), "AUTO01"), 1u);
      continue;
    }
    EXPECT_EQ(g.app().last_save_landed(), true);
    EXPECT_EQ(notices_holding(g.app(), failed), 0u);
    const std::optional<SlotMeta> meta = read_slot_meta(dirs.autosave_folder(c.lands_in));
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(meta->sequence, 4u);
    EXPECT_EQ(log.count(fmt::format("into AUTO{:02} (sequence 4)", c.lands_in)), 1u);
  }
}

// A settings write that a kill stopped leaves its temporary file beside the settings file; the
// next start removes it, and leaves a running writer's alone.
TEST(GameAppStart, KilledSettingsWritesTemporaryFileGoesAtStart) {
  std::fflush(nullptr);
  const pid_t gone = ::fork();
  if (gone == 0) std::_Exit(0);
  ::waitpid(gone, nullptr, 0);
  files::ProcessStamp dead = files::this_process();
  dead.pid = gone;
  const std::string killed = ".velkor-" + dead.text() + "-0.tmp";
  const std::string running = ".velkor-" + files::this_process().text() + "-7.tmp";
  fixtures::AppDriver d(game_kit::quiet_settings(), {640, 480}, game_kit::persisting([&](AppResources& r, AppConfig& c) {
    game_kit::with_maps()(r, c);
    fs::create_directories(c.dirs.root);
    for (const std::string& name : {killed, running}) {
      testing::write_file(c.dirs.root / name, std::vector<std::uint8_t>{'{'});
    }
  }));
  d.app().finish_saves();
  const fs::path root = d.kit().config().dirs.root;
  EXPECT_FALSE(fs::exists(root / killed));
  EXPECT_TRUE(fs::exists(root / running));
}

}  // namespace
}  // namespace vlk::app

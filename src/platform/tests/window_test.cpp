/*
 * Drives Window through its public calls and checks what comes back. Synthetic SDL events go into
 * SDL's queue and return through poll_event as Event values, canvases go through present, and the
 * results are read from the log, the counted sleeps or ImGui's state. The fixture's Platform
 * exists before a test opens its window and is destroyed after it. SDL's queue is shared, so a
 * test that expects one particular event first empties what opening the window left there.
 */
#include <vlk/platform/window.hpp>

#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <optional>
#include <vector>

#include <vlk/platform/platform.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::platform {
namespace {

using render::Size;

class WindowTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so each one gets its own Platform, which
  // outlives the windows local to the test body.
  Platform platform_{InitOptions{"velkor-test", true}};
};

// Vsync is off so that present does not pace the tests; those about waiting turn it on themselves.
// A size of {0, 0} asks for the automatic size.
WindowOptions options(Size size, bool imgui = false) {
  WindowOptions o;
  o.title = "test";
  o.size = size;
  o.vsync = false;
  o.imgui = imgui;
  return o;
}

// Without this, events queued while the window opened could be returned in place of the one a test
// pushes.
void drain(Window& window) {
  while (window.poll_event()) {
  }
}

// SDL ends each pass over its queue with one empty poll (its poll sentinel), so an event pushed
// after an earlier pass has stopped early may come only on the second poll.
std::optional<Event> push_and_poll(Window& window, SDL_Event e) {
  // SDL copies the event into its queue, so callers may change and push the same struct again.
  EXPECT_TRUE(SDL_PushEvent(&e));
  std::optional<Event> got = window.poll_event();
  return got ? got : window.poll_event();
}

// The window id ties the event to this window. For size events data1 and data2 are width and
// height; the close request passes zeros.
SDL_Event window_event(Window& window, SDL_EventType type, int data1, int data2) {
  SDL_Event e{};
  e.type = type;
  e.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(window.native_handle()));
  e.window.data1 = data1;
  e.window.data2 = data2;
  return e;
}

TEST(AutomaticWindowSizeTest, LargestMultipleWithinNinetyPercent) {
  // Candidates are multiples of 640x480. 90% of 1920x1040 is 1728x936, and 1280x960 is too tall
  // for it, so one step remains. 2560x1400 leaves 2304x1260, which holds two steps but not 1440
  // rows. 3840x2120 leaves 3456x1908, which holds three steps but not 1920 rows.
  EXPECT_EQ(automatic_window_size(Size{1920, 1040}), (Size{640, 480}));
  EXPECT_EQ(automatic_window_size(Size{2560, 1400}), (Size{1280, 960}));
  EXPECT_EQ(automatic_window_size(Size{3840, 2120}), (Size{1920, 1440}));
  // Unknown bounds and bounds with an empty side both fall back to the single step.
  EXPECT_EQ(automatic_window_size(std::nullopt), (Size{640, 480}));
  EXPECT_EQ(automatic_window_size(Size{0, 2000}), (Size{640, 480}));
}

TEST(FullscreenModeSizesTest, DedupesAndSortsWidestFirst) {
  // Equal widths are ordered by height, so 1280x1024 comes before 1280x720.
  const std::vector<DisplayModeSize> modes{
      {1920, 1080, 1.0F}, {1920, 1080, 1.0F}, {1280, 1024, 1.0F}, {1280, 720, 1.0F}, {800, 600, 1.0F}};
  EXPECT_EQ(fullscreen_mode_sizes(modes), (std::vector<Size>{{1920, 1080}, {1280, 1024}, {1280, 720}, {800, 600}}));
  // The 2.0 entry and the one with zero width are dropped, while the 0.5 entry stays.
  const std::vector<DisplayModeSize> dense{{640, 480, 0.5F}, {960, 540, 2.0F}, {0, 480, 1.0F}, {1920, 1080, 1.0F}};
  EXPECT_EQ(fullscreen_mode_sizes(dense), (std::vector<Size>{{1920, 1080}, {640, 480}}));
}

TEST_F(WindowTest, AutomaticSizeFollowsUsableBounds) {
  struct Case {
    const char* bounds;
    Size want;
  };
  for (const Case c : {Case{"0,0,1920,1040", {640, 480}}, Case{"0,0,2560,1400", {1280, 960}},
                       Case{"0,0,3840,2120", {1920, 1440}}}) {
    // The hint, as x,y,width,height, must be set before the window is built, because the
    // constructor picks the automatic size.
    SDL_SetHint(SDL_HINT_DISPLAY_USABLE_BOUNDS, c.bounds);
    const Window window(options({0, 0}));
    EXPECT_EQ(window.size(), c.want) << c.bounds;
    EXPECT_EQ(window.pixel_size(), c.want) << c.bounds;
  }
}

TEST_F(WindowTest, InfoNamesSoftwareRenderer) {
  // The capture starts before the window is built, since the lines counted below are logged during
  // construction.
  testing::LogCapture log;
  const Window window(options({320, 200}));
  EXPECT_EQ(window.renderer_info().name, "software");
  EXPECT_EQ(window.renderer_info().max_texture_size, 0);
  EXPECT_EQ(log.count("window 320x200 points, 320x200 pixels"), 1U);
  EXPECT_EQ(log.count("renderer 'software'"), 1U);
  EXPECT_EQ(log.count("imgui off"), 1U);
}

// The dummy driver's window surface has no vsync of its own: a window asked for vsync waits for a
// refresh of the display between presents instead of drawing as fast as it can.
TEST_F(WindowTest, VsyncWithoutTheSystemsWaitsARefreshBetweenPresents) {
  WindowOptions o = options({64, 48});
  o.vsync = true;
  Window window(o);
  EXPECT_TRUE(window.renderer_info().vsync);
  const render::Rgba32Image canvas{{64, 48}, std::vector<std::uint8_t>(64 * 48 * 4, 200), 64 * 4};
  const render::Presentation p{{64, 48}, {0, 0, 64, 48}, 1, false};
  window.present(canvas, p);
  // The first present is left out of the timing because it has no earlier frame to wait for. The
  // three that follow must take at least 3/240 s, which is 12.5 ms.
  const Uint64 start = SDL_GetTicksNS();
  for (int i = 0; i < 3; ++i) window.present(canvas, p);
  // Three refreshes of a display of at most 240 Hz.
  EXPECT_GE(SDL_GetTicksNS() - start, Uint64{3} * 1'000'000'000 / 240);
  EXPECT_TRUE(window.set_vsync(false));
  EXPECT_FALSE(window.renderer_info().vsync);
}

// A clock that moves only when the window sleeps on it.
struct SleepCounter {
  std::uint64_t now = 1'000'000'000;
  std::vector<std::uint64_t> sleeps;

  // Both functions capture this, so the counter must stay alive and in place for as long as a
  // window uses the clock.
  PacerClock clock() {
    return {[this] { return now; },
            [this](std::uint64_t ns) {
              // Advancing by exactly the requested time makes each sleep end on its target, so the
              // recorded waits do not depend on the machine's speed.
              sleeps.push_back(ns);
              now += ns;
            }};
  }
};

// A frame that changes nothing is not presented, so no vsync of the system's holds it up: with
// vsync on the window waits for the display's refresh itself, once for each such frame; without
// vsync it never waits.
TEST_F(WindowTest, UnchangedFramesWaitForTheRefreshOnceEach) {
  for (const bool vsync : {true, false}) {
    SCOPED_TRACE(vsync ? "vsync" : "no vsync");
    WindowOptions o = options({64, 48});
    o.vsync = vsync;
    Window window(o);
    SleepCounter counter;
    // The clock is replaced before the first present so that no wait is scheduled on real time.
    window.set_refresh_clock(counter.clock());
    const render::Rgba32Image canvas{{64, 48}, std::vector<std::uint8_t>(64 * 48 * 4, 200), 64 * 4};
    const render::Presentation p{{64, 48}, {0, 0, 64, 48}, 1, false};
    const std::vector<render::Rect> none;
    // The empty list says that no part changed, yet the first frame is drawn because the window
    // has shown nothing so far.
    window.present(canvas, p, &none);
    ASSERT_TRUE(window.last_present_drawn());
    for (int i = 0; i < 6; ++i) {
      window.present(canvas, p, &none);
      EXPECT_FALSE(window.last_present_drawn());
    }
    if (!vsync) {
      EXPECT_TRUE(counter.sleeps.empty());
      EXPECT_EQ(window.refresh_waits(), 0U);
      continue;
    }
    // Every present counts, the drawn one (held by the window's own wait here) included.
    EXPECT_EQ(window.refresh_waits(), 7U);
    // The drawn frame waited for no earlier one; each unchanged frame waits one refresh.
    ASSERT_EQ(counter.sleeps.size(), 6U);
    // Time stands still between presents, so each frame arrives right at the previous refresh and
    // sleeps one full period. The limits below allow displays from 24 to 240 Hz, about 41.7 ms
    // down to 4.2 ms.
    for (const std::uint64_t ns : counter.sleeps) EXPECT_EQ(ns, counter.sleeps.front());
    EXPECT_GE(counter.sleeps.front(), std::uint64_t{1'000'000'000} / 240);
    EXPECT_LE(counter.sleeps.front(), std::uint64_t{1'000'000'000} / 24);
    // A frame late by more than a refresh waits for none; the next one waits a whole refresh.
    counter.now += 5 * counter.sleeps.front();
    // The schedule restarts at the late frame instead of catching up on the five missed refreshes,
    // so the count stays at 6 here and the next present adds one ordinary period.
    window.present(canvas, p, &none);
    EXPECT_EQ(counter.sleeps.size(), 6U);
    window.present(canvas, p, &none);
    ASSERT_EQ(counter.sleeps.size(), 7U);
    EXPECT_EQ(counter.sleeps.back(), counter.sleeps.front());
  }
}

TEST_F(WindowTest, KeyModsButtonsWheelAndWindowEventsMap) {
  Window window(options({640, 480}));
  drain(window);

  SDL_Event key{};
  key.type = SDL_EVENT_KEY_DOWN;
  key.key.down = true;
  key.key.scancode = SDL_SCANCODE_A;
  key.key.key = SDLK_A;
  key.key.mod = SDL_KMOD_LSHIFT | SDL_KMOD_RCTRL;
  std::optional<Event> e = push_and_poll(window, key);
  ASSERT_TRUE(e && std::holds_alternative<KeyEvent>(*e)) << (e ? static_cast<int>(e->index()) : -1);
  // Left and right variants fold into one bit per modifier: left shift with right ctrl gives two
  // bits, 3, and the right GUI key below gives 8.
  EXPECT_EQ(std::get<KeyEvent>(*e).mods, 3);
  EXPECT_TRUE(std::get<KeyEvent>(*e).down);
  EXPECT_EQ(std::get<KeyEvent>(*e).keycode, SDLK_A);
  key.type = SDL_EVENT_KEY_UP;
  key.key.down = false;
  key.key.mod = SDL_KMOD_RGUI;
  e = push_and_poll(window, key);
  ASSERT_TRUE(e && std::holds_alternative<KeyEvent>(*e)) << (e ? static_cast<int>(e->index()) : -1);
  EXPECT_EQ(std::get<KeyEvent>(*e).mods, 8);

  SDL_Event button{};
  button.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
  button.button.down = true;
  button.button.button = 6;
  // Button 6 is queued without polling, so the single push_and_poll below has to pass over it to
  // reach the right click.
  ASSERT_TRUE(SDL_PushEvent(&button));
  button.button.button = SDL_BUTTON_RIGHT;
  button.button.clicks = 2;
  button.button.x = 10;
  button.button.y = 20;
  e = push_and_poll(window, button);
  ASSERT_TRUE(e && std::holds_alternative<MouseButtonEvent>(*e)) << "button 6 is skipped";
  EXPECT_EQ(std::get<MouseButtonEvent>(*e).button, MouseButton::right);
  EXPECT_EQ(std::get<MouseButtonEvent>(*e).clicks, 2);
  EXPECT_EQ(std::get<MouseButtonEvent>(*e).y, 20.0F);

  SDL_Event wheel{};
  wheel.type = SDL_EVENT_MOUSE_WHEEL;
  wheel.wheel.y = 1;
  // A flipped wheel reports its values with the opposite sign, so the 1 set above must arrive as
  // -1.
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  e = push_and_poll(window, wheel);
  ASSERT_TRUE(e && std::holds_alternative<MouseWheelEvent>(*e));
  EXPECT_EQ(std::get<MouseWheelEvent>(*e).dy, -1.0F);

  e = push_and_poll(window, window_event(window, SDL_EVENT_WINDOW_RESIZED, 800, 600));
  EXPECT_FALSE(e.has_value()) << "a resize in points reports nothing";
  // SDL can send both size events for one resize. Mapping only this one gives a single resized
  // event, measured in pixels.
  e = push_and_poll(window, window_event(window, SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED, 1600, 1200));
  ASSERT_TRUE(e && std::holds_alternative<WindowEvent>(*e));
  EXPECT_EQ(std::get<WindowEvent>(*e).kind, WindowEvent::Kind::resized);
  EXPECT_EQ(std::get<WindowEvent>(*e).w, 1600);
  EXPECT_EQ(std::get<WindowEvent>(*e).h, 1200);

  SDL_Event quit{};
  quit.type = SDL_EVENT_QUIT;
  e = push_and_poll(window, quit);
  ASSERT_TRUE(e && std::holds_alternative<QuitEvent>(*e));
  EXPECT_FALSE(std::get<QuitEvent>(*e).close_button) << "the system's quit (a signal) is no close button";
  // The close button is told apart, and only it arrives: no quit event of the system follows it.
  e = push_and_poll(window, window_event(window, SDL_EVENT_WINDOW_CLOSE_REQUESTED, 0, 0));
  ASSERT_TRUE(e && std::holds_alternative<QuitEvent>(*e));
  EXPECT_TRUE(std::get<QuitEvent>(*e).close_button);
  EXPECT_FALSE(window.poll_event().has_value());
}

TEST_F(WindowTest, BadIconIsIgnoredWithWarning) {
  testing::LogCapture log;
  WindowOptions o = options({320, 240});
  o.icon.size = {32, 32};
  // 32 x 32 pixels of 4 bytes need 4096, so this icon is one byte short. It is dropped with a
  // warning and the window still opens.
  o.icon.bytes.assign(4095, 0);
  const Window window(o);
  EXPECT_EQ(log.count("window icon ignored: 32x32 with 4095 bytes (expected 4096)"), 1U);
  EXPECT_EQ(window.size(), (Size{320, 240}));
}

TEST_F(WindowTest, PixelSizeIgnoresEmptyRequest) {
  Window window(options({640, 480}));
  // One zero side is enough for the whole request to be ignored; the height of 600 is not applied
  // on its own.
  window.set_pixel_size({0, 600});
  EXPECT_EQ(window.size(), (Size{640, 480}));
  window.set_pixel_size({800, 600});
  EXPECT_EQ(window.size(), (Size{800, 600}));
}

TEST_F(WindowTest, UiScaleClampsAndNeverCompounds) {
  Window window(options({640, 480}, true));
  window.set_ui_scale(10.0F);
  EXPECT_EQ(window.ui_scale(), 4.0F);
  window.set_ui_scale(0.1F);
  EXPECT_EQ(window.ui_scale(), 0.5F);
  window.set_ui_scale(2.0F);
  // This is a copy, while the later one refers to the live style. Scaling an already scaled style
  // would show up here: a padding of 8 would become 16 and then 32.
  const ImGuiStyle once = ImGui::GetStyle();
  window.set_ui_scale(2.0F);
  const ImGuiStyle& twice = ImGui::GetStyle();
  EXPECT_EQ(twice.WindowPadding.x, once.WindowPadding.x);
  EXPECT_EQ(twice.FramePadding.y, once.FramePadding.y);
  EXPECT_EQ(twice.FontScaleDpi, 2.0F);
  // A frame with a window drawn goes through present without trouble.
  window.begin_ui_frame();
  // UI calls belong between begin_ui_frame and present, and each Begin needs its End.
  ImGui::Begin("probe");
  ImGui::TextUnformatted("hello");
  ImGui::End();
  render::Rgba32Image canvas{{4, 4}, std::vector<std::uint8_t>(64, 255), 16};
  window.present(canvas, render::Presentation{{4, 4}, {0, 0, 640, 480}, 0, true});
}

TEST_F(WindowTest, DockSpaceSplitsAndKeepsItsWindows) {
  Window window(options({640, 480}, true));
  ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_DockingEnable;
  render::Rgba32Image canvas{{4, 4}, std::vector<std::uint8_t>(64, 255), 16};
  const ImGuiID dock = ImHashStr("editor.dock");
  ImGuiID left = 0;
  ImGuiID right = 0;
  // The first frame builds the layout and the second only submits it, which shows that the split
  // survives without being rebuilt.
  for (int frame = 0; frame < 2; ++frame) {
    window.begin_ui_frame();
    if (frame == 0) {
      // The layout is built before the dock space is submitted in this frame. Removing the node
      // first clears an earlier layout under the same id, and the size is set before the split
      // because the split divides it.
      ImGui::DockBuilderRemoveNode(dock);
      ImGui::DockBuilderAddNode(dock, ImGuiDockNodeFlags_DockSpace);
      ImGui::DockBuilderSetNodeSize(dock, ImGui::GetMainViewport()->WorkSize);
      // The call returns the left node's id and writes the remaining side's id into right; both
      // are needed again after the loop.
      left = ImGui::DockBuilderSplitNode(dock, ImGuiDir_Left, 0.25F, nullptr, &right);
      // Windows are assigned by name before they exist, so the names given to Begin below must
      // match exactly.
      ImGui::DockBuilderDockWindow("tools", left);
      ImGui::DockBuilderDockWindow("map", right);
      ImGui::DockBuilderFinish(dock);
    }
    // The dock space is submitted every frame with the same id, and before the windows that dock
    // into it.
    ImGui::DockSpaceOverViewport(dock, ImGui::GetMainViewport());
    for (const char* name : {"tools", "map"}) {
      ImGui::Begin(name);
      ImGui::TextUnformatted(name);
      ImGui::End();
    }
    window.present(canvas, render::Presentation{{4, 4}, {0, 0, 640, 480}, 0, true});
  }
  ImGuiDockNode* root = ImGui::DockBuilderGetNode(dock);
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->IsSplitNode());
  ASSERT_NE(left, 0U);
  ASSERT_NE(right, 0U);
  EXPECT_EQ(root->ChildNodes[0]->ID, left);
  EXPECT_EQ(root->ChildNodes[1]->ID, right);
  ImGuiWindow* tools = ImGui::FindWindowByName("tools");
  ImGuiWindow* map = ImGui::FindWindowByName("map");
  ASSERT_NE(tools, nullptr);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(tools->DockId, left);
  EXPECT_EQ(map->DockId, right);
  // The tolerance leaves room for the separator and rounding: with a root 640 wide, a left node of
  // 158 to 162 passes.
  EXPECT_NEAR(ImGui::DockBuilderGetNode(left)->Size.x, 0.25F * root->Size.x, 2.0F);
}

// Callers may use the UI hooks without asking whether ImGui is on: the input queries answer false
// and a new scale is ignored, leaving 1.0.
TEST_F(WindowTest, WithoutImguiUiHooksDoNothing) {
  Window window(options({640, 480}));
  window.begin_ui_frame();
  EXPECT_FALSE(window.ui_wants_mouse());
  EXPECT_FALSE(window.ui_wants_keyboard());
  window.set_ui_scale(2.0F);
  EXPECT_EQ(window.ui_scale(), 1.0F);
}

}  // namespace
}  // namespace vlk::platform

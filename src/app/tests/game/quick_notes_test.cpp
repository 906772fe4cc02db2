/*
 * Checks the short note that appears after a quick save or load, and the placeholder window opened
 * for something not implemented. The note tests show a note, then look at its text, its box, its
 * remaining time and the pixels it touched. For the pixel checks the canvas is filled with one
 * background index right before drawing, so every differing pixel belongs to the note or window.
 * Layout values are set by hand through GameAppAccess where a test needs a fixed position.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/testing/support.hpp>

#include "game_kit.hpp"

namespace vlk::app {
namespace {

using fixtures::AppDriver;
using game_kit::GameDriver;

// The counts below see only pixels that differ from this index, so anything drawn in index 7
// itself would go unnoticed.
constexpr std::uint8_t kBackground = 7;

// The canvas with the software pointer hidden, so that only the note changes it.
render::Framebuffer8& canvas_of(GameApp& app) {
  // Hidden anew on each call, so a pointer that came back in a frame does not count as a change.
  GameAppAccess::desktop(app)->hide_cursor();
  return GameAppAccess::desktop(app)->canvas().framebuffer();
}

// The number of pixels of the rectangle that differ from the background.
int changed_in(GameApp& app, render::Rect r) {
  const render::Framebuffer8& fb = canvas_of(app);
  int changed = 0;
  // The loops are clipped to the canvas, so a rectangle may reach past its edges; one that lies
  // wholly outside counts 0.
  for (std::int32_t y = std::max(r.y, 0); y < std::min(r.y + r.h, fb.height()); ++y) {
    for (std::int32_t x = std::max(r.x, 0); x < std::min(r.x + r.w, fb.width()); ++x) {
      changed += fb.at({x, y}) != kBackground;
    }
  }
  return changed;
}

int changed_pixels(GameApp& app) { return changed_in(app, {0, 0, canvas_of(app).width(), canvas_of(app).height()}); }

TEST(GameAppQuickNote, BoxCentresOnTheSystemSpanInsideTheCanvas) {
  // The box is centred on the system span and then kept on the canvas. For the 184 pixel box that
  // gives system_x - 20: 400 gives 380, and 600 gives 580, which fits on 800 but is cut to 640 -
  // 184 = 456 on 640. 10 would give -10 and becomes 0; 20 gives exactly 0.
  struct Case {
    std::int32_t canvas_w;
    std::int32_t system_x;
    std::int32_t box_x;
  };
  // "SCHNELL GESPEICHERT": 19 characters, 8 x 19 + 32 = 184 pixels wide.
  const Case cases[] = {{640, 400, 380}, {640, 600, 456}, {800, 600, 580}, {640, 10, 0}, {640, 20, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("canvas {} system {}", c.canvas_w, c.system_x));
    GameDriver g;
    ASSERT_TRUE(g.started);
    if (c.canvas_w != 640) {
      g.d.set_canvas_size({c.canvas_w, 480});
      g.d.frame();
    }
    // Set after the frame above, so that the layout made for a new canvas size does not replace
    // it. No frame follows: the note must be placed and drawn by show_quick_note itself.
    GameAppAccess::layout(g.app()).system.x = c.system_x;
    canvas_of(g.app()).fill(kBackground);
    g.app().show_quick_note(Text::quick_saved_note);
    EXPECT_EQ(g.app().quick_note(), "SCHNELL GESPEICHERT");
    const render::Rect box{c.box_x, 24, 184, 40};
    EXPECT_EQ(g.app().quick_note_rect(), box);
    // Drawn inside its box and nowhere else.
    EXPECT_GT(changed_in(g.app(), box), 184 * 2);
    EXPECT_EQ(changed_pixels(g.app()), changed_in(g.app(), box));
  }
}

TEST(GameAppQuickNote, EnglishNoteFollowsTheLanguage) {
  Settings english = game_kit::quiet_settings();
  english.language = Language::en;
  GameDriver g(english);
  ASSERT_TRUE(g.started);
  g.app().show_quick_note(Text::quick_loaded_note);
  EXPECT_EQ(g.app().quick_note(), "QUICK LOADED");
  EXPECT_EQ(g.app().quick_note_rect().w, 8 * 12 + 32);
}

// A note lasts 1.5 s, counted down by the length of each frame. 89 frames make 1,483,363 us and
// the 90th brings it to 1,500,030, which ends the note.
TEST(GameAppQuickNote, LastsEightyNineFramesAndASecondNoteRestartsTheTime) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().quick_save()));
  EXPECT_EQ(g.app().quick_note(), "SCHNELL GESPEICHERT");
  g.d.frames(89);  // 89 x 16,667 us: still under 1.5 s
  EXPECT_FALSE(g.app().quick_note().empty()) << GameAppAccess::quick_note_left_us(g.app());
  g.d.frame();
  EXPECT_TRUE(g.app().quick_note().empty()) << GameAppAccess::quick_note_left_us(g.app());

  g.app().show_quick_note(Text::quick_saved_note);
  g.d.frames(50);
  // By now 833,350 us of the first note are used up. Without a restart the second note would be
  // gone after 40 more frames, well before the 89 checked below.
  g.app().show_quick_note(Text::quick_loaded_note);
  EXPECT_EQ(g.app().quick_note(), "SCHNELL GELADEN");
  g.d.frames(89);
  EXPECT_EQ(g.app().quick_note(), "SCHNELL GELADEN");
  g.d.frame();
  EXPECT_TRUE(g.app().quick_note().empty());
}

TEST(GameAppQuickNote, LongFrameDoesNotUseTheNoteUp) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  // The save is written and its note shown; the frame that follows a slow save has taken
  // seconds: the note is still there to be seen.
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().quick_save()));
  g.app().frame(5'000'000, true);
  EXPECT_EQ(g.app().quick_note(), "SCHNELL GESPEICHERT");
  // The five-second frame took only 100,000 us off the 1,500,000, so a single long frame is
  // charged at most that much here.
  EXPECT_EQ(GameAppAccess::quick_note_left_us(g.app()), 1'400'000);
  g.d.frames(83);  // 83 x 16,667 us: just under the 1.4 s left
  EXPECT_FALSE(g.app().quick_note().empty());
  // The 84th frame reaches 1,400,028 us, past what was left, so the note is gone after these two.
  g.d.frames(2);
  EXPECT_TRUE(g.app().quick_note().empty());
}

TEST(GameAppQuickNote, DesktopRebuildClearsTheNote) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  g.app().show_quick_note(Text::quick_saved_note);
  g.d.set_canvas_size({800, 600});
  // One frame is far too short to use up the note's time, so it is the new canvas size that clears
  // it.
  g.d.frame();
  EXPECT_TRUE(g.app().quick_note().empty());
}

TEST(GameAppQuickNote, NoneInClassicOrOnTheTitleScreen) {
  {
    // In Classic the call is accepted but leaves no note, so callers need not ask for the mode
    // first.
    const Settings classic = game_kit::quiet_settings(true);
    GameDriver g(classic);
    ASSERT_TRUE(g.started);
    g.app().show_quick_note(Text::quick_saved_note);
    EXPECT_TRUE(g.app().quick_note().empty());
  }
  {
    AppDriver d(game_kit::quiet_settings(), {640, 480}, game_kit::with_maps());
    d.frame();
    canvas_of(d.app()).fill(kBackground);
    d.app().show_quick_note(Text::quick_saved_note);
    EXPECT_TRUE(d.app().quick_note().empty());
    // Asks for the whole canvas, so an unchanged canvas means there was no note to draw and not
    // that the area missed it.
    d.app().draw_quick_note({0, 0, 640, 480});
    EXPECT_EQ(changed_pixels(d.app()), 0);
  }
}

TEST(GameAppQuickNote, MapPartAwayFromTheNoteDoesNotRedrawIt) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  // Places the box at x 380 to 563 and y 24 to 63, as in the first case of the centring test.
  GameAppAccess::layout(g.app()).system.x = 400;
  g.app().show_quick_note(Text::quick_saved_note);
  const render::Rect box = g.app().quick_note_rect();
  // Showing the note has already drawn it; the fill wipes that, so only the calls below can change
  // pixels.
  canvas_of(g.app()).fill(kBackground);
  g.app().draw_quick_note({0, 100, 640, 380});
  // Rectangles are half open: x = 564 is the first column past the box, so touching it is no
  // overlap.
  g.app().draw_quick_note({box.x + box.w, 0, 40, 64});  // touching the right edge only
  EXPECT_EQ(changed_pixels(g.app()), 0);
  // Starts on the box's last pixel, (563, 63). That single pixel is enough to draw the note, and
  // although the rectangle reaches further, nothing outside the box may change.
  g.app().draw_quick_note({box.x + box.w - 1, 63, 10, 10});  // one pixel of the box
  EXPECT_GT(changed_in(g.app(), box), 0);
  EXPECT_EQ(changed_pixels(g.app()), changed_in(g.app(), box));
  // Cleared first, so that the flag found set below was set by hiding the note.
  GameAppAccess::map_dirty(g.app()) = false;
  g.app().hide_quick_note();
  EXPECT_TRUE(GameAppAccess::map_dirty(g.app()));  // the map is painted anew over the box
  canvas_of(g.app()).fill(kBackground);
  g.app().draw_quick_note(box);
  EXPECT_EQ(changed_pixels(g.app()), 0);
}

}  // namespace
}  // namespace vlk::app

namespace vlk::app {
namespace {

TEST(GameAppNote, PlaceholderWindowOnTheTitleScreenAndCentredOnTheMap) {
  {
    // Lets info lines of the app through, so that the capture can count the placeholder's message.
    const testing::LogSetting levels("app=info", log::Level::info);
    const testing::LogCapture log;
    AppDriver d(game_kit::quiet_settings(), {640, 480}, game_kit::with_maps());
    d.frame();
    // Its callers take the System menu away first, as the menu's own windows do.
    GameAppAccess::flow(d.app()).close(*GameAppAccess::desktop(d.app()));
    canvas_of(d.app()).fill(kBackground);
    d.app().open_note(Text::info);
    EXPECT_EQ(log.count("window 'GAME INFO' is not implemented yet"), 1u);
    const WindowHost& host = GameAppAccess::windows(d.app());
    ASSERT_TRUE(host.is_open());
    const ModalWindow& note = host.window();
    EXPECT_EQ(note.name, "GAME INFO");
    EXPECT_EQ(note.save_id, 2000);
    // Centred in 640x480: (640 - 320) / 2 = 160 and (480 - 104) / 2 = 188. The button's rectangle
    // below is relative to the window, with (320 - 96) / 2 = 112.
    EXPECT_EQ(note.rect, (render::Rect{160, 188, 320, 104}));
    EXPECT_EQ(note.caption, "SPIELINFO");
    ASSERT_EQ(note.buttons.size(), 1u);
    EXPECT_EQ(note.buttons[0].id, 1000);
    EXPECT_EQ(note.buttons[0].rect, (render::Rect{112, 70, 96, 22}));
    EXPECT_EQ(note.buttons[0].label, "OK");
    EXPECT_TRUE(note.buttons[0].scrolls);
    EXPECT_FALSE(note.any_event_closes);
    // Drawn in its rectangle, with the not-implemented text in the line below the caption.
    EXPECT_GT(changed_in(d.app(), note.rect), 0);
    EXPECT_EQ(changed_pixels(d.app()), changed_in(d.app(), note.rect));
    EXPECT_GT(changed_in(d.app(), {160 + 16, 188 + 40, 160, 16}), 0);
    // Escape closes it.
    d.key({ui::Key::escape});
    d.frames(2);
    EXPECT_FALSE(host.is_open());
  }
  {
    GameDriver g;
    ASSERT_TRUE(g.started);
    // A dialog area away from the canvas corner, to show that the window is centred within that
    // area and moves with it: its corner goes from (160, 188) to (240, 228).
    GameAppAccess::layout(g.app()).dialog_area = {80, 40, 640, 480};
    g.app().open_note(Text::info);
    const WindowHost& host = GameAppAccess::windows(g.app());
    ASSERT_TRUE(host.is_open());
    EXPECT_EQ(host.window().rect, (render::Rect{80 + 160, 40 + 188, 320, 104}));
  }
}

}  // namespace
}  // namespace vlk::app

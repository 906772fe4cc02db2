/*
 * Checks WindowContext, through which windows issue commands, post messages and ask for the
 * geometry of the screen. The command tests leave an event waiting in the session and then look at
 * the notice queue, which tells whether a call drained the session. Log lines are captured where a
 * refusal or a camera move has to be reported once. Several tests run the same steps for the
 * Modern and the Classic screen, or with and without a game, since the answers differ there.
 */
#include <gtest/gtest.h>

#include <string>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/game_fixtures.hpp>
#include <vlk/sim/simulation.hpp>

#include "game_kit.hpp"

namespace vlk::app {
namespace {

using game_kit::GameDriver;

// Quiet settings with the messages turned on again, as the broker's message would otherwise not
// reach the notice queue that the tests count.
Settings messages_on() {
  Settings s = game_kit::quiet_settings();
  s.messages = true;
  return s;
}

// Ticks the session itself (not through the application) up to the fixture broker's message at
// 10:00, so that its event waits in the session.
void leave_an_event_pending(GameSession& s) {
  // Starting at 9 makes the loop cross the change to 10:00, the moment that raises the message,
  // and stop right there.
  s.state().hour = 9;
  while (s.state().hour != 10) s.tick();
}

// Tool ghosts and repaints keep clear of what the context names as lying over the map: on the
// Modern map screen the application's bars, panels and windows; none in the Classic canvas.
TEST(AppWindowContextOverlays, AreTheMapScreensOwnAdditions) {
  {
    GameDriver g;
    ASSERT_TRUE(g.started);
    g.d.frame();
    const std::vector<render::Rect> rects = g.app().window_context().ui_overlay_rects();
    EXPECT_FALSE(rects.empty());
    // The context must name the same rectangles as the application itself, so that both sides
    // spare the same parts of the map.
    EXPECT_EQ(rects, g.app().map_ui_overlay_rects());
    ASSERT_TRUE(g.app().open_game_window("speed"));
    const std::vector<render::Rect> with_window = g.app().window_context().ui_overlay_rects();
    // An open window adds at least one rectangle to those of the bars and panels.
    EXPECT_GT(with_window.size(), rects.size());
  }
  {
    GameDriver g(game_kit::quiet_settings(true));
    ASSERT_TRUE(g.started);
    g.d.frame();
    EXPECT_TRUE(g.app().window_context().ui_overlay_rects().empty());
  }
}

TEST(AppWindowContextIssue, WithoutAGameIsRefusedWithOneWarning) {
  fixtures::AppDriver d(game_kit::quiet_settings(), {640, 480}, game_kit::with_maps());
  d.frame();
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  const sim::cmd::Command command = sim::cmd::SetFastForward{1};
  const sim::cmd::Result r = d.app().window_context().issue(command);
  EXPECT_EQ(r.reason, sim::cmd::Reason::unavailable);
  // No position in a command list applies to a refusal made before any simulation saw the command,
  // hence -1.
  EXPECT_EQ(r.index, -1);
  EXPECT_EQ(log.count(fmt::format("command {} without a game; refused", sim::cmd::to_string(command))), 1u);
  // The shorter text would also catch a second warning in other words. It is counted again after
  // check(), where the number must stay at 1.
  EXPECT_EQ(log.count("without a game"), 1u);
  // Asking is refused silently.
  EXPECT_EQ(d.app().window_context().check(command).reason, sim::cmd::Reason::unavailable);
  EXPECT_EQ(log.count("without a game"), 1u);
}

TEST(AppWindowContextIssue, ExecutesAtOnceAndDrainsTheEventsEvenUnderAReplayLock) {
  // The lock decides whether the command takes effect, not whether the waiting events are drained;
  // both runs must end with one notice.
  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked);
    GameDriver g(messages_on());
    ASSERT_TRUE(g.started);
    // Notices from the start of the game would spoil the count below.
    GameAppAccess::notices(g.app()).clear();
    leave_an_event_pending(g.session());
    g.session().simulation().set_input_locked(locked);
    const sim::cmd::Result r = g.app().window_context().issue(sim::cmd::SetFastForward{1});
    EXPECT_EQ(r.reason, locked ? sim::cmd::Reason::replay_locked : sim::cmd::Reason::none);
    EXPECT_EQ(g.session().state().fast_forward, !locked);
    // A refused command leaves no entry in the journal, an executed one leaves exactly one.
    EXPECT_EQ(g.session().simulation().journal().size(), locked ? 0u : 1u);
    // The broker's message was taken from the session and queued at once.
    EXPECT_EQ(GameAppAccess::notices(g.app()).size(), 1u);
  }
}

TEST(AppWindowContextCheck, ChangesNothingAndDrainsNothing) {
  GameDriver g(messages_on());
  ASSERT_TRUE(g.started);
  GameAppAccess::notices(g.app()).clear();
  leave_an_event_pending(g.session());
  GameSession& s = g.session();
  // State, records and map are dumped as a whole before the call and compared afterwards, so that
  // a change in any dumped field is noticed, not just one in the fast forward flag.
  const auto state = sim::fixtures::dump_state(s.state());
  const auto records = sim::fixtures::dump_records(*s.network());
  const auto map = sim::fixtures::dump_map(s.network()->map);
  const sim::cmd::Result r = g.app().window_context().check(sim::cmd::SetFastForward{1});
  // The answer is that the command would be accepted, yet nothing has been executed: the journal
  // stays empty below.
  EXPECT_EQ(r.reason, sim::cmd::Reason::none);
  EXPECT_EQ(sim::fixtures::dump_state(s.state()), state);
  EXPECT_EQ(sim::fixtures::dump_records(*s.network()), records);
  EXPECT_EQ(sim::fixtures::dump_map(s.network()->map), map);
  EXPECT_TRUE(s.simulation().journal().empty());
  EXPECT_TRUE(GameAppAccess::notices(g.app()).empty());
  // The event is still waiting: the next command drains it.
  g.app().window_context().issue(sim::cmd::SetFastForward{0});
  EXPECT_EQ(GameAppAccess::notices(g.app()).size(), 1u);
}

TEST(AppWindowContextGeometry, TitleScreenAnswersTheClassicScreen) {
  fixtures::AppDriver d(game_kit::quiet_settings(), {1280, 960}, game_kit::with_maps());
  d.frame();
  WindowContext& ctx = d.app().window_context();
  // The fixed places of the 640x480 screen are answered although the window measures 1280x960.
  // What belongs to a running map, such as the viewport or the view settings, has no value here.
  EXPECT_EQ(ctx.map_view_rect(), (render::Rect{32, 16, 448, 432}));
  EXPECT_EQ(ctx.panel_right_edge(0), 640);
  EXPECT_EQ(ctx.bottom_bar_origin(), (render::Point{0, 0}));
  EXPECT_EQ(ctx.dialog_origin(), (render::Point{0, 0}));
  EXPECT_FALSE(ctx.map_view_settings(0).has_value());
  EXPECT_FALSE(ctx.map_viewport().has_value());
  EXPECT_EQ(ctx.scenario(), 0u);
  EXPECT_EQ(ctx.export_dir(), d.kit().config().dirs.root / "export");
}

TEST(AppWindowContextGeometry, CentreMapPutsTheSiteInTheMiddleOfTheMainView) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  // The view's size is fixed by hand because the expected camera is worked out from 448 and 432.
  GameAppAccess::layout(g.app()).map_view = {32, 16, 448, 432};
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  g.app().window_context().centre_map(100, 60, 2);
  // 100 - 448 / 64 = 93 and 60 - 432 / 16 - 2 x 2 = 29, then clamped to the view's bounds.
  render::Camera unclamped;
  unclamped.cell_x = 93;
  unclamped.cell_y = 29;
  const render::Camera want = render::clamp_camera(unclamped, g.app().bounds());
  // A column clamped to 0 would match a camera that had not moved at all, and the comparison would
  // prove little.
  ASSERT_NE(want.cell_x, 0);
  const render::Camera& cam = GameAppAccess::camera(g.app());
  EXPECT_EQ(cam, want);
  EXPECT_TRUE(GameAppAccess::map_dirty(g.app()));
  EXPECT_EQ(log.count(fmt::format("map view moved to the site (100, 60) level 2: camera ({}, {})", want.cell_x,
                                  want.cell_y)),
            1u);
  // A site beyond the map is clamped into the bounds.
  g.app().window_context().centre_map(100000, 60, 0);
  // Without the clamp the column would be 100000 - 448 / 64 = 99993, so a strictly smaller one
  // shows that the bounds were applied.
  EXPECT_LT(cam.cell_x, 100000 - 7);
}

TEST(AppWindowContextMessages, NoteSiteLastsForOneMessage) {
  GameDriver g(messages_on());
  ASSERT_TRUE(g.started);
  GameAppAccess::notices(g.app()).clear();
  WindowContext& ctx = g.app().window_context();
  // The site is kept aside until the next message takes it. It must be empty afterwards, or a
  // later message would be tied to a place that it has nothing to do with.
  ctx.note_site(12, 34, 1);
  EXPECT_EQ(GameAppAccess::pending_site(g.app()), (LogSite{12, 34, 1}));
  ctx.message(33, 9);
  EXPECT_FALSE(GameAppAccess::pending_site(g.app()).has_value());
  EXPECT_EQ(GameAppAccess::notices(g.app()).size(), 1u);
}

TEST(AppWindowContextMessages, OwnMessageOnTheTitleScreenShowsFromTheQueueInTheNextFrame) {
  fixtures::AppDriver d(game_kit::quiet_settings(), {640, 480}, game_kit::with_maps());
  d.frame();
  // With no game running the message still goes through the queue: one notice now, and after the
  // next frame an empty queue and an open message box.
  d.app().window_context().own_message_as(35, "HALLO");
  EXPECT_EQ(GameAppAccess::notices(d.app()).size(), 1u);
  d.frame();
  EXPECT_TRUE(GameAppAccess::notices(d.app()).empty());
  EXPECT_TRUE(GameAppAccess::flow(d.app()).message_open());
}

TEST(AppWindowContextMessages, OwnMessageOnTheMapScreenWaitsAsSpeakerPlusThousand) {
  GameDriver g;  // messages off: own messages are forced
  ASSERT_TRUE(g.started);
  g.app().window_context().own_message_as(35, "HALLO");
  ASSERT_EQ(GameAppAccess::notices(g.app()).size(), 1u);
  // Speaker 35 is queued as 1035. Resolving that request here gives the lines and the title to
  // expect, so the test does not depend on how the text is broken.
  const auto m = ui::resolve_message({1035, 0, "HALLO"}, g.d.kit().dial, g.d.kit().pname, true, {});
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(GameAppAccess::notices(g.app()).front().message->lines, m->lines);
  EXPECT_EQ(GameAppAccess::notices(g.app()).front().message->title, m->title);
}

TEST(AppWindowContextWindows, OpenByNameAndLegacyRulesAreScheduled) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  WindowContext& ctx = g.app().window_context();
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  // An unknown name is answered with false and one log line; no window is opened for it.
  EXPECT_FALSE(ctx.open_window("no_such_window"));
  EXPECT_EQ(log.count("window 'no_such_window' is not registered"), 1u);
  ctx.open_legacy(LegacyWindow::rules_tweaks);
  // The old rules window is not opened inside the call. The request and its mode are stored as
  // pending for the application to carry out later.
  EXPECT_EQ(GameAppAccess::pending(g.app()), GameApp::Pending::rules_from_info);
  EXPECT_EQ(GameAppAccess::pending_mode(g.app()), RuleMode::tweaks);
}

TEST(AppWindowContextSwitches, FollowTheClassicCanvasAndTheViews) {
  // Both canvases run through the same checks; the expected values are written in terms of
  // classic, so the loop needs no table.
  for (const bool classic : {false, true}) {
    SCOPED_TRACE(classic);
    const Settings settings = game_kit::quiet_settings(classic);
    GameDriver g(settings);
    ASSERT_TRUE(g.started);
    WindowContext& ctx = g.app().window_context();
    EXPECT_EQ(ctx.modern_ui(), !classic);
    EXPECT_EQ(ctx.demolish_tool(), !classic);
    EXPECT_EQ(ctx.full_edge_hits(), !classic);
    EXPECT_EQ(ctx.scenario(), session_kit::kScenario);
    EXPECT_EQ(ctx.pick_window(), 0);
    EXPECT_TRUE(ctx.map_pick_rects().empty());
    // Turning on the second view in the same game shows that the context reads the flag when
    // asked, instead of keeping the answers given above for one view.
    GameAppAccess::dual(g.app()) = true;
    // With two views the picked view is window 1 in Classic and the pick of the pointer otherwise.
    EXPECT_EQ(ctx.pick_window(), 1);
    EXPECT_EQ(ctx.map_pick_rects().size(), classic ? 0u : 2u);
    // Just index 1 has a split panel; the indexes on both sides of it must come back empty.
    EXPECT_FALSE(ctx.split_panel(0).has_value());
    EXPECT_TRUE(ctx.split_panel(1).has_value());
    EXPECT_FALSE(ctx.split_panel(2).has_value());
  }
}

}  // namespace
}  // namespace vlk::app

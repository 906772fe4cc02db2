// Every outcome of a write goes through the one notice queue: wherever the player is when a
// failure is reported (the map, the System menu, the title, inside a load, a replay, the end's
// wait), each failure is shown on its own, until the player closes it, and nothing else closes it.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/save_store/slot_folders.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/core/log.hpp>
#include <vlk/testing/tools.hpp>

#include "../replay/replay_kit.hpp"
#include "game_kit.hpp"
#include "save_kit.hpp"

namespace vlk::app {
namespace {

using game_kit::GameDriver;
using namespace save_kit;
namespace fs = std::filesystem;

constexpr std::uint16_t kLoadList = 161;
constexpr std::uint16_t kFirstRow = 1001;
constexpr std::uint16_t kQuitMainMenu = 1001;

// The message the flow shows, its lines joined by blanks; empty when none is shown.
std::string shown_text(GameApp& app) {
  const ui::ResolvedMessage* shown = GameAppAccess::flow(app).shown_message();
  if (shown == nullptr || !GameAppAccess::flow(app).message_open()) return {};
  std::string joined;
  for (const std::string& line : shown->lines) joined += line + " ";
  return joined;
}

// Closes the notices as the player does, one box at a time, each with Enter once it is shown;
// the texts of the boxes closed, in order.
std::vector<std::string> close_notices(GameDriver& g) {
  std::vector<std::string> closed;
  GameApp& app = g.app();
  for (int box = 0; box < 10; ++box) {
    // A box comes within a few frames while notices are queued.
    if (!frames_until(g, [&] { return !shown_text(app).empty() || !app.notices().open(); })) break;
    if (shown_text(app).empty()) break;
    closed.push_back(shown_text(app));
    g.d.key({ui::Key::enter, 0});
    if (!frames_until(g, [&] { return shown_text(app).empty() || shown_text(app) != closed.back(); })) break;
  }
  return closed;
}

enum class Where { map, menu, title, inside_load, replay_opened, quit_main_menu, end_wait, end_box_open };
enum class Failure { save, recording, picture };

std::string_view failure_name(Failure failure) {
  switch (failure) {
    case Failure::save: return "save";
    case Failure::recording: return "recording";
    case Failure::picture: return "whole-map picture";
  }
  return {};
}

std::string_view where_name(Where where) {
  switch (where) {
    case Where::map: return "the map";
    case Where::menu: return "the System menu's load list";
    case Where::title: return "the title";
    case Where::inside_load: return "inside a load";
    case Where::replay_opened: return "a replay opened";
    case Where::quit_main_menu: return "the quit window's main menu";
    case Where::end_wait: return "the end's wait";
    case Where::end_box_open: return "the end with the box open";
  }
  return {};
}

// A short recording of the fixture game, written once.
const fs::path& recording_folder() {
  static const testing::TempDir dir;
  static const fs::path folder = [] {
    auto game = replay_kit::recorded_game(3000);
    write_replay(capture_replay(*game), dir / "R");
    return dir / "R";
  }();
  return folder;
}

// Wherever the player is when a failure is reported, and whatever game it belonged to, each failed
// write is told once and shown until the player closes it: a save's failure, a recording's
// (which ends to the title when the game does) and a whole-map picture's (its job's end is
// reported on the map only: not at the title, nor in the end's wait).
TEST(GameAppOutcomeNotices, EachFailureIsShownOnItsOwnUntilThePlayerClosesIt) {
  for (const Failure failure : {Failure::save, Failure::recording, Failure::picture}) {
    for (const Where where : {Where::map, Where::menu, Where::title, Where::inside_load, Where::replay_opened,
                              Where::quit_main_menu, Where::end_wait, Where::end_box_open}) {
      if (failure == Failure::picture &&
          (where == Where::title || where == Where::quit_main_menu || where == Where::end_wait)) {
        continue;
      }
      // Two failures at once are two saves; a game's recording is told once whatever fails.
      for (const std::size_t failures : {std::size_t{1}, std::size_t{2}}) {
        if (failure != Failure::save && failures == 2) continue;
        SCOPED_TRACE(fmt::format("{}, {} {} failure(s)", where_name(where), failures, failure_name(failure)));
        GameDriver g(game_kit::english());
        ASSERT_TRUE(g.started);
        ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(2, "ZWEI")));
        g.d.frames(3);
        WriterHold hold(g.app());
        if (failure == Failure::save) {
          hold.fail("QUICK");
          hold.fail("SAV03");
          ASSERT_TRUE(g.app().quick_save());
          if (failures == 2) {
            ASSERT_TRUE(g.app().save_slot(3, "DREI"));
          }
        } else if (failure == Failure::recording) {
          hold.fail_next("recording");
          ASSERT_TRUE(GameAppAccess::give_recording(g.app()));
        } else {
          // A picture job that ends without a renderer; its end is reported on the map.
          PictureInput input(g.session().map_data());
          input.file = dirs_of(g).root / "export" / "T6MAP-X.BMP";
          GameAppAccess::picture_job(g.app()) = std::make_unique<PictureJob>(std::move(input));
          g.app().picture_job()->wait();
        }
        if (failure != Failure::picture) {
          ASSERT_TRUE(hold.wait_held());
        }
        const GameSession* running = &g.session();
        ui::TitleFlow& flow = GameAppAccess::flow(g.app());
        switch (where) {
          case Where::map:
            hold.release();
            ASSERT_TRUE(frames_until_reported(g));
            break;
          case Where::menu:
            g.app().press(kLoadList);
            ASSERT_EQ(flow.list_item(), kLoadList);
            hold.release();
            ASSERT_TRUE(frames_until_reported(g));
            break;
          case Where::title:
            g.app().end_to_main_menu();
            ASSERT_TRUE(frames_until(g, [&] { return GameAppAccess::screen(g.app()) == Screen::title; }));
            hold.release();
            ASSERT_TRUE(frames_until_reported(g));
            break;
          case Where::quit_main_menu: {
            // The player clicks the quit window's main-menu strip once it has stood a quarter
            // second; counted as saved, the game ends without a question.
            GameAppAccess::saved_ticks(g.app()) = g.session().ticks();
            g.app().request_close();
            ASSERT_EQ(g.app().window_name(), "quit");
            g.d.frames_for(ui::Desktop::kEarlyPressUs);
            const std::optional<render::Point> strip = game_kit::window_point(g.app(), "quit", kQuitMainMenu);
            ASSERT_TRUE(strip.has_value());
            ui::InputRouter& input = g.app().input();
            input.mouse_move(*strip);
            input.mouse_button(ui::Button::left, true);
            input.mouse_button(ui::Button::left, false);
            ASSERT_TRUE(frames_until(g, [&] { return GameAppAccess::screen(g.app()) == Screen::title; }));
            hold.release();
            ASSERT_TRUE(frames_until_reported(g));
            break;
          }
          case Where::inside_load: {
            // The load of slot 2 from the open list reports the finished writes before it
            // replaces the game: their failures are told on the map of the game loaded, where
            // the picture job's end is reported.
            g.app().press(kLoadList);
            hold.release();
            GameAppAccess::writes(g.app()).wait();
            GameAppAccess::menu_code(g.app(), kFirstRow);
            ASSERT_NE(&g.session(), running) << "the load was not carried out";
            ASSERT_TRUE(frames_until_reported(g));
            break;
          }
          case Where::replay_opened:
            // The writes are done and reported in the frame that opens the replay, before it.
            hold.release();
            GameAppAccess::writes(g.app()).wait();
            GameAppAccess::store(g.app()).report();
            g.app().poll_map_picture();
            ASSERT_TRUE(g.app().open_replay(recording_folder()));
            ASSERT_TRUE(frames_until_reported(g));
            break;
          case Where::end_wait:
            g.app().set_saving_shown([&] { return hold.release(), true; });
            g.app().finish_saves();
            g.app().notices().game_ends();
            ASSERT_EQ(g.app().notices().lasting_texts().size(), failures);
            break;
          case Where::end_box_open:
            // The first failure's box stands open on the map when the program ends.
            hold.release();
            ASSERT_TRUE(frames_until_reported(g));
            ASSERT_TRUE(frames_until(g, [&] { return !shown_text(g.app()).empty(); }));
            g.app().finish_saves();
            g.app().notices().game_ends();
            ASSERT_EQ(g.app().notices().lasting_texts().size(), failures);
            break;
        }
        const std::vector<std::string> closed = close_notices(g);
        const Text id = failure == Failure::save        ? Text::save_failed
                        : failure == Failure::recording ? Text::replay_not_recorded
                                                        : Text::picture_failed;
        const std::string failed = text(id, Language::en).substr(0, 12);
        std::size_t told = 0;
        for (const std::string& box : closed) told += box.find(failed) != std::string::npos ? 1u : 0u;
        EXPECT_EQ(told, failures) << fmt::format("{}", fmt::join(closed, " | "));
        if (failures == 2 && told == 2) {
          EXPECT_NE(closed[0], closed[1]) << "one failure was shown twice, the other never";
        }
        EXPECT_FALSE(g.app().notices().open());
        // What the player had open stays, under the notices.
        if (where == Where::menu) {
          EXPECT_EQ(flow.list_item(), kLoadList);
        }
        if (where == Where::title || where == Where::quit_main_menu) {
          EXPECT_EQ(GameAppAccess::screen(g.app()), Screen::title);
        }
      }
    }
  }
}

// A notice shown over the System menu outlasts a load from the menu: the hand-over closes the
// menu, and the box the player has not closed comes back on the map of the game loaded.
TEST(GameAppOutcomeNotices, LoadHandOverKeepsTheNoticeThePlayerHasNotClosed) {
  GameDriver g(game_kit::english());
  ASSERT_TRUE(g.started);
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(2, "ZWEI")));
  g.d.frames(3);
  g.app().press(kLoadList);
  g.app().notify(Text::settings_not_saved);
  ASSERT_TRUE(frames_until(g, [&] { return !shown_text(g.app()).empty(); }));
  const std::string box = shown_text(g.app());
  const GameSession* running = &g.session();
  ASSERT_TRUE(g.app().load_slot(2));
  ASSERT_NE(&g.session(), running);
  const std::vector<std::string> closed = close_notices(g);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0], box);
}

// A quick save that failed in an earlier game is not this game's "the last one failed": the quick
// load of the game loaded since asks only as an unsaved game asks.
TEST(GameAppOutcomeNotices, EarlierGamesFailedQuickSaveIsNotTheLastOneOfThisGame) {
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  GameDriver g(game_kit::english());
  ASSERT_TRUE(g.started);
  g.d.frames(3);
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().quick_save()));
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(2, "ZWEI")));
  {
    WriterHold hold(g.app(), false);
    hold.fail("QUICK");
    ASSERT_FALSE(game_kit::landed(g.app(), g.app().quick_save()));
  }
  ASSERT_TRUE(GameAppAccess::store(g.app()).failed({SlotKind::quick, 1}));
  ASSERT_TRUE(g.app().load_slot(2));
  EXPECT_FALSE(GameAppAccess::store(g.app()).failed({SlotKind::quick, 1}));
  const GameSession* loaded = &g.session();
  // Saved as loaded, with no failure of its own: the quick save loads at once.
  EXPECT_TRUE(g.app().quick_load());
  EXPECT_NE(&g.session(), loaded);
  EXPECT_EQ(log.count("THE LAST ONE FAILED"), 0u);
}

}  // namespace
}  // namespace vlk::app

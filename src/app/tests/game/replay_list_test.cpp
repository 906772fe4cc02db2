// The replay list window and the road from a recorded game to its viewer and back.
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/replay/replay_file.hpp>
#include <vlk/testing/support.hpp>

#include "../replay/replay_kit.hpp"
#include "game_kit.hpp"

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using game_kit::GameDriver;
using game_kit::english;

// A recording of the fixture game, written once and copied where a test needs it.
const ReplayFile& short_file() {
  static const ReplayFile file = capture_replay(*replay_kit::recorded_game(3000));
  return file;
}

const ModalWindow* open_window(GameApp& app) {
  WindowHost& host = GameAppAccess::windows(app);
  return host.is_open() ? &host.window() : nullptr;
}

TEST(ReplayListWindow, ShowsTheNewestEightFolderNamesWithTheirEndDates) {
  const fixtures::AppDriver::Setup setup = [](AppResources& r, AppConfig& c) {
    game_kit::with_maps()(r, c);
    r.clock_names.month[2] = "MAR";
  };
  GameDriver g(english(), setup);
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  const fs::path replays = g.d.kit().config().dirs.replays_folder();
  for (int i = 0; i < 10; ++i) {
    ReplayFile file = short_file();
    file.end_year = static_cast<std::uint16_t>(i);
    file.end_month = static_cast<std::uint16_t>(i == 9 ? 0 : 3);
    file.end_day = 7;
    write_replay(file, replays / ("R0" + std::to_string(i)));
  }
  // A folder without a readable recording is left out.
  fs::create_directories(replays / "R10");
  testing::write_file(replays / "R10" / "REPLAY.JSON", std::vector<std::uint8_t>{0x7b});

  app.press(506);
  const ModalWindow* w = open_window(app);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->name, "replays");
  EXPECT_EQ(w->save_id, 2020);
  EXPECT_EQ(w->rect.w, 464);
  EXPECT_EQ(w->rect.h, 26 * 8 + 78);
  ASSERT_EQ(w->buttons.size(), 9u);
  const std::string march = "MAR";
  const std::string map = to_game_text(app.replay_list()[0].map_name);
  for (int i = 0; i < 8; ++i) {
    const WindowButton& b = w->buttons[static_cast<std::size_t>(i)];
    const int folder = 9 - i;
    EXPECT_EQ(b.id, 1000 + i);
    EXPECT_EQ(b.rect, (render::Rect{16, 36 + 26 * i, 432, 22}));
    EXPECT_EQ(app.replay_list()[static_cast<std::size_t>(i)].folder.filename(), "R0" + std::to_string(folder));
    // Month 0 has no name.
    const std::string month = folder == 9 ? "???" : march;
    EXPECT_EQ(b.label, map + "  Y 00" + std::to_string(folder) + " " + month + " 07") << i;
  }
  EXPECT_EQ(w->buttons[8].id, 1100);
  EXPECT_EQ(w->buttons[8].rect, (render::Rect{180, 26 * 8 + 44, 104, 22}));
  EXPECT_EQ(w->buttons[8].label, text(Text::close, Language::en));
  EXPECT_EQ(w->caption, text(Text::replay_view, Language::en));
}

TEST(ReplayListWindow, EmptyListIsOneRowHighWithItsCloseButtonAndNoteAndClosesEmptyHanded) {
  GameDriver g(english());
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  app.press(506);
  const ModalWindow* w = open_window(app);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->rect.h, 104);
  ASSERT_EQ(w->buttons.size(), 1u);
  EXPECT_EQ(w->buttons[0].rect.y, 70);
  EXPECT_TRUE(static_cast<bool>(w->paint));
  // The close button, and a click that reports no row, leave nothing to open.
  for (const std::int32_t id : {1100, 1000, 999}) {
    EXPECT_EQ(w->on_click(id), WindowAction::close) << id;
    EXPECT_FALSE(app.pending_replay().has_value()) << id;
  }
}

TEST(ReplayListWindow, RowLabelConvertsTheMapNameToGameText) {
  ReplayInfo info;
  info.map_name = "Neu Stadt";
  info.end_year = 12;
  info.end_day = 3;
  EXPECT_EQ(GameApp::replay_row_label(info, "MAI"), "NEU STADT  Y 012 MAI 03");
  info.map_name = "M\xc3\xbchlbach";
  info.end_year = 1234;
  EXPECT_EQ(GameApp::replay_row_label(info, "???"), "M\x68HLBACH  Y 1234 ??? 03");
}

TEST(ReplayListWindow, NotInClassic) {
  GameDriver g(english(true));
  ASSERT_TRUE(g.started);
  write_replay(short_file(), g.d.kit().config().dirs.replays_folder() / "R1");
  g.app().press(506);
  const ModalWindow* w = open_window(g.app());
  EXPECT_TRUE(w == nullptr || w->name != "replays");
}

// A Modern game saved into a slot is recorded; the title menu's replays row opens the list, its
// row the viewer with the HUD over the map; "." moves a day on and Escape goes back to the title.
TEST(ReplayListWindow, SavedGameIsWatchedFromTheTitleMenuAndLeftWithEscape) {
  GameDriver g(english());
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  // Longer than a game day, so that "." finds the next date inside the recording.
  replay_kit::play(g.session(), 9000);
  ASSERT_TRUE(game_kit::landed(app, app.save_slot(1, "PATH")));
  const fs::path replays = g.d.kit().config().dirs.replays_folder();
  ASSERT_EQ(list_replays(replays).size(), 1u);

  GameAppAccess::return_to_title(app) = true;
  g.d.frame();
  ASSERT_EQ(app.screen(), Screen::title);
  ui::TitleFlow& flow = GameAppAccess::flow(app);
  ASSERT_TRUE(flow.menu_open());
  std::optional<render::Point> row;
  for (std::int32_t y = 0; y < 480 && !row; ++y) {
    for (std::int32_t x = flow.menu_x; x < flow.menu_x + 160 && !row; ++x) {
      if (flow.menu_item_at({x, y}) == 176) row = render::Point{x + 2, y + 2};
    }
  }
  ASSERT_TRUE(row.has_value()) << "the replays row of the title menu";
  g.d.click(static_cast<float>(row->x), static_cast<float>(row->y));
  g.d.frames(2);
  const ModalWindow* w = open_window(app);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->name, "replays");
  ASSERT_EQ(app.replay_list().size(), 1u);

  g.d.click(static_cast<float>(w->rect.x + 16 + 20), static_cast<float>(w->rect.y + 36 + 10));
  g.d.frames(2);
  ASSERT_TRUE(app.replay_open());
  EXPECT_EQ(app.screen(), Screen::map);
  EXPECT_EQ(open_window(app), nullptr);
  EXPECT_FALSE(GameAppAccess::flow(app).menu_open()) << "the title menu does not come back over the viewer";
  const std::vector<std::pair<std::string, bool>> hud = app.replay_hud_lines();
  ASSERT_FALSE(hud.empty());
  EXPECT_TRUE(hud[0].first.starts_with(text(Text::replay_hud, Language::en))) << hud[0].first;
  // The HUD box lies over the map view's top left corner.
  const render::Rect view = GameAppAccess::layout(app).map_view;
  EXPECT_EQ(app.framebuffer().at({view.x + 7, view.y + 7}), 187);

  const sim::GameState before = app.session()->state();
  g.d.key(ui::KeyInput{ui::Key::character, '.'});
  g.d.frame();
  EXPECT_TRUE(app.replay_paused());
  const sim::GameState& after = app.session()->state();
  EXPECT_NE(std::tuple(before.year, before.month, before.day), std::tuple(after.year, after.month, after.day));

  g.d.key(ui::KeyInput{ui::Key::escape, 0});
  g.d.frames(2);
  EXPECT_EQ(app.screen(), Screen::title);
  EXPECT_FALSE(app.replay_open());
  EXPECT_EQ(app.session(), nullptr);
}

}  // namespace
}  // namespace vlk::app

// The player's saving path through the application as the program shell drives it: a named save
// from the System menu's save list, the quick-save and quick-load keys, and loading the named
// save again from the title screen's load list.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/save_store/save_store.hpp>
#include <vlk/app/session/game_session.hpp>

#include "game_kit.hpp"

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using game_kit::GameDriver;

constexpr std::uint16_t kSystemButton = 136;
constexpr std::uint16_t kLoadList = 161;
constexpr std::uint16_t kSaveList = 162;
constexpr std::uint16_t kFirstRow = 1001;

// The canvas point in the middle of the open System menu's item.
std::optional<render::Point> menu_point(GameApp& app, std::uint16_t code) {
  const ui::TitleFlow& flow = GameAppAccess::flow(app);
  for (std::int32_t y = 0; y < 480; ++y) {
    for (std::int32_t x = flow.menu_x; x < flow.menu_x + 200; ++x) {
      if (flow.menu_item_at({x, y}) == code) return render::Point{x + 3, y + 3};
    }
  }
  return std::nullopt;
}

// The canvas point in the middle of the open list window's box.
std::optional<render::Point> list_point(GameApp& app, std::uint16_t code) {
  const ui::TitleFlow& flow = GameAppAccess::flow(app);
  for (const ui::HitEntry& e : flow.list_window().hits) {
    if (e.kind != 0 && e.id == code) {
      return render::Point{flow.list_position().x + (e.x1 + e.x2) / 2, flow.list_position().y + (e.y1 + e.y2) / 2};
    }
  }
  return std::nullopt;
}

void click(GameDriver& g, std::optional<render::Point> at) {
  ASSERT_TRUE(at.has_value());
  g.d.click(static_cast<float>(at->x), static_cast<float>(at->y));
  g.d.frames(3);
}

void key(GameDriver& g, ui::KeyInput k) {
  g.d.key(k);
  g.d.frame();
}

// Runs frames until the game's day has changed `days` times.
void play_days(GameDriver& g, int days) {
  for (int changes = 0, frames = 0; changes < days && frames < 5000; ++frames) {
    const std::uint16_t day = g.session().state().day;
    g.d.frame();
    if (g.session().state().day != day) ++changes;
  }
}

TEST(PlayerSavePath, NamedSaveQuickSaveQuickLoadAndLoadFromTheList) {
  Settings settings = game_kit::quiet_settings();
  settings.speed = 80;
  GameDriver g(settings);
  ASSERT_TRUE(g.started);
  const UserDirs dirs = g.d.kit().config().dirs;
  const ui::TitleFlow& flow = GameAppAccess::flow(g.app());

  play_days(g, 2);
  // The System button, the save item, the third row, the name, Return.
  g.d.press(kSystemButton);
  g.d.frame();
  ASSERT_TRUE(flow.menu_open());
  click(g, menu_point(g.app(), kSaveList));
  ASSERT_EQ(flow.list_item(), kSaveList);
  click(g, list_point(g.app(), kFirstRow + 2));
  ASSERT_EQ(g.app().window_name(), "text_input");
  for (const char c : std::string("MEIN SPIEL")) key(g, {ui::Key::character, static_cast<std::uint8_t>(c)});
  key(g, {ui::Key::enter});
  EXPECT_FALSE(GameAppAccess::game_windows(g.app()).contains("text_input"));
  const std::optional<SlotMeta> named = read_slot_meta(dirs.slot_folder(3));
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ(named->label, "MEIN SPIEL");
  const SlotInfo saved = read_slot_info(dirs.slot_folder(3));
  ASSERT_TRUE(saved.used);
  EXPECT_FALSE(g.app().game_unsaved());

  // The quick-save key.
  play_days(g, 1);
  key(g, {ui::Key::function, 5});
  EXPECT_TRUE(read_slot_info(dirs.quick_folder()).used);
  EXPECT_EQ(g.app().quick_note(), "SCHNELL GESPEICHERT");
  const SlotInfo quick = read_slot_info(dirs.quick_folder());

  // More days, then the quick-load key asks, and yes loads the quick save in the next frame.
  play_days(g, 2);
  const std::uint64_t running = g.session().id();
  key(g, {ui::Key::function, 9});
  ASSERT_EQ(g.app().window_name(), "question");
  key(g, {ui::Key::character, 'y'});
  EXPECT_EQ(g.session().id(), running);
  g.d.frame();
  ASSERT_NE(g.session().id(), running);
  EXPECT_EQ(g.session().state().day, quick.day);
  EXPECT_EQ(g.session().state().month, quick.month);
  EXPECT_EQ(g.app().quick_note(), "SCHNELL GELADEN");

  // To the title screen; the load list shows the used slots only, SAV03 in its first row.
  g.app().end_to_main_menu();
  g.d.frames(3);
  ASSERT_EQ(g.app().screen(), Screen::title);
  click(g, menu_point(g.app(), kLoadList));
  ASSERT_EQ(flow.list_item(), kLoadList);
  EXPECT_EQ(g.app().list_slots(kLoadList), (std::vector<SlotId>{{SlotKind::player, 3}}));
  click(g, list_point(g.app(), kFirstRow));
  ASSERT_EQ(g.app().screen(), Screen::map);
  ASSERT_NE(g.app().session(), nullptr);
  // The saved date (a loaded game goes on from the next hour; the frames after the click ran on).
  const sim::GameState& st = g.session().state();
  EXPECT_EQ((std::array<std::uint16_t, 3>{st.year, st.month, st.day}),
            (std::array<std::uint16_t, 3>{saved.year, saved.month, saved.day}));
  EXPECT_EQ(st.hour, saved.hour + 1);
  EXPECT_NE((std::array<std::uint16_t, 2>{st.month, st.day}), (std::array<std::uint16_t, 2>{quick.month, quick.day}));
}

}  // namespace
}  // namespace vlk::app

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/save_store/slot_folders.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/formats/png.hpp>
#include <vlk/testing/support.hpp>

#include "game_kit.hpp"

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using fixtures::AppDriver;
using fixtures::AppKit;

// A save folder of the fixture game, written once; `blank_name` clears the name in its AV.DAT.
const fs::path& saved_folder(bool blank_name = false) {
  static const testing::TempDir dir;
  static const fs::path named = [] {
    const fs::path folder = dir / "NAMED";
    auto s = session_kit::new_game();
    const std::string name = "HAFEN";
    s->state().city_name.fill(0);
    std::copy(name.begin(), name.end(), s->state().city_name.begin());
    EXPECT_TRUE(s->save(folder).ok());
    return folder;
  }();
  static const fs::path blank = [] {
    const fs::path folder = dir / "BLANK";
    auto s = session_kit::new_game();
    s->state().city_name.fill(0);
    EXPECT_TRUE(s->save(folder).ok());
    return folder;
  }();
  return blank_name ? blank : named;
}

void use_slot(const UserDirs& dirs, SlotId id, bool blank_name = false) {
  fs::create_directories(dirs.saves);
  fs::copy(saved_folder(blank_name), slot_path(dirs, id), fs::copy_options::recursive);
}

void write_meta(const UserDirs& dirs, SlotId id, const SlotMeta& meta) {
  const std::string json = slot_meta_to_json(meta);
  testing::write_file(slot_path(dirs, id) / "SLOT.JSON", std::vector<std::uint8_t>(json.begin(), json.end()));
}

SlotLists& lists(GameApp& app) { return GameAppAccess::slot_lists(app); }

// The slot's row in the application's language.
std::string row(GameApp& app, SlotId slot) { return lists(app).row(slot, app.language()); }

std::vector<std::uint32_t> indices(const std::vector<SlotId>& slots) {
  std::vector<std::uint32_t> out;
  for (const SlotId& s : slots) out.push_back(s.index);
  return out;
}

TEST(SlotLists, SaveListShowsFiveFreeSlotsInStepsOfFive) {
  struct Case {
    std::set<std::uint32_t> used;
    std::uint32_t rows;
  };
  std::set<std::uint32_t> first30;
  for (std::uint32_t n = 1; n <= 30; ++n) first30.insert(n);
  std::set<std::uint32_t> first31 = first30;
  first31.insert(31);
  const std::vector<Case> cases{
      {{}, 10}, {{12}, 15}, {{1, 2, 3, 4, 5, 6}, 15}, {first30, 35}, {first31, 40}, {{36}, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} used, highest {}", c.used.size(), c.used.empty() ? 0u : *c.used.rbegin()));
    AppKit kit;
    const UserDirs dirs = kit.config().dirs;
    for (const std::uint32_t n : c.used) use_slot(dirs, {SlotKind::player, n});
    GameApp app(kit.resources(), kit.config(), game_kit::quiet_settings());
    const std::vector<SlotId> slots = lists(app).slots(162);
    ASSERT_EQ(slots.size(), c.rows);
    for (std::uint32_t i = 0; i < c.rows; ++i) EXPECT_EQ(slots[i], (SlotId{SlotKind::player, i + 1}));
    EXPECT_EQ(app.list_rows(162).size(), c.rows);
  }
}

// A damaged slot is listed as damaged, never as free; a slot whose write was interrupted after
// the old save was moved aside still shows that save, and listing repairs nothing.
TEST(SlotLists, DamagedSlotsAndInterruptedWritesAreListed) {
  AppKit kit;
  const UserDirs dirs = kit.config().dirs;
  GameApp app(kit.resources(), kit.config(), game_kit::quiet_settings());
  lists(app).set_view(SlotLists::View::players);
  use_slot(dirs, {SlotKind::player, 2});
  use_slot(dirs, {SlotKind::player, 5});
  fs::remove(dirs.slot_folder(5) / "AV.DAT");
  fs::create_directory(dirs.slot_folder(5) / "AV.DAT");
  use_slot(dirs, {SlotKind::player, 12});
  fs::create_symlink("/dev/zero", dirs.slot_folder(12) / "MR.DAT.link");
  fs::remove(dirs.slot_folder(12) / "MR.DAT");
  fs::rename(dirs.slot_folder(12) / "MR.DAT.link", dirs.slot_folder(12) / "MR.DAT");
  use_slot(dirs, {SlotKind::player, 7});
  fs::rename(dirs.slot_folder(7), dirs.saves / "SAV07.old");

  EXPECT_EQ(indices(lists(app).slots(161)), (std::vector<std::uint32_t>{2, 5, 7, 12}));
  const std::string damaged = text(Text::slot_damaged, app.language());
  EXPECT_EQ(row(app, {SlotKind::player, 5}), "SAV05\v" + damaged);
  EXPECT_EQ(row(app, {SlotKind::player, 7}), row(app, {SlotKind::player, 2}));
  EXPECT_FALSE(fs::exists(dirs.slot_folder(7)));
  EXPECT_EQ(row(app, {SlotKind::player, 12}), "SAV12\v" + damaged);
  // The save list counts them as taken: up to slot 12 it needs 15 rows (10 if they were free).
  EXPECT_EQ(lists(app).slots(162).size(), 15u);

  // A labelled damaged slot keeps its label; the Classic list marks the row.
  SlotMeta meta;
  meta.label = "MEIN SPIEL";
  write_meta(dirs, {SlotKind::player, 5}, meta);
  EXPECT_EQ(row(app, {SlotKind::player, 5}), "MEIN SPIEL\v" + damaged);
  GameApp classic(kit.resources(), kit.config(), game_kit::quiet_settings(true));
  const std::vector<std::string> rows = classic.list_rows(161);
  ASSERT_GE(rows.size(), 7u);
  EXPECT_NE(rows[4].find(text(Text::slot_damaged, classic.language())), std::string::npos) << rows[4];
  EXPECT_EQ(rows[6], rows[1]);
}

// Opening the load list reads each slot once, and no more of its sidecar than the list shows: a
// normal save's sidecar (up to 64 MiB) is not read at all, a remake-only save's once for the
// scenario it keeps there.
TEST(SlotLists, OpeningTheLoadListReadsEachSlotOnce) {
  AppDriver d(game_kit::quiet_settings(), {640, 480}, game_kit::with_maps());
  const UserDirs dirs = d.kit().config().dirs;
  for (std::uint32_t n = 1; n <= 3; ++n) use_slot(dirs, {SlotKind::player, n});
  use_slot(dirs, {SlotKind::player, 4}, true);
  const auto text = [](std::string_view t) { return std::vector<std::uint8_t>(t.begin(), t.end()); };
  const std::string sidecar = testing::read_text(dirs.slot_folder(4) / "VELKOR.JSON");
  testing::write_file(dirs.slot_folder(1) / "VELKOR.JSON", text("[1"));
  testing::write_file(dirs.slot_folder(2) / "VELKOR.JSON", text("[1"));
  // Slots 3 and 4 hide the scenario in the sidecar: 3's cannot be read (an empty slot), 4's can.
  for (const std::uint32_t n : {3u, 4u}) {
    std::vector<std::uint8_t> av = testing::read_file(dirs.slot_folder(n) / "AV.DAT");
    av[0] = 0;
    av[1] = 0;
    testing::write_file(dirs.slot_folder(n) / "AV.DAT", av);
  }
  testing::write_file(dirs.slot_folder(3) / "VELKOR.JSON", text("[1"));
  testing::write_file(dirs.slot_folder(4) / "VELKOR.JSON",
                      text(sidecar.substr(0, sidecar.rfind('}')) + R"(,"catalogue":{"scenario":9},"remake_only":true})"));
  d.frame();

  const testing::LogSetting levels("app=debug", log::Level::debug);
  const testing::LogCapture log;
  const std::string read = "VELKOR.JSON not readable for the slot list";
  d.app().press(161);
  ASSERT_EQ(GameAppAccess::flow(d.app()).list_item(), 161);
  EXPECT_EQ(indices(lists(d.app()).slots(161)), (std::vector<std::uint32_t>{1, 2, 4}));
  EXPECT_EQ(row(d.app(), {SlotKind::player, 4}).substr(0, 5), "MAP9\v");
  d.frames(3);
  EXPECT_EQ(log.count(read), 1u);
  // A new opening reads the slots again, once.
  d.app().press(161);
  ASSERT_EQ(GameAppAccess::flow(d.app()).list_item(), 161);
  d.frames(3);
  EXPECT_EQ(log.count(read), 2u);
}

// A click on the load list's drive box reads the slot folders again: after a round through the
// three views the players' list shows the slots as they are now.
TEST(SlotLists, LoadListDriveBoxReadsTheFoldersAgain) {
  AppDriver d(game_kit::quiet_settings(), {640, 480}, game_kit::with_maps());
  const UserDirs dirs = d.kit().config().dirs;
  use_slot(dirs, {SlotKind::player, 2});
  d.frame();
  d.app().press(161);
  ASSERT_EQ(GameAppAccess::flow(d.app()).list_item(), 161);
  EXPECT_EQ(indices(lists(d.app()).slots(161)), (std::vector<std::uint32_t>{2}));
  use_slot(dirs, {SlotKind::player, 5});
  fs::remove_all(dirs.slot_folder(2));
  for (int click = 0; click < 3; ++click) GameAppAccess::on_menu_item(d.app(), 1000);
  ASSERT_EQ(lists(d.app()).view(), SlotLists::View::players);
  EXPECT_EQ(indices(lists(d.app()).slots(161)), (std::vector<std::uint32_t>{5}));
  EXPECT_EQ(d.app().list_rows(161).size(), 1u);
}

TEST(SlotLists, LoadListViewsShowUsedSlotsInTheirOrder) {
  AppKit kit;
  const UserDirs dirs = kit.config().dirs;
  GameApp app(kit.resources(), kit.config(), game_kit::quiet_settings());

  lists(app).set_view(SlotLists::View::quick);
  EXPECT_TRUE(lists(app).slots(161).empty());
  EXPECT_TRUE(app.list_rows(161).empty());
  use_slot(dirs, {SlotKind::quick, 1});
  EXPECT_EQ(lists(app).slots(161), (std::vector<SlotId>{{SlotKind::quick, 1}}));

  use_slot(dirs, {SlotKind::player, 2});
  use_slot(dirs, {SlotKind::player, 17});
  lists(app).set_view(SlotLists::View::players);
  EXPECT_EQ(indices(lists(app).slots(161)), (std::vector<std::uint32_t>{2, 17}));

  // Highest sequence first; a slot without its record counts as 0 and equal values keep 1, 2, 3.
  use_slot(dirs, {SlotKind::autosave, 1});
  use_slot(dirs, {SlotKind::autosave, 2});
  use_slot(dirs, {SlotKind::autosave, 3});
  SlotMeta meta;
  meta.sequence = 6;
  write_meta(dirs, {SlotKind::autosave, 1}, meta);
  meta.sequence = 7;
  write_meta(dirs, {SlotKind::autosave, 2}, meta);
  lists(app).set_view(SlotLists::View::autosaves);
  const std::vector<SlotId> autos = lists(app).slots(161);
  EXPECT_EQ(indices(autos), (std::vector<std::uint32_t>{2, 1, 3}));
  for (const SlotId& s : autos) EXPECT_EQ(s.kind, SlotKind::autosave);
  fs::remove(slot_path(dirs, {SlotKind::autosave, 1}) / "SLOT.JSON");
  fs::remove(slot_path(dirs, {SlotKind::autosave, 2}) / "SLOT.JSON");
  EXPECT_EQ(indices(lists(app).slots(161)), (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST(SlotLists, RowsNameTheSlotAndItsTime) {
  AppKit kit;
  const UserDirs dirs = kit.config().dirs;
  GameApp app(kit.resources(), kit.config(), game_kit::quiet_settings());
  ASSERT_EQ(app.language(), Language::de);

  // Unused slots.
  EXPECT_EQ(row(app, {SlotKind::player, 4}), "--\v\v");
  EXPECT_EQ(row(app, {SlotKind::autosave, 1}), "AUTO --\v\v");
  EXPECT_EQ(row(app, {SlotKind::quick, 1}), "SCHNELL --\v\v");

  const SlotInfo info = read_slot_info(saved_folder());
  const std::string game_date =
      fmt::format("{}-{:02}-{:02} {:02}:{:02}", info.year, info.month, info.day, info.hour, info.minute);
  ASSERT_EQ(info.name, "HAFEN");

  // A label and a good time stamp.
  SlotMeta meta;
  meta.label = "MEIN SPIEL";
  meta.saved_at = "2026-03-04T05:06:07Z";
  use_slot(dirs, {SlotKind::player, 1});
  write_meta(dirs, {SlotKind::player, 1}, meta);
  EXPECT_EQ(row(app, {SlotKind::player, 1}), "MEIN SPIEL\v" + local_timestamp(meta.saved_at));
  EXPECT_EQ(local_timestamp(meta.saved_at).size(), 19u);

  // No label: the name of AV.DAT; a stamp that is not a UTC stamp gives the game date.
  meta.label.clear();
  meta.saved_at = "2026-03-04 05:06:07";
  write_meta(dirs, {SlotKind::player, 1}, meta);
  EXPECT_EQ(row(app, {SlotKind::player, 1}), info.name + "\v" + game_date);

  // Neither label nor name: MAP and the scenario.
  use_slot(dirs, {SlotKind::player, 2}, true);
  EXPECT_EQ(row(app, {SlotKind::player, 2}), fmt::format("MAP{}\v{}", session_kit::kScenario, game_date));

  // Autosave and quick rows show only the time, whatever the record's label.
  meta.label = "IGNORED";
  meta.saved_at = "2026-03-04T05:06:07Z";
  use_slot(dirs, {SlotKind::autosave, 2});
  write_meta(dirs, {SlotKind::autosave, 2}, meta);
  EXPECT_EQ(row(app, {SlotKind::autosave, 2}), "\v" + local_timestamp(meta.saved_at));
  use_slot(dirs, {SlotKind::quick, 1});
  EXPECT_EQ(row(app, {SlotKind::quick, 1}), "\v" + game_date);

  // The list rows are these rows, one per listed slot.
  lists(app).set_view(SlotLists::View::players);
  EXPECT_EQ(app.list_rows(161),
            (std::vector<std::string>{row(app, {SlotKind::player, 1}), row(app, {SlotKind::player, 2})}));
}

// A 64 x 60 thumbnail whose left half has one colour and right half another.
void write_thumb(const fs::path& folder, formats::Rgb left, formats::Rgb right) {
  std::vector<std::uint8_t> rgba;
  for (std::uint32_t y = 0; y < kThumbHeight; ++y) {
    for (std::uint32_t x = 0; x < kThumbWidth; ++x) {
      const formats::Rgb& c = x < kThumbWidth / 2 ? left : right;
      rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});
    }
  }
  formats::write_png_rgba(folder / "THUMB.PNG", kThumbWidth, kThumbHeight, rgba);
}

// The 24 x 16 picture drawn at (x + 4, y + 1): the colour index of every pixel.
std::vector<std::uint8_t> drawn(GameApp& app, render::Rect row) {
  const render::Framebuffer8& fb = GameAppAccess::desktop(app)->canvas().framebuffer();
  std::vector<std::uint8_t> out;
  for (std::int32_t y = 0; y < 16; ++y) {
    for (std::int32_t x = 0; x < 24; ++x) out.push_back(fb.at({row.x + 4 + x, row.y + 1 + y}));
  }
  return out;
}

std::vector<std::uint8_t> halves(std::uint8_t left, std::uint8_t right) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 24; ++x) out.push_back(x < 12 ? left : right);
  }
  return out;
}

TEST(SlotLists, ThumbnailsInTheNearestPaletteIndexReadOncePerFileTime) {
  AppDriver d(game_kit::quiet_settings());
  d.frame();
  GameApp& app = d.app();
  formats::Palette& palette = d.kit().palette;
  palette.colors.fill({0, 0, 0});
  palette.colors[10] = {200, 0, 0};
  palette.colors[20] = {0, 200, 0};
  palette.colors[30] = {200, 0, 0};  // the same as 10: the lower index wins
  palette.colors[40] = {0, 0, 200};
  const UserDirs dirs = d.kit().config().dirs;
  use_slot(dirs, {SlotKind::player, 1});
  use_slot(dirs, {SlotKind::player, 2});  // no thumbnail: nothing drawn
  use_slot(dirs, {SlotKind::player, 3});
  const fs::path first = dirs.slot_folder(1);
  write_thumb(first, {190, 10, 0}, {0, 180, 0});
  write_thumb(dirs.slot_folder(3), {0, 0, 255}, {0, 0, 255});

  ui::Desktop& desk = *GameAppAccess::desktop(app);
  desk.canvas().framebuffer().fill(7);
  const std::vector<render::Rect> rows{{100, 50, 300, 18}, {100, 70, 300, 18}, {100, 90, 300, 18}};
  GameAppAccess::flow(app).list_decorate(desk, 162, 0, rows);
  EXPECT_EQ(drawn(app, rows[0]), halves(10, 20));
  EXPECT_EQ(drawn(app, rows[1]), halves(7, 7));
  EXPECT_EQ(drawn(app, rows[2]), halves(40, 40));
  EXPECT_EQ(GameAppAccess::thumb_cache_size(app), 2u);

  // Scrolled by one row: the rows show slots 2 and 3; the load list reaches the same cache entry.
  desk.canvas().framebuffer().fill(7);
  GameAppAccess::flow(app).list_decorate(desk, 162, 1, std::span(rows).first(2));
  EXPECT_EQ(drawn(app, rows[0]), halves(7, 7));
  EXPECT_EQ(drawn(app, rows[1]), halves(40, 40));
  GameAppAccess::flow(app).list_decorate(desk, 161, 0, std::span(rows).first(1));
  EXPECT_EQ(drawn(app, rows[0]), halves(10, 20));
  EXPECT_EQ(GameAppAccess::thumb_cache_size(app), 2u);

  // A new picture under the old file time is not read again; a new file time is.
  const fs::file_time_type stamp = fs::last_write_time(first / "THUMB.PNG");
  write_thumb(first, {0, 0, 210}, {0, 0, 210});
  fs::last_write_time(first / "THUMB.PNG", stamp);
  GameAppAccess::flow(app).list_decorate(desk, 162, 0, std::span(rows).first(1));
  EXPECT_EQ(drawn(app, rows[0]), halves(10, 20));
  fs::last_write_time(first / "THUMB.PNG", stamp + std::chrono::seconds(5));
  GameAppAccess::flow(app).list_decorate(desk, 162, 0, std::span(rows).first(1));
  EXPECT_EQ(drawn(app, rows[0]), halves(40, 40));
  EXPECT_EQ(GameAppAccess::thumb_cache_size(app), 2u);

  // Other lists and the Classic canvas draw nothing.
  desk.canvas().framebuffer().fill(7);
  GameAppAccess::flow(app).list_decorate(desk, 160, 0, rows);
  EXPECT_EQ(drawn(app, rows[0]), halves(7, 7));
  GameAppAccess::settings(app).extras.classic_canvas = true;
  GameAppAccess::flow(app).list_decorate(desk, 162, 0, rows);
  EXPECT_EQ(drawn(app, rows[0]), halves(7, 7));
}

}  // namespace
}  // namespace vlk::app

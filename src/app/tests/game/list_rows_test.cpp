/*
 * Checks the text rows and drive letters that the new game, load and save lists show, mostly
 * without a frame or a window. Each test builds an AppConfig with maps or saved slots, constructs
 * a GameApp on it and asks map_drives, list_rows and list_drive directly. Maps are grouped into
 * drives by edition or mod, and the drive chosen in the app selects which group list 160 shows.
 * Lists 161 and 162 show the save slots. Language, drive and view are changed in the live app
 * between calls, so the rows have to be worked out at each call.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include <mod_kit.hpp>
#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/gamedata/game_mods.hpp>
#include <vlk/app/save_store/slot_folders.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/save/av_codec.hpp>

#include "../session/session_kit.hpp"

namespace vlk::app {
namespace {

using fixtures::AppKit;

// A map comes either from an edition or from a mod, and the tests leave the other field empty.
// Without a name, the row falls back to the scenario number.
MapEntry map(std::uint32_t scenario, std::string edition, std::string mod = {}, std::string name = {}) {
  MapEntry m;
  m.scenario = scenario;
  m.edition = std::move(edition);
  m.mod = std::move(mod);
  m.name = std::move(name);
  return m;
}

// Joins the letters in drive order, so one string checks the number of drives, their letters and
// their order.
std::string letters(const std::vector<GameApp::MapDrive>& drives) {
  std::string out;
  for (const auto& d : drives) out += d.letter;
  return out;
}

TEST(MapDrives, LettersGoByEditionWithModsOnMAndCLast) {
  struct Case {
    std::size_t editions;
    bool mod_map;
    const char* expected;
  };
  // Editions count up from D, and the last one takes C as soon as there are two. M is kept for
  // mods even when there are none: with eleven editions the letters go from L straight to N.
  const std::vector<Case> cases{
      {1, false, "D"}, {2, false, "DC"}, {3, false, "DEC"}, {2, true, "DMC"}, {11, false, "DEFGHIJKLNC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    AppKit kit;
    AppConfig config = kit.config();
    // The scenario number is the same throughout, so only the edition can separate the drives.
    for (std::size_t e = 0; e < c.editions; ++e) config.maps.push_back(map(1, fmt::format("ED{}", e)));
    if (c.mod_map) config.maps.push_back(map(2, {}, "river_mod", "RIVERS"));
    GameApp app(kit.resources(), config, Settings{});
    EXPECT_EQ(letters(app.map_drives()), c.expected);
  }
}

// No mods are set in the config, so there is no load order to filter by and even the map of a mod
// is offered. The numbers in a drive are indices into config.maps: DE holds maps 0 and 3 although
// others lie between them.
TEST(MapDrives, WithoutLoadedModsEveryMapIsOfferedAndGroupedByItsSource) {
  AppKit kit;
  AppConfig config = kit.config();
  config.maps = {map(1, "DE"), map(2, "EN"), map(3, {}, "a_mod", "ALPS"), map(4, "DE")};
  GameApp app(kit.resources(), config, Settings{});
  EXPECT_EQ(app.new_game_maps(), (std::vector<std::size_t>{0, 1, 2, 3}));
  const auto drives = app.map_drives();
  ASSERT_EQ(letters(drives), "DMC");
  EXPECT_EQ(drives[0].maps, (std::vector<std::size_t>{0, 3}));
  EXPECT_EQ(drives[1].maps, (std::vector<std::size_t>{2}));
  EXPECT_EQ(drives[2].maps, (std::vector<std::size_t>{1}));
}

TEST(MapDrives, ModMapsOutsideTheLoadOrderAreNotOffered) {
  namespace kit = mods::kit;
  // The trailing underscore keeps this variable apart from the namespace alias kit above.
  AppKit kit_;
  AppConfig config = kit_.config();
  for (const char* id : {"alpha", "off"}) {
    kit::write_folder_mod(config.dirs.mods, id,
                          {{"mod.json", kit::manifest_json(id, R"("contents":{"rules":["rules/a.json"]})")},
                           {"rules/a.json", "{}"}});
  }
  ModChoices choices;
  // Both mods lie on disk, but only alpha is enabled. Together with gone, which has no folder at
  // all, this covers both ways for a mod to be outside the load order.
  choices.enabled = std::vector<std::string>{"alpha"};
  config.mods = std::make_shared<const GameMods>(config.dirs.mods, "de", choices);
  // Without loaded mods every map would be offered, as in the test before, and the filter would go
  // untested.
  ASSERT_NE(config.mods->loaded(), nullptr);
  config.maps = {map(1, "DE"), map(2, {}, "alpha", "ALPS"), map(3, {}, "off", "OFF"), map(4, {}, "gone", "GONE")};
  GameApp app(kit_.resources(), config, Settings{});
  EXPECT_EQ(app.new_game_maps(), (std::vector<std::size_t>{0, 1}));
  const auto drives = app.map_drives();
  // Only one edition is left, so it stays on D and no C drive appears.
  ASSERT_EQ(letters(drives), "DM");
  EXPECT_EQ(drives[1].maps, (std::vector<std::size_t>{1}));
}

TEST(ListRows, NewGameListShowsTheDrivesMapsThenPlaceholdersUpToTen) {
  AppKit kit;
  AppConfig config = kit.config();
  config.maps = {map(1, "DE"), map(12, "DE", {}, "NORDSEE"), map(3, "EN")};
  // Twelve maps from one mod, more than the ten rows that a short list is filled up to.
  for (std::uint32_t s = 0; s < 12; ++s) config.maps.push_back(map(20 + s, {}, "big_mod", fmt::format("M{}", s)));
  GameApp app(kit.resources(), config, Settings{});
  std::vector<std::string> rows = app.list_rows(160);
  // Drive D has two maps, so eight placeholders follow. The unnamed map 1 appears as MAP01, the
  // named one under its name.
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0], "PLAN MAP01");
  EXPECT_EQ(rows[1], "PLAN NORDSEE");
  EXPECT_EQ(rows[2], "PLAN --------");
  EXPECT_EQ(rows[9], "PLAN --------");
  EXPECT_EQ(app.list_drive(160), 'D');

  GameAppAccess::drive(app) = 1;  // the mods: twelve maps, no placeholder
  rows = app.list_rows(160);
  // Ten is a minimum and not a limit: the longer list is shown in full.
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[11], "PLAN M11");
  EXPECT_EQ(app.list_drive(160), 'M');

  // There are three drives, D, M and C, so index 7 ends at index 2 and its letter C.
  GameAppAccess::drive(app) = 7;  // clamped to the last drive
  GameAppAccess::settings(app).language = Language::en;
  EXPECT_EQ(app.list_drive(160), 'C');
  rows = app.list_rows(160);
  EXPECT_EQ(rows[0], "MAP MAP03");
  EXPECT_EQ(rows[1], "MAP --------");
}

TEST(ListRows, NoPlayableMapGivesTenPlaceholdersOnDriveD) {
  AppKit kit;
  GameApp app(kit.resources(), kit.config(), Settings{});
  EXPECT_EQ(app.list_rows(160), std::vector<std::string>(10, "PLAN --------"));
  EXPECT_EQ(app.list_drive(160), 'D');
}

// The view picks the letter of list 161 on the Modern canvas, and only the quick saves change it
// with the language. The Classic canvas stays on C whatever the view, and list 162 is on C in all
// of these cases.
TEST(ListRows, LoadListDriveFollowsTheViewAndLanguage) {
  struct Case {
    bool classic;
    SlotLists::View view;
    Language language;
    char expected;
  };
  const std::vector<Case> cases{
      {false, SlotLists::View::players, Language::de, 'C'}, {false, SlotLists::View::autosaves, Language::de, 'A'},
      {false, SlotLists::View::quick, Language::de, 'S'},   {false, SlotLists::View::quick, Language::en, 'Q'},
      {true, SlotLists::View::quick, Language::en, 'C'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.expected));
    AppKit kit;
    Settings s;
    s.extras.classic_canvas = c.classic;
    s.language = c.language;
    GameApp app(kit.resources(), kit.config(), s);
    GameAppAccess::slot_lists(app).set_view(c.view);
    EXPECT_EQ(app.list_drive(161), c.expected);
    EXPECT_EQ(app.list_drive(162), 'C');
  }
}

TEST(ListRows, ClassicSlotRowsInBothLanguages) {
  AppKit kit;
  AppConfig config = kit.config();
  const std::unique_ptr<GameSession> game = session_kit::new_game();
  // Slot 2 is used and slot 1 left empty, so the first two rows show both kinds.
  ASSERT_TRUE(game->save(config.dirs.slot_folder(2)).ok());
  const SlotInfo info = read_slot_info(config.dirs.slot_folder(2));
  ASSERT_TRUE(info.used);
  ui::ClockNames names;
  // Recognisable month names: index 0 is M01, so a row that is off by one month shows at once.
  for (int i = 0; i < 12; ++i) names.month[static_cast<std::size_t>(i)] = fmt::format("M{:02}", i + 1);
  AppResources res = kit.resources();
  res.clock_names = names;
  Settings s;
  s.extras.classic_canvas = true;
  GameApp app(res, config, s);
  // The expected month goes by the same range check as the row, because a month outside 1 to 12
  // has no entry in the names.
  const std::string month = info.month >= 1 && info.month <= 12 ? fmt::format("M{:02}", info.month) : "???";

  std::vector<std::string> rows = app.list_rows(161);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0], "PL\t-\t-- --- -----\t--:--");
  EXPECT_EQ(rows[1], fmt::format("PL\t{}\t{:02} {} J {:03}\t{:02}:00", info.scenario, info.day, month, info.year,
                                 info.hour));
  // In German both slot lists give the same rows. Their columns are separated by tabs, and the
  // minutes are a fixed 00.
  EXPECT_EQ(app.list_rows(162), rows);

  GameAppAccess::settings(app).language = Language::en;
  rows = app.list_rows(162);
  ASSERT_EQ(rows.size(), 10u);
  // The English rows differ in more than words: an empty slot is a blank row, and a used one shows
  // the saved minutes.
  EXPECT_EQ(rows[0], "");
  EXPECT_EQ(rows[1], fmt::format("MAP{} Y {:03} {} {:02} {:02}:{:02}", info.scenario, info.year, month, info.day,
                                 info.hour, info.minute));
}

TEST(ListRows, ClassicSlotRowWithAMonthOutsideTheYearShowsQuestionMarks) {
  // The values directly below and above 1 to 12, where indexing the month names would leave the
  // array.
  for (const std::uint16_t month : std::initializer_list<std::uint16_t>{0, 13}) {
    SCOPED_TRACE(month);
    AppKit kit;
    AppConfig config = kit.config();
    const std::unique_ptr<GameSession> game = session_kit::new_game();
    const std::filesystem::path folder = config.dirs.slot_folder(1);
    ASSERT_TRUE(game->save(folder).ok());
    std::vector<std::uint8_t> bytes;
    {
      // The block ends the input stream before the same file is opened again for writing.
      std::ifstream in(folder / "AV.DAT", std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    save::AvImage image = save::decode_av(bytes);
    // The month is changed in the decoded image and encoded again, so the file remains a readable
    // save with just this value out of range.
    image.state.month = month;
    bytes = save::encode_av(image, save::AvWriteMode::preserve);
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // slot is read below.
    std::ofstream(folder / "AV.DAT", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const SlotInfo info = read_slot_info(folder);
    ASSERT_TRUE(info.used);
    // Makes sure that the bad month arrives unchanged in the slot information, so that the
    // question marks come from building the row.
    ASSERT_EQ(info.month, month);
    Settings s;
    s.extras.classic_canvas = true;
    GameApp app(kit.resources(), config, s);
    EXPECT_EQ(app.list_rows(161)[0],
              fmt::format("PL\t{}\t{:02} ??? J {:03}\t{:02}:00", info.scenario, info.day, info.year, info.hour));
    GameAppAccess::settings(app).language = Language::en;
    EXPECT_EQ(app.list_rows(161)[0], fmt::format("MAP{} Y {:03} ??? {:02} {:02}:{:02}", info.scenario, info.year,
                                                 info.day, info.hour, info.minute));
  }
}

}  // namespace
}  // namespace vlk::app

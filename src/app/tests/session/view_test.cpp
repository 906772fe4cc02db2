// The view words of AV.DAT through the session's accessors, and the map data and previews.
#include <vlk/app/session/game_session.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <vlk/sim/simulation.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/testing/support.hpp>

#include "session_kit.hpp"

namespace vlk::app {
namespace {

namespace kit = session_kit;

// Splits a 16-bit word into two byte patches, low byte first, which is the little-endian order of
// the data file. For {0x66, 319} the value is 0x013F, so 0x3F goes to 0x66 and 0x01 to 0x67.
kit::AvPatch words(std::initializer_list<std::pair<std::size_t, std::uint16_t>> list) {
  kit::AvPatch out;
  for (const auto& [offset, value] : list) {
    out.emplace_back(offset, static_cast<std::uint8_t>(value & 0xFF));
    out.emplace_back(offset + 1, static_cast<std::uint8_t>(value >> 8));
  }
  return out;
}

std::unique_ptr<GameSession> game_with(const kit::AvPatch& patch) { return kit::new_game({}, kit::map_set({}, patch)); }

TEST(GameSessionView, MapWindowsFromTheWords) {
  struct Case {
    const char* name;
    kit::AvPatch patch;
    std::function<void(const GameSession::MapWindows&)> check;
    // Null where no warning is expected; the log is then not looked at.
    const char* warning;
  };
  // The split rows probe both ends of the range: 320 and 448 are taken as stored, while 319 and
  // 449, one step outside, give 352 rather than the nearest end.
  const Case cases[] = {
      {"split 319", words({{0x66, 319}}), [](const auto& w) { EXPECT_EQ(w.split, 352); }, nullptr},
      {"split 449", words({{0x66, 449}}), [](const auto& w) { EXPECT_EQ(w.split, 352); }, nullptr},
      {"split 320", words({{0x66, 320}}), [](const auto& w) { EXPECT_EQ(w.split, 320); }, nullptr},
      {"split 448", words({{0x66, 448}, {0x6A, 1}}),
       [](const auto& w) {
         EXPECT_EQ(w.split, 448);
         EXPECT_TRUE(w.dual);
       },
       nullptr},
      {"zoom 0 of view 1", words({{0x54, 2}, {0x5C, 7}, {0x56, 0}, {0x5E, 4}}),
       [](const auto& w) {
         EXPECT_EQ(w.views[0].zoom, 2);
         EXPECT_EQ(w.views[0].level, 7);
         // Zoom 0 is read as 1, and the stored level 4 does not survive beside it: this view gets
         // 15, while view 0 keeps its 7 next to zoom 2.
         EXPECT_EQ(w.views[1].zoom, 1);
         EXPECT_EQ(w.views[1].level, 15);
       },
       "AV zoom of map window 1 is 0, read as 1"},
      {"stages", words({{0x54, 1}, {0x56, 1}, {0x6C, 0}, {0x6E, 0}, {0x70, 4}, {0x72, 2}}),
       [](const auto& w) {
         // Both stage words hold 0, yet view 0 reads 3 and view 1 reads 1, so the two views have
         // different fallbacks. The last stage 4 comes down to 3; the 2 of view 1 is kept.
         EXPECT_EQ(w.views[0].stage, 3);
         EXPECT_EQ(w.views[1].stage, 1);
         EXPECT_EQ(w.views[0].last_stage, 3);
         EXPECT_EQ(w.views[1].last_stage, 2);
       },
       nullptr},
      {"camera and scroll", words({{0x54, 1}, {0x56, 1}, {0x3E, 0xFFFF}, {0x42, 12}, {0x7C, 0xFFFF}, {0x7E, 300}}),
       [](const auto& w) {
         // The camera words are signed here, so 0xFFFF is -1. The scroll words end up within
         // 0..127: 0xFFFF gives 0 and 300 gives 127.
         EXPECT_EQ(w.views[0].camera.cell_x, -1);
         EXPECT_EQ(w.views[0].camera.cell_y, 12);
         EXPECT_EQ(w.views[0].sat_scroll, 0);
         EXPECT_EQ(w.views[1].sat_scroll, 127);
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = game_with(c.patch);
    // Log capture begins after the game is made, so the count covers the lines of map_windows()
    // and none from the start of the game.
    const testing::LogSetting levels("app=warn", log::Level::warn);
    const testing::LogCapture log;
    c.check(s->map_windows());
    if (c.warning != nullptr) {
      EXPECT_EQ(log.count(c.warning), 1u);
    }
  }
  // The start camera reads the same word at 0x3E unsigned: 0xFFFF is 65535 here but -1 through
  // map_windows().
  EXPECT_EQ(game_with(words({{0x3E, 0xFFFF}}))->start_camera().cell_x, 65535);
}

TEST(GameSessionView, ToolChoicesDiagramVehicleAndWords) {
  const auto s = game_with(words({{0x10A, 9}, {0x10C, 5}, {0xC8, 3}, {0x34, 0xBEEF}, {0x6C, 2}}));
  {
    const testing::LogSetting levels("app=warn", log::Level::warn);
    const testing::LogCapture log;
    const GameSession::ToolChoices t = s->tool_choices();
    // The word at 0x10A belongs to variants[2] and the next one to variants[3]. The 9 is above the
    // limit of 8 and falls back to 0 alone; its neighbour keeps 5. Tower group 3 is read as 0 too,
    // while 2 is accepted further down.
    EXPECT_EQ(t.variants[2], 0);
    EXPECT_EQ(t.variants[3], 5);
    EXPECT_EQ(t.tower_group, 0);
    EXPECT_EQ(log.count("AV 0x010a: variant 9 of tool 12 is outside 0..8, read as 0"), 1u);
  }
  EXPECT_EQ(s->end_code_word(), 0xBEEF);
  EXPECT_EQ(s->satellite_stage(), 2);
  GameSession::ToolChoices t;
  t.variants[2] = 8;
  t.tower_group = 2;
  s->set_tool_choices(t);
  EXPECT_EQ(s->tool_choices(), t);

  s->set_diagram_vehicle(7);
  EXPECT_EQ(s->diagram_vehicle(), 7);
  // Slot 55 is held in the network's extra_buses, and diagram_vehicle() answers from there.
  s->set_diagram_vehicle(55);
  EXPECT_EQ(s->diagram_vehicle(), 55);
  EXPECT_EQ(s->network()->extra_buses.diagram_vehicle, 55);
  {
    const testing::LogSetting levels("app=warn", log::Level::warn);
    const testing::LogCapture log;
    s->set_diagram_vehicle(50);
    EXPECT_EQ(log.count("set_diagram_vehicle: slot 50 outside 0..49, not stored"), 1u);
  }
  EXPECT_EQ(s->diagram_vehicle(), 55);
  // Choosing slot 7 again must also set the extra_buses field back to 0, or the earlier 55 would
  // still be recorded beside the new choice.
  s->set_diagram_vehicle(7);
  EXPECT_EQ(s->diagram_vehicle(), 7);
  EXPECT_EQ(s->network()->extra_buses.diagram_vehicle, 0);
}

// Python unpacks the saved bytes, so a wrong offset or sign that the writer and the game's own
// reader shared would still show.
TEST(GameSessionView, SavedWordsReadBackByPython) {
  if (!testing::have_tool("python3")) GTEST_SKIP() << "python3 missing";
  const testing::TempDir tmp;
  const auto s = kit::new_game();
  // The first view's camera is given through set_view. The window record below leaves
  // views[0].camera at its default, and the file still holds 44 and 55.
  s->set_view(render::Camera{.cell_x = 44, .cell_y = 55});
  GameSession::MapWindows w;
  w.views[0].zoom = 2;
  w.views[0].level = 9;
  w.views[0].stage = 1;
  w.views[0].last_stage = 2;
  w.views[0].sat_scroll = 17;
  w.views[1].camera = render::Camera{.cell_x = -3, .cell_y = 70};
  w.views[1].zoom = 1;
  w.views[1].level = 12;
  w.views[1].stage = 3;
  w.views[1].last_stage = 3;
  w.views[1].sat_scroll = 99;
  w.dual = true;
  w.split = 400;
  s->set_map_windows(w);
  s->set_diagram_vehicle(33);
  ASSERT_TRUE(s->save(tmp.path() / "S").ok());
  // The camera words are stored x of both views first, then y of both, hence 44 -3 55 70 in the
  // expected output; the other pairs also go view 0, view 1.
  const testing::CommandResult r = testing::run(
      "python3 -c " +
      testing::shell_quote("import struct,sys; b=open(sys.argv[1],'rb').read(); "
                           "print(*struct.unpack_from('<hhhh', b, 0x3E), *struct.unpack_from('<HH', b, 0x54), "
                           "*struct.unpack_from('<HH', b, 0x5C), struct.unpack_from('<H', b, 0x66)[0], "
                           "struct.unpack_from('<H', b, 0x6A)[0], *struct.unpack_from('<HHHH', b, 0x6C), "
                           "*struct.unpack_from('<HH', b, 0x7C), struct.unpack_from('<H', b, 0x131E)[0])") +
      " " + testing::shell_quote((tmp.path() / "S" / "AV.DAT").string()));
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "44 -3 55 70 2 1 9 12 400 1 1 3 2 3 17 99 33\n");
  const auto loaded = kit::load(tmp.path() / "S");
  // View 1 is compared whole because the record gave all of its members; view 0 got its camera
  // elsewhere.
  EXPECT_EQ(loaded->map_windows().views[1], w.views[1]);
  EXPECT_EQ(loaded->start_camera().cell_x, 44);
  EXPECT_EQ(loaded->diagram_vehicle(), 33);
}

TEST(GameSessionMapData, PreviewsLeaveTheGameAlone) {
  const auto s = kit::new_game();
  const std::string before = s->state_hash();
  const world::MapData live = s->map_data();
  const sim::cmd::Command loan = sim::cmd::LoanTake{.amount = 10000, .term = 1};
  const GameSession::MapAfter after = s->preview_map(loan, false);
  // The preview has to give the same verdict as the simulation's own check of the command. A loan
  // touches no map bytes, so the previewed map equals the live one, and the unchanged hash shows
  // that nothing was booked.
  EXPECT_EQ(after.result, s->simulation().check(loan, false));
  ASSERT_TRUE(after.after.has_value());
  EXPECT_EQ(after.after->files().mb, live.files().mb);
  EXPECT_EQ(s->state_hash(), before);
  const std::optional<world::MapData> changed =
      s->preview_network([](sim::transport::Network& net) { net.map.mh[0] = 40; });
  ASSERT_TRUE(changed.has_value());
  // The edit runs on a copy: the returned map shows 40, while the earlier snapshot and the state
  // hash do not change.
  EXPECT_EQ(changed->files().mh[0], 40);
  EXPECT_NE(live.files().mh[0], 40);
  EXPECT_EQ(s->state_hash(), before);

  kit::Start economy;
  // Without tables a command can still be checked, but neither preview has a map to return;
  // map_data() works all the same.
  economy.with_tables = false;
  const auto bare = kit::new_game(economy);
  const GameSession::MapAfter none = bare->preview_map(loan, false);
  EXPECT_EQ(none.result, bare->simulation().check(loan, false));
  EXPECT_FALSE(none.after.has_value());
  EXPECT_FALSE(bare->preview_network([](sim::transport::Network&) {}).has_value());
  EXPECT_EQ(bare->map_data().files().mb.size(), 16384u);
}

}  // namespace
}  // namespace vlk::app

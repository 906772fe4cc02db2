// Rows of the load and save lists read from a save folder without building a game: the values of
// AV.DAT, the sidecar's flags and hidden scenario, and the files that show an empty slot.
#include <vlk/app/session/game_session.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/testing/support.hpp>

#include "session_kit.hpp"

namespace vlk::app {
namespace {

namespace kit = session_kit;
namespace fs = std::filesystem;

void put(const fs::path& path, std::string_view text) {
  testing::write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST(SlotInfo, RowOfASavedGame) {
  const testing::TempDir tmp;
  const auto s = kit::new_game();
  kit::run(*s, 3 * 312 + 40);
  // The minute is the sub-tick over 5; the last twelve sub-ticks of an hour show minute 0.
  for (const auto& [sub_tick, minute] : std::vector<std::pair<std::uint16_t, std::uint16_t>>{
           {0, 0}, {7, 1}, {299, 59}, {300, 0}, {311, 0}}) {
    SCOPED_TRACE(sub_tick);
    s->state().sub_tick = sub_tick;
    const fs::path folder = tmp / ("S" + std::to_string(sub_tick));
    ASSERT_TRUE(s->save(folder).ok());
    const SlotInfo row = read_slot_info(folder);
    EXPECT_TRUE(row.used);
    EXPECT_EQ(row.scenario, kit::kScenario);
    EXPECT_EQ(row.year, s->state().year);
    EXPECT_EQ(row.month, s->state().month);
    EXPECT_EQ(row.day, s->state().day);
    EXPECT_EQ(row.hour, s->state().hour);
    EXPECT_EQ(row.minute, minute);
    EXPECT_EQ(row.name, s->name());
    EXPECT_EQ(row.company_value, s->state().capital[sim::economy::month_column(s->state().month)]);
    EXPECT_FALSE(row.modded);
    EXPECT_TRUE(row.vanilla);
    EXPECT_FALSE(row.remake_only);
  }
}

TEST(SlotInfo, EmptyRowsAndSidecarCases) {
  const testing::TempDir tmp;
  const fs::path folder = tmp / "SAV01";
  {
    const auto s = kit::new_game();
    ASSERT_TRUE(s->save(folder).ok());
  }
  const auto av = testing::read_file(folder / "AV.DAT");
  const std::string sidecar = testing::read_text(folder / "VELKOR.JSON");

  EXPECT_FALSE(read_slot_info(tmp / "none").used);

  // A short AV.DAT: empty, with the warning naming both sizes.
  {
    testing::write_file(folder / "AV.DAT", std::vector<std::uint8_t>(av.begin(), av.end() - 1));
    testing::LogCapture log;
    const SlotInfo row = read_slot_info(folder);
    EXPECT_FALSE(row.used);
    EXPECT_EQ(row.year, 0);
    EXPECT_EQ(log.count(log::path_str(folder) + ": AV.DAT has 7167 bytes, expected 7168; slot shown as empty"), 1u);
    testing::write_file(folder / "AV.DAT", av);
  }

  // A remake-only save holds scenario 0 in AV.DAT and its scenario in a hiding section.
  {
    auto hidden = av;
    hidden[0] = 0;
    hidden[1] = 0;
    testing::write_file(folder / "AV.DAT", hidden);
    EXPECT_FALSE(read_slot_info(folder).used);
    put(folder / "VELKOR.JSON",
        sidecar.substr(0, sidecar.rfind('}')) + R"(,"catalogue":{"scenario":9},"remake_only":true})");
    const SlotInfo row = read_slot_info(folder);
    EXPECT_TRUE(row.used);
    EXPECT_EQ(row.scenario, 9u);
    EXPECT_TRUE(row.remake_only);
    EXPECT_FALSE(row.vanilla);
    testing::write_file(folder / "AV.DAT", av);
  }

  // A sidecar that cannot be parsed or is too large only loses the sidecar's facts.
  const testing::LogSetting levels("app=debug", log::Level::debug);
  put(folder / "VELKOR.JSON", "[1");
  {
    testing::LogCapture log;
    const SlotInfo row = read_slot_info(folder);
    EXPECT_TRUE(row.used);
    EXPECT_FALSE(row.vanilla);
    EXPECT_EQ(log.count(log::path_str(folder) + ": VELKOR.JSON not readable for the slot list: "), 1u);
  }
  put(folder / "VELKOR.JSON", sidecar);
  EXPECT_TRUE(read_slot_info(folder).vanilla);
  fs::resize_file(folder / "VELKOR.JSON", save::kSidecarSizeLimit + 1);
  {
    testing::LogCapture log;
    const SlotInfo row = read_slot_info(folder);
    EXPECT_TRUE(row.used);
    EXPECT_FALSE(row.vanilla);
    EXPECT_EQ(log.count(": VELKOR.JSON not readable for the slot list: 67108865 bytes, more than 67108864"), 1u);
  }
}

}  // namespace
}  // namespace vlk::app

// The main road on the synthetic edition, imported by the game program itself, in the build whose
// built-in de-cd manifest is the synthetic edition's (scripts/test.sh, build-synthetic/): the
// checked-in script main_road.jsonl starts a new game on the playable map from the title menu,
// builds a rail line with two stations, buys, places and schedules a train that earns fares, saves
// through the System menu, returns to the title and loads the save, every step through the
// windows' own boxes and keys. The loaded game, saved again into a second slot, has the state hash
// of the saved game run to the same tick. The script's pictures show the line drawn where it was
// dragged and the train moving along it. The checked-in script bus_line.jsonl lays a road through the southern
// town, builds two bus stops, buys, places and schedules a bus that earns fares; its schedule button,
// pressed before the purchase and before the placement, opens nothing and logs which is missing.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/session/game_session.hpp>
#include <vlk/content/fixtures.hpp>
#include <vlk/content/png_decode.hpp>
#include <vlk/core/format.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>
#include <vlk/world/exe_tables.hpp>

#include "../velkor_run.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::app::shell_test::run_velkor;
using vlk::app::shell_test::steps_in;
using vlk::app::shell_test::VelkorRun;

// A picture the script wrote (the game writes them as RGBA), one 0xRRGGBB value per pixel.
struct Shot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
};

Shot read_shot(const fs::path& file) {
  const vlk::content::DecodedPng png = vlk::content::decode_png(vlk::testing::read_file(file), file.filename().string(),
                                                                {0, 0, std::uint64_t{4096} * 4096});
  if (!png.true_colour()) throw std::runtime_error(file.string() + ": not an RGB picture");
  Shot shot{static_cast<int>(png.image.width), static_cast<int>(png.image.height), {}};
  shot.rgb.resize(static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height));
  for (std::size_t i = 0, at = 0; i < shot.rgb.size(); ++i, at += 4)
    shot.rgb[i] = (std::uint32_t{png.rgba[at]} << 16) | (std::uint32_t{png.rgba[at + 1]} << 8) | png.rgba[at + 2];
  return shot;
}

// The map view of the 1280x800 map screen: right of the tool column, below the title bar, left of
// the side panel and above the report bar.
constexpr int kWidth = 1280, kHeight = 800;
constexpr int kMapLeft = 32, kMapTop = 16, kMapRight = 1120, kMapBottom = 768;

std::size_t pixel_index(int x, int y) { return static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x); }

// Per pixel of the map view: whether it differs between the two shots.
std::vector<bool> changed(const Shot& a, const Shot& b) {
  std::vector<bool> out(a.rgb.size(), false);
  for (int y = kMapTop; y < kMapBottom; ++y) {
    for (int x = kMapLeft; x < kMapRight; ++x)
      out[pixel_index(x, y)] = a.rgb[pixel_index(x, y)] != b.rgb[pixel_index(x, y)];
  }
  return out;
}

// A session of the game saved in `slot`, loaded with the imported program file's tables.
std::unique_ptr<vlk::app::GameSession> load_slot(const fs::path& slot, const vlk::world::GameTables& tables) {
  return vlk::app::GameSession::load(slot, &tables, vlk::sim::RuleOptions{}, {}, nullptr, nullptr);
}

// The game's clock down to the tick.
std::tuple<int, int, int, int, int> clock_of(const vlk::sim::GameState& s) {
  return {s.year, s.month, s.day, s.hour, s.sub_tick};
}

// The synthetic CD imported by the game program into `data`; the import's exit code.
int import_cd(const vlk::testing::TempDir& dir, const fs::path& data) {
  const auto cd = vlk::content::fixtures::make_synthetic_cd(dir / "kit");
  const VelkorRun imported =
      run_velkor({"--import", cd.iso.string(), "--data", data.string(), "--no-audio", "--headless"}, dir.path());
  EXPECT_EQ(imported.exit_code, 0) << imported.err;
  return imported.exit_code;
}

// Plays the checked-in script `source` headless in a 1280x800 window on `data` with the player
// folder dir/user; fails the test unless every step ran. The log of the run is returned.
std::string play(const vlk::testing::TempDir& dir, const fs::path& data, const fs::path& source) {
  const std::string script = vlk::testing::read_text(source);
  const std::string name = source.filename().string();
  vlk::testing::write_file(dir / name, std::vector<std::uint8_t>(script.begin(), script.end()));
  const fs::path log_file = dir / (name + ".log");
  const VelkorRun run =
      run_velkor({"--headless", "--data", data.string(), "--user-dir", (dir / "user").string(), "--window", "1280x800",
                  "--game-script", name, "--log-file", log_file.string(), "--log-level", "game_script=info,app=info"},
                 dir.path());
  const std::string log = fs::exists(log_file) ? vlk::testing::read_text(log_file) : std::string();
  EXPECT_EQ(run.exit_code, 0) << run.err << log;
  EXPECT_NE(log.find(name + ": all " + std::to_string(steps_in(script)) + " steps ran"), std::string::npos) << log;
  return log;
}

TEST(SyntheticMainRoad, ScriptBuildsALineRunsATrainForFaresAndLoadsItsSaveFromTheTitle) {
  vlk::testing::require_tools({"xorriso", "sox"});
  vlk::testing::TempDir dir;
  const fs::path data = dir / "D";
  ASSERT_EQ(import_cd(dir, data), 0);
  (void)play(dir, data, VLK_MAIN_ROAD_SCRIPT);
  ASSERT_FALSE(HasFailure());
  // The line is drawn: the drag changed the map view by at least a few dozen pixels for each of
  // its 26 pieces.
  const Shot before = read_shot(dir / "line-before.png");
  const Shot line = read_shot(dir / "line.png");
  ASSERT_EQ(before.width, kWidth);
  ASSERT_EQ(before.height, kHeight);
  ASSERT_EQ(line.rgb.size(), before.rgb.size());
  const std::vector<bool> drawn = changed(before, line);
  const auto line_pixels = std::count(drawn.begin(), drawn.end(), true);
  EXPECT_GT(line_pixels, 26 * 60);
  // The train is drawn on it: between the pictures taken while time runs, the pixels near the line
  // change in intervals where nothing else in the map view does (no message box, no new building).
  std::vector<bool> near(drawn.size(), false);
  for (int y = kMapTop; y < kMapBottom; ++y) {
    for (int x = kMapLeft; x < kMapRight; ++x) {
      if (!drawn[pixel_index(x, y)]) continue;
      // Cars stand up to 16 pixels above their track. The map view lies more than 16 pixels
      // inside the canvas at the top and more than 6 on the other sides.
      for (int dy = -16; dy <= 6; ++dy) {
        for (int dx = -6; dx <= 6; ++dx) near[pixel_index(x + dx, y + dy)] = true;
      }
    }
  }
  int moves = 0;
  Shot last = read_shot(dir / "run-00.png");
  for (int i = 1; i < 12; ++i) {
    const Shot next = read_shot(dir / fmt::format("run-{:02}.png", i));
    const std::vector<bool> diff = changed(last, next);
    std::size_t on_line = 0, elsewhere = 0;
    for (std::size_t p = 0; p < diff.size(); ++p) {
      if (diff[p]) ++(near[p] ? on_line : elsewhere);
    }
    if (elsewhere == 0 && on_line >= 50) ++moves;
    last = next;
  }
  EXPECT_GE(moves, 2) << "the train was not seen moving along the line";

  const fs::path saves = dir / "user" / "saves";
  ASSERT_TRUE(fs::exists(saves / "SAV01" / "AV.DAT"));
  ASSERT_TRUE(fs::exists(saves / "SAV02" / "AV.DAT"));

  // Slot 2 holds the game the program loaded from slot 1 and saved again a few ticks later. Slot 1
  // loaded here and run to the same tick is the same game: written and loaded once more, it has
  // slot 2's state hash.
  const fs::path exe = data / "editions" / "de-cd" / "files" / "HD" / "_.EXE";
  const vlk::world::GameTables tables = vlk::world::read_exe_tables(vlk::testing::read_file(exe), "_.EXE");
  vlk::save::IoReport report;
  const vlk::sim::GameState second =
      vlk::save::SaveSet::read(saves / "SAV02", vlk::save::SetKind::save, report).av().state;
  const auto first = load_slot(saves / "SAV01", tables);
  for (int t = 0; t < 312 * 24 && clock_of(first->state()) < clock_of(second); ++t) first->tick();
  ASSERT_EQ(clock_of(first->state()), clock_of(second));
  ASSERT_TRUE(first->save(dir / "again").ok());
  const std::string hash = load_slot(saves / "SAV02", tables)->state_hash();
  EXPECT_EQ(hash.size(), 64u);
  EXPECT_EQ(load_slot(dir / "again", tables)->state_hash(), hash);
}

TEST(SyntheticMainRoad, BusScriptLaysARoadRunsABusBetweenTwoStopsForFares) {
  vlk::testing::require_tools({"xorriso", "sox"});
  vlk::testing::TempDir dir;
  const fs::path data = dir / "D";
  ASSERT_EQ(import_cd(dir, data), 0);
  const std::string log = play(dir, data, VLK_BUS_LINE_SCRIPT);
  // The schedule button before the purchase and between purchase and placement: nothing opens, and
  // the log tells the two apart.
  const auto count = [&log](std::string_view line) {
    std::size_t n = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("schedule window 39: no bus bought, nothing opens"), 1u) << log;
  EXPECT_EQ(count("schedule window 39: bus bought but not yet placed, nothing opens"), 1u) << log;
}

}  // namespace

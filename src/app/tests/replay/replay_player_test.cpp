// Playing recorded games back: whole games started new or loaded from a slot, the checkpoint,
// game-end and final-hash desyncs, the end check, seeking, day steps, the last command and the
// failures of starting a playback.
#include <vlk/app/replay/replay_player.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include <mod_kit.hpp>
#include <vlk/app/gamedata/game_mods.hpp>
#include <vlk/app/gamedata/session_mods.hpp>
#include <vlk/app/save_store/slot_folders.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/mods/hash_cache.hpp>
#include <vlk/scripting/lua_mod_hooks.hpp>
#include <vlk/scripting/sandbox.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "replay_kit.hpp"

namespace vlk::app {
namespace {

namespace kit = session_kit;
namespace rk = replay_kit;
namespace fs = std::filesystem;
using testing::shell_quote;

constexpr std::uint64_t kWeek = GameSession::kCheckpointTicks;

// The Modern game of replay_kit, recorded once for the tests of this file.
struct Recording {
  Recording() {
    const auto s = rk::recorded_game();
    file = capture_replay(*s);
    write_replay(file, folder);
  }
  testing::TempDir dir;
  fs::path folder = dir / "MAP-1";
  ReplayFile file;
};

const Recording& recording() {
  static const Recording r;
  return r;
}

// A short game without Modern construction (so without checkpoints), recorded in memory.
ReplayFile short_recording(std::uint64_t ticks) {
  const auto s = rk::recorded_game(ticks, false);
  return capture_replay(*s);
}

constexpr std::uint64_t kAll = 1'000'000'000;

TEST(ReplayPlayer, RecordedNewGamePlaysBackToItsEnd) {
  const ReplayFile file = read_replay(recording().folder);
  ASSERT_EQ(file.checkpoints.size(), 2u);
  std::unique_ptr<GameSession> slot;
  ReplayPlayer player(file, rk::factory(), slot);
  ASSERT_TRUE(slot);
  EXPECT_EQ(&player.session(), slot.get());
  EXPECT_EQ(player.total_ticks(), rk::kTicks);
  EXPECT_EQ(player.command_count(), 4u);
  EXPECT_FALSE(player.finished());
  std::size_t events = 0;
  player.set_event_sink([&](const sim::Events& tick_events) { events += tick_events.size(); });

  // No live command reaches the played game.
  EXPECT_EQ(slot->simulation().execute_now(sim::cmd::LoanTake{.amount = 50000, .term = 2}, false).reason,
            sim::cmd::Reason::replay_locked);

  testing::LogCapture log;
  EXPECT_EQ(player.advance(kAll), rk::kTicks);
  EXPECT_FALSE(player.desync()) << player.desync()->expected << " " << player.desync()->actual;
  EXPECT_TRUE(player.finished());
  EXPECT_EQ(player.tick(), rk::kTicks);
  EXPECT_EQ(slot->state_hash(), file.final_hash);
  EXPECT_EQ(slot->replay_checkpoints(), file.checkpoints);
  // The recorded commands took effect in the played game.
  EXPECT_NE(slot->state().loan_slots[0].amount, 0);
  EXPECT_NE(slot->state().loan_slots[1].amount, 0);
  EXPECT_GT(events, 0u);
  EXPECT_EQ(log.count("replay desync"), 0u);
  EXPECT_EQ(player.hashes_compared(), 3u) << "two checkpoints and the final hash";
  EXPECT_EQ(log.count("not compared"), 0u);
  const auto last = player.last_command();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->index, 4u);
  EXPECT_EQ(last->tick, file.commands.back().tick);
  EXPECT_EQ(last->text, sim::cmd::to_string(file.commands.back().command));
  EXPECT_EQ(player.advance(10), 0u);
}

TEST(ReplayPlayer, GameLoadedFromASlotPlaysBack) {
  const testing::TempDir tmp;
  const UserDirs dirs = user_dirs_at(tmp.path(), false);
  const fs::path sav03 = slot_path(dirs, SlotId{SlotKind::player, 3});
  {
    kit::Start first_start;
    first_start.rules = rk::rules(false);
    const auto first = kit::new_game(first_start);
    kit::run(*first, 5 * 312);
    ASSERT_TRUE(write_slot_atomic(sav03, [&](const fs::path& f) { return first->save(f); }, std::nullopt, {}));
  }
  (void)recover_slot(sav03);
  const auto s = kit::load(sav03, rk::rules(true));
  s->mark_loaded_before_first_game(true);
  rk::play(*s, rk::kTicks);
  const ReplayFile rec = capture_replay(*s);
  ASSERT_TRUE(rec.start.from_save);
  ASSERT_EQ(rec.checkpoints.size(), 2u);
  write_replay(rec, dirs.replays_folder() / "R");
  const ReplayFile file = read_replay(dirs.replays_folder() / "R");

  std::unique_ptr<GameSession> slot;
  ReplayPlayer player(file, rk::factory(), slot);
  EXPECT_TRUE(slot->state().new_game_setup);
  EXPECT_EQ(player.advance(kAll), rk::kTicks);
  EXPECT_FALSE(player.desync());
  EXPECT_EQ(slot->state_hash(), rec.final_hash);
}

TEST(ReplayPlayer, ChangedCheckpointStopsThePlaybackAtItsTick) {
  testing::require_tools({"jq"});
  const testing::TempDir tmp;
  const fs::path folder = tmp / "R";
  fs::copy(recording().folder, folder, fs::copy_options::recursive);
  const std::string json = shell_quote((folder / kReplayFileName).string());
  ASSERT_EQ(testing::run("jq -j -c '.checkpoints[1][1] = \"0000000000000000\"' " + json + " > " + json + ".x && mv " +
                         json + ".x " + json)
                .exit_code,
            0);
  const ReplayFile file = read_replay(folder);
  std::unique_ptr<GameSession> slot;
  ReplayPlayer player(file, rk::factory(), slot);
  testing::LogCapture log;
  EXPECT_EQ(player.advance(60000), 60000u);
  EXPECT_FALSE(player.desync());
  EXPECT_EQ(player.advance(kAll), 2 * kWeek - 60000);
  ASSERT_TRUE(player.desync());
  EXPECT_EQ(*player.desync(), (ReplayDesync{2 * kWeek, "0000000000000000", slot->replay_checkpoints().back().hash, false}));
  EXPECT_EQ(slot->replay_checkpoints().back().hash, recording().file.checkpoints[1].hash);
  EXPECT_EQ(log.count("replay desync at tick 104832 ("), 1u);
  EXPECT_EQ(log.count("replay desync at the end"), 0u);
  EXPECT_TRUE(player.finished());
  EXPECT_EQ(player.advance(10), 0u);
  EXPECT_EQ(player.tick(), 2 * kWeek);

  // A restart plays again from the beginning with a fresh game.
  const std::uint64_t id = slot->id();
  player.restart();
  EXPECT_NE(slot->id(), id);
  EXPECT_EQ(player.tick(), 0u);
  EXPECT_FALSE(player.desync());
}

// A recorded checkpoint that the playback passes without a comparison is named in the log with
// why: off the ticks where the game takes its checkpoints, or past the recording's end; the
// others and the final hash are counted as compared.
TEST(ReplayPlayer, CheckpointsPassedWithoutAComparisonAreNamed) {
  ReplayFile file = recording().file;
  ASSERT_EQ(file.checkpoints.size(), 2u);
  file.checkpoints.insert(file.checkpoints.begin(), ReplayCheckpoint{1000, "0000000000000000"});
  file.checkpoints.push_back(ReplayCheckpoint{3 * kWeek, "1111111111111111"});
  std::unique_ptr<GameSession> slot;
  ReplayPlayer player(file, rk::factory(), slot);
  // The log's ring of recent lines is read at once: a week of play pushes older lines out.
  {
    const testing::LogCapture log;
    EXPECT_EQ(player.advance(kWeek), kWeek);
    EXPECT_EQ(log.count("replay checkpoint 1 of 4 (tick 1000) not compared: the game took no checkpoint at that tick"),
              1u);
    EXPECT_EQ(log.count("not compared"), 1u);
    EXPECT_EQ(player.hashes_compared(), 1u);
  }
  const testing::LogCapture log;
  EXPECT_EQ(player.advance(kAll), rk::kTicks - kWeek);
  EXPECT_FALSE(player.desync());
  EXPECT_EQ(player.hashes_compared(), 3u);
  EXPECT_EQ(log.count(fmt::format("replay checkpoint 4 of 4 (tick {}) not compared: it lies past the recording's end "
                                  "at tick {}",
                                  3 * kWeek, rk::kTicks)),
            1u);
  EXPECT_EQ(log.count("not compared"), 1u);
}

// Any number of checkpoints passed without a comparison gives a few lines: the first ones named,
// then one line with the count of the rest and why, at the end of the pass.
TEST(ReplayPlayer, ManyCheckpointsPassedWithoutAComparisonAreCounted) {
  ReplayFile file = short_recording(3000);
  ASSERT_TRUE(file.checkpoints.empty()) << "no checkpoints without Modern";
  // 50000 where the game takes none and 50000 past the end.
  for (std::uint64_t i = 0; i < 50000; ++i) file.checkpoints.push_back({i % 3000 + 1, "0123456789abcdef"});
  for (std::uint64_t i = 0; i < 50000; ++i) file.checkpoints.push_back({3001 + i, "0123456789abcdef"});
  std::unique_ptr<GameSession> slot;
  ReplayPlayer player(file, rk::factory(), slot);
  const testing::LogCapture log;
  EXPECT_EQ(player.advance(kAll), 3000u);
  EXPECT_EQ(player.advance(10), 0u);
  EXPECT_FALSE(player.desync());
  EXPECT_EQ(player.hashes_compared(), 1u) << "the final hash alone";
  EXPECT_EQ(log.count("(tick 1) not compared: the game took no checkpoint at that tick"), 3u);
  EXPECT_EQ(log.count("replay: and 99997 more checkpoints of 100000 not compared: 49997 where the game took no "
                      "checkpoint at their tick, 50000 past the recording's end at tick 3000"),
            1u);
  EXPECT_EQ(log.count("not compared"), 4u);
}

// A desync stops the pass: the count of the checkpoints passed by until then is logged with it.
TEST(ReplayPlayer, CheckpointsPassedBeforeADesyncAreCounted) {
  ReplayFile file = recording().file;
  file.checkpoints = {{1, "1111111111111111"}, {2, "2222222222222222"}, {3, "3333333333333333"},
                      {4, "4444444444444444"}, {kWeek, "ffffffffffffffff"}};
  std::unique_ptr<GameSession> slot;
  ReplayPlayer player(file, rk::factory(), slot);
  const testing::LogCapture log;
  EXPECT_EQ(player.advance(kAll), kWeek);
  ASSERT_TRUE(player.desync());
  EXPECT_EQ(player.desync()->tick, kWeek);
  // All are passed at the week's tick, where the game takes its checkpoint: the lines are the log's
  // last, which a week of play before them does not push out of its ring.
  EXPECT_EQ(log.count("replay: and 1 more checkpoint of 5 not compared: 1 where the game took no checkpoint at its "
                      "tick"),
            1u);
  EXPECT_EQ(log.count("not compared: the game took no checkpoint at that tick"), 3u);
  EXPECT_EQ(log.count("not compared"), 4u);
}

// Every recorded checkpoint whose tick the game reaches is compared, whatever its place in the
// list: a second one of a tick that differs stops the playback at that tick, before or after the
// true one, and a list out of order is compared in tick order; no line says the game took no
// checkpoint where it took one.
TEST(ReplayPlayer, EveryCheckpointOfATickIsComparedInTickOrder) {
  const std::vector<ReplayCheckpoint>& recorded = recording().file.checkpoints;
  ASSERT_EQ(recorded.size(), 2u);
  const ReplayCheckpoint wrong{kWeek, "ffffffffffffffff"};
  const struct {
    const char* what;
    std::vector<ReplayCheckpoint> checkpoints;
    std::optional<std::uint64_t> desync_at;  // none: plays to its end
    std::size_t compared;
  } cases[] = {
      {"a wrong one after the true one", {recorded[0], wrong, recorded[1]}, kWeek, 2},
      {"a wrong one before the true one", {wrong, recorded[0], recorded[1]}, kWeek, 1},
      {"the true one twice", {recorded[0], recorded[0], recorded[1]}, std::nullopt, 4},
      {"reversed", {recorded[1], recorded[0]}, std::nullopt, 3},
      {"reversed with a wrong last one", {recorded[1], wrong}, kWeek, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReplayFile file = recording().file;
    file.checkpoints = c.checkpoints;
    std::unique_ptr<GameSession> slot;
    ReplayPlayer player(file, rk::factory(), slot);
    const testing::LogCapture log;
    (void)player.advance(kAll);
    EXPECT_EQ(player.hashes_compared(), c.compared);
    EXPECT_EQ(log.count("not compared"), 0u);
    if (c.desync_at) {
      ASSERT_TRUE(player.desync());
      EXPECT_EQ(*player.desync(), (ReplayDesync{*c.desync_at, wrong.hash, recorded[0].hash, false}));
      EXPECT_EQ(player.tick(), *c.desync_at);
    } else {
      EXPECT_FALSE(player.desync());
      EXPECT_EQ(player.tick(), rk::kTicks);
    }
  }
}

TEST(ReplayPlayer, FinalHashIsTheOnlyCheckWithoutModern) {
  ReplayFile file = short_recording(3000);
  EXPECT_FALSE(file.modern);
  EXPECT_TRUE(file.checkpoints.empty());
  const std::string recorded = file.final_hash;
  {
    file.final_hash.clear();
    std::unique_ptr<GameSession> slot;
    ReplayPlayer player(file, rk::factory(), slot);
    player.set_event_sink({});
    EXPECT_EQ(player.advance(kAll), 3000u);
    EXPECT_FALSE(player.desync());
    EXPECT_EQ(player.hashes_compared(), 0u) << "nothing was checked";
  }
  file.final_hash = std::string(64, 'f');
  std::unique_ptr<GameSession> slot;
  ReplayPlayer player(file, rk::factory(), slot);
  testing::LogCapture log;
  EXPECT_EQ(player.advance(kAll), 3000u);
  ASSERT_TRUE(player.desync());
  EXPECT_EQ(*player.desync(), (ReplayDesync{3000, file.final_hash, recorded, true}));
  EXPECT_EQ(player.hashes_compared(), 1u);
  EXPECT_EQ(log.count("replay desync at the end (tick 3000): state hash " + recorded + " but the recording has " +
                      file.final_hash),
            1u);
}

TEST(ReplayPlayer, AdvanceByZeroRunsOnlyTheEndCheckAtTheEnd) {
  const auto s = kit::new_game();
  ReplayFile file = capture_replay(*s);
  file.final_hash = std::string(64, '0');
  {
    std::unique_ptr<GameSession> slot;
    ReplayPlayer player(file, rk::factory(), slot);
    EXPECT_TRUE(player.finished());
    EXPECT_FALSE(player.desync());
    EXPECT_EQ(player.advance(0), 0u);
    ASSERT_TRUE(player.desync());
    EXPECT_TRUE(player.desync()->at_end);
    EXPECT_EQ(player.desync()->tick, 0u);
  }
  file.ticks = 100;
  std::unique_ptr<GameSession> slot;
  ReplayPlayer player(file, rk::factory(), slot);
  EXPECT_EQ(player.advance(0), 0u);
  EXPECT_FALSE(player.desync());
  EXPECT_EQ(player.tick(), 0u);
}

TEST(ReplayPlayer, GameEndBeforeTheRecordingsEndIsADesync) {
  ReplayFile file = short_recording(5000);
  // The played game holds a year the game refuses: it ends at the first new hour.
  const ReplayPlayer::SessionFactory broken = [](const ReplayFile& f) {
    auto s = rk::factory()(f);
    s->state().year = 1000;
    return s;
  };
  std::uint64_t end = 0;
  {
    std::unique_ptr<GameSession> slot;
    ReplayPlayer player(file, broken, slot);
    testing::LogCapture log;
    end = player.advance(kAll);
    ASSERT_GT(end, 0u);
    ASSERT_LT(end, 5000u);
    EXPECT_EQ(player.tick(), end);
    ASSERT_TRUE(player.desync());
    EXPECT_TRUE(player.game_over());
    EXPECT_EQ(*player.desync(), (ReplayDesync{end, "running", "game end", false}));
    EXPECT_EQ(log.count(fmt::format("replay desync at tick {}: the game ended, the recording goes on to tick 5000", end)),
              1u);
    EXPECT_TRUE(player.finished());
    EXPECT_EQ(player.advance(100), 0u);
  }
  // Ending exactly at the recording's last tick is no desync; the end check still runs.
  file.ticks = end;
  std::unique_ptr<GameSession> slot;
  ReplayPlayer player(file, broken, slot);
  EXPECT_EQ(player.advance(kAll), end);
  ASSERT_TRUE(player.desync());
  EXPECT_TRUE(player.desync()->at_end);
}

TEST(ReplayPlayer, SeeksDayStepsAndLastCommand) {
  const ReplayFile file = short_recording(40000);
  ASSERT_EQ(file.commands.size(), 4u);
  std::unique_ptr<GameSession> slot;
  ReplayPlayer player(file, rk::factory(), slot);
  EXPECT_FALSE(player.last_command());

  // One day: the first tick of the next day, whose previous tick was still on the day before.
  const auto date = [&] { return std::tuple(slot->state().year, slot->state().month, slot->state().day); };
  const auto first_day = date();
  player.advance_one_day();
  const std::uint64_t next_day = player.tick();
  EXPECT_NE(date(), first_day);
  player.seek_tick(next_day - 1);
  EXPECT_EQ(player.tick(), next_day - 1);
  EXPECT_EQ(date(), first_day);
  player.advance_one_day();
  EXPECT_EQ(player.tick(), next_day);

  player.seek_tick(25000);
  auto last = player.last_command();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->index, 3u);
  EXPECT_EQ(last->text, sim::cmd::to_string(sim::cmd::SharesBuy{.company = 0, .quantity = 1}));
  player.seek_tick(35000);
  EXPECT_EQ(player.tick(), 35000u);
  last = player.last_command();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->index, 4u);
  EXPECT_EQ(last->text, sim::cmd::to_string(sim::cmd::LoanTake{.amount = 20000, .term = 1}));

  // Backwards starts over with a fresh game.
  const std::uint64_t id = slot->id();
  player.seek_tick(1500);
  EXPECT_NE(slot->id(), id);
  EXPECT_EQ(player.tick(), 1500u);
  last = player.last_command();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->index, 2u);
  EXPECT_EQ(last->tick, file.commands[1].tick);

  // Beyond the end stops at the end, where the final hash agrees.
  player.seek_tick(kAll);
  EXPECT_EQ(player.tick(), 40000u);
  EXPECT_TRUE(player.finished());
  EXPECT_FALSE(player.desync());
  const auto end_date = date();
  EXPECT_TRUE(player.seek_date(std::get<0>(end_date), std::get<1>(end_date), std::get<2>(end_date)));
  EXPECT_EQ(player.tick(), 40000u);
  EXPECT_FALSE(player.seek_date(std::get<0>(end_date), std::get<1>(end_date), 28));
  EXPECT_EQ(player.tick(), 40000u);

  // A date before the current one restarts and stops on its first tick.
  const auto [year, month, day] = first_day;
  EXPECT_TRUE(player.seek_date(year, month, static_cast<std::uint16_t>(day + 1)));
  EXPECT_EQ(player.tick(), next_day);
  EXPECT_TRUE(player.seek_date(year, month, static_cast<std::uint16_t>(day + 1)));
  EXPECT_EQ(player.tick(), next_day);
}

// Day and night, which the market reads, switched by the player in the middle of the game: the
// playback switches them at the same ticks and ends on the recorded state; without the switches
// it would be another game.
TEST(ReplayPlayer, DayNightSwitchesPlayAtTheirTicks) {
  // Base prices that differ from one palette bank to the next, so that the hour's bank, which
  // day and night choose, moves the share prices.
  sim::city::BasePriceSource bases = rk::bases();
  for (std::size_t row = 0; row < bases.palette.size(); ++row) {
    for (std::size_t bank = 0; bank < bases.palette[row].size(); ++bank) {
      for (std::size_t i = 0; i < bases.palette[row][bank].size(); ++i) {
        bases.palette[row][bank][i] = static_cast<std::uint8_t>(20 + 30 * bank + (i % 2 == 0 ? i : 0));
      }
    }
  }
  const ReplayPlayer::SessionFactory factory = [&](const ReplayFile& f) {
    return start_replay_session(f, &kit::tables(), nullptr, bases);
  };
  kit::Start start;
  start.rules = rk::rules(true);
  start.bases = &bases;
  const auto s = kit::new_game(start);
  const bool first = s->day_night();
  for (std::uint64_t t = 0; t < rk::kTicks; ++t) {
    if (t == 3000 || t == 60000) s->set_day_night(!s->day_night());
    s->tick();
  }
  const ReplayFile file = capture_replay(*s);
  ASSERT_EQ(file.day_night_changes.size(), 2u);

  std::unique_ptr<GameSession> slot;
  ReplayPlayer player(file, factory, slot);
  EXPECT_EQ(slot->day_night(), first);
  player.seek_tick(3001);
  EXPECT_EQ(slot->day_night(), !first);
  EXPECT_EQ(player.advance(kAll), rk::kTicks - 3001);
  EXPECT_FALSE(player.desync()) << player.desync()->tick;
  EXPECT_EQ(slot->day_night(), first);
  EXPECT_EQ(slot->state_hash(), file.final_hash);
  // A restart plays the switches again from the start.
  player.restart();
  EXPECT_EQ(slot->day_night(), first);
  EXPECT_EQ(player.advance(kAll), rk::kTicks);
  EXPECT_FALSE(player.desync());

  ReplayFile without = file;
  without.day_night_changes.clear();
  ReplayPlayer other(without, factory, slot);
  (void)other.advance(kAll);
  EXPECT_TRUE(other.desync());
}

// A recording whose mods differ from those the playback would use is refused with the list of
// differences; one made before the mods were kept plays with what there is.
TEST(ReplayPlayer, OtherModsAreRefusedWithTheirDifferences) {
  ReplayFile file = short_recording(2000);
  ASSERT_TRUE(file.mods.has_value());
  EXPECT_TRUE(file.mods->empty());
  std::unique_ptr<GameSession> slot;
  {
    ReplayPlayer player(file, rk::factory(), slot);
    EXPECT_EQ(player.advance(kAll), 2000u);
    EXPECT_FALSE(player.desync());
  }
  file.mods = std::vector<ReplayMod>{{"bahn", "1.2.0", ""}, {"stadt", "0.1.0", ""}};
  EXPECT_EQ(testing::error_text<ReplayError>([&] { ReplayPlayer player(file, rk::factory(), slot); }),
            "fixture: the mods differ from those of the recording: 'bahn' 1.2.0 missing, 'stadt' 0.1.0 missing");
  file.mods.reset();
  ReplayPlayer player(file, rk::factory(), slot);
  EXPECT_EQ(player.advance(kAll), 2000u);

  // The comparison itself: versions, missing and added mods.
  ReplayFile recorded;
  recorded.mods = std::vector<ReplayMod>{{"a", "1.0.0", ""}, {"b", "2.0.0", ""}};
  EXPECT_EQ(replay_mod_differences(recorded, {{"a", "1.0.0", ""}, {"b", "2.0.0", ""}}), std::vector<std::string>{});
  EXPECT_EQ(replay_mod_differences(recorded, {{"b", "2.1.0", ""}, {"c", "0.1.0", ""}}),
            (std::vector<std::string>{"'a' 1.0.0 missing", "'b' 2.1.0 instead of 2.0.0", "'c' 0.1.0 added"}));
  recorded.mods.reset();
  EXPECT_TRUE(replay_mod_differences(recorded, {{"c", "0.1.0", ""}}).empty());

  // The content of a mod of the same version: its package hash, where the recording keeps one.
  const std::string one = "sha256:" + std::string(64, '1');
  const std::string two = "sha256:" + std::string(64, '2');
  recorded.mods = std::vector<ReplayMod>{{"a", "1.0.0", one}, {"b", "2.0.0", ""}};
  EXPECT_TRUE(replay_mod_differences(recorded, {{"a", "1.0.0", one}, {"b", "2.0.0", two}}).empty());
  EXPECT_EQ(replay_mod_differences(recorded, {{"a", "1.0.0", two}, {"b", "2.0.0", two}}),
            std::vector<std::string>{
                "'a' 1.0.0 with other content (package sha256:2222222222222222... instead of "
                "sha256:1111111111111111...)"});
  EXPECT_EQ(replay_mod_differences(recorded, {{"a", "1.0.0", ""}, {"b", "2.0.0", ""}}),
            std::vector<std::string>{
                "'a' 1.0.0 with other content (package none instead of sha256:1111111111111111...)"});
}

// A game-affecting mod changed after the recording without a new version makes another game: the
// playback is refused as for another version; the unchanged mod plays the recording through.
TEST(ReplayPlayer, ModChangedWithoutANewVersionIsRefused) {
  const testing::TempDir tmp;
  const fs::path mods_dir = tmp / "mods";
  const auto install = [&](const std::string& rules) {
    mods::kit::write_folder_mod(
        mods_dir, "bahn",
        {{"mod.json", mods::kit::manifest_json("bahn", R"("contents":{"rules":["rules/a.json"]})")},
         {"rules/a.json", rules}});
  };
  install("{}");
  ReplayFile file;
  {
    const GameMods mods(mods_dir, "en", {});
    kit::Start start;
    start.rules = rk::rules(true);
    start.mods = &mods;
    const auto s = kit::new_game(start);
    rk::play(*s, 2000);
    write_replay(capture_replay(*s), tmp / "R");
    file = read_replay(tmp / "R");
  }
  ASSERT_TRUE(file.mods.has_value());
  ASSERT_EQ(file.mods->size(), 1u);
  EXPECT_EQ((*file.mods)[0].id, "bahn");
  EXPECT_EQ((*file.mods)[0].version, "1.0.0");
  EXPECT_TRUE((*file.mods)[0].package.starts_with("sha256:")) << (*file.mods)[0].package;
  EXPECT_NE(testing::read_text(tmp / "R" / "REPLAY.JSON").find(R"("package":")" + (*file.mods)[0].package + "\""),
            std::string::npos);

  const auto factory_with = [](const GameMods& mods) -> ReplayPlayer::SessionFactory {
    return [&mods](const ReplayFile& f) { return start_replay_session(f, &kit::tables(), &mods, rk::bases()); };
  };
  std::unique_ptr<GameSession> slot;
  {
    const GameMods same(mods_dir, "en", {});
    ReplayPlayer player(file, factory_with(same), slot);
    EXPECT_EQ(player.advance(kAll), 2000u);
    EXPECT_FALSE(player.desync());
    slot.reset();
  }
  install("{ }");
  {
    const GameMods changed(mods_dir, "en", {});
    EXPECT_TRUE(testing::matches_pattern(
        testing::error_text<ReplayError>([&] { ReplayPlayer player(file, factory_with(changed), slot); }),
        file.start.origin +
            ": the mods differ from those of the recording: 'bahn' 1.0.0 with other content (package sha256:{*}"));
    slot.reset();
    // A recording made before the package was kept compares the version alone.
    ReplayFile older = file;
    (*older.mods)[0].package.clear();
    ReplayPlayer player(older, factory_with(changed), slot);
    EXPECT_EQ(player.advance(kAll), 2000u);
  }
}

// A package changed in place with its size and modification time put back (as a copy that keeps
// the times does) is told from the recorded one: the user folder's kept hash is not taken for
// it. And a game compares the hash of what it reads, also where the kept hash is stale.
TEST(ReplayPlayer, ModChangedWithItsSizeAndTimePutBackIsRefused) {
  const testing::TempDir tmp;
  const fs::path mods_dir = tmp / "mods";
  const fs::path cache = tmp / "mod-hashes.txt";
  const fs::path package = mods::kit::write_folder_mod(
      mods_dir, "bahn",
      {{"mod.json", mods::kit::manifest_json("bahn", R"("contents":{"rules":["rules/a.json"]})")},
       {"rules/a.json", "{ }"}});
  const fs::path rules = package / "rules" / "a.json";
  const fs::file_time_type then = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(rules, then);
  // The hash is kept once the file's change time lies far enough back (20 s hang guard).
  const auto settled = [&] {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return mods::stamp_of(rules)->ctime_ns <= now - mods::PackageHashCache::kSettleNs;
  };
  for (const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20); !settled();) {
    ASSERT_LT(std::chrono::steady_clock::now(), guard);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ReplayFile file;
  {
    const GameMods mods(mods_dir, "en", {}, cache);
    kit::Start start;
    start.rules = rk::rules(true);
    start.mods = &mods;
    const auto s = kit::new_game(start);
    rk::play(*s, 2000);
    file = capture_replay(*s);
  }
  ASSERT_EQ(file.mods->size(), 1u);
  const std::string recorded = (*file.mods)[0].package;
  const std::string kept_sha = sha256_hex(std::string_view("{ }"));
  ASSERT_NE(testing::read_text(cache).find(kept_sha + " 3 3 "), std::string::npos) << testing::read_text(cache);

  testing::write_file(rules, std::vector<std::uint8_t>{'{', '\n', '}'});
  fs::last_write_time(rules, then);
  std::unique_ptr<GameSession> slot;
  const auto refusal = [&](const GameMods& mods) {
    return testing::error_text<ReplayError>([&] {
      ReplayPlayer player(
          file, [&mods](const ReplayFile& f) { return start_replay_session(f, &kit::tables(), &mods, rk::bases()); },
          slot);
    });
  };
  const std::string other_content =
      file.start.origin +
      ": the mods differ from those of the recording: 'bahn' 1.0.0 with other content (package sha256:{*}";
  {
    const GameMods changed(mods_dir, "en", {}, cache);
    EXPECT_NE("sha256:" + changed.loaded()->catalog().entries.front().package.hash, recorded);
    EXPECT_TRUE(testing::matches_pattern(refusal(changed), other_content));
  }
  // The kept hash of the file as it was, under the file's stamp as it is now: the folder's listing
  // takes it, the game reads the file.
  const mods::FileStamp now = *mods::stamp_of(rules);
  const std::string stale = fmt::format("velkor mod package hashes 2\n{} 3 3 {} {} {} {} folder:{} rules/a.json\n",
                                        kept_sha, now.mtime_ns, now.ctime_ns, now.device, now.inode, package.string());
  testing::write_file(cache, std::vector<std::uint8_t>(stale.begin(), stale.end()));
  {
    const GameMods kept(mods_dir, "en", {}, cache);
    EXPECT_EQ("sha256:" + kept.loaded()->catalog().entries.front().package.hash, recorded);
    EXPECT_TRUE(testing::matches_pattern(refusal(kept), other_content));
  }
}

// A recording keeps the charging of the mod scripts' budget it was made under; one without the
// member was made under the first. One of an earlier charging plays as any other, its simulation
// script running as in the recorded game: the checkpoints and the final hash are compared, and the
// first hash that differs stops the playback with a desync whose text names both chargings.
TEST(ReplayPlayer, EarlierChargingOfTheBudgetPlaysWithItsHashesCompared) {
  const testing::TempDir tmp;
  const fs::path mods_dir = tmp / "mods";
  mods::kit::write_folder_mod(
      mods_dir, "takt",
      {{"mod.json", mods::kit::manifest_json("takt", R"("api":"1.0","contents":{"scripts":{"sim":"main.lua"}})")},
       {"main.lua", "vlk.on('time.day', function() vlk.storage.days = (vlk.storage.days or 0) + 1 end)\n"}});
  const GameMods scripted(mods_dir, "en", {});
  constexpr std::uint64_t kTicks = kWeek + 2000;
  std::string days;  // what the script counted in the recorded game
  {
    kit::Start start;
    start.rules = rk::rules(true);
    start.mods = &scripted;
    const auto s = kit::new_game(start);
    rk::play(*s, kTicks);
    write_replay(capture_replay(*s), tmp / "R");
    days = s->mods()->scripts()->storage("takt");
  }
  ASSERT_NE(days.find("days"), std::string::npos) << days;
  std::string text = testing::read_text(tmp / "R" / "REPLAY.JSON");
  const std::string member = fmt::format(R"(,"budget_charging":{})", scripting::kBudgetCharging);
  ASSERT_NE(text.find(member), std::string::npos);
  text.erase(text.find(member), member.size());
  testing::write_file(tmp / "R" / "REPLAY.JSON", std::vector<std::uint8_t>(text.begin(), text.end()));
  ReplayFile file = read_replay(tmp / "R");
  EXPECT_EQ(file.budget_charging, 1);
  ASSERT_EQ(file.checkpoints.size(), 1u);
  const ReplayPlayer::SessionFactory factory = [&scripted](const ReplayFile& f) {
    return start_replay_session(f, &kit::tables(), &scripted, rk::bases());
  };
  std::unique_ptr<GameSession> slot;
  for (const std::int64_t charging : {std::int64_t{1}, std::int64_t{2}, scripting::kBudgetCharging - 1}) {
    SCOPED_TRACE(charging);
    file.budget_charging = charging;
    ReplayPlayer player(file, factory, slot);
    EXPECT_EQ(player.advance(kAll), kTicks);
    EXPECT_FALSE(player.desync());
    EXPECT_EQ(player.hashes_compared(), 2u);  // the checkpoint and the final hash
    // The mod's simulation script ran on every game day of the playback, as in the recorded game.
    ASSERT_NE(slot->mods(), nullptr);
    ASSERT_NE(slot->mods()->scripts(), nullptr);
    EXPECT_EQ(slot->mods()->scripts()->storage("takt"), days);
  }

  file.checkpoints[0].hash = "0000000000000000";
  const std::string differs = "but the recording has 0000000000000000";
  const std::string chargings =
      fmt::format("; recorded under the charging 2 of the mod scripts' instruction budget, this release charges by {}",
                  scripting::kBudgetCharging);
  file.budget_charging = 2;
  EXPECT_EQ(replay_charging_note(file), chargings);
  {
    ReplayPlayer player(file, factory, slot);
    const testing::LogCapture log;
    EXPECT_EQ(player.advance(kAll), kWeek);
    ASSERT_TRUE(player.desync());
    EXPECT_EQ(player.desync()->tick, kWeek);
    EXPECT_EQ(log.count(differs + chargings), 1u);
  }
  file.budget_charging = scripting::kBudgetCharging;
  EXPECT_EQ(replay_charging_note(file), "");
  {
    ReplayPlayer player(file, factory, slot);
    const testing::LogCapture log;
    EXPECT_EQ(player.advance(kAll), kWeek);
    EXPECT_EQ(log.count(differs), 1u);
    EXPECT_EQ(log.count("recorded under the charging"), 0u);
  }
  slot.reset();
}

TEST(ReplayPlayer, StartFailures) {
  ReplayFile file = short_recording(2000);
  std::unique_ptr<GameSession> slot;
  EXPECT_EQ(testing::error_text<ReplayError>(
                [&] { ReplayPlayer player(file, [](const ReplayFile&) { return std::unique_ptr<GameSession>(); }, slot); }),
            "fixture: the game cannot be started");
  EXPECT_FALSE(slot);

  // A session that has already run past a command's tick cannot play the recording.
  const ReplayPlayer::SessionFactory late = [](const ReplayFile& f) {
    auto s = rk::factory()(f);
    kit::run(*s, 1200);
    return s;
  };
  EXPECT_EQ(testing::error_text<ReplayError>([&] { ReplayPlayer player(file, late, slot); }),
            fmt::format("fixture: command at tick {} cannot be scheduled", file.commands[0].tick));

  // The session's own errors pass unchanged.
  file.start.scenario = 11;
  EXPECT_TRUE(testing::matches_pattern(
      testing::error_text<SessionError>([&] { ReplayPlayer player(file, rk::factory(), slot); }),
      "new game on fixture (scenario 11) failed: {*}"));
}

}  // namespace
}  // namespace vlk::app

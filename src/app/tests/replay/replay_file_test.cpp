// Replay folders: the record of a running game written and read back, REPLAY.JSON's layout and
// its lenient members, the read errors, replacing a folder whole and the replay list.
#include <vlk/app/replay/replay_file.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/core/version.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/save/json.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "files/internal.hpp"
#include "replay_kit.hpp"

namespace vlk::app {
namespace {

namespace kit = session_kit;
namespace rk = replay_kit;
namespace fs = std::filesystem;
using testing::shell_quote;

std::string sha(const fs::path& folder) {
  return testing::run("cd " + shell_quote(folder.string()) + " && find . -type f | sort | xargs sha256sum").out;
}

std::string jq(const std::string& filter, const fs::path& file) {
  return testing::run("jq -r " + shell_quote(filter) + " " + shell_quote(file.string())).out;
}

// The set as the reader gives it back after writing it as `kind`.
save::SaveSet written_and_read(const save::SaveSet& set, save::WriteKind kind, const fs::path& folder) {
  save::IoReport report;
  set.write(folder, kind, report);
  EXPECT_TRUE(report.ok()) << report.summary();
  return save::SaveSet::read(folder, kind == save::WriteKind::save_folder ? save::SetKind::save : save::SetKind::map,
                             report);
}

void expect_same_files(const save::SaveSet& a, const save::SaveSet& b) {
  EXPECT_EQ(a.is_save(), b.is_save());
  EXPECT_EQ(a.has_sidecar(), b.has_sidecar());
  for (std::size_t i = 0; i < save::kSaveFileCount; ++i) {
    const auto id = static_cast<save::SaveFile>(i);
    EXPECT_EQ(a.file(id), b.file(id)) << save::kSpecs[i].name;
  }
}

void expect_same_record(const ReplayFile& a, const ReplayFile& b) {
  EXPECT_EQ(a.release, b.release);
  EXPECT_EQ(a.map_name, b.map_name);
  EXPECT_EQ(a.modern, b.modern);
  EXPECT_EQ(a.commands, b.commands);
  EXPECT_EQ(a.ticks, b.ticks);
  EXPECT_EQ(a.end_year, b.end_year);
  EXPECT_EQ(a.end_month, b.end_month);
  EXPECT_EQ(a.end_day, b.end_day);
  EXPECT_EQ(a.checkpoints, b.checkpoints);
  EXPECT_EQ(a.final_hash, b.final_hash);
  EXPECT_EQ(a.start.from_save, b.start.from_save);
  EXPECT_EQ(a.start.scenario, b.start.scenario);
  EXPECT_TRUE(a.start.rules == b.start.rules);
  EXPECT_EQ(a.start.first_of_run, b.start.first_of_run);
  EXPECT_EQ(a.start.day_night, b.start.day_night);
  EXPECT_EQ(a.start.new_game_setup, b.start.new_game_setup);
  EXPECT_EQ(a.budget_charging, b.budget_charging);
}

// A replay folder of a fresh game (no ticks, no commands) to edit.
fs::path small_replay(const fs::path& folder) {
  const auto s = kit::new_game();
  write_replay(capture_replay(*s), folder);
  return folder;
}

// The names in the folder, sorted.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void put_json(const fs::path& folder, std::string_view text) {
  testing::write_file(folder / kReplayFileName, std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST(ReplayFile, NewGameRoundTripKeepsEveryFieldButTheOrigin) {
  testing::require_tools({"jq"});
  const testing::TempDir tmp;
  const auto s = rk::recorded_game(GameSession::kCheckpointTicks + 2000);
  const ReplayFile rec = capture_replay(*s);
  EXPECT_EQ(rec.release, version_string());
  EXPECT_EQ(rec.map_name, formats::game_text_to_utf8(s->name()));
  EXPECT_TRUE(rec.modern);
  ASSERT_EQ(rec.commands.size(), 4u);
  EXPECT_EQ(rec.commands[0].tick, 1000u);
  EXPECT_EQ(rec.ticks, GameSession::kCheckpointTicks + 2000);
  EXPECT_EQ(rec.end_day, s->state().day);
  ASSERT_EQ(rec.checkpoints.size(), 1u);
  EXPECT_EQ(rec.final_hash, s->state_hash());
  EXPECT_EQ(rec.start.origin, "fixture");
  EXPECT_FALSE(rec.start.from_save);
  EXPECT_EQ(rec.start.scenario, kit::kScenario);

  const fs::path folder = tmp / "replays" / "MAP-20261217001500";
  write_replay(rec, folder);
  const ReplayFile back = read_replay(folder);
  expect_same_record(rec, back);
  expect_same_files(back.start.files, written_and_read(rec.start.files, save::WriteKind::map_folder, tmp / "map"));
  EXPECT_EQ(back.start.origin, folder.string());

  const fs::path json = folder / kReplayFileName;
  EXPECT_EQ(testing::run("jq -j -c . " + shell_quote(json.string()) + " | cmp - " + shell_quote(json.string())).exit_code,
            0);
  EXPECT_EQ(jq("keys_unsorted|join(\",\")", json),
            "format,version,release,map,modern,from_save,scenario,first_of_run,day_night,rules,ticks,end,final_hash,"
            "checkpoints,mods,budget_charging,journal\n");
  EXPECT_EQ(jq("[.format,.version,.journal[0].tick,.checkpoints[0][0],(.end|keys_unsorted|join(\",\"))]|join(\" \")",
               json),
            "velkor-replay 1 1000 52416 year,month,day\n");
  // The journal is the bare list of commands.
  EXPECT_EQ(jq(".journal|type", json), "array\n");
  EXPECT_TRUE(fs::is_regular_file(folder / "START" / "AV.DAT"));
}

TEST(ReplayFile, LoadedGameRoundTripKeepsTheSaveAndTheSetUpMark) {
  testing::require_tools({"jq"});
  const testing::TempDir tmp;
  {
    kit::Start start;
    start.rules = rk::rules(false);
    const auto first = kit::new_game(start);
    kit::run(*first, 3 * 312);
    ASSERT_TRUE(first->save(tmp / "SAV01").ok());
  }
  const auto s = kit::load(tmp / "SAV01");
  s->mark_loaded_before_first_game(false);
  rk::play(*s, 2000);
  const ReplayFile rec = capture_replay(*s);
  EXPECT_TRUE(rec.start.from_save);
  EXPECT_EQ(rec.start.new_game_setup, std::optional<bool>(false));
  const fs::path folder = tmp / "R";
  write_replay(rec, folder);
  const ReplayFile back = read_replay(folder);
  expect_same_record(rec, back);
  expect_same_files(back.start.files, written_and_read(rec.start.files, save::WriteKind::save_folder, tmp / "save"));
  EXPECT_TRUE(back.start.files.is_save());
  EXPECT_TRUE(fs::is_regular_file(folder / "START" / "VELKOR.JSON"));
  EXPECT_EQ(jq(".new_game_setup", folder / kReplayFileName), "false\n");
}

TEST(ReplayFile, ReadErrorsInTheirOrder) {
  const testing::TempDir tmp;
  const fs::path folder = small_replay(tmp / "R");
  const std::string json = (folder / kReplayFileName).string();
  const std::string good = testing::read_text(folder / kReplayFileName);
  struct Case {
    std::string text;  // REPLAY.JSON; empty: none
    std::string error;
  };
  const std::vector<Case> cases{
      {"", folder.string() + " is not a replay: REPLAY.JSON is missing"},
      {R"({"format":"velkor-commands","version":1,"journal":[]})", json + ": the format is not velkor-replay"},
      {R"(["velkor-replay"])", json + ": the format is not velkor-replay"},
      {R"({"version":1,"journal":[]})", json + ": the format is not velkor-replay"},
      {R"({"format":"velkor-replay","version":2,"journal":[]})", json + ": version 2 (this release reads version 1)"},
      {R"({"format":"velkor-replay","journal":[]})", json + ": version 0 (this release reads version 1)"},
      {R"({"format":"velkor-replay","version":1})", json + ": no journal"},
      {R"({"format":"velkor-replay","version":1,"journal":[{"tick":1,"cmd":"no_such_command"}]})",
       json + " cannot be read: command {*}"},
      // A game's journal never holds a free command.
      {R"({"format":"velkor-replay","version":1,"journal":[{"tick":1,"free":true,"cmd":"loan_take","amount":5,"term":1}]})",
       json + " cannot be read: {*}free{*}"},
      {R"({"format":"velkor-replay","version":1,)", json + " cannot be read: JSON {*}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    fs::remove(folder / kReplayFileName);
    if (!c.text.empty()) put_json(folder, c.text);
    const std::string error = testing::error_text<ReplayError>([&] { (void)read_replay(folder); });
    EXPECT_TRUE(testing::matches_pattern(error, c.error)) << error;
  }

  // The start files are read last.
  put_json(folder, good);
  fs::remove_all(folder / kReplayStartFolder);
  EXPECT_TRUE(testing::matches_pattern(testing::error_text<ReplayError>([&] { (void)read_replay(folder); }),
                                       folder.string() + ": the start files cannot be read: {*}"));
}

TEST(ReplayFile, OnlyARegularFileWithinTheLimitIsRead) {
  const testing::TempDir tmp;
  const fs::path folder = small_replay(tmp / "R");
  const fs::path json = folder / kReplayFileName;
  const fs::path good = tmp / "good.json";
  fs::copy_file(json, good);
  const auto error = [&] { return testing::error_text<ReplayError>([&] { (void)read_replay(folder); }); };

  // A file of one byte more than the limit (sparse: no disk space needed).
  fs::resize_file(json, kReplaySizeLimit + 1);
  EXPECT_EQ(error(), json.string() + " cannot be read: 67108865 bytes, more than 67108864");
  for (const fs::path& to : {good, fs::path("/dev/zero")}) {
    fs::remove(json);
    fs::create_symlink(to, json);
    EXPECT_EQ(error(), json.string() + " cannot be read: a symbolic link") << to;
  }

  // A FIFO is refused at once, never waited on, and the list leaves its folder out.
  fs::remove(json);
  ASSERT_EQ(::mkfifo(json.c_str(), 0600), 0);
  const fs::path list_dir = tmp.path();
  const testing::ChildResult child = testing::run_in_child(
      [&] {
        const std::string text = error();
        if (text != json.string() + " cannot be read: a FIFO, not a regular file") throw std::runtime_error(text);
        if (!list_replays(list_dir).empty()) throw std::runtime_error("the FIFO's folder is listed");
      },
      20);
  EXPECT_TRUE(child.exited && child.exit_code == 0) << "timed out: " << child.timed_out << "\n" << child.err;
}

TEST(ReplayFile, DefaultsAndLenientMembers) {
  const testing::TempDir tmp;
  const fs::path folder = small_replay(tmp / "R");
  put_json(folder, R"({"format":"velkor-replay","version":1,"journal":[]})");
  const ReplayFile bare = read_replay(folder);
  EXPECT_TRUE(bare.modern);
  EXPECT_FALSE(bare.start.new_game_setup.has_value());
  EXPECT_EQ(bare.ticks, 0u);
  EXPECT_TRUE(bare.commands.empty());
  EXPECT_TRUE(bare.start.rules == sim::RuleOptions{});
  EXPECT_EQ(bare.end_year + bare.end_month + bare.end_day, 0);
  EXPECT_EQ(bare.release, "");
  EXPECT_EQ(bare.budget_charging, 1) << "a recording without the member was made under the first charging";

  put_json(folder, R"({"format":"velkor-replay","version":1,"ticks":-1,"new_game_setup":false,"modern":false,)"
                   R"("end":[1,2,3],"scenario":4294967297,"map":"NORD","checkpoints":[[1,"a","b"],[52416,)"
                   R"("0123456789abcdef"],[7],"x"],"journal":{"format":"velkor-commands","version":1,"commands":[]}})");
  const ReplayFile lenient = read_replay(folder);
  EXPECT_EQ(lenient.ticks, 0u);
  EXPECT_EQ(lenient.start.new_game_setup, std::optional<bool>(false));
  EXPECT_FALSE(lenient.modern);
  EXPECT_EQ(lenient.end_year, 0);
  EXPECT_EQ(lenient.start.scenario, 1u);
  EXPECT_EQ(lenient.map_name, "NORD");
  EXPECT_EQ(lenient.checkpoints, (std::vector<ReplayCheckpoint>{{52416, "0123456789abcdef"}}));

  // A map name with lower-case letters and no byte above 127 is the game's own text (f, g, h
  // and i are umlauts and the sharp s there); UTF-8 stays as it is.
  const std::vector<std::pair<std::string, std::string>> maps{
      {"STRAiE", "STRA\u00DFE"}, {"STRA\u00DFE", "STRA\u00DFE"}, {"fg", "\u00C4\u00D6"}, {"K\u00F6ln", "K\u00F6ln"}};
  for (const auto& [stored, read] : maps) {
    put_json(folder, R"({"format":"velkor-replay","version":1,"map":")" + stored + R"(","journal":[]})");
    EXPECT_EQ(read_replay(folder).map_name, read) << stored;
  }
}

// The list and the viewer read "ticks" leniently (anything but a whole number that fits in 64
// signed bits reads as 0); a check needs the length as written, and says what it is otherwise.
TEST(ReplayFile, CheckTakesTheLengthAsWrittenAndRefusesWhatIsNone) {
  const testing::TempDir tmp;
  const fs::path folder = small_replay(tmp / "R");
  struct Case {
    std::string ticks;  // the member's JSON text; empty: no member
    std::uint64_t lenient;
    std::optional<std::uint64_t> exact;
    std::string refusal;
  };
  const std::string whole = ", not a whole number from 0 to 18446744073709551615";
  const std::vector<Case> cases{
      {"", 0, std::nullopt, "its length is unknown: \"ticks\" is missing"},
      {"-1", 0, std::nullopt, "its length is unknown: \"ticks\" is -1" + whole},
      {"\"5000\"", 0, std::nullopt, "its length is unknown: \"ticks\" is a string" + whole},
      {"12.5", 0, std::nullopt, "its length is unknown: \"ticks\" is 12.5" + whole},
      {"1e3", 0, std::nullopt, "its length is unknown: \"ticks\" is 1e3" + whole},
      {"null", 0, std::nullopt, "its length is unknown: \"ticks\" is null" + whole},
      {"18446744073709551616", 0, std::nullopt, "its length is unknown: \"ticks\" is 18446744073709551616" + whole},
      {"18446744073709551615", 0, 18446744073709551615u, ""},
      {"0", 0, 0u, ""},
      {"59925", 59925, 59925u, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks);
    put_json(folder, R"({"format":"velkor-replay","version":1,)" + (c.ticks.empty() ? "" : "\"ticks\":" + c.ticks + ",") +
                         R"("journal":[]})");
    const ReplayFile file = read_replay(folder);
    EXPECT_EQ(file.ticks, c.lenient);
    EXPECT_EQ(file.exact_ticks, c.exact);
    EXPECT_EQ(replay_check_refusal(file), c.refusal);
  }

  // Commands after the last tick are never played; those at it are (the end check runs them).
  ReplayFile file;
  file.exact_ticks = 100;
  for (const std::uint64_t tick : {50u, 100u, 101u, 150u}) file.commands.push_back(sim::cmd::Issued{tick, false, {}});
  EXPECT_EQ(replay_check_refusal(file), "2 of its 4 journal commands lie past its end at tick 100, the first at tick 101");
  file.commands.resize(3);
  EXPECT_EQ(replay_check_refusal(file), "1 of its 3 journal commands lies past its end at tick 100, the one at tick 101");
  file.commands.erase(file.commands.begin(), file.commands.begin() + 2);
  EXPECT_EQ(replay_check_refusal(file), "1 of its 1 journal command lies past its end at tick 100, the one at tick 101");
  file.commands.clear();
  EXPECT_EQ(replay_check_refusal(file), "");
}

// Every element of "checkpoints" that gives no checkpoint as written is left out and named for a
// check: none of them is compared, so none can be said to lie where the game took none.
TEST(ReplayFile, CheckpointsThatAreNoneAreLeftOutAndNamed) {
  const testing::TempDir tmp;
  const fs::path folder = small_replay(tmp / "R");
  put_json(folder, R"({"format":"velkor-replay","version":1,"checkpoints":[[1,"a","b"],[52416,"0123456789abcdef"],)"
                   R"([7],"x",[-5,"z"],[104832,7],[1.5,"y"]],"journal":[]})");
  const ReplayFile file = read_replay(folder);
  EXPECT_EQ(file.checkpoints, (std::vector<ReplayCheckpoint>{{52416, "0123456789abcdef"}}));
  const std::string whole = ", not a whole number from 0 to 18446744073709551615: left out";
  EXPECT_EQ(file.checkpoint_problems,
            (std::vector<std::string>{"checkpoints[0] is an array of 3, not a [tick, hash] pair: left out",
                                      "checkpoints[2] is an array of 1, not a [tick, hash] pair: left out",
                                      "checkpoints[3] is a string, not a [tick, hash] pair: left out",
                                      "checkpoints[4] has the tick -5" + whole,
                                      "checkpoints[5] has the hash 7, not a string: left out",
                                      "checkpoints[6] has the tick 1.5" + whole}));
}

// A checkpoint's tick is read as written over the whole range of a tick, 0 to 2^64 - 1, and
// anything else (out of range, negative, a fraction, a text) is refused with its reason; the
// switches of day and night read their ticks over the same range.
TEST(ReplayFile, CheckpointTicksAreReadOverTheWholeRangeOfATick) {
  const testing::TempDir tmp;
  const fs::path folder = small_replay(tmp / "R");
  const struct {
    std::string text;                    // the tick's JSON text
    std::optional<std::uint64_t> tick;  // none: refused
  } cases[] = {
      {"0", 0u},
      {"1", 1u},
      {"9223372036854775807", 9223372036854775807u},
      {"9223372036854775808", 9223372036854775808u},
      {"18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", std::nullopt},
      {"-1", std::nullopt},
      {"1.5", std::nullopt},
      {"\"7\"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    put_json(folder, R"({"format":"velkor-replay","version":1,"checkpoints":[[)" + c.text +
                         R"(,"0123456789abcdef"]],"day_night_changes":[[)" + c.text + R"(,true]],"journal":[]})");
    const ReplayFile file = read_replay(folder);
    if (c.tick) {
      EXPECT_EQ(file.checkpoints, (std::vector<ReplayCheckpoint>{{*c.tick, "0123456789abcdef"}}));
      EXPECT_EQ(file.checkpoint_problems, std::vector<std::string>{});
    } else {
      EXPECT_EQ(file.checkpoints, std::vector<ReplayCheckpoint>{});
      const std::string shown = c.text.starts_with('"') ? "a string" : c.text;
      EXPECT_EQ(file.checkpoint_problems,
                std::vector<std::string>{"checkpoints[0] has the tick " + shown +
                                         ", not a whole number from 0 to 18446744073709551615: left out"});
    }
    // The viewer's lenient reading of a switch: a tick that is none reads as 0.
    EXPECT_EQ(file.day_night_changes, (std::vector<DayNightChange>{{c.tick.value_or(0), true}}));
  }
}

TEST(ReplayFile, WriteReplacesTheFolderWhole) {
  const testing::TempDir tmp;
  const auto s = kit::new_game();
  kit::run(*s, 100);
  ReplayFile rec = capture_replay(*s);
  const fs::path folder = tmp / "R";

  {
    testing::LogCapture log;
    write_replay(rec, folder);
    EXPECT_EQ(log.count("replay written to " + folder.string() + ": 100 ticks, 0 commands"), 1u);
  }
  EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"R"});
  EXPECT_EQ(read_replay(folder).ticks, 100u);

  // Start files that cannot be written leave the previous recording as it was.
  const std::string before = sha(folder);
  ReplayFile broken = rec;
  broken.ticks = 5;
  broken.start.files.file(save::SaveFile::av).resize(10);
  EXPECT_TRUE(testing::matches_pattern(testing::error_text<ReplayError>([&] { write_replay(broken, folder); }),
                                       folder.string() + ": the start files cannot be written: {*}"));
  EXPECT_EQ(sha(folder), before);
  EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"R"});

  // A later recording of the same game replaces the folder.
  kit::run(*s, 50);
  write_replay(capture_replay(*s), folder);
  EXPECT_EQ(read_replay(folder).ticks, 150u);
  EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"R"});
}

// The syncs of the file layer counted through its seam, each made by the system; a process that
// sets `kill_at` ends by SIGKILL at that sync, before it is made.
struct Syncs {
  static inline int count = 0;
  static inline int kill_at = 0;
  Syncs() {
    count = 0;
    files::detail::sync_hook = [](int fd) {
      if (++count == kill_at) ::raise(SIGKILL);
      return ::fsync(fd) == 0 ? 0 : errno;
    };
  }
  Syncs(const Syncs&) = delete;
  Syncs& operator=(const Syncs&) = delete;
  ~Syncs() { files::detail::sync_hook = nullptr; }
};

// Two recordings of one game, the second later: the same START, another REPLAY.JSON.
std::pair<EncodedReplay, EncodedReplay> earlier_and_later() {
  const auto s = kit::new_game();
  kit::run(*s, 10);
  EncodedReplay earlier = encode_replay(capture_replay(*s));
  kit::run(*s, 30);
  return {std::move(earlier), encode_replay(capture_replay(*s))};
}

// A later write of a recording whose START is in place replaces REPLAY.JSON alone, with the sync
// of the file and of its folder, and leaves START and the folder itself as they are; a folder
// without its START (removed since) is written whole. The digest of START tells the same start
// files from others.
TEST(ReplayFile, LaterWriteWithItsStartInPlaceReplacesReplayJsonAlone) {
  const testing::TempDir tmp;
  const auto recordings = earlier_and_later();
  const EncodedReplay& earlier = recordings.first;
  const EncodedReplay& later = recordings.second;
  EXPECT_EQ(replay_start_digest(earlier), replay_start_digest(later));
  EncodedReplay other = earlier;
  other.start.files.back().bytes.push_back(0);
  EXPECT_NE(replay_start_digest(other), replay_start_digest(earlier));
  other = earlier;
  other.start.files.front().name = "av.dat";
  EXPECT_NE(replay_start_digest(other), replay_start_digest(earlier));

  const fs::path folder = tmp / "R";
  write_replay(earlier, folder);
  const auto identity = [](const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return std::pair(info.st_dev, info.st_ino);
  };
  const auto folder_id = identity(folder);
  const auto start_id = identity(folder / "START" / "AV.DAT");
  const std::string start_before = sha(folder / "START");
  {
    const Syncs syncs;
    write_replay(later, folder, ReplayStart::in_place);
    EXPECT_EQ(Syncs::count, 2);
  }
  EXPECT_EQ(read_replay(folder).ticks, 40u);
  EXPECT_EQ(identity(folder), folder_id);
  EXPECT_EQ(identity(folder / "START" / "AV.DAT"), start_id);
  EXPECT_EQ(sha(folder / "START"), start_before);
  EXPECT_EQ(entries(folder), (std::vector<std::string>{"REPLAY.JSON", "START"}));
  EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"R"});

  // A REPLAY.JSON that cannot be written whole leaves the one there.
  const fs::path before = tmp / "before.json";
  fs::copy_file(folder / kReplayFileName, before);
  EncodedReplay longer = later;
  longer.json.append(64 * 1024, ' ');
  const auto run = testing::run_with_write_stop(testing::WriteStop::file_size_limit, tmp.path(), 32 * 1024, [&] {
    const std::string error = testing::error_text<ReplayError>([&] { write_replay(longer, folder, ReplayStart::in_place); });
    if (error != folder.string() + ": REPLAY.JSON cannot be written: " +
                     testing::write_stop_reason(testing::WriteStop::file_size_limit)) {
      std::fprintf(stderr, "error: %s\n", error.c_str());
      throw std::runtime_error(error);
    }
  });
  ASSERT_TRUE(run.child.exited) << run.child.err;
  EXPECT_EQ(run.child.exit_code, 0) << run.child.err;
  EXPECT_EQ(testing::read_text(folder / kReplayFileName), testing::read_text(before));
  EXPECT_EQ(entries(folder), (std::vector<std::string>{"REPLAY.JSON", "START"}));

  // START gone: the folder is written whole.
  fs::remove_all(folder / "START");
  write_replay(earlier, folder, ReplayStart::in_place);
  EXPECT_EQ(read_replay(folder).ticks, 10u);
  EXPECT_EQ(sha(folder / "START"), start_before);
  EXPECT_NE(identity(folder), folder_id);
}

// A recording's write killed at any of its syncs (the file written and not yet renamed, renamed
// and its folder not synced, the staging folder swapped in and the parent not synced) leaves the
// previous recording or the new one, each whole; what the killed writer left goes with the sweep
// at start.
TEST(ReplayFile, WriteKilledAtEachStepLeavesTheOldRecordingOrTheNewWhole) {
  const auto recordings = earlier_and_later();
  const EncodedReplay& earlier = recordings.first;
  const EncodedReplay& later = recordings.second;
  for (const ReplayStart start : {ReplayStart::write, ReplayStart::in_place}) {
    SCOPED_TRACE(start == ReplayStart::write ? "whole" : "in place");
    bool old_seen = false;
    bool new_seen = false;
    for (int kill_at = 1;; ++kill_at) {
      SCOPED_TRACE(kill_at);
      const testing::TempDir tmp;
      const fs::path dir = tmp / "replays";
      const fs::path folder = dir / "GAME-1";
      write_replay(earlier, folder);
      const std::string start_files = sha(folder / "START");
      const testing::ChildResult child = testing::run_in_child([&] {
        const Syncs syncs;
        Syncs::kill_at = kill_at;
        write_replay(later, folder, start);
      });
      ASSERT_FALSE(child.timed_out);
      ASSERT_TRUE(child.exited || child.signal == SIGKILL) << child.err;
      sweep_replay_leftovers(dir);
      EXPECT_EQ(entries(dir), std::vector<std::string>{"GAME-1"});
      EXPECT_EQ(entries(folder), (std::vector<std::string>{"REPLAY.JSON", "START"}));
      EXPECT_EQ(sha(folder / "START"), start_files);
      const std::uint64_t ticks = read_replay(folder).ticks;
      EXPECT_TRUE(ticks == 10 || ticks == 40) << ticks;
      (ticks == 10 ? old_seen : new_seen) = true;
      if (child.exited) {
        EXPECT_EQ(child.exit_code, 0) << child.err;
        EXPECT_EQ(ticks, 40u);
        break;
      }
      ASSERT_LT(kill_at, 100) << "the write never ends";
    }
    EXPECT_TRUE(old_seen);
    EXPECT_TRUE(new_seen);
  }
}

// A crash in the middle of a recording leaves its hidden staging folders behind, and the next
// game records under another name. The next write of a replay removes what stopped writes of that
// replay left (an earlier release's "<name>.tmp" among them); the sweep at start removes those of
// every replay and gives back a previous recording that was moved aside and never replaced.
// Those of a process that still runs stay, and so does everything else of the player's: folders
// named "*.tmp" or "*.old" of no replay being written among them.
TEST(ReplayFile, LeftoversOfEndedWritesGoWithTheWriteAndTheSweep) {
  const testing::TempDir tmp;
  const fs::path dir = tmp / "replays";
  const auto s = kit::new_game();
  kit::run(*s, 10);
  const ReplayFile rec = capture_replay(*s);
  write_replay(rec, dir / "A-1");
  // No process has this number (above any pid limit); the parent of the tests runs.
  const std::string ended = "-999999999-0";
  const std::string running = "-" + std::to_string(::getppid()) + "-0";
  fs::create_directories(dir / (".B-2.new" + ended) / "START");
  fs::copy(dir / "A-1", dir / (".C-3.old" + ended), fs::copy_options::recursive);  // C-3 itself is gone
  fs::copy(dir / "A-1", dir / "D-4", fs::copy_options::recursive);
  fs::copy(dir / "A-1", dir / (".D-4.old" + ended), fs::copy_options::recursive);  // D-4 is in place
  fs::create_directories(dir / (".E-5.new" + running) / "START");
  fs::copy(dir / "A-1", dir / (".F-6.old" + running), fs::copy_options::recursive);
  fs::create_directories(tmp / "elsewhere");
  fs::create_directory_symlink(tmp / "elsewhere", dir / (".H-8.new" + ended));  // removed, never followed
  fs::create_directories(dir / (".G-7.new" + ended) / "START");
  fs::create_directories(dir / "G-7.tmp" / "START");  // an earlier release's staging folder of G-7
  // The player's own folders: notes, a backup copy of a recording.
  fs::create_directories(dir / "notes.tmp");
  testing::write_file(dir / "notes.tmp" / "todo.txt", {'x'});
  fs::copy(dir / "A-1", dir / "A-1.old", fs::copy_options::recursive);
  fs::copy(dir / "A-1", dir / "keep.old", fs::copy_options::recursive);
  fs::copy(dir / "A-1", dir / "G-7.old", fs::copy_options::recursive);
  fs::create_directories(dir / ".hidden.new-files");
  const std::vector<std::string> others = {".B-2.new" + ended, ".C-3.old" + ended, ".D-4.old" + ended,
                                           ".E-5.new" + running, ".F-6.old" + running, ".H-8.new" + ended,
                                           ".hidden.new-files", "A-1", "A-1.old", "D-4", "G-7.old", "keep.old",
                                           "notes.tmp"};

  const testing::LogSetting levels("app=info", log::Level::info);
  testing::LogCapture log;
  write_replay(rec, dir / "G-7");
  std::vector<std::string> want = others;
  want.push_back("G-7");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(entries(dir), want);
  for (const fs::path& gone : {dir / (".G-7.new" + ended), dir / "G-7.tmp"}) {
    EXPECT_EQ(log.count("replays: removed " + gone.string() + ", left by an interrupted write"), 1u);
  }

  sweep_replay_leftovers(dir);
  EXPECT_EQ(entries(dir), (std::vector<std::string>{".E-5.new" + running, ".F-6.old" + running, ".hidden.new-files",
                                                    "A-1", "A-1.old", "C-3", "D-4", "G-7", "G-7.old", "keep.old",
                                                    "notes.tmp"}));
  EXPECT_EQ(read_replay(dir / "C-3").ticks, 10u);
  EXPECT_TRUE(fs::exists(dir / "D-4" / "REPLAY.JSON"));
  EXPECT_EQ(read_replay(dir / "G-7.old").ticks, 10u);
  EXPECT_EQ(read_replay(dir / "keep.old").ticks, 10u);
  EXPECT_EQ(testing::read_text(dir / "notes.tmp" / "todo.txt"), "x");
  EXPECT_TRUE(fs::is_directory(tmp / "elsewhere"));
  EXPECT_EQ(log.count("replays: removed "), 5u);
  EXPECT_EQ(log.count("replay " + (dir / "C-3").string() + ": an interrupted write was undone"), 1u);
  // The list shows neither staging folders nor the names that earlier releases staged under.
  EXPECT_EQ(list_replays(dir).size(), 4u);
}

// An earlier release wrote "<R>.tmp" whole, removed R and renamed the folder to R: stopped in
// between, the recording is there only as "<R>.tmp", which the list leaves out. The start sweep
// puts a whole one in place as R and removes one beside its recording; one that is no whole
// recording (and the player's own "*.tmp" folders) stays as it is.
TEST(ReplayFile, SweepPutsAnEarlierReleasesWholeTmpInPlace) {
  const testing::TempDir tmp;
  const fs::path dir = tmp / "replays";
  const auto s = kit::new_game();
  kit::run(*s, 10);
  const ReplayFile rec = capture_replay(*s);
  write_replay(rec, dir / "A-1.tmp");  // only whole: R removed, the rename not done
  write_replay(rec, dir / "B-2");
  write_replay(rec, dir / "B-2.tmp");  // beside its recording
  write_replay(rec, dir / "C-3.tmp");
  fs::remove(dir / "C-3.tmp" / "REPLAY.JSON");  // stopped before it was whole
  fs::create_directories(dir / "notes.tmp");
  EXPECT_EQ(list_replays(dir).size(), 1u);
  sweep_replay_leftovers(dir);
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"A-1", "B-2", "C-3.tmp", "notes.tmp"}));
  EXPECT_EQ(read_replay(dir / "A-1").ticks, 10u);
  EXPECT_EQ(list_replays(dir).size(), 2u);
}

// The start files of a recording are read as the game's files: one that is there but no regular
// file, a link among them, or a link in the place of the START folder, refuses the replay with
// what it is.
TEST(ReplayFile, StartFileThatIsNoRegularFileRefusesTheReplay) {
  const testing::TempDir tmp;
  const auto s = kit::new_game();
  kit::run(*s, 10);
  const ReplayFile rec = capture_replay(*s);
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
    std::string said;
  };
  const std::vector<Case> cases{
      {"fifo", [](const fs::path& r) { fs::remove(r / "START/MR.DAT"); ASSERT_EQ(::mkfifo((r / "START/MR.DAT").c_str(), 0600), 0); },
       "MR.DAT: a FIFO, not a regular file"},
      {"link", [](const fs::path& r) { fs::rename(r / "START/MR.DAT", r / "MR.DAT"); fs::create_symlink("../MR.DAT", r / "START/MR.DAT"); },
       "MR.DAT: a symbolic link"},
      {"linked folder", [](const fs::path& r) { fs::rename(r / "START", r / "S"); fs::create_directory_symlink("S", r / "START"); },
       "START: a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = tmp / c.name;
    write_replay(rec, folder);
    c.make(folder);
    try {
      (void)read_replay(folder);
      ADD_FAILURE() << "read";
    } catch (const ReplayError& e) {
      EXPECT_NE(std::string(e.what()).find(folder.string() + ": the start files cannot be read: " + c.said),
                std::string::npos)
          << e.what();
    }
  }
}

// The switches of day and night and the mods of the game are kept with the recording; a
// recording made before they were kept reads without them.
TEST(ReplayFile, DayNightSwitchesAndModsRoundTrip) {
  const testing::TempDir tmp;
  ReplayFile rec;
  {
    const auto s = kit::new_game();
    kit::run(*s, 10);
    s->set_day_night(!s->day_night());
    s->set_day_night(s->day_night());  // no change: nothing kept
    kit::run(*s, 5);
    s->set_day_night(!s->day_night());
    rec = capture_replay(*s);
  }
  ASSERT_EQ(rec.day_night_changes.size(), 2u);
  EXPECT_EQ(rec.day_night_changes[0].tick, 10u);
  EXPECT_EQ(rec.day_night_changes[1].tick, 15u);
  EXPECT_NE(rec.day_night_changes[0].on, rec.day_night_changes[1].on);
  ASSERT_TRUE(rec.mods.has_value());
  EXPECT_TRUE(rec.mods->empty());
  rec.mods = std::vector<ReplayMod>{{"bahn", "1.2.0", "sha256:" + std::string(64, 'a')}, {"stadt", "0.1.0", ""}};
  write_replay(rec, tmp / "R");
  const ReplayFile back = read_replay(tmp / "R");
  EXPECT_EQ(back.day_night_changes, rec.day_night_changes);
  EXPECT_EQ(back.mods, rec.mods);
  EXPECT_EQ(jq(".mods | map(.package // \"-\") | join(\" \")", tmp / "R" / "REPLAY.JSON"),
            "sha256:" + std::string(64, 'a') + " -\n");

  // Without the members: no switches, no list of mods.
  std::string json = testing::read_text(tmp / "R" / "REPLAY.JSON");
  save::Json root = save::Json::parse(json);
  ASSERT_TRUE(root.erase("mods"));
  ASSERT_TRUE(root.erase("day_night_changes"));
  put_json(tmp / "R", root.dump(false));
  const ReplayFile old = read_replay(tmp / "R");
  EXPECT_TRUE(old.day_night_changes.empty());
  EXPECT_FALSE(old.mods.has_value());
}

// A replay folder's name keeps the game name's ASCII letters in their case and its digits, and
// makes every other byte "_"; the game's letters (Ä, Ö, Ü and ß on the codes of f, g, h and i)
// are spelt as the editor's folders spell them: "STRASSE", never the code page's "STRAiE".
TEST(ReplayFile, FolderNameKeepsLettersAndDigitsAndSpellsTheGamesLetters) {
  const struct {
    std::string game_name;
    std::string folder;
  } cases[] = {
      {"STRA\x69" "E", "STRASSE-20260102030405"},
      {"M\x68NCHEN \x66\x67", "MUENCHEN_AEOE-20260102030405"},
      {"NEW YORK 2", "NEW_YORK_2-20260102030405"},
      {"Neu Stadt", "Neu_Stadt-20260102030405"},
      {"my map", "my_map-20260102030405"},
      {"\x62" "A" "\x6A", "bAj-20260102030405"},
      {"A-B.\x80\xff", "A_B___-20260102030405"},
      {"", "game-20260102030405"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.game_name);
    EXPECT_EQ(replay_folder_name(c.game_name, "2026-01-02T03:04:05Z"), c.folder);
  }
}

// A game's replay folder is made new: a name that is taken by anything gets the next number.
TEST(ReplayFile, ClaimedFolderIsANewOne) {
  const testing::TempDir tmp;
  const fs::path dir = tmp / "replays";
  EXPECT_EQ(claim_replay_folder(dir, "G-1"), dir / "G-1");
  EXPECT_EQ(claim_replay_folder(dir, "G-1"), dir / "G-1-2");
  testing::write_file(dir / "G-1-3", {1});
  fs::create_directory_symlink(tmp / "nowhere", dir / "G-1-4");
  EXPECT_EQ(claim_replay_folder(dir, "G-1"), dir / "G-1-5");
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"G-1", "G-1-2", "G-1-3", "G-1-4", "G-1-5"}));
  EXPECT_TRUE(fs::is_empty(dir / "G-1-5"));
  EXPECT_FALSE(fs::exists(tmp / "nowhere"));

  testing::write_file(tmp / "file", {1});
  const std::string refused = testing::error_text<ReplayError>([&] { claim_replay_folder(tmp / "file", "G"); });
  EXPECT_TRUE(testing::matches_pattern(refused, (tmp / "file").string() + " cannot be made: {*}")) << refused;
}

TEST(ReplayList, NewestNameFirstWithoutBrokenOrUnfinishedFolders) {
  const testing::TempDir tmp;
  const fs::path dir = tmp / "replays";
  EXPECT_TRUE(list_replays(dir).empty());
  EXPECT_FALSE(has_replays(dir));
  fs::create_directories(dir / "EMPTY");
  testing::write_file(dir / "plain", {1});
  EXPECT_TRUE(list_replays(dir).empty());
  EXPECT_FALSE(has_replays(dir));

  const auto s = kit::new_game();
  kit::run(*s, 10);
  write_replay(capture_replay(*s), dir / "B-1");
  for (const std::string name : {"A-1", "C-1", "D-1", "E-1.tmp", "F-1.old"}) {
    fs::copy(dir / "B-1", dir / name, fs::copy_options::recursive);
  }
  put_json(dir / "D-1", "{");
  // Links in the user's folder are not followed: a linked replay folder is no replay.
  fs::create_directory_symlink(dir / "B-1", dir / "Z-link");
  testing::LogCapture log;
  const std::vector<ReplayInfo> list = list_replays(dir);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].folder, dir / "C-1");
  EXPECT_EQ(list[1].folder, dir / "B-1");
  EXPECT_EQ(list[2].folder, dir / "A-1");
  EXPECT_EQ(list[0].ticks, 10u);
  EXPECT_EQ(list[0].map_name, formats::game_text_to_utf8(s->name()));
  EXPECT_EQ(list[0].end_year, s->state().year);
  EXPECT_EQ(log.count("replay " + (dir / "D-1").string() + " left out of the list: "), 1u);
  EXPECT_EQ(log.count("left out of the list"), 1u);
  EXPECT_TRUE(has_replays(dir));
}

}  // namespace
}  // namespace vlk::app

// Whole runs of the game program on imported data, in the build whose built-in de-cd manifest is
// the synthetic CD edition's (scripts/test.sh, build-synthetic/): the data folder D is what
// `velkor --import` makes of the synthetic CD image; every run is headless unless it goes through
// the X server script.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <vlk/content/fixtures.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "../velkor_run.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::app::shell_test::run_velkor;
using vlk::app::shell_test::VelkorRun;
using vlk::testing::shell_quote;

class SyntheticRuns : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!vlk::testing::have_tool("xorriso") || !vlk::testing::have_tool("sox")) return;
    dir_ = std::make_unique<vlk::testing::TempDir>();
    const auto cd = vlk::content::fixtures::make_synthetic_cd(*dir_ / "kit");
    const auto run = run_velkor({"--import", cd.iso.string(), "--data", data().string(), "--no-audio", "--headless"},
                                dir_->path());
    imported_ = run.exit_code == 0;
    if (!imported_) ADD_FAILURE() << run.out << run.err;
  }
  static void TearDownTestSuite() { dir_.reset(); }

  void SetUp() override {
    vlk::testing::require_tools({"xorriso", "sox"});
    ASSERT_TRUE(imported_);
  }

  static fs::path data() { return *dir_ / "D"; }
  static fs::path work() { return dir_->path(); }

  // A headless run on D with the user folder `user` below the work folder and these options.
  static VelkorRun velkor(const std::vector<std::string>& options, const std::string& user = "U") {
    std::vector<std::string> args{"--headless", "--data", data().string(), "--user-dir", (work() / user).string(),
                                  "--no-intro", "--skip-registration", "--log-level", "info"};
    args.insert(args.end(), options.begin(), options.end());
    return run_velkor(args, work());
  }

  static std::string tool(const std::string& command) { return vlk::testing::sh(command); }

  static inline std::unique_ptr<vlk::testing::TempDir> dir_;
  static inline bool imported_ = false;
};

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

TEST_F(SyntheticRuns, OneFrameStopsAndFivePressTheBankAfterTheThird) {
  const VelkorRun one = velkor({"--frames", "1", "--press", "bank"});
  ASSERT_EQ(one.exit_code, 0) << one.err;
  EXPECT_EQ(count(one.err, "stopping after 1 frames (--frames)"), 1u) << one.err;
  EXPECT_EQ(count(one.err, "press 0x8e"), 0u);

  const VelkorRun five = velkor({"--frames", "5", "--press", "bank", "--new-game", "7"});
  ASSERT_EQ(five.exit_code, 0) << five.err;
  const std::size_t press = five.err.find("press 0x8e");
  ASSERT_NE(press, std::string::npos) << five.err;
  EXPECT_EQ(count(five.err, "press 0x8e"), 1u);
  EXPECT_LT(press, five.err.find("stopping after 5 frames (--frames)"));
}

TEST_F(SyntheticRuns, ClassicShotsOfTwoRunsAreTheSameOpaquePictures) {
  vlk::testing::require_tools({"identify"});
  std::vector<std::string> canvas;
  std::vector<std::string> window;
  for (int run = 0; run < 2; ++run) {
    const std::string a = (work() / ("a" + std::to_string(run) + ".png")).string();
    const std::string w = (work() / ("w" + std::to_string(run) + ".png")).string();
    const VelkorRun r = velkor({"--classic", "--new-game", "1", "--frames", "60", "--window", "1280x960", "--shot", a,
                                "--window-shot", w},
                               "classic" + std::to_string(run));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    canvas.push_back(a);
    window.push_back(w);
  }
  EXPECT_EQ(vlk::testing::run("cmp " + shell_quote(canvas[0]) + " " + shell_quote(canvas[1])).exit_code, 0);
  EXPECT_EQ(vlk::testing::run("cmp " + shell_quote(window[0]) + " " + shell_quote(window[1])).exit_code, 0);
  // ImageMagick spells the flag "True" or "true" depending on its release.
  const auto opaque_size = [](const std::string& file) {
    std::string answer = tool("identify -format '%[opaque] %w %h' " + shell_quote(file));
    for (char& c : answer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return answer;
  };
  EXPECT_EQ(opaque_size(canvas[0]), "true 640 480");
  EXPECT_EQ(opaque_size(window[0]), "true 1280 960");
}

TEST_F(SyntheticRuns, UnknownMapEndsWithOneAndASavedSlotIsWritten) {
  const VelkorRun unknown = velkor({"--new-game", "zzz", "--frames", "3"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_EQ(count(unknown.err, "velkor: --new-game zzz: no such map in the data folder"), 1u) << unknown.err;

  const VelkorRun saved = velkor({"--new-game", "7", "--frames", "3", "--save-slot", "1"}, "saver");
  ASSERT_EQ(saved.exit_code, 0) << saved.err;
  std::vector<fs::path> slots;
  for (const auto& e : fs::directory_iterator(work() / "saver" / "saves")) slots.push_back(e.path());
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_TRUE(fs::is_regular_file(slots[0] / "AV.DAT")) << slots[0];
  const auto info = vlk::testing::run(
      shell_quote((vlk::app::shell_test::velkor_program().parent_path() / "velkor-cli").string()) + " save info " +
      shell_quote(slots[0].string()) + " 2>/dev/null");
  EXPECT_EQ(info.exit_code, 0) << info.out;
}

TEST_F(SyntheticRuns, BenchReportHasItsRowsInOrder) {
  const VelkorRun bench = velkor({"--bench-frames", "100", "--window", "1280x960", "--zoom", "2"});
  ASSERT_EQ(bench.exit_code, 0) << bench.err;
  const std::string& out = bench.out;
  EXPECT_TRUE(out.starts_with("bench: 100 frames, canvas ")) << out;
  std::size_t at = out.find("part         avg ms    p95 ms    max ms\n");
  ASSERT_NE(at, std::string::npos) << out;
  for (const std::string part : {"sim", "map", "ui", "convert", "present", "total"}) {
    const std::size_t row = out.find("\n" + part + " ", at);
    ASSERT_NE(row, std::string::npos) << part;
    at = row + 1;
    double avg = 0;
    double p95 = 0;
    double max = 0;
    char name[16] = {};
    ASSERT_EQ(std::sscanf(out.c_str() + at, "%15s %lf %lf %lf", name, &avg, &p95, &max), 4) << part;
    EXPECT_LE(avg, max) << part;
    EXPECT_LE(p95, max) << part;
  }
  EXPECT_TRUE(out.ends_with("HD layers: map off, pictures off, 0 canvas pixels from layers\n")) << out;
}

// A game script timed with --bench-frames ends the run with its last step, before the frame cap:
// exit 0 when every step passed, and the report of the frames it ran.
TEST_F(SyntheticRuns, BenchFramesBeyondTheScriptEndWithTheScriptsResult) {
  const fs::path script = work() / "short.jsonl";
  const std::string steps = "{\"do\":\"frames\",\"n\":3}\n{\"do\":\"expect\",\"screen\":\"title\"}\n";
  vlk::testing::write_file(script, std::vector<std::uint8_t>(steps.begin(), steps.end()));
  const VelkorRun run = velkor({"--game-script", script.string(), "--bench-frames", "50"}, "bench-script");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("short.jsonl: all 2 steps ran"), std::string::npos) << run.err;
  EXPECT_TRUE(run.out.starts_with("bench: 3 frames, ")) << run.out;
}

// The first steps of a new game on MAP07: the greeting and the news page closed, top speed.
const std::string kOpening =
    "{\"do\":\"frames\",\"n\":3}\n{\"do\":\"key\",\"name\":\"enter\"}\n{\"do\":\"frames\",\"n\":2}\n"
    "{\"do\":\"key\",\"name\":\"enter\"}\n{\"do\":\"frames\",\"n\":2}\n{\"do\":\"speed\",\"value\":80}\n";

// REPLAY.JSON of the last recording (in name order) in the user folder's replays folder.
fs::path last_replay_json(const fs::path& user) {
  std::string name;
  for (const auto& e : fs::directory_iterator(user / "replays")) name = std::max(name, e.path().filename().string());
  return user / "replays" / name / "REPLAY.JSON";
}

// The ticks of the one replay in the user folder's replays folder; 0 when there is none or more.
std::uint64_t replay_ticks(const fs::path& user) {
  std::vector<fs::path> folders;
  if (fs::is_directory(user / "replays")) {
    for (const auto& e : fs::directory_iterator(user / "replays")) folders.push_back(e.path());
  }
  if (folders.size() != 1 || !fs::exists(folders[0] / "REPLAY.JSON")) return 0;
  const std::string ticks = vlk::testing::sh("jq -r .ticks " + shell_quote((folders[0] / "REPLAY.JSON").string()));
  return std::stoull(ticks.empty() ? std::string("0") : ticks);
}

// The ticks of each "replay written" line of a log, in order.
std::vector<std::uint64_t> replay_writes(const std::string& log) {
  std::vector<std::uint64_t> ticks;
  const std::string line = "replay written to ";
  for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + line.size())) {
    const std::size_t colon = log.find(": ", at);
    if (colon == std::string::npos) break;
    ticks.push_back(std::strtoull(log.c_str() + colon + 2, nullptr, 10));
  }
  return ticks;
}

// A game that ends with its script keeps its replay up to the last tick, beyond the last save.
TEST_F(SyntheticRuns, EndOfAGameScriptRecordsTheReplay) {
  vlk::testing::require_tools({"jq"});
  const fs::path user = work() / "script-end";
  fs::create_directories(user);
  const std::string script = kOpening + "{\"do\":\"frames\",\"n\":20}\n{\"do\":\"save\",\"slot\":1}\n"
                                        "{\"do\":\"frames\",\"n\":60}\n";
  vlk::testing::write_file(user / "end.jsonl", std::vector<std::uint8_t>(script.begin(), script.end()));
  const VelkorRun run = velkor({"--new-game", "7", "--game-script", (user / "end.jsonl").string()}, "script-end");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The ticks the game ended at, as the end's log line gives them.
  const std::string end_line = "): end: '";
  const std::size_t end_at = run.err.rfind(end_line);
  ASSERT_NE(end_at, std::string::npos) << run.err;
  const std::size_t ticks_at = run.err.find(" ticks", end_at);
  ASSERT_NE(ticks_at, std::string::npos) << run.err;
  const std::size_t number_at = run.err.rfind(' ', ticks_at - 1) + 1;
  const std::uint64_t end_ticks = std::strtoull(run.err.c_str() + number_at, nullptr, 10);
  ASSERT_GT(end_ticks, 0u);
  // The save's recording is written after it, unless the writer had not begun it when the end's
  // recording was given, which then takes its place: either way the last one holds the last tick.
  const std::vector<std::uint64_t> writes = replay_writes(run.err);
  ASSERT_FALSE(writes.empty()) << run.err;
  ASSERT_LE(writes.size(), 2u) << "more than the save's and the end's: " << run.err;
  if (writes.size() == 2) {
    EXPECT_GT(writes[0], 0u);
    EXPECT_LT(writes[0], writes[1]);
  }
  EXPECT_EQ(writes.back(), end_ticks) << run.err;
  EXPECT_EQ(replay_ticks(user), end_ticks);
}

// A quick save given in the last frames of a game script is written by the writer thread while
// the run ends: the program waits for it, so the quick slot is whole, its outcome is logged, and
// a save step's slot is on the disk before the next step loads it.
TEST_F(SyntheticRuns, SavesGivenAtTheScriptsEndAreWrittenBeforeTheProgramEnds) {
  const fs::path user = work() / "quit-save";
  fs::create_directories(user);
  // Messages off, so that no message box holds the quick-save key; a click closes the opening
  // newspaper.
  const std::string settings = R"({"messages":false})";
  vlk::testing::write_file(user / "velkor.json", std::vector<std::uint8_t>(settings.begin(), settings.end()));
  const std::string script =
      "{\"do\":\"frames\",\"n\":3}\n{\"do\":\"click\",\"x\":400,\"y\":300}\n{\"do\":\"frames\",\"n\":4}\n"
      "{\"do\":\"speed\",\"value\":80}\n{\"do\":\"save\",\"slot\":2}\n{\"do\":\"load\",\"slot\":2}\n"
      "{\"do\":\"frames\",\"n\":5}\n{\"do\":\"key\",\"name\":\"f5\"}\n";
  vlk::testing::write_file(user / "quit.jsonl", std::vector<std::uint8_t>(script.begin(), script.end()));
  const VelkorRun run = velkor({"--new-game", "7", "--game-script", (user / "quit.jsonl").string()}, "quit-save");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(count(run.err, "quick save written"), 1u) << run.err;
  EXPECT_EQ(count(run.err, "all 8 steps ran"), 1u) << run.err;
  for (const auto& e : fs::directory_iterator(user / "saves")) {
    EXPECT_NE(e.path().filename().string().front(), '.') << "left half-written: " << e.path();
  }
  for (const std::string slot : {"SAV02", "QUICK"}) {
    const auto info = vlk::testing::run(
        shell_quote((vlk::app::shell_test::velkor_program().parent_path() / "velkor-cli").string()) + " save info " +
        shell_quote((user / "saves" / slot).string()) + " 2>&1");
    EXPECT_EQ(info.exit_code, 0) << slot << ": " << info.out;
  }
  EXPECT_TRUE(fs::is_regular_file(user / "saves" / "QUICK" / "SLOT.JSON"));
  EXPECT_TRUE(fs::is_regular_file(user / "saves" / "QUICK" / "THUMB.PNG"));
}

// The frame count in "headless playback ended at the replay's end: ... (N frames)"; 0 when the
// line is missing.
std::uint64_t check_frames(const std::string& log) {
  const std::size_t at = log.find("headless playback ended at the replay's end: ");
  if (at == std::string::npos) return 0;
  const std::size_t open = log.find('(', at);
  return open == std::string::npos ? 0 : std::strtoull(log.c_str() + open + 1, nullptr, 10);
}

// A headless playback without --frames checks a recording of a game's first two weeks and a day,
// which opens on the newspaper the player closed: the news is not shown again, the whole recording
// runs at the simulation's speed (at least 64 ticks a frame, where a viewer plays a tick or two)
// and the run ends at the replay's end with 0, also with the checkpoints listed in reverse. A
// recording whose first weekly checkpoint, a second checkpoint of that tick or whose final hash is
// not the game's ends with 1, naming the tick on standard error (120 s hang guards).
TEST_F(SyntheticRuns, HeadlessReplayChecksTheWholeRecording) {
  vlk::testing::require_tools({"jq"});
  const fs::path user = work() / "replay-end";
  fs::create_directories(user);
  // No messages: a message box would hold the date still.
  const std::string settings = R"({"messages":false})";
  vlk::testing::write_file(user / "velkor.json", std::vector<std::uint8_t>(settings.begin(), settings.end()));
  const std::string script = kOpening + "{\"do\":\"wait_days\",\"n\":15}\n";
  vlk::testing::write_file(user / "days.jsonl", std::vector<std::uint8_t>(script.begin(), script.end()));
  const VelkorRun recorded = velkor({"--new-game", "7", "--game-script", (user / "days.jsonl").string()}, "replay-end");
  ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
  const std::uint64_t ticks = replay_ticks(user);
  ASSERT_GT(ticks, 0u) << recorded.err;
  const fs::path json = last_replay_json(user);
  const std::string name = json.parent_path().filename().string();
  const std::string original = vlk::testing::read_text(json);
  std::string checkpoint = tool("jq -r '.checkpoints[0][0]' " + shell_quote(json.string()));
  while (!checkpoint.empty() && std::isspace(static_cast<unsigned char>(checkpoint.back())) != 0) checkpoint.pop_back();
  ASSERT_FALSE(checkpoint.empty() || checkpoint == "null") << "a recording of more than a week has a checkpoint";
  ASSERT_EQ(tool("jq -r '.checkpoints | length' " + shell_quote(json.string())), "2\n");

  std::vector<std::string> args{"--headless",          "--data",      data().string(), "--user-dir", user.string(),
                                "--skip-registration", "--log-level", "info",          "--replay",   name};
  const VelkorRun played = run_velkor(args, work(), {}, {0, 120});
  ASSERT_EQ(played.exit_code, 0) << played.err;
  EXPECT_EQ(count(played.err, "headless playback ended at the replay's end: tick " + std::to_string(ticks) + " of " +
                                  std::to_string(ticks)),
            1u)
      << played.err;
  EXPECT_EQ(count(played.err, "headless replay check: 3 state hashes compared with the recording"), 1u)
      << "the weeks' checkpoints and the final hash: " << played.err;
  const std::uint64_t frames = check_frames(played.err);
  EXPECT_GE(frames, 1u);
  EXPECT_LE(frames, ticks / 64 + 1) << played.err;

  // The checkpoints in reverse order are compared in the order of their ticks.
  const std::string reversed = tool("jq -c '.checkpoints |= reverse' " + shell_quote(json.string()));
  vlk::testing::write_file(json, std::vector<std::uint8_t>(reversed.begin(), reversed.end()));
  const VelkorRun backwards = run_velkor(args, work(), {}, {0, 120});
  EXPECT_EQ(backwards.exit_code, 0) << backwards.err;
  EXPECT_EQ(count(backwards.err, "headless replay check: 3 state hashes compared with the recording"), 1u)
      << backwards.err;
  EXPECT_EQ(count(backwards.err, "not compared"), 0u) << backwards.err;

  const auto desync = [&](const std::string& filter, const std::string& tick, const std::string& what) {
    SCOPED_TRACE(filter);
    vlk::testing::write_file(json, std::vector<std::uint8_t>(original.begin(), original.end()));
    const std::string changed = tool("jq -c " + shell_quote(filter) + " " + shell_quote(json.string()));
    vlk::testing::write_file(json, std::vector<std::uint8_t>(changed.begin(), changed.end()));
    const VelkorRun desynced = run_velkor(args, work(), {}, {0, 120});
    EXPECT_EQ(desynced.exit_code, 1) << desynced.err;
    EXPECT_EQ(count(desynced.err, "velkor: the replay desynced at tick " + tick + " (" + what +
                                      " differs from the recording)"),
              1u)
        << desynced.err;
    EXPECT_EQ(count(desynced.err, "headless playback ended at the replay's end"), 0u);
  };
  desync(".checkpoints[0][1] = \"0000000000000000\"", checkpoint, "a checkpoint hash");
  // A second checkpoint of the same tick is compared too, after the true one.
  desync(".checkpoints += [[.checkpoints[0][0], \"ffffffffffffffff\"]]", checkpoint, "a checkpoint hash");
  desync(".final_hash = \"0000\"", std::to_string(ticks), "the final state hash");
}

// The check says what it checked. A recording whose "ticks" is no length to check against, or
// whose journal goes on past it, is refused before it plays; one that has no hash left to compare
// fails at its end, naming the checkpoints it passed by; one that goes on past the game's end (a
// takeover) is named as that, not as a desync; one of 0 ticks still compares its final hash
// (120 s hang guards).
TEST_F(SyntheticRuns, HeadlessReplayCheckFailsWhereItChecksNothing) {
  vlk::testing::require_tools({"jq"});
  const fs::path user = work() / "replay-check";
  fs::create_directories(user);
  const std::string settings = R"({"messages":false})";
  vlk::testing::write_file(user / "velkor.json", std::vector<std::uint8_t>(settings.begin(), settings.end()));
  // A rail line built in the first hour gives the journal a command.
  const std::string script =
      "{\"do\":\"frames\",\"n\":3}\n{\"do\":\"key\",\"name\":\"enter\"}\n{\"do\":\"frames\",\"n\":2}\n"
      "{\"do\":\"key\",\"name\":\"enter\"}\n{\"do\":\"frames\",\"n\":2}\n"
      "{\"do\":\"open_window\",\"name\":\"tool_rail\"}\n"
      "{\"do\":\"drag_cells\",\"cell_x\":26,\"cell_y\":35,\"to_cell_x\":26,\"to_cell_y\":41,\"level\":3}\n"
      "{\"do\":\"key\",\"name\":\"escape\"}\n{\"do\":\"frames\",\"n\":2}\n{\"do\":\"speed\",\"value\":80}\n"
      "{\"do\":\"wait_days\",\"n\":8}\n";
  vlk::testing::write_file(user / "rail.jsonl", std::vector<std::uint8_t>(script.begin(), script.end()));
  const VelkorRun recorded = velkor({"--new-game", "7", "--game-script", (user / "rail.jsonl").string()}, "replay-check");
  ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
  const std::uint64_t ticks = replay_ticks(user);
  ASSERT_GT(ticks, 0u) << recorded.err;
  const fs::path json = last_replay_json(user);
  const std::string name = json.parent_path().filename().string();
  const std::string original = vlk::testing::read_text(json);
  const auto number = [&](const std::string& filter) {
    const std::string text = tool("jq -r " + shell_quote(filter) + " " + shell_quote(json.string()));
    return std::strtoull(text.c_str(), nullptr, 10);
  };
  ASSERT_EQ(number(".journal | length"), 1u) << "the rail line is the journal's one command";
  const std::uint64_t command = number(".journal[0].tick");
  ASSERT_GT(command, 1u);
  const std::string ticks_member = "\"ticks\":" + std::to_string(ticks) + ",";
  ASSERT_NE(original.find(ticks_member), std::string::npos);

  struct Case {
    std::string filter;  // a jq filter, or "ticks=" and the member's new text, put in as written
    std::string said;    // the line on standard error, after "velkor: "
    std::vector<std::string> logged;
  };
  const std::string opened = "--replay " + name + ": replay " + (user / "replays" / name).string() +
                             " cannot be opened: the recording cannot be checked: ";
  const std::string whole = ", not a whole number from 0 to 18446744073709551615";
  const std::string nothing = "the replay check compared no state hash: the recording has no final hash and no "
                              "checkpoint at a tick where the game takes one";
  const std::vector<Case> cases{
      {"del(.ticks)", opened + "its length is unknown: \"ticks\" is missing", {}},
      {".ticks = \"1000\"", opened + "its length is unknown: \"ticks\" is a string" + whole, {}},
      {"ticks=1.5", opened + "its length is unknown: \"ticks\" is 1.5" + whole, {}},
      {"ticks=-1", opened + "its length is unknown: \"ticks\" is -1" + whole, {}},
      {"ticks=18446744073709551616", opened + "its length is unknown: \"ticks\" is 18446744073709551616" + whole, {}},
      {".ticks = (.journal[0].tick - 1)",
       opened + fmt::format("1 of its 1 journal command lies past its end at tick {}, the one at tick {}", command - 1,
                            command),
       {}},
      {".checkpoints = [] | .final_hash = \"\"", nothing, {}},
      {".checkpoints = [[1, \"0123456789abcdef\"], [52416]] | .final_hash = \"\"",
       nothing,
       {"checkpoints[1] is an array of 1, not a [tick, hash] pair: left out",
        "replay checkpoint 1 of 1 (tick 1) not compared: the game took no checkpoint at that tick"}},
      {".ticks = 0 | .journal = []",
       "the replay desynced at tick 0 (the final state hash differs from the recording)",
       {"replay checkpoint 1 of 1 (tick 52416) not compared: it lies past the recording's end at tick 0"}},
      {"ticks=1000000000000", "the recording runs past the game's end: the game ended at tick ", {}},
      {"ticks=18446744073709551615", "the recording runs past the game's end: the game ended at tick ", {}},
  };
  const std::vector<std::string> args{"--headless",          "--data",      data().string(), "--user-dir", user.string(),
                                      "--skip-registration", "--log-level", "info",          "--replay",   name};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    std::string changed = original;
    if (c.filter.starts_with("ticks=")) {
      changed.replace(changed.find(ticks_member), ticks_member.size(), "\"ticks\":" + c.filter.substr(6) + ",");
    } else {
      vlk::testing::write_file(json, std::vector<std::uint8_t>(original.begin(), original.end()));
      changed = tool("jq -c " + shell_quote(c.filter) + " " + shell_quote(json.string()));
    }
    vlk::testing::write_file(json, std::vector<std::uint8_t>(changed.begin(), changed.end()));
    const VelkorRun run = run_velkor(args, work(), {}, {0, 120});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_EQ(count(run.err, "\nvelkor: " + c.said), 1u) << run.err;
    EXPECT_EQ(count(run.err, "\nvelkor: "), 1u) << "one reason: " << run.err;
    for (const std::string& line : c.logged) EXPECT_EQ(count(run.err, line), 1u) << line << "\n" << run.err;
    if (c.said.starts_with("the recording runs past")) {
      const std::size_t said = run.err.find("\nvelkor: ");
      const std::string line = run.err.substr(said + 1, run.err.find('\n', said + 1) - said - 1);
      EXPECT_TRUE(line.ends_with(", the recording goes on to tick " + c.filter.substr(6))) << line;
      EXPECT_EQ(count(run.err, "desynced"), 0u) << run.err;
    }
  }
}

// A slot folder is found whatever the case of its letters: "sav01" is slot 1, which --load 1
// loads and --save-slot 1 writes where it lies, with no "SAV01" beside it.
TEST_F(SyntheticRuns, SlotFolderInAnyCaseIsLoadedAndWrittenWhereItLies) {
  const fs::path saves = work() / "slot-case" / "saves";
  const VelkorRun saved = velkor({"--new-game", "7", "--frames", "3", "--save-slot", "1"}, "slot-case");
  ASSERT_EQ(saved.exit_code, 0) << saved.err;
  fs::rename(saves / "SAV01", saves / "sav01");
  const std::string first = vlk::testing::read_text(saves / "sav01" / "AV.DAT");

  const VelkorRun loaded = velkor({"--load", "1", "--frames", "3"}, "slot-case");
  EXPECT_EQ(loaded.exit_code, 0) << loaded.err;
  EXPECT_EQ(count(loaded.err, "\nvelkor: "), 0u) << loaded.err;

  const VelkorRun again = velkor({"--load", "1", "--frames", "90", "--save-slot", "1"}, "slot-case");
  ASSERT_EQ(again.exit_code, 0) << again.err;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(saves)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"sav01"});
  EXPECT_NE(vlk::testing::read_text(saves / "sav01" / "AV.DAT"), first) << "the later game is saved there";
}

// Messages name their real cause: a saves folder the program may not read is not an empty slot,
// a replays folder that cannot be listed at the start sweep is a warning, and a start short of
// file descriptors says so rather than that the data holds no game.
TEST_F(SyntheticRuns, StartAndLoadNameWhatCannotBeRead) {
  if (::geteuid() == 0) vlk::testing::require_tools({"setpriv"});
  const fs::path user = work() / "unreadable";
  const VelkorRun saved = velkor({"--new-game", "7", "--frames", "3", "--save-slot", "1"}, "unreadable");
  ASSERT_EQ(saved.exit_code, 0) << saved.err;
  fs::create_directories(user / "replays");
  // The program runs as a user to whom permissions apply; the data must stay readable to it.
  const auto run = [&](std::vector<std::string> options, const vlk::app::shell_test::RunLimits& limits) {
    std::vector<std::string> args{"--headless", "--data", data().string(), "--user-dir", user.string(), "--no-intro",
                                  "--skip-registration", "--log-level", "info"};
    args.insert(args.end(), options.begin(), options.end());
    return run_velkor(args, work(), {}, limits);
  };
  vlk::app::shell_test::RunLimits unprivileged;
  unprivileged.permissions = true;

  fs::permissions(user / "saves", fs::perms::none);
  const VelkorRun load = run({"--load", "1", "--frames", "3"}, unprivileged);
  fs::permissions(user / "saves", fs::perms::owner_all);
  EXPECT_EQ(load.exit_code, 1) << load.err;
  EXPECT_EQ(count(load.err, "\nvelkor: --load 1: slot 1 cannot be read: " + (user / "saves" / "SAV01").string() +
                                ": cannot look at it: Permission denied\n"),
            1u)
      << load.err;
  EXPECT_EQ(count(load.err, "empty"), 0u) << load.err;

  fs::permissions(user / "replays", fs::perms::none);
  const VelkorRun swept = run({"--frames", "3"}, unprivileged);
  fs::permissions(user / "replays", fs::perms::owner_all);
  EXPECT_EQ(swept.exit_code, 0) << swept.err;
  EXPECT_EQ(count(swept.err, "replays: what interrupted writes left is not looked for: " + (user / "replays").string() +
                                 ": cannot open folder: Permission denied"),
            1u)
      << swept.err;

  // With 8 descriptors the listing of the data runs out of them.
  vlk::app::shell_test::RunLimits few;
  few.descriptors = 8;
  const VelkorRun start = run({"--new-game", "7", "--frames", "3"}, few);
  EXPECT_EQ(start.exit_code, 1) << start.err;
  const std::size_t said = start.err.find("\nvelkor: ");
  ASSERT_NE(said, std::string::npos) << start.err;
  const std::string line = start.err.substr(said + 1, start.err.find('\n', said + 1) - said - 1);
  EXPECT_NE(line.find("Too many open files"), std::string::npos) << line;
  EXPECT_EQ(line.find("T6.FMT was not found"), std::string::npos) << line;
}

// SIGTERM ends a headless game as quitting does and rescues what is unsaved: the next autosave
// holds the game (periodic autosaves are off) and the replay records it to its end.
TEST_F(SyntheticRuns, SigtermWritesAnAutosaveAndTheReplay) {
  vlk::testing::require_tools({"jq"});
  const fs::path user = work() / "sigterm";
  fs::create_directories(user);
  const std::string script = kOpening + "{\"do\":\"save\",\"slot\":1}\n";
  vlk::testing::write_file(user / "open.jsonl", std::vector<std::uint8_t>(script.begin(), script.end()));
  const VelkorRun opened = velkor({"--new-game", "7", "--game-script", (user / "open.jsonl").string()}, "sigterm");
  ASSERT_EQ(opened.exit_code, 0) << opened.err;
  fs::remove_all(user / "replays");
  // No messages: the loaded game runs on by itself.
  const std::string settings = R"({"messages":false,"autosave":"off","speed":80})";
  vlk::testing::write_file(user / "velkor.json", std::vector<std::uint8_t>(settings.begin(), settings.end()));

  // The game runs until its first day has passed (the market's daily line), then gets SIGTERM
  // (60 s hang guards).
  const fs::path err = user / "err";
  std::string command = "cd " + shell_quote(work().string()) + " && ulimit -c 0 && (SDL_VIDEO_DRIVER=dummy " +
                        "SDL_AUDIO_DRIVER=dummy VELKOR_LOG= exec " +
                        shell_quote(vlk::app::shell_test::velkor_program().string());
  const std::vector<std::string> args{
      "--headless", "--data", data().string(), "--user-dir", user.string(), "--no-intro", "--skip-registration",
      "--log-level", "info,city=debug", "--load", "1"};
  for (const std::string& a : args) command += " " + shell_quote(a);
  command += " 2>" + shell_quote(err.string()) + ") & pid=$!; " +
             "for i in $(seq 600); do grep -q 'stock prices 1-4-' " + shell_quote(err.string()) +
             " && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done; " +
             "kill -TERM $pid; for i in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done; " +
             "kill -KILL $pid 2>/dev/null && echo hung; wait $pid; echo \"exit $?\"";
  const auto run = vlk::testing::run(command);
  const std::string log = vlk::testing::read_text(err);
  ASSERT_EQ(run.out, "exit 0\n") << log;
  ASSERT_NE(log.find("stock prices 1-4-"), std::string::npos) << log;
  const std::size_t quit = log.find("quit requested by the system");
  ASSERT_NE(quit, std::string::npos) << log;
  EXPECT_NE(log.find(" into AUTO01 ", quit), std::string::npos) << "the autosave at SIGTERM: " << log;
  EXPECT_TRUE(fs::exists(user / "saves" / "AUTO01" / "AV.DAT"));
  const std::vector<std::uint64_t> writes = replay_writes(log);
  ASSERT_EQ(writes.size(), 1u) << "with the autosave at SIGTERM: " << log;
  EXPECT_GT(writes[0], 0u);
  EXPECT_EQ(replay_ticks(user), writes[0]);
}

// Under a task limit of an ordinary user (RLIMIT_NPROC, which root does not feel: a root run takes
// the user nobody) the save writer's thread may not start: every run still ends, with each quick
// save written and nothing half-written, from one task up (60 s hang guards).
TEST_F(SyntheticRuns, TaskLimitOfAnOrdinaryUserEndsEveryRunWithItsQuickSavesWritten) {
  const bool root = ::geteuid() == 0;
  if (root) vlk::testing::require_tools({"setpriv"});
  const fs::path base = work() / "tasks";
  fs::create_directories(base / "lib");
  const std::string velkor_path = vlk::app::shell_test::velkor_program().string();
  std::string as_user = "bash -c";
  if (root) {
    // The user nobody reads the data, the script and SDL (which the build keeps in root's cache).
    fs::permissions(work(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    tool("chmod -R a+rX " + shell_quote(data().string()) + " " + shell_quote(base.string()));
    const std::string sdl = tool("ldd " + shell_quote(velkor_path) + " | awk '/libSDL3/ { print $3 }'");
    if (!sdl.empty()) tool("cp -L " + shell_quote(sdl.substr(0, sdl.find('\n'))) + " " + shell_quote((base / "lib").string()));
    tool("chmod -R a+rX " + shell_quote(base.string()));
    as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups bash -c";
    const auto reach = vlk::testing::run(as_user + " " + shell_quote("test -x " + shell_quote(velkor_path) + " && test -r " +
                                                             shell_quote((data() / "import.json").string())));
    if (reach.exit_code != 0) GTEST_SKIP() << "the user nobody cannot reach the program or the data here";
  }
  // Messages off, so that no message box holds the quick-save key; a click closes the opening
  // newspaper once it has stood for a quarter second (it takes none before).
  const std::string script =
      "{\"do\":\"frames\",\"n\":20}\n{\"do\":\"click\",\"x\":400,\"y\":300}\n{\"do\":\"frames\",\"n\":4}\n"
      "{\"do\":\"expect\",\"screen\":\"map\"}\n"
      "{\"do\":\"key\",\"name\":\"f5\"}\n{\"do\":\"frames\",\"n\":5}\n{\"do\":\"key\",\"name\":\"f5\"}\n"
      "{\"do\":\"frames\",\"n\":5}\n";
  vlk::testing::write_file(base / "save.jsonl", std::vector<std::uint8_t>(script.begin(), script.end()));
  tool("chmod a+r " + shell_quote((base / "save.jsonl").string()));
  for (const int tasks : {1, 2, 3, 4, 8, 64}) {
    SCOPED_TRACE(tasks);
    const fs::path user = base / ("u" + std::to_string(tasks));
    fs::create_directories(user);
    const std::string settings = R"({"messages":false})";
    vlk::testing::write_file(user / "velkor.json", std::vector<std::uint8_t>(settings.begin(), settings.end()));
    if (root) tool("chown -R 65534:65534 " + shell_quote(user.string()));
    std::string inner = "ulimit -u " + std::to_string(tasks) + " && LD_LIBRARY_PATH=" +
                        shell_quote((base / "lib").string()) + " SDL_VIDEO_DRIVER=dummy SDL_AUDIO_DRIVER=dummy " +
                        "VELKOR_LOG= exec " + shell_quote(velkor_path);
    for (const std::string& a : {std::string("--headless"), std::string("--data"), data().string(),
                                 std::string("--user-dir"), user.string(), std::string("--no-intro"),
                                 std::string("--skip-registration"), std::string("--log-level"), std::string("warn,app=info"),
                                 std::string("--new-game"), std::string("7"), std::string("--game-script"),
                                 (base / "save.jsonl").string()}) {
      inner += " " + shell_quote(a);
    }
    const fs::path err = base / ("err" + std::to_string(tasks));
    const auto run = vlk::testing::run("cd " + shell_quote(base.string()) + " && ulimit -c 0 && timeout -s KILL 60 " +
                                       as_user + " " + shell_quote(inner) + " 2>" + shell_quote(err.string()));
    const std::string log = vlk::testing::read_text(err);
    EXPECT_EQ(run.exit_code, 0) << log;
    // One task is the program itself: no thread can start, and the frames wrote each save at once.
    // A writer thread may not have begun the first quick save when the second F5 comes (a loaded
    // machine, a thread slow to start): the newer save then takes the waiting one's place and one
    // write answers both presses.
    const std::size_t written = count(log, "quick save written");
    if (tasks == 1) {
      EXPECT_NE(log.find("the writer thread cannot start"), std::string::npos) << log;
      EXPECT_EQ(written, 2u) << log;
    } else {
      EXPECT_TRUE(written == 1 || written == 2) << log;
    }
    EXPECT_TRUE(fs::exists(user / "saves" / "QUICK" / "AV.DAT"));
    for (const auto& e : fs::directory_iterator(user / "saves")) {
      EXPECT_NE(e.path().filename().string().front(), '.') << "left half-written: " << e.path();
    }
  }
}

// The real window on a virtual X server: a click on the title menu changes the window and the
// last frame's window shot equals what the X server shows; the first start without a window
// size takes the monitor. The script skips (77) when a tool is missing.
TEST_F(SyntheticRuns, WindowOnAnXServerTakesTheClickAndTheMonitor) {
  for (const std::string mode : {"click", "first-start"}) {
    const auto run = vlk::testing::run("bash " + shell_quote(VLK_VELKOR_X11_SCRIPT) + " " + mode + " " +
                                       shell_quote(vlk::app::shell_test::velkor_program().string()) + " " +
                                       shell_quote(data().string()) + " 2>&1");
    if (run.exit_code == 77) GTEST_SKIP() << run.out;
    EXPECT_EQ(run.exit_code, 0) << mode << ": " << run.out;
  }
}

// The same headless, through a game script on the title screen's 640x480 canvas (OPTIONEN of the
// title menu at (290, 62); DEUTSCH and ENGLISH of the page at (408, 244) and (472, 244)): the
// canvas after the note equals a repaint of the English page, and back in German the canvas
// before the switch.
TEST_F(SyntheticRuns, OptionsPageAfterTheLanguageNoteEqualsARepaint) {
  const std::string steps =
      R"({"do":"frames","n":5}
{"do":"click","x":290,"y":62}
{"do":"frames","n":3}
{"do":"expect","window":"options"}
{"do":"shot","file":"lang-de1.png"}
{"do":"click","x":472,"y":244}
{"do":"frames","n":3}
{"do":"expect","message_open":true}
{"do":"key","name":"enter"}
{"do":"frames","n":3}
{"do":"expect","message_open":false,"window":"options"}
{"do":"shot","file":"lang-en1.png"}
{"do":"click","x":472,"y":244}
{"do":"frames","n":3}
{"do":"expect","message_open":false}
{"do":"shot","file":"lang-en2.png"}
{"do":"click","x":408,"y":244}
{"do":"frames","n":3}
{"do":"move","x":290,"y":62}
{"do":"frames","n":3}
{"do":"expect","message_open":false}
{"do":"shot","file":"lang-de2.png"}
)";
  const fs::path script = work() / "language.jsonl";
  vlk::testing::write_file(script, std::vector<std::uint8_t>(steps.begin(), steps.end()));
  const VelkorRun run = velkor({"--no-videos", "--game-script", script.string()}, "language");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  ASSERT_EQ(count(run.err, "menus in en: no imported edition in that language, a note is shown"), 1u) << run.err;
  const auto same = [](const std::string& a, const std::string& b) {
    return vlk::testing::run("cmp " + shell_quote((work() / a).string()) + " " + shell_quote((work() / b).string()))
               .exit_code == 0;
  };
  EXPECT_TRUE(same("lang-en1.png", "lang-en2.png"));
  EXPECT_TRUE(same("lang-de1.png", "lang-de2.png"));
  EXPECT_FALSE(same("lang-de1.png", "lang-en2.png"));
}

// The options window in a real window on a virtual X server, switched to English from the title
// menu and back: the note about the missing English edition lies over the page, the page after
// the note equals a full repaint of it, and back in German it equals the page before the switch.
TEST_F(SyntheticRuns, OptionsWindowOnAnXServerShowsNoStaleLabelsAfterALanguageSwitch) {
  const auto run = vlk::testing::run("bash " + shell_quote(VLK_VELKOR_X11_SCRIPT) + " language " +
                                     shell_quote(vlk::app::shell_test::velkor_program().string()) + " " +
                                     shell_quote(data().string()) + " 2>&1");
  if (run.exit_code == 77) GTEST_SKIP() << run.out;
  EXPECT_EQ(run.exit_code, 0) << run.out;
}

// The title's frames wait for nothing headless without --fps, and once each for the
// display's refresh in a real window on a virtual X server (counted by the window, not timed).
TEST_F(SyntheticRuns, HeadlessFramesWaitForNothingAndWindowFramesForTheRefresh) {
  const auto run = vlk::testing::run("bash " + shell_quote(VLK_VELKOR_X11_SCRIPT) + " refresh-waits " +
                                     shell_quote(vlk::app::shell_test::velkor_program().string()) + " " +
                                     shell_quote(data().string()) + " 2>&1");
  if (run.exit_code == 77) GTEST_SKIP() << run.out;
  EXPECT_EQ(run.exit_code, 0) << run.out;
}

// A start after the first on a 1920x1080 X server without a window manager, whose settings hold
// the window of the screen's size that the first start leaves where fullscreen is refused: the
// window opens smaller and is resized to the settings' size, and with no input at all it shows
// the title whole, again after a resize from outside.
TEST_F(SyntheticRuns, TitleOnAnXServerShowsWholeWithoutInputAfterTheStartsResize) {
  const auto run = vlk::testing::run("bash " + shell_quote(VLK_VELKOR_X11_SCRIPT) + " later-start " +
                                     shell_quote(vlk::app::shell_test::velkor_program().string()) + " " +
                                     shell_quote(data().string()) + " 2>&1");
  if (run.exit_code == 77) GTEST_SKIP() << run.out;
  EXPECT_EQ(run.exit_code, 0) << run.out;
}

}  // namespace

// A headless game played by the checked-in script play.jsonl on the synthetic CD edition, imported
// by the game program itself, in the build whose built-in de-cd manifest is the synthetic
// edition's (scripts/test.sh, build-synthetic/): it builds rail on the fixture map (MAP07; the
// other maps are blank, without ground to build on), waits for two days, writes pictures and
// saves. Two runs give the same pictures; the same script with one
// wrong cash check fails at that line and writes nothing after it.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/content/fixtures.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "../velkor_run.hpp"
#include "imported_cd.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::app::shell_test::run_velkor;
using vlk::app::shell_test::steps_in;
using vlk::app::shell_test::VelkorRun;
using vlk::testing::shell_quote;

struct Played {
  VelkorRun run;
  std::string log;
};

// Runs the script in `dir` (where its pictures land) on the imported data.
Played play(const fs::path& dir, const fs::path& data, const std::string& script) {
  fs::create_directories(dir);
  vlk::testing::write_file(dir / "play.jsonl", std::vector<std::uint8_t>(script.begin(), script.end()));
  Played p;
  p.run = run_velkor({"--headless", "--data", data.string(), "--user-dir", (dir / "user").string(), "--new-game", "7",
                      "--game-script", "play.jsonl", "--log-file", (dir / "velkor.log").string(), "--log-level",
                      "game_script=info"},
                     dir);
  p.log = fs::exists(dir / "velkor.log") ? vlk::testing::read_text(dir / "velkor.log") : std::string();
  return p;
}

TEST(SyntheticGameScript, PlayScriptRunsTwiceAlikeAndAWrongCheckFailsAtItsLine) {
  vlk::testing::require_tools({"xorriso", "sox", "identify", "cmp"});
  vlk::testing::TempDir dir;
  const fs::path data = dir / "D";
  const VelkorRun imported = vlk::app::shell_test::import_synthetic_with_velkor(dir.path());
  ASSERT_EQ(imported.exit_code, 0) << imported.err;

  const std::string script = vlk::testing::read_text(VLK_PLAY_SCRIPT);
  const std::size_t steps = steps_in(script);
  ASSERT_GT(steps, 10u);
  std::vector<fs::path> runs = {dir / "one", dir / "two"};
  for (const fs::path& run : runs) {
    const Played p = play(run, data, script);
    ASSERT_EQ(p.run.exit_code, 0) << p.run.err << p.log;
    EXPECT_NE(p.log.find("play.jsonl: all " + std::to_string(steps) + " steps ran"), std::string::npos) << p.log;
    EXPECT_TRUE(fs::exists(run / "user" / "saves" / "SAV01" / "AV.DAT")) << "slot 1 is saved";
  }
  for (const char* shot : {"canvas.png", "window.png"}) {
    SCOPED_TRACE(shot);
    const fs::path a = runs[0] / shot;
    const fs::path b = runs[1] / shot;
    EXPECT_EQ(vlk::testing::run("cmp " + shell_quote(a.string()) + " " + shell_quote(b.string())).exit_code, 0);
    std::string opaque = vlk::testing::sh("identify -format '%[opaque]' " + shell_quote(a.string()));
    std::transform(opaque.begin(), opaque.end(), opaque.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(opaque, "true");
  }

  // One wrong cash check before the pictures: the run fails there and writes no picture.
  const std::size_t shot_at = script.find("{\"do\":\"shot\"");
  ASSERT_NE(shot_at, std::string::npos);
  const std::size_t line = static_cast<std::size_t>(std::count(script.begin(), script.begin() + static_cast<std::ptrdiff_t>(shot_at), '\n')) + 1;
  const std::string wrong =
      script.substr(0, shot_at) + "{\"do\":\"expect\",\"cash\":-123456789}\n" + script.substr(shot_at);
  const Played failed = play(dir / "wrong", data, wrong);
  EXPECT_EQ(failed.run.exit_code, 1);
  const std::string expected = "velkor: game script failed: play.jsonl:" + std::to_string(line) +
                               ": expected cash -123456789, it is ";
  // The failure has a line of its own: the message and the cash, nothing else.
  std::size_t found = 0;
  std::istringstream lines(failed.run.err);
  for (std::string l; std::getline(lines, l);) {
    if (!l.starts_with(expected)) continue;
    const std::string rest = l.substr(expected.size());
    EXPECT_TRUE(!rest.empty() && std::all_of(rest.begin(), rest.end(), [](unsigned char c) { return std::isdigit(c); }))
        << l;
    ++found;
  }
  EXPECT_EQ(found, 1u) << failed.run.err;
  EXPECT_FALSE(fs::exists(dir / "wrong" / "canvas.png"));
  EXPECT_FALSE(fs::exists(dir / "wrong" / "window.png"));
}

}  // namespace

// The lines of velkor-cli that name a game time, run as the real program: the hour and the tick
// within it as "HH:TTT" (the save module's log line keeps its plain year and hour), so that tools
// reading these lines keep working.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/save/save_set.hpp>
#include <vlk/testing/support.hpp>

#include "cli_run.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::testing::TempDir;
using vlk_cli_test::CliRun;

// A map folder MAP07 of zero bytes, which `save newgame` starts at 001-04-01 00:000.
void write_zero_map(const TempDir& dir) {
  fs::create_directories(dir / "MAP07");
  for (std::size_t i = 0; i < vlk::save::kMapFileCount; ++i) {
    const vlk::save::FileSpec& spec = vlk::save::kSpecs[i];
    vlk::testing::write_file(dir / "MAP07" / std::string(spec.name), std::vector<std::uint8_t>(spec.size));
  }
  vlk::testing::write_file(dir / "MAP07" / std::string(vlk::save::kMapMarker), std::vector<std::uint8_t>{});
}

TEST(TimeOfDayLines, CliListingsAndLogLinesWriteTheHourAndTheTickAsTheyHaveAlways) {
  const TempDir dir;
  write_zero_map(dir);
  ASSERT_EQ(vlk_cli_test::run_cli({"save", "newgame", "MAP07", "--out", "S7"}, dir.path()).exit_code, 0);
  struct Row {
    const char* what;
    std::vector<std::string> args;
    bool on_error_stream;
    const char* line;  // a pattern for a line's start
  };
  const Row rows[] = {
      {"save info's AV.DAT line",
       {"save", "info", "S7"},
       false,
       "  save: scenario 7, name '', date 001-04-01 00:000, cash {n} units\n"},
      {"save's log line of a decoded AV.DAT",
       {"--log-level", "save=trace", "save", "info", "S7"},
       true,
       "{*}): decode_av: scenario 7 date 1-04-01 00:000 cash {n}\n"},
      {"sim run's command line",
       {"sim", "run", "--days", "1", "--loan", "100000", "--term", "2"},
       false,
       "cmd tick 2808 0001-04-01 09:000  loan_take amount=100000 term=2 -> ok "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const CliRun r = vlk_cli_test::run_cli(row.args, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string& text = row.on_error_stream ? r.err : r.out;
    EXPECT_TRUE(vlk::testing::contains_pattern(text, row.line)) << text.substr(0, 4000);
  }
}

}  // namespace

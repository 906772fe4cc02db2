// velkor-cli map and map info, run as the real program on map folders that python writes.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/content/fixtures.hpp>
#include <vlk/core/format.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "cli_run.hpp"
#include "map_folder.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::testing::TempDir;
using vlk_cli_test::CliRun;

constexpr std::size_t kUsageBytes = 1025;

CliRun map(const std::vector<std::string>& args, const fs::path& cwd) {
  std::vector<std::string> words{"map"};
  words.insert(words.end(), args.begin(), args.end());
  return vlk_cli_test::run_cli(words, cwd);
}

// The usage text ends standard error, after the log line that names the problem.
void expect_usage_error(const CliRun& run, const std::string& problem) {
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
  ASSERT_GE(run.err.size(), kUsageBytes);
  const std::string usage = run.err.substr(run.err.size() - kUsageBytes);
  EXPECT_TRUE(usage.starts_with("usage: map info <folder> [--exe <_.EXE>]")) << run.err;
  EXPECT_TRUE(usage.ends_with("  --rotate  address the map with the 180 degree view rotation\n")) << run.err;
  EXPECT_NE(run.err.find("map: " + problem), std::string::npos) << run.err;
}

const std::string kSummary =
    "cell types in use: 2 of 1024\n"
    "  type    0 (0x000): 16382 cells\n"
    "  type    5 (0x005):     2 cells\n";

TEST(MapCommand, WordsOtherThanInfoAndOneFolderAreUsageErrors) {
  const TempDir dir;
  vlk_cli_test::write_map_folder(dir, dir / "MAP01");
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {}, {"INFO", "MAP01"}, {"info"}, {"info", "MAP01", "MAP02"}, {"--exe", "x", "validate", "MAP01"}}) {
    SCOPED_TRACE(words.size());
    expect_usage_error(map(words, dir.path()), "expected: info <folder>");
  }
  expect_usage_error(map({"--help"}, dir.path()), "unknown option '--help'");
}

// The name is read as every command reads a map's name: a control byte and a byte the code page
// lacks both show as U+FFFD.
TEST(MapCommand, InfoSumsUpTheMapAndReadsItsNameByTheCodePage) {
  const TempDir dir;
  vlk_cli_test::write_map_folder(dir, dir / "MAP01");
  const CliRun run = map({"--rotate", "info", "MAP01"}, dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "MAP01: name 'RIVER\uFFFDTOWN\uFFFD', date 1923-04-17 09:00\n" + kSummary);
}

TEST(MapCommand, CellListsTheFilesValuesAndTheStoredSprites) {
  const TempDir dir;
  vlk_cli_test::write_map_folder(dir, dir / "MAP01");
  const std::string head = "MAP01: name 'RIVER\uFFFDTOWN\uFFFD', date 1923-04-17 09:00\n" + kSummary;
  const CliRun cell = map({"info", "MAP01", "--cell", "3,4"}, dir.path());
  ASSERT_EQ(cell.exit_code, 0) << cell.err;
  // The underground sprite 0x36 at level 2 is left out.
  EXPECT_EQ(cell.out, head +
                          "cell (3, 4): type 5, track entry 564, MR 0x0234, height level 1 quarter 3 flags 3\n"
                          "  level  0 type   id 0x10\n"
                          "  level  1 track  id 0x21\n");
  // The rotated view reads the stored cell (127, 127) and still names (0, 0).
  const CliRun rotated = map({"info", "MAP01", "--rotate", "--cell", "0,0"}, dir.path());
  ASSERT_EQ(rotated.exit_code, 0) << rotated.err;
  EXPECT_EQ(rotated.out, head +
                             "cell (0, 0): type 5, track entry 0, MR 0x0000, height level 1 quarter 1 flags 0\n"
                             "  level  0 type   id 0x10\n");
}

TEST(MapCommand, CellMustBeTwoCompleteNumbers) {
  const TempDir dir;
  vlk_cli_test::write_map_folder(dir, dir / "MAP01");
  for (const std::string bad : {"3;4", "3,", ",4", "+3,4", "3, 4", "3,4x"}) {
    const CliRun run = map({"info", "MAP01", "--cell", bad}, dir.path());
    EXPECT_EQ(run.exit_code, 2) << bad;
    EXPECT_EQ(run.out, "") << bad;
    EXPECT_NE(run.err.find("map: --cell expects x,y (got '" + bad + "')"), std::string::npos) << run.err;
  }
  // Numbers outside the map's 128 x 128 cells are a usage error before anything is printed.
  for (const std::string outside : {"-1,4", "128,0", "0,128", "999,999", "99999999999,1"}) {
    const CliRun run = map({"info", "MAP01", "--cell", outside}, dir.path());
    EXPECT_EQ(run.exit_code, 2) << outside;
    EXPECT_EQ(run.out, "") << outside;
    EXPECT_NE(run.err.find("map: --cell expects x,y with 0..127 (got '" + outside + "')"), std::string::npos)
        << run.err;
  }
  const CliRun corner = map({"info", "MAP01", "--cell", "127,127"}, dir.path());
  EXPECT_EQ(corner.exit_code, 0) << corner.err;
  EXPECT_NE(corner.out.find(kSummary + "cell (127, 127): "), std::string::npos) << corner.out;
}

TEST(MapCommand, ProgramFileIsReadOnlyForACell) {
  const TempDir dir;
  vlk_cli_test::write_map_folder(dir, dir / "MAP01");
  EXPECT_EQ(map({"info", "MAP01", "--exe", "no/such/_.EXE"}, dir.path()).exit_code, 0);
  const CliRun missing = map({"info", "MAP01", "--exe", "no/such/_.EXE", "--cell", "3,4"}, dir.path());
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.out.find("cell (3, 4): "), std::string::npos);
  // A file that is no known build of the game fails the same way.
  dir.write("_.EXE", std::string(4096, 'x'));
  EXPECT_EQ(map({"info", "MAP01", "--exe", "_.EXE", "--cell", "3,4"}, dir.path()).exit_code, 1);
  // A folder that is no map fails.
  EXPECT_EQ(map({"info", "nowhere"}, dir.path()).exit_code, 1);
}

// The tool draws maps without a window: it needs no SDL at run time.
TEST(MapCommand, ToolLinksNoSdl) {
  vlk::testing::require_tools({"readelf"});
  const auto r = vlk::testing::run("readelf -d " + vlk::testing::shell_quote(vlk_cli_test::cli_program().string()));
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("(NEEDED)"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("SDL"), std::string::npos) << r.out;
}

// Every map the synthetic edition ships passes the editor's check, so that an edited copy of any of
// them can be exported.
TEST(MapCommand, SyntheticEditionMapsPassValidate) {
  const TempDir dir;
  vlk::content::fixtures::write_cd_folder(dir / "cd");
  for (int n = 1; n <= 10; ++n) {
    const std::string folder = fmt::format("cd/MAP{:02}", n);
    const CliRun run = map({"validate", folder}, dir.path());
    EXPECT_EQ(run.exit_code, 0) << folder << "\n" << run.out << run.err;
    EXPECT_NE(run.out.find(folder + ": 0 errors, 0 warnings"), std::string::npos) << run.out;
  }
}

}  // namespace

namespace {

// A map file that is there but no file of the game is refused by name with what it is or its
// size, by the map summary and by the set reader; a missing vehicle file stays a warning, and a
// link that leads nowhere is a missing file.
TEST(MapCommand, FileThatIsNoRegularFileOrFarTooLargeIsNamedWithWhatItIs) {
  struct Case {
    std::string name;
    std::string file;
    std::function<void(const fs::path&)> make;
    std::string reason;      // what both readers say of the file
    std::string too_large;   // what the set reader says of its size instead, when it is read
  };
  const std::vector<Case> cases{
      {"fifo", "MR.DAT", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "a FIFO, not a regular file", ""},
      {"folder", "MR.DAT", [](const fs::path& p) { fs::create_directory(p); }, "a folder, not a regular file", ""},
      {"device link", "MA.DAT", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "a symbolic link to a device, not a regular file", ""},
      {"fifo link", "MH.DAT",
       [](const fs::path& p) {
         ASSERT_EQ(::mkfifo((p.parent_path() / "pipe").c_str(), 0600), 0);
         fs::create_symlink("pipe", p);
       },
       "a symbolic link to a FIFO, not a regular file", ""},
      {"6 GB", "AV.DAT", [](const fs::path& p) { fs::resize_file(p, 6ull << 30); }, "expected 7168 bytes, found 6442450944",
       "6442450944 bytes, expected 7168: refused (more than 1048576 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    vlk_cli_test::write_map_folder(dir, dir / "M");
    if (c.name != "6 GB") fs::remove(dir / "M" / c.file);
    c.make(dir / "M" / c.file);
    const CliRun info = map({"info", "M"}, dir.path());
    EXPECT_EQ(info.exit_code, 1);
    EXPECT_NE(info.err.find("M/" + c.file + ": " + c.reason), std::string::npos) << info.err;
    const CliRun set = vlk_cli_test::run_cli({"save", "info", "M"}, dir.path());
    EXPECT_NE(set.out.find("  issue: " + c.file + ": " + (c.too_large.empty() ? c.reason : c.too_large) + "\n"),
              std::string::npos)
        << set.out;
    EXPECT_NE(set.out.find("  original loader would report an error\n"), std::string::npos) << set.out;
  }

  // A link that leads nowhere is no file at all: both readers take it for the missing file.
  const TempDir dir;
  vlk_cli_test::write_map_folder(dir, dir / "M");
  fs::remove(dir / "M" / "MH.DAT");
  fs::create_symlink("nowhere", dir / "M" / "MH.DAT");
  const CliRun info = map({"info", "M"}, dir.path());
  EXPECT_EQ(info.exit_code, 1);
  EXPECT_NE(info.err.find("M/MH.DAT: file not found (a map or save folder needs MH.DAT, 16384 bytes)"),
            std::string::npos)
      << info.err;
  const CliRun set = vlk_cli_test::run_cli({"save", "info", "M"}, dir.path());
  EXPECT_NE(set.out.find("  issue: MH.DAT: missing (buffer keeps its previous content)\n"), std::string::npos) << set.out;
  EXPECT_EQ(set.out.find("  original loader would report an error\n"), std::string::npos) << set.out;
}

}  // namespace

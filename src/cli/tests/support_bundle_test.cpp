// velkor-cli support-bundle, run as the real program; the copies are compared with cmp.
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <mod_kit.hpp>
#include <vlk/testing/support.hpp>

#include "cli_run.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::testing::shell_quote;
using vlk::testing::TempDir;
using vlk::testing::WriteStop;
using vlk_cli_test::CliRun;

// The bundle folders made inside `out`.
std::vector<fs::path> bundles(const fs::path& out) {
  // Takes every entry of the folder, not just finished bundles, so a leftover staging folder or
  // stray file counts too. The order of a directory listing is unspecified, so callers check that
  // the size is 1 before they use front().
  std::vector<fs::path> found;
  // Iterating a folder that does not exist would throw. A run that never made its output folder
  // therefore counts as no bundles.
  if (!fs::is_directory(out)) return found;
  for (const fs::directory_entry& entry : fs::directory_iterator(out)) found.push_back(entry.path());
  return found;
}

// Returns cmp's exit status: 0 for equal bytes, 1 for a difference, 2 when a file cannot be read.
// Expecting 0 thus also proves that the copy exists under the expected name.
int cmp(const fs::path& a, const fs::path& b) {
  return vlk::testing::run("cmp -s " + shell_quote(a.string()) + " " + shell_quote(b.string())).exit_code;
}

TEST(SupportBundleCommand, UsageErrorsNameTheProblemAndTheUsage) {
  const TempDir dir;
  struct Case {
    std::vector<std::string> words;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {{"support-bundle"}, "missing output folder"},
      {{"support-bundle", "--mods-dir", "M"}, "missing output folder"},
      {{"support-bundle", "out", "--zip"}, "unknown option '--zip'"},
      {{"support-bundle", "out", "--mods-dir"}, "option --mods-dir needs a value"},
  };
  for (const Case& c : cases) {
    const CliRun r = vlk_cli_test::run_cli(c.words, dir.path());
    // Usage errors exit with 2, while a bundle that fails at run time exits with 1, as the later
    // tests expect.
    EXPECT_EQ(r.exit_code, 2) << c.problem;
    EXPECT_NE(r.err.find("support-bundle: " + c.problem +
                         " (usage: support-bundle <out-dir> [file...] [--mods-dir <dir>])"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(bundles(dir / "out").empty());
  }
}

TEST(SupportBundleCommand, CopiesTheNamedFilesAndListsTheMods) {
  const TempDir dir;
  dir.write("a.txt", "first file\n");
  dir.write("b.log", std::string("\x01\x02 binary-ish\n", 13));
  vlk::mods::kit::write_folder_mod(dir / "M", "good", {{"mod.json", vlk::mods::kit::manifest_json("good_mod")}});
  dir.write("M/broken/mod.json", "{ not json");
  const CliRun r = vlk_cli_test::run_cli(
      {"support-bundle", "out", "a.txt", "b.log", "--mods-dir", "elsewhere", "--mods-dir", "M"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<fs::path> made = bundles(dir / "out");
  ASSERT_EQ(made.size(), 1u);
  const fs::path bundle = made.front();
  EXPECT_TRUE(bundle.filename().string().starts_with("velkor-support-")) << bundle;
  // The printed path is relative, built on the output folder as it was typed, and it is the whole
  // of standard output.
  EXPECT_EQ(r.out, "out/" + bundle.filename().string() + "\n");
  EXPECT_EQ(cmp(dir / "a.txt", bundle / "extra/1-a.txt"), 0);
  EXPECT_EQ(cmp(dir / "b.log", bundle / "extra/2-b.log"), 0);

  const std::string manifest = vlk::testing::read_text(bundle / "manifest.txt");
  // The last --mods-dir wins; both packages are listed, the broken one as unusable.
  EXPECT_NE(manifest.find("mods.folder: M\n"), std::string::npos) << manifest;
  // The space after the id makes the match cover the whole id, so a longer one such as good_mod2
  // would not pass.
  EXPECT_NE(manifest.find("mods.installed[1]: good_mod "), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("mods.installed[2]: ? - "), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("good_mod"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("app: velkor-cli\n"), std::string::npos) << manifest;
  // Searching for both lines as one string also checks that they are in command-line order with
  // nothing between them.
  EXPECT_NE(manifest.find("extra/1-a.txt\nextra/2-b.log\n"), std::string::npos) << manifest;
  // Without --log-file the tool has no log file to copy.
  const std::size_t logs = manifest.find("[logs]\n");
  // Must stop the test here: substr with npos as its start would throw.
  ASSERT_NE(logs, std::string::npos);
  // Nine characters cover the heading with its line end (7), one empty line (1) and the bracket
  // that opens the next section (1), so any log entry would break the match.
  EXPECT_EQ(manifest.substr(logs, 9), "[logs]\n\n[") << manifest;
}

TEST(SupportBundleCommand, MissingExtraFileIsListedAndLogFileIsCopied) {
  const TempDir dir;
  const CliRun r = vlk_cli_test::run_cli(
      {"--log-file", "logs/tool.log", "support-bundle", "out", "gone.txt", "--mods-dir", "nothing-here"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<fs::path> made = bundles(dir / "out");
  ASSERT_EQ(made.size(), 1u);
  const std::string manifest = vlk::testing::read_text(made.front() / "manifest.txt");
  // The text ends at the bracket, which leaves the wording of the reason open. The exit code 0
  // above shows that a missing extra file does not fail the bundle.
  EXPECT_NE(manifest.find("missing: gone.txt ("), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("mods.installed: (none: no mods folder)"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("logs/tool.log\n"), std::string::npos) << manifest;
  EXPECT_TRUE(fs::is_regular_file(made.front() / "logs/tool.log"));
}

// A file that the bundle cannot take because the disk is full or a file-size limit is reached
// fails the bundle with the reason: exit 1 and no bundle, nor its staging folder, left. A FIFO or
// a device among the named files is refused without waiting and stays a note of the manifest.
TEST(SupportBundleCommand, CopyThatDoesNotFitFailsTheBundleAndSpecialFilesAreNotes) {
  // An ignored signal stays ignored across exec, so a disposition inherited from the test's own
  // parent could reach the tool and hide how it copes with the limit by itself. The default action
  // of SIGXFSZ ends the process.
  std::signal(SIGXFSZ, SIG_DFL);
  const TempDir dir;
  dir.write("small.txt", "small\n");
  // 256 KiB is four times the 64 KiB passed to run_with_write_stop, while small.txt with its 6
  // bytes stays far below it.
  dir.write("big.log", std::string(256 * 1024, 'b'));
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  // Opening a FIFO that has no writer blocks, and /dev/zero never ends, so timeout turns a hang
  // into a failing exit code after 20 seconds. With exec the shell is replaced, and ulimit keeps a
  // killed run from leaving a core file.
  const std::string command = "cd " + shell_quote(dir.path().string()) + " && ulimit -c 0 && exec timeout 20 " +
                              shell_quote(vlk_cli_test::cli_program().string()) +
                              " support-bundle out small.txt pipe /dev/zero";
  for (const WriteStop stop : {WriteStop::file_size_limit, WriteStop::full_disk}) {
    SCOPED_TRACE(vlk::testing::write_stop_name(stop));
    fs::create_directories(dir / "out");
    // The callback reports a wrong result by throwing, and the outcome is read afterwards from
    // run.child, whose err text explains a failure.
    const auto run = vlk::testing::run_with_write_stop(stop, dir / "out", 64 * 1024, [&] {
      const auto result = vlk::testing::run(command + " big.log --mods-dir M 2>&1");
      const std::string reason = vlk::testing::write_stop_reason(stop);
      // The number in extra/4-big.log is the position among the named files, refused ones
      // included: small.txt is 1, pipe 2, /dev/zero 3 and big.log 4.
      if (result.exit_code != 1 ||
          result.out.find("support bundle not written: cannot copy 'big.log' into the bundle as extra/4-big.log: " +
                          reason) == std::string::npos ||
          result.out.find(".new-") != std::string::npos || !bundles(dir / "out").empty()) {
        std::fprintf(stderr, "exit %d: %s\n", result.exit_code, result.out.c_str());
        throw std::runtime_error("not failed as it should");
      }
    });
    // A write stop that is not supported here is skipped without failing the test.
    if (!run.supported) continue;
    EXPECT_FALSE(run.child.timed_out);
    EXPECT_EQ(run.child.exit_code, 0) << run.child.err;
  }
  // The same command without big.log and without a write stop succeeds, so the special files alone
  // do not fail a bundle. The single bundle expected below also relies on the failed rounds having
  // left nothing in the folder.
  const auto whole = vlk::testing::run(command + " --mods-dir M 2>&1");
  ASSERT_EQ(whole.exit_code, 0) << whole.out;
  const std::vector<fs::path> made = bundles(dir / "out");
  ASSERT_EQ(made.size(), 1u);
  const std::string manifest = vlk::testing::read_text(made.front() / "manifest.txt");
  EXPECT_NE(manifest.find("extra/1-small.txt\nmissing: pipe (a FIFO, not a regular file)\n"
                          "missing: /dev/zero (a device, not a regular file)\n"),
            std::string::npos)
      << manifest;
}

TEST(SupportBundleCommand, FolderThatCannotBeCreatedFails) {
  const TempDir dir;
  // A regular file in the place of a parent folder makes the creation fail for every user, even
  // one whom permissions would not stop.
  dir.write("file", "not a folder");
  const CliRun r = vlk_cli_test::run_cli({"support-bundle", "file/out", "--mods-dir", "M"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("cannot create support bundle folder"), std::string::npos) << r.err;
}

}  // namespace

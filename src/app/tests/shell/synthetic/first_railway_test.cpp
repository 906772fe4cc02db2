// The walk-through "Your first railway" of docs/playing.md, in the build whose built-in de-cd manifest
// is the synthetic edition's (scripts/test.sh, build-synthetic/): the checked-in script
// first_railway.jsonl plays its numbered steps on the playable map, started as scripts/try.sh starts
// it, and checks after each step what the step says the player sees, from the first track to the
// fares on the vehicle panel. It plays in a 1280x800 window and in the state a first start on a
// 1920x1080 monitor gives (full screen at zoom 2, a 960x540 canvas). The document's steps and the
// script's numbered comments must be the same steps in the same order, so that neither changes
// without the other, and the section stays short enough to read in about two and a half minutes.
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "../velkor_run.hpp"
#include "imported_cd.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::app::shell_test::run_velkor;
using vlk::app::shell_test::steps_in;
using vlk::app::shell_test::VelkorRun;

constexpr std::string_view kSection = "## Your first railway";
constexpr std::string_view kScriptInRepository = "src/app/tests/shell/synthetic/first_railway.jsonl";

// The lines of the walk-through's section of the document, without its heading.
std::vector<std::string> section_lines(const std::string& document) {
  std::vector<std::string> out;
  std::istringstream in(document);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("## ")) {
      if (inside) break;
      inside = line == kSection;
      continue;
    }
    if (inside) out.push_back(line);
  }
  return out;
}

// "N. title" of every numbered step: the document writes a step as `N. **Title.** ...`, the script
// as a comment `# N. Title`.
std::vector<std::string> numbered(const std::vector<std::string>& lines, const std::regex& pattern) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    std::smatch m;
    if (std::regex_match(line, m, pattern)) out.push_back(m[1].str() + ". " + m[2].str());
  }
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(SyntheticFirstRailway, DocumentStepsAreTheScriptsStepsInTheirOrder) {
  const std::string document = vlk::testing::read_text(VLK_PLAYING_DOC);
  const std::vector<std::string> section = section_lines(document);
  ASSERT_FALSE(section.empty()) << "docs/playing.md has no section \"" << kSection << "\"";
  // The walk-through is the first section after the import.
  const std::size_t import = document.find("\n## Import your copy\n");
  const std::size_t next = document.find("\n## ", import + 1);
  ASSERT_NE(import, std::string::npos);
  EXPECT_EQ(document.compare(next + 1, kSection.size(), kSection), 0) << "the walk-through does not follow the import";

  const std::vector<std::string> doc_steps = numbered(section, std::regex(R"(^(\d+)\. \*\*(.+?)\.\*\* .*)"));
  const std::vector<std::string> script_steps =
      numbered(lines_of(vlk::testing::read_text(VLK_FIRST_RAILWAY_SCRIPT)), std::regex(R"(^# (\d+)\. (.+)$)"));
  EXPECT_GE(doc_steps.size(), 5u);
  EXPECT_EQ(doc_steps, script_steps);
  for (std::size_t i = 0; i < doc_steps.size(); ++i)
    EXPECT_TRUE(doc_steps[i].starts_with(std::to_string(i + 1) + ". ")) << doc_steps[i];

  // About two and a half minutes at 200 words a minute.
  std::size_t words = 0;
  for (const std::string& line : section) {
    std::istringstream in(line);
    words += static_cast<std::size_t>(std::distance(std::istream_iterator<std::string>(in), {}));
  }
  EXPECT_LE(words, 500u) << "the walk-through has grown beyond a reading of about 2.5 minutes";

  // The section names the script, which lies where it says.
  std::string text;
  for (const std::string& line : section) text += line + "\n";
  EXPECT_NE(text.find(kScriptInRepository), std::string::npos);
  EXPECT_TRUE(fs::path(VLK_FIRST_RAILWAY_SCRIPT).generic_string().ends_with(kScriptInRepository));
}

TEST(SyntheticFirstRailway, ScriptBuildsTheLineAndItsTrainEarnsFaresInBothSettings) {
  vlk::testing::require_tools({"xorriso", "sox"});
  vlk::testing::TempDir dir;
  const fs::path data = dir / "D";
  const VelkorRun imported = vlk::app::shell_test::import_synthetic_with_velkor(dir.path());
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  const std::string script = vlk::testing::read_text(VLK_FIRST_RAILWAY_SCRIPT);

  // A new game on map 1 at once, as scripts/try.sh starts it, each time in a new user folder: in a
  // 1280x800 window, and as a first start on a 1920x1080 monitor shows it.
  const struct {
    const char* name;
    std::vector<std::string> window;
  } settings[] = {
      {"1280x800", {"--window", "1280x800"}},
      {"1920x1080", {"--window", "1920x1080", "--zoom", "2"}},
  };
  for (const auto& setting : settings) {
    SCOPED_TRACE(setting.name);
    const fs::path run_dir = dir / setting.name;
    fs::create_directories(run_dir);
    (void)dir.write(fs::path(setting.name) / "first_railway.jsonl", script);
    std::vector<std::string> args = {"--headless", "--data", data.string(), "--user-dir", (run_dir / "user").string()};
    args.insert(args.end(), setting.window.begin(), setting.window.end());
    for (const char* a : {"--new-game", "1", "--game-script", "first_railway.jsonl", "--log-file", "velkor.log",
                          "--log-level", "game_script=info"}) {
      args.emplace_back(a);
    }
    const VelkorRun run = run_velkor(args, run_dir);
    const fs::path log_file = run_dir / "velkor.log";
    const std::string log = fs::exists(log_file) ? vlk::testing::read_text(log_file) : std::string();
    ASSERT_EQ(run.exit_code, 0) << run.err << log;
    EXPECT_NE(log.find("first_railway.jsonl: all " + std::to_string(steps_in(script)) + " steps ran"),
              std::string::npos)
        << log;
    // The first step switched the messages off, and the settings keep it.
    const std::string stored = vlk::testing::read_text(run_dir / "user" / "velkor.json");
    EXPECT_TRUE(std::regex_search(stored, std::regex(R"("messages"\s*:\s*false)"))) << stored;
    // The picture of each step's outcome that scripts/try.sh --walkthrough shows.
    for (const char* shot : {"01-start.png", "01-messages-off.png", "03-straight-refused.png", "03-track.png",
                             "04-type-refused.png", "04-stations.png", "05-cash.png", "06-placed.png",
                             "07-outside.png", "07-earning.png"}) {
      const fs::path file = run_dir / shot;
      EXPECT_TRUE(fs::exists(file) && fs::file_size(file) > 0) << shot;
    }
  }
}

}  // namespace

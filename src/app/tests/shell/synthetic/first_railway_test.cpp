// The walk-through "Your first railway" of docs/playing.md, in the build whose built-in de-cd manifest
// is the synthetic edition's (scripts/test.sh, build-synthetic/): the checked-in script
// first_railway.jsonl plays its numbered steps on the playable map, started as scripts/try.sh starts
// it, and checks after each step what the step says the player sees, from the first track to the
// fares on the vehicle panel. It plays in a 1280x800 window and in the state a first start on a
// 1920x1080 monitor gives (full screen at zoom 2, a 960x540 canvas). The document's steps and the
// script's numbered comments must be the same steps in the same order, so that neither changes
// without the other, and the section stays short enough to read in about two and a half minutes.
// The track's length the document promises and the rails it names for the stations are the ones the
// script's drag and clicks give, and the days it names for the fares are those on which the script
// sees them.
#include <algorithm>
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

// The text of step `step`: the document's from its numbered line to the next step's, the script's
// from its numbered comment to the next one.
std::string step_text(const std::vector<std::string>& lines, int step, const std::regex& start) {
  std::string out;
  int current = 0;
  for (const std::string& line : lines) {
    std::smatch m;
    if (std::regex_match(line, m, start)) current = std::stoi(m[1].str());
    if (current == step) out += line + "\n";
  }
  return out;
}

// The document's step `step` as one line, its words separated by single spaces.
std::string doc_step_text(const std::vector<std::string>& lines, int step) {
  return std::regex_replace(step_text(lines, step, std::regex(R"(^(\d+)\. \*\*.*)")), std::regex(R"(\s+)"), " ");
}

// The numbers of every match of `pattern` (one group of digits) in `text`, in their order.
std::vector<int> numbers_in(const std::string& text, const std::regex& pattern) {
  std::vector<int> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
    out.push_back(std::stoi((*it)[1].str()));
  }
  return out;
}

// A cell's place on the screen in its own units: the map's rows are staggered, odd rows half a cell
// to the right, two rows make one cell's height, and the track's diagonal up to the right goes one
// row up and half a cell to the right.
struct ScreenPlace {
  int half_cells_x;
  int rows_y;
};
ScreenPlace place_of(int x, int y) { return {2 * x + (y & 1), y}; }

TEST(SyntheticFirstRailway, DocumentTrackAndStationsAreWhereTheScriptPutsThem) {
  const std::vector<std::string> doc = section_lines(vlk::testing::read_text(VLK_PLAYING_DOC));
  const std::vector<std::string> script = lines_of(vlk::testing::read_text(VLK_FIRST_RAILWAY_SCRIPT));
  const std::regex script_step(R"(^# (\d+)\. .*)");

  // Step 3: the length the document promises is the one the script's drag lays.
  const std::vector<int> doc_length = numbers_in(doc_step_text(doc, 3), std::regex(R"((\d+) cells of rails)"));
  const std::string track_step = step_text(script, 3, script_step);
  const std::vector<int> laid = numbers_in(track_step, std::regex(R"re("pieces":([1-9]\d*))re"));
  ASSERT_EQ(doc_length.size(), 1u) << "step 3 names no length \"N cells of rails\"";
  ASSERT_FALSE(laid.empty()) << "the script's step 3 checks no laid track";
  EXPECT_EQ(doc_length[0], laid.back());

  // The step's last drag lays the track: its start is the lower-left end, its end the upper-right
  // one, along the diagonal.
  std::vector<int> drag;
  for (const char* field : {"cell_x", "cell_y", "to_cell_x", "to_cell_y"}) {
    const std::vector<int> all =
        numbers_in(track_step, std::regex(std::string(R"re("drag_cells",.*")re") + field + R"re(":(\d+))re"));
    ASSERT_FALSE(all.empty()) << "the script's step 3 has no drag";
    drag.push_back(all.back());
  }
  const ScreenPlace lower_left = place_of(drag[0], drag[1]);
  const ScreenPlace upper_right = place_of(drag[2], drag[3]);
  const int rails = lower_left.rows_y - upper_right.rows_y + 1;
  EXPECT_EQ(upper_right.half_cells_x - lower_left.half_cells_x, rails - 1) << "the drag is not along the diagonal";
  EXPECT_EQ(rails, laid.back());

  // Step 4: the stations are the step's last two clicks on cells, straight below the rail the
  // document names: the upper-right end's last one, then the lower-left end's ordinal one.
  const std::string doc_stations = doc_step_text(doc, 4);
  EXPECT_NE(doc_stations.find("straight below the upper-right end's last rail"), std::string::npos) << doc_stations;
  const std::vector<std::string> ordinals = {"first", "second",  "third",  "fourth", "fifth",
                                             "sixth", "seventh", "eighth", "ninth",  "tenth"};
  std::smatch named;
  ASSERT_TRUE(std::regex_search(doc_stations, named, std::regex(R"(straight below the lower-left end's (\w+) rail)")))
      << doc_stations;
  const auto ordinal = std::find(ordinals.begin(), ordinals.end(), named[1].str());
  ASSERT_NE(ordinal, ordinals.end()) << named[1].str();
  const int from_lower_left = static_cast<int>(ordinal - ordinals.begin()) + 1;

  const std::string station_step = step_text(script, 4, script_step);
  const std::vector<int> xs = numbers_in(station_step, std::regex(R"re("click_cell","cell_x":(\d+))re"));
  const std::vector<int> ys = numbers_in(station_step, std::regex(R"re("click_cell","cell_x":\d+,"cell_y":(\d+))re"));
  ASSERT_GE(xs.size(), 2u);
  ASSERT_EQ(xs.size(), ys.size());
  const ScreenPlace north = place_of(xs[xs.size() - 2], ys[ys.size() - 2]);
  const ScreenPlace south = place_of(xs.back(), ys.back());
  // Straight below a rail: the same column, one cell's height (two rows) lower.
  EXPECT_EQ(north.half_cells_x, upper_right.half_cells_x);
  EXPECT_EQ(north.rows_y, upper_right.rows_y + 2);
  EXPECT_EQ(south.half_cells_x, lower_left.half_cells_x + from_lower_left - 1);
  EXPECT_EQ(south.rows_y, lower_left.rows_y - (from_lower_left - 1) + 2);
}

// The game day of every "expect" line of `text` that matches `fields` and names a day, in order.
std::vector<int> expected_days(const std::string& text, const std::string& fields) {
  std::vector<int> out;
  for (const std::string& line : lines_of(text)) {
    std::smatch day;
    if (line.find("\"do\":\"expect\"") == std::string::npos || !std::regex_search(line, std::regex(fields))) continue;
    if (std::regex_search(line, day, std::regex(R"re("day":(\d+))re"))) out.push_back(std::stoi(day[1].str()));
  }
  return out;
}

TEST(SyntheticFirstRailway, DocumentFaresComeWhenTheScriptSeesThem) {
  const std::vector<std::string> doc = section_lines(vlk::testing::read_text(VLK_PLAYING_DOC));
  const std::vector<std::string> script = lines_of(vlk::testing::read_text(VLK_FIRST_RAILWAY_SCRIPT));
  const std::regex script_step(R"(^# (\d+)\. .*)");
  const std::string doc_fares = doc_step_text(doc, 7);

  // Step 7: the first fares come the named number of game days after step 6 placed the train: on
  // the day of the script's first check of fares, after days on which it sees none.
  std::smatch named;
  ASSERT_TRUE(std::regex_search(doc_fares, named, std::regex(R"(the first come about (\w+) game days after placing)")))
      << doc_fares;
  const std::vector<std::string> numbers = {"one", "two", "three", "four", "five"};
  const auto number = std::find(numbers.begin(), numbers.end(), named[1].str());
  ASSERT_NE(number, numbers.end()) << named[1].str();
  const int days = static_cast<int>(number - numbers.begin()) + 1;

  const std::vector<int> placed = expected_days(step_text(script, 6, script_step), R"re("head_x")re");
  const std::string fares = step_text(script, 7, script_step);
  const std::vector<int> earning = expected_days(fares, R"re("income_min":[1-9])re");
  const std::vector<int> none = expected_days(fares, R"re("income":0\b)re");
  ASSERT_FALSE(placed.empty()) << "the script's step 6 checks the placed train on no day";
  ASSERT_FALSE(earning.empty()) << "the script's step 7 sees no fares on a named day";
  EXPECT_EQ(earning.front() - placed.back(), days);

  // ERLÖS shows the day's fares, 0 on days without: the script sees 0 on a day before the first
  // fares and on the day after them.
  EXPECT_NE(doc_fares.find("ERLÖS, which shows the day's fares, 0 on days without"), std::string::npos) << doc_fares;
  EXPECT_TRUE(std::any_of(none.begin(), none.end(), [&](int d) { return d > placed.back() && d < earning.front(); }));
  EXPECT_TRUE(std::any_of(none.begin(), none.end(), [&](int d) { return d > earning.front(); }));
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
                             "04-type-refused.png", "04-ghost-on-rails.png", "04-stations.png", "05-cash.png",
                             "06-placed.png", "07-outside.png", "07-earning.png"}) {
      const fs::path file = run_dir / shot;
      EXPECT_TRUE(fs::exists(file) && fs::file_size(file) > 0) << shot;
    }
  }
}

}  // namespace

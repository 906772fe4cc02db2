/*
 * Tests how the optional start cash, start date and descriptions of a map are read from its JSON,
 * checked, and written back. Reading and checking are separate stages: reading looks at kinds and
 * number sizes and drops what does not fit with a note, while the check decides whether the date
 * exists and the values are in range. The writing tests fix the exact member order and show that
 * written options read back unchanged.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <vlk/editor/scenario.hpp>
#include <vlk/save/json.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

namespace vlk::editor {
namespace {

using save::Json;

// The tests compare these texts in full, both in the list of notes and in the log, so a change of
// wording in the reader has to be repeated here.
constexpr const char* kCashNote = "remake_only.start_cash is not a number in 0..2000000000; ignored";
constexpr const char* kDateNote = "remake_only.start_date needs integer year, month and day; ignored";

// One row of the read table: the input, the options expected from it and the exact notes in their
// order. An empty optional means the value was not taken over.
struct ReadCase {
  std::string json;  // the map.json text
  std::optional<std::int32_t> cash;
  std::optional<std::array<std::uint32_t, 3>> date;
  std::vector<std::string> notes;
};

TEST(ScenarioOptions, ReadTable) {
  using Date = std::array<std::uint32_t, 3>;
  // Start cash has to be written as a plain integer: 1e3 is refused although it equals 1000, and
  // the twenty-digit number is too large even for 64 bits. Date parts may be 0..65535, so 65535
  // passes and 70000 does not. One bad part drops the whole date, and the note for the cash comes
  // before the one for the date.
  const std::vector<ReadCase> cases = {
      {R"({"remake_only":{"start_cash":-1}})", std::nullopt, std::nullopt, {kCashNote}},
      {R"({"remake_only":{"start_cash":2000000001}})", std::nullopt, std::nullopt, {kCashNote}},
      {R"({"remake_only":{"start_cash":12.5}})", std::nullopt, std::nullopt, {kCashNote}},
      {R"({"remake_only":{"start_cash":"500"}})", std::nullopt, std::nullopt, {kCashNote}},
      {R"({"remake_only":{"start_cash":1e3}})", std::nullopt, std::nullopt, {kCashNote}},
      {R"({"remake_only":{"start_cash":99999999999999999999}})", std::nullopt, std::nullopt, {kCashNote}},
      {R"({"remake_only":{"start_cash":0}})", 0, std::nullopt, {}},
      {R"({"remake_only":{"start_cash":2000000000}})", 2000000000, std::nullopt, {}},
      // Reading does not look at whether the date exists.
      {R"({"remake_only":{"start_date":{"year":1990,"month":13,"day":1}}})", std::nullopt, Date{1990, 13, 1}, {}},
      {R"({"remake_only":{"start_date":{"year":0,"month":65535,"day":0}}})", std::nullopt, Date{0, 65535, 0}, {}},
      {R"({"remake_only":{"start_date":{"year":1990,"month":3}}})", std::nullopt, std::nullopt, {kDateNote}},
      {R"({"remake_only":{"start_date":{"year":1990,"month":3,"day":70000}}})", std::nullopt, std::nullopt, {kDateNote}},
      {R"({"remake_only":{"start_date":{"year":1990,"month":3,"day":-1}}})", std::nullopt, std::nullopt, {kDateNote}},
      {R"({"remake_only":{"start_date":{"year":"1990","month":3,"day":1}}})", std::nullopt, std::nullopt, {kDateNote}},
      {R"({"remake_only":{"start_date":[1990,3,1]}})", std::nullopt, std::nullopt, {kDateNote}},
      {R"({"remake_only":{"start_cash":true,"start_date":null}})", std::nullopt, std::nullopt, {kCashNote, kDateNote}},
      {R"({"remake_only":{"start_cash":500,"start_date":{"day":7,"month":3,"year":12}}})", 500, Date{12, 3, 7}, {}},
      // Values of other kinds are ignored without a note.
      {R"({"remake_only":"start_cash"})", std::nullopt, std::nullopt, {}},
      {R"({"remake_only":{}})", std::nullopt, std::nullopt, {}},
      {R"([1,2])", std::nullopt, std::nullopt, {}},
  };
  for (const ReadCase& c : cases) {
    // A new list for each row, so that notes of an earlier row cannot hide or cause a difference.
    std::vector<std::string> notes;
    const ScenarioOptions options = scenario_options_from_json(Json::parse(c.json), &notes);
    EXPECT_EQ(options.start_cash, c.cash) << c.json;
    EXPECT_EQ(options.start_date, c.date) << c.json;
    EXPECT_EQ(notes, c.notes) << c.json;
    // No row has a description member, so cash and date values must not leak into the texts.
    EXPECT_TRUE(options.description_de.empty() && options.description_en.empty()) << c.json;
  }
}

TEST(ScenarioOptions, NotesReachTheLogWithoutAList) {
  testing::LogCapture log;
  // Called without a list for the notes; the problem must then still be visible in the log.
  const ScenarioOptions options = scenario_options_from_json(Json::parse(R"({"remake_only":{"start_cash":"500"}})"));
  EXPECT_FALSE(options.start_cash);
  EXPECT_EQ(log.count(kCashNote), 1u);
}

TEST(ScenarioOptions, DescriptionsTakeStringsOnly) {
  testing::LogCapture log;
  std::vector<std::string> notes;
  ScenarioOptions options =
      scenario_options_from_json(Json::parse(R"({"description":{"de":"Heide","en":7,"dosbox_ignores":true}})"), &notes);
  // The number under "en" is dropped without affecting the valid text beside it.
  EXPECT_EQ(options.description_de, "Heide");
  EXPECT_EQ(options.description_en, "");
  options = scenario_options_from_json(Json::parse(R"({"description":["de","en"]})"), &notes);
  // An array in place of the object gives no options at all, even though its elements are strings.
  EXPECT_TRUE(options.empty());
  EXPECT_TRUE(notes.empty());
  // The notes for cash and date end in "ignored", so this count would catch a similar message for
  // descriptions.
  EXPECT_EQ(log.count("ignored"), 0u);
}

TEST(ScenarioOptions, CheckTable) {
  // An empty problem means the options are accepted; otherwise it holds the complete message.
  struct Case {
    ScenarioOptions options;
    std::optional<std::string> problem;
  };
  const auto with_date = [](std::uint32_t year, std::uint32_t month, std::uint32_t day) {
    ScenarioOptions options;
    options.start_date = std::array<std::uint32_t, 3>{year, month, day};
    return options;
  };
  const auto with_cash = [](std::int32_t cash) {
    ScenarioOptions options;
    options.start_cash = cash;
    return options;
  };
  // The limits are tested from both sides: 0 and 2000000000 pass, while -5 and 2000000001 fail
  // though both fit the 32-bit type. Year 4 is a leap year and year 5 is not, so the same 29
  // February passes once and fails once. Year, month and day are checked in that order and only
  // the first problem is reported: 1990-13-1 names the year and not the month.
  const std::vector<Case> cases = {
      {ScenarioOptions{}, std::nullopt},
      {with_cash(0), std::nullopt},
      {with_cash(2000000000), std::nullopt},
      {with_cash(-5), "start cash -5 outside 0..2000000000"},
      {with_cash(2000000001), "start cash 2000000001 outside 0..2000000000"},
      {with_date(12, 3, 7), std::nullopt},
      {with_date(4, 2, 29), std::nullopt},
      {with_date(5, 2, 29), "start date 5-2-29: day 29 outside 1..28 (year 5 month 2)"},
      {with_date(1990, 13, 1), "start date 1990-13-1: year 1990 outside 1..999"},
      {with_date(12, 13, 1), "start date 12-13-1: month 13 outside 1..12"},
      // The state is asked with each part clamped to 16 bits; the text names the stored values.
      {with_date(12, 3, 70000), "start date 12-3-70000: day 65535 outside 1..31 (year 12 month 3)"},
  };
  for (const Case& c : cases) EXPECT_EQ(check_scenario_options(c.options), c.problem) << c.problem.value_or("none");
}

TEST(ScenarioOptions, WriteKeepsOtherMembersFirstAndRemovesEmptyOnes) {
  // Both option members stand between others on purpose, so that moving them to the end is visible
  // in the key order.
  Json info = Json::parse(
      R"({"name":"Heath","remake_only":{"start_cash":1},"author":"someone","description":{"de":"x"},"license":"CC0"})");
  ScenarioOptions options;
  options.start_cash = 250000;
  options.start_date = std::array<std::uint32_t, 3>{12, 3, 7};
  options.description_en = "Heath land";
  const Json written = scenario_options_to_json(info, options);
  EXPECT_EQ(written.keys(),
            (std::vector<std::string>{"name", "author", "license", "remake_only", "description"}));
  EXPECT_EQ(written.find("remake_only")->dump(false),
            R"({"start_cash":250000,"start_date":{"year":12,"month":3,"day":7},"dosbox_ignores":true})");
  // The old description is replaced and not merged: "de" was "x" before and is now the empty text
  // from the options.
  EXPECT_EQ(written.find("description")->dump(false), R"({"de":"","en":"Heath land","dosbox_ignores":true})");
  // What is written reads back as the same options.
  std::vector<std::string> notes;
  // The added dosbox_ignores member must not disturb reading: it yields neither an option nor a
  // note.
  EXPECT_EQ(scenario_options_from_json(written, &notes), options);
  EXPECT_TRUE(notes.empty());

  // No options remove both members.
  const Json cleared = scenario_options_to_json(written, ScenarioOptions{});
  // The members the options do not own keep their values and their order after being written
  // twice.
  EXPECT_EQ(cleared.dump(false), R"({"name":"Heath","author":"someone","license":"CC0"})");
  // Only a date: no start cash member.
  ScenarioOptions date_only;
  date_only.start_date = std::array<std::uint32_t, 3>{1, 1, 1};
  EXPECT_EQ(scenario_options_to_json(Json::object(), date_only).dump(false),
            R"({"remake_only":{"start_date":{"year":1,"month":1,"day":1},"dosbox_ignores":true}})");
}

TEST(ScenarioOptions, WrittenMemberOrderAsJqSeesIt) {
  // jq is an outside program, so its presence is settled before anything is written or run.
  testing::require_tools({"jq"});
  testing::TempDir dir;
  ScenarioOptions options;
  options.start_cash = 1;
  options.start_date = std::array<std::uint32_t, 3>{1, 2, 3};
  options.description_de = "Heide";
  options.description_en = "Heath";
  // Written in the other dump mode than the one compared above, so the member order is checked for
  // this form as well.
  const std::filesystem::path file = dir.write("map.json", scenario_options_to_json(Json::object(), options).dump(true));
  const std::string q = testing::shell_quote(file.string());
  // keys_unsorted lists the members as they stand in the file; plain keys would sort them and hide
  // a wrong order. The -c option puts the list on one line, and jq ends it with a newline.
  EXPECT_EQ(testing::run("jq -c '.remake_only|keys_unsorted' " + q).out, "[\"start_cash\",\"start_date\",\"dosbox_ignores\"]\n");
  EXPECT_EQ(testing::run("jq -c '.description|keys_unsorted' " + q).out, "[\"de\",\"en\",\"dosbox_ignores\"]\n");
}

}  // namespace
}  // namespace vlk::editor

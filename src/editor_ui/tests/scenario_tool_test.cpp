#include <vlk/editor_ui/tools/scenario.hpp>

#include <array>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/editor/document.hpp>
#include <vlk/editor/scenario.hpp>

#include "map_kit.hpp"

namespace vlk::editor_ui {
namespace {

std::unique_ptr<editor::Document> blank(std::string_view name = "SCENARIO") { return testkit::blank_document(name); }

// The document's map.json with the options in it.
void set_options(editor::Document& doc, const editor::ScenarioOptions& options) {
  doc.set_map_info(editor::scenario_options_to_json(doc.map_info(), options));
}

TEST(ScenarioRead, BlankMapHasDefaultLoansAndItsName) {
  auto doc = blank("ELBTAL");
  const ScenarioValues v = read_scenario(*doc);
  EXPECT_EQ(v.name, "ELBTAL");
  EXPECT_EQ(v.profile, 1);
  for (const StartLoan& loan : v.loans) EXPECT_EQ(loan, (StartLoan{0, 0, 1, 4, 1}));
  EXPECT_TRUE(v.options.empty());
}

TEST(ScenarioRead, ReadsWhatTheCommandsStore) {
  auto doc = blank();
  for (const editor::Command& c : std::vector<editor::Command>{
           editor::SetScenarioProfile{7}, editor::SetStartCamera{1, 20, 30, 2, 9}, editor::SetLoan{2, 5000, 12, 3, 11, 30},
           editor::SetStammkapital{123456}, editor::SetEconomyIndex{150}}) {
    ASSERT_TRUE(doc->execute(c).ok()) << editor::to_string(c);
  }
  editor::ScenarioOptions options;
  options.start_cash = 777;
  options.start_date = std::array<std::uint32_t, 3>{3, 5, 7};
  options.description_en = "Hills";
  set_options(*doc, options);

  const ScenarioValues v = read_scenario(*doc);
  EXPECT_EQ(v.profile, 7);
  EXPECT_EQ(v.camera[1], (StartCamera{20, 30, 2, 9}));
  EXPECT_EQ(v.loans[2], (StartLoan{5000, 12, 3, 11, 30}));
  EXPECT_EQ(v.loans[1], StartLoan{});
  EXPECT_EQ(v.stammkapital, 123456);
  EXPECT_EQ(v.economy_index, 150);
  EXPECT_EQ(v.options, options);
}

TEST(ScenarioEdit, OnlyTheEconomyIndexGivesOneCommand) {
  const ScenarioValues before;
  ScenarioValues after = before;
  after.economy_index = 180;
  const ScenarioEdit edit = scenario_edit(before, after);
  EXPECT_EQ(edit.commands, (std::vector<editor::Command>{editor::SetEconomyIndex{180}}));
  EXPECT_FALSE(edit.options.has_value());
}

TEST(ScenarioEdit, OnlyTheGermanDescriptionGivesTheFullOptions) {
  ScenarioValues before;
  before.options.start_cash = 500;
  before.options.description_en = "Lakes";
  ScenarioValues after = before;
  after.options.description_de = "Seen";
  const ScenarioEdit edit = scenario_edit(before, after);
  EXPECT_TRUE(edit.commands.empty());
  ASSERT_TRUE(edit.options.has_value());
  EXPECT_EQ(*edit.options, after.options);
}

TEST(ScenarioEdit, CommandsComeInFieldOrderWithTheNewValues) {
  const ScenarioValues before;
  ScenarioValues after;
  after.economy_index = 90;
  after.stammkapital = 40;
  after.loans[4].day = 2;
  after.loans[0].amount = 10;
  after.camera[1].level = 3;
  after.camera[0].x = 5;
  after.profile = 4;
  after.name = "NEU";
  const ScenarioEdit edit = scenario_edit(before, after);
  const std::vector<editor::Command> want{
      editor::SetMapName{"NEU"},          editor::SetScenarioProfile{4},   editor::SetStartCamera{0, 5, 0, 1, 15},
      editor::SetStartCamera{1, 0, 0, 1, 3}, editor::SetLoan{0, 10, 0, 1, 4, 1}, editor::SetLoan{4, 0, 0, 1, 4, 2},
      editor::SetStammkapital{40},        editor::SetEconomyIndex{90}};
  EXPECT_EQ(edit.commands, want);
  EXPECT_FALSE(edit.options.has_value());
  EXPECT_TRUE(scenario_edit(after, after).commands.empty());
}

TEST(ScenarioEdit, AppliedCommandsReadBackAsTheEditedValues) {
  auto doc = blank();
  const ScenarioValues before = read_scenario(*doc);
  ScenarioValues after = before;
  after.name = "KUESTE";
  after.profile = 9;
  after.camera[0] = {12, 40, 2, 7};
  after.loans[3] = {2500, 8, 2, 2, 28};
  after.stammkapital = 99999;
  after.economy_index = 60;
  for (const editor::Command& c : scenario_edit(before, after).commands) {
    ASSERT_TRUE(doc->execute(c).ok()) << editor::to_string(c);
  }
  EXPECT_EQ(read_scenario(*doc), after);
}

TEST(ScenarioText, LoanSummary) {
  EXPECT_EQ(loan_summary({1000, 7, 2, 11, 30}, Lang::en), "7 % per year, due 11/30 in year 2");
  EXPECT_EQ(loan_summary({1000, 7, 2, 11, 30}, Lang::de), "7 % pro Jahr, fällig 30.11. im Jahr 2");
  EXPECT_EQ(loan_summary({0, 7, 2, 11, 30}, Lang::en), "");
  EXPECT_EQ(loan_summary({0, 7, 2, 11, 30}, Lang::de), "");
}

TEST(ScenarioText, ProfileNames) {
  EXPECT_EQ(scenario_profile_name(2, Lang::de), "Göteborg");
  EXPECT_EQ(scenario_profile_name(2, Lang::en), "Goeteborg");
  EXPECT_EQ(scenario_profile_name(9, Lang::en), "Cayman Islands");
  EXPECT_EQ(scenario_profile_name(10, Lang::de), "Washington D.C.");
  for (int slot : {0, 11, -1}) {
    EXPECT_EQ(scenario_profile_name(slot, Lang::de), "");
    EXPECT_EQ(scenario_profile_name(slot, Lang::en), "");
  }
}

TEST(ScenarioText, ProfileLines) {
  save::ScenarioProfile p;
  p.outside_holder = 4000;
  p.t6_shares = 600;
  EXPECT_EQ(scenario_profile_lines(p, Lang::en),
            (std::vector<std::string>{"Outside investors hold 4000 shares at the start.",
                                      "The Tarvo stock starts with 600 shares."}));
  p.news_10_34_off = true;
  EXPECT_EQ(scenario_profile_lines(p, Lang::de),
            (std::vector<std::string>{"Fremde Anleger halten zu Beginn 4000 Aktien.",
                                      "Die Tarvo-Aktie startet mit 600 Aktien.",
                                      "Zwei Nachrichten (10 und 34) kommen auf dieser Karte nie."}));
}

TEST(ScenarioText, LoanAmountTypedInDm) {
  struct Case {
    std::int64_t dm;
    std::int32_t stored;
  };
  for (const Case& c : {Case{12345, 1234}, Case{9, 0}, Case{-50, 0}, Case{1000000000, 100000000},
                        Case{5000000000, 100000000}}) {
    EXPECT_EQ(loan_amount_from_dm(c.dm), c.stored) << c.dm;
  }
  EXPECT_EQ(loan_amount_from_dm(12345) * 10, 12340);
}

TEST(ScenarioText, BufferCutsOnACharacterBoundary) {
  std::array<char, 8> buf{};
  buf.fill('x');
  detail::to_buffer(buf, "abc");
  EXPECT_EQ(std::string(buf.data()), "abc");
  EXPECT_EQ(buf[7], '\0');
  // Seven bytes fit; the second byte of "ä" would be the eighth.
  detail::to_buffer(buf, "abcdefä");
  EXPECT_EQ(std::string(buf.data()), "abcdef");
  detail::to_buffer(buf, "abcdeä");
  EXPECT_EQ(std::string(buf.data()), "abcdeä");
  // A three-byte character cut after its first byte.
  detail::to_buffer(buf, "abcdef€");
  EXPECT_EQ(std::string(buf.data()), "abcdef");
  detail::to_buffer(buf, "abcdefgh");
  EXPECT_EQ(std::string(buf.data()), "abcdefg");
}

TEST(ScenarioTool, SyncKeepsEditsUntilTheDocumentChanges) {
  auto doc = blank();
  ScenarioTool tool;
  tool.sync(*doc);
  EXPECT_EQ(tool.base(), read_scenario(*doc));
  tool.edited().economy_index = 200;
  tool.sync(*doc);
  EXPECT_EQ(tool.edited().economy_index, 200) << "nothing changed: the edit stays";

  // The shell applies an edit: the next sync reads it back as the base.
  ASSERT_TRUE(doc->execute(editor::SetEconomyIndex{150}).ok());
  tool.sync(*doc);
  EXPECT_EQ(tool.base().economy_index, 150);
  EXPECT_EQ(tool.edited(), tool.base());

  // An undo under unapplied edits replaces them with the document's values.
  tool.edited().name = "ANDERS";
  ASSERT_TRUE(doc->undo());
  tool.sync(*doc);
  EXPECT_EQ(tool.base().economy_index, 100);
  EXPECT_EQ(tool.edited(), tool.base());
}

TEST(ScenarioTool, SyncFollowsTheMapInformation) {
  auto doc = blank();
  ScenarioTool tool;
  tool.sync(*doc);
  tool.edited().stammkapital = 5;
  editor::ScenarioOptions options;
  options.description_de = "Neu";
  set_options(*doc, options);
  tool.sync(*doc);
  EXPECT_EQ(tool.base().options, options);
  EXPECT_EQ(tool.edited(), tool.base());
}

}  // namespace
}  // namespace vlk::editor_ui

/*
 * Checks the scenario form from the document's stored values to the edit it hands back.
 * read_scenario turns a document into plain values, and scenario_edit compares two such sets and
 * yields commands for the changed fields plus, separately, the scenario options if they differ.
 * The commands run through Document::execute, while the options are written into the map
 * information. ScenarioTool holds a base read from the document and an edited copy, and its sync
 * reads both again once the document has changed. The panel tests draw that tool in headless ImGui
 * frames, so an edit set by hand has to come after the first sync.
 */
#include <vlk/editor_ui/tools/scenario.hpp>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/editor/autosave.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/editor/scenario.hpp>
#include <vlk/editor/validate.hpp>
#include <vlk/editor_ui/plain.hpp>
#include <vlk/formats/game_text.hpp>

#include "imgui_labels.hpp"
#include "map_kit.hpp"

namespace vlk::editor_ui {
namespace {

// The default name doubles as a handle for the panel tests: they click the text SCENARIO to get
// into the name field.
std::unique_ptr<editor::Document> blank(std::string_view name = "SCENARIO") { return testkit::blank_document(name); }

// The document's map.json with the options in it.
void set_options(editor::Document& doc, const editor::ScenarioOptions& options) {
  // The options are merged into the map information the document already has. This path does not
  // go through execute, so a test can change the options without a command.
  doc.set_map_info(editor::scenario_options_to_json(doc.map_info(), options));
}

TEST(ScenarioRead, BlankMapHasDefaultLoansAndItsName) {
  auto doc = blank("ELBTAL");
  const ScenarioValues v = read_scenario(*doc);
  EXPECT_EQ(v.name, "ELBTAL");
  EXPECT_EQ(v.profile, 1);
  // In order the loan fields are amount, percent per year, then the due year, month and day. An
  // empty slot therefore has amount 0 and 0 %, and is due on 1 April of year 1.
  for (const StartLoan& loan : v.loans) EXPECT_EQ(loan, (StartLoan{0, 0, 1, 4, 1}));
  EXPECT_TRUE(v.options.empty());
}

TEST(ScenarioRead, ReadsWhatTheCommandsStore) {
  auto doc = blank();
  // The start camera and the loan commands begin with the slot they write. SetStartCamera{1, 20,
  // 30, 2, 9} sets view 1 to x 20, y 30, zoom 2 and level 9, and SetLoan{2, ...} fills loans[2].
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
  // The neighbour of the written slot still equals a default StartLoan, so the loan landed in slot
  // 2 and nowhere before it.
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
  // Fields that did not change give no command, so applying an edit does not write values the user
  // left alone.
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
  // The options travel as one value, not field by field. The start cash 500 and the English text
  // are handed over again with the new German one, as storing just the changed field would lose
  // them.
  EXPECT_EQ(*edit.options, after.options);
}

TEST(ScenarioEdit, CommandsComeInFieldOrderWithTheNewValues) {
  const ScenarioValues before;
  ScenarioValues after;
  // The fields are set from last to first, so the expected order below can come from scenario_edit
  // alone and not from the order of these assignments.
  after.economy_index = 90;
  after.stammkapital = 40;
  after.loans[4].day = 2;
  after.loans[0].amount = 10;
  after.camera[1].level = 3;
  after.camera[0].x = 5;
  after.profile = 4;
  after.name = "NEU";
  const ScenarioEdit edit = scenario_edit(before, after);
  // A command carries its whole slot, unchanged fields included. Setting just loans[4].day to 2
  // gives SetLoan{4, 0, 0, 1, 4, 2}, and setting just camera[0].x to 5 gives SetStartCamera{0, 5,
  // 0, 1, 15}, with zoom 1 and level 15 from the defaults.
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
  // Comparing the whole struct also catches a command that changes a field it was not meant to
  // touch.
  EXPECT_EQ(read_scenario(*doc), after);
}

// An amount of 0 marks an empty loan, which gets no summary even when its rate and date are filled
// in. The order of day and month follows the language: 11/30 in English, 30.11. in German.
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
  // Slots run from 1 to 10. Both neighbours of that range and a negative number give an empty name
  // instead of reading past the table.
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
  // The line about the two news items depends on this flag. With the flag unset the same profile
  // gave just two lines above.
  p.news_10_34_off = true;
  EXPECT_EQ(scenario_profile_lines(p, Lang::de),
            (std::vector<std::string>{"Fremde Anleger halten zu Beginn 4000 Aktien.",
                                      "Die Tarvo-Aktie startet mit 600 Aktien.",
                                      "Zwei Nachrichten (10 und 34) kommen auf dieser Karte nie."}));
}

// The game's money is stored in tens of DM and shown times ten; the scenario note names the start
// cash of the DOS game as the game shows it.
TEST(ScenarioText, MoneyShowsAsTheGameShowsIt) {
  // The factor of ten comes before the grouping: 12,500,000 stored becomes 125,000,000, and -1234
  // becomes -12,340 with the sign in front.
  EXPECT_EQ(money_text(12'500'000, Lang::en), "125,000,000 DM");
  EXPECT_EQ(money_text(12'500'000, Lang::de), "125.000.000 DM");
  EXPECT_EQ(money_text(0, Lang::en), "0 DM");
  EXPECT_EQ(money_text(-1234, Lang::en), "-12,340 DM");
  EXPECT_EQ(money_text(99, Lang::en), "990 DM");
}

TEST(ScenarioText, LoanAmountTypedInDm) {
  // The typed amount is 64 bits wide because a user can enter more than 32 bits hold, such as
  // 5,000,000,000. It has to be limited before it is narrowed to the stored type.
  struct Case {
    std::int64_t dm;
    std::int32_t stored;
  };
  // The amount is divided by ten and the rest dropped: 12345 gives 1234 and 9 gives 0. Negative
  // input becomes 0, and the result stops at 100,000,000, so 5,000,000,000 DM is stored like
  // 1,000,000,000 DM.
  for (const Case& c : {Case{12345, 1234}, Case{9, 0}, Case{-50, 0}, Case{1000000000, 100000000},
                        Case{5000000000, 100000000}}) {
    EXPECT_EQ(loan_amount_from_dm(c.dm), c.stored) << c.dm;
  }
  // The last digit does not survive the round trip: 12345 DM typed comes back as 12340 DM.
  EXPECT_EQ(loan_amount_from_dm(12345) * 10, 12340);
}

TEST(ScenarioText, BufferCutsOnACharacterBoundary) {
  std::array<char, 8> buf{};
  // Filling the buffer first makes a missing terminator or a stale last byte visible, which a
  // zeroed buffer would hide.
  buf.fill('x');
  detail::to_buffer(buf, "abc");
  EXPECT_EQ(std::string(buf.data()), "abc");
  EXPECT_EQ(buf[7], '\0');
  // Seven bytes fit; the second byte of "ä" would be the eighth.
  detail::to_buffer(buf, "abcdefä");
  EXPECT_EQ(std::string(buf.data()), "abcdef");
  // Five letters and the two bytes of "ä" make seven, so the character just fits before the
  // terminator and must not be cut.
  detail::to_buffer(buf, "abcdeä");
  EXPECT_EQ(std::string(buf.data()), "abcdeä");
  // A three-byte character cut after its first byte.
  detail::to_buffer(buf, "abcdef€");
  EXPECT_EQ(std::string(buf.data()), "abcdef");
  // With plain ASCII the cut falls at the seventh byte, since the eighth is kept for the
  // terminator.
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
  // The undone command was the only one, so the index is back at the blank map's 100, neither the
  // 150 just undone nor the 200 typed earlier.
  EXPECT_EQ(tool.base().economy_index, 100);
  EXPECT_EQ(tool.edited(), tool.base());
}

// The options are changed here without a command, and sync has to notice that as well. The
// unapplied stammkapital of 5 gives way to the document's value, as it does after an undo.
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

TEST(ScenarioRead, NameInTheGameCodePageComesAsUtf8) {
  save::SaveSet set = testkit::blank_set("NAME");
  // The raw name bytes go straight into the file, past any command that could convert them. The
  // byte 0x84 on its own is not valid UTF-8, so the name has to be converted before it can be
  // shown.
  set.file(save::SaveFile::av) = editor::detail::blank_av(1, "M\x84HLE");
  auto doc = editor::Document::open_set(std::move(set), testkit::tables(), "code page", save::Json{});
  const ScenarioValues v = read_scenario(*doc);
  EXPECT_EQ(v.name, formats::game_text_to_utf8("M\x84HLE"));
  EXPECT_NE(v.name, "M\x84HLE");
}

// ---- panel ----

// The scenario form of one document in a headless frame; `last` keeps what "Apply" returned.
struct ScenarioForm {
  explicit ScenarioForm(Lang l = Lang::en, bool x = false) : lang(l), expert(x) {}
  void frame() {
    kit.frame([&] {
      // The panel returns an edit just in the frame where one is taken. Frames without one return
      // early and leave `last` as it was, so a test that expects no new edit has to reset it
      // first.
      auto edit = tool.ui_panel(lang, doc.get(), view_cell, expert);
      if (!edit) return;
      // As the shell does: the edit's commands as one step.
      if (apply) {
        // Just the commands are run; options in the edit are kept in `last` and not written to the
        // document. A failed command leaves this lambda at once, so neither `applied` nor `last`
        // changes then.
        for (const editor::Command& c : edit->commands) ASSERT_TRUE(doc->execute(c).ok()) << editor::to_string(c);
        ++applied;
      }
      last = std::move(edit);
    });
  }
  // Press and release get a frame each, so that the panel sees the key go down before it comes up
  // again.
  void tap(ImGuiKey key) {
    ImGui::GetIO().AddKeyEvent(key, true);
    frame();
    ImGui::GetIO().AddKeyEvent(key, false);
    frame();
  }
  // A true result does not mean that an edit came out: the tests also expect true for Apply on an
  // unchanged form. What the click did has to be read from `last` or from the tool.
  bool click(std::string_view text) {
    return testkit::click_text(kit, text, [&] { frame(); });
  }
  bool shows(std::string_view text) {
    // Two frames are drawn before the search, so that values a test has just set are on the
    // screen. These frames run the whole panel and can therefore also fill `last`.
    frame();
    frame();
    return testkit::shows(text);
  }
  testkit::ImGuiKit kit;
  std::unique_ptr<editor::Document> doc = blank();
  ScenarioTool tool;
  std::optional<ScenarioEdit> last;
  std::optional<render::Point> view_cell;
  Lang lang;
  bool expert;
  bool apply = false;  // apply the returned edits to the document
  int applied = 0;
};

TEST(ScenarioPanel, WithoutDocumentDrawsNothing) {
  ScenarioForm form;
  form.doc.reset();
  EXPECT_FALSE(form.shows("Apply"));
  EXPECT_FALSE(form.shows("Map name (16 characters)"));
  EXPECT_FALSE(form.last.has_value());
}

TEST(ScenarioPanel, NoteNamesTheStartCashAsTheGameShowsIt) {
  ScenarioForm form;
  EXPECT_TRUE(form.shows("1 April year 1 with a start cash of 125,000,000 DM."));
  // The stored number must not appear as it is. The search text is not part of 125,000,000, so the
  // check cannot trip over the right amount.
  EXPECT_FALSE(form.shows("12,500,000"));
  ScenarioForm german(Lang::de);
  EXPECT_TRUE(german.shows("den 1. April Jahr 1 und als Startkapital 125.000.000 DM."));
}

TEST(ScenarioPanel, UnchangedFormCannotApplyOrDiscard) {
  ScenarioForm form;
  ASSERT_TRUE(form.click("Apply"));
  EXPECT_FALSE(form.last.has_value());
  form.tool.edited().economy_index = 120;
  ASSERT_TRUE(form.click("Apply"));
  ASSERT_TRUE(form.last.has_value());
  EXPECT_EQ(form.last->commands, (std::vector<editor::Command>{editor::SetEconomyIndex{120}}));
  // Discard puts the document's values back; Apply returns nothing in the other frames.
  form.last.reset();
  // The form does not apply edits here, so the document still has its old index and 120 is still
  // pending. That gives Discard something to put back.
  ASSERT_TRUE(form.click("Discard"));
  EXPECT_EQ(form.tool.edited(), form.tool.base());
  EXPECT_FALSE(form.last.has_value());
}

TEST(ScenarioPanel, StartDateAndStartCashTicks) {
  ScenarioForm form;
  ASSERT_TRUE(form.click("Start date (year, month, day)"));
  // Ticking the box fills in 1 April of year 1, the date the note names, and unticking it removes
  // the option entirely instead of storing that date.
  EXPECT_EQ(form.tool.edited().options.start_date, (std::array<std::uint32_t, 3>{1, 4, 1}));
  ASSERT_TRUE(form.click("Start date (year, month, day)"));
  EXPECT_FALSE(form.tool.edited().options.start_date.has_value());

  EXPECT_FALSE(form.shows("x 10")) << "the start cash is shown in DM";
  ASSERT_TRUE(form.click("Start cash (DM)"));
  EXPECT_EQ(form.tool.edited().options.start_cash, 12500000);
  // Shown as the game shows the cash of a new game: the stored tens of DM times ten.
  EXPECT_TRUE(form.shows("125,000,000 DM"));
  ASSERT_TRUE(form.click("Apply"));
  ASSERT_TRUE(form.last.has_value());
  // A start cash is part of the options, so Apply returns no command for it, just the options.
  EXPECT_TRUE(form.last->commands.empty());
  ASSERT_TRUE(form.last->options.has_value());
  EXPECT_EQ(form.last->options->start_cash, 12500000);
}

TEST(ScenarioPanel, OptionsProblemBlocksApply) {
  ScenarioForm form;
  // The first frame lets the tool read the document. The edit below then stands on the document's
  // values and is not replaced by that first read.
  form.frame();
  form.tool.edited().options.start_date = std::array<std::uint32_t, 3>{1, 2, 31};
  const std::optional<std::string> problem = editor::check_scenario_options(form.tool.edited().options);
  ASSERT_TRUE(problem.has_value());
  EXPECT_TRUE(form.shows("The start date needs a year from 1 to 999 and a day the calendar has."));
  EXPECT_FALSE(form.shows(*problem)) << "the model's English reason only in expert mode";
  ASSERT_TRUE(form.click("Apply"));
  EXPECT_FALSE(form.last.has_value());
}

TEST(ScenarioPanel, GermanFormShowsTheOptionsProblemInGerman) {
  ScenarioForm form(Lang::de);
  form.frame();
  form.tool.edited().options.start_cash = -1;
  EXPECT_TRUE(form.shows("Startkapital nur von 0 bis 20.000.000.000 DM."));
  ASSERT_TRUE(form.click("Übernehmen"));
  EXPECT_FALSE(form.last.has_value());
}

TEST(ScenarioPanel, SimpleLoanShowsDm) {
  ScenarioForm form;
  form.frame();
  form.tool.edited().loans[0] = {1234, 6, 2, 5, 17};
  EXPECT_FALSE(form.shows("Amount (DM, 0 = empty)")) << "the loans start closed";
  ASSERT_TRUE(form.click("Loans at the start"));
  // The stored 1234 appears in the field as DM, times ten and without grouping.
  EXPECT_TRUE(form.shows("12340"));
  EXPECT_TRUE(form.shows("6 % per year, due 5/17 in year 2"));
  // The labels count from 1, so "Loan 5" belongs to loans[4].
  EXPECT_TRUE(form.shows("Loan 5"));
}

TEST(ScenarioPanel, ProfileComboAndLines) {
  ScenarioForm form;
  EXPECT_TRUE(form.shows("Berlin (1)"));
  EXPECT_TRUE(form.shows("Outside investors hold"));
  // The first click opens the list on its current entry and the second picks another. The number
  // in brackets is the slot itself, so "Vienna (5)" stores 5.
  ASSERT_TRUE(form.click("Berlin (1)"));
  ASSERT_TRUE(form.click("Vienna (5)"));
  EXPECT_EQ(form.tool.edited().profile, 5);
  // A slot the game does not know shows why there are no lines.
  form.tool.edited().profile = 0;
  EXPECT_TRUE(form.shows("scenario 0 outside 1..10"));
}

TEST(ScenarioPanel, ExpertShowsRawFieldsInGerman) {
  ScenarioForm form(Lang::de, true);
  EXPECT_TRUE(form.shows("Szenario-Profil (Ziel-Slot MAPnn)"));
  EXPECT_TRUE(form.shows("Konjunktur-Index (5..220)"));
  EXPECT_TRUE(form.shows("Stammkapital (x 10 DM)"));
  EXPECT_TRUE(form.shows("Tiefste sichtbare Ebene"));
  EXPECT_TRUE(form.shows("Startkapital"));
  EXPECT_FALSE(form.shows("Spielt sich wie Karte"));
}

TEST(ScenarioPanel, CurrentViewBecomesTheStartView) {
  ScenarioForm form;
  ASSERT_TRUE(form.click("Use the current view"));
  EXPECT_EQ(form.tool.edited().camera[0], form.tool.base().camera[0]) << "disabled without a view";
  form.view_cell = render::Point{200, 33};
  ASSERT_TRUE(form.click("Use the current view"));
  // The column 200 is limited to 127 while the row 33 is taken as it is. The second start view
  // keeps its value.
  EXPECT_EQ(form.tool.edited().camera[0].x, 127);
  EXPECT_EQ(form.tool.edited().camera[0].y, 33);
  EXPECT_EQ(form.tool.edited().camera[1], form.tool.base().camera[1]);
}

// Zoom 0 in both start views (the game stops on it): the form offers zoom 1, and "Apply" stores
// it, which mends the validator's finding.
TEST(ScenarioPanel, ZoomZeroIsOfferedAsOneAndApplyMendsIt) {
  save::SaveSet set = testkit::blank_set("ZOOM");
  std::vector<std::uint8_t>& av = set.file(save::SaveFile::av);
  // Clearing these four bytes leaves both start views with zoom 0. The count of two findings below
  // confirms that the offsets hit both.
  for (const std::size_t at : {84u, 85u, 86u, 87u}) av[at] = 0;
  ScenarioForm form;
  form.doc = editor::Document::open_set(std::move(set), testkit::tables(), "zoom", save::Json{});
  // Validates the form's document anew at each call, so the same lambda serves before and after
  // the repair.
  const auto zoom_findings = [&] {
    std::size_t n = 0;
    for (const editor::Finding& f : editor::validate(*form.doc))
      if (f.rule == "F-AV-ZOOM") ++n;
    return n;
  };
  ASSERT_EQ(zoom_findings(), 2u);
  // Nothing was edited by hand, yet Apply has something to return: the zoom 1 the form offers
  // differs from the stored 0 in both views, which makes two commands.
  ASSERT_TRUE(form.click("Apply"));
  ASSERT_TRUE(form.last.has_value());
  ASSERT_EQ(form.last->commands.size(), 2u);
  for (const editor::Command& c : form.last->commands) {
    const auto* camera = std::get_if<editor::SetStartCamera>(&c);
    ASSERT_NE(camera, nullptr) << editor::to_string(c);
    EXPECT_EQ(camera->zoom, 1);
    // The form does not apply edits in this test, so the commands are run here before the findings
    // are counted again.
    EXPECT_TRUE(form.doc->execute(c).ok()) << editor::to_string(c);
  }
  EXPECT_EQ(zoom_findings(), 0u);
}

TEST(ScenarioPanel, TypedNameBecomesTheEditedName) {
  ScenarioForm form;
  ASSERT_TRUE(form.click("SCENARIO"));
  ImGuiIO& io = ImGui::GetIO();
  // End puts the cursor behind the last letter, wherever the click left it, so the X is appended
  // and not inserted.
  io.AddKeyEvent(ImGuiKey_End, true);
  form.frame();
  io.AddKeyEvent(ImGuiKey_End, false);
  form.frame();
  io.AddInputCharactersUTF8("X");
  form.frame();
  EXPECT_EQ(form.tool.edited().name, "SCENARIOX");
  ASSERT_TRUE(form.click("Apply"));
  ASSERT_TRUE(form.last.has_value());
  EXPECT_EQ(form.last->commands, (std::vector<editor::Command>{editor::SetMapName{"SCENARIOX"}}));
}

// Leaving the name field after a change (Enter or a click elsewhere) takes the name by itself as
// one step; the form's other unapplied values stay for "Apply". Escape and an unchanged name take
// nothing.
TEST(ScenarioPanel, LeftNameFieldTakesTheNameAlone) {
  ScenarioForm form;
  // With this set, a taken name really changes the document. The next sync then sees a changed
  // document while another edit is pending, which is the case under test.
  form.apply = true;
  form.tool.sync(*form.doc);
  form.tool.edited().economy_index = 120;
  ASSERT_TRUE(form.click("SCENARIO"));
  form.tap(ImGuiKey_End);
  ImGui::GetIO().AddInputCharactersUTF8("x");
  form.frame();
  EXPECT_EQ(form.applied, 0) << "nothing is taken while typing";
  form.tap(ImGuiKey_Enter);
  form.frame();
  ASSERT_EQ(form.applied, 1);
  // The pending economy index of 120 differs from the document too, but it must not slip into the
  // step the name field takes.
  EXPECT_EQ(form.last->commands, (std::vector<editor::Command>{editor::SetMapName{"SCENARIOX"}}));
  EXPECT_FALSE(form.last->options.has_value());
  EXPECT_EQ(form.doc->name(), "SCENARIOX");
  EXPECT_EQ(form.tool.base().name, "SCENARIOX");
  // After an undo, sync drops pending edits; after the name's own step it must not. Otherwise
  // leaving the name field would silently reset the rest of the form.
  EXPECT_EQ(form.tool.edited().economy_index, 120) << "the other edits stay over the name's step";
  EXPECT_EQ(form.doc->av().state.economy_index, 100);

  // A click elsewhere takes it too; Apply then takes the rest.
  ASSERT_TRUE(form.click("SCENARIOX"));
  form.tap(ImGuiKey_End);
  form.tap(ImGuiKey_Backspace);
  // The label lies outside the input field, so this click does nothing but take the focus away
  // from it.
  ASSERT_TRUE(form.click("Map name (16 characters)"));
  form.frame();
  ASSERT_EQ(form.applied, 2);
  EXPECT_EQ(form.doc->name(), "SCENARIO");
  ASSERT_TRUE(form.click("Apply"));
  ASSERT_EQ(form.applied, 3);
  // The name is already in the document, so Apply returns the index alone and does not store the
  // name a second time.
  EXPECT_EQ(form.last->commands, (std::vector<editor::Command>{editor::SetEconomyIndex{120}}));

  // Escape puts the name back and takes nothing; leaving an unchanged field neither.
  ASSERT_TRUE(form.click("SCENARIO"));
  ImGui::GetIO().AddInputCharactersUTF8("Y");
  form.frame();
  form.tap(ImGuiKey_Escape);
  ASSERT_TRUE(form.click("SCENARIO"));
  form.tap(ImGuiKey_Enter);
  // The count still stands at 3, so neither the escaped edit nor the unchanged field added an undo
  // step.
  EXPECT_EQ(form.applied, 3);
  EXPECT_EQ(form.doc->name(), "SCENARIO");
  EXPECT_EQ(form.tool.edited().name, "SCENARIO");
}

// Typed letters become capitals and umlauts the game's codes; a character the game lacks is
// refused with a hint under the field. The stored name reads back as the typed text.
TEST(ScenarioPanel, NameFieldTakesTheGamesCharactersOnly) {
  ScenarioForm form;
  // A name of two letters can be emptied with two Backspaces, which lets the typed text stand
  // alone.
  form.doc = blank("QQ");
  ASSERT_TRUE(form.click("QQ"));
  ImGuiIO& io = ImGui::GetIO();
  for (const ImGuiKey key : {ImGuiKey_End, ImGuiKey_Backspace, ImGuiKey_Backspace}) {
    io.AddKeyEvent(key, true);
    form.frame();
    io.AddKeyEvent(key, false);
    form.frame();
  }
  ASSERT_EQ(form.tool.edited().name, "");
  io.AddInputCharactersUTF8("Audit Mäp ß2");
  form.frame();
  // The letters are raised, ä included, but ß has no capital in this set and stays as typed.
  EXPECT_EQ(form.tool.edited().name, "AUDIT MÄP ß2");
  EXPECT_FALSE(form.tool.name_refused());
  EXPECT_FALSE(form.shows("Only capitals, digits, Ä, Ö, Ü, ß, ¿, ¡, ‰, ▲ and plain signs: the game knows no others."));
  // Of these five characters é, { and ~ are dropped one by one while a and b still go in. One bad
  // character does not discard the rest of the input.
  io.AddInputCharactersUTF8("é{~ab");
  form.frame();
  EXPECT_EQ(form.tool.edited().name, "AUDIT MÄP ß2AB");
  EXPECT_TRUE(form.tool.name_refused());
  EXPECT_TRUE(form.shows("Only capitals, digits, Ä, Ö, Ü, ß, ¿, ¡, ‰, ▲ and plain signs: the game knows no others."));
  io.AddInputCharactersUTF8("CDEFGH");
  form.frame();
  // The name had 14 characters, so just C and D fit. The limit counts characters, not bytes: Ä and
  // ß take two bytes each in UTF-8, which makes 18 bytes here. Running out of room is not a
  // refusal, so the hint goes away.
  EXPECT_EQ(form.tool.edited().name, "AUDIT MÄP ß2ABCD") << "16 characters at most";
  EXPECT_FALSE(form.tool.name_refused());

  ASSERT_TRUE(form.click("Apply"));
  ASSERT_TRUE(form.last.has_value());
  ASSERT_EQ(form.last->commands.size(), 1u);
  ASSERT_TRUE(form.doc->execute(form.last->commands[0]).ok()) << editor::to_string(form.last->commands[0]);
  // Ä is stored as 0x66 and ß as 0x69, codes that ASCII uses for small letters. The literal is
  // split after \x69 because the digits and letters that follow would otherwise be read as part of
  // the same hex escape.
  EXPECT_EQ(form.doc->name(),
            "AUDIT M\x66P \x69"
            "2ABCD");
  EXPECT_EQ(read_scenario(*form.doc).name, "AUDIT MÄP ß2ABCD");
  // The folder name comes from the readable name, not from the stored codes: ä turns into ae, ß
  // into ss, and spaces into hyphens.
  EXPECT_EQ(editor::folder_name(form.doc->display_name()), "audit-maep-ss2abcd");
}

// The signs of the game's character set beyond ASCII are taken as typed and stored as its codes.
TEST(ScenarioPanel, NameFieldTakesTheGamesSigns) {
  ScenarioForm form;
  form.doc = blank("QQ");
  ASSERT_TRUE(form.click("QQ"));
  ImGuiIO& io = ImGui::GetIO();
  for (const ImGuiKey key : {ImGuiKey_End, ImGuiKey_Backspace, ImGuiKey_Backspace}) {
    io.AddKeyEvent(key, true);
    form.frame();
    io.AddKeyEvent(key, false);
    form.frame();
  }
  // The small letters between the signs are still raised to capitals, so the signs must pass the
  // same step unchanged.
  io.AddInputCharactersUTF8("\u00A1hola\u00BF 5\u2030 \u25B2");
  form.frame();
  EXPECT_EQ(form.tool.edited().name, "\u00A1HOLA\u00BF 5\u2030 \u25B2");
  EXPECT_FALSE(form.tool.name_refused());
  ASSERT_TRUE(form.click("Apply"));
  ASSERT_TRUE(form.last.has_value());
  ASSERT_EQ(form.last->commands.size(), 1u);
  ASSERT_TRUE(form.doc->execute(form.last->commands[0]).ok()) << editor::to_string(form.last->commands[0]);
  // Each sign takes one byte in the stored name, even those that need two or three in UTF-8: the
  // 11 characters become 11 bytes.
  EXPECT_EQ(form.doc->name(), "\x63HOLA\x62 5\x65 \x6A");
  EXPECT_EQ(read_scenario(*form.doc).name, "\u00A1HOLA\u00BF 5\u2030 \u25B2");
}

TEST(ScenarioText, MapNameCharacters) {
  // A result of 0 means the character is refused. The pairs test the edges of the accepted ranges:
  // the backquote and { sit directly before a and after z in ASCII, and ▼ is refused although ▲ is
  // taken.
  for (const auto& [typed, stored] : std::vector<std::pair<char32_t, char32_t>>{{U'a', U'A'},
                                                                                {U'z', U'Z'},
                                                                                {U'Q', U'Q'},
                                                                                {U' ', U' '},
                                                                                {U'_', U'_'},
                                                                                {U'0', U'0'},
                                                                                {U'\u00E4', U'\u00C4'},
                                                                                {U'\u00FC', U'\u00DC'},
                                                                                {U'\u00DF', U'\u00DF'},
                                                                                {U'\u00BF', U'\u00BF'},
                                                                                {U'\u00A1', U'\u00A1'},
                                                                                {U'\u2030', U'\u2030'},
                                                                                {U'\u25B2', U'\u25B2'},
                                                                                {U'\u00A2', 0},
                                                                                {U'\u25BC', 0},
                                                                                {U'`', 0},
                                                                                {U'{', 0},
                                                                                {U'~', 0},
                                                                                {U'\u00E9', 0},
                                                                                {U'\n', 0},
                                                                                {U'\u20AC', 0}}) {
    // The cast makes a failure print the code point as a number, which also works for the line
    // feed.
    EXPECT_EQ(map_name_char(typed), stored) << static_cast<std::uint32_t>(typed);
  }
}

}  // namespace
}  // namespace vlk::editor_ui

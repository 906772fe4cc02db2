/*
 * Runs editor commands against documents and checks their effect on the map layers, the AV.DAT
 * state, the undo history, the journal and the state hash. A command enters through execute, which
 * journals it even when it is refused; a change outside a transaction becomes an undo step at
 * once, while changes inside one are gathered until the outermost commit or taken back by
 * rollback. Some tests first write layers directly through DocumentAccess and must then call
 * refresh, because the file image and the hash follow such a write only after that call. The last
 * test breaks a document on purpose and checks that it refuses further work.
 */
#include <gtest/gtest.h>

#include "editor_kit.hpp"

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <vlk/core/format.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/editor/journal.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::editor {
namespace {

using testkit::game_tables;
using testkit::open_synthetic;
using testing::error_text;

// The name matters to the rollback test, which renames the map inside a transaction and expects to
// read EXEC again afterwards.
std::unique_ptr<Document> blank() { return Document::create_blank(game_tables(), 1, "EXEC"); }

// A rail drag of `steps` cells in direction 3 (one row down and to the left each) from (x, y) on level 3.
Command rail_drag(int x, int y, int steps) {
  // The command carries the row as ys, 6 less than the cell row y at view level 3: rail_drag(40,
  // 40, 5) sends ys 34. The building placement in the full-catalogue test shifts its row in the
  // same way.
  sim::cmd::TrackDrag drag;
  drag.tool = 0;
  drag.x = x;
  drag.ys = y - 6;
  drag.view_level = 3;
  drag.tunnel_level = 3;
  drag.dir = 3;
  drag.steps = steps;
  return SimCommand{drag};
}

// A refused command must leave no trace except its journal entry and one log line. The cases share
// one document, so a value that slipped through would also upset the checks of the cases after it.
TEST(DocumentExecute, OwnExecutorsRefuseOutOfRangeValues) {
  struct Case {
    Command command;
    Refusal refusal;
    // An empty text means that only the kind of refusal is checked, as for the dig and tower cases
    // at the end.
    std::string message;
  };
  // Most values lie just past a limit: height 64 against 63, sprite level 16 against 15, track
  // level 12 would be the next after 11, and a name of 17 characters against 16. Dates are checked
  // against the calendar, so 95-2-30 is refused even with amount 0, which otherwise clears a loan
  // slot. The font cases show that the text names the missing character, escaped for a control
  // byte and as it stands for a two-byte UTF-8 letter.
  const std::vector<Case> cases = {
      {SetHeight{1, 2, 64}, Refusal::invalid_argument,
       "set_height (1, 2) = 64: cell outside the map or height outside 0..63"},
      {SetHeight{-1, 2, 5}, Refusal::invalid_argument,
       "set_height (-1, 2) = 5: cell outside the map or height outside 0..63"},
      {SetCellSprite{1, 2, 16, 0}, Refusal::invalid_argument,
       "set_cell_sprite (1, 2) L16 = 0x0: outside the map, levels 0..15 or sprites 0..255"},
      {SetTrackSprite{1, 128, 3, 5}, Refusal::invalid_argument,
       "set_track_sprite (1, 128) L3 = 0x5: outside the map, levels 0..11 or sprites 0..255"},
      {SetBuildingState{1, 2, 256}, Refusal::invalid_argument,
       "set_building_state (1, 2) = 256: outside the map or not a byte"},
      {SetMapName{"ABCDEFGHIJKLMNOPQ"}, Refusal::invalid_argument,
       "set_map_name \"ABCDEFGHIJKLMNOPQ\": at most 16 characters that the game's font can show"},
      {SetMapName{"AB\x7F"}, Refusal::invalid_argument,
       "set_map_name \"AB\\x7f\": at most 16 characters that the game's font can show (it has no '\\x7f')"},
      {SetMapName{"Caf\xc3\xa9"}, Refusal::invalid_argument,
       "set_map_name \"Caf\xc3\xa9\": at most 16 characters that the game's font can show (it has no '\xc3\xa9')"},
      {SetScenarioProfile{11}, Refusal::invalid_argument, "set_scenario_profile 11: the slot is 1..10"},
      {SetStartCamera{0, 5, 6, 3, 2}, Refusal::invalid_argument,
       "set_start_camera window 0 (5, 6) zoom 3 level 2: window 0..1, cell 0..127, zoom 1..2, level 0..15"},
      {SetLoan{0, 1000, 5, 95, 2, 31}, Refusal::invalid_argument,
       "set_loan slot 0 amount 1000 rate 5 due 95-2-31: slot 0..4, amount 0..100000000, rate 0..1000, a calendar "
       "date in years 1..999"},
      {SetLoan{0, 0, 0, 95, 2, 30}, Refusal::invalid_argument,
       "set_loan slot 0 amount 0 rate 0 due 95-2-30: slot 0..4, amount 0..100000000, rate 0..1000, a calendar date "
       "in years 1..999"},
      {SetLoan{0, -1, 0, 95, 2, 3}, Refusal::invalid_argument,
       "set_loan slot 0 amount -1 rate 0 due 95-2-3: slot 0..4, amount 0..100000000, rate 0..1000, a calendar date in "
       "years 1..999"},
      {SetStammkapital{100000001}, Refusal::invalid_argument, "set_stammkapital 100000001: 0..100000000"},
      {SetEconomyIndex{4}, Refusal::invalid_argument, "set_economy_index 4: 5..220"},
      {SetEconomyIndex{221}, Refusal::invalid_argument, "set_economy_index 221: 5..220"},
      {SimCommand{sim::cmd::BankOpen{}}, Refusal::not_in_editor,
       "'bank_open' changes no map content and is not available in the editor"},
      {TerrainEdit{"dig", 5, 5, 1, 4, 12, 0}, Refusal::invalid_argument, ""},
      {SetTower{3, 3, 0x10, 0, 0, 1, 0}, Refusal::invalid_argument, ""},
  };
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = open_synthetic(dir.path(), "MAP01");
  const std::string hash = doc->state_hash();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // A new capture for each case keeps the count below at one; a shared one would add up the
    // lines of earlier cases with the same refusal.
    testing::LogCapture log;
    const Result result = doc->execute(c.command);
    EXPECT_EQ(result.refusal, c.refusal) << to_string(c.command) << ": " << result.message;
    if (!c.message.empty()) {
      EXPECT_EQ(result.message, c.message);
    }
    EXPECT_EQ(log.count(fmt::format("({})", refusal_name(c.refusal))), 1u) << to_string(c.command);
    EXPECT_EQ(doc->state_hash(), hash) << to_string(c.command);
    EXPECT_TRUE(doc->history().steps().empty());
    // Refusals are journaled too, so after case i there are i + 1 entries. The size is asserted
    // before back() is read, which needs a journal that is not empty.
    ASSERT_EQ(doc->journal().entries().size(), i + 1);
    EXPECT_EQ(doc->journal().entries().back(), (JournalEntry{JournalOp::command, {}, c.command}));
  }
  EXPECT_FALSE(doc->dirty());
}

TEST(DocumentExecute, OwnExecutorsWriteTheirFields) {
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = open_synthetic(dir.path(), "MAP01");
  // Cell (x, y) lies at y * 128 + x, so (1, 2) is byte 257. The value 0xC5 is height 5 in the low
  // six bits with both top bits set, a state that no command builds.
  std::uint8_t& mh = DocumentAccess::network(*doc).map.mh[2 * 128 + 1];
  mh = 0xC5;
  DocumentAccess::refresh(*doc);
  // Taken after the refresh, so that this hash covers the 0xC5 byte. The undo loop at the end has
  // to come back to exactly this state.
  const std::string start = doc->state_hash();
  ASSERT_TRUE(doc->execute(SetHeight{1, 2, 10}).ok());
  // Only the low six bits change: 0xC5 keeps 0xC0 and takes 10 (0x0A), which gives 0xCA. The file
  // image must show the same byte as the layer.
  EXPECT_EQ(doc->map().mh[2 * 128 + 1], 0xCA);
  EXPECT_EQ(doc->files()[2][2 * 128 + 1], 0xCA);

  // The limit counts characters, not bytes: 14 letters, the two-byte \xc3\xbc and the exclamation
  // mark make exactly 16. The name comes back in upper case, with the umlaut as the single byte
  // 0x68.
  ASSERT_TRUE(doc->execute(SetMapName{"Abcdefghijklmn\xc3\xbc!"}).ok());
  EXPECT_EQ(doc->name(), "ABCDEFGHIJKLMN\x68!");
  // An empty name is valid and replaces the old one completely.
  ASSERT_TRUE(doc->execute(SetMapName{""}).ok());
  EXPECT_EQ(doc->name(), "");

  ASSERT_TRUE(doc->execute(SetLoan{0, 1000, 7, 95, 2, 28}).ok());
  ASSERT_TRUE(doc->execute(SetLoan{1, 2000, 8, 96, 2, 29}).ok());  // year 96 is a leap year
  // Amounts are stored times four: 1000 becomes 4000 and 2000 becomes 8000, so the total is 12000.
  // The total has to follow each change of a slot.
  EXPECT_EQ(doc->av().state.loans, 12000);
  // The due date is packed as year * 65536 + month * 256 + day, so 95-2-28 is stored as 6226460.
  EXPECT_EQ(doc->av().state.loan_slots[0], (sim::Loan{4000, 95u * 65536u + 2u * 256u + 28u, 7}));
  // Amount 0 empties the slot, and the date given with it is not kept. The date must still be a
  // valid one, here 1-1-1. Only the 8000 of slot 1 remain in the total.
  ASSERT_TRUE(doc->execute(SetLoan{0, 0, 0, 1, 1, 1}).ok());
  EXPECT_EQ(doc->av().state.loan_slots[0], sim::Loan{});
  EXPECT_EQ(doc->av().state.loans, 8000);

  ASSERT_TRUE(doc->execute(SetStammkapital{250}).ok());
  // The same factor of four as for loans: 250 is stored as 1000.
  EXPECT_EQ(doc->av().state.stammkapital, 1000);
  ASSERT_TRUE(doc->execute(SetEconomyIndex{5}).ok());
  EXPECT_EQ(doc->av().state.economy_index, 5);
  ASSERT_TRUE(doc->execute(SetScenarioProfile{7}).ok());
  EXPECT_EQ(doc->av().word(0), 7);
  // Window 1 has its cell in words 64 and 68, its zoom in word 86 and its level in word 94. Four
  // different values make a swapped pair show up.
  ASSERT_TRUE(doc->execute(SetStartCamera{1, 100, 120, 2, 9}).ok());
  EXPECT_EQ(doc->av().word(64), 100);
  EXPECT_EQ(doc->av().word(68), 120);
  EXPECT_EQ(doc->av().word(86), 2);
  EXPECT_EQ(doc->av().word(94), 9);
  ASSERT_TRUE(doc->execute(SetBuildingState{4, 5, 0x81}).ok());
  EXPECT_EQ(doc->map().ma[5 * 128 + 4], 0x81);
  ASSERT_TRUE(doc->execute(SetCellSprite{4, 6, 7, 0x42}).ok());
  EXPECT_EQ(doc->map().cell_sprite(4, 6, 7), 0x42);
  ASSERT_TRUE(doc->execute(SetTrackSprite{4, 6, 2, 0x41}).ok());
  EXPECT_EQ(doc->map().track_sprite(4, 6, 2), 0x41);
  // Every change is an undo step of its own, named after its command.
  ASSERT_EQ(doc->history().steps().size(), 13u);
  EXPECT_EQ(doc->history().steps()[0].label, "set_height");
  EXPECT_EQ(doc->history().steps()[0].commands, std::vector<std::string>{"set_height x=1 y=2 height=10"});
  // The hash kept by the document must equal one computed anew from its files, or some command
  // changed a layer without updating the image.
  EXPECT_EQ(hash_of(doc->files()), doc->state_hash());
  EXPECT_TRUE(doc->dirty());
  // Undo rebuilds the whole model from the bytes, the AV.DAT words included.
  while (doc->undo()) {
  }
  // undo returns false once the history is empty, which ends the loop. The hash and the flagged
  // height byte then show that the state from before the first command is back.
  EXPECT_EQ(doc->state_hash(), start);
  EXPECT_EQ(doc->map().mh[2 * 128 + 1], 0xC5);
}

TEST(DocumentExecute, PlayerCommandsRunFreeOrAreRefusedByTheGame) {
  const std::unique_ptr<Document> doc = blank();
  // Read before the drag, so that the check does not depend on how much money a blank map starts
  // with.
  const std::int64_t cash = doc->av().state.cash;
  const Result drag = doc->execute(rail_drag(40, 40, 5));
  ASSERT_TRUE(drag.ok()) << drag.message;
  EXPECT_EQ(doc->av().state.cash, cash) << "the editor pays nothing";
  EXPECT_EQ(doc->history().steps().size(), 1u);
  EXPECT_EQ(doc->history().steps()[0].label, "track_drag");

  // The editor's target has no editable rule options.
  const sim::cmd::SetRule rule{};
  const Result set_rule = doc->execute(SimCommand{rule});
  // The simulation itself turns this one down, so its reason and message numbers are passed on in
  // result.sim. The expected text is built from those fields and fixes only its layout and the
  // reason's wording.
  EXPECT_EQ(set_rule.refusal, Refusal::sim_refused);
  EXPECT_EQ(set_rule.sim.reason, sim::cmd::Reason::unavailable);
  EXPECT_EQ(set_rule.message,
            fmt::format("{}: refused (unavailable, message {:#x}/{:#x}, code {})", sim::cmd::to_string(rule),
                        set_rule.sim.message_a, set_rule.sim.message_b, set_rule.sim.code));
}

TEST(DocumentExecute, FullCatalogueRefusalOfAPlayerCommandIsCatalogueFull) {
  const std::unique_ptr<Document> doc = blank();
  sim::transport::MapLayers& map = DocumentAccess::network(*doc).map;
  // Each n gives a stack not used before, with its low byte on level 4 and its high byte on level
  // 5: n = 300 puts 0x2C and 0x01 into cell (44, 102). The stacks fill rows 100 to 103, well away
  // from the building at row 40. The assertion makes sure that all 510 still found room.
  for (unsigned n = 1; n <= 510; ++n) {
    Stack stack = testkit::ground_stack(0x00, {{4, static_cast<std::uint8_t>(n & 0xFF)}, {5, static_cast<std::uint8_t>(n >> 8)}});
    ASSERT_TRUE(set_cell_stack(map, static_cast<int>(n % 128), 100 + static_cast<int>(n / 128), stack));
  }
  // The stacks were written past the commands, so the image and hash must be brought up to date
  // before the placement runs.
  DocumentAccess::refresh(*doc);
  sim::cmd::BuildingPlace place;
  place.x = 40;
  place.ys = 40 - 6;
  const Result result = doc->execute(SimCommand{place});
  // A full catalogue has a refusal kind of its own instead of sim_refused, while the simulation's
  // message numbers stay available in result.sim. The text is the editor's own, made from the map
  // and the command.
  EXPECT_EQ(result.refusal, Refusal::catalogue_full) << result.message;
  EXPECT_EQ(result.sim.message_a, 0x23);
  EXPECT_EQ(result.sim.message_b, 0xD1);
  EXPECT_EQ(result.message, catalogue_full_message(doc->map(), sim::cmd::to_string(place)));
}

TEST(DocumentTransactions, CommandsInsideBeginCommitAreOneUndoStep) {
  const std::unique_ptr<Document> doc = blank();
  const std::string before = doc->state_hash();
  doc->begin("two heights");
  EXPECT_TRUE(doc->in_transaction());
  ASSERT_TRUE(doc->execute(SetHeight{10, 10, 14}).ok());
  ASSERT_TRUE(doc->execute(SetHeight{11, 10, 14}).ok());
  // A refused command does not end the transaction or spoil it: the two heights before it are
  // still committed. It is missing from the step's commands but present in the journal.
  EXPECT_FALSE(doc->execute(SetHeight{11, 10, 99}).ok());
  EXPECT_TRUE(doc->history().steps().empty());
  // Until the commit there is no step to take back, and undo is refused without touching the open
  // changes.
  EXPECT_FALSE(doc->can_undo());
  EXPECT_FALSE(doc->undo());
  ASSERT_TRUE(doc->commit());
  ASSERT_EQ(doc->history().steps().size(), 1u);
  const Step& step = doc->history().steps()[0];
  EXPECT_EQ(step.label, "two heights");
  EXPECT_EQ(step.commands, (std::vector<std::string>{"set_height x=10 y=10 height=14", "set_height x=11 y=10 height=14"}));
  const std::string after = doc->state_hash();
  ASSERT_TRUE(doc->undo());
  EXPECT_EQ(doc->state_hash(), before);
  ASSERT_TRUE(doc->redo());
  EXPECT_EQ(doc->state_hash(), after);
  EXPECT_FALSE(doc->redo());
  const std::vector<JournalEntry>& entries = doc->journal().entries();
  // The seven are begin, three heights including the refused one, commit, undo and redo. The undo
  // inside the transaction and the second redo returned false and left no entry.
  ASSERT_EQ(entries.size(), 7u);
  EXPECT_EQ(entries[0], (JournalEntry{JournalOp::begin, "two heights", Command{}}));
  EXPECT_EQ(entries[4].op, JournalOp::commit);
  EXPECT_EQ(entries[5].op, JournalOp::undo);
  EXPECT_EQ(entries[6].op, JournalOp::redo);

  // A transaction that changed nothing leaves no step.
  testing::LogCapture log;
  // The message is written at debug level, so the level has to be lowered before the empty
  // transaction is committed.
  testing::LogSetting debug("editor=debug", log::Level::debug);
  doc->begin("nothing");
  // Committing without a change still succeeds; the history simply stays at the one step from
  // above.
  ASSERT_TRUE(doc->commit());
  EXPECT_EQ(doc->history().steps().size(), 1u);
  EXPECT_EQ(log.count("transaction 'nothing' changed nothing; no undo step"), 1u);
}

TEST(DocumentTransactions, RollbackEndsEveryLevelAndRestoresTheOutermostBase) {
  const std::unique_ptr<Document> doc = blank();
  const std::string before = doc->state_hash();
  doc->begin("a");
  ASSERT_TRUE(doc->execute(SetHeight{10, 10, 14}).ok());
  doc->begin("b");
  ASSERT_TRUE(doc->execute(SetMapName{"INNER"}).ok());
  EXPECT_EQ(doc->transaction_depth(), 2);
  // The label is that of the outermost transaction, even while the inner one is open.
  EXPECT_EQ(doc->transaction_label(), "a");
  // An inner commit only lowers the depth from 2 to 1. Its rename is not final, and the rollback
  // of the outer transaction takes it back together with the height.
  ASSERT_TRUE(doc->commit());
  EXPECT_EQ(doc->transaction_depth(), 1);
  ASSERT_TRUE(doc->rollback());
  EXPECT_EQ(doc->transaction_depth(), 0);
  EXPECT_EQ(doc->state_hash(), before);
  EXPECT_EQ(doc->name(), "EXEC");
  EXPECT_TRUE(doc->history().steps().empty());
  std::vector<JournalOp> ops;
  for (const JournalEntry& entry : doc->journal().entries()) {
    if (entry.op != JournalOp::command) ops.push_back(entry.op);
  }
  // The inner commit stays in the journal although its effect was undone; the journal is a record
  // of calls, not of results.
  EXPECT_EQ(ops, (std::vector<JournalOp>{JournalOp::begin, JournalOp::begin, JournalOp::commit, JournalOp::rollback}));
}

TEST(DocumentTransactions, RefusedCommitRollbackUndoRedoJournalNothing) {
  const std::unique_ptr<Document> doc = blank();
  testing::LogCapture log;
  EXPECT_FALSE(doc->commit());
  EXPECT_FALSE(doc->rollback());
  EXPECT_FALSE(doc->undo());
  EXPECT_FALSE(doc->redo());
  EXPECT_EQ(log.count("commit without a transaction"), 1u);
  EXPECT_EQ(log.count("rollback without a transaction"), 1u);
  EXPECT_TRUE(doc->journal().entries().empty());

  // From here undo and redo are refused because of the open transaction, no longer because the
  // history is empty, and the log names that transaction.
  doc->begin("open");
  EXPECT_FALSE(doc->undo());
  EXPECT_FALSE(doc->redo());
  EXPECT_EQ(log.count("undo refused inside the transaction 'open'"), 1u);
  EXPECT_EQ(log.count("redo refused inside the transaction 'open'"), 1u);
  const Result unlimited = doc->set_unlimited_catalogue(true);
  EXPECT_EQ(unlimited.refusal, Refusal::invalid_argument);
  EXPECT_EQ(unlimited.message, "unlimited catalogue on: refused inside the transaction 'open'");
  // The one entry is the begin; the refused switch of the unlimited catalogue is not journaled,
  // unlike a refused command.
  EXPECT_EQ(doc->journal().entries().size(), 1u);
}

TEST(DocumentTryCommand, DryRunsChangeNothingAndReportTheCells) {
  const std::unique_ptr<Document> doc = blank();
  const std::string hash = doc->state_hash();
  // Not every command can be tried out. The refusal comes back in the result and the list of cells
  // stays empty.
  const CommandPreview no_dry = doc->try_command(SetHeight{1, 2, 3});
  EXPECT_EQ(no_dry.result.refusal, Refusal::invalid_argument);
  EXPECT_EQ(no_dry.result.message, "set_height: no dry run for this command");
  EXPECT_TRUE(no_dry.cells.empty());

  const Command drag = rail_drag(40, 40, 5);
  sim::transport::MapLayers after;
  // The layers as they would be after the drag go into `after`, while the document, its hash and
  // its journal stay as they were.
  const CommandPreview preview = doc->try_command(drag, &after);
  ASSERT_TRUE(preview.result.ok()) << preview.result.message;
  EXPECT_EQ(doc->state_hash(), hash);
  EXPECT_TRUE(doc->journal().entries().empty());
  EXPECT_EQ(preview.cells, changed_cells(doc->map(), after));
  EXPECT_GE(preview.cells.size(), 6u);
  // A copy, since the execute below changes the document's own layers. The real run must then
  // touch the same cells and end in the same layers as the dry run promised.
  const sim::transport::MapLayers before = doc->map();
  ASSERT_TRUE(doc->execute(drag).ok());
  EXPECT_EQ(changed_cells(before, doc->map()), preview.cells);
  EXPECT_TRUE(doc->map() == after);
}

TEST(DocumentRestore, FailedRestoreLeavesTheDocumentInconsistent) {
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = blank();
  FileImage bad = doc->files();
  // Buffer 13 shrinks to three bytes, so the image no longer fits the document and the restore has
  // to fail.
  bad[13] = {1, 2, 3};
  testing::LogCapture log;
  EXPECT_THROW(DocumentAccess::restore(*doc, bad), EditorError);
  EXPECT_EQ(log.count("restore: buffer sizes changed; the document is inconsistent"), 1u);
  EXPECT_TRUE(doc->inconsistent());
  // Once inconsistent, the document throws from execute, undo and redo rather than work on a state
  // that is only partly known.
  EXPECT_EQ(error_text([&] { (void)doc->execute(SetHeight{1, 1, 1}); }), std::string(kInconsistentText));
  EXPECT_EQ(error_text([&] { (void)doc->undo(); }), std::string(kInconsistentText));
  EXPECT_EQ(error_text([&] { (void)doc->redo(); }), std::string(kInconsistentText));
  // Saving reports the problem instead of throwing: one issue with the same text. Neither folder
  // may appear, so nothing of the broken state reaches the disk.
  for (const save::IoReport& report : {doc->save(dir / "saved"), doc->write_copy(dir / "copy")}) {
    EXPECT_TRUE(report.original_failed);
    ASSERT_EQ(report.issues.size(), 1u);
    EXPECT_EQ(report.issues[0].message, kInconsistentText);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "saved"));
  EXPECT_FALSE(std::filesystem::exists(dir / "copy"));
}

}  // namespace
}  // namespace vlk::editor

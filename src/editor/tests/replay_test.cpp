/*
 * Checks that a journal of editor requests, replayed on a document, leads to the state the
 * requests gave the first time. Two tests use short hand-written entry lists to fix what ends a
 * replay early and what does not. The last one drives a document with requests drawn by
 * RandomEdits, then compares state hashes after the run, after a replay on a second open of the
 * same folder, and after undoing and redoing the history. Both documents there have to start from
 * the folder that write_flat_map saved, since a journal only makes sense on the state it began
 * from.
 */
#include <gtest/gtest.h>

#include "editor_kit.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <vlk/editor/catalogue.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/editor/journal.hpp>
#include <vlk/editor/template.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::editor {
namespace {

namespace fs = std::filesystem;
using testkit::game_tables;

TEST(JournalReplay, StopsAtTheFirstStepWithNothingToActOn) {
  const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 1, "REPLAY");
  const std::vector<JournalEntry> entries = {{JournalOp::undo, {}, Command{}},
                                             {JournalOp::command, {}, SetHeight{1, 1, 20}}};
  std::string error;
  testing::LogCapture log;
  EXPECT_FALSE(replay(*doc, entries, &error));
  EXPECT_EQ(error, "journal entry 0 (undo): nothing to undo");
  EXPECT_EQ(log.count("replay stopped: journal entry 0 (undo): nothing to undo"), 1u);
  // The SetHeight at index 1 would have left a step behind, so an empty history shows that the
  // entries after the stopping one were not run.
  EXPECT_TRUE(doc->history().steps().empty());
  // The error text is optional: with a null pointer the replay still reports the stop through its
  // return value.
  EXPECT_FALSE(replay(*doc, entries, nullptr));

  const std::vector<std::pair<JournalOp, std::string>> stops = {
      {JournalOp::commit, "journal entry 1 (commit): commit without a transaction"},
      {JournalOp::rollback, "journal entry 1 (rollback): rollback without a transaction"},
      {JournalOp::redo, "journal entry 1 (redo): nothing to redo"},
  };
  for (const auto& [op, message] : stops) {
    // The expected messages name entry 1, so indices count from zero and the command at index 0
    // does not end the replay. No list here undoes anything, which is why redo finds nothing.
    const std::vector<JournalEntry> list = {{JournalOp::command, {}, SetEconomyIndex{300}}, {op, {}, Command{}}};
    EXPECT_FALSE(replay(*doc, list, &error));
    EXPECT_EQ(error, message);
  }
}

TEST(JournalReplay, RefusedCommandsDoNotStopIt) {
  const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 1, "REPLAY");
  testing::LogCapture log;
  testing::LogSetting debug("editor=debug", log::Level::debug);
  EXPECT_TRUE(replay(*doc, {}, nullptr));
  EXPECT_EQ(log.count(fmt::format("replayed 0 journal entries: hash {}", doc->state_hash())), 1u);
  // Height 99 is refused inside the transaction while height 20 is carried out. The commit must
  // still find its transaction open and close it as one step.
  const std::vector<JournalEntry> entries = {
      {JournalOp::begin, "stroke", Command{}},
      {JournalOp::command, {}, SetHeight{1, 1, 99}},
      {JournalOp::command, {}, SetHeight{1, 1, 20}},
      {JournalOp::commit, {}, Command{}},
  };
  std::string error;
  EXPECT_TRUE(replay(*doc, entries, &error)) << error;
  // Layers are indexed by row * 128 + column, so cell (1, 1) is element 129. The mask keeps the
  // low six bits, a range of 0..63, and leaves the other bits of the byte out of the comparison.
  EXPECT_EQ(doc->map().mh[128 + 1] & 0x3F, 20);
  ASSERT_EQ(doc->history().steps().size(), 1u);
  EXPECT_EQ(doc->history().steps()[0].label, "stroke");
}

// One random editor request: a command of any kind (valid or not), or a transaction or history
// step.
class RandomEdits {
 public:
  // A fixed seed gives the same requests on each run with the same standard library; the
  // distribution used by pick may give other numbers under another library.
  explicit RandomEdits(unsigned seed) : rng_(seed) {}

  // Both ends are included: pick(0, 3) == 0 holds for about one draw in four.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  // x and y are drawn before the kind, even for kinds that ignore them. Adding, removing or
  // reordering a pick shifts every later draw of the run, and with it the counts the test expects.
  // Within a braced list the picks run from left to right, so their order is fixed.
  Command command() {
    const int x = pick(2, 60);
    const int y = pick(4, 60);
    switch (pick(0, 13)) {
      case 0:
        return SetHeight{x, y, pick(0, 70)};
      case 1:
        return SetCellSprite{x, y, pick(4, 16), pick(0, 0xFF)};
      case 2:
        return SetMapName{pick(0, 3) == 0 ? std::string(17, 'X') : "MAP " + std::to_string(pick(0, 99))};
      case 3:
        return SetLoan{pick(0, 5), pick(0, 5000), pick(0, 20), pick(1, 200), pick(1, 12), pick(1, 31)};
      case 4:
        return SetEconomyIndex{pick(0, 230)};
      case 5:
        return SetBuildingState{x, y, pick(0, 300)};
      case 6:
        return TerrainEdit{pick(0, 4) == 0 ? "lower" : "raise", x, y, pick(0, 3), pick(1, 8), 12, 0};
      case 7: {
        sim::cmd::TrackDrag drag;
        drag.tool = pick(0, 1);
        drag.x = x;
        // y is 4..60, so the start row is -2..54 and some drags begin off the map.
        drag.ys = y - 6;
        drag.tunnel_level = 3;
        // Gives the odd directions 1, 3, 5 and 7 only.
        drag.dir = pick(0, 3) * 2 + 1;
        drag.steps = pick(1, 6);
        drag.remove = pick(0, 4) == 0 ? 1 : 0;
        return SimCommand{drag};
      }
      case 8:
        return SetCellStack{x, y, stack_to_hex(testkit::ground_stack(static_cast<std::uint8_t>(pick(0, 3) == 0 ? 0xB3 : 0x00)))};
      case 9:
        return SetStammkapital{pick(0, 1000)};
      case 10:
        return SetStartCamera{pick(0, 1), x, y, pick(1, 3), pick(0, 15)};
      case 11:
        return SetTrackPiece{x, y, 3, pick(0, 3) == 0 ? 0x41 : 0xFF};
      case 12:
        return SetStopName{0, pick(0, 3), "STOP"};
      default:
        return SimCommand{sim::cmd::Demolish{x, y, 3}};
    }
  }

 private:
  std::mt19937 rng_;
};

// The synthetic edition's MAP02 (with its vehicles) on the blank map's flat ground, so that track
// can be laid, saved into `folder`.
void write_flat_map(const fs::path& dir, const fs::path& folder) {
  const std::unique_ptr<Document> doc = testkit::open_synthetic(dir, "MAP02");
  // The layers are changed directly and not through execute, so the document is refreshed before
  // it is saved.
  detail::blank_layers(DocumentAccess::network(*doc).map);
  DocumentAccess::refresh(*doc);
  ASSERT_TRUE(doc->save(folder).ok());
}

std::unique_ptr<Document> open_folder(const fs::path& folder) {
  save::IoReport report;
  return Document::open(folder, game_tables(), report);
}

TEST(JournalReplay, RandomEditsUndoRedoAndReplayToTheSameHashes) {
  testing::TempDir dir;
  const fs::path folder = dir / "flat";
  write_flat_map(dir.path(), folder);
  testing::LogCapture log;
  const std::unique_ptr<Document> doc = open_folder(folder);
  const std::string opened = doc->state_hash();
  // The counts checked after the loop hold for this seed and this order of draws. Another seed may
  // need other limits.
  RandomEdits edits(81);
  std::map<std::string, int> carried_out;
  int refused = 0;
  for (int i = 0; i < 220; ++i) {
    // Of twenty equally likely values, 0..11 execute a command, 12 and 13 begin a transaction, 14
    // and 15 commit, 16 rolls back, 17 and 18 undo and 19 redoes. Results of the history calls are
    // dropped, because a commit without a transaction or an undo with no step is a normal event
    // here.
    const int what = edits.pick(0, 19);
    if (what < 12) {
      const Command command = edits.command();
      const Result r = doc->execute(command);
      if (r.ok()) {
        ++carried_out[std::string(name(command))];
      } else {
        ++refused;
      }
    } else if (what < 14) {
      doc->begin("txn " + std::to_string(i));
    } else if (what < 16) {
      (void)doc->commit();
    } else if (what == 16) {
      (void)doc->rollback();
    } else if (what < 19) {
      (void)doc->undo();
    } else {
      (void)doc->redo();
    }
  }
  while (doc->in_transaction()) ASSERT_TRUE(doc->commit());
  EXPECT_EQ(log.count("does not reproduce"), 0u);
  // These limits guard against an empty run: the hash comparisons below would also pass if hardly
  // anything had been carried out or refused.
  EXPECT_GT(doc->history().steps().size(), 10u);
  EXPECT_GT(refused, 10);
  for (const char* kind : {"set_height", "terrain", "track_drag", "set_cell_stack", "set_loan", "set_track_piece"})
    EXPECT_GT(carried_out[kind], 0) << kind;
  // Taken before the undo and redo loops below move the document, so it belongs to the journal
  // read next.
  const std::string final_hash = doc->state_hash();

  // The journal, written and read back, takes a fresh open of the folder to the same state.
  const Journal journal = Journal::from_jsonl(doc->journal().to_jsonl());
  ASSERT_EQ(journal.entries(), doc->journal().entries());
  const std::unique_ptr<Document> copy = open_folder(folder);
  // The journal's base is the hash of the state it started from; a mismatch here would make the
  // replay result meaningless.
  ASSERT_EQ(copy->state_hash(), journal.base());
  std::string error;
  ASSERT_TRUE(replay(*copy, journal.entries(), &error)) << error;
  EXPECT_EQ(copy->state_hash(), final_hash);

  // Undoing every step returns the opened state; redoing all reaches the newest one.
  while (doc->redo()) {
  }
  // Not the same as final_hash in general: the random run may have ended with some steps undone,
  // which the loop above has just redone.
  const std::string newest = doc->state_hash();
  while (doc->undo()) {
  }
  EXPECT_EQ(doc->state_hash(), opened);
  while (doc->redo()) {
  }
  EXPECT_EQ(doc->state_hash(), newest);
  EXPECT_EQ(log.count("does not reproduce"), 0u);
}

}  // namespace
}  // namespace vlk::editor

/*
 * Pins down the line-based text form of the editor's journal: what is written, what is read back,
 * and which inputs are refused with which message. One sample journal with fixed contents serves
 * the writing and the text tests, which address its entries by position. Reading is tested through
 * a round trip, through loosely formatted input that must be accepted, and through a table of
 * broken inputs with their exact messages. The label and map name in the sample contain quotes, a
 * backslash and a line feed, because the stored form must escape them while the readable form
 * leaves them as they are.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vlk/editor/journal.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::editor {
namespace {

// The parsed journal is discarded, since callers only compare the text of the FormatError that the
// reader throws.
std::string read_error(std::string_view text) {
  return testing::error_text<formats::FormatError>([&] { (void)Journal::from_jsonl(text); });
}

// An empty label and a default command stand for "not used by this op". The reader has to produce
// the same values, or entries would not compare equal.
JournalEntry plain(JournalOp op) { return JournalEntry{op, "", Command{}}; }

// The order of the entries matters to the tests: entry i is written as line i + 1, behind the
// header. The journal records ops without judging their sequence, so a rollback right after a
// commit is accepted.
Journal every_op() {
  Journal journal;
  journal.set_base(std::string(64, 'a'));
  journal.append(JournalEntry{JournalOp::begin, "paint \"fields\"\nrow 2", Command{}});
  journal.append(JournalEntry{JournalOp::command, "", SetHeight{10, 20, 12}});
  journal.append(JournalEntry{JournalOp::command, "", SetMapName{"A\"B\\C"}});
  journal.append(JournalEntry{JournalOp::command, "", SimCommand{sim::cmd::Demolish{.x = 5, .y = 6, .level = 3}}});
  journal.append(plain(JournalOp::commit));
  journal.append(plain(JournalOp::rollback));
  journal.append(plain(JournalOp::undo));
  journal.append(plain(JournalOp::redo));
  return journal;
}

TEST(EditorJournal, EmptyJournalIsTheHeaderLine) {
  EXPECT_EQ(Journal{}.to_jsonl(), "{\"format\":\"velkor-editor-journal\",\"version\":1,\"base\":\"\"}\n");
  const Journal read = Journal::from_jsonl(Journal{}.to_jsonl());
  EXPECT_EQ(read.base(), "");
  EXPECT_TRUE(read.entries().empty());
}

TEST(EditorJournal, EveryOpWritesOneLineEachAndReadsBackEqual) {
  const Journal journal = every_op();
  const std::string text = journal.to_jsonl();
  std::vector<std::string> lines;
  // Cuts the text at line feeds and insists on one after the last line, so a text that stops in
  // the middle of a line fails here.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t feed = text.find('\n', start);
    ASSERT_NE(feed, std::string::npos) << "the last line ends with a line feed";
    lines.push_back(text.substr(start, feed - start));
    start = feed + 1;
  }
  // Eight entries and the header make nine lines. The line feed inside the first label would add a
  // tenth if it were written unescaped.
  ASSERT_EQ(lines.size(), 1 + journal.entries().size());
  // In this raw string the \n is a backslash and a letter, which is how the label's line feed has
  // to appear in the file.
  EXPECT_EQ(lines[1], R"({"op":"begin","label":"paint \"fields\"\nrow 2"})");
  EXPECT_EQ(lines[2], R"({"op":"cmd","cmd":"set_height","x":10,"y":20,"height":12})");
  EXPECT_EQ(lines[4], R"({"op":"cmd","cmd":"demolish","x":5,"y":6,"level":3})");
  EXPECT_EQ(lines[5], R"({"op":"commit"})");
  EXPECT_EQ(lines[8], R"({"op":"redo"})");

  const Journal read = Journal::from_jsonl(text);
  EXPECT_EQ(read.base(), journal.base());
  EXPECT_EQ(read.entries(), journal.entries());

  // An outside JSON tool reads every line as one object and writes the same compact text.
  testing::TempDir dir;
  const auto path = dir.write("JOURNAL.JSONL", text);
  const testing::CommandResult jq = testing::run("jq -c . " + testing::shell_quote(path.string()));
  ASSERT_EQ(jq.exit_code, 0);
  EXPECT_EQ(jq.out, text);
}

TEST(EditorJournal, TextFormsAndTail) {
  const Journal journal = every_op();
  // The readable form puts quotes around the text but escapes nothing inside, so it may span lines
  // and cannot be parsed back like the JSON form.
  EXPECT_EQ(to_string(journal.entries()[0]), "begin \"paint \"fields\"\nrow 2\"");
  // The newest entries are returned oldest first. Asking for 0 gives an empty list, and asking for
  // more than there are gives them all.
  EXPECT_EQ(journal.tail(3), (std::vector<std::string>{"rollback", "undo", "redo"}));
  EXPECT_EQ(journal.tail(0), std::vector<std::string>{});
  const std::vector<std::string> all = journal.tail(100);
  ASSERT_EQ(all.size(), journal.entries().size());
  EXPECT_EQ(all[1], "set_height x=10 y=20 height=12");
  EXPECT_EQ(all[2], "set_map_name name=\"A\"B\\C\"");
  EXPECT_EQ(all[3], sim::cmd::to_string(sim::cmd::Demolish{.x = 5, .y = 6, .level = 3}));
  // The value 6 belongs to no op; the text function answers with a placeholder instead of failing.
  EXPECT_EQ(to_string(plain(static_cast<JournalOp>(6))), "?");
}

TEST(EditorJournal, ReaderForgivesLineEndsBlankLinesAndExtraMembers) {
  // One text combines the tolerated variations: blank lines before the header, mixed line ends, a
  // header without a base, members in another order, and a last line without a line feed.
  const std::string text =
      "\r\n\n{\"format\":\"velkor-editor-journal\",\"version\":1}\r\n"
      "{\"op\":\"commit\",\"extra\":[1,2],\"label\":\"x\"}\r\n"
      "\r\n"
      "{\"label\":\"L\",\"op\":\"begin\"}\n"
      "{\"op\":\"cmd\",\"cmd\":\"repair_junctions\"}";
  const Journal read = Journal::from_jsonl(text);
  EXPECT_EQ(read.base(), "");
  ASSERT_EQ(read.entries().size(), 3u);
  // Unknown members are skipped, and so is a label on an op that has no use for one: the entry
  // equals a bare commit.
  EXPECT_EQ(read.entries()[0], plain(JournalOp::commit));
  EXPECT_EQ(read.entries()[1], (JournalEntry{JournalOp::begin, "L", Command{}}));
  EXPECT_EQ(read.entries()[2].command, Command{RepairJunctions{}});
  // A begin line without a label has an empty one.
  EXPECT_EQ(Journal::from_jsonl(Journal{}.to_jsonl() + "{\"op\":\"begin\"}\n").entries()[0].label, "");
}

TEST(EditorJournal, ReaderErrors) {
  const std::string header = "{\"format\":\"velkor-editor-journal\",\"version\":1,\"base\":\"\"}\n";
  const std::vector<std::pair<std::string, std::string>> table = {
      {"", "journal: no header line"},
      {"\n\r\n\n", "journal: no header line"},
      {"\n\n{\"format\":\"other\",\"version\":1}\n", "journal line 3: not an velkor-editor-journal header"},
      {"{\"version\":1}\n", "journal line 1: not an velkor-editor-journal header"},
      {"{\"format\":\"velkor-editor-journal\"}\n", "journal line 1: version none is not supported (only 1)"},
      {"{\"format\":\"velkor-editor-journal\",\"version\":\"1\"}\n",
       "journal line 1: version 1 is not supported (only 1)"},
      {"{\"format\":\"velkor-editor-journal\",\"version\":1.0}\n",
       "journal line 1: version 1.0 is not supported (only 1)"},
      {"{\"format\":\"velkor-editor-journal\",\"version\":2}\n",
       "journal line 1: version 2 is not supported (only 1)"},
      {"[1]\n", "journal line 1: not an object"},
      {header + "\n{\"op\":5}\n", "journal line 3: 'op' is missing"},
      {header + "{\"label\":\"x\"}\n", "journal line 2: 'op' is missing"},
      {header + header, "journal line 2: 'op' is missing"},
      {header + "\r\n{\"op\":\"jump\"}\n", "journal line 3: unknown op 'jump'"},
      {header + "{\"op\":\"cmd\",\"cmd\":\"set_height\",\"x\":1.5}\n",
       "journal line 2: set_height: field 'x' is not a 32-bit integer"},
      {header + "{\"op\":\"cmd\"}\n", "journal line 2: 'cmd' is missing or not a string"},
  };
  for (const auto& [text, message] : table) EXPECT_EQ(read_error(text), message) << text;
  // A line that is not JSON carries the parser's message after the line number.
  const std::string broken = read_error(header + "{\"op\":\n");
  // Only the start is compared, because the rest of the message is the JSON parser's own wording.
  EXPECT_TRUE(broken.starts_with("journal line 2: JSON ")) << broken;
}

}  // namespace
}  // namespace vlk::editor

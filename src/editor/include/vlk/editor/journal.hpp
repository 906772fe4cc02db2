#pragma once
// The edit journal: the ordered list of everything asked of a document since it was opened or
// created (transaction begins, commands, commits, rollbacks, undos and redos), with the state hash
// the document had when the journal started (its base). It is written as JSON lines next to every
// autosave, and its last entries go into the document's crash information.
//
// File form: a header line {"format":"velkor-editor-journal","version":1,"base":...}, then one
// compact JSON object per entry whose first key is "op"; a command entry carries the command's
// JSON members after it. Every line ends with a line feed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/editor/commands.hpp>

namespace vlk::editor {

inline constexpr std::string_view kJournalFormat = "velkor-editor-journal";
inline constexpr std::int64_t kJournalVersion = 1;

enum class JournalOp : std::uint8_t { begin = 0, command = 1, commit = 2, rollback = 3, undo = 4, redo = 5 };

struct JournalEntry {
  JournalOp op = JournalOp::command;
  std::string label;  // begin only
  Command command{};  // command only
  bool operator==(const JournalEntry&) const = default;
};

// begin "label" (the label as it is), a command's text form, or the op's name ("?" for others).
std::string to_string(const JournalEntry& entry);

class Journal {
 public:
  void set_base(std::string base) { base_ = std::move(base); }
  const std::string& base() const noexcept { return base_; }
  void append(JournalEntry entry) { entries_.push_back(std::move(entry)); }
  // Empties the entries; the base stays, as it still names the state where the journal began.
  void clear() noexcept { entries_.clear(); }
  const std::vector<JournalEntry>& entries() const noexcept { return entries_; }

  // The whole file text: the header line, then one line per entry, each ended by a line feed.
  std::string to_jsonl() const;
  // Parses a file text. Throws vlk::formats::FormatError "journal line {n}: ..." or "journal: no
  // header line"; blank lines are skipped but counted, a carriage return before a line feed is
  // dropped.
  static Journal from_jsonl(std::string_view text);
  // The text forms of the last n entries, oldest first (all of them when there are n or fewer).
  std::vector<std::string> tail(std::size_t n) const;

 private:
  std::string base_;
  std::vector<JournalEntry> entries_;
};

class Document;

// Runs the entries onto the document in order through its own operations (begin, execute,
// commit, rollback, undo, redo). A refused command does not stop it; a commit, rollback, undo or
// redo that finds nothing to act on does: then false, with "journal entry {i} ({text}): {reason}"
// in `error` when given. The entries before the failing one stay applied.
bool replay(Document& doc, std::span<const JournalEntry> entries, std::string* error);

}  // namespace vlk::editor

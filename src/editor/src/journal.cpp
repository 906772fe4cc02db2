/*
 * Writes an editing journal as lines of JSON, reads it back and replays it on a Document. The text
 * starts with a header naming format, version and base, followed by one object per entry. to_jsonl
 * and from_jsonl must agree on the op names and on a command's members lying beside "op". Reading
 * throws a FormatError for a bad line, whereas replay reports failure by its result.
 */
#include <vlk/editor/journal.hpp>

#include <array>
#include <limits>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/formats/error.hpp>

namespace vlk::editor {

namespace {

using save::Json;

// Indexed by JournalOp, so the order must follow the enum. The names are also what the journal
// text holds: renaming one makes existing journals unreadable.
constexpr std::array<std::string_view, 6> kOpNames = {"begin", "cmd", "commit", "rollback", "undo", "redo"};

std::string_view op_name(JournalOp op) noexcept {
  const auto index = static_cast<std::size_t>(op);
  return index < kOpNames.size() ? kOpNames[index] : "?";
}

[[noreturn]] void fail_line(std::size_t line, std::string_view what) {
  throw formats::FormatError(fmt::format("journal line {}: {}", line, what));
}

// The text of a member for a message: a string's content or a number's digits, else its JSON.
std::string member_text(const Json& value) {
  // Keeps a string free of JSON quotes in the message.
  if (value.kind() == Json::Kind::string || value.kind() == Json::Kind::number) return value.as_string();
  return value.dump(false);
}

void read_header(const Json& value, std::size_t line, Journal& journal) {
  const Json* format = value.find("format");
  if (format == nullptr || format->kind() != Json::Kind::string || format->as_string() != kJournalFormat)
    fail_line(line, fmt::format("not an {} header", kJournalFormat));
  const Json* version = value.find("version");
  if (version == nullptr)
    fail_line(line, fmt::format("version {} is not supported (only {})", "none", kJournalVersion));
  // The kind is tested as well, so a version given as a string is refused even if its digits
  // match.
  if (version->kind() != Json::Kind::number ||
      version->as_int(std::numeric_limits<std::int64_t>::min()) != kJournalVersion)
    fail_line(line, fmt::format("version {} is not supported (only {})", member_text(*version), kJournalVersion));
  // The base is optional; without it the journal keeps the one it was constructed with.
  if (const Json* base = value.find("base")) journal.set_base(base->as_string());
}

JournalEntry read_entry(const Json& value, std::size_t line) {
  const Json* op = value.find("op");
  if (op == nullptr || op->kind() != Json::Kind::string) fail_line(line, "'op' is missing");
  const std::string& text = op->as_string();
  JournalEntry entry;
  if (text == op_name(JournalOp::command)) {
    // Undoes the merge made by to_jsonl: every member except "op" goes into a fresh object, so
    // that from_json sees the command alone. No command may therefore use "op" as a member name of
    // its own, since it would be lost here.
    Json command = Json::object();
    const std::vector<std::string>& keys = value.keys();
    const std::vector<Json>& items = value.items();
    for (std::size_t i = 0; i < keys.size() && i < items.size(); ++i) {
      if (keys[i] != "op") command.set(keys[i], items[i]);
    }
    std::string error;
    std::optional<Command> read = from_json(command, error);
    if (!read) fail_line(line, error);
    entry.op = JournalOp::command;
    entry.command = std::move(*read);
    return entry;
  }
  if (text == op_name(JournalOp::begin)) {
    entry.op = JournalOp::begin;
    if (const Json* label = value.find("label")) entry.label = label->as_string();
    return entry;
  }
  // These ops need no further members; extra ones are ignored.
  for (const JournalOp plain : {JournalOp::commit, JournalOp::rollback, JournalOp::undo, JournalOp::redo}) {
    if (text == op_name(plain)) {
      entry.op = plain;
      return entry;
    }
  }
  fail_line(line, fmt::format("unknown op '{}'", text));
}

}  // namespace

// Text for messages and for tail, not the stored form: the label is quoted but not escaped.
std::string to_string(const JournalEntry& entry) {
  switch (entry.op) {
    case JournalOp::begin:
      return fmt::format("begin \"{}\"", entry.label);
    case JournalOp::command:
      return to_string(entry.command);
    default:
      return std::string(op_name(entry.op));
  }
}

std::string Journal::to_jsonl() const {
  Json header = Json::object();
  header.set("format", Json::string(std::string(kJournalFormat)));
  header.set("version", Json::number(kJournalVersion));
  header.set("base", Json::string(base_));
  // Each object has to stay on a single line, because from_jsonl splits the text at every newline
  // before parsing.
  std::string out = header.dump(false);
  out += '\n';
  for (const JournalEntry& entry : entries_) {
    Json line = Json::object();
    line.set("op", Json::string(std::string(op_name(entry.op))));
    if (entry.op == JournalOp::begin) {
      line.set("label", Json::string(entry.label));
    } else if (entry.op == JournalOp::command) {
      const Json command = to_json(entry.command);
      const std::vector<std::string>& keys = command.keys();
      const std::vector<Json>& items = command.items();
      for (std::size_t i = 0; i < keys.size() && i < items.size(); ++i) line.set(keys[i], items[i]);
    }
    out += line.dump(false);
    out += '\n';
  }
  return out;
}

Journal Journal::from_jsonl(std::string_view text) {
  Journal journal;
  bool header_seen = false;
  std::size_t line_number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t feed = text.find('\n', start);
    // The last line may lack its newline: it then runs to the end of the text, and start moves
    // past the size, which ends the loop.
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Blank lines are counted too, so the number in an error matches the line in the text.
    ++line_number;
    // Removed before the test for emptiness, so a line holding only a carriage return also counts
    // as blank.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    Json value;
    try {
      // The parser's error is thrown again with the journal's line number in front.
      value = Json::parse(line);
    } catch (const formats::FormatError& e) {
      fail_line(line_number, e.what());
    }
    if (!value.is_object()) fail_line(line_number, "not an object");
    // The first line that is not blank must be the header; entries are accepted only after it.
    if (!header_seen) {
      read_header(value, line_number, journal);
      header_seen = true;
      continue;
    }
    journal.append(read_entry(value, line_number));
  }
  // Reached for empty text or text of blank lines only.
  if (!header_seen) throw formats::FormatError("journal: no header line");
  return journal;
}

std::vector<std::string> Journal::tail(std::size_t n) const {
  // Subtracts only when there are more than n entries, as the unsigned difference would wrap
  // otherwise. With 5 entries and n = 3 it starts at index 2 and lists the oldest first.
  const std::size_t first = entries_.size() > n ? entries_.size() - n : 0;
  std::vector<std::string> out;
  out.reserve(entries_.size() - first);
  for (std::size_t i = first; i < entries_.size(); ++i) out.push_back(to_string(entries_[i]));
  return out;
}

// Stops at the first transaction or undo step the document turns down. The entries before it stay
// applied, so after a false result the document is partly replayed.
bool replay(Document& doc, std::span<const JournalEntry> entries, std::string* error) {
  VLK_LOG_SCOPE("editor_replay", "entries={} hash={}", entries.size(), doc.state_hash());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const JournalEntry& entry = entries[i];
    std::string_view reason;
    switch (entry.op) {
      case JournalOp::begin:
        doc.begin(entry.label);
        break;
      // The result of execute is dropped on purpose: a command that reports failure does not end
      // the replay.
      case JournalOp::command:
        (void)doc.execute(entry.command);
        break;
      case JournalOp::commit:
        if (!doc.commit()) reason = "commit without a transaction";
        break;
      case JournalOp::rollback:
        if (!doc.rollback()) reason = "rollback without a transaction";
        break;
      case JournalOp::undo:
        if (!doc.undo()) reason = "nothing to undo";
        break;
      case JournalOp::redo:
        if (!doc.redo()) reason = "nothing to redo";
        break;
    }
    if (!reason.empty()) {
      const std::string message = fmt::format("journal entry {} ({}): {}", i, to_string(entry), reason);
      VLK_LOG_ERROR("editor", "replay stopped: {}", log::untrusted(message, 512));
      if (error != nullptr) *error = message;
      return false;
    }
  }
  VLK_LOG_DEBUG("editor", "replayed {} journal entries: hash {}", entries.size(), doc.state_hash());
  return true;
}

}  // namespace vlk::editor

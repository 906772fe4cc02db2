/*
 * Parses two text formats into tables of records. The first is split into windows at each '@', and
 * each window into a fixed header and lines whose first character selects the field layout. A
 * broken window header stops the read, whereas a broken line is kept raw with its problem noted,
 * so one bad line does not cost the rest. The second format has records of a fixed size and is
 * checked strictly. Field positions are byte positions, and the text bytes are passed on without
 * conversion.
 */
#include <vlk/formats/texts.hpp>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include <vlk/core/log.hpp>
#include <vlk/formats/entry_name.hpp>

#include "detail.hpp"

namespace vlk::formats {

namespace {

constexpr std::uint8_t kEndOfFile = 0x1a;
constexpr std::size_t kHeaderSize = 13;  // "@NNN,WWW,HHH,"
// Longest piece of file text passed to a log line for a damaged record.
constexpr std::size_t kLogTextLimit = 200;

// Kinds of the 61 type characters "0" to "l".
constexpr std::array<FmtKind, 61> make_kind_table() {
  std::array<FmtKind, 61> table{};
  table.fill(FmtKind::unknown);
  const auto set = [&](std::string_view chars, FmtKind kind) {
    for (char c : chars) table[static_cast<std::size_t>(c - '0')] = kind;
  };
  set("01567", FmtKind::text);
  set("34", FmtKind::glyphs);
  set("ABCbc", FmtKind::button);
  set("DEde", FmtKind::title);
  set("IJ", FmtKind::graphic_strip);
  set("Ll", FmtKind::corner_box);
  set("M", FmtKind::hit_box);
  set("P", FmtKind::picture);
  return table;
}

constexpr std::array<FmtKind, 61> kKinds = make_kind_table();

constexpr int kVariableCount = -1;
// Numbers of each kind, indexed by FmtKind (graphic strips have any count).
constexpr std::array<int, 8> kNumberCounts{4, 4, kVariableCount, 6, 4, 3, 2, 2};

bool has_text_field(FmtKind kind) {
  return kind == FmtKind::text || kind == FmtKind::glyphs || kind == FmtKind::button || kind == FmtKind::title;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A field of three digits followed by a comma at `pos`.
std::optional<int> number_at(std::string_view line, std::size_t pos) {
  if (line.size() < pos + 4 || !is_digit(line[pos]) || !is_digit(line[pos + 1]) || !is_digit(line[pos + 2]) ||
      line[pos + 3] != ',') {
    return std::nullopt;
  }
  return (line[pos] - '0') * 100 + (line[pos + 1] - '0') * 10 + (line[pos + 2] - '0');
}

// Fills the fields of a record of a known kind from its stripped line; the reason when the line
// cannot be parsed.
std::optional<std::string> parse_fields(std::string_view line, FmtRecord& record) {
  // Skips the type character and the comma after it, which the caller has already checked.
  std::size_t pos = 2;
  // The kind must be a known one, as the table of counts is indexed by it without a range test.
  const int count = kNumberCounts[static_cast<std::size_t>(record.kind)];
  if (count == kVariableCount) {
    while (pos < line.size()) {
      // The last number of an open-ended list may lack its comma. In "I,001,002" the first number
      // is read with its comma, then exactly three characters remain and are taken as 2.
      if (line.size() - pos == 3 && is_digit(line[pos]) && is_digit(line[pos + 1]) && is_digit(line[pos + 2])) {
        record.numbers.push_back((line[pos] - '0') * 100 + (line[pos + 1] - '0') * 10 + (line[pos + 2] - '0'));
        break;
      }
      const auto n = number_at(line, pos);
      // Numbers read before the error are still in the record; the caller clears them.
      if (!n) return std::string("expected a 3-digit number followed by a comma");
      record.numbers.push_back(*n);
      pos += 4;
    }
    return std::nullopt;
  }
  for (int field = 1; field <= count; ++field) {
    const auto n = number_at(line, pos);
    if (!n) return "field " + std::to_string(field) + " is not a 3-digit number followed by a comma";
    record.numbers.push_back(*n);
    pos += 4;
  }
  if (has_text_field(record.kind)) {
    // The text ends at the first comma. What follows it is not parsed but remains in the record's
    // raw line.
    const std::size_t comma = line.find(',', pos);
    if (comma == std::string_view::npos) return std::string("text field has no terminating comma");
    record.text = std::string(line.substr(pos, comma - pos));
  }
  return std::nullopt;
}

// Removes carriage returns and end-of-file bytes at both ends; spaces stay, since they may belong
// to the text.
std::string_view strip(std::string_view line) {
  const auto junk = [](char c) { return c == '\r' || static_cast<std::uint8_t>(c) == kEndOfFile; };
  while (!line.empty() && junk(line.front())) line.remove_prefix(1);
  while (!line.empty() && junk(line.back())) line.remove_suffix(1);
  return line;
}

// Window starts: every "@" that is not the second byte of a pair opened by a byte >= 0x80.
std::vector<std::size_t> window_starts(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] & 0x80) {
      // Skips the second byte of a pair, which may itself be 0x40, the code of '@'. Without this,
      // a pair such as 0x81 0x40 would start a false window.
      ++i;
    } else if (bytes[i] == '@') {
      starts.push_back(i);
    }
  }
  return starts;
}

}  // namespace

FmtKind fmt_kind_of(char type) {
  // The unsigned cast keeps bytes from 0x80 up positive, so they fall beyond the table and count
  // as unknown.
  const int index = static_cast<unsigned char>(type) - '0';
  if (index < 0 || index >= static_cast<int>(kKinds.size())) return FmtKind::unknown;
  return kKinds[static_cast<std::size_t>(index)];
}

const FmtWindow& T6Fmt::window(std::size_t index) const {
  if (index >= windows_.size()) {
    detail::fail("T6.FMT window ", index, " requested but the file has ", windows_.size(), " windows");
  }
  return windows_[index];
}

std::size_t T6Fmt::record_count() const {
  std::size_t count = 0;
  for (const auto& w : windows_) count += w.records.size();
  return count;
}

// Bytes ahead of the first '@' belong to no window and are ignored.
T6Fmt read_t6fmt(const ByteSource& source) {
  VLK_LOG_SCOPE("read_t6fmt", "file={} size={}", printable_name(source.name()), source.size());
  const std::string& name = source.name();
  const auto bytes = source.read_vector(0, static_cast<std::size_t>(source.size()));
  const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const auto starts = window_starts(bytes);
  if (starts.empty()) detail::fail(name, ": no '@' record found in ", bytes.size(), " bytes");

  std::vector<FmtWindow> windows;
  windows.reserve(starts.size());
  std::size_t damaged = 0;
  std::string first_problem;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t begin = starts[k];
    // A window runs up to the next '@' or to the end of the file.
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : bytes.size();
    const std::string_view w = all.substr(begin, end - begin);

    // The length test comes first and guards the indexing. In "@012,320,200," the id is at 1, the
    // width at 5, the height at 9, and the records begin at 13.
    const bool id_ok = w.size() >= 5 && w[4] == ',' && is_digit(w[1]) && is_digit(w[2]) && is_digit(w[3]);
    const auto width = number_at(w, 5);
    const auto height = number_at(w, 9);
    if (!id_ok || !width || !height) {
      detail::fail(name, ": window ", k, " at offset ", detail::hex(begin), ": header is not '@NNN,WWW,HHH,' (found '",
                   w.substr(0, 16), "')");
    }
    FmtWindow window;
    window.id = static_cast<std::uint32_t>((w[1] - '0') * 100 + (w[2] - '0') * 10 + (w[3] - '0'));
    window.width = static_cast<std::uint32_t>(*width);
    window.height = static_cast<std::uint32_t>(*height);
    window.offset = begin;

    for (std::size_t pos = kHeaderSize; pos < w.size();) {
      // Without a newline find returns npos, and the minimum turns that into the end of the
      // window.
      const std::size_t line_end = std::min(w.find('\n', pos), w.size());
      const std::string_view line = strip(w.substr(pos, line_end - pos));
      // The offset is that of the line before stripping, counted from the start of the file.
      const std::uint64_t offset = begin + pos;
      pos = line_end + 1;
      if (line.empty()) continue;

      FmtRecord record;
      record.type = line[0];
      record.raw = std::string(line);
      record.offset = offset;
      const FmtKind kind = fmt_kind_of(line[0]);
      // A type character without a comma behind it is not parsed, even if the character is a known
      // one.
      if (line.size() > 1 && line[1] == ',' && kind != FmtKind::unknown) {
        record.kind = kind;
        if (const auto reason = parse_fields(line, record)) {
          // Drops whatever was read before the error, so a damaged record carries no partial
          // fields, only its raw line and the reason.
          record.kind = FmtKind::unknown;
          record.numbers.clear();
          record.text.clear();
          record.problem = printable_name(name) + ": window " + std::to_string(k) + ", line at offset " +
                           detail::hex(offset) + ": " + *reason + " in '" + log::untrusted(line, line.size()) + "'";
          VLK_LOG_DEBUG("formats", "{}", log::untrusted(record.problem, kLogTextLimit));
          // The first problem is kept for the summary warning after the loop.
          if (damaged++ == 0) first_problem = record.problem;
        }
      }
      if (record.kind == FmtKind::unknown) {
        VLK_LOG_DEBUG("formats", "{}: window {} offset {:#x}: unknown record type '{}' kept raw", printable_name(name), k, offset,
                      log::untrusted(std::string_view(&record.type, 1), 8));
      }
      window.records.push_back(std::move(record));
    }
    windows.push_back(std::move(window));
  }
  // One or two damaged lines are reported at debug level alone; from three on a single warning
  // sums them up.
  if (damaged > 2) {
    VLK_LOG_WARN("formats", "{}: {} damaged lines kept raw, the first: {}", printable_name(name), damaged,
                 log::untrusted(first_problem, kLogTextLimit));
  }
  return T6Fmt(std::move(windows));
}

const MessageRecord& MessageTable::at(std::size_t index) const {
  if (index >= records_.size()) {
    detail::fail("message record ", index, " requested but the table has ", records_.size(), " records");
  }
  return records_[index];
}

// Each record is two digits, a text field and two closing bytes, whose values are not checked.
MessageTable read_message_table(const ByteSource& source, std::size_t record_size) {
  VLK_LOG_SCOPE("read_message_table", "file={} size={} record_size={}", printable_name(source.name()), source.size(), record_size);
  const std::string& name = source.name();
  // Four bytes are fixed, so 5 is the smallest size that leaves room for text.
  if (record_size < 5) detail::fail(name, ": record size ", record_size, " is too small");
  const std::uint64_t size = source.size();
  const std::uint64_t count = size / record_size;
  const std::uint64_t rest = size % record_size;
  // One spare byte may follow the records. With a record size of 80, a file of 161 bytes has two
  // records and one byte left; 162 bytes are refused.
  if (rest > 1 || size < record_size) {
    detail::fail(name, ": size ", size, " is not a multiple of the record size ", record_size,
                 " (plus an optional end-of-file byte): ", count, " records, ", rest, " bytes left");
  }
  const auto bytes = source.read_vector(0, static_cast<std::size_t>(size));
  // The spare byte is accepted only as an end-of-file mark.
  if (rest == 1 && bytes.back() != kEndOfFile) {
    detail::fail(name, ": the byte after the last record at offset ", detail::hex(size - 1), " is ",
                 detail::hex(bytes.back()), ", expected 0x1a");
  }
  std::vector<MessageRecord> records;
  records.reserve(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = i * record_size;
    const std::uint8_t p1 = bytes[at];
    const std::uint8_t p2 = bytes[at + 1];
    // The cast to char feeds the shared digit test; a byte that is not an ASCII digit fails it.
    if (!is_digit(static_cast<char>(p1)) || !is_digit(static_cast<char>(p2))) {
      detail::fail(name, ": record ", i, " at offset ", detail::hex(at), ": prefix bytes ", detail::hex(p1), " ",
                   detail::hex(p2), " are not two digits");
    }
    const std::string_view field(reinterpret_cast<const char*>(bytes.data() + at + 2), record_size - 4);
    const std::size_t nul = field.find('\0');
    if (nul == std::string_view::npos) {
      VLK_LOG_DEBUG("formats", "{}: record {} at offset {:#x} has no NUL; text taken up to the CR LF", printable_name(name), i, at);
    }
    // Text stops at the first NUL. When there is none, nul is npos and substr takes the whole
    // field.
    records.push_back(MessageRecord{static_cast<std::uint8_t>(p1 - '0'), static_cast<std::uint8_t>(p2 - '0'),
                                    std::string(field.substr(0, nul))});
  }
  return MessageTable(record_size, std::move(records));
}

}  // namespace vlk::formats

#pragma once
// The game's text files: the window table T6.FMT (window layouts as lines of comma-terminated
// records) and the message tables (fixed-size records of game text). Texts stay in the game's
// 8-bit code page here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <vlk/formats/byte_source.hpp>

namespace vlk::formats {

enum class FmtKind : std::uint8_t {
  button = 0,
  title = 1,
  graphic_strip = 2,
  corner_box = 3,
  hit_box = 4,
  picture = 5,
  text = 6,
  glyphs = 7,
  unknown = 8,
};

// One record: a type character and its fields. A line that cannot be parsed is kept with kind
// `unknown`, its stripped text in `raw` and the reason in `problem`.
struct FmtRecord {
  char type = 0;
  FmtKind kind = FmtKind::unknown;
  std::vector<int> numbers;  // the three-digit fields in order
  std::string text;          // the text field, in game text bytes
  std::string raw;           // the whole line, stripped of CR and 0x1A at both ends
  std::string problem;
  std::uint64_t offset = 0;  // file offset of the line
};

struct FmtWindow {
  std::uint32_t id = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t offset = 0;  // of the window's "@"
  std::vector<FmtRecord> records;
};

class T6Fmt {
 public:
  explicit T6Fmt(std::vector<FmtWindow> windows) : windows_(std::move(windows)) {}
  const std::vector<FmtWindow>& windows() const { return windows_; }
  // The window at `index` in file order; throws FormatError past the end.
  const FmtWindow& window(std::size_t index) const;
  std::size_t record_count() const;

 private:
  std::vector<FmtWindow> windows_;
};

// The kind of a record type character; `unknown` for characters without one.
FmtKind fmt_kind_of(char type);
// Reads T6.FMT; refuses only a file without windows or a window without a valid header.
T6Fmt read_t6fmt(const ByteSource& source);

struct MessageRecord {
  std::uint8_t prefix1 = 0;  // value of the first digit
  std::uint8_t prefix2 = 0;  // value of the second digit
  std::string text;          // in game text bytes
  unsigned prefix_number() const { return prefix1 * 10u + prefix2; }
};

class MessageTable {
 public:
  MessageTable(std::size_t record_size, std::vector<MessageRecord> records)
      : record_size_(record_size), records_(std::move(records)) {}
  std::size_t record_size() const { return record_size_; }
  const std::vector<MessageRecord>& records() const { return records_; }
  // The record at `index`; throws FormatError past the end.
  const MessageRecord& at(std::size_t index) const;

 private:
  std::size_t record_size_;
  std::vector<MessageRecord> records_;
};

// Records of `record_size` bytes (two digits, the text up to a NUL, CR LF), optionally followed by
// one end-of-file byte 0x1A.
MessageTable read_message_table(const ByteSource& source, std::size_t record_size);

}  // namespace vlk::formats

/*
 * Tests two text readers on bytes built in memory. The first splits T6.FMT into windows, begun by
 * an '@' header, and the records of their lines; a bad header refuses the whole file, while a
 * damaged record line is kept raw with a reason. The second cuts a message table into records of a
 * fixed size given by the caller. LogCapture is created before a read so that the warnings of that
 * read can be counted, and offsets in messages count from the start of the file.
 */
#include <gtest/gtest.h>

#include <vlk/formats/texts.hpp>

#include "formats_test_util.hpp"

using namespace vlk::formats;
using vlk::formats_test::bytes_of;
using vlk::formats_test::error_of;
using vlk::formats_test::LogCapture;
using vlk::formats_test::memory;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The source name given here is the prefix the expected messages begin with.
T6Fmt read_fmt(std::string_view text) { return read_t6fmt(memory("T6.FMT", bytes_of(text))); }

// ---- window table ----

TEST(T6FmtKinds, TypeCharacters) {
  // Case matters: 'M' is a hit box but 'm' is unknown, 'A' is a button but 'a' is unknown. The
  // bytes 0x80 and 0xff are negative where char is signed, and must still come out as unknown.
  const std::pair<std::string_view, FmtKind> groups[] = {
      {"01567", FmtKind::text},         {"34", FmtKind::glyphs},      {"ABCbc", FmtKind::button},
      {"DEde", FmtKind::title},         {"IJ", FmtKind::graphic_strip}, {"Ll", FmtKind::corner_box},
      {"M", FmtKind::hit_box},          {"P", FmtKind::picture},
      {"289aFKNZ/m@ \x7f\x80\xff", FmtKind::unknown},
  };
  for (const auto& [chars, kind] : groups) {
    for (char c : chars) EXPECT_EQ(fmt_kind_of(c), kind) << c;
  }
}

TEST(T6FmtRead, WindowsAndRecords) {
  // The lines cover the forms a record may take: fields after the text, a last number without its
  // comma, no numbers at all, an empty text, a blank line that makes no record, and both line
  // endings. The 11 bytes before the first '@' are skipped, so window 0 starts at offset 11.
  const T6Fmt fmt = read_fmt(
      "; layouts\r\n"
      "@007,320,200,\r\n"
      "0,010,020,HELLO,\r\n"
      "C,001,002,003,004,OK,trailing\r\n"
      "L,001,002,003,004,005,006,\r\n"
      "P,009,008,007,\r\n"
      "\r\n"
      "I,001,002,003\r\n"
      "I,\r\n"
      "E,000,000,100,012,,\r\n"
      "@000,100,050,M,001,002,003,004,\n"
      "4,005,006,\x62\x69,\n"
      "\x1a");
  ASSERT_EQ(fmt.windows().size(), 2u);
  const FmtWindow& w = fmt.window(0);
  EXPECT_EQ(w.id, 7u);
  EXPECT_EQ(w.width, 320u);
  EXPECT_EQ(w.height, 200u);
  EXPECT_EQ(w.offset, 11u);
  ASSERT_EQ(w.records.size(), 7u);

  const FmtRecord& text = w.records[0];
  EXPECT_EQ(text.type, '0');
  EXPECT_EQ(text.kind, FmtKind::text);
  EXPECT_EQ(text.numbers, (std::vector<int>{10, 20}));
  EXPECT_EQ(text.text, "HELLO");
  EXPECT_EQ(text.raw, "0,010,020,HELLO,");
  EXPECT_TRUE(text.problem.empty());
  EXPECT_EQ(text.offset, 11u + 15);

  EXPECT_EQ(w.records[1].kind, FmtKind::button);
  EXPECT_EQ(w.records[1].numbers, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(w.records[1].text, "OK");
  // The text ends at its comma, so "trailing" is in no field, but raw keeps the whole line without
  // its CR LF.
  EXPECT_EQ(w.records[1].raw, "C,001,002,003,004,OK,trailing");
  EXPECT_EQ(w.records[2].kind, FmtKind::corner_box);
  EXPECT_EQ(w.records[2].numbers, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(w.records[3].numbers, (std::vector<int>{9, 8, 7}));
  EXPECT_EQ(w.records[4].kind, FmtKind::graphic_strip);
  // In this kind the last number may end with the line. In a text record such as "0,010,020" the
  // same is damage.
  EXPECT_EQ(w.records[4].numbers, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(w.records[5].kind, FmtKind::graphic_strip);
  EXPECT_TRUE(w.records[5].numbers.empty());
  EXPECT_EQ(w.records[6].kind, FmtKind::title);
  // Four numbers come before the text here, so the two commas at the end enclose an empty text,
  // which is valid.
  EXPECT_EQ(w.records[6].text, "");

  // Records may begin on the header's own line; the trailing end-of-file byte is no record.
  const FmtWindow& second = fmt.window(1);
  EXPECT_EQ(second.id, 0u);
  ASSERT_EQ(second.records.size(), 2u);
  EXPECT_EQ(second.records[0].kind, FmtKind::hit_box);
  EXPECT_EQ(second.records[0].numbers, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(second.records[1].kind, FmtKind::glyphs);
  EXPECT_EQ(second.records[1].text, "\x62\x69");
  EXPECT_EQ(fmt.record_count(), 9u);
  EXPECT_EQ(error_of([&] { (void)fmt.window(2); }), "T6.FMT window 2 requested but the file has 2 windows");
}

TEST(T6FmtRead, DamagedLinesAreKeptRaw) {
  struct Case {
    std::string line;
    std::string reason;  // empty: an unknown record without a problem
  };
  // What counts as damage depends on the type. An A line needs four numbers and then a text, so
  // "A,010,020,030" fails at field 3 for its comma and "A,010,020,030," at field 4, which is not
  // there. "0020" fails because a fourth digit stands where the comma should be. A type without a
  // known layout, or one not followed by a comma, gives no reason: nothing was expected of it.
  const Case cases[] = {
      {"0,010,020,HELLO", "text field has no terminating comma"},
      {"0,010,020,", "text field has no terminating comma"},
      {"0,010,020", "field 2 is not a 3-digit number followed by a comma"},
      {"A,010,020,030", "field 3 is not a 3-digit number followed by a comma"},
      {"A,010,020,030,", "field 4 is not a 3-digit number followed by a comma"},
      {"M,1,002,003,004,", "field 1 is not a 3-digit number followed by a comma"},
      {"I,001,02", "expected a 3-digit number followed by a comma"},
      {"I,001,0020", "expected a 3-digit number followed by a comma"},
      {"X,1", ""},
      {"A", ""},
      {"A;010,020,030,040,X,", ""},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case, so the count of 1 below cannot include a warning from the
    // case before.
    LogCapture log;
    const std::string file = "@001,002,003,\r\n" + c.line + "\r\n\x1a";
    const T6Fmt fmt = read_fmt(file);
    ASSERT_EQ(fmt.window(0).records.size(), 1u) << c.line;
    const FmtRecord& r = fmt.window(0).records[0];
    EXPECT_EQ(r.kind, FmtKind::unknown) << c.line;
    EXPECT_EQ(r.type, c.line[0]);
    EXPECT_EQ(r.raw, c.line);
    // Numbers read before the damage are thrown away too: "A,010,020,030" does not keep 10 and 20.
    EXPECT_TRUE(r.numbers.empty()) << c.line;
    EXPECT_TRUE(r.text.empty()) << c.line;
    // The header line takes 13 bytes and its CR LF 2, which puts the damaged line at 15, or 0xf.
    // The later file ends its header with LF alone, hence 0xe there.
    const std::string problem =
        c.reason.empty() ? "" : "T6.FMT: window 0, line at offset 0xf: " + c.reason + " in '" + c.line + "'";
    EXPECT_EQ(r.problem, problem);
    EXPECT_EQ(log.count("T6.FMT: window 0 offset 0xf: unknown record type '" + c.line.substr(0, 1) + "' kept raw"), 1u)
        << c.line;
  }
  // The problem quotes a damaged line with its control bytes escaped; the raw text stays as it is.
  const T6Fmt fmt = read_fmt("@001,002,003,\n0,010,020,\x1b[2J\xe2\x80\xae\n");
  const FmtRecord& r = fmt.window(0).records[0];
  EXPECT_EQ(r.raw, "0,010,020,\x1b[2J\xe2\x80\xae");
  EXPECT_EQ(r.problem, "T6.FMT: window 0, line at offset 0xe: text field has no terminating comma in "
                       "'0,010,020,\\x1b[2J\\xe2\\x80\\xae'");
}

TEST(T6FmtRead, WarningOnlyBeyondTwoDamagedLines) {
  // Two lines lack the comma after their text and the M line is sound, so three records are read
  // and the limit of two is met but not passed.
  const std::string two = "@001,002,003,\n0,001,002,A\n0,001,002,B\nM,001,002,003,004,\n";
  {
    LogCapture log;
    EXPECT_EQ(read_fmt(two).record_count(), 3u);
    EXPECT_EQ(log.count("damaged lines kept raw"), 0u);
  }
  LogCapture log;
  // The third damaged line sits in another window, which shows that the count runs over the whole
  // file. One summary is logged, and it quotes the first damaged line only.
  const T6Fmt fmt = read_fmt(two + "@002,002,003,\nA,1\n");
  EXPECT_EQ(fmt.record_count(), 4u);
  EXPECT_EQ(log.count("T6.FMT: 3 damaged lines kept raw, the first: T6.FMT: window 0, line at offset 0xe: text field "
                      "has no terminating comma in '0,001,002,A'"),
            1u);
}

TEST(T6FmtRead, WindowStartsAndRefusals) {
  EXPECT_EQ(error_of([] { (void)read_fmt("no windows here"); }), "T6.FMT: no '@' record found in 15 bytes");
  // The middle byte 0x80 takes the 0x40 after it into a pair, and 0x40 is '@', so no window start
  // is left in these 3 bytes.
  EXPECT_EQ(error_of([] { (void)read_fmt("\x41\x80\x40"); }), "T6.FMT: no '@' record found in 3 bytes");
  // In 80 80 40 the pair is 80 80, so the "@" starts a window.
  EXPECT_EQ(read_fmt("\x80\x80@001,002,003,").window(0).offset, 2u);

  struct Case {
    std::string file;
    std::string message;
  };
  // The message quotes up to 16 bytes from the '@' on: in the third case 12 header characters, the
  // line feed and "0,0". In the MAIL@HOME case the first window is 14 bytes of header and 14 of
  // record before the '@', giving 0x1c, and the fault there refuses the file although window 0 is
  // well formed.
  const Case cases[] = {
      {"@07,320,200,\n", "T6.FMT: window 0 at offset 0x0: header is not '@NNN,WWW,HHH,' (found '@07,320,200,\\x0a')"},
      {"@007", "T6.FMT: window 0 at offset 0x0: header is not '@NNN,WWW,HHH,' (found '@007')"},
      {"@007,320,200\n0,001,002,X,\n",
       "T6.FMT: window 0 at offset 0x0: header is not '@NNN,WWW,HHH,' (found '@007,320,200\\x0a0,0')"},
      // An "@" inside a record line starts a window of its own.
      {"@001,002,003,\n0,001,002,MAIL@HOME,\n",
       "T6.FMT: window 1 at offset 0x1c: header is not '@NNN,WWW,HHH,' (found '@HOME,\\x0a')"},
      // The header bytes are quoted escaped: they cannot set a terminal's title or clear it.
      {"@\x1b]0;pwned\x07\x1b[2J", "T6.FMT: window 0 at offset 0x0: header is not '@NNN,WWW,HHH,' (found "
                                   "'@\\x1b]0;pwned\\x07\\x1b[2J')"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of([&] { (void)read_fmt(c.file); }), c.message);
  // A byte >= 0x80 hides the byte after it: this "@" stays part of the text.
  const T6Fmt fmt = read_fmt("@001,002,003,\n0,001,002,\xe9@,\n");
  ASSERT_EQ(fmt.windows().size(), 1u);
  EXPECT_EQ(fmt.window(0).records[0].text, "\xe9@");
}

// ---- message tables ----

Bytes message_record(std::size_t size, std::string_view prefix, std::string_view text) {
  Bytes r(size, ' ');
  std::copy(prefix.begin(), prefix.end(), r.begin());
  std::copy(text.begin(), text.end(), r.begin() + 2);
  r[size - 2] = '\r';
  r[size - 1] = '\n';
  return r;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(MessageTableRead, RecordsAndEndOfFileByte) {
  // The length 10 is given because a plain literal would stop at the NUL and lose the "XX" behind
  // it. Those two characters are there to show that the text ends at the NUL.
  const Bytes two = join({message_record(36, "07", std::string("BAHNHOF\0XX", 10)), message_record(36, "12", "NO NUL")});
  LogCapture log;
  const MessageTable table = read_message_table(memory("TITLES.TXT", two), 36);
  EXPECT_EQ(table.record_size(), 36u);
  ASSERT_EQ(table.records().size(), 2u);
  EXPECT_EQ(table.at(0).prefix_number(), 7u);
  EXPECT_EQ(table.at(0).prefix1, 0);
  EXPECT_EQ(table.at(0).text, "BAHNHOF");
  EXPECT_EQ(table.at(1).prefix_number(), 12u);
  // No NUL: the whole field with its blanks, never the CR LF.
  EXPECT_EQ(table.at(1).text, "NO NUL" + std::string(26, ' '));
  EXPECT_EQ(log.count("TITLES.TXT: record 1 at offset 0x24 has no NUL; text taken up to the CR LF"), 1u);
  // Counted without a record number, this also shows that record 0 gave no such warning.
  EXPECT_EQ(log.count("has no NUL"), 1u);
  EXPECT_EQ(error_of([&] { (void)table.at(2); }), "message record 2 requested but the table has 2 records");

  // One 0x1a after the last record is accepted and adds no record.
  Bytes with_eof = two;
  with_eof.push_back(0x1a);
  EXPECT_EQ(read_message_table(memory("TITLES.TXT", with_eof), 36).records().size(), 2u);
}

TEST(MessageTableRead, Refusals) {
  const Bytes two = join({message_record(36, "00", ""), message_record(36, "01", "")});
  Bytes other_end = two;
  other_end.push_back('x');
  Bytes two_left = two;
  two_left.insert(two_left.end(), {0x1a, 0x1a});
  struct Case {
    Bytes file;
    std::size_t record_size;
    std::string message;
  };
  // Record size 4 divides the 72 bytes evenly, so it is refused for itself: prefix and CR LF leave
  // no room for text. One byte too many is accepted only as 0x1a, and two are refused even if both
  // are 0x1a. An empty file has no remainder, yet zero records are an error as well. A blank in
  // the prefix does not stand for a leading zero.
  const Case cases[] = {
      {two, 4, "M.TXT: record size 4 is too small"},
      {other_end, 36, "M.TXT: the byte after the last record at offset 0x48 is 0x78, expected 0x1a"},
      {two_left, 36,
       "M.TXT: size 74 is not a multiple of the record size 36 (plus an optional end-of-file byte): 2 records, 2 bytes "
       "left"},
      {{}, 82,
       "M.TXT: size 0 is not a multiple of the record size 82 (plus an optional end-of-file byte): 0 records, 0 bytes "
       "left"},
      {Bytes{0x1a}, 36,
       "M.TXT: size 1 is not a multiple of the record size 36 (plus an optional end-of-file byte): 0 records, 1 bytes "
       "left"},
      {join({message_record(36, "00", ""), message_record(36, " 1", "")}), 36,
       "M.TXT: record 1 at offset 0x24: prefix bytes 0x20 0x31 are not two digits"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of([&] { (void)read_message_table(memory("M.TXT", c.file), c.record_size); }), c.message);
  }
}

}  // namespace

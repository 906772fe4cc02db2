/*
 * Checks how a second language is found for the original windows: from an imported edition, or
 * from a built-in table of English labels. The tests build small T6.FMT tables in memory and call
 * same_window_layout, own_english_labels and texts_from_edition directly, then load_other_texts,
 * which chooses among the sources. A window is translated whole or stays as the data has it, so
 * the checks pair a flag per window with the record texts. The reason for a refusal shows in the
 * log alone, so a LogCapture is set up before the call under test.
 */
#include <vlk/app/other_texts.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>
#include <vlk/ui/fixtures.hpp>
#include <vlk/viewer/data_set.hpp>
#include <vlk/viewer/fixtures.hpp>

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
namespace uf = vlk::ui::fixtures;
namespace vf = vlk::viewer_fixtures;
using vlk::testing::LogCapture;
using vlk::testing::TempDir;

// Types whose records carry x, y, width and height. german_table gives the other types x and y
// alone, so a type sorted wrongly here would get the wrong number of fields.
bool is_box(char type) { return std::string_view("ABCDEbcde").find(type) != std::string_view::npos; }

// A German window table with every record the own labels need: 86 windows of 400 x 300; the
// labelled records carry German captions in boxes of `box_width` pixels, the rest are texts.
uf::FmtText german_table(int box_width = 160) {
  uf::FmtText t;
  for (unsigned w = 0; w < 86; ++w) {
    t.window(w, 400, 300);
    // The highest labelled record number plus one, not the number of labels, because labels can
    // leave gaps. A window without labels ends up with no records.
    std::size_t records = 0;
    for (const OwnLabel& l : own_english_label_table()) {
      if (l.window == w) records = std::max<std::size_t>(records, l.record + 1u);
    }
    for (std::size_t r = 0; r < records; ++r) {
      const auto label = std::find_if(own_english_label_table().begin(), own_english_label_table().end(),
                                      [&](const OwnLabel& l) { return l.window == w && l.record == r; });
      // A gap still needs a record, or the later ones would move down and their labels would miss
      // them. Window 8 has such a filler at record 2.
      if (label == own_english_label_table().end()) {
        t.record('0', {1, 1}, "X");
      } else if (is_box(label->type)) {
        t.record(label->type, {10, 10, box_width, 20}, "DEUTSCH");
      } else {
        // No width here: the room for a text comes from its place in the window. At x 10 of 400 px
        // even a label longer than "DEUTSCH" fits.
        t.record(label->type, {10, 10}, "DEUTSCH");
      }
    }
  }
  return t;
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Texts are numbered from 0, so records(3, "EN") gives "EN 0", "EN 1" and "EN 2". The ids start
// again at 0 after 99, while the number in the text runs on.
std::vector<uf::MessageSpec> records(std::size_t n, const std::string& word) {
  std::vector<uf::MessageSpec> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back({static_cast<unsigned>(i % 100), word + " " + std::to_string(i)});
  return out;
}

TEST(OtherTexts, SameLayoutComparesSizeAndHitRecords) {
  // Window 0 is the reference for the other four. Window 1 differs in its captions and has an
  // extra type '0' text, which must not count as a difference.
  const auto table = uf::FmtText()
                         .window(0, 100, 50).record('D', {1, 1, 80, 10}, "TITEL").record('B', {1, 20, 40, 10}, "JA")
                         .record('C', {50, 20, 40, 10}, "NEIN")
                         .window(1, 100, 50).record('D', {1, 1, 80, 10}, "TITLE").record('0', {1, 40}, "MORE TEXT")
                         .record('B', {1, 20, 40, 10}, "YES").record('C', {50, 20, 40, 10}, "NO")
                         .window(2, 100, 50).record('B', {1, 20, 40, 10}, "YES").record('C', {50, 20, 40, 10}, "NO")
                         .record('C', {1, 30, 40, 10}, "MAYBE")
                         .window(3, 100, 50).record('C', {50, 20, 40, 10}, "NO").record('B', {1, 20, 40, 10}, "YES")
                         .window(4, 100, 51).record('B', {1, 20, 40, 10}, "YES").record('C', {50, 20, 40, 10}, "NO")
                         .read();
  const auto& w = table.windows();
  EXPECT_TRUE(same_window_layout(w[0], w[1]));   // other captions and texts
  EXPECT_FALSE(same_window_layout(w[0], w[2]));  // one more button
  EXPECT_FALSE(same_window_layout(w[0], w[3]));  // buttons in another order
  EXPECT_FALSE(same_window_layout(w[0], w[4]));  // another height
}

TEST(OtherTexts, OwnEnglishLabelsFillTheirWindows) {
  const formats::T6Fmt german = german_table().read();
  const OriginalTexts texts = own_english_labels(german);
  EXPECT_EQ(texts.language, Language::en);
  EXPECT_EQ(texts.source, TextSource::own_labels);
  EXPECT_TRUE(texts.edition.empty());
  EXPECT_FALSE(texts.dial.has_value());
  // ASSERT rather than EXPECT, since the next line reads through the optional.
  ASSERT_TRUE(texts.clock.has_value());
  EXPECT_EQ(texts.clock->month[11], "DEC");
  std::vector<std::int64_t> translated;
  for (std::int64_t i = 0; i < 86; ++i) {
    if (texts.window_translated(i)) translated.push_back(i);
  }
  // The windows that the label table covers; the 160 px boxes hold 20 characters, so no label is
  // refused for its length.
  EXPECT_EQ(translated, (std::vector<std::int64_t>{5, 6, 7, 8, 9, 78, 79, 80, 83, 84}));
  EXPECT_EQ(texts.translated_count(), 10u);
  // An index outside the table, below or above, answers false and does not throw.
  EXPECT_FALSE(texts.window_translated(-1));
  EXPECT_FALSE(texts.window_translated(86));
  EXPECT_EQ(texts.fmt.window(84).records[7].text, "  =  ASSETS * 70%");
  // The edit replaces the text field in the raw line and leaves the type, the zero-padded position
  // and the closing comma alone.
  EXPECT_EQ(texts.fmt.window(84).records[7].raw, "5,010,010,  =  ASSETS * 70%,");
  EXPECT_EQ(texts.fmt.window(8).records[1].raw, "D,010,010,160,020,VEHICLE TYPE,");
  EXPECT_EQ(texts.fmt.window(8).records[2].text, "X");
  EXPECT_EQ(own_english_label_table().size(), 71u);
  EXPECT_EQ(text_source_name(TextSource::own_labels), "own labels");
}

TEST(OtherTexts, LabelTooLongKeepsItsWindowGerman) {
  // Boxes of 56 px hold 7 characters: "SAVE BMP" (window 7) and longer labels do not fit.
  const formats::T6Fmt german = german_table(56).read();
  const LogCapture log;
  const OriginalTexts texts = own_english_labels(german);
  // The numbers are window and record. At 8 px a character, 56 px hold 7, and "SAVE BMP" would
  // need 64.
  EXPECT_EQ(log.count("own English label 7/4 'SAVE BMP' not used: 8 characters, the box of 56 px holds 7"), 1u);
  EXPECT_FALSE(texts.window_translated(7));
  EXPECT_EQ(texts.fmt.window(7).records[2].text, "DEUTSCH");  // "TRAINS" fitted but the window stays German
  EXPECT_FALSE(texts.window_translated(6));  // "FULL MAP" does not fit either
  EXPECT_TRUE(texts.window_translated(83));  // " LOANS", "DUE ON", "RATE", "AMOUNT", "TOTAL" fit
  EXPECT_EQ(texts.fmt.window(83).records[3].text, "RATE");
}

TEST(OtherTexts, LabelProblemsOfTheTable) {
  // Window 5 record 2 is a text, not a button; window 80 lacks most records; window 78's records
  // are texts at x 390 that only hold their own length.
  uf::FmtText t;
  // The padding puts the window at index 5, where the label table looks for it. Record 2 is the
  // third one, "C".
  t.pad_to(5).window(5, 400, 300).record('0', {1, 1}, "A").record('0', {1, 1}, "B").record('0', {1, 1}, "C");
  t.pad_to(78).window(78, 400, 300);
  // Records 0 to 17 start 10 px before the window's right edge, room for one character, so the 11
  // characters of "GESAMTSUMME" set their limit. Records 18 to 20 are boxes of 200 px, which hold
  // 25.
  for (int r = 0; r < 21; ++r) t.record(r >= 18 ? 'C' : '0', r >= 18 ? std::vector<int>{1, 1, 200, 10} : std::vector<int>{390, 1}, "GESAMTSUMME");
  // One record alone, so labels from record 1 on find nothing and the window stays as it is.
  t.window(79, 400, 300).record('d', {1, 1, 200, 10}, "X");
  const formats::T6Fmt table = t.read();
  const LogCapture log;
  const OriginalTexts texts = own_english_labels(table);
  EXPECT_EQ(log.count("own English label 5/2 'FULL MAP' not used: the record is of type '0', the table expects 'B'"), 1u);
  // The builder stops at window 79, and a label for a window beyond it is reported like a missing
  // record.
  EXPECT_EQ(log.count("own English label 80/0 'CITY' not used: T6.FMT has no record 0 in window 80"), 1u);
  EXPECT_EQ(log.count("own English label 79/1 'SELL' not used: T6.FMT has no record 1 in window 79"), 1u);
  EXPECT_EQ(texts.translated_count(), 1u);  // window 78: texts shorter than the German ones fit anywhere
  EXPECT_TRUE(texts.window_translated(78));
}

// The raw line changes at the text field's own place, not where the same characters occur last.
TEST(OtherTexts, LabelEditsTheParsedTextField) {
  // A copy that can be edited; the table it comes from is a temporary, gone after this statement.
  std::vector<formats::FmtWindow> windows = german_table().read().windows();
  ASSERT_EQ(windows[80].records[2].raw, "0,010,010,DEUTSCH,");
  // "GR" stands twice: as the text field and again after it. Replacing the last match would give
  // "0,010,010,GR,SIZE".
  windows[80].records[2].raw = "0,010,010,GR,GR";
  // Raw line and parsed text are changed together, as the edit relies on both telling the same.
  windows[80].records[2].text = "GR";
  const OriginalTexts texts = own_english_labels(formats::T6Fmt(windows));
  EXPECT_TRUE(texts.window_translated(80));
  EXPECT_EQ(texts.fmt.window(80).records[2].raw, "0,010,010,SIZE,GR");
  EXPECT_EQ(texts.fmt.window(80).records[2].text, "SIZE");
}

TEST(OtherTexts, FromEditionTakesMatchingWindowsAndTables) {
  // Window 0 has a match in the edition, window 1 meets one with an extra button, and window 2 has
  // no counterpart there.
  const auto data = uf::FmtText()
                        .window(0, 100, 50).record('B', {1, 1, 40, 10}, "JA")
                        .window(1, 100, 50).record('B', {1, 1, 40, 10}, "JA")
                        .window(2, 100, 50)
                        .read();
  const auto theirs = uf::FmtText()
                          .window(0, 100, 50).record('B', {1, 1, 40, 10}, "YES")
                          .window(1, 100, 50).record('B', {1, 1, 40, 10}, "YES").record('B', {1, 20, 40, 10}, "NO")
                          .read();
  // Three records against the edition's four, so that table is refused; the name tables have two
  // each and pass. Each table is judged on its own.
  const auto dial = uf::message_table(records(3, "DE"), 82);
  const auto pname = uf::message_table(records(2, "NAME"), 36);
  const LogCapture log;
  const OriginalTexts texts =
      texts_from_edition(Language::en, "us-cd", data, theirs, dial, uf::message_table(records(4, "EN"), 82), pname,
                         uf::message_table(records(2, "EN NAME"), 36));
  EXPECT_EQ(texts.edition, "us-cd");
  // One flag for each window of the data, not of the edition, which has just two.
  EXPECT_EQ(texts.windows, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(texts.fmt.window(0).records[0].text, "YES");
  EXPECT_EQ(texts.fmt.window(1).records[0].text, "JA");
  EXPECT_FALSE(texts.dial.has_value());
  ASSERT_TRUE(texts.pname.has_value());
  EXPECT_EQ(texts.pname->at(1).text, "EN NAME 1");
  EXPECT_FALSE(texts.clock.has_value());
  // The sizes in the message are equal, so here the buttons make the difference.
  EXPECT_EQ(log.count("T6.FMT window 1 of edition us-cd differs in size or buttons (100x50 / 100x50)"), 1u);
  EXPECT_EQ(log.count("T6.FMT window 2 of edition us-cd differs in size or buttons (missing)"), 1u);
  EXPECT_EQ(log.count("DIALH.TXT of edition us-cd: 4 records, the data's has 3; the data's is used"), 1u);
  // "messages no" stands although the name table was taken: it does not speak for that table.
  EXPECT_EQ(log.count("original texts in en from edition us-cd: 1 of 3 T6.FMT windows (2 kept), messages no"), 1u);
}

TEST(OtherTexts, LoadPicksTheFirstReadableEditionOfTheOtherLanguage) {
  const TempDir dir;
  const auto german = uf::FmtText().window(0, 100, 50).record('B', {1, 1, 40, 10}, "JA");
  const auto english = uf::FmtText().window(0, 100, 50).record('B', {1, 1, 40, 10}, "YES");
  vf::add_edition_file(dir.path(), "de-cd", "T6.FMT", bytes_of(german.text()), 1, "de");
  vf::add_edition_file(dir.path(), "en-a", "PNAME.TXT", uf::message_file(records(2, "A"), 36), 2, "en");
  // This edition comes before en-b but has no T6.FMT, so it is passed over with a log line.
  vf::add_edition_file(dir.path(), "en-b", "T6.FMT", bytes_of(english.text()), 3, "en");
  vf::add_edition_file(dir.path(), "en-b", "DIALH.TXT", uf::message_file(records(3, "EN"), 82), 3, "en");
  vf::add_edition_file(dir.path(), "en-c", "T6.FMT", {}, 4, "en");
  // Scanned after the files are written, so that the set lists them.
  const viewer::DataSet set = viewer::DataSet::scan(dir.path());
  const auto data_fmt = german.read();
  const auto dial = uf::message_table(records(3, "DE"), 82);
  const auto pname = uf::message_table(records(2, "NAME"), 36);
  const LogCapture log;
  const auto texts = load_other_texts(set, Language::de, data_fmt, dial, pname);
  ASSERT_TRUE(texts.has_value());
  EXPECT_EQ(texts->source, TextSource::edition);
  EXPECT_EQ(texts->edition, "en-b");
  EXPECT_EQ(texts->fmt.window(0).records[0].text, "YES");
  ASSERT_TRUE(texts->dial.has_value());
  EXPECT_EQ(texts->dial->at(2).text, "EN 2");
  // en-b brings no PNAME.TXT, and the one of the skipped en-a is not mixed in: the texts come from
  // a single edition.
  EXPECT_FALSE(texts->pname.has_value());
  EXPECT_EQ(log.count("edition en-a (en) has no T6.FMT; its texts are not used"), 1u);

  // English data: the German edition serves; without it there is nothing.
  const auto back = load_other_texts(set, Language::en, english.read(), dial, pname);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->language, Language::de);
  EXPECT_EQ(back->edition, "de-cd");
  const TempDir alone;
  vf::add_edition_file(alone.path(), "us-cd", "T6.FMT", bytes_of(english.text()), 1, "en");
  const viewer::DataSet us = viewer::DataSet::scan(alone.path());
  const LogCapture log2;
  // The sole edition is in the data's own language, and the built-in labels are English too, so
  // English data gets an empty result.
  EXPECT_FALSE(load_other_texts(us, Language::en, english.read(), dial, pname).has_value());
  EXPECT_EQ(log2.count("no imported edition in de: the original windows stay in en"), 1u);
  // German data alone: the own labels.
  const TempDir plain;
  const viewer::DataSet nothing = viewer::DataSet::scan(plain.path());
  // The table has window 0 alone, which no label covers, yet a result with the own labels as
  // source is returned.
  const auto own = load_other_texts(nothing, Language::de, german.read(), dial, pname);
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(own->source, TextSource::own_labels);
}

TEST(OtherTexts, UnreadableEditionIsSkipped) {
  const TempDir dir;
  const auto german = uf::FmtText().window(0, 100, 50).record('B', {1, 1, 40, 10}, "JA");
  // Bytes that do not parse as a window table. The failure must stay inside load_other_texts,
  // which logs it and goes on to the own labels.
  vf::add_edition_file(dir.path(), "en-bad", "T6.FMT", bytes_of("no windows here"), 1, "en");
  const viewer::DataSet set = viewer::DataSet::scan(dir.path());
  const LogCapture log;
  const auto texts = load_other_texts(set, Language::de, german.read(), uf::message_table(records(1, "D"), 82),
                                      uf::message_table(records(1, "N"), 36));
  ASSERT_TRUE(texts.has_value());
  EXPECT_EQ(texts->source, TextSource::own_labels);
  // Compared up to the colon, so the test does not depend on the wording of a reason.
  EXPECT_EQ(log.count("the texts of edition en-bad (en) cannot be read: "), 1u);
}

}  // namespace
}  // namespace vlk::app

// The texts of the synthetic edition as the game's readers see them in a written CD folder: the
// messages and their speakers read as German sentences and names, the stock exchange lists a
// name for every company, and the balance report labels its rows.
#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/content/fixtures.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/formats/texts.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/ui/cursor.hpp>
#include <vlk/ui/message.hpp>
#include <vlk/world/exe_tables.hpp>
#include <vlk/world/game_tables.hpp>

#include "synthetic_cd_suite.hpp"

namespace {

namespace fs = std::filesystem;
namespace cf = vlk::content::fixtures;

class SyntheticTexts : public vlk::content::synthetic_test::SyntheticCdSuite {
 protected:
  static vlk::formats::MessageTable table(const std::string& name, std::size_t record_size) {
    return vlk::formats::read_message_table(vlk::formats::FileSource(hd(name)), record_size);
  }
};

// Whether a text reads as words of the game's code page: every byte has a character, and it
// holds at least `words` words of two letters or more.
bool readable(const std::string& game_text, std::size_t words) {
  if (vlk::formats::game_text_to_utf8(game_text).find("\xEF\xBF\xBD") != std::string::npos) return false;
  std::size_t found = 0;
  std::size_t run = 0;
  for (const char c : game_text + ' ') {
    const bool letter = std::isupper(static_cast<unsigned char>(c)) != 0 || (c >= 'f' && c <= 'i');
    if (letter) {
      ++run;
      continue;
    }
    if (run >= 2) ++found;
    run = 0;
  }
  return found >= words;
}

// No text of the placeholder tables that stood in before: "DIAL TEXT 25", "SPEAKER 31".
bool placeholder(const std::string& text) {
  return text.starts_with("DIAL TEXT") || text.starts_with("SPEAKER") || text.find("TEXT ") != std::string::npos;
}

TEST_F(SyntheticTexts, EveryMessageRecordIsASentenceThatFitsTheBox) {
  const vlk::formats::MessageTable dial = table("DIALH.TXT", 82);
  // The highest number the game asks for is 209 (a full building list).
  ASSERT_GE(dial.records().size(), 210u);
  for (std::size_t i = 0; i < dial.records().size(); ++i) {
    SCOPED_TRACE(i);
    const std::string& text = dial.records()[i].text;
    EXPECT_FALSE(placeholder(text)) << text;
    EXPECT_TRUE(readable(text, 4)) << text;
    EXPECT_TRUE(vlk::ui::message_record_fits(text)) << text;
    ASSERT_FALSE(text.empty());
    EXPECT_NE(std::string_view(".!?").find(text.back()), std::string_view::npos) << text;
  }
}

TEST_F(SyntheticTexts, EverySpeakerHasANameAndOneOfTheTenPortraits) {
  const vlk::formats::MessageTable names = table("PNAME.TXT", 36);
  ASSERT_GE(names.records().size(), 100u);
  for (std::size_t i = 0; i < names.records().size(); ++i) {
    SCOPED_TRACE(i);
    const vlk::formats::MessageRecord& r = names.records()[i];
    EXPECT_FALSE(placeholder(r.text)) << r.text;
    EXPECT_TRUE(readable(r.text, 2)) << r.text;  // a title and a name
    EXPECT_EQ(r.prefix1, 0u);
    EXPECT_TRUE(fs::exists(hd("F0" + std::to_string(r.prefix2) + "0.256"))) << "portrait " << int{r.prefix2};
  }
}

// The messages the game's screens give, each with the number pair the game asks for: each shows a
// speaker's name and a text of its own, and refusals of different causes read differently.
TEST_F(SyntheticTexts, MessagesOfTheGameNameTheirSpeakerAndTheirCause) {
  const vlk::formats::MessageTable dial = table("DIALH.TXT", 82);
  const vlk::formats::MessageTable names = table("PNAME.TXT", 36);
  struct Case {
    int speaker;
    int dialog;
    const char* what;
  };
  static constexpr std::array<Case, 22> kCases{{
      {31, 25, "broker: the economy is weak"},
      {31, 21, "broker: a boom starts"},
      {31, 24, "broker: a crash starts"},
      {28, 1, "bank: closed on a Sunday"},
      {28, 7, "bank: after hours"},
      {32, 8, "stock exchange: before hours"},
      {28, 90, "bank: rich enough, no loan"},
      {29, 88, "bank: above the limit"},
      {30, 89, "bank: no amount"},
      {33, 9, "advisor: a loan falls due"},
      {33, 53, "advisor: low cash"},
      {33, 109, "advisor: a year of losses"},
      {33, 110, "advisor: a good year"},
      {20, 57, "site manager: not possible here"},
      {20, 40, "site manager: nothing to remove"},
      {20, 99, "site manager: a vehicle in the way"},
      {35, 209, "the building list is full"},
      {0, 12, "not enough cash"},
      {31, 91, "more shares than held"},
      {22, 57, "super project: unsuitable place"},
      {23, 51, "station list full"},
      {35, 158, "news: the paper writes about the company"},
  }};
  std::set<int> texts_seen;
  std::set<std::string> refusal_texts;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto m = vlk::ui::resolve_message({c.speaker, c.dialog, ""}, dial, names, true, {});
    ASSERT_TRUE(m.has_value());
    EXPECT_FALSE(placeholder(m->title)) << m->title;
    EXPECT_TRUE(readable(m->title, 2)) << m->title;
    ASSERT_FALSE(m->lines.empty());
    std::string text;
    for (const std::string& line : m->lines) text += line + ' ';
    EXPECT_FALSE(placeholder(text)) << text;
    EXPECT_TRUE(readable(text, 4)) << text;
    if (texts_seen.insert(c.dialog).second) {
      EXPECT_TRUE(refusal_texts.insert(text).second) << "message " << c.dialog << " repeats another: " << text;
    }
  }
}

TEST_F(SyntheticTexts, StockExchangeListsANameForEveryCompany) {
  const std::vector<std::uint8_t> bytes = vlk::testing::read_file(hd("BRAND.DAT"));
  ASSERT_EQ(bytes.size(), 36u * 9u);
  std::set<std::string> names;
  for (std::size_t k = 0; k < 36; ++k) {
    SCOPED_TRACE(k);
    // A name of up to eight characters, ended by a zero within its nine bytes.
    std::string name;
    for (std::size_t i = 0; i < 8 && bytes[9 * k + i] != 0; ++i) name.push_back(static_cast<char>(bytes[9 * k + i]));
    EXPECT_EQ(bytes[9 * k + 8], 0);
    EXPECT_GE(name.size(), 3u);
    EXPECT_TRUE(readable(name, 1)) << name;
    EXPECT_TRUE(names.insert(name).second) << name << " named twice";
  }
}

// The balance report draws each panel's rows as 14 number cells ending at x 208 (from x 96), one
// row at each of these heights; a text record of the panel's window labels each row left of its
// figure (a label record draws two rows below its y).
TEST_F(SyntheticTexts, BalanceReportLabelsEveryRow) {
  const vlk::formats::T6Fmt fmt = vlk::formats::read_t6fmt(vlk::formats::FileSource(hd("T6.FMT")));
  struct Panel {
    int window;
    std::vector<int> rows;
  };
  const std::array<Panel, 5> panels{{{73, {35, 63, 82, 101, 148, 167}},
                                     {74, {35, 54, 73, 111, 130, 168, 206}},
                                     {75, {35, 73, 111}},
                                     {76, {54, 73}},
                                     {77, {35, 54, 92, 130, 168}}}};
  for (const Panel& p : panels) {
    const vlk::formats::FmtWindow& w = fmt.window(static_cast<std::size_t>(p.window));
    for (const int y : p.rows) {
      SCOPED_TRACE(testing::Message() << "window " << p.window << " row " << y);
      const auto label = std::find_if(w.records.begin(), w.records.end(), [&](const vlk::formats::FmtRecord& r) {
        return r.type == '0' && r.numbers.size() >= 2 && r.numbers[1] + 2 == y;
      });
      ASSERT_NE(label, w.records.end());
      EXPECT_TRUE(readable(label->text, 1)) << label->text;
      EXPECT_LE(label->numbers[0] + 8 * static_cast<int>(label->text.size()), 96) << label->text;
    }
  }
}

// The texts the game takes from its program file: the greeting at the start of a game, the holiday
// wishes, the milestones (with the number's place), the stock exchange's and the bank's notes,
// and the clock's weekday and month names of the top bar.
TEST_F(SyntheticTexts, ProgramFileTextsAndClockNamesAreGerman) {
  const std::vector<std::uint8_t> exe = vlk::testing::read_file(hd("_.EXE"));
  const auto synthetic = cf::synthetic_exe();
  const auto known = synthetic.known();
  const vlk::world::GameTables tables = vlk::world::read_exe_tables(exe, "_.EXE", std::span(&known, 1));
  struct Case {
    std::uint32_t ds;
    const char* what;
    const char* placeholder;  // a format placeholder the game fills, or none
  };
  for (const Case& c : {Case{0x52D3, "greeting", nullptr}, Case{0x3222, "Christmas", nullptr},
                        Case{0x3259, "new year", nullptr}, Case{0x5884, "takeover warning", nullptr},
                        Case{0x58BB, "takeover offer", "%s"}, Case{0x5922, "shares offered", "%s"},
                        Case{0x5B86, "cash milestone", "%ld"}, Case{0x5BBC, "track milestone", "%ld"},
                        Case{0x5C26, "bank closed", nullptr}, Case{0x5C69, "no loan slot", nullptr}}) {
    SCOPED_TRACE(c.what);
    const std::optional<std::string> text = vlk::world::dgroup_text(tables.text_windows, c.ds);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->find("TEXT AT"), std::string::npos) << *text;
    std::string words = *text;
    if (c.placeholder != nullptr) {
      // The placeholder keeps its small letters, which the code page lacks.
      const std::size_t at = words.find(c.placeholder);
      ASSERT_NE(at, std::string::npos) << *text;
      words.replace(at, std::string_view(c.placeholder).size(), "1");
    }
    EXPECT_TRUE(readable(words, 4)) << *text;
  }
  const vlk::ui::ClockNames names = vlk::ui::read_clock_names_from_exe(exe, std::span(&known, 1));
  std::set<std::string> seen;
  for (const std::string& name : names.weekday) {
    EXPECT_TRUE(readable(name, 1)) << name;
    EXPECT_TRUE(seen.insert(name).second) << name;
  }
  for (const std::string& name : names.month) {
    EXPECT_TRUE(readable(name, 1)) << name;
    EXPECT_TRUE(seen.insert(name).second) << name;
  }
}

}  // namespace

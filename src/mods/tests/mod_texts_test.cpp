/*
 * Covers ModTexts, which collects replacement texts from the texts/<language>.json files of
 * mounted mods and writes them into the game's text tables. load validates keys and characters and
 * lets later mods override earlier ones. apply then checks each text against the table it is meant
 * for, and the check functions drop entries that a caller refuses. The stages add to one rejection
 * list on the same object, so the order of calls decides the positions the tests look at.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include <vlk/content/vfs.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/mods/mod_texts.hpp>
#include <vlk/mods/package_layer.hpp>
#include <vlk/testing/support.hpp>

#include "mod_kit.hpp"

namespace vlk::mods {
namespace {

using vlk::testing::TempDir;

// Mods given as (id, texts/en.json content), mounted in that order above an optional base layer.
struct Mods {
  TempDir dir;
  content::Vfs vfs;

  // The path parameter lets a test vary the spelling of the file name. Mods are mounted as
  // cosmetic content, which is enough for their texts to be read.
  void add(const std::string& id, const std::string& texts, const std::string& path = "texts/en.json") {
    const auto root = kit::write_folder_mod(dir / "mods", id, {{"mod.json", kit::manifest_json(id)}, {path, texts}});
    vfs.mount(std::make_shared<const PackageLayer>(kit::read(root)), content::kCosmeticContent);
  }
  // Has to be called before add, or the base layer would end up above the mods.
  void add_base(const std::string& texts) {
    dir.write("base/TEXTS/EN.JSON", texts);
    vfs.mount(std::make_shared<const content::FolderLayer>("base", "game data", dir / "base"), 3);
  }
};

// Window 0 offers one record per case: 0 has a two-letter text, 1 is a 160-pixel button with text,
// 2 is of type L and has no text field, 3 has an empty text. Window 1 holds a single title record.
// The tests address these as "window/record", for example "1/0" for TITLE.
formats::T6Fmt sample_fmt() {
  const std::string text =
      "@000,320,200,\r\n"
      "0,010,020,HI,\r\n"
      "C,001,002,160,004,OK,OK,\r\n"
      "L,001,002,003,004,005,006,\r\n"
      "0,010,020,,\r\n"
      "@001,100,050,\r\n"
      "D,000,000,100,012,TITLE,\r\n";
  return formats::read_t6fmt(formats::MemorySource("T6.FMT", std::vector<std::uint8_t>(text.begin(), text.end())));
}

// Flattens a rejection to "key | reason" so whole lists can be compared in order. Problems with a
// file as a whole have an empty key and start with " | ".
std::vector<std::string> reasons(const ModTexts& texts) {
  std::vector<std::string> out;
  for (const auto& r : texts.rejections()) out.push_back(r.key + " | " + r.reason);
  return out;
}

TEST(ModTexts, KeysAndTextsAreValidated) {
  Mods mods;
  // Five entries are good: 012/0003, dialh.txt/5, bank_closed, umlaut and greet. The capital
  // umlaut is in the game font and the small one is not. A bad entry costs just itself, and
  // rejections follow the order of the file.
  mods.add("alpha", R"({
    "fmt": {"012/0003": "A", "1234567/1": "A", "12/3/4": "A", "-1/2": "A", "12": "A", "": "A"},
    "messages": {"dialh.txt/5": "A", "DIAL.TXT/5": "A", "PNAME.TXT/x": "A"},
    "remake": {"bank_closed": "BANK", "bank_open": "Bank", "umlaut": "Ä", "small": "ä", "": "A"},
    "mod": {"greet": "HELLO", "": "A", "number": 5},
    "other": {}})");
  const ModTexts texts = ModTexts::load(mods.vfs, "en");
  const std::string fmt_key = R"(key must be "<window>/<record>" with two numbers)";
  const std::string msg_key = R"(key must be "<FILE>/<record>" with FILE DIALH.TXT, DIALF.TXT or PNAME.TXT)";
  EXPECT_EQ(reasons(texts), (std::vector<std::string>{
                                "fmt/1234567/1 | " + fmt_key,
                                "fmt/12/3/4 | " + fmt_key,
                                "fmt/-1/2 | " + fmt_key,
                                "fmt/12 | " + fmt_key,
                                "fmt/ | " + fmt_key,
                                "messages/DIAL.TXT/5 | " + msg_key,
                                "messages/PNAME.TXT/x | " + msg_key,
                                R"(remake/bank_open | "Bank" has characters the game font does not have)",
                                R"(remake/small | "ä" has characters the game font does not have)",
                                R"(remake/ | the key must be a text id such as "bank_closed")",
                                "mod/ | empty key",
                                "mod/number | value 5 is not a string",
                                R"(other | unknown member; allowed are "fmt", "messages", "remake" and "mod")",
                            }));
  EXPECT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts.remake().at("bank_closed").game_text, "BANK");
  EXPECT_EQ(texts.remake().at("umlaut").utf8, "Ä");
  ASSERT_NE(texts.mod_text("alpha", "greet"), nullptr);
  EXPECT_EQ(texts.mod_text("alpha", "greet")->file, "texts/en.json");
  // Keys in the "mod" section are case-sensitive, unlike the file names in "messages" keys.
  EXPECT_EQ(texts.mod_text("alpha", "GREET"), nullptr);

  // 012/0003 is window 12, record 3; dialh.txt/5 is DIALH.TXT record 5.
  ModTexts applied = ModTexts::load(mods.vfs, "en");
  formats::T6Fmt table = sample_fmt();
  // The key was valid when loaded, but sample_fmt has just windows 0 and 1. Whether a target
  // exists comes out here, so apply adds a rejection and reports no change.
  EXPECT_EQ(applied.apply(table), 0u);
  EXPECT_EQ(applied.rejections().back().reason, "T6.FMT has no record 3 in window 12 (2 windows)");
  // Six records, so that index 5 is the last valid one.
  formats::MessageTable messages(40, std::vector<formats::MessageRecord>(6));
  EXPECT_EQ(applied.apply("DialH.txt", messages), 1u);
  EXPECT_EQ(messages.records()[5].text, "A");
}

TEST(ModTexts, LaterModOverridesAndModSectionsStaySeparate) {
  Mods mods;
  mods.add_base(R"({"fmt": {"0/0": "XX"}})");
  mods.add("alpha", R"({"fmt": {"0/0": "AA"}, "mod": {"k": "ALPHA"}})");
  mods.add("beta", R"({"fmt": {"0/0": "BB"}, "mod": {"k": "BETA"}})", "Texts/EN.json");
  // A section of the wrong type is rejected as a unit, while the remake section beside it is still
  // read.
  mods.add("gamma", R"({"fmt": 5, "remake": {"a": "A"}})");
  vlk::testing::LogCapture log;
  ModTexts texts = ModTexts::load(mods.vfs, "en");
  // The four are one fmt text, since beta's replaces alpha's, the two mod texts under k, which are
  // kept per mod, and gamma's remake text. The base layer's "XX" plays no part.
  EXPECT_EQ(texts.size(), 4u);
  EXPECT_EQ(reasons(texts), std::vector<std::string>{"fmt | must be an object of texts"});
  EXPECT_EQ(texts.mod_text("alpha", "k")->game_text, "ALPHA");
  EXPECT_EQ(texts.mod_text("beta", "k")->game_text, "BETA");
  EXPECT_EQ(log.count(fmt::format("'beta' 1.0.0 ({}): fmt/0/0 overrides an earlier mod's text",
                                  (mods.dir / "mods" / "beta").string())),
            1u);
  formats::T6Fmt table = sample_fmt();
  EXPECT_EQ(texts.apply(table), 1u);
  EXPECT_EQ(table.window(0).records[0].text, "BB");
  // The raw line has to change along with the parsed text, as it is what a rebuilt file is made
  // from.
  EXPECT_EQ(table.window(0).records[0].raw, "0,010,020,BB,");
  // No mod has a German file, and that absence is not a rejection.
  EXPECT_TRUE(ModTexts::load(mods.vfs, "de").rejections().empty());
}

TEST(ModTexts, WindowTableRoomAndLineEdits) {
  Mods mods;
  // Doubled braces are fmt escapes for single ones. Of the eight entries, 0/9 and 0/8 already fail
  // in load because of their characters; 0/0, 0/2 and 1/9 fail in apply against the table; 0/1,
  // 0/3 and 1/0 are written, which gives the count of 3 below.
  mods.add("alpha", fmt::format(R"({{"fmt": {{"0/1": "{}", "0/0": "HEY", "0/2": "A", "0/3": "", "1/0": "{}",
                                             "1/9": "A", "0/9": "A,B", "0/8": "@GO"}}}})",
                                std::string(20, 'W'), std::string(12, 'T')));
  ModTexts texts = ModTexts::load(mods.vfs, "en");
  EXPECT_EQ(reasons(texts), (std::vector<std::string>{
                                R"(fmt/0/9 | "A,B" has a comma or an '@', which end a text field or start a window of T6.FMT)",
                                R"(fmt/0/8 | "@GO" has a comma or an '@', which end a text field or start a window of T6.FMT)"}));
  formats::T6Fmt table = sample_fmt();
  EXPECT_EQ(texts.apply(table), 3u);
  const auto& w0 = table.window(0).records;
  // The 160-pixel button takes 20 characters; the text lands in the text field, not in the tail.
  EXPECT_EQ(w0[1].raw, "C,001,002,160,004," + std::string(20, 'W') + ",OK,");
  // An empty text is a legal replacement, and here it leaves the line as it was.
  EXPECT_EQ(w0[3].raw, "0,010,020,,");
  EXPECT_EQ(table.window(1).records[0].raw, "D,000,000,100,012," + std::string(12, 'T') + ",");
  // Writes the table back out from its raw lines and parses it again, to show that the edited
  // lines still form a readable T6.FMT with the new text in the right field.
  std::string rebuilt;
  for (const auto& w : table.windows()) {
    rebuilt += fmt::format("@{:03},{:03},{:03},\r\n", w.id, w.width, w.height);
    for (const auto& r : w.records) rebuilt += r.raw + "\r\n";
  }
  const formats::T6Fmt reread =
      formats::read_t6fmt(formats::MemorySource("T6.FMT", std::vector<std::uint8_t>(rebuilt.begin(), rebuilt.end())));
  EXPECT_EQ(reread.window(0).records[1].text, std::string(20, 'W'));
  // The two rejections from load stay at the front and those from apply follow. "HEY" is refused
  // because the field that held "HI" takes two characters.
  EXPECT_EQ(reasons(texts), (std::vector<std::string>{
                                R"(fmt/0/9 | "A,B" has a comma or an '@', which end a text field or start a window of T6.FMT)",
                                R"(fmt/0/8 | "@GO" has a comma or an '@', which end a text field or start a window of T6.FMT)",
                                R"(fmt/0/0 | "HEY" has 3 characters, the field holds 2)",
                                "fmt/0/2 | record type 'L' holds no text",
                                "fmt/1/9 | T6.FMT has no record 9 in window 1 (2 windows, 1 records)",
                            }));

  Mods wider;
  // One letter over the 20 that the button takes. The text is refused outright instead of being
  // cut, so the original line must survive.
  wider.add("beta", fmt::format(R"({{"fmt": {{"0/1": "{}"}}}})", std::string(21, 'W')));
  ModTexts too_long = ModTexts::load(wider.vfs, "en");
  formats::T6Fmt fresh = sample_fmt();
  EXPECT_EQ(too_long.apply(fresh), 0u);
  EXPECT_EQ(fresh.window(0).records[1].raw, "C,001,002,160,004,OK,OK,");
}

TEST(ModTexts, MessageTableRoomAndChecks) {
  Mods mods;
  // 35 letters just fit a DIALF.TXT record and 36 do not. Record 7 lies outside the three-record
  // table, and the DIALH.TXT and PNAME.TXT entries must be left alone when DIALF.TXT is applied.
  mods.add("alpha", fmt::format(R"({{"messages": {{"DIALF.TXT/0": "{}", "DIALF.TXT/1": "{}", "DIALF.TXT/7": "A",
                                                  "DIALH.TXT/0": "H", "PNAME.TXT/0": "P"}},
                                    "remake": {{"good": "G", "bad": "B"}}}})",
                                std::string(35, 'M'), std::string(36, 'M')));
  ModTexts texts = ModTexts::load(mods.vfs, "en");
  formats::MessageTable table(40, std::vector<formats::MessageRecord>(3));
  EXPECT_EQ(texts.apply("dialf.txt", table), 1u);
  EXPECT_EQ(table.records()[0].text, std::string(35, 'M'));
  EXPECT_EQ(reasons(texts), (std::vector<std::string>{
                                fmt::format(R"(messages/DIALF.TXT/1 | "{}" has 36 characters, a record of DIALF.TXT holds 35)",
                                            std::string(36, 'M')),
                                "messages/DIALF.TXT/7 | DIALF.TXT has 3 records (0..2)",
                            }));
  // Builds a checker that refuses a single key. Returning a reason rejects the entry and an empty
  // optional keeps it; the return type is spelled out because the two return statements differ in
  // type.
  const auto refuse = [](std::string_view refused) {
    return [refused](std::string_view key, const ModText&) -> std::optional<std::string> {
      if (key == refused) return std::string("no such text");
      return std::nullopt;
    };
  };
  EXPECT_EQ(texts.check_messages(refuse("DIALH.TXT/0")), 1u);
  EXPECT_EQ(texts.check_remake(refuse("bad")), 1u);
  EXPECT_EQ(texts.remake().size(), 1u);
  // Positions 0 and 1 are taken by the two rejections from apply above.
  EXPECT_EQ(texts.rejections()[2].key, "messages/DIALH.TXT/0");
  EXPECT_EQ(texts.rejections()[3].key, "remake/bad");
  formats::MessageTable dialh(40, std::vector<formats::MessageRecord>(1));
  // The refused entry is gone from the set, so applying its file now changes nothing, although
  // record 0 exists.
  EXPECT_EQ(texts.apply("DIALH.TXT", dialh), 0u);
}

TEST(ModTexts, FileLimitsAndRejectionCap) {
  Mods mods;
  std::string exact = R"({"mod": {"k": "A"}})";
  exact.resize(kMaxDataFileBytes, ' ');
  mods.add("alpha", exact);
  mods.add("beta", exact + " ");
  std::string many = R"({"remake": {)";
  // Sixty lower-case texts, each of them a rejection, placed ahead of "late" so that the limit is
  // reached before that valid entry is read.
  for (int i = 0; i < 60; ++i) many += fmt::format(R"({}"k{}": "lower")", i == 0 ? "" : ",", i);
  many += R"(}, "mod": {"late": "A"}})";
  mods.add("gamma", many);
  mods.add("delta", R"({"mod": {"k": "D"}})");
  mods.add("omega", "[1]");
  const ModTexts texts = ModTexts::load(mods.vfs, "en");
  EXPECT_NE(texts.mod_text("alpha", "k"), nullptr);
  EXPECT_NE(texts.mod_text("delta", "k"), nullptr);
  EXPECT_EQ(texts.mod_text("gamma", "late"), nullptr) << "entries after 50 rejections are skipped";
  const auto all = reasons(texts);
  // One for beta's oversized file, 50 for gamma and one for omega. The limit counts per file:
  // delta and omega are still processed after gamma has used up its own.
  ASSERT_EQ(all.size(), 1u + 50u + 1u);
  EXPECT_EQ(all[0], " | 4194305 bytes, more than the limit of 4194304");
  EXPECT_EQ(all[51], " | the file must hold a JSON object");
}

TEST(ModTexts, ModTextIsBoundedAndEscaped) {
  Mods mods;
  // The escape and return characters are written as JSON escapes, since JSON forbids them raw
  // inside a string, while 0x7f may stand as it is. Once parsed, the key has 304 characters and
  // the text below 504, both beyond the lengths checked further down.
  const std::string key = "k\\u001b\\r\x7f" + std::string(300, 'x');
  mods.add("alpha", fmt::format(R"({{"mod": {{"{}": 1}}, "remake": {{"r": "v\u001b\r{}{}"}}}})", key, '\x7f',
                                std::string(500, 'Y')),
           "texts/en.json");
  vlk::testing::LogCapture log;
  const ModTexts texts = ModTexts::load(mods.vfs, "en");
  ASSERT_EQ(texts.rejections().size(), 2u);
  const auto& first = texts.rejections()[0];
  EXPECT_TRUE(first.key.starts_with("mod/k\\x1b\\x0d\\x7fxxx")) << first.key;
  // The key is cut as well as escaped. The extra 30 leaves room for the section prefix and
  // whatever else is added around the shortened text.
  EXPECT_LE(first.key.size(), 128u + 30u);
  const auto& second = texts.rejections()[1];
  EXPECT_TRUE(second.reason.starts_with("\"v\\x1b\\x0d\\x7fYYY")) << second.reason;
  EXPECT_LE(second.reason.size(), 400u + 30u);
  // The log must be as clear of raw control characters as the rejection list.
  for (const auto& line : log.lines()) {
    for (char c : {'\x1b', '\r', '\x7f'}) EXPECT_EQ(line.find(c), std::string::npos) << line;
  }
}

TEST(ParseIndex, DigitsOnly) {
  EXPECT_EQ(parse_index("0"), 0u);
  EXPECT_EQ(parse_index("000012"), 12u);
  EXPECT_EQ(parse_index("999999"), 999999u);
  // Six digits is the limit, leading zeros included: "000012" gives 12, but seven digits are
  // refused whatever their value. Signs, spaces, letters and an empty string yield kNoIndex, not a
  // partly read number.
  for (const char* bad : {"", "1234567", "-1", "+1", "1a", " 1"}) EXPECT_EQ(parse_index(bad), kNoIndex) << bad;
}

}  // namespace
}  // namespace vlk::mods

/*
 * Checks how the message log stores, filters, writes and reads its entries, and which map cell a
 * command names. Entries are added directly or read from JSON, then compared field by field; the
 * written form is also checked by outside programs, so the writer is not judged by its own reader
 * alone. Reading is strict about date, kind, speaker and text, where a fault drops the entry, but
 * lenient about news number and site, where a fault drops just that field. The tables of cases put
 * values on both sides of these limits.
 */
#include <vlk/app/messages/message_log.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

namespace vlk::app {
namespace {

using save::Json;

// No site and no news number are set; tests that need them add them to the returned entry.
LogEntry entry(LogKind kind, std::string text) {
  LogEntry e;
  e.year = 3;
  e.month = 5;
  e.day = 4;
  e.hour = 14;
  e.kind = kind;
  e.speaker = "BERATER";
  e.text = std::move(text);
  return e;
}

// The log read from a JSON text of one entry object.
MessageLog read_one(const std::string& object) {
  // The result is empty when the entry is rejected, so callers check the size before they take the
  // first entry.
  MessageLog log;
  log.from_json(Json::parse("[" + object + "]"));
  return log;
}

TEST(MessageLog, BoundsOfEntriesAndText) {
  MessageLog log;
  // The 501st entry pushes out the oldest, "0", so the log runs from "1" to "500".
  for (int i = 0; i < 501; ++i) log.add(entry(LogKind::advisor, std::to_string(i)));
  ASSERT_EQ(log.size(), 500u);
  EXPECT_EQ(log.entries().front().text, "1");
  EXPECT_EQ(log.entries().back().text, "500");

  log.clear();
  EXPECT_TRUE(log.empty());
  // One character over the limit is cut off, while a text of exactly 240 stays whole.
  log.add(entry(LogKind::news, std::string(241, 'A')));
  log.add(entry(LogKind::news, std::string(240, 'B')));
  EXPECT_EQ(log.entries()[0].text, std::string(240, 'A'));
  EXPECT_EQ(log.entries()[1].text, std::string(240, 'B'));
}

TEST(MessageLog, FilteredNewestFirst) {
  MessageLog log;
  for (const LogKind kind : {LogKind::news, LogKind::bank, LogKind::news, LogKind::construction, LogKind::stock,
                             LogKind::advisor})
    log.add(entry(kind, ""));
  // The results are indexes into entries(), highest first because the newest entry is last in the
  // log. News was added at 0 and 2, so its filter gives 2, 0.
  EXPECT_EQ(log.filtered(kAllLogKinds), (std::vector<std::size_t>{5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(log.filtered(log_bit(LogKind::news)), (std::vector<std::size_t>{2, 0}));
  EXPECT_EQ(log.filtered(log_bit(LogKind::bank) | log_bit(LogKind::construction)), (std::vector<std::size_t>{3, 1}));
  EXPECT_TRUE(log.filtered(0).empty());
}

TEST(MessageLog, KindIds) {
  EXPECT_EQ(log_kind_id(LogKind::news), "news");
  EXPECT_EQ(log_kind_id(LogKind::construction), "construction");
  EXPECT_EQ(kind_from_id("stock"), LogKind::stock);
  // Ids are compared with case, so a capital letter makes the kind unknown. An unknown id gives no
  // value, whereas a kind outside the five throws.
  EXPECT_EQ(kind_from_id("Advisor"), std::nullopt);
  EXPECT_THROW((void)log_kind_id(static_cast<LogKind>(5)), std::out_of_range);
}

TEST(MessageLog, WrittenForm) {
  // An empty log is written as a default Json value, not as an empty list.
  EXPECT_EQ(MessageLog{}.to_json(), Json{});
  MessageLog log;
  LogEntry advisor = entry(LogKind::advisor, "ZU WENIG GELD");
  advisor.site = LogSite{12, -3, 4};
  advisor.speaker = "B\xC4R";  // a byte of the game's code page: the character of that number
  log.add(advisor);
  LogEntry news = entry(LogKind::news, "SECTOR \"BOOM\"");
  news.year = 1234;
  news.month = 12;
  news.day = 31;
  news.hour = 0;
  news.speaker = "";
  news.news = 133;
  log.add(news);
  const std::string text = log.to_json().dump(true);

  // The test depends on jq and python3 being installed; the temporary directory has to live until
  // both have read the file.
  vlk::testing::require_tools({"jq", "python3"});
  const vlk::testing::TempDir tmp;
  const std::string file = vlk::testing::shell_quote(tmp.write("log.json", text).string());
  // Fields keep the order they were written in, and jq -c makes the comparison independent of
  // spacing. The site and the news number appear only in the entry that has them. The speaker's
  // byte C4 is written as the character U+00C4, which is C3 84 in UTF-8.
  EXPECT_EQ(vlk::testing::sh("jq -c . " + file),
            R"([{"date":"003-05-04 14","kind":"advisor","speaker":"B)" "\xC3\x84" R"(R","text":"ZU WENIG GELD","at":[12,-3,4]},)"
            R"({"date":"1234-12-31 00","kind":"news","speaker":"","text":"SECTOR \"BOOM\"","news":133}])"
            "\n");
  EXPECT_EQ(vlk::testing::sh("python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
                             "print(d[0][\"at\"][1], d[1][\"news\"], d[1][\"text\"], len(d), hex(ord(d[0][\"speaker\"][1])))' " + file),
            "-3 133 SECTOR \"BOOM\" 2 0xc4\n");

  // Read back: the same entries (a year of four digits is not read: the stored years stay below 1000).
  MessageLog back;
  // One of two entries comes back, as the year 1234 is refused. The other is equal to what was
  // added, so the character U+00C4 has turned into the single byte C4 again.
  EXPECT_EQ(back.from_json(Json::parse(text)), 1u);
  EXPECT_EQ(back.entries()[0], advisor);
}

TEST(MessageLog, ReadEntries) {
  // The defaults for news and site are what a kept entry holds when the field is absent or
  // refused; for rejected entries they are not compared.
  struct Case {
    const char* name;
    std::string object;
    bool kept;
    std::uint8_t news = 0;
    std::optional<LogSite> site = std::nullopt;
  };
  // The rest is pasted in before the closing brace, so it has to start with a comma. All other
  // fields are valid, so a rejection comes from the part under test.
  const auto with = [](const std::string& date, const std::string& rest = "", const std::string& kind = "news") {
    return R"({"date":")" + date + R"(","kind":")" + kind + R"(","speaker":"S","text":"T")" + rest + "}";
  };
  const std::string d = "003-05-04 14";
  // A date allows years 0 to 999, months to 12, days to 31 and hours to 23, with zero accepted
  // throughout. Padding is free, but signs and extra blanks are not. 4294967296 is 2^32 and would
  // wrap to year 0 if cut to 32 bits. News numbers run from 1 to 149; a site needs exactly three
  // numbers, with x 0 to 127, y -64 to 255 and level 0 to 15.
  const std::vector<Case> cases{
      {"short date", with("3-5-4 14"), true},
      {"zero date", with("000-00-00 00"), true},
      {"leading zeros", with("0000000003-05-04 14"), true},
      {"year 1000", with("1000-05-04 14"), false},
      {"month 13", with("3-13-04 14"), false},
      {"day 32", with("3-5-32 14"), false},
      {"hour 24", with("3-5-4 24"), false},
      {"two blanks", with("3-5-4  14"), false},
      {"trailing text", with("3-5-4 14x"), false},
      {"leading blank", with(" 3-5-4 14"), false},
      {"minus", with("-3-5-4 14"), false},
      {"plus", with("3-+5-4 14"), false},
      {"missing hour", with("3-5-4 "), false},
      {"beyond 32 bits", with("4294967296-5-4 14"), false},
      {"kind in capitals", with(d, "", "Advisor"), false},
      {"unknown kind", with(d, "", "mail"), false},
      {"text not a string", R"({"date":"3-5-4 14","kind":"news","speaker":"S","text":7})", false},
      {"no speaker", R"({"date":"3-5-4 14","kind":"news","text":"T"})", false},
      {"not an object", R"("3-5-4 14")", false},
      {"news 0", with(d, R"(,"news":0)"), true, 0},
      {"news 150", with(d, R"(,"news":150)"), true, 0},
      {"news as a string", with(d, R"(,"news":"12")"), true, 0},
      {"news 149", with(d, R"(,"news":149)"), true, 149},
      {"news 1", with(d, R"(,"news":1)"), true, 1},
      {"site at the far corner", with(d, R"(,"at":[127,255,15])"), true, 0, LogSite{127, 255, 15}},
      {"site at the near corner", with(d, R"(,"at":[0,-64,0])"), true, 0, LogSite{0, -64, 0}},
      {"site x 128", with(d, R"(,"at":[128,0,0])"), true},
      {"site y 256", with(d, R"(,"at":[0,256,0])"), true},
      {"site y -65", with(d, R"(,"at":[0,-65,0])"), true},
      {"site level 16", with(d, R"(,"at":[0,0,16])"), true},
      {"site x -1", with(d, R"(,"at":[-1,0,0])"), true},
      {"site of two numbers", with(d, R"(,"at":[1,2])"), true},
      {"site of four numbers", with(d, R"(,"at":[1,2,3,4])"), true},
      {"site of strings", with(d, R"(,"at":["1","2","3"])"), true},
      {"site as an object", with(d, R"(,"at":{"x":1})"), true},
  };
  for (const Case& c : cases) {
    const MessageLog log = read_one(c.object);
    // A wrong size ends the test here, before the checks below index an empty log.
    ASSERT_EQ(log.size(), c.kept ? 1u : 0u) << c.name;
    if (!c.kept) continue;
    EXPECT_EQ(log.entries()[0].news, c.news) << c.name;
    EXPECT_EQ(log.entries()[0].site, c.site) << c.name;
  }
  const MessageLog plain = read_one(with("3-5-4 14"));
  const LogEntry& e = plain.entries()[0];
  // The short date gives the same numbers as the padded one.
  EXPECT_EQ(std::tuple(e.year, e.month, e.day, e.hour, e.kind, e.speaker, e.text),
            std::tuple(3, 5, 4, 14, LogKind::news, std::string("S"), std::string("T")));
}

// News entries of older logs named the item's picture: read, they take its number and headline.
TEST(MessageLog, OldPictureEntriesTakeTheHeadline) {
  struct Case {
    const char* kind;
    std::string text;
    std::uint8_t news;
    std::string read_text;
  };
  // The text must be the German or English prefix, one blank and a number from 1 to 149 with
  // nothing after it; leading zeros are fine, so "008" is 8. The prefix decides the headline's
  // language, and a number without a headline of its own, such as 12, gets a general one. If any
  // part fails, or the kind is not news, the text stays as it was and the number is 0.
  const std::vector<Case> cases{
      {"news", "ZEITUNGSBILD 12", 12, "ZEITUNGSMELDUNG"},
      {"news", "NEWSPAPER PICTURE 7", 7, "NEWS REPORT"},
      {"news", "ZEITUNGSBILD 6", 6, "WINTEREINBRUCH"},
      {"news", "NEWSPAPER PICTURE 008", 8, "MAJORITY STAKE ACQUIRED"},
      {"news", "ZEITUNGSBILD 149", 149, "BRANCHENBOOM"},
      {"news", "ZEITUNGSBILD 150", 0, "ZEITUNGSBILD 150"},
      {"news", "ZEITUNGSBILD 0", 0, "ZEITUNGSBILD 0"},
      {"news", "ZEITUNGSBILD ", 0, "ZEITUNGSBILD "},
      {"news", "ZEITUNGSBILD", 0, "ZEITUNGSBILD"},
      {"news", "ZEITUNGSBILD 12A", 0, "ZEITUNGSBILD 12A"},
      {"news", "ZEITUNGSBILD -12", 0, "ZEITUNGSBILD -12"},
      {"news", "NEWSPAPER PICTURE  7", 0, "NEWSPAPER PICTURE  7"},
      // 2^64 + 12 and 2^32 + 12 do not wrap round to 12.
      {"news", "ZEITUNGSBILD 18446744073709551628", 0, "ZEITUNGSBILD 18446744073709551628"},
      {"news", "ZEITUNGSBILD 4294967308", 0, "ZEITUNGSBILD 4294967308"},
      {"advisor", "ZEITUNGSBILD 12", 0, "ZEITUNGSBILD 12"},
  };
  for (const Case& c : cases) {
    Json item = Json::object();
    item.set("date", Json::string("5-1-1 9"));
    item.set("kind", Json::string(c.kind));
    item.set("speaker", Json::string("NEWS"));
    item.set("text", Json::string(c.text));
    Json list = Json::array();
    list.push_back(std::move(item));
    MessageLog log;
    // The entry is kept in every case: a text that does not match is ordinary text, not an error.
    ASSERT_EQ(log.from_json(list), 1u) << c.text;
    EXPECT_EQ(log.entries()[0].news, c.news) << c.text;
    EXPECT_EQ(log.entries()[0].text, c.read_text) << c.text;
  }
}

TEST(MessageLog, ReadWholeLists) {
  {
    // Each block has its own capture, so its count covers the messages of that block alone.
    const vlk::testing::LogCapture capture;
    MessageLog log;
    log.add(entry(LogKind::bank, "OLD"));
    // Reading replaces the log even when it fails: the old bank entry is gone though nothing was
    // read.
    EXPECT_EQ(log.from_json(Json::parse(R"({"date":"3-5-4 14"})")), 0u);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(capture.count("sidecar 'message_log' is not a list; ignored"), 1u);
  }
  {
    const vlk::testing::LogCapture capture;
    MessageLog log;
    // The number and the empty list are dropped one by one, each with its own message, and the
    // valid entry between them survives.
    EXPECT_EQ(log.from_json(Json::parse(R"([1, {"date":"3-5-4 14","kind":"bank","speaker":"","text":"A"}, []])")), 1u);
    EXPECT_EQ(capture.count("sidecar 'message_log': an entry is not valid; dropped"), 2u);
  }
  Json many = Json::array();
  // Of 600 entries the last 500 are kept, so the first one left is number 100. Each text has up to
  // 303 characters, which shows that the limit of 240 holds for reading too.
  for (int i = 0; i < 600; ++i) {
    Json item = Json::object();
    item.set("date", Json::string("1-1-1 0"));
    item.set("kind", Json::string("stock"));
    item.set("speaker", Json::string(""));
    item.set("text", Json::string(std::to_string(i) + std::string(300, '.')));
    many.push_back(std::move(item));
  }
  MessageLog log;
  EXPECT_EQ(log.from_json(many), 500u);
  EXPECT_EQ(log.entries().front().text.substr(0, 3), "100");
  EXPECT_EQ(log.entries().back().text.size(), 240u);
}

// Some commands carry y directly, others carry ys with a view level, from which the cell's y is ys
// + 2 * level: the drag with ys 20 at level 3 gives 26. The site has to lie on the map, or the
// command has none.
TEST(CommandSite, OfCommands) {
  namespace cmd = sim::cmd;
  struct Case {
    const char* name;
    cmd::Command command;
    std::optional<LogSite> site;
  };
  cmd::TrackDrag drag;
  drag.x = 10;
  drag.ys = 20;
  drag.view_level = 3;
  cmd::Demolish demolish;
  demolish.x = 5;
  demolish.y = 6;
  demolish.level = 2;
  // This command has a cell but sets no level, so its site is expected at level 0.
  cmd::SuperProjectPick pick;
  pick.x = 5;
  pick.y = 6;
  cmd::StationTool station;
  station.x = 127;
  station.ys = -10;
  station.view_level = 0;
  // The copies keep the valid ys and level of the drag, so x alone makes them fail: 200 is above
  // 127, and -1 is below 0.
  cmd::TrackDrag far = drag;
  far.x = 200;
  cmd::TrackDrag negative = drag;
  negative.x = -1;
  cmd::VehiclePlace place;
  place.x = 0;
  place.y = 70;
  place.level = 4;
  // Has coordinates, yet is expected to give no site.
  cmd::LandBuy land;
  land.x0 = 5;
  land.ys0 = 6;
  cmd::SuperProjectPick unpicked;  // x -1: no cell yet
  cmd::TrackDrag beyond = drag;     // y beyond 32 bits names no cell
  // 2147483647 is the largest 32-bit value, and level 1 adds 2 to it. The sum has to be formed in
  // a wider type, or it would overflow before the range check sees it.
  beyond.ys = 2147483647;
  beyond.view_level = 1;
  const std::vector<Case> cases{
      {"drag", drag, LogSite{10, 26, 3}},
      {"demolish", demolish, LogSite{5, 6, 2}},
      {"project pick", pick, LogSite{5, 6, 0}},
      {"station at x 127", station, LogSite{127, -10, 0}},
      {"vehicle place", place, LogSite{0, 70, 4}},
      {"x 200", far, std::nullopt},
      {"x -1", negative, std::nullopt},
      {"land buy", land, std::nullopt},
      {"project not picked", unpicked, std::nullopt},
      {"y beyond 32 bits", beyond, std::nullopt},
      {"no fields", cmd::Command{cmd::SharesBuy{}}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(command_site(c.command), c.site) << c.name;
}

}  // namespace
}  // namespace vlk::app

/*
 * Checks the functions that turn a news number into a title, a dialog number and file names, the
 * parser that reads a floppy picture name back into its parts, and the filler for text
 * placeholders. The functions keep no state between calls, so the tests can run in any order. News
 * numbers run from 1 to 149, and the tests also step just outside that range, where titles fall
 * back to a general one and dialogs to 0.
 */
#include <vlk/app/news/news_names.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vlk::app {
namespace {

TEST(NewsNames, TitleTable) {
  struct Case {
    std::uint32_t n;
    const char* german;
    const char* english;
  };
  // The rows sit on the edges: 132 and 150 enclose the run 133 to 149 that shares one title, and
  // the largest 32-bit number must give the general title instead of reading past a table.
  const std::vector<Case> cases{
      {0, "ZEITUNGSMELDUNG", "NEWS REPORT"},
      {1, "ZEITUNGSMELDUNG", "NEWS REPORT"},
      {6, "WINTEREINBRUCH", "WINTER ARRIVES"},
      {23, "UEBERNAHME DURCH EIN KONZERN", "TAKEOVER BY A CORPORATION"},
      {96, "SKI-WM IN DER STADT", "SKI WORLD CHAMPIONSHIP IN TOWN"},
      {122, "UNERWARTETE AUSGABE", "UNEXPECTED EXPENSE"},
      {132, "ZEITUNGSMELDUNG", "NEWS REPORT"},
      {133, "BRANCHENBOOM", "SECTOR BOOM"},
      {149, "BRANCHENBOOM", "SECTOR BOOM"},
      {150, "ZEITUNGSMELDUNG", "NEWS REPORT"},
      {0xFFFFFFFFU, "ZEITUNGSMELDUNG", "NEWS REPORT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(news_title(c.n, true), c.german) << c.n;
    EXPECT_EQ(news_title(c.n, false), c.english) << c.n;
  }
}

TEST(NewsNames, TitlesArePlainUpperCaseAscii) {
  // The range includes 0 and 150, so the general title is checked too. Umlauts have to be spelled
  // out, as in UEBERNAHME.
  for (std::uint32_t n = 0; n <= 150; ++n) {
    for (const bool german : {true, false}) {
      for (const char c : news_title(n, german)) {
        EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-') << n << " " << c;
      }
    }
  }
}

TEST(NewsNames, DialogEqualsTheTableOfAllItems) {
  // Item n stands at expected[n - 1]. A 0 means no dialog: items 134 to 149 have none although
  // they have a title. Numbers out of range give 0 as well, so 0 does not tell the two apart.
  const std::array<std::uint32_t, 149> expected{
      149, 149, 141, 141, 151, 0,   159, 0,   161, 144, 144, 145, 146, 160, 160, 160, 158, 158, 158, 0,
      0,   0,   0,   157, 160, 157, 158, 158, 160, 168, 168, 160, 160, 158, 147, 147, 147, 162, 147, 154,
      143, 152, 160, 0,   157, 142, 158, 0,   163, 160, 156, 157, 150, 164, 0,   0,   147, 0,   165, 0,
      147, 0,   0,   150, 0,   154, 141, 155, 147, 142, 0,   158, 0,   147, 0,   153, 151, 157, 143, 148,
      148, 157, 147, 142, 157, 157, 141, 159, 0,   157, 148, 148, 153, 157, 153, 0,   151, 147, 0,   157,
      147, 157, 157, 157, 166, 167, 147, 157, 0,   147, 157, 0,   160, 160, 0,   160, 0,   158, 143, 143,
      142, 0,   169, 166, 167, 147, 158, 158, 147, 157, 147, 147, 161, 0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,   0};
  for (std::uint32_t n = 1; n <= 149; ++n) EXPECT_EQ(news_dialog(n), expected[n - 1]) << n;
  EXPECT_EQ(news_dialog(0), 0U);
  EXPECT_EQ(news_dialog(150), 0U);
  EXPECT_EQ(news_dialog(1), 149U);
  EXPECT_EQ(news_dialog(133), 161U);
}

TEST(NewsNames, FileNames) {
  EXPECT_EQ(news_picture(7), "NEWS0007.256");
  EXPECT_EQ(news_palette(1234), "NEWS1234.PAL");
  EXPECT_EQ(news_animation(7), "RE_007.FLC");
  EXPECT_EQ(news_animation_picture(149), "RE_149.256");
  // The digit after JOURNAL is the lowest bit of the second argument: 3 gives 1 and 2 gives 0. The
  // photo number equals the news number except for 26, 58 and 121, which share photo 8.
  EXPECT_EQ(floppy_news_picture(58, 3), "JOURNAL1+TITRE58+PHOTO8.256");
  EXPECT_EQ(floppy_news_picture(5, 0), "JOURNAL0+TITRE5+PHOTO5.256");
  EXPECT_EQ(floppy_news_picture(26, 2), "JOURNAL0+TITRE26+PHOTO8.256");
  EXPECT_EQ(floppy_news_picture(121, 1), "JOURNAL1+TITRE121+PHOTO8.256");
}

// Parsing cannot bring back k itself, just its lowest bit: (58, 2) and (58, 0) both come back as
// {0, 58, 8}.
TEST(NewsNames, FloppyPictureRoundTrip) {
  for (std::uint32_t n = 1; n <= 149; ++n) {
    for (std::uint32_t k = 0; k <= 3; ++k) {
      const auto parts = parse_floppy_news_picture(floppy_news_picture(n, k));
      ASSERT_TRUE(parts.has_value()) << n << " " << k;
      const std::uint32_t photo = (n == 26 || n == 58 || n == 121) ? 8 : n;
      EXPECT_EQ(*parts, (FloppyNewsParts{k & 1U, n, photo})) << n << " " << k;
    }
  }
}

// A number may have one to four digits, leading zeros included, so 0007 reads as 7 while 00001 is
// refused for its length. The whole text must match, in upper case and in this order. The values
// are not checked against the news range: 9999 passes.
TEST(NewsNames, ParseFloppyPictureTable) {
  EXPECT_EQ(parse_floppy_news_picture("JOURNAL1+TITRE58+PHOTO8.256"), (FloppyNewsParts{1, 58, 8}));
  EXPECT_EQ(parse_floppy_news_picture("JOURNAL0007+TITRE0005+PHOTO0005.256"), (FloppyNewsParts{7, 5, 5}));
  EXPECT_EQ(parse_floppy_news_picture("JOURNAL9999+TITRE9999+PHOTO9999.256"), (FloppyNewsParts{9999, 9999, 9999}));
  for (const char* bad : {"JOURNAL.256", "JOURNAL00001+TITRE5+PHOTO5.256", "JOURNAL1+TITRE5+PHOTO12345.256",
                          "journal1+titre58+photo8.256", "JOURNAL1+TITRE58+PHOTO8.256x",
                          "JOURNAL1+TITRE58+PHOTO8.2560", "xJOURNAL1+TITRE58+PHOTO8.256", "JOURNAL1+TITRE+PHOTO8.256",
                          "JOURNAL1+PHOTO8+TITRE58.256", "JOURNAL1+TITRE58+PHOTO8", "JOURNAL-1+TITRE58+PHOTO8.256",
                          "JOURNAL1 +TITRE58+PHOTO8.256", ""}) {
    EXPECT_FALSE(parse_floppy_news_picture(bad).has_value()) << bad;
  }
}

TEST(NewsNames, FillExeFormatTable) {
  struct Case {
    const char* format;
    const char* value;
    const char* result;
  };
  // The first %s or %ld is replaced, whichever comes first, and a later one stays as it is.
  // Anything else after a percent sign is copied unchanged: in "%d %ld %5s" the value 9 goes into
  // the middle one. A lone percent sign at the end must not make the scan run past the text.
  const std::vector<Case> cases{
      {"%s", "ABC", "ABC"},
      {"%ld", "42", "42"},
      {"NO PLACEHOLDER 100%", "x", "NO PLACEHOLDER 100%"},
      {"", "x", ""},
      {"COST %ld DM FOR %s", "7", "COST 7 DM FOR %s"},
      {"NAME %s COSTS %ld", "BOB", "NAME BOB COSTS %ld"},
      {"A %s B %s", "1", "A 1 B %s"},
      {"%d %ld %5s", "9", "%d 9 %5s"},
      {"%l %s", "v", "%l v"},
      {"END %", "v", "END %"},
  };
  for (const Case& c : cases) EXPECT_EQ(fill_exe_format(c.format, c.value), c.result) << c.format;
}

}  // namespace
}  // namespace vlk::app

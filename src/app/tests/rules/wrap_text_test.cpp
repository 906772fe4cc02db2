/*
 * Checks wrap_text() with a table of exact results and then with one long sentence at several
 * widths, where the lines joined again must give back the text.
 */
#include <vlk/app/rules/wrap_text.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlk::app {
namespace {

struct WrapCase {
  const char* name;
  std::string text;
  std::size_t columns;
  std::vector<std::string> lines;
};

// A word joins the line if length, blank and word stay within the limit: 4 + 1 + 5 = 10 fits, 4 +
// 1 + 6 = 11 does not. Each line break puts an empty line between its two sides, so a lone break
// gives three.
TEST(WrapText, CutsAtBreaksAndBlanks) {
  const std::vector<WrapCase> cases{
      {"empty text", "", 10, {""}},
      {"two paragraphs", "A\nB", 10, {"A", "", "B"}},
      {"trailing break", "A\n", 10, {"A", "", ""}},
      {"break only", "\n", 10, {"", "", ""}},
      {"fills to the limit", "ABCD EFGHI JK", 10, {"ABCD EFGHI", "JK"}},
      {"one past the limit", "ABCD EFGHIJ", 10, {"ABCD", "EFGHIJ"}},
      {"long word uncut", "ABCDEFGHIJKL", 10, {"ABCDEFGHIJKL"}},
      {"long word between short ones", "AB ABCDEFGHIJKL CD", 10, {"AB", "ABCDEFGHIJKL", "CD"}},
      {"double blank keeps an empty word", "A  B", 10, {"A  B"}},
      {"trailing blank adds no word", "AB ", 10, {"AB"}},
      {"leading blank", " AB", 10, {" AB"}},
      {"zero columns", "A B", 0, {"A", "B"}},
      {"paragraphs wrap alone", "AAAA BBBB CCCC\nDD", 9, {"AAAA BBBB", "CCCC", "", "DD"}},
      {"bytes count, not letters", "\x66\x66\x66 \x67", 5, {"\x66\x66\x66 \x67"}},
  };
  for (const WrapCase& c : cases) EXPECT_EQ(wrap_text(c.text, c.columns), c.lines) << c.name;
}

TEST(WrapText, NoLineExceedsColumnsUnlessOneWord) {
  const std::string text = "POINT AT A RULE TO SEE ITS DESCRIPTION HERE. A CLICK ON A RULE'S TITLE KEEPS IT (BLUE), "
                           "A SECOND CLICK RELEASES IT.";
  for (std::size_t columns : {8U, 20U, 64U}) {
    std::string joined;
    for (const std::string& line : wrap_text(text, columns)) {
      // At 8 columns DESCRIPTION is longer than the limit, so a line without a blank may exceed
      // it.
      EXPECT_TRUE(line.size() <= columns || line.find(' ') == std::string::npos) << line;
      // Each cut swallows one blank, which is put back here.
      if (!joined.empty()) joined += ' ';
      joined += line;
    }
    EXPECT_EQ(joined, text) << columns;
  }
}

}  // namespace
}  // namespace vlk::app

// The reference of the own texts (docs/modding/assets.md): written by the build from the text
// table, it names every id with both texts, and the copy in the source tree is the same text.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <vlk/texts/texts.hpp>
#include <vlk/texts/texts_reference.hpp>

namespace {

// Binary mode keeps line ends as they are, so comparisons are byte for byte. A file that cannot be
// opened gives an empty string, which then fails the caller's comparison.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(TextsReference, ListsEveryIdWithBothTextsOnce) {
  const std::string doc = vlk::app::own_texts_markdown();
  EXPECT_NE(doc.find("\n" + std::to_string(vlk::app::kTextCount) + " texts:\n"), std::string::npos);
  for (std::size_t i = 0; i < vlk::app::kTextCount; ++i) {
    const auto id = static_cast<vlk::app::Text>(i);
    // The newline and the closing backtick tie the match to a whole id at the start of a row, so
    // one id cannot match inside a longer one.
    const std::string row = "\n| `" + std::string(vlk::app::text_id_name(id)) + "` | ";
    const std::size_t at = doc.find(row);
    ASSERT_NE(at, std::string::npos) << vlk::app::text_id_name(id);
    // Searching again from at + 1 finds a second row of the same id, if there is one.
    EXPECT_EQ(doc.find(row, at + 1), std::string::npos) << vlk::app::text_id_name(id);
    // at points to the newline before the row. With at = 100 and the next newline at 150, this
    // takes the 49 bytes from 101 to 149.
    const std::string line = doc.substr(at + 1, doc.find('\n', at + 1) - at - 1);
    EXPECT_NE(line.find(" | " + std::string(vlk::app::builtin_text(id, vlk::app::Language::en)) + " | "),
              std::string::npos)
        << line;
    EXPECT_NE(line.find(" | " + std::string(vlk::app::builtin_text(id, vlk::app::Language::de)) + " | "),
              std::string::npos)
        << line;
    // The last cell marks message texts with "yes" and is blank for the others.
    EXPECT_TRUE(line.ends_with(vlk::app::is_message_text(id) ? "| yes |" : "|  |")) << line;
  }
  // A text with placeholders lists them.
  for (std::size_t i = 0; i < vlk::app::kTextCount; ++i) {
    const auto id = static_cast<vlk::app::Text>(i);
    // The digits come back sorted and without repeats, so %1 and %2 give "12" and the row is
    // searched for %1.
    const std::string digits = vlk::app::text_placeholders(vlk::app::builtin_text(id, vlk::app::Language::en));
    if (digits.empty()) continue;
    // No check for a missing row is needed: the first loop's ASSERT_NE has already ended the test
    // in that case.
    const std::size_t at = doc.find("\n| `" + std::string(vlk::app::text_id_name(id)) + "` | ");
    const std::string line = doc.substr(at + 1, doc.find('\n', at + 1) - at - 1);
    EXPECT_NE(line.find(std::string("%") + digits[0]), std::string::npos) << line;
  }
}

TEST(TextsReference, BuildAndSourceTreeHoldTheGeneratedText) {
  // One generated string is the measure for both files, so a change in the text table fails the
  // second comparison until the copy in the source tree is renewed.
  const std::string doc = vlk::app::own_texts_markdown();
  EXPECT_EQ(read_file(VLK_TEXTS_DOC), doc) << "the build did not write " << VLK_TEXTS_DOC;
  EXPECT_EQ(read_file(std::filesystem::path(VLK_SOURCE_DIR) / "docs/modding/assets.md"), doc)
      << "docs/modding/assets.md is out of date: copy " << VLK_TEXTS_DOC << " over it";
}

// The documents that count the own texts ("181 texts") give the count of the text table.
TEST(TextsReference, DocumentsStateTheCountOfTheTable) {
  for (const char* name : {"README.md", "docs/modding/translations.md", "docs/modding/assets.md"}) {
    SCOPED_TRACE(name);
    const std::string doc = read_file(std::filesystem::path(VLK_SOURCE_DIR) / name);
    int counts = 0;
    // Each hit sits on the space before "texts"; walking back over digits finds the number. In
    // "181 texts" start moves back three bytes and "181" is compared, while "own texts" has no
    // digit there and is skipped.
    for (std::size_t at = doc.find(" texts"); at != std::string::npos; at = doc.find(" texts", at + 1)) {
      std::size_t start = at;
      while (start > 0 && doc[start - 1] >= '0' && doc[start - 1] <= '9') --start;
      if (start == at) continue;
      ++counts;
      EXPECT_EQ(doc.substr(start, at - start), std::to_string(vlk::app::kTextCount));
    }
    // Without this, a document that had lost its count would pass, as the loop would compare
    // nothing.
    EXPECT_GE(counts, 1) << "no count of the texts found";
  }
}

}  // namespace

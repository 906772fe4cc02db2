// The texts that the programs show as a reference name only what Velkor has: the usage texts of
// both programs, the own texts and the editor's texts in both languages, `velkor-cli mod rules`
// and `map rules`, and the generated documents under docs/reference/ and docs/modding/. A name of
// a Markdown file must be a document of docs/; section tags (a capital letter and a number in
// brackets, E and a number, M and two dotted numbers) and "#" with a number point into notes that
// Velkor does not have.
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/editor_ui/texts.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/texts/texts.hpp>

#include "velkor_run.hpp"

namespace {

namespace fs = std::filesystem;

// The file names of the documents in docs/ of the source tree.
std::set<std::string> docs_names() {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(VLK_SOURCE_DIR) / "docs")) {
    if (entry.is_regular_file() && entry.path().extension() == ".md") names.insert(entry.path().filename().string());
  }
  return names;
}

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// The length of 1 or 2 digits at `at` (0 when none).
std::size_t digits12(const std::string& line, std::size_t at) {
  std::size_t n = 0;
  while (n < 2 && at + n < line.size() && digit(line[at + n])) ++n;
  return n;
}

// The document names in a line: "<name>.md" not followed by a word character, the name of
// letters, digits, '_', '.', '/' and '-' and ending in no '.' or '/'.
std::vector<std::string> markdown_names(const std::string& line) {
  std::vector<std::string> names;
  for (std::size_t at = line.find(".md"); at != std::string::npos; at = line.find(".md", at + 1)) {
    if (at + 3 < line.size() && word_char(line[at + 3])) continue;
    if (at == 0 || !(word_char(line[at - 1]) || line[at - 1] == '-')) continue;
    std::size_t start = at;
    while (start > 0 && (word_char(line[start - 1]) || std::string_view("./-").find(line[start - 1]) != std::string_view::npos)) {
      --start;
    }
    names.push_back(line.substr(start, at + 3 - start));
  }
  return names;
}

// The pointers into outside notes in a line: a capital letter (but an F with digits) and one or
// two digits in brackets; a word of E and one or two digits; a word of M, one or two digits, a
// dot and one or two digits; a number sign with digits.
std::vector<std::string> tags(const std::string& line) {
  std::vector<std::string> found;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const bool word_start = i == 0 || !word_char(line[i - 1]);
    const auto word_end = [&](std::size_t end) { return end >= line.size() || !word_char(line[end]); };
    if (line[i] == '(' && i + 1 < line.size() && std::isupper(static_cast<unsigned char>(line[i + 1])) != 0 &&
        !(line[i + 1] == 'F' && i + 2 < line.size() && digit(line[i + 2]))) {
      const std::size_t n = digits12(line, i + 2);
      if (n > 0 && i + 2 + n < line.size() && line[i + 2 + n] == ')') found.push_back(line.substr(i, n + 3));
    } else if (line[i] == 'E' && word_start) {
      const std::size_t n = digits12(line, i + 1);
      if (n > 0 && word_end(i + 1 + n)) found.push_back(line.substr(i, n + 1));
    } else if (line[i] == 'M' && word_start) {
      const std::size_t a = digits12(line, i + 1);
      if (a > 0 && i + 1 + a < line.size() && line[i + 1 + a] == '.') {
        const std::size_t b = digits12(line, i + 2 + a);
        if (b > 0 && word_end(i + 2 + a + b)) found.push_back(line.substr(i, a + b + 2));
      }
    } else if (line[i] == '#' && i + 1 < line.size() && digit(line[i + 1])) {
      std::size_t end = i + 1;
      while (end < line.size() && digit(line[end])) ++end;
      found.push_back(line.substr(i, end - i));
      i = end - 1;
    }
  }
  return found;
}

// Every dead end in `text`, each with the line it stands in.
std::vector<std::string> dead_ends(const std::string& text, const std::set<std::string>& docs) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    for (const std::string& name : markdown_names(line)) {
      if (!docs.contains(fs::path(name).filename().string())) found.push_back(name + " in: " + line);
    }
    for (const std::string& tag : tags(line)) found.push_back(tag + " in: " + line);
  }
  return found;
}

void expect_no_dead_end(const std::string& what, const std::string& text, const std::set<std::string>& docs) {
  EXPECT_FALSE(text.empty()) << what << " is empty";
  for (const std::string& problem : dead_ends(text, docs)) ADD_FAILURE() << what << ": " << problem;
}

std::string cli_output(const std::string& args) {
  const fs::path cli = vlk::app::shell_test::velkor_program().parent_path() / "velkor-cli";
  const auto run = vlk::testing::run(vlk::testing::shell_quote(cli.string()) + " " + args + " 2>/dev/null");
  EXPECT_EQ(run.exit_code, 0) << "velkor-cli " << args;
  return run.out;
}

TEST(ReferenceTexts, DeadEndFinderCatchesEachKindAndPassesDocsAndKeys) {
  const std::set<std::string> docs{"editor.md", "lua-api.md"};
  EXPECT_TRUE(dead_ends("see docs/editor.md, lua-api.md and Ctrl + F1 (F1); X1.5; 0xE5", docs).empty());
  const std::vector<std::string> found =
      dead_ends("a (planning.md E42)\nb (K3)\nc M4.21\nd #512\ne notes.md; 5.3, E71)", docs);
  EXPECT_EQ(found, (std::vector<std::string>{"planning.md in: a (planning.md E42)", "E42 in: a (planning.md E42)",
                                             "(K3) in: b (K3)", "M4.21 in: c M4.21", "#512 in: d #512",
                                             "notes.md in: e notes.md; 5.3, E71)", "E71 in: e notes.md; 5.3, E71)"}));
}

TEST(ReferenceTexts, UsageTextsAndRuleListsNameNoDeadEnd) {
  const std::set<std::string> docs = docs_names();
  const vlk::testing::TempDir dir;
  const auto velkor = vlk::app::shell_test::run_velkor({"--help"}, dir.path());
  EXPECT_EQ(velkor.exit_code, 0);
  expect_no_dead_end("velkor --help", velkor.out, docs);
  expect_no_dead_end("velkor-cli --help", cli_output("--help"), docs);
  expect_no_dead_end("velkor-cli mod rules", cli_output("mod rules"), docs);
  expect_no_dead_end("velkor-cli mod rules --markdown", cli_output("mod rules --markdown"), docs);
  expect_no_dead_end("velkor-cli map rules", cli_output("map rules"), docs);
}

TEST(ReferenceTexts, OwnTextsInBothLanguagesNameNoDeadEnd) {
  const std::set<std::string> docs = docs_names();
  std::string own;
  std::string editor;
  for (const auto language : {vlk::app::Language::de, vlk::app::Language::en}) {
    for (std::size_t i = 0; i < vlk::app::kTextCount; ++i)
      own += std::string(vlk::app::builtin_text(static_cast<vlk::app::Text>(i), language)) + "\n";
  }
  for (const auto lang : {vlk::editor_ui::Lang::de, vlk::editor_ui::Lang::en}) {
    for (int i = 0; i < static_cast<int>(vlk::editor_ui::Str::count_); ++i)
      editor += std::string(vlk::editor_ui::tr(static_cast<vlk::editor_ui::Str>(i), lang)) + "\n";
  }
  expect_no_dead_end("own texts", own, docs);
  expect_no_dead_end("editor texts", editor, docs);
}

TEST(ReferenceTexts, GeneratedDocumentsNameNoDeadEnd) {
  const std::set<std::string> docs = docs_names();
  std::size_t read = 0;
  for (const fs::path& root : {fs::path(VLK_BUILD_DOCS), fs::path(VLK_SOURCE_DIR) / "docs"}) {
    for (const char* folder : {"reference", "modding"}) {
      for (const auto& entry : fs::directory_iterator(root / folder)) {
        if (entry.path().extension() != ".md") continue;
        expect_no_dead_end(entry.path().string(), vlk::testing::read_text(entry.path()), docs);
        ++read;
      }
    }
  }
  // keys, editor, map-rules, lua-api and assets in the build folder, and their copies.
  EXPECT_GE(read, 10u);
}

}  // namespace

// The texts that the programs show as a reference name only what Velkor has: the usage texts of
// both programs, the own texts and the editor's texts in both languages, `velkor-cli mod rules`
// and `map rules`, and the generated documents under docs/reference/ and docs/modding/. A name of
// a Markdown file must be a document of docs/; section tags (a capital letter and a number in
// brackets, E and a number, M and two dotted numbers) and "#" with a number point into notes that
// Velkor does not have.
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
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

// Every dead end in `text`, each with the line it stands in.
std::vector<std::string> dead_ends(const std::string& text, const std::set<std::string>& docs) {
  static const std::regex markdown_name(R"([A-Za-z0-9_./-]*[A-Za-z0-9_-]\.md\b)");
  static const std::regex section_tag(R"(\((?!F[0-9])[A-Z][0-9]{1,2}\)|\bE[0-9]{1,2}\b|\bM[0-9]{1,2}\.[0-9]{1,2}\b)");
  static const std::regex number_sign(R"(#[0-9]+)");
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    for (auto it = std::sregex_iterator(line.begin(), line.end(), markdown_name); it != std::sregex_iterator(); ++it) {
      const std::string name = fs::path(it->str()).filename().string();
      if (!docs.contains(name)) found.push_back(it->str() + " in: " + line);
    }
    for (const std::regex* pattern : {&section_tag, &number_sign}) {
      for (auto it = std::sregex_iterator(line.begin(), line.end(), *pattern); it != std::sregex_iterator(); ++it)
        found.push_back(it->str() + " in: " + line);
    }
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

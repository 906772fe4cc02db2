// The player references in docs/reference: written by the build from the key table, the editor's
// tool table and the validator's rules, and the copies in the source tree are the same text.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <vlk/app/keys/keymap.hpp>
#include <vlk/app/keys/keys_reference.hpp>
#include <vlk/editor/rules.hpp>
#include <vlk/editor_ui/shell/input.hpp>
#include <vlk/editor_ui/shell/reference.hpp>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ReferenceDocs, KeysListEveryRowOfTheGameAndOnlyTheEditorsInTheEditorPage) {
  const std::string game = vlk::app::game_keys_markdown();
  const std::string editor = vlk::editor_ui::editor_reference_markdown();
  for (const vlk::app::KeyBinding& row : vlk::app::key_bindings()) {
    const bool in_editor = row.group == vlk::app::KeyGroup::editor;
    const std::string text = std::string(" | ") + std::string(row.text_en);
    EXPECT_EQ(game.find(text) != std::string::npos, !in_editor) << row.text_en;
    EXPECT_EQ(editor.find(text) != std::string::npos, in_editor) << row.text_en;
  }
  for (const vlk::editor_ui::ToolInfo& tool : vlk::editor_ui::tools()) {
    EXPECT_NE(editor.find(std::string(" | ") + vlk::editor_ui::tr(tool.name, vlk::editor_ui::Lang::en) + " | "),
              std::string::npos);
  }
}

TEST(ReferenceDocs, BuildAndSourceTreeHoldTheGeneratedText) {
  const struct {
    const char* name;
    std::string text;
  } docs[] = {{"keys.md", vlk::app::game_keys_markdown()},
              {"editor.md", vlk::editor_ui::editor_reference_markdown()},
              {"map-rules.md", vlk::editor::rules_reference_markdown()}};
  for (const auto& doc : docs) {
    EXPECT_EQ(read_file(fs::path(VLK_REFERENCE_DOCS) / doc.name), doc.text) << "the build did not write " << doc.name;
    EXPECT_EQ(read_file(fs::path(VLK_SOURCE_DIR) / "docs/reference" / doc.name), doc.text)
        << "docs/reference/" << doc.name << " is out of date: copy " << VLK_REFERENCE_DOCS << "/" << doc.name
        << " over it";
  }
}

}  // namespace

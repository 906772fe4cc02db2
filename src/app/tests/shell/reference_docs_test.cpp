// The generated references in docs/ (the keys, the editor's tools and keys, the map rules and the
// mods' Lua API): written by the build from the program's tables, and the copies in the source tree
// are the same text. Every document that a text of the programs names exists.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <vlk/editor/rules.hpp>
#include <vlk/editor_ui/shell/input.hpp>
#include <vlk/editor_ui/shell/reference.hpp>
#include <vlk/scripting/api.hpp>
#include <vlk/texts/keymap.hpp>
#include <vlk/texts/keys_reference.hpp>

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
  } docs[] = {{"reference/keys.md", vlk::app::game_keys_markdown()},
              {"reference/editor.md", vlk::editor_ui::editor_reference_markdown()},
              {"reference/map-rules.md", vlk::editor::rules_reference_markdown()},
              {"modding/lua-api.md", vlk::scripting::api_markdown()}};
  for (const auto& doc : docs) {
    EXPECT_EQ(read_file(fs::path(VLK_BUILD_DOCS) / doc.name), doc.text) << "the build did not write " << doc.name;
    EXPECT_EQ(read_file(fs::path(VLK_SOURCE_DIR) / "docs" / doc.name), doc.text)
        << "docs/" << doc.name << " is out of date: copy " << VLK_BUILD_DOCS << "/" << doc.name << " over it";
  }
}

// Texts of the programs, the scripts and the README point players to docs/<name>.md; each exists.
TEST(ReferenceDocs, EveryDocumentNamedBySourcesOrTheReadmeExists) {
  std::set<std::string> names;
  const fs::path root = VLK_SOURCE_DIR;
  const auto scan = [&](const fs::path& file) {
    const std::string text = read_file(file);
    for (std::size_t at = text.find("docs/"); at != std::string::npos; at = text.find("docs/", at + 1)) {
      std::size_t end = at + 5;
      while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) != 0 ||
                                   std::string_view("_./-").find(text[end]) != std::string_view::npos)) {
        ++end;
      }
      // The longest name of the path's characters that ends in ".md" after at least one of them.
      const std::string_view path(text.data() + at + 5, end - at - 5);
      const std::size_t md = path.rfind(".md");
      if (md != std::string_view::npos && md >= 1) names.insert("docs/" + std::string(path.substr(0, md + 3)));
    }
  };
  for (const char* dir : {"src", "scripts"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
      const std::string ext = entry.path().extension().string();
      if (entry.is_regular_file() && (ext == ".cpp" || ext == ".hpp" || ext == ".sh")) scan(entry.path());
    }
  }
  scan(root / "README.md");
  EXPECT_TRUE(names.contains("docs/installer.md"));
  for (const std::string& name : names)
    EXPECT_TRUE(fs::is_regular_file(root / name)) << name << " is named but missing";
}

}  // namespace

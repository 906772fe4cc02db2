#include <vlk/texts/keys_reference.hpp>

#include <string_view>

#include <vlk/core/format.hpp>
#include <vlk/texts/keymap.hpp>

namespace vlk::app {
namespace {

// A table cell: a '|' would end the cell, so it is escaped.
std::string cell(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string key_group_markdown(KeyGroup group) {
  std::string out = "| Keys | German keyboard labels | What it does |\n|---|---|---|\n";
  // The map editor has one interface only: there the Modern mark would tell nothing.
  const bool one_interface = group == KeyGroup::editor;
  for (const KeyBinding& row : key_bindings()) {
    if (row.group != group) continue;
    out += fmt::format("| {} | {} | {}{} |\n", cell(row.keys_en), cell(row.keys_de), cell(row.text_en),
                       row.modern_only && !one_interface ? " (Modern only)" : "");
  }
  return out;
}

std::string game_keys_markdown() {
  std::string out =
      "# Keys of the game\n\n"
      "Written by the build from the program's key table (the same list as the in-game key help);\n"
      "do not edit. The keys are the defaults: the key window rebinds those that can be changed, and\n"
      "`velkor.json` keeps the changes.\n";
  for (int g = 0; g < static_cast<int>(KeyGroup::editor); ++g) {
    const auto group = static_cast<KeyGroup>(g);
    out += fmt::format("\n## {}\n\n{}", key_group_title(group, Language::en), key_group_markdown(group));
  }
  return out;
}

}  // namespace vlk::app

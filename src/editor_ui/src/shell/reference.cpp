#include <vlk/editor_ui/shell/reference.hpp>

#include <vlk/core/format.hpp>
#include <vlk/editor_ui/shell/input.hpp>
#include <vlk/texts/keys_reference.hpp>

namespace vlk::editor_ui {

std::string editor_reference_markdown() {
  std::string out =
      "# Map editor: tools and keys\n\n"
      "Written by the build from the editor's tool table and the program's key table; do not edit.\n"
      "The keys are the defaults; bindings changed in the game's key window apply in the editor too.\n\n"
      "## Tools\n\n"
      "| Key | Tool | German name |\n|---|---|---|\n";
  for (const ToolInfo& tool : tools()) {
    if (!tool.available) continue;
    out += fmt::format("| {} | {} | {} |\n", app::key_binding(tool_key(tool.tool)).keys_en, tr(tool.name, Lang::en),
                       tr(tool.name, Lang::de));
  }
  out += "\n## Keys\n\n" + app::key_group_markdown(app::KeyGroup::editor);
  return out;
}

}  // namespace vlk::editor_ui

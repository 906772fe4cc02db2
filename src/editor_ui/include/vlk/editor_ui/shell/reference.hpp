#pragma once
// The map editor's tools and keys as a Markdown reference for map makers, written from the
// editor's tool table and the key table so that the document cannot drift from the program.
#include <string>

namespace vlk::editor_ui {

// The tools (name in English and German, the key that selects it), then the editor's keys.
std::string editor_reference_markdown();

}  // namespace vlk::editor_ui

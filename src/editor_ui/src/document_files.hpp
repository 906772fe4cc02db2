#pragma once
// The map files of a document as the renderer reads them; shared by the view and the ghost.
#include <vlk/world/map_data.hpp>

namespace vlk::editor {
class Document;
}

namespace vlk::editor_ui::detail {

world::MapFiles document_files(const editor::Document& doc);

}  // namespace vlk::editor_ui::detail

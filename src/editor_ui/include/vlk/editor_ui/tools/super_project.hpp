#pragma once
// The super project tool: places one of the two super projects (high-speed rail, maglev) on the
// straight line through the hovered cell, which starts at the edge of the game's planning dialog.
// The preview sorts the line's cells into free, blocked and stalling ones; a click yields the
// commands that set the project (clearing it first when it is already on the map) or remove it.
#include <cstdint>
#include <optional>
#include <vector>

#include <vlk/editor/commands.hpp>
#include <vlk/editor_ui/texts.hpp>
#include <vlk/render/framebuffer.hpp>

namespace vlk::editor {
class Document;
}

namespace vlk::editor_ui {

class ThumbnailCache;

struct SuperProjectSettings {
  std::int32_t project = 1;  // 0 high-speed rail, 1 maglev
  std::int32_t flag = 1;     // direction of the line: 0 (d = 3) or 1 (d = 5)
  std::int32_t state = 1;    // 0 planned, 1 building, 2 finished
  std::int32_t cells = 5;    // cells already built while building
  bool operator==(const SuperProjectSettings&) const = default;
};

struct SuperProjectPreview {
  std::int32_t level = -1;        // -1: no line goes through the cell
  std::int32_t track_level = -1;  // -1: none
  std::vector<render::Point> free;
  std::vector<render::Point> blocked;
  std::vector<render::Point> stall;
};

class SuperProjectTool {
 public:
  SuperProjectSettings& settings() noexcept { return settings_; }
  const SuperProjectSettings& settings() const noexcept { return settings_; }

  SuperProjectPreview preview(const editor::Document& doc, render::Point cell) const;
  // Right button (`remove`): clear the project. Left button: nothing without a line through the
  // cell; otherwise set the project there, cleared first when it is already on the map.
  std::vector<editor::Command> click_commands(const editor::Document& doc, render::Point cell, bool remove) const;

  // The panel (Dear ImGui): project, direction, stage and the record on the map; the clear
  // command in the frame in which "Remove project" was pressed, else nothing (always nothing
  // without a document).
  std::optional<editor::Command> ui_panel(Lang lang, const editor::Document* doc, bool expert, ThumbnailCache* cache);

 private:
  SuperProjectSettings settings_;
};

}  // namespace vlk::editor_ui

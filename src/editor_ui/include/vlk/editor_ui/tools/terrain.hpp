#pragma once
// The terrain tool: raises, lowers, levels, smooths, sets and floods the ground under a round
// brush. A pointer stroke yields one terrain edit per newly touched cell; the shell runs them
// inside one undo step. The hover preview shows the brush, the cells that follow its corners and
// the grid points that keep their heights, and is cached on the document's state and the edit.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <vlk/editor/terrain.hpp>
#include <vlk/editor_ui/texts.hpp>
#include <vlk/render/framebuffer.hpp>

namespace vlk::editor {
class Document;
}

namespace vlk::editor_ui {

struct TerrainSettings {
  editor::TerrainOp op = editor::TerrainOp::raise;
  std::int32_t strength = 4;      // quarter levels a step (raise, lower, smooth)
  std::int32_t height = 12;       // target height of `set`, in quarter levels
  std::int32_t water_height = 8;  // corner height of the water
  bool smooth_slopes = false;     // raise and lower as an even hill
  bool operator==(const TerrainSettings&) const = default;
};

struct TerrainPreview {
  std::vector<render::Point> brush;    // the brush's grid points, each shown as its cell
  std::vector<render::Point> follow;   // cells outside the brush whose corners move with it
  std::vector<render::Point> blocked;  // grid points kept because track or a building stands there
  bool ok = false;
  std::string message;
};

class TerrainTool {
 public:
  TerrainSettings& settings() noexcept { return settings_; }
  const TerrainSettings& settings() const noexcept { return settings_; }
  bool in_stroke() const noexcept { return stroke_; }

  // The operation in force: a right-button stroke swaps raise and lower.
  editor::TerrainOp effective_op() const noexcept;

  // Starts a stroke at `cell`; the level operation flattens to that cell's height (12 outside
  // the map) for the whole stroke.
  void start(const editor::Document& doc, render::Point cell, bool secondary);
  // The edit for `cell`, or nothing when no stroke runs or the stroke already edited the cell.
  std::optional<editor::TerrainEdit> next(render::Point cell, int radius);
  void finish() noexcept;
  // "terrain " and the effective operation's name.
  std::string stroke_label() const;

  // The edit at a cell: radius clamped to 0..8, strength to 1..16.
  editor::TerrainEdit edit_at(render::Point cell, int radius) const;
  // What the brush at `cell` would do; recomputed only when the document's state or the edit
  // changed. The reference stays valid until the next call.
  const TerrainPreview& preview(const editor::Document& doc, render::Point cell, int radius);
  // How many previews were computed rather than taken from the cache.
  int preview_plans() const noexcept { return plans_; }

  // The panel (Dear ImGui): the operation, its control and the hint. Simple mode shows plain
  // choices (ui_simple); expert mode shows sliders in quarter levels.
  void ui_panel(Lang lang, bool expert);
  void ui_simple(Lang lang);
  // "Smooth hill", for raise and lower only.
  void ui_smooth_toggle(Lang lang);

 private:
  TerrainSettings settings_;
  bool stroke_ = false;
  bool secondary_ = false;
  std::int32_t level_height_ = 12;
  std::vector<render::Point> applied_;
  std::string cache_hash_;
  std::string cache_edit_;
  TerrainPreview cache_;
  int plans_ = 0;
};

// 0 "Sea floor", 1 "Deep shore", 2 "Shore", 3 "Normal land", otherwise "Hill" and level - 3.
std::string terrain_level_name(int level, Lang lang);

}  // namespace vlk::editor_ui

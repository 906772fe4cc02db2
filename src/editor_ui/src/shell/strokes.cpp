// The editor shell's tool operations: the active tool, brush and working level, strokes (one
// document transaction and one undo step each), painting, terrain and height strokes, demolition,
// picking a ground type, and the clicks of the transport, vehicle, town and super project tools.
#include <vlk/editor_ui/shell/shell.hpp>

#include <algorithm>

#include <fmt/format.h>

#include <vlk/core/log.hpp>
#include <vlk/editor/ground.hpp>
#include <vlk/editor/vehicle_tools.hpp>
#include <vlk/editor_ui/plain.hpp>

namespace vlk::editor_ui {
namespace {

// The map is 128 by 128 cells, so 0 and 127 are on it and 128 is already off.
bool on_map(render::Point c) { return c.x >= 0 && c.x < 128 && c.y >= 0 && c.y < 128; }

bool contains(const std::vector<render::Point>& cells, render::Point c) {
  return std::find(cells.begin(), cells.end(), c) != cells.end();
}

editor::Command demolish_command(render::Point c, int level) {
  return editor::SimCommand{sim::cmd::Demolish{c.x, c.y, level}};
}

}  // namespace

// A tool that is unavailable, or whose lookup yields the entry of another tool, leaves the current
// tool and any open stroke as they were.
void EditorShell::set_tool(Tool tool) {
  if (!tool_info(tool).available || tool_info(tool).tool != tool) return;
  // The open stroke must be committed while tool_ still names the tool that made it; otherwise
  // further cells would join the old step under the new tool.
  end_stroke();
  drag_start_.reset();
  // This reads the old tool_, so it has to stay above the assignment. The flag is set just on the
  // change to the ground tool in expert mode; choosing ground again clears it.
  focus_catalogue_ = tool == Tool::ground && expert_ && tool_ != Tool::ground;
  tool_ = tool;
  VLK_LOG_DEBUG("editor.ui", "tool {}", tr(tool_info(tool).name, Lang::en));
}

// An empty level means "follow the ground", and the level helpers below then look at the cell
// instead. A given level is clamped, so 20 becomes 15.
void EditorShell::set_working_level(std::optional<std::int32_t> level) {
  working_level_ = level ? std::optional<std::int32_t>(std::clamp(*level, 0, 15)) : std::nullopt;
}

void EditorShell::set_brush(std::int32_t size) { brush_ = std::clamp(size, 1, 9); }

bool EditorShell::uses_brush() const {
  return tool_ == Tool::height || tool_ == Tool::ground || (tool_ == Tool::tower && tower_.town_surface());
}

// An empty result has two meanings for paint(): with the ground tool it selects the raw catalogue
// brush of expert mode, with the town tool it means that single towers are placed instead of a
// surface.
std::optional<editor::Surface> EditorShell::painted_surface() const {
  if (tool_ == Tool::tower) return tower_.town_surface();
  if (tool_ == Tool::ground && !(expert_ && catalogue_.raw_ground())) return catalogue_.ground_surface();
  return std::nullopt;
}

bool EditorShell::is_transport_tool() const noexcept {
  return tool_ == Tool::rail || tool_ == Tool::road || tool_ == Tool::station || tool_ == Tool::demolish;
}

// The fixed working level wins over the ground level of the cell, and 3 is the fallback without a
// document. The coordinates are clamped for the lookup, so a cell beyond the edge takes the level
// of the nearest edge cell.
std::int32_t EditorShell::transport_level(render::Point cell) const {
  std::int32_t level = 3;
  if (working_level_)
    level = *working_level_;
  else if (doc_ != nullptr)
    level = doc_->map().ground_level(std::clamp(cell.x, 0, 127), std::clamp(cell.y, 0, 127));
  // Demolition reaches higher than building: a working level of 13 stays 13 for the demolish tool
  // but becomes 11 for rail, road and station.
  return std::clamp(level, 0, tool_ == Tool::demolish ? 15 : 11);
}

std::optional<std::int32_t> EditorShell::pick_level() const noexcept {
  return uses_working_level(tool_) ? working_level_ : std::nullopt;
}

std::int32_t EditorShell::vehicle_level(render::Point cell) const {
  if (doc_ == nullptr) return 3;
  return editor::vehicle_level(doc_->map(), editor::MapCell{cell.x, cell.y}, working_level_);
}

// Opens the document transaction that end_stroke() commits. Calling it while a stroke is open does
// nothing, so the first label stays and later edits join that step.
void EditorShell::begin_stroke(const char* label) {
  if (doc_ == nullptr || stroke_open_) return;
  VLK_LOG_DEBUG("editor.ui", "stroke '{}' begins (tool {}, brush {})", label, static_cast<int>(tool_), brush_);
  doc_->begin(label);
  stroke_open_ = true;
  stroke_cells_.clear();
}

// Can be called at any time: the terrain tool is told to finish even if no stroke is open, and the
// commit happens just for an open one.
void EditorShell::end_stroke() {
  terrain_.finish();
  if (doc_ == nullptr || !stroke_open_) return;
  stroke_open_ = false;
  doc_->commit();
  // Logged before the cell list is cleared, since the message counts its entries.
  VLK_LOG_DEBUG("editor.ui", "stroke ends: {} cells, {} undo steps now", stroke_cells_.size(),
                doc_->history().cursor());
  stroke_cells_.clear();
}

// Called without an open stroke, this makes a complete step of its own: open, one edit, commit.
// Within an open stroke it adds to that step and leaves the closing to the caller. The other
// stroke methods use the same "own" pattern.
void EditorShell::stroke_terrain(render::Point cell, bool lower) {
  if (doc_ == nullptr) return;
  const bool own = !stroke_open_;
  if (own) {
    // The terrain tool has to start first, because the label of the transaction is read from it.
    terrain_.start(*doc_, cell, lower);
    begin_stroke(terrain_.stroke_label().c_str());
  } else if (!terrain_.in_stroke()) {
    terrain_.start(*doc_, cell, lower);
  }
  // The tool may have no edit for this cell, and then nothing is executed. The size handed over
  // starts at zero: brush 1 gives 0, brush 9 gives 8.
  if (const std::optional<editor::TerrainEdit> edit = terrain_.next(cell, brush_ - 1)) {
    const editor::Result r = doc_->execute(*edit);
    if (!r.ok()) {
      VLK_LOG_WARN("editor.ui", "terrain refused: {}", r.message);
      set_status(Str::status_refused, refusal(r));
    }
  }
  if (own) end_stroke();
}

editor::SurfacePlan EditorShell::surface_plan(render::Point cell, editor::Surface surface) const {
  if (doc_ == nullptr) return {};
  return editor::surface_commands(doc_->map(), cell.x, cell.y, surface, catalogue_.forest_stage(),
                                  editor::SurfaceOptions{expert_});
}

// Plans first and executes afterwards, so a cell refused by the plan is left untouched. If a
// command of the plan is refused, the rest are skipped, while those already executed stay in the
// current transaction. Both kinds of refusal go to the status.
bool EditorShell::paint_surface(render::Point cell, editor::Surface surface) {
  if (doc_ == nullptr) return false;
  const editor::SurfacePlan plan = surface_plan(cell, surface);
  if (!plan.ok()) {
    VLK_LOG_DEBUG("editor.ui", "paint {} ({}, {}) refused: {}", editor::surface_name(surface), cell.x, cell.y,
                  editor::cell_kind_name(plan.cell.kind));
    set_status(Str::status_refused, surface_reason(plan, cell));
    return false;
  }
  for (const editor::Command& command : plan.commands) {
    const editor::Result r = doc_->execute(command);
    if (!r.ok()) {
      VLK_LOG_WARN("editor.ui", "paint {} ({}, {}) refused: {}", editor::surface_name(surface), cell.x, cell.y,
                   r.message);
      set_status(Str::status_refused, refusal(r));
      return false;
    }
  }
  return true;
}

// Applies the active brush around one cell, once per cell and stroke. With "over" set, the
// building tool demolishes at ground level before it places; the other tools ignore the flag.
void EditorShell::paint(render::Point cell, bool over) {
  if (doc_ == nullptr) return;
  const std::optional<editor::Surface> surface = painted_surface();
  if (tool_ != Tool::ground && tool_ != Tool::building && !(tool_ == Tool::tower && surface)) return;
  const bool own = !stroke_open_;
  if (own)
    begin_stroke(tool_ == Tool::ground ? "paint ground" : tool_ == Tool::tower ? "paint town" : "place building");
  // A building goes on the clicked cell alone, whatever the brush size is.
  const std::vector<render::Point> cells =
      tool_ == Tool::building ? std::vector<render::Point>{cell} : brush_cells(cell, brush_);
  // A refusal ends the commands of this one cell; the loop below goes on with the next cell.
  const auto run_all = [this](const std::vector<editor::Command>& commands, render::Point c) {
    for (const editor::Command& command : commands) {
      const editor::Result r = doc_->execute(command);
      if (!r.ok()) {
        VLK_LOG_WARN("editor.ui", "paint ({}, {}) refused: {}", c.x, c.y, r.message);
        set_status(Str::status_refused, refusal(r));
        return;
      }
    }
  };
  for (const render::Point c : cells) {
    // Brush positions overlap during a drag, and the list keeps a cell from being painted twice.
    // The cell is recorded before the attempt, so a refused one is not tried again until the next
    // stroke.
    if (!on_map(c) || contains(stroke_cells_, c)) continue;
    stroke_cells_.push_back(c);
    if (surface) {
      paint_surface(c, *surface);
    } else if (tool_ == Tool::ground) {
      run_all(editor::paint_commands(catalogue_.ground_brush(), doc_->map(), c.x, c.y, working_level_), c);
    } else {
      // The outcome of the demolition is not examined; placing goes ahead and reports its own
      // refusal. The placing commands are built afterwards, so they are derived from the map as
      // the demolition left it.
      if (over) doc_->execute(demolish_command(c, doc_->map().ground_level(c.x, c.y)));
      run_all(editor::paint_commands(catalogue_.building_brush(), doc_->map(), c.x, c.y, std::nullopt), c);
    }
  }
  if (own) end_stroke();
}

// Moves each brush cell by delta once per stroke, however often the pointer crosses it.
void EditorShell::stroke_height(render::Point cell, std::int32_t delta) {
  if (doc_ == nullptr) return;
  const bool own = !stroke_open_;
  if (own) begin_stroke(delta > 0 ? "raise height" : "lower height");
  for (const render::Point c : brush_cells(cell, brush_)) {
    if (contains(stroke_cells_, c)) continue;
    stroke_cells_.push_back(c);
    // The height is the low six bits of the raw value, hence the range 0 to 63. An old height of
    // 62 with delta 4 ends at 63.
    const int old = doc_->map().height_raw(c.x, c.y) & 0x3F;
    const int now = std::clamp(old + delta, 0, 63);
    // A cell already at the limit, such as height 0 with delta -1, needs no command.
    if (now == old) continue;
    const editor::Result r = doc_->execute(editor::SetHeight{c.x, c.y, now});
    if (!r.ok()) {
      VLK_LOG_WARN("editor.ui", "height ({}, {}) {} -> {} refused: {}", c.x, c.y, old, now, r.message);
      set_status(Str::status_refused, refusal(r));
    }
  }
  if (own) end_stroke();
}

// Turns houses and apartments under the brush into open land and skips cells of other kinds. It
// closes the stroke in every case, even one that was open before the call.
void EditorShell::clear_town(render::Point cell) {
  if (doc_ == nullptr || tool_ != Tool::tower) return;
  begin_stroke("clear town");
  for (const render::Point c : brush_cells(cell, brush_)) {
    const editor::CellKind kind = editor::describe_cell(doc_->map(), c.x, c.y).kind;
    if (kind == editor::CellKind::houses || kind == editor::CellKind::apartments)
      paint_surface(c, editor::Surface::open_land);
  }
  end_stroke();
}

// Opens no stroke of its own. Without a working level the ground level is used; the clamping
// serves that lookup, while the command carries the cell as given.
void EditorShell::demolish(render::Point cell) {
  if (doc_ == nullptr) return;
  const int level = working_level_ ? *working_level_ : doc_->map().ground_level(std::clamp(cell.x, 0, 127),
                                                                                 std::clamp(cell.y, 0, 127));
  const editor::Result r = doc_->execute(demolish_command(cell, level));
  if (!r.ok()) set_status(Str::status_refused, refusal(r));
}

void EditorShell::pick_ground(render::Point cell) {
  if (doc_ == nullptr) return;
  if (expert_ && catalogue_.raw_ground()) {
    catalogue_.pick(*doc_, cell.x, cell.y);
    return;
  }
  const std::optional<editor::SurfacePick> picked = editor::pick_surface(doc_->map(), cell.x, cell.y);
  // These four surfaces can be taken over as the ground brush. For anything else the status names
  // what stands on the cell.
  if (picked && (picked->surface == editor::Surface::open_land || picked->surface == editor::Surface::field ||
                 picked->surface == editor::Surface::forest || picked->surface == editor::Surface::own_land)) {
    std::string label;
    if (picked->surface == editor::Surface::forest) {
      catalogue_.set_ground_surface(editor::Surface::forest, picked->stage);
      label = forest_stage_label(picked->stage, lang_);
    } else {
      // The current forest stage is passed back in, so picking a field does not change the stage
      // used for forest later.
      catalogue_.set_ground_surface(picked->surface, catalogue_.forest_stage());
      label = surface_label(picked->surface, lang_);
    }
    status_ = fmt::format("{}: {}", t(Str::ground_taken), label);
    return;
  }
  status_ = fmt::format("{} {}", t(Str::hint_no_ground),
                        cell_kind_label(editor::describe_cell(doc_->map(), cell.x, cell.y).kind, lang_));
}

bool EditorShell::transport_click(render::Point cell, bool remove) {
  if (doc_ == nullptr || !is_transport_tool()) return false;
  return run_tool_command(transport_.command(*doc_, tool_, cell, cell, transport_level(cell), remove));
}

// The level is taken at the start cell and holds for the whole drag, even if the ground rises
// along the way.
bool EditorShell::transport_drag(render::Point start, render::Point end, bool remove) {
  if (doc_ == nullptr || !is_transport_tool()) return false;
  return run_tool_command(transport_.command(*doc_, tool_, start, end, transport_level(start), remove));
}

bool EditorShell::vehicle_click(render::Point cell, bool remove) {
  if (doc_ == nullptr || tool_ != Tool::vehicle) return false;
  return run_tool_command(vehicle_.command(*doc_, cell, vehicle_level(cell), remove));
}

// An empty text means no objection. The flatness test is skipped for removal, in expert mode and
// off the map, where the command itself has to give the answer.
std::string EditorShell::tower_refusal(render::Point cell, bool remove) const {
  if (remove || expert_ || doc_ == nullptr || !on_map(cell)) return {};
  if (editor::flat_cell(doc_->map(), cell.x, cell.y)) return {};
  return surface_refusal_text(editor::SurfaceRefusal::not_flat, editor::CellInfo{}, lang_);
}

// With a town surface chosen, the click paints or clears and returns true even if cells were
// refused; those refusals show up in the status. Otherwise the result tells whether the single
// tower command went through.
bool EditorShell::tower_click(render::Point cell, bool remove) {
  if (doc_ == nullptr || tool_ != Tool::tower) return false;
  if (tower_.town_surface()) {
    if (remove)
      clear_town(cell);
    else
      paint(cell, false);
    return true;
  }
  const std::string why = tower_refusal(cell, remove);
  if (!why.empty()) {
    set_status(Str::status_refused, why);
    return false;
  }
  tower_.apply_rules(doc_->city(), transport_.settings().strictness);
  if (remove) return run_tool_command(ToolCommand{tower_.remove_command(cell), "remove tower", {}});
  return run_tool_command(ToolCommand{tower_.place_command(cell), "place tower", {}});
}

// Runs all commands of the click as one undo step, or none of them: the first refusal rolls the
// whole step back.
bool EditorShell::super_project_click(render::Point cell, bool remove) {
  if (doc_ == nullptr || tool_ != Tool::super_project) return false;
  const std::vector<editor::Command> commands = super_project_.click_commands(*doc_, cell, remove);
  if (commands.empty()) {
    set_status(Str::status_refused,
               with_detail(t(Str::hint_no_super_line),
                           "no Super Project line through this cell (rows 0..5 and 127 cannot be picked)", expert_));
    return false;
  }
  // With an older stroke still open, begin_stroke() would do nothing, and the rollback below would
  // throw away that stroke's edits too.
  end_stroke();
  const char* label = remove ? "clear super project" : "set super project";
  begin_stroke(label);
  for (const editor::Command& command : commands) {
    const editor::Result r = doc_->execute(command);
    if (!r.ok()) {
      doc_->rollback();
      // The stroke state is reset by hand, because end_stroke() would commit what was just rolled
      // back.
      stroke_open_ = false;
      stroke_cells_.clear();
      set_status(Str::status_refused, refusal(r));
      return false;
    }
  }
  end_stroke();
  // The status names the step in words; the command's text form only in expert mode.
  status_ = expert_ ? editor::to_string(commands.back()) : step_label(label, lang_);
  return true;
}

// Runs one prepared command as its own undo step and puts the outcome in the status. A ToolCommand
// without a command is a refusal decided by the tool, and the document is not touched.
bool EditorShell::run_tool_command(const ToolCommand& tc) {
  if (doc_ == nullptr) return false;
  if (!tc.command) {
    VLK_LOG_WARN("editor.ui", "{}: no command ({})", tc.label.empty() ? std::string("tool") : tc.label, tc.refusal);
    TransportPreview preview;
    preview.message = tc.refusal;
    preview.result.sim.index = -1;
    set_status(Str::status_refused, TransportTool::reason(preview, lang_, expert_));
    return false;
  }
  end_stroke();
  // Without a label the command's own name is used, such as "set_tower", which step_label() can
  // translate as well.
  const std::string label = tc.label.empty() ? std::string(editor::name(*tc.command)) : tc.label;
  begin_stroke(label.c_str());
  const editor::Result r = doc_->execute(*tc.command);
  // Closed before the result is looked at, so neither outcome leaves a stroke open.
  end_stroke();
  if (!r.ok()) {
    TransportPreview preview;
    preview.message = r.message;
    preview.code = r.sim.code;
    preview.station = tool_ == Tool::station;
    preview.command = tc.command;
    preview.result = r;
    set_status(Str::status_refused, TransportTool::reason(preview, lang_, expert_));
    return false;
  }
  // The status names the step in words; the command's text form (or the model's message) only in
  // expert mode.
  if (expert_)
    status_ = r.message.empty() ? editor::to_string(*tc.command) : r.message;
  else
    status_ = step_label(label, lang_);
  return true;
}

bool EditorShell::run_panel_command(const editor::Command& command, std::string label) {
  return run_tool_command(ToolCommand{command, std::move(label), {}});
}

}  // namespace vlk::editor_ui

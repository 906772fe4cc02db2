#include <vlk/editor_ui/tools/super_project.hpp>

#include <cstddef>

#include <vlk/editor/document.hpp>
#include <vlk/editor/super_project_commands.hpp>
#include <vlk/sim/transport/super_projects.hpp>

namespace vlk::editor_ui {

namespace {

// The pick point (column, row - 6) of the line through the cell, or nothing.
std::optional<sim::transport::Cell> anchor(const editor::Document& doc, int flag, render::Point cell) {
  return sim::transport::pick_through_cell(doc.network().tables, flag, cell.x, cell.y);
}

// The document's record of a project; nothing for a project number other than 0 and 1.
const sim::SuperProject* record(const editor::Document& doc, int project) {
  if (project < 0 || project > 1) return nullptr;
  return &doc.av().state.super_projects[static_cast<std::size_t>(project)];
}

}  // namespace

SuperProjectPreview SuperProjectTool::preview(const editor::Document& doc, render::Point cell) const {
  SuperProjectPreview out;
  const auto pick = anchor(doc, settings_.flag, cell);
  if (!pick) return out;
  const sim::transport::PickPreview p =
      sim::transport::project_preview(doc.network(), settings_.project, settings_.flag, pick->x, pick->y);
  out.level = p.level;
  out.track_level = p.cell_level + 1;
  for (const sim::transport::PreviewCell& c : p.cells) {
    const render::Point at{c.x, c.y};
    if (c.blocked_l || c.blocked_l1) {
      out.blocked.push_back(at);
    } else if (c.stall) {
      out.stall.push_back(at);
    } else {
      out.free.push_back(at);
    }
  }
  return out;
}

std::vector<editor::Command> SuperProjectTool::click_commands(const editor::Document& doc, render::Point cell,
                                                              bool remove) const {
  std::vector<editor::Command> out;
  if (remove) {
    out.emplace_back(editor::ClearSuperProject{settings_.project});
    return out;
  }
  const auto pick = anchor(doc, settings_.flag, cell);
  if (!pick) return out;
  const sim::SuperProject* existing = record(doc, settings_.project);
  if (existing != nullptr && existing->state != 0) out.emplace_back(editor::ClearSuperProject{settings_.project});
  out.emplace_back(editor::SetSuperProject{settings_.project, settings_.flag, pick->x, pick->y + 6, settings_.state,
                                           settings_.cells});
  return out;
}

}  // namespace vlk::editor_ui

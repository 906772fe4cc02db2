// What the editor shows before a click: cell outlines per tool, the ghost of the planned change,
// the reason a click would be refused, tooltip texts, and the inspector of the selected cell.
#include <vlk/editor_ui/shell/shell.hpp>

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include <vlk/editor/ground.hpp>
#include <vlk/editor_ui/plain.hpp>
#include <vlk/render/picking.hpp>

namespace vlk::editor_ui {
namespace {

// Shows what a click would do before it is made. The tools' previews and dry runs of commands give
// the verdict; overlay_shapes turns it into outlines, pointer_reason into text and update_ghost
// into a picture of the change, while ui_overlays draws the first two. Verdicts on buildings and
// towers are cached in members under a text key made of the document's state hash, the command,
// the language and expert mode, so an edit or a switch renews them. ui_inspector stands apart and
// reads the chosen cell from map_. Cells count as on the map from 0 to 127 both ways.
bool on_map(render::Point c) { return c.x >= 0 && c.x < 128 && c.y >= 0 && c.y < 128; }

// A negative alpha keeps the kind's own. A marker is thus outlined at 230 and filled at the 64
// that ui_overlays passes.
ImU32 colour(OverlayKind kind, int alpha = -1) {
  int r = 255, g = 255, b = 255, a = 255;
  switch (kind) {
    case OverlayKind::grid: a = 60; break;
    case OverlayKind::brush: g = 200; b = 40; a = 200; break;
    case OverlayKind::cursor: break;
    case OverlayKind::marker: g = 60; b = 60; a = 230; break;
    case OverlayKind::selection: r = 80; g = 200; break;
  }
  return IM_COL32(r, g, b, alpha < 0 ? a : alpha);
}

float thickness(OverlayKind kind) { return kind == OverlayKind::grid ? 1.0f : 2.0f; }

}  // namespace

std::string EditorShell::refusal(const editor::Result& result) const {
  return with_detail(plain_refusal(result, lang_), result.message, expert_);
}

// The technical text names the cell, level, kind and sprite, the sprite as two hex digits: 10
// reads 0x0A. It goes to with_detail together with expert_, beside the plain sentence.
std::string EditorShell::surface_reason(const editor::SurfacePlan& plan, render::Point cell) const {
  const std::string technical = fmt::format("({}, {}) L{}: {} sprite 0x{:02X}", cell.x, cell.y, plan.cell.level,
                                            editor::cell_kind_name(plan.cell.kind), plan.cell.sprite);
  return with_detail(surface_refusal_text(plan.refusal, plan.cell, lang_), technical, expert_);
}

std::string EditorShell::cell_text(render::Point cell) const {
  // This test must come first, as the map is indexed by the cell below.
  if (doc_ == nullptr || !on_map(cell)) return {};
  const editor::CellInfo info = editor::describe_cell(doc_->map(), cell.x, cell.y);
  // The bit with value 8 is looked at for a tower alone; for other kinds owned stays false.
  const bool owned = info.kind == editor::CellKind::tower && (doc_->map().ma[doc_->map().index(cell.x, cell.y)] & 8) != 0;
  return describe_cell_text(info, owned, lang_);
}

// marker_cells_ is a copy of the cells for overlay_shapes, so the two lists must change together.
void EditorShell::set_markers(std::vector<Marker> markers) {
  markers_ = std::move(markers);
  marker_cells_.clear();
  for (const Marker& m : markers_) marker_cells_.push_back(m.cell);
}

// The reference is to the one cached preview: a later call with another key overwrites it, so use
// it before asking about another cell.
const EditorShell::BuildPreview& EditorShell::building_preview(render::Point cell) const {
  const std::vector<editor::Command> commands =
      doc_ != nullptr ? editor::paint_commands(catalogue_.building_brush(), doc_->map(), cell.x, cell.y, std::nullopt)
                      : std::vector<editor::Command>{};
  // Language and expert mode belong to the key because the stored reason is finished text. The
  // commands follow, so moving to another cell renews the preview as soon as they differ.
  std::string key = fmt::format("{}|{}{}", doc_ != nullptr ? doc_->state_hash() : std::string(),
                                static_cast<int>(lang_), expert_ ? 1 : 0);
  for (const editor::Command& c : commands) key += "|" + editor::to_string(c);
  if (key == build_preview_.key) return build_preview_;
  // The old preview goes first. If the brush gives no command, ok stays false and the reason
  // empty: the cell is marked but no tooltip appears.
  build_preview_ = BuildPreview{key, std::nullopt, false, {}};
  if (!commands.empty() && doc_ != nullptr) {
    // The first command alone is tried and kept for the ghost, though the key covers the whole
    // list.
    build_preview_.command = commands.front();
    const editor::CommandPreview dry = doc_->try_command(commands.front());
    build_preview_.ok = dry.result.ok();
    if (!dry.result.ok()) build_preview_.reason = refusal(dry.result);
  }
  return build_preview_;
}

// Gives the cells a release would use now, by the same rule as ui_map_input. With a press at (10,
// 5) and the pointer at (14, 5), a dragging tool gets both, any other gets (10, 5) twice. Before a
// press both are the pointer's cell and remove is false. Without a cell under the pointer the
// outputs stay as they were.
bool EditorShell::transport_drag_preview_inputs(render::Point& start, render::Point& end, bool& remove) const {
  if (!cursor_) return false;
  start = drag_start_ ? *drag_start_ : *cursor_;
  end = transport_.drags(tool_) ? *cursor_ : start;
  remove = drag_start_ ? drag_remove_ : false;
  return true;
}

// Call it only with an open document and a cell under the pointer, as its callers check first. The
// level is that of the start cell, also when the drag ends elsewhere.
const TransportPreview& EditorShell::transport_drag_preview(render::Point& start, bool& remove) const {
  render::Point end;
  transport_drag_preview_inputs(start, end, remove);
  return transport_.preview(*doc_, tool_, start, end, transport_level(start), remove);
}

// The shapes are drawn in the order of the list, so what is added later lies on top.
std::vector<OverlayShape> EditorShell::overlay_shapes() const {
  std::vector<OverlayShape> shapes;
  if (doc_ == nullptr) return shapes;
  const render::MapViewport vp = view_.viewport();
  const std::span<const std::uint8_t> heights = doc_->map().mh;
  const bool show_brush = tool_ == Tool::ground || (tool_ == Tool::tower && tower_.town_surface());
  // The outlines lie where the pointer picks: a tool that works on the ground (the terrain brush
  // among them) shows its cells on the ground at any working level.
  const std::optional<std::int32_t> picked = pick_level();
  shapes = build_overlays(vp, heights, overlays_,
                          OverlayInput{cursor_, selection_, brush_, show_brush, marker_cells_, picked});
  // The outlines so far, the selected cell's among them, do not need the pointer; the tool's own
  // do.
  if (!cursor_ || !overlays_.enabled || !overlays_.brush) return shapes;
  const auto add = [&](OverlayKind kind, render::Point cell, std::optional<std::int32_t> level) {
    // A brush at the map's edge can reach past it, and those cells are left out.
    if (on_map(cell)) shapes.push_back(OverlayShape{kind, render::cell_diamond(vp, heights, cell, level)});
  };
  // For a painting tool just the cells that would refuse the surface are marked; the brush outline
  // itself came from build_overlays.
  if (const std::optional<editor::Surface> surface = painted_surface()) {
    for (const render::Point c : brush_cells(*cursor_, brush_))
      if (!surface_plan(c, *surface).ok()) add(OverlayKind::marker, c, std::nullopt);
  }
  switch (tool_) {
    case Tool::height: {
      // The brush size counts from 1 and the preview's from 0, so size 1 is passed as 0.
      const TerrainPreview& p = terrain_.preview(*doc_, *cursor_, brush_ - 1);
      for (const render::Point c : p.brush) add(OverlayKind::brush, c, picked);
      for (const render::Point c : p.follow) add(OverlayKind::grid, c, picked);
      // Blocked cells come last, so their markers stay visible over the brush.
      for (const render::Point c : p.blocked) add(OverlayKind::marker, c, picked);
      break;
    }
    case Tool::rail:
    case Tool::road:
    case Tool::station:
    case Tool::demolish: {
      render::Point start;
      bool remove = false;
      const TransportPreview& p = transport_drag_preview(start, remove);
      // One verdict colours the whole plan: a single obstacle marks every cell of it.
      for (const render::Point c : p.cells) add(p.ok ? OverlayKind::brush : OverlayKind::marker, c, working_level_);
      // A refused plan may list no cells, so the start is marked in any case.
      if (!p.ok) add(OverlayKind::marker, start, working_level_);
      // A plan that is accepted but lists no cells would show nothing, so its start gets an
      // outline.
      if (p.ok && p.cells.empty()) add(OverlayKind::selection, start, working_level_);
      break;
    }
    case Tool::building:
      if (!building_preview(*cursor_).ok) add(OverlayKind::marker, *cursor_, std::nullopt);
      break;
    case Tool::tower:
      // An empty reason means the tower can stand here. ui_overlays has usually asked already in
      // the same pass, and the cached answer is used again.
      if (!tower_.town_surface())
        add(pointer_reason().empty() ? OverlayKind::brush : OverlayKind::marker, *cursor_, std::nullopt);
      break;
    case Tool::super_project: {
      const SuperProjectPreview p = super_project_.preview(*doc_, *cursor_);
      for (const render::Point c : p.free) add(OverlayKind::brush, c, p.level);
      for (const render::Point c : p.stall) add(OverlayKind::selection, c, p.level);
      for (const render::Point c : p.blocked) add(OverlayKind::marker, c, p.level);
      break;
    }
    case Tool::vehicle: {
      const TransportPreview& p = vehicle_.preview(*doc_, *cursor_, vehicle_level(*cursor_), false);
      // The first cell carries the verdict; the others are outlined alike whether the plan is
      // accepted or not.
      for (std::size_t i = 0; i < p.cells.size(); ++i)
        add(i == 0 ? (p.ok ? OverlayKind::brush : OverlayKind::marker) : OverlayKind::selection, p.cells[i],
            working_level_);
      break;
    }
    default: break;
  }
  return shapes;
}

// An empty text means either no objection or nothing to judge. Painting is settled before the
// switch, since it depends on the surface chosen and not on the tool alone.
std::string EditorShell::pointer_reason() const {
  if (doc_ == nullptr || !cursor_ || !overlays_.enabled) return {};
  if (const std::optional<editor::Surface> surface = painted_surface()) {
    const editor::SurfacePlan plan = surface_plan(*cursor_, *surface);
    return plan.ok() ? std::string() : surface_reason(plan, *cursor_);
  }
  switch (tool_) {
    case Tool::height: {
      const TerrainPreview& p = terrain_.preview(*doc_, *cursor_, brush_ - 1);
      return p.blocked.empty() ? std::string() : with_detail(t(Str::hint_terrain_blocked), p.message, expert_);
    }
    case Tool::building: {
      const BuildPreview& bp = building_preview(*cursor_);
      return bp.ok ? std::string() : bp.reason;
    }
    case Tool::tower: {
      if (tower_.town_surface()) return {};
      // The tool's own refusal comes first; what passes it is tried on the document below.
      std::string why = tower_refusal(*cursor_, false);
      if (!why.empty()) return why;
      // The rules of the city are applied to a copy, so that hovering does not alter the tool's
      // settings.
      TowerTool copy = tower_;
      copy.apply_rules(doc_->city(), transport_.settings().strictness);
      const editor::Command command = copy.place_command(*cursor_);
      const std::string key = fmt::format("{}|{}|{}{}", doc_->state_hash(), editor::to_string(command),
                                          static_cast<int>(lang_), expert_ ? 1 : 0);
      // The key decides and not the text, because an empty reason is a valid answer to keep.
      if (key != tower_reason_key_) {
        const editor::CommandPreview dry = doc_->try_command(command);
        tower_reason_key_ = key;
        tower_reason_ = dry.result.ok() ? std::string() : refusal(dry.result);
      }
      return tower_reason_;
    }
    case Tool::rail:
    case Tool::road:
    case Tool::station:
    case Tool::demolish: {
      render::Point start;
      bool remove = false;
      return TransportTool::reason(transport_drag_preview(start, remove), lang_, expert_);
    }
    case Tool::vehicle: {
      const TransportPreview& p = vehicle_.preview(*doc_, *cursor_, vehicle_level(*cursor_), false);
      return p.ok ? std::string() : TransportTool::reason(p, lang_, expert_);
    }
    case Tool::super_project: {
      const SuperProjectPreview p = super_project_.preview(*doc_, *cursor_);
      if (p.blocked.empty()) return {};
      return with_detail(t(Str::hint_line_blocked), fmt::format("{} blocked cells", p.blocked.size()), expert_);
    }
    default: return {};
  }
}

std::string EditorShell::tool_tooltip(Tool tool) const {
  const ToolInfo& info = tool_info(tool);
  if (!info.available) return t(Str::tool_later);
  // The tip texts must stand in Str in the order of Tool: a tool of value 2 gets the text two
  // after tip_tool_select.
  const auto tip = static_cast<Str>(static_cast<int>(Str::tip_tool_select) + static_cast<int>(info.tool));
  return fmt::format("{}\n{}\n{}: {}", t(info.name), t(tip), t(Str::tip_key), key_text(tool_key(info.tool)));
}

std::string EditorShell::level_tooltip() const {
  return fmt::format("{} ({} / {}, {})", t(Str::working_level), key_text(app::KeyAction::editor_level_up),
                     key_text(app::KeyAction::editor_level_down), key_text(app::KeyAction::editor_level_wheel));
}

std::string EditorShell::brush_tooltip() const {
  return fmt::format("{} ({} / {})", t(Str::brush_size), key_text(app::KeyAction::editor_brush_smaller),
                     key_text(app::KeyAction::editor_brush_larger));
}

// Keeps a ghost only for a change that would be accepted; every other path clears it, so that no
// earlier plan stays on screen.
void EditorShell::update_ghost() {
  if (doc_ == nullptr || !cursor_ || !overlays_.enabled) {
    ghost_->clear();
    return;
  }
  const render::MapViewport vp = view_.viewport();
  const render::Rect area = view_.area();
  // The ghost is painted by the same renderer and view state as the map.
  const render::MapPaint paint = [this](render::Framebuffer8& fb, const world::MapData& map,
                                        const render::MapViewport& v) {
    draw_map_picture(*renderer_, fb, map, v, view_state_);
  };
  if (tool_ == Tool::building) {
    const BuildPreview& bp = building_preview(*cursor_);
    if (bp.ok && bp.command) {
      // The preview's key covers the document and command; position, zoom and area are added, so
      // scrolling or resizing plans the ghost anew.
      const std::string key = fmt::format("{}|{} {} {} {} {} {} {}", bp.key, vp.cell_x, vp.cell_y, view_.zoom(),
                                          area.x, area.y, area.w, area.h);
      ghost_->plan(key, *doc_, *bp.command, false, vp, area, paint);
      return;
    }
  } else if (is_transport_tool()) {
    render::Point start;
    bool remove = false;
    const TransportPreview& p = transport_drag_preview(start, remove);
    if (p.ok && p.command) {
      // Removal is part of the key because the same command can be shown as building or as taking
      // away.
      const std::string key =
          fmt::format("{}|{}|{} {} {} {} {} {} {} {} {}", doc_->state_hash(), editor::to_string(*p.command),
                      remove ? 1 : 0, vp.cell_x, vp.cell_y, view_.zoom(), view_.deepest_level(), area.x, area.y,
                      area.w, area.h);
      // The demolish tool counts as removal even when the click itself does not ask for it.
      ghost_->plan(key, *doc_, *p.command, remove || tool_ == Tool::demolish, vp, area, paint);
      return;
    }
  }
  ghost_->clear();
}

void EditorShell::ui_overlays(const render::Presentation& p) {
  // Over a panel the reason is held back, but the outlines below are still drawn.
  if (!ImGui::GetIO().WantCaptureMouse) {
    // A reason can be long (the slope tool's say where to click): it wraps as a dialog's text does.
    const std::string reason = pointer_reason();
    if (!reason.empty() && ImGui::BeginTooltip()) {
      dialog_message(reason.c_str());
      ImGui::EndTooltip();
    }
  }
  const std::vector<OverlayShape> shapes = overlay_shapes();
  if (shapes.empty()) return;
  // The background list lies behind all windows, so panels cover the outlines.
  ImDrawList* list = ImGui::GetBackgroundDrawList();
  const render::Rect area = view_.area();
  const auto [x0, y0] = to_points(p, render::Point{area.x, area.y});
  const auto [x1, y1] = to_points(p, render::Point{area.x + area.w, area.y + area.h});
  // Diamonds at the border reach past the map area and are cut off there.
  list->PushClipRect(ImVec2(x0, y0), ImVec2(x1, y1), true);
  for (const OverlayShape& shape : shapes) {
    ImVec2 pts[4];
    // A polygon needs its corners in turn round the edge, and the diamond does not store them so;
    // taken as 0, 1, 2, 3 the outline would cross itself.
    const int order[4] = {0, 2, 3, 1};
    for (int i = 0; i < 4; ++i) {
      const auto [x, y] = to_points(p, shape.diamond.corner[static_cast<std::size_t>(order[i])]);
      pts[i] = ImVec2(x, y);
    }
    if (shape.kind == OverlayKind::brush || shape.kind == OverlayKind::marker)
      list->AddConvexPolyFilled(pts, 4, colour(shape.kind, 64));
    list->AddPolyline(pts, 4, colour(shape.kind), ImDrawFlags_Closed, thickness(shape.kind));
  }
  list->PopClipRect();
}

void EditorShell::ui_inspector() {
  // ImGui takes the window's identity from the part after ###, so its place and docking survive a
  // change of language or mode.
  const std::string label = title(t(expert_ ? Str::panel_inspector : Str::panel_info), "###inspector");
  if (ImGui::Begin(label.c_str()) && map_) {
    // A selected cell wins over the pointer, so its values stay put while the mouse moves.
    const std::optional<render::Point> target = selection_ ? selection_ : cursor_;
    if (!target) {
      ImGui::TextDisabled("%s", t(Str::no_cell));
    } else if (!expert_) {
      ImGui::Text("%s (%d, %d)", t(Str::cell), target->x, target->y);
      ImGui::TextWrapped("%s", cell_text(*target).c_str());
    } else {
      const world::MapData& m = *map_;
      const int x = target->x;
      const int y = target->y;
      ImGui::Text("%s (%d, %d)", t(Str::cell), x, y);
      const unsigned type = m.cell_type(x, y);
      const unsigned entry = m.track_entry(x, y);
      ImGui::Text("%s 0x%s", t(Str::cell_type), fmt::format("{:03X}", type).c_str());
      ImGui::Text("%s 0x%s", t(Str::track_entry), fmt::format("{:03X}", entry).c_str());
      const std::uint8_t mh = m.height_raw(x, y);
      // The lowest two bits are shown after the point, the next four before it, and the top two
      // are dropped: 0x2D is 45, which gives 11.1.
      ImGui::Text("%s MH 0x%s (%d.%d)", t(Str::height), fmt::format("{:02X}", mh).c_str(), (mh / 4) % 16, mh % 4);
      const world::CornerHeights c = m.corners(x, y);
      ImGui::Text("%s %d %d %d %d", t(Str::corners), c.c[0], c.c[1], c.c[2], c.c[3]);
      ImGui::Text("%s 0x%s", t(Str::building_state), fmt::format("{:02X}", m.ma_raw(x, y)).c_str());
      // The class is in bits 10 and 11 of the word: 0x0B12 shifted right by 10 is 2.
      ImGui::Text("%s %d", t(Str::landclass), (m.mr_word(x, y) >> 10) & 3);
      if (ImGui::BeginTable("stacks", 3, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_BordersInnerV)) {
        ImGui::TableSetupColumn("L");
        ImGui::TableSetupColumn(t(Str::stack_db));
        ImGui::TableSetupColumn(t(Str::stack_dr));
        ImGui::TableHeadersRow();
        const auto hex = [](std::uint8_t s) { return s == 255 ? std::string("..") : fmt::format("{:02X}", s); };
        // Levels run from the top down, so the table reads like the stack it shows.
        for (int level = 15; level >= 0; --level) {
          // A type beyond the map's cell types has no sprites to read, and the second stack ends
          // at level 11. Both cases count as 255, the mark for an empty place.
          const std::uint8_t db = type < m.cell_types() ? m.db_sprite(type, static_cast<unsigned>(level)) : 255;
          const std::uint8_t dr = level <= 11 ? m.dr_sprite(entry, static_cast<unsigned>(level)) : 255;
          // Levels empty in both stacks are skipped; where one is filled, the other shows two
          // dots.
          if (db == 255 && dr == 255) continue;
          ImGui::TableNextRow();
          ImGui::TableNextColumn();
          ImGui::Text("%d", level);
          ImGui::TableNextColumn();
          ImGui::TextUnformatted(hex(db).c_str());
          ImGui::TableNextColumn();
          ImGui::TextUnformatted(hex(dr).c_str());
        }
        ImGui::EndTable();
      }
    }
  }
  // ImGui wants End after every Begin, even one that returned false, so it stands outside the
  // condition; EndTable is the opposite and follows only a table that was opened.
  ImGui::End();
}

}  // namespace vlk::editor_ui

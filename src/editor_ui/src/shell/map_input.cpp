// The editor shell's mouse input over the map: the map area on the dock's free centre, the cell
// under the pointer, panning, the wheel, and presses, drags and releases handed to the tools.
#include <vlk/editor_ui/shell/shell.hpp>

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include <vlk/core/log.hpp>
#include <vlk/render/picking.hpp>

namespace vlk::editor_ui {

// Follows the mouse over the map and turns it into tool work, one pass per call of ui_map_input. A
// pass fits the view to the dock's centre, picks the cell under the pointer into cursor_, pans or
// handles the wheel, and last serves the active tool. Gestures outlive a pass in shared members:
// an open stroke with its direction, or a drag's start cell and removal flag, with drag_button_
// naming the button that owns them. Pointer positions become canvas pixels here, by scaling to the
// framebuffer and rounding down, and to_points leads back for drawing.
render::Point EditorShell::to_canvas(const render::Presentation& p, float x, float y) {
  const ImVec2 fb = ImGui::GetIO().DisplayFramebufferScale;
  const render::Point window{static_cast<std::int32_t>(std::floor(x * fb.x)),
                             static_cast<std::int32_t>(std::floor(y * fb.y))};
  return render::window_to_logical(p, window);
}

// Scales up, adds the picture's offset, then divides by the framebuffer scale: canvas x 100 at
// scale 3 with offset 20 and framebuffer scale 2 gives (300 + 20) / 2 = 160 points.
std::pair<float, float> EditorShell::to_points(const render::Presentation& p, render::Point canvas) {
  const ImVec2 fb = ImGui::GetIO().DisplayFramebufferScale;
  const float s = static_cast<float>(std::max(p.scale, 1));
  // A framebuffer scale of zero would otherwise divide by zero below.
  const float fx = std::max(fb.x, 0.001f);
  const float fy = std::max(fb.y, 0.001f);
  return {(static_cast<float>(canvas.x) * s + static_cast<float>(p.dest.x)) / fx,
          (static_cast<float>(canvas.y) * s + static_cast<float>(p.dest.y)) / fy};
}

// The uses are tried in order and the first that takes the turn ends it: level by modifier,
// turning a station, turning a slope, then zoom.
void EditorShell::wheel(std::int32_t steps, Modifiers mods) {
  if (steps == 0) return;
  const WheelUse use = wheel_use(mods);
  if (use != WheelUse::zoom) {
    if (use == WheelUse::legacy_level)
      VLK_LOG_DEBUG("editor.ui", "old editor key used: Ctrl + wheel; the game's key is Alt + wheel");
    // One call moves one level, however many steps it reports.
    run_action(steps > 0 ? Action::level_up : Action::level_down);
    return;
  }
  if (tool_ == Tool::station && transport_.rotate(steps)) return;
  if (transport_.rotate_slope(tool_, steps)) return;
  // The zoom is set, not stepped: up gives 1, down gives 2, and a further turn the same way
  // changes nothing.
  view_.set_zoom(steps > 0 ? 1 : 2);
  VLK_LOG_DEBUG("editor.ui", "wheel zoom {}", view_.zoom());
}

void EditorShell::ui_map_input(const render::Presentation& p) {
  // The map area is the dock space's free centre.
  if (ImGuiDockNode* node = ImGui::DockBuilderGetNode(dock_id_)) {
    // The central node is read from the root of the dock tree, so the walk climbs there first.
    ImGuiDockNode* root = node;
    while (root->ParentNode != nullptr) root = root->ParentNode;
    if (ImGuiDockNode* central = root->CentralNode) {
      const render::Point a = to_canvas(p, central->Pos.x, central->Pos.y);
      // The far corner is converted itself and the size taken as a difference, so each edge is
      // rounded once.
      const render::Point b = to_canvas(p, central->Pos.x + central->Size.x, central->Pos.y + central->Size.y);
      const render::Rect area{a.x, a.y, b.x - a.x, b.y - a.y};
      // An empty area leaves the last one in force, and an unchanged one is not set again.
      if (area.w > 0 && area.h > 0 && !(area == view_.area())) view_.set_area(area);
    }
  }
  const ImGuiIO& io = ImGui::GetIO();
  const bool over_map = !io.WantCaptureMouse && ImGui::IsMousePosValid();
  cursor_.reset();
  const bool held = ImGui::IsMouseDown(ImGuiMouseButton_Left) || ImGui::IsMouseDown(ImGuiMouseButton_Right);
  if (doc_ == nullptr || !over_map) {
    // While a button is held, a gesture survives a trip across a panel. Once both are up, the
    // stroke is closed with what it has done and a waiting drag is dropped without building.
    if (!held) {
      end_stroke();
      drag_start_.reset();
    }
    return;
  }

  const render::Point at = to_canvas(p, io.MousePos.x, io.MousePos.y);
  // cursor_ was reset above, so a pointer that hits no cell leaves it empty.
  if (const auto pick = render::pick_cell(view_.viewport(), doc_->map().mh, at, pick_level())) cursor_ = pick->cell;

  if (ImGui::IsMouseDragging(ImGuiMouseButton_Middle, 0.0f)) {
    const float s = static_cast<float>(std::max(p.scale, 1));
    const int z = view_.zoom();
    const ImVec2 fb = io.DisplayFramebufferScale;
    // The signs are turned so that the map follows the pointer. A move of 6 points at framebuffer
    // scale 2, presentation scale 3 and zoom 2 scrolls by -4 * 2 = -8.
    view_.scroll_pixels(render::Point{static_cast<std::int32_t>(std::lround(-io.MouseDelta.x * fb.x / s)) * z,
                                      static_cast<std::int32_t>(std::lround(-io.MouseDelta.y * fb.y / s)) * z});
  }
  const Modifiers mods{io.KeyCtrl, io.KeyShift, io.KeyAlt};
  // Only the direction counts, so a fractional turn is a full step.
  if (io.MouseWheel != 0.0f) wheel(io.MouseWheel > 0.0f ? 1 : -1, mods);

  const auto intent_of = [&](int button) {
    const ClickIntent intent = click_intent(button == 1 ? Button::right : Button::left, mods);
    return intent;
  };
  const auto clicked = [](int button) { return ImGui::IsMouseClicked(button, false); };
  const auto note_legacy = [](const ClickIntent& intent) {
    if (intent.legacy) VLK_LOG_DEBUG("editor.ui", "old editor key used: right click removes; the game's key is Ctrl + click");
  };

  // With a town surface chosen, the tower tool paints in strokes like the ground tool; without
  // one, each click stands alone.
  const bool paints_town = tool_ == Tool::tower && tower_.town_surface().has_value();
  switch (tool_) {
    case Tool::select:
      if (clicked(0)) selection_ = cursor_;
      break;
    case Tool::height:
      if (!cursor_) break;
      for (int b = 0; b < 2; ++b) {
        if (clicked(b) && !stroke_open_) {
          const ClickIntent intent = intent_of(b);
          note_legacy(intent);
          // The tool starts before the stroke is opened, because the stroke's label is read from
          // it.
          terrain_.start(*doc_, *cursor_, intent.secondary);
          begin_stroke(terrain_.stroke_label().c_str());
          drag_button_ = b;
          // The direction is fixed at the press, so letting go of Ctrl halfway does not turn
          // lowering into raising.
          stroke_delta_ = intent.secondary ? -1 : 1;
        }
        // The pass that opened the stroke comes through here too, so a short click already works
        // on its cell.
        if (stroke_open_ && drag_button_ == b) {
          if (ImGui::IsMouseDown(b))
            stroke_terrain(*cursor_, stroke_delta_ < 0);
          else if (ImGui::IsMouseReleased(b))
            end_stroke();
        }
      }
      break;
    case Tool::ground:
    case Tool::building:
    case Tool::tower: {
      if (!cursor_) break;
      if (tool_ == Tool::tower && !paints_town) {
        for (int b = 0; b < 2; ++b) {
          if (!clicked(b)) continue;
          const ClickIntent intent = intent_of(b);
          note_legacy(intent);
          tower_click(*cursor_, intent.secondary);
        }
        break;
      }
      const ClickIntent left = intent_of(0);
      if (clicked(0) && !left.secondary)
        begin_stroke(tool_ == Tool::ground ? "paint ground" : tool_ == Tool::tower ? "paint town" : "place building");
      // The modifiers are read on each pass, so Shift can be pressed or released during the
      // stroke.
      if (stroke_open_) {
        if (ImGui::IsMouseDown(0))
          paint(*cursor_, left.over);
        else if (ImGui::IsMouseReleased(0))
          end_stroke();
      }
      const bool secondary_left = clicked(0) && left.secondary;
      const bool right = clicked(1);
      if (secondary_left || right) {
        // If both buttons ask for removal at once, it runs once and the left click's intent is the
        // one noted.
        note_legacy(right && !secondary_left ? intent_of(1) : left);
        if (tool_ == Tool::ground)
          pick_ground(*cursor_);
        else if (tool_ == Tool::tower)
          clear_town(*cursor_);
        else
          demolish(*cursor_);
      }
      break;
    }
    case Tool::rail:
    case Tool::road:
    case Tool::station:
    case Tool::demolish:
      for (int b = 0; b < 2; ++b) {
        // The press only records the start cell and the kind of work; the map changes at the
        // release. A second button pressed meanwhile cannot take the drag over.
        if (cursor_ && clicked(b) && !drag_start_) {
          const ClickIntent intent = intent_of(b);
          note_legacy(intent);
          drag_button_ = b;
          drag_start_ = cursor_;
          drag_remove_ = intent.secondary;
        }
        // A dragging tool gets both ends. Any other acts on the pressed cell, even if the pointer
        // has moved on since.
        if (drag_start_ && drag_button_ == b && ImGui::IsMouseReleased(b) && cursor_) {
          if (transport_.drags(tool_))
            transport_drag(*drag_start_, *cursor_, drag_remove_);
          else
            transport_click(*drag_start_, drag_remove_);
          drag_start_.reset();
        }
      }
      // Ends a drag whose release hit no cell, without a change to the map.
      if (!ImGui::IsMouseDown(0) && !ImGui::IsMouseDown(1)) drag_start_.reset();
      break;
    case Tool::vehicle:
      if (!cursor_) break;
      for (int b = 0; b < 2; ++b) {
        if (!clicked(b)) continue;
        const ClickIntent intent = intent_of(b);
        note_legacy(intent);
        vehicle_click(*cursor_, intent.secondary);
      }
      break;
    case Tool::super_project:
      if (!cursor_) break;
      for (int b = 0; b < 2; ++b) {
        if (!clicked(b)) continue;
        const ClickIntent intent = intent_of(b);
        note_legacy(intent);
        super_project_click(*cursor_, intent.secondary);
      }
      break;
    case Tool::scenario: break;
  }
}

}  // namespace vlk::editor_ui

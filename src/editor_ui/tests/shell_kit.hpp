#pragma once
// The editor shell in a headless Dear ImGui context with docking: resources over the render
// fixtures, frames as the run loop draws them, clicks on drawn texts and popups by their id.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include <vlk/core/log.hpp>
#include <vlk/editor_ui/shell/shell.hpp>
#include <vlk/render/graphics_fixtures.hpp>

#include "editor_kit.hpp"
#include "imgui_labels.hpp"
#include "map_kit.hpp"

namespace vlk::editor_ui::shell_kit {

inline const EditorResources& resources() {
  static const render::MapGraphics graphics = render::fixtures::map_graphics();
  static const EditorResources res = [] {
    EditorResources r;
    r.graphics = &graphics;
    r.view_tables = render::fixtures::render_tables();
    r.tables = testkit::tables();
    r.palette = render::fixtures::palette();
    return r;
  }();
  return res;
}

// The shell's resources with the synthetic edition's tables, so that the transport tools lay
// lines and the vehicle, station and catalogue panels fill their lists as with game data.
inline const EditorResources& game_resources() {
  static const EditorResources res = [] {
    EditorResources r = resources();
    r.tables = editor::testkit::game_tables();
    return r;
  }();
  return res;
}

inline bool logged(std::string_view text) {
  const std::vector<std::string> lines = log::recent_lines();
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// A Dear ImGui context with docking for the shell's frames, on a window of 1280 x 800 points
// unless given another size.
struct Gui {
  explicit Gui(int width = 1280, int height = 800) : presentation{{width, height}, {0, 0, width, height}, 1, false} {
    ctx = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_DockingEnable;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    for (ImTextureData* tex : ImGui::GetPlatformIO().Textures) tex->SetStatus(ImTextureStatus_OK);
  }
  ~Gui() { ImGui::DestroyContext(ctx); }
  void frame(EditorShell& shell) {
    ImGui::NewFrame();
    shell.frame(presentation);
    ImGui::Render();
    for (ImTextureData* tex : ImGui::GetPlatformIO().Textures) {
      if (tex->Status == ImTextureStatus_WantCreate) tex->SetTexID(static_cast<ImTextureID>(1));
      if (tex->Status == ImTextureStatus_WantCreate || tex->Status == ImTextureStatus_WantUpdates)
        tex->SetStatus(ImTextureStatus_OK);
      if (tex->Status == ImTextureStatus_WantDestroy) tex->SetStatus(ImTextureStatus_Destroyed);
    }
  }
  // Runs frames until the text shows, then clicks its last appearance (a button is drawn after
  // a title or message holding the same word). False when it never showed.
  bool click(EditorShell& shell, std::string_view text) {
    std::vector<ImRect> boxes;
    for (int i = 0; i < 3 && boxes.empty(); ++i) {
      frame(shell);
      boxes = testkit::text_boxes(text);
    }
    if (boxes.empty()) return false;
    ImGuiIO& io = ImGui::GetIO();
    const ImVec2 at = boxes.back().GetCenter();
    io.AddMousePosEvent(at.x, at.y);
    frame(shell);
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
    frame(shell);
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
    frame(shell);
    return true;
  }
  // Moves the pointer onto the first appearance of the text and draws two frames. False when it
  // never showed.
  bool hover(EditorShell& shell, std::string_view text) {
    std::vector<ImRect> boxes;
    for (int i = 0; i < 3 && boxes.empty(); ++i) {
      frame(shell);
      boxes = testkit::text_boxes(text);
    }
    if (boxes.empty()) return false;
    ImGui::GetIO().AddMousePosEvent(boxes.front().GetCenter().x, boxes.front().GetCenter().y);
    frame(shell);
    frame(shell);
    return true;
  }
  ImGuiContext* ctx = nullptr;
  render::Presentation presentation;
};

// Whether a popup whose window name holds `id` is open after the last frame.
inline bool popup_open(std::string_view id) {
  for (const ImGuiPopupData& popup : ImGui::GetCurrentContext()->OpenPopupStack)
    if (popup.Window != nullptr && std::string_view(popup.Window->Name).find(id) != std::string_view::npos) return true;
  return false;
}

}  // namespace vlk::editor_ui::shell_kit

#pragma once
// Drives a tool panel in the headless Dear ImGui kit: every frame draws the panel through one
// body, an item is found by its label (ImGui's navigation records the rectangle of the item it
// focuses), and a click is a mouse move, press and release on the item's centre.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "imgui_kit.hpp"

namespace vlk::editor_ui::testkit {

// One level of the id stack: a string or an integer pushed with ImGui::PushID.
struct Scope {
  Scope(const char* label) : text(label) {}  // NOLINT: implicit on purpose
  Scope(std::string label) : text(std::move(label)) {}  // NOLINT
  Scope(int value) : number(value), is_number(true) {}  // NOLINT
  void push() const {
    if (is_number) ImGui::PushID(number);
    else ImGui::PushID(text.c_str());
  }
  std::string text;
  int number = 0;
  bool is_number = false;
};

class PanelDriver {
 public:
  explicit PanelDriver(std::function<void()> body) : body_(std::move(body)) {}

  void frame() {
    kit_.frame(body_);
  }

  // The screen rectangle of the item labelled `label` in the kit window (not inside a child
  // window or popup), below the id scopes `scopes` (for example a tab bar and its tab); none when
  // the panel draws no such item.
  std::optional<ImRect> locate(const std::string& label, const std::vector<Scope>& scopes = {}) {
    ImGuiWindow* found = nullptr;
    kit_.frame([&] {
      ImGuiWindow* window = ImGui::GetCurrentWindow();
      found = window;
      window->NavRectRel[0] = ImRect(-1.0f, -1.0f, -1.0f, -1.0f);
      for (const Scope& scope : scopes) scope.push();
      const ImGuiID id = ImGui::GetID(label.c_str());
      for (std::size_t i = 0; i < scopes.size(); ++i) ImGui::PopID();
      ImGui::SetFocusID(id, window);
      ImGui::GetCurrentContext()->NavIdIsAlive = false;
      body_();
      alive_ = ImGui::GetCurrentContext()->NavIdIsAlive;
    });
    if (!alive_ || found == nullptr) return std::nullopt;
    const ImVec2 off = found->DC.CursorStartPos;
    const ImRect rel = found->NavRectRel[0];
    return ImRect(rel.Min.x + off.x, rel.Min.y + off.y, rel.Max.x + off.x, rel.Max.y + off.y);
  }

  // Clicks the item's centre with the left button; false when there is no such item.
  bool click(const std::string& label, const std::vector<Scope>& scopes = {}) {
    const std::optional<ImRect> rect = locate(label, scopes);
    if (!rect) return false;
    click_at(rect->GetCenter());
    return true;
  }

  void click_at(ImVec2 at) {
    kit_.mouse_at(at);
    frame();
    kit_.mouse_button(true);
    frame();
    kit_.mouse_button(false);
    frame();
  }

  // The open popup window (a combo's list), after the last frame; null when none is open.
  static ImGuiWindow* popup() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    return g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
  }

  // The number of one-line items in the open popup, from its content height (a new popup is
  // measured in its first frames).
  int popup_items() {
    frame();
    frame();
    const ImGuiWindow* window = popup();
    if (window == nullptr) return 0;
    const float line = ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y;
    return static_cast<int>((window->ContentSize.y + ImGui::GetStyle().ItemSpacing.y) / line + 0.5f);
  }

  // Clicks one-line item `index` of the open popup.
  bool click_popup_item(int index) {
    frame();
    frame();
    const ImGuiWindow* window = popup();
    if (window == nullptr) return false;
    const float line = ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y;
    click_at(ImVec2(window->DC.CursorStartPos.x + 20.0f,
                    window->DC.CursorStartPos.y + line * static_cast<float>(index) + ImGui::GetFontSize() / 2));
    return true;
  }

  // Moves the pointer away and runs a frame.
  void hover_nothing() {
    kit_.mouse_at(ImVec2(-100.0f, -100.0f));
    frame();
  }

  ImGuiKit& kit() { return kit_; }

 private:
  ImGuiKit kit_;
  std::function<void()> body_;
  bool alive_ = false;
};

}  // namespace vlk::editor_ui::testkit

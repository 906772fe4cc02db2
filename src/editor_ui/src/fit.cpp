#include <vlk/editor_ui/fit.hpp>

#include <string_view>

#include <imgui.h>

namespace vlk::editor_ui {

namespace {
// The least width a slider, field or list keeps beside its label, in font sizes.
constexpr float kLeastWidgetFonts = 6.0f;

std::string_view shown(const char* label) {
  const std::string_view text(label);
  return text.substr(0, text.find("##"));
}
}  // namespace

std::string fit_label(const char* label) {
  const std::string_view text = shown(label);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float avail = ImGui::GetContentRegionAvail().x;
  const float label_w = text.empty() ? 0.0f : ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
  const float widget_w = avail - label_w - (text.empty() ? 0.0f : style.ItemInnerSpacing.x);
  if (widget_w >= kLeastWidgetFonts * ImGui::GetFontSize() || text.empty()) {
    ImGui::SetNextItemWidth(widget_w);
    return label;
  }
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::SetNextItemWidth(-1.0f);
  return "##" + std::string(label);
}

void same_line_if_fits(float width) {
  const float right = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + width;
  if (right <= ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x) ImGui::SameLine();
}

bool fit_checkbox(const char* label, bool* value) {
  if (radio_width(label) <= ImGui::GetContentRegionAvail().x) return ImGui::Checkbox(label, value);
  const std::string_view text = shown(label);
  ImGui::PushID(label);
  const bool changed = ImGui::Checkbox("##box", value);
  ImGui::PopID();
  ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x);
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  return changed;
}

float radio_width(const char* label) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const std::string_view text = shown(label);
  return ImGui::GetFrameHeight() + style.ItemInnerSpacing.x +
         ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
}

float button_width(const char* label) {
  const std::string_view text = shown(label);
  return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

}  // namespace vlk::editor_ui

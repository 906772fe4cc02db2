/*
 * Draws ImGui widgets whose labels wrap instead of being cut off in a narrow panel. The helpers
 * measure the visible part of a label against the room left, use the stock widget if it fits, and
 * otherwise draw the widget without text and put the wrapped label beside, above or over it. The
 * whole label, with anything behind "##", still feeds the widget's ID. Everything is measured at
 * the current cursor and font, so the helpers must be called inside a window, right where the
 * widget goes.
 */
#include <vlk/editor_ui/fit.hpp>

#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

namespace vlk::editor_ui {

namespace {
// "Size##left" gives "Size"; without "##" the whole text is returned. The view points into the
// label, which must outlive it.
std::string_view shown(const char* label) {
  const std::string_view text(label);
  return text.substr(0, text.find("##"));
}
}  // namespace

// Call this directly before the widget and pass the returned string as its label, since the width
// set here applies to the next item only. In the narrow case the label is already drawn on a line
// of its own, and the returned one is hidden behind "##".
std::string fit_label(const char* label, float least_fonts) {
  const std::string_view text = shown(label);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float avail = ImGui::GetContentRegionAvail().x;
  const float label_w = text.empty() ? 0.0f : ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
  const float widget_w = avail - label_w - (text.empty() ? 0.0f : style.ItemInnerSpacing.x);
  // The least width is given in font sizes: 8 at a font of 13 pixels asks for 104 pixels. An empty
  // label has nothing to move to its own line, so it takes the first way however narrow the room
  // is.
  if (widget_w >= least_fonts * ImGui::GetFontSize() || text.empty()) {
    ImGui::SetNextItemWidth(widget_w);
    return label;
  }
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::SetNextItemWidth(-1.0f);
  return "##" + std::string(label);
}

// Refers to the item drawn last, so it belongs between two items. If the next one does not fit,
// nothing is done and ImGui starts a new line by itself.
void same_line_if_fits(float width) {
  const float right = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + width;
  if (right <= ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x) ImGui::SameLine();
}

bool fit_checkbox(const char* label, bool* value) {
  // A checkbox is as wide as a radio button with the same label: a square of the frame's height,
  // the inner spacing and the text.
  if (radio_width(label) <= ImGui::GetContentRegionAvail().x) return ImGui::Checkbox(label, value);
  const std::string_view text = shown(label);
  // The label on the ID stack keeps the boxes apart, as they all share the name "##box".
  ImGui::PushID(label);
  bool changed = ImGui::Checkbox("##box", value);
  ImGui::PopID();
  ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x);
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  // A click on the label toggles the box, as on a checkbox's own label.
  if (ImGui::IsItemClicked()) {
    *value = !*value;
    changed = true;
  }
  return changed;
}

namespace {

// A tree node of `flags` under the id of its label, whose label wraps beside the arrow where it
// does not fit the room left (the frame is dropped then).
bool fit_node(const char* label, ImGuiTreeNodeFlags flags) {
  const std::string_view text = shown(label);
  // Both ways below use this one ID, so a node stays open or closed when the panel's width
  // switches between them.
  const ImGuiID id = ImGui::GetID(label);
  const ImGuiStyle& style = ImGui::GetStyle();
  const bool framed = (flags & ImGuiTreeNodeFlags_Framed) != 0;
  const float width = ImGui::GetTreeNodeToLabelSpacing() +
                      ImGui::CalcTextSize(text.data(), text.data() + text.size()).x +
                      (framed ? 2.0f * style.FramePadding.x : 0.0f);
  if (width <= ImGui::GetContentRegionAvail().x) return ImGui::TreeNodeBehavior(id, flags, label);
  const bool open = ImGui::TreeNodeBehavior(id, flags & ~ImGuiTreeNodeFlags_Framed, "");
  ImGui::SameLine();
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  // The click is written to the stored state and takes effect in the next frame. The result must
  // remain the state the node was drawn with, because an indent may already have been pushed for
  // it.
  if (ImGui::IsItemClicked()) ImGui::GetStateStorage()->SetInt(id, open ? 0 : 1);
  return open;
}

}  // namespace

// When this returns true the caller has to call ImGui::TreePop.
bool fit_tree_node(const char* label) { return fit_node(label, ImGuiTreeNodeFlags_None); }

// The collapsing header flags include the one that pushes nothing on opening, so no TreePop may
// follow here.
bool fit_header(const char* label, int flags) { return fit_node(label, flags | ImGuiTreeNodeFlags_CollapsingHeader); }

bool fit_selectable(const char* label, bool selected) {
  const std::string_view text = shown(label);
  const float avail = ImGui::GetContentRegionAvail().x;
  if (ImGui::CalcTextSize(text.data(), text.data() + text.size()).x <= avail) return ImGui::Selectable(label, selected);
  const float height = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false, avail).y;
  // The position is taken before the selectable moves the cursor; the wrapped text is then drawn
  // over the empty, taller selectable.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::Selectable(("##" + std::string(label)).c_str(), selected, 0, ImVec2(0.0f, height));
  ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(), at, ImGui::GetColorU32(ImGuiCol_Text),
                                      text.data(), text.data() + text.size(), avail);
  return clicked;
}

void wrapped_disabled(const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  // The text goes in as an argument, so a percent sign in it is printed and not read as a format.
  ImGui::TextWrapped("%s", text);
  ImGui::PopStyleColor();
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

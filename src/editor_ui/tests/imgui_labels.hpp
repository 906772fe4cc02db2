#pragma once
// Finding what a headless Dear ImGui frame drew, by its text: the glyph quads of a label are
// looked up in the last frame's draw data, so a test can point the mouse at a button, checkbox,
// radio button or combo entry the way a user would, by what it says.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "imgui_kit.hpp"

namespace vlk::editor_ui::testkit {

// The boxes (min and max corners) of every place where the last rendered frame drew `text` in the
// current font, in drawing order. Blanks in the text are skipped, as they draw nothing.
inline std::vector<ImRect> text_boxes(std::string_view text) {
  // Copies: looking up a glyph not baked yet may grow the font's glyph list and move the others.
  std::vector<ImFontGlyph> glyphs;
  // The default font at the style's size, as the frames drew it.
  const ImGuiStyle& style = ImGui::GetStyle();
  ImFontBaked* baked =
      ImGui::GetDefaultFont()->GetFontBaked(style.FontSizeBase * style.FontScaleMain * style.FontScaleDpi);
  const char* p = text.data();
  const char* end = text.data() + text.size();
  while (p < end) {
    unsigned int c = 0;
    p += ImTextCharFromUtf8(&c, p, end);
    const ImFontGlyph* g = baked->FindGlyph(static_cast<ImWchar>(c));
    if (g != nullptr && g->Visible) glyphs.push_back(*g);
  }
  std::vector<ImRect> boxes;
  const ImDrawData* data = ImGui::GetDrawData();
  if (data == nullptr || glyphs.empty()) return boxes;
  const auto same = [](ImVec2 a, float u, float v) { return a.x == u && a.y == v; };
  for (const ImDrawList* list : data->CmdLists) {
    const ImVector<ImDrawVert>& vtx = list->VtxBuffer;
    const std::size_t n = static_cast<std::size_t>(vtx.Size);
    for (std::size_t i = 0; i + 4 * glyphs.size() <= n; ++i) {
      bool match = true;
      for (std::size_t k = 0; k < glyphs.size() && match; ++k) {
        const ImFontGlyph& g = glyphs[k];
        match = same(vtx[static_cast<int>(i + 4 * k)].uv, g.U0, g.V0) &&
                same(vtx[static_cast<int>(i + 4 * k + 2)].uv, g.U1, g.V1);
      }
      if (!match) continue;
      ImRect box(vtx[static_cast<int>(i)].pos, vtx[static_cast<int>(i + 4 * glyphs.size() - 2)].pos);
      boxes.push_back(box);
    }
  }
  return boxes;
}

inline bool shows(std::string_view text) { return !text_boxes(text).empty(); }

// Runs `frame` until the text shows (at most three frames, so that new glyphs settle), then
// presses and releases the left button over the middle of its first appearance and runs the
// frames of that click. False when the text never showed.
template <class Frame>
bool click_text(ImGuiKit& kit, std::string_view text, Frame&& frame) {
  std::vector<ImRect> boxes;
  for (int i = 0; i < 3 && boxes.empty(); ++i) {
    frame();
    boxes = text_boxes(text);
  }
  if (boxes.empty()) return false;
  kit.mouse_at(boxes.front().GetCenter());
  frame();
  kit.mouse_button(true);
  frame();
  kit.mouse_button(false);
  frame();
  return true;
}

}  // namespace vlk::editor_ui::testkit

// The default dock layout of the editor at its default window size (1280 x 800) and at the smallest
// it is laid out for: it shows the panels the map maker's guide names, and the texts of its panels
// whole: no glyph of a panel's labels, buttons or lines reaches past the edge its window clips to
// and no item lies beyond it, for every tool, in both modes and both languages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <vlk/editor_ui/choices.hpp>
#include <vlk/editor_ui/shell/shell.hpp>

#include "editor_kit.hpp"
#include "shell_kit.hpp"

namespace vlk::editor_ui {
namespace {

using shell_kit::Gui;
using shell_kit::resources;

// The shell's resources with the synthetic edition's tables, so that the vehicle, station and
// catalogue panels fill their lists as with game data.
const EditorResources& game_resources() {
  static const EditorResources res = [] {
    EditorResources r = resources();
    r.tables = editor::testkit::game_tables();
    return r;
  }();
  return res;
}

constexpr std::string_view kPanels[] = {"###tools", "###inspector", "###catalogue", "###validation", "###history"};

// Whether the window is one of the dock panels or a child of one.
bool in_panel(const ImGuiWindow* w) {
  for (const ImGuiWindow* p = w; p != nullptr; p = p->ParentWindow) {
    const std::string_view name = p->Name;
    for (const std::string_view id : kPanels)
      if (name.find(id) != std::string_view::npos) return true;
  }
  return false;
}

// The text of the glyphs that the command draws on the row of `y` (characters outside ASCII as
// '?'), for the failure message.
std::string row_text(const ImDrawList& list, const ImDrawCmd& cmd, float y) {
  const ImGuiStyle& style = ImGui::GetStyle();
  ImFontBaked* baked =
      ImGui::GetDefaultFont()->GetFontBaked(style.FontSizeBase * style.FontScaleMain * style.FontScaleDpi);
  std::string text;
  for (unsigned int k = 0; k + 6 <= cmd.ElemCount; k += 6) {
    const ImDrawVert& v = list.VtxBuffer[list.IdxBuffer[static_cast<int>(cmd.IdxOffset + k)]];
    if (std::abs(v.pos.y - y) > 0.5f * ImGui::GetFontSize()) continue;
    for (const ImFontGlyph& g : baked->Glyphs)
      if (g.U0 == v.uv.x && g.V0 == v.uv.y) text += g.Codepoint < 128 ? static_cast<char>(g.Codepoint) : '?';
  }
  return text;
}

// The rows of the last frame's panels with a glyph that reaches past the command's clip
// rectangle, as "window: row" lines. A glyph is a quad whose texture corners differ and are not
// the font's white pixel.
std::vector<std::string> cut_rows() {
  std::vector<std::string> out;
  const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (!w->WasActive || w->Hidden || !in_panel(w)) continue;
    const ImDrawList& list = *w->DrawList;
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      for (unsigned int i = 0; i + 6 <= cmd.ElemCount; i += 6) {
        const ImDrawVert& a = list.VtxBuffer[list.IdxBuffer[static_cast<int>(cmd.IdxOffset + i)]];
        const ImDrawVert& c = list.VtxBuffer[list.IdxBuffer[static_cast<int>(cmd.IdxOffset + i + 2)]];
        if ((a.uv.x == white.x && a.uv.y == white.y) || (a.uv.x == c.uv.x && a.uv.y == c.uv.y)) continue;
        const float left = std::min(a.pos.x, c.pos.x);
        const float right = std::max(a.pos.x, c.pos.x);
        if (right > cmd.ClipRect.z + 0.5f || left < cmd.ClipRect.x - 0.5f) {
          out.push_back(fmt::format("{}: '{}' (glyph at x {:.0f}..{:.0f}, clip x {:.0f}..{:.0f})", w->Name,
                                    row_text(list, cmd, a.pos.y), left, right, cmd.ClipRect.x, cmd.ClipRect.z));
          break;
        }
      }
    }
  }
  return out;
}

// The panels (and their child regions) of the last frame whose items reach past the right edge of
// their content: an item put beside another where it no longer fits is clipped away whole, which
// no glyph shows. Each as "window: x reached, edge x".
std::vector<std::string> overflowing_windows() {
  std::vector<std::string> out;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (!w->WasActive || w->Hidden || !in_panel(w) || w->SkipItems) continue;
    // A window that scrolls sideways shows what lies beyond its edge; so does a text field's own
    // region (a child without padding), which scrolls its text.
    if ((w->Flags & ImGuiWindowFlags_HorizontalScrollbar) != 0) continue;
    if ((w->Flags & ImGuiWindowFlags_ChildWindow) != 0 && w->WindowPadding.x == 0.0f) continue;
    const float reached = w->DC.CursorMaxPos.x;
    const float edge = w->WorkRect.Max.x;
    if (reached > edge + 0.5f) out.push_back(fmt::format("{}: items reach x {:.0f}, edge x {:.0f}", w->Name, reached, edge));
  }
  return out;
}

// The titles (up to their ids) of the dock panels that the last frame showed, sorted.
std::vector<std::string> shown_panels() {
  std::vector<std::string> out;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    // Child windows (a panel's lists) are named after their parent, with a slash.
    const std::string_view name = w->Name;
    if (!w->WasActive || w->Hidden || name.find('/') != std::string_view::npos) continue;
    for (const std::string_view id : kPanels) {
      const std::size_t at = name.find(id);
      if (at != std::string_view::npos) out.emplace_back(name.substr(0, at));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The panels as docs/editor.md names them: four in simple mode; in expert mode the Inspector in
// place of "What is here?" and the Catalogue under it. The validation title carries its counts.
TEST(EditorPanels, DefaultLayoutShowsThePanelsTheGuideNames) {
  struct Case {
    bool expert;
    Lang lang;
    std::vector<std::string> panels;
  };
  const Case cases[] = {
      {false, Lang::en, {"History", "Tools", "Validation (0|0|0)", "What is here?"}},
      {false, Lang::de, {"Prüfung (0|0|0)", "Verlauf", "Was ist hier?", "Werkzeuge"}},
      {true, Lang::en, {"Catalogue", "History", "Inspector", "Tools", "Validation (0|0|0)"}},
      {true, Lang::de, {"Eigenschaften", "Katalog", "Prüfung (0|0|0)", "Verlauf", "Werkzeuge"}},
  };
  for (const Case& c : cases) {
    Gui gui;
    EditorConfig config;
    config.lang = c.lang;
    config.expert = c.expert;
    EditorShell shell(resources(), config);
    shell.new_blank(1);
    for (int f = 0; f < 4; ++f) gui.frame(shell);
    EXPECT_EQ(shown_panels(), c.panels) << (c.expert ? "expert" : "simple");
  }
}

// The smallest window the editor is laid out for (docs/editor.md), and its default one.
constexpr int kSmallestWidth = 1024;
constexpr int kSmallestHeight = 768;

// Every panel text of every tool, in both modes and both languages, whole at the default window
// size and at the smallest: no glyph cut by its window's edge and no item beyond it.
TEST(EditorPanels, DefaultLayoutShowsEveryPanelTextWhole) {
  for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{kSmallestWidth, kSmallestHeight}}) {
    for (const bool expert : {false, true}) {
      for (const Lang lang : {Lang::de, Lang::en}) {
        for (int t = 0; t <= static_cast<int>(Tool::scenario); ++t) {
          SCOPED_TRACE(fmt::format("{} x {}, {} mode, {}, tool {}", width, height, expert ? "expert" : "simple",
                                   lang == Lang::de ? "de" : "en", t));
          Gui gui(width, height);
          EditorConfig config;
          config.lang = lang;
          config.expert = expert;
          EditorShell shell(game_resources(), config);
          shell.new_blank(1);
          shell.set_tool(static_cast<Tool>(t));
          // The dock layout is built in the first frame; the panels settle their sizes after it.
          for (int f = 0; f < 4; ++f) gui.frame(shell);
          for (const std::string& row : cut_rows()) ADD_FAILURE() << row;
          for (const std::string& window : overflowing_windows()) ADD_FAILURE() << window;
        }
      }
    }
  }
}

// The characters of the glyphs that the last frame drew whole in the dock panels, in drawing order
// (blanks draw no glyph). A glyph cut by a clip rectangle is drawn with other texture corners than
// its own and so does not count; a line beyond a tile's clip is not drawn at all.
std::string whole_glyphs() {
  const ImGuiStyle& style = ImGui::GetStyle();
  ImFontBaked* baked =
      ImGui::GetDefaultFont()->GetFontBaked(style.FontSizeBase * style.FontScaleMain * style.FontScaleDpi);
  std::string text;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (!w->WasActive || w->Hidden || !in_panel(w)) continue;
    // A glyph is four vertices in a row: its corners from the top left, clockwise.
    const ImVector<ImDrawVert>& v = w->DrawList->VtxBuffer;
    for (int i = 0; i + 3 < v.Size; ++i) {
      for (const ImFontGlyph& g : baked->Glyphs) {
        if (g.U0 == v[i].uv.x && g.V0 == v[i].uv.y && g.U1 == v[i + 2].uv.x && g.V1 == v[i + 2].uv.y &&
            g.U1 != g.U0) {
          text += g.Codepoint < 128 ? static_cast<char>(g.Codepoint) : '?';
          i += 3;
          break;
        }
      }
    }
  }
  return text;
}

std::string without_blanks(std::string text) {
  std::erase(text, ' ');
  return text;
}

// The slope tiles of the rail and road tools name their direction whole at the default scale, in
// both languages and both modes: the tile under each arrow reads where the slope rises to.
TEST(EditorPanels, SlopeTilesShowTheirDirectionWhole) {
  for (const bool expert : {false, true}) {
    for (const Lang lang : {Lang::de, Lang::en}) {
      for (const Tool tool : {Tool::rail, Tool::road}) {
        SCOPED_TRACE(fmt::format("{} mode, {}, {}", expert ? "expert" : "simple", lang == Lang::de ? "de" : "en",
                                 tool == Tool::rail ? "rail" : "road"));
        Gui gui;
        EditorConfig config;
        config.lang = lang;
        config.expert = expert;
        EditorShell shell(resources(), config);
        shell.new_blank(1);
        shell.set_tool(tool);
        (tool == Tool::rail ? shell.transport_tool().settings().rail : shell.transport_tool().settings().road) =
            TrackMode::slope;
        for (int f = 0; f < 4; ++f) gui.frame(shell);
        const std::string drawn = without_blanks(whole_glyphs());
        for (const std::int32_t d : {1, 3, 5, 7}) {
          const std::string direction = direction_label(d, lang);
          EXPECT_NE(drawn.find(without_blanks(direction)), std::string::npos) << "no tile reads '" << direction << "': " << drawn;
        }
        for (const std::string& row : cut_rows()) ADD_FAILURE() << row;
      }
    }
  }
}

// The super project's direction tiles show their text whole: "Line to the lower right" over two
// lines, the tail of the second line's g included, and the German tiles their direction.
TEST(EditorPanels, DirectionTilesShowTheirSecondLineWhole) {
  for (const Lang lang : {Lang::de, Lang::en}) {
    SCOPED_TRACE(lang == Lang::de ? "de" : "en");
    Gui gui;
    EditorConfig config;
    config.lang = lang;
    EditorShell shell(resources(), config);
    shell.new_blank(1);
    shell.set_tool(Tool::super_project);
    for (int f = 0; f < 4; ++f) gui.frame(shell);
    const std::string drawn = without_blanks(whole_glyphs());
    for (const Choice& c : super_direction_choices(lang)) {
      const std::string& shown = c.label.empty() ? c.name : c.label;
      EXPECT_NE(drawn.find(without_blanks(shown)), std::string::npos) << "no tile reads '" << shown << "': " << drawn;
    }
  }
}

}  // namespace
}  // namespace vlk::editor_ui

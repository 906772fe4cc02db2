// The default dock layout of the editor at its default window size (1280 x 800) and at the smallest
// it is laid out for: it shows the panels the map maker's guide names, and the texts of its panels
// whole: no glyph of a panel's labels, buttons or lines reaches past the edge its window clips to
// and no item lies beyond it, for every tool, in both modes and both languages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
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

using shell_kit::game_resources;
using shell_kit::Gui;
using shell_kit::resources;

constexpr std::string_view kPanels[] = {"###tools", "###inspector", "###catalogue", "###validation", "###history"};

// Whether the window scrolls sideways (the findings list): what passes its edge is scrolled to.
bool scrolls_sideways(const ImGuiWindow* w) { return (w->Flags & ImGuiWindowFlags_HorizontalScrollbar) != 0; }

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
    if (!w->WasActive || w->Hidden || !in_panel(w) || scrolls_sideways(w)) continue;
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
    if (scrolls_sideways(w)) continue;
    if ((w->Flags & ImGuiWindowFlags_ChildWindow) != 0 && w->WindowPadding.x == 0.0f) continue;
    const float reached = w->DC.CursorMaxPos.x;
    const float edge = w->WorkRect.Max.x;
    if (reached > edge + 0.5f)
      out.push_back(fmt::format("{}: items reach x {:.0f}, edge x {:.0f}", w->Name, reached, edge));
  }
  return out;
}

// The glyphs of the last frame's panels that a clip of their own cut (a tile's name, a header's or
// a list entry's label drawn clipped to its box): their texture corners lie inside a glyph's but
// are not its own. Each as "window: 'c' at x".
std::vector<std::string> trimmed_glyphs() {
  const ImGuiStyle& style = ImGui::GetStyle();
  ImFontBaked* baked =
      ImGui::GetDefaultFont()->GetFontBaked(style.FontSizeBase * style.FontScaleMain * style.FontScaleDpi);
  std::vector<std::string> out;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (!w->WasActive || w->Hidden || !in_panel(w) || scrolls_sideways(w)) continue;
    const ImVector<ImDrawVert>& v = w->DrawList->VtxBuffer;
    for (int i = 0; i + 3 < v.Size; ++i) {
      const ImVec2 a = v[i].uv;
      const ImVec2 c = v[i + 2].uv;
      // A textured quad: its corners run top left, top right, bottom right, bottom left.
      if (!(a.x < c.x && a.y < c.y) || v[i + 1].uv.x != c.x || v[i + 1].uv.y != a.y || v[i + 3].uv.x != a.x ||
          v[i + 3].uv.y != c.y)
        continue;
      // A glyph cut by the window's own top or bottom edge shows whole once the panel scrolls.
      const ImRect& clip = w->InnerClipRect;
      const bool at_edge = v[i].pos.y <= clip.Min.y + 0.5f || v[i + 2].pos.y >= clip.Max.y - 0.5f;
      for (const ImFontGlyph& g : baked->Glyphs) {
        if (a.x < g.U0 || a.y < g.V0 || c.x > g.U1 || c.y > g.V1) continue;
        if (!at_edge && (a.x != g.U0 || a.y != g.V0 || c.x != g.U1 || c.y != g.V1))
          out.push_back(fmt::format("{}: '{}' cut at x {:.0f}", w->Name,
                                    g.Codepoint < 128 ? static_cast<char>(g.Codepoint) : '?', v[i].pos.x));
        i += 3;
        break;
      }
    }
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
          for (const std::string& glyph : trimmed_glyphs()) ADD_FAILURE() << glyph;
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

// The dock panel whose title ends in `id` (not one of its child regions).
ImGuiWindow* panel_window(std::string_view id) {
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    const std::string_view name = w->Name;
    if (name.find('/') == std::string_view::npos && name.ends_with(id)) return w;
  }
  return nullptr;
}

// What the panels show over every page of the tools panel, scrolled from its top to its foot:
// the glyphs drawn whole (blanks left out) and the rows and windows that cut their texts.
struct Pages {
  std::string glyphs;
  std::vector<std::string> cuts;
};

Pages every_page(Gui& gui, EditorShell& shell) {
  Pages out;
  const auto take = [&out] {
    out.glyphs += without_blanks(whole_glyphs());
    for (std::string& row : cut_rows()) out.cuts.push_back(std::move(row));
    for (std::string& window : overflowing_windows()) out.cuts.push_back(std::move(window));
    for (std::string& glyph : trimmed_glyphs()) out.cuts.push_back(std::move(glyph));
  };
  take();
  ImGuiWindow* tools = panel_window("###tools");
  if (tools == nullptr) return out;
  const float page = 0.5f * tools->InnerRect.GetHeight();
  for (float y = page; page > 0.0f && y < tools->ScrollMax.y + page; y += page) {
    ImGui::SetScrollY(tools, y);
    gui.frame(shell);
    gui.frame(shell);
    take();
  }
  return out;
}

// The texts of a picture list's tiles as the tiles show them.
std::vector<std::string> tile_texts(const std::vector<Choice>& choices) {
  std::vector<std::string> out;
  for (const Choice& c : choices) out.push_back(c.label.empty() ? c.name : c.label);
  return out;
}

// A text as whole_glyphs reads it: without blanks, each character outside ASCII as '?'.
std::string as_read(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == ' ') continue;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c & 0xC0) != 0x80) {
      out += '?';
    }
  }
  return out;
}

// Every mode of every tool at the smallest window, both modes and languages, over all its pages:
// no text cut and every tile's text whole.
TEST(EditorPanels, EveryToolModeShowsItsTextsAndTilesWholeAtTheSmallestWindow) {
  using Setup = std::function<void(Gui&, EditorShell&)>;
  using Tiles = std::function<std::vector<std::string>(EditorShell&, Lang)>;
  struct Variant {
    const char* name;
    Tool tool;
    Setup setup;
    Tiles tiles;
  };
  const auto tables = [](EditorShell& shell) -> const sim::transport::Tables& {
    return shell.document()->network().tables;
  };
  const auto track = [](bool road, TrackMode mode) {
    return [road, mode](Gui&, EditorShell& shell) {
      TransportSettings& s = shell.transport_tool().settings();
      s.strictness = editor::Strictness::format_only;
      (road ? s.road : s.rail) = mode;
    };
  };
  const auto station = [](StationMode mode) {
    return [mode](Gui&, EditorShell& shell) { shell.transport_tool().settings().station = mode; };
  };
  const auto terrain = [](editor::TerrainOp op) {
    return [op](Gui&, EditorShell& shell) { shell.terrain_tool().settings().op = op; };
  };
  const Setup none = [](Gui&, EditorShell&) {};
  const Tiles no_tiles = [](EditorShell&, Lang) { return std::vector<std::string>{}; };
  std::vector<Variant> variants = {
      {"ground", Tool::ground, none, [](EditorShell&, Lang lang) { return tile_texts(ground_choices(lang, 0)); }},
      {"town", Tool::tower, none,
       [](EditorShell& shell, Lang lang) {
         return tile_texts(town_choices(lang, shell.expert(), shell.tower_tool().settings().target + 1));
       }},
      {"station", Tool::station, station(StationMode::station),
       [tables](EditorShell& shell, Lang lang) { return tile_texts(station_choices(tables(shell), false, lang)); }},
      {"bus stop", Tool::station, station(StationMode::bus_stop),
       [tables](EditorShell& shell, Lang lang) { return tile_texts(station_choices(tables(shell), true, lang)); }},
      {"expand", Tool::station, station(StationMode::expand), no_tiles},
      {"reduce", Tool::station, station(StationMode::reduce), no_tiles},
      {"super project", Tool::super_project, none,
       [tables](EditorShell& shell, Lang lang) {
         if (shell.expert()) return std::vector<std::string>{};
         std::vector<std::string> out = tile_texts(super_project_choices(tables(shell), lang));
         for (std::string& t : tile_texts(super_direction_choices(lang))) out.push_back(std::move(t));
         return out;
       }},
      {"vehicle bought", Tool::vehicle,
       [](Gui&, EditorShell& shell) {
         const VehicleSettings& v = shell.vehicle_tool().settings();
         ASSERT_TRUE(shell.run_panel_command(editor::SimCommand{sim::cmd::VehicleBuy{v.slot, v.model, v.cars}}, "buy"))
             << shell.status();
       },
       no_tiles},
      {"steps in the History", Tool::select,
       [](Gui&, EditorShell& shell) {
         ASSERT_TRUE(shell.run_panel_command(editor::SetMapName{"BERGDORF"}, "script set_map_name"));
         ASSERT_TRUE(shell.run_panel_command(editor::SetHeight{61, 41, 40}, "script set_height"));
         const VehicleSettings& v = shell.vehicle_tool().settings();
         ASSERT_TRUE(shell.run_panel_command(editor::SimCommand{sim::cmd::VehicleBuy{v.slot, v.model, v.cars}},
                                             "script vehicle_buy"));
       },
       no_tiles},
      {"scenario opened", Tool::scenario,
       [](Gui& gui, EditorShell& shell) {
         ImGuiWindow* tools = panel_window("###tools");
         ASSERT_NE(tools, nullptr);
         // The collapsed sections open as a click on their headers opens them.
         for (const char* header :
              {"Kredite beim Start", "Loans at the start", "Startansicht Fenster 2", "Start view window 2"})
           tools->StateStorage.SetInt(ImHashStr(header, 0, tools->ID), 1);
         gui.frame(shell);
       },
       no_tiles},
  };
  for (const TrackMode mode : {TrackMode::track, TrackMode::tunnel, TrackMode::bridge, TrackMode::monorail,
                               TrackMode::slope, TrackMode::portal, TrackMode::piece}) {
    variants.push_back({"rail mode", Tool::rail, track(false, mode), no_tiles});
    if (mode != TrackMode::monorail) variants.push_back({"road mode", Tool::road, track(true, mode), no_tiles});
  }
  for (const editor::TerrainOp op : {editor::TerrainOp::raise, editor::TerrainOp::lower, editor::TerrainOp::level,
                                     editor::TerrainOp::smooth, editor::TerrainOp::set, editor::TerrainOp::water})
    variants.push_back({"terrain op", Tool::height, terrain(op), no_tiles});

  for (const bool expert : {false, true}) {
    for (const Lang lang : {Lang::de, Lang::en}) {
      for (std::size_t i = 0; i < variants.size(); ++i) {
        const Variant& v = variants[i];
        SCOPED_TRACE(fmt::format("{} mode, {}, {} (variant {})", expert ? "expert" : "simple",
                                 lang == Lang::de ? "de" : "en", v.name, i));
        Gui gui(kSmallestWidth, kSmallestHeight);
        EditorConfig config;
        config.lang = lang;
        config.expert = expert;
        EditorShell shell(game_resources(), config);
        shell.new_blank(1);
        shell.set_tool(v.tool);
        for (int f = 0; f < 4; ++f) gui.frame(shell);
        v.setup(gui, shell);
        for (int f = 0; f < 3; ++f) gui.frame(shell);
        const Pages pages = every_page(gui, shell);
        for (const std::string& cut : pages.cuts) ADD_FAILURE() << cut;
        for (const std::string& tile : v.tiles(shell, lang))
          EXPECT_NE(pages.glyphs.find(as_read(tile)), std::string::npos) << "no tile reads '" << tile << "'";
      }
    }
  }
}

}  // namespace
}  // namespace vlk::editor_ui

// The synthetic edition's panels as the player sees them: every click spot of the left panels'
// hit tables (the tabs, the submenu rows and the quick panel's cells), of the report bar and of
// the System button has a button drawn over exactly its box, a frame along its edge and a label
// inside.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/windows/registry.hpp>
#include <vlk/content/fixtures.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/lbm.hpp>
#include <vlk/ui/map_screen.hpp>

#include "test_context.hpp"

namespace vlk::app {
namespace {

struct Cell {
  std::int32_t x1, y1, x2, y2;  // corners inclusive
  int code;
};

// The click spots of a hit table: boxes as they are, grids cell by cell.
std::vector<Cell> cells(const ui::HitTable& table) {
  std::vector<Cell> out;
  for (const ui::HitEntry& e : table) {
    if (e.kind == 0) break;
    if (e.kind == 1 || e.kind == 2) {
      out.push_back({e.x1, e.y1, e.x2, e.y2, e.id});
      continue;
    }
    for (std::int32_t r = 0; r < e.rows; ++r) {
      for (std::int32_t c = 0; c < e.columns; ++c) {
        const std::int32_t x = e.x0 + c * (e.cell_w + e.gap_x);
        const std::int32_t y = e.y0 + r * (e.cell_h + e.gap_y);
        out.push_back({x, y, x + e.cell_w - 1, y + e.cell_h - 1, e.kind + 246 + e.columns * r + c});
      }
    }
  }
  return out;
}

// A button is drawn over the cell: its edge is one colour all round, and inside lie a face of
// another colour and a label in a third.
void expect_button(const render::Framebuffer8& fb, const Cell& cell, const std::string& where) {
  SCOPED_TRACE(where + " code " + std::to_string(cell.code));
  const std::uint8_t edge = fb.at({cell.x1, cell.y1});
  int off_edge = 0;
  for (std::int32_t x = cell.x1; x <= cell.x2; ++x) {
    off_edge += fb.at({x, cell.y1}) != edge;
    off_edge += fb.at({x, cell.y2}) != edge;
  }
  for (std::int32_t y = cell.y1; y <= cell.y2; ++y) {
    off_edge += fb.at({cell.x1, y}) != edge;
    off_edge += fb.at({cell.x2, y}) != edge;
  }
  EXPECT_EQ(off_edge, 0) << "the button's frame does not follow the click spot";
  std::map<std::uint8_t, int> inside;
  for (std::int32_t y = cell.y1 + 1; y < cell.y2; ++y) {
    for (std::int32_t x = cell.x1 + 1; x < cell.x2; ++x) ++inside[fb.at({x, y})];
  }
  std::uint8_t face = 0;
  int most = 0;
  for (const auto& [colour, count] : inside) {
    if (count > most) {
      most = count;
      face = colour;
    }
  }
  EXPECT_NE(face, edge) << "no face inside the frame";
  const int area = (cell.x2 - cell.x1 - 1) * (cell.y2 - cell.y1 - 1);
  EXPECT_GE(area - most, 8) << "no label on the button";
}

struct SyntheticPanelRig {
  ui::fixtures::DesktopKit kit;
  render::Framebuffer8 fb{{640, 480}, 0};
  std::unique_ptr<ui::Desktop> desktop;
  test::ScreenContext ctx{nullptr};
  SyntheticPanelRig() {
    for (const auto& [name, bytes] : content::fixtures::playable_game_files()) {
      if (!name.starts_with("MENU")) continue;
      kit.pictures.add(name, formats::read_256(formats::MemorySource(name, bytes)).image);
    }
    desktop = std::make_unique<ui::Desktop>(fb, kit.resources(), ui::fixtures::cursor_image());
    ctx = test::ScreenContext(desktop.get());
  }
};

TEST(SyntheticPanels, OpenSubmenusDrawAButtonOverEveryClickSpot) {
  for (const std::uint16_t event : {std::uint16_t{128}, std::uint16_t{130}, std::uint16_t{131}}) {
    SyntheticPanelRig rig;
    const WindowEntry* row = find_window(Trigger::left_panel, event);
    ASSERT_NE(row, nullptr);
    std::unique_ptr<GameWindow> w = row->make(*row);
    ASSERT_EQ(w->open(rig.ctx), Step::keep);
    const std::vector<Cell> spots = cells(w->hit_tables().at(0));
    EXPECT_GE(spots.size(), event == 128 ? 11u : 9u);
    for (const Cell& cell : spots) expect_button(rig.fb, cell, std::string(row->name));
  }
}

TEST(SyntheticPanels, ClosedPanelsAndTheQuickPanelDrawAButtonOverEveryClickSpot) {
  const ui::MapScreenLayout layout = ui::compute_map_screen_layout({640, 480}, 1);
  for (const bool quick : {false, true}) {
    SyntheticPanelRig rig;
    ui::MapFrameState state;
    state.quick_panel = quick;
    ui::draw_left_panels(*rig.desktop, layout, state);
    const std::vector<Cell> spots = cells(ui::left_panel_hits(layout, quick, false, false));
    EXPECT_EQ(spots.size(), quick ? 27u : 3u);
    for (const Cell& cell : spots) expect_button(rig.fb, cell, quick ? "quick panel" : "closed panels");
  }
}

// The report bar's six buttons and the System button, at the click spots of the map screen's hit
// tables (MapTables pins those spots to the program's tables).
TEST(SyntheticPanels, ReportBarAndSystemButtonDrawAButtonOverEveryClickSpot) {
  SyntheticPanelRig rig;
  const ui::MapScreenLayout layout = ui::compute_map_screen_layout({640, 480}, 1);
  ui::draw_bottom_bar(*rig.desktop, layout);
  ASSERT_TRUE(rig.desktop->draw_picture("MENUSYS1.256", layout.system.x, layout.system.y, -1));
  const render::Point b = layout.bottom_bar.at;
  const std::int32_t first[] = {16, 119, 222, 325, 428, 531};
  const std::int32_t last[] = {110, 213, 316, 420, 522, 625};
  for (std::size_t i = 0; i < 6; ++i) {
    expect_button(rig.fb, {b.x + first[i], b.y + 3, b.x + last[i], b.y + 28, static_cast<int>(137 + i)}, "report bar");
  }
  const std::int32_t a = layout.system.x;
  expect_button(rig.fb, {a + 2, 4, a + 141, 12, 136}, "System button");
}

}  // namespace
}  // namespace vlk::app

/*
 * Draws the vehicle windows' grids, fields, info pages and frames onto a test screen and compares
 * pixels or rows of cells with expected colours. A typical test builds a Fixture, puts a network
 * or numbered texts into its context where the case needs them, calls a drawing function and reads
 * the result back through px. Pixels that must stay untouched are compared with fresh, and drawn
 * texts with a second screen through same_cells. The last test covers the remembered selections,
 * which outlive a window, so it overwrites them before it calls the reset.
 */
#include <vlk/app/tools/vehicle_draw.hpp>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>
#include <vlk/ui/fixtures.hpp>
#include <vlk/ui/numbers.hpp>

#include "../windows/test_context.hpp"

namespace vlk::app::tools {
namespace {

using sim::transport::Vehicle;

// A context over a real desktop with an optional network and vehicle texts.
class VehicleContext : public test::ScreenContext {
 public:
  using ScreenContext::ScreenContext;
  const sim::transport::Network* network() override { return net; }
  const VehicleTexts& vehicle_texts() override { return texts; }

  // Null is the case without a network, and default texts are the case of texts not loaded. The
  // network is borrowed, so a test keeps its own alive while it draws.
  const sim::transport::Network* net = nullptr;
  VehicleTexts texts;
};

// Entries are a table letter plus the index, so a drawn text tells what was read: S6 is
// state_name[6]. Model colours are 100 + index, which gives 105 for model 5 and fits a byte up to
// index 155.
VehicleTexts loaded_texts() {
  VehicleTexts t;
  for (std::size_t i = 0; i < t.model_name.size(); ++i) t.model_name[i] = "M" + std::to_string(i);
  for (std::size_t i = 0; i < t.label.size(); ++i) t.label[i] = "L" + std::to_string(i);
  for (std::size_t i = 0; i < t.state_name.size(); ++i) t.state_name[i] = "S" + std::to_string(i);
  for (std::size_t i = 0; i < t.speed_name.size(); ++i) t.speed_name[i] = "V" + std::to_string(i);
  for (std::size_t i = 0; i < t.kind_title.size(); ++i) t.kind_title[i] = "K" + std::to_string(i);
  for (std::size_t i = 0; i < t.model_colour.size(); ++i) t.model_colour[i] = static_cast<std::uint8_t>(100 + i);
  return t;
}

// The colour a pixel of a test screen has before anything is drawn.
std::uint8_t fresh(std::int32_t x, std::int32_t y) {
  // The pattern follows the buffer index: (1, 0) gives 7 and (0, 1) gives 640 * 7 % 251 = 213.
  // Neighbouring pixels differ, unlike those of a filled area.
  return static_cast<std::uint8_t>((static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)) * 7 % 251);
}

// The sizes are compared before the subtraction because both are unsigned: a text longer than the
// field would otherwise ask for a huge run of blanks. Such a text is returned whole.
std::string padded(std::string text, std::size_t cells) {
  return std::string(cells > text.size() ? cells - text.size() : 0, ' ') + text;
}

// The context is given a pointer to the desktop inside `screen`, so `screen` stays declared before
// `ctx`: members are built in that order and destroyed in reverse.
struct Fixture {
  test::Screen screen;
  VehicleContext ctx{&screen.desktop};
  std::uint8_t px(std::int32_t x, std::int32_t y) const {
    return screen.fb.pixels()[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)];
  }
};

TEST(VehicleGrid, BusGridMapsCellsToSlots) {
  // Twenty buses over five columns need 4 rows although the grid is given 6; thirty use all 6. The
  // cells start 22 pixels below the grid's origin, at y 72, and repeat every 19 + 1 pixels across
  // and 15 + 1 down.
  VehicleGrid grid{{100, 50}, 5, 6, true, 20};
  EXPECT_EQ(grid.hit_entry().rows, 4);
  grid.bus_count = 30;
  const ui::HitEntry e = grid.hit_entry();
  EXPECT_EQ(e.rows, 6);
  EXPECT_EQ(e.kind, 60);
  EXPECT_EQ((std::vector<int>{e.columns, e.cell_w, e.gap_x, e.cell_h, e.gap_y, e.x0, e.y0}),
            (std::vector<int>{5, 19, 1, 15, 1, 100, 72}));
  EXPECT_EQ(e.flags, 0x2000);
  // The toolkit's grid code of each drawn cell is 306 + index, and that code names the slot.
  const ui::HitTable table{e, ui::HitEntry{}};
  const ui::HitTable* tables[] = {&table};
  for (const int index : {0, 4, 5, 19, 20, 29}) {
    const render::Rect c = grid.cell(index);
    const auto hit = ui::hit_test(tables, {c.x + 18, c.y + 14}, {0, 0});
    ASSERT_TRUE(hit) << index;
    EXPECT_EQ(hit->id, 306 + index);
    EXPECT_FALSE(ui::hit_test(tables, {c.x + 19, c.y}, {0, 0})) << index;  // the gap right of the cell
  }
  // Bus slots run from 30 to 49 and continue at 52, so index 19 is slot 49 and index 20 is slot
  // 52. Codes below 306 or from 306 + 30 on name no cell.
  EXPECT_EQ(grid.slot_of(306 + 20), 52);
  EXPECT_EQ(grid.slot_of(306 + 19), 49);
  EXPECT_EQ(grid.slot_of(305), std::nullopt);
  EXPECT_EQ(grid.slot_of(306 + 30), std::nullopt);
  grid.rows = 4;
  EXPECT_EQ(grid.slot_of(306 + 20), std::nullopt);  // beyond columns x rows
}

TEST(VehicleGrid, ClicksThroughTheDesktopReportEveryDrawnCell) {
  Fixture f;
  const VehicleGrid grid{{300, 100}, 5, 6, true, 30};
  draw_vehicle_grid(f.ctx, grid, 30);
  const ui::HitTable table{grid.hit_entry(), ui::HitEntry{}};
  const ui::HitTable* tables[] = {&table};
  ui::InputRouter& input = f.screen.desktop.input();
  for (int index = 0; index < 30; ++index) {
    const render::Rect c = grid.cell(index);
    input.set_position({c.x + c.w / 2, c.y + c.h / 2});
    input.mouse_button(ui::Button::left, true);
    // The button goes down before the poll and up after it, so the next round starts from a
    // released button and again yields a press.
    const ui::PollResult r = f.screen.desktop.poll({.report_on_press = true, .tables = tables});
    input.mouse_button(ui::Button::left, false);
    EXPECT_EQ(r.code, 306 + index) << index;
    EXPECT_EQ(grid.slot_of(r.code), grid.slot_at(index)) << index;
  }
}

TEST(VehicleGrid, IndexOfSlot) {
  const VehicleGrid trains{{0, 0}, 10, 3, false, 20};
  const VehicleGrid buses20{{0, 0}, 5, 6, true, 20};
  const VehicleGrid buses30{{0, 0}, 5, 6, true, 30};
  struct Case {
    const VehicleGrid* grid;
    int slot;
    int index;
  };
  // Trains map slot n to index n. Buses subtract 30 up to slot 49 and 32 from slot 52 on, so 61
  // becomes 29. Slots 50 and 51 have no cell, 52 has none while there are 20 buses, and a slot of
  // the other class gives -1.
  for (const Case c : {Case{&trains, 0, 0}, {&trains, 29, 29}, {&trains, 30, -1}, {&trains, -1, -1},
                       {&buses20, 30, 0}, {&buses20, 49, 19}, {&buses20, 50, -1}, {&buses20, 51, -1},
                       {&buses20, 52, -1}, {&buses30, 52, 20}, {&buses30, 61, 29}, {&buses30, 62, -1},
                       {&buses30, 5, -1}}) {
    EXPECT_EQ(c.grid->index_of(c.slot), c.index) << c.slot;
  }
}

TEST(VehicleGrid, BusSlotsFollowTheTweak) {
  EXPECT_EQ(bus_slots(nullptr), 20);
  sim::transport::Network net;
  EXPECT_EQ(bus_slots(&net), 20);
  net.rules.tweak.more_buses = true;
  EXPECT_EQ(bus_slots(&net), 30);
}

TEST(VehicleGridDrawing, NumbersColoursAndMarks) {
  Fixture f;
  sim::transport::Network net;
  // Slot 0 is bought and on the map, slot 1 is bought only, and slot 12 is on the map and marked
  // through the draw call's last argument. This separates the digit colour, which follows the
  // on-map flag, from the bar, which follows the model.
  net.vehicles[0].model = 5;
  net.vehicles[0].flags = Vehicle::kOnMap;
  net.vehicles[1].model = 44;  // bought, not on the map
  net.vehicles[12].flags = Vehicle::kOnMap;
  f.ctx.net = &net;
  f.ctx.texts = loaded_texts();
  // Ten columns by four rows make 40 cells for 30 train slots, so cell 30 is the first one without
  // a slot.
  const VehicleGrid grid{{20, 40}, 10, 4, false, 20};
  draw_vehicle_grid(f.ctx, grid, 12);
  struct Digit {
    int index;
    int dx;
  };
  // The top-left pixel of each fixture glyph is set: digits at x + 6, or x + 1 and x + 9 / x + 10.
  for (const Digit d : {Digit{2, 6}, {8, 6}, {9, 1}, {9, 9}, {10, 1}, {10, 10}, {11, 9}, {18, 9}, {19, 1}, {19, 10},
                        {29, 10}}) {
    const render::Rect c = grid.cell(d.index);
    EXPECT_EQ(f.px(c.x + d.dx, c.y + 3), 15) << d.index << " +" << d.dx;
  }
  EXPECT_EQ(f.px(grid.cell(10).x + 9, grid.cell(10).y + 3), 11);  // 11: units at 10, not 9
  const render::Rect first = grid.cell(0);
  EXPECT_EQ(f.px(first.x + 6, first.y + 3), 187);  // on the map
  EXPECT_EQ(f.px(first.x, first.y + 12), 105);     // model 5's colour bar
  EXPECT_EQ(f.px(first.x + 18, first.y + 14), 105);
  EXPECT_EQ(f.px(first.x, first.y + 11), 11);
  EXPECT_EQ(f.px(grid.cell(1).x + 6, grid.cell(1).y + 3), 15);
  EXPECT_EQ(f.px(grid.cell(1).x, grid.cell(1).y + 12), 144);
  EXPECT_EQ(f.px(grid.cell(2).x, grid.cell(2).y + 12), 11);  // empty slot: no bar
  const render::Rect none = grid.cell(30);
  EXPECT_EQ(f.px(none.x + 6, none.y + 3), 13);  // a minus where no slot is
  const render::Rect marked = grid.cell(12);
  EXPECT_EQ(f.px(marked.x, marked.y), 203);
  EXPECT_EQ(f.px(marked.x + 1, marked.y + 3), 191);
  // Title strip and outline; the title text from the vehicle texts at x + 10c - 42.
  EXPECT_EQ(f.px(20, 40), 11);
  EXPECT_EQ(f.px(20 + 198, 59), 11);
  EXPECT_EQ(f.px(21, 41), 191);
  EXPECT_EQ(f.px(20 + 100 - 42, 44), 187);
}

TEST(VehicleGridDrawing, WithoutNetworkOrTextsOwnTitleAndNoBars) {
  Fixture f;
  const VehicleGrid grid{{20, 40}, 5, 4, true, 20};
  draw_vehicle_grid(f.ctx, grid, -1);
  const std::int32_t x = 20 + ui::FmtRenderer::centred_text_offset(99, 5);  // "BUSES"
  EXPECT_EQ(f.px(x, 44), 187);
  EXPECT_EQ(f.px(x - 1, 44), 191);
  const render::Rect c = grid.cell(0);
  EXPECT_EQ(f.px(c.x + 6, c.y + 3), 15);
  EXPECT_EQ(f.px(c.x, c.y + 12), 11);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(f.px(grid.cell(i).x, grid.cell(i).y), 11) << i;  // nothing marked
}

TEST(VehicleFields, RightAlignedCells) {
  Fixture f;
  const std::int32_t y = 100;
  draw_field(f.ctx, "AB", 200, y, 4, 15);
  // Cells at 176, 184, 192, 200: two blanks, then the letters with their top-left bit in 0.
  EXPECT_EQ(f.px(176, y), 15);
  EXPECT_EQ(f.px(184, y + 13), 15);
  EXPECT_EQ(f.px(192, y), 0);
  EXPECT_EQ(f.px(200, y), 0);
  EXPECT_EQ(f.px(176, y + 14), fresh(176, y + 14));  // 14 rows only
  // Six letters ending at 400 start at 400 - 5 * 8 = 360 although the field asks for three cells.
  // The cell at 352 is the first one left of the text.
  draw_field(f.ctx, "ABCDEF", 400, y, 3, 15);  // longer: the whole text, the last byte at x
  EXPECT_EQ(f.px(360, y), 0);
  EXPECT_EQ(f.px(400, y), 0);
  EXPECT_EQ(f.px(352, y), fresh(352, y));
  draw_field(f.ctx, "", 200, y, 4, 12);  // blanks the field
  for (const std::int32_t x : {176, 192, 207}) EXPECT_EQ(f.px(x, y), 12) << x;
  // With the last argument true the field is blanked and the number left out; with false, 42 takes
  // the last two of the four cells.
  draw_count(f.ctx, 42, 200, y, 4, true);
  for (const std::int32_t x : {176, 192, 207}) EXPECT_EQ(f.px(x, y), 15) << x;
  draw_count(f.ctx, 42, 200, y, 4, false);
  EXPECT_EQ(f.px(184, y), 15);
  EXPECT_EQ(f.px(192, y), 0);
  EXPECT_EQ(f.px(200, y), 0);
}

TEST(VehicleFields, MarkBoxSwapsOnlyItsColours) {
  Fixture f;
  const auto pixels = f.screen.fb.pixels();
  const auto put = [&](std::int32_t x, std::int32_t y, std::uint8_t v) { pixels[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)] = v; };
  put(10, 10, 11);
  put(11, 10, 187);
  put(12, 10, 5);
  put(13, 10, 11);  // outside the box
  const auto before = f.screen.pixels();
  mark_box(f.ctx, {10, 10, 3, 1}, false);  // nothing marked: nothing changes
  EXPECT_EQ(f.screen.pixels(), before);
  // Marking is a direction, not a toggle, so a second call changes nothing. 11 becomes 203 and 187
  // becomes 191, 5 has no partner and stays, and unmarking maps the two colours back.
  mark_box(f.ctx, {10, 10, 3, 1}, true);
  const auto once = f.screen.pixels();
  mark_box(f.ctx, {10, 10, 3, 1}, true);
  EXPECT_EQ(f.screen.pixels(), once);
  EXPECT_EQ((std::vector<int>{f.px(10, 10), f.px(11, 10), f.px(12, 10), f.px(13, 10)}),
            (std::vector<int>{203, 191, 5, 11}));
  mark_box(f.ctx, {10, 10, 3, 1}, false);
  EXPECT_EQ(f.screen.pixels(), before);
  mark_box(f.ctx, {630, 470, 50, 50}, true);  // cut to the frame buffer
}

TEST(VehicleFields, MarkBoxOverRandomBoxes) {
  std::mt19937 rng(7);
  const std::uint8_t colours[] = {11, 187, 203, 191, 5, 0};
  for (int round = 0; round < 40; ++round) {
    Fixture f;
    const auto pixels = f.screen.fb.pixels();
    for (auto& p : pixels) p = colours[rng() % 6];
    // Origins run from -30 to 669 and from -20 to 499, and sizes start at 0, so a box can hang
    // over an edge, miss the screen or be empty. The casts come before the subtraction because
    // rng() is unsigned and could not go below zero.
    const render::Rect box{static_cast<std::int32_t>(rng() % 700) - 30, static_cast<std::int32_t>(rng() % 520) - 20,
                           static_cast<std::int32_t>(rng() % 80), static_cast<std::int32_t>(rng() % 60)};
    mark_box(f.ctx, box, true);
    const auto once = f.screen.pixels();
    mark_box(f.ctx, box, true);
    EXPECT_EQ(f.screen.pixels(), once) << round;
    // A box without marked colours does not change when unmarked.
    for (auto& p : pixels) {
      // The random fill contains 203 and 191 as well, and unmarking would turn them into 11 and
      // 187 even where no mark had put them.
      if (p == 203 || p == 191) p = 5;
    }
    const auto plain = f.screen.pixels();
    mark_box(f.ctx, box, false);
    EXPECT_EQ(f.screen.pixels(), plain) << round;
  }
}

TEST(VehicleTextsOfRecords, NamesUpToTheirEnd) {
  // The array holds 18 bytes, A to R. A name that fills it has no terminating zero, so the array's
  // length has to end the text.
  Vehicle v;
  for (std::size_t i = 0; i < v.name.size(); ++i) v.name[i] = static_cast<std::uint8_t>('A' + i);
  EXPECT_EQ(vehicle_name(v), "ABCDEFGHIJKLMNOPQR");
  v.name[3] = 0;
  EXPECT_EQ(vehicle_name(v), "ABC");

  // A stop's name is bytes 16 to 31 of its record, with trailing blanks dropped. The unwritten
  // record 2 and index 3, one past the table, both give an empty text, and a 20-byte record yields
  // the four name bytes it has room for.
  sim::transport::StopTable table(3, 40);
  const std::string padded = "WEST            ";
  for (std::size_t i = 0; i < 16; ++i) table.set_byte(0, 16 + i, static_cast<std::uint8_t>(padded[i]));
  for (std::size_t i = 0; i < 16; ++i) table.set_byte(1, 16 + i, static_cast<std::uint8_t>('a' + i));
  table.set_byte(1, 32, 'Z');  // past the name
  EXPECT_EQ(stop_name(table, 0), "WEST");
  EXPECT_EQ(stop_name(table, 1), "abcdefghijklmnop");
  EXPECT_EQ(stop_name(table, 2), "");
  EXPECT_EQ(stop_name(table, 3), "");
  sim::transport::StopTable narrow(1, 20);
  for (std::size_t i = 16; i < 20; ++i) narrow.set_byte(0, i, 'N');
  EXPECT_EQ(stop_name(narrow, 0), "NNNN");
}

TEST(VehicleTextsOfRecords, UiTextFollowsTheWindowLanguage) {
  Fixture f;
  f.ctx.lang = Language::de;
  // The two UTF-8 bytes C3 9C become the single byte 0x68, and English text is put in upper case.
  // The hex escapes end at the G, which is no hex digit.
  EXPECT_EQ(ui_text(f.ctx, 5, "Z\xC3\x9CGE", "TRAINS"), "Z\x68GE");
  f.ctx.lang = Language::en;
  EXPECT_EQ(ui_text(f.ctx, 5, "Z\xC3\x9CGE", "trains"), "TRAINS");
}

// Draws the reference text with plain cells on a second screen and compares one row of cells.
bool same_cells(const Fixture& a, std::string_view text, std::int32_t x, std::int32_t y, std::uint8_t background) {
  // Blank pixels are compared too, so the background must match the one under test, and a caller
  // that expects padding passes the blanks as part of the text. An empty text compares nothing and
  // returns true.
  Fixture b;
  draw_cells(b.ctx, text, x, y, background, 0);
  for (std::int32_t yy = y; yy < y + 14; ++yy) {
    for (std::int32_t xx = x; xx < x + 8 * static_cast<std::int32_t>(text.size()); ++xx) {
      if (a.px(xx, yy) != b.px(xx, yy)) return false;
    }
  }
  return true;
}

TEST(VehicleInfo, EconomyPageScalesTheLoadByKind) {
  // A load of 7 is shown as 7 * 10 = 70 for model 5 and as 7 * 2 = 14 for model 35, and the label
  // changes from L3 to L4 with it.
  for (const auto& [model, shown] : {std::pair{5, "    70"}, {35, "    14"}}) {
    Fixture f;
    f.ctx.texts = loaded_texts();
    Vehicle v;
    v.model = static_cast<std::uint8_t>(model);
    v.load = 7;
    v.cost_today = 0xFFFF;  // -1
    draw_vehicle_values(f.ctx, &v, 1, 100, 200, 12, true);
    EXPECT_TRUE(same_cells(f, shown, 149, 219, 12)) << model;
    EXPECT_TRUE(same_cells(f, model == 35 ? "L4" : "L3", 100, 200, 12)) << model;
    EXPECT_TRUE(same_cells(f, "L5", 100, 238, 12));
    EXPECT_TRUE(same_cells(f, padded(ui::number_cells(-1, 6, ui::number_format::grey_signed), 6), 149, 238, 12));
  }
}

TEST(VehicleInfo, IdentityPageWithAndWithoutVehicle) {
  Fixture f;
  f.ctx.texts = loaded_texts();
  Vehicle v;
  v.model = 60;  // clamped to 52
  v.speed_delay = 9;
  v.state = sim::transport::VehicleState::blocked;
  // The last argument is the y of the economy page, and -1 leaves that page out. The identity rows
  // lie 19 pixels apart: 146, 165 and 184.
  draw_vehicle_info(f.ctx, &v, 100, 146, -1);
  EXPECT_TRUE(same_cells(f, "L0", 100, 146, 15));
  EXPECT_TRUE(same_cells(f, "M52", 141, 146, 15));
  EXPECT_TRUE(same_cells(f, "V2", 149, 165, 15));
  EXPECT_TRUE(same_cells(f, "S6", 141, 184, 15));
  EXPECT_EQ(f.px(100, 254), fresh(100, 254));  // no economy page

  Fixture g;
  g.ctx.texts = loaded_texts();
  // Without a vehicle the model and state fields show entry 0 of their tables and the number
  // fields a dash, so no field is skipped.
  draw_vehicle_info(g.ctx, nullptr, 100, 146, 254);
  EXPECT_TRUE(same_cells(g, "M0", 141, 146, 15));
  EXPECT_TRUE(same_cells(g, "     -", 149, 165, 15));
  EXPECT_TRUE(same_cells(g, "S0", 141, 184, 15));
  EXPECT_TRUE(same_cells(g, "L3", 100, 254, 15));
  EXPECT_TRUE(same_cells(g, "     -", 149, 273, 15));

  Fixture h;  // texts not loaded
  const auto before = h.screen.pixels();
  // One call that asks for both pages is expected to log the line twice and to change no pixel,
  // not even to blank the fields.
  const test::AppLogLevel level("debug");
  const testing::LogCapture log;
  draw_vehicle_info(h.ctx, &v, 100, 146, 254);
  EXPECT_EQ(h.screen.pixels(), before);
  EXPECT_EQ(log.count("vehicle info: the executable's texts are not loaded; nothing drawn"), 2U);
}

// A shorter text drawn over a longer one of the same field leaves none of the longer one's
// letters ("LAGE FAEHRTFT"): every field is as wide as the longest text of its table (up to the
// frame's edge), the rest of it blank.
TEST(VehicleInfo, ShorterTextsClearTheLongerOnesBefore) {
  Fixture f;
  f.ctx.texts = loaded_texts();
  f.ctx.texts.state_name[1] = "GEKAUFT";
  f.ctx.texts.state_name[2] = "FAEHRT";
  f.ctx.texts.model_name[3] = "LANGZUG";
  f.ctx.texts.label[3] = "PERSON.";
  f.ctx.texts.label[4] = "LAST";
  Vehicle v;
  v.model = 3;
  v.state = static_cast<sim::transport::VehicleState>(1);
  draw_vehicle_values(f.ctx, &v, 0, 100, 146, 15, true);
  draw_vehicle_values(f.ctx, &v, 1, 100, 254, 15, true);
  // The second round is drawn over the first with nothing cleared in between. LANGZUG and GEKAUFT
  // have seven letters, so M35 and FAEHRT need blanks up to seven cells, which end at 141 + 7 * 8
  // = 197, one past the frame's last column.
  v.model = 35;
  v.state = static_cast<sim::transport::VehicleState>(2);
  v.speed_delay = 1;
  draw_vehicle_values(f.ctx, &v, 0, 100, 146, 15, true);
  draw_vehicle_values(f.ctx, &v, 1, 100, 254, 15, true);
  EXPECT_TRUE(same_cells(f, "M35    ", 141, 146, 15));
  EXPECT_TRUE(same_cells(f, "V1    ", 149, 165, 15));  // as wide as the dash without a vehicle
  EXPECT_TRUE(same_cells(f, "FAEHRT ", 141, 184, 15));
  EXPECT_TRUE(same_cells(f, "LAST   ", 100, 254, 15));
  // The fields end at the frame: nothing right of x + 96 on the name rows.
  EXPECT_EQ(f.px(197, 150), fresh(197, 150));
}

TEST(VehicleInfo, LoadBoxNamesTheKind) {
  // The models sit at the ends of the ranges: 1 to 30 give K2, 33 to 42 K3 and 43 to 52 K4, with
  // 31 alone giving K5. The 0 stands for a null vehicle, which shares K6 with the out-of-range 53.
  for (const auto& [model, title] : {std::pair{0, "K6"}, {1, "K2"}, {30, "K2"}, {31, "K5"}, {33, "K3"}, {42, "K3"},
                                      {43, "K4"}, {52, "K4"}, {53, "K6"}}) {
    Fixture f;
    f.ctx.texts = loaded_texts();
    Vehicle v;
    v.model = static_cast<std::uint8_t>(model);
    draw_load_box(f.ctx, model == 0 ? nullptr : &v, {300, 100});
    EXPECT_EQ(f.px(380, 117), 191);
    Fixture g;
    ui::Canvas& canvas = g.screen.desktop.canvas();
    canvas.box(300, 102, 380, 117, 191);
    ui::draw_text16(canvas, g.screen.kit.fonts.asc16l, title, 300, 104, 11, false);
    for (std::int32_t y = 102; y <= 117; ++y) {
      for (std::int32_t x = 300; x <= 380; ++x) ASSERT_EQ(f.px(x, y), g.px(x, y)) << model << " " << x << "," << y;
    }
  }
}

TEST(VehicleInfo, FramesFromPictureRecords) {
  Fixture f;
  ui::fixtures::FmtText t = ui::fixtures::default_fmt_text();
  // A P record holds an offset inside the window and a frame kind, so (10, 20) in a window placed
  // at (100, 50) is drawn at (110, 70).
  t.window(25, 300, 200).record('P', {10, 20, 6}).record('P', {120, 20, 7}).record('P', {10, 100, 9});
  f.screen.kit.fmt = t.read();
  draw_info_frames(f.ctx, 25, {100, 50});
  // Kind 6 at (110, 70): rows 89, 108 and 127 from x 111 to 207.
  for (const std::int32_t y : {89, 108, 127}) {
    EXPECT_EQ(f.px(111, y), 11);
    EXPECT_EQ(f.px(207, y), 11);
    EXPECT_EQ(f.px(110, y), fresh(110, y));
    EXPECT_EQ(f.px(208, y), fresh(208, y));
  }
  // Kind 7 at (220, 70): the step down at x 266.
  EXPECT_EQ(f.px(221, 89), 11);
  EXPECT_EQ(f.px(266, 100), 11);
  EXPECT_EQ(f.px(317, 108), 11);
  EXPECT_EQ(f.px(221, 108), fresh(221, 108));
  EXPECT_EQ(f.px(266, 160), 11);

  const testing::LogCapture log;
  draw_info_frames(f.ctx, 99, {0, 0});
  EXPECT_EQ(log.count("vehicle window 99: P records not read ("), 1U);
}

TEST(VehicleMemory, ResetRestoresTheStartValues) {
  // The values differ from the start values throughout, so a member that the reset left out would
  // show.
  selections() = VehicleSelections{7, 40, 8, 41, 9, 44, 5, true, true, {}};
  selections().reverse_marks.fill(true);
  schedule_selection() = ScheduleSelection{3, 33, 4, 5, 6, 7, 3, 4, true};
  reset_vehicle_ui_memory();
  const VehicleSelections& s = selections();
  EXPECT_EQ((std::vector<int>{s.place_train, s.place_bus, s.buy_slot, s.buy_bus_slot, s.buy_model, s.buy_bus_model,
                              s.buy_cars, s.sell_mode, s.bus_sell_mode}),
            (std::vector<int>{0, 30, 0, 30, 1, 43, 2, 0, 0}));
  EXPECT_EQ(std::count(s.reverse_marks.begin(), s.reverse_marks.end(), true), 0);
  const ScheduleSelection& q = schedule_selection();
  // The list is 64 bits wide because extend is 0xFFFFFFFF, which an int cannot hold, and stands
  // beside a target_slot of -1.
  EXPECT_EQ((std::vector<std::int64_t>{q.slot, q.bus_slot, q.first_row, q.row, q.edit, q.edit_row, q.extend,
                                       q.target_slot, q.changed}),
            (std::vector<std::int64_t>{0, 30, 0, 0, 1, 0, 0xFFFFFFFF, -1, 0}));
  EXPECT_EQ(selections().buy_model, 1);
  EXPECT_EQ(selections().buy_bus_model, 43);
  EXPECT_EQ(selections().place_bus, 30);
  EXPECT_FALSE(selections().reverse_marks[61]);
  EXPECT_EQ(schedule_selection().extend, 0xFFFFFFFFu);
  EXPECT_EQ(schedule_selection().target_slot, -1);
  EXPECT_EQ(schedule_selection().edit, 1);
  EXPECT_EQ(schedule_selection().bus_slot, 30);
}

}  // namespace
}  // namespace vlk::app::tools

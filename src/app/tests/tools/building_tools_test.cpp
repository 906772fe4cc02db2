/*
 * Drives the building tool windows as a player would: a window is made from its tool row, opened
 * on a context, then sent button events, polls and clicks. Results are read back from four places:
 * the commands the context recorded as checked, issued or previewed, the pixels on the screen, the
 * log, and building_choices(). The choices live outside the windows, so a test that sets them
 * affects windows opened later until they are reset. Tool numbers are the row's event less 256,
 * and a tool's slot in the variants array is its number less 10.
 */
#include <vlk/app/tools/building_tools.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/sim/city/buildings.hpp>
#include <vlk/sim/city/footprints.hpp>
#include <vlk/sim/city/land_tool.hpp>
#include <vlk/sim/city/trading.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/texts/texts.hpp>
#include <vlk/ui/canvas.hpp>

#include "tool_rig.hpp"

namespace vlk::app::tools {
namespace {

using render::Point;
using sim::cmd::Command;
using sim::cmd::Reason;

TEST(BuildingToolFactory, RoutesEachToolRowToItsTool) {
  for (std::uint16_t e = 256; e <= 283; ++e) {
    const WindowEntry row = row_of(e);
    const std::unique_ptr<GameWindow> w = factory::building_tools(row);
    ASSERT_NE(w, nullptr) << e;
    const auto* tool = dynamic_cast<const MapToolWindow*>(w.get());
    // Tools 10 to 18, 22 and 23 can build over. Tools 19 and 27 (events 275 and 283) share the
    // same window class but must refuse it, hence the separate test below.
    const bool building = (e >= 266 && e <= 274) || e == 278 || e == 279;
    if (building || e == 275 || e == 283) {
      ASSERT_NE(tool, nullptr) << e;
      EXPECT_EQ(tool->tool(), e - 256);
      EXPECT_EQ(tool->supports_build_over(), building) << e;
      EXPECT_EQ(tool->ctrl_switches_mode(), true) << e;
      EXPECT_NE(dynamic_cast<const BuildToolWindow*>(w.get()), nullptr) << e;
    } else {
      EXPECT_EQ(tool, nullptr) << e;  // a stub window
    }
  }
  test::Screen screen;
  ToolContext ctx(&screen.desktop);
  EXPECT_EQ(make_tool(283)->window_size(ctx), (render::Size{112, 62}));
}

TEST(BuildingTool, FactoryIconsHotelCycleAndButtonMarks) {
  BuildRig rig;
  const auto factory = make_tool(266);
  ASSERT_EQ(factory->open(rig.ctx), Step::keep);
  EXPECT_EQ(factory->price_y(), kBuildingPriceY);
  const ui::HitTable& hits = factory->hit_tables().front();
  // Samples one pixel in from the top left corner of a button's hit box. Colour 203 means marked
  // and 11 unmarked; box 0 is the build button and boxes 2 and 3 are the first two variants.
  const auto inside = [&](std::size_t i) { return Point{hits[i].x1 + 1, hits[i].y1 + 1}; };
  EXPECT_EQ(rig.screen.fb.at(inside(0)), 203);  // build mode is marked
  EXPECT_EQ(rig.screen.fb.at(inside(2)), 203);  // variant 0
  // Variant buttons send 1002 plus the variant, so 1004 asks for variant 2. That is past the
  // factory's last variant, 1, and the choice stays 0.
  factory->on_event(rig.ctx, 1004);             // the factory has two variants
  EXPECT_EQ(building_choices().variants[0], 0);
  factory->on_event(rig.ctx, 1003);
  EXPECT_EQ(building_choices().variants[0], 1);
  EXPECT_EQ(rig.screen.fb.at(inside(2)), 11);
  EXPECT_EQ(rig.screen.fb.at(inside(3)), 203);
  ASSERT_FALSE(rig.ctx.checked.empty());
  // Choosing a variant must run a new check, so the latest checked command already carries variant
  // 1.
  EXPECT_EQ(std::get<sim::cmd::BuildingPlace>(rig.ctx.checked.back()).variant, 1);
  factory->close(rig.ctx);

  const auto hotel = make_tool(268);
  ASSERT_EQ(hotel->open(rig.ctx), Step::keep);
  // The hotel's variants run from 0 to 8 and cycling wraps at both ends: one back from 0 gives 8,
  // one forward from 8 gives 0.
  EXPECT_TRUE(hotel->cycle_variant(rig.ctx, -1));
  EXPECT_EQ(building_choices().variants[2], 8);
  EXPECT_TRUE(hotel->cycle_variant(rig.ctx, 1));
  EXPECT_EQ(building_choices().variants[2], 0);
  hotel->close(rig.ctx);
  const auto airport = make_tool(278);
  ASSERT_EQ(airport->open(rig.ctx), Step::keep);
  EXPECT_FALSE(airport->cycle_variant(rig.ctx, 1));
  // The count is taken before the event, so an ignored button shows as no further check.
  const std::size_t checks = rig.ctx.checked.size();
  airport->on_event(rig.ctx, 1002);  // no variants: ignored
  EXPECT_EQ(rig.ctx.checked.size(), checks);
}

// The office storey display of a row: the storey mark, then the number right-aligned in two cells
// ending at x 104, drawn on a fresh frame buffer at the same place.
std::vector<std::uint8_t> storey_cells(const formats::BitmapFont& font, std::int32_t value, std::int32_t y) {
  render::Framebuffer8 fb({640, 480}, 0);
  ui::Canvas canvas(fb);
  const std::string text = std::to_string(value);
  canvas.glyph_inverse(font, 0x60, 112, y, 11, 14, 187);
  for (std::int32_t i = 0; i < 2; ++i) {
    const auto n = static_cast<std::int32_t>(text.size());
    // Digits are taken from the right. For 12 the first pass puts 2 at x 104 and the second puts 1
    // at x 96; for 4 the second pass draws a blank, which also clears the left cell.
    const char ch = i < n ? text[static_cast<std::size_t>(n - 1 - i)] : ' ';
    canvas.glyph_inverse(font, static_cast<std::uint8_t>(ch), 104 - 8 * i, y, 11, 14, 187);
  }
  std::vector<std::uint8_t> out;
  // The cut is 24 by 14 pixels: two digit cells and the mark. screen_cells must read the same area
  // in the same order, as the two vectors are compared directly.
  for (std::int32_t yy = y; yy < y + 14; ++yy)
    for (std::int32_t x = 96; x < 120; ++x) out.push_back(fb.at({x, yy}));
  return out;
}

std::vector<std::uint8_t> screen_cells(const test::Screen& screen, std::int32_t y) {
  std::vector<std::uint8_t> out;
  for (std::int32_t yy = y; yy < y + 14; ++yy)
    for (std::int32_t x = 96; x < 120; ++x) out.push_back(screen.fb.at({x, yy}));
  return out;
}

TEST(BuildingTool, OfficeStoreysStepToTheRowsLimitAndShowFourFloorsEach) {
  BuildRig rig;
  rig.city_tables().tables.set_u8(528, 3);   // group 0, row 0: at most 3 storeys
  rig.city_tables().tables.set_u16(4066, 1);  // and 1 to start with
  const formats::BitmapFont& font = rig.screen.kit.fonts.asc16l;
  const auto office = make_tool(274);
  ASSERT_EQ(office->open(rig.ctx), Step::keep);
  EXPECT_EQ(office->price_y(), kOfficePriceY);
  EXPECT_EQ(screen_cells(rig.screen, 137), storey_cells(font, 12, 137));
  std::vector<std::int32_t> shown;
  for (int press = 0; press < 4; ++press) {
    for (const std::int32_t v : {4, 8, 12}) {
      // The display is read before each press. A value that matches none of the three adds
      // nothing, so a wrong display makes the list too short and the comparison below fails.
      if (screen_cells(rig.screen, 119) == storey_cells(font, v, 119)) shown.push_back(v);
    }
    office->on_event(rig.ctx, 1007);
  }
  // The storeys go 1, 2, 3 and wrap to 1 at the limit, which reads as 4, 8, 12, 4 floors. The
  // fourth press then leaves 2 storeys, the value expected next.
  EXPECT_EQ(shown, (std::vector<std::int32_t>{4, 8, 12, 4}));
  EXPECT_EQ(office_storeys(&rig.city(), 0, 0), 2);
  // The command carries the storeys of the chosen row, in the chosen group.
  const auto& place = std::get<sim::cmd::BuildingPlace>(rig.ctx.checked.back());
  // This reference points into the list of checked commands, so it is read before the next event
  // adds to that list.
  EXPECT_EQ(place.tool, 18);
  EXPECT_EQ(place.storeys, 2);
  office->on_event(rig.ctx, 1014);
  office->on_event(rig.ctx, 1004);
  EXPECT_EQ(building_choices().tower_group, 2);
  EXPECT_EQ(building_choices().variants[8], 2);
  const auto& other = std::get<sim::cmd::BuildingPlace>(rig.ctx.checked.back());
  EXPECT_EQ(other.group, 2);
  EXPECT_EQ(other.variant, 2);
  // A group takes 10 bytes, five rows of two bytes each. Group 2, row 2 is therefore at 4066 + 20
  // + 4 = 4090, and an entry of 0 counts as one storey.
  const std::int32_t table = rig.city().tables.u16(4066 + 10 * 2 + 2 * 2);
  EXPECT_EQ(other.storeys, table == 0 ? 1 : table);
  EXPECT_TRUE(office->cycle_variant(rig.ctx, -1));
  EXPECT_EQ(building_choices().variants[8], 1);
}

TEST(BuildingTool, OfficeWithoutACityCountsOneStoreyAndOnlyChoosesTheRow) {
  test::Screen screen;
  screen.kit.fmt = tool_fmt();
  ToolContext ctx(&screen.desktop);
  // The choices outlive a window, so they are cleared before this test and again at its end.
  reset_building_tool_memory();
  screen.desktop.input().set_position({400, 300});
  const auto office = make_tool(274);
  ASSERT_EQ(office->open(ctx), Step::keep);
  // The storey buttons send 1007 plus the row, so this is row 2. With no city there is no table to
  // step through, and the press only selects the row.
  office->on_event(ctx, 1009);
  EXPECT_EQ(building_choices().variants[8], 2);
  EXPECT_EQ(office_storeys(nullptr, 0, 2), 1);
  EXPECT_EQ(office_storey_limit(nullptr, 0, 2), 0);
  // A one-cell outline, and the dash: nothing answers the check.
  EXPECT_FALSE(office->outline().empty());
  reset_building_tool_memory();
}

TEST(BuildingTool, PressesPlaceRemoveReserveAndReplaceThroughTheGame) {
  BuildRig rig;
  const auto hotel = make_tool(268);
  ASSERT_EQ(hotel->open(rig.ctx), Step::keep);
  // The expected cell is worked out before the click, because the click changes the city it is
  // computed from.
  const sim::transport::Cell at = sim::city::tool_cursor(rig.city(), 12, 0, false, 40, 40, 3);
  rig.click(*hotel);
  ASSERT_EQ(rig.ctx.issued.size(), 1u);
  EXPECT_EQ(rig.ctx.issued[0], (Command{sim::cmd::BuildingPlace{12, 0, 0, 0, at.x, at.y, 3}}));
  const std::int64_t cash = rig.ctx.game->sim.state().cash;
  EXPECT_LT(cash, sim::fixtures::BuildingSite::kCash);
  const sim::cmd::DemolishPlan built =
      hotel->removal_plan(rig.ctx, {at.x, at.y}, sim::cmd::DemolishScope::own_buildings);
  EXPECT_TRUE(built.own);
  EXPECT_EQ(built.tool, 12);
  hotel->close(rig.ctx);

  // On a free cell: the remove key removes, Alt reserves and Shift builds over.
  const ScreenCell free{46, 40};
  rig.point_at(free);
  // The fourth argument is true for removing and false for placing. The two cursors are computed
  // separately, since they need not land on the same cell.
  const sim::transport::Cell there = sim::city::tool_cursor(rig.city(), 12, 0, true, free.x, free.ys, 3);
  ASSERT_EQ(hotel->open(rig.ctx), Step::keep);
  rig.ctx.remove_key = true;
  // The window takes up the remove key when it is polled, so each change of the key is followed by
  // a poll before the click.
  hotel->on_poll(rig.ctx);
  rig.click(*hotel);
  EXPECT_EQ(rig.ctx.issued.back(), (Command{sim::cmd::BuildingRemove{12, 0, 0, there.x, there.y, 3}}));
  rig.ctx.remove_key = false;
  hotel->on_poll(rig.ctx);
  const sim::transport::Cell placed = sim::city::tool_cursor(rig.city(), 12, 0, false, free.x, free.ys, 3);
  rig.ctx.reserve = true;
  rig.click(*hotel);
  EXPECT_EQ(rig.ctx.issued.back(), (Command{sim::cmd::BuildingReserve{12, 0, 0, 0, placed.x, placed.y, 3}}));
  // Cleared before build_over is set, so that the next click carries one modifier only.
  rig.ctx.reserve = false;
  rig.ctx.build_over = true;
  rig.click(*hotel);
  EXPECT_EQ(rig.ctx.issued.back(), (Command{sim::cmd::BuildingReplace{12, 0, 0, 0, placed.x, placed.y, 3}}));
  EXPECT_EQ(rig.ctx.issued.size(), 4u);
}

TEST(BuildingTool, FootprintWithoutRowsStillShowsPriceAndGhost) {
  BuildRig rig;
  // The first footprint building past the one-cell ids.
  std::int32_t tool = -1;
  std::int32_t variant = 0;
  sim::city::BuildingKind kind;
  // Both loop conditions test tool, so the search ends at the first match. The assertion after it
  // fails if the city has no such building.
  for (std::int32_t t = 10; t <= 17 && tool < 0; ++t) {
    for (std::int32_t v = 0; v < building_variant_count(t) && tool < 0; ++v) {
      const sim::city::BuildingKind k = sim::city::building_kind(rig.city(), t, v, 0);
      if (k.cls == sim::city::BuildingClass::footprint && k.id > 167) {
        tool = t;
        variant = v;
        kind = k;
      }
    }
  }
  ASSERT_GE(tool, 10);
  ToolChoices choices;
  choices.variants[static_cast<std::size_t>(tool - 10)] = variant;
  set_building_choices(choices);
  rig.ctx.ghosts = true;
  rig.ctx.picture = canned_preview({300, 150, 30, 20}, 120);
  const auto w = make_tool(static_cast<std::uint16_t>(256 + tool));
  ASSERT_EQ(w->open(rig.ctx), Step::keep);
  const std::vector<Point> outline = w->outline();
  EXPECT_FALSE(outline.empty());
  rig.city_tables().tables.set_u8(13932u + static_cast<unsigned>(kind.id), 0x30);  // three wide, no rows
  // Emptied so that the last entry read below can only come from the cursor update that follows.
  rig.ctx.previewed.clear();
  w->update_cursor(rig.ctx, w->cursor_cell());
  EXPECT_TRUE(w->outline().empty());
  ASSERT_FALSE(rig.ctx.previewed.empty());
  EXPECT_TRUE(std::holds_alternative<sim::cmd::BuildingPlace>(rig.ctx.previewed.back()));
  const sim::cmd::Result r = rig.ctx.check(rig.ctx.previewed.back());
  ASSERT_EQ(r.reason, Reason::none);
  EXPECT_TRUE(shows_as(rig.screen, [&] { w->show_price_or_dash(rig.ctx, r.amount); }));
}

TEST(BuildingTool, PriceBoxIsFoundOnceAndAWindowWithoutOneWarns) {
  BuildRig rig;
  WindowEntry row = row_of(266);
  // Only the layout id changes; the row still makes tool 10, now with a window that has no price
  // box.
  row.fmt_id = 50;
  const testing::LogCapture log;
  const std::unique_ptr<GameWindow> w = factory::building_tools(row);
  auto& tool = dynamic_cast<BuildToolWindow&>(*w);
  ASSERT_EQ(tool.open(rig.ctx), Step::keep);
  EXPECT_EQ(tool.price_y(), -1);
  EXPECT_GE(log.count("tool 10: window 50 has no price box"), 1u);
  const std::vector<std::uint8_t> before = rig.screen.pixels();
  tool.show_price_or_dash(rig.ctx, std::nullopt);
  EXPECT_EQ(rig.screen.pixels(), before);  // no box: nothing drawn
}

TEST(BuildingChoices, RoundTripAndOutOfRangeValuesBecomeZero) {
  reset_building_tool_memory();
  ToolChoices c;
  // Slots 0, 2 and 8 hold their highest valid values, 1, 8 and 4. Slot 9 belongs to no tool, so 0
  // is its only valid value.
  c.variants = {1, 3, 8, 5, 4, 7, 2, 8, 4, 0};
  c.tower_group = 2;
  set_building_choices(c);
  EXPECT_EQ(building_choices(), c);
  set_building_choices(building_choices());
  EXPECT_EQ(building_choices(), c);
  const testing::LogCapture log;
  ToolChoices bad = c;
  bad.variants[0] = 2;   // the factory has two variants
  bad.variants[2] = -1;  // negative
  bad.variants[8] = 5;   // five office rows
  bad.variants[9] = 1;   // no tool
  bad.tower_group = 3;
  set_building_choices(bad);
  // Each value is judged on its own: the bad ones become 0 and the other six variants are kept.
  // Slot 9 needs no line here because it is already 0 in c.
  ToolChoices want = c;
  want.variants[0] = 0;
  want.variants[2] = 0;
  want.variants[8] = 0;
  want.tower_group = 0;
  EXPECT_EQ(building_choices(), want);
  EXPECT_EQ(log.count("building tools: saved choice variant 2 = -1 out of range; 0 is used"), 1u);
  EXPECT_EQ(log.count("building tools: saved choice office group = 3 out of range; 0 is used"), 1u);
  // One warning for each rejected value: four variants and the office group.
  EXPECT_EQ(log.count("out of range; 0 is used"), 5u);
  reset_building_tool_memory();
  EXPECT_EQ(building_choices(), ToolChoices{});
}

}  // namespace
}  // namespace vlk::app::tools

/*
 * Checks how the editor reads a cell's ground and plans a change to it. Each test starts from a
 * blank map, writes stacks, stages, heights or track straight into the layers, and then asks for a
 * description, a plan of commands or a picked surface. Planning does not change the layers, so
 * several plans can be asked of the same cell and each is measured against what was painted.
 */
#include <gtest/gtest.h>

#include "editor_kit.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <vlk/editor/catalogue.hpp>
#include <vlk/editor/ground.hpp>
#include <vlk/editor/template.hpp>

namespace vlk::editor {
namespace {

using testkit::blank_map;
using testkit::ground_stack;

using sim::transport::MapLayers;



// ASSERT_TRUE needs a function that returns void, and on failure it leaves only this helper: the
// calling test carries on.
void paint(MapLayers& layers, int x, int y, const Stack& stack) { ASSERT_TRUE(set_cell_stack(layers, x, y, stack)); }

// The stage sits in the top two bits of the cell's MR word, and the mask keeps the other 14. Stage
// 2 on a word 0x0005 gives 0x8005. Callers must pass 0..3; nothing is clamped here, so a 4 would
// be cut off to stage 0.
void set_stage(MapLayers& layers, int x, int y, int stage) {
  std::uint16_t& word = layers.mr[MapLayers::index(x, y)];
  word = static_cast<std::uint16_t>((word & 0x3FFF) | (stage << 14));
}

TEST(EditorGround, DescribeCellByTopSprite) {
  // The pairs include the edges of ranges: 0x96 and 0xA7 are both towers while 0xA8 is a building
  // again, and 0x37 is a building between the slope 0x36 and the factory 0x38.
  const std::vector<std::pair<int, CellKind>> table = {
      {0x00, CellKind::open_land}, {0xB3, CellKind::field},       {0xB8, CellKind::forest},
      {0x01, CellKind::own_land},  {0xBD, CellKind::houses},      {0xBC, CellKind::apartments},
      {0x04, CellKind::other_ground}, {0x0A, CellKind::other_ground}, {0x0B, CellKind::factory_yard},
      {0x34, CellKind::water},     {0x35, CellKind::water},       {0x36, CellKind::slope},
      {0x38, CellKind::factory},   {0x3B, CellKind::factory},     {0x96, CellKind::tower},
      {0xA7, CellKind::tower},     {0x40, CellKind::building},    {0x02, CellKind::building},
      {0x37, CellKind::building},  {0xA8, CellKind::building}};
  for (const auto& [sprite, kind] : table) {
    MapLayers layers = blank_map();
    paint(layers, 7, 9, ground_stack(static_cast<std::uint8_t>(sprite)));
    const CellInfo info = describe_cell(layers, 7, 9);
    EXPECT_EQ(info.kind, kind) << sprite;
    EXPECT_EQ(info.sprite, sprite);
    EXPECT_EQ(info.top, 3);
    EXPECT_EQ(info.level, 3);
    EXPECT_TRUE(info.flat);
  }
  MapLayers layers = blank_map();
  // 0xFF means no sprite on a level. With all levels so, there is no top, which is reported as
  // level -1 and sprite 0xFF.
  Stack empty;
  empty.fill(0xFF);
  paint(layers, 7, 9, empty);
  const CellInfo info = describe_cell(layers, 7, 9);
  EXPECT_EQ(info.kind, CellKind::empty);
  EXPECT_EQ(info.top, -1);
  EXPECT_EQ(info.sprite, 0xFF);
  // A cell outside the map gives a default description instead of an error.
  EXPECT_EQ(describe_cell(layers, -1, 0), CellInfo{});
  EXPECT_EQ(cell_kind_name(CellKind::apartments), "apartment blocks");
  EXPECT_EQ(cell_kind_name(static_cast<CellKind>(14)), "?");
  EXPECT_EQ(surface_name(Surface::apartments), "apartment blocks");
}

TEST(EditorGround, DescribeCellTrackAndStage) {
  MapLayers layers = blank_map();
  // Three levels for three flags: 1 lies below the ground, 3 on it and 6 above it.
  ASSERT_TRUE(layers.set_track_sprite(4, 4, 1, 0x10));
  ASSERT_TRUE(layers.set_track_sprite(4, 4, 3, 0x10));
  ASSERT_TRUE(layers.set_track_sprite(4, 4, 6, 0x10));
  set_stage(layers, 4, 4, 2);
  const CellInfo info = describe_cell(layers, 4, 4);
  EXPECT_TRUE(info.track);
  EXPECT_TRUE(info.underground);
  EXPECT_TRUE(info.elevated);
  EXPECT_EQ(info.stage, 2);
}

TEST(EditorGround, SurfaceCommands) {
  MapLayers layers = blank_map();
  // A blank cell painted as field: one stack with 0xB3 on level 3 and the ground below.
  SurfacePlan plan = surface_commands(layers, 5, 6, Surface::field, 0, {});
  EXPECT_TRUE(plan.ok());
  ASSERT_EQ(plan.commands.size(), 1u);
  EXPECT_EQ(plan.commands[0], Command{(SetCellStack{5, 6, stack_to_hex(ground_stack(0xB3))})});
  EXPECT_EQ(plan.cell.kind, CellKind::open_land);
  // Its own surface: nothing.
  plan = surface_commands(layers, 5, 6, Surface::open_land, 3, {});
  EXPECT_TRUE(plan.ok());
  EXPECT_TRUE(plan.commands.empty());

  // A forest at stage 1: a new stage only; stages are clamped.
  paint(layers, 8, 8, ground_stack(0xB8));
  set_stage(layers, 8, 8, 1);
  // Pairs of the stage asked for and the stage stored. The range is 0..3, so 7 becomes 3 and -2
  // becomes 0. The cell keeps stage 1 throughout, so each row does call for a change.
  const std::vector<std::pair<int, int>> stages = {{2, 2}, {7, 3}, {-2, 0}};
  for (const auto& [asked, stored] : stages) {
    plan = surface_commands(layers, 8, 8, Surface::forest, asked, {});
    EXPECT_EQ(plan.commands, (std::vector<Command>{SetCropStage{8, 8, stored}})) << asked;
  }
  EXPECT_TRUE(surface_commands(layers, 8, 8, Surface::forest, 1, {}).commands.empty());
  // Houses are repainted; the stage of another surface is left alone.
  paint(layers, 9, 9, ground_stack(0xBD));
  // Stage 2 is asked for, yet only the stack is replaced: a field gets no stage command.
  plan = surface_commands(layers, 9, 9, Surface::field, 2, {});
  EXPECT_EQ(plan.commands, (std::vector<Command>{SetCellStack{9, 9, stack_to_hex(ground_stack(0xB3))}}));
}

TEST(EditorGround, SurfaceRefusals) {
  struct Case {
    std::string what;
    SurfaceRefusal refusal;
  };
  MapLayers layers = blank_map();
  paint(layers, 10, 10, ground_stack(0x40));
  // The ground is open land, but the sprite on level 4 above it makes the cell count as built on.
  paint(layers, 11, 10, ground_stack(0x00, {{4, 0x20}}));
  paint(layers, 12, 10, ground_stack(0x34));
  // One raised corner is enough to make the cell not flat, even though its stack is untouched.
  layers.mh[MapLayers::index(13, 10)] = 14;  // the left corner of cell (13, 10)
  ASSERT_TRUE(layers.set_track_sprite(14, 10, 3, 0x10));
  ASSERT_TRUE(layers.set_track_sprite(15, 10, 2, 0x10));
  ASSERT_TRUE(layers.set_track_sprite(16, 10, 4, 0x10));
  // Only track on level 3 stands in the way; levels 2 and 4 leave the ground free. The map is 128
  // cells wide, so x = 128 is the first one outside.
  const std::vector<std::tuple<int, int, SurfaceRefusal>> table = {
      {10, 10, SurfaceRefusal::building}, {11, 10, SurfaceRefusal::building}, {12, 10, SurfaceRefusal::water},
      {13, 10, SurfaceRefusal::not_flat}, {14, 10, SurfaceRefusal::track},    {15, 10, SurfaceRefusal::none},
      {16, 10, SurfaceRefusal::none},     {128, 0, SurfaceRefusal::outside},  {0, -1, SurfaceRefusal::outside}};
  for (const auto& [x, y, refusal] : table) {
    const SurfacePlan plan = surface_commands(layers, x, y, Surface::field, 0, {});
    EXPECT_EQ(plan.refusal, refusal) << x << "," << y;
    // Commands are missing exactly when there is a refusal. This works because each accepted cell
    // is still open land and so does need painting to become a field.
    EXPECT_EQ(plan.commands.empty(), refusal != SurfaceRefusal::none) << x << "," << y;
  }
  // The option lifts the refusal for the same cell that was refused as track in the table.
  EXPECT_EQ(surface_commands(layers, 14, 10, Surface::field, 0, {.under_track = true}).commands.size(), 1u);
  // The plan describes refused cells too.
  EXPECT_EQ(surface_commands(layers, 10, 10, Surface::field, 0, {}).cell.kind, CellKind::building);
}

TEST(EditorGround, PickSurface) {
  MapLayers layers = blank_map();
  paint(layers, 1, 1, ground_stack(0xB8));
  set_stage(layers, 1, 1, 1);
  paint(layers, 2, 1, ground_stack(0xB3));
  paint(layers, 3, 1, ground_stack(0x00, {{5, 0x50}}));
  EXPECT_EQ(pick_surface(layers, 1, 1), (SurfacePick{Surface::forest, 1}));
  // No stage was set for this cell or for (4, 1), and both read 3: that is what the blank map
  // holds, and painting a stack leaves it alone.
  EXPECT_EQ(pick_surface(layers, 2, 1), (SurfacePick{Surface::field, 3}));
  // Something stands on the ground at level 5, so there is no surface to pick, although the ground
  // below is open land.
  EXPECT_EQ(pick_surface(layers, 3, 1), std::nullopt);
  EXPECT_EQ(pick_surface(layers, 4, 1), (SurfacePick{Surface::open_land, 3}));
  EXPECT_EQ(surface_of_sprite(0xBC), Surface::apartments);
  EXPECT_EQ(surface_of_sprite(0x36), std::nullopt);
}

}  // namespace
}  // namespace vlk::editor

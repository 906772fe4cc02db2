// The loaded game data of a run and the program's map painter.
#include "shell/loaded_data.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <mod_kit.hpp>
#include <vlk/app/gamedata/game_mods.hpp>
#include <vlk/render/graphics_fixtures.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/ui/canvas.hpp>

#include "game_folder.hpp"

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using shell_test::GameFolder;

// Loads the fixture folder once and checks one or two values from each part of the result, so a
// failing line tells which part of the load went wrong.
TEST(LoadedData, LoadsAPlayableFolder) {
  const testing::TempDir dir;
  const GameFolder folder(dir / "data");
  const auto known = folder.known();
  LoadedData data(folder.root, known);
  EXPECT_EQ(data.game.game_dir, folder.root);
  ASSERT_EQ(data.game.maps.size(), 2u);
  EXPECT_EQ(data.game.maps[0].scenario, 3u);
  EXPECT_EQ(data.exe, folder.exe.bytes);
  EXPECT_EQ(data.graphics.sprites.size(), 512u);
  EXPECT_TRUE(data.vehicle_texts.loaded());
  EXPECT_EQ(data.clock_names.month[0], "JAN");
  EXPECT_EQ(data.dial.records().size(), 220u);
  EXPECT_EQ(data.pname.records().size(), 120u);
  ASSERT_NE(data.palette("PLT1.COL", 3), nullptr);
  // A lookup that matches no palette gives null instead of throwing, so callers have to check the
  // pointer.
  EXPECT_EQ(data.palette("PLT1.COL", 9), nullptr);
  // The resources point into `data` rather than holding copies, as the address comparisons below
  // show, so `data` has to outlive them.
  const ui::UiResources r = data.ui_resources();
  EXPECT_EQ(r.fmt, &data.ui.fmt);
  EXPECT_EQ(r.dial, &data.dial);
  EXPECT_EQ(r.pname, &data.pname);
  EXPECT_EQ(r.pictures, data.art.get());
  EXPECT_EQ(r.tile_pictures, data.tile_pictures.get());
  EXPECT_NE(r.fonts.asc16l, nullptr);
  EXPECT_NE(r.fonts.asc08s, nullptr);
  ASSERT_NE(data.painter->map_renderer(), nullptr);
  // A plain folder reads as English data; without a German edition there are no other texts,
  // and the data loads all the same.
  EXPECT_EQ(data.game.language, Language::en);
  EXPECT_FALSE(data.other_texts.has_value());
}

TEST(LoadedData, UnsupportedProgramFileGivesTheExplanation) {
  const testing::TempDir dir;
  const GameFolder folder(dir / "data");
  try {
    // With an empty list of known programs no program file can match, so even the fixture's own
    // one is refused.
    LoadedData data(folder.root, {});
    FAIL() << "loaded";
  } catch (const DataError& e) {
    EXPECT_EQ(std::string(e.what()), unsupported_exe_message(folder.root / "_.EXE", folder.exe.bytes));
  }
}

TEST(LoadedData, MissingMessageFileIsNamedWithTheFolder) {
  const testing::TempDir dir;
  const GameFolder folder(dir / "data");
  fs::remove(folder.root / "PNAME.TXT");
  // PNAME.TXT is one of the files a game folder must hold, so the search for the game names it
  // with the folder before the message tables are read.
  try {
    // The file is removed only after the fixture has written the folder, so everything else is in
    // place. The catch takes every standard exception, as only the text matters here.
    LoadedData data(folder.root, folder.known());
    FAIL() << "loaded";
  } catch (const std::exception& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("PNAME.TXT"), std::string::npos) << text;
    EXPECT_NE(text.find(folder.root.string()), std::string::npos) << text;
  }
}

// A mod that replaces a sprite empties the tile-picture cache, so the next tile picture is
// composed from the new sprite.
TEST(LoadedData, SpriteReplacementEmptiesTheTileCache) {
  const testing::TempDir dir;
  const GameFolder folder(dir / "data");
  LoadedData data(folder.root, folder.known());
  render::Framebuffer8 fb({64, 64}, 0);
  ui::Canvas canvas(fb);
  const std::vector<std::uint16_t> cells(35, 1);
  // Static, so the address handed to `draw` stays valid after the test body ends.
  static const int key = 0;
  data.tile_pictures->draw(canvas, &key, 512, 0, 0, cells, {0, 0, 64, 64});
  // Shows that the cache was filled; without this the zero further down would prove nothing.
  ASSERT_EQ(data.tile_pictures->cached(), 1u);

  const formats::Palette& map = *data.palette("PLT1.COL", 3);
  const fs::path mods_dir = dir / "mods";
  // The picture's height is read from the loaded sprite 1, so the replacement still fits if the
  // fixture's sprite changes.
  mods::kit::write_folder_mod(mods_dir, "look",
                              {{"mod.json", mods::kit::manifest_json("look")},
                               {"sprites/T01.X32/1.png",
                                mods::kit::filled_png(32, data.graphics.sprites[1].image.height, 9, map)}});
  const GameMods game_mods(mods_dir, "de", ModChoices{});
  data.art->apply_mods(&game_mods);
  // Exactly one replaced sprite shows that the mod was taken up, so the emptied cache is its
  // effect.
  EXPECT_EQ(data.art->stats().sprites, 1u);
  EXPECT_EQ(data.tile_pictures->cached(), 0u);
  // `game_mods` is declared after `data` and so destroyed first; detaching it here leaves the art
  // no pointer to a dead object.
  data.art->apply_mods(nullptr);
}

// ---- map painter ----

struct PainterKit {
  render::MapGraphics graphics = render::fixtures::map_graphics();
  world::GameTables tables = render::fixtures::render_tables();
  world::MapData map = render::fixtures::busy_map();
  // Built from the two members above, so it has to stay declared after them.
  RendererPainter painter{graphics, tables};

  render::MapViewport half(render::Rect redraw) const {
    render::MapViewport v;
    v.cell_x = 20;
    v.cell_y = 40;
    // The cell sits at the middle of the rectangle's width, 8 pixels below its top: for {0, 0,
    // 320, 120} the origin is (160, 8).
    v.origin = {redraw.x + redraw.w / 2, redraw.y + 8};
    v.redraw = redraw;
    v.zoom = 2;
    return v;
  }
  // What the renderer alone draws into a frame buffer filled with `fill`.
  render::Framebuffer8 plain(render::Size size, const render::MapViewport& v) {
    // The tests fill with 7 as a marker: a row that is still all 7 counts as untouched.
    render::Framebuffer8 fb(size, 7);
    painter.renderer().draw(fb, map, v, {4, 0});
    return fb;
  }
};

std::vector<std::uint8_t> row_of(const render::Framebuffer8& fb, std::int32_t y) {
  // Rows lie end to end without padding: at width 320, row 120 is pixels 38400 to 38719. `y` must
  // be below the buffer's height.
  const auto p = fb.pixels();
  return {p.begin() + y * fb.width(), p.begin() + (y + 1) * fb.width()};
}

// The renderer alone writes one row too far at half size; the painter must leave that row as it
// was and still draw the rows inside the rectangle identically.
TEST(RendererPainter, HalfSizeKeepsTheRowBelowTheRedrawRectangle) {
  PainterKit kit;
  const render::Size size{320, 200};
  const render::MapViewport v = kit.half({0, 0, 320, 120});
  const render::Framebuffer8 plain = kit.plain(size, v);
  // Checks the premise first: if the renderer stopped spilling, the comparison after the painter's
  // draw would pass without testing anything.
  ASSERT_NE(row_of(plain, 120), std::vector<std::uint8_t>(320, 7)) << "the renderer spills onto row 120";
  render::Framebuffer8 fb(size, 7);
  kit.painter.draw(fb, kit.map, v);
  EXPECT_EQ(row_of(fb, 120), std::vector<std::uint8_t>(320, 7));
  for (std::int32_t y = 0; y < 120; ++y) ASSERT_EQ(row_of(fb, y), row_of(plain, y)) << y;
}

TEST(RendererPainter, HalfSizeDrawsPlainlyWithoutARowToKeep) {
  PainterKit kit;
  const render::Size size{320, 120};
  // Three of the four combinations run. At height 120 the rectangle ends at the buffer's last row,
  // so no row lies below it; at 330 x 100 row 100 exists, but the rectangle is wider than the
  // 320-pixel buffer. In each the painter's output must equal the renderer's over the whole
  // buffer.
  for (const render::Rect r : {render::Rect{0, 0, 320, 120}, render::Rect{0, 0, 320, 100}}) {
    for (const std::int32_t width : {320, 330}) {
      const render::Rect redraw{r.x, r.y, width, r.h};
      if (width == 320 && r.h == 100) continue;  // the kept case
      const render::MapViewport v = kit.half(redraw);
      const render::Framebuffer8 plain = kit.plain(size, v);
      render::Framebuffer8 fb(size, 7);
      kit.painter.draw(fb, kit.map, v);
      EXPECT_TRUE(std::ranges::equal(fb.pixels(), plain.pixels())) << width << " x " << r.h;
    }
  }
}

TEST(RendererPainter, RenderKitsAreIndependentCopies) {
  PainterKit kit;
  const auto a = kit.painter.render_kit();
  const auto b = kit.painter.render_kit();
  // Two calls give two objects, and the graphics inside are not the painter's own, yet the
  // contents compared below are equal.
  ASSERT_NE(a, b);
  EXPECT_NE(&a->graphics, &kit.graphics);
  EXPECT_EQ(a->graphics.sprites.size(), kit.graphics.sprites.size());
  EXPECT_EQ(a->graphics.masks, b->graphics.masks);
  EXPECT_EQ(a->tables.view.track_kind, kit.tables.view.track_kind);
}

}  // namespace
}  // namespace vlk::app

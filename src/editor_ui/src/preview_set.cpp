/*
 * Builds map graphics, view tables and a palette in code, reading no file. The three results are
 * independent objects, but their numbers must agree: the slope colours in the tables are palette
 * indices from 128 up, and the palette puts its green ramps there. The mask sets come from one
 * generator at two sides, 32 and 16. Nothing is cached, so each call builds a fresh set.
 */
#include <vlk/editor_ui/preview_set.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <vlk/world/sprite_resolver.hpp>

namespace vlk::editor_ui {
namespace {

constexpr std::size_t kSprites = 512;
constexpr std::size_t kMaskCount = 18;

// `count` square masks of side `side`; in each, rows 0 .. side / 4 - 1 hold a run centred in the
// row that grows by four bytes per row to the full width, 2 at both ends and 1 between.
std::vector<std::uint8_t> diamond_masks(std::size_t side, std::size_t count) {
  std::vector<std::uint8_t> out(side * side * count, 0);
  const std::size_t rows = side / 4;
  const std::size_t centre = side / 2;
  for (std::size_t m = 0; m < count; ++m) {
    std::uint8_t* mask = out.data() + m * side * side;
    for (std::size_t y = 0; y < rows; ++y) {
      // With side 32, row 0 runs from 14 to 17 and row 7 from 0 to 31; with side 16, row 3 runs
      // from 0 to 15. `side` must be a multiple of 4 for the last run to fill the row exactly.
      const std::size_t first = centre - 2 - 2 * y;
      const std::size_t last = centre + 1 + 2 * y;
      std::uint8_t* row = mask + y * side;
      for (std::size_t x = first; x <= last; ++x) row[x] = 1;
      row[first] = 2;
      row[last] = 2;
    }
  }
  return out;
}

render::MapGraphics preview_graphics() {
  render::MapGraphics g;
  g.sprites.resize(kSprites);
  for (auto& sprite : g.sprites) {
    sprite.image.width = 32;
    // Zero height gives every sprite a width but no rows of pixels.
    sprite.image.height = 0;
    sprite.y_offset = 0;
  }
  g.masks = diamond_masks(32, kMaskCount);
  g.masks16 = diamond_masks(16, kMaskCount);
  g.tv.assign(render::kTvBytes, world::kNoMirror);
  g.wide.assign(render::kWideBytes, 1);
  return g;
}

world::GameTables preview_tables() {
  world::GameTables t;
  t.layout_id = "de-cd";
  auto& v = t.view;
  v.slope_shape.fill(4);
  v.shape_y.fill(0);
  v.shape_height.fill(8);
  v.wall_left = {24, 20, 16, 12, 8};
  v.wall_right = {24, 20, 16, 12, 8};
  v.wall_bottom = {32, 28, 24, 20, 16};
  for (std::size_t i = 0; i < v.slope_colours.size(); ++i) v.slope_colours[i] = static_cast<std::uint16_t>(128 + i);
  for (std::size_t i = 0; i < v.slope_colour_index.size(); ++i) {
    // Entries fall and rise around index 40 and stay within 0 to 16: index 40 gives 0, 24 gives
    // 16, 23 wraps to 0.
    v.slope_colour_index[i] = static_cast<std::int16_t>(std::abs(static_cast<int>(i) - 40) % 17);
  }
  v.season_shift = 4;
  for (std::size_t i = 0; i < v.rotate_remap.size(); ++i) v.rotate_remap[i] = static_cast<std::uint8_t>(i);
  return t;
}

formats::Palette preview_palette() {
  formats::Palette p;
  for (std::size_t i = 0; i < formats::Palette::kColors; ++i) {
    const auto c = static_cast<std::uint8_t>(i);
    p.colors[i] = {c, c, c};
  }
  // These entries and the ramps below overwrite the grey scale, so they must come after the loop
  // that fills it.
  p.colors[0] = {0, 0, 0};
  p.colors[30] = {70, 120, 60};
  p.colors[31] = {96, 150, 80};
  p.colors[103] = {130, 95, 60};
  p.colors[107] = {100, 70, 45};
  p.colors[119] = {60, 90, 55};
  p.colors[120] = {80, 80, 80};
  // Four ramps of 17 greens from dark to light, the colours the slope tables point at.
  for (int i = 0; i < 68; ++i) {
    // Entry 128 is (30, 60, 20), entry 144 is (78, 156, 52), and 145 starts the next ramp; the
    // last one written is 195.
    const int q = i % 17;
    p.colors[static_cast<std::size_t>(128 + i)] = {static_cast<std::uint8_t>(30 + 3 * q),
                                                   static_cast<std::uint8_t>(60 + 6 * q),
                                                   static_cast<std::uint8_t>(20 + 2 * q)};
  }
  return p;
}

}  // namespace

PreviewSet make_preview_set() {
  return PreviewSet{preview_graphics(), preview_tables(), preview_palette()};
}

}  // namespace vlk::editor_ui

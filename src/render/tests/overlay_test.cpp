/*
 * Checks overlay tinting from its small steps upwards: a value becomes a band, a kind and level
 * become a ramp colour, and that colour, blended over a palette entry, becomes the nearest entry's
 * index in an 8-bit frame. The tinter is driven through mapped, one pixel value at a time, or
 * through apply, which lays a grid over a frame; mapped then supplies the index expected there.
 * The colour-blind switch lives outside the tinter, so tests hold it through a guard object.
 * PaintRegion, a rectangle with holes, is tested on its own at the end.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <vlk/core/format.hpp>
#include <vlk/render/graphics_fixtures.hpp>
#include <vlk/render/overlay.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

namespace vlk::render {
namespace {

using formats::Rgb;

// Switches the colour-blind ramps on for its lifetime.
struct ColourBlind {
  ColourBlind() { set_overlay_colour_blind(true); }
  // Turns the switch off rather than back to its earlier state, so guards must not be nested: the
  // inner one would end the outer one's effect.
  ~ColourBlind() { set_overlay_colour_blind(false); }
  // A copy's destructor would switch the ramps off while the first guard is still alive.
  ColourBlind(const ColourBlind&) = delete;
  ColourBlind& operator=(const ColourBlind&) = delete;
};

MapViewport classic_view() {
  MapViewport v;
  v.origin = {32, 16};
  // Covers x 32 to 591 and y 16 to 447 of a 640 by 480 frame, leaving a margin on every side where
  // tests can see stray pixels.
  v.redraw = {32, 16, 560, 432};
  return v;
}

// Row-major index into the 128 by 128 map: cell (5, 10) is 10 * 128 + 5 = 1285. Nothing checks the
// range, so x = 128 would land in the next row.
std::size_t cell_index(int x, int y) { return static_cast<std::size_t>(y) * 128 + static_cast<std::size_t>(x); }

TEST(OverlayBand, SplitsValuesIntoFiveBands) {
  // The expected bands fit 1 + 5 * (value - 1) / max in whole numbers, held to at most 5, with 0
  // when value or max is 0. For 3 of 10 that is 1 + 10 / 10 = 2; for 2 of 2 it is 1 + 5 / 2 = 3.
  // The pair of largest values catches a product computed in 32 bits, which would wrap and give
  // band 1.
  const std::vector<std::tuple<std::uint32_t, std::uint32_t, int>> cases{
      {1, 10, 1}, {2, 10, 1}, {3, 10, 2}, {8, 10, 4}, {9, 10, 5}, {50, 10, 5}, {0, 10, 0}, {5, 0, 0}, {0xFFFFFFFF, 0xFFFFFFFF, 5},
      // The peak itself: 5 only from a peak of 5 up; price classes against the highest class 15.
      {1, 1, 1}, {2, 2, 3}, {3, 3, 4}, {4, 4, 4}, {5, 5, 5}, {15, 15, 5}, {4, 15, 2}, {1, 15, 1}};
  for (const auto& [value, max, band] : cases) EXPECT_EQ(overlay_band(value, max), band) << value << "/" << max;
}

TEST(OverlayColour, RampsAndTheColourBlindSwitch) {
  EXPECT_EQ(overlay_colour(OverlayKind::catchment, 6), (Rgb{255, 230, 60}));
  // Levels 0 and 7 lie just outside the ramp's 1 to 6 and give the default colour, as does the
  // kind none at a level inside it.
  EXPECT_EQ(overlay_colour(OverlayKind::land_value, 7), Rgb{});
  EXPECT_EQ(overlay_colour(OverlayKind::material, 0), Rgb{});
  EXPECT_EQ(overlay_colour(OverlayKind::none, 3), Rgb{});
  EXPECT_FALSE(overlay_colour_blind());
  // The normal colours must be collected before the guard below exists. They are stored kind by
  // kind with eight levels each, the order in which the second loop advances i.
  std::vector<Rgb> normal;
  for (int k = 0; k <= 5; ++k) {
    for (int level = 0; level <= 7; ++level) normal.push_back(overlay_colour(static_cast<OverlayKind>(k), level));
  }
  const ColourBlind on;
  EXPECT_EQ(overlay_colour(OverlayKind::demand, 1), (Rgb{237, 248, 251}));
  EXPECT_EQ(overlay_colour(OverlayKind::population, 1), (Rgb{250, 240, 150}));
  std::size_t i = 0;
  for (int k = 0; k <= 5; ++k) {
    const auto kind = static_cast<OverlayKind>(k);
    const bool switched = kind == OverlayKind::land_value || kind == OverlayKind::demand;
    for (int level = 0; level <= 7; ++level, ++i) {
      const bool ramp_level = level >= 1 && level <= 6;
      // Compares both ways: land_value and demand must change at each of levels 1 to 6, while the
      // other kinds, and levels 0 and 7, must stay as they were.
      EXPECT_EQ(overlay_colour(kind, level) != normal[i], switched && ramp_level) << k << " " << level;
    }
  }
}

TEST(OverlayBlend, RoundsEachChannel) {
  // The last argument is the weight of the first colour: 255 * 0.45 = 114.75 rounds to 115, and
  // 255 * 0.55 = 140.25 rounds to 140.
  EXPECT_EQ(overlay_blend({255, 0, 0}, {0, 0, 255}, 0.45), (Rgb{115, 0, 140}));
  EXPECT_EQ(overlay_blend({10, 20, 30}, {200, 100, 0}, 1.0), (Rgb{10, 20, 30}));
}

// An outside check: python blends each ramp colour over each palette entry and searches the
// nearest entry by brute force (lowest index on ties); `mapped` must agree for random palettes,
// some with many repeated entries so that ties occur.
TEST(OverlayTinter, MappedAgreesWithBruteForceNearestEntry) {
  testing::require_tools({"python3"});
  const testing::TempDir dir;
  std::mt19937 rng(20261216);
  std::string lines;
  std::vector<std::uint8_t> palettes;
  for (int n = 0; n < 4; ++n) {
    formats::Palette pal;
    const unsigned spread = n % 2 == 0 ? 256u : 4u;  // few distinct channel values: many ties
    // With a spread of 4 the channels take only 0, 64, 128 and 192. That makes 64 possible colours
    // for 256 entries, so duplicates are certain.
    const auto channel = [&] { return static_cast<std::uint8_t>(rng() % spread * (256u / spread)); };
    for (auto& c : pal.colors) {
      c = {channel(), channel(), channel()};
      // Written as plain r, g, b bytes, 768 to a palette, because the script finds entry i of
      // palette n at 768 * n + 3 * i.
      palettes.insert(palettes.end(), {c.r, c.g, c.b});
    }
    const auto kind = static_cast<OverlayKind>(1 + n % 5);
    // A new tinter for each palette keeps the count of cached entries below free of earlier
    // rounds.
    OverlayTinter tinter;
    tinter.set_palette(pal);
    for (int level = 1; level <= 6; ++level) {
      const Rgb ramp = overlay_colour(kind, level);
      // One line holds the palette number, the ramp colour and then 256 mapped indices. The ramp
      // colour is handed over, so the script judges the blend and the search, not the ramps.
      lines += fmt::format("{} {} {} {}", n, ramp.r, ramp.g, ramp.b);
      for (int px = 0; px < 256; ++px) lines += fmt::format(" {}", tinter.mapped(kind, level, static_cast<std::uint8_t>(px)));
      lines += "\n";
    }
    EXPECT_EQ(tinter.cached(), 6u * 256u);
  }
  const auto pal_file = dir.write("palettes.bin", palettes);
  const auto result_file = dir.write("mapped.txt", lines);
  const auto script = dir.write("check.py", R"PY(
import sys
pal = open(sys.argv[1], 'rb').read()
bad = checked = 0
for line in open(sys.argv[2]):
    v = list(map(int, line.split()))
    n, ramp, got = v[0], v[1:4], v[4:]
    p = [tuple(pal[768 * n + 3 * i: 768 * n + 3 * i + 3]) for i in range(256)]
    for px in range(256):
        c = [int(f * 0.45 + b * (1 - 0.45) + 0.5) for f, b in zip(ramp, p[px])]
        best = min(range(256), key=lambda i: (sum((p[i][k] - c[k]) ** 2 for k in range(3)), i))
        checked += 1
        bad += best != got[px]
print('checked %d bad %d' % (checked, bad))
)PY");
  const std::string out = testing::sh("python3 " + testing::shell_quote(script.string()) + " " +
                                      testing::shell_quote(pal_file.string()) + " " +
                                      testing::shell_quote(result_file.string()));
  // The total is 4 palettes * 6 levels * 256 pixels = 6144; asking for it keeps an empty or
  // shortened file from passing with no bad entries.
  EXPECT_TRUE(testing::contains_pattern(out, "checked 6144 bad 0")) << out;
}

TEST(OverlayTinter, CacheFollowsPaletteKindAndSwitch) {
  OverlayTinter tinter;
  formats::Palette grey = formats::greyscale_palette();
  tinter.set_palette(grey);
  EXPECT_EQ(tinter.cached(), 0u);
  (void)tinter.mapped(OverlayKind::land_value, 2, 40);
  (void)tinter.mapped(OverlayKind::land_value, 3, 40);
  EXPECT_EQ(tinter.cached(), 2u);
  tinter.set_palette(grey);  // the same palette keeps the cache
  EXPECT_EQ(tinter.cached(), 2u);
  (void)tinter.mapped(OverlayKind::population, 2, 40);  // another kind starts over
  EXPECT_EQ(tinter.cached(), 1u);
  grey.colors[7] = {1, 2, 3};
  tinter.set_palette(grey);
  // One changed entry is enough to drop the cache, since it can alter the nearest match of any
  // blended colour.
  EXPECT_EQ(tinter.cached(), 0u);
  EXPECT_EQ(tinter.mapped(OverlayKind::population, 9, 40), 40);  // no row for level 9
  EXPECT_EQ(tinter.mapped(OverlayKind::population, -1, 41), 41);

  // An all-zero grid changes nothing and leaves the cache alone.
  auto files = fixtures::flat_map_files(0);
  Framebuffer8 fb({640, 480}, 0);
  OverlayGrid empty;
  empty.kind = OverlayKind::demand;
  (void)tinter.mapped(OverlayKind::population, 1, 0);
  EXPECT_EQ(tinter.apply(fb, classic_view(), files.mh, empty), 0u);
  // Still the single population entry made just before: the empty demand grid did not start the
  // cache over for its own kind, and the lookups at levels 9 and -1 stored nothing.
  EXPECT_EQ(tinter.cached(), 1u);
  EXPECT_EQ(tinter.apply(fb, classic_view(), std::span(files.mh).first(16383), empty), 0u);
  OverlayTinter without_palette;
  OverlayGrid one = empty;
  // One cell now has a real level, so the two zero counts that follow come from the missing
  // palette and from the kind none, not from an empty grid.
  one.level[cell_index(5, 10)] = 1;
  EXPECT_EQ(without_palette.apply(fb, classic_view(), files.mh, one), 0u);
  one.kind = OverlayKind::none;
  EXPECT_EQ(tinter.apply(fb, classic_view(), files.mh, one), 0u);
  for (const auto v : fb.pixels()) ASSERT_EQ(v, 0);
}

// Flat ground at height 0, a frame filled with index 0 and a grey palette. Tests take a new rig
// for a second drawing because tints blend over whatever the frame already holds.
struct TintRig {
  world::MapFiles files = fixtures::flat_map_files(0);
  Framebuffer8 fb{{640, 480}, 0};
  OverlayTinter tinter;
  TintRig() { tinter.set_palette(formats::greyscale_palette()); }
};

TEST(OverlayTinter, TintsTheCellsOutlineOnce) {
  TintRig rig;
  OverlayGrid grid;
  grid.kind = OverlayKind::land_value;
  grid.level[cell_index(5, 10)] = 1;
  // Cell (5, 10) lies at (176, 88): a flat outline of 256 pixels with its top at (192, 88).
  EXPECT_EQ(rig.tinter.apply(rig.fb, classic_view(), rig.files.mh, grid), 256u);
  const std::uint8_t tint = rig.tinter.mapped(OverlayKind::land_value, 1, 0);
  // The tint must differ from the background index, or the pixel checks below could not tell
  // painted from untouched.
  EXPECT_NE(tint, 0);
  EXPECT_EQ(rig.fb.at({192, 88}), tint);
  EXPECT_EQ(rig.fb.at({192, 87}), 0);
  EXPECT_EQ(rig.fb.at({177, 96}), tint);
  EXPECT_EQ(rig.fb.at({176, 96}), 0);
  EXPECT_EQ(rig.fb.at({192, 103}), tint);
  EXPECT_EQ(rig.fb.at({192, 104}), 0);

  // Every cell tinted: each pixel of the redraw rectangle exactly once.
  TintRig all;
  std::fill(grid.level.begin(), grid.level.end(), 1);
  // The count equals the area of the rectangle, so a pixel tinted twice by neighbouring cells
  // would push it over.
  EXPECT_EQ(all.tinter.apply(all.fb, classic_view(), all.files.mh, grid), 560u * 432u);
  EXPECT_EQ(all.fb.at({31, 100}), 0);
  EXPECT_EQ(all.fb.at({32, 16}), tint);
  EXPECT_EQ(all.fb.at({591, 447}), tint);
  EXPECT_EQ(all.fb.at({592, 447}), 0);

  // A level above 6 is left untinted.
  TintRig high;
  std::fill(grid.level.begin(), grid.level.end(), 9);
  EXPECT_EQ(high.tinter.apply(high.fb, classic_view(), high.files.mh, grid), 0u);
}

TEST(OverlayTinter, FrontCellWinsAndRotatedViewMirrors) {
  TintRig rig;
  // A spike at vertex (5, 13) raises cell (5, 14) in front of (5, 10) over that cell's pixels.
  rig.files.mh[cell_index(5, 13)] = 40;
  // The spike lifts the top corner of cell (5, 14) by 40 * 4 = 160 pixels while its side corners
  // stay at y 128. The steep shape covers (192, 95) but not (177, 96), near its left corner, where
  // the cell behind still shows.
  OverlayGrid grid;
  grid.kind = OverlayKind::material;
  grid.level[cell_index(5, 10)] = 1;
  grid.level[cell_index(5, 14)] = 2;
  (void)rig.tinter.apply(rig.fb, classic_view(), rig.files.mh, grid);
  EXPECT_EQ(rig.fb.at({192, 95}), rig.tinter.mapped(OverlayKind::material, 2, 0));
  EXPECT_EQ(rig.fb.at({177, 96}), rig.tinter.mapped(OverlayKind::material, 1, 0));

  TintRig rotated;
  MapViewport view = classic_view();
  view.rotated = true;
  OverlayGrid mirrored;
  mirrored.kind = OverlayKind::catchment;
  mirrored.level[cell_index(127 - 7, 127 - 10)] = 3;  // shown at view cell (7, 10), at (240, 88)
  EXPECT_EQ(rotated.tinter.apply(rotated.fb, view, rotated.files.mh, mirrored), 256u);
  EXPECT_EQ(rotated.fb.at({256, 88}), rotated.tinter.mapped(OverlayKind::catchment, 3, 0));
}

TEST(OverlayTinter, SwitchingColourBlindRebuildsTheCache) {
  TintRig rig;
  OverlayGrid grid;
  grid.kind = OverlayKind::land_value;
  grid.level[cell_index(5, 10)] = 2;
  (void)rig.tinter.apply(rig.fb, classic_view(), rig.files.mh, grid);
  const std::uint8_t normal = rig.fb.at({192, 95});
  // Without clearing, the second tint would blend over the first one and not over index 0.
  rig.fb.fill(0);
  // The palette, kind and tinter stay the same, so only the switch can tell the tinter that its
  // cached indices are out of date.
  const ColourBlind on;
  (void)rig.tinter.apply(rig.fb, classic_view(), rig.files.mh, grid);
  const std::uint8_t safe = rig.fb.at({192, 95});
  EXPECT_NE(normal, safe);
  // Grey nearest to 0.45 * (122, 209, 81) over black: (55, 94, 36) gives 62.
  EXPECT_EQ(safe, 62);
}

TEST(PaintRegion, SpansSkipTheHoles) {
  const std::vector<Rect> holes{{10, 0, 20, 10}, {20, 0, 40, 5}};
  const PaintRegion region({0, 0, 100, 10}, holes);
  using Spans = std::vector<std::pair<std::int32_t, std::int32_t>>;
  // Row 2 meets both holes, 10 to 30 and 20 to 60, which overlap and leave one gap from 10 to 60.
  // Row 7 lies below the second hole. Spans exclude their end.
  EXPECT_EQ(region.spans(2), (Spans{{0, 10}, {60, 100}}));
  EXPECT_EQ(region.spans(7), (Spans{{0, 10}, {30, 100}}));
  EXPECT_EQ(region.spans(10), Spans{});
  EXPECT_EQ(region.spans(-1), Spans{});
  EXPECT_EQ(PaintRegion({5, 0, 10, 3}).spans(1), (Spans{{5, 15}}));
  EXPECT_EQ(PaintRegion({0, 0, 0, 3}).spans(1), Spans{});
  // The hole reaches past both sides of the bounds and must leave no span, not one with its ends
  // reversed.
  const PaintRegion covered({0, 0, 50, 5}, std::vector<Rect>{{-10, 0, 100, 5}});
  EXPECT_EQ(covered.spans(0), Spans{});
}

TEST(PaintRegion, CutAndContains) {
  PaintRegion region({0, 0, 100, 10});
  region.cut(Rect{200, 0, 10, 10});
  // A cut that misses the bounds stores no hole; the next one is stored clipped to them.
  EXPECT_TRUE(region.holes().empty());
  region.cut(Rect{90, 5, 50, 50});
  ASSERT_EQ(region.holes().size(), 1u);
  EXPECT_EQ(region.holes()[0], (Rect{90, 5, 10, 5}));
  region.cut(Rect{10, 0, 20, 10});
  EXPECT_FALSE(region.contains({10, 0}));
  EXPECT_FALSE(region.contains({29, 9}));
  EXPECT_TRUE(region.contains({30, 9}));  // the hole's right edge column
  EXPECT_FALSE(region.contains({100, 0}));
  EXPECT_FALSE(region.contains({95, 6}));
  EXPECT_TRUE(region.contains({95, 4}));
}

}  // namespace
}  // namespace vlk::render

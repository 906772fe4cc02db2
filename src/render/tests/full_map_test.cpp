#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <vlk/formats/png.hpp>
#include <vlk/render/full_map.hpp>
#include <vlk/render/graphics_fixtures.hpp>
#include <vlk/render/hd_map.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

namespace fx = vlk::render::fixtures;
using namespace vlk::render;

namespace {

struct Stage {
  MapGraphics graphics = fx::map_graphics();
  MapRenderer renderer{graphics, fx::render_tables()};
  vlk::world::MapData map = fx::busy_map();
  vlk::formats::Palette palette = fx::palette();
};

}  // namespace

TEST(FullMap, WholePictureInStripsWithProgress) {
  vlk::testing::require_tools({"identify"});
  Stage stage;
  std::vector<int> calls;
  FullMapOptions options;
  options.scale = 3;  // ignored without HD art
  options.progress = [&](int percent) {
    calls.push_back(percent);
    return true;
  };
  const auto picture = render_full_map(stage.renderer, stage.map, stage.palette, options);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->size, (Size{4144, 1280}));
  EXPECT_EQ(calls, (std::vector<int>{6, 13, 20, 27, 33, 40, 47, 54, 60, 67, 74, 81, 87, 90, 95}));
  // Something of the map was drawn: not every pixel has the colour of index 0.
  const auto& c0 = stage.palette.colors[0];
  bool drawn = false;
  for (std::size_t i = 0; i + 3 < picture->bytes.size() && !drawn; i += 4) {
    drawn = picture->bytes[i] != c0.r || picture->bytes[i + 1] != c0.g || picture->bytes[i + 2] != c0.b;
  }
  EXPECT_TRUE(drawn);
  vlk::testing::TempDir dir;
  std::vector<std::uint8_t> rgba;
  for (std::int32_t y = 0; y < picture->size.h; ++y) {
    const auto* row = picture->bytes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture->pitch);
    rgba.insert(rgba.end(), row, row + static_cast<std::size_t>(picture->size.w) * 4);
  }
  vlk::formats::write_png_rgba(dir / "map.png", 4144, 1280, rgba);
  EXPECT_EQ(vlk::testing::sh("identify -format '%w %h' " + vlk::testing::shell_quote((dir / "map.png").string())),
            "4144 1280");
}

TEST(FullMap, CancelAfterTheFirstStripGivesNothing) {
  Stage stage;
  int calls = 0;
  FullMapOptions options;
  options.progress = [&](int) {
    ++calls;
    return false;
  };
  vlk::testing::LogCapture log;
  EXPECT_FALSE(render_full_map(stage.renderer, stage.map, stage.palette, options));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(log.count("full map picture cancelled at 6 %"), 1u);
  // Cancelling at the end discards the finished picture too.
  options.progress = [](int percent) { return percent != 95; };
  EXPECT_FALSE(render_full_map(stage.renderer, stage.map, stage.palette, options));
}

TEST(FullMap, ScaleIsTheLargestThatFits) {
  const struct {
    std::vector<std::int32_t> available;
    std::int32_t scale;
  } cases[] = {{{}, 1}, {{2, 3, 4}, 3}, {{4}, 1}, {{1}, 1}, {{2}, 2}, {{3, 2}, 3}};
  for (const auto& c : cases) EXPECT_EQ(full_map_scale(c.available), c.scale);
  // Scale 4 would need 16576 pixels a side, more than the HD canvas takes.
  HdCanvas canvas;
  EXPECT_THROW(canvas.reset(Rect{0, 0, 4144, 1280}, 4, 0), std::invalid_argument);
  EXPECT_EQ(full_map_viewport().origin, (Point{48, 200}));
  EXPECT_EQ(full_map_viewport().redraw, (Rect{0, 0, 4144, 1280}));
}

TEST(FullMap, HdSpritesGiveTheScaledPicture) {
  Stage stage;
  const HdSpriteSet sprites{2, {}, nullptr};
  FullMapOptions options;
  options.hd = &sprites;
  options.scale = 2;
  const auto picture = render_full_map(stage.renderer, stage.map, stage.palette, options);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->size, (Size{8288, 2560}));
}

TEST(FullMap, CallersHdOutputsAreKeptAndUntouched) {
  Stage stage;
  // A map view's own HD canvas, sprite set and recording, attached before the export.
  HdCanvas view_canvas;
  view_canvas.reset(Rect{0, 0, 64, 32}, 2, 7);
  const HdSpriteSet view_sprites{2, {}, nullptr};
  HdMapRecording recording;
  recording.clip = Rect{1, 2, 3, 4};
  stage.renderer.set_hd(&view_canvas, &view_sprites);
  stage.renderer.record_hd(&recording);
  const std::vector<std::uint8_t> before(view_canvas.indices().begin(), view_canvas.indices().end());

  const HdSpriteSet export_sprites{2, {}, nullptr};
  for (const std::int32_t scale : {1, 2}) {
    FullMapOptions options;
    options.hd = scale == 1 ? nullptr : &export_sprites;
    options.scale = scale;
    ASSERT_TRUE(render_full_map(stage.renderer, stage.map, stage.palette, options)) << scale;
    EXPECT_EQ(stage.renderer.hd_canvas(), &view_canvas) << scale;
    EXPECT_EQ(stage.renderer.hd_sprites(), &view_sprites) << scale;
    EXPECT_EQ(stage.renderer.hd_recording(), &recording) << scale;
    // The whole map went neither onto the view's canvas nor into its recording.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), view_canvas.indices().begin())) << scale;
    EXPECT_TRUE(recording.ops.empty()) << scale;
    EXPECT_EQ(recording.clip, (Rect{1, 2, 3, 4})) << scale;
  }
  // Also when the export is cancelled.
  FullMapOptions cancelled;
  cancelled.progress = [](int) { return false; };
  EXPECT_FALSE(render_full_map(stage.renderer, stage.map, stage.palette, cancelled));
  EXPECT_EQ(stage.renderer.hd_canvas(), &view_canvas);
  EXPECT_EQ(stage.renderer.hd_recording(), &recording);
}

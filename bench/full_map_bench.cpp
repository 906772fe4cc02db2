// The whole-map picture of the busy fixture map: at scale 1, and at scale 3 on the HD canvas with
// an HD sprite set that holds no art (every sprite drawn enlarged from the game's own).
#include <benchmark/benchmark.h>

#include <vlk/render/full_map.hpp>
#include <vlk/render/graphics_fixtures.hpp>

namespace {

namespace fx = vlk::render::fixtures;

void picture(benchmark::State& state, std::int32_t scale) {
  const vlk::render::MapGraphics graphics = fx::map_graphics();
  vlk::render::MapRenderer renderer(graphics, fx::render_tables());
  const vlk::world::MapData map = fx::busy_map();
  const vlk::formats::Palette palette = fx::palette();
  const vlk::render::HdSpriteSet no_art{scale, {}, nullptr};
  vlk::render::FullMapOptions options;
  if (scale != 1) {
    options.hd = &no_art;
    options.scale = scale;
  }
  for (auto _ : state) {
    auto image = vlk::render::render_full_map(renderer, map, palette, options);
    benchmark::DoNotOptimize(image->bytes.data());
  }
}

void BM_FullMap_Scale1(benchmark::State& state) { picture(state, 1); }
void BM_FullMap_Scale3NoArt(benchmark::State& state) { picture(state, 3); }

}  // namespace

BENCHMARK(BM_FullMap_Scale1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullMap_Scale3NoArt)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

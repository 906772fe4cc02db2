// The HD composer on the map screen of a 1280x960 canvas presented at scale 2: the map view (all
// of the canvas but the left panel and the bottom bar) drawn with an HD map at scale 2 whose 8-bit
// picture is on the canvas, so that HD art shows through the whole view. `compose` converts the
// canvas and marks where HD shows; `flatten` merges the layers into the 2560x1920 flat image. Each
// is measured with nothing changed since the last frame and after one 16x16 tile of the canvas
// changed. The context line of the report gives the machine's core count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include <vlk/app/hd_composer.hpp>
#include <vlk/render/hd_canvas.hpp>
#include <vlk/ui/layers.hpp>

namespace {

using vlk::render::Point;
using vlk::render::Rect;
using vlk::render::Size;

constexpr Size kCanvas{1280, 960};
constexpr Rect kMapView{32, 16, 1248, 912};
constexpr std::int32_t kScale = 2;

// No HD pictures; the composer needs an art source to take the HD map at all.
class MapOnlyArt final : public vlk::app::ArtSource {
 public:
  void apply_mods(const vlk::app::GameMods*) override {}
  std::uint64_t generation() const override { return 1; }
  std::vector<std::int32_t> sprite_scales() const override { return {kScale}; }
  std::vector<std::int32_t> picture_scales() const override { return {}; }
  const vlk::render::HdSpriteSet* hd_sprites(std::int32_t) override { return nullptr; }
  HdPicture hd_picture(const vlk::formats::IndexedImage*, std::int32_t) override { return {}; }
};

vlk::formats::Palette ramp(std::uint8_t seed) {
  vlk::formats::Palette p;
  for (std::size_t i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    p.colors[i] = {static_cast<std::uint8_t>(v ^ seed), static_cast<std::uint8_t>(v * 3), static_cast<std::uint8_t>(255 - v)};
  }
  return p;
}

struct Scene {
  MapOnlyArt art;
  vlk::app::HdComposer composer{&art};
  vlk::render::Framebuffer8 canvas{kCanvas, 0};
  vlk::ui::LayerPlane plane;
  vlk::render::HdCanvas hd_map;
  vlk::render::Framebuffer8 snapshot{{kMapView.w, kMapView.h}, 0};
  vlk::formats::Palette base = ramp(0x5A);
  vlk::formats::Palette reference = ramp(0x0F);
  vlk::render::Rgba32Image composed;
  std::vector<Rect> changed;

  Scene() {
    std::mt19937 rng(7);
    plane.reset(kCanvas);
    plane.fill(kMapView, vlk::ui::LayerPlane::kMapTag);
    hd_map.reset({0, 0, kMapView.w, kMapView.h}, kScale, 0);
    for (std::int32_t y = 0; y < kMapView.h; ++y) {
      for (std::int32_t x = 0; x < kMapView.w; ++x) {
        const auto index = static_cast<std::uint8_t>(rng() % 256);
        snapshot.put({x, y}, index);
        canvas.put({kMapView.x + x, kMapView.y + y}, index);
        hd_map.put({x, y}, static_cast<std::uint8_t>(rng() % 256));
      }
    }
    for (std::int32_t y = 0; y < kCanvas.h; ++y) {
      for (std::int32_t x = 0; x < kCanvas.w; ++x) {
        if (!kMapView.contains({x, y})) canvas.put({x, y}, static_cast<std::uint8_t>((x ^ y) & 0xFF));
      }
    }
    frame_once();
  }

  vlk::app::HdFrame frame() {
    vlk::app::HdFrame f;
    f.plane = &plane;
    f.map = {&hd_map, &snapshot, vlk::render::Magnifier{kMapView, 1}, &reference, 1, nullptr};
    f.picture_scale = 1;
    return f;
  }
  void compose() { composer.compose(canvas, frame(), {&base, nullptr, {}}, composed); }
  const vlk::render::Rgba32Image& flatten() { return composer.flatten(composed, kScale, changed); }
  void frame_once() {
    compose();
    flatten();
  }
  // Changes one 16x16 tile of the flat image's grid in the bottom bar, alternating two pictures.
  void change_tile() {
    flip = !flip;
    for (std::int32_t y = 928; y < 944; ++y) {
      for (std::int32_t x = 640; x < 656; ++x) canvas.put({x, y}, static_cast<std::uint8_t>(flip ? x + y : x * y));
    }
  }
  bool flip = false;
};

Scene& scene() {
  static Scene s;
  return s;
}

void BM_HdCompose_Unchanged(benchmark::State& state) {
  Scene& s = scene();
  s.frame_once();
  for (auto _ : state) {
    s.compose();
    benchmark::DoNotOptimize(s.composed.bytes.data());
  }
  state.counters["hd_pixels"] = static_cast<double>(s.composer.hd_pixels());
}
BENCHMARK(BM_HdCompose_Unchanged)->Unit(benchmark::kMillisecond);

void BM_HdFlatten_Unchanged(benchmark::State& state) {
  Scene& s = scene();
  s.frame_once();
  for (auto _ : state) benchmark::DoNotOptimize(s.flatten().bytes.data());
}
BENCHMARK(BM_HdFlatten_Unchanged)->Unit(benchmark::kMillisecond);

void BM_HdCompose_OneTileChanged(benchmark::State& state) {
  Scene& s = scene();
  s.frame_once();
  for (auto _ : state) {
    state.PauseTiming();
    s.flatten();
    s.change_tile();
    state.ResumeTiming();
    s.compose();
    benchmark::DoNotOptimize(s.composed.bytes.data());
  }
}
BENCHMARK(BM_HdCompose_OneTileChanged)->Unit(benchmark::kMillisecond);

void BM_HdFlatten_OneTileChanged(benchmark::State& state) {
  Scene& s = scene();
  s.frame_once();
  for (auto _ : state) {
    state.PauseTiming();
    s.change_tile();
    s.compose();
    state.ResumeTiming();
    benchmark::DoNotOptimize(s.flatten().bytes.data());
  }
  state.counters["rects"] = static_cast<double>(s.changed.size());
}
BENCHMARK(BM_HdFlatten_OneTileChanged)->Unit(benchmark::kMillisecond);

// One whole frame: compose and flatten with nothing changed.
void BM_HdFrame_Unchanged(benchmark::State& state) {
  Scene& s = scene();
  s.frame_once();
  for (auto _ : state) {
    s.compose();
    benchmark::DoNotOptimize(s.flatten().bytes.data());
  }
}
BENCHMARK(BM_HdFrame_Unchanged)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

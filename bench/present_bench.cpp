// One frame of the game's presentation under the dummy video driver and the software renderer:
// a 640x480 canvas converted to RGBA and presented at scale 4 into a 2560x1920 window, whole, with
// one changed part and with many small ones, scattered or in two places.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <vlk/platform/platform.hpp>
#include <vlk/platform/window.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/render/presentation.hpp>

namespace {

using vlk::render::Rect;

struct Stage {
  vlk::platform::Platform platform{vlk::platform::InitOptions{"present-bench", true}};
  std::unique_ptr<vlk::platform::Window> window;
  vlk::render::Framebuffer8 canvas{{640, 480}, 0};
  vlk::formats::Palette palette;
  vlk::render::Rgba32Image image;

  Stage() {
    vlk::platform::WindowOptions o;
    o.title = "present-bench";
    o.size = {2560, 1920};
    o.vsync = false;
    window = std::make_unique<vlk::platform::Window>(o);
    for (std::int32_t y = 0; y < 480; ++y) {
      auto row = canvas.row(y);
      for (std::size_t x = 0; x < row.size(); ++x) row[x] = static_cast<std::uint8_t>(x ^ static_cast<std::size_t>(y));
    }
    for (std::size_t i = 0; i < 256; ++i) {
      const auto v = static_cast<std::uint8_t>(i);
      palette.colors[i] = {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v / 2)};
    }
  }
};

Stage& stage() {
  static Stage s;
  return s;
}

vlk::render::Presentation scaled(bool smooth) {
  return {{640, 480}, {0, 0, 2560, 1920}, smooth ? 0 : 4, smooth};
}

void BM_ToRgba32_640x480(benchmark::State& state) {
  Stage& s = stage();
  for (auto _ : state) {
    vlk::render::to_rgba32(s.canvas, s.palette, s.image);
    benchmark::DoNotOptimize(s.image.bytes.data());
  }
}
BENCHMARK(BM_ToRgba32_640x480)->Unit(benchmark::kMillisecond);

void present_frames(benchmark::State& state, bool smooth, const std::vector<Rect>* dirty) {
  Stage& s = stage();
  vlk::render::to_rgba32(s.canvas, s.palette, s.image);
  s.window->present(s.image, scaled(smooth), dirty);
  for (auto _ : state) {
    vlk::render::to_rgba32(s.canvas, s.palette, s.image);
    s.window->present(s.image, scaled(smooth), dirty);
  }
}

void BM_Frame_Nearest_WholeUpload(benchmark::State& state) { present_frames(state, false, nullptr); }
BENCHMARK(BM_Frame_Nearest_WholeUpload)->Unit(benchmark::kMillisecond);

void BM_Frame_Linear_WholeUpload(benchmark::State& state) { present_frames(state, true, nullptr); }
BENCHMARK(BM_Frame_Linear_WholeUpload)->Unit(benchmark::kMillisecond);

void BM_Frame_Nearest_OneDirtyRect(benchmark::State& state) {
  static const std::vector<Rect> dirty{{100, 100, 64, 32}};
  present_frames(state, false, &dirty);
}
BENCHMARK(BM_Frame_Nearest_OneDirtyRect)->Unit(benchmark::kMillisecond);

// Many small changed parts scattered over the whole canvas: the window writes at most 100 parts,
// past that the blocks of a 10x10 grid that they touch, so the cost stops growing (with parts
// everywhere, most blocks are touched).
void BM_Frame_Nearest_ManySmallParts(benchmark::State& state) {
  std::vector<Rect> dirty;
  const auto n = static_cast<std::int32_t>(state.range(0));
  for (std::int32_t i = 0; i < n; ++i) dirty.push_back({(i * 37) % 636, (i * 53) % 476, 4, 4});
  present_frames(state, false, &dirty);
}
BENCHMARK(BM_Frame_Nearest_ManySmallParts)->Arg(10)->Arg(100)->Arg(101)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Many small changed parts in one place (trains at a station, 96x64 canvas pixels) and one far
// from it (the clock in the bottom right corner): past 100 parts the window writes the few grid
// blocks that they touch, not the rectangle from the station to the clock.
void BM_Frame_Nearest_ManyPartsInTwoPlaces(benchmark::State& state) {
  std::vector<Rect> dirty;
  const auto n = static_cast<std::int32_t>(state.range(0));
  for (std::int32_t i = 0; i + 1 < n; ++i) dirty.push_back({40 + (i * 37) % 92, 30 + (i * 53) % 60, 4, 4});
  dirty.push_back({600, 460, 32, 12});
  present_frames(state, false, &dirty);
}
BENCHMARK(BM_Frame_Nearest_ManyPartsInTwoPlaces)
    ->Arg(100)
    ->Arg(101)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

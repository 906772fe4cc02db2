// The canvas pixels of the map tools' outlines and drag lines, at magnifier factors 1 and 3.
#include <stdexcept>
#include <vector>

#include <benchmark/benchmark.h>

#include <vlk/app/tools/tool_geometry.hpp>
#include <vlk/app/windows/window_context.hpp>

namespace {

using vlk::render::Point;
using vlk::render::Rect;

// A context with one map view over a 1920 x 1080 canvas and nothing else.
class ViewContext : public vlk::app::WindowContext {
 public:
  explicit ViewContext(int factor) : factor_(factor) {}
  vlk::ui::Desktop& desktop() override { throw std::logic_error("no desktop"); }
  vlk::app::GameSession* session() override { return nullptr; }
  vlk::app::Language language() override { return vlk::app::Language::en; }
  int satellite_stage() override { return 1; }
  vlk::sim::cmd::Result issue(const vlk::sim::cmd::Command&) override { return {}; }
  void message(int, int) override {}
  void own_message(std::string) override {}
  bool open_window(std::string_view) override { return false; }
  void open_legacy(vlk::app::LegacyWindow) override {}
  void redraw_map() override {}
  void view_bounds_changed() override {}
  void play_sound(std::string_view) override {}
  void set_palette(std::optional<vlk::app::PaletteChoice>) override {}
  std::optional<vlk::render::MapViewport> map_viewport() override {
    return vlk::render::MapViewport{.cell_x = 0, .cell_y = 0, .origin = {0, 0}, .redraw = kCanvas};
  }
  vlk::render::Magnifier map_magnifier() override { return {kCanvas, factor_}; }

  static constexpr Rect kCanvas{0, 0, 1920, 1080};

 private:
  int factor_;
};

void BM_FootprintOutline16(benchmark::State& state) {
  ViewContext ctx(static_cast<int>(state.range(0)));
  // 16 x 16 cells along the map's axes: u = x + y - y / 2 and v = y - u.
  std::vector<Point> cells;
  for (int u = 20; u < 36; ++u) {
    for (int v = 0; v < 16; ++v) {
      const int y = u + v;
      cells.push_back({u - y + y / 2, y});
    }
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(vlk::app::tools::map_cell_pixels(ctx, cells, 3, false, ViewContext::kCanvas));
  }
}

void BM_DragLine127(benchmark::State& state) {
  ViewContext ctx(static_cast<int>(state.range(0)));
  // Two parallel lines of a 127-step drag along a map axis (16 x 8 pixels a step).
  const std::vector<vlk::app::tools::Segment> segments{{{10, 20}, {10 + 127 * 16, 20 + 127 * 8}},
                                                       {{14, 18}, {14 + 127 * 16, 18 + 127 * 8}}};
  for (auto _ : state) {
    const std::vector<Point> points = vlk::app::tools::xor_line_points(segments);
    benchmark::DoNotOptimize(vlk::app::tools::finish_points(ctx, points, ViewContext::kCanvas));
  }
}

void BM_WholeMapRectangle(benchmark::State& state) {
  ViewContext ctx(static_cast<int>(state.range(0)));
  // The four edges of the whole 128 x 128 map's diamond.
  const Point top{2048, 0};
  const Point left{0, 1024};
  const Point right{4096, 1024};
  const Point bottom{2048, 2048};
  const std::vector<vlk::app::tools::Segment> segments{{top, right}, {top, left}, {bottom, right}, {bottom, left}};
  for (auto _ : state) {
    const std::vector<Point> points = vlk::app::tools::xor_line_points(segments);
    benchmark::DoNotOptimize(vlk::app::tools::finish_points(ctx, points, ViewContext::kCanvas));
  }
}

}  // namespace

BENCHMARK(BM_FootprintOutline16)->Arg(1)->Arg(3);
BENCHMARK(BM_DragLine127)->Arg(1)->Arg(3);
BENCHMARK(BM_WholeMapRectangle)->Arg(1)->Arg(3);
BENCHMARK_MAIN();

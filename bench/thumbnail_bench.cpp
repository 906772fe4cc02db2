// Making one pick-list picture with `ThumbnailCache::make`: the entry's commands on the blank
// scratch map inside a transaction, a 768 x 576 map picture after them, the rollback and the
// comparison with the picture before. The entry is a station (five rails and the station), drawn
// with the render fixture kit's graphics. A frame makes at most three new pictures, so the aim is
// under 5 ms a picture on one core. Logging has no sinks, modules at info.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include <vlk/content/fixtures.hpp>
#include <vlk/core/log.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/editor_ui/choices.hpp>
#include <vlk/editor_ui/picture_list.hpp>
#include <vlk/render/graphics_fixtures.hpp>
#include <vlk/render/map_renderer.hpp>
#include <vlk/world/exe_tables.hpp>

namespace {

namespace editor = vlk::editor;
namespace ui = vlk::editor_ui;

const editor::Tables& tables() {
  static const editor::Tables t = [] {
    const vlk::world::fixtures::SyntheticExe exe = vlk::content::fixtures::synthetic_exe();
    const std::array<vlk::formats::KnownExe, 1> known = {exe.known()};
    return editor::tables_from_game(vlk::world::read_exe_tables(exe.bytes, "_.EXE", known));
  }();
  return t;
}

struct Kit {
  vlk::render::MapGraphics graphics = vlk::render::fixtures::map_graphics();
  vlk::render::MapRenderer renderer{graphics, vlk::render::fixtures::render_tables()};
  ui::ThumbnailCache cache{tables(), &renderer, vlk::render::fixtures::palette()};
};

bool set_up(benchmark::State& bench) {
  vlk::log::Config logging;
  logging.read_env = false;
  if (vlk::log::init(logging, nullptr)) return true;
  bench.SkipWithError("logging set-up failed");
  return false;
}

// One station picture a run (the scratch map and the picture before are made before timing).
void BM_Thumbnail_Station(benchmark::State& bench) {
  if (!set_up(bench)) return;
  Kit kit;
  const std::vector<ui::Choice> stations = ui::station_choices(tables().transport, false, ui::Lang::en);
  const std::vector<editor::Command>& build = stations[0].build;
  if (kit.cache.make(build).empty()) bench.SkipWithError("the station picture is empty");
  for (auto _ : bench) {
    const ui::Thumbnail t = kit.cache.make(build);
    benchmark::DoNotOptimize(t.pixels.data());
  }
}

// A frame's budget: three station pictures (small, small and large) a run.
void BM_Thumbnail_FrameOfThree(benchmark::State& bench) {
  if (!set_up(bench)) return;
  Kit kit;
  const std::vector<ui::Choice> stations = ui::station_choices(tables().transport, false, ui::Lang::en);
  const std::array<const ui::Choice*, 3> entries{&stations[0], &stations[3], &stations[4]};
  for (const ui::Choice* entry : entries)
    if (kit.cache.make(entry->build).empty()) bench.SkipWithError("a station picture is empty");
  for (auto _ : bench) {
    for (const ui::Choice* entry : entries) {
      const ui::Thumbnail t = kit.cache.make(entry->build);
      benchmark::DoNotOptimize(t.pixels.data());
    }
  }
}

}  // namespace

BENCHMARK(BM_Thumbnail_Station)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thumbnail_FrameOfThree)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

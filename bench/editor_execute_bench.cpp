// One editor command through `Document::execute`, each in its own implicit transaction: the
// journal entry, the executor, the rebuild of the derived city data, the 16-slot file image and
// its SHA-256 state hash, and the byte diff of the undo step. A brush stroke issues one command a
// frame, so the aim is under 2 ms a command on one core.
//
// The map is the synthetic edition's MAP01 on the blank map's flat ground (its own layers hold no
// ground, on which no track could be laid). Every benchmark alternates two commands that undo each
// other's change, so that each run changes the map. Logging has no sinks, modules at info.
#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include <vlk/content/fixtures.hpp>
#include <vlk/core/log.hpp>
#include <vlk/editor/catalogue.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/editor/template.hpp>
#include <vlk/save/catalogue_ext.hpp>
#include <vlk/world/exe_tables.hpp>

namespace {

namespace fs = std::filesystem;
namespace editor = vlk::editor;

const editor::Tables& tables() {
  static const editor::Tables t = [] {
    const vlk::world::fixtures::SyntheticExe exe = vlk::content::fixtures::synthetic_exe();
    const std::array<vlk::formats::KnownExe, 1> known = {exe.known()};
    return editor::tables_from_game(vlk::world::read_exe_tables(exe.bytes, "_.EXE", known));
  }();
  return t;
}

// MAP01 of the synthetic CD, given the blank map's layers and saved, then opened again.
std::unique_ptr<editor::Document> flat_map01(benchmark::State& bench) {
  vlk::log::Config logging;
  logging.read_env = false;
  if (!vlk::log::init(logging, nullptr)) bench.SkipWithError("logging set-up failed");
  const fs::path dir = fs::temp_directory_path() / ("velkor-editor-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  vlk::content::fixtures::write_cd_folder(dir / "cd");
  vlk::save::IoReport report;
  std::unique_ptr<editor::Document> doc = editor::Document::open(dir / "cd" / "MAP01", tables(), report);
  vlk::save::SaveSet set = doc->to_save_set();
  vlk::sim::transport::MapLayers layers;
  editor::detail::blank_layers(layers);
  vlk::save::store_map_layers(layers, set);
  set.write(dir / "flat", vlk::save::WriteKind::map_folder, report);
  doc = editor::Document::open(dir / "flat", tables(), report);
  fs::remove_all(dir);
  return doc;
}

void run_pair(benchmark::State& bench, const editor::Command& a, const editor::Command& b) {
  const std::unique_ptr<editor::Document> doc = flat_map01(bench);
  if (!doc->execute(a).ok() || !doc->execute(b).ok()) bench.SkipWithError("the commands are refused");
  bool first = true;
  for (auto _ : bench) {
    const editor::Result result = doc->execute(first ? a : b);
    benchmark::DoNotOptimize(result.refusal);
    first = !first;
  }
  bench.counters["undo_steps"] = static_cast<double>(doc->history().steps().size());
}

vlk::sim::cmd::TrackDrag rail_drag(bool remove) {
  vlk::sim::cmd::TrackDrag drag;
  drag.remove = remove ? 1 : 0;
  drag.x = 40;
  drag.ys = 40 - 6;
  drag.tunnel_level = 3;
  drag.dir = 3;
  drag.steps = 10;
  return drag;
}

void BM_Execute_SetCellStack(benchmark::State& bench) {
  std::array<std::uint8_t, 16> stack{};
  stack.fill(0xFF);
  stack[0] = stack[1] = stack[2] = 0x36;
  stack[3] = 0xB3;
  const std::string field = editor::stack_to_hex(stack);
  stack[3] = 0x00;
  const std::string open_land = editor::stack_to_hex(stack);
  run_pair(bench, editor::SetCellStack{50, 50, field}, editor::SetCellStack{50, 50, open_land});
}

void BM_Execute_TerrainRaise(benchmark::State& bench) {
  run_pair(bench, editor::TerrainEdit{"raise", 64, 64, 8, 16, 12, 0}, editor::TerrainEdit{"lower", 64, 64, 8, 16, 12, 0});
}

void BM_Execute_TrackDrag(benchmark::State& bench) {
  run_pair(bench, editor::SimCommand{rail_drag(false)}, editor::SimCommand{rail_drag(true)});
}

}  // namespace

BENCHMARK(BM_Execute_SetCellStack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Execute_TerrainRaise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Execute_TrackDrag)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

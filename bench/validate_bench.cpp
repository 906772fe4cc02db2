// The map validator over the fixture game's map with the program-file checks on, as the editor's
// validation panel runs it in a frame after each change: every cell for terrain, catalogue, track
// kinds, towers, portals and junction pieces, the recount on a copy of the map layers, the stop,
// junction and vehicle records and both super projects. The aim is under 10 ms a run.
//
// `Idle` validates the fixture game at its start; `UnderConstruction` adds a super project under
// construction, whose build step runs on a copy of the whole network.
//
// Logging has no sinks and the modules their default level (info).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/editor/validate.hpp>
#include <vlk/save/av_codec.hpp>
#include <vlk/save/json.hpp>
#include <vlk/sim/game_fixtures.hpp>

namespace {

namespace fx = vlk::sim::fixtures;
namespace editor = vlk::editor;

void validate_game(benchmark::State& bench, bool project) {
  vlk::log::Config logging;
  logging.read_env = false;
  if (!vlk::log::init(logging, nullptr)) bench.SkipWithError("logging set-up failed");
  const auto game = fx::make_fixture_game(1);
  vlk::save::AvImage av;
  av.state = game->state;
  if (project) {
    vlk::sim::SuperProject& p = av.state.super_projects[0];
    p = vlk::sim::SuperProject{1, 0, 4, 100, 0, 100, 6, {}};
  }
  const std::vector<std::uint8_t> bytes = vlk::save::encode_av(av, vlk::save::AvWriteMode::canonical);
  std::copy(bytes.begin(), bytes.end(), av.raw.begin());
  const vlk::save::Json info = vlk::save::Json::object();
  const editor::ValidationInput input{game->net, game->city, av, info, editor::Origin::original, "FIXTURE", "h", "h"};
  std::size_t findings = 0;
  for (auto _ : bench) {
    const std::vector<editor::Finding> out = editor::validate(input, editor::ValidateOptions{true});
    findings = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  bench.counters["findings"] = static_cast<double>(findings);
}

void BM_Validate_Idle(benchmark::State& bench) { validate_game(bench, false); }
void BM_Validate_UnderConstruction(benchmark::State& bench) { validate_game(bench, true); }

}  // namespace

BENCHMARK(BM_Validate_Idle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Validate_UnderConstruction)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

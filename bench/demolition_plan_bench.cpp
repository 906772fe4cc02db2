// One demolish click planned on the busy network with a town over it, as the map's demolish tool
// plans the click under the pointer for its ghost preview: the reservation and building look-ups,
// the transport search, the removal test of the drag candidates on copies, and the check of the
// answer on a copy of the whole game (`validate`).
//
// `AllCandidates` clicks a support pillar between two lines, a piece of no class the drag tools
// know and that none of them removes, so all 36 candidates run; `RailPiece` clicks a rail cell of
// a line, which an early candidate takes away. The aim is under 16 ms a click: one frame of the
// preview at 60 Hz.
//
// Logging has no sinks and the modules their default level (info).
#include <benchmark/benchmark.h>

#include <vlk/core/log.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/commands/demolition_plan.hpp>
#include <vlk/sim/transport_fixtures.hpp>

namespace {

namespace fx = vlk::sim::fixtures;
namespace cmd = vlk::sim::cmd;
using vlk::sim::transport::Cell;

void plan_click(benchmark::State& bench, Cell click, bool pillar, bool expect_command) {
  vlk::log::Config logging;
  logging.read_env = false;
  if (!vlk::log::init(logging, nullptr)) bench.SkipWithError("logging set-up failed");
  fx::Town town;
  town.net = fx::busy_network();
  town.net.tables = fx::transport_tables(fx::city_exe_content());
  if (pillar && !town.net.map.set_track_sprite(click.x, click.y, 0, fx::sprite::kPillar)) {
    bench.SkipWithError("the pillar was refused");
  }
  cmd::Target target;
  target.state = &town.state;
  target.rules = &town.net.rules;
  target.net = &town.net;
  target.city = &town.city;
  const cmd::CommandCheck check = [&](const cmd::Command& c) { return cmd::validate(c, target, false); };
  for (auto _ : bench) {
    const cmd::DemolishPlan plan = cmd::plan_demolish(town.net, &town.city, town.state, click.x, click.y, 15,
                                                      cmd::DemolishScope::everything, check);
    if (plan.kind != cmd::DemolishKind::track || plan.command.has_value() != expect_command) {
      bench.SkipWithError("the click did not plan what it should");
    }
    benchmark::DoNotOptimize(plan);
  }
}

void BM_DemolishPlan_AllCandidates(benchmark::State& bench) { plan_click(bench, fx::busy_gap_cell(), true, false); }
BENCHMARK(BM_DemolishPlan_AllCandidates)->Unit(benchmark::kMillisecond);

void BM_DemolishPlan_RailPiece(benchmark::State& bench) {
  plan_click(bench, fx::run({1, 4}, 3, 11).back(), false, true);
}
BENCHMARK(BM_DemolishPlan_RailPiece)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The whole check of a mod package at the default 120 days: a folder mod whose simulation script
// is subscribed to `time.hour` and writes its storage every hour, so the three lanes of the
// determinism run call into Lua 2880 times each and compare a changing storage every game hour.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <vlk/cli/mod_check.hpp>
#include <vlk/testing/support.hpp>

#include "mod_kit.hpp"

namespace {

namespace kit = vlk::mods::kit;

void BM_CheckMod120Days(benchmark::State& state) {
  const vlk::testing::TempDir dir;
  const kit::Files files{
      {"mod.json", kit::manifest_json("hourly", R"("api":"1.0","contents":{"scripts":{"sim":"scripts/main.lua"}})")},
      {"scripts/main.lua",
       "vlk.on('game.init', function() vlk.storage.hours = 0 vlk.storage.days = {} end)\n"
       "vlk.on('time.hour', function(ev)\n"
       "  vlk.storage.hours = vlk.storage.hours + 1\n"
       "  vlk.storage.last = ev.year * 10000 + ev.month * 100 + ev.day\n"
       "  vlk.storage.days[ev.day] = (vlk.storage.days[ev.day] or 0) + ev.hour\n"
       "end)\n"}};
  const std::filesystem::path path = kit::write_folder_mod(dir / "mods", "hourly", files);
  const vlk::cli::CheckOptions options;  // 120 days
  for (auto _ : state) {
    const vlk::cli::CheckReport report = vlk::cli::check_mod(path, options);
    if (!report.findings.empty() || report.notes.empty() || !report.notes.back().starts_with("determinism: 120 day(s)")) {
      state.SkipWithError("the fixture mod did not pass its check");
      break;
    }
    benchmark::DoNotOptimize(report);
  }
}
BENCHMARK(BM_CheckMod120Days)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Opening the Modern load list (SPIEL LADEN) with nine saved games whose sidecars (VELKOR.JSON)
// hold 50 MB each: the list's press through the System menu, its rows, their thumbnails and the
// first frame. `normal`: nine ordinary saves; `remake_only`: nine saves that keep their scenario in
// the sidecar (AV.DAT holds scenario 0), so the list must read it to show them.
//
// The nine sidecars are hard links to one file of 50 MB: the save's own members and a list of
// texts of 100 KB each (the JSON reader takes at most 500,000 values, so a sidecar that large is
// made of long texts). The file stays in the page cache, so the figures are those of the
// program's own work, not of the disk.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/game_app.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/core/log.hpp>
#include <vlk/testing/support.hpp>

#include "session_kit.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSidecarBytes = 50'000'000;
constexpr std::uint16_t kLoadList = 161;

// The fixture game's save with a sidecar of about kSidecarBytes: its own members and a list of
// long texts.
void write_big_save(const fs::path& folder, bool hide_scenario) {
  auto session = vlk::app::session_kit::new_game();
  if (!session->save(folder).ok()) throw std::runtime_error("the fixture save failed");
  std::string sidecar = vlk::testing::read_text(folder / "VELKOR.JSON");
  sidecar.erase(sidecar.rfind('}'));
  if (hide_scenario) sidecar += R"(,"catalogue":{"scenario":9},"remake_only":true)";
  sidecar += R"(,"padding":[)";
  const std::string text = "\"" + std::string(100'000, 'x') + "\",";
  while (sidecar.size() < kSidecarBytes) sidecar += text;
  sidecar += "\"\"]}";
  std::ofstream(folder / "VELKOR.JSON", std::ios::binary) << sidecar;
  if (hide_scenario) {
    std::vector<std::uint8_t> av = vlk::testing::read_file(folder / "AV.DAT");
    av[0] = 0;
    av[1] = 0;
    vlk::testing::write_file(folder / "AV.DAT", av);
  }
}

void BM_OpenLoadList(benchmark::State& bench, bool hide_scenario) {
  vlk::log::Config logging;
  logging.read_env = false;
  if (!vlk::log::init(logging, nullptr)) bench.SkipWithError("logging set-up failed");
  vlk::app::Settings settings;
  settings.messages = false;
  vlk::app::fixtures::AppDriver d(settings, {640, 480});
  const vlk::app::UserDirs dirs = d.kit().config().dirs;
  fs::create_directories(dirs.saves);
  const fs::path first = dirs.slot_folder(1);
  write_big_save(first, hide_scenario);
  for (unsigned n = 2; n <= 9; ++n) {
    const fs::path folder = dirs.slot_folder(n);
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(first)) {
      fs::create_hard_link(entry.path(), folder / entry.path().filename());
    }
  }
  d.frame();
  std::size_t rows = 0;
  for (auto _ : bench) {
    d.app().press(kLoadList);
    d.frame();
    rows = vlk::app::GameAppAccess::slot_lists(d.app()).slots(kLoadList).size();
  }
  if (rows != 9) bench.SkipWithError("the load list does not show the nine saves");
  bench.counters["slots"] = static_cast<double>(rows);
}

BENCHMARK_CAPTURE(BM_OpenLoadList, normal, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_OpenLoadList, remake_only, true)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// One frame of the game program's pass over the synthetic game folder on the map screen: the
// fixture game started with --new-game on a headless window (SDL's dummy video driver and the
// software renderer) of 1280 x 960 pixels at zoom 2. A frame runs from the event poll to the
// window's present, with the game ticks of 1/60 s, the map drawing, the palette conversion and the
// GUI frame; the pacer's wait is not part of it.
//
// Logging has no sinks and the modules their default level (info).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include <vlk/core/log.hpp>
#include <vlk/platform/platform.hpp>
#include <vlk/testing/support.hpp>

#include "game_folder.hpp"
#include "shell/game.hpp"

namespace {

void BM_ShellGameFrame(benchmark::State& bench) {
  vlk::log::Config logging;
  logging.read_env = false;
  if (!vlk::log::init(logging, nullptr)) bench.SkipWithError("logging set-up failed");
  setenv("SDL_VIDEO_DRIVER", "dummy", 1);
  setenv("SDL_AUDIO_DRIVER", "dummy", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  const vlk::testing::TempDir dir;
  const vlk::app::shell_test::GameFolder folder(dir / "data");
  const auto known = folder.known();
  vlk::app::LoadedData data(folder.root, known);
  const vlk::app::UserDirs dirs = vlk::app::user_dirs_at(dir / "user", false);
  const vlk::platform::Platform platform(vlk::platform::InitOptions{"velkor-bench", true});
  vlk::platform::WindowOptions wo;
  wo.title = "Velkor";
  wo.size = {1280, 960};
  wo.vsync = false;
  wo.imgui = true;
  vlk::platform::Window window(wo);
  vlk::app::Options options;
  options.data = folder.root;
  options.headless = true;
  options.no_videos = true;
  options.skip_registration = true;
  options.window = {1280, 960};
  options.new_game = "7";
  vlk::app::Settings settings;
  settings.zoom = 2;
  vlk::app::Game game(options, data, dirs, settings, std::make_shared<const vlk::app::GameMods>());
  if (!game.begin(window) || game.frame(window) != vlk::app::Game::FrameEnd::go_on) {
    bench.SkipWithError("the game did not start");
    return;
  }
  if (game.app().screen() != vlk::app::Screen::map) bench.SkipWithError("not on the map screen");
  for (auto _ : bench) {
    if (game.frame(window) != vlk::app::Game::FrameEnd::go_on) bench.SkipWithError("frame failed");
  }
  bench.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
  (void)game.finish(window);
}
BENCHMARK(BM_ShellGameFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();

// The first start on a real display: starts the platform, takes the display size it records and
// runs the first start with it, writing the settings file named on the command line. Prints
// "display <w>x<h> written <0|1> fullscreen <0|1> zoom <n>".
#include <cstdio>
#include <exception>

#include <vlk/app/user_data.hpp>
#include <vlk/platform/platform.hpp>

// The X11 client libraries that SDL loads keep a few allocations until exit that LeakSanitizer
// cannot attribute; leaks of the code under test are checked by app_tests.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: app_first_start_probe DIP.DAT SETTINGS.json\n");
    return 2;
  }
  try {
    const vlk::platform::Platform platform(vlk::platform::InitOptions{"first-start-probe", false});
    const auto& info = platform.info();
    bool found = false;
    vlk::app::Settings settings = vlk::app::load_settings(argv[2], found);
    if (found) {
      std::fprintf(stderr, "a settings file exists already\n");
      return 1;
    }
    const bool written = vlk::app::first_start(settings, argv[1], platform.headless(), false,
                                               {info.display_width, info.display_height}, argv[2]);
    std::printf("display %dx%d written %d fullscreen %d zoom %d\n", info.display_width, info.display_height,
                written ? 1 : 0, settings.fullscreen ? 1 : 0, settings.zoom);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

// A stand-in for the game's frame loop on a real X server: opens the window at its automatic
// size with the software renderer (and resizes it to WxH when asked), shows a pattern canvas at
// the presentation's scale, writes the grabbed frame as a PNG and prints "window <X11 id> <w>x<h>",
// then keeps presenting until its standard input closes. With --refresh-waits N it instead opens a
// window with vsync, shows one canvas until the window is settled, then presents it N times
// unchanged and prints "presents N drawn D waits W": W the refresh waits of those presents,
// counted on a clock of its own that moves only when the window sleeps.
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include <vector>

#include <vlk/formats/png.hpp>
#include <vlk/platform/platform.hpp>
#include <vlk/platform/window.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/render/presentation.hpp>

// The X11 client libraries that SDL loads at run time keep a few small allocations until exit that
// LeakSanitizer cannot attribute to a module, so leak checking is off in this probe; the platform
// code's leaks are checked by platform_tests on the dummy driver.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

bool stdin_closed() {
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  if (::poll(&fd, 1, 0) <= 0) return false;
  char c = 0;
  return ::read(STDIN_FILENO, &c, 1) <= 0;
}

// The window's refresh waits for a run of unchanged frames.
int count_refresh_waits(int frames) {
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  const vlk::platform::Platform platform(vlk::platform::InitOptions{"window-probe", false});
  vlk::platform::WindowOptions options;
  options.title = "window probe";
  options.size = {320, 240};
  options.vsync = true;
  vlk::platform::Window window(options);
  const vlk::render::Rgba32Image canvas{{320, 240}, std::vector<std::uint8_t>(320 * 240 * 4, 90), 320 * 4};
  const vlk::render::Presentation p{{320, 240}, {0, 0, 320, 240}, 1, false};
  const std::vector<vlk::render::Rect> none;
  // Settled: the window is mapped, its events are read and a frame is left as it is.
  int settled = 0;
  for (int i = 0; i < 2000 && settled < 20; ++i) {
    bool events = false;
    while (window.poll_event()) events = true;
    window.present(canvas, p, &none);
    settled = events || window.last_present_drawn() ? 0 : settled + 1;
  }
  std::uint64_t now = 1'000'000'000;
  int waits = 0;
  window.set_refresh_clock({[&now] { return now; },
                            [&](std::uint64_t ns) {
                              ++waits;
                              now += ns;
                            }});
  // The first wait on the new clock sets the refresh schedule; the count starts after it.
  window.present(canvas, p, &none);
  waits = 0;
  int drawn = 0;
  for (int i = 0; i < frames; ++i) {
    window.present(canvas, p, &none);
    if (window.last_present_drawn()) ++drawn;
  }
  std::printf("presents %d drawn %d waits %d\n", frames, drawn, waits);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--refresh-waits") == 0) return count_refresh_waits(std::atoi(argv[2]));
  vlk::render::Size resize{};
  if ((argc != 2 && argc != 3) || (argc == 3 && std::sscanf(argv[2], "%dx%d", &resize.w, &resize.h) != 2)) {
    std::fprintf(stderr, "usage: platform_window_probe GRAB.png [WxH]\n");
    return 2;
  }
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  const vlk::platform::Platform platform(vlk::platform::InitOptions{"window-probe", false});
  vlk::platform::WindowOptions options;
  options.title = "window probe";
  options.vsync = false;
  vlk::platform::Window window(options);

  vlk::render::Framebuffer8 canvas({640, 480}, 0);
  for (std::int32_t y = 0; y < canvas.height(); ++y) {
    auto row = canvas.row(y);
    for (std::size_t x = 0; x < row.size(); ++x) row[x] = static_cast<std::uint8_t>((x / 8 + static_cast<std::size_t>(y)) & 255);
  }
  vlk::formats::Palette palette;
  for (std::size_t i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    palette.colors[i] = {v, static_cast<std::uint8_t>(v * 3), static_cast<std::uint8_t>(255 - v)};
  }
  vlk::render::Rgba32Image image;
  vlk::render::to_rgba32(canvas, palette, image);
  vlk::render::ScalingSettings settings;
  settings.mode = vlk::render::AspectMode::fixed;

  // Let the window be mapped and settle before the frame that is grabbed.
  const auto settle = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      while (window.poll_event()) {
      }
      window.present(image, vlk::render::compute_presentation(window.pixel_size(), settings));
      SDL_Delay(10);
    }
  };
  settle(30);
  if (resize.w > 0) {
    window.set_pixel_size(resize);
    for (int i = 0; i < 500 && window.pixel_size() != resize; ++i) settle(1);
    settle(30);
  }
  bool grabbed = false;
  window.grab_next_frame([&](const vlk::render::Rgba32Image& frame) {
    vlk::formats::write_png_rgba(argv[1], static_cast<std::uint32_t>(frame.size.w),
                                 static_cast<std::uint32_t>(frame.size.h), frame.bytes);
    grabbed = true;
  });
  window.present(image, vlk::render::compute_presentation(window.pixel_size(), settings));
  if (!grabbed) return 1;
  const auto id = SDL_GetNumberProperty(SDL_GetWindowProperties(static_cast<SDL_Window*>(window.native_handle())),
                                        SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
  const vlk::render::Size size = window.pixel_size();
  std::printf("window %lld %dx%d\n", static_cast<long long>(id), size.w, size.h);
  std::fflush(stdout);
  while (!stdin_closed()) {
    while (window.poll_event()) {
    }
    window.present(image, vlk::render::compute_presentation(window.pixel_size(), settings));
    SDL_Delay(20);
  }
  return 0;
}

// The options window's Modern page: one change of a setting rebuilds the records and draws the
// whole page again, which a volume slider drag does every frame.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/system_services.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/fixtures.hpp>

namespace {

using namespace vlk;

// Keeps the settings in memory for one benchmark run. The notifications and requests below are
// empty, so an iteration carries no cost from a host reacting to a changed setting.
class Services : public app::SystemServices {
 public:
  app::Settings& settings() override { return settings_; }
  void settings_changed() override {}
  void set_speed(int speed) override { settings_.speed = speed; }
  app::SystemUiState& ui_state() override { return state_; }
  // The area given here matches the 640 x 785 framebuffer of the benchmark; change the two
  // together, or the window is placed for another screen size.
  render::Point menu_window_position(std::uint16_t code, render::Size size) override {
    return app::menu_window_position(code, size, {0, 0, 640, 785}, {0, 0});
  }
  void cover_system_menu() override {}
  void request_quit() override {}
  void open_message_log() override {}

 private:
  app::Settings settings_;
  app::SystemUiState state_;
};

// Holds references only, so the desktop and the services must outlive it.
class Context : public app::WindowContext {
 public:
  Context(ui::Desktop& desktop, app::SystemServices& services) : desktop_(desktop), services_(services) {}
  ui::Desktop& desktop() override { return desktop_; }
  // Null means that no game is running: the window has to open and redraw without one.
  app::GameSession* session() override { return nullptr; }
  app::Language language() override { return app::Language::en; }
  int satellite_stage() override { return 1; }
  sim::cmd::Result issue(const sim::cmd::Command&) override { return {}; }
  void message(int, int) override {}
  void own_message(std::string) override {}
  bool open_window(std::string_view) override { return false; }
  void open_legacy(app::LegacyWindow) override {}
  void redraw_map() override {}
  void view_bounds_changed() override {}
  void play_sound(std::string_view) override {}
  void set_palette(std::optional<app::PaletteChoice>) override {}
  app::SystemServices* system() override { return &services_; }

 private:
  ui::Desktop& desktop_;
  app::SystemServices& services_;
};

void BM_OptionsPageAfterOneChange(benchmark::State& state) {
  ui::fixtures::DesktopKit kit;
  render::Framebuffer8 fb({640, 785}, 0);
  // Locals are destroyed in reverse order: the window goes first, then the context, the services,
  // the desktop and last the framebuffer, so nothing outlives what it refers to.
  ui::Desktop desktop(fb, kit.resources(), ui::fixtures::cursor_image());
  Services services;
  Context ctx(desktop, services);
  const app::WindowEntry* row = app::find_window("options");
  if (row == nullptr) {
    state.SkipWithError("no options row");
    return;
  }
  std::unique_ptr<app::GameWindow> window = row->make(*row);
  // Any other step ends the run here, before events go to a window that did not stay open.
  if (window->open(ctx) != app::Step::keep) {
    state.SkipWithError("the options window did not open");
    return;
  }
  bool up = false;
  for (auto _ : state) {
    // The music volume's "-" and "+" buttons, in turn, so every event changes the value.
    window->on_event(ctx, up ? 1016 : 1015);
    // The ids run 1015, 1016, 1015 and so on, which keeps the volume within a step of its start
    // however many iterations run; one id repeated would push it to the end of its range.
    up = !up;
    benchmark::DoNotOptimize(fb.pixels().data());
  }
}
BENCHMARK(BM_OptionsPageAfterOneChange)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

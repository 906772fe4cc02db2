/*
 * Places the System-menu windows, decides when the programmed pause falls due and gives
 * SystemServices its default behaviour. Several defaults do nothing or give an empty answer.
 * Others do real work through the object's own methods: apply_display() copies the choice into
 * settings() and then reports the change.
 */
#include <vlk/app/windows/system_services.hpp>

#include <algorithm>

#include <vlk/sim/game_state.hpp>

namespace vlk::app {

render::Point menu_window_position(std::uint16_t code, render::Size size, render::Rect area, render::Point subwindow) {
  const std::int32_t bottom = area.y + area.h;
  render::Point at;
  if (code == 0) {
    at = {area.x + (area.w - size.w) / 2, area.y + (area.h - size.h) / 2};
  } else {
    at = subwindow;
    if (code == 163) {
      at.x = area.x + 136;
      // With the area at y = 0 and 480 high, a window 120 high wanted at 400 moves up to 360. A
      // window taller than the area starts at 0.
      at.y = std::max(std::min(subwindow.y, bottom - size.h), 0);
    }
  }
  if (at.y + size.h > bottom) at.y = std::max(bottom - size.h, 0);
  return at;
}

// Stays true after the date has passed: for 31 December of year 1, 1 January of year 2 is due
// because the year decides before month and day.
bool PauseProgram::due(std::int32_t game_year, std::int32_t game_month, std::int32_t game_day) const noexcept {
  if (!on) return false;
  if (game_year != year) return game_year > year;
  if (game_month != month) return game_month > month;
  return game_day >= day;
}

std::int32_t PauseProgram::clamp_day() noexcept {
  const auto last = static_cast<std::int32_t>(
      sim::days_in_month(static_cast<unsigned>(std::max(year, 0)), static_cast<unsigned>(std::max(month, 0))));
  day = std::clamp(day, 1, last);
  return day;
}

SystemServices::~SystemServices() = default;

void SystemServices::open_keybindings() {}
void SystemServices::open_info_tool(int) {}
std::vector<LanguagePackInfo> SystemServices::language_packs() { return {}; }
void SystemServices::return_to_main_menu() {}
bool SystemServices::game_unsaved() { return false; }

std::vector<render::Size> SystemServices::resolutions(const DisplaySettings& display) {
  return resolution_choices(window_sizes({0, 0}), display.format);
}

void SystemServices::apply_display(const DisplaySettings& display) {
  Settings& s = settings();
  s.fullscreen = display.fullscreen;
  s.display_format = display.format;
  s.resolution = display.resolution;
  settings_changed();
}

std::optional<int> SystemServices::display_confirm_seconds() { return std::nullopt; }
void SystemServices::confirm_display(bool) {}
std::uint64_t SystemServices::display_generation() { return 0; }

}  // namespace vlk::app

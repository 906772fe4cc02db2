#pragma once
// What the windows of the system menu (options, speed, pause program, quit, information, display
// settings, language packs) need of the application beyond the window context. A window reaches
// it through `WindowContext::system`, which is null where no application stands behind the
// context.
#include <cstdint>
#include <optional>
#include <vector>

#include <vlk/app/display_settings.hpp>
#include <vlk/app/user_data.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/texts/language_pack.hpp>

namespace vlk::app {

// The pause program: the date at which the game pauses.
struct PauseProgram {
  bool on = false;   // the program is active
  bool set = false;  // a date was set
  std::int32_t year = 1;
  std::int32_t month = 4;
  std::int32_t day = 1;

  // Whether the armed program's date has come at the given game date: a different year decides
  // by year, else a different month by month, else the game's day reaches the program's day.
  bool due(std::int32_t game_year, std::int32_t game_month, std::int32_t game_day) const noexcept;
  // Keeps the day within 1 and the length of the program's month (leap years included) and
  // returns it.
  std::int32_t clamp_day() noexcept;

  bool operator==(const PauseProgram&) const = default;
};

// The state that the system windows show and change, owned by the application.
struct SystemUiState {
  PauseProgram pause;
  std::int32_t music_mode = 1;  // the music switch; the sound board plays music when not 0
  bool grid = true;
  bool operator==(const SystemUiState&) const = default;
};

namespace sysui {
// The slider of a system window that follows the held left button.
struct SliderDrag {
  int which_ = -1;  // the slider being dragged; -1 for none
};
}  // namespace sysui

// The Classic screen, the area of system-menu windows off the map screen.
inline constexpr render::Rect kClassicScreen{0, 0, 640, 480};

// Where a system-menu window of `size` opens for the menu event code: code 0 centres it in the
// area; other codes take the DOS game's place of that entry's subwindow (`subwindow`), and code
// 163 (the options window) x at the area's x + 136 with the subwindow's y kept inside the area.
// A window that would reach below the area moves up, but never above y 0.
render::Point menu_window_position(std::uint16_t code, render::Size size, render::Rect area, render::Point subwindow);

class SystemServices {
 public:
  SystemServices() = default;
  SystemServices(const SystemServices&) = default;
  SystemServices(SystemServices&&) = default;
  SystemServices& operator=(const SystemServices&) = default;
  SystemServices& operator=(SystemServices&&) = default;
  virtual ~SystemServices();

  // The persistent settings, changed in place by the options windows.
  virtual Settings& settings() = 0;
  // The settings were changed: the application applies and saves them.
  virtual void settings_changed() = 0;
  virtual void set_speed(int speed) = 0;
  virtual SystemUiState& ui_state() = 0;
  virtual render::Point menu_window_position(std::uint16_t code, render::Size size) = 0;
  // Covers the system menu of the title flow while a window stands over it.
  virtual void cover_system_menu() = 0;
  // Records the replay of the running game, then asks the program to quit at the end of the frame.
  virtual void request_quit() = 0;
  virtual void open_keybindings();
  virtual void open_message_log() = 0;
  // Asks for that information tool at the next update without a modal game window.
  virtual void open_info_tool(int tool);
  virtual std::vector<LanguagePackInfo> language_packs();
  virtual void return_to_main_menu();
  // A game runs on the map screen and changed since its last save or load.
  virtual bool game_unsaved();
  // The resolutions to offer: by default the window sizes of the display format.
  virtual std::vector<render::Size> resolutions(const DisplaySettings& display);
  // By default writes the three display members into `settings` and calls `settings_changed`.
  virtual void apply_display(const DisplaySettings& display);
  // While a display change waits for confirmation, the whole seconds left (rounded up, never
  // below 0); empty when none waits.
  virtual std::optional<int> display_confirm_seconds();
  virtual void confirm_display(bool keep);
  // Grows with every display change.
  virtual std::uint64_t display_generation();
};

}  // namespace vlk::app

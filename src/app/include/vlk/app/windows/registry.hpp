#pragma once
// The registry of the game windows: one constant row per window, telling what opens it, which
// window of the DOS game's window table it shows, its German title, the player command that
// opening it issues and the factory that makes it.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include <vlk/app/windows/game_window.hpp>
#include <vlk/sim/commands/command.hpp>

namespace vlk::app {

enum class Trigger : std::uint8_t {
  bottom_bar = 0,
  left_panel = 1,
  tool = 2,
  system_menu = 3,
  map_click = 4,
  child = 5,  // opened by another window or by the application, never by an event word of its own
};

struct WindowEntry;

// Makes the window of a row; empty when it cannot. A null factory means the row has none.
using WindowFactory = std::unique_ptr<GameWindow> (*)(const WindowEntry& row);

struct WindowEntry {
  std::string_view name;             // unique; used by open_window and the logs
  Trigger trigger = Trigger::child;  //
  std::uint16_t event = 0;           // the DOS game's code that opens it; tool number = event - 256
  std::int32_t fmt_id = -1;          // the window-table window it shows; -1 for none
  std::string_view title;            // German, in capitals, UTF-8
  std::optional<sim::cmd::Command> open_command;  // issued each time the window opens
  WindowFactory make = nullptr;
};

inline constexpr std::size_t kWindowRows = 64;

// The rows, built on the first call (from any thread) and kept for the life of the program.
std::span<const WindowEntry> window_registry();
// The first row of that exact name; null when none.
const WindowEntry* find_window(std::string_view name);
// The first row with that trigger and event; null for event 0 and when none.
const WindowEntry* find_window(Trigger trigger, std::uint16_t event);
// The first row that shows that window-table window; null for a negative number and when none.
const WindowEntry* find_window_by_fmt(std::int32_t fmt_id);

// The factories the rows name. Those whose window is built elsewhere make a stub window until
// that window exists; each is defined in a file of its own below src/windows/pending/, which the
// window's own implementation replaces.
namespace factory {
std::unique_ptr<GameWindow> sales_bar(const WindowEntry& row);
std::unique_ptr<GameWindow> report(const WindowEntry& row);
std::unique_ptr<GameWindow> subsidiaries(const WindowEntry& row);
std::unique_ptr<GameWindow> growth(const WindowEntry& row);
std::unique_ptr<GameWindow> stock_market(const WindowEntry& row);
std::unique_ptr<GameWindow> bank(const WindowEntry& row);
std::unique_ptr<GameWindow> left_panel(const WindowEntry& row);
std::unique_ptr<GameWindow> vehicle_panel(const WindowEntry& row);
std::unique_ptr<GameWindow> track_tools(const WindowEntry& row);
std::unique_ptr<GameWindow> vehicle_tools(const WindowEntry& row);
std::unique_ptr<GameWindow> station_tools(const WindowEntry& row);
std::unique_ptr<GameWindow> schedule_tools(const WindowEntry& row);
std::unique_ptr<GameWindow> building_tools(const WindowEntry& row);
std::unique_ptr<GameWindow> super_project(const WindowEntry& row);
// The generic map tools: rows that no specific tool factory takes.
std::unique_ptr<GameWindow> tool_session(const WindowEntry& row);
std::unique_ptr<GameWindow> options(const WindowEntry& row);
// Routes by the row's window: 5 to 8 the information window, 29, 59 and 92 the BMP export,
// others the stub window.
std::unique_ptr<GameWindow> info(const WindowEntry& row);
// The INFORMATION menu (window 5) or, for windows 6 to 8, one of its pages opened at once.
std::unique_ptr<GameWindow> game_info(const WindowEntry& row);
// The BMP export window (29) over the pending request, or an error banner (59, 92).
std::unique_ptr<GameWindow> bmp_export(const WindowEntry& row);
std::unique_ptr<GameWindow> speed(const WindowEntry& row);
std::unique_ptr<GameWindow> pause_program(const WindowEntry& row);
std::unique_ptr<GameWindow> quit(const WindowEntry& row);
std::unique_ptr<GameWindow> map_window_options(const WindowEntry& row);
std::unique_ptr<GameWindow> overlay_menu(const WindowEntry& row);
std::unique_ptr<GameWindow> station_window(const WindowEntry& row);
std::unique_ptr<GameWindow> text_input(const WindowEntry& row);
std::unique_ptr<GameWindow> question(const WindowEntry& row);
}  // namespace factory

}  // namespace vlk::app

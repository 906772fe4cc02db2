/*
 * Builds a fixed table of window rows on first use and answers three kinds of lookup on it: by
 * name, by trigger and event, and by layout number. Each lookup scans the rows in table order and
 * returns a pointer to the first match, or null. The rows live in one static vector that is not
 * changed after it is built, so these pointers stay good until the program ends. A row also
 * carries the factory that makes its window, and some rows carry a command.
 */
#include <vlk/app/windows/registry.hpp>

#include <vector>

namespace vlk::app {
namespace {

using T = Trigger;
namespace f = factory;
namespace cmd = sim::cmd;

// The name and the title are kept as views, not copies, so they have to be given text that lives
// as long as the table. The string literals in the rows do. A row that leaves out the last
// argument holds no command.
WindowEntry entry(std::string_view name, Trigger trigger, std::uint16_t event, std::int32_t fmt_id,
                  std::string_view title, WindowFactory make,
                  std::optional<cmd::Command> open_command = std::nullopt) {
  // The command comes before the factory here, the reverse of the parameter order, which keeps the
  // optional argument last in the rows.
  return WindowEntry{name, trigger, event, fmt_id, title, std::move(open_command), make};
}

// Order matters where a layout number occurs twice: 73 stands in "report" and again in
// "annual_report", so a search for 73 gives "report", and "annual_report" is reached by its name.
// Event 0 and layout -1 mean that a row has none. The tool rows from 256 to 282 have layouts 30 to
// 56, but 283 has 157, so a layout cannot be worked out from its event.
std::vector<WindowEntry> make_registry() {
  return {
      entry("sales_bar", T::bottom_bar, 137, 70, "UMSATZ", f::sales_bar),
      entry("report", T::bottom_bar, 138, 73, "BERICHT", f::report, cmd::ReportOpen{}),
      entry("subsidiaries", T::bottom_bar, 139, 78, "FILIALEN", f::subsidiaries, cmd::SubsidiaryMarketOpen{}),
      entry("growth", T::bottom_bar, 140, 80, "WACHSTUM", f::growth, cmd::GrowthOpen{}),
      entry("stock_market", T::bottom_bar, 141, 81, "BÖRSE", f::stock_market),
      entry("bank", T::bottom_bar, 142, 83, "BANK", f::bank),
      entry("submenu_trains", T::left_panel, 128, -1, "BUSSE & ZÜGE", f::left_panel),
      entry("submenu_build", T::left_panel, 130, -1, "BAUEN", f::left_panel),
      entry("submenu_project", T::left_panel, 131, -1, "PROJEKT", f::left_panel),
      entry("vehicle_panel", T::child, 0, -1, "FAHRZEUGE (RECHTS)", f::vehicle_panel),
      entry("tool_rail", T::tool, 256, 30, "GLEIS", f::track_tools),
      entry("tool_train_placement", T::tool, 257, 31, "INVENTAR", f::vehicle_tools),
      entry("tool_train_purchase", T::tool, 258, 32, "ZUGAUSWAHL", f::vehicle_tools),
      entry("tool_station", T::tool, 259, 33, "BAHNHOF", f::station_tools),
      entry("tool_train_schedule", T::tool, 260, 34, "ZUG-FAHRPLAN", f::schedule_tools),
      entry("tool_road", T::tool, 261, 35, "FAHRBAHN", f::track_tools),
      entry("tool_bus_placement", T::tool, 262, 36, "FAHRZEUGE", f::vehicle_tools),
      entry("tool_bus_purchase", T::tool, 263, 37, "BUSAUSWAHL", f::vehicle_tools),
      entry("tool_bus_stop", T::tool, 264, 38, "HALTESTELLE", f::station_tools),
      entry("tool_bus_schedule", T::tool, 265, 39, "BUS-FAHRPLAN", f::schedule_tools),
      entry("tool_factory", T::tool, 266, 40, "FABRIK", f::building_tools),
      entry("tool_leisure", T::tool, 267, 41, "VERGNÜGUNG", f::building_tools),
      entry("tool_hotel", T::tool, 268, 42, "HOTEL", f::building_tools),
      entry("tool_shop", T::tool, 269, 43, "KAUFHAUS", f::building_tools),
      entry("tool_resort", T::tool, 270, 44, "GOLFCLUB", f::building_tools),
      entry("tool_park", T::tool, 271, 45, "STADTPARK", f::building_tools),
      entry("tool_landmark", T::tool, 272, 46, "WAHRZEICHEN", f::building_tools),
      entry("tool_housing", T::tool, 273, 47, "WOHNUNGEN", f::building_tools),
      entry("tool_office", T::tool, 274, 48, "BÜROHAUS", f::building_tools),
      entry("tool_land", T::tool, 275, 49, "BAULAND", f::building_tools),
      entry("tool_tunnel", T::tool, 276, 50, "TUNNEL", f::track_tools),
      entry("tool_bridge", T::tool, 277, 51, "BRÜCKE", f::track_tools),
      entry("tool_airport", T::tool, 278, 52, "FLUGHAFEN", f::building_tools),
      entry("tool_port", T::tool, 279, 53, "HAFEN", f::building_tools),
      entry("tool_monorail", T::tool, 280, 54, "S-BAHN", f::track_tools),
      entry("tool_hgv", T::tool, 281, 55, "HGV", f::super_project, cmd::SuperProjectOpen{0}),
      entry("tool_maglev", T::tool, 282, 56, "SCHWEBEBAHN", f::super_project, cmd::SuperProjectOpen{1}),
      entry("tool_demolish", T::tool, 283, 157, "ABREISSEN", f::building_tools),
      entry("schedule_months", T::child, 0, 28, "SPEZIAL", f::schedule_tools),
      entry("schedule_hours", T::child, 0, 23, "FAHRPLAN", f::schedule_tools),
      entry("options", T::system_menu, 163, 93, "OPTIONEN", f::options),
      entry("info", T::system_menu, 164, 5, "INFORMATION", f::info),
      entry("speed", T::system_menu, 165, 10, "GESCHWINDIGKEIT", f::speed),
      entry("pause_program", T::system_menu, 166, 11, "PROGRAMMIERUNG PAUSE", f::pause_program),
      entry("quit", T::system_menu, 167, 13, "BEENDEN", f::quit),
      entry("pause_banner", T::child, 0, 15, "ZEITGEBER-PAUSE", f::pause_program),
      entry("display_mode", T::child, 0, 20, "ANZEIGE", f::map_window_options),
      entry("view_rotate", T::child, 0, 21, "180 GRAD", f::map_window_options),
      entry("view_level", T::child, 0, 22, "EBENE", f::map_window_options),
      entry("overlay_menu", T::child, 0, -1, "OVERLAY", f::overlay_menu),
      entry("fast_forward_banner", T::child, 0, 27, "SCHNELLGANG", f::map_window_options),
      entry("online_codes", T::child, 0, -1, "CODES", f::map_window_options),
      entry("info_overview", T::child, 0, 6, "GESAMTPLAN", f::info),
      entry("info_lines", T::child, 0, 7, "LINIEN", f::info),
      entry("info_diagram", T::child, 0, 8, "DIAGRAMM", f::info),
      entry("info_name_bar", T::child, 0, 9, "STADT / BAHN-NAME", f::info),
      entry("bmp_export", T::child, 0, 29, "BMP-ABZUG", f::info),
      entry("disk_error", T::child, 0, 59, "SCHREIBFEHLER", f::info),
      entry("bmp_write_error", T::child, 0, 92, "BMP-SCHREIBFEHLER", f::info),
      entry("station_window", T::map_click, 160, 86, "BAHNHOF", f::station_window),
      entry("bus_stop_window", T::child, 0, 87, "HALTESTELLE", f::station_window),
      entry("text_input", T::child, 0, 19, "EDIT", f::text_input),
      entry("question", T::child, 0, -1, "FRAGE", f::question),
      entry("annual_report", T::child, 0, 73, "JAHRESBERICHT", f::report),
  };
}

}  // namespace

std::span<const WindowEntry> window_registry() {
  // A function-local constant: built once, safely, by whichever thread calls first.
  static const std::vector<WindowEntry> kRows = make_registry();
  // The span points into the static vector and copies no row.
  return kRows;
}

// The comparison is exact, including upper and lower case. An unknown name gives null, so a caller
// has to check the result.
const WindowEntry* find_window(std::string_view name) {
  for (const WindowEntry& row : window_registry()) {
    // The loop variable is a reference, so this is the address of the row in the table. With a
    // copy it would point at a local that is gone after the return.
    if (row.name == name) return &row;
  }
  return nullptr;
}

// Both values have to match: (bottom_bar, 137) finds "sales_bar", while (tool, 137) finds nothing.
const WindowEntry* find_window(Trigger trigger, std::uint16_t event) {
  // Rows without an event share the value 0. Without this check, a search for (child, 0) would
  // return "vehicle_panel", the first such row, as if it had been asked for.
  if (event == 0) return nullptr;
  for (const WindowEntry& row : window_registry()) {
    if (row.trigger == trigger && row.event == event) return &row;
  }
  return nullptr;
}

// Finds a row by the layout it names, which need not be the one drawn: the "station_window" row
// names 86, but its window may also draw 85 or 87. A search for 85 gives null, as no row has it.
const WindowEntry* find_window_by_fmt(std::int32_t fmt_id) {
  // Several rows hold -1 for no layout, and without this check -1 would match "submenu_trains".
  if (fmt_id < 0) return nullptr;
  for (const WindowEntry& row : window_registry()) {
    if (row.fmt_id == fmt_id) return &row;
  }
  return nullptr;
}

}  // namespace vlk::app

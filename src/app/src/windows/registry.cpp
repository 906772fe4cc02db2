#include <vlk/app/windows/registry.hpp>

#include <vector>

namespace vlk::app {
namespace {

using T = Trigger;
namespace f = factory;
namespace cmd = sim::cmd;

WindowEntry entry(std::string_view name, Trigger trigger, std::uint16_t event, std::int32_t fmt_id,
                  std::string_view title, std::string_view package, WindowFactory make,
                  std::optional<cmd::Command> open_command = std::nullopt) {
  return WindowEntry{name, trigger, event, fmt_id, title, package, std::move(open_command), make};
}

std::vector<WindowEntry> make_registry() {
  return {
      entry("sales_bar", T::bottom_bar, 137, 70, "UMSATZ", "G4", f::sales_bar),
      entry("report", T::bottom_bar, 138, 73, "BERICHT", "G5", f::report, cmd::ReportOpen{}),
      entry("subsidiaries", T::bottom_bar, 139, 78, "FILIALEN", "G6", f::subsidiaries, cmd::SubsidiaryMarketOpen{}),
      entry("growth", T::bottom_bar, 140, 80, "WACHSTUM", "G7", f::growth, cmd::GrowthOpen{}),
      entry("stock_market", T::bottom_bar, 141, 81, "BÖRSE", "G8", f::stock_market),
      entry("bank", T::bottom_bar, 142, 83, "BANK", "G9", f::bank),
      entry("submenu_trains", T::left_panel, 128, -1, "BUSSE & ZÜGE", "G1", f::left_panel),
      entry("submenu_build", T::left_panel, 130, -1, "BAUEN", "G1", f::left_panel),
      entry("submenu_project", T::left_panel, 131, -1, "PROJEKT", "G1", f::left_panel),
      entry("vehicle_panel", T::child, 0, -1, "FAHRZEUGE (RECHTS)", "G13", f::vehicle_panel),
      entry("tool_rail", T::tool, 256, 30, "GLEIS", "G2a", f::track_tools),
      entry("tool_train_placement", T::tool, 257, 31, "INVENTAR", "G3", f::vehicle_tools),
      entry("tool_train_purchase", T::tool, 258, 32, "ZUGAUSWAHL", "G3", f::vehicle_tools),
      entry("tool_station", T::tool, 259, 33, "BAHNHOF", "G2b", f::station_tools),
      entry("tool_train_schedule", T::tool, 260, 34, "ZUG-FAHRPLAN", "G3", f::schedule_tools),
      entry("tool_road", T::tool, 261, 35, "FAHRBAHN", "G2a", f::track_tools),
      entry("tool_bus_placement", T::tool, 262, 36, "FAHRZEUGE", "G3", f::vehicle_tools),
      entry("tool_bus_purchase", T::tool, 263, 37, "BUSAUSWAHL", "G3", f::vehicle_tools),
      entry("tool_bus_stop", T::tool, 264, 38, "HALTESTELLE", "G2b", f::station_tools),
      entry("tool_bus_schedule", T::tool, 265, 39, "BUS-FAHRPLAN", "G3", f::schedule_tools),
      entry("tool_factory", T::tool, 266, 40, "FABRIK", "G2c", f::building_tools),
      entry("tool_leisure", T::tool, 267, 41, "VERGNÜGUNG", "G2c", f::building_tools),
      entry("tool_hotel", T::tool, 268, 42, "HOTEL", "G2c", f::building_tools),
      entry("tool_shop", T::tool, 269, 43, "KAUFHAUS", "G2c", f::building_tools),
      entry("tool_resort", T::tool, 270, 44, "GOLFCLUB", "G2c", f::building_tools),
      entry("tool_park", T::tool, 271, 45, "STADTPARK", "G2c", f::building_tools),
      entry("tool_landmark", T::tool, 272, 46, "WAHRZEICHEN", "G2c", f::building_tools),
      entry("tool_housing", T::tool, 273, 47, "WOHNUNGEN", "G2c", f::building_tools),
      entry("tool_office", T::tool, 274, 48, "BÜROHAUS", "G2c", f::building_tools),
      entry("tool_land", T::tool, 275, 49, "BAULAND", "G2c", f::building_tools),
      entry("tool_tunnel", T::tool, 276, 50, "TUNNEL", "G2a", f::track_tools),
      entry("tool_bridge", T::tool, 277, 51, "BRÜCKE", "G2a", f::track_tools),
      entry("tool_airport", T::tool, 278, 52, "FLUGHAFEN", "G2c", f::building_tools),
      entry("tool_port", T::tool, 279, 53, "HAFEN", "G2c", f::building_tools),
      entry("tool_monorail", T::tool, 280, 54, "S-BAHN", "G2a", f::track_tools),
      entry("tool_hgv", T::tool, 281, 55, "HGV", "SP.1", f::super_project, cmd::SuperProjectOpen{0}),
      entry("tool_maglev", T::tool, 282, 56, "SCHWEBEBAHN", "SP.1", f::super_project, cmd::SuperProjectOpen{1}),
      entry("tool_demolish", T::tool, 283, 157, "ABREISSEN", "#81", f::building_tools),
      entry("schedule_months", T::child, 0, 28, "SPEZIAL", "G3", f::schedule_tools),
      entry("schedule_hours", T::child, 0, 23, "FAHRPLAN", "G3", f::schedule_tools),
      entry("options", T::system_menu, 163, 93, "OPTIONEN", "G10", f::options),
      entry("info", T::system_menu, 164, 5, "INFORMATION", "G11", f::info),
      entry("speed", T::system_menu, 165, 10, "GESCHWINDIGKEIT", "G10", f::speed),
      entry("pause_program", T::system_menu, 166, 11, "PROGRAMMIERUNG PAUSE", "G10", f::pause_program),
      entry("quit", T::system_menu, 167, 13, "BEENDEN", "G10", f::quit),
      entry("pause_banner", T::child, 0, 15, "ZEITGEBER-PAUSE", "G10", f::pause_program),
      entry("display_mode", T::child, 0, 20, "ANZEIGE", "G10", f::map_window_options),
      entry("view_rotate", T::child, 0, 21, "180 GRAD", "G10", f::map_window_options),
      entry("view_level", T::child, 0, 22, "EBENE", "G10", f::map_window_options),
      entry("overlay_menu", T::child, 0, -1, "OVERLAY", "#320", f::overlay_menu),
      entry("fast_forward_banner", T::child, 0, 27, "SCHNELLGANG", "G10", f::map_window_options),
      entry("online_codes", T::child, 0, -1, "CODES", "G10", f::map_window_options),
      entry("info_overview", T::child, 0, 6, "GESAMTPLAN", "G11", f::info),
      entry("info_lines", T::child, 0, 7, "LINIEN", "G11", f::info),
      entry("info_diagram", T::child, 0, 8, "DIAGRAMM", "G11", f::info),
      entry("info_name_bar", T::child, 0, 9, "STADT / BAHN-NAME", "G11", f::info),
      entry("bmp_export", T::child, 0, 29, "BMP-ABZUG", "G11", f::info),
      entry("disk_error", T::child, 0, 59, "SCHREIBFEHLER", "G11", f::info),
      entry("bmp_write_error", T::child, 0, 92, "BMP-SCHREIBFEHLER", "G11", f::info),
      entry("station_window", T::map_click, 160, 86, "BAHNHOF", "G2b", f::station_window),
      entry("bus_stop_window", T::child, 0, 87, "HALTESTELLE", "G2b", f::station_window),
      entry("text_input", T::child, 0, 19, "EDIT", "G0b", f::text_input),
      entry("question", T::child, 0, -1, "FRAGE", "#133", f::question),
      entry("annual_report", T::child, 0, 73, "JAHRESBERICHT", "G5", f::report),
  };
}

}  // namespace

std::span<const WindowEntry> window_registry() {
  // A function-local constant: built once, safely, by whichever thread calls first.
  static const std::vector<WindowEntry> kRows = make_registry();
  return kRows;
}

const WindowEntry* find_window(std::string_view name) {
  for (const WindowEntry& row : window_registry()) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

const WindowEntry* find_window(Trigger trigger, std::uint16_t event) {
  if (event == 0) return nullptr;
  for (const WindowEntry& row : window_registry()) {
    if (row.trigger == trigger && row.event == event) return &row;
  }
  return nullptr;
}

const WindowEntry* find_window_by_fmt(std::int32_t fmt_id) {
  if (fmt_id < 0) return nullptr;
  for (const WindowEntry& row : window_registry()) {
    if (row.fmt_id == fmt_id) return &row;
  }
  return nullptr;
}

}  // namespace vlk::app

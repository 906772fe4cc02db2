/*
 * Checks the window registry, the table that ties each window's name, trigger, event code, window
 * number, title, factory and opening command together. The first test holds a full copy of the
 * table and compares it row by row, so adding, moving or changing a row in the registry means
 * changing it here too. The lookup tests then search by name, by trigger with event, and by window
 * number, with near misses that must give null. The last two tests check that repeated and
 * concurrent calls hand out the same storage, so row pointers from different calls can be
 * compared.
 */
#include <vlk/app/windows/registry.hpp>

#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vlk::app {
namespace {

namespace f = factory;
namespace cmd = sim::cmd;

struct Row {
  const char* name;
  Trigger trigger;
  // 0 exactly for child rows, which no event opens. The tool rows run without a gap from 256 to
  // 283.
  int event;
  // -1 where the row has no window number. A number can occur twice: 73 stands for both report and
  // annual_report.
  int fmt_id;
  const char* title;
  // Rows may share a factory, so this alone does not identify a window. The factory is handed its
  // row when it is called.
  WindowFactory make;
  // Empty when opening the window issues no command.
  std::optional<cmd::Command> command;
};

constexpr Trigger bb = Trigger::bottom_bar, lp = Trigger::left_panel, tl = Trigger::tool, sm = Trigger::system_menu,
                  mc = Trigger::map_click, ch = Trigger::child;

TEST(WindowRegistry, RowsInOrder) {
  // Umlauts are spelled as UTF-8 bytes, and the literal is split after them because a hex escape
  // takes in every hex digit that follows: without the split in BRÜCKE, the C of "CKE" would be
  // read as part of \x9C.
  const std::vector<Row> expected{
      {"sales_bar", bb, 137, 70, "UMSATZ", f::sales_bar, {}},
      {"report", bb, 138, 73, "BERICHT", f::report, cmd::ReportOpen{}},
      {"subsidiaries", bb, 139, 78, "FILIALEN", f::subsidiaries, cmd::SubsidiaryMarketOpen{}},
      {"growth", bb, 140, 80, "WACHSTUM", f::growth, cmd::GrowthOpen{}},
      {"stock_market", bb, 141, 81, "B\xC3\x96" "RSE", f::stock_market, {}},
      {"bank", bb, 142, 83, "BANK", f::bank, {}},
      {"submenu_trains", lp, 128, -1, "BUSSE & Z\xC3\x9C" "GE", f::left_panel, {}},
      {"submenu_build", lp, 130, -1, "BAUEN", f::left_panel, {}},
      {"submenu_project", lp, 131, -1, "PROJEKT", f::left_panel, {}},
      {"vehicle_panel", ch, 0, -1, "FAHRZEUGE (RECHTS)", f::vehicle_panel, {}},
      {"tool_rail", tl, 256, 30, "GLEIS", f::track_tools, {}},
      {"tool_train_placement", tl, 257, 31, "INVENTAR", f::vehicle_tools, {}},
      {"tool_train_purchase", tl, 258, 32, "ZUGAUSWAHL", f::vehicle_tools, {}},
      {"tool_station", tl, 259, 33, "BAHNHOF", f::station_tools, {}},
      {"tool_train_schedule", tl, 260, 34, "ZUG-FAHRPLAN", f::schedule_tools, {}},
      {"tool_road", tl, 261, 35, "FAHRBAHN", f::track_tools, {}},
      {"tool_bus_placement", tl, 262, 36, "FAHRZEUGE", f::vehicle_tools, {}},
      {"tool_bus_purchase", tl, 263, 37, "BUSAUSWAHL", f::vehicle_tools, {}},
      {"tool_bus_stop", tl, 264, 38, "HALTESTELLE", f::station_tools, {}},
      {"tool_bus_schedule", tl, 265, 39, "BUS-FAHRPLAN", f::schedule_tools, {}},
      {"tool_factory", tl, 266, 40, "FABRIK", f::building_tools, {}},
      {"tool_leisure", tl, 267, 41, "VERGN\xC3\x9C" "GUNG", f::building_tools, {}},
      {"tool_hotel", tl, 268, 42, "HOTEL", f::building_tools, {}},
      {"tool_shop", tl, 269, 43, "KAUFHAUS", f::building_tools, {}},
      {"tool_resort", tl, 270, 44, "GOLFCLUB", f::building_tools, {}},
      {"tool_park", tl, 271, 45, "STADTPARK", f::building_tools, {}},
      {"tool_landmark", tl, 272, 46, "WAHRZEICHEN", f::building_tools, {}},
      {"tool_housing", tl, 273, 47, "WOHNUNGEN", f::building_tools, {}},
      {"tool_office", tl, 274, 48, "B\xC3\x9C" "ROHAUS", f::building_tools, {}},
      {"tool_land", tl, 275, 49, "BAULAND", f::building_tools, {}},
      {"tool_tunnel", tl, 276, 50, "TUNNEL", f::track_tools, {}},
      {"tool_bridge", tl, 277, 51, "BR\xC3\x9C" "CKE", f::track_tools, {}},
      {"tool_airport", tl, 278, 52, "FLUGHAFEN", f::building_tools, {}},
      {"tool_port", tl, 279, 53, "HAFEN", f::building_tools, {}},
      {"tool_monorail", tl, 280, 54, "S-BAHN", f::track_tools, {}},
      {"tool_hgv", tl, 281, 55, "HGV", f::super_project, cmd::SuperProjectOpen{0}},
      {"tool_maglev", tl, 282, 56, "SCHWEBEBAHN", f::super_project, cmd::SuperProjectOpen{1}},
      {"tool_demolish", tl, 283, 157, "ABREISSEN", f::building_tools, {}},
      {"schedule_months", ch, 0, 28, "SPEZIAL", f::schedule_tools, {}},
      {"schedule_hours", ch, 0, 23, "FAHRPLAN", f::schedule_tools, {}},
      {"options", sm, 163, 93, "OPTIONEN", f::options, {}},
      {"info", sm, 164, 5, "INFORMATION", f::info, {}},
      {"speed", sm, 165, 10, "GESCHWINDIGKEIT", f::speed, {}},
      {"pause_program", sm, 166, 11, "PROGRAMMIERUNG PAUSE", f::pause_program, {}},
      {"quit", sm, 167, 13, "BEENDEN", f::quit, {}},
      {"pause_banner", ch, 0, 15, "ZEITGEBER-PAUSE", f::pause_program, {}},
      {"display_mode", ch, 0, 20, "ANZEIGE", f::map_window_options, {}},
      {"view_rotate", ch, 0, 21, "180 GRAD", f::map_window_options, {}},
      {"view_level", ch, 0, 22, "EBENE", f::map_window_options, {}},
      {"overlay_menu", ch, 0, -1, "OVERLAY", f::overlay_menu, {}},
      {"fast_forward_banner", ch, 0, 27, "SCHNELLGANG", f::map_window_options, {}},
      {"online_codes", ch, 0, -1, "CODES", f::map_window_options, {}},
      {"info_overview", ch, 0, 6, "GESAMTPLAN", f::info, {}},
      {"info_lines", ch, 0, 7, "LINIEN", f::info, {}},
      {"info_diagram", ch, 0, 8, "DIAGRAMM", f::info, {}},
      {"info_name_bar", ch, 0, 9, "STADT / BAHN-NAME", f::info, {}},
      {"bmp_export", ch, 0, 29, "BMP-ABZUG", f::info, {}},
      {"disk_error", ch, 0, 59, "SCHREIBFEHLER", f::info, {}},
      {"bmp_write_error", ch, 0, 92, "BMP-SCHREIBFEHLER", f::info, {}},
      {"station_window", mc, 160, 86, "BAHNHOF", f::station_window, {}},
      {"bus_stop_window", ch, 0, 87, "HALTESTELLE", f::station_window, {}},
      {"text_input", ch, 0, 19, "EDIT", f::text_input, {}},
      {"question", ch, 0, -1, "FRAGE", f::question, {}},
      {"annual_report", ch, 0, 73, "JAHRESBERICHT", f::report, {}},
  };
  const auto rows = window_registry();
  // Both size checks must stop the test, since the loop indexes expected by the registry's row
  // numbers.
  ASSERT_EQ(rows.size(), expected.size());
  ASSERT_EQ(rows.size(), kWindowRows);
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const WindowEntry& r = rows[i];
    const Row& e = expected[i];
    EXPECT_EQ(r.name, e.name) << i;
    EXPECT_EQ(r.trigger, e.trigger) << e.name;
    EXPECT_EQ(r.event, e.event) << e.name;
    EXPECT_EQ(r.fmt_id, e.fmt_id) << e.name;
    EXPECT_EQ(r.title, std::string_view(e.title)) << e.name;
    EXPECT_EQ(r.make, e.make) << e.name;
    // Compares the kind of command and its contents, so swapping the 0 and 1 of tool_hgv and
    // tool_maglev, which share a factory, fails here.
    EXPECT_EQ(r.open_command, e.command) << e.name;
    EXPECT_TRUE(names.insert(r.name).second) << "name twice: " << r.name;
    // Holds in both directions: a child row with an event fails, and so does any other row without
    // one.
    EXPECT_EQ(r.event == 0, r.trigger == Trigger::child) << e.name;
  }
}

TEST(WindowRegistry, FindByName) {
  const WindowEntry* bank = find_window("bank");
  ASSERT_NE(bank, nullptr);
  // Compares addresses: the lookup returns the registry's own row, here the sixth, not a copy.
  EXPECT_EQ(bank, &window_registry()[5]);
  // Names match exactly, by case and without trimming blanks.
  EXPECT_EQ(find_window("Bank"), nullptr);
  EXPECT_EQ(find_window(""), nullptr);
  EXPECT_EQ(find_window("bank "), nullptr);
}

TEST(WindowRegistry, FindByTriggerAndEvent) {
  const WindowEntry* station = find_window(Trigger::map_click, 160);
  ASSERT_NE(station, nullptr);
  EXPECT_EQ(station->name, "station_window");
  // Many child rows carry event 0, yet the pair finds none of them: child windows are reached by
  // name.
  EXPECT_EQ(find_window(Trigger::child, 0), nullptr);
  const WindowEntry* demolish = find_window(Trigger::tool, 283);
  ASSERT_NE(demolish, nullptr);
  EXPECT_EQ(demolish->name, "tool_demolish");
  // A tool's event less 256 is its place among the tools: 283 - 256 = 27, the last of 28.
  EXPECT_EQ(demolish->event - 256, 27);
  EXPECT_EQ(find_window(Trigger::tool, 160), nullptr);  // the right code under the wrong trigger
  EXPECT_EQ(find_window(Trigger::system_menu, 163)->name, "options");
  // 129 lies in the gap between the left panel's codes 128 and 130.
  EXPECT_EQ(find_window(Trigger::left_panel, 129), nullptr);
}

TEST(WindowRegistry, FindByWindowNumber) {
  ASSERT_NE(find_window_by_fmt(73), nullptr);
  // Two rows have 73, and the earlier one wins over annual_report at the table's end.
  EXPECT_EQ(find_window_by_fmt(73)->name, "report");
  // -1 means no number, so it must not find the first row that carries it, submenu_trains.
  EXPECT_EQ(find_window_by_fmt(-1), nullptr);
  EXPECT_EQ(find_window_by_fmt(86)->name, "station_window");
  EXPECT_EQ(find_window_by_fmt(157)->name, "tool_demolish");
  EXPECT_EQ(find_window_by_fmt(0), nullptr);
}

TEST(WindowRegistry, CallsGiveTheSameRows) {
  const auto a = window_registry();
  const auto b = window_registry();
  EXPECT_EQ(a.data(), b.data());
  EXPECT_EQ(a.size(), b.size());
  // 63 is the last index of the 64 rows.
  EXPECT_EQ(&a[63], &b[63]);
}

// Run alone in its process (as ctest does), this is the registry's very first use: eight
// threads ask for it at once.
TEST(WindowRegistry, ConcurrentFirstCall) {
  constexpr int kThreads = 8;
  std::latch start(kThreads);
  // Sized before the threads start, so that each writes only its own element and no lock is
  // needed.
  std::vector<const WindowEntry*> seen(kThreads, nullptr);
  std::vector<std::size_t> sizes(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop goes on changing i; the rest is by reference
    // and outlives the threads, which are joined below.
    threads.emplace_back([&, i] {
      // Holds each thread until all eight have arrived, so that their first calls overlap as
      // closely as possible.
      start.arrive_and_wait();
      const auto rows = window_registry();
      seen[static_cast<std::size_t>(i)] = rows.data();
      sizes[static_cast<std::size_t>(i)] = rows.size();
      (void)find_window("question");
    });
  }
  // The results may be read only after the joins, which make the threads' writes visible here.
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    // One shared address means that no thread was given a table of its own.
    EXPECT_EQ(seen[static_cast<std::size_t>(i)], seen[0]);
    EXPECT_EQ(sizes[static_cast<std::size_t>(i)], kWindowRows);
  }
}

}  // namespace
}  // namespace vlk::app

/*
 * Tests the vehicle tool in three layers: label texts, the commands and previews a map click
 * yields, and the buttons of its panel. Clicks and buttons return a command for the caller to run;
 * the tests only compare it, so one document serves several presses in a row. Test data is written
 * straight into the network, and refresh then updates the hash that the preview cache relies on.
 * Slots 0..29 are trains, 30..49 and 52..61 buses, while 50 and 51 cannot be edited.
 */
#include <gtest/gtest.h>

#include "editor_kit.hpp"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <vlk/editor/document.hpp>
#include <vlk/editor/vehicle_tools.hpp>
#include <vlk/editor_ui/tools/vehicle.hpp>

#include "panel_kit.hpp"

namespace vlk::editor_ui {
namespace {

using editor::Document;
using editor::SimCommand;

std::unique_ptr<Document> blank() { return Document::create_blank(editor::testkit::game_tables(), 1, "CARS"); }

// The field is cleared first because only the characters are copied, without a closing zero. The
// text must have at most 18 bytes, or the copy runs past the field.
void name(std::array<std::uint8_t, 18>& field, const char* text) {
  field.fill(0);
  std::memcpy(field.data(), text, std::strlen(text));
}

// A train of model 18 in slot 3 named IC 1 with two cars at (20, 10) and (21, 10) on level 2,
// on the map; a bus of model 43 in slot 52 named LINIE 5, off the map; the project train in 51.
std::unique_ptr<Document> yard() {
  std::unique_ptr<Document> doc = blank();
  sim::transport::Network& net = editor::DocumentAccess::network(*doc);
  sim::transport::Vehicle& train = net.vehicles[3];
  train.model = 18;
  train.cars_n = 2;
  train.cars[0] = {20, 10, 2};
  train.cars[1] = {21, 10, 2};
  train.flags = sim::transport::Vehicle::kOnMap;
  name(train.name, "IC 1");
  sim::transport::Vehicle& bus = net.vehicles[52];
  bus.model = 43;
  bus.cars_n = 1;
  name(bus.name, "LINIE 5");
  sim::transport::Vehicle& project = net.vehicles[51];
  project.model = 53;
  project.cars_n = 3;
  name(project.name, "SCHWEBEPFEIL");
  // Has to come last, so that the hash covers the vehicles written above.
  editor::DocumentAccess::refresh(*doc);
  return doc;
}

TEST(VehicleToolLabels, SlotNumbersWordsAndStates) {
  const std::unique_ptr<Document> doc = yard();
  const sim::transport::Network& net = doc->network();
  struct Case {
    int slot;
    Lang lang;
    std::string line;
  };
  // Numbers restart for each kind of vehicle: train slot 3 shows 04, slot 30 is bus 01, and slot
  // 50 is SP 01. The later bus slots continue the count, so 52 shows 52 - 31 = 21 and 61 shows 30.
  const std::vector<Case> cases = {
      {0, Lang::en, "Train 01: empty"},
      {0, Lang::de, "Zug 01: leer"},
      {29, Lang::en, "Train 30: empty"},
      {30, Lang::en, "Bus 01: empty"},
      {49, Lang::en, "Bus 20: empty"},
      {50, Lang::en, "SP 01: empty"},
      {61, Lang::de, "Bus 30: leer"},
      {3, Lang::en, "Train 04: IC 1 (Model 18, Cars 2), on the map"},
      {3, Lang::de, "Zug 04: IC 1 (Modell 18, Wagen 2), auf der Karte"},
      {52, Lang::en, "Bus 21: LINIE 5 (Model 43, Cars 1)"},
      {51, Lang::en, "SP 02: SCHWEBEPFEIL (Model 53, Cars 3) [Super Project, read-only]"},
      {51, Lang::de, "SP 02: SCHWEBEPFEIL (Modell 53, Wagen 3) [Super-Projekt, nur lesen]"},
  };
  for (const Case& c : cases) EXPECT_EQ(slot_label(net, c.slot, c.lang), c.line) << c.slot;
}

TEST(VehicleToolLabels, StopNamesFallBackToTheIndex) {
  sim::transport::StopTable table(4, 48);
  const char* nord = "NORD";
  // The name field starts at byte 16 of a record and holds up to 16 bytes, so the reader must stop
  // at its end as well as at a zero byte.
  for (std::size_t i = 0; i < 4; ++i) table.set_byte(1, 16 + i, static_cast<std::uint8_t>(nord[i]));
  // A name of sixteen bytes has no zero byte to end it.
  for (std::size_t i = 0; i < 16; ++i) table.set_byte(2, 16 + i, static_cast<std::uint8_t>('A' + i));
  table.set_byte(3, 16, 0x66);  // the game's code page: A-umlaut
  EXPECT_EQ(stop_name(table, 0), "00");
  EXPECT_EQ(stop_name(table, 1), "NORD");
  EXPECT_EQ(stop_name(table, 2), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(stop_name(table, 3), "Ä");
  EXPECT_EQ(stop_name(table, 9), "09");
}

TEST(VehicleToolCommand, PlaceRemoveAndReverse) {
  const std::unique_ptr<Document> doc = yard();
  VehicleTool tool;
  tool.settings().slot = 52;
  ToolCommand out = tool.command(*doc, {30, 30}, 1, false);
  EXPECT_EQ(out.label, "place vehicle");
  EXPECT_EQ(out.command, (editor::Command{SimCommand{editor::place_command(52, {30, 30}, 1)}}));

  // Removal goes by cell and level, not by the chosen slot: slot 52 is set, yet the second car at
  // (21, 10) finds the train in slot 3. One level higher there is nothing.
  out = tool.command(*doc, {21, 10}, 2, true);
  EXPECT_EQ(out.label, "remove vehicle");
  EXPECT_EQ(out.command, (editor::Command{SimCommand{*editor::remove_command(doc->network(), {21, 10}, 2)}}));
  out = tool.command(*doc, {21, 10}, 3, true);
  EXPECT_FALSE(out.command.has_value());
  EXPECT_EQ(out.refusal, "(21, 10) L3: no vehicle of slots 0..49 / 52..61 there");

  tool.settings().mode = VehicleMode::reverse;
  out = tool.command(*doc, {20, 10}, 2, false);
  EXPECT_EQ(out.label, "reverse vehicle");
  EXPECT_EQ(out.command, (editor::Command{SimCommand{*editor::reverse_command(doc->network(), {20, 10}, 2)}}));
  out = tool.command(*doc, {50, 50}, 0, false);
  EXPECT_EQ(out.refusal, "(50, 50) L0: no vehicle of slots 0..49 / 52..61 there");

  tool.settings().mode = VehicleMode::place;
  for (const int slot : {50, 51, 62, -1}) {
    tool.settings().slot = slot;
    out = tool.command(*doc, {30, 30}, 1, false);
    EXPECT_FALSE(out.command.has_value());
    EXPECT_EQ(out.refusal,
              "slot " + std::to_string(slot) + ": the editor places slots 0..49 / 52..61 (50/51: Super Project)");
  }
}

TEST(VehicleToolPreview, MarksTheClickAndTheChosenVehicle) {
  const std::unique_ptr<Document> doc = yard();
  VehicleTool tool;
  tool.settings().slot = 3;
  tool.settings().mode = VehicleMode::reverse;
  // The clicked cell comes first, then the cars of the chosen slot in order. They are marked even
  // when the click itself is refused.
  const TransportPreview& refused = tool.preview(*doc, {50, 50}, 0, false);
  EXPECT_FALSE(refused.ok);
  EXPECT_FALSE(refused.command.has_value());
  EXPECT_EQ(refused.message, "(50, 50) L0: no vehicle of slots 0..49 / 52..61 there");
  EXPECT_EQ(refused.cells, (std::vector<render::Point>{{50, 50}, {20, 10}, {21, 10}}));
  EXPECT_EQ(refused.code, 0);
  EXPECT_FALSE(refused.station);

  // A slot off the map marks only the click; so does a slot the editor does not edit.
  tool.settings().slot = 52;
  EXPECT_EQ(tool.preview(*doc, {50, 50}, 0, false).cells, (std::vector<render::Point>{{50, 50}}));
  tool.settings().slot = 51;
  EXPECT_EQ(tool.preview(*doc, {50, 50}, 0, false).cells, (std::vector<render::Point>{{50, 50}}));

  // A place click is dry-run: its result and the command's text come back.
  tool.settings().slot = 52;
  tool.settings().mode = VehicleMode::place;
  const TransportPreview& place = tool.preview(*doc, {30, 30}, 1, false);
  ASSERT_TRUE(place.command.has_value());
  // The result of the dry run decides: on success the message is the command as text, otherwise
  // the reason for the failure.
  EXPECT_EQ(place.ok, place.result.ok());
  EXPECT_EQ(place.message, place.ok ? editor::to_string(*place.command) : place.result.message);
  EXPECT_FALSE(place.ok) << "no road under the bus";
  EXPECT_EQ(place.code, 0);
}

TEST(VehicleToolPreview, CachedByHashAndInputs) {
  const std::unique_ptr<Document> doc = yard();
  VehicleTool tool;
  tool.settings().slot = 3;
  tool.settings().mode = VehicleMode::reverse;
  const TransportPreview& first = tool.preview(*doc, {50, 50}, 0, false);
  // A copy, because a later call may overwrite the preview that the reference names.
  const std::vector<render::Point> cells = first.cells;
  // Move the train behind the document's back: the cached preview stays until the hash changes.
  editor::DocumentAccess::network(*doc).vehicles[3].cars[0] = {22, 10, 2};
  EXPECT_EQ(tool.preview(*doc, {50, 50}, 0, false).cells, cells);
  editor::DocumentAccess::refresh(*doc);
  EXPECT_EQ(tool.preview(*doc, {50, 50}, 0, false).cells,
            (std::vector<render::Point>{{50, 50}, {22, 10}, {21, 10}}));
  // The slot is part of the key.
  tool.settings().slot = 4;
  EXPECT_EQ(tool.preview(*doc, {50, 50}, 0, false).cells, (std::vector<render::Point>{{50, 50}}));
}

TEST(VehicleToolPanel, ListedSlotsHideEmptyExtraBusesWithoutTheRule) {
  const std::unique_ptr<Document> doc = blank();
  sim::transport::Network& net = editor::DocumentAccess::network(*doc);
  // Without the rule, slots 52..61 are hidden unless occupied. A model number is enough to count
  // as occupied, which keeps a bus such as the one in slot 55 reachable; with the rule, all 62
  // slots are listed.
  net.rules.tweak.more_buses = false;
  std::vector<int> expected;
  for (int slot = 0; slot < 52; ++slot) expected.push_back(slot);
  EXPECT_EQ(listed_slots(doc->network()), expected);
  net.vehicles[55].model = 43;
  expected.push_back(55);
  EXPECT_EQ(listed_slots(doc->network()), expected);
  net.rules.tweak.more_buses = true;
  EXPECT_EQ(listed_slots(doc->network()).size(), 62u);
}

TEST(VehicleToolPanel, RawDeparturesAndStopLines) {
  struct Case {
    std::int32_t raw;
    std::string shown;
    std::int32_t written;
  };
  // 0, 11 and 15 are written back as they were, but 12, 13, 14 and -1 share an entry that writes
  // 14. Reading and writing back is therefore not the identity: 12 becomes 14.
  for (const Case& c : {Case{0, "0", 0}, Case{11, "11", 11}, Case{12, "14 1 STD", 14}, Case{13, "14 1 STD", 14},
                        Case{14, "14 1 STD", 14}, Case{15, "15 DURCH", 15}, Case{-1, "14 1 STD", 14}}) {
    const int entry = departure_entry(c.raw);
    EXPECT_EQ(departure_text(entry), c.shown) << c.raw;
    EXPECT_EQ(departure_of_entry(entry), c.written) << c.raw;
  }

  sim::transport::StopList empty;
  EXPECT_EQ(last_shown_row(empty), 8) << "nine rows also for an empty list";
  sim::transport::StopList full;
  // Station 0 is a real record, so setting it marks the rows as used; the last index is then 27.
  for (auto& row : full.rows) row.station = 0;
  EXPECT_EQ(last_shown_row(full), 27);

  sim::transport::StopTable table(4, 48);
  const std::string nord = "NORD";
  for (std::size_t i = 0; i < nord.size(); ++i) table.set_byte(1, 16 + i, static_cast<std::uint8_t>(nord[i]));
  using sim::transport::StopRow;
  struct Line {
    StopRow row;
    int index;
    Lang lang;
    std::string text;
  };
  // Row and platform numbers are shown from 1, so index 1 with platform 0 prints 2 and 1. The
  // second field picks the word and which times count: PASS hides both hours, while kind 2 prints
  // one hour's stay instead of the departure 9.
  const std::vector<Line> lines = {
      {StopRow{}, 0, Lang::en, " 1  -"},
      {StopRow{1, 0, 7, 9, 0, 0}, 1, Lang::en, " 2  NORD             1  PASS    - -"},
      {StopRow{1, 1, 7, 9, 2, 0}, 2, Lang::de, " 3  NORD             3  NACH    07:00 09:00"},
      {StopRow{2, 2, 7, 9, 0, 0}, 9, Lang::en, "10  02               1  TO      07:00 1 STD"},
      {StopRow{1, 4, 23, 0, 1, 0}, 3, Lang::en, " 4  NORD             2  TURN    23:00 00:00"},
      {StopRow{1, 10, 5, 6, 0, 0}, 4, Lang::en, " 5  NORD             1  START   --:-- 1 STD"},
  };
  for (const Line& l : lines) EXPECT_EQ(stop_row_line(table, l.row, l.index, l.lang), l.text);
}

// The panel with its last returned command.
struct VehiclePanel {
  // The callback holds this and a reference to the document, so the panel must stay where it is
  // and the document must outlive it. The driver is declared last, after the members its callback
  // uses. Frames without a command leave the stored one alone, since a click may take several
  // frames.
  explicit VehiclePanel(const Document& doc, Lang lang = Lang::en)
      : driver([this, &doc, lang] {
          if (std::optional<editor::Command> c = tool.ui_panel(lang, &doc)) out = std::move(c);
        }) {}

  std::optional<editor::Command> press(const std::string& label) {
    // Cleared first, so that a press without effect returns nothing instead of the previous
    // command.
    out.reset();
    EXPECT_TRUE(driver.click(label)) << label;
    return out;
  }
  // An item below the id of a record.
  std::optional<editor::Command> press(const std::string& label, int record) {
    return press(label, std::vector<testkit::Scope>{record});
  }
  std::optional<editor::Command> press(const std::string& label, const std::vector<testkit::Scope>& scopes) {
    out.reset();
    EXPECT_TRUE(driver.click(label, scopes)) << label;
    return out;
  }

  VehicleTool tool;
  std::optional<editor::Command> out;
  testkit::PanelDriver driver;
};

TEST(VehicleToolPanel, NothingWithoutADocumentAndUneditableSlotsFallBackToZero) {
  VehicleTool tool;
  tool.settings().slot = 50;
  testkit::ImGuiKit kit;
  kit.frame([&] { EXPECT_FALSE(tool.ui_panel(Lang::en, nullptr).has_value()); });
  EXPECT_EQ(tool.settings().slot, 50) << "nothing is drawn without a document";

  const std::unique_ptr<Document> doc = yard();
  VehiclePanel panel(*doc);
  panel.tool.settings().slot = 50;
  // Asked before the first frame, because drawing replaces slot 50 by 0 and the refusal would be
  // gone.
  EXPECT_EQ(panel.tool.command(*doc, {30, 30}, 1, false).refusal,
            "slot 50: the editor places slots 0..49 / 52..61 (50/51: Super Project)");
  panel.driver.frame();
  EXPECT_EQ(panel.tool.settings().slot, 0);
}

TEST(VehicleToolPanel, BuyIntoAnEmptySlot) {
  const std::unique_ptr<Document> doc = yard();
  VehiclePanel panel(*doc);
  panel.tool.settings().slot = 30;
  // The fields are slot, model and cars. The defaults suit a train, 18 with three cars, so a bus
  // slot turns them into 43 with one car.
  EXPECT_EQ(panel.press("Buy (free of charge)"), (editor::Command{SimCommand{sim::cmd::VehicleBuy{30, 43, 1}}}))
      << "a bus slot buys one car of a bus model";
  EXPECT_EQ(panel.tool.settings().model, 43);
  panel.tool.settings().slot = 0;
  panel.tool.settings().cars = 9;
  // The bus model 43 left in the settings does not fit a train slot and becomes 42; 9 cars are cut
  // to 5.
  EXPECT_EQ(panel.press("Buy (free of charge)"), (editor::Command{SimCommand{sim::cmd::VehicleBuy{0, 42, 5}}}));
  EXPECT_FALSE(panel.driver.locate("Sell").has_value()) << "an empty slot has nothing to sell";

  VehiclePanel german(*doc, Lang::de);
  german.tool.settings().slot = 1;
  EXPECT_EQ(german.press("Kaufen (kostenlos)"), (editor::Command{SimCommand{sim::cmd::VehicleBuy{1, 18, 3}}}));
}

TEST(VehicleToolPanel, RenameSellAndModes) {
  const std::unique_ptr<Document> doc = yard();
  VehiclePanel panel(*doc);
  panel.tool.settings().slot = 3;
  // The name box is filled from the slot, so pressing without typing returns the current name.
  EXPECT_EQ(panel.press("Rename"), (editor::Command{editor::SetVehicleName{3, "IC 1"}}));
  // The button is still there, as press checks, but yields no command.
  EXPECT_EQ(panel.press("Sell"), std::nullopt) << "a vehicle on the map cannot be sold";
  EXPECT_FALSE(panel.driver.locate("Buy (free of charge)").has_value());

  panel.tool.settings().slot = 52;
  EXPECT_EQ(panel.press("Rename"), (editor::Command{editor::SetVehicleName{52, "LINIE 5"}})) << "the name follows the slot";
  EXPECT_EQ(panel.press("Sell"), (editor::Command{SimCommand{sim::cmd::VehicleSell{52}}}));
  EXPECT_EQ(panel.press("Reverse"), std::nullopt);
  EXPECT_EQ(panel.tool.settings().mode, VehicleMode::reverse);
  EXPECT_EQ(panel.press("Place"), std::nullopt);
  EXPECT_EQ(panel.tool.settings().mode, VehicleMode::place);
}

TEST(VehicleToolPanel, ScheduleButtonsBuildStopEdits) {
  const std::unique_ptr<Document> doc = yard();
  VehiclePanel panel(*doc);
  panel.tool.settings().slot = 3;
  using sim::cmd::ScheduleStop;
  // The second number tells the buttons apart, from 0 for TURN to 5 for minus. No command is run,
  // so each press starts from the same schedule.
  EXPECT_EQ(panel.press("TURN"), (editor::Command{SimCommand{ScheduleStop{3, 0, 0, 2, -1}}}));
  EXPECT_EQ(panel.press("Set"), (editor::Command{SimCommand{ScheduleStop{3, 1, 0, 8, -1}}}));
  EXPECT_EQ(panel.press("Set all"), (editor::Command{SimCommand{ScheduleStop{3, 2, 0, 8, -1}}}));
  EXPECT_EQ(panel.press("Delete"), (editor::Command{SimCommand{ScheduleStop{3, 3, 0, 0, -1}}}));
  EXPECT_EQ(panel.press("+"), (editor::Command{SimCommand{ScheduleStop{3, 4, 0, 0, -1}}}));
  EXPECT_EQ(panel.press("-"), (editor::Command{SimCommand{ScheduleStop{3, 5, 0, 0, -1}}}));
  // Month 3 runs (its bit is clear): unticking it sets the bit.
  EXPECT_EQ(panel.press("3"), (editor::Command{SimCommand{sim::cmd::ScheduleMonths{3, 0x0004}}}));
  // No station record is in use: the row's station cannot be chosen.
  EXPECT_EQ(panel.press("Use for the row"), std::nullopt);

  panel.tool.settings().slot = 52;
  EXPECT_FALSE(panel.driver.locate("+").has_value()) << "buses have no platforms";
}

TEST(VehicleToolPanel, RawDepartureLinesWriteTheShownEntry) {
  const std::unique_ptr<Document> doc = yard();
  sim::transport::Network& net = editor::DocumentAccess::network(*doc);
  for (std::size_t i = 0; i < 3; ++i) net.stations.set_byte(i, 0, static_cast<std::uint8_t>(10 + i));
  ASSERT_TRUE(sim::transport::set_stop_fields(net, 3, 0, -1, 12, -1));
  ASSERT_TRUE(sim::transport::set_stop_fields(net, 3, 1, -1, 15, -1));
  ASSERT_TRUE(sim::transport::set_stop_fields(net, 3, 2, -1, 13, 1));
  editor::DocumentAccess::refresh(*doc);

  VehiclePanel panel(*doc);
  panel.tool.settings().slot = 3;
  const std::string node = "Departure per station (AS / SB, raw)";
  EXPECT_FALSE(panel.driver.locate("PM", {node, 0}).has_value()) << "the raw lines start closed";
  // Opening the node is a press of its own. Its label is also part of the id path to the lines
  // below it.
  panel.press(node);
  using sim::cmd::ScheduleSet;
  // A raw 12 (or 13) shows as "14 1 STD" and is written as 14 once the line changes.
  EXPECT_EQ(panel.press("PM", {node, 0}), (editor::Command{SimCommand{ScheduleSet{3, 0, 14, 1, 0}}}));
  EXPECT_EQ(panel.press("TURN", {node, 1}), (editor::Command{SimCommand{ScheduleSet{3, 1, 15, 0, 1}}}));
  // PM was already set here, so the press clears it, and the raw 13 is written as 14.
  EXPECT_EQ(panel.press("PM", {node, 2}), (editor::Command{SimCommand{ScheduleSet{3, 2, 14, 0, 0}}}));
}

TEST(VehicleToolPanel, JunctionChoicesOfTrainsAndBuses) {
  const std::unique_ptr<Document> doc = yard();
  sim::transport::Network& net = editor::DocumentAccess::network(*doc);
  // AP record 0 at (40, 12) L0 on a switch, with slot 3 taking the branch; record 1 chooses nothing.
  ASSERT_TRUE(net.map.set_track_sprite(40, 12, 0, 0x52));
  net.ap[0] = 40;
  net.ap[1] = 12;
  // 0x08 is 1 << 3, the bit of slot 3 in this record.
  net.ap[3] = 0x08;
  net.ap[sim::transport::kApStride] = 41;
  net.ap[sim::transport::kApStride + 1] = 12;
  editor::DocumentAccess::refresh(*doc);

  VehiclePanel panel(*doc);
  panel.tool.settings().slot = 3;
  EXPECT_FALSE(panel.driver.locate("Branch##b", {0}).has_value()) << "the section starts closed";
  panel.press("Switches and junctions (AP / PB)");
  // Pressing toggles: record 0 has the branch set and sends 0, record 1 sends 1. Unlike the
  // departure node, this section adds nothing to the id path, so the record number stands alone.
  EXPECT_EQ(panel.press("Branch##b", 0), (editor::Command{editor::SetJunctionChoice{40, 12, 0, 3, 0, 0}}));
  EXPECT_EQ(panel.press("Branch##b", 1), (editor::Command{editor::SetJunctionChoice{41, 12, 0, 3, 0, 1}}));

  // A bus slot without PB records.
  panel.tool.settings().slot = 52;
  panel.driver.frame();
  EXPECT_FALSE(panel.driver.locate("0/1", {0}).has_value());
}

}  // namespace
}  // namespace vlk::editor_ui

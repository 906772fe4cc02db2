#include <gtest/gtest.h>

#include "editor_kit.hpp"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <vlk/editor/document.hpp>
#include <vlk/editor/vehicle_tools.hpp>
#include <vlk/editor_ui/tools/vehicle.hpp>

namespace vlk::editor_ui {
namespace {

using editor::Document;
using editor::SimCommand;

std::unique_ptr<Document> blank() { return Document::create_blank(editor::testkit::game_tables(), 1, "CARS"); }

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
  name(project.name, "TRANSRAPID");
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
      {51, Lang::en, "SP 02: TRANSRAPID (Model 53, Cars 3) [Super Project, read-only]"},
      {51, Lang::de, "SP 02: TRANSRAPID (Modell 53, Wagen 3) [Super-Projekt, nur lesen]"},
  };
  for (const Case& c : cases) EXPECT_EQ(slot_label(net, c.slot, c.lang), c.line) << c.slot;
}

TEST(VehicleToolLabels, StopNamesFallBackToTheIndex) {
  sim::transport::StopTable table(4, 48);
  const char* nord = "NORD";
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
              "slot " + std::to_string(slot) + ": the editor places slots 0..49 / 52..61 (50/51: Super Project, E10)");
  }
}

TEST(VehicleToolPreview, MarksTheClickAndTheChosenVehicle) {
  const std::unique_ptr<Document> doc = yard();
  VehicleTool tool;
  tool.settings().slot = 3;
  tool.settings().mode = VehicleMode::reverse;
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

}  // namespace
}  // namespace vlk::editor_ui

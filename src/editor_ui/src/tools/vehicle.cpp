// The vehicle tool's map commands, previews and slot lines.
#include <vlk/editor_ui/tools/vehicle.hpp>

#include <algorithm>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include <vlk/editor/vehicle_tools.hpp>

namespace vlk::editor_ui {

namespace {

editor::MapCell cell_of(render::Point p) noexcept { return editor::MapCell{p.x, p.y}; }

ToolCommand refused(std::string refusal) { return ToolCommand{std::nullopt, {}, std::move(refusal)}; }

// TransportTool::reason looks for the part "no vehicle of slots" in this text, so that part has to
// stay as it is.
std::string no_vehicle(render::Point cell, int level) {
  return fmt::format("({}, {}) L{}: no vehicle of slots 0..49 / 52..61 there", cell.x, cell.y, level);
}

// The sign is tested before the cast, since a negative slot would turn into a huge index.
bool valid_slot(const sim::transport::Network& net, int slot) noexcept {
  return slot >= 0 && static_cast<std::size_t>(slot) < net.vehicles.size();
}

}  // namespace

// A record without a readable name shows its index with two digits, such as 07.
std::string stop_name(const sim::transport::StopTable& table, std::size_t index) {
  std::string name = record_name(table, index);
  return name.empty() ? fmt::format("{:02}", index) : name;
}

// Trains count from 1 at slot 0. Bus numbers run on across the two Super Project slots: slot 49
// gives 49 - 29 = 20 and slot 52 gives 52 - 31 = 21.
std::string slot_label(const sim::transport::Network& net, int slot, Lang lang) {
  std::string_view word = tt::transport::text(tt::vehicle::kTrain, lang);
  int number = slot + 1;
  if (editor::bus_slot(slot)) {
    word = tt::transport::text(tt::vehicle::kBus, lang);
    number = slot <= 49 ? slot - 29 : slot - 31;
  } else if (slot == 50 || slot == 51) {
    word = "SP";
    number = slot - 49;
  }
  std::string line = fmt::format("{} {:02}: ", word, number);
  const bool de = lang == Lang::de;
  // Model 0 marks an empty slot. The range is tested first, so an unknown slot also reads as empty
  // instead of being looked up.
  if (!valid_slot(net, slot) || net.vehicles[static_cast<std::size_t>(slot)].model == 0)
    return line + (de ? "leer" : "empty");
  const sim::transport::Vehicle& v = net.vehicles[static_cast<std::size_t>(slot)];
  line += fmt::format("{} ({} {}, {} {})", game_name(v.name), de ? "Modell" : "Model", v.model, de ? "Wagen" : "Cars",
                      v.cars_n);
  if (v.on_map()) line += de ? ", auf der Karte" : ", on the map";
  if (slot == 50 || slot == 51) line += de ? " [Super-Projekt, nur lesen]" : " [Super Project, read-only]";
  return line;
}

// Removing takes precedence over the mode. Removing and reversing search for a vehicle at the
// clicked cell, while placing uses the slot chosen in the panel.
ToolCommand VehicleTool::command(const editor::Document& doc, render::Point cell, int level, bool remove) const {
  const sim::transport::Network& net = doc.network();
  if (remove) {
    const std::optional<sim::cmd::VehicleRemove> found = editor::remove_command(net, cell_of(cell), level);
    if (!found) return refused(no_vehicle(cell, level));
    return ToolCommand{editor::SimCommand{*found}, "remove vehicle", {}};
  }
  if (settings_.mode == VehicleMode::place) {
    // The words "the editor places slots" are matched by TransportTool::reason and must stay in
    // step with it.
    if (!editor::editable_slot(settings_.slot))
      return refused(fmt::format("slot {}: the editor places slots 0..49 / 52..61 (50/51: Super Project)",
                                 settings_.slot));
    return ToolCommand{editor::SimCommand{editor::place_command(settings_.slot, cell_of(cell), level)},
                       "place vehicle", {}};
  }
  const std::optional<sim::cmd::VehicleReverse> found = editor::reverse_command(net, cell_of(cell), level);
  if (!found) return refused(no_vehicle(cell, level));
  return ToolCommand{editor::SimCommand{*found}, "reverse vehicle", {}};
}

// Works like the transport tool's preview, with the document hash and a key of the inputs guarding
// one cached result. Slot and mode are in the key because command() reads both.
const TransportPreview& VehicleTool::preview(const editor::Document& doc, render::Point cell, int level, bool remove) {
  std::string key = fmt::format("{} {} {} {} | {} {}", cell.x, cell.y, level, remove ? "true" : "false",
                                settings_.slot, static_cast<int>(settings_.mode));
  if (doc.state_hash() == cache_hash_ && key == cache_key_) return cache_;
  cache_hash_ = doc.state_hash();
  cache_key_ = std::move(key);
  cache_ = TransportPreview{};

  ToolCommand built = command(doc, cell, level, remove);
  // A refusal does not return early here, because the cells below are shown for it as well.
  if (!built.command) {
    cache_.message = std::move(built.refusal);
  } else {
    const editor::CommandPreview dry = doc.try_command(*built.command);
    cache_.command = std::move(built.command);
    cache_.result = dry.result;
    cache_.ok = dry.result.ok();
    cache_.message = cache_.ok ? editor::to_string(*cache_.command) : dry.result.message;
  }
  // The clicked cell, and the chosen vehicle where it stands.
  cache_.cells.push_back(cell);
  const sim::transport::Network& net = doc.network();
  // The chosen slot is marked even when the click concerns another vehicle. An empty slot or a
  // vehicle off the map adds no cells.
  if (editor::editable_slot(settings_.slot) && valid_slot(net, settings_.slot)) {
    const sim::transport::Vehicle& v = net.vehicles[static_cast<std::size_t>(settings_.slot)];
    if (v.model != 0 && v.on_map()) {
      for (unsigned i = 0; i < v.n(); ++i) cache_.cells.push_back(render::Point{v.cars[i].x, v.cars[i].y});
    }
  }
  return cache_;
}

}  // namespace vlk::editor_ui

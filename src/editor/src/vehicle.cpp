/*
 * Finds vehicles on the map, describes their settings and carries out the editor's changes to
 * them. The lookups turn a cell and level into a slot, from which commands are built. The slot
 * decides which tables apply: 0..29 are trains with stations and AP, 30..49 and 52..61 are buses
 * with bus stops and PB, and 50 and 51 are not editable. Of the two executors, one writes junction
 * choices straight into the tables, while the other checks a name and hands it to the simulation
 * as a rename command.
 */
#include <vlk/editor/vehicle_tools.hpp>

#include <algorithm>
#include <string>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/sim/transport/route.hpp>

namespace vlk::editor {

namespace {

using sim::transport::MapLayers;
using sim::transport::Network;

constexpr int kTrainSlots = 30;
constexpr int kTopTrackLevel = static_cast<int>(MapLayers::kDrLevels) - 1;
constexpr std::size_t kNameBytes = 17;
constexpr std::size_t kLogText = 160;
// The first three bytes of a record are its key (x, y, level), so the choice bits start at byte 3.
constexpr std::size_t kChoiceOffset = 3;

bool train_slot(int slot) noexcept { return slot >= 0 && slot < kTrainSlots; }

// The refusal of this tool's executors; the message carries a name the player typed, so the log
// gets it escaped.
Result refuse_logged(std::string message) {
  // The log line must come first, because the return moves the message away.
  VLK_LOG_WARN("editor.cmd", "{}", log::untrusted(message, kLogText));
  return refuse(Refusal::invalid_argument, std::move(message));
}

std::size_t question_marks(std::string_view text) noexcept {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '?'));
}

// The vehicle on the cell and level whose slot the editor may edit.
std::optional<int> editable_vehicle_at(const Network& net, MapCell cell, int level) {
  const std::optional<int> slot = vehicle_at(net, cell, level);
  // A project train is treated like an empty cell, so no command is built for it.
  if (!slot || !editable_slot(*slot)) return std::nullopt;
  return slot;
}

// The record of the table whose key is (x, y, level), searched up to the terminator.
std::optional<std::size_t> find_record(const std::vector<std::uint8_t>& table, std::size_t stride, int x, int y,
                                       int level) {
  for (std::size_t i = 0; i * stride < table.size(); ++i) {
    const std::uint8_t* r = table.data() + i * stride;
    if (r[0] == 0) break;
    // The first match wins when a key occurs twice.
    if (r[0] == x && r[1] == y && r[2] == level) return i;
  }
  return std::nullopt;
}

}  // namespace

// Each editable slot is either a train slot or a bus slot, which lets code that has passed this
// test treat every slot that is not a train as a bus.
bool editable_slot(int slot) noexcept { return (slot >= 0 && slot <= 49) || (slot >= 52 && slot <= 61); }

bool bus_slot(int slot) noexcept { return (slot >= 30 && slot <= 49) || (slot >= 52 && slot <= 61); }

// Other slots get {0, 0}, and model 0 stands for an empty slot.
std::pair<int, int> model_range(int slot) noexcept {
  if (train_slot(slot)) return {1, 42};
  if (bus_slot(slot)) return {43, 52};
  return {0, 0};
}

// A given working level wins, then the highest level with a track piece, then the ground level.
// The result lies in 0..11 in all three cases.
std::int32_t vehicle_level(const MapLayers& layers, MapCell cell, std::optional<int> working) {
  if (working) return std::clamp(*working, 0, kTopTrackLevel);
  // A cell outside the map is moved to the nearest edge cell before the layers are read.
  const int x = std::clamp(cell.x, 0, MapLayers::kSide - 1);
  const int y = std::clamp(cell.y, 0, MapLayers::kSide - 1);
  // Searched from the top, so pieces on levels 2 and 7 give 7.
  for (int level = kTopTrackLevel; level >= 0; --level)
    if (layers.track_sprite(x, y, level) != MapLayers::kNoSprite) return level;
  return std::clamp(layers.ground_level(x, y), 0, kTopTrackLevel);
}

std::optional<int> vehicle_at(const Network& net, MapCell cell, int level) {
  if (!MapLayers::inside(cell.x, cell.y) || level < 0 || level > kTopTrackLevel) return std::nullopt;
  const int slot = sim::transport::vehicle_at(net, cell.x, cell.y, level,
                                              static_cast<unsigned>(sim::transport::kVehicleSlots));
  if (slot < 0) return std::nullopt;
  return slot;
}

// Only packs its arguments, unlike remove_command and reverse_command, which look the vehicle up
// first and return nothing when there is none to edit.
sim::cmd::VehiclePlace place_command(int slot, MapCell cell, int level) {
  return sim::cmd::VehiclePlace{slot, cell.x, cell.y, level};
}

std::optional<sim::cmd::VehicleRemove> remove_command(const Network& net, MapCell cell, int level) {
  const std::optional<int> slot = editable_vehicle_at(net, cell, level);
  if (!slot) return std::nullopt;
  // The fourth field is 1 for a bus and 0 for a train.
  return sim::cmd::VehicleRemove{cell.x, cell.y, level, bus_slot(*slot) ? 1 : 0, *slot};
}

std::optional<sim::cmd::VehicleReverse> reverse_command(const Network& net, MapCell cell, int level) {
  const std::optional<int> slot = editable_vehicle_at(net, cell, level);
  if (!slot) return std::nullopt;
  return sim::cmd::VehicleReverse{*slot};
}

ScheduleEntry schedule_entry(const Network& net, int slot, int stop) {
  const bool train = train_slot(slot);
  // The negative stop has to be caught here, before the cast below would turn it into a huge
  // number. A slot or stop out of range gives a default entry, not an error.
  if ((!train && !bus_slot(slot)) || stop < 0) return {};
  const std::size_t stops = train ? net.stations.count() : net.bus_stops.count();
  if (static_cast<std::size_t>(stop) >= stops) return {};
  const sim::transport::StopFields fields =
      sim::transport::stop_fields(net, static_cast<unsigned>(slot), static_cast<unsigned>(stop));
  return ScheduleEntry{static_cast<std::int32_t>(fields.nibble), fields.pm != 0, fields.turn != 0};
}

// Lists one row per junction record up to the terminator, from AP for a train and PB for a bus. A
// slot that is neither gives an empty list.
std::vector<JunctionChoiceRow> junction_choices(const Network& net, int slot) {
  std::vector<JunctionChoiceRow> rows;
  const bool train = train_slot(slot);
  if (!train && !bus_slot(slot)) return rows;
  const std::vector<std::uint8_t>& table = train ? net.ap : net.pb;
  const std::size_t stride = train ? sim::transport::kApStride : sim::transport::kPbStride;
  // Only whole records are read; leftover bytes at the end of the table are passed over.
  for (std::size_t i = 0; (i + 1) * stride <= table.size(); ++i) {
    const std::uint8_t* r = table.data() + i * stride;
    if (r[0] == 0) break;
    JunctionChoiceRow row;
    row.record = i;
    row.cell = MapCell{r[0], r[1]};
    row.level = r[2];
    row.piece = net.map.track_sprite(r[0], r[1], r[2]);
    if (train) {
      const auto s = static_cast<unsigned>(slot);
      // AP keeps one bit per train: slot 13 is bit 5 of byte 4 in the record.
      row.values[0] = (r[kChoiceOffset + s / 8] >> (s % 8)) & 1;
    } else {
      const std::uint8_t byte = sim::transport::pb_field_byte(net, static_cast<unsigned>(i), static_cast<unsigned>(slot));
      // A bus has four choices of two bits each, lowest first: the byte 0xE4 gives 0, 1, 2 and 3.
      for (std::size_t f = 0; f < row.values.size(); ++f) row.values[f] = (byte >> (2 * f)) & 3;
    }
    rows.push_back(row);
  }
  return rows;
}

namespace detail {

// All checks come before the single write at the end, so a refused command leaves the network
// unchanged. The slot test also has to precede the vehicle lookup, which uses the slot as an
// index.
Result run_vehicle(const SetJunctionChoice& command, Network& net) {
  const auto [x, y, level, slot, field, value] = command;
  if (!editable_slot(slot) || !MapLayers::inside(x, y) || level < 0 || level > kTopTrackLevel) {
    return refuse_logged(fmt::format("set_junction_choice ({}, {}) L{} slot {}: outside the map, levels 0..11 or "
                                     "slots 0..49 / 52..61 (50/51 are the Super Project trains)",
                                     x, y, level, slot));
  }
  if (net.vehicles[static_cast<std::size_t>(slot)].model == 0) {
    return refuse_logged(fmt::format(
        "set_junction_choice slot {}: the slot is empty (choices only for vehicles that exist)", slot));
  }
  const bool train = train_slot(slot);
  const bool fits = train ? field == 0 && value >= 0 && value <= 1 : field >= 0 && field <= 3 && value >= 0 && value <= 3;
  if (!fits) {
    return refuse_logged(fmt::format("set_junction_choice slot {}: field {} value {} (trains: field 0, value 0..1; "
                                     "buses: field 0..3, value 0..3)",
                                     slot, field, value));
  }
  const char* table_name = train ? "AP" : "PB";
  const std::optional<std::size_t> record = train ? find_record(net.ap, sim::transport::kApStride, x, y, level)
                                                  : find_record(net.pb, sim::transport::kPbStride, x, y, level);
  if (!record) {
    return refuse_logged(fmt::format("set_junction_choice ({}, {}) L{}: no {} record there (build the junction with "
                                     "the track tools or run repair_junctions)",
                                     x, y, level, table_name));
  }
  const auto s = static_cast<unsigned>(slot);
  std::uint8_t old = 0;
  std::uint8_t now = 0;
  if (train) {
    std::uint8_t& byte = net.ap[*record * sim::transport::kApStride + kChoiceOffset + s / 8];
    old = byte;
    const auto bit = static_cast<std::uint8_t>(1u << (s % 8));
    // Changes this train's bit and keeps those of the seven others in the byte: for slot 13 the
    // bit is 0x20, so value 1 turns 0x03 into 0x23.
    now = static_cast<std::uint8_t>(value != 0 ? old | bit : old & ~bit);
    byte = now;
  } else {
    const auto r = static_cast<unsigned>(*record);
    old = sim::transport::pb_field_byte(net, r, s);
    const unsigned shift = 2u * static_cast<unsigned>(field);
    // Clears the two bits of the field before setting them, so the other three choices stay. Field
    // 2 with value 1 turns 0xFF into 0xDF.
    now = static_cast<std::uint8_t>((old & ~(3u << shift)) | (static_cast<unsigned>(value) << shift));
    sim::transport::set_pb_field_byte(net, r, s, now);
  }
  VLK_LOG_DEBUG("editor.cmd", "set_junction_choice {} record {} slot {}: byte {:#04x} -> {:#04x}", table_name, *record,
                slot, old, now);
  return {};
}

Result run_vehicle(const SetVehicleName& command, const sim::cmd::Target& target) {
  const int slot = command.slot;
  if (!editable_slot(slot)) {
    return refuse_logged(fmt::format(
        "set_vehicle_name slot {}: the editor edits slots 0..49 and 52..61 (50/51 are the Super Project trains)",
        slot));
  }
  // A target without a network skips this test.
  if (target.net != nullptr && target.net->vehicles[static_cast<std::size_t>(slot)].model == 0)
    return refuse_logged(fmt::format("set_vehicle_name slot {}: the slot is empty", slot));
  const std::string converted = formats::utf8_to_game_text(command.name);
  // The length is measured after conversion, since an umlaut takes two bytes in UTF-8. A differing
  // number of question marks is taken as a sign that a character did not convert, while a question
  // mark the player typed counts on both sides and passes.
  if (converted.empty() || converted.size() > kNameBytes || question_marks(converted) != question_marks(command.name)) {
    return refuse_logged(fmt::format(
        "set_vehicle_name \"{}\": 1..17 characters of the game font (letters, digits, punctuation, umlauts)",
        command.name));
  }
  const sim::cmd::Command rename = sim::cmd::VehicleRename{slot, sim::cmd::make_name_text(converted)};
  const sim::cmd::Result game = sim::cmd::apply(rename, target, true);
  Result out;
  // The simulation's result is handed on whether it accepted the name or not.
  out.sim = game;
  if (game.reason != sim::cmd::Reason::none) {
    // Marks a refusal by the simulation itself, as opposed to the invalid_argument of the checks
    // above.
    out.refusal = Refusal::sim_refused;
    out.message = fmt::format("set_vehicle_name \"{}\": {} refused ({})", command.name, sim::cmd::to_string(rename),
                              sim::cmd::reason_name(game.reason));
    VLK_LOG_WARN("editor.cmd", "{}", log::untrusted(out.message, kLogText));
  }
  return out;
}

}  // namespace detail

}  // namespace vlk::editor

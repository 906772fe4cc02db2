/*
 * Carries out the editor's commands on track pieces, portals, stop names and junction records, and
 * decides which commands a strictness admits. Track sprites and junction tables must agree: a
 * switch piece needs a record in AP, a road junction piece one in PB. Setting a piece therefore
 * updates map and table together, while the repair command rebuilds both tables from the map. The
 * run_transport overloads report failure as a Refusal; tier_refusal is a separate test that
 * returns a text, empty when the command may go ahead.
 */
#include <vlk/editor/transport_tools.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/sim/transport/portals.hpp>
#include <vlk/sim/transport/trackwork.hpp>

namespace vlk::editor {

namespace {

using sim::transport::MapLayers;
using sim::transport::Network;
using sim::transport::StopTable;

constexpr int kTrackLevels = static_cast<int>(MapLayers::kDrLevels);
constexpr int kCellLevels = static_cast<int>(MapLayers::kDbLevels);
// The name fills bytes 16..31 of a stop record, so a name of 16 characters has no zero after it.
constexpr std::size_t kStopNameOffset = 16;
constexpr std::size_t kStopNameBytes = 16;
// Logged names are cut here.
constexpr std::size_t kLogText = 96;

bool on_map(int x, int y) noexcept { return MapLayers::inside(x, y); }

// A track piece kind the game's rules know.
bool known_kind(int kind) noexcept { return kind == -99 || kind == -98 || (kind >= -8 && kind <= 13); }

std::size_t count_of(std::string_view text, char c) noexcept {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

// The station type of a record: bits 4..6 of byte 3.
int stop_type(const StopTable& table, std::size_t record) { return (table.byte(record, 3) >> 4) & 7; }

// The junction tables as bytes, with the extra buses' rows of PB: what a command may have to put back.
struct JunctionSnapshot {
  std::vector<std::uint8_t> ap;
  std::vector<std::uint8_t> pb;
  std::array<std::array<std::uint8_t, 10>, sim::transport::kPbRecords> extra{};

  // Copies the tables whole, so restore also undoes any other change made to them since. Take it
  // right before an insert and restore before anything else writes to them.
  explicit JunctionSnapshot(const Network& net) : ap(net.ap), pb(net.pb), extra(net.extra_buses.pb) {}
  void restore(Network& net) const {
    net.ap = ap;
    net.pb = pb;
    net.extra_buses.pb = extra;
  }
};

// The counts of one table's repair.
struct RepairCount {
  // Counts records without a matching piece, duplicates, and non-zero records behind the
  // terminator.
  int removed = 0;
  int added = 0;
  // Junction pieces that still have no record because the table is full.
  int no_room = 0;
};

// Rebuilds one junction table from the pieces on the map: old records in order up to the
// terminator, kept once per needed key; needed keys without a record appended while room is left.
RepairCount repair_table(Network& net, JunctionTable kind) {
  // The same steps serve both tables; only PB has a parallel row in extra_buses for each record,
  // which must keep the same index as its record.
  const bool road = kind == JunctionTable::pb;
  std::vector<std::uint8_t>& table = road ? net.pb : net.ap;
  const std::size_t stride = road ? sim::transport::kPbStride : sim::transport::kApStride;
  const std::size_t records = road ? sim::transport::kPbRecords : sim::transport::kApRecords;
  const MapLayers& map = net.map;

  struct Key {
    std::uint8_t x, y, level;
    bool operator==(const Key&) const = default;
  };
  std::vector<Key> needed;
  for (int y = 0; y < MapLayers::kSide; ++y) {
    // Column 0 is left out: a record whose byte 0 is 0 would end the table and hide the records
    // behind it.
    for (int x = 1; x < MapLayers::kSide; ++x) {
      for (int level = 0; level < kTrackLevels; ++level) {
        if (junction_table(map.track_sprite(x, y, level)) != kind) continue;
        needed.push_back(
            Key{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(level)});
      }
    }
  }
  // Runs parallel to `needed`: marks the keys that have a record, both to spot duplicates and to
  // find what must be appended.
  std::vector<bool> kept(needed.size(), false);

  // Starts zeroed, so whatever is not filled acts as the terminator. A completely full table has
  // none and ends at its record limit.
  std::vector<std::uint8_t> fresh(records * stride, 0);
  decltype(net.extra_buses.pb) fresh_extra{};
  std::size_t next = 0;
  RepairCount count;
  bool ended = false;
  for (std::size_t i = 0; i < records; ++i) {
    const std::span<const std::uint8_t> record(table.data() + i * stride, stride);
    if (ended) {
      // Data behind the terminator is not carried over even if its key is needed; such a junction
      // gets a fresh record below.
      if (std::any_of(record.begin(), record.end(), [](std::uint8_t b) { return b != 0; })) ++count.removed;
      continue;
    }
    if (record[0] == 0) {
      ended = true;
      continue;
    }
    const Key key{record[0], record[1], record[2]};
    const auto found = std::find(needed.begin(), needed.end(), key);
    const std::size_t k = static_cast<std::size_t>(found - needed.begin());
    // The first record of a key wins; later ones with the same x, y and level are dropped.
    if (found == needed.end() || kept[k]) {
      ++count.removed;
      continue;
    }
    // Kept records close up over the gaps: if record 1 is dropped, record 2 moves to slot 1.
    // `next` never passes i here, so there is always room.
    std::copy(record.begin(), record.end(), fresh.begin() + static_cast<std::ptrdiff_t>(next * stride));
    // The extra row moves along with its record, from i to `next`; otherwise its data would belong
    // to another junction.
    if (road) fresh_extra[next] = net.extra_buses.pb[i];
    kept[k] = true;
    ++next;
  }
  for (std::size_t k = 0; k < needed.size(); ++k) {
    if (kept[k]) continue;
    if (next >= records) {
      ++count.no_room;
      continue;
    }
    // Only the three key bytes are set; the rest of a new record and its extra row stay zero.
    std::uint8_t* out = fresh.data() + next * stride;
    out[0] = needed[k].x;
    out[1] = needed[k].y;
    out[2] = needed[k].level;
    ++count.added;
    ++next;
  }
  // `table` refers to the network's own vector, so this replaces it. The old records and extra
  // rows were read above and are not needed any more.
  table = std::move(fresh);
  if (road) net.extra_buses.pb = fresh_extra;
  return count;
}

}  // namespace

std::string_view strictness_name(Strictness strictness) noexcept {
  return strictness == Strictness::game_rules ? "game_rules" : "format_only";
}

// For portals only placing one needs the looser tier; removing one is allowed under the game's
// rules too.
bool needs_format_tier(const Command& command) noexcept {
  if (std::holds_alternative<SetTrackSprite>(command) || std::holds_alternative<SetTrackPiece>(command)) return true;
  const auto* portal = std::get_if<SetPortal>(&command);
  return portal != nullptr && portal->remove == 0;
}

// Refuses on grounds of strictness only. A StationStage command with an invalid or inactive
// station gets an empty text here, so that error is not reported at this point.
std::string tier_refusal(const Network& net, const Command& command, Strictness strictness) {
  if (needs_format_tier(command) && strictness == Strictness::game_rules)
    return fmt::format("{}: needs the strictness \"format only\"", to_string(command));
  const auto* sim_command = std::get_if<SimCommand>(&command);
  if (sim_command == nullptr) return {};
  const auto* stage = std::get_if<sim::cmd::StationStage>(&sim_command->command);
  // The negative test must come first, as the cast would turn -1 into a huge index.
  if (stage == nullptr || stage->station < 0 || static_cast<std::size_t>(stage->station) >= net.stations.count())
    return {};
  const auto station = static_cast<std::size_t>(stage->station);
  if (!net.stations.active(station) || large_station(net, stage->station)) return {};
  // Under format_only a small station still passes with expand 0; any other value is refused in
  // both tiers.
  if (strictness != Strictness::game_rules && stage->expand == 0) return {};
  return fmt::format(
      "{}: station {} is small (type {}) and keeps its size; only a large station (type 4-7) can be expanded or "
      "reduced",
      to_string(command), stage->station, stop_type(net.stations, station));
}

bool large_station(const Network& net, int station) {
  if (station < 0 || static_cast<std::size_t>(station) >= net.stations.count()) return false;
  const auto i = static_cast<std::size_t>(station);
  // Bit 0x40 is the top bit of the three-bit type in bits 4..6, so it is set exactly for types
  // 4..7: byte 0x50 is type 5 and large, 0x30 is type 3 and small.
  return net.stations.active(i) && (net.stations.byte(i, 3) & 0x40) != 0;
}

bool is_map_edge_cell(int x, int y) noexcept {
  // The band is two cells wide on each side: on a map of side 128 these are 0, 1, 126 and 127.
  const auto edge = [](int v) { return v <= 1 || v >= MapLayers::kSide - 2; };
  return on_map(x, y) && (edge(x) || edge(y));
}

// At most one table is responsible for a piece, which lets the callers compare the results for an
// old and a new piece directly.
JunctionTable junction_table(std::uint8_t sprite) noexcept {
  if (sim::transport::is_switch_piece(sprite)) return JunctionTable::ap;
  if (sprite == sim::transport::kRoadJunctionPiece) return JunctionTable::pb;
  return JunctionTable::none;
}

// Lists each differing cell once, row by row. Sprites are compared through the accessors level by
// level, and the search of a cell stops at its first difference.
std::vector<MapCell> changed_cells(const MapLayers& a, const MapLayers& b) {
  std::vector<MapCell> cells;
  for (int y = 0; y < MapLayers::kSide; ++y) {
    for (int x = 0; x < MapLayers::kSide; ++x) {
      const std::size_t i = MapLayers::index(x, y);
      bool differs = a.mb[i] != b.mb[i] || a.mr[i] != b.mr[i] || a.mh[i] != b.mh[i] || a.ma[i] != b.ma[i];
      for (int level = 0; !differs && level < kCellLevels; ++level)
        differs = a.cell_sprite(x, y, level) != b.cell_sprite(x, y, level);
      for (int level = 0; !differs && level < kTrackLevels; ++level)
        differs = a.track_sprite(x, y, level) != b.track_sprite(x, y, level);
      if (differs) cells.push_back(MapCell{x, y});
    }
  }
  return cells;
}

// A station number that is out of range or belongs to an inactive record counts as no station, so
// leftovers of a deleted station do not block a cell.
std::optional<int> station_at(const Network& net, MapCell cell, int level) {
  if (!on_map(cell.x, cell.y)) return std::nullopt;
  const int station = sim::transport::platform_lookup(net, cell.x, cell.y, level).station;
  if (station < 0 || static_cast<std::size_t>(station) >= net.stations.count()) return std::nullopt;
  if (!net.stations.active(static_cast<std::size_t>(station))) return std::nullopt;
  return station;
}

namespace detail {

// The order keeps map and tables in step: insert the new record, write the sprite, then delete the
// old record. The first two can fail, and at that point the old record is still there.
Result run_transport(const SetTrackPiece& command, Network& net) {
  const auto [x, y, level, sprite] = command;
  if (!on_map(x, y) || level < 0 || level >= kTrackLevels || sprite < 0 || sprite > 0xFF) {
    return refuse(Refusal::invalid_argument,
                  fmt::format("set_track_piece ({}, {}) L{} = {:#x}: outside the map, levels 0..11 or sprites 0..255",
                              x, y, level, sprite));
  }
  const auto piece = static_cast<std::uint8_t>(sprite);
  if (piece != MapLayers::kNoSprite) {
    const int kind = net.tables.track_kind(piece);
    if (!known_kind(kind)) {
      return refuse(Refusal::invalid_argument,
                    fmt::format("set_track_piece {:#04x}: kind {} is outside the known set (-99, -98, -8..13)", piece,
                                kind));
    }
  }
  const std::uint8_t old = net.map.track_sprite(x, y, level);
  // Setting the piece that is already there succeeds at once, even on a cell that belongs to a
  // station.
  if (old == piece) return {};
  if (const std::optional<int> station = station_at(net, MapCell{x, y}, level)) {
    return refuse(Refusal::occupied,
                  fmt::format("set_track_piece ({}, {}) L{}: the cell belongs to station {}", x, y, level, *station));
  }
  const JunctionTable wanted = junction_table(piece);
  const JunctionTable present = junction_table(old);
  std::optional<JunctionSnapshot> before;
  // Replacing one switch piece by another stays in the same table, so its record is kept as it is.
  // Going from a switch to a road junction inserts into PB here and deletes from AP at the end.
  if (wanted != JunctionTable::none && wanted != present) {
    if (x == 0) {
      return refuse(Refusal::invalid_argument,
                    fmt::format("set_track_piece ({}, {}) L{}: a junction at x = 0 cannot have a record (byte 0 = 0 "
                                "ends the table)",
                                x, y, level));
    }
    const bool road = wanted == JunctionTable::pb;
    // Must be taken before the insert, since it is the only way back if the insert or the sprite
    // write fails.
    before.emplace(net);
    if (sim::transport::junction_insert(net, road, x, y, level) == sim::transport::RecordInsert::full) {
      before->restore(net);
      return refuse(Refusal::table_full,
                    fmt::format("set_track_piece ({}, {}) L{}: the {} table is full ({} records)", x, y, level,
                                road ? "PB" : "AP", road ? sim::transport::kPbRecords : sim::transport::kApRecords));
    }
  }
  if (!net.map.set_track_sprite(x, y, level, piece)) {
    // The record this command inserted goes again, with the bytes it replaced.
    if (before) before->restore(net);
    return refuse(Refusal::catalogue_full,
                  fmt::format("set_track_piece ({}, {}) L{} = {:#04x}: the track catalogue is full", x, y, level, piece));
  }
  // Done last because this deletion has no way back: after it nothing can fail any more.
  if (present != JunctionTable::none && present != wanted)
    sim::transport::junction_delete(net, present == JunctionTable::pb, x, y, level);
  return {};
}

// Only swaps an empty cell for the portal piece or back, and does not touch the junction tables.
Result run_transport(const SetPortal& command, Network& net) {
  const auto [x, y, level, remove] = command;
  if (!on_map(x, y) || level < 0 || level >= kTrackLevels || (remove != 0 && remove != 1)) {
    return refuse(Refusal::invalid_argument,
                  fmt::format("set_portal ({}, {}) L{}: outside the map or levels 0..11", x, y, level));
  }
  if (!sim::transport::in_portal_band(x, y, level)) {
    return refuse(Refusal::invalid_argument,
                  fmt::format("set_portal ({}, {}) L{}: portals only in the map-edge band (x or y 0, 1, 126, 127) or "
                              "the last two screen rows the view shows of the level",
                              x, y, level));
  }
  if (const std::optional<int> station = station_at(net, MapCell{x, y}, level)) {
    return refuse(Refusal::occupied,
                  fmt::format("set_portal ({}, {}) L{}: the cell belongs to station {}", x, y, level, *station));
  }
  const std::uint8_t present = net.map.track_sprite(x, y, level);
  std::uint8_t piece = kPortalPiece;
  if (remove == 0) {
    // Placing a portal twice is a success without change, whereas removing one that is not there
    // is refused.
    if (present == kPortalPiece) return {};
    if (present != MapLayers::kNoSprite) {
      return refuse(Refusal::occupied, fmt::format("set_portal ({}, {}) L{}: track piece {:#04x} is already there", x,
                                                   y, level, present));
    }
  } else {
    if (present != kPortalPiece) {
      return refuse(Refusal::invalid_argument,
                    fmt::format("set_portal ({}, {}) L{} remove: piece {:#04x} is no portal", x, y, level, present));
    }
    piece = MapLayers::kNoSprite;
  }
  if (!net.map.set_track_sprite(x, y, level, piece)) {
    return refuse(Refusal::catalogue_full,
                  fmt::format("set_portal ({}, {}) L{}: the track catalogue is full", x, y, level));
  }
  return {};
}

Result run_transport(const SetStopName& command, Network& net) {
  const bool stations = command.bus == 0;
  StopTable& table = stations ? net.stations : net.bus_stops;
  // A bus value other than 0 or 1 has already picked the bus stop table above, but it is refused
  // here before anything is written. The record's range is tested before active() uses it as an
  // index.
  if ((command.bus != 0 && command.bus != 1) || command.record < 0 ||
      static_cast<std::size_t>(command.record) >= table.count() ||
      !table.active(static_cast<std::size_t>(command.record))) {
    return refuse(Refusal::invalid_argument,
                  fmt::format("set_stop_name {} {}: no such {} record in use", stations ? "AS" : "SB", command.record,
                              stations ? "station" : "bus stop"));
  }
  const std::string converted = formats::utf8_to_game_text(command.name);
  // The length limit applies to the converted bytes, not to the UTF-8 input. Comparing the
  // question marks catches characters that the conversion turned into '?': "A?" keeps its one and
  // passes, while a name that gains one is refused.
  if (converted.empty() || converted.size() > kStopNameBytes || count_of(converted, '?') != count_of(command.name, '?')) {
    return refuse(Refusal::invalid_argument,
                  fmt::format("set_stop_name \"{}\": 1..16 characters of the game font (letters, digits, punctuation, "
                              "umlauts)",
                              command.name));
  }
  const auto record = static_cast<std::size_t>(command.record);
  for (std::size_t i = 0; i < kStopNameBytes; ++i) {
    // The rest of the field is filled with zeros; otherwise a shorter name would leave the tail of
    // the longer one it replaces.
    const auto byte = i < converted.size() ? static_cast<std::uint8_t>(converted[i]) : std::uint8_t{0};
    table.set_byte(record, kStopNameOffset + i, byte);
  }
  VLK_LOG_DEBUG("editor.cmd", "set_stop_name {} {}: \"{}\"", stations ? "AS" : "SB", record,
                log::untrusted(command.name, kLogText));
  return {};
}

// The two tables are rebuilt independently. Junctions left without room do not make the command
// fail: the tables are written anyway, and the counts go into the message and a warning in the
// log.
Result run_transport(const RepairJunctions&, Network& net) {
  const RepairCount ap = repair_table(net, JunctionTable::ap);
  const RepairCount pb = repair_table(net, JunctionTable::pb);
  Result out;
  out.message = fmt::format("AP: {} removed, {} added, {} without room; PB: {} removed, {} added, {} without room",
                            ap.removed, ap.added, ap.no_room, pb.removed, pb.added, pb.no_room);
  if (ap.no_room + pb.no_room > 0) {
    VLK_LOG_WARN("editor.cmd", "repair_junctions: {}", out.message);
  } else {
    VLK_LOG_DEBUG("editor.cmd", "repair_junctions: {}", out.message);
  }
  return out;
}

}  // namespace detail

}  // namespace vlk::editor

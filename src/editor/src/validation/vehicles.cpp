// The vehicle slots and the two super projects: records, cells, pieces and chains of the cars,
// freight flags, departure nibbles, extra buses, and the project records, lines and trains.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <vlk/sim/currency.hpp>
#include <vlk/sim/transport/map_layers.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/route.hpp>
#include <vlk/sim/transport/super_projects.hpp>

#include "validation/checks.hpp"

namespace vlk::editor::validation {
namespace {

using sim::transport::Cell;
using sim::transport::MapLayers;
using sim::transport::Network;
using sim::transport::Vehicle;

// Offset in the network's tables of one signed byte per track piece; a piece whose byte is -1 is
// spared the exit test.
constexpr unsigned kTrackKinds = 7474;
constexpr std::uint8_t kPortal = 0x08;
constexpr unsigned kMaxState = 6;
constexpr int kMaxLineSteps = 257;
// Indexed by project number, like super_projects, kProjectSlot and kProjectModel.
constexpr std::array<std::string_view, 2> kProjectNames{"HGV", "Schwebebahn"};

bool inside(unsigned x, unsigned y) noexcept { return x < 128 && y < 128; }

// Standing on the map: bit 0 set, bit 3 (inside a portal) clear.
bool on_map(const Vehicle& v) noexcept { return (v.flags & Vehicle::kOnMap) != 0 && (v.flags & Vehicle::kInPortal) == 0; }

// The slots left after buses and trains are those of the projects. Either project model passes
// here; check_project later asks for the exact one. Model 0 means an empty slot, which the caller
// skips beforehand.
bool model_fits(unsigned slot, unsigned model) noexcept {
  if (sim::transport::is_bus_slot(slot)) return model >= 43 && model <= 52;
  if (slot < 30) return model <= 42;
  return model >= 53 && model <= 54;
}

// Pass 1: the record's fields and the cells of its cars.
void records_and_cells(const Network& net, Collector& out) {
  // Holds for each cell the slot that claimed it first, or -1 while it is free.
  std::vector<std::int16_t> owner(MapLayers::kCells, -1);
  for (unsigned slot = 0; slot < net.vehicles.size(); ++slot) {
    const Vehicle& v = net.vehicles[slot];
    if (v.model == 0) continue;
    if (!model_fits(slot, v.model)) out.addf("F-VEHICLE-RECORD", -1, -1, "slot {}: model {} does not fit the slot", slot, v.model);
    if (v.cars_n < 1 || v.cars_n > sim::transport::kCarsMax)
      out.addf("F-VEHICLE-RECORD", -1, -1, "slot {}: {} cars (1..{})", slot, v.cars_n, sim::transport::kCarsMax);
    const auto state = static_cast<unsigned>(v.state);
    if (state > kMaxState) out.addf("F-VEHICLE-RECORD", -1, -1, "slot {}: state {} (0..6)", slot, state);
    if (v.name.back() != 0) out.addf("F-VEHICLE-RECORD", -1, -1, "slot {}: the name is not NUL-terminated", slot);
    // A vehicle off the map or inside a portal occupies no cell, so its cars take no part in the
    // overlap test.
    if (!on_map(v)) continue;
    for (unsigned c = 0; c < v.n(); ++c) {
      const unsigned x = v.cars[c].x;
      const unsigned y = v.cars[c].y;
      if (!inside(x, y)) {
        out.addf("F-VEHICLE-CELL", -1, -1, "slot {}: car {} at ({}, {}) is outside the map", slot, c, x, y);
        continue;
      }
      std::int16_t& keeper = owner[MapLayers::index(static_cast<int>(x), static_cast<int>(y))];
      // Cars of one vehicle may share a cell. The first slot keeps it: with slots 3, 7 and 9 on
      // one cell, the pairs 3 and 7 and 3 and 9 are reported, but not 7 and 9. Levels play no part
      // in the comparison.
      if (keeper < 0) {
        keeper = static_cast<std::int16_t>(slot);
      } else if (keeper != static_cast<std::int16_t>(slot)) {
        out.addf("F-VEHICLE-OVERLAP", static_cast<int>(x), static_cast<int>(y), "slots {} and {} share the cell ({}, {})",
                 keeper, slot, x, y);
      }
    }
  }
}

// Pass 2: every car on a piece its class can leave, and next to the car before it.
void pieces_and_chains(const Network& net, Collector& out) {
  for (unsigned slot = 0; slot < net.vehicles.size(); ++slot) {
    const Vehicle& v = net.vehicles[slot];
    if (v.model == 0 || !on_map(v)) continue;
    const int cls = sim::transport::vehicle_class(v.model);
    for (unsigned c = 0; c < v.n(); ++c) {
      const sim::transport::Car& car = v.cars[c];
      // Such a car was already reported by records_and_cells and has no piece to read.
      if (!inside(car.x, car.y)) continue;
      const int x = car.x;
      const int y = car.y;
      // Only the low four bits are the level, so 0x1B reads as level 11.
      const int level = car.level & 15;
      const std::uint8_t piece = net.map.track_sprite(x, y, level);
      const auto kind = static_cast<std::int8_t>(net.tables.u8(kTrackKinds + piece));
      if (kind != -1) {
        // One direction with an onward route is enough. An empty cell never gets an exit, because
        // the loop does not start for kNoSprite.
        bool exit = false;
        for (int d = 0; d < 8 && !exit && piece != MapLayers::kNoSprite; ++d)
          exit = sim::transport::route_next(net.tables, cls, piece, d) != -1;
        if (!exit) {
          out.addf("F-VEHICLE-PIECE", x, y, "slot {} (model {}, class {}): car {} at L{} stands on piece {:#04x} (kind {})",
                   slot, v.model, cls, c, level, piece, kind);
        }
      }
      if (c == 0) continue;
      const sim::transport::Car& prev = v.cars[c - 1];
      // Two cars on the same cell count as connected; otherwise the car must be one of the eight
      // neighbours of the one before it. Levels are not compared.
      bool next_to = prev.x == car.x && prev.y == car.y;
      for (int d = 0; d < 8 && !next_to; ++d)
        next_to = sim::transport::neighbour(net.tables, prev.x, prev.y, d) == Cell{x, y};
      if (!next_to) {
        out.addf("F-VEHICLE-CHAIN", x, y, "slot {}: car {} at ({}, {}) is no neighbour of car {} at ({}, {})", slot, c, x,
                 y, c - 1, prev.x, prev.y);
      }
    }
  }
}

// Pass 3: the freight bit and the departure nibbles at every stop of the slot's table.
void flags_and_schedules(const Network& net, Collector& out) {
  for (unsigned slot = 0; slot < net.vehicles.size(); ++slot) {
    const Vehicle& v = net.vehicles[slot];
    if (v.model == 0) continue;
    const bool freight = (v.flags & Vehicle::kGoods) != 0;
    // Reports a mismatch either way: a freight model without the bit and another model with it.
    if (freight != sim::transport::is_goods_model(v.model)) {
      out.addf("B-VEHICLE-FLAGS", -1, -1, "slot {}: model {} with flags {:#04x} (bit 5 is the freight bit of models 33..42)",
               slot, v.model, v.flags);
    }
    // The project trains get the flag test above but no schedule test.
    if (slot == sim::transport::kProjectSlot[0] || slot == sim::transport::kProjectSlot[1]) continue;
    const bool bus = sim::transport::is_bus_slot(slot);
    const sim::transport::StopTable& table = bus ? net.bus_stops : net.stations;
    for (std::size_t k = 0; k < table.count(); ++k) {
      const unsigned x = table.byte(k, 0);
      if (x == 0) break;
      const unsigned y = table.byte(k, 1);
      const unsigned nibble = sim::transport::stop_fields(net, slot, static_cast<unsigned>(k)).nibble;
      if (nibble == 12 || nibble == 13) {
        // A stop outside the map gives a finding without a cell, since the schedule is judged
        // regardless of the stop's position.
        const bool in = inside(x, y);
        out.addf("B-SCHEDULE-DEPARTURE", in ? static_cast<int>(x) : -1, in ? static_cast<int>(y) : -1,
                 "{} record {}: slot {} has departure nibble {}", bus ? "SB" : "AS", k, slot, nibble);
      }
    }
  }
}

// Pass 4: the extra buses of the Modern rule.
void extra_buses(const Network& net, Collector& out) {
  // Runs only when the network has more than 52 slots. Slot 52 is shown as bus 21.
  for (unsigned slot = 52; slot < net.vehicles.size(); ++slot) {
    if (net.vehicles[slot].model != 0)
      out.addf("R-EXTRA-BUSES", -1, -1, "slot {} (bus {}) is not part of the original map format: a MAPnn export drops it",
               slot, slot - 31);
  }
}

bool level_one_of(int level, std::initializer_list<int> values) noexcept {
  for (const int v : values)
    if (level == v) return true;
  return false;
}

// Checks the train first, then the record by its state, and last the line on the map. Each stage
// returns when the values that the next one builds on have failed, so one bad record does not
// cause a string of follow-up findings.
void check_project(const Network& net, const sim::GameState& state, unsigned p, bool cells, Collector& out) {
  const sim::SuperProject& rec = state.super_projects[p];
  const std::string_view name = kProjectNames[p];
  const unsigned slot = sim::transport::kProjectSlot[p];
  const Vehicle& train = net.vehicles[slot];
  // The start cell S, when it lies on the map.
  const int sx = rec.px;
  // S lies six rows below P: P (10, 20) gives S (10, 26).
  const int sy = rec.py + 6;
  // The cast makes one comparison cover both ends, since -1 turns into 65535.
  const bool start_inside = static_cast<std::uint16_t>(sx) < 128 && static_cast<std::uint16_t>(sy) < 128;
  const int cx = start_inside ? sx : -1;
  const int cy = start_inside ? sy : -1;

  // A finished project needs its own model on the map, while any other state needs an empty slot.
  // This runs before the range test, so state 5 with a train in the slot gives two findings.
  const bool train_ok = rec.state == 2 ? train.model == sim::transport::kProjectModel[p] && (train.flags & Vehicle::kOnMap) != 0
                                       : train.model == 0;
  if (!train_ok) {
    out.addf("F-PROJECT-TRAIN", cx, cy, "{} state {}: slot {} holds model {} (flags {:#04x})", name, rec.state, slot,
             train.model, train.flags);
  }
  if (static_cast<std::uint16_t>(rec.state) > 2) {
    out.addf("F-PROJECT-RECORD", -1, -1, "{}: state {} (0..2)", name, rec.state);
    return;
  }
  if (rec.state == 0) {
    if (static_cast<std::uint16_t>(rec.flag) > 1 || !level_one_of(rec.level, {-1, 0, 3, 4}))
      out.addf("B-PROJECT-WORDS", -1, -1, "{}: flag {} L {}", name, rec.flag, rec.level);
    if (rec.level > 0) {
      const std::int32_t total = sim::transport::project_total(static_cast<int>(p), rec, false, sim::Currency::dm);
      if (total < 0) {
        out.addf("B-PROJECT-NEGATIVE", cx, cy, "{}: total {} units (lines {}, {}, {}, {}, {})", name, total, rec.lines[0],
                 rec.lines[1], rec.lines[2], rec.lines[3], rec.lines[4]);
      }
    }
    return;
  }
  // A started project is held to more than an idle one: level -1 or 0 no longer passes, and P must
  // be a valid pick point. The walk below depends on these values.
  if (static_cast<std::uint16_t>(rec.flag) > 1 || !level_one_of(rec.level, {3, 4}) ||
      !sim::transport::valid_pick_point(rec.flag, rec.px, rec.py)) {
    out.addf("F-PROJECT-RECORD", cx, cy, "{} state {}: flag {} L {} P ({}, {})", name, rec.state, rec.flag, rec.level,
             rec.px, rec.py);
    return;
  }
  // From here on the map layers are read, which needs usable sizes.
  if (!cells) return;
  // The line from S in the project's direction up to the head H.
  const int d = rec.flag == 0 ? 3 : 5;
  const Cell head{rec.hx, rec.hy};
  std::vector<Cell> line;
  Cell at{sx, sy};
  // Ends at the head, at the map edge or after 257 cells; the step limit ends the walk even if the
  // neighbours never lead off the map.
  for (int step = 0; step < kMaxLineSteps; ++step) {
    if (!MapLayers::inside(at.x, at.y)) break;
    line.push_back(at);
    if (at == head) break;
    at = sim::transport::neighbour(net.tables, at.x, at.y, d);
  }
  // The last cell differs from the head when the walk left the map or ran out of steps. A head
  // equal to S is valid and gives a line of one cell.
  if (line.empty() || line.back() != head) {
    out.addf("F-PROJECT-RECORD", cx, cy, "{}: head ({}, {}) is not on the line from ({}, {}) in direction {}", name,
             rec.hx, rec.hy, sx, sy, d);
    return;
  }
  // The rail lies one level above the recorded one: level 3 puts it on 4.
  const int rail = rec.level + 1;
  // The head cell is left out, so a line of one cell tests nothing here.
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    if (net.map.track_sprite(line[i].x, line[i].y, rail) == MapLayers::kNoSprite)
      out.addf("B-PROJECT-LINE", line[i].x, line[i].y, "{}: no piece on level {} of line cell {}", name, rail, i);
  }
  const bool portal_start = net.map.track_sprite(sx, sy, rail) == kPortal;
  const bool portal_head = net.map.track_sprite(head.x, head.y, rail) == kPortal;
  if (rec.state == 2 && !(portal_start && portal_head))
    out.addf("B-PROJECT-LINE", cx, cy, "{} finished: portals 0x08 missing at the ends", name);
  if (rec.state == 1 && portal_start) out.addf("B-PROJECT-LINE", cx, cy, "{} under construction: a portal at the start", name);
  // Compared from the first project only, so that a shared start is reported once.
  if (p == 0) {
    const sim::SuperProject& other = state.super_projects[1];
    if (other.state > 0 && other.flag == rec.flag && other.px == rec.px && other.py == rec.py)
      out.addf("B-PROJECT-DUPLICATE", cx, cy, "both projects start at P ({}, {}) with flag {}", rec.px, rec.py, rec.flag);
  }
  if (rec.state == 1) {
    // The build step changes the map: it runs on a throw-away copy.
    Network trial = net;
    // The step works on local copies of the head, and the finding names the head as recorded.
    int hx = rec.hx;
    int hy = rec.hy;
    if (sim::transport::project_build_step(trial, static_cast<int>(p), rec.flag, hx, hy, rec.level) < 0) {
      out.addf("B-PROJECT-STALL", head.x, head.y, "{}: the build step after ({}, {}) is blocked now{}", name, rec.hx,
               rec.hy, head == Cell{sx, sy} ? " (at the start: for good unless cleared)" : "");
    }
  }
}

}  // namespace

void check_vehicles(const Network& net, bool track_kinds, Collector& out) {
  const bool cells = layers_usable(net.map);
  records_and_cells(net, out);
  // This pass alone reads map layers, so unusable layers or missing track kinds skip it and leave
  // the other three running.
  if (track_kinds && cells) pieces_and_chains(net, out);
  flags_and_schedules(net, out);
  extra_buses(net, out);
}

void check_super_projects(const Network& net, const sim::GameState& state, Collector& out) {
  const bool cells = layers_usable(net.map);
  // With unusable layers both projects still get their train and record checks.
  for (unsigned p = 0; p < 2; ++p) check_project(net, state, p, cells, out);
}

}  // namespace vlk::editor::validation

/*
 * Keeps the transport state in two forms, fixed-layout record tables and unpacked vehicles, and
 * converts between them. load_records fills both from five byte buffers, and at_bytes packs the
 * vehicles of the AT table again. Reads by data segment offset go through far_byte, which finds
 * the table covering the offset and packs a vehicle on demand when it falls in AT. The timetable
 * accessors share stop_place to locate a vehicle's bits at a stop, but reads then use far_byte
 * while writes go straight into the table. Bus slots from 52 up have no room in those records, so
 * their fields live in extra_buses, whose rows must be shifted along with the stops and junctions.
 */
#include <vlk/sim/transport/network.hpp>

#include <algorithm>
#include <tuple>

#include <vlk/core/log.hpp>

#include "table_reads.hpp"

namespace vlk::sim::transport {
namespace {

// Where the DOS game keeps the transport records in its data segment.
constexpr unsigned kSegBusStops = 1220;
constexpr unsigned kSegPb = 3300;
constexpr unsigned kSegDb = 7494;
constexpr unsigned kSegDc = 15686;
constexpr unsigned kSegDr = 18758;
constexpr unsigned kSegAp = 31052;
constexpr unsigned kSegStations = 31752;
constexpr unsigned kSegAt = 35352;
// Caps the db range at 7494 + 8192 = 15686, which is exactly kSegDc, so a larger map.db cannot
// hide the dc words that far_byte tests after it.
constexpr std::size_t kDbFileBytes = 8192;

// Byte offsets of the per-vehicle timetable bits in a stop record.
constexpr std::size_t kTurnBits = 34;
constexpr std::size_t kPmBits = 38;
constexpr std::size_t kNibbles = 42;

// The lower bound is tested first because the unsigned subtraction would wrap for a smaller
// offset. A table of size 0 matches nothing.
bool in_range(unsigned offset, unsigned begin, std::size_t size) noexcept {
  return offset >= begin && offset - begin < size;
}

// Callers test valid first, then extra: for an extra bus, table stays null and segment stays 0,
// and only k is meaningful.
struct StopPlace {
  bool valid = false;
  bool extra = false;       // the ExtraBuses arrays
  unsigned segment = 0;     // the record's offset in the data segment
  const StopTable* table = nullptr;
  unsigned k = 0;           // the vehicle's bit / nibble index in the record
};

StopPlace stop_place(const Network& net, unsigned slot, unsigned stop) noexcept {
  StopPlace p;
  if (slot >= kVehicleSlots) return p;
  // The order matters, since the last case takes whatever the first two leave: slots 0 to 29 and
  // also 50 and 51, which keep their slot number as k. Slots 30 to 49 count from 0 again in the
  // bus stop table, so slot 41 gets k = 11.
  if (slot >= 52) {
    p.valid = stop < net.bus_stops.count();
    p.extra = true;
    p.k = slot - 52;
    return p;
  }
  if (slot >= 30 && slot <= 49) {
    p.valid = stop < net.bus_stops.count();
    p.table = &net.bus_stops;
    p.segment = kSegBusStops + static_cast<unsigned>(kBusStopStride) * stop;
    p.k = slot - 30;
    return p;
  }
  p.valid = stop < net.stations.count();
  p.table = &net.stations;
  p.segment = kSegStations + static_cast<unsigned>(kStationStride) * stop;
  p.k = slot;
  return p;
}

}  // namespace

// Tested from the highest threshold down, so 53 and above gives 3 and 43 to 52 gives 1. Models 33
// to 42 fall through to 0, like those below 31.
int vehicle_class(unsigned model) noexcept {
  if (model >= 53) return 3;
  if (model >= 43) return 1;
  if (model == 31 || model == 32) return 2;
  return 0;
}

// ---- Vehicle ----

Vehicle Vehicle::from_bytes(std::span<const std::uint8_t, kAtRecord> b) noexcept {
  // The offsets here must mirror to_bytes exactly, because set_far_byte changes one byte by a
  // round trip through both.
  Vehicle v;
  v.flags = b[0];
  v.model = b[1];
  for (std::size_t i = 0; i < kCarsMax; ++i) v.cars[i] = Car{b[2 + 3 * i], b[3 + 3 * i], b[4 + 3 * i]};
  std::copy_n(b.begin() + 17, 6, v.dirs.begin());
  v.cars_n = b[23];
  v.load = b[24];
  v.countdown = b[25];
  v.last_x = b[26];
  v.last_y = b[27];
  v.state = static_cast<VehicleState>(b[28]);
  v.speed_delay = b[29];
  v.speed_countdown = b[30];
  // The two daily amounts are stored high byte first, but month_mask is stored low byte first.
  // Bytes 0x12, 0x34 read as 0x1234 here and as 0x3412 in the mask.
  v.income_today = static_cast<std::uint16_t>(b[31] << 8 | b[32]);
  v.cost_today = static_cast<std::uint16_t>(b[33] << 8 | b[34]);
  v.month_mask = static_cast<std::uint16_t>(b[35] | b[36] << 8);
  v.diagram_link = b[37];
  v.diagram_id = b[38];
  std::copy_n(b.begin() + 39, kCarsMax, v.sprite_codes.begin());
  v.station = b[44];
  v.run_counter = b[45];
  std::copy_n(b.begin() + 46, v.name.size(), v.name.begin());
  return v;
}

// Starts from a zeroed array, so a byte that no field covers comes out as 0.
std::array<std::uint8_t, kAtRecord> Vehicle::to_bytes() const noexcept {
  std::array<std::uint8_t, kAtRecord> b{};
  b[0] = flags;
  b[1] = model;
  for (std::size_t i = 0; i < kCarsMax; ++i) {
    b[2 + 3 * i] = cars[i].x;
    b[3 + 3 * i] = cars[i].y;
    b[4 + 3 * i] = cars[i].level;
  }
  std::copy(dirs.begin(), dirs.end(), b.begin() + 17);
  b[23] = cars_n;
  b[24] = load;
  b[25] = countdown;
  b[26] = last_x;
  b[27] = last_y;
  b[28] = static_cast<std::uint8_t>(state);
  b[29] = speed_delay;
  b[30] = speed_countdown;
  b[31] = static_cast<std::uint8_t>(income_today >> 8);
  b[32] = static_cast<std::uint8_t>(income_today & 0xFF);
  b[33] = static_cast<std::uint8_t>(cost_today >> 8);
  b[34] = static_cast<std::uint8_t>(cost_today & 0xFF);
  b[35] = static_cast<std::uint8_t>(month_mask & 0xFF);
  b[36] = static_cast<std::uint8_t>(month_mask >> 8);
  b[37] = diagram_link;
  b[38] = diagram_id;
  std::copy(sprite_codes.begin(), sprite_codes.end(), b.begin() + 39);
  b[44] = station;
  b[45] = run_counter;
  std::copy(name.begin(), name.end(), b.begin() + 46);
  return b;
}

// ---- StopTable ----

std::uint16_t StopTable::stat(std::size_t i, std::size_t k) const {
  // Counters are stored high byte first: bytes 1 and 44 give 1 * 256 + 44 = 300.
  return static_cast<std::uint16_t>(byte(i, k) << 8 | byte(i, k + 1));
}

void StopTable::set_stat(std::size_t i, std::size_t k, std::uint16_t v) {
  byte(i, k + 1);  // both bytes must exist before either is written
  set_byte(i, k, static_cast<std::uint8_t>(v >> 8));
  set_byte(i, k + 1, static_cast<std::uint8_t>(v & 0xFF));
}

// Adds to the counter at byte k of record i in one of two ways: exact_cap saturates at cap,
// otherwise the 16-bit arithmetic of the DOS game is reproduced.
void StopTable::add_stat(std::size_t i, std::size_t k, std::uint32_t v, bool exact_cap, std::uint16_t cap) {
  const std::uint32_t old = stat(i, k);
  if (exact_cap) {
    // The sum is taken in 64 bits so that a huge v saturates instead of wrapping. A stored value
    // already above cap is brought down to it.
    set_stat(i, k, static_cast<std::uint16_t>(std::min<std::uint64_t>(std::uint64_t{old} + v, cap)));
    return;
  }
  // The DOS game adds in 16 bits, caps only the positive overshoot (up to 32767) and splits the
  // word with a signed division by 256, so a sum past 32767 stores a high byte one too large.
  int s = static_cast<std::int16_t>(static_cast<std::uint16_t>(old + v));
  if (s > static_cast<int>(cap)) s = cap;
  byte(i, k + 1);
  set_byte(i, k, static_cast<std::uint8_t>(s / 256));
  set_byte(i, k + 1, static_cast<std::uint8_t>(s & 0xFF));
}

// ---- FreightStops ----

bool FreightStops::empty() const noexcept {
  // A non-default origin alone is enough to make the result false, even with no blocked station.
  for (const auto& row : blocked)
    for (const std::uint8_t b : row)
      if (b != 0) return false;
  return std::all_of(origin.begin(), origin.end(), [](const Origin& o) { return o == Origin{}; });
}

void FreightStops::clear_slot(unsigned slot) noexcept {
  if (slot >= blocked.size()) return;
  blocked[slot].fill(0);
  origin[slot] = Origin{};
}

void FreightStops::station_created(unsigned i) noexcept {
  if (i >= kStations) return;
  for (auto& row : blocked) row[i] = 0;
}

// Closes the gap in each slot's row so that the flags stay aligned with station indices that move
// down by one. The freed last column is cleared, otherwise it would repeat its neighbour's flag.
void FreightStops::station_deleted(unsigned i) noexcept {
  if (i >= kStations) return;
  for (auto& row : blocked) {
    std::copy(row.begin() + i + 1, row.end(), row.begin() + i);
    row[kStations - 1] = 0;
  }
}

// ---- ExtraBuses ----

ExtraBuses::ExtraBuses() {
  // The nibbles start at kFreshNibble, and fresh compares against this state, so resetting a row
  // means restoring that value.
  for (auto& row : nibble) row.fill(kFreshNibble);
}

bool ExtraBuses::fresh() const noexcept { return *this == ExtraBuses{}; }

void ExtraBuses::stop_created(unsigned i) noexcept {
  if (i >= kBusStops) return;
  turn[i].fill(0);
  pm[i].fill(0);
  nibble[i].fill(kFreshNibble);
}

// Rows i + 1 to last move down one and row last is reset. With i = 2 and last = 4, row 3 goes to
// 2, row 4 to 3, and 4 becomes fresh. With i equal to last nothing moves and only the reset
// happens.
void ExtraBuses::stop_deleted(unsigned i, unsigned last) noexcept {
  if (i > last || last >= kBusStops) return;
  // The ranges overlap, which std::copy allows here because the destination starts before the
  // source.
  for (StopRows* rows : {&turn, &pm, &nibble}) std::copy(rows->begin() + i + 1, rows->begin() + last + 1, rows->begin() + i);
  stop_created(last);
}

void ExtraBuses::junction_created(unsigned i) noexcept {
  if (i < kPbRecords) pb[i].fill(0);
}

// Same shift as stop_deleted, but the freed record is filled with zeros.
void ExtraBuses::junction_deleted(unsigned i, unsigned last) noexcept {
  if (i > last || last >= kPbRecords) return;
  std::copy(pb.begin() + i + 1, pb.begin() + last + 1, pb.begin() + i);
  pb[last].fill(0);
}

// ---- Network ----

bool Network::load_records(std::span<const std::uint8_t> at, std::span<const std::uint8_t> as,
                           std::span<const std::uint8_t> sb, std::span<const std::uint8_t> ap_file,
                           std::span<const std::uint8_t> pb_file) {
  const std::array<std::tuple<const char*, std::size_t, std::size_t>, 5> checks{{
      {"AT", at.size(), kAtSlots * kAtRecord},
      {"AS", as.size(), stations.raw().size()},
      {"SB", sb.size(), bus_stops.raw().size()},
      {"AP", ap_file.size(), kApRecords * kApStride},
      {"PB", pb_file.size(), kPbRecords * kPbStride},
  }};
  // All five sizes are checked before anything is assigned, so a false return leaves the network
  // as it was.
  for (const auto& [name, have, want] : checks) {
    if (have != want) {
      VLK_LOG_ERROR("transport", "Network: {} has {} bytes, expected {}", name, have, want);
      return false;
    }
  }
  for (std::size_t s = 0; s < kAtSlots; ++s)
    vehicles[s] = Vehicle::from_bytes(at.subspan(s * kAtRecord).first<kAtRecord>());
  // The AT data ends at kAtSlots, so the vehicles beyond it and their timetable fields are reset
  // here. Anything set for them before a load is lost.
  for (std::size_t s = kAtSlots; s < kVehicleSlots; ++s) vehicles[s] = Vehicle{};
  extra_buses = ExtraBuses{};
  std::copy(as.begin(), as.end(), stations.raw().begin());
  std::copy(sb.begin(), sb.end(), bus_stops.raw().begin());
  ap.assign(ap_file.begin(), ap_file.end());
  pb.assign(pb_file.begin(), pb_file.end());
  return true;
}

std::vector<std::uint8_t> Network::at_bytes() const {
  std::vector<std::uint8_t> out;
  out.reserve(kAtSlots * kAtRecord);
  for (std::size_t s = 0; s < kAtSlots; ++s) {
    const auto record = vehicles[s].to_bytes();
    out.insert(out.end(), record.begin(), record.end());
  }
  return out;
}

// Tells whether there are vehicles that at_bytes leaves out, counting a slot as used when its
// model is not 0.
bool Network::extra_buses_used() const noexcept {
  return std::any_of(vehicles.begin() + kAtSlots, vehicles.end(), [](const Vehicle& v) { return v.model != 0; });
}

std::uint8_t Network::far_byte(std::uint16_t offset) const {
  const unsigned o = offset;
  if (in_range(o, kSegBusStops, bus_stops.raw().size())) return bus_stops.raw()[o - kSegBusStops];
  if (in_range(o, kSegPb, pb.size())) return pb[o - kSegPb];
  if (in_range(o, kSegDb, std::min(map.db.size(), kDbFileBytes))) return map.db[o - kSegDb];
  // dc holds 16-bit words, seen in the segment low byte first. Offset 15689 is 3 bytes in, so it
  // yields the high byte of word 1.
  if (in_range(o, kSegDc, 2 * map.dc.size())) {
    const std::uint16_t word = map.dc[(o - kSegDc) / 2];
    return static_cast<std::uint8_t>(((o - kSegDc) & 1u) ? word >> 8 : word & 0xFF);
  }
  if (in_range(o, kSegDr, map.dr.size())) return map.dr[o - kSegDr];
  if (in_range(o, kSegAp, ap.size())) return ap[o - kSegAp];
  if (in_range(o, kSegStations, stations.raw().size())) return stations.raw()[o - kSegStations];
  if (in_range(o, kSegAt, kAtSlots * kAtRecord)) {
    const unsigned rel = o - kSegAt;
    return vehicles[rel / kAtRecord].to_bytes()[rel % kAtRecord];
  }
  if (detail::first_warning(detail::ReadKind::far_byte)) {
    VLK_LOG_WARN("transport", "far_byte: 5c31:{:04X} is not modelled (outside the transport buffers), reading 0",
                 offset);
  }
  return 0;
}

// Accepts only offsets inside AT. The tables that far_byte can also read are not writable this
// way, and such a write returns false.
bool Network::set_far_byte(std::uint16_t offset, std::uint8_t value) {
  const unsigned o = offset;
  if (!in_range(o, kSegAt, kAtSlots * kAtRecord)) {
    VLK_LOG_WARN("transport", "set_far_byte: 5c31:{:04X} is not in AT, write of {:#04x} skipped", offset, value);
    return false;
  }
  const unsigned rel = o - kSegAt;
  Vehicle& v = vehicles[rel / kAtRecord];
  // The record is packed, patched and unpacked whole, so a write into half of a 16-bit field keeps
  // the other half.
  auto bytes = v.to_bytes();
  bytes[rel % kAtRecord] = value;
  v = Vehicle::from_bytes(bytes);
  return true;
}

// ---- timetable fields ----

StopFields stop_fields(const Network& net, unsigned slot, unsigned stop) {
  const StopPlace p = stop_place(net, slot, stop);
  // An unknown slot or a stop beyond the table's count yields default fields, with no warning.
  if (!p.valid) return {};
  if (p.extra) {
    return StopFields{net.extra_buses.turn[stop][p.k], net.extra_buses.pm[stop][p.k], net.extra_buses.nibble[stop][p.k]};
  }
  // Through the data segment: the super-project slots read past their own bits, as the DOS game does.
  auto seg = [&](std::size_t off) -> unsigned { return net.far_byte(static_cast<std::uint16_t>(p.segment + off)); };
  StopFields f;
  // Slot 41 has k = 11: turn is bit 3 of byte 35, pm is bit 3 of byte 39, and the nibble is the
  // high half of byte 47, since odd k takes the high half. Slot 50 reads its turn from bit 2 of
  // byte 40, which is also the pm bit of slot 18.
  f.turn = (seg(kTurnBits + p.k / 8) >> (p.k % 8)) & 1u;
  f.pm = (seg(kPmBits + p.k / 8) >> (p.k % 8)) & 1u;
  f.nibble = (seg(kNibbles + p.k / 2) >> (4 * (p.k & 1u))) & 15u;
  return f;
}

// A negative turn, nibble or pm leaves that field alone. Any other turn or pm is stored as 0 or 1,
// and only the low four bits of nibble are kept.
bool set_stop_fields(Network& net, unsigned slot, unsigned stop, int turn, int nibble, int pm) {
  const StopPlace p = stop_place(net, slot, stop);
  if (!p.valid) return false;
  if (p.extra) {
    if (turn >= 0) net.extra_buses.turn[stop][p.k] = turn != 0 ? 1 : 0;
    if (pm >= 0) net.extra_buses.pm[stop][p.k] = pm != 0 ? 1 : 0;
    if (nibble >= 0) net.extra_buses.nibble[stop][p.k] = static_cast<std::uint8_t>(nibble & 15);
    return true;
  }
  // stop_place sees a const network, so the writable table is picked by comparing addresses.
  StopTable& table = p.table == &net.stations ? net.stations : net.bus_stops;
  const std::size_t base = static_cast<std::size_t>(stop) * table.stride();
  const std::size_t turn_at = base + kTurnBits + p.k / 8;
  const std::size_t pm_at = base + kPmBits + p.k / 8;
  const std::size_t nibble_at = base + kNibbles + p.k / 2;
  const std::size_t end = table.raw().size();
  // The super-project slots' nibble at the last station lies past the table (in AT.DAT in the
  // DOS game's memory); writing there would change a vehicle, so the write is refused.
  if ((turn >= 0 && turn_at >= end) || (pm >= 0 && pm_at >= end) || (nibble >= 0 && nibble_at >= end)) {
    VLK_LOG_WARN("transport", "set_stop_fields: slot {} at stop {} lies past the end of its table; nothing written",
                 slot, stop);
    return false;
  }
  auto raw = table.raw();
  const auto bit = static_cast<std::uint8_t>(1u << (p.k % 8));
  if (turn >= 0) raw[turn_at] = static_cast<std::uint8_t>(turn != 0 ? raw[turn_at] | bit : raw[turn_at] & ~bit);
  if (pm >= 0) raw[pm_at] = static_cast<std::uint8_t>(pm != 0 ? raw[pm_at] | bit : raw[pm_at] & ~bit);
  if (nibble >= 0) {
    // Clears one half of the byte and keeps the other vehicle's half: with odd k, writing 3 into
    // 0xA5 gives 0x35.
    const unsigned shift = 4 * (p.k & 1u);
    raw[nibble_at] =
        static_cast<std::uint8_t>((raw[nibble_at] & ~(0x0Fu << shift)) | (static_cast<unsigned>(nibble & 15) << shift));
  }
  return true;
}

// Each bus has a whole byte per record, starting at byte 3, so slot 33 uses byte 6. Non-bus slots
// read as 0. The index into net.pb is not checked against its size, so it must hold all kPbRecords
// records, as it does after a successful load_records.
std::uint8_t pb_field_byte(const Network& net, unsigned record, unsigned slot) noexcept {
  if (record >= kPbRecords) return 0;
  if (slot >= 30 && slot <= 49) return net.pb[record * kPbStride + 3 + (slot - 30)];
  if (slot >= 52 && slot < kVehicleSlots) return net.extra_buses.pb[record][slot - 52];
  return 0;
}

void set_pb_field_byte(Network& net, unsigned record, unsigned slot, std::uint8_t value) {
  if (record < kPbRecords && slot >= 30 && slot <= 49) {
    net.pb[record * kPbStride + 3 + (slot - 30)] = value;
  } else if (record < kPbRecords && slot >= 52 && slot < kVehicleSlots) {
    net.extra_buses.pb[record][slot - 52] = value;
  } else {
    // Unlike the matching read, which quietly gives 0, a write that has no place to go is logged.
    VLK_LOG_WARN("transport", "PB field of slot {} in record {} not written (no bus or outside the table)", slot,
                 record);
  }
}

}  // namespace vlk::sim::transport

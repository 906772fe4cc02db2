#pragma once
// The transport model of a running game, held in the DOS game's record layouts: vehicles (AT.DAT),
// stations (AS.DAT), bus stops (SB.DAT), rail junctions (AP.DAT) and road junctions (PB.DAT),
// next to the map layers, the program-file tables and the game's rule options. Every transport
// algorithm reads and writes these bytes directly, so a game saved with no rule changed holds
// the bytes the DOS game would have written. Reading and writing the files is the save code's
// business; this header converts records to and from byte spans.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <vlk/sim/game_state.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/transport/map_layers.hpp>
#include <vlk/sim/transport/tables.hpp>

namespace vlk::sim::transport {

inline constexpr std::size_t kVehicleSlots = 62;  // 0..29 trains, 30..49 buses, 50/51 projects, 52..61 extra buses
inline constexpr std::size_t kAtSlots = 52;       // slots kept in AT.DAT
inline constexpr std::size_t kAtRecord = 64;
inline constexpr std::size_t kStations = 60;
inline constexpr std::size_t kStationStride = 60;
inline constexpr std::size_t kBusStops = 40;
inline constexpr std::size_t kBusStopStride = 52;
inline constexpr std::size_t kApRecords = 100;
inline constexpr std::size_t kApStride = 7;
inline constexpr std::size_t kPbRecords = 150;
inline constexpr std::size_t kPbStride = 23;
inline constexpr std::size_t kCarsMax = 5;
inline constexpr std::array<unsigned, 2> kProjectSlot{50, 51};
inline constexpr std::array<std::uint8_t, 2> kProjectModel{53, 54};
inline constexpr std::uint16_t kStatCap = 30000;

// Vehicle classes by model: 0 rail, 1 bus, 2 monorail, 3 super-project train.
int vehicle_class(unsigned model) noexcept;
inline bool is_bus_slot(unsigned slot) noexcept { return (slot >= 30 && slot <= 49) || (slot >= 52 && slot <= 61); }
inline bool is_goods_model(unsigned model) noexcept { return model >= 33 && model <= 42; }

enum class VehicleState : std::uint8_t { none = 0, bought = 1, running = 2, stop_short = 3, stop_long = 4, blocked = 6 };

// One car's cell; `level` holds the track level in its low 4 bits and the slope phase above.
struct Car {
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  std::uint8_t level = 0;
  bool operator==(const Car&) const = default;
};

struct Vehicle {
  static constexpr std::uint8_t kOnMap = 0x01;
  static constexpr std::uint8_t kInPortal = 0x08;
  static constexpr std::uint8_t kReversed = 0x10;
  static constexpr std::uint8_t kGoods = 0x20;

  std::uint8_t flags = 0;
  std::uint8_t model = 0;  // 0: empty slot
  std::array<Car, kCarsMax> cars{};
  std::array<std::uint8_t, 6> dirs{};  // head first; the sixth keeps the last car's previous entry
  std::uint8_t cars_n = 0;
  std::uint8_t load = 0;
  std::uint8_t countdown = 0;
  std::uint8_t last_x = 0;
  std::uint8_t last_y = 0;
  VehicleState state = VehicleState::none;
  std::uint8_t speed_delay = 0;
  std::uint8_t speed_countdown = 0;
  std::uint16_t income_today = 0;
  std::uint16_t cost_today = 0;
  std::uint16_t month_mask = 0;
  std::uint8_t diagram_link = 0;
  std::uint8_t diagram_id = 0;
  std::array<std::uint8_t, kCarsMax> sprite_codes{};
  std::uint8_t station = 0;
  std::uint8_t run_counter = 0;
  std::array<std::uint8_t, 18> name{};

  // The AT.DAT record: the two money words high byte first, everything else as it is.
  static Vehicle from_bytes(std::span<const std::uint8_t, kAtRecord> bytes) noexcept;
  std::array<std::uint8_t, kAtRecord> to_bytes() const noexcept;

  bool on_map() const noexcept { return (flags & kOnMap) != 0; }
  // The number of cars in use: 0 reads as 1, anything above 5 as 5.
  unsigned n() const noexcept { return cars_n == 0 ? 1u : (cars_n > kCarsMax ? unsigned{kCarsMax} : cars_n); }

  bool operator==(const Vehicle&) const = default;
};

// A table of fixed-size stop records (stations or bus stops). Every access is bounds-checked
// against the whole table and throws std::out_of_range past its end.
class StopTable {
 public:
  StopTable(std::size_t count, std::size_t stride) : count_(count), stride_(stride), bytes_(count * stride, 0) {}

  std::size_t count() const noexcept { return count_; }
  std::size_t stride() const noexcept { return stride_; }
  std::span<const std::uint8_t> raw() const noexcept { return bytes_; }
  std::span<std::uint8_t> raw() noexcept { return bytes_; }

  std::uint8_t byte(std::size_t i, std::size_t off) const { return bytes_.at(i * stride_ + off); }
  void set_byte(std::size_t i, std::size_t off, std::uint8_t v) { bytes_.at(i * stride_ + off) = v; }

  bool active(std::size_t i) const { return byte(i, 0) != 0; }
  std::uint8_t x(std::size_t i) const { return byte(i, 0); }
  std::uint8_t y(std::size_t i) const { return byte(i, 1); }
  std::uint8_t level(std::size_t i) const { return byte(i, 2); }
  unsigned orientation(std::size_t i) const { return byte(i, 3) & 7u; }
  unsigned size_class(std::size_t i) const { return (byte(i, 3) >> 6) & 1u; }

  // A statistic word, high byte first.
  std::uint16_t stat(std::size_t i, std::size_t k) const;
  void set_stat(std::size_t i, std::size_t k, std::uint16_t v);
  // Adds to a statistic. With `exact_cap` the sum stops at `cap`; without it the DOS game's
  // 16-bit arithmetic applies (see the source).
  void add_stat(std::size_t i, std::size_t k, std::uint32_t v, bool exact_cap, std::uint16_t cap = kStatCap);

  bool operator==(const StopTable&) const = default;

 private:
  std::size_t count_;
  std::size_t stride_;
  std::vector<std::uint8_t> bytes_;
};

// What the transport model reads of the city: one byte per block of 8 x 8 cells.
struct CityInputs {
  std::array<std::uint8_t, 256> a{};
  std::array<std::uint8_t, 256> b{};
  std::array<std::uint8_t, 256> c{};
  std::uint16_t size_class = 0;
  bool operator==(const CityInputs&) const = default;
};

// Statistics of the movement code (not saved).
struct Counters {
  std::uint64_t moves = 0;
  std::uint64_t arrivals = 0;
  std::uint64_t boardings = 0;
  std::uint64_t reversals = 0;
  std::uint64_t blocked_turns = 0;
  std::uint64_t portal_arrivals = 0;
  std::uint64_t freight_transfers = 0;
  bool operator==(const Counters&) const = default;
};

// Per train and station: whether the train loads or unloads freight there (kept in the sidecar).
struct FreightStops {
  static constexpr std::uint8_t kNoLoad = 1;
  static constexpr std::uint8_t kNoUnload = 2;
  static constexpr std::uint8_t kMask = 3;

  struct Origin {
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    bool set = false;
    bool operator==(const Origin&) const = default;
  };

  std::array<std::array<std::uint8_t, kStations>, 30> blocked{};
  std::array<Origin, 30> origin{};

  bool empty() const noexcept;
  void clear_slot(unsigned slot) noexcept;
  void station_created(unsigned i) noexcept;
  void station_deleted(unsigned i) noexcept;
  bool operator==(const FreightStops&) const = default;
};

// The timetable and junction data of the extra buses (slots 52..61), kept in the sidecar.
struct ExtraBuses {
  static constexpr std::uint8_t kFreshNibble = 14;
  using StopRows = std::array<std::array<std::uint8_t, 10>, kBusStops>;

  ExtraBuses();

  StopRows turn{};
  StopRows pm{};
  StopRows nibble{};
  std::array<std::array<std::uint8_t, 10>, kPbRecords> pb{};
  std::uint8_t diagram_vehicle = 0;

  bool fresh() const noexcept;
  void stop_created(unsigned i) noexcept;
  void stop_deleted(unsigned i, unsigned last) noexcept;
  void junction_created(unsigned i) noexcept;
  void junction_deleted(unsigned i, unsigned last) noexcept;
  bool operator==(const ExtraBuses&) const = default;
};

// One vehicle's timetable fields at one stop.
struct StopFields {
  std::uint32_t turn = 0;
  std::uint32_t pm = 0;
  std::uint32_t nibble = 0;
  bool operator==(const StopFields&) const = default;
};

class Network {
 public:
  Tables tables;
  RuleOptions rules;
  MapLayers map;
  CityInputs city;
  std::array<Vehicle, kVehicleSlots> vehicles{};
  StopTable stations{kStations, kStationStride};
  StopTable bus_stops{kBusStops, kBusStopStride};
  std::vector<std::uint8_t> ap = std::vector<std::uint8_t>(kApRecords * kApStride, 0);
  std::vector<std::uint8_t> pb = std::vector<std::uint8_t>(kPbRecords * kPbStride, 0);
  Counters counters;
  Events news;
  bool news3_shown = false;
  std::uint8_t news3_countdown = 0;
  std::uint16_t drag_cells = 0;
  std::int16_t tool_variant = 0;
  bool player_portals_used = false;
  bool monorail_station_track_used = false;
  FreightStops freight;
  ExtraBuses extra_buses;

  // Replaces the records from the five files' bytes; false (logged) with nothing changed when a
  // size is wrong. Slots 52..61 become empty and the extra-bus data fresh; `freight` is kept.
  bool load_records(std::span<const std::uint8_t> at, std::span<const std::uint8_t> as,
                    std::span<const std::uint8_t> sb, std::span<const std::uint8_t> ap_file,
                    std::span<const std::uint8_t> pb_file);
  // The AT.DAT image of slots 0..51.
  std::vector<std::uint8_t> at_bytes() const;
  bool extra_buses_used() const noexcept;

  // The DOS game's transport data segment seen as one address space, for the reads the DOS game
  // makes past the end of one record into the next. Unmodelled offsets read 0 (logged once).
  std::uint8_t far_byte(std::uint16_t offset) const;
  // Writes only into the AT.DAT range; elsewhere false (logged).
  bool set_far_byte(std::uint16_t offset, std::uint8_t value);
};

StopFields stop_fields(const Network& net, unsigned slot, unsigned stop);
// A negative argument leaves its field as it is. False when nothing could be written.
bool set_stop_fields(Network& net, unsigned slot, unsigned stop, int turn, int nibble, int pm);

// The road-junction byte of a bus (slots 30..49 and 52..61) in a PB.DAT record.
std::uint8_t pb_field_byte(const Network& net, unsigned record, unsigned slot) noexcept;
void set_pb_field_byte(Network& net, unsigned record, unsigned slot, std::uint8_t value);

}  // namespace vlk::sim::transport

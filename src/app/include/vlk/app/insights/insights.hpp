#pragma once
// Statistics of a running Modern game that the DOS game never kept: a history of monthly samples
// (cash, retained profit, population, share price) and one ledger per vehicle slot (income and
// running costs of the current and the previous fiscal year, average load). `Insights` gathers
// them by looking at the game state and the network after every simulation tick and keeps them in
// the save's sidecar under "history". Beside it: the rows of the vehicle and station tables built
// from the game and the ledgers, their stable sorting by column, and the number shortener of the
// insight cells.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/save/json.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport/network.hpp>

namespace vlk::app {

// The sidecar key of the stored statistics.
inline constexpr std::string_view kInsightsKey = "history";
// Money read from the stored form is clamped to -kMoneyLimit .. kMoneyLimit (2^52).
inline constexpr std::int64_t kMoneyLimit = std::int64_t{1} << 52;
// Population and share price read from the stored form are clamped to 0 .. kCountLimit (2^30).
inline constexpr std::int64_t kCountLimit = std::int64_t{1} << 30;
// At most this many monthly samples are kept: a thousand game years.
inline constexpr std::size_t kHistoryLimit = 12000;

struct HistorySample {
  std::uint16_t year = 0;
  std::uint8_t month = 0;  // 1..12
  std::int64_t cash = 0;
  std::int64_t profit = 0;
  std::int32_t population = 0;
  std::int32_t share_price = 0;
  bool operator==(const HistorySample&) const = default;
};

// The statistics of one vehicle slot while the same model stays in it.
struct VehicleLedger {
  bool used = false;
  std::uint8_t model = 0;
  std::uint16_t born_year = 0;
  std::uint8_t born_month = 0;
  std::int64_t income_year = 0;
  std::int64_t cost_year = 0;
  std::int64_t income_last = 0;
  std::int64_t cost_last = 0;
  std::uint64_t load_sum = 0;      // load samples in per mille, summed
  std::uint64_t load_samples = 0;  // one per tick in which the vehicle counted
  bool operator==(const VehicleLedger&) const = default;
};

enum class HistoryRange : std::uint8_t { year_1 = 0, years_5 = 1, all = 2 };
enum class HistorySeries : std::uint8_t { cash = 0, profit = 1, population = 2, share_price = 3 };

std::int64_t clamp_money(std::int64_t value) noexcept;
// year << 9 | month << 5 | day of the game state's date.
std::uint32_t date_key(const sim::GameState& state) noexcept;

class Insights {
 public:
  // A vehicle's daily money counters as last observed.
  struct Seen {
    bool valid = false;
    std::uint16_t income = 0;
    std::uint16_t cost = 0;
    bool operator==(const Seen&) const = default;
  };

  // Gathers one moment: the fiscal-year roll-over at the first observation of an April, the
  // month's sample, and (with a network) the vehicle ledgers. A state whose month is outside 1..12
  // or whose year is 0 changes nothing.
  void observe(const sim::GameState& state, const sim::transport::Network* net);

  // No sample and no ledger in use: the session then stores nothing.
  bool empty() const noexcept;
  const std::vector<HistorySample>& samples() const noexcept { return samples_; }
  // The ledger of a vehicle slot 0..61; throws std::out_of_range beyond.
  const VehicleLedger& ledger(std::size_t slot) const { return ledgers_.at(slot); }

  // The stored form: {"version": 1, "samples": [...], "vehicles": [...]}.
  save::Json to_json() const;
  // Statistics from a stored form. What cannot be used is dropped; each kind of problem gives one
  // warning, logged and (when `problems` is given) appended to it.
  static Insights from_json(const save::Json& json, std::vector<std::string>* problems = nullptr);

  bool operator==(const Insights&) const = default;

 private:
  std::vector<HistorySample> samples_;
  std::array<VehicleLedger, sim::transport::kVehicleSlots> ledgers_{};
  std::array<Seen, sim::transport::kVehicleSlots> seen_{};
  std::uint32_t last_day_ = 0;
  std::uint16_t last_year_ = 0;
  std::uint8_t last_month_ = 0;  // 0: nothing observed yet
};

// The samples a graph of the range shows: the last 12 (one year), the last 60 (five years) or all.
std::span<const HistorySample> history_window(const std::vector<HistorySample>& samples, HistoryRange range) noexcept;
// One series of a sample; 0 for a value outside the enumeration.
std::int64_t history_value(const HistorySample& sample, HistorySeries series) noexcept;
// The value cut to one decimal with a suffix from 10000 on: "1.9M", "123K", "-5.0TN" in English,
// "1,9MIO", "123T", "-5,0BIO" in German; below 10000 the plain digits.
std::string short_number(std::int64_t value, bool german);

// The value range of a graph's axis for shown values from `lo` to `hi`: both ends and the middle
// are whole multiples of a step of 1, 2 or 5 times a power of ten that `short_number` shows
// exactly, so that the three labels differ and tell the value at their heights. A single value
// (lo equal to hi) gets a range around it, a tenth of its size on either side (at least one
// step). Values beyond 10^17 in size count as 10^17.
struct AxisRange {
  std::int64_t lo = 0;
  std::int64_t hi = 0;
  bool operator==(const AxisRange&) const = default;
};
AxisRange history_axis(std::int64_t lo, std::int64_t hi) noexcept;

// One row of the vehicle table.
struct VehicleRow {
  std::size_t slot = 0;
  bool bus = false;
  std::string name;  // stored bytes in the game's code page, at most 18
  std::uint8_t model = 0;
  std::int32_t age_months = 0;
  std::int64_t profit_year = 0;
  std::int64_t profit_last = 0;
  std::int32_t load_permille = -1;  // -1: no load sample, or no ledger for this vehicle
  sim::transport::VehicleState state = sim::transport::VehicleState::none;
  bool on_map = false;
  int x = 0;
  int y = 0;
  int level = 0;
  bool operator==(const VehicleRow&) const = default;
};

// One row of the station table: a train station or a bus stop.
struct StationRow {
  std::size_t index = 0;
  bool bus = false;
  std::string name;  // stored bytes in the game's code page, at most 17
  std::int64_t passengers = 0;
  std::int64_t freight = 0;
  std::int64_t revenue = 0;
  std::int64_t catchment = 0;
  int x = 0;
  int y = 0;
  int level = 0;
  bool operator==(const StationRow&) const = default;
};

enum class VehicleColumn : std::uint8_t {
  number = 0, type = 1, age = 2, profit_year = 3, profit_last = 4, load = 5, status = 6
};
enum class StationColumn : std::uint8_t { name = 0, type = 1, passengers = 2, freight = 3, revenue = 4, catchment = 5 };

// The rows of the occupied vehicle slots, in slot order.
std::vector<VehicleRow> vehicle_rows(const Insights& insights, const sim::GameState& state,
                                     const sim::transport::Network& net);
// The rows of the stations, then of the bus stops; each table's rows end at its first free record.
std::vector<StationRow> station_rows(const sim::GameState& state, const sim::transport::Network& net);

// Stable sorts by a column from the base order (slot; stations before bus stops, then index):
// rows with equal keys keep the base order in both directions. A column outside the enumeration
// leaves the base order.
void sort_vehicle_rows(std::vector<VehicleRow>& rows, VehicleColumn column, bool descending);
void sort_station_rows(std::vector<StationRow>& rows, StationColumn column, bool descending);

// "RUNNING" / "FAEHRT", "STOPPED" / "HALT" ...; "-" for a state without a word.
std::string_view vehicle_status_text(const VehicleRow& row, bool german) noexcept;

}  // namespace vlk::app

// The rows of the vehicle and station tables, their sorting and the vehicle status words.
#include <vlk/app/insights/insights.hpp>

#include <algorithm>
#include <span>

#include <vlk/sim/transport/movement.hpp>

namespace vlk::app {

namespace {

using sim::transport::StopTable;
using sim::transport::VehicleState;

// The name field covers bytes 16 to 32 of a stop's record; append_stop_rows shortens it where the
// record ends sooner.
constexpr std::size_t kStopNameOffset = 16;
constexpr std::size_t kStopNameBytes = 17;
constexpr std::size_t kPassengerStat = 6;
constexpr std::size_t kRevenueStat = 8;
constexpr std::size_t kFreightStat = 10;

// The stored name bytes up to the first control byte (below 32).
std::string stored_name(std::span<const std::uint8_t> bytes) {
  // Without a control byte find_if returns the end, so a name that fills its field comes back
  // whole.
  const auto end = std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 32; });
  return std::string(bytes.begin(), end);
}

void append_stop_rows(std::vector<StationRow>& rows, const sim::GameState& state, const sim::transport::Network& net,
                      const StopTable& table, bool bus) {
  // The list ends at the first inactive entry, so row.index equals both the table index and the
  // place within this table's run of rows.
  for (std::size_t i = 0; i < table.count() && table.active(i); ++i) {
    StationRow row;
    row.index = i;
    row.bus = bus;
    // A stride of 33 or more gives the full 17 bytes and a stride of 20 gives 4. At 16 or less the
    // name stays empty, and the unsigned subtraction below is not reached, where it would wrap.
    const std::size_t name_end = std::min(kStopNameOffset + kStopNameBytes, table.stride());
    if (name_end > kStopNameOffset)
      row.name = stored_name(table.raw().subspan(i * table.stride() + kStopNameOffset, name_end - kStopNameOffset));
    // The stat is widened to 64 bits before the multiplication, so the product is not formed in
    // the narrower type.
    row.passengers = std::int64_t{table.stat(i, kPassengerStat)} * 10;
    // Bus stops carry no freight figure; the 0 keeps them together when the table is sorted by
    // freight.
    row.freight = bus ? 0 : std::int64_t{table.stat(i, kFreightStat)} * 2;
    // The low 16 bits are read as a signed number: a stored 0xFFFE becomes -2, so a loss stays a
    // loss.
    row.revenue = static_cast<std::int16_t>(table.stat(i, kRevenueStat));
    row.x = table.x(i);
    row.y = table.y(i);
    // The level is the low four bits; 0x21 gives level 1.
    row.level = table.level(i) & 0x0F;
    // The lookup takes the row's own position, so x and y must be set before it.
    row.catchment = sim::transport::demand(net, state, row.x, row.y);
    rows.push_back(std::move(row));
  }
}

// The comparator of a stable sort by a column's less-than: increasing or decreasing keys, equal
// keys in the order the rows had (a descending sort is not the reverse of an ascending one).
template <typename Row, typename Less>
void stable_sort_rows(std::vector<Row>& rows, bool descending, Less less) {
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    // Both directions are tested because equal keys must give false either way. Merely negating
    // less for a descending sort would call equal rows smaller than each other, which
    // std::stable_sort does not allow. Keys 5a, 3, 5b descending give 5a, 5b, 3.
    if (less(a, b)) return !descending;
    if (less(b, a)) return descending;
    return false;
  });
}

// The less-than on one key of a row.
template <typename Row, typename Key>
void sort_by_key(std::vector<Row>& rows, bool descending, Key key) {
  stable_sort_rows(rows, descending, [&](const Row& a, const Row& b) { return key(a) < key(b); });
}

// Byte-wise on the stored bytes taken as 0..255; a prefix before every longer name.
bool name_less(const StationRow& a, const StationRow& b) noexcept {
  // A plain char may be signed; without the casts bytes from 128 up would sort before the letters.
  return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

}  // namespace

std::vector<VehicleRow> vehicle_rows(const Insights& insights, const sim::GameState& state,
                                     const sim::transport::Network& net) {
  std::vector<VehicleRow> rows;
  // Counted in months since year 0, so a difference is an age: year 3 month 5 is 41, and a vehicle
  // born in year 1 month 11 (23) is 18 months old.
  const std::int32_t now = std::int32_t{state.year} * 12 + state.month;
  for (std::size_t slot = 0; slot < sim::transport::kVehicleSlots; ++slot) {
    const sim::transport::Vehicle& v = net.vehicles[slot];
    // Model 0 marks a free slot.
    if (v.model == 0) continue;
    VehicleRow row;
    row.slot = slot;
    row.bus = sim::transport::is_bus_slot(static_cast<unsigned>(slot));
    row.name = stored_name(v.name);
    row.model = v.model;
    const VehicleLedger& l = insights.ledger(slot);
    // A ledger of another model belongs to an earlier owner of the slot, so the row then keeps its
    // initial age, profits and load. For a match the load is the mean of the samples: a sum of
    // 45000 over 60 samples gives 750 permille.
    if (l.used && l.model == v.model) {
      // A birth date later than the game date gives age 0 instead of a negative one.
      row.age_months = std::max(0, now - (std::int32_t{l.born_year} * 12 + l.born_month));
      row.profit_year = l.income_year - l.cost_year;
      row.profit_last = l.income_last - l.cost_last;
      // A stored ledger may hold any sums; the average is a share of the full load.
      if (l.load_samples != 0)
        row.load_permille = static_cast<std::int32_t>(std::min<std::uint64_t>(l.load_sum / l.load_samples, 1000));
    }
    row.state = v.state;
    row.on_map = v.on_map();
    // On the map the first car gives the position; otherwise the last known one is used and the
    // level keeps its initial value.
    if (row.on_map) {
      row.x = v.cars[0].x;
      row.y = v.cars[0].y;
      row.level = v.cars[0].level & 0x0F;
    } else {
      row.x = v.last_x;
      row.y = v.last_y;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<StationRow> station_rows(const sim::GameState& state, const sim::transport::Network& net) {
  std::vector<StationRow> rows;
  // The index restarts at 0 for the bus stops, so a row is identified by its bus flag and index
  // together.
  append_stop_rows(rows, state, net, net.stations, false);
  append_stop_rows(rows, state, net, net.bus_stops, true);
  return rows;
}

void sort_vehicle_rows(std::vector<VehicleRow>& rows, VehicleColumn column, bool descending) {
  // Sorting by slot first gives equal keys a fixed order, whatever column was sorted before. Slots
  // are unique, so std::sort need not be stable here.
  std::sort(rows.begin(), rows.end(), [](const VehicleRow& a, const VehicleRow& b) { return a.slot < b.slot; });
  switch (column) {
    case VehicleColumn::number: return sort_by_key(rows, descending, [](const VehicleRow& r) { return r.slot; });
    // False sorts before true, so an ascending sort puts the trains first.
    case VehicleColumn::type: return sort_by_key(rows, descending, [](const VehicleRow& r) { return r.bus; });
    case VehicleColumn::age: return sort_by_key(rows, descending, [](const VehicleRow& r) { return r.age_months; });
    case VehicleColumn::profit_year:
      return sort_by_key(rows, descending, [](const VehicleRow& r) { return r.profit_year; });
    case VehicleColumn::profit_last:
      return sort_by_key(rows, descending, [](const VehicleRow& r) { return r.profit_last; });
    case VehicleColumn::load:
      return sort_by_key(rows, descending, [](const VehicleRow& r) { return r.load_permille; });
    // The order is that of the enum's values, not of the words shown, and so is the same in both
    // languages.
    case VehicleColumn::status:
      return sort_by_key(rows, descending, [](const VehicleRow& r) { return static_cast<unsigned>(r.state); });
  }
}

void sort_station_rows(std::vector<StationRow>& rows, StationColumn column, bool descending) {
  // The starting order for ties is stations before bus stops, then by index.
  std::sort(rows.begin(), rows.end(), [](const StationRow& a, const StationRow& b) {
    return a.bus != b.bus ? !a.bus : a.index < b.index;
  });
  switch (column) {
    case StationColumn::name:
      return stable_sort_rows(rows, descending, name_less);
    case StationColumn::type: return sort_by_key(rows, descending, [](const StationRow& r) { return r.bus; });
    case StationColumn::passengers:
      return sort_by_key(rows, descending, [](const StationRow& r) { return r.passengers; });
    case StationColumn::freight: return sort_by_key(rows, descending, [](const StationRow& r) { return r.freight; });
    case StationColumn::revenue: return sort_by_key(rows, descending, [](const StationRow& r) { return r.revenue; });
    case StationColumn::catchment:
      return sort_by_key(rows, descending, [](const StationRow& r) { return r.catchment; });
  }
}

// The views point at string literals and so stay valid after the row is gone.
std::string_view vehicle_status_text(const VehicleRow& row, bool german) noexcept {
  switch (row.state) {
    case VehicleState::bought:
      if (row.on_map) return german ? "BEREIT" : "READY";
      return german ? "IM DEPOT" : "IN DEPOT";
    case VehicleState::running: return german ? "FAEHRT" : "RUNNING";
    case VehicleState::stop_short:
    case VehicleState::stop_long: return german ? "HALT" : "STOPPED";
    case VehicleState::blocked: return german ? "BLOCKIERT" : "BLOCKED";
    case VehicleState::none: break;
  }
  return "-";
}

}  // namespace vlk::app

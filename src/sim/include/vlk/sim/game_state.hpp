#pragma once
// The whole simulated game state: field for field the values the DOS game keeps in AV.DAT
// (money widened to 64 bits where the system allows it), plus ships, planes and super projects.
// A plain value: copied freely by previews, replays and determinism runs.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vlk::sim {

// Calendar length of a month; 31 for a month outside 1..12. Every year divisible by 4 (year 0
// included) is a leap year: the DOS game has no century rule.
unsigned days_in_month(unsigned year, unsigned month) noexcept;

using History64 = std::array<std::array<std::int64_t, 12>, 3>;             // [period][age]
using Counters32 = std::array<std::array<std::array<std::int32_t, 12>, 3>, 3>;  // [category][period][age]

struct MoneyLimits {
  std::int64_t cash_min = -1000000000;
  std::int64_t cash_max = 2000000000;
  bool saturate_all = false;
  bool operator==(const MoneyLimits&) const = default;
};

struct Station {
  bool active = false;
  std::uint8_t byte3 = 0;    // bit 6: large station
  std::uint16_t word3a = 0;  // extension bits that choose upkeep and value
  bool operator==(const Station&) const = default;
};

struct BusStop {
  bool active = false;
  std::uint8_t byte3 = 0;  // bits 4..6 size; low nibble non-zero: a built stop
  bool operator==(const BusStop&) const = default;
};

struct VehicleSlot {
  std::uint8_t model = 0;  // 0 = empty slot
  std::uint8_t b = 0;      // number of cars
  bool operator==(const VehicleSlot&) const = default;
};

struct Loan {
  std::int32_t amount = 0;  // 0 = free slot
  std::uint32_t due = 0;    // year << 16 | month << 8 | day
  std::uint16_t rate = 0;   // percent
  bool operator==(const Loan&) const = default;
};

struct SuperProject {
  std::int16_t state = 0;
  std::int16_t flag = 0;
  std::int16_t level = -1;  // -1: no level chosen
  std::int16_t px = 0;
  std::int16_t py = 0;
  std::int16_t hx = 0;
  std::int16_t hy = 0;
  std::array<std::int16_t, 5> lines{};
  bool operator==(const SuperProject&) const = default;
};

struct ShipCell {
  std::int16_t x = 0;
  std::int16_t y = 0;
  bool operator==(const ShipCell&) const = default;
};

struct ShipRecord {
  std::int16_t active = 0;
  ShipCell dock;
  std::int16_t dir = 0;
  ShipCell entry;
  std::int16_t in_dir = 0;
  ShipCell edge;
  std::int16_t cargo = 0;
  bool operator==(const ShipRecord&) const = default;
};

struct Ships {
  std::int16_t phase = -1;
  ShipCell mid;
  std::int16_t dir = 0;
  std::int16_t cargo = 0;
  std::int16_t hours = 0;
  ShipCell head;
  ShipCell tail;
  ShipCell prev_mid;
  ShipCell prev_head;
  ShipCell prev_tail;
  std::int16_t current = 0;
  std::array<std::int16_t, 3> spare{};
  std::vector<ShipRecord> records;
  bool operator==(const Ships&) const = default;
};

struct PlaneCell {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int16_t level = 0;
  bool operator==(const PlaneCell&) const = default;
};

struct PlaneRecord {
  std::int16_t active = 0;
  std::int16_t dir = 0;
  std::int16_t phase = 0;
  std::int16_t counter = 0;
  PlaneCell pos;
  PlaneCell prev;
  std::int16_t home_x = 0;
  std::int16_t home_y = 0;
  std::int16_t ground = 0;
  PlaneCell entry;
  std::int16_t approach = 0;
  std::int16_t liftoff_x = 0;
  std::int16_t liftoff_y = 0;
  std::int16_t descent_x = 0;
  std::int16_t descent_y = 0;
  std::int16_t steps = 0;
  std::array<std::int16_t, 2> spare{};
  bool operator==(const PlaneRecord&) const = default;
};

struct Planes {
  std::vector<PlaneRecord> records;
  std::int16_t countdown = 0;
  std::int16_t last = -1;
  bool operator==(const Planes&) const = default;
};

struct GameState {
  GameState();

  std::uint16_t year = 1;
  std::uint16_t month = 4;
  std::uint16_t day = 1;
  std::uint16_t hour = 0;
  std::uint16_t sub_tick = 0;  // 0..311; 65535: the next step starts the current hour afresh
  std::uint16_t weekday = 1;
  std::uint16_t season = 0;
  bool year_overflow = false;
  std::uint8_t day_type = 0;
  std::uint8_t office_hours = 2;
  std::uint8_t vehicle_slot = 0;
  bool fast_forward = false;

  std::int64_t cash = 12500000;
  std::int64_t min_cash = 0;
  History64 cash_hist{};
  Counters32 income{};
  Counters32 expense{};
  std::int32_t sales_gain = 0;
  std::int32_t interest_income = 0;
  std::int32_t expense_misc = 0;
  std::int32_t expense_fees = 0;
  std::int32_t expense_loan_interest = 0;

  std::int16_t subsidiary_sales = 0;
  std::uint16_t subsidiary_category = 0;
  std::uint16_t subsidiary_row = 0;
  std::uint16_t subsidiary_list = 0;
  std::uint16_t subsidiary_view = 0;

  std::array<std::int64_t, 12> aktiva{};
  std::array<std::int32_t, 12> expenses_col{};
  std::array<std::int32_t, 12> liabilities{};
  std::array<std::int64_t, 12> capital{};
  std::array<std::int32_t, 12> revenue_col{};
  std::int32_t land = 0;
  std::int32_t buildings = 0;
  std::int32_t vehicles = 0;
  std::int32_t subsidiaries = 0;
  std::int32_t shares = 0;
  std::int32_t ytd_profit = 0;
  std::int32_t loans = 0;
  std::int32_t income_tax = 0;
  std::int32_t wealth_tax = 0;
  std::int32_t stammkapital = 0;
  std::int64_t profit = 0;
  std::int32_t tax_due = 0;
  bool land_valuation_active = false;
  std::int32_t land_sum = 0;
  std::uint16_t land_row = 0;

  std::array<Station, 60> stations{};
  std::array<BusStop, 40> bus_stops{};
  std::array<VehicleSlot, 60> vehicle_records{};
  bool vehicle_value_discount = false;

  std::array<std::uint16_t, 36> shares_held{};
  std::array<std::uint16_t, 36> share_price{};
  std::array<std::uint16_t, 36> share_price2{};
  std::array<std::array<std::uint16_t, 11>, 36> share_history{};
  std::uint16_t shares_total = 0;

  std::array<Loan, 5> loan_slots{};
  std::int32_t bank_rate = 0;
  std::int16_t economy_index = 100;
  std::uint8_t economy_phase = 0;
  bool flag_bank_closed = false;
  bool flag_loan_surcharge = false;
  std::uint16_t milestone_level = 0;   // 0..5; 16 and 17 mark an unpaid tax / loan repayment
  std::uint16_t milestone2_level = 0;  // 0..4
  std::uint16_t track_length = 0;      // read as signed 16-bit by the milestone test
  bool takeover = false;
  bool new_game_setup = false;
  std::array<std::uint8_t, 20> city_name{};     // game code page
  std::array<std::uint8_t, 20> company_name{};  // game code page
  std::array<std::uint16_t, 18> population_history{};
  MoneyLimits limits;
  std::array<SuperProject, 2> super_projects{};
  Ships ships;
  Planes planes;

  // The first broken invariant as text, or nothing when the state is sound.
  std::optional<std::string> validate() const;
  // True when every 64-bit money field fits the DOS game's signed 32-bit fields unchanged.
  bool money_fits_i32() const noexcept;

  bool operator==(const GameState&) const = default;
};

enum class EventKind : std::uint8_t {
  loan_reminder = 0,
  loan_repaid = 1,
  tax_paid = 2,
  interest_paid = 3,
  dividends_paid = 4,
  annual_report = 5,
  milestone = 6,
  season_changed = 7,
  game_won = 8,
  game_lost = 9,
  transport_news = 10,
  news = 11,
  market_message = 12,
  takeover_warning = 13,
  milestone2 = 14,
  holiday_greeting = 15,
};

// An event the model hands to the application (messages, news, sounds) and to the mods.
struct Event {
  EventKind kind = EventKind::loan_reminder;
  std::int32_t a = 0;
  std::int32_t b = 0;
  bool operator==(const Event&) const = default;
};

using Events = std::vector<Event>;

}  // namespace vlk::sim

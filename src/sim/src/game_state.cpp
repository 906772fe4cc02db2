/*
 * Builds the starting state and checks a state for valid dates, indices and money ranges; the
 * calendar helper serves the day check in validate.
 */
#include <vlk/sim/game_state.hpp>

#include <limits>

#include <vlk/core/format.hpp>

namespace vlk::sim {

// Each year divisible by 4 is a leap year, with no century exception: year 100 has 29 days in
// February. A month outside 1..12 gives 31, so the table is not read out of range.
unsigned days_in_month(unsigned year, unsigned month) noexcept {
  static constexpr unsigned kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 31;
  if (month == 2 && year % 4 == 0) return 29;
  return kLengths[month - 1];
}

GameState::GameState() {
  ShipRecord ship;
  ship.cargo = 1;
  // Five ships and two planes are the least that validate accepts.
  ships.records.assign(5, ship);
  planes.records.assign(2, PlaneRecord{});
}

std::optional<std::string> GameState::validate() const {
  if (year < 1 || year > 999) return fmt::format("year {} outside 1..999", year);
  if (month < 1 || month > 12) return fmt::format("month {} outside 1..12", month);
  const unsigned n = days_in_month(year, month);
  if (day < 1 || day > n) return fmt::format("day {} outside 1..{} (year {} month {})", day, n, year, month);
  if (hour > 23 || sub_tick > 311 || weekday > 6 || season > 3)
    return fmt::format("time out of range: hour {} sub_tick {} weekday {} season {}", hour, sub_tick, weekday, season);
  if (vehicle_slot > 51) return fmt::format("vehicle slot {} outside 0..51", vehicle_slot);
  const std::size_t ship_count = ships.records.size();
  const std::size_t plane_count = planes.records.size();
  if (ship_count < 5 || plane_count < 2 || plane_count % 2 != 0)
    return fmt::format("{} ship / {} plane records (at least 5 / 2, planes in pairs)", ship_count, plane_count);
  // The sign is tested before the cast, which would turn -1 into a huge index.
  if (ships.current < 0 || static_cast<std::size_t>(ships.current) >= ship_count)
    return fmt::format("ship record index {} outside 0..{}", ships.current, ship_count - 1);
  return std::nullopt;
}

// Covers money fields that are kept in 64 bits; one value outside the 32-bit range, such as
// 2147483648, makes it false.
bool GameState::money_fits_i32() const noexcept {
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  const auto fits = [](std::int64_t v) { return v >= lo && v <= hi; };
  if (!fits(cash) || !fits(min_cash) || !fits(profit)) return false;
  for (std::size_t i = 0; i < 12; ++i)
    if (!fits(aktiva[i]) || !fits(capital[i])) return false;
  for (const auto& period : cash_hist)
    for (const std::int64_t v : period)
      if (!fits(v)) return false;
  return true;
}

}  // namespace vlk::sim

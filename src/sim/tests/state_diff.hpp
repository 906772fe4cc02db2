/*
 * Compares two values recursively and writes the path of the first mismatch into a string. differs
 * tests equality first, then descends by type: sequences by index, numbers by value, and known
 * records through an overload of record, which calls differs again for its fields. The path grows
 * in the name argument on the way down, while the shared out string is written only where a
 * mismatch ends the descent. The two first_difference functions start the walk with an empty out,
 * so an empty result means equality.
 */
#pragma once
// Names the first field in which two game states (or event lists) differ, so that a failed
// comparison of two runs says where they parted ("loan_slots[2].due: 65796 vs 65797") instead of
// only that they did.
#include <array>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include <vlk/sim/game_state.hpp>

namespace vlk::sim::testing {

namespace state_diff {

// Declared ahead of its definition because the record overloads call it. The definition must in
// turn stay below those overloads: argument-dependent lookup does not search this namespace, so an
// overload added further down would go unseen and its type would be named only as a whole.
template <typename T>
bool differs(const std::string& name, const T& a, const T& b, std::string& out);

// Records whose fields are worth naming one by one; any other record is named as a whole.
#define VLK_STATE_FIELD(f) differs(name + "." #f, a.f, b.f, out)
// The || chain stops at the first differing field, so later fields cannot overwrite out.
inline bool record(const std::string& name, const Loan& a, const Loan& b, std::string& out) {
  return VLK_STATE_FIELD(amount) || VLK_STATE_FIELD(due) || VLK_STATE_FIELD(rate);
}
inline bool record(const std::string& name, const MoneyLimits& a, const MoneyLimits& b, std::string& out) {
  return VLK_STATE_FIELD(cash_min) || VLK_STATE_FIELD(cash_max) || VLK_STATE_FIELD(saturate_all);
}
inline bool record(const std::string& name, const Ships& a, const Ships& b, std::string& out) {
  return VLK_STATE_FIELD(phase) || VLK_STATE_FIELD(mid) || VLK_STATE_FIELD(dir) || VLK_STATE_FIELD(cargo) ||
         VLK_STATE_FIELD(hours) || VLK_STATE_FIELD(head) || VLK_STATE_FIELD(tail) || VLK_STATE_FIELD(prev_mid) ||
         VLK_STATE_FIELD(prev_head) || VLK_STATE_FIELD(prev_tail) || VLK_STATE_FIELD(current) ||
         VLK_STATE_FIELD(spare) || VLK_STATE_FIELD(records);
}
inline bool record(const std::string& name, const Planes& a, const Planes& b, std::string& out) {
  return VLK_STATE_FIELD(records) || VLK_STATE_FIELD(countdown) || VLK_STATE_FIELD(last);
}
// The cast sends kind through the arithmetic branch, which prints both numbers; an enum would get
// only its name.
inline bool record(const std::string& name, const Event& a, const Event& b, std::string& out) {
  return differs(name + ".kind", static_cast<unsigned>(a.kind), static_cast<unsigned>(b.kind), out) ||
         VLK_STATE_FIELD(a) || VLK_STATE_FIELD(b);
}
#undef VLK_STATE_FIELD

// Selects the types that are compared by index. A std::string is not among them, so a differing
// one is reported by name without its text.
template <typename T>
struct is_sequence : std::false_type {};
template <typename T, std::size_t N>
struct is_sequence<std::array<T, N>> : std::true_type {};
template <typename T>
struct is_sequence<std::vector<T>> : std::true_type {};

// Expects out to be empty on entry and leaves it untouched when returning false, which lets
// callers try one field after another with the same string.
template <typename T>
bool differs(const std::string& name, const T& a, const T& b, std::string& out) {
  if (a == b) return false;
  if constexpr (is_sequence<T>::value) {
    // Unequal lengths are reported before any element is compared, so vectors of 3 and 5 entries
    // give "3 vs 5 entries" even if their first elements differ too.
    if (a.size() != b.size()) {
      out = name + ": " + std::to_string(a.size()) + " vs " + std::to_string(b.size()) + " entries";
      return true;
    }
    for (std::size_t i = 0; i < a.size(); ++i)
      if (differs(name + "[" + std::to_string(i) + "]", a[i], b[i], out)) return true;
  } else if constexpr (std::is_arithmetic_v<T>) {
    // Unary plus promotes narrow types to int: a std::uint8_t of 65 prints as 65, a bool as 0 or
    // 1.
    out = name + ": " + std::to_string(+a) + " vs " + std::to_string(+b);
  } else if constexpr (requires { record(name, a, b, out); }) {
    if (record(name, a, b, out)) return true;
  }
  // Reached with out still empty when the type has no finer breakdown, or when record found all
  // its listed fields equal although the values are not.
  if (out.empty()) out = name;
  return true;
}

}  // namespace state_diff

// The first field (in declaration order) in which the states differ, with both values where it
// is a number; empty when the states are equal.
inline std::string first_difference(const GameState& a, const GameState& b) {
  std::string out;
// Unlike the earlier macro of this name, this one returns from the function, so the order of the
// lines below decides which of several differences is reported.
#define VLK_STATE_FIELD(f) \
  if (state_diff::differs(#f, a.f, b.f, out)) return out;
  VLK_STATE_FIELD(year)
  VLK_STATE_FIELD(month)
  VLK_STATE_FIELD(day)
  VLK_STATE_FIELD(hour)
  VLK_STATE_FIELD(sub_tick)
  VLK_STATE_FIELD(weekday)
  VLK_STATE_FIELD(season)
  VLK_STATE_FIELD(year_overflow)
  VLK_STATE_FIELD(day_type)
  VLK_STATE_FIELD(office_hours)
  VLK_STATE_FIELD(vehicle_slot)
  VLK_STATE_FIELD(fast_forward)
  VLK_STATE_FIELD(cash)
  VLK_STATE_FIELD(min_cash)
  VLK_STATE_FIELD(cash_hist)
  VLK_STATE_FIELD(income)
  VLK_STATE_FIELD(expense)
  VLK_STATE_FIELD(sales_gain)
  VLK_STATE_FIELD(interest_income)
  VLK_STATE_FIELD(expense_misc)
  VLK_STATE_FIELD(expense_fees)
  VLK_STATE_FIELD(expense_loan_interest)
  VLK_STATE_FIELD(subsidiary_sales)
  VLK_STATE_FIELD(subsidiary_category)
  VLK_STATE_FIELD(subsidiary_row)
  VLK_STATE_FIELD(subsidiary_list)
  VLK_STATE_FIELD(subsidiary_view)
  VLK_STATE_FIELD(aktiva)
  VLK_STATE_FIELD(expenses_col)
  VLK_STATE_FIELD(liabilities)
  VLK_STATE_FIELD(capital)
  VLK_STATE_FIELD(revenue_col)
  VLK_STATE_FIELD(land)
  VLK_STATE_FIELD(buildings)
  VLK_STATE_FIELD(vehicles)
  VLK_STATE_FIELD(subsidiaries)
  VLK_STATE_FIELD(shares)
  VLK_STATE_FIELD(ytd_profit)
  VLK_STATE_FIELD(loans)
  VLK_STATE_FIELD(income_tax)
  VLK_STATE_FIELD(wealth_tax)
  VLK_STATE_FIELD(stammkapital)
  VLK_STATE_FIELD(profit)
  VLK_STATE_FIELD(tax_due)
  VLK_STATE_FIELD(land_valuation_active)
  VLK_STATE_FIELD(land_sum)
  VLK_STATE_FIELD(land_row)
  VLK_STATE_FIELD(stations)
  VLK_STATE_FIELD(bus_stops)
  VLK_STATE_FIELD(vehicle_records)
  VLK_STATE_FIELD(vehicle_value_discount)
  VLK_STATE_FIELD(shares_held)
  VLK_STATE_FIELD(share_price)
  VLK_STATE_FIELD(share_price2)
  VLK_STATE_FIELD(share_history)
  VLK_STATE_FIELD(shares_total)
  VLK_STATE_FIELD(loan_slots)
  VLK_STATE_FIELD(bank_rate)
  VLK_STATE_FIELD(economy_index)
  VLK_STATE_FIELD(economy_phase)
  VLK_STATE_FIELD(flag_bank_closed)
  VLK_STATE_FIELD(flag_loan_surcharge)
  VLK_STATE_FIELD(milestone_level)
  VLK_STATE_FIELD(milestone2_level)
  VLK_STATE_FIELD(track_length)
  VLK_STATE_FIELD(takeover)
  VLK_STATE_FIELD(new_game_setup)
  VLK_STATE_FIELD(city_name)
  VLK_STATE_FIELD(company_name)
  VLK_STATE_FIELD(population_history)
  VLK_STATE_FIELD(limits)
  VLK_STATE_FIELD(super_projects)
  VLK_STATE_FIELD(ships)
  VLK_STATE_FIELD(planes)
#undef VLK_STATE_FIELD
  // A field that is missing from the list above still makes the states unequal.
  if (!(a == b)) out = "a field first_difference does not list";
  return out;
}

// The first event in which the lists differ ("events[5].a: 6180 vs 0"); empty when equal.
inline std::string first_difference(const Events& a, const Events& b) {
  std::string out;
  // The result can be ignored, since out stays empty exactly when the lists are equal.
  state_diff::differs("events", a, b, out);
  return out;
}

}  // namespace vlk::sim::testing

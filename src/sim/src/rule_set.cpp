/*
 * Expands a compact table of rule families into a flat catalogue of keyed rules with limits, and
 * keeps one value per catalogue entry in a RuleSet made by vanilla(). A value starts as a built-in
 * constant or is read from the transport or city tables, may be replaced by the currency or by
 * set(), and leaves through params() for constants and apply_to() for table bytes. Catalogue
 * position ties this together: values_, the key index and the canonical text all follow it. hash()
 * digests that text, which also lists the active options, so sets with equal text have equal
 * hashes.
 */
#include <vlk/sim/rule_set.hpp>

#include <bit>
#include <tuple>
#include <unordered_map>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/sim/city/city_tables.hpp>
#include <vlk/sim/transport/tables.hpp>

namespace vlk::sim {
namespace {

// Goes into the first line of canonical(), so raising it changes the hashed text of every rule set
// even when no value differs.
constexpr int kCanonicalFormat = 3;

// One table row, which build_catalogue() expands into one rule per index value, or into a single
// rule when it has no index. Rows are filled by position, so a field that is added or moved here
// has to be matched in each row of families(). The row city.growth.chance, with two indexes of
// 0..7, yields 8 x 8 = 64 rules.
struct Family {
  // The key with a <name> placeholder for each index. Unexpanded, it also becomes RuleDef::family,
  // under which params() finds the target field.
  std::string_view pattern;
  // Placeholder name without its angle brackets. Empty means the row has no such index, and the
  // matching last value is then ignored.
  std::string_view index1;
  // Both ends are included, so 1..149 gives 149 rules. The first value is the one that sits at ds,
  // or at constants[0] for a constant row.
  int first1;
  int last1;
  std::string_view index2;
  int first2;
  int last2;
  RuleType type;
  RuleSource source;
  // Table address of the element at first1 and first2, in the form the views' u8() and u16() take.
  // Constant rows leave it at 0.
  std::uint32_t ds;
  // Bytes between neighbouring elements of the index. A stride wider than the value lets two rows
  // interleave: the subsidiary value bytes and margins both step by 2, one from 0x3E02 and the
  // other from 0x3E03.
  std::uint32_t stride1;
  std::uint32_t stride2;
  // For rows of type bits, the part of the byte that belongs to the rule; the rule's value is that
  // part shifted down to bit 0. Rows can share a byte through separate masks, as news phase_op
  // (0x07) and price_op (0x60) do.
  std::uint8_t mask;
  // Inclusive limits that set() enforces. Both left at 0 ask for the full range of the type, so a
  // rule that allows nothing but 0 cannot be expressed this way.
  std::int64_t min;
  std::int64_t max;
  // Defaults of an indexed constant row, in expansion order. If a constant row leaves this empty,
  // its default is looked up by key in param_defaults().
  std::vector<std::int64_t> constants;
  std::string_view summary;
};

// Pairs the full key of an unindexed constant with the value a fresh RuleParams has for it.
struct ParamDefault {
  std::string_view key;
  std::int64_t value;
};

// Tells params() where a family's values go inside a RuleParams. Scalars and arrays look alike
// here, because a scalar is treated as a run of one element.
struct ParamSlot {
  // Returns the address of the first element within the object it is given, so one entry serves
  // any RuleParams. The lambdas in param_slots() capture nothing, which is what lets them convert
  // to this plain function pointer.
  std::int32_t* (*first)(RuleParams&);
  // How many elements may be written from that address; params() rejects an ordinal at or beyond
  // it.
  std::size_t count;
};

// Copies an array member out of a default-constructed RuleParams and widens it to 64 bits, so
// these defaults are not written down a second time here. The copy starts at element 0 whatever
// the row's first index is: economy.milestone.<n>.down runs from 1, and n = 1 takes element 0.
template <std::size_t N>
std::vector<std::int64_t> array_defaults(std::array<std::int32_t, N> RuleParams::*member) {
  const RuleParams defaults;
  const auto& values = defaults.*member;
  return std::vector<std::int64_t>(values.begin(), values.end());
}

// The scalar parameters with their defaults, keyed like the rules.
const std::vector<ParamDefault>& param_defaults() {
  // Each key has to match an unindexed constant row of families() letter for letter. The values
  // are read from a fresh RuleParams, so a default changed there reaches the catalogue without an
  // edit here.
  static const std::vector<ParamDefault> values{
    {"economy.newgame.cash", RuleParams{}.newgame_cash},
    {"economy.newgame.map_divisor", RuleParams{}.newgame_map_divisor},
    {"economy.currency", RuleParams{}.currency},
    {"economy.cash.max", RuleParams{}.cash_max},
    {"economy.cash.min", RuleParams{}.cash_min},
    {"economy.win_cash", RuleParams{}.win_cash},
    {"economy.tax.income_divisor", RuleParams{}.tax_income_divisor},
    {"economy.tax.income_minimum", RuleParams{}.tax_income_minimum},
    {"economy.tax.wealth_divisor", RuleParams{}.tax_wealth_divisor},
    {"economy.upkeep.station.small", RuleParams{}.upkeep_station_small},
    {"economy.upkeep.station.large", RuleParams{}.upkeep_station_large},
    {"economy.upkeep.station.extra", RuleParams{}.upkeep_station_extra},
    {"economy.upkeep.stop.small", RuleParams{}.upkeep_stop_small},
    {"economy.upkeep.stop.large", RuleParams{}.upkeep_stop_large},
    {"economy.value.station.small", RuleParams{}.value_station_small},
    {"economy.value.station.large", RuleParams{}.value_station_large},
    {"economy.value.stop.plain", RuleParams{}.value_stop_plain},
    {"economy.value.stop.built", RuleParams{}.value_stop_built},
    {"economy.value.subsidiary_factor", RuleParams{}.value_subsidiary_factor},
    {"economy.bank.rate_factor", RuleParams{}.bank_rate_factor},
    {"economy.bank.rate_min", RuleParams{}.bank_rate_min},
    {"economy.bank.rate_max", RuleParams{}.bank_rate_max},
    {"economy.bank.rate_surcharge", RuleParams{}.bank_rate_surcharge},
    {"economy.bank.limit_numerator", RuleParams{}.bank_limit_numerator},
    {"economy.bank.limit_denominator", RuleParams{}.bank_limit_denominator},
    {"economy.bank.big_loan_numerator", RuleParams{}.bank_big_loan_numerator},
    {"economy.bank.big_loan_denominator", RuleParams{}.bank_big_loan_denominator},
    {"economy.bank.rich_cash", RuleParams{}.bank_rich_cash},
    {"economy.bank.max_interest", RuleParams{}.bank_max_interest},
    {"economy.bank.max_term", RuleParams{}.bank_max_term},
    {"economy.interest.divisor", RuleParams{}.interest_divisor},
    {"economy.dividend.base", RuleParams{}.dividend_base},
    {"economy.dividend.divisor", RuleParams{}.dividend_divisor},
    {"economy.dividend.rate_min", RuleParams{}.dividend_rate_min},
    {"economy.dividend.rate_max", RuleParams{}.dividend_rate_max},
    {"economy.dividend.per_share", RuleParams{}.dividend_per_share},
    {"economy.index.min", RuleParams{}.index_min},
    {"economy.index.max", RuleParams{}.index_max},
    {"economy.index.drift_threshold", RuleParams{}.index_drift_threshold},
    {"economy.low_cash_warning", RuleParams{}.low_cash_warning},
    {"transport.running_cost.interval", RuleParams{}.running_cost_interval},
    {"transport.running_cost.train", RuleParams{}.running_cost_train},
    {"transport.running_cost.bus", RuleParams{}.running_cost_bus},
    {"transport.max_passengers", RuleParams{}.max_passengers},
    {"transport.station.stat_cap", RuleParams{}.station_stat_cap},
    {"construction.tunnel.step_factor", RuleParams{}.tunnel_step_factor},
    {"construction.tunnel.value_factor", RuleParams{}.tunnel_value_factor},
    {"construction.bridge.step_factor", RuleParams{}.bridge_step_factor},
    {"construction.monorail.drag_value", RuleParams{}.monorail_drag_value},
    {"construction.remove_divisor", RuleParams{}.remove_divisor},
    {"city.growth.budget_max", RuleParams{}.growth_budget_max},
    {"city.growth.step_cost", RuleParams{}.growth_step_cost},
    {"city.material.radius", RuleParams{}.material_radius},
    {"city.tower.storey_units", RuleParams{}.tower_storey_units},
    {"city.tower.storey_radius", RuleParams{}.tower_storey_radius},
    {"market.price.floor", RuleParams{}.price_floor},
    {"market.price.ceiling", RuleParams{}.price_ceiling},
    {"market.price.week_up", RuleParams{}.price_week_up},
    {"market.price.week_down", RuleParams{}.price_week_down},
    {"market.fee_divisor", RuleParams{}.fee_divisor},
    {"market.sell_fee.numerator", RuleParams{}.sell_fee_numerator},
    {"market.sell_fee.denominator", RuleParams{}.sell_fee_denominator},
    {"market.takeover.warning_margin", RuleParams{}.takeover_warning_margin},
  };
  return values;
}

// The rule families in catalogue order; their order decides the canonical text and the hash.
const std::vector<Family>& families() {
  // After the two index groups a row gives type, source, ds, two strides, mask, min and max. Two
  // zeros for min and max select the full range of the type. Divisors and denominators start at 1
  // instead, so set() refuses a zero for them. The news cooldown stops at 63, the largest six-bit
  // number, and a pool event stops at 149, the last index of the news rows.
  static const std::vector<Family> list{
      {"economy.newgame.cash", "", 0, 0, "", 0, 0, RuleType::i32, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "cash of a new game on every map"},
      {"economy.newgame.map_divisor", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 1, 32767,
       {},
       "the map's Stammkapital, profit and loans are divided by this at a new game"},
      {"economy.currency", "", 0, 0, "", 0, 0, RuleType::u8, RuleSource::constant, 0, 0, 0, 0, 0, 3,
       {},
       "money scale and code rules of the edition: 0 DM (German CD, prices / 4), 1 dollars (US CD, / 6, no New Year rest), 2 pounds (English floppy, / 10, the win does not end the game), 3 DM in the floppy's code (German floppy, / 4, the floppy rules)"},
      {"economy.cash.max", "", 0, 0, "", 0, 0, RuleType::i32, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "upper clamp of the saturating bookings"},
      {"economy.cash.min", "", 0, 0, "", 0, 0, RuleType::i32, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "lower clamp of the saturating bookings"},
      {"economy.win_cash", "", 0, 0, "", 0, 0, RuleType::i32, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "cash that wins the game"},
      {"economy.milestone.<n>.up", "n", 0, 4, "", 0, 0, RuleType::i32, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       array_defaults(&RuleParams::milestone_up),
       "cash milestone: level n goes up when cash exceeds this"},
      {"economy.milestone.<n>.down", "n", 1, 5, "", 0, 0, RuleType::i32, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       array_defaults(&RuleParams::milestone_down),
       "cash milestone: level n goes down when cash falls below this"},
      {"economy.milestone2.<n>.length", "n", 0, 3, "", 0, 0, RuleType::u16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       array_defaults(&RuleParams::milestone2_length),
       "track-length milestone thresholds"},
      {"economy.milestone2.<n>.down", "n", 1, 4, "", 0, 0, RuleType::u16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       array_defaults(&RuleParams::milestone2_down),
       "track-length milestone: level n goes down when the length falls below this"},
      {"economy.tax.income_divisor", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 1, 32767,
       {},
       "income tax = profit / this + minimum"},
      {"economy.tax.income_minimum", "", 0, 0, "", 0, 0, RuleType::i32, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "minimum income tax"},
      {"economy.tax.wealth_divisor", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 1, 32767,
       {},
       "wealth tax = (land + buildings + subsidiaries) / this"},
      {"economy.upkeep.station.small", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "daily upkeep of a station, size < 4"},
      {"economy.upkeep.station.large", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "daily upkeep of a station, size >= 4"},
      {"economy.upkeep.station.extra", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "upkeep per station extension"},
      {"economy.upkeep.stop.small", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "daily upkeep of a bus stop, size < 4"},
      {"economy.upkeep.stop.large", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "daily upkeep of a bus stop, size >= 4"},
      {"economy.value.station.small", "", 0, 0, "", 0, 0, RuleType::i32, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "asset value of a station, size < 4"},
      {"economy.value.station.large", "", 0, 0, "", 0, 0, RuleType::i32, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "asset value of a station, size >= 4"},
      {"economy.value.stop.plain", "", 0, 0, "", 0, 0, RuleType::i32, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "asset value of a plain bus stop"},
      {"economy.value.stop.built", "", 0, 0, "", 0, 0, RuleType::i32, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "asset value of a bus stop with a building"},
      {"economy.value.subsidiary_factor", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "subsidiary asset value = this x V"},
      {"economy.bank.rate_factor", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "loan rate = economy index x this / 100"},
      {"economy.bank.rate_min", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "lowest loan rate (% per year)"},
      {"economy.bank.rate_max", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "highest loan rate (% per year)"},
      {"economy.bank.rate_surcharge", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "rate surcharge of the news flag"},
      {"economy.bank.limit_numerator", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "loan limit = AKTIVA x this / denominator"},
      {"economy.bank.limit_denominator", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 1, 32767,
       {},
       "see limit_numerator"},
      {"economy.bank.big_loan_numerator", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "a loan above limit x this / denominator raises the big-loan news"},
      {"economy.bank.big_loan_denominator", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 1, 32767,
       {},
       "see big_loan_numerator"},
      {"economy.bank.rich_cash", "", 0, 0, "", 0, 0, RuleType::i32, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "no loans above this cash"},
      {"economy.bank.max_interest", "", 0, 0, "", 0, 0, RuleType::i32, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "cap of the up-front loan interest"},
      {"economy.bank.max_term", "", 0, 0, "", 0, 0, RuleType::u16, RuleSource::constant, 0, 0, 0, 0, 1, 65535,
       {},
       "longest loan term in years"},
      {"economy.interest.divisor", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 1, 32767,
       {},
       "deposit interest = lowest cash / this"},
      {"economy.dividend.base", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "dividend rate = change / divisor + base"},
      {"economy.dividend.divisor", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 1, 32767,
       {},
       "see dividend.base"},
      {"economy.dividend.rate_min", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "lowest dividend rate"},
      {"economy.dividend.rate_max", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "highest dividend rate"},
      {"economy.dividend.per_share", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "dividend = held x this x rate / 100"},
      {"economy.index.min", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "lowest economy index"},
      {"economy.index.max", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "highest economy index"},
      {"economy.index.drift_threshold", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "the 22:00 index drift moves only when the draw 1..99 is above this"},
      {"economy.low_cash_warning", "", 0, 0, "", 0, 0, RuleType::i32, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "the low-cash warning (message 0x35) comes when the cash after a tool's price would be below this; not in the English floppy edition"},
      {"transport.model.<m>.price", "m", 0, 54, "", 0, 0, RuleType::u16, RuleSource::exe_transport, 0x00EA, 2, 0, 0, 0, 0,
       {},
       "price base of the model (trains: book value formula; buses x 25 / 4)"},
      {"transport.model.<m>.fare", "m", 0, 54, "", 0, 0, RuleType::u16, RuleSource::exe_transport, 0x0158, 2, 0, 0, 0, 0,
       {},
       "fare: revenue = fare x q x load / 100"},
      {"transport.model.<m>.capacity", "m", 0, 54, "", 0, 0, RuleType::u8, RuleSource::exe_transport, 0x01C6, 1, 0, 0, 0, 0,
       {},
       "passengers per car (tens), cap = capacity x cars x 2"},
      {"transport.model.<m>.speed_delay", "m", 0, 54, "", 0, 0, RuleType::u8, RuleSource::exe_transport, 0x007A, 1, 0, 0, 0, 0,
       {},
       "turns skipped between two moves (higher = slower)"},
      {"transport.distance_factor.<d>", "d", 0, 24, "", 0, 0, RuleType::u8, RuleSource::exe_transport, 0x4B04, 1, 0, 0, 0, 0,
       {},
       "distance factor of a trip of d x 4 cells (f = value / 5)"},
      {"transport.demand.profile_a.<h>", "h", 0, 23, "", 0, 0, RuleType::i8, RuleSource::exe_transport, 0x395E, 1, 0, 0, 0, 0,
       {},
       "hourly passenger profile A"},
      {"transport.demand.profile_b.<h>", "h", 0, 23, "", 0, 0, RuleType::i8, RuleSource::exe_transport, 0x3976, 1, 0, 0, 0, 0,
       {},
       "hourly passenger profile B"},
      {"transport.running_cost.interval", "", 0, 0, "", 0, 0, RuleType::u8, RuleSource::constant, 0, 0, 0, 0, 1, 255,
       {},
       "moves per running-cost booking"},
      {"transport.running_cost.train", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "running cost per car (trains)"},
      {"transport.running_cost.bus", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "running cost per bus"},
      {"transport.max_passengers", "", 0, 0, "", 0, 0, RuleType::u16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "most passengers one boarding takes"},
      {"transport.station.stat_cap", "", 0, 0, "", 0, 0, RuleType::u16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "cap of the station statistics, incl. the growth budget"},
      {"construction.building_price.<k>", "k", 0, 80, "", 0, 0, RuleType::i16, RuleSource::exe_city, 0x0F02, 2, 0, 0, 0, 0,
       {},
       "price word of construction item k (start value; news 0x40 raises it)"},
      {"construction.station.tool_price.<t>", "t", 0, 7, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       array_defaults(&RuleParams::station_tool_price),
       "station tool price of type t (shown x 1000 / 4)"},
      {"construction.tunnel.step_factor", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "tunnel price per step"},
      {"construction.tunnel.value_factor", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "tunnel price multiplier"},
      {"construction.bridge.step_factor", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "bridge price per step"},
      {"construction.monorail.drag_value", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "flat monorail price value per drag (price = value x 1000 / 4)"},
      {"construction.remove_divisor", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 1, 32767,
       {},
       "removing costs the build price / this"},
      {"city.growth.type.<j>", "j", 0, 7, "", 0, 0, RuleType::u8, RuleSource::exe_city, 0x3990, 1, 0, 0, 0, 0,
       {},
       "growth type T[j] (sprite id; 0xFE/0xFF = business)"},
      {"city.growth.chance.<n>.<j>", "n", 0, 7, "j", 0, 7, RuleType::i8, RuleSource::exe_city, 0x3998, 8, 1, 0, 0, 0,
       {},
       "chance P[n][j] (tenths) of type j at growth level n"},
      {"city.tower.height.<k>", "k", 0, 7, "", 0, 0, RuleType::u8, RuleSource::exe_city, 0x01FE, 9, 0, 0, 0, 0,
       {},
       "height base F[k] of tower kind k"},
      {"city.growth.budget_max", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "growth budget clamp per site"},
      {"city.growth.step_cost", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 1, 32767,
       {},
       "budget spent per growth step"},
      {"city.material.radius", "", 0, 0, "", 0, 0, RuleType::u8, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "rings searched for growth material"},
      {"city.tower.storey_units", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "material units per tower storey"},
      {"city.tower.storey_radius", "", 0, 0, "", 0, 0, RuleType::u8, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "rings searched per storey"},
      {"subsidiary.<c>.value_byte", "c", 0, 20, "", 0, 0, RuleType::u8, RuleSource::exe_city, 0x3E02, 2, 0, 0, 0, 0,
       {},
       "value table byte of category c"},
      {"subsidiary.<c>.margin_percent", "c", 0, 20, "", 0, 0, RuleType::u8, RuleSource::exe_city, 0x3E03, 2, 0, 0, 0, 0,
       {},
       "monthly margin of category c in percent of the turnover"},
      {"subsidiary.<c>.turnover_weight", "c", 0, 20, "", 0, 0, RuleType::u8, RuleSource::exe_city, 0x1630, 1, 0, 0, 0, 0,
       {},
       "turnover weight w of category c"},
      {"market.company.<i>.shares", "i", 0, 35, "", 0, 0, RuleType::u16, RuleSource::exe_city, 0x1AC2, 2, 0, 0, 0, 0,
       {},
       "shares outstanding of company i"},
      {"market.company.<i>.volatility", "i", 0, 35, "", 0, 0, RuleType::u8, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       array_defaults(&RuleParams::volatility),
       "volatility v of company i"},
      {"market.price.floor", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "price floor (25 - rr(0, 20) below)"},
      {"market.price.ceiling", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "price ceiling (+ rr(0, 125) above)"},
      {"market.price.week_up", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "most a price rises over last week's"},
      {"market.price.week_down", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "most a price falls under last week's"},
      {"market.fee_divisor", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 1, 32767,
       {},
       "trading fee = P x Q / this"},
      {"market.sell_fee.numerator", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "fee booked on a sale = P x Q x numerator / denominator"},
      {"market.sell_fee.denominator", "", 0, 0, "", 0, 0, RuleType::i16, RuleSource::constant, 0, 0, 0, 0, 1, 32767,
       {},
       "see numerator"},
      {"market.scenario.<s>.held_shares", "s", 1, 10, "", 0, 0, RuleType::u16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       array_defaults(&RuleParams::scenario_held_shares),
       "Tarvo shares held at the start of scenario s"},
      {"market.scenario.<s>.outside_holder", "s", 1, 10, "", 0, 0, RuleType::u16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       array_defaults(&RuleParams::scenario_outside_holder),
       "Tarvo shares of the outside holder at the start"},
      {"market.takeover.warning_margin", "", 0, 0, "", 0, 0, RuleType::u16, RuleSource::constant, 0, 0, 0, 0, 0, 0,
       {},
       "takeover warning above half the Tarvo shares minus this"},
      {"news.<n>.follow_up_weeks", "n", 1, 149, "", 0, 0, RuleType::bits, RuleSource::exe_city, 0x54DA, 1, 0, 0x1F, 0, 0,
       {},
       "A[n] bits 0-4: weeks until a scheduled follow-up of event n"},
      {"news.<n>.duration_weeks", "n", 1, 149, "", 0, 0, RuleType::u8, RuleSource::exe_city, 0x5570, 1, 0, 0, 0, 0,
       {},
       "CEinit[n]: effect duration of event n in weeks"},
      {"news.<n>.phase_op", "n", 1, 149, "", 0, 0, RuleType::bits, RuleSource::exe_city, 0x5606, 1, 0, 0x07, 0, 0,
       {},
       "CJ[n] bits 0-2: economy phase change of event n"},
      {"news.<n>.price_op", "n", 1, 149, "", 0, 0, RuleType::bits, RuleSource::exe_city, 0x5606, 1, 0, 0x60, 0, 0,
       {},
       "CJ[n] bits 5-6: Tarvo price change of event n"},
      {"news.pool.<k>.mask", "k", 0, 61, "", 0, 0, RuleType::u8, RuleSource::exe_city, 0x5420, 3, 0, 0, 0, 0,
       {},
       "condition mask of random-news record k (phase, season)"},
      {"news.pool.<k>.event", "k", 0, 61, "", 0, 0, RuleType::u8, RuleSource::exe_city, 0x5421, 3, 0, 0, 0, 149,
       {},
       "event id of random-news record k"},
      {"news.pool.<k>.group", "k", 0, 61, "", 0, 0, RuleType::bits, RuleSource::exe_city, 0x5422, 3, 0, 0xC0, 0, 0,
       {},
       "group of random-news record k (0 = never picked)"},
      {"news.random.cooldown.<g>", "g", 1, 3, "", 0, 0, RuleType::u8, RuleSource::constant, 0, 0, 0, 0, 0, 63,
       array_defaults(&RuleParams::news_cooldown),
       "weeks a fired record of group g waits (6-bit field)"},
  };
  return list;
}

// Counts the zero bits below the lowest set bit of the mask: 0x1F gives 0, 0x60 gives 5 and 0xC0
// gives 6. An empty mask gives 8, the width of the byte, so shifting a byte right by it leaves 0.
unsigned mask_shift(std::uint8_t mask) noexcept { return mask == 0 ? 8u : static_cast<unsigned>(std::countr_zero(mask)); }

// The limits follow from how the value is stored, so a number within them comes back unchanged
// after write_view() and read_view(). For bits the upper limit is the mask moved down to bit 0:
// 0x60 >> 5 = 3, and 0x1F >> 0 = 31. A type that matches no case ends up with 0..0.
void type_range(RuleType type, std::uint8_t mask, std::int64_t& lo, std::int64_t& hi) noexcept {
  switch (type) {
    case RuleType::u8: lo = 0; hi = 255; return;
    case RuleType::i8: lo = -128; hi = 127; return;
    case RuleType::u16: lo = 0; hi = 65535; return;
    case RuleType::i16: lo = -32768; hi = 32767; return;
    case RuleType::i32: lo = -2147483648LL; hi = 2147483647LL; return;
    case RuleType::bits: lo = 0; hi = mask >> mask_shift(mask); return;
  }
  lo = 0;
  hi = 0;
}

// Builds the readable origin of a rule. The row city.growth.chance gives "DS:0x3998 + 8n + j": a
// stride of 1 is not printed, and the format pads the address to four hex digits. A bits row also
// gets its mask, such as ", bits 0x1f".
std::string where_text(const Family& f) {
  if (f.source == RuleSource::constant) return "built-in constant";
  std::string text = fmt::format("DS:{:#06x}", f.ds);
  const auto step = [&text](std::string_view name, std::uint32_t stride) {
    if (name.empty()) return;
    if (stride == 1)
      text += fmt::format(" + {}", name);
    else
      text += fmt::format(" + {}{}", stride, name);
  };
  step(f.index1, f.stride1);
  step(f.index2, f.stride2);
  if (f.type == RuleType::bits) text += fmt::format(", bits {:#04x}", f.mask);
  return text;
}

// Takes and returns the key by value so that calls can be nested, one per placeholder. Only the
// first match is replaced, and a name that does not occur leaves the key as it is. With name n and
// value 2, economy.milestone.<n>.up becomes economy.milestone.2.up.
std::string fill_placeholder(std::string key, std::string_view name, int value) {
  if (name.empty()) return key;
  const std::string placeholder = fmt::format("<{}>", name);
  const std::size_t at = key.find(placeholder);
  if (at != std::string::npos) key.replace(at, placeholder.size(), std::to_string(value));
  return key;
}

// A linear search is enough, since it runs only while the catalogue is being built, and that
// happens once. A missing key is logged and yields 0, so the catalogue is still completed.
std::int64_t param_default(std::string_view key) {
  for (const ParamDefault& v : param_defaults())
    if (v.key == key) return v.value;
  VLK_LOG_ERROR("sim", "rule catalogue: no default value for {}", key);
  return 0;
}

// Walks the rows in order with index1 as the outer loop and index2 as the inner one. That fixes
// every rule's position, and with it the layout of values_ and the line order of canonical().
std::vector<RuleDef> build_catalogue() {
  std::vector<RuleDef> out;
  // Only a capacity hint; the final size is whatever the rows expand to.
  out.reserve(kRuleCount);
  for (const Family& f : families()) {
    std::int64_t lo = f.min;
    std::int64_t hi = f.max;
    // Both limits have to be 0 for the type range to apply, so a row with 0..149 or 1..32767 keeps
    // its own.
    if (lo == 0 && hi == 0) type_range(f.type, f.mask, lo, hi);
    std::string index;
    if (!f.index1.empty()) {
      index = fmt::format("{} = {}..{}", f.index1, f.first1, f.last1);
      if (!f.index2.empty()) index += fmt::format(", {} = {}..{}", f.index2, f.first2, f.last2);
    }
    const std::string where = where_text(f);
    // Without an index the end is pulled back to the start, so the loop runs exactly once and an
    // unindexed row still produces its one rule.
    const int last1 = f.index1.empty() ? f.first1 : f.last1;
    const int last2 = f.index2.empty() ? f.first2 : f.last2;
    // Numbers the row's rules from 0 across both loops. It selects the entry of the constants
    // list, which is laid out from 0 even if the index starts at 1.
    std::size_t j = 0;
    for (int i = f.first1; i <= last1; ++i) {
      for (int k = f.first2; k <= last2; ++k, ++j) {
        RuleDef def{};
        // The inner call fills the first index and the outer call the second. For n = 2 and j = 3,
        // city.growth.chance.<n>.<j> first becomes city.growth.chance.2.<j> and then
        // city.growth.chance.2.3.
        def.key = fill_placeholder(fill_placeholder(std::string(f.pattern), f.index1, i), f.index2, k);
        def.family = std::string(f.pattern);
        def.index = index;
        def.where = where;
        def.type = f.type;
        def.min = lo;
        def.max = hi;
        def.source = f.source;
        def.mask = f.mask;
        def.summary = f.summary;
        if (f.source == RuleSource::constant) {
          def.ds = 0;
          // A list shorter than the index range is filled up with 0 rather than read past its end.
          // An empty list means a scalar, whose finished key equals its pattern and can be looked
          // up directly.
          if (!f.constants.empty())
            def.constant = j < f.constants.size() ? f.constants[j] : 0;
          else
            def.constant = param_default(def.key);
        } else {
          // Offsets count from the row's first index, not from 0. The rule city.growth.chance.2.3
          // lands at 0x3998 + 2 x 8 + 3 x 1 = 0x39AB.
          def.ds = static_cast<std::uint32_t>(i - f.first1) * f.stride1 + f.ds +
                   static_cast<std::uint32_t>(k - f.first2) * f.stride2;
          def.constant = 0;
        }
        out.push_back(std::move(def));
      }
    }
  }
  return out;
}

// The catalogue, its key index and the parameter slots are built once, on first use; the
// function-local statics make that first use thread-safe.
const std::vector<RuleDef>& catalogue_rules() {
  // The vector must stay unchanged once built: key_index() keeps views into its strings, find()
  // hands out pointers to its elements, and each RuleSet relies on its order.
  static const std::vector<RuleDef> rules = build_catalogue();
  return rules;
}

const std::unordered_map<std::string_view, std::size_t>& key_index() {
  // The map's keys are views into the strings of the static catalogue, so they can be taken only
  // when that vector is finished; moving the strings afterwards could leave the views dangling.
  // Calling catalogue_rules() inside this initialiser also means that the vector is destroyed
  // after the map at program exit.
  static const std::unordered_map<std::string_view, std::size_t> index = [] {
    std::unordered_map<std::string_view, std::size_t> map;
    const auto& rules = catalogue_rules();
    map.reserve(rules.size());
    // If two rules ever had the same key, emplace would keep the first, and the second could no
    // longer be reached by key.
    for (std::size_t i = 0; i < rules.size(); ++i) map.emplace(rules[i].key, i);
    return map;
  }();
  return index;
}

const std::unordered_map<std::string_view, ParamSlot>& param_slots() {
  // Entries are found by family pattern, not by full key, so the ten rules of a scenario row share
  // one entry. The count of an array comes from its type and follows a resized member by itself;
  // the index range of the row in families() does not, and has to be changed along with it.
  static const std::unordered_map<std::string_view, ParamSlot> slots{
      {"economy.newgame.cash", ParamSlot{[](RuleParams& p) { return &p.newgame_cash; }, 1}},
      {"economy.newgame.map_divisor", ParamSlot{[](RuleParams& p) { return &p.newgame_map_divisor; }, 1}},
      {"economy.currency", ParamSlot{[](RuleParams& p) { return &p.currency; }, 1}},
      {"economy.cash.max", ParamSlot{[](RuleParams& p) { return &p.cash_max; }, 1}},
      {"economy.cash.min", ParamSlot{[](RuleParams& p) { return &p.cash_min; }, 1}},
      {"economy.win_cash", ParamSlot{[](RuleParams& p) { return &p.win_cash; }, 1}},
      {"economy.milestone.<n>.up", ParamSlot{[](RuleParams& p) { return p.milestone_up.data(); }, std::tuple_size_v<decltype(RuleParams::milestone_up)>}},
      {"economy.milestone.<n>.down", ParamSlot{[](RuleParams& p) { return p.milestone_down.data(); }, std::tuple_size_v<decltype(RuleParams::milestone_down)>}},
      {"economy.milestone2.<n>.length", ParamSlot{[](RuleParams& p) { return p.milestone2_length.data(); }, std::tuple_size_v<decltype(RuleParams::milestone2_length)>}},
      {"economy.milestone2.<n>.down", ParamSlot{[](RuleParams& p) { return p.milestone2_down.data(); }, std::tuple_size_v<decltype(RuleParams::milestone2_down)>}},
      {"economy.tax.income_divisor", ParamSlot{[](RuleParams& p) { return &p.tax_income_divisor; }, 1}},
      {"economy.tax.income_minimum", ParamSlot{[](RuleParams& p) { return &p.tax_income_minimum; }, 1}},
      {"economy.tax.wealth_divisor", ParamSlot{[](RuleParams& p) { return &p.tax_wealth_divisor; }, 1}},
      {"economy.upkeep.station.small", ParamSlot{[](RuleParams& p) { return &p.upkeep_station_small; }, 1}},
      {"economy.upkeep.station.large", ParamSlot{[](RuleParams& p) { return &p.upkeep_station_large; }, 1}},
      {"economy.upkeep.station.extra", ParamSlot{[](RuleParams& p) { return &p.upkeep_station_extra; }, 1}},
      {"economy.upkeep.stop.small", ParamSlot{[](RuleParams& p) { return &p.upkeep_stop_small; }, 1}},
      {"economy.upkeep.stop.large", ParamSlot{[](RuleParams& p) { return &p.upkeep_stop_large; }, 1}},
      {"economy.value.station.small", ParamSlot{[](RuleParams& p) { return &p.value_station_small; }, 1}},
      {"economy.value.station.large", ParamSlot{[](RuleParams& p) { return &p.value_station_large; }, 1}},
      {"economy.value.stop.plain", ParamSlot{[](RuleParams& p) { return &p.value_stop_plain; }, 1}},
      {"economy.value.stop.built", ParamSlot{[](RuleParams& p) { return &p.value_stop_built; }, 1}},
      {"economy.value.subsidiary_factor", ParamSlot{[](RuleParams& p) { return &p.value_subsidiary_factor; }, 1}},
      {"economy.bank.rate_factor", ParamSlot{[](RuleParams& p) { return &p.bank_rate_factor; }, 1}},
      {"economy.bank.rate_min", ParamSlot{[](RuleParams& p) { return &p.bank_rate_min; }, 1}},
      {"economy.bank.rate_max", ParamSlot{[](RuleParams& p) { return &p.bank_rate_max; }, 1}},
      {"economy.bank.rate_surcharge", ParamSlot{[](RuleParams& p) { return &p.bank_rate_surcharge; }, 1}},
      {"economy.bank.limit_numerator", ParamSlot{[](RuleParams& p) { return &p.bank_limit_numerator; }, 1}},
      {"economy.bank.limit_denominator", ParamSlot{[](RuleParams& p) { return &p.bank_limit_denominator; }, 1}},
      {"economy.bank.big_loan_numerator", ParamSlot{[](RuleParams& p) { return &p.bank_big_loan_numerator; }, 1}},
      {"economy.bank.big_loan_denominator", ParamSlot{[](RuleParams& p) { return &p.bank_big_loan_denominator; }, 1}},
      {"economy.bank.rich_cash", ParamSlot{[](RuleParams& p) { return &p.bank_rich_cash; }, 1}},
      {"economy.bank.max_interest", ParamSlot{[](RuleParams& p) { return &p.bank_max_interest; }, 1}},
      {"economy.bank.max_term", ParamSlot{[](RuleParams& p) { return &p.bank_max_term; }, 1}},
      {"economy.interest.divisor", ParamSlot{[](RuleParams& p) { return &p.interest_divisor; }, 1}},
      {"economy.dividend.base", ParamSlot{[](RuleParams& p) { return &p.dividend_base; }, 1}},
      {"economy.dividend.divisor", ParamSlot{[](RuleParams& p) { return &p.dividend_divisor; }, 1}},
      {"economy.dividend.rate_min", ParamSlot{[](RuleParams& p) { return &p.dividend_rate_min; }, 1}},
      {"economy.dividend.rate_max", ParamSlot{[](RuleParams& p) { return &p.dividend_rate_max; }, 1}},
      {"economy.dividend.per_share", ParamSlot{[](RuleParams& p) { return &p.dividend_per_share; }, 1}},
      {"economy.index.min", ParamSlot{[](RuleParams& p) { return &p.index_min; }, 1}},
      {"economy.index.max", ParamSlot{[](RuleParams& p) { return &p.index_max; }, 1}},
      {"economy.index.drift_threshold", ParamSlot{[](RuleParams& p) { return &p.index_drift_threshold; }, 1}},
      {"economy.low_cash_warning", ParamSlot{[](RuleParams& p) { return &p.low_cash_warning; }, 1}},
      {"transport.running_cost.interval", ParamSlot{[](RuleParams& p) { return &p.running_cost_interval; }, 1}},
      {"transport.running_cost.train", ParamSlot{[](RuleParams& p) { return &p.running_cost_train; }, 1}},
      {"transport.running_cost.bus", ParamSlot{[](RuleParams& p) { return &p.running_cost_bus; }, 1}},
      {"transport.max_passengers", ParamSlot{[](RuleParams& p) { return &p.max_passengers; }, 1}},
      {"transport.station.stat_cap", ParamSlot{[](RuleParams& p) { return &p.station_stat_cap; }, 1}},
      {"construction.station.tool_price.<t>", ParamSlot{[](RuleParams& p) { return p.station_tool_price.data(); }, std::tuple_size_v<decltype(RuleParams::station_tool_price)>}},
      {"construction.tunnel.step_factor", ParamSlot{[](RuleParams& p) { return &p.tunnel_step_factor; }, 1}},
      {"construction.tunnel.value_factor", ParamSlot{[](RuleParams& p) { return &p.tunnel_value_factor; }, 1}},
      {"construction.bridge.step_factor", ParamSlot{[](RuleParams& p) { return &p.bridge_step_factor; }, 1}},
      {"construction.monorail.drag_value", ParamSlot{[](RuleParams& p) { return &p.monorail_drag_value; }, 1}},
      {"construction.remove_divisor", ParamSlot{[](RuleParams& p) { return &p.remove_divisor; }, 1}},
      {"city.growth.budget_max", ParamSlot{[](RuleParams& p) { return &p.growth_budget_max; }, 1}},
      {"city.growth.step_cost", ParamSlot{[](RuleParams& p) { return &p.growth_step_cost; }, 1}},
      {"city.material.radius", ParamSlot{[](RuleParams& p) { return &p.material_radius; }, 1}},
      {"city.tower.storey_units", ParamSlot{[](RuleParams& p) { return &p.tower_storey_units; }, 1}},
      {"city.tower.storey_radius", ParamSlot{[](RuleParams& p) { return &p.tower_storey_radius; }, 1}},
      {"market.company.<i>.volatility", ParamSlot{[](RuleParams& p) { return p.volatility.data(); }, std::tuple_size_v<decltype(RuleParams::volatility)>}},
      {"market.price.floor", ParamSlot{[](RuleParams& p) { return &p.price_floor; }, 1}},
      {"market.price.ceiling", ParamSlot{[](RuleParams& p) { return &p.price_ceiling; }, 1}},
      {"market.price.week_up", ParamSlot{[](RuleParams& p) { return &p.price_week_up; }, 1}},
      {"market.price.week_down", ParamSlot{[](RuleParams& p) { return &p.price_week_down; }, 1}},
      {"market.fee_divisor", ParamSlot{[](RuleParams& p) { return &p.fee_divisor; }, 1}},
      {"market.sell_fee.numerator", ParamSlot{[](RuleParams& p) { return &p.sell_fee_numerator; }, 1}},
      {"market.sell_fee.denominator", ParamSlot{[](RuleParams& p) { return &p.sell_fee_denominator; }, 1}},
      {"market.scenario.<s>.held_shares", ParamSlot{[](RuleParams& p) { return p.scenario_held_shares.data(); }, std::tuple_size_v<decltype(RuleParams::scenario_held_shares)>}},
      {"market.scenario.<s>.outside_holder", ParamSlot{[](RuleParams& p) { return p.scenario_outside_holder.data(); }, std::tuple_size_v<decltype(RuleParams::scenario_outside_holder)>}},
      {"market.takeover.warning_margin", ParamSlot{[](RuleParams& p) { return &p.takeover_warning_margin; }, 1}},
      {"news.random.cooldown.<g>", ParamSlot{[](RuleParams& p) { return p.news_cooldown.data(); }, std::tuple_size_v<decltype(RuleParams::news_cooldown)>}},
  };
  return slots;
}

// The position refers to the catalogue. get() and set() also compare it with values_.size() before
// use, because a RuleSet can hold fewer values than there are rules.
std::optional<std::size_t> index_of(std::string_view key) {
  const auto& index = key_index();
  const auto it = index.find(key);
  if (it == index.end()) return std::nullopt;
  return it->second;
}

// Reads one table rule as a signed 64-bit number, the common form of values and limits for every
// type. It must not be called for a constant rule: whatever is not exe_transport is read from the
// city tables.
std::int64_t read_view(const RuleDef& def, const transport::Tables& transport, const city::CityTables& city) {
  const bool t = def.source == RuleSource::exe_transport;
  const auto u8 = [&](unsigned ds) { return t ? transport.u8(ds) : city.u8(ds); };
  const auto u16 = [&](unsigned ds) { return t ? transport.u16(ds) : city.u16(ds); };
  switch (def.type) {
    case RuleType::u8: return u8(def.ds);
    // The cast restores the sign of the stored byte, so 0xFF is read as -1 and not as 255. The i16
    // case does the same for a word.
    case RuleType::i8: return static_cast<std::int8_t>(u8(def.ds));
    case RuleType::u16: return u16(def.ds);
    case RuleType::i16: return static_cast<std::int16_t>(u16(def.ds));
    case RuleType::i32:
      // The low word comes first and the high word two bytes later. They are joined as unsigned
      // numbers so that a set top bit does not overflow the shift, and the final cast gives the
      // sign back.
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(u16(def.ds)) |
                                       (static_cast<std::uint32_t>(u16(def.ds + 2)) << 16));
    // With mask 0x60, a byte of 0x47 leaves 0x40, and shifting that right by 5 gives 2.
    case RuleType::bits: return (u8(def.ds) & def.mask) >> mask_shift(def.mask);
  }
  return 0;
}

// The inverse of read_view(), for either view type. It checks no limits and cuts off bits that do
// not fit, so the value should already lie within the rule's min and max.
template <typename View>
void write_view(View& view, const RuleDef& def, std::int64_t value) {
  // The unsigned copy gives masks and shifts a defined result for negative values and keeps their
  // two's complement bits: -1 is stored as 0xFF in an i8 and as 0xFFFF in an i16.
  const auto v = static_cast<std::uint64_t>(value);
  switch (def.type) {
    case RuleType::i32:
      view.set_u16(def.ds, static_cast<std::uint16_t>(v & 0xFFFF));
      view.set_u16(def.ds + 2, static_cast<std::uint16_t>((v >> 16) & 0xFFFF));
      return;
    case RuleType::u16:
    case RuleType::i16: view.set_u16(def.ds, static_cast<std::uint16_t>(v & 0xFFFF)); return;
    case RuleType::u8:
    case RuleType::i8: view.set_u8(def.ds, static_cast<std::uint8_t>(v & 0xFF)); return;
    case RuleType::bits: {
      const unsigned shift = mask_shift(def.mask);
      // The old byte is read first so that bits outside the mask survive. Writing 3 under mask
      // 0x60 into 0x47 keeps 0x07, adds 3 << 5 = 0x60 and stores 0x67. A plain write of price_op
      // would wipe phase_op, which lives in the same byte.
      const auto old = static_cast<unsigned>(view.u8(def.ds));
      const unsigned bits = static_cast<unsigned>(v << shift) & def.mask;
      view.set_u8(def.ds, static_cast<std::uint8_t>((old & ~unsigned{def.mask}) | bits));
      return;
    }
  }
}

// Address range that apply_to() writes to the transport tables as well. The last building price
// starts at 0x0F02 + 80 x 2 = 0x0FA2, so the whole family lies inside. The test goes by address
// and not by key, so another city row placed in this range would be copied too.
constexpr unsigned kBuildingPricesBegin = 0x0F02;
constexpr unsigned kBuildingPricesEnd = 0x0FA5;  // inclusive

}  // namespace

// The views returned here point to string literals, so they stay valid for good. set() prints this
// name in its out-of-range message.
std::string_view to_string(RuleType type) noexcept {
  switch (type) {
    case RuleType::u8: return "u8";
    case RuleType::i8: return "i8";
    case RuleType::u16: return "u16";
    case RuleType::i16: return "i16";
    case RuleType::i32: return "i32";
    case RuleType::bits: return "bits";
  }
  return "?";
}

// Both table sources give the same text, so code that has to know which table holds a rule must
// look at the RuleSource itself.
std::string_view to_string(RuleSource source) noexcept {
  switch (source) {
    case RuleSource::constant: return "constant";
    case RuleSource::exe_transport:
    case RuleSource::exe_city: return "exe";
  }
  return "?";
}

// The span refers to the static catalogue, so it stays usable after the call; the first use builds
// the catalogue.
std::span<const RuleDef> RuleSet::catalogue() { return catalogue_rules(); }

// Returns null for an unknown key. Otherwise the pointer leads into the static catalogue: it
// belongs to no RuleSet, carries limits and defaults rather than a set's current value, and must
// not be freed.
const RuleDef* RuleSet::find(std::string_view key) {
  const auto index = index_of(key);
  return index ? &catalogue_rules()[*index] : nullptr;
}

// Builds the starting rule set in three layers: catalogue constants, table values, and then the
// values of the currency. Both table pointers may be null, in which case the table rules stay
// unknown.
RuleSet RuleSet::vanilla(const transport::Tables* transport, const city::CityTables* city, Currency currency) {
  const auto& rules = catalogue_rules();
  RuleSet set;
  // Table rules that are not read below keep this 0. It is a filler, and get() and canonical()
  // consult exe_loaded_ so as not to present it as a real value.
  set.values_.assign(rules.size(), 0);
  // One flag covers both tables, so passing only one of them counts as passing none, and neither
  // is read.
  set.exe_loaded_ = transport != nullptr && city != nullptr;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (rules[i].source == RuleSource::constant)
      set.values_[i] = rules[i].constant;
    else if (set.exe_loaded_)
      set.values_[i] = read_view(rules[i], *transport, *city);
  }
  // Runs after the loop above because it replaces values which that loop stored; in the opposite
  // order the catalogue values would win. The numbers go straight into values_ without the limit
  // check that set() makes.
  for (const CurrencyKey& entry : currency_key_values(currency)) {
    const auto index = index_of(entry.key);
    if (!index) {
      VLK_LOG_ERROR("sim", "rule set: currency key {} is not in the catalogue (programming error)", entry.key);
      // A key missing from the catalogue costs only that one entry; the remaining currency values
      // are still applied.
      continue;
    }
    set.values_[*index] = entry.value;
  }
  VLK_LOG_DEBUG("sim", "rule set: {} keys, EXE values {}, currency {}", set.values_.size(),
                set.exe_loaded_ ? "loaded" : "unknown", to_string(currency));
  return set;
}

// Returns nullopt for an unknown key, for a position beyond this set's values, and for a table
// rule while the EXE values are not loaded. The last case separates "unknown" from a real 0.
std::optional<std::int64_t> RuleSet::get(std::string_view key) const {
  const auto index = index_of(key);
  if (!index || *index >= values_.size()) return std::nullopt;
  if (catalogue_rules()[*index].source != RuleSource::constant && !exe_loaded_) return std::nullopt;
  return values_[*index];
}

// Either stores the value and returns true, or leaves the set as it was, logs a warning and
// returns false. The error text is written only on failure, so a string reused between calls keeps
// its old message after a success. Passing null for error is allowed.
bool RuleSet::set(std::string_view key, std::int64_t value, std::string* error) {
  std::string problem;
  const auto index = index_of(key);
  if (!index || *index >= values_.size()) {
    // This key matched nothing and can be any text from the caller, so it passes through
    // log::untrusted() before it reaches the message. In the branches below the key equals a
    // catalogue key and is printed directly.
    problem = fmt::format("unknown rule key '{}'", log::untrusted(key, 80));
  } else {
    const RuleDef& def = catalogue_rules()[*index];
    // Both limits are allowed values: economy.currency takes 0 and 3 but refuses 4. The range is
    // tested before the EXE check, so a bad number for a table rule is reported as out of range
    // even when no tables are loaded.
    if (value < def.min || value > def.max)
      problem = fmt::format("{} = {} is outside {}..{} ({})", key, value, def.min, def.max, to_string(def.type));
    else if (def.source != RuleSource::constant && !exe_loaded_)
      problem = fmt::format("{} comes from the EXE, which is not loaded", key);
    else {
      values_[*index] = value;
      return true;
    }
  }
  VLK_LOG_WARN("sim", "rule set: {}", problem);
  if (error != nullptr) *error = std::move(problem);
  return false;
}

// Copies the constant rules into a RuleParams and leaves the table rules to apply_to(). A field
// that no rule covers keeps the default RuleParams gives it.
RuleParams RuleSet::params() const {
  RuleParams out;
  const auto& rules = catalogue_rules();
  const auto& slots = param_slots();
  std::string_view previous_family;
  // Element number within the current family. It restarts when the pattern changes, which works
  // because build_catalogue() emits the rules of a row side by side. The keys
  // economy.milestone.1.down to economy.milestone.5.down get 0 to 4 and so fill milestone_down
  // from its first element, although their index starts at 1.
  std::size_t ordinal = 0;
  for (std::size_t i = 0; i < rules.size() && i < values_.size(); ++i) {
    const RuleDef& def = rules[i];
    // Table rules are passed over before the ordinal is touched, so they take no part in the
    // count.
    if (def.source != RuleSource::constant) continue;
    ordinal = def.family == previous_family ? ordinal + 1 : 0;
    previous_family = def.family;
    const auto it = slots.find(def.family);
    // The count test protects the write below: an index range longer than the member array would
    // otherwise write past its end. The rule is dropped with an error, and the others are still
    // copied.
    if (it == slots.end() || ordinal >= it->second.count) {
      VLK_LOG_ERROR("sim", "rule set: constant key {} has no RuleParams slot (programming error)", def.key);
      continue;
    }
    // The cast loses nothing as long as the value respects its limits: constant rows use u8, i16,
    // u16 and i32, and each of those ranges fits in 32 signed bits.
    it->second.first(out)[ordinal] = static_cast<std::int32_t>(values_[i]);
  }
  return out;
}

// Changes the caller's tables in place. Constant rules are not written here, so whoever wants the
// full effect of a set needs params() as well.
void RuleSet::apply_to(transport::Tables& transport, city::CityTables& city) const {
  // Without loaded EXE values the table rules hold filler zeros, and writing those would blank the
  // tables.
  if (!exe_loaded_) return;
  const auto& rules = catalogue_rules();
  for (std::size_t i = 0; i < rules.size() && i < values_.size(); ++i) {
    const RuleDef& def = rules[i];
    if (def.source == RuleSource::exe_transport) {
      write_view(transport, def, values_[i]);
    } else if (def.source == RuleSource::exe_city) {
      write_view(city, def, values_[i]);
      // The building price words live in both views.
      if (def.ds >= kBuildingPricesBegin && def.ds <= kBuildingPricesEnd) write_view(transport, def, values_[i]);
    }
  }
}

// Lists the keys whose stored numbers differ, in catalogue order. The exe_loaded_ flags are not
// compared, so a set without EXE values takes part with its filler zeros and differs from a loaded
// one wherever the loaded value is not 0.
std::vector<std::string> RuleSet::changed_keys(const RuleSet& other) const {
  std::vector<std::string> out;
  const auto& rules = catalogue_rules();
  // The smallest of the three sizes, so a set with fewer values is compared only as far as it
  // reaches, and the rest is not reported.
  const std::size_t n = std::min({values_.size(), other.values_.size(), rules.size()});
  for (std::size_t i = 0; i < n; ++i)
    if (values_[i] != other.values_[i]) out.push_back(rules[i].key);
  return out;
}

// The exact text that hash() digests: format number, EXE flag, one line per rule in catalogue
// order, then the options. A change to spelling, order or line ends alters the hash even though no
// rule has changed.
std::string RuleSet::canonical(const RuleOptions& options) const {
  const auto& rules = catalogue_rules();
  std::string text;
  // A rough guess of 32 bytes per line that saves reallocations; the string still grows if the
  // text is longer.
  text.reserve(32 * rules.size());
  text += fmt::format("velkor-rules {}\nexe={}\n", kCanonicalFormat, exe_loaded_ ? 1 : 0);
  for (std::size_t i = 0; i < rules.size(); ++i) {
    text += rules[i].key;
    // The question mark keeps an unknown table value apart from a known 0, so
    // transport.model.0.price=? and transport.model.0.price=0 lead to different hashes.
    if (rules[i].source != RuleSource::constant && !exe_loaded_)
      text += "=?\n";
    else
      text += fmt::format("={}\n", i < values_.size() ? values_[i] : 0);
  }
  // An entry is either a bare name or already has a value. The entry foo becomes option.foo=1,
  // while bar=2 becomes option.bar=2. The lines keep the order that active_options() gives them,
  // and that order is part of the hashed text.
  for (const std::string& entry : active_options(options))
    text += fmt::format("option.{}{}\n", entry, entry.find('=') == std::string::npos ? "=1" : "");
  return text;
}

// The prefix is part of the result, so a bare digest has to be given the same prefix before the
// two are compared. Nothing is cached: each call builds the whole text again, so keep the string
// if it is needed repeatedly.
std::string RuleSet::hash(const RuleOptions& options) const { return "sha256:" + sha256_hex(canonical(options)); }

// Reference hash of a set that has seen no set() call, with default options. It matches another
// set's hash only if tables and currency agree as well. If either table is null, the text says
// exe=0 and shows a question mark for each table rule, which gives a different hash from a loaded
// set.
std::string vanilla_rules_hash(const transport::Tables* transport, const city::CityTables* city, Currency currency) {
  return RuleSet::vanilla(transport, city, currency).hash(RuleOptions{});
}

}  // namespace vlk::sim

#pragma once
// The rule switches and numbers one game runs with: bug fixes of the DOS game's rules (fix.*),
// gameplay tweaks (tweak.*) with their numbers, the rule parameters the simulation reads instead
// of constants, the mod hooks and the Modern-construction flag. With every switch off a game
// follows the DOS game's rules exactly.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vlk::sim {

class ModHooks;

struct FixOptions {
  bool saturating_cash = false;
  bool stop_upkeep_size = false;
  bool dividend_signed_change = false;
  bool leap_day_loans = false;
  bool keep_tax_on_load = false;
  bool no_milestone_marker = false;
  bool vehicle_value_sell_mode = false;
  bool report_after_load = false;
  bool land_valuation_xy = false;
  bool land_last_row = false;
  bool station_track_field = false;
  bool schedule_12_13 = false;
  bool station_revenue_stat = false;
  bool boarding_cost_category = false;
  bool freight_income = false;
  bool no_self_block = false;
  bool bus_sale = false;
  bool removal_fee = false;
  bool bus_on_monorail = false;
  bool remove_on_slope = false;
  bool reversal_sprites = false;
  bool station_stat_cap = false;
  bool signed_demand = false;
  bool drag_price_overflow = false;
  bool slope_price = false;
  bool station_price = false;
  bool super_project_cost = false;
  bool growth_period = false;
  bool jitter_range_check = false;
  bool all_building_types = false;
  bool material_check = false;
  bool growth_view_independent = false;
  bool stats_start_at_zero = false;
  bool stock_base_prices = false;
  bool percent_overflow = false;
  bool takeover_check = false;
  bool takeover_warning = false;
  bool sell_fee = false;
  bool price_op_overflow = false;
  bool keep_scenario = false;
  bool group_counter_floor = false;
  bool summer_mask = false;
  bool pick_any_candidate = false;
  bool cooldown_replace = false;
  bool boerse_refresh = false;
  bool message_overflow = false;
  bool operator==(const FixOptions&) const = default;
};

struct TweakOptions {
  bool bank_always_open = false;
  bool no_tax = false;
  bool monthly_payment = false;
  std::int32_t monthly_payment_amount = 5000000;
  bool start_capital = false;
  std::int32_t start_capital_amount = 12500000;
  bool higher_loan_limit = false;
  std::int32_t loan_limit_percent = 100;
  bool real_time_rng = false;
  bool full_share_volume = false;
  bool unlimited_catalogue = false;
  bool no_win = false;
  bool no_bankruptcy = false;
  bool no_takeover = false;
  bool no_year_limit = false;
  bool cash_64bit = false;
  bool player_portals = false;
  std::int32_t portal_base_fee = 500000;
  std::int32_t portal_class_fee = 250000;
  bool land_content_surcharge = false;
  std::int32_t land_field_surcharge = 25;
  std::int32_t land_house_surcharge = 50;
  bool demolish_town = false;
  bool monorail_any_platform = false;
  bool flexible_tunnels = false;
  bool free_building_placement = false;
  bool freight_stop_control = false;
  bool larger_country_station = false;
  bool green_without_material = false;
  bool more_ports = false;
  bool more_airports = false;
  bool more_buses = false;
  bool operator==(const TweakOptions&) const = default;
};

// The tunable numbers the simulation reads. Defaults are those of the German CD money scale; the
// rule set overwrites them when a game is set up.
struct RuleParams {
  std::int32_t newgame_cash = 12500000;
  std::int32_t newgame_map_divisor = 4;
  std::int32_t currency = 0;
  std::int32_t cash_max = 2000000000;
  std::int32_t cash_min = -1000000000;
  std::int32_t win_cash = 1900000000;
  std::int32_t tax_income_divisor = 2;
  std::int32_t tax_income_minimum = 10;
  std::int32_t tax_wealth_divisor = 20;
  std::int32_t upkeep_station_small = 3;
  std::int32_t upkeep_station_large = 5;
  std::int32_t upkeep_station_extra = 3;
  std::int32_t upkeep_stop_small = 1;
  std::int32_t upkeep_stop_large = 2;
  std::int32_t value_station_small = 120000;
  std::int32_t value_station_large = 240000;
  std::int32_t value_stop_plain = 575;
  std::int32_t value_stop_built = 2575;
  std::int32_t value_subsidiary_factor = 25;
  std::int32_t bank_rate_factor = 7;
  std::int32_t bank_rate_min = 6;
  std::int32_t bank_rate_max = 14;
  std::int32_t bank_rate_surcharge = 5;
  std::int32_t bank_limit_numerator = 7;
  std::int32_t bank_limit_denominator = 10;
  std::int32_t bank_big_loan_numerator = 7;
  std::int32_t bank_big_loan_denominator = 10;
  std::int32_t bank_rich_cash = 1000000000;
  std::int32_t bank_max_interest = 999999999;
  std::int32_t bank_max_term = 3;
  std::int32_t interest_divisor = 1000;
  std::int32_t dividend_base = 18;
  std::int32_t dividend_divisor = 20;
  std::int32_t dividend_rate_min = 8;
  std::int32_t dividend_rate_max = 28;
  std::int32_t dividend_per_share = 50;
  std::int32_t index_min = 5;
  std::int32_t index_max = 220;
  std::int32_t index_drift_threshold = 90;
  std::int32_t low_cash_warning = 100000;
  std::int32_t running_cost_interval = 10;
  std::int32_t running_cost_train = 1;
  std::int32_t running_cost_bus = 4;
  std::int32_t max_passengers = 2500;
  std::int32_t station_stat_cap = 30000;
  std::int32_t tunnel_step_factor = 27;
  std::int32_t tunnel_value_factor = 50;
  std::int32_t bridge_step_factor = 50;
  std::int32_t monorail_drag_value = 500;
  std::int32_t remove_divisor = 5;
  std::int32_t growth_budget_max = 500;
  std::int32_t growth_step_cost = 50;
  std::int32_t material_radius = 16;
  std::int32_t tower_storey_units = 6;
  std::int32_t tower_storey_radius = 32;
  std::int32_t price_floor = 25;
  std::int32_t price_ceiling = 1525;
  std::int32_t price_week_up = 250;
  std::int32_t price_week_down = 200;
  std::int32_t fee_divisor = 100;
  std::int32_t sell_fee_numerator = 7;
  std::int32_t sell_fee_denominator = 20;
  std::int32_t takeover_warning_margin = 2405;
  std::array<std::int32_t, 5> milestone_up{100000000, 500000000, 1000000000, 1500000000, 1700000000};
  std::array<std::int32_t, 5> milestone_down{90000000, 450000000, 900000000, 1400000000, 1600000000};
  std::array<std::int32_t, 4> milestone2_length{200, 500, 1000, 2000};
  std::array<std::int32_t, 4> milestone2_down{150, 400, 800, 1600};
  std::array<std::int32_t, 8> station_tool_price{480, 480, 480, 480, 960, 960, 960, 960};
  std::array<std::int32_t, 36> volatility{30, 20, 20, 20, 30, 40, 30, 30, 20, 30, 20, 30, 20, 20, 30, 20, 20, 20,
                                          20, 20, 10, 20, 20, 10, 20, 20, 20, 20, 30, 20, 40, 30, 20, 20, 40, 10};
  std::array<std::int32_t, 10> scenario_held_shares{6000, 5500, 5000, 4500, 4000, 3000, 2500, 2500, 1000, 500};
  std::array<std::int32_t, 10> scenario_outside_holder{0, 2000, 3000, 2000, 4000, 4000, 4000, 4000, 4000, 4000};
  std::array<std::int32_t, 3> news_cooldown{13, 26, 52};
  bool operator==(const RuleParams&) const = default;
};

struct RuleOptions {
  FixOptions fix;
  TweakOptions tweak;
  RuleParams params;
  ModHooks* hooks = nullptr;         // not owned; null when no mod takes part
  bool modern_construction = false;  // the game runs in the Modern presentation

  // No switch on (the numbers do not count).
  bool vanilla() const;
  // Money additions saturate instead of following the DOS game's arithmetic.
  bool saturating_money() const noexcept;
  // The highest cash the game keeps.
  std::int64_t cash_max() const noexcept;
  // Compares switches, numbers and parameters; `hooks` and `modern_construction` do not count.
  bool operator==(const RuleOptions& other) const noexcept;
};

enum class OptionKind : std::uint8_t { fix = 0, tweak = 1 };

enum class MidGame : std::uint8_t {
  allowed = 0,
  new_game_only = 1,
  random_source = 2,
  price_base = 3,
  unless_extended = 4,
  unless_planned = 5,
  unless_over_cap = 6,
  unless_free_placed = 7,
  unless_over_limit = 8,
};

struct OptionInfo {
  std::string_view id;
  OptionKind kind;
  std::string_view parent;  // empty for a switch; the switch a number belongs to
  std::string_view summary;
  bool& (*flag)(RuleOptions&);          // null for a number
  std::int32_t& (*number)(RuleOptions&);  // null for a switch
  std::int32_t min;
  std::int32_t max;
  MidGame mid_game;
  bool is_switch() const noexcept { return flag != nullptr; }
};

inline constexpr std::size_t kOptionCount = 78;

bool endless_game(const RuleOptions& options) noexcept;
void set_endless_game(RuleOptions& options, bool on) noexcept;

std::span<const OptionInfo> option_catalogue() noexcept;
const OptionInfo* find_option(std::string_view id) noexcept;
// 32-bit FNV-1a of the id, as a signed number: how a running game's rule command names an option.
std::int32_t option_key(std::string_view id) noexcept;
const OptionInfo* find_option_key(std::int32_t key) noexcept;

MidGame option_mid_game(std::string_view id) noexcept;
bool mid_game_locked(MidGame mid) noexcept;
std::string_view mid_game_note(MidGame mid) noexcept;

bool option_flag(const RuleOptions& options, const OptionInfo& row) noexcept;
std::int32_t option_number(const RuleOptions& options, const OptionInfo& row) noexcept;

// Setting functions: true when set; on false nothing changed and *error (when given) holds why.
bool set_option(RuleOptions& options, std::string_view id, bool on, std::string* error);
bool set_option_number(RuleOptions& options, std::string_view id, std::int64_t value, std::string* error);
// "<id>" switches a switch on; "<id>=<value>" sets a switch (1/on/true, 0/off/false) or a number.
bool parse_option(RuleOptions& options, std::string_view text, std::string* error);

// The options in force in catalogue order: each switch that is on, then its numbers as id=value.
std::vector<std::string> active_options(const RuleOptions& options);

}  // namespace vlk::sim

#pragma once
// The money rules of the editions: display divisor, scaled money constants and the few rules in
// which the editions differ. The rule parameter `currency` selects the row.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace vlk::sim {

struct RuleParams;

enum class Currency : std::uint8_t { dm = 0, usd = 1, gbp = 2, dm_floppy = 3 };

struct CurrencyRules {
  Currency id;
  std::string_view name;
  std::int32_t divisor;  // money units per displayed unit; also the vehicle book value divisor
  std::array<std::int32_t, 2> project_multiplier;
  std::int32_t ship_unload;
  std::int32_t plane_landing;
  std::int32_t factory_first_fee;
  std::int32_t factory_fee;
  std::int32_t share_price_start;
  std::int32_t subsidiary_unit;
  std::int32_t subsidiary_base;
  std::int32_t subsidiary_growth;
  std::int32_t price_floor_random;
  std::int32_t price_ceiling_random;
  std::int32_t price_week_random;
  std::int32_t bus_revenue_divisor;
  std::int32_t end_code_first;
  std::int32_t end_code_step;
  bool interest_cap;             // loan interest 0 for rich players, capped otherwise
  bool loan_slot_dialog;         // the floppy editions' order of loan refusals
  bool new_year_rest;            // 1..3 January and 26..31 December are rest days
  bool holiday_music_slow_only;
  bool low_cash_warning;
  bool win_ends_game;            // reaching the win cash ends the game
  bool learning_mode;            // scenario 1 runs as a learning game
  int learning_tool_line;
};

struct CurrencyKey {
  std::string_view key;
  std::int64_t value;
};

const CurrencyRules& currency_rules(Currency currency) noexcept;
// The row of a rule parameter value; outside 0..3 the DM row, with one warning per process.
const CurrencyRules& currency_rules(int currency) noexcept;
std::int32_t money_divisor(const RuleParams& params) noexcept;
std::string_view to_string(Currency currency) noexcept;
Currency currency_of_layout(std::string_view layout_id) noexcept;
// The cash a news event books for the currency; 0 for a news number without an amount.
int news_event_cash(int currency, unsigned news) noexcept;
// The rule keys a currency sets on top of the DM values in a vanilla rule set.
std::span<const CurrencyKey> currency_key_values(Currency currency) noexcept;
// The message with which the learning mode refuses a screen event code, or 0.
int learning_refusal(int currency, unsigned scenario, std::uint16_t code) noexcept;
int learning_refusal_line(std::uint16_t code, int tool_line) noexcept;

}  // namespace vlk::sim

#pragma once
// The player's subsidiaries: which of 21 categories a map cell's building belongs to, what it
// turns over in a month, what a subsidiary is worth, the monthly results the economy books, the
// value of all of them for the balance sheet and the close of the fiscal year. Also the model of
// the DOS game's message buffer, into which its own message texts are written.
#include <cstdint>
#include <string_view>
#include <vector>

#include <vlk/sim/city/city.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/world.hpp>

namespace vlk::sim::city {

// Data-segment tables of the subsidiaries (one byte per category; value and margin interleaved).
inline constexpr unsigned kTurnoverWeightDs = 0x1630;
inline constexpr unsigned kCategoryValueDs = 0x3E02;
inline constexpr unsigned kMarginPercentDs = 0x3E03;

// The category of a cell (-1 = none) and the percent its exact building gives.
struct CategoryInfo {
  std::int32_t category = -1;
  std::int32_t factor = 0;
  bool operator==(const CategoryInfo&) const = default;
};

std::uint8_t turnover_weight(const City& city, unsigned category);
std::uint8_t margin_percent(const City& city, unsigned category);

CategoryInfo classify(const City& city, int x, int y);
// The month's turnover figure of the building on (x, y); `category` gets the cell's category
// (-1 = none) even when the figure is 0.
std::int32_t turnover(const City& city, const GameState& state, int x, int y, std::int32_t& category);
// The turnover of the categories with a fixed rule (11 and 20): no classification, no news flags.
std::int32_t turnover_fixed(const City& city, const GameState& state, int x, int y, std::int32_t category);
std::int32_t value(const City& city, const GameState& state, std::int32_t category, std::int16_t counter,
                   std::int16_t last);
// A value as the economy phase shifts it: -1/4 in phases 0..1, -1/10 in 2..3, +1/5 from 4 on.
std::int32_t phase_adjusted(const GameState& state, std::int32_t v) noexcept;

void month_results(City& city, const GameState& state, std::vector<SubsidiaryMonth>& out);
std::int32_t value_total(const City& city, const GameState& state);
void fiscal_year_close(City& city);
bool learning_mode(const City& city);
// Receives a message text the game shows; a text too long for the 60-byte buffer changes nothing.
// Always 0.
int write_message_buffer(City& city, std::string_view text, const RuleOptions& rules);

}  // namespace vlk::sim::city

#pragma once
// The stock exchange: 36 companies (company 0 is the player's own), whose prices move every
// working day towards base prices taken from the palette cycle (or BASE.DAT), weekly volumes,
// the outside investor who may take the player's company over, the broker's remarks, the weekly
// price history, buying and selling shares, and the list of subsidiaries offered for sale.
// Every step keeps the DOS game's 16-bit arithmetic unless a fix option asks for the repaired form.
#include <array>
#include <cstdint>
#include <span>

#include <vlk/sim/city/city.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/rule_options.hpp>

namespace vlk::sim::city {

inline constexpr unsigned kCompanies = 36;
using Bases = std::array<std::uint16_t, kCompanies>;

// Means of the 36 prices and of the 36 base prices (sum / 36).
struct Averages {
  std::uint32_t price = 0;
  std::uint32_t base = 0;
  bool operator==(const Averages&) const = default;
};

enum class TradeResult : std::uint8_t { ok = 0, closed = 1, invalid = 2, over_volume = 3, no_cash = 4, over_held = 5 };

// q x percent / 100: with `wide` in 32 bits capped at 65535, else from the product cut to 16 bits.
std::uint16_t percent(std::uint32_t q, std::uint32_t x, bool wide) noexcept;
std::uint16_t percent16(std::uint32_t q, std::uint32_t x) noexcept;

// The palette bank of an hour of the day by season.
std::uint8_t palette_bank(unsigned season, unsigned hour) noexcept;
// Fills the palette bytes and BASE.DAT words; the number of usable palettes (exactly 6144 bytes).
unsigned set_base_inputs(BasePriceSource& source, std::span<const std::uint8_t> palette0,
                         std::span<const std::uint8_t> palette1, std::span<const std::uint8_t> palette2,
                         std::span<const std::uint8_t> base_dat);
Bases effective_bases(const City& city, const GameState& state);
Averages averages(const GameState& state, const Bases& bases) noexcept;

void stock_prices_daily(City& city, GameState& state);
void stock_history_shift(GameState& state);
void stock_weekly(City& city, GameState& state);
void stock_broker_event(City& city, GameState& state);
std::uint16_t scenario_outside_holder(unsigned scenario, const RuleParams& params) noexcept;
void stock_on_load(City& city);
void shares_value_update(GameState& state);

TradeResult buy_shares(City& city, GameState& state, unsigned company, std::uint16_t quantity);
TradeResult sell_shares(City& city, GameState& state, unsigned company, std::uint16_t quantity);

// Lists the subsidiaries on offer from a scan of the whole map; the number of offers listed.
std::uint32_t subsidiary_market_list(City& city, GameState& state);

}  // namespace vlk::sim::city

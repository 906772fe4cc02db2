#pragma once
// Trading subsidiaries: the figures shown for an offered or owned subsidiary, buying an offer of
// the subsidiary market, selling an owned subsidiary (a factory is torn down), the message that
// tells why a deal was refused, and the counts of land kinds of the whole map.
#include <array>
#include <cstdint>

#include <vlk/sim/city/city.hpp>
#include <vlk/sim/game_state.hpp>

namespace vlk::sim::city {

// Figures in money units of the edition (the raw figures divided by the money divisor).
struct OfferFigures {
  std::int32_t turnover = 0;
  std::int32_t profit = 0;
  std::int32_t growth = 0;
  std::int32_t value = 0;
  std::int32_t commission = 0;
  bool operator==(const OfferFigures&) const = default;
};

enum class TradeList : std::uint8_t { owned = 0, market = 1 };

enum class TradeOutcome : std::uint8_t {
  ok = 0,
  no_entry = 1,
  no_cash = 2,
  table_full = 3,
  category_refused = 4,
  none_owned = 5,
  sales_limit = 6,
  under_construction = 7,
};

struct SubsidiaryDeal {
  TradeOutcome outcome = TradeOutcome::no_entry;
  std::int32_t amount = 0;
  std::int32_t index = -1;  // the entry of `Subsidiaries` concerned
  bool operator==(const SubsidiaryDeal&) const = default;
};

// The speaker and number of the DOS game's message for an outcome.
struct TradeMessage {
  std::int32_t a = 0;
  std::int32_t b = 0;
  bool operator==(const TradeMessage&) const = default;
};

struct LandOverview {
  std::int32_t own = 0;
  std::int32_t open = 0;
  std::int32_t hills = 0;
  std::int32_t farmland = 0;
  bool operator==(const LandOverview&) const = default;
};

OfferFigures offer_figures(const City& city, const GameState& state, TradeList list, unsigned category,
                           unsigned entry);
// The figures of the town building on (x, y) as if it were offered (for building over it).
OfferFigures cell_offer_figures(const City& city, const GameState& state, int x, int y, unsigned category);
TradeMessage trade_message(TradeOutcome outcome) noexcept;
SubsidiaryDeal buy_subsidiary(City& city, GameState& state, unsigned category, unsigned offer);
SubsidiaryDeal sell_subsidiary(City& city, GameState& state, unsigned category, unsigned entry);
// Own (road, rail, own land), open, hills and farmland cells, in this order.
std::array<std::int32_t, 4> land_counts(const City& city);

}  // namespace vlk::sim::city

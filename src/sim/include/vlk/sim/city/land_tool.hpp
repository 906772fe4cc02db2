#pragma once
// The land tool: buying or selling the player's land over a diagonal rectangle dragged on the map,
// the price shown under the cursor, the land counts of the map, and the land a super-project line
// claims from the town.
#include <cstdint>
#include <optional>
#include <vector>

#include <vlk/sim/city/build_over.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/city/trading.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport/map_layers.hpp>
#include <vlk/sim/transport/route.hpp>
#include <vlk/sim/transport/trackwork.hpp>

namespace vlk::sim::city {

struct LandRequest {
  bool sell = false;
  int x0 = 0;  // the drag's start (screen cell)
  int ys0 = 0;
  int x1 = 0;  // the drag's end (screen cell)
  int ys1 = 0;
  int view_level = 0;
};

struct LandResult {
  transport::Message message;
  bool refused_cash = false;
  int level = -1;
  int cells = 0;  // cells bought or sold
  std::int32_t price = 0;
  std::int32_t booked = 0;  // -price when buying, +price when selling
  bool operator==(const LandResult&) const = default;
};

struct LandCell {
  int x = 0;
  int y = 0;
  int level = 0;
  bool operator==(const LandCell&) const = default;
};

struct LineLand {
  std::vector<LandCell> cells;
  std::int32_t price = 0;
  bool operator==(const LineLand&) const = default;
};

// What a super-project line buys from the town: single town buildings on the line and the town
// land it claims, with their sums (each limited to 0..2147483647).
struct LineBuyOut {
  std::vector<ReplacedBuilding> replaced;
  std::int32_t purchase = 0;
  std::int32_t removal = 0;
  std::int32_t buildings = 0;  // purchase + removal
  LineLand land;
  std::int32_t total = 0;  // buildings + land
  bool empty() const noexcept { return replaced.empty() && land.cells.empty(); }
  bool operator==(const LineBuyOut&) const = default;
};

// The cell of diagonal coordinates (u, v), and back; y is the map row.
transport::Cell land_cell(int u, int v) noexcept;
int land_u(int x, int y) noexcept;
int land_v(int x, int y) noexcept;

// Buys or sells land over the rectangle; `free` skips the cash test and the booking, and without
// `apply` nothing changes (the price and the counts are those the apply would give).
LandResult land_tool(City& city, GameState& state, const LandRequest& req, bool free, bool apply);
// The price shown under the cursor: four times the cell's land price when it can be bought.
std::optional<std::int32_t> land_hover_price(const City& city, int x, int ys, int view_level);
LandOverview land_overview(const City& city);
// Takes the price from cash and adds it to the `land` asset.
void book_land(GameState& state, std::int32_t price);
// The filtered price of buying these cells at a level (0 for none).
std::int32_t land_drag_price(const City& city, const GameState& state, const std::vector<transport::Cell>& cells,
                             int level);
// The town land under a super-project line that the project would claim, with its price.
LineLand project_line_land(const City& city, const GameState& state, int flag, int px, int py);
// Makes each cell own land at its level; cells off the map are skipped with a warning.
void claim_land(transport::MapLayers& map, const std::vector<LandCell>& cells);
// The town buildings a super-project line through (px, py) in the flag's direction buys out (at
// each cell's ground level; protected ones and ones under track stay) and the land it claims.
// Reads only.
LineBuyOut project_line_buy_out(const City& city, const GameState& state, int flag, int px, int py);
// Clears the bought buildings, then claims the land cells.
void apply_buy_out(transport::MapLayers& map, const LineBuyOut& buy_out);

}  // namespace vlk::sim::city

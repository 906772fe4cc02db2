#pragma once
// The track drag behind the rail, road, monorail, tunnel and bridge tools: from a cursor cell in
// one of eight directions over a number of steps, one piece per cell at one level, with switches,
// road junctions, level crossings, supports and the junction records, priced and booked as the
// DOS game did. A drag changes track only: stop records stay as they are, so a caller that also
// changes a stop's place or platform rebuilds its `MoveIndex` (route.hpp).
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <vlk/sim/game_state.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/trackwork.hpp>
#include <vlk/sim/transport/prices.hpp>
#include <vlk/sim/transport/route.hpp>

namespace vlk::sim::transport {

struct DragRequest {
  TrackTool tool = TrackTool::rail;
  bool remove = false;
  int x = 0;
  int ys = 0;           // screen row: the cell at level L is (x, ys + 2 L)
  int view_level = 12;  // 12 and above: every level shown; negative: none
  int tunnel_level = 0;
  int dir = -1;  // negative: a plain click
  int steps = 0;
  bool connect = false;
  int height = -1;  // build height in modern construction
};

struct DragResult {
  Message refusal;
  bool refused_cash = false;
  std::vector<Message> messages;
  int level = -1;
  int start_x = 0;
  int start_y = 0;
  int dir = -1;
  int steps = 0;
  DragPrice price;
  int built = 0;
  int visited = 0;
  int cleaned = 0;
  std::int32_t booked = 0;
  bool ok() const noexcept { return refusal.none() && !refused_cash; }
};

struct TunnelPreview {
  int level = 0;
  Cell ahead;
  Cell back;
  bool valid = false;
  bool operator==(const TunnelPreview&) const = default;
};

// A message the drag adds once when cells were passed over for a full track catalogue.
inline constexpr Message kTrackCatalogueFull{35, 209};

// `free`: no cash test, no booking. `apply` false: a dry run that changes nothing but fills the
// level, start, direction, steps, price and refusal.
DragResult track_drag(Network& net, GameState& state, const DragRequest& req, bool free, bool apply);
std::optional<TunnelPreview> tunnel_preview(const Network& net, const DragRequest& req);
// Reduces the neighbours of a removed line that still point at it; the number of pieces changed.
int clean_open_ends(Network& net, const GameState& state, TrackTool tool, Cell from, int dir, int steps, int level,
                    int view_level);

// The piece a building drag lays on an empty cell in direction `dir`; kNoSprite when the tool
// has none that way, so that such a drag passes over every empty cell.
std::uint8_t straight_piece(const Tables& tables, TrackTool tool, int dir);

int chosen_build_height(const RuleOptions& rules, const DragRequest& req) noexcept;
bool monorail_any_platform_on(const RuleOptions& rules) noexcept;
bool flexible_tunnels_on(const RuleOptions& rules) noexcept;

namespace detail {
// The level of the tool's own track under the cursor (-1: none) and the piece last looked at.
std::pair<int, std::uint8_t> track_search(const Network& net, const DragRequest& req);
// The highest level L whose cell holds the tool's track one level up (L + 1); -1 when none.
std::pair<int, std::uint8_t> track_search_above(const Network& net, const DragRequest& req);
// The highest level with a track piece under the cursor: -1 when none or its kind is not above 0.
int top_track_level(const Network& net, int x, int ys, int view_level);
}  // namespace detail

}  // namespace vlk::sim::transport

#pragma once
// Demolition planning: the map's one demolish click turned into the one player command that
// removes what the click means. A click may hit a building, a reserved building site, a station,
// a bus stop, a piece of track or road, a slope or a goods pile; each is removed by a command of
// the tool that built it. The planner finds the object under the click, picks that command (for
// track: the first drag of the right tools that really takes the piece away), has it checked
// without effect by the caller's check function and returns the plan: what was found, the
// command, its checked result, the cells that go (for the ghost preview) and, for goods piles,
// where the pile would move and the command that deletes it instead.
//
// The planner changes nothing: it reads the network, the city and the game state, and only the
// check function (which must not change the game either) judges a command.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <vlk/sim/city/city.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/commands/execute.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/route.hpp>

namespace vlk::sim::cmd {

// What a click found.
enum class DemolishKind : std::uint8_t {
  none = 0,
  building = 1,
  station = 2,
  bus_stop = 3,
  track = 4,
  slope = 5,
  goods = 6,
};

// What the clicking tool may remove: everything (the demolish tool), or only the company's own
// buildings, stations and bus stops (the building, station and bus-stop tools in remove mode).
enum class DemolishScope : std::uint8_t { everything = 0, own_buildings = 1 };

// A whole object the track tools remove from a click on one of its pieces.
enum class RemovalObject : std::uint8_t { tunnel = 0, bridge = 1, ramp = 2 };

// The answer of a planning call. The default value is the empty plan: nothing found, no command.
struct DemolishPlan {
  DemolishKind kind = DemolishKind::none;
  std::optional<Command> command;               // the command that removes what was found
  Result result;                                // the check of `command`, or why there is none
  std::int32_t level = -1;                      // the level of what was found
  std::vector<transport::Cell> cells;           // the map cells the removal clears
  bool own = false;                             // an own building, station, bus stop or building site
  std::int32_t tool = -1;                       // the building tool of an own building; 3 a station, 8 a bus stop
  std::optional<transport::Cell> goods_target;  // where a goods pile would move
  std::optional<Command> goods_delete;          // the command that deletes the goods pile
  bool operator==(const DemolishPlan&) const = default;
};

// Answers what a command would return without changing the game (the simulation's `check`, or
// `validate` on a target). An empty function refuses every command with `unavailable`.
using CommandCheck = std::function<Result(const Command&)>;

// The map tools' numbers for the station and bus-stop tools, which a plan reports in `tool`.
inline constexpr std::int32_t kStationToolNumber = 3;
inline constexpr std::int32_t kBusStopToolNumber = 8;

// Plans the demolish click at map column `x`, screen row `ys`, seen at `view_level` (0..11 a
// level, which also reaches below the ground; above 11 the full view; negative: nothing). The
// city, which lives on `net`, may be null (no buildings, reservations or goods targets then).
DemolishPlan plan_demolish(const transport::Network& net, const city::City* city, const GameState& state,
                           std::int32_t x, std::int32_t ys, std::int32_t view_level, DemolishScope scope,
                           const CommandCheck& check);

// Plans the removal of a whole tunnel, bridge or ramp from a click on one of its pieces; the empty
// plan when the piece under the click does not belong to such an object.
DemolishPlan plan_object_removal(const transport::Network& net, const GameState& state, std::int32_t x, std::int32_t ys,
                                 std::int32_t view_level, RemovalObject object, const CommandCheck& check);

}  // namespace vlk::sim::cmd

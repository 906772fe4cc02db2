/*
 * Declares one `run` overload per command type, so the type of the first argument alone selects
 * the handler. All share one signature: the command, the `Target` it acts on and the `free` flag
 * go in, and a `Result` comes back.
 */
#pragma once
// The handlers of the land, building and goods commands.
#include <vlk/sim/commands/execute.hpp>

namespace vlk::sim::cmd {

Result run(const LandBuy& command, const Target& target, bool free);
Result run(const LandSell& command, const Target& target, bool free);
Result run(const BuildingPlace& command, const Target& target, bool free);
Result run(const BuildingRemove& command, const Target& target, bool free);
Result run(const BuildingReserve& command, const Target& target, bool free);
Result run(const BuildingReplace& command, const Target& target, bool free);
Result run(const BuildingDemolish& command, const Target& target, bool free);
Result run(const Demolish& command, const Target& target, bool free);
Result run(const DemolishGoods& command, const Target& target, bool free);

}  // namespace vlk::sim::cmd

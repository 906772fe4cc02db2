#pragma once
// The handlers of the track, slope, station and portal construction commands.
#include <vlk/sim/commands/execute.hpp>

namespace vlk::sim::cmd {

Result run(const TrackDrag& command, const Target& target, bool free);
Result run(const TrackSlope& command, const Target& target, bool free);
Result run(const StationTool& command, const Target& target, bool free);
Result run(const StationStage& command, const Target& target, bool free);
Result run(const StationRename& command, const Target& target, bool free);
Result run(const PortalBuild& command, const Target& target, bool free);

}  // namespace vlk::sim::cmd

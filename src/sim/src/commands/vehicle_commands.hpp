/*
 * Declares one run overload per command type, so the type of the command picks its handler. All
 * share one signature, but free only affects buying, selling, placing and removing; the other
 * handlers accept it and do not use it.
 */
#pragma once
// The handlers of the vehicle and timetable commands.
#include <vlk/sim/commands/execute.hpp>

namespace vlk::sim::cmd {

Result run(const VehicleBuy& command, const Target& target, bool free);
Result run(const VehicleSell& command, const Target& target, bool free);
Result run(const VehiclePlace& command, const Target& target, bool free);
Result run(const VehicleRemove& command, const Target& target, bool free);
Result run(const VehicleReverse& command, const Target& target, bool free);
Result run(const VehicleRename& command, const Target& target, bool free);
Result run(const ScheduleSet& command, const Target& target, bool free);
Result run(const ScheduleMonths& command, const Target& target, bool free);
Result run(const ScheduleStop& command, const Target& target, bool free);
Result run(const FreightStop& command, const Target& target, bool free);

}  // namespace vlk::sim::cmd

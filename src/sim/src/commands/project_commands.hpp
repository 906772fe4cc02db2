#pragma once
// The handlers of the super project commands.
#include <vlk/sim/commands/execute.hpp>

namespace vlk::sim::cmd {

Result run(const SuperProjectOpen& command, const Target& target, bool free);
Result run(const SuperProjectPick& command, const Target& target, bool free);
Result run(const SuperProjectStart& command, const Target& target, bool free);

}  // namespace vlk::sim::cmd

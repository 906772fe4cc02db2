#pragma once
// The handlers of the game controls (speed, pause, fast forward, view level), the renames of the
// city and the company, and the rule change of a running game. None of them costs money; all
// ignore `free`.
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/commands/execute.hpp>

namespace vlk::sim::cmd::detail {

Result set_speed(const SetSpeed& c, const Target& target, bool free);
Result set_pause(const SetPause& c, const Target& target, bool free);
Result set_fast_forward(const SetFastForward& c, const Target& target, bool free);
Result set_view_level(const SetViewLevel& c, const Target& target, bool free);
Result set_name(const SetName& c, const Target& target, bool free);
Result set_rule(const SetRule& c, const Target& target, bool free);

}  // namespace vlk::sim::cmd::detail

#pragma once
// The editor's super projects: where a project's line may start, how long it would get, and the
// executors that set a project (rebuilding its line with the simulation's own project code, so the
// map ends up as the game would have built it) and clear one (taking its line up again).
#include <cstdint>

#include <vlk/editor/result.hpp>
#include <vlk/editor/super_project_commands.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport/network.hpp>

namespace vlk::editor {

// The length a project's line would get from a start cell, and whether a cell stops it short of
// the map's edge.
struct ProjectLine {
  std::int32_t cells = 0;
  bool blocked = false;
  bool operator==(const ProjectLine&) const = default;
};

// Flag 0 or 1 and a valid pick point six rows above (x, y): row 6 with any x, or rows 7..126 on
// column 127 (flag 0) or column 0 (flag 1).
bool allowed_project_start(int flag, int x, int y) noexcept;
// The line of a project started at (x, y), built to its end on a copy of the network; nothing
// (0, not blocked) for a project, flag or start that is not valid or a site without a level.
ProjectLine project_line_cells(const sim::transport::Network& net, int project, int flag, int x, int y);

namespace detail {

// Every check runs before the first change; a refusal (logged as a warning) changes nothing.
Result run_super_project(const SetSuperProject& command, sim::transport::Network& net, sim::GameState& state);
Result run_super_project(const ClearSuperProject& command, sim::transport::Network& net, sim::GameState& state);

}  // namespace detail

}  // namespace vlk::editor

#pragma once
// Questions other parts of the model ask about the two super-project lines without building
// anything: how a cell's terrain counts for a line, whether a cell blocks a line, whether a rail
// piece belongs to a project line and must stay, and where a line's pillars stand.
#include <cstdint>

#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport/network.hpp>

namespace vlk::sim::transport {

// The occupancy byte of a cell sprite (the program file's table at DGROUP 7218 + sprite).
std::uint8_t occupancy_byte(const Tables& tables, std::uint8_t sprite) noexcept;

// The terrain class of a cell for a line, from the occupancy of its sprite at ground level:
// 4 hard, 3 and 2 water-like, 1 open, 0 rough, -1 not passable (and outside the map).
int project_terrain_class(const Network& net, int x, int y);
// Whether a cell holds something at the level a line cannot pass; outside the map nothing blocks.
bool project_blocked(const Network& net, int x, int y, int level);
bool step_cell_free(const Network& net, int x, int y, int level);

// The track piece one level under level 0, as the DOS game reads it: the byte just before the
// cell's entry in the track catalogue (the level-11 byte of the previous entry); 0xFF for entry 0
// or a cell outside the map.
std::uint8_t piece_aliased(const Network& net, int x, int y) noexcept;

// Whether the rail piece at the cell belongs to a super-project line and must not be changed.
bool project_line_guard(const Network& net, const GameState& state, int x, int y, int level);

// Whether the cell holds a line pillar: piece 0x37 at level 3 up to a guideway piece 0x64/0x65.
bool project_pillar(const Network& net, int x, int y);
// Takes a pillar away and leaves its guideway piece in the unsupported form; false when there is none.
bool remove_project_pillar(Network& net, int x, int y);

}  // namespace vlk::sim::transport

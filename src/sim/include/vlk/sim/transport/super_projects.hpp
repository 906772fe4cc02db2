#pragma once
// The two super projects: project 0 (high-speed rail) and project 1 (maglev), each a straight
// elevated line across the map that the player places once. The player picks a point on the map's
// edge and a direction flag (1: the line runs in direction 5, 0: in direction 3); the line starts
// six rows below the pick point at the guideway level the terrain allows (3 or 4), is priced from
// a survey of the cells it crosses and, once accepted and paid, is built one cell per working day
// until it reaches the far edge. Then it gets portal pieces at both ends and its own train in
// vehicle slot 50 or 51. The records live in `GameState::super_projects`; a project index above 1
// is a programming error (the record access throws std::out_of_range), so callers check it.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <vlk/sim/currency.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/prices.hpp>
#include <vlk/sim/transport/route.hpp>
#include <vlk/sim/transport/trackwork.hpp>

namespace vlk::sim::transport {

// Terrain weight of a surveyed cell by its terrain class 0..4.
inline constexpr std::array<int, 5> kTerrainWeight{5, 1, 6, 2, 2};

// Track pieces of the lines.
inline constexpr std::uint8_t kProjectRailFlat = 0x41;   // + 2 for flag 0
inline constexpr std::uint8_t kProjectRailHigh = 0x45;   // where the terrain rises above the rail; + 2 for flag 0
inline constexpr std::uint8_t kProjectGuideway = 0x64;   // + 1 for flag 0, + 2 without a pillar under it
inline constexpr std::uint8_t kProjectHeadPiece = 0x1C;  // on the rail level above a guideway
inline constexpr std::uint8_t kProjectPillar = 0x37;
inline constexpr std::uint8_t kProjectPortal = 0x08;

// Results of a build step.
inline constexpr int kStepBuilt = 0;
inline constexpr int kStepEdge = 1;
inline constexpr int kStepBlocked = -1;

struct ProjectSurvey {
  std::int32_t n = 0;
  std::int32_t land = 0;
  std::int32_t terrain = 0;
  bool operator==(const ProjectSurvey&) const = default;
};

enum class AcceptStep : std::uint8_t { ignored = 0, duplicate = 1, afford = 2 };

struct AcceptPlan {
  AcceptStep step = AcceptStep::ignored;
  std::int32_t total = 0;
  bool operator==(const AcceptPlan&) const = default;
};

struct PickResult {
  bool handled = false;
  bool accepted = false;
  Message message;
  bool operator==(const PickResult&) const = default;
};

struct ReplayResult {
  int built = 0;
  bool edge = false;
  bool blocked = false;
  bool operator==(const ReplayResult&) const = default;
};

struct PreviewCell {
  int x = 0;
  int y = 0;
  bool blocked_l = false;
  bool blocked_l1 = false;
  bool stall = false;
  bool operator==(const PreviewCell&) const = default;
};

struct PickPreview {
  int level = -1;
  int cell_level = 3;
  Cell start;
  std::vector<PreviewCell> cells;
  ProjectSurvey survey;
  ProjectCost cost;
  bool operator==(const PickPreview&) const = default;
};

// A line in the picking window's reduced coordinates (0..254 across, 0..120 down).
struct ReducedLine {
  int sx = 0;
  int sy = 0;
  int ex = 0;
  int ey = 0;
  bool operator==(const ReducedLine&) const = default;
};

// The direction a line runs in (5 for flag 1, 3 for flag 0) and the one it looks back in.
int project_direction(int flag) noexcept;
int project_back_direction(int flag) noexcept;

// ---- geometry ----
// A pick point on row 0 (x 0..127), or on rows 1..120 of the edge column (0 for flag 1, 127 for
// flag 0).
bool valid_pick_point(int flag, int px, int py) noexcept;
// The pick point of the line through a map cell (rows 6..126): walking back along the line,
// reaching row 6 gives (x, 0) and reaching the edge column gives (x, y - 6); none otherwise.
std::optional<Cell> pick_through_cell(const Tables& tables, int flag, int x, int y);
std::optional<ReducedLine> reduced_line(int flag, int u, int w) noexcept;
std::optional<Cell> reduced_pick(int flag, int u, int w) noexcept;
// The cells of the line from (px, py + 6) while they lie inside the map (at most 129).
std::vector<Cell> project_cells(const Tables& tables, int flag, int px, int py);

// ---- level, survey and cost ----
bool project_line_free(const Network& net, int dir, int sx, int sy, int level);
// The guideway level (3 or 4) of a line from its first cell (sx, sy), or -1 when it cannot be built.
int project_level(const Network& net, int flag, int sx, int sy);
ProjectSurvey project_survey(const Network& net, int flag, int px, int py);
std::int32_t project_multiplier(int project, Currency currency);
ProjectCost project_cost(int project, const ProjectSurvey& survey, bool wide, Currency currency);
// A cost line of a record: unsigned 16 bits when `wide`, else signed.
std::int32_t project_line_value(std::int16_t line, bool wide) noexcept;
std::int32_t project_total(int project, const SuperProject& record, bool wide, Currency currency);

// ---- picking and accepting ----
// Stores a new direction flag while the project is not started (true); false afterwards.
bool project_set_direction(GameState& state, int project, int flag);
// Plans the line from pick point (px, py) with the record's flag; the level is judged on
// `level_net` when given (a copy with bought buildings cleared), else on `net`.
PickResult project_pick(const Network& net, GameState& state, int project, int px, int py,
                        const Network* level_net = nullptr);
AcceptPlan project_accept_plan(const GameState& state, int project, bool wide, Currency currency);
// What accepting charges: with `wide` or a bought-out line the total plus the buy-out (none when
// either is negative, at most 2147483647), otherwise the total.
std::optional<std::int32_t> project_charge(std::int32_t total, bool wide, bool bought, std::int64_t buy_out) noexcept;

// ---- building ----
// Builds the next cell from head (hx, hy) at guideway level `level` and moves the head:
// kStepBuilt, kStepEdge (the head stays) or kStepBlocked (only the rail behind the head is laid).
int project_build_step(Network& net, int project, int flag, int& hx, int& hy, int level);
// The daily construction of the current sub-tick: the index of a project finished now, else -1.
int project_tick(Network& net, GameState& state);
// The end pieces of a finished line and its train in the project's vehicle slot.
void project_complete(Network& net, int project, const SuperProject& record);
// Rebuilds a line from its first cell for up to `cells` cells (a negative count: to the end, at
// most 257); the head is stored in the record.
ReplayResult project_replay(Network& net, SuperProject& record, int project, int cells);
// Builds the whole line into `net` (meant for a copy shown as a preview), leaving cells that are
// in the way as they are; `blocked` in the result tells whether any was kept.
ReplayResult project_finished_line(Network& net, int project, int flag, int px, int py, int level,
                                   const Ships* ships);

// ---- preview ----
PickPreview project_preview(const Network& net, int project, int flag, int px, int py);

}  // namespace vlk::sim::transport

/*
 * Plans, prices and builds the two super projects, each a straight train line from a pick point to
 * the edge of the map. project_pick stores the start, level and cost lines in the project's
 * record, and project_accept_plan totals them. While the record is in state 1, project_tick
 * extends the line by one cell per working day; at the edge the state becomes 2 and
 * project_complete adds portals and a train. Picking is possible in state 0 alone. The daily step,
 * the replay and the finished picture share build_step, so a change there reaches all three.
 */
#include <vlk/sim/transport/super_projects.hpp>

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <utility>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/city/ships.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/transport/project_lines.hpp>

namespace vlk::sim::transport {
namespace {

constexpr int kMaxWalk = 128;
// The start cell plus kMaxWalk steps. kMaxSteps below is a stop for the building loops, which
// normally end at the map edge.
constexpr int kPreviewCells = 129;
constexpr int kMaxSteps = 257;
// Pick points count their rows from 0 and the map row is 6 more: the largest py, 120, is row 126,
// which is kLastRow.
constexpr int kStartRowOffset = 6;
constexpr int kLastRow = 126;
// The weekdays without construction, and the moment of each project's daily step.
constexpr std::uint16_t kRestDayFirst = 5;
// Indexed by project. The two moments differ, so a tick matches at most one project, and
// project_tick relies on that when it returns early.
constexpr std::array<std::uint16_t, 2> kWorkHour{16, 15};
constexpr std::array<std::uint16_t, 2> kWorkSubTick{55, 21};
constexpr Message kUnsuitable{22, 57};

// Some callers ignore the result and use the call just for its exception on a project outside
// 0..1.
std::size_t project_index(int project) {
  if (project < 0 || project > 1) throw std::out_of_range(fmt::format("super project index {} outside 0..1", project));
  return static_cast<std::size_t>(project);
}

std::int16_t i16(int v) noexcept { return static_cast<std::int16_t>(v); }
// Keeps the low 16 bits and reads them as signed: 70000 becomes 4464 and 40000 becomes -25536.
std::int16_t w16(std::int64_t v) noexcept {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(v) & 0xFFFFu));
}

Currency rule_currency(const Network& net) noexcept { return currency_rules(net.rules.params.currency).id; }

// Flag 1 means direction 5; any other value, 0 included, means direction 3.
bool five(int flag) noexcept { return flag == 1; }

// One cell of construction. `through` builds whatever stands in the way (the preview picture);
// `lanes` (one flag per map cell) keeps pillars out of the ships' lanes.
int build_step(Network& net, int project, int flag, int& hx, int& hy, int level, bool through,
               const std::vector<bool>* lanes) {
  MapLayers& map = net.map;
  // The line takes two levels, the guideway at `level` and the rail above it. Corner heights are
  // compared at 4 units a level: with level 3 the rail is at level 4, and a cell with a corner
  // above 16 gets the high rail piece.
  const int rail = level + 1;
  // Replaces the head piece that the previous step left on this cell with plain rail. It comes
  // before the edge test, so the step that meets the edge still finishes the cell behind.
  const Cell behind = neighbour(net.tables, hx, hy, project_back_direction(flag));
  if (MapLayers::inside(behind.x, behind.y)) {
    const int base = map.max_corner(behind.x, behind.y) > 4 * rail ? kProjectRailHigh : kProjectRailFlat;
    map.set_track_sprite(behind.x, behind.y, rail, static_cast<std::uint8_t>(base + (five(flag) ? 0 : 2)));
  }
  const Cell next = neighbour(net.tables, hx, hy, project_direction(flag));
  if (!MapLayers::inside(next.x, next.y)) return kStepEdge;
  // A blocked step does not move the head, so the next call tries the same cell again. The head's
  // own cell is tested as well, because something may have come to stand there since the last
  // step.
  if (!through && (!step_cell_free(net, hx, hy, level) || !step_cell_free(net, next.x, next.y, level)))
    return kStepBlocked;
  // Where the ground rises above the rail, neither guideway nor head piece is drawn.
  if (MapLayers::inside(hx, hy) && 4 * rail >= map.max_corner(hx, hy)) {
    // The guideway piece depends on whether a pillar stands under it. That pillar was set one step
    // earlier, when this cell was still the next one, so a pillar left out for a ship lane also
    // changes the guideway.
    const int top = kProjectGuideway + (five(flag) ? 0 : 1) +
                    (map.track_sprite(hx, hy, level - 1) != kProjectPillar ? 2 : 0);
    map.set_track_sprite(hx, hy, level, static_cast<std::uint8_t>(top));
    map.set_track_sprite(hx, hy, rail, kProjectHeadPiece);
  }
  if (project_terrain_class(net, next.x, next.y) <= 1 && next.y % 2 == 0) {
    // The flags are indexed without a size check, so an empty vector has to arrive as nullptr.
    if (lanes != nullptr && (*lanes)[MapLayers::index(next.x, next.y)]) {
      VLK_LOG_DEBUG("transport", "super project {}: no pillar at ({}, {}), a ship lane (Modern)", project, next.x,
                    next.y);
    } else {
      detail::supports(net, detail::Builder::project, kProjectPillar, next.x, next.y, level, false, net.drag_cells);
    }
  }
  VLK_LOG_TRACE("transport", "super project {} step: H ({}, {}) -> ({}, {}) L {}", project, hx, hy, next.x, next.y,
                level);
  hx = next.x;
  hy = next.y;
  return kStepBuilt;
}

// The ships' lanes when the game runs in modern construction and any lane exists; else empty.
std::vector<bool> lanes_for(const Network& net, const Ships& ships) {
  if (!net.rules.modern_construction) return {};
  std::vector<bool> lanes = city::ship_lanes(net, ships);
  // Callers turn the empty result into nullptr, and build_step then skips the lane test.
  if (std::find(lanes.begin(), lanes.end(), true) == lanes.end()) return {};
  return lanes;
}

std::vector<PreviewCell> preview_cells(const Network& net, int flag, Cell start, int level) {
  std::vector<PreviewCell> cells;
  Cell c = start;
  for (int i = 0; i < kPreviewCells && MapLayers::inside(c.x, c.y); ++i) {
    const int cls = project_terrain_class(net, c.x, c.y);
    PreviewCell p{c.x, c.y, project_blocked(net, c.x, c.y, level) || cls == 4, project_blocked(net, c.x, c.y, level + 1),
                  false};
    const bool ma = net.map.ma[MapLayers::index(c.x, c.y)] != 0;
    if (i == 0) {
      // On terrain class 1 or 2 the start cell may be occupied at `level`, the same exception
      // project_line_free makes. Such a cell is shown as a stall, not as blocked.
      const bool open_ground = cls == 1 || cls == 2;
      p.stall = (open_ground && p.blocked_l) || ma;
      if (open_ground) p.blocked_l = false;
    } else {
      p.stall = ma && !p.blocked_l && !p.blocked_l1;
    }
    cells.push_back(p);
    c = neighbour(net.tables, c.x, c.y, project_direction(flag));
  }
  return cells;
}

std::size_t first_blocked(const std::vector<PreviewCell>& cells) {
  const auto it = std::find_if(cells.begin(), cells.end(), [](const PreviewCell& p) { return p.blocked_l || p.blocked_l1; });
  // A line with no blocked cell gets the largest size_t, so it compares as longer than one that is
  // blocked somewhere.
  return it == cells.end() ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(it - cells.begin());
}

}  // namespace

int project_direction(int flag) noexcept { return five(flag) ? 5 : 3; }
int project_back_direction(int flag) noexcept { return five(flag) ? 1 : 7; }

// ---- geometry ----

bool valid_pick_point(int flag, int px, int py) noexcept {
  // A line starts on the top edge at any column or on the side it comes in from, the first column
  // for direction 5 and the last for direction 3. The corner belongs to the top edge, with py = 0.
  if (py == 0) return px >= 0 && px < MapLayers::kSide;
  return py >= 1 && py <= 120 && px == (five(flag) ? 0 : MapLayers::kSide - 1);
}

// Finds the pick point whose line runs through a given cell by walking back to row 6 or to the
// entry column. Row 6 is tested first, so a cell on both yields py = 0, as valid_pick_point
// expects. Reaching the entry column in row 50 yields py = 44.
std::optional<Cell> pick_through_cell(const Tables& tables, int flag, int x, int y) {
  if (!MapLayers::inside(x, y) || y < kStartRowOffset || y > kLastRow) return std::nullopt;
  const int edge = five(flag) ? 0 : MapLayers::kSide - 1;
  Cell c{x, y};
  for (int i = 0;; ++i) {
    if (c.y == kStartRowOffset) return Cell{c.x, 0};
    if (c.x == edge) return Cell{c.x, c.y - kStartRowOffset};
    if (i == kMaxWalk) return std::nullopt;
    c = neighbour(tables, c.x, c.y, project_back_direction(flag));
    if (!MapLayers::inside(c.x, c.y) || c.y < kStartRowOffset || c.y > kLastRow) return std::nullopt;
  }
}

std::optional<ReducedLine> reduced_line(int flag, int u, int w) noexcept {
  if (u < 0 || u > 254 || w < 0 || w > 120) return std::nullopt;
  // Direction 3 is worked out as the mirror image of direction 5, so below u and w grow together
  // one for one. The ends are mirrored back afterwards.
  const bool mirror = !five(flag);
  if (mirror) u = 254 - u;
  ReducedLine line;
  // u = 100, w = 20 goes back to (80, 0) and on to (200, 120). With u = 200 the side is nearer
  // than the bottom, 54 against 100, so that line runs from (180, 0) to (254, 74).
  if (w < u) {
    line = ReducedLine{u - w, 0, u - w + 120, 120};
    if (254 - u < 120 - w) line = ReducedLine{u - w, 0, 254, w - u + 254};
  } else {
    // Here the line starts on the side: u = 10, w = 50 runs from (0, 40) to (80, 120).
    line = ReducedLine{0, w - u, u - w + 120, 120};
  }
  if (mirror) {
    line.sx = 254 - line.sx;
    line.ex = 254 - line.ex;
  }
  return line;
}

std::optional<Cell> reduced_pick(int flag, int u, int w) noexcept {
  const std::optional<ReducedLine> line = reduced_line(flag, u, w);
  if (!line) return std::nullopt;
  // Two units of u make one map column, so sx = 80 is column 40, while rows are not scaled.
  return Cell{line->sx / 2, line->sy};
}

std::vector<Cell> project_cells(const Tables& tables, int flag, int px, int py) {
  std::vector<Cell> cells;
  Cell c{px, py + kStartRowOffset};
  for (int i = 0; i < kPreviewCells && MapLayers::inside(c.x, c.y); ++i) {
    cells.push_back(c);
    c = neighbour(tables, c.x, c.y, project_direction(flag));
  }
  return cells;
}

// ---- level, survey and cost ----

bool project_line_free(const Network& net, int dir, int sx, int sy, int level) {
  // A blocked start cell is accepted on terrain class 1 or 2. From the second cell on, an obstacle
  // or terrain class 4 rules the line out.
  const int first = project_terrain_class(net, sx, sy);
  if (project_blocked(net, sx, sy, level) && first != 1 && first != 2) return false;
  Cell c{sx, sy};
  for (int i = 0; i < kMaxWalk; ++i) {
    c = neighbour(net.tables, c.x, c.y, dir);
    if (!MapLayers::inside(c.x, c.y)) break;
    if (project_blocked(net, c.x, c.y, level) || project_terrain_class(net, c.x, c.y) == 4) return false;
  }
  return true;
}

// The line fills its level and the one above, so level 4 has to be free in either case. Level 3 is
// preferred when it is free too; otherwise level 4 is taken if 5 is free, and failing that the
// result is -1.
int project_level(const Network& net, int flag, int sx, int sy) {
  const int dir = project_direction(flag);
  if (!project_line_free(net, dir, sx, sy, 4)) return -1;
  if (project_line_free(net, dir, sx, sy, 3)) return 3;
  if (project_line_free(net, dir, sx, sy, 5)) return 4;
  return -1;
}

// Counts from the first step onwards, so the starting position itself adds nothing, and stops
// before the last map row. n is the number of cells, which land and terrain sum over.
ProjectSurvey project_survey(const Network& net, int flag, int px, int py) {
  ProjectSurvey survey;
  Cell c{px, py};
  for (int i = 0; i < kMaxWalk; ++i) {
    c = neighbour(net.tables, c.x, c.y, project_direction(flag));
    if (!MapLayers::inside(c.x, c.y) || c.y >= MapLayers::kSide - 1) break;
    ++survey.n;
    survey.land += land_class_price(net, c.x, c.y);
    const int cls = project_terrain_class(net, c.x, c.y);
    // The test keeps the index inside the weight table; a cell of another class still counts in n
    // and land.
    if (cls >= 0 && cls <= 4) survey.terrain += kTerrainWeight[static_cast<std::size_t>(cls)];
  }
  return survey;
}

std::int32_t project_multiplier(int project, Currency currency) {
  return currency_rules(currency).project_multiplier[project_index(project)];
}

// Land and terrain are handed over as 16-bit patterns whether or not `wide` is set, so a land sum
// of 40000 arrives as -25536.
ProjectCost project_cost(int project, const ProjectSurvey& survey, bool wide, Currency currency) {
  project_index(project);
  return super_project_cost(project, survey.n, w16(survey.land), w16(survey.terrain), wide, currency);
}

// The record holds its lines in 16 bits. Wide reads the bits as unsigned, so a stored -25536
// counts as 40000; otherwise it stays negative.
std::int32_t project_line_value(std::int16_t line, bool wide) noexcept {
  return wide ? static_cast<std::int32_t>(static_cast<std::uint16_t>(line)) : line;
}

std::int32_t project_total(int project, const SuperProject& record, bool wide, Currency currency) {
  const std::int64_t multiplier = project_multiplier(project, currency);
  std::int64_t sum = 0;
  for (const std::int16_t line : record.lines) sum += project_line_value(line, wide);
  // Without `wide` the sum wraps to 16 bits before the multiplication and the product wraps at 32.
  // Two lines of 20000 then give -25536 times the multiplier, while wide gives 40000 times it and
  // saturates.
  if (!wide) sum = w16(sum);
  return wide ? economy::sat32(sum * multiplier) : economy::wrap32(sum * multiplier);
}

// ---- picking and accepting ----

bool project_set_direction(GameState& state, int project, int flag) {
  SuperProject& record = state.super_projects.at(project_index(project));
  // Once a project has left state 0 its direction is fixed, because later steps continue from the
  // stored head in that direction.
  if (record.state != 0) return false;
  record.flag = i16(flag);
  return true;
}

// level_net, when given, replaces net for the choice of level alone; survey and cost still come
// from net. The point itself is not checked here, so the caller has to pass one that
// valid_pick_point accepts.
PickResult project_pick(const Network& net, GameState& state, int project, int px, int py, const Network* level_net) {
  SuperProject& record = state.super_projects.at(project_index(project));
  if (record.state != 0) return PickResult{};
  // Project 1 takes the new point before its level is known and so keeps it even when the pick is
  // unsuitable. Project 0 holds on to its earlier point in that case.
  if (project == 1) {
    record.px = i16(px);
    record.py = i16(py);
  }
  const int level = project_level(level_net != nullptr ? *level_net : net, record.flag, px, py + kStartRowOffset);
  if (level < 0) {
    record.level = -1;
    VLK_LOG_DEBUG("sim", "super project {} pick P ({}, {}) flag {}: unsuitable", project, px, py, record.flag);
    return PickResult{true, false, kUnsuitable};
  }
  record.level = i16(level);
  record.px = i16(px);
  record.py = i16(py);
  // The head begins on the start cell and is stored as a map row, whereas py stays a pick row.
  record.hx = i16(px);
  record.hy = i16(py + kStartRowOffset);
  const ProjectSurvey survey = project_survey(net, record.flag, px, py);
  const bool wide = net.rules.fix.super_project_cost;
  const ProjectCost cost = super_project_cost(project, survey.n, w16(survey.land), w16(survey.terrain), wide,
                                              rule_currency(net));
  // project_total works from these stored lines, so accepting the project needs no new survey.
  record.lines = cost.lines;
  VLK_LOG_DEBUG("sim", "super project {} pick P ({}, {}) flag {}: L {} survey n {} land {} T {} total {} (wide {})",
                project, px, py, record.flag, level, survey.n, survey.land, survey.terrain, cost.total, wide);
  return PickResult{true, true, Message{}};
}

AcceptPlan project_accept_plan(const GameState& state, int project, bool wide, Currency currency) {
  const SuperProject& record = state.super_projects.at(project_index(project));
  if (record.state != 0) return AcceptPlan{};
  const SuperProject& other = state.super_projects.at(1 - project_index(project));
  const std::int32_t total = project_total(project, record, wide, currency);
  // The same direction and pick point mean the same row of cells, so the two lines would coincide.
  // The levels are not compared.
  const bool same = other.flag == record.flag && other.px == record.px && other.py == record.py;
  return AcceptPlan{same ? AcceptStep::duplicate : AcceptStep::afford, total};
}

std::optional<std::int32_t> project_charge(std::int32_t total, bool wide, bool bought, std::int64_t buy_out) noexcept {
  // With neither `wide` nor `bought` the total is returned untouched, even a negative one. In the
  // other cases a negative total or buy-out yields no charge at all.
  if (!wide && !bought) return total;
  if (total < 0 || buy_out < 0) return std::nullopt;
  // The buy-out is capped before the addition so that the 64-bit sum cannot overflow, and the sum
  // is capped again to fit the result: 2000000000 + 500000000 becomes 2147483647.
  const std::int64_t sum = std::int64_t{total} + std::min<std::int64_t>(buy_out, std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
}

// ---- building ----

int project_build_step(Network& net, int project, int flag, int& hx, int& hy, int level) {
  project_index(project);
  return build_step(net, project, flag, hx, hy, level, false, nullptr);
}

// Returns the project that reached the map edge in this tick, or -1. A blocked step also returns
// -1 and leaves the state at 1, so the same cell is tried again at the project's next working
// moment.
int project_tick(Network& net, GameState& state) {
  if (state.weekday >= kRestDayFirst) return -1;
  for (std::size_t p = 0; p < 2; ++p) {
    if (state.hour != kWorkHour[p] || state.sub_tick != kWorkSubTick[p]) continue;
    SuperProject& record = state.super_projects[p];
    if (record.state != 1) return -1;
    const int project = static_cast<int>(p);
    const std::vector<bool> lanes = lanes_for(net, state.ships);
    // build_step moves the head through int references, so the 16-bit fields are copied out and
    // back. The write-back has to come before project_complete, which reads the head from the
    // record.
    int hx = record.hx;
    int hy = record.hy;
    const int result = build_step(net, project, record.flag, hx, hy, record.level, false, lanes.empty() ? nullptr : &lanes);
    record.hx = i16(hx);
    record.hy = i16(hy);
    if (result != kStepEdge) return -1;
    record.state = 2;
    project_complete(net, project, record);
    return project;
  }
  return -1;
}

// Expects hx and hy to be the cell where building met the edge. The portals replace whatever rail
// piece is at the two ends, so this belongs after the last build step.
void project_complete(Network& net, int project, const SuperProject& record) {
  const std::size_t p = project_index(project);
  const int rail = record.level + 1;
  for (const Cell c : {Cell{record.px, record.py + kStartRowOffset}, Cell{record.hx, record.hy}})
    if (MapLayers::inside(c.x, c.y)) net.map.set_track_sprite(c.x, c.y, rail, kProjectPortal);
  Vehicle train;
  train.flags = Vehicle::kOnMap;
  train.model = kProjectModel[p];
  // The whole train starts on the head's cell at rail level, facing the direction of building. It
  // overwrites what the project's fixed vehicle slot held before.
  for (Car& car : train.cars)
    car = Car{static_cast<std::uint8_t>(record.hx), static_cast<std::uint8_t>(record.hy), static_cast<std::uint8_t>(rail)};
  train.dirs.fill(static_cast<std::uint8_t>(project_direction(record.flag)));
  train.cars_n = static_cast<std::uint8_t>(kCarsMax);
  net.vehicles[kProjectSlot[p]] = train;
  VLK_LOG_INFO("transport", "super project {} finished: S ({}, {}) -> H ({}, {}) L {}; train model {} in slot {}",
               project, record.px, record.py + kStartRowOffset, record.hx, record.hy, record.level, kProjectModel[p],
               kProjectSlot[p]);
}

// Builds again from the start cell, whatever head the record holds. A negative `cells` runs until
// the edge or an obstacle, 0 just puts the head back at the start, and 5 builds at most five
// cells. The step that meets the edge is not counted, the state is left alone, and no portals or
// train are added.
ReplayResult project_replay(Network& net, SuperProject& record, int project, int cells) {
  project_index(project);
  int hx = record.px;
  int hy = record.py + kStartRowOffset;
  ReplayResult out;
  if (cells != 0) {
    while (out.built < kMaxSteps && (cells < 0 || out.built < cells)) {
      const int result = build_step(net, project, record.flag, hx, hy, record.level, false, nullptr);
      if (result == kStepEdge) {
        out.edge = true;
        break;
      }
      if (result == kStepBlocked) {
        out.blocked = true;
        break;
      }
      ++out.built;
    }
  }
  record.hx = i16(hx);
  record.hy = i16(hy);
  return out;
}

ReplayResult project_finished_line(Network& net, int project, int flag, int px, int py, int level,
                                   const Ships* ships) {
  project_index(project);
  // Cells already taken keep what stands on them.
  std::vector<std::pair<Cell, std::array<std::uint8_t, MapLayers::kDrLevels>>> kept;
  // Collected before building, because the new line would itself make its cells count as taken.
  for (const Cell c : project_cells(net.tables, flag, px, py)) {
    if (step_cell_free(net, c.x, c.y, level)) continue;
    std::array<std::uint8_t, MapLayers::kDrLevels> pieces{};
    for (std::size_t l = 0; l < pieces.size(); ++l) pieces[l] = net.map.track_sprite(c.x, c.y, static_cast<int>(l));
    kept.emplace_back(c, pieces);
  }
  const std::vector<bool> lanes = ships != nullptr ? lanes_for(net, *ships) : std::vector<bool>{};
  int hx = px;
  int hy = py + kStartRowOffset;
  ReplayResult out;
  while (out.built < kMaxSteps) {
    // With `through` set a step is either built or meets the edge, so there is no blocked case to
    // handle.
    if (build_step(net, project, flag, hx, hy, level, true, lanes.empty() ? nullptr : &lanes) == kStepEdge) {
      out.edge = true;
      break;
    }
    ++out.built;
  }
  if (out.edge) {
    // A temporary record carries both ends to project_complete, so the game's own records are not
    // involved.
    SuperProject record;
    record.state = 1;
    record.flag = i16(flag);
    record.level = i16(level);
    record.px = i16(px);
    record.py = i16(py);
    record.hx = i16(hx);
    record.hy = i16(hy);
    project_complete(net, project, record);
  }
  // Comes after the portals, so that on a taken cell the old pieces win over a portal as well as
  // over the line. Levels that did not change are not written again.
  for (const auto& [c, pieces] : kept) {
    for (std::size_t l = 0; l < pieces.size(); ++l) {
      const int level_l = static_cast<int>(l);
      if (net.map.track_sprite(c.x, c.y, level_l) != pieces[l]) net.map.set_track_sprite(c.x, c.y, level_l, pieces[l]);
    }
  }
  out.blocked = !kept.empty();
  VLK_LOG_TRACE("transport", "super project {} finished line: S ({}, {}) -> H ({}, {}) L {}, {} cells, {} kept as they are",
                project, px, py + kStartRowOffset, hx, hy, level, out.built, kept.size());
  return out;
}

// ---- preview ----

PickPreview project_preview(const Network& net, int project, int flag, int px, int py) {
  project_index(project);
  PickPreview preview;
  preview.start = Cell{px, py + kStartRowOffset};
  preview.level = project_level(net, flag, preview.start.x, preview.start.y);
  if (preview.level >= 0) {
    preview.cell_level = preview.level;
    preview.cells = preview_cells(net, flag, preview.start, preview.level);
  } else {
    // With no suitable level, the picture shows the one whose line gets further before its first
    // blocked cell: index 40 at level 3 against 55 at level 4 shows level 4, and a tie shows 3.
    // preview.level stays at -1, so the point can still be told apart as unsuitable.
    std::vector<PreviewCell> at3 = preview_cells(net, flag, preview.start, 3);
    std::vector<PreviewCell> at4 = preview_cells(net, flag, preview.start, 4);
    const bool four = first_blocked(at4) > first_blocked(at3);
    preview.cell_level = four ? 4 : 3;
    preview.cells = std::move(four ? at4 : at3);
  }
  // Survey and cost are filled in for an unsuitable point as well.
  preview.survey = project_survey(net, flag, px, py);
  preview.cost = project_cost(project, preview.survey, net.rules.fix.super_project_cost, rule_currency(net));
  return preview;
}

}  // namespace vlk::sim::transport

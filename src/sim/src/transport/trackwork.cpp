/*
 * Supplies the drag code with its piece arithmetic, its cell queries and its checked writes to the
 * track layer. A piece maps to a row of three directions through set_index, connected drops the
 * sides that meet nothing, and lookup_set with piece_of_set leads from an edited set back to a
 * piece. write_piece runs its checks, then places or clears the supports below, adjusts the cell
 * sprites and last sets the track. Junction records live in two packed tables, one for road and
 * one for rail, which must stay free of gaps.
 */
#include <vlk/sim/transport/trackwork.hpp>

#include <algorithm>

#include <vlk/core/log.hpp>
#include <vlk/sim/transport/prices.hpp>
#include <vlk/sim/transport/project_lines.hpp>
#include <vlk/sim/transport/route.hpp>

#include "table_reads.hpp"

namespace vlk::sim::transport {
namespace {

constexpr unsigned kDirectionSets = 19278;  // rows of three signed bytes
constexpr int kRailRows = 32;               // rows 0..31: rail and monorail pieces
constexpr int kRoadRowFirst = 32;           // rows 32..38: road pieces
constexpr int kRoadRowLast = 38;

// Slots without a direction hold -1. A negative row, which set_index gives for a piece below the
// tool's range, yields no directions at all.
DirList direction_row(const Tables& tables, int row) {
  DirList dirs = kNoDirections;
  if (row < 0) return dirs;
  for (unsigned i = 0; i < 3; ++i)
    dirs[i] = detail::ds_i8(tables, kDirectionSets + 3 * static_cast<unsigned>(row) + i, detail::ReadKind::track_piece);
  return dirs;
}

bool slope_piece(int piece) noexcept { return piece >= 0x70 && piece <= 0x77; }

// The cell-sprite changes that go with writing or erasing a track piece at levels 0..2.
void update_cell_sprites(MapLayers& map, int x, int y, int level, std::uint8_t old_piece, std::uint8_t piece) {
  if (level < 0 || level > 2) return;
  const bool erase = piece == kEraseTrack;
  const std::uint8_t here = map.cell_sprite(x, y, level);
  // A slope also takes up the level above, so the sprite there is emptied, and erasing the slope
  // fills it again with 54, or with 0 when that is level 3.
  if (!erase && slope_piece(piece)) {
    map.set_cell_sprite(x, y, level + 1, kNoSprite);
    if (here != kNoSprite && here != 179) map.set_cell_sprite(x, y, level, 1);
    return;
  }
  if (erase && slope_piece(old_piece)) {
    map.set_cell_sprite(x, y, level + 1, level == 2 ? 0 : 54);
    return;
  }
  // Sprite 179 survives building but is replaced by 1 on erasing; an empty sprite is never filled
  // here.
  if (here == kNoSprite || (here == 179 && !erase)) return;
  map.set_cell_sprite(x, y, level, 1);
}

// The writes of `write_piece` after its checks.
int write_checked(Network& net, TrackTool tool, int x, int y, int level, std::uint8_t piece) {
  const bool remove = piece == kEraseTrack;
  const detail::Builder builder = detail::builder_of(tool);
  const int support = detail::support_piece(tool);
  int supported = 0;
  // Monorail and bridges need terrain no higher than the track: at level 4 the highest corner may
  // be 16. Bridges also need a ground level of 2 or less.
  if (tool == TrackTool::monorail) {
    supported = net.map.max_corner(x, y) <= 4 * level
                    ? detail::supports(net, builder, support, x, y, level, remove, net.drag_cells)
                    : -1;
  } else if (is_bridge(tool)) {
    supported = net.map.max_corner(x, y) <= 4 * level && net.map.ground_level(x, y) <= 2
                    ? detail::supports(net, builder, support, x, y, level, remove, net.drag_cells)
                    : -1;
  } else {
    supported = detail::supports(net, builder, support, x, y, level, remove, net.drag_cells);
    // A tunnel is never refused on account of its supports.
    if (is_tunnel(tool)) supported = 0;
  }
  if (supported < 0) return kPieceRefused;
  // Read before the write, since update_cell_sprites must know whether a slope is being erased.
  const std::uint8_t old_piece = net.map.track_sprite(x, y, level);
  update_cell_sprites(net.map, x, y, level, old_piece, piece);
  if (!net.map.set_track_sprite(x, y, level, piece)) return kPieceCatalogueFull;
  return kPieceWritten;
}

// Whether every write of the supports stack could fail for lack of a free track entry.
bool catalogue_tight(const Network& net) { return detail::track_catalogue_nearly_full(net, 12); }

}  // namespace

// A bridge tool has the same kinds as its ground tool, so the two extend each other's track. The
// tunnel tools share just the 5 or the 7 with them.
ToolKinds tool_kinds(TrackTool tool) noexcept {
  switch (tool) {
    case TrackTool::rail:
    case TrackTool::bridge_rail: return {1, 4, 5, 9, 0, 0};
    case TrackTool::road:
    case TrackTool::bridge_road: return {6, 8, 7, -9, 1, 1};
    case TrackTool::tunnel_rail: return {-3, -9, 5, -9, 0, 0};
    case TrackTool::tunnel_road: return {-4, -9, 7, -9, 1, 0};
    case TrackTool::monorail: return {2, -9, -9, -9, 2, 2};
  }
  return {-9, -9, -9, -9, 0, 0};
}

// The row number may be negative or fall outside the tool's rows. Road piece 0x8C is 140 and gives
// row 32; rail piece 0x41 gives row 1.
int set_index(TrackTool tool, std::uint8_t piece) noexcept {
  const int p = piece;
  switch (tool) {
    case TrackTool::road:
    case TrackTool::bridge_road: return p - 108;
    case TrackTool::monorail: return p - 96;
    case TrackTool::bridge_rail: return p > 0x7B ? p - 124 : p - 64;
    default: return p - 64;
  }
}

// Not a full inverse of set_index: bridge rail piece 0x7D gives row 1, which leads back to 0x41.
int piece_of_set(TrackTool tool, int row) noexcept {
  if (tool_kinds(tool).cls == 1) return row + 108;
  if (tool == TrackTool::monorail) return row + 96;
  return row + 64;
}

// Compares slot by slot, so the first three directions must be sorted with the -1 entries in
// front. Rail and monorail share rows 0 to 31, and -1 means that no piece has these sides.
int lookup_set(const Network& net, TrackTool tool, const DirList& dirs) {
  const bool road = tool_kinds(tool).cls == 1;
  const int first = road ? kRoadRowFirst : 0;
  const int last = road ? kRoadRowLast : kRailRows - 1;
  for (int row = first; row <= last; ++row) {
    const DirList r = direction_row(net.tables, row);
    if (r[0] == dirs[0] && r[1] == dirs[1] && r[2] == dirs[2]) return row;
  }
  return -1;
}

DirList piece_sides(const Network& net, TrackTool tool, std::uint8_t piece) {
  return direction_row(net.tables, set_index(tool, piece));
}

// Keeps a side if the neighbour's piece can be entered when moving that way, and sets the others
// to -1 in place. The result has gaps and must be sorted before lookup_set.
DirList connected(const Network& net, TrackTool tool, std::uint8_t piece, int x, int y, int level) {
  const ToolKinds k = tool_kinds(tool);
  DirList dirs = direction_row(net.tables, set_index(tool, piece));
  for (int& d : dirs) {
    if (d < 0) continue;
    const Cell n = neighbour(net.tables, x, y, d);
    const std::uint8_t there = net.map.track_sprite(n.x, n.y, level);
    const int kind = track_kind(net.tables, there);
    if ((kind == k.main || kind == k.slope || kind == k.third) && route_next(net.tables, k.cls, there, d) != -1) continue;
    // A slope one level down also joins here, provided that the neighbour's height flags are 3,
    // the same condition track_search uses.
    if (level >= 1) {
      const std::uint8_t lower = net.map.track_sprite(n.x, n.y, level - 1);
      if (track_kind(net.tables, lower) == k.slope && route_next(net.tables, k.cls, lower, d) != -1 &&
          MapLayers::inside(n.x, n.y) && net.map.height_flags(n.x, n.y) == 3)
        continue;
    }
    d = -1;
  }
  return dirs;
}

// Ignores -1 and a direction already present. The free slot may be the one after the first three,
// so a fourth side is kept and combine can see that there are too many.
void add_direction(DirList& dirs, int d) noexcept {
  if (d < 0) return;
  if (std::find(dirs.begin(), dirs.begin() + 3, d) != dirs.begin() + 3) return;
  const auto free = std::find(dirs.begin(), dirs.end(), -1);
  if (free != dirs.end()) *free = d;
}

void remove_direction(DirList& dirs, int d) noexcept {
  const auto it = std::find(dirs.begin(), dirs.end(), d);
  if (it != dirs.end()) *it = -1;
}

// The guard for project lines covers erasing as well, while the test for free ground is for
// building with rail, road or monorail; bridges and tunnels rely on the tests in write_checked.
int write_piece(Network& net, const GameState& state, TrackTool tool, int x, int y, int level, std::uint8_t piece,
                int view_level) {
  if (!MapLayers::inside(x, y) || level < 0 || level >= static_cast<int>(MapLayers::kDrLevels)) return kPieceRefused;
  if (project_line_guard(net, state, x, y, level)) return kPieceRefused;
  const bool plain = tool == TrackTool::rail || tool == TrackTool::road || tool == TrackTool::monorail;
  if (piece != kEraseTrack && plain && cell_free(net, x, y, level, 1, 1, 0, view_level) == 0) return kPieceRefused;
  int result = kPieceWritten;
  if (!catalogue_tight(net)) {
    result = write_checked(net, tool, x, y, level, piece);
  } else {
    // Few free track entries: write into a copy of the map and keep it only when every write fitted.
    MapLayers before = net.map;
    result = write_checked(net, tool, x, y, level, piece);
    // Brings back supports and sprites written before the entries ran out.
    if (result != kPieceWritten) net.map = std::move(before);
  }
  if (result == kPieceCatalogueFull)
    VLK_LOG_DEBUG("transport", "write_piece ({}, {}) L{} = {:#04x}: track catalogue full, cell left as it was", x, y,
                  level, piece);
  return result;
}

// An empty cell below the ground level counts as 254, so callers can tell terrain from air.
int occupancy(const Network& net, int x, int y, int level) {
  const int o = occupancy_byte(net.tables, net.map.cell_sprite(x, y, level));
  if (o == 0 && MapLayers::inside(x, y) && level < net.map.ground_level(x, y)) return 254;
  return o;
}

// Counts the free levels from this one downwards: at level 4 with level 1 occupied it is 3, with
// nothing below it is 5, and 0 means that the level itself is occupied. A cell outside the map
// counts as free.
int clearance(const Network& net, int x, int y, int level) {
  if (!MapLayers::inside(x, y)) return level + 1;
  for (int l = level; l >= 0 && y + 2 * l < MapLayers::kSide; --l)
    if (occupancy(net, x, y, l) != 0) return level - l;
  return level + 1;
}

PlatformCell platform_lookup(const Network& net, int x, int y, int level) {
  const StopTable& st = net.stations;
  for (std::size_t i = 0; i < st.count(); ++i) {
    if (st.level(i) != level) continue;
    const int o = st.byte(i, 3);
    const int bare = ((st.byte(i, 58) & 0x30) == 0 ? 1 : 0) + ((st.byte(i, 59) & 0x30) == 0 ? 1 : 0);
    // Gives 8, 5 or 2 rows, three fewer for each of the two bytes without its 0x30 bits.
    const int rows = 8 - 3 * bare;
    Cell start{st.x(i), st.y(i)};
    // Begins two cells to one side of the station's centre line, so that the five cells of a row
    // lie evenly about it.
    for (int s = 0; s < 2; ++s) start = neighbour(net.tables, start.x, start.y, (o - 2) & 7);
    for (int r = 0; r < rows; ++r) {
      Cell c = start;
      for (int k = 0; k < 5; ++k) {
        if (c.x == x && c.y == y) {
          if (r == 0) return {static_cast<int>(i), 0, 0};
          if (r == 3 || r == 6) return {static_cast<int>(i), 1, r / 3};
          // Rows 1, 2, 4, 5 and 7 become indexes 0 to 4. Index 4 therefore exists just in a
          // station with all 8 rows.
          return {static_cast<int>(i), 2, 2 * (r / 3) + (r % 3 == 2 ? 1 : 0)};
        }
        c = neighbour(net.tables, c.x, c.y, (o + 2) & 7);
      }
      start = neighbour(net.tables, start.x, start.y, o & 15);
    }
  }
  return {};
}

// A first byte of 0 marks a free record and the end of the used ones. The search may stop there
// because junction_delete closes gaps; a gap would let a duplicate slip in.
RecordInsert junction_insert(Network& net, bool road, int x, int y, int level) {
  std::vector<std::uint8_t>& table = road ? net.pb : net.ap;
  const std::size_t stride = road ? kPbStride : kApStride;
  const std::size_t count = road ? kPbRecords : kApRecords;
  const char* name = road ? "PB" : "AP";
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* r = &table[i * stride];
    if (r[0] == 0) {
      std::fill(r, r + stride, 0);
      r[0] = static_cast<std::uint8_t>(x);
      r[1] = static_cast<std::uint8_t>(y);
      r[2] = static_cast<std::uint8_t>(level);
      // Data kept per road junction goes by record number, so it must hear of each new or moved
      // record.
      if (road) net.extra_buses.junction_created(static_cast<unsigned>(i));
      VLK_LOG_TRACE("transport", "{} record {} inserted for ({}, {}) L{}", name, i, x, y, level);
      return RecordInsert::inserted;
    }
    if (r[0] == x && r[1] == y && r[2] == level) return RecordInsert::exists;
  }
  VLK_LOG_DEBUG("transport", "{} table full: no record for ({}, {}) L{}", name, x, y, level);
  return RecordInsert::full;
}

bool junction_delete(Network& net, bool road, int x, int y, int level) {
  std::vector<std::uint8_t>& table = road ? net.pb : net.ap;
  const std::size_t stride = road ? kPbStride : kApStride;
  const std::size_t count = road ? kPbRecords : kApRecords;
  std::size_t used = 0;
  while (used < count && table[used * stride] != 0) ++used;
  std::size_t found = used;
  for (std::size_t i = 0; i < used; ++i) {
    const std::uint8_t* r = &table[i * stride];
    if (r[0] == x && r[1] == y && r[2] == level) {
      found = i;
      break;
    }
  }
  // The table is unchanged when the cell has no record.
  if (found == used) return false;
  const auto at = [&](std::size_t i) { return table.begin() + static_cast<std::ptrdiff_t>(i * stride); };
  // Later records move down one place: deleting 2 of 5 records numbered from 0 moves 3 and 4 to 2
  // and 3, and clears 4.
  std::copy(at(found + 1), at(used), at(found));
  std::fill(at(used - 1), at(used), 0);
  if (road) net.extra_buses.junction_deleted(static_cast<unsigned>(found), static_cast<unsigned>(used - 1));
  VLK_LOG_TRACE("transport", "{} record {} deleted for ({}, {}) L{}", road ? "PB" : "AP", found, x, y, level);
  return true;
}

namespace detail {

Builder builder_of(TrackTool tool) noexcept {
  switch (tool) {
    case TrackTool::rail: return Builder::rail;
    case TrackTool::road: return Builder::road;
    case TrackTool::tunnel_rail:
    case TrackTool::tunnel_road: return Builder::tunnel;
    case TrackTool::bridge_rail: return Builder::bridge_rail;
    case TrackTool::bridge_road: return Builder::bridge_road;
    case TrackTool::monorail: return Builder::monorail;
  }
  return Builder::rail;
}

int support_piece(TrackTool tool) noexcept {
  switch (tool) {
    case TrackTool::rail: return 0x3F;
    case TrackTool::road: return 0x3E;
    case TrackTool::bridge_rail: return 0x3D;
    case TrackTool::bridge_road: return 0x37;
    case TrackTool::monorail: return 0x3C;
    case TrackTool::tunnel_rail:
    case TrackTool::tunnel_road: return -1;
  }
  return -1;
}

// Returns -1 to refuse the track and 0 otherwise, also when no pillar was placed. It first looks
// down for the level where the pillars end, then writes or clears from there up to the level under
// the track.
int supports(Network& net, Builder builder, int piece, int x, int y, int level, bool remove, std::uint16_t drag_cells) {
  if (level <= 0 || !MapLayers::inside(x, y)) return 0;
  const int g = std::max(net.map.ground_level(x, y), 0);
  const bool plain = builder == Builder::rail || builder == Builder::road;
  const bool bridge = builder == Builder::bridge_rail || builder == Builder::bridge_road;
  // Plain track above level 2 is refused over ground of level 2 or lower.
  if (plain && g <= 2 && level > 2) return -1;
  if (!remove) {
    for (int l = g; l < level; ++l)
      if (!pillar_free(net, builder, x, y, l)) return 0;
  }
  int stop = level - 1;
  for (; stop >= 0; --stop) {
    if (track_kind(net.tables, net.map.track_sprite(x, y, stop)) > 0) return 0;
    const int occ = occupancy(net, x, y, stop);
    if (occ == 0 || builder == Builder::project) continue;
    // A bridge column passes other occupied levels and ends at 130 or at terrain, whereas a tunnel
    // refuses them.
    if (bridge) {
      if (occ == 130 || occ == 254) break;
    } else if (builder == Builder::tunnel) {
      if (occ == 130 || occ == 254) break;
      return -1;
    } else {
      if (occ == 253) return 0;
      if (occ == 129) {
        if (builder == Builder::monorail) break;
        return -1;
      }
      if (occ != 128) break;
    }
  }
  // The search runs to -1 when nothing stopped it, and the column then starts at level 0.
  stop = std::max(stop, 0);
  for (int l = stop; l < level; ++l) {
    const std::uint8_t here = net.map.track_sprite(x, y, l);
    if (remove) {
      const int kind = track_kind(net.tables, here);
      // Clears just the kinds -2 and -3, so other pieces in the column stay.
      if ((kind == -2 || kind == -3) && !net.map.set_track_sprite(x, y, l, kNoSprite)) return 0;
      continue;
    }
    // The count does not change within a column, so this leaves out the whole column at drag cells
    // 2, 5, 8 and so on.
    if (bridge && drag_cells % 3 == 2) break;
    const int occ = occupancy(net, x, y, l);
    int write = piece;
    if (occ == 130) write = kSupportStop;
    else if (occ == 254) write = -1;
    if (write >= 0 && !net.map.set_track_sprite(x, y, l, static_cast<std::uint8_t>(write))) return 0;
  }
  return 0;
}

// Any track piece blocks a pillar, another support included. Bridges accept fewer sprites than the
// other builders: 52 or an empty cell.
bool pillar_free(const Network& net, Builder builder, int x, int y, int level) {
  if (net.map.track_sprite(x, y, level) != kNoSprite) return false;
  const std::uint8_t s = net.map.cell_sprite(x, y, level);
  if (builder == Builder::bridge_rail || builder == Builder::bridge_road) return s == 52 || s == kNoSprite;
  if (builder == Builder::project && s == 52) return true;
  return s <= 6 || s == 54 || s == 179 || s == 188 || s == 189 || s == kNoSprite;
}

int buildable_class(std::uint8_t sprite) noexcept {
  if (sprite <= 6) return 1;
  switch (sprite) {
    case 179: return 2;
    case 188: return 3;
    case 189: return 4;
    case 0xFF: return 5;
    case 54: return 6;
    default: return 0;
  }
}

// With 12 cells asked for, 1011 used entries still pass and 1012 count as nearly full. Entry 0 is
// not counted.
bool track_catalogue_nearly_full(const Network& net, int cells) {
  int used = 0;
  for (std::size_t e = 1; e < MapLayers::kDrEntries; ++e)
    if (net.map.dc[MapLayers::kDbRows + e] != 0) ++used;
  return used + cells > 1023;
}

}  // namespace detail

}  // namespace vlk::sim::transport

#include <vlk/sim/city/planes.hpp>

#include <algorithm>

#include <vlk/core/log.hpp>
#include <vlk/sim/city/map_access.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/transport/project_lines.hpp>

namespace vlk::sim::city {
namespace {

using transport::Cell;

constexpr std::uint8_t kErase = 255;
constexpr int kTopLevel = 15;
constexpr int kTrackLevels = 12;
// Setting up: where the second plane parks, the lift-off and descent cells and the entry walk.
constexpr int kLiftoffSteps = 4;
constexpr int kDescentSteps = 35;
constexpr int kFlatRounds = 6;
constexpr int kEntryRounds = 200;
constexpr int kEntryMaxY = 142;
// Stepping: the wait when parked or when the approach lane is blocked, the time away by size class.
constexpr std::int16_t kParkedSteps = 300;
constexpr std::int16_t kBlockedWait = 100;
constexpr int kAwayLargeTown = 200;
constexpr int kAwayBase = 700;
constexpr int kAwayPerClass = 100;
constexpr unsigned kLargestAwayClass = 4;
// The approach lane checked before a plane comes in: six free steps, then 13 levels upwards.
constexpr int kLaneStart = 6;
constexpr int kLaneLevels = 13;

// Every int16 field of a plane record wraps like the DOS game's words.
std::int16_t word(int v) noexcept { return static_cast<std::int16_t>(v); }

Cell walk(const transport::Tables& tables, Cell c, int d, int steps) {
  for (int i = 0; i < steps; ++i) c = transport::neighbour(tables, c.x, c.y, d);
  return c;
}

PlaneCell plane_cell(Cell c, int level) noexcept { return PlaneCell{word(c.x), word(c.y), word(level)}; }

bool at(const PlaneCell& p, int x, int y) noexcept { return p.x == x && p.y == y; }

// Draws (198) or erases (255) a plane piece. Cells below row 126 are shown higher up; pieces above
// the owner's ground go into the cell layer, the others into the track layer. Refused writes (off
// the map, level range, full catalogue) only log: the plane keeps flying.
void put(City& city, int owner_ground, const PlaneCell& cell, std::uint8_t sprite) {
  int x = cell.x;
  int y = cell.y;
  int level = cell.level;
  if (y >= 127) {
    const int drop = (y - 126) / 2;
    level -= drop;
    y -= 2 * drop;
  }
  if (x < 0 || x > 127 || level <= 0 || y < 0 || y > 127) return;
  transport::MapLayers& map = city.net->map;
  const bool written = level > owner_ground ? set_sprite(map, x, y, level, sprite)
                                            : level < kTrackLevels && set_track(map, x, y, level, sprite);
  if (!written)
    VLK_LOG_DEBUG("city", "plane piece {:#04x} at ({}, {}) level {} not written (catalogue full or level range)",
                  sprite, x, y, level);
}

// Sets one plane up for the parking cell `home`: lift-off and descent cells, and the entry cell on
// the map's edge found by walking the approach path backwards from home.
void setup(const City& city, PlaneRecord& r, Cell home) {
  const transport::Tables& tables = city.net->tables;
  const int ground = detail::ground_level(city.net->map, home.x, home.y);
  r.ground = word(ground);
  r.active = 1;
  r.dir = 7;
  r.phase = plane_phase::away;
  r.counter = 0;
  r.home_x = word(home.x);
  r.home_y = word(home.y);
  const Cell liftoff = walk(tables, home, 7, kLiftoffSteps);
  r.liftoff_x = word(liftoff.x);
  r.liftoff_y = word(liftoff.y);
  const int descent_steps = kDescentSteps - 2 * ground;
  const Cell descent = descent_steps > 0 ? walk(tables, home, 3, descent_steps) : home;
  r.descent_x = word(descent.x);
  r.descent_y = word(descent.y);

  // The climb out of the map mirrors the approach: six cells flat, then one level for every two
  // cells up to level 15, which the path reaches at the descent cell.
  Cell c = home;
  int level = ground;
  bool stopped = false;
  const auto off_map = [](Cell cell) { return cell.x <= 0 || cell.y > kEntryMaxY; };
  for (int n = 0; n < kEntryRounds && !stopped; ++n) {
    c = transport::neighbour(tables, c.x, c.y, 3);
    if (off_map(c)) {
      stopped = true;
    } else if (n < kFlatRounds) {
      level = std::min(level, kTopLevel);
    } else {
      level = std::min(level + 1, kTopLevel);
      if (level < kTopLevel) {
        c = transport::neighbour(tables, c.x, c.y, 3);
        stopped = off_map(c);
      }
    }
  }
  r.entry = plane_cell(c, level);
  r.approach = descent.y > r.entry.y ? plane_phase::descending : plane_phase::approaching;
  r.pos = r.entry;
  r.prev = r.entry;
  if (!stopped) {
    r.phase = plane_phase::off;
    VLK_LOG_WARN("city", "plane at ({}, {}): no entry within {} cells; the plane stays switched off", home.x, home.y,
                 kEntryRounds);
  }
}

// Whether a super-project structure stands in the lane in which a plane would come in.
bool lane_blocked(const transport::Network& net, int d, Cell c, int level) {
  c = walk(net.tables, c, d, kLaneStart);
  for (int l = level + 1; l <= level + kLaneLevels; ++l) {
    c = transport::neighbour(net.tables, c.x, c.y, d);
    if (c.x < 1 || c.x > 126 || c.y < 1 || c.y > 125 || l > kTopLevel) return false;
    if (transport::project_blocked(net, c.x, c.y, l)) return true;
  }
  return false;
}

void erase_plane(City& city, const PlaneRecord& r, int owner_ground) {
  if (r.active != 0) put(city, owner_ground, r.pos, kErase);
}

void step(City& city, GameState& state, std::size_t i) {
  Planes& planes = state.planes;
  planes.last = word(static_cast<int>(i));
  PlaneRecord& r = planes.records[i];
  if (r.active == 0 || r.phase < 0) return;
  const transport::Network& net = *city.net;

  if (r.phase == plane_phase::parked) {
    r.counter = word(r.counter - 1);
    if (r.counter < 0) r.phase = plane_phase::taxiing;
    return;
  }
  if (r.phase == plane_phase::away) {
    r.counter = word(r.counter - 1);
    if (r.counter >= 0) return;
    const Cell home{r.home_x, r.home_y};
    if (lane_blocked(net, 3, home, r.ground) || lane_blocked(net, 7, home, r.ground)) {
      r.counter = kBlockedWait;
      VLK_LOG_TRACE("city", "plane {}: approach to ({}, {}) blocked, waits", i, r.home_x, r.home_y);
    } else {
      r.counter = 0;
      r.phase = r.approach;
      r.steps = 0;
      r.pos = r.entry;
    }
    return;
  }
  if (r.phase != plane_phase::taxiing && r.phase != plane_phase::climbing && r.phase != plane_phase::approaching &&
      r.phase != plane_phase::descending)
    return;

  r.prev = r.pos;
  const int old_steps = r.steps;
  r.steps = word(old_steps + 1);
  // Descending planes move on every second step only.
  if (r.phase == plane_phase::descending && old_steps % 2 == 0) return;
  const Cell n = transport::neighbour(net.tables, r.pos.x, r.pos.y, r.dir);
  int level = r.pos.level;
  switch (r.phase) {
    case plane_phase::taxiing:
      r.pos = plane_cell(n, level);
      if (at(r.pos, r.liftoff_x, r.liftoff_y)) r.phase = plane_phase::climbing;
      break;
    case plane_phase::climbing:
      level = std::min(level + 1, kTopLevel);
      r.pos = plane_cell(n, level);
      if (n.x > 128 || n.y < 0) {
        // Leaving the map: nothing is erased, so the piece drawn last stays where it was.
        const unsigned size_class = net.city.size_class;
        const int away = size_class > kLargestAwayClass ? kAwayLargeTown
                                                        : kAwayBase - kAwayPerClass * static_cast<int>(size_class);
        r.phase = plane_phase::away;
        r.counter = word(10 * planes.countdown + away);
        VLK_LOG_DEBUG("city", "plane {}: left the map at ({}, {}), away for {} steps", i, n.x, n.y, r.counter);
        return;
      }
      break;
    case plane_phase::approaching:
      r.pos = plane_cell(n, level);
      if (at(r.pos, r.descent_x, r.descent_y)) r.phase = plane_phase::descending;
      break;
    default: {  // descending
      Cell c = n;
      if (level - 1 >= r.ground) {
        c = transport::neighbour(net.tables, c.x, c.y, r.dir);
        level -= 1;
      } else {
        level = r.ground;
      }
      r.pos = plane_cell(c, level);
      if (at(r.pos, r.home_x, r.home_y)) {
        r.phase = plane_phase::parked;
        r.counter = kParkedSteps;
        const std::int32_t income = currency_rules(net.rules.params.currency).plane_landing;
        economy::book_income(state, Category::subsidiaries, income);
        VLK_LOG_DEBUG("city", "plane {}: landed at ({}, {}), income {}", i, r.home_x, r.home_y, income);
      }
      break;
    }
  }
  put(city, r.ground, r.prev, kErase);
  put(city, r.ground, r.pos, kPlaneSprite);
}

}  // namespace

Cell planes_first_home(const City& city, int x, int y) {
  return walk(city.net->tables, walk(city.net->tables, Cell{x, y}, 5, 2), 3, 7);
}

void planes_place(const City& city, GameState& state, int x, int y) {
  std::vector<PlaneRecord>& records = state.planes.records;
  // Planes live in pairs: a damaged list is filled up to the next pair (nothing is dropped).
  if (records.size() < 2) records.resize(2);
  if (records.size() % 2 != 0) records.emplace_back();
  std::size_t first = 0;
  if (city.net->rules.tweak.more_airports && city.state.stats.airport > 1 && records.size() <= kPlaneAppendLimit) {
    first = records.size();
    records.resize(first + 2);
  }
  const Cell home = planes_first_home(city, x, y);
  const Cell home2 = transport::neighbour(city.net->tables, home.x, home.y, 5);
  setup(city, records[first], home);
  setup(city, records[first + 1], home2);
  state.planes.last = word(static_cast<int>(first + 1));
  const PlaneRecord& a = records[first];
  const PlaneRecord& b = records[first + 1];
  VLK_LOG_DEBUG("city", "airport at ({}, {}): planes {} / {} park at ({}, {}) and ({}, {}), entries ({}, {}) / ({}, {})",
                x, y, first, first + 1, a.home_x, a.home_y, b.home_x, b.home_y, a.entry.x, a.entry.y, b.entry.x,
                b.entry.y);
}

void planes_remove(City& city, GameState& state) {
  Planes& planes = state.planes;
  std::vector<PlaneRecord>& records = planes.records;
  // The DOS game erases with the ground of the plane handled last.
  const bool last_valid = planes.last >= 0 && static_cast<std::size_t>(planes.last) < records.size();
  const int last_ground = last_valid ? records[static_cast<std::size_t>(planes.last)].ground : 0;
  // Only planes still on the map are erased: a plane taken off before is not erased again, or
  // whatever was built since on its last cell would go.
  for (PlaneRecord& r : records) {
    erase_plane(city, r, last_valid ? last_ground : r.ground);
    r.active = 0;
  }
  records.resize(2);
  planes.last = std::min<std::int16_t>(planes.last, 1);
}

bool planes_remove_airport(City& city, GameState& state, int x, int y) {
  const Cell home = planes_first_home(city, x, y);
  Planes& planes = state.planes;
  std::vector<PlaneRecord>& records = planes.records;
  std::size_t pair = records.size();
  for (std::size_t k = 0; records.size() > 1 && k + 1 < records.size(); k += 2) {
    if (records[k].home_x == home.x && records[k].home_y == home.y) {
      pair = k;
      break;
    }
  }
  if (pair == records.size()) {
    VLK_LOG_WARN("city", "airport at ({}, {}) removed: no plane pair parks at ({}, {})", x, y, home.x, home.y);
    return false;
  }
  erase_plane(city, records[pair], records[pair].ground);
  erase_plane(city, records[pair + 1], records[pair + 1].ground);
  const auto from = records.begin() + static_cast<std::ptrdiff_t>(pair);
  records.erase(from, from + 2);
  if (records.size() < 2) records.resize(2);
  if (planes.last >= 0 && static_cast<std::size_t>(planes.last) >= records.size())
    planes.last = word(static_cast<int>(records.size()) - 1);
  VLK_LOG_DEBUG("city", "airport at ({}, {}) removed: plane records {} / {} erased, {} left", x, y, pair, pair + 1,
                records.size());
  return true;
}

void planes_tick(City& city, GameState& state) {
  if (city.state.stats.airport == 0) {
    planes_remove(city, state);
    return;
  }
  Planes& planes = state.planes;
  planes.countdown = word(planes.countdown - 1);
  if (planes.countdown == 0) {
    if (planes.records.empty()) {
      planes.countdown = kPlaneCountdown;
      return;
    }
    for (std::size_t i = 0; i < planes.records.size(); i += 2) step(city, state, i);
  }
  if (planes.countdown == kPlaneOddStep && planes.records.size() >= 2)
    for (std::size_t i = 1; i < planes.records.size(); i += 2) step(city, state, i);
  if (planes.countdown <= 0) planes.countdown = kPlaneCountdown;
}

}  // namespace vlk::sim::city

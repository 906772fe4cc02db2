#include <vlk/render/map_view_cache.hpp>

#include <algorithm>
#include <cstring>
#include <limits>

#include <vlk/render/changed_parts.hpp>
#include <vlk/render/portal_tunnels.hpp>

namespace vlk::render {
namespace {

constexpr std::int32_t kSide = 128;
constexpr std::size_t kCells = 16384;
// Two changed parts nearer than this are painted as one.
constexpr std::int64_t kMergeSlack = 4096;
// What changed in a cell: its layers (everything it paints), or only its vehicles.
constexpr std::uint8_t kLayers = 1;
constexpr std::uint8_t kCars = 2;

std::size_t cell_index(std::int32_t x, std::int32_t y) {
  return static_cast<std::size_t>(y) * kSide + static_cast<std::size_t>(x);
}

bool in_range(const CellRange& r, std::int32_t x, std::int32_t y) {
  return x >= std::max(r.x0, 0) && x < std::min(r.x1, kSide) && y >= std::max(r.y0, 0) && y < std::min(r.y1, kSide);
}

std::uint32_t car_cell(const world::VehicleCar& car) { return static_cast<std::uint32_t>(car.y * kSide + car.x); }

bool car_on_map(const world::VehicleCar& car) { return car.x >= 0 && car.x < kSide && car.y >= 0 && car.y < kSide; }

// The cars on the map, grouped by cell; within a cell in the order the painter meets them.
std::vector<world::VehicleCar> sorted_cars(const world::MapData& map) {
  std::vector<world::VehicleCar> cars = map.vehicle_cars();
  std::erase_if(cars, [](const world::VehicleCar& c) { return !car_on_map(c); });
  std::stable_sort(cars.begin(), cars.end(),
                   [](const world::VehicleCar& a, const world::VehicleCar& b) { return car_cell(a) < car_cell(b); });
  return cars;
}

bool layers_fit(const world::MapFiles& f) {
  return f.mb.size() == kCells && f.mr.size() == 2 * kCells && f.mh.size() == kCells && f.ma.size() == kCells &&
         f.db.size() % world::kDbLevels == 0 && f.dr.size() == world::kDrEntries * world::kDrLevels &&
         (f.mx.empty() || f.mx.size() == kCells) && (f.pieces.empty() || f.pieces.size() == kCells);
}

// Everything the portal tunnels of the map depend on: each portal piece with its tunnel and the
// cells the tube covers.
std::vector<std::uint32_t> tunnel_key(const world::MapFiles& files, const TrackKinds& kinds) {
  std::vector<std::uint32_t> key;
  for (std::int32_t y = 0; y < kSide; ++y) {
    for (std::int32_t x = 0; x < kSide; ++x) {
      const std::size_t i = cell_index(x, y);
      const unsigned entry = (files.mr[2 * i] | (unsigned{files.mr[2 * i + 1]} << 8)) & 0x3FFu;
      if (entry == 0) continue;
      for (std::int32_t level = 0; level <= 11; ++level) {
        if (files.dr[std::size_t{entry} * world::kDrLevels + static_cast<std::size_t>(level)] != 8) continue;
        const PortalTunnel t = portal_tunnel(files, kinds, x, y, level);
        key.insert(key.end(), {static_cast<std::uint32_t>(i * 16 + static_cast<std::size_t>(level)), t.back, t.mouth,
                               static_cast<std::uint32_t>(t.exit)});
        for (const Point& c : portal_tunnel_cells(files, kinds, x, y, level)) {
          key.push_back(static_cast<std::uint32_t>(c.y * kSide + c.x));
        }
        key.push_back(std::numeric_limits<std::uint32_t>::max());
      }
    }
  }
  return key;
}

Rect bounding(const Rect& a, const Rect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const std::int32_t x0 = std::min(a.x, b.x);
  const std::int32_t y0 = std::min(a.y, b.y);
  const std::int32_t x1 = std::max(a.x + a.w, b.x + b.w);
  const std::int32_t y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

std::int64_t pixels_of(const Rect& r) { return r.empty() ? 0 : std::int64_t{r.w} * r.h; }

// More changed parts than this are painted as the blocks of a grid that they touch (bound_parts):
// past it the per-part cost (a clipped pass of the painter, the joining below) outgrows the pixels
// saved.
constexpr std::size_t kMaxParts = 100;

std::int32_t floor8(std::int32_t v) { return v >= 0 ? v / 8 * 8 : -((-v + 7) / 8) * 8; }
std::int32_t ceil8(std::int32_t v) { return -floor8(-v); }

// Joins parts while the joined rectangle costs little more than the two alone. Each part in turn
// grows by every kept part it joins (trying them all again after each join) and is then kept;
// no two kept parts join, so one pass suffices, and each join removes a kept part: at most
// 2 n * n tries, for at most kMaxParts parts (bound_parts comes first).
void merge_parts(std::vector<Rect>& parts) {
  std::vector<Rect> kept;
  kept.reserve(parts.size());
  for (Rect part : parts) {
    for (std::size_t i = 0; i < kept.size();) {
      const Rect u = bounding(part, kept[i]);
      if (pixels_of(u) > pixels_of(part) + pixels_of(kept[i]) + kMergeSlack) {
        ++i;
        continue;
      }
      part = u;
      kept[i] = kept.back();
      kept.pop_back();
      i = 0;
    }
    kept.push_back(part);
  }
  parts.swap(kept);
}

// Whether terrain is clipped in 8-pixel groups (then a part must start and end on a group's edge).
bool grouped(const MapViewport& v) { return v.scroll.x == 0 && !v.pixel_clip; }

// The part widened to whole 8-pixel columns and cut to the view.
Rect to_columns(const Rect& r, const Rect& view) {
  const std::int32_t x0 = floor8(r.x);
  return intersect({x0, r.y, ceil8(r.x + r.w) - x0, r.h}, view);
}

}  // namespace

bool mark_changed_cells(const world::MapFiles& was, const world::MapFiles& now, std::span<std::uint8_t> cells,
                        std::uint8_t mark) {
  if (cells.size() != kCells || !layers_fit(was) || !layers_fit(now) || was.db.size() != now.db.size() ||
      was.mx.size() != now.mx.size() || was.pieces.size() != now.pieces.size()) {
    std::fill(cells.begin(), cells.end(), mark);
    return true;
  }
  bool any = false;
  const auto mark_layer = [&](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::size_t bytes) {
    if (a.size() != b.size() || b.empty() || std::memcmp(a.data(), b.data(), b.size()) == 0) return;
    for (std::size_t i = 0; i < kCells; ++i) {
      if (std::memcmp(b.data() + i * bytes, a.data() + i * bytes, bytes) != 0) {
        cells[i] = mark;
        any = true;
      }
    }
  };
  mark_layer(was.mb, now.mb, 1);
  mark_layer(was.mr, now.mr, 2);
  mark_layer(was.ma, now.ma, 1);
  mark_layer(was.mx, now.mx, 1);
  if (!now.pieces.empty() && now.pieces != was.pieces) {
    for (std::size_t i = 0; i < kCells; ++i) {
      if (now.pieces[i] != was.pieces[i]) {
        cells[i] = mark;
        any = true;
      }
    }
  }
  // A height is a corner of the cells around it.
  if (now.mh != was.mh) {
    for (std::int32_t y = 0; y < kSide; ++y) {
      for (std::int32_t x = 0; x < kSide; ++x) {
        const auto corner_changed = [&](std::int32_t vx, std::int32_t vy) {
          const std::size_t v = cell_index(std::clamp(vx, 0, kSide - 1), std::clamp(vy, 0, kSide - 1));
          return ((now.mh[v] ^ was.mh[v]) & 63) != 0;
        };
        const std::size_t i = cell_index(x, y);
        const std::int32_t odd = y & 1;
        if (now.mh[i] != was.mh[i] || corner_changed(x + odd, y - 1) || corner_changed(x + 1, y) ||
            corner_changed(x + odd, y + 1)) {
          cells[i] = mark;
          any = true;
        }
      }
    }
  }
  // A changed row of the sprite tables changes every cell of that cell type or track entry.
  const bool db_changed = now.db != was.db;
  const bool dr_changed = now.dr != was.dr;
  if (db_changed || dr_changed) {
    std::vector<std::uint8_t> types(now.db.size() / world::kDbLevels, 0);
    std::vector<std::uint8_t> entries(world::kDrEntries, 0);
    for (std::size_t t = 0; db_changed && t < types.size(); ++t) {
      const std::size_t at = t * world::kDbLevels;
      types[t] = std::memcmp(now.db.data() + at, was.db.data() + at, world::kDbLevels) != 0 ? 1 : 0;
    }
    for (std::size_t e = 0; dr_changed && e < entries.size(); ++e) {
      const std::size_t at = e * world::kDrLevels;
      entries[e] = std::memcmp(now.dr.data() + at, was.dr.data() + at, world::kDrLevels) != 0 ? 1 : 0;
    }
    for (std::size_t i = 0; i < kCells; ++i) {
      const unsigned mr = now.mr[2 * i] | (unsigned{now.mr[2 * i + 1]} << 8);
      const std::size_t type = now.mb[i] + 256u * ((mr >> 12) & 3u) + (now.mx.empty() ? 0u : 512u * now.mx[i]);
      if ((type < types.size() && types[type] != 0) || entries[mr & 0x3FFu] != 0) {
        cells[i] = mark;
        any = true;
      }
    }
  }
  return any;
}

void MapViewCache::clear() {
  valid_ = false;
  boxes_.clear();
  car_boxes_.clear();
  measured_.clear();
}

std::string_view MapViewCache::changed_setting(const MapRenderer& renderer, const world::MapData& map,
                                               const MapViewport& view, const MapViewState& state, Size size) const {
  const MapViewport& o = view_;
  if (!valid_) return "nothing kept";
  if (renderer_ != &renderer || graphics_ != &renderer.graphics() || generation_ != renderer.generation()) {
    return "graphics";
  }
  if (picture_.size() != size || state_ != state || o.origin != view.origin || o.redraw != view.redraw ||
      o.deepest_level != view.deepest_level || o.zoom != view.zoom || o.rotated != view.rotated ||
      o.world_edge != view.world_edge || o.portal_tunnels != view.portal_tunnels || o.pixel_clip != view.pixel_clip ||
      map.rotated()) {
    return "view";
  }
  const world::MapFiles& f = map.files();
  if (f.db.size() != copy_.db.size() || f.dr.size() != copy_.dr.size()) return "sprite tables";
  if (f.mx.size() != copy_.mx.size() || f.pieces.size() != copy_.pieces.size() || !layers_fit(f)) return "layers";
  return {};
}

void MapViewCache::remember(const world::MapData& map) {
  const world::MapFiles& f = map.files();
  copy_.mb = f.mb;
  copy_.mr = f.mr;
  copy_.mh = f.mh;
  copy_.ma = f.ma;
  copy_.mx = f.mx;
  copy_.db = f.db;
  copy_.dr = f.dr;
  copy_.pieces = f.pieces;
  cars_ = sorted_cars(map);
}

bool MapViewCache::measure_range(MapRenderer& renderer, const world::MapData& map, const MapViewport& view,
                                 const CellRange& range) {
  std::vector<Point> cells;
  for (std::int32_t y = std::max(range.y0, 0); y < std::min(range.y1, kSide); ++y) {
    for (std::int32_t x = std::max(range.x0, 0); x < std::min(range.x1, kSide); ++x) {
      if (measured_[cell_index(x, y)] == 0) cells.push_back({x, y});
    }
  }
  if (cells.empty()) return true;
  std::vector<MapRenderer::CellBox> out(cells.size());
  renderer.measure_cells(map, view, state_, cells, out);
  bool independent = true;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::size_t c = cell_index(cells[i].x, cells[i].y);
    boxes_[c] = out[i].box;
    car_boxes_[c] = out[i].cars;
    measured_[c] = 1;
    if (out[i].carries_water) independent = false;
  }
  return independent;
}

MapViewCache::Update MapViewCache::draw_whole(MapRenderer& renderer, const world::MapData& map, const MapViewport& view,
                                              const MapViewState& state, Size size, std::string_view why) {
  clear();
  if (picture_.size() != size) picture_.resize(size, 0);
  picture_.fill_rect(view.redraw, 0);
  renderer.draw(picture_, map, view, state);
  Update u;
  u.whole = true;
  u.why = why;
  // The cache follows full-size views of maps whose layers it can read; with terrain in 8-pixel
  // groups, the groups must start on multiples of 8.
  if (view.zoom != 1 || view.rotated || map.rotated() || !layers_fit(map.files()) ||
      (grouped(view) && view.origin.x % 8 != 0)) {
    return u;
  }
  renderer_ = &renderer;
  graphics_ = &renderer.graphics();
  generation_ = renderer.generation();
  view_ = view;
  state_ = state;
  range_ = redraw_cells(view);
  boxes_.assign(kCells, Rect{});
  car_boxes_.assign(kCells, Rect{});
  measured_.assign(kCells, 0);
  if (!measure_range(renderer, map, view, range_)) {
    clear();
    return u;
  }
  remember(map);
  tunnels_ =
      view.portal_tunnels ? tunnel_key(map.files(), renderer.view_tables().track_kind) : std::vector<std::uint32_t>{};
  valid_ = true;
  return u;
}

MapViewCache::Update MapViewCache::update(MapRenderer& renderer, const world::MapData& map, const MapViewport& view,
                                          const MapViewState& state, Size size) {
  last_ = update_parts(renderer, map, view, state, size);
  return last_;
}

MapViewCache::Update MapViewCache::update_parts(MapRenderer& renderer, const world::MapData& map,
                                                const MapViewport& view, const MapViewState& state, Size size) {
  if (const std::string_view why = changed_setting(renderer, map, view, state, size); !why.empty()) {
    return draw_whole(renderer, map, view, state, size, why);
  }
  const world::MapFiles& f = map.files();
  const Rect area = intersect(view.redraw, {0, 0, size.w, size.h});

  // The cells whose own drawing changed.
  std::vector<std::uint8_t> changed(kCells, 0);
  bool any = mark_changed_cells(copy_, f, changed, kLayers);
  const bool dr_changed = f.dr != copy_.dr;
  if (view.portal_tunnels && (f.mr != copy_.mr || dr_changed) &&
      tunnel_key(f, renderer.view_tables().track_kind) != tunnels_) {
    return draw_whole(renderer, map, view, state, size, "tunnels");
  }
  std::vector<world::VehicleCar> cars = sorted_cars(map);
  if (cars != cars_) {
    std::size_t a = 0;
    std::size_t b = 0;
    while (a < cars.size() || b < cars_.size()) {
      const std::uint32_t ka = a < cars.size() ? car_cell(cars[a]) : std::numeric_limits<std::uint32_t>::max();
      const std::uint32_t kb = b < cars_.size() ? car_cell(cars_[b]) : std::numeric_limits<std::uint32_t>::max();
      const std::uint32_t k = std::min(ka, kb);
      std::size_t ea = a;
      std::size_t eb = b;
      while (ea < cars.size() && car_cell(cars[ea]) == k) ++ea;
      while (eb < cars_.size() && car_cell(cars_[eb]) == k) ++eb;
      if (!std::equal(cars.begin() + static_cast<std::ptrdiff_t>(a), cars.begin() + static_cast<std::ptrdiff_t>(ea),
                      cars_.begin() + static_cast<std::ptrdiff_t>(b),
                      cars_.begin() + static_cast<std::ptrdiff_t>(eb))) {
        // Only the cars' own sprites change: all else the cell paints stays as it was.
        if (changed[k] == 0) changed[k] = kCars;
        any = true;
      }
      a = ea;
      b = eb;
    }
  }

  // A scroll moves the pixels that stay in view.
  const CellRange old_range = range_;
  const CellRange range = redraw_cells(view);
  std::vector<Rect> parts;
  Update u;
  const Point shift{32 * (view_.cell_x - view.cell_x) + (view_.scroll.x - view.scroll.x),
                    8 * (view_.cell_y - view.cell_y) + (view_.scroll.y - view.scroll.y)};
  if (shift.x != 0 || shift.y != 0) {
    // Grouped terrain leaves the columns at the view's sides unpainted; they are painted anew.
    const std::int32_t inset = grouped(view_) || grouped(view) ? 8 : 0;
    const Rect source{area.x + inset, area.y, area.w - 2 * inset, area.h};
    const Rect target = intersect({source.x + shift.x, source.y + shift.y, source.w, source.h}, area);
    if ((grouped(view_) || grouped(view)) && (shift.x % 8 != 0 || view.origin.x % 8 != 0)) {
      return draw_whole(renderer, map, view, state, size, "columns");
    }
    if (pixels_of(target) * 2 < pixels_of(area)) return draw_whole(renderer, map, view, state, size, "far scroll");
    const auto move_row = [&](std::int32_t y) {
      std::uint8_t* row = picture_.row(y).data();
      std::memmove(row + target.x, picture_.row(y - shift.y).data() + (target.x - shift.x),
                   static_cast<std::size_t>(target.w));
    };
    if (shift.y > 0) {
      for (std::int32_t y = target.y + target.h - 1; y >= target.y; --y) move_row(y);
    } else {
      for (std::int32_t y = target.y; y < target.y + target.h; ++y) move_row(y);
    }
    u.moved = true;
    // The strips around the moved pixels.
    parts.push_back({area.x, area.y, area.w, target.y - area.y});
    parts.push_back({area.x, target.y + target.h, area.w, area.y + area.h - target.y - target.h});
    parts.push_back({area.x, target.y, target.x - area.x, target.h});
    parts.push_back({target.x + target.w, target.y, area.x + area.w - target.x - target.w, target.h});
  }
  view_ = view;
  range_ = range;

  // Boxes before the change: of changed cells that were drawn, and of cells that left the range.
  // A cell whose cars alone changed gives the box of its cars.
  const auto add_box = [&](std::int32_t x, std::int32_t y, bool cars_only) {
    const std::size_t i = cell_index(x, y);
    const Rect& b = cars_only ? car_boxes_[i] : boxes_[i];
    if (b.empty()) return;
    const Point a = cell_screen_position(view, x, y);
    parts.push_back(intersect({a.x + b.x, a.y + b.y, b.w, b.h}, area));
  };
  if (any) {
    for (std::int32_t y = 0; y < kSide; ++y) {
      for (std::int32_t x = 0; x < kSide; ++x) {
        const std::size_t i = cell_index(x, y);
        if (changed[i] == 0) continue;
        // A cell that leaves the range is painted by no one: its whole box goes.
        if (in_range(old_range, x, y) && measured_[i] != 0) add_box(x, y, changed[i] == kCars && in_range(range, x, y));
        measured_[i] = 0;
      }
    }
  }
  if (!(old_range == range)) {
    for (std::int32_t y = std::max(old_range.y0, 0); y < std::min(old_range.y1, kSide); ++y) {
      for (std::int32_t x = std::max(old_range.x0, 0); x < std::min(old_range.x1, kSide); ++x) {
        if (!in_range(range, x, y) && measured_[cell_index(x, y)] != 0) add_box(x, y, false);
      }
    }
  }
  // Boxes after it: of changed cells and of cells that entered the range.
  if (!measure_range(renderer, map, view, range))
    return draw_whole(renderer, map, view, state, size, "dependent cells");
  for (std::int32_t y = std::max(range.y0, 0); y < std::min(range.y1, kSide); ++y) {
    for (std::int32_t x = std::max(range.x0, 0); x < std::min(range.x1, kSide); ++x) {
      const bool entered = !in_range(old_range, x, y);
      const std::uint8_t c = changed[cell_index(x, y)];
      if (c != 0 || entered) add_box(x, y, c == kCars && !entered);
    }
  }
  if (any || cars != cars_) remember(map);

  std::erase_if(parts, [](const Rect& r) { return r.empty(); });
  if (grouped(view)) {
    for (Rect& r : parts) r = to_columns(r, area);
  }
  // The blocks are whole 8-pixel columns wide, so that grouped terrain needs no widening of them.
  bound_parts(parts, kMaxParts, area, 8);
  merge_parts(parts);
  std::erase_if(parts, [](const Rect& r) { return r.empty(); });
  for (const Rect& part : parts) {
    picture_.fill_rect(part, 0);
    ++u.parts;
    u.pixels += pixels_of(part);
    u.bounds = bounding(u.bounds, part);
  }
  if (!parts.empty()) renderer.draw_cells(picture_, map, view, state, range, boxes_, parts);
  return u;
}

}  // namespace vlk::render

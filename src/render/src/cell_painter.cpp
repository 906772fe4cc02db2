#include "cell_painter.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/render/hd_map.hpp>

namespace vlk::render {
namespace {

constexpr std::size_t kCells = 16384;
constexpr std::int32_t kTop = 127;

std::int32_t floor8(std::int64_t v) { return static_cast<std::int32_t>(v >= 0 ? v / 8 * 8 : -((-v + 7) / 8) * 8); }

std::int32_t clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Copies every non-zero byte of `from` over `to`: sprite pixel 0 is transparent. Eight bytes at
// a time without a branch for each pixel, as sprite rows mix transparent and opaque pixels.
void merge_opaque(const std::uint8_t* from, std::uint8_t* to, std::size_t n) {
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t s = 0;
    std::uint64_t d = 0;
    std::memcpy(&s, from + i, 8);
    if (s == 0) continue;
    std::memcpy(&d, to + i, 8);
    // The high bit of each byte of `nonzero` is set when that byte of s is not zero.
    const std::uint64_t nonzero = (((s & kLow7) + kLow7) | s) & kHigh;
    const std::uint64_t mask = (nonzero >> 7) * 0xffU;
    d = (s & mask) | (d & ~mask);
    std::memcpy(to + i, &d, 8);
  }
  for (; i < n; ++i) {
    if (from[i] != 0) to[i] = from[i];
  }
}

bool layers_fit(const world::MapFiles& f) {
  return f.mb.size() == kCells && f.mr.size() == 2 * kCells && f.mh.size() == kCells && f.ma.size() == kCells &&
         f.db.size() % world::kDbLevels == 0 && f.dr.size() == world::kDrEntries * world::kDrLevels &&
         (f.mx.empty() || f.mx.size() == kCells) && (f.pieces.empty() || f.pieces.size() == kCells);
}

}  // namespace

CellPainter::CellPainter(MapRenderer& r, Framebuffer8& fb, const world::MapData& map, const MapViewport& view,
                         const MapViewState& state)
    : CellPainter(r, fb, map.files(), map.rotated(), view, state) {
  if (!layers_ok_) return;
  for (const world::VehicleCar& car : map.vehicle_cars()) {
    if (car.x < 0 || car.x > kTop || car.y < 0 || car.y > kTop) continue;
    const auto k = static_cast<std::uint32_t>((car.y * 128 + car.x) * 16 + (car.level & 15));
    cars_[k].push_back(car);
  }
  if (view_.portal_tunnels) find_tunnels();
}

CellPainter::CellPainter(MapRenderer& r, Framebuffer8& fb, const world::MapFiles& files, bool map_rotated,
                         const MapViewport& view, const MapViewState& state)
    : r_(r), t_(r.view_tables_), fb_(fb), files_(files), view_(bounded(view)), state_(state) {
  d_ = std::clamp(view_.deepest_level, 0, 15);
  half_ = view_.zoom == 2;
  rot_ = view_.rotated || map_rotated;
  hd_ = r.hd_canvas_;
  if (hd_ != nullptr && r.hd_sprites_ != nullptr && !half_ && r.hd_sprites_->scale == hd_->scale()) {
    hd_set_ = r.hd_sprites_;
  }
  clip_to(view_.redraw);
  layers_ok_ = layers_fit(files_);
  cell_types_ = files_.db.size() / world::kDbLevels;
}

void CellPainter::clip_to(const Rect& part) {
  MapViewport v;
  v.redraw = part;
  view_.redraw = bounded(v).redraw;
  const Rect& rd = view_.redraw;
  const std::int64_t right = std::int64_t{rd.x} + rd.w;
  const std::int64_t bottom = std::int64_t{rd.y} + rd.h;
  clip_x0_ = std::max(rd.x, 0);
  clip_x1_ = clamp32(std::min<std::int64_t>(fb_.width(), right));
  clip_y0_ = std::max(rd.y, 0);
  clip_y1_ = clamp32(std::min<std::int64_t>(fb_.height(), bottom));
  terrain_x0_ = std::max(floor8(rd.x), 0);
  terrain_x1_ = std::min(fb_.width(), floor8(right));
  half_terrain_y1_ = clamp32(std::min<std::int64_t>(bottom, fb_.height() - 1));
  if (half_) {
    vclip_y0_ = clamp32(2 * std::int64_t{rd.y} - view_.origin.y);
    vclip_y1_ = clamp32(2 * bottom - view_.origin.y);
  } else {
    vclip_y0_ = rd.y;
    vclip_y1_ = clamp32(bottom);
  }
}

Point CellPainter::map_cell() const { return rot_ ? Point{kTop - x_, kTop - y_} : Point{x_, y_}; }

std::size_t CellPainter::map_index() const {
  const Point p = map_cell();
  return static_cast<std::size_t>(p.y) * 128 + static_cast<std::size_t>(p.x);
}

std::uint32_t CellPainter::key(std::int32_t level) const {
  return static_cast<std::uint32_t>(map_index() * 16 + static_cast<std::size_t>(level & 15));
}

std::uint16_t CellPainter::mr_word(std::size_t cell) const {
  return static_cast<std::uint16_t>(files_.mr[2 * cell] | (files_.mr[2 * cell + 1] << 8));
}

std::int32_t CellPainter::vertex(std::int32_t vx, std::int32_t vy) const {
  vx = std::clamp(vx, 0, kTop);
  vy = std::clamp(vy, 0, kTop);
  if (!rot_) return files_.mh[static_cast<std::size_t>(vy * 128 + vx)] & 63;
  // The rotated view reads one byte past the mirrored vertex, as the original view does.
  const auto i = static_cast<std::size_t>((kTop - vy) * 128 + (kTop - vx)) + 1;
  return i < files_.mh.size() ? files_.mh[i] & 63 : 0;
}

void CellPainter::find_tunnels() {
  MapRenderer::KeptTunnels& kept = r_.tunnels_;
  if (kept.valid && kept.mr == files_.mr && kept.dr == files_.dr) {
    tunnels_ = &kept.cells;
    return;
  }
  kept.valid = false;
  kept.cells.clear();
  // Reads the layers directly (their sizes were checked): a cell without a track entry is passed
  // over at once.
  for (std::int32_t y = 0; y < 128; ++y) {
    const bool edge_only = y >= 24 && y <= 112;
    for (std::int32_t x = 0; x < 128; ++x) {
      if (edge_only && x > 1 && x < 124) continue;
      const std::uint16_t entry = mr_word(static_cast<std::size_t>(y) * 128 + static_cast<std::size_t>(x)) & 0x3FF;
      if (entry == 0) continue;
      const std::size_t row = std::size_t{entry} * world::kDrLevels;
      for (std::int32_t level = 0; level <= 11; ++level) {
        if (files_.dr[row + static_cast<std::size_t>(level)] != 8) continue;
        const PortalTunnel t = portal_tunnel(files_, t_.track_kind, x, y, level);
        for (const Point& c : portal_tunnel_cells(files_, t_.track_kind, x, y, level)) {
          kept.cells.emplace(static_cast<std::uint32_t>((c.y * 128 + c.x) * 16 + level), t);
        }
      }
    }
  }
  kept.mr = files_.mr;
  kept.dr = files_.dr;
  kept.valid = true;
  tunnels_ = &kept.cells;
}

void CellPainter::record(HdMapRecording& rec) {
  if (half_) return;
  rec_ = &rec;
  hd_ = nullptr;
  hd_set_ = nullptr;
  rec.clip = {clip_x0_, clip_y0_, clip_x1_ - clip_x0_, clip_y1_ - clip_y0_};
}

void CellPainter::run() {
  const CellRange range = redraw_cells(view_);
  VLK_LOG_TRACE("render", "map view: cells x {}..{} y {}..{}, D {}, zoom {}, rotated {}", range.x0, range.x1 - 1,
                range.y0, range.y1 - 1, d_, view_.zoom, rot_);
  if (!layers_ok_) return;
  for (std::int32_t y = std::max(range.y0, 0); y < range.y1; ++y) {
    for (std::int32_t x = std::max(range.x0, 0); x < range.x1; ++x) cell(x, y);
  }
}

void CellPainter::run(const CellRange& range, std::span<const Rect> boxes) {
  if (!layers_ok_) return;
  const bool filter = boxes.size() >= kCells;
  for (std::int32_t y = std::max(range.y0, 0); y < std::min(range.y1, kTop + 1); ++y) {
    for (std::int32_t x = std::max(range.x0, 0); x < std::min(range.x1, kTop + 1); ++x) {
      if (filter) {
        const Rect& b = boxes[static_cast<std::size_t>(y) * 128 + static_cast<std::size_t>(x)];
        if (b.empty()) continue;
        const Point a = cell_screen_position(view_, x, y);
        const std::int64_t bx = std::int64_t{a.x} + b.x;
        const std::int64_t by = std::int64_t{a.y} + b.y;
        if (bx >= clip_x1_ || by >= clip_y1_ || bx + b.w <= clip_x0_ || by + b.h <= clip_y0_) continue;
      }
      cell(x, y);
    }
  }
}

void CellPainter::measure() {
  // Far beyond any frame buffer, yet far from overflowing in the sums of a draw.
  constexpr std::int32_t kFar = 1 << 28;
  measuring_ = true;
  hd_ = nullptr;
  hd_set_ = nullptr;
  rec_ = nullptr;
  clip_x0_ = clip_y0_ = vclip_y0_ = terrain_x0_ = -kFar;
  clip_x1_ = clip_y1_ = vclip_y1_ = terrain_x1_ = half_terrain_y1_ = kFar;
  reset_extent();
}

void CellPainter::reset_extent() {
  all_.reset();
  cars_ext_.reset();
}

void CellPainter::Extent::reset() {
  x0 = y0 = std::numeric_limits<std::int64_t>::max();
  x1 = y1 = std::numeric_limits<std::int64_t>::min();
}

void CellPainter::Extent::widen(std::int64_t ax0, std::int64_t ay0, std::int64_t ax1, std::int64_t ay1) {
  x0 = std::min(x0, ax0);
  y0 = std::min(y0, ay0);
  x1 = std::max(x1, ax1);
  y1 = std::max(y1, ay1);
}

Rect CellPainter::Extent::rect() const {
  if (x0 >= x1 || y0 >= y1) return {};
  return {clamp32(x0), clamp32(y0), clamp32(x1 - x0), clamp32(y1 - y0)};
}

Rect CellPainter::extent() const { return all_.rect(); }

Rect CellPainter::car_extent() const { return cars_ext_.rect(); }

void CellPainter::widen(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  if (x0 >= x1 || y0 >= y1) return;
  all_.widen(x0, y0, x1, y1);
  if (drawing_cars_) cars_ext_.widen(x0, y0, x1, y1);
}

void CellPainter::report() const {
  if (bad_type_.count > 0) {
    VLK_LOG_WARN("render",
                 "cell ({}, {}) has cell type {}, DB.DAT holds only {}; cell skipped ({} such cells in this draw)",
                 bad_type_.x, bad_type_.y, bad_type_.value, cell_types_, bad_type_.count);
  }
  if (bad_sprite_.count > 0) {
    VLK_LOG_WARN("render",
                 "cell ({}, {}) level {}: sprite id {:#x} does not exist; skipped ({} such sprites in this draw)",
                 bad_sprite_.x, bad_sprite_.y, bad_sprite_.level, bad_sprite_.value, bad_sprite_.count);
  }
  if (bad_variant_.count > 0) {
    VLK_LOG_WARN(
        "render",
        "cell ({}, {}) level {}: sprite id {:#x} has no usable variant; skipped ({} such sprites in this draw)",
        bad_variant_.x, bad_variant_.y, bad_variant_.level, bad_variant_.value, bad_variant_.count);
  }
}

void CellPainter::cell(std::int32_t x, std::int32_t y) {
  if (!layers_ok_ || x < 0 || x > kTop || y < 0 || y > kTop) return;
  x_ = x;
  y_ = y;
  level_ = 0;
  const std::size_t p = map_index();
  const std::uint16_t mr = mr_word(p);
  type_ = files_.mb[p] + 256u * ((mr >> 12) & 3u) + (files_.mx.empty() ? 0u : 512u * files_.mx[p]);
  if (type_ >= cell_types_) {
    if (bad_type_.count++ == 0) bad_type_ = {1, x, y, 0, type_};
    return;
  }
  entry_ = mr & 0x3FF;
  mr_view_ = mr_word(static_cast<std::size_t>(y) * 128 + static_cast<std::size_t>(x));
  f_ = files_.mh[p] >> 6;
  raw_ = {vertex(x + (y & 1), y - 1), vertex(x, y), vertex(x + 1, y), vertex(x + (y & 1), y + 1)};
  raw_low_ = *std::min_element(raw_.begin(), raw_.end()) / 4;
  m_ = std::min(raw_low_, d_);
  const std::size_t row = std::size_t{type_} * world::kDbLevels;
  water3_ = files_.db[row + 3] == 0x34 && d_ == 15;
  const Point anchor = cell_screen_position(view_, x, y);
  sx_ = anchor.x;
  sy_ = anchor.y;

  std::int32_t level = 0;
  std::int32_t yc = sy_;
  while (level <= 15) {
    level_ = level;
    if (water3_) r_.water_skip_ = false;
    const std::uint16_t code = files_.db[row + static_cast<std::size_t>(level)];
    std::uint16_t track = 255;
    std::int32_t k = -1;
    bool special = false;
    bool straight_to_sprites = false;
    if (level <= 11) {
      track = files_.dr[std::size_t{entry_} * world::kDrLevels + static_cast<std::size_t>(level)];
      k = entry_ != 0 ? t_.track_kind[track] : -1;
      special = code == 0x36 || (entry_ != 0 && k == -3);
    } else {
      straight_to_sprites = code == 0x36;
    }
    bool shows_terrain = false;
    if (straight_to_sprites) {
      shows_terrain = false;
    } else if (special) {
      shows_terrain = level <= 2 && level == m_;
    } else {
      shows_terrain = level == m_ || (level == 3 && water3_);
    }
    bool sprites = shows_terrain ? terrain_part(code, k, yc) : true;
    if ((special || straight_to_sprites) && bare_slope_ground(code, track, k, level)) {
      // The level's terrain first; its sprite path follows as on any other level of the fill.
      (void)terrain_part(code, k, yc);
      sprites = true;
    }
    if (sprites && sprite_part(code, track, k, level, yc) == Next::stop_cell) return;
    level += 1;
    yc -= 16;
  }
}

// A level of the fill code 0x36 whose ground no sprite draws: the fill on the sloped ground of a
// cell above level 2, the view not cut at or below it, and no slope piece of rail or road (track
// kinds 4 and 8, whose sprites carry their own ground) on it. Such a level takes the sprite path
// only (a special level above level 2, and any level above 11), where the fill's sprite 54 is
// drawn at the cut level alone and a support or other piece draws only itself, so its ground is a
// hole. The map editor leaves its hills so (the terrain tool writes the fill up to and on a sloped
// cell's ground, and the rail and road tools stand their supports on it); a map that shows no
// hole holds no such level. Its ground is drawn as the terrain of the level. Flat ground, the
// levels at and below level 2, slope pieces and the cut face keep their usual path.
bool CellPainter::bare_slope_ground(std::uint16_t code, std::uint16_t track, std::int32_t k, std::int32_t level) const {
  if (code != 0x36 || level <= 2 || level != raw_low_ || level >= d_) return false;
  if (entry_ != 0 && track != 255 && (k == 4 || k == 8)) return false;
  return std::any_of(raw_.begin(), raw_.end(), [&](std::int32_t c) { return c != raw_[0]; });
}

CellPainter::Next CellPainter::sprite_part(std::uint16_t id, std::uint16_t track, std::int32_t k, std::int32_t& level,
                                           std::int32_t& yc) {
  r_.water_skip_ = true;
  if (d_ > 2 && id >= 150 && id <= 167) return tower(id, level, yc);
  if (yc < vclip_y0_ - 16) return Next::stop_cell;
  if (yc > vclip_y1_ + 15) return Next::level;
  const std::int32_t l = level;
  if (type_ != 0 && id < 255) level_sprite(id <= 1 ? static_cast<std::uint16_t>(id + state_.mesh) : id, l, yc, l);
  if (level > 11) return Next::level;
  if (tunnels_ != nullptr && !tunnels_->empty()) {
    if (const auto it = tunnels_->find(key(l)); it != tunnels_->end()) {
      level_sprite(it->second.back, l, yc, l);
      level_sprite(it->second.mouth, l, yc, l);
      return Next::level;
    }
  }
  if (entry_ == 0 || k == 0) return Next::level;
  const bool portal_piece = track == 8 && view_.portal_tunnels;
  bool two_part_allowed = true;
  if (l <= 2 && l < d_ && (k == 4 || k == 8)) {
    level_sprite((track & 2) != 0 ? 57 : 58, l, yc, l);
    if (f_ == 3 && track % 2 == 0) {
      level_sprite((track & 3) == 2 ? 58 : 57, l, yc, l);
    } else if (f_ == 0 && track % 2 == 1) {
      level_sprite((track & 3) == 1 ? 3 : 7, l, yc, l);
    }
    two_part_allowed = false;
  }
  if (portal_piece) {
    if (files_.mr.size() >= 32768) {
      const Point mc = map_cell();
      const PortalTunnel t = portal_tunnel(files_, t_.track_kind, mc.x, mc.y, l);
      if (t.mouth != 0) {
        level_sprite(t.back, l, yc, l);
        vehicles(yc, t.mouth);
        level_sprite(t.mouth, l, yc, l);
        return Next::level;
      }
    }
    two_part_allowed = true;
  }
  if (two_part_allowed && (k == 5 || k == 7 || k == 9 || k == 10 || k == 12 || k == 13)) {
    level_sprite(static_cast<std::uint16_t>(track - 1), l, yc, l);
    vehicles(yc, track);
    level_sprite(track, l, yc, l);
    return Next::level;
  }
  level_sprite(track, l, yc, l);
  vehicles(yc, track);
  return Next::level;
}

CellPainter::Next CellPainter::tower(std::uint16_t id, std::int32_t& level, std::int32_t& yc) {
  const std::size_t k = id - 150u;
  const std::uint8_t a = files_.ma[map_index()];
  const std::int32_t n = a & 7;
  const std::int32_t l = level;
  for (std::int32_t i = 0; i <= n; ++i) {
    const std::int32_t yi = yc - 16 * i;
    if (yi < vclip_y0_ - 16) return Next::stop_cell;
    if (yi <= vclip_y1_ + 15) {
      if (i == 0) level_sprite(11, l, yi, l);
      level_sprite(static_cast<std::uint16_t>(256 + t_.towers[k].storey[static_cast<std::size_t>(i)]), l + i, yi,
                   l + i);
    }
  }
  if (d_ != raw_low_ && n + 2 < d_) {
    std::uint16_t roof = 255;
    bool has_roof = true;
    if (n < ((a >> 4) & 7)) {
      roof = t_.roof_growing[k];
      if (roof == 277 && (x_ + y_) % 9 == 2) roof = 256;
    } else if ((a & 8) != 0) {
      roof = t_.roof_done[k];
      if (roof == 279 && (x_ + y_) % 11 == 6) roof = 278;
    } else {
      has_roof = false;
    }
    const std::int32_t roof_level = l + n + 1 - (id == 155 && t_.towers[5].variant == 7 ? 1 : 0);
    if (has_roof && roof != 255) {
      const std::int32_t yr = yc - 16 * (roof_level - l);
      if (yr < vclip_y0_ - 16) return Next::stop_cell;
      if (yr <= vclip_y1_ + 15) level_sprite(roof, roof_level, yr, l + n);
    }
  }
  level = l + n + 2;
  yc -= 16 * (n + 1);
  return Next::level;
}

Point CellPainter::halved(std::int32_t x, std::int32_t y) const {
  const Point o = view_.origin;
  return {o.x + (x - o.x) / 2, o.y + (y - o.y) / 2};
}

void CellPainter::level_sprite(std::uint16_t id, std::int32_t level, std::int32_t yc, std::int32_t visible_level) {
  if (id == 54) {
    if (level != d_ || visible_level > level) return;
  } else {
    if (visible_level > d_) return;
    if ((id == 52 || id == 53) && r_.water_skip_) return;
    if (id == 15 && level < d_) return;
    if (level == d_) {
      if (id == 179)
        id = 10;
      else if (id == 188)
        id = 6;
      else if (id == 189)
        id = 9;
      else if (id >= 257 && id <= 272 && level == raw_low_)
        id = 2;
    }
  }
  const std::int32_t saved_level = level_;
  level_ = level;
  Point at{sx_, yc - 16};
  if (half_) at = halved(sx_, yc - 16);
  std::int32_t column = x_;
  std::int32_t row = y_;
  if (!files_.pieces.empty()) {
    const Point mc = map_cell();
    const std::uint16_t w = files_.pieces[map_index()];
    if ((w & 0x8000) != 0 && ((w >> 8) & 15) == level) {
      const std::int32_t lo = w & 15;
      const std::int32_t mid = (w >> 4) & 15;
      const std::int32_t c = mc.y;
      const std::int32_t i = mc.x;
      const std::int32_t f = c - 2 * level - lo - mid;
      row = c - lo - mid;
      column = i - (c - 2 * level) / 2 + mid + f / 2;
      if (rot_) {
        row = kTop - row;
        column = kTop - column;
      }
    }
  }
  try {
    id = r_.resolver_.variant(id, column, row, level, mr_view_);
  } catch (const formats::FormatError&) {
    if (bad_variant_.count++ == 0) bad_variant_ = {1, x_, y_, level, id};
    level_ = saved_level;
    return;
  }
  special(id, at.x, at.y, nullptr);
  level_ = saved_level;
}

void CellPainter::vehicles(std::int32_t yc, std::uint16_t track) {
  if (cars_.empty()) return;
  const auto it = cars_.find(key(level_));
  if (it == cars_.end()) return;
  drawing_cars_ = true;
  for (const world::VehicleCar& car : it->second) {
    const std::uint16_t s = car.sprite;
    std::int32_t y = yc - 16;
    if (s <= 395 && (s & 15) > 11) y -= (track & 3) * 4;
    Point at{sx_, y};
    if (half_) at = halved(sx_, y);
    special(s, at.x, at.y, &car);
  }
  drawing_cars_ = false;
}

void CellPainter::special(std::uint16_t id, std::int32_t sx, std::int32_t sy, const world::VehicleCar* car) {
  const std::int32_t unit = half_ ? 2 : 4;
  const std::vector<formats::Sprite>& set = half_ ? r_.half_sprites_ : r_.graphics_.sprites;
  if (id == 56 || id == 59) id = 12;
  if (id == 199) id = state_.sprite_c7;
  if (rot_) {
    if ((id >= 18 && id <= 27) || id == 29 || id == 198 || (id >= 320 && id <= 395) || (id >= 400 && id <= 406) ||
        id == 421) {
      return;
    }
    const auto& remap = t_.rotate_remap;
    if (id < 224) {
      id = remap[id];
    } else if (id >= 296 && id <= 307) {
      id = static_cast<std::uint16_t>(256 + remap[id - 72u]);
    } else if (id >= 464 && id <= 467) {
      id = static_cast<std::uint16_t>(256 + remap[id - 228u]);
    } else if (id >= 492 && id <= 495) {
      id = static_cast<std::uint16_t>(256 + remap[id - 252u]);
    }
  }
  if (id >= 332 && id <= 395 && (id & 15) > 11) sy += ((id & 15) - f_ - 12) * unit;
  if (id >= 112 && id <= 119) {
    std::int32_t r = t_.water_rows[static_cast<std::size_t>(4 * (id - 112) + f_)];
    if (half_) r /= 2;
    if (63 < set.size()) {
      const formats::Sprite& s63 = set[63];
      const auto h = static_cast<std::int32_t>(s63.image.height);
      if (h - r > 0) blit(63, sx, sy + s63.y_offset + r, false, h - r, nullptr);
    }
    sy -= unit * f_;
  }
  if (id == 31) {
    const std::int32_t y1 = 1 < set.size() ? set[1].y_offset : 0;
    const std::int32_t y31 = 31 < set.size() ? set[31].y_offset : 0;
    blit(1, sx, sy + y1, false, -1, nullptr);
    blit(31, sx, sy + y31 + (half_ ? 4 : 8), false, -1, nullptr);
    blit(31, sx, sy + y31, false, -1, nullptr);
    return;
  }
  const world::ResolvedSprite m = r_.resolver_.mirror(id);
  if (m.id < set.size()) sy += set[m.id].y_offset;
  blit(m.id, sx, sy, m.mirrored, -1, car);
}

void CellPainter::blit(std::uint16_t id, std::int32_t x, std::int32_t y, bool mirrored, std::int32_t rows,
                       const world::VehicleCar* car) {
  const std::vector<formats::Sprite>& set = half_ ? r_.half_sprites_ : r_.graphics_.sprites;
  if (id >= set.size()) {
    if (bad_sprite_.count++ == 0) bad_sprite_ = {1, x_, y_, level_, id};
    return;
  }
  const formats::IndexedImage& img = set[id].image;
  const auto width = static_cast<std::int32_t>(img.width);
  std::int32_t n = static_cast<std::int32_t>(img.height);
  if (rows >= 0) n = std::min(n, rows);
  if (n <= 0 || width <= 0) return;
  // A sprite made elsewhere with too few pixels is not drawn.
  if (img.pixels.size() < std::size_t{img.width} * img.height) return;
  if (measuring_) {
    widen(x, y, std::int64_t{x} + width, std::int64_t{y} + n);
    return;
  }
  if (r_.trace_ != nullptr) {
    r_.trace_->push_back({MapDrawCall::Kind::sprite, x_, y_, level_, id, {x, y}, mirrored, {}, {}});
  }
  if (rec_ != nullptr) {
    const Rect box = intersect({x, y, width, n}, rec_->clip);
    if (!box.empty()) {
      HdMapOp op;
      op.kind = HdMapOp::Kind::sprite;
      op.mirrored = mirrored;
      op.car = car != nullptr;
      op.model = car != nullptr ? car->model : std::uint8_t{0};
      op.id = id;
      op.rows = n;
      op.at = {x, y};
      op.box = box;
      rec_->ops.push_back(op);
    }
  }
  const formats::HdImage* hd_image = hd_set_ != nullptr ? hd_set_->find(id) : nullptr;
  const std::int32_t r0 = std::max(0, clip_y0_ - y);
  const std::int32_t r1 = clamp32(std::min<std::int64_t>(n, std::int64_t{clip_y1_} - y));
  const std::int32_t c0 = std::max(0, clip_x0_ - x);
  const std::int32_t c1 = clamp32(std::min<std::int64_t>(width, std::int64_t{clip_x1_} - x));
  const std::array<std::uint8_t, 256>* remap = car != nullptr ? &r_.car_remap(car->model) : nullptr;
  // Pixel by pixel where the HD canvas takes every pixel too, or where a recoloured pixel is 0
  // (which would read as transparent); otherwise each row (mirrored and recoloured first when
  // asked) is merged eight bytes at a time.
  const bool per_pixel = (hd_ != nullptr && hd_image == nullptr) || (car != nullptr && !r_.car_remap_opaque(car->model));
  const auto cols = static_cast<std::size_t>(std::max(0, c1 - c0));
  if (!per_pixel && (mirrored || car != nullptr)) line_.resize(cols);
  for (std::int32_t r = r0; r < r1 && cols > 0; ++r) {
    const std::uint8_t* src = img.pixels.data() + static_cast<std::size_t>(r) * img.width;
    std::uint8_t* dst = fb_.row(y + r).data();
    if (per_pixel) {
      for (std::int32_t c = c0; c < c1; ++c) {
        std::uint8_t v = src[mirrored ? width - 1 - c : c];
        if (v == 0) continue;
        if (remap != nullptr) v = (*remap)[v];
        dst[x + c] = v;
        if (hd_ != nullptr && hd_image == nullptr) hd_->put({x + c, y + r}, v);
      }
      continue;
    }
    const std::uint8_t* from = src + c0;
    if (mirrored || car != nullptr) {
      for (std::size_t c = 0; c < cols; ++c) {
        const std::int32_t i = c0 + static_cast<std::int32_t>(c);
        const std::uint8_t v = src[mirrored ? width - 1 - i : i];
        line_[c] = remap != nullptr ? (*remap)[v] : v;  // pixel 0 stays 0: transparent
      }
      from = line_.data();
    }
    merge_opaque(from, dst + x + c0, cols);
  }
  if (hd_image != nullptr) {
    HdCanvas::BlitOptions options;
    options.mirrored = mirrored;
    options.transparent_zero = true;
    options.max_rows = rows < 0 ? -1 : n;
    options.reference = hd_set_->reference;
    if (remap != nullptr) options.remap = remap->data();
    hd_->blit(*hd_image, {x, y}, {clip_x0_, clip_y0_, clip_x1_ - clip_x0_, clip_y1_ - clip_y0_}, options);
  }
}

// ---- terrain ----

std::array<std::int32_t, 4> CellPainter::cut_corners() const {
  std::array<std::int32_t, 4> c{};
  for (std::size_t i = 0; i < 4; ++i) c[i] = std::min(raw_[i], 4 * d_);
  return c;
}

bool CellPainter::is_terrain_id(std::uint16_t id) const {
  return std::find(t_.terrain_ids.begin(), t_.terrain_ids.end(), id) != t_.terrain_ids.end();
}

bool CellPainter::terrain_part(std::uint16_t id, std::int32_t k, std::int32_t yc) {
  const std::array<std::int32_t, 4> c = cut_corners();
  const bool level_surface = c[0] == c[1] && c[1] == c[2] && c[2] == c[3] && c[0] % 4 == 0;
  if (level_surface) {
    const bool test = id != 255 || (level_ > 2 && *std::max_element(raw_.begin(), raw_.end()) <= 12);
    if (test && !is_terrain_id(id)) return true;
  }
  const std::int32_t p11 = d_ == 15 ? 2 : 0;
  bool three = false;
  for (std::size_t i = 0; i < 4 && !three; ++i) {
    if (c[i] % 4 == 0 && std::count(c.begin(), c.end(), c[i]) >= 3) three = true;
  }
  const bool k57 = k == 5 || k == 7;
  const bool continues = t_.kind_continues[static_cast<std::size_t>(k + 128)] == 1;
  const bool water = id == 52 || id == 53;
  const std::int32_t l = level_;
  if (three && l >= raw_low_) {
    if (id > 254 || type_ == 0) {
      terrain(0, 0, p11);
      return k57;
    }
    if (water && d_ == 15) {
      level_sprite(id, l, yc, l);
      terrain(0, 2, 2);
      return true;
    }
    if (water) {
      terrain(0, 0, 1);
      return k57;
    }
    level_sprite(id <= 1 ? static_cast<std::uint16_t>(id + state_.mesh) : id, l, yc, l);
    terrain(0, 0, p11);
    return k57;
  }
  if (water) {
    if (water3_) {
      level_sprite(id, l, yc, l);
      terrain(1, 2, p11);
      return true;
    }
    terrain(1, 0, p11);
    return continues || k57;
  }
  if (l > 2 || id != 255) {
    terrain(1, 0, p11);
    return continues || (id >= 32 && id <= 47) || k57;
  }
  if (is_terrain_id(files_.db[std::size_t{type_} * world::kDbLevels + 3])) terrain(1, 0, p11);
  return continues || k57;
}

void CellPainter::terrain(std::int32_t p7, std::int32_t p8, std::int32_t p11) {
  const std::array<std::int32_t, 4> c = cut_corners();
  TerrainFlags flags{p7, p8, p11, 1, *std::min_element(raw_.begin(), raw_.end()) < 12 ? 1 : 0};
  for (std::size_t i = 0; i < 4; ++i) {
    if (raw_[i] > 4 * d_) flags.p12 = 0;
  }
  if (r_.trace_ != nullptr && !measuring_) {
    r_.trace_->push_back({MapDrawCall::Kind::terrain,
                          x_,
                          y_,
                          level_,
                          0,
                          {sx_, sy_},
                          false,
                          c,
                          {flags.p7, flags.p8, flags.p11, flags.p12, flags.p13}});
  }
  const TerrainShape shape = terrain_shape(t_, c, flags, water3_, state_.mesh, sy_);
  if (!shape.visible) return;
  if (!half_) {
    full_half(shape.halves[0], false, sx_, shape.flag);
    full_half(shape.halves[1], true, sx_ + 16, shape.flag);
    return;
  }
  const Point o = view_.origin;
  const std::int32_t hx = o.x + (sx_ - o.x) / 2;
  const std::int32_t hy = o.y + (sy_ - 17 - o.y) / 2;
  const std::array<bool, 2> sides = half_sides(hx, clip_x0_, clip_x1_, view_.pixel_clip);
  for (std::size_t h = 0; h < 2; ++h) {
    if (!sides[h]) continue;
    const TerrainHalf& half = shape.halves[h];
    const HalfTerrain ht = half_terrain(t_, half, c[0], hx, hy, h == 1);
    const std::int32_t colour = half.surface_colour == 7 ? 120 : half.surface_colour;
    if (ht.rows > 0 && colour != 0) {
      const std::uint8_t grid = terrain_surface_pixel(2, colour, shape.flag);
      const std::uint8_t plain = terrain_surface_pixel(1, colour, shape.flag);
      const auto& masks = r_.graphics_.masks16;
      const std::int64_t last = std::min<std::int64_t>(ht.rows, std::int64_t{half_terrain_y1_} - ht.top);
      for (std::int64_t r = std::max<std::int64_t>(0, std::int64_t{clip_y0_} - ht.top); r <= last; ++r) {
        const std::size_t start = 256u * half.shape + (h == 1 ? 8u : 0u) + 16u * static_cast<std::size_t>(r);
        std::array<std::uint8_t, 8> mask{};
        for (std::size_t col = 0; col < 8 && start + col < masks.size(); ++col) mask[col] = masks[start + col];
        half_span(ht.x, static_cast<std::int32_t>(ht.top + r), mask.data(), grid, plain);
      }
    }
    if (ht.wall > 0 && half.wall_colour != 0) {
      const std::uint8_t w = wall_index(half.wall_colour);
      const std::int64_t start = std::int64_t{ht.top} + ht.rows;
      const std::int64_t from = std::max<std::int64_t>(start, clip_y0_);
      const std::int64_t to = std::min<std::int64_t>(start + ht.wall, half_terrain_y1_);
      for (std::int64_t y = from; y <= to; ++y) half_span(ht.x, static_cast<std::int32_t>(y), nullptr, w, w);
    }
  }
}

void CellPainter::half_span(std::int32_t x, std::int32_t y, const std::uint8_t* mask, std::uint8_t grid,
                            std::uint8_t plain) {
  if (y < clip_y0_ || y > half_terrain_y1_) return;
  const std::int32_t x_min = view_.pixel_clip ? clip_x0_ : 0;
  const std::int32_t x_max = view_.pixel_clip ? clip_x1_ : fb_.width();
  const std::int32_t k0 = std::max(0, x_min - x);
  const std::int32_t k1 = std::min(8, x_max - x);
  if (k0 >= k1) return;
  std::uint8_t* dst = fb_.pixels().data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(fb_.width());
  const bool below = y >= clip_y1_;
  for (std::int32_t k = k0; k < k1; ++k) {
    const std::uint8_t v = mask != nullptr ? mask[k] : 1;
    if (v == 0) continue;
    const std::uint8_t value = v == 2 ? grid : plain;
    dst[x + k] = value;
    if (hd_ != nullptr) hd_->put({x + k, y}, value);
    if (below) r_.overflow_.push_back({{x + k, y}, value});
  }
}

void CellPainter::full_half(const TerrainHalf& h, bool right, std::int32_t hx, std::int32_t flag) {
  const std::int32_t colour = h.surface_colour == 7 ? 120 : h.surface_colour;
  // The visible columns form one run: whole groups or single pixels inside an interval.
  std::int32_t c0 = 16;
  std::int32_t c1 = 0;
  if (view_.scroll.x == 0 && !view_.pixel_clip) {
    for (std::int32_t g = 0; g < 16; g += 8) {
      if (hx + g < terrain_x0_ || hx + g + 7 >= terrain_x1_) continue;
      c0 = std::min(c0, g);
      c1 = g + 8;
    }
  } else {
    c0 = std::max(0, clip_x0_ - hx);
    c1 = std::min(16, clip_x1_ - hx);
  }
  if (c0 >= c1) return;
  if (measuring_) {
    if (h.rows > 0 && colour != 0) widen(hx + c0, h.top, hx + c1, std::int64_t{h.top} + std::min(h.rows, 32));
    if (h.wall > 0 && h.wall_colour != 0) {
      const std::int64_t start = std::int64_t{h.top} + h.rows;
      widen(hx + c0, start, hx + c1, start + h.wall);
    }
    return;
  }
  if (rec_ != nullptr) record_half(h, right, hx, flag, c0, c1);
  const auto width = static_cast<std::size_t>(fb_.width());
  std::uint8_t* pixels = fb_.pixels().data();
  if (h.rows > 0 && colour != 0) {
    const std::uint8_t grid = terrain_surface_pixel(2, colour, flag);
    const std::uint8_t plain = terrain_surface_pixel(1, colour, flag);
    const std::int64_t first = std::max<std::int64_t>(0, std::int64_t{clip_y0_} - h.top);
    const std::int64_t last = std::min<std::int64_t>(std::min(h.rows, 32), std::int64_t{clip_y1_} - h.top);
    for (std::int64_t r = first; r < last; ++r) {
      const std::uint8_t* mask =
          r_.graphics_.masks.data() + 1024u * h.shape + 32u * static_cast<std::size_t>(r) + (right ? 16u : 0u);
      const auto y = static_cast<std::int32_t>(h.top + r);
      std::uint8_t* dst = pixels + static_cast<std::size_t>(y) * width + static_cast<std::size_t>(hx);
      for (std::int32_t col = c0; col < c1; ++col) {
        const std::uint8_t v = mask[col];
        if (v != 0) dst[col] = v == 2 ? grid : plain;
      }
      if (hd_ == nullptr) continue;
      for (std::int32_t col = c0; col < c1; ++col) {
        if (mask[col] != 0) hd_->put({hx + col, y}, dst[col]);
      }
    }
  }
  if (h.wall > 0 && h.wall_colour != 0) {
    const std::uint8_t w = wall_index(h.wall_colour);
    const std::int64_t start = std::int64_t{h.top} + h.rows;
    const std::int64_t from = std::max<std::int64_t>(start, clip_y0_);
    const std::int64_t to = std::min<std::int64_t>(start + h.wall, clip_y1_);
    for (std::int64_t y = from; y < to; ++y) {
      std::uint8_t* dst = pixels + static_cast<std::size_t>(y) * width + static_cast<std::size_t>(hx + c0);
      std::memset(dst, w, static_cast<std::size_t>(c1 - c0));
      if (hd_ != nullptr) hd_->fill({hx + c0, static_cast<std::int32_t>(y), c1 - c0, 1}, w);
    }
  }
}

void CellPainter::record_half(const TerrainHalf& h, bool right, std::int32_t hx, std::int32_t flag, std::int32_t c0,
                              std::int32_t c1) {
  const std::int32_t colour = h.surface_colour == 7 ? 120 : h.surface_colour;
  const bool surface = colour != 0 && h.rows > 0;
  const bool wall = h.wall >= 1 && h.wall_colour != 0;
  if (!surface && !wall) return;
  const std::int64_t from = surface ? std::int64_t{h.top} : std::int64_t{h.top} + h.rows;
  const std::int64_t to = wall ? std::int64_t{h.top} + h.rows + h.wall : std::int64_t{h.top} + std::min(h.rows, 32);
  const std::int64_t y0 = std::max<std::int64_t>(from, rec_->clip.y);
  const std::int64_t y1 = std::min<std::int64_t>(to, std::int64_t{rec_->clip.y} + rec_->clip.h);
  if (y0 >= y1) return;
  HdMapOp op;
  op.kind = HdMapOp::Kind::terrain;
  op.mirrored = right;
  op.surface = surface;
  op.id = h.shape;
  op.rows = h.rows;
  if (surface) {
    op.mask_one = terrain_surface_pixel(1, colour, flag);
    op.mask_two = terrain_surface_pixel(2, colour, flag);
  }
  if (wall) {
    op.wall = h.wall;
    op.wall_index = wall_index(h.wall_colour);
  }
  for (std::int32_t c = c0; c < c1; ++c) op.columns = static_cast<std::uint16_t>(op.columns | (1u << c));
  op.at = {hx, h.top};
  op.box = {hx + c0, static_cast<std::int32_t>(y0), c1 - c0, static_cast<std::int32_t>(y1 - y0)};
  rec_->ops.push_back(op);
}

}  // namespace vlk::render

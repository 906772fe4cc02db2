/*
 * Tints an already drawn map with the colours of an overlay grid, working on palette indices.
 * OverlayTinter needs a palette first; apply then walks the cells, and each pixel goes through a
 * lookup table that mapped fills on demand by blending the level's colour and searching the
 * palette for the nearest entry. The table is valid for one palette, kind and colour scheme, and
 * sync empties it when the kind or the process-wide colour-blind switch changes. PaintRegion
 * stands apart: it describes a clip rectangle with holes, queried by point or by row.
 */
#include <vlk/render/overlay.hpp>

#include <algorithm>
#include <atomic>
#include <limits>

#include <vlk/render/picking.hpp>


namespace vlk::render {

namespace {

constexpr std::int32_t kLastDrawn = 126;  // row and column 127 are never drawn

std::atomic<bool> g_colour_blind{false};

// Adding 0.5 before the cut to int rounds to nearest: 101 over 100 at opacity 0.5 gives 101.
// Opacity must lie in 0..1 for the result to fit a byte.
std::uint8_t blend_channel(std::uint8_t fg, std::uint8_t bg, double opacity) {
  return static_cast<std::uint8_t>(static_cast<int>(fg * opacity + bg * (1 - opacity) + 0.5));
}

}  // namespace

bool OverlayGrid::any() const {
  return kind != OverlayKind::none && std::any_of(level.begin(), level.end(), [](std::uint8_t v) { return v != 0; });
}

// Splits 1..max_value into five bands, rounding up so that a nonzero value never falls into band
// 0. With a maximum of 100, 20 gives 1, 21 gives 2 and 100 gives 5; larger values count as the
// maximum. The product is 64-bit, as five times a large value would overflow 32 bits.
int overlay_band(std::uint32_t value, std::uint32_t max_value) {
  if (value == 0 || max_value == 0) return 0;
  const std::uint64_t v = std::min(value, max_value);
  return static_cast<int>(std::min<std::uint64_t>((v * 5 - 5) / max_value + 1, 5));
}

void set_overlay_colour_blind(bool on) { g_colour_blind.store(on); }
bool overlay_colour_blind() { return g_colour_blind.load(); }

// Levels count from 1, so level 1 reads ramp entry 0. Only land value and demand have a second
// ramp for the colour-blind setting.
formats::Rgb overlay_colour(OverlayKind kind, int level) {
  if (level < 1 || level > 6) return {};
  const bool safe = overlay_colour_blind();
  const OverlayRamp* ramp = nullptr;
  switch (kind) {
    case OverlayKind::land_value: ramp = safe ? &kLandValueSafe : &kLandValue; break;
    case OverlayKind::population: ramp = &kPopulation; break;
    case OverlayKind::demand: ramp = safe ? &kDemandSafe : &kDemand; break;
    case OverlayKind::catchment: ramp = &kCatchment; break;
    case OverlayKind::material: ramp = &kMaterial; break;
    case OverlayKind::none: break;
  }
  return ramp != nullptr ? (*ramp)[static_cast<std::size_t>(level - 1)] : formats::Rgb{};
}

formats::Rgb overlay_blend(formats::Rgb fg, formats::Rgb bg, double opacity) {
  return {blend_channel(fg.r, bg.r, opacity), blend_channel(fg.g, bg.g, opacity), blend_channel(fg.b, bg.b, opacity)};
}

std::uint8_t nearest_palette_entry(const formats::Palette& palette, int r, int g, int b) {
  std::size_t best = 0;
  std::int64_t best_distance = std::numeric_limits<std::int64_t>::max();
  for (std::size_t i = 0; i < formats::Palette::kColors; ++i) {
    const auto& c = palette.colors[i];
    const std::int64_t dr = c.r - r;
    const std::int64_t dg = c.g - g;
    const std::int64_t db = c.b - b;
    const std::int64_t distance = dr * dr + dg * dg + db * db;
    // The strict comparison lets the lowest index win a tie, which keeps the result stable.
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return static_cast<std::uint8_t>(best);
}

void OverlayTinter::set_palette(const formats::Palette& palette) {
  if (have_palette_ && palette == palette_) return;
  palette_ = palette;
  have_palette_ = true;
  // The table is not emptied here; kind none makes the next sync for a real kind do it.
  table_kind_ = OverlayKind::none;
}

void OverlayTinter::sync(OverlayKind kind) {
  const bool safe = overlay_colour_blind();
  if (kind == table_kind_ && safe == table_safe_) return;
  // -1 means not worked out yet. The entries are 16 bits wide so that this differs from all
  // indices 0..255.
  for (auto& row : lut_) row.fill(-1);
  table_kind_ = kind;
  table_safe_ = safe;
}

std::size_t OverlayTinter::cached() const {
  // After a palette change the rows may still hold old entries, so they are not counted.
  if (table_kind_ == OverlayKind::none) return 0;
  std::size_t n = 0;
  for (const auto& row : lut_) n += static_cast<std::size_t>(std::count_if(row.begin(), row.end(), [](std::int16_t v) { return v >= 0; }));
  return n;
}

std::uint8_t OverlayTinter::mapped(OverlayKind kind, int level, std::uint8_t pixel) {
  // The cache has rows for levels 0..6 only; producers keep to that, anything else stays as it is.
  if (level < 0 || level >= kOverlayLevels) return pixel;
  sync(kind);
  auto& entry = lut_[static_cast<std::size_t>(level)][pixel];
  if (entry >= 0) return static_cast<std::uint8_t>(entry);
  const formats::Rgb c = overlay_blend(overlay_colour(kind, level), palette_.colors[pixel], kOverlayOpacity);
  const std::uint8_t index = nearest_palette_entry(palette_, c.r, c.g, c.b);
  entry = index;
  return index;
}

// Returns how many pixels got another index, and leaves the picture alone when there is no
// palette, a span is too short or the grid has nothing to show.
std::size_t OverlayTinter::apply(Framebuffer8& fb, const MapViewport& view, std::span<const std::uint8_t> heights,
                                 const OverlayGrid& grid) {
  if (!have_palette_ || heights.size() < world::kMapCells || grid.level.size() < world::kMapCells || !grid.any()) {
    return 0;
  }
  sync(grid.kind);
  const Rect area = intersect(view.redraw, {0, 0, fb.width(), fb.height()});
  if (area.empty()) return 0;
  // One mark per pixel of the area, counted from the area's corner rather than the framebuffer's.
  done_.assign(static_cast<std::size_t>(area.w) * static_cast<std::size_t>(area.h), 0);
  std::size_t changed = 0;
  // Front to back, so that each pixel belongs to the frontmost cell that contains it.
  for (std::int32_t vy = kLastDrawn; vy >= 0; --vy) {
    for (std::int32_t vx = kLastDrawn; vx >= 0; --vx) {
      // The loops run over positions in the view. When rotated, position 126 is map cell 1, so it
      // is row and column 0 of the map that drop out.
      const Point cell = view.rotated ? Point{127 - vx, 127 - vy} : Point{vx, vy};
      const Diamond d = cell_diamond(view, heights, cell, std::nullopt);
      const auto& c = d.corner;
      const std::int32_t x0 = std::max(c[1].x, area.x);
      const std::int32_t x1 = std::min(c[2].x, area.x + area.w - 1);
      // Heights move the corners separately, so the top and bottom rows must be sought among all
      // four.
      const std::int32_t y0 = std::max(std::min({c[0].y, c[1].y, c[2].y, c[3].y}), area.y);
      const std::int32_t y1 = std::min(std::max({c[0].y, c[1].y, c[2].y, c[3].y}), area.y + area.h - 1);
      if (x0 > x1 || y0 > y1) continue;
      const int level = grid.level[static_cast<std::size_t>(cell.y) * world::kMapSide + static_cast<std::size_t>(cell.x)];
      for (std::int32_t y = y0; y <= y1; ++y) {
        auto row = fb.row(y);
        auto* done = done_.data() + static_cast<std::size_t>(y - area.y) * static_cast<std::size_t>(area.w);
        const auto take = [&](std::int32_t x) {
          auto& mark = done[static_cast<std::size_t>(x - area.x)];
          if (mark != 0) return;
          // Marked before the level is looked at: an untinted cell in front still claims its
          // pixels, so a tinted one behind it cannot show through. It also means no pixel is
          // tinted twice.
          mark = 1;
          // Level 0 is untinted; so is a level above 6, for which the cache has no row.
          if (level == 0 || level >= kOverlayLevels) return;
          auto& px = row[static_cast<std::size_t>(x)];
          const std::int16_t cached_index = lut_[static_cast<std::size_t>(level)][px];
          const std::uint8_t v = cached_index >= 0 ? static_cast<std::uint8_t>(cached_index) : mapped(grid.kind, level, px);
          if (v != px) {
            px = v;
            ++changed;
          }
        };
        // The diamond's runs of the row, else (far outside any canvas) every pixel tested.
        const DiamondRow runs = diamond_row(d, y);
        if (runs.found) {
          for (const auto& [begin, end] : runs.runs) {
            // Runs end before their second value while x1 is included, hence the x1 + 1.
            for (std::int32_t x = std::max(begin, x0); x < std::min(end, x1 + 1); ++x) take(x);
          }
        } else {
          for (std::int32_t x = x0; x <= x1; ++x) {
            if (diamond_contains(d, {x, y})) take(x);
          }
        }
      }
    }
  }
  return changed;
}

// Holes are kept cut to the clip, which lets spans use their edges directly. They may overlap.
void PaintRegion::cut(const Rect& hole) {
  const Rect inside = intersect(hole, clip_);
  if (!inside.empty()) holes_.push_back(inside);
}

void PaintRegion::cut(std::span<const Rect> holes) {
  for (const Rect& h : holes) cut(h);
}

bool PaintRegion::contains(Point p) const {
  if (!clip_.contains(p)) return false;
  return std::none_of(holes_.begin(), holes_.end(), [&](const Rect& h) { return h.contains(p); });
}

// Returns the open stretches of a row from left to right, each end exclusive. A clip from 0 to 100
// with holes 20..40 and 30..50 gives 0..20 and 50..100.
std::vector<std::pair<std::int32_t, std::int32_t>> PaintRegion::spans(std::int32_t y) const {
  std::vector<std::pair<std::int32_t, std::int32_t>> out;
  if (clip_.empty() || y < clip_.y || std::int64_t{y} - clip_.y >= clip_.h) return out;
  std::vector<std::pair<std::int32_t, std::int32_t>> cover;
  for (const Rect& h : holes_) {
    if (y >= h.y && std::int64_t{y} - h.y < h.h) cover.emplace_back(h.x, h.x + h.w);
  }
  // The sweep below needs the holes ordered by their left edge.
  std::sort(cover.begin(), cover.end());
  std::int32_t x = clip_.x;
  for (const auto& [start, end] : cover) {
    if (x < start) out.emplace_back(x, start);
    // Taking the larger value keeps a hole that lies inside an earlier one from moving x back and
    // reopening covered pixels.
    x = std::max(x, end);
  }
  const std::int32_t right = clip_.x + clip_.w;
  if (x < right) out.emplace_back(x, right);
  return out;
}

}  // namespace vlk::render

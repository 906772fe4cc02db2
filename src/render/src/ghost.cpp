/*
 * Previews a map edit by drawing the difference between two map states over a frame. The cells
 * that differ bound a strip, the strip is painted once from each map, and the pair of pictures is
 * kept with the area it covers. Drawing then touches just the pixels where the pictures disagree,
 * blending through cached palette lookups or, without a mixer, using a dither pattern. Overwritten
 * pixels are recorded, so the frame can be put back; do that before drawing again, or the new tint
 * builds on the old one.
 */
#include <vlk/render/ghost.hpp>

#include <algorithm>
#include <limits>

#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/render/picking.hpp>

namespace vlk::render {

namespace {

constexpr std::size_t kMbBytes = world::kMapCells;
constexpr std::size_t kMrBytes = 2 * world::kMapCells;
constexpr std::size_t kDbRecord = world::kDbLevels;
constexpr std::size_t kDrRecord = world::kDrLevels;
constexpr std::uint8_t kDitherRed = 187;
constexpr std::uint8_t kDitherAmber = 183;
constexpr std::uint8_t kDitherGreen = 203;

// One flag per record of two tables of `record`-byte records, set where the records differ; a
// record that only the longer table holds counts as changed. A table whose length is not whole
// records gives flags only for its whole records.
std::vector<bool> changed_records(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, std::size_t record) {
  const std::size_t na = a.size() / record;
  const std::size_t nb = b.size() / record;
  // Starting from true is what marks the records beyond the shorter table as changed.
  std::vector<bool> flags(std::max(na, nb), true);
  for (std::size_t i = 0; i < std::min(na, nb); ++i) {
    flags[i] = !std::equal(a.begin() + static_cast<std::ptrdiff_t>(i * record),
                           a.begin() + static_cast<std::ptrdiff_t>((i + 1) * record),
                           b.begin() + static_cast<std::ptrdiff_t>(i * record));
  }
  return flags;
}

// An index beyond the flags reads as unchanged instead of running past the end.
bool flagged(const std::vector<bool>& flags, std::size_t i) { return i < flags.size() && flags[i]; }

// The accessor coordinates of stored cell (x, y): a map set to rotated mirrors every access.
std::pair<int, int> stored(const world::MapData& map, int x, int y) {
  // Lets two maps be compared cell by cell even if just one is rotated: stored cell (0, 0) is then
  // reached as (127, 127).
  return map.rotated() ? std::pair{127 - x, 127 - y} : std::pair{x, y};
}

std::uint8_t mix_channel(std::uint8_t target, std::uint8_t colour) {
  // Mixes 45 percent target with 55 percent colour; the 10 rounds to nearest. Target 255 over
  // colour 0 gives 2305 / 20 = 115.
  return static_cast<std::uint8_t>((9 * target + 11 * colour + 10) / 20);
}

bool layers_fit(std::size_t mb_before, std::size_t mr_before, std::size_t mb_after, std::size_t mr_after) {
  if (mb_before == kMbBytes && mb_after == kMbBytes && mr_before == kMrBytes && mr_after == kMrBytes) return true;
  VLK_LOG_ERROR("render", "ghost preview: map layers of {} / {} bytes, expected {}", mb_before, mb_after, kMbBytes);
  return false;
}

}  // namespace

// An entry of -1 means not worked out yet, which leaves 0 free as a real palette index.
PaletteMixer::PaletteMixer(const formats::Palette& palette) : palette_(palette), half_(65536, -1) {
  red_.fill(-1);
  amber_.fill(-1);
  green_.fill(-1);
}

std::uint8_t PaletteMixer::nearest(int r, int g, int b) const { return nearest_palette_entry(palette_, r, g, b); }

std::uint8_t PaletteMixer::half(std::uint8_t a, std::uint8_t b) {
  const std::uint8_t lo = std::min(a, b);
  const std::uint8_t hi = std::max(a, b);
  // Sorting the pair lets both orders share one entry: (3, 7) and (7, 3) both use slot 3 * 256 + 7
  // = 775.
  auto& entry = half_[static_cast<std::size_t>(lo) << 8 | hi];
  if (entry >= 0) return static_cast<std::uint8_t>(entry);
  const auto& ca = palette_.colors[a];
  const auto& cb = palette_.colors[b];
  const std::uint8_t index = nearest((ca.r + cb.r + 1) >> 1, (ca.g + cb.g + 1) >> 1, (ca.b + cb.b + 1) >> 1);
  entry = index;
  return index;
}

// The cache is keyed by index alone, so a given cache must always be used with the same target
// colour.
std::uint8_t PaletteMixer::towards(std::array<std::int16_t, 256>& cache, std::uint8_t index, formats::Rgb target) {
  auto& entry = cache[index];
  if (entry >= 0) return static_cast<std::uint8_t>(entry);
  const auto& c = palette_.colors[index];
  const std::uint8_t found = nearest(mix_channel(target.r, c.r), mix_channel(target.g, c.g), mix_channel(target.b, c.b));
  entry = found;
  return found;
}

std::size_t PaletteMixer::cached_halves() const {
  return static_cast<std::size_t>(std::count_if(half_.begin(), half_.end(), [](std::int16_t v) { return v >= 0; }));
}

void SavedPixels::put(Framebuffer8& fb, Point p, std::uint8_t value) {
  if (p.x < 0 || p.y < 0 || p.x >= fb.width() || p.y >= fb.height()) return;
  auto& px = fb.row(p.y)[static_cast<std::size_t>(p.x)];
  // The old value is saved before the write. Points outside the frame were turned away above, so
  // the saved coordinates are never negative and restoring checks just the upper bounds.
  pixels_.emplace_back(p, px);
  px = value;
}

void SavedPixels::restore(Framebuffer8& fb) { restore_outside(fb, {}); }

void SavedPixels::restore_outside(Framebuffer8& fb, std::span<const Rect> rects) {
  // Runs newest first because a pixel may have been put twice: for 5, then 7, then 9 the saved
  // values are 5 and 7, and going backwards ends on 5. Points inside `rects` keep their present
  // value, and their saved one is dropped as well.
  for (auto it = pixels_.rbegin(); it != pixels_.rend(); ++it) {
    const Point p = it->first;
    if (std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return r.contains(p); })) continue;
    // The frame buffer may have shrunk since; what lies outside it now is gone anyway.
    if (p.x >= fb.width() || p.y >= fb.height()) continue;
    fb.row(p.y)[static_cast<std::size_t>(p.x)] = it->second;
  }
  pixels_.clear();
}

void draw_ghost(Framebuffer8& fb, const GhostPicture& picture, GhostStyle style, PaletteMixer* mixer,
                const PaintRegion& region, SavedPixels& saved) {
  if (picture.area.empty() || static_cast<std::uint8_t>(style) > 5) return;
  const Rect area = intersect(picture.area, {0, 0, fb.width(), fb.height()});
  if (area.empty()) return;
  // The pictures must cover the area; a picture of another size draws nothing.
  if (picture.before.size() != Size{picture.area.w, picture.area.h} || picture.after.size() != picture.before.size()) {
    VLK_LOG_WARN("render", "ghost picture of {}x{} pixels for an area of {}x{}; not drawn", picture.before.width(),
                 picture.before.height(), picture.area.w, picture.area.h);
    return;
  }
  for (std::int32_t y = area.y; y < area.y + area.h; ++y) {
    // Picture rows count from the unclipped area: if that starts at y = -10, frame row 0 reads
    // picture row 10.
    const auto before = picture.before.row(y - picture.area.y);
    const auto after = picture.after.row(y - picture.area.y);
    for (const auto& [sx0, sx1] : region.spans(y)) {
      const std::int32_t x0 = std::max(sx0, area.x);
      const std::int32_t x1 = std::min(sx1, area.x + area.w);
      for (std::int32_t x = x0; x < x1; ++x) {
        const auto i = static_cast<std::size_t>(x - picture.area.x);
        const std::uint8_t b = before[i];
        const std::uint8_t a = after[i];
        // Equal pixels mean the edit changes nothing here, so the frame shows through untouched.
        if (a == b) continue;
        const std::uint8_t c = fb.row(y)[static_cast<std::size_t>(x)];
        // Parity comes from frame coordinates, which gives a chequerboard that stays aligned
        // across spans.
        const bool odd = ((x + y) & 1) != 0;
        std::uint8_t n = c;
        switch (style) {
          case GhostStyle::place: n = mixer ? mixer->half(a, c) : (odd ? c : a); break;
          case GhostStyle::place_refused: n = mixer ? mixer->half(mixer->red(a), c) : (odd ? kDitherRed : a); break;
          case GhostStyle::remove: n = mixer ? mixer->half(mixer->amber(c), a) : (odd ? kDitherAmber : c); break;
          case GhostStyle::remove_refused: n = mixer ? mixer->red(c) : (odd ? kDitherRed : c); break;
          case GhostStyle::place_faint:
            // Halving twice leaves about a quarter of the new picture and three quarters of the
            // frame; the dither matches that by taking one pixel in each 2 x 2 block.
            n = mixer ? mixer->half(mixer->half(a, c), c) : ((x & 1) == 0 && (y & 1) == 0 ? a : c);
            break;
          case GhostStyle::remove_ok: n = mixer ? mixer->green(c) : (odd ? kDitherGreen : c); break;
        }
        // Pixels that would not change are not saved, which keeps the restore list short.
        if (n != c) saved.put(fb, {x, y}, n);
      }
    }
  }
}

void tint_points(Framebuffer8& fb, std::span<const Point> points, PaletteMixer* mixer, const PaintRegion& region,
                 SavedPixels& saved, bool amber) {
  for (const Point p : points) {
    // The bounds test has to come before row(), which throws for a row outside the frame.
    if (p.x < 0 || p.y < 0 || p.x >= fb.width() || p.y >= fb.height() || !region.contains(p)) continue;
    const std::uint8_t c = fb.row(p.y)[static_cast<std::size_t>(p.x)];
    std::uint8_t n = c;
    if (mixer != nullptr) {
      n = amber ? mixer->amber(c) : mixer->red(c);
    } else if (((p.x + p.y) & 1) != 0) {
      n = amber ? kDitherAmber : kDitherRed;
    }
    if (n != c) saved.put(fb, p, n);
  }
}

// Returns stored coordinates row by row, whichever way either map is rotated.
std::vector<Point> changed_cells(const world::MapData& before, const world::MapData& after) {
  const auto& fb = before.files();
  const auto& fa = after.files();
  if (!layers_fit(fb.mb.size(), fb.mr.size(), fa.mb.size(), fa.mr.size())) return {};
  // The shared tables are compared once up front, so a cell that keeps its type number still
  // counts as changed when the record behind that type differs.
  const std::vector<bool> db = changed_records(fb.db, fa.db, kDbRecord);
  const std::vector<bool> dr = changed_records(fb.dr, fa.dr, kDrRecord);
  std::vector<Point> out;
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      const auto [bx, by] = stored(before, x, y);
      const auto [ax, ay] = stored(after, x, y);
      const unsigned type = after.cell_type(ax, ay);
      const bool changed = before.cell_type(bx, by) != type || before.mr_word(bx, by) != after.mr_word(ax, ay) ||
                           before.height_raw(bx, by) != after.height_raw(ax, ay) ||
                           before.ma_raw(bx, by) != after.ma_raw(ax, ay) || flagged(db, type) ||
                           flagged(dr, after.track_entry(ax, ay));
      if (changed) out.push_back({x, y});
    }
  }
  return out;
}

// Files that fail to parse are logged and give an empty list, which callers cannot tell from two
// equal maps.
std::vector<Point> changed_cells(const world::MapFiles& before, const world::MapFiles& after) {
  if (!layers_fit(before.mb.size(), before.mr.size(), after.mb.size(), after.mr.size())) return {};
  try {
    return changed_cells(world::MapData::from_files(before, "ghost preview (before)"),
                         world::MapData::from_files(after, "ghost preview (after)"));
  } catch (const formats::FormatError& e) {
    VLK_LOG_ERROR("render", "ghost preview: {}", e.what());
    return {};
  }
}

void render_ghost_picture(GhostPicture& out, const world::MapData& before, const world::MapData& after,
                          const MapViewport& view, const Magnifier& m, Rect clip, const MapPaint& paint) {
  // Cleared first so that each early return leaves an empty area, which draw_ghost takes as
  // nothing to draw.
  out.area = {};
  if (!paint) return;
  const std::vector<Point> cells = changed_cells(before, after);
  if (cells.empty()) return;
  std::int64_t left = std::numeric_limits<std::int64_t>::max();
  std::int64_t right = std::numeric_limits<std::int64_t>::min();
  for (const Point cell : cells) {
    const Diamond d = cell_diamond(view, after.files().mh, cell, 0);
    left = std::min<std::int64_t>(left, d.corner[1].x);
    right = std::max<std::int64_t>(right, d.corner[2].x);
  }
  const Rect& redraw = view.redraw;
  // Only the width is narrowed, with 32 pixels to spare on each side: cells spanning 300 to 420 in
  // a redraw area of 0..640 give 268..452. The height stays that of the redraw area.
  const std::int64_t x0 = std::max<std::int64_t>(redraw.x, left - 32);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{redraw.x} + redraw.w, right + 32);
  const std::int64_t bottom = std::int64_t{redraw.y} + redraw.h;
  if (x0 >= x1 || redraw.h <= 0 || x1 <= 0 || bottom <= 0) return;
  // Both frames start at (0, 0), so they must reach the strip's right and bottom edges, however
  // narrow it is. Testing here avoids the exception their constructor throws for an oversized
  // side.
  if (x1 > kMaxFramebufferSide || bottom > kMaxFramebufferSide) {
    VLK_LOG_WARN("render", "ghost preview: painted area {}x{} is too large; nothing shown", x1, bottom);
    return;
  }
  const Size painted{static_cast<std::int32_t>(x1), static_cast<std::int32_t>(bottom)};
  Framebuffer8 fb_before(painted, 0);
  Framebuffer8 fb_after(painted, 0);
  MapViewport part = view;
  part.redraw = {static_cast<std::int32_t>(x0), redraw.y, static_cast<std::int32_t>(x1 - x0), redraw.h};
  // Both frames begin with the same fill and get the same viewport, so pixels that neither call
  // paints compare equal and are skipped when drawing.
  paint(fb_before, before, part);
  paint(fb_after, after, part);

  const bool magnified = m.scale() > 1;
  Rect area = part.redraw;
  if (magnified) area = intersect(m.to_canvas(area), m.view);
  if (!area.empty()) area = intersect(area, clip);
  if (area.empty()) return;
  // The area and both pictures get the same size, which draw_ghost insists on.
  out.area = area;
  out.before.resize({area.w, area.h}, 0);
  out.after.resize({area.w, area.h}, 0);
  for (std::int32_t y = 0; y < area.h; ++y) {
    auto row_before = out.before.row(y);
    auto row_after = out.after.row(y);
    for (std::int32_t x = 0; x < area.w; ++x) {
      const Point canvas{area.x + x, area.y + y};
      // Looking up the source for each canvas pixel, rather than the reverse, leaves no holes when
      // magnified.
      const Point s = magnified ? m.to_source(canvas) : canvas;
      // Skipped pixels stay 0 in both pictures, so they count as unchanged.
      if (s.x < 0 || s.y < 0 || s.x >= painted.w || s.y >= painted.h) continue;
      row_before[static_cast<std::size_t>(x)] = fb_before.row(s.y)[static_cast<std::size_t>(s.x)];
      row_after[static_cast<std::size_t>(x)] = fb_after.row(s.y)[static_cast<std::size_t>(s.x)];
    }
  }
}

}  // namespace vlk::render

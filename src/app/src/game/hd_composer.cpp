/*
 * Converts the 8-bit canvas to RGBA and punches alpha 0 holes where a sharper map or picture
 * should show through. The HD map and the HD pictures are kept as two RGBA images of their own,
 * which are updated only where their sources changed. After a compose, either flatten merges
 * canvas, pictures and map into one enlarged image, or layers hands out the two HD images for
 * separate drawing. Dirty rectangles and the flat_all_ flag carry the changes from compose to
 * flatten, which redraws only the tiles concerned. Flatten also reads the layer plane given to the
 * last compose, so that plane must still exist.
 */
#include <vlk/app/hd_composer.hpp>

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <utility>

#include <vlk/core/log.hpp>

namespace vlk::app {

namespace {

using render::Point;
using render::Rect;
using render::Rgba32Image;
using render::Size;

constexpr std::size_t uz(std::int64_t v) noexcept { return static_cast<std::size_t>(v); }

// Bytes of an RGBA image at four per pixel; a negative side counts as 0, so the result cannot
// wrap.
std::size_t byte_count(Size s) {
  return static_cast<std::size_t>(std::max(s.w, 0)) * static_cast<std::size_t>(std::max(s.h, 0)) * 4;
}

bool same_magnifier(const render::Magnifier& a, const render::Magnifier& b) {
  return a.view == b.view && a.factor == b.factor;
}

// A colour lookup per pair of current and reference palette, made on first use.
class LookupCache {
 public:
  // Entries are matched by the address of the palettes, not their contents, so both must stay in
  // place and unchanged while the cache lives. The returned reference lasts only until the next
  // call that adds an entry, because the vector may then move.
  render::TrueColourLookup& get(const formats::Palette& now, const formats::Palette& reference) {
    for (auto& entry : entries_) {
      if (&entry.now() == &now && &entry.reference() == &reference) return entry;
    }
    return entries_.emplace_back(now, reference);
  }

 private:
  std::vector<render::TrueColourLookup> entries_;
};

void set_pixel(std::uint8_t* p, formats::Rgb c) {
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = 255;
}

}  // namespace

// Returns the parts of out that were written or re-marked, in canvas pixels. The list is a member,
// so it holds only until the next compose. The two HD layers are updated before the conversion and
// the marks are set last, since the conversion makes the pixels it writes opaque.
const std::vector<Rect>& HdComposer::compose(const render::Framebuffer8& canvas, const HdFrame& frame,
                                             const FramePalettes& palettes, Rgba32Image& out) {
  changes_.clear();
  // Flatten sees only the change list of the latest compose. If the one before was never
  // flattened, its changes are gone from the list, so the next flatten has to redo everything.
  if (!flattened_) flat_all_ = true;
  flattened_ = false;

  std::vector<render::PaletteRegion> regions;
  if (palettes.window != nullptr) {
    regions.reserve(palettes.window_areas.size());
    for (const Rect& area : palettes.window_areas) regions.push_back({area, palettes.window});
  }
  // Without a base palette nothing is converted: out keeps its content and the returned list is
  // empty.
  if (palettes.base == nullptr) return changes_;
  const formats::Palette& base = *palettes.base;
  // Another image than the one composed last is written whole.
  if (composed_ != &out) forget_picture();
  composed_ = &out;

  const bool window_on = palettes.window != nullptr;
  // Palettes and areas are compared by value against copies, so a palette edited in place is
  // noticed too.
  const bool palette_changed =
      !have_last_ || base != last_base_ || window_on != last_window_on_ ||
      (window_on && (*palettes.window != last_window_ || palettes.window_areas != last_areas_));
  if (palette_changed) {
    flat_all_ = true;
    have_last_ = true;
    last_base_ = base;
    last_window_on_ = window_on;
    last_window_ = window_on ? *palettes.window : formats::Palette{};
    if (window_on) {
      last_areas_ = palettes.window_areas;
    } else {
      last_areas_.clear();
    }
  }

  frame_plane_ = frame.plane;
  // Tags are looked up by canvas pixel index, so a plane of another size cannot be used and the
  // frame falls back to the plain canvas.
  if (frame.plane == nullptr || art_ == nullptr || frame.plane->size() != canvas.size()) {
    // A full flatten is needed only if an HD layer was showing until now; otherwise the canvas
    // comparison in flatten finds the differences.
    flat_all_ = flat_all_ || map_on_ || pictures_on_;
    map_on_ = false;
    pictures_on_ = false;
    hd_pixels_ = 0;
    // The marks of the last compose go: the whole is converted again, opaque.
    if (marked_) converter_.reset();
    marked_ = false;
    changes_ = converter_.convert(canvas, base, regions, out);
    return changes_;
  }

  update_map(frame.map, base);
  update_pictures(canvas, *frame.plane, frame.picture_scale, palettes, palette_changed);

  // The key gathers what the marks depend on besides the tags and pixels that mark compares
  // itself. Any difference from the last key discards the marks and converts the whole canvas
  // again.
  MarkKey key;
  key.canvas = canvas.size();
  key.map_on = map_on_;
  if (map_on_) {
    key.view = frame.map.magnifier.view;
    key.factor = frame.map.magnifier.factor;
    key.snapshot = frame.map.snapshot->size();
  }
  key.plane = frame.plane;
  key.plane_generation = frame.plane->generation();
  key.hd_tags.reserve(by_tag_.size());
  for (const ArtSource::HdPicture& picture : by_tag_) key.hd_tags.push_back(picture.image != nullptr ? 1 : 0);
  const bool whole = !marked_ || key != mark_key_;
  if (whole) converter_.reset();
  mark_key_ = std::move(key);
  changes_ = converter_.convert(canvas, base, regions, out);
  // The converter may rewrite everything on its own account. That erases all marks just as a reset
  // does, so mark is told to treat the picture as whole.
  const bool converted_whole =
      changes_.size() == 1 && changes_.front() == Rect{0, 0, canvas.width(), canvas.height()};
  mark(canvas, frame, out, whole || converted_whole);
  marked_ = true;
  return changes_;
}

// Keeps map_rgba_ equal to the HD map canvas under the current palette. A missing canvas, snapshot
// or reference palette, or a canvas at scale 1, turns the layer off.
void HdComposer::update_map(const HdMapLayer& m, const formats::Palette& base) {
  const bool was_on = map_on_;
  map_on_ = m.canvas != nullptr && m.snapshot != nullptr && m.reference != nullptr && m.canvas->scale() > 1;
  const Rect v = m.magnifier.view;

  if (map_on_) {
    const render::HdCanvas& hd = *m.canvas;
    bool full = base != map_palette_ || m.reference != map_reference_ || hd.size() != map_rgba_.size;
    const bool new_version = m.version != map_version_;
    render::HdMapChanges changes;
    if (!full && new_version) {
      // Without a history nothing tells which parts changed since the last version, so the whole
      // map is converted.
      if (m.history == nullptr) {
        full = true;
      } else {
        changes = m.history->changes_since(map_version_);
        full = changes.all;
      }
    }
    if (full) {
      render::to_rgba32(hd, base, *m.reference, {}, map_rgba_);
      map_palette_ = base;
      map_reference_ = m.reference;
      add_dirty(v);
    } else if (new_version) {
      // The pixels that stay valid are moved first. Converting the changed rectangles before the
      // shift would carry the new pixels away from their place.
      render::shift(map_rgba_, changes.shift);
      render::to_rgba32_part(hd, base, *m.reference, changes.rects, map_rgba_);
      // After a shift every pixel of the view may differ, so the single rectangles are not enough
      // for flatten.
      if (changes.shift != Point{}) {
        add_dirty(v);
      } else {
        // HD pixels back to canvas pixels, rounded outwards and cut at the map view.
        const std::int64_t f = std::clamp(m.magnifier.factor, 1, 3);
        const std::int64_t k = hd.scale();
        for (const Rect& r : changes.rects) {
          // Example with factor 1, HD scale 2 and a view at x 10: HD columns 3 to 6 (x 3, width 4)
          // start at 3 / 2 + 10 = 11 and end before (1 + 7) / 2 + 10 = 14, so canvas columns 11 to
          // 13 are dirty.
          const std::int64_t x0 = std::max<std::int64_t>(v.x, f * r.x / k + v.x);
          const std::int64_t y0 = std::max<std::int64_t>(v.y, f * r.y / k + v.y);
          const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{v.x} + v.w, (k - 1 + (std::int64_t{r.x} + r.w) * f) / k + v.x);
          const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{v.y} + v.h, (k - 1 + (std::int64_t{r.y} + r.h) * f) / k + v.y);
          // A rectangle that lies outside the view ends before it starts after the cut; its size
          // becomes 0 instead of negative.
          add_dirty({static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                     static_cast<std::int32_t>(std::max<std::int64_t>(x1 - x0, 0)),
                     static_cast<std::int32_t>(std::max<std::int64_t>(y1 - y0, 0))});
        }
      }
    }
    if (full || new_version) {
      map_version_ = m.version;
      // Counts the contents of map_rgba_; layers passes the number on with the image.
      ++map_out_;
    }
  }

  const std::int32_t scale = map_on_ ? m.canvas->scale() : 1;
  // A new magnifier or scale moves map pixels on the screen even where the map itself is
  // unchanged, and so does switching the layer on or off.
  if (map_on_ && was_on) {
    if (!same_magnifier(map_magnifier_, m.magnifier) || map_scale_ != scale) flat_all_ = true;
  } else if (map_on_ != was_on) {
    flat_all_ = true;
  }
  // Flatten and layers do not get the frame, so the geometry is kept for them here.
  map_magnifier_ = m.magnifier;
  map_scale_ = scale;
}

// Looks up an HD picture for each placement of the plane and brings ui_rgba_, which is k times the
// canvas in each direction, up to date. It fills by_tag_, which mark_row and build_pictures read,
// so it has to run before them.
void HdComposer::update_pictures(const render::Framebuffer8& canvas, ui::LayerPlane& plane, std::int32_t k,
                                 const FramePalettes& palettes, bool palette_changed) {
  // The vector is indexed by tag, and placements begin at tag 2. Three placements give five slots,
  // of which 0 and 1 stay empty.
  by_tag_.assign(plane.placement_count() + 2, ArtSource::HdPicture{});
  bool any = false;
  if (k > 1 && plane.placement_count() > 0) {
    for (std::size_t tag = 2; tag < by_tag_.size(); ++tag) {
      const auto placement = plane.placement(static_cast<std::uint16_t>(tag));
      if (!placement || placement->image == nullptr) continue;
      by_tag_[tag] = art_->hd_picture(placement->image, k);
      any = any || by_tag_[tag].image != nullptr;
    }
  }
  // The plane's dirty area is left untaken here. That loses nothing, because the next frame with
  // an HD picture finds pictures_on_ false and builds everything.
  if (!any) {
    if (pictures_on_) flat_all_ = true;
    pictures_on_ = false;
    return;
  }

  const Size ui_size{canvas.width() * k, canvas.height() * k};
  const Rect whole{0, 0, canvas.width(), canvas.height()};
  Rect dirty{};
  bool full = false;
  // Each of these makes the stored blocks or the remembered tags useless: a new size, other
  // colours, other art, or a plane whose tags now mean other placements. The image is cleared and
  // the plane's own dirty area is taken and dropped, as the whole canvas is rebuilt anyway.
  if (!pictures_on_ || ui_scale_ != k || ui_rgba_.size != ui_size || palette_changed ||
      art_generation_ != art_->generation() || last_plane_ != &plane || plane_generation_ != plane.generation()) {
    ui_rgba_.size = ui_size;
    ui_rgba_.pitch = ui_size.w * 4;
    ui_rgba_.bytes.assign(byte_count(ui_size), 0);
    (void)plane.take_dirty();
    flat_all_ = true;
    dirty = whole;
    full = true;
  } else {
    dirty = render::intersect(plane.take_dirty(), whole);
  }
  ui_scale_ = k;
  art_generation_ = art_->generation();
  last_plane_ = &plane;
  plane_generation_ = plane.generation();

  if (!dirty.empty()) {
    build_pictures(canvas, plane, palettes, dirty, full);
    ++ui_out_;
  }
  if (!pictures_on_) {
    flat_all_ = true;
    pictures_on_ = true;
  }
}

// Sets alpha 0 in columns x0 up to, but not including, x1 where the canvas pixel still equals the
// one that the HD layer replaces: the map snapshot for map tags, the placed image for picture
// tags. A pixel drawn over with another index keeps its alpha and hides the HD layer. Outside the
// eight-pixel path alpha is only ever cleared, so it must be 255 beforehand.
void HdComposer::mark_row(const render::Framebuffer8& canvas, const HdFrame& frame, Rgba32Image& out, std::int32_t y,
                          std::int32_t x0, std::int32_t x1) {
  const HdMapLayer& m = frame.map;
  const ui::LayerPlane& plane = *frame.plane;
  const std::int32_t cw = canvas.width();
  const Rect v = m.magnifier.view;
  const std::int32_t f = m.magnifier.factor;
  const auto tags = plane.tags();
  const auto pixels = canvas.pixels();
  std::uint8_t* const rgba = out.bytes.data();
  const std::size_t pitch = static_cast<std::size_t>(cw) * 4;
  const std::int32_t snap_w = map_on_ ? m.snapshot->width() : 0;
  const std::int32_t snap_h = map_on_ ? m.snapshot->height() : 0;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;

  const std::size_t row_start = static_cast<std::size_t>(y) * static_cast<std::size_t>(cw);
  const std::uint16_t* row_tags = tags.data() + row_start;
  const std::uint8_t* row_pixels = pixels.data() + row_start;
  std::uint8_t* row_rgba = rgba + static_cast<std::size_t>(y) * pitch;

  const std::uint8_t* snap = nullptr;
  if (map_on_ && y >= v.y && std::int64_t{y} < std::int64_t{v.y} + v.h) {
    const std::int32_t sy = f > 1 ? m.magnifier.to_source({v.x, y}).y : y - v.y;
    if (sy >= 0 && sy < snap_h) snap = m.snapshot->row(sy).data();
  }
  std::int32_t fast0 = 0;
  std::int32_t fast1 = 0;
  if (f <= 1 && snap != nullptr) {
    // In this range an unmagnified view, the snapshot and the asked columns all overlap, so eight
    // pixels can be compared at once without further bounds checks. With no snapshot row both ends
    // stay 0 and the fast path is never entered.
    fast0 = std::max(0, v.x);
    fast1 = static_cast<std::int32_t>(std::min<std::int64_t>(
        {std::int64_t{v.x} + v.w, std::int64_t{x1}, std::int64_t{v.x} + snap_w}));
  }

  std::uint16_t run_tag = 0;
  std::optional<ui::PicturePlacement> run_placement;
  std::int32_t run_py = -1;
  for (std::int32_t x = x0; x < x1;) {
    if (x >= fast0 && x + 8 <= fast1) {
      bool all_map = true;
      for (int i = 0; i < 8; ++i) all_map = all_map && row_tags[x + i] == ui::LayerPlane::kMapTag;
      if (all_map) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        // Copied rather than read through a cast pointer, since x need not be aligned to eight
        // bytes.
        std::memcpy(&a, row_pixels + x, 8);
        std::memcpy(&b, snap + (x - v.x), 8);
        const std::uint64_t d = a ^ b;
        // Leaves the top bit of each byte clear only where the byte of d is 0. A byte 0x00 gives
        // 0x7F; 0x01 gives 0x01 + 0x7F = 0x80, with the top bit set; 0x80 gets it from d itself.
        // The largest sum is 0xFE, so no carry reaches the neighbouring byte.
        const std::uint64_t tops = ((d & kLow7) + kLow7) | d | kLow7;
        for (int i = 0; i < 8; ++i) {
          // Pixel i is the i-th byte in memory, which is the i-th lowest byte of the word on
          // little-endian machines and the i-th highest on others.
          const int shift = std::endian::native == std::endian::little ? 8 * i : 8 * (7 - i);
          const bool equal = ((tops >> (shift + 7)) & 1U) == 0;
          row_rgba[static_cast<std::size_t>(x + i) * 4 + 3] = equal ? 0 : 255;
        }
        x += 8;
        continue;
      }
    }

    const std::uint16_t t = row_tags[x];
    if (t == ui::LayerPlane::kMapTag) {
      if (snap != nullptr && x >= v.x && std::int64_t{x} < std::int64_t{v.x} + v.w) {
        const std::int32_t sx = f > 1 ? m.magnifier.to_source({x, y}).x : x - v.x;
        if (sx >= 0 && sx < snap_w && snap[sx] == row_pixels[x]) {
          row_rgba[static_cast<std::size_t>(x) * 4 + 3] = 0;
        }
      }
    } else if (t >= ui::LayerPlane::kFirstPlacementTag && t < by_tag_.size() && by_tag_[t].image != nullptr) {
      // Placement and source row are the same for a run of pixels with one tag, so they are looked
      // up once per run. A run_py of -1 means that this row has no source, and the run's pixels
      // stay opaque.
      if (t != run_tag) {
        run_tag = t;
        run_placement = plane.placement(t);
        run_py = -1;
        if (run_placement && run_placement->image != nullptr) {
          const auto& p = *run_placement;
          run_py = ui::extension_source(y - p.at.y, static_cast<int>(p.image->height), p.extra.h, p.split.y,
                                        p.source.y);
        }
      }
      if (run_py >= 0) {
        const auto& p = *run_placement;
        const formats::IndexedImage& image = *p.image;
        const int px = ui::extension_source(x - p.at.x, static_cast<int>(image.width), p.extra.w, p.split.x,
                                            p.source.x);
        const std::size_t at = static_cast<std::size_t>(run_py) * image.width + static_cast<std::size_t>(px);
        // A negative px would have wrapped the index, so px is tested before the index is used.
        if (px >= 0 && at < image.pixels.size() && image.pixels[at] == row_pixels[x]) {
          row_rgba[static_cast<std::size_t>(x) * 4 + 3] = 0;
        }
      }
    }
    // Any other tag ends the run, so the next placement pixel looks its data up again.
    if (t != run_tag) run_tag = 0;
    ++x;
  }
}

// Works out which rows need new marks, marks them, adds them to the change list and recounts the
// HD pixels. When whole is false, the stored tags and snapshot have the sizes of the current ones,
// because a change of size alters the key in compose; the row comparisons rely on that.
void HdComposer::mark(const render::Framebuffer8& canvas, const HdFrame& frame, Rgba32Image& out, bool whole) {
  const std::int32_t cw = canvas.width();
  const std::int32_t ch = canvas.height();
  const auto rows = static_cast<std::size_t>(std::max(ch, 0));
  const std::size_t pitch = static_cast<std::size_t>(cw) * 4;
  const auto tags = frame.plane->tags();
  const render::Framebuffer8* snapshot = map_on_ ? frame.map.snapshot : nullptr;
  const std::size_t snap_row = snapshot != nullptr ? static_cast<std::size_t>(snapshot->width()) : 0;
  const auto snap_pixels = snapshot != nullptr ? snapshot->pixels() : std::span<const std::uint8_t>{};

  remark_rows_.assign(rows, whole ? 1 : 0);
  if (whole) {
    changes_.assign(1, Rect{0, 0, cw, ch});
  } else {
    // Rows whose tags changed, and map rows whose snapshot row changed, are marked again whole.
    for (std::size_t y = 0; y < rows; ++y) {
      const std::size_t at = y * static_cast<std::size_t>(cw);
      // Tags take two bytes each, hence the doubled length.
      if (std::memcmp(tags.data() + at, mark_tags_.data() + at, static_cast<std::size_t>(cw) * 2) != 0) remark_rows_[y] = 1;
    }
    if (snapshot != nullptr) {
      const auto snap_rows = static_cast<std::size_t>(snapshot->height());
      snapshot_rows_.assign(snap_rows, 0);
      bool any = false;
      for (std::size_t y = 0; y < snap_rows; ++y) {
        const std::size_t at = y * snap_row;
        if (std::memcmp(snap_pixels.data() + at, mark_snapshot_.data() + at, snap_row) != 0) {
          snapshot_rows_[y] = 1;
          any = true;
        }
      }
      const Rect v = frame.map.magnifier.view;
      const std::int32_t f = frame.map.magnifier.factor;
      // Goes over canvas rows rather than snapshot rows, because a magnified snapshot row can
      // appear in several of them. Nothing is done if no snapshot row changed.
      for (std::int32_t y = std::max(v.y, 0); any && y < std::min<std::int64_t>(std::int64_t{v.y} + v.h, ch); ++y) {
        const std::int32_t sy = f > 1 ? frame.map.magnifier.to_source({v.x, y}).y : y - v.y;
        if (sy >= 0 && static_cast<std::size_t>(sy) < snap_rows && snapshot_rows_[static_cast<std::size_t>(sy)] != 0) {
          remark_rows_[static_cast<std::size_t>(y)] = 1;
        }
      }
    }
  }

  // The converted parts have their alpha at 255; rows marked again whole get it back first.
  if (!whole) {
    for (const Rect& r : changes_) {
      for (std::int32_t y = r.y; y < r.y + r.h; ++y) {
        // Rows to be marked again in full are left to the loop below, which would otherwise repeat
        // the work.
        if (remark_rows_[static_cast<std::size_t>(y)] == 0) mark_row(canvas, frame, out, y, r.x, r.x + r.w);
      }
    }
  }
  std::int32_t band = -1;
  // Runs one step past the last row so that a band reaching the bottom edge is closed and reported
  // as well.
  for (std::int32_t y = 0; y <= ch; ++y) {
    const bool again = y < ch && remark_rows_[static_cast<std::size_t>(y)] != 0;
    if (again) {
      if (!whole) {
        std::uint8_t* row = out.bytes.data() + static_cast<std::size_t>(y) * pitch;
        // Old holes have to be filled first, because mark_row does not make a pixel opaque again
        // on its general path.
        for (std::int32_t x = 0; x < cw; ++x) row[static_cast<std::size_t>(x) * 4 + 3] = 255;
      }
      mark_row(canvas, frame, out, y, 0, cw);
      if (band < 0) band = y;
    } else if (band >= 0) {
      // These rows may differ in alpha alone, which the converter does not report, so they are
      // added for the caller and for flatten.
      if (!whole) changes_.push_back({0, band, cw, y - band});
      band = -1;
    }
  }

  // The count of HD pixels, row by row for the rows written.
  if (whole || row_hd_.size() != rows) {
    row_hd_.assign(rows, 0);
    hd_pixels_ = 0;
  }
  // Replaces the row's old share of the total by the new one. A row that lies in two change
  // rectangles is therefore not counted twice: with 100 in total and a row going from 10 to 4, the
  // first pass gives 94 and the second leaves 94.
  const auto recount = [&](std::int32_t y) {
    const std::uint8_t* row = out.bytes.data() + static_cast<std::size_t>(y) * pitch;
    std::size_t n = 0;
    for (std::int32_t x = 0; x < cw; ++x) n += row[static_cast<std::size_t>(x) * 4 + 3] == 0 ? 1U : 0U;
    hd_pixels_ = hd_pixels_ - row_hd_[static_cast<std::size_t>(y)] + n;
    row_hd_[static_cast<std::size_t>(y)] = n;
  };
  for (const Rect& r : changes_) {
    for (std::int32_t y = r.y; y < r.y + r.h; ++y) recount(y);
  }

  // The copies are what the next compose compares against, so they are taken after the last use of
  // the old ones.
  mark_tags_.assign(tags.begin(), tags.end());
  if (snapshot != nullptr) {
    mark_snapshot_.assign(snap_pixels.begin(), snap_pixels.end());
  } else {
    mark_snapshot_.clear();
  }
}

// Fills one k by k block of ui_rgba_ for each canvas pixel in rect whose tag changed, or for each
// one in rect on a full build. Tags alone decide on a partial build; update_pictures asks for a
// full one when the palette, the art or the meaning of the tags changes.
void HdComposer::build_pictures(const render::Framebuffer8& canvas, const ui::LayerPlane& plane,
                                const FramePalettes& palettes, Rect rect, bool full) {
  const auto tags = plane.tags();
  const std::size_t count = static_cast<std::size_t>(canvas.width()) * static_cast<std::size_t>(canvas.height());
  const bool redo_all = full || last_tags_.size() != count;
  if (redo_all) last_tags_.assign(tags.begin(), tags.end());

  LookupCache lookups;
  const std::int32_t k = ui_scale_;
  const std::size_t ui_pitch = static_cast<std::size_t>(ui_rgba_.size.w) * 4;
  // The first window area that contains the point decides; outside them all the base palette
  // applies.
  const auto palette_at = [&](Point p) -> const formats::Palette& {
    if (palettes.window != nullptr) {
      for (const Rect& area : palettes.window_areas) {
        if (area.contains(p)) return *palettes.window;
      }
    }
    return *palettes.base;
  };

  for (std::int32_t y = rect.y; y < rect.y + rect.h; ++y) {
    std::int32_t run_start = -1;
    // The extra step past the right edge counts as unchanged and so closes a run that touches the
    // edge.
    for (std::int32_t x = rect.x; x <= rect.x + rect.w; ++x) {
      bool changed = false;
      std::uint16_t t = 0;
      std::size_t at = 0;
      if (x < rect.x + rect.w) {
        at = static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas.width()) + static_cast<std::size_t>(x);
        t = tags[at];
        changed = redo_all || last_tags_[at] != t;
      }
      if (!changed) {
        // Reported in canvas pixels, one row high, although the blocks written are k times larger.
        if (run_start >= 0) add_dirty({run_start, y, x - run_start, 1});
        run_start = -1;
        continue;
      }
      last_tags_[at] = t;
      if (run_start < 0) run_start = x;

      const ArtSource::HdPicture* picture = nullptr;
      std::optional<Point> s;
      if (t >= ui::LayerPlane::kFirstPlacementTag && t < by_tag_.size() && by_tag_[t].image != nullptr) {
        picture = &by_tag_[t];
        s = plane.source_pixel(t, {x, y});
      }
      std::uint8_t* block = ui_rgba_.bytes.data() + uz(y) * uz(k) * ui_pitch +
                            uz(x) * uz(k) * 4;
      // Clearing alpha is enough here: flatten_rect skips such pixels and shows the map or black
      // instead, so the old colour bytes do not matter.
      if (!s) {
        for (std::int32_t v = 0; v < k; ++v) {
          for (std::int32_t u = 0; u < k; ++u) block[uz(v) * ui_pitch + static_cast<std::size_t>(u) * 4 + 3] = 0;
        }
        continue;
      }
      const formats::HdImage& image = *picture->image;
      const formats::Palette& palette = palette_at({x, y});
      const bool true_colour = image.true_colour() && picture->reference != nullptr;
      render::TrueColourLookup* lookup = true_colour ? &lookups.get(palette, *picture->reference) : nullptr;
      for (std::int32_t v = 0; v < k; ++v) {
        for (std::int32_t u = 0; u < k; ++u) {
          std::uint8_t* out = block + uz(v) * ui_pitch + static_cast<std::size_t>(u) * 4;
          // One pixel of the small picture stands for k by k HD pixels. With k 2 and source x 5,
          // the block's columns 0 and 1 read HD columns 10 and 11.
          const std::size_t ix = uz(s->x) * uz(k) + uz(u);
          const std::size_t iy = uz(s->y) * uz(k) + uz(v);
          const std::size_t i = iy * image.width + ix;
          // The column needs its own test, as one past the width would still give a valid index,
          // but into the next row. The size test catches rows below the picture.
          if (ix >= image.width || i >= image.indices.size()) {
            out[3] = 0;
            continue;
          }
          const std::uint8_t index = image.indices[i];
          formats::Rgb colour = palette.colors[index];
          // An entry of 0 in the true colours stands for no colour of its own; the palette colour
          // of the index is kept.
          if (lookup != nullptr && i < image.colours.size() && image.colours[i] != 0) {
            colour = lookup->colour(index, formats::unpack_true_colour(image.colours[i]));
          }
          set_pixel(out, colour);
        }
      }
    }
  }
}

// Enlarges the composed canvas by scale, fills its holes from the HD layers and returns the kept
// result. The list changed receives the redrawn rectangles in enlarged pixels and is empty if
// nothing differed.
const Rgba32Image& HdComposer::flatten(const Rgba32Image& canvas, std::int32_t scale, std::vector<Rect>& changed) {
  changed.clear();
  const Size cs = canvas.size;
  const std::int32_t s = std::max(scale, 1);
  // A canvas whose byte count does not fit its size is not read. The previous result is returned,
  // and as flattened_ is not set, the next compose asks for a full redraw.
  if (cs.w < 0 || cs.h < 0 || canvas.bytes.size() != byte_count(cs)) {
    VLK_LOG_ERROR("app", "HD flatten: canvas {}x{} has {} bytes", cs.w, cs.h, canvas.bytes.size());
    return flat_;
  }
  const Size size{cs.w * s, cs.h * s};
  // Without a matching earlier result or canvas copy there is nothing to compare with, so all
  // tiles are redrawn.
  const bool all = flat_all_ || s != flat_scale_ || flat_.size != size || last_canvas_.size() != canvas.bytes.size();
  if (flat_.size != size) {
    flat_.size = size;
    flat_.pitch = size.w * 4;
    flat_.bytes.assign(byte_count(size), 0);
  }
  flat_all_ = false;
  // Tells the next compose that its predecessor's change list has been used up.
  flattened_ = true;
  flat_scale_ = s;
  // Rounded up, so that a partial tile at the right or bottom edge gets a slot too.
  const std::int32_t cols = (cs.w + kFlatTile - 1) / kFlatTile;
  const std::int32_t rows = (cs.h + kFlatTile - 1) / kFlatTile;
  flat_tiles_.assign(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows), all ? 1 : 0);

  if (all) {
    last_canvas_ = canvas.bytes;
  } else {
    const Rect whole{0, 0, cs.w, cs.h};
    // Changes in the HD layers do not show in the canvas bytes, because the holes stay the same,
    // so their tiles are set from the dirty list.
    for (const Rect& d : flat_dirty_) {
      const Rect r = render::intersect(d, whole);
      if (r.empty()) continue;
      for (std::int32_t ty = r.y / kFlatTile; ty <= (r.y + r.h - 1) / kFlatTile; ++ty) {
        for (std::int32_t tx = r.x / kFlatTile; tx <= (r.x + r.w - 1) / kFlatTile; ++tx) {
          flat_tiles_[uz(ty) * uz(cols) + uz(tx)] = 1;
        }
      }
    }
    const std::size_t pitch = static_cast<std::size_t>(cs.w) * 4;
    // The composed picture differs from the last one only in the parts its compose listed.
    remark_rows_.assign(uz(cs.h), &canvas == composed_ ? 0 : 1);
    // For an image other than the composed one the list says nothing, and every row is compared.
    if (&canvas == composed_) {
      for (const Rect& d : changes_) {
        const Rect r = render::intersect(d, whole);
        for (std::int32_t y = r.y; y < r.y + r.h; ++y) remark_rows_[uz(y)] = 1;
      }
    }
    for (std::int32_t y = 0; y < cs.h; ++y) {
      if (remark_rows_[uz(y)] == 0) continue;
      const std::uint8_t* now = canvas.bytes.data() + uz(y) * pitch;
      std::uint8_t* before = last_canvas_.data() + uz(y) * pitch;
      // Most work is saved by comparing the full row first; only a row that differs is compared
      // tile by tile. A tile that differs is copied at once, so last_canvas_ matches the canvas
      // after the loop.
      if (std::memcmp(now, before, pitch) == 0) continue;
      for (std::int32_t x = 0; x < cs.w; x += kFlatTile) {
        const std::size_t offset = static_cast<std::size_t>(x) * 4;
        const std::size_t length = static_cast<std::size_t>(std::min(kFlatTile, cs.w - x)) * 4;
        if (std::memcmp(now + offset, before + offset, length) == 0) continue;
        std::memcpy(before + offset, now + offset, length);
        flat_tiles_[uz(y / kFlatTile) * uz(cols) + uz(x / kFlatTile)] = 1;
      }
    }
  }
  flat_dirty_.clear();
  if (cs.h < 1) return flat_;

  for (std::int32_t ty = 0; ty < rows; ++ty) {
    for (std::int32_t tx = 0; tx < cols;) {
      if (flat_tiles_[uz(ty) * uz(cols) + uz(tx)] == 0) {
        ++tx;
        continue;
      }
      // Neighbouring marked tiles in a row are joined into one rectangle, which is cut at the
      // canvas edge.
      const std::int32_t tx0 = tx;
      while (tx < cols && flat_tiles_[uz(ty) * uz(cols) + uz(tx)] != 0) ++tx;
      const Rect r{kFlatTile * tx0, kFlatTile * ty, std::min(kFlatTile * tx, cs.w) - kFlatTile * tx0,
                   std::min(kFlatTile * ty + kFlatTile, cs.h) - kFlatTile * ty};
      flatten_rect(canvas, r);
      changed.push_back({r.x * s, r.y * s, r.w * s, r.h * s});
    }
  }
  return flat_;
}

// Redraws one canvas rectangle in flat_. For each enlarged pixel an opaque canvas pixel wins, then
// an HD picture, then the HD map, and black if none covers it.
void HdComposer::flatten_rect(const Rgba32Image& canvas, Rect r) {
  const std::int32_t s = flat_scale_;
  const Rect v = map_magnifier_.view;
  const std::int32_t factor = std::clamp(map_magnifier_.factor, 1, 3);
  // Enlarged pixels per HD map pixel: scale 4, factor 1 and map scale 2 give 2. The lower limit of
  // 1 keeps the divisions below valid.
  const std::int32_t map_px = map_on_ ? std::max(1, s * factor / std::max(map_scale_, 1)) : 1;
  const std::int32_t pic_px = pictures_on_ ? std::max(1, s / std::max(ui_scale_, 1)) : 1;
  const std::int32_t n = s * r.w;
  // The source columns are the same for all rows of the rectangle, so they are worked out once. In
  // the map list -1 stands for a column outside the view or beyond the map image.
  flat_pic_cols_.resize(static_cast<std::size_t>(n));
  flat_map_cols_.resize(static_cast<std::size_t>(n));
  const std::int64_t map_x0 = std::int64_t{s} * v.x;
  const std::int64_t map_x1 = map_x0 + std::int64_t{s} * v.w;
  for (std::int32_t j = 0; j < n; ++j) {
    const std::int64_t X = std::int64_t{s} * r.x + j;
    flat_pic_cols_[uz(j)] = static_cast<std::int32_t>(X / pic_px);
    std::int32_t mc = -1;
    if (map_on_ && X >= map_x0 && X < map_x1) {
      const std::int64_t c = (X - map_x0) / map_px;
      if (c < map_rgba_.size.w) mc = static_cast<std::int32_t>(c);
    }
    flat_map_cols_[uz(j)] = mc;
  }
  // The tags serve only to find runs of map pixels for the fast copy; if the plane's size does not
  // fit, the pixel loop below does the work without them.
  const bool use_tags = frame_plane_ != nullptr && frame_plane_->size() == canvas.size;
  const std::size_t canvas_pitch = static_cast<std::size_t>(canvas.size.w) * 4;
  const std::size_t flat_pitch = static_cast<std::size_t>(flat_.size.w) * 4;
  const std::size_t ui_pitch = static_cast<std::size_t>(ui_rgba_.size.w) * 4;
  const std::size_t map_pitch = static_cast<std::size_t>(map_rgba_.size.w) * 4;
  const std::int64_t map_y0 = std::int64_t{s} * v.y;
  const std::int64_t map_y1 = map_y0 + std::int64_t{s} * v.h;

  for (std::int32_t cy = r.y; cy < r.y + r.h; ++cy) {
    const std::uint8_t* crow = canvas.bytes.data() + uz(cy) * canvas_pitch;
    const std::uint16_t* trow = use_tags ? frame_plane_->tags().data() + uz(cy) * uz(canvas.size.w)
                                         : nullptr;
    for (std::int32_t vr = 0; vr < s; ++vr) {
      const std::int64_t Y = std::int64_t{s} * cy + vr;
      std::uint8_t* out_row = flat_.bytes.data() + static_cast<std::size_t>(Y) * flat_pitch;
      const std::uint8_t* pic_row = nullptr;
      if (pictures_on_) {
        const std::int64_t py = Y / pic_px;
        if (py < ui_rgba_.size.h) pic_row = ui_rgba_.bytes.data() + static_cast<std::size_t>(py) * ui_pitch;
      }
      const std::uint8_t* map_row = nullptr;
      if (map_on_ && Y >= map_y0 && Y < map_y1) {
        const std::int64_t my = (Y - map_y0) / map_px;
        if (my < map_rgba_.size.h) map_row = map_rgba_.bytes.data() + static_cast<std::size_t>(my) * map_pitch;
      }
      for (std::int32_t cx = r.x; cx < r.x + r.w;) {
        const std::uint8_t* c = crow + static_cast<std::size_t>(cx) * 4;
        const std::int32_t j0 = (cx - r.x) * s;
        std::uint8_t* o = out_row + uz(s) * uz(cx) * 4;
        if (c[3] != 0) {
          for (std::int32_t i = 0; i < s; ++i) std::memcpy(o + static_cast<std::size_t>(i) * 4, c, 4);
          ++cx;
          continue;
        }
        // At one map pixel per enlarged pixel a run of map holes can be copied in one go. No
        // picture needs checking, since build_pictures leaves pixels with the map tag transparent.
        if (trow != nullptr && map_px == 1 && map_row != nullptr && trow[cx] == ui::LayerPlane::kMapTag &&
            flat_map_cols_[uz(j0)] >= 0) {
          std::int32_t end = cx + 1;
          while (end < r.x + r.w && crow[static_cast<std::size_t>(end) * 4 + 3] == 0 &&
                 trow[end] == ui::LayerPlane::kMapTag) {
            ++end;
          }
          const std::int32_t last = (end - r.x) * s - 1;
          // The columns must rise by one across the whole run. If the first is 40 and the run is 8
          // pixels long, the last has to be 47; a -1 there means the run leaves the map, and the
          // pixel loop takes over.
          if (flat_map_cols_[uz(last)] == flat_map_cols_[uz(j0)] + (last - j0)) {
            const std::size_t count = uz(end - cx) * uz(s);
            std::memcpy(o, map_row + static_cast<std::size_t>(flat_map_cols_[uz(j0)]) * 4, count * 4);
            cx = end;
            continue;
          }
        }
        // Both layers are looked up per enlarged pixel, because a canvas pixel may cover several
        // HD pixels with different contents.
        for (std::int32_t i = 0; i < s; ++i) {
          std::uint8_t* p = o + static_cast<std::size_t>(i) * 4;
          const std::int32_t j = j0 + i;
          const std::uint8_t* pic = pic_row != nullptr ? pic_row + uz(flat_pic_cols_[uz(j)]) * 4 : nullptr;
          if (pic != nullptr && flat_pic_cols_[uz(j)] < ui_rgba_.size.w && pic[3] != 0) {
            std::memcpy(p, pic, 4);
          } else if (map_row != nullptr && flat_map_cols_[uz(j)] >= 0) {
            std::memcpy(p, map_row + uz(flat_map_cols_[uz(j)]) * 4, 3);
            p[3] = 255;
          } else {
            p[0] = 0;
            p[1] = 0;
            p[2] = 0;
            p[3] = 255;
          }
        }
        ++cx;
      }
    }
  }
}

// Lists the HD layers in screen coordinates, the map before the pictures. The entries point to
// images owned by this composer, so they must not outlive it. The list is empty for smooth scaling
// or a scale of 0 or less.
std::vector<PresentedLayer> HdComposer::layers(const render::Presentation& where) const {
  std::vector<PresentedLayer> result;
  if (where.scale <= 0 || where.smooth) return result;
  const std::int32_t s = where.scale;
  if (map_on_) {
    const Rect v = map_magnifier_.view;
    const std::int32_t px = s * std::clamp(map_magnifier_.factor, 1, 3) / std::max(map_scale_, 1);
    const Point corner{where.dest.x + s * v.x, where.dest.y + s * v.y};
    // The first rectangle places the entire map image, which may reach beyond the view; the second
    // is the view itself on the screen.
    result.push_back({&map_rgba_, map_out_, {corner.x, corner.y, px * map_rgba_.size.w, px * map_rgba_.size.h},
                      {corner.x, corner.y, s * v.w, s * v.h}, false});
  }
  if (pictures_on_) result.push_back({&ui_rgba_, ui_out_, where.dest, where.dest, true});
  return result;
}

}  // namespace vlk::app

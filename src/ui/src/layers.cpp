/*
 * Tracks which picture placement a canvas pixel came from, and keeps copies of screen areas so
 * they can be put back later. LayerPlane holds one 16-bit tag per pixel; a tag from
 * kFirstPlacementTag upwards is an index into its placement list, and source_pixel goes from tag
 * to placement to extension_source to reach a picture pixel. BackgroundStack copies frame buffer
 * pixels together with those tags and paints both back. Tag changes gather in one dirty rectangle
 * until take_dirty collects it. Placements and tags are dropped together, since a leftover tag
 * would point at whichever placement came next.
 */
#include <vlk/ui/layers.hpp>

#include <algorithm>
#include <limits>

#include <vlk/core/log.hpp>
#include <vlk/ui/canvas.hpp>

namespace vlk::ui {

namespace {

// A bare cast: callers must already have brought the value into the 32-bit range.
std::int32_t narrow(std::int64_t v) { return static_cast<std::int32_t>(v); }

}  // namespace

// Maps a coordinate of a stretched picture to one of the original, or -1 when there is none. The
// stretch inserts extra repeats of source in front of split. With length 248, extra 192, split 245
// and source 244, d 245 to 436 give 244, d 437 gives 245, and d 440 comes to 248 and so gives -1.
int extension_source(int d, int length, int extra, int split, int source) {
  if (d < 0) return -1;
  std::int64_t result = 0;
  if (extra <= 0 || d < split) {
    result = d;
  } else if (std::int64_t{d} < std::int64_t{split} + extra) {
    result = source;
  } else {
    result = std::int64_t{d} - extra;
  }
  // The test covers source as well, so a repeat taken from outside the picture also gives -1.
  if (result < 0 || result >= length) return -1;
  return static_cast<int>(result);
}

render::Rect unite(const render::Rect& a, const render::Rect& b) {
  // An empty rectangle adds nothing. Without these returns a cleared dirty area of {0, 0, 0, 0}
  // would pull the union to the origin.
  if (a.empty()) return b;
  if (b.empty()) return a;
  const std::int64_t left = std::min(a.x, b.x);
  const std::int64_t top = std::min(a.y, b.y);
  // The far edges are summed in 64 bits because x + w can exceed the 32-bit range; the resulting
  // size is then capped at the largest int32.
  const std::int64_t right = std::max(std::int64_t{a.x} + a.w, std::int64_t{b.x} + b.w);
  const std::int64_t bottom = std::max(std::int64_t{a.y} + a.h, std::int64_t{b.y} + b.h);
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  return {narrow(left), narrow(top), narrow(std::min(right - left, kMax)), narrow(std::min(bottom - top, kMax))};
}

// ---- LayerPlane ----

void LayerPlane::drop_all() {
  std::fill(tags_.begin(), tags_.end(), std::uint16_t{0});
  placements_.clear();
  // Tags handed out before this point no longer mean anything; the changed count is what tells
  // them apart from new ones.
  ++generation_;
  dirty_ = {0, 0, size_.w, size_.h};
}

void LayerPlane::reset(render::Size size) {
  // Negative sides become 0 and give an empty plane. The size has to be set before drop_all, which
  // marks the whole new area dirty.
  size_ = {std::max(size.w, 0), std::max(size.h, 0)};
  tags_.assign(static_cast<std::size_t>(size_.w) * static_cast<std::size_t>(size_.h), 0);
  drop_all();
}

std::uint16_t LayerPlane::tag_at(render::Point p) const {
  if (p.x < 0 || p.y < 0 || p.x >= size_.w || p.y >= size_.h) return 0;
  return tags_[index(p.x, p.y)];
}

// Equal placements share one tag, so drawing the same picture again at the same place uses no new
// entry. The tag is kFirstPlacementTag plus the position in the list, which is why entries are not
// removed singly.
std::uint16_t LayerPlane::tag_for(const PicturePlacement& placement) {
  const auto found = std::find(placements_.begin(), placements_.end(), placement);
  if (found != placements_.end()) {
    return static_cast<std::uint16_t>(kFirstPlacementTag + (found - placements_.begin()));
  }
  // A full list is emptied along with the tags on the plane, and numbering starts again at
  // kFirstPlacementTag. A tag kept by a caller from before this call may then name a different
  // placement.
  if (placements_.size() >= kMaxPlacements) {
    VLK_LOG_DEBUG("ui", "layer plane: {} picture placements, starting over", placements_.size());
    drop_all();
  }
  placements_.push_back(placement);
  return static_cast<std::uint16_t>(kFirstPlacementTag + placements_.size() - 1);
}

std::optional<PicturePlacement> LayerPlane::placement(std::uint16_t tag) const {
  if (tag < kFirstPlacementTag || tag - kFirstPlacementTag >= static_cast<int>(placements_.size())) return std::nullopt;
  return placements_[tag - kFirstPlacementTag];
}

std::optional<render::Point> LayerPlane::source_pixel(std::uint16_t tag, render::Point p) const {
  const auto pl = placement(tag);
  if (!pl || pl->image == nullptr) return std::nullopt;
  const auto w = static_cast<int>(std::min<std::uint32_t>(pl->image->width, std::numeric_limits<int>::max()));
  const auto h = static_cast<int>(std::min<std::uint32_t>(pl->image->height, std::numeric_limits<int>::max()));
  const std::int64_t dx = std::int64_t{p.x} - pl->at.x;
  const std::int64_t dy = std::int64_t{p.y} - pl->at.y;
  // The offsets are tested in 64 bits before the casts to int below, as a point far from the
  // placement could otherwise wrap into the picture.
  if (dx < 0 || dy < 0 || dx > std::numeric_limits<int>::max() || dy > std::numeric_limits<int>::max()) return std::nullopt;
  const int sx = extension_source(static_cast<int>(dx), w, pl->extra.w, pl->split.x, pl->source.x);
  const int sy = extension_source(static_cast<int>(dy), h, pl->extra.h, pl->split.y, pl->source.y);
  if (sx < 0 || sy < 0) return std::nullopt;
  return render::Point{sx, sy};
}

void LayerPlane::set(render::Point p, std::uint16_t tag) {
  if (p.x < 0 || p.y < 0 || p.x >= size_.w || p.y >= size_.h) return;
  auto& t = tags_[index(p.x, p.y)];
  // Writing the tag that is already there leaves the dirty area alone.
  if (t == tag) return;
  t = tag;
  dirty_ = unite(dirty_, {p.x, p.y, 1, 1});
}

void LayerPlane::fill(render::Rect rect, std::uint16_t tag) {
  const render::Rect cut = render::intersect(rect, {0, 0, size_.w, size_.h});
  if (cut.empty()) return;
  for (std::int32_t y = cut.y; y < cut.y + cut.h; ++y) {
    const auto begin = tags_.begin() + static_cast<std::ptrdiff_t>(index(cut.x, y));
    const auto end = begin + cut.w;
    // A row that already carries the tag throughout is skipped, so refilling an unchanged area
    // marks nothing dirty.
    if (std::any_of(begin, end, [&](std::uint16_t t) { return t != tag; })) {
      std::fill(begin, end, tag);
      dirty_ = unite(dirty_, {cut.x, y, cut.w, 1});
    }
  }
}

// Gives direct write access to a row from x0 to the right edge. A negative x0 starts at column 0,
// so the caller must skip as many columns of its own data, and it must call mark_dirty itself
// because writes through the span are not noticed.
std::span<std::uint16_t> LayerPlane::row_from(std::int32_t x0, std::int32_t y) {
  if (y < 0 || y >= size_.h || x0 >= size_.w) return {};
  const std::int32_t x = std::max(x0, 0);
  return std::span<std::uint16_t>(tags_).subspan(index(x, y), static_cast<std::size_t>(size_.w - x));
}

render::Rect LayerPlane::take_dirty() {
  const render::Rect d = dirty_;
  dirty_ = {};
  return d;
}

// ---- BackgroundStack ----

bool BackgroundStack::save(const Canvas& canvas, std::int32_t id, std::int32_t x, std::int32_t y, std::int32_t w,
                           std::int32_t h) {
  // Saves into the first free slot and fails when none is left or the size is unusable. The saved
  // area may hang over the screen edge; pixels outside stay 0.
  const auto free = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.used; });
  const auto& fb = canvas.framebuffer();
  // A slot larger than the frame buffer holds nothing but zeros beyond it; refusing it keeps a
  // nonsense size from allocating gigabytes.
  const bool too_large = std::int64_t{w} * h > std::int64_t{render::kMaxFramebufferSide} * render::kMaxFramebufferSide;
  if (free == slots_.end() || w < 1 || h < 1 || too_large) {
    VLK_LOG_ERROR("ui", "background save failed: id={} rect={},{} {}x{} slots_used={}", id, x, y, w, h, used());
    return false;
  }
  const auto n = static_cast<std::size_t>(free - slots_.begin());
  Slot& s = *free;
  s.used = true;
  s.id = id;
  s.w = w;
  s.h = h;
  s.sequence = next_sequence_++;
  origin_x_[n] = x;
  origin_y_[n] = y;
  const auto width = static_cast<std::size_t>(w);
  s.pixels.assign(width * static_cast<std::size_t>(h), 0);
  s.tags.clear();
  const render::Rect cut = render::intersect({x, y, w, h}, {0, 0, fb.width(), fb.height()});
  for (std::int32_t row = cut.y; row < cut.y + cut.h; ++row) {
    const auto src = fb.row(row).subspan(static_cast<std::size_t>(cut.x), static_cast<std::size_t>(cut.w));
    // Index inside the slot of the first visible pixel. With x = -3 and w = 10 the cut starts at
    // column 0, so the copy begins at offset 3 of the row.
    const std::size_t at = static_cast<std::size_t>(std::int64_t{row} - y) * width + static_cast<std::size_t>(std::int64_t{cut.x} - x);
    std::copy(src.begin(), src.end(), s.pixels.begin() + static_cast<std::ptrdiff_t>(at));
  }
  // Without a plane the tags stay empty, which paint reads as tag 0.
  if (const LayerPlane* plane = canvas.layers()) {
    s.tags.assign(s.pixels.size(), 0);
    for (std::int32_t row = 0; row < h; ++row) {
      for (std::int32_t col = 0; col < w; ++col) {
        const std::int64_t px = std::int64_t{x} + col;
        const std::int64_t py = std::int64_t{y} + row;
        if (px < 0 || py < 0 || px >= plane->size().w || py >= plane->size().h) continue;
        s.tags[static_cast<std::size_t>(row) * width + static_cast<std::size_t>(col)] =
            plane->tag_at({narrow(px), narrow(py)});
      }
    }
  }
  VLK_LOG_TRACE("ui", "background saved: id={} rect={},{} {}x{} slot={}", id, x, y, w, h, n);
  return true;
}

// Ids may repeat; the lowest slot wins, whatever the age of its content. Returns kSlots when the
// id is absent.
std::size_t BackgroundStack::first_with(std::int32_t id) const {
  for (std::size_t i = 0; i < kSlots; ++i) {
    if (slots_[i].used && slots_[i].id == id) return i;
  }
  return kSlots;
}

bool BackgroundStack::restore(Canvas& canvas, std::int32_t id, std::int32_t x, std::int32_t y) {
  const std::size_t i = first_with(id);
  if (i == kSlots) {
    VLK_LOG_WARN("ui", "background restore: no slot with id={} (position {},{})", id, x, y);
    return false;
  }
  // Paints at the position given by the caller, not at the saved origin, and then frees the slot.
  paint(canvas, slots_[i], x, y);
  slots_[i] = Slot{};
  return true;
}

bool BackgroundStack::discard(std::int32_t id) {
  const std::size_t i = first_with(id);
  if (i == kSlots) return false;
  slots_[i] = Slot{};
  return true;
}

void BackgroundStack::restore_all(Canvas& canvas) {
  for (;;) {
    std::size_t best = kSlots;
    for (std::size_t i = 0; i < kSlots; ++i) {
      // Newest first: a later save may contain what was drawn over an earlier one, so the older
      // background has to be painted last.
      if (slots_[i].used && (best == kSlots || slots_[i].sequence > slots_[best].sequence)) best = i;
    }
    if (best == kSlots) return;
    paint(canvas, slots_[best], origin_x_[best], origin_y_[best]);
    slots_[best] = Slot{};
  }
}

std::size_t BackgroundStack::used() const {
  return static_cast<std::size_t>(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.used; }));
}

const BackgroundStack::Slot* BackgroundStack::find(std::int32_t id) const {
  const std::size_t i = first_with(id);
  return i == kSlots ? nullptr : &slots_[i];
}

bool BackgroundStack::holds(std::uint64_t sequence) const {
  return std::any_of(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.used && s.sequence == sequence; });
}

render::Rect BackgroundStack::footprint_since(std::uint64_t sequence) const {
  render::Rect r{};
  for (std::size_t i = 0; i < kSlots; ++i) {
    // Uses the saved origins and includes the slot with the given sequence itself.
    if (slots_[i].used && slots_[i].sequence >= sequence) r = unite(r, {origin_x_[i], origin_y_[i], slots_[i].w, slots_[i].h});
  }
  return r;
}

void BackgroundStack::paint(Canvas& canvas, const Slot& slot, std::int32_t x, std::int32_t y) {
  auto& fb = canvas.framebuffer();
  const auto width = static_cast<std::size_t>(slot.w);
  const render::Rect cut = render::intersect({x, y, slot.w, slot.h}, {0, 0, fb.width(), fb.height()});
  for (std::int32_t row = cut.y; row < cut.y + cut.h; ++row) {
    const std::size_t at = static_cast<std::size_t>(std::int64_t{row} - y) * width + static_cast<std::size_t>(std::int64_t{cut.x} - x);
    std::copy_n(slot.pixels.begin() + static_cast<std::ptrdiff_t>(at), cut.w,
                fb.row(row).begin() + cut.x);
  }
  LayerPlane* plane = canvas.layers();
  if (plane == nullptr) return;
  // Columns of the slot lying left of the screen. For x = -5 and w = 20 that is 5, leaving 15 tags
  // to write; for x = -30 it is capped at 20 and nothing is written.
  const std::int32_t skip = x < 0 ? narrow(std::min<std::int64_t>(-std::int64_t{x}, slot.w)) : 0;
  for (std::int32_t row = 0; row < slot.h; ++row) {
    const std::int64_t py = std::int64_t{y} + row;
    if (py < 0 || py >= plane->size().h) continue;
    auto tags = plane->row_from(narrow(std::int64_t{x} + skip), narrow(py));
    const std::size_t count = std::min(tags.size(), static_cast<std::size_t>(slot.w - skip));
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t src = static_cast<std::size_t>(row) * width + static_cast<std::size_t>(skip) + i;
      tags[i] = slot.tags.empty() ? 0 : slot.tags[src];
    }
  }
  // Needed because the tags were written through row_from.
  plane->mark_dirty({x, y, slot.w, slot.h});
}

}  // namespace vlk::ui

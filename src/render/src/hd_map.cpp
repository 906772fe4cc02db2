/*
 * Keeps an enlarged map up to date by redrawing only the tiles whose drawing operations have
 * changed. A frame runs from begin, which hands out an empty recording for the caller to fill, to
 * finish, which hashes the operations per tile, compares them with the previous frame and replays
 * the differing tiles through MapRenderer::replay_hd. When the view has scrolled, the old pixels
 * are moved first, so that mainly the uncovered edge needs drawing. Changes are logged under
 * rising version numbers, and changes_since adds them up for a reader that holds an older copy.
 */
#include <vlk/render/hd_map.hpp>

#include <algorithm>
#include <array>
#include <utility>

#include <vlk/core/log.hpp>

namespace vlk::render {
namespace {

// The finaliser of SplitMix64.
std::uint64_t mix(std::uint64_t z) noexcept {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The first word of SHA-512's initial hash value: the signature of a tile nothing touches.
constexpr std::uint64_t kEmptyTile = 0x6A09E667F3BCC908ull;

// Keeps the low 16 bits, so a negative offset wraps: -1 becomes 0xFFFF. This lets several small
// signed values share one 64-bit word.
std::uint64_t u16(std::int64_t v) noexcept { return static_cast<std::uint64_t>(v) & 0xFFFFu; }

// Packs what decides an operation's look into two words. `at` and `box` are left out on purpose:
// sign adds them relative to the tile, so an operation that moves along with the view keeps its
// hash. A new field that affects replay_hd has to be added here, or tiles that differ only in it
// would not be redrawn.
std::uint64_t op_hash(const HdMapOp& op) noexcept {
  const std::uint64_t a = (std::uint64_t{op.wall_index} << 1) ^
                          (std::uint64_t{static_cast<std::uint32_t>(op.rows)} |
                           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(op.wall)) & 0xFFFFu) << 32 |
                           (std::uint64_t{op.mask_one} | std::uint64_t{op.mask_two} << 8) << 48);
  const std::uint64_t b = static_cast<std::uint64_t>(op.kind) | std::uint64_t{op.mirrored} << 8 |
                          std::uint64_t{op.car} << 9 | std::uint64_t{op.surface} << 10 |
                          std::uint64_t{op.model} << 16 | std::uint64_t{op.id} << 24 | std::uint64_t{op.columns} << 40;
  return mix(mix(a) ^ b);
}

Rect moved(Rect r, std::int64_t dx, std::int64_t dy) {
  // Boxes lie inside a frame buffer and shifts within an area, so the sums stay small; they are
  // still limited so that a hand-made recording cannot overflow.
  const auto clamp = [](std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -(std::int64_t{1} << 30), std::int64_t{1} << 30));
  };
  return {clamp(r.x + dx), clamp(r.y + dy), r.w, r.h};
}

Rect scaled(Rect r, std::int32_t k) { return {r.x * k, r.y * k, r.w * k, r.h * k}; }

bool overlaps(const Rect& a, const Rect& b) { return !intersect(a, b).empty(); }

}  // namespace

// ---- replay ----

void MapRenderer::replay_hd(HdCanvas& canvas, const HdSpriteSet* sprites, const HdMapRecording& recording,
                            std::span<const std::uint32_t> which, Rect clip) const {
  // Sprite art is used only at the canvas's own scale, since blit refuses other scales. Otherwise
  // the 8-bit sprites are drawn with enlarged pixels.
  const HdSpriteSet* set = sprites != nullptr && sprites->scale == canvas.scale() ? sprites : nullptr;
  const Rect sprite_area = intersect(recording.clip, clip);
  // Terrain may be drawn in whole 8-pixel groups beyond the recording's clip: only its rows limit it.
  const std::int32_t ty0 = std::max(recording.clip.y, clip.y);
  const auto ty1 = static_cast<std::int32_t>(std::min(std::int64_t{recording.clip.y} + recording.clip.h,
                                                      std::int64_t{clip.y} + clip.h));
  const bool terrain_ok = clip.w > 0 && ty0 < ty1;
  const Rect terrain_area = terrain_ok ? Rect{clip.x, ty0, clip.w, ty1 - ty0} : Rect{};
  const std::vector<std::uint8_t>& masks = graphics_.masks;
  const std::vector<formats::Sprite>& set8 = graphics_.sprites;
  // Operations are painted in the order of `which`, later ones covering earlier ones, so the
  // indices should be in recording order, as sign lists them.
  for (const std::uint32_t i : which) {
    if (i >= recording.ops.size()) continue;
    const HdMapOp& op = recording.ops[i];
    if (op.kind == HdMapOp::Kind::terrain) {
      if (!terrain_ok) continue;
      const Rect b = intersect(op.box, terrain_area);
      if (b.empty()) continue;
      for (std::int32_t y = b.y; y < b.y + b.h; ++y) {
        const std::int64_t r = std::int64_t{y} - op.at.y;
        if (op.surface && r >= 0 && r < std::min(op.rows, 32)) {
          // Each mask takes 1024 bytes: 32 rows of 32, with the normal picture in the first 16
          // columns and the mirrored one in the last 16. For id 2, row 3, mirrored, column 5 the
          // position is 2048 + 96 + 16 + 5 = 2165.
          const std::size_t row = 1024u * op.id + 32u * static_cast<std::size_t>(r) + (op.mirrored ? 16u : 0u);
          for (std::int32_t x = b.x; x < b.x + b.w; ++x) {
            const std::int64_t c = std::int64_t{x} - op.at.x;
            // Bit c of `columns` tells whether column c of the 16 is drawn; a cleared bit leaves
            // what lies beneath.
            if (c < 0 || c > 15 || ((op.columns >> c) & 1u) == 0) continue;
            const std::size_t at = row + static_cast<std::size_t>(c);
            const std::uint8_t v = at < masks.size() ? masks[at] : std::uint8_t{0};
            // Mask value 0 is transparent, 2 selects the second colour and other values the first.
            if (v != 0) canvas.put({x, y}, v == 2 ? op.mask_two : op.mask_one);
          }
        } else if (r >= op.rows && r < std::int64_t{op.rows} + op.wall) {
          // Below the surface follows a wall in a single colour. With rows 16 and wall 4 it covers
          // rows 16 to 19.
          for (std::int32_t x = b.x; x < b.x + b.w; ++x) {
            const std::int64_t c = std::int64_t{x} - op.at.x;
            if (c < 0 || c > 15 || ((op.columns >> c) & 1u) == 0) continue;
            canvas.put({x, y}, op.wall_index);
          }
        }
      }
      continue;
    }
    const Rect b = intersect(op.box, sprite_area);
    if (b.empty() || op.id >= set8.size()) continue;
    const std::array<std::uint8_t, 256>& remap = car_remap(op.model);
    const formats::HdImage* image = set != nullptr ? set->find(op.id) : nullptr;
    if (image != nullptr) {
      HdCanvas::BlitOptions options;
      options.mirrored = op.mirrored;
      options.transparent_zero = true;
      // The limit is in logical rows, the same unit as the row test in the 8-bit path below, so
      // both paths cut a sprite at the same height.
      options.max_rows = op.rows;
      options.remap = op.car ? remap.data() : nullptr;
      options.reference = set->reference;
      canvas.blit(*image, op.at, b, options);
      continue;
    }
    const formats::IndexedImage& img = set8[op.id].image;
    const auto width = static_cast<std::int64_t>(img.width);
    const auto height = static_cast<std::int64_t>(img.height);
    if (img.pixels.size() < static_cast<std::size_t>(width * height)) continue;
    for (std::int32_t y = b.y; y < b.y + b.h; ++y) {
      const std::int64_t r = std::int64_t{y} - op.at.y;
      if (r < 0 || r >= height || r >= op.rows) continue;
      for (std::int32_t x = b.x; x < b.x + b.w; ++x) {
        const std::int64_t c = std::int64_t{x} - op.at.x;
        if (c < 0 || c >= width) continue;
        std::uint8_t v = img.pixels[static_cast<std::size_t>(r * width + (op.mirrored ? width - 1 - c : c))];
        // Transparency is tested before the remap, as in blit, so a colour that is remapped to 0
        // is still drawn.
        if (v == 0) continue;
        if (op.car) v = remap[v];
        canvas.put({x, y}, v);
      }
    }
  }
}

// ---- the tiled map ----

HdMapRecording& HdMap::begin(const HdMapKey& key, const MapViewport& view) {
  // May resize the canvas and discard the previous frame. The reference returned below is to the
  // member that finish swaps away, so the caller should fill it before finish and ask for it again
  // next frame.
  start(key);
  view_ = view;
  started_ = true;
  rec_.ops.clear();
  return rec_;
}

void HdMap::start(const HdMapKey& key) {
  const Size want{key.area.w * key.scale, key.area.h * key.scale};
  // With an unchanged key the canvas and signatures stay valid and nothing is done. The canvas's
  // own size and area are compared too, so a canvas that does not match the key is set up again.
  if (key.area == key_.area && key.scale == key_.scale && key.sprites == key_.sprites &&
      key.generation == key_.generation && canvas_.size() == want && canvas_.area() == key.area) {
    return;
  }
  // This may throw for a bad scale or size. It comes before key_ is replaced, so the old state
  // stays consistent.
  canvas_.reset(key.area, key.scale, 0);
  key_ = key;
  // Rounds up so that a partly filled tile at the right or bottom edge gets an entry; tile_rect
  // crops it to the area.
  cols_ = (key.area.w + kTile - 1) / kTile;
  rows_ = (key.area.h + kTile - 1) / kTile;
  sig_.assign(tile_count(), 0);
  have_prev_ = false;
  unknown_.clear();
}

void HdMap::abort() {
  started_ = false;
  // The next finish then has no frame to compare with and redraws everything.
  have_prev_ = false;
}

void HdMap::reset(const HdMapKey& key) {
  start(key);
  // Needed although start may already have cleared the canvas, because start returns early when
  // the key is unchanged.
  canvas_.reset(key_.area, key_.scale, 0);
  started_ = false;
  have_prev_ = false;
  unknown_.clear();
  log_change({0, true, {}, {}});
}

// Records that something was drawn on the canvas without passing through the recording. The
// signatures cannot show it, so the rectangle is remembered and finish redraws the tiles it
// touches. The remembered rectangle is relative to the area, while the logged one is in HD pixels.
void HdMap::drawn_directly(Rect rect) {
  const Rect r = intersect(moved(rect, -std::int64_t{key_.area.x}, -std::int64_t{key_.area.y}),
                           Rect{0, 0, key_.area.w, key_.area.h});
  if (r.empty()) return;
  unknown_.push_back(r);
  log_change({0, false, {}, {scaled(r, key_.scale)}});
}

// Tiles are numbered row by row: with 4 columns, tile 6 is column 2 of row 1. The result is in
// logical pixels from the area's corner, and empty when there are no columns.
Rect HdMap::tile_rect(std::size_t t) const {
  if (cols_ <= 0) return {};
  const auto col = static_cast<std::int32_t>(t % static_cast<std::size_t>(cols_));
  const auto row = static_cast<std::int32_t>(t / static_cast<std::size_t>(cols_));
  return intersect({kTile * col, kTile * row, kTile, kTile}, {0, 0, key_.area.w, key_.area.h});
}

// Gives each tile a hash of the operations that touch it and, if asked, a list of their indices.
// `shift` signs an older recording as if it had been drawn at the present scroll position, which
// makes it comparable with the new one.
void HdMap::sign(const HdMapRecording& rec, Point shift, std::vector<std::uint64_t>& signatures,
                 std::vector<std::vector<std::uint32_t>>* lists) const {
  signatures.assign(tile_count(), kEmptyTile);
  if (lists != nullptr) {
    lists->resize(tile_count());
    for (auto& l : *lists) l.clear();
  }
  const Rect whole{0, 0, key_.area.w, key_.area.h};
  const std::int64_t dx = std::int64_t{shift.x} - key_.area.x;
  const std::int64_t dy = std::int64_t{shift.y} - key_.area.y;
  for (std::size_t i = 0; i < rec.ops.size(); ++i) {
    const HdMapOp& op = rec.ops[i];
    const Rect box = intersect(moved(op.box, dx, dy), whole);
    if (box.empty()) continue;
    const std::uint64_t h = op_hash(op);
    const std::int64_t ax = std::int64_t{op.at.x} + dx;
    const std::int64_t ay = std::int64_t{op.at.y} + dy;
    const std::int32_t k0 = box.x / kTile;
    // The -1 gives the last pixel inside the box, so a box that ends exactly on a tile border does
    // not count for the next tile.
    const std::int32_t k1 = (box.x + box.w - 1) / kTile;
    const std::int32_t j0 = box.y / kTile;
    const std::int32_t j1 = (box.y + box.h - 1) / kTile;
    for (std::int32_t j = j0; j <= j1; ++j) {
      for (std::int32_t k = k0; k <= k1; ++k) {
        const Rect part = intersect(box, {kTile * k, kTile * j, kTile, kTile});
        if (part.empty()) continue;
        // Position and visible part are measured from the tile's corner, so the hash describes the
        // pixels the tile shows, not where the tile lies.
        const std::uint64_t pos = u16(ax - kTile * k) | u16(ay - kTile * j) << 16;
        const std::uint64_t clip = u16(part.x - kTile * k) | u16(part.y - kTile * j) << 16 |
                                   static_cast<std::uint64_t>(part.w) << 32 | static_cast<std::uint64_t>(part.h) << 48;
        const std::size_t t = static_cast<std::size_t>(j) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(k);
        // The previous value is fed into the next one, so the order of operations counts: two
        // overlapping sprites that swap places change the signature.
        signatures[t] = mix(mix(mix(h ^ signatures[t]) ^ pos) ^ clip);
        if (lists != nullptr) (*lists)[t].push_back(static_cast<std::uint32_t>(i));
      }
    }
  }
}

// Turns the recording into pixels: finds the scroll distance, marks the tiles that differ, moves
// the canvas, draws the marked tiles and keeps this frame for the next comparison.
void HdMap::finish(const MapRenderer& renderer) {
  if (!started_) {
    VLK_LOG_WARN("render", "HD map: finish() without begin(); ignored");
    return;
  }
  started_ = false;
  sign(rec_, {}, sig_new_, &lists_);
  const std::int32_t w = key_.area.w;
  const std::int32_t h = key_.area.h;
  bool all = true;
  Point shift{};
  // Old pixels can be reused only if both frames have zoom 1 and the same rotation. One fixed cell
  // is then located in both views, and its movement is taken as the scroll: from x 100 to x 92
  // gives -8.
  if (have_prev_ && view_.zoom == 1 && prev_view_.zoom == 1 && view_.rotated == prev_view_.rotated) {
    const Point now = cell_screen_position(view_, 64, 64);
    const Point before = cell_screen_position(prev_view_, 64, 64);
    const std::int64_t sx = std::int64_t{now.x} - before.x;
    const std::int64_t sy = std::int64_t{now.y} - before.y;
    if ((sx < 0 ? -sx : sx) < w && (sy < 0 ? -sy : sy) < h) {
      all = false;
      shift = {static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy)};
    }
  }
  const std::size_t count = tile_count();
  std::vector<bool> dirty(count, true);
  Point logged{};
  if (!all) {
    // Without scrolling the stored signatures still apply. After a scroll the tile borders cut the
    // old picture elsewhere, so the previous recording must be signed again.
    const std::vector<std::uint64_t>* old = &sig_;
    if (shift != Point{}) {
      sign(prev_, shift, sig_old_, nullptr);
      old = &sig_old_;
    }
    const std::int32_t kx0 = std::max(shift.x, 0);
    const std::int32_t kx1 = std::min(w, w + shift.x);
    const std::int32_t ky0 = std::max(shift.y, 0);
    const std::int32_t ky1 = std::min(h, h + shift.y);
    // The part of the area that holds moved pixels. With width 100 and shift 10 it spans columns
    // 10 to 99; a tile reaching outside it is redrawn even if its signature matches.
    const Rect kept = kx0 < kx1 && ky0 < ky1 ? Rect{kx0, ky0, kx1 - kx0, ky1 - ky0} : Rect{};
    for (std::size_t t = 0; t < count; ++t) {
      const Rect tile = tile_rect(t);
      bool d = (*old)[t] != sig_new_[t] || intersect(tile, kept) != tile;
      for (const Rect& u : unknown_) {
        if (d) break;
        // Pixels drawn directly move along with the canvas, so their rectangles are moved by the
        // same distance before the test.
        d = overlaps(moved(u, shift.x, shift.y), tile);
      }
      dirty[t] = d;
    }
    // Must happen before any tile is drawn, or the new tiles would be moved as well.
    if (shift != Point{}) canvas_.shift({key_.scale * shift.x, key_.scale * shift.y});
    logged = {key_.scale * shift.x, key_.scale * shift.y};
  }
  tiles_drawn_ = 0;
  Change change{0, all, logged, {}};
  const HdSpriteSet* sprites = key_.sprites;
  for (std::int32_t row = 0; row < rows_; ++row) {
    Rect run{};
    const auto close_run = [&] {
      // Neighbouring dirty tiles in a row are reported as one rectangle. A full redraw lists none,
      // as its flag already covers the canvas.
      if (!run.empty() && !all) change.rects.push_back(scaled(run, key_.scale));
      run = {};
    };
    for (std::int32_t col = 0; col < cols_; ++col) {
      const std::size_t t = static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(col);
      if (!dirty[t]) {
        close_run();
        continue;
      }
      const Rect tile = tile_rect(t);
      const Rect logical{key_.area.x + tile.x, key_.area.y + tile.y, tile.w, tile.h};
      // Operations leave transparent pixels untouched, so the old contents of the tile have to be
      // wiped first.
      canvas_.fill(logical, 0);
      renderer.replay_hd(canvas_, sprites, rec_, lists_[t], logical);
      ++tiles_drawn_;
      run = run.empty() ? tile : Rect{run.x, run.y, tile.x + tile.w - run.x, run.h};
    }
    close_run();
  }
  VLK_LOG_TRACE("render", "HD map: {} of {} tiles drawn, moved by ({}, {})", tiles_drawn_, count, shift.x, shift.y);
  have_prev_ = true;
  // This frame becomes the one to compare with. Recording, signatures and view must change over
  // together, since the next finish uses them as one set; the old buffers are reused.
  std::swap(rec_, prev_);
  std::swap(sig_, sig_new_);
  prev_view_ = view_;
  unknown_.clear();
  log_change(std::move(change));
}

// Versions rise by one per entry, so the history has no gaps, which changes_since relies on. The
// oldest entries are dropped beyond kHistory.
void HdMap::log_change(Change change) {
  version_ += 1;
  change.version = version_;
  history_.push_back(std::move(change));
  while (history_.size() > kHistory) history_.pop_front();
}

HdMapChanges HdMap::changes_since(std::uint64_t v) const {
  HdMapChanges out;
  if (v == version_) return out;
  // If the history holds versions 5 to 9, a reader at 4 can still be served, but one at 3 lacks
  // the dropped entry 4 and must take everything.
  if (v > version_ || history_.empty() || v + 1 < history_.front().version) {
    out.all = true;
    return out;
  }
  for (const Change& c : history_) {
    if (c.version <= v) continue;
    if (c.all) {
      out.all = true;
      out.rects.clear();
      return out;
    }
    if (c.shift != Point{}) {
      // Rectangles from earlier changes lie on pixels that this later shift has moved, so they
      // move too. The reader can then apply the total shift first and refresh the rectangles
      // afterwards.
      for (Rect& r : out.rects) r = moved(r, c.shift.x, c.shift.y);
      out.shift = {out.shift.x + c.shift.x, out.shift.y + c.shift.y};
    }
    out.rects.insert(out.rects.end(), c.rects.begin(), c.rects.end());
  }
  return out;
}

}  // namespace vlk::render

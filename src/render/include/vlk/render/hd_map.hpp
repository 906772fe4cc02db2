#pragma once
// The map view at HD scale without painting it all every frame: the renderer records one 8-bit
// draw as a list of small operations, and HdMap keeps the HD canvas between frames in 32 x 32
// tiles, signs every tile with a hash of the operations that touch it, shifts the old content
// when the view only scrolled and replays the recording only into tiles whose signature changed.
// A short history of what changed where lets the screen composition update only those parts.
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include <vlk/render/framebuffer.hpp>
#include <vlk/render/hd_canvas.hpp>
#include <vlk/render/map_renderer.hpp>

namespace vlk::render {

// One recorded draw operation: a sprite blit or one half of a cell's terrain (or a strip of the
// world edge, recorded as a terrain wall without surface).
struct HdMapOp {
  enum class Kind : std::uint8_t { sprite = 0, terrain = 1 };
  Kind kind = Kind::sprite;
  bool mirrored = false;  // sprite: drawn mirrored; terrain: the right half (mask columns 16..31)
  bool car = false;       // a vehicle car, recoloured by its model
  std::uint8_t model = 0;
  bool surface = false;        // terrain: has surface rows
  std::uint16_t id = 0;        // sprite id blitted, or the terrain mask 0..8
  std::int32_t rows = 0;       // sprite: rows drawn from the top; terrain: surface rows
  std::int32_t wall = 0;       // terrain: wall rows under the surface
  std::uint8_t mask_one = 0;   // terrain: colour of mask values other than 0 and 2
  std::uint8_t mask_two = 0;   // terrain: colour of mask value 2 (grid lines)
  std::uint8_t wall_index = 0;
  std::uint16_t columns = 0;  // terrain: bit j set draws column j (0..15) of the half
  Point at{};                 // sprite: top-left; terrain: the half's column 0 at mask row 0
  Rect box{};                 // the part drawn, in frame-buffer pixels

  bool operator==(const HdMapOp&) const = default;
};

// What one full-size draw did.
struct HdMapRecording {
  Rect clip{};  // the pixel clip of the recorded draw
  std::vector<HdMapOp> ops;
};

// What an HD map covers and what it is drawn with; any change repaints everything.
struct HdMapKey {
  Rect area{};  // logical frame-buffer pixels
  std::int32_t scale = 2;
  const HdSpriteSet* sprites = nullptr;
  std::uint64_t generation = 0;  // changes when the art changes

  bool operator==(const HdMapKey&) const = default;
};

// What changed on the canvas since a version: everything, or a shift of the old content followed
// by repaints of the listed rectangles. Canvas pixels, relative to the canvas's top-left.
struct HdMapChanges {
  bool all = false;
  Point shift{};
  std::vector<Rect> rects;

  bool operator==(const HdMapChanges&) const = default;
};

class HdMap {
 public:
  static constexpr std::int32_t kTile = 32;
  static constexpr std::size_t kHistory = 8;

  // Prepares the map for `key` and opens a frame for `view`. The owner hands the returned
  // recording to the renderer (record_hd), draws, unsets it and calls finish. Throws
  // std::invalid_argument when the key's area and scale make a canvas too large.
  HdMapRecording& begin(const HdMapKey& key, const MapViewport& view);
  // Closes the frame and repaints the changed tiles by replaying the recording.
  void finish(const MapRenderer& renderer);
  // Drops an opened frame and the memory of the previous one.
  void abort();
  // Prepares the map for `key` and blanks it, for owners that let the renderer paint the canvas
  // directly (MapRenderer::set_hd) instead of recording.
  void reset(const HdMapKey& key);
  // Notes that something else painted that part (logical frame-buffer pixels) of the canvas.
  void drawn_directly(Rect rect);

  HdCanvas& canvas() { return canvas_; }
  const HdCanvas& canvas() const { return canvas_; }
  const HdMapKey& key() const { return key_; }
  std::uint64_t version() const { return version_; }
  // Everything that changed after version `v`; all when `v` is unknown or too old.
  HdMapChanges changes_since(std::uint64_t v) const;
  // Tiles repainted by the last finish.
  std::size_t tiles_drawn() const { return tiles_drawn_; }
  std::size_t tile_count() const { return static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_); }

 private:
  struct Change {
    std::uint64_t version = 0;
    bool all = false;
    Point shift{};
    std::vector<Rect> rects;
  };

  void start(const HdMapKey& key);
  // Signs every tile with the operations of `rec` whose boxes are moved by `shift`; fills the
  // per-tile operation lists when `lists` is given.
  void sign(const HdMapRecording& rec, Point shift, std::vector<std::uint64_t>& signatures,
            std::vector<std::vector<std::uint32_t>>* lists) const;
  // Tile t's rectangle relative to the area, cut at the area's edges.
  Rect tile_rect(std::size_t t) const;
  void log_change(Change change);

  HdMapKey key_{};
  HdCanvas canvas_;
  std::int32_t cols_ = 0;
  std::int32_t rows_ = 0;
  bool started_ = false;
  bool have_prev_ = false;
  MapViewport view_{};
  MapViewport prev_view_{};
  HdMapRecording rec_;
  HdMapRecording prev_;
  std::vector<std::uint64_t> sig_;
  std::vector<std::uint64_t> sig_new_;
  std::vector<std::uint64_t> sig_old_;
  std::vector<std::vector<std::uint32_t>> lists_;
  std::vector<Rect> unknown_;
  std::uint64_t version_ = 0;
  std::deque<Change> history_;
  std::size_t tiles_drawn_ = 0;
};

}  // namespace vlk::render

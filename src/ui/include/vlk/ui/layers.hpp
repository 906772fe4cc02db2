#pragma once
// What drew each canvas pixel (the layer plane), and the saved backgrounds under windows.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <vlk/formats/indexed_image.hpp>
#include <vlk/render/framebuffer.hpp>

namespace vlk::ui {

class Canvas;

// One picture on screen: which image (by identity), where, and how it was stretched.
struct PicturePlacement {
  const formats::IndexedImage* image = nullptr;
  render::Point at{};
  render::Size extra{};   // size of the inserted stretch band (0: none)
  render::Point split{};  // picture coordinates where the band is inserted
  render::Point source{}; // picture column and row the band repeats
  bool operator==(const PicturePlacement&) const = default;
};

// The picture row or column shown at target offset `d` of a picture of `length` stretched by a
// band of `extra` at `split` repeating `source`; -1 when there is none.
int extension_source(int d, int length, int extra, int split, int source);

// The bounding box of both; an empty rectangle yields the other one.
render::Rect unite(const render::Rect& a, const render::Rect& b);

// A 16-bit tag per pixel: 0 plain drawing, 1 the map view, 2 + i the placement with index i.
class LayerPlane {
 public:
  static constexpr std::size_t kMaxPlacements = 4096;
  static constexpr std::uint16_t kMapTag = 1;
  static constexpr std::uint16_t kFirstPlacementTag = 2;

  // All tags 0, placements dropped, a new generation, the whole plane dirty.
  void reset(render::Size size);
  std::uint16_t tag_at(render::Point p) const;
  // The tag of an equal placement, else registers it. The 4097th distinct placement starts the
  // plane over (tags cleared, a new generation): tags from an older generation are stale.
  std::uint16_t tag_for(const PicturePlacement& placement);
  std::optional<PicturePlacement> placement(std::uint16_t tag) const;
  // The picture pixel a screen pixel with that tag shows, or none.
  std::optional<render::Point> source_pixel(std::uint16_t tag, render::Point p) const;
  void set(render::Point p, std::uint16_t tag);
  void fill(render::Rect rect, std::uint16_t tag);
  // Row y from max(x0, 0) to the right edge; empty outside.
  std::span<std::uint16_t> row_from(std::int32_t x0, std::int32_t y);
  void mark_dirty(const render::Rect& rect) { dirty_ = unite(dirty_, rect); }
  render::Rect take_dirty();

  render::Size size() const { return size_; }
  std::span<const std::uint16_t> tags() const { return tags_; }
  std::size_t placement_count() const { return placements_.size(); }
  const render::Rect& dirty() const { return dirty_; }
  std::uint64_t generation() const { return generation_; }

 private:
  std::size_t index(std::int32_t x, std::int32_t y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(size_.w) + static_cast<std::size_t>(x);
  }
  void drop_all();

  render::Size size_{};
  std::uint64_t generation_ = 0;
  std::vector<std::uint16_t> tags_;
  std::vector<PicturePlacement> placements_;
  render::Rect dirty_{};
};

// The canvas pixels (and tags) saved under windows: 20 slots with an id, a rectangle and a
// sequence number; windows come off in the reverse order of saving.
class BackgroundStack {
 public:
  static constexpr std::size_t kSlots = 20;

  struct Slot {
    bool used = false;
    std::int32_t id = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::uint64_t sequence = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint16_t> tags;  // empty when the canvas had no plane
  };

  // False (with an error line) when every slot is used or the rectangle is empty.
  bool save(const Canvas& canvas, std::int32_t id, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
  // Paints the first slot with the id at (x, y) and frees it; false with a warning when none.
  bool restore(Canvas& canvas, std::int32_t id, std::int32_t x, std::int32_t y);
  bool discard(std::int32_t id);
  void restore_all(Canvas& canvas);

  std::size_t used() const;
  bool has(std::int32_t id) const { return find(id) != nullptr; }
  const Slot* find(std::int32_t id) const;
  std::uint64_t next_sequence() const { return next_sequence_; }
  // Whether the background saved with that sequence number is still on the stack.
  bool holds(std::uint64_t sequence) const;
  // Bounding box at the saved origins of the slots saved at or after `sequence`.
  render::Rect footprint_since(std::uint64_t sequence) const;
  render::Point origin(std::size_t slot) const { return {origin_x_.at(slot), origin_y_.at(slot)}; }

  static void paint(Canvas& canvas, const Slot& slot, std::int32_t x, std::int32_t y);

 private:
  std::size_t first_with(std::int32_t id) const;

  std::array<Slot, kSlots> slots_{};
  std::array<std::int32_t, kSlots> origin_x_{};
  std::array<std::int32_t, kSlots> origin_y_{};
  std::uint64_t next_sequence_ = 1;
};

}  // namespace vlk::ui

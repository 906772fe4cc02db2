#pragma once
// Pictures kept between frames and brought up to date by the parts that changed: the palette
// conversion of the indexed canvas with palette regions, the focus view's crop, and the bound on
// the number of changed parts that the map view and the window draw.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <vlk/formats/palette.hpp>
#include <vlk/render/framebuffer.hpp>

namespace vlk::render {

// Converts an indexed frame through a base palette and palette regions like to_rgba32's second
// form, but only where it differs from the frame this converter converted last into the same
// image; the whole frame after a change of size, palette or regions (as they act: clipped to the
// frame, without the skipped ones), after reset(), or when `out` is not that image's size. Lists
// what it converted: bands of rows, each as wide as its changed pixels reach; empty when nothing
// changed.
class RegionPartConverter {
 public:
  const std::vector<Rect>& convert(const Framebuffer8& frame, const formats::Palette& base,
                                   std::span<const PaletteRegion> regions, Rgba32Image& out);
  // The next convert converts the whole frame (call it when `out` was written by anything else).
  void reset() noexcept { valid_ = false; }

 private:
  struct Region {
    Rect rect{};
    formats::Palette palette{};
    bool operator==(const Region&) const = default;
  };
  Framebuffer8 last_;
  formats::Palette palette_{};
  std::vector<Region> regions_;
  std::vector<Region> wanted_;
  bool valid_ = false;
  std::vector<Rect> parts_;
};

// Brings an `out` that crop_scaled made with the same source scale, area and k up to date after
// the canvas pixels `changed` of the source changed; returns the part of `out` written again
// (empty when the change lies outside the area or `out` is not such a crop).
Rect crop_scaled_part(const Rgba32Image& source, std::int32_t source_scale, Rect area, std::int32_t k, Rect changed,
                      Rgba32Image& out);

// The side of bound_parts' grid, in blocks.
inline constexpr std::int32_t kPartGridSide = 10;

// Bounds a list of changed parts. Past `max_parts` parts, the cost of each (a drawing pass or a
// copy call) outgrows the pixels it saves, while the one rectangle around them all would draw a
// whole picture for two small changes in far corners. More than `max_parts` (non-empty) parts are
// therefore replaced by the blocks they touch of a kPartGridSide x kPartGridSide grid laid over
// the rectangle around them, the touched blocks of a grid row that lie side by side joined into
// one: at most kPartGridSide * kPartGridSide / 2 parts, in rows from the top, cut to `clip`,
// which together cover every part (within `clip`). The blocks' columns start and end on multiples
// of `column` pixels (for a drawing that works on whole groups of pixels across). Empty parts are
// dropped either way; at or below the bound the others stay as they came.
void bound_parts(std::vector<Rect>& parts, std::size_t max_parts, const Rect& clip, std::int32_t column = 1);

}  // namespace vlk::render

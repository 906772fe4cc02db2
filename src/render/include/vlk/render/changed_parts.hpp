#pragma once
// Pictures kept between frames and brought up to date by the parts that changed: the palette
// conversion of the indexed canvas with palette regions, and the focus view's crop.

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

}  // namespace vlk::render

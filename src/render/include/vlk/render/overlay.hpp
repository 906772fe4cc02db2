#pragma once
// Map overlays and paint regions. An overlay tints the drawn map cell by cell with a colour ramp
// (land value, population, demand, catchment, material; colour-blind-safe ramps for land value
// and demand); each tint is blended in true colour and mapped back to the nearest palette entry,
// cached per level and source pixel. A paint region is a rectangle with holes (windows over the
// map) that tells the painters which pixels and row spans they may draw.
#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <vlk/formats/palette.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/render/map_renderer.hpp>

namespace vlk::render {

enum class OverlayKind : std::uint8_t { none = 0, land_value = 1, population = 2, demand = 3, catchment = 4, material = 5 };

inline constexpr std::int32_t kOverlayLevels = 7;  // 0 (no tint) .. 6

// One level per map cell (index y * 128 + x): 0 no tint, 1..6 a ramp entry.
struct OverlayGrid {
  OverlayKind kind = OverlayKind::none;
  std::vector<std::uint8_t> level = std::vector<std::uint8_t>(world::kMapCells, 0);

  // A kind other than `none` and at least one level other than 0.
  bool any() const;
};

// Entry n - 1 is the colour of level n.
using OverlayRamp = std::array<formats::Rgb, 6>;
inline constexpr OverlayRamp kLandValue{{{60, 120, 220}, {60, 190, 200}, {120, 200, 80}, {240, 200, 40}, {230, 60, 40}, {230, 60, 40}}};
inline constexpr OverlayRamp kLandValueSafe{{{253, 231, 37}, {122, 209, 81}, {34, 168, 132}, {42, 120, 142}, {68, 1, 84}, {68, 1, 84}}};
inline constexpr OverlayRamp kPopulation{{{250, 240, 150}, {245, 210, 90}, {235, 160, 50}, {200, 100, 30}, {140, 50, 20}, {140, 50, 20}}};
inline constexpr OverlayRamp kDemand{{{190, 240, 190}, {130, 220, 130}, {60, 190, 90}, {20, 150, 70}, {0, 100, 60}, {0, 100, 60}}};
inline constexpr OverlayRamp kDemandSafe{{{237, 248, 251}, {179, 205, 227}, {140, 150, 198}, {136, 86, 167}, {129, 15, 124}, {129, 15, 124}}};
inline constexpr OverlayRamp kCatchment{{{150, 200, 255}, {100, 160, 250}, {60, 110, 240}, {30, 60, 200}, {10, 20, 140}, {255, 230, 60}}};
inline constexpr OverlayRamp kMaterial{{{230, 200, 150}, {210, 160, 90}, {190, 120, 50}, {150, 80, 30}, {100, 50, 20}, {220, 40, 200}}};

inline constexpr double kOverlayOpacity = 0.45;

// 0 when either is 0; else (min(value, max_value) * 5 - 5) / max_value + 1, at most 5.
int overlay_band(std::uint32_t value, std::uint32_t max_value);
// The process-wide colour-blind switch, off at start.
void set_overlay_colour_blind(bool on);
bool overlay_colour_blind();
// The ramp colour of levels 1..6; black for any other level and for `none`.
formats::Rgb overlay_colour(OverlayKind kind, int level);
// Per channel int(fg * opacity + bg * (1 - opacity) + 0.5).
formats::Rgb overlay_blend(formats::Rgb fg, formats::Rgb bg, double opacity);
// The entry with the smallest sum of squared channel differences; the lowest index on ties.
std::uint8_t nearest_palette_entry(const formats::Palette& palette, int r, int g, int b);

class OverlayTinter {
 public:
  // Keeps the cache when the palette is the one held already.
  void set_palette(const formats::Palette& palette);
  // The palette entry that shows `pixel` tinted with the level's colour (cached). A level outside
  // 0..6 leaves the pixel as it is.
  std::uint8_t mapped(OverlayKind kind, int level, std::uint8_t pixel);
  // Tints every pixel of the view's redraw rectangle by the level of the frontmost cell whose
  // outline contains it; returns the count of changed pixels. Nothing without a palette, for a
  // grid without levels or a height layer shorter than 16384 bytes.
  std::size_t apply(Framebuffer8& fb, const MapViewport& view, std::span<const std::uint8_t> heights,
                    const OverlayGrid& grid);
  // The cache entries computed since it was last cleared.
  std::size_t cached() const;

 private:
  // Clears the cache when it was built for another kind or colour-blind setting.
  void sync(OverlayKind kind);

  formats::Palette palette_{};
  bool have_palette_ = false;
  OverlayKind table_kind_ = OverlayKind::none;
  bool table_safe_ = false;
  std::array<std::array<std::int16_t, 256>, kOverlayLevels> lut_{};
  std::vector<std::uint8_t> done_;
};

// A clip rectangle with holes cut out of it.
class PaintRegion {
 public:
  PaintRegion() = default;
  explicit PaintRegion(Rect clip) : clip_(clip) {}
  PaintRegion(Rect clip, std::span<const Rect> holes) : clip_(clip) { cut(holes); }

  // The part of the hole inside the clip becomes a hole; one outside is dropped.
  void cut(const Rect& hole);
  void cut(std::span<const Rect> holes);
  // Inside the clip and in no hole.
  bool contains(Point p) const;
  // The runs [x0, x1) of row y inside the clip and outside every hole, left to right.
  std::vector<std::pair<std::int32_t, std::int32_t>> spans(std::int32_t y) const;

  const Rect& clip() const { return clip_; }
  const std::vector<Rect>& holes() const { return holes_; }

 private:
  Rect clip_{};
  std::vector<Rect> holes_;
};

}  // namespace vlk::render

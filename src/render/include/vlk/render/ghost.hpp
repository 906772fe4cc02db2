#pragma once
// Construction ghosts: while a building or removal tool is aimed, the map shows the result of the
// command over the current map, translucent or dithered and tinted by the kind of action and
// whether it is allowed. The caller simulates the command on a copy of the map data; here the
// changed cells are found, the map before and after is painted off-screen, the changed area is
// cut out in canvas coordinates (through the magnifier when the view is enlarged), and the ghost
// is drawn pixel by pixel with every overwritten pixel saved so that it can be taken away again.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include <vlk/formats/palette.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/render/magnifier.hpp>
#include <vlk/render/map_renderer.hpp>
#include <vlk/render/overlay.hpp>
#include <vlk/world/map_data.hpp>

namespace vlk::render {

// The map pixels of a canvas area without (`before`) and with (`after`) the change.
struct GhostPicture {
  Rect area{};  // empty when there is nothing to show
  Framebuffer8 before;
  Framebuffer8 after;

  bool has_picture() const { return !area.empty(); }
};

enum class GhostStyle : std::uint8_t {
  place = 0,
  place_refused = 1,
  remove = 2,
  remove_refused = 3,
  place_faint = 4,
  remove_ok = 5,
};

inline constexpr formats::Rgb kRed{240, 32, 32};
inline constexpr formats::Rgb kAmber{255, 192, 48};
inline constexpr formats::Rgb kGreen{48, 208, 64};

// Colour mixing in one palette; every search is cached.
class PaletteMixer {
 public:
  explicit PaletteMixer(const formats::Palette& palette);

  // The entry with the smallest sum of squared channel differences; the lowest index on ties.
  std::uint8_t nearest(int r, int g, int b) const;
  // The entry nearest to the rounded mean of two entries; (a, b) and (b, a) share one entry.
  std::uint8_t half(std::uint8_t a, std::uint8_t b);
  // The entry nearest to the colour moved 45 % of the way to red, amber or green.
  std::uint8_t red(std::uint8_t index) { return towards(red_, index, kRed); }
  std::uint8_t amber(std::uint8_t index) { return towards(amber_, index, kAmber); }
  std::uint8_t green(std::uint8_t index) { return towards(green_, index, kGreen); }

  // The half-way entries computed so far.
  std::size_t cached_halves() const;

 private:
  std::uint8_t towards(std::array<std::int16_t, 256>& cache, std::uint8_t index, formats::Rgb target);

  formats::Palette palette_;
  std::vector<std::int16_t> half_;
  std::array<std::int16_t, 256> red_{};
  std::array<std::int16_t, 256> amber_{};
  std::array<std::int16_t, 256> green_{};
};

// The pixels a ghost overwrote, oldest first.
class SavedPixels {
 public:
  // Saves the pixel under p and sets it; points outside the frame buffer are ignored.
  void put(Framebuffer8& fb, Point p, std::uint8_t value);
  // Puts every saved pixel back, newest first, and forgets them.
  void restore(Framebuffer8& fb);
  // As `restore`, but pixels inside any of the rectangles keep what is there now.
  void restore_outside(Framebuffer8& fb, std::span<const Rect> rects);

  bool empty() const { return pixels_.empty(); }
  std::size_t size() const { return pixels_.size(); }

 private:
  std::vector<std::pair<Point, std::uint8_t>> pixels_;
};

// Paints a map for a viewport into a frame buffer.
using MapPaint = std::function<void(Framebuffer8&, const world::MapData&, const MapViewport&)>;

// Draws the ghost where its before and after pixels differ, inside the region's spans; every
// pixel it changes goes through `saved`. Without a mixer the styles dither with fixed colours.
void draw_ghost(Framebuffer8& fb, const GhostPicture& picture, GhostStyle style, PaletteMixer* mixer,
                const PaintRegion& region, SavedPixels& saved);
// Tints single points red (or amber) inside the region, through `saved`.
void tint_points(Framebuffer8& fb, std::span<const Point> points, PaletteMixer* mixer, const PaintRegion& region,
                 SavedPixels& saved, bool amber);
// The map cells (in index order) whose layers differ, or whose cell type's DB.DAT record or track
// entry's DR.DAT record differs. Cell types are read as the map reads them (with the extension
// layer); a type that only one of the maps holds counts as changed.
std::vector<Point> changed_cells(const world::MapData& before, const world::MapData& after);
// The same over raw map files; layers of the wrong size (or files the map data refuses) are
// logged and give no cells.
std::vector<Point> changed_cells(const world::MapFiles& before, const world::MapFiles& after);
// Paints the area around the changed cells before and after into `out`, in canvas coordinates,
// cut to the magnifier's view (when enlarging) and to `clip`; `out.area` stays empty when there
// is nothing to show.
void render_ghost_picture(GhostPicture& out, const world::MapData& before, const world::MapData& after,
                          const MapViewport& view, const Magnifier& m, Rect clip, const MapPaint& paint);

}  // namespace vlk::render

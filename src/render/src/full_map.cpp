/*
 * Paints the entire map into one RGBA picture, using the caller's renderer. The map is drawn in
 * horizontal strips so that progress can be reported and the job cancelled between them, then the
 * finished frame or HD canvas is converted through the palette. The renderer's HD outputs are
 * borrowed for the drawing alone.
 */
#include <vlk/render/full_map.hpp>

#include <algorithm>

#include <vlk/core/log.hpp>
#include <vlk/render/hd_canvas.hpp>

namespace vlk::render {

namespace {

constexpr Size kFullMap{4144, 1280};
// The height of 1280 gives fourteen strips, the last of them 32 rows high.
constexpr std::int32_t kStrip = 96;
constexpr std::uint64_t kMaxPixels = 64000000;

// Gives the renderer the call's HD outputs (none at scale 1) and gives back, on every way out,
// the ones the caller had attached: a map view's canvas or recording must neither be painted
// with the whole map nor lost.
class HdBinding {
 public:
  HdBinding(MapRenderer& renderer, HdCanvas* canvas, const HdSpriteSet* sprites)
      : renderer_(renderer),
        canvas_(renderer.hd_canvas()),
        sprites_(renderer.hd_sprites()),
        recording_(renderer.hd_recording()) {
    // The caller's outputs were read in the initialiser list above, before this call replaces
    // them.
    renderer_.set_hd(canvas, canvas != nullptr ? sprites : nullptr);
    renderer_.record_hd(nullptr);
  }
  HdBinding(const HdBinding&) = delete;
  HdBinding& operator=(const HdBinding&) = delete;
  ~HdBinding() {
    renderer_.set_hd(canvas_, sprites_);
    renderer_.record_hd(recording_);
  }

 private:
  MapRenderer& renderer_;
  HdCanvas* canvas_;
  const HdSpriteSet* sprites_;
  HdMapRecording* recording_;
};

}  // namespace

Size full_map_size() { return kFullMap; }

MapViewport full_map_viewport() {
  MapViewport v;
  v.cell_x = 0;
  v.cell_y = 0;
  v.origin = {48, 200};
  v.redraw = {0, 0, kFullMap.w, kFullMap.h};
  v.deepest_level = 15;
  v.zoom = 1;
  return v;
}

// Falls back to 1 when nothing fits, and the order of the list does not matter. Scale 3 means
// 12432 x 3840 = 47738880 pixels, which is within the limit.
std::int32_t full_map_scale(std::span<const std::int32_t> available) {
  std::int32_t best = 1;
  for (const std::int32_t k : available) {
    if (k <= 1 || k > 3) continue;
    const std::uint64_t pixels = std::uint64_t{static_cast<std::uint32_t>(kFullMap.w * k)} *
                                 static_cast<std::uint32_t>(kFullMap.h * k);
    if (pixels <= kMaxPixels) best = std::max(best, k);
  }
  return best;
}

std::optional<Rgba32Image> render_full_map(MapRenderer& renderer, const world::MapData& map,
                                           const formats::Palette& palette, const FullMapOptions& options) {
  // Without HD art the requested scale is ignored.
  const std::int32_t scale = options.hd != nullptr ? std::max(options.scale, 1) : 1;
  VLK_LOG_SCOPE("FullMap", "{}x{} at {}x, hd art {}", kFullMap.w, kFullMap.h, scale, options.hd != nullptr);
  Framebuffer8 fb(kFullMap, 0);
  HdCanvas canvas;
  if (scale != 1) canvas.reset(Rect{0, 0, kFullMap.w, kFullMap.h}, scale, 0);
  {
    // The enclosing block ends the binding before the conversion, and the early return on
    // cancelling ends it too.
    const HdBinding binding(renderer, scale != 1 ? &canvas : nullptr, options.hd);
    MapViewport view = full_map_viewport();
    for (std::int32_t y = 0; y < kFullMap.h; y += kStrip) {
      const std::int32_t h = std::min(kStrip, kFullMap.h - y);
      view.redraw = {0, y, kFullMap.w, h};
      renderer.draw(fb, map, view, options.state);
      if (options.progress) {
        // Drawing accounts for the first 90 percent: the first strip reports 96 * 90 / 1280 = 6.
        const int percent = (y + h) * 90 / kFullMap.h;
        if (!options.progress(percent)) {
          VLK_LOG_INFO("render", "full map picture cancelled at {} %", percent);
          return std::nullopt;
        }
      }
    }
  }
  Rgba32Image image;
  if (scale == 1) {
    to_rgba32(fb, palette, image);
  } else {
    const formats::Palette& reference = options.hd->reference != nullptr ? *options.hd->reference : palette;
    to_rgba32(canvas, palette, reference, {}, image);
  }
  // Cancelling here still discards the converted picture.
  if (options.progress && !options.progress(95)) return std::nullopt;
  return image;
}

}  // namespace vlk::render

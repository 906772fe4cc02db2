#pragma once
// The whole 128 x 128 map as one true-colour picture (the map export): drawn with the ordinary map
// renderer into one large frame buffer in strips, with progress and cancelling after each strip,
// optionally at a higher scale with HD sprites.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include <vlk/formats/palette.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/render/map_renderer.hpp>
#include <vlk/world/map_data.hpp>

namespace vlk::render {

struct FullMapOptions {
  MapViewState state{};
  const HdSpriteSet* hd = nullptr;  // HD sprites, or none
  std::int32_t scale = 1;           // used only with HD sprites
  // Called with a percentage (0..100); false cancels. May be empty.
  std::function<bool(int)> progress;
};

// 4144 x 1280 at scale 1.
Size full_map_size();
// Cell (0, 0) from (48, 200), the whole picture redrawn, nothing cut, full size, not rotated.
MapViewport full_map_viewport();
// The largest listed scale k with 1 < k <= 3 whose picture has at most 64,000,000 pixels; 1 when
// none is listed.
std::int32_t full_map_scale(std::span<const std::int32_t> available);
// The picture, or nothing when the progress callback cancelled it.
std::optional<Rgba32Image> render_full_map(MapRenderer& renderer, const world::MapData& map,
                                           const formats::Palette& palette, const FullMapOptions& options);

}  // namespace vlk::render

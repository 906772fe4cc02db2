#pragma once
// Small isometric scenes made of map sprites (the picture strips of window layouts and building
// previews): composed once off screen through a sprite drawer, cached, and copied into a box.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <tuple>

#include <vlk/render/framebuffer.hpp>

namespace vlk::ui {

class Canvas;

// Draws map sprite `id` into `target` at `anchor` with `frame`, clipped to `clip`. The game
// application binds it to the map renderer; sprite ids it does not know are skipped.
using TileSpriteDrawer =
    std::function<void(render::Framebuffer8& target, std::uint16_t id, render::Point anchor, std::int32_t frame,
                       render::Rect clip)>;

inline constexpr std::uint16_t kEmptyCell = 255;
inline constexpr std::size_t kTileCells = 35;  // 5 rows of 7
using TileCells = std::array<std::uint16_t, kTileCells>;

// The composition mode of p0 = 512 + k.
int tile_picture_mode(int k);
// The cells of built-in picture k (60..74) from the game's table of built-in pictures
// (`table` gives the byte at an index); other k give empty cells with a warning.
TileCells builtin_picture_cells(int k, const std::function<std::uint8_t(std::size_t)>& table);
// The off-screen picture of p0 and its cells (an index past the list is empty) for a box size.
render::Framebuffer8 compose_tile_picture(const TileSpriteDrawer& drawer, int p0, std::span<const std::uint16_t> cells,
                                          render::Size box);
// Centres the picture in the box, shifted by p1 and p2 (100 and above shift the other way), and
// copies the part inside the box and the frame buffer straight into the frame buffer.
void place_tile_picture(Canvas& canvas, const render::Framebuffer8& picture, render::Rect box, int p1, int p2);

class TilePictures {
 public:
  explicit TilePictures(TileSpriteDrawer drawer) : draw_(std::move(drawer)) {}

  // Composes (once per key and box size) and places the picture. The key is the caller's
  // identity of one picture; p0, cells and shift are not part of it.
  void draw(Canvas& canvas, const void* key, int p0, int p1, int p2, std::span<const std::uint16_t> cells,
            render::Rect box);
  void clear() { cache_.clear(); }
  std::size_t cached() const { return cache_.size(); }

 private:
  TileSpriteDrawer draw_;
  std::map<std::tuple<const void*, std::int32_t, std::int32_t>, render::Framebuffer8> cache_;
};

}  // namespace vlk::ui

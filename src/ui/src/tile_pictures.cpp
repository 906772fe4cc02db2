/*
 * Builds small isometric scenes from sprites and places them in a box on the canvas.
 * compose_tile_picture fills a work picture through the drawer callback, first the ground and then
 * up to 5 by 7 cells, with a mode that selects spacing, animation frames and sprite stacks.
 * place_tile_picture centres, shifts and clips that picture. TilePictures::draw joins the two and
 * caches the composed picture, so later calls with the same key and box size only copy it.
 */
#include <vlk/ui/tile_pictures.hpp>

#include <algorithm>
#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/ui/canvas.hpp>

namespace vlk::ui {

namespace {

constexpr std::uint8_t kBackground = 11;
// Ground rows and column pairs beyond these lie far outside the largest picture.
constexpr std::int64_t kMaxGroundRows = 64;
constexpr std::int64_t kMaxGroundPairs = 16;

// A sprite and the number of pixels it is lifted above the anchor of its cell.
struct Raised {
  std::uint16_t id;
  std::int32_t raise;
};

// Tells whether a sprite is drawn without sprite 4 beneath it.
bool skips_base(std::uint16_t first) {
  static constexpr std::array<std::uint16_t, 11> kNoBase{55, 61, 83, 87, 95, 289, 290, 291, 292, 294, 295};
  return std::find(kNoBase.begin(), kNoBase.end(), first) != kNoBase.end();
}

// The sprites of one scene cell in modes 0 and 12.
std::vector<Raised> expand(std::uint16_t code) {
  std::vector<Raised> list;
  if (code == 70 || code == 122) {
    list = {{code, 0}, {static_cast<std::uint16_t>(code + 1), 0}};
  } else if (code >= 256 && code <= 271) {
    list = {{code, 0}, {code, 16}, {code, 32}};
  } else if (code >= 272 && code <= 276) {
    // Consecutive sprites stacked 16 pixels apart: 272 gives 272, 273, 274 and 275 at heights 0,
    // 16, 32 and 48.
    for (std::int32_t i = 0; i < 4; ++i) list.push_back({static_cast<std::uint16_t>(code + i), 16 * i});
  } else if (code == 288) {
    for (std::int32_t i = 0; i < 5; ++i) list.push_back({static_cast<std::uint16_t>(288 + i), 16 * i});
  } else if (code == 293) {
    for (std::int32_t i = 0; i < 3; ++i) list.push_back({static_cast<std::uint16_t>(293 + i), 16 * i});
  } else {
    list = {{code, 0}};
  }
  return list;
}

}  // namespace

// Takes p0 - 512. Numbers not listed, among them all negative ones, get mode 0.
int tile_picture_mode(int k) {
  switch (k) {
    case 6: return 2;
    case 7: return 1;
    case 8: return 13;
    case 20: return 12;
    case 21: case 26: return 3;
    case 22: case 27: return 6;
    case 23: case 28: return 5;
    case 24: case 29: return 4;
    case 30: return 9;
    case 31: return 10;
    case 32: return 11;
    default: return 0;
  }
}

TileCells builtin_picture_cells(int k, const std::function<std::uint8_t(std::size_t)>& table) {
  TileCells cells;
  cells.fill(kEmptyCell);
  if (k < 60 || k > 74) {
    VLK_LOG_WARN("ui", "built-in tile picture {} does not exist (entries 60..74); left empty", k);
    return cells;
  }
  // The table holds nine bytes per entry, of which the first is read here. Entry 74 starts at
  // offset 126 and also uses 127, so the table must answer offsets up to 127.
  const auto c = static_cast<std::uint16_t>(256 + table(static_cast<std::size_t>(k - 60) * 9));
  if (k <= 69) {
    // Index 7 * i + j: 34 is the last cell (4, 6), 27 and 20 are the cells (3, 6) and (2, 6), and
    // 33 is (4, 5).
    cells[34] = c;
  } else if (k == 70 || k == 72) {
    cells[33] = cells[34] = c;
  } else if (k == 71) {
    cells[27] = cells[34] = c;
  } else if (k == 73) {
    cells[20] = cells[27] = cells[34] = c;
  } else {
    cells[26] = c;
    cells[27] = cells[33] = static_cast<std::uint16_t>(256 + table(127));
  }
  return cells;
}

render::Framebuffer8 compose_tile_picture(const TileSpriteDrawer& drawer, int p0, std::span<const std::uint16_t> cells,
                                          render::Size box) {
  const auto draw = [&](render::Framebuffer8& fb, std::uint16_t id, render::Point at, std::int32_t frame) {
    if (drawer) drawer(fb, id, at, frame, {0, 0, fb.width(), fb.height()});
  };
  // Plain cells: 700..799 stand for sprite code - 450; 800 and above for sprite 11 under
  // sprite code - 550.
  const auto draw_plain = [&](render::Framebuffer8& fb, std::uint16_t code, render::Point at) {
    if (code >= 700 && code <= 799) {
      draw(fb, static_cast<std::uint16_t>(code - 450), at, 0);
    } else if (code >= 800) {
      draw(fb, 11, at, 0);
      draw(fb, static_cast<std::uint16_t>(code - 550), at, 0);
    } else {
      draw(fb, code, at, 0);
    }
  };
  // Values below 512 name a single sprite; cells and box are not used for them.
  if (p0 < 512) {
    render::Framebuffer8 fb({32, 32}, kBackground);
    draw_plain(fb, static_cast<std::uint16_t>(p0), {0, 0});
    return fb;
  }
  const int mode = tile_picture_mode(p0 - 512);
  // Modes 1 and 2 need more height because one cell axis steps down by 24 instead of 8. In mode 1
  // the lowest anchor is 4 * 24 + 6 * 8 = 144, which leaves 32 rows below it; the other heights
  // follow in the same way.
  render::Framebuffer8 fb({192, mode == 1 ? 176 : mode == 2 ? 208 : 112}, kBackground);

  // Ground.
  const std::int64_t rows = box.h < 2 ? 6 : (std::int64_t{box.h} - 2) / 16 * 2 + 8;
  // A box up to 97 wide gets 4 pairs, 98 gets 5 and 130 gets 6.
  const std::int64_t pairs = std::int64_t{box.w} - 1 <= 96 ? 4 : 5 + (std::int64_t{box.w} - 98) / 32;
  for (std::int64_t r = 0; r < std::min(rows, kMaxGroundRows); ++r) {
    for (std::int64_t q = 0; q < 2 * std::min(pairs, kMaxGroundPairs); ++q) {
      bool lower = false;
      if (mode == 9 || mode == 10) lower = q <= r / 2;
      if (mode == 13) lower = q < (20 - r) / 2;
      // Odd rows are shifted by half a tile, and the grid starts outside the top left corner so
      // that no gap shows at the edges.
      draw(fb, lower ? 52 : 51,
           {static_cast<std::int32_t>(32 * q - 32 + 16 * (r % 2)), static_cast<std::int32_t>(8 * r - 16)}, 0);
    }
  }

  // Cells, row by row.
  for (std::int32_t i = 0; i < 5; ++i) {
    for (std::int32_t j = 0; j < 7; ++j) {
      const auto index = static_cast<std::size_t>(7 * i + j);
      const std::uint16_t code = index < cells.size() ? cells[index] : kEmptyCell;
      if (code == kEmptyCell) continue;
      // i moves right and down, j left and down: in the normal modes i = 2 and j = 6 give (32,
      // 64). Later cells are painted over earlier ones, so the loop order matters.
      const render::Point anchor{96 + 16 * i - 16 * j, (mode == 1 ? 24 * i : 8 * i) + (mode == 2 ? 24 * j : 8 * j)};
      if (p0 <= 531) {
        draw_plain(fb, code, anchor);
        continue;
      }
      std::vector<Raised> list;
      std::int32_t frame = 0;
      switch (mode) {
        case 3: frame = 3 - i % 4; list = {{code, 0}}; break;
        case 5: frame = i % 4; list = {{code, 0}}; break;
        case 4: frame = (4 - j % 4) % 4; list = {{code, 0}}; break;
        case 6: frame = (j + 3) % 4; list = {{code, 0}}; break;
        // Modes 9 and 10 use the cell only as occupied or empty; its code does not matter.
        case 9: list = {{61, 0}, {67, 16}}; break;
        case 10: list = {{55, 0}, {141, 16}}; break;
        case 11: list = {{63, 0}, {63, 16}, {code, 32}}; break;
        default: list = expand(code); break;
      }
      // The first sprite of the stack decides. front is valid because each mode puts at least one
      // sprite in the list.
      const bool base = mode == 11 || (mode != 12 && !skips_base(list.front().id));
      if (base) draw(fb, 4, anchor, frame);
      for (const Raised& s : list) draw(fb, s.id, {anchor.x, anchor.y - s.raise}, frame);
    }
  }
  return fb;
}

void place_tile_picture(Canvas& canvas, const render::Framebuffer8& picture, render::Rect box, int p1, int p2) {
  if (box.empty()) return;
  // Offsets from 100 up stand for negative ones: 108 means 8 pixels to the left.
  const std::int64_t xs = p1 < 100 ? p1 : 100 - std::int64_t{p1};
  const std::int64_t ys = p2 < 100 ? p2 : 100 - std::int64_t{p2};
  const std::int64_t left = std::int64_t{box.x} + (std::int64_t{box.w} - picture.width()) / 2 + xs;
  const std::int64_t top = std::int64_t{box.y} + (std::int64_t{box.h} - picture.height()) / 2 + ys;
  auto& fb = canvas.framebuffer();
  const std::int64_t x1 = std::max({left, std::int64_t{box.x}, std::int64_t{0}});
  const std::int64_t x2 = std::min({left + picture.width(), std::int64_t{box.x} + box.w, std::int64_t{fb.width()}});
  const std::int64_t y1 = std::max({top, std::int64_t{box.y}, std::int64_t{0}});
  const std::int64_t y2 = std::min({top + picture.height(), std::int64_t{box.y} + box.h, std::int64_t{fb.height()}});
  // Needed because the copy below would get a reversed range. An empty range of rows simply ends
  // the loop.
  if (x1 >= x2) return;
  for (std::int64_t y = y1; y < y2; ++y) {
    const auto src = picture.row(static_cast<std::int32_t>(y - top));
    std::copy(src.begin() + (x1 - left), src.begin() + (x2 - left), fb.row(static_cast<std::int32_t>(y)).begin() + x1);
  }
}

void TilePictures::draw(Canvas& canvas, const void* key, int p0, int p1, int p2, std::span<const std::uint16_t> cells,
                        render::Rect box) {
  // p0 and cells are not part of the cache key, so the caller's key must stand for one fixed pair
  // of them. p1 and p2 may change freely, as they are applied after the lookup.
  const auto k = std::make_tuple(key, box.w, box.h);
  auto it = cache_.find(k);
  if (it == cache_.end()) {
    auto picture = compose_tile_picture(draw_, p0, cells, {box.w, box.h});
    VLK_LOG_TRACE("ui", "tile picture composed: p0={} box {}x{} work {}x{}", p0, box.w, box.h, picture.width(),
                  picture.height());
    it = cache_.emplace(k, std::move(picture)).first;
  }
  place_tile_picture(canvas, it->second, box, p1, p2);
}

}  // namespace vlk::ui

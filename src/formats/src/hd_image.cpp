#include <vlk/formats/hd_image.hpp>

#include <limits>
#include <unordered_map>

#include "detail.hpp"

namespace vlk::formats {

std::uint8_t nearest_palette_index(const Palette& palette, Rgb c, bool skip_zero) {
  std::size_t best = skip_zero ? 1 : 0;
  std::uint32_t best_distance = std::numeric_limits<std::uint32_t>::max();
  for (std::size_t i = best; i < Palette::kColors; ++i) {
    const Rgb& e = palette.colors[i];
    const int dr = e.r - c.r;
    const int dg = e.g - c.g;
    const int db = e.b - c.b;
    const auto distance = static_cast<std::uint32_t>(2 * dr * dr + 4 * dg * dg + 3 * db * db);
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return static_cast<std::uint8_t>(best);
}

HdImage make_hd_image(const IndexedImage& image, int scale) {
  if (image.pixels.size() != std::uint64_t{image.width} * image.height) {
    detail::fail("HD image: ", image.pixels.size(), " pixels for ", image.width, " x ", image.height);
  }
  return HdImage{scale, image.width, image.height, image.pixels, {}};
}

HdImage make_hd_image(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                      const Palette& reference, int scale, bool sprite) {
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (rgba.size() % 4 != 0 || rgba.size() / 4 != pixels) {
    detail::fail("HD image: ", rgba.size(), " RGBA bytes for ", width, " x ", height);
  }
  HdImage hd{scale, width, height, std::vector<std::uint8_t>(rgba.size() / 4, 0),
             std::vector<std::uint32_t>(rgba.size() / 4, 0)};
  std::unordered_map<std::uint32_t, std::uint8_t> found;
  for (std::size_t i = 0; i < hd.indices.size(); ++i) {
    const std::uint8_t* p = rgba.data() + i * 4;
    if (p[3] == 0) continue;
    const Rgb rgb{p[0], p[1], p[2]};
    const std::uint32_t colour = pack_true_colour(rgb);
    auto [it, inserted] = found.try_emplace(colour, 0);
    if (inserted) it->second = nearest_palette_index(reference, rgb, sprite);
    hd.colours[i] = colour;
    hd.indices[i] = it->second;
  }
  return hd;
}

}  // namespace vlk::formats

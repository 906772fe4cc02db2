/*
 * Converts between canvas and source coordinates for a view enlarged by a whole factor, and copies
 * an 8-bit frame buffer at that factor. A separate group of functions chooses the map palette:
 * map_palette_for turns the month into a season, which selects the file and, together with the
 * hour, the bank.
 */
#include <vlk/render/magnifier.hpp>

#include <algorithm>
#include <array>
#include <cstring>

namespace vlk::render {

namespace {

std::int32_t clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Rounds down where plain division rounds toward zero. At factor 2, a canvas pixel one to the left
// of the view gives source -1 instead of 0, so it does not pass for the first column.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Palette banks by hour: column 0 for seasons 0 and 1, column 1 for season 2, column 2 for 3.
constexpr std::array<std::array<std::uint8_t, 3>, 24> kBanks{{
    {7, 7, 7}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {1, 1, 1},
    {2, 2, 1}, {2, 2, 2}, {3, 3, 2}, {3, 3, 3}, {3, 3, 3}, {3, 3, 3}, {3, 3, 3}, {3, 3, 3},
    {3, 3, 4}, {3, 3, 4}, {3, 3, 5}, {4, 4, 5}, {4, 4, 6}, {5, 4, 6}, {6, 5, 7}, {6, 6, 7},
}};

}  // namespace

std::int32_t Magnifier::scale() const { return std::clamp(factor, 1, 3); }

// Rounds up so that a source pixel cut off by the edge is included: a view 101 wide at factor 2
// needs 51 columns. Negative sizes count as 0.
Size Magnifier::source_size() const {
  const std::int64_t f = scale();
  return {clamp32((std::max(0, view.w) + f - 1) / f), clamp32((std::max(0, view.h) + f - 1) / f)};
}

Point Magnifier::to_source(Point canvas) const {
  const std::int64_t f = scale();
  return {clamp32(floor_div(std::int64_t{canvas.x} - view.x, f)), clamp32(floor_div(std::int64_t{canvas.y} - view.y, f))};
}

Point Magnifier::to_canvas(Point source) const {
  const std::int64_t f = scale();
  return {clamp32(view.x + f * source.x), clamp32(view.y + f * source.y)};
}

Rect Magnifier::to_canvas(const Rect& source) const {
  const std::int64_t f = scale();
  return {clamp32(view.x + f * source.x), clamp32(view.y + f * source.y), clamp32(f * source.w), clamp32(f * source.h)};
}

// Draws where the view, the destination and the enlarged source overlap, and leaves other pixels
// alone.
void blit_magnified(const Framebuffer8& src, Framebuffer8& dst, const Magnifier& m) {
  const std::int64_t f = m.scale();
  const Rect& v = m.view;
  const std::int64_t x0 = std::max<std::int64_t>(0, v.x);
  const std::int64_t x1 = std::min({std::int64_t{dst.width()}, std::int64_t{v.x} + v.w, v.x + f * src.width()});
  const std::int64_t y0 = std::max<std::int64_t>(0, v.y);
  const std::int64_t y1 = std::min({std::int64_t{dst.height()}, std::int64_t{v.y} + v.h, v.y + f * src.height()});
  if (x0 >= x1 || y0 >= y1) return;
  const auto span = static_cast<std::size_t>(x1 - x0);
  std::int64_t previous = -1;
  for (std::int64_t y = y0; y < y1; ++y) {
    // y is not above the view's top here, so plain division already rounds down. With the view at
    // -3 and factor 2, row 0 reads source row 1.
    const std::int64_t sy = (y - v.y) / f;
    auto out = dst.row(static_cast<std::int32_t>(y)).subspan(static_cast<std::size_t>(x0), span);
    // At factor 3, two of three full rows are plain copies of the row above.
    if (sy == previous) {
      // The same source row as the row above: copy that row's span.
      const auto above = dst.row(static_cast<std::int32_t>(y - 1)).subspan(static_cast<std::size_t>(x0), span);
      std::memcpy(out.data(), above.data(), span);
      continue;
    }
    previous = sy;
    const auto in = src.row(static_cast<std::int32_t>(sy));
    for (std::int64_t x = x0; x < x1; ++x) {
      out[static_cast<std::size_t>(x - x0)] = in[static_cast<std::size_t>((x - v.x) / f)];
    }
  }
}

int season_of_month(int month) {
  // Wraps out-of-range months into 0 to 11, so 13 counts as 1 and 0 as 12. Months 3 to 6 then give
  // season 0, 7 to 9 season 1, 10 and 11 season 2, and the rest season 3.
  const int m = static_cast<int>(((std::int64_t{month} - 1) % 12 + 12) % 12);
  if (m >= 2 && m <= 5) return 0;
  if (m >= 6 && m <= 8) return 1;
  if (m >= 9 && m <= 10) return 2;
  return 3;
}

std::string season_palette_file(int season) {
  if (season == 2) return "PLT2.COL";
  if (season >= 3) return "PLT3.COL";
  return "PLT1.COL";
}

// Hours wrap as well, so -1 reads row 23. Hour 20 in season 3 gives bank 6, and with day_night off
// the bank is 3 at any hour.
int palette_bank(int hour, int season, bool day_night) {
  if (!day_night) return 3;
  const auto row = static_cast<std::size_t>((std::int64_t{hour} % 24 + 24) % 24);
  const std::size_t column = season <= 1 ? 0 : season == 2 ? 1 : 2;
  return kBanks[row][column];
}

MapPaletteChoice map_palette_for(int month, int hour, bool day_night) {
  const int season = season_of_month(month);
  return {season_palette_file(season), palette_bank(hour, season, day_night), season};
}

}  // namespace vlk::render

#include <vlk/app/windows/month_chart.hpp>

#include <array>
#include <exception>

#include <vlk/core/log.hpp>

namespace vlk::app::chart {
namespace {

constexpr std::uint8_t kMinor = 11;
constexpr std::uint8_t kMajor = 203;

constexpr std::array<Series, 14> kSeries{{
    {12, 4, 6, 1, 0},
    {12, 20, 6, 1, 0},
    {12, 28, 6, 1, 0},
    {12, 43, 6, 1, 0},
    {12, 51, 6, 1, 0},
    {12, 28, 6, 1, 0},
    {12, 18, 6, 1, 0},
    {12, 41, 6, 1, 0},
    {3, 22, 3, 0, 0},
    {3, 28, 3, 0, 0},
    {18, 26, 6, 1, 0},
    {3, 18, 3, 0, 0},
    {13, 35, 5, 2, 0},
    {3, 62, 3, 0, 0},
}};

Call line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint8_t colour) {
  Call c;
  c.x1 = x1;
  c.y1 = y1;
  c.x2 = x2;
  c.y2 = y2;
  c.colour = colour;
  c.mode = ui::DrawMode::line;
  return c;
}

}  // namespace

std::optional<Series> series(int s) {
  if (s < 0 || s >= static_cast<int>(kSeries.size())) return std::nullopt;
  return kSeries[static_cast<std::size_t>(s)];
}

std::vector<Call> grid_calls(std::int32_t x, std::int32_t y, int s, int phase) {
  const std::optional<Series> row = series(s);
  if (!row) {
    VLK_LOG_ERROR("ui", "chart grid: unknown series {} at {},{}", s, x, y);
    return {};
  }
  const std::int32_t m = std::max(row->major_step, 1);
  const bool major = row->major_step > 3;
  const std::int32_t bottom = y + 4 * row->height;
  std::vector<Call> calls;
  for (std::int32_t i = 0; i <= row->bars; ++i) {
    if (i % m != 0 || !major) calls.push_back(line(x + 4 * i, y, x + 4 * i, bottom, kMinor));
  }
  for (std::int32_t j = 0; j <= row->height; ++j) {
    const std::int32_t r = bottom - 4 * j;
    calls.push_back(line(x, r, x + 4 * row->bars, r, major && (j - phase) % 5 == 0 ? kMajor : kMinor));
  }
  if (major) {
    for (std::int32_t i = 0; i <= row->bars; ++i) {
      if (i % m == 0 || i == row->bars) calls.push_back(line(x + 4 * i, y, x + 4 * i, bottom, kMajor));
    }
  }
  return calls;
}

void draw_calls(ui::Canvas& canvas, const formats::BitmapFont* font, std::span<const Call> calls) {
  for (const Call& c : calls) {
    if (c.kind == Call::Kind::rect) {
      canvas.rect(c.x1, c.y1, c.x2, c.y2, c.colour, c.mode);
    } else if (font != nullptr) {
      ui::draw_text8(canvas, *font, c.text, c.x1, c.y1, c.colour, false);
    }
  }
}

void draw_grid(ui::Canvas& canvas, std::int32_t x, std::int32_t y, int s) {
  try {
    const std::vector<Call> calls = grid_calls(x, y, s, 0);
    draw_calls(canvas, nullptr, calls);
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("ui", "chart grid at {},{} series {}: {}", x, y, s, e.what());
  }
}

}  // namespace vlk::app::chart

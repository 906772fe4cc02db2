#pragma once
// The small bar charts and grids of the economy windows, the schedule window and the information
// diagram, drawn from a fixed table of chart series: each series gives its number of bars, its
// height in rows of 4 pixels and its style. Drawing is planned as a list of calls (rectangles,
// lines and texts in palette colours) and then executed on a canvas.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <vlk/formats/font.hpp>
#include <vlk/ui/canvas.hpp>

namespace vlk::app::chart {

struct Series {
  std::int32_t bars = 0;
  std::int32_t height = 0;
  std::int32_t major_step = 0;  // 3 or less: no major lines
  std::int32_t label_mode = 0;
  std::int32_t colour_mode = 0;
  bool operator==(const Series&) const = default;
};

// How values map to rows: the value of one 4-pixel row, whether that is a power of ten (1) or twice
// one (2), and the rows kept below the zero line for negative values (a multiple of 5).
struct Scale {
  std::int32_t step = 1;
  std::int32_t phase = 1;
  std::int32_t negative_cells = 0;
  bool operator==(const Scale&) const = default;
};

struct Call {
  enum class Kind : std::uint8_t { rect = 0, text = 1 };
  Kind kind = Kind::rect;
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;
  std::int32_t x2 = 0;
  std::int32_t y2 = 0;
  std::uint8_t colour = 0;
  ui::DrawMode mode = ui::DrawMode::line;
  std::string text;
  bool operator==(const Call&) const = default;
};

// The row of the series table; none outside 0..13.
std::optional<Series> series(int s);
// The first step of 1, 2, 10, 20, 100, ... at which the first `bars` values (missing ones as 0)
// fit into the series' height; a warning and the next step when none of 64 fits.
Scale chart_scale(std::span<const std::int32_t> values, const Series& series);
// The bars of series s at (x, y), value 0 rightmost, then its scale labels and ticks from the
// bottom up; nothing (and an error line) for an unknown series.
std::vector<Call> chart_calls(std::int32_t x, std::int32_t y, int s, std::span<const std::int32_t> values);
// The grid of series s at (x, y): minor lines, rows, then major lines.
std::vector<Call> grid_calls(std::int32_t x, std::int32_t y, int s, int phase);
// The filled box behind a chart, wider on the left where the series has labels.
std::vector<Call> backdrop_calls(std::int32_t x, std::int32_t y, int s);
// Executes the calls in order; text calls need the font and are skipped without one.
void draw_calls(ui::Canvas& canvas, const formats::BitmapFont* font, std::span<const Call> calls);
// The grid of series s at (x, y); never throws.
void draw_grid(ui::Canvas& canvas, std::int32_t x, std::int32_t y, int s);
// The bars and labels of series s at (x, y), labels in the small font; never throws.
void draw_chart(ui::Canvas& canvas, const formats::BitmapFont* font, std::int32_t x, std::int32_t y, int s,
                std::span<const std::int32_t> values);
// Backdrop, grid and chart, each list drawn before the next is built; never throws.
void redraw_chart(ui::Canvas& canvas, const formats::BitmapFont* font, std::int32_t x, std::int32_t y, int s,
                  std::span<const std::int32_t> values);

}  // namespace vlk::app::chart

/*
 * Turns a series of numbers into a small bar chart on a grid of four-pixel cells. The layout comes
 * from a fixed table by series number, and an unknown number is logged and yields no drawing. The
 * *_calls functions compute plain lists of drawing calls without touching a canvas, and draw_calls
 * carries them out in list order, so later entries cover earlier ones. For the bars, chart_scale
 * first finds how much one cell is worth and how many cells lie below zero. The public drawing
 * functions catch standard exceptions and log them, so a failed chart does not stop the caller.
 */
#include <vlk/app/windows/month_chart.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <exception>

#include <vlk/core/log.hpp>

namespace vlk::app::chart {
namespace {

constexpr std::uint8_t kMinor = 11;
constexpr std::uint8_t kMajor = 203;
constexpr std::uint8_t kBackdrop = 15;
constexpr std::uint8_t kPositive = 187;
constexpr std::uint8_t kNegative = 204;
constexpr int kMaxCandidates = 64;

// The position in this table is the series number, so reordering rows changes which layout a
// caller gets.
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

// Entries beyond the end of the data count as zero, so a short span still gives a full set of
// bars.
std::int32_t value_at(std::span<const std::int32_t> values, std::int32_t i) {
  return i >= 0 && static_cast<std::size_t>(i) < values.size() ? values[static_cast<std::size_t>(i)] : 0;
}

// Rounds the whole steps below zero up to a multiple of five, which puts the zero line on a
// labelled row: min -700 with step 100 gives 7, then 10. A minimum smaller than one step would
// give no cells, so charts higher than 6 get 5 and lower ones none.
std::int32_t negative_cells_for(std::int64_t min, std::int64_t step, const Series& row) {
  const std::int64_t cells = ((-min / step) + 4) / 5 * 5;
  if (cells == 0 && min < 0) return row.height > 6 ? 5 : 0;
  return static_cast<std::int32_t>(cells);
}

// A y coordinate of a bar as the 16-bit drawing code holds it; off-screen values become the
// chart's bottom.
std::int32_t bar_y(std::int64_t y, std::int32_t bottom) {
  // Only the low 16 bits count: 65636 wraps to 100 and is kept, while 70000 wraps to 4464 and
  // becomes the bottom.
  const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(y & 0xFFFF));
  return v < 0 || v > 640 ? bottom : v;
}

}  // namespace

// Tries the steps 1, 2, 10, 20, 100, 200 and so on, and takes the first that leaves the chart
// below its full height. For max 950, min -150 and height 20, step 20 needs 47 + 10 cells, but
// step 100 needs 9 + 5 = 14 and fits. Both extremes start at zero, so the zero line is part of the
// range even for purely positive data.
Scale chart_scale(std::span<const std::int32_t> values, const Series& row) {
  std::int64_t max = 0;
  std::int64_t min = 0;
  for (std::int32_t i = 0; i < row.bars; ++i) {
    max = std::max<std::int64_t>(max, value_at(values, i));
    min = std::min<std::int64_t>(min, value_at(values, i));
  }
  // Candidates grow in 64 bits with wrap-around and are cut to their low 32 bits.
  std::uint64_t base = 1;
  std::int32_t phase = 1;
  std::uint64_t candidate = 1;
  std::int32_t cells = 0;
  const auto advance = [&] {
    if (phase == 1) {
      candidate = 2 * base;
      phase = 2;
    } else {
      base *= 10;
      candidate = base;
      phase = 1;
    }
  };
  std::int32_t step = 0;
  for (int tried = 0; tried < kMaxCandidates; ++tried) {
    step = static_cast<std::int32_t>(static_cast<std::uint32_t>(candidate));
    // The low 32 bits of 2 * 10^31 are zero, since that number contains the factor 2^32; the next
    // line would divide by it.
    if (step == 0) break;
    cells = negative_cells_for(min, step, row);
    if ((max + 1) / step + cells < row.height) return Scale{step, phase, cells};
    advance();
    step = static_cast<std::int32_t>(static_cast<std::uint32_t>(candidate));
  }
  VLK_LOG_WARN("ui", "chart scale: no step fits (max {}, min {}, height {}); using step {}", max, min, row.height, step);
  // chart_calls divides by the step, so zero must not leave this function.
  return Scale{step == 0 ? 1 : step, phase, cells};
}

std::vector<Call> chart_calls(std::int32_t x, std::int32_t y, int s, std::span<const std::int32_t> values) {
  const std::optional<Series> row = series(s);
  if (!row) {
    VLK_LOG_ERROR("ui", "chart: unknown series {} at {},{}", s, x, y);
    return {};
  }
  const std::int32_t bottom = y + 4 * row->height;
  const Scale scale = chart_scale(values, *row);
  const std::int32_t zero = bar_y(std::int64_t{bottom} - 4 * std::int64_t{scale.negative_cells}, bottom);
  const std::uint8_t up_colour = row->colour_mode != 0 ? kNegative : kPositive;
  std::vector<Call> calls;
  for (std::int32_t i = 0; i < row->bars; ++i) {
    // The first value is drawn at the right edge and the last at the left: with 12 bars, index 0
    // covers x + 45 to x + 47 and index 11 covers x + 1 to x + 3.
    const std::int32_t x1 = x + 4 * (row->bars - i) - 3;
    const std::int32_t x2 = x1 + 2;
    const std::int32_t v = value_at(values, i);
    // Bars grow in whole cells, and the division drops the rest: 950 at step 100 gives 9 cells or
    // 36 pixels, and 50 gives a flat bar on the zero line. A negative value gives a negative
    // height, so its end lies below zero.
    const auto h = static_cast<std::int16_t>(static_cast<std::uint16_t>((4 * (std::int64_t{v} / scale.step)) & 0xFFFF));
    const std::int32_t end = bar_y(std::int64_t{zero} - h, bottom);
    Call bar;
    bar.mode = ui::DrawMode::outline;
    bar.x1 = x1;
    bar.x2 = x2;
    if (v >= 0) {
      bar.y1 = end;
      bar.y2 = zero;
      bar.colour = up_colour;
      calls.push_back(bar);
    } else {
      // A negative value takes two calls: a flat mark on the zero line, then the bar itself. y2
      // stays at zero for the second.
      bar.y1 = zero;
      bar.y2 = zero;
      bar.colour = kPositive;
      calls.push_back(bar);
      bar.y1 = end;
      bar.colour = kNegative;
      calls.push_back(bar);
    }
  }
  if (row->label_mode != 0 && row->height >= 0) {
    for (std::int32_t j = 0; j <= row->height; j += 5) {
      const std::int32_t r = bottom - 4 * j;
      // Counts from the zero line. In phase 1 the label is in units of the step: row 10 with 5
      // negative cells reads 5, or 500 at step 100. In phase 2 the unit is ten times the power of
      // ten: ten cells at step 20 are 200 and read 2.
      std::int64_t label = std::int64_t{j - scale.negative_cells} * scale.phase;
      if (scale.phase == 2) label /= 10;
      const std::int64_t magnitude = label < 0 ? -label : label;
      Call text;
      text.kind = Call::Kind::text;
      text.x1 = x - 12;
      text.y1 = r - 2;
      text.colour = label < 0 ? kNegative : kPositive;
      // Two digits with no sign; the colour alone marks a negative label, so -5 appears as 05 in
      // the negative colour.
      text.text = {static_cast<char>('0' + (magnitude / 10) % 10), static_cast<char>('0' + magnitude % 10)};
      calls.push_back(std::move(text));
      calls.push_back(line(x - 2, r, x - 1, r, kPositive));
    }
  }
  return calls;
}

std::vector<Call> backdrop_calls(std::int32_t x, std::int32_t y, int s) {
  const std::optional<Series> row = series(s);
  if (!row) {
    VLK_LOG_ERROR("ui", "chart backdrop: unknown series {} at {},{}", s, x, y);
    return {};
  }
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  // Labels start outside the chart, 12 pixels to the left and 2 above the top row, so mode 1
  // widens the box by 15 and 3 to cover them.
  if (row->label_mode == 1) {
    dx = 15;
    dy = 3;
  } else if (row->label_mode >= 2) {
    dx = 10;
    dy = 3;
  }
  Call box;
  box.x1 = x - dx;
  box.y1 = y - dy;
  box.x2 = x + 4 * row->bars;
  box.y2 = y + 4 * row->height + dy;
  box.colour = kBackdrop;
  box.mode = ui::DrawMode::box;
  return {box};
}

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
  // Keeps the modulo below from dividing by zero.
  const std::int32_t m = std::max(row->major_step, 1);
  const bool major = row->major_step > 3;
  const std::int32_t bottom = y + 4 * row->height;
  std::vector<Call> calls;
  for (std::int32_t i = 0; i <= row->bars; ++i) {
    if (i % m != 0 || !major) calls.push_back(line(x + 4 * i, y, x + 4 * i, bottom, kMinor));
  }
  // The order sets what lies on top: minor verticals, then the horizontals, then the major
  // verticals. With a major step of 3 or less all lines use the minor colour.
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

void draw_chart(ui::Canvas& canvas, const formats::BitmapFont* font, std::int32_t x, std::int32_t y, int s,
                std::span<const std::int32_t> values) {
  try {
    const std::vector<Call> calls = chart_calls(x, y, s, values);
    draw_calls(canvas, font, calls);
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("ui", "chart at {},{} series {}: {}", x, y, s, e.what());
  }
}

void redraw_chart(ui::Canvas& canvas, const formats::BitmapFont* font, std::int32_t x, std::int32_t y, int s,
                  std::span<const std::int32_t> values) {
  try {
    // The backdrop must come first to cover the old bars and labels, then the grid, then the new
    // bars on top.
    draw_calls(canvas, nullptr, backdrop_calls(x, y, s));
    draw_calls(canvas, nullptr, grid_calls(x, y, s, 0));
    draw_calls(canvas, font, chart_calls(x, y, s, values));
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("ui", "chart redraw at {},{} series {}: {}", x, y, s, e.what());
  }
}

}  // namespace vlk::app::chart

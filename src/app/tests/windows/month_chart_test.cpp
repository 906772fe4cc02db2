/*
 * Checks the month charts as lists of drawing calls and, at the end, as pixels. chart_scale picks
 * the step and the negative rows for a series, and chart_calls turns values into bars, labels and
 * ticks on that scale, while grid_calls and backdrop_calls give what lies behind them.
 * redraw_chart paints all of it on a canvas. Most tests compare exact coordinates, so a changed
 * margin or row height shows up here at once.
 */
#include <vlk/app/windows/month_chart.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>

#include "test_context.hpp"

namespace vlk::app::chart {
namespace {

using Values = std::vector<std::int32_t>;

struct ScaleCase {
  int series;
  Values values;
  Scale expected;
};

TEST(MonthChart, ScaleTakesTheFirstStepThatFits) {
  // The expected scale starts with the step and ends with the number of rows kept below zero. In
  // series 3 the value 41 still fits step 1, and 42 needs step 2. Negative rows come in fives, so
  // -1 keeps 5 and -30 keeps 30. Series 0 keeps none and goes to step 2 for -1.
  const std::vector<ScaleCase> cases{
      {3, {41}, {1, 1, 0}},
      {3, {42}, {2, 2, 0}},
      {3, {5, 41, 0, 3}, {1, 1, 0}},
      {3, {-1}, {1, 1, 5}},
      {0, {-1}, {2, 2, 0}},
      {6, {50, -1}, {10, 1, 5}},
      {3, {}, {1, 1, 0}},
      {3, {-30}, {1, 1, 30}},
      {0, {1000}, {1000, 1, 0}},
      // Values past the series' bars do not count.
      {8, {1, 2, 3, 500}, {1, 1, 0}},
  };
  for (const ScaleCase& c : cases) {
    // The message prints the first value, or 0 for an empty list, which has no element to read.
    EXPECT_EQ(chart_scale(c.values, *series(c.series)), c.expected) << "series " << c.series << " first "
                                                                    << (c.values.empty() ? 0 : c.values[0]);
  }
}

TEST(MonthChart, ScaleWithoutAFittingStepWarnsAndTakesTheNextCandidate) {
  const testing::LogCapture log;
  const Series flat{12, 0, 6, 1, 0};  // no row at all: nothing ever fits
  const Scale s = chart_scale(Values{}, flat);
  EXPECT_EQ(log.count("chart scale: no step fits (max 0, min 0, height 0)"), 1u);
  // The search has to end even when nothing fits, and it still returns a step of at least 1.
  EXPECT_GE(s.step, 1);
}

TEST(MonthChart, EmptyValuesDrawAThreePixelLineOnTheZeroRowForEveryBar) {
  const std::vector<Call> calls = chart_calls(100, 50, 3, Values{});
  // 12 bars, then label and tick pairs for rows 0, 5, .. 40.
  ASSERT_EQ(calls.size(), 12u + 2u * 9u);
  // Series 3 has 43 rows of 4 pixels each, so its zero row lies 172 pixels below the top.
  const std::int32_t bottom = 50 + 4 * 43;
  for (std::size_t i = 0; i < 12; ++i) {
    // Bars run from right to left, 4 pixels apart: bar 0 starts at x 145 and bar 11 at 101. The
    // index is cast first so that the subtraction is done in signed numbers.
    const auto x1 = static_cast<std::int32_t>(100 + 4 * (12 - static_cast<std::int32_t>(i)) - 3);
    EXPECT_EQ(calls[i], (Call{Call::Kind::rect, x1, bottom, x1 + 2, bottom, 187, ui::DrawMode::outline, ""})) << i;
  }
}

TEST(MonthChart, BarsRiseFromTheZeroRowAndNegativeBarsReachBelowIt) {
  const std::vector<Call> calls = chart_calls(0, 0, 3, Values{10, -3});
  const std::int32_t bottom = 4 * 43;
  // The value -3 reserves five rows below zero, which lifts the zero row by 20 pixels to 152. The
  // bar of 10 then rises 40 pixels to 112, and the one of -3 reaches down 12 pixels to 164.
  const std::int32_t zero = bottom - 4 * 5;
  // Value 0 is the rightmost bar.
  EXPECT_EQ(calls[0], (Call{Call::Kind::rect, 45, zero - 40, 47, zero, 187, ui::DrawMode::outline, ""}));
  EXPECT_EQ(calls[1], (Call{Call::Kind::rect, 41, zero, 43, zero, 187, ui::DrawMode::outline, ""}));
  // A negative bar takes two calls, first the line on the zero row and then the bar in its own
  // colour, so the calls of later bars move back by one.
  EXPECT_EQ(calls[2], (Call{Call::Kind::rect, 41, zero + 12, 43, zero, 204, ui::DrawMode::outline, ""}));
  // Series 0 cannot keep negative rows: the -1 is a 204 line over the 187 line on the zero row.
  const std::vector<Call> low = chart_calls(0, 0, 0, Values{-1});
  EXPECT_EQ(low[0], (Call{Call::Kind::rect, 45, 16, 47, 16, 187, ui::DrawMode::outline, ""}));
  EXPECT_EQ(low[1], (Call{Call::Kind::rect, 45, 16, 47, 16, 204, ui::DrawMode::outline, ""}));
}

// Collects the label texts in drawing order and adds a minus to those in colour 204. The drawn
// text has no sign, so the colour is the only thing that tells negative labels apart.
std::vector<std::string> labels(const std::vector<Call>& calls) {
  std::vector<std::string> out;
  for (const Call& c : calls)
    if (c.kind == Call::Kind::text) out.push_back(c.text + (c.colour == 204 ? "-" : ""));
  return out;
}

TEST(MonthChart, LabelsCountRowsByPhaseAndMarkNegativeOnesByColour) {
  // Phase 1 (step 1): every five rows read 00 05 10 ...
  EXPECT_EQ(labels(chart_calls(20, 0, 6, Values{3})), (std::vector<std::string>{"00", "05", "10", "15"}));
  // Phase 2 (step 2): 00 01 02 ...
  EXPECT_EQ(labels(chart_calls(20, 0, 6, Values{20})), (std::vector<std::string>{"00", "01", "02", "03"}));
  // Five negative rows: the bottom label is 05 in 204, without a sign.
  EXPECT_EQ(labels(chart_calls(20, 0, 6, Values{-1})), (std::vector<std::string>{"05-", "00", "05", "10"}));
  const std::vector<Call> calls = chart_calls(20, 0, 6, Values{3});
  // The twelve bars come first, so index 12 is the lowest label and 13 its tick.
  EXPECT_EQ(calls[12], (Call{Call::Kind::text, 8, 70, 0, 0, 187, ui::DrawMode::line, "00"}));
  EXPECT_EQ(calls[13], (Call{Call::Kind::rect, 18, 72, 19, 72, 187, ui::DrawMode::line, ""}));
  // Series without labels have none.
  EXPECT_TRUE(labels(chart_calls(0, 0, 9, Values{3})).empty());
}

TEST(MonthChart, GridColoursOfTheScrollBarAndThePriceChart) {
  for (const Call& c : grid_calls(0, 0, 11, 0)) EXPECT_EQ(c.colour, 11);
  std::vector<std::int32_t> major_rows;
  for (const Call& c : grid_calls(0, 0, 12, 0))
    if (c.colour == 203 && c.y1 == c.y2) major_rows.push_back(c.y1);
  EXPECT_EQ(major_rows, (std::vector<std::int32_t>{140, 120, 100, 80, 60, 40, 20, 0}));
}

TEST(MonthChart, BackdropLeavesRoomForTheLabels) {
  // The room on the left depends on the series: 15 pixels for series 3, 10 for series 12 and none
  // for series 13.
  EXPECT_EQ(backdrop_calls(100, 50, 3),
            (std::vector<Call>{{Call::Kind::rect, 85, 47, 148, 50 + 172 + 3, 15, ui::DrawMode::box, ""}}));
  EXPECT_EQ(backdrop_calls(100, 50, 12),
            (std::vector<Call>{{Call::Kind::rect, 90, 47, 152, 50 + 140 + 3, 15, ui::DrawMode::box, ""}}));
  EXPECT_EQ(backdrop_calls(100, 50, 13),
            (std::vector<Call>{{Call::Kind::rect, 100, 50, 112, 50 + 248, 15, ui::DrawMode::box, ""}}));
}

TEST(MonthChart, UnknownSeriesLogsOneErrorPerListAndDrawsNothing) {
  // Series 0 and 13 are used as valid ones in other tests, so these two numbers lie just outside
  // the range.
  for (const int s : {14, -1}) {
    test::Screen screen;
    const std::vector<std::uint8_t> before = screen.pixels();
    const testing::LogCapture log;
    redraw_chart(screen.desktop.canvas(), &screen.kit.fonts.asc08s, 100, 100, s, Values{5});
    EXPECT_EQ(screen.pixels(), before) << s;
    // Backdrop, grid and bars look up the series separately, so one redraw logs three different
    // errors, each of them once.
    EXPECT_EQ(log.count("chart backdrop: unknown series " + std::to_string(s)), 1u);
    EXPECT_EQ(log.count("chart grid: unknown series " + std::to_string(s)), 1u);
    EXPECT_EQ(log.count("chart: unknown series " + std::to_string(s)), 1u);
    EXPECT_FALSE(series(s).has_value());
  }
}

TEST(MonthChart, RedrawPaintsBackdropGridBarsAndLabelsOnTheCanvas) {
  test::Screen screen;
  redraw_chart(screen.desktop.canvas(), &screen.kit.fonts.asc08s, 100, 100, 6, Values{10});
  const std::int32_t bottom = 100 + 72;
  EXPECT_EQ(screen.fb.at({86, 101}), 15);         // backdrop left of the chart
  EXPECT_EQ(screen.fb.at({104, 150}), 11);          // minor column line
  EXPECT_EQ(screen.fb.at({145, bottom - 1}), 187);  // the bar of value 10, its left side
  // The value 10 at step 1 is 40 pixels high, so 39 pixels above the bottom is still inside the
  // bar and 41 shows the backdrop.
  EXPECT_EQ(screen.fb.at({145, bottom - 39}), 187);
  EXPECT_EQ(screen.fb.at({145, bottom - 41}), 15);  // above its top
  EXPECT_EQ(screen.fb.at({88, bottom - 2}), 187);   // the first label's top-left pixel
  // Without a font the labels are left out.
  test::Screen plain;
  // A fresh screen is needed, as the first one already has the label drawn at this pixel.
  const std::uint8_t before = plain.fb.at({88, bottom - 2});
  draw_chart(plain.desktop.canvas(), nullptr, 100, 100, 6, Values{10});
  EXPECT_EQ(plain.fb.at({88, bottom - 2}), before);
  EXPECT_EQ(plain.fb.at({145, bottom - 1}), 187);
}

}  // namespace
}  // namespace vlk::app::chart

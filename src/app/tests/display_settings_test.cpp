/*
 * Checks the pure functions behind the display settings: which sizes fit a format, how formats and
 * resolutions are written and parsed, which sizes are offered, and which scaling follows from a
 * choice. The cases lean on the edges: limits, values outside the enumeration and empty sizes. An
 * empty Size stands for the automatic resolution or a failed parse.
 */
#include <vlk/app/display_settings.hpp>
#include <vlk/app/display_fit.hpp>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vlk::app {
namespace {

using render::Size;

TEST(DisplayFormats, FitsFormatTable) {
  struct Case {
    Size size;
    DisplayFormat format;
    bool fits;
  };
  // The ideal width is height times ratio, and the deviation is measured against it. For 1380 x
  // 1000 at 4:3, times 3, that is 4140 against 4000: 140 off, exactly 3.5 %, so a rounding error
  // would tip this case.
  const std::vector<Case> cases{
      {{1366, 768}, DisplayFormat::r16_9, true},     // 0.05 % off
      {{1280, 1024}, DisplayFormat::r4_3, false},    // 6.25 % off
      {{1280, 800}, DisplayFormat::r16_9, false},
      {{1280, 800}, DisplayFormat::r16_10, true},
      {{1920, 1080}, DisplayFormat::r16_9, true},
      {{2560, 1080}, DisplayFormat::r21_9, true},
      {{5120, 1440}, DisplayFormat::r32_9, true},
      {{1280, 1024}, DisplayFormat::automatic, true},
      {{1, 1}, DisplayFormat::automatic, true},
      {{1, 1}, static_cast<DisplayFormat>(9), true},  // outside the list: no shape to keep
      // The bound is inclusive: 4:3 at height 1000 is 1333.3 wide; 3.5 % of it is 46.67.
      {{1380, 1000}, DisplayFormat::r4_3, true},
      {{1381, 1000}, DisplayFormat::r4_3, false},
      {{-640, 480}, DisplayFormat::automatic, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fits_format(c.size, c.format), c.fits) << c.size.w << "x" << c.size.h << " " << format_key(c.format);
  }
  // A side of zero fits no format, not even the automatic one that accepts any real size.
  for (const DisplayFormat format : kDisplayFormats) {
    EXPECT_FALSE(fits_format({0, 480}, format)) << format_key(format);
    EXPECT_FALSE(fits_format({640, 0}, format)) << format_key(format);
  }
}

TEST(DisplayFormats, NamesKeysAndParsing) {
  const std::vector<std::pair<std::string, std::string>> names{
      {"AUTO", "auto"}, {"4:3", "4:3"}, {"16:9", "16:9"}, {"16:10", "16:10"}, {"21:9", "21:9"}, {"32:9", "32:9"}};
  // Stops the test here if the counts differ, since the loop indexes both lists.
  ASSERT_EQ(kDisplayFormats.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The enumeration's values are positions in the list, 0 to 5, which makes 6 the first value
    // outside.
    EXPECT_EQ(static_cast<std::size_t>(kDisplayFormats[i]), i);
    EXPECT_EQ(format_label(kDisplayFormats[i]), names[i].first);
    EXPECT_EQ(format_key(kDisplayFormats[i]), names[i].second);
    EXPECT_EQ(parse_display_format(names[i].second), kDisplayFormats[i]);
  }
  EXPECT_EQ(format_ratio(DisplayFormat::r21_9), (AspectRatio{21, 9}));
  EXPECT_EQ(format_ratio(DisplayFormat::automatic), (AspectRatio{0, 0}));
  const auto outside = static_cast<DisplayFormat>(6);
  EXPECT_EQ(format_ratio(outside), (AspectRatio{0, 0}));
  EXPECT_EQ(format_label(outside), "AUTO");
  EXPECT_EQ(format_key(outside), "AUTO");
  // Parsing takes the lower-case key, not the label shown to the player.
  EXPECT_EQ(parse_display_format("AUTO"), std::nullopt);
  EXPECT_EQ(parse_display_format("16:10"), DisplayFormat::r16_10);
  EXPECT_EQ(parse_display_format(" 4:3"), std::nullopt);
  EXPECT_EQ(parse_display_format(""), std::nullopt);
}

TEST(DisplayFormats, ResolutionParseLabelAndKey) {
  struct Case {
    std::string text;
    Size size;
  };
  // Width runs from 640 and height from 480, both up to 16384 inclusive. Only digits around one
  // small x are accepted, so signs, blanks and a number too large for an int give the empty size.
  const std::vector<Case> cases{
      {"1920x1080", {1920, 1080}}, {"640x480", {640, 480}},   {"16384x16384", {16384, 16384}},
      {"1920X1080", {}},           {"640x479", {}},           {"639x480", {}},
      {"16385x900", {}},           {"900x16385", {}},         {" 800x600", {}},
      {"800x600 ", {}},            {"+800x600", {}},          {"800x+600", {}},
      {"auto", {}},                {"", {}},                  {"x", {}},
      {"800x", {}},                {"-800x600", {}},          {"800x600x2", {}},
      {"99999999999x600", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_resolution(c.text), c.size) << "'" << c.text << "'";
  }
  EXPECT_EQ(resolution_label({1920, 1080}), "1920 X 1080");
  EXPECT_EQ(resolution_label({}), "AUTO");
  EXPECT_EQ(resolution_label({1920, 0}), "AUTO");
  // The key uses the form that parse_resolution reads; the label with blanks and a capital X is
  // for display only.
  EXPECT_EQ(resolution_key({1920, 1080}), "1920x1080");
  EXPECT_EQ(resolution_key({}), "auto");
  EXPECT_EQ(resolution_key({-1, 600}), "auto");
}

TEST(DisplayFormats, WindowSizesFitTheDesktop) {
  // Both sides must fit, and equality is enough: 1600 x 1200 fails on its height alone, 1920 x
  // 1080 passes.
  const auto fitting = window_sizes({1920, 1080});
  const auto has = [&](Size s) { return std::find(fitting.begin(), fitting.end(), s) != fitting.end(); };
  for (const Size s : {Size{1600, 1200}, Size{1920, 1200}, Size{2560, 1440}}) EXPECT_FALSE(has(s)) << s.w << "x" << s.h;
  for (const Size s : {Size{1920, 1080}, Size{1680, 1050}, Size{1400, 1050}, Size{640, 480}}) {
    EXPECT_TRUE(has(s)) << s.w << "x" << s.h;
  }
  EXPECT_EQ(fitting.front(), (Size{640, 480}));  // table order
  EXPECT_EQ(fitting.size(), 12u);
  // An empty desktop size means it is unknown, so the whole table is offered.
  EXPECT_EQ(window_sizes({}).size(), kWindowSizes.size());
  EXPECT_EQ(window_sizes({1920, -1}).size(), 26u);
  // One pixel narrower than the smallest window leaves nothing, however high the desktop is.
  EXPECT_TRUE(window_sizes({639, 2000}).empty());
}

TEST(DisplayFormats, ResolutionChoicesFilterDeduplicateAndSort) {
  const std::vector<Size> modes{{1024, 768}, {1920, 1080}, {1024, 768}, {800, 600}};
  EXPECT_EQ(resolution_choices(modes, DisplayFormat::r4_3), (std::vector<Size>{{1024, 768}, {800, 600}}));
  EXPECT_EQ(resolution_choices(modes, DisplayFormat::automatic),
            (std::vector<Size>{{1920, 1080}, {1024, 768}, {800, 600}}));
  // Equal widths are ordered by height, largest first, and sizes without positive sides are
  // dropped.
  const std::vector<Size> same_width{{1920, 1080}, {0, 0}, {1920, 1200}, {-5, 5}, {1920, 1440}};
  EXPECT_EQ(resolution_choices(same_width, DisplayFormat::automatic),
            (std::vector<Size>{{1920, 1440}, {1920, 1200}, {1920, 1080}}));
  EXPECT_TRUE(resolution_choices(modes, DisplayFormat::r32_9).empty());
}

TEST(DisplayFormats, ListedResolutionAndScaling) {
  const std::vector<Size> list{{800, 600}, {1024, 768}};
  EXPECT_EQ(listed_resolution({1024, 768}, list), (Size{1024, 768}));
  // Width alone is no match; a size not in the list falls back to the automatic one.
  EXPECT_EQ(listed_resolution({1024, 600}, list), (Size{}));

  // The automatic format has no ratio of its own, so the ratio fields hold 4:3 while the mode is
  // native. The zoom is passed through.
  const render::ScalingSettings automatic = format_scaling(DisplayFormat::automatic, 2);
  EXPECT_EQ(automatic.mode, render::AspectMode::native);
  EXPECT_EQ(automatic.zoom, 2);
  EXPECT_EQ(automatic.ratio_w, 4);
  EXPECT_EQ(automatic.ratio_h, 3);
  EXPECT_EQ(automatic.fixed_size, (Size{640, 480}));
  EXPECT_EQ(automatic.min_logical, (Size{640, 480}));
  const render::ScalingSettings wide = format_scaling(DisplayFormat::r21_9, 0);
  EXPECT_EQ(wide.mode, render::AspectMode::ratio);
  EXPECT_EQ(wide.ratio_w, 21);
  EXPECT_EQ(wide.ratio_h, 9);
  EXPECT_EQ(wide.min_logical, (Size{640, 480}));
}

TEST(DisplayFormats, CanvasScalingForClassicTitleAndMap) {
  // The classic screen takes neither the zoom of 3 nor the 16:9 format: it is a fixed 640 x 480
  // with zoom 0.
  const render::ScalingSettings classic = canvas_scaling({1920, 1080}, true, false, 3, DisplayFormat::r16_9);
  EXPECT_EQ(classic.mode, render::AspectMode::fixed);
  EXPECT_EQ(classic.zoom, 0);
  EXPECT_EQ(classic.fixed_size, (Size{640, 480}));
  const render::ScalingSettings map = canvas_scaling({1920, 1080}, false, false, 2, DisplayFormat::r16_9);
  EXPECT_EQ(map.mode, render::AspectMode::ratio);
  EXPECT_EQ(map.zoom, 2);
  // The title screen keeps the map screen's pixel size: zoom 2 of the format scaling.
  const render::ScalingSettings title = canvas_scaling({1920, 1080}, false, true, 2, DisplayFormat::r16_9);
  EXPECT_EQ(title.mode, render::AspectMode::fixed);
  // The title's zoom comes from the scale the map gets in the same window. At scale 2 the window
  // holds 960 x 540 logical pixels, above the 640 x 480 minimum, so the requested 2 stands.
  EXPECT_EQ(title.zoom, render::compute_presentation({1920, 1080}, map).scale);
  EXPECT_EQ(title.zoom, 2);
  EXPECT_EQ(title.fixed_size, (Size{640, 480}));
}

}  // namespace
}  // namespace vlk::app

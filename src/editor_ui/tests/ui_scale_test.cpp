/*
 * Checks the scale arithmetic with tables of inputs and results. Text becomes a percentage within
 * 75..250, and a setting is stepped or, when it is 0, derived from the display; the dock tests
 * turn scale and window size into split fractions. The calls take plain values and share no state,
 * so rows can be added in any order.
 */
#include <vlk/editor_ui/ui_scale.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vlk::editor_ui {
namespace {

TEST(UiScale, ParseTable) {
  struct Case {
    std::string text;
    std::optional<std::int32_t> scale;
  };
  // Clamping applies only to numbers that fit 32 bits: 2147483647 gives 250, 2147483648 is
  // refused. A numeric zero is refused too, so automatic comes only from lower-case auto.
  const std::vector<Case> cases{
      {"auto", 0},          {"150", 150},           {"150%", 150},          {"75", 75},
      {"250", 250},         {"1", 75},              {"50", 75},             {"74%", 75},
      {"251", 250},         {"300", 250},           {"9999999", 250},       {"007", 75},
      {"2147483647", 250},  {"0", std::nullopt},    {"-120", std::nullopt}, {"-", std::nullopt},
      {"+120", std::nullopt}, {"", std::nullopt},   {"%", std::nullopt},    {"100%%", std::nullopt},
      {" 120", std::nullopt}, {"100 ", std::nullopt}, {"100 %", std::nullopt}, {"12a", std::nullopt},
      {"1.5", std::nullopt}, {"AUTO", std::nullopt}, {"Auto", std::nullopt}, {"auto%", std::nullopt},
      {"99999999999", std::nullopt}, {"2147483648", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_ui_scale(c.text), c.scale) << "'" << c.text << "'";
}

TEST(UiScale, ClampStepAndResolveTable) {
  struct Clamp {
    std::int32_t setting, result;
  };
  // 0 passes unclamped because it means automatic, while -5 is merely low and becomes 75.
  for (const Clamp c : std::vector<Clamp>{{0, 0}, {-5, 75}, {74, 75}, {75, 75}, {130, 130},
                                          {250, 250}, {251, 250}})
    EXPECT_EQ(clamp_ui_scale(c.setting), c.result) << c.setting;

  struct Step {
    std::int32_t current;
    int direction;
    std::int32_t result;
  };
  // A step goes to the next ladder value, so 130 becomes 150 or 125. Only the sign of the
  // direction counts, and 260 is not pulled back.
  for (const Step s : std::vector<Step>{{100, 1, 125}, {200, 1, 250}, {250, 1, 250},
                                        {260, 1, 260}, {75, -1, 75},   {60, -1, 60},
                                        {110, -1, 100}, {110, 0, 110}, {130, 1, 150},
                                        {130, -1, 125}, {250, -1, 200}, {60, 5, 75}})
    EXPECT_EQ(step_ui_scale(s.current, s.direction), s.result)
        << s.current << " by " << s.direction;

  // An explicit setting is clamped whatever the display says; 0 follows the display.
  EXPECT_EQ(resolve_ui_scale(130, 3.0f, 2160), 130);
  EXPECT_EQ(resolve_ui_scale(30, 1.0f, 0), 75);
  EXPECT_EQ(resolve_ui_scale(0, 1.0f, 1080), 125);
  EXPECT_EQ(resolve_ui_scale(0, 1.5f, 720), 150);
}

TEST(UiScale, AutomaticFromContentScaleAndHeightTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct One {
    float scale;
    std::int32_t result;
  };
  // 133 percent rounds to 135, a multiple of 5. Non-finite scales count as 100, but 1e30 is finite
  // and clamps.
  for (const One o : std::vector<One>{{1.0f, 100}, {1.25f, 125}, {1.33f, 135}, {3.0f, 250},
                                      {0.5f, 75}, {0.0f, 100}, {-1.0f, 100}, {nan, 100},
                                      {inf, 100}, {1e30f, 250}})
    EXPECT_EQ(auto_ui_scale_percent(o.scale), o.result) << o.scale;

  struct Height {
    std::int32_t px, result;
  };
  // The rows fit px / 864 in steps of 25: 1440 is 166.7 percent and becomes 175, while 756 is
  // exactly 87.5 and the tie goes down.
  for (const Height h : std::vector<Height>{{0, 0}, {-10, 0}, {864, 100}, {1080, 125},
                                            {1440, 175}, {2160, 250}, {720, 75}, {756, 75}})
    EXPECT_EQ(height_ui_scale_percent(h.px), h.result) << h.px;

  struct Two {
    float scale;
    std::int32_t px, result;
  };
  // The larger estimate wins. An invalid scale counts as 100, which outdoes the 75 of 720 pixels.
  for (const Two t : std::vector<Two>{{1.0f, 0, 100}, {0.0f, 0, 100}, {1.0f, 1080, 125},
                                      {2.0f, 1080, 200}, {nan, 2160, 250}, {0.5f, 720, 75},
                                      {nan, 720, 100}})
    EXPECT_EQ(auto_ui_scale_percent(t.scale, t.px), t.result) << t.scale << " / " << t.px;
}

TEST(UiScale, DockFractionsAndSizeChange) {
  const DockFractions f = dock_fractions_px(1000.0f, 800.0f, DockMinimum{330.0f, 500.0f, 230.0f});
  // The sides want 830 of 1000 pixels and shrink together to 600, so left gets 330 * 600 / 830 =
  // 238.6. The right fraction refers to the remainder after the left split: 361.4 / 761.4.
  EXPECT_NEAR(f.left, 0.2386, 1e-4);
  EXPECT_NEAR(f.right, 0.4747, 1e-4);
  EXPECT_NEAR(f.bottom, 0.2875, 1e-4);

  // Small minimums are taken as they are; the bottom never takes more than half.
  const DockFractions small = dock_fractions_px(2000.0f, 400.0f, DockMinimum{200.0f, 400.0f, 300.0f});
  EXPECT_NEAR(small.left, 0.1, 1e-6);
  EXPECT_NEAR(small.right, 0.2 / 0.9, 1e-6);
  EXPECT_FLOAT_EQ(small.bottom, 0.5f);

  for (const float w : {1.0f, 0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()}) {
    const DockFractions d = dock_fractions_px(w, 800.0f, DockMinimum{330.0f, 500.0f, 230.0f});
    EXPECT_FLOAT_EQ(d.left, 0.16f) << w;
    EXPECT_FLOAT_EQ(d.right, 0.24f) << w;
    EXPECT_FLOAT_EQ(d.bottom, 0.22f) << w;
  }

  // The scale multiplies the 330 / 500 / 230 point minimums; below 75 it counts as 75.
  const DockFractions at_auto = dock_fractions(4000.0f, 2000.0f, 0);
  // Scale 0 counts as 100 here, not as a value below 75.
  EXPECT_NEAR(at_auto.left, 330.0 / 4000.0, 1e-6);
  EXPECT_NEAR(at_auto.bottom, 230.0 / 2000.0, 1e-6);
  const DockFractions at_low = dock_fractions(4000.0f, 2000.0f, 10);
  EXPECT_NEAR(at_low.left, 247.5 / 4000.0, 1e-6);
  EXPECT_NEAR(at_low.right, (375.0 / 4000.0) / (1.0 - 247.5 / 4000.0), 1e-6);
  EXPECT_NEAR(at_low.bottom, 172.5 / 2000.0, 1e-6);
  const DockFractions at_high = dock_fractions(4000.0f, 2000.0f, 400);
  EXPECT_NEAR(at_high.left, 825.0 / 4000.0, 1e-6);

  // The threshold is 2 pixels per axis; 1.5 on both is not added up.
  EXPECT_FALSE(dock_size_changed(100.0f, 100.0f, 101.9f, 100.0f));
  EXPECT_TRUE(dock_size_changed(100.0f, 100.0f, 102.0f, 100.0f));
  EXPECT_TRUE(dock_size_changed(100.0f, 100.0f, 100.0f, 98.0f));
  EXPECT_FALSE(dock_size_changed(100.0f, 100.0f, 98.5f, 101.5f));
}

}  // namespace
}  // namespace vlk::editor_ui

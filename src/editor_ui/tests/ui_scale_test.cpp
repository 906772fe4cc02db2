#include <vlk/editor_ui/ui_scale.hpp>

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
  const std::vector<Case> cases{
      {"auto", 0},        {"150", 150},     {"150%", 150},   {"75", 75},      {"250", 250},
      {"1", 75},          {"74%", 75},      {"251", 250},    {"9999999", 250}, {"007", 75},
      {"0", std::nullopt}, {"-100", std::nullopt}, {"+100", std::nullopt}, {"", std::nullopt},
      {"%", std::nullopt}, {"100%%", std::nullopt}, {" 100", std::nullopt}, {"100 ", std::nullopt},
      {"1.5", std::nullopt}, {"Auto", std::nullopt}, {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_ui_scale(c.text), c.scale) << "'" << c.text << "'";
}

}  // namespace
}  // namespace vlk::editor_ui

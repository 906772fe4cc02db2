#include <string>

#include <gtest/gtest.h>

#include <vlk/core/log.hpp>

namespace {

TEST(LogScopeValues, AreKeptWithTheScopeAndCutWhenTooLong) {
  const std::string long_value(300, 'x');
  {
    VLK_LOG_SCOPE("Outer", "file={} slot={}", "MAP01", 3);
    {
      VLK_LOG_SCOPE("Plain");
      VLK_LOG_SCOPE("Long", "text={}", long_value);
      const auto scopes = vlk::log::current_scopes();
      ASSERT_EQ(scopes.size(), 3u);
      EXPECT_EQ(scopes[0].name, "Outer");
      EXPECT_EQ(scopes[0].values, "file=MAP01 slot=3");
      EXPECT_EQ(scopes[1].name, "Plain");
      EXPECT_EQ(scopes[1].values, "");
      // 191 characters fit; a cut text ends in "...".
      EXPECT_EQ(scopes[2].values, "text=" + std::string(183, 'x') + "...");
    }
    const auto scopes = vlk::log::current_scopes();
    ASSERT_EQ(scopes.size(), 1u);
    EXPECT_EQ(scopes[0].values, "file=MAP01 slot=3");
  }
  EXPECT_TRUE(vlk::log::current_scopes().empty());
}

}  // namespace

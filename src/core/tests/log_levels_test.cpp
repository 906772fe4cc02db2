/*
 * Checks how level specs are parsed, how set_levels applies them to modules, and when a log
 * statement is let through. The tests share one logger, which the fixture starts before each test
 * and shuts down after it. The later tests keep module references and watch the gate, the lower of
 * the module's own level and that of the ring of recent lines.
 */
#include <gtest/gtest.h>

#include <vlk/core/log.hpp>

namespace {

using vlk::log::Level;

class LogLevels : public ::testing::Test {
 protected:
  // With read_env off, variables set where the tests run cannot change the levels expected below.
  void SetUp() override {
    vlk::log::Config config;
    config.read_env = false;
    ASSERT_TRUE(vlk::log::init(config, nullptr));
  }
  void TearDown() override { vlk::log::shutdown(); }
};

TEST_F(LogLevels, ParseLevelNames) {
  struct Case {
    const char* text;
    std::optional<Level> level;
  };
  // Case and outer blanks don't matter, as in " info\t", but a blank inside a name does: "in fo"
  // is refused.
  const Case cases[] = {
      {"trace", Level::trace}, {"DEBUG", Level::debug},   {" info\t", Level::info}, {"Warning", Level::warn},
      {"warn", Level::warn},   {"error", Level::error},   {"fatal", Level::fatal},  {"CRITICAL", Level::fatal},
      {"off", Level::off},     {"", std::nullopt},        {"verbose", std::nullopt}, {"in fo", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(vlk::log::parse_level(c.text), c.level) << "'" << c.text << "'";
  EXPECT_EQ(vlk::log::to_string(Level::warn), "WARN");
  EXPECT_EQ(vlk::log::to_string(static_cast<Level>(42)), "OFF");
}

TEST_F(LogLevels, AcceptedSpecs) {
  std::string error;
  // Empty entries are skipped, so a spec of only commas and blanks succeeds and sets nothing.
  auto spec = vlk::log::parse_level_spec(" ,, , ", &error);
  ASSERT_TRUE(spec);
  EXPECT_FALSE(spec->default_level);
  EXPECT_TRUE(spec->modules.empty());

  spec = vlk::log::parse_level_spec("WARNING", &error);
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->default_level, Level::warn);
  spec = vlk::log::parse_level_spec("  Critical  ", &error);
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->default_level, Level::fatal);
  spec = vlk::log::parse_level_spec("*=trace", &error);
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->default_level, Level::trace);

  spec = vlk::log::parse_level_spec("info, app = debug ,app=trace,editor.io=warn,game_script=off,x-y=error", &error);
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->default_level, Level::info);
  // Duplicates stay in the order given; which app entry wins is settled only when the spec is
  // applied.
  const std::vector<std::pair<std::string, Level>> expected = {
      {"app", Level::debug}, {"app", Level::trace}, {"editor.io", Level::warn}, {"game_script", Level::off},
      {"x-y", Level::error}};
  EXPECT_EQ(spec->modules, expected);
}

TEST_F(LogLevels, RefusedSpecsGiveExactMessages) {
  const std::string level_msg = "(expected trace, debug, info, warn, error, fatal or off)";
  const std::string name_msg = "(letters, digits, '_', '-', '.')";
  struct Case {
    const char* spec;
    std::string message;
  };
  // An entry splits at its first '=', so "app=debug=trace" has the level 'debug=trace'. The level
  // is checked before the name: "x y=verbose" is wrong in both and reports the level. Messages
  // quote the entry trimmed but the whole spec as given.
  const Case cases[] = {
      {"app=", "unknown log level '' in level spec 'app=' " + level_msg},
      {"=debug", "invalid module name '' in level spec '=debug' " + name_msg},
      {"a b=debug", "invalid module name 'a b' in level spec 'a b=debug' " + name_msg},
      {" app=verbose,sim=trace", "unknown log level 'verbose' in level spec ' app=verbose,sim=trace' " + level_msg},
      {"x y=verbose", "unknown log level 'verbose' in level spec 'x y=verbose' " + level_msg},
      {"info, loud ", "unknown log level 'loud' in level spec 'info, loud ' " + level_msg},
      {"app=debug=trace", "unknown log level 'debug=trace' in level spec 'app=debug=trace' " + level_msg},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(vlk::log::parse_level_spec(c.spec, &error)) << c.spec;
    EXPECT_EQ(error, c.message);
    EXPECT_FALSE(vlk::log::parse_level_spec(c.spec, nullptr));
  }
}

TEST_F(LogLevels, SetLevelsAppliesInOrderAndRefusalsChangeNothing) {
  auto& app = vlk::log::module("app");
  auto& sim = vlk::log::module("sim");
  std::string error;
  ASSERT_TRUE(vlk::log::set_levels("info,app=debug,app=trace", &error));
  EXPECT_EQ(vlk::log::level("app"), Level::trace);
  EXPECT_EQ(vlk::log::level("sim"), Level::info);
  EXPECT_TRUE(app.enabled(Level::trace));

  // sim=trace is valid by itself, yet sim stays at info because one bad entry refuses the whole
  // spec.
  EXPECT_FALSE(vlk::log::set_levels("app=verbose,sim=trace", &error));
  EXPECT_EQ(vlk::log::level("sim"), Level::info);

  ASSERT_TRUE(vlk::log::set_levels("App=error", &error));  // names are case-sensitive
  EXPECT_EQ(vlk::log::level("app"), Level::trace);

  ASSERT_TRUE(vlk::log::set_levels("app=debug", &error));
  ASSERT_TRUE(vlk::log::set_levels("warn", &error));  // overrides survive a new default
  EXPECT_EQ(vlk::log::level("app"), Level::debug);
  EXPECT_EQ(vlk::log::level("sim"), Level::warn);
  EXPECT_EQ(vlk::log::level("never.used"), Level::warn);
  // Sinks get warn and above; the gate is the lower of warn and the ring's debug.
  EXPECT_EQ(vlk::log::ModuleAccess::sink_level(sim), Level::warn);
  EXPECT_TRUE(sim.enabled(Level::debug));
  EXPECT_FALSE(sim.enabled(Level::trace));
}

TEST_F(LogLevels, ModulesAreCreatedOnceAndKeepTheirAddress) {
  auto* first = &vlk::log::module("render");
  // The reference must survive the creation of many more modules, since callers hold on to it.
  for (int i = 0; i < 100; ++i) vlk::log::module("filler" + std::to_string(i));
  EXPECT_EQ(first, &vlk::log::module("render"));
  EXPECT_EQ(first->name(), "render");
}

TEST_F(LogLevels, GateFollowsRecentLevel) {
  // Default info, ring from debug: debug lines are made, trace lines are not.
  auto& m = vlk::log::module("gate.test");
  EXPECT_TRUE(m.enabled(Level::debug));
  EXPECT_FALSE(m.enabled(Level::trace));
  vlk::log::Config config;
  config.read_env = false;
  config.recent_level = Level::error;
  // A second init without a shutdown also reaches the reference taken before it. With the ring at
  // error and the module at info the gate is info, so debug is now refused.
  ASSERT_TRUE(vlk::log::init(config, nullptr));
  EXPECT_FALSE(m.enabled(Level::debug));
  EXPECT_TRUE(m.enabled(Level::info));  // the module's own level still counts
}

int g_evaluations = 0;
int counted() {
  ++g_evaluations;
  return 7;
}

TEST_F(LogLevels, DisabledStatementDoesNotEvaluateItsArguments) {
  g_evaluations = 0;
  VLK_LOG_TRACE("lazy", "value {}", counted());
  EXPECT_EQ(g_evaluations, 0);
  // Debug is below the module's info, but the ring takes it, so the argument is evaluated once.
  VLK_LOG_DEBUG("lazy", "value {}", counted());
  EXPECT_EQ(g_evaluations, 1);
  ASSERT_TRUE(vlk::log::set_levels("lazy=off", nullptr));
  vlk::log::Config config;
  config.read_env = false;
  config.levels = "lazy=off";
  // Turning the module off is not enough while the ring takes lines from debug up; with both off,
  // even a fatal statement skips its arguments.
  config.recent_level = Level::off;
  ASSERT_TRUE(vlk::log::init(config, nullptr));
  VLK_LOG_FATAL("lazy", "value {}", counted());
  EXPECT_EQ(g_evaluations, 1);
}

}  // namespace

// Mod scripts compute the same in every run, in builds of any optimisation level and under any
// process locale: the probe's digest of a fixed corpus is compared between processes.
#include <gtest/gtest.h>

#include <string>

#include <vlk/testing/support.hpp>

namespace {

std::string probe(const std::string& program, const std::string& args = {}) {
  const auto result = vlk::testing::run(program + " " + args);
  EXPECT_EQ(result.exit_code, 0) << program << " " << args;
  return result.out;
}

TEST(LuaDeterminism, DigestIsTheSameAcrossRunsBuildsAndLocales) {
  const std::string first = probe(VLK_DET_PROBE);
  ASSERT_EQ(first.size(), 65U) << first;
  EXPECT_EQ(probe(VLK_DET_PROBE), first);
  EXPECT_EQ(probe(VLK_DET_PROBE, "--heap-shift 777"), first);
  EXPECT_EQ(probe(VLK_DET_PROBE_O0), first);
  const auto locales = vlk::testing::run("locale -a");
  if (locales.out.find("de_DE.utf8") == std::string::npos) {
    GTEST_SKIP() << "the locale de_DE.UTF-8 is not generated (scripts/bootstrap.sh generates it)";
  }
  EXPECT_EQ(probe(VLK_DET_PROBE, "--locale de_DE.UTF-8"), first);
  EXPECT_EQ(probe(VLK_DET_PROBE_O0, "--locale de_DE.UTF-8"), first);
  const std::string dump = probe(VLK_DET_PROBE, "--locale de_DE.UTF-8 --dump");
  EXPECT_NE(dump.find("\n1.5\tnil\tfalse\t\xe9\ta\xc4\t 3.14\n"), std::string::npos) << dump;
}

}  // namespace

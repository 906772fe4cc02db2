#include <vlk/app/insights/insights.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

namespace vlk::app {
namespace {

TEST(ShortNumber, Examples) {
  struct Case {
    std::int64_t value;
    const char* english;
    const char* german;
  };
  const std::vector<Case> cases{
      {0, "0", "0"},
      {9999, "9999", "9999"},
      {-9999, "-9999", "-9999"},
      {10000, "10K", "10T"},
      {-10000, "-10K", "-10T"},
      {123456, "123K", "123T"},
      {999999, "999K", "999T"},
      {1000000, "1.0M", "1,0MIO"},
      {1999999, "1.9M", "1,9MIO"},
      {1234567890, "1.2BN", "1,2MRD"},
      {-5000000000000, "-5.0TN", "-5,0BIO"},
      {std::numeric_limits<std::int64_t>::max(), "9223372.0TN", "9223372,0BIO"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372.0TN", "-9223372,0BIO"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(short_number(c.value, false), c.english) << c.value;
    EXPECT_EQ(short_number(c.value, true), c.german) << c.value;
  }
}

TEST(HistoryAxis, StepsThatTheLabelsShow) {
  const struct {
    std::int64_t lo, hi;
    AxisRange axis;
  } cases[] = {
      {5000, 5000, {4400, 5600}},             // one value: a tenth of it on either side
      {0, 0, {-1, 1}},                         // at least one step
      {70, 70, {62, 78}},
      {-100, 300, {-100, 300}},                // already on steps of 50, an even number of them
      {300, -100, {-100, 300}},                // the order does not matter
      {0, 9999, {0, 12000}},                   // five steps of 2000 become six
      {125'000'000, 125'050'000, {125'000'000, 125'200'000}},  // 0.1M is the finest the labels show
      {1'250'000'000, 1'250'000'000, {1'100'000'000, 1'500'000'000}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(history_axis(c.lo, c.hi), c.axis) << c.lo << " " << c.hi;
  }
}

// On random ranges of every size the axis holds the values, and its three labels differ and are
// the exact values at their heights.
TEST(HistoryAxis, LabelsDifferAndTellTheirValues) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const int digits = static_cast<int>(rng() % 17);
    std::int64_t size = 1;
    for (int d = 0; d < digits; ++d) size *= 10;
    const auto value = [&] { return static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(2 * size)) - size; };
    const std::int64_t a = value();
    const std::int64_t b = i % 4 == 0 ? a : value();
    const AxisRange axis = history_axis(a, b);
    ASSERT_LE(axis.lo, std::min(a, b));
    ASSERT_GE(axis.hi, std::max(a, b));
    const std::int64_t mid = axis.lo + (axis.hi - axis.lo) / 2;
    const std::string labels[] = {short_number(axis.lo, false), short_number(mid, false), short_number(axis.hi, false)};
    ASSERT_NE(labels[0], labels[1]) << a << " " << b;
    ASSERT_NE(labels[1], labels[2]) << a << " " << b;
    // Labels cut their digits: a label tells its value exactly when the value one nearer zero
    // shows otherwise.
    for (const std::int64_t v : {axis.lo, mid, axis.hi}) {
      ASSERT_NE(short_number(v, false), short_number(v > 0 ? v - 1 : v + 1, false)) << v << " of " << a << " " << b;
    }
  }
  const AxisRange extreme = history_axis(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
  EXPECT_LT(extreme.lo, 0);
  EXPECT_GT(extreme.hi, 0);
}

// The rule written afresh in Python, straight from its description, agrees on random values of
// every size and on every step's boundary.
TEST(ShortNumber, AgreesWithAnIndependentImplementation) {
  vlk::testing::require_tools({"python3"});
  std::vector<std::int64_t> values;
  for (const std::int64_t step : {std::int64_t{10000}, std::int64_t{1000000}, std::int64_t{1000000000},
                                  std::int64_t{1000000000000}}) {
    for (const std::int64_t v : {step - 1, step, step + 1}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  values.push_back(std::numeric_limits<std::int64_t>::min());
  values.push_back(std::numeric_limits<std::int64_t>::max());
  std::mt19937_64 rng(51);
  for (int i = 0; i < 100000; ++i) {
    // A random number of significant bits, so that every step gets its share.
    const auto bits = static_cast<unsigned>(rng() % 64);
    const std::uint64_t magnitude = bits == 0 ? 0 : rng() >> (64 - bits);
    const auto v = static_cast<std::int64_t>(magnitude);
    values.push_back(rng() % 2 ? -v : v);
  }
  std::ostringstream input;
  std::ostringstream ours;
  for (const std::int64_t v : values) {
    input << v << '\n';
    ours << short_number(v, false) << ' ' << short_number(v, true) << '\n';
  }
  const vlk::testing::TempDir tmp;
  const auto numbers = tmp.write("values.txt", input.str());
  const auto script = tmp.write("short.py", R"(import sys
STEPS = [(10**12, "BIO", "TN", True), (10**9, "MRD", "BN", True), (10**6, "MIO", "M", True), (10**4, "T", "K", False)]
def short(value, german):
    sign = "-" if value < 0 else ""
    m = abs(value)
    for divisor, de, en, decimal in STEPS:
        if divisor <= m:
            suffix = de if german else en
            if not decimal:
                return sign + str(m // 1000) + suffix
            return sign + str(m // divisor) + ("," if german else ".") + str((m % divisor) // (divisor // 10)) + suffix
    return sign + str(m)
for line in open(sys.argv[1]):
    v = int(line)
    print(short(v, False), short(v, True))
)");
  const std::string theirs =
      vlk::testing::sh("python3 " + vlk::testing::shell_quote(script.string()) + " " +
                       vlk::testing::shell_quote(numbers.string()));
  std::istringstream a(theirs);
  std::istringstream b(ours.str());
  std::string la;
  std::string lb;
  std::size_t lines = 0;
  std::size_t differing = 0;
  while (std::getline(b, lb)) {
    if (!std::getline(a, la)) break;
    if (la != lb && differing++ == 0) ADD_FAILURE() << values[lines] << ": python " << la << ", ours " << lb;
    ++lines;
  }
  EXPECT_EQ(lines, values.size());
  EXPECT_EQ(differing, 0u);
}

}  // namespace
}  // namespace vlk::app

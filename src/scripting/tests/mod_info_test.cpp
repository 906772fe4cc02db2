// Mod info with checked settings, the text placeholders and the per-mod random generator.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <vlk/core/format.hpp>
#include <vlk/scripting/mod_info.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::scripting {
namespace {

// One setting of each type the tests need. Their order matters, since the resulting settings are
// checked by index in manifest order.
mods::ModManifest manifest_with_settings() {
  mods::ModManifest m;
  m.id = "tuner";
  m.version = mods::Semver{1, 2, 3, {}};
  m.api = mods::ApiVersion{1, 0};
  mods::Setting flag;
  flag.id = "flag";
  flag.type = mods::Setting::Type::boolean;
  flag.default_bool = true;
  mods::Setting count;
  count.id = "count";
  count.type = mods::Setting::Type::integer;
  count.default_int = 4;
  // No max is set, so the upper bound is the largest 64-bit integer, as the expected log text
  // shows.
  count.min = 0;
  mods::Setting mode;
  mode.id = "mode";
  mode.type = mods::Setting::Type::choice;
  mode.default_choice = "easy";
  // The capital letter is deliberate input: the override "hard" must not match "Hard".
  mode.choices = {"easy", "Hard"};
  m.settings = {flag, count, mode};
  return m;
}

using Overrides = std::vector<std::pair<std::string, SettingValue>>;

// The three overrides for "count" show that a refused value changes nothing: -5 lies below the
// minimum, 9 is taken, and the boolean after it is refused without putting the default 4 back. The
// integer 1 for "flag" is not converted to true, so that setting keeps its default.
TEST(MakeModInfo, AcceptsValidValuesAndKeepsDefaultsOtherwise) {
  const vlk::testing::LogCapture log;
  const Overrides overrides = {
      {"count", SettingValue(std::int64_t{-5})},  {"flag", SettingValue(std::int64_t{1})},
      {"mode", SettingValue(std::string("hard"))}, {"count", SettingValue(std::int64_t{9})},
      {"count", SettingValue(true)},               {"unknown", SettingValue(true)},
  };
  const ModInfo info = make_mod_info(
      manifest_with_settings(), [](std::string_view) { return std::optional<std::string>("src"); },
      [](std::string_view key) { return std::optional<std::string>("T:" + std::string(key)); }, overrides);
  EXPECT_EQ(info.id, "tuner");
  EXPECT_EQ(info.version, "1.2.3");
  ASSERT_TRUE(info.api.has_value());
  EXPECT_EQ(info.api->major, 1U);
  ASSERT_EQ(info.settings.size(), 3U);
  EXPECT_EQ(info.settings[0], (std::pair<std::string, SettingValue>{"flag", SettingValue(true)}));
  EXPECT_EQ(info.settings[1], (std::pair<std::string, SettingValue>{"count", SettingValue(std::int64_t{9})}));
  EXPECT_EQ(info.settings[2], (std::pair<std::string, SettingValue>{"mode", SettingValue(std::string("easy"))}));
  EXPECT_EQ(log.count("mod 'tuner' setting 'count': -5 outside [0, 9223372036854775807]; the default is used"), 1U);
  EXPECT_EQ(log.count("mod 'tuner' setting 'flag': not a boolean; the default is used"), 1U);
  EXPECT_EQ(log.count("mod 'tuner' setting 'mode': 'hard' is not a choice; the default is used"), 1U);
  EXPECT_EQ(log.count("mod 'tuner' setting 'count': not an integer; the default is used"), 1U);
  // An override whose id the manifest does not declare adds no setting; the size check above still
  // finds three.
  EXPECT_EQ(log.count("unknown"), 0U);
  EXPECT_EQ(info.text("k"), std::optional<std::string>("T:k"));
  EXPECT_EQ(info.source("p"), std::optional<std::string>("src"));
  const ModInfo copy = info;
  EXPECT_EQ(copy.settings, info.settings);

  // Without overrides, settings or lookup functions the call must still work, so empty functions
  // may be passed in.
  mods::ModManifest bare;
  bare.id = "bare";
  EXPECT_TRUE(make_mod_info(bare, {}, {}, {}).settings.empty());
}

// Values count from 1. With one value, %1 is filled and %2 vanishes, while %% gives a single
// percent sign. Text that is no placeholder stays as written: %0, %a and a percent sign at the
// very end.
TEST(FormatText, FillsPlaceholders) {
  const std::vector<std::string> one = {"A"};
  EXPECT_EQ(format_text("x%1y%2z", one), "xAyz");
  EXPECT_EQ(format_text("100%% %0 %a end%", one), "100% %0 %a end%");
  // Inserted values are not scanned again: the first value is itself "%2", and it must appear
  // literally instead of turning into "B".
  const std::vector<std::string> nested = {"%2", "B"};
  EXPECT_EQ(format_text("%1-%2", nested), "%2-B");
  const std::vector<std::string> big = {std::string(5000, 'x')};
  // The result is capped at 4096 bytes, whether the length comes from a value or from the template
  // itself.
  EXPECT_EQ(format_text("ab%1cd", big).size(), 4096U);
  EXPECT_EQ(format_text(std::string(5000, 'y'), {}).size(), 4096U);
}

TEST(ModRng, EdgeCases) {
  ModRng rng(ModRng::seed_for(7, "m"));
  const std::uint64_t before = rng.state();
  // A range with one possible value still uses up a draw, so the state moves on by one step even
  // though the answer is fixed.
  EXPECT_EQ(rng.range(5, 5), 5);
  EXPECT_EQ(rng.state(), before + 0x9E3779B97F4A7C15ULL);
  ModRng full(1);
  ModRng raw(1);
  // The number of values, hi - lo + 1, is 2^64 here and wraps to 0 in 64 bits. A remainder by it
  // is impossible, so the raw draw is returned as a signed number.
  EXPECT_EQ(full.range(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()),
            static_cast<std::int64_t>(raw.next()));
  EXPECT_EQ(ModRng::seed_for(3, "m"), ModRng::seed_for(3, "m"));
  EXPECT_NE(ModRng::seed_for(3, "m"), ModRng::seed_for(3, "n"));
}

// The generator against a reference written in python from the published algorithms.
TEST(ModRng, MatchesAPythonReference) {
  if (!vlk::testing::have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
  struct Row {
    std::uint64_t seed;
    const char* id;
    std::int64_t lo;
    std::int64_t hi;
  };
  // The rows aim at the edges of the range code. The full 64-bit range has a span that wraps to 0.
  // For 2^62 + 12346 values the reference's limit is three whole spans, so about a quarter of the
  // draws are repeated. The range from the minimum to -1 has 2^63 values and repeats about half.
  const Row rows[] = {
      {0, "", 1, 6},
      {1, "my_mod", -10, 10},
      {0xDEADBEEFCAFEBABEULL, "subsidy", 0, 999999999},
      {42, "a", std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()},
      {42, "b", std::numeric_limits<std::int64_t>::min(), -1},
      {7, "x\xC3\xA4", 0, (std::int64_t{1} << 62) + 12345},
      {std::numeric_limits<std::uint64_t>::max(), "long.mod-id_2", 5, 5},
  };
  std::ostringstream ours;
  std::ostringstream input;
  for (const Row& row : rows) {
    ModRng rng(ModRng::seed_for(row.seed, row.id));
    ours << rng.state();
    for (int i = 0; i < 5; ++i) ours << ' ' << rng.range(row.lo, row.hi);
    // The raw draw at the end of each line reveals a differing number of repeated draws even if
    // the last range results happened to agree.
    ours << ' ' << rng.next() << '\n';
    std::string hex;
    for (const char c : std::string_view(row.id)) hex += fmt::format("{:02x}", static_cast<unsigned char>(c));
    // Ids travel as hex so that any byte survives the text file. An empty id is sent as "-",
    // because python's split would drop an empty field and leave three values to unpack instead of
    // four.
    input << row.seed << ' ' << (hex.empty() ? "-" : hex) << ' ' << row.lo << ' ' << row.hi << '\n';
  }
  // Python integers do not overflow, so the masks with M imitate unsigned 64-bit arithmetic, and
  // values from 2^63 up are lowered by 2^64 to read as signed ones.
  const char* reference = R"(
import sys
M = (1 << 64) - 1
def mix(z):
    z ^= z >> 30; z = (z * 0xBF58476D1CE4E5B9) & M
    z ^= z >> 27; z = (z * 0x94D049BB133111EB) & M
    return z ^ (z >> 31)
for line in sys.stdin:
    seed, hexid, lo, hi = line.split(); seed, lo, hi = int(seed), int(lo), int(hi)
    h = 0xCBF29CE484222325
    for b in (b'' if hexid == '-' else bytes.fromhex(hexid)):
        h = ((h ^ b) * 0x100000001B3) & M
    state = mix(((seed ^ h) + 0x9E3779B97F4A7C15) & M)
    out = [state]
    def nxt():
        global state
        state = (state + 0x9E3779B97F4A7C15) & M
        return mix(state)
    for _ in range(5):
        span = (hi - lo + 1) & M
        r = nxt()
        if span == 0:
            out.append(r - (1 << 64) if r >= 1 << 63 else r)
            continue
        limit = M - (M % span)
        while r >= limit: r = nxt()
        v = (lo + r % span) & M
        out.append(v - (1 << 64) if v >= 1 << 63 else v)
    out.append(nxt())
    print(' '.join(map(str, out)))
)";
  vlk::testing::TempDir dir;
  const auto in = dir.write("rows.txt", input.str());
  const auto theirs = vlk::testing::run("python3 -c " + vlk::testing::shell_quote(reference) + " < " + in.string());
  // Checked first, so that a script that failed to run is reported as such and not as a difference
  // in the numbers.
  ASSERT_EQ(theirs.exit_code, 0);
  EXPECT_EQ(ours.str(), theirs.out);
}

}  // namespace
}  // namespace vlk::scripting

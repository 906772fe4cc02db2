/*
 * Checks the text of log lines and where they end up. The LogLines tests start a logger that
 * writes to a file in a temporary directory, log through the macros or emit, then compare the ring
 * of recent lines with the file. The ring also takes debug lines that the file does not get. The
 * LogText tests need no running logger: they call the helpers that escape text, print numbers and
 * shorten function names and source paths.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include <vlk/core/log.hpp>
#include <vlk/testing/support.hpp>

#include "log_internal.hpp"

namespace {

using vlk::log::Level;

class LogLines : public ::testing::Test {
 protected:
  void SetUp() override {
    vlk::log::Config config;
    config.read_env = false;
    config.file = dir_ / "velkor.log";
    ASSERT_TRUE(vlk::log::init(config, nullptr));
  }
  void TearDown() override { vlk::log::shutdown(); }
  // Flushes first, so that lines logged before the call can be read back.
  std::string file_text() {
    vlk::log::flush();
    const auto bytes = vlk::testing::read_file(dir_ / "velkor.log");
    return std::string(bytes.begin(), bytes.end());
  }
  // As a member it exists before SetUp and outlives TearDown, so the logger is shut down before
  // the directory object goes away.
  vlk::testing::TempDir dir_;
};

TEST_F(LogLines, LineLayout) {
  VLK_LOG_INFO("lines.test", "hello {} {}", 42, "world");
  const auto lines = vlk::log::recent_lines();
  ASSERT_FALSE(lines.empty());
  const std::string& line = lines.back();
  // The regex must match the whole line. The level is padded to five characters, hence two blanks
  // after INFO. The position in the source is matched as digits only, so edits above don't break
  // the test.
  EXPECT_THAT(line, ::testing::MatchesRegex(
                        "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z INFO  \\[lines\\.test\\] "
                        "t[0-9]+ [^ ]+ \\(src/core/tests/log_lines_test\\.cpp:[0-9]+\\): hello 42 world"));
  EXPECT_THAT(line, ::testing::HasSubstr("] t" + std::to_string(vlk::log::thread_id()) + " "));
  EXPECT_THAT(line, ::testing::HasSubstr("LogLines_LineLayout_Test::TestBody (src/core/tests/log_lines_test.cpp:"));
  // Equality with the whole file also shows that the set-up's debug line went to the ring alone.
  EXPECT_EQ(file_text(), lines.back() + "\n");
}

TEST_F(LogLines, BelowModuleLevelOnlyInTheRing) {
  VLK_LOG_DEBUG("lines.test", "quiet line");
  ASSERT_FALSE(vlk::log::recent_lines().empty());
  EXPECT_THAT(vlk::log::recent_lines().back(), ::testing::EndsWith("quiet line"));
  EXPECT_EQ(file_text(), "");
}

TEST_F(LogLines, FatalLineIsInTheFileAtOnce) {
  VLK_LOG_FATAL("lines.test", "the end {}", 1);
  // No flush here: the statement itself flushes.
  const auto bytes = vlk::testing::read_file(dir_ / "velkor.log");
  EXPECT_THAT(std::string(bytes.begin(), bytes.end()), ::testing::EndsWith("the end 1\n"));
}

TEST_F(LogLines, RingKeepsTheLast256LinesCutTo512Bytes) {
  for (int i = 0; i < 3; ++i) VLK_LOG_INFO("ring", "line {}", i);
  auto lines = vlk::log::recent_lines();
  ASSERT_EQ(lines.size(), 4u);  // the set-up's own debug line first
  EXPECT_THAT(lines[1], ::testing::EndsWith("line 0"));
  for (int i = 3; i < 300; ++i) VLK_LOG_INFO("ring", "line {}", i);
  lines = vlk::log::recent_lines();
  ASSERT_EQ(lines.size(), 256u);
  EXPECT_THAT(lines.front(), ::testing::EndsWith("line 44"));
  EXPECT_THAT(lines.back(), ::testing::EndsWith("line 299"));

  VLK_LOG_INFO("ring", "{}", "");
  // An empty message leaves just the prefix, so the next two lines come to exactly 512 and 513
  // bytes. The prefix names the calling statement's position, so the sum holds only while that
  // prints at the same width in all three statements.
  const std::size_t prefix = vlk::log::recent_lines().back().size();
  VLK_LOG_INFO("ring", "{}", std::string(512 - prefix, 'a'));
  EXPECT_EQ(vlk::log::recent_lines().back().size(), 512u);
  VLK_LOG_INFO("ring", "{}", std::string(513 - prefix, 'b'));
  EXPECT_EQ(vlk::log::recent_lines().back().size(), 512u);
  EXPECT_THAT(file_text(), ::testing::HasSubstr(std::string(513 - prefix, 'b') + "\n"));  // the sinks get it whole
}

TEST_F(LogLines, RecentLinesAfterACountAreThoseLoggedSince) {
  VLK_LOG_INFO("ring", "before");
  const std::uint64_t count = vlk::log::lines_logged();
  EXPECT_TRUE(vlk::log::recent_lines_after(count).empty());
  VLK_LOG_INFO("ring", "after {}", 1);
  VLK_LOG_DEBUG("ring", "after {}", 2);  // below the module's level, still in the ring
  EXPECT_EQ(vlk::log::lines_logged(), count + 2);
  auto lines = vlk::log::recent_lines_after(count);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], ::testing::EndsWith("after 1"));
  EXPECT_THAT(lines[1], ::testing::EndsWith("after 2"));
  // More lines than the ring holds: the ones it still holds.
  for (int i = 0; i < 300; ++i) VLK_LOG_INFO("ring", "line {}", i);
  // 302 lines came after the count, but only the last 256 remain, so the two "after" lines are
  // gone as well.
  lines = vlk::log::recent_lines_after(count);
  ASSERT_EQ(lines.size(), 256u);
  EXPECT_THAT(lines.front(), ::testing::EndsWith("line 44"));
  // A new set-up empties the ring but goes on counting: a count read before it marks what came
  // after, never the lines before it again.
  const std::uint64_t before_setup = vlk::log::lines_logged();
  vlk::log::shutdown();
  vlk::log::Config config;
  config.read_env = false;
  ASSERT_TRUE(vlk::log::init(config, nullptr));
  VLK_LOG_INFO("ring", "new set-up");
  // At least one more, not exactly one, because the set-up may log a line of its own.
  EXPECT_GE(vlk::log::lines_logged(), before_setup + 1);
  lines = vlk::log::recent_lines_after(count);
  ASSERT_FALSE(lines.empty());
  EXPECT_THAT(lines.back(), ::testing::EndsWith("new set-up"));
  for (const std::string& line : lines) EXPECT_THAT(line, ::testing::Not(::testing::HasSubstr("line 299")));
}

TEST_F(LogLines, RuntimeFormatErrorIsMarked) {
  auto& m = vlk::log::module("lines.test");
  const int value = 5;
  // Calls emit directly with two placeholders and one argument. The text made before the failure,
  // "a 5 b ", is kept and the error is appended instead of being thrown at the caller. The format
  // arguments refer to value, so it has to be a named variable that outlives the call.
  vlk::log::detail::emit(m, Level::info, std::source_location::current(), "a {} b {}",
                         fmt::make_format_args(value));
  const auto line = vlk::log::recent_lines().back();
  EXPECT_THAT(line, ::testing::MatchesRegex(".*: a 5 b <log format error: .+; format 'a \\{\\} b \\{\\}'>"));
}

TEST(LogText, Untrusted) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string expected;
  };
  // The limit counts input bytes, and a cut never splits a character: "ab" plus the three-byte
  // euro sign with limit 4 falls back to "ab", then gives the full size of 5. Empty text gets no
  // mark even at limit 0, since nothing was cut. The NUL case passes its length because a plain
  // literal would end there.
  const Case cases[] = {
      {"a\nb\rc\td", 100, "a\\x0ab\\x0dc\td"},
      {std::string("nul\0x", 5), 100, "nul\\x00x"},
      {"del\x7f", 100, "del\\x7f"},
      {"esc\x1b[31m", 100, "esc\\x1b[31m"},
      {"Stra\xc3\x9f" "e", 100, "Stra\xc3\x9f" "e"},         // UTF-8 passes
      {"c1 \xc2\x85 \xc2\x9b", 100, "c1 \\xc2\\x85 \\xc2\\x9b"},  // C1 controls in UTF-8
      {"raw \x9b x", 100, "raw \\x9b x"},                     // a stray byte that is no UTF-8
      {"half \xe2\x82", 100, "half \\xe2\\x82"},
      // Bidirectional and zero-width controls, so "abc<U+202E>txt.exe" cannot show as "abcexe.txt".
      {"abc\xe2\x80\xaetxt.exe", 100, "abc\\xe2\\x80\\xaetxt.exe"},
      {"\xe2\x80\x8b|\xe2\x80\x8f|\xe2\x80\xaa|\xe2\x81\xa6|\xe2\x81\xa9", 100,
       "\\xe2\\x80\\x8b|\\xe2\\x80\\x8f|\\xe2\\x80\\xaa|\\xe2\\x81\\xa6|\\xe2\\x81\\xa9"},
      {"\xe2\x80\xa8\xe2\x80\xa9\xef\xbb\xbf", 100, "\\xe2\\x80\\xa8\\xe2\\x80\\xa9\\xef\\xbb\\xbf"},
      // Their neighbours are ordinary text: dashes U+2010, per mille U+2030, U+206A.
      {"\xe2\x80\x90 \xe2\x80\xb0 \xe2\x81\xaa", 100, "\xe2\x80\x90 \xe2\x80\xb0 \xe2\x81\xaa"},
      {"ab\xe2\x82\xac", 4, "ab...(5 bytes)"},                // cut inside a three-byte character
      {"ab\xe2\x82\xac", 5, "ab\xe2\x82\xac"},
      {"abcdef", 3, "abc...(6 bytes)"},
      {"abc", 0, "...(3 bytes)"},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vlk::log::untrusted(c.text, c.limit), c.expected) << c.text;
    // Escaped text stays as it is when it is escaped again where it is shown.
    EXPECT_EQ(vlk::log::untrusted(c.expected, c.expected.size()), c.expected) << c.text;
  }
}

TEST(LogText, PathStrEscapesControlBytes) {
  EXPECT_EQ(vlk::log::path_str("/home/user/Spiele/Straße/_.EXE"), "/home/user/Spiele/Straße/_.EXE");
  EXPECT_EQ(vlk::log::path_str("evil\n2026-01-01 FATAL.log"), "evil\\x0a2026-01-01 FATAL.log");
  EXPECT_EQ(vlk::log::path_str("a\x1b]0;x\x07"), "a\\x1b]0;x\\x07");
  EXPECT_EQ(vlk::log::path_str("saves/\xe2\x80\xaeLAV.EXE"), "saves/\\xe2\\x80\\xaeLAV.EXE");
}

TEST(LogText, Numbers) {
  vlk::log::internal::NumberBuffer buffer;
  EXPECT_EQ(vlk::log::internal::to_dec(0, buffer), "0");
  // The largest value gives the longest output, 20 decimal digits or 0x and 16 hex digits. The
  // buffer is reused, so each result is compared before the next call.
  EXPECT_EQ(vlk::log::internal::to_dec(UINT64_MAX, buffer), "18446744073709551615");
  EXPECT_EQ(vlk::log::internal::to_hex(0, buffer), "0x0");
  EXPECT_EQ(vlk::log::internal::to_hex(255, buffer), "0xff");
  EXPECT_EQ(vlk::log::internal::to_hex(UINT64_MAX, buffer), "0xffffffffffffffff");
}

TEST(LogText, ShortFunctionName) {
  using vlk::log::detail::short_function_name;
  // Return type and parameters go, but blanks and commas inside template arguments must not end
  // the name. Nor may every parenthesis: "(anonymous namespace)" and "operator()" belong to it. A
  // lambda is reported as the function around it.
  const std::pair<const char*, const char*> cases[] = {
      {"int main(int, char**)", "main"},
      {"void vlk::sim::Simulation::tick()", "vlk::sim::Simulation::tick"},
      {"std::vector<int> ns::Foo<std::pair<int, int> >::bar(int) const", "ns::Foo<std::pair<int, int> >::bar"},
      {"void {anonymous}::helper()", "{anonymous}::helper"},
      {"void (anonymous namespace)::helper(int)", "(anonymous namespace)::helper"},
      {"ns::Visitor::operator()(const X&) const", "ns::Visitor::operator()"},
      {"auto outer()::<lambda(int)>", "outer"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(short_function_name(in), out) << in;
}

TEST(LogText, RelativeSourcePath) {
  using vlk::log::detail::relative_source_path;
  EXPECT_EQ(relative_source_path("./src/a.cpp"), "src/a.cpp");
  EXPECT_EQ(relative_source_path("../../src/a.cpp"), "src/a.cpp");
  EXPECT_EQ(relative_source_path("..\\src\\a.cpp"), "src\\a.cpp");
  EXPECT_EQ(relative_source_path("/elsewhere/a.cpp"), "/elsewhere/a.cpp");
  EXPECT_EQ(relative_source_path("./"), "");
  const std::string own = std::source_location::current().file_name();
  // Whatever form the build passes for this file's path, the result must start at src; a path
  // outside the source tree, like /elsewhere/a.cpp, stays whole.
  EXPECT_EQ(relative_source_path(own), "src/core/tests/log_lines_test.cpp");
}

}  // namespace

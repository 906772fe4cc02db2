// The test kit's part run as an ordinary user: it runs without root's rights, and its checks come
// back into the running test with their kind, file, line and text.
#include <vlk/testing/as_user.hpp>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace kit = vlk::testing;

// The parts that `body` reports in this thread, kept from the test's own result.
std::vector<::testing::TestPartResult> parts_of(const std::function<void()>& body) {
  ::testing::TestPartResultArray parts;
  {
    // Failures reported here land in `parts` until the inner scope ends; the usual reporter is
    // back before the results are copied out.
    const ::testing::ScopedFakeTestPartResultReporter intercept(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &parts);
    body();
  }
  std::vector<::testing::TestPartResult> out;
  for (int i = 0; i < parts.size(); ++i) out.push_back(parts.GetTestPartResult(i));
  return out;
}

bool contains(const char* text, const std::string& part) { return std::string(text).find(part) != std::string::npos; }

TEST(AsOrdinaryUser, PartRunsWithoutRootsRights) {
  // Asked before the part runs, because inside it the effective user is no longer root.
  const bool root = kit::running_as_root();
  kit::as_ordinary_user([&] {
    EXPECT_NE(::geteuid(), 0u);
    EXPECT_NE(::getegid(), 0u);
    if (root) {
      EXPECT_EQ(::geteuid(), kit::kOrdinaryUser);
      EXPECT_EQ(::getgroups(0, nullptr), 0) << "no supplementary group is kept";
      // setuid(0) would still succeed if root remained as the real or saved user id, which the
      // geteuid() check above cannot show.
      EXPECT_NE(::setuid(0), 0) << "root's rights are given up for good";
    }
  });
}

TEST(AsOrdinaryUser, ChecksComeBackWithTheirKindFileAndLine) {
  const std::vector<::testing::TestPartResult> parts = parts_of([] {
    kit::as_ordinary_user([] {
      EXPECT_EQ(1, 1);
      // The message carries its own line number, so the loop below can compare it with the line
      // that the reported part claims.
      ADD_FAILURE() << "a failure in the part at " << __LINE__;
      // A fatal check returns from the lambda, so the failure after it must not appear. The
      // passing EXPECT_EQ reports nothing either, which leaves two parts.
      ASSERT_TRUE(false) << "a fatal one at " << __LINE__;
      ADD_FAILURE() << "never reached";
    });
  });
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].type(), ::testing::TestPartResult::kNonFatalFailure);
  EXPECT_EQ(parts[1].type(), ::testing::TestPartResult::kFatalFailure);
  for (const ::testing::TestPartResult& part : parts) {
    // A part may have no file name, and building a std::string from null is undefined, so this
    // check has to be fatal.
    ASSERT_NE(part.file_name(), nullptr);
    EXPECT_EQ(std::string(part.file_name()), __FILE__);
    EXPECT_TRUE(contains(part.message(), " at " + std::to_string(part.line_number()))) << part.message();
  }
  EXPECT_TRUE(contains(parts[0].message(), "a failure in the part")) << parts[0].message();
  EXPECT_TRUE(contains(parts[1].message(), "a fatal one")) << parts[1].message();
}

// Covers the ways a part can end other than by returning: an exception becomes one non-fatal
// failure with its what() text, a skip stays a skip, and a death by signal becomes a failure
// naming the signal.
TEST(AsOrdinaryUser, ThrowSkipAndDeathAreWhatTheTestSees) {
  const std::vector<::testing::TestPartResult> thrown =
      parts_of([] { kit::as_ordinary_user([] { throw std::runtime_error("thrown in the part"); }); });
  // Fatal, since the checks after it index the first element.
  ASSERT_EQ(thrown.size(), 1u);
  EXPECT_TRUE(thrown[0].nonfatally_failed());
  EXPECT_TRUE(contains(thrown[0].message(), "threw: thrown in the part")) << thrown[0].message();

  const std::vector<::testing::TestPartResult> skipped =
      parts_of([] { kit::as_ordinary_user([] { GTEST_SKIP() << "skipped in the part"; }); });
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_TRUE(skipped[0].skipped());
  EXPECT_TRUE(contains(skipped[0].message(), "skipped in the part")) << skipped[0].message();

  // Only a child can end by a signal without ending the test.
  if (!kit::running_as_root()) return;
  const std::vector<::testing::TestPartResult> died = parts_of([] { kit::as_ordinary_user([] { std::abort(); }); });
  ASSERT_EQ(died.size(), 1u);
  EXPECT_TRUE(died[0].failed());
  // abort() raises SIGABRT, which is signal 6 on Linux.
  EXPECT_TRUE(contains(died[0].message(), "ended by signal 6")) << died[0].message();
}

}  // namespace

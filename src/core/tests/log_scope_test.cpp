/*
 * Opens log scopes and compares two views of them: the structured entries from current_scopes()
 * and the text that all_scopes() collects from write_all_scopes(). Scopes close with their C++
 * block, so the tests use braces and recursion to control how many are open at each check. The
 * scope records belong to the process and outlive a single test, which is why several tests end by
 * checking that the calling thread has none left.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <vlk/core/log.hpp>

#include "log_internal.hpp"

namespace {

// RawOut takes a plain callback and a context pointer, so the lambda captures nothing and gets the
// string back through context. The pieces are appended in the order they arrive.
std::string all_scopes() {
  std::string text;
  vlk::log::internal::RawOut out{&text, [](void* context, std::string_view piece) {
                                   static_cast<std::string*>(context)->append(piece);
                                 }};
  vlk::log::internal::write_all_scopes(out);
  return text;
}

// The newline is dropped from each piece and a final newline adds no empty entry: "a\nb\n" gives
// {"a", "b"}.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Each level keeps its scope open while the next one runs, so at_bottom sees all of them. The
// outermost scope carries the highest number: open_nested(2, f) calls f under left=2, then left=1.
void open_nested(int remaining, const std::function<void()>& at_bottom) {
  if (remaining == 0) {
    at_bottom();
    return;
  }
  VLK_LOG_SCOPE("nested", "left={}", remaining);
  open_nested(remaining - 1, at_bottom);
}

TEST(LogScopes, NoThreadUsedScopes) {
  // Needs a process in which no scope was ever opened: run it in a fresh child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const bool ok = all_scopes() == "(no thread has used VLK_LOG_SCOPE)\n";
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(LogScopes, NestAndReportTheCallingThreadFirst) {
  VLK_LOG_SCOPE("GameSession::save", "folder={} ticks={}", "SAV01", 1234);
  {
    VLK_LOG_SCOPE("inner");
    const auto scopes = vlk::log::current_scopes();
    ASSERT_EQ(scopes.size(), 2u);
    EXPECT_EQ(scopes[0].name, "GameSession::save");
    EXPECT_EQ(scopes[0].values, "folder=SAV01 ticks=1234");
    EXPECT_EQ(scopes[0].file, "src/core/tests/log_scope_test.cpp");
    EXPECT_THAT(scopes[0].function, ::testing::EndsWith("LogScopes_NestAndReportTheCallingThreadFirst_Test::TestBody"));
    EXPECT_EQ(scopes[1].values, "");

    const auto lines = split_lines(all_scopes());
    // At least three, not exactly: other threads that have used scopes may be listed after this
    // one.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "thread t" + std::to_string(vlk::log::thread_id()) + " (crashing thread):");
    EXPECT_THAT(lines[1], ::testing::MatchesRegex(
                              "  #0 GameSession::save \\[folder=SAV01 ticks=1234\\]  in \\S+TestBody "
                              "\\(src/core/tests/log_scope_test.cpp:[0-9]+\\)"));
    EXPECT_THAT(lines[2], ::testing::MatchesRegex("  #1 inner  in \\S+ \\(src/core/tests/log_scope_test.cpp:[0-9]+\\)"));
  }
  EXPECT_EQ(vlk::log::current_scopes().size(), 1u);
}

TEST(LogScopes, DeepNestingIsCountedBeyond32) {
  std::string report;
  std::size_t depth_seen = 0;
  // Of 35 scopes, 32 are recorded: #0 has left=35 and #31 has left=35-31=4, which leaves 3 to be
  // counted only. With the header that makes 1+32+1=34 lines.
  open_nested(35, [&] {
    report = all_scopes();
    depth_seen = vlk::log::current_scopes().size();
  });
  EXPECT_EQ(depth_seen, 32u);
  const auto lines = split_lines(report);
  ASSERT_GE(lines.size(), 34u);
  EXPECT_THAT(lines[1], ::testing::StartsWith("  #0 nested [left=35]"));
  EXPECT_THAT(lines[32], ::testing::StartsWith("  #31 nested [left=4]"));
  EXPECT_EQ(lines[33], "  ... 3 deeper scopes not recorded");
  EXPECT_TRUE(vlk::log::current_scopes().empty());
}

TEST(LogScopes, LongValuesAreCutAndBadFormatsMarked) {
  const std::string long_text(300, 'v');
  {
    VLK_LOG_SCOPE("long", "{}", long_text);
    // 188 characters and the three dots make 191, the same length that the next block shows to fit
    // uncut.
    EXPECT_EQ(vlk::log::current_scopes().back().values, std::string(188, 'v') + "...");
  }
  {
    const std::string exactly(191, 'w');
    VLK_LOG_SCOPE("fits", "{}", exactly);
    EXPECT_EQ(vlk::log::current_scopes().back().values, exactly);
  }
  {
    // The entry is pushed by hand, so nothing pops it at the end of the block; without pop_scope()
    // it would stay open and fail the last check. Two placeholders with one argument make the
    // formatting fail at run time.
    auto& entry = *vlk::log::detail::push_scope("bad", std::source_location::current());
    const int one = 1;
    vlk::log::detail::set_scope_values(entry, "{} {}", fmt::make_format_args(one));
    EXPECT_EQ(vlk::log::current_scopes().back().values, "<scope format error>");
    vlk::log::detail::pop_scope();
  }
  EXPECT_TRUE(vlk::log::current_scopes().empty());
}

// The threads take turns through stage: 1 the worker's scope is open, 2 it may close, 3 it is
// closed, 4 the worker may end. The report is read at 1, at 3 and after the join.
TEST(LogScopes, OtherThreadsAreListedWhileAlive) {
  std::mutex mutex;
  std::condition_variable cv;
  int stage = 0;
  std::uint64_t worker_id = 0;
  std::thread worker([&] {
    // Written before the worker first takes the mutex, so the main thread can read it once it has
    // seen stage 1 under the same mutex.
    worker_id = vlk::log::thread_id();
    {
      VLK_LOG_SCOPE("worker.job", "n={}", 3);
      std::unique_lock lock(mutex);
      stage = 1;
      cv.notify_all();
      cv.wait(lock, [&] { return stage == 2; });
    }
    // The scope has closed at the brace above, so stage 3 is only announced once the worker has no
    // scope left.
    std::unique_lock lock(mutex);
    stage = 3;
    cv.notify_all();
    cv.wait(lock, [&] { return stage == 4; });
  });
  const std::string header = "thread t";
  std::unique_lock lock(mutex);
  cv.wait(lock, [&] { return stage == 1; });
  std::string report = all_scopes();
  EXPECT_THAT(report, ::testing::HasSubstr("thread t" + std::to_string(worker_id) + ":\n  #0 worker.job [n=3]"));
  stage = 2;
  cv.notify_all();
  cv.wait(lock, [&] { return stage == 3; });
  report = all_scopes();
  EXPECT_THAT(report, ::testing::HasSubstr("thread t" + std::to_string(worker_id) + ":\n  (no active scopes)\n"));
  stage = 4;
  cv.notify_all();
  // The worker needs the mutex to return from its wait; joining with the lock held would deadlock.
  lock.unlock();
  worker.join();
  EXPECT_THAT(all_scopes(), ::testing::Not(::testing::HasSubstr("t" + std::to_string(worker_id) + ":")));
}

}  // namespace

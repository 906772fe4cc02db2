#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <vlk/app/save_store/write_queue.hpp>

namespace vlk::app {
namespace {

// Writes run on one thread other than the caller's, one after another in the order given; their
// reports run only when the caller asks, in the same order; a write that throws is a failure with
// its text, and a report may give another write, which `finish` waits for too.
TEST(WriteQueue, WritesRunOffTheCallerInOrderAndReportWhenAsked) {
  WriteQueue queue;
  std::promise<void> gate;
  const std::shared_future<void> opened = gate.get_future().share();
  std::vector<std::string> written;  // by the writer thread only, read after `finish`
  std::vector<std::string> reported;
  std::vector<std::thread::id> threads;
  const auto work = [&](std::string name) {
    return [&, name] {
      if (name == "first") opened.wait();
      threads.push_back(std::this_thread::get_id());
      if (name == "throws") throw std::runtime_error("disk on fire");
      written.push_back(name);
      return WriteResult{true, {}};
    };
  };
  const auto report = [&](std::string name) {
    return [&, name](const WriteResult& result) { reported.push_back(name + (result.ok ? "" : ": " + result.error)); };
  };
  EXPECT_EQ(queue.submit(work("first"), report("first")), 1u);
  EXPECT_EQ(queue.submit(work("throws"), report("throws")), 2u);
  queue.submit(work("second"), [&](const WriteResult& result) {
    reported.push_back(result.ok ? "second" : "second failed");
    queue.submit(work("from a report"), report("from a report"));
  });
  EXPECT_EQ(queue.report_finished(), 0u);  // the first write waits at its gate
  EXPECT_EQ(queue.pending(), 3u);
  gate.set_value();
  queue.finish();
  EXPECT_EQ(queue.pending(), 0u);
  EXPECT_EQ(queue.reported(), 4u);
  EXPECT_EQ(written, (std::vector<std::string>{"first", "second", "from a report"}));
  EXPECT_EQ(reported, (std::vector<std::string>{"first", "throws: disk on fire", "second", "from a report"}));
  ASSERT_EQ(threads.size(), 4u);
  for (const std::thread::id id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

}  // namespace
}  // namespace vlk::app

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <system_error>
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

// A write given while the writer is busy takes the place of the waiting write of its target: only
// the newest state of a target is written, where the first waiting write of it stood, so a target
// given again and again never puts off the writes of others given in between; every report still
// runs (with the result of the write that took its place, just before that write's own, so the
// reports of a target keep the order given), and a running write is never taken over.
TEST(WriteQueue, NewerWriteTakesThePlaceOfTheWaitingOne) {
  WriteQueue queue;
  std::promise<void> gate;
  const std::shared_future<void> opened = gate.get_future().share();
  std::vector<std::string> written;  // by the writer thread only, read after `finish`
  std::vector<std::string> reported;
  std::promise<void> running;
  const auto write = [&](std::string target, std::string name) {
    WriteQueue::Write w;
    w.target = std::move(target);
    w.work = [&, name] {
      if (name == "held") {
        running.set_value();
        opened.wait();
      }
      written.push_back(name);
      return WriteResult{name != "quick 3", name == "quick 3" ? "disk full" : ""};
    };
    w.report = [&, name](const WriteResult& result) { reported.push_back(name + (result.ok ? "" : " failed")); };
    return queue.submit(std::move(w));
  };
  write("QUICK", "held");
  running.get_future().wait();  // a write that runs is never taken over
  write("QUICK", "quick 1");
  write("recording 1", "recording 1");
  write("SAV02", "slot 2");  // takes over nothing: SAV02 is new
  write("QUICK", "quick 2");  // takes over quick 1
  write("recording 1", "recording 2");  // takes over recording 1
  write("QUICK", "quick 3");  // takes over quick 2
  queue.submit([&] {
    written.push_back("untargeted");
    return WriteResult{true, {}};
  }, [&](const WriteResult&) { reported.push_back("untargeted"); });
  queue.submit([&] {
    written.push_back("untargeted again");  // never dropped: it has no target
    return WriteResult{true, {}};
  }, [&](const WriteResult&) { reported.push_back("untargeted again"); });
  EXPECT_EQ(queue.dropped(), 3u);
  EXPECT_EQ(queue.pending(), 9u);  // every report still waits
  EXPECT_TRUE(queue.writing("QUICK"));
  EXPECT_FALSE(queue.writing("SAV03"));
  gate.set_value();
  queue.finish();
  EXPECT_EQ(written,
            (std::vector<std::string>{"held", "quick 3", "recording 2", "slot 2", "untargeted", "untargeted again"}));
  EXPECT_EQ(reported, (std::vector<std::string>{"held", "quick 1 failed", "quick 2 failed", "quick 3 failed",
                                                "recording 1", "recording 2", "slot 2", "untargeted",
                                                "untargeted again"}));
  EXPECT_EQ(queue.reported(), 9u);
}

// Without a writer thread (its start fails) the write is done at once on the caller's thread with
// its result, reported as any other, and nothing waits for ever; the next write starts a thread
// again once that can be done.
TEST(WriteQueue, WriteIsDoneInPlaceWhenTheThreadCannotStart) {
  std::atomic<int> starts{0};
  std::atomic<bool> refuse{true};
  std::vector<std::thread::id> threads;
  std::vector<std::string> reported;
  {
    WriteQueue queue;
    queue.set_starter([&](std::function<void()> run) {
      ++starts;
      if (refuse) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      return std::thread(std::move(run));
    });
    const auto write = [&](std::string name, bool ok) {
      WriteQueue::Write w;
      w.target = "QUICK";
      w.work = [&, ok] {
        threads.push_back(std::this_thread::get_id());
        if (!ok) throw std::runtime_error("No space left on device");
        return WriteResult{true, {}};
      };
      w.report = [&, name](const WriteResult& result) { reported.push_back(name + (result.ok ? "" : ": " + result.error)); };
      queue.submit(std::move(w));
    };
    write("first", true);
    write("second", false);
    // Both are written before `submit` returns, and reported when the caller asks.
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads[0], std::this_thread::get_id());
    EXPECT_EQ(threads[1], std::this_thread::get_id());
    EXPECT_TRUE(reported.empty());
    EXPECT_FALSE(queue.writing("QUICK"));
    EXPECT_EQ(queue.report_finished(), 2u);
    EXPECT_EQ(reported, (std::vector<std::string>{"first", "second: No space left on device"}));
    refuse = false;
    write("third", true);
    queue.finish();
    ASSERT_EQ(threads.size(), 3u);
    EXPECT_NE(threads[2], std::this_thread::get_id());
    EXPECT_EQ(starts.load(), 3);
    write("fourth", true);  // left to the destructor, which waits for it
  }
  EXPECT_EQ(threads.size(), 4u);
}

// A wait for one target waits only for the writes of that target: a write of another target that
// is still running holds nobody, and a wait for the target being written waits for it and runs
// its report.
TEST(WriteQueue, FinishTargetWaitsOnlyForTheWritesOfItsTarget) {
  WriteQueue queue;
  std::promise<void> gate;
  const std::shared_future<void> opened = gate.get_future().share();
  std::atomic<bool> quick_written{false};
  WriteQueue::Write held;
  held.target = "QUICK";
  held.work = [&] {
    opened.wait();
    quick_written = true;
    return WriteResult{true, {}};
  };
  bool quick_reported = false;
  held.report = [&](const WriteResult&) { quick_reported = true; };
  queue.submit(std::move(held));
  queue.finish_target("AUTO01");  // returns although the quick save is held
  EXPECT_FALSE(quick_written);
  // Opened from another thread while the wait below waits for the quick save.
  std::thread opener([&] { gate.set_value(); });
  queue.finish_target("QUICK");
  opener.join();
  EXPECT_TRUE(quick_written);
  EXPECT_TRUE(quick_reported);
}

// Gives a write of SAV03 that runs until `gate` opens and notes its report in `reported`.
void submit_held(WriteQueue& queue, std::promise<void>& gate, bool& reported) {
  WriteQueue::Write held;
  held.target = "SAV03";
  held.work = [opened = gate.get_future().share()] {
    opened.wait();
    return WriteResult{true, {}};
  };
  held.report = [&reported](const WriteResult&) { reported = true; };
  queue.submit(std::move(held));
}

// A wait for a target with `waiting` calls it on the waiting thread while the write runs, and
// returns once the write is done and reported; the write lets go only once it has been called.
TEST(WriteQueue, FinishTargetCallsWaitingWhileTheWriteRuns) {
  WriteQueue queue;
  std::promise<void> gate;
  bool reported = false;
  submit_held(queue, gate, reported);
  int calls = 0;
  const std::thread::id waiter = std::this_thread::get_id();
  queue.finish_target(
      "SAV03",
      [&] {
        EXPECT_EQ(std::this_thread::get_id(), waiter);
        if (++calls == 2) gate.set_value();
        return true;
      },
      std::chrono::milliseconds(1));
  EXPECT_GE(calls, 2);
  EXPECT_TRUE(reported);
  EXPECT_EQ(queue.pending(), 0u);
}

// A `waiting` that says no ends the wait for a target at once, with the write still running; a
// later wait reports it.
TEST(WriteQueue, FinishTargetEndsWhenWaitingSaysNo) {
  WriteQueue queue;
  std::promise<void> gate;
  bool reported = false;
  submit_held(queue, gate, reported);
  int calls = 0;
  EXPECT_FALSE(queue.finish_target(
      "SAV03",
      [&] {
        ++calls;
        return false;
      },
      std::chrono::milliseconds(1)));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(reported);
  EXPECT_TRUE(queue.writing("SAV03"));
  gate.set_value();
  EXPECT_TRUE(queue.finish_target("SAV03"));
  EXPECT_TRUE(reported);
}

// A report that throws leaves no report of its write out: those after it run, with the write's
// result, and so do the reports of the writes after it; nothing stays pending.
TEST(WriteQueue, ReportThatThrowsLeavesTheOtherReportsRunning) {
  WriteQueue queue;
  std::promise<void> gate;
  const std::shared_future<void> opened = gate.get_future().share();
  std::vector<std::string> reported;
  WriteQueue::Write first;
  first.target = "QUICK";
  first.work = [&] {
    opened.wait();
    return WriteResult{true, {}};
  };
  first.report = [&](const WriteResult&) { reported.push_back("first"); };
  queue.submit(std::move(first));
  // Two writes of one target wait: the newer takes the place of the older, and both reports run
  // after the one write, the older one throwing.
  for (const char* name : {"throws", "taken over"}) {
    WriteQueue::Write write;
    write.target = "SAV03";
    write.work = [] { return WriteResult{false, "disk full"}; };
    write.report = [&, name = std::string(name)](const WriteResult& result) {
      if (name == "throws") throw std::runtime_error("the report failed");
      reported.push_back(name + ": " + result.error);
    };
    queue.submit(std::move(write));
  }
  queue.submit([] { return WriteResult{true, {}}; }, [&](const WriteResult&) { reported.push_back("after"); });
  gate.set_value();
  queue.finish();
  EXPECT_EQ(reported, (std::vector<std::string>{"first", "taken over: disk full", "after"}));
  EXPECT_EQ(queue.pending(), 0u);
  EXPECT_FALSE(queue.writing("SAV03"));
}

}  // namespace
}  // namespace vlk::app

#pragma once
// The writes of save slots and recordings, made on one writer thread so that the frame that saves
// only makes the bytes. A write is a piece of work that owns everything it touches (the encoded
// files and the paths), the one target it writes (a slot or a recording, by a key of its own) and
// a report that the main thread runs once the work has finished. Writes run one after another in
// the order given (never two at once, so never two writes of one target), and their reports come
// in the same order, each in a later call of `report_finished` or of a wait on the main thread; a
// report that throws is logged, and the reports after it still run.
//
// The queue has one rule for what is pending: a newer write of a target takes the place of the
// write of that target still waiting for its turn (the newer one writes the newer state), so at
// most one write of a target waits, and it waits where the first of them was given: writes of
// other targets given meanwhile keep their turn, and no target is put off for ever by another
// that is given again and again. The reports of the writes taken over run with the result of the
// write that took their place, just before its own report, so that every write asked for is
// still answered and the reports of one target keep the order the writes were given in; reports
// of different targets run in the order the writes are done.
// A running write is never taken over: a target is written at most twice for any number of
// writes given while one of it runs.
//
// Who waits: `finish` (and the destructor) wait for everything, for the end of the program;
// `finish_target` waits for the writes of one target. When no writer thread can be started (a task
// limit, no memory), the write is done at once on the caller's thread, with the same result and
// report; the queue never waits for a write that nobody writes. The writer thread runs only while
// there is something to write: once the queue is done and reported, no thread of it is left (so
// a process forked then has a whole queue of its own).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vlk::app {

struct WriteResult {
  bool ok = false;
  std::string error;  // the failure text; empty when ok
};

class WriteQueue {
 public:
  // Runs on the writer thread (or the caller's, see above); an exception it throws counts as a
  // failure with its text.
  using Work = std::function<WriteResult()>;
  // Runs on the main thread with the work's result.
  using Report = std::function<void(const WriteResult&)>;
  // Starts the writer thread; throws (std::system_error) when it cannot. A seam for tests.
  using Starter = std::function<std::thread(std::function<void()> run)>;

  struct Write {
    // What the work writes; empty for a write that is never taken over.
    std::string target;
    Work work;
    Report report;
  };

  WriteQueue();
  // Waits for every write given (their reports are not run).
  ~WriteQueue();
  WriteQueue(const WriteQueue&) = delete;
  WriteQueue& operator=(const WriteQueue&) = delete;

  // Queues the write behind the ones given before, or in the place of the waiting write of its
  // target; a writer thread starts when none runs. Returns the write's number, counting from 1.
  std::uint64_t submit(Write write);
  // A write of no target, never taken over.
  std::uint64_t submit(Work work, Report report);
  // Runs the reports of the writes that have finished, in order; returns how many writes they
  // were. A report may give new writes.
  std::size_t report_finished();
  // Waits until every write given so far has finished and runs their reports. With `waiting`, it
  // is called on the waiting thread about every `interval` while writes are still pending (the
  // program's end shows that it is saving, and keeps its window answering).
  void finish(const std::function<void()>& waiting = {},
              std::chrono::milliseconds interval = std::chrono::milliseconds(100));
  // Waits until no write of the target is pending, and runs the reports of the writes finished.
  // With `waiting`, it is called on the waiting thread about every `interval` while a write of the
  // target is still pending (a load that waits for its slot keeps the window answering); when it
  // returns false the wait ends there, with the writes still going on (the program is asked to
  // end). Returns whether no write of the target is pending.
  bool finish_target(std::string_view target, const std::function<bool()>& waiting = {},
                     std::chrono::milliseconds interval = std::chrono::milliseconds(100));
  // Waits until every write given so far has finished, or at most `limit` when given; their
  // reports wait for the main thread.
  void wait(std::optional<std::chrono::milliseconds> limit = std::nullopt);
  // Writes given whose reports have not run yet (a write taken over counts with the one that took it
  // over).
  std::size_t pending() const;
  // Whether a write of the target is given and not finished.
  bool writing(std::string_view target) const;
  // The highest number of a write whose report ran (0 before the first).
  std::uint64_t reported() const;
  // Writes given whose place a newer write of their target took before they ran, so far.
  std::uint64_t dropped() const;

  void set_starter(Starter starter);

 private:
  struct Entry {
    std::uint64_t number = 0;
    std::string target;
    Work work;
    // Its own report and those of the writes it took over, by their numbers.
    std::vector<std::pair<std::uint64_t, Report>> reports;
    WriteResult result;
    bool started = false;
    bool done = false;
  };

  void run();
  // Writes what waits, one after another, on the calling thread; `lock` is held on entry and exit.
  void drain(std::unique_lock<std::mutex>& lock);
  // The first write not done yet; null when there is none. Under the lock.
  Entry* next_to_write();
  // Puts the write in the place of the waiting write of its target, if there is one. Under the
  // lock.
  bool take_place_of_waiting(Write& write, std::uint64_t number);
  // Whether a write of the target is not finished. Under the lock.
  bool undone(std::string_view target) const;
  // Joins a writer thread that has run out of work. Main thread only.
  void join_idle_writer();

  mutable std::mutex mutex_;
  mutable std::condition_variable done_;  // a write finished
  // Given and not reported, in order; the writer works on the first that is not done. A list, so
  // that references to entries stay valid while the main thread adds and removes others.
  std::list<Entry> entries_;
  std::uint64_t given_ = 0;
  std::uint64_t reported_ = 0;
  std::uint64_t dropped_ = 0;
  bool writing_ = false;  // a writer thread runs and has not run out of work yet
  std::thread worker_;
  Starter starter_;
};

}  // namespace vlk::app

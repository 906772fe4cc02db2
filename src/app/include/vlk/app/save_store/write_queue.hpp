#pragma once
// The writes of save slots and replays, made on one writer thread so that the frame that saves
// only makes the bytes. A write is a piece of work that owns everything it touches (the encoded
// files and the paths) and a report that the main thread runs once the work has finished: writes
// run one after another in the order given (never two at once, so never two writes of one slot),
// and their reports come in the same order, each in a later call of `report_finished` or
// `finish` on the main thread. Whoever reads a slot or the replays first calls `finish`, and the
// queue's end waits for every write given, so nothing is lost when the program ends. The writer
// thread runs only while there is something to write: once the queue is done and reported, no
// thread of it is left (so a process forked then has a whole queue of its own).
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vlk::app {

struct WriteResult {
  bool ok = false;
  std::string error;  // the failure text; empty when ok
};

class WriteQueue {
 public:
  // Runs on the writer thread; an exception it throws counts as a failure with its text.
  using Work = std::function<WriteResult()>;
  // Runs on the main thread with the work's result.
  using Report = std::function<void(const WriteResult&)>;

  WriteQueue() = default;
  // Waits for every write given (their reports are not run).
  ~WriteQueue();
  WriteQueue(const WriteQueue&) = delete;
  WriteQueue& operator=(const WriteQueue&) = delete;

  // Queues the write behind the ones given before; a writer thread starts when none runs.
  // Returns the write's number, counting from 1.
  std::uint64_t submit(Work work, Report report);
  // Runs the reports of the writes that have finished, in order; returns how many ran. A report
  // may give new writes.
  std::size_t report_finished();
  // Waits until every write given so far has finished and runs their reports.
  void finish();
  // Waits until every write given so far has finished; their reports wait for the main thread.
  void wait() const;
  // Writes given whose reports have not run yet.
  std::size_t pending() const;
  // The number of the last write whose report ran (0 before the first).
  std::uint64_t reported() const;

 private:
  struct Entry {
    std::uint64_t number = 0;
    Work work;
    Report report;
    WriteResult result;
    bool done = false;
  };

  void run();
  // The first write not done yet; null when there is none. Under the lock.
  Entry* next_to_write();
  // Joins a writer thread that has run out of work. Main thread only.
  void join_idle_writer();

  mutable std::mutex mutex_;
  mutable std::condition_variable done_;  // a write finished
  // Given and not reported, in order; the writer works on the first that is not done.
  std::deque<Entry> entries_;
  std::uint64_t given_ = 0;
  std::uint64_t reported_ = 0;
  bool writing_ = false;  // a writer thread runs and has not run out of work yet
  std::thread worker_;
};

}  // namespace vlk::app

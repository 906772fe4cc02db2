#pragma once
// The writes of save slots and replays, made on one writer thread so that the frame that saves
// only makes the bytes. A write is a piece of work that owns everything it touches (the encoded
// files and the paths), the targets it writes (the slot and replay folders) and a report that the
// main thread runs once the work has finished. Writes run one after another in the order given
// (never two at once, so never two writes of one target), and their reports come in the same
// order, each in a later call of `report_finished` or of a wait on the main thread.
//
// The queue is the one place that knows what is pending:
// - a write waiting for its turn whose every target a newer write also writes is dropped: the
//   newer one writes the newer state, and the dropped write's report runs with the result of the
//   write that took over its first target, so that every save asked for is still answered. A
//   running write may ask whether a newer write takes one of its other targets over
//   (`Superseded`) and leave that target alone;
// - a reader waits only for the writes of what it reads (`finish_target`, `finish_below`); the
//   end of the program waits for everything (`finish`, the destructor).
// When no writer thread can be started (a task limit, no memory), the write is done at once on
// the caller's thread, as it was before the writer existed, with the same result and report; the
// queue never waits for a write that nobody writes. The writer thread runs only while there is
// something to write: once the queue is done and reported, no thread of it is left (so a process
// forked then has a whole queue of its own).
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <mutex>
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
  // Whether a write given later writes the target too; a running write may then leave it.
  using Superseded = std::function<bool(std::string_view target)>;
  // Runs on the writer thread (or the caller's, see above); an exception it throws counts as a
  // failure with its text.
  using Work = std::function<WriteResult(const Superseded& superseded)>;
  // Runs on the main thread with the work's result.
  using Report = std::function<void(const WriteResult&)>;
  // Starts the writer thread; throws (std::system_error) when it cannot. A seam for tests.
  using Starter = std::function<std::thread(std::function<void()> run)>;

  struct Write {
    // What the work writes, as `target_key` gives them; the report tells of the first.
    std::vector<std::string> targets;
    Work work;
    Report report;
  };

  WriteQueue();
  // Waits for every write given (their reports are not run).
  ~WriteQueue();
  WriteQueue(const WriteQueue&) = delete;
  WriteQueue& operator=(const WriteQueue&) = delete;

  // The key of a target folder: its path, lexically normal.
  static std::string target_key(const std::filesystem::path& folder);

  // Queues the write behind the ones given before, dropping the waiting writes it takes over; a
  // writer thread starts when none runs. Returns the write's number, counting from 1.
  std::uint64_t submit(Write write);
  // A write of no target, never taken over.
  std::uint64_t submit(std::function<WriteResult()> work, Report report);
  // Runs the reports of the writes that have finished, in order; returns how many writes they
  // were. A report may give new writes.
  std::size_t report_finished();
  // Waits until every write given so far has finished and runs their reports.
  void finish();
  // Waits until no write of the target is pending, and runs the reports of the writes finished.
  void finish_target(const std::filesystem::path& folder);
  // The same for every target in or below the folder.
  void finish_below(const std::filesystem::path& folder);
  // As these two without running reports: for reads in drawing code, which must see the disk as
  // the writes leave it but must not act on their outcome.
  void wait_target(const std::filesystem::path& folder);
  void wait_below(const std::filesystem::path& folder);
  // Waits until every write given so far has finished; their reports wait for the main thread.
  void wait();
  // Writes given whose reports have not run yet (a dropped write counts with the one that took it
  // over).
  std::size_t pending() const;
  // Whether a write of the target is given and not finished.
  bool writing(const std::filesystem::path& folder) const;
  // The number of the last write whose report ran (0 before the first).
  std::uint64_t reported() const;
  // Writes given that were dropped for a newer write of their targets, so far.
  std::uint64_t dropped() const;

  void set_starter(Starter starter);

 private:
  struct Entry {
    std::uint64_t number = 0;
    std::vector<std::string> targets;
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
  // Whether a write given after `entry` writes the target. Under the lock.
  bool later_writes(const Entry& entry, std::string_view target) const;
  // Drops the waiting writes whose every target a later write writes. Under the lock.
  void drop_taken_over();
  // Whether a target is one that a read takes.
  using Reads = std::function<bool(const std::string& target)>;
  static Reads target_is(const std::filesystem::path& folder);
  static Reads target_below(const std::filesystem::path& folder);
  // Whether a write not finished has a target that `reads` takes. Under the lock.
  bool undone_if(const Reads& reads) const;
  // Waits until no such write is left (writing it here when no thread does).
  void wait_if(const Reads& reads);
  // The same, then runs the reports of the writes finished.
  void finish_if(const Reads& reads);
  // Joins a writer thread that has run out of work. Main thread only.
  void join_idle_writer();

  mutable std::mutex mutex_;
  mutable std::condition_variable done_;  // a write finished
  // Given and not reported, in order; the writer works on the first that is not done. A list, so
  // that a write taken over can go from the middle while the writer holds the one it writes.
  std::list<Entry> entries_;
  std::uint64_t given_ = 0;
  std::uint64_t reported_ = 0;
  std::uint64_t dropped_ = 0;
  bool writing_ = false;  // a writer thread runs and has not run out of work yet
  std::thread worker_;
  Starter starter_;
};

}  // namespace vlk::app

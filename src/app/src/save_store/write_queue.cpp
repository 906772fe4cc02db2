// The writer thread of save slots and recordings and the main thread's side of it.
#include <vlk/app/save_store/write_queue.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <utility>

#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>

namespace vlk::app {

namespace {

// The writer thread's nice value: below the main thread's, never so low that a busy machine
// starves the writes that the end of the program waits for.
constexpr int kWriterNice = 10;

}  // namespace

WriteQueue::WriteQueue() : starter_([](std::function<void()> run) { return std::thread(std::move(run)); }) {}

WriteQueue::~WriteQueue() {
  wait();
  join_idle_writer();
}

void WriteQueue::set_starter(Starter starter) {
  const std::lock_guard lock(mutex_);
  starter_ = std::move(starter);
}

std::uint64_t WriteQueue::submit(Work work, Report report) {
  Write write;
  write.work = std::move(work);
  write.report = std::move(report);
  return submit(std::move(write));
}

std::uint64_t WriteQueue::submit(Write write) {
  std::unique_lock lock(mutex_);
  const std::uint64_t number = ++given_;
  if (take_place_of_waiting(write, number)) return number;
  Entry entry;
  entry.number = number;
  entry.target = std::move(write.target);
  entry.work = std::move(write.work);
  entry.reports.emplace_back(number, std::move(write.report));
  entries_.push_back(std::move(entry));
  if (writing_) return number;
  // The thread that ran out of work before has left its loop (it gave up `writing_` under the
  // lock on its way out): joining it takes no time.
  if (worker_.joinable()) worker_.join();
  try {
    worker_ = starter_([this] { run(); });
    // The new thread waits for the lock, so it cannot run out of work before this is set.
    writing_ = true;
  } catch (const std::exception& e) {
    // No thread (a task limit, no memory): the write is done here and now, as it was before the
    // writer existed, and reported like any other.
    VLK_LOG_WARN("app", "the writer thread cannot start ({}): the save is written at once", e.what());
    drain(lock);
  }
  return number;
}

bool WriteQueue::take_place_of_waiting(Write& write, std::uint64_t number) {
  if (write.target.empty()) return false;
  // At most one write of a target waits: each newer one took the place of the one before.
  const auto waiting = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return !e.started && !e.done && e.target == write.target;
  });
  if (waiting == entries_.end()) return false;
  // The newer write is done where the waiting one stood, so that writes of other targets given
  // after that one still wait behind it and none of them is put off again and again. Its report
  // follows those of the writes it took over.
  VLK_LOG_DEBUG("app", "write {} of {} takes the place of the waiting write {}", number,
                log::untrusted(write.target, 512), waiting->number);
  waiting->number = number;
  waiting->work = std::move(write.work);
  waiting->reports.emplace_back(number, std::move(write.report));
  ++dropped_;
  return true;
}

WriteQueue::Entry* WriteQueue::next_to_write() {
  // Writes finish in order, so the finished ones are the front of the queue and the next one to
  // write follows them. References to entries of a list stay valid while the main thread adds at
  // the back and removes finished ones at the front and waiting ones in the middle.
  for (Entry& entry : entries_) {
    if (!entry.done) return &entry;
  }
  return nullptr;
}

void WriteQueue::join_idle_writer() {
  bool idle = false;
  {
    const std::lock_guard lock(mutex_);
    idle = !writing_;
  }
  if (idle && worker_.joinable()) worker_.join();
}

void WriteQueue::drain(std::unique_lock<std::mutex>& lock) {
  Entry* next = next_to_write();
  while (next != nullptr) {
    next->started = true;
    Work work = std::move(next->work);
    lock.unlock();
    WriteResult result;
    try {
      result = work ? work() : WriteResult{false, "nothing to write"};
    } catch (const std::exception& e) {
      result = WriteResult{false, e.what()};
    } catch (...) {
      result = WriteResult{false, "unknown error"};
    }
    work = nullptr;
    lock.lock();
    next->result = std::move(result);
    next->done = true;
    next = next_to_write();
    // The thread is given up in the same step as its last write is seen done, so that whoever
    // saw it done and joins the thread finds it on its way out, never waiting for more work.
    if (next == nullptr) writing_ = false;
    done_.notify_all();
  }
}

void WriteQueue::run() {
  // The writer gives way to the frames: on a busy core the main thread goes first (Linux keeps
  // a nice value per thread). Failing that, it writes at the normal priority.
  if (::setpriority(PRIO_PROCESS, static_cast<id_t>(log::thread_id()), kWriterNice) != 0) {
    VLK_LOG_DEBUG("app", "the writer thread keeps its priority: {}", files::system_reason(errno));
  }
  std::unique_lock lock(mutex_);
  drain(lock);
  writing_ = false;
}

std::size_t WriteQueue::report_finished() {
  std::size_t count = 0;
  while (true) {
    std::vector<std::pair<std::uint64_t, Report>> reports;
    WriteResult result;
    {
      const std::lock_guard lock(mutex_);
      if (entries_.empty() || !entries_.front().done) break;
      Entry& front = entries_.front();
      reports = std::move(front.reports);
      result = std::move(front.result);
      for (const auto& report : reports) reported_ = std::max(reported_, report.first);
      entries_.pop_front();
    }
    count += reports.size();
    // Every report runs, whatever one before it throws: each answers a write of its own, and a
    // report left out would leave its slot in flight for ever.
    for (const auto& report : reports) {
      if (!report.second) continue;
      try {
        report.second(result);
      } catch (const std::exception& e) {
        VLK_LOG_ERROR("app", "the report of write {} failed: {}", report.first, e.what());
      } catch (...) {
        VLK_LOG_ERROR("app", "the report of write {} failed", report.first);
      }
    }
  }
  join_idle_writer();
  return count;
}

void WriteQueue::wait(std::optional<std::chrono::milliseconds> limit) {
  std::unique_lock lock(mutex_);
  // Only the main thread removes entries, and it is the one waiting here.
  if (entries_.empty() || entries_.back().done) return;
  if (writing_) {
    VLK_LOG_DEBUG("app", "waiting for {} write(s) of saves and replays", entries_.size());
    const auto over = [this] { return entries_.back().done || !writing_; };
    if (limit) {
      if (!done_.wait_for(lock, *limit, over)) return;
    } else {
      done_.wait(lock, over);
    }
  }
  // A write that no thread writes is written here rather than waited for.
  if (!entries_.back().done) drain(lock);
}

bool WriteQueue::undone(std::string_view target) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return !e.done && e.target == target; });
}

bool WriteQueue::finish_target(std::string_view target, const std::function<bool()>& waiting,
                               std::chrono::milliseconds interval) {
  while (true) {
    bool undone_now = false;
    {
      std::unique_lock lock(mutex_);
      if (!undone(target)) break;
      VLK_LOG_DEBUG("app", "waiting for the writes of {}", log::untrusted(target, 512));
      const auto over = [&] { return !undone(target) || !writing_; };
      if (waiting) {
        (void)done_.wait_for(lock, interval, over);
      } else {
        done_.wait(lock, over);
      }
      // A write that no thread writes is written here rather than waited for.
      if (undone(target) && !writing_) drain(lock);
      undone_now = undone(target);
    }
    // A report may give another write of the target; that one is waited for too.
    (void)report_finished();
    if (waiting && undone_now && !waiting()) return false;
  }
  (void)report_finished();
  return true;
}

void WriteQueue::finish(const std::function<void()>& waiting, std::chrono::milliseconds interval) {
  // A report may hand over another write; that one is waited for too.
  while (pending() > 0) {
    if (waiting) {
      wait(interval);
    } else {
      wait();
    }
    (void)report_finished();
    if (waiting && pending() > 0) waiting();
  }
}

std::size_t WriteQueue::pending() const {
  const std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const Entry& e : entries_) count += e.reports.size();
  return count;
}

bool WriteQueue::writing(std::string_view target) const {
  const std::lock_guard lock(mutex_);
  return undone(target);
}

std::uint64_t WriteQueue::reported() const {
  const std::lock_guard lock(mutex_);
  return reported_;
}

std::uint64_t WriteQueue::dropped() const {
  const std::lock_guard lock(mutex_);
  return dropped_;
}

}  // namespace vlk::app

// The writer thread of save slots and replays and the main thread's side of it.
#include <vlk/app/save_store/write_queue.hpp>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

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

WriteQueue::~WriteQueue() {
  wait();
  join_idle_writer();
}

std::uint64_t WriteQueue::submit(Work work, Report report) {
  const std::lock_guard lock(mutex_);
  const std::uint64_t number = ++given_;
  Entry entry;
  entry.number = number;
  entry.work = std::move(work);
  entry.report = std::move(report);
  entries_.push_back(std::move(entry));
  if (!writing_) {
    // The thread that ran out of work before has left its loop (or is about to): joining it
    // takes no time.
    if (worker_.joinable()) worker_.join();
    writing_ = true;
    worker_ = std::thread([this] { run(); });
  }
  return number;
}

void WriteQueue::join_idle_writer() {
  bool idle = false;
  {
    const std::lock_guard lock(mutex_);
    idle = !writing_;
  }
  if (idle && worker_.joinable()) worker_.join();
}

WriteQueue::Entry* WriteQueue::next_to_write() {
  // Writes finish in order, so the finished ones are the front of the queue and the next one to
  // write follows them. References to entries of a deque stay valid while the main thread adds at
  // the back and removes finished ones at the front.
  for (Entry& entry : entries_) {
    if (!entry.done) return &entry;
  }
  return nullptr;
}

void WriteQueue::run() {
  // The writer gives way to the frames: on a busy core the main thread goes first (Linux keeps
  // a nice value per thread). Failing that, it writes at the normal priority.
  if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), kWriterNice) != 0) {
    VLK_LOG_DEBUG("app", "the writer thread keeps its priority: {}", files::system_reason(errno));
  }
  std::unique_lock lock(mutex_);
  Entry* next = next_to_write();
  while (next != nullptr) {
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
  writing_ = false;
}

std::size_t WriteQueue::report_finished() {
  std::size_t count = 0;
  while (true) {
    Entry entry;
    {
      const std::lock_guard lock(mutex_);
      if (entries_.empty() || !entries_.front().done) break;
      entry = std::move(entries_.front());
      entries_.pop_front();
      reported_ = entry.number;
    }
    ++count;
    if (entry.report) entry.report(entry.result);
  }
  join_idle_writer();
  return count;
}

void WriteQueue::wait() const {
  std::unique_lock lock(mutex_);
  // Only the main thread removes entries, and it is the one waiting here.
  if (entries_.empty() || entries_.back().done) return;
  VLK_LOG_DEBUG("app", "waiting for {} write(s) of saves and replays", entries_.size());
  done_.wait(lock, [this] { return entries_.back().done; });
}

void WriteQueue::finish() {
  // A report may hand over another write; that one is waited for too.
  while (pending() > 0) {
    wait();
    (void)report_finished();
  }
}

std::size_t WriteQueue::pending() const {
  const std::lock_guard lock(mutex_);
  return entries_.size();
}

std::uint64_t WriteQueue::reported() const {
  const std::lock_guard lock(mutex_);
  return reported_;
}

}  // namespace vlk::app

// The writer thread of save slots and replays and the main thread's side of it.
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

namespace fs = std::filesystem;

// The writer thread's nice value: below the main thread's, never so low that a busy machine
// starves the writes that the end of the program waits for.
constexpr int kWriterNice = 10;

bool has_target(const std::vector<std::string>& targets, std::string_view target) {
  return std::find(targets.begin(), targets.end(), target) != targets.end();
}

}  // namespace

WriteQueue::WriteQueue() : starter_([](std::function<void()> run) { return std::thread(std::move(run)); }) {}

WriteQueue::~WriteQueue() {
  wait();
  join_idle_writer();
}

std::string WriteQueue::target_key(const fs::path& folder) {
  fs::path key = folder.lexically_normal();
  // "saves/QUICK/" and "saves/QUICK" are one target.
  if (!key.has_filename() && key.has_parent_path()) key = key.parent_path();
  return key.string();
}

void WriteQueue::set_starter(Starter starter) {
  const std::lock_guard lock(mutex_);
  starter_ = std::move(starter);
}

std::uint64_t WriteQueue::submit(std::function<WriteResult()> work, Report report) {
  Write write;
  if (work) write.work = [work = std::move(work)](const Superseded&) { return work(); };
  write.report = std::move(report);
  return submit(std::move(write));
}

std::uint64_t WriteQueue::submit(Write write) {
  std::unique_lock lock(mutex_);
  Entry entry;
  entry.number = given_ + 1;
  entry.targets = std::move(write.targets);
  entry.work = std::move(write.work);
  entry.reports.emplace_back(entry.number, std::move(write.report));
  entries_.push_back(std::move(entry));
  const std::uint64_t number = ++given_;
  drop_taken_over();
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

bool WriteQueue::later_writes(const Entry& entry, std::string_view target) const {
  bool after = false;
  for (const Entry& e : entries_) {
    if (after && has_target(e.targets, target)) return true;
    if (&e == &entry) after = true;
  }
  return false;
}

void WriteQueue::drop_taken_over() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    Entry& e = *it;
    const bool covered = !e.started && !e.done && !e.targets.empty() &&
                         std::all_of(e.targets.begin(), e.targets.end(),
                                     [&](const std::string& target) { return later_writes(e, target); });
    if (!covered) {
      ++it;
      continue;
    }
    // The reports go to the first later write of the first target, which tells of it.
    auto heir = std::next(it);
    while (!has_target(heir->targets, e.targets.front())) ++heir;
    for (auto& report : e.reports) heir->reports.push_back(std::move(report));
    std::stable_sort(heir->reports.begin(), heir->reports.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    VLK_LOG_DEBUG("app", "write {} of {} is left to the newer write {}", e.number, log::path_str(e.targets.front()),
                  heir->number);
    ++dropped_;
    it = entries_.erase(it);
  }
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
    const Entry* current = next;
    lock.unlock();
    const Superseded superseded = [this, current](std::string_view target) {
      const std::lock_guard guard(mutex_);
      return later_writes(*current, target);
    };
    WriteResult result;
    try {
      result = work ? work(superseded) : WriteResult{false, "nothing to write"};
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
    for (const auto& report : reports) {
      if (report.second) report.second(result);
    }
  }
  join_idle_writer();
  return count;
}

void WriteQueue::wait() {
  std::unique_lock lock(mutex_);
  // Only the main thread removes entries, and it is the one waiting here.
  if (entries_.empty() || entries_.back().done) return;
  if (writing_) {
    VLK_LOG_DEBUG("app", "waiting for {} write(s) of saves and replays", entries_.size());
    done_.wait(lock, [this] { return entries_.back().done || !writing_; });
  }
  // A write that no thread writes is written here rather than waited for.
  if (!entries_.back().done) drain(lock);
}

bool WriteQueue::undone_if(const Reads& reads) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return !e.done && std::any_of(e.targets.begin(), e.targets.end(), reads);
  });
}

void WriteQueue::wait_if(const Reads& reads) {
  std::unique_lock lock(mutex_);
  if (!undone_if(reads)) return;
  VLK_LOG_DEBUG("app", "waiting for the writes of what is read");
  done_.wait(lock, [&] { return !undone_if(reads) || !writing_; });
  // A write that no thread writes is written here rather than waited for.
  if (undone_if(reads)) drain(lock);
}

void WriteQueue::finish_if(const Reads& reads) {
  while (true) {
    wait_if(reads);
    (void)report_finished();
    // A report may give another write of what is read; that one is waited for too.
    const std::lock_guard lock(mutex_);
    if (!undone_if(reads)) return;
  }
}

WriteQueue::Reads WriteQueue::target_is(const fs::path& folder) {
  return [key = target_key(folder)](const std::string& target) { return target == key; };
}

WriteQueue::Reads WriteQueue::target_below(const fs::path& folder) {
  return [root = fs::path(target_key(folder))](const std::string& target) {
    const fs::path path(target);
    auto a = root.begin();
    auto b = path.begin();
    for (; a != root.end() && b != path.end() && *a == *b; ++a, ++b) {
    }
    return a == root.end();
  };
}

void WriteQueue::finish_target(const fs::path& folder) { finish_if(target_is(folder)); }
void WriteQueue::finish_below(const fs::path& folder) { finish_if(target_below(folder)); }
void WriteQueue::wait_target(const fs::path& folder) { wait_if(target_is(folder)); }
void WriteQueue::wait_below(const fs::path& folder) { wait_if(target_below(folder)); }

void WriteQueue::finish() {
  // A report may hand over another write; that one is waited for too.
  while (pending() > 0) {
    wait();
    (void)report_finished();
  }
}

std::size_t WriteQueue::pending() const {
  const std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const Entry& e : entries_) count += e.reports.size();
  return count;
}

bool WriteQueue::writing(const fs::path& folder) const {
  const std::string key = target_key(folder);
  const std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return !e.done && has_target(e.targets, key); });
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

/*
 * Keeps a stack of open log scopes for each thread and prints the stacks of all registered threads
 * on request, without allocating in the printing code here. A thread's first push_scope builds its
 * stack and claims a slot in a shared table, and the stack gives the slot back when the thread
 * ends. Only the owning thread pushes, fills values and pops, while write_all_scopes may read from
 * another thread, so the depth is atomic and is stored after the entry it covers. Pushes and pops
 * must pair up on the same thread.
 */
#include <atomic>
#include <cstring>

#include <vlk/core/log.hpp>

#include "log_internal.hpp"

namespace vlk::log {
namespace detail {
namespace {

constexpr std::size_t kMaxScopes = 32;
constexpr std::size_t kMaxThreads = 256;
// Limits on how far a reader follows a stored pointer: a name of 200 characters is printed as its
// first 128.
constexpr std::size_t kNameChars = 128;
constexpr std::size_t kPathChars = 1024;
constexpr std::size_t kValueChars = sizeof(ScopeEntry::values);

// The depth counts open scopes, including those past kMaxScopes, so it can exceed the array; a
// reader must clamp it before it indexes the entries.
struct ThreadScopes {
  std::atomic<std::uint32_t> depth{0};
  std::uint64_t thread = 0;
  ScopeEntry entries[kMaxScopes];
};

std::atomic<ThreadScopes*> g_threads[kMaxThreads];

thread_local ThreadScopes* t_stack = nullptr;
thread_local bool t_destroyed = false;

// Registers the stack for the thread's lifetime. The thread id is set before the slot is claimed,
// so a reader that finds the stack finds its id too. When all 256 slots are taken, the thread
// still records its scopes, but dumps made by other threads leave it out.
struct ThreadScopesOwner {
  ThreadScopes stack{};

  ThreadScopesOwner() {
    stack.thread = internal::os_thread_id();
    for (auto& slot : g_threads) {
      ThreadScopes* expected = nullptr;
      if (slot.compare_exchange_strong(expected, &stack)) break;
    }
  }
  ~ThreadScopesOwner() {
    for (auto& slot : g_threads) {
      ThreadScopes* expected = &stack;
      if (slot.compare_exchange_strong(expected, nullptr)) break;
    }
    t_stack = nullptr;
    // Later thread-exit code may still open a scope; this flag keeps push_scope from using the
    // destroyed owner again.
    t_destroyed = true;
  }
};

// Output iterator that stores while there is room and remembers whether anything was dropped.
class TruncatingIterator {
 public:
  using iterator_category = std::output_iterator_tag;
  using value_type = void;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = void;

  // The flag is a pointer because the formatter passes the iterator around by value: all copies
  // must report to the same place. The assignment advances the position, so both increments do
  // nothing.
  TruncatingIterator(char* cur, char* last, bool* truncated) : cur_(cur), last_(last), truncated_(truncated) {}
  TruncatingIterator& operator=(char c) {
    if (cur_ < last_) {
      *cur_++ = c;
    } else {
      *truncated_ = true;
    }
    return *this;
  }
  TruncatingIterator& operator*() { return *this; }
  TruncatingIterator& operator++() { return *this; }
  TruncatingIterator& operator++(int) { return *this; }
  char* position() const { return cur_; }

 private:
  char* cur_;
  char* last_;
  bool* truncated_;
};

std::size_t bounded_length(const char* text, std::size_t max) { return text == nullptr ? 0 : strnlen(text, max); }
std::string_view bounded(const char* text, std::size_t max) {
  return text == nullptr ? std::string_view{} : std::string_view(text, bounded_length(text, max));
}

// The number buffer is shared by the to_dec calls, so each result is written out before the next
// call.
void write_stack(const internal::RawOut& out, const ThreadScopes& stack, bool crashing) {
  internal::NumberBuffer number;
  const std::uint32_t depth = stack.depth.load(std::memory_order_acquire);
  out("thread t");
  out(internal::to_dec(stack.thread, number));
  if (crashing) out(" (crashing thread)");
  out(":\n");
  if (depth == 0) {
    out("  (no active scopes)\n");
    return;
  }
  const std::uint32_t shown = depth < kMaxScopes ? depth : static_cast<std::uint32_t>(kMaxScopes);
  for (std::uint32_t i = 0; i < shown; ++i) {
    const ScopeEntry& e = stack.entries[i];
    out("  #");
    out(internal::to_dec(i, number));
    out(" ");
    out(bounded(e.name, kNameChars));
    const std::string_view values = bounded(e.values, kValueChars);
    if (!values.empty()) {
      out(" [");
      out(values);
      out("]");
    }
    out("  in ");
    out(short_function_name(bounded(e.function, kPathChars)));
    out(" (");
    out(relative_source_path(bounded(e.file, kPathChars)));
    out(":");
    out(internal::to_dec(e.line, number));
    out(")\n");
  }
  // At depth 40, the loop above prints entries 0 to 31 and this line reports 8 deeper scopes.
  if (depth > kMaxScopes) {
    out("  ... ");
    out(internal::to_dec(depth - kMaxScopes, number));
    out(" deeper scopes not recorded\n");
  }
}

}  // namespace

// Returns null when the scope is not recorded, either past the limit or after the thread's stack
// is gone. The name is kept as a pointer, so it must outlive the scope.
ScopeEntry* push_scope(const char* name, const std::source_location& where) noexcept {
  if (t_stack == nullptr) {
    if (t_destroyed) return nullptr;
    thread_local ThreadScopesOwner owner;
    t_stack = &owner.stack;
  }
  ThreadScopes& stack = *t_stack;
  const std::uint32_t depth = stack.depth.load(std::memory_order_relaxed);
  ScopeEntry* result = nullptr;
  if (depth < kMaxScopes) {
    ScopeEntry& e = stack.entries[depth];
    e.name = name;
    e.function = where.function_name() != nullptr ? where.function_name() : "";
    e.file = where.file_name() != nullptr ? where.file_name() : "";
    e.line = where.line();
    e.values[0] = '\0';
    result = &e;
  }
  // Raised even when no entry was free, so that the matching pop_scope takes back this level and
  // not a recorded one. The release order lets a reader that sees the new depth see the entry's
  // fields.
  stack.depth.store(depth + 1, std::memory_order_release);
  return result;
}

void set_scope_values(ScopeEntry& entry, std::string_view format, fmt::format_args args) noexcept {
  try {
    bool truncated = false;
    char* const begin = entry.values;
    auto end = fmt::vformat_to(TruncatingIterator(begin, begin + kValueChars - 1, &truncated), format, args);
    char* pos = end.position();
    // The iterator stops one byte short of the array, which leaves room for the terminator. With N
    // bytes in all, the dots take N-4 to N-2 and the zero goes to N-1.
    if (truncated) std::memcpy(begin + kValueChars - 4, "...", 3);
    *pos = '\0';
  } catch (...) {
    // Needs 21 bytes with the terminator, so the values array must not shrink below that.
    std::strcpy(entry.values, "<scope format error>");
  }
}

void pop_scope() noexcept {
  if (t_stack == nullptr) return;
  const std::uint32_t depth = t_stack->depth.load(std::memory_order_relaxed);
  if (depth > 0) t_stack->depth.store(depth - 1, std::memory_order_release);
}

}  // namespace detail

std::vector<ScopeInfo> current_scopes() {
  std::vector<ScopeInfo> result;
  const detail::ThreadScopes* stack = detail::t_stack;
  if (stack == nullptr) return result;
  // Relaxed order is enough here, since this thread is the one that changes its own depth.
  const std::uint32_t depth = stack->depth.load(std::memory_order_relaxed);
  const std::uint32_t shown = depth < detail::kMaxScopes ? depth : static_cast<std::uint32_t>(detail::kMaxScopes);
  for (std::uint32_t i = 0; i < shown; ++i) {
    const auto& e = stack->entries[i];
    ScopeInfo info;
    info.name = detail::bounded(e.name, detail::kNameChars);
    info.function = detail::short_function_name(detail::bounded(e.function, detail::kPathChars));
    info.file = detail::relative_source_path(detail::bounded(e.file, detail::kPathChars));
    info.line = e.line;
    info.values = detail::bounded(e.values, detail::kValueChars);
    result.push_back(std::move(info));
  }
  return result;
}

namespace internal {

void write_all_scopes(const RawOut& out) noexcept {
  bool any = false;
  // The caller's own stack comes from the thread-local pointer, so it is printed even when the
  // table had no slot for it; the loop then skips it to avoid printing it twice.
  const detail::ThreadScopes* own = detail::t_stack;
  if (own != nullptr) {
    detail::write_stack(out, *own, true);
    any = true;
  }
  for (const auto& slot : detail::g_threads) {
    const detail::ThreadScopes* stack = slot.load(std::memory_order_acquire);
    if (stack == nullptr || stack == own) continue;
    detail::write_stack(out, *stack, false);
    any = true;
  }
  if (!any) out("(no thread has used VLK_LOG_SCOPE)\n");
}

}  // namespace internal
}  // namespace vlk::log

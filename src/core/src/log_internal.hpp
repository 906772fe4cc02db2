#pragma once
// Allocation-free writers for the crash handler: they take no blocking lock, allocate nothing and
// keep no thread-local state, so they may run inside a signal handler.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vlk::log::internal {

// A text sink without allocation: a context pointer and a function that receives text.
struct RawOut {
  void* context = nullptr;
  void (*function)(void* context, std::string_view text) = nullptr;
  void operator()(std::string_view text) const { function(context, text); }
};

using NumberBuffer = std::array<char, 24>;

std::string_view to_dec(std::uint64_t value, NumberBuffer& buffer) noexcept;
std::string_view to_hex(std::uint64_t value, NumberBuffer& buffer) noexcept;
// The operating-system thread id, by a fresh system call (no thread-local data).
std::uint64_t os_thread_id() noexcept;

// The ring of recent lines, oldest first, each followed by "\n"; returns the number written.
std::size_t write_recent_lines(const RawOut& out) noexcept;
// The open log scopes of every known thread, the calling thread first.
void write_all_scopes(const RawOut& out) noexcept;

}  // namespace vlk::log::internal

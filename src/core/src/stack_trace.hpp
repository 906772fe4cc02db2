#pragma once
// Stack traces for crash reports: capturing return addresses (safe inside a signal handler),
// naming the object file of an address (also safe there), and symbolising addresses into
// function, source file and line (allocates; runs after the signal-safe part of a report).
#include <cstddef>
#include <cstdint>
#include <string>

namespace vlk::crash::detail {

constexpr std::size_t kMaxFrames = 128;

// Loads what the trace functions need later (the program's path, the symboliser's state, the
// unwinder's first use), so that the crash path itself does no first-time set-up.
void prepare_stack_traces() noexcept;

// Whether capture_frames may run inside a signal handler on this platform.
bool can_capture_in_signal_handler() noexcept;

// Return addresses of the calling thread, innermost first, into `pcs`; `exact[i]` is true when
// pcs[i] is the address of the faulting instruction itself (a signal frame) rather than a
// return address. Returns the number captured. Async-signal-safe.
std::size_t capture_frames(std::uintptr_t* pcs, bool* exact, std::size_t capacity) noexcept;

struct ObjectFrame {
  const char* path = "";          // object file (the program's own path for the executable)
  std::uintptr_t offset = 0;      // address relative to the object's load address
};

// The object file holding an address. Async-signal-safe.
bool object_frame(std::uintptr_t pc, ObjectFrame& out) noexcept;

// One line per frame: "#N 0x... in function at file:line", inlined calls as "(inlined)" lines
// before their frame; the text has no final line end. Throws on failure.
std::string symbolize(const std::uintptr_t* pcs, const bool* exact, std::size_t count);

// A demangled C++ name, or the name itself when it is not a mangled one.
std::string demangle(const char* name);

}  // namespace vlk::crash::detail

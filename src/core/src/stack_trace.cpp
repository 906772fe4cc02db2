#include "stack_trace.hpp"

#include <backtrace.h>
#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>

namespace vlk::crash::detail {
namespace {

// The unwinder of the compiler's runtime walks the stack through the signal frame and finds
// unwind tables with _dl_find_object, which takes no lock and allocates nothing.
struct CaptureState {
  std::uintptr_t* pcs;
  bool* exact;
  std::size_t capacity;
  std::size_t count;
};

_Unwind_Reason_Code capture_one(_Unwind_Context* context, void* argument) {
  auto& capture = *static_cast<CaptureState*>(argument);
  if (capture.count >= capture.capacity) return _URC_END_OF_STACK;
  int before_instruction = 0;
  const std::uintptr_t pc = _Unwind_GetIPInfo(context, &before_instruction);
  if (pc == 0) return _URC_END_OF_STACK;
  capture.pcs[capture.count] = pc;
  capture.exact[capture.count] = before_instruction != 0;
  ++capture.count;
  return _URC_NO_REASON;
}

char g_program_path[4097];
std::atomic<backtrace_state*> g_symbolizer{nullptr};
char g_symbolizer_error[256];

void remember_error(void*, const char* message, int errnum) {
  // Only the creation of the state reports here; later lookups report through their own data.
  if (message == nullptr) return;
  std::snprintf(g_symbolizer_error, sizeof g_symbolizer_error, "%s (%d)", message, errnum);
}

struct Location {
  std::string function;
  std::string file;
  int line = 0;
};

struct Lookup {
  std::vector<Location> found;
};

int on_pcinfo(void* data, std::uintptr_t, const char* file, int line, const char* function) {
  auto& lookup = *static_cast<Lookup*>(data);
  if (file == nullptr && function == nullptr) return 0;
  Location location;
  if (function != nullptr) location.function = demangle(function);
  if (file != nullptr) location.file = file;
  location.line = line;
  lookup.found.push_back(std::move(location));
  return 0;
}

void on_syminfo(void* data, std::uintptr_t, const char* symbol, std::uintptr_t, std::uintptr_t) {
  if (symbol != nullptr) *static_cast<std::string*>(data) = demangle(symbol);
}

void ignore_error(void*, const char*, int) {}

}  // namespace

void prepare_stack_traces() noexcept {
  const ssize_t n = ::readlink("/proc/self/exe", g_program_path, sizeof g_program_path - 1);
  g_program_path[n > 0 ? n : 0] = '\0';
  if (g_symbolizer.load() == nullptr) {
    // Threaded: crashes on different threads may symbolise at once (one of them waits, but the
    // on-demand report may run beside a crash).
    g_symbolizer.store(backtrace_create_state(nullptr, 1, remember_error, nullptr));
  }
  // The first unwind and the first object lookup may initialise state in the runtime; do it
  // here rather than on the crash path.
  std::uintptr_t pcs[4];
  bool exact[4];
  const std::size_t n_frames = capture_frames(pcs, exact, 4);
  ObjectFrame frame;
  if (n_frames > 0) object_frame(pcs[0], frame);
}

bool can_capture_in_signal_handler() noexcept { return true; }

std::size_t capture_frames(std::uintptr_t* pcs, bool* exact, std::size_t capacity) noexcept {
  CaptureState capture{pcs, exact, capacity, 0};
  _Unwind_Backtrace(capture_one, &capture);
  return capture.count;
}

bool object_frame(std::uintptr_t pc, ObjectFrame& out) noexcept {
  dl_find_object found{};
  if (_dl_find_object(reinterpret_cast<void*>(pc), &found) != 0 || found.dlfo_link_map == nullptr) return false;
  const char* name = found.dlfo_link_map->l_name;
  out.path = name != nullptr && name[0] != '\0' ? name : g_program_path;
  out.offset = pc - static_cast<std::uintptr_t>(found.dlfo_link_map->l_addr);
  return true;
}

std::string demangle(const char* name) {
  if (name == nullptr) return {};
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> result(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  if (status == 0 && result != nullptr) return result.get();
  return name;
}

std::string symbolize(const std::uintptr_t* pcs, const bool* exact, std::size_t count) {
  backtrace_state* state = g_symbolizer.load();
  if (state == nullptr) {
    throw std::runtime_error(g_symbolizer_error[0] != '\0' ? fmt::format("no symbol reader: {}", g_symbolizer_error)
                                                           : std::string("no symbol reader"));
  }
  std::string text = "Stack trace (most recent call first):";
  std::size_t index = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // A return address points after the call; the call itself is one byte earlier.
    const std::uintptr_t lookup_pc = exact[i] || pcs[i] == 0 ? pcs[i] : pcs[i] - 1;
    Lookup lookup;
    backtrace_pcinfo(state, lookup_pc, on_pcinfo, ignore_error, &lookup);
    if (lookup.found.empty() || lookup.found.back().function.empty()) {
      std::string symbol;
      backtrace_syminfo(state, lookup_pc, on_syminfo, ignore_error, &symbol);
      if (lookup.found.empty()) lookup.found.emplace_back();
      if (!symbol.empty()) lookup.found.back().function = std::move(symbol);
    }
    // libbacktrace reports the innermost inlined call first and the real frame last.
    for (std::size_t k = 0; k < lookup.found.size(); ++k) {
      const Location& location = lookup.found[k];
      const bool physical = k + 1 == lookup.found.size();
      if (physical) {
        fmt::format_to(std::back_inserter(text), "\n#{} 0x{:016x} in ", index++, pcs[i]);
      } else {
        fmt::format_to(std::back_inserter(text), "\n#{} (inlined)          in ", index++);
      }
      text += location.function.empty() ? "<unknown>" : location.function;
      if (!location.file.empty()) {
        fmt::format_to(std::back_inserter(text), " at {}:{}", log::detail::relative_source_path(location.file),
                       location.line);
      } else if (physical) {
        ObjectFrame object;
        if (object_frame(pcs[i], object)) fmt::format_to(std::back_inserter(text), " at {}", object.path);
      }
    }
  }
  return text;
}

}  // namespace vlk::crash::detail

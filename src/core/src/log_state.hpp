#pragma once
// The logging state shared by the logging sources: modules, levels, sinks and the ring.
#include <array>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/dist_sink.h>

#include <vlk/core/log.hpp>

#include "log_internal.hpp"

namespace vlk::log::detail {

constexpr std::size_t kRingLineBytes = 512;

class RingBuffer {
 public:
  explicit RingBuffer(std::size_t capacity) { reset(capacity); }
  void reset(std::size_t capacity);
  void push(std::string_view line) noexcept;
  // The held lines numbered `first` and after (lines are numbered from 0 as they come).
  std::vector<std::string> lines(std::uint64_t first = 0);
  std::uint64_t written() noexcept;
  std::size_t write_crash_safe(const internal::RawOut& out) noexcept;

 private:
  std::mutex mutex_;
  std::vector<std::array<char, kRingLineBytes>> slots_;
  std::vector<std::size_t> lengths_;
  std::uint64_t written_ = 0;    // lines pushed since the program started
  std::uint64_t held_from_ = 0;  // the first line's number since the last reset
};

struct State {
  State();

  std::mutex mutex;
  std::deque<Module> modules;
  Level default_level = Level::info;
  std::vector<std::pair<std::string, Level>> overrides;
  Level recent_level = Level::debug;
  std::filesystem::path file;
  std::size_t max_files = 3;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> dist;
  spdlog::logger logger;
  RingBuffer ring{256};
};

State& state();

// Sets every module's level and gate from the current settings; the caller holds state().mutex.
void recompute_modules_locked(State& s);

}  // namespace vlk::log::detail

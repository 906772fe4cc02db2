#pragma once
// Small helpers shared by the picture, font and text tests of the formats module.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/error.hpp>

namespace vlk::formats_test {

// The text of the FormatError that `f` throws, or "<no error>".
inline std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const vlk::formats::FormatError& e) {
    return e.what();
  }
  return "<no error>";
}

inline vlk::formats::MemorySource memory(std::string name, std::vector<std::uint8_t> bytes) {
  return vlk::formats::MemorySource(std::move(name), std::move(bytes));
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Collects the log lines written after its construction (through the ring of recent lines).
class LogCapture {
 public:
  LogCapture() {
    static std::atomic<unsigned> counter{0};
    marker_ = "[log capture " + std::to_string(counter.fetch_add(1)) + "]";
    VLK_LOG_WARN("test", "{}", marker_);
  }

  std::vector<std::string> lines() const {
    const auto all = vlk::log::recent_lines();
    auto it = std::find_if(all.rbegin(), all.rend(),
                           [&](const std::string& line) { return line.find(marker_) != std::string::npos; });
    if (it == all.rend()) return all;
    return std::vector<std::string>(it.base(), all.end());
  }

  // The number of captured lines that contain `text`.
  std::size_t count(std::string_view text) const {
    const auto captured = lines();
    return static_cast<std::size_t>(std::count_if(captured.begin(), captured.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    }));
  }

 private:
  std::string marker_;
};

}  // namespace vlk::formats_test

#pragma once
// Small helpers shared by the picture, font and text tests of the formats module.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/error.hpp>

#include <vlk/testing/support.hpp>

namespace vlk::formats_test {

// The text of the FormatError that `f` throws, or "<no error>".
inline std::string error_of(const std::function<void()>& f) {
  return vlk::testing::error_text<vlk::formats::FormatError>(f);
}

inline vlk::formats::MemorySource memory(std::string name, std::vector<std::uint8_t> bytes) {
  return vlk::formats::MemorySource(std::move(name), std::move(bytes));
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

using vlk::testing::LogCapture;

}  // namespace vlk::formats_test

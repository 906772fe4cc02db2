#pragma once
// The formats module's private message builder, used by every reader of the module.
#include <cstdint>
#include <sstream>
#include <string>

#include <vlk/formats/error.hpp>

namespace vlk::formats::detail {

// "0x" and the value in lower-case hexadecimal, without leading zeros ("0x0", "0xff").
std::string hex(std::uint64_t value);

// Streams every argument into one text and throws it as a FormatError. By convention the first
// argument is the source's name and the second a literal that starts with ": ".
template <typename... Args>
[[noreturn]] void fail(const Args&... args) {
  std::ostringstream out;
  (out << ... << args);
  throw FormatError(out.str());
}

}  // namespace vlk::formats::detail

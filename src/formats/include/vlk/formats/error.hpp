#pragma once
#include <stdexcept>
#include <string>

namespace vlk::formats {

// The error of every reader of the formats module. Its text starts with the name of the source
// (or of the place in it) that was being read.
class FormatError : public std::runtime_error {
 public:
  explicit FormatError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vlk::formats

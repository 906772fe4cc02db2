#pragma once
#include <stdexcept>
#include <string>

namespace vlk::formats {

// The error of every reader of the formats module. Its text starts with the name of the source
// (or of the place in it) that was being read. Names and quoted file text come from outside, so
// the text is escaped as the error is made (control bytes, broken UTF-8 and invisible format
// controls become \xNN): whoever prints, logs or reports it, it cannot drive a terminal.
class FormatError : public std::runtime_error {
 public:
  explicit FormatError(const std::string& message);
};

}  // namespace vlk::formats

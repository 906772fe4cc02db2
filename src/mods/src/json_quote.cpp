/*
 * Builds the quoted literal in one pass over the bytes, without checking that they form valid
 * UTF-8.
 */
#include "json_quote.hpp"

#include <fmt/format.h>

namespace vlk::mods::detail {

std::string json_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char c : text) {
    // As a signed char a UTF-8 byte such as 0xC3 would be negative and pass the test below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (byte < 0x20) {
          out += fmt::format("\\u{:04x}", byte);
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace vlk::mods::detail

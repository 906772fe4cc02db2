/*
 * Makes every format error message printable by filtering it at construction.
 */
#include <vlk/formats/error.hpp>

#include <vlk/core/log.hpp>

namespace vlk::formats {

FormatError::FormatError(const std::string& message) : std::runtime_error(log::untrusted(message, message.size())) {}

}  // namespace vlk::formats

#pragma once
// Quoting of sidecar content inside messages, shared by the readers of the sidecar's parts.
#include <string>

#include <vlk/save/json.hpp>

namespace vlk::save::detail {

// A JSON value as its compact text, made safe for the log and cut to at most 200 bytes.
std::string excerpt(const Json& value);

}  // namespace vlk::save::detail

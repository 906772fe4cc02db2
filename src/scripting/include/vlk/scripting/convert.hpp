#pragma once
// The integer check that every bound function of both script hosts applies to its arguments.
#include <cstdint>
#include <string_view>

struct lua_State;

namespace vlk::scripting {

// The integer at stack index `index`: an integer as is, a float only when it is finite, whole
// and within the signed 64-bit range. Throws std::invalid_argument "{what} must be an integer,
// got {value or type}" for anything else and std::out_of_range "{what} {value} out of range
// [{min}, {max}]" for an integer outside [min, max]. A missing argument reads as nil.
std::int64_t checked_integer(lua_State* L, int index, std::int64_t min, std::int64_t max, std::string_view what);

}  // namespace vlk::scripting

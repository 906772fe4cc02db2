#pragma once
// Reading JSON that a person writes line by line (the steps of a script): a member named twice in
// one object is a mistake there, not a value to drop.
#include <string_view>

#include <vlk/save/json.hpp>

namespace vlk::save {

// The value of a whole JSON text as Json::parse reads it, except that an object that names a
// member twice is refused: FormatError "JSON {line}:{column}: member \"{name}\" is repeated" at
// the second one. (Json::parse keeps the last value, as stored files may need.)
Json parse_unique_members(std::string_view text);

}  // namespace vlk::save

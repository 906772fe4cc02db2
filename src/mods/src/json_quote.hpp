#pragma once
// The JSON string literal of a text, in the same style as the import reports' JSON writer:
// quote, backslash, tab, line feed and carriage return get their short escapes, other bytes
// below 32 the four-digit \u form, everything else (UTF-8 included) is copied.
#include <string>
#include <string_view>

namespace vlk::mods::detail {

std::string json_quote(std::string_view text);

}  // namespace vlk::mods::detail

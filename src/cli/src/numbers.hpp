#pragma once
// Numbers from the command line, read strictly and the same way by every command: an optional "-"
// and digits, nothing else, within 64 bits. "12abc", "+5", " 7" and values out of range are no
// numbers, so a typo never turns into a different value. A number option that is not such a
// number, or lies outside what the option takes, is a usage error that names the option and the
// value.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <vlk/cli/args.hpp>

namespace vlk::cli {

// The whole text as a decimal number, or none.
std::optional<std::int64_t> parse_whole(std::string_view text);

// "x,y" split at the first comma, both halves whole numbers.
std::optional<std::pair<std::int64_t, std::int64_t>> parse_pair(std::string_view text);

// "<option> expects a whole number in <low>..<high> (got '<value>')", the value escaped for the log.
std::string number_problem(std::string_view name, std::string_view value, std::int64_t low, std::int64_t high);

// The last value of the number option `name`. Absent: `value` stays as it is and the result is
// true. Given: it must be a whole number within low..high; otherwise the result is false and
// `problem` holds number_problem's text.
bool number_option(const ParsedArgs& args, std::string_view name, std::int64_t low, std::int64_t high,
                   std::int64_t& value, std::string& problem);

// The same for a narrower integer type; the range is the caller's and must fit the type.
template <class T>
bool number_option(const ParsedArgs& args, std::string_view name, T low, T high, T& value, std::string& problem) {
  std::int64_t wide = static_cast<std::int64_t>(value);
  if (!number_option(args, name, static_cast<std::int64_t>(low), static_cast<std::int64_t>(high), wide, problem)) {
    return false;
  }
  value = static_cast<T>(wide);
  return true;
}

}  // namespace vlk::cli

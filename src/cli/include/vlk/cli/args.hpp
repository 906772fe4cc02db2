#pragma once
// The argument parser of the commands: "--name value", "--name=value", flags and positional
// words in any order. A word that does not begin with "--" (a lone "-", "-v", the empty word)
// is positional.
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vlk::cli {

struct ParsedArgs {
  std::vector<std::string> positional;
  std::map<std::string, std::vector<std::string>, std::less<>> values;  // option name with "--"
  std::set<std::string, std::less<>> flags;

  // Whether the flag was given (value options are never flags).
  bool has(std::string_view name) const;
  // The last value given for the option.
  std::optional<std::string> value(std::string_view name) const;
  // Every value given for the option, in command-line order.
  std::vector<std::string> all(std::string_view name) const;
};

// Parses the words against the option lists (names written with their "--"). On failure returns
// an empty optional and sets `error` to "option --x needs a value", "option --x needs a value,
// not an empty one" or "unknown option '...'".
std::optional<ParsedArgs> parse_args(std::span<const std::string_view> words,
                                     std::span<const std::string_view> value_options,
                                     std::span<const std::string_view> flag_options, std::string& error);

}  // namespace vlk::cli

/*
 * Sorts the words in one pass from left to right into positional words, flags and option values,
 * and stops at the first word that fits none of them. The lookups then only read the result, so a
 * name must be given to them with its "--".
 */
#include <vlk/cli/args.hpp>

#include <algorithm>

namespace vlk::cli {
namespace {

bool listed(std::span<const std::string_view> options, std::string_view name) {
  return std::find(options.begin(), options.end(), name) != options.end();
}

}  // namespace

bool ParsedArgs::has(std::string_view name) const { return flags.find(name) != flags.end(); }

std::optional<std::string> ParsedArgs::value(std::string_view name) const {
  const auto it = values.find(name);
  // The list is checked as well because back() on an empty vector is undefined.
  if (it == values.end() || it->second.empty()) return std::nullopt;
  return it->second.back();
}

std::vector<std::string> ParsedArgs::all(std::string_view name) const {
  const auto it = values.find(name);
  return it == values.end() ? std::vector<std::string>{} : it->second;
}

std::optional<ParsedArgs> parse_args(std::span<const std::string_view> words,
                                     std::span<const std::string_view> value_options,
                                     std::span<const std::string_view> flag_options, std::string& error) {
  ParsedArgs parsed;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word.size() < 2 || word.substr(0, 2) != "--") {
      parsed.positional.emplace_back(word);
      continue;
    }
    const std::size_t eq = word.find('=');
    // Without a "=", `eq` is npos and the whole word becomes the name.
    const std::string_view name = word.substr(0, eq);
    // A flag takes no value, so "--flag=x" falls through and ends as an unknown option.
    if (eq == std::string_view::npos && listed(flag_options, name)) {
      parsed.flags.emplace(name);
      continue;
    }
    if (listed(value_options, name)) {
      auto& list = parsed.values[std::string(name)];
      if (eq != std::string_view::npos) {
        list.emplace_back(word.substr(eq + 1));
      } else if (i + 1 < words.size()) {
        // The next word is taken whatever it looks like, so "--name --other" gives the value
        // "--other".
        list.emplace_back(words[++i]);
      } else {
        error = "option " + std::string(name) + " needs a value";
        return std::nullopt;
      }
      // An empty value is an unset variable in the calling script, never a value to take.
      if (list.back().empty()) {
        error = "option " + std::string(name) + " needs a value, not an empty one";
        return std::nullopt;
      }
      continue;
    }
    error = "unknown option '" + std::string(word) + "'";
    return std::nullopt;
  }
  return parsed;
}

}  // namespace vlk::cli

/*
 * Turns command-line text into 64-bit integers and range-checked options. parse_whole is the one
 * reader: parse_pair applies it to both halves, and number_option adds the range test and has
 * number_problem word the failure. Text that does not parse comes back as nullopt or false.
 */
#include "numbers.hpp"

#include <charconv>
#include <system_error>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>

namespace vlk::cli {

namespace {
constexpr std::size_t kShownLimit = 100;
}

std::optional<std::int64_t> parse_whole(std::string_view text) {
  const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  // Stops both empty text and a lone "-".
  if (digits.empty()) return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Digits alone can still overflow: 9223372036854775808 passes the loop above and is refused here
  // through ec.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::optional<std::pair<std::int64_t, std::int64_t>> parse_pair(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::optional<std::int64_t> x = parse_whole(text.substr(0, comma));
  // A second comma stays in this half, so "1,2,3" fails on "2,3".
  const std::optional<std::int64_t> y = parse_whole(text.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return std::pair{*x, *y};
}

std::string number_problem(std::string_view name, std::string_view value, std::int64_t low, std::int64_t high) {
  return fmt::format("{} expects a whole number in {}..{} (got '{}')", name, low, high,
                     log::untrusted(value, kShownLimit));
}

bool number_option(const ParsedArgs& args, std::string_view name, std::int64_t low, std::int64_t high,
                   std::int64_t& value, std::string& problem) {
  const std::optional<std::string> text = args.value(name);
  if (!text) return true;
  const std::optional<std::int64_t> number = parse_whole(*text);
  if (!number || *number < low || *number > high) {
    problem = number_problem(name, *text, low, high);
    return false;
  }
  value = *number;
  return true;
}

}  // namespace vlk::cli

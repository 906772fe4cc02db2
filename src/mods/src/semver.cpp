/*
 * Parses versions and version ranges, orders versions, and tests a version against a range.
 * Parsing moves a shared position through the text, and each caller decides what may follow the
 * three numbers. A range is reduced to a list of comparators that must all hold, so the shorthand
 * forms need no handling when it is tested. Full comparison takes prerelease labels into account,
 * while ranges look at the numbers alone.
 */
#include <vlk/mods/semver.hpp>

#include <fmt/format.h>

namespace vlk::mods {
namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// One to nine digits, no leading zero unless the number is 0.
bool parse_number(std::string_view text, std::size_t& pos, std::uint32_t& out) {
  const std::size_t start = pos;
  while (pos < text.size() && is_digit(text[pos])) ++pos;
  const std::size_t n = pos - start;
  // Nine digits give at most 999999999, which fits in 32 bits and leaves room for the + 1 of the
  // range bounds. "0" passes, "01" does not.
  if (n == 0 || n > 9 || (n > 1 && text[start] == '0')) return false;
  out = 0;
  for (std::size_t i = start; i < pos; ++i) out = out * 10 + static_cast<std::uint32_t>(text[i] - '0');
  return true;
}

bool parse_core(std::string_view text, std::size_t& pos, Semver& out) {
  if (!parse_number(text, pos, out.major)) return false;
  if (pos >= text.size() || text[pos] != '.') return false;
  ++pos;
  if (!parse_number(text, pos, out.minor)) return false;
  if (pos >= text.size() || text[pos] != '.') return false;
  ++pos;
  return parse_number(text, pos, out.patch);
}

// A core that fills the whole text.
std::optional<Semver> parse_exact_core(std::string_view text) {
  Semver v;
  std::size_t pos = 0;
  // Requiring the end of the text refuses "1.2.3-beta", so the bounds built from this carry no
  // prerelease.
  if (!parse_core(text, pos, v) || pos != text.size()) return std::nullopt;
  return v;
}

int compare_numbers(const Semver& a, const Semver& b) noexcept {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  return 0;
}

bool is_numeric(std::string_view id) noexcept {
  if (id.empty()) return false;
  for (const char c : id) {
    if (!is_digit(c)) return false;
  }
  return true;
}

int compare_identifiers(std::string_view a, std::string_view b) noexcept {
  const bool na = is_numeric(a);
  const bool nb = is_numeric(b);
  if (na && nb) {
    // Without leading zeros the longer number is the larger, so digits of any length compare
    // without conversion or overflow: "10" beats "9" by size. For all zeros the search gives npos,
    // and min turns that into removing everything.
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  // A numeric identifier ranks below one that is not: "1" comes before "alpha".
  if (na) return -1;
  if (nb) return 1;
  const int c = a.compare(b);  // unsigned byte order, shorter prefix first
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

std::string Semver::to_string() const {
  if (prerelease.empty()) return fmt::format("{}.{}.{}", major, minor, patch);
  return fmt::format("{}.{}.{}-{}", major, minor, patch, prerelease);
}

std::optional<Semver> parse_semver(std::string_view text) {
  Semver v;
  std::size_t pos = 0;
  if (!parse_core(text, pos, v)) return std::nullopt;
  if (pos == text.size()) return v;
  // After the numbers only a '-' with something behind it is accepted, so "1.2.3-" and "1.2.3+5"
  // both fail.
  if (text[pos] != '-' || pos + 1 == text.size()) return std::nullopt;
  const std::string_view label = text.substr(pos + 1);
  for (const char c : label) {
    const bool ok = is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.';
    if (!ok) return std::nullopt;
  }
  v.prerelease = std::string(label);
  return v;
}

int compare_versions(const Semver& a, const Semver& b) {
  if (const int c = compare_numbers(a, b); c != 0) return c;
  // With equal numbers, the version without a label is the higher: 1.0.0 comes after 1.0.0-rc.
  if (a.prerelease.empty()) return b.prerelease.empty() ? 0 : 1;
  if (b.prerelease.empty()) return -1;
  std::string_view ra = a.prerelease;
  std::string_view rb = b.prerelease;
  // Compares one dot-separated identifier per round. For "alpha.2" and "alpha.10" the first round
  // ties, then 2 against 10 gives -1. Without a dot, npos makes substr take all that is left.
  for (;;) {
    const std::size_t da = ra.find('.');
    const std::size_t db = rb.find('.');
    if (const int c = compare_identifiers(ra.substr(0, da), rb.substr(0, db)); c != 0) return c;
    ra = da == std::string_view::npos ? std::string_view{} : ra.substr(da + 1);
    rb = db == std::string_view::npos ? std::string_view{} : rb.substr(db + 1);
    if (ra.empty() && rb.empty()) return 0;
    // All shared identifiers were equal, so the label that runs out first is lower: "alpha" before
    // "alpha.1".
    if (ra.empty()) return -1;
    if (rb.empty()) return 1;
  }
}

std::optional<VersionRange> VersionRange::parse(std::string_view text) {
  VersionRange range;
  range.text_ = std::string(text);
  // No comparators are stored, so contains has nothing to fail and accepts every version.
  if (text == "*") return range;
  if (text.empty()) return std::nullopt;
  if (text[0] == '^' || text[0] == '~') {
    const auto core = parse_exact_core(text.substr(1));
    if (!core) return std::nullopt;
    Semver upper;
    // '~' holds major and minor: ~1.2.3 stops below 1.3.0. '^' holds the leftmost number that is
    // not zero: ^1.2.3 stops below 2.0.0, ^0.2.3 below 0.3.0, and ^0.0.3 below 0.0.4.
    if (text[0] == '~') {
      upper = Semver{core->major, core->minor + 1, 0, {}};
    } else if (core->major != 0) {
      upper = Semver{core->major + 1, 0, 0, {}};
    } else if (core->minor != 0) {
      upper = Semver{0, core->minor + 1, 0, {}};
    } else {
      upper = Semver{0, 0, core->patch + 1, {}};
    }
    range.comparators_.push_back({Comparator::Op::ge, *core});
    range.comparators_.push_back({Comparator::Op::lt, upper});
    return range;
  }
  if (is_digit(text[0])) {
    const auto core = parse_exact_core(text);
    if (!core) return std::nullopt;
    range.comparators_.push_back({Comparator::Op::eq, *core});
    return range;
  }
  std::size_t pos = 0;
  // Reads comparators joined by exactly one space, such as ">=1.2.0 <2.0.0". A trailing space
  // fails because the next round finds no operator.
  for (;;) {
    Comparator c;
    const std::string_view rest = text.substr(pos);
    // The two-character operators must be tried first; otherwise ">" would match ">=" and leave
    // the "=" for the number parser to reject.
    if (rest.starts_with(">=")) {
      c.op = Comparator::Op::ge;
      pos += 2;
    } else if (rest.starts_with("<=")) {
      c.op = Comparator::Op::le;
      pos += 2;
    } else if (rest.starts_with(">")) {
      c.op = Comparator::Op::gt;
      pos += 1;
    } else if (rest.starts_with("<")) {
      c.op = Comparator::Op::lt;
      pos += 1;
    } else if (rest.starts_with("=")) {
      c.op = Comparator::Op::eq;
      pos += 1;
    } else {
      return std::nullopt;
    }
    if (!parse_core(text, pos, c.version)) return std::nullopt;
    range.comparators_.push_back(std::move(c));
    if (pos == text.size()) return range;
    if (text[pos] != ' ') return std::nullopt;
    ++pos;
  }
}

bool VersionRange::contains(const Semver& version) const noexcept {
  for (const auto& c : comparators_) {
    // Labels are ignored here: 2.0.0-beta counts as 2.0.0, so it satisfies >=2.0.0 and fails
    // <2.0.0.
    const int r = compare_numbers(version, c.version);
    bool holds = false;
    switch (c.op) {
      case Comparator::Op::eq: holds = r == 0; break;
      case Comparator::Op::lt: holds = r < 0; break;
      case Comparator::Op::le: holds = r <= 0; break;
      case Comparator::Op::gt: holds = r > 0; break;
      case Comparator::Op::ge: holds = r >= 0; break;
    }
    if (!holds) return false;
  }
  return true;
}

}  // namespace vlk::mods

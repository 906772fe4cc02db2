#pragma once
// Versions of mods and of the program (MAJOR.MINOR.PATCH with an optional prerelease label, no
// build metadata, numbers of at most nine digits) and the version ranges that manifests use.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlk::mods {

struct Semver {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  std::string prerelease;  // empty when the version has none

  std::string to_string() const;
  friend bool operator==(const Semver&, const Semver&) = default;
};

std::optional<Semver> parse_semver(std::string_view text);
// -1, 0 or 1 as `a` orders before, equal to or after `b` (prereleases before their release).
int compare_versions(const Semver& a, const Semver& b);

struct Comparator {
  enum class Op : std::uint8_t { eq = 0, lt = 1, le = 2, gt = 3, ge = 4 };
  Op op = Op::eq;
  Semver version;
};

// A version requirement: "*", "1.2.3", "^1.2.3", "~1.2.3" or comparators such as ">=1.2.0 <2.0.0".
class VersionRange {
 public:
  static std::optional<VersionRange> parse(std::string_view text);

  const std::string& text() const noexcept { return text_; }
  const std::vector<Comparator>& comparators() const noexcept { return comparators_; }
  bool any() const noexcept { return text_ == "*" && comparators_.empty(); }
  // Whether every comparator holds, comparing the numbers only (prereleases take no part).
  bool contains(const Semver& version) const noexcept;

 private:
  std::string text_;
  std::vector<Comparator> comparators_;
};

}  // namespace vlk::mods

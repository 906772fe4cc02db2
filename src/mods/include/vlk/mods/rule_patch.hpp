#pragma once
// Rule patches: JSON files of a mod that set numbers of the rule catalogue without a script. A
// file applies whole or not at all; between files the later one in load order wins a key, and
// keys that two files set to different values are recorded as conflicts.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <vlk/mods/package.hpp>
#include <vlk/mods/resolver.hpp>
#include <vlk/sim/rule_set.hpp>

namespace vlk::mods {

inline constexpr std::size_t kMaxRulePatchProblems = 50;

struct RulePatchProblem {
  std::string mod;      // "{id} {version}"
  std::string file;     // the package path as the manifest lists it
  std::string pointer;  // JSON pointer of the offending member, empty for the whole file
  std::string message;

  // "mod {mod}: {file} {pointer}: {message}" (no pointer, no blank before it).
  std::string to_string() const;
};

struct RuleConflict {
  std::string key;
  std::string first_mod;
  std::string first_file;
  std::int64_t first_value = 0;
  std::string second_mod;
  std::string second_file;
  std::int64_t second_value = 0;  // the value that stays

  std::string to_string() const;
};

struct RulePatchReport {
  std::size_t files_applied = 0;
  std::size_t keys_set = 0;  // once per file that set a key
  std::vector<std::string> rejected_files;  // "{mod}: {file}"
  std::vector<RulePatchProblem> problems;
  std::vector<RuleConflict> conflicts;
};

// The state of one run over a load order.
class RulePatcher {
 public:
  explicit RulePatcher(sim::RuleSet& set) : set_(set) {}

  // Validates one patch file and, when it has no problem at all, sets its values; false when the
  // file was rejected.
  bool apply_file(std::string_view mod_name, std::string_view file_name, std::string_view text);
  // Records a file that cannot be processed at all (for example one that cannot be read).
  void reject(std::string_view mod, std::string_view file, std::string message);

  const RulePatchReport& report() const noexcept { return report_; }

 private:
  struct Owner {
    std::string mod;
    std::string file;
    std::int64_t value = 0;
  };

  sim::RuleSet& set_;
  RulePatchReport report_;
  std::unordered_map<std::string, Owner> owners_;
};

// Applies the rule patch files of each mod's manifest, mods in span order, files in list order.
// Bad mod content ends up in the report; nothing is thrown for it.
RulePatchReport apply_rule_patches(sim::RuleSet& set, std::span<const LoadedMod> load_order,
                                   const PackageLimits& limits);

}  // namespace vlk::mods

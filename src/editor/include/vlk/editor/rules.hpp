#pragma once
// The map validator's rule catalogue and its findings. Every check of a map names one of the 46
// rules below; a finding carries the rule, the severity it was given, the cell it concerns (or
// none) and an English message. The catalogue is constant data shared by the editor and the
// command-line tool, which prints it as a Markdown reference.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vlk::editor {

enum class RuleTier : std::uint8_t {
  format = 0,       // the game's file format or engine would break
  buildable = 1,    // loads, but holds something the game's own tools would not build
  remake_only = 2,  // facts about features only this program reads
};

enum class Severity : std::uint8_t { error = 0, warning = 1, info = 2 };

// One row of the catalogue; statically stored, so views into it stay valid for the program's life.
struct RuleInfo {
  std::string_view id;       // F-, B- or R- after the tier, upper-case words joined by '-'
  RuleTier tier;
  Severity severity;         // the default severity of the rule's findings
  std::string_view summary;  // one sentence stating the rule
  bool oddity;               // maps the game itself ships break it: info on such a map opened unchanged
  bool needs_tables;         // reads the program file's track and route tables
};

struct Finding {
  std::string_view rule;  // points at the catalogue's own id text
  Severity severity = Severity::error;
  std::int32_t x = -1;  // the cell 0..127, or -1 and -1 for a record, a file or the whole map
  std::int32_t y = -1;
  std::string message;
  // A summary of the rule's findings beyond its list cap: how many it stands for (0 for a finding
  // of its own). Counts take it as that many findings, never as one more.
  std::size_t unlisted = 0;

  bool has_cell() const noexcept { return x >= 0 && y >= 0; }
  bool summary() const noexcept { return unlisted != 0; }
  bool operator==(const Finding&) const = default;
};

// The 46 rules in catalogue order (the order of the reference and the first key of the sort).
std::span<const RuleInfo> rule_catalogue() noexcept;
// The rule whose id equals `id` exactly (case-sensitive), or null.
const RuleInfo* find_rule(std::string_view id) noexcept;
// "format", "buildable", "remake-only"; "?" for any other value.
std::string_view tier_name(RuleTier tier) noexcept;
// "error", "warning", "info"; "?" for any other value.
std::string_view severity_name(Severity severity) noexcept;
// The number of findings with that severity, the unlisted ones that summaries stand for included
// (each finding is counted once; a summary line is no finding of its own).
std::size_t count_severity(std::span<const Finding> findings, Severity severity) noexcept;
// The first finding with that severity that is no summary; null when there is none.
const Finding* first_finding(std::span<const Finding> findings, Severity severity) noexcept;
// The Markdown table of all rules: a header of two lines and one line per rule.
std::string rules_markdown();
// The rules as a reference page for map makers: a title and note, then a table of id, tier,
// severity and rule.
std::string rules_reference_markdown();

}  // namespace vlk::editor

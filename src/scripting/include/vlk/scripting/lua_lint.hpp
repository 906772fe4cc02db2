#pragma once
// The static check of a mod's Lua file: the catalogue of lint rules, its Markdown reference, and
// `lint_lua`, which reports what would fail or break determinism once the file runs in the sandbox
// of its context, and collects the literal text keys the file uses. The check never runs the file.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/scripting/sandbox.hpp>

namespace vlk::scripting {

enum class LintSeverity : std::uint8_t { error = 0, warning = 1 };

// Context bits of a rule: the context's value plus one.
inline constexpr std::uint8_t kLintSim = 1;
inline constexpr std::uint8_t kLintUi = 2;

struct LintRule {
  std::string_view id;
  LintSeverity severity;
  std::uint8_t contexts;
  std::string_view summary;
};

struct LintFinding {
  std::string_view rule;  // points at the catalogue row's id
  LintSeverity severity;
  int line;
  std::string message;
};

struct TextKeyUse {
  int line;
  std::string function;
  std::string key;
};

struct LintResult {
  std::vector<LintFinding> findings;  // ordered by line
  std::vector<TextKeyUse> text_keys;  // in file order
};

// Bounds that keep a hostile file cheap to check.
inline constexpr std::size_t kLintMaxSourceBytes = 1048576;
inline constexpr std::size_t kLintMaxFindings = 500;
inline constexpr std::size_t kLintMaxTextKeys = 1000;

// The 14 rules in their fixed order.
std::span<const LintRule> lint_rules() noexcept;
// The rule with exactly this id, or null.
const LintRule* find_lint_rule(std::string_view id) noexcept;
// "error" or "warning".
std::string_view to_string(LintSeverity severity) noexcept;
// The catalogue as a Markdown table (header, separator, one line per rule).
std::string lint_rules_markdown();

// Checks one Lua file for the given context. Never throws.
LintResult lint_lua(std::string_view source, Context context);

}  // namespace vlk::scripting

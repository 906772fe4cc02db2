#pragma once
// Gathers the findings of one validation run: at most 200 kept per rule (the rest counted and
// summarised by one finding), oddity rules lowered to info on a shipped map opened unchanged, and
// the result sorted by catalogue position, row and column, ties in the order offered.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/core/format.hpp>
#include <vlk/editor/rules.hpp>

namespace vlk::editor::validation {

class Collector {
 public:
  static constexpr std::size_t kPerRuleCap = 200;

  explicit Collector(bool downgrade) : downgrade_(downgrade) {}

  // Offers one finding; an id outside the catalogue is logged and dropped.
  void add(std::string_view rule, int x, int y, std::string message, std::optional<Severity> forced = std::nullopt);

  // As add, formatting the message only when the finding is kept.
  template <typename... Args>
  void addf(std::string_view rule, int x, int y, fmt::format_string<Args...> format, Args&&... args) {
    const RuleInfo* info = count(rule);
    if (info == nullptr || over_cap(*info)) return;
    keep(*info, x, y, fmt::format(format, std::forward<Args>(args)...), std::nullopt);
  }

  // The sorted findings with the summaries of dropped ones; called once, last.
  std::vector<Finding> finish();

 private:
  // Looks the rule up and counts the offer; null (logged) for an unknown id.
  const RuleInfo* count(std::string_view rule);
  bool over_cap(const RuleInfo& info) const noexcept { return counts_[position(info)] > kPerRuleCap; }
  void keep(const RuleInfo& info, int x, int y, std::string message, std::optional<Severity> forced);
  Severity severity_of(const RuleInfo& info) const noexcept;
  static std::size_t position(const RuleInfo& info) noexcept;

  bool downgrade_;
  // Offers per rule before the cap, by catalogue position.
  std::array<std::size_t, 46> counts_{};
  std::vector<Finding> out_;
  const RuleInfo* last_ = nullptr;  // the rule of the previous offer: checks offer in runs
};

}  // namespace vlk::editor::validation

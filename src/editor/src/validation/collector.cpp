/*
 * Counts each offer by rule, keeps findings up to the rule's cap and turns the kept ones into one
 * sorted list. An offer passes count, the cap test and keep in that order; finish then adds a
 * summary for each rule over the cap and sorts. The counters are indexed by catalogue position, so
 * counting and capping rely on references into the catalogue itself.
 */
#include "validation/collector.hpp"

#include <algorithm>
#include <numeric>

#include <vlk/core/log.hpp>

namespace vlk::editor::validation {

std::size_t Collector::position(const RuleInfo& info) noexcept {
  // The index comes from pointer subtraction, so info must be an element of the catalogue; a
  // copied RuleInfo would give a meaningless index.
  return static_cast<std::size_t>(&info - rule_catalogue().data());
}

const RuleInfo* Collector::count(std::string_view rule) {
  const RuleInfo* info = last_ != nullptr && last_->id == rule ? last_ : find_rule(rule);
  if (info == nullptr) {
    VLK_LOG_ERROR("editor.validate", "unknown rule id '{}'", log::untrusted(rule, 64));
    return nullptr;
  }
  last_ = info;
  // Counted before the cap test: the 200th offer sees 200 and is kept, the 201st sees 201 and is
  // dropped.
  ++counts_[position(*info)];
  return info;
}

Severity Collector::severity_of(const RuleInfo& info) const noexcept {
  return downgrade_ && info.oddity ? Severity::info : info.severity;
}

void Collector::keep(const RuleInfo& info, int x, int y, std::string message, std::optional<Severity> forced) {
  out_.push_back(Finding{info.id, forced.value_or(severity_of(info)), x, y, std::move(message), 0});
}

void Collector::add(std::string_view rule, int x, int y, std::string message, std::optional<Severity> forced) {
  const RuleInfo* info = count(rule);
  if (info == nullptr || over_cap(*info)) return;
  keep(*info, x, y, std::move(message), forced);
}

std::vector<Finding> Collector::finish() {
  const std::span<const RuleInfo> rules = rule_catalogue();
  // Summaries in byte-wise order of the rule id (the sort below puts them in place).
  std::vector<std::size_t> by_id(rules.size());
  std::iota(by_id.begin(), by_id.end(), std::size_t{0});
  std::sort(by_id.begin(), by_id.end(), [&](std::size_t a, std::size_t b) { return rules[a].id < rules[b].id; });
  for (const std::size_t k : by_id) {
    if (counts_[k] <= kPerRuleCap) continue;
    const std::size_t unlisted = counts_[k] - kPerRuleCap;
    // At row and column -1 a summary sorts ahead of its rule's findings that have a cell.
    out_.push_back(Finding{rules[k].id, severity_of(rules[k]), -1, -1,
                           fmt::format("{} more findings of this rule are not listed", unlisted), unlisted});
  }
  // Sort keys computed once: the rule's catalogue position, then row, then column.
  struct Key {
    std::size_t rule;
    std::int32_t y;
    std::int32_t x;
    std::size_t offer;
  };
  std::vector<Key> keys;
  keys.reserve(out_.size());
  for (std::size_t i = 0; i < out_.size(); ++i)
    keys.push_back(Key{position(*find_rule(out_[i].rule)), out_[i].y, out_[i].x, i});
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.rule != b.rule) return a.rule < b.rule;
    if (a.y != b.y) return a.y < b.y;
    return a.x < b.x;
  });
  std::vector<Finding> sorted;
  sorted.reserve(out_.size());
  for (const Key& key : keys) sorted.push_back(std::move(out_[key.offer]));
  out_.clear();
  return sorted;
}

}  // namespace vlk::editor::validation

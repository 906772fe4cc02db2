/*
 * Applies the control, rename and rule commands to the objects that a `Target` points to. Each
 * handler checks first and writes last, so a refused command changes nothing. Where a handler
 * tests a pointer for null, it answers `unavailable`.
 */
#include "controls.hpp"

#include <algorithm>
#include <string>

#include <vlk/core/log.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/rule_options.hpp>

namespace vlk::sim::cmd::detail {
namespace {

constexpr std::int32_t kMaxSpeed = 80;
constexpr std::int32_t kMaxViewLevel = 15;

// Flags arrive as integers, so 2 or -1 is refused instead of counting as true.
constexpr bool is_flag(std::int32_t v) noexcept { return v == 0 || v == 1; }

}  // namespace

Result set_speed(const SetSpeed& c, const Target& target, bool) {
  if (target.controls == nullptr) return refused(Reason::unavailable);
  if (c.speed < 0 || c.speed > kMaxSpeed) return refused(Reason::invalid_argument);
  target.controls->speed = c.speed;
  return Result{};
}

Result set_pause(const SetPause& c, const Target& target, bool) {
  if (target.controls == nullptr) return refused(Reason::unavailable);
  if (!is_flag(c.paused)) return refused(Reason::invalid_argument);
  target.controls->paused = c.paused == 1;
  return Result{};
}

Result set_fast_forward(const SetFastForward& c, const Target& target, bool) {
  if (!is_flag(c.on)) return refused(Reason::invalid_argument);
  target.state->fast_forward = c.on == 1;
  return Result{};
}

Result set_view_level(const SetViewLevel& c, const Target& target, bool) {
  if (target.city == nullptr) return refused(Reason::unavailable);
  if (c.level < 0 || c.level > kMaxViewLevel) return refused(Reason::invalid_argument);
  target.city->view_level = c.level;
  return Result{};
}

Result set_name(const SetName& c, const Target& target, bool) {
  // The length is checked before unpacking because `name_text` clamps it, which would shorten a
  // bad length silently instead of refusing it.
  if (!is_flag(c.company) || c.length < 1 || c.length > SetName::kMaxLength) return refused(Reason::invalid_argument);
  const std::string text = name_text(c);
  const bool printable = std::all_of(text.begin(), text.end(), [](char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return byte >= 32 && byte <= 122;
  });
  // The accepted bytes run from the space to 'z', so control bytes, braces and anything beyond
  // ASCII are refused.
  if (!printable) return refused(Reason::invalid_argument);
  auto& field = c.company == 1 ? target.state->company_name : target.state->city_name;
  // Clearing first removes the tail of a longer old name; writing "Bonn" over "Berlin" would
  // otherwise leave "Bonnin".
  field.fill(0);
  std::transform(text.begin(), text.end(), field.begin(), [](char ch) { return static_cast<std::uint8_t>(ch); });
  return Result{};
}

Result set_rule(const SetRule& c, const Target& target, bool) {
  if (target.edit_rules == nullptr) return refused(Reason::unavailable);
  const RuleOptions& now = *target.rules;
  if (!now.modern_construction) return refused(Reason::rules_classic);
  const OptionInfo* row = find_option_key(c.option);
  if (row == nullptr) return refused(Reason::unknown_option);
  const bool flag = row->is_switch();
  if (flag ? !is_flag(c.value) : (c.value < row->min || c.value > row->max)) return refused(Reason::option_value);
  // The old value is read before the write, both to refuse a change to the same value and for the
  // log line. This test precedes the lock test, so an unchanged value reports `no_effect` even for
  // a locked option.
  const std::int32_t before = flag ? (option_flag(now, *row) ? 1 : 0) : option_number(now, *row);
  if (before == c.value) return refused(Reason::no_effect);
  if (const RuleLock lock = rule_lock(c, target); lock != RuleLock::none) {
    Result r = refused(Reason::rule_locked);
    // The code tells the caller which lock applied.
    r.code = static_cast<std::int32_t>(lock);
    return r;
  }

  RuleOptions& rules = *target.edit_rules;
  if (flag)
    row->flag(rules) = c.value != 0;
  else
    row->number(rules) = c.value;
  // The network holds its own copies of these settings, and its map a further one, so they must be
  // refreshed or they would keep the old values.
  if (target.net != nullptr) {
    target.net->rules.fix = rules.fix;
    target.net->rules.tweak = rules.tweak;
    target.net->map.unlimited_catalogue = rules.tweak.unlimited_catalogue;
  }
  GameState& s = *target.state;
  // Runs after the write so that the limits follow the new rules.
  economy::apply_rule_limits(s, rules);
  VLK_LOG_INFO("cmd", "rule option {} = {} (was {}) at {}-{}-{} {}:{:03}", row->id, c.value, before, s.year, s.month,
               s.day, s.hour, s.sub_tick);
  return Result{};
}

}  // namespace vlk::sim::cmd::detail

#pragma once
// How the economy asks the mods: a filter runs only when hooks are set and a mod subscribed to
// it; game events are appended for the application and mirrored to the mods' queue.
#include <cstdint>
#include <initializer_list>

#include <vlk/sim/game_state.hpp>
#include <vlk/sim/hooks.hpp>
#include <vlk/sim/rule_options.hpp>

namespace vlk::sim::detail {

inline bool hooked(const RuleOptions& rules, HookId id) noexcept {
  return rules.hooks != nullptr && rules.hooks->subscribed(id);
}

// The filtered value, or `value` itself when no mod filters this hook.
inline std::int64_t filtered(const RuleOptions& rules, HookId id, std::int64_t value,
                             std::initializer_list<std::int64_t> args, const GameState& state) {
  if (!hooked(rules, id)) return value;
  return hooks::run_filter(*rules.hooks, id, value, args, state);
}

inline void raise(Events& events, const RuleOptions& rules, const Event& event) {
  events.push_back(event);
  if (rules.hooks != nullptr) hooks::post_event(*rules.hooks, event);
}

}  // namespace vlk::sim::detail

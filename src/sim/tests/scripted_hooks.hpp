#pragma once
// A mod runtime for tests: filters answer from per-hook functions or from a script of values.
#include <functional>
#include <map>
#include <span>
#include <vector>

#include <vlk/sim/hooks.hpp>

namespace vlk::sim::testing {

class ScriptedHooks : public ModHooks {
 public:
  using Filter = std::function<std::int64_t(std::int64_t value, std::span<const std::int64_t> args)>;

  std::map<HookId, Filter> filters;
  std::vector<std::int64_t> answers;  // used in order when no per-hook function is set
  std::size_t calls = 0;
  std::vector<std::int64_t> last_args;

  // Subscribes to a filter hook and answers it with `filter`.
  void answer(HookId id, Filter filter) {
    subscribe(id, true);
    filters[id] = std::move(filter);
  }

  std::int64_t run_filter(HookId id, std::int64_t value, std::span<const std::int64_t> args, const GameState&) override {
    const std::size_t call = calls++;
    last_args.assign(args.begin(), args.end());
    if (const auto it = filters.find(id); it != filters.end()) return it->second(value, args);
    return call < answers.size() ? answers[call] : value;
  }
  void run_event(const HookEvent&, const GameState&, EffectSink&) override {}
};

}  // namespace vlk::sim::testing

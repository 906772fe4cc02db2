#pragma once
// A mod runtime for tests: filters answer from per-hook functions or from a script of values;
// events are recorded and answered by a handler function, as a mod runtime hands each mod's
// effects to the sink.
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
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
  // Called for every event handed to run_event (after it was recorded in `seen`).
  std::function<void(const HookEvent& event, const GameState& state, EffectSink& sink)> on_event;
  std::vector<HookEvent> seen;
  // The texts of refused commits, when handlers use `commit` below.
  std::vector<std::string> refusals;

  void run_event(const HookEvent& event, const GameState& state, EffectSink& sink) override {
    seen.push_back(event);
    if (on_event) on_event(event, state, sink);
  }

  // Commits one mod's effects as the runtime does, keeping the refusal text.
  bool commit(EffectSink& sink, std::string_view mod, std::vector<Effect> effects) {
    std::string error;
    const bool ok = sink.commit(mod, effects, error);
    if (!ok) refusals.push_back(error);
    return ok;
  }
};

}  // namespace vlk::sim::testing

#pragma once
// One running game: the game state, the generator and the rules of that game, driven one tick at
// a time over a chain of worlds, a transport network and a city (all owned by the caller). It is
// the one door through which player commands change a running game: a command runs at once, is
// checked or previewed without effect, is submitted for the start of the next tick, or is
// scheduled for a given tick. Every executed command is journaled with the tick at which it ran,
// so that a journal scheduled into a fresh simulation plays the same game. Once per tick the
// queued mod hook events are flushed through the mods, and once per game hour the end check
// decides whether the game goes on.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/commands/execute.hpp>
#include <vlk/sim/economy.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/hooks.hpp>
#include <vlk/sim/rng.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/world.hpp>

namespace vlk::sim {

namespace transport {
class Network;
}
namespace city {
class City;
}

class Simulation {
 public:
  // One executed command: the journal entry and what the command returned.
  struct Executed {
    cmd::Issued issued;
    cmd::Result result;
    bool operator==(const Executed&) const = default;
  };

  // Takes the state, generator and rules of the game; `world` must outlive the simulation. The
  // state is not checked here: it is validated at every new game hour.
  Simulation(GameState state, World& world, Rng rng, RuleOptions rules);

  // The network and city that commands and mod effects work on; either may be null. The network
  // gets a copy of the rules.
  void attach(transport::Network* net, city::City* city);
  // Installs the mods of this game (null: no mods); the network's rule copy follows.
  void set_hooks(ModHooks* hooks);
  void set_modern_construction(bool on);
  // The replay lock: while set, live commands (`execute_now`, `submit`) are refused.
  void set_input_locked(bool locked) noexcept { input_locked_ = locked; }
  bool input_locked() const noexcept { return input_locked_; }

  // One tick; the outcome after it. A game that has ended changes no more.
  Outcome tick();
  // Up to `count` ticks, fewer when the game ends.
  Outcome run_ticks(std::uint64_t count);

  // Runs the command now, journals it and keeps its result (`replay_locked` while locked).
  cmd::Result execute_now(const cmd::Command& command, bool free);
  // What executing would return, without any effect.
  cmd::Result check(const cmd::Command& command, bool free);
  // Runs the command on a private copy and shows the changed copy to `inspect`.
  cmd::Result preview(const cmd::Command& command, bool free,
                      const std::function<void(const cmd::Target&)>& inspect);
  // Queues the command for the start of the next tick (dropped while locked).
  void submit(const cmd::Command& command, bool free);
  // Queues the command for its tick, after the commands already queued for that tick; false
  // (logged) when that tick has already begun.
  bool schedule(const cmd::Issued& issued);
  // Runs every queued command whose tick has come.
  void run_due_commands();
  // Whether the rule change is allowed in this game now.
  cmd::RuleLock rule_lock(const cmd::SetRule& change);
  std::size_t pending_commands() const noexcept { return queue_.size(); }

  // Hands over the events raised since the last call.
  Events take_events();
  // Hands over the commands executed since the last call.
  std::vector<Executed> take_results();
  // Every command executed, in order, stamped with the tick count at which it ran.
  const std::vector<cmd::Issued>& journal() const noexcept { return journal_; }

  GameState& state() noexcept { return state_; }
  const GameState& state() const noexcept { return state_; }
  Rng& rng() noexcept { return rng_; }
  const Rng& rng() const noexcept { return rng_; }
  const RuleOptions& rules() const noexcept { return rules_; }
  ModHooks* hooks() const noexcept { return rules_.hooks; }
  Outcome outcome() const noexcept { return outcome_; }
  std::uint64_t ticks() const noexcept { return ticks_; }
  const city::City* city() const noexcept { return city_; }
  cmd::Controls& controls() noexcept { return controls_; }
  const cmd::Controls& controls() const noexcept { return controls_; }

 private:
  cmd::Target target();
  cmd::Result execute(const cmd::Issued& issued);
  void queue_command_events(const cmd::Command& command, const cmd::Result& result);
  void queue_time_events(std::uint16_t season_before);
  Outcome game_end_hooks(Outcome vanilla);
  void flush_hooks();

  GameState state_;
  World* world_;
  Rng rng_;
  RuleOptions rules_;
  Events events_;
  Outcome outcome_ = Outcome::running;
  std::uint64_t ticks_ = 0;
  transport::Network* net_ = nullptr;
  city::City* city_ = nullptr;
  cmd::Controls controls_;
  bool input_locked_ = false;
  std::deque<cmd::Issued> queue_;
  std::vector<cmd::Issued> journal_;
  std::vector<Executed> results_;
};

}  // namespace vlk::sim

/*
 * Advances the game one tick at a time and is the route by which player, replay and mod input
 * reaches the game state. A tick runs the due commands, moves the clock, does hourly and daily
 * economy work when the clock reports a step, lets the world move, delivers queued mod events and
 * finally tests for the end of the game. Commands run directly or wait in a queue, and both ways
 * meet in one function that applies, journals and records them. Mod events are only queued where
 * something happens and are delivered at fixed flush points. Once the outcome is no longer
 * running, further ticks change nothing.
 */
#include <vlk/sim/simulation.hpp>

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <optional>
#include <type_traits>
#include <string>
#include <utility>
#include <variant>

#include <vlk/core/log.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/clock.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/transport/network.hpp>

namespace vlk::sim {
namespace {

constexpr unsigned kVehicleSlots = 52;
constexpr unsigned kGrowthEvery = 78;  // town growth runs four times a game hour
// Reason code for a loss decided by a mod's filter; it goes into the event's last field and into
// the hook's second argument.
constexpr std::int32_t kLossByMod = 3;

// Keeps the 64-bit type but limits the value, so a later cast to 32 bits loses nothing: 3000000000
// becomes 2147483647.
std::int64_t clamp_i32(std::int64_t v) noexcept {
  return std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
}

// The map row of a screen row on a view level.
std::int64_t map_row(std::int32_t ys, std::int32_t view_level) noexcept {
  // Screen row 10 on view level 3 gives map row 16. Both operands are widened first, so the sum
  // cannot overflow 32 bits.
  return std::int64_t{ys} + 2 * std::int64_t{view_level};
}

void queue_if(ModHooks& hooks, HookId id, std::initializer_list<std::int64_t> args) {
  if (hooks.subscribed(id)) hooks::queue_event(hooks, id, args);
}

bool is_end_event(const Events& events, EventKind kind) noexcept {
  return !events.empty() && events.back().kind == kind;
}

}  // namespace

Simulation::Simulation(GameState state, World& world, Rng rng, RuleOptions rules)
    : state_(std::move(state)), world_(&world), rng_(std::move(rng)), rules_(std::move(rules)) {
  // Works on the members, because the parameters have already been moved from.
  economy::apply_rule_limits(state_, rules_);
  if (rules_.tweak.real_time_rng) {
    rng_.set_source(TermSource::real_time);
    VLK_LOG_INFO("sim", "tweak.real_time_rng: random numbers follow the real-time clock (not reproducible)");
  }
}

// The network gets its own copy of the rules, so a later change to a rule here has to be written
// to both, as the two setters below do. Either pointer may be null, and neither object is owned.
void Simulation::attach(transport::Network* net, city::City* city) {
  net_ = net;
  city_ = city;
  if (net_ != nullptr) {
    net_->rules = rules_;
    net_->map.unlimited_catalogue = rules_.tweak.unlimited_catalogue;
  }
}

void Simulation::set_hooks(ModHooks* hooks) {
  rules_.hooks = hooks;
  if (net_ != nullptr) net_->rules.hooks = hooks;
}

void Simulation::set_modern_construction(bool on) {
  rules_.modern_construction = on;
  if (net_ != nullptr) net_->rules.modern_construction = on;
}

// ---- the tick ----

Outcome Simulation::tick() {
  // A finished game stays frozen: neither the tick count nor the random generator's session tick
  // moves.
  if (outcome_ != Outcome::running) return outcome_;
  economy::apply_rule_limits(state_, rules_);
  // The due commands run before the fast-forward step of the action counter: a command run live
  // between two ticks is journaled with the tick count of the next tick and replays at the start
  // of that tick, so it must run where it ran live, before that tick's step. A fast forward
  // switched on or off between ticks then counts from the same tick in the replay.
  run_due_commands();
  if (state_.fast_forward) rng_.note_action();

  // Saved before the clock moves, since the season event is raised only if the value differs
  // afterwards.
  const std::uint16_t season_before = state_.season;
  if (clock::advance(state_, *world_, events_, rules_)) {
    if (rules_.hooks != nullptr) queue_time_events(season_before);
    if (const std::optional<std::string> broken = state_.validate()) {
      VLK_LOG_FATAL("sim", "invalid game state: {} (cash {} date {}-{}-{} {}:00)", *broken, state_.cash, state_.year,
                    state_.month, state_.day, state_.hour);
      // Both counters also advance on this early exit, so they stay in step with each other as on
      // the normal path.
      ++ticks_;
      rng_.advance_session_tick();
      outcome_ = Outcome::invalid_state;
      return outcome_;
    }
    // At hour 0 both steps run, hourly first, so the daily step sees the results of that hour.
    economy::hourly(state_, *world_, rng_, events_, rules_);
    if (state_.hour == 0) economy::daily(state_, *world_, events_, rules_);
  }

  // Serves one vehicle slot per tick, so a full round takes 52 ticks.
  world_->on_vehicle_step(state_, state_.vehicle_slot);
  world_->on_planes(state_);
  world_->on_ships(state_);
  world_->on_super_projects(state_);
  if (state_.sub_tick % kGrowthEvery == 0) world_->on_town_growth(state_);

  // Delivered before the slot moves on and before the end check, so changes made by mods in this
  // tick count towards the outcome.
  flush_hooks();
  // Slot 51 is followed by slot 0.
  state_.vehicle_slot = static_cast<std::uint8_t>((state_.vehicle_slot + 1u) % kVehicleSlots);

  if (state_.sub_tick == 0) {
    outcome_ = economy::check_game_end(state_, events_, rules_, world_);
    if (rules_.hooks != nullptr) outcome_ = game_end_hooks(outcome_);
  }
  ++ticks_;
  rng_.advance_session_tick();
  return outcome_;
}

// Stops early when the game ends; a count of 0 just returns the current outcome.
Outcome Simulation::run_ticks(std::uint64_t count) {
  for (std::uint64_t i = 0; i < count && outcome_ == Outcome::running; ++i) tick();
  return outcome_;
}

void Simulation::flush_hooks() {
  if (rules_.hooks == nullptr || !rules_.hooks->pending()) return;
  hooks::flush(*rules_.hooks, state_, rules_, EffectTargets{net_, city_, nullptr});
}

// ---- commands ----

cmd::Target Simulation::target() {
  economy::apply_rule_limits(state_, rules_);
  cmd::Target t;
  t.state = &state_;
  t.rules = &rules_;
  t.net = net_;
  t.city = city_;
  t.controls = &controls_;
  t.edit_rules = &rules_;
  return t;
}

cmd::Result Simulation::execute(const cmd::Issued& issued) {
  const cmd::Target t = target();
  const cmd::Result result = cmd::apply(issued.command, t, issued.free);
  // Stamped with the tick at which the command really ran, not the one it was issued for: queued
  // for tick 5 but run at 8, it is journaled as 8. Refused commands are journaled too.
  journal_.push_back(cmd::Issued{ticks_, issued.free, issued.command});
  results_.push_back(Executed{journal_.back(), result});
  // Mods hear only of commands that succeeded and were not free.
  if (rules_.hooks != nullptr && result.reason == cmd::Reason::none && !issued.free)
    queue_command_events(issued.command, result);
  return result;
}

cmd::Result Simulation::execute_now(const cmd::Command& command, bool free) {
  // A refusal here returns before execution, so it leaves no trace in the journal or the results.
  if (input_locked_) {
    VLK_LOG_DEBUG("cmd", "replay: command {} refused", cmd::to_string(command));
    cmd::Result r;
    r.reason = cmd::Reason::replay_locked;
    return r;
  }
  return execute(cmd::Issued{ticks_, free, command});
}

cmd::Result Simulation::check(const cmd::Command& command, bool free) {
  // The guard lives until the function returns, so it covers the whole validation.
  const ModHooks::Mute mute(rules_.hooks);
  return cmd::validate(command, target(), free);
}

cmd::Result Simulation::preview(const cmd::Command& command, bool free,
                                const std::function<void(const cmd::Target&)>& inspect) {
  const ModHooks::Mute mute(rules_.hooks);
  return cmd::preview(command, target(), free, inspect);
}

void Simulation::submit(const cmd::Command& command, bool free) {
  if (input_locked_) {
    VLK_LOG_DEBUG("cmd", "replay: command {} ignored", cmd::to_string(command));
    return;
  }
  queue_.push_back(cmd::Issued{ticks_, free, command});
}

// Unlike submission, this ignores the input lock, so commands can still be fed in while player
// input is refused. The current tick is accepted, an earlier one is not.
bool Simulation::schedule(const cmd::Issued& issued) {
  if (issued.tick < ticks_) {
    VLK_LOG_ERROR("cmd", "cannot schedule {} for tick {}: tick {} is already running", cmd::to_string(issued.command),
                  issued.tick, ticks_);
    return false;
  }
  // Finds the first entry with a later tick, so commands for the same tick keep the order in which
  // they were scheduled: a new 8 added to 5, 8, 9 lands between 8 and 9.
  const auto at = std::upper_bound(queue_.begin(), queue_.end(), issued.tick,
                                   [](std::uint64_t tick, const cmd::Issued& queued) { return tick < queued.tick; });
  queue_.insert(at, issued);
  return true;
}

void Simulation::run_due_commands() {
  while (!queue_.empty() && queue_.front().tick <= ticks_) {
    // Taken out of the queue before it runs, so execution never holds a reference into a container
    // that may change.
    const cmd::Issued issued = std::move(queue_.front());
    queue_.pop_front();
    execute(issued);
  }
}

cmd::RuleLock Simulation::rule_lock(const cmd::SetRule& change) { return cmd::rule_lock(change, target()); }

Events Simulation::take_events() { return std::exchange(events_, {}); }

// Hands over the results and leaves the list empty; the journal is kept.
std::vector<Simulation::Executed> Simulation::take_results() { return std::exchange(results_, {}); }

// ---- mod hook events ----

void Simulation::queue_command_events(const cmd::Command& command, const cmd::Result& result) {
  // Needs hooks to be set; the caller checks this.
  ModHooks& h = *rules_.hooks;
  // The number mods receive is the position in the command variant, so reordering its alternatives
  // changes what they see.
  const std::int64_t number = static_cast<std::int64_t>(command.index());
  const auto built_or_removed = [](std::int32_t remove) {
    return remove == 0 ? HookId::construction_built : HookId::construction_removed;
  };
  // Command types without a branch queue nothing.
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, cmd::LoanTake>) {
          queue_if(h, HookId::economy_loan_taken, {result.index, c.amount, result.amount});
        } else if constexpr (std::is_same_v<C, cmd::VehicleBuy>) {
          queue_if(h, HookId::vehicle_bought, {c.slot, c.model, result.amount});
        } else if constexpr (std::is_same_v<C, cmd::VehicleSell>) {
          queue_if(h, HookId::vehicle_sold, {c.slot, result.amount});
        } else if constexpr (std::is_same_v<C, cmd::TrackDrag> || std::is_same_v<C, cmd::StationTool> ||
                             std::is_same_v<C, cmd::TrackSlope>) {
          queue_if(h, built_or_removed(c.remove), {number, c.x, map_row(c.ys, c.view_level), result.amount});
        } else if constexpr (std::is_same_v<C, cmd::Demolish>) {
          // This command already carries a map row, so no view level conversion is applied.
          queue_if(h, HookId::construction_removed, {number, c.x, c.y, result.amount});
        } else if constexpr (std::is_same_v<C, cmd::BuildingPlace> || std::is_same_v<C, cmd::BuildingReplace>) {
          queue_if(h, HookId::construction_built, {number, c.x, map_row(c.ys, c.view_level), result.amount});
        } else if constexpr (std::is_same_v<C, cmd::BuildingRemove> || std::is_same_v<C, cmd::BuildingDemolish>) {
          queue_if(h, HookId::construction_removed, {number, c.x, map_row(c.ys, c.view_level), result.amount});
        } else if constexpr (std::is_same_v<C, cmd::PortalBuild>) {
          queue_if(h, built_or_removed(c.remove), {number, c.x, c.y, result.amount});
        }
      },
      command);
}

// Events go from short to long periods, and each early return cuts off the longer ones. Midnight
// on the 2nd ends after the day event; midnight on 1 April also raises month and fiscal year, with
// the season between them if it changed.
void Simulation::queue_time_events(std::uint16_t season_before) {
  ModHooks& h = *rules_.hooks;
  const GameState& s = state_;
  queue_if(h, HookId::time_hour, {s.year, s.month, s.day, s.hour});
  if (s.hour != 0) return;
  if (s.weekday == 0) queue_if(h, HookId::time_week, {s.year, s.month, s.day});
  queue_if(h, HookId::time_day, {s.year, s.month, s.day, s.weekday});
  if (s.day != 1) return;
  queue_if(h, HookId::time_month, {s.year, s.month});
  if (s.season != season_before) queue_if(h, HookId::time_season, {s.season});
  if (s.month == 4) queue_if(h, HookId::time_fiscal_year, {s.year});
}

Outcome Simulation::game_end_hooks(Outcome vanilla) {
  ModHooks& h = *rules_.hooks;
  // The events and the won and lost hooks get the limited cash, while the filter sees the full
  // value.
  const std::int64_t cash = clamp_i32(state_.cash);
  Outcome result = vanilla;
  bool decided = false;
  if (h.subscribed(HookId::game_end_check)) {
    const std::int64_t f = hooks::run_filter(h, HookId::game_end_check, static_cast<std::int64_t>(vanilla),
                                             {state_.cash, state_.year_overflow ? 1 : 0}, state_);
    // A filter that returns the outcome it was given counts as no decision.
    if (f != static_cast<std::int64_t>(vanilla)) {
      decided = true;
      VLK_LOG_INFO("mods", "game.end_check: outcome {} -> {} (cash {})", static_cast<int>(vanilla), f, state_.cash);
      // Removes the end event of the overruled outcome, so that it does not stand beside the one
      // pushed below.
      if (vanilla != Outcome::running &&
          (is_end_event(events_, EventKind::game_won) || is_end_event(events_, EventKind::game_lost)))
        events_.pop_back();
      const auto a = static_cast<std::int32_t>(cash);
      if (f == static_cast<std::int64_t>(Outcome::won)) {
        events_.push_back(Event{EventKind::game_won, a, 0});
        queue_if(h, HookId::game_won, {cash});
        result = Outcome::won;
      } else if (f == static_cast<std::int64_t>(Outcome::lost)) {
        events_.push_back(Event{EventKind::game_lost, a, kLossByMod});
        queue_if(h, HookId::game_lost, {cash, kLossByMod});
        result = Outcome::lost;
      } else {
        // Any value other than won or lost keeps the game going, even if the normal check had
        // ended it.
        result = Outcome::running;
      }
    }
  }
  // Without an override the existing events stand and only the hooks need telling.
  if (!decided) {
    if (vanilla == Outcome::won) {
      queue_if(h, HookId::game_won, {cash});
    } else if (vanilla == Outcome::lost) {
      // The reason is read from the loss event if that is the last one, otherwise it is 0.
      const std::int64_t reason = is_end_event(events_, EventKind::game_lost) ? events_.back().b : 0;
      queue_if(h, HookId::game_lost, {cash, reason});
    }
  }
  // The end hooks were queued after the tick's own flush, and a finished game returns from its
  // next tick at once, so they are delivered here. The result is already fixed and handlers cannot
  // alter it.
  flush_hooks();
  return result;
}

}  // namespace vlk::sim

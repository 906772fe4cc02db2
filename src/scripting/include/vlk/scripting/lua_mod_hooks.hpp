#pragma once
// The simulation side of the mods of one running game: one sandbox per mod in the sim context,
// with the common, read and simulation-only API; the simulation's filters and hook events run
// through the mods' filters and handlers, whose effects the simulation applies all or none; the
// mods' storage, random generator, error count and suspension travel in saves as records.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/scripting/api.hpp>
#include <vlk/scripting/mod_info.hpp>
#include <vlk/scripting/sandbox.hpp>
#include <vlk/scripting/ui_message.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/hooks.hpp>

namespace vlk::scripting {

namespace detail {
struct SimApi;
}

// What a save keeps of one mod.
struct ModRecord {
  std::string mod;
  std::string version;
  std::string storage;  // the storage text
  std::uint64_t rng = 0;
  std::string suspended;     // the reason; empty when the mod was not suspended
  std::string suspended_at;  // the game date of the suspension
  int errors = 0;
  bool operator==(const ModRecord&) const = default;
};

class LuaModHooks final : public sim::ModHooks {
 public:
  struct Mod;

  LuaModHooks(Limits limits, ApiConfig api);
  ~LuaModHooks() override;
  LuaModHooks(const LuaModHooks&) = delete;
  LuaModHooks& operator=(const LuaModHooks&) = delete;
  LuaModHooks(LuaModHooks&&) = delete;
  LuaModHooks& operator=(LuaModHooks&&) = delete;

  // The models the read API sees; mods added before and after see the same view.
  void attach(const WorldView& world);
  // Loads one mod and runs its main script; a failed mod leaves no trace.
  CallResult add_mod(ModInfo info, std::string_view main);
  CallResult add_mod(std::string mod_id, ScriptSource source, std::string_view main);

  Mod* find(std::string_view mod_id) const;
  const Sandbox* sandbox(std::string_view mod_id) const;
  std::size_t mod_count() const noexcept { return mods_.size(); }
  std::uint64_t deprecation_warnings(std::string_view mod_id) const;
  std::vector<std::string> bound_api(std::string_view mod_id) const;
  // The mod's storage text; empty for an unknown mod or a storage that cannot be written.
  std::string storage(std::string_view mod_id);
  std::uint64_t refused_transactions() const noexcept { return refused_; }
  // The messages the mods' effects asked to show, with their texts.
  std::vector<UiMessage> take_ui_messages();
  std::vector<ModSuspension> take_suspensions();

  std::int64_t run_filter(sim::HookId id, std::int64_t value, std::span<const std::int64_t> args,
                          const sim::GameState& state) override;
  // A handler's call counts against the budget what the mod's handlers spent before it on the
  // event's chain in this flush: the events a handler emits are one piece of work with it.
  void run_event(const sim::HookEvent& event, const sim::GameState& state, sim::EffectSink& sink) override;
  void begin_flush() override;

  // A new game: every mod starts with an empty storage and a generator from the seed.
  void game_init(const sim::GameState& state, std::uint64_t game_seed);
  void init_one(Mod& mod, const sim::GameState& state, std::uint64_t game_seed);
  // A loaded save: each mod from its record (the last one with its id); mods without one start
  // as in a new game.
  void game_load(const sim::GameState& state, std::span<const ModRecord> records, std::uint64_t game_seed);
  // One record per loaded mod, in load order.
  std::vector<ModRecord> game_save(const sim::GameState& state);

 private:
  friend struct detail::SimApi;

  Limits limits_;
  ApiConfig api_;
  WorldView world_;
  std::vector<std::unique_ptr<Mod>> mods_;
  std::uint64_t refused_ = 0;
};

}  // namespace vlk::scripting

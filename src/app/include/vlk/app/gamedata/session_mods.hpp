#pragma once
// The mods of one running game: the game-affecting mods that take part in it with the records
// saved with the game, the records of saved mods that are missing now, the rule patches, and the
// running simulation and UI scripts. Game content is fixed per game; UI scripts follow the
// player's current choice. Main thread only, except the crash-report reader `mods_crash_info`.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/app/gamedata/game_mods.hpp>
#include <vlk/mods/mod_texts.hpp>
#include <vlk/mods/package.hpp>
#include <vlk/save/sidecar.hpp>
#include <vlk/scripting/lua_mod_hooks.hpp>
#include <vlk/scripting/mod_info.hpp>
#include <vlk/scripting/mods_ui.hpp>
#include <vlk/scripting/ui_message.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/hooks.hpp>

namespace vlk::sim {
class RuleSet;
}

namespace vlk::app {

using CrashLines = std::vector<std::pair<std::string, std::string>>;

class SessionMods {
 public:
  struct Active {
    mods::Package package;
    scripting::ModInfo info;  // look-ups empty; the scripts get copies with them filled
    save::SidecarMod record;
  };

  static std::unique_ptr<SessionMods> for_new_game(const GameMods& mods);
  // `sidecar` may be null: a save without mods.
  static std::unique_ptr<SessionMods> for_load(const GameMods& mods, const save::Sidecar* sidecar);

  SessionMods(const SessionMods&) = delete;
  SessionMods& operator=(const SessionMods&) = delete;
  SessionMods(SessionMods&&) = delete;
  SessionMods& operator=(SessionMods&&) = delete;
  ~SessionMods();

  void patch_rules(sim::RuleSet& rules) const;

  // The simulation hooks (owned here), null when no simulation script runs.
  sim::ModHooks* start_scripts(const scripting::WorldView& world);
  void start_ui(scripting::CommandSink sink, const scripting::WorldView& world);
  void notify_ui(scripting::UiEvent event, std::string_view name, const sim::GameState& state);
  std::vector<scripting::UiMessage> take_messages();
  std::vector<scripting::UiDialog> take_dialogs();
  std::vector<ModNotice> take_notices();
  scripting::LuaModHooks* scripts() const noexcept { return lua_.get(); }
  scripting::ModsUi* ui() const noexcept { return ui_.get(); }

  void game_init(const sim::GameState& state, std::uint64_t seed);
  void game_load(const sim::GameState& state, const save::Sidecar* sidecar, std::uint64_t seed);
  void write(save::Sidecar& sidecar, const sim::GameState& state);

  const save::ModComparison& comparison() const noexcept { return comparison_; }
  const std::vector<save::SidecarMod>& kept() const noexcept { return kept_; }
  const std::vector<Active>& active() const noexcept { return active_; }
  std::vector<std::string> active_ids() const;
  bool remake_only() const noexcept;

  // Key and value lines for crash reports.
  CrashLines crash_info() const;

 private:
  SessionMods();
  void add(mods::Package package, const save::SidecarMod* saved, const ModChoices* choices);
  void take_suspensions(std::vector<scripting::ModSuspension> suspensions, bool from_ui, std::vector<ModNotice>& out) const;

  std::vector<Active> active_;
  std::vector<save::SidecarMod> kept_;
  save::ModComparison comparison_;
  std::string language_ = "en";
  mods::ModTexts texts_;
  mods::ModTexts texts_en_;
  std::unique_ptr<scripting::LuaModHooks> lua_;
  std::vector<ModNotice> notices_;
  std::vector<mods::Package> ui_packages_;
  ModChoices choices_;
  mods::ModTexts ui_texts_;
  mods::ModTexts ui_texts_en_;
  scripting::WorldView ui_world_;
  std::unique_ptr<scripting::ModsUi> ui_;
};

// Reads the files of the package that a script asks for by their path inside the package; nothing
// for any path the package does not list. The package must outlive the source.
scripting::ScriptSource package_source(const mods::Package* package);

// The crash lines of the registered session mods; empty between games.
CrashLines mods_crash_info();

}  // namespace vlk::app

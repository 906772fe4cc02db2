#pragma once
// One running game of the game program and everything saved with it: the save set it runs on, the
// decoded AV.DAT with the player's view words, the rule set, the transport network and city
// model, the simulation, the message log, the statistics and the session mods. A session starts
// a new game on a map or loads a saved one, advances it tick by tick, writes it back as a save
// folder and condenses it into a state hash that replays compare. Main thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/app/insights/insights.hpp>
#include <vlk/app/messages/message_log.hpp>
#include <vlk/app/tools/tool_choices.hpp>
#include <vlk/app/windows/map_window_view.hpp>
#include <vlk/render/camera.hpp>
#include <vlk/save/av_codec.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/save/sidecar.hpp>
#include <vlk/scripting/mods_ui.hpp>
#include <vlk/scripting/ui_message.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/commands/execute.hpp>
#include <vlk/sim/economy.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/rule_set.hpp>
#include <vlk/world/game_tables.hpp>
#include <vlk/world/map_data.hpp>

namespace vlk::sim {
class Simulation;
class World;
namespace transport {
class Network;
class TransportWorld;
}  // namespace transport
namespace city {
class City;
class CityWorld;
struct BasePriceSource;
}  // namespace city
}  // namespace vlk::sim

namespace vlk::app {

class GameMods;
class SessionMods;
struct ModNotice;

// A game that cannot be started or loaded; the text says why.
class SessionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The player's own rule changes, put on top of the program-file rules (before the mods' patches).
using RulePatchHook = std::function<void(sim::RuleSet&)>;

// How a game started, for recording replays.
struct ReplayOrigin {
  bool from_save = false;
  save::SaveSet files{save::SetKind::map};
  std::string origin;
  std::uint32_t scenario = 0;
  sim::RuleOptions rules;
  bool first_of_run = false;
  bool day_night = false;
  std::optional<bool> new_game_setup;
};

// A state-hash checkpoint: the session's tick count and the first 16 hex digits of the hash.
struct ReplayCheckpoint {
  std::uint64_t tick = 0;
  std::string hash;
  bool operator==(const ReplayCheckpoint&) const = default;
};

// The player switched day and night (which the market reads) on or off when the session had run
// `tick` ticks: replays keep these and apply them at the same ticks.
struct DayNightChange {
  std::uint64_t tick = 0;
  bool on = false;
  bool operator==(const DayNightChange&) const = default;
};

class GameSession {
 public:
  // The result of a previewed command and the map after it (none when the command did not reach
  // a network).
  struct MapAfter {
    sim::cmd::Result result;
    std::optional<world::MapData> after;
  };
  struct MapWindows {
    std::array<MapWindowView, 2> views{};
    bool dual = false;
    std::int32_t split = 352;
    bool operator==(const MapWindows&) const = default;
  };
  using ToolChoices = app::ToolChoices;

  // Most player commands that mods may submit between two simulation ticks.
  static constexpr std::size_t kMaxModCommandsPerTick = 256;
  // Session ticks between two replay checkpoints in Modern runs: one game week.
  static constexpr std::uint64_t kCheckpointTicks = 52416;

  // A new game on the map folder. `tables` null: economy only (no network, no city); `mods`
  // null: no mods; `bases` null: no stock base-price inputs. Throws SessionError.
  static std::unique_ptr<GameSession> new_game(const std::filesystem::path& folder, std::uint32_t scenario,
                                               const world::GameTables* tables, const sim::RuleOptions& rules,
                                               const RulePatchHook& patch, const GameMods* mods,
                                               const sim::city::BasePriceSource* bases, bool first_of_run);
  // A new game on a map set in memory; `origin` names where it came from.
  static std::unique_ptr<GameSession> new_game(save::SaveSet set, std::string origin, std::uint32_t scenario,
                                               const world::GameTables* tables, const sim::RuleOptions& rules,
                                               const RulePatchHook& patch, const GameMods* mods,
                                               const sim::city::BasePriceSource* bases, bool first_of_run);
  // A saved game from its folder; the rule options stored with it win over `rules`. Throws
  // SessionError.
  static std::unique_ptr<GameSession> load(const std::filesystem::path& folder, const world::GameTables* tables,
                                           const sim::RuleOptions& rules, const RulePatchHook& patch,
                                           const GameMods* mods, const sim::city::BasePriceSource* bases);
  static std::unique_ptr<GameSession> load(save::SaveSet set, std::string origin, const world::GameTables* tables,
                                           const sim::RuleOptions& rules, const RulePatchHook& patch,
                                           const GameMods* mods, const sim::city::BasePriceSource* bases);

  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;
  GameSession(GameSession&&) = delete;
  GameSession& operator=(GameSession&&) = delete;
  ~GameSession();

  const ReplayOrigin& replay_origin() const noexcept { return origin_; }
  const std::vector<ReplayCheckpoint>& replay_checkpoints() const noexcept { return checkpoints_; }
  // Every switch of day and night since the game started, in order.
  const std::vector<DayNightChange>& day_night_changes() const noexcept { return day_night_changes_; }

  // 64 lower-case hex digits of SHA-256 over the synchronised save files (view words zeroed), the
  // count limits and extra buses of the sidecar, and the random clock.
  std::string state_hash();
  // Sets the game state's new-game-setup flag and records it for replays.
  void mark_loaded_before_first_game(bool value);
  // Writes the game into the folder as a save folder; problems are in the report, never thrown.
  // The same as `write_save` of `encode_save`.
  save::IoReport save(const std::filesystem::path& folder);
  // The game as `save` writes it, made in memory and owning its bytes, so that it can be written
  // later and on another thread: the save folder's files with the sidecar, and what the log line
  // of a written save says of the game.
  struct EncodedSave {
    save::EncodedSet files;
    std::string name;  // the game's name, UTF-8
    std::string when;  // "yyy-mm-dd hh:00, cash n units"
  };
  EncodedSave encode_save();
  // Writes an encoded game into the folder; touches nothing of a session. Problems are in the
  // report, never thrown.
  static save::IoReport write_save(const EncodedSave& game, const std::filesystem::path& folder);

  // ---- view words of AV.DAT ----
  void set_view(const render::Camera& camera);
  render::Camera start_camera() const;
  MapWindows map_windows() const;
  void set_map_windows(const MapWindows& windows);
  ToolChoices tool_choices() const;
  void set_tool_choices(const ToolChoices& choices);
  std::uint16_t end_code_word() const;
  int satellite_stage() const;
  int diagram_vehicle() const;
  void set_diagram_vehicle(int slot);
  // Day and night for the market's prices; a change is kept for the replay (nothing without a
  // city model).
  void set_day_night(bool on);
  bool day_night() const noexcept;

  // Writes the text into the DOS game's message buffer of the city model (nothing without one).
  void message_text(std::string_view text);
  MessageLog& message_log() noexcept { return message_log_; }
  const MessageLog& message_log() const noexcept { return message_log_; }

  // One tick; in Modern runs also statistics and, every kCheckpointTicks, a checkpoint.
  sim::Outcome tick();
  // The start events first, then those of the simulation, the city and the network's news.
  sim::Events take_events();

  sim::GameState& state() noexcept;
  const sim::GameState& state() const noexcept;
  sim::Simulation& simulation() noexcept { return *sim_; }
  const sim::Simulation& simulation() const noexcept { return *sim_; }
  const sim::RuleOptions& rules() const noexcept;
  // Sets one rule option of the running game through the simulation's rule command.
  sim::cmd::Result change_rule(const sim::OptionInfo& option, std::int32_t value);
  const std::string& rules_hash() const noexcept { return rules_hash_; }

  std::uint64_t id() const noexcept { return id_; }
  bool has_transport() const noexcept { return net_ != nullptr; }
  sim::city::City* city() noexcept { return city_.get(); }
  const sim::city::City* city() const noexcept { return city_.get(); }
  sim::transport::Network* network() noexcept { return net_.get(); }
  const sim::transport::Network* network() const noexcept { return net_.get(); }
  const Insights& insights() const noexcept { return insights_; }
  std::uint64_t ticks() const noexcept { return ticks_; }
  const std::string& name() const noexcept { return name_; }
  std::uint32_t scenario() const noexcept { return scenario_; }
  SessionMods* mods() noexcept { return mods_.get(); }
  const SessionMods* mods() const noexcept { return mods_.get(); }

  // The saved mods against the installed ones; empty without mods.
  save::ModComparison mod_changes() const;
  std::vector<scripting::UiMessage> take_mod_messages();
  std::vector<scripting::UiDialog> take_mod_dialogs();
  std::vector<ModNotice> take_mod_notices();
  void notify_mod_ui(scripting::UiEvent event, std::string_view name);

  // ---- map data ----
  world::MapData map_data() const;
  // Runs the command on a copy of the game; the live game is not changed.
  MapAfter preview_map(const sim::cmd::Command& command, bool free);
  // The map of a copy of the network after `change`; none without a network or when the copy's
  // map cannot be read.
  std::optional<world::MapData> preview_network(const std::function<void(sim::transport::Network&)>& change) const;

 private:
  GameSession();

  void setup_transport(const world::GameTables& tables, const std::string& origin, bool unlimited_catalogue);
  void setup_city(const world::GameTables& tables, const save::AvImage& image, const sim::city::BasePriceSource* bases,
                  sim::Rng& rng);
  sim::World& world();
  save::LoadHooks load_hooks();
  void attach_models();
  void start_mods();
  std::uint64_t mod_seed() const;
  void sync_set();
  void load_news_tables();
  void reservations_from_json(const save::Sidecar& sidecar);
  void accept_mod_command(std::string_view mod, const sim::cmd::Command& command);

  save::SaveSet set_{save::SetKind::save};
  save::AvImage av_;
  std::unique_ptr<SessionMods> mods_;
  std::optional<sim::RuleSet> rule_set_;
  std::unique_ptr<sim::transport::Network> net_;
  std::unique_ptr<sim::transport::TransportWorld> world_;
  std::unique_ptr<sim::city::City> city_;
  std::unique_ptr<sim::city::CityWorld> city_world_;
  std::unique_ptr<sim::Simulation> sim_;
  sim::Events pending_;
  MessageLog message_log_;
  Insights insights_;
  std::uint64_t ticks_ = 0;
  ReplayOrigin origin_;
  std::vector<ReplayCheckpoint> checkpoints_;
  std::vector<DayNightChange> day_night_changes_;
  std::string name_;
  std::uint32_t scenario_ = 0;
  std::string rules_hash_;
  std::uint64_t id_ = 0;
  std::uint64_t mod_command_tick_ = 0;
  std::size_t mod_commands_in_tick_ = 0;
};

// The effective rule set of a game: the vanilla rules of the program file's build (or the
// built-in ones without tables), the player's patch, the mods' patches; applied to the network's
// transport tables, its parameters copied into `options`. Returns the rules hash.
std::string apply_effective_rules(const world::GameTables* tables, const RulePatchHook& patch,
                                  const SessionMods* mods, sim::transport::Network* net, sim::RuleOptions& options,
                                  std::optional<sim::RuleSet>& rule_set);
// Reads a map or save folder; throws SessionError "{} cannot be read: {}".
save::SaveSet read_set(const std::filesystem::path& folder, save::SetKind kind);
// The map data of a network with the given AV.DAT bytes.
world::MapData network_map_data(const sim::transport::Network& net, std::vector<std::uint8_t> av,
                                std::string_view origin);

}  // namespace vlk::app

// The game session: its life cycle, the set-up steps shared by new and loaded games, new games,
// ticks, events, rule changes and the plumbing between the session mods and the game.
#include <vlk/app/session/game_session.hpp>

#include <atomic>
#include <exception>
#include <utility>

#include <vlk/app/gamedata/game_mods.hpp>
#include <vlk/app/gamedata/session_mods.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/save/catalogue_ext.hpp>
#include <vlk/save/city_values.hpp>
#include <vlk/save/new_game.hpp>
#include <vlk/sim/city/blocks.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/city/city_world.hpp>
#include <vlk/sim/city/news.hpp>
#include <vlk/sim/city/subsidiaries.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/sim/transport/movement.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/tables.hpp>
#include <vlk/sim/transport/transport_world.hpp>
#include <vlk/sim/world.hpp>
#include <vlk/world/exe_tables.hpp>

namespace vlk::app {
namespace {

// Ids start at 1 and grow by one for each session the process makes. The counter is atomic, so
// sessions made on different threads still get different numbers.
std::atomic<std::uint64_t> next_session_id{1};

// DS offset of the first-game greeting in the program file's texts.
constexpr std::uint32_t kGreetingDs = 0x52D3;
// The news event of the first new game of a run.
constexpr int kFirstGameNews = 0x38;
// AV.DAT words read by the session itself.
constexpr std::size_t kSizeClassWord = 0xE7A;
// Byte offsets into the raw AV image. `new_game` copies the two names from here into the game
// state.
constexpr std::size_t kCityNameAt = 0x20;
constexpr std::size_t kCompanyNameAt = 0xE3E;

}  // namespace

// `fetch_add` returns the value before the addition, so the first session gets 1 and the second
// gets 2.
GameSession::GameSession() : id_(next_session_id.fetch_add(1)) {}

// Defaulted here because destroying the `unique_ptr` members needs complete types, and this file
// includes the headers of the network, city and simulation.
GameSession::~GameSession() = default;

// ---- set-up steps ----

void GameSession::setup_transport(const world::GameTables& tables, const std::string& origin,
                                  bool unlimited_catalogue) {
  // The old transport world was built on the network that the next line replaces, so it goes
  // first.
  world_.reset();
  net_ = std::make_unique<sim::transport::Network>();
  sim::transport::load_game_tables(net_->tables, tables);
  // The loader returns nothing that is checked here; the tables themselves tell whether every part
  // arrived. Without this check the map and records below would be read against partial tables.
  if (!net_->tables.fully_loaded()) throw SessionError("the executable's transport tables are incomplete (see the log)");
  // An empty optional means success; otherwise it holds the problem text, which goes out behind
  // the name of the place the files came from.
  if (const std::optional<std::string> problem = save::load_map_layers(set_, net_->map, unlimited_catalogue)) {
    throw SessionError(fmt::format("{}: {}", origin, *problem));
  }
  if (!set_.read_network(*net_)) throw SessionError("the transport records have the wrong size (see the log)");
  // Built last: when a step above throws, `world_` stays empty and `world()` does not hand out a
  // half-read network.
  world_ = std::make_unique<sim::transport::TransportWorld>(*net_, sim::null_world());
}

// Needs `setup_transport` before it, since the city is built on `*net_`, and
// `apply_effective_rules` too if the rules are to reach the city tables. The city keeps a pointer
// to `rng`, so the caller's generator must live until `attach_models` points the city at the
// simulation's own.
void GameSession::setup_city(const world::GameTables& tables, const save::AvImage& image,
                             const sim::city::BasePriceSource* bases, sim::Rng& rng) {
  // The old city world refers to the city replaced on the next line, so it is dropped before it.
  city_world_.reset();
  city_ = std::make_unique<sim::city::City>(*net_);
  sim::city::load_game_tables(city_->tables, tables);
  // The order matters: loading the tables afterwards would overwrite the rule values, and
  // `init_from_tables` has to see the patched ones.
  if (rule_set_) rule_set_->apply_to(net_->tables, city_->tables);
  city_->init_from_tables();
  if (bases != nullptr) {
    city_->bases = *bases;
  } else {
    VLK_LOG_INFO("app", "no stock base-price inputs (PLT1..3.COL, BASE.DAT); the market moves against zero bases");
    city_->bases = sim::city::BasePriceSource{.pointer_segment = sim::city::City::kDefaultPointerSegment};
  }
  city_->rng = &rng;
  save::read_city(set_, image, *city_);
  city_world_ = std::make_unique<sim::city::CityWorld>(*city_, world_.get());
}

// Returns the outermost layer there is: the city world, which was given the transport world, then
// the transport world alone, then the null world of a session with economy only.
sim::World& GameSession::world() {
  if (city_world_) return *city_world_;
  if (world_) return *world_;
  return sim::null_world();
}

// Fills a hook only when the models it works on exist. The lambdas hold `this` and look at `net_`
// and `city_` when they run, so the hooks must not outlive the session.
save::LoadHooks GameSession::load_hooks() {
  save::LoadHooks hooks;
  if (net_) {
    hooks.rebuild_city_blocks = [this] { net_->city = sim::transport::rebuild_city_blocks(net_->map, net_->tables); };
  }
  if (net_ && city_) {
    hooks.after_load = [this](sim::GameState& state) {
      sim::city::rebuild_on_load(*city_, state);
      sim::transport::sync_economy(*net_, state);
    };
  }
  return hooks;
}

// Call it once `sim_` exists. Until then the city draws from the generator given to `setup_city`,
// which in `new_game` is a local variable already moved into the simulation; without the new
// pointer the city would keep the address of a dead object.
void GameSession::attach_models() {
  if (city_) {
    city_->rng = &sim_->rng();
    if (city_world_) city_world_->bind_state(sim_->state());
  }
  sim_->attach(net_.get(), city_.get());
}

std::uint64_t GameSession::mod_seed() const {
  // The generator's state fills the bits from 32 up and AV word 0 the low ones: state 2 and word 5
  // give 0x200000005.
  return (std::uint64_t{sim_->rng().state()} << 32) | av_.word(0);
}

// Builds the rules in layers: the vanilla values, then the patch hook, then the mods, so a mod has
// the last word over the hook. Writes the outcome to `net`, `options` and `rule_set` and returns
// the hash of the final rules.
std::string apply_effective_rules(const world::GameTables* tables, const RulePatchHook& patch,
                                  const SessionMods* mods, sim::transport::Network* net, sim::RuleOptions& options,
                                  std::optional<sim::RuleSet>& rule_set) {
  // Both tables live outside the lambda because `vanilla` is given their addresses and the city
  // tables are used again after it returns.
  std::optional<sim::transport::Tables> transport_tables;
  std::optional<sim::city::CityTables> city_tables;
  sim::RuleSet rules = [&] {
    // Without tables there is no layout to tell the currency from, so the rules get no table data
    // and count in marks.
    if (tables == nullptr) return sim::RuleSet::vanilla(nullptr, nullptr, sim::Currency::dm);
    city_tables.emplace();
    sim::city::load_game_tables(*city_tables, *tables);
    transport_tables.emplace();
    sim::transport::load_game_tables(*transport_tables, *tables);
    const sim::Currency currency = sim::currency_of_layout(tables->layout_id);
    VLK_LOG_INFO("app", "rules of the {} build: money in {}", log::untrusted(tables->layout_id, 64),
                 sim::to_string(currency));
    return sim::RuleSet::vanilla(&*transport_tables, &*city_tables, currency);
  }();
  if (patch) patch(rules);
  if (mods != nullptr) mods->patch_rules(rules);
  // In a new game no city exists yet, so the city half goes into the temporary tables;
  // `setup_city` applies the stored rule set again to the real ones.
  if (tables != nullptr && net != nullptr) rules.apply_to(net->tables, *city_tables);
  // The parameters go into the options before hashing, because the hash is taken over the rules
  // together with these options.
  options.params = rules.params();
  std::string hash = rules.hash(options);
  // Moved out only after the hash has been computed from it.
  rule_set = std::move(rules);
  return hash;
}

// ---- new games ----

std::unique_ptr<GameSession> GameSession::new_game(const std::filesystem::path& folder, std::uint32_t scenario,
                                                   const world::GameTables* tables, const sim::RuleOptions& rules,
                                                   const RulePatchHook& patch, const GameMods* mods,
                                                   const sim::city::BasePriceSource* bases, bool first_of_run) {
  VLK_LOG_SCOPE("GameSession::new_game", "folder={} scenario={} transport={}", log::path_str(folder), scenario,
                tables != nullptr);
  save::SaveSet set = read_set(folder, save::SetKind::map);
  return new_game(std::move(set), folder.string(), scenario, tables, rules, patch, mods, bases, first_of_run);
}

// The order of steps is fixed: mods come before the rules they patch, transport before the rules
// written into its tables, the city after the rules are settled, and the simulation after the
// starting state is complete.
std::unique_ptr<GameSession> GameSession::new_game(save::SaveSet set, std::string origin, std::uint32_t scenario,
                                                   const world::GameTables* tables, const sim::RuleOptions& rules,
                                                   const RulePatchHook& patch, const GameMods* mods,
                                                   const sim::city::BasePriceSource* bases, bool first_of_run) {
  std::unique_ptr<GameSession> s(new GameSession());
  // A working copy: the effective parameters are written into it, while `origin_.rules` keeps the
  // options as the caller gave them.
  sim::RuleOptions options = rules;
  s->origin_.from_save = false;
  // A copy, taken before `set` is moved into the session two steps below, so that the origin keeps
  // the files as they were at the start.
  s->origin_.files = set;
  s->origin_.origin = origin;
  s->origin_.scenario = scenario;
  s->origin_.rules = rules;
  s->origin_.first_of_run = first_of_run;
  s->origin_.day_night = bases != nullptr && bases->day_night;
  s->set_ = std::move(set);
  const std::string shown = log::untrusted(origin, 512);

  if (mods != nullptr) s->mods_ = SessionMods::for_new_game(*mods);
  if (tables != nullptr) s->setup_transport(*tables, shown, options.tweak.unlimited_catalogue);
  s->rules_hash_ = apply_effective_rules(tables, patch, s->mods_.get(), s->net_.get(), options, s->rule_set_);
  // The set-up draws from this generator, and it is later moved into the simulation, which carries
  // on from the same point of the sequence.
  sim::Rng rng(1, sim::TermSource::nominal_clock);

  try {
    if (tables != nullptr && s->net_) {
      s->net_->rules = options;
      const save::AvImage map_av = s->set_.av();
      s->setup_city(*tables, map_av, bases, rng);
      // The real game state comes only from `start_new_game`, but `news_reset` wants one now;
      // whatever it writes here is thrown away.
      sim::GameState scratch;
      sim::city::news_reset(*s->city_, scratch);
      s->city_->state.scenario = static_cast<std::uint16_t>(scenario);
      s->city_->state.market.majority_a = 0;
      s->city_->state.market.majority_b = 0;
    }
    save::LoadHooks hooks = s->load_hooks();
    if (first_of_run && s->city_) {
      const std::string greeting = world::dgroup_text(tables->text_windows, kGreetingDs).value_or(std::string());
      GameSession* self = s.get();
      // The existing hook is moved into `inner` before the member is assigned, and it runs first,
      // so the greeting and the news event meet a city that is already rebuilt. `self` is the
      // session on the heap and stays valid when `s` is returned.
      hooks.after_load = [self, greeting, inner = std::move(hooks.after_load)](sim::GameState& state) {
        if (inner) inner(state);
        if (!greeting.empty()) {
          // Takes the rules from the network because `sim_` does not exist yet; `message_text`
          // reads them from the simulation.
          sim::city::write_message_buffer(*self->city_, greeting, self->net_->rules);
        } else {
          VLK_LOG_DEBUG("app", "no greeting text DS:{:#06x} in the executable tables", kGreetingDs);
        }
        const int fired = sim::city::news_event(*self->city_, state, kFirstGameNews);
        VLK_LOG_INFO("app", "first new game after the start: news 0x38 {}", fired != 0 ? "fired" : "cancelled");
      };
    }
    save::NewGameResult started = save::start_new_game(s->set_, scenario, s->world(), hooks, options);
    s->av_ = std::move(started.av);
    // Events of the start wait here until the first `take_events`, which puts them in front.
    s->pending_ = std::move(started.events);
  } catch (const SessionError&) {
    // A `SessionError` already carries its own message, so it passes without the wrapping below.
    throw;
  } catch (const std::exception& e) {
    throw SessionError(fmt::format("new game on {} (scenario {}) failed: {}", shown, scenario, e.what()));
  }
  // The length comes from the field in the state, so the raw image must reach at least the offset
  // plus that size. Both names must be in place before the simulation is built from this state.
  std::copy_n(s->av_.raw.begin() + kCityNameAt, s->av_.state.city_name.size(), s->av_.state.city_name.begin());
  std::copy_n(s->av_.raw.begin() + kCompanyNameAt, s->av_.state.company_name.size(),
              s->av_.state.company_name.begin());
  if (s->net_) {
    if (!s->city_) s->net_->city.size_class = s->av_.word(kSizeClassWord);
    sim::transport::sync_economy(*s->net_, s->av_.state);
  }
  s->sim_ = std::make_unique<sim::Simulation>(s->av_.state, s->world(), std::move(rng), options);
  // From here on the city uses the simulation's generator and state; mods start only after this.
  s->attach_models();
  s->name_ = s->av_.name();
  s->scenario_ = scenario;
  s->start_mods();
  if (s->mods_) s->mods_->game_init(s->sim_->state(), s->mod_seed());
  VLK_LOG_INFO("app", "new game '{}' (scenario {}) from {}: cash {} units, {}", log::untrusted(formats::game_name_to_utf8(s->name_), 64), scenario,
               shown, s->sim_->state().cash, s->net_ ? "with transport" : "economy only");
  return s;
}

// ---- the running game ----

sim::GameState& GameSession::state() noexcept { return sim_->state(); }
const sim::GameState& GameSession::state() const noexcept { return sim_->state(); }
const sim::RuleOptions& GameSession::rules() const noexcept { return sim_->rules(); }

void GameSession::set_day_night(bool on) {
  // Without a city, or when nothing changes, no entry is made, so the list holds real switches
  // only. A switch after three ticks is noted as tick 3 and first affects the fourth.
  if (!city_ || city_->bases.day_night == on) return;
  city_->bases.day_night = on;
  day_night_changes_.push_back({ticks_, on});
}

bool GameSession::day_night() const noexcept { return city_ && city_->bases.day_night; }

void GameSession::message_text(std::string_view text) {
  if (city_) sim::city::write_message_buffer(*city_, text, sim_->rules());
}

// `ticks_` rises before the simulation runs, so the first tick is number 1. It counts under all
// rules, while insights and checkpoints are kept only with `modern_construction` on.
sim::Outcome GameSession::tick() {
  ++ticks_;
  const sim::Outcome outcome = sim_->tick();
  if (!sim_->rules().modern_construction) return outcome;
  insights_.observe(sim_->state(), net_.get());
  // Taken after the tick has run, so a checkpoint describes the state at the end of that tick; the
  // first 16 characters of the hash are kept.
  if (ticks_ % kCheckpointTicks == 0) checkpoints_.push_back(ReplayCheckpoint{ticks_, state_hash().substr(0, 16)});
  return outcome;
}

// Empties every source and joins the events in a fixed order: start of game, simulation, city,
// transport news. The simulation's command results are taken and dropped on the way.
sim::Events GameSession::take_events() {
  (void)sim_->take_results();
  sim::Events out = std::move(pending_);
  // A moved-from container may still hold something; clearing it makes sure that the start events
  // are not handed out twice.
  pending_.clear();
  sim::Events from_sim = sim_->take_events();
  out.insert(out.end(), from_sim.begin(), from_sim.end());
  if (city_) {
    sim::Events from_city = city_->take_events();
    out.insert(out.end(), from_city.begin(), from_city.end());
  }
  if (net_) {
    out.insert(out.end(), net_->news.begin(), net_->news.end());
    net_->news.clear();
  }
  return out;
}

// Runs the command at once instead of submitting it for a tick. A refusal leaves the rules hash as
// it was.
sim::cmd::Result GameSession::change_rule(const sim::OptionInfo& option, std::int32_t value) {
  const sim::cmd::Result result = sim_->execute_now(sim::cmd::make_set_rule(option.id, value), false);
  if (result.reason != sim::cmd::Reason::none) {
    VLK_LOG_WARN("app", "rule option {} = {} refused in the running game: {} (lock {})", option.id, value,
                 sim::cmd::reason_name(result.reason),
                 sim::cmd::rule_lock_name(static_cast<sim::cmd::RuleLock>(result.code)));
    return result;
  }
  // The hash covers the options as well as the rule set, so a changed option needs a new one.
  if (rule_set_) rules_hash_ = rule_set_->hash(sim_->rules());
  VLK_LOG_INFO("app", "rule option {} = {} in the running game (tick {}): {} active, rules hash {}", option.id, value,
               sim_->ticks(), sim::active_options(sim_->rules()).size(), rules_hash_);
  return result;
}

// ---- mods ----

void GameSession::start_mods() {
  // Needs `sim_`, whose rules and hooks are used below. The view carries pointers into the
  // session, and the network and rule set may be null.
  if (!mods_) return;
  const scripting::WorldView view{net_.get(), nullptr, &sim_->rules(), rule_set_ ? &*rule_set_ : nullptr};
  if (sim::ModHooks* hooks = mods_->start_scripts(view)) sim_->set_hooks(hooks);
  mods_->start_ui([this](std::string_view mod, const sim::cmd::Command& command) { accept_mod_command(mod, command); },
                  view);
}

// Lets through at most `kMaxModCommandsPerTick` commands, counted over all mods together, between
// two ticks. With a limit of 3, the first three are submitted, the fourth is dropped with a
// warning and the fifth is dropped silently.
void GameSession::accept_mod_command(std::string_view mod, const sim::cmd::Command& command) {
  const std::uint64_t t = sim_->ticks();
  // A new tick number starts a new count, and the command at hand is already the first of it.
  if (t != mod_command_tick_) {
    mod_command_tick_ = t;
    mod_commands_in_tick_ = 1;
  } else if (mod_commands_in_tick_ < kMaxModCommandsPerTick) {
    ++mod_commands_in_tick_;
  } else {
    // The comparison uses the value before the increment, so it holds once per tick and the log
    // gets one line, however many commands follow.
    if (mod_commands_in_tick_++ == kMaxModCommandsPerTick) {
      VLK_LOG_WARN("mods",
                   "more than {} player commands from mods before tick {}; mod '{}' and later ones are dropped "
                   "until the tick runs",
                   kMaxModCommandsPerTick, t + 1, log::untrusted(mod, 128));
    }
    return;
  }
  VLK_LOG_DEBUG("mods", "player command of mod '{}' (ui): {}", log::untrusted(mod, 128), sim::cmd::to_string(command));
  sim_->submit(command, false);
}

void GameSession::notify_mod_ui(scripting::UiEvent event, std::string_view name) {
  // A session without mods ignores the event; the `take_` functions below return empty lists in
  // that case.
  if (mods_) mods_->notify_ui(event, name, sim_->state());
}

std::vector<scripting::UiMessage> GameSession::take_mod_messages() {
  return mods_ ? mods_->take_messages() : std::vector<scripting::UiMessage>{};
}

std::vector<scripting::UiDialog> GameSession::take_mod_dialogs() {
  return mods_ ? mods_->take_dialogs() : std::vector<scripting::UiDialog>{};
}

std::vector<ModNotice> GameSession::take_mod_notices() {
  return mods_ ? mods_->take_notices() : std::vector<ModNotice>{};
}

save::ModComparison GameSession::mod_changes() const { return mods_ ? mods_->comparison() : save::ModComparison{}; }

// ---- what the window context asks of a session ----

const sim::transport::Network* session_network(const GameSession& session) noexcept { return session.network(); }
// Never null, but it needs a session whose simulation exists, because `state()` dereferences
// `sim_`.
const sim::GameState* session_game_state(const GameSession& session) noexcept { return &session.state(); }
void session_message_text(GameSession& session, std::string_view text) { session.message_text(text); }

}  // namespace vlk::app

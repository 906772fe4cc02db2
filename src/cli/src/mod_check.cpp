// The mod check: the driver that orders the stages, the stages that look at the package itself
// (compatibility, art, rules, texts, maps, scripts, lint) and the two runs of the simulation
// script (determinism in three lanes, storage migration).
#include <vlk/cli/mod_check.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/content/vfs.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/mods/art_check.hpp>
#include <vlk/mods/asset_check.hpp>
#include <vlk/mods/mod_maps.hpp>
#include <vlk/mods/mod_setup.hpp>
#include <vlk/mods/mod_texts.hpp>
#include <vlk/mods/package.hpp>
#include <vlk/mods/package_layer.hpp>
#include <vlk/mods/resolver.hpp>
#include <vlk/mods/rule_patch.hpp>
#include <vlk/save/av_codec.hpp>
#include <vlk/scripting/api.hpp>
#include <vlk/scripting/lua_lint.hpp>
#include <vlk/scripting/lua_mod_hooks.hpp>
#include <vlk/scripting/mod_info.hpp>
#include <vlk/scripting/mods_ui.hpp>
#include <vlk/scripting/sandbox.hpp>
#include <vlk/sim/city/city_tables.hpp>
#include <vlk/sim/clock.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/economy.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/hooks.hpp>
#include <vlk/sim/rng.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/rule_set.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/sim/transport/tables.hpp>
#include <vlk/sim/world.hpp>
#include <vlk/texts/mod_text_checks.hpp>

#include "commands/sim_inputs.hpp"

namespace vlk::cli {

// The severity and stage columns are padded to 8 and 13 characters. Their sum, 21, is the indent
// of the detail lines below, so details line up under the location and message; changing one width
// means changing the indent too.
std::string CheckFinding::to_string() const {
  std::string text = fmt::format("{:<8}{:<13}{}{}{}", severity == CheckSeverity::error ? "error" : "warning", stage,
                                 where, where.empty() ? "" : ": ", message);
  if (!rule.empty()) text += fmt::format(" [{}]", rule);
  std::string_view rest = detail;
  // Splits the detail at its newlines. The last piece has no newline and ends the loop through the
  // break; a detail that ends in a newline leaves an empty rest instead, so no blank indented line
  // is added.
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    text += '\n';
    text.append(21, ' ');
    text += rest.substr(0, end);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return text;
}

std::size_t CheckReport::count(CheckSeverity severity) const {
  std::size_t n = 0;
  for (const CheckFinding& f : findings) n += f.severity == severity ? 1 : 0;
  return n;
}

namespace {

// Limits of every sandbox the check starts.
scripting::Limits sandbox_limits() {
  // 10 million instructions, 64 MiB of memory and strings of up to 1 MiB. The load test and the
  // later game runs share these values, so a script is not accepted under one set and played under
  // another.
  scripting::Limits limits;
  limits.instruction_budget = 10000000;
  limits.memory_cap = 67108864;
  limits.max_errors = 3;
  limits.max_string = 1048576;
  return limits;
}

// The land of the synthetic game: 847700 over 128 rows, the rest of the world as the base has it.
constexpr std::int32_t kLandSum = 847700;
constexpr std::int32_t kStammkapital = 103847964;
// A zero byte and the letters "VLK_MOD", most significant first.
constexpr std::uint64_t kGameSeed = 0x00564C4B5F4D4F44ULL;

// Replaces only the land row value of the base world. With kLandSum, row 0 yields 6706 and the
// other rows 6622, the same on each call, so the world itself adds no difference between lanes.
class SyntheticWorld final : public sim::World {
 public:
  ~SyntheticWorld() override = default;
  std::int32_t land_row_value(unsigned row) override { return sim_inputs::land_row_value(kLandSum, row); }
};

// Sorts the reasons that come from checking a package by itself from those that would keep it out
// of the game anyway; check_compat warns about the former and reports the latter as errors.
bool is_dependency_reason(mods::ExclusionReason reason) {
  using R = mods::ExclusionReason;
  return reason == R::missing_dependency || reason == R::dependency_disabled || reason == R::dependency_version ||
         reason == R::dependency_excluded;
}

// The hour is a separate argument, not taken from the state. Year 1, month 2, day 3 and hour 12
// give "001-02-03 12:00".
std::string game_time(const sim::GameState& state, unsigned hour) {
  return fmt::format("{:03}-{:02}-{:02} {:02}:00", state.year, state.month, state.day, hour);
}

// Without a newline, find returns npos and the whole text comes back. The result points into the
// argument and must not outlive it.
std::string_view first_line(std::string_view text) { return text.substr(0, text.find('\n')); }

// Checks one package, once: run moves the report out at the end. The stages hand their results on
// through members, so their order matters. run fills package_ and vfs_, check_rules sets the rules
// the games are played with, and check_texts loads the texts that scripts and lint look up. The
// game stages run only if check_scripts could load the simulation script.
class ModChecker {
 public:
  ModChecker(std::filesystem::path path, CheckOptions options)
      : path_(std::move(path)), options_(std::move(options)),
        plain_rules_(sim::RuleSet::vanilla(nullptr, nullptr, sim::Currency::dm)) {}
  // The closures from mod_info capture this, and the rule set is built with the addresses of the
  // table members. A copied checker would keep referring to the one it was copied from.
  ModChecker(const ModChecker&) = delete;
  ModChecker& operator=(const ModChecker&) = delete;

  CheckReport run();

 private:
  // One independent game. Members are destroyed in reverse order, so the simulation goes before
  // the hooks and the world it was given by pointer and reference. Keep this declaration order;
  // code that rebuilds a lane resets sim before hooks for the same reason.
  struct Lane {
    SyntheticWorld world;
    std::unique_ptr<scripting::LuaModHooks> hooks;
    std::unique_ptr<sim::Simulation> sim;
    std::vector<std::string> messages;
  };

  static constexpr unsigned kMigrateDays = 5;
  // Hooks that cost more per game hour than this (a few milliseconds) slow the fastest game
  // speeds, which run a game hour in about 14 ms.
  static constexpr std::uint64_t kSlowHourCost = 1000000;

  // Dereferences the optional without a test. The stages may call it because run returns early
  // unless the package was read without errors.
  const mods::ModManifest& manifest() const { return *package_.manifest; }
  const mods::ScriptPaths* scripts() const {
    const auto& s = manifest().contents.scripts;
    return s ? &*s : nullptr;
  }
  // Needs a scripts section in the manifest, as scripts() may return null. That holds in the game
  // stages, which follow a successful load of this very script.
  const std::string& sim_script() const { return scripts()->sim; }

  void add(CheckSeverity severity, std::string_view stage, std::string where, std::string message,
           std::string rule = {}, std::string detail = {});
  scripting::ModInfo mod_info() const;

  void check_compat();
  void check_art();
  void check_rules();
  void check_texts();
  void check_maps();
  bool check_scripts();
  void script_failure(std::string_view path, std::string_view context, const scripting::CallResult& result);
  void check_lint();

  std::unique_ptr<scripting::LuaModHooks> start_hooks();
  std::unique_ptr<Lane> new_game();
  bool reload(Lane& lane);
  std::vector<std::uint8_t> av_bytes(const sim::GameState& state) const;
  std::optional<std::string> compare(Lane& a, Lane& b) const;
  // Ticks the lane until `days` day changes have happened or its game has ended; drops messages.
  void play_days(Lane& lane, unsigned days);
  // The error finding of a sandbox that raised errors or was suspended, "{before} {count} error(s){after}"
  // and the suspension; false when it did neither.
  bool report_script_errors(const scripting::LuaModHooks& hooks, std::string_view stage, std::string_view before,
                            std::string_view after);
  // The note of what each hook cost per game hour in the run of `ticks` ticks (the costs less
  // those `before` it), and a warning when all of them together would slow the game down.
  void report_costs(const scripting::LuaModHooks& hooks, const std::vector<scripting::HookCost>& before,
                    std::uint64_t ticks);
  void check_determinism();
  void check_migration();

  std::filesystem::path path_;
  CheckOptions options_;
  CheckReport report_;
  mods::Package package_;
  content::Vfs vfs_;
  mods::ModTexts texts_en_;
  mods::ModTexts texts_de_;
  // Declared before rules_, so that the tables are destroyed after the rule set that was built
  // with their addresses.
  sim::transport::Tables transport_tables_;
  sim::city::CityTables city_tables_;
  // Stays empty when the manifest lists no rule files; start_hooks then shows plain_rules_ to the
  // script.
  std::optional<sim::RuleSet> rules_;
  sim::RuleSet plain_rules_;  // vanilla without tables, what scripts read when the mod patches no rule
  // Default options unless check_rules copies the patched parameters in. Games and hooks both use
  // this one object, so they agree on the rules.
  sim::RuleOptions options_rules_;
  // Supplies the parts of an AV image that the game state does not cover. check_determinism sets
  // it before the first comparison.
  save::AvImage av_template_;
};

// The one place where findings enter the report, so each of them also reaches the debug log. The
// log line gets escaped and shortened copies, while the finding keeps the full text. Logging has
// to come first, because the push moves the strings away.
void ModChecker::add(CheckSeverity severity, std::string_view stage, std::string where, std::string message,
                     std::string rule, std::string detail) {
  VLK_LOG_DEBUG("mods", "mod check {}: {} {} {}: {}", log::untrusted(report_.label, 1024),
                severity == CheckSeverity::error ? "error" : "warning", stage, log::untrusted(where, 1024),
                log::untrusted(message, 1024));
  report_.findings.push_back(CheckFinding{severity, std::string(stage), std::move(where), std::move(message),
                                          std::move(rule), std::move(detail)});
}

// Both closures look things up when they are called and go through this, so the checker must
// outlive any host that receives them. The text lookup knows only the English texts, which are
// empty until check_texts has run.
scripting::ModInfo ModChecker::mod_info() const {
  scripting::ScriptSource source = [this](std::string_view path) -> std::optional<std::string> {
    std::vector<std::uint8_t> bytes;
    // The call returns an error text on failure, so a filled result means the file could not be
    // read. The script host just sees "no such source".
    if (mods::read_package_file(package_, path, bytes, mods::default_mod_limits())) return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
  };
  scripting::TextLookup text = [this](std::string_view key) -> std::optional<std::string> {
    if (const mods::ModText* t = texts_en_.mod_text(manifest().id, key)) return t->utf8;
    return std::nullopt;
  };
  return scripting::make_mod_info(manifest(), std::move(source), std::move(text), {});
}

CheckReport ModChecker::run() {
  VLK_LOG_SCOPE("ModCheck", "path={} days={}", log::path_str(path_), options_.days);
  mods::PackageOptions read_options;
  read_options.limits = mods::default_mod_limits();
  read_options.originals = options_.originals;
  package_ = mods::read_package(path_, read_options);
  report_.label = package_.label();
  report_.hash = package_.hash;
  // Copied before the error test, so that a report on a broken package still names the mod when
  // its manifest could be read.
  if (package_.manifest) {
    report_.id = package_.manifest->id;
    report_.version = package_.manifest->version.to_string();
  }
  if (!package_.ok()) {
    for (const mods::PackageError& e : package_.errors) add(CheckSeverity::error, "package", e.file, e.message);
    // report_ is a member, so a plain return would copy it. The move leaves the checker's own
    // report drained, which is why a checker serves a single run.
    return std::move(report_);
  }
  report_.notes.push_back(fmt::format("package: {} file(s), mod.json valid, package hash {}", package_.files.size(),
                                      package_.hash.substr(0, 16)));
  // Texts and maps are read through this file system and not from the package, so the mount has to
  // precede those stages. Both content classes are given, as the check looks at cosmetic and game
  // content alike.
  vfs_.mount(std::make_shared<const mods::PackageLayer>(package_), content::kCosmeticContent | content::kGameContent);

  check_compat();
  check_art();
  check_rules();
  check_texts();
  check_maps();
  // A script that failed here has its finding already; the game stages are then skipped, as they
  // would fail on the same script. Lint still runs and may point at the cause.
  const bool sim_loaded = check_scripts();
  check_lint();
  if (sim_loaded) {
    check_determinism();
    check_migration();
  }
  VLK_LOG_INFO("mods", "mod check {}: {} error(s), {} warning(s)", log::untrusted(report_.label, 400),
               report_.count(CheckSeverity::error), report_.count(CheckSeverity::warning));
  return std::move(report_);
}

// ---- the stages over the package ----

void ModChecker::check_compat() {
  mods::ResolveRequest request;
  request.game_version = mods::running_game_version();
  request.api = mods::ApiVersion{1, 0};
  // The resolver sees this package alone, so a declared dependency cannot be met here even if the
  // user has it installed. This is why dependency reasons become warnings below.
  const std::array<const mods::Package*, 1> one{&package_};
  const mods::Resolution resolution = mods::resolve(one, request);
  for (const mods::ExcludedMod& excluded : resolution.excluded) {
    if (is_dependency_reason(excluded.reason)) {
      add(CheckSeverity::warning, "compat", "mod.json",
          excluded.to_string() + " (checked alone; install the dependency to test them together)");
    } else {
      add(CheckSeverity::error, "compat", "mod.json", excluded.to_string());
    }
  }
  if (resolution.excluded.empty()) {
    report_.notes.push_back(fmt::format("compat: loads in Velkor {} (Lua API {}.{})",
                                        mods::running_game_version().to_string(), 1, 0));
  }
}

void ModChecker::check_art() {
  for (const mods::PackageError& e : mods::check_hd_art(package_, mods::default_mod_limits()))
    add(CheckSeverity::error, "art", e.file, e.message);
  std::size_t fonts = 0;
  std::size_t sounds = 0;
  for (const mods::PackageFile& file : package_.files) {
    const std::string key = content::vfs_key(file.path);
    // The prefixes are tested against the key and not the raw path. The shortest prefix has six
    // characters, so keys of up to five can be skipped at once. The two counts serve the note
    // only.
    if (key.size() <= 5) continue;
    if (key.starts_with("FONTS/") && key.ends_with(".PNG")) ++fonts;
    if (key.starts_with("SOUNDS/") || key.starts_with("MUSIC/")) ++sounds;
  }
  std::size_t asset_errors = 0;
  for (mods::AssetFinding& f : mods::check_mod_assets(package_, mods::default_mod_limits())) {
    // Counts the errors of the asset check alone; findings of the art check above are not in the
    // number shown by the note. The flag is read before the strings of the finding are moved.
    asset_errors += f.warning ? 0 : 1;
    add(f.warning ? CheckSeverity::warning : CheckSeverity::error, "assets", std::move(f.file), std::move(f.message));
  }
  if (fonts + sounds > 0) {
    report_.notes.push_back(
        fmt::format("assets: {} font(s), {} sound/music file(s), {} error(s)", fonts, sounds, asset_errors));
  }
}

void ModChecker::check_rules() {
  const std::vector<std::string>& files = manifest().contents.rules;
  if (files.empty()) return;
  // Kept unpatched next to the working copy, so that the note can tell how many keys really
  // changed. A patch that sets a key to its vanilla value does not make it differ.
  const sim::RuleSet vanilla = sim::RuleSet::vanilla(&transport_tables_, &city_tables_, sim::Currency::dm);
  rules_ = vanilla;
  // A load order of one mod, so a reported conflict is between two rule files of this same
  // package. It is a warning, because the later file simply wins.
  const std::array<mods::LoadedMod, 1> order{mods::LoadedMod{&package_, manifest().id, {}}};
  const mods::RulePatchReport patched = mods::apply_rule_patches(*rules_, order, mods::default_mod_limits());
  for (const mods::RulePatchProblem& p : patched.problems) {
    add(CheckSeverity::error, "rules", p.pointer.empty() ? p.file : p.file + " " + p.pointer, p.message);
  }
  for (const mods::RuleConflict& c : patched.conflicts) {
    add(CheckSeverity::warning, "rules", c.second_file,
        fmt::format("rule key {} is also set by {} ({} there, {} here; this file wins)", c.key, c.first_file,
                    c.first_value, c.second_value));
  }
  report_.notes.push_back(fmt::format("rules: {} of {} file(s) applied, {} key(s) set, {} key(s) differ from vanilla",
                                      patched.files_applied, files.size(), patched.keys_set,
                                      rules_->changed_keys(vanilla).size()));
  // Without this copy the script would see the patched rules while the simulation still played
  // with the default parameters.
  options_rules_.params = rules_->params();
}

void ModChecker::check_texts() {
  // Both languages are kept for later stages: scripts and lint look keys up in the English texts,
  // and the German ones only refine the lint message. The note is made before the texts are moved
  // into their member.
  for (const std::string_view lang : {std::string_view("en"), std::string_view("de")}) {
    mods::ModTexts texts = mods::ModTexts::load(vfs_, lang);
    app::check_mod_texts(texts);
    for (const mods::TextRejection& r : texts.rejections())
      add(CheckSeverity::error, "texts", r.key.empty() ? r.file : r.file + " " + r.key, r.reason);
    if (texts.size() > 0) report_.notes.push_back(fmt::format("texts: texts/{}.json, {} text(s)", lang, texts.size()));
    (lang == "en" ? texts_en_ : texts_de_) = std::move(texts);
  }
}

void ModChecker::check_maps() {
  const mods::ModMapScan scan = mods::find_mod_maps(vfs_, options_.originals);
  for (const mods::MapRejection& r : scan.rejected) add(CheckSeverity::error, "maps", "maps/" + r.folder, r.reason);
  if (!scan.maps.empty()) {
    report_.notes.push_back(fmt::format(
        "maps: {} map(s) with a valid map.json (the map files themselves are checked by the game and the map editor)",
        scan.maps.size()));
  }
}

// The result speaks for the simulation script only: false if there is none or it fails to load. A
// broken ui script adds a finding but does not stop the game stages. The hosts are dropped after
// the load, and each lane later loads the script anew.
bool ModChecker::check_scripts() {
  const mods::ScriptPaths* paths = scripts();
  if (paths == nullptr) return false;
  bool sim_loaded = false;
  if (!paths->sim.empty()) {
    scripting::LuaModHooks host(sandbox_limits(), scripting::default_api());
    const scripting::CallResult result = host.add_mod(mod_info(), paths->sim);
    if (result.ok()) {
      report_.notes.push_back(fmt::format("scripts: {} loads in the sim sandbox", paths->sim));
      sim_loaded = true;
    } else {
      script_failure(paths->sim, "sim", result);
    }
  }
  if (!paths->ui.empty()) {
    // There is no game behind this load test, so commands the script sends are discarded.
    scripting::ModsUi host([](std::string_view, const sim::cmd::Command&) {}, sandbox_limits(),
                           scripting::default_api());
    const scripting::CallResult result = host.add_mod(mod_info(), paths->ui);
    if (result.ok()) {
      report_.notes.push_back(fmt::format("scripts: {} loads in the ui sandbox", paths->ui));
    } else {
      script_failure(paths->ui, "ui", result);
    }
  }
  return sim_loaded;
}

// The message is cut to its first line to keep the finding to one line; the traceback goes into
// the detail, which to_string prints indented below.
void ModChecker::script_failure(std::string_view path, std::string_view context, const scripting::CallResult& result) {
  add(CheckSeverity::error, "scripts", std::string(path),
      fmt::format("the {} script cannot start: {}: {}", context, scripting::to_string(result.outcome),
                  first_line(result.message)),
      {}, result.traceback);
}

void ModChecker::check_lint() {
  const mods::ScriptPaths* paths = scripts();
  std::size_t linted = 0;
  // Covers the Lua files of the whole package, not just the two main scripts, so helper modules
  // and files that nothing loads are linted too.
  for (const mods::PackageFile& file : package_.files) {
    const std::string& path = file.path;
    if (path.size() <= 3 || !path.ends_with(".lua")) continue;
    std::vector<std::uint8_t> bytes;
    if (const auto error = mods::read_package_file(package_, path, bytes, mods::default_mod_limits())) {
      add(CheckSeverity::error, "lint", path, "cannot read the file: " + *error);
      continue;
    }
    ++linted;
    // Decides which context's rules apply. A file is ui code if it is the ui main script, or if
    // the mod has a ui script and no simulation script. With both present, a helper such as
    // lib.lua is linted as simulation code; in a mod with a ui script only, the same helper counts
    // as ui code.
    const bool ui = paths != nullptr && (path == paths->ui || (!paths->ui.empty() && paths->sim.empty()));
    const std::string_view source(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const scripting::LintResult result =
        scripting::lint_lua(source, ui ? scripting::Context::ui : scripting::Context::sim);
    for (const scripting::LintFinding& f : result.findings) {
      add(f.severity == scripting::LintSeverity::warning ? CheckSeverity::warning : CheckSeverity::error, "lint",
          fmt::format("{}:{}", path, f.line), f.message, std::string(f.rule));
    }
    // Keys are looked up in English first, since the lookup given to scripts uses that language. A
    // key found only in German still gets the warning, with a hint where it does exist.
    for (const scripting::TextKeyUse& use : result.text_keys) {
      if (texts_en_.mod_text(manifest().id, use.key) != nullptr) continue;
      const bool german = texts_de_.mod_text(manifest().id, use.key) != nullptr;
      add(CheckSeverity::warning, "lint", fmt::format("{}:{}", path, use.line),
          fmt::format("{}(\"{}\"): texts/en.json has no \"mod\" text \"{}\"{}", use.function, use.key, use.key,
                      german ? " (only texts/de.json)" : ""),
          "text-key");
    }
  }
  if (linted > 0) report_.notes.push_back(fmt::format("lint: {} Lua file(s)", linted));
}

// ---- the runs of the simulation script ----

std::unique_ptr<scripting::LuaModHooks> ModChecker::start_hooks() {
  // Builds a fresh sandbox and runs the main script again, so nothing held in Lua variables
  // carries over from an earlier one. Returns null when the script does not load; callers turn
  // that into a finding of their own stage.
  auto hooks = std::make_unique<scripting::LuaModHooks>(sandbox_limits(), scripting::default_api());
  if (!hooks->add_mod(mod_info(), sim_script()).ok()) return nullptr;
  scripting::WorldView view;
  // The view holds pointers to members of the checker, so the checker must outlive the hooks and
  // rules_ must not be replaced while a lane exists.
  view.options = &options_rules_;
  view.rules = rules_ ? &*rules_ : &plain_rules_;
  hooks->attach(view);
  return hooks;
}

// Each game starts from the same land, capital, seed and generator arguments, so two lanes can
// differ only through what the script does. Returns null if the script cannot start.
std::unique_ptr<ModChecker::Lane> ModChecker::new_game() {
  auto lane = std::make_unique<Lane>();
  sim::GameState state;
  state.land_sum = kLandSum;
  sim::Events events;
  sim::economy::NewGameMapValues values;
  values.stammkapital = kStammkapital;
  sim::economy::start_new_game(state, lane->world, events, values, options_rules_);
  lane->hooks = start_hooks();
  if (!lane->hooks) return nullptr;
  // The hooks see the finished new-game state here, before the next statement moves it into the
  // simulation. Swapping the two would hand them a moved-from state.
  lane->hooks->game_init(state, kGameSeed);
  lane->sim = std::make_unique<sim::Simulation>(std::move(state), lane->world,
                                                sim::Rng(1, sim::TermSource::game_clock), options_rules_);
  lane->sim->set_hooks(lane->hooks.get());
  return lane;
}

// Imitates saving and loading within one process: whatever the script did not put into its saved
// records is lost with the old sandbox. The world and the collected messages stay, so later
// comparisons cover the whole run. On false the lane has neither simulation nor hooks and must not
// be ticked again.
bool ModChecker::reload(Lane& lane) {
  // State and generator are copied by value, because the simulation that owns them is destroyed a
  // few lines below.
  sim::GameState state = lane.sim->state();
  sim::Rng rng = lane.sim->rng();
  const std::vector<scripting::ModRecord> records = lane.hooks->game_save(state);
  // Events still waiting are not part of the saved records, so they are carried over by hand. Read
  // after game_save, the list also holds what is in the queue once saving is done.
  const std::vector<sim::HookEvent> pending = lane.hooks->queued();
  // The simulation goes first, as it still points to the hooks.
  lane.sim.reset();
  lane.hooks.reset();
  lane.hooks = start_hooks();
  if (!lane.hooks) return false;
  lane.sim = std::make_unique<sim::Simulation>(state, lane.world, rng, options_rules_);
  lane.sim->set_hooks(lane.hooks.get());
  lane.hooks->game_load(state, records, kGameSeed);
  // Queued again in their old order, and only after the load, so that the script has its storage
  // back before it can receive them.
  for (const sim::HookEvent& event : pending) lane.hooks->queue(event);
  return true;
}

// Both lanes' states are put into copies of the same template, so differing bytes can stem only
// from the states. The canonical mode is used for both sides.
std::vector<std::uint8_t> ModChecker::av_bytes(const sim::GameState& state) const {
  save::AvImage image = av_template_;
  image.state = state;
  return save::encode_av(image, save::AvWriteMode::canonical);
}

// Returns the first difference found, or nothing when the lanes agree. Outcome, storage, messages
// and cash come before the raw bytes, because a differing storage text tells a mod author more
// than an offset does.
std::optional<std::string> ModChecker::compare(Lane& a, Lane& b) const {
  const sim::Outcome oa = a.sim->outcome();
  const sim::Outcome ob = b.sim->outcome();
  if (oa != ob) {
    return fmt::format("the game outcome differs ({} vs {})", static_cast<int>(oa), static_cast<int>(ob));
  }
  const std::string sa = a.hooks->storage(manifest().id);
  const std::string sb = b.hooks->storage(manifest().id);
  if (sa != sb) return fmt::format("vlk.storage differs: {} vs {}", log::untrusted(sa, 300), log::untrusted(sb, 300));
  if (a.messages != b.messages) {
    const auto last = [](const Lane& lane) {
      return lane.messages.empty() ? std::string() : log::untrusted(lane.messages.back(), 120);
    };
    return fmt::format("the messages differ ({} vs {} so far; last: \"{}\" vs \"{}\")", a.messages.size(),
                       b.messages.size(), last(a), last(b));
  }
  const sim::GameState& ga = a.sim->state();
  const sim::GameState& gb = b.sim->state();
  if (ga.cash != gb.cash) return fmt::format("cash differs: {} vs {} (units of 10 DM)", ga.cash, gb.cash);
  const std::vector<std::uint8_t> ba = av_bytes(ga);
  const std::vector<std::uint8_t> bb = av_bytes(gb);
  // Last resort for differences the named checks above do not show. An offset of 404 is printed as
  // 0x0194.
  for (std::size_t i = 0; i < ba.size() && i < bb.size(); ++i) {
    if (ba[i] != bb[i]) {
      return fmt::format("the game state differs (AV.DAT byte {:#06x}: {:#04x} vs {:#04x})", i, ba[i], bb[i]);
    }
  }
  return std::nullopt;
}

void ModChecker::play_days(Lane& lane, unsigned days) {
  unsigned counted = 0;
  while (counted < days && lane.sim->outcome() == sim::Outcome::running) {
    const std::uint16_t before = lane.sim->state().day;
    lane.sim->tick();
    lane.hooks->take_ui_messages();
    // Tests for a changed day, not a greater one, so the step from the 31st to the 1st counts as
    // well. The first counted day is the rest of the day on which the lane stands.
    if (lane.sim->state().day != before) ++counted;
  }
}

// The sandbox counts its errors over its whole life, so the finding covers everything since the
// hooks were made. A suspended script is reported even with an error count of zero.
bool ModChecker::report_script_errors(const scripting::LuaModHooks& hooks, std::string_view stage,
                                      std::string_view before, std::string_view after) {
  const scripting::Sandbox* box = hooks.sandbox(manifest().id);
  if (box == nullptr || (box->error_count() == 0 && !box->suspended())) return false;
  add(CheckSeverity::error, stage, sim_script(),
      fmt::format("{} {} error(s){}{}", before, box->error_count(), after,
                  box->suspended() ? "; suspended: " + box->suspend_reason() : std::string()),
      {}, fmt::format("the log (module mods.{}) has every error with its traceback", manifest().id));
  return true;
}

void ModChecker::report_costs(const scripting::LuaModHooks& hooks, const std::vector<scripting::HookCost>& before,
                              std::uint64_t ticks) {
  const scripting::Sandbox* box = hooks.sandbox(manifest().id);
  // A run shorter than one game hour would have to be scaled up from a fragment, so no cost is
  // given for it.
  if (box == nullptr || ticks < sim::clock::kSubTicksPerHour) return;
  const auto per_hour = [ticks](std::uint64_t instructions) {
    // Computed in long double, since the product could exceed 64 bits in a long run. 5000000
    // instructions over ticks worth ten hours give 500000 per hour; fractions are dropped.
    return static_cast<std::uint64_t>(static_cast<long double>(instructions) * sim::clock::kSubTicksPerHour /
                                      static_cast<long double>(ticks));
  };
  std::uint64_t total = 0;
  std::string parts;
  for (const scripting::HookCost& cost : box->hook_costs()) {
    // Entries whose name starts with '<' are left out of both the note and the total.
    if (cost.hook.starts_with('<')) continue;
    std::uint64_t calls = cost.calls;
    std::uint64_t instructions = cost.instructions;
    // The counters run on from the creation of the sandbox, so the values at the start of the run
    // are taken off. A hook without an earlier entry keeps its full numbers, and one not called
    // since then drops out below.
    for (const scripting::HookCost& earlier : before) {
      if (earlier.hook != cost.hook) continue;
      calls -= earlier.calls;
      instructions -= earlier.instructions;
    }
    if (calls == 0) continue;
    const std::uint64_t hourly = per_hour(instructions);
    total += hourly;
    parts += fmt::format("{}'{}' {} ({} call(s), at most {} in one)", parts.empty() ? "" : ", ",
                         log::untrusted(cost.hook, 128), hourly, calls, cost.most);
  }
  if (parts.empty()) return;
  report_.notes.push_back(fmt::format("cost: instructions per game hour (memory, string work and raised errors included): {}", parts));
  // The limit applies to the sum over the hooks, so several moderate hooks can trigger the warning
  // together. Exactly 1000000 does not.
  if (total > kSlowHourCost) {
    add(CheckSeverity::warning, "cost", sim_script(),
        fmt::format("the hooks cost {} instructions per game hour, more than {}: at the fastest game speeds they "
                    "slow the game down",
                    total, kSlowHourCost));
  }
}

// Plays three games in step: lane 0 is the reference, lane 1 repeats it unchanged, and lane 2 is
// saved and loaded once on the way. The first difference ends the stage with one error, since
// anything after it would only be a consequence.
void ModChecker::check_determinism() {
  if (options_.days == 0) {
    report_.notes.emplace_back("determinism: skipped (--days 0)");
    return;
  }
  av_template_ = save::decode_av(std::vector<std::uint8_t>(save::kAvSize, 0));
  // Destroyed last to first: lane 2, lane 1, lane 0.
  std::array<std::unique_ptr<Lane>, 3> lanes;
  for (auto& lane : lanes) {
    lane = new_game();
    // check_scripts has loaded this script before, so a failure now means that its main script
    // behaves differently from run to run.
    if (!lane) {
      add(CheckSeverity::error, "determinism", sim_script(),
          "the sim script loaded once but not again: its main script does not run the same way twice");
      return;
    }
  }
  Lane& first = *lanes[0];
  // Taken after new_game, so loading the script and its game_init are not charged to the hourly
  // cost.
  const std::vector<scripting::HookCost> costs_before = first.hooks->sandbox(manifest().id) != nullptr
                                                            ? first.hooks->sandbox(manifest().id)->hook_costs()
                                                            : std::vector<scripting::HookCost>{};
  std::uint64_t ticks = 0;
  // Half of the run, rounded down but at least 1: 30 days reload on day 15, 5 days on day 2. This
  // leaves days on both sides of the reload for comparison.
  const std::uint32_t reload_day = std::max<std::uint32_t>(options_.days / 2, 1);
  std::uint32_t day = 0;
  bool reloaded = false;
  std::string reload_date;
  // The first lane alone decides when the run ends; the others are ticked as often as it is.
  while (day < options_.days && first.sim->outcome() == sim::Outcome::running) {
    for (std::size_t i = 0; i < lanes.size(); ++i) {
      Lane& lane = *lanes[i];
      const std::uint16_t before = lane.sim->state().day;
      lane.sim->tick();
      for (scripting::UiMessage& m : lane.hooks->take_ui_messages()) lane.messages.push_back(std::move(m.text));
      // Only the reference lane moves the day counter; counting all three would end the run after
      // a third of the days.
      if (i == 0 && lane.sim->state().day != before) ++day;
    }
    ++ticks;
    const sim::GameState& now = first.sim->state();
    // Comparison and reload happen only when the sub-tick is zero, because encoding whole states
    // on each tick would be costly. A difference that arises in between shows at the next such
    // point if it lasts.
    if (now.sub_tick != 0) continue;
    // The plain repeat is compared first. If it already differs, the script is not repeatable at
    // all, and the finding does not blame the save and load.
    for (std::size_t other = 1; other < lanes.size(); ++other) {
      const std::optional<std::string> difference = compare(first, *lanes[other]);
      if (!difference) continue;
      const bool second = other == 1;
      add(CheckSeverity::error, "determinism", sim_script(),
          fmt::format("{} differs from the first run at {}: {}",
                      second ? std::string("the second run") : "the run saved and loaded at " + reload_date,
                      game_time(now, now.hour), *difference),
          {},
          second ? "the script depends on something outside the game: addresses (tostring of a table), pairs() over "
                   "tables used as keys, ..."
                 : "the script keeps game state outside vlk.storage (locals, globals, upvalues), changes vlk.storage "
                   "in game.save or depends on the order pairs() visits vlk.storage");
      return;
    }
    // Stands after the comparison, so lane 2 is known to match the reference when it is reloaded,
    // and a later difference can be put down to the reload. Hour 12 puts the save in the middle of
    // a day instead of at its change.
    if (!reloaded && day == reload_day && now.hour == 12) {
      reload_date = game_time(now, 12);
      if (!reload(*lanes[2])) {
        add(CheckSeverity::error, "determinism", sim_script(),
            "the sim script cannot start again after the save/load at " + reload_date);
        return;
      }
      reloaded = true;
    }
  }
  // From here on only the first lane is read, because the others matched it at each comparison.
  // None of these findings returns early: a script can raise errors and still be deterministic.
  report_script_errors(*first.hooks, "determinism", "the sim script raised", " during the run");
  report_costs(*first.hooks, costs_before, ticks);
  if (const std::uint64_t refused = first.hooks->refused_transactions(); refused > 0) {
    add(CheckSeverity::warning, "determinism", sim_script(),
        fmt::format("{} effect transaction(s) refused during the run (invalid effects; see the log)", refused));
  }
  if (const std::uint64_t dropped = first.hooks->dropped_events(); dropped > 0) {
    add(CheckSeverity::warning, "determinism", sim_script(),
        fmt::format("{} event(s) dropped during the run: a tick's events with all they emitted came to more than {} "
                    "in one round (see the log)",
                    dropped, sim::hooks::kMaxFlushEvents));
  }
  const sim::GameState& end = first.sim->state();
  // An empty reload date means that the run ended before any reload took place; the note then
  // shows a dash.
  report_.notes.push_back(fmt::format(
      "determinism: {} day(s) to {} on a synthetic economy, twice and with a save/load at {}: identical ({} "
      "message(s), cash {} units, storage {})",
      day, game_time(end, end.hour), reload_date.empty() ? std::string("-") : reload_date, first.messages.size(),
      end.cash, log::untrusted(first.hooks->storage(manifest().id), 200)));
}

// Tests loading a save of an older mod version without needing a real one: it plays some days,
// relabels the saved records, loads them into fresh hooks and plays on. An empty migrate_from
// turns the stage off.
void ModChecker::check_migration() {
  if (options_.migrate_from.empty()) return;
  const std::unique_ptr<Lane> lane = new_game();
  if (!lane) {
    add(CheckSeverity::error, "migrate", sim_script(), "the sim script cannot start for the migration run");
    return;
  }
  play_days(*lane, kMigrateDays);
  sim::GameState state = lane->sim->state();
  sim::Rng rng = lane->sim->rng();
  std::vector<scripting::ModRecord> records = lane->hooks->game_save(state);
  // Read after game_save, so that storage changes made by the save hook are not mistaken for the
  // work of the migration.
  const std::string before = lane->hooks->storage(manifest().id);
  // Only the version label changes; the stored data is what the current script wrote. The label
  // makes the load below look like one from the other version.
  for (scripting::ModRecord& record : records) record.version = options_.migrate_from;
  lane->sim.reset();
  lane->hooks.reset();
  lane->hooks = start_hooks();
  if (!lane->hooks) {
    add(CheckSeverity::error, "migrate", sim_script(), "the sim script cannot start again for the migration");
    return;
  }
  lane->sim = std::make_unique<sim::Simulation>(state, lane->world, rng, options_rules_);
  lane->sim->set_hooks(lane->hooks.get());
  lane->hooks->game_load(state, records, kGameSeed);
  // Read before more days are played, so that a difference from before comes from the load alone.
  const std::string after = lane->hooks->storage(manifest().id);
  play_days(*lane, kMigrateDays);
  // The hooks were made anew for the load, so errors of the first five days are not in this count.
  // With an error the success note is left out.
  if (report_script_errors(*lane->hooks, "migrate", "game.migrate or the days after it raised", "")) return;
  report_.notes.push_back(fmt::format("migrate: save of version '{}' loaded as {} after {} day(s): storage {} -> {}{}",
                                      options_.migrate_from, manifest().version.to_string(), kMigrateDays,
                                      log::untrusted(before, 200), log::untrusted(after, 200),
                                      before == after ? " (unchanged: no game.migrate, or it changed nothing)" : ""));
}

}  // namespace

CheckReport check_mod(const std::filesystem::path& path, const CheckOptions& options) {
  // The checker holds the transport and city tables: on the heap, not on the caller's stack.
  const auto checker = std::make_unique<ModChecker>(path, options);
  return checker->run();
}

}  // namespace vlk::cli

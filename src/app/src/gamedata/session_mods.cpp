/*
 * Holds the mods of one running game, from its start to its save. for_new_game or for_load fixes
 * the list of active packages, and start_scripts and start_ui later create the two script runtimes
 * over them. Script callbacks keep plain pointers into active_, ui_packages_ and the text members,
 * so those must not be changed or moved once scripts run. write copies the script state back into
 * the records and puts them in the sidecar, together with records of mods that are not installed.
 * A global pointer to the newest session lets the crash report list its mods.
 */
#include <vlk/app/gamedata/session_mods.hpp>

#include <fmt/format.h>

#include <atomic>
#include <optional>

#include <vlk/content/vfs.hpp>
#include <vlk/core/log.hpp>
#include <vlk/mods/package_layer.hpp>
#include <vlk/mods/rule_patch.hpp>
#include <vlk/scripting/api.hpp>
#include <vlk/sim/rule_set.hpp>

namespace vlk::app {
namespace {

constexpr std::size_t kShown = 400;  // log limit of text from saves and scripts

// Points to the session created last, or is null. It does not own the session; the constructor
// sets it and the destructor clears it.
std::atomic<const SessionMods*> g_crash_mods{nullptr};

using Overrides = std::vector<std::pair<std::string, scripting::SettingValue>>;

// The scripts run under the runtime's default limits: 10,000,000 instructions per call, 64 MiB,
// 3 errors, 1 MiB strings.
scripting::Limits script_limits() { return scripting::Limits{}; }

mods::PackageLimits package_limits() { return mods::default_mod_limits(); }

// The player's stored settings for this mod id; an id without an entry gives an empty list.
Overrides choice_overrides(const ModChoices& choices, const std::string& id) {
  Overrides out;
  if (auto it = choices.defaults.find(id); it != choices.defaults.end()) {
    for (const auto& [key, value] : it->second) out.emplace_back(key, value);
  }
  return out;
}

// The returned function asks first, then fallback, and gives nothing when neither has the key.
// Both pointers are dereferenced without a check and must outlive the function, whereas the id is
// stored in it.
scripting::TextLookup mod_text_lookup(const mods::ModTexts* first, const mods::ModTexts* fallback, std::string id) {
  return [first, fallback, id = std::move(id)](std::string_view key) -> std::optional<std::string> {
    for (const mods::ModTexts* texts : {first, fallback}) {
      if (const mods::ModText* found = texts->mod_text(id, key)) return found->utf8;
    }
    return std::nullopt;
  };
}

// Loads the texts of the mounted packages in the language and, unless that is English, in English.
void load_texts(const content::Vfs& vfs, const std::string& language, mods::ModTexts& texts, mods::ModTexts& texts_en) {
  texts = mods::ModTexts::load(vfs, language);
  // With English as the language texts_en is left untouched, since texts already holds the same
  // strings.
  if (language != "en") texts_en = mods::ModTexts::load(vfs, "en");
}

// The caller chooses the words for a mod without a sandbox, because that means "data only" for
// game mods and "not started" for ui mods.
std::string script_state(const scripting::Sandbox* sandbox, std::string_view none) {
  if (sandbox == nullptr) return std::string(none);
  if (sandbox->suspended()) return "suspended: " + log::untrusted(sandbox->suspend_reason(), kShown);
  return fmt::format("running, {} script error(s)", sandbox->error_count());
}

std::string or_dash(const std::string& text) { return text.empty() ? "-" : log::untrusted(text, kShown); }

// Logs the failure and returns the matching notice for the player. The message enters the notice
// unaltered, since mod_notice_text limits it when it builds the text.
ModNotice cannot_start(const mods::Package& package, std::string id, std::string version, const scripting::CallResult& result,
                       std::string_view kind) {
  VLK_LOG_ERROR("mods", "mod '{}' {} ({}): its {} script cannot start: {}: {}", log::untrusted(id, kShown),
                log::untrusted(version, kShown), log::path_str(package.location), kind,
                scripting::to_string(result.outcome), log::untrusted(result.message, kShown));
  ModNotice notice;
  notice.kind = ModNoticeKind::cannot_start;
  notice.id = std::move(id);
  notice.version = std::move(version);
  notice.file = package_file_name(package.location);
  notice.reason = result.message;
  return notice;
}

}  // namespace

// The function keeps the pointer, so the package has to stay at the same address as long as the
// script runtime may ask for sources. Each request reads the file anew; a failed read gives
// nothing.
scripting::ScriptSource package_source(const mods::Package* package) {
  return [package](std::string_view path) -> std::optional<std::string> {
    std::vector<std::uint8_t> bytes;
    // A result that tests true means failure here, not success.
    if (mods::read_package_file(*package, path, bytes, package_limits())) return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
  };
}

// A new session takes over the crash pointer even while an older one still exists.
SessionMods::SessionMods() { g_crash_mods.store(this); }

SessionMods::~SessionMods() {
  // Clears the pointer only if it still refers to this session. When session B is created before A
  // is destroyed, the exchange in A's destructor fails and B stays registered.
  const SessionMods* self = this;
  g_crash_mods.compare_exchange_strong(self, nullptr);
}

// Takes every game-affecting mod with the player's settings. There are no saved records, so
// storage, random state and error counts start fresh.
std::unique_ptr<SessionMods> SessionMods::for_new_game(const GameMods& mods) {
  std::unique_ptr<SessionMods> session(new SessionMods());
  session->language_ = mods.language();
  session->ui_packages_ = mods.with_ui_scripts();
  session->choices_ = mods.choices();
  for (mods::Package& package : mods.game_affecting()) session->add(std::move(package), nullptr, &mods.choices());
  if (!session->active_.empty()) {
    VLK_LOG_INFO("mods", "new game with mods: {}", log::untrusted(fmt::format("{}", fmt::join(session->active_ids(), ", ")), kShown));
  }
  return session;
}

// The save decides which mods take part. With a and b in the save and b and c installed, b becomes
// active, the record of a goes to kept_, and c stays off. A null sidecar counts as a save without
// mods, so nothing is activated.
std::unique_ptr<SessionMods> SessionMods::for_load(const GameMods& mods, const save::Sidecar* sidecar) {
  std::unique_ptr<SessionMods> session(new SessionMods());
  session->language_ = mods.language();
  session->ui_packages_ = mods.with_ui_scripts();
  session->choices_ = mods.choices();
  const std::vector<save::SidecarMod> no_records;
  const std::vector<save::SidecarMod>& saved = sidecar != nullptr ? sidecar->mods : no_records;
  std::vector<mods::Package> packages = mods.game_affecting();
  std::vector<save::SidecarMod> installed;
  // Must run before the loop that moves packages into active_; afterwards their manifests could no
  // longer be read from here.
  for (const mods::Package& package : packages) {
    installed.push_back(mod_record(package, scripting::make_mod_info(*package.manifest, {}, {}, {})));
  }
  session->comparison_ = save::compare_mods(saved, installed);
  for (mods::Package& package : packages) {
    // A copy, because the package that owns the id may be moved from two lines further on. Walking
    // the packages and not the records keeps the load order of the installed mods.
    const std::string id = package.manifest->id;
    const auto record = std::ranges::find(saved, id, &save::SidecarMod::id);
    if (record != saved.end()) session->add(std::move(package), &*record, nullptr);
  }
  // Records of mods that are not installed are kept as they are, so write can return them and the
  // mod finds its data again once it is back.
  for (const save::SidecarMod& record : saved) {
    if (std::ranges::find(installed, record.id, &save::SidecarMod::id) == installed.end()) {
      session->kept_.push_back(record);
    }
  }
  for (const save::ModDifference& difference : session->comparison_.differences) {
    VLK_LOG_WARN("mods", "loaded game: {}", log::untrusted(difference.to_string(), kShown));
  }
  for (const std::string& id : session->comparison_.not_in_save) {
    VLK_LOG_INFO("mods", "mod '{}' is installed but not part of this game; it stays off (game content is fixed per game)",
                 log::untrusted(id, kShown));
  }
  return session;
}

// Settings come from the save if there is one, else from the player's choices, else none are
// overridden. A loaded game therefore keeps the settings it was started with, whatever the player
// has chosen since.
void SessionMods::add(mods::Package package, const save::SidecarMod* saved, const ModChoices* choices) {
  const mods::ModManifest& manifest = *package.manifest;
  Overrides overrides;
  if (saved != nullptr) {
    const save::Json& settings = saved->settings;
    // Keys and items are parallel lists; testing both sizes keeps the index valid even if they
    // differ in length or the value is not an object.
    for (std::size_t i = 0; i < settings.keys().size() && i < settings.items().size(); ++i) {
      const std::string& key = settings.keys()[i];
      const save::Json& value = settings.items()[i];
      switch (value.kind()) {
        case save::Json::Kind::number:
          overrides.emplace_back(key, value.as_int(0));
          break;
        case save::Json::Kind::string:
          overrides.emplace_back(key, value.as_string());
          break;
        case save::Json::Kind::boolean:
          overrides.emplace_back(key, value.as_bool(false));
          break;
        default:
          VLK_LOG_WARN("mods", "saved setting '{}' = {} is not a boolean, integer or string; ignored",
                       log::untrusted(key, kShown), log::untrusted(value.dump(false), kShown));
      }
    }
  } else if (choices != nullptr) {
    overrides = choice_overrides(*choices, manifest.id);
  }
  // Source and texts stay empty at this point. start_scripts fills them in on a copy, once the
  // package has its final place in active_.
  scripting::ModInfo info = scripting::make_mod_info(manifest, {}, {}, overrides);
  save::SidecarMod record = mod_record(package, info);
  // Id, version, package hash and api describe what is installed now, while the script state
  // continues from the save. The next write thus records the package that was really used.
  if (saved != nullptr) {
    record.storage = saved->storage;
    record.rng = saved->rng;
    record.suspended = saved->suspended;
    record.suspended_at = saved->suspended_at;
    record.errors = saved->errors;
    record.unknown = saved->unknown;
  }
  active_.push_back(Active{std::move(package), std::move(info), std::move(record)});
}

// Hands the active mods over in the order of active_. The entries point into active_ and are
// needed only during the call.
void SessionMods::patch_rules(sim::RuleSet& rules) const {
  if (active_.empty()) return;
  std::vector<mods::LoadedMod> order;
  for (const Active& mod : active_) order.push_back(mods::LoadedMod{&mod.package, mod.info.id, {}});
  const mods::RulePatchReport report = mods::apply_rule_patches(rules, order, package_limits());
  VLK_LOG_INFO("mods", "rule patches: {} file(s), {} key(s) set, {} rejected, {} conflict(s)", report.files_applied,
               report.keys_set, report.rejected_files.size(), report.conflicts.size());
}

std::vector<std::string> SessionMods::active_ids() const {
  std::vector<std::string> ids;
  for (const Active& mod : active_) ids.push_back(mod.info.id);
  return ids;
}

// Records in kept_ count too: a save stays marked even while the mod that caused the mark is not
// installed.
bool SessionMods::remake_only() const noexcept {
  return std::ranges::any_of(active_, [](const Active& m) { return m.record.remake_only; }) ||
         std::ranges::any_of(kept_, [](const save::SidecarMod& m) { return m.remake_only; });
}

// Returns null when no active mod has a sim script or none could be started; the game then runs
// without hooks. Otherwise the session owns the returned object, which is valid as long as the
// session.
sim::ModHooks* SessionMods::start_scripts(const scripting::WorldView& world) {
  const auto has_sim = [](const Active& mod) {
    const auto& scripts = mod.package.manifest->contents.scripts;
    return scripts && !scripts->sim.empty();
  };
  if (std::ranges::none_of(active_, has_sim)) return nullptr;
  content::Vfs vfs;
  // All active packages are mounted, not just those with scripts, so texts from a mod without
  // scripts are loaded as well.
  for (const Active& mod : active_) {
    if (mod.package.errors.empty() && mod.package.manifest) {
      vfs.mount(std::make_shared<mods::PackageLayer>(mod.package), 3);
    }
  }
  // Texts go into members because the lookups created below keep their addresses; the vfs itself
  // is local and ends with this function.
  load_texts(vfs, language_, texts_, texts_en_);
  lua_ = std::make_unique<scripting::LuaModHooks>(script_limits(), scripting::default_api());
  for (const Active& mod : active_) {
    if (!has_sim(mod)) continue;
    const mods::ModManifest& manifest = *mod.package.manifest;
    scripting::ModInfo info = mod.info;
    // Points into the active_ vector. Adding to active_ after this could move its elements and
    // leave the script runtime with a stale address.
    info.source = package_source(&mod.package);
    info.text = mod_text_lookup(&texts_, &texts_en_, manifest.id);
    const scripting::CallResult result = lua_->add_mod(std::move(info), manifest.contents.scripts->sim);
    // A mod that cannot start stays in active_, so its rules and maps remain part of the game and
    // its record is still written.
    if (!result.ok()) notices_.push_back(cannot_start(mod.package, manifest.id, mod.info.version, result, "sim"));
  }
  // Dropping the empty runtime lets the other methods use a null lua_ as the sign that no sim
  // script runs.
  if (lua_->mod_count() == 0) {
    lua_.reset();
    return nullptr;
  }
  lua_->attach(world);
  return lua_.get();
}

// Does nothing without ui packages or when the ui runtime already exists, so a repeated call
// neither restarts scripts nor reports their failures again.
void SessionMods::start_ui(scripting::CommandSink sink, const scripting::WorldView& world) {
  if (ui_packages_.empty() || ui_) return;
  content::Vfs vfs;
  for (const mods::Package& package : ui_packages_) vfs.mount(std::make_shared<mods::PackageLayer>(package), 3);
  load_texts(vfs, language_, ui_texts_, ui_texts_en_);
  // Kept for notify_ui, which passes it along with the game state at every refresh.
  ui_world_ = world;
  ui_ = std::make_unique<scripting::ModsUi>(std::move(sink), script_limits(), scripting::default_api());
  for (const mods::Package& package : ui_packages_) {
    const mods::ModManifest& manifest = *package.manifest;
    // Taken from the player's current choices also in a loaded game, unlike the settings of sim
    // scripts, which come from the save.
    const Overrides overrides = choice_overrides(choices_, manifest.id);
    scripting::ModInfo info = scripting::make_mod_info(manifest, package_source(&package),
                                                       mod_text_lookup(&ui_texts_, &ui_texts_en_, manifest.id), overrides);
    // Copied first, because info is moved into add_mod and the version is still needed for a
    // failure notice.
    std::string version = info.version;
    const scripting::CallResult result = ui_->add_mod(std::move(info), manifest.contents.scripts->ui);
    if (!result.ok()) notices_.push_back(cannot_start(package, manifest.id, std::move(version), result, "ui"));
  }
  VLK_LOG_INFO("mods", "ui scripts: {} of {} started", ui_->mod_count(), ui_packages_.size());
}

// Refreshes the scripts' view before the event, so a handler sees the state that belongs to it and
// not that of the event before.
void SessionMods::notify_ui(scripting::UiEvent event, std::string_view name, const sim::GameState& state) {
  if (!ui_ || ui_->mod_count() == 0) return;
  ui_->refresh(state, ui_world_);
  ui_->notify(event, name, 0);
}

// Messages of the sim scripts come before those of the ui scripts. Taking hands them over, so the
// caller has to show or store them.
std::vector<scripting::UiMessage> SessionMods::take_messages() {
  std::vector<scripting::UiMessage> out;
  if (lua_) out = lua_->take_ui_messages();
  if (ui_) {
    for (scripting::UiMessage& message : ui_->take_messages()) out.push_back(std::move(message));
  }
  return out;
}

std::vector<scripting::UiDialog> SessionMods::take_dialogs() {
  if (!ui_) return {};
  return ui_->take_dialogs();
}

// Sim and ui scripts can belong to different package lists, so from_ui chooses where the file name
// is looked up. If the mod is not found there, the name stays empty and the notice omits it.
void SessionMods::take_suspensions(std::vector<scripting::ModSuspension> suspensions, bool from_ui,
                                   std::vector<ModNotice>& out) const {
  for (scripting::ModSuspension& suspension : suspensions) {
    ModNotice notice;
    notice.kind = ModNoticeKind::suspended;
    if (from_ui) {
      const auto it = std::ranges::find_if(ui_packages_, [&](const mods::Package& p) { return p.manifest->id == suspension.mod; });
      if (it != ui_packages_.end()) notice.file = package_file_name(it->location);
    } else {
      const auto it = std::ranges::find_if(active_, [&](const Active& m) { return m.info.id == suspension.mod; });
      if (it != active_.end()) notice.file = package_file_name(it->package.location);
    }
    // The id is moved only now, after the searches above that compare against it.
    notice.id = std::move(suspension.mod);
    notice.version = std::move(suspension.version);
    notice.cause = suspension.cause;
    notice.hook = std::move(suspension.hook);
    notice.reason = std::move(suspension.message);
    notice.errors = suspension.errors;
    out.push_back(std::move(notice));
  }
}

// Start failures come first, followed by suspensions of sim and then ui scripts.
std::vector<ModNotice> SessionMods::take_notices() {
  std::vector<ModNotice> out = std::move(notices_);
  // A vector that was moved from has no specified content; clearing it makes sure that no notice
  // is delivered twice.
  notices_.clear();
  if (lua_) take_suspensions(lua_->take_suspensions(), false, out);
  if (ui_) take_suspensions(ui_->take_suspensions(), true, out);
  return out;
}

void SessionMods::game_init(const sim::GameState& state, std::uint64_t seed) {
  if (lua_) lua_->game_init(state, seed);
}

// Expects start_scripts to have run before, since without lua_ the saved script state is not
// handed to anyone and pending events are dropped with a warning.
void SessionMods::game_load(const sim::GameState& state, const save::Sidecar* sidecar, std::uint64_t seed) {
  if (lua_) {
    std::vector<scripting::ModRecord> records;
    // Records of all active mods are passed, including those without a sim script.
    for (const Active& mod : active_) {
      const save::SidecarMod& r = mod.record;
      records.push_back({r.id, r.version, r.storage, r.rng, r.suspended, r.suspended_at, r.errors});
    }
    lua_->game_load(state, records, seed);
  }
  if (sidecar == nullptr || sidecar->pending_events.empty()) return;
  // Queued after lua_->game_load, in the order of the save, so events that waited when the game
  // was saved meet restored scripts.
  if (lua_) {
    for (const sim::HookEvent& event : sidecar->pending_events) lua_->queue(event);
  } else {
    VLK_LOG_WARN("mods", "{} pending mod event(s) of the save dropped: no mod script runs", sidecar->pending_events.size());
  }
}

// Without sim scripts the records go out as they came in, so loading and saving does not lose a
// mod's storage.
void SessionMods::write(save::Sidecar& sidecar, const sim::GameState& state) {
  if (lua_) {
    for (scripting::ModRecord& saved : lua_->game_save(state)) {
      // Matched by id; states for an id that is not in active_ are ignored.
      const auto it = std::ranges::find_if(active_, [&](const Active& m) { return m.info.id == saved.mod; });
      if (it == active_.end()) continue;
      it->record.storage = std::move(saved.storage);
      it->record.rng = saved.rng;
      it->record.suspended = std::move(saved.suspended);
      it->record.suspended_at = std::move(saved.suspended_at);
      it->record.errors = saved.errors;
    }
  }
  // The old list is replaced, not extended, so saving twice into one sidecar does not double the
  // records. Active mods come first, then the kept ones.
  sidecar.mods.clear();
  for (const Active& mod : active_) sidecar.mods.push_back(mod.record);
  for (const save::SidecarMod& record : kept_) sidecar.mods.push_back(record);
  sidecar.pending_events = lua_ ? lua_->queued() : std::vector<sim::HookEvent>{};
  sidecar.remake_only = remake_only();
}

// One line per mod, with numbers running on across both lists: two active mods and one kept record
// give mods.active[1] to mods.active[3]. Without any, a single "(none)" line shows that the list
// was looked at.
CrashLines SessionMods::crash_info() const {
  CrashLines lines;
  std::size_t n = 0;
  for (const Active& mod : active_) {
    // Null without a runtime or, for a lookup that finds nothing, without a sandbox; script_state
    // then reports the mod as "data only".
    const scripting::Sandbox* sandbox = lua_ ? lua_->sandbox(mod.info.id) : nullptr;
    lines.emplace_back(fmt::format("mods.active[{}]", ++n),
                       fmt::format("{} {} {} ({})", log::untrusted(mod.info.id, kShown), log::untrusted(mod.info.version, kShown),
                                   or_dash(mod.record.package), script_state(sandbox, "data only")));
  }
  for (const save::SidecarMod& record : kept_) {
    lines.emplace_back(fmt::format("mods.active[{}]", ++n),
                       fmt::format("{} {} {} (missing: record kept)", log::untrusted(record.id, kShown),
                                   log::untrusted(record.version, kShown), or_dash(record.package)));
  }
  if (lines.empty()) lines.emplace_back("mods.active", "(none)");
  // The ui section appears only after start_ui created the runtime, and its numbering starts again
  // at 1.
  if (ui_) {
    std::size_t k = 0;
    for (const mods::Package& package : ui_packages_) {
      const mods::ModManifest& manifest = *package.manifest;
      lines.emplace_back(fmt::format("mods.ui[{}]", ++k),
                         fmt::format("{} {} ({})", manifest.id, manifest.version.to_string(),
                                     script_state(ui_->sandbox(manifest.id), "not started")));
    }
  }
  return lines;
}

// Works without access to the game objects, through the global pointer; with no session it returns
// an empty list, which differs from the "(none)" line of a session without mods.
CrashLines mods_crash_info() {
  const SessionMods* session = g_crash_mods.load();
  return session != nullptr ? session->crash_info() : CrashLines{};
}

}  // namespace vlk::app

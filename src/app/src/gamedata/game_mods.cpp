/*
 * Answers which installed mods matter to a game and words the notices about them. The GameMods
 * constructor scans the mods folder once; game_affecting and with_ui_scripts then pick packages
 * from the resolved load order, and load_problems reports those that were left out. mod_record
 * turns a package and its settings into the record a save keeps. If the scan failed, the three
 * queries return empty lists, so the game goes on without mods.
 */
#include <vlk/app/gamedata/game_mods.hpp>

#include <fmt/format.h>

#include <exception>
#include <variant>

#include <vlk/core/log.hpp>
#include <vlk/mods/package_layer.hpp>

namespace vlk::app {
namespace {

// Calls visit in load order and does nothing for a null pointer. Entries without a package or
// manifest are skipped, which is what lets the visitors below dereference the manifest unchecked.
template <typename Visit>
void for_loaded_packages(const mods::LoadedMods* loaded, Visit visit) {
  if (loaded == nullptr) return;
  for (const mods::LoadedMod& mod : loaded->resolution().load_order) {
    if (mod.package != nullptr && mod.package->manifest) visit(*mod.package);
  }
}

}  // namespace

// The last path component, or an empty string when there is none: "mods/a.zip" gives "a.zip",
// "mods/" gives nothing. An empty result makes mod_notice_text leave out the brackets.
std::string package_file_name(const std::filesystem::path& path) {
  if (path.empty() || !path.has_filename()) return {};
  return path.filename().string();
}

// Describes the mod as installed, with the script state of a mod that has not run yet.
// SessionMods::add overwrites that state when a save supplies one.
save::SidecarMod mod_record(const mods::Package& package, const scripting::ModInfo& info) {
  save::SidecarMod record;
  record.id = info.id;
  record.version = info.version;
  // An unknown hash stays an empty string instead of a bare "sha256:" prefix, so it can be told
  // apart with empty().
  record.package = package.hash.empty() ? std::string() : "sha256:" + package.hash;
  if (package.manifest && package.manifest->api) {
    record.api = fmt::format("{}.{}", package.manifest->api->major, package.manifest->api->revision);
  }
  record.remake_only = package.manifest && package.manifest->remake_only;
  record.settings = save::Json::object();
  // The order of the tests covers bool, then integer; whatever is left must be a string, or
  // std::get throws. A new setting type needs its own branch here and in SessionMods::add, which
  // reads these values back.
  for (const auto& [key, value] : info.settings) {
    if (const bool* b = std::get_if<bool>(&value)) {
      record.settings.set(key, save::Json::boolean(*b));
    } else if (const std::int64_t* n = std::get_if<std::int64_t>(&value)) {
      record.settings.set(key, save::Json::number(*n));
    } else {
      record.settings.set(key, save::Json::string(std::get<std::string>(value)));
    }
  }
  // Storage is JSON text, so empty storage is "{}" and not an empty string.
  record.storage = "{}";
  record.rng = 0;
  record.suspended.clear();
  record.suspended_at.clear();
  record.errors = 0;
  record.unknown = save::Json::object();
  return record;
}

// Builds the label from the parts that are known, for example "fog 1.2 (fog.zip)", or just "fog"
// without version and file. Label and reason are converted to game text before they go into the
// translated templates.
std::string mod_notice_text(const ModNotice& notice, Language language) {
  std::string label = notice.id;
  if (!notice.version.empty()) label += " " + notice.version;
  if (!notice.file.empty()) label += " (" + notice.file + ")";
  label = to_game_text(label);
  // The reason can come from a script or a package, so it is passed through log::untrusted with a
  // limit of 200 before it is shown.
  const std::string reason = to_game_text(log::untrusted(notice.reason, 200));
  switch (notice.kind) {
    case ModNoticeKind::cannot_start:
      return fill_text(text(Text::mod_cannot_start, language), {label, reason});
    case ModNoticeKind::not_loaded:
      return fill_text(text(Text::mod_not_loaded, language), {label, reason});
    case ModNoticeKind::suspended: {
      const std::string hook = to_game_text(log::untrusted(notice.hook, 64));
      std::string cause;
      switch (notice.cause) {
        case scripting::SuspendCause::errors:
        // A suspension restored from a save uses the wording for script errors, with the error
        // count and hook of the notice.
        case scripting::SuspendCause::saved:
          cause = fill_text(text(Text::mod_cause_errors, language), {std::to_string(notice.errors), hook});
          break;
        case scripting::SuspendCause::budget:
          cause = fill_text(text(Text::mod_cause_budget, language), {hook});
          break;
        case scripting::SuspendCause::memory:
          cause = fill_text(text(Text::mod_cause_memory, language), {hook});
          break;
      }
      return fill_text(text(Text::mod_suspended, language), {label, cause});
    }
  }
  // Reached only if kind holds a value outside the enumerators handled above; the bare label is
  // still better than no text.
  return label;
}

// Rules, maps and sim scripts change the course of a game and so belong to its save. A mod with
// nothing but ui scripts gives false and is handled through with_ui_scripts.
bool is_game_affecting(const mods::ModManifest& manifest) {
  const mods::Contents& contents = manifest.contents;
  return !contents.rules.empty() || !contents.maps.empty() || (contents.scripts && !contents.scripts->sim.empty());
}

// An exception from loading is logged and not passed on. loaded_ is then null, and every method
// here that uses it has to allow for that.
GameMods::GameMods(const std::filesystem::path& mods_dir, std::string language, ModChoices choices,
                   std::filesystem::path hash_cache)
    : choices_(std::move(choices)), language_(std::move(language)), hash_cache_(std::move(hash_cache)) {
  mods::ModLoadOptions options;
  options.enabled = choices_.enabled;
  options.hash_cache = hash_cache_;
  try {
    loaded_ = std::make_unique<mods::LoadedMods>(mods_dir, options);
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("mods", "mods in {} cannot be loaded: {}", log::path_str(mods_dir), log::untrusted(e.what(), 400));
    loaded_.reset();
  }
}

// Reads each package again from its location instead of handing out the scanned copy, so a game
// starts with what is on disk now. Packages that fail this second read are dropped with a warning
// and do not stop the others.
std::vector<mods::Package> GameMods::game_affecting() const {
  std::vector<mods::Package> out;
  mods::PackageOptions options;
  options.limits = mods::default_mod_limits();
  options.originals = loaded_ ? &loaded_->originals() : nullptr;
  // Packages that other programs write into meanwhile cost one wait in all.
  mods::PackageWait wait;
  // The options hold a pointer to wait, so it must outlive the loop; sharing it is what makes the
  // waiting time count once for all packages.
  options.wait = &wait;
  for_loaded_packages(loaded_.get(), [&](const mods::Package& scanned) {
    if (!is_game_affecting(*scanned.manifest)) return;
    mods::Package package = mods::read_package(scanned.location, options);
    const std::string& id = scanned.manifest->id;
    // Errors, a lost manifest or a different id all mean that this is no longer the mod that was
    // resolved. Accepting another id would bypass the load order worked out for the old one.
    if (!package.ok() || package.manifest->id != id) {
      std::string why = "it has no mod.json";
      if (!package.errors.empty()) {
        why = log::untrusted(package.errors.front().to_string(), 400);
      } else if (package.manifest) {
        why = "its mod.json names the mod '" + log::untrusted(package.manifest->id, 128) + "'";
      }
      VLK_LOG_WARN("mods", "mod '{}' ({}) changed since the mods folder was read and takes no part: {}",
                   log::untrusted(id, 128), log::path_str(scanned.location), why);
      return;
    }
    // Changed content under the same id is accepted and logged. The new hash travels with the
    // package into the save's record.
    if (package.hash != scanned.hash) {
      VLK_LOG_INFO("mods", "mod '{}' ({}): the package read now differs from the one the mods folder showed",
                   log::untrusted(id, 128), log::path_str(scanned.location));
    }
    out.push_back(std::move(package));
  });
  return out;
}

// Copies the packages as scanned, without a second read, because ui scripts are not part of the
// saved game.
std::vector<mods::Package> GameMods::with_ui_scripts() const {
  std::vector<mods::Package> out;
  for_loaded_packages(loaded_.get(), [&](const mods::Package& package) {
    const auto& scripts = package.manifest->contents.scripts;
    if (scripts && !scripts->ui.empty()) out.push_back(package);
  });
  return out;
}

// Two sources are joined: packages rejected while reading, then mods excluded while resolving the
// load order. Mods that are switched off are left out, as that is a choice and not a problem.
std::vector<ModNotice> GameMods::load_problems() const {
  std::vector<ModNotice> out;
  if (!loaded_) return out;
  for (const mods::CatalogEntry& entry : loaded_->catalog().entries) {
    if (entry.status != mods::PackageStatus::rejected) continue;
    const mods::Package& package = entry.package;
    ModNotice notice;
    notice.kind = ModNoticeKind::not_loaded;
    // A rejected package may have no readable manifest; "?" then keeps the label from starting
    // empty, and the file name identifies the mod.
    notice.id = package.manifest ? package.manifest->id : "?";
    notice.version = package.manifest ? package.manifest->version.to_string() : std::string();
    notice.file = package_file_name(package.location);
    notice.reason = package.errors.empty() ? entry.reason : package.errors.front().to_string();
    out.push_back(std::move(notice));
  }
  for (const mods::ExcludedMod& excluded : loaded_->resolution().excluded) {
    if (excluded.reason == mods::ExclusionReason::disabled) continue;
    ModNotice notice;
    notice.kind = ModNoticeKind::not_loaded;
    notice.id = excluded.id;
    notice.version = excluded.version;
    notice.file = package_file_name(excluded.file);
    notice.reason = excluded.to_string();
    out.push_back(std::move(notice));
  }
  return out;
}

}  // namespace vlk::app

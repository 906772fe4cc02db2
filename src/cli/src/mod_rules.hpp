#pragma once
// The mods' rule patches for the commands that run the simulation: the packages of --mods-dir
// resolved for this program (only --enable'd ones when any are named, tested against --edition)
// and their rule files applied to the rule set in load order. Errors of the edition folder leave
// to the frame. Every --enable'd mod that does not load is reported to the caller, so that a run
// asked for with a mod cannot pass for one with it.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <vlk/cli/args.hpp>
#include <vlk/core/log.hpp>
#include <vlk/mods/mod_setup.hpp>
#include <vlk/mods/package.hpp>
#include <vlk/mods/resolver.hpp>
#include <vlk/mods/rule_patch.hpp>
#include <vlk/sim/rule_set.hpp>

#include "edition_db.hpp"

namespace vlk::cli {

// `not_loaded`, when given, receives one line for every --enable'd id that is not in the load
// order: "mod '<id>' is not loaded: <reason>: <detail>", with the first problem of a rejected
// package of that id. `scripted`, when given, receives the ids of the loaded mods that carry Lua
// scripts, in load order: only their rule patches apply here.
inline mods::RulePatchReport patch_rules_from_mods(const ParsedArgs& args, sim::RuleSet& rules,
                                                   std::vector<std::string>* not_loaded = nullptr,
                                                   std::vector<std::string>* scripted = nullptr) {
  const std::optional<std::string> mods_dir = args.value("--mods-dir");
  if (!mods_dir) return {};
  const mods::OriginalFiles originals = mods::OriginalFiles::from(load_edition_db(args));
  mods::PackageOptions options;
  options.limits = mods::PackageLimits{};  // 10000 entries, 512 MiB, 128 MiB a file, 100:1 from 64 KiB
  options.originals = &originals;
  const mods::Catalog catalog = mods::scan_mods_dir(*mods_dir, options);
  const std::vector<const mods::Package*> available = catalog.available();

  mods::ResolveRequest request;
  request.game_version = mods::running_game_version();
  request.api = {1, 0};
  request.edition = args.value("--edition").value_or("");
  if (std::vector<std::string> enabled = args.all("--enable"); !enabled.empty()) request.enabled = std::move(enabled);
  const mods::Resolution resolution = mods::resolve(available, request);
  if (not_loaded != nullptr && request.enabled) {
    const std::vector<std::string> loaded = resolution.load_order_ids();
    for (const std::string& id : *request.enabled) {
      if (std::find(loaded.begin(), loaded.end(), id) != loaded.end()) continue;
      std::string line = "mod '" + log::untrusted(id, 100) + "' is not loaded";
      if (const mods::ExcludedMod* excluded = resolution.find_excluded(id)) line += ": " + log::untrusted(excluded->to_string(), 300);
      for (const mods::CatalogEntry& entry : catalog.entries) {
        if (entry.status != mods::PackageStatus::rejected || !entry.package.manifest ||
            entry.package.manifest->id != id) {
          continue;
        }
        line += "; " + log::path_str(entry.package.location) + " was rejected: " + log::untrusted(entry.reason, 300);
        break;
      }
      not_loaded->push_back(std::move(line));
    }
  }
  if (scripted != nullptr) {
    for (const mods::LoadedMod& loaded : resolution.load_order) {
      if (loaded.package->manifest->contents.scripts) scripted->push_back(loaded.id);
    }
  }
  return mods::apply_rule_patches(rules, resolution.load_order, options.limits);
}

}  // namespace vlk::cli

#pragma once
// The mods' rule patches for the commands that run the simulation: the packages of --mods-dir
// resolved for this program (only --enable'd ones when any are named, tested against --edition)
// and their rule files applied to the rule set in load order. Errors of the edition folder leave
// to the frame.
#include <optional>
#include <string>
#include <vector>

#include <vlk/cli/args.hpp>
#include <vlk/mods/mod_setup.hpp>
#include <vlk/mods/package.hpp>
#include <vlk/mods/resolver.hpp>
#include <vlk/mods/rule_patch.hpp>
#include <vlk/sim/rule_set.hpp>

#include "edition_db.hpp"

namespace vlk::cli {

inline mods::RulePatchReport patch_rules_from_mods(const ParsedArgs& args, sim::RuleSet& rules) {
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
  return mods::apply_rule_patches(rules, resolution.load_order, options.limits);
}

}  // namespace vlk::cli

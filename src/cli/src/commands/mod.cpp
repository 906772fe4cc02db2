// mod: tools for mod authors. `mod validate` reads one package and lists its problems (HD art
// included), `mod check` checks it completely (with runs of its simulation script), `mod list`
// shows what the game would load from a mods folder and why the rest is left out, `mod rules`
// prints the rule catalogue and options (or the vanilla values of a program file), `mod api`
// prints the Lua API reference and `mod lint-rules` the rules of the Lua lint.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <vlk/cli/args.hpp>
#include <vlk/cli/command.hpp>
#include <vlk/cli/mod_check.hpp>
#include <vlk/content/edition.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/cli/mods_folder.hpp>
#include <vlk/core/log.hpp>
#include <vlk/core/version.hpp>
#include <vlk/mods/art_check.hpp>
#include <vlk/mods/package.hpp>
#include <vlk/mods/package_layer.hpp>
#include <vlk/mods/resolver.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/scripting/api.hpp>
#include <vlk/scripting/lua_lint.hpp>
#include <vlk/sim/city/city_tables.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/rule_set.hpp>
#include <vlk/sim/transport/tables.hpp>
#include <vlk/world/exe_tables.hpp>

#include "../edition_db.hpp"
#include "map_commands.hpp"

namespace vlk::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "mod: usage: mod validate <folder|zip> [--editions <dir>] | mod check <folder|zip> [--days N] [--strict] "
    "[--migrate-from <version>] [--editions <dir>] | mod list [--mods-dir <dir>] [--edition <id>] [--enable <id>]... "
    "[--editions <dir>] | mod rules [--markdown] [--exe <_.EXE>] | mod api [--markdown] [--out <file>] | mod "
    "lint-rules [--markdown]";

bool path_exists(const fs::path& path) {
  const files::Result<files::PathInfo> there = files::try_look_at(path, files::Links::follow);
  return there && there->kind != files::Kind::missing;
}

int validate(const ParsedArgs& args) {
  const fs::path path = args.positional[1];
  if (!path_exists(path)) {
    VLK_LOG_ERROR("cli", "mod validate: {} not found (expected a mod folder or .zip)", log::path_str(path));
    return 2;
  }
  const content::EditionDb db = load_edition_db(args);
  const mods::OriginalFiles originals = mods::OriginalFiles::from(db);
  mods::PackageOptions options;
  options.limits = mods::default_mod_limits();
  options.originals = &originals;
  mods::Package package = mods::read_package(path, options);
  if (package.errors.empty() && package.manifest) {
    for (mods::PackageError& e : mods::check_hd_art(package, options.limits)) package.errors.push_back(std::move(e));
  }
  if (package.errors.empty() && package.manifest) {
    const mods::ModManifest& m = *package.manifest;
    out(fmt::format("{}: OK, mod '{}' version {} ({} files, {} dependencies, {} settings, package hash {})\n",
                    log::path_str(path), printable(m.id), printable(m.version.to_string()), package.files.size(),
                    m.dependencies.size(), m.settings.size(), package.hash));
    return 0;
  }
  std::string text;
  for (const mods::PackageError& e : package.errors) {
    VLK_LOG_WARN("mods", "mod package {} rejected: {}", log::untrusted(package.label(), 400),
                 log::untrusted(e.to_string(), 400));
    text += printable(e.to_string()) + "\n";
  }
  text += fmt::format("{}: {} error(s)\n", printable(package.label()), package.errors.size());
  out(text);
  return 1;
}

int list(const ParsedArgs& args) {
  const auto mods_dir = args.value("--mods-dir");
  const fs::path dir = mods_dir ? fs::path(*mods_dir) : default_mods_dir();
  const content::EditionDb db = load_edition_db(args);
  const mods::OriginalFiles originals = mods::OriginalFiles::from(db);
  mods::PackageOptions options;
  options.limits = mods::default_mod_limits();
  options.originals = &originals;
  const mods::Catalog catalog = mods::scan_mods_dir(dir, options);
  mods::ResolveRequest request;
  const Version program = version();
  request.game_version = mods::Semver{static_cast<std::uint32_t>(program.major), static_cast<std::uint32_t>(program.minor),
                                      static_cast<std::uint32_t>(program.patch), {}};
  request.api = mods::ApiVersion{1, 0};
  request.edition = args.value("--edition").value_or(std::string());
  if (const auto enabled = args.all("--enable"); !enabled.empty()) request.enabled = enabled;
  const std::vector<const mods::Package*> available = catalog.available();
  const mods::Resolution resolution = mods::resolve(available, request);

  std::string text = fmt::format("mods folder: {}\n", log::path_str(dir));
  int number = 0;
  for (const mods::LoadedMod& loaded : resolution.load_order) {
    const mods::Package& package = *loaded.package;
    text += fmt::format("{:>3}. on        {} {} ({}) hash {}\n", ++number, printable(loaded.id),
                        printable(package.manifest->version.to_string()), log::path_str(package.location),
                        package.hash.substr(0, 16));
    for (const std::string& missing : loaded.missing_optional)
      text += fmt::format("              optional dependency '{}' not loaded\n", printable(missing));
  }
  for (const mods::ExcludedMod& excluded : resolution.excluded) {
    text += fmt::format("     {:<9} {} {} ({}): {}\n",
                        excluded.reason == mods::ExclusionReason::disabled ? "off" : "excluded", printable(excluded.id),
                        excluded.version.empty() ? std::string("-") : printable(excluded.version),
                        excluded.file.empty() ? std::string("-") : log::path_str(excluded.file),
                        printable(excluded.to_string()));
  }
  std::size_t unusable = 0;
  bool rejected = false;
  for (const mods::CatalogEntry& entry : catalog.entries) {
    if (entry.status == mods::PackageStatus::ok) continue;
    ++unusable;
    rejected = rejected || entry.status == mods::PackageStatus::rejected;
    const auto& manifest = entry.package.manifest;
    text += fmt::format("     {:<9} {} {} ({}): {}\n", entry.status == mods::PackageStatus::rejected ? "error" : "shadowed",
                        manifest ? printable(manifest->id) : std::string("?"),
                        manifest ? printable(manifest->version.to_string()) : std::string("-"),
                        log::path_str(entry.package.location), printable(entry.reason));
  }
  text += fmt::format("{} loaded, {} excluded, {} package(s) with errors or shadowed\n", resolution.load_order.size(),
                      resolution.excluded.size(), unusable);
  out(text);
  return rejected ? 1 : 0;
}

constexpr int kRuleCatalogueVersion = 3;

std::string range_text(std::int64_t min, std::int64_t max) { return fmt::format("{}..{}", min, max); }

// One line per rule family (the first definition of each run of one family).
std::string catalogue_text(bool markdown) {
  std::string text;
  if (markdown) text += "| Key | Index | Type | Range | Vanilla source | Meaning |\n|---|---|---|---|---|---|\n";
  const sim::RuleDef* previous = nullptr;
  for (const sim::RuleDef& def : sim::RuleSet::catalogue()) {
    if (previous != nullptr && previous->family == def.family) continue;
    previous = &def;
    const std::string range = range_text(def.min, def.max);
    if (markdown) {
      text += fmt::format("| `{}` | {} | {} | {} | {} | {} |\n", def.family, def.index, sim::to_string(def.type),
                          range, def.where, def.summary);
    } else {
      text += fmt::format("{:<40} {:<18} {:<5} {:<26} {}\n", def.family, def.index, sim::to_string(def.type), range,
                          def.where);
    }
  }
  return text;
}

std::string options_text(bool markdown) {
  std::string text;
  if (markdown) text += "| Option | Kind | When on | In a running game |\n|---|---|---|---|\n";
  for (const sim::OptionInfo& option : sim::option_catalogue()) {
    std::string kind;
    if (option.is_switch()) {
      kind = option.kind == sim::OptionKind::fix ? "fix" : "tweak";
    } else {
      kind = markdown ? fmt::format("number {}..{} (with `{}`)", option.min, option.max, option.parent) : "number";
    }
    if (markdown) {
      text += fmt::format("| `{}` | {} | {} | {} |\n", option.id, kind, option.summary,
                          sim::mid_game_note(sim::option_mid_game(option.id)));
    } else {
      text += fmt::format("{:<42} {:<6} {}\n", option.id, kind, option.summary);
    }
  }
  return text;
}

// The vanilla rule values read from a program file of the DOS game.
int vanilla_rules(const std::string& exe) {
  auto transport = std::make_unique<sim::transport::Tables>();
  auto city = std::make_unique<sim::city::CityTables>();
  std::string layout;
  try {
    const world::GameTables tables = world::read_exe_tables(formats::FileSource(exe));
    sim::transport::load_game_tables(*transport, tables);
    sim::city::load_game_tables(*city, tables);
    layout = tables.layout_id;
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("cli", "mod rules: cannot read the tables of {}: {}", log::path_str(exe), log::untrusted(e.what(), 400));
    return 3;
  }
  if (!transport->fully_loaded() || !city->fully_loaded()) {
    VLK_LOG_ERROR("cli", "mod rules: the EXE reader did not cover all table ranges of {}", log::path_str(exe));
    return 1;
  }
  const sim::RuleSet rules = sim::RuleSet::vanilla(transport.get(), city.get(), sim::currency_of_layout(layout));
  std::string text = fmt::format("# vanilla rules of {} (catalogue version {})\n# rules hash {}\n", log::path_str(exe),
                                 kRuleCatalogueVersion, rules.hash(sim::RuleOptions{}));
  for (const sim::RuleDef& def : sim::RuleSet::catalogue()) {
    text += fmt::format("{:<44} {:>12}  {:<5} {:<26} {}\n", def.key, rules.get(def.key).value_or(0),
                        sim::to_string(def.type), range_text(def.min, def.max), def.where);
  }
  out(text);
  return 0;
}

int rules(std::span<const std::string_view> words) {
  static constexpr std::string_view kValueOptions[] = {"--exe"};
  static constexpr std::string_view kFlags[] = {"--markdown"};
  std::string error;
  const auto args = parse_args(words, kValueOptions, kFlags, error);
  if (!args || !args->positional.empty()) {
    VLK_LOG_ERROR("cli", "mod rules: {} (usage: mod rules [--markdown] [--exe <_.EXE>])",
                  args ? std::string("unexpected argument") : log::untrusted(error, 200));
    return 2;
  }
  if (const auto exe = args->value("--exe")) return vanilla_rules(*exe);
  const bool markdown = args->has("--markdown");
  std::string text = fmt::format("{}rule catalogue version {}, {} keys\n{}", markdown ? "" : "# ", kRuleCatalogueVersion,
                                 sim::RuleSet::catalogue().size(), markdown ? "\n" : "");
  text += catalogue_text(markdown);
  text += markdown ? "\n" : "\n# rule options\n";
  text += options_text(markdown);
  out(text);
  return 0;
}

int api(std::span<const std::string_view> words) {
  static constexpr std::string_view kValueOptions[] = {"--out"};
  static constexpr std::string_view kFlags[] = {"--markdown"};
  std::string error;
  const auto args = parse_args(words, kValueOptions, kFlags, error);
  if (!args || !args->positional.empty()) {
    VLK_LOG_ERROR("cli", "mod api: {} (usage: mod api [--markdown] [--out <file>])",
                  args ? std::string("unexpected argument") : log::untrusted(error, 200));
    return 2;
  }
  const std::string text = args->has("--markdown") ? scripting::api_markdown() : scripting::api_text();
  const auto file = args->value("--out");
  if (!file) {
    out(text);
    return 0;
  }
  try {
    vlk::files::write_file(*file, text);
  } catch (const vlk::files::FileError& e) {
    VLK_LOG_ERROR("cli", "mod api: cannot write {}: {}", log::path_str(*file), e.reason());
    return 1;
  }
  VLK_LOG_INFO("cli", "mod api: wrote {} ({} bytes)", log::path_str(*file), text.size());
  return 0;
}

constexpr std::string_view kCheckUsage =
    "usage: mod check <folder|zip> [--days N] [--strict] [--migrate-from <version>] [--editions <dir>]";

// Package text for the terminal with its line feeds kept: the pieces between them through
// `printable`.
std::string printable_lines(std::string_view text) {
  std::string out;
  while (true) {
    const std::size_t end = text.find('\n');
    out += printable(text.substr(0, end));
    if (end == std::string_view::npos) return out;
    out += '\n';
    text.remove_prefix(end + 1);
  }
}

// The finding as the report prints it: what the package controls without control bytes.
std::string shown(const CheckFinding& finding) {
  CheckFinding safe = finding;
  safe.where = printable(finding.where);
  safe.message = printable(finding.message);
  safe.rule = printable(finding.rule);
  safe.detail = printable_lines(finding.detail);
  return safe.to_string();
}

// The days of the determinism run: only digits, 0 to 3650.
std::optional<std::uint32_t> check_days(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  std::uint32_t days = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    days = days * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (days > 3650) return std::nullopt;
  return days;
}

int check(std::span<const std::string_view> words) {
  static constexpr std::string_view kValueOptions[] = {"--days", "--editions", "--migrate-from"};
  static constexpr std::string_view kFlags[] = {"--strict"};
  std::string error;
  const auto args = parse_args(words, kValueOptions, kFlags, error);
  if (!args || args->positional.size() != 1) {
    VLK_LOG_ERROR("cli", "mod check: {} ({})",
                  args ? std::string("expected one mod folder or zip") : log::untrusted(error, 200), kCheckUsage);
    return 2;
  }
  CheckOptions options;
  if (const auto days = args->value("--days")) {
    const auto value = check_days(*days);
    if (!value) {
      VLK_LOG_ERROR("cli", "mod check: --days {} is not a number of days from 0 to 3650 ({})",
                    log::untrusted(*days, 200), kCheckUsage);
      return 2;
    }
    options.days = *value;
  }
  options.migrate_from = args->value("--migrate-from").value_or(std::string());
  const fs::path path = args->positional[0];
  if (!path_exists(path)) {
    VLK_LOG_ERROR("cli", "mod check: {} not found (expected a mod folder or .zip)", log::path_str(path));
    return 2;
  }
  const content::EditionDb db = load_edition_db(*args);
  const mods::OriginalFiles originals = mods::OriginalFiles::from(db);
  options.originals = &originals;
  const CheckReport report = check_mod(path, options);

  std::string text = fmt::format("mod check {}\n", printable(report.label));
  for (const std::string& note : report.notes) text += fmt::format("  info    {}\n", printable(note));
  for (const CheckSeverity severity : {CheckSeverity::warning, CheckSeverity::error}) {
    for (const CheckFinding& finding : report.findings) {
      if (finding.severity == severity) text += shown(finding) + "\n";
    }
  }
  const std::size_t errors = report.count(CheckSeverity::error);
  const std::size_t warnings = report.count(CheckSeverity::warning);
  const bool strict_failure = errors == 0 && warnings > 0 && args->has("--strict");
  const bool failed = errors > 0 || strict_failure;
  text += fmt::format("{}: {}, {} error(s), {} warning(s){}\n", log::path_str(path), failed ? "FAILED" : "OK", errors,
                      warnings, strict_failure ? " (--strict)" : "");
  out(text);
  return failed ? 1 : 0;
}

int lint_rules(std::span<const std::string_view> words) {
  static constexpr std::string_view kFlags[] = {"--markdown"};
  std::string error;
  const auto args = parse_args(words, {}, kFlags, error);
  if (!args || !args->positional.empty()) {
    VLK_LOG_ERROR("cli", "mod lint-rules: {} (usage: mod lint-rules [--markdown])",
                  args ? std::string("unexpected argument") : log::untrusted(error, 200));
    return 2;
  }
  if (args->has("--markdown")) {
    out(scripting::lint_rules_markdown());
    return 0;
  }
  std::string text;
  for (const scripting::LintRule& rule : scripting::lint_rules())
    text += fmt::format("{:<22} {:<8} {}\n", rule.id, scripting::to_string(rule.severity), rule.summary);
  out(text);
  return 0;
}

int run(const Context& context) {
  const std::span<const std::string_view> words = context.args;
  if (!words.empty()) {
    if (words[0] == "api") return api(words.subspan(1));
    if (words[0] == "rules") return rules(words.subspan(1));
    if (words[0] == "lint-rules") return lint_rules(words.subspan(1));
    if (words[0] == "check") return check(words.subspan(1));
  }
  static constexpr std::string_view kValueOptions[] = {"--mods-dir", "--edition", "--enable", "--editions"};
  std::string error;
  const auto args = parse_args(words, kValueOptions, {}, error);
  if (!args) {
    VLK_LOG_ERROR("cli", "{}\n{}", log::untrusted(error, 200), kUsage);
    return 2;
  }
  if (args->positional.size() == 2 && args->positional[0] == "validate") return validate(*args);
  if (args->positional.size() == 1 && args->positional[0] == "list") return list(*args);
  VLK_LOG_ERROR("cli", "{}", kUsage);
  return 2;
}

const Registration kRegistration{Command{
    "mod",
    "validate <folder|zip> | check <folder|zip> [--days N] [--strict] [--migrate-from <version>] | list [--mods-dir "
    "<dir>] [--edition <id>] [--enable <id>]... | rules [--markdown] [--exe <_.EXE>] | api [--markdown] [--out "
    "<file>] | lint-rules [--markdown]",
    "validate a mod package (exit 1 on errors, one per line), check a mod completely (package, rules, texts, maps, "
    "script load, lint, determinism run; exit 1 on errors), list the mods folder with each mod's status, load order "
    "and reason, or print the rule catalogue and options (rules: vanilla values only with --exe), or print the Lua "
    "API reference (api --markdown = docs/modding/lua-api.md)",
    &run}};

}  // namespace
}  // namespace vlk::cli

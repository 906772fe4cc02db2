// map validate and map rules: the map editor's validator on a map folder or on every map of a
// mod package, with an optional smoke run of a new game on each map, and its rule catalogue.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/cli/args.hpp>
#include <vlk/cli/command.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/editor/new_game.hpp>
#include <vlk/editor/package.hpp>
#include <vlk/editor/rules.hpp>
#include <vlk/editor/validate.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/mods/package.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/world/exe_tables.hpp>

#include "../edition_db.hpp"
#include "map_commands.hpp"

namespace vlk::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "usage: map validate <folder|package> [--exe <_.EXE>] [--quiet] [--folder <maps folder>] [--days N] "
    "[--editions <dir>]";
constexpr std::uint32_t kMaxDays = 3650;
constexpr std::size_t kShownLimit = 300;

std::string shown(std::string_view text) { return log::untrusted(text, kShownLimit); }

// Decimal digits only, within 1..3650.
std::optional<std::uint32_t> parse_days(std::string_view text) {
  // Ten digits at most keep the sum below within 64 bits, the largest being 9999999999. Leading
  // zeros count towards the length: "0030" gives 30, but eleven characters are refused whatever
  // their value.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Tested on the 64-bit value, before the cast; the other way round a large number could wrap
  // into the allowed range.
  if (value < 1 || value > kMaxDays) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// " (x, y)" for a finding at a cell.
std::string cell_text(const editor::Finding& f) { return f.has_cell() ? fmt::format(" ({}, {})", f.x, f.y) : ""; }

// Prints the findings, a line of totals and, with `days`, the outcome of a smoke run. Returns 1
// for at least one error or a failed run, otherwise 0; warnings alone do not change the result.
int check_document(const editor::Document& doc, const std::string& label, editor::ValidateOptions options, bool quiet,
                   std::optional<std::uint32_t> days) {
  const std::vector<editor::Finding> findings = editor::validate(doc, options);
  std::string lines;
  for (const editor::Finding& f : findings) {
    // --quiet drops the info lines but not their number: the totals below are counted from the
    // full list of findings.
    if (quiet && f.severity == editor::Severity::info) continue;
    lines += fmt::format("{}: {} [{}]{}: {}\n", editor::severity_name(f.severity), printable(label), f.rule,
                         cell_text(f), printable(f.message));
  }
  const std::size_t errors = editor::count_severity(findings, editor::Severity::error);
  lines += fmt::format("{}: {} errors, {} warnings, {} info\n", printable(label), errors,
                       editor::count_severity(findings, editor::Severity::warning),
                       editor::count_severity(findings, editor::Severity::info));
  out(lines);
  int result = errors != 0 ? 1 : 0;
  // The run also takes place when the validator found errors. A good run leaves `result` as it is,
  // so it cannot hide them.
  if (days) {
    const editor::SmokeResult run = editor::smoke_run(doc, *days, sim::RuleOptions{});
    if (run.ok) {
      out(fmt::format("{}: smoke run ok: {} days, {} moves, {} arrivals, {} boardings, cash {}\n", printable(label),
                      run.days, run.moves, run.arrivals, run.boardings, run.cash));
    } else {
      out(fmt::format("error: {}: smoke run failed: {}\n", printable(label), printable(run.message)));
      result = 1;
    }
  }
  return result;
}

// Checks one named map or every map of the package and returns the worst outcome: 0, 1 for a map
// with errors, or 3 as soon as the package or one of its maps cannot be opened.
int run_package(const ParsedArgs& args, const std::string& source, const editor::Tables& tables,
                editor::ValidateOptions options, bool quiet, std::optional<std::uint32_t> days) {
  const mods::OriginalFiles originals = mods::OriginalFiles::from(load_edition_db(args));
  std::vector<std::string> folders;
  // The name is taken as given, without a look at the package's own list, so a wrong one is
  // noticed when the map is imported below.
  if (const std::optional<std::string> folder = args.value("--folder")) {
    folders.push_back(*folder);
  } else {
    try {
      for (const editor::PackageMap& map : editor::package_maps(source, originals)) folders.push_back(map.folder);
    } catch (const std::exception& e) {
      VLK_LOG_ERROR("cli", "map validate: {} is not a usable map package: {}", shown(source), shown(e.what()));
      return 3;
    }
  }
  // Reached only through the listing, since --folder puts one name in.
  if (folders.empty()) {
    VLK_LOG_ERROR("cli", "map validate: the package {} has no maps", shown(source));
    return 3;
  }
  int result = 0;
  for (const std::string& folder : folders) {
    // Names both package and map in each line of output: source "pack" with folder "alps" gives
    // "pack maps/alps".
    const std::string label = fmt::format("{} maps/{}", source, folder);
    std::unique_ptr<editor::Document> doc;
    try {
      doc = editor::import_package_map(source, folder, tables, originals);
    } catch (const std::exception& e) {
      VLK_LOG_ERROR("cli", "map validate: {} cannot be opened: {}", shown(label), shown(e.what()));
      // Ends the whole run, so the maps after this one are not checked, and 3 replaces a 1 from an
      // earlier map.
      return 3;
    }
    // Once set, 1 stays, so a good map after a bad one does not reset the result.
    if (check_document(*doc, label, options, quiet, days) == 1) result = 1;
  }
  return result;
}

int run_folder(const std::string& source, const editor::Tables& tables, editor::ValidateOptions options, bool quiet,
               std::optional<std::uint32_t> days) {
  // One read of the folder for the folder check and the document: no write into it runs
  // meanwhile, and one stopped in it is read as finished, so that both look at one whole set.
  std::optional<files::FolderRead> read;
  // If the folder cannot be opened this way, `read` stays empty and both steps below fall back to
  // the plain path, where the folder check reports what is wrong.
  if (files::Result<files::FolderRead> opened = files::FolderRead::try_open(source)) read.emplace(std::move(*opened));
  const std::vector<editor::Finding> folder_findings =
      read ? editor::validate_folder(*read) : editor::validate_folder(source);
  const std::size_t errors = editor::count_severity(folder_findings, editor::Severity::error);
  // The document is opened only when the folder check has no errors. With at least one, its
  // findings are printed, lesser ones included, and the result is 1 as for a map with errors.
  if (errors != 0) {
    std::string lines;
    for (const editor::Finding& f : folder_findings) {
      lines += fmt::format("{}: {} [{}]: {}\n", editor::severity_name(f.severity), printable(source), f.rule,
                           printable(f.message));
    }
    lines += fmt::format("{}: the folder cannot be loaded: {} errors\n", printable(source), errors);
    out(lines);
    return 1;
  }
  std::unique_ptr<editor::Document> doc;
  try {
    save::IoReport report;
    doc = read ? editor::Document::open(*read, tables, report) : editor::Document::open(source, tables, report);
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("cli", "map validate: {} cannot be opened: {}", shown(source), shown(e.what()));
    return 3;
  }
  // The document is loaded, so the hold on the folder ends here and a long smoke run does not keep
  // writers waiting.
  read.reset();
  return check_document(*doc, source, options, quiet, days);
}

}  // namespace

// Returns 0 for no errors, 1 for errors or a failed smoke run, 2 for a bad command line and 3 when
// the tables, package or map cannot be read.
int run_map_validate(const Context& context) {
  static constexpr std::string_view kValues[] = {"--exe", "--folder", "--days", "--editions"};
  static constexpr std::string_view kFlags[] = {"--quiet"};
  std::string error;
  const std::optional<ParsedArgs> args = parse_args(context.args, kValues, kFlags, error);
  if (!args || args->positional.size() != 2) {
    VLK_LOG_ERROR("cli", "map validate: {} ({})", args ? "expected one folder or package" : shown(error), kUsage);
    return 2;
  }
  std::optional<std::uint32_t> days;
  if (const std::optional<std::string> text = args->value("--days")) {
    days = parse_days(*text);
    // A smoke run needs the tables of the executable, so --days without --exe is refused before
    // any file is read, just like 0 or 3651 days.
    if (!days || !args->value("--exe")) {
      VLK_LOG_ERROR("cli", "map validate: --days takes 1..3650 and needs --exe (the transport tables) ({})", kUsage);
      return 2;
    }
  }
  const std::string& source = args->positional[1];
  // 0 in the log means no smoke run; parse_days never returns it, so the two cannot be confused.
  VLK_LOG_SCOPE("MapValidate", "source={} days={}", shown(source), days.value_or(0));

  editor::Tables tables;
  editor::ValidateOptions options;
  if (const std::optional<std::string> exe = args->value("--exe")) {
    try {
      const formats::FileSource file{fs::path(*exe)};
      tables = editor::tables_from_game(world::read_exe_tables(file));
      // Set after the tables were read without an exception. Without --exe the tables stay as
      // constructed and this option keeps its default.
      options.track_kinds = true;
    } catch (const std::exception& e) {
      VLK_LOG_ERROR("cli", "map validate: cannot read the tables of {}: {}", shown(*exe), shown(e.what()));
      return 3;
    }
  }
  const bool quiet = args->has("--quiet");
  // --folder and --editions reach only the package branch; for a plain folder they have no effect.
  if (editor::looks_like_package(source)) return run_package(*args, source, tables, options, quiet, days);
  return run_folder(source, tables, options, quiet, days);
}

int run_map_rules(const Context& context) {
  // The first argument is the subcommand's own name, so more than one means that something was
  // added to it.
  if (context.args.size() > 1) {
    VLK_LOG_ERROR("cli", "map rules: no arguments expected");
    return 2;
  }
  out(editor::rules_markdown());
  return 0;
}

}  // namespace vlk::cli

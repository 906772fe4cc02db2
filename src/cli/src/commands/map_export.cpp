// map export and map dosbox: a map folder or a map of a mod package written by the map editor's
// exporters as a MAPnn map folder, a scenario save or a mod package, and a map folder copied into
// a slot of the game installed on a DOSBox drive C.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <vlk/cli/args.hpp>
#include <vlk/cli/command.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/editor/autosave.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/editor/export.hpp>
#include <vlk/editor/package.hpp>
#include <vlk/editor/rules.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/mods/package.hpp>
#include <vlk/save/new_game.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/world/exe_tables.hpp>

#include "../edition_db.hpp"
#include "map_commands.hpp"

namespace vlk::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kExportUsage =
    "usage: map export <folder|package> --as map|save|package [--out <path>] [--exe <_.EXE>] [--force] [--zip] "
    "[--id <mod id>] [--version <x.y.z>] [--author <name>] [--license <id>] [--folder <maps folder>] "
    "[--editions <dir>]";
constexpr std::string_view kDosboxUsage =
    "usage: map dosbox <map folder> --drive-c <DOSBox drive C folder> --slot <1..10> [--force]";
constexpr std::size_t kShownLimit = 300;

std::string shown(std::string_view text) { return log::untrusted(text, kShownLimit); }

// The exporter's result on standard output: the blocking findings, the notes, the message.
int report(const editor::ExportResult& result) {
  std::string lines;
  for (const editor::Finding& f : result.blocking) {
    lines += fmt::format("{}: [{}]{}: {}\n", editor::severity_name(f.severity), f.rule,
                         f.has_cell() ? fmt::format(" ({}, {})", f.x, f.y) : std::string(), printable(f.message));
  }
  for (const std::string& note : result.notes) lines += fmt::format("note: {}\n", printable(note));
  lines += printable(result.message) + "\n";
  out(lines);
  return result.ok ? 0 : 1;
}

// Digits only (no sign, no blanks); leading zeros are read as the number, so 010 is 10. More than
// nine digits after them is no slot number. The range is the copy's to check.
std::optional<unsigned> parse_slot(std::string_view text) {
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  std::size_t digits = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    if (value == 0 && c == '0') continue;
    if (++digits > 9) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

}  // namespace

int run_map_export(const Context& context) {
  static constexpr std::string_view kValues[] = {"--as",      "--out",    "--exe",    "--id",     "--version",
                                                 "--author",  "--license", "--folder", "--editions"};
  static constexpr std::string_view kFlags[] = {"--force", "--zip"};
  std::string error;
  const std::optional<ParsedArgs> args = parse_args(context.args, kValues, kFlags, error);
  const std::string as = args ? args->value("--as").value_or("") : std::string();
  if (!args || args->positional.size() != 2 || (as != "map" && as != "save" && as != "package")) {
    VLK_LOG_ERROR("cli", "map export: {} ({})",
                  args ? "expected one source and --as map|save|package" : shown(error), kExportUsage);
    return 2;
  }
  const fs::path source = args->positional[1];
  VLK_LOG_SCOPE("MapExport", "source={} as={}", log::path_str(source), as);

  editor::Tables tables;
  editor::ExportOptions options;
  options.overwrite = args->has("--force");
  if (const std::optional<std::string> exe = args->value("--exe")) {
    try {
      const formats::FileSource file{fs::path(*exe)};
      tables = editor::tables_from_game(world::read_exe_tables(file));
      options.validate.track_kinds = true;
    } catch (const std::exception& e) {
      VLK_LOG_ERROR("cli", "map export: cannot read the tables of {}: {}", shown(*exe), shown(e.what()));
      return 3;
    }
  }
  const mods::OriginalFiles originals = mods::OriginalFiles::from(load_edition_db(*args));

  const bool from_package = editor::looks_like_package(source);
  std::unique_ptr<editor::Document> doc;
  try {
    if (from_package) {
      doc = editor::import_package_map(source, args->value("--folder").value_or(""), tables, originals);
    } else {
      save::IoReport dropped;
      doc = editor::Document::open(source, tables, dropped);
    }
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("cli", "map export: {}", shown(e.what()));
    return 3;
  }

  const std::optional<std::string> out_value = args->value("--out");
  if (as == "map") {
    const fs::path out_path = out_value ? fs::path(*out_value) : fs::path(fmt::format("MAP{:02}", doc->av().word(0)));
    return report(editor::export_map(*doc, out_path, options));
  }
  if (as == "save") {
    const fs::path out_path = out_value ? fs::path(*out_value) : fs::path("SAV01");
    return report(editor::export_scenario_save(*doc, out_path, options, sim::RuleOptions{}));
  }
  editor::PackageSettings s;
  s.mod_id = args->value("--id").value_or("");
  s.version = args->value("--version").value_or("1.0.0");
  s.author = args->value("--author").value_or("");
  s.license = args->value("--license").value_or("");
  // A package source names its map with --folder; the new package takes its folder from the map.
  s.folder = from_package ? std::string() : args->value("--folder").value_or("");
  fs::path out_path =
      out_value ? fs::path(*out_value) : fs::path(editor::folder_name(formats::game_name_to_utf8(doc->name())));
  if (args->has("--zip")) {
    s.zip = true;
    if (out_path.extension() != ".zip") out_path += ".zip";
  } else {
    s.zip = out_path.extension() == ".zip";
  }
  return report(editor::export_package(*doc, out_path, s, originals, options));
}

int run_map_dosbox(const Context& context) {
  static constexpr std::string_view kValues[] = {"--drive-c", "--slot"};
  static constexpr std::string_view kFlags[] = {"--force"};
  std::string error;
  const std::optional<ParsedArgs> args = parse_args(context.args, kValues, kFlags, error);
  const std::optional<std::string> slot_text = args ? args->value("--slot") : std::nullopt;
  const std::optional<unsigned> slot = slot_text ? parse_slot(*slot_text) : std::nullopt;
  if (!args || args->positional.size() != 2 || !args->value("--drive-c") || !slot) {
    VLK_LOG_ERROR("cli", "map dosbox: {} ({})",
                  args ? "expected one map folder, --drive-c and --slot 1..10" : shown(error), kDosboxUsage);
    return 2;
  }
  // One copy goes to one slot of one drive: a second --slot or --drive-c is a mistake, not a
  // choice of the last one.
  for (const std::string_view name : kValues) {
    if (args->all(name).size() > 1) {
      VLK_LOG_ERROR("cli", "map dosbox: {} is given more than once ({})", name, kDosboxUsage);
      return 2;
    }
  }
  const unsigned number = slot.value_or(0);
  const editor::ExportResult result =
      editor::copy_to_dosbox(args->positional[1], *args->value("--drive-c"), number, args->has("--force"));
  if (number < 1 || number > save::kScenarioCount) {
    // The copy refuses a slot outside 1..10 before it touches anything: a usage error.
    VLK_LOG_ERROR("cli", "map dosbox: {} ({})", shown(result.message), kDosboxUsage);
    return 2;
  }
  return report(result);
}

}  // namespace vlk::cli

// map edit: a map changed by a script of JSON lines, each an editor command ("cmd") or a use of a
// construction tool ("tool") turned into the player command the editor's tool would issue, and
// saved as a new map folder.
#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <sstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <vlk/cli/args.hpp>
#include <vlk/cli/command.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/editor/commands.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/editor/result.hpp>
#include <vlk/editor/transport_tools.hpp>
#include <vlk/editor/vehicle_tools.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/save/json.hpp>
#include <vlk/save/json_unique.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/world/exe_tables.hpp>

#include "map_commands.hpp"

namespace vlk::cli {
namespace {

namespace fs = std::filesystem;
using save::Json;
using sim::transport::TrackTool;

// Turns each script line into an editor command, runs it on a document held in memory and saves
// that document once at the end. Arguments, tables, output folder and script are checked before
// the map is opened, so most mistakes show before any work is done. line_command() builds the
// command, tier_refusal() may turn down a tool's command, and the document's execute() has the
// last word. Leaving early never reaches the save, so the output folder stays as it was. Exit code
// 2 stands for wrong usage, 3 for input that cannot be read or understood, and 1 for a refused
// command, an existing output or a failed save.
constexpr std::string_view kUsage =
    "usage: map edit <folder> | --blank [--profile 1..10] [--name <name>] --script <file> --out <folder> "
    "[--exe <_.EXE>] [--force] [--keep-going] [--strictness game_rules|format_only]";
constexpr std::size_t kShownLimit = 300;

struct NamedTool {
  std::string_view name;
  TrackTool tool;
};
// Tools that take "from" and "to" instead of "at". The names are matched byte for byte with the
// script's "tool" value. A new row needs the array size raised with it.
constexpr std::array<NamedTool, 7> kTrackTools = {{
    {"rail", TrackTool::rail},
    {"road", TrackTool::road},
    {"tunnel_rail", TrackTool::tunnel_rail},
    {"tunnel_road", TrackTool::tunnel_road},
    {"bridge_rail", TrackTool::bridge_rail},
    {"bridge_road", TrackTool::bridge_road},
    {"monorail", TrackTool::monorail},
}};

std::string shown(std::string_view text) { return log::untrusted(text, kShownLimit); }

// A missing member and one of another kind look the same to the caller: "level": "3" counts as no
// level.
std::optional<std::int32_t> int_field(const Json& object, std::string_view key) {
  const Json* value = object.find(key);
  if (value == nullptr || value->kind() != Json::Kind::number) return std::nullopt;
  return static_cast<std::int32_t>(value->as_int(0));
}

// Checks the shape only: an array of exactly two items. Whether the cell lies on the map is not
// tested here; -1 is the fallback for an item that gives no integer.
std::optional<editor::MapCell> cell_field(const Json& object, std::string_view key) {
  const Json* value = object.find(key);
  if (value == nullptr || !value->is_array() || value->items().size() != 2) return std::nullopt;
  return editor::MapCell{static_cast<std::int32_t>(value->items()[0].as_int(-1)),
                         static_cast<std::int32_t>(value->items()[1].as_int(-1))};
}

bool bool_field(const Json& object, std::string_view key) {
  const Json* value = object.find(key);
  return value != nullptr && value->as_bool(false);
}

// `drag` is set for a track tool line that drags from one cell to another.
std::optional<editor::Command> line_command(const editor::Document& doc, const Json& object, std::string& error,
                                            bool& drag) {
  // A line with both members is read as a "cmd" line, and `drag` keeps the value the caller set.
  if (object.find("cmd") != nullptr) return editor::from_json(object, error);
  const Json* tool_value = object.find("tool");
  if (tool_value == nullptr || tool_value->kind() != Json::Kind::string) {
    error = "expected \"cmd\" or \"tool\"";
    return std::nullopt;
  }
  const std::string& tool = tool_value->as_string();
  // Both are read here but tested later, because not every tool needs them: the track tools ignore
  // "at", and place can do without "level".
  const std::optional<std::int32_t> level = int_field(object, "level");
  const std::optional<editor::MapCell> at = cell_field(object, "at");
  for (const NamedTool& track : kTrackTools) {
    if (tool != track.name) continue;
    const std::optional<editor::MapCell> from = cell_field(object, "from");
    const std::optional<editor::MapCell> to = cell_field(object, "to");
    if (!from || !to || !level) {
      error = fmt::format("tool {} needs \"from\": [x, y], \"to\": [x, y] and \"level\"", tool);
      return std::nullopt;
    }
    // A piece laid on a single cell, with "from" equal to "to", is no drag, so the caller does not
    // refuse it for want of tables.
    drag = *from != *to;
    return editor::SimCommand{editor::track_drag_command(doc.network().tables, track.tool,
                                                         bool_field(object, "remove"), *from, *to, *level)};
  }
  // Inside the loop above the tool's name equals a table entry; from here on it can be any text
  // from the script, so the messages use the escaped form.
  const std::string name = shown(tool);
  if (!at) {
    error = fmt::format("tool {} needs \"at\": [x, y]", name);
    return std::nullopt;
  }
  // Handled before the test for "level", since this is the one tool below the track tools that can
  // work the level out itself.
  if (tool == "place") {
    const std::optional<std::int32_t> slot = int_field(object, "slot");
    if (!slot) {
      error = "tool place needs \"slot\"";
      return std::nullopt;
    }
    // A level in the script wins; otherwise it is taken from the map at that cell.
    const std::int32_t place_level = level ? *level : editor::vehicle_level(doc.map(), *at, std::nullopt);
    return editor::SimCommand{editor::place_command(*slot, *at, place_level)};
  }
  if (!level) {
    error = fmt::format("tool {} needs \"level\"", name);
    return std::nullopt;
  }
  // Optional members have defaults: "variant" is 1, and "road" and "remove" are false when
  // missing.
  if (tool == "slope") {
    return editor::SimCommand{editor::slope_command(bool_field(object, "road"), int_field(object, "variant").value_or(1),
                                                    bool_field(object, "remove"), *at, *level, false)};
  }
  if (tool == "station") {
    return editor::SimCommand{editor::station_command(bool_field(object, "bus"), int_field(object, "type").value_or(0),
                                                      bool_field(object, "remove"), *at, *level)};
  }
  if (tool == "stage") {
    // Depends on the network as the earlier lines left it, so a station built by one line can be
    // staged by a later one. No command comes back when there is no station to work on.
    if (const auto stage = editor::stage_command(doc.network(), *at, *level, bool_field(object, "expand")))
      return editor::SimCommand{*stage};
    error = fmt::format("tool stage: no station at ({}, {}) level {}", at->x, at->y, *level);
    return std::nullopt;
  }
  error = fmt::format("unknown tool '{}'", name);
  return std::nullopt;
}

// The profile of a blank map: digits only, 1..10; a sign is refused, so that "-4294967295"
// never wraps round to a valid slot.
std::optional<unsigned> parse_profile(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // A minus is not skipped, so the digit loop stops at once and the text is refused for having no
  // digits.
  if (i < text.size() && text[i] == '+') ++i;
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    // Tested after each digit, so the value is below 2^32 before the next multiplication and the
    // 64-bit sum cannot wrap, however long the text. It also makes the cast at the end exact:
    // 4294967297 is refused instead of becoming 1.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<unsigned>(value);
}

// Blank lines and lines whose first visible character is '#', which gives scripts the comments
// JSON lacks.
bool skipped(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  return first == std::string_view::npos || line[first] == '#';
}

}  // namespace

int run_map_edit(const Context& context) {
  static constexpr std::string_view kValues[] = {"--script", "--out",  "--exe",       "--profile",
                                                 "--name",   "--strictness"};
  static constexpr std::string_view kFlags[] = {"--blank", "--force", "--keep-going"};
  std::string error;
  const std::optional<ParsedArgs> args = parse_args(context.args, kValues, kFlags, error);
  const bool blank = args && args->has("--blank");
  // The word "edit" is itself a positional, hence one word with --blank and two with a source
  // folder. The test of `args` comes first because the others read through it.
  if (!args || args->positional.size() != (blank ? 1u : 2u) || !args->value("--script") || !args->value("--out")) {
    VLK_LOG_ERROR("cli", "map edit: {} ({})",
                  args ? "expected a source folder or --blank, --script and --out" : shown(error), kUsage);
    return 2;
  }
  // Used only for tool lines, through tier_refusal() in the loop.
  editor::Strictness strictness = editor::Strictness::game_rules;
  if (const std::optional<std::string> value = args->value("--strictness")) {
    if (*value == "format_only") {
      strictness = editor::Strictness::format_only;
    } else if (*value != "game_rules") {
      VLK_LOG_ERROR("cli", "map edit: --strictness is game_rules or format_only, not '{}'", shown(*value));
      return 2;
    }
  }
  const fs::path script = *args->value("--script");
  const fs::path out_folder = *args->value("--out");
  VLK_LOG_SCOPE("MapEdit", "script={} out={}", log::path_str(script), log::path_str(out_folder));

  // Stays default-constructed without --exe. The map can still be opened and edited, but the loop
  // then refuses track drags.
  editor::Tables tables;
  if (const std::optional<std::string> exe = args->value("--exe")) {
    try {
      const formats::FileSource file{fs::path(*exe)};
      tables = editor::tables_from_game(world::read_exe_tables(file));
    } catch (const std::exception& e) {
      VLK_LOG_ERROR("cli", "map edit: cannot read the tables of {}: {}", shown(*exe), shown(e.what()));
      return 3;
    }
  }
  // Looked at before the script runs, so that a long script does not end in a refusal to write. A
  // missing folder is a normal answer here, not an error.
  const files::Result<files::PathInfo> out_there = files::try_look_at(out_folder);
  if (!out_there) {
    VLK_LOG_ERROR("cli", "map edit: {}", out_there.error().what());
    return 1;
  }
  if (out_there->kind != files::Kind::missing && !args->has("--force")) {
    VLK_LOG_ERROR("cli", "map edit: {} exists (--force overwrites it)", log::path_str(out_folder));
    return 1;
  }
  // A script is a regular file of at most kScriptFileLimit bytes: a folder, a device or a FIFO in
  // its place is refused with its reason, never read as an empty script or without end.
  files::Result<std::string> file = files::try_read_file(script, files::kScriptFileLimit);
  if (!file) {
    VLK_LOG_ERROR("cli", "map edit: cannot read the script {}: {}", log::path_str(script), shown(file.error().reason()));
    return 3;
  }
  std::istringstream in(std::move(*file));

  std::unique_ptr<editor::Document> doc;
  try {
    if (blank) {
      const std::string profile_text = args->value("--profile").value_or("1");
      const std::optional<unsigned> profile = parse_profile(profile_text);
      if (!profile) {
        // Thrown inside the try so that a bad profile ends in the same handler as a map that
        // cannot be opened: exit code 3, not 2.
        throw std::runtime_error(
            fmt::format("--profile '{}' is not a profile 1..10 (it is the MAPnn slot number)", shown(profile_text)));
      }
      doc = editor::Document::create_blank(tables, *profile, args->value("--name").value_or("NEW MAP"));
    } else {
      // Filled while opening and not looked at afterwards; only an exception stops the command
      // here.
      save::IoReport report;
      doc = editor::Document::open(args->positional[1], tables, report);
    }
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("cli", "map edit: {}", shown(e.what()));
    return 3;
  }

  const bool keep_going = args->has("--keep-going");
  // The option's presence is enough: tables that could not be read have already ended the command.
  const bool have_tables = args->value("--exe").has_value();
  bool tables_note_given = false;
  std::uint64_t applied = 0;
  std::uint64_t refused = 0;
  std::uint64_t number = 0;
  std::string line;
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are skipped, so the number in a message is the line's
    // number in the file.
    ++number;
    // getline() removes only the line feed; this drops the carriage return of a script with CRLF
    // line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (skipped(line)) continue;
    std::optional<editor::Command> command;
    bool tool_line = false;
    bool drag = false;
    try {
      const Json object = save::parse_unique_members(line);
      if (!object.is_object()) {
        error = "a line must be one JSON object";
      } else {
        tool_line = object.find("tool") != nullptr;
        command = line_command(*doc, object, error, drag);
      }
    } catch (const std::exception& e) {
      error = e.what();
    }
    // Bad JSON, a line that is no object and a tool with missing members all meet here. Such a
    // line ends the run without saving even with --keep-going, which covers refused commands only.
    if (!command) {
      VLK_LOG_ERROR("cli", "map edit: {} line {}: {}", log::path_str(script), number, shown(error));
      return 3;
    }
    editor::Result result;
    // Computed before the command runs, against the network as it stands after the earlier lines.
    // "cmd" lines without a "tool" member skip this check and go straight to execute().
    const std::string refusal = tool_line ? editor::tier_refusal(doc->network(), *command, strictness) : std::string();
    // Tested before the other refusal, so a drag without tables always gets the message that names
    // --exe.
    if (drag && !have_tables) {
      // Without the program file's tables no step leads from one cell to the next: the drag has
      // no direction, and the game's refusal of it would only give a message number.
      if (!tables_note_given) {
        out("note: track drags take their direction from the program file's tables; name it with --exe <_.EXE>\n");
        tables_note_given = true;
      }
      result.refusal = editor::Refusal::invalid_argument;
      result.message = "a drag has no direction without the program file's tables (--exe)";
    } else if (!refusal.empty()) {
      result.refusal = editor::Refusal::invalid_argument;
      result.message = refusal;
    } else {
      result = doc->execute(*command);
    }
    if (result.refusal == editor::Refusal::none) {
      ++applied;
      continue;
    }
    ++refused;
    out(fmt::format("line {}: {} refused ({}): {}\n", number, printable(editor::to_string(*command)),
                    editor::refusal_name(result.refusal), printable(result.message)));
    // The first refusal ends the run. Commands applied before it exist only in memory and are
    // lost.
    if (!keep_going) {
      out("nothing saved (--keep-going saves the commands that passed)\n");
      return 1;
    }
  }
  out(fmt::format("{} line(s) applied, {} refused\n", applied, refused));

  const sim::transport::Network& net = doc->network();
  std::size_t stations = 0;
  // count() takes in inactive entries too, so the active ones have to be counted one by one.
  for (std::size_t i = 0; i < net.stations.count(); ++i) stations += net.stations.active(i) ? 1u : 0u;
  std::size_t stops = 0;
  for (std::size_t i = 0; i < net.bus_stops.count(); ++i) stops += net.bus_stops.active(i) ? 1u : 0u;
  std::size_t bought = 0;
  std::size_t placed = 0;
  for (const auto& vehicle : net.vehicles) {
    // An entry with model 0 holds no vehicle. The lowest flag bit marks one on the map: models 0,
    // 4, 4 with flags 0, 1, 0 give two bought and one placed.
    if (vehicle.model == 0) continue;
    ++bought;
    placed += (vehicle.flags & 0x01) != 0 ? 1u : 0u;
  }
  // Printed before saving, so the summary and the state hash appear even when the save fails.
  out(fmt::format("map '{}': {} station(s), {} bus stop(s), {} vehicle(s) bought, {} on the map; state {}\n",
                  printable(doc->display_name()), stations, stops, bought, placed, doc->state_hash()));

  // Runs even if no command was applied: a script of comments alone still writes the opened map to
  // the new folder. Any issue in the report counts as failure.
  const save::IoReport report = doc->save(out_folder);
  if (!report.issues.empty()) {
    VLK_LOG_ERROR("cli", "map edit: saving {} failed: {}", log::path_str(out_folder), shown(report.summary()));
    return 1;
  }
  out(fmt::format("saved {}\n", log::path_str(out_folder)));
  // Reached with refusals only under --keep-going. With five lines applied and one refused the map
  // is saved, yet the exit code is 1, so a calling script can notice.
  return refused != 0 ? 1 : 0;
}

}  // namespace vlk::cli

// map: the door to everything the tool does with a map folder. The first word picks the
// sub-command; any other word is `map info`, which sums up a map or save folder (name, date, the
// cell types in use) and lists the map files' values and the sprites of one cell, as stored or,
// with the game's program file, as they are drawn.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <vlk/cli/args.hpp>
#include <vlk/cli/command.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/world/exe_tables.hpp>
#include <vlk/world/map_data.hpp>
#include <vlk/world/sprite_resolver.hpp>

#include "../numbers.hpp"
#include "map_commands.hpp"

namespace vlk::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "usage: map info <folder> [--exe <_.EXE>] [--tv <TV.DAT>] [--cell x,y] [--rotate]\n"
    "       map validate <folder|package> [--exe <_.EXE>] [--quiet] [--folder <maps folder>] [--days N]\n"
    "                    (exit code 1 = format errors or a failed smoke run; --days N needs --exe)\n"
    "       map rules  (the validator rule catalogue as markdown)\n"
    "       map render <folder> --exe <_.EXE> --out <file.png> [options]  (see: map render --help)\n"
    "       map export <folder|package> --as map|save|package [--out <path>] [--force] [--zip] [--exe <_.EXE>]\n"
    "                  [--id <mod id>] [--version <x.y.z>] [--author <name>] [--license <id>] [--folder <name>]\n"
    "       map dosbox <map folder> --drive-c <DOSBox drive C> --slot <1..10> [--force]\n"
    "  --exe    the game's _.EXE (German CD build): enables variant resolution for --cell\n"
    "  --tv      TV.DAT for sprite mirroring (default: next to --exe, if present)\n"
    "  --cell    list the sprites of cell x,y (raw ids; resolved ids with --exe)\n"
    "  --rotate  address the map with the 180 degree view rotation\n";

constexpr std::size_t kShownLimit = 300;
constexpr std::uint64_t kTvBytes = 512;

// Words from the command line, safe for the log.
std::string shown(std::string_view text) { return log::untrusted(text, kShownLimit); }

// The handler of a sub-command word, or null for `map info`. The sub-commands are matched byte
// for byte.
Handler sub_command(std::string_view word) {
  if (word == "render") return &run_map_render;
  if (word == "validate") return &run_map_validate;
  if (word == "rules") return &run_map_rules;
  if (word == "edit") return &run_map_edit;
  if (word == "export") return &run_map_export;
  if (word == "dosbox") return &run_map_dosbox;
  return nullptr;
}

int usage_error(std::string_view problem) {
  VLK_LOG_ERROR("cli", "map: {}", problem);
  std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
  std::fflush(stderr);
  return 2;
}

std::string_view source_word(world::SpriteSource source) {
  return source == world::SpriteSource::track ? "track" : "type ";
}

// The TV.DAT bytes for mirroring: --tv, else TV.DAT beside the program file; none, with a
// warning, when that is no regular file.
std::vector<std::uint8_t> read_tv(const ParsedArgs& args, const std::string& exe) {
  const std::optional<std::string> tv = args.value("--tv");
  const fs::path path = tv && !tv->empty() ? fs::path(*tv) : fs::path(exe).parent_path() / "TV.DAT";
  const files::Result<files::PathInfo> there = files::try_look_at(path, files::Links::follow);
  if (!there || there->kind != files::Kind::regular) {
    VLK_LOG_WARN("cli", "map: no TV.DAT at '{}', sprites are not mirrored", log::path_str(path));
    return {};
  }
  const formats::FileSource source(path);
  // Checked before reading, so that a huge file is not read only to be refused.
  if (source.size() != 0 && source.size() != kTvBytes) {
    throw formats::FormatError(
        fmt::format("{}: TV.DAT must be {} bytes, found {}", source.name(), kTvBytes, source.size()));
  }
  return source.read_vector(0, static_cast<std::size_t>(source.size()));
}

void list_cell(const world::MapData& map, const ParsedArgs& args, int x, int y) {
  const std::uint8_t h = map.height_raw(x, y);
  out(fmt::format("cell ({}, {}): type {}, track entry {}, MR 0x{:04x}, height level {} quarter {} flags {}\n", x, y,
                  map.cell_type(x, y), map.track_entry(x, y), map.mr_word(x, y), (h >> 2) & 0xF, h & 0x3,
                  (h >> 6) & 0x3));
  if (const std::optional<std::string> exe = args.value("--exe")) {
    const formats::FileSource source{fs::path(*exe)};
    world::GameTables tables = world::read_exe_tables(source);
    const world::SpriteResolver resolver(std::move(tables), read_tv(args, *exe));
    for (const world::ResolvedCellSprite& s : map.resolved_sprites_at(x, y, resolver, true)) {
      out(fmt::format("  level {:2} {}  id 0x{:02x} -> {}0x{:03x}\n", s.level, source_word(s.source), s.stored_id,
                      s.sprite.mirrored ? "mirrored " : "", s.sprite.id));
    }
    return;
  }
  for (const world::CellSprite& s : map.sprites_at(x, y, true)) {
    out(fmt::format("  level {:2} {}  id 0x{:02x}\n", s.level, source_word(s.source), s.id));
  }
}

int run_info(const ParsedArgs& args) {
  const std::string& folder = args.positional[1];
  VLK_LOG_SCOPE("MapCommand", "folder={}", shown(folder));
  std::optional<std::pair<int, int>> cell;
  if (const std::optional<std::string> value = args.value("--cell")) {
    const auto pair = parse_pair(*value);
    if (!pair) {
      VLK_LOG_ERROR("cli", "map: --cell expects x,y (got '{}')", shown(*value));
      return 2;
    }
    // Every map has 128 x 128 cells; a cell outside them is refused before anything is read or
    // printed.
    constexpr auto kLast = static_cast<std::int64_t>(world::kMapSide) - 1;
    if (pair->first < 0 || pair->first > kLast || pair->second < 0 || pair->second > kLast) {
      VLK_LOG_ERROR("cli", "map: --cell expects x,y with 0..{} (got '{}')", kLast, shown(*value));
      return 2;
    }
    cell = std::pair<int, int>{static_cast<int>(pair->first), static_cast<int>(pair->second)};
  }
  world::MapData map = world::MapData::load(folder);
  map.set_rotated(args.has("--rotate"));
  const world::MapInfo info = map.info();
  out(fmt::format("{}: name '{}', date {:04}-{:02}-{:02} {:02}:00\n", printable(folder), printable(formats::game_name_to_utf8(info.name)),
                  info.year, info.month, info.day, info.hour));
  const std::vector<std::uint64_t> histogram = map.type_histogram();
  std::size_t used = 0;
  for (const std::uint64_t count : histogram) used += count != 0 ? 1 : 0;
  std::string lines = fmt::format("cell types in use: {} of {}\n", used, histogram.size());
  for (std::size_t type = 0; type < histogram.size(); ++type) {
    if (histogram[type] != 0) lines += fmt::format("  type {:4} (0x{:03x}): {:5} cells\n", type, type, histogram[type]);
  }
  out(lines);
  if (cell) list_cell(map, args, cell->first, cell->second);
  return 0;
}

int run(const Context& context) {
  if (!context.args.empty()) {
    if (const Handler handler = sub_command(context.args.front())) return handler(context);
  }
  static constexpr std::string_view kValueOptions[] = {"--exe", "--tv", "--cell"};
  static constexpr std::string_view kFlagOptions[] = {"--rotate"};
  std::string error;
  const std::optional<ParsedArgs> args = parse_args(context.args, kValueOptions, kFlagOptions, error);
  if (!args) return usage_error(shown(error));
  if (args->positional.size() != 2 || args->positional[0] != "info") return usage_error("expected: info <folder>");
  return run_info(*args);
}

const Registration kRegistration{
    Command{"map", "info|validate|rules|render|edit|export|dosbox [folder] [options]",
            "map folder summary (info), validator (validate, rules), full-size map view as PNG (render), writers "
            "(export: MAPnn, scenario save, mod package; dosbox: copy into a DOSBox slot), editor scripts (edit)",
            &run}};

}  // namespace
}  // namespace vlk::cli

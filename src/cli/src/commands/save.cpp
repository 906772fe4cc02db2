// save: map and save folders in the DOS game's format. `info` lists a folder's AV.DAT header, its
// check value and the problems of its files; `roundtrip` proves that reading, decoding and
// encoding AV.DAT and writing the set give back the same bytes (the guard that a game without
// changed rules stays readable by the DOS game); `to-save` rewrites a map folder as a complete
// save; `newgame` starts one of the scenarios on a map folder and writes it as a save. A folder
// with missing or damaged files fails `roundtrip` with exit code 3, naming them; `info` names them
// too and exits 0 whatever it found, as scripts that read its report expect.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <vlk/cli/args.hpp>
#include <vlk/cli/command.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/save/av_codec.hpp>
#include <vlk/save/folder_write.hpp>
#include <vlk/save/new_game.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/world.hpp>

#include "../numbers.hpp"

namespace vlk::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "usage: save info <folder>\n"
    "       save roundtrip <folder> [--out <dir>] [--verbose]\n"
    "       save to-save <map folder> --out <dir>\n"
    "       save newgame <folder> --out <dir> [--scenario <1..10>]\n"
    "  info       list the files, the AV.DAT header and the check value\n"
    "  roundtrip  read, decode AV.DAT, encode it again and compare every file byte for byte; with --out also write\n"
    "             the set there and compare the re-read copy\n"
    "  to-save    write a map folder as a complete save folder (CE/CI/CJ in the reset state) without starting a\n"
    "             new game: the map's stored date and cash are kept\n"
    "  newgame    start a new game from a map folder (MAPnn) and write it as a save set to --out\n";

constexpr std::size_t kShownLimit = 300;

std::string shown(std::string_view text) { return log::untrusted(text, kShownLimit); }

int usage_error(std::string_view message) {
  VLK_LOG_ERROR("cli", "save: {}", message);
  std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
  std::fflush(stderr);
  return 2;
}

// The files a comparison covers: all 16 of a save, the first 13 of a map.
std::span<const save::FileSpec> compared_files(const save::SaveSet& set) {
  const std::span<const save::FileSpec> specs = save::file_specs();
  return set.is_save() ? specs : specs.first(save::kMapFileCount);
}

void print_report(const save::IoReport& report) {
  for (const save::FileIssue& issue : report.issues) {
    out(fmt::format("  issue: {}: {}\n", shown(issue.file), shown(issue.message)));
  }
}

// The files of the set that are missing or damaged (cut, too long, unreadable) and a sidecar that
// could not be read, each named with what is wrong ("MB.DAT missing", "AV.DAT 100 of 7168
// bytes"); empty for a whole set. A newer sidecar is read and does not count.
std::vector<std::string> damaged_files(const save::IoReport& report) {
  std::vector<std::string> damaged;
  for (const save::FileIssue& issue : report.issues) {
    const std::string file = shown(issue.file);
    switch (issue.kind) {
      case save::IssueKind::missing: damaged.push_back(file + " missing"); break;
      case save::IssueKind::unreadable: damaged.push_back(file + " unreadable"); break;
      case save::IssueKind::short_file:
      case save::IssueKind::long_file:
        damaged.push_back(fmt::format("{} {} of {} bytes", file, issue.actual_size, issue.expected_size));
        break;
      case save::IssueKind::bad_sidecar: damaged.push_back(file + " not readable"); break;
      case save::IssueKind::newer_sidecar: break;
    }
  }
  return damaged;
}

// The report's line that names every damaged file; the log says it once.
void report_damaged(std::string_view action, const std::string& folder, const std::vector<std::string>& damaged,
                    log::Level level) {
  std::string list;
  for (const std::string& entry : damaged) list += (list.empty() ? "" : ", ") + entry;
  out(fmt::format("  damaged set: {}\n", list));
  VLK_LOG("cli", level, "save {}: {} is damaged: {}", action, shown(folder), list);
}

// A damaged set fails the round trip with exit code 3: missing files would compare as identical.
int damaged_set(std::string_view action, const std::string& folder, const std::vector<std::string>& damaged) {
  report_damaged(action, folder, damaged, log::Level::error);
  return 3;
}

void print_header(const save::SaveSet& set) {
  const save::AvImage image = set.av();
  const sim::GameState& s = image.state;
  out(fmt::format("  {}: scenario {}, name '{}', date {:03}-{:02}-{:02} {:02}:{:03}, cash {} units\n",
                  set.is_save() ? "save" : "map", image.word(0), shown(formats::game_name_to_utf8(image.name())),
                  s.year, s.month, s.day, s.hour, s.sub_tick, s.cash));
  const auto stored = static_cast<std::int16_t>(image.word(save::kAvCheckOffset));
  const auto computed = static_cast<std::int16_t>(save::av_check_value(image));
  out(fmt::format("  check value: stored {}, computed {}{}\n", stored, computed,
                  stored != computed ? "  (differs; never checked by the game)" : ""));
  if (const std::optional<std::string> problem = s.validate()) out(fmt::format("  state: {}\n", *problem));
  if (const std::optional<save::Sidecar>& sidecar = set.sidecar_opt()) {
    // The version the file names (a newer one than this release writes shows as such).
    out(fmt::format("  sidecar: version {}, release '{}', {}\n", sidecar->read_version, shown(sidecar->release),
                    sidecar->vanilla ? "vanilla" : "remake only"));
  }
}

// The first offset at which two files differ, counted over the shorter one.
std::size_t first_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  return static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin()).first -
                                  a.begin());
}

std::size_t compare(const save::SaveSet& a, const save::SaveSet& b, bool verbose) {
  std::size_t differing = 0;
  for (const save::FileSpec& spec : compared_files(a)) {
    const std::vector<std::uint8_t>& x = a.file(spec.id);
    const std::vector<std::uint8_t>& y = b.file(spec.id);
    if (x == y) {
      if (verbose) out(fmt::format("  same {}\n", spec.name));
      continue;
    }
    out(fmt::format("  DIFF {}: first difference at offset 0x{:04X}\n", spec.name, first_difference(x, y)));
    ++differing;
  }
  return differing;
}

// Whether two paths name one folder (also through links or different spellings).
bool same_folder(const fs::path& a, const fs::path& b) {
  const files::Result<bool> same = files::try_same_entry(a, b, files::Links::follow);
  return same && *same;
}

// The files of the folder on disk that the comparison covers, at their table sizes, against what
// writing the copy gives (a remake-only set, say, writes scenario 0 where its buffer holds the
// scenario from the sidecar); the number that differ.
std::size_t compare_with_disk(const fs::path& folder, const save::SaveSet& copy) {
  const save::WriteKind kind = copy.is_save() ? save::WriteKind::save_folder : save::WriteKind::map_folder;
  std::size_t differing = 0;
  std::vector<files::Entry> entries;
  try {
    // A link counts as the file it names; it is then read without following it, so that it
    // differs.
    files::walk(folder, files::WalkOptions{.links = files::Links::follow}, [&](const files::Entry& entry) {
      entries.push_back(entry);
      return files::Visit::next;
    });
  } catch (const files::FileError& e) {
    VLK_LOG_DEBUG("cli", "{} not compared: {}", log::path_str(folder), e.reason());
  }
  for (const files::Entry& entry : entries) {
    const fs::path path = folder / entry.name;
    for (const save::FileSpec& spec : compared_files(copy)) {
      if (!files::same_ignoring_case(entry.name, spec.name)) continue;
      if (entry.kind != files::Kind::regular || !entry.readable || entry.size != spec.size) continue;
      // A file that became something else since it was listed reads as one that differs.
      std::vector<std::uint8_t> bytes;
      try {
        bytes = files::read_all(files::open_for_reading(path, files::Links::refuse), spec.size, path);
      } catch (const files::FileError& e) {
        VLK_LOG_DEBUG("cli", "{} not compared: {}", log::path_str(path), e.reason());
      }
      if (bytes != copy.written_bytes(spec.id, kind)) {
        out(fmt::format("  DIFF {} differs from the file on disk\n", spec.name));
        ++differing;
      }
    }
  }
  return differing;
}

// The first entry of the folder named (in any case) like a file of a set, a marker or the
// sidecar (save::set_name): writing a set there would leave it beside the new files, and the
// folder would then read as a mix of two sets. None for a folder that does not exist.
std::optional<std::string> earlier_set_file(const fs::path& folder) {
  for (const files::Entry& entry : files::list_folder(folder)) {
    if (save::set_name(entry.name)) return entry.name;
  }
  return std::nullopt;
}

// Writes the set's files into the --out folder among its other entries (save::write_into_folder):
// a failed write says what is on disk, and one that fails before the files take their names
// leaves the folder as it was.
void write_out(const save::SaveSet& set, const std::string& out_dir, save::WriteKind kind, save::IoReport& report) {
  save::write_into_folder(set, out_dir, kind, report);
}

// The line after a failed write: the folder is as it was only when no file of the new set took
// its name (the report's issue says which did).
std::string not_written(const std::string& out_dir, const save::IoReport& written) {
  if (written.changed)
    return fmt::format("  not written whole: {} holds files of the new set, as told above\n", shown(out_dir));
  return fmt::format("  not written: {} is as it was\n", shown(out_dir));
}

int info(const std::string& folder) {
  save::IoReport report;
  const save::SaveSet set = save::SaveSet::read(folder, save::SetKind::detect, report);
  out(fmt::format("{}\n", shown(folder)));
  print_header(set);
  print_report(report);
  if (set.marker_name()) {
    out(fmt::format("  marker file: {} ({} bytes)\n", shown(*set.marker_name()), set.marker_data().size()));
  }
  const std::vector<std::string> damaged = damaged_files(report);
  // The DOS game's loader fails only on the last file of the set; other missing or cut files it
  // reads without a word, and the game then runs on what was not there.
  out(fmt::format("  original loader would {}\n", report.original_failed ? "report an error"
                                                   : damaged.empty()      ? "succeed"
                                                                          : "report no error, but load damaged files"));
  // The report is the result: a damaged set is named in it, and the command still succeeds.
  if (!damaged.empty()) report_damaged("info", folder, damaged, log::Level::warn);
  return 0;
}

int roundtrip(const std::string& folder, const std::optional<std::string>& out_dir, bool verbose) {
  save::IoReport report;
  const save::SaveSet set = save::SaveSet::read(folder, save::SetKind::detect, report);
  out(fmt::format("{}\n", shown(folder)));
  print_report(report);
  // Missing files read as zeros on both sides of the comparison: a damaged set would compare
  // as identical.
  if (const std::vector<std::string> damaged = damaged_files(report); !damaged.empty()) {
    return damaged_set("roundtrip", folder, damaged);
  }

  save::SaveSet copy = set;
  copy.set_av(set.av(), save::AvWriteMode::preserve);
  std::size_t problems = compare(set, copy, verbose);
  problems += compare_with_disk(folder, copy);

  if (out_dir) {
    save::IoReport written;
    write_out(copy, *out_dir, set.is_save() ? save::WriteKind::save_folder : save::WriteKind::map_folder, written);
    print_report(written);
    if (!written.ok()) {
      out(fmt::format("  round trip: {} not written\n", shown(*out_dir)));
      return 1;
    }
    save::IoReport reread_report;
    const save::SaveSet reread =
        save::SaveSet::read(*out_dir, set.is_save() ? save::SetKind::save : save::SetKind::map, reread_report);
    print_report(reread_report);
    problems += compare(set, reread, verbose) + written.issues.size();
  }
  if (problems != 0) {
    out(fmt::format("  round trip: {} problem(s)\n", problems));
    return 1;
  }
  out("  round trip: identical\n");
  return 0;
}

int to_save(const std::string& folder, const std::optional<std::string>& out_dir) {
  if (!out_dir) {
    VLK_LOG_ERROR("cli", "save to-save: --out <dir> is required");
    return 2;
  }
  save::IoReport report;
  save::SaveSet set = save::SaveSet::read(folder, save::SetKind::map, report);
  print_report(report);
  set.sidecar();
  save::IoReport written;
  write_out(set, *out_dir, save::WriteKind::save_folder, written);
  print_report(written);
  print_header(set);
  if (!written.ok()) {
    out(not_written(*out_dir, written));
    return 1;
  }
  out(fmt::format("  written to {} as a save\n", shown(*out_dir)));
  return 0;
}

int newgame(const std::string& folder, const std::optional<std::string>& out_dir,
            const std::optional<std::string>& scenario_text) {
  if (!out_dir) {
    VLK_LOG_ERROR("cli", "save newgame: --out <dir> is required");
    return 2;
  }
  // Read whole, like every number of the tool: "12abc" is not 12 and "-1" is not a huge number.
  std::optional<std::int64_t> given;
  if (scenario_text) {
    given = parse_whole(*scenario_text);
    if (!given || *given < 0 || *given > UINT32_MAX) {
      VLK_LOG_ERROR("cli", "save newgame: --scenario expects a whole number 1..10 (got '{}')", shown(*scenario_text));
      return 2;
    }
  }
  save::IoReport report;
  save::SaveSet set = save::SaveSet::read(folder, save::SetKind::map, report);
  print_report(report);
  const unsigned scenario =
      given ? static_cast<unsigned>(*given) : save::scenario_from_folder_name(folder);
  if (scenario == 0) {
    VLK_LOG_ERROR("cli", "save newgame: no scenario number in '{}'; pass --scenario", shown(folder));
    return 2;
  }
  save::start_new_game(set, scenario, sim::null_world(), save::LoadHooks{}, sim::RuleOptions{}, save::StartOverrides{});
  set.sidecar();
  save::IoReport written;
  write_out(set, *out_dir, save::WriteKind::save_folder, written);
  print_report(written);
  print_header(set);
  if (!written.ok()) {
    out(not_written(*out_dir, written));
    return 1;
  }
  out(fmt::format("  written to {}\n", shown(*out_dir)));
  return 0;
}

int run(const Context& context) {
  static constexpr std::string_view kValueOptions[] = {"--out", "--scenario"};
  static constexpr std::string_view kFlagOptions[] = {"--verbose"};
  std::string error;
  const std::optional<ParsedArgs> args = parse_args(context.args, kValueOptions, kFlagOptions, error);
  if (!args) return usage_error(shown(error));
  if (args->positional.size() != 2) return usage_error("expected: info|roundtrip|newgame <folder>");
  const std::string& action = args->positional[0];
  const std::string& folder = args->positional[1];
  VLK_LOG_SCOPE("SaveCommand", "action={} folder={}", shown(action), shown(folder));
  if (action != "info" && action != "roundtrip" && action != "to-save" && action != "newgame") {
    return usage_error(fmt::format("unknown action '{}'", shown(action)));
  }
  const std::optional<std::string> out_dir = args->value("--out");
  // Writing over the folder being read would destroy the input before it is compared.
  if (out_dir && action != "info" && same_folder(*out_dir, folder)) {
    VLK_LOG_ERROR("cli", "save {}: --out {} is the input folder itself; choose another folder", shown(action),
                  shown(*out_dir));
    return 2;
  }
  if (out_dir && action != "info") {
    if (const std::optional<std::string> stale = earlier_set_file(*out_dir)) {
      VLK_LOG_ERROR("cli", "save {}: --out {} already holds {} of another set; choose a new or empty folder",
                    shown(action), shown(*out_dir), shown(*stale));
      return 2;
    }
  }
  if (action == "info") return info(folder);
  if (action == "roundtrip") return roundtrip(folder, out_dir, args->has("--verbose"));
  if (action == "to-save") return to_save(folder, out_dir);
  return newgame(folder, out_dir, args->value("--scenario"));
}

const Registration kRegistration{Command{"save", "info|roundtrip|newgame|to-save <folder> [--out <dir>]",
                                         "inspect, round-trip and start games from original-format map/save folders",
                                         &run}};

}  // namespace
}  // namespace vlk::cli

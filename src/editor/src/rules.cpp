#include <vlk/editor/rules.hpp>

#include <algorithm>
#include <array>

#include <vlk/core/format.hpp>

namespace vlk::editor {
namespace {

// clang-format off
constexpr std::array<RuleInfo, 46> kRules{{
    {"F-FOLDER-FILES", RuleTier::format, Severity::error,
     "all 13 files (16 for a save) are present with exactly their sizes",
     false, false},
    {"F-TERRAIN-SPREAD", RuleTier::format, Severity::error,
     "the four corners of a cell differ by at most 4 quarter levels, otherwise the original draws no terrain",
     false, false},
    {"F-CELLTYPE-RANGE", RuleTier::format, Severity::error,
     "cell type below 512 (MR bit 13 clear): DB has 512 rows, more would read into DC",
     false, false},
    {"F-CATALOGUE-UNCOUNTED", RuleTier::format, Severity::error,
     "a cell uses a DB or DR row whose DC count is 0 (the next setter call may overwrite the row)",
     false, false},
    {"F-DC-MISMATCH", RuleTier::format, Severity::error,
     "DC differs from the recount of MB/MR (Goteborg, Como and Vancouver have known differences); stays while the document is unchanged, an edited document gets it repaired on save",
     true, false},
    {"F-TRACK-KIND", RuleTier::format, Severity::error,
     "a track piece of the map has a kind outside the known set (-99, -98, -8..13; -2..-8 are support pieces, not errors); needs the EXE tables",
     false, true},
    {"F-TOWER-RANGE", RuleTier::format, Severity::error,
     "tower storeys and roof stay within levels 0 to 15 (L + n + 1 <= 15)",
     false, false},
    {"F-TOWER-STACK", RuleTier::format, Severity::error,
     "no other DB sprite above a tower in the same stack (drawn 16 pixels too low)",
     false, false},
    {"F-STOP-DENSE", RuleTier::format, Severity::error,
     "AS and SB records in use come first: no record in use after a free one (no anchor at x = 0)",
     false, false},
    {"F-STOP-POSITION", RuleTier::format, Severity::error,
     "station and bus stop cells lie inside the map",
     false, false},
    {"F-STOP-NAME", RuleTier::format, Severity::error,
     "station and stop names have no control characters",
     false, false},
    {"F-STOP-DUPLICATE", RuleTier::format, Severity::error,
     "no two AS (or SB) records with the same key (x, y, level): the record lookup finds only the first",
     false, false},
    {"F-STOP-STAGE", RuleTier::format, Severity::error,
     "the platform word of a station (AS +0x3A/+0x3B) is a stage value: 0x0001, 0x0075 or 0x1D75 (0 after a refused build); a small station may also hold 0x0035, its one expansion with tweak.larger_country_station",
     false, false},
    {"F-STOP-PIECE", RuleTier::format, Severity::error,
     "a built station has its station track piece (0x80..0x83) at anchor + c, a bus stop its stop sprite (0xD8..0xDF) at its cell and level; needs the EXE tables",
     false, true},
    {"F-JUNCTION-TERMINATOR", RuleTier::format, Severity::error,
     "AP and PB end at the first record with byte 0 = 0: nothing may follow it",
     false, false},
    {"F-JUNCTION-POSITION", RuleTier::format, Severity::error,
     "junction record cells lie inside the map",
     false, false},
    {"F-JUNCTION-DUPLICATE", RuleTier::format, Severity::error,
     "no two AP (or PB) records with the same key (x, y, level)",
     false, false},
    {"F-JUNCTION-CELL", RuleTier::format, Severity::error,
     "a junction record stands on a junction piece of its table: AP on a rail switch 0x50..0x5F, PB on the road junction 0x8E, at the record's level",
     true, false},
    {"B-STATION-SIZE", RuleTier::buildable, Severity::warning,
     "a small station (type 0..3, the country station) keeps stage 1: the game's station window offers EXPAND / REDUCE only for large stations (type 4..7), the remake rule tweak.larger_country_station one expansion; no shipped map has an expanded small station",
     false, false},
    {"B-JUNCTION-RECORD", RuleTier::buildable, Severity::warning,
     "every junction piece (x >= 1) has its record, as the game's tools create it (else vehicles always take the default direction)",
     true, false},
    {"B-PORTAL-EDGE", RuleTier::buildable, Severity::warning,
     "map-edge portals (track piece 0x08) stand only in the edge band, the two outermost columns and rows (x or y 0, 1, 126, 127), or where the game's portal tool puts them: the last two screen rows the view shows of the level",
     true, false},
    {"F-VEHICLE-RECORD", RuleTier::format, Severity::error,
     "model matches the slot (trains 1..42, buses 43..52, Super Project 53..54), 1..5 cars, state 0..6, name ends with NUL",
     false, false},
    {"F-VEHICLE-CELL", RuleTier::format, Severity::error,
     "cars of a vehicle on the map stand inside it",
     false, false},
    {"F-VEHICLE-OVERLAP", RuleTier::format, Severity::error,
     "no two vehicles share a cell",
     false, false},
    {"F-VEHICLE-PIECE", RuleTier::format, Severity::error,
     "every car of a vehicle on the map stands on a track piece its class can drive (route_next has an exit, portals count) at the car's level; needs the EXE tables",
     false, true},
    {"F-VEHICLE-CHAIN", RuleTier::format, Severity::error,
     "the cars of a vehicle on the map stand in order on neighbouring cells (car j + 1 next to car j, or on its cell while the train shrinks into a portal); needs the EXE tables",
     false, true},
    {"B-VEHICLE-FLAGS", RuleTier::buildable, Severity::warning,
     "AT flag bit 5 (freight) is set exactly for the freight models 33..42, as the purchase writes it",
     false, false},
    {"B-SCHEDULE-DEPARTURE", RuleTier::buildable, Severity::warning,
     "the departure nibble of every vehicle at every station or stop is 0..11, 14 or 15 (12 and 13 have no UI path; their stop length is undefined)",
     false, false},
    {"F-PROJECT-RECORD", RuleTier::format, Severity::error,
     "Super Project words: state 0..2; a project under construction or finished has flag 0..1, L 3 or 4, a start the dialog can produce (row 6 or column 0 / 127, P = start - 6 rows) and its head H on the line inside the map",
     false, false},
    {"B-PROJECT-WORDS", RuleTier::buildable, Severity::warning,
     "a Super Project in state 0 has flag 0..1 and L -1, 3 or 4 (the values the dialog writes; 0 in a zeroed record)",
     true, false},
    {"F-PROJECT-TRAIN", RuleTier::format, Severity::error,
     "slot 50 / 51 holds the project train (model 53 / 54, on the map) exactly when the HGV / Schwebebahn is finished, and is empty otherwise",
     false, false},
    {"B-PROJECT-LINE", RuleTier::buildable, Severity::warning,
     "the cells of a project line from the start to the head hold a piece on the track level L + 1; a finished line has its map-edge portals 0x08 at both ends, a line under construction none",
     false, false},
    {"B-PROJECT-DUPLICATE", RuleTier::buildable, Severity::warning,
     "two accepted projects differ in direction and start (the original's ACCEPT refuses a second one)",
     false, false},
    {"B-PROJECT-STALL", RuleTier::buildable, Severity::warning,
     "a project under construction can build its next cell on the current map (else it waits until the cell is free; a blocked start cell waits for good)",
     false, false},
    {"B-PROJECT-NEGATIVE", RuleTier::buildable, Severity::warning,
     "the cost lines of a picked project sum to at most 32,767 (else the total is negative and ACCEPT credits it)",
     false, false},
    {"F-SUBSIDIARY-TABLE", RuleTier::format, Severity::error,
     "at most 512 subsidiaries; the entries counted by the categories lie inside the map",
     false, false},
    {"F-AV-SCENARIO", RuleTier::format, Severity::error,
     "scenario number 1..10 (0 marks an unused slot)",
     false, false},
    {"F-AV-NAME", RuleTier::format, Severity::error,
     "map name without control characters",
     false, false},
    {"F-AV-ZOOM", RuleTier::format, Severity::error,
     "zoom of both map windows (AV 0x0054, 0x0056) is 1 or 2 (0 stops the original with R6003 divide by 0 at the first map draw)",
     false, false},
    {"F-AV-CHECK", RuleTier::format, Severity::warning,
     "check value equals the original's formula (never read by the game; Paris is off by 10)",
     true, false},
    {"B-TOWER-GROWTH", RuleTier::buildable, Severity::warning,
     "storeys built <= target storeys (else the hourly scan never grows the tower)",
     true, false},
    {"B-MA-NO-TOWER", RuleTier::buildable, Severity::warning,
     "MA is 0 on cells without a tower sprite (town growth reads it)",
     true, false},
    {"R-REMAKE-OPTIONS", RuleTier::remake_only, Severity::info,
     "the map sets remake-only options (start cash, date): DOSBox ignores them",
     false, false},
    {"R-DERIVED-LOCAL", RuleTier::remake_only, Severity::info,
     "the map is derived from an original map: it stays local and cannot be packaged",
     false, false},
    {"R-UNLIMITED-CATALOGUE", RuleTier::remake_only, Severity::info,
     "the map uses more than 511 cell stacks (unlimited catalogue): it is saved in the remake-only extension, the original lists it as an empty slot, and the DOSBox / package exports refuse it (an error for a folder)",
     false, false},
    {"R-EXTRA-BUSES", RuleTier::remake_only, Severity::warning,
     "buses 21..30 (slots 52..61, Modern rule 'more buses') are in use: a plain original map (MAPnn export) has no slots for them and drops them; they survive only in the remake's own formats",
     false, false},
}};
// clang-format on

}  // namespace

std::span<const RuleInfo> rule_catalogue() noexcept { return kRules; }

const RuleInfo* find_rule(std::string_view id) noexcept {
  for (const RuleInfo& rule : kRules)
    if (rule.id == id) return &rule;
  return nullptr;
}

std::string_view tier_name(RuleTier tier) noexcept {
  switch (tier) {
    case RuleTier::format: return "format";
    case RuleTier::buildable: return "buildable";
    case RuleTier::remake_only: return "remake-only";
  }
  return "?";
}

std::string_view severity_name(Severity severity) noexcept {
  switch (severity) {
    case Severity::error: return "error";
    case Severity::warning: return "warning";
    case Severity::info: return "info";
  }
  return "?";
}

std::size_t count_severity(std::span<const Finding> findings, Severity severity) noexcept {
  std::size_t count = 0;
  for (const Finding& f : findings) {
    if (f.severity == severity) count += f.summary() ? f.unlisted : 1;
  }
  return count;
}

const Finding* first_finding(std::span<const Finding> findings, Severity severity) noexcept {
  const auto it = std::find_if(findings.begin(), findings.end(),
                               [severity](const Finding& f) { return f.severity == severity && !f.summary(); });
  return it == findings.end() ? nullptr : &*it;
}

std::string rules_markdown() {
  std::string out = "| Id | Tier | Severity | Rule |\n|---|---|---|---|\n";
  for (const RuleInfo& rule : kRules) {
    const std::string_view oddity = rule.oddity ? " *(known oddity of shipped maps: info there)*" : "";
    const std::string_view tables = rule.needs_tables ? " *(needs `--exe`)*" : "";
    out += fmt::format("| `{}` | {} | {} | {}{}{} |\n", rule.id, tier_name(rule.tier), severity_name(rule.severity),
                       rule.summary, oddity, tables);
  }
  return out;
}

std::string rules_reference_markdown() {
  return "# Map validation rules\n\n"
         "Written by the build from the map validator's rule table (the rules `velkor-cli map rules` lists);\n"
         "do not edit. Errors block an export, warnings and infos do not.\n\n" +
         rules_markdown();
}

}  // namespace vlk::editor

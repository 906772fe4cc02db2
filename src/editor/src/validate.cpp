/*
 * Checks the map layers, transport records, city tables and AV image of a document against fixed
 * ranges and against each other, and returns the problems as findings. The document overload
 * gathers the parts into one input; the main overload runs the checks in a fixed order, and they
 * read that input and report into one shared collector. Layer sizes are tested first, because the
 * cell checks index the arrays without bounds tests of their own. The origin and the two state
 * hashes tell the collector whether the document is an unchanged original, and make count
 * mismatches warnings once it has been edited.
 */
#include <vlk/editor/validate.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/sim/transport/portals.hpp>

#include "validation/checks.hpp"
#include "validation/collector.hpp"

namespace vlk::editor {
namespace {

using sim::transport::MapLayers;
using validation::Collector;

constexpr int kSide = MapLayers::kSide;
constexpr std::size_t kLevels = MapLayers::kDbLevels;
constexpr std::size_t kTrackLevels = MapLayers::kDrLevels;
constexpr std::uint8_t kNone = MapLayers::kNoSprite;
constexpr unsigned kTrackKinds = 7474;  // data offset of the signed track kind of every piece
constexpr std::uint8_t kPortal = 0x08;
// Both ends belong to the range of sprites that check_towers treats as a tower.
constexpr std::uint8_t kTowerFirst = 0x96;
constexpr std::uint8_t kTowerLast = 0xA7;
// 8207 = 512 * 16 + 15, the largest size that doesn't yet hold a 513th row of 16 sprites.
constexpr std::size_t kPlainDbBytes = 8207;  // at most 512 whole rows
constexpr std::size_t kOriginalStacks = 511;
constexpr std::size_t kLogText = 64;

// AV.DAT offsets.
constexpr std::size_t kAvScenario = 0x00;
constexpr std::size_t kAvName = 0x20;
constexpr std::size_t kAvNameBytes = 16;
constexpr std::size_t kAvCheck = 0x46;
constexpr std::size_t kAvZoom = 0x54;

// Only the low six bits are the height (0..63); the upper two are masked off.
int height(const MapLayers& map, int x, int y) noexcept { return map.mh[MapLayers::index(x, y)] & 0x3F; }

// The track row of a cell: its 12 track pieces (levels 0..11).
const std::uint8_t* track_row(const MapLayers& map, std::size_t cell) noexcept {
  // The low ten bits of MR pick the row: 0x1405 gives entry 5, which starts at byte 60. The read
  // is in bounds only if DR has the size that layers_usable demands.
  return map.dr.data() + static_cast<std::size_t>(map.mr[cell] & 0x3FFu) * kTrackLevels;
}

// The cell-stack row of a cell (16 sprites), or null when its type has no row.
const std::uint8_t* stack_row(const MapLayers& map, int x, int y) noexcept {
  const std::size_t type = map.cell_type(x, y);
  return type < map.cell_types() ? map.db.data() + type * kLevels : nullptr;
}

// Low byte first: the bytes 0x34 0x12 give 0x1234. The caller must keep offset + 1 inside the
// image.
std::uint16_t raw_word(const save::AvImage& av, std::size_t offset) noexcept {
  return static_cast<std::uint16_t>(av.raw[offset] | av.raw[offset + 1] << 8);
}

// Step 1: the four corner heights of every cell differ by at most 4 quarters.
void check_terrain(const MapLayers& map, Collector& out) {
  for (int y = 0; y < kSide; ++y) {
    // Neighbours beyond the edge are clamped to the edge row or column, so border cells are
    // compared with heights that exist.
    const int up = std::max(y - 1, 0);
    const int down = std::min(y + 1, kSide - 1);
    for (int x = 0; x < kSide; ++x) {
      // Odd rows are shifted by half a cell, so their top and bottom corners come from x + 1. Cell
      // (5, 7) reads top (6, 6), left (5, 7), right (6, 7) and bottom (6, 8).
      const int xs = std::min(x + (y & 1), kSide - 1);
      const int top = height(map, xs, up);
      const int left = height(map, x, y);
      const int right = height(map, std::min(x + 1, kSide - 1), y);
      const int bottom = height(map, xs, down);
      const int spread = std::max({top, left, right, bottom}) - std::min({top, left, right, bottom});
      if (spread > 4) {
        out.addf("F-TERRAIN-SPREAD", x, y, "corner heights {} {} {} {} (top, left, right, bottom) differ by {} quarters (max 4)",
                 top, left, right, bottom, spread);
      }
    }
  }
}

// The first cell in scan order that uses a row, so that a fault in a shared row is reported once
// with a place to look. The default -1 means unused and doubles as the "no cell" position in
// findings.
struct FirstUser {
  int x = -1;
  int y = -1;
  bool set() const noexcept { return x >= 0; }
};

// Step 2: cell types inside DB, counted rows, and DC against a recount of a plain catalogue.
void check_catalogue(const MapLayers& map, Collector& out, bool edited) {
  const std::size_t rows = map.cell_types();
  std::vector<FirstUser> row_user(rows);
  std::array<FirstUser, MapLayers::kDrEntries> entry_user{};
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const std::size_t i = MapLayers::index(x, y);
      const unsigned m = map.mr[i];
      // Bit 13 adds 512 to the type, which puts it past the last plain row: MB 16 with MR 0x2000
      // is type 528. The cell is then skipped, so it marks neither its type nor its track entry as
      // used.
      if ((m & 0x2000u) != 0) {
        out.addf("F-CELLTYPE-RANGE", x, y, "MR 0x{:04x} has bit 13 set: cell type {} is outside DB (0..511)", m,
                 map.mb[i] + 256u * ((m >> 12) & 3u));
        continue;
      }
      const unsigned t = map.cell_type(x, y);
      // Must come before row_user[t], which has just one slot per existing row.
      if (t >= rows) {
        out.addf("F-CELLTYPE-RANGE", x, y, "cell type {} is outside the {} DB rows (unlimited catalogue)", t, rows);
        continue;
      }
      if (!row_user[t].set()) row_user[t] = FirstUser{x, y};
      FirstUser& entry = entry_user[m & 0x3FFu];
      if (!entry.set()) entry = FirstUser{x, y};
    }
  }
  for (std::size_t t = 0; t < rows; ++t) {
    if (row_user[t].set() && map.type_count(static_cast<unsigned>(t)) == 0)
      out.addf("F-CATALOGUE-UNCOUNTED", row_user[t].x, row_user[t].y, "cell type {} (DB row) is used but DC[{}] = 0", t, t);
  }
  for (std::size_t e = 0; e < entry_user.size(); ++e) {
    // DC holds the counts of the cell types first and those of the track entries after them, hence
    // the offset by kDbRows.
    const std::size_t k = MapLayers::kDbRows + e;
    if (entry_user[e].set() && map.dc[k] == 0) {
      out.addf("F-CATALOGUE-UNCOUNTED", entry_user[e].x, entry_user[e].y, "track entry {} (DR row) is used but DC[{}] = 0",
               e, k);
    }
  }
  // Only a plain catalogue is compared with a recount. One with more than 512 rows or with any dcx
  // content ends here.
  if (map.db.size() > kPlainDbBytes || !map.dcx.empty()) return;
  // The recount overwrites the counts, so it works on a copy and the validated map stays as it is.
  MapLayers recount = map;
  recount.recount();
  // After an edit, stale counts are forced to warnings because saving repairs them. Otherwise no
  // severity is forced here.
  const std::optional<Severity> forced = edited ? std::optional<Severity>(Severity::warning) : std::nullopt;
  for (std::size_t k = 0; k < map.dc.size(); ++k) {
    if (map.dc[k] == recount.dc[k]) continue;
    const bool type = k < MapLayers::kDbRows;
    const std::size_t row = type ? k : k - MapLayers::kDbRows;
    // DB may hold fewer rows than DC has type counts, so the row is tested before the lookup.
    // Counts that no cell uses are reported at (-1, -1).
    const FirstUser user = type ? (row < rows ? row_user[row] : FirstUser{}) : entry_user[row];
    out.add("F-DC-MISMATCH", user.x, user.y,
            fmt::format("DC[{}] ({} {}) is {}, the recount gives {}{}", k, type ? "cell type" : "track entry", row,
                        map.dc[k], recount.dc[k], edited ? "; repaired on save" : ""),
            forced);
  }
}

// Step 3: every track piece has a known kind (-8..13, -99, -98).
void check_track_kinds(const MapLayers& map, const sim::transport::Tables& tables, Collector& out) {
  // The kinds are judged once per sprite, so the scan over all cells and levels needs only a table
  // lookup. The slot of the empty sprite stays "not bad".
  std::array<int, 256> kind{};
  std::array<bool, 256> bad{};
  for (unsigned p = 0; p < 256; ++p) {
    if (p == kNone) continue;
    // The byte is read as signed: 0x9D is 157 unsigned and becomes -99, one of the two special
    // kinds allowed.
    kind[p] = static_cast<std::int8_t>(tables.u8(kTrackKinds + p));
    bad[p] = !((kind[p] >= -8 && kind[p] <= 13) || kind[p] == -99 || kind[p] == -98);
  }
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const std::uint8_t* row = track_row(map, MapLayers::index(x, y));
      for (std::size_t level = 0; level < kTrackLevels; ++level) {
        const std::uint8_t p = row[level];
        if (p != kNone && bad[p]) out.addf("F-TRACK-KIND", x, y, "track sprite 0x{:02x} at level {} has kind {}", p, level, kind[p]);
      }
    }
  }
}

// Step 4: towers (MA, storeys, the stack above them).
void check_towers(const MapLayers& map, Collector& out) {
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const unsigned a = map.ma[MapLayers::index(x, y)];
      const std::uint8_t* row = stack_row(map, x, y);
      // kLevels stands for "no tower". A cell whose type has no DB row ends up here too, so row is
      // never null once a tower has been found.
      std::size_t tower = kLevels;
      if (row != nullptr) {
        for (std::size_t level = 0; level < kLevels; ++level) {
          // The lowest tower sprite counts; any further one above it is reported below as a sprite
          // over the tower.
          if (row[level] >= kTowerFirst && row[level] <= kTowerLast) {
            tower = level;
            break;
          }
        }
      }
      if (tower == kLevels) {
        if (a != 0) out.addf("B-MA-NO-TOWER", x, y, "MA 0x{:02x} on a cell without a tower sprite", a);
        continue;
      }
      // MA packs two numbers: bits 0..2 for what is built and bits 4..6 for the target. 0x52 gives
      // built 2 and target 5, and n is then 3.
      const unsigned built = a & 7u;
      const unsigned target = (a >> 4) & 7u;
      const std::size_t n = built + 1;
      if (tower + n >= 15) {
        out.addf("F-TOWER-RANGE", x, y, "tower at level {} with {} storeys: the roof would be at level {} (max 15)", tower,
                 n, tower + n);
      }
      for (std::size_t level = tower + 1; level < kLevels; ++level) {
        if (row[level] != kNone) {
          out.addf("F-TOWER-STACK", x, y, "sprite 0x{:02x} at level {} above the tower (level {})", row[level], level,
                   tower);
          // One finding per tower is enough, so the scan stops at the lowest sprite above it.
          break;
        }
      }
      if (built > target) out.addf("B-TOWER-GROWTH", x, y, "MA 0x{:02x}: {} storeys built, target {}", a, built, target);
    }
  }
}

// Step 6: map-edge portals only where the portal tool may put them.
void check_portals(const MapLayers& map, Collector& out) {
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const std::uint8_t* row = track_row(map, MapLayers::index(x, y));
      for (std::size_t level = 0; level < kTrackLevels; ++level) {
        // The band depends on the level as well as on the cell, so each level is tested separately
        // and one cell can yield several findings.
        if (row[level] == kPortal && !sim::transport::in_portal_band(x, y, static_cast<int>(level)))
          out.addf("B-PORTAL-EDGE", x, y, "portal (0x08) at L{} is not in the map-edge band", level);
      }
    }
  }
}

// Step 9: the subsidiary table's counts and positions.
void check_subsidiaries(const sim::city::City& city, Collector& out) {
  const sim::city::Subsidiaries& subs = city.state.subs;
  const unsigned total = subs.total();
  // With too large a total the loop below would read past the table's entries, so the check
  // reports the count and stops.
  if (total > sim::city::Subsidiaries::kEntries) {
    out.addf("F-SUBSIDIARY-TABLE", -1, -1, "the categories count {} subsidiaries (max 512)", total);
    return;
  }
  for (unsigned i = 0; i < total; ++i) {
    if (subs.x[i] >= kSide || subs.y[i] >= kSide)
      out.addf("F-SUBSIDIARY-TABLE", -1, -1, "subsidiary {} at ({}, {}) is outside the map", i, subs.x[i], subs.y[i]);
  }
}

// Step 10: the AV.DAT fields the game reads at start.
void check_av(const save::AvImage& av, Collector& out) {
  const unsigned scenario = raw_word(av, kAvScenario);
  if (scenario < 1 || scenario > 10) out.addf("F-AV-SCENARIO", -1, -1, "scenario number {} (1..10)", scenario);
  // Reports only the first control character. Zero bytes and values from 128 up are accepted, and
  // a zero doesn't end the scan.
  for (std::size_t i = 0; i < kAvNameBytes; ++i) {
    const unsigned b = av.raw[kAvName + i];
    if ((b >= 1 && b <= 31) || b == 127) {
      out.addf("F-AV-NAME", -1, -1, "control character 0x{:02x} at name position {}", b, i);
      break;
    }
  }
  for (unsigned window = 0; window < 2; ++window) {
    // The two zoom words lie side by side, at 0x54 and 0x56.
    const unsigned zoom = raw_word(av, kAvZoom + 2 * window);
    if (zoom != 1 && zoom != 2) out.addf("F-AV-ZOOM", -1, -1, "zoom of map window {} is {} (1 or 2)", window, zoom);
  }
  // Both values are cut to signed 16 bits before they are compared, so a stored 0xFFFF equals a
  // computed -1.
  const auto stored = static_cast<std::int16_t>(raw_word(av, kAvCheck));
  const auto computed = static_cast<std::int16_t>(save::av_check_value(av));
  if (stored != computed) out.addf("F-AV-CHECK", -1, -1, "check value {} stored, {} computed", stored, computed);
}

// Step 11: facts about what only this program reads.
void check_remake_facts(const ValidationInput& in, Collector& out) {
  if (in.map_info.find("remake_only") != nullptr) out.add("R-REMAKE-OPTIONS", -1, -1, "map.json sets remake_only options");
  // Every origin except blank counts as derived from an original map, edited or not.
  if (in.origin != Origin::blank) {
    out.addf("R-DERIVED-LOCAL", -1, -1, "derived from the original map '{}': local only",
             formats::game_name_to_utf8(in.base_name));
  }
  const MapLayers& map = in.network.map;
  if (map.db.size() <= kPlainDbBytes && map.dcx.empty()) return;
  // Trimming and compacting change the map, so they run on a copy. If the copy can be compacted,
  // nothing is reported; otherwise the message gives the figures of the untouched map.
  MapLayers copy = map;
  copy.trim_rows();
  if (copy.compact_catalogue()) return;
  out.addf("R-UNLIMITED-CATALOGUE", -1, -1, "{} cell stacks in use ({} DB rows), the original holds {}: saved remake-only",
           map.used_cell_types(), map.cell_types(), kOriginalStacks);
}

}  // namespace

namespace validation {

// The size of DB isn't tested, because its row count may vary; stack_row and check_catalogue
// compare types with cell_types() instead. If this returns false, validate skips the checks that
// index cells.
bool layers_usable(const MapLayers& map) noexcept {
  return map.mb.size() == MapLayers::kCells && map.mr.size() == MapLayers::kCells &&
         map.mh.size() == MapLayers::kCells && map.ma.size() == MapLayers::kCells &&
         map.mx.size() == MapLayers::kCells && map.dr.size() == MapLayers::kDrEntries * kTrackLevels &&
         map.dc.size() == MapLayers::kDbRows + MapLayers::kDrEntries;
}

}  // namespace validation

std::vector<Finding> validate(const ValidationInput& in, ValidateOptions options) {
  const std::string map_name = log::untrusted(formats::game_name_to_utf8(in.av.name()), kLogText);
  const std::string hash = log::untrusted(in.state_hash, kLogText);
  VLK_LOG_SCOPE("validate", "map={} hash={}", map_name, hash);

  // Unchanged needs three things: an original map, a known hash from opening and an equal hash
  // now. It isn't the opposite of edited: a blank document with equal hashes is neither.
  const bool unchanged = in.origin == Origin::original && !in.opened_hash.empty() && in.state_hash == in.opened_hash;
  // Without a hash from opening there is nothing to compare with, so the document counts as
  // edited.
  const bool edited = in.opened_hash.empty() || in.state_hash != in.opened_hash;
  Collector out(unchanged);
  const sim::transport::Network& net = in.network;
  const MapLayers& map = net.map;

  const bool cells = validation::layers_usable(map);
  if (!cells)
    VLK_LOG_ERROR("editor.validate", "map {}: the map layers do not have the game's sizes; cell checks skipped", map_name);
  // Wrong layer sizes don't end the run. The record, city and AV checks below still report what
  // they find.
  if (cells) {
    check_terrain(map, out);
    check_catalogue(map, out, edited);
    if (options.track_kinds) check_track_kinds(map, net.tables, out);
    check_towers(map, out);
  }
  // Stations, bus stops and junction tables.
  validation::check_stops(net.stations, "AS", out);
  validation::check_stops(net.bus_stops, "SB", out);
  validation::check_junctions(net.ap, sim::transport::kApStride, "AP", out);
  validation::check_junctions(net.pb, sim::transport::kPbStride, "PB", out);
  // The track-kind option is passed on only when the layers are usable; the stop checks themselves
  // run in either case.
  validation::check_stop_pieces(net, false, options.track_kinds && cells, out);
  validation::check_stop_pieces(net, true, options.track_kinds && cells, out);
  if (cells) {
    validation::check_junction_cells(net, false, out);
    validation::check_junction_cells(net, true, out);
    check_portals(map, out);
  }
  validation::check_vehicles(net, options.track_kinds, out);
  validation::check_super_projects(net, in.av.state, out);
  check_subsidiaries(in.city, out);
  check_av(in.av, out);
  check_remake_facts(in, out);

  std::vector<Finding> findings = out.finish();
  VLK_LOG_DEBUG("editor.validate", "{} findings ({} errors, {} warnings)", findings.size(),
                count_severity(findings, Severity::error), count_severity(findings, Severity::warning));
  return findings;
}

// The values are matched to the fields by position, so this list must follow the field order of
// ValidationInput, with the current hash before the one from opening.
std::vector<Finding> validate(const Document& doc, ValidateOptions options) {
  const ValidationInput input{doc.network(),       doc.city(),
                              doc.av(),            doc.map_info(),
                              doc.provenance().origin, doc.provenance().base_name,
                              doc.state_hash(),    doc.opened_hash()};
  return validate(input, options);
}

}  // namespace vlk::editor

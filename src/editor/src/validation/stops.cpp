// Stations, bus stops and the two junction tables: record density and positions, names, keys,
// stage words, the pieces the records stand on, and junction pieces without their record.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <vlk/sim/transport/map_layers.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/route.hpp>

#include "validation/checks.hpp"

namespace vlk::editor::validation {
namespace {

using sim::transport::MapLayers;
using sim::transport::Network;
using sim::transport::StopTable;

constexpr std::size_t kNameOffset = 16;
constexpr std::size_t kNameBytes = 16;
constexpr std::size_t kPlatformLow = 58;  // the station's platform word, low byte first
constexpr std::array<std::uint16_t, 4> kPlatformWords{0x0000, 0x0001, 0x0075, 0x1D75};
constexpr std::uint16_t kCountryExpansion = 0x0035;

bool outside(unsigned x, unsigned y) noexcept { return x >= 128 || y >= 128; }
// Both coordinates become -1 together, so a finding never carries half a position: (5, 200) is
// reported at (-1, -1).
int cell_x(unsigned x, unsigned y) noexcept { return outside(x, y) ? -1 : static_cast<int>(x); }
int cell_y(unsigned x, unsigned y) noexcept { return outside(x, y) ? -1 : static_cast<int>(y); }

// Records are keyed by their cell and level; a table holds at most 150, so a list will do.
struct Key {
  unsigned x;
  unsigned y;
  unsigned level;
  bool operator==(const Key&) const = default;
};

// Adds the key, or returns false on a repeat and leaves the list as it was.
bool remember(std::vector<Key>& keys, Key key) {
  for (const Key& k : keys)
    if (k == key) return false;
  keys.push_back(key);
  return true;
}

bool known(const std::vector<Key>& keys, Key key) {
  for (const Key& k : keys)
    if (k == key) return true;
  return false;
}

enum class Junctions : std::uint8_t { none, ap, pb };

// The junction table a track piece needs: rail switches in AP, the road junction in PB.
Junctions junctions_of(std::uint8_t piece) noexcept {
  if (piece >= 0x50 && piece <= 0x5F) return Junctions::ap;
  if (piece == 0x8E) return Junctions::pb;
  return Junctions::none;
}

// Steps from the record's cell in the direction held in the low four bits of type and tests the
// piece there, not the one under the record. The finding is placed on the record's cell, while its
// text names the platform cell.
void station_piece(const Network& net, std::size_t i, unsigned x, unsigned y, unsigned level, unsigned type,
                   Collector& out) {
  const sim::transport::Cell platform =
      sim::transport::neighbour(net.tables, static_cast<int>(x), static_cast<int>(y), static_cast<int>(type & 0x0Fu));
  const std::uint8_t piece = net.map.track_sprite(platform.x, platform.y, static_cast<int>(level));
  // A platform cell outside the map is reported too, whatever piece was read for it.
  if (MapLayers::inside(platform.x, platform.y) && piece >= 0x80 && piece <= 0x83) return;
  out.addf("F-STOP-PIECE", static_cast<int>(x), static_cast<int>(y),
           "AS record {}: track piece {:#04x} at ({}, {}) L{} is no station track", i, piece, platform.x, platform.y,
           level);
}

}  // namespace

// Reads the whole table instead of stopping at the first free record, because a used record behind
// a free one is just what the density rule reports. Each such record gets its own finding.
void check_stops(const StopTable& table, std::string_view name, Collector& out) {
  bool free_seen = false;
  // The name fills bytes 16 to 31, so a table with a stride below 32 has no name to test.
  const bool named = table.stride() >= kNameOffset + kNameBytes;
  for (std::size_t i = 0; i < table.count(); ++i) {
    const unsigned x = table.byte(i, 0);
    if (x == 0) {
      free_seen = true;
      continue;
    }
    const unsigned y = table.byte(i, 1);
    const int cx = cell_x(x, y);
    const int cy = cell_y(x, y);
    if (free_seen) out.addf("F-STOP-DENSE", cx, cy, "{} record {} is in use after a free record", name, i);
    if (outside(x, y)) out.addf("F-STOP-POSITION", -1, -1, "{} record {} at ({}, {}) is outside the map", name, i, x, y);
    if (!named) continue;
    // A zero byte does not end the scan, so a control character behind it is found as well; the
    // break limits this to one finding per record.
    for (std::size_t k = 0; k < kNameBytes; ++k) {
      const unsigned b = table.byte(i, kNameOffset + k);
      if (b >= 1 && b <= 31) {
        out.addf("F-STOP-NAME", cx, cy, "{} record {}: control character 0x{:02x} at name position {}", name, i, b, k);
        break;
      }
    }
  }
}

void check_junctions(std::span<const std::uint8_t> records, std::size_t size, std::string_view name, Collector& out) {
  // Positions need the first bytes of a record, and a size of zero would divide by zero below.
  if (size < 3) return;
  const std::size_t n = records.size() / size;
  bool after = false;
  for (std::size_t i = 0; i < n; ++i) {
    const std::span<const std::uint8_t> record = records.subspan(i * size, size);
    const unsigned x = record[0];
    const unsigned y = record[1];
    if (!after) {
      if (x == 0) {
        // The terminator is recognised by x alone; its other bytes are not looked at.
        after = true;
      } else if (outside(x, y)) {
        out.addf("F-JUNCTION-POSITION", -1, -1, "{} record {} at ({}, {}) is outside the map", name, i, x, y);
      }
      continue;
    }
    bool used = false;
    // One non-zero byte anywhere marks the record as used, even when its x is 0.
    for (const std::uint8_t b : record) used = used || b != 0;
    if (used) out.addf("F-JUNCTION-TERMINATOR", cell_x(x, y), cell_y(x, y), "{} record {} follows the terminating record", name, i);
  }
}

// Bus stops and stations share the key test and then part ways: a bus stop is judged by the sprite
// on its own cell, a station by its platform word and the track beside it. Without track_kinds the
// piece tests are left out, but keys and platform words are still checked.
void check_stop_pieces(const Network& net, bool bus, bool track_kinds, Collector& out) {
  const StopTable& table = bus ? net.bus_stops : net.stations;
  const std::string_view name = bus ? "SB" : "AS";
  const bool stage_words = !bus && table.stride() >= kPlatformLow + 2;
  std::vector<Key> keys;
  for (std::size_t i = 0; i < table.count(); ++i) {
    const unsigned x = table.byte(i, 0);
    // Records behind the first free one are left to check_stops, which reports them as not dense.
    if (x == 0) break;
    const unsigned y = table.byte(i, 1);
    if (outside(x, y)) continue;
    const unsigned level = table.byte(i, 2);
    const int cx = static_cast<int>(x);
    const int cy = static_cast<int>(y);
    if (!remember(keys, Key{x, y, level}))
      out.addf("F-STOP-DUPLICATE", cx, cy, "{} record {}: key ({}, {}, L{}) is used twice", name, i, x, y, level);
    if (bus) {
      if (!track_kinds) continue;
      const std::uint8_t sprite = net.map.cell_sprite(cx, cy, static_cast<int>(level));
      if (sprite < 0xD8 || sprite > 0xDF) {
        out.addf("F-STOP-PIECE", cx, cy, "SB record {}: sprite {:#04x} at L{} is no bus stop (0xD8..0xDF)", i, sprite,
                 level);
      }
      continue;
    }
    if (!stage_words) continue;
    // The bytes 0x75, 0x1D read as the word 0x1D75.
    const auto platform =
        static_cast<std::uint16_t>(table.byte(i, kPlatformLow) | table.byte(i, kPlatformLow + 1) << 8);
    if (platform == 0) continue;  // a refused build: no track to look at
    const unsigned type = table.byte(i, 3);
    const bool large = (type & 0x40u) != 0;
    const bool stage =
        std::find(kPlatformWords.begin(), kPlatformWords.end(), platform) != kPlatformWords.end();
    // The word 0x0035 passes here for a small station and is refused for a large one (bit 6 of
    // type set).
    if ((!stage && platform != kCountryExpansion) || (platform == kCountryExpansion && large))
      out.addf("F-STOP-STAGE", cx, cy, "AS record {}: platform word 0x{:04x} is no stage value", i, platform);
    // A small station is expected to hold 0x0001. One with 0x0035 or 0x0075 passes the stage test
    // above and is still reported here.
    if (!large && platform != 0x0001) {
      out.addf("B-STATION-SIZE", cx, cy, "AS record {}: small station (type {}) with platform word 0x{:04x}", i,
               (type >> 4) & 7u, platform);
    }
    if (track_kinds) station_piece(net, i, x, y, level, type, out);
  }
}

// Checks both directions: first that each record stands on a matching piece, then that each piece
// has a record. The second half looks up the keys gathered by the first, so their order matters.
void check_junction_cells(const Network& net, bool road, Collector& out) {
  if (!layers_usable(net.map)) return;
  const std::vector<std::uint8_t>& records = road ? net.pb : net.ap;
  const std::size_t size = road ? sim::transport::kPbStride : sim::transport::kApStride;
  const std::string_view name = road ? "PB" : "AP";
  const Junctions table = road ? Junctions::pb : Junctions::ap;
  const std::string_view piece_kind = road ? "road junction (0x8E)" : "rail switch (0x50..0x5F)";
  std::vector<Key> keys;
  const std::size_t n = records.size() / size;
  for (std::size_t k = 0; k < n && records[k * size] != 0; ++k) {
    const unsigned x = records[k * size];
    const unsigned y = records[k * size + 1];
    const unsigned level = records[k * size + 2];
    if (outside(x, y)) continue;
    const int cx = static_cast<int>(x);
    const int cy = static_cast<int>(y);
    if (!remember(keys, Key{x, y, level}))
      out.addf("F-JUNCTION-DUPLICATE", cx, cy, "{} record {}: key ({}, {}, L{}) is used twice", name, k, x, y, level);
    const std::uint8_t piece = net.map.track_sprite(cx, cy, static_cast<int>(level));
    // The piece must belong to this very table: a rail switch 0x52 under a PB record yields ap and
    // is reported.
    if (junctions_of(piece) != table)
      out.addf("F-JUNCTION-CELL", cx, cy, "{} record {} at L{}: piece {:#04x} is no {}", name, k, level, piece, piece_kind);
  }
  // Column 0 is left out: a record with x = 0 would read as the terminator.
  const MapLayers& map = net.map;
  for (int y = 0; y < MapLayers::kSide; ++y) {
    for (int x = 1; x < MapLayers::kSide; ++x) {
      // The cell's track entry selects its row in map.dr, with kDrLevels bytes, one per level. The
      // layers_usable test at the top is what allows this direct indexing.
      const std::uint8_t* row = map.dr.data() + static_cast<std::size_t>(map.track_entry(x, y)) * MapLayers::kDrLevels;
      for (unsigned level = 0; level < MapLayers::kDrLevels; ++level) {
        const std::uint8_t piece = row[level];
        if (junctions_of(piece) != table) continue;
        // The level is part of the key, so a record on the same cell at another level does not
        // cover this piece.
        if (!known(keys, Key{static_cast<unsigned>(x), static_cast<unsigned>(y), level}))
          out.addf("B-JUNCTION-RECORD", x, y, "junction piece {:#04x} at L{} has no {} record", piece, level, name);
      }
    }
  }
}

}  // namespace vlk::editor::validation

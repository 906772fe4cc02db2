/*
 * Builds, extends, shrinks and erases stations made of parallel rows of five cells. Row 0 is a
 * building row; seven more rows are described by a 16-bit platform word in station bytes 58 and
 * 59, two bits each. `apply_station_stage` handles price, cash and booking around `station_stage`,
 * which picks a stage, stores the new word, checks added rows and stamps rows from templates with
 * `detail::stamp_row`. Stamping calls `shaft` at levels 0 to 2 to join underground cells to the
 * surface. `country_station_mirror` only reads the map and returns a list of replacement cells.
 */
#include <vlk/sim/transport/station_stages.hpp>

#include <algorithm>
#include <cstdlib>

#include <vlk/core/log.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/transport/movement.hpp>
#include <vlk/sim/transport/prices.hpp>
#include <vlk/sim/transport/project_lines.hpp>
#include <vlk/sim/transport/trackwork.hpp>

namespace vlk::sim::transport {
namespace {

// Program-file tables of the stations.
constexpr unsigned kRailPiece = 18378;         // + 2 o: P1, the straight rail piece of an orientation
constexpr unsigned kMonorailPiece = 18394;     // + 2 o: P2, the straight monorail piece
constexpr unsigned kRowTemplates = 18414;      // + 5 t + j: row template t, cell j
constexpr unsigned kRowDirection = 18474;      // + 2 type: direction along the rows
constexpr unsigned kBuildingTemplate = 18490;  // + 2 type: template of building rows 3 and 6
constexpr unsigned kTrackTemplate = 18506;     // + 2 type: template of track rows
constexpr unsigned kConnectingCell = 18522;    // + 2 type: 1-based cell that gets the connecting piece
constexpr unsigned kRemovalMask = 18538;       // + s
constexpr unsigned kStageWordLow = 18546;      // + 2 s
constexpr unsigned kStageWordHigh = 18560;     // + 2 s

// Read through `row_field`, 53 (0x35) is 1 for rows 1 and 2, 3 for row 3 and 0 beyond: two track
// rows, then a building row.
constexpr std::uint16_t kCountryWord = 53;
// Bits 4 and 5 are row 3, bits 10 and 11 are row 6. These building rows tell how far the station
// has grown.
constexpr std::uint16_t kRow3Bits = 0x0030;
constexpr std::uint16_t kRow6Bits = 0x0C00;
constexpr std::uint8_t kLargeFlag = 0x40;
constexpr int kRowCells = 5;
constexpr int kLastRow = 7;

std::uint16_t platform_word(const Network& net, std::size_t station) {
  return static_cast<std::uint16_t>(net.stations.byte(station, 58) | net.stations.byte(station, 59) << 8);
}

void set_platform_word(Network& net, std::size_t station, std::uint16_t word) {
  net.stations.set_byte(station, 58, static_cast<std::uint8_t>(word & 0xFF));
  net.stations.set_byte(station, 59, static_cast<std::uint8_t>(word >> 8));
}

// The 2-bit field of row r (1..7) in a platform word.
unsigned row_field(std::uint16_t word, int r) { return (unsigned{word} >> static_cast<unsigned>(2 * (r - 1))) & 3u; }

bool track_row(int r) { return r != 0 && r % 3 != 0; }

std::uint8_t template_byte(const Tables& tables, int t, int j) {
  return tables.u8(kRowTemplates + 5 * static_cast<unsigned>(t) + static_cast<unsigned>(j));
}

int type_word(const Tables& tables, unsigned base, int type) {
  return static_cast<std::int16_t>(tables.u16(base + 2 * static_cast<unsigned>(type)));
}

// The straight pieces a track row may already hold.
bool allowed_track(const Network& net, const detail::Geometry& g, int r, std::uint8_t piece) {
  if (piece == kNoSprite) return true;
  const auto o = static_cast<unsigned>(g.o);
  if (piece == net.tables.u16(kRailPiece + 2 * o)) return true;
  return piece == net.tables.u16(kMonorailPiece + 2 * o) && (r == kLastRow || net.rules.modern_construction);
}

// The area a row check covers: five cells along the row.
struct Area {
  int w = 1;
  int h = 1;
};
Area row_area(const detail::Geometry& g) { return g.o == 0 || g.o == 3 ? Area{1, 5} : Area{5, 1}; }

// Whether the rows to be drawn may be built; logs the first failure.
bool rows_buildable(const Network& net, const detail::Geometry& g, std::size_t station, int s, int first, int last,
                    bool check_row0, int view_level) {
  const Area area = row_area(g);
  auto free_from = [&](int r, unsigned flags) {
    const Cell c = detail::row_cell(net, g, r, 0);
    return cell_free(net, c.x, c.y, g.level, area.w, area.h, flags, view_level) != 0;
  };
  if (check_row0 && !free_from(0, kFreeNoTrack)) {
    VLK_LOG_DEBUG("transport", "station {} stage {}: the building row is not free", station, s);
    return false;
  }
  for (int r = first; r <= last; ++r) {
    // Building rows must pass with `kFreeNoTrack`. Track rows are tested without it and then cell
    // by cell, since suitable straight track may already lie there.
    if (!free_from(r, r % 3 == 0 ? kFreeNoTrack : 0)) {
      VLK_LOG_DEBUG("transport", "station {} stage {}: row {} is not free", station, s, r);
      return false;
    }
    if (!track_row(r)) continue;
    for (int j = 0; j < kRowCells; ++j) {
      const Cell c = detail::row_cell(net, g, r, j);
      const std::uint8_t piece = net.map.track_sprite(c.x, c.y, g.level);
      if (!allowed_track(net, g, r, piece)) {
        VLK_LOG_DEBUG("transport", "station {} stage {}: row {} cell ({}, {}) holds piece {:#04x}", station, s, r, c.x,
                      c.y, piece);
        return false;
      }
    }
  }
  return true;
}

// Modern construction: the new rows of an expansion must lie on the map and on land.
bool rows_on_land(const Network& net, const detail::Geometry& g, int s, int first, int last) {
  for (int r = first; r <= last; ++r) {
    for (int j = 0; j < kRowCells; ++j) {
      const Cell c = detail::row_cell(net, g, r, j);
      if (!MapLayers::inside(c.x, c.y)) {
        VLK_LOG_DEBUG("transport", "station stage {}: row {} cell ({}, {}) is off the map", s, r, c.x, c.y);
        return false;
      }
      const std::uint8_t at3 = net.map.cell_sprite(c.x, c.y, 3);
      if (at3 == 52 || at3 == 53 || project_terrain_class(net, c.x, c.y) == 0) {
        VLK_LOG_DEBUG("transport", "station stage {}: row {} cell ({}, {}) is over water", s, r, c.x, c.y);
        return false;
      }
    }
  }
  return true;
}

// Whether an end cell shows its +2 variant: always below level 3, and up to level 10 when a
// station sprite lies above it.
bool end_variant(const MapLayers& map, Cell c, int level) {
  if (level < 3) return true;
  if (level > 10 || !MapLayers::inside(c.x, c.y)) return false;
  for (int l = level + 1; l <= 11; ++l) {
    const std::uint8_t s = map.cell_sprite(c.x, c.y, l);
    if (s >= 192 && s <= 216) return true;
  }
  return false;
}

// Sprites 204 to 207 give supports 40 to 43. Of the rest, an even sprite gives 45 and an odd one
// 44.
int building_support(int e) { return e >= 204 && e <= 207 ? e - 164 : ((e & 1) ^ 1) + 0x2C; }

}  // namespace

namespace detail {

// Byte 3 packs the type in its high four bits and the direction across the rows in its low four:
// 0x53 gives type 5, `o` 1 and `c` 3. `kLargeFlag` is the type's bit of value 4, so type 5 has it
// set.
Geometry station_geometry(const Network& net, std::size_t station) {
  Geometry g;
  const std::uint8_t b3 = net.stations.byte(station, 3);
  g.type = b3 >> 4;
  g.o = g.type & 3;
  g.a = type_word(net.tables, kRowDirection, g.type);
  g.c = b3 & 15;
  g.level = net.stations.level(station);
  g.anchor = Cell{net.stations.x(station), net.stations.y(station)};
  return g;
}

// The anchor is cell 2 of row 0. The walk goes `r` steps across and then `j - 2` along the row, so
// row 3, cell 0 is three steps across and two against `a`. A negative `r` goes to the other side
// of the anchor.
Cell row_cell(const Network& net, const Geometry& g, int r, int j) {
  Cell c = g.anchor;
  const int across = r >= 0 ? g.c : g.c + 4;
  for (int i = 0; i < std::abs(r); ++i) c = neighbour(net.tables, c.x, c.y, across);
  const int along = j > 2 ? g.a : g.a + 4;
  for (int i = 0; i < std::abs(j - 2); ++i) c = neighbour(net.tables, c.x, c.y, along);
  return c;
}

void stamp_row(Network& net, const Geometry& g, int r, int t, bool removing, std::uint16_t word) {
  MapLayers& map = net.map;
  // Rows 0 to 3 get a connecting cell once row 3 exists, rows 4 to 6 once row 6 exists, and row 7
  // never. The table is 1-based, so a 0 there gives -1 and no cell matches.
  int connecting = -1;
  if ((r <= 3 && (word & kRow3Bits) != 0) || (r >= 4 && r <= 6 && (word & kRow6Bits) != 0))
    connecting = type_word(net.tables, kConnectingCell, g.type) - 1;
  for (int j = 0; j < kRowCells; ++j) {
    const Cell c = row_cell(net, g, r, j);
    const bool is_connecting = j == connecting;
    const bool plus2 = (j == 0 || j == 4) && !is_connecting && end_variant(map, c, g.level);
    // Track of kind 2 is left as it is on track rows with modern construction, and otherwise on
    // row 7 unless that row is being removed.
    if (track_row(r) && track_kind(net.tables, map.track_sprite(c.x, c.y, g.level)) == 2 &&
        (net.rules.modern_construction || (r == kLastRow && !removing)))
      continue;
    const int e = template_byte(net.tables, t, j);
    if (!MapLayers::inside(c.x, c.y)) {
      VLK_LOG_WARN("transport", "station stamp: cell ({}, {}) outside the map; skipped", c.x, c.y);
      continue;
    }
    const std::uint8_t bare = map.ground_level(c.x, c.y) < g.level ? kNoSprite : std::uint8_t{1};
    // Template bytes up to 191 are track pieces, higher ones building sprites. Removing a track
    // row leaves track behind: a byte of 0x80 becomes piece 0x41. When building it gives 0x80, or
    // 0x81 in the connecting cell.
    if (e <= 191) {
      if (removing) {
        map.set_track_sprite(c.x, c.y, g.level, static_cast<std::uint8_t>(e - 63));
      } else {
        map.set_track_sprite(c.x, c.y, g.level, static_cast<std::uint8_t>(e + (is_connecting ? 1 : 0)));
        supports(net, Builder::rail, 63, c.x, c.y, g.level, false, net.drag_cells);
      }
      map.set_cell_sprite(c.x, c.y, g.level, bare);
    } else if (removing) {
      map.set_cell_sprite(c.x, c.y, g.level, bare);
      supports(net, Builder::station, building_support(e), c.x, c.y, g.level, true, net.drag_cells);
    } else {
      // For a byte of 202 the connecting cell gets 200, an end cell in its variant 204 and other
      // cells 202. A cell that already shows the right sprite is skipped, so stamping an unchanged
      // row again does not call `supports` twice for it.
      const int want = is_connecting ? e - 2 : plus2 ? e + 2 : e;
      if (map.cell_sprite(c.x, c.y, g.level) != want) {
        map.set_cell_sprite(c.x, c.y, g.level, static_cast<std::uint8_t>(want));
        supports(net, Builder::station, building_support(e), c.x, c.y, g.level, false, net.drag_cells);
      }
    }
    // Must follow the sprite writes, because when building `shaft` reads the cell's new sprite to
    // decide whether it needs a shaft.
    if (g.level >= 0 && g.level <= 2) shaft(net, c.x, c.y, g.level, removing);
  }
}

}  // namespace detail

// Fills the levels from an underground station cell up to the surface. With level 1 and ground at
// 4, levels 2 and 3 get sprite 31 if they were empty or 54, and level 4 gets the head, 30. Removal
// turns level 2 into 54, level 3 into an empty cell and level 4 into sprite 1, changing only cells
// that hold 31 or 30.
void shaft(Network& net, int x, int y, int level, bool remove) {
  if (level < 0 || level >= 3 || !MapLayers::inside(x, y)) return;
  MapLayers& map = net.map;
  const int g = map.ground_level(x, y);
  if (!remove) {
    const std::uint8_t s = map.cell_sprite(x, y, level);
    if (!((s >= 0xCC && s <= 0xCF) || (s >= 0xDC && s <= 0xDF))) return;
    // A cell at or above the ground needs no shaft; its own sprite stays (the DOS game wrote the
    // shaft head over it).
    if (level >= g) return;
    for (int l = level; l < g; ++l) {
      const std::uint8_t here = map.cell_sprite(x, y, l);
      if (here == kNoSprite || here == 54) map.set_cell_sprite(x, y, l, 31);
    }
    map.set_cell_sprite(x, y, g, 30);
    return;
  }
  for (int l = level; l < g; ++l)
    if (map.cell_sprite(x, y, l) == 31) map.set_cell_sprite(x, y, l, l < 3 ? std::uint8_t{54} : kNoSprite);
  if (map.cell_sprite(x, y, g) == 30) map.set_cell_sprite(x, y, g, 1);
}

// Returns the stage run, or a failure code with the platform word as it was. Stage 1 creates, 2
// erases, 3 and 4 are the first and second expansion, 5 takes back the second and 6 the first.
int station_stage(Network& net, std::size_t station, StageCode code, int view_level) {
  const int c = static_cast<int>(code);
  if (station >= net.stations.count() || c < 0 || c > 3) {
    VLK_LOG_ERROR("transport", "station_stage: station {} or code {} outside the table; nothing run", station, c);
    return kStageCheckFailed;
  }
  const std::uint16_t w = platform_word(net, station);
  const detail::Geometry g = detail::station_geometry(net, station);
  const bool country = country_station_rule(net, station);
  const bool large = (net.stations.byte(station, 3) & kLargeFlag) != 0;
  int s = 0;
  auto refuse_stage = [&](int result, const char* why) {
    VLK_LOG_DEBUG("transport", "station {} stage code {} refused: {} (platform word {:#06x})", station,
                  static_cast<int>(code), why, w);
    return result;
  };
  switch (code) {
    case StageCode::create: s = 1; break;
    case StageCode::erase: s = 2; break;
    case StageCode::expand:
      if ((w & kRow3Bits) != 0) {
        if ((w & kRow6Bits) != 0) return refuse_stage(kStageCannotExpand, "fully built");
        s = 4;
      } else {
        s = 3;
      }
      // A country station may expand only from word 1, a single track row. Other stations are
      // refused at word 53 unless the flag in byte 3 is set.
      if (!((w == 1 || !country) && (w != kCountryWord || large)))
        return refuse_stage(kStageCannotExpand, "a country station grows once");
      if (net.rules.modern_construction) {
        const bool ok = s == 3 ? rows_on_land(net, g, s, 2, country ? 3 : 4) : country || rows_on_land(net, g, s, 5, 7);
        if (!ok) return kStageCheckFailed;
      }
      break;
    case StageCode::reduce:
      if ((w & kRow6Bits) != 0)
        s = 5;
      else if ((w & kRow3Bits) != 0)
        s = 6;
      else
        return refuse_stage(kStageCannotReduce, "nothing to take away");
      break;
  }

  // Bit r stands for row r, and row 0 always exists. This keeps absent rows out of the removal
  // mask: word 53 gives 0x0F, so rows 4 to 7 are not removed.
  unsigned exists = 1;
  for (int r = 1; r <= kLastRow; ++r)
    if (row_field(w, r) != 0) exists |= 1u << r;
  const auto us = static_cast<unsigned>(s);
  const unsigned mask = net.tables.u8(kRemovalMask + us) & exists;
  std::uint16_t word =
      static_cast<std::uint16_t>(net.tables.u8(kStageWordLow + 2 * us) | net.tables.u8(kStageWordHigh + 2 * us) << 8);
  if (code == StageCode::expand && country) word = kCountryWord;
  // Stored ahead of the checks, so a refusal below has to put `w` back.
  set_platform_word(net, station, word);

  // With no rows to remove, only those the new word adds are checked: 5 to 7, or 2 to 3 or 4, or
  // rows 0 and 1 for a new station.
  if (mask == 0) {
    bool ok = true;
    if ((word & kRow6Bits) != 0)
      ok = rows_buildable(net, g, station, s, 5, 7, false, view_level);
    else if ((word & kRow3Bits) != 0)
      ok = rows_buildable(net, g, station, s, 2, country ? 3 : 4, false, view_level);
    else
      ok = rows_buildable(net, g, station, s, 1, 1, true, view_level);
    // Types below 4 must stand exactly at ground level, judged at cell 0 of row 0; higher types
    // are exempt.
    const Cell base = detail::row_cell(net, g, 0, 0);
    const bool at_ground =
        g.type >= 4 || (MapLayers::inside(base.x, base.y) && net.map.ground_level(base.x, base.y) == g.level);
    if (!ok || !at_ground) {
      set_platform_word(net, station, w);
      const int result = !ok ? kStageCheckFailed : kStageNotAtGround;
      VLK_LOG_DEBUG("transport", "station {} stage {}: map rebuild refused ({})", station, s, result);
      return result;
    }
  }

  const int track_t = type_word(net.tables, kTrackTemplate, g.type);
  const int building_t = type_word(net.tables, kBuildingTemplate, g.type);
  // Rows 0 and 1 are stamped at each stage, even when they stay, because their connecting cells
  // come and go with row 3.
  detail::stamp_row(net, g, 0, g.type, (mask & 1u) != 0, word);
  detail::stamp_row(net, g, 1, track_t, (mask & 2u) != 0, word);
  for (int r = 2; r <= kLastRow; ++r) {
    const int t = r % 3 == 0 ? building_t : track_t;
    // Removed rows are handled before the field test, since a field of 0 in the new word ends the
    // loop. Rows must therefore follow each other without gaps. A field of 2 draws nothing.
    if ((mask & (1u << r)) != 0) {
      detail::stamp_row(net, g, r, t, true, word);
      continue;
    }
    const unsigned field = row_field(word, r);
    if (field == 0) break;
    if (field == 1)
      detail::stamp_row(net, g, r, track_t, false, word);
    else if (field == 3)
      detail::stamp_row(net, g, r, building_t, false, word);
  }
  VLK_LOG_DEBUG("transport", "station {} stage {}: platform word {:#06x} -> {:#06x}, removal mask {:#04x}", station, s,
                w, word, mask);
  return s;
}

std::int32_t station_land(const Network& net, std::size_t station) {
  if (station >= net.stations.count()) return 0;
  const unsigned v = static_cast<std::uint16_t>(net.tool_variant) & 3u;
  const bool along = v == 0 || v == 3;
  return land_price(net, net.stations.x(station), net.stations.y(station), along ? 5 : 1, along ? 1 : 5);
}

ActionResult apply_station_stage(Network& net, GameState& state, std::size_t station, bool expand, int view_level,
                                 bool free) {
  VLK_LOG_SCOPE("apply_station_stage", "station={} expand={} view={} free={} cash={}", station, expand, view_level,
                free, state.cash);
  if (station >= net.stations.count() || !net.stations.active(station)) {
    VLK_LOG_ERROR("transport", "apply_station_stage: station {} is not in use", station);
    return refuse(Refusal::invalid_argument, -1);
  }
  const std::int32_t price =
      expand ? station_expand_price(net, station, station_land(net, station)) : station_reduce_price(net, station);
  const std::int32_t total = filtered_price(net, state, 3, 1, net.stations.level(station), !expand, price);
  // The divisor is held at 1 or more, so 0 cannot reach the division. The remainder is dropped: 15
  // over 2 is 7.
  const std::int32_t amount = total / std::max(money_divisor(net.rules.params), 1);
  if (!free && !can_afford(state, amount)) return refuse(Refusal::cannot_afford, -1);
  const unsigned v = static_cast<std::uint16_t>(net.tool_variant) & 3u;
  const bool along = v == 0 || v == 3;
  // Cash and catalogue are tested before `station_stage`, because that call writes to the map and
  // nothing here takes a finished stage back.
  if (net.map.catalogue_nearly_full(along ? 5 : 1, along ? 1 : 5)) {
    VLK_LOG_DEBUG("transport", "station {} stage: cell catalogue nearly full ({} used)", station,
                  net.map.used_cell_types());
    return refuse(Refusal::catalogue_full, -1);
  }
  const int s = station_stage(net, station, expand ? StageCode::expand : StageCode::reduce, view_level);
  if (s < 0) {
    const bool stage = s == kStageCannotExpand || s == kStageCannotReduce;
    return refuse(stage ? Refusal::stage_refused : Refusal::rebuild_failed, -1);
  }
  ActionResult r;
  if (!free) {
    r.amount = amount;
    economy::book_expense(state, Category::trains, amount);
  }
  sync_economy(net, state);
  VLK_LOG_DEBUG("transport", "station {} stage {}: price {} booked {}", station, s, total, r.amount);
  return r;
}

// Takes only country stations at word 53, which have rows 0 to 3, and returns nothing unless the
// tweak is on. Row 3 gets the look of row 0 turned round, and connecting cells go back to their
// plain form.
std::vector<MirroredStationCell> country_station_mirror(const Network& net) {
  std::vector<MirroredStationCell> out;
  if (!net.rules.tweak.larger_country_station) return out;
  const MapLayers& map = net.map;
  for (std::size_t st = 0; st < net.stations.count(); ++st) {
    if (!country_station_rule(net, st) || platform_word(net, st) != kCountryWord) continue;
    const detail::Geometry g = detail::station_geometry(net, st);
    // Template for the facing row: `o` 1 becomes 2 and the bit of value 4 is kept, so type 5 gives
    // 6.
    const int m = (3 - g.o) | (g.type & 4);
    const int k = type_word(net.tables, kConnectingCell, g.type) - 1;
    auto add = [&](Cell c, int sprite, int piece) {
      out.push_back({c.x, c.y, g.level, static_cast<std::uint8_t>(sprite), piece});
    };
    if (k >= 0 && k < kRowCells) {
      // Reverses the connecting forms that `stamp_row` draws: track 0x81 becomes 0x80 again, and
      // sprites 208 and 209 become 210 and 211.
      for (int r = 0; r <= 3; ++r) {
        const Cell c = detail::row_cell(net, g, r, k);
        if (!MapLayers::inside(c.x, c.y)) continue;
        if (r == 0 || r == 3) {
          const std::uint8_t s = map.cell_sprite(c.x, c.y, g.level);
          if (s == 208 || s == 209) add(c, s + 2, -1);
        } else {
          const std::uint8_t p = map.track_sprite(c.x, c.y, g.level);
          if (p == 0x81 || p == 0x83) add(c, kNoSprite, p - 1);
        }
      }
      const Cell c = detail::row_cell(net, g, 0, k);
      const int e = template_byte(net.tables, g.type, k);
      if (MapLayers::inside(c.x, c.y) && e >= 200 && e <= 207 && e == map.cell_sprite(c.x, c.y, g.level) + 2)
        add(c, e, -1);
    }
    for (int j = 0; j < kRowCells; ++j) {
      const int e = template_byte(net.tables, g.type, j);
      if (e < 200 || e > 207) continue;
      const Cell c = detail::row_cell(net, g, 0, j);
      if (!MapLayers::inside(c.x, c.y)) continue;
      // `d` is how far the drawn sprite is from its template byte, such as 2 for an end variant,
      // and it carries over to the mirrored cell. The connecting cell's -2 counts as 0. A
      // difference beyond 2 either way means some other sprite is there, and the cell is left out.
      int d = map.cell_sprite(c.x, c.y, g.level) - e;
      if (j == k && d == -2)
        d = 0;
      else if (d < -2 || d > 2)
        continue;
      const Cell mirrored = detail::row_cell(net, g, 3, 4 - j);
      if (!MapLayers::inside(mirrored.x, mirrored.y)) continue;
      add(mirrored, template_byte(net.tables, m, j) + d, -1);
    }
  }
  return out;
}

}  // namespace vlk::sim::transport

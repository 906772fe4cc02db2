/*
 * Reads and writes map cells by coordinates that may lie off the map, and models what the DOS
 * memory layout holds there. Coordinates become a linear index or a frame offset, and the layer at
 * that offset supplies the byte; the sprite, track and land class readers build on this. Writes
 * are stricter: sprites and tracks are refused off the map, while MA writes may land in the
 * vehicle records or the outside holder. The detail helpers add corner heights, random draws, news
 * flags and the search for material piles.
 */
#include <vlk/sim/city/map_access.hpp>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include <vlk/core/log.hpp>

#include "reports.hpp"

namespace vlk::sim::city {
namespace {

using transport::MapLayers;

// MA lies at 5c31:971C; cell index i is 5c31:971C + i.
constexpr long kMaSeg = 38684;
// The vehicle records (AT) sit just before MA: cell indexes -3332..-5.
constexpr long kAtFirst = -3332;
constexpr long kAtLast = -5;
// Far pointers around MA: MR before it, MB and MH after it.
constexpr std::array<std::uint8_t, 4> kMrPointer{0x00, 0x00, 0x00, 0xE4};
constexpr std::array<std::uint8_t, 8> kMbMhPointers{0x00, 0x00, 0x00, 0xE0, 0x00, 0x00, 0x00, 0xEC};
// The low and high byte of one word in the market state. Only the City overloads of ma_read and
// ma_write handle them, since the Network overloads are not given that state.
constexpr long kOutsideHolderLow = 16396;
constexpr long kOutsideHolderHigh = 16397;

// MB fills the frame up to 0x3FFF, MR up to 0xBFFF and MH the rest. A word offset therefore needs
// 0x4000 added to reach MR, and 0x4001 for the high byte.
constexpr unsigned kFrameMr = 0x4000;
constexpr unsigned kFrameMh = 0xC000;
constexpr unsigned kFrameEnd = 0x10000;
constexpr unsigned kDbBytes = 8192;
constexpr unsigned kDcEnd = 11264;

// News flags.
constexpr unsigned kFlagFirst = 0x253D;
constexpr unsigned kFlagLast = 0x2559;
constexpr unsigned kFlagBankClosed = 0x253F;
constexpr unsigned kFlagLoanSurcharge = 0x2547;

std::atomic<std::uint32_t> g_reported{0};

// Nothing is range checked: (128, 0) gives 128, the same index as (0, 1), and (-1, 0) gives -1,
// just before the layer.
long linear(int x, int y) noexcept { return static_cast<long>(x) + 128L * static_cast<long>(y); }

unsigned seg_of(long i) noexcept { return static_cast<unsigned>((i + kMaSeg) & 0xFFFF); }

// The map frame offset of a cell's MR word: (2x + 256y) mod 65536.
unsigned word_offset(int x, int y) noexcept { return static_cast<unsigned>((2L * x + 256L * y) & 0xFFFF); }

std::uint8_t low(std::uint16_t w) noexcept { return static_cast<std::uint8_t>(w & 0xFF); }
std::uint8_t high(std::uint16_t w) noexcept { return static_cast<std::uint8_t>(w >> 8); }

const char* unmodelled_target(long i) noexcept {
  if (i >= -4 && i <= -1) return "the MR far pointer";
  if (i >= 16384 && i <= 16391) return "the MB / MH far pointer";
  if (i >= 16412 && i <= 16415) return "the BIOS tick base of the random term";
  if (i >= 16484 && i <= 16515) return "the DIP.DAT buffer (options, no simulation effect)";
  return "an unmodelled variable";
}

std::uint16_t with_byte(std::uint16_t word, bool high_byte, std::uint8_t v) noexcept {
  // Example: 0x1234 with v = 0xAB becomes 0xAB34 for the high byte and 0x12AB for the low one.
  return high_byte ? static_cast<std::uint16_t>((word & 0x00FF) | (v << 8))
                   : static_cast<std::uint16_t>((word & 0xFF00) | v);
}

}  // namespace

// ---- MA and the data segment around it ----

std::uint8_t ma_read(const transport::Network& net, int x, int y) {
  const long i = linear(x, y);
  if (i >= 0 && i < static_cast<long>(MapLayers::kCells)) return net.map.ma[static_cast<std::size_t>(i)];
  if (i >= -4 && i <= -1) return kMrPointer[static_cast<std::size_t>(i + 4)];
  if (i >= kAtFirst && i <= kAtLast) return net.far_byte(static_cast<std::uint16_t>(i + kMaSeg));
  if (i >= 16384 && i <= 16391) return kMbMhPointers[static_cast<std::size_t>(i - 16384)];
  VLK_LOG_DEBUG("city", "MA read of ({}, {}) at 5c31:{:04X} is not modelled, reading 0", x, y, seg_of(i));
  return 0;
}

std::uint8_t ma_read(const City& city, int x, int y) {
  const long i = linear(x, y);
  // The holder is tested first, because the Network overload would log these two indexes as not
  // modelled and return 0.
  if (i == kOutsideHolderLow) return low(city.state.market.outside_holder);
  if (i == kOutsideHolderHigh) return high(city.state.market.outside_holder);
  return ma_read(*city.net, x, y);
}

void ma_write(transport::Network& net, int x, int y, std::uint8_t value) {
  const long i = linear(x, y);
  // Unlike reads, writes do not reach the far pointers around MA. They are logged and dropped, so
  // later reads still give the fixed pointer bytes.
  if (i >= 0 && i < static_cast<long>(MapLayers::kCells)) {
    net.map.ma[static_cast<std::size_t>(i)] = value;
    return;
  }
  if (i >= kAtFirst && i <= kAtLast) {
    VLK_LOG_DEBUG("city", "MA write {:#04x} of ({}, {}) lands in AT at 5c31:{:04X}", value, x, y, seg_of(i));
    net.set_far_byte(static_cast<std::uint16_t>(i + kMaSeg), value);
    return;
  }
  VLK_LOG_WARN("city", "MA write {:#04x} of ({}, {}) at 5c31:{:04X} would change {} in the original; skipped", value, x,
               y, seg_of(i), unmodelled_target(i));
}

void ma_write(City& city, int x, int y, std::uint8_t value) {
  const long i = linear(x, y);
  if (i == kOutsideHolderLow || i == kOutsideHolderHigh) {
    std::uint16_t& holder = city.state.market.outside_holder;
    const std::uint16_t old = holder;
    holder = with_byte(holder, i == kOutsideHolderHigh, value);
    VLK_LOG_WARN("city", "MA write {:#04x} of ({}, {}) lands in the outside Tarvo holder 5c31:D728: {} -> {}", value, x,
                 y, old, holder);
    return;
  }
  ma_write(*city.net, x, y, value);
}

// ---- the map frame and the catalogues ----

std::uint8_t frame_byte(const MapLayers& map, unsigned offset) {
  // Words lie low byte first: offset 0x4003 is the high byte of MR word 1. Offsets past 0xFFFF
  // read as 0, which matters to callers that add 0x4001 to a word offset.
  if (offset < kFrameMr) return map.mb[offset];
  if (offset < kFrameMh) {
    const std::uint16_t w = map.mr[(offset - kFrameMr) / 2];
    return (offset & 1u) ? high(w) : low(w);
  }
  if (offset < kFrameEnd) return map.mh[offset - kFrameMh];
  return 0;
}

std::uint8_t mb_read(const MapLayers& map, int x, int y) {
  return frame_byte(map, static_cast<unsigned>(linear(x, y) & 0xFFFF));
}

std::uint16_t mr_read(const MapLayers& map, int x, int y) {
  // An MR word packs the track entry in bits 0 to 9, the land class in bits 10 and 11 and the
  // upper part of the cell type in bits 12 and 13. 0x2405 is thus entry 5, class 1, type part 2.
  const unsigned o = word_offset(x, y);
  if (o < 0x8000) return map.mr[o / 2];
  // Past MR the word is built from two MH bytes. The offset is even, so the second byte still lies
  // inside MH.
  if (o <= 0xBFFF) return static_cast<std::uint16_t>(map.mh[o - 0x8000] | (map.mh[o - 0x7FFF] << 8));
  return 0;
}

unsigned type_read(const MapLayers& map, int x, int y) {
  const unsigned lo = frame_byte(map, static_cast<unsigned>(linear(x, y) & 0xFFFF));
  const unsigned hi = frame_byte(map, word_offset(x, y) + 0x4001);
  // A low byte of 42 with type part 1 gives type 298.
  return lo + 256u * ((hi >> 4) & 3u);
}

std::uint8_t db_read(const MapLayers& map, unsigned index) {
  // One index runs through DB, DC and DR in turn. At 16 levels a type, types 0 to 511 come from
  // DB, 512 to 703 from the DC words and higher ones from DR.
  if (index < kDbBytes) return index < map.db.size() ? map.db[index] : transport::kNoSprite;
  if (index < kDcEnd) {
    const std::uint16_t w = map.dc[(index - kDbBytes) / 2];
    return (index & 1u) ? high(w) : low(w);
  }
  const std::size_t at = index - kDcEnd;
  return at < map.dr.size() ? map.dr[at] : transport::kNoSprite;
}

int landclass_at(const MapLayers& map, int x, int y) {
  const unsigned o = word_offset(x, y);
  if (o < 0x8000) return (map.mr[o / 2] >> 10) & 3;
  if (o >= 0xC000) return 0;
  // Bits 10 and 11 of the word are bits 2 and 3 of its high byte, which past MR is the MH byte at
  // the odd offset.
  return (map.mh[o - 0x7FFF] >> 2) & 3;
}

std::uint8_t sprite_at(const MapLayers& map, int x, int y, int level) {
  if (level < 0 || level > 15) return transport::kNoSprite;
  // On an extended map the map's own accessor answers for cells inside. Other reads take the
  // lookup below, in which the cell type selects a run of 16 level entries.
  if (MapLayers::inside(x, y) && map.extended()) return map.cell_sprite(x, y, level);
  const unsigned t = mb_read(map, x, y) + 256u * ((mr_read(map, x, y) >> 12) & 3u);
  return db_read(map, 16 * t + static_cast<unsigned>(level));
}

std::uint8_t track_at(const MapLayers& map, int x, int y, int level) {
  // A track entry has 12 levels; a higher level would run into the next entry.
  if (level < 0 || level > 11) return transport::kNoSprite;
  const unsigned o = word_offset(x, y);
  std::uint8_t lo = 0;
  if (o < 0x8000)
    lo = low(map.mr[o / 2]);
  else if (o <= 0xBFFF)
    lo = map.mh[o - 0x8000];
  // For offsets past 0xBFFF both bytes are 0, so such a cell reads track entry 0.
  const std::uint8_t hi = frame_byte(map, o + 0x4001);
  const unsigned e = (hi * 256u + lo) & 0x3FFu;
  return map.dr[12 * e + static_cast<unsigned>(level)];
}

bool set_sprite(MapLayers& map, int x, int y, int level, std::uint8_t sprite) {
  // An off-map cell can be read but not written: the call returns false and changes nothing. The
  // level is tested here, while set_track hands it on untested.
  if (MapLayers::inside(x, y) && level >= 0 && level <= 15) return map.set_cell_sprite(x, y, level, sprite);
  VLK_LOG_DEBUG("city", "set_sprite: cell ({}, {}) level {} outside the map; refused like the original", x, y, level);
  return false;
}

bool set_track(MapLayers& map, int x, int y, int level, std::uint8_t sprite) {
  if (MapLayers::inside(x, y)) return map.set_track_sprite(x, y, level, sprite);
  VLK_LOG_DEBUG("city", "set_track: cell ({}, {}) outside the map; refused like the original", x, y);
  return false;
}

namespace detail {

bool first_report(Report kind) noexcept {
  const std::uint32_t bit = std::uint32_t{1} << static_cast<unsigned>(kind);
  // fetch_or sets the bit and returns the old bits in one step, so only one of several threads
  // gets true for a kind. The kind must stay below 32 to fit the word.
  return (g_reported.fetch_or(bit, std::memory_order_relaxed) & bit) == 0;
}

void reset_reports() noexcept { g_reported.store(0, std::memory_order_relaxed); }

std::optional<int> lin(int x, int y) noexcept {
  const long i = linear(x, y);
  // The test is on the index, not on x and y, so (128, 0) passes as 128.
  if (i < 0 || i >= static_cast<long>(MapLayers::kCells)) return std::nullopt;
  return static_cast<int>(i);
}

std::array<int, 4> corners(const MapLayers& map, int x, int y) noexcept {
  auto h = [&](int cx, int cy) {
    // The height is in the low six bits. A corner past the edge takes the value of the nearest
    // cell on the map.
    return map.mh[MapLayers::index(std::clamp(cx, 0, 127), std::clamp(cy, 0, 127))] & 0x3F;
  };
  // Odd rows sit half a cell to the right, so their upper and lower corners are found one column
  // further on. The order is upper, left, right, lower.
  const int xs = x + (y & 1);
  return {h(xs, y - 1), h(x, y), h(x + 1, y), h(xs, y + 1)};
}

int ground_level(const MapLayers& map, int x, int y) noexcept {
  const auto c = corners(map, x, y);
  // Four height units make a level: corners of 8, 9, 9 and 10 give 8 / 4 = 2.
  return *std::min_element(c.begin(), c.end()) / 4;
}

bool flat(const MapLayers& map, int x, int y) noexcept {
  const auto c = corners(map, x, y);
  return c[0] == c[1] && c[1] == c[2] && c[2] == c[3];
}

std::int16_t rr(City& city, const GameState& state, int lo, int hi) {
  const auto lo16 = static_cast<std::int16_t>(lo);
  const auto hi16 = static_cast<std::int16_t>(hi);
  // Without a generator each draw returns its lower bound, so callers keep running but follow a
  // fixed path.
  if (city.rng == nullptr) {
    if (first_report(Report::rr_unattached)) {
      VLK_LOG_ERROR("city", "random_range({}, {}) without an attached Rng (City::rng); returning lo, no draw", lo16,
                    hi16);
    }
    return lo16;
  }
  // The term comes from the game clock: hour 2 and sub tick 10 give 634. A repeat run has to match
  // the clock as well as the generator.
  const auto term = static_cast<std::uint16_t>((state.hour * 312u + state.sub_tick) & 0xFFFFu);
  return city.rng->random_range(lo16, hi16, term);
}

bool flag(const City& city, const GameState& state, unsigned ds) {
  // The two flags kept in GameState lie inside the news range, so they must be tested before it.
  // set_flag has to split them the same way, or a flag would be written in one place and read from
  // another.
  if (ds == kFlagBankClosed) return state.flag_bank_closed;
  if (ds == kFlagLoanSurcharge) return state.flag_loan_surcharge;
  if (ds >= kFlagFirst && ds <= kFlagLast) return city.state.news.flag[ds - kFlagFirst] != 0;
  VLK_LOG_ERROR("city", "news flag DS:{:#06x} outside 0x253D..0x2559", ds);
  return false;
}

void set_flag(City& city, GameState& state, unsigned ds, bool on) {
  if (ds == kFlagBankClosed) {
    state.flag_bank_closed = on;
  } else if (ds == kFlagLoanSurcharge) {
    state.flag_loan_surcharge = on;
  } else if (ds >= kFlagFirst && ds <= kFlagLast) {
    city.state.news.flag[ds - kFlagFirst] = on ? 1 : 0;
  } else {
    VLK_LOG_ERROR("city", "news flag DS:{:#06x} outside 0x253D..0x2559", ds);
  }
}

// Takes from or adds to the piles of one cell, at most 4 units, and returns the units moved, or in
// a dry run those that could be. A pile is a track sprite of 250 plus its units. Example: taking 3
// from piles 252 and 254 clears the first, turns the second into 253 and returns 3.
int material_cell(City& city, int x, int y, int level, int amount, bool take, int target, bool dry) {
  if (!MapLayers::inside(x, y) || amount <= 0) return 0;
  const int want = std::min(amount, 4);
  int rest = want;
  // A reserved cell refuses new material only; taking from it is allowed.
  if (!take && reserved(city, x, y)) return 0;
  MapLayers& map = city.net->map;
  // Up to level 2 the given level and the one above are searched. From level 3 on it is the cell's
  // own ground and level 2.
  const std::array<int, 2> levels =
      level <= 2 ? std::array<int, 2>{level, level + 1} : std::array<int, 2>{map.ground_level(x, y), 2};
  for (const int l : levels) {
    if (rest <= 0) break;
    const int s = map.cell_sprite(x, y, l);
    const int t = map.track_sprite(x, y, l);
    int moved = 0;
    int next = 0;
    if (take) {
      if ((s != 1 && s != 11) || t < kPileMin || t > kPileMax) continue;
      const int units = t - 250;
      if (units >= rest) {
        if (dry) return want;
        next = units == rest ? transport::kNoSprite : t - rest;
        moved = rest;
      } else {
        if (dry) {
          rest -= units;
          continue;
        }
        next = transport::kNoSprite;
        moved = units;
      }
    } else {
      const bool pile = t >= kPileMin && t <= kPileMax;
      if (s != target || (!pile && t != transport::kNoSprite)) continue;
      const int room = pile ? kPileMax - t : 4;
      if (room >= rest) {
        if (dry) return want;
        next = pile ? t + rest : 250 + rest;
        moved = rest;
      } else {
        if (dry) {
          rest -= room;
          continue;
        }
        if (room == 0) continue;
        next = kPileMax;
        moved = room;
      }
    }
    // Only a write that succeeded counts, so a refused one leaves its units to the next level or
    // cell.
    if (!map.set_track_sprite(x, y, l, static_cast<std::uint8_t>(next))) continue;
    rest -= moved;
  }
  return want - rest;
}

int material_ring(City& city, int x, int y, int level, int amount, bool take, int radius, int target) {
  // The sign selects the mode: -6 asks whether 6 units can be found and changes nothing, while 6
  // moves them. The result is what is still missing, so 0 means the amount was met.
  const bool dry = amount < 0;
  int remaining = std::abs(amount);
  if (remaining <= 0) return remaining;
  spiral(city.net->tables, x, y, radius, [&](transport::Cell at) {
    // A cell handles at most 4 units per call, so an amount of 6 needs at least two cells.
    remaining -= material_cell(city, at.x, at.y, level, std::min(remaining, 4), take, target, dry);
    return remaining <= 0;
  });
  return remaining;
}

}  // namespace detail
}  // namespace vlk::sim::city

/*
 * Reads and writes the city's data by DS offset, on top of the window storage in DsWindows. Word,
 * tower and piece lookups are built on u8, so an offset outside the loaded ranges is logged and
 * reads as 0 instead of failing. load_game_tables fills a view from the windows held in the game
 * tables.
 */
#include <vlk/sim/city/city_tables.hpp>

#include <vlk/core/log.hpp>
#include <vlk/core/building_geometry.hpp>

namespace vlk::sim::city {
namespace {

constexpr unsigned kFootprints = 14100;   // 24 bytes: extents along u (low nibble) and v (high nibble)
constexpr unsigned kPieceBase = 6830;     // word index of the first piece word (DS 13660)
constexpr unsigned kLastPieceByte = 14099;
constexpr unsigned kOutstanding = 0x1AC2;  // 36 words: shares outstanding per company
constexpr unsigned kCompanies = 36;
constexpr int kTowerFlagFirst = 0x98;
constexpr int kTowerFlagLast = 0x9F;
constexpr unsigned kTowerHeightBase = 510;  // byte at 510 + 9 k
constexpr unsigned kTowerHeightStride = 9;

}  // namespace

CityTables::CityTables() : DsWindows(kCityDsRanges) {}

std::uint8_t CityTables::u8(unsigned ds) const {
  if (const std::uint8_t* byte = find(ds)) return *byte;
  VLK_LOG_ERROR("city", "CityTables: DGROUP offset {:#06x} is outside the loaded city ranges, reading 0", ds);
  return 0;
}

std::uint16_t CityTables::u16(unsigned ds) const {
  // Words are stored low byte first. Each half is looked up separately, so a word that straddles
  // the end of a range keeps its loaded half and reads 0 for the other.
  return static_cast<std::uint16_t>(u8(ds) | (u8(ds + 1) << 8));
}

void CityTables::set_u8(unsigned ds, std::uint8_t v) {
  // The city view counts a written byte as loaded.
  if (!store(ds, v, true))
    VLK_LOG_ERROR("city", "CityTables: cannot write DGROUP offset {:#06x} (outside the city ranges)", ds);
}

void CityTables::set_u16(unsigned ds, std::uint16_t v) {
  set_u8(ds, static_cast<std::uint8_t>(v & 0xFF));
  set_u8(ds + 1, static_cast<std::uint8_t>(v >> 8));
}

std::uint8_t CityTables::tower_flag(int id) const {
  if (id < kTowerFlagFirst || id > kTowerFlagLast) return 0;
  return u8(kTowerHeightBase + kTowerHeightStride * static_cast<unsigned>(id - kTowerFlagFirst));
}

std::vector<std::uint8_t> CityTables::bytes(unsigned begin, unsigned end) const {
  std::vector<std::uint8_t> out;
  if (begin >= end) return out;
  // A range held in one piece is copied directly; otherwise the loop below goes byte by byte, and
  // each missing byte is logged and becomes 0.
  if (const auto bytes = run(begin, end); !bytes.empty()) return {bytes.begin(), bytes.end()};
  out.reserve(end - begin);
  for (unsigned ds = begin; ds < end; ++ds) out.push_back(u8(ds));
  return out;
}

std::uint16_t CityTables::outstanding(unsigned company) const {
  if (company >= kCompanies) return 0;
  return u16(kOutstanding + 2 * company);
}

std::uint16_t CityTables::building_piece(unsigned k, int x, int y, int level) const {
  if (k > 23) return 0;
  int start = 0;
  // Piece words are packed by building, so the areas of the k earlier footprints give the start of
  // this one.
  for (unsigned j = 0; j < k; ++j) {
    const auto e = core::pieces::footprint_extent(u8(kFootprints + j));
    start += e.u * e.v;
  }
  const auto own = core::pieces::footprint_extent(u8(kFootprints + k));
  const int w = own.u;
  const int h = own.v;
  if (w == 0 || h == 0) return 0;
  // Undoes the level's shift of two rows, then turns the cell into footprint axes. For (10, 20) at
  // level 2, c is 16 and e is 18; a 4 by 4 footprint gives col 2 and row 2. Adding 1000 * w and
  // 1000 * h keeps the remainders from going negative, as c - e is -2 here.
  const int c = y - 2 * level;
  const int e = c + x - c / 2;
  const int col = (1000 * w + e) % w;
  const int row = (1000 * h + c - e) % h;
  const int at = 2 * (static_cast<int>(kPieceBase) + start + row * w + col);
  if (col >= 0 && row >= 0 && at + 1 <= static_cast<int>(kLastPieceByte)) return u16(static_cast<unsigned>(at));
  VLK_LOG_WARN("city", "building_piece: id {:#04x} at ({}, {}) L{}: piece word {:#06x} outside the table", 0xA8 + k, x, y,
               level, at);
  return 0;
}

void load_game_tables(CityTables& view, const world::GameTables& tables) { load_windows(view, tables.city_windows); }

}  // namespace vlk::sim::city

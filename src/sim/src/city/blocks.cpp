/*
 * Keeps the city's derived map data up to date in small portions: tower storeys, building stages,
 * factory output, block sums, land classes and the statistics drawn from them. Each sweep keeps
 * its position in the city state and resumes there on the next call, so a change on the map shows
 * up only when its sweep comes round. The block sums are packed as nibbles into the transport
 * network's city inputs, and the hourly sweep totals them once per round, before it starts again
 * at block 0. Loading instead rebuilds all blocks and statistics at once.
 */
#include <vlk/sim/city/blocks.hpp>

#include <algorithm>
#include <array>
#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/sim/city/map_access.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/transport/route.hpp>

namespace vlk::sim::city {
namespace {

using transport::MapLayers;

constexpr unsigned kScanCells = 16384;
constexpr unsigned kStoreyScanStep = 50;
constexpr int kTowerFirst = 150;
constexpr int kTowerLast = 167;
constexpr int kStageSprite = 184;
// One step of the stage counter in bits 14..15 of a map word.
constexpr std::uint16_t kStageStep = 0x4000;
constexpr int kFactoryA = 56;
constexpr int kFactoryB = 59;
constexpr int kFactoryGround = 11;
constexpr std::uint8_t kPassage = 48;
constexpr std::uint8_t kTrackPieceSprite = 142;
constexpr unsigned kLandClassMask = 0x0C00u;

std::vector<std::uint8_t> city_weights(const City& city) {
  return city.tables.bytes(kBlockWeights, kBlockWeights + 256);
}

// The six nibbles of block b as the inputs hold them: a low, a high, b low, b high, c low, c high.
std::array<unsigned, 6> block_nibbles(const transport::CityInputs& in, std::size_t b) noexcept {
  const auto lo = [](std::uint8_t v) { return static_cast<unsigned>(v & 15u); };
  const auto hi = [](std::uint8_t v) { return static_cast<unsigned>(v >> 4u); };
  return {lo(in.a[b]), hi(in.a[b]), lo(in.b[b]), hi(in.b[b]), lo(in.c[b]), hi(in.c[b])};
}

// Each sum must lie in 0..15, as block_sums ensures, or it would spill into its neighbour's
// nibble. A high sum of 3 and a low sum of 12 pack to 3 * 16 + 12 = 60.
void store_block(transport::CityInputs& in, std::size_t b, const std::array<unsigned, 6>& s) noexcept {
  in.a[b] = static_cast<std::uint8_t>(s[1] * 16 + s[0]);
  in.b[b] = static_cast<std::uint8_t>(s[3] * 16 + s[2]);
  in.c[b] = static_cast<std::uint8_t>(s[5] * 16 + s[4]);
}

// One class per 300 points, with 4 as the highest: 299 gives 0, 899 gives 2, and everything from
// 1200 up gives 4.
std::uint16_t size_class_of(unsigned total5) noexcept {
  return static_cast<std::uint16_t>(total5 > 1499 ? 4u : total5 / 300);
}

// The first total counts fully and the next three at half weight, then the whole is halved: 400,
// 100, 60 and 40 give (400 + 200 / 2) / 2 = 250. With 256 blocks of at most 15 the result stays
// within 16 bits.
std::uint16_t population_of(const std::array<unsigned, 6>& t) noexcept {
  return static_cast<std::uint16_t>((t[0] + (t[1] + t[2] + t[3]) / 2) / 2);
}

// All 256 blocks stored into the inputs; the six totals summed from 0.
std::array<unsigned, 6> rebuild_blocks(const MapLayers& map, std::span<const std::uint8_t> weights,
                                       transport::CityInputs& in) {
  std::array<unsigned, 6> totals{};
  for (unsigned b = 0; b < 256; ++b) {
    const auto s = block_sums(map, weights, b);
    store_block(in, b, s);
    for (std::size_t k = 0; k < 6; ++k) totals[k] += s[k];
  }
  return totals;
}

// The table bytes are signed, so 255 reads as -1 and matches none of the kinds tested here.
int track_kind_of(const transport::Tables& tables, std::uint8_t sprite) {
  return static_cast<std::int8_t>(tables.u8(kTrackKindsDs + sprite));
}

unsigned capped_share(unsigned numerator, unsigned denominator) noexcept {
  return std::min(numerator / denominator, 100u);
}

}  // namespace

// Scatters the steps 0..16383 over the 128 x 128 map and meets each cell exactly once, because x
// and y before the XOR still determine i. Step 0 is (20, 40), step 1 is (21, 41) and step 128 is
// (107, 86).
transport::Cell scan_cell(unsigned i) noexcept {
  const unsigned x = ((i - (i >> 7)) & 127u) ^ 20u;
  const unsigned y = ((i - 2 * ((i >> 7) & 63u)) & 127u) ^ 40u;
  return {static_cast<int>(x), static_cast<int>(y)};
}

// ---- towers, stages, factories ----

void tower_storeys_hourly(City& city) {
  CityState& st = city.state;
  MapLayers& map = city.net->map;
  const RuleParams& params = city.net->rules.params;
  // A full sweep takes 328 calls. The last one starts at 16350 and covers only 34 cells, which is
  // why the end is capped; the next call returns to 0.
  const unsigned s = st.scan_index < kScanCells - kStoreyScanStep ? st.scan_index + kStoreyScanStep : 0u;
  st.scan_index = static_cast<std::uint16_t>(s);
  const unsigned end = std::min(s + kStoreyScanStep - 1, kScanCells - 1);
  for (unsigned i = s; i <= end; ++i) {
    const auto [x, y] = scan_cell(i);
    const int g = map.ground_level(x, y);
    const int sprite = map.cell_sprite(x, y, g);
    if (sprite < kTowerFirst || sprite > kTowerLast) continue;
    const std::uint8_t m = map.ma[MapLayers::index(x, y)];
    // The low three bits hold the storeys built and bits 4..6 the storeys planned. A byte of 0x52
    // means 2 of 5.
    const int cur = m & 7;
    const int tgt = (m >> 4) & 7;
    if (cur >= tgt) continue;
    const int units = params.tower_storey_units;
    const int radius = params.tower_storey_radius;
    // The call with the negated units has to answer 0 before the units are passed as they are and
    // the storey is added; otherwise the tower waits for the next sweep.
    if (detail::material_ring(city, x, y, g, -units, true, radius, transport::kNoSprite) != 0) continue;
    detail::material_ring(city, x, y, g, units, true, radius, transport::kNoSprite);
    // Bits 3 and 7 are carried over by the mask 0x88. The new count is at most the target, so it
    // stays within its three bits: 0x52 becomes 0x53.
    map.ma[MapLayers::index(x, y)] = static_cast<std::uint8_t>((cur + 1) + (m & 0x88) + tgt * 16);
    ++st.counters.storeys;
    VLK_LOG_DEBUG("city", "tower storey: ({}, {}) {} of {}", x, y, cur + 1, tgt);
  }
}

void stage_odd_hour(City& city) {
  CityState& st = city.state;
  // One cell per call; after cell 16383 the sweep returns to 0.
  const unsigned i = st.stage_index > kScanCells - 2 ? 0u : st.stage_index + 1u;
  st.stage_index = static_cast<std::uint16_t>(i);
  MapLayers& map = city.net->map;
  const auto [x, y] = scan_cell(i);
  if (map.cell_sprite(x, y, map.ground_level(x, y)) != kStageSprite) return;
  std::uint16_t& word = map.mr[MapLayers::index(x, y)];
  if (word >= 0xC000) return;  // bits 14..15 count the stage; 3 is the last
  // Adds to the top two bits only, so the land class and the other low bits survive: 0x4C05
  // becomes 0x8C05. Without the test above, stage 3 would overflow 16 bits and fall back to 0.
  word = static_cast<std::uint16_t>(word + kStageStep);
  ++st.counters.stage_ups;
}

// Each call serves every sixteenth factory, starting at the phase, so a factory gets its turn once
// in 16 calls: phase 3 serves entries 3, 19, 35 and so on, at most 32 of them. The phase stands
// still while there are no factories.
void factory_production(City& city, GameState& state) {
  CityState& st = city.state;
  Subsidiaries& subs = st.subs;
  if (subs.count[0] == 0) return;
  st.factory_phase = static_cast<std::uint16_t>(st.factory_phase + 1u > 15u ? 0u : st.factory_phase + 1u);
  const CurrencyRules& money = currency_rules(city.net->rules.params.currency);
  const transport::Tables& tables = city.net->tables;
  const MapLayers& map = city.net->map;
  const unsigned p = st.factory_phase;
  const unsigned factories = std::min<unsigned>(subs.count[0], Subsidiaries::kEntries);
  for (unsigned j = p; j < p + 512 && j < factories; j += 16) {
    const int x = subs.x[j];
    const int y = subs.y[j];
    const int g = map.ground_level(x, y);
    const int f = sprite_at(map, x, y, g);
    // An entry whose cell shows neither factory sprite earns nothing and pays no fee.
    if (f != kFactoryA && f != kFactoryB) continue;
    // Output starts on the cell two steps from the factory in direction 3, with 4 units to place.
    transport::Cell at = transport::neighbour(tables, x, y, 3);
    at = transport::neighbour(tables, at.x, at.y, 3);
    int placed = detail::material_cell(city, at.x, at.y, g, 4, false, kFactoryGround, false);
    int missing = 4 - placed;
    if (f == kFactoryA) {
      if (missing > 0) {
        const transport::Cell next = transport::neighbour(tables, at.x, at.y, 5);
        placed += detail::material_cell(city, next.x, next.y, g, missing, false, kFactoryGround, false);
      }
      economy::book_expense(state, Category::subsidiaries, money.factory_first_fee);
    } else {
      // The walk goes on from cell to cell and carries over what is still missing, ending early
      // once all 4 units are placed. The fee is due even when none found room.
      for (const int d : {5, 5, 7, 7}) {
        if (missing <= 0) break;
        at = transport::neighbour(tables, at.x, at.y, d);
        const int put = detail::material_cell(city, at.x, at.y, g, missing, false, kFactoryGround, false);
        placed += put;
        missing -= put;
      }
      economy::book_expense(state, Category::subsidiaries, money.factory_fee);
    }
    if (placed > 0) {
      // With a divisor of 1, 3 placed units book 300 and raise the factory's counter by 3.
      economy::book_income(state, Category::subsidiaries, placed * 100 / money.divisor);
      subs.counter[j] = static_cast<std::uint16_t>(subs.counter[j] + placed / money.divisor);
      st.counters.factory_units += static_cast<std::uint64_t>(placed);
    }
    VLK_LOG_TRACE("city", "factory {} at ({}, {}) sprite {:#04x}: placed {}", j, x, y, f, placed);
  }
}

// ---- blocks and land classes ----

std::array<unsigned, 6> block_sums(const MapLayers& map, std::span<const std::uint8_t> weights, unsigned block) {
  std::array<unsigned, 6> s{};
  if (block > 255 || weights.size() < 256) return s;
  const int bx = static_cast<int>(block % 16);
  const int by = static_cast<int>(block / 16);
  // The window is 12 cells wide and 16 high, larger than the 8 x 8 block, so neighbouring blocks
  // share cells. At the map edge it is cut off: block 0 reads x 0..9 and y 0..11.
  for (int y = std::max(8 * by - 4, 0); y <= std::min(8 * by + 11, 127); ++y) {
    for (int x = std::max(8 * bx - 2, 0); x <= std::min(8 * bx + 9, 127); ++x) {
      const int g = map.ground_level(x, y);
      // A passage in the track layer takes the place of whatever the cell layer shows.
      const std::uint8_t v = map.track_sprite(x, y, g) == kPassage ? kPassage : map.cell_sprite(x, y, g);
      if (v == transport::kNoSprite) continue;
      // One byte holds both the sum it belongs to and the points: each band of 20 selects a sum
      // and the rest is added. A weight of 47 adds 7 to s[2]; from 80 up everything goes to s[4].
      const unsigned w = weights[v];
      if (w >= 80)
        s[4] += w - 80;
      else if (w >= 60)
        s[3] += w - 60;
      else if (w >= 40)
        s[2] += w - 40;
      else if (w >= 20)
        s[1] += w - 20;
      else
        s[0] += w;
    }
  }
  // Brings the sums into nibble range: 50 becomes 8, and 96, which would give 16, is held at 15.
  for (std::size_t k = 0; k < 5; ++k) s[k] = s[k] >= 96 ? 15u : s[k] / 6;
  const unsigned four = s[0] + s[1] + s[2] + s[3];
  // Uses the four sums after scaling, so this has to follow the loop above. Their total is halved
  // and also held at 15.
  s[5] = four < 32 ? four / 2 : 15u;
  return s;
}

void block_update(City& city, int block) {
  if (block < 0 || block > 255) return;
  const auto weights = city_weights(city);
  store_block(city.net->city, static_cast<std::size_t>(block),
              block_sums(city.net->map, weights, static_cast<unsigned>(block)));
}

namespace {

// The two sprite tables the land class reads, taken once for a whole block rather than looked up
// for every level of every neighbour.
struct LandclassTables {
  std::array<std::uint8_t, 256> kinds{};
  std::array<int, 256> track_kinds{};
};

LandclassTables landclass_tables(const City& city) {
  LandclassTables t;
  // Each table lies in one window of the program file's data; byte by byte where it does not.
  const auto kinds = city.tables.run(kSpriteKinds, kSpriteKinds + 256);
  const auto track_kinds = city.net->tables.run(kTrackKindsDs, kTrackKindsDs + 256);
  for (unsigned s = 0; s < 256; ++s) {
    t.kinds[s] = kinds.empty() ? city.tables.u8(kSpriteKinds + s) : kinds[s];
    t.track_kinds[s] = track_kinds.empty() ? track_kind_of(city.net->tables, static_cast<std::uint8_t>(s))
                                           : static_cast<std::int8_t>(track_kinds[s]);
  }
  return t;
}

// The points that level l of a cell adds to the land class sums of the cells around it.
int landclass_points(const MapLayers& map, const LandclassTables& t, int cx, int cy, int l) {
  // Cell sprite and track sprite score independently, so one level yields at most 5 + 4 = 9
  // points.
  int sum = 0;
  const std::uint8_t sp = sprite_at(map, cx, cy, l);
  const std::uint8_t kind = t.kinds[sp];
  if (kind == 240)
    sum += 5;
  else if (kind == 241)
    sum += 4;
  else if (kind == 253 || (sp >= 48 && sp <= 50))
    sum += 3;
  const std::uint8_t tr = track_at(map, cx, cy, l);
  // The track piece sprite is tested before its kind, so it scores 4 whatever the table says.
  if (tr == kTrackPieceSprite)
    sum += 4;
  else if (t.track_kinds[tr] == 6)
    sum += 2;
  else if (tr == kPassage)
    sum += 3;
  return sum;
}

// Adds up the 3 x 5 cells around (x, y). The levels run to the ground level of the centre cell,
// not to that of each neighbour, and cells off the map add nothing.
int landclass_sum(const City& city, const LandclassTables& t, int x, int y) {
  const MapLayers& map = city.net->map;
  const int top = detail::ground_level(map, x, y);
  int sum = 0;
  for (int cy = y - 2; cy <= y + 2; ++cy) {
    for (int cx = x - 1; cx <= x + 1; ++cx) {
      if (!MapLayers::inside(cx, cy)) continue;
      for (int l = 0; l <= top; ++l) sum += landclass_points(map, t, cx, cy, l);
    }
  }
  return sum;
}

// The land class sums of one 8 x 8 block. Each cell's sum adds up the points of the 15 cells
// around it from level 0 up to its own ground level, so the block's 10 x 12 neighbourhood is read
// once into running totals over the levels and every sum adds 15 of those totals: the same sums
// as `landclass_sum` cell by cell, for an eighth of the map reads.
class BlockLandclass {
 public:
  static constexpr int kCols = 8 + 2;   // one column either side
  static constexpr int kRows = 8 + 4;   // two rows above and below
  static constexpr int kLevels = 16;    // ground levels are 0..15

  // (x0, y0) must be the top left cell of a block on the map, because the ground levels are read
  // without a bounds check here. All that the sums need is copied, so later changes to the map do
  // not affect them.
  BlockLandclass(const City& city, const LandclassTables& t, int x0, int y0) : x0_(x0), y0_(y0) {
    const MapLayers& map = city.net->map;
    int top_max = 0;
    for (int y = y0; y < y0 + 8; ++y)
      for (int x = x0; x < x0 + 8; ++x) {
        const int top = detail::ground_level(map, x, y);
        top_[static_cast<std::size_t>((y - y0) * 8 + (x - x0))] = top;
        // The neighbourhood need not be read above the block's highest ground level, since no sum
        // asks for more.
        top_max = std::max(top_max, top);
      }
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCols; ++c) {
        const int cx = x0 - 1 + c;
        const int cy = y0 - 2 + r;
        auto& running = totals_[static_cast<std::size_t>(r * kCols + c)];
        if (!MapLayers::inside(cx, cy)) continue;  // adds nothing, as in the cell-by-cell sum
        int total = 0;
        for (int l = 0; l <= top_max; ++l) {
          total += landclass_points(map, t, cx, cy, l);
          // Holds the points of levels 0..l together. Points of 5, 0 and 3 are stored as 5, 5 and
          // 8, and a centre cell with ground level 1 then takes 5.
          running[static_cast<std::size_t>(l)] = total;
        }
      }
    }
  }

  // The sum of cell (x, y) of the block.
  int sum(int x, int y) const noexcept {
    // (x, y) must lie inside the block. The totals begin two rows above and one column left of it,
    // so row y - y0_ is already map row y - 2.
    const int top = top_[static_cast<std::size_t>((y - y0_) * 8 + (x - x0_))];
    int s = 0;
    for (int r = y - y0_; r <= y - y0_ + 4; ++r)
      for (int c = x - x0_; c <= x - x0_ + 2; ++c)
        s += totals_[static_cast<std::size_t>(r * kCols + c)][static_cast<std::size_t>(top)];
    return s;
  }

 private:
  int x0_;
  int y0_;
  std::array<int, 64> top_{};
  // The zeros matter: cells off the map are never filled in and must add nothing.
  std::array<std::array<int, kLevels>, kRows * kCols> totals_{};
};

}  // namespace

// Builds both sprite tables on each call, so this suits single cells; landclass_update uses
// BlockLandclass for whole blocks.
int landclass_sum(const City& city, int x, int y) { return landclass_sum(city, landclass_tables(city), x, y); }

void landclass_update(City& city, int block) {
  if (block < 0 || block > 255) return;
  // Blocks are numbered row by row, 16 to a row: block 18 starts at (16, 8).
  const int x0 = (block % 16) * 8;
  const int y0 = (block / 16) * 8;
  MapLayers& map = city.net->map;
  // The sums read no land class bits, so they may all be taken before the first is written.
  const BlockLandclass sums(city, landclass_tables(city), x0, y0);
  for (int y = y0; y < y0 + 8; ++y) {
    for (int x = x0; x < x0 + 8; ++x) {
      const int sum = sums.sum(x, y);
      // One class per 16 points, at most 3: a sum of 40 gives 2. The cap keeps the value within
      // its two bits.
      const unsigned cls = sum >= 64 ? 3u : static_cast<unsigned>(sum / 16);
      std::uint16_t& word = map.mr[MapLayers::index(x, y)];
      word = static_cast<std::uint16_t>((word & ~kLandClassMask) | (cls << 10u));
    }
  }
}

// Counts by the entries of dr instead of walking the map: the pieces found in an entry are
// multiplied by its count in dc. An entry counted 3 times with 2 track pieces adds 6 to the
// length.
void track_stats(City& city, GameState& state) {
  const MapLayers& map = city.net->map;
  const transport::Tables& tables = city.net->tables;
  std::uint16_t tunnels = 0;
  std::uint16_t bridges = 0;
  std::uint16_t length = 0;
  for (std::size_t e = 0; e < MapLayers::kDrEntries; ++e) {
    const unsigned n = map.dc[MapLayers::kDbRows + e];
    if (n == 0) continue;
    const std::size_t base = e * MapLayers::kDrLevels;
    const std::uint8_t byte2 = map.dr[base + 2];
    unsigned tunnel_pieces = 0;
    unsigned track_pieces = 0;
    unsigned bridge_pieces = 0;
    for (std::size_t l = 0; l < MapLayers::kDrLevels; ++l) {
      const int k = track_kind_of(tables, map.dr[base + l]);
      if (k == 5 || k == 7) {
        ++tunnel_pieces;
      } else if (k == 1 || k == 2 || k == 4 || (k >= 9 && k <= 13)) {
        ++track_pieces;
        // A track piece from level 4 up counts as a bridge if level 2 of the same entry holds 255
        // or 61. It still counts towards the length, while tunnel pieces do not.
        if (l >= 4 && (byte2 == 255 || byte2 == 61)) ++bridge_pieces;
      }
    }
    tunnels = static_cast<std::uint16_t>(tunnels + n * tunnel_pieces);
    bridges = static_cast<std::uint16_t>(bridges + n * bridge_pieces);
    length = static_cast<std::uint16_t>(length + n * track_pieces);
  }
  city.state.stats.tunnels = tunnels;
  city.state.stats.bridges = bridges;
  state.track_length = length;
}

// Refreshes one block per call, so a round takes 256 calls. The call that closes a round first
// draws the statistics from the stored nibbles, then refreshes block 0.
void city_block_update_hourly(City& city, GameState& state) {
  CityState& st = city.state;
  const int b = st.block_index + 1;
  if (b <= 255) {
    st.block_index = static_cast<std::int16_t>(b);
    block_update(city, b);
    landclass_update(city, b);
    return;
  }
  track_stats(city, state);
  // Starting from 1 can tip a total over a limit: 299 points become 300 and give size class 1
  // instead of 0.
  const unsigned start = city.net->rules.fix.stats_start_at_zero ? 0u : 1u;
  std::array<unsigned, 6> totals{start, start, start, start, start, start};
  for (std::size_t blk = 0; blk < 256; ++blk) {
    const auto n = block_nibbles(city.net->city, blk);
    for (std::size_t k = 0; k < 6; ++k) totals[k] += n[k];
  }
  city.net->city.size_class = size_class_of(totals[5]);
  st.stats.population = population_of(totals);
  state.population_history[0] = st.stats.population;
  VLK_LOG_DEBUG("city", "city statistics: size {} population {} track length {}", city.net->city.size_class,
                st.stats.population, state.track_length);
  st.block_index = 0;
  block_update(city, 0);
  landclass_update(city, 0);
}

// Fills in at once what the hourly sweep would need a whole round for, but sums from 0 and leaves
// the land class bits in the map as they are.
void rebuild_on_load(City& city, GameState& state) {
  VLK_LOG_SCOPE("city_blocks_rebuild");
  CityState& st = city.state;
  transport::Network& net = *city.net;
  const auto weights = city_weights(city);
  const auto totals = rebuild_blocks(net.map, weights, net.city);
  net.city.size_class = size_class_of(totals[5]);
  st.stats.population = population_of(totals);
  state.population_history[0] = st.stats.population;

  std::uint16_t type = 4;
  unsigned best = 0;
  for (std::uint16_t k = 0; k < 5; ++k) {
    // The strict comparison gives a tie to the lower index: totals of 40, 70 and 70 yield type 1.
    // If all five are 0, type 4 remains.
    if (totals[k] > best) {
      best = totals[k];
      type = k;
    }
  }
  st.stats.type = type;
  // The shares are cut to whole numbers and held at 100: a total of 1000 gives 6000 / 128 = 46,
  // and one from 2134 up gives 100.
  st.stats.distribution = {static_cast<std::uint16_t>(capped_share(6 * totals[4], 128)),
                           static_cast<std::uint16_t>(capped_share(6 * totals[3], 64)),
                           static_cast<std::uint16_t>(capped_share(3 * (totals[1] + totals[2]), 128)),
                           static_cast<std::uint16_t>(capped_share(6 * totals[0], 128))};

  auto active = [](const transport::StopTable& t) {
    std::uint16_t n = 0;
    for (std::size_t i = 0; i < t.count(); ++i)
      if (t.active(i)) ++n;
    return n;
  };
  st.stats.stations = active(net.stations);
  st.stats.bus_stops = active(net.bus_stops);
  std::uint16_t trains = 0;
  std::uint16_t buses = 0;
  std::uint16_t flagged = 0;
  for (std::size_t slot = 0; slot < 50; ++slot) {
    const transport::Vehicle& v = net.vehicles[slot];
    if (v.model == 0) continue;
    // Slots 0..29 hold trains and 30..49 buses; later slots are not counted here.
    if (slot < 30) {
      ++trains;
    } else {
      ++buses;
      if (v.flags & 1u) ++flagged;
    }
  }
  st.stats.train_slots = trains;
  st.stats.bus_slots = buses;
  st.stats.bus_slots_flag = flagged;
  track_stats(city, state);
  VLK_LOG_DEBUG("city", "rebuild: size {} population {} type {} stations {} bus stops {} track length {}",
                net.city.size_class, st.stats.population, st.stats.type, st.stats.stations, st.stats.bus_stops,
                state.track_length);
}

}  // namespace vlk::sim::city

namespace vlk::sim::transport {

// Gives the same block sums and size class as rebuild_on_load from a map and the tables alone. It
// needs no City and returns the result without changing any state.
CityInputs rebuild_city_blocks(const MapLayers& map, const Tables& tables) {
  std::array<std::uint8_t, 256> weights{};
  for (unsigned s = 0; s < 256; ++s) weights[s] = tables.u8(city::kBlockWeights + s);
  CityInputs in;
  const auto totals = city::rebuild_blocks(map, weights, in);
  in.size_class = city::size_class_of(totals[5]);
  return in;
}

}  // namespace vlk::sim::transport

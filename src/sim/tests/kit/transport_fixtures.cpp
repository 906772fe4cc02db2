/*
 * Makes the synthetic program content, map files and record tables for transport tests, with
 * ready-made track layouts and a loop that drives the vehicles. transport_exe_content() writes the
 * routing, station and price tables, and transport_tables() turns them into the form a network
 * uses. Layouts such as Line, Loop and busy_network() compute cells with step() and run(), paint
 * them into map files through a TrackPainter and fill Records; make_network() then loads both and
 * throws if either is refused. run_vehicles() advances the clock and steps one vehicle slot per
 * tick.
 */
#include <vlk/sim/transport_fixtures.hpp>

#include <algorithm>
#include <random>
#include <stdexcept>

#include <vlk/sim/clock.hpp>
#include <vlk/sim/transport/movement.hpp>
#include <vlk/sim/transport/slope_tool.hpp>
#include <vlk/sim/world.hpp>

namespace vlk::sim::fixtures {
namespace {

namespace wf = world::fixtures;

// Direction offsets of the staggered map, anticlockwise on the screen from up (1 up-left, 3
// down-left, 5 down-right, 7 up-right): x steps depend on the row's parity.
constexpr std::array<int, 8> kDxEven{0, -1, -1, -1, 0, 0, 1, 0};
// Two steps in a diagonal direction add up to one whole column: direction 3 leads from (20, 10) to
// (19, 11) and on to (19, 12). Direction d + 4 undoes d, so direction 7 leads from (19, 11) back
// to (20, 10).
constexpr std::array<int, 8> kDxOdd{0, 0, -1, 0, 0, 1, 1, 1};
constexpr std::array<int, 8> kDy{-2, -1, 0, 1, 2, 1, 0, -1};

constexpr std::int8_t kNo = -1;
using Row = std::array<std::int8_t, 8>;

// A route row with `to` for each entry direction listed, no way elsewhere.
Row row(std::initializer_list<std::pair<int, int>> ways) {
  Row r;
  // Directions that aren't listed keep -1, which put_row() stores as 255. If one is listed twice
  // the last value stays, and d has to lie in 0 to 7 since the index isn't checked.
  r.fill(kNo);
  for (const auto& [d, to] : ways) r[static_cast<std::size_t>(d)] = static_cast<std::int8_t>(to);
  return r;
}

// A row takes eight bytes, one for each entry direction: direction 3 of row 2 lies at base + 19.
void put_row(wf::ExeContent& c, unsigned base, int index, const Row& r) {
  for (std::size_t d = 0; d < 8; ++d)
    c.set_u8(base + 8u * static_cast<unsigned>(index) + static_cast<unsigned>(d), static_cast<std::uint8_t>(r[d]));
}

}  // namespace

// Starts from the default content and overwrites the transport parts. Several tables get a neutral
// fill first and their exceptions afterwards, so the fill loops have to stay ahead of the entries
// that follow them.
wf::ExeContent transport_exe_content() {
  using namespace transport;
  wf::ExeContent c = wf::default_exe_content();

  for (unsigned d = 0; d < 8; ++d) {
    // Even rows use the words at kNeighbourDx, odd rows those 18 bytes later, and the y steps are
    // shared. Eight words take 16 bytes, so the word between the two x tables keeps its default.
    // Negative steps are stored in two's complement, -1 as 0xFFFF.
    c.set_u16(kNeighbourDx + 2 * d, static_cast<std::uint16_t>(kDxEven[d]));
    c.set_u16(kNeighbourDx + 18 + 2 * d, static_cast<std::uint16_t>(kDxOdd[d]));
    c.set_u16(kNeighbourDy + 2 * d, static_cast<std::uint16_t>(kDy[d]));
  }

  for (unsigned t = 0; t < 256; ++t) c.set_u8(kTrackKinds + t, 0);
  const std::array<std::pair<std::uint8_t, std::int8_t>, 23> kinds{{
      {sprite::kCurve45, 1},
      {sprite::kRoadCross, 6},
      {sprite::kRailSouthEast, 1},
      {sprite::kCurve35, 1},
      {sprite::kCurve57, 1},
      {sprite::kCurve71, 1},
      {sprite::kCurve13, 1},
      {sprite::kRail, 1},
      {sprite::kRailPlain, 1},
      {sprite::kRoadPlain, 6},
      {sprite::kMonorail, 2},
      {sprite::kRailEnd, 1},
      {sprite::kRailSouth, 1},
      {sprite::kRailSwitch, 1},
      {sprite::kStation, 10},
      {sprite::kRoad, 6},
      {sprite::kRoadEnd, 6},
      {sprite::kRoadJunction, 6},
      {sprite::kRoadSouthEast, 6},
      {sprite::kRailSlope, 4},
      {sprite::kCrossingOpen, 12},
      {sprite::kCrossingClosed, 13},
      {sprite::kNone, -1},
  }};
  // Negative kinds wrap into the byte: -1 is stored as 255 and -2 as 254.
  for (const auto& [t, k] : kinds) c.set_u8(kTrackKinds + t, static_cast<std::uint8_t>(k));
  const std::array<std::pair<std::uint8_t, std::int8_t>, 14> construction_kinds{{
      {sprite::kRailStraight15, 1},
      {sprite::kRoadStraight15, 6},
      {sprite::kRailSwitch347, 1},
      {sprite::kRailSwitch137, 1},
      {sprite::kRailStraight, 1},
      {sprite::kRoadStraight, 6},
      {sprite::kRoadJunctionPiece, 6},
      {sprite::kBridgeRail, 1},
      {sprite::kProjectRail, 3},
      {sprite::kProjectLine1, 1},
      {sprite::kProjectLine7, 1},
      {sprite::kPillar, -2},
      {sprite::kSupportStop, -2},
      {sprite::kGuideway, 2},
  }};
  for (const auto& [t, k] : construction_kinds) c.set_u8(kTrackKinds + t, static_cast<std::uint8_t>(k));
  // The supports the rail, road, rail bridge and monorail tools write under raised track are
  // supports too: a removal erases them and the map view draws them.
  for (unsigned t = 0x3C; t <= 0x3F; ++t) c.set_u8(kTrackKinds + t, static_cast<std::uint8_t>(-2));
  put_row(c, kRouteRail, sprite::kRailStraight, row({{3, 3}, {7, 7}}));
  put_row(c, kRouteRoad, sprite::kRoadStraight, row({{3, 3}, {7, 7}}));
  put_row(c, kRouteRail, sprite::kRailStraight15, row({{1, 1}, {5, 5}}));
  put_row(c, kRouteRoad, sprite::kRoadStraight15, row({{1, 1}, {5, 5}}));
  put_row(c, kRouteRail, sprite::kRailSwitch137, row({{3, 3}, {7, 7}, {5, 35}}));
  // Direction sets: three open sides a row, ascending, an empty entry (-1) first; rows not listed
  // match no list of sides.
  for (unsigned r = 0; r < 39; ++r)
    for (unsigned i = 0; i < 3; ++i) c.set_u8(kDirectionSets + 3 * r + i, 9);
  const std::array<std::pair<unsigned, std::array<std::int8_t, 3>>, 7> sets{{
      {1, {-1, 3, 7}},
      {3, {-1, 1, 5}},
      {16, {3, 4, 7}},
      {17, {1, 3, 7}},
      {32, {-1, 3, 7}},
      {33, {-1, 1, 5}},
      {34, {3, 5, 7}},
  }};
  for (const auto& [r, sides] : sets)
    for (unsigned i = 0; i < 3; ++i) c.set_u8(kDirectionSets + 3 * r + i, static_cast<std::uint8_t>(sides[i]));
  for (unsigned t = 0; t < 256; ++t) c.set_u8(kOccupancyTable + t, 0);
  c.set_u8(kOccupancyTable + cell::kGrass, 128);
  c.set_u8(kOccupancyTable + cell::kFloor, 130);
  // Four groups of eight bytes are indexed by direction: rail from 0, rail bridge from 8, road
  // from 16, and a last group that stays 0xFF. Road in direction 5 is therefore byte 21. The
  // bridge group has a piece for directions 3 and 7 but none for 1 and 5.
  for (unsigned i = 0; i < 32; ++i) c.set_u8(kStraightPieces + i, 0xFF);
  for (unsigned d : {3u, 7u}) {
    c.set_u8(kStraightPieces + d, sprite::kRailStraight);
    c.set_u8(kStraightPieces + 8 + d, sprite::kBridgeRail);
    c.set_u8(kStraightPieces + 16 + d, sprite::kRoadStraight);
  }
  for (unsigned d : {1u, 5u}) {
    c.set_u8(kStraightPieces + d, sprite::kRailStraight15);
    c.set_u8(kStraightPieces + 16 + d, sprite::kRoadStraight15);
  }
  c.set_u8(kOccupancyTable + cell::kRock, 140);
  c.set_u8(kOccupancyTable + cell::kHouse, 7);

  // Entry 4 leaves in 3 and entry 0 in 7, so a vehicle that arrives moving straight down or up is
  // turned into the line.
  put_row(c, kRouteRail, sprite::kRail, row({{3, 3}, {7, 7}, {4, 3}, {0, 7}}));
  // An end piece has no way on in any direction, which gives a row of eight 255 bytes.
  put_row(c, kRouteRail, sprite::kRailEnd, row({}));
  put_row(c, kRouteRail, sprite::kRailPlain, row({{3, 3}, {7, 7}}));
  put_row(c, kRouteRoad, sprite::kRoadPlain, row({{3, 3}, {7, 7}}));
  put_row(c, kRouteRoad, sprite::kRoadCross, row({{3, 35}, {7, 39}, {1, 33}, {5, 37}}));
  put_row(c, kRouteRail, sprite::kRailSouthEast, row({{5, 5}, {1, 1}}));
  // A curve's row holds both directions of travel: 3 leaves in 5, and the way back enters in 1,
  // opposite 5, and leaves in 7, opposite 3. The other curves pair up the same way, so a train can
  // return over them.
  put_row(c, kRouteRail, sprite::kCurve35, row({{3, 5}, {1, 7}}));
  put_row(c, kRouteRail, sprite::kCurve57, row({{5, 7}, {3, 1}}));
  put_row(c, kRouteRail, sprite::kCurve71, row({{7, 1}, {5, 3}}));
  put_row(c, kRouteRail, sprite::kCurve13, row({{1, 3}, {7, 5}}));
  put_row(c, kRouteRail, sprite::kCurve45, row({{4, 5}, {1, 0}}));
  put_row(c, kRouteMonorail, sprite::kMonorail, row({{3, 3}, {7, 7}}));
  put_row(c, kRouteRail, sprite::kRailSouth, row({{4, 4}, {0, 0}}));
  put_row(c, kRouteRail, sprite::kRailSwitch, row({{3, 35}, {7, 7}, {0, 7}, {4, 35}}));
  put_row(c, kRouteStation, sprite::kStation, row({{3, 3}, {7, 7}, {4, 3}, {0, 7}}));
  put_row(c, kRouteRoad, sprite::kRoad, row({{3, 3}, {7, 7}, {4, 3}, {0, 7}}));
  put_row(c, kRouteRoad, sprite::kRoadEnd, row({}));
  put_row(c, kRouteRoad, sprite::kRoadJunction, row({{3, 35}, {7, 7}, {1, 7}}));
  put_row(c, kRouteRoad, sprite::kRoadSouthEast, row({{5, 5}, {1, 1}}));
  // Slope rows: rail pieces 112, 113 and road pieces 116, 117 read row 0, the others row 1.
  put_row(c, kRouteSlope, 0, row({{1, 1}, {5, 5}}));
  put_row(c, kRouteSlope, 1, row({{3, 3}, {7, 7}}));
  // Crossing rows are numbered by half the sprite's distance from 132 for open and 136 for closed
  // crossings, so an open sprite 134 would use row 1.
  put_row(c, kRouteCrossingOpen, (sprite::kCrossingOpen - 132) / 2, row({{3, 3}, {7, 7}}));
  put_row(c, kRouteCrossingClosed, (sprite::kCrossingClosed - 136) / 2, row({{3, 3}, {7, 7}}));
  // Slope signs, by half direction: slope piece 112 + i climbs in direction 1, 5, 7 or 3 and
  // descends the opposite way. The road table starts 16 bytes before the rail table, so road piece
  // t reads the signs of rail piece t - 4: the same direction.
  for (unsigned i = 0; i < 4; ++i) {
    // Half a direction turns 1, 3, 5, 7 into 0, 1, 2, 3. Piece 113 climbs in 5, so entry 2 gets 1;
    // the opposite direction, (5 + 4) % 8 = 1, puts -1 in entry 0, and entries 1 and 3 stay 0.
    const auto climbs = static_cast<unsigned>(slope_piece_climbs(static_cast<std::uint8_t>(112 + i)));
    c.set_u8(kTrackKinds + 112 + i, 4);
    c.set_u8(kTrackKinds + 116 + i, 8);
    for (unsigned h = 0; h < 4; ++h) c.set_u8(kSlopeSignRail + 4u * (112 + i) + h, 0);
    c.set_u8(kSlopeSignRail + 4u * (112 + i) + climbs / 2, 1);
    c.set_u8(kSlopeSignRail + 4u * (112 + i) + ((climbs + 4) % 8) / 2, static_cast<std::uint8_t>(-1));
  }

  // Stations and bus stops.
  for (unsigned v = 0; v < 4; ++v) {
    c.set_u8(18370 + v, static_cast<std::uint8_t>(station::kD2[v]));
    c.set_u8(18374 + v, static_cast<std::uint8_t>(station::kD1[v]));
    c.set_u16(18378 + 2 * v, station::kRail[v]);
    c.set_u16(18394 + 2 * v, station::kMonorail[v]);
  }
  // The low two bits of type t are its orientation and bit 2 its size: types 0 to 3 are small and
  // 4 to 7 large, so type 6 is large with orientation 2.
  for (unsigned t = 0; t < 8; ++t) {
    c.set_u8(18402 + t, static_cast<std::uint8_t>(station::kBusStop + (t & 3)));
    const auto& row0 = t < 4 ? station::kSmallRow : station::kLargeRow;
    for (unsigned j = 0; j < 5; ++j) c.set_u8(18414 + 5 * t + j, row0[j]);
    c.set_u16(18474 + 2 * t, static_cast<std::uint16_t>(station::kD1[t & 3]));
    c.set_u16(18490 + 2 * t, 10);                                         // building rows: template 10
    c.set_u16(18506 + 2 * t, station::kTrack[t & 3] == 0x80 ? 8u : 9u);  // track rows: template 8 or 9
    c.set_u16(18522 + 2 * t, station::kConnecting + 1);
  }
  // Templates 8, 9 and 10 follow the eight type rows in the same table, five cells each. The first
  // two are track rows of a single sprite, and the words written above choose between them by
  // orientation.
  for (unsigned j = 0; j < 5; ++j) {
    c.set_u8(18414 + 5 * 8 + j, 0x80);
    c.set_u8(18414 + 5 * 9 + j, 0x82);
    c.set_u8(18414 + 5 * 10 + j, station::kBuildingRow);
  }
  const std::array<std::uint8_t, 7> removal{0, 0, 0xFF, 0, 0, 0xE0, 0x1C};
  for (unsigned s = 0; s < 7; ++s) {
    c.set_u8(18538 + s, removal[s]);
    // The two halves of a stage word go to separate tables 14 bytes apart, in every second byte:
    // 0x1234 puts 0x34 in the first and 0x12 in the second.
    c.set_u8(18546 + 2 * s, static_cast<std::uint8_t>(station::kStageWord[s] & 0xFF));
    c.set_u8(18560 + 2 * s, static_cast<std::uint8_t>(station::kStageWord[s] >> 8));
  }
  for (const unsigned t : {0x80u, 0x81u, 0x82u, 0x83u}) c.set_u8(kTrackKinds + t, 10);
  for (const unsigned t : {0x61u, 0x63u}) c.set_u8(kTrackKinds + t, 2);  // their routes are the rail rows 0x41, 0x43
  for (const int t : {0x80, 0x81}) put_row(c, kRouteStation, t, row({{3, 3}, {7, 7}}));
  for (const int t : {0x82, 0x83}) put_row(c, kRouteStation, t, row({{1, 1}, {5, 5}}));
  // Tool price words: one variant for tools 0..2, eight for the station tool (3), none for
  // tools 4..7, eight for the bus-stop tool (8): station type t is word 3 + t, bus stop type t
  // word 11 + t.
  for (unsigned tool = 0; tool < 30; ++tool) c.set_u16(15812 + 2 * tool, tool < 3 ? 1 : (tool == 3 || tool == 8) ? 8 : 0);
  for (unsigned t = 0; t < 8; ++t) {
    c.set_u16(3842 + 2 * (3 + t), static_cast<std::uint16_t>(t < 4 ? station::kSmallPrice : station::kLargePrice));
    c.set_u16(3842 + 2 * (11 + t), static_cast<std::uint16_t>(station::kBusStopPrice));
  }

  // Neighbouring bytes differ by one, so a read from a shifted offset shows up as a different
  // value.
  for (unsigned o = kT40; o < kT7C + 8; ++o) c.set_u8(o, static_cast<std::uint8_t>(kCodeBase + (o - kT40)));

  const std::array<std::array<unsigned, 4>, 5> models{{{model::kTrain, 20, 100, 2},
                                                      {model::kMonorail, 20, 120, 1},
                                                      {model::kGoods, 10, 300, 3},
                                                      {model::kBus, 6, 40, 1},
                                                      {model::kProject, 30, 100, 0}}};
  // A model's row lists capacity, fare and delay after the model number; the price comes from
  // price_of() instead.
  for (const auto& [m, capacity, fare, delay] : models) {
    c.set_u8(454 + m, static_cast<std::uint8_t>(capacity));
    c.set_u16(344 + 2 * m, static_cast<std::uint16_t>(fare));
    c.set_u16(0xEA + 2 * m, price_of(static_cast<std::uint8_t>(m)));
    c.set_u8(0x7A + m, static_cast<std::uint8_t>(delay));
  }
  // Filled from distance_factor() for distances 0 to 24, which keeps the table and that function
  // in agreement.
  for (unsigned d = 0; d < 25; ++d) c.set_u8(19204 + d, static_cast<std::uint8_t>(distance_factor(static_cast<int>(d))));
  for (unsigned h = 0; h < 24; ++h) {
    c.set_u8(14686 + h, static_cast<std::uint8_t>(kProfileA));
    c.set_u8(14710 + h, static_cast<std::uint8_t>(kProfileB));
  }
  return c;
}

// Goes from content to game tables to transport tables. The fully_loaded() check makes a table
// that the content doesn't supply fail here, not later as a strange route.
transport::Tables transport_tables(const wf::ExeContent& content) {
  transport::Tables tables;
  transport::load_game_tables(tables, wf::game_tables(content));
  if (!tables.fully_loaded()) throw std::logic_error("the synthetic program file lacks transport bytes");
  return tables;
}

// The C++ standard fixes the sequence of std::mt19937, so a seed gives the same bytes with any
// standard library. Each byte is the low eight bits of one draw.
std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(gen());
  return out;
}

// The row's parity picks the x table. Masking with 7 wraps the direction, so callers may pass d +
// 4 for the opposite way: 5 + 4 = 9 becomes 1. The result isn't checked against the edges of the
// map.
transport::Cell step(transport::Cell c, int d) {
  const auto i = static_cast<std::size_t>(d & 7);
  return transport::Cell{c.x + ((c.y & 1) ? kDxOdd[i] : kDxEven[i]), c.y + kDy[i]};
}

// The start cell comes first, so n cells span n - 1 steps and the loop's last step is dropped. A
// count of zero or less gives an empty list.
std::vector<transport::Cell> run(transport::Cell from, int d, int cells) {
  std::vector<transport::Cell> out;
  for (int i = 0; i < cells; ++i) {
    out.push_back(from);
    from = step(from, d);
  }
  return out;
}

// dr holds 1024 stacks of twelve levels, and a cell refers to one by number. Indexing the stacks
// already in the files lets put() share them; entry 0 is left out because it stands for a cell
// without track. Of two equal stacks the lower number is kept, and next_ ends one past the last
// entry in use, so holes below it aren't filled.
TrackPainter::TrackPainter(world::MapFiles& files) : files_(files) {
  for (unsigned e = 1; e < 1024; ++e) {
    std::array<std::uint8_t, 12> stack{};
    std::copy_n(files_.dr.begin() + e * 12, 12, stack.begin());
    if (std::all_of(stack.begin(), stack.end(), [](std::uint8_t s) { return s == 255; })) continue;
    entries_.try_emplace(stack, e);
    next_ = e + 1;
  }
}

// Changes one level of one cell. Cells with the same track share a stack, so the stack is copied,
// changed and looked up again; editing it in place would alter the other cells too. A level
// outside 0 to 11 throws from at().
void TrackPainter::put(transport::Cell c, int level, std::uint8_t track) {
  const std::size_t i = static_cast<std::size_t>(c.y) * 128 + static_cast<std::size_t>(c.x);
  // mr has two bytes per cell, low byte first, in rows of 128: cell (19, 11) is number 1427, at
  // bytes 2854 and 2855. The entry number is the low ten bits, and the mask drops the rest.
  const unsigned current = (unsigned{files_.mr.at(2 * i)} | unsigned{files_.mr.at(2 * i + 1)} << 8) & 0x3FFu;
  std::array<std::uint8_t, 12> stack{};
  std::copy_n(files_.dr.begin() + current * 12, 12, stack.begin());
  stack.at(static_cast<std::size_t>(level)) = track;
  unsigned entry = 0;
  // A stack of twelve 255 bytes has no track left, so the cell returns to entry 0 and no new
  // number is used.
  if (std::any_of(stack.begin(), stack.end(), [](std::uint8_t s) { return s != 255; })) {
    // A known stack gives back its existing number. A new one takes next_, and its twelve sprites
    // are written to the files before the cell is pointed at it.
    auto [it, added] = entries_.try_emplace(stack, next_);
    if (added) {
      ++next_;
      for (unsigned l = 0; l < 12; ++l) wf::set_dr_sprite(files_, it->second, l, stack[l]);
    }
    entry = it->second;
  }
  wf::set_track_entry(files_, c.x, c.y, entry);
}

namespace {

// A fresh stop record: the anchor, level and orientation, zero statistics, every nibble 14.
std::uint8_t* new_stop(std::vector<std::uint8_t>& table, unsigned i, std::size_t stride, transport::Cell anchor,
                       int level, int orientation) {
  // The table has to hold record i in full already, as nothing here enlarges it.
  std::uint8_t* r = &table.at(i * stride);
  std::fill(r, r + stride, 0);
  r[0] = static_cast<std::uint8_t>(anchor.x);
  r[1] = static_cast<std::uint8_t>(anchor.y);
  r[2] = static_cast<std::uint8_t>(level);
  r[3] = static_cast<std::uint8_t>(orientation & 7);
  // The nibbles start at byte 42 and fill 16 bytes of a station record but 10 of a bus stop's,
  // which ends at 52. Stopping at 58 leaves a station's platform word at zero for station() to
  // set.
  std::fill(r + 42, r + std::min<std::size_t>(stride, 58), 0xEE);
  return r;
}

}  // namespace

void Records::station(unsigned i, transport::Cell anchor, int level, int orientation, std::uint16_t platform) {
  std::uint8_t* r = new_stop(as, i, 60, anchor, level, orientation);
  // The platform word goes in low byte first: 0x0001 puts 1 in byte 58 and 0 in byte 59.
  r[58] = static_cast<std::uint8_t>(platform & 0xFF);
  r[59] = static_cast<std::uint8_t>(platform >> 8);
}

void Records::bus_stop(unsigned i, transport::Cell anchor, int level, int orientation) {
  new_stop(sb, i, 52, anchor, level, orientation);
}

void Records::vehicle(unsigned slot, std::uint8_t vehicle_model, const std::vector<transport::Cell>& cars, int d,
                      int level, int speed_delay) {
  // set_vehicle() works on MapFiles, so the at table is lent to a temporary one and taken back.
  // The direct writes below come after that, on the returned table, because assigning at replaces
  // its contents and may move its storage.
  world::MapFiles holder;
  holder.at = at;
  std::vector<wf::Car> kit_cars;
  for (const transport::Cell& c : cars)
    kit_cars.push_back(wf::Car{static_cast<std::uint8_t>(c.x), static_cast<std::uint8_t>(c.y),
                               static_cast<std::uint8_t>(level), 0});
  wf::set_vehicle(holder, slot, vehicle_model, kit_cars);
  at = holder.at;
  std::uint8_t* r = &at.at(slot * 64);
  // Bytes 17 to 22 hold the cars' directions and get the same value whatever the number of cars. A
  // train that lies round a corner needs different ones, which Loop::train() writes over these.
  std::fill(r + 17, r + 23, static_cast<std::uint8_t>(d));
  r[28] = 2;  // running
  r[29] = static_cast<std::uint8_t>(speed_delay);
  r[38] = 255;  // no timetable diagram start
}

void Records::rail_junction(unsigned i, transport::Cell c, int level, std::uint32_t choice_bits) {
  std::uint8_t* r = &ap.at(i * 7);
  r[0] = static_cast<std::uint8_t>(c.x);
  r[1] = static_cast<std::uint8_t>(c.y);
  r[2] = static_cast<std::uint8_t>(level);
  // The 32 choice bits follow the position, low byte first, so bit 10 lands in byte 4 of the
  // record.
  for (int b = 0; b < 4; ++b) r[3 + b] = static_cast<std::uint8_t>(choice_bits >> (8 * b));
}

void Records::road_junction(unsigned i, transport::Cell c, int level, unsigned bus_slot, std::uint8_t choice) {
  std::uint8_t* r = &pb.at(i * 23);
  r[0] = static_cast<std::uint8_t>(c.x);
  r[1] = static_cast<std::uint8_t>(c.y);
  r[2] = static_cast<std::uint8_t>(level);
  // The bytes after the position belong to bus slots 30 to 49, 20 in a record of 23: slot 34 uses
  // byte 7. bus_slot has to lie in that range.
  r[3 + (bus_slot - 30)] = choice;
}

// Loads the map layers first and the records second, and turns a refusal of either into an
// exception, so a test doesn't continue with half a network. The files and records passed in stay
// unchanged and can be loaded again.
transport::Network make_network(const world::MapFiles& files, const Records& records, const transport::Tables& tables) {
  transport::Network net;
  net.tables = tables;
  if (!net.map.load_raw(files.mb, files.mr, files.mh, files.ma, files.db, files.dr, files.dc))
    throw std::logic_error("fixture map layers refused");
  net.map.recount();
  if (!net.load_records(records.at, records.as, records.sb, records.ap, records.pb))
    throw std::logic_error("fixture records refused");
  return net;
}

Line::Line() {
  cells = run({20, 10}, 3, 30);
  TrackPainter paint(files);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // The later conditions win, so a platform index replaces the plain or end piece chosen before.
    std::uint8_t t = sprite::kRail;
    if (i == 0 || i + 1 == cells.size()) t = sprite::kRailEnd;
    if (i == kPlatformA || i == kPlatformB) t = sprite::kStation;
    paint.put(cells[i], 0, t);
  }
  // The anchor is the cell before the platform as seen in direction 3, the same rule as in
  // busy_network().
  records.station(0, cells[kPlatformA - 1], 0, 3, 0x0001);
  records.station(1, cells[kPlatformB - 1], 0, 3, 0x0001);
}

// Cars trail towards lower indexes: head 7 with three cars takes cells 7, 6 and 5. The head has to
// be at least cars - 1, or the unsigned index wraps and at() throws.
void Line::train(unsigned slot, unsigned head, unsigned cars, std::uint8_t vehicle_model) {
  std::vector<transport::Cell> at;
  for (unsigned i = 0; i < cars; ++i) at.push_back(cells.at(head - i));
  records.vehicle(slot, vehicle_model, at, 3);
}

// Compares map, records, counters and news fields. The tables and rules of the networks are left
// out, so two that differ in those alone count as the same.
bool same_network(const transport::Network& a, const transport::Network& b) {
  return a.map == b.map && a.city == b.city && a.vehicles == b.vehicles && a.stations == b.stations &&
         a.bus_stops == b.bus_stops && a.ap == b.ap && a.pb == b.pb && a.counters == b.counters && a.news == b.news &&
         a.news3_shown == b.news3_shown && a.news3_countdown == b.news3_countdown && a.freight == b.freight &&
         a.extra_buses == b.extra_buses;
}

// Lays three separate lines of rail, road and monorail and writes no records, so vehicles are left
// for the test to add.
Yard::Yard() {
  rail = run({20, 10}, 3, 12);
  road = run({60, 10}, 3, 8);
  monorail = run({90, 10}, 3, 8);
  TrackPainter paint(files);
  for (std::size_t i = 0; i < rail.size(); ++i) {
    std::uint8_t t = sprite::kRailPlain;
    if (i == 0 || i + 1 == rail.size()) t = sprite::kRailEnd;
    if (i == kSwitch) t = sprite::kRailSwitch;
    if (i == kSlope) t = sprite::kRailSlope;
    paint.put(rail[i], 0, t);
  }
  for (std::size_t i = 0; i < road.size(); ++i)
    paint.put(road[i], 0, i == 0 || i + 1 == road.size() ? sprite::kRoadEnd : sprite::kRoadPlain);
  for (const transport::Cell& c : monorail) paint.put(c, 0, sprite::kMonorail);
}

// Four sides of eight cells in directions 3, 5, 7 and 1 close into a ring of 32: from (40, 20)
// through (36, 28), (40, 36) and (44, 28) back to the start. Each side begins with its corner, at
// cells 0, 8, 16 and 24. The first corner is the curve from 1 to 3, because the last side arrives
// in direction 1.
Loop::Loop() {
  TrackPainter paint(files);
  constexpr std::array<int, 4> kSides{3, 5, 7, 1};
  constexpr std::array<std::uint8_t, 4> kCorners{sprite::kCurve13, sprite::kCurve35, sprite::kCurve57, sprite::kCurve71};
  transport::Cell c{40, 20};
  for (std::size_t side = 0; side < kSides.size(); ++side) {
    for (int i = 0; i < 8; ++i) {
      cells.push_back(c);
      std::uint8_t t = kSides[side] == 3 || kSides[side] == 7 ? sprite::kRail : sprite::kRailSouthEast;
      if (i == 0) t = kCorners[side];
      paint.put(c, 0, t);
      c = step(c, kSides[side]);
    }
  }
  // Painted after the ring, since it replaces the plain piece there. The spur leaves the switch in
  // direction 4 and its first piece bends it to 5. The junction record names the switch's cell and
  // starts with its choice bits at zero.
  paint.put(cells[kSwitch], 0, sprite::kRailSwitch);
  spur = run(step(cells[kSwitch], 4), 5, 4);
  paint.put(spur[0], 0, sprite::kCurve45);
  paint.put(spur[1], 0, sprite::kRailSouthEast);
  paint.put(spur[2], 0, sprite::kRailSouthEast);
  paint.put(spur[3], 0, sprite::kRailEnd);
  records.rail_junction(0, cells[kSwitch], 0, 0);
}

// Writes the two station records and leaves the painted track as it is.
void Loop::stations() {
  records.station(0, cells[kLoopPlatform - 1], 0, 5, 0x0001);
  records.station(1, spur[1], 0, 5, 0x0001);
}

void Loop::train(unsigned slot, unsigned head, unsigned cars, std::uint8_t vehicle_model) {
  std::vector<transport::Cell> at;
  // Adding the size before subtracting lets a train lie across the start of the list: head 1 with
  // three cars takes cells 1, 0 and 31.
  for (unsigned i = 0; i < cars; ++i) at.push_back(cells.at((head + cells.size() - i) % cells.size()));
  // Every car is entered in the direction of its side.
  records.vehicle(slot, vehicle_model, at, 3);
  for (unsigned i = 0; i < cars; ++i) {
    const unsigned k = static_cast<unsigned>((head + cells.size() - i) % cells.size());
    const transport::Cell from = cells.at((k + cells.size() - 1) % cells.size());
    // Looks for the direction that leads from the cell behind into this one. The search ends
    // because neighbours on the ring are one step apart, the last and first cell included. A car
    // on corner 8 gets 3, the direction it arrives in, and a car on cell 9 gets 5.
    int d = 0;
    while (step(from, d) != cells.at(k)) ++d;
    records.at.at(slot * 64 + 17 + i) = static_cast<std::uint8_t>(d);
  }
}

Road::Road() {
  cells = run({60, 40}, 3, 9);
  TrackPainter paint(files);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    std::uint8_t t = sprite::kRoad;
    if (i == 0 || i + 1 == cells.size()) t = sprite::kRoadEnd;
    if (i == kJunction) t = sprite::kRoadCross;
    paint.put(cells[i], 0, t);
  }
  // Both branches start one step away from the junction, so its cross piece isn't painted over.
  // Their road piece lets directions 1 and 5 through, which serves the two branches alike.
  branch5 = run(step(cells[kJunction], 5), 5, 3);
  branch1 = run(step(cells[kJunction], 1), 1, 3);
  for (const auto* branch : {&branch5, &branch1}) {
    paint.put((*branch)[0], 0, sprite::kRoadSouthEast);
    paint.put((*branch)[1], 0, sprite::kRoadSouthEast);
    paint.put((*branch)[2], 0, sprite::kRoadEnd);
  }
  records.bus_stop(0, cells[1], 0, 3);
  records.bus_stop(1, branch5[0], 0, 5);
  records.bus_stop(2, branch1[0], 0, 1);
  // Junction record 0 starts with a zero choice for slot 30; bus() later writes the byte of the
  // slot it places.
  records.road_junction(0, cells[kJunction], 0, 30, 0);
}

void Road::bus(unsigned slot, unsigned at, std::uint8_t choice) {
  records.vehicle(slot, model::kBus, {cells.at(at)}, 3);
  // Slots 30 to 49 have a choice byte in junction record 0. For another slot the vehicle is still
  // placed, but the choice has no effect.
  if (slot >= 30 && slot <= 49) records.pb.at(3 + (slot - 30)) = choice;
}

// The building row runs five cells from the cursor in direction kD1, and the track row starts one
// step from it in direction kD2. The line is the track lengthened by extra cells at both ends:
// with extra 3 it has 11 cells, and the track begins at its index 3.
StationSite::StationSite(int orientation, transport::Cell at, int extra) : v(orientation & 3), cursor(at) {
  const auto o = static_cast<std::size_t>(v);
  const int along = station::kD1[o];
  building = run(cursor, along, 5);
  track = run(step(cursor, station::kD2[o]), along, 5);
  transport::Cell first = track.front();
  // Direction along + 4 is the opposite of along, so this walks back past the start of the track.
  for (int i = 0; i < extra; ++i) first = step(first, along + 4);
  line = run(first, along, 5 + 2 * extra);
  world::fixtures::set_db_sprite(files, 0, 0, cell::kGrass);
  TrackPainter paint(files);
  for (std::size_t i = 0; i < line.size(); ++i) {
    // Without an extension the line is just the track row, which then gets no end pieces.
    const bool end = extra > 0 && (i == 0 || i + 1 == line.size());
    paint.put(line[i], 0, end ? sprite::kRailEnd : station::kRail[o]);
  }
}

// Anchors the station on the middle building cell, then replaces two bytes of the fresh record.
// The stored row rises by two for each level, so row 40 on level 2 becomes 44. Byte 3 combines
// type and track side: type 5 with side 3 gives 5 * 16 + 3 = 83.
void StationSite::station(unsigned i, int type, int level) {
  records.station(i, building[2], level, 0, 0);
  records.as.at(i * 60 + 1) = static_cast<std::uint8_t>(building[2].y + 2 * level);
  records.as.at(i * 60 + 3) = static_cast<std::uint8_t>((type & 7) * 16 + station::kD2[static_cast<std::size_t>(v)]);
}

// The cars face kD1, the direction in which the line's indexes grow, so the ones behind the head
// take lower indexes.
void StationSite::train(unsigned slot, unsigned head, unsigned cars) {
  std::vector<transport::Cell> at;
  for (unsigned i = 0; i < cars; ++i) at.push_back(line.at(head - i));
  records.vehicle(slot, model::kTrain, at, station::kD1[static_cast<std::size_t>(v)]);
}

namespace {

// The cells of busy-network line `line`, 60 in direction 3. Two bands of 26 lines, two free
// columns between neighbouring lines. Direction 3 runs down and to the left, 30 columns over the
// 60 cells, so the first line starts 31 columns in.
std::vector<transport::Cell> busy_line_cells(unsigned line) {
  constexpr int kCells = 60;
  const transport::Cell start{static_cast<int>(3 * (line % 26) + 31), line < 26 ? 4 : 66};
  return run(start, 3, kCells);
}

}  // namespace

// Slot and line share a number: 0 to 29 are rail lines with two stations each, 30 to 49 bus lines
// with two stops each, and 50 and 51 project trains without stops. That makes 60 stations and 40
// bus stops. crowded changes the stations' platform field and moves some vehicles onto a
// neighbour's line.
transport::Network busy_network(bool crowded) {
  world::MapFiles files = wf::blank_map_files();
  Records records;
  TrackPainter paint(files);
  world::fixtures::set_db_sprite(files, 9, 0, 1);  // ground where goods piles may lie
  constexpr std::array<std::size_t, 2> kPlatforms{20, 45};
  const std::uint16_t platform_field = crowded ? 0x0005 : 0x0001;
  unsigned station = 0;
  unsigned stop = 0;
  for (unsigned slot = 0; slot < 52; ++slot) {
    const auto cells = busy_line_cells(slot);
    const bool bus = slot >= 30 && slot < 50;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const bool end = i == 0 || i + 1 == cells.size();
      std::uint8_t t = bus ? (end ? sprite::kRoadEnd : sprite::kRoad) : (end ? sprite::kRailEnd : sprite::kRail);
      if (slot < 30 && (i == kPlatforms[0] || i == kPlatforms[1])) t = sprite::kStation;
      paint.put(cells[i], 0, t);
    }
    for (const std::size_t platform : kPlatforms) {
      if (slot < 30) records.station(station++, cells[platform - 1], 0, 3, platform_field);
      if (bus) records.bus_stop(stop++, cells[platform - 1], 0, 3);
    }
    std::uint8_t m = model::kTrain;
    if (bus) m = model::kBus;
    else if (slot >= 50) m = model::kProject;
    else if (slot % 6 == 5) m = model::kGoods;
    const unsigned cars = bus ? 1 : 3;
    // Guests are slots 1, 5, 9 and so on up to 49, placed on the line numbered one lower. That
    // line is of the same kind, 28 for slot 29 and 32 for slot 33, so no bus ends up on rail.
    const bool guest = crowded && slot % 4 == 1;
    const auto track = guest ? busy_line_cells(slot - 1) : cells;
    // A guest's cars start on cells 50 to 48. The heads of the vehicles that own those lines reach
    // 41 at most, for slot 36, so the two don't overlap at the start.
    const std::size_t head = guest ? 50 : 5 + slot % 40;
    std::vector<transport::Cell> at;
    for (unsigned c = 0; c < cars; ++c) at.push_back(track[head - c]);
    records.vehicle(slot, m, at, 3, 0, guest ? 1 : 0);
    if (m == model::kGoods) {
      records.at[slot * 64] |= transport::Vehicle::kGoods;
      // A pile of four units beside each station of the line.
      for (const std::size_t platform : kPlatforms) {
        // The piles lie beside the slot's own line, even when its train starts as a guest on
        // another.
        const transport::Cell pile = step(cells[platform], 1);
        world::fixtures::set_cell_type(files, pile.x, pile.y, 9);
        paint.put(pile, 0, 254);
      }
    }
  }
  transport::Network net = make_network(files, records);
  // Fixed patterns within limits: the first array runs from 0x30 to 0xEF, with index 200 giving
  // 0x38. The second repeats one value from 0 to 14 in both nibbles, so index 31 gives 0x11 and no
  // nibble is 15.
  for (std::size_t b = 0; b < 256; ++b) {
    net.city.a[b] = static_cast<std::uint8_t>(0x30 + b % 0xC0);
    net.city.b[b] = static_cast<std::uint8_t>(0x11 * (b % 15));
  }
  return net;
}

transport::Cell busy_gap_cell() {
  const transport::Cell on_line = busy_line_cells(0).at(26);
  return {on_line.x + 1, on_line.y};
}

// Slots 0 to 51 take turns, one per tick, so a vehicle is stepped every 52 ticks. The count starts
// at slot 0 in each call: two calls of 26 ticks serve slots 0 to 25 twice, unlike one call of 52.
void run_vehicles(transport::Network& net, GameState& state, std::int64_t ticks, transport::MoveIndex& index) {
  Events events;
  unsigned slot = 0;
  for (std::int64_t tick = 0; tick < ticks; ++tick) {
    // The clock moves first, so the vehicle is stepped at the new time. When advance() returns
    // true, events and news are dropped, which keeps them from piling up in long runs, and at hour
    // 0 daily_reset() runs as well.
    if (clock::advance(state, null_world(), events, net.rules)) {
      if (state.hour == 0) transport::daily_reset(net);
      events.clear();
      net.news.clear();
    }
    transport::vehicle_step(net, state, slot, index);
    slot = slot == 51 ? 0 : slot + 1;
  }
}

// Builds a new index from the network as it stands at the call. To carry one index through several
// calls, pass it to the other overload.
void run_vehicles(transport::Network& net, GameState& state, std::int64_t ticks) {
  transport::MoveIndex index(net);
  run_vehicles(net, state, ticks, index);
}

}  // namespace vlk::sim::fixtures

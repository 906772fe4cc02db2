#pragma once
// Transport fixtures on top of the world module's kit: a synthetic program file whose transport
// tables hold a small, made-up track set (straight rail, buffers, a switch, station track, road,
// a level crossing, a rail slope) and a few vehicle models; map files painted with that track;
// and the network record files (AT, AS, SB, AP, PB) written byte by byte in the DOS game's
// layouts. Nothing here comes from the game.
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/route.hpp>
#include <vlk/world/fixtures.hpp>

#include <vlk/testing/support.hpp>

namespace vlk::sim::fixtures {

// Track sprites of the synthetic track set. Directions: 3 runs one row down (south-west), 7 back
// up; 4 runs two rows down, 0 two rows up; 5 runs one row down to the right (south-east), 1 back
// up. The straight pieces also answer the next direction (4 and 0), which is the column the car
// sprite codes read. Sprites 0x37 and 0x3C..0x3F are the supports the tools write under raised
// track, so none of these pieces takes them. The route tables overlap in the program file (a road
// row is the rail row 42 pieces lower, the monorail row 10 lower): the road pieces' numbers keep
// their rows off the rows the other pieces use, and their two low bits give the buses' sprite codes.
namespace sprite {
inline constexpr std::uint8_t kRail = 10;          // rail, 3 <-> 7
inline constexpr std::uint8_t kRailEnd = 11;       // rail buffer: no way on
inline constexpr std::uint8_t kRailSouth = 12;     // rail, 4 <-> 0
inline constexpr std::uint8_t kRoad = 104;          // road, 3 <-> 7
inline constexpr std::uint8_t kRoadEnd = 105;       // road end: no way on
inline constexpr std::uint8_t kRoadJunction = 106;  // road: entered in 3 a junction (35), else 3 <-> 7
inline constexpr std::uint8_t kRoadSouthEast = 103;  // road, 5 <-> 1
inline constexpr std::uint8_t kStation = 75;       // station track, 3 <-> 7
inline constexpr std::uint8_t kRailSwitch = 82;    // rail: entered in 3 a junction (35), in 7 on to 7
inline constexpr std::uint8_t kMonorail = 40;      // monorail, 3 <-> 7 only
inline constexpr std::uint8_t kRailPlain = 13;     // rail, 3 <-> 7 only (3 is its first way)
inline constexpr std::uint8_t kRoadPlain = 108;     // road, 3 <-> 7 only
inline constexpr std::uint8_t kRoadCross = 142;    // road junction: a junction entered in 1, 3, 5 or 7
// Rail for a loop that runs 3, 5, 7, 1 (anticlockwise on the screen) and back.
inline constexpr std::uint8_t kRailSouthEast = 24;  // rail, 5 <-> 1
inline constexpr std::uint8_t kCurve35 = 25;        // 3 -> 5, 1 -> 7
inline constexpr std::uint8_t kCurve57 = 26;        // 5 -> 7, 3 -> 1
inline constexpr std::uint8_t kCurve71 = 27;        // 7 -> 1, 5 -> 3
inline constexpr std::uint8_t kCurve13 = 28;        // 1 -> 3, 7 -> 5
inline constexpr std::uint8_t kCurve45 = 29;        // 4 -> 5, 1 -> 0
// Slope pieces as the slope tool lays them: rail 112..115 and road 116..119, each climbing in
// direction 1, 5, 7 or 3 by its two low bits; 112, 113 and 116, 117 run 1 <-> 5, the others 3 <-> 7.
inline constexpr std::uint8_t kRailSlope = 115;    // rail slope climbing in direction 3
inline constexpr std::uint8_t kRailSlope1 = 112;   // rail slope climbing in direction 1 (the tool's variant 1)
inline constexpr std::uint8_t kCrossingOpen = 133;
inline constexpr std::uint8_t kCrossingClosed = 137;
inline constexpr std::uint8_t kNone = 255;
// Construction pieces, numbered as the tools number them (direction-set rows and kinds set).
inline constexpr std::uint8_t kRailStraight = 0x41;  // kind 1, direction-set row 1: sides 3 and 7
inline constexpr std::uint8_t kRoadStraight = 0x8C;  // kind 6, row 32: sides 3 and 7
inline constexpr std::uint8_t kRailStraight15 = 0x43;  // kind 1, row 3: sides 1 and 5
inline constexpr std::uint8_t kRoadStraight15 = 0x8D;  // kind 6, row 33: sides 1 and 5
inline constexpr std::uint8_t kRailSwitch347 = 0x50;   // kind 1, row 16: sides 3, 4 and 7
inline constexpr std::uint8_t kRailSwitch137 = 0x51;   // kind 1, row 17: sides 1, 3 and 7; entered in 5 a junction
inline constexpr std::uint8_t kRoadJunctionPiece = 0x8E;  // kind 6, row 34: sides 3, 5 and 7
inline constexpr std::uint8_t kBridgeRail = 0x7C;    // kind 1
inline constexpr std::uint8_t kProjectRail = 0x46;   // kind 3: a super-project line's rail
inline constexpr std::uint8_t kProjectLine1 = 0x45;  // project line running in direction 1
inline constexpr std::uint8_t kProjectLine7 = 0x47;  // project line running in direction 7
inline constexpr std::uint8_t kPillar = 0x37;        // kind -2 (also the road bridge support)
inline constexpr std::uint8_t kSupportStop = 0x0F;   // kind -2
inline constexpr std::uint8_t kGuideway = 0x64;      // guideway on a pillar
}  // namespace sprite

// Cell sprites with an occupancy byte set in the synthetic tables (all others read 0).
namespace cell {
inline constexpr std::uint8_t kGrass = 2;     // occupancy 128: open ground
inline constexpr std::uint8_t kFloor = 5;     // occupancy 130: support stacks stop on it
inline constexpr std::uint8_t kRock = 200;    // occupancy 140: hard terrain for project lines
inline constexpr std::uint8_t kHouse = 201;   // occupancy 7
}  // namespace cell
inline constexpr unsigned kOccupancyTable = 7218;
inline constexpr unsigned kDirectionSets = 19278;
// The drag tools' straight pieces per direction: rail 0x41 / 0x43, road 0x8C / 0x8D, rail bridge
// 0x7C along 3 and 7; none elsewhere and none for the monorail.
inline constexpr unsigned kStraightPieces = 19246;

// The station tables of the synthetic program file. A tool type's orientation v = type & 3 puts
// the building row (from the cursor, five cells) along D1 and the track row one step in D2 beside
// it; row r of a station lies r steps in D2 from the building row. Types 4..7 are the large
// stations. Track rows are drawn with station track (kind 10, along 3 and 7 or along 1 and 5, one
// more on the connecting cell), which erasing turns back into the straight rail piece 63 lower.
namespace station {
inline constexpr std::array<int, 4> kD2{1, 7, 3, 5};
inline constexpr std::array<int, 4> kD1{3, 5, 5, 3};
inline constexpr std::array<std::uint8_t, 4> kRail{0x41, 0x43, 0x43, 0x41};      // P1: straight rail along D1
inline constexpr std::array<std::uint8_t, 4> kMonorail{0x61, 0x63, 0x63, 0x61};  // P2: straight monorail
inline constexpr std::array<std::uint8_t, 4> kTrack{0x80, 0x82, 0x82, 0x80};     // station track along D1
inline constexpr std::array<std::uint8_t, 5> kSmallRow{200, 201, 204, 201, 200};  // building row, types 0..3
inline constexpr std::array<std::uint8_t, 5> kLargeRow{202, 203, 205, 203, 202};  // building row, types 4..7
inline constexpr std::uint8_t kBuildingRow = 208;  // every cell of rows 3 and 6
inline constexpr std::uint8_t kBusStop = 220;      // bus-stop cell sprite of type t: 220 + (t & 3)
inline constexpr int kConnecting = 2;              // the cell of a row that gets the connecting piece
// The platform word after stages 1..6 (new, erased, first and second expansion, the reductions).
inline constexpr std::array<std::uint16_t, 7> kStageWord{0, 0x0001, 0, 0x0075, 0x1D75, 0x0075, 0x0001};
inline constexpr std::uint16_t kCountryWord = 53;
// Tool price words: station types 0..7 cost 480 (small) or 960 (large), bus stops 200.
inline constexpr std::int16_t kSmallPrice = 480;
inline constexpr std::int16_t kLargePrice = 960;
inline constexpr std::int16_t kBusStopPrice = 200;
}  // namespace station

// Vehicle models with their capacity (tens of passengers per car), fare, price word and speed
// delay.
namespace model {
inline constexpr std::uint8_t kTrain = 1;      // capacity 20, fare 100, price 6000, delay 2
inline constexpr std::uint8_t kMonorail = 31;  // capacity 20, fare 120, price 8000, delay 1
inline constexpr std::uint8_t kGoods = 33;     // capacity 10, fare 300, price 9000, delay 3
inline constexpr std::uint8_t kBus = 43;       // capacity 6, fare 40, price 1200, delay 1
inline constexpr std::uint8_t kProject = 53;   // capacity 30, fare 100, price 0, delay 0
}  // namespace model
inline constexpr std::uint16_t price_of(std::uint8_t m) {
  return m == model::kTrain ? 6000 : m == model::kMonorail ? 8000 : m == model::kGoods ? 9000 : m == model::kBus ? 1200 : 0;
}

// Demand profiles: 40 (A) and 10 (B) at every hour. Distance factor of entry d: 20 + 8 d.
inline constexpr std::int8_t kProfileA = 40;
inline constexpr std::int8_t kProfileB = 10;
inline constexpr int distance_factor(int entry) { return 20 + 8 * entry; }
// The sprite-code tables hold 0x20 + (offset - 15168) from offset 15168 on.
inline constexpr int kCodeBase = 0x20;

world::fixtures::ExeContent transport_exe_content();
// The transport view of the synthetic program file (read through the world module's reader).
transport::Tables transport_tables(const world::fixtures::ExeContent& content = transport_exe_content());

// Whether a captured log line contains `text`.
inline bool saw(const vlk::testing::LogCapture& log, std::string_view text) { return log.count(text) > 0; }

// Reproducible random bytes, for round trips of whole files and records.
std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint32_t seed);

// The neighbour of a cell in the synthetic direction table.
transport::Cell step(transport::Cell c, int d);
// `cells` cells from `from` on in direction d, `from` first.
std::vector<transport::Cell> run(transport::Cell from, int d, int cells);

// Paints track sprites into map files, making a track-catalogue entry for every distinct stack.
// Entries already in the files are reused, so several painters can work on one map.
class TrackPainter {
 public:
  explicit TrackPainter(world::MapFiles& files);
  void put(transport::Cell c, int level, std::uint8_t track);

 private:
  world::MapFiles& files_;
  std::map<std::array<std::uint8_t, 12>, unsigned> entries_;
  unsigned next_ = 1;
};

// The record files of a map or save.
struct Records {
  std::vector<std::uint8_t> at = std::vector<std::uint8_t>(3328, 0);
  std::vector<std::uint8_t> as = std::vector<std::uint8_t>(3600, 0);
  std::vector<std::uint8_t> sb = std::vector<std::uint8_t>(2080, 0);
  std::vector<std::uint8_t> ap = std::vector<std::uint8_t>(700, 0);
  std::vector<std::uint8_t> pb = std::vector<std::uint8_t>(3450, 0);

  // A new stop record: anchor, level and orientation, zero statistics, every nibble 14. A station
  // gets `platform` as its platform field (bytes 58, 59, low byte first).
  void station(unsigned i, transport::Cell anchor, int level, int orientation, std::uint16_t platform);
  void bus_stop(unsigned i, transport::Cell anchor, int level, int orientation);
  // A vehicle on the map (slots 0..51) with its cars head first, every car entered in direction d,
  // without a timetable diagram start.
  void vehicle(unsigned slot, std::uint8_t model, const std::vector<transport::Cell>& cars, int d, int level = 0,
               int speed_delay = 0);
  void rail_junction(unsigned i, transport::Cell c, int level, std::uint32_t choice_bits);
  void road_junction(unsigned i, transport::Cell c, int level, unsigned bus_slot, std::uint8_t choice);
};

// A network over the map files and records, as a save would load it (counts recounted).
transport::Network make_network(const world::MapFiles& files, const Records& records,
                                const transport::Tables& tables = transport_tables());

// The fixture line: 30 cells from (20, 10) in direction 3, buffers at both ends, station A with
// its platform at cell 6 and station B at cell 22 (anchors one cell before, orientation 3).
struct Line {
  world::MapFiles files = world::fixtures::blank_map_files();
  Records records;
  std::vector<transport::Cell> cells;
  static constexpr unsigned kPlatformA = 6;
  static constexpr unsigned kPlatformB = 22;

  Line();
  // A train in `slot` with `cars` cars whose head stands at cell `head`, heading in direction 3.
  void train(unsigned slot, unsigned head, unsigned cars, std::uint8_t model = model::kTrain);
  transport::Network network() const { return make_network(files, records); }
};

// Whether two networks hold the same records, map, timetable data and counters (the tables and
// rules are not compared).
bool same_network(const transport::Network& a, const transport::Network& b);

// Short straight lines for putting vehicles on the map, each with a buffer or road end at both
// ends: 12 cells of plain rail from (20, 10) in direction 3 with a switch at cell 6 and a rail
// slope at cell 8; 8 cells of plain road from (60, 10); 8 cells of monorail from (90, 10).
struct Yard {
  world::MapFiles files = world::fixtures::blank_map_files();
  Records records;
  std::vector<transport::Cell> rail;
  std::vector<transport::Cell> road;
  std::vector<transport::Cell> monorail;
  static constexpr unsigned kSwitch = 6;
  static constexpr unsigned kSlope = 8;

  Yard();
  transport::Network network() const { return make_network(files, records); }
};

// A rail loop of four sides of 8 cells from (40, 20), running in directions 3, 5, 7 and 1 with a
// curve at each corner, and a switch at cell 2 whose branch (direction 4) turns into a spur in
// direction 5 of three cells ending at a buffer. The rail junction record 0 lies at the switch.
// `stations` adds station 0 on the loop (platform at cell 12) and station 1 on the spur
// (platform at its cell 2).
struct Loop {
  world::MapFiles files = world::fixtures::blank_map_files();
  Records records;
  std::vector<transport::Cell> cells;  // the loop, 32 cells in running order
  std::vector<transport::Cell> spur;   // the branch, switch excluded, buffer last
  static constexpr unsigned kSwitch = 2;
  static constexpr unsigned kLoopPlatform = 12;

  void stations();
  Loop();
  // A train in `slot` with `cars` cars whose head stands at loop cell `head`, heading on round the loop.
  void train(unsigned slot, unsigned head, unsigned cars, std::uint8_t model = model::kTrain);
  transport::Network network() const { return make_network(files, records); }
};

// A road of 9 cells from (60, 40) in direction 3 with road ends at both ends and a junction
// (sprite 142) at cell 4; from the junction a branch of 3 cells runs in direction 5 and another
// in direction 1, each ending at a road end. Bus stops: 0 on the road at cell 2, 1 on the
// direction-5 branch at its cell 1, 2 on the direction-1 branch at its cell 1. Road junction
// record 0 lies at the junction.
struct Road {
  world::MapFiles files = world::fixtures::blank_map_files();
  Records records;
  std::vector<transport::Cell> cells;
  std::vector<transport::Cell> branch5;  // junction excluded
  std::vector<transport::Cell> branch1;
  static constexpr unsigned kJunction = 4;

  Road();
  // A bus in `slot` at road cell `at` heading in direction 3; `choice` is its byte in the junction
  // record (bits 2 and 3 hold its choice when entering in direction 3).
  void bus(unsigned slot, unsigned at, std::uint8_t choice);
  transport::Network network() const { return make_network(files, records); }
};

// Open ground (grass at level 0) where a station of orientation v can be built from `cursor`:
// straight rail (P1) on the five cells of its track row, with `extra` more cells of line on both
// ends along D1, the last ones buffers. `building` is the building row (cursor first; the anchor
// is its cell 2), `track` the track row, `line` every rail cell in order along D1.
struct StationSite {
  world::MapFiles files = world::fixtures::blank_map_files();
  Records records;
  int v = 0;
  transport::Cell cursor;
  std::vector<transport::Cell> building;
  std::vector<transport::Cell> track;
  std::vector<transport::Cell> line;

  explicit StationSite(int orientation = 0, transport::Cell at = {40, 40}, int extra = 0);
  // Record i of a station of tool type `type` (orientation bits equal to v) on this site at `level`,
  // with platform word 0: the state before the station tool runs its first stage.
  void station(unsigned i, int type, int level = 0);
  // A train in `slot` whose head stands at line cell `head`, running along D1.
  void train(unsigned slot, unsigned head, unsigned cars);
  transport::Network network() const { return make_network(files, records); }
};

// A busy network for the benchmark and its test: 52 straight lines of 60 cells in two bands, one
// vehicle slot on each (slots 0..29 trains, five of them goods trains with goods piles by their
// stations, on lines with two stations; 30..49 buses on roads with two stops; 50 and 51 the
// project trains), buffers at every end, every vehicle moving on each of its turns, and
// passengers in every city block.
//
// `crowded` puts the vehicles of slots 1, 5, 9 .. 49 on the line of the slot before, far ahead of
// that line's own vehicle and moving every second turn, so that vehicles catch up, wait and block
// each other for good; the stations get three-cell platforms (two with the station track-field
// fix).
transport::Network busy_network(bool crowded = false);
// A cell of the busy network at level 0 between two lines of the first band, a column beside
// line 0's cell 26: no track, no stop, no vehicle.
transport::Cell busy_gap_cell();

// Runs the vehicles for `ticks` ticks as the simulation driver does: each tick advances the clock
// one sub-tick (a new day resets the vehicles' and stops' day values; the hour's events and news
// are dropped) and steps one vehicle slot, slots 0..51 in turn from slot 0 on, through `index`
// (or an index of its own).
void run_vehicles(transport::Network& net, GameState& state, std::int64_t ticks, transport::MoveIndex& index);
void run_vehicles(transport::Network& net, GameState& state, std::int64_t ticks);

}  // namespace vlk::sim::fixtures

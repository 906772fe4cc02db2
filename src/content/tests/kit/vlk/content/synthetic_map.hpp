#pragma once
// The synthetic edition's playable map (MAP01) and the program-file tables a game on it needs.
// The map is flat open land at ground level 3 with a river, a forest, fields and two towns of
// houses, apartment blocks, shops and offices about two dozen cells apart, and a village across
// the river. Between the towns a
// corridor of open land is kept free, straight along direction 3, where a rail line with a
// station at each end fits; a road corridor runs through the southern town for a bus line. No
// track is laid: the player builds everything. Every value is made up.
#include <cstdint>
#include <filesystem>
#include <vector>

#include <vlk/sim/transport/route.hpp>
#include <vlk/world/fixtures.hpp>
#include <vlk/world/map_data.hpp>

namespace vlk::content::fixtures {

inline constexpr int kPlayableMap = 1;

// Where things lie on the playable map (cells as (x, y); direction 3 runs one row down and half a
// column left, direction 1 one row up and half a column left, as the program file's neighbour
// table gives them).
namespace playable {
inline constexpr int kGround = 3;
// The rail corridor: kLineCells cells from kLineStart in direction 3.
inline constexpr sim::transport::Cell kLineStart{46, 20};
inline constexpr int kLineCells = 26;
// Stations of type 0 (the building row one step in direction 5 from the track, along direction
// 3): their track rows are the line's cells kStationA .. kStationA + 4 and kStationB .. + 4.
inline constexpr int kStationA = 1;
inline constexpr int kStationB = 20;
// The road corridor for the bus line: kRoadCells cells from kRoadStart in direction 3, through
// the southern town; bus stops of type 0 stand one step in direction 5 of the road.
inline constexpr sim::transport::Cell kRoadStart{30, 34};
inline constexpr int kRoadCells = 16;
// The river: columns kRiverX and kRiverX + 1 from the top to the bottom of the map (the road
// and rail corridors stay east of it, a village lies west of it), its water at the ground level
// over a bed whose corners lie at kRiverBed; the cells beside it slope down to it.
inline constexpr int kRiverX = 18;
inline constexpr std::uint8_t kRiverBed = 8;
// The forest: cells x kForestX0..kForestX1, y kForestY0..kForestY1.
inline constexpr int kForestX0 = 21;
inline constexpr int kForestX1 = 29;
inline constexpr int kForestY0 = 66;
inline constexpr int kForestY1 = 104;
}  // namespace playable

// Ground sprites of the map (cell sprites at the ground level).
namespace ground {
inline constexpr std::uint8_t kOpenLand = 0x00;
inline constexpr std::uint8_t kField = 0xB3;
inline constexpr std::uint8_t kForest = 0xB8;
inline constexpr std::uint8_t kWater = 0x34;
inline constexpr std::uint8_t kHouses = 0xBD;
inline constexpr std::uint8_t kApartments = 0xBC;
inline constexpr std::uint8_t kShops = 21;
inline constexpr std::uint8_t kOffices = 22;
}  // namespace ground

// The cells of the line (kLineCells from kLineStart in direction 3) and of the road.
std::vector<sim::transport::Cell> playable_line();
std::vector<sim::transport::Cell> playable_road();

// The map's files (AV.DAT named "ZWEI STAEDTE", starting on 1 January 1951 with the map view on
// the northern town).
world::MapFiles playable_map_files();
// Writes them as a map folder (created).
void write_playable_map(const std::filesystem::path& folder);

// The files of one of the edition's other maps: flat void ground without a town, named "MAPnn",
// starting on 1 January of 1950 + map, with the scenario number of the map, both map windows at
// zoom 1 and the catalogue's use counts as the game keeps them.
world::MapFiles plain_map_files(int map);

// Adds what buying and running trains and buses and town passengers read from the program file:
// capacity, fare, price and speed of every model 1..52 (the ones the simulation kit defines keep
// their values), the block weights of the town ground sprites and the occupancy bytes that mark
// station and bus-stop buildings.
void add_playable_tables(world::fixtures::ExeContent& content);

}  // namespace vlk::content::fixtures

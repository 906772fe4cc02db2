// The synthetic edition's playable map and the program-file tables that a game on it reads.
#include <vlk/content/synthetic_map.hpp>

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include <vlk/core/format.hpp>

#include <vlk/sim/transport/map_layers.hpp>
#include <vlk/sim/transport/movement.hpp>
#include <vlk/sim/transport_fixtures.hpp>

namespace vlk::content::fixtures {

namespace {

namespace fs = std::filesystem;
namespace wf = world::fixtures;
using sim::transport::Cell;

// Rows of the cell catalogue from row 1, one per ground sprite: the sprite at the ground level,
// nothing below or above it. Row 0 stays the void row, whose cells the map view draws as bare
// terrain without their sprites.
constexpr std::array<std::uint8_t, 8> kRows{ground::kOpenLand, ground::kField,      ground::kForest, ground::kWater,
                                            ground::kHouses,   ground::kApartments, ground::kShops,  ground::kOffices};

unsigned row_of(std::uint8_t sprite) {
  for (unsigned r = 0; r < kRows.size(); ++r)
    if (kRows[r] == sprite) return r + 1;
  throw std::logic_error("playable map: no catalogue row for the sprite");
}

// AV.DAT words the game reads for the start of a game: the scenario number (the map's number, as
// the game starts its maps), the map windows' cameras, zoom and level.
constexpr std::size_t kScenario = 0x00;
constexpr std::size_t kCameraX = 0x3E;
constexpr std::size_t kCameraY = 0x42;
constexpr std::size_t kZoom = 0x54;
constexpr std::size_t kLevel = 0x5C;
// The opening view's top-left cell. The view keeps it on any canvas and grows to the right and
// down from it, so it is chosen for the canvas of a first start on a 1920x1080 monitor, 960x540
// (zoom 2): there the southern town shows on the left, the northern one on the right and the
// line's open land between them, right of the tool windows; a 1280x800 window shows more of both.
constexpr Cell kCamera{25, 0};

void put_word(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
  bytes.at(at) = static_cast<std::uint8_t>(value & 0xFF);
  bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

// A cell's distance in rows and half columns from the nearest of `cells`, as a rough measure of
// how close it lies to a corridor.
int distance(Cell c, const std::vector<Cell>& cells) {
  int best = 1 << 20;
  for (const Cell& k : cells) {
    const int dx = std::abs((2 * c.x + (c.y & 1)) - (2 * k.x + (k.y & 1)));
    const int dy = std::abs(c.y - k.y);
    best = std::min(best, std::max(dx, dy));
  }
  return best;
}

// The town ground of a cell of a town: mostly houses, apartment blocks in the middle, a few
// shops and offices, the pattern made up from the cell's coordinates.
std::uint8_t town_sprite(Cell c, Cell centre) {
  const int d = std::max(std::abs(c.x - centre.x) * 2, std::abs(c.y - centre.y) / 2);
  const int mix = (c.x * 7 + c.y * 3) % 11;
  if (d <= 2 && mix < 3) return ground::kOffices;
  if (d <= 3 && mix < 5) return ground::kShops;
  if (d <= 4) return ground::kApartments;
  return ground::kHouses;
}

// A cell's centre on the map screen, in pixels: columns 32 apart with odd rows shifted half a
// column, rows 8 apart.
struct Pixel {
  int x;
  int y;
};
Pixel pixel(Cell c) { return {32 * c.x + 16 * (c.y & 1), 8 * c.y}; }

struct Town {
  Cell centre;
  int radius;  // in pixels on the map screen
};

constexpr std::array<Town, 3> kTowns{{{{47, 26}, 160}, {{30, 46}, 176}, {{10, 24}, 96}}};

bool in_town(Cell c, const Town& t) {
  const Pixel a = pixel(c);
  const Pixel b = pixel(t.centre);
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) <= t.radius * t.radius;
}

}  // namespace

std::vector<Cell> playable_line() { return sim::fixtures::run(playable::kLineStart, 3, playable::kLineCells); }

std::vector<Cell> playable_road() { return sim::fixtures::run(playable::kRoadStart, 3, playable::kRoadCells); }

world::MapFiles playable_map_files() {
  world::MapFiles files = wf::blank_map_files();
  std::fill(files.mh.begin(), files.mh.end(), static_cast<std::uint8_t>(4 * playable::kGround));
  for (unsigned r = 0; r < kRows.size(); ++r) wf::set_db_sprite(files, r + 1, playable::kGround, kRows[r]);
  // The river's bed lies one level lower, so that its water at the ground level shows above it;
  // the cells on its banks slope down to it and show their terrain alone (the void row).
  const auto bed = [](int column) { return column >= playable::kRiverX && column <= playable::kRiverX + 2; };
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      if (bed(x)) files.mh[static_cast<std::size_t>(y) * 128 + static_cast<std::size_t>(x)] = playable::kRiverBed;
    }
  }

  // Corridors of open land: the line and the cells beside it where stations and their buildings
  // stand, and the road with its bus stops.
  const std::vector<Cell> line = playable_line();
  const std::vector<Cell> road = playable_road();
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      const Cell c{x, y};
      std::uint8_t sprite = ground::kOpenLand;
      const int side = x + (y & 1);  // the column of the cell's top and bottom corners
      const int low = (bed(side) ? 2 : 0) + (bed(x) ? 1 : 0) + (bed(x + 1) ? 1 : 0);
      if (low > 0 && low < 4) {
        wf::set_cell_type(files, x, y, 0);
        continue;
      }
      if (low == 4) {
        sprite = ground::kWater;
      } else if (x >= playable::kForestX0 && x <= playable::kForestX1 && y >= playable::kForestY0 &&
                 y <= playable::kForestY1) {
        sprite = ground::kForest;
      } else if (x >= 34 && x <= 50 && y >= 72 && y <= 104 && (x + y / 6) % 5 != 0) {
        sprite = ground::kField;
      } else if (distance(c, line) > 3 && distance(c, road) > 3) {
        for (const Town& t : kTowns) {
          if (in_town(c, t)) {
            sprite = town_sprite(c, t.centre);
            break;
          }
        }
      }
      wf::set_cell_type(files, x, y, row_of(sprite));
      // A grown forest (crop stage 3 in the two top bits of the cell's MR word).
      if (sprite == ground::kForest) {
        const std::size_t i = 2 * (static_cast<std::size_t>(y) * 128 + static_cast<std::size_t>(x));
        files.mr.at(i + 1) = static_cast<std::uint8_t>(files.mr.at(i + 1) | 0xC0);
      }
    }
  }

  // The catalogue's use counts as the game keeps them.
  sim::transport::MapLayers layers;
  if (!layers.load_raw(files.mb, files.mr, files.mh, files.ma, files.db, files.dr, files.dc))
    throw std::logic_error("playable map: the layers were refused");
  layers.recount();
  files.dc = layers.dc_bytes();

  wf::set_info(files, "ZWEI STAEDTE", 1951, 1, 1, 0);
  put_word(files.av, kScenario, static_cast<std::uint16_t>(kPlayableMap));
  for (std::size_t view = 0; view < 2; ++view) {
    put_word(files.av, kCameraX + 2 * view, static_cast<std::uint16_t>(kCamera.x));
    put_word(files.av, kCameraY + 2 * view, static_cast<std::uint16_t>(kCamera.y));
    put_word(files.av, kZoom + 2 * view, 1);
    put_word(files.av, kLevel + 2 * view, 15);
  }
  return files;
}

void write_playable_map(const fs::path& folder) { wf::write_map_folder(folder, playable_map_files()); }

world::MapFiles plain_map_files(int map) {
  world::MapFiles files = wf::blank_map_files(true);
  sim::transport::MapLayers layers;
  if (!layers.load_raw(files.mb, files.mr, files.mh, files.ma, files.db, files.dr, files.dc))
    throw std::logic_error("plain map: the layers were refused");
  layers.recount();
  files.dc = layers.dc_bytes();
  wf::set_info(files, fmt::format("MAP{:02}", map), static_cast<std::uint16_t>(1950 + map), 1, 1, 0);
  put_word(files.av, kScenario, static_cast<std::uint16_t>(map));
  for (std::size_t view = 0; view < 2; ++view) put_word(files.av, kZoom + 2 * view, 1);
  return files;
}

namespace {

// The occupancy bytes of the station and bus-stop buildings: station buildings (200..215) are
// station cells (0xF0), bus stops (216..223) bus-stop cells (0xF1). A click on the map finds a
// station or bus stop only on a cell that reads one of these; the town's land classes count
// them as well.
void add_station_cell_kinds(wf::ExeContent& content) {
  constexpr unsigned kOccupancy = sim::fixtures::kOccupancyTable;
  for (unsigned sprite = 200; sprite <= 215; ++sprite) content.set_u8(kOccupancy + sprite, 0xF0);
  for (unsigned sprite = 216; sprite <= 223; ++sprite) content.set_u8(kOccupancy + sprite, 0xF1);
}

}  // namespace

void add_playable_tables(wf::ExeContent& content) {
  namespace model = sim::fixtures::model;
  constexpr std::array<std::uint8_t, 5> kKitModels{model::kTrain, model::kMonorail, model::kGoods, model::kBus,
                                                   model::kProject};
  for (unsigned m = 1; m <= 52; ++m) {
    bool kit = false;
    for (const std::uint8_t k : kKitModels) kit = kit || k == m;
    if (kit) continue;
    // Passenger trains 1..30 earn more and run faster with their number, monorails 31..32, goods
    // trains 33..42 carry freight, buses 43..52.
    unsigned capacity = 0;
    unsigned fare = 0;
    unsigned price = 0;
    unsigned delay = 0;
    if (m <= 30) {
      capacity = 30 + m % 10;
      fare = 1500 + 50 * m;
      price = 5000 + 250 * m;
      delay = m <= 10 ? 2 : 1;
    } else if (m <= 32) {
      capacity = 36;
      fare = 700;
      price = 9000;
      delay = 1;
    } else if (m <= 42) {
      capacity = 8 + m % 4;
      fare = 400 + 10 * (m - 33);
      price = 8000 + 300 * (m - 33);
      delay = 3;
    } else {
      capacity = 8 + m % 3;
      fare = 1500 + 50 * (m - 43);
      price = 1100 + 60 * (m - 43);
      delay = 1;
    }
    content.set_u8(sim::transport::kCapacity + m, static_cast<std::uint8_t>(capacity));
    content.set_u16(sim::transport::kFare + 2 * m, static_cast<std::uint16_t>(fare));
    content.set_u16(0xEA + 2 * m, static_cast<std::uint16_t>(price));
    content.set_u8(0x7A + m, static_cast<std::uint8_t>(delay));
  }
  // Block weights of the town ground (the town passengers): houses and apartment blocks count
  // as homes, shops and offices keep the simulation kit's weights.
  constexpr unsigned kBlockWeights = 14428;
  content.set_u8(kBlockWeights + ground::kHouses, 5);
  content.set_u8(kBlockWeights + ground::kApartments, 9);
  add_station_cell_kinds(content);
}

}  // namespace vlk::content::fixtures

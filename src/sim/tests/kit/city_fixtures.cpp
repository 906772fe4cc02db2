#include <vlk/sim/city_fixtures.hpp>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace vlk::sim::fixtures {
namespace {

namespace wf = world::fixtures;
constexpr unsigned kWeights = 14428;
constexpr unsigned kSpriteKinds = 7218;

void add_building_tables(wf::ExeContent& c) {
  namespace b = building;
  // Footprints of ids 168..191 and their piece words.
  unsigned pieces = 0;
  for (unsigned k = 0; k < 24; ++k) {
    const std::uint8_t fp = b::kFootprints[k];
    c.set_u8(b::kFootprintBytes + 168 + k, fp);
    pieces += static_cast<unsigned>((fp & 15) * (fp >> 4));
  }
  for (unsigned i = 0; i < pieces; ++i) c.set_u16(b::kPieceWords + 2 * i, static_cast<std::uint16_t>(b::kPieceBase + i));
  // Variant counts (transport) and cursor snaps.
  for (unsigned t = 0; t < 30; ++t) c.set_u16(15812 + 2 * t, 0);
  for (const auto& [tool, n] : b::kVariantCounts) c.set_u16(15812 + 2 * static_cast<unsigned>(tool), static_cast<std::uint16_t>(n));
  for (unsigned t = 10; t < 18; ++t) c.set_u16(15226 + 2 * t, 0);
  c.set_u16(15226 + 2 * 10, 2);
  c.set_u16(15226 + 2 * 11, 3);
  for (unsigned w = 0; w < 10; ++w) c.set_u16(15262 + 2 * w, 0);
  // Tool 11 starts at pair 2: variant 0 snaps {u 3, v 2}, variant 1 not at all, variant 2 {u 2, v 1}.
  c.set_u16(15270, 2);
  c.set_u16(15272, 3);
  c.set_u16(15278, 1);
  c.set_u16(15280, 2);
  // Occupancy: open ground (empty town ground and own land) and water.
  c.set_u8(kSpriteKinds + 0, 128);
  c.set_u8(kSpriteKinds + city_sprite::kPlain, 128);
  c.set_u8(kSpriteKinds + 52, 129);
  // Tower storeys (ids 150..166) and height limits (ids 150..167; 167 lies in the transport window);
  // the limits of ids 150..157 are also the heights town growth draws its towers from.
  for (unsigned id = 150; id <= 166; ++id) c.set_u16(3762 + 2 * id, id == 150 ? 5 : id == 151 ? 3 : 4);
  for (unsigned id = 150; id <= 167; ++id) c.set_u8(9 * id - 840, id == 167 ? 7 : 6);
  // Tower cell directions.
  const std::array<std::uint16_t, 8> dirs{3, 5, 1, 3, 5, 7, 1, 0x8000};
  for (unsigned j = 0; j < 8; ++j) c.set_u16(15976 + 2 * j, dirs[j]);
  // Shore exclusions: only water.
  c.set_u16(15916, 52);
  for (unsigned k = 1; k < 14; ++k) c.set_u16(15916 + 2 * k, 0xFFFF);
  // Lake templates: large template t all 40 + t (template 1 with open corners); port template t
  // 44 + t along its middle row.
  for (unsigned t = 0; t < 4; ++t) {
    for (unsigned i = 0; i < 16; ++i) {
      const bool corner = i == 0 || i == 3 || i == 12 || i == 15;
      c.set_u16(15450 + 2 * (16 * t + i), t == 1 && corner ? 255 : static_cast<std::uint16_t>(40 + t));
    }
    for (unsigned i = 0; i < 9; ++i) c.set_u16(15578 + 2 * (9 * t + i), i / 3 == 1 ? static_cast<std::uint16_t>(44 + t) : 255);
  }
  // Growth types and chances: no type is ever chosen until a test sets chances.
  const std::array<std::uint8_t, 8> types{0, 189, 188, 152, 254, 157, 179, 255};
  for (unsigned j = 0; j < 8; ++j) c.set_u8(14736 + j, types[j]);
  for (unsigned i = 0; i < 64; ++i) c.set_u8(14744 + i, 0);
  // Ski slopes: directions and sprites of slope 0 (down along 5) and slope 1 (down along 3).
  // Word n is the step after cell n; the cells run n = 3, 2, 1, 0.
  const std::array<std::array<std::uint16_t, 4>, 2> ski_dirs{{{0x8000, 3, 5, 5}, {0x8000, 5, 3, 3}}};
  for (unsigned s = 0; s < 2; ++s) {
    for (unsigned n = 0; n < 4; ++n) {
      c.set_u16(15944 + 8 * s + 2 * n, ski_dirs[s][n]);
      c.set_u16(15960 + 8 * s + 2 * n, static_cast<std::uint16_t>(b::kSkiSprite + 4 * s + n));
    }
  }
}

}  // namespace

wf::ExeContent city_exe_content() {
  wf::ExeContent c = transport_exe_content();
  for (unsigned s = 0; s < 256; ++s) {
    c.set_u8(kWeights + s, 0);
    c.set_u8(kSpriteKinds + s, 0);
  }
  c.set_u8(kWeights + city_sprite::kHouse, 7);
  c.set_u8(kWeights + city_sprite::kShop, 26);
  c.set_u8(kWeights + city_sprite::kOffice, 46);
  c.set_u8(kWeights + city_sprite::kFactory, 66);
  c.set_u8(kWeights + city_sprite::kPark, 86);
  c.set_u8(kWeights + kPassageTrack, kPassageWeight);
  c.set_u8(kSpriteKinds + city_sprite::kKind240, 240);
  c.set_u8(kSpriteKinds + city_sprite::kKind241, 241);
  c.set_u8(kSpriteKinds + city_sprite::kKind253, 253);
  for (unsigned i = 0; i < 82; ++i) c.set_u16(3842 + 2 * i, static_cast<std::uint16_t>(building_price(i)));
  add_building_tables(c);
  return c;
}

world::MapFiles flat_map_files(int ground) {
  if (ground < 0 || ground > 15) throw std::invalid_argument("flat_map_files: ground level outside 0..15");
  world::MapFiles files = wf::blank_map_files();
  std::fill(files.mh.begin(), files.mh.end(), static_cast<std::uint8_t>(4 * ground));
  return files;
}

city::CityTables city_tables(const wf::ExeContent& content) {
  city::CityTables tables;
  city::load_game_tables(tables, wf::game_tables(content));
  if (!tables.fully_loaded()) throw std::logic_error("the synthetic program file lacks city bytes");
  return tables;
}

Town::Town(const world::MapFiles& files, bool with_rng)
    : net(make_network(files, Records{}, transport_tables(city_exe_content()))), city(net) {
  city.tables = city_tables();
  city.init_from_tables();
  if (with_rng) city.rng = &rng;
}

void Town::sprite(int x, int y, int level, std::uint8_t s) {
  if (!net.map.set_cell_sprite(x, y, level, s)) throw std::logic_error("Town::sprite: the catalogue refused");
}

void Town::track(int x, int y, int level, std::uint8_t t) {
  if (!net.map.set_track_sprite(x, y, level, t)) throw std::logic_error("Town::track: the catalogue refused");
}

void Town::flat(int level, std::uint8_t s, transport::Cell from, transport::Cell to) {
  for (auto& h : net.map.mh) h = static_cast<std::uint8_t>((h & 0xC0) | (4 * level));
  for (int y = from.y; y <= to.y; ++y)
    for (int x = from.x; x <= to.x; ++x) sprite(x, y, level, s);
}

void Town::growth_table(std::uint8_t type, std::int8_t chance) {
  for (unsigned j = 0; j < 8; ++j) city.tables.set_u8(14736 + j, type);
  for (unsigned i = 0; i < 64; ++i) city.tables.set_u8(14744 + i, static_cast<std::uint8_t>(chance));
}

void Town::site(int k, transport::Cell c, int level, std::uint16_t budget) {
  transport::StopTable& table = k < 60 ? net.stations : net.bus_stops;
  const auto r = static_cast<std::size_t>(k < 60 ? k : k - 60);
  table.set_byte(r, 0, static_cast<std::uint8_t>(c.x));
  table.set_byte(r, 1, static_cast<std::uint8_t>(c.y));
  table.set_byte(r, 2, static_cast<std::uint8_t>(level));
  table.set_stat(r, 4, budget);
}

std::uint16_t Town::budget(int k) const {
  const transport::StopTable& table = k < 60 ? net.stations : net.bus_stops;
  return table.stat(static_cast<std::size_t>(k < 60 ? k : k - 60), 4);
}

void Town::sea(int x0, int y0, int x1, int y1) {
  // One catalogue row serves every water cell: paint the first, then point the others at its row.
  sprite(x0, y0, 3, 52);
  const unsigned type = net.map.cell_type(x0, y0);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) net.map.store_cell_type(x, y, type);
  net.map.recount();
}

void Town::all_weights(std::uint8_t w) {
  for (unsigned s = 0; s < 256; ++s) {
    city.tables.set_u8(kWeights + s, w);
    net.tables.set_u8(kWeights + s, w);
  }
}

}  // namespace vlk::sim::fixtures

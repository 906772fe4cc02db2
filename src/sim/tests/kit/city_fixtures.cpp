#include <vlk/sim/city_fixtures.hpp>

#include <stdexcept>

namespace vlk::sim::fixtures {
namespace {

namespace wf = world::fixtures;
constexpr unsigned kWeights = 14428;
constexpr unsigned kSpriteKinds = 7218;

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
  return c;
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

/*
 * Carries city values from a City into the decoded AV image and the set's event files with
 * write_city, and back with read_city. The image is decoded from the set first and then passed to
 * both calls together with it, since some values live in the image's words and others in separate
 * files. Bits and bytes that the city does not own must pass through a write unchanged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <vlk/save/city_values.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/transport/network.hpp>

namespace vlk::save {
namespace {

using sim::city::City;
using sim::transport::Network;

TEST(CityValues, AirportCountFollowsThePlaneRecords) {
  struct Case {
    std::uint16_t word;
    std::size_t planes;
    std::uint16_t airports;
  };
  // A zero word means no airport whatever the planes. Otherwise these cases give half the planes
  // rounded down, but at least one: 7 planes make 3 airports and 0 planes make 1.
  for (const Case c : {Case{0, 4, 0}, Case{1, 2, 1}, Case{1, 4, 2}, Case{1, 7, 3}, Case{1, 0, 1}}) {
    SaveSet set;
    AvImage image = decode_av(set.file(SaveFile::av));
    image.set_word(3714, c.word);
    image.state.planes.records.resize(c.planes);
    Network net;
    City city(net);
    read_city(set, image, city);
    EXPECT_EQ(city.state.stats.airport, c.airports) << c.word << " " << c.planes;
    // Saved back as the DOS game knows it: one airport or none.
    write_city(city, image, set);
    EXPECT_EQ(image.word(3714), c.word) << c.word << " " << c.planes;
  }
}

TEST(CityValues, WrittenValuesReadBackAndForeignBitsStay) {
  SaveSet set;
  AvImage image = decode_av(set.file(SaveFile::av));
  image.set_word(20, 0x0001);  // bit 0 belongs to another owner
  image.raw[6000] = 0x5A;      // a byte outside the city's words
  Network net;
  City city(net);
  sim::city::CityState& s = city.state;
  s.scenario = 7;
  // Bit 0 is clear in this value, so the foreign bit set above shows up in the merged word: 0x1234
  // | 0x0001 = 0x1235.
  s.market.majority_a = 0x1234;
  s.market.majority_b = 77;
  s.market.outside_holder = 4000;
  s.market.trend = 3;
  s.market.ref_index = -5;
  s.scan_index = 11;
  s.stage_index = 12;
  s.factory_phase = 13;
  s.stats.ports = 2;
  ASSERT_GE(s.subs.alloc(4, 30, 40), 0);
  ASSERT_GE(s.subs.alloc(20, 9, 8), 0);
  s.subs.counter[1] = 500;
  s.subs.last[0] = 65535;
  // News entries count from 1 and file bytes from 0, so ce(75) is byte 74 of its file.
  s.news.ci(1) = 1;
  s.news.ce(75) = 2;
  s.news.cj(149) = 3;
  net.city.size_class = 2;
  write_city(city, image, set);
  EXPECT_EQ(image.word(20), 0x1235);
  EXPECT_EQ(image.raw[6000], 0x5A);
  EXPECT_EQ(set.file(SaveFile::ci)[0], 1);
  EXPECT_EQ(set.file(SaveFile::ce)[74], 2);
  EXPECT_EQ(set.file(SaveFile::cj)[148], 3);

  // A new network and city make sure the values come from the image and the set; size_class is
  // read into the network, not into the city's state.
  Network net2;
  City back(net2);
  read_city(set, image, back);
  EXPECT_EQ(back.state.scenario, 7);
  EXPECT_EQ(back.state.market, s.market);
  EXPECT_EQ(back.state.subs, s.subs);
  EXPECT_EQ((std::vector<unsigned>{back.state.scan_index, back.state.stage_index, back.state.factory_phase,
                                   back.state.stats.ports, back.state.stats.airport, net2.city.size_class}),
            (std::vector<unsigned>{11, 12, 13, 2, 0, 2}));
  EXPECT_EQ(back.state.news.ci(1), 1);
  EXPECT_EQ(back.state.news.ce(75), 2);
  EXPECT_EQ(back.state.news.cj(149), 3);
}

}  // namespace
}  // namespace vlk::save

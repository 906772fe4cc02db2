/*
 * Copies the city's values between the AV.DAT image, the CI, CE and CJ files and the simulation's
 * city. read_city and write_city mirror each other offset by offset, so a change to one needs the
 * same change in the other. Two words are not plain copies: majority A shares its word with a
 * foreign bit, and the airport count is partly derived from the plane records. Both functions use
 * c.net, which must be set.
 */
#include <vlk/save/city_values.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <vlk/core/log.hpp>

namespace vlk::save {
namespace {

namespace city = sim::city;

// Byte offsets of the city's words in AV.DAT.
constexpr std::size_t kScenario = 0;
constexpr std::size_t kMajorityA = 20;
constexpr std::size_t kOutsideHolder = 22;
constexpr std::size_t kMajorityB = 24;
constexpr std::size_t kScanIndex = 96;
constexpr std::size_t kStageIndex = 176;
constexpr std::size_t kFactoryPhase = 294;
// The table's 512 entries take 1024 bytes per array, so the offsets follow on: 404 + 1024 = 1428
// and 1428 + 1024 = 2452.
constexpr std::size_t kSubCounter = 404;
constexpr std::size_t kSubLast = 1428;
constexpr std::size_t kSubCells = 2452;  // y, then x, per entry
constexpr std::size_t kSubCounts = 3604;
constexpr std::size_t kSizeClass = 3706;
constexpr std::size_t kAirport = 3714;
constexpr std::size_t kPorts = 3716;
constexpr std::size_t kTrend = 3748;
constexpr std::size_t kRefIndex = 3750;

// The news events whose windows the three files hold: 1 up to the smallest of 149 and the sizes.
std::size_t news_events(const SaveSet& set) {
  // Event j sits at byte j - 1, so the smallest size is also the last event that all three files
  // can hold. An empty file gives 0 and the loops do nothing.
  return std::min({std::size_t{149}, set.file(SaveFile::ci).size(), set.file(SaveFile::ce).size(),
                   set.file(SaveFile::cj).size()});
}

}  // namespace

void read_city(const SaveSet& set, const AvImage& image, city::City& c) {
  city::CityState& s = c.state;
  s.scenario = image.word(kScenario);
  // Bit 0 is not part of the value: 0x0035 is read as 0x0034. write_city puts the bit back.
  s.market.majority_a = static_cast<std::uint16_t>(image.word(kMajorityA) & ~1u);
  s.market.outside_holder = image.word(kOutsideHolder);
  s.market.majority_b = image.word(kMajorityB);
  s.scan_index = image.word(kScanIndex);
  s.stage_index = image.word(kStageIndex);
  s.factory_phase = image.word(kFactoryPhase);
  for (std::size_t i = 0; i < city::Subsidiaries::kEntries; ++i) {
    s.subs.counter[i] = image.word(kSubCounter + 2 * i);
    s.subs.last[i] = image.word(kSubLast + 2 * i);
    s.subs.y[i] = image.raw[kSubCells + 2 * i];
    s.subs.x[i] = image.raw[kSubCells + 2 * i + 1];
  }
  for (std::size_t k = 0; k < city::Subsidiaries::kCategories; ++k) s.subs.count[k] = image.word(kSubCounts + 2 * k);
  // Just a warning; the counts stay as read.
  if (!s.subs.counts_fit()) {
    VLK_LOG_WARN("save", "city: the subsidiary counts add up to {}, more than the table's 512 entries",
                 s.subs.total());
  }
  const std::uint16_t airport = image.word(kAirport);
  const std::size_t planes = image.state.planes.records.size();
  // A word of 0 stays 0 whatever the planes. Otherwise each two plane records beyond the first two
  // add one: word 1 with 6 records gives 1 + 2 = 3. The test for fewer than two keeps the unsigned
  // subtraction from wrapping. The image's plane records must be decoded before this.
  s.stats.airport = airport == 0 ? 0 : static_cast<std::uint16_t>(airport + (planes < 2 ? 0 : (planes - 2) / 2));
  s.stats.ports = image.word(kPorts);
  s.market.trend = image.word(kTrend);
  s.market.ref_index = static_cast<std::int16_t>(image.word(kRefIndex));
  c.net->city.size_class = image.word(kSizeClass);
  const std::size_t events = news_events(set);
  for (std::size_t j = 1; j <= events; ++j) {
    s.news.ci(j) = set.file(SaveFile::ci)[j - 1];
    s.news.ce(j) = set.file(SaveFile::ce)[j - 1];
    s.news.cj(j) = set.file(SaveFile::cj)[j - 1];
  }
}

void write_city(const city::City& c, AvImage& image, SaveSet& set) {
  const city::CityState& s = c.state;
  image.set_word(kScenario, s.scenario);
  // Bit 0 comes from the image and the rest from the city: 0x0035 with a majority of 0x0040 gives
  // 0x0041. The image must therefore still hold the earlier word.
  image.set_word(kMajorityA,
                 static_cast<std::uint16_t>((image.word(kMajorityA) & 1u) | (s.market.majority_a & ~1u)));
  image.set_word(kOutsideHolder, s.market.outside_holder);
  image.set_word(kMajorityB, s.market.majority_b);
  image.set_word(kScanIndex, s.scan_index);
  image.set_word(kStageIndex, s.stage_index);
  image.set_word(kFactoryPhase, s.factory_phase);
  for (std::size_t i = 0; i < city::Subsidiaries::kEntries; ++i) {
    image.set_word(kSubCounter + 2 * i, s.subs.counter[i]);
    image.set_word(kSubLast + 2 * i, s.subs.last[i]);
    image.raw[kSubCells + 2 * i] = s.subs.y[i];
    image.raw[kSubCells + 2 * i + 1] = s.subs.x[i];
  }
  for (std::size_t k = 0; k < city::Subsidiaries::kCategories; ++k) image.set_word(kSubCounts + 2 * k, s.subs.count[k]);
  // Stores just whether there is an airport. The rest of the count comes back from the plane
  // records on reading, so a 3 is written as 1.
  image.set_word(kAirport, s.stats.airport > 0 ? 1 : 0);
  image.set_word(kPorts, s.stats.ports);
  image.set_word(kTrend, s.market.trend);
  // The cast keeps the bit pattern, so -1 is stored as 0xFFFF and read back as -1.
  image.set_word(kRefIndex, static_cast<std::uint16_t>(s.market.ref_index));
  image.set_word(kSizeClass, c.net->city.size_class);
  const std::size_t events = news_events(set);
  for (std::size_t j = 1; j <= events; ++j) {
    set.file(SaveFile::ci)[j - 1] = s.news.ci(j);
    set.file(SaveFile::ce)[j - 1] = s.news.ce(j);
    set.file(SaveFile::cj)[j - 1] = s.news.cj(j);
  }
}

}  // namespace vlk::save

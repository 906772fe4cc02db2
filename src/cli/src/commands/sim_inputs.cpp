/*
 * Turns raw game files into the starting values of a city. File reads go through read_head, which
 * cuts the data off at a limit and reports an absent file as a normal result; word then decodes
 * little-endian pairs from the buffers. The price inputs tolerate missing files and fall back to
 * empty data, whereas a map image of the wrong size is refused with an exception before the city
 * is touched.
 */
#include "sim_inputs.hpp"

#include <cstddef>
#include <string>
#include <system_error>

#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/sim/city/market.hpp>
#include <vlk/sim/city/news.hpp>
#include <vlk/sim/game_state.hpp>

namespace vlk::cli::sim_inputs {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kPaletteBytes = 6144;
constexpr std::size_t kBaseDatBytes = 72;  // 36 words
constexpr std::size_t kDipBytes = 16;
constexpr std::size_t kDipDayNight = 14;
constexpr std::size_t kAvBytes = 7168;

// With found false the other two fields keep their empty defaults, so callers may test the byte
// count alone.
struct Optional {
  bool found = false;
  std::uint64_t size = 0;
  std::vector<std::uint8_t> bytes;  // the first bytes, up to the limit asked for
};

// The size of a regular file and its first `limit` bytes; nothing beyond them is read, so a huge
// file costs no more than a small one.
Optional read_head(const fs::path& path, std::uint64_t limit) {
  // Links are followed first, so a link to a regular file counts; a folder or device is treated
  // like a missing file.
  const files::Result<files::PathInfo> there = files::try_look_at(path, files::Links::follow);
  if (!there || there->kind != files::Kind::regular) return {};
  const formats::FileSource source(path);
  Optional file{true, source.size(), {}};
  // size keeps the full length while bytes is cut, which lets a caller notice a file that is too
  // long.
  const std::uint64_t n = file.size < limit ? file.size : limit;
  file.bytes = source.read_vector(0, static_cast<std::size_t>(n));
  return file;
}

// Low byte first: 0x34 0x12 gives 0x1234. The offset is not checked, so offset + 1 must lie inside
// the span.
std::uint16_t word(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

}  // namespace

// 847700 gives 6622 per row and 6706 for row 0, so the 128 rows add up to the total again.
std::int32_t land_row_value(std::int32_t total, unsigned row) noexcept {
  const std::int32_t share = total / 128;
  return row == 0 ? share + total % 128 : share;
}

void load_base_prices(sim::city::BasePriceSource& source, const fs::path& data_folder) {
  std::vector<std::uint8_t> palettes[3];
  for (unsigned n = 1; n <= 3; ++n) {
    const fs::path path = data_folder / fmt::format("PLT{}.COL", n);
    // Only a palette of the exact size is read at all.
    Optional file = read_head(path, kPaletteBytes);
    if (!file.found || file.size != kPaletteBytes) {
      VLK_LOG_WARN("cli", "sim run: {} missing or not 6144 bytes; its palette words stay 0", log::path_str(path));
      continue;
    }
    // Files count from 1 and slots from 0; a skipped file leaves its slot empty without shifting
    // the others.
    palettes[n - 1] = std::move(file.bytes);
  }
  const Optional base = read_head(data_folder / "BASE.DAT", kBaseDatBytes);
  sim::city::set_base_inputs(source, palettes[0], palettes[1], palettes[2], base.bytes);
  const Optional dip = read_head(data_folder / "DIP.DAT", kDipBytes);
  // The length test must come first, because the word takes bytes 14 and 15, the last two of the
  // 16.
  source.day_night = dip.bytes.size() < kDipBytes || word(dip.bytes, kDipDayNight) != 0;
}

void load_city_av(sim::city::City& city, std::span<const std::uint8_t> av, std::uint32_t scenario) {
  // The fixed offsets below are read unchecked and rely on this test.
  if (av.size() != kAvBytes) {
    throw formats::FormatError(fmt::format("AV.DAT must be {} bytes, found {}", kAvBytes, av.size()));
  }
  // The reset also wants a game state; this one is thrown away afterwards.
  sim::GameState scratch;
  sim::city::news_reset(city, scratch);
  sim::city::CityState& s = city.state;
  s.scenario = static_cast<std::uint16_t>(scenario);
  s.scan_index = word(av, 96);
  s.stage_index = word(av, 176);
  s.factory_phase = word(av, 294);
  for (std::size_t k = 0; k < sim::city::Subsidiaries::kEntries; ++k) {
    s.subs.counter[k] = word(av, 404 + 2 * k);
    s.subs.last[k] = word(av, 1428 + 2 * k);
    // Coordinates are byte pairs, y first: entry 3 has y at 2458 and x at 2459.
    s.subs.y[k] = av[2452 + 2 * k];
    s.subs.x[k] = av[2453 + 2 * k];
  }
  for (std::size_t j = 0; j < sim::city::Subsidiaries::kCategories; ++j) s.subs.count[j] = word(av, 3604 + 2 * j);
  s.market.trend = word(av, 3748);
  // The cast restores the sign: 0xFFFF becomes -1.
  s.market.ref_index = static_cast<std::int16_t>(word(av, 3750));
  s.market.majority_a = 0;
  s.market.majority_b = 0;
  s.market.outside_holder = word(av, 22);
  s.stats.airport = word(av, 3714);
  s.stats.ports = word(av, 3716);
}

}  // namespace vlk::cli::sim_inputs

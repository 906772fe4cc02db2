// libFuzzer target: map and save folders. The first byte says which optional parts exist (bit 0
// AT.DAT, bit 1 the unlimited catalogue's type layer with extra DB.DAT rows, bit 2 the piece
// layer, bit 3 extra vehicle records, bit 4 TV.DAT, bit 5 rotation); the files are filled in
// order from the rest of the input, repeated as often as needed. The cells of the map's edges
// and every ninth cell inside are read and drawn through a sprite resolver over the synthetic
// game tables of the test kit; a cell whose type has no catalogue row is drawn once only (each
// refusal costs a thrown error, and thousands of them would slow the run to a crawl).
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

#include <vlk/formats/error.hpp>
#include <vlk/world/fixtures.hpp>
#include <vlk/world/map_data.hpp>
#include <vlk/world/sprite_resolver.hpp>

namespace {

using namespace vlk::world;

// The input bytes as an endless stream.
class Stream {
 public:
  explicit Stream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint8_t next() {
    if (bytes_.empty()) return 0;
    const std::uint8_t b = bytes_[pos_];
    pos_ = (pos_ + 1) % bytes_.size();
    return b;
  }
  std::vector<std::uint8_t> take(std::size_t count) {
    std::vector<std::uint8_t> out(count);
    for (auto& b : out) b = next();
    return out;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

const GameTables& tables() {
  static const GameTables t = fixtures::game_tables();
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  Stream in(std::span<const std::uint8_t>(data + 1, size - 1));
  MapFiles files;
  for (const auto& spec : kFiles) files.*spec.field = in.take(spec.size);
  if ((flags & 1) != 0) files.at = in.take(kVehicleFile.size);
  if ((flags & 2) != 0) {
    files.mx = in.take(kMapCells);
    const auto extra_types = std::size_t{in.next()} * 4;
    const auto more = in.take(extra_types * kDbLevels);
    files.db.insert(files.db.end(), more.begin(), more.end());
  }
  if ((flags & 4) != 0) {
    files.pieces.resize(kMapCells);
    for (auto& word : files.pieces) {
      const std::uint8_t low = in.next();
      word = static_cast<std::uint16_t>(low | in.next() << 8);
    }
  }
  if ((flags & 8) != 0) files.at_extra = in.take(static_cast<std::size_t>(in.next() % 8) * kVehicleRecordSize);
  std::vector<std::uint8_t> tv;
  if ((flags & 16) != 0) tv = in.take(512);

  try {
    MapData map = MapData::from_files(std::move(files), "fuzz");
    map.set_rotated((flags & 32) != 0);
    const SpriteResolver resolver(tables(), std::move(tv));
    bool refused = false;
    for (int y = 0; y < static_cast<int>(kMapSide); ++y) {
      for (int x = 0; x < static_cast<int>(kMapSide); ++x) {
        if ((x + 3 * y) % 9 != 0 && x % 127 != 0 && y % 127 != 0) continue;
        (void)map.corners(x, y);
        (void)map.height_flags(x, y);
        (void)map.ma_raw(x, y);
        if (map.cell_type(x, y) >= map.cell_types()) {
          if (refused) continue;
          refused = true;
        }
        try {
          (void)map.resolved_sprites_at(x, y, resolver, (x & 1) != 0);
        } catch (const vlk::formats::FormatError&) {
        }
      }
    }
    (void)map.vehicle_cars();
    (void)map.info();
    const auto histogram = map.type_histogram();
    if (std::accumulate(histogram.begin(), histogram.end(), std::uint64_t{0}) != kMapCells) __builtin_trap();
  } catch (const vlk::formats::FormatError&) {
  }
  return 0;
}

// libFuzzer target: the vehicle texts of program files. A synthetic program file of one of the
// four layouts (bits 0..1 of the first byte) holds the seven text tables and the model colours;
// bit 2 reads it as an unknown build (the reference layout), bit 3 cuts the file to the length
// in the next three bytes. The rest of the input is a list of edits, three bytes each: an offset
// into the file's data group and the byte to put there. Reading must either give texts or throw
// the format error.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <vlk/app/windows/vehicle_texts.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/formats/error.hpp>

#include "../tests/windows/vehicle_exe.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk;
  if (size == 0) return 0;
  static const app::VehicleTexts sample = app::test::sample_vehicle_texts();
  static const std::vector<world::fixtures::SyntheticExe> exes = [] {
    std::vector<world::fixtures::SyntheticExe> all;
    for (const auto id : world::fixtures::kLayoutIds) all.push_back(app::test::vehicle_exe(sample, id));
    return all;
  }();
  const std::uint8_t flags = data[0];
  std::size_t pos = 1;
  auto next = [&](int count) {
    unsigned value = 0;
    for (int i = 0; i < count; ++i, ++pos) value |= (pos < size ? unsigned{data[pos]} : 0u) << (8 * i);
    return value;
  };
  std::size_t cut = SIZE_MAX;
  if ((flags & 8) != 0) cut = next(3);
  world::fixtures::SyntheticExe exe = exes[flags & 3];
  const std::size_t ds_file = exe.layout->ds_file;
  while (pos < size && size - pos >= 3) {
    const unsigned offset = next(2);
    exe.bytes[ds_file + offset % world::fixtures::kDsBytes] = static_cast<std::uint8_t>(next(1));
  }
  if (cut < exe.bytes.size()) exe.bytes.resize(cut);
  exe.sha256 = sha256_hex(exe.bytes);
  const formats::KnownExe row = exe.known();
  const std::span<const formats::KnownExe> known = (flags & 4) != 0 ? std::span<const formats::KnownExe>{}
                                                                      : std::span(&row, 1);
  try {
    const app::VehicleTexts texts = app::read_vehicle_texts_from_exe(exe.bytes, known);
    (void)texts.loaded();
  } catch (const formats::FormatError&) {
  }
  return 0;
}

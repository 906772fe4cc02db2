// libFuzzer target: the game tables of program files. The test kit lays out a synthetic program
// file of one of the four layouts (bits 0..1 of the first byte) from its default data segment
// after the input's edits; bit 2 takes the header's paragraph count from the next two bytes and
// bit 3 cuts the file to the length in the next three bytes. The rest of the input is a list of
// edits, three bytes each: a data-segment offset and the byte to put there. The file is read as
// a known build, and a sprite resolver is made from the tables it gives.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <vlk/core/sha256.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/world/exe_tables.hpp>
#include <vlk/world/fixtures.hpp>
#include <vlk/world/sprite_resolver.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::world;
  if (size == 0) return 0;
  static const fixtures::ExeContent defaults = fixtures::default_exe_content();
  const std::uint8_t flags = data[0];
  std::size_t pos = 1;
  // The next `count` bytes as a little-endian number (0 past the end).
  auto next = [&](int count) {
    unsigned value = 0;
    for (int i = 0; i < count; ++i, ++pos) value |= (pos < size ? unsigned{data[pos]} : 0u) << (8 * i);
    return value;
  };
  int paragraphs = -1;
  std::size_t cut = SIZE_MAX;
  if ((flags & 4) != 0) paragraphs = static_cast<int>(next(2));
  if ((flags & 8) != 0) cut = next(3);

  fixtures::ExeContent content = defaults;
  while (pos < size && size - pos >= 3) {
    const unsigned offset = next(2);
    content.ds[offset % fixtures::kDsBytes] = static_cast<std::uint8_t>(next(1));
  }
  const auto& layout = fixtures::layout(fixtures::kLayoutIds[flags & 3]);
  fixtures::SyntheticExe exe = fixtures::build_exe(content, layout);
  if (paragraphs >= 0) {
    exe.bytes[8] = static_cast<std::uint8_t>(paragraphs);
    exe.bytes[9] = static_cast<std::uint8_t>(paragraphs >> 8);
  }
  if (cut < exe.bytes.size()) exe.bytes.resize(cut);
  exe.sha256 = vlk::sha256_hex(exe.bytes);
  const vlk::formats::KnownExe row = exe.known();

  try {
    const GameTables tables = read_exe_tables(exe.bytes, "fuzz.exe", std::span(&row, 1));
    for (const auto& move : fixtures::layout("us-cd").texts) (void)dgroup_text(tables.text_windows, move.reference);
    (void)dgroup_i16(tables.city_windows, 0x1C32);
    const SpriteResolver resolver(tables, {});
    for (std::uint16_t id = 0; id < 512; ++id) {
      for (int level = 0; level < 3; ++level) {
        try {
          (void)resolver.resolve(id, 5 + level, 9 - level, level, static_cast<std::uint16_t>(id * 37));
        } catch (const vlk::formats::FormatError&) {
        }
      }
    }
  } catch (const vlk::formats::FormatError&) {
  }
  return 0;
}

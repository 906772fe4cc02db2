// libFuzzer target: bitmap fonts (.M16 when bit 0 of the first byte is clear, .M08 otherwise;
// bit 1 picks the variant), each rendering every game text code and a text taken from the end of
// the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/formats/font.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::formats;
  if (size == 0) return 0;
  const FontVariant variant = (data[0] & 2) == 0 ? FontVariant::large : FontVariant::small;
  const MemorySource source("fuzz.fnt", std::vector<std::uint8_t>(data + 1, data + size));
  try {
    const BitmapFont font = (data[0] & 1) == 0 ? read_m16(source, variant) : read_m08(source, variant);
    std::string codes;
    for (unsigned c = BitmapFont::kFirstCode; c < 256; ++c) {
      codes += static_cast<char>(c);
      (void)text_advance(font, static_cast<std::uint8_t>(c));
    }
    const TextColors colors{15, 0};
    for (const std::string_view text : {std::string_view(codes), std::string_view(reinterpret_cast<const char*>(data),
                                                                                    size > 64 ? 64 : size)}) {
      const IndexedImage image = render_text(font, text, colors);
      if (image.pixels.size() != std::size_t{image.width} * image.height) __builtin_trap();
    }
  } catch (const FormatError&) {
  }
  return 0;
}

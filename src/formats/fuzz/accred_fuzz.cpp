// libFuzzer target: the identification form's files, the font block of ACCRED.EXE (bit 0 of the
// first byte clear) or the sprites of SWITCH.VSC (set); every glyph and sprite read must hold its
// stated number of pixels.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <vlk/formats/accred.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::formats;
  if (size == 0) return 0;
  const MemorySource source("fuzz.bin", std::vector<std::uint8_t>(data + 1, data + size));
  try {
    if ((data[0] & 1) == 0) {
      const FormFont font = read_accred_font(source);
      if (font.glyphs.size() != std::size_t{font.last} - font.first + 1) __builtin_trap();
      for (const FormGlyph& g : font.glyphs) {
        if (!g.pixels.empty() && g.pixels.size() != std::size_t{g.width} * g.height) __builtin_trap();
      }
      (void)font.text_width(std::string_view(reinterpret_cast<const char*>(data), size > 64 ? 64 : size));
    } else {
      const SwitchLibrary lib = read_switch_vsc(source);
      if (lib.sprites.empty() || lib.sprites.size() > kMaxSprites) __builtin_trap();
      for (const SwitchSprite& s : lib.sprites) {
        if (s.pixels.size() != std::size_t{s.width} * s.height) __builtin_trap();
      }
    }
  } catch (const FormatError&) {
  }
  return 0;
}

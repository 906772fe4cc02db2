// libFuzzer target: windows of the window table T6.FMT drawn with their hit tables. The first
// input byte picks the satellite stage and hit base, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <vlk/formats/texts.hpp>
#include <vlk/ui/fixtures.hpp>
#include <vlk/ui/fmt_renderer.hpp>
#include <vlk/ui/tile_pictures.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk;
  if (size < 1) return 0;
  static const ui::fixtures::FontSet fonts;
  try {
    const formats::T6Fmt fmt =
        formats::read_t6fmt(formats::MemorySource("T6.FMT", std::vector<std::uint8_t>(data + 1, data + size)));
    render::Framebuffer8 fb({640, 480}, 0);
    ui::Canvas canvas(fb);
    // Sprites reach the drawer whatever their id; it must stay inside the work picture's clip.
    ui::TilePictures pictures([](render::Framebuffer8& target, std::uint16_t, render::Point at, std::int32_t,
                                 render::Rect clip) {
      if (clip != render::Rect{0, 0, target.width(), target.height()}) __builtin_trap();
      if (clip.contains(at)) target.put(at, 1);
    });
    const ui::FmtRenderer renderer(fmt, {&fonts.asc16l, &fonts.asc16s, &fonts.asc08l, &fonts.asc08s}, &pictures);
    ui::FmtDrawOptions options;
    options.satellite_stage = data[0] & 3;
    options.hit_base = data[0] >> 2;
    options.bar_clip = ui::ClipRect{-5, 10, 700, 300};
    for (std::size_t i = 0; i < fmt.windows().size() && i < 100; ++i) {
      for (const render::Point at : {render::Point{0, 0}, render::Point{-300, 400}, render::Point{600, -20}}) {
        const ui::DrawnWindow drawn = renderer.draw(canvas, i, at.x, at.y, options);
        if (drawn.hits.empty() || drawn.hits.back().kind != 0) __builtin_trap();
        if (canvas.clip() != ui::ClipRect{0, 0, 639, 479}) __builtin_trap();
      }
    }
  } catch (const formats::FormatError&) {
  }
  return 0;
}

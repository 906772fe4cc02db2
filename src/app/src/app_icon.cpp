// The program's window icon.
#include <vlk/app/app_icon.hpp>

#include <vlk/content/png_decode.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>

namespace vlk::app {

namespace detail {

// Throws FormatError for a picture that is neither RGB nor RGBA, and app_icon passes that on to
// its caller.
render::Rgba32Image decode_app_icon(std::span<const std::uint8_t> png) {
  VLK_LOG_SCOPE("app_icon", "png={} bytes", png.size());
  // The same side feeds the decoder's expectation, the size and the pitch, so the three cannot
  // drift apart.
  constexpr std::uint32_t kSide = 128;
  const content::DecodedPng decoded =
      content::decode_png(png, "app icon (assets/icon/velkor-128.png)", content::PngExpect{kSide, kSide, 16777216});
  if (!decoded.true_colour()) {
    throw formats::FormatError(fmt::format("app icon: colour type {} (expected RGB or RGBA)", decoded.color_type));
  }
  render::Rgba32Image image;
  image.size = {static_cast<std::int32_t>(kSide), static_cast<std::int32_t>(kSide)};
  // Bytes per row: 128 pixels of 4 bytes make 512.
  image.pitch = static_cast<std::int32_t>(kSide * 4);
  image.bytes = decoded.rgba;
  return image;
}

}  // namespace detail

render::Rgba32Image app_icon() { return detail::decode_app_icon(detail::app_icon_png()); }

}  // namespace vlk::app

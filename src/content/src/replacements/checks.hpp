#pragma once
// The check of a replacement for a picture or sprite at the game's own size, used where
// replacements are looked up.
#include <cstdint>
#include <optional>
#include <string>

#include <vlk/content/png_decode.hpp>
#include <vlk/formats/palette.hpp>

namespace vlk::content::detail {

// Nothing when the PNG may replace an asset of that size drawn with that palette, else the
// reason.
std::optional<std::string> check_indexed(const DecodedPng& png, std::uint32_t width, std::uint32_t height,
                                         const formats::Palette& palette);

}  // namespace vlk::content::detail

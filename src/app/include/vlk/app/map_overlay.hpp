#pragma once
// The kinds of map overlay as the player sees them: the identifier that log lines use, the long
// name of menus and the short name of the overlay button, in German or English, the order in
// which the overlay key cycles through them, and the palette entry nearest to an overlay colour.
#include <cstdint>
#include <string_view>

#include <vlk/app/texts.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/render/overlay.hpp>

namespace vlk::app {

// A kind above `material` counts as `material` in every lookup below.
std::string_view overlay_id(render::OverlayKind kind);
// The long name in UTF-8 (German for `de`, English otherwise); callers that draw it convert it
// to the game's code page.
std::string_view overlay_name(render::OverlayKind kind, Language language);
std::string_view overlay_short_name(render::OverlayKind kind, Language language);
// The next kind of the cycle none, land value, population, demand, catchment, material, none.
render::OverlayKind next_overlay(render::OverlayKind kind);
// The entry with the smallest squared distance to the colour; the lowest index on ties.
std::uint8_t nearest_palette_entry(const formats::Palette& palette, formats::Rgb colour);

}  // namespace vlk::app

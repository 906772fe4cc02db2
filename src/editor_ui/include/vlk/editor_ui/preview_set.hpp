#pragma once
// Placeholder graphics for editing maps without the game's files: map graphics of the real
// shapes whose sprites draw nothing, view tables that let the map renderer shade flat and sloped
// ground, and a palette with greys, ground greens and a few earth tones. Built without reading
// anything; every call gives the same set.
#include <vlk/formats/palette.hpp>
#include <vlk/render/map_graphics.hpp>
#include <vlk/world/game_tables.hpp>

namespace vlk::editor_ui {

struct PreviewSet {
  render::MapGraphics graphics;
  world::GameTables tables;
  formats::Palette palette;
};

// The caller keeps the result alive while a renderer draws with its graphics.
PreviewSet make_preview_set();

}  // namespace vlk::editor_ui

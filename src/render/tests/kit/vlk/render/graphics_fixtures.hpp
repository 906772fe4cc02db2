#pragma once
// Test fixtures of the map view: the map-view files of a synthetic game folder (TILE.DAT, the
// eight sprite sheets, the terrain masks, TV.DAT, WIDE.DAT and a palette), drawing tables with
// known values and a busy map. Nothing here comes from the game; every byte is made up.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <vlk/formats/palette.hpp>
#include <vlk/formats/sprites.hpp>
#include <vlk/render/map_graphics.hpp>
#include <vlk/world/game_tables.hpp>
#include <vlk/world/map_data.hpp>

namespace vlk::render::fixtures {

// ---- sprites: every id has its own size and pattern ----

// Sprite 500 is the one empty sprite (height 0).
inline constexpr unsigned kEmptySprite = 500;
std::uint16_t sprite_height(unsigned id);
std::uint16_t sprite_y_offset(unsigned id);
// Pixel values avoid 0 only where they are meant to be transparent, and never use 31 (the flat
// ground colour) or the car colours 16..19 and 236..239, except in the car sprites 320..415,
// which carry 16..19 in every eighth column so that recolouring shows.
std::uint8_t sprite_pixel(unsigned id, unsigned col, unsigned row);
formats::Sprite sprite(unsigned id);
// Ids that TV.DAT draws as a mirror image of another sprite: 100..103 as 96..99.
inline constexpr unsigned kFirstMirrored = 100;

// ---- game folder files ----

// File name -> bytes: TILE.DAT, T01.X32 .. T08.X32, MT.X32, MT.X16, TV.DAT, WIDE.DAT, PLT1.COL.
std::map<std::string, std::vector<std::uint8_t>> graphics_files();
// Writes graphics_files() into `folder` (created).
void write_graphics_folder(const std::filesystem::path& folder);
// What MapGraphics::load gives for that folder, made in memory.
MapGraphics map_graphics();
// Bank 0 of PLT1.COL.
formats::Palette palette();
// Mask values: 0 leaves a pixel alone, 2 a grid pixel, 1 a surface pixel.
std::uint8_t mask_value(unsigned shape, unsigned col, unsigned row);
std::uint8_t mask16_value(unsigned shape, unsigned col, unsigned row);

// ---- drawing tables ----

// The world kit's tables with map-drawing tables of known values:
//   track kinds: pieces 1..47 and 64..71 kind 7 (two-part, as track on the ground is), but the
//   portal piece 8 kind -2 (no track to follow), 20 kind 5, 30 kind 4 (cut open), 255 kind 0;
//   kind_continues only for kind 6;
//   terrain ids 0..11, 52, 53; water rows (i % 4) * 2; tower k storeys 200 + i, roofs 277 / 279,
//   tower 5 of variant 7; slope shapes 0 (flat) and (5 side + d0) % 9; shape_y 16 + s, shape
//   heights 16 + 2 s (40 for shape 8); walls 16 + 4 i; slope colours 160 + i; car colours for
//   models 0..11 in code order; recolour tables 40 + i and 60 + i; rotate_remap the identity but
//   40 <-> 41 and 70 <-> 71.
world::GameTables render_tables();

// ---- maps ----

// A map whose vertices all have the height `raw` (quarter levels) and no cells of interest.
world::MapFiles flat_map_files(std::uint8_t raw);
// A busy map: sloped hills, a lake, straight track with cars, a two-part piece, towers, stacked
// buildings, scattered trees and, on ground at level 3, a portal at (1, 60) level 4 whose
// tunnel leads left over (0, 60).
world::MapFiles busy_map_files();
world::MapData busy_map();

}  // namespace vlk::render::fixtures

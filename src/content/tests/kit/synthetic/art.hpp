#pragma once
// The art of the synthetic edition: fonts rasterised from free bitmap fonts of the system, one
// palette of natural colours, flat pictures that name themselves, and map sprites drawn as flat
// shapes, so that every screen of a game run on the synthetic edition can be judged by eye. All
// of it is drawn here when the edition is written; nothing is copied from anywhere.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <vlk/formats/font.hpp>
#include <vlk/formats/indexed_image.hpp>
#include <vlk/world/fixtures.hpp>

namespace vlk::content::fixtures::art {

using Bytes = std::vector<std::uint8_t>;

// ---- fonts ----

// The four font files by name (ASC16L.M16, ASC16S.M16, ASC08L.M08, ASC08S.M08), rasterised on the
// first call from Terminus (16-row fonts), the clean bold 8x8 font (large 8-row font) and the fixed
// 5x8 font (small 8-row font, and the large one's characters beyond ASCII). Throws
// std::runtime_error when a font file of the system is missing.
const std::map<std::string, Bytes>& font_files();
// A font of the edition as the game reads it.
formats::BitmapFont font(const std::string& name);

// ---- palette ----

// Palette indices with a fixed meaning in the map view and the pictures.
namespace colour {
inline constexpr std::uint8_t kBlack = 0;
inline constexpr std::uint8_t kWhite = 15;
inline constexpr std::uint8_t kInk = 20;  // near black: outlines in sprites, where 0 is transparent
inline constexpr std::uint8_t kGrassGrid = 30;
inline constexpr std::uint8_t kGrass = 31;
inline constexpr std::uint8_t kTrackGrey = 36;
inline constexpr std::uint8_t kRailLight = 46;
inline constexpr std::uint8_t kRailDark = 47;
inline constexpr std::uint8_t kSleeper = 62;
inline constexpr std::uint8_t kWater = 103;
inline constexpr std::uint8_t kWaterGrid = 107;
inline constexpr std::uint8_t kRockGrid = 119;
inline constexpr std::uint8_t kRock = 120;
inline constexpr std::uint8_t kSlopeFirst = 160;  // 17 shades of grass on slopes, dark to light
inline constexpr std::uint8_t kRockFirst = 208;   // 17 shades of rock on high slopes
inline constexpr std::uint8_t kUiFirst = 240;     // window greys and blues
}  // namespace colour

struct Rgb {
  std::uint8_t r, g, b;  // 0..255
};
// The palette of every bank: 256 colours in 8-bit RGB. Season 0 spring/summer, 1 autumn, 2 winter.
std::vector<Rgb> palette(int season = 0);
// A .COL file of `banks` banks of the season's palette (6-bit VGA values).
Bytes col_file(unsigned banks, int season = 0);

// ---- pictures ----

// A .256 file of the picture.
Bytes image256(const formats::IndexedImage& image);
// Every picture of the edition by file name: the title, the System menu, the map-screen frame
// pictures, the report bar, the speakers' portraits, the parts of the news pages, the stock
// exchange, the online codes and the purchase windows' model rows and cards, each a flat drawing
// that carries its file name and its purpose.
const std::map<std::string, Bytes>& picture_files();

// ---- map graphics ----

// TILE.DAT, T01.X32 .. T08.X32, MT.X32, MT.X16, TV.DAT and WIDE.DAT.
const std::map<std::string, Bytes>& map_graphics_files();
// Writes the map-drawing tables of the program file that fit these sprites and masks: the terrain
// geometry, slope colours, the ids drawn over terrain, tower storeys and roofs, vehicle colours
// and the satellite colours and scroll bar. Bytes that the simulation or the windows also read (their data-segment
// ranges) are left as they are, so the game plays as before.
void apply_view_tables(world::fixtures::ExeContent& content);

}  // namespace vlk::content::fixtures::art

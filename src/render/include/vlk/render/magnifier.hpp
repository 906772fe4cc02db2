#pragma once
// The magnifier, which blows the map view up two or three times (the map is drawn at its normal
// size into a smaller source picture, enlarged into the view, and pointer positions mapped back),
// and the choice of the season palette file and the day-time palette bank for a month and hour.
#include <cstdint>
#include <string>

#include <vlk/render/framebuffer.hpp>

namespace vlk::render {

// Every operation uses the factor forced into 1..3.
struct Magnifier {
  Rect view{};  // where the enlarged picture goes on the canvas
  std::int32_t factor = 1;

  std::int32_t scale() const;
  // The source picture that fills the view: the view's size divided by the factor, rounded up.
  Size source_size() const;
  // The source point under a canvas point (floored, so points left of or above the view are negative).
  Point to_source(Point canvas) const;
  // The top-left canvas pixel of a source pixel's block, and the canvas area of a source area.
  Point to_canvas(Point source) const;
  Rect to_canvas(const Rect& source) const;
};

// Enlarges `src` into the magnifier's view on `dst`, clipped to `dst`; repeated rows are copied.
void blit_magnified(const Framebuffer8& src, Framebuffer8& dst, const Magnifier& m);

struct MapPaletteChoice {
  std::string file;  // the palette file
  int bank = 0;      // the bank within it
  int season = 0;    // 0..3
  bool operator==(const MapPaletteChoice&) const = default;
};

// 0 March to June, 1 July to September, 2 October and November, 3 December to February.
int season_of_month(int month);
// "PLT1.COL" for seasons 0 and 1 (and below), "PLT2.COL" for 2, "PLT3.COL" for 3 and above.
std::string season_palette_file(int season);
// Bank 3 without day and night; otherwise by the hour (made 0..23) and the season.
int palette_bank(int hour, int season, bool day_night);
MapPaletteChoice map_palette_for(int month, int hour, bool day_night);

}  // namespace vlk::render

// The one palette of the synthetic edition: every bank of every palette file holds it, so that a
// picture looks the same whichever palette a screen selects. The map's fixed indices (grass,
// water, cut rock, rails, the vehicle colours that models recolour) hold natural colours; the
// seasons tint the grass and the trees.
#include "art.hpp"

#include <algorithm>

namespace vlk::content::fixtures::art {

namespace {

Rgb mix(Rgb a, Rgb b, double t) {
  const auto m = [t](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::clamp(x + (y - x) * t + 0.5, 0.0, 255.0));
  };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// `n` colours from `a` to `b` at indices first..first + n - 1.
void ramp(std::vector<Rgb>& p, int first, int n, Rgb a, Rgb b) {
  for (int i = 0; i < n; ++i)
    p[static_cast<std::size_t>(first + i)] = mix(a, b, n == 1 ? 0.0 : static_cast<double>(i) / (n - 1));
}

}  // namespace

std::vector<Rgb> palette(int season) {
  std::vector<Rgb> p(256, Rgb{255, 0, 255});
  // 0..15: basic colours; the window code draws with 10 (dark ink), 11 (buttons), 12 (panels), 13
  // (dim text) and 15 (paper).
  const Rgb basic[16] = {{0, 0, 0},       {0, 0, 150},     {0, 120, 0},    {0, 130, 130},
                         {160, 0, 0},     {130, 0, 130},   {140, 85, 30},  {190, 190, 190},
                         {90, 90, 90},    {70, 90, 230},   {40, 50, 60},   {200, 215, 235},
                         {225, 220, 205}, {130, 130, 130}, {250, 230, 80}, {255, 255, 255}};
  std::copy(std::begin(basic), std::end(basic), p.begin());
  Rgb grass{92, 160, 60}, grass_dark{70, 130, 46}, tree{40, 100, 40}, tree_light{90, 150, 60};
  if (season == 1) {
    grass = {150, 150, 70};
    grass_dark = {125, 120, 55};
    tree = {150, 90, 30};
    tree_light = {200, 140, 50};
  } else if (season == 2) {
    grass = {225, 230, 235};
    grass_dark = {190, 198, 210};
    tree = {60, 90, 70};
    tree_light = {200, 210, 215};
  }
  ramp(p, 16, 4, {120, 20, 20}, {230, 80, 60});    // 16..19: vehicle body, recoloured per model
  ramp(p, 20, 10, {24, 24, 28}, {220, 220, 224});  // 20..29: greys
  p[colour::kGrassGrid] = grass_dark;              // 30
  p[colour::kGrass] = grass;                       // 31
  ramp(p, 32, 14, {70, 70, 74}, {200, 200, 196});  // 32..45: ballast, concrete, asphalt
  p[colour::kRailLight] = {225, 225, 235};         // 46
  p[colour::kRailDark] = {60, 60, 70};             // 47
  ramp(p, 48, 14, {80, 50, 25}, {215, 180, 120});  // 48..61: earth and wood
  p[colour::kSleeper] = {100, 65, 35};             // 62
  p[63] = {160, 110, 60};
  ramp(p, 64, 14, {110, 25, 20}, {240, 130, 100});  // 64..77: roofs and brick
  p[78] = {220, 30, 30};
  p[79] = {250, 250, 250};
  ramp(p, 80, 14, {20, 40, 110}, {150, 200, 250});  // 80..93: blues: windows, glass, sky
  p[94] = {200, 230, 255};
  p[95] = {120, 170, 230};
  ramp(p, 96, 7, {10, 30, 80}, {40, 80, 160});  // 96..102: deep water
  p[colour::kWater] = {50, 100, 190};           // 103
  ramp(p, 104, 3, {60, 120, 200}, {90, 150, 220});
  p[colour::kWaterGrid] = {35, 80, 160};               // 107
  ramp(p, 108, 11, {170, 150, 100}, {240, 225, 170});  // 108..118: sand and beach
  p[colour::kRockGrid] = {110, 95, 80};                // 119
  p[colour::kRock] = {150, 130, 105};                  // 120
  ramp(p, 121, 7, {200, 170, 40}, {250, 235, 120});    // 121..127: crops
  ramp(p, 128, 8, {150, 120, 90}, {245, 230, 200});    // 128..135: house walls
  ramp(p, 136, 8, {150, 60, 20}, {250, 160, 70});      // 136..143: tiles and awnings
  ramp(p, 144, 8, {60, 70, 90}, {180, 195, 215});      // 144..151: offices
  ramp(p, 152, 8, tree, tree_light);                   // 152..159: trees and forest
  // Slope shades, dark to light: grass (160..176) and rock high up (208..224).
  ramp(p, colour::kSlopeFirst, 17, mix(grass, {0, 0, 0}, 0.5), mix(grass, {255, 255, 230}, 0.45));
  ramp(p, colour::kRockFirst, 17, {80, 75, 70}, {215, 210, 200});
  // 177..207: the colours the window code draws with: 183 lit buttons and marks, 187 text and
  // frames, 191 titles and chosen entries, 199 grey text, 203 pressed buttons; greys between. Text
  // in 187 lies on 191 in title bars and rule names, and text in 191 on the paper and on pressed
  // buttons: 191 is a red light enough for the one and dark enough for the other.
  ramp(p, 177, 6, {90, 90, 96}, {235, 235, 240});
  p[183] = {250, 200, 40};
  ramp(p, 184, 3, {215, 215, 220}, {245, 245, 248});
  p[187] = {24, 28, 48};
  ramp(p, 188, 3, {40, 50, 90}, {80, 100, 160});
  p[191] = {220, 50, 50};
  ramp(p, 192, 7, {120, 110, 100}, {230, 220, 205});
  p[199] = {105, 105, 110};
  ramp(p, 200, 3, {150, 160, 180}, {190, 200, 215});
  p[203] = {170, 185, 210};
  ramp(p, 204, 4, {60, 60, 70}, {200, 200, 210});
  ramp(p, 225, 3, {120, 200, 120}, {180, 240, 180});
  p[228] = {250, 220, 40};
  p[229] = {240, 140, 30};
  p[230] = {245, 245, 245};  // road markings (kept when halved)
  p[231] = {250, 200, 40};
  ramp(p, 232, 4, {90, 40, 120}, {200, 140, 230});              // 232..235
  ramp(p, 236, 4, {20, 60, 140}, {100, 160, 240});              // 236..239: vehicle trim, recoloured per model
  ramp(p, colour::kUiFirst, 8, {40, 44, 56}, {232, 232, 236});  // 240..247: window greys
  ramp(p, 248, 8, {20, 40, 100}, {140, 180, 240});              // 248..255: window blues
  return p;
}

Bytes col_file(unsigned banks, int season) {
  const std::vector<Rgb> p = palette(season);
  Bytes out;
  for (unsigned b = 0; b < banks; ++b) {
    for (const Rgb& c : p) {
      out.push_back(static_cast<std::uint8_t>(c.r >> 2));
      out.push_back(static_cast<std::uint8_t>(c.g >> 2));
      out.push_back(static_cast<std::uint8_t>(c.b >> 2));
    }
  }
  return out;
}

}  // namespace vlk::content::fixtures::art

#pragma once
// The state of one map window of the map screen: kept by the map screen and its side panel,
// stored with a game in the view words.
#include <vlk/render/camera.hpp>

namespace vlk::app {

struct MapWindowView {
  render::Camera camera{};
  int zoom = 1;         // 1 normal size, 2 half size
  bool rotated = false;
  int level = 15;       // the deepest building level shown, 0..15
  int stage = 3;        // the satellite stage, 1..3
  int last_stage = 3;   // the stage before the last switch to 1
  int sat_scroll = 0;   // the satellite map's scroll position
  int step = 1;         // the movement index, 1..99
  bool operator==(const MapWindowView&) const = default;
};

}  // namespace vlk::app

// An outside check of the map view: a python script that knows only the layout of the view (the
// cell anchor, 16 pixels a level, the sprites' y offsets) and reads the kit's sprite files itself
// predicts where the pixels of a few isolated sprites land, and compares with the frame as
// ImageMagick decodes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vlk/core/format.hpp>
#include <vlk/formats/png.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "map_scene.hpp"

namespace vlk::render {
namespace {

using testing_scene::Scene;
namespace wf = world::fixtures;

constexpr const char* kChecker = R"PY(
import struct, subprocess, sys
folder, frame, cx, cy, ox, oy = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:7])
sprites = [tuple(map(int, s.split(','))) for s in sys.argv[7:]]
tile = open(folder + '/TILE.DAT', 'rb').read()
offsets = struct.unpack_from('<512I', tile, 0)
yoffs = struct.unpack_from('<512H', tile, 2048)
heights = struct.unpack_from('<512H', tile, 3072)
tv = open(folder + '/TV.DAT', 'rb').read()
sheets = [open(folder + '/T0%d.X32' % (k + 1), 'rb').read() for k in range(8)]
expected = {}
for x, y, level, sid in sprites:
    mirrored = tv[sid] != 255
    src = (sid & ~63) + tv[sid] if mirrored else sid
    ax = ox + 32 * (x - cx) + 16 * (y & 1) - 16
    ay = oy + 8 * (y - cy) - 8
    top = ay - 16 * (level + 1) + yoffs[src]
    data = sheets[src // 64]
    for r in range(heights[src]):
        for c in range(32):
            v = data[offsets[src] + 32 * r + (31 - c if mirrored else c)]
            if v:
                expected[(ax + c, top + r)] = v
size = subprocess.run(['identify', '-format', '%w %h', frame], capture_output=True, check=True, text=True).stdout
w, h = map(int, size.split())
rgba = subprocess.run(['convert', frame, 'rgba:-'], capture_output=True, check=True).stdout
actual = {}
for i in range(w * h):
    v = rgba[4 * i]
    if v not in (0, 31):
        actual[(i % w, i // w)] = v
missing = [p for p in expected if actual.get(p) != expected[p]]
extra = [p for p in actual if p not in expected]
print('expected %d actual %d missing %d extra %d' % (len(expected), len(actual), len(missing), len(extra)))
print('first missing', sorted(missing)[:3], 'first extra', sorted(extra)[:3])
)PY";

TEST(MapViewOutsideTest, IsolatedSpritesLandWhereTheLayoutSays) {
  testing::require_tools({"python3", "convert", "identify"});
  const testing::TempDir dir;
  fixtures::write_graphics_folder(dir / "game");
  struct Placed {
    int x, y, level;
    std::uint8_t id;
  };
  // Cells far enough apart that nothing overlaps; sprite 100 is drawn as sprite 96 mirrored.
  const std::vector<Placed> placed{{10, 24, 6, 70}, {14, 30, 8, 90}, {6, 33, 10, 100}, {8, 44, 7, 140}};
  auto files = fixtures::flat_map_files(16);
  std::string args;
  unsigned type = 7;
  for (const auto& p : placed) {
    wf::set_cell_type(files, p.x, p.y, type);
    wf::set_db_sprite(files, type, static_cast<unsigned>(p.level), p.id);
    ++type;
    args += fmt::format(" {},{},{},{}", p.x, p.y, p.level, p.id);
  }
  Scene s;
  s.fb.fill(0);
  const world::MapData map = world::MapData::from_files(files, "outside");
  s.renderer->draw(s.fb, map, Scene::view(10, 20), {});
  Rgba32Image rgba;
  to_rgba32(s.fb, formats::greyscale_palette(), rgba);
  formats::write_png_rgba(dir / "frame.png", 640, 480, rgba.bytes);
  const auto script = dir.write("check.py", kChecker);
  const std::string out = testing::sh("python3 " + testing::shell_quote(script.string()) + " " +
                                      testing::shell_quote((dir / "game").string()) + " " +
                                      testing::shell_quote((dir / "frame.png").string()) + " 10 20 320 240" + args);
  EXPECT_TRUE(testing::contains_pattern(out, "expected {n} actual {n} missing 0 extra 0")) << out;
  EXPECT_FALSE(testing::contains_pattern(out, "expected 0 ")) << out;
}

}  // namespace
}  // namespace vlk::render

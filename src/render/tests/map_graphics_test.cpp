/*
 * Checks how MapGraphics::load turns a game folder into sprites, masks and tables, and what it
 * reports when a file is unusable. Two independent sources supply the folders: a Python script
 * that works from the file layouts alone, and the C++ kit, whose folder must load to the same
 * values as its in-memory graphics. Each test works in its own temporary directory, and the tests
 * that run the script first require python3.
 */
#include <vlk/render/map_graphics.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vlk/formats/error.hpp>
#include <vlk/render/graphics_fixtures.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

namespace vlk::render {
namespace {

// Writes a game folder's map-view files with struct, knowing only the file layouts: sprite n is
// 4 + n % 5 rows high (sprite 77 empty), its bytes (n * 13 + i) % 251 + 1, its y offset n % 7.
constexpr const char* kWriter = R"PY(
import os, struct, sys
folder, variant = sys.argv[1], sys.argv[2]
os.makedirs(folder, exist_ok=True)
def put(name, data):
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)
def height(n):
    return 0 if n == 77 else 4 + n % 5
offsets, sheets = [], [bytearray() for _ in range(8)]
for n in range(512):
    sheet = sheets[n // 64]
    offsets.append(len(sheet))
    sheet += bytes((n * 13 + i) % 251 + 1 for i in range(32 * height(n)))
put('TILE.DAT', struct.pack('<512I', *offsets) + struct.pack('<512H', *[n % 7 for n in range(512)])
    + struct.pack('<512H', *[height(n) for n in range(512)]))
for k in range(8):
    put('T0%d.X32' % (k + 1), bytes(sheets[k]))
put('MT.X32', bytes(i % 253 for i in range(20000)))
put('TV.DAT', bytes([255]) * (511 if variant == 'short-tv' else 512))
if variant == 'mt16-dir':
    os.makedirs(os.path.join(folder, 'MT.X16'))
else:
    put('MT.X16', bytes(i % 7 for i in range(4608)))
if variant == 'huge-wide':
    put('WIDE.DAT', bytes([0, 1]) * 256)
    with open(os.path.join(folder, 'WIDE.DAT'), 'r+b') as f:
        f.truncate(8 << 30)
elif variant != 'no-wide':
    put('WIDE.DAT', bytes(i % 2 for i in range(512)))
)PY";

// The folder is named after the variant, so several variants can share one temporary directory.
// The variant reaches the shell unquoted, so it must stay a plain word.
std::filesystem::path write_folder(const testing::TempDir& dir, const std::string& variant) {
  const auto script = dir.write("write_graphics.py", kWriter);
  const auto folder = dir / variant;
  testing::sh("python3 " + testing::shell_quote(script.string()) + " " + testing::shell_quote(folder.string()) + " " +
              variant);
  return folder;
}

// WIDE.DAT is a sparse file of 8 GiB here: only its first 512 bytes may be read.
TEST(MapGraphicsTest, LoadCutsSpritesFromTheirSheetsAndKeepsFixedSizes) {
  testing::require_tools({"python3"});
  const testing::TempDir dir;
  const auto folder = write_folder(dir, "huge-wide");
  const MapGraphics g = MapGraphics::load(folder);
  ASSERT_EQ(g.sprites.size(), 512u);
  const auto t02 = testing::read_file(folder / "T02.X32");
  // Sprite 64 is the first of the second sheet, so its pixels start at byte 0 of T02.X32. It has 4
  // + 64 % 5 = 8 rows of 32 bytes, 256 in all, and y offset 64 % 7 = 1.
  const auto& s64 = g.sprites[64];
  EXPECT_EQ(s64.image.width, 32u);
  EXPECT_EQ(s64.image.height, 4u + 64 % 5);
  EXPECT_EQ(s64.y_offset, 64 % 7);
  EXPECT_EQ(s64.image.pixels, std::vector<std::uint8_t>(t02.begin(), t02.begin() + 32 * (4 + 64 % 5)));
  const auto t08 = testing::read_file(folder / "T08.X32");
  // Sprite 511 closes the last sheet: 5 rows, hence the final 160 bytes of T08.X32.
  EXPECT_EQ(g.sprites[511].image.pixels, std::vector<std::uint8_t>(t08.end() - 32 * (4 + 511 % 5), t08.end()));
  EXPECT_EQ(g.sprites[77].image.height, 0u);
  EXPECT_TRUE(g.sprites[77].image.pixels.empty());
  const auto mt = testing::read_file(folder / "MT.X32");
  ASSERT_EQ(mt.size(), 20000u);
  // The mask file is longer than needed; the load keeps the first 18432 of its 20000 bytes.
  EXPECT_EQ(g.masks, std::vector<std::uint8_t>(mt.begin(), mt.begin() + 18432));
  EXPECT_EQ(g.tv.size(), 512u);
  EXPECT_EQ(g.masks16.size(), 4608u);
  EXPECT_EQ(g.wide.size(), 512u);
  EXPECT_EQ(g.wide[1], 1);
  // Confirms that the folder really held the huge file, without which the size check on g.wide
  // would show nothing about partial reading.
  EXPECT_EQ(std::filesystem::file_size(folder / "WIDE.DAT"), std::uintmax_t{8} << 30);
}

TEST(MapGraphicsTest, LoadNamesTheFileThatIsMissingOrShort) {
  testing::require_tools({"python3"});
  const testing::TempDir dir;
  struct Case {
    std::string variant;
    std::string file;
    std::string tail;
  };
  // Each variant spoils one file and leaves the others usable, so the error has to name exactly
  // that one. A directory called MT.X16 counts as a missing file, and a TV.DAT one byte short
  // reports both sizes. The expected text starts with the full path.
  const std::vector<Case> cases{
      {"no-wide", "WIDE.DAT", ": file not found (the map view needs it from the game folder)"},
      {"short-tv", "TV.DAT", ": expected at least 512 bytes, found 511"},
      {"mt16-dir", "MT.X16", ": file not found (the map view needs it from the game folder)"},
  };
  for (const auto& c : cases) {
    const auto folder = write_folder(dir, c.variant);
    EXPECT_EQ(testing::error_text<formats::FormatError>([&] { MapGraphics::load(folder); }),
              (folder / c.file).native() + c.tail)
        << c.variant;
  }
}

// Ties the kit's two forms of the same graphics together: tests that use map_graphics() directly
// then draw with what a loaded folder would give. Sprites are compared one by one so that a
// failure prints the id.
TEST(MapGraphicsTest, KitFolderLoadsAsTheKitsInMemoryGraphics) {
  const testing::TempDir dir;
  fixtures::write_graphics_folder(dir.path());
  const MapGraphics loaded = MapGraphics::load(dir.path());
  const MapGraphics made = fixtures::map_graphics();
  ASSERT_EQ(loaded.sprites.size(), made.sprites.size());
  for (std::size_t id = 0; id < made.sprites.size(); ++id) {
    ASSERT_EQ(loaded.sprites[id].image, made.sprites[id].image) << id;
    ASSERT_EQ(loaded.sprites[id].y_offset, made.sprites[id].y_offset) << id;
  }
  EXPECT_EQ(loaded.masks, made.masks);
  EXPECT_EQ(loaded.tv, made.tv);
  EXPECT_EQ(loaded.masks16, made.masks16);
  EXPECT_EQ(loaded.wide, made.wide);
  EXPECT_EQ(loaded.sprites[fixtures::kEmptySprite].image.height, 0u);
}

}  // namespace
}  // namespace vlk::render

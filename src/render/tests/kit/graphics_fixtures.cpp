/*
 * Builds made-up graphics, view tables and maps from plain formulas, so that a test can work out
 * an expected pixel instead of storing it. The pixel and mask functions are the common source:
 * graphics_files() lays their values out as file bytes, and map_graphics() hands out the same
 * content ready for the renderer. render_tables() and busy_map_files() go together, since the
 * track pieces placed on the map get their kinds from those tables. Results are returned by value,
 * so a test may change its copy freely.
 */
#include <vlk/render/graphics_fixtures.hpp>

#include <algorithm>
#include <array>

#include <vlk/core/format.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/world/fixtures.hpp>

namespace vlk::render::fixtures {
namespace {

namespace wf = world::fixtures;

// Stores the low byte first. The index is unchecked, so the buffer must already reach at + 1.
void put_u16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put_u32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Vertex heights of the busy map in quarter levels: blocks of level 4 and 5, a lake at level 2
// with a shore at 3, and flat strips at level 4 under the track.
std::uint8_t busy_height(int x, int y) {
  // The shore is one column wide at the sides and two rows deep at top and bottom, which leaves x
  // 21 to 32 and y 62 to 89 for the lake.
  if (x >= 20 && x < 34 && y >= 60 && y < 92) {
    const bool shore = x == 20 || x == 33 || y <= 61 || y >= 90;
    return shore ? 12 : 8;
  }
  if (y >= 56 && y <= 64 && x < 12) return 12;
  if (y >= 46 && y <= 54) return 16;
  // A chequerboard of blocks 5 wide and 9 high: (0, 0) gives 16, level 4, and (5, 0) gives 20,
  // level 5.
  return static_cast<std::uint8_t>(16 + 4 * (((x / 5) + (y / 9)) % 2));
}

}  // namespace

std::uint16_t sprite_height(unsigned id) {
  // Heights run from 8 to 28 in steps of 4; id 7 gives 8 + 1 * 4 = 12.
  return id == kEmptySprite ? 0 : static_cast<std::uint16_t>(8 + (id % 6) * 4);
}

std::uint16_t sprite_y_offset(unsigned id) { return static_cast<std::uint16_t>(id % 4); }

std::uint8_t sprite_pixel(unsigned id, unsigned col, unsigned row) {
  // About one pixel in nine is 0. This test comes first, so it also cuts holes into the special
  // columns below.
  if ((col + 2 * row + id) % 9 == 0) return 0;
  if (id >= 320 && id <= 415 && col % 8 == 1) return static_cast<std::uint8_t>(16 + row % 4);
  // Gives 32 to 230, clear of the 16 to 19 above. For id 10, column 3, row 2 it is 32 + 79 = 111.
  return static_cast<std::uint8_t>(32 + (id * 7 + row * 3 + col) % 199);
}

formats::Sprite sprite(unsigned id) {
  formats::Sprite s;
  s.y_offset = sprite_y_offset(id);
  s.image.width = formats::kSpriteWidth;
  s.image.height = sprite_height(id);
  for (unsigned r = 0; r < s.image.height; ++r) {
    for (unsigned c = 0; c < formats::kSpriteWidth; ++c) s.image.pixels.push_back(sprite_pixel(id, c, r));
  }
  return s;
}

std::uint8_t mask_value(unsigned shape, unsigned col, unsigned row) {
  // Value 2 is tested first and wins when both conditions hold, as at shape 0, column 0, row 0.
  if ((col + row + shape) % 6 == 0) return 2;
  return (col * 3 + row + shape) % 13 == 0 ? 0 : 1;
}

std::uint8_t mask16_value(unsigned shape, unsigned col, unsigned row) {
  // Other divisors than in mask_value() make the two sizes differ: shape 0, column 1, row 4 is 2
  // here and 1 there.
  if ((col + row + shape) % 5 == 0) return 2;
  return (col * 3 + row + shape) % 11 == 0 ? 0 : 1;
}

std::map<std::string, std::vector<std::uint8_t>> graphics_files() {
  std::map<std::string, std::vector<std::uint8_t>> files;
  std::vector<std::uint8_t> tile(kTileDatBytes, 0);
  for (unsigned sheet = 0; sheet < 8; ++sheet) {
    std::vector<std::uint8_t> bytes;
    for (unsigned id = sheet * 64; id < sheet * 64 + 64; ++id) {
      // Offsets count from the start of the sprite's own sheet, so this has to run before the
      // pixels are appended. With 512 ids the offsets fill bytes 0 to 2047, the y offsets follow
      // at 2048 and the heights at 3072.
      put_u32(tile, 4 * id, static_cast<std::uint32_t>(bytes.size()));
      put_u16(tile, 2048 + 2 * id, sprite_y_offset(id));
      put_u16(tile, 3072 + 2 * id, sprite_height(id));
      const formats::Sprite s = sprite(id);
      bytes.insert(bytes.end(), s.image.pixels.begin(), s.image.pixels.end());
    }
    files[fmt::format("T0{}.X32", sheet + 1)] = std::move(bytes);
  }
  files["TILE.DAT"] = std::move(tile);
  std::vector<std::uint8_t> masks(kMaskBytes);
  for (unsigned s = 0; s < 18; ++s) {
    for (unsigned r = 0; r < 32; ++r) {
      // Each shape takes 32 * 32 = 1024 bytes, row by row: shape 1, row 2, column 3 is byte 1024 +
      // 64 + 3 = 1091.
      for (unsigned c = 0; c < 32; ++c) masks[s * 1024 + r * 32 + c] = mask_value(s, c, r);
    }
  }
  files["MT.X32"] = std::move(masks);
  std::vector<std::uint8_t> masks16(kMask16Bytes);
  for (unsigned s = 0; s < 18; ++s) {
    for (unsigned r = 0; r < 16; ++r) {
      for (unsigned c = 0; c < 16; ++c) masks16[s * 256 + r * 16 + c] = mask16_value(s, c, r);
    }
  }
  files["MT.X16"] = std::move(masks16);
  std::vector<std::uint8_t> tv(kTvBytes, 255);
  // The value is the id's place in its sheet of 64, less 4, so place 5 gives 1. The other entries
  // keep 255.
  for (unsigned id = kFirstMirrored; id < kFirstMirrored + 4; ++id) tv[id] = static_cast<std::uint8_t>((id & 63) - 4);
  files["TV.DAT"] = std::move(tv);
  std::vector<std::uint8_t> wide(kWideBytes);
  for (std::size_t id = 0; id < wide.size(); ++id) wide[id] = static_cast<std::uint8_t>(id % 3 == 0 ? 1 : 2);
  files["WIDE.DAT"] = std::move(wide);
  std::vector<std::uint8_t> col(768);
  for (std::size_t i = 0; i < 256; ++i) {
    col[3 * i] = static_cast<std::uint8_t>(i % 64);
    col[3 * i + 1] = static_cast<std::uint8_t>((i / 4) % 64);
    // VGA palette parts range from 0 to 63. From i = 64 on the unsigned subtraction wraps, but the
    // remainder still counts down: 63 gives 0 and 64 gives 63 again.
    col[3 * i + 2] = static_cast<std::uint8_t>((63 - i) % 64);
  }
  files["PLT1.COL"] = std::move(col);
  return files;
}

void write_graphics_folder(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  for (const auto& [name, bytes] : graphics_files()) testing::write_file(folder / name, bytes);
}

MapGraphics map_graphics() {
  auto files = graphics_files();
  MapGraphics g;
  // Sprites are looked up by id, so they must be added in id order without gaps.
  for (unsigned id = 0; id < formats::kSpriteCount; ++id) g.sprites.push_back(sprite(id));
  g.masks = files["MT.X32"];
  g.tv = files["TV.DAT"];
  g.masks16 = files["MT.X16"];
  g.wide = files["WIDE.DAT"];
  return g;
}

formats::Palette palette() { return formats::palette_from_vga_dac(graphics_files()["PLT1.COL"], "PLT1.COL"); }

world::GameTables render_tables() {
  world::GameTables t = wf::game_tables();
  world::ViewTables& v = t.view;
  v.track_kind.fill(0);
  for (int p = 1; p <= 47; ++p) v.track_kind[static_cast<std::size_t>(p)] = 7;
  for (int p = 64; p <= 71; ++p) v.track_kind[static_cast<std::size_t>(p)] = 7;
  // These three override the kind 7 set by the loop over 1 to 47 and so must come after it. The
  // busy map uses pieces 8 and 20.
  v.track_kind[8] = -2;
  v.track_kind[20] = 5;
  v.track_kind[30] = 4;
  v.kind_continues.fill(0);
  v.kind_continues[128 + 6] = 1;
  v.terrain_ids = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 52, 53};
  for (std::size_t i = 0; i < v.water_rows.size(); ++i) v.water_rows[i] = static_cast<std::uint16_t>((i % 4) * 2);
  for (std::size_t k = 0; k < v.towers.size(); ++k) {
    v.towers[k].variant = k == 5 ? 7 : 0;
    for (std::size_t i = 0; i < 8; ++i) v.towers[k].storey[i] = static_cast<std::uint8_t>(200 + i);
    v.roof_growing[k] = 277;
    v.roof_done[k] = 279;
  }
  // The remainder stays within the nine shapes described below.
  for (std::size_t i = 0; i < v.slope_shape.size(); ++i) v.slope_shape[i] = static_cast<std::uint16_t>(i % 9);
  for (std::size_t s = 0; s < 9; ++s) {
    v.shape_y[s] = static_cast<std::int16_t>(16 + s);
    // Heights grow from 16 to 30, but the last shape has 40, more than the 32 rows of a mask, to
    // reach the case where the surface is cut.
    v.shape_height[s] = static_cast<std::int16_t>(s == 8 ? 40 : 16 + 2 * s);
    v.half_shape_y[s] = static_cast<std::int16_t>(8 + s / 2);
  }
  for (std::size_t i = 0; i < 5; ++i) {
    v.wall_left[i] = static_cast<std::int16_t>(16 + 4 * i);
    v.wall_right[i] = static_cast<std::int16_t>(16 + 4 * i);
    v.wall_bottom[i] = static_cast<std::int16_t>(16 + 4 * i);
  }
  for (std::size_t i = 0; i < v.slope_colours.size(); ++i) v.slope_colours[i] = static_cast<std::uint16_t>(160 + i);
  for (std::size_t i = 0; i < v.slope_colour_index.size(); ++i) v.slope_colour_index[i] = static_cast<std::int16_t>(i % 17);
  constexpr std::array<std::uint8_t, 12> kCodes{219, 206, 227, 174, 221, 196, 228, 189, 212, 217, 156, 211};
  v.car_colour.fill(0);
  for (std::size_t m = 0; m < kCodes.size(); ++m) v.car_colour[m] = kCodes[m];
  for (std::size_t i = 0; i < 48; ++i) {
    v.recolour_low[i] = static_cast<std::uint8_t>(40 + i);
    v.recolour_high[i] = static_cast<std::uint8_t>(60 + i);
  }
  for (std::size_t i = 0; i < v.rotate_remap.size(); ++i) v.rotate_remap[i] = static_cast<std::uint8_t>(i);
  // Swapping pairs in an identity table changes just four indices, and applying the table twice
  // restores them.
  std::swap(v.rotate_remap[40], v.rotate_remap[41]);
  std::swap(v.rotate_remap[70], v.rotate_remap[71]);
  return t;
}

world::MapFiles flat_map_files(std::uint8_t raw) {
  world::MapFiles f = wf::blank_map_files();
  std::fill(f.mh.begin(), f.mh.end(), raw);
  return f;
}

world::MapFiles busy_map_files() {
  world::MapFiles f = wf::blank_map_files();
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      // Heights reach 20 at most and fit the low six bits; the top two vary with the position. At
      // (5, 0) the byte is 20 | 1 << 6 = 84.
      wf::set_height(f, x, y, static_cast<std::uint8_t>(busy_height(x, y) | (((x + y) & 3) << 6)));
    }
  }
  // Cell types: 1 lake, 2..4 towers, 5 stacked building, 6 tree.
  wf::set_db_sprite(f, 1, 2, 52);
  wf::set_db_sprite(f, 1, 3, 0x34);
  wf::set_db_sprite(f, 2, 4, 150);
  wf::set_db_sprite(f, 3, 4, 152);
  wf::set_db_sprite(f, 4, 5, 155);
  wf::set_db_sprite(f, 5, 4, 70);
  wf::set_db_sprite(f, 5, 5, 71);
  wf::set_db_sprite(f, 5, 6, 72);
  wf::set_db_sprite(f, 6, 4, 90);
  wf::set_db_sprite(f, 6, 5, 101);
  for (int y = 62; y < 90; ++y) {
    for (int x = 21; x < 33; ++x) wf::set_cell_type(f, x, y, 1);
  }
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 127; ++x) {
      // Keeps buildings and trees off the rows of the track and the portal.
      if (y >= 46 && y <= 64) continue;
      if (x % 12 == 3 && y % 20 == 5) {
        // Column 3 gives kind 0, column 15 kind 1 and column 27 kind 2, so the three tower types
        // take turns from left to right.
        const unsigned kind = static_cast<unsigned>(x / 12 % 3);
        wf::set_cell_type(f, x, y, 2 + kind);
        f.ma[static_cast<std::size_t>(y * 128 + x)] = kind == 1 ? 0x09 : 0x32;
      } else if (x % 10 == 7 && y % 14 == 9 && !(x >= 20 && x < 34 && y >= 60 && y < 92)) {
        wf::set_cell_type(f, x, y, 5);
      } else if ((x * 7 + y * 3) % 23 == 0 && !(x >= 20 && x < 34 && y >= 60 && y < 92)) {
        wf::set_cell_type(f, x, y, 6);
      }
    }
  }
  // Track on row 50 at level 4 with a two-part stretch, and a portal at (1, 60) whose track leads
  // right through piece 66.
  wf::set_dr_sprite(f, 1, 4, 2);
  wf::set_dr_sprite(f, 2, 4, 20);
  wf::set_dr_sprite(f, 3, 4, 8);
  wf::set_dr_sprite(f, 4, 4, 66);
  // Entry 2, piece 20, covers x 60 to 65; the rest of the row uses entry 1, piece 2.
  for (int x = 4; x < 124; ++x) wf::set_track_entry(f, x, 50, x >= 60 && x < 66 ? 2u : 1u);
  wf::set_track_entry(f, 1, 60, 3);
  wf::set_track_entry(f, 2, 60, 4);
  // Both vehicles stand on row 50 in cells of entry 1, away from the stretch at x 60 to 65.
  wf::set_vehicle(f, 0, 3, {{40, 50, 4, 12}, {41, 50, 4, 13}, {42, 50, 4, 0}});
  wf::set_vehicle(f, 1, 7, {{70, 50, 4, 1}, {71, 50, 4, 2}});
  return f;
}

world::MapData busy_map() { return world::MapData::from_files(busy_map_files(), "busy"); }

}  // namespace vlk::render::fixtures

// map render in the build where the synthetic program file is a known build, with the graphics
// kit's files as the game folder: pictures, report lines, traces, memory snapshots, scales, the
// whole map and the sprite art of mods.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/content/fixtures.hpp>
#include <vlk/content/png_decode.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/formats/png.hpp>
#include <vlk/render/graphics_fixtures.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>
#include <vlk/world/fixtures.hpp>

#include "../cli_run.hpp"
#include "mod_kit.hpp"

namespace {

namespace fs = std::filesystem;
namespace wf = vlk::world::fixtures;
namespace rf = vlk::render::fixtures;
namespace kit = vlk::mods::kit;
using vlk::testing::shell_quote;
using vlk::testing::TempDir;
using vlk_cli_test::CliRun;

// PLT1.COL with eight banks, every entry of a bank its own colour: entry i of bank b is
// (i % 64, (i / 64) * 16 + b * 2, 63 - i % 64) in 6-bit values.
std::vector<std::uint8_t> col_banks() {
  std::vector<std::uint8_t> col;
  for (unsigned b = 0; b < 8; ++b) {
    for (unsigned i = 0; i < 256; ++i) {
      col.push_back(static_cast<std::uint8_t>(i % 64));
      col.push_back(static_cast<std::uint8_t>((i / 64) * 16 + b * 2));
      col.push_back(static_cast<std::uint8_t>(63 - i % 64));
    }
  }
  return col;
}

vlk::formats::Palette bank(unsigned b) {
  const std::vector<std::uint8_t> col = col_banks();
  return vlk::formats::palette_from_vga_dac(std::span(col).subspan(b * 768, 768), "PLT1.COL");
}

// A folder with the game folder "game" (the graphics kit's files with an eight-bank PLT1.COL,
// and the synthetic program file) and the kit's busy map as "MAP01".
struct Scene {
  TempDir dir;
  Scene() {
    rf::write_graphics_folder(dir / "game");
    vlk::testing::write_file(dir / "game/PLT1.COL", col_banks());
    vlk::testing::write_file(dir / "game/_.EXE", vlk::content::fixtures::synthetic_exe().bytes);
    wf::write_map_folder(dir / "MAP01", rf::busy_map_files());
  }
  const fs::path& path() const { return dir.path(); }
  // map render of `folder` with the program file, the picture `out` and further words.
  CliRun render(const std::string& folder, const std::string& out, const std::vector<std::string>& more = {}) const {
    std::vector<std::string> words{"map", "render", folder, "--exe", "game/_.EXE", "--out", out};
    words.insert(words.end(), more.begin(), more.end());
    return vlk_cli_test::run_cli(words, dir.path());
  }
};

vlk::content::DecodedPng read_png(const fs::path& path) {
  return vlk::content::decode_png(vlk::testing::read_file(path), path.string(),
                                  vlk::content::PngExpect{0, 0, 4096ull * 4096});
}

// The RGBA bytes of a palette entry.
std::string rgba_of(const vlk::formats::Rgb& c) {
  return {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b), '\xff'};
}

// The RGBA bytes of the picture at byte offset `at`.
std::string pixel_at(const vlk::content::DecodedPng& png, std::size_t at) {
  return {reinterpret_cast<const char*>(png.rgba.data()) + at, 4};
}

std::string identify(const fs::path& png) {
  return vlk::testing::sh("identify -format '%wx%h' " + shell_quote(png.string()));
}

TEST(MapRender, DefaultRunDrawsTheGameStartCamera) {
  const Scene scene;
  scene.dir.write("a.png", "old");
  const CliRun run = scene.render("MAP01", "a.png");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "MAP01: camera (8, 0), drawn top-left cell (8, 0), origin (32, 16), D 15, zoom 1, mesh 4, written a.png "
            "(0 draw calls traced)\n");
  const vlk::content::DecodedPng png = read_png(scene.dir / "a.png");
  ASSERT_EQ(png.image.width, 640u);
  ASSERT_EQ(png.image.height, 480u);
  // Outside the map window the screen keeps index 0 of the daylight bank 3; inside the map is drawn.
  const std::string zero = rgba_of(bank(3).colors[0]);
  const auto pixel = [&](std::size_t x, std::size_t y) { return pixel_at(png, 4 * (y * 640 + x)); };
  EXPECT_EQ(pixel(0, 0), zero);
  EXPECT_EQ(pixel(639, 479), zero);
  std::size_t drawn = 0;
  for (std::size_t y = 16; y < 448; ++y) {
    for (std::size_t x = 32; x < 480; ++x) drawn += pixel(x, y) != zero ? 1u : 0u;
  }
  EXPECT_GT(drawn, 10000u);

  // --level and --cut: the cut wins.
  const CliRun cut = scene.render("MAP01", "b.png", {"--level", "3", "--cut", "7"});
  ASSERT_EQ(cut.exit_code, 0) << cut.err;
  EXPECT_NE(cut.out.find(", D 7, zoom 1,"), std::string::npos) << cut.out;
  EXPECT_NE(vlk::testing::read_file(scene.dir / "b.png"), vlk::testing::read_file(scene.dir / "a.png"));
}

TEST(MapRender, RotationDrawsTheMirroredCamera) {
  const Scene scene;
  // The mirrored camera of (8, 0) for the 448 x 432 window at (32, 16): x = 2 (64 - 1) - 8 - 14,
  // y = min(118 - 0, 114) - 54.
  const CliRun run = scene.render("MAP01", "r.png", {"--rotate"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "MAP01: camera (8, 0), drawn top-left cell (104, 60) rotated, origin (32, 16), D 15, zoom 1, mesh 4, "
            "written r.png (0 draw calls traced)\n");
  const CliRun view = scene.render("MAP01", "v.png", {"--rotate", "--view", "30,40", "--zoom", "2", "--mesh", "0"});
  ASSERT_EQ(view.exit_code, 0) << view.err;
  EXPECT_TRUE(vlk::testing::matches_pattern(
      view.out, "MAP01: camera (30, 40), drawn top-left cell ({n}, {n}) rotated, origin (32, 16), D 15, zoom 2, "
                "mesh 0, written v.png (0 draw calls traced)\n"))
      << view.out;
}

TEST(MapRender, TraceListsEveryDrawCall) {
  const Scene scene;
  const CliRun run = scene.render("MAP01", "a.png", {"--trace", "t.txt"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string trace = vlk::testing::read_text(scene.dir / "t.txt");
  std::size_t lines = 0;
  std::size_t terrain = 0;
  std::size_t sprites = 0;
  for (std::size_t at = 0; at < trace.size();) {
    const std::size_t end = trace.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = trace.substr(at, end + 1 - at);
    const bool t = vlk::testing::matches_pattern(line, "T {n} {n} {n} at={*},{*} c={n},{n},{n},{n} p={*}\n");
    const bool s = vlk::testing::matches_pattern(line, "S {n} {n} {n} id=0x{*} at={*},{*}\n");
    EXPECT_TRUE(t || s) << line;
    terrain += t ? 1u : 0u;
    sprites += s ? 1u : 0u;
    ++lines;
    at = end + 1;
  }
  EXPECT_GT(terrain, 100u);
  EXPECT_GT(sprites, 10u);
  EXPECT_TRUE(run.out.ends_with("written a.png (" + std::to_string(lines) + " draw calls traced)\n")) << run.out;
  // The trace of the first terrain call: cell, level, anchor, corner heights and the five flags.
  EXPECT_TRUE(vlk::testing::matches_pattern(trace.substr(0, trace.find('\n') + 1),
                                            "T {n} {n} {n} at={n},{n} c={n},{n},{n},{n} p={n},{n},{n},{n},{n}\n"))
      << trace.substr(0, 200);

  // A window beyond the map's last drawn row and column draws nothing: the old trace is replaced
  // by an empty one.
  const CliRun empty = scene.render("MAP01", "e.png", {"--trace", "t.txt", "--view", "127,127"});
  ASSERT_EQ(empty.exit_code, 0) << empty.err;
  EXPECT_TRUE(empty.out.ends_with("(0 draw calls traced)\n")) << empty.out;
  EXPECT_TRUE(fs::exists(scene.dir / "t.txt"));
  EXPECT_EQ(fs::file_size(scene.dir / "t.txt"), 0u);

  // The whole map writes no trace.
  const CliRun full = scene.render("MAP01", "f.png", {"--trace", "full.txt", "--full"});
  ASSERT_EQ(full.exit_code, 0) << full.err;
  EXPECT_FALSE(fs::exists(scene.dir / "full.txt"));
}

TEST(MapRender, LargerScalesAndTheWholeMapCheckedWithImageMagick) {
  vlk::testing::require_tools({"convert", "compare", "identify"});
  const Scene scene;
  ASSERT_EQ(scene.render("MAP01", "scale1.png").exit_code, 0);
  const CliRun two = scene.render("MAP01", "scale2.png", {"--scale", "2"});
  ASSERT_EQ(two.exit_code, 0) << two.err;
  EXPECT_EQ(identify(scene.dir / "scale2.png"), "1280x960");
  // Without HD art every pixel is scaled up as a block.
  vlk::testing::sh("cd " + shell_quote(scene.path().string()) + " && convert scale1.png -sample 200% sampled.png");
  const auto ae = vlk::testing::run("cd " + shell_quote(scene.path().string()) +
                                    " && compare -metric AE scale2.png sampled.png null: 2>&1");
  EXPECT_EQ(ae.exit_code, 0) << ae.out;
  EXPECT_EQ(ae.out, "0");

  const CliRun full = scene.render("MAP01", "full.png", {"--full"});
  ASSERT_EQ(full.exit_code, 0) << full.err;
  EXPECT_EQ(full.out, "MAP01: whole map 4144 x 1280, scale 1, written full.png\n");
  EXPECT_EQ(identify(scene.dir / "full.png"), "4144x1280");
  const CliRun full3 = scene.render("MAP01", "full3.png", {"--full", "--scale", "3"});
  ASSERT_EQ(full3.exit_code, 0) << full3.err;
  EXPECT_EQ(full3.out, "MAP01: whole map 12432 x 3840, scale 3, written full3.png\n");
  EXPECT_EQ(identify(scene.dir / "full3.png"), "12432x3840");
}

TEST(MapRender, FailuresLeaveTheOutputAlone) {
  const Scene scene;
  scene.dir.write("a.png", "old");
  scene.dir.write("t.txt", "old trace");
  // A program file that is no known build.
  scene.dir.write("bad/_.EXE", std::string(4096, 'x'));
  const CliRun bad = vlk_cli_test::run_cli({"map", "render", "MAP01", "--exe", "bad/_.EXE", "--game", "game", "--out",
                                            "a.png", "--trace", "t.txt"},
                                           scene.path());
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.out, "");
  // The game folder must hold PLT1.COL even when --palette names another file.
  fs::copy_file(scene.dir / "game/PLT1.COL", scene.dir / "OTHER.COL");
  fs::remove(scene.dir / "game/PLT1.COL");
  EXPECT_EQ(scene.render("MAP01", "a.png", {"--palette", "OTHER.COL", "--trace", "t.txt"}).exit_code, 1);
  EXPECT_EQ(vlk::testing::read_text(scene.dir / "a.png"), "old");
  EXPECT_EQ(vlk::testing::read_text(scene.dir / "t.txt"), "old trace");
  // An output folder that does not exist.
  fs::copy_file(scene.dir / "OTHER.COL", scene.dir / "game/PLT1.COL");
  const CliRun nowhere = scene.render("MAP01", "no/such/a.png");
  EXPECT_EQ(nowhere.exit_code, 1);
  EXPECT_EQ(nowhere.out, "");
}

// A snapshot of the running game holding MAP01, written with python's struct at DGROUP 413248
// (load segment 0xa0): the layers MB, MR and MH in the EMS page frame behind their far pointers,
// MA, DB, DR and AT at their places, and the view words: camera, deepest level, mesh, zoom and
// 180 degree flag, sprite_c7; the map window record at segment 0x7000 with the origin; the palette at
// DS:0x1F2A, a bank of PLT1.COL or (bank -1) all black.
constexpr const char* kSnapshotScript = R"(import os, struct, sys
out, mapdir, col = sys.argv[1:4]
cx, cy, level, mesh, zoom, rot, ox, oy, bank, c7 = map(int, sys.argv[4:14])
os.makedirs(out, exist_ok=True)
low, high = bytearray(0xA0000), bytearray(0x50000)
load, ds = 0xa0, 413248
def ghidra(seg, off): return (load + seg - 0x1000) * 16 + off
def layer(name): return open(os.path.join(mapdir, name), 'rb').read()
for off, seg, name in ((0xD71C, 0xD000, 'MB.DAT'), (0x9718, 0xD400, 'MR.DAT'), (0xD720, 0xE000, 'MH.DAT')):
    struct.pack_into('<HH', low, ghidra(0x5C31, off), 0, seg)
    data = layer(name)
    high[seg * 16 - 0xA0000:seg * 16 - 0xA0000 + len(data)] = data
for off, name in ((0x55A2C, 'MA.DAT'), (0x4E056, 'DB.DAT'), (0x50C56, 'DR.DAT'), (0x54D28, 'AT.DAT')):
    data = layer(name)
    low[load * 16 + off:load * 16 + off + len(data)] = data
for off, value in ((0x0E94, cx), (0x0E98, cy), (0x0ED4, level), (0x0EE2, mesh), (0x0ECA, zoom), (0x0ECE, rot),
                   (0x61B4, c7), (0x6274, 0x7000)):
    struct.pack_into('<h', low, ds + off, value)
struct.pack_into('<hh', low, 0x7000 * 16 + 0xA0CA, oy, ox)
if bank >= 0: low[ds + 0x1F2A:ds + 0x1F2A + 768] = open(col, 'rb').read()[bank * 768:(bank + 1) * 768]
open(os.path.join(out, 'mem_00000.bin'), 'wb').write(low)
open(os.path.join(out, 'mem_A0000.bin'), 'wb').write(high)
open(os.path.join(out, 'manifest.json'), 'w').write('{"dgroup_base": 413248}')
)";

struct SnapshotView {
  int camera_x = 8;
  int camera_y = 0;
  int level = 15;
  int mesh = 4;
  int zoom = 1;
  int rotated = 0;
  int origin_x = 32;
  int origin_y = 16;
  int palette_bank = 6;  // -1: all black
  int sprite_c7 = 0;
};

void write_snapshot(const Scene& scene, const std::string& name, const SnapshotView& v) {
  const fs::path script = scene.dir / "snapshot.py";
  if (!fs::exists(script)) scene.dir.write("snapshot.py", kSnapshotScript);
  std::string command = "python3 " + shell_quote(script.string()) + " " + shell_quote((scene.dir / name).string()) +
                        " " + shell_quote((scene.dir / "MAP01").string()) + " " +
                        shell_quote((scene.dir / "game/PLT1.COL").string());
  for (const int value : {v.camera_x, v.camera_y, v.level, v.mesh, v.zoom, v.rotated, v.origin_x, v.origin_y,
                          v.palette_bank, v.sprite_c7}) {
    command += " " + std::to_string(value);
  }
  vlk::testing::sh(command);
}

TEST(MapRender, SnapshotGivesTheMapTheViewAndThePalette) {
  const Scene scene;
  write_snapshot(scene, "snap", {.camera_x = 20, .camera_y = 30, .level = 9, .mesh = 0});
  const CliRun run = scene.render("MAP01", "s.png", {"--from-snapshot", "snap"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "MAP01: camera (20, 30), drawn top-left cell (20, 30), origin (32, 16), D 9, zoom 1, mesh 0, written "
            "s.png (0 draw calls traced)\n");
  // The same picture as the folder drawn with those options and the snapshot's palette, bank 6.
  ASSERT_EQ(scene.render("MAP01", "f.png", {"--view", "20,30", "--cut", "9", "--mesh", "0", "--bank", "6"}).exit_code,
            0);
  EXPECT_EQ(vlk::testing::read_file(scene.dir / "s.png"), vlk::testing::read_file(scene.dir / "f.png"));

  // --view replaces only the camera; --bank takes the palette from PLT1.COL, not the snapshot.
  const CliRun bank5 = scene.render("MAP01", "s5.png", {"--from-snapshot", "snap", "--view", "40,50", "--bank", "5"});
  ASSERT_EQ(bank5.exit_code, 0) << bank5.err;
  EXPECT_NE(bank5.out.find("camera (40, 50), drawn top-left cell (40, 50), origin (32, 16), D 9, zoom 1, mesh 0"),
            std::string::npos)
      << bank5.out;
  ASSERT_EQ(scene.render("MAP01", "f5.png", {"--view", "40,50", "--cut", "9", "--mesh", "0", "--bank", "5"}).exit_code,
            0);
  EXPECT_EQ(vlk::testing::read_file(scene.dir / "s5.png"), vlk::testing::read_file(scene.dir / "f5.png"));
  const vlk::content::DecodedPng png = read_png(scene.dir / "s5.png");
  EXPECT_EQ(pixel_at(png, 0), rgba_of(bank(5).colors[0]));
}

TEST(MapRender, SnapshotTurnOriginAndZoomAreDrawn) {
  const Scene scene;
  write_snapshot(scene, "snap", {.camera_x = 8, .camera_y = 0, .zoom = 2, .rotated = 1, .origin_x = 40,
                                 .origin_y = 24});
  const CliRun run = scene.render("MAP01", "s.png", {"--from-snapshot", "snap"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(vlk::testing::matches_pattern(
      run.out, "MAP01: camera (8, 0), drawn top-left cell ({n}, {n}) rotated, origin (40, 24), D 15, zoom 2, mesh 4, "
               "written s.png (0 draw calls traced)\n"))
      << run.out;
  // The turned snapshot alone: the picture of --rotate.
  write_snapshot(scene, "turned", {.rotated = 1});
  ASSERT_EQ(scene.render("MAP01", "t.png", {"--from-snapshot", "turned"}).exit_code, 0);
  ASSERT_EQ(scene.render("MAP01", "r.png", {"--rotate", "--bank", "6"}).exit_code, 0);
  EXPECT_EQ(vlk::testing::read_file(scene.dir / "t.png"), vlk::testing::read_file(scene.dir / "r.png"));
  ASSERT_EQ(scene.render("MAP01", "n.png", {"--bank", "6"}).exit_code, 0);
  EXPECT_NE(vlk::testing::read_file(scene.dir / "t.png"), vlk::testing::read_file(scene.dir / "n.png"));
}

TEST(MapRender, AllBlackSnapshotPaletteWarnsAndDrawsBlack) {
  const Scene scene;
  write_snapshot(scene, "snap", {.palette_bank = -1});
  const CliRun run = scene.render("MAP01", "s.png", {"--from-snapshot", "snap"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("map render: the snapshot's palette DS:0x1F2A is all black (a fade was running); the "
                         "picture will be black, pass --bank or --palette"),
            std::string::npos)
      << run.err;
  const vlk::content::DecodedPng png = read_png(scene.dir / "s.png");
  for (std::size_t i = 0; i < png.rgba.size(); i += 4) {
    ASSERT_EQ(png.rgba[i] | png.rgba[i + 1] | png.rgba[i + 2], 0) << i / 4;
  }
}

TEST(MapRender, SnapshotLayersAreCheckedAgainstTheMapFiles) {
  const Scene scene;
  write_snapshot(scene, "snap", {});
  // Another map folder: MB differs in more than half its bytes.
  vlk::world::MapFiles other = rf::busy_map_files();
  for (std::size_t i = 0; i < other.mb.size(); ++i) other.mb[i] = static_cast<std::uint8_t>(other.mb[i] + 1);
  wf::write_map_folder(scene.dir / "OTHER", other);
  const CliRun refused = scene.render("OTHER", "o.png", {"--from-snapshot", "snap"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("differs from the map file in 16384 of 16384 bytes"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(scene.dir / "o.png"));
  // Without the check the snapshot's layers are drawn: the picture of MAP01 in the snapshot's palette.
  ASSERT_EQ(scene.render("OTHER", "o.png", {"--from-snapshot", "snap", "--no-layer-check"}).exit_code, 0);
  ASSERT_EQ(scene.render("MAP01", "m.png", {"--bank", "6"}).exit_code, 0);
  EXPECT_EQ(vlk::testing::read_file(scene.dir / "o.png"), vlk::testing::read_file(scene.dir / "m.png"));
}

TEST(MapRender, SnapshotWordsOutsideTheirRangesEndInAResult) {
  const Scene scene;
  // Extreme cameras, origins, mesh and sprite_c7 words are drawn (or clamped); a deepest level
  // outside 0..15 is refused by the renderer unless --cut replaces it.
  struct Case {
    SnapshotView view;
    std::vector<std::string> more;
    int exit_code;
  };
  const std::vector<Case> cases = {
      {{.camera_x = 32767, .camera_y = -32768, .mesh = -1, .zoom = 2, .rotated = 1, .origin_x = -32768,
        .origin_y = 32767, .sprite_c7 = -1},
       {"--scale", "3", "--trace", "t.txt"},
       0},
      {{.camera_x = -32768, .camera_y = 32767, .zoom = -5, .origin_x = 32767, .origin_y = -32768, .sprite_c7 = 32767},
       {},
       0},
      {{.level = -5}, {}, 1},
      {{.level = 300, .zoom = 2}, {"--cut", "4"}, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "snap" + std::to_string(++n);
    write_snapshot(scene, name, c.view);
    std::vector<std::string> words{"--from-snapshot", name};
    words.insert(words.end(), c.more.begin(), c.more.end());
    const CliRun run = scene.render("MAP01", name + ".png", words);
    EXPECT_EQ(run.exit_code, c.exit_code) << name << "\n" << run.err;
    EXPECT_EQ(fs::exists(scene.dir / (name + ".png")), c.exit_code == 0) << name;
  }
}

// ---- mods ----

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Sprite 0x21 (33, sheet T01.X32) at the game's size in one palette index of the daylight bank.
std::string sprite_png(std::uint8_t index) {
  vlk::formats::IndexedImage image;
  image.width = 32;
  image.height = rf::sprite_height(0x21);
  image.pixels.assign(std::size_t{image.width} * image.height, index);
  return text_of(vlk::formats::encode_png_indexed(image, bank(3)));
}

// Its HD art at 2x: opaque true colours that change from HD pixel to HD pixel.
std::string hd_sprite_png() {
  const std::uint32_t w = 64;
  const std::uint32_t h = 2u * rf::sprite_height(0x21);
  std::vector<std::uint8_t> rgba;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x * 37 + y * 11), static_cast<std::uint8_t>(y * 7 + 3),
                               static_cast<std::uint8_t>(200 - x), 255});
    }
  }
  return text_of(vlk::formats::encode_png_rgba(w, h, rgba));
}

// A map with nothing but the sprite 0x21 on cell (12, 10), in the default window.
void write_one_sprite_map(const fs::path& folder) {
  vlk::world::MapFiles files = wf::blank_map_files();
  wf::set_cell_type(files, 12, 10, 1);
  wf::set_db_sprite(files, 1, 1, 0x21);
  wf::write_map_folder(folder, files);
}

// Reads the pictures at 1x and 2x, the HD art and the trace; the sprite's box is where the trace
// drew sprite 0x21. Every 1x pixel of the box in the colour of the 1x replacement (the sprite is
// visible there) must be, at 2x, the HD art's own pixels. Prints the number of such pixels and
// of differing HD pixels.
constexpr const char* kHdCheck = R"(import re, subprocess, sys
def rgba(path):
    size = subprocess.run(['identify', '-format', '%w %h', path], capture_output=True, check=True).stdout.split()
    data = subprocess.run(['convert', path, '-depth', '8', 'rgba:-'], capture_output=True, check=True).stdout
    return int(size[0]), int(size[1]), data
one, two, art, trace = sys.argv[1:5]
want = bytes(int(v) for v in sys.argv[5].split(',')) + b'\xff'
m = re.search(r'^S \d+ \d+ \d+ id=0x21 at=(-?\d+),(-?\d+)$', open(trace).read(), re.M)
ax, ay = int(m[1]), int(m[2])
w1, h1, p1 = rgba(one)
w2, h2, p2 = rgba(two)
aw, ah, pa = rgba(art)
k = 2
seen = bad = 0
for y in range(max(ay, 0), min(ay + ah // k, h1)):
    for x in range(max(ax, 0), min(ax + aw // k, w1)):
        i = 4 * (y * w1 + x)
        if p1[i:i + 4] != want: continue
        seen += 1
        for dy in range(k):
            for dx in range(k):
                o = 4 * ((y * k + dy) * w2 + x * k + dx)
                s = 4 * (((y - ay) * k + dy) * aw + (x - ax) * k + dx)
                if p2[o:o + 4] != pa[s:s + 4]: bad += 1
print(seen, bad)
)";

TEST(MapRender, ModsDrawTheirSpriteArtAndHdArt) {
  vlk::testing::require_tools({"convert", "identify"});
  const Scene scene;
  write_one_sprite_map(scene.dir / "ONE");
  const std::string hd = hd_sprite_png();
  kit::write_folder_mod(scene.dir / "M", "art",
                        {{"mod.json", kit::manifest_json("art")},
                         {"sprites/T01.X32/33.png", sprite_png(200)},
                         {"hd/2x/sprites/T01.X32/33.png", hd}});
  scene.dir.write("hd.png", hd);
  const CliRun one = scene.render("ONE", "one.png", {"--mods-dir", "M", "--trace", "t.txt"});
  ASSERT_EQ(one.exit_code, 0) << one.err;
  const CliRun two = scene.render("ONE", "two.png", {"--mods-dir", "M", "--scale", "2"});
  ASSERT_EQ(two.exit_code, 0) << two.err;
  EXPECT_NE(two.err.find("map render: mods of M: 1 sprite replacements, 1 HD sprites at 2x, 0 rejected"),
            std::string::npos)
      << two.err;
  const vlk::formats::Rgb c = bank(3).colors[200];
  const fs::path script = scene.dir.write("hd_check.py", kHdCheck);
  const std::string result =
      vlk::testing::sh("cd " + shell_quote(scene.path().string()) + " && python3 " + shell_quote(script.string()) +
                       " one.png two.png hd.png t.txt " + std::to_string(c.r) + "," + std::to_string(c.g) + "," +
                       std::to_string(c.b));
  const std::size_t blank = result.find(' ');
  ASSERT_NE(blank, std::string::npos) << result;
  EXPECT_GT(std::stoul(result.substr(0, blank)), 200u) << "visible sprite pixels: " << result;
  EXPECT_EQ(result.substr(blank + 1), "0\n") << "HD pixels that differ from the art";
}

TEST(MapRender, EnabledModsLoadInTheGivenOrder) {
  const Scene scene;
  write_one_sprite_map(scene.dir / "ONE");
  for (const auto& [id, index] : {std::pair<std::string, std::uint8_t>{"first", 200}, {"second", 201}}) {
    kit::write_folder_mod(scene.dir / "M", id,
                          {{"mod.json", kit::manifest_json(id)}, {"sprites/T01.X32/33.png", sprite_png(index)}});
  }
  // The mod loaded last lies on top: its art is drawn.
  const auto count = [&](const std::string& png_name, std::uint8_t index) {
    const vlk::content::DecodedPng png = read_png(scene.dir / png_name);
    const std::string want = rgba_of(bank(3).colors[index]);
    std::size_t n = 0;
    for (std::size_t i = 0; i + 4 <= png.rgba.size(); i += 4) {
      n += pixel_at(png, i) == want ? 1u : 0u;
    }
    return n;
  };
  ASSERT_EQ(scene.render("ONE", "ab.png", {"--mods-dir", "M", "--enable", "first", "--enable", "second"}).exit_code,
            0);
  ASSERT_EQ(scene.render("ONE", "ba.png", {"--mods-dir", "M", "--enable", "second", "--enable", "first"}).exit_code,
            0);
  EXPECT_EQ(count("ab.png", 200), 0u);
  EXPECT_GT(count("ab.png", 201), 200u);
  EXPECT_GT(count("ba.png", 200), 200u);
  EXPECT_EQ(count("ba.png", 201), 0u);
  // Only the enabled mod is loaded.
  ASSERT_EQ(scene.render("ONE", "a.png", {"--mods-dir", "M", "--enable", "first"}).exit_code, 0);
  EXPECT_GT(count("a.png", 200), 200u);
  EXPECT_EQ(count("a.png", 201), 0u);
}

// A blank map changed by the map editor's script and drawn with the synthetic edition's own map
// graphics, in the daylight palette of its PLT1.COL.
struct EditedScene {
  TempDir dir;
  EditedScene() {
    vlk::content::fixtures::write_playable_game_files(dir / "game");
    vlk::testing::write_file(dir / "game/_.EXE", vlk::content::fixtures::synthetic_exe().bytes);
  }
  CliRun edit(const std::string& script, const std::string& map) {
    (void)dir.write(map + ".jsonl", script);
    return vlk_cli_test::run_cli(
        {"map", "edit", "--blank", "--exe", "game/_.EXE", "--script", map + ".jsonl", "--out", map}, dir.path());
  }
  CliRun render(const std::string& map, const std::string& view, const std::string& png) const {
    return vlk_cli_test::run_cli(
        {"map", "render", map, "--exe", "game/_.EXE", "--game", "game", "--view", view, "--out", png}, dir.path());
  }
  vlk::formats::Palette daylight() const {
    const std::vector<std::uint8_t> col = vlk::testing::read_file(dir / "game/PLT1.COL");
    EXPECT_GE(col.size(), 4u * 768u);
    if (col.size() < 4u * 768u) return {};
    return vlk::formats::palette_from_vga_dac(std::span(col).subspan(3 * 768, 768), "PLT1.COL");
  }
};

// A hill that the editor's terrain tool raises on a blank map, with a rail line laid by the
// editor's rail tool up to it and beyond, drawn with the synthetic edition's own map graphics: the
// sloped ground shows in its slope shades with no hole (no pixel of the black that the map view
// is cleared with), and the rail shows beside it.
TEST(MapRender, RaisedHillOfTheSyntheticEditionShowsItsSlopesAndTheRailBesideIt) {
  EditedScene scene;
  const CliRun edit = scene.edit(
                  "{\"cmd\":\"terrain\",\"tool\":\"raise\",\"x\":30,\"y\":40,\"radius\":3,\"strength\":4,"
                  "\"height\":12,\"smooth\":1}\n"
                  "{\"cmd\":\"terrain\",\"tool\":\"raise\",\"x\":30,\"y\":40,\"radius\":1,\"strength\":4,"
                  "\"height\":12,\"smooth\":1}\n"
                  "{\"tool\":\"rail\",\"from\":[34,28],\"to\":[26,52],\"level\":3}\n",
      "HILL");
  ASSERT_EQ(edit.exit_code, 0) << edit.out << edit.err;
  const CliRun render = scene.render("HILL", "24,24", "hill.png");
  ASSERT_EQ(render.exit_code, 0) << render.err;

  const vlk::formats::Palette daylight = scene.daylight();
  const vlk::content::DecodedPng png = read_png(scene.dir / "hill.png");
  ASSERT_EQ(png.image.width, 640u);
  const auto is = [&](std::size_t x, std::size_t y, std::size_t index) {
    return pixel_at(png, 4 * (y * 640 + x)) == rgba_of(daylight.colors[index]);
  };
  // The edition's palette: the slope shades of grass at 160..176, the rails' ink at 47.
  constexpr std::size_t kSlopeFirst = 160, kSlopeShades = 17, kRail = 47;
  std::size_t holes = 0, slope = 0, rail = 0;
  for (std::size_t y = 16; y < 448; ++y) {
    for (std::size_t x = 32; x < 480; ++x) {
      if (is(x, y, 0)) ++holes;
      for (std::size_t i = 0; i < kSlopeShades; ++i) {
        if (is(x, y, kSlopeFirst + i)) ++slope;
      }
      if (is(x, y, kRail)) ++rail;
    }
  }
  EXPECT_EQ(holes, 0u) << "the hill leaves holes in the map view";
  EXPECT_GE(slope, 10000u) << "the hill's slopes are not drawn in their shades";
  EXPECT_GE(rail, 200u) << "no rail in the picture";
}

// A hill of the editor's terrain tool as a player raises it: brush 4 (radius 3), four raises on one
// cell, of the tool's medium and strong steps and of its largest, which leave the fill sprite on
// the sloped cells' ground and open land on the flat top at level 7, 11 or 15 (the highest
// corner); drawn with the synthetic edition's map graphics, whole and cut at level 5. No pixel of
// the map view keeps the black it is cleared with: the slopes show in their shades of grass and,
// high up, of rock, and the cut shows its face.
TEST(MapRender, HillOfFourRaisesShowsItsGroundWithoutBlackAtEveryHeight) {
  struct Case {
    int strength;
    const char* cut;
    const char* top;                  // what `map info` says of the top cell's highest level
    std::vector<std::size_t> shades;  // palette indices of which the picture shows many pixels
  };
  // The edition's palette: slope shades of grass at 160..176, of rock at 208..224; the cut face
  // (sprite 54) in the rock colour 120, which no slope of the whole hill shows.
  std::vector<std::size_t> grass(17), rock(17);
  for (std::size_t i = 0; i < 17; ++i) {
    grass[i] = 160 + i;
    rock[i] = 208 + i;
  }
  const std::vector<Case> cases{{4, "15", "level  7 type   id 0x00", grass},
                                {8, "15", "level 11 type   id 0x00", rock},
                                {16, "15", "level 15 type   id 0x00", rock},
                                {8, "5", "level 11 type   id 0x00", {120}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("strength " + std::to_string(c.strength) + ", cut at " + c.cut);
    EditedScene scene;
    const std::string raise = "{\"cmd\":\"terrain\",\"tool\":\"raise\",\"x\":30,\"y\":40,\"radius\":3,\"strength\":" +
                              std::to_string(c.strength) + ",\"height\":12,\"smooth\":0}\n";
    const CliRun edit = scene.edit(raise + raise + raise + raise, "HILL");
    ASSERT_EQ(edit.exit_code, 0) << edit.out << edit.err;
    ASSERT_NE(edit.out.find("4 line(s) applied, 0 refused"), std::string::npos) << edit.out;
    const CliRun top = vlk_cli_test::run_cli({"map", "info", "HILL", "--cell", "30,40"}, scene.dir.path());
    EXPECT_NE(top.out.find(c.top), std::string::npos) << top.out;
    const CliRun render = vlk_cli_test::run_cli({"map", "render", "HILL", "--exe", "game/_.EXE", "--game", "game",
                                                 "--view", "22,8", "--cut", c.cut, "--out", "hill.png"},
                                                scene.dir.path());
    ASSERT_EQ(render.exit_code, 0) << render.err;

    const vlk::formats::Palette daylight = scene.daylight();
    const vlk::content::DecodedPng png = read_png(scene.dir / "hill.png");
    ASSERT_EQ(png.image.width, 640u);
    std::map<std::string, std::size_t> seen;
    for (std::size_t y = 16; y < 448; ++y) {
      for (std::size_t x = 32; x < 480; ++x) ++seen[pixel_at(png, 4 * (y * 640 + x))];
    }
    std::size_t shaded = 0;
    for (const std::size_t index : c.shades) shaded += seen[rgba_of(daylight.colors[index])];
    EXPECT_EQ(seen[rgba_of(daylight.colors[0])], 0u) << "the hill leaves black in the map view";
    EXPECT_GE(shaded, 5000u) << "the hill's ground is not drawn in its colours";
  }
}

// A rail line that climbs from the ground by the slope tool's ramp, runs on as a viaduct one level
// up and reaches a raised plateau, drawn with the synthetic edition's map graphics: the ramp on its
// embankment, the supports under the viaduct as pillars (not as road, which shares no number with
// them) and no water where a slope piece lies; the sloped ground at the plateau's edge, where a
// support stands, shows under it with no hole.
TEST(MapRender, RampOfTheSyntheticEditionLeadsTheRailOnPillarsOntoARaisedPlateau) {
  EditedScene scene;
  const CliRun edit = scene.edit(
                  "{\"cmd\":\"terrain\",\"tool\":\"set\",\"x\":25,\"y\":28,\"radius\":4,\"strength\":4,"
                  "\"height\":16,\"smooth\":1}\n"
                  "{\"tool\":\"rail\",\"from\":[34,48],\"to\":[32,44],\"level\":3}\n"
                  "{\"tool\":\"slope\",\"at\":[30,40],\"level\":3,\"variant\":1}\n"
                  "{\"tool\":\"rail\",\"from\":[30,40],\"to\":[24,26],\"level\":4}\n",
      "RAMP");
  ASSERT_EQ(edit.exit_code, 0) << edit.out << edit.err;
  ASSERT_NE(edit.out.find("4 line(s) applied, 0 refused"), std::string::npos) << edit.out;
  // The slope's top cell, and a viaduct cell with its support one level down.
  for (const auto& [cell, want] : {std::pair<std::string, std::string>{"30,40", "level  3 track  id 0x70"},
                                   {"28,36", "level  3 track  id 0x3f"},
                                   {"28,36", "level  4 track  id 0x43"}}) {
    const CliRun info = vlk_cli_test::run_cli({"map", "info", "RAMP", "--cell", cell}, scene.dir.path());
    EXPECT_NE(info.out.find(want), std::string::npos) << cell << ": " << info.out;
  }
  const CliRun render = scene.render("RAMP", "20,20", "ramp.png");
  ASSERT_EQ(render.exit_code, 0) << render.err;

  const vlk::formats::Palette daylight = scene.daylight();
  const vlk::content::DecodedPng png = read_png(scene.dir / "ramp.png");
  ASSERT_EQ(png.image.width, 640u);
  std::map<std::string, std::size_t> seen;
  for (std::size_t i = 0; i + 4 <= png.rgba.size(); i += 4) ++seen[pixel_at(png, i)];
  const auto count = [&](std::initializer_list<std::size_t> indices) {
    std::size_t n = 0;
    for (const std::size_t index : indices) n += seen[rgba_of(daylight.colors[index])];
    return n;
  };
  // The edition's palette: the embankment's sides 54 and 50, the pillars 40, 42 and 44, the
  // rails' ink 47, the road's middle line 230 (its surface has the ballast's grey) and water 103.
  EXPECT_GE(count({54, 50}), 150u) << "no embankment under the ramp";
  EXPECT_GE(count({40, 42, 44}), 60u) << "no pillars under the viaduct";
  EXPECT_GE(count({47}), 300u) << "no rail in the picture";
  EXPECT_EQ(count({230}), 0u) << "road drawn where only rail lies";
  EXPECT_EQ(count({103}), 0u) << "water drawn where only rail lies";
  std::size_t holes = 0;
  for (std::size_t y = 16; y < 448; ++y) {
    for (std::size_t x = 32; x < 480; ++x) holes += pixel_at(png, 4 * (y * 640 + x)) == rgba_of(daylight.colors[0]);
  }
  EXPECT_EQ(holes, 0u) << "the ramp's surroundings leave holes in the map view";
}

}  // namespace

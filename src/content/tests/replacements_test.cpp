/*
 * Checks how Replacements picks a file out of the mounted layers: it starts at the top layer,
 * records a reason for a candidate it can't use and goes on to the next, and returns nothing when
 * none is left. The tests write small mod folders, mount them as FolderLayers in a Vfs and ask for
 * art, sounds, music or fonts by game name. Both the result, with its source, and the list of
 * rejections are checked, as a wrong candidate must neither hide a good one below it nor vanish
 * silently.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <vlk/content/replacements.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

using namespace vlk::content;
using vlk::testing::LogCapture;
using vlk::testing::require_tools;
using vlk::testing::sh;
using vlk::testing::shell_quote;
using vlk::testing::TempDir;

namespace {

// Colour i of the game palette used here; the python writer below uses the same rule.
vlk::formats::Palette game_palette() {
  // Entry 100 is (100, 300 % 256 = 44, 155). If this rule and the one in the python writer differ,
  // sprites are refused for their palette and the tests fail for the wrong reason.
  vlk::formats::Palette p;
  for (unsigned i = 0; i < 256; ++i) {
    p.colors[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 3 % 256), static_cast<std::uint8_t>(255 - i)};
  }
  return p;
}

// Writes indexed PNGs with python's zlib: png(path, width, height, palette entries, tRNS bytes,
// first palette entry override).
void write_pngs(const TempDir& dir, const std::string& calls) {
  // The script runs inside the temporary folder, so the calls use relative paths whose first part
  // is the layer folder. The pixels are (x + y) % min(entries, 16), which keeps them inside a
  // shortened palette.
  sh("cd " + shell_quote(dir.path().string()) + R"( && python3 - <<'EOF'
import struct, zlib, os
def chunk(t, d):
    return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
def png(path, w, h, entries=256, trns=None, first=None, grey=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    pal = b"".join(bytes([i, i * 3 % 256, 255 - i]) for i in range(entries))
    if first is not None:
        pal = bytes(first) + pal[3:]
    rows = b"".join(b"\0" + bytes((x + y) % min(entries, 16) for x in range(w)) for y in range(h))
    ctype = 0 if grey else 3
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, ctype, 0, 0, 0))
    if not grey:
        data += chunk(b"PLTE", pal)
    if trns is not None:
        data += chunk(b"tRNS", bytes(trns))
    data += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
    open(path, "wb").write(data)
)" + calls + "\nEOF");
}

// A font sheet of 16-pixel cells: 128 x 16 (one cell row), with cells 1..15 inked.
void write_sheet(const TempDir& dir, const std::string& path) {
  std::string pgm = "P2\n128 16\n1\n";
  for (int y = 0; y < 16; ++y) {
    // Cell 0, the space, stays blank, and the other cells have row 2 fully inked, so their glyphs
    // hold 0xFF there.
    for (int x = 0; x < 128; ++x) pgm += (x >= 8 && y == 2) ? "1 " : "0 ";
    pgm += "\n";
  }
  dir.write("sheet.pgm", pgm);
  // The shell creates the file of a redirection but not its folder.
  std::filesystem::create_directories((dir / path).parent_path());
  sh("pnmtopng " + shell_quote((dir / "sheet.pgm").string()) + " >" + shell_quote((dir / path).string()) + " 2>/dev/null");
}

// Stands for the game's own sprite, whose size a replacement must match, or match times the scale
// for HD art. A height of 0 gives an empty original.
vlk::formats::Sprite blank_sprite(std::uint32_t h = 4) {
  return vlk::formats::Sprite{vlk::formats::IndexedImage{32, h, std::vector<std::uint8_t>(32 * h)}, 0};
}

}  // namespace

TEST(Replacements, UpperCandidateFailsAndTheLowerIsUsed) {
  TempDir dir;
  write_pngs(dir, R"(
png("low/sprites/T01.X32/5.png", 32, 4)
png("high/sprites/T01.X32/5.png", 33, 4)
png("high/sprites/T01.X32/6.png", 32, 4, trns=[0])
png("high/sprites/T01.X32/7.png", 32, 4, trns=[255, 255, 255, 0])
png("high/pictures/TITLE.256.png", 32, 4, trns=[0])
png("high/palettes/P.COL.png", 4, 4, entries=255)
png("high/palettes/Q.PAL.png", 4, 4, first=[128, 1, 255])
png("base/sprites/T01.X32/8.png", 32, 4)
)");
  Vfs vfs;
  // The mount order numbers the layers: base is 0, low 1 and high 2. The layer mounted last is
  // asked first.
  vfs.mount(std::make_shared<const FolderLayer>("base", "game data", dir / "base"), 3);
  vfs.mount(std::make_shared<const FolderLayer>("low", "mods/low", dir / "low"), 1);
  vfs.mount(std::make_shared<const FolderLayer>("high", "mods/high", dir / "high"), 1);
  Replacements r(vfs, ArtPolicy::original_size_and_palette);
  // Made before the first lookup, so that its messages are captured.
  LogCapture log;
  const auto palette = game_palette();

  const auto five = r.sprite(5, blank_sprite(), palette);
  ASSERT_TRUE(five);
  EXPECT_EQ(five->source.mod, "low");
  EXPECT_EQ(five->source.layer_index, 1u);
  EXPECT_EQ(five->image.width, 32u);
  EXPECT_EQ(r.used(), 1u);
  // One rejection, from the higher layer, and one file used: the failure at the top doesn't end
  // the search.
  ASSERT_EQ(r.rejections().size(), 1u);
  EXPECT_EQ(r.rejections()[0].reason, "mods/high: sprites/T01.X32/5.png: size 33 x 4, expected 32 x 4");
  EXPECT_EQ(log.count("mods/low: sprites/T01.X32/5.png replaces sprite 5"), 1u);
  EXPECT_EQ(log.count("mods/high: sprites/T01.X32/5.png rejected: "), 1u);

  // Index 0 may be transparent in a sprite, index 3 not; a picture takes no tRNS rule.
  EXPECT_TRUE(r.sprite(6, blank_sprite(), palette));
  EXPECT_FALSE(r.sprite(7, blank_sprite(), palette));
  // The decoder's own messages carry the layer and the path, while the reasons of the art rules
  // are bare.
  EXPECT_EQ(r.rejections().back().reason, "palette index 3 has alpha 0; only index 0 is transparent in a sprite");
  EXPECT_TRUE(r.picture("title.256", blank_sprite().image, palette));
  // The game's own file is never a replacement.
  EXPECT_FALSE(r.sprite(8, blank_sprite(), palette));

  // The file has 255 entries. A palette has to be complete, unlike that of a sprite, which may be
  // shorter.
  EXPECT_FALSE(r.palette("p.col"));
  EXPECT_EQ(r.rejections().back().reason,
            "a palette must be an indexed PNG with 256 palette entries; this one has colour type 3 and 255 entries");
  const auto q = r.palette("Q.PAL");
  ASSERT_TRUE(q);
  // Colours are cut to 6 bits and widened again: 128 becomes 32, then 32 * 4 + 32 / 16 = 130; 1
  // becomes 0; 255 stays. Entry 255 has green 765 % 256 = 253, which becomes 255 in the same way.
  EXPECT_EQ(q->palette.colors[0], (vlk::formats::Rgb{130, 0, 255}));
  EXPECT_EQ(q->palette.colors[255], (vlk::formats::Rgb{255, 255, 0}));
  // Sprites 5 and 6, the picture and palette Q count as used; rejected files don't.
  EXPECT_EQ(r.used(), 4u);
}

TEST(Replacements, SoundsTryEveryNameOfALayerBeforeTheNextLayer) {
  require_tools({"sox", "oggenc"});
  TempDir dir;
  const auto p = [&](const char* name) { return shell_quote((dir / name).string()); };
  std::filesystem::create_directories(dir / "low/sounds");
  std::filesystem::create_directories(dir / "high/sounds");
  std::filesystem::create_directories(dir / "high/music");
  // 2000 Hz lies below the lowest rate allowed, so the first name tried in the upper layer fails.
  sh("sox -q -n -r 2000 -c 1 -b 16 " + p("high/sounds/X.VOC.wav") + " synth 0.1 sine 300");
  // Both of these are good files. The test tells them apart by the path: the upper layer's OGG
  // must win over the lower layer's WAV, although WAV comes first in the list of names.
  sh("sox -q -n -r 8000 -c 1 -b 16 " + p("ok.wav") + " synth 0.1 sine 300 && oggenc -Q " + p("ok.wav") + " -o " +
     p("high/sounds/x.voc.OGG") + " && cp " + p("ok.wav") + " " + p("low/sounds/X.VOC.wav"));
  dir.write("high/music/TRACK02.flac", "not a flac stream");
  Vfs vfs;
  vfs.mount(std::make_shared<const FolderLayer>("low", "low", dir / "low"), 1);
  vfs.mount(std::make_shared<const FolderLayer>("high", "high", dir / "high"), 1);
  Replacements r(vfs, ArtPolicy::original_size_and_palette);
  const auto s = r.sound("x.voc");
  ASSERT_TRUE(s);
  // The source gives the name as it is spelled in the folder, not in the form that was looked up.
  EXPECT_EQ(s->source.path, "sounds/x.voc.OGG");
  ASSERT_EQ(r.rejections().size(), 1u);
  EXPECT_EQ(r.rejections()[0].source.path, "sounds/X.VOC.wav");
  EXPECT_EQ(r.rejections()[0].reason, "2000 Hz, allowed 4000..48000");
  const auto m = r.music(1);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->kind, SoundFileKind::flac);
  // Music is handed on as its bytes and a kind taken from the file name. The content isn't decoded
  // here, so even this text is accepted.
  EXPECT_EQ(std::string(m->bytes.begin(), m->bytes.end()), "not a flac stream");
  EXPECT_FALSE(r.music(2));
}

// The last two arguments of hd_sprite are the scale and the lowest layer index that may supply the
// file.
TEST(Replacements, HdArtStopsBelowTheMinimumLayer) {
  TempDir dir;
  write_pngs(dir, R"(
png("l1/hd/2x/sprites/T01.X32/5.png", 64, 8)
png("l3/hd/2x/sprites/T01.X32/5.png", 64, 8, grey=True)
png("l3/hd/2x/sprites/T01.X32/6.png", 64, 8)
)");
  Vfs vfs;
  // The loop gives l0 to l3 the indices 0 to 3. Two of them have no files, so their folders must
  // be made here.
  for (const char* layer : {"l0", "l1", "l2", "l3"}) {
    std::filesystem::create_directories(dir / layer);
    vfs.mount(std::make_shared<const FolderLayer>(layer, layer, dir / layer), 1);
  }
  Replacements r(vfs, ArtPolicy::original_size_and_palette);
  const auto palette = game_palette();
  // A scale outside 2..4 gives no result and no rejection, as no candidate was judged.
  EXPECT_FALSE(r.hd_sprite(5, blank_sprite(), palette, 5, 0));
  EXPECT_TRUE(r.rejections().empty());
  // The grey file in layer 3 is refused, and layer 1, which has a good one, lies below the minimum
  // of 2, so the search ends empty.
  EXPECT_FALSE(r.hd_sprite(5, blank_sprite(), palette, 2, 2));
  ASSERT_EQ(r.rejections().size(), 1u);
  EXPECT_EQ(r.rejections()[0].source.layer_index, 3u);
  EXPECT_TRUE(r.rejections()[0].reason.starts_with("greyscale PNG; HD art"));
  // Without the minimum the layer-1 file is used.
  const auto hd = r.hd_sprite(5, blank_sprite(), palette, 2, 0);
  ASSERT_TRUE(hd);
  EXPECT_EQ(hd->source.layer_index, 1u);
  // The art is the original's 32 x 4 times the scale, 64 x 8.
  EXPECT_EQ(hd->image.width, 64u);
  EXPECT_EQ(hd->image.scale, 2);
  // The file for sprite 6 is in order, but with an original of height 0 it is rejected with a
  // reason of its own.
  EXPECT_FALSE(r.hd_sprite(6, blank_sprite(0), palette, 2, 0));
  EXPECT_EQ(r.rejections().back().reason, "the original is empty (nothing is drawn there)");
}

TEST(Replacements, FontSheetsUseOnlyTheMetricsOfTheirOwnLayer) {
  require_tools({"pnmtopng"});
  TempDir dir;
  write_sheet(dir, "low/fonts/ASC16L.M16.png");
  write_sheet(dir, "high/fonts/asc16l.m16.png");
  // Metrics may stand beside a sheet in the same layer. The layer "other" has metrics but no
  // sheet, and is mounted between the two sheets to show that they aren't borrowed.
  dir.write("high/fonts/ASC16L.M16.json", "{\"cell_height\": 99}");
  dir.write("other/fonts/ASC16L.M16.json", "{}");
  Vfs vfs;
  vfs.mount(std::make_shared<const FolderLayer>("low", "low", dir / "low"), 1);
  vfs.mount(std::make_shared<const FolderLayer>("other", "other", dir / "other"), 1);
  vfs.mount(std::make_shared<const FolderLayer>("high", "high", dir / "high"), 1);
  // A game font of 128 glyphs whose glyphs all have one inked row 15.
  std::vector<std::uint8_t> rows(128 * 16, 0);
  for (std::size_t g = 0; g < 128; ++g) rows[g * 16 + 15] = 0x01;
  const vlk::formats::BitmapFont original("ASC16L.M16", vlk::formats::FontVariant{}, 16, rows);
  std::vector<std::string> parsed_labels;
  // Notes the label of each call and then fails. The exception becomes the reason for rejecting
  // that sheet and doesn't leave font().
  const FontMetricsParser parser = [&](std::span<const std::uint8_t>, const std::string& label) -> FontMetrics {
    parsed_labels.push_back(label);
    throw std::runtime_error("cell_height 99 is not allowed");
  };
  LogCapture log;
  Replacements r(vfs, ArtPolicy::original_size_and_palette);
  ReplacementSource used;
  const auto font = r.font("asc16l.m16", original, parser, &used);
  ASSERT_TRUE(font);
  // The high sheet's own metrics fail it; the low sheet has none in its layer ("other" is not its layer).
  ASSERT_EQ(r.rejections().size(), 1u);
  EXPECT_EQ(r.rejections()[0].reason, "fonts/ASC16L.M16.json: cell_height 99 is not allowed");
  // One call: the low sheet was taken without metrics, and the file in "other" wasn't read.
  EXPECT_EQ(parsed_labels, (std::vector<std::string>{"high: fonts/ASC16L.M16.json"}));
  EXPECT_EQ(used.mod, "low");
  // The font keeps its 128 glyphs although the sheet has only 16 cells; the sheet is laid over the
  // original.
  EXPECT_EQ(font->glyph_count(), 128u);
  // Glyph 0 (the space) and 1..15 come from the sheet, 16 on keep the game's.
  EXPECT_EQ(font->glyph(0)[15], 0x00);
  EXPECT_EQ(font->glyph(3)[2], 0xFF);
  EXPECT_EQ(font->glyph(16)[15], 0x01);
  EXPECT_EQ(log.count("low: fonts/ASC16L.M16.png has 16 glyph(s); the game font's are kept for "), 1u);
  // Without a parser a sheet whose layer has metrics is refused.
  Replacements bare(vfs, ArtPolicy::original_size_and_palette);
  // An empty parser still gives a font: the high sheet is rejected for its unread metrics and the
  // low one, which has none, is used.
  ASSERT_TRUE(bare.font("ASC16L.M16", original, FontMetricsParser{}));
  EXPECT_EQ(bare.rejections()[0].reason, "fonts/ASC16L.M16.json cannot be read here");
}

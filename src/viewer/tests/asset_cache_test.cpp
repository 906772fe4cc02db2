/*
 * Exercises AssetCache and the free load functions on small files written to a temporary folder.
 * Each test writes its files first, then scans the folder into a DataSet, then builds a cache on
 * it or calls a loader with an entry from find(). The cache tests check palette order, default
 * palettes and that lazy loads are tried once. Others have sox, flac and Netpbm read or write the
 * same files and compare the decoded samples or pixels, so these need the command line tools
 * installed. The last test checks that loaders throw, where the cache returns null and records an
 * error.
 */
#include <vlk/viewer/asset_cache.hpp>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/formats/png.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>
#include <vlk/viewer/fixtures.hpp>

namespace vlk::viewer {
namespace {

namespace fs = std::filesystem;
namespace fx = vlk::viewer_fixtures;
using vlk::testing::LogCapture;
using vlk::testing::require_tools;
using vlk::testing::sh;
using vlk::testing::shell_quote;
using vlk::testing::TempDir;

std::vector<std::string> labels(const AssetCache& cache) {
  std::vector<std::string> out;
  for (const auto& p : cache.palettes()) out.push_back(p.label);
  return out;
}

// Index 0 is the built-in greyscale palette. With no palette file present it is the map default
// and the image default too, and the lack of files is not an error.
TEST(AssetCache, WithoutPalettesOnlyGreyscale) {
  const TempDir dir;
  dir.write("OVERVIEW.256", fx::image256_file(2, 2));
  const DataSet set = DataSet::scan(dir.path());
  const AssetCache cache(set);
  EXPECT_EQ(labels(cache), std::vector<std::string>{"greyscale"});
  EXPECT_EQ(cache.palettes()[0].palette, formats::greyscale_palette());
  EXPECT_EQ(cache.default_map_palette(), 0u);
  EXPECT_EQ(cache.default_palette_for(*set.find("OVERVIEW.256")), 0u);
  EXPECT_TRUE(cache.errors().empty());
}

TEST(AssetCache, PaletteListAndDefaultPalettes) {
  const TempDir dir;
  // col_file takes the number of banks, and each bank becomes a palette of its own: 4 and 3 here,
  // and 1 for the us-cd copy of PLT1.COL.
  fx::add_edition_file(dir.path(), "de-cd", "PLT1.COL", fx::col_file(4));
  fx::add_edition_file(dir.path(), "de-cd", "PLTJ.COL", fx::col_file(3));
  fx::add_edition_file(dir.path(), "de-cd", "NEWS0001.PAL", fx::pal_file());
  fx::add_edition_file(dir.path(), "de-cd", "BROKEN.COL", {1, 2, 3});
  fx::add_edition_file(dir.path(), "us-cd", "PLT1.COL", fx::col_file(1), 2);
  for (const char* name : {"OVERVIEW.256", "OVER.256", "STOCK.256", "NEWS0001.256", "NEWS0002.256", "TITLE.256"}) {
    fx::add_edition_file(dir.path(), "de-cd", name, fx::image256_file(2, 2));
  }
  fx::add_edition_file(dir.path(), "de-cd", "STOCK.LBM", {});
  const DataSet set = DataSet::scan(dir.path());
  const AssetCache cache(set);
  // Positions matter, because the defaults below are indices into this list: 0 greyscale, 1 to 4
  // PLT1.COL of de-cd, 5 the us-cd copy, 6 to 8 PLTJ.COL, 9 the .PAL file. Copies from two
  // editions both stay, under the same label. BROKEN.COL gets no entry, only an error.
  EXPECT_EQ(labels(cache), (std::vector<std::string>{"greyscale", "PLT1.COL #0", "PLT1.COL #1", "PLT1.COL #2",
                                                     "PLT1.COL #3", "PLT1.COL #0", "PLTJ.COL #0", "PLTJ.COL #1",
                                                     "PLTJ.COL #2", "NEWS0001.PAL"}));
  ASSERT_EQ(cache.errors().size(), 1u);
  EXPECT_TRUE(cache.errors()[0].starts_with("BROKEN.COL [de-cd]: ")) << cache.errors()[0];
  // The .COL banks are 6-bit values; bank 3 has green 3.
  EXPECT_EQ(cache.palettes()[4].palette.colors[1], (formats::Rgb{4, 12, 251}));
  EXPECT_EQ(cache.find_palette("PLT1.COL #0"), 1u);  // the better-ranked edition's copy
  // A .PAL palette is shown as the 6-bit registers show it.
  formats::Palette pal;
  // Rebuilds the colour ramp expected from pal_file: entry 10 is {10, 245, 5}.
  for (std::size_t i = 0; i < 256; ++i) {
    pal.colors[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i / 2)};
  }
  EXPECT_EQ(cache.palettes()[9].palette, formats::dac_view(pal));
  // The map default is the last bank of the better-ranked PLT1.COL, not its first.
  EXPECT_EQ(cache.default_map_palette(), 4u);
  // The result of find is dereferenced unchecked, so the name must be one of the files written
  // above.
  const auto palette_of = [&](const char* name) { return cache.default_palette_for(*set.find(name)); };
  EXPECT_EQ(palette_of("OVERVIEW.256"), 0u);  // PLTI.COL is missing: greyscale, not PLT1
  EXPECT_EQ(palette_of("OVER.256"), 0u);      // four characters are more than three
  // STOCK takes the last bank of PLTJ.COL, index 8.
  EXPECT_EQ(palette_of("STOCK.256"), 8u);
  // NEWS0001 has a .PAL with the same stem and uses it; NEWS0002 has none and falls back to the
  // map default, as TITLE does.
  EXPECT_EQ(palette_of("NEWS0001.256"), 9u);
  EXPECT_EQ(palette_of("NEWS0002.256"), 4u);
  EXPECT_EQ(palette_of("TITLE.256"), 4u);
  // The same stem as STOCK.256 but another extension: the PLTJ.COL choice does not carry over. The
  // file is empty, yet it adds no error, so building the cache does not decode images.
  EXPECT_EQ(palette_of("STOCK.LBM"), 4u);

  // The new file is picked up by a second scan and a second cache. The result is compared by
  // label, since another .COL file can shift the indices.
  fx::add_edition_file(dir.path(), "de-cd", "PLTI.COL", fx::col_file(4));
  const DataSet with_plti = DataSet::scan(dir.path());
  const AssetCache cache2(with_plti);
  EXPECT_EQ(cache2.palettes()[cache2.default_palette_for(*with_plti.find("OVERVIEW.256"))].label, "PLTI.COL #3");
}

// Equal pointers on a repeated call show that the loaded object is kept. For failures, the single
// log line or single error after two calls shows that the null result is remembered as well, under
// a name compared without regard to case.
TEST(AssetCache, LazyLoadsAreTriedOnce) {
  const TempDir dir;
  dir.write("ASC16L.M16", fx::font_file(16));
  dir.write("ASC08S.M08", fx::font_file(8));
  dir.write("BAD.M16", std::string(33, 'x'));
  dir.write("T01.X32", fx::sheet_file(64));
  dir.write("T09.X32", fx::sheet_file(4));
  dir.write("TILE.DAT", fx::tile_dat_file(3, 2));
  const DataSet set = DataSet::scan(dir.path());
  AssetCache cache(set);
  // Starts after the cache is built, so the counts below cover only the lookups.
  const LogCapture log;

  const formats::BitmapFont* font = cache.font("asc16l.m16");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(cache.font("ASC16L.M16"), font);
  EXPECT_EQ(font->cell_height(), 16u);
  EXPECT_EQ(cache.font("asc08s.m08")->variant(), formats::FontVariant::small);

  // A missing font is logged but is not an error: errors() holds just the BAD.M16 entry further
  // down.
  EXPECT_EQ(cache.font("ASC16S.M16"), nullptr);
  EXPECT_EQ(cache.font("asc16s.m16"), nullptr);
  EXPECT_EQ(log.count("font ASC16S.M16 is not in the data folder"), 1u);

  EXPECT_EQ(cache.font("BAD.M16"), nullptr);
  EXPECT_EQ(cache.font("BAD.M16"), nullptr);
  ASSERT_EQ(cache.errors().size(), 1u);
  EXPECT_TRUE(cache.errors()[0].starts_with("BAD.M16: ")) << cache.errors()[0];

  ASSERT_NE(cache.tile_directory(), nullptr);
  EXPECT_EQ(cache.tile_directory()->non_empty_count(), 2u);
  const formats::SpriteSheet* sheet = cache.sheet(0);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(cache.sheet(0), sheet);
  EXPECT_EQ(cache.sheet(1), nullptr);
  EXPECT_EQ(cache.sheet(1), nullptr);
  EXPECT_EQ(log.count("T02.X32 is not in the data folder"), 1u);
  // T09.X32 exists, but sheet index 8 is out of range for the sheet reader: an error.
  EXPECT_EQ(cache.sheet(8), nullptr);
  // Only BAD.M16 and T09.X32 are in the list; the absent T02.X32 was logged instead.
  ASSERT_EQ(cache.errors().size(), 2u);
  EXPECT_NE(cache.errors()[1].find("T09.X32: "), std::string::npos) << cache.errors()[1];
  EXPECT_NE(cache.errors()[1].find("out of range"), std::string::npos) << cache.errors()[1];
}

// The directory has a fixed size of 4096 bytes, so 100 bytes are refused. The second call returns
// null again without adding a second error.
TEST(AssetCache, DamagedSpriteDirectoryIsAnErrorOnce) {
  const TempDir dir;
  dir.write("TILE.DAT", std::string(100, 'x'));
  const DataSet set = DataSet::scan(dir.path());
  AssetCache cache(set);
  EXPECT_EQ(cache.tile_directory(), nullptr);
  EXPECT_EQ(cache.tile_directory(), nullptr);
  ASSERT_EQ(cache.errors().size(), 1u);
  EXPECT_NE(cache.errors()[0].find("TILE.DAT must be 4096 bytes"), std::string::npos);
}

// Lets sox write one mono and one stereo clip, then checks channel count, length and every sample
// of our decoder against sox's own decoding.
TEST(AssetCache, VocAgreesWithSox) {
  require_tools({"sox", "soxi"});
  const TempDir dir;
  const std::string voc = shell_quote((dir / "BEEP.VOC").string());
  sh("sox -n -r 11025 -c 1 -b 8 -e unsigned " + voc + " synth 0.05 sine 440");
  // Stereo through an extended block (sox writes 16-bit clips with a block length the strict
  // reader refuses, so both clips are 8-bit).
  sh("sox -n -r 8000 -c 2 -b 8 -e unsigned " + shell_quote((dir / "STEREO.VOC").string()) +
     " synth 0.03 sine 300 sine 500");
  const DataSet set = DataSet::scan(dir.path());
  AssetCache cache(set);
  for (const char* name : {"BEEP.VOC", "STEREO.VOC"}) {
    const AssetFile& file = *set.find(name);
    const std::string path = shell_quote(file.path.string());
    const formats::PcmSound sound = cache.sound(file);
    // soxi cannot tell a VOC file's length; it counts the samples of the same sound as WAV.
    const std::string wav = shell_quote((dir / "copy.wav").string());
    // Both rounds write the same copy.wav and out.raw, so each must be read back before the next
    // round. They are made after the scan and are not part of the set.
    sh("sox " + path + " " + wav);
    const auto samples = std::stoul(sh("soxi -s " + wav));
    const auto channels = std::stoul(sh("soxi -c " + path));
    ASSERT_GT(samples, 0u);
    EXPECT_EQ(sound.channels, channels) << name;
    // soxi counts samples per channel, while sound.samples holds the values of all channels: 240
    // stereo samples make 480 entries.
    EXPECT_EQ(sound.samples.size(), samples * channels) << name;
    // Asks for signed 16-bit little-endian samples, two bytes for each entry of sound.samples. The
    // byte comparison therefore needs a little-endian host.
    sh("sox " + path + " -t raw -e signed -b 16 -L " + shell_quote((dir / "out.raw").string()));
    const auto raw = vlk::testing::read_file(dir / "out.raw");
    // Must stop the test on a mismatch, since memcmp would otherwise read past the shorter buffer.
    ASSERT_EQ(raw.size(), sound.samples.size() * 2) << name;
    EXPECT_EQ(std::memcmp(raw.data(), sound.samples.data(), raw.size()), 0) << name;
  }
}

TEST(AssetCache, CdTrackFlacAgreesWithSox) {
  require_tools({"sox", "soxi", "flac"});
  const TempDir dir;
  const auto q = [&](const char* name) { return shell_quote((dir / name).string()); };
  // 0.2 seconds at 44100 Hz are 8820 samples per channel, so the decoded sound should hold 17640
  // values.
  sh("sox -n -r 44100 -c 2 -b 16 -e signed -L -t raw " + q("in.raw") + " synth 0.2 sine 440 sine 660");
  sh("flac -s --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 --sample-rate=44100 -o " +
     q("TRACK02.FLAC") + " " + q("in.raw"));
  const DataSet set = DataSet::scan(dir.path());
  const formats::PcmSound sound = load_sound(*set.find("track02.flac"));
  EXPECT_EQ(sound.sample_rate, 44100u);
  EXPECT_EQ(sound.channels, 2u);
  EXPECT_EQ(sound.samples.size(), std::stoul(sh("soxi -s " + q("TRACK02.FLAC"))) * 2);
  sh("sox " + q("TRACK02.FLAC") + " -t raw -e signed -b 16 -L " + q("out.raw"));
  const auto raw = vlk::testing::read_file(dir / "out.raw");
  ASSERT_EQ(raw.size(), sound.samples.size() * 2);
  EXPECT_EQ(std::memcmp(raw.data(), sound.samples.data(), raw.size()), 0);
  // Not CD audio: the decoder's error.
  sh("sox -n -r 22050 -c 1 -b 16 " + q("MONO.FLAC") + " synth 0.05 sine 300");
  // MONO.FLAC was written after the first scan, so it takes a new one to find it. One channel at
  // 22050 Hz makes the decoder throw.
  const DataSet again = DataSet::scan(dir.path());
  EXPECT_THROW((void)load_sound(*again.find("MONO.FLAC")), std::exception);
}

// Decodes the same ILBM file with load_image and with ilbmtoppm and compares the two as PNG
// pictures. A width of 13 is not a multiple of 16, so the padding at the end of each row is
// covered too.
TEST(AssetCache, IlbmAgreesWithNetpbm) {
  require_tools({"ppmtoilbm", "ilbmtoppm", "pnmtopng", "compare"});
  const TempDir dir;
  // 13 x 6 pixels of six colours: ppmtoilbm writes three planes and a colour map.
  std::string ppm = "P6\n13 6\n255\n";
  const unsigned char colours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {250, 250, 10}, {10, 20, 30}, {200, 100, 50}};
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 13; ++x) {
      // Each row starts two colours further on, so a mix-up of rows shows: pixel (3, 2) has colour
      // 7 % 6 = 1, green.
      for (const unsigned char c : colours[(x + 2 * y) % 6]) ppm += static_cast<char>(c);
    }
  }
  dir.write("a.ppm", ppm);
  const auto q = [&](const char* name) { return shell_quote((dir / name).string()); };
  sh("ppmtoilbm " + q("a.ppm") + " > " + q("PIC.LBM") + " 2>/dev/null");
  sh("ilbmtoppm " + q("PIC.LBM") + " 2>/dev/null | pnmtopng > " + q("ref.png") + " 2>/dev/null");
  const DataSet set = DataSet::scan(dir.path());
  const LoadedImage loaded = load_image(*set.find("PIC.LBM"));
  // Must hold before own_palette is dereferenced for the PNG below.
  ASSERT_TRUE(loaded.own_palette.has_value());
  EXPECT_EQ(loaded.info, "ILBM 13x6, 3 planes, compression 1, 6 CMAP entries");
  formats::write_png_indexed(dir / "ours.png", loaded.image, *loaded.own_palette);
  // The AE metric is the number of differing pixels, so "0" means that none differ. compare prints
  // it to stderr, hence the redirection, and null: drops the difference image.
  const auto r = vlk::testing::run("compare -metric AE " + q("ours.png") + " " + q("ref.png") + " null: 2>&1");
  EXPECT_EQ(r.out, "0");
}

// The free loaders do not catch anything: a cut file, a bad stream and a vanished file all reach
// the caller as exceptions.
TEST(AssetCache, LoadersLetReaderErrorsThrough) {
  const TempDir dir;
  dir.write("TITLE.256", fx::image256_file(3, 2, 7));
  dir.write("CUT.256", std::string(10, 'x'));
  dir.write("T6.FMT", "");
  dir.write("A.FLAC", "fLaC");
  const DataSet set = DataSet::scan(dir.path());
  const LoadedImage title = load_image(*set.find("TITLE.256"));
  EXPECT_EQ(title.info, "3x2, header name 'PICTURE\\x00\\x00\\x00\\x00\\x00', flags 0x1234");
  EXPECT_FALSE(title.own_palette.has_value());
  // The third argument of image256_file is the first pixel value. The 3 x 2 pixels count up from
  // it, so swapped rows or a wrong offset would show.
  EXPECT_EQ(title.image.pixels, (std::vector<std::uint8_t>{7, 8, 9, 10, 11, 12}));
  EXPECT_THROW((void)load_image(*set.find("CUT.256")), formats::FormatError);
  // Only asks for some error, without tying the test to the decoder's wording.
  EXPECT_NE(vlk::testing::error_text([&] { (void)load_sound(*set.find("A.FLAC")); }), "<no error>");
  // A changed copy of the entry stands for a file deleted between the scan and the load.
  AssetFile gone = *set.find("TITLE.256");
  gone.path = dir / "gone.256";
  EXPECT_THROW((void)load_image(gone), formats::FormatError);
}

}  // namespace
}  // namespace vlk::viewer

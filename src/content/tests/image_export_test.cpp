/*
 * Checks that pictures given as RGBA bytes come out as correct BMP, PNG and JPG data, both from
 * encode_picture in memory and from write_picture on disk. BMP output is compared with bytes
 * worked out by hand, PNG and JPG with what stb_image_write gives directly, and files on disk are
 * also read back through ImageMagick. The refusal tests pass a byte count or side length that does
 * not fit and look for an empty result or false, mostly with the log line to match. LogCapture has
 * to be alive before the call whose message is counted.
 */
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <algorithm>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include <vlk/content/image_export.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

using namespace vlk::content;
using vlk::testing::LogCapture;
using vlk::testing::read_file;
using vlk::testing::sh;
using vlk::testing::shell_quote;
using vlk::testing::TempDir;

namespace {

// Values wrap at 256 and alpha alternates between 255 and 90, so swapped channels, swapped pixels
// or lost alpha show up in a comparison. Pixel 3, for example, is 111, 22 (278 - 256), 252, 90.
std::vector<std::uint8_t> pattern(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> rgba;
  for (std::uint32_t i = 0; i < w * h; ++i) {
    rgba.insert(rgba.end(), {static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 91 + 5),
                             static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i % 2 == 0 ? 255 : 90)});
  }
  return rgba;
}

}  // namespace

TEST(ImageExport, BmpIsBottomUpWithPaddedRows) {
  const auto one = encode_picture(ImageFormat::bmp, 1, 1, std::vector<std::uint8_t>{10, 20, 30, 40});
  // 54 header bytes plus one row: 3 colour bytes padded to 4 give 58.
  ASSERT_EQ(one.size(), 58u);
  const std::vector<std::uint8_t> header = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0,
                                            1,   0,   0,  0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0};
  EXPECT_TRUE(std::equal(header.begin(), header.end(), one.begin()));
  EXPECT_EQ(std::vector<std::uint8_t>(one.begin() + 38, one.begin() + 54), std::vector<std::uint8_t>(16, 0));
  // Colours are stored blue, green, red. The alpha value 40 is dropped, and the last 0 is row
  // padding.
  EXPECT_EQ(std::vector<std::uint8_t>(one.begin() + 54, one.end()), (std::vector<std::uint8_t>{30, 20, 10, 0}));
  const auto rgba = pattern(2, 2);
  const auto two = encode_picture(ImageFormat::bmp, 2, 2, rgba);
  // Two pixels take 6 bytes, padded to 8, and two rows make 16.
  ASSERT_EQ(two.size(), 54u + 16u);
  // The first row in the file is the picture's bottom row (pixels 2 and 3), then 2 zero bytes.
  const std::vector<std::uint8_t> first_row = {rgba[10], rgba[9], rgba[8], rgba[14], rgba[13], rgba[12], 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(two.begin() + 54, two.begin() + 62), first_row);
}

TEST(ImageExport, RefusesPicturesItCannotWrite) {
  LogCapture log;
  const std::vector<std::uint8_t> four(4);
  EXPECT_TRUE(encode_picture(ImageFormat::png, 0, 1, {}).empty());
  EXPECT_TRUE(encode_picture(ImageFormat::bmp, 1, 16777217, four).empty());
  // A 1x2 picture needs 8 bytes, so these 4 are refused.
  EXPECT_TRUE(encode_picture(ImageFormat::bmp, 1, 2, four).empty());
  EXPECT_EQ(log.count("picture 1x2 with 4 bytes of RGBA is not valid"), 1u);
  EXPECT_EQ(log.count("picture 0x1 with 0 bytes of RGBA is not valid"), 1u);
  // A JPG side above 65535 cannot be described; the same picture is a fine PNG.
  const std::vector<std::uint8_t> wide(65536 * 4, 200);
  EXPECT_TRUE(encode_picture(ImageFormat::jpg, 65536, 1, wide).empty());
  EXPECT_FALSE(encode_picture(ImageFormat::png, 65536, 1, wide).empty());
  // The span is cut to exactly 65535 * 4 bytes, because a length that does not match the size is
  // refused as well.
  EXPECT_FALSE(encode_picture(ImageFormat::jpg, 65535, 1, std::span(wide).first(65535 * 4)).empty());
}

TEST(ImageExport, FormatKeysAndLabels) {
  ImageFormat f = ImageFormat::png;
  for (const char* bad : {"BMP", "jpeg", "bm", "", "png "}) {
    EXPECT_FALSE(parse_format(bad, f)) << bad;
    // A key that is not recognised leaves the output argument as it was.
    EXPECT_EQ(f, ImageFormat::png);
  }
  for (const auto& [key, format, label] :
       {std::tuple{"bmp", ImageFormat::bmp, "BMP"}, std::tuple{"png", ImageFormat::png, "PNG"},
        std::tuple{"jpg", ImageFormat::jpg, "JPG"}}) {
    ASSERT_TRUE(parse_format(key, f));
    EXPECT_EQ(f, format);
    EXPECT_EQ(format_key(format), key);
    EXPECT_EQ(format_label(format), label);
  }
  // A value outside the enum falls through to the JPG key.
  EXPECT_EQ(format_key(static_cast<ImageFormat>(9)), "jpg");
}

TEST(ImageExport, ImageToolsReadWhatIsWritten) {
  vlk::testing::require_tools({"convert", "identify"});
  TempDir dir;
  const auto rgba = pattern(7, 3);
  // Neither parent folder exists yet, so write_picture has to create them.
  const auto png = dir / "new/folder/shot.png";
  ASSERT_TRUE(write_picture(png, ImageFormat::png, 7, 3, rgba));
  EXPECT_EQ(sh("convert " + shell_quote(png.string()) + " -depth 8 rgba:-"), std::string(rgba.begin(), rgba.end()));
  const auto bmp = dir / "shot.bmp";
  ASSERT_TRUE(write_picture(bmp, ImageFormat::bmp, 7, 3, rgba));
  std::string rgb;
  // BMP carries no alpha, so the expected bytes keep the first three of every four.
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgb.append(reinterpret_cast<const char*>(&rgba[i]), 3);
  EXPECT_EQ(sh("convert " + shell_quote(bmp.string()) + " -depth 8 rgb:-"), rgb);
  const auto jpg = dir / "shot.jpg";
  ASSERT_TRUE(write_picture(jpg, ImageFormat::jpg, 7, 3, rgba));
  const std::string info = sh("identify -verbose " + shell_quote(jpg.string()));
  // JPG is lossy, so its settings are checked instead of its pixels: quality 92 and
  // full-resolution colour.
  EXPECT_NE(info.find("Quality: 92"), std::string::npos);
  EXPECT_NE(info.find("sampling-factor: 1x1,1x1,1x1"), std::string::npos);
}

TEST(ImageExport, FailedExportLeavesTheEarlierFile) {
  TempDir dir;
  LogCapture log;
  const auto path = dir.write("keep.png", "earlier");
  // 2x2 needs 16 bytes; with 15 the export must fail before the existing file is touched.
  EXPECT_FALSE(write_picture(path, ImageFormat::png, 2, 2, std::vector<std::uint8_t>(15)));
  EXPECT_EQ(vlk::testing::read_text(path), "earlier");
  EXPECT_EQ(log.count("picture export: cannot write " + path.string() + " (PNG 2x2)"), 1u);
  // A device that takes no bytes: the write fails and is reported with the system's reason.
  EXPECT_FALSE(write_picture("/dev/full", ImageFormat::bmp, 2, 2, pattern(2, 2)));
  EXPECT_EQ(log.count("picture export: cannot write /dev/full (BMP 2x2): /dev/full: writing "), 1u);
  EXPECT_EQ(log.count("No space left on device"), 1u);
  // Cleaning up after the failed write must not remove the device itself.
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

// The buffer in front of the file holds back nothing and changes nothing: the JPG (more than one
// buffer of output) and the PNG are byte for byte what the encoder hands over, in memory and on
// disk, and a device that takes no bytes still fails the JPG export.
TEST(ImageExport, JpgAndPngBytesAreTheEncodersOwn) {
  constexpr int kW = 640;
  constexpr int kH = 400;
  const auto rgba = pattern(kW, kH);
  std::vector<std::uint8_t> direct_jpg;
  std::vector<std::uint8_t> direct_png;
  // The encoder may deliver its output in several pieces, so each one is appended. A lambda
  // without captures converts to the C callback, and the vector travels through the context
  // pointer.
  const auto collect = [](void* context, void* data, int size) {
    auto& out = *static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
  };
  ASSERT_NE(stbi_write_jpg_to_func(collect, &direct_jpg, kW, kH, 4, rgba.data(), 92), 0);
  ASSERT_NE(stbi_write_png_to_func(collect, &direct_png, kW, kH, 4, rgba.data(), kW * 4), 0);
  // Guards the test itself: a smaller JPG would not exercise output that spans several buffers.
  ASSERT_GT(direct_jpg.size(), 65536u);
  EXPECT_EQ(encode_picture(ImageFormat::jpg, kW, kH, rgba), direct_jpg);
  EXPECT_EQ(encode_picture(ImageFormat::png, kW, kH, rgba), direct_png);
  TempDir dir;
  ASSERT_TRUE(write_picture(dir / "shot.jpg", ImageFormat::jpg, kW, kH, rgba));
  EXPECT_EQ(read_file(dir / "shot.jpg"), direct_jpg);
  EXPECT_FALSE(write_picture("/dev/full", ImageFormat::jpg, kW, kH, rgba));
}

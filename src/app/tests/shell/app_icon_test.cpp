/*
 * Checks the application icon from its embedded PNG bytes to the window that shows it. The decoded
 * picture is measured directly, the raw bytes are read back by ImageMagick's identify, and altered
 * copies made with convert go through the decoder to test what it refuses and accepts. The last
 * test hands both a failed and a good icon to real windows.
 */
#include <vlk/app/app_icon.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/formats/error.hpp>
#include <vlk/platform/platform.hpp>
#include <vlk/platform/window.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "shell/startup.hpp"

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using vlk::testing::LogCapture;
using vlk::testing::TempDir;
using vlk::testing::shell_quote;

// Returns the message of the FormatError that decoding raises, so a test can compare the text and
// not just the failure.
std::string decode_error(const std::vector<std::uint8_t>& png) {
  return vlk::testing::error_text<formats::FormatError>([&] { (void)detail::decode_app_icon(png); });
}

TEST(AppIcon, EmbeddedIconIs128SquareRgba) {
  const render::Rgba32Image icon = app_icon();
  EXPECT_EQ(icon.size, (render::Size{128, 128}));
  // Four bytes per pixel without row padding: 128 * 4 = 512 bytes a row, and 512 * 128 rows =
  // 65536 bytes.
  EXPECT_EQ(icon.pitch, 512);
  ASSERT_EQ(icon.bytes.size(), 65536u);
  EXPECT_EQ(icon.bytes[3], 0);                       // a transparent corner
  EXPECT_EQ(icon.bytes[(64 * 128 + 64) * 4 + 3], 255);  // an opaque middle
  const auto png = detail::app_icon_png();
  // An assertion that stops the test, because the next line indexes into the bytes.
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');
}

TEST(AppIcon, ImageMagickReadsTheEmbeddedBytesAs128SquareRgba) {
  vlk::testing::require_tools({"identify"});
  TempDir dir;
  const auto png = detail::app_icon_png();
  const fs::path icon = dir.write("icon.png", std::vector<std::uint8_t>(png.begin(), png.end()));
  EXPECT_EQ(vlk::testing::sh("identify -format '%m %w %h %z %[channels]' " + shell_quote(icon.string())),
            "PNG 128 128 8 srgba");
}

TEST(AppIcon, VariantsMadeWithImageMagick) {
  vlk::testing::require_tools({"convert"});
  TempDir dir;
  const auto png = detail::app_icon_png();
  const fs::path icon = dir.write("icon.png", std::vector<std::uint8_t>(png.begin(), png.end()));
  const std::string in = shell_quote(icon.string());
  // `how` ends with the output format, which prefixes the file name.
  const auto made = [&](const std::string& name, const std::string& how) {
    vlk::testing::sh("convert " + in + " " + how + shell_quote((dir / name).string()));
    return vlk::testing::read_file(dir / name);
  };
  const std::string small = decode_error(made("small.png", "-resize 64x64 PNG32:"));
  // rfind with start position 0 can match only at the beginning, so this checks the prefix and
  // leaves the rest of the message free.
  EXPECT_EQ(small.rfind("app icon (assets/icon/velkor-128.png): ", 0), 0u) << small;
  EXPECT_EQ(decode_error(made("palette.png", "-colors 16 PNG8:")), "app icon: colour type 3 (expected RGB or RGBA)");
  const std::vector<std::uint8_t> whole = vlk::testing::read_file(icon);
  const std::string cut = decode_error(std::vector<std::uint8_t>(whole.begin(), whole.begin() + 1000));
  EXPECT_EQ(cut.rfind("app icon (assets/icon/velkor-128.png): ", 0), 0u) << cut;
  // An RGB picture serves, opaque.
  const render::Rgba32Image rgb = detail::decode_app_icon(made("rgb.png", "-background white -alpha remove PNG24:"));
  EXPECT_EQ(rgb.size, (render::Size{128, 128}));
  // The same corner has alpha 0 in the embedded icon; a source without alpha gets 255 filled in.
  EXPECT_EQ(rgb.bytes[3], 255);
}

TEST(AppIcon, WindowOpensWithoutAnUnusableIcon) {
  const LogCapture log;
  // Three bytes cannot be a PNG. window_icon turns the decoder's exception into an empty picture
  // and one log line, which is why the capture starts before this call.
  const render::Rgba32Image none = window_icon([] { return detail::decode_app_icon(std::vector<std::uint8_t>{1, 2, 3}); });
  EXPECT_TRUE(none.bytes.empty());
  EXPECT_EQ(log.count("no window icon: app icon (assets/icon/velkor-128.png): "), 1u);
  const platform::Platform platform(platform::InitOptions{"icon-test", true});
  platform::WindowOptions options;
  options.title = "icon";
  options.icon = none;
  const platform::Window window(options);
  options.icon = window_icon([] { return app_icon(); });
  EXPECT_EQ(options.icon.bytes.size(), 65536u);
  const platform::Window with_icon(options);
}

}  // namespace
}  // namespace vlk::app
